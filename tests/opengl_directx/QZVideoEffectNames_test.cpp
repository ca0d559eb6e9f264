// The video effect and transition name tables, and the power-of-two size of textures
// made without pixel buffers.
#include "opengl_directx/QZVideoEffectNames.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "opengl_directx/QZTexture.h"

namespace {

TEST(VideoEffectNames, TablesNameEveryIndexBelowTheTotal) {
  // The totals are asserted first because the loops below use the same counts to index the
  // expected lists.
  ASSERT_EQ(getVideoEffectsTotal(), 9);
  ASSERT_EQ(getVideoTransitionsTotal(), 6);
  const std::vector<std::string> effects = {"None",  "Water", "ZoomBlur", "Invert", "Toon",
                                            "Tiles", "Red",   "Green",    "Blue"};
  const std::vector<std::string> transitions = {"Fade", "Cut", "Slide H", "Slide V", "Wave",
                                                "Circle"};
  char buffer[64];
  for (int i = 0; i < 9; ++i) {
    // Compares addresses: the function hands back the caller's buffer. The next line compares the
    // text in it.
    EXPECT_EQ(getVideoEffectName(i, buffer), buffer);
    EXPECT_EQ(buffer, effects[i]) << i;
  }
  for (int i = 0; i < 6; ++i) {
    EXPECT_EQ(getVideoTransitionName(i, buffer), buffer);
    EXPECT_EQ(buffer, transitions[i]) << i;
  }
}

TEST(VideoEffectNames, OtherIndexesGiveAnEmptyNameAndANullBufferStaysNull) {
  char buffer[64] = "stale";
  for (int index : {9, 100, -1}) {
    // Refilled before each call, so an empty result shows that the function wrote the terminator
    // itself.
    strcpy(buffer, "stale");
    EXPECT_STREQ(getVideoEffectName(index, buffer), "") << index;
  }
  for (int index : {6, -1}) {
    strcpy(buffer, "stale");
    EXPECT_STREQ(getVideoTransitionName(index, buffer), "") << index;
  }
  EXPECT_EQ(getVideoEffectName(0, nullptr), nullptr);
  EXPECT_EQ(getVideoTransitionName(0, nullptr), nullptr);
}

TEST(QZTexture, NextPowerOfTwo) {
  // Zero gives 1, exact powers stay as they are, and anything between goes up: 300 becomes 512 and
  // 513 becomes 1024.
  const int cases[][2] = {{0, 1}, {1, 1}, {2, 2}, {3, 4}, {256, 256}, {300, 512}, {400, 512},
                          {513, 1024}};
  for (const auto& c : cases) EXPECT_EQ(QZTexture::nextPow2(c[0]), c[1]) << c[0];
}

}  // namespace
