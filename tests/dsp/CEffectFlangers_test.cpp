#include "dsp/CEffectFlangers.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "dsp/CAudioSignalSource.h"
#include "fixtures/EffectSteps.h"

namespace {

using kova::test::AsFrames;
using kova::test::RunBlocks;
using kova::test::FixedTempoSource;



struct FlangerCase {
  int variant;
  int upper, lower;
  double step;  // at 120 BPM, parameter 1 = 1000, parameter 2 = 500
  float direct, delayed, feedback;
};

TEST(CEffectFlangersTest, PresetBoundsStepsAndGains) {
  // upper = 11025 - base delay in frames - 2; lower = nearest of (upper - depth
  // frames - 0.5). Tempo variants: 2 x (upper - lower) / 22050 frames per beat
  // / 16 beats. Feedback of variants 0..3 from parameter 2 = 0.5.
  const FlangerCase cases[] = {
      {0, 10935, 10802, 2.0 * 133 / 22050 / 16, 0.6f, 0.5f, 0.30f},
      {1, 10979, 10846, 2.0 * 133 / 22050 / 16, 0.6f, 0.5f, 0.60f},
      {2, 10935, 10802, 2.0 * 133 / 22050 / 16, 0.0f, 1.0f, 0.80f},
      {3, 10891, 10868, 0.0061, 0.9f, 0.9f, 0.20f},
      {4, 10979, 10185, 0.150, 0.0f, 1.0f, 0.0f},
      // 10141 - 882 - 0.5 = 9258.5: halves go to even.
      {5, 10141, 9258, 0.011, 0.6f, 0.6f, 0.0f},
  };
  for (const FlangerCase& c : cases) {
    SCOPED_TRACE(c.variant);
    CEffectFlangers f(nullptr, nullptr);
    f.setparam(0, c.variant);
    EXPECT_EQ(f.variant.load(), c.variant);
    EXPECT_EQ(f.upper.load(), c.upper);
    EXPECT_EQ(f.lower.load(), c.lower);
    EXPECT_NEAR(f.step.load(), c.step, 1e-9);
    EXPECT_FLOAT_EQ(f.directGain.load(), c.direct);
    EXPECT_FLOAT_EQ(f.delayedGain.load(), c.delayed);
    EXPECT_NEAR(f.feedback.load(), c.feedback, 1e-6);
  }
}

TEST(CEffectFlangersTest, TempoStepFollowsSourceAndNoteLength) {
  struct Case {
    float bpm;  // < 0: no source
    int param1;
    double step;
  };
  // 2 x 133 positions per note: 22050 frames per beat at 120 BPM, 44100 at
  // 60 BPM (slower tempos count as 60).
  const Case cases[] = {
      {-1.0f, 1000, 2.0 * 133 / 22050 / 16}, {120.0f, 1000, 2.0 * 133 / 22050 / 16},
      {60.0f, 1000, 2.0 * 133 / 44100 / 16}, {30.0f, 1000, 2.0 * 133 / 44100 / 16},
      {0.0f, 1000, 2.0 * 133 / 44100 / 16},  {140.0f, 500, 2.0 * 133 / (2646000.0 / 140) / 2},
      {120.0f, 0, 2.0 * 133 / 22050 / 0.25}, {120.0f, 143, 2.0 * 133 / 22050 / 0.5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.bpm << " BPM, parameter " << c.param1);
    FixedTempoSource source(c.bpm);
    CEffectFlangers f(nullptr, c.bpm < 0 ? nullptr : &source);
    f.setparam(1, c.param1);
    EXPECT_EQ(f.getparam(1), c.param1);
    EXPECT_NEAR(f.step.load(), c.step, c.step * 1e-6);
  }
}

TEST(CEffectFlangersTest, Variant4StepFromParameterOne) {
  CEffectFlangers f(nullptr, nullptr);
  f.setparam(0, 4);
  f.setparam(1, 0);
  EXPECT_NEAR(f.step.load(), 0.03, 1e-12);
  f.setparam(1, 1000);
  EXPECT_NEAR(f.step.load(), 0.15, 1e-12);
  f.setparam(1, 500);
  EXPECT_NEAR(f.step.load(), 0.09, 1e-12);
}

TEST(CEffectFlangersTest, FixedStepVariantsIgnoreParameterOneAndTwoChangesFeedbackOnly0To3) {
  CEffectFlangers f(nullptr, nullptr);
  f.setparam(0, 3);
  f.setparam(1, 0);
  EXPECT_NEAR(f.step.load(), 0.0061, 1e-9);
  f.setparam(2, 1000);
  EXPECT_EQ(f.getparam(2), 1000);
  EXPECT_NEAR(f.feedback.load(), 0.30f, 1e-6);  // 10 + 20 x 1
  f.setparam(0, 1);
  EXPECT_NEAR(f.feedback.load(), 0.90f, 1e-6);  // 30 + 60 x 1
  f.setparam(0, 5);
  f.setparam(2, 0);
  EXPECT_FLOAT_EQ(f.feedback.load(), 0.0f);
  EXPECT_EQ(f.getparam(0), 0);
  EXPECT_EQ(f.getparam(3), 0);
}

TEST(CEffectFlangersTest, UnknownVariantIsOnlyStored) {
  CEffectFlangers f(nullptr, nullptr);
  f.setparam(0, 3);
  f.setparam(0, 6);
  EXPECT_EQ(f.variant.load(), 6);
  EXPECT_EQ(f.upper.load(), 10891);
  EXPECT_EQ(f.lower.load(), 10868);
  EXPECT_NEAR(f.step.load(), 0.0061, 1e-9);
  EXPECT_FLOAT_EQ(f.directGain.load(), 0.9f);
}

TEST(CEffectFlangersTest, SweepTurnsAtItsBoundsWithAConstantStep) {
  // Variant 4, parameter 1 = 1000: from the middle (10185 + 10979) / 2 = 10582
  // up at 0.15 per frame; the position first passes 10979 after 2647 frames
  // (10582 + 2647 x 0.15 = 10979.05), then runs down past 10185 and back.
  CEffectFlangers f(nullptr, nullptr);
  f.setparam(0, 4);
  f.start();
  float frame[1][2] = {{0.0f, 0.0f}};
  f.process(frame, 1, 120.0f);
  EXPECT_DOUBLE_EQ(f.position, 10582.0 + 0.15);
  for (int i = 1; i < 2646; ++i) f.process(frame, 1, 120.0f);
  EXPECT_GT(f.step.load(), 0.0);
  f.process(frame, 1, 120.0f);
  EXPECT_NEAR(f.position, 10979.05, 1e-6);
  EXPECT_NEAR(f.step.load(), -0.15, 1e-12);
  double lowest = f.position, highest = f.position;
  double previous = f.position;
  for (int i = 0; i < 30000; ++i) {
    f.process(frame, 1, 120.0f);
    ASSERT_NEAR(std::fabs(f.position - previous), 0.15, 1e-6) << i;
    previous = f.position;
    lowest = std::min(lowest, f.position);
    highest = std::max(highest, f.position);
  }
  EXPECT_LT(lowest, 10185.0);
  EXPECT_GT(lowest, 10185.0 - 0.15 - 1e-6);
  EXPECT_GT(highest, 10979.0);
  EXPECT_LT(highest, 10979.0 + 0.15 + 1e-6);
}

TEST(CEffectFlangersTest, ImpulseComesBackInterpolatedAtTheSweptDelay) {
  // Variant 4 (direct 0, delayed 1, no feedback) with parameter 1 = 0: the
  // position at frame i is 10582 + 0.03 i, and frame i reads line index
  // a = (floor(position) + i) mod 11025 with weight frac, and a - 1 with weight
  // 1 - frac. A left impulse written at frame 100 comes back where a = 100
  // (i = 528, position 10597.84) and a = 101 (i = 529, position 10597.87); a
  // right impulse at frame 200 where a = 200 (i = 625, 10600.75) and a = 201
  // (i = 626, 10600.78).
  CEffectFlangers f(nullptr, nullptr);
  f.setparam(0, 4);
  f.setparam(1, 0);
  f.start();
  std::vector<float> input(2 * 1500, 0.0f);
  input[2 * 100] = 1.0f;
  input[2 * 200 + 1] = -0.5f;
  const std::vector<float> out = RunBlocks(f, input, 256);
  for (int i = 0; i < 1500; ++i) {
    float left = 0.0f, right = 0.0f;
    if (i == 528) left = 0.84f;
    if (i == 529) left = 1.0f - 0.87f;
    if (i == 625) right = -0.5f * 0.75f;
    if (i == 626) right = -0.5f * (1.0f - 0.78f);
    ASSERT_NEAR(out[2 * i], left, 1e-4) << "left frame " << i;
    ASSERT_NEAR(out[2 * i + 1], right, 1e-4) << "right frame " << i;
  }
}

TEST(CEffectFlangersTest, DirectDelayedAndFeedbackOnDC) {
  // Variant 0: direct 0.6, delayed 0.5, feedback 0.3. The first frame has an
  // empty line: 1 x 0.6. Once the line holds s = 0.3 s + 1, the output is
  // s x (0.5 + 0.6) = 1.1 / 0.7.
  CEffectFlangers f(nullptr, nullptr);
  f.start();
  std::vector<float> input(2 * 30000, 1.0f);
  const std::vector<float> out = RunBlocks(f, input, 4410);
  EXPECT_NEAR(out[0], 0.6f, 1e-6);
  EXPECT_NEAR(out[1], 0.6f, 1e-6);
  EXPECT_NEAR(out[2 * 29999], 1.1f / 0.7f, 1e-4);
  EXPECT_NEAR(out[2 * 29999 + 1], 1.1f / 0.7f, 1e-4);
}

TEST(CEffectFlangersTest, StartAndClearEmptyTheDelayLines) {
  for (int restartByStart : {1, 0}) {
    SCOPED_TRACE(restartByStart ? "start" : "clear");
    CEffectFlangers f(nullptr, nullptr);
    f.setparam(0, 4);
    f.setparam(1, 0);  // 0.03 per frame: no turn within the test
    f.start();
    RunBlocks(f, std::vector<float>(2 * 3000, 0.7f), 1000);
    f.stop();
    if (restartByStart) {
      f.start();
    } else {
      f.clear();
      f.running = 1;
    }
    const std::vector<float> out = RunBlocks(f, std::vector<float>(2 * 3000, 0.0f), 1000);
    for (float v : out) ASSERT_EQ(v, 0.0f);
    EXPECT_NEAR(f.position, 10582.0 + 3000 * 0.03, 1e-6);
  }
}

TEST(CEffectFlangersTest, StoppedFlangerLeavesTheBlock) {
  CEffectFlangers f(nullptr, nullptr);
  std::vector<float> block(2 * 64, 0.25f);
  f.process(AsFrames(block), 64, 120.0f);
  for (float v : block) EXPECT_EQ(v, 0.25f);
}

}  // namespace
