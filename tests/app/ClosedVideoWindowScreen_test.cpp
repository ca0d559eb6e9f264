// A video window the DJ closed stays closed through skin changes: the started program (default
// skin, its own seams) on the 1440 x 900 test display starts with video mixing off, as the run
// after the DJ closed the window does, and the DJ changes skins in the settings (1280 x 800, the
// skin's maximise, 900 x 600) with the real keyboard and mouse through the display server. The
// window stays off the screen throughout, and the skin's Video button still brings it back.
// Under openbox, whose answers come late on a busy desktop, and without a window manager.
#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "app/MainFunctions.h"
#include "app/QZSkins.h"
#include "common/QZLanguages.h"
#include "fixtures/ServerInput.h"
#include "fixtures/SettingsSteps.h"
#include "fixtures/SkinnedWindows.h"
#include "fixtures/StartedProgramFixture.h"
#include "fixtures/StartedProgramSteps.h"
#include "fixtures/VideoWindowSteps.h"
#include "fixtures/Waits.h"
#include "gui/QZCustomControl.h"
#include "gui/QZGuiCore.h"
#include "gui/QZVideoPreviewFrame.h"
#include "platform/UiHooks.h"

namespace {

const int kPatienceMs =
    static_cast<int>(std::chrono::milliseconds(kova::test::kWaitPatience).count());

using kova::test::Text;

enum class Desktop { kBusyWindowManager, kNone };

class ClosedVideoWindowScreen : public kova::test::StartedProgramFixture,
                                public testing::WithParamInterface<Desktop> {
 protected:
  void SetUpTheProgram() override {
    if (GetParam() == Desktop::kNone) return;
    if (!RunAWindowManager()) GTEST_SKIP() << "no window manager (openbox) to run";
  }

  // The run before: the DJ closes the video window with the window manager's close box (a real
  // click at the right end of its title bar) and closes the program, which stores video
  // mixing off. Without a window manager there is no close box: the setting is stored as the
  // close stores it.
  void CloseTheVideoWindowInARunBefore() {
    if (GetParam() == Desktop::kNone) {
      kova::test::WriteStoredSettings(env_, {{"VideoEnabled", 0}});
      return;
    }
    ASSERT_TRUE(StartTheProgram());
    kova::test::WaitForVideoWindowPlace();
    ASSERT_TRUE(videoGLFrame && videoGLFrame->IsShownOnScreen()) << "video mixing is on at first";
    ASSERT_NO_FATAL_FAILURE(kova::test::CloseTheVideoWindowWithItsCloseBox());
    CloseTheProgram();
    ASSERT_EQ(kova::test::StoredSetting(env_, "VideoEnabled"), 0) << "the close stored it";
  }

  // A start as on a busy desktop: the window manager answers what the windows ask of it (to be
  // mapped, framed) only once the program's start has run.
  void StartWhileTheWindowManagerIsBusy() {
    if (windowManager_) windowManager_->HoldBack();
    kova::test::PrepareApplicationStart();
    const bool started = RunApplicationStart();
    if (windowManager_) windowManager_->Answer();
    ASSERT_TRUE(started);
    ASSERT_TRUE(MainFrame);
    ASSERT_TRUE(kova::test::PumpUntil([] { return MainFrame->IsShownOnScreen(); }, kPatienceMs));
    kova::test::WaitUntilTheMainWindowStaysPut();
    KeepTheSkinOnTheTestScreen();
    kova::test::WaitForVideoWindowPlace();
  }

  // Without a window manager a full-screen window lies where the display the program is told
  // of would begin on a screen of its size, which the test's screen may not be: the window
  // goes to the screen's corner, where the DJ's hand reaches every control.
  void KeepTheSkinOnTheTestScreen() {
    if (GetParam() == Desktop::kNone) kova::test::PutClientAreaAtTheScreensCorner();
  }

  // The video window is nowhere on the screen, and the program counts it closed.
  void ExpectTheVideoWindowClosed(const char* when) {
    SCOPED_TRACE(when);
    // The skin load has run; the server has carried out all it asked of the window, and the
    // toolkit has taken every event the server sent back (a late map among them).
    kova::test::TakeServerInput();
    ASSERT_NE(videoGLFrame, nullptr);
    EXPECT_TRUE(kova::test::ServerPlace(videoGLFrame).IsEmpty())
        << "the video window shows at " << Text(kova::test::ServerPlace(videoGLFrame))
        << " with video mixing " << (cfg_enable_video_mixing_window ? "on" : "off");
    EXPECT_FALSE(videoGLFrame->IsShown());
    EXPECT_EQ(cfg_enable_video_mixing_window, 0);
  }

  // The DJ opens the settings with the skin's settings button, picks the skin from the skin
  // list with the mouse, and closes the settings with their close box.
  void ChooseSkinInSettings(int width, int height) {
    ASSERT_NO_FATAL_FAILURE(kova::test::ChooseDefaultSkinInSettings(hooks_, width, height));
  }

  // The skin's maximise button, pressed: a window that is not full screen asks, for a skin
  // of another size than the display, whether the display is to take the skin's size (yes),
  // and fills the screen; a full-screen one comes back as a window.
  void PressTheSkinsMaximise() {
    auto* maximise = kova::test::Control<QZCustomControl>("maximize");
    ASSERT_NE(maximise, nullptr);
    ASSERT_TRUE(maximise->IsShownOnScreen());
    const bool wasFullScreen = MainFrame->IsFullScreen();
    const kova::platform::DisplayMode mode = display_->CurrentMode(MainFrame);
    const bool asks =
        !wasFullScreen && (currentSkinWidth != mode.width || currentSkinHeight != mode.height);
    const int questionsBefore = ResolutionQuestions();
    if (asks) hooks_.QueueAnswer(wxYES);
    kova::test::RealClickInTheMiddle(maximise);
    ASSERT_TRUE(kova::test::PumpUntil([&] { return MainFrame->IsFullScreen() != wasFullScreen; },
                                      kPatienceMs))
        << "the skin's maximise";
    EXPECT_EQ(ResolutionQuestions(), questionsBefore + (asks ? 1 : 0));
    kova::test::WaitUntilTheMainWindowStaysPut();
    KeepTheSkinOnTheTestScreen();
  }

  // A real click on a control of the skin once it shows, in the frame it shows in.
  static void ClickWhenItShows(wxWindow* control) {
    ASSERT_NE(control, nullptr);
    ASSERT_TRUE(kova::test::PumpUntil([&] { return control->IsShownOnScreen(); }, kPatienceMs));
    kova::test::WaitForTheNextFrame(control);
    kova::test::RealClickInTheMiddle(control);
  }

  int ResolutionQuestions() const {
    int asked = 0;
    for (const auto& call : hooks_.MessageBoxCalls()) {
      if (call.message == GetTextByName("txt_confirm_screen_resolution_change")) ++asked;
    }
    return asked;
  }
};

TEST_P(ClosedVideoWindowScreen, StaysClosedThroughSkinChangesAndTheVideoButtonOpensItAgain) {
  CloseTheVideoWindowInARunBefore();
  StartWhileTheWindowManagerIsBusy();
  ExpectTheVideoWindowClosed("after the start");

  ChooseSkinInSettings(1280, 800);
  ExpectTheVideoWindowClosed("after the change to 1280 x 800");
  kova::test::CaptureScreenWhenAsked("closed_video_after_1280x800");
  PressTheSkinsMaximise();
  ExpectTheVideoWindowClosed("after the skin's maximise");
  ChooseSkinInSettings(900, 600);
  ExpectTheVideoWindowClosed("after the change to 900 x 600");
  kova::test::CaptureScreenWhenAsked("closed_video_after_900x600");

  // The skin offers video again, and its Video button opens the window. The smallest size
  // shows it on the library's view.
  auto* video = kova::test::Control<QZCustomControl>("enable_video");
  ASSERT_NE(video, nullptr);
  ASSERT_TRUE(kova::test::BringUpTheViewOf(video));
  ClickWhenItShows(video);
  EXPECT_TRUE(kova::test::PumpUntil([] { return !kova::test::ServerPlace(videoGLFrame).IsEmpty(); },
                                    kPatienceMs))
      << "the Video button opens the video window";
  EXPECT_EQ(cfg_enable_video_mixing_window, 1);
}

INSTANTIATE_TEST_SUITE_P(Desktops, ClosedVideoWindowScreen,
                         // Without a window manager first: the toolkit keeps a window
                         // manager's frame met earlier in the process, and misplaces a
                         // window it moves by that frame.
                         testing::Values(Desktop::kNone, Desktop::kBusyWindowManager),
                         [](const testing::TestParamInfo<Desktop>& info) {
                           return info.param == Desktop::kNone ? "WithoutAWindowManager"
                                                               : "UnderABusyWindowManager";
                         });

}  // namespace
