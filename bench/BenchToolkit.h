// The toolkit started once for the window benches, without a window of its own, with the
// services table the skinned windows and controls reach filled as start-up fills it.
// Main thread only.
#pragma once

#include <wx/app.h>
#include <wx/image.h>
#include <wx/init.h>
#include <wx/log.h>

#include <clocale>
#include <cstdlib>

#include "app/MainFunctions.h"
#include "platform/SystemInfo.h"

namespace kova::bench {

// False without a display.
inline bool StartToolkit() {
  static const bool ready = [] {
    const char* display = std::getenv("DISPLAY");
    if (!display || !*display) return false;
    // Frames drawn as the program draws them.
    kova::platform::DrawFramesInMemory();
    wxApp::SetInstance(new wxApp());
    static char arg0[] = "bench";
    static char* argv[] = {arg0, nullptr};
    int argc = 1;
    if (!wxEntryStart(argc, argv)) return false;
    delete wxLog::SetActiveTarget(new wxLogStderr());
    std::setlocale(LC_ALL, "C.UTF-8");
    wxInitAllImageHandlers();
    InstallAppServices();
    return true;
  }();
  return ready;
}

}  // namespace kova::bench
