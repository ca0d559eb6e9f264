/*
 * Runs sines, noise and constant signals through CIIRFilter, CIIRFilterBessel and Biquad, and
 * checks the result as a gain in dB or bit for bit. The gain helpers filter a generated signal,
 * skip the part where the filter is still settling, and divide output RMS by input RMS. Filters
 * carry history from one block to the next, so the tests build fresh ones for each measurement and
 * reuse one only where that history is the subject. Block lengths are counted differently by each
 * process call: four per stereo frame for the cut-off filter, interleaved floats for the Bessel
 * bands, frames for the biquad.
 */
#include "dsp/QZIIRFilters.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "fixtures/Signals.h"

using kova::test::MakeNoise;
using kova::test::MakeSine;
using kova::test::Signal;

namespace {

constexpr double kPi = 3.14159265358979323846;

// Takes an amplitude ratio, not a power ratio: 0.5 gives -6.02 dB. A ratio of zero gives minus
// infinity, which still passes the upper-bound checks on stop bands.
double Db(double ratio) {
  return 20.0 * std::log10(ratio);
}

// RMS of one channel of interleaved samples from frame `from` on.
double RmsFrom(const std::vector<float>& samples, int channels, int channel, int from) {
  double sum = 0.0;
  int n = 0;
  // Starts at the channel's own sample of frame `from` and steps over whole frames: frame 11025 of
  // the right channel in stereo is index 22051. A start past the end leaves n at zero and gives
  // 0.0 instead of a division by zero.
  for (size_t i = static_cast<size_t>(from) * channels + channel; i < samples.size();
       i += channels, ++n)
    sum += static_cast<double>(samples[i]) * samples[i];
  return n ? std::sqrt(sum / n) : 0.0;
}

// Gain in dB of the cut-off filter for a stereo sine, processed in mixer-sized
// blocks, measured after the first quarter second.
double CutOffGainDb(float cutoff, int lowpass, double frequency) {
  CIIRFilter filter;
  filter.change_frequency(cutoff, lowpass);
  Signal s = MakeSine(frequency, 1.0, 0.5);
  // The filter works in place, so the input is copied first to have something to compare with.
  const std::vector<float> in = s.samples;
  // Must divide the signal's length evenly, because the loop always passes a full block: one
  // second is 44100 frames, ten blocks of 4410. The count passed is 17640, four per frame, while
  // the pointer moves two floats per frame.
  constexpr int kBlock = 4410;
  for (int f = 0; f < s.frames(); f += kBlock)
    filter.process_CutOff_Filter(s.samples.data() + f * 2, kBlock * 4);
  const double left = Db(RmsFrom(s.samples, 2, 0, 11025) / RmsFrom(in, 2, 0, 11025));
  const double right = Db(RmsFrom(s.samples, 2, 1, 11025) / RmsFrom(in, 2, 1, 11025));
  EXPECT_NEAR(left, right, 1e-4) << "both channels get the same filter";
  return left;
}

// Gain of one biquad over a mono sine, after it settles.
double BiquadGainDb(Biquad& section, double frequency) {
  // One second of mono, of which only the second half is measured. The section is not reset here,
  // so it should arrive with clear history; a second probe needs a new section.
  Signal s = MakeSine(frequency, 1.0, 0.25, 44100, 1);
  const std::vector<float> in = s.samples;
  section.process(s.samples.data(), s.frames(), 0, 1);
  return Db(RmsFrom(s.samples, 1, 0, 22050) / RmsFrom(in, 1, 0, 22050));
}

// The BPM filter pair of the tempo analyser over a mono signal, in 8820 blocks.
void RunBpmFilters(CIIRFilter& low, CIIRFilter& high, std::vector<float>& mono) {
  // Only full blocks are filtered, and a shorter tail would stay as it was. The two-second signals
  // used here hold 88200 samples, exactly ten blocks. The high-pass runs on the low-pass output in
  // the same buffer, which together makes a band-pass.
  for (size_t i = 0; i + 8820 <= mono.size(); i += 8820) {
    low.process_BPM_Filter(mono.data() + i, 8820);
    high.process_BPM_Filter(mono.data() + i, 8820);
  }
}

}  // namespace

// --- cut-off filter --------------------------------------------------------------

TEST(CutOffFilter, TwoButterworthSectionsGive24DbPerOctave) {
  struct Case {
    float cutoff;
    int lowpass;
    double frequency;
    double expectedDb;
    double tolerance;
  };
  // The two sections add up in dB: -3.01 twice is -6.02 at the cut-off. An octave away each gives
  // 10*log10(1/17), about -12.3, so the pair gives about -24.6.
  const Case cases[] = {
      {1000.0f, 1, 1000.0, -6.02, 0.15},  // -3 dB per section at the cut-off
      {1000.0f, 1, 2000.0, -24.7, 0.2},   // one octave up: about 1/sqrt(17) per section
      {1000.0f, 1, 100.0, 0.0, 0.05},     // pass band
      {1000.0f, 0, 1000.0, -6.02, 0.15},  // high-pass mirror
      {1000.0f, 0, 500.0, -24.7, 0.2},   {1000.0f, 0, 10000.0, 0.0, 0.05},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "cutoff " << c.cutoff << " lowpass " << c.lowpass << " at "
                                    << c.frequency << " Hz");
    EXPECT_NEAR(CutOffGainDb(c.cutoff, c.lowpass, c.frequency), c.expectedDb, c.tolerance);
  }
}

TEST(CutOffFilter, OffLeavesBlocksBitIdentical) {
  CIIRFilter filter;
  // A negative cut-off switches the filter off. The samples must then pass bit for bit, which
  // memcmp checks more strictly than a float comparison, since it also tells -0.0 from 0.0.
  filter.change_frequency(-1.0f, 1);
  Signal noise = MakeNoise(0.3, 0.7);
  for (int round = 0; round < 3; ++round) {
    std::vector<float> block = noise.samples;
    filter.process_CutOff_Filter(block.data(), static_cast<int>(block.size()) * 2);
    ASSERT_EQ(0, std::memcmp(block.data(), noise.samples.data(), block.size() * sizeof(float)));
  }
}

TEST(CutOffFilter, SwitchingBackOnStartsFromClearedHistory) {
  const Signal noise = MakeNoise(0.2, 0.7);
  const Signal sine = MakeSine(440.0, 0.2, 0.5);

  // This filter gets loud noise to fill its history, then one block while off, and is then
  // switched back on. Its sine output must match that of a filter which never saw the noise; any
  // leftover history would change the first samples.
  CIIRFilter used;
  used.change_frequency(800.0f, 1);
  std::vector<float> warmup = noise.samples;
  used.process_CutOff_Filter(warmup.data(), static_cast<int>(warmup.size()) * 2);
  used.change_frequency(-1.0f, 1);
  std::vector<float> passed = noise.samples;
  used.process_CutOff_Filter(passed.data(), static_cast<int>(passed.size()) * 2);
  used.change_frequency(800.0f, 1);
  std::vector<float> afterOff = sine.samples;
  used.process_CutOff_Filter(afterOff.data(), static_cast<int>(afterOff.size()) * 2);

  CIIRFilter fresh;
  fresh.change_frequency(800.0f, 1);
  std::vector<float> expected = sine.samples;
  fresh.process_CutOff_Filter(expected.data(), static_cast<int>(expected.size()) * 2);

  EXPECT_EQ(0, std::memcmp(afterOff.data(), expected.data(), expected.size() * sizeof(float)));
}

TEST(CutOffFilter, CountIsFourTimesTheFramesAndARemainderIsIgnored) {
  CIIRFilter filter;
  filter.change_frequency(200.0f, 1);
  const Signal noise = MakeNoise(0.01, 0.7);  // 441 frames
  std::vector<float> block = noise.samples;
  // 100 frames and 3 extra counts: frames 100 on are not touched.
  filter.process_CutOff_Filter(block.data(), 100 * 4 + 3);
  // 403 counts make 100 whole frames, which is 200 floats. The threshold is 150 and not 200
  // because a filtered sample may happen to equal its input.
  int changed = 0;
  for (int i = 0; i < 200; ++i) changed += block[i] != noise.samples[i];
  EXPECT_GT(changed, 150);
  EXPECT_EQ(0, std::memcmp(block.data() + 200, noise.samples.data() + 200,
                           (block.size() - 200) * sizeof(float)));
}

TEST(CutOffFilter, FrequencyChangeTakesEffectAtTheNextBlock) {
  CIIRFilter filter;
  filter.change_frequency(1000.0f, 1);
  EXPECT_EQ(filter.frequency(), 1000.0f);
  EXPECT_EQ(filter.mode(), 1);
  Signal s = MakeSine(2000.0, 1.0, 0.5);
  const std::vector<float> in = s.samples;
  // 22050 frames are half of the one-second signal, so the second call starts at float 44100. The
  // filter is not reset between the calls.
  filter.process_CutOff_Filter(s.samples.data(), 22050 * 4);
  filter.change_frequency(10000.0f, 1);  // opens the filter for the second half
  filter.process_CutOff_Filter(s.samples.data() + 22050 * 2, 22050 * 4);
  // Measures the last quarter second of each half, so neither the start-up nor the change of
  // frequency is counted. The whole input serves as reference for both because a steady sine has
  // the same RMS throughout.
  const double firstHalf =
      Db(RmsFrom(std::vector<float>(s.samples.begin() + 11025 * 2, s.samples.begin() + 22050 * 2),
                 2, 0, 0) /
         RmsFrom(in, 2, 0, 0));
  const double secondHalf = Db(RmsFrom(s.samples, 2, 0, 33075) / RmsFrom(in, 2, 0, 0));
  EXPECT_NEAR(firstHalf, -24.6, 0.4);
  EXPECT_NEAR(secondHalf, 0.0, 0.1);
}

// --- Chebyshev tempo-analysis filters ------------------------------------------------

TEST(ChebyshevFilter, BandOf132To215HzPassesA170HzSineWithGainAbout1Point19) {
  CIIRFilter low, high;
  low.change_frequency(215.0f, 1);
  high.change_frequency(132.0f, 0);
  Signal s = MakeSine(170.0, 2.0, 0.5, 44100, 1);
  std::vector<float> mono = s.samples;
  RunBpmFilters(low, high, mono);
  // Compares the last of the two seconds. The expected gain is above one: 1.19 is about +1.5 dB,
  // so the pair does not have unity gain inside its band.
  const double gain = RmsFrom(mono, 1, 0, 44100) / RmsFrom(s.samples, 1, 0, 44100);
  EXPECT_NEAR(gain, 1.19, 0.04);
}

TEST(ChebyshevFilter, StopBandsAreStronglyAttenuated) {
  // One probe lies below the 132 Hz edge and two above the 215 Hz edge. The limit of -20 dB means
  // less than a tenth of the input amplitude is left.
  for (double frequency : {40.0, 1000.0, 5000.0}) {
    SCOPED_TRACE(frequency);
    CIIRFilter low, high;
    low.change_frequency(215.0f, 1);
    high.change_frequency(132.0f, 0);
    Signal s = MakeSine(frequency, 2.0, 0.5, 44100, 1);
    std::vector<float> mono = s.samples;
    RunBpmFilters(low, high, mono);
    EXPECT_LT(Db(RmsFrom(mono, 1, 0, 44100) / RmsFrom(s.samples, 1, 0, 44100)), -20.0);
  }
}

TEST(ChebyshevFilter, ConstantBlockComesBackUnchangedAndKeepsTheHistory) {
  const Signal noise = MakeNoise(0.4, 0.5, 44100, 1);
  for (float constant : {0.0f, 0.25f}) {
    SCOPED_TRACE(constant);
    // Both filters take the same first and next blocks, but only a gets the flat block between
    // them. Equal output afterwards shows that the flat block left no trace in the history. The
    // 0.25 round shows that this holds for a constant level, not just for silence.
    CIIRFilter a, b;
    a.change_frequency(215.0f, 1);
    b.change_frequency(215.0f, 1);
    std::vector<float> first(noise.samples.begin(), noise.samples.begin() + 8820);
    std::vector<float> firstB = first;
    a.process_BPM_Filter(first.data(), 8820);
    b.process_BPM_Filter(firstB.data(), 8820);

    std::vector<float> flat(8820, constant);
    a.process_BPM_Filter(flat.data(), 8820);
    for (float v : flat) ASSERT_EQ(v, constant);

    // The next block continues as if the constant block had never come.
    std::vector<float> next(noise.samples.begin() + 8820, noise.samples.begin() + 17640);
    std::vector<float> nextB = next;
    a.process_BPM_Filter(next.data(), 8820);
    b.process_BPM_Filter(nextB.data(), 8820);
    EXPECT_EQ(0, std::memcmp(next.data(), nextB.data(), next.size() * sizeof(float)));
  }
}

TEST(ChebyshevFilter, HistoryCarriesAcrossBlocks) {
  // One long run and the same signal cut into blocks give the same output.
  const Signal s = MakeNoise(0.4, 0.5, 44100, 1);
  // Both filters take the signal in two calls of 8820 samples, one from separate vectors and the
  // other from a single vector. The second blocks can only match if the history is kept in the
  // filter itself.
  CIIRFilter whole, pieces;
  whole.change_frequency(215.0f, 1);
  pieces.change_frequency(215.0f, 1);
  std::vector<float> a(s.samples.begin(), s.samples.begin() + 8820);
  std::vector<float> b(s.samples.begin(), s.samples.begin() + 17640);
  whole.process_BPM_Filter(a.data(), 8820);
  pieces.process_BPM_Filter(b.data(), 8820);
  pieces.process_BPM_Filter(b.data() + 8820, 8820);
  std::vector<float> c(s.samples.begin() + 8820, s.samples.begin() + 17640);
  whole.process_BPM_Filter(c.data(), 8820);
  EXPECT_EQ(0, std::memcmp(c.data(), b.data() + 8820, 8820 * sizeof(float)));
}

TEST(ChebyshevFilter, OversizedBlocksAreLeftAlone) {
  CIIRFilter filter;
  std::vector<float> block = MakeNoise(0.3, 0.5, 44100, 1).samples;
  const std::vector<float> before = block;
  // One sample over the limit leaves the whole block as it was, not just the part beyond the
  // limit.
  filter.process_BPM_Filter(block.data(), CIIRFilter::kMaxBpmBlock + 1);
  EXPECT_EQ(block, before);
}

// --- Bessel band filters ---------------------------------------------------------------

TEST(BesselFilter, BandsHaveUnityGainAtTheirEnds) {
  // DC through the low band and Nyquist through the high band come out unchanged.
  struct Case {
    int type;
    bool nyquist;
  };
  for (const Case& c : {Case{0, false}, Case{2, true}}) {
    SCOPED_TRACE(c.type);
    CIIRFilterBessel band(c.type);
    std::vector<float> in(44100 * 2), out(in.size());
    for (size_t i = 0; i < in.size() / 2; ++i) {
      // Alternating +0.5 and -0.5 is a tone at half the sample rate, the top end of the high band.
      // The constant 0.5 is DC, the bottom end of the low band.
      const float v = c.nyquist ? ((i & 1) ? -0.5f : 0.5f) : 0.5f;
      in[2 * i] = in[2 * i + 1] = v;
    }
    const std::vector<float> copy = in;
    band.process(in.data(), out.data(), static_cast<int>(in.size()));
    EXPECT_EQ(in, copy) << "the input is not changed";
    // Only the last 100 frames are compared, after almost a second of settling. The tolerance is
    // 0.001, or 0.2 percent of the level.
    for (size_t i = in.size() - 200; i < in.size(); ++i) ASSERT_NEAR(out[i], in[i], 0.5 * 0.002);
  }
}

TEST(BesselFilter, OneKilohertzSplitsIntoTheThreeBands) {
  // Indexed by band type: 1 kHz lies in the middle band, which passes it almost unchanged, and is
  // far down in the low and high bands.
  const double expectedDb[3] = {-24.0, -0.16, -62.0};
  const double toleranceDb[3] = {1.5, 0.1, 2.0};
  const Signal s = MakeSine(1000.0, 1.0, 0.5);
  for (int type = 0; type < 3; ++type) {
    SCOPED_TRACE(type);
    CIIRFilterBessel band(type);
    std::vector<float> out(s.samples.size());
    for (size_t f = 0; f < s.samples.size(); f += 8820)
      band.process(s.samples.data() + f, out.data() + f, 8820);
    EXPECT_NEAR(Db(RmsFrom(out, 2, 0, 22050) / RmsFrom(s.samples, 2, 0, 22050)), expectedDb[type],
                toleranceDb[type]);
  }
}

TEST(BesselFilter, ChannelsKeepSeparateState) {
  CIIRFilterBessel band(1);
  std::vector<float> in(44100 * 2, 0.0f), out(in.size());
  for (int i = 0; i < 44100; ++i)
    in[2 * i] = static_cast<float>(0.5 * std::sin(2 * kPi * 1000.0 * i / 44100.0));
  band.process(in.data(), out.data(), static_cast<int>(in.size()));
  // A sine of amplitude 0.5 has an RMS of 0.354, so 0.3 shows that the left channel passed. The
  // right channel had only zeros as input and is measured from its first frame, so leakage at the
  // start would show too.
  EXPECT_GT(RmsFrom(out, 2, 0, 22050), 0.3);
  EXPECT_LT(RmsFrom(out, 2, 1, 0), 1e-20);
}

TEST(BesselFilter, EachChannelComesOutAsTheOtherWouldAndInPlaceAsIntoAnotherBlock) {
  for (int type = 0; type < 3; ++type) {
    SCOPED_TRACE(type);
    std::vector<float> onLeft(2 * 4096, 0.0f), onRight(onLeft.size(), 0.0f);
    for (int i = 0; i < 4096; ++i) {
      const float v = static_cast<float>(0.4 * std::sin(0.03 * i) + 0.2 * std::sin(0.7 * i));
      onLeft[2 * i] = v;
      onRight[2 * i + 1] = v;
    }
    CIIRFilterBessel left(type), right(type), inPlace(type);
    std::vector<float> fromLeft(onLeft.size()), fromRight(onLeft.size());
    std::vector<float> both = onLeft;
    // Each call takes 1024 floats, or 512 frames, so the comparison also covers history carried
    // over eight blocks. All the checks are exact: the channels must go through the same
    // arithmetic, and writing over the input must not disturb samples still to be read.
    for (size_t f = 0; f < onLeft.size(); f += 1024) {
      left.process(onLeft.data() + f, fromLeft.data() + f, 1024);
      right.process(onRight.data() + f, fromRight.data() + f, 1024);
      inPlace.process(both.data() + f, both.data() + f, 1024);
    }
    for (int i = 0; i < 4096; ++i) {
      ASSERT_EQ(fromLeft[2 * i], fromRight[2 * i + 1]) << i;
      ASSERT_EQ(fromLeft[2 * i + 1], fromRight[2 * i]) << i;
    }
    EXPECT_EQ(both, fromLeft);
  }
}

// --- biquad ----------------------------------------------------------------------------

TEST(Biquad, CookbookDesignsMeasuredOnSines) {
  struct Case {
    int type;
    float frequency, gainDb, q;
    double probe;
    double expectedDb, tolerance;
  };
  // With Q at 0.7071 the response at f0 is -3.01 dB. Three octaves away the analogue curve gives
  // about -36.1 dB; the low-pass reads -38.13 at 8000 Hz because the bilinear transform steepens
  // the fall towards half the sample rate. Type 3 peaks at 20*log10(2) = 6.02 dB for a Q of 2.
  const Case cases[] = {
      {1, 1000, 0, 0.70710677f, 1000, -3.01, 0.05},  // low-pass at f0
      {1, 1000, 0, 0.70710677f, 8000, -38.13, 0.3},  // 12 dB per octave
      {2, 1000, 0, 0.70710677f, 1000, -3.01, 0.05},  // high-pass at f0
      {2, 1000, 0, 0.70710677f, 125, -36.15, 0.3},
      {3, 1000, 0, 2.0f, 1000, 6.02, 0.05},  // skirt gain: peak gain = Q
      {4, 1000, 0, 2.0f, 1000, 0.0, 0.05},   // 0 dB peak
      {4, 1000, 0, 2.0f, 4000, -17.83, 0.2},
      {5, 1000, 0, 2.0f, 3000, -0.15, 0.05},       // notch: pass band beside the notch
      {6, 1000, 0, 0.70710677f, 3000, 0.0, 0.05},  // all-pass
      {7, 1000, 6, 1.0f, 1000, 6.0, 0.05},         // peaking EQ
      {7, 1000, -9, 1.0f, 1000, -9.0, 0.05},
      {8, 1000, 6, 0.70710677f, 40, 6.0, 0.1},  // low shelf
      {8, 1000, 6, 0.70710677f, 15000, 0.0, 0.1},
      {9, 1000, 6, 0.70710677f, 15000, 6.0, 0.1},  // high shelf
      {9, 1000, 6, 0.70710677f, 40, 0.0, 0.1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "type " << c.type << " probe " << c.probe);
    Biquad section;
    section.calcCoeffs(c.frequency, c.gainDb, c.q, c.type);
    EXPECT_NEAR(BiquadGainDb(section, c.probe), c.expectedDb, c.tolerance);
  }
  // The centre of the notch has no useful exact figure, as the ideal gain there is zero, so only
  // an upper bound is checked: -60 dB is a thousandth of the input.
  Biquad notch;
  notch.calcCoeffs(1000.0f, 0.0f, 2.0f, 5);
  EXPECT_LT(BiquadGainDb(notch, 1000.0), -60.0);
}

TEST(Biquad, NewSectionIsAZeroDbBandPassAt1700Hz) {
  Biquad section;
  EXPECT_EQ(section.x1, 0.0f);
  EXPECT_EQ(section.y2, 0.0f);
  EXPECT_NEAR(BiquadGainDb(section, 1700.0), 0.0, 0.05);
  // A second new section, so that the 100 Hz probe does not start with history from the 1700 Hz
  // run.
  Biquad other;
  EXPECT_LT(BiquadGainDb(other, 100.0), -20.0);
}

TEST(Biquad, UnknownTypesKeepTheEarlierDesign) {
  // These values lie just outside the known types 1 to 9, plus a negative one. The starting design
  // is a 500 Hz low-pass and not the default, so falling back to the default would be noticed as
  // well.
  for (int type : {0, 10, -1}) {
    SCOPED_TRACE(type);
    Biquad section;
    section.calcCoeffs(500.0f, 0.0f, 0.70710677f, 1);
    const Biquad before = section;
    section.calcCoeffs(3000.0f, 3.0f, 2.0f, type);
    EXPECT_EQ(section.a0, before.a0);
    EXPECT_EQ(section.a1, before.a1);
    EXPECT_EQ(section.a2, before.a2);
    EXPECT_EQ(section.b0, before.b0);
    EXPECT_EQ(section.b1, before.b1);
    EXPECT_EQ(section.b2, before.b2);
  }
}

TEST(Biquad, ProcessesOneChannelOfAnInterleavedBlockAndKeepsHistoryOnRedesign) {
  Biquad section;
  section.calcCoeffs(300.0f, 0.0f, 0.70710677f, 1);
  Signal s = MakeNoise(0.05, 0.5);
  const std::vector<float> in = s.samples;
  // Offset 1 and stride 2 pick the right channel. The left samples must come back exactly as they
  // were.
  section.process(s.samples.data(), s.frames(), 1, 2);
  for (int i = 0; i < s.frames(); ++i) ASSERT_EQ(s.samples[2 * i], in[2 * i]);
  // Makes sure there is history to keep; with y1 at zero the comparison after the redesign would
  // prove nothing.
  EXPECT_NE(section.y1, 0.0f);
  const float y1 = section.y1, x1 = section.x1;
  // A new design replaces the coefficients but not the stored samples, so a running signal
  // continues from where it was. Clearing the history takes an explicit resetState.
  section.calcCoeffs(600.0f, 0.0f, 0.70710677f, 1);
  EXPECT_EQ(section.y1, y1);
  EXPECT_EQ(section.x1, x1);
  section.resetState();
  EXPECT_EQ(section.x1, 0.0f);
  EXPECT_EQ(section.x2, 0.0f);
  EXPECT_EQ(section.y1, 0.0f);
  EXPECT_EQ(section.y2, 0.0f);
}
