// The level meters' scale: four linear segments of thresholds, the top row a level
// reaches, and the count of thresholds it passes.
#include "gui/QZLevelScale.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

std::vector<float> Table(int length) {
  std::vector<float> table(static_cast<size_t>(length) + 1, 12345.0f);  // a guard after it
  QZBuildLevelTable(table.data(), length);
  EXPECT_EQ(table.back(), 12345.0f) << "wrote past " << length;
  table.pop_back();
  return table;
}

TEST(LevelScaleTest, SegmentsOfAThreeHundredPixelMeter) {
  const std::vector<float> t = Table(300);  // third 100, sixth 50
  struct Point {
    int index;
    float value;
  } points[] = {
      {0, -45.0f},  {99, -10.0f}, {100, -8.5f}, {149, -4.0f},
      {150, -3.0f}, {249, 4.0f},  {250, 5.5f},  {299, 10.0f},
  };
  for (const Point& p : points) EXPECT_FLOAT_EQ(t[p.index], p.value) << p.index;
  EXPECT_FLOAT_EQ(t[50], -10.0f - 35.0f * 49 / 99);
  for (size_t i = 1; i < t.size(); ++i) EXPECT_GT(t[i], t[i - 1]) << i;
}

TEST(LevelScaleTest, TheLastSegmentRunsOnPastTheSixth) {
  const std::vector<float> t = Table(13);  // third 4, sixth 2: the last segment has 3 entries
  EXPECT_FLOAT_EQ(t[10], 5.5f);
  EXPECT_FLOAT_EQ(t[11], 10.0f);
  EXPECT_FLOAT_EQ(t[12], 14.5f);
}

TEST(LevelScaleTest, SegmentsOfOneEntryTakeTheirEndValue) {
  // Meters under 12 pixels have segments of one entry: no division by zero, end values.
  EXPECT_EQ(Table(3), (std::vector<float>{-10.0f, 4.0f, 10.0f}));
  EXPECT_EQ(Table(6), (std::vector<float>{-45.0f, -10.0f, -4.0f, -3.0f, 4.0f, 10.0f}));
  EXPECT_EQ(Table(11), (std::vector<float>{-45.0f, -27.5f, -10.0f, -4.0f, -3.0f, 0.5f, 4.0f, 10.0f,
                                           10.0f, 10.0f, 10.0f}));
  for (int length = 1; length < 12; ++length) {
    for (float v : Table(length)) EXPECT_TRUE(std::isfinite(v)) << length;
  }
  EXPECT_EQ(Table(1), (std::vector<float>{10.0f}));
}

TEST(LevelScaleTest, TopIndexAndCount) {
  const std::vector<float> t = Table(300);
  struct Case {
    float level;
    int top, count;
  } cases[] = {
      {-100.0f, 0, 0},  {-45.0f, 0, 0},    {-44.9f, 0, 1},    {-10.0f, 99, 100},
      {4.0f, 249, 250}, {9.99f, 298, 299}, {10.0f, 299, 300}, {50.0f, 299, 300},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(QZLevelTopIndex(t.data(), 300, c.level), c.top) << c.level;
    EXPECT_EQ(QZLevelCount(t.data(), 300, c.level), c.count) << c.level;
  }
  EXPECT_EQ(QZLevelTopIndex(t.data(), 0, 5.0f), 0);
  EXPECT_EQ(QZLevelCount(nullptr, 10, 5.0f), 0);
}

}  // namespace
