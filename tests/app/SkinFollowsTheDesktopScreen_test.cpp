// The skin follows the desktop it shows on while the program runs: the started program (default
// skin, its own wiring, the display as the toolkit reads it) under a real window manager, on a
// display server whose screen the test resizes (RandR, as a monitor unplugged or plugged in), on
// whose edges it maps panels with struts, whose window manager it gives a theme with a taller
// title bar, or whose window manager tells no frame (twm). After each change the skin shows
// whole: its picture, the menu bar and the frame's title bar inside the work area, every control
// on the screen; a skin that no longer shows whole gives way to the largest size that does, in a
// window or in full screen as the start would show it, and comes back once the desktop holds it
// again. The DJ's stored skin stays the DJ's.
#include <gtest/gtest.h>
#include <wx/combobox.h>
#include <wx/dialog.h>
#include <wx/display.h>
#include <wx/menu.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "app/MainFunctions.h"
#include "app/QZDefaultSkin.h"
#include "app/QZSkinRefusals.h"
#include "app/QZSkins.h"
#include "app/Tarnvale_wdr.h"
#include "common/QZActions.h"
#include "fixtures/DesktopPanel.h"
#include "fixtures/DesktopSteps.h"
#include "fixtures/ScreenSizeRig.h"
#include "fixtures/SettingsSteps.h"
#include "fixtures/StartedProgramFixture.h"
#include "fixtures/StartedProgramSteps.h"
#include "fixtures/ToolkitWaits.h"
#include "gui/QZCustomControl.h"
#include "gui/QZGuiCore.h"

namespace {

using kova::defaultskin::SkinSize;
using kova::test::PanelPlace;
using kova::test::ScreenEdge;
using kova::test::Text;
using kova::test::WindowManagerRig;

const int kPatienceMs =
    static_cast<int>(std::chrono::milliseconds(kova::test::kWaitPatience).count());

// The suite's display server starts at this size: the largest the test makes its screen.
const wxSize kServerScreen(1920, 1080);

std::string SizeText(int width, int height) {
  return std::to_string(width) + " x " + std::to_string(height);
}

class SkinFollowsTheDesktopOn1920x1080Screen : public kova::test::StartedProgramFixture {
 protected:
  void TearDown() override {
    kova::test::StartedProgramFixture::TearDown();
    panel_.reset();
    screen_.reset();
  }

  // A window manager of that kind on the display, the screen at that size, the program told of
  // nothing but the toolkit's own display.
  void SetUpTheDesktop(const wxSize& screen,
                       WindowManagerRig::Kind kind = WindowManagerRig::Kind::kOpenbox,
                       const std::string& configFile = "") {
    ASSERT_EQ(wxDisplay(0u).GetGeometry().GetSize(), kServerScreen)
        << "the suite runs on a display of its own of this size (CTest gives it one)";
    // Started before the screen changes: openbox takes a screen changed before it started for
    // the size it had.
    if (!RunAWindowManager(kind, configFile)) GTEST_SKIP() << "no window manager to run";
    UseTheToolkitsDisplay();
    screen_.emplace(screen.x, screen.y);
    ASSERT_TRUE(screen_->Resized()) << "the screen takes the size " << Text(wxRect(screen));
    screenSize_ = screen;
  }

  // The desktop's screen turns to that size while the program runs.
  void ChangeTheScreenTo(const wxSize& screen) {
    ASSERT_TRUE(screen_->ChangeTo(screen.x, screen.y))
        << "the screen takes the size " << Text(wxRect(screen));
    screenSize_ = screen;
  }

  // A panel maps along that edge of the screen while the program runs; a thickness of 0 takes the
  // panel away. Waits until the window manager announces the work area it leaves.
  void MapAPanel(const PanelPlace& place) {
    panel_.reset();
    wxRect beside(wxPoint(), screenSize_);
    if (place.thickness > 0) {
      panel_.emplace(screenSize_, place);
      beside = panel_->WorkAreaBeside();
    }
    ASSERT_TRUE(kova::test::PumpUntil(
        [&] { return kova::test::WorkAreaOnTheServer() == beside; }, kPatienceMs))
        << "the window manager announces the work area " << Text(beside) << ", not "
        << Text(kova::test::WorkAreaOnTheServer());
  }

  // The program notices a change of the desktop within a few of its display passes and runs its
  // size rule once the change has settled: a change it did not notice fails here at once.
  void WaitForTheSizeRuleToRunAgain() {
    kova::test::WaitForDisplayPasses(25);
    ASSERT_NE(FScreenResolutionChangedCounter, -1)
        << "the program did not notice the desktop's change";
    ASSERT_TRUE(kova::test::PumpUntil([] { return FScreenResolutionChangedCounter == -1; },
                                      kPatienceMs));
    WaitUntilTheWindowIsSettled();
  }

  void WaitUntilTheWindowIsSettled() {
    kova::test::PumpUntil([] { return FRefitMainFrameToSkinPasses <= 0; }, kPatienceMs);
    kova::test::WaitUntilTheMainWindowStaysPut();
    settledPlace_ = kova::test::ServerPlaceWhenSettled(MainFrame);
  }

  // Where the display server shows the window once it has settled: the place it settled at
  // last while it is still there, else the place it settles at now.
  wxRect SettledPlace() {
    const wxRect now = kova::test::ServerPlace(MainFrame);
    if (!now.IsEmpty() && now == settledPlace_) return now;
    settledPlace_ = kova::test::ServerPlaceWhenSettled(MainFrame);
    return settledPlace_;
  }

  // What the window manager leaves of the screen (all of it under a window manager that
  // announces no work area).
  wxRect WorkArea() const {
    const wxRect announced = kova::test::WorkAreaOnTheServer();
    return announced.IsEmpty() ? wxRect(wxPoint(), screenSize_) : announced;
  }

  // Every control the skin shows lies inside that rectangle of the screen; answers how many.
  static int ExpectEveryShownControlInside(const wxRect& inside) {
    int shown = 0;
    for (QZCustomControl* control : kova::test::ShownSkinControls()) {
      ++shown;
      const wxRect place(control->GetScreenPosition(), control->GetSize());
      EXPECT_TRUE(inside.Contains(place)) << GetActionName(control->GetActionId()) << " at "
                                          << Text(place) << " outside " << Text(inside);
    }
    return shown;
  }

  // The default skin at that size in a window, whole: the window manager's frame with its title
  // bar (its close box at the right end) and the window's own area (menu bar and picture) inside
  // the work area (a skin as wide as the area leaves the frame's side borders past it), every
  // control on the screen.
  void ExpectAWindowOfTheWholeSkin(const SkinSize& size) {
    EXPECT_EQ(SizeText(currentSkinWidth, currentSkinHeight), SizeText(size.width, size.height))
        << "the skin's size";
    EXPECT_FALSE(MainFrame->IsFullScreen());
    // The window manager may hand the window its size a little after the skin loaded.
    if (currentSkinWidth == size.width && currentSkinHeight == size.height) {
      kova::test::PumpUntil(
          [&] { return MainFrame->GetClientSize() == wxSize(size.width, size.height); },
          kPatienceMs);
    }
    EXPECT_EQ(MainFrame->GetClientSize(), wxSize(size.width, size.height));
    const wxRect work = WorkArea();
    const wxRect frame = SettledPlace();
    const wxRect own = kova::test::ServerPlaceOfItsOwnArea(MainFrame);
    const std::string shown = "the window manager shows the window at " + Text(frame) +
                              ", its own area at " + Text(own) + ", the work area is " + Text(work);
    EXPECT_TRUE(work.Contains(own)) << shown;
    EXPECT_GE(frame.y, work.y) << "the title bar: " << shown;
    EXPECT_LE(frame.GetBottom(), work.GetBottom()) << shown;
    if (frame.width <= work.width) {
      EXPECT_GE(frame.x, work.x) << shown;
      EXPECT_LE(frame.GetRight(), work.GetRight()) << "the close box: " << shown;
    }
    EXPECT_GT(ExpectEveryShownControlInside(wxRect(own.GetPosition(), own.GetSize())), 50)
        << "the skin shows its controls";
  }

  // The default skin at the screen's size fills the screen.
  void ExpectTheFullScreenSkin() {
    ASSERT_TRUE(kova::test::PumpUntil([] { return MainFrame->IsFullScreen(); }, kPatienceMs))
        << "the skin in a window at " << Text(kova::test::ServerPlace(MainFrame));
    EXPECT_EQ(SizeText(currentSkinWidth, currentSkinHeight),
              SizeText(screenSize_.x, screenSize_.y));
    EXPECT_EQ(SettledPlace(), wxRect(wxPoint(), screenSize_))
        << "the skin fills the screen";
    EXPECT_GT(ExpectEveryShownControlInside(wxRect(wxPoint(), screenSize_)), 50);
  }

  // The messages the program has shown so far.
  std::vector<wxString> Messages() const {
    std::vector<wxString> shown;
    for (const auto& call : hooks_.MessageBoxCalls()) shown.push_back(call.message);
    return shown;
  }

  // The DJ chooses the default skin of that size in Setup's skin list with the mouse; answers the
  // messages the choice brought.
  std::vector<wxString> ChooseInSetup(const SkinSize& size) {
    const int skin = kova::test::FoundDefaultSkin(size.width, size.height);
    EXPECT_GE(skin, 0);
    const size_t before = Messages().size();
    EXPECT_TRUE(kova::test::WorkInSettings(hooks_, [&](wxDialog* dialog) {
      auto* list = dynamic_cast<wxComboBox*>(dialog->FindWindow(ID_CFG_SKIN));
      ASSERT_NE(list, nullptr);
      kova::test::ChooseWithTheMouse(list, skin);
      // The program takes the choice and loads the skin (the one on screen again when it is
      // chosen), or refuses it with a message.
      EXPECT_TRUE(kova::test::PumpUntil(
          [&] {
            return (currentSkinIndex == skin && DjsSkin() == skin) || Messages().size() > before;
          },
          kPatienceMs))
          << "the program answers the choice";
    }));
    WaitUntilTheWindowIsSettled();
    const std::vector<wxString> all = Messages();
    return std::vector<wxString>(all.begin() + static_cast<long>(before), all.end());
  }

  // The default skin at that size in full screen at the screen's corner, every control on the
  // screen.
  void ExpectTheSkinInFullScreen(const SkinSize& size) {
    // A skin of that size enters full screen a moment after it shows.
    if (currentSkinWidth == size.width && currentSkinHeight == size.height)
      kova::test::PumpUntil([] { return MainFrame->IsFullScreen(); }, kPatienceMs);
    ASSERT_TRUE(MainFrame->IsFullScreen())
        << SizeText(currentSkinWidth, currentSkinHeight) << " in a window at "
        << Text(kova::test::ServerPlace(MainFrame));
    EXPECT_EQ(SizeText(currentSkinWidth, currentSkinHeight), SizeText(size.width, size.height));
    const wxRect screen(wxPoint(), screenSize_);
    const wxRect place = SettledPlace();
    EXPECT_TRUE(place.GetTopLeft() == wxPoint() && screen.Contains(place))
        << "full screen at the screen's corner, not at " << Text(place);
    EXPECT_GT(ExpectEveryShownControlInside(screen), 50);
  }

  // The DJ's skin setting, as the program keeps it to store at the close.
  static int DjsSkin() { return getIntPreference("UserInterface", -1); }

  // A laptop started without its monitor: the DJ's stored skin, 1440 x 900 from a run on the
  // large screen, gives way at the start to the largest size that shows whole on the small
  // screen (shown there in a window); the monitor plugged in later in the same run brings the
  // DJ's skin back, in a window or full screen as the grown screen holds it. The stored setting
  // stays the DJ's all along.
  void ExpectTheStoredSkinBackOnceTheScreenGrows(const wxSize& small, const SkinSize& shown,
                                                 const wxSize& grown, bool fullScreenOnceGrown) {
    ASSERT_NO_FATAL_FAILURE(SetUpTheDesktop(kServerScreen));
    ASSERT_TRUE(StartTheProgram());
    WaitUntilTheWindowIsSettled();
    const int wide = kova::test::FoundDefaultSkin(kova::defaultskin::kWide.width,
                                                  kova::defaultskin::kWide.height);
    ASSERT_GE(wide, 0);
    ASSERT_EQ(currentSkinIndex, wide);
    CloseTheProgram();
    ASSERT_EQ(kova::test::StoredSetting(env_, "UserInterface"), wide) << "the DJ's skin is stored";

    ASSERT_NO_FATAL_FAILURE(ChangeTheScreenTo(small));
    ASSERT_TRUE(StartTheProgram());
    WaitUntilTheWindowIsSettled();
    ExpectAWindowOfTheWholeSkin(shown);
    EXPECT_EQ(DjsSkin(), wide) << "the DJ's skin setting stays";

    ASSERT_NO_FATAL_FAILURE(ChangeTheScreenTo(grown));
    ASSERT_NO_FATAL_FAILURE(WaitForTheSizeRuleToRunAgain());
    if (fullScreenOnceGrown) {
      ExpectTheFullScreenSkin();
    } else {
      ExpectAWindowOfTheWholeSkin(kova::defaultskin::kWide);
    }
    EXPECT_EQ(currentSkinIndex, wide) << "the DJ's skin is back";
    EXPECT_EQ(DjsSkin(), wide) << "the DJ's skin setting stays";
    CloseTheProgram();
    EXPECT_EQ(kova::test::StoredSetting(env_, "UserInterface"), wide) << "the DJ's skin is stored";
  }

  // An openbox configuration whose theme draws its title bars in a font of that size (points).
  std::string OpenboxConfigWithTitleFont(int points) {
    const std::string path = env_.home() + "/openbox-rc.xml";
    std::ofstream config(path);
    config << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
              "<openbox_config xmlns=\"http://openbox.org/3.4/rc\">\n"
              "  <theme>\n"
              "    <name>Clearlooks</name>\n"
              "    <titleLayout>NLIMC</titleLayout>\n";
    for (const char* place : {"ActiveWindow", "InactiveWindow"}) {
      config << "    <font place=\"" << place << "\"><name>sans</name><size>" << points
             << "</size><weight>bold</weight></font>\n";
    }
    config << "  </theme>\n</openbox_config>\n";
    return path;
  }

  std::optional<kova::test::ScreenSizeRig> screen_;
  std::optional<kova::test::DesktopPanel> panel_;
  wxSize screenSize_ = kServerScreen;
  // Where the window last settled on the server.
  wxRect settledPlace_;
};

// A laptop's external monitor unplugged: the 1440 x 900 skin in a window on 1920 x 1080, the
// screen turns 1024 x 768. The window gives way to the largest size that shows whole there; the
// monitor plugged in again brings the DJ's skin back.
TEST_F(SkinFollowsTheDesktopOn1920x1080Screen, AWindowOnAScreenThatShrinksAndGrowsBack) {
  ASSERT_NO_FATAL_FAILURE(SetUpTheDesktop(kServerScreen));
  ASSERT_TRUE(StartTheProgram());
  WaitUntilTheWindowIsSettled();
  ExpectAWindowOfTheWholeSkin(kova::defaultskin::kWide);
  const int chosen = currentSkinIndex;
  const int djs = DjsSkin();

  ASSERT_NO_FATAL_FAILURE(ChangeTheScreenTo(wxSize(1024, 768)));
  ASSERT_NO_FATAL_FAILURE(WaitForTheSizeRuleToRunAgain());
  kova::test::CaptureScreenWhenAsked("skin_follows_screen_1024x768");
  ExpectAWindowOfTheWholeSkin(kova::defaultskin::kSmallest);
  EXPECT_EQ(DjsSkin(), djs) << "the DJ's skin setting stays";

  ASSERT_NO_FATAL_FAILURE(ChangeTheScreenTo(kServerScreen));
  ASSERT_NO_FATAL_FAILURE(WaitForTheSizeRuleToRunAgain());
  ExpectAWindowOfTheWholeSkin(kova::defaultskin::kWide);
  EXPECT_EQ(currentSkinIndex, chosen) << "the DJ's skin is back";
  CloseTheProgram();
  EXPECT_EQ(kova::test::StoredSetting(env_, "UserInterface"), djs) << "the DJ's skin is stored";
}

// After the screen shrank and 900 x 600 took the place of the DJ's 1440 x 900, the DJ picks
// 900 x 600 in Setup: the choice is the DJ's skin from then on, stored, and stays when the screen
// grows back.
TEST_F(SkinFollowsTheDesktopOn1920x1080Screen, ASkinChosenAfterTheScreenShrankStaysWhenItGrowsBack) {
  ASSERT_NO_FATAL_FAILURE(SetUpTheDesktop(kServerScreen));
  ASSERT_TRUE(StartTheProgram());
  WaitUntilTheWindowIsSettled();
  ExpectAWindowOfTheWholeSkin(kova::defaultskin::kWide);

  ASSERT_NO_FATAL_FAILURE(ChangeTheScreenTo(wxSize(1024, 768)));
  ASSERT_NO_FATAL_FAILURE(WaitForTheSizeRuleToRunAgain());
  ExpectAWindowOfTheWholeSkin(kova::defaultskin::kSmallest);

  const int chosen = kova::test::FoundDefaultSkin(kova::defaultskin::kSmallest.width,
                                                  kova::defaultskin::kSmallest.height);
  EXPECT_TRUE(ChooseInSetup(kova::defaultskin::kSmallest).empty()) << "Setup takes the size";
  ASSERT_EQ(currentSkinIndex, chosen);
  EXPECT_EQ(DjsSkin(), chosen) << "the DJ's choice is the setting";

  ASSERT_NO_FATAL_FAILURE(ChangeTheScreenTo(kServerScreen));
  ASSERT_NO_FATAL_FAILURE(WaitForTheSizeRuleToRunAgain());
  ExpectAWindowOfTheWholeSkin(kova::defaultskin::kSmallest);
  EXPECT_EQ(currentSkinIndex, chosen) << "the DJ's choice stays on screen";
  CloseTheProgram();
  EXPECT_EQ(kova::test::StoredSetting(env_, "UserInterface"), chosen)
      << "the DJ's choice is stored";
}

// The 1440 x 900 skin full screen on its own screen, the screen turns 1280 x 1024: the skin no
// longer fits the screen and gives way to the largest size that shows whole in a window there;
// back at 1440 x 900 the full-screen skin returns.
TEST_F(SkinFollowsTheDesktopOn1920x1080Screen, AFullScreenSkinOnAScreenThatShrinksAndGrowsBack) {
  ASSERT_NO_FATAL_FAILURE(SetUpTheDesktop(wxSize(1440, 900)));
  ASSERT_TRUE(StartTheProgram());
  WaitUntilTheWindowIsSettled();
  ExpectTheFullScreenSkin();
  const int chosen = currentSkinIndex;
  const int djs = DjsSkin();

  ASSERT_NO_FATAL_FAILURE(ChangeTheScreenTo(wxSize(1280, 1024)));
  ASSERT_NO_FATAL_FAILURE(WaitForTheSizeRuleToRunAgain());
  kova::test::CaptureScreenWhenAsked("skin_follows_screen_1280x1024");
  ExpectAWindowOfTheWholeSkin(kova::defaultskin::kSmall);
  EXPECT_EQ(DjsSkin(), djs) << "the DJ's skin setting stays";

  ASSERT_NO_FATAL_FAILURE(ChangeTheScreenTo(wxSize(1440, 900)));
  ASSERT_NO_FATAL_FAILURE(WaitForTheSizeRuleToRunAgain());
  ExpectTheFullScreenSkin();
  EXPECT_EQ(currentSkinIndex, chosen) << "the DJ's skin is back";
}

// The 1440 x 900 skin full screen on its own screen, the screen turns 1366 x 768 and the desktop
// tells the new work area about 0.3 s after the screen's new size (its window manager busy
// meanwhile), or tells it before: either way the 1366 x 768 skin fills the smaller screen, every
// row of it there, no menu bar above it.
class FullScreenSkinOnAScreenThatShrinksOn1920x1080Screen
    : public SkinFollowsTheDesktopOn1920x1080Screen,
      public testing::WithParamInterface<bool> {};

TEST_P(FullScreenSkinOnAScreenThatShrinksOn1920x1080Screen, FillsTheSmallerScreen) {
  const bool workAreaFirst = GetParam();
  ASSERT_NO_FATAL_FAILURE(SetUpTheDesktop(wxSize(1440, 900)));
  ASSERT_TRUE(StartTheProgram());
  WaitUntilTheWindowIsSettled();
  ExpectTheFullScreenSkin();

  const wxSize smaller(kova::defaultskin::kLaptop.width, kova::defaultskin::kLaptop.height);
  if (workAreaFirst) {
    kova::test::AnnounceWorkArea(wxRect(wxPoint(), smaller));
    kova::test::Pump(300);
    ASSERT_NO_FATAL_FAILURE(ChangeTheScreenTo(smaller));
  } else {
    windowManager_->HoldBack();
    const bool changed = screen_->ChangeTo(smaller.x, smaller.y);
    kova::test::Pump(300);
    windowManager_->Answer();
    ASSERT_TRUE(changed);
    screenSize_ = smaller;
  }
  ASSERT_TRUE(kova::test::PumpUntil(
      [&] { return kova::test::WorkAreaOnTheServer() == wxRect(wxPoint(), smaller); },
      kPatienceMs));
  ASSERT_NO_FATAL_FAILURE(WaitForTheSizeRuleToRunAgain());
  kova::test::CaptureScreenWhenAsked(workAreaFirst ? "full_screen_follows_work_area_first"
                                                   : "full_screen_follows_work_area_later");
  ExpectTheFullScreenSkin();
  EXPECT_EQ(MainFrame->GetClientSize(), smaller) << "the skin's every row";
  EXPECT_EQ(kova::test::ClientAreaOnTheServer(MainFrame), wxRect(wxPoint(), smaller))
      << "the skin's own area fills the screen";
}

INSTANTIATE_TEST_SUITE_P(Orders, FullScreenSkinOnAScreenThatShrinksOn1920x1080Screen,
                         testing::Bool(), [](const testing::TestParamInfo<bool>& info) {
                           return info.param ? std::string("WorkAreaToldFirst")
                                             : std::string("WorkAreaToldLater");
                         });

// ---- A stored skin that gave way at the start ------------------------------------------------

// The smallest size in a window at the start on 1024 x 768; the wide skin in a window on the
// monitor's 1920 x 1080.
TEST_F(SkinFollowsTheDesktopOn1920x1080Screen, AStoredSkinThatGaveWayAtTheStartComesBackInAWindow) {
  ExpectTheStoredSkinBackOnceTheScreenGrows(wxSize(1024, 768), kova::defaultskin::kSmallest,
                                            kServerScreen, false);
}

// 1366 x 768 in a window at the start on 1400 x 1050; the wide skin fills its own 1440 x 900
// screen.
TEST_F(SkinFollowsTheDesktopOn1920x1080Screen,
       AStoredSkinThatGaveWayAtTheStartComesBackInFullScreen) {
  ExpectTheStoredSkinBackOnceTheScreenGrows(wxSize(1400, 1050), kova::defaultskin::kLaptop,
                                            wxSize(1440, 900), true);
}

// ---- A skin as high as the screen -----------------------------------------------------------------

// 1440 x 900 on a 1600 x 900 screen: no window holds it whole (the menu bar and the title bar
// above it would push its bottom rows off the screen), full screen does, as on the smallest
// screens. The start shows it so, and Setup takes it after a size that shows in a window.
TEST_F(SkinFollowsTheDesktopOn1920x1080Screen, ASkinAsHighAsTheScreenShowsInFullScreen) {
  ASSERT_NO_FATAL_FAILURE(SetUpTheDesktop(wxSize(1600, 900)));
  ASSERT_TRUE(StartTheProgram());
  WaitUntilTheWindowIsSettled();
  ExpectTheSkinInFullScreen(kova::defaultskin::kWide);

  EXPECT_TRUE(ChooseInSetup(kova::defaultskin::kLaptop).empty()) << "a size shows in a window";
  ExpectAWindowOfTheWholeSkin(kova::defaultskin::kLaptop);

  const std::vector<wxString> told = ChooseInSetup(kova::defaultskin::kWide);
  EXPECT_TRUE(told.empty()) << "Setup refused it: " << (told.empty() ? wxString() : told.front());
  ExpectTheSkinInFullScreen(kova::defaultskin::kWide);
  EXPECT_EQ(DjsSkin(), kova::test::FoundDefaultSkin(kova::defaultskin::kWide.width,
                                                    kova::defaultskin::kWide.height))
      << "the DJ's choice";

  // On a 1280 x 760 screen the 1280 x 720 size with its menu bar fits, and with the title bar
  // above it does not: Setup refuses it, and the refusal names the title bar, not a screen too
  // small.
  ASSERT_NO_FATAL_FAILURE(ChangeTheScreenTo(wxSize(1280, 760)));
  ASSERT_NO_FATAL_FAILURE(WaitForTheSizeRuleToRunAgain());
  ExpectAWindowOfTheWholeSkin(kova::defaultskin::kSmallest);
  const std::vector<wxString> refused = ChooseInSetup(kova::defaultskin::kCompact);
  ASSERT_EQ(refused.size(), 1u) << "Setup refuses the size";
  EXPECT_EQ(refused.front(), kQZSkinUnderTitleBarMessage);
  ExpectAWindowOfTheWholeSkin(kova::defaultskin::kSmallest);
}

// 900 x 600 on a 1024 x 640 screen: with the menu bar above it the skin fits, with the title bar
// above that it does not, and no size shows whole in a window. Full screen shows it whole, at the
// start and once the screen shrinks to that size under a window of it.
TEST_F(SkinFollowsTheDesktopOn1920x1080Screen, ASkinWithRoomForTheMenuBarButNotTheTitleBar) {
  ASSERT_NO_FATAL_FAILURE(SetUpTheDesktop(wxSize(1024, 640)));
  ASSERT_TRUE(StartTheProgram());
  WaitUntilTheWindowIsSettled();
  ExpectTheSkinInFullScreen(kova::defaultskin::kSmallest);
  CloseTheProgram();

  ASSERT_NO_FATAL_FAILURE(ChangeTheScreenTo(wxSize(1024, 768)));
  ASSERT_TRUE(StartTheProgram());
  WaitUntilTheWindowIsSettled();
  ExpectAWindowOfTheWholeSkin(kova::defaultskin::kSmallest);
  ASSERT_NO_FATAL_FAILURE(ChangeTheScreenTo(wxSize(1024, 640)));
  ASSERT_NO_FATAL_FAILURE(WaitForTheSizeRuleToRunAgain());
  ExpectTheSkinInFullScreen(kova::defaultskin::kSmallest);
}

// ---- A panel that appears beside the window ------------------------------------------------------

// The 1280 x 800 skin in a window on 1366 x 900 has a little height to spare below: a panel
// mapped at the bottom leaves too little for it, one at the left too little width. The skin gives
// way to the largest size beside the panel (the 1366 x 768 size is larger, and lower), and comes
// back when the panel goes.
struct PanelCase {
  PanelPlace panel;
  SkinSize size;
};

class SkinBesideAPanelOn1920x1080Screen : public SkinFollowsTheDesktopOn1920x1080Screen,
                                          public testing::WithParamInterface<PanelCase> {};

TEST_P(SkinBesideAPanelOn1920x1080Screen, APanelMappedBesideTheWindowAndTakenAway) {
  ASSERT_NO_FATAL_FAILURE(SetUpTheDesktop(wxSize(1366, 900)));
  ASSERT_TRUE(StartTheProgram());
  WaitUntilTheWindowIsSettled();
  ExpectAWindowOfTheWholeSkin(kova::defaultskin::kSmall);
  const int chosen = currentSkinIndex;
  const int djs = DjsSkin();

  ASSERT_NO_FATAL_FAILURE(MapAPanel(GetParam().panel));
  ASSERT_NO_FATAL_FAILURE(WaitForTheSizeRuleToRunAgain());
  kova::test::CaptureScreenWhenAsked(
      ("skin_follows_panel_" + std::string(kova::test::EdgeName(GetParam().panel.edge))).c_str());
  ExpectAWindowOfTheWholeSkin(GetParam().size);
  EXPECT_EQ(DjsSkin(), djs) << "the DJ's skin setting stays";

  ASSERT_NO_FATAL_FAILURE(MapAPanel(PanelPlace{GetParam().panel.edge, 0}));
  ASSERT_NO_FATAL_FAILURE(WaitForTheSizeRuleToRunAgain());
  ExpectAWindowOfTheWholeSkin(kova::defaultskin::kSmall);
  EXPECT_EQ(currentSkinIndex, chosen) << "the DJ's skin is back";
}

std::string PanelCaseName(const testing::TestParamInfo<PanelCase>& info) {
  std::string edge = kova::test::EdgeName(info.param.panel.edge);
  edge[0] = static_cast<char>(edge[0] - 'a' + 'A');
  return edge + std::to_string(info.param.panel.thickness);
}

INSTANTIATE_TEST_SUITE_P(
    Panels, SkinBesideAPanelOn1920x1080Screen,
    testing::Values(
        // 840 pixels high: 1366 x 768 with its bars fits, 1280 x 800 does not.
        PanelCase{{ScreenEdge::kBottom, 60}, kova::defaultskin::kLaptop},
        // 1266 pixels across: narrower than every 1280 size.
        PanelCase{{ScreenEdge::kLeft, 100}, kova::defaultskin::kSmallest}),
    PanelCaseName);

// ---- The window manager's frame ----------------------------------------------------------------

// The 1280 x 800 skin in a window on 1366 x 850 has a few pixels to spare under openbox's usual
// title bar; the DJ's desktop turns to a theme with a title font of 20 points. The taller title bar
// leaves too little room: the skin gives way to the largest size that shows whole, 1366 x 768.
TEST_F(SkinFollowsTheDesktopOn1920x1080Screen, AThemeWithATallerTitleBar) {
  ASSERT_NO_FATAL_FAILURE(SetUpTheDesktop(wxSize(1366, 850), WindowManagerRig::Kind::kOpenbox,
                                          OpenboxConfigWithTitleFont(8)));
  ASSERT_TRUE(StartTheProgram());
  WaitUntilTheWindowIsSettled();
  ExpectAWindowOfTheWholeSkin(kova::defaultskin::kSmall);
  const int titleBefore = kova::test::ServerPlaceOfItsOwnArea(MainFrame).y -
                          kova::test::ServerPlace(MainFrame).y;

  OpenboxConfigWithTitleFont(20);
  ASSERT_TRUE(windowManager_->ReadItsConfigurationAgain());
  ASSERT_TRUE(kova::test::PumpUntil(
      [&] {
        return kova::test::ServerPlaceOfItsOwnArea(MainFrame).y -
                   kova::test::ServerPlace(MainFrame).y >
               titleBefore;
      },
      kPatienceMs))
      << "the theme's title bar is taller than " << titleBefore;
  ASSERT_NO_FATAL_FAILURE(WaitForTheSizeRuleToRunAgain());
  kova::test::CaptureScreenWhenAsked("skin_follows_theme");
  ExpectAWindowOfTheWholeSkin(kova::defaultskin::kLaptop);
}

// twm tells no frame: the start cannot count its title bar, which shows once the window does. On
// a 1280 x 768 screen the 1280 x 720 size with twm's title bar and the menu bar is higher than
// the screen: once the window shows, the frame as it shows is counted, and the skin gives way to
// the largest size that shows whole.
TEST_F(SkinFollowsTheDesktopOn1920x1080Screen, AWindowManagerThatTellsNoFrame) {
  const std::string twmrc = env_.home() + "/twmrc";
  std::ofstream(twmrc) << "RandomPlacement\n"
                          "UsePPosition \"on\"\n"
                          "TitleFont \"-adobe-helvetica-bold-r-normal--20-*-*-*-p-*-*-*\"\n"
                          "ResizeFont \"fixed\"\nMenuFont \"fixed\"\nIconFont \"fixed\"\n"
                          "IconManagerFont \"fixed\"\n";
  ASSERT_NO_FATAL_FAILURE(
      SetUpTheDesktop(wxSize(1280, 768), WindowManagerRig::Kind::kTwm, twmrc));
  ASSERT_TRUE(StartTheProgram());
  // The frame shows a moment after the window; the rule runs once it has settled.
  kova::test::WaitForDisplayPasses(120);
  kova::test::PumpUntil([] { return FScreenResolutionChangedCounter == -1; }, kPatienceMs);
  WaitUntilTheWindowIsSettled();
  kova::test::CaptureScreenWhenAsked("skin_follows_twm");
  ExpectAWindowOfTheWholeSkin(kova::defaultskin::kSmallest);
}

}  // namespace
