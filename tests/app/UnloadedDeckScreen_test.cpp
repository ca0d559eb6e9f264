// A deck emptied with the skin's own unload button in the started program: what the DJ then
// reads on the deck, after the display tick has run.
#include <gtest/gtest.h>
#include <wx/arrstr.h>

#include <cstdlib>
#include <string>

#include "app/MainFunctions.h"
#include "common/QZActions.h"
#include "common/QZLanguages.h"
#include "dsp/QZSoundCore.h"
#include "fixtures/ScreenPixels.h"
#include "fixtures/ScriptedUiHooks.h"
#include "fixtures/Signals.h"
#include "fixtures/SkinnedWindows.h"
#include "fixtures/StartedProgramFixture.h"
#include "fixtures/TempDir.h"
#include "gui/QZDragAndDrop.h"
#include "gui/QZGuiCore.h"
#include "gui/QZStaticText.h"
#include "platform/UiHooks.h"

namespace {


using kova::test::Control;

std::string Caption(const char* action, int deck) {
  auto* text = Control<CQZStaticText>(action, deck);
  return text ? text->GetCaption().utf8_string() : std::string("<no such control>");
}

std::string Text(const char* id) { return GetTextByName(id).utf8_string(); }

class UnloadedDeckScreen : public kova::test::StartedProgramFixture {
 protected:
  void SetUpTheProgram() override {
    ASSERT_TRUE(StartTheProgram());
    kova::test::WaitUntilTheMainWindowStaysPut();
  }
  // A generated tone dropped on the deck's drop zone, as the toolkit delivers a file drop;
  // waits until the display tick shows the track's name.
  void LoadTone(int deck) {
    const std::string path = dir_.file("tone.wav");
    ASSERT_TRUE(kova::test::WriteWav(path, kova::test::MakeSine(441.0, 4.0, 0.3)));
    ASSERT_TRUE(kova::test::DropFilesOnDeck(deck, {path}));
    const std::string loading = Text("txt_loading1");
    ASSERT_TRUE(kova::test::PumpUntil(
        [deck, loading] {
          return decks[deck]->IsLoaded() && Caption("deck_songname", deck) != loading;
        },
        30000));
  }

  kova::test::TempDir dir_;
};

TEST_F(UnloadedDeckScreen, TheUnloadButtonLeavesTheEmptyDecksCaptionsNotAFailure) {
  const std::string invitation = Text("txt_drag_file_here_to_load");
  ASSERT_FALSE(invitation.empty());
  for (int deck : {0, 1}) {
    SCOPED_TRACE(deck);
    EXPECT_EQ(Caption("deck_songname", deck), invitation) << "at start";
    LoadTone(deck);
    EXPECT_NE(Caption("deck_songname", deck), invitation);

    auto* unload = Control<QZCustomControl>("deck_unload", deck);
    ASSERT_NE(unload, nullptr);
    ASSERT_TRUE(unload->IsShownOnScreen());
    const wxSize size = unload->GetClientSize();
    kova::test::RealClick(unload, size.x / 2, size.y / 2);

    // The deck's disk thread empties the deck; the display tick then answers it.
    EXPECT_TRUE(kova::test::PumpUntil(
        [deck, invitation] {
          return !decks[deck]->IsLoaded() && Caption("deck_songname", deck) == invitation;
        },
        30000));
    kova::test::Pump(200);  // a few more ticks: nothing turns it into a failure
    EXPECT_EQ(decks[deck]->IsLoaded(), 0);
    EXPECT_EQ(Caption("deck_songname", deck), invitation);
    EXPECT_EQ(Caption("deck_titlename", deck), invitation);
    EXPECT_EQ(Caption("deck_artistname", deck), "");
    EXPECT_NE(Caption("deck_songname", deck), Text("txt_file_not_loaded"));
  }
  EXPECT_TRUE(hooks_.MessageBoxCalls().empty()) << "a stopped deck is emptied without a question";
  kova::test::CaptureWindowWhenAsked(MainFrame, "unloaded_decks");
}

}  // namespace
