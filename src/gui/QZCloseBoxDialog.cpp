#include "gui/QZCloseBoxDialog.h"

#include <wx/dialog.h>

void UseCloseBoxOnly(wxDialog* dialog) {
  if (!dialog) return;
  dialog->Bind(wxEVT_CHAR_HOOK, [dialog](wxKeyEvent& event) {
    if (event.GetKeyCode() == WXK_ESCAPE && event.GetModifiers() == wxMOD_NONE) {
      dialog->Close();
      return;
    }
    event.Skip();
  });
  dialog->Bind(wxEVT_ICONIZE, [dialog](wxIconizeEvent& event) {
    event.Skip();
    if (!event.IsIconized()) return;
    // Not inside the toolkit's report of the new state: the window manager is still at work.
    dialog->CallAfter([dialog] {
      if (dialog->IsShown() && dialog->IsIconized()) dialog->Iconize(false);
    });
  });
}
