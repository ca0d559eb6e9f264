// A DJ's stored skin outlives a start on a smaller screen: the started program (default skin,
// its own seams) shows a skin that fits for that run, and the next start on the large screen
// shows the skin the DJ chose.
#include <gtest/gtest.h>

#include "app/MainFunctions.h"
#include "app/QZDefaultSkin.h"
#include "app/QZSkins.h"
#include "fixtures/ScriptedUiHooks.h"
#include "fixtures/SettingsSteps.h"
#include "fixtures/SkinnedWindows.h"
#include "fixtures/StartedProgramFixture.h"
#include "fixtures/StartedProgramSteps.h"
#include "gui/QZGuiCore.h"
#include "platform/UiHooks.h"

namespace {

using kova::defaultskin::SkinSize;
using kova::platform::DisplayMode;

class StoredSkinAfterASmallScreenScreen : public kova::test::StartedProgramFixture {
 protected:
  // One run of the program on a screen of that size, closed as the DJ closes it.
  void RunOnScreen(const SkinSize& screen, const SkinSize& shown) {
    ASSERT_TRUE(StartTheProgram(DisplayMode{screen.width, screen.height, 24, 60}));
    EXPECT_EQ(currentSkinWidth, shown.width);
    EXPECT_EQ(currentSkinHeight, shown.height);
    CloseTheProgram();
  }
};

TEST_F(StoredSkinAfterASmallScreenScreen, TheLargeSkinStaysChosenAndComesBackOnTheLargeScreen) {
  using kova::defaultskin::kSmall;
  using kova::defaultskin::kWide;
  // The DJ's choice, as the large screen's run stored it.
  RunOnScreen(kWide, kWide);
  scanAllSkins(nullptr);
  const int wide = kova::test::FoundDefaultSkin(kWide.width, kWide.height);
  ASSERT_GE(wide, 0);
  ForgetFoundSkins();
  ASSERT_EQ(kova::test::StoredSetting(env_, "UserInterface"), wide);

  // One run on a smaller screen shows a skin that fits it, and leaves the choice alone.
  RunOnScreen(kSmall, kSmall);
  EXPECT_EQ(kova::test::StoredSetting(env_, "UserInterface"), wide)
      << "the run on the small screen kept the DJ's skin stored";

  // Back on the large screen, the DJ's skin shows again.
  RunOnScreen(kWide, kWide);
  EXPECT_EQ(kova::test::StoredSetting(env_, "UserInterface"), wide);
}

}  // namespace
