// The skin's Video and Karaoke buttons and the in-skin video preview share one place: the started
// program (default skin, its own seams) on the 1440 x 900 test display shows the preview while
// video mixing is on and the buttons while it is off, and a DJ's real click on a shown button
// brings the video back.
#include <gtest/gtest.h>
#include <wx/utils.h>

#include <memory>

#include "app/MainFunctions.h"
#include "common/QZActions.h"
#include "fixtures/InstallationRig.h"
#include "fixtures/SkinnedWindows.h"
#include "fixtures/StartedProgramFixture.h"
#include "fixtures/StartedProgramSteps.h"
#include "fixtures/WxToolkit.h"
#include "gui/QZCustomControl.h"
#include "gui/QZGuiCore.h"
#include "gui/QZVideoPreviewFrame.h"
#include "platform/DisplayModes.h"
#include "platform/UiHooks.h"

namespace {

using kova::platform::DisplayMode;
using kova::platform::FakeDisplays;

const char* const kVideoButtons[] = {"enable_video", "enable_karaoke"};

QZCustomControl* VideoButton(const char* action) {
  return GetActionControl(GetActionIndex(action), -1);
}

wxPoint CentreOnScreen(wxWindow* window) {
  return window->ClientToScreen(
      wxPoint(window->GetClientSize().x / 2, window->GetClientSize().y / 2));
}

class VideoButtonsScreen : public kova::test::StartedProgramFixture {
 protected:
  void Start() {
    ASSERT_TRUE(kova::test::StartProgramUntilItsWindowShows());
    ASSERT_NE(videoGLFrame, nullptr);
    ASSERT_NE(videoGLFrame->GetPreviewControl(), nullptr);
    kova::test::WaitForVideoWindowPlace();
    for (const char* action : kVideoButtons) {
      ASSERT_NE(VideoButton(action), nullptr) << action;
      ASSERT_TRUE(VideoButton(action)->placedInCurrentSkin) << "the skin places " << action;
    }
  }
  // The preview and the buttons as the DJ sees them: the preview shows over their place, or
  // each button shows and is what lies on top at its own centre.
  void ExpectPreviewShown(bool shown) {
    wxWindow* preview = videoGLFrame->GetPreviewControl();
    EXPECT_TRUE(kova::test::PumpUntil([&] { return preview->IsShownOnScreen() == shown; }))
        << "the preview " << (shown ? "shows" : "is hidden");
    for (const char* action : kVideoButtons) {
      SCOPED_TRACE(action);
      QZCustomControl* button = VideoButton(action);
      EXPECT_TRUE(kova::test::PumpUntil([&] { return button->IsShownOnScreen() != shown; }))
          << "the button " << (shown ? "is hidden" : "shows");
      if (shown) continue;
      wxWindow* top = wxFindWindowAtPoint(CentreOnScreen(button));
      EXPECT_EQ(top, button) << "on top at its centre: "
                             << (top ? std::string(top->GetName().utf8_str()) : "nothing");
    }
  }

};

TEST_F(VideoButtonsScreen, WithVideoOnThePreviewShowsAndTheButtonsUnderItAreHidden) {
  Start();
  ASSERT_EQ(cfg_enable_video_mixing_window, 1) << "video mixing is on by default";
  EXPECT_TRUE(videoGLFrame->IsShownOnScreen());
  ExpectPreviewShown(true);
}

TEST_F(VideoButtonsScreen, WithVideoOffTheButtonsShowAndAClickOnEitherBringsTheVideoBack) {
  kova::test::WriteStoredSettings(env_, {{"VideoEnabled", 0}});
  Start();
  ASSERT_EQ(cfg_enable_video_mixing_window, 0);
  ExpectPreviewShown(false);

  for (const char* action : kVideoButtons) {
    SCOPED_TRACE(action);
    QZCustomControl* button = VideoButton(action);
    ASSERT_TRUE(button->IsShownOnScreen());
    kova::test::RealClick(button, button->GetClientSize().x / 2, button->GetClientSize().y / 2);
    EXPECT_TRUE(kova::test::PumpUntil([] { return videoGLFrame->IsShownOnScreen(); }))
        << "the video window comes back";
    EXPECT_EQ(cfg_enable_video_mixing_window, 1);
    ExpectPreviewShown(true);
    // The DJ closes the video window again, as its close box does: the buttons come back.
    videoGLFrame->Close();
    EXPECT_TRUE(kova::test::PumpUntil([] { return !videoGLFrame->IsShown(); }));
    EXPECT_EQ(cfg_enable_video_mixing_window, 0);
    ExpectPreviewShown(false);
  }
}

}  // namespace
