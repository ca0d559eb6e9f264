// A minimise of the video window hides that window alone: the started program (default skin, its
// own seams) under openbox on the 1440 x 900 test display, its main window full screen. The
// window manager's own requests minimise the video window (the one its title bar's box and the
// window menu make, and a pager's): the main window keeps its state and stays on the screen
// throughout, the video window goes as its close box makes it go, and the skin's Video button
// brings it back where it was, at its size. A minimise of the main window takes the video window
// with it, and both come back together.
#include <gtest/gtest.h>

#include <string>

#include "app/MainFunctions.h"
#include "fixtures/CloseBoxSteps.h"
#include "fixtures/DesktopSteps.h"
#include "fixtures/StartedProgramFixture.h"
#include "fixtures/StartedProgramSteps.h"
#include "fixtures/ToolkitWaits.h"
#include "fixtures/VideoWindowSteps.h"
#include "fixtures/WindowStateSteps.h"
#include "gui/QZGuiCore.h"
#include "gui/QZVideoPreviewFrame.h"

// clang-format off
// Last: the X headers' macros would clash with names above.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
// clang-format on

namespace {

using kova::test::AskToActivate;
using kova::test::AskToMinimise;
using kova::test::kMinimiseRequests;
using kova::test::Minimise;
using kova::test::StateChanges;
using kova::test::Text;

std::string SizeText(const wxSize& s) { return std::to_string(s.x) + " x " + std::to_string(s.y); }

class VideoWindowMinimiseScreen : public kova::test::StartedProgramFixture {
 protected:
  void SetUpTheProgram() override {
    if (!RunAWindowManager()) GTEST_SKIP() << "no window manager (openbox) to run";
    ASSERT_TRUE(StartTheProgram());
    place_ = kova::test::TheVideoWindowOfTheStart();
    client_ = kova::test::ClientAreaOnTheServer(videoGLFrame).GetSize();
    ASSERT_FALSE(place_.IsEmpty());
  }

  // The video window shows where it showed at the start, at the size it had.
  void ExpectTheVideoWindowAsBefore() {
    EXPECT_EQ(Text(kova::test::ServerPlaceWhenSettled(videoGLFrame)), Text(place_));
    EXPECT_EQ(SizeText(kova::test::ClientAreaOnTheServer(videoGLFrame).GetSize()),
              SizeText(client_));
    EXPECT_TRUE(kova::test::PumpUntil(
        [] { return kova::test::ManagedStateOf(videoGLFrame) == NormalState; }))
        << "the window manager holds the video window for a normal window again";
  }

  wxRect place_;
  wxSize client_;
};

class VideoWindowMinimisedAloneScreen : public VideoWindowMinimiseScreen,
                                        public testing::WithParamInterface<Minimise> {};

TEST_P(VideoWindowMinimisedAloneScreen, ItHidesTheVideoWindowAloneAndTheVideoButtonBringsItBack) {
  StateChanges mainStates(MainFrame);
  ASSERT_NO_FATAL_FAILURE(kova::test::MinimiseTheVideoWindowAlone(GetParam()));
  kova::test::CaptureScreenWhenAsked("video_window_minimised");

  const wxRect back = kova::test::OpenTheVideoWindowWithTheVideoButton();
  ASSERT_FALSE(back.IsEmpty());
  ExpectTheVideoWindowAsBefore();
  EXPECT_EQ(mainStates.Count(), 0);
}

INSTANTIATE_TEST_SUITE_P(Requests, VideoWindowMinimisedAloneScreen,
                         testing::ValuesIn(kMinimiseRequests),
                         [](const testing::TestParamInfo<Minimise>& info) {
                           return std::string(info.param.by);
                         });

TEST_F(VideoWindowMinimiseScreen, AMinimiseOfTheMainWindowTakesTheVideoWindowAlong) {
  ASSERT_NO_FATAL_FAILURE(AskToMinimise(MainFrame, kMinimiseRequests[0]));
  ASSERT_TRUE(kova::test::PumpUntil([] { return !kova::test::ShownOnTheServer(MainFrame); }))
      << "the window manager minimises the main window";
  EXPECT_TRUE(kova::test::PumpUntil([] { return !kova::test::ShownOnTheServer(videoGLFrame); }))
      << "the video window goes with the main window";
  EXPECT_EQ(cfg_enable_video_mixing_window, 1) << "the video window is not closed";

  // The DJ brings the program back (a task bar asks the window manager).
  ASSERT_NO_FATAL_FAILURE(AskToActivate(MainFrame));
  ASSERT_TRUE(kova::test::PumpUntil([] { return kova::test::ShownOnTheServer(MainFrame); }));
  EXPECT_TRUE(kova::test::PumpUntil([] { return kova::test::ShownOnTheServer(videoGLFrame); }))
      << "the video window comes back with the main window";
  ExpectTheVideoWindowAsBefore();
  EXPECT_EQ(cfg_enable_video_mixing_window, 1);
}

}  // namespace
