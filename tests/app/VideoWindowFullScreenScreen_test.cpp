// The video window on a desktop: the started program (default skin, its own seams) on the
// 1440 x 900 test display with a real window manager (openbox), worked with the pointer and the
// keyboard of the display server. Its "Full screen" button fills the screen with the picture,
// Escape and a double click on the picture give the window back; and a skin reload leaves the
// window above the full-screen main window, where the DJ can see and close it.
#include <gtest/gtest.h>
#include <wx/button.h>
#include <wx/display.h>
#include <wx/slider.h>
#include <wx/stattext.h>

#include <memory>
#include <string>

#include "app/MainFunctions.h"
#include "common/QZActions.h"
#include "fixtures/SkinnedWindows.h"
#include "fixtures/StartedProgramFixture.h"
#include "fixtures/StartedProgramSteps.h"
#include "fixtures/WxToolkit.h"
#include "gui/QZGuiCore.h"
#include "gui/QZVideoPreviewFrame.h"

// clang-format off
// Last: the X headers' macros would clash with names above.
#include <gtk/gtk.h>
#include <gdk/gdkx.h>
#include <X11/Xlib.h>
// clang-format on

namespace {

using kova::test::Text;

// Whether window is what the display server shows on top at the screen point.
bool OnTopAt(wxWindow* window, const wxPoint& point) {
  Display* display = GDK_DISPLAY_XDISPLAY(gdk_display_get_default());
  const Window root = DefaultRootWindow(display);
  XSync(display, False);
  Window top = 0;
  int x = 0, y = 0;
  if (!XTranslateCoordinates(display, root, root, point.x, point.y, &x, &y, &top)) return false;
  return top != 0 && top == kova::test::DesktopWindowOf(display, window);
}

wxPoint Centre(const wxRect& r) {
  return wxPoint(r.x + r.width / 2, r.y + r.height / 2);
}

class VideoWindowOnADesktopScreen : public kova::test::StartedProgramFixture {
 protected:
  void SetUpTheProgram() override {
    if (!RunAWindowManager()) GTEST_SKIP() << "no window manager (openbox) to run";
    ASSERT_TRUE(StartTheProgram());
    ASSERT_NE(videoGLFrame, nullptr);
    ASSERT_TRUE(kova::test::PumpUntil([] { return MainFrame->IsFullScreen(); }))
        << "the skin of the screen's size opens full screen";
    placed_ = kova::test::WaitForVideoWindowPlace();
    ASSERT_TRUE(videoGLFrame->IsShownOnScreen());
    // The window manager has put the video window up over the main window.
    ASSERT_TRUE(kova::test::PumpUntil([this] { return OnTopAt(videoGLFrame, Centre(placed_)); }))
        << "the video window at " << Text(placed_) << " is not on top";
  }
  // The screen the video window is on, as the toolkit knows it.
  static wxRect VideoScreen() {
    const int index = wxDisplay::GetFromWindow(videoGLFrame);
    return wxDisplay(index == wxNOT_FOUND ? 0u : static_cast<unsigned>(index)).GetGeometry();
  }
  // The window fills the screen with the picture alone, on top.
  static bool FillsTheScreen() {
    const wxRect screen = VideoScreen();
    return videoGLFrame->GetClientSize() == screen.GetSize() &&
           videoGLFrame->GetOutputCanvas()->GetScreenRect() == screen &&
           OnTopAt(videoGLFrame, wxPoint(screen.x + 3, screen.y + 3)) &&
           OnTopAt(videoGLFrame, wxPoint(screen.GetRight() - 3, screen.GetBottom() - 3));
  }
  // The window is back at its place with its button, fader and label.
  bool BackAtItsPlace() const {
    return !videoGLFrame->IsInFullScreen() && videoGLFrame->GetScreenRect() == placed_ &&
           videoGLFrame->GetFullScreenButton()->IsShownOnScreen() &&
           videoGLFrame->GetFader()->IsShownOnScreen() &&
           videoGLFrame->GetFaderLabel()->IsShownOnScreen();
  }
  std::string Where() const {
    return "window at " + Text(videoGLFrame->GetScreenRect()) + ", picture at " +
           Text(videoGLFrame->GetOutputCanvas()->GetScreenRect()) + ", screen " +
           Text(VideoScreen()) + ", placed at " + Text(placed_);
  }
  void PressFullScreen() {
    wxButton* button = videoGLFrame->GetFullScreenButton();
    kova::test::RealClick(button, button->GetClientSize().x / 2, button->GetClientSize().y / 2);
  }

  wxRect placed_;
};

TEST_F(VideoWindowOnADesktopScreen, FullScreenFillsTheScreenAndEscapeOrADoubleClickLeavesIt) {
  // The button: the picture fills the screen, without the button and the fader.
  PressFullScreen();
  EXPECT_TRUE(kova::test::PumpUntil(FillsTheScreen)) << Where();
  EXPECT_TRUE(videoGLFrame->IsInFullScreen());
  EXPECT_FALSE(videoGLFrame->GetFullScreenButton()->IsShown());
  EXPECT_FALSE(videoGLFrame->GetFader()->IsShown());
  kova::test::CaptureWindowWhenAsked(videoGLFrame, "video_full_screen");

  // Escape: the window comes back where it was, with its controls; the main window is back
  // in full screen under it.
  kova::test::RealChar(WXK_ESCAPE);
  EXPECT_TRUE(kova::test::PumpUntil([this] { return BackAtItsPlace(); })) << Where();
  EXPECT_TRUE(kova::test::PumpUntil([] { return MainFrame->IsFullScreen(); }));
  EXPECT_TRUE(kova::test::PumpUntil([this] { return OnTopAt(videoGLFrame, Centre(placed_)); }))
      << "the video window stays above the main window";

  // A double click on the picture goes to full screen and a second one comes back. A double
  // click the toolkit took as two clicks (a display server held up between them) the user
  // makes again.
  wxWindow* picture = videoGLFrame->GetOutputCanvas();
  const auto doubleClick = [picture] {
    return kova::test::PumpUntil([picture] {
      return kova::test::RealDoubleClick(picture, picture->GetClientSize().x / 2,
                                         picture->GetClientSize().y / 2);
    });
  };
  ASSERT_TRUE(doubleClick());
  EXPECT_TRUE(kova::test::PumpUntil(FillsTheScreen)) << Where();
  ASSERT_TRUE(doubleClick());
  EXPECT_TRUE(kova::test::PumpUntil([this] { return BackAtItsPlace(); })) << Where();
}

TEST_F(VideoWindowOnADesktopScreen, AfterASkinReloadTheVideoWindowStaysAboveTheMainWindow) {
  QZCustomControl* reload = GetActionControl(GetActionIndex("reload_skin"), -1);
  ASSERT_NE(reload, nullptr);
  ASSERT_TRUE(reload->IsShownOnScreen());
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round + 1);
    kova::test::RealClick(reload, reload->GetClientSize().x / 2, reload->GetClientSize().y / 2);
    ASSERT_TRUE(kova::test::PumpUntil([] { return MainFrame->IsFullScreen(); }));
    kova::test::WaitUntilTheMainWindowStaysPut();
    EXPECT_TRUE(videoGLFrame->IsShownOnScreen());
    EXPECT_TRUE(kova::test::PumpUntil([this] { return OnTopAt(videoGLFrame, Centre(placed_)); }))
        << "the video window at " << Text(videoGLFrame->GetScreenRect())
        << " is behind the main window";
  }
  // The DJ can still reach its button: full screen and back.
  PressFullScreen();
  EXPECT_TRUE(kova::test::PumpUntil(FillsTheScreen)) << Where();
  kova::test::RealChar(WXK_ESCAPE);
  EXPECT_TRUE(kova::test::PumpUntil([this] { return BackAtItsPlace(); })) << Where();
}

}  // namespace
