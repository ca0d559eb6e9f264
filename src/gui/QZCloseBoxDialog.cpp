/*
 * Turns a plain Escape into a close request for the dialog and passes other keys on.
 */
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
}
