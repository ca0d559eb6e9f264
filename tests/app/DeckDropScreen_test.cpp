// What a deck says when the file dropped on it is gone (moved or deleted since it was listed
// where it was dragged from): the started program's deck tries it and says it could not be
// loaded, as for a file it cannot read.
#include <gtest/gtest.h>

#include <string>

#include "app/MainFunctions.h"
#include "common/QZActions.h"
#include "common/QZLanguages.h"
#include "dsp/QZSoundCore.h"
#include "fixtures/SkinnedWindows.h"
#include "fixtures/StartedProgramFixture.h"
#include "fixtures/TempDir.h"
#include "gui/QZStaticText.h"

namespace {

using kova::test::Caption;

class DeckDropScreen : public kova::test::StartedProgramFixture {
 protected:
  void SetUpTheProgram() override { ASSERT_TRUE(StartTheProgram()); }

  kova::test::TempDir dir_;
};

TEST_F(DeckDropScreen, AFileThatIsGoneDroppedOnADeckIsSaidNotToLoad) {
  const wxString notLoaded = GetTextByName("txt_file_not_loaded");
  for (int deck : {0, 1}) {
    SCOPED_TRACE(deck);
    ASSERT_NE(Caption("deck_songname", deck), notLoaded);
    ASSERT_TRUE(kova::test::DropFilesOnDeck(deck, {dir_.file("gone.mp3")}));
    EXPECT_EQ(kova::test::WaitForDeckLoadAnswer(deck) & kDeckEventLoadFailed, kDeckEventLoadFailed);
    EXPECT_TRUE(kova::test::PumpUntil(
        [&] {
          return Caption("deck_songname", deck) == notLoaded &&
                 Caption("deck_titlename", deck) == notLoaded;
        },
        30000))
        << "deck shows \"" << Caption("deck_songname", deck) << "\"";
  }
  EXPECT_TRUE(hooks_.MessageBoxCalls().empty()) << "the deck says it, no box";
}

}  // namespace
