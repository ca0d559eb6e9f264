// The default skin's "SAMPLER" caption as a DJ reads it in the started program (default skin,
// its own seams), at each size the skin is drawn for: it heads the button that shows the
// sampler, and the list buttons (Add, Add folder, ...) below keep clear of it.
#include <gtest/gtest.h>

#include <string>

#include "app/MainFunctions.h"
#include "app/QZDefaultSkin.h"
#include "app/QZSkins.h"
#include "common/QZActions.h"
#include "fixtures/ScriptedUiHooks.h"
#include "fixtures/SkinnedWindows.h"
#include "fixtures/StartedProgramFixture.h"
#include "gui/QZCustomControl.h"
#include "gui/QZGuiCore.h"
#include "platform/UiHooks.h"

namespace {

using kova::defaultskin::SkinSize;
using kova::platform::DisplayMode;

class SamplerCaptionScreen : public kova::test::StartedProgramFixture,
    public testing::WithParamInterface<SkinSize> {
 protected:
  void SetUpTheProgram() override {
    ASSERT_TRUE(StartTheProgram(DisplayMode{GetParam().width, GetParam().height, 24, 60}));
    ASSERT_EQ(currentSkinWidth, GetParam().width);
    ShowTheLibrarysView();
  }
  // Where the skin shows one view at a time, the library's own buttons are on the library's
  // view: a real click on its button brings it up.
  static void ShowTheLibrarysView() {
    const int index = GetExtraControlIndex("_show_library");
    if (index < 0) return;
    kova::test::WaitUntilTheMainWindowStaysPut();
    kova::test::PutClientAreaAtTheScreensCorner();
    wxWindow* show = QZBaseWindow::extraControls[index];
    kova::test::RealClick(show, show->GetClientSize().x / 2, show->GetClientSize().y / 2);
    auto* sampler = kova::test::Control<QZCustomControl>("fx_samples_sel");
    ASSERT_NE(sampler, nullptr);
    ASSERT_TRUE(kova::test::PumpUntil([&] { return sampler->IsShownOnScreen(); }, 30000))
        << "the library's view";
  }
  static wxRect Shown(const char* action) {
    auto* control = kova::test::Control<QZCustomControl>(action);
    EXPECT_NE(control, nullptr) << action;
    if (!control) return wxRect();
    EXPECT_TRUE(control->IsShownOnScreen()) << action;
    return control->GetScreenRect();
  }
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
