// How runs of frames are cut into engine slices: the fewest slices within the limit, as
// even as whole frames allow, joined without gap or overlap, and two runs of different
// lengths cut into the same number of slices.
#include "dsp/QZEngineFormat.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

namespace {

using Slices = std::vector<std::pair<int, int>>;  // (first frame, frames)

Slices SlicesOf(int frames, int limit) {
  Slices out;
  ForEachEngineSlice(frames, limit, [&](int first, int n) { out.emplace_back(first, n); });
  return out;
}

TEST(EngineSlices, RunsAreCutIntoTheFewestEvenSlicesWithinTheLimit) {
  const struct {
    int frames;
    int limit;
    Slices expected;
  } cases[] = {
      {0, kEngineMaxBlockFrames, {}},
      {1, kEngineMaxBlockFrames, {{0, 1}}},
      {256, kEngineMaxBlockFrames, {{0, 256}}},
      {4410, kEngineMaxBlockFrames, {{0, 4410}}},
      {4411, kEngineMaxBlockFrames, {{0, 2205}, {2205, 2206}}},
      // A 4096-frame period at 22050 Hz, and at 32 kHz (5644 engine frames).
      {8192, kEngineMaxBlockFrames, {{0, 4096}, {4096, 4096}}},
      {5644, kEngineMaxBlockFrames, {{0, 2822}, {2822, 2822}}},
      {13230, kEngineMaxBlockFrames, {{0, 4410}, {4410, 4410}, {8820, 4410}}},
      {13231, kEngineMaxBlockFrames, {{0, 3307}, {3307, 3308}, {6615, 3308}, {9923, 3308}}},
      // A smaller limit (a mixer of small capacity).
      {130, 40, {{0, 32}, {32, 33}, {65, 32}, {97, 33}}},
      {80, 40, {{0, 40}, {40, 40}}},
      // No limit above the engine's block, and none below one frame.
      {9000, 22050, {{0, 3000}, {3000, 3000}, {6000, 3000}}},
      {4411, 0, {{0, 2205}, {2205, 2206}}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(SlicesOf(c.frames, c.limit), c.expected) << c.frames << " frames, limit " << c.limit;
  }
}

TEST(EngineSlices, RunsOfDifferentLengthsShareTheSliceCountOfTheLongest) {
  // A 4096-frame device period whose output needs 8192 engine frames: the input is cut
  // into as many slices, each before its output slice.
  const EngineSlices slices(8192);
  ASSERT_EQ(slices.Count(), 2);
  EXPECT_EQ(slices.Begin(4096, 0), 0);
  EXPECT_EQ(slices.Begin(4096, 1), 2048);
  EXPECT_EQ(slices.Begin(4096, 2), 4096);
  EXPECT_EQ(slices.Begin(8192, 1), 4096);
  EXPECT_EQ(slices.Begin(8192, 2), 8192);
  // Every run of any length is covered whole, without gap or overlap, in slices within the
  // limit of the longest.
  for (int longest : {1, 441, 4410, 4411, 5645, 8192, 17641}) {
    const EngineSlices cut(longest);
    for (int frames : {0, longest / 3, longest}) {
      int expectedFirst = 0;
      for (int k = 0; k < cut.Count(); ++k) {
        EXPECT_EQ(cut.Begin(frames, k), expectedFirst);
        const int end = cut.Begin(frames, k + 1);
        EXPECT_GE(end, expectedFirst);
        EXPECT_LE(end - expectedFirst, kEngineMaxBlockFrames);
        expectedFirst = end;
      }
      EXPECT_EQ(expectedFirst, frames) << longest << " / " << frames;
    }
  }
}

}  // namespace
