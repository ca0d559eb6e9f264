// The application object: starts the application when the toolkit is up and hands the
// keyboard to the shortcut handling. Main thread only.
#pragma once

#include <wx/app.h>

class TarnvaleApp : public wxApp {
 public:
  bool OnInit() override;
  int OnExit() override;

 private:
  void OnKeyDown(wxKeyEvent& event);
  void OnKeyUp(wxKeyEvent& event);
  void OnChar(wxKeyEvent& event);

  wxDECLARE_EVENT_TABLE();
};

wxDECLARE_APP(TarnvaleApp);
