/*
 * Holds the installed hooks in one atomic pointer, so the MIDI reader thread and the main thread
 * can both fetch them without a mutex.
 */
#include "controllers/ControllerHooks.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>

namespace kova::controllers {

namespace {
std::atomic<ControllerHooks*> installed{nullptr};
}  // namespace

ControllerHooks& GetControllerHooks() {
  ControllerHooks* hooks = installed.load(std::memory_order_acquire);
  if (hooks == nullptr) {
    std::fprintf(stderr, "the controller hooks were used before any were installed\n");
    std::abort();
  }
  return *hooks;
}

bool ControllerHooksInstalled() { return installed.load(std::memory_order_acquire) != nullptr; }

ControllerHooks* SetControllerHooks(ControllerHooks* hooks) {
  // The release half publishes a fully built object to the acquire loads above.
  return installed.exchange(hooks, std::memory_order_acq_rel);
}

}  // namespace kova::controllers
