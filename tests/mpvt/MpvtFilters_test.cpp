// The MPVT decoder's support filters: decimators, medians, delay ring,
// resampler, shelf and arctangent.
#include "mpvt/MpvtFilters.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

using Decimator = CHalfBandDecimator<float, 2, 2>;

// Unit amplitude starting at phase zero, so a peak measured after a filter is directly that
// filter's gain at hz. The phase is computed in double from the index, so no rounding error builds
// up over long signals.
std::vector<float> Sine(double hz, int n, double rate = 44100.0) {
  std::vector<float> s(n);
  for (int i = 0; i < n; ++i) s[i] = static_cast<float>(std::sin(2 * M_PI * hz * i / rate));
  return s;
}

// Skips the first samples so that a filter's start-up transient does not count as gain. A start at
// or past the end gives 0.
double PeakFrom(const std::vector<float>& s, int from) {
  double peak = 0.0;
  for (size_t i = from; i < s.size(); ++i) peak = std::max(peak, std::fabs(static_cast<double>(s[i])));
  return peak;
}

// The window divides by its length, 256, not by 255: only then is w[128] exactly the peak, since
// the other form gives about 0.99996. For the same reason the mirror of w[i] is w[256 - i], and
// w[0] has no partner.
TEST(MpvtHanning, IsARaisedCosineSharedByLength) {
  CHanning<float, 256> a;
  CHanning<float, 256> b;
  EXPECT_EQ(a.GetWindow(), b.GetWindow());
  EXPECT_EQ(a.GetWindowLeng(), 256);
  const float* w = a.GetWindow();
  EXPECT_EQ(w[0], 0.0f);
  EXPECT_FLOAT_EQ(w[128], 1.0f);
  EXPECT_NEAR(w[64], 0.5f, 1e-6);
  for (int i = 1; i < 128; ++i) EXPECT_NEAR(w[i], w[256 - i], 1e-6) << i;
}

TEST(MpvtHalfBandDecimator, HalvesTheRateAndKeepsThePhaseAcrossBlocks) {
  Decimator one(1);
  std::vector<float> in(2048, 0.25f), out(2048);
  int produced = 0;
  one.HalfBandDecimate(in.data(), out.data(), 2048, produced);
  EXPECT_EQ(produced, 1024);
  // Blocks of one sample: none, one, none, one ...
  std::vector<int> perSample;
  // The 2048 samples before were an even count, so the pairing starts afresh here: the first
  // sample is only stored and the second completes an output. A decimator that restarted its
  // pairing on each call would give the same count every time.
  for (int i = 0; i < 6; ++i) {
    one.HalfBandDecimate(in.data(), out.data(), 1, produced);
    perSample.push_back(produced);
  }
  EXPECT_EQ(perSample, (std::vector<int>{0, 1, 0, 1, 0, 1}));
  // Two stages: a quarter; no stages: a copy.
  Decimator two(2);
  two.HalfBandDecimate(in.data(), out.data(), 2048, produced);
  EXPECT_EQ(produced, 512);
  Decimator none(1);
  none.SetCurrNumStages(0);
  const std::vector<float> ramp = Sine(1000, 300);
  std::vector<float> copy(300);
  none.HalfBandDecimate(ramp.data(), copy.data(), 300, produced);
  EXPECT_EQ(produced, 300);
  EXPECT_EQ(copy, ramp);
  // Stages outside 0..maximum are ignored.
  none.SetCurrNumStages(2);
  // The ceiling is the count given to the constructor, 1 here, and not the type's: the same type
  // ran two stages above.
  EXPECT_EQ(none.GetCurrNumStages(), 0);
}

TEST(MpvtHalfBandDecimator, PassesTheLowBandAndStopsTheHighBand) {
  // The halved rate can only hold up to 11025 Hz. Whatever is left of 16000 Hz would fold to 6050
  // Hz and of 20000 Hz to 2050 Hz, so the last two rows bound the aliasing.
  const struct {
    double hz, lo, hi;
  } cases[] = {{1000, 0.97, 1.0}, {5000, 0.99, 1.01}, {16000, 0.0, 0.1}, {20000, 0.0, 0.13}};
  for (const auto& c : cases) {
    Decimator d(1);
    std::vector<float> s = Sine(c.hz, 8192);
    int produced = 0;
    d.HalfBandDecimate(s.data(), s.data(), 8192, produced);
    // Decimation ran in place, so the upper half of the buffer is not output. Left there, old
    // input at full amplitude would be taken for the peak.
    s.resize(produced);
    const double gain = PeakFrom(s, 1000);
    EXPECT_GE(gain, c.lo) << c.hz;
    EXPECT_LE(gain, c.hi) << c.hz;
  }
}

// The odd length leaves half a pair pending, and the different tones would expose swapped or mixed
// channels. Equality is exact, so the stereo path has to do the same arithmetic in the same order
// as the mono one.
TEST(MpvtHalfBandDecimator, StereoMatchesTwoMonoDecimators) {
  CHalfBandDecimatorStereo<float, 2, 2> stereo(1);
  Decimator left(1), right(1);
  std::vector<float> l = Sine(700, 999), r = Sine(3100, 999);
  std::vector<float> sl(999), sr(999), ml(999), mr(999);
  int a = 0, b = 0, c = 0;
  stereo.HalfBandDecimate(l.data(), r.data(), sl.data(), sr.data(), 999, a);
  left.HalfBandDecimate(l.data(), ml.data(), 999, b);
  right.HalfBandDecimate(r.data(), mr.data(), 999, c);
  ASSERT_EQ(a, b);
  ASSERT_EQ(a, c);
  for (int i = 0; i < a; ++i) {
    EXPECT_EQ(sl[i], ml[i]);
    EXPECT_EQ(sr[i], mr[i]);
  }
}

// The window starts as zeros, which take part in the result before it is full: 1 gives {1,0,0},
// median 0 and spread 1. By the fourth input it is {7,2,100}, so the median is 7 and the spread
// 100 - 2 = 98. The fill count tells a caller when the zeros are gone. Feeding one value per call
// shows the window survives between calls.
TEST(MpvtMedian, ThreePointMedianSpreadAndFill) {
  CThreePointMedian<int32_t> m;
  const int32_t in[4] = {1, 100, 2, 7};
  const int32_t medians[4] = {0, 1, 2, 7};
  const int32_t spreads[4] = {1, 100, 99, 98};
  const int fills[4] = {1, 2, 3, 3};
  for (int i = 0; i < 4; ++i) {
    int32_t out = 0, spread = 0;
    m.FilterBuff(&in[i], &out, &spread, 1);
    EXPECT_EQ(out, medians[i]) << i;
    EXPECT_EQ(spread, spreads[i]) << i;
    EXPECT_EQ(m.GetNumDelayElems(), fills[i]) << i;
  }
  EXPECT_EQ(m.GetMax(), 100);
  m.ClearState();
  EXPECT_EQ(m.GetNumDelayElems(), 0);
}

TEST(MpvtMedian, FivePointMedianInPlaceOverDoubles) {
  CFivePointMedian<double> m;
  std::vector<double> v = {5, 1, 4, 2, 3, 9, 9, -1};
  std::vector<double> spread(v.size());
  // Input and output are the same array, so the filter must keep its own copy of the last five
  // inputs; reading them back from the array would find medians instead.
  m.FilterBuff(v.data(), v.data(), spread.data(), static_cast<int>(v.size()));
  // Windows: {5,0,0,0,0} {1,5,0,0,0} {4,1,5,0,0} {2,4,1,5,0} {3,2,4,1,5} {9,3,2,4,1} {9,9,3,2,4} {-1,9,9,3,2}
  EXPECT_EQ(v, (std::vector<double>{0, 0, 1, 2, 3, 3, 4, 3}));
  EXPECT_EQ(spread, (std::vector<double>{5, 5, 5, 5, 4, 8, 7, 10}));
}

TEST(MpvtDelayRing, DelaysByExactlyItsLength) {
  CZinvStereo ring(128, nullptr, nullptr);
  std::vector<float> l(300), r(300), ol(300), orr(300);
  for (int i = 0; i < 300; ++i) {
    l[i] = i + 1.0f;
    r[i] = -(i + 1.0f);
  }
  // The ramp makes each value name its own index, and 300 samples pass the end of the 128-long
  // ring twice, so wrapping is covered.
  ring.DelayIt(l.data(), r.data(), ol.data(), orr.data(), 300);
  for (int i = 0; i < 300; ++i) {
    EXPECT_EQ(ol[i], i < 128 ? 0.0f : l[i - 128]) << i;
    EXPECT_EQ(orr[i], i < 128 ? 0.0f : r[i - 128]) << i;
  }
  // The oldest sample sits at the write index.
  float oldest[2], newest[2];
  // After 300 samples the ring holds 173 to 300, as 300 - 128 + 1 = 173. The last argument counts
  // from the oldest sample, so 127 reaches the latest one.
  ring.GetState(oldest, newest, 1, 0);
  EXPECT_EQ(oldest[0], 173.0f);
  ring.GetState(oldest, newest, 1, 127);
  EXPECT_EQ(oldest[0], 300.0f);
  // A state of another length is refused and changes nothing.
  std::vector<float> other(64, 5.0f);
  EXPECT_EQ(ring.SetState(other.data(), other.data(), 64), -1);
  ring.GetState(oldest, newest, 1, 0);
  EXPECT_EQ(oldest[0], 173.0f);
  std::vector<float> full(128, 5.0f);
  EXPECT_EQ(ring.SetState(full.data(), full.data(), 128), 0);
  EXPECT_EQ(ring.GetStateIndex(), 0);
  // A new length within the capacity starts silent.
  CZinvStereo resizable(128, nullptr, nullptr, 256);
  resizable.StoreIt(l.data(), r.data(), 100);
  EXPECT_TRUE(resizable.Reset(256));
  EXPECT_EQ(resizable.GetStateLen(), 256);
  std::vector<float> check(256);
  resizable.GetState(check.data(), check.data(), 256, 0);
  for (float x : check) ASSERT_EQ(x, 0.0f);
  EXPECT_FALSE(resizable.Reset(257));
}

TEST(MpvtLinearResampler, StartsWithItsStateThenFollowsTheInput) {
  CStereoLinTerp lin;
  const float in[6] = {1, 2, 3, 4, 5, 6};
  float outL[16], outR[16];
  int consumed = 6, produced = 16;
  // The two counts go in as the input offered and the output room, and come back as what was used
  // and written, so they must be set again before each call.
  lin.ResampleBuff(in, in, outL, outR, consumed, produced, 1.0);
  EXPECT_EQ(consumed, 6);
  ASSERT_EQ(produced, 6);
  const float expected[6] = {0, 0, 1, 2, 3, 4};
  for (int i = 0; i < 6; ++i) EXPECT_EQ(outL[i], expected[i]) << i;

  // Step 0.5 doubles the rate by linear interpolation.
  CStereoLinTerp up;
  consumed = 6;
  produced = 16;
  up.ResampleBuff(in, in, outL, outR, consumed, produced, 0.5);
  EXPECT_EQ(consumed, 6);
  // Output k reads the input at position k/2 - 2, with zeros before the start. For k = 3 that is
  // -0.5, halfway between 0 and 1, giving 0.5; the last, k = 11, lies at 3.5 and gives 4.5.
  const std::vector<float> doubled = {0, 0, 0, 0.5f, 1, 1.5f, 2, 2.5f, 3, 3.5f, 4, 4.5f};
  ASSERT_EQ(produced, static_cast<int>(doubled.size()));
  for (int i = 0; i < produced; ++i) EXPECT_FLOAT_EQ(outR[i], doubled[i]) << i;
  // The output room bounds the call; the rest waits for the next one.
  CStereoLinTerp small;
  consumed = 6;
  produced = 3;
  small.ResampleBuff(in, in, outL, outR, consumed, produced, 0.5);
  EXPECT_EQ(produced, 3);
  // A caller must advance its input by the returned count, not by the six it offered, or samples
  // would be lost.
  EXPECT_LT(consumed, 6);
}

TEST(MpvtShelf, UnityGainPassesAndLowGainIsAHighPass) {
  CBJShelfEQ flat(false);
  std::vector<float> s = Sine(440, 2000), out(2000);
  flat.ProcessBuffer(s.data(), out.data(), 2000);
  for (int i = 0; i < 2000; ++i) ASSERT_NEAR(out[i], s[i], 1e-6) << i;

  // With almost no gain below the corner, the low shelf acts as a high-pass at 400 Hz. The middle
  // row brackets 0.707, the usual 3 dB loss at the corner.
  const struct {
    double hz, lo, hi;
  } cases[] = {{50, 0.0, 0.15}, {400, 0.65, 0.76}, {5000, 0.99, 1.01}};
  for (const auto& c : cases) {
    CBJShelfEQ shelf(false);
    shelf.SetGain(0.0001f);
    shelf.UpdateTapweight(400.0, 44100.0);
    std::vector<float> x = Sine(c.hz, 44100);
    shelf.ProcessBuffer(x.data(), x.data(), 44100);
    const double gain = PeakFrom(x, 22050);
    EXPECT_GE(gain, c.lo) << c.hz;
    EXPECT_LE(gain, c.hi) << c.hz;
  }
}

TEST(MpvtShelf, StereoPassEqualsEachChannelAlone) {
  std::vector<float> l = Sine(300, 1000), r = Sine(2000, 1000);
  std::vector<float> l2 = l, r2 = r;
  for (bool high : {false, true}) {
    CBJShelfEQ a(high), b(high), c(high), d(high);
    for (CBJShelfEQ* f : {&a, &b, &c, &d}) {
      f->SetGain(0.01f);
      f->UpdateTapweight(400.0, 44100.0);
    }
    // The second round filters the first round's output, which is still a fair comparison because
    // both pairs of buffers start it equal.
    a.ProcessBuffer(l.data(), l.data(), 1000);
    b.ProcessBuffer(r.data(), r.data(), 1000);
    CBJShelfEQ::ProcessStereo(c, d, l2.data(), r2.data(), 1000);
    EXPECT_EQ(l, l2);
    EXPECT_EQ(r, r2);
    EXPECT_EQ(a.GetState(), c.GetState());
  }
}

TEST(MpvtArcTan, FollowsTheArctangentAndIsOdd) {
  CMyArcTanApprox a;
  EXPECT_NEAR(a.approx_arctan(1.0), M_PI / 4, 1e-6);
  double worst = 0.0;
  for (double x = -50.0; x <= 50.0; x += 0.01) {
    worst = std::max(worst, std::fabs(a.approx_arctan(x) - std::atan(x)));
    // The match is exact, not within a tolerance, so the sign must not affect the rounding of the
    // magnitude.
    ASSERT_EQ(a.approx_arctan(-x), -a.approx_arctan(x)) << x;
  }
  EXPECT_LT(worst, 1e-5);
}

}  // namespace
