// Auto-mix left on at the close goes on at the next start: the started program (default
// skin, its own wiring, a sound card at a card's pace) finds the Auto-Mix list of the last
// run and takes its songs in order, each onto a deck that plays it and into the History;
// none leaves the list unplayed.
#include <gtest/gtest.h>
#include <wx/filename.h>

#include <memory>
#include <string>
#include <vector>

#include "AppTestEnvironment.h"
#include "PacedSoundCard.h"
#include "StartedProgramSteps.h"
#include "app/MainFunctions.h"
#include "dsp/QZSoundCore.h"
#include "dsp/QZTrackLine.h"
#include "fixtures/ScriptedUiHooks.h"
#include "fixtures/Signals.h"
#include "fixtures/SkinnedWindows.h"
#include "fixtures/TempDir.h"
#include "fixtures/WxToolkit.h"
#include "gui/QZAbstractList.h"
#include "gui/QZBrowsingSystem.h"
#include "gui/QZGuiCore.h"
#include "platform/DisplayModes.h"
#include "platform/UiHooks.h"

namespace {

using kova::platform::DisplayMode;
using kova::platform::FakeDisplays;

// Bounds a hang, never a measure of speed.
constexpr int kPatienceMs = 60000;

CQZBrowser* Browser() {
  return dynamic_cast<CQZBrowser*>(QZBaseWindow::Controls[kQZControlBrowser]);
}

CQZAbstractList* ListInSlot(int slot) {
  CQZBrowser* browser = Browser();
  if (!browser || slot < 0 || slot >= CQZBrowser::kListSlots) return nullptr;
  return browser->lists[slot].list;
}
CQZAbstractList* AutoMixList() { return Browser() ? ListInSlot(Browser()->autoMixSlot) : nullptr; }
CQZAbstractList* HistoryList() { return Browser() ? ListInSlot(Browser()->historySlot) : nullptr; }

// The songs of a list by file name without folder and extension.
std::vector<std::string> Songs(CQZAbstractList* list) {
  std::vector<std::string> songs;
  for (int i = 0; list && i < list->GetCount(); ++i) {
    songs.push_back(
        wxFileName(list->GetLineStrings(i)->columns[kColumnFileName]).GetName().utf8_string());
  }
  return songs;
}

std::string SongOn(int deck) {
  return decks[deck] ? wxFileName(decks[deck]->GetFileName()).GetName().utf8_string() : "";
}

class AutoMixAtStartScreen : public testing::Test {
 protected:
  void SetUp() override { KOVA_REQUIRE_DISPLAY(); }
  void TearDown() override {
    if (MainFrame) kova::test::CloseStartedApplication(hooks_);
    card_.reset();
  }

  kova::test::AppTestEnvironment env_;
  kova::test::ScriptedUiHooks hooks_;
  FakeDisplays display_{DisplayMode{1440, 900, 24, 60}};
  kova::test::TempDir dir_;
  std::unique_ptr<kova::test::PacedSoundCard> card_;
};

TEST_F(AutoMixAtStartScreen, TheListLeftFromTheLastRunIsPlayedInOrderWithoutLosingASong) {
  const std::vector<std::string> songs = {"Alpha", "Beta", "Gamma", "Epsilon"};
  // The last run: the four songs put on the Auto-Mix list, the program closed.
  ASSERT_TRUE(kova::test::StartProgramUntilItsWindowShows());
  ASSERT_NE(AutoMixList(), nullptr);
  double tone = 440.0;
  for (const std::string& song : songs) {
    const std::string path = dir_.file(song + ".wav");
    ASSERT_TRUE(kova::test::WriteWav(path, kova::test::MakeSine(tone, 40.0, 0.3)));
    tone += 110.0;
    TQZListElement line;
    line.columns[kColumnTitle] = wxString::FromUTF8(song.c_str());
    line.columns[kColumnFileName] = wxString::FromUTF8(path.c_str());
    AutoMixList()->AddLine(&line, -1);
  }
  ASSERT_EQ(Songs(AutoMixList()), songs);
  kova::test::CloseStartedApplication(hooks_);
  // Auto-mix was on at the close, with a one-second fade.
  kova::test::WriteStoredSettings(env_, {{"AutoMixOn", 1}, {"AutoMixFadeTime", 10}});

  // This run: the first slide runs over the empty decks and deck A gets the first song;
  // deck B, in front with nothing to play, slides over to it at once, and gets the second
  // song at the end of that slide.
  ASSERT_TRUE(kova::test::StartProgramUntilItsWindowShows());
  card_ = std::make_unique<kova::test::PacedSoundCard>();
  ASSERT_TRUE(card_->running());
  ASSERT_TRUE(kova::test::PumpUntil(
      [] {
        return !automix_is_mixing && !SongOn(0).empty() && !SongOn(1).empty() &&
               HistoryList() && HistoryList()->GetCount() >= 2;
      },
      kPatienceMs))
      << "deck A: " << SongOn(0) << ", deck B: " << SongOn(1);
  EXPECT_EQ(SongOn(0), "Alpha");
  EXPECT_TRUE(decks[0]->playing.load()) << "deck A plays the first song";
  EXPECT_EQ(SongOn(1), "Beta");
  EXPECT_EQ(Songs(AutoMixList()), (std::vector<std::string>{"Gamma", "Epsilon"}));
  EXPECT_EQ(Songs(HistoryList()), (std::vector<std::string>{"Alpha", "Beta"}));
}

}  // namespace
