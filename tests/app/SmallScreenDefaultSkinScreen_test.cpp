// A display lower than 1280 x 800 gets a whole default skin: the started program (its own
// wiring and seams) on such a display shows the compact size of the default skin, every control
// it shows lies inside the skin's window, and a DJ's real clicks on the library's page buttons
// bring each deck's effects up and the auto-mix side back, where a real click switches an effect.
// A display narrower than 1280 or lower than 720 gets the smallest size: one view at a time over
// the library's lists, and real clicks on the top bar's buttons bring up each view, where real
// clicks reach a deck's switch and the library's sampler.
#include <gtest/gtest.h>
#include <wx/utils.h>

#include <iterator>
#include <string>
#include <vector>

#include "DefaultSkinLayout.h"
#include "app/MainFunctions.h"
#include "app/QZDefaultSkin.h"
#include "app/QZSkins.h"
#include "common/QZActions.h"
#include "fixtures/ScreenPixels.h"
#include "fixtures/ScriptedUiHooks.h"
#include "fixtures/ServerInput.h"
#include "fixtures/SkinnedWindows.h"
#include "fixtures/StartedProgramFixture.h"
#include "fixtures/StartedProgramSteps.h"
#include "gui/QZButton.h"
#include "gui/QZCustomControl.h"
#include "gui/QZGuiCore.h"
#include "platform/UiHooks.h"

namespace {

using kova::platform::DisplayMode;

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
bool Greenish(const wxColour& c) {
  return c.IsOk() && c.Green() > 180 && c.Red() < 160 && c.Blue() < 130;
}

// The colour the screen shows at a point of a window.
wxColour ColourAt(wxWindow* window, int x, int y) {
  const wxPoint at = window->ClientToScreen(wxPoint(x, y));
  const wxImage pixels = kova::test::ScreenPixels(wxRect(at.x, at.y, 1, 1));
  return pixels.IsOk() ? wxColour(pixels.GetRed(0, 0), pixels.GetGreen(0, 0), pixels.GetBlue(0, 0))
                       : wxColour();
}

// Which of the view buttons the shown view's top strip marks: the screen's colour under each
// button's middle, just inside the view's top edge.
std::vector<bool> MarkedViewButtons(wxWindow* view, const std::vector<QZCustomControl*>& buttons) {
  std::vector<bool> marked;
  const int top = view->GetScreenRect().y;
  for (QZCustomControl* button : buttons) {
    const wxRect rect = button->GetScreenRect();
    const wxImage pixels = kova::test::ScreenPixels(wxRect(rect.x + rect.width / 2, top + 2, 1, 1));
    marked.push_back(pixels.IsOk() && Greenish(wxColour(pixels.GetRed(0, 0), pixels.GetGreen(0, 0),
                                                        pixels.GetBlue(0, 0))));
  }
  return marked;
}

// The control on top at a point of the screen is the control itself.
bool OnTopAtItsCentre(wxWindow* control) {
  const wxPoint centre = control->ClientToScreen(
      wxPoint(control->GetClientSize().x / 2, control->GetClientSize().y / 2));
  return wxFindWindowAtPoint(centre) == control;
}

class SmallScreenDefaultSkinScreen : public kova::test::StartedProgramFixture,
    public testing::WithParamInterface<DisplayMode> {
 protected:
  // A real click at the centre of a control the DJ sees. A control of a page just brought up
  // takes its place in the toolkit's next frame: a press before it lands on what was there.
  static void ClickOn(wxWindow* control) {
    ASSERT_TRUE(control->IsShownOnScreen());
    kova::test::WaitForTheNextFrame(control);
    ASSERT_TRUE(OnTopAtItsCentre(control)) << "something lies over the control";
    kova::test::RealClick(control, control->GetClientSize().x / 2, control->GetClientSize().y / 2);
  }

  // The started program shows the default skin at this size, whole: no message that no skin
  // (or too big a one) was loaded, and every control it shows inside the skin's area of the
  // window. Returns how many controls show.
  int ExpectTheDefaultSkinWhole(const kova::defaultskin::SkinSize& size,
                                const DisplayMode& screen) {
    EXPECT_GE(currentSkinIndex, 0) << "no skin was loaded";
    if (currentSkinIndex < 0) return 0;
    EXPECT_EQ(cfg_found_skins[currentSkinIndex].name, kova::defaultskin::kSkinName);
    EXPECT_EQ(currentSkinWidth, size.width);
    EXPECT_EQ(currentSkinHeight, size.height);
    EXPECT_LE(currentSkinWidth, screen.width);
    EXPECT_LE(currentSkinHeight, screen.height);
    for (const auto& call : hooks_.MessageBoxCalls()) {
      EXPECT_EQ(call.message.Find(kQZNoSkinLoadedMessage), wxNOT_FOUND) << call.message;
      EXPECT_EQ(call.message.Find(kQZSkinTooBigMessage), wxNOT_FOUND) << call.message;
    }
    EXPECT_EQ(MainFrame->IsFullScreen(), screen.width == size.width && screen.height == size.height)
        << "the skin fills a display of its own size";
    return kova::test::ExpectTheShownControlsInsideTheSkin();
  }
};

TEST_P(SmallScreenDefaultSkinScreen, TheCompactSkinShowsWholeAndItsPagesComeUpByRealClicks) {
  using kova::defaultskin::kCompact;
  const DisplayMode screen = GetParam();
  ASSERT_TRUE(StartTheProgram(screen));

  // The compact default skin, whole: not the message that no skin could be shown.
  EXPECT_GT(ExpectTheDefaultSkinWhole(kCompact, screen), 300);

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
  for (QZCustomControl* control : kova::test::ShownSkinControls()) {
    if (!page.Intersects(control->GetScreenRect())) continue;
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

// The displays that get the smallest size.
class SmallestScreenDefaultSkinScreen : public SmallScreenDefaultSkinScreen {};

TEST_P(SmallestScreenDefaultSkinScreen, TheSmallestSkinShowsWholeAndItsViewsComeUpByRealClicks) {
  using kova::defaultskin::kSmallest;
  const DisplayMode screen = GetParam();
  ASSERT_TRUE(StartTheProgram(screen));
  ASSERT_GE(currentSkinIndex, 0) << "no skin was loaded";
  EXPECT_GT(ExpectTheDefaultSkinWhole(kSmallest, screen), 150);

  struct Seen {
    const char* action;
    int deck;
  };
  auto control = [](const Seen& s) { return ActionControlOf(s.action, s.deck); };
  // A control of each view, and the library's lists, which show under every view.
  const Seen decks[] = {{"deck_play_pause", 0}, {"deck_play_pause", 1}, {"deck_cue", 0},
                        {"deck_pitch", 1},      {"deck_volume", 0},     {"crossfader", -1},
                        {"deck_key_lock", 0}};
  const Seen loops[] = {
      {"deck_loop_4", 0}, {"deck_loop_4", 1}, {"deck_cuepos_1", 0}, {"zaravuzez_fx_on_1", 1}};
  const Seen effects[] = {{"deck_fx_echo", 0}, {"deck_fx_echo", 1}};
  const Seen library[] = {
      {"autodj", -1}, {"fx_samples_sel", -1}, {"master_gain", -1}, {"mic_gain", -1}};
  const Seen always[] = {{"playlist", -1}, {"browser", -1}, {"et_search", -1}, {"talkover", -1}};
  auto allShown = [&](const auto& set) {
    for (const Seen& s : set) {
      QZCustomControl* c = control(s);
      if (!c || !c->IsShownOnScreen()) return false;
    }
    return true;
  };
  auto noneShown = [&](const auto& set) {
    for (const Seen& s : set) {
      QZCustomControl* c = control(s);
      if (c && c->IsShownOnScreen()) return false;
    }
    return true;
  };
  for (const auto& set : {std::vector<Seen>(std::begin(decks), std::end(decks)),
                          std::vector<Seen>(std::begin(loops), std::end(loops)),
                          std::vector<Seen>(std::begin(effects), std::end(effects)),
                          std::vector<Seen>(std::begin(library), std::end(library)),
                          std::vector<Seen>(std::begin(always), std::end(always))}) {
    for (const Seen& s : set) ASSERT_NE(control(s), nullptr) << s.action << " deck " << s.deck;
  }
  // The decks come first.
  EXPECT_TRUE(allShown(decks));
  EXPECT_TRUE(allShown(always));
  EXPECT_TRUE(noneShown(loops));
  EXPECT_TRUE(noneShown(effects));
  EXPECT_TRUE(noneShown(library));

  std::vector<QZCustomControl*> viewButtons;
  for (const char* name : kova::defaultskin::kViewButtons) {
    viewButtons.push_back(SkinsOwnControl(name));
    ASSERT_NE(viewButtons.back(), nullptr) << name;
  }
  QZCustomControl* const showDecks = viewButtons[0];
  QZCustomControl* const showLoops = viewButtons[1];
  QZCustomControl* const showEffects = viewButtons[2];
  QZCustomControl* const showLibrary = viewButtons[3];
  kova::test::WaitUntilTheMainWindowStaysPut();
  kova::test::PutClientAreaAtTheScreensCorner();
  // The shown view marks its own button and no other (the view found by a control it holds).
  auto marksOnly = [&](const Seen& held, int button) {
    std::vector<bool> expected(viewButtons.size(), false);
    expected[button] = true;
    wxWindow* view = control(held)->GetParent();
    return kova::test::PumpUntil(
        [&] { return MarkedViewButtons(view, viewButtons) == expected; }, 30000);
  };
  EXPECT_TRUE(marksOnly(decks[0], 0)) << "the decks view marks its button";

  // A real click reaches a deck's switch on the decks view.
  auto* keyLock = dynamic_cast<CQZButton*>(ActionControlOf("deck_key_lock", 0));
  ASSERT_NE(keyLock, nullptr);
  const int keyLockBefore = keyLock->GetSwitched();
  ClickOn(keyLock);
  EXPECT_TRUE(kova::test::PumpUntil([&] { return keyLock->GetSwitched() != keyLockBefore; }, 30000))
      << "deck A's key lock switched";

  ClickOn(showLoops);
  EXPECT_TRUE(kova::test::PumpUntil([&] { return allShown(loops); }, 30000)) << "the loops view";
  EXPECT_TRUE(noneShown(decks));
  EXPECT_TRUE(allShown(always));
  EXPECT_TRUE(marksOnly(loops[0], 1)) << "the loops view marks its button";

  // The effects view shows its own picture: deck A's colour along its panel's top, under the
  // view's marked strip.
  ClickOn(showEffects);
  EXPECT_TRUE(kova::test::PumpUntil([&] { return allShown(effects); }, 30000))
      << "the effects view";
  EXPECT_TRUE(noneShown(loops));
  EXPECT_TRUE(marksOnly(effects[0], 2)) << "the effects view marks its button";
  wxWindow* effectsPage = ActionControlOf("deck_fx_echo", 0)->GetParent();
  const int panelTop = 6;
  EXPECT_TRUE(kova::test::PumpUntil(
      [&] { return Bluish(ColourAt(effectsPage, effectsPage->GetClientSize().x / 4, panelTop)); },
      30000))
      << "the effects view's picture";
  EXPECT_TRUE(Orangeish(ColourAt(effectsPage, effectsPage->GetClientSize().x * 3 / 4, panelTop)));

  // The library's view: a real click on its sampler button brings the sampler up in the lists'
  // place.
  ClickOn(showLibrary);
  EXPECT_TRUE(kova::test::PumpUntil([&] { return allShown(library); }, 30000))
      << "the library view";
  EXPECT_TRUE(noneShown(effects));
  EXPECT_TRUE(marksOnly(library[0], 3)) << "the library view marks its button";
  ASSERT_NE(QZBaseWindow::Groups[0], nullptr);
  EXPECT_EQ(QZBaseWindow::Groups[0]->currentPage, 0);
  ClickOn(ActionControlOf("fx_samples_sel", -1));
  EXPECT_TRUE(
      kova::test::PumpUntil([&] { return QZBaseWindow::Groups[0]->currentPage == 5; }, 30000))
      << "the sampler";
  EXPECT_TRUE(QZBaseWindow::Groups[0]->GetPanel(5)->IsShownOnScreen());
  EXPECT_FALSE(ActionControlOf("playlist", -1)->IsShownOnScreen());

  // Back to the decks: the key lock kept its state.
  ClickOn(showDecks);
  EXPECT_TRUE(kova::test::PumpUntil([&] { return allShown(decks); }, 30000)) << "the decks view";
  EXPECT_TRUE(noneShown(library));
  EXPECT_TRUE(marksOnly(decks[0], 0)) << "the decks view marks its button again";
  EXPECT_NE(keyLock->GetSwitched(), keyLockBefore);
}

// The smallest display the start accepts (the skin fills it) and a 1024 x 768 one, where the
// skin shows in a window.
INSTANTIATE_TEST_SUITE_P(Displays, SmallestScreenDefaultSkinScreen,
                         testing::Values(DisplayMode{900, 600, 24, 60},
                                         DisplayMode{1024, 768, 24, 60}),
                         [](const testing::TestParamInfo<DisplayMode>& info) {
                           return std::to_string(info.param.width) + "x" +
                                  std::to_string(info.param.height);
                         });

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
