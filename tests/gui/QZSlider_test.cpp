// The skinned slider: value model, MIDI and keyboard input, fader and knob drags, the film
// strip and the drawn knob, the in-track level meter, markers and the waveform overview.
#include "gui/QZSlider.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "common/QZPointerList.h"
#include "fixtures/ControlProbes.h"
#include "fixtures/PaintLog.h"
#include "fixtures/ServerInput.h"
#include "fixtures/SkinnedControlFixture.h"
#include "fixtures/SkinnedWindows.h"
#include "fixtures/WxToolkit.h"

namespace {

using kova::test::CanvasPixel;
using kova::test::ControlCalls;
using kova::test::CountColour;
using kova::test::PumpUntil;
using kova::test::ReadCanvas;
using kova::test::SameColour;
using kova::test::ShownSkinnedFrame;
using kova::test::ToColour;
using kova::test::ToolkitReady;
namespace skin = kova::testskin;

// The callbacks' letters in the call log: C change, F user change, U end of a
// left drag, S size or look changed.
using kova::test::Calls;
using kova::test::RecordCall;

void Midi(CQZSlider* s, int status, int value, int deck = 0) {
  s->EmulateAction(kQZInputMidi, status, 0, 0, 0, -1, 0, 0, 7, value, L' ', deck);
}
void Mouse(CQZSlider* s, int kind, int x, int y, int button = 0) {
  s->EmulateAction(kind, 0, x, y, button, -1, 0, -1, -1, -1, L' ', s->GetDeck());
}

class SliderTest : public kova::test::SkinnedControlFixture {
 protected:
  CQZSlider* Make(int deck = 0) {
    auto* s = new CQZSlider(frame_->window(), 20, deck);
    s->OnChange = RecordCall<'C'>;
    s->OnChangeFired = RecordCall<'F'>;
    s->OnLeftUnClick = RecordCall<'U'>;
    return s;
  }
  // The test skin's slider elements: the vertical fader ("deck_volume"), the crossfader, the
  // film-strip knob ("deck_eq_low") and the drawn knob ("deck_gain").
  CQZSlider* FromSkin(const char* action, int deck,
                      std::initializer_list<std::pair<const char*, std::string>> changes = {}) {
    CQZSlider* s = Make(deck);
    CQZParameterList params;
    EXPECT_TRUE(kova::test::TestSkinElementWith(action, deck, changes, params));
    s->RefreshCoordinates(&params);
    ControlCalls().clear();
    return s;
  }
  CQZSlider* VerticalFader() { return FromSkin("deck_volume", 0); }
  CQZSlider* Crossfader(std::initializer_list<std::pair<const char*, std::string>> c = {}) {
    return FromSkin("crossfader", -1, c);
  }
  // A vertical fader 20 x height with the lit meter picture in its track.
  CQZSlider* MeterFader(int height = skin::kMeterLit.h, const char* granularity = "1",
                        int width = skin::kMeterLit.w) {
    CQZSlider* s = Make();
    CQZParameterList params;
    params.SetInt("posx", 400);
    params.SetInt("posy", 200);
    params.SetInt("width", width);
    params.SetInt("height", height);
    params.SetInt("upx", skin::kMeterOff.x);
    params.SetInt("upy", skin::kMeterOff.y);
    params.SetInt("cursorwidth", width);
    params.SetInt("cursorheight", 20);
    params.SetInt("cursorupx", skin::kFaderCursor.x);
    params.SetInt("cursorupy", skin::kFaderCursor.y);
    params.SetStr("vu_enabled", "yes");
    params.SetInt("vu_upx", skin::kMeterLit.x);
    params.SetInt("vu_upy", skin::kMeterLit.y);
    params.SetStr("vu_granularity", granularity);
    s->RefreshCoordinates(&params);
    s->SetPos(100, 0);  // the cursor at the top, rows 0..19
    // A new fader's levels read 0 (dB + 12): let that bar fall away first.
    for (int i = 0; i < 40; ++i) s->SetValueDB(-100.0f, -100.0f);
    EXPECT_EQ(s->GetShownHeight(0), 0);
    ControlCalls().clear();
    return s;
  }
};

// ---- Value model ----------------------------------------------------------------------------

TEST_F(SliderTest, ConstructedAsAnUnplacedHorizontalFaderAtZero) {
  CQZSlider* s = Make();
  EXPECT_FALSE(s->IsShown());
  EXPECT_FALSE(s->IsPlaced());
  EXPECT_EQ(s->GetPos(), 0);
  EXPECT_EQ(s->GetMin(), 0);
  EXPECT_EQ(s->GetMax(), 100);
  EXPECT_TRUE(s->IsHorizontal());
  EXPECT_FALSE(s->IsKnob());
}

TEST_F(SliderTest, SetPosClampsMirrorsAndReports) {
  CQZSlider* s = VerticalFader();
  s->SetPos(150, 0);
  EXPECT_EQ(s->GetPos(), 100);
  EXPECT_EQ(s->GetCursorPixel(), 0);  // the maximum is at the top
  s->SetPos(-3, 1);
  EXPECT_EQ(s->GetPos(), 0);
  EXPECT_EQ(s->GetCursorPixel(), skin::kFaderTrack.h - skin::kFaderCursor.h);
  EXPECT_EQ(ControlCalls(), (Calls{"C100@0", "C0@0", "F0@0"}));

  CQZSlider* reversed = FromSkin("deck_volume", 0, {{"reversed", "yes"}});
  reversed->SetPos(150, 0);
  EXPECT_EQ(reversed->GetPos(), 100);
  EXPECT_EQ(reversed->GetRawValue(), 0);
  EXPECT_EQ(reversed->GetCursorPixel(), skin::kFaderTrack.h - skin::kFaderCursor.h);
}

TEST_F(SliderTest, SetMinAndSetMaxChangeButNeverFire) {
  CQZSlider* s = VerticalFader();
  s->SetPos(80, 0);
  ControlCalls().clear();
  s->SetMax(50);
  s->SetMin(-50);
  EXPECT_EQ(s->GetPos(), 50);
  EXPECT_EQ(ControlCalls(), (Calls{"C50@0", "C50@0"}));
}

TEST_F(SliderTest, AZeroWidthRangeStoresTheBoundWithoutCallbacks) {
  CQZSlider* s = VerticalFader();
  s->SetPos(40, 0);
  const int pixel = s->GetCursorPixel();
  ControlCalls().clear();
  s->SetMin(100);
  s->SetMax(100);
  EXPECT_EQ(s->GetPos(), 100);
  EXPECT_EQ(s->GetCursorPixel(), pixel);
  EXPECT_TRUE(ControlCalls().empty());
}

TEST_F(SliderTest, TheSkinKeepsThePositionAndSizesKnobs) {
  CQZSlider* s = VerticalFader();
  s->SetPos(70, 0);
  ControlCalls().clear();
  ASSERT_TRUE(kova::test::ApplyTestSkinElement(s, "crossfader", -1));
  EXPECT_EQ(s->GetPos(), 70);
  EXPECT_TRUE(s->IsHorizontal());
  EXPECT_EQ(ControlCalls(), (Calls{"C70@0"}));

  CQZSlider* film = FromSkin("deck_eq_low", 0);  // "size" 40, no width or height
  EXPECT_TRUE(film->IsKnob());
  EXPECT_EQ(film->GetSize(), wxSize(skin::kFilmFrameSize, skin::kFilmFrameSize));
  EXPECT_EQ(film->GetRotation(), 270);

  CQZSlider* knob = FromSkin("deck_gain", 0, {{"rotation", "180"}, {"width", "30"}});
  EXPECT_EQ(knob->GetRotation(), 270);
  EXPECT_EQ(knob->GetSize(), wxSize(30, skin::kKnobBack.h));  // the element's own width wins

  CQZSlider* byFlag = FromSkin("deck_volume", 0, {{"isknob", "Yes"}});
  EXPECT_TRUE(byFlag->IsKnob());
}

// ---- MIDI and keyboard ----------------------------------------------------------------------

TEST_F(SliderTest, ControllerValuesMapOntoTheRange) {
  struct Case {
    int min, max, value, position;
  } cases[] = {
      {0, 100, 0, 0},       {0, 100, 127, 100},    {0, 100, 64, 50},   {0, 100, 63, 50},
      {-100, 100, 0, -100}, {-100, 100, 127, 100}, {-100, 100, 63, 0}, {-100, 100, 64, 0},
      {-100, 100, 62, -2},  {-100, 100, 65, 2},    {-50, 100, 64, 26},
  };
  for (const Case& c : cases) {
    CQZSlider* s = VerticalFader();
    s->SetMin(c.min);
    s->SetMax(c.max);
    for (int status : {0xB0, 0xE0}) {
      ControlCalls().clear();
      Midi(s, status, c.value, 1);
      EXPECT_EQ(s->GetPos(), c.position) << c.min << ".." << c.max << " value " << c.value;
      // The change and the user change, the latter with the event's deck.
      EXPECT_EQ(ControlCalls().back(), "F" + std::to_string(c.position) + "@1");
    }
    s->Destroy();
  }
}

TEST_F(SliderTest, NotesStepThroughTheEnds) {
  struct Case {
    int min, max, start;
    std::vector<int> steps;
  } cases[] = {
      {-100, 100, -100, {0, 100, -100, 0, 100}},
      {0, 100, 30, {100, 0, 100}},
      {0, 100, 80, {0, 100}},
  };
  for (const Case& c : cases) {
    CQZSlider* s = VerticalFader();
    s->SetMin(c.min);
    s->SetMax(c.max);
    s->SetPos(c.start, 0);
    std::vector<int> seen;
    for (size_t i = 0; i < c.steps.size(); ++i) {
      Midi(s, 0x90, 100);
      seen.push_back(s->GetPos());
    }
    EXPECT_EQ(seen, c.steps) << c.min << ".." << c.max << " from " << c.start;
    ControlCalls().clear();
    Midi(s, 0x90, 0);  // velocity 0
    Midi(s, 0x80, 64);
    Midi(s, 0xA0, 64);
    EXPECT_TRUE(ControlCalls().empty());
    s->Destroy();
  }
}

TEST_F(SliderTest, KeyboardShortcutsStepByATwentieth) {
  CQZSlider* s = VerticalFader();
  s->SetPos(50, 0);
  ControlCalls().clear();
  s->EmulateAction(kQZInputShortcut, 0, -1, -1, -1, 0, 0, -1, -1, -1, L' ', 1);
  EXPECT_EQ(s->GetPos(), 45);
  s->EmulateAction(kQZInputShortcut, 0, -1, -1, -1, 1, 0, -1, -1, -1, L' ', 1);
  s->EmulateAction(kQZInputShortcut, 0, -1, -1, -1, 1, 0, -1, -1, -1, L' ', 1);
  EXPECT_EQ(s->GetPos(), 55);
  EXPECT_EQ(ControlCalls(), (Calls{"C45@0", "F45@1", "C50@0", "F50@1", "C55@0", "F55@1"}));
  s->SetPos(99, 0);
  s->EmulateAction(kQZInputShortcut, 0, -1, -1, -1, 1, 0, -1, -1, -1, L' ', 0);
  EXPECT_EQ(s->GetPos(), 100);
}

// ---- Dragging -------------------------------------------------------------------------------

TEST_F(SliderTest, FaderDragJumpsHoldsAndIgnoresTheDisplayTick) {
  CQZSlider* s = VerticalFader();  // track 150, cursor 20: 130 pixels of travel
  s->SetPos(50, 0);                // cursor pixels 65..84
  ControlCalls().clear();
  // On the cursor: it stays, the value is recomputed from its pixel and both fire.
  Mouse(s, kQZInputPress, 15, 70, 1);
  EXPECT_EQ(s->GetCursorPixel(), 65);
  EXPECT_EQ(ControlCalls(), (Calls{"C50@0", "F50@0"}));
  Mouse(s, kQZInputMotion, 15, 5);  // held 5 pixels into the cursor
  EXPECT_EQ(s->GetCursorPixel(), 0);
  EXPECT_EQ(s->GetPos(), 100);
  ControlCalls().clear();
  s->SetPos(20, 1);  // the display tick while the user holds the fader
  EXPECT_EQ(s->GetPos(), 100);
  EXPECT_TRUE(ControlCalls().empty());
  Mouse(s, kQZInputMotion, 15, 500);
  EXPECT_EQ(s->GetPos(), 0);
  Mouse(s, kQZInputRelease, 15, 500, 1);
  EXPECT_EQ(ControlCalls(), (Calls{"C0@0", "F0@0", "U0@0"}));
  EXPECT_FALSE(s->IsDragging());

  // Beside the cursor: it jumps to centre on the mouse.
  ControlCalls().clear();
  Mouse(s, kQZInputPress, 15, 20, 1);
  EXPECT_EQ(s->GetCursorPixel(), 10);
  EXPECT_EQ(s->GetPos(), 100 - static_cast<int>(std::lrint(100 * 10 / 130.0)));
  EXPECT_EQ(ControlCalls().size(), 2u);
  Mouse(s, kQZInputRelease, 15, 20, 1);
  s->SetPos(20, 0);
  EXPECT_EQ(s->GetPos(), 20);
}

TEST_F(SliderTest, HorizontalFaderDragsAlongX) {
  CQZSlider* s = Crossfader();  // track 150, cursor 20 wide
  Mouse(s, kQZInputPress, 140, 15, 1);
  EXPECT_EQ(s->GetCursorPixel(), 130);
  EXPECT_EQ(s->GetPos(), 100);
  Mouse(s, kQZInputMotion, 75, 15);
  EXPECT_EQ(s->GetCursorPixel(), 65);
  EXPECT_EQ(s->GetPos(), 50);
  Mouse(s, kQZInputRelease, 75, 15, 1);
}

TEST_F(SliderTest, RightDragPreviewsAndSpringsBack) {
  CQZSlider* s = VerticalFader();
  s->SetPos(40, 0);
  ControlCalls().clear();
  Mouse(s, kQZInputPress, 15, 10, 3);
  Mouse(s, kQZInputMotion, 15, 75);
  EXPECT_EQ(s->GetPos(), 50);
  Mouse(s, kQZInputRelease, 15, 75, 3);
  EXPECT_EQ(s->GetPos(), 40);
  EXPECT_EQ(ControlCalls(), (Calls{"C100@0", "F100@0", "C50@0", "F50@0", "C40@0", "F40@0"}));

  // Leaving during a right drag returns without firing; the later release does nothing.
  ControlCalls().clear();
  Mouse(s, kQZInputPress, 15, 10, 3);
  Mouse(s, kQZInputLeave, 15, 200);
  EXPECT_EQ(s->GetPos(), 40);
  Mouse(s, kQZInputRelease, 15, 200, 3);
  EXPECT_EQ(ControlCalls(), (Calls{"C100@0", "F100@0", "C40@0"}));
}

TEST_F(SliderTest, ATrackNoLongerThanItsCursorGivesTheMinimum) {
  CQZSlider* s = FromSkin("deck_volume", 0, {{"height", "20"}});
  s->SetMin(-10);
  ControlCalls().clear();
  Mouse(s, kQZInputPress, 5, 5, 1);
  EXPECT_EQ(s->GetPos(), -10);
  Mouse(s, kQZInputMotion, 5, 50);
  EXPECT_EQ(s->GetPos(), -10);
  Mouse(s, kQZInputRelease, 5, 50, 1);
  EXPECT_EQ(s->GetCursorPixel(), 0);
  s->SetPos(70, 0);
  EXPECT_EQ(s->GetCursorPixel(), 0);

  CQZSlider* shorter = FromSkin("deck_volume", 0, {{"height", "12"}});
  Mouse(shorter, kQZInputPress, 5, 5, 1);
  EXPECT_EQ(shorter->GetPos(), 0);
  EXPECT_EQ(shorter->GetCursorPixel(), 0);
  Mouse(shorter, kQZInputRelease, 5, 5, 1);
}

TEST_F(SliderTest, KnobsTurnTwoDegreesAPixelAndContinuousOnesWrap) {
  CQZSlider* s = FromSkin("deck_gain", 0);
  ControlCalls().clear();
  Mouse(s, kQZInputPress, 25, 25, 1);
  EXPECT_TRUE(ControlCalls().empty());  // a press alone changes nothing
  Mouse(s, kQZInputMotion, 35, 25);     // 10 pixels right: 20 degrees
  EXPECT_DOUBLE_EQ(s->GetAngle(), 20.0);
  EXPECT_EQ(s->GetPos(), static_cast<int>(std::lrint(100 * 20 / 270.0)));
  Mouse(s, kQZInputMotion, 30, 10);  // 5 right, 15 up: still from the press point
  EXPECT_DOUBLE_EQ(s->GetAngle(), 40.0);
  Mouse(s, kQZInputMotion, 30, 400);  // far down: stops at 0
  EXPECT_DOUBLE_EQ(s->GetAngle(), 0.0);
  Mouse(s, kQZInputMotion, 400, 25);
  EXPECT_DOUBLE_EQ(s->GetAngle(), 270.0);
  EXPECT_EQ(s->GetPos(), 100);
  ControlCalls().clear();
  s->SetPos(30, 0);  // a knob takes the display tick even while held
  EXPECT_EQ(s->GetPos(), 30);
  Mouse(s, kQZInputRelease, 400, 25, 1);
  EXPECT_EQ(ControlCalls(), (Calls{"C30@0", "U30@0"}));

  // The right button resets to 0, or to the nearest bound.
  s->SetMin(10);
  s->SetPos(60, 0);
  ControlCalls().clear();
  Mouse(s, kQZInputPress, 25, 25, 3);
  EXPECT_EQ(ControlCalls(), (Calls{"C10@0", "F10@0"}));

  CQZSlider* endless = FromSkin("deck_gain", 0, {{"continuous", "yes"}});
  endless->SetPos(95, 0);                    // 256.5 degrees
  Mouse(endless, kQZInputPress, 25, 25, 3);  // the right button acts as the left one
  Mouse(endless, kQZInputMotion, 40, 25);    // one degree a pixel: 271.5 wraps to 1.5
  EXPECT_DOUBLE_EQ(endless->GetAngle(), 1.5);
  EXPECT_EQ(endless->GetPos(), 1);
  Mouse(endless, kQZInputMotion, 38, 25);  // two back from there: -0.5 wraps to 269.5
  EXPECT_DOUBLE_EQ(endless->GetAngle(), 269.5);
  EXPECT_EQ(endless->GetPos(), 100);
  Mouse(endless, kQZInputRelease, 38, 25, 3);
  EXPECT_FALSE(endless->IsDragging());
}

TEST_F(SliderTest, CaptureLostEndsALeftDragOnce) {
  CQZSlider* s = VerticalFader();
  s->SetPos(50, 0);
  Mouse(s, kQZInputPress, 15, 70, 1);
  ControlCalls().clear();
  wxMouseCaptureLostEvent lost(s->GetId());
  s->OnMouseCaptureLost(lost);
  EXPECT_FALSE(s->IsDragging());
  Mouse(s, kQZInputRelease, 15, 70, 1);
  EXPECT_EQ(ControlCalls(), (Calls{"U50@0"}));
}

// ---- Drawing --------------------------------------------------------------------------------

TEST_F(SliderTest, FaderShowsTrackAndCursorAndLightsOnHover) {
  CQZSlider* s = VerticalFader();
  s->SetPos(100, 0);
  EXPECT_TRUE(SameColour(CanvasPixel(s, 5, 5), ToColour(skin::kFaderCursorColour)));
  EXPECT_TRUE(SameColour(CanvasPixel(s, 5, 100), ToColour(skin::kFaderTrackColour)));
  Mouse(s, kQZInputEnter, 5, 5);
  EXPECT_TRUE(SameColour(CanvasPixel(s, 5, 5), ToColour(skin::kFaderCursorOverColour)));
  EXPECT_TRUE(SameColour(CanvasPixel(s, 5, 100), ToColour(skin::kFaderTrackOverColour)));
  Mouse(s, kQZInputLeave, 5, 5);
  EXPECT_TRUE(SameColour(CanvasPixel(s, 5, 100), ToColour(skin::kFaderTrackColour)));
  // A right drag does not light the fader.
  Mouse(s, kQZInputPress, 5, 100, 3);
  EXPECT_TRUE(SameColour(CanvasPixel(s, 5, 5), ToColour(skin::kFaderTrackColour)));
  EXPECT_TRUE(SameColour(CanvasPixel(s, 5, 100), ToColour(skin::kFaderCursorColour)));
  Mouse(s, kQZInputRelease, 5, 100, 3);
}

TEST_F(SliderTest, TheCursorBlendsWithItsAlpha) {
  CQZSlider* s = FromSkin("deck_volume", 0, {{"cursoralpha", "128"}});
  s->SetPos(100, 0);
  const double a = 128 * 256 / 65535.0;
  const skin::Rgb c = skin::kFaderCursorColour;
  const skin::Rgb t = skin::kFaderTrackColour;
  const wxColour expected(static_cast<unsigned char>(std::lround(c.r * a + t.r * (1 - a))),
                          static_cast<unsigned char>(std::lround(c.g * a + t.g * (1 - a))),
                          static_cast<unsigned char>(std::lround(c.b * a + t.b * (1 - a))));
  EXPECT_TRUE(SameColour(CanvasPixel(s, 5, 5), expected, 1));
}

TEST_F(SliderTest, FilmStripShowsFramesZeroTo47For270Degrees) {
  CQZSlider* s = FromSkin("deck_eq_low", 0);
  s->SetMax(270);  // one degree a step
  std::set<int> frames;
  for (int angle = 0; angle <= 270; ++angle) {
    s->SetPos(angle, 0);
    const int expected = std::max(static_cast<int>(std::lrint(angle / 5.625)) - 1, 0);
    ASSERT_EQ(s->GetDrawnFrame(), expected) << angle;
    ASSERT_TRUE(SameColour(CanvasPixel(s, 20, 20), ToColour(skin::FilmFrameColour(expected))))
        << "angle " << angle << " frame " << expected;
    frames.insert(expected);
  }
  EXPECT_EQ(frames.size(), 48u);
  EXPECT_EQ(*frames.rbegin(), 47);
}

TEST_F(SliderTest, AFrameWiderThanThePictureDrawsNothing) {
  CQZSlider* s = FromSkin("deck_eq_low", 0, {{"size", "1200"}});
  s->SetPos(50, 0);  // must come back: no endless wrap of rows
  EXPECT_EQ(s->GetDrawnFrame(), -1);
  CQZSlider* spaced = FromSkin("deck_eq_low", 0, {{"spacebetweenpositions", "990"}});
  spaced->SetPos(50, 0);
  EXPECT_EQ(spaced->GetDrawnFrame(), -1);
}

TEST_F(SliderTest, SpacingAtTheIntegerLimitDrawsNoFrame) {
  for (const char* spacing : {"2147483647", "99999999999"}) {
    CQZSlider* s = FromSkin("deck_eq_low", 0, {{"spacebetweenpositions", spacing}});
    s->SetPos(50, 0);
    EXPECT_EQ(s->GetDrawnFrame(), -1) << spacing;
  }
}

TEST_F(SliderTest, DrawnKnobPointsFromLowerLeftOverTheTopToLowerRight) {
  CQZSlider* s = FromSkin("deck_gain", 0);  // 50 x 50, radius 18, cursor 4, a white line
  s->SetMax(270);
  const wxColour white = *wxWHITE;
  struct Case {
    int angle;
    int x, y;  // a pixel on the line
  } cases[] = {{135, 25, 9}, {0, 13, 36}, {270, 36, 36}};
  for (const Case& c : cases) {
    s->SetPos(c.angle, 0);
    const kova::test::CanvasPixels canvas = ReadCanvas(s);
    EXPECT_TRUE(SameColour(canvas.At(c.x, c.y), white, 90)) << c.angle;
    // Only the line is drawn over the background: few pixels, near the rim.
    const int lit = CountColour(canvas, white, 90);
    EXPECT_GE(lit, 3) << c.angle;
    EXPECT_LE(lit, 12) << c.angle;
  }
  s->SetPos(135, 0);
  const kova::test::CanvasPixels up = ReadCanvas(s);
  for (int y = 7; y <= 10; ++y) EXPECT_TRUE(SameColour(up.At(25, y), white)) << y;
  EXPECT_TRUE(SameColour(up.At(25, 25), ToColour(skin::kKnobBackColour)));

  // Without a line: a dot in the cursor colour, the focused colour under the mouse.
  CQZSlider* dot = FromSkin("deck_gain", 0, {{"useline", "no"}, {"cursorsize", "6"}});
  dot->SetMax(270);
  dot->SetPos(135, 0);
  EXPECT_TRUE(SameColour(CanvasPixel(dot, 25, 7), white, 40));
  Mouse(dot, kQZInputEnter, 0, 0);
  EXPECT_TRUE(SameColour(CanvasPixel(dot, 25, 7), wxColour(0xFF, 0xFF, 0x00), 40));
}

// ---- In-track level meter -------------------------------------------------------------------

// The lit meter picture's colour at row y (red over the top quarter, green below).
wxColour LitColour(int y) {
  return ToColour(y < skin::kMeterLit.h / 4 ? skin::kMeterLitHighColour : skin::kMeterLitLowColour);
}

TEST_F(SliderTest, MeterRisesAtOnceFallsByAThirtyFifthAndHoldsItsPeak) {
  CQZSlider* s = MeterFader();  // L = 150: falls 4 pixels an update
  ASSERT_EQ(s->GetMeterLength(), 150);
  s->SetValueDB(100.0f, -100.0f);
  EXPECT_EQ(s->GetShownHeight(0), 149);  // the whole track but its top row
  EXPECT_EQ(s->GetShownHeight(1), 0);
  s->SetValueDB(100.0f, 100.0f);
  EXPECT_EQ(s->GetShownHeight(1), 149);
  const kova::test::CanvasPixels full = ReadCanvas(s);
  for (int y = 20; y < 150; ++y) {
    ASSERT_TRUE(SameColour(full.At(2, y), LitColour(y))) << y;
    ASSERT_TRUE(SameColour(full.At(15, y), LitColour(y))) << y;
  }
  s->SetValueDB(100.0f, 100.0f);

  std::vector<int> shown;
  std::vector<float> peaks;
  for (int update = 1; update <= 52; ++update) {
    s->SetValueDB(-100.0f, -100.0f);
    shown.push_back(s->GetShownHeight(0));
    peaks.push_back(s->GetPeak(0));
  }
  EXPECT_EQ(std::vector<int>(shown.begin(), shown.begin() + 5),
            (std::vector<int>{145, 141, 137, 133, 129}));
  // The peak holds 45 updates, falls on the 46th, then on every third, a pixel at a time.
  for (int update = 1; update <= 45; ++update) EXPECT_EQ(peaks[update - 1], 149.0f) << update;
  EXPECT_EQ(peaks[45], 148.0f);
  EXPECT_EQ(peaks[46], 148.0f);
  EXPECT_EQ(peaks[47], 148.0f);
  EXPECT_EQ(peaks[48], 147.0f);
  EXPECT_EQ(peaks[51], 146.0f);

  // After ten updates of silence: the bar is 109 high, the rows above it show the track.
  CQZSlider* t = MeterFader();
  t->SetValueDB(100.0f, 100.0f);
  for (int i = 0; i < 10; ++i) t->SetValueDB(-100.0f, -100.0f);
  ASSERT_EQ(t->GetShownHeight(0), 109);
  const kova::test::CanvasPixels fell = ReadCanvas(t);
  for (int y = 20; y < 150; ++y) {
    const wxColour expected = y >= 150 - 109 ? LitColour(y) : ToColour(skin::kMeterOffColour);
    ASSERT_TRUE(SameColour(fell.At(2, y), expected)) << y;
    ASSERT_TRUE(SameColour(fell.At(15, y), expected)) << y;
  }
}

TEST_F(SliderTest, MeterLevelsAgainstTheScale) {
  CQZSlider* s = MeterFader();
  // At or below the first threshold (-45, in dB + 12) nothing is lit.
  s->SetValueDB(-57.0f, -57.5f);
  EXPECT_EQ(s->GetShownHeight(0), 0);
  EXPECT_EQ(s->GetShownHeight(1), 0);
  // Just above it the first row counts; the top of the third segment (4) is row 2L/3+L/6-1.
  s->SetValueDB(-56.9f, 4.0f - 12.0f);
  EXPECT_EQ(s->GetShownHeight(0), 0);
  EXPECT_EQ(s->GetShownHeight(1), 50 + 25 + 50 - 1);
}

TEST_F(SliderTest, MeterGranularityQuantisesBarAndPeak) {
  CQZSlider* s = MeterFader(150, "4");
  s->SetValueDB(100.0f, 100.0f);
  EXPECT_EQ(s->GetShownHeight(0), 148);
  std::vector<float> peaks;
  for (int update = 1; update <= 54; ++update) {
    s->SetValueDB(-100.0f, -100.0f);
    EXPECT_EQ(s->GetShownHeight(0) % 4, 0) << update;
    peaks.push_back(s->GetPeak(0));
  }
  EXPECT_EQ(peaks[44], 148.0f);
  EXPECT_EQ(peaks[45], 144.0f);  // update 46
  EXPECT_EQ(peaks[52], 144.0f);
  EXPECT_EQ(peaks[53], 140.0f);  // then every eighth update
}

TEST_F(SliderTest, MetersLongerThanTheScaleAreLimitedAndTinyOnesWork) {
  CQZSlider* tall = MeterFader(400);
  EXPECT_EQ(tall->GetMeterLength(), CQZSlider::kMeterTableSize);
  tall->SetValueDB(100.0f, 100.0f);
  EXPECT_EQ(tall->GetShownHeight(0), CQZSlider::kMeterTableSize - 1);

  // Two pixels wide, so that the height is the meter's length.
  for (int height : {3, 5, 8, 11}) {
    CQZSlider* tiny = MeterFader(height, "1", 2);
    ASSERT_EQ(tiny->GetMeterLength(), height);
    tiny->SetValueDB(100.0f, -100.0f);
    EXPECT_EQ(tiny->GetShownHeight(0), height - 1) << height;
    EXPECT_EQ(tiny->GetShownHeight(1), 0) << height;
  }
}

TEST_F(SliderTest, NoMeterOnHorizontalFadersOrWithoutItsPicture) {
  CQZSlider* h = Crossfader({{"vu_enabled", "yes"},
                             {"vu_upx", std::to_string(skin::kMeterLit.x)},
                             {"vu_upy", std::to_string(skin::kMeterLit.y)}});
  h->SetValueDB(100.0f, 100.0f);
  EXPECT_EQ(h->GetShownHeight(0), 0);
  CQZSlider* v = FromSkin("deck_volume", 0, {{"vu_enabled", "yes"}});  // no vu_upx
  v->SetValueDB(100.0f, 100.0f);
  EXPECT_EQ(v->GetShownHeight(0), 0);
}

// ---- Markers and overview -------------------------------------------------------------------

TEST_F(SliderTest, MarkersOfLoopEndsAreNeverDrawnAndLabelsAvoidTheEdge) {
  CQZSlider* s = Crossfader();
  const wxColour green(0, 0xFF, 0), blue(0x20, 0x40, 0xFF), magenta(0xFF, 0, 0xFF),
      yellow(0xFF, 0xFF, 0x01);
  TTrackMarker markers[4];
  markers[0] = {"1", green, 0.25f, 1, kMarkerCuePoint};
  markers[1] = {"2", blue, 0.75f, 2, kMarkerCurrentCue};
  markers[2] = {"", magenta, 0.5f, 1, kMarkerSavedLoopEnd};
  markers[3] = {"", yellow, 0.6f, 1, kMarkerLoopEnd};
  s->UpdateMarkersDisplayData(markers, 4);
  EXPECT_EQ(CountColour(ReadCanvas(s), green, 0), 0);  // they appear with the next drawing
  s->SetPos(100, 0);                                   // the cursor at the right end
  const kova::test::CanvasPixels canvas = ReadCanvas(s);
  const int x1 = static_cast<int>(std::lrintf(148 * 0.25f));
  const int x2 = static_cast<int>(std::lrintf(148 * 0.75f));
  EXPECT_TRUE(SameColour(canvas.At(x1, 20), green));
  EXPECT_TRUE(SameColour(canvas.At(x2, 20), blue));
  // The first label lies right of its line, the one past the middle left of it.
  EXPECT_GT(CountColour(canvas, green, 60, wxRect(x1 + 1, 0, 20, 30)), 0);
  EXPECT_EQ(CountColour(canvas, green, 60, wxRect(0, 0, x1, 30)), 0);
  EXPECT_GT(CountColour(canvas, blue, 60, wxRect(x2 - 20, 0, 20, 30)), 0);
  EXPECT_EQ(CountColour(canvas, blue, 60, wxRect(x2 + 2, 0, 150 - x2 - 2, 30)), 0);
  EXPECT_EQ(CountColour(canvas, magenta, 60), 0);
  EXPECT_EQ(CountColour(canvas, yellow, 60), 0);

  // A vertical fader draws none; an empty list clears them.
  CQZSlider* v = VerticalFader();
  v->UpdateMarkersDisplayData(markers, 4);
  v->SetPos(100, 0);
  EXPECT_EQ(CountColour(ReadCanvas(v), green, 60), 0);
  s->UpdateMarkersDisplayData(nullptr, 3);
  EXPECT_EQ(s->GetMarkerCount(), 0);
}

TEST_F(SliderTest, OverviewDrawsTheStripeAndNullRestoresThePlainTrack) {
  struct Seen {
    static void Changed(int value, int, int deck) {
      ControlCalls().push_back("S" + std::to_string(value) + "@" + std::to_string(deck));
    }
  };
  CQZSlider* s = Make();
  s->SetOnSizeOrLookChanged(Seen::Changed);
  CQZParameterList params;
  ASSERT_TRUE(
      kova::test::TestSkinElementWith("crossfader", -1, {{"audiocolor", "#00FFFF"}}, params));
  s->RefreshCoordinates(&params);
  EXPECT_EQ(ControlCalls().back(), "S20@0");
  s->SetPos(100, 0);  // cursor out of the way, at the right end
  const wxColour cyan(0, 0xFF, 0xFF);
  const wxColour track = ToColour(skin::kHFaderTrackColour);

  std::vector<float> stripe(1480, 0.5f);
  s->UpdateAudioDisplayData(stripe.data(), static_cast<int>(stripe.size()));
  kova::test::CanvasPixels canvas = ReadCanvas(s);
  // T = 28: a peak of 0.5 is 14 pixels, centred from row 8.
  for (int y = 0; y < 30; ++y) {
    EXPECT_TRUE(SameColour(canvas.At(75, y), y >= 8 && y < 22 ? cyan : track)) << y;
  }

  // Beat marks (2 and more) are not levels: silence with marks is the thinnest line.
  for (size_t i = 0; i < stripe.size(); ++i) stripe[i] = i % 2 ? 2.5f : 0.0f;
  s->UpdateAudioDisplayData(stripe.data(), static_cast<int>(stripe.size()));
  canvas = ReadCanvas(s);
  EXPECT_EQ(kova::test::InkRows(canvas, cyan, 0, wxRect(75, 0, 1, 30)), (std::vector<int>{14}));

  s->UpdateAudioDisplayData(nullptr, 0);
  EXPECT_EQ(CountColour(ReadCanvas(s), cyan, 0), 0);

  // A fader without "audiocolor" takes no overview.
  CQZSlider* plain = Crossfader();
  plain->UpdateAudioDisplayData(stripe.data(), static_cast<int>(stripe.size()));
  EXPECT_FALSE(plain->HasOverview());
}

// ---- Real input ------------------------------------------------------------------------------

class SliderScreen : public SliderTest {};

TEST_F(SliderScreen, ARealDragHoldsTheFaderBeyondItsEdges) {
  CQZSlider* s = VerticalFader();
  s->SetPos(50, 0);  // cursor pixels 65..84
  ControlCalls().clear();
  kova::test::RealMove(s, 15, 75);  // on the cursor, 10 pixels in
  kova::test::RealPress();
  ASSERT_TRUE(PumpUntil([&] { return s->IsDragging() != 0; }));
  kova::test::RealMove(s, 15, 20);
  ASSERT_TRUE(PumpUntil([&] { return s->GetCursorPixel() == 10; }));
  EXPECT_EQ(s->GetPos(), 100 - static_cast<int>(std::lrint(100 * 10 / 130.0)));
  kova::test::RealMove(s, 200, -60);  // far outside: the capture keeps the drag
  ASSERT_TRUE(PumpUntil([&] { return s->GetPos() == 100; }));
  kova::test::RealRelease();
  ASSERT_TRUE(PumpUntil([&] { return !s->IsDragging(); }));
  EXPECT_EQ(ControlCalls().back(), "U100@0");
  EXPECT_FALSE(s->HasCapture());
}

// The display tick sets positions and meter levels every pass: what leaves the cursor and
// the meter where they are on screen repaints nothing, though the change handler still runs.
TEST_F(SliderTest, APositionOrLevelThatShowsNothingNewRepaintsNothing) {
  for (const char* action : {"crossfader", "deck_gain"}) {
    SCOPED_TRACE(action);
    CQZSlider* s = FromSkin(action, std::string(action) == "crossfader" ? -1 : 0);
    const int middle = (s->GetMin() + s->GetMax()) / 2;
    s->SetPos(middle, 0);
    kova::test::PaintLog log(s);
    ControlCalls().clear();
    EXPECT_EQ(log.PaintsAfter([&] { s->SetPos(middle, 0); }), 0);
    EXPECT_EQ(ControlCalls(),
              (Calls{"C" + std::to_string(middle) + "@" + std::to_string(s->GetDeck())}));
    EXPECT_GT(log.PaintsAfter([&] { s->SetPos(s->GetMin(), 0); }), 0);
  }

  // Changed markers are drawn by the next position set, even where the cursor already is.
  CQZSlider* s = Crossfader();
  s->SetPos(100, 0);
  kova::test::PaintLog log(s);
  TTrackMarker marker[1];
  marker[0] = {"", wxColour(0, 0xFF, 0), 0.25f, 1, kMarkerCuePoint};
  s->UpdateMarkersDisplayData(marker, 1);
  EXPECT_GT(log.PaintsAfter([&] { s->SetPos(100, 0); }), 0);
  EXPECT_GT(CountColour(ReadCanvas(s), wxColour(0, 0xFF, 0), 0), 0);
  s->UpdateMarkersDisplayData(marker, 1);  // the same markers again
  EXPECT_EQ(log.PaintsAfter([&] { s->SetPos(100, 0); }), 0);

  CQZSlider* meter = MeterFader();
  kova::test::PaintLog meterLog(meter);
  EXPECT_EQ(meterLog.PaintsAfter([&] { meter->SetValueDB(-100.0f, -100.0f); }), 0);
  EXPECT_GT(meterLog.PaintsAfter([&] { meter->SetValueDB(0.0f, 0.0f); }), 0);
  EXPECT_EQ(meterLog.PaintsAfter([&] { meter->SetValueDB(0.0f, 0.0f); }), 0);
}

}  // namespace
