/*
 * Checks the arithmetic of changing a sample rate: how many frames a block becomes, and the values
 * of those frames for interleaved float samples and for single-channel data. Both resamplers step
 * through the source at a fixed ratio, mix two neighbouring values linearly, and finish with a
 * copy of the last source value in range instead of an interpolated one. Upsampling can therefore
 * read one value past the source, which the caller must provide. ResampleFloatSamples takes its
 * ratio from two frame counts, while resample_mono_floats takes it from two rates and works out
 * its own source length.
 */
#include "common/QZDspResampling.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <vector>

#include "fixtures/Signals.h"

namespace {

TEST(QZDspResampling, DestinationSamplesRoundHalvesToEven) {
  struct Case {
    double from, count, to;
    int expected;
  };
  // The result is count * to / from, rounded: 1001 * 48000 / 44100 is 1089.52, so 1090. A zero or
  // negative rate or count gives 0, which also keeps the division away from a zero rate.
  const Case cases[] = {
      {44100, 4410, 48000, 4800},
      {48000, 4800, 44100, 4410},
      {44100, 44100, 22050, 22050},
      {22050, 1, 44100, 2},
      {44100, 1000, 48000, 1088},  // 1088.43
      {44100, 1001, 48000, 1090},  // 1089.52
      {2, 5, 1, 2},                // 2.5 goes to the even 2
      {2, 7, 1, 4},                // 3.5 goes to the even 4
      {0, 4410, 48000, 0},
      {44100, 0, 48000, 0},
      {44100, 4410, 0, 0},
      {-44100, 4410, 48000, 0},
      {44100, -5, 48000, 0},
      {8000, 2147483647.0, 44100, INT_MAX},  // held at the int range
  };
  for (const Case& c : cases) {
    EXPECT_EQ(CalculateDestinationSamples(c.from, c.count, c.to), c.expected)
        << c.count << " at " << c.from << " -> " << c.to;
  }
}

TEST(QZDspResampling, UpsamplesTwoStereoFramesToFourUsingTheSpareFrame) {
  // Two frames and the caller's spare frame (given a loud value to show that it
  // is read with weight 0 at the third output frame).
  const std::vector<float> src = {0, 10, 4, 20, 100, 100};
  std::vector<float> dst(8, -1);
  // The step is 2 / 4, so the outputs lie at source frames 0, 0.5 and 1. The fourth would lie at
  // 1.5 and mix in the spare frame, giving 52 on the left, but the last output is a copy of source
  // frame 1 and stays 4.
  ResampleFloatSamples(src.data(), 2, dst.data(), 4, 2);
  const std::vector<float> expected = {0, 10, 2, 15, 4, 20, 4, 20};
  EXPECT_EQ(dst, expected);
}

TEST(QZDspResampling, InterpolatesLinearlyAtTheSourcePositions) {
  struct Case {
    std::vector<float> src;  // mono, with the spare value when upsampling
    int srcFrames, dstFrames;
    std::vector<float> expected;
  };
  // Output i lies at i * srcFrames / dstFrames. From 3 frames to 5 the step is 0.6, which gives 0,
  // 6, 12 and 18, then the last source value 20. From 8 to 4 the final output is 7, not the 6
  // found at position 6, and a single output from two frames is the last one, 8.
  const Case cases[] = {
      {{0, 1, 2, 3, 4, 5, 6, 7}, 8, 4, {0, 2, 4, 7}},
      {{0, 10, 20, 0}, 3, 5, {0, 6, 12, 18, 20}},
      {{3, -1, 4, 1, 5}, 5, 5, {3, -1, 4, 1, 5}},
      {{0, 3, 6, 9, 12, 15}, 6, 4, {0, 4.5f, 9, 15}},
      {{5, 0}, 1, 3, {5, 5 * (2.0f / 3), 5}},
      {{2, 8}, 2, 1, {8}},
  };
  for (const Case& c : cases) {
    std::vector<float> dst(c.dstFrames, -99);
    ResampleFloatSamples(c.src.data(), c.srcFrames, dst.data(), c.dstFrames, 1);
    ASSERT_EQ(dst.size(), c.expected.size());
    for (size_t i = 0; i < dst.size(); ++i) {
      EXPECT_NEAR(dst[i], c.expected[i], 1e-5) << c.srcFrames << " -> " << c.dstFrames << " @" << i;
    }
  }
}

TEST(QZDspResampling, CountsBelowOneLeaveTheDestinationAlone) {
  // Each call makes one count zero or negative in turn: source frames, destination frames,
  // channels. The source has no spare frame, which is fine because nothing may be read.
  const std::vector<float> src = {1, 2, 3, 4};
  std::vector<float> dst(4, -5);
  ResampleFloatSamples(src.data(), 0, dst.data(), 2, 2);
  ResampleFloatSamples(src.data(), 2, dst.data(), 0, 2);
  ResampleFloatSamples(src.data(), 2, dst.data(), 2, 0);
  ResampleFloatSamples(src.data(), -3, dst.data(), 2, 2);
  EXPECT_EQ(dst, std::vector<float>(4, -5));
}

TEST(QZDspResampling, ReadsNoMoreThanOneSpareFrameForAnyRatio) {
  // Exactly sized buffers: the address sanitizer catches any read beyond them.
  for (int channels : {1, 2, 3}) {
    for (int s = 1; s <= 24; ++s) {
      for (int d = 1; d <= 24; ++d) {
        // The last interpolated output, d - 2, lies at s - 2s/d. With s >= d that is at most s -
        // 2, so its right-hand neighbour still exists. With s = 1 and d = 3 it lies at 1/3 and
        // needs frame 1, which is the spare.
        const int spare = s < d ? 1 : 0;
        std::vector<float> src((s + spare) * channels);
        for (size_t i = 0; i < src.size(); ++i) src[i] = static_cast<float>((i * 37) % 11);
        if (spare) std::fill(src.end() - channels, src.end(), 0.0f);
        std::vector<float> dst(d * channels);
        ResampleFloatSamples(src.data(), s, dst.data(), d, channels);
        for (int c = 0; c < channels; ++c) {
          // Exact equality holds because the last output is copied, not computed; a value from the
          // zeroed spare frame would show here.
          EXPECT_EQ(dst[(d - 1) * channels + c], src[(s - 1) * channels + c]);
        }
      }
    }
  }
}

TEST(QZDspResampling, KeepsTheToneOfASineAcrossRates) {
  // 1 kHz at 44100 Hz resampled to 48000 Hz: still 1 kHz and close to the
  // ideal samples (linear interpolation errs by well under 1% here).
  const int srcFrames = 4410, dstFrames = 4800;
  kova::test::Signal in = kova::test::MakeSine(1000.0, 0.1, 0.5, 44100, 2);
  ASSERT_EQ(in.frames(), srcFrames);
  // Measured before the spare frame is added, since two more zeros would change the average.
  const double inRms = kova::test::Rms(in);
  in.samples.push_back(0.0f);  // the spare frame
  in.samples.push_back(0.0f);
  kova::test::Signal out;
  out.sampleRate = 48000;
  out.channels = 2;
  out.samples.assign(dstFrames * 2, 0.0f);
  ResampleFloatSamples(in.samples.data(), srcFrames, out.samples.data(), dstFrames, 2);

  EXPECT_NEAR(kova::test::DominantFrequency(out, 900, 1100, 0), 1000.0, 2.0);
  EXPECT_NEAR(kova::test::DominantFrequency(out, 900, 1100, 1), 1000.0, 2.0);
  double worst = 0;
  // The last output is left out because it copies source frame 4409, which lies about 1.8
  // microseconds before the ideal time. On the steep part of this sine that is an error near
  // 0.0058, above the 0.005 allowed below.
  for (int i = 0; i < dstFrames - 1; ++i) {
    // Output frame i lies at 48000 Hz time i / 48000; the sine starts at phase 0.
    const double ideal = 0.5 * std::sin(2 * M_PI * 1000.0 * i / 48000.0);
    worst = std::max(worst, std::fabs(out.samples[i * 2] - ideal));
    EXPECT_EQ(out.samples[i * 2], out.samples[i * 2 + 1]);
  }
  EXPECT_LT(worst, 0.005);
  EXPECT_NEAR(kova::test::Rms(out), inRms, 0.005);
}

TEST(QZDspResampling, MonoStripeTakesEveryHundredthValueAndTheLast) {
  // A full analysis block, 44100 frames, into 441 stripe values.
  std::vector<float> src(44100);
  for (int i = 0; i < 44100; ++i) src[i] = static_cast<float>(i);
  std::vector<float> dst(441, -1);
  // The step is 44100 / 441 = 100. The source length is worked out as 441 * 100 = 44100, so the
  // last value comes from index 44099 rather than from 44000.
  EXPECT_EQ(resample_mono_floats(44100, 441, 441, src.data(), dst.data()), 441);
  for (int i = 0; i < 440; ++i) ASSERT_EQ(dst[i], 100.0f * i) << i;
  EXPECT_EQ(dst[440], 44099.0f);

  // A shorter block: c values, the last being frame 100 c - 1.
  std::vector<float> part(1234);
  for (int i = 0; i < 1234; ++i) part[i] = static_cast<float>(i);
  std::vector<float> twelve(12, -1);
  // Twelve values cover 12 * 100 = 1200 source values, and the 34 after them play no part.
  EXPECT_EQ(resample_mono_floats(44100, 441, 12, part.data(), twelve.data()), 12);
  EXPECT_EQ(twelve[10], 1000.0f);
  EXPECT_EQ(twelve[11], 1199.0f);
}

TEST(QZDspResampling, MonoInterpolatesAndHandlesEdges) {
  struct Case {
    int srcRate, dstRate, count;
    std::vector<float> src;
    int result;
    std::vector<float> expected;
  };
  // L is the source length, count * srcRate / dstRate rounded down, and the last output is src[L -
  // 1]. In the third case L = floor(4.59) = 4, so the last output is 4 and the fifth source value
  // is not used. A bad rate or a count below one returns 0 and leaves the -9 fill in place.
  const Case cases[] = {
      {1, 2, 4, {0, 10, 20}, 4, {0, 5, 10, 10}},  // L = 2; src[2] is read with weight 0
      {3, 2, 3, {0, 2, 4, 6}, 3, {0, 3, 6}},      // L = floor(4.5) = 4
      {44100, 48000, 5, {1, 2, 3, 4, 5}, 5, {1, 1.91875f, 2.8375f, 3.75625f, 4}},
      {1, 2, 1, {7}, 1, {7}},  // L = 0: the first value
      {5, 5, 3, {4, 5, 6}, 3, {4, 5, 6}},
      {44100, 441, 0, {1}, 0, {}},
      {0, 441, 2, {1, 2}, 0, {-9, -9}},
      {44100, 0, 2, {1, 2}, 0, {-9, -9}},
      {44100, 441, -1, {1}, 0, {}},
  };
  for (const Case& c : cases) {
    std::vector<float> dst(c.expected.size(), -9);
    EXPECT_EQ(resample_mono_floats(c.srcRate, c.dstRate, c.count, c.src.data(), dst.data()),
              c.result)
        << c.srcRate << " -> " << c.dstRate << " x" << c.count;
    for (size_t i = 0; i < dst.size(); ++i) {
      EXPECT_NEAR(dst[i], c.expected[i], 1e-5)
          << c.srcRate << " -> " << c.dstRate << " x" << c.count << " @" << i;
    }
  }
}

TEST(QZDspResampling, MonoReadsOnlyTheDocumentedValues) {
  // Exactly sized buffers: the address sanitizer catches any read beyond them.
  for (int srcRate : {1, 2, 3, 5, 7, 10, 441}) {
    for (int dstRate : {1, 2, 5, 441, 48000}) {
      for (int count = 1; count <= 30; ++count) {
        const long long length = static_cast<long long>(count) * srcRate / dstRate;
        long long size = std::max(1LL, length);
        if (count >= 2) {
          // Output count - 2 is the last to be interpolated and reads the value at its position
          // and the next one, hence the + 2. For 1 -> 2 with count 4, L is 2 but position 1 needs
          // src[2], so three values are required.
          size = std::max(size, static_cast<long long>(count - 2) * srcRate / dstRate + 2);
        }
        // This is the rule for callers: L values are enough when the rate stays or falls, and L +
        // 2 always suffice when it rises. The largest size needed is checked against it before the
        // call.
        if (srcRate >= dstRate) {
          EXPECT_LE(size, std::max(1LL, length)) << srcRate << " -> " << dstRate << " x" << count;
        } else {
          EXPECT_LE(size, length + 2) << srcRate << " -> " << dstRate << " x" << count;
        }
        std::vector<float> src(static_cast<size_t>(size), 1.0f);
        std::vector<float> dst(count);
        EXPECT_EQ(resample_mono_floats(srcRate, dstRate, count, src.data(), dst.data()), count);
        // With a source of ones every mix is 1 as well, so the ratios can vary freely while the
        // result stays known.
        EXPECT_EQ(dst[count - 1], 1.0f);
      }
    }
  }
}

}  // namespace
