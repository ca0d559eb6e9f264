// The skin's maximise on a desktop: the started program (its own wiring and seams) under a
// window manager, on a screen of the suite's own size (a display server of that size; the
// program is told of the same display). The start shows the default skin of the screen's size
// in full screen; a real click on the skin's maximise leaves full screen for the largest size of
// the skin that shows whole in a window: its picture and the menu bar above it lie inside the
// work area as the display server has them (the window manager's frame may reach past the
// edge). A second click brings the full-screen skin back. A DJ who chose a size that shows in a
// window, went full screen with the maximise and Yes to the program's question, gets that
// window back from the next maximise. The question is the toolkit's real one, answered with a
// real click on its Yes.
//
// On a desktop with a panel (a dock window the test makes, along one edge) the size chosen is the
// largest whose picture and menu bar fit the work area the window manager leaves beside it, and
// the window, its frame and title bar with it, lies inside that area. Setup and the start keep to
// the same rule: a size that fits the screen but whose window does not fit beside the panel is
// refused in Setup and gives way at the start. On a screen lower than the smallest skin's window
// (1024 x 600, 1280 x 600 beside a task bar) the skin shows in full screen, every control of it
// on the screen.
#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <wx/combobox.h>
#include <wx/dialog.h>
#include <wx/display.h>
#include <wx/menu.h>
#include <wx/timer.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "app/MainFunctions.h"
#include "app/QZDefaultSkin.h"
#include "app/QZSkinRefusals.h"
#include "app/QZSkins.h"
#include "app/Tarnvale_wdr.h"
#include "common/QZActions.h"
#include "common/QZLanguages.h"
#include "fixtures/DesktopPanel.h"
#include "fixtures/DesktopSteps.h"
#include "fixtures/ScriptedUiHooks.h"
#include "fixtures/ServerInput.h"
#include "fixtures/SettingsSteps.h"
#include "fixtures/SkinnedWindows.h"
#include "fixtures/StartedProgramFixture.h"
#include "fixtures/StartedProgramSteps.h"
#include "gui/QZButton.h"
#include "gui/QZCustomControl.h"
#include "gui/QZGuiCore.h"
#include "gui/QZSamplerGui.h"
#include "platform/UiHooks.h"

// Last: the display server's headers define short names (None, Status) the others use.
#include <X11/Xlib.h>

namespace {

const int kPatienceMs =
    static_cast<int>(std::chrono::milliseconds(kova::test::kWaitPatience).count());

using kova::platform::DisplayMode;
using kova::test::PanelPlace;
using kova::test::ScreenEdge;
using kova::test::Text;

// The work area the window manager announces: what its panels leave of the screen.
wxRect WorkArea() {
  return kova::test::WorkAreaOnTheServer();
}

// The toolkit's shown question box; null when none shows.
GtkWindow* ShownQuestion() {
  GList* windows = gtk_window_list_toplevels();
  GtkWindow* found = nullptr;
  for (GList* item = windows; item && !found; item = item->next) {
    auto* window = GTK_WINDOW(item->data);
    if (GTK_IS_MESSAGE_DIALOG(window) && gtk_widget_get_mapped(GTK_WIDGET(window))) found = window;
  }
  g_list_free(windows);
  return found;
}

// Every question of the program's is the toolkit's real box, which the DJ's hand answers; the
// other messages and the dialogs are the script's.
class RealQuestions : public kova::test::ScriptedUiHooks {
 public:
  int ShowLabelledMessageBox(const wxString& message, const wxString& caption, long style,
                             wxWindow* parent,
                             const kova::platform::UiButtonLabels& labels) override {
    if (!realQuestions || !(style & wxYES_NO)) {
      return ScriptedUiHooks::ShowLabelledMessageBox(message, caption, style, parent, labels);
    }
    ScriptedUiHooks::ShowMessageBox(message, caption, style, parent);  // recorded
    // The default hooks show the real box: the script steps aside while it runs.
    kova::platform::UiHooks* script = kova::platform::SetUiHooks(nullptr);
    const int answer = kova::platform::GetUiHooks().ShowLabelledMessageBox(message, caption, style,
                                                                           parent, labels);
    kova::platform::SetUiHooks(script);
    return answer;
  }
  // Off for the close: no box stands open with no hand left to answer it.
  bool realQuestions = true;
};

// The DJ's hand at the program's question: once the box shows and has the keyboard, a click in
// the middle of its Yes through the display server. The box is modal: its loop runs inside the
// click on the maximise, where only a timer's steps run.
class HandAtTheQuestion {
 public:
  HandAtTheQuestion() : display_(XOpenDisplay(nullptr)) {
    steps_.Bind(wxEVT_TIMER, [this](wxTimerEvent&) { Step(); });
    steps_.Start(20);
  }
  ~HandAtTheQuestion() {
    steps_.Stop();
    if (display_) XCloseDisplay(display_);
  }
  HandAtTheQuestion(const HandAtTheQuestion&) = delete;
  HandAtTheQuestion& operator=(const HandAtTheQuestion&) = delete;

  bool clicked() const { return clicked_; }

 private:
  void Step() {
    if (clicked_ || !display_) return;
    GtkWindow* box = ShownQuestion();
    if (!box || !gtk_window_is_active(box)) return;
    GtkWidget* yes = gtk_dialog_get_widget_for_response(GTK_DIALOG(box), GTK_RESPONSE_YES);
    if (!yes || !gtk_widget_get_mapped(yes)) return;
    kova::test::ClickMiddleOf(display_, yes);
    clicked_ = true;
  }

  Display* display_;
  bool clicked_ = false;
  wxTimer steps_;
};

// The suite's screen, its size in the suite's name (see tests/AddScreenSuites.cmake).
class SkinMaximise : public kova::test::StartedProgramFixtureWith<RealQuestions> {
 protected:
  explicit SkinMaximise(const wxSize& screen) : screen_(screen) {}

  void SetUpTheProgram() override {
    ASSERT_NO_FATAL_FAILURE(SetUpTheDesktop());
    ASSERT_TRUE(StartTheProgram());
    ASSERT_TRUE(kova::test::PumpUntil([] { return MainFrame->IsFullScreen(); }, kPatienceMs))
        << "the skin of the screen's size starts in full screen";
    ASSERT_EQ(currentSkinWidth, screen_.x);
    ASSERT_EQ(currentSkinHeight, screen_.y);
    kova::test::WaitUntilTheMainWindowStaysPut();
  }

  void TearDown() override {
    hooks_.realQuestions = false;
    StartedProgramFixtureWith::TearDown();
    panel_.reset();
  }

  // The display of the suite's size under a window manager, the panel along its edge when one
  // is asked for, and the program told of that display.
  void SetUpTheDesktop() {
    ASSERT_EQ(wxDisplay(0u).GetGeometry().GetSize(), screen_)
        << "the suite runs on a display of its own of this size (CTest gives it one)";
    if (!RunAWindowManager()) GTEST_SKIP() << "no window manager (openbox) to run";
    panel_.emplace(screen_, panelPlace_);
    const wxRect beside = panel_->WorkAreaBeside();
    ASSERT_TRUE(kova::test::PumpUntil([&] { return WorkArea() == beside; }, kPatienceMs))
        << "the window manager announces the work area " << Text(beside) << ", not "
        << Text(WorkArea());
    UseDisplay(DisplayMode{screen_.x, screen_.y, 24, 60});
  }

  // The skin's own maximise control, pressed with a real click (the hand answers a question it
  // brings with Yes); waits until the window has left or entered full screen and the window
  // manager has settled it.
  void PressTheSkinsMaximise() {
    auto* maximise = kova::test::Control<QZCustomControl>("maximize");
    ASSERT_NE(maximise, nullptr);
    ASSERT_TRUE(kova::test::PumpUntil([&] { return maximise->IsShownOnScreen(); }, kPatienceMs));
    kova::test::WaitForTheNextFrame(maximise);
    const bool wasFullScreen = MainFrame->IsFullScreen();
    HandAtTheQuestion hand;
    kova::test::RealClickInTheMiddle(maximise);
    ASSERT_TRUE(kova::test::PumpUntil([&] { return MainFrame->IsFullScreen() != wasFullScreen; },
                                      kPatienceMs))
        << "the skin's maximise " << (wasFullScreen ? "leaves" : "enters") << " full screen";
    WaitUntilTheWindowIsSettled();
  }

  // The program has done settling the window after a skin change or full screen, and the
  // window manager has it in one place.
  static void WaitUntilTheWindowIsSettled() {
    kova::test::PumpUntil([] { return FRefitMainFrameToSkinPasses <= 0; }, kPatienceMs);
    kova::test::WaitUntilTheMainWindowStaysPut();
    kova::test::ServerPlaceWhenSettled(MainFrame);
  }

  // How many questions the program has asked so far.
  size_t Questions() const {
    size_t asked = 0;
    for (const auto& call : hooks_.MessageBoxCalls()) asked += (call.style & wxYES_NO) ? 1 : 0;
    return asked;
  }

  // The DJ chooses the skin of that index in Setup's skin list, with the mouse.
  void ChooseInSetup(int skin) {
    ASSERT_GE(skin, 0);
    ASSERT_TRUE(kova::test::WorkInSettings(hooks_, [&](wxDialog* dialog) {
      auto* list = dynamic_cast<wxComboBox*>(dialog->FindWindow(ID_CFG_SKIN));
      ASSERT_NE(list, nullptr);
      kova::test::ChooseWithTheMouse(list, skin);
      EXPECT_TRUE(kova::test::PumpUntil([&] { return currentSkinIndex == skin; }, kPatienceMs))
          << "the program loads the skin chosen";
    }));
    WaitUntilTheWindowIsSettled();
  }

  // The skin on screen is the default skin at that size, in a window, whole: the picture and the
  // menu bar above it lie inside the work area as the display server has them, and every
  // control the skin shows lies inside the picture.
  void ExpectAWindowOfTheWholeSkin(const kova::defaultskin::SkinSize& size) {
    ASSERT_GE(currentSkinIndex, 0);
    EXPECT_EQ(cfg_found_skins[currentSkinIndex].name, kova::defaultskin::kSkinName);
    EXPECT_EQ(currentSkinWidth, size.width);
    EXPECT_EQ(currentSkinHeight, size.height);
    EXPECT_FALSE(MainFrame->IsFullScreen());
    ASSERT_NE(MainFrame->menuBar, nullptr);
    EXPECT_TRUE(MainFrame->menuBar->IsShownOnScreen()) << "the menu bar above the skin";
    // The window manager may still hand the window another size a little after it shows.
    kova::test::PumpUntil(
        [&] { return MainFrame->GetClientSize() == wxSize(size.width, size.height); }, kPatienceMs);
    EXPECT_EQ(MainFrame->GetClientSize(), wxSize(size.width, size.height));
    const wxRect own = kova::test::ServerPlaceOfItsOwnArea(MainFrame);
    EXPECT_TRUE(WorkArea().Contains(own)) << "the picture and the menu bar at " << Text(own)
                                          << " reach past the work area " << Text(WorkArea());
    EXPECT_GE(own.height, size.height + MainFrame->menuBar->GetSize().y) << Text(own);
    EXPECT_GT(kova::test::ExpectTheShownControlsInsideTheSkin(), 50) << "the skin shows its controls";
  }

  // The full-screen skin of the screen's size fills the screen.
  void ExpectTheFullScreenSkin() {
    EXPECT_TRUE(MainFrame->IsFullScreen());
    EXPECT_EQ(currentSkinWidth, screen_.x);
    EXPECT_EQ(currentSkinHeight, screen_.y);
    EXPECT_EQ(kova::test::ServerPlace(MainFrame), wxRect(wxPoint(), screen_))
        << "the skin fills the screen";
    EXPECT_GT(kova::test::ExpectTheShownControlsInsideTheSkin(), 50)
        << "the skin shows its controls";
  }

  // Leaving full screen gives back the window the DJ had before it: the DJ chooses a size
  // that shows in a window, goes full screen (maximise, Yes) and comes back (maximise).
  void ExpectTheWindowTheDjHadBack(const kova::defaultskin::SkinSize& chosen, const char* shot) {
    const int skin = kova::test::FoundDefaultSkin(chosen.width, chosen.height);
    ChooseInSetup(skin);
    ASSERT_EQ(currentSkinIndex, skin);
    ExpectAWindowOfTheWholeSkin(chosen);

    const size_t asked = Questions();
    PressTheSkinsMaximise();
    EXPECT_EQ(Questions(), asked + 1) << "the program asks before it changes the screen's mode";
    EXPECT_EQ(currentSkinIndex, skin) << "full screen with the skin the DJ chose";
    EXPECT_TRUE(MainFrame->IsFullScreen());

    PressTheSkinsMaximise();
    kova::test::CaptureScreenWhenAsked(shot);
    EXPECT_EQ(currentSkinIndex, skin) << "the window the DJ had, not another size of the skin";
    ExpectAWindowOfTheWholeSkin(chosen);
    EXPECT_EQ(Questions(), asked + 1) << "leaving full screen asks nothing";
  }

  // The window as the display server shows it, the window manager's frame around it, lies
  // inside the work area (a skin as wide as the area leaves the frame's side borders past it),
  // its title bar above its own area; and the skin on screen is the largest of the default
  // skin's sizes whose picture and menu bar fit that area.
  void ExpectTheLargestSizeThatFitsFramedInsideTheWorkArea(
      const kova::defaultskin::SkinSize& size) {
    ExpectAWindowOfTheWholeSkin(size);
    const wxRect work = WorkArea();
    const wxRect frame = kova::test::ServerPlaceWhenSettled(MainFrame);
    const wxRect own = kova::test::ServerPlaceOfItsOwnArea(MainFrame);
    const std::string shown =
        "the window manager shows the window at " + Text(frame) + ", the work area is " + Text(work);
    EXPECT_GE(frame.y, work.y) << shown;
    EXPECT_LE(frame.GetBottom(), work.GetBottom()) << shown;
    // A skin as wide as the work area leaves no room for the frame's side borders.
    if (frame.width <= work.width) {
      EXPECT_GE(frame.x, work.x) << shown;
      EXPECT_LE(frame.GetRight(), work.GetRight()) << shown;
    }
    EXPECT_GT(own.y, frame.y) << "a title bar above the menu bar: frame " << Text(frame)
                              << ", own area " << Text(own);
    ASSERT_NE(MainFrame->menuBar, nullptr);
    titleBar_ = own.y - frame.y;
    for (const kova::defaultskin::SkinSize& larger : kova::defaultskin::kSizes) {
      if (larger.width * larger.height <= size.width * size.height) continue;
      EXPECT_FALSE(ShowsWholeInAWindow(larger))
          << larger.width << " x " << larger.height << " with its title bar and menu bar fits the "
          << "work area " << Text(work) << " too";
    }
  }

  // Whether a window of the default skin at that size, its title bar (as the window manager
  // drew it above the menu bar) and menu bar counted, fits the work area.
  bool ShowsWholeInAWindow(const kova::defaultskin::SkinSize& size) const {
    const wxRect work = WorkArea();
    return size.width <= work.width &&
           size.height + MainFrame->menuBar->GetSize().y + titleBar_ <= work.height;
  }

  // The sizes of the default skin that fit the screen but are not its own size, and whose window
  // the work area cannot hold with its title bar and menu bar: neither a window nor full screen
  // shows them whole. Known once a window of the skin has shown (the title bar's height).
  std::vector<kova::defaultskin::SkinSize> SizesThatCannotShowWhole() const {
    std::vector<kova::defaultskin::SkinSize> sizes;
    for (const kova::defaultskin::SkinSize& size : kova::defaultskin::kSizes) {
      const bool screensOwn = size.width == screen_.x && size.height == screen_.y;
      const bool fits = size.width <= screen_.x && size.height <= screen_.y;
      if (fits && !screensOwn && !ShowsWholeInAWindow(size)) sizes.push_back(size);
    }
    return sizes;
  }

  // The messages that tell of a skin refused for the screen (too large for it, or for the room
  // its panels or a title bar leave), so far.
  std::vector<wxString> TooBigMessages() const {
    std::vector<wxString> found;
    for (const auto& call : hooks_.MessageBoxCalls()) {
      for (const char* refusal :
           {kQZSkinTooBigMessage, kQZSkinBesidePanelsMessage, kQZSkinUnderTitleBarMessage}) {
        if (call.message.StartsWith(refusal)) found.push_back(call.message);
      }
    }
    return found;
  }

  // The DJ chooses that size in Setup's skin list with the mouse: it is refused as a skin that
  // does not fit beside the panel (it fits the screen), and the skin in use stays on the screen
  // and in the list.
  void ExpectSetupToRefuse(const kova::defaultskin::SkinSize& size) {
    SCOPED_TRACE(std::to_string(size.width) + " x " + std::to_string(size.height) + " in Setup");
    const int skin = kova::test::FoundDefaultSkin(size.width, size.height);
    ASSERT_GE(skin, 0);
    const int inUse = currentSkinIndex;
    const bool fullScreen = MainFrame->IsFullScreen();
    const size_t told = TooBigMessages().size();
    ASSERT_TRUE(kova::test::WorkInSettings(hooks_, [&](wxDialog* dialog) {
      auto* list = dynamic_cast<wxComboBox*>(dialog->FindWindow(ID_CFG_SKIN));
      ASSERT_NE(list, nullptr);
      kova::test::ChooseWithTheMouse(list, skin);
      EXPECT_TRUE(kova::test::PumpUntil([&] { return TooBigMessages().size() > told; },
                                        kPatienceMs))
          << "the program refuses the skin";
      EXPECT_EQ(list->GetSelection(), inUse) << "the list shows the skin in use again";
    }));
    WaitUntilTheWindowIsSettled();
    EXPECT_EQ(TooBigMessages().size(), told + 1);
    if (TooBigMessages().size() > told) {
      EXPECT_EQ(TooBigMessages().back(), kQZSkinBesidePanelsMessage) << "the refusal's own words";
    }
    EXPECT_EQ(currentSkinIndex, inUse) << "the skin in use stays";
    EXPECT_EQ(MainFrame->IsFullScreen(), fullScreen);
    EXPECT_EQ(kova::test::StoredSetting(env_, "UserInterface"), inUse);
  }

  // The program starts again with that size stored as the DJ's skin: it gives way to the
  // largest size that shows whole, the screen's own in full screen, and the DJ is told which.
  void ExpectAStoredSizeToGiveWayAtTheStart(const kova::defaultskin::SkinSize& size) {
    SCOPED_TRACE(std::to_string(size.width) + " x " + std::to_string(size.height) + " stored");
    const int skin = kova::test::FoundDefaultSkin(size.width, size.height);
    ASSERT_GE(skin, 0);
    hooks_.realQuestions = false;
    CloseTheProgram();
    hooks_.realQuestions = true;
    kova::test::WriteStoredSettings(env_, {{"UserInterface", skin}});
    const size_t told = TooBigMessages().size();
    ASSERT_TRUE(StartTheProgram());
    ASSERT_TRUE(kova::test::PumpUntil([] { return MainFrame->IsFullScreen(); }, kPatienceMs))
        << "the skin of the screen's size in full screen, not " << currentSkinWidth << " x "
        << currentSkinHeight;
    WaitUntilTheWindowIsSettled();
    ExpectTheFullScreenSkin();
    ASSERT_EQ(TooBigMessages().size(), told + 1) << "the DJ is told once";
    const std::string shown = "KOVA Sornet (" + std::to_string(screen_.x) + "x" +
                              std::to_string(screen_.y) + ")";
    EXPECT_NE(TooBigMessages().back().Find(shown), wxNOT_FOUND) << TooBigMessages().back();
    EXPECT_TRUE(TooBigMessages().back().StartsWith(kQZSkinBesidePanelsMessage))
        << TooBigMessages().back();
    EXPECT_EQ(kova::test::StoredSetting(env_, "UserInterface"), skin)
        << "the DJ's choice stays stored";
  }

  const wxSize screen_;
  // The window manager's frame above a window's menu bar: its title bar and top border.
  int titleBar_ = 0;
  // The panel the desktop keeps; none unless a suite gives one before the set-up.
  PanelPlace panelPlace_;
  std::optional<kova::test::DesktopPanel> panel_;
};

// ---- The test screen, 1440 x 900 -------------------------------------------------------------

// Four sizes of the default skin show whole in a window here (all but the screen's own); the
// largest, 1366 x 768, is neither the first nor the last of them in the list.
class SkinMaximiseScreen : public SkinMaximise {
 protected:
  SkinMaximiseScreen() : SkinMaximise(wxSize(1440, 900)) {}
};

TEST_F(SkinMaximiseScreen, LeavesFullScreenForTheLargestSizeOfTheSkinThatShowsWholeAndComesBack) {
  kova::test::CaptureScreenWhenAsked("skin_maximise_full_screen");

  PressTheSkinsMaximise();
  kova::test::CaptureScreenWhenAsked("skin_maximise_window");
  ExpectAWindowOfTheWholeSkin(kova::defaultskin::kLaptop);

  PressTheSkinsMaximise();
  kova::test::CaptureScreenWhenAsked("skin_maximise_full_screen_again");
  ExpectTheFullScreenSkin();

  // And out once more: the press after coming back acts as the first did.
  PressTheSkinsMaximise();
  ExpectAWindowOfTheWholeSkin(kova::defaultskin::kLaptop);
  EXPECT_EQ(Questions(), 0u) << "none of this changes the screen's mode";
}

TEST_F(SkinMaximiseScreen, FullScreenFromAWindowGivesThatWindowBack) {
  // Not the largest size that shows whole (1366 x 768): the one the DJ chose.
  ExpectTheWindowTheDjHadBack(kova::defaultskin::kSmall, "skin_maximise_chosen_window_1440x900");
}

// ---- A common laptop's screen, 1280 x 800 ----------------------------------------------------

// The 1280 x 720 size is as wide as the screen: its picture and menu bar fit inside the work
// area, while the window manager's frame reaches past the sides.
class SkinMaximiseOn1280x800Screen : public SkinMaximise {
 protected:
  SkinMaximiseOn1280x800Screen() : SkinMaximise(wxSize(1280, 800)) {}
};

TEST_F(SkinMaximiseOn1280x800Screen, LeavesFullScreenForTheSizeAsWideAsTheScreenAndComesBack) {
  kova::test::CaptureScreenWhenAsked("skin_maximise_1280x800_full_screen");

  PressTheSkinsMaximise();
  kova::test::CaptureScreenWhenAsked("skin_maximise_1280x800_window");
  ExpectAWindowOfTheWholeSkin(kova::defaultskin::kCompact);

  PressTheSkinsMaximise();
  ExpectTheFullScreenSkin();
  EXPECT_EQ(Questions(), 0u) << "none of this changes the screen's mode";
}

TEST_F(SkinMaximiseOn1280x800Screen, FullScreenFromAWindowGivesThatWindowBack) {
  ExpectTheWindowTheDjHadBack(kova::defaultskin::kCompact, "skin_maximise_chosen_window_1280x800");
}

}  // namespace

namespace {

// ---- Desktops with a panel -------------------------------------------------------------------

// A panel along one edge of the screen, and the size of the default skin that then shows whole
// in a window.
struct PanelCase {
  PanelPlace panel;
  kova::defaultskin::SkinSize size;
};

void PrintTo(const PanelCase& c, std::ostream* out) {
  *out << kova::test::EdgeName(c.panel.edge) << " panel " << c.panel.thickness;
}

std::string PanelCaseName(const testing::TestParamInfo<PanelCase>& info) {
  std::string edge = kova::test::EdgeName(info.param.panel.edge);
  edge[0] = static_cast<char>(edge[0] - 'a' + 'A');
  return edge + std::to_string(info.param.panel.thickness);
}

// The program starts in full screen over the panel; a real click on the skin's maximise leaves
// full screen for the largest size that fits beside the panel, the next brings the full-screen
// skin back, and the one after acts as the first did.
class SkinMaximiseWithAPanel : public SkinMaximise, public testing::WithParamInterface<PanelCase> {
 protected:
  explicit SkinMaximiseWithAPanel(const wxSize& screen) : SkinMaximise(screen) {
    panelPlace_ = GetParam().panel;
  }

  void LeavesFullScreenForTheLargestSizeThatFitsBesideThePanel() {
    const PanelCase& c = GetParam();
    PressTheSkinsMaximise();
    kova::test::CaptureScreenWhenAsked(("skin_maximise_" + std::to_string(screen_.x) + "x" +
                                        std::to_string(screen_.y) + "_panel_" +
                                        kova::test::EdgeName(c.panel.edge))
                                           .c_str());
    ExpectTheLargestSizeThatFitsFramedInsideTheWorkArea(c.size);

    PressTheSkinsMaximise();
    ExpectTheFullScreenSkin();

    PressTheSkinsMaximise();
    ExpectTheLargestSizeThatFitsFramedInsideTheWorkArea(c.size);
    EXPECT_EQ(Questions(), 0u) << "none of this changes the screen's mode";
  }

  // Setup and the start keep to the maximise's rule: a size of the skin that fits the screen but
  // whose window the panel leaves no room for is refused in Setup, and a stored one gives way at
  // the start.
  void SetupAndTheStartRefuseASizeThatCannotShowWhole() {
    const std::vector<kova::defaultskin::SkinSize> refused = SizesThatCannotShowWhole();
    ASSERT_FALSE(refused.empty()) << "a size the panel leaves no room for";
    // The largest of them: the one the DJ most likely takes for the screen.
    ExpectSetupToRefuse(refused.front());
    ExpectAStoredSizeToGiveWayAtTheStart(refused.front());
  }
};

// A common laptop's screen: the 1280 x 720 size needs 745 pixels with its menu bar.
class SkinMaximiseWithAPanelOn1366x768Screen : public SkinMaximiseWithAPanel {
 protected:
  SkinMaximiseWithAPanelOn1366x768Screen() : SkinMaximiseWithAPanel(wxSize(1366, 768)) {}
};

TEST_P(SkinMaximiseWithAPanelOn1366x768Screen, LeavesFullScreenForTheLargestSizeThatFits) {
  LeavesFullScreenForTheLargestSizeThatFitsBesideThePanel();
  SetupAndTheStartRefuseASizeThatCannotShowWhole();
}

INSTANTIATE_TEST_SUITE_P(
    Panels, SkinMaximiseWithAPanelOn1366x768Screen,
    testing::Values(PanelCase{{ScreenEdge::kBottom, 40}, kova::defaultskin::kSmallest},
                    PanelCase{{ScreenEdge::kTop, 27}, kova::defaultskin::kSmallest},
                    // 1276 pixels across: narrower than the 1280 sizes.
                    PanelCase{{ScreenEdge::kRight, 90}, kova::defaultskin::kSmallest}),
    PanelCaseName);

class SkinMaximiseWithAPanelOn1280x800Screen : public SkinMaximiseWithAPanel {
 protected:
  SkinMaximiseWithAPanelOn1280x800Screen() : SkinMaximiseWithAPanel(wxSize(1280, 800)) {}
};

TEST_P(SkinMaximiseWithAPanelOn1280x800Screen, LeavesFullScreenForTheLargestSizeThatFits) {
  LeavesFullScreenForTheLargestSizeThatFitsBesideThePanel();
  SetupAndTheStartRefuseASizeThatCannotShowWhole();
}

INSTANTIATE_TEST_SUITE_P(
    Panels, SkinMaximiseWithAPanelOn1280x800Screen,
    testing::Values(PanelCase{{ScreenEdge::kBottom, 60}, kova::defaultskin::kSmallest},
                    // 760 pixels high: the 1280 x 720 size with its menu bar fits, with the
                    // title bar above it too it does not.
                    PanelCase{{ScreenEdge::kBottom, 40}, kova::defaultskin::kSmallest},
                    // 1240 pixels across: narrower than the 1280 sizes.
                    PanelCase{{ScreenEdge::kLeft, 40}, kova::defaultskin::kSmallest}),
    PanelCaseName);

// The test screen: a dock at a side leaves 1360 pixels across, too few for the 1366 x 768 size.
class SkinMaximiseWithAPanelScreen : public SkinMaximiseWithAPanel {
 protected:
  SkinMaximiseWithAPanelScreen() : SkinMaximiseWithAPanel(wxSize(1440, 900)) {}
};

TEST_P(SkinMaximiseWithAPanelScreen, LeavesFullScreenForTheLargestSizeThatFits) {
  LeavesFullScreenForTheLargestSizeThatFitsBesideThePanel();
  SetupAndTheStartRefuseASizeThatCannotShowWhole();
}

INSTANTIATE_TEST_SUITE_P(
    Panels, SkinMaximiseWithAPanelScreen,
    testing::Values(PanelCase{{ScreenEdge::kLeft, 80}, kova::defaultskin::kSmall},
                    PanelCase{{ScreenEdge::kRight, 80}, kova::defaultskin::kSmall},
                    // 810 pixels high: the 1366 x 768 size with the menu bar's natural 25
                    // pixels and the title bar needs 813. Counting the menu bar alone (793) or
                    // the toolkit's guess of 20 pixels for it (808) would let it through.
                    PanelCase{{ScreenEdge::kBottom, 90}, kova::defaultskin::kCompact}),
    PanelCaseName);

// ---- Screens lower than the smallest skin's window ---------------------------------------------

// The smallest size of the skin, its title bar and menu bar above it, is higher than what the
// screen leaves (1024 x 600, also beside a top bar; 1280 x 600 beside a task bar): no window
// shows it whole. It shows in full screen from the start, without a question, every control of
// it on the screen, and the DJ's real clicks reach the controls along its bottom (a sampler
// strip's Load button opens the file chooser). The maximise keeps it there.
class SkinMaximiseOnALowScreen : public SkinMaximise, public testing::WithParamInterface<PanelPlace> {
 protected:
  explicit SkinMaximiseOnALowScreen(const wxSize& screen) : SkinMaximise(screen) {
    panelPlace_ = GetParam();
  }

  void SetUpTheProgram() override {
    ASSERT_NO_FATAL_FAILURE(SetUpTheDesktop());
    ASSERT_TRUE(StartTheProgram());
    WaitUntilTheWindowIsSettled();
  }

  // The smallest size in full screen at the screen's corner, and every control it shows lies on
  // the screen.
  void ExpectEveryControlOnTheScreen(const std::string& when) {
    SCOPED_TRACE(when);
    EXPECT_EQ(currentSkinWidth, kova::defaultskin::kSmallest.width);
    EXPECT_EQ(currentSkinHeight, kova::defaultskin::kSmallest.height);
    ASSERT_TRUE(MainFrame->IsFullScreen()) << "the skin in a window at "
                                           << Text(kova::test::ServerPlace(MainFrame));
    // The window keeps to the skin's size across (its size hints): the rest of the screen's
    // width beside it is the desktop's.
    const wxRect screen(wxPoint(), screen_);
    const wxRect place = kova::test::ServerPlace(MainFrame);
    EXPECT_TRUE(place.GetTopLeft() == wxPoint() && screen.Contains(place))
        << "full screen at the screen's corner, not at " << Text(place);
    int shown = 0;
    for (QZCustomControl* control : kova::test::ShownSkinControls()) {
      ++shown;
      const wxRect place(control->GetScreenPosition(), control->GetSize());
      EXPECT_TRUE(screen.Contains(place))
          << GetActionName(control->GetActionId()) << " at " << Text(place) << " off the screen";
    }
    EXPECT_GT(shown, 100) << "the skin shows its controls";
    EXPECT_EQ(Questions(), 0u) << "nothing asks to change the screen's mode";
  }

  // The library view's sampler button brings the sampler strips up; a real click on a strip's
  // Load button, along the skin's bottom, opens the file chooser for a sample.
  void ExpectTheSamplersLoadButtonsToAct() {
    auto* samplerButton = kova::test::Control<QZCustomControl>("fx_samples_sel");
    ASSERT_NE(samplerButton, nullptr);
    ASSERT_TRUE(kova::test::BringUpTheViewOf(samplerButton)) << "the library view";
    ASSERT_NE(QZBaseWindow::Groups[0], nullptr);
    kova::test::RealClickInTheMiddle(samplerButton);
    ASSERT_TRUE(
        kova::test::PumpUntil([] { return QZBaseWindow::Groups[0]->currentPage == 5; }, kPatienceMs))
        << "the sampler page";
    kova::test::CaptureScreenWhenAsked(("skin_low_screen_" + std::to_string(screen_.x) + "x" +
                                        std::to_string(screen_.y) + "_sampler")
                                           .c_str());
    ASSERT_GT(CSamplerGui::TotalSamplers, 0);
    for (int strip : {0, CSamplerGui::TotalSamplers - 1}) {
      SCOPED_TRACE("strip " + std::to_string(strip));
      CQZButton* load = CSamplerGui::Samplers[strip]->Button(CSamplerGui::kLoad);
      ASSERT_NE(load, nullptr);
      ASSERT_TRUE(kova::test::PumpUntil([&] { return load->IsShownOnScreen(); }, kPatienceMs));
      kova::test::WaitForTheNextFrame(load);
      const wxRect place(load->GetScreenPosition(), load->GetSize());
      EXPECT_GT(place.GetBottom(), screen_.y - 60) << "the Load button lies along the bottom";
      const size_t asked = hooks_.FileChooserCalls().size();
      kova::test::RealClickInTheMiddle(load);
      EXPECT_TRUE(kova::test::PumpUntil(
          [&] { return hooks_.FileChooserCalls().size() > asked; }, kPatienceMs))
          << "the Load button at " << Text(place) << " opens the file chooser";
      if (hooks_.FileChooserCalls().size() > asked) {
        EXPECT_EQ(hooks_.FileChooserCalls().back().title, GetTextByName("txt_load_sample_title"));
      }
    }
  }

  // A press of the skin's maximise while no window can show the skin whole: it stays in full
  // screen, and nothing is asked.
  void ExpectTheMaximiseToKeepFullScreen() {
    auto* maximise = kova::test::Control<QZCustomControl>("maximize");
    ASSERT_NE(maximise, nullptr);
    ASSERT_TRUE(kova::test::PumpUntil([&] { return maximise->IsShownOnScreen(); }, kPatienceMs));
    kova::test::WaitForTheNextFrame(maximise);
    HandAtTheQuestion hand;
    kova::test::RealClickInTheMiddle(maximise);
    // The press is taken within a few of the display's passes.
    kova::test::WaitForDisplayPasses(20);
    WaitUntilTheWindowIsSettled();
    EXPECT_FALSE(hand.clicked()) << "a question came";
  }

  void EveryControlStaysOnTheScreen() {
    ExpectEveryControlOnTheScreen("at the start");
    kova::test::CaptureScreenWhenAsked(("skin_low_screen_" + std::to_string(screen_.x) + "x" +
                                        std::to_string(screen_.y) + "_" +
                                        kova::test::EdgeName(panelPlace_.edge) +
                                        std::to_string(panelPlace_.thickness))
                                           .c_str());
    ExpectTheSamplersLoadButtonsToAct();
    ExpectTheMaximiseToKeepFullScreen();
    ExpectEveryControlOnTheScreen("after the maximise");
  }
};

std::string PanelPlaceName(const testing::TestParamInfo<PanelPlace>& info) {
  if (info.param.thickness == 0) return "NoPanel";
  std::string edge = kova::test::EdgeName(info.param.edge);
  edge[0] = static_cast<char>(edge[0] - 'a' + 'A');
  return edge + std::to_string(info.param.thickness);
}

// 45 pixels short for the window without a panel; 72 beside a top bar; 85 beside a task bar.
class SkinMaximiseOn1024x600Screen : public SkinMaximiseOnALowScreen {
 protected:
  SkinMaximiseOn1024x600Screen() : SkinMaximiseOnALowScreen(wxSize(1024, 600)) {}
};

TEST_P(SkinMaximiseOn1024x600Screen, EveryControlStaysOnTheScreen) {
  EveryControlStaysOnTheScreen();
}

INSTANTIATE_TEST_SUITE_P(Panels, SkinMaximiseOn1024x600Screen,
                         testing::Values(PanelPlace{ScreenEdge::kBottom, 0},
                                         PanelPlace{ScreenEdge::kTop, 27},
                                         PanelPlace{ScreenEdge::kBottom, 40}),
                         PanelPlaceName);

// As wide as the compact sizes, too low for any of them; the smallest size's window is 85 pixels
// higher than what a task bar leaves.
class SkinMaximiseOn1280x600Screen : public SkinMaximiseOnALowScreen {
 protected:
  SkinMaximiseOn1280x600Screen() : SkinMaximiseOnALowScreen(wxSize(1280, 600)) {}
};

TEST_P(SkinMaximiseOn1280x600Screen, EveryControlStaysOnTheScreen) {
  EveryControlStaysOnTheScreen();
}

INSTANTIATE_TEST_SUITE_P(Panels, SkinMaximiseOn1280x600Screen,
                         testing::Values(PanelPlace{ScreenEdge::kBottom, 40}), PanelPlaceName);

}  // namespace
