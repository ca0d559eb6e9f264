// The skin's maximise keeps every control of the skin on the screen: the started program (its
// own wiring and seams) under a window manager, on the 1440 x 900 test screen, starts with the
// default skin of that size in full screen. A real click on the skin's maximise leaves full
// screen for the largest size of the skin that shows whole in a window: the window manager's
// frame, the menu bar and every control the skin shows lie inside the work area, as the
// display server has them. A second real click brings the full-screen skin back.
#include <gtest/gtest.h>
#include <wx/display.h>

#include <chrono>
#include <string>

#include "app/MainFunctions.h"
#include "app/QZDefaultSkin.h"
#include "app/QZSkins.h"
#include "fixtures/ServerInput.h"
#include "fixtures/SkinnedWindows.h"
#include "fixtures/StartedProgramFixture.h"
#include "fixtures/StartedProgramSteps.h"
#include "gui/QZCustomControl.h"
#include "gui/QZGuiCore.h"

namespace {

const int kPatienceMs =
    static_cast<int>(std::chrono::milliseconds(kova::test::kWaitPatience).count());

using kova::test::Text;

wxRect WorkArea() {
  return wxDisplay(0u).GetClientArea();
}

class SkinMaximiseScreen : public kova::test::StartedProgramFixture {
 protected:
  void SetUpTheProgram() override {
    if (!RunAWindowManager()) GTEST_SKIP() << "no window manager (openbox) to run";
    ASSERT_TRUE(StartTheProgram());
    ASSERT_TRUE(kova::test::PumpUntil([] { return MainFrame->IsFullScreen(); }, kPatienceMs))
        << "the skin of the screen's size starts in full screen";
    kova::test::WaitUntilTheMainWindowStaysPut();
  }

  // The skin's own maximise control, pressed with a real click; waits until the window has
  // left or entered full screen and the window manager has settled it.
  void PressTheSkinsMaximise() {
    auto* maximise = kova::test::Control<QZCustomControl>("maximize");
    ASSERT_NE(maximise, nullptr);
    ASSERT_TRUE(kova::test::PumpUntil([&] { return maximise->IsShownOnScreen(); }, kPatienceMs));
    kova::test::WaitForTheNextFrame(maximise);
    const bool wasFullScreen = MainFrame->IsFullScreen();
    kova::test::RealClickInTheMiddle(maximise);
    ASSERT_TRUE(kova::test::PumpUntil([&] { return MainFrame->IsFullScreen() != wasFullScreen; },
                                      kPatienceMs))
        << "the skin's maximise " << (wasFullScreen ? "leaves" : "enters") << " full screen";
    kova::test::WaitUntilTheMainWindowStaysPut();
    kova::test::ServerPlaceWhenSettled(MainFrame);
  }

  // Every control the skin shows lies inside the window's client area, which shows the whole
  // skin, and the window (its frame around it) lies inside area as the display server has it.
  void ExpectTheWholeSkinInside(const wxRect& area) {
    const wxRect window = kova::test::ServerPlace(MainFrame);
    EXPECT_TRUE(area.Contains(window))
        << "the window at " << Text(window) << " reaches past the area " << Text(area);
    const wxSize client = MainFrame->GetClientSize();
    EXPECT_GE(client.x, currentSkinWidth);
    EXPECT_GE(client.y, currentSkinHeight) << "the window cuts the skin's bottom off";
    EXPECT_GT(kova::test::ExpectTheShownControlsInsideTheSkin(), 50) << "the skin shows its controls";
  }
};

TEST_F(SkinMaximiseScreen, LeavesFullScreenForASizeOfTheSkinThatShowsWholeAndComesBack) {
  const wxRect area = WorkArea();
  ASSERT_EQ(area.GetSize(), wxSize(1440, 900)) << "the test screen without panels";
  ASSERT_EQ(currentSkinWidth, 1440);
  const wxString skinName = cfg_found_skins[currentSkinIndex].name;
  kova::test::CaptureScreenWhenAsked("skin_maximise_full_screen");

  PressTheSkinsMaximise();
  kova::test::CaptureScreenWhenAsked("skin_maximise_window");
  EXPECT_EQ(cfg_found_skins[currentSkinIndex].name, skinName) << "a size of the same skin";
  EXPECT_LT(currentSkinHeight, 900);
  ExpectTheWholeSkinInside(area);

  PressTheSkinsMaximise();
  kova::test::CaptureScreenWhenAsked("skin_maximise_full_screen_again");
  EXPECT_EQ(currentSkinWidth, 1440);
  EXPECT_EQ(currentSkinHeight, 900);
  EXPECT_EQ(kova::test::ServerPlace(MainFrame), area) << "the skin fills the screen again";
  ExpectTheWholeSkinInside(area);

  // And out once more: the press after coming back acts as the first did.
  PressTheSkinsMaximise();
  EXPECT_LT(currentSkinHeight, 900);
  ExpectTheWholeSkinInside(area);
}

}  // namespace
