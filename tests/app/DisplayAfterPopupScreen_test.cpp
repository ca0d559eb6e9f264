// The display goes on after the plug-in menu: with a deck playing, the menu the toolkit really
// pops up over the main window is closed with Escape or by choosing a plug-in, and the deck's
// time keeps moving on the screen and a song loaded afterwards shows its name.
#include <gtest/gtest.h>
#include <wx/timer.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "app/MainFunctions.h"
#include "common/QZActions.h"
#include "common/QZLanguages.h"
#include "common/QZPointerList.h"
#include "dsp/CEffect.h"
#include "dsp/QZMixerChannel.h"
#include "dsp/QZSoundCore.h"
#include "fixtures/HostedEffectRig.h"
#include "fixtures/PluginMenuSteps.h"
#include "fixtures/Signals.h"
#include "fixtures/SkinnedWindows.h"
#include "fixtures/StartedProgramFixture.h"
#include "fixtures/TempDir.h"
#include "gui/QZGuiCore.h"
#include "gui/QZStaticText.h"
#include "platform/UiHooks.h"

#include <gtk/gtk.h>

namespace {

using kova::test::DeckAChain;
using kova::test::KeysForTheMenu;
using kova::test::RealPopupHooks;

namespace fs = std::filesystem;

// Bounds a hang, never a measure of speed: a display that goes on is far within it.
constexpr int kPatienceMs = 30000;

using kova::test::Caption;
using kova::test::Control;

bool MenuShows() {
  GtkWidget* grab = gtk_grab_get_current();
  return grab && GTK_IS_MENU(grab);
}

class DisplayAfterPopupScreen : public kova::test::StartedProgramFixtureWith<RealPopupHooks> {
 protected:
  void SetUpTheProgram() override {
    kova::test::WriteFoundPlugins(env_, {{"Gain", "gain"}});
    ASSERT_TRUE(StartTheProgram());
    kova::test::WaitUntilTheMainWindowStaysPut();
    ASSERT_TRUE(RunASoundCard());
  }
  void TearDown() override {
    StartedProgramFixtureWith::TearDown();
    kova::test::ForgetFoundPlugins();
  }

  // A tone dropped on the deck's drop zone; waits until the display shows the song's name.
  bool LoadSong(int deck, const std::string& name) {
    const std::string path = dir_.file(name + ".wav");
    if (!kova::test::WriteWav(path, kova::test::MakeSine(440.0, 90.0, 0.3))) return false;
    if (!kova::test::DropFilesOnDeck(deck, {path})) return false;
    return kova::test::PumpUntil([&] { return Caption("deck_songname", deck).Contains(name); },
                                 kPatienceMs);
  }

  // The deck's elapsed time as the display shows it moves on from what it shows now.
  static bool TimeMovesOn(int deck) {
    const wxString shown = Caption("deck_elapsed", deck);
    return kova::test::PumpUntil([&] { return Caption("deck_elapsed", deck) != shown; },
                                 kPatienceMs);
  }

  // A real click on the deck's effect-add button; the menu gets keys, and the test waits
  // until it has gone.
  void ClickEffectAddAndType(int deck, const std::vector<int>& keys) {
    auto* add = Control<QZCustomControl>("fx_add", deck);
    ASSERT_NE(add, nullptr);
    const size_t menus = hooks_.PopupMenuCalls().size();
    KeysForTheMenu typing(keys, kPatienceMs / 2);
    kova::test::RealClickInTheMiddle(add);
    ASSERT_TRUE(kova::test::PumpUntil(
        [&] { return hooks_.PopupMenuCalls().size() > menus && !MenuShows(); }, kPatienceMs));
    ASSERT_EQ(hooks_.PopupMenuCalls().size(), menus + 1) << "the menu popped up once";
  }

  kova::test::TempDir dir_;
};

TEST_F(DisplayAfterPopupScreen, TheDeckTimeMovesOnAndANewSongShowsAfterThePluginMenu) {
  ASSERT_TRUE(LoadSong(0, "First tone")) << Caption("deck_songname", 0);
  auto* play = Control<QZCustomControl>("deck_play_pause", 0);
  ASSERT_NE(play, nullptr);
  kova::test::RealClickInTheMiddle(play);
  ASSERT_TRUE(kova::test::PumpUntil([] { return decks[0]->playing.load() != 0; }, kPatienceMs));
  ASSERT_TRUE(TimeMovesOn(0)) << "the playing deck's time before the menu";

  // Escape closes the menu with nothing chosen.
  ClickEffectAddAndType(0, {WXK_ESCAPE});
  EXPECT_TRUE(DeckAChain().empty());
  EXPECT_TRUE(TimeMovesOn(0)) << "after Escape the time stands at " << Caption("deck_elapsed", 0);

  // The first Down marks the scan entry, the next one steps over the separator to the plug-in.
  ClickEffectAddAndType(0, {WXK_DOWN, WXK_DOWN, WXK_RETURN});
  EXPECT_TRUE(kova::test::PumpUntil([] { return !DeckAChain().empty(); }, kPatienceMs));
  EXPECT_EQ(DeckAChain(), std::vector<wxString>{"Gain"});
  EXPECT_TRUE(TimeMovesOn(0)) << "after a choice the time stands at " << Caption("deck_elapsed", 0);

  EXPECT_TRUE(LoadSong(1, "Second tone")) << "deck B shows " << Caption("deck_songname", 1);
  EXPECT_NE(decks[0]->playing.load(), 0) << "deck A played on";
}

}  // namespace
