// The default skin's "SAMPLER" caption as a DJ reads it in the started program (default skin,
// its own seams), at each size the skin is drawn for: it heads the button that shows the
// sampler, and the list buttons (Add, Add folder, ...) below keep clear of it.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "AppTestEnvironment.h"
#include "app/MainFunctions.h"
#include "app/QZDefaultSkin.h"
#include "app/QZSkins.h"
#include "common/QZActions.h"
#include "fixtures/ScriptedUiHooks.h"
#include "fixtures/SkinnedWindows.h"
#include "fixtures/WxToolkit.h"
#include "gui/QZCustomControl.h"
#include "gui/QZGuiCore.h"
#include "platform/DisplayModes.h"
#include "platform/UiHooks.h"

namespace {

using kova::defaultskin::SkinSize;
using kova::platform::DisplayMode;
using kova::platform::FakeDisplays;

class SamplerCaptionScreen : public testing::TestWithParam<SkinSize> {
 protected:
  void SetUp() override {
    KOVA_REQUIRE_DISPLAY();
    display_ =
        std::make_unique<FakeDisplays>(DisplayMode{GetParam().width, GetParam().height, 24, 60});
    ASSERT_TRUE(kova::test::StartProgramUntilItsWindowShows());
    ASSERT_EQ(currentSkinWidth, GetParam().width);
    ShowTheLibrarysView();
  }
  // Where the skin shows one view at a time, the library's own buttons are on the library's
  // view: a real click on its button brings it up.
  static void ShowTheLibrarysView() {
    const int index = GetExtraControlIndex("_show_library");
    if (index < 0) return;
    kova::test::WaitUntilTheMainWindowStaysPut();
    // The test's screen is larger than the display the program is told of: a window that
    // fills that display goes to the screen's corner, where it would lie on the display.
    const wxPoint origin = MainFrame->ClientToScreen(wxPoint(0, 0));
    if (origin.x < 0 || origin.y < 0) {
      MainFrame->Move(MainFrame->GetPosition() - origin);
      kova::test::PumpUntil(
          [] { return MainFrame->ClientToScreen(wxPoint(0, 0)) == wxPoint(0, 0); }, 30000);
      kova::test::WaitUntilTheMainWindowStaysPut();
    }
    wxWindow* show = QZBaseWindow::extraControls[index];
    kova::test::RealClick(show, show->GetClientSize().x / 2, show->GetClientSize().y / 2);
    QZCustomControl* sampler = GetActionControl(GetActionIndex("fx_samples_sel"), -1);
    ASSERT_NE(sampler, nullptr);
    ASSERT_TRUE(kova::test::PumpUntil([&] { return sampler->IsShownOnScreen(); }, 30000))
        << "the library's view";
  }
  void TearDown() override {
    if (MainFrame) kova::test::CloseStartedApplication(hooks_);
    display_.reset();
  }
  static wxRect Shown(const char* action) {
    QZCustomControl* control = GetActionControl(GetActionIndex(action), -1);
    EXPECT_NE(control, nullptr) << action;
    if (!control) return wxRect();
    EXPECT_TRUE(control->IsShownOnScreen()) << action;
    return control->GetScreenRect();
  }

  kova::test::AppTestEnvironment env_;
  kova::test::ScriptedUiHooks hooks_;
  std::unique_ptr<FakeDisplays> display_;
};

TEST_P(SamplerCaptionScreen, TheCaptionHeadsTheSamplerButtonNotTheListButtons) {
  const wxRect caption = Shown("label_sampler");
  const wxRect sampler = Shown("fx_samples_sel");
  const wxRect add = Shown("add");
  const wxRect addFolder = Shown("add_dir");
  // Right above the sampler's button, over its width.
  EXPECT_LE(caption.GetBottom(), sampler.y);
  EXPECT_LE(sampler.y - caption.GetBottom(), 4) << "the caption sits on its button";
  EXPECT_LE(caption.x, sampler.GetRight());
  EXPECT_GE(caption.GetRight(), sampler.x);
  // The list buttons lie below the button, apart from it, with no caption between.
  for (const wxRect& list : {add, addFolder}) {
    EXPECT_GE(list.y, sampler.GetBottom() + 4);
    EXPECT_FALSE(caption.Intersects(list));
    EXPECT_LT(caption.y, list.y);
  }
}

INSTANTIATE_TEST_SUITE_P(Sizes, SamplerCaptionScreen, testing::ValuesIn(kova::defaultskin::kSizes),
                         [](const testing::TestParamInfo<SkinSize>& info) {
                           return std::to_string(info.param.width) + "x" +
                                  std::to_string(info.param.height);
                         });

}  // namespace
