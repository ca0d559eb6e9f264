#include "app/TarnvaleApp.h"

#include "app/MainFunctions.h"
#include "gui/QZGuiCore.h"
#include "platform/Clock.h"
#include "platform/SystemInfo.h"

#include <cstdio>
#include <cstdlib>
#include <memory>

wxBEGIN_EVENT_TABLE(TarnvaleApp, wxApp)
  EVT_KEY_DOWN(TarnvaleApp::OnKeyDown)
  EVT_KEY_UP(TarnvaleApp::OnKeyUp)
  EVT_CHAR(TarnvaleApp::OnChar)
wxEND_EVENT_TABLE()

namespace {

// Kinds of key event the shortcut handling tells apart.
constexpr int kKeyCharacter = 0;
constexpr int kKeyDown = 1;
constexpr int kKeyUp = 2;

// The start-up benchmark sets KOVA_FIRST_PAINT_PROBE: once the main window has painted for
// the first time, the monotonic clock in milliseconds is printed ("first-paint-ms N") and the
// window closes, without asking, as it does at any close.
void ArmFirstPaintProbe() {
  if (!std::getenv("KOVA_FIRST_PAINT_PROBE") || !MainFrame) return;
  QZMainWindow* window = MainFrame;
  auto painted = std::make_shared<bool>(false);
  window->Bind(wxEVT_PAINT, [window, painted](wxPaintEvent& event) {
    event.Skip();  // the window's own painting runs after this
    if (*painted) return;
    *painted = true;
    window->CallAfter([window] {
      std::printf("first-paint-ms %.3f\n", kova::platform::MonotonicMilliseconds());
      std::fflush(stdout);
      window->Close(true);
    });
  });
}

}  // namespace

bool TarnvaleApp::OnInit() {
  kova::platform::SetUpProcessLocale();
  if (!RunApplicationStart()) return false;
  ArmFirstPaintProbe();
  return true;
}

int TarnvaleApp::OnExit() { return 0; }

void TarnvaleApp::OnKeyDown(wxKeyEvent& event) { KBCallback(kKeyDown, event); }
void TarnvaleApp::OnKeyUp(wxKeyEvent& event) { KBCallback(kKeyUp, event); }
void TarnvaleApp::OnChar(wxKeyEvent& event) { KBCallback(kKeyCharacter, event); }
