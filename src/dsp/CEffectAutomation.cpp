/*
 * Each parameter has one slot that Post overwrites with the newest value, and a shared flag lets
 * Deliver return after a single exchange when nothing is waiting.
 */
#include "dsp/CEffectAutomation.h"

#include "dsp/CEffect.h"

namespace {
constexpr int kNone = -1;
}

CEffectAutomationQueue::CEffectAutomationQueue() : any_(false) {
  for (auto& p : pending_) p.store(kNone, std::memory_order_relaxed);
}

bool CEffectAutomationQueue::Post(int index, int value, int parameterCount) {
  const int limit = parameterCount < kParameters ? parameterCount : kParameters;
  if (index < 0 || index >= limit) return false;
  if (value < 0) value = 0;
  if (value > 1000) value = 1000;
  pending_[index].store(value, std::memory_order_relaxed);
  any_.store(true, std::memory_order_release);
  return true;
}

int CEffectAutomationQueue::Deliver(CEffect* effect) {
  // Taken before the slots are scanned: a Post landing during the scan raises the flag again, so
  // its value waits for the next call at worst.
  if (!any_.exchange(false, std::memory_order_acquire)) return 0;
  int delivered = 0;
  for (int i = 0; i < kParameters; ++i) {
    const int value = pending_[i].exchange(kNone, std::memory_order_relaxed);
    if (value == kNone) continue;
    ++delivered;
    if (effect && effect->automateCallback) effect->automateCallback(effect, i, value);
  }
  return delivered;
}
