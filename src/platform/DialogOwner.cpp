// Which window a dialog stands over. Main thread only.
#include <wx/app.h>
#include <wx/dialog.h>
#include <wx/window.h>

#include "platform/UiHooks.h"

namespace kova::platform {

// The window a dialog that names none stands over: the innermost modal dialog of the
// program's own that shows, else the program's main window. Left to the toolkit, a window
// that merely has the focus (a plug-in's editor) would own it, and the dialog could fall
// behind the full-screen main window when that window goes.
wxWindow* DialogOwner(wxWindow* parent) {
  if (parent || !wxTheApp) return parent;
  wxWindow* owner = wxTheApp->GetTopWindow();
  if (owner && (owner->IsBeingDeleted() || !owner->IsShown())) owner = nullptr;
  for (wxWindow* window : wxTopLevelWindows) {
    const auto* dialog = dynamic_cast<wxDialog*>(window);
    if (dialog && dialog->IsModal() && dialog->IsShown() && !dialog->IsBeingDeleted()) {
      owner = window;
    }
  }
  return owner;
}

}  // namespace kova::platform
