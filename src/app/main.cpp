// The process entry: the toolkit starts the application object and runs it until the main
// window is gone. The program takes no arguments and opens no documents.
#include <wx/app.h>
#include <wx/init.h>

#include "app/CloseOnSignal.h"
#include "app/TarnvaleApp.h"
#include "app/ToolkitAssertions.h"
#include "platform/SystemInfo.h"

wxIMPLEMENT_APP_NO_MAIN(TarnvaleApp);

int main(int argc, char** argv) {
  // Loading the toolkit and opening the display take a while: a logout meanwhile still
  // closes the program with its close.
  kova::app::HoldTerminationSignalsUntilTheToolkitRuns();
  kova::app::LogToolkitAssertions();
  kova::platform::SkipToolkitGlProbe();
  kova::platform::DrawFramesInMemory();
  const int result = wxEntry(argc, argv);
  return result;
}
