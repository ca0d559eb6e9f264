/*
 * Holds the process's one pointer to the installed hooks and sends each request through it,
 * falling back to the toolkit's hooks while it is null. The pointer is atomic, so threads may look
 * hooks up while another swaps them.
 */
#include "platform/UiHooks.h"

#include <wx/app.h>

#include <atomic>

#include "platform/UiHooksToolkit.h"

namespace kova::platform {

namespace {

std::atomic<UiHooks*> installed{nullptr};

}  // namespace

bool NothingCanShow() { return !wxTheApp || DisplayGone(); }

int CautiousAnswer(long style) {
  // Cancel is tested first: wxYES_NO | wxCANCEL gives wxCANCEL, not wxNO.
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

int UiHooks::ShowMessageList(const wxString& message, const std::vector<wxString>& lines,
                             const wxString& footer, const wxString& caption, wxWindow* parent) {
  wxString text = message;
  // Message "A", lines "b" and "c" and footer "D" become "A\nb\nc\nD".
  for (const wxString& line : lines) text += "\n" + line;
  if (!footer.empty()) text += "\n" + footer;
  return ShowMessageBox(text, caption, wxOK | wxICON_INFORMATION, parent);
}

int UiMessageBox(const wxString& message, const wxString& caption, long style, wxWindow* parent) {
  return GetUiHooks().ShowMessageBox(message, caption, style, parent);
}

}  // namespace kova::platform
