// A display lower than 1280 x 800 gets a whole default skin: the started program (its own
// wiring and seams) on such a display shows the compact size of the default skin, every control
// it shows lies inside the skin's window, and a DJ's real clicks on the library's page buttons
// bring each deck's effects up and the auto-mix side back, where a real click switches an effect.
#include <gtest/gtest.h>
#include <wx/utils.h>

#include <string>

#include "AppTestEnvironment.h"
#include "app/MainFunctions.h"
#include "app/QZDefaultSkin.h"
#include "app/QZSkins.h"
#include "common/QZActions.h"
#include "fixtures/ScreenPixels.h"
#include "fixtures/SkinnedWindows.h"
#include "fixtures/WxToolkit.h"
#include "gui/QZButton.h"
#include "gui/QZCustomControl.h"
#include "gui/QZGuiCore.h"
#include "platform/DisplayModes.h"
#include "platform/UiHooks.h"

namespace {

using kova::platform::DisplayMode;
using kova::platform::FakeDisplays;

QZCustomControl* ActionControlOf(const char* action, int deck) {
  return GetActionControl(GetActionIndex(action), deck);
}

// A control of the skin's own by its name; null when the skin made none.
QZCustomControl* SkinsOwnControl(const char* name) {
  const int index = GetExtraControlIndex(name);
  return index < 0 ? nullptr : QZBaseWindow::extraControls[index];
}

// The colour the screen shows at the middle of a page's top edge, where each deck's effects
// page has a bar in the deck's colour.
wxColour PageTopColour(wxWindow* page) {
  const wxRect rect = page->GetScreenRect();
  const wxImage pixels =
      kova::test::ScreenPixels(wxRect(rect.x + rect.width / 2, rect.y + 2, 1, 1));
  return pixels.IsOk() ? wxColour(pixels.GetRed(0, 0), pixels.GetGreen(0, 0), pixels.GetBlue(0, 0))
                       : wxColour();
}
bool Bluish(const wxColour& c) {
  return c.IsOk() && c.Blue() > 180 && c.Red() < 120;
}
bool Orangeish(const wxColour& c) {
  return c.IsOk() && c.Red() > 180 && c.Blue() < 120;
}

// The control on top at a point of the screen is the control itself.
bool OnTopAtItsCentre(wxWindow* control) {
  const wxPoint centre = control->ClientToScreen(
      wxPoint(control->GetClientSize().x / 2, control->GetClientSize().y / 2));
  return wxFindWindowAtPoint(centre) == control;
}

class SmallScreenDefaultSkinScreen : public testing::TestWithParam<DisplayMode> {
 protected:
  void SetUp() override { KOVA_REQUIRE_DISPLAY(); }
  void TearDown() override {
    if (MainFrame) kova::test::CloseStartedApplication(hooks_);
  }

  // A real click at the centre of a control the DJ sees.
  static void ClickOn(wxWindow* control) {
    ASSERT_TRUE(control->IsShownOnScreen());
    ASSERT_TRUE(OnTopAtItsCentre(control)) << "something lies over the control";
    kova::test::RealClick(control, control->GetClientSize().x / 2, control->GetClientSize().y / 2);
  }

  kova::test::AppTestEnvironment env_;
  kova::platform::ScriptedUiHooks hooks_;
};

TEST_P(SmallScreenDefaultSkinScreen, TheCompactSkinShowsWholeAndItsPagesComeUpByRealClicks) {
  using kova::defaultskin::kCompact;
  const DisplayMode screen = GetParam();
  FakeDisplays display(screen);
  kova::test::PrepareApplicationStart();
  ASSERT_TRUE(kova::test::StartProgramUntilItsWindowShows());

  // The compact default skin, not the message that no skin could be shown.
  ASSERT_GE(currentSkinIndex, 0) << "no skin was loaded";
  EXPECT_EQ(cfg_found_skins[currentSkinIndex].name, kova::defaultskin::kSkinName);
  EXPECT_EQ(currentSkinWidth, kCompact.width);
  EXPECT_EQ(currentSkinHeight, kCompact.height);
  EXPECT_LE(currentSkinWidth, screen.width);
  EXPECT_LE(currentSkinHeight, screen.height);
  for (const auto& call : hooks_.MessageBoxCalls()) {
    EXPECT_EQ(call.message.Find(kQZNoSkinLoadedMessage), wxNOT_FOUND) << call.message;
    EXPECT_EQ(call.message.Find(kQZSkinTooBigMessage), wxNOT_FOUND) << call.message;
  }
  EXPECT_EQ(MainFrame->IsFullScreen(),
            screen.width == kCompact.width && screen.height == kCompact.height)
      << "the skin fills a display of its own size";

  // Every control the window shows lies whole inside the skin's area of the window.
  const wxRect skin(0, 0, kCompact.width, kCompact.height);
  int shown = 0;
  for (QZCustomControl* control : QZBaseWindow::Controls) {
    if (!control || !control->placedInCurrentSkin || !control->IsShownOnScreen() ||
        wxGetTopLevelParent(control) != MainFrame) {
      continue;
    }
    ++shown;
    SCOPED_TRACE(GetActionName(control->GetActionId()));
    EXPECT_TRUE(kova::test::WhollyInside(control, MainFrame));
    const wxRect inWindow(MainFrame->ScreenToClient(control->GetScreenPosition()),
                          control->GetSize());
    EXPECT_TRUE(skin.Contains(inWindow))
        << inWindow.x << "," << inWindow.y << " " << inWindow.width << " x " << inWindow.height;
  }
  EXPECT_GT(shown, 300);

  // Both decks' transport and the mixer show; the effects wait on their pages.
  for (int deck = 0; deck < 2; ++deck) {
    for (const char* action :
         {"deck_play_pause", "deck_cue", "deck_volume", "deck_pitch", "deck_loop_4"}) {
      QZCustomControl* control = ActionControlOf(action, deck);
      ASSERT_NE(control, nullptr) << action;
      EXPECT_TRUE(control->IsShownOnScreen()) << action << " deck " << deck;
    }
  }
  auto* echoA = dynamic_cast<CQZButton*>(ActionControlOf("deck_fx_echo", 0));
  QZCustomControl* echoB = ActionControlOf("deck_fx_echo", 1);
  QZCustomControl* autoMix = ActionControlOf("autodj", -1);
  ASSERT_NE(echoA, nullptr);
  ASSERT_NE(echoB, nullptr);
  ASSERT_NE(autoMix, nullptr);
  EXPECT_TRUE(autoMix->IsShownOnScreen());
  EXPECT_FALSE(echoA->IsShownOnScreen());
  EXPECT_FALSE(echoB->IsShownOnScreen());

  QZCustomControl* showA = SkinsOwnControl("_show_effects_a");
  QZCustomControl* showB = SkinsOwnControl("_show_effects_b");
  QZCustomControl* showAutoMix = SkinsOwnControl("_show_automix");
  ASSERT_NE(showA, nullptr);
  ASSERT_NE(showB, nullptr);
  ASSERT_NE(showAutoMix, nullptr);
  kova::test::WaitUntilTheMainWindowStaysPut();

  // Deck A's effects come up where the auto-mix side was, and a click switches the echo on.
  ClickOn(showA);
  EXPECT_TRUE(kova::test::PumpUntil([&] { return echoA->IsShownOnScreen(); }, 30000))
      << "deck A's effects page";
  EXPECT_FALSE(autoMix->IsShownOnScreen());
  EXPECT_FALSE(echoB->IsShownOnScreen());
  // The page shows its own picture, with deck A's colour along its top, and nothing of the
  // auto-mix side shows through it.
  EXPECT_TRUE(
      kova::test::PumpUntil([&] { return Bluish(PageTopColour(echoA->GetParent())); }, 30000))
      << "deck A's page picture";
  const wxRect page = echoA->GetParent()->GetScreenRect();
  for (QZCustomControl* control : QZBaseWindow::Controls) {
    if (!control || !control->placedInCurrentSkin || !control->IsShownOnScreen() ||
        !page.Intersects(control->GetScreenRect())) {
      continue;
    }
    const std::string action = GetActionName(control->GetActionId());
    EXPECT_EQ(control->GetDeck(), 0) << action << " shows on deck A's effects page";
    EXPECT_TRUE(action.rfind("deck_fx_", 0) == 0 || action.rfind("label_", 0) == 0) << action;
  }
  ASSERT_EQ(echoA->GetSwitched(), 0);
  ClickOn(echoA);
  EXPECT_TRUE(kova::test::PumpUntil([&] { return echoA->GetSwitched() == 1; }, 30000))
      << "deck A's echo switched on";

  // Deck B's page, then the auto-mix side again.
  ClickOn(showB);
  EXPECT_TRUE(kova::test::PumpUntil([&] { return echoB->IsShownOnScreen(); }, 30000))
      << "deck B's effects page";
  EXPECT_FALSE(echoA->IsShownOnScreen());
  EXPECT_TRUE(
      kova::test::PumpUntil([&] { return Orangeish(PageTopColour(echoB->GetParent())); }, 30000))
      << "deck B's page picture";
  ClickOn(showAutoMix);
  EXPECT_TRUE(kova::test::PumpUntil([&] { return autoMix->IsShownOnScreen(); }, 30000))
      << "the auto-mix side";
  EXPECT_FALSE(echoB->IsShownOnScreen());
  EXPECT_EQ(echoA->GetSwitched(), 1) << "the echo stays on while its page is away";
}

// A display of the compact size itself (the skin fills it), and one a little larger than it but
// lower than 1280 x 800, where the skin shows in a window.
INSTANTIATE_TEST_SUITE_P(Displays, SmallScreenDefaultSkinScreen,
                         testing::Values(DisplayMode{1280, 720, 24, 60},
                                         DisplayMode{1360, 768, 24, 60}),
                         [](const testing::TestParamInfo<DisplayMode>& info) {
                           return std::to_string(info.param.width) + "x" +
                                  std::to_string(info.param.height);
                         });

}  // namespace
