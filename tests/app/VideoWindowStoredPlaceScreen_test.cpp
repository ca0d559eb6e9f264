// What the started program (default skin, its own seams) makes of the video window's stored
// place: a place stored on a larger screen is taken onto a smaller one whole, and a run closed
// before the window took any place stores none, so the next start places it as a first start
// does, clear of the decks.
#include <gtest/gtest.h>
#include <wx/button.h>
#include <wx/slider.h>

#include <fstream>
#include <iterator>
#include <string>

#include "app/MainFunctions.h"
#include "common/QZActions.h"
#include "fixtures/ScriptedUiHooks.h"
#include "fixtures/SkinnedWindows.h"
#include "fixtures/StartedProgramFixture.h"
#include "fixtures/StartedProgramSteps.h"
#include "fixtures/WxToolkit.h"
#include "gui/QZGuiCore.h"
#include "gui/QZVideoPreviewFrame.h"
#include "platform/DisplayModes.h"
#include "platform/UiHooks.h"

namespace {

using kova::test::Text;

using kova::platform::DisplayMode;

// A place the video window was stored with, and the screen the program starts on.
struct StoredPlaceCase {
  const char* name;
  wxRect stored;
  wxSize screen;
};

void PrintTo(const StoredPlaceCase& c, std::ostream* out) {
  *out << c.name;
}

class VideoWindowStoredPlaceScreen : public kova::test::StartedProgramFixture,
                                     public testing::WithParamInterface<StoredPlaceCase> {};

TEST_P(VideoWindowStoredPlaceScreen, TheWindowWithItsButtonAndFaderLiesOnTheScreen) {
  const StoredPlaceCase& c = GetParam();
  kova::test::WriteStoredSettings(env_, {{"VideoX", c.stored.x},
                                         {"VideoY", c.stored.y},
                                         {"VideoW", c.stored.width},
                                         {"VideoH", c.stored.height},
                                         {"VideoFullScreen", 0}});
  ASSERT_TRUE(StartTheProgram(DisplayMode{c.screen.x, c.screen.y, 24, 60}));
  ASSERT_NE(videoGLFrame, nullptr);
  const wxRect window = kova::test::WaitForVideoWindowPlace();
  const wxRect screen(wxPoint(0, 0), c.screen);
  EXPECT_TRUE(screen.Contains(window)) << Text(window);
  for (wxWindow* part : {static_cast<wxWindow*>(videoGLFrame->GetFullScreenButton()),
                         static_cast<wxWindow*>(videoGLFrame->GetFader())}) {
    SCOPED_TRACE(std::string(part->GetName().utf8_str()));
    EXPECT_TRUE(part->IsShownOnScreen());
    EXPECT_TRUE(screen.Contains(part->GetScreenRect())) << Text(part->GetScreenRect());
  }
  // Only as much as the screen takes is changed: a window that fits keeps its size.
  if (c.stored.width <= c.screen.x && c.stored.height <= c.screen.y) {
    EXPECT_EQ(window.GetSize(), c.stored.GetSize());
  }
  // The close stores the place it has now.
  CloseTheProgram();
  EXPECT_EQ(kova::test::StoredSetting(env_, "VideoX"), window.x);
  EXPECT_EQ(kova::test::StoredSetting(env_, "VideoY"), window.y);
}

INSTANTIATE_TEST_SUITE_P(
    Places, VideoWindowStoredPlaceScreen,
    testing::Values(
        // Beside the track titles of the 1440 x 900 skin, then a start at 1280 x 800.
        StoredPlaceCase{"FromALargerScreen", wxRect(1010, 480, 400, 370), wxSize(1280, 800)},
        StoredPlaceCase{"LargerThanTheScreen", wxRect(200, 100, 1400, 880), wxSize(1280, 800)},
        StoredPlaceCase{"PartlyLeftOfAndAboveTheScreen", wxRect(-150, -60, 400, 370),
                        wxSize(1366, 768)}),
    [](const testing::TestParamInfo<StoredPlaceCase>& info) { return info.param.name; });

// ---- A run that ends before the window has a place -------------------------------------------

class VideoWindowUnplacedCloseScreen : public kova::test::StartedProgramFixture {};

TEST_F(VideoWindowUnplacedCloseScreen, StoresNoPlaceAndTheNextStartKeepsTheWindowOffTheDecks) {
  // A first start closed at once: the window is made, but the display tick has not placed it
  // yet (no event has been handled since the start).
  kova::test::PrepareApplicationStart();
  ASSERT_TRUE(RunApplicationStart());
  ASSERT_NE(videoGLFrame, nullptr);
  kova::test::CloseStartedApplication(hooks_);
  std::ifstream in(env_.dataFile("Settings/preferences.xml"));
  const std::string settings((std::istreambuf_iterator<char>(in)),
                             std::istreambuf_iterator<char>());
  ASSERT_NE(settings.find("\"VideoEnabled\""), std::string::npos) << "the close saved";
  for (const char* key : {"VideoX", "VideoY", "VideoW", "VideoH", "VideoFullScreen"}) {
    EXPECT_EQ(settings.find(std::string("\"") + key + "\""), std::string::npos)
        << key << " is stored:\n"
        << settings;
  }

  // The next start places the window as a first start does: not over deck A.
  ASSERT_TRUE(kova::test::StartProgramUntilItsWindowShows());
  const wxRect window = kova::test::WaitForVideoWindowPlace();
  EXPECT_NE(window.GetPosition(), wxPoint(16, 100));
  for (const char* action : {"deck_wheel", "deck_play_pause", "sd_deck"}) {
    QZCustomControl* control = GetActionControl(GetActionIndex(action), 0);
    ASSERT_NE(control, nullptr) << action;
    ASSERT_TRUE(control->IsShownOnScreen()) << action;
    EXPECT_FALSE(window.Intersects(control->GetScreenRect()))
        << "over deck A's " << action << ": " << Text(window);
  }
}

}  // namespace
