#include "dsp/CEffectDynamics.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "fixtures/Signals.h"

namespace {

constexpr int kBlock = 4410;

// The level detector worked from its definition: e = m * 2^(x - 127) with the
// mantissa m in [1, 2), level = ((x - 128) + ((-m/3 + 2) m - 2/3)) / 3.3125 * 20.
double HandLevelDb(double e) {
  if (e <= 0) return -318.7;
  int exp2 = 0;
  const double half = std::frexp(e, &exp2);  // e = half * 2^exp2, half in [0.5, 1)
  const double m = 2.0 * half;
  const double x = exp2 - 1 + 127;
  return ((x - 128) + ((-m / 3 + 2) * m - 2.0 / 3)) / 3.3125 * 20;
}

// Gain the compressor or limiter settles on for an envelope e (makeup included).
double SettledGain(double e, double threshold, double ratio, double makeup) {
  const double level = HandLevelDb(e);
  if (level <= threshold) return makeup;
  return std::pow(10.0, ((level - threshold) / ratio + threshold) / 20.0) / e * makeup;
}

// Runs the effect over interleaved stereo samples in mixer-sized blocks.
void RunBlocks(CEffectDynamics& fx, std::vector<float>& samples) {
  const int frames = static_cast<int>(samples.size() / 2);
  for (int f = 0; f < frames; f += kBlock) {
    const int n = std::min(kBlock, frames - f);
    fx.process(reinterpret_cast<float(*)[2]>(samples.data() + 2 * f), n, 120.0f);
  }
}

std::vector<float> Constant(float value, int frames) {
  return std::vector<float>(2 * static_cast<size_t>(frames), value);
}

double PeakFrom(const std::vector<float>& s, int fromFrame) {
  double peak = 0;
  for (size_t i = 2 * static_cast<size_t>(fromFrame); i < s.size(); ++i)
    peak = std::max(peak, std::fabs(static_cast<double>(s[i])));
  return peak;
}

}  // namespace

TEST(CEffectDynamics, LevelDetectorFollowsItsFormulaAndTracksDecibels) {
  EXPECT_NEAR(CEffectDynamics::levelDb(1.0f), 0.0f, 1e-5);
  // 0.5: exponent one lower, mantissa 1: (-2 + 1) / 3.3125 * 20.
  EXPECT_NEAR(CEffectDynamics::levelDb(0.5f), -20.0 / 3.3125, 1e-5);
  EXPECT_FLOAT_EQ(CEffectDynamics::levelDb(0.0f), -318.7f);
  EXPECT_FLOAT_EQ(CEffectDynamics::levelDb(-0.25f), -318.7f);
  for (double e : {1e-4, 0.003, 0.07, 0.3, 0.75, 1.5, 3.0}) {
    EXPECT_NEAR(CEffectDynamics::levelDb(static_cast<float>(e)), HandLevelDb(e), 1e-4) << e;
    // A fast approximation: within half a decibel of 20 log10 over 80 dB.
    EXPECT_NEAR(CEffectDynamics::levelDb(static_cast<float>(e)), 20 * std::log10(e), 0.5) << e;
  }
}

TEST(CEffectDynamics, PresetsAndMakeup) {
  CEffectDynamics fx(nullptr, nullptr);
  // A new effect is the leveller.
  EXPECT_EQ(fx.leveller.load(), 1);
  EXPECT_FLOAT_EQ(fx.inputGain.load(), 1.9952624f);
  EXPECT_FLOAT_EQ(fx.thresholdDb.load(), -42.0f);

  fx.setparam(0, 1);
  EXPECT_EQ(fx.leveller.load(), 0);
  EXPECT_EQ(fx.lookAhead.load(), 0);
  EXPECT_FLOAT_EQ(fx.makeupGain.load(), 2.5118864f);
  EXPECT_FLOAT_EQ(fx.ratio.load(), 9.0f);

  // Threshold -6 dB, ratio 4: x = 6/4 - 6 = -4.5, makeup 10^(4.5/20).
  fx.setparam(4, -6);
  fx.setparam(5, 4);
  EXPECT_NEAR(fx.makeupGain.load(), std::pow(10.0, 4.5 / 20), 1e-5);

  fx.setparam(3, -6);
  EXPECT_NEAR(fx.inputGain.load(), std::pow(10.0, -6.0 / 20), 1e-6);
  fx.setparam(3, -400);
  EXPECT_EQ(fx.inputGain.load(), 0.0f);

  fx.setparam(0, 2);
  EXPECT_EQ(fx.lookAhead.load(), 1);
  EXPECT_FLOAT_EQ(fx.makeupGain.load(), 1.0f);
  fx.setparam(0, 7);  // not a preset: nothing changes
  EXPECT_EQ(fx.lookAhead.load(), 1);
  EXPECT_FLOAT_EQ(fx.thresholdDb.load(), -1.5f);

  // The leveller keeps its makeup when threshold or ratio change.
  fx.setparam(0, 0);
  fx.setparam(4, -20);
  EXPECT_FLOAT_EQ(fx.makeupGain.load(), 1.0f);
  EXPECT_EQ(fx.getparam(4), 0);
}

TEST(CEffectDynamics, StoppedEffectLeavesTheBlockAlone) {
  CEffectDynamics fx(nullptr, nullptr);
  fx.setparam(0, 1);
  std::vector<float> s = Constant(0.9f, 1000);
  RunBlocks(fx, s);
  for (float v : s) ASSERT_EQ(v, 0.9f);
}

TEST(CEffectDynamics, CompressorSettlesOnConstantInput) {
  // Constant L = R = a: the envelope settles on a (0.5 e + 0.25 |2a|).
  for (float a : {1.0f, 0.5f, 0.2f, 0.05f}) {
    CEffectDynamics fx(nullptr, nullptr);
    fx.setparam(0, 1);
    fx.start();
    std::vector<float> s = Constant(a, 22050);
    RunBlocks(fx, s);
    const double expected = a * SettledGain(a, -9, 9, 2.5118864);
    EXPECT_NEAR(s[s.size() - 2], expected, 1e-4 * expected) << a;
    EXPECT_EQ(s[s.size() - 2], s[s.size() - 1]);
  }
  // 0 dB in, 0 dB out once the gain has settled (within the detector's error).
  CEffectDynamics fx(nullptr, nullptr);
  fx.setparam(0, 1);
  fx.start();
  std::vector<float> s = Constant(1.0f, 22050);
  RunBlocks(fx, s);
  EXPECT_NEAR(s.back(), 1.0, 0.01);
}

TEST(CEffectDynamics, CompressorOnSineReducesLevelByTheRatio) {
  // A 1 kHz sine at -3 dB leaves at about -3/9 dB: the fast attack holds the
  // gain of the peaks and the 300 ms release barely lifts it between them.
  CEffectDynamics fx(nullptr, nullptr);
  fx.setparam(0, 1);
  fx.start();
  const double amplitude = std::pow(10.0, -3.0 / 20);
  kova::test::Signal sine = kova::test::MakeSine(1000, 1.0, amplitude);
  RunBlocks(fx, sine.samples);
  const double peak = PeakFrom(sine.samples, 22050);
  EXPECT_NEAR(20 * std::log10(peak), -3.0 / 9, 0.3);
}

TEST(CEffectDynamics, LimiterGainOnConstantAndSine) {
  // Under the threshold: gain exactly 1.
  {
    CEffectDynamics fx(nullptr, nullptr);
    fx.setparam(0, 2);
    fx.start();
    std::vector<float> s = Constant(0.5f, 8820);
    RunBlocks(fx, s);
    for (float v : s) ASSERT_EQ(v, 0.5f);
  }
  // Constant 1.0 (0 dB): the look-ahead envelope is |1 + 1| * 0.5 = 1.
  {
    CEffectDynamics fx(nullptr, nullptr);
    fx.setparam(0, 2);
    fx.start();
    std::vector<float> s = Constant(1.0f, 8820);
    RunBlocks(fx, s);
    const double expected = SettledGain(1.0, -1.5, 500, 1.0);
    EXPECT_NEAR(expected, std::pow(10.0, -1.5 / 20), 0.002);
    EXPECT_NEAR(s.back(), expected, 1e-5);
  }
  // A 0 dB sine comes out with its peaks near the threshold.
  {
    CEffectDynamics fx(nullptr, nullptr);
    fx.setparam(0, 2);
    fx.start();
    kova::test::Signal sine = kova::test::MakeSine(1000, 1.0, 1.0);
    RunBlocks(fx, sine.samples);
    EXPECT_NEAR(PeakFrom(sine.samples, 22050), SettledGain(1.0, -1.5, 500, 1.0), 0.02);
  }
}

TEST(CEffectDynamics, LimiterSeesALoudPassageTwelveFramesEarly) {
  // Quiet 0.1 until frame 100, then 1.0 (0 dB) on both channels.
  CEffectDynamics fx(nullptr, nullptr);
  fx.setparam(0, 2);
  fx.start();
  std::vector<float> s = Constant(0.1f, 300);
  for (size_t i = 200; i < s.size(); ++i) s[i] = 1.0f;
  const std::vector<float> in = s;
  fx.process(reinterpret_cast<float(*)[2]>(s.data()), 300, 120.0f);
  for (int i = 0; i < 88; ++i) ASSERT_EQ(s[2 * i], in[2 * i]) << i;
  // From frame 88 the envelope reads frame i + 12 and the gain glides towards
  // the target T for e = 1 with the attack time: step = T^(1 / (0.3 * 44.1)),
  // so frame 88 gets one step and frame 100, the first loud one, 13 steps.
  const double target = SettledGain(1.0, -1.5, 500, 1.0);
  const double step = std::pow(target, 1 / (0.3 * 44.1));
  EXPECT_NEAR(s[2 * 88], 0.1 * step, 1e-6);
  EXPECT_NEAR(s[2 * 94], 0.1 * std::pow(step, 7), 1e-6);
  EXPECT_NEAR(s[200], std::pow(step, 13), 1e-5);
  EXPECT_NEAR(s[201], s[200], 1e-7);
  // One more step passes the target, which then holds.
  for (int i = 101; i < 300; ++i) ASSERT_NEAR(s[2 * i], target, 1e-6) << i;
}

TEST(CEffectDynamics, LimiterLetsASingleLoudFrameThroughWithOneStep) {
  // The look-ahead reads one frame, not a window: frame 88 alone sees a lone
  // loud frame at 100, so the gain takes one attack step and then recovers
  // with the 100 ms release.
  CEffectDynamics fx(nullptr, nullptr);
  fx.setparam(0, 2);
  fx.start();
  std::vector<float> s = Constant(0.1f, 200);
  s[200] = s[201] = 1.0f;
  fx.process(reinterpret_cast<float(*)[2]>(s.data()), 200, 120.0f);
  const double target = SettledGain(1.0, -1.5, 500, 1.0);
  const double step = std::pow(target, 1 / (0.3 * 44.1));
  EXPECT_NEAR(s[2 * 88], 0.1 * step, 1e-6);
  // Release from frame 89: (1 / step)^(1 / (100 * 44.1)) per frame.
  const double rise = std::pow(1 / step, 1 / (100 * 44.1));
  EXPECT_NEAR(s[200], step * std::pow(rise, 12), 1e-6);
  EXPECT_GT(s[2 * 150], s[2 * 101]);
  EXPECT_LT(s[2 * 150], 0.1f);
}

TEST(CEffectDynamics, LevellerBringsALoudInputToItsTarget) {
  // Preset 0: input gain 6 dB, target -12 dB, attack 5 s. A constant 0.5 is
  // 0.9976 after the input gain and leaves at 10^(-12/20) once the gain has
  // glided down (about 5 s).
  CEffectDynamics fx(nullptr, nullptr);
  fx.start();
  std::vector<float> s = Constant(0.5f, 44100 * 6);
  RunBlocks(fx, s);
  EXPECT_NEAR(s.back(), std::pow(10.0, -12.0 / 20), 1e-4);
  // Half way through the glide the output is still louder, and falling.
  const size_t mid = 2 * 44100 * 2;
  EXPECT_GT(s[mid], s.back() + 0.05);
  EXPECT_GT(s[mid], s[mid + 2 * 4410]);
}

TEST(CEffectDynamics, StartClearsTheHistory) {
  auto firstBlock = [](CEffectDynamics& fx) {
    std::vector<float> s = Constant(1.0f, 64);
    fx.process(reinterpret_cast<float(*)[2]>(s.data()), 64, 120.0f);
    return s;
  };
  CEffectDynamics fresh(nullptr, nullptr);
  fresh.setparam(0, 1);
  fresh.start();
  const std::vector<float> expected = firstBlock(fresh);

  CEffectDynamics used(nullptr, nullptr);
  used.setparam(0, 1);
  used.start();
  std::vector<float> loud = Constant(1.0f, 22050);
  RunBlocks(used, loud);
  used.stop();
  used.start();
  EXPECT_EQ(firstBlock(used), expected);
  // The first frame: e = 0.25 * |1 + 1| = 0.5, above the threshold, so the
  // gain takes one attack step (1 ms) from 1 towards its target.
  const double step = std::pow(SettledGain(0.5, -9, 9, 1.0), 1 / 44.1);
  EXPECT_NEAR(expected[0], 2.5118864 * step, 1e-5);
}
