// The skinned VU meter: levels on the scale, the falling bar and the peak hold, gradient
// and image looks, and the indicator style's alternate lines.
#include "gui/QZVUMeter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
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

using kova::test::AllColour;
using kova::test::CanvasPixels;
using kova::test::ReadCanvas;
using kova::test::SameColour;
using kova::test::ShownSkinnedFrame;
using kova::test::ToColour;
using kova::test::ToolkitReady;
namespace skin = kova::testskin;

class VUMeterTest : public kova::test::SkinnedControlFixture {
 protected:
  CQZVUMeter* Meter(const char* action, int deck,
                    std::initializer_list<std::pair<const char*, std::string>> c = {}) {
    auto* m = new CQZVUMeter(frame_->window(), 40, deck);
    CQZParameterList params;
    EXPECT_TRUE(kova::test::TestSkinElementWith(action, deck, c, params));
    m->RefreshCoordinates(&params);
    return m;
  }
  // The test skin's vertical meter (20 x 150, the lit picture over the dark one).
  CQZVUMeter* Vertical(std::initializer_list<std::pair<const char*, std::string>> c = {}) {
    return Meter("vm_deck", 0, c);
  }
  // The horizontal one (150 x 20).
  CQZVUMeter* Horizontal(std::initializer_list<std::pair<const char*, std::string>> c = {}) {
    return Meter("vm_masterl", -1, c);
  }
  // A meter of the given size drawn with colours.
  CQZVUMeter* Coloured(int w, int h, std::initializer_list<std::pair<const char*, std::string>> c) {
    auto* m = new CQZVUMeter(frame_->window(), 40, 0);
    CQZParameterList params;
    params.SetInt("posx", 300);
    params.SetInt("posy", 100);
    params.SetInt("width", w);
    params.SetInt("height", h);
    for (const auto& [name, value] : c) params.SetStr(name, value.c_str());
    m->RefreshCoordinates(&params);
    return m;
  }
};

// The vertical lit picture's colour at row y: red over the top quarter, green below.
wxColour LitRow(int y) {
  return ToColour(y < skin::kMeterLit.h / 4 ? skin::kMeterLitHighColour : skin::kMeterLitLowColour);
}

TEST_F(VUMeterTest, ValuesAndLevelsAreStoredAsGiven) {
  CQZVUMeter* m = Vertical();
  m->SetValueDB(0.0f);
  EXPECT_FLOAT_EQ(m->GetValueDB(), 0.0f);
  m->SetValueDB(-20.5f);
  EXPECT_FLOAT_EQ(m->GetValueDB(), -20.5f);
  m->SetValue(150);
  EXPECT_EQ(m->GetValue(), 100);
  m->SetValue(-5);
  EXPECT_EQ(m->GetValue(), 0);
  // The value already stored draws nothing: the falling bar does not move.
  const int shown = m->GetShownLength();
  m->SetValue(0);
  EXPECT_EQ(m->GetShownLength(), shown);
  m->SetValue(1);
  EXPECT_EQ(m->GetShownLength(), shown - 2);
}

TEST_F(VUMeterTest, AFreshElementStartsAt23AndFallsTwoAnUpdate) {
  // 30 pixels: the level of a fresh element (0 dB + 9) reaches row 19, below 23.
  CQZVUMeter* m = Coloured(10, 30, {{"colorlow", "#00FF00"}});
  EXPECT_TRUE(m->IsLevelStyle());
  EXPECT_FALSE(m->IsHorizontal());
  EXPECT_EQ(m->GetShownLength(), 21);  // placing the element drew once
  std::vector<int> shown;
  for (int i = 0; i < 4; ++i) {
    m->SetValueDB(-100.0f);
    shown.push_back(m->GetShownLength());
  }
  EXPECT_EQ(shown, (std::vector<int>{19, 17, 15, 13}));
}

TEST_F(VUMeterTest, LevelsAboveEveryThresholdLightTheMeter) {
  // Vertical: every row but the top one (L - 1).
  CQZVUMeter* v = Vertical();
  v->SetValueDB(100.0f);
  EXPECT_EQ(v->GetShownLength(), skin::kMeterLit.h - 1);
  const CanvasPixels canvas = ReadCanvas(v);
  for (int y = 1; y < skin::kMeterLit.h; ++y) {
    ASSERT_TRUE(SameColour(canvas.At(5, y), LitRow(y))) << y;
  }
  EXPECT_TRUE(SameColour(canvas.At(5, 0), LitRow(0)));  // the peak line at the top row

  // Horizontal: the whole length.
  CQZVUMeter* h = Horizontal();
  h->SetValueDB(100.0f);
  EXPECT_EQ(h->GetShownLength(), skin::kHMeterLit.w);
  EXPECT_TRUE(SameColour(ReadCanvas(h).At(skin::kHMeterLit.w - 1, 10),
                         ToColour(skin::kMeterLitHighColour)));
  EXPECT_TRUE(SameColour(ReadCanvas(h).At(0, 10), ToColour(skin::kMeterLitLowColour)));

  // At or below the first threshold (-45 in dB + 9) nothing rises.
  CQZVUMeter* quiet = Vertical();
  for (int i = 0; i < 60; ++i) quiet->SetValueDB(-54.0f);
  EXPECT_EQ(quiet->GetShownLength(), 0);
}

TEST_F(VUMeterTest, PeakHoldsThenFallsEveryThirdUpdate) {
  CQZVUMeter* m = Vertical();
  m->SetValueDB(100.0f);
  ASSERT_EQ(m->GetPeak(), 149);
  std::vector<int> peaks;
  for (int update = 1; update <= 52; ++update) {
    m->SetValueDB(-100.0f);
    peaks.push_back(m->GetPeak());
  }
  for (int update = 1; update <= 45; ++update) EXPECT_EQ(peaks[update - 1], 149) << update;
  EXPECT_EQ(peaks[45], 148);
  EXPECT_EQ(peaks[47], 148);
  EXPECT_EQ(peaks[48], 147);
  EXPECT_EQ(peaks[51], 146);

  // In image mode the peak line comes from the lit image; the rest of the dark meter shows
  // the picture behind it (the meter is transparent).
  const CanvasPixels canvas = ReadCanvas(m);
  const int peakRow = skin::kMeterLit.h - 146 - 1;
  EXPECT_TRUE(SameColour(canvas.At(5, peakRow), LitRow(peakRow)));
  EXPECT_TRUE(SameColour(canvas.At(5, peakRow + 1), ToColour(skin::kMeterOffColour)));
  EXPECT_TRUE(SameColour(canvas.At(5, peakRow - 1), ToColour(skin::kMeterOffColour)));
}

TEST_F(VUMeterTest, StepSizeMovesBarAndPeakInSteps) {
  CQZVUMeter* m = Vertical({{"activestepsize", "4"}});
  m->SetValueDB(100.0f);
  EXPECT_EQ(m->GetShownLength(), 148);  // 149 to the nearest step
  EXPECT_EQ(m->GetPeak(), 148);
  for (int update = 1; update <= 60; ++update) {
    m->SetValueDB(-100.0f);
    EXPECT_EQ(m->GetPeak() % 4, 0) << update;
    const CanvasPixels canvas = ReadCanvas(m);
    // The lit bar is a whole number of steps high.
    int lit = 0;
    for (int y = 0; y < 150; ++y)
      lit += !SameColour(canvas.At(5, y), ToColour(skin::kMeterOffColour));
    EXPECT_EQ(lit % 4, 0) << update;
  }
}

TEST_F(VUMeterTest, OpaqueMetersAreBlackAndGradientsGoLowToHigh) {
  CQZVUMeter* m = Coloured(
      20, 100, {{"colorlow", "#00FF00"}, {"colormid", "#FFFF00"}, {"colorhigh", "#FF0000"}});
  for (int i = 0; i < 60; ++i) m->SetValueDB(-100.0f);
  // Black but for the falling peak's line.
  const int peakRow = 100 - m->GetPeak() - 1;
  ASSERT_GT(peakRow, 0);
  const CanvasPixels quiet = ReadCanvas(m);
  EXPECT_TRUE(AllColour(quiet, *wxBLACK, 0, wxRect(0, 0, 20, peakRow)));
  EXPECT_TRUE(AllColour(quiet, *wxBLACK, 0, wxRect(0, peakRow + 1, 20, 99 - peakRow)));
  EXPECT_FALSE(SameColour(quiet.At(5, peakRow), *wxBLACK));
  m->SetValueDB(100.0f);
  const CanvasPixels canvas = ReadCanvas(m);
  EXPECT_TRUE(SameColour(canvas.At(5, 99), wxColour(0, 0xFF, 0), 3));          // the bottom: low
  EXPECT_TRUE(SameColour(canvas.At(5, 99 - 75), wxColour(0xFF, 0xFF, 0), 3));  // the split: mid
  EXPECT_TRUE(SameColour(canvas.At(5, 0), wxColour(0xFF, 0, 0), 12));          // the peak: high
}

TEST_F(VUMeterTest, MetersBeyondTheScaleAndTinyOnesStayInside) {
  CQZVUMeter* wide = Coloured(400, 10, {{"colorlow", "#00FF00"}, {"colorhigh", "#FF0000"}});
  EXPECT_EQ(wide->GetScaleLength(), CQZVUMeter::kTableSize);
  wide->SetValueDB(100.0f);
  EXPECT_EQ(wide->GetShownLength(), CQZVUMeter::kTableSize);
  const CanvasPixels canvas = ReadCanvas(wide);
  EXPECT_TRUE(AllColour(canvas, *wxBLACK, 0, wxRect(301, 0, 99, 10)));

  for (int height : {2, 5, 8, 11}) {
    CQZVUMeter* tiny = Coloured(1, height, {{"colorlow", "#00FF00"}});
    for (int i = 0; i < 20; ++i) tiny->SetValueDB(-100.0f);  // the fresh bar of 23 falls
    tiny->SetValueDB(100.0f);
    EXPECT_EQ(tiny->GetShownLength(), height - 1) << height;
  }
}

TEST_F(VUMeterTest, SkinHeightsAtTheIntegerLimitsAreBroughtIntoRange) {
  for (const char* height : {"2147483647", "-2147483648", "99999999999"}) {
    CQZVUMeter* m = Coloured(8, 0, {{"height", height}, {"colorlow", "#00FF00"}});
    m->SetValueDB(100.0f);
    EXPECT_LE(m->GetScaleLength(), CQZVUMeter::kTableSize) << height;
    EXPECT_LE(m->GetShownLength(), CQZVUMeter::kTableSize) << height;
  }
}

TEST_F(VUMeterTest, AnIndicatorAtFiftyLightsTheOddRows51To99) {
  CQZVUMeter* m = Coloured(
      10, 100, {{"indicator", "yes"}, {"colorlow", "#FFFFFF"}, {"backcolorlow", "#000040"}});
  EXPECT_FALSE(m->IsLevelStyle());
  m->SetValue(50);
  const CanvasPixels canvas = ReadCanvas(m);
  std::vector<int> lit = kova::test::InkRows(canvas, *wxWHITE, 0);
  std::vector<int> expected;
  for (int y = 51; y <= 99; y += 2) expected.push_back(y);
  EXPECT_EQ(lit, expected);
  // Each line runs from x = 1 to W - 2 over the back colour.
  EXPECT_TRUE(AllColour(canvas, *wxWHITE, 0, wxRect(1, 51, 8, 1)));
  EXPECT_TRUE(SameColour(canvas.At(0, 51), wxColour(0, 0, 0x40)));
  EXPECT_TRUE(SameColour(canvas.At(9, 51), wxColour(0, 0, 0x40)));

  CQZVUMeter* h = Coloured(100, 10, {{"indicator", "yes"}, {"colorlow", "#FFFFFF"}});
  h->SetValue(10);  // v = lrint(9.9) = 10: columns 1, 3, .. 9
  const CanvasPixels row = ReadCanvas(h);
  for (int x = 0; x < 100; ++x) {
    EXPECT_EQ(SameColour(row.At(x, 5), *wxWHITE), x % 2 == 1 && x <= 10) << x;
  }
  h->SetValue(0);
  EXPECT_EQ(kova::test::CountColour(ReadCanvas(h), *wxWHITE, 0), 0);
}

// The display tick hands every meter a level each pass: only a level that moves the bar or
// the peak on screen repaints the meter.
TEST_F(VUMeterTest, OnlyALevelThatMovesTheBarOrThePeakRepaintsTheMeter) {
  CQZVUMeter* m = Vertical();
  // The fresh bar falls away, and the peak it left is held, then falls a pixel at a time.
  for (int i = 0; i < 1000; ++i) m->SetValueDB(-100.0f);
  kova::test::PaintLog log(m);
  const struct {
    float dB;
    int updates;
    bool repaints;
    const char* what;
  } rows[] = {
      {-100.0f, 5, false, "silence held"},
      {0.0f, 1, true, "a rise"},
      {0.0f, 5, false, "the same level held: bar and peak stay"},
      {-100.0f, 1, true, "a fall"},
  };
  for (const auto& row : rows) {
    const int paints = log.PaintsAfter([&] {
      for (int i = 0; i < row.updates; ++i) m->SetValueDB(row.dB);
    });
    EXPECT_EQ(paints > 0, row.repaints) << row.what;
  }
}

// A level that moves nothing on screen is not drawn: after every update, drawn or not, the
// canvas shows exactly the bar and the peak the meter holds.
TEST_F(VUMeterTest, TheCanvasShowsTheHeldBarAndPeakAfterEveryUpdate) {
  for (const char* step : {"1", "3"}) {
    CQZVUMeter* m = Vertical({{"activestepsize", step}});
    const int h = skin::kMeterLit.h;
    std::vector<float> levels;
    for (int i = 0; i < 30; ++i) levels.push_back(-100.0f);
    for (int i = 0; i < 4; ++i) levels.push_back(0.0f);
    for (int i = 0; i < 70; ++i) levels.push_back(-100.0f);
    for (int i = 0; i < 3; ++i) levels.push_back(-20.0f);
    for (int i = 0; i < 60; ++i) levels.push_back(-100.0f);
    for (size_t u = 0; u < levels.size(); ++u) {
      m->SetValueDB(levels[u]);
      const int size = std::atoi(step);
      const int lit = std::max(
          static_cast<int>(std::lrintf(static_cast<float>(m->GetShownLength()) / size)) * size, 0);
      const int peak = m->GetPeak();
      const CanvasPixels canvas = ReadCanvas(m);
      for (int y = 0; y < h; ++y) {
        const bool inBar = y >= h - lit;
        const bool inPeak = size == 1 ? y == h - peak - 1 : y >= h - peak && y < h - peak + size;
        const wxColour want = inBar || inPeak ? LitRow(y) : ToColour(skin::kMeterOffColour);
        ASSERT_TRUE(SameColour(canvas.At(5, y), want))
            << "step " << step << " update " << u << " row " << y << " lit " << lit << " peak "
            << peak;
      }
    }
  }
}

}  // namespace
