// The application object: starts the application when the toolkit is up (start-up hands its
// keys to the shortcut handling). Main thread only.
#pragma once

#include <wx/app.h>

class TarnvaleApp : public wxApp {
 public:
  bool OnInit() override;
  int OnExit() override;
};

wxDECLARE_APP(TarnvaleApp);
