/*
 * Holds the two hooks and calls them on request. The release stores pair with the acquire loads,
 * so a thread that sees a hook also sees what was written before it was set.
 */
#include "common/QZEngineContext.h"

#include <atomic>

namespace kova::engine {

namespace {

std::atomic<StripesFolderHook> stripesFolderHook{nullptr};
std::atomic<MasterDeckHook> masterDeckHook{nullptr};

}  // namespace

void SetStripesFolderHook(StripesFolderHook hook) {
  stripesFolderHook.store(hook, std::memory_order_release);
}

void SetMasterDeckHook(MasterDeckHook hook) {
  masterDeckHook.store(hook, std::memory_order_release);
}

std::string StripesFolder() {
  // Loaded once, so the test and the call use the same pointer.
  const StripesFolderHook hook = stripesFolderHook.load(std::memory_order_acquire);
  return hook != nullptr ? hook() : std::string();
}

CSoundSource* MasterDeck() {
  const MasterDeckHook hook = masterDeckHook.load(std::memory_order_acquire);
  return hook != nullptr ? hook() : nullptr;
}

}  // namespace kova::engine
