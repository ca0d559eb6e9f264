#include "dsp/CEffectAmplitudes.h"
#include "fixtures/EffectSteps.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

using kova::test::AsFrames;
using kova::test::RunBlocks;

constexpr double kPi = 3.14159265358979323846;


// The modulation gain: 0.5 + 0.5 cos(2 pi f t).
double CosGain(double hz, double frame) {
  return 0.5 + 0.5 * std::cos(2 * kPi * hz * frame / 44100);
}

TEST(CEffectAmplitudesTest, TremoloAndAutoPanGainsOnDC) {
  struct Case {
    int variant;
    int param1;
    float bpm;
    double hz;  // tremolo: n cycles per beat; auto-pan: one cycle per n beats
  };
  const Case cases[] = {
      {0, 500, 120.0f, 8.0},   // 4 per beat at 2 beats/s
      {0, 0, 120.0f, 2.0},     // 1 per beat
      {0, 1000, 90.0f, 24.0},  // 16 per beat at 1.5 beats/s
      {1, 500, 120.0f, 0.5},   // 4 beats at 2 beats/s
      {1, 300, 120.0f, 1.0},   // 2 beats
      {1, 500, 0.0f, 0.5},     // no tempo counts as 120
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message()
                 << "variant " << c.variant << " param " << c.param1 << " " << c.bpm << " BPM");
    CEffectAmplitudes a(nullptr, nullptr);
    a.setparam(0, c.variant);
    a.setparam(1, c.param1);
    EXPECT_EQ(a.getparam(1), c.param1);
    a.start();
    const int frames = 50000;
    const std::vector<float> out = RunBlocks(a, std::vector<float>(2 * frames, 1.0f), 4410, c.bpm);
    for (int i = 0; i < frames; ++i) {
      const double g = CosGain(c.hz, i);
      ASSERT_NEAR(out[2 * i], g, 2e-5) << "left " << i;
      ASSERT_NEAR(out[2 * i + 1], c.variant == 0 ? g : 1.0 - g, 2e-5) << "right " << i;
    }
  }
}

TEST(CEffectAmplitudesTest, AutoPanSwapsSidesAfterTwoBeats) {
  CEffectAmplitudes a(nullptr, nullptr);
  a.setparam(0, 1);
  a.start();
  const std::vector<float> out = RunBlocks(a, std::vector<float>(2 * 44101, 1.0f), 4410);
  EXPECT_NEAR(out[0], 1.0f, 1e-6);
  EXPECT_NEAR(out[1], 0.0f, 1e-6);
  EXPECT_NEAR(out[2 * 44100], 0.0f, 1e-6);
  EXPECT_NEAR(out[2 * 44100 + 1], 1.0f, 1e-6);
}

TEST(CEffectAmplitudesTest, TempoChangeContinuesWithoutAJump) {
  // Tremolo, n = 4: 1000 frames at 120 BPM (8 Hz), then 90 BPM (6 Hz) from the
  // phase reached.
  CEffectAmplitudes a(nullptr, nullptr);
  a.start();
  std::vector<float> first = RunBlocks(a, std::vector<float>(2 * 1000, 1.0f), 1000, 120.0f);
  std::vector<float> second = RunBlocks(a, std::vector<float>(2 * 3000, 1.0f), 1000, 90.0f);
  const double phase = 2 * kPi * 8.0 * 1000 / 44100;
  for (int j = 0; j < 3000; ++j) {
    const double g = 0.5 + 0.5 * std::cos(phase + 2 * kPi * 6.0 * j / 44100);
    ASSERT_NEAR(second[2 * j], g, 2e-5) << j;
  }
  EXPECT_NEAR(first[2 * 999], CosGain(8.0, 999), 2e-5);
}

TEST(CEffectAmplitudesTest, RestartBeginsOneFrameBeforePhaseZero) {
  // start clears to counter -1 and phase offset 0; at the same tempo the first
  // block keeps the counter, so the modulation restarts from frame -1.
  CEffectAmplitudes a(nullptr, nullptr);
  a.start();
  RunBlocks(a, std::vector<float>(2 * 5000, 1.0f), 1000);
  a.stop();
  a.start();
  const std::vector<float> out = RunBlocks(a, std::vector<float>(2 * 2000, 1.0f), 1000);
  for (int j = 0; j < 2000; ++j) ASSERT_NEAR(out[2 * j], CosGain(8.0, j - 1), 2e-5) << j;
}

TEST(CEffectAmplitudesTest, OnlyVariants0And1AreTakenAndStoppedLeavesTheBlock) {
  CEffectAmplitudes a(nullptr, nullptr);
  a.setparam(0, 1);
  a.setparam(0, 2);
  a.setparam(0, -1);
  EXPECT_EQ(a.variant.load(), 1);
  EXPECT_EQ(a.getparam(0), 0);
  std::vector<float> block(2 * 100, 0.5f);
  a.process(AsFrames(block), 100, 120.0f);
  for (float v : block) EXPECT_EQ(v, 0.5f);
}

TEST(CEffectAmplitudesTest, LongRunKeepsTheModulation) {
  // Past the point where the frame counter is folded into the phase offset
  // (2^29 frames), the gain still follows the 8 Hz cosine.
  CEffectAmplitudes a(nullptr, nullptr);
  a.start();
  float frame[1][2] = {{1.0f, 1.0f}};
  a.process(frame, 1, 120.0f);
  a.counter = (1 << 29) - 2;  // as after 2^29 - 2 frames
  std::vector<float> out = RunBlocks(a, std::vector<float>(2 * 10, 1.0f), 10);
  for (int j = 0; j < 10; ++j) {
    ASSERT_NEAR(out[2 * j], CosGain(8.0, (1 << 29) - 2.0 + j), 1e-4) << j;
  }
}

}  // namespace
