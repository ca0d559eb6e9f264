// The video window opens whole inside the work area, at one size: the started program (default
// skin, its own seams) under openbox on the suite's 1440 x 900 screen and on a 1280 x 800 one (a
// laptop's) whose panel takes the bottom 32 pixels. The DJ opens and closes the window several
// times with the skin's Video button and the close box of its frame, with the real pointer
// through the display server, after a first start that opened it, after a start with it closed
// and after a start on a busy desktop, whose window manager frames the window only once the
// program has placed it. Its frame, as the window manager drew it, lies inside the work area the window manager
// announces each time, and its client area keeps one size: the frame the window manager adds
// must not be taken out of it at one opening and not at another.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "app/MainFunctions.h"
#include "fixtures/DesktopSteps.h"
#include "fixtures/ScreenSizeRig.h"
#include "fixtures/StartedProgramFixture.h"
#include "fixtures/StartedProgramSteps.h"
#include "fixtures/ToolkitWaits.h"
#include "fixtures/VideoWindowSteps.h"
#include "gui/QZGuiCore.h"
#include "gui/QZVideoPreviewFrame.h"
#include "platform/DisplayModes.h"

// clang-format off
// Last: the X headers' macros would clash with names above.
#include <gdk/gdkx.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
// clang-format on

namespace {

using kova::test::Text;

struct Desktop {
  int width;
  int height;
  int panel;  // the height of a panel along the screen's bottom edge; 0 for none
};

void PrintTo(const Desktop& d, std::ostream* out) {
  *out << d.width << "x" << d.height << " panel " << d.panel;
}

std::string SizeText(const wxSize& s) {
  return std::to_string(s.x) + " x " + std::to_string(s.y);
}

// A desktop panel along the screen's bottom edge, as a laptop's task bar: a dock window that
// asks the window manager to keep the edge's strip for it, which the work area then leaves out.
class BottomPanel {
 public:
  BottomPanel(int screenWidth, int screenHeight, int height) {
    display_ = XOpenDisplay(nullptr);
    if (!display_) return;
    XSetWindowAttributes attributes{};
    attributes.background_pixel = BlackPixel(display_, DefaultScreen(display_));
    window_ = XCreateWindow(display_, DefaultRootWindow(display_), 0, screenHeight - height,
                            static_cast<unsigned>(screenWidth), static_cast<unsigned>(height), 0,
                            CopyFromParent, InputOutput, CopyFromParent, CWBackPixel, &attributes);
    const Atom dock = XInternAtom(display_, "_NET_WM_WINDOW_TYPE_DOCK", False);
    XChangeProperty(display_, window_, XInternAtom(display_, "_NET_WM_WINDOW_TYPE", False),
                    XA_ATOM, 32, PropModeReplace, reinterpret_cast<const unsigned char*>(&dock),
                    1);
    // left, right, top, bottom; then the start and end of each strip along its edge.
    const long strut[12] = {0, 0, 0, height, 0, 0, 0, 0, 0, 0, 0, screenWidth - 1};
    XChangeProperty(display_, window_, XInternAtom(display_, "_NET_WM_STRUT_PARTIAL", False),
                    XA_CARDINAL, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(strut), 12);
    XChangeProperty(display_, window_, XInternAtom(display_, "_NET_WM_STRUT", False), XA_CARDINAL,
                    32, PropModeReplace, reinterpret_cast<const unsigned char*>(strut), 4);
    // Its own place: a window manager places a window that names none where it likes.
    XSizeHints place{};
    place.flags = USPosition | PPosition;
    place.x = 0;
    place.y = screenHeight - height;
    XSetWMNormalHints(display_, window_, &place);
    XMapWindow(display_, window_);
    XSync(display_, False);
  }
  ~BottomPanel() {
    if (!display_) return;
    XDestroyWindow(display_, window_);
    XCloseDisplay(display_);
  }
  BottomPanel(const BottomPanel&) = delete;
  BottomPanel& operator=(const BottomPanel&) = delete;

 private:
  Display* display_ = nullptr;
  Window window_ = 0;
};

class VideoWindowWorkAreaScreen : public kova::test::StartedProgramFixture,
                                  public testing::WithParamInterface<Desktop> {
 protected:
  void SetUpTheProgram() override {
    const Desktop& desktop = GetParam();
    if (!RunAWindowManager()) GTEST_SKIP() << "no window manager (openbox) to run";
    if (desktop.width != 1440 || desktop.height != 900) {
      screen_.emplace(desktop.width, desktop.height);
      ASSERT_TRUE(screen_->Resized()) << "the test display takes the size";
    }
    UseDisplay(kova::platform::DisplayMode{desktop.width, desktop.height, 24, 60});
    if (desktop.panel > 0) panel_.emplace(desktop.width, desktop.height, desktop.panel);
    const wxRect expected(0, 0, desktop.width, desktop.height - desktop.panel);
    ASSERT_TRUE(kova::test::PumpUntil([&] { return kova::test::WorkAreaOnTheServer() == expected; }))
        << "the window manager announces the work area " << Text(expected) << ", not "
        << Text(kova::test::WorkAreaOnTheServer());
  }

  void Start() {
    ASSERT_TRUE(StartTheProgram());
    ASSERT_NE(videoGLFrame, nullptr);
    kova::test::WaitForVideoWindowPlace();
  }

  // A start on a busy desktop: the window manager answers what the program's windows ask of it
  // (to be mapped and framed) only once the program has placed the video window.
  void StartWhileTheWindowManagerIsBusy() {
    windowManager_->HoldBack();
    kova::test::PrepareApplicationStart();
    const bool started = RunApplicationStart();
    const bool placed =
        started && kova::test::PumpUntil([] { return cfg_video_screen_set.load() == -1; });
    windowManager_->Answer();
    ASSERT_TRUE(started);
    ASSERT_TRUE(placed) << "the program placed the video window";
    ASSERT_TRUE(kova::test::PumpUntil([] { return MainFrame->IsShownOnScreen(); }));
    kova::test::WaitUntilTheMainWindowStaysPut();
    kova::test::WaitForVideoWindowPlace();
  }

  // The window as the display server shows it now: its frame lies inside the work area, and
  // its client area has the size every opening has had (the first sets it).
  void ExpectWholeInsideAtOneSize(const std::string& when) {
    SCOPED_TRACE(when);
    const wxRect frame = kova::test::ServerPlaceWhenSettled(videoGLFrame);
    const wxRect client = kova::test::ClientAreaOnTheServer(videoGLFrame);
    ASSERT_FALSE(frame.IsEmpty()) << "the video window shows";
    const wxRect work = kova::test::WorkAreaOnTheServer();
    EXPECT_TRUE(work.Contains(frame)) << "the window manager shows the window at " << Text(frame)
                                      << ", the work area is " << Text(work);
    EXPECT_TRUE(frame.Contains(client)) << "client area " << Text(client) << " in the frame "
                                        << Text(frame);
    if (!size_) size_ = client.GetSize();
    EXPECT_EQ(SizeText(client.GetSize()), SizeText(*size_)) << "the client area's size";
  }

  void OpenAndCloseSeveralTimes(const std::string& run) {
    for (int opening = 1; opening <= 3; ++opening) {
      const wxRect opened = kova::test::OpenTheVideoWindowWithTheVideoButton();
      ASSERT_FALSE(opened.IsEmpty());
      ExpectWholeInsideAtOneSize(run + ", opening " + std::to_string(opening));
      if (opening == 1) {
        kova::test::CaptureScreenWhenAsked(("video_window_" + std::to_string(GetParam().width) +
                                            "x" + std::to_string(GetParam().height) + "_" + run)
                                               .c_str());
      }
      ASSERT_NO_FATAL_FAILURE(kova::test::CloseTheVideoWindowWithItsCloseBox());
    }
  }

  std::optional<kova::test::ScreenSizeRig> screen_;
  std::optional<BottomPanel> panel_;
  std::optional<wxSize> size_;
};

TEST_P(VideoWindowWorkAreaScreen, ItOpensWholeInsideTheWorkAreaAtOneSize) {
  // A first start opens the window where the program places it.
  Start();
  ASSERT_TRUE(videoGLFrame->IsShownOnScreen()) << "video mixing is on by default";
  ExpectWholeInsideAtOneSize("first start");
  ASSERT_NO_FATAL_FAILURE(kova::test::CloseTheVideoWindowWithItsCloseBox());
  OpenAndCloseSeveralTimes("after the first start");
  CloseTheProgram();

  // The DJ closed the window in the run before: the start leaves it closed, and the Video
  // button opens it, at the same size.
  ASSERT_EQ(kova::test::StoredSetting(env_, "VideoEnabled"), 0);
  Start();
  ASSERT_FALSE(kova::test::ShownOnTheServer(videoGLFrame));
  OpenAndCloseSeveralTimes("after a start with it closed");
  CloseTheProgram();

  // A start with the window open, on a busy desktop: the program places it before the window
  // manager has told the frame it gives it.
  kova::test::WriteStoredSettings(env_, {{"VideoEnabled", 1}});
  ASSERT_NO_FATAL_FAILURE(StartWhileTheWindowManagerIsBusy());
  ASSERT_TRUE(videoGLFrame->IsShownOnScreen());
  ExpectWholeInsideAtOneSize("a start on a busy desktop");
  ASSERT_NO_FATAL_FAILURE(kova::test::CloseTheVideoWindowWithItsCloseBox());
  OpenAndCloseSeveralTimes("after a start on a busy desktop");
}

INSTANTIATE_TEST_SUITE_P(Desktops, VideoWindowWorkAreaScreen,
                         testing::Values(Desktop{1440, 900, 0}, Desktop{1280, 800, 32}),
                         [](const testing::TestParamInfo<Desktop>& info) {
                           return std::to_string(info.param.width) + "x" +
                                  std::to_string(info.param.height) +
                                  (info.param.panel ? "WithAPanel" : "");
                         });

}  // namespace
