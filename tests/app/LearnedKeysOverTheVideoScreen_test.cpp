// A learned key works while the video window has the keyboard: the started program (default
// skin, its own seams) on the 1440 x 900 test display with a real window manager (openbox),
// "k" taught to deck A's play. A click on the floating window's picture gives it the keyboard
// and k pauses the deck; in full screen k plays it again; Escape still leaves full screen.
#include <gtest/gtest.h>
#include <wx/button.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "PacedSoundCard.h"
#include "StartedProgramFixture.h"
#include "StartedProgramSteps.h"
#include "app/MainFunctions.h"
#include "common/QZActions.h"
#include "dsp/QZSoundCore.h"
#include "fixtures/Signals.h"
#include "fixtures/SkinnedWindows.h"
#include "fixtures/TempDir.h"
#include "fixtures/WxToolkit.h"
#include "gui/QZGuiCore.h"
#include "gui/QZVideoPreviewFrame.h"

namespace {

namespace fs = std::filesystem;

// Bounds a hang, never a measure of speed.
constexpr int kPatienceMs = 30000;

bool DeckAPlays() { return decks[0] && decks[0]->playing.load() != 0; }

// The video window's picture or one of its controls has the keyboard.
bool VideoWindowHasTheKeyboard() {
  wxWindow* focus = wxWindow::FindFocus();
  return focus != nullptr && wxGetTopLevelParent(focus) == videoGLFrame;
}

void ClickMiddle(wxWindow* window) {
  kova::test::RealClick(window, window->GetClientSize().x / 2, window->GetClientSize().y / 2);
}

class LearnedKeysOverTheVideoScreen : public kova::test::StartedProgramFixture {
 protected:
  void SetUpTheProgram() override {
    if (!RunAWindowManager()) GTEST_SKIP() << "no window manager (openbox) to run";
    // "k" (code 75, no modifier) plays and pauses deck A, as the learn button stores it.
    fs::create_directories(env_.dataFile("Settings"));
    std::ofstream(env_.dataFile("Settings/shortcuts_kb.xml"))
        << "<?xml version=\"1.0\" encoding=\"UTF-8\" ?>\n<settings version=\"101\">\n"
        << "<shortcut_kb action=\"deck_play_pause\" deck=\"0\" keys=\"1\">\n"
        << "\t<key code=\"75\" shift=\"0\" ch=\"107\" />\n</shortcut_kb>\n</settings>\n";
    ASSERT_TRUE(StartTheProgram());
    ASSERT_NE(videoGLFrame, nullptr);
    kova::test::WaitForVideoWindowPlace();
    ASSERT_TRUE(videoGLFrame->IsShownOnScreen());
    card_ = std::make_unique<kova::test::PacedSoundCard>();
    ASSERT_TRUE(card_->running());

    const std::string song = dir_.file("Deck A tone.wav");
    ASSERT_TRUE(kova::test::WriteWav(song, kova::test::MakeSine(440.0, 60.0, 0.3)));
    ASSERT_TRUE(kova::test::DropFilesOnDeck(0, {song}));
    ASSERT_TRUE(kova::test::WaitForDeckLoadAnswer(0) & kDeckEventLoaded);
    QZCustomControl* play = GetActionControl(GetActionIndex("deck_play_pause"), 0);
    ASSERT_NE(play, nullptr);
    ClickMiddle(play);
    ASSERT_TRUE(kova::test::PumpUntil(DeckAPlays, kPatienceMs));
  }
  void TearDown() override {
    // The sound thread runs on through the close, as a sound card's does.
    kova::test::StartedProgramFixture::TearDown();
    card_.reset();
  }

  kova::test::TempDir dir_;
  std::unique_ptr<kova::test::PacedSoundCard> card_;
};

TEST_F(LearnedKeysOverTheVideoScreen, TheLearnedKeyPlaysAndPausesTheDeckFromTheVideoWindow) {
  // The floating window: a click on its picture gives it the keyboard.
  wxWindow* picture = videoGLFrame->GetOutputCanvas();
  ClickMiddle(picture);
  ASSERT_TRUE(kova::test::PumpUntil(VideoWindowHasTheKeyboard, kPatienceMs));
  kova::test::RealChar('k');
  EXPECT_TRUE(kova::test::PumpUntil([] { return !DeckAPlays(); }, kPatienceMs))
      << "k over the floating video window pauses deck A";

  // Full screen: the picture fills the screen and keeps the keyboard.
  ClickMiddle(videoGLFrame->GetFullScreenButton());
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
