// The simple skinned controls: the static text with its marquee, the image, the drop zone
// and the hosted edit field.
#include "gui/QZStaticText.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "common/QZPointerList.h"
#include "fixtures/ControlProbes.h"
#include "fixtures/PaintLog.h"
#include "fixtures/SkinnedControlFixture.h"
#include "fixtures/SkinnedWindows.h"
#include "fixtures/WxToolkit.h"
#include "gui/QZDragAndDrop.h"
#include "gui/QZEditText.h"
#include "gui/QZImage.h"

namespace {

using kova::test::AllColour;
using kova::test::CanvasPixel;
using kova::test::ControlCalls;
using kova::test::FindInk;
using kova::test::InkBox;
using kova::test::PumpUntil;
using kova::test::ReadCanvas;
using kova::test::SameColour;
using kova::test::ShownSkinnedFrame;
using kova::test::ToColour;
using kova::test::ToolkitReady;
namespace skin = kova::testskin;

using kova::test::Calls;
using kova::test::RecordCall;

void Send(QZCustomControl* c, int kind, int button = 0, int deck = 0) {
  c->EmulateAction(kind, 0, 3, 3, button, -1, 0, -1, -1, -1, L' ', deck);
}

class TextControlsTest : public kova::test::SkinnedControlFixture {
 protected:
  // The test skin's song name: 200 x 24 over its picture, white, left aligned; the font
  // is made larger so that the text is solid.
  CQZStaticText* Text(std::initializer_list<std::pair<const char*, std::string>> changes = {}) {
    auto* t = new CQZStaticText(frame_->window(), 253, 0);
    CQZParameterList params;
    EXPECT_TRUE(kova::test::TestSkinElementWith(
        "deck_songname", 0, {{"fontname", "arial"}, {"fontsize", "1"}}, params));
    for (const auto& [name, value] : changes) params.SetStr(name, value.c_str());
    t->RefreshCoordinates(&params);
    t->OnLeftClick = RecordCall<'L'>;
    t->OnLeftUnClick = RecordCall<'l'>;
    t->OnRightClick = RecordCall<'R'>;
    t->OnRightUnClick = RecordCall<'r'>;
    return t;
  }
  static constexpr int kTolerance = 60;
};

// ---- Static text ----------------------------------------------------------------------------

TEST_F(TextControlsTest, MarqueeTickTable) {
  CQZStaticText* t = Text({{"width", "60"}});
  t->SetAllowScrolling(1);
  t->SetCaption("HHHHHHHHHH");
  const int w = 60;
  const int d = w - 1 - t->GetTextWidth();  // the offset at the left end
  ASSERT_LT(d, 0);
  const int n = -d;
  EXPECT_TRUE(t->IsScrolling());
  EXPECT_EQ(t->GetAlignment(), 0);
  const kova::test::CanvasPixels start = ReadCanvas(t);

  struct Row {
    int tick, offset, pause, passes, active;
  } rows[] = {
      {0, 0, 0, 0, 1},  // a marquee begins with a pause
      {29, 0, 29, 0, 1},
      {30, 0, -1, 0, 1},     // the pause ends
      {31, -1, -1, 0, 1},    // one pixel a tick to the left
      {30 + n, d, 0, 0, 1},  // the right end at the last pixel: rest
      {60 + n, d, -1, 0, 1},
      {61 + n, d + 1, -1, 0, 1},  // back to the right
      {60 + 2 * n, 0, 0, 1, 1},   // home: one pass, rest
      {90 + 3 * n, d, 0, 1, 1},
      {120 + 4 * n, 0, -1, 2, 0},  // home the second time: stop
      {130 + 4 * n, 0, -1, 2, 0},
  };
  int tick = 0;
  for (const Row& r : rows) {
    for (; tick < r.tick; ++tick) t->ScrollTimerTick();
    EXPECT_EQ(t->GetOffset(), r.offset) << "tick " << r.tick;
    EXPECT_EQ(t->GetPauseCounter(), r.pause) << "tick " << r.tick;
    EXPECT_EQ(t->GetPasses(), r.passes) << "tick " << r.tick;
    EXPECT_EQ(t->IsScrolling(), r.active) << "tick " << r.tick;
    if (r.offset == d && r.pause == 0) {
      // The caption is drawn n pixels further left.
      const kova::test::CanvasPixels moved = ReadCanvas(t);
      for (int y = 0; y < moved.height; ++y) {
        for (int x = 0; x + n < w; ++x) {
          ASSERT_EQ(moved.At(x, y), start.At(x + n, y)) << x << ", " << y;
        }
      }
    }
  }

  // A press starts it again, moving at once.
  Send(t, kQZInputPress, 1);
  EXPECT_TRUE(t->IsScrolling());
  t->ScrollTimerTick();
  EXPECT_EQ(t->GetOffset(), -1);
  // Scrolling no longer allowed: it stops at once, drawn at offset 0.
  t->SetAllowScrolling(0);
  EXPECT_FALSE(t->IsScrolling());
  EXPECT_EQ(t->GetOffset(), 0);
  t->ScrollTimerTick();
  EXPECT_EQ(t->GetOffset(), 0);
}

TEST_F(TextControlsTest, AFittingCaptionKeepsTheSkinsAlignment) {
  CQZStaticText* t = Text({{"fontalign", "right"}});
  t->SetAllowScrolling(1);
  t->SetCaption("HHH");
  EXPECT_FALSE(t->IsScrolling());
  EXPECT_EQ(t->GetAlignment(), 2);
  for (int i = 0; i < 50; ++i) t->ScrollTimerTick();
  const InkBox ink = FindInk(ReadCanvas(t), *wxWHITE, kTolerance);
  EXPECT_NEAR(ink.right, skin::kTextBack.w - 1, 2);  // ends at the right edge
  t->SetCaption("HHHHHHHHHHHHHHHHHHHHHHHHHHHHHHHHHHHHHHHHHHHHH");
  EXPECT_TRUE(t->IsScrolling());
  EXPECT_EQ(t->GetAlignment(), 0);
}

TEST_F(TextControlsTest, ACaptionWiderThanTheLabelEndsInDotsWhileItStandsStill) {
  // Capitals: every letter reaches from the baseline to the top, the dots sit on the baseline.
  const std::string wide = "HHHHHHHHHHHHHHHHHHHHHHHHHHHHHHHHHHHHHHHHHHHHH";
  const wxRect all(0, 0, skin::kTextBack.w, skin::kTextBack.h);
  auto endsInDots = [&](CQZStaticText* t) {
    return kova::test::EndsInDots(kova::test::InkRuns(ReadCanvas(t), all));
  };
  CQZStaticText* still = Text();
  still->SetCaption(wide);
  ASSERT_GT(still->GetTextWidth(), skin::kTextBack.w);
  EXPECT_TRUE(endsInDots(still)) << "a cut caption";
  still->SetCaption("HHH");
  EXPECT_FALSE(endsInDots(still)) << "a caption that fits";
  still->SetCaption(wide);
  EXPECT_TRUE(endsInDots(still)) << "cut again";

  // A marquee shows the whole caption while it runs, and the dots once it rests.
  CQZStaticText* marquee = Text();
  marquee->SetAllowScrolling(1);
  marquee->SetCaption(wide);
  ASSERT_TRUE(marquee->IsScrolling());
  EXPECT_FALSE(endsInDots(marquee)) << "the marquee's start";
  for (int tick = 0; tick < 10000 && marquee->IsScrolling(); ++tick) marquee->ScrollTimerTick();
  ASSERT_FALSE(marquee->IsScrolling());
  EXPECT_TRUE(endsInDots(marquee)) << "the marquee at rest";
}

// A read-out that changes on every pass is laid out once for measuring and drawing: it looks
// exactly as the caption measured and drawn by the canvas DC.
TEST_F(TextControlsTest, AChangingReadOutLooksAsDrawnByTheCanvasDc) {
  CQZStaticText* t = Text({{"fontalign", "right"}});
  const char* readOuts[] = {"Elapsed  00:00.00", "Elapsed  00:01.37", "-04:12.6", "BPM  124.00",
                            "Elapsed  12:59.99"};
  for (const char* text : readOuts) {
    t->SetCaption(text);
    // A fresh label without a caption: the background, with the caption drawn on it here.
    CQZStaticText* bare = Text({{"fontalign", "right"}});
    wxMemoryDC& dc = bare->GetCanvasDC();
    int tw = 0, th = 0;
    GetTextExtentGDIplusOnWin(&dc, nullptr, nullptr, text, &tw, &th);
    EXPECT_EQ(t->GetTextWidth(), tw) << text;
    dc.SetBackgroundMode(wxBRUSHSTYLE_TRANSPARENT);
    dc.SetTextForeground(*wxWHITE);
    dc.DrawText(text, skin::kTextBack.w - tw, 0);
    const auto want = ReadCanvas(bare);
    const auto got = ReadCanvas(t);
    int differing = 0;
    for (int y = 0; y < skin::kTextBack.h; ++y) {
      for (int x = 0; x < skin::kTextBack.w; ++x) differing += got.At(x, y) != want.At(x, y);
    }
    EXPECT_EQ(differing, 0) << text;
    EXPECT_FALSE(FindInk(got, *wxWHITE, kTolerance).empty()) << text;
  }
}

TEST_F(TextControlsTest, ScrollingAllowedCentresTheCaptionVertically) {
  CQZStaticText* plain = Text();
  plain->SetCaption("HHH");
  const InkBox top = FindInk(ReadCanvas(plain), *wxWHITE, kTolerance);
  CQZStaticText* scrolling = Text();
  scrolling->SetAllowScrolling(1);
  scrolling->SetCaption("HHH");
  const InkBox centred = FindInk(ReadCanvas(scrolling), *wxWHITE, kTolerance);
  int tw = 0, th = 0;
  GetTextExtentGDIplusOnWin(&scrolling->GetCanvasDC(), nullptr, nullptr, "HHH", &tw, &th);
  EXPECT_EQ(centred.top - top.top, (skin::kTextBack.h - th) / 2);
  EXPECT_EQ(centred.left, top.left);
}

TEST_F(TextControlsTest, FontStyleNamesOneStyle) {
  auto pixels = [&](const char* style) {
    CQZStaticText* t = Text({{"fontstyle", style}});
    t->SetCaption("Hello");
    return ReadCanvas(t).rgb;
  };
  const auto plain = pixels("");
  EXPECT_NE(pixels("Bold"), plain);
  EXPECT_EQ(pixels("BOLD"), pixels("bold"));
  EXPECT_EQ(pixels("bold italic"), plain);
}

TEST_F(TextControlsTest, BackgroundFromPictureOrColourAndTheBorder) {
  // Without "upx" the picture offset is the position.
  auto* t = new CQZStaticText(frame_->window(), 253, 0);
  CQZParameterList params;
  params.SetInt("posx", 120);
  params.SetInt("posy", 170);
  params.SetInt("width", 20);
  params.SetInt("height", 20);
  params.SetStr("transparent", "yes");
  t->RefreshCoordinates(&params);
  EXPECT_TRUE(AllColour(ReadCanvas(t), ToColour(skin::GridColour(120, 170)), 0));

  CQZStaticText* opaque = Text({{"transparent", "no"}, {"backcolor", "#123456"}});
  EXPECT_TRUE(AllColour(ReadCanvas(opaque), wxColour(0x12, 0x34, 0x56), 0));

  CQZStaticText* bordered = Text({{"bordervisible", "yes"}, {"fontalign", "center"}});
  bordered->SetCaption("HHH");
  EXPECT_EQ(bordered->GetAlignment(), 0);  // a border draws the caption left aligned
  // The outline has the caption's measured size; its top edge lies above the glyphs.
  const int tw = bordered->GetTextWidth();
  const kova::test::CanvasPixels canvas = ReadCanvas(bordered);
  EXPECT_TRUE(AllColour(canvas, wxColour(0xFF, 0, 0), 0, wxRect(2, 0, tw - 4, 1)));
  EXPECT_EQ(kova::test::CountColour(canvas, wxColour(0xFF, 0, 0), 0, wxRect(tw + 1, 0, 50, 24)), 0);
}

TEST_F(TextControlsTest, StaticTextMouseCallbacks) {
  CQZStaticText* t = Text();
  Send(t, kQZInputPress, 1, 1);
  Send(t, kQZInputRelease, 1, 1);
  Send(t, kQZInputPress, 3);
  Send(t, kQZInputRelease, 3);
  Send(t, kQZInputPress, 2);
  Send(t, kQZInputEnter);
  EXPECT_EQ(ControlCalls(), (Calls{"L-1@1", "l-1@1", "R-1@0", "r-1@0"}));
}

// ---- Image and drop zone ---------------------------------------------------------------------

TEST_F(TextControlsTest, AnImageLeaveReleasesOnce) {
  auto* image = new CQZImage(frame_->window(), -1, 0);
  CQZParameterList params;
  params.SetInt("posx", 300);
  params.SetInt("posy", 300);
  params.SetInt("width", skin::kImageUp.w);
  params.SetInt("height", skin::kImageUp.h);
  params.SetInt("upx", skin::kImageUp.x);
  params.SetInt("upy", skin::kImageUp.y);
  params.SetInt("frames", 3);
  image->RefreshCoordinates(&params);
  EXPECT_TRUE(AllColour(ReadCanvas(image), ToColour(skin::kImageUpColour), 0));
  image->OnLeftClick = RecordCall<'L'>;
  image->OnLeftUnClick = RecordCall<'l'>;
  image->OnRightClick = RecordCall<'R'>;
  image->OnRightUnClick = RecordCall<'r'>;
  image->OnEnter = RecordCall<'E'>;
  image->OnLeave = RecordCall<'X'>;

  Send(image, kQZInputEnter);
  EXPECT_TRUE(image->IsInside());
  Send(image, kQZInputPress, 1);
  Send(image, kQZInputPress, 3);
  Send(image, kQZInputLeave);
  Send(image, kQZInputRelease, 1);
  Send(image, kQZInputRelease, 3);
  EXPECT_EQ(ControlCalls(), (Calls{"E-1@0", "L-1@0", "R-1@0", "l-1@0", "r-1@0", "X-1@0"}));
  EXPECT_FALSE(image->IsInside());
  ControlCalls().clear();
  Send(image, kQZInputRelease, 1);  // no press: nothing
  Send(image, kQZInputPress, 1);
  Send(image, kQZInputRelease, 1);
  EXPECT_EQ(ControlCalls(), (Calls{"L-1@0", "l-1@0"}));
}

TEST_F(TextControlsTest, DropZoneShowsItsPictureAndIgnoresInput) {
  auto* zone = new CQZDropZone(frame_->window(), 90, 0);
  ASSERT_TRUE(kova::test::ApplyTestSkinElement(zone, "dz_deck", 0));
  EXPECT_TRUE(zone->IsShown());
  EXPECT_TRUE(AllColour(ReadCanvas(zone), ToColour(skin::kDropZoneColour), 0));
  Send(zone, kQZInputPress, 1);
  EXPECT_TRUE(AllColour(ReadCanvas(zone), ToColour(skin::kDropZoneColour), 0));
  struct Seen {
    static void Files(const wxArrayString&, void*, int) {}
  };
  zone->SetOnDropCallbacks(nullptr, Seen::Files);
  ASSERT_NE(zone->GetQZDropTarget(), nullptr);
  EXPECT_EQ(zone->GetQZDropTarget()->fileCallback, &Seen::Files);
}

// ---- Edit field ------------------------------------------------------------------------------

std::vector<std::pair<std::string, int>> g_captions;
void CaptionChanged(const wxString& text, void* context, int deck) {
  EXPECT_EQ(context, nullptr);
  g_captions.emplace_back(text.ToStdString(), deck);
}

TEST_F(TextControlsTest, SetCaptionFiresTheEditCallback) {
  g_captions.clear();
  auto* edit = new CQZEditText(frame_->window(), 95, 1);
  EXPECT_EQ(edit->GetCaption(), "string");
  ASSERT_TRUE(kova::test::ApplyTestSkinElement(edit, "et_search", -1));
  EXPECT_TRUE(edit->GetField()->IsShown());
  EXPECT_EQ(edit->GetField()->GetSize(), wxSize(skin::kEditBack.w, skin::kEditBack.h));
  edit->SetOnCaptionChange(CaptionChanged);
  edit->SetCaption("house");
  EXPECT_EQ(edit->GetCaption(), "house");
  ASSERT_FALSE(g_captions.empty());
  EXPECT_EQ(g_captions.back(), (std::pair<std::string, int>{"house", 1}));
  EXPECT_EQ(edit->GetField()->GetForegroundColour(), *wxWHITE);
}

class TextControlsScreen : public TextControlsTest {};

std::vector<int> g_focus;
void FocusChanged(int value, int, int) {
  g_focus.push_back(value);
}
void SwallowDigits(wxKeyEvent& event) {
  if (event.GetKeyCode() < '0' || event.GetKeyCode() > '9') event.Skip();
}

TEST_F(TextControlsScreen, TheFieldReportsFocusAndLetsTheKeyCallbackDecide) {
  g_focus.clear();
  g_captions.clear();
  auto* edit = new CQZEditText(frame_->window(), 95, 0);
  ASSERT_TRUE(kova::test::ApplyTestSkinElement(edit, "et_search", -1));
  edit->SetOnFocusChange(FocusChanged);
  edit->SetOnCaptionChange(CaptionChanged);
  edit->SetOnCharCallback(SwallowDigits);
  edit->SetCaption("");
  edit->SetFocus();
  ASSERT_TRUE(PumpUntil([&] { return edit->GetIsFocused() == 1; }));
  EXPECT_EQ(g_focus, (std::vector<int>{1}));
  kova::test::RealChar('a');
  kova::test::RealChar('7');
  kova::test::RealChar('b');
  ASSERT_TRUE(PumpUntil([&] { return edit->GetCaption() == "ab"; }));
  EXPECT_EQ(g_captions.back().first, "ab");
}

// The display tick sets the time read-outs every other pass: the text already shown repaints
// nothing, a new one does, and a marquee repaints only while it moves.
TEST_F(TextControlsTest, OnlyAChangedTextOrAMovingMarqueeRepaints) {
  CQZStaticText* t = Text();
  t->SetCaption("Elapsed  00:01.25");
  kova::test::PaintLog log(t);
  EXPECT_EQ(log.PaintsAfter([&] { t->SetCaption("Elapsed  00:01.25"); }), 0);
  EXPECT_GT(log.PaintsAfter([&] { t->SetCaption("Elapsed  00:01.29"); }), 0);

  t->SetAllowScrolling(1);
  t->SetCaption("A title far too long for the two hundred pixels of this text");
  ASSERT_TRUE(t->IsScrolling());
  EXPECT_EQ(log.PaintsAfter([&] { t->ScrollTimerTick(); }), 0) << "the marquee's first pause";
  while (t->GetPauseCounter() >= 0) t->ScrollTimerTick();
  EXPECT_GT(log.PaintsAfter([&] { t->ScrollTimerTick(); }), 0) << "a step of the marquee";
}

}  // namespace
