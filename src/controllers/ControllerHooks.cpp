#include "controllers/ControllerHooks.h"

#include <atomic>

namespace kova::controllers {

namespace {
std::atomic<ControllerHooks*> installed{nullptr};
}  // namespace

ControllerHooks& GetControllerHooks() {
  ControllerHooks* hooks = installed.load(std::memory_order_acquire);
  if (hooks != nullptr) return *hooks;
  static ControllerHooks defaults;
  return defaults;
}

ControllerHooks* SetControllerHooks(ControllerHooks* hooks) {
  return installed.exchange(hooks, std::memory_order_acq_rel);
}

}  // namespace kova::controllers
