// The video window opens whole inside the work area, at one size: the started program (default
// skin, its own seams) under openbox on the suite's 1440 x 900 screen, and on screens of several
// sizes with a panel along each of their edges (a laptop's task bar at the bottom, a top bar, a
// dock at either side), which the work area leaves out. The DJ opens and closes the window several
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
#include "fixtures/DesktopPanel.h"
#include "fixtures/DesktopSteps.h"
#include "fixtures/ScreenSizeRig.h"
#include "fixtures/StartedProgramFixture.h"
#include "fixtures/StartedProgramSteps.h"
#include "fixtures/ToolkitWaits.h"
#include "fixtures/VideoWindowSteps.h"
#include "gui/QZGuiCore.h"
#include "gui/QZVideoPreviewFrame.h"
#include "platform/DisplayModes.h"

namespace {

using kova::test::Text;

struct Desktop {
  int width;
  int height;
  kova::test::PanelPlace panel;  // thickness 0 for none
};

void PrintTo(const Desktop& d, std::ostream* out) {
  *out << d.width << "x" << d.height << " " << kova::test::EdgeName(d.panel.edge) << " panel "
       << d.panel.thickness;
}

std::string SizeText(const wxSize& s) {
  return std::to_string(s.x) + " x " + std::to_string(s.y);
}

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
    panel_.emplace(wxSize(desktop.width, desktop.height), desktop.panel);
    const wxRect expected = panel_->WorkAreaBeside();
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
  std::optional<kova::test::DesktopPanel> panel_;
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

using kova::test::ScreenEdge;

INSTANTIATE_TEST_SUITE_P(
    Desktops, VideoWindowWorkAreaScreen,
    testing::Values(Desktop{1440, 900, {}}, Desktop{1280, 800, {ScreenEdge::kBottom, 32}},
                    Desktop{1366, 768, {ScreenEdge::kTop, 27}},
                    Desktop{1440, 900, {ScreenEdge::kLeft, 80}},
                    Desktop{1366, 768, {ScreenEdge::kRight, 90}}),
    [](const testing::TestParamInfo<Desktop>& info) {
      std::string edge = kova::test::EdgeName(info.param.panel.edge);
      edge[0] = static_cast<char>(edge[0] - 'a' + 'A');
      return std::to_string(info.param.width) + "x" + std::to_string(info.param.height) +
             (info.param.panel.thickness ? "WithAPanelAt" + edge : "");
    });

}  // namespace
