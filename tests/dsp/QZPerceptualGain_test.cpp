#include "dsp/QZPerceptualGain.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "fixtures/Signals.h"

using kova::test::MakeClickTrack;
using kova::test::MakeNoise;
using kova::test::MakeSine;
using kova::test::Signal;

namespace {

// Golden title gains from the ReplayGain reference implementation as Debian ships
// it (flac 1.4.2). They were made once, by writing each signal below with
// kova::test::WriteWav (16-bit PCM), encoding it with `flac`, running
// `metaflac --add-replay-gain file.flac` on each file alone and reading
// REPLAYGAIN_TRACK_GAIN (printed to 0.01 dB).
struct Golden {
  const char* name;
  Signal (*make)();
  double gainDb;
};

const Golden kGoldens[] = {
    {"1 kHz sine at 0.5, stereo, 10 s", [] { return MakeSine(1000, 10, 0.5, 44100, 2); }, -8.15},
    {"100 Hz sine at 0.8, mono, 10 s", [] { return MakeSine(100, 10, 0.8, 44100, 1); }, -5.29},
    {"white noise at 0.25, stereo, 10 s", [] { return MakeNoise(10, 0.25, 44100, 2); }, +0.11},
    {"120 BPM clicks with noise, mono, 20 s",
     [] { return MakeClickTrack(120, 20, 0.02, 44100, 1); }, +2.45},
    {"5 kHz sine at 0.05, stereo, 6 s", [] { return MakeSine(5000, 6, 0.05, 44100, 2); }, +7.42},
};

// The 16-bit samples the files hold (WriteWav's rounding), as floats at 16-bit scale.
std::vector<float> SixteenBit(const Signal& s) {
  std::vector<float> out(s.samples.size());
  for (size_t i = 0; i < s.samples.size(); ++i)
    out[i] = static_cast<float>(
        std::clamp(std::nearbyint(static_cast<double>(s.samples[i]) * 32768.0), -32768.0, 32767.0));
  return out;
}

// Feeds a signal in pieces of `piece` frames, split into planar channels.
void Feed(PerceptualGain& gain, const Signal& s, int piece) {
  const std::vector<float> samples = SixteenBit(s);
  const int frames = s.frames();
  std::vector<float> left(frames), right(frames);
  for (int i = 0; i < frames; ++i) {
    left[i] = samples[static_cast<size_t>(i) * s.channels];
    right[i] = samples[static_cast<size_t>(i) * s.channels + (s.channels - 1)];
  }
  for (int f = 0; f < frames; f += piece) {
    const unsigned long n = static_cast<unsigned long>(std::min(piece, frames - f));
    ASSERT_EQ(1, gain.AnalyzeSamples(left.data() + f, s.channels == 2 ? right.data() + f : nullptr,
                                     n, s.channels));
  }
}

}  // namespace

TEST(PerceptualGain, TitleGainsAgreeWithTheReferenceWithin0Point02Db) {
  PerceptualGain gain;
  ASSERT_EQ(1, gain.InitGainAnalysis(44100));
  for (const Golden& g : kGoldens) {
    SCOPED_TRACE(g.name);
    // One analyser for all signals, as for the tracks of a session: each title
    // starts afresh.
    Feed(gain, g.make(), 4096);
    const float measured = gain.GetTitleGain();
    EXPECT_TRUE(IsMeasuredGain(measured));
    EXPECT_NEAR(measured, g.gainDb, 0.02);
  }
}

TEST(PerceptualGain, ResultDoesNotDependOnHowTheSamplesArePieced) {
  const Signal s = MakeClickTrack(100, 6, 0.05, 44100, 2);
  float reference = 0;
  for (int piece : {44100, 2205, 1000, 7, 1}) {
    SCOPED_TRACE(piece);
    PerceptualGain gain;
    gain.InitGainAnalysis(44100);
    Feed(gain, s, piece);
    const float measured = gain.GetTitleGain();
    if (piece == 44100)
      reference = measured;
    else
      EXPECT_EQ(measured, reference);
  }
}

TEST(PerceptualGain, MonoCountsAsBothSides) {
  const Signal mono = MakeSine(440, 4, 0.3, 44100, 1);
  Signal stereo = MakeSine(440, 4, 0.3, 44100, 2);
  PerceptualGain a, b;
  a.InitGainAnalysis(44100);
  b.InitGainAnalysis(44100);
  Feed(a, mono, 4410);
  Feed(b, stereo, 4410);
  EXPECT_EQ(a.GetTitleGain(), b.GetTitleGain());
}

TEST(PerceptualGain, NothingAnalysedIsNotAGain) {
  PerceptualGain gain;
  gain.InitGainAnalysis(44100);
  EXPECT_EQ(gain.GetTitleGain(), GAIN_NOT_ENOUGH_SAMPLES);

  // 2204 samples do not fill one 50 ms block; 2205 do.
  std::vector<float> samples(2205, 1000.0f);
  gain.AnalyzeSamples(samples.data(), nullptr, 2204, 1);
  const float none = gain.GetTitleGain();
  EXPECT_EQ(none, -24601.0f);
  EXPECT_FALSE(IsMeasuredGain(none));

  gain.AnalyzeSamples(samples.data(), nullptr, 2205, 1);
  const float one = gain.GetTitleGain();
  EXPECT_TRUE(IsMeasuredGain(one));
  EXPECT_GT(one, -50.0f);
  EXPECT_LT(one, 64.83f);
}

TEST(PerceptualGain, ChannelCountsOtherThanOneOrTwoAreRefusedAndChangeNothing) {
  const Signal s = MakeSine(1000, 3, 0.5, 44100, 1);
  const std::vector<float> samples = SixteenBit(s);
  PerceptualGain plain, refused;
  plain.InitGainAnalysis(44100);
  refused.InitGainAnalysis(44100);
  for (int channels : {0, 3, 8}) {
    EXPECT_EQ(0, refused.AnalyzeSamples(samples.data(), samples.data(), 44100, channels));
  }
  EXPECT_EQ(1, refused.AnalyzeSamples(samples.data(), nullptr, 0, 3)) << "count 0 returns 1 first";
  ASSERT_EQ(1, plain.AnalyzeSamples(samples.data(), nullptr, samples.size(), 1));
  ASSERT_EQ(1, refused.AnalyzeSamples(samples.data(), nullptr, samples.size(), 1));
  EXPECT_EQ(plain.GetTitleGain(), refused.GetTitleGain());
}

TEST(PerceptualGain, AcceptsOnlyThePublishedRates) {
  PerceptualGain gain;
  for (long rate : {48000L, 44100L, 32000L, 24000L, 22050L, 16000L, 12000L, 11025L, 8000L})
    EXPECT_EQ(1, gain.InitGainAnalysis(rate)) << rate;
  std::vector<float> samples(4800, 100.0f);
  for (long rate : {96000L, 44000L, 0L, -44100L}) {
    SCOPED_TRACE(rate);
    EXPECT_EQ(0, gain.InitGainAnalysis(rate));
    EXPECT_EQ(0, gain.AnalyzeSamples(samples.data(), nullptr, samples.size(), 1));
    EXPECT_EQ(0, gain.ResetSampleFrequency(rate));
  }
}

TEST(PerceptualGain, OtherRatesUseTheirOwnFilterAndBlockLength) {
  // The same tone at 48 kHz and at 44.1 kHz is equally loud.
  PerceptualGain gain;
  ASSERT_EQ(1, gain.InitGainAnalysis(48000));
  Feed(gain, MakeSine(1000, 10, 0.5, 48000, 2), 4800);
  EXPECT_NEAR(gain.GetTitleGain(), -8.15, 0.05);
}

TEST(PerceptualGain, TheLevelThat95PercentOfBlocksStayBelowDecides) {
  struct Case {
    int quietBlocks, loudBlocks;
    float expected;
  };
  // Quiet blocks in the bin of 10 dB, loud ones in the bin of 50 dB. The top 5 %
  // of 100 blocks is ceil(100 * (1 - 0.95)) blocks, which in double arithmetic is
  // 6 (as in the reference): 6 loud blocks set the level, 5 do not.
  const Case cases[] = {{94, 6, 64.82f - 50.0f},
                        {95, 5, 64.82f - 10.0f},
                        {90, 10, 64.82f - 50.0f},
                        {0, 1, 14.82f},
                        {1, 0, 54.82f}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.loudBlocks);
    std::vector<uint32_t> histogram(PerceptualGain::kHistogramBins, 0);
    histogram[1000] = static_cast<uint32_t>(c.quietBlocks);
    histogram[5000] = static_cast<uint32_t>(c.loudBlocks);
    EXPECT_FLOAT_EQ(PerceptualGain::analyzeResult(histogram.data(), histogram.size()), c.expected);
  }
  std::vector<uint32_t> empty(PerceptualGain::kHistogramBins, 0);
  EXPECT_EQ(PerceptualGain::analyzeResult(empty.data(), empty.size()), GAIN_NOT_ENOUGH_SAMPLES);
}

TEST(PerceptualGain, SilenceCountsAsTheQuietestLevel) {
  PerceptualGain gain;
  gain.InitGainAnalysis(44100);
  std::vector<float> silence(44100, 0.0f);
  gain.AnalyzeSamples(silence.data(), nullptr, silence.size(), 1);
  EXPECT_FLOAT_EQ(gain.GetTitleGain(), 64.82f);
}
