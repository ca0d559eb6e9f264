#include "platform/UiHooks.h"

#include <atomic>

#include "platform/UiHooksToolkit.h"

namespace kova::platform {

namespace {

std::atomic<UiHooks*> installed{nullptr};

}  // namespace

int CautiousAnswer(long style) {
  if (style & wxCANCEL) return wxCANCEL;
  if (style & wxNO) return wxNO;
  return wxOK;
}

UiHooks& GetUiHooks() {
  UiHooks* hooks = installed.load(std::memory_order_acquire);
  return hooks ? *hooks : ToolkitUiHooks();
}

UiHooks* SetUiHooks(UiHooks* hooks) {
  return installed.exchange(hooks, std::memory_order_acq_rel);
}

int UiMessageBox(const wxString& message, const wxString& caption, long style, wxWindow* parent) {
  return GetUiHooks().ShowMessageBox(message, caption, style, parent);
}

}  // namespace kova::platform
