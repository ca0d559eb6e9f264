// The commands that act on the application as a whole (full screen with its display mode,
// minimise, close, About, Help), the integer settings lookup, and the start values of the
// application core's window and handler state. Main thread only.
#include <wx/dialog.h>
#include <wx/frame.h>
#include <wx/menu.h>
#include <wx/sizer.h>
#include <wx/stattext.h>

#include <algorithm>
#include <optional>

#include "app/MainFunctions.h"
#include "app/QZSkins.h"
#include "common/QZActions.h"
#include "common/QZCommonUtils.h"
#include "common/QZLanguages.h"
#include "gui/QZAppServices.h"
#include "gui/QZCloseBoxDialog.h"
#include "gui/QZCustomControl.h"
#include "gui/QZDesktopWindow.h"
#include "gui/QZFloatingWindows.h"
#include "gui/QZGuiCore.h"
#include "gui/QZModalWindows.h"
#include "gui/QZPreferences.h"
#include "platform/DialogPlace.h"
#include "platform/DisplayModes.h"
#include "platform/UiHooks.h"

const char* const kQZProductVersion = "v2.5.2";

kova::platform::DisplayMode initialDisplayMode;
int wasWindowFullScreen = 0;
int shouldSetWindowFullScreen = 0;

namespace {

// Full screen hides every part of the frame's decoration.
constexpr long kFullScreenStyle = wxFULLSCREEN_ALL;

void ShowOrHide(const char* action, int show) {
  QZCustomControl* control =
      QZBaseWindow::Controls[GetActionControlIndex(GetActionIndex(action), -1)];
  if (control && control->IsPlaced()) control->Show(show != 0);
}

// Window managers draw a dialog's title in a bold face of the desktop's font, between a
// window icon and up to three buttons, each about twice the text's height wide; a dialog
// narrower than that gets its title shortened.
constexpr int kTitleBarButtons = 4;
constexpr int kAboutBorder = 20;

int TitleBarWidth(const wxWindow& dialog, const wxString& title) {
  const wxFont bold = dialog.GetFont().Bold();
  int width = 0;
  int height = 0;
  dialog.GetTextExtent(title, &width, &height, nullptr, nullptr, &bold);
  return width + kTitleBarButtons * 2 * height;
}

}  // namespace

void ToggleFullScreen() {
  if (!MainFrame) return;
  kova::platform::Displays& displays = kova::platform::GetDisplays();
  if (MainFrame->IsFullScreen()) {
    if (initialDisplayMode.width != 0 && initialDisplayMode.height != 0) {
      displays.ChangeMode(MainFrame, initialDisplayMode);
    }
    MainFrame->ShowFullScreen(false, kFullScreenStyle);
    // A window manager gives the window back the outer size and place it had before, a little
    // later: a skin loaded meanwhile (the menu bar still hidden) or a place it kept on the
    // screen would cut the skin off.
    FRefitMainFrameToSkinPasses = kQZRefitPassesAfterFullScreen;
    return;
  }
  initialDisplayMode = displays.CurrentMode(MainFrame);
  if (currentSkinWidth != initialDisplayMode.width ||
      currentSkinHeight != initialDisplayMode.height) {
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

void EnterFullScreenInTheDisplaysMode() {
  if (!MainFrame || MainFrame->IsFullScreen()) return;
  initialDisplayMode = kova::platform::GetDisplays().CurrentMode(MainFrame);
  MainFrame->ShowFullScreen(true, kFullScreenStyle);
}

namespace {

// The window the DJ had when the maximise took it to full screen: the found-skins index of its
// skin; -1 when full screen came otherwise (a skin of the display's size goes full screen as it
// loads). Main thread.
int windowBeforeFullScreen = -1;
// The full-screen skin that gave way to a size of it that shows whole in a window, and that
// size; -1 while none did. Main thread.
int fullScreenSkinLeft = -1;
int windowSizeInItsPlace = -1;

// The work area the window gets once full screen is left: the display back in the mode it had
// before full screen, less what the desktop's panels take of it.
wxSize WorkAreaAfterFullScreen() {
  const wxRect area = kova::platform::WorkAreaOf(MainFrame);
  if (initialDisplayMode.width == 0 || initialDisplayMode.height == 0) return area.GetSize();
  const kova::platform::DisplayMode now = kova::platform::GetDisplays().CurrentMode(MainFrame);
  return wxSize(area.width + initialDisplayMode.width - now.width,
                area.height + initialDisplayMode.height - now.height);
}

// The largest size of the skin on screen (a found skin of its name) that shows whole in a
// window on area, the first in the table among equals; -1 when none does.
int LargestSizeShownWholeInAWindow(const wxSize& area) {
  if (currentSkinIndex < 0 || currentSkinIndex >= cfg_total_skins) return -1;
  const wxString& name = cfg_found_skins[currentSkinIndex].name;
  int best = -1;
  long bestArea = 0;
  for (int i = 0; i < cfg_total_skins; ++i) {
    const TQZFoundSkin& skin = cfg_found_skins[i];
    if (skin.name != name || !ShowsWholeInAWindow(MainFrame, skin.width, skin.height, area))
      continue;
    const long skinArea = static_cast<long>(skin.width) * skin.height;
    if (skinArea > bestArea) {
      best = i;
      bestArea = skinArea;
    }
  }
  return best;
}

// Full screen entered without a window of the DJ's before it is left for the largest size of
// the skin that shows whole in a window, and the next maximise brings the full-screen skin
// back. Without such a size the skin stays in full screen, where every control of it can be
// reached.
void LeaveFullScreenForTheLargestSizeThatShowsWhole() {
  const wxSize area = WorkAreaAfterFullScreen();
  const int size = LargestSizeShownWholeInAWindow(area);
  if (size >= 0 && size != currentSkinIndex) {
    const int left = currentSkinIndex;
    if (loadSkin(size) != size) return;
    fullScreenSkinLeft = left;
    windowSizeInItsPlace = size;
    return;
  }
  // The skin on screen is that size, or one the table does not list.
  if (ShowsWholeInAWindow(MainFrame, currentSkinWidth, currentSkinHeight, area)) {
    ToggleFullScreen();
    return;
  }
  printdebugstring("maximise: no size of the skin shows whole in a window; it stays full screen");
}

bool ShowsASizeInPlaceOfFullScreen() {
  return fullScreenSkinLeft >= 0 && currentSkinIndex == windowSizeInItsPlace;
}

}  // namespace

void FMaximizeApp(int, int, int) {
  if (!MainFrame) return;
  if (MainFrame->IsFullScreen()) {
    const bool windowTheDjHad =
        windowBeforeFullScreen >= 0 && windowBeforeFullScreen == currentSkinIndex;
    windowBeforeFullScreen = -1;
    if (windowTheDjHad) {
      ToggleFullScreen();
    } else {
      LeaveFullScreenForTheLargestSizeThatShowsWhole();
    }
    return;
  }
  if (ShowsASizeInPlaceOfFullScreen()) {
    const int back = fullScreenSkinLeft;
    fullScreenSkinLeft = windowSizeInItsPlace = -1;
    // A skin of the display's size goes full screen as it loads.
    loadSkin(back);
    if (!MainFrame->IsFullScreen()) ToggleFullScreen();
    return;
  }
  fullScreenSkinLeft = windowSizeInItsPlace = -1;
  const int window = currentSkinIndex;
  ToggleFullScreen();
  if (MainFrame->IsFullScreen()) windowBeforeFullScreen = window;
}

void ForgetWindowsBeforeFullScreen() {
  windowBeforeFullScreen = fullScreenSkinLeft = windowSizeInItsPlace = -1;
}

void FMinimizeApp(int, int, int) {
  if (!MainFrame) return;
  if (MainFrame->IsFullScreen()) {
    wasWindowFullScreen = 1;
    MainFrame->ShowFullScreen(false, kFullScreenStyle);
  }
  MainFrame->Iconize(true);
}

namespace {

// Where the display server last showed the main window's outer corner out of full screen, read
// at each of its moves (the toolkit's own account is a guess of the frame around it): where a
// window made again after an outside destroy goes. Main thread.
std::optional<wxPoint> mainWindowShownAt;

void MakeTheMainWindowAgainWhole() {
  // A close under way takes the window down anyway.
  if (!MainFrame || MainFrame->CloseBegun()) return;
  // A box the program waits on stays over the window and takes the DJ's click.
  StandTheModalWindowsOver(MainFrame);
  // The decks play on meanwhile: the window shows again with its skin, its controls and every
  // tie the program holds to them, where it was.
  kova::platform::ShowAgainWindowDestroyedFromOutside(
      MainFrame, mainWindowShownAt.value_or(wxDefaultPosition));
  // The windows that floated over the old window float over the new one.
  FloatOverTheProgramAgain();
  raiseSettingsDialog();
}

}  // namespace

void WatchTheMainWindowOnTheDesktop(QZMainWindow* window) {
  mainWindowShownAt.reset();
  window->Bind(wxEVT_MOVE, [window](wxMoveEvent& event) {
    event.Skip();
    wxPoint shown;
    if (window->IsShown() && !window->IsFullScreen() && ReadDesktopPlace(window, shown)) {
      mainWindowShownAt = shown;
    }
  });
  // Another program may destroy the window on the screen (a window manager that fails, a tool
  // that kills windows): the program, its decks playing, goes on behind a window made again.
  kova::platform::WatchForDestroyFromOutside(window, [] { MakeTheMainWindowAgainWhole(); });
}

void FCloseApp(int, int, int) {
  if (MainFrame) MainFrame->Close(false);
}

// The About box: the product and its version under the title of "txt_about", with an OK
// button. It is the program's own dialog rather than the toolkit's message box, whose width
// follows the message alone and cut the longer title; this one is wide enough for both.
void FAboutApp(int, int, int) {
  const wxString title = GetTextByName("txt_about");
  wxDialog dialog(kova::platform::DialogOwner(), wxID_ANY, title, wxDefaultPosition, wxDefaultSize,
                  wxDEFAULT_DIALOG_STYLE);
  UseCloseBoxOnly(&dialog);
  auto* top = new wxBoxSizer(wxVERTICAL);
  top->Add(new wxStaticText(&dialog, wxID_ANY,
                            wxString(kQZApplicationTitle) + " - " + kQZProductVersion),
           0, wxALIGN_CENTER_HORIZONTAL | wxALL, kAboutBorder);
  top->Add(dialog.CreateButtonSizer(wxOK), 0, wxEXPAND | wxALL, kAboutBorder / 2);
  translateStandardDialogButtons(&dialog);
  kova::platform::FitAndCentreOver(&dialog, dialog.GetParent(), [&dialog, top, &title] {
    dialog.SetSizerAndFit(top);
    const wxSize fitted = dialog.GetClientSize();
    dialog.SetMinClientSize(wxSize(std::max(fitted.x, TitleBarWidth(dialog, title)), fitted.y));
    dialog.SetClientSize(dialog.GetMinClientSize());
  });
  kova::platform::GetUiHooks().RunModalDialog(&dialog);
}

void FHelpApp(int, int, int) {
  showMessageDialog("-", "");
}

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

QZMainWindow* GetApplicationMainWindow() {
  return MainFrame;
}

int HasSpecialDialogs() {
  return 0;
}

int ShowSpecialConfirmationDialog(const wxString&, const wxString&) {
  return 0;
}

void ShowSpecialMessageDialog(const wxString&, const wxString&) {}
