#include "common/QZScroller.h"

#include <gtest/gtest.h>

namespace {

struct Result {
  double size, position, offset;
};

Result Calculate(CQZScroller& s) {
  Result r{};
  s.GetCalculations(r.size, r.position, r.offset);
  return r;
}

CQZScroller ListScroller(int mode) {
  CQZScroller s(mode);
  s.SetSliderSizes(100, 10);
  s.SetDisplaySize(20);
  s.SetDataSize(1000);
  return s;
}

TEST(CQZScroller, NoDataFillsTheTrack) {
  CQZScroller s(0);
  s.SetSliderSizes(100, 10);
  s.SetDataSize(0);
  s.SetSliderPos(30);
  const Result r = Calculate(s);
  EXPECT_DOUBLE_EQ(r.size, 100);
  EXPECT_DOUBLE_EQ(r.position, 0);
  EXPECT_DOUBLE_EQ(r.offset, 0);
}

TEST(CQZScroller, SliderGivenDerivesTheOffset) {
  CQZScroller s = ListScroller(0);
  s.SetSliderPos(45);
  const Result r = Calculate(s);
  EXPECT_DOUBLE_EQ(r.size, 10);  // 2, raised to the minimum
  EXPECT_DOUBLE_EQ(r.position, 45);
  EXPECT_DOUBLE_EQ(r.offset, 490.5);  // 981 x 45 / 90
  EXPECT_DOUBLE_EQ(s.GetDataCurrentOffset(), 490.5);
  // A slider past either end of its range is brought back.
  s.SetSliderPos(500);
  EXPECT_DOUBLE_EQ(Calculate(s).position, 90);
  EXPECT_DOUBLE_EQ(Calculate(s).offset, 981);
  s.SetSliderPos(-3);
  EXPECT_DOUBLE_EQ(Calculate(s).position, 0);
  EXPECT_DOUBLE_EQ(Calculate(s).offset, 0);
}

TEST(CQZScroller, OffsetGivenDerivesTheSliderAndIsClampedByMode) {
  struct Case {
    int mode;
    double offset;
    double keptOffset;
  } cases[] = {
      {1, -5, -5},      // may run past the start...
      {0, -5, 0},       // ...or not
      {1, -30, -19},    // 1 - display
      {1, 5000, 999},   // data - 1
      {0, 5000, 981},   // data - display + 1
      {0, 490.5, 490.5},
  };
  for (const Case& c : cases) {
    CQZScroller s = ListScroller(c.mode);
    s.SetDataOffset(c.offset);
    const Result r = Calculate(s);
    EXPECT_DOUBLE_EQ(r.offset, c.keptOffset) << c.mode << " " << c.offset;
    const double expected = c.keptOffset > 0 ? std::min(90 * c.keptOffset / 981, 90.0) : 0;
    EXPECT_DOUBLE_EQ(r.position, expected) << c.mode << " " << c.offset;
    EXPECT_DOUBLE_EQ(s.GetSliderCurrentPos(), expected);
  }
}

TEST(CQZScroller, SizesKeepTheirLowerBounds) {
  CQZScroller s(0);
  s.SetSliderSizes(5, 10);  // the track must be longer than the minimum
  s.SetDataSize(0);
  EXPECT_DOUBLE_EQ(Calculate(s).size, 11);
  s.SetSliderSizes(1, 0);  // minimum 1, track 2
  EXPECT_DOUBLE_EQ(Calculate(s).size, 2);
  CQZScroller t(0);
  t.SetSliderSizes(100, 10);
  t.SetDisplaySize(-4);  // 1
  t.SetDataSize(-8);     // 0
  t.SetDataOffset(3);
  const Result r = Calculate(t);
  EXPECT_DOUBLE_EQ(r.size, 100);
  EXPECT_DOUBLE_EQ(r.offset, 0);
  // A display bigger than the data: the slider fills the track and the data cannot move.
  CQZScroller u(0);
  u.SetSliderSizes(100, 10);
  u.SetDisplaySize(50);
  u.SetDataSize(20);
  u.SetSliderPos(40);
  const Result full = Calculate(u);
  EXPECT_DOUBLE_EQ(full.size, 100);
  EXPECT_DOUBLE_EQ(full.position, 0);
  EXPECT_DOUBLE_EQ(full.offset, 0);
}

}  // namespace
