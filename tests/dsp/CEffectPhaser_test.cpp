#include "dsp/CEffectPhaser.h"
#include "fixtures/EffectSteps.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

using kova::test::AsFrames;
using kova::test::RunBlocks;


TEST(CEffectPhaserTest, RightChannelDelayedByTheParameterDelay) {
  struct Case {
    int param;
    int delayFrames;  // trunc(param / 1000 x 90 + 10) ms x 44.1, truncated
  };
  const Case cases[] = {{0, 441}, {1000, 4410}, {167, 1102}, {500, 2425}, {300, 1631}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.param);
    CEffectPhaser p(nullptr, nullptr);
    p.setparam(0, c.param);
    EXPECT_EQ(p.getparam(0), c.param);
    p.start();
    const int d = c.delayFrames;
    const int frames = 3 * d + 200;
    std::vector<float> input(2 * frames, 0.0f);
    // Left a ramp; right a slower ramp with two impulses on it.
    for (int i = 0; i < frames; ++i) {
      input[2 * i] = 0.0001f * i;
      input[2 * i + 1] = 0.00003f * i;
    }
    input[2 * 5 + 1] = 1.0f;
    input[2 * (d + 50) + 1] = -0.5f;
    const std::vector<float> out = RunBlocks(p, input, 441);
    for (int i = 0; i < frames; ++i) {
      ASSERT_EQ(out[2 * i], input[2 * i]) << "left " << i;
      // The first d + 1 frames pass unchanged, then the right channel lags by d.
      const float expected = i <= d ? input[2 * i + 1] : input[2 * (i - d) + 1];
      ASSERT_EQ(out[2 * i + 1], expected) << "right " << i;
    }
    EXPECT_EQ(out[2 * 5 + 1], 1.0f);
    EXPECT_EQ(out[2 * (d + 5) + 1], 1.0f);
    EXPECT_EQ(out[2 * (2 * d + 50) + 1], -0.5f);
  }
}

TEST(CEffectPhaserTest, NewPhaserDelays25msAndSetparamRefills) {
  CEffectPhaser p(nullptr, nullptr);
  EXPECT_EQ(p.getparam(0), 167);
  EXPECT_EQ(p.delayMs.load(), 25);
  EXPECT_EQ(p.delayedChannel.load(), 1);
  p.start();
  std::vector<float> input(2 * 3000);
  for (int i = 0; i < 3000; ++i) input[2 * i + 1] = std::sin(0.01f * i);
  std::vector<float> out = RunBlocks(p, input, 500);
  EXPECT_EQ(out[2 * 2999 + 1], input[2 * (2999 - 1102) + 1]);
  // A new delay refills the line: 442 frames pass, then 441 frames of lag.
  p.setparam(0, 0);
  out = RunBlocks(p, input, 500);
  for (int i = 0; i < 3000; ++i) {
    const float expected = i <= 441 ? input[2 * i + 1] : input[2 * (i - 441) + 1];
    ASSERT_EQ(out[2 * i + 1], expected) << i;
  }
}

TEST(CEffectPhaserTest, StoppedOrNegativeDelayLeavesTheBlock) {
  CEffectPhaser p(nullptr, nullptr);
  std::vector<float> input(2 * 1000);
  for (int i = 0; i < 2000; ++i) input[i] = 0.001f * i;
  EXPECT_EQ(RunBlocks(p, input, 1000), input);
  // -1000 gives trunc(-90 + 10) = -80 ms: below 1 ms nothing is processed.
  p.setparam(0, -1000);
  p.start();
  EXPECT_EQ(RunBlocks(p, input, 1000), input);
}

TEST(CEffectPhaserTest, DelayIsLimitedToTheLine) {
  CEffectPhaser p(nullptr, nullptr);
  p.setparam(0, 100000);
  EXPECT_EQ(p.delayMs.load(), 500);
  p.start();
  // Runs without leaving the line (checked by the address sanitizer).
  RunBlocks(p, std::vector<float>(2 * 30000, 0.5f), 4410);
}

TEST(CEffectPhaserTest, DryWetMixingStartsAndBlendsIt) {
  // Through the base mixing: the phaser starts when its mix rises and blends.
  CEffectPhaser p(nullptr, nullptr);
  p.setparam(0, 0);
  p.setdrywetmix(0.5f);
  std::vector<float> input(2 * 2000, 0.0f);
  input[2 * 600 + 1] = 1.0f;
  // process alone does nothing while stopped.
  EXPECT_EQ(RunBlocks(p, input, 441), input);
  std::vector<float> block = input;
  for (int s = 0; s < 2000; s += 400) p.processDryWet(AsFrames(block) + s, 400, 120.0f);
  EXPECT_EQ(p.running.load(), 1);
  EXPECT_FLOAT_EQ(block[2 * 600 + 1], 0.5f);          // dry half
  EXPECT_FLOAT_EQ(block[2 * (600 + 441) + 1], 0.5f);  // wet half, 441 frames later
  p.setdrywetmix(0.0f);
  block = input;
  p.processDryWet(AsFrames(block), 400, 120.0f);
  EXPECT_EQ(p.running.load(), 0);
  EXPECT_EQ(block, input);
}

}  // namespace
