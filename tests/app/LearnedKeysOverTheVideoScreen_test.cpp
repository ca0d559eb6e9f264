// A learned key works while the video window has the keyboard: the started program (default
// skin, its own seams) on the 1440 x 900 test display with a real window manager (openbox),
// "k" taught to deck A's play. A click on the floating window's picture gives it the keyboard
// and k pauses the deck; in full screen k plays it again; Escape still leaves full screen.
#include <gtest/gtest.h>
#include <wx/button.h>


#include "app/MainFunctions.h"
#include "fixtures/SkinnedWindows.h"
#include "fixtures/StartedProgramFixture.h"
#include "fixtures/StartedProgramSteps.h"
#include "fixtures/TempDir.h"
#include "fixtures/WxToolkit.h"
#include "gui/QZGuiCore.h"
#include "gui/QZVideoPreviewFrame.h"

namespace {

using kova::test::DeckAPlays;

// Bounds a hang, never a measure of speed.
constexpr int kPatienceMs = 30000;

// The video window's picture or one of its controls has the keyboard.
bool VideoWindowHasTheKeyboard() {
  wxWindow* focus = wxWindow::FindFocus();
  return focus != nullptr && wxGetTopLevelParent(focus) == videoGLFrame;
}

class LearnedKeysOverTheVideoScreen : public kova::test::StartedProgramFixture {
 protected:
  void SetUpTheProgram() override {
    if (!RunAWindowManager()) GTEST_SKIP() << "no window manager (openbox) to run";
    kova::test::StoreKeyKAsDeckAPlay(env_);
    ASSERT_TRUE(StartTheProgram());
    ASSERT_NE(videoGLFrame, nullptr);
    kova::test::WaitForVideoWindowPlace();
    ASSERT_TRUE(videoGLFrame->IsShownOnScreen());
    ASSERT_TRUE(RunASoundCard());
    ASSERT_NO_FATAL_FAILURE(kova::test::DropAToneOnDeckAAndPlay(dir_.path(), 60.0));
  }

  kova::test::TempDir dir_;
};

TEST_F(LearnedKeysOverTheVideoScreen, TheLearnedKeyPlaysAndPausesTheDeckFromTheVideoWindow) {
  // The floating window: a click on its picture gives it the keyboard.
  wxWindow* picture = videoGLFrame->GetOutputCanvas();
  kova::test::RealClickInTheMiddle(picture);
  ASSERT_TRUE(kova::test::PumpUntil(VideoWindowHasTheKeyboard, kPatienceMs));
  kova::test::RealChar('k');
  EXPECT_TRUE(kova::test::PumpUntil([] { return !DeckAPlays(); }, kPatienceMs))
      << "k over the floating video window pauses deck A";

  // Full screen: the picture fills the screen and keeps the keyboard.
  kova::test::RealClickInTheMiddle(videoGLFrame->GetFullScreenButton());
  ASSERT_TRUE(kova::test::PumpUntil(
      [] { return videoGLFrame->IsInFullScreen() && VideoWindowHasTheKeyboard(); }, kPatienceMs));
  kova::test::RealChar('k');
  EXPECT_TRUE(kova::test::PumpUntil(DeckAPlays, kPatienceMs))
      << "k over the full-screen picture plays deck A";

  // Escape is the picture's own key: it leaves full screen.
  kova::test::RealChar(WXK_ESCAPE);
  EXPECT_TRUE(kova::test::PumpUntil([] { return !videoGLFrame->IsInFullScreen(); }, kPatienceMs));
  EXPECT_TRUE(DeckAPlays());
}

}  // namespace
