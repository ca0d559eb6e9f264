// What a deck says when the file dropped on it is gone (moved or deleted since it was listed
// where it was dragged from): the started program's deck tries it and says it could not be
// loaded, as for a file it cannot read.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "AppTestEnvironment.h"
#include "app/MainFunctions.h"
#include "common/QZActions.h"
#include "common/QZLanguages.h"
#include "dsp/QZSoundCore.h"
#include "fixtures/ScriptedUiHooks.h"
#include "fixtures/SkinnedWindows.h"
#include "fixtures/TempDir.h"
#include "fixtures/WxToolkit.h"
#include "gui/QZStaticText.h"
#include "platform/DisplayModes.h"
#include "platform/UiHooks.h"

namespace {

using kova::platform::DisplayMode;
using kova::platform::FakeDisplays;

wxString Caption(const char* action, int deck) {
  auto* text = dynamic_cast<CQZStaticText*>(GetActionControl(GetActionIndex(action), deck));
  return text ? text->GetCaption() : wxString("<none>");
}

class DeckDropScreen : public testing::Test {
 protected:
  void SetUp() override {
    KOVA_REQUIRE_DISPLAY();
    display_ = std::make_unique<FakeDisplays>(DisplayMode{1440, 900, 24, 60});
    ASSERT_TRUE(kova::test::StartProgramUntilItsWindowShows());
  }
  void TearDown() override {
    if (MainFrame) kova::test::CloseStartedApplication(hooks_);
    display_.reset();
  }

  kova::test::AppTestEnvironment env_;
  kova::test::ScriptedUiHooks hooks_;
  kova::test::TempDir dir_;
  std::unique_ptr<FakeDisplays> display_;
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
