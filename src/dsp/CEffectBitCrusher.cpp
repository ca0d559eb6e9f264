/*
 * Turns the amount into a count of low bits and the count into a mask, then applies the mask to
 * both channels of a block. setparam does this arithmetic ahead of time, so process only loads the
 * finished mask and passes the samples through BitReduceSample. The concrete effects supply just a
 * span and a ceiling to their shared base.
 */
#include "dsp/CEffectBitCrusher.h"
#include "platform/RealtimeCheck.h"

#include <cmath>

namespace {

// Cleared-bit count for an amount of 0..1000 over `span` bits above 14.
int clearedBitsFor(int value, float span, int most) {
  // Halves round to the even number in the default rounding mode: amount 500 with span 9 gives
  // 4.5, so 4 + 14 = 18.
  const float k = std::nearbyint(value / 1000.0f * span) + 14.0f;
  if (!(k >= 14.0f)) return 14;
  if (k > static_cast<float>(most)) return most;
  return static_cast<int>(k);
}

// All ones shifted left by k, written without shifting a negative value.
int maskFor(int k) {
  return static_cast<int>(~((1u << k) - 1u));
}

void reduceBlock(float block[][2], int frames, float scale, int mask) {
  float* samples = &block[0][0];
  for (int i = 0; i < 2 * frames; ++i) samples[i] = BitReduceSample(samples[i], scale, mask);
}

}  // namespace

float BitReduceSample(float x, float scale, int mask) {
  // Largest float below 2^31: both limits convert to int exactly.
  constexpr float kHigh = 2147483520.0f;
  constexpr float kLow = -2147483648.0f;
  float scaled = x * scale;
  if (std::isnan(scaled)) return 0.0f;
  if (scaled > kHigh) scaled = kHigh;
  if (scaled < kLow) scaled = kLow;
  const int value = static_cast<int>(std::lrint(scaled));
  // Masking rounds down, not towards zero: with 14 bits cleared, 16383 becomes 0 but -1 becomes
  // -16384, which scales back to -0.001953125.
  return static_cast<float>(value & mask) / scale;
}

CEffectBitReducer::CEffectBitReducer(void* parent, CAudioSignalSource* source, float span,
                                     int most)
    : CEffect(parent, source), span_(span), most_(most) {
  // Needs span_ and most_, which the initialiser list has already set.
  setparam(0, 1000);
}

void CEffectBitReducer::start() {
  clear();
  CEffect::start();
}
void CEffectBitReducer::clear() {}
int CEffectBitReducer::allowdrywetmix() {
  return 0;
}

void CEffectBitReducer::setparam(int n, int value) {
  if (n != 0) return;
  const int k = clearedBitsFor(value, span_, most_);
  param0_.store(value, std::memory_order_relaxed);
  clearedBits_.store(k, std::memory_order_relaxed);
  mask_.store(maskFor(k), std::memory_order_relaxed);
}

int CEffectBitReducer::getparam(int n) {
  return n == 0 ? param0_.load(std::memory_order_relaxed) : 0;
}

void CEffectBitReducer::process(float block[][2], int frames, float) {
  KOVA_AUDIO_THREAD_CODE();
  if (!running.load(std::memory_order_relaxed) || !block || frames <= 0) return;
  reduceBlock(block, frames, scale_, mask_.load(std::memory_order_relaxed));
}

CEffectBitCrusher::CEffectBitCrusher(void* parent, CAudioSignalSource* source)
    : CEffectBitReducer(parent, source, 8.0f, 22) {}

CEffectBeatSplice::CEffectBeatSplice(void* parent, CAudioSignalSource* source)
    : CEffectBitReducer(parent, source, 9.0f, 23) {}
