// The commands that act on the application as a whole (full screen with its display mode,
// minimise, close, About, Help), the integer settings lookup, and the start values of the
// application core's window and handler state. Main thread only.
#include <wx/frame.h>

#include "app/MainFunctions.h"
#include "common/QZActions.h"
#include "app/QZSkins.h"
#include "common/QZLanguages.h"
#include "gui/QZAppServices.h"
#include "gui/QZCustomControl.h"
#include "gui/QZGuiCore.h"
#include "gui/QZPreferences.h"
#include "platform/DisplayModes.h"

const char* const kQZProductVersion = "v2.5.2";

kova::platform::DisplayMode initialDisplayMode;
int wasWindowFullScreen = 0;
int shouldSetWindowFullScreen = 0;

namespace {

// Full screen hides every part of the frame's decoration.
constexpr long kFullScreenStyle = wxFULLSCREEN_ALL;

void ShowOrHide(const char* action, int show) {
  QZCustomControl* control = QZBaseWindow::Controls[GetActionControlIndex(GetActionIndex(action), -1)];
  if (control && control->IsPlaced()) control->Show(show != 0);
}

}  // namespace

void FMaximizeApp(int, int, int) {
  if (!MainFrame) return;
  kova::platform::Displays& displays = kova::platform::GetDisplays();
  if (MainFrame->IsFullScreen()) {
    if (initialDisplayMode.width != 0 && initialDisplayMode.height != 0) {
      displays.ChangeMode(MainFrame, initialDisplayMode);
    }
    MainFrame->ShowFullScreen(false, kFullScreenStyle);
    return;
  }
  initialDisplayMode = displays.CurrentMode(MainFrame);
  if (currentSkinWidth != initialDisplayMode.width || currentSkinHeight != initialDisplayMode.height) {
    if (!showConfirmationDialog(GetTextByName("txt_confirm_screen_resolution_change"), "")) return;
    if (currentSkinWidth != 0 && currentSkinHeight != 0) {
      kova::platform::DisplayMode mode = initialDisplayMode;
      mode.width = currentSkinWidth;
      mode.height = currentSkinHeight;
      displays.ChangeMode(MainFrame, mode);
    }
  }
  MainFrame->ShowFullScreen(true, kFullScreenStyle);
}

void FMinimizeApp(int, int, int) {
  if (!MainFrame) return;
  if (MainFrame->IsFullScreen()) {
    wasWindowFullScreen = 1;
    MainFrame->ShowFullScreen(false, kFullScreenStyle);
  }
  MainFrame->Iconize(true);
}

void FCloseApp(int, int, int) {
  if (MainFrame) MainFrame->Close(false);
}

void FAboutApp(int, int, int) {
  showMessageDialog(wxString(kQZApplicationTitle) + " - " + kQZProductVersion,
                    GetTextByName("txt_about"));
}

void FHelpApp(int, int, int) { showMessageDialog("-", ""); }

void OnWindowActivatedEvent(int active, int, int) {
  if (active && wasWindowFullScreen) {
    wasWindowFullScreen = 0;
    shouldSetWindowFullScreen = 1;
  }
}

void showEnableVideoButton(int show) {
  ShowOrHide("enable_video", show);
  ShowOrHide("enable_karaoke", show);
}

int getIntPreference(const char* name, int defaultValue) {
  int value = 0;
  if (!preferences || !preferences->getValue(name, value)) return defaultValue;
  return value;
}

QZMainWindow* GetApplicationMainWindow() { return MainFrame; }

int HasSpecialDialogs() { return 0; }

int ShowSpecialConfirmationDialog(const wxString&, const wxString&) { return 0; }

void ShowSpecialMessageDialog(const wxString&, const wxString&) {}
