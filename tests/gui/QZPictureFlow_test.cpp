// The cover flow without slides: a black area of the control's size (also after a resize),
// the layout of its empty state, the hand cursor over the centre slide, and the press,
// drag and release rules with their callbacks.
#include "gui/QZPictureFlow.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "common/QZPointerList.h"
#include "fixtures/ControlProbes.h"
#include "fixtures/SkinnedControlFixture.h"
#include "fixtures/SkinnedWindows.h"
#include "fixtures/WxToolkit.h"

namespace {

using kova::test::AllColour;
using kova::test::ControlCalls;
using kova::test::ReadCanvas;
using kova::test::ShownSkinnedFrame;
using kova::test::ToolkitReady;

template <char Name>
void Record(int value, int tag, int deck) {
  ControlCalls().push_back(std::string(1, Name) + std::to_string(value) + "@" +
                           std::to_string(deck));
}

constexpr int kFlowWidth = 400;
constexpr int kFlowHeight = 200;
// The middle of the control and the reach of the centre slide (2/3 of 147 pixels).
constexpr int kMiddle = kFlowWidth / 2;
constexpr int kReach = 98;

class PictureFlowTest : public kova::test::SkinnedControlFixture {
 protected:
  // A flow placed over the skin's coloured grid, so a black canvas is the flow's own.
  CSpecialWQFlow* Placed() {
    auto* flow = new CSpecialWQFlow(frame_->window(), 190, -1);
    CQZParameterList params;
    params.SetInt("posx", 50);
    params.SetInt("posy", 50);
    params.SetInt("width", kFlowWidth);
    params.SetInt("height", kFlowHeight);
    flow->RefreshCoordinates(&params);
    flow->OnLeftClick = Record<'L'>;
    flow->OnLeftUnClick = Record<'l'>;
    flow->OnCenterChanged = Record<'C'>;
    flow->OnCenterClick = Record<'K'>;
    flow->OnCenterDoubleClick = Record<'D'>;
    return flow;
  }
  static void Send(CSpecialWQFlow* flow, int kind, int x, int button = 1) {
    flow->EmulateAction(kind, 0, x, 20, button, -1, 0, -1, -1, -1, L' ', -1);
  }
};

bool BufferAllBlack(const wxImage& image) {
  const unsigned char* p = image.GetData();
  const size_t n = static_cast<size_t>(image.GetWidth()) * image.GetHeight() * 3;
  for (size_t i = 0; i < n; ++i) {
    if (p[i] != 0) return false;
  }
  return true;
}

TEST_F(PictureFlowTest, ShowsBlackAtItsSizeAndAfterAResize) {
  CSpecialWQFlow* flow = Placed();
  EXPECT_TRUE(flow->IsShown());
  const kova::test::CanvasPixels canvas = ReadCanvas(flow);
  ASSERT_EQ(canvas.width, kFlowWidth);
  ASSERT_EQ(canvas.height, kFlowHeight);
  EXPECT_TRUE(AllColour(canvas, *wxBLACK, 0));
  const PictureFlowSoftwareRenderer* renderer = flow->GetRenderer();
  EXPECT_EQ(renderer->GetBufferSize(), wxSize(kFlowWidth, kFlowHeight));

  // A new size gives a new black buffer of that size at the next paint.
  flow->SetSize(260, 90);
  flow->render();
  EXPECT_EQ(renderer->GetBufferSize(), wxSize(260, 90));
  ASSERT_NE(renderer->GetBuffer(), nullptr);
  EXPECT_EQ(renderer->GetBuffer()->GetWidth(), 260);
  EXPECT_EQ(renderer->GetBuffer()->GetHeight(), 90);
  EXPECT_TRUE(BufferAllBlack(*renderer->GetBuffer()));
  EXPECT_TRUE(AllColour(ReadCanvas(flow), *wxBLACK, 0, wxRect(0, 0, 260, 90)));
}

TEST_F(PictureFlowTest, WithoutItsSkinElementTheFlowStaysHiddenAndUndrawn) {
  auto* flow = new CSpecialWQFlow(frame_->window(), 190, -1);
  EXPECT_FALSE(flow->IsShown());
  flow->UpdatePosition(0);
  flow->render();
  EXPECT_FALSE(flow->IsShown());
  // Asked to draw, the renderer never painted: its buffer is still the one made at
  // construction (10 x 10) and still waits to be drawn.
  EXPECT_EQ(flow->GetRenderer()->dirty, 1);
  EXPECT_EQ(flow->GetRenderer()->GetBufferSize(), wxSize(10, 10));
}

TEST_F(PictureFlowTest, TheEmptyStateIsLaidOutAroundIndexZero) {
  CSpecialWQFlow* flow = Placed();
  const PictureFlowState* s = flow->GetState();
  EXPECT_EQ(s->slideCount, 0);
  EXPECT_EQ(s->slideWidth, 147);
  EXPECT_EQ(s->slideHeight, 190);
  EXPECT_EQ(s->angle, 199);
  EXPECT_EQ(s->spacing, 40);
  // (147 / 2) x 677 + 147 x 1024 and 147 x 1024 / 4 + (147 / 2) x 961.
  EXPECT_EQ(s->offsetX, 199949);
  EXPECT_EQ(s->offsetY, 107785);
  EXPECT_EQ(s->centerIndex, 0);
  EXPECT_EQ(s->centerSlide.blend, 256);
  ASSERT_EQ(s->leftCount, 6);
  ASSERT_EQ(s->rightCount, 6);
  const int blends[6] = {256, 256, 256, 256, 128, 0};
  for (int i = 0; i < 6; ++i) {
    EXPECT_EQ(s->leftSlides[i].slideIndex, -1 - i) << i;
    EXPECT_EQ(s->rightSlides[i].slideIndex, 1 + i) << i;
    EXPECT_EQ(s->leftSlides[i].angle, 199) << i;
    EXPECT_EQ(s->rightSlides[i].angle, -199) << i;
    EXPECT_EQ(s->leftSlides[i].cx, -(199949 + 40 * i * 1024)) << i;
    EXPECT_EQ(s->rightSlides[i].cx, 199949 + 40 * i * 1024) << i;
    EXPECT_EQ(s->rightSlides[i].cy, 107785) << i;
    EXPECT_EQ(s->leftSlides[i].blend, blends[i]) << i;
    EXPECT_EQ(s->rightSlides[i].blend, blends[i]) << i;
  }
  EXPECT_EQ(s->slide(0), nullptr);
  // A centre index is kept within the (empty) slide list.
  flow->setCenterIndex(5);
  EXPECT_EQ(s->centerIndex, 0);
  EXPECT_EQ(flow->GetAnimator()->frame, 0);
}

TEST_F(PictureFlowTest, TheCursorIsAHandWithin98PixelsOfTheMiddle) {
  CSpecialWQFlow* flow = Placed();
  struct Case {
    int x;
    bool hand;
  };
  const Case cases[] = {{kMiddle, true},
                        {kMiddle - kReach, true},
                        {kMiddle + kReach, true},
                        {kMiddle - kReach - 1, false},
                        {kMiddle + kReach + 1, false},
                        {0, false},
                        {kFlowWidth - 1, false}};
  for (const Case& c : cases) {
    Send(flow, kQZInputMotion, c.x, 0);
    EXPECT_EQ(flow->GetCursor().IsOk(), c.hand) << "x " << c.x;
    EXPECT_EQ(flow->InCenterRegion(c.x), c.hand) << "x " << c.x;
  }
  // Leaving restores the default cursor.
  Send(flow, kQZInputMotion, kMiddle, 0);
  Send(flow, kQZInputLeave, -1, 0);
  EXPECT_FALSE(flow->GetCursor().IsOk());
  EXPECT_FALSE(flow->IsOver());
}

TEST_F(PictureFlowTest, ADragOfSevenPixelsKeepsTheCentrePressAndEightClearIt) {
  CSpecialWQFlow* flow = Placed();
  Send(flow, kQZInputPress, kMiddle);
  EXPECT_TRUE(flow->IsCenterPressed());
  EXPECT_TRUE(flow->IsPressed());
  // While pressed the cursor is the default one, even over the centre.
  Send(flow, kQZInputMotion, kMiddle + 7, 0);
  EXPECT_FALSE(flow->GetCursor().IsOk());
  EXPECT_TRUE(flow->IsCenterPressed());
  Send(flow, kQZInputRelease, kMiddle + 7);
  EXPECT_FALSE(flow->IsPressed());
  EXPECT_EQ(ControlCalls(), (std::vector<std::string>{"L0@-1", "l0@-1", "K0@-1"}));

  ControlCalls().clear();
  Send(flow, kQZInputPress, kMiddle);
  Send(flow, kQZInputMotion, kMiddle - 8, 0);
  EXPECT_FALSE(flow->IsCenterPressed());
  Send(flow, kQZInputRelease, kMiddle - 8);
  EXPECT_EQ(ControlCalls(), (std::vector<std::string>{"L0@-1", "l0@-1"}));
  // Without slides nothing starts moving.
  EXPECT_FALSE(flow->GetAnimator()->animating);
  EXPECT_EQ(flow->GetState()->centerIndex, 0);
}

TEST_F(PictureFlowTest, PressesBesideTheCentreDoubleClicksAndCaptureLoss) {
  CSpecialWQFlow* flow = Placed();
  // Beside the centre slide: no centre press, no movement without slides.
  for (int x : {kMiddle - kReach - 1, kMiddle + kReach + 1}) {
    ControlCalls().clear();
    Send(flow, kQZInputPress, x);
    EXPECT_FALSE(flow->IsCenterPressed()) << x;
    Send(flow, kQZInputRelease, x);
    EXPECT_EQ(ControlCalls(), (std::vector<std::string>{"L0@-1", "l0@-1"})) << x;
    EXPECT_FALSE(flow->GetAnimator()->animating);
  }
  // The right button does nothing.
  ControlCalls().clear();
  Send(flow, kQZInputPress, kMiddle, 3);
  EXPECT_FALSE(flow->IsPressed());
  EXPECT_TRUE(ControlCalls().empty());

  // A double click on the centre slide reports the centre index; beside it, nothing.
  Send(flow, kQZInputDoubleClick, kMiddle);
  Send(flow, kQZInputDoubleClick, 5);
  EXPECT_EQ(ControlCalls(), (std::vector<std::string>{"D0@-1"}));

  // Losing the capture ends the press as a release would.
  ControlCalls().clear();
  Send(flow, kQZInputPress, kMiddle);
  wxMouseCaptureLostEvent lost;
  flow->OnMouseCaptureLost(lost);
  EXPECT_FALSE(flow->IsPressed());
  EXPECT_EQ(ControlCalls(), (std::vector<std::string>{"L0@-1", "l0@-1", "K0@-1"}));
}

TEST(PictureFlowAnimatorTest, StepsTowardTheTargetAndMovesTheCentre) {
  // The animator with slides (the state alone; the control never has any).
  PictureFlowState state;
  state.slideCount = 5;
  state.position();
  state.reset();
  PictureFlowAnimator animator(&state);
  animator.start(2);
  EXPECT_EQ(animator.step, 1);
  EXPECT_TRUE(animator.animating);
  std::vector<int> centres;
  for (int i = 0; i < 12 && animator.animating; ++i) {
    const int c = animator.update();
    if (c >= 0) centres.push_back(c);
  }
  EXPECT_EQ(centres, (std::vector<int>{1, 2}));
  EXPECT_FALSE(animator.animating);
  EXPECT_EQ(state.centerSlide.slideIndex, 2);
  EXPECT_EQ(state.leftSlides[0].slideIndex, 1);
  animator.start(0);
  EXPECT_EQ(animator.step, -1);
}

}  // namespace
