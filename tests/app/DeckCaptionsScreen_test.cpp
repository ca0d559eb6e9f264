// The decks' captions as a DJ reads them off the screen: the started program (default skin, its
// own seams) on a display of each size the skin is drawn for, the screen read back from the
// display server. An empty deck's second caption shows whole or ends in "..." where it is cut,
// and each of the two rows of cue controls has a caption of its own.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "DefaultSkinLayout.h"
#include "app/MainFunctions.h"
#include "app/QZDefaultSkin.h"
#include "app/QZSkins.h"
#include "common/QZActions.h"
#include "common/QZLanguages.h"
#include "fixtures/ControlProbes.h"
#include "fixtures/ScreenPixels.h"
#include "fixtures/ServerInput.h"
#include "fixtures/SkinnedWindows.h"
#include "fixtures/StartedProgramFixture.h"
#include "fixtures/StartedProgramSteps.h"
#include "gui/QZCustomControl.h"
#include "gui/QZGuiCore.h"
#include "gui/QZStaticText.h"
#include "platform/DisplayModes.h"

namespace {

using kova::defaultskin::SkinSize;
using kova::platform::DisplayMode;
using kova::test::InkRun;

CQZStaticText* Caption(const char* action, int deck) {
  return kova::test::Control<CQZStaticText>(action, deck);
}

// The ink of a text control as the display server shows it.
std::vector<InkRun> InkOnScreen(wxWindow* control) {
  const wxRect r = control->GetScreenRect();
  const kova::test::CanvasPixels pixels =
      kova::test::PixelsOfImage(kova::test::ScreenPixels(r));
  if (pixels.width != r.width || pixels.height != r.height) return {};
  return kova::test::InkRuns(pixels, wxRect(0, 0, r.width, r.height));
}

// The shape of a line of ink: each mark's columns from the first mark's left edge.
std::vector<std::pair<int, int>> Shape(const std::vector<InkRun>& runs) {
  std::vector<std::pair<int, int>> shape;
  for (const InkRun& run : runs) {
    shape.emplace_back(run.left - runs.front().left, run.right - runs.front().left);
  }
  return shape;
}

// The caption the DJ reads beside a row: the shown caption of the row's deck that lies left of
// the row's first control, with its middle inside that control's height.
CQZStaticText* RowCaption(QZCustomControl* first) {
  const wxRect row = first->GetScreenRect();
  CQZStaticText* found = nullptr;
  for (QZCustomControl* control : QZBaseWindow::Controls) {
    auto* text = dynamic_cast<CQZStaticText*>(control);
    if (!text || !text->placedInCurrentSkin || !text->IsShownOnScreen() ||
        text->GetDeck() != first->GetDeck()) {
      continue;
    }
    if (std::string(GetActionName(text->GetActionId())).rfind("label_", 0) != 0) continue;
    const wxRect r = text->GetScreenRect();
    const int middle = r.y + r.height / 2;
    if (r.GetRight() >= row.x || middle < row.y || middle > row.GetBottom()) continue;
    // The nearest caption to the left.
    if (!found || r.GetRight() > found->GetScreenRect().GetRight()) found = text;
  }
  return found;
}

class DeckCaptionsScreen : public kova::test::StartedProgramFixture,
                           public testing::WithParamInterface<SkinSize> {
 protected:
  void SetUpTheProgram() override {
    ASSERT_TRUE(StartTheProgram(DisplayMode{GetParam().width, GetParam().height, 24, 60}));
    ASSERT_EQ(currentSkinWidth, GetParam().width);
    ASSERT_EQ(currentSkinHeight, GetParam().height);
    kova::test::WaitForVideoWindowPlace();
    kova::test::PutClientAreaAtTheScreensCorner();
    RestThePointer();
  }
  // The pointer rests on the logo, where no hint comes up over a caption.
  static void RestThePointer() { kova::test::RealMove(MainFrame, 2, 2); }

  // The smallest skin shows one view at a time: the view that holds control is brought up by
  // its own button in the top bar, pressed through the display server.
  static void BringUpTheViewOf(QZCustomControl* control, int view) {
    if (control->IsShownOnScreen()) return;
    const int index = GetExtraControlIndex(kova::defaultskin::kViewButtons[view]);
    ASSERT_GE(index, 0) << "no button shows view " << view;
    QZCustomControl* button = QZBaseWindow::extraControls[index];
    ASSERT_TRUE(button->IsShownOnScreen());
    kova::test::WaitForTheNextFrame(button);
    kova::test::RealClick(button, button->GetClientSize().x / 2, button->GetClientSize().y / 2);
    ASSERT_TRUE(kova::test::PumpUntil([&] { return control->IsShownOnScreen(); }, 30000))
        << "view " << view << " does not come up";
    kova::test::WaitForTheNextFrame(control);
    RestThePointer();
  }
};

TEST_P(DeckCaptionsScreen, AnEmptyDecksSecondCaptionShowsWholeOrEndsInDots) {
  const wxString prompt = GetTextByName("txt_drag_file_here_to_load");
  for (int deck = 0; deck < 2; ++deck) {
    SCOPED_TRACE(deck == 0 ? "deck A" : "deck B");
    CQZStaticText* title = Caption("deck_titlename", deck);
    ASSERT_NE(title, nullptr);
    ASSERT_TRUE(title->IsShownOnScreen());
    ASSERT_EQ(title->GetCaption(), prompt);
    const bool cut = title->GetTextWidth() > title->GetSize().x;
    if (GetParam().height < 720) {
      ASSERT_TRUE(cut) << "the smallest skin's box holds the whole prompt";
    }
    std::vector<InkRun> ink;
    ASSERT_TRUE(kova::test::PumpUntil(
        [&] {
          ink = InkOnScreen(title);
          return ink.size() >= 3;
        },
        30000))
        << "no caption on the screen";
    // The prompt ends in "it": a letter, not a dot.
    EXPECT_EQ(kova::test::EndsInDots(ink), cut)
        << (cut ? "a cut caption ends without dots" : "a whole caption ends in dots");
  }
}

TEST_P(DeckCaptionsScreen, EachRowOfCueControlsHasACaptionOfItsOwn) {
  for (int deck = 0; deck < 2; ++deck) {
    SCOPED_TRACE(deck == 0 ? "deck A" : "deck B");
    QZCustomControl* cueIn = GetActionControl(GetActionIndex("deck_cue_in"), deck);
    QZCustomControl* cuePoint = GetActionControl(GetActionIndex("deck_cuepos_1"), deck);
    ASSERT_NE(cueIn, nullptr);
    ASSERT_NE(cuePoint, nullptr);
    // The loops view of the smallest skin holds both rows.
    BringUpTheViewOf(cueIn, 1);
    ASSERT_TRUE(cueIn->IsShownOnScreen());
    ASSERT_TRUE(cuePoint->IsShownOnScreen());
    ASSERT_NE(cueIn->GetScreenRect().y, cuePoint->GetScreenRect().y) << "one row holds both";

    CQZStaticText* inOut = RowCaption(cueIn);
    CQZStaticText* points = RowCaption(cuePoint);
    ASSERT_NE(inOut, nullptr) << "the cue-in row has no caption";
    ASSERT_NE(points, nullptr) << "the cue points' row has no caption";
    ASSERT_NE(inOut, points);
    EXPECT_NE(inOut->GetCaption(), points->GetCaption());
    // On the screen the two captions read differently.
    std::vector<InkRun> inOutInk, pointsInk;
    ASSERT_TRUE(kova::test::PumpUntil(
        [&] {
          inOutInk = InkOnScreen(inOut);
          pointsInk = InkOnScreen(points);
          return !inOutInk.empty() && !pointsInk.empty();
        },
        30000))
        << "a caption shows no text";
    EXPECT_NE(Shape(inOutInk), Shape(pointsInk))
        << "\"" << inOut->GetCaption() << "\" and \"" << points->GetCaption()
        << "\" look the same on the screen";
  }
}

INSTANTIATE_TEST_SUITE_P(Sizes, DeckCaptionsScreen, testing::ValuesIn(kova::defaultskin::kSizes),
                         [](const testing::TestParamInfo<SkinSize>& info) {
                           return std::to_string(info.param.width) + "x" +
                                  std::to_string(info.param.height);
                         });

}  // namespace
