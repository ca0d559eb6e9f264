// The waveform display: columns drawn from synthetic stripes and probed on the canvas, the
// marks, the cursor, the vertical variant, zoom-box and scratch input, MIDI, the beat bar,
// a bend to standstill and a refresh after the deck dropped its stripe.
#include "gui/QZSoundDisplay.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "common/QZPointerList.h"
#include "fixtures/ControlProbes.h"
#include "fixtures/PaintLog.h"
#include "fixtures/SkinnedControlFixture.h"
#include "fixtures/SkinnedWindows.h"
#include "fixtures/WxToolkit.h"

namespace {

using kova::test::CanvasPixels;
using kova::test::ControlCalls;
using kova::test::ReadCanvas;
using kova::test::ShownSkinnedFrame;
using kova::test::ToolkitReady;

// Colours no grid cell of the test skin has (its cells all have blue 0x40).
const wxColour kData(0x00, 0xFF, 0x00);
const wxColour kCue(0xFF, 0x00, 0x00);
const wxColour kLoop(0x00, 0x00, 0xFF);
const wxColour kCursor(0xFF, 0xFF, 0x00);
const wxColour kFont(0xFF, 0x00, 0xFF);
// Marks are drawn with their alpha over nothing: colour x alpha.
const wxColour kCueDrawn(191, 0, 0);
const wxColour kLoopDrawn(0, 0, 191);
const wxColour kCursorDrawn(128, 128, 0);

constexpr int kWidth = 300;
constexpr int kHeight = 100;
constexpr float kQuiet = 0.5f;  // a level that draws half height

void RecordClick(int vertical, int tag, int deck) {
  ControlCalls().push_back("click v" + std::to_string(vertical) + " t" + std::to_string(tag) +
                           " d" + std::to_string(deck));
}
void RecordUnClick(int value, int tag, int deck) {
  ControlCalls().push_back("unclick " + std::to_string(value) + " t" + std::to_string(tag) + " d" +
                           std::to_string(deck));
}
void RecordFunction(int function, int, int) {
  ControlCalls().push_back("fn " + std::to_string(function));
}
void RecordMove(int vertical, int x, int y, int button, int, int) {
  ControlCalls().push_back("move v" + std::to_string(vertical) + " " + std::to_string(x) + "," +
                           std::to_string(y) + " b" + std::to_string(button));
}
void RecordMidi(int value, int x, int modifiers, int previous, int, int) {
  ControlCalls().push_back("midi " + std::to_string(value) + " x" + std::to_string(x) + " m" +
                           std::to_string(modifiers) + " p" + std::to_string(previous));
}
using kova::test::Calls;

// Rows (or, vertical, columns) of one view column that carry the data colour.
struct Ink {
  int first = -1;
  int last = -1;
  int count = 0;
};
Ink DataInk(const CanvasPixels& canvas, int column, bool vertical = false) {
  Ink ink;
  const int cross = vertical ? canvas.width : canvas.height;
  for (int i = 0; i < cross; ++i) {
    const wxColour c = vertical ? canvas.At(i, column) : canvas.At(column, i);
    if (c != kData) continue;
    if (ink.first < 0) ink.first = i;
    ink.last = i;
    ++ink.count;
  }
  return ink;
}

class SoundDisplayTest : public kova::test::SkinnedControlFixture {
 protected:
  // A display over the skin's grid with the test colours; extra attributes added or replaced.
  CQZSoundDisplay* Make(int width = kWidth, int height = kHeight,
                        std::initializer_list<std::pair<const char*, std::string>> extra = {},
                        int deck = 0) {
    auto* d = new CQZSoundDisplay(frame_->window(), 365, deck);
    d->SetTag(0);
    CQZParameterList params;
    params.SetInt("posx", 0);
    params.SetInt("posy", 0);
    params.SetInt("width", width);
    params.SetInt("height", height);
    params.SetInt("upx", 0);
    params.SetInt("upy", 0);
    params.SetStr("datacolor", "#00FF00");
    params.SetStr("cuecolor", "#FF0000");
    params.SetStr("loopcolor", "#0000FF");
    params.SetStr("cursorcolor", "#FFFF00");
    params.SetStr("fontcolor", "#FF00FF");
    params.SetInt("fontsize", 3);
    for (const auto& [name, value] : extra) params.SetStr(name, value.c_str());
    d->RefreshCoordinates(&params);
    d->waveformData.zoom = 1;
    return d;
  }
  // A stripe of length values at the quiet level.
  static std::vector<float> Stripe(int length) { return std::vector<float>(length, kQuiet); }
};

// Full height spans 1..98 of 100, three quarters 13..86, the quiet half 25..74: a line's
// ends lie on pixel centres and may take the pixel on either side.
void ExpectSpan(const Ink& ink, int top, int bottom, const std::string& what) {
  EXPECT_NEAR(ink.first, top, 1) << what;
  EXPECT_NEAR(ink.last, bottom, 1) << what;
  EXPECT_EQ(ink.count, ink.last - ink.first + 1) << what << ": one unbroken line";
}
void ExpectCentreLine(const Ink& ink, const std::string& what) {
  EXPECT_GE(ink.first, 48) << what;
  EXPECT_LE(ink.last, 51) << what;
  EXPECT_GE(ink.count, 1) << what;
  EXPECT_LE(ink.count, 2) << what;
}

TEST_F(SoundDisplayTest, WithoutATrackEveryColumnShowsTheCentreLineOnly) {
  CQZSoundDisplay* d =
      Make(kWidth, kHeight, {{"dontshowcursor", "yes"}, {"dontshowzoombuttons", "yes"}});
  d->updatePos(nullptr, 12345, 99999, 1.5, 0, 0, 0, 0, 0);
  const CanvasPixels canvas = ReadCanvas(d);
  for (int c = 0; c < kWidth; ++c)
    ExpectCentreLine(DataInk(canvas, c), "column " + std::to_string(c));
  // Position and length count as 0 and the speed as 1: the view starts a cursor's width
  // before the (empty) track.
  EXPECT_EQ(d->waveformData.position, -d->waveformData.cursorColumn);
  EXPECT_EQ(d->waveformData.length, 0);
  EXPECT_EQ(kova::test::CountColour(canvas, kCueDrawn, 2), 0);
  EXPECT_EQ(kova::test::CountColour(canvas, kLoopDrawn, 2), 0);
}

TEST_F(SoundDisplayTest, WithoutATrackTheCursorAndZoomBoxesStillShow) {
  CQZSoundDisplay* d = Make();
  d->updatePos(nullptr, 0, 0, 1.0, 0, 0, 0, 0, 0);
  const CanvasPixels canvas = ReadCanvas(d);
  // Marks span the cross axis from 0 to its last pixel's top edge: rows 0 to 98.
  EXPECT_EQ(kova::test::CountColour(canvas, kCursorDrawn, 3, wxRect(kWidth / 3, 0, 1, kHeight)),
            kHeight - 1);
  // The minus of the first zoom box, in the data colour at alpha 0.75.
  EXPECT_GT(kova::test::CountColour(canvas, wxColour(0, 191, 0), 3,
                                    wxRect(kWidth - 27, kHeight - 10, 7, 3)),
            3);
}

TEST_F(SoundDisplayTest, LevelsAndBeatMarksByColumn) {
  CQZSoundDisplay* d =
      Make(kWidth, kHeight, {{"dontshowcursor", "yes"}, {"dontshowzoombuttons", "yes"}});
  const int cursor = d->waveformData.cursorColumn;
  ASSERT_EQ(cursor, kWidth / 3);
  const int position = 5000;
  // Zoom 1 at normal speed: column c reads stripe[position - cursor + c].
  const int origin = position - cursor;
  std::vector<float> stripe = Stripe(20000);
  stripe[origin + 40] = 55.0f;   // a mark: full height
  stripe[origin + 60] = 65.0f;   // a mark above 60: three quarters
  stripe[origin + 80] = 3.0f;    // above 1 but no mark: full height
  stripe[origin + 120] = 55.0f;  // adjacent marks: only the first shows
  stripe[origin + 121] = 57.0f;
  stripe[origin + 140] = -4.0f;  // below 0: the centre line
  d->updatePos(stripe.data(), position, 20000, 1.0, 0, 0, 0, 0, 0);
  EXPECT_EQ(d->waveformData.position, origin);

  const CanvasPixels canvas = ReadCanvas(d);
  ExpectSpan(DataInk(canvas, 40), 1, 98, "mark 55");
  ExpectSpan(DataInk(canvas, 60), 13, 86, "mark 65");
  ExpectSpan(DataInk(canvas, 80), 1, 98, "level 3");
  ExpectSpan(DataInk(canvas, 120), 1, 98, "first of adjacent marks");
  ExpectCentreLine(DataInk(canvas, 121), "second of adjacent marks");
  ExpectSpan(DataInk(canvas, 122), 25, 74, "the column after them");
  ExpectCentreLine(DataInk(canvas, 140), "negative level");
  ExpectSpan(DataInk(canvas, 10), 25, 74, "quiet");
}

TEST_F(SoundDisplayTest, TheViewStartsAndEndsWithTheTrack) {
  CQZSoundDisplay* d =
      Make(kWidth, kHeight, {{"dontshowcursor", "yes"}, {"dontshowzoombuttons", "yes"}});
  const int cursor = d->waveformData.cursorColumn;
  // Position 30 at zoom 1: columns before cursor - 30 lie before the track.
  std::vector<float> stripe = Stripe(150);
  d->updatePos(stripe.data(), 30, 150, 1.0, 0, 0, 0, 0, 0);
  const CanvasPixels canvas = ReadCanvas(d);
  const int trackStart = cursor - 30;
  for (int c = 0; c < kWidth; ++c) {
    const int index = c - trackStart;
    // A column whose range reaches the end (index + 1 >= length) and all right of it.
    const bool inside = index >= 0 && index + 1 < 150;
    if (inside) {
      ExpectSpan(DataInk(canvas, c), 25, 74, "column " + std::to_string(c));
    } else {
      ExpectCentreLine(DataInk(canvas, c), "column " + std::to_string(c));
    }
  }
}

TEST_F(SoundDisplayTest, SpeedAndZoomSetHowManyValuesAColumnCovers) {
  struct Case {
    int zoom;
    double speed;
  };
  for (const Case& k : {Case{1, 2.0}, Case{4, 1.0}, Case{8, 0.5}}) {
    SCOPED_TRACE("zoom " + std::to_string(k.zoom) + " speed " + std::to_string(k.speed));
    CQZSoundDisplay* d =
        Make(kWidth, kHeight, {{"dontshowcursor", "yes"}, {"dontshowzoombuttons", "yes"}});
    d->waveformData.zoom = k.zoom;
    std::vector<float> stripe = Stripe(40000);
    const int position = 16000;
    // Prime the view start, then put a mark where column 200 reads.
    d->updatePos(stripe.data(), position, 40000, k.speed, 0, 0, 0, 0, 0);
    const double start = d->waveformData.position;
    const long first = std::lrint(k.zoom * (200 * k.speed + start));
    stripe[first] = 55.0f;
    d->updatePos(stripe.data(), position, 40000, k.speed, 0, 0, 0, 0, 0);
    const CanvasPixels canvas = ReadCanvas(d);
    ExpectSpan(DataInk(canvas, 200), 1, 98, "marked column");
    ExpectSpan(DataInk(canvas, 199), 25, 74, "column before");
    ExpectSpan(DataInk(canvas, 201), 25, 74, "column after");
    delete d;
  }
}

TEST_F(SoundDisplayTest, ABendToStandstillStillDraws) {
  CQZSoundDisplay* d =
      Make(kWidth, kHeight, {{"dontshowcursor", "yes"}, {"dontshowzoombuttons", "yes"}});
  std::vector<float> stripe = Stripe(20000);
  for (double speed : {0.0, -0.0, std::nan("")}) {
    d->updatePos(stripe.data(), 10000, 20000, speed, 10100, 0, 0, 0, 0);
    // Drawn as at the smallest scale: 0.01 values a column.
    EXPECT_EQ(d->waveformData.position, std::lrint(0.01 * std::floor((10000 - 100 * 0.01) / 0.01)));
    const CanvasPixels canvas = ReadCanvas(d);
    ExpectSpan(DataInk(canvas, 5), 25, 74, "a column at standstill");
  }
}

TEST_F(SoundDisplayTest, CueAndLoopMarksLieWhereTheirPositionsFall) {
  CQZSoundDisplay* d =
      Make(kWidth, kHeight, {{"dontshowcursor", "yes"}, {"dontshowzoombuttons", "yes"}});
  d->waveformData.zoom = 2;
  std::vector<float> stripe = Stripe(40000);
  const int position = 2000;
  d->updatePos(stripe.data(), position, 40000, 1.0, 2100, 1, 0, 2200, 2300);
  const int start = d->waveformData.position;
  const int cueColumn = 2100 / 2 - start;
  const int loopInColumn = 2200 / 2 - start;
  const int loopOutColumn = 2300 / 2 - start;
  const CanvasPixels canvas = ReadCanvas(d);
  auto columnHas = [&](const wxColour& colour, int column) {
    return kova::test::CountColour(canvas, colour, 3, wxRect(column, 0, 1, kHeight));
  };
  // A mark spans the cross axis from 0 to K - 1: rows 0 to 98 in full.
  EXPECT_EQ(columnHas(kCueDrawn, cueColumn), kHeight - 1) << "the cue line spans the display";
  EXPECT_EQ(columnHas(kLoopDrawn, loopInColumn), kHeight - 1);
  EXPECT_EQ(columnHas(kLoopDrawn, loopOutColumn), kHeight - 1);
  // The loop start's ticks point right, the loop end's left.
  EXPECT_GT(kova::test::CountColour(canvas, kLoopDrawn, 3, wxRect(loopInColumn + 1, 0, 3, 3)), 0);
  EXPECT_EQ(kova::test::CountColour(canvas, kLoopDrawn, 3, wxRect(loopInColumn - 4, 0, 3, 3)), 0);
  EXPECT_GT(kova::test::CountColour(canvas, kLoopDrawn, 3, wxRect(loopOutColumn - 3, 0, 3, 3)), 0);
  EXPECT_EQ(kova::test::CountColour(canvas, kLoopDrawn, 3, wxRect(loopOutColumn + 2, 0, 3, 3)), 0);

  // A loop start awaiting its end shows the start only.
  d->updatePos(stripe.data(), position, 40000, 1.0, 0, 0, 1, 2200, 2300);
  const CanvasPixels armed = ReadCanvas(d);
  EXPECT_EQ(kova::test::CountColour(armed, kLoopDrawn, 3, wxRect(loopInColumn, 0, 1, kHeight)),
            kHeight - 1);
  EXPECT_EQ(kova::test::CountColour(armed, kLoopDrawn, 3, wxRect(loopOutColumn, 0, 1, kHeight)), 0);
  EXPECT_EQ(kova::test::CountColour(armed, kCueDrawn, 3), 0) << "cue 0 draws no line";
}

TEST_F(SoundDisplayTest, TheCursorColumnComesFromTheSkinOrAThird) {
  struct Case {
    const char* cursorpos;  // null: absent
    int width, height;
    int expected;
  };
  const Case cases[] = {
      {nullptr, 300, 100, 100}, {"-5", 300, 100, 100},  {"300", 300, 100, 100},
      {"299", 300, 100, 299},   {"0", 300, 100, 0},     {"40", 300, 100, 40},
      {nullptr, 100, 300, 100}, {"250", 100, 300, 250},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.cursorpos ? k.cursorpos : "absent");
    CQZSoundDisplay* d = k.cursorpos ? Make(k.width, k.height, {{"cursorpos", k.cursorpos}})
                                     : Make(k.width, k.height);
    EXPECT_EQ(d->waveformData.cursorColumn, k.expected);
    d->updatePos(nullptr, 0, 0, 1.0, 0, 0, 0, 0, 0);
    const CanvasPixels canvas = ReadCanvas(d);
    const bool vertical = k.height > k.width;
    const wxRect line =
        vertical ? wxRect(0, k.expected, k.width - 30, 1) : wxRect(k.expected, 0, 1, k.height - 15);
    EXPECT_EQ(kova::test::CountColour(canvas, kCursorDrawn, 3, line), line.width * line.height);
    delete d;
  }
}

TEST_F(SoundDisplayTest, AVerticalDisplayRunsItsColumnsDown) {
  const int w = 100, h = 300;
  CQZSoundDisplay* d = Make(w, h, {{"dontshowcursor", "yes"}, {"dontshowzoombuttons", "yes"}});
  EXPECT_EQ(d->waveformData.vertical, 1);
  EXPECT_EQ(d->waveformData.cursorColumn, 100);
  std::vector<float> stripe = Stripe(5000);
  const int origin = 2000 - 100;
  stripe[origin + 50] = 55.0f;
  d->updatePos(stripe.data(), 2000, 5000, 1.0, (origin + 150), 0, 0, 0, 0);
  const CanvasPixels canvas = ReadCanvas(d);
  ExpectSpan(DataInk(canvas, 50, true), 1, 98, "marked row");
  ExpectSpan(DataInk(canvas, 20, true), 25, 74, "quiet row");
  // The cue mark is a horizontal line.
  EXPECT_EQ(kova::test::CountColour(canvas, kCueDrawn, 3, wxRect(0, 150, w, 1)), w - 1);
}

TEST_F(SoundDisplayTest, ZoomBoxesStayAtTheBottomRightInAVerticalDisplay) {
  CQZSoundDisplay* d = Make(100, 300);
  d->OnDisplayFunction = RecordFunction;
  d->OnLeftClick = RecordClick;
  d->EmulateAction(kQZInputPress, 0, 100 - 28, 300 - 13, 1, -1, 0, -1, -1, -1, L' ', 0);
  d->EmulateAction(kQZInputRelease, 0, 100 - 28, 300 - 13, 1, -1, 0, -1, -1, -1, L' ', 0);
  d->EmulateAction(kQZInputPress, 0, 10, 10, 1, -1, 0, -1, -1, -1, L' ', 0);
  d->EmulateAction(kQZInputRelease, 0, 10, 10, 1, -1, 0, -1, -1, -1, L' ', 0);
  EXPECT_EQ(ControlCalls(), (Calls{"fn 1", "click v1 t0 d0"}));
}

void Press(CQZSoundDisplay* d, int kind, int x, int y, int button) {
  d->EmulateAction(kind, 0, x, y, button, -1, 0, -1, -1, -1, L' ', d->GetDeck());
}

TEST_F(SoundDisplayTest, PressesGiveDisplayFunctionsOrAScratch) {
  CQZSoundDisplay* d = Make();
  d->OnLeftClick = RecordClick;
  d->OnLeftUnClick = RecordUnClick;
  d->OnDisplayFunction = RecordFunction;
  const int w = kWidth, h = kHeight;
  struct Case {
    int x, y, button;
    Calls calls;
  };
  const Case cases[] = {
      {w - 28, h - 13, 1, {"fn 1"}},  // corners of the first box's press area
      {w - 19, h - 4, 1, {"fn 1"}},
      {w - 15, h - 13, 1, {"fn 2"}},  // the second box's
      {w - 6, h - 4, 1, {"fn 2"}},
      {w - 29, h - 13, 1, {"click v0 t0 d0", "unclick 0 t0 d0"}},  // just outside
      {w - 18, h - 8, 1, {"click v0 t0 d0", "unclick 0 t0 d0"}},   // between the boxes
      {w - 10, h - 3, 1, {"click v0 t0 d0", "unclick 0 t0 d0"}},   // below them
      {10, 10, 3, {"fn 5", "fn 6"}},                               // right button anywhere
  };
  for (const Case& k : cases) {
    ControlCalls().clear();
    Press(d, kQZInputPress, k.x, k.y, k.button);
    Press(d, kQZInputRelease, k.x, k.y, k.button);
    EXPECT_EQ(ControlCalls(), k.calls) << k.x << "," << k.y << " button " << k.button;
    EXPECT_EQ(d->GetPressState(), 0);
    EXPECT_FALSE(d->HasCapture());
  }
  // A right press that leaves the display ends there.
  ControlCalls().clear();
  Press(d, kQZInputPress, 10, 10, 3);
  Press(d, kQZInputLeave, 10, 10, 0);
  Press(d, kQZInputRelease, 10, 10, 3);
  EXPECT_EQ(ControlCalls(), (Calls{"fn 5", "fn 6", "fn 6"}));
}

TEST_F(SoundDisplayTest, TheAlternativeDisplayHasNoDisplayFunctions) {
  CQZSoundDisplay* d = Make(kWidth, kHeight, {}, 1);
  d->SetTag(1);
  d->OnLeftClick = RecordClick;
  d->OnLeftUnClick = RecordUnClick;
  d->OnMove = RecordMove;
  Press(d, kQZInputPress, kWidth - 24, kHeight - 8, 1);
  Press(d, kQZInputRelease, kWidth - 24, kHeight - 8, 1);
  Press(d, kQZInputPress, kWidth - 10, kHeight - 8, 1);
  Press(d, kQZInputRelease, kWidth - 10, kHeight - 8, 1);
  Press(d, kQZInputPress, 20, 20, 3);
  Press(d, kQZInputRelease, 20, 20, 3);
  EXPECT_TRUE(ControlCalls().empty()) << ControlCalls().front();
  Press(d, kQZInputPress, 20, 20, 1);
  Press(d, kQZInputMotion, 25, 21, 1);
  Press(d, kQZInputRelease, 25, 21, 1);
  EXPECT_EQ(ControlCalls(), (Calls{"click v0 t1 d1", "move v0 25,21 b1", "unclick 0 t1 d1"}));
}

TEST_F(SoundDisplayTest, HiddenZoomBoxesMakeEveryLeftPressAScratch) {
  CQZSoundDisplay* d = Make(kWidth, kHeight, {{"dontshowzoombuttons", "yes"}});
  d->OnLeftClick = RecordClick;
  d->OnDisplayFunction = RecordFunction;
  Press(d, kQZInputPress, kWidth - 24, kHeight - 8, 1);
  Press(d, kQZInputRelease, kWidth - 24, kHeight - 8, 1);
  Press(d, kQZInputPress, 20, 20, 3);
  Press(d, kQZInputRelease, 20, 20, 3);
  EXPECT_EQ(ControlCalls(), (Calls{"click v0 t0 d0"}));
}

TEST_F(SoundDisplayTest, LosingTheCaptureEndsAScratchButNotAZoomPress) {
  CQZSoundDisplay* d = Make();
  d->OnLeftClick = RecordClick;
  d->OnLeftUnClick = RecordUnClick;
  d->OnDisplayFunction = RecordFunction;
  Press(d, kQZInputPress, 30, 30, 1);
  EXPECT_TRUE(d->HasCapture());
  d->ReleaseMouse();
  wxMouseCaptureLostEvent lost(d->GetId());
  d->OnMouseCaptureLost(lost);
  EXPECT_EQ(ControlCalls(), (Calls{"click v0 t0 d0", "unclick 0 t0 d0"}));

  ControlCalls().clear();
  Press(d, kQZInputPress, kWidth - 24, kHeight - 8, 1);
  d->ReleaseMouse();
  d->OnMouseCaptureLost(lost);
  EXPECT_EQ(d->GetPressState(), 0);
  Press(d, kQZInputRelease, kWidth - 24, kHeight - 8, 1);
  EXPECT_EQ(ControlCalls(), (Calls{"fn 1", "unclick 0 t0 d0"}))
      << "after the press state was cleared a release ends as a scratch would";
}

TEST_F(SoundDisplayTest, MidiControllerChangesCarryThePreviousValue) {
  CQZSoundDisplay* d = Make();
  d->OnMIDIControl = RecordMidi;
  auto midi = [&](int status, int value, int button, int kind = 7) {
    d->EmulateAction(kQZInputMidi, status, kind, 0, button, -1, 0, 0, 0, value, L' ', 0);
  };
  midi(176, 64, 0);
  midi(176, 66, 0);
  midi(176, 1, kQZRelativeMidiMarker, 2);
  midi(144, 70, 0);  // a note: nothing
  midi(177, 70, 0);  // a controller on channel 2: nothing
  midi(176, 3, 0);
  EXPECT_EQ(ControlCalls(), (Calls{"midi 64 x7 m0 p-1", "midi 66 x7 m0 p64", "midi 1 x2 m0 p-100",
                                   "midi 3 x7 m0 p1"}));
  EXPECT_EQ(d->GetLastMidiValue(), 3);
  // Without a callback the value is still kept.
  d->OnMIDIControl = nullptr;
  midi(176, 90, 0);
  EXPECT_EQ(d->GetLastMidiValue(), 90);
}

TEST_F(SoundDisplayTest, BeatBarLengths) {
  struct Case {
    float d;
    int length;
  };
  for (const Case& k : {Case{0.3f, 12}, Case{-0.7f, -20}, Case{0.5f, 20}, Case{-0.5f, -20},
                        Case{0.0f, 0}, Case{-0.1f, -4}, Case{0.49f, 20}}) {
    EXPECT_EQ(CQZSoundDisplay::BeatBarLength(k.d), k.length) << k.d;
  }
}

TEST_F(SoundDisplayTest, TheBeatBarIsDrawnFromTheIndicatorsMiddle) {
  const int bx = 100, by = 20;
  CQZSoundDisplay* d = Make(kWidth, kHeight,
                            {{"beatdiffvisible", "yes"},
                             {"beatdiffx", std::to_string(bx)},
                             {"beatdiffy", std::to_string(by)},
                             {"dontshowtext", "yes"}});
  std::vector<float> stripe(20000, 0.0f);
  struct Case {
    float phase;
    int left, width;
  };
  for (const Case& k : {Case{0.3f, bx + 20, 12}, Case{-0.7f, bx, 20}}) {
    d->UpdateBeatDifference(k.phase, 0, 0, 0, 0, 2);
    d->updatePos(stripe.data(), 10000, 20000, 1.0, 0, 0, 0, 0, 0);
    const CanvasPixels canvas = ReadCanvas(d);
    const kova::test::InkBox bar =
        kova::test::FindInk(canvas, kCursor, 0, wxRect(bx, by + 1, 40, 3));
    EXPECT_EQ(bar.left, k.left) << k.phase;
    EXPECT_EQ(bar.width(), k.width) << k.phase;
    EXPECT_EQ(bar.height(), 3) << k.phase;
  }
}

TEST_F(SoundDisplayTest, TheCaptionAndBeatLabelsUseTheirColours) {
  CQZSoundDisplay* d = Make(kWidth, kHeight,
                            {{"beatdiffvisible", "yes"},
                             {"beatdiffx", "200"},
                             {"beatdiffy", "10"},
                             {"dontshowzoombuttons", "yes"},
                             {"dontshowcursor", "yes"}});
  d->UpdateString("Track");
  d->UpdateBeatDifference(0, 0, 0, 0, 0, 1);
  std::vector<float> stripe(20000, 0.0f);
  d->updatePos(stripe.data(), 10000, 20000, 1.0, 0, 0, 0, 0, 0);
  const CanvasPixels canvas = ReadCanvas(d);
  // The caption sits at the bottom left; the labels above it, label 2 in the cursor colour.
  const kova::test::InkBox caption =
      kova::test::FindInk(canvas, kFont, 60, wxRect(0, kHeight - 14, 100, 14));
  EXPECT_FALSE(caption.empty());
  const kova::test::InkBox lit =
      kova::test::FindInk(canvas, kCursor, 60, wxRect(0, kHeight - 30, 100, 16));
  EXPECT_FALSE(lit.empty());
  EXPECT_GE(lit.left, 20);
  EXPECT_LT(lit.right, 34);
}

// The caption and the beat numbers are drawn over the scrolling waveform on every pass from
// kept pictures: the display looks exactly as with each text drawn anew by the canvas DC.
TEST_F(SoundDisplayTest, KeptLabelsLookAsTextDrawnAnewOnEveryPass) {
  const std::initializer_list<std::pair<const char*, std::string>> look = {
      {"beatdiffvisible", "yes"}, {"beatdiffx", "200"}, {"beatdiffy", "10"}};
  CQZSoundDisplay* labelled = Make(kWidth, kHeight, look);
  // The bare display draws no text: the same picture, with the texts drawn on it here.
  CQZSoundDisplay* bare = Make(kWidth, kHeight,
                               {{"beatdiffvisible", "yes"},
                                {"beatdiffx", "200"},
                                {"beatdiffy", "10"},
                                {"dontshowtext", "yes"}});
  std::vector<float> stripe(40000);
  for (size_t i = 0; i < stripe.size(); ++i) stripe[i] = 0.2f + 0.7f * ((i * 37) % 101) / 100.0f;
  const wxColour font = kFont, cursor = kCursor;
  const wxString captions[] = {"Track", "", "Loading 42 %"};
  for (int pass = 0; pass < 12; ++pass) {
    const wxString caption = captions[pass % 3];
    const int beat = pass % 4;
    labelled->UpdateString(caption);
    labelled->UpdateBeatDifference(0.1f * (pass % 5), 0, 0, 0, 0, beat);
    bare->UpdateBeatDifference(0.1f * (pass % 5), 0, 0, 0, 0, beat);
    const int position = 10000 + pass * 137;
    labelled->updatePos(stripe.data(), position, 40000, 1.08, 0, 0, 0, 0, 0);
    bare->updatePos(stripe.data(), position, 40000, 1.08, 0, 0, 0, 0, 0);
    wxMemoryDC& dc = bare->GetCanvasDC();
    dc.SetBackgroundMode(wxBRUSHSTYLE_TRANSPARENT);
    if (!caption.empty()) {
      dc.SetTextForeground(font);
      dc.DrawText(caption, 10, kHeight - 12);
    }
    const int y = caption.empty() ? kHeight - 12 : kHeight - 28;
    for (int n = 1; n <= 4; ++n) {
      dc.SetTextForeground(n - 1 == beat ? cursor : font);
      dc.DrawText(wxString::Format("%d", n), 10 + (n - 1) * 12, y);
    }
    const CanvasPixels want = ReadCanvas(bare);
    const CanvasPixels got = ReadCanvas(labelled);
    int differing = 0;
    for (int py = 0; py < kHeight; ++py) {
      for (int px = 0; px < kWidth; ++px) differing += got.At(px, py) != want.At(px, py);
    }
    EXPECT_EQ(differing, 0) << "pass " << pass;
    EXPECT_FALSE(kova::test::FindInk(got, cursor, 60, wxRect(0, y - 2, 60, 16)).empty())
        << "pass " << pass << ": the current beat's number shows";
  }
}

TEST_F(SoundDisplayTest, ARefreshAfterTheDeckDroppedItsStripeReadsNothingOfIt) {
  CQZSoundDisplay* d = Make();
  auto* stripe = new float[20000];
  std::fill(stripe, stripe + 20000, kQuiet);
  d->updatePos(stripe, 10000, 20000, 1.0, 10050, 0, 0, 0, 0);
  delete[] stripe;  // the deck loads another track under its display lock
  CQZParameterList params;
  params.SetInt("posx", 0);
  params.SetInt("posy", 0);
  params.SetInt("width", kWidth);
  params.SetInt("height", kHeight);
  params.SetStr("datacolor", "#00FF00");
  params.SetStr("cuecolor", "#FF0000");
  d->RefreshCoordinates(&params);  // under AddressSanitizer a read of the old array fails
  EXPECT_TRUE(d->IsAwaitingUpdate());
  const CanvasPixels canvas = ReadCanvas(d);
  for (int c : {0, 50, 150, 299})
    ExpectCentreLine(DataInk(canvas, c), "column " + std::to_string(c));
  EXPECT_EQ(kova::test::CountColour(canvas, kCueDrawn, 2), 0);
  EXPECT_EQ(kova::test::CountColour(canvas, kCursorDrawn, 2), 0);

  std::vector<float> next = Stripe(20000);
  d->updatePos(next.data(), 10000, 20000, 1.0, 10050, 0, 0, 0, 0);
  EXPECT_FALSE(d->IsAwaitingUpdate());
  const CanvasPixels after = ReadCanvas(d);
  ExpectSpan(DataInk(after, 20), 25, 74, "drawn again");
  EXPECT_GT(kova::test::CountColour(after, kCueDrawn, 2), 0);
}

TEST_F(SoundDisplayTest, MissingColoursDrawBlackAndNothingIsDrawnBeforeARefresh) {
  auto* bare = new CQZSoundDisplay(frame_->window(), 365, 0);
  bare->updatePos(nullptr, 0, 0, 1.0, 0, 0, 0, 0, 0);  // before any skin: nothing happens
  EXPECT_FALSE(bare->IsPlaced());
  CQZParameterList params;
  params.SetInt("posx", 0);
  params.SetInt("posy", 0);
  params.SetInt("width", 200);
  params.SetInt("height", 60);
  params.SetStr("datacolor", "#00FF0");  // malformed
  bare->RefreshCoordinates(&params);
  EXPECT_EQ(bare->waveformData.dataColour[0], 0.0f);
  EXPECT_EQ(bare->waveformData.dataColour[1], 0.0f);
  EXPECT_FALSE(bare->GetDataColour().IsOk());
  bare->updatePos(nullptr, 0, 0, 1.0, 0, 0, 0, 0, 0);
  const CanvasPixels canvas = ReadCanvas(bare);
  EXPECT_TRUE(canvas.At(5, 29) == *wxBLACK || canvas.At(5, 30) == *wxBLACK)
      << "the centre line in black";
}

TEST(WaveformData, ResetGivesTheDocumentedStart) {
  QZWaveformPrivateData d;
  resetWaveformPrivateData(&d);
  EXPECT_EQ(d.width, 100);
  EXPECT_EQ(d.height, 100);
  EXPECT_EQ(d.stripes, nullptr);
  EXPECT_EQ(d.speedScale, 1.0);
  EXPECT_EQ(d.viewStartIndex, -1);
  EXPECT_EQ(d.lastLevel, -1.0f);
  EXPECT_EQ(d.zoom, 3);
  EXPECT_EQ(d.cursorColumn, 1);
}

// The display tick draws a paused deck's waveform every other pass: the same view repaints
// nothing, and a moved cue point repaints only the columns around its old and new marks.
// A paused deck's view is handed the same again and again; while its track loads or is
// analysed, the stripe fills in under the same pointer, and what fills in within the view
// shows at once, also at the view's two ends.
TEST_F(SoundDisplayTest, AStripeFillingInUnderAPausedViewShows) {
  for (const double speed : {1.0, 1.08, 0.5}) {
    CQZSoundDisplay* d = Make();
    d->waveformData.zoom = 3;
    std::vector<float> stripe(60000, 0.0f);
    const int position = 9000;  // stripe values a column: zoom x speed
    d->updatePos(stripe.data(), position, 60000, speed, 0, 0, 0, 0, 0);
    d->updatePos(stripe.data(), position, 60000, speed, 0, 0, 0, 0, 0);
    const int start = d->waveformData.viewStartIndex;  // in columns of zoom values
    for (const int column : {0, 150, kWidth - 2}) {
      const long index = std::lrint(3 * (column * speed + start));
      for (long i = index; i < index + 3; ++i) stripe[i] = kQuiet;
      d->updatePos(stripe.data(), position, 60000, speed, 0, 0, 0, 0, 0);
      ExpectSpan(DataInk(ReadCanvas(d), column), 25, 74,
                 "speed " + std::to_string(speed) + " column " + std::to_string(column));
    }
    // Beyond the view's end nothing shows.
    kova::test::PaintLog log(d);
    const long beyond = std::lrint(3 * ((kWidth + 20) * speed + start));
    for (long i = beyond; i < beyond + 30; ++i) stripe[i] = kQuiet;
    EXPECT_EQ(log.PaintsAfter(
                  [&] { d->updatePos(stripe.data(), position, 60000, speed, 0, 0, 0, 0, 0); }),
              0);
  }
}

TEST_F(SoundDisplayTest, OnlyTheChangedPartOfTheWaveformIsRepainted) {
  CQZSoundDisplay* d = Make();
  std::vector<float> stripe = Stripe(20000);
  d->updatePos(stripe.data(), 5000, 20000, 1.0, 5100, 0, 0, 0, 0);
  kova::test::PaintLog log(d);
  EXPECT_EQ(
      log.PaintsAfter([&] { d->updatePos(stripe.data(), 5000, 20000, 1.0, 5100, 0, 0, 0, 0); }), 0);

  EXPECT_GT(
      log.PaintsAfter([&] { d->updatePos(stripe.data(), 5000, 20000, 1.0, 5150, 0, 0, 0, 0); }), 0);
  const wxRect cueColumns = log.box();
  EXPECT_GE(cueColumns.GetWidth(), 50) << "from the old mark to the new one";
  EXPECT_LT(cueColumns.GetWidth(), kWidth / 2);
  EXPECT_GT(cueColumns.GetHeight(), kHeight / 2) << "the mark runs down the view";

  EXPECT_GT(log.PaintsAfter([&] {
    d->updatePos(stripe.data(), 5000, 20000, 1.0, 5150, 0, 0, 0, 0);
    d->UpdateString("Title");
    d->updatePos(stripe.data(), 5000, 20000, 1.0, 5150, 0, 0, 0, 0);
  }),
            0)
      << "a new caption";
}

}  // namespace
