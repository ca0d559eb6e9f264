// A dialog of the default hooks that tells a text (the box of UiHooks::ShowMessageList): it says
// the text whole, as it was given, for a close that cannot show the box and logs what it would
// have told instead. Main thread only, as the dialog.
#pragma once

#include <wx/dialog.h>
#include <wx/string.h>

namespace kova::platform {

class TellingDialog : public wxDialog {
 public:
  using wxDialog::wxDialog;
  // The texts the box tells, each on lines of its own, without the rows it lays them out in.
  virtual wxString ToldText() const = 0;
};

}  // namespace kova::platform
