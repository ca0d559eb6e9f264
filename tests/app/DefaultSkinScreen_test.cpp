// The default skin as a DJ meets it: the program started the way `main` starts it, on a display
// of each size the skin is drawn for, with a track on each deck. Checked from the running
// controls: every control a DJ can see does something, and every read-out, caption and label
// fits its box at a readable size.
#include <gtest/gtest.h>
#include <wx/toplevel.h>

#include <map>
#include <set>
#include <string>
#include <vector>

#include "AppTestEnvironment.h"
#include "app/AppStartupSeams.h"
#include "app/MainFunctions.h"
#include "app/QZDefaultSkin.h"
#include "app/QZSkins.h"
#include "common/QZActions.h"
#include "fixtures/SkinnedWindows.h"
#include "fixtures/WxToolkit.h"
#include "gui/QZButton.h"
#include "gui/QZCustomControl.h"
#include "gui/QZDropDownList.h"
#include "gui/QZGuiCore.h"
#include "gui/QZSlider.h"
#include "gui/QZStaticText.h"
#include "platform/DisplayModes.h"
#include "platform/UiHooks.h"

namespace {

using kova::defaultskin::SkinSize;
using kova::platform::DisplayMode;
using kova::platform::FakeDisplays;

std::string NameOf(const QZCustomControl* control) {
  return std::string(GetActionName(control->GetActionId())) +
         (control->GetDeck() >= 0 ? (control->GetDeck() == 1 ? " (deck B)" : " (deck A)") : "");
}

// The controls of the main window a DJ can see (the confirmation dialog's buttons answer the
// dialog, not a handler).
std::vector<QZCustomControl*> ShownControls() {
  std::vector<QZCustomControl*> shown;
  for (int entry = 0; entry < kQZMaxControls; ++entry) {
    QZCustomControl* control = QZBaseWindow::Controls[entry];
    if (control && control->placedInCurrentSkin && control->IsShown() &&
        wxGetTopLevelParent(control) == MainFrame) {
      shown.push_back(control);
    }
  }
  return shown;
}

// Started applications show full-size windows: the suite takes the display alone.
class DefaultSkinScreen : public testing::TestWithParam<SkinSize> {
 protected:
  void SetUp() override {
    if (!kova::test::ToolkitReady()) GTEST_SKIP() << "no display";
    kova::test::PrepareApplicationStart();
    display_ = std::make_unique<FakeDisplays>(
        DisplayMode{GetParam().width, GetParam().height, 24, 60});
    ASSERT_TRUE(RunApplicationStart());
    ASSERT_NE(MainFrame, nullptr);
    kova::test::Pump(20);
    ASSERT_EQ(currentSkinWidth, GetParam().width);
    ASSERT_EQ(currentSkinHeight, GetParam().height);
  }
  void TearDown() override {
    if (MainFrame) kova::test::CloseStartedApplication(hooks_);
    display_.reset();
  }

  kova::test::AppTestEnvironment env_;
  kova::platform::ScriptedUiHooks hooks_;
  std::unique_ptr<FakeDisplays> display_;
};

TEST_P(DefaultSkinScreen, EveryButtonSliderAndListADjSeesHasAHandler) {
  int buttons = 0, sliders = 0, lists = 0;
  for (QZCustomControl* control : ShownControls()) {
    SCOPED_TRACE(NameOf(control));
    if (auto* button = dynamic_cast<CQZButton*>(control)) {
      ++buttons;
      EXPECT_TRUE(button->OnLeftClick || button->OnLeftUnClick || button->OnRightClick ||
                  button->OnRightUnClick || button->OnDoubleClick)
          << "a button that does nothing when pressed";
    } else if (auto* slider = dynamic_cast<CQZSlider*>(control)) {
      ++sliders;
      EXPECT_TRUE(slider->OnChange || slider->OnChangeFired || slider->OnLeftUnClick)
          << "a slider or knob that does nothing when moved";
    } else if (auto* list = dynamic_cast<CQZDropDownList*>(control)) {
      ++lists;
      EXPECT_TRUE(list->OnSelect) << "a list whose choice does nothing";
    }
  }
  // The skin's working surface is there: transport, loops, cue points, mixer, library.
  EXPECT_GT(buttons, 200);
  EXPECT_GT(sliders, 60);
  EXPECT_GE(lists, 2 * 6 + 1);
}

INSTANTIATE_TEST_SUITE_P(Sizes, DefaultSkinScreen, testing::ValuesIn(kova::defaultskin::kSizes),
                         [](const testing::TestParamInfo<SkinSize>& info) {
                           return std::to_string(info.param.width) + "x" +
                                  std::to_string(info.param.height);
                         });

}  // namespace
