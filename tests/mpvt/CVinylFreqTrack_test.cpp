// The carrier tracker: a quadrature phasor's frequency becomes a speed, its
// sense the direction; silence, noise and a fresh start give no speed.
#include "mpvt/CVinylFreqTrack.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <random>
#include <vector>

namespace {

// Generation 0's tracker: one decimation stage, hop 16, five-point bin median,
// 8 bins (689 Hz at the decimated 22050 Hz) for speed 1.
std::unique_ptr<CVinylFreqTrack> GenerationZeroTracker() {
  auto t = std::make_unique<CVinylFreqTrack>(44100.0, 32, 1, true, 0.125);
  t->SetLoShelfGain(0.0001);
  t->SetPowerThreshold(-30.0);
  t->SetSensitivity(1.0);
  t->SetDecimationStagesHopSizeFiltLengUseMedi(1, 16, 5, true);
  t->SetFreqScaler(1.0 / 8);
  t->SetLoShelfCutoff(80.0);
  t->ClearState();
  return t;
}

struct Hops {
  std::vector<double> speed, confidence;
  std::vector<int32_t> spread;
};

// Feeds left/right in blocks of `block` and collects every hop.
Hops Track(CVinylFreqTrack& t, std::vector<float> left, std::vector<float> right, int block = 2048) {
  Hops h;
  double s[70], c[70];
  int32_t sp[70] = {};
  for (size_t at = 0; at < left.size(); at += block) {
    const int n = static_cast<int>(std::min<size_t>(block, left.size() - at));
    int hops = 0;
    t.ProcessFloatBuffer(left.data() + at, right.data() + at, n, s, c, sp, hops, 44100.0);
    for (int i = 0; i < hops; ++i) {
      h.speed.push_back(s[i]);
      h.confidence.push_back(c[i]);
      h.spread.push_back(sp[i]);
    }
  }
  return h;
}

void Phasor(double hz, int n, double amplitude, std::vector<float>& l, std::vector<float>& r) {
  l.resize(n);
  r.resize(n);
  for (int i = 0; i < n; ++i) {
    l[i] = static_cast<float>(amplitude * std::cos(2 * M_PI * hz * i / 44100.0));
    r[i] = static_cast<float>(amplitude * std::sin(2 * M_PI * hz * i / 44100.0));
  }
}

constexpr double kBinHz = 22050.0 / 256;  // at the decimated rate

TEST(MpvtTracker, APhasorAtEightBinsIsSpeedOneAndTurnedBackMinusOne) {
  for (int sense : {1, -1}) {
    auto t = GenerationZeroTracker();
    std::vector<float> l, r;
    Phasor(8 * kBinHz, 44100, 0.3, l, r);
    if (sense < 0) {
      for (float& x : r) x = -x;
    }
    const Hops h = Track(*t, l, r);
    ASSERT_EQ(h.speed.size(), 44100u / 32);
    // Five hops of warm-up, then the median needs its window filled.
    for (int i = 0; i < 5; ++i) EXPECT_EQ(h.speed[i], 0.0) << i;
    for (size_t i = 10; i < h.speed.size(); ++i) {
      ASSERT_NEAR(h.speed[i], sense * 1.0, 1e-3) << i;
      ASSERT_GT(h.confidence[i], 0.99) << i;
      ASSERT_EQ(h.spread[i], 0) << i;
    }
  }
}

TEST(MpvtTracker, FractionalBinsInterpolateWithinHalfABin) {
  for (double bins : {8.5, 9.25, 11.5, 7.75, -8.5}) {
    auto t = GenerationZeroTracker();
    std::vector<float> l, r;
    Phasor(bins * kBinHz, 22050, 0.3, l, r);
    const Hops h = Track(*t, l, r, 777);
    double sum = 0;
    int n = 0;
    for (size_t i = 20; i < h.speed.size(); ++i, ++n) {
      ASSERT_LE(std::fabs(h.speed[i] * 8 - bins), 0.5) << bins << " hop " << i;
      sum += h.speed[i] * 8;
    }
    // On average much closer than that.
    EXPECT_NEAR(sum / n, bins, 0.05) << bins;
  }
}

TEST(MpvtTracker, SilenceAndNoiseGiveNoSpeed) {
  auto t = GenerationZeroTracker();
  std::vector<float> silence(44100, 0.0f);
  Hops h = Track(*t, silence, silence);
  for (size_t i = 0; i < h.speed.size(); ++i) {
    ASSERT_EQ(h.speed[i], 0.0) << i;
    ASSERT_LT(h.confidence[i], 0.005) << i;
  }
  // Loud white noise has power but no carrier.
  std::mt19937 random(5);
  std::uniform_real_distribution<float> u(-0.5f, 0.5f);
  std::vector<float> l(44100), r(44100);
  for (int i = 0; i < 44100; ++i) {
    l[i] = u(random);
    r[i] = u(random);
  }
  h = Track(*t, l, r);
  for (size_t i = 0; i < h.speed.size(); ++i) {
    ASSERT_EQ(h.speed[i], 0.0) << i;
    ASSERT_EQ(h.confidence[i], 0.0) << i;
  }
}

TEST(MpvtTracker, AfterAClearTheFirstFiveHopsReportTheFloor) {
  auto t = GenerationZeroTracker();
  std::vector<float> l, r;
  Phasor(8 * kBinHz, 8192, 0.3, l, r);
  Track(*t, l, r);
  t->ClearState();
  EXPECT_EQ(t->GetCurrBin(), 0);
  double s[70], c[70];
  int32_t sp[70];
  std::fill(sp, sp + 70, 77);
  int hops = 0;
  std::vector<float> l2(l.begin(), l.begin() + 160), r2(r.begin(), r.begin() + 160);
  t->ProcessFloatBuffer(l2.data(), r2.data(), 160, s, c, sp, hops, 44100.0);
  ASSERT_EQ(hops, 5);  // 160 samples, 80 decimated, hops of 16 from a cleared counter
  CMyArcTanApprox arcTan;
  const double floor = arcTan.approx_arctan(1.0 * (-160.0 + 30.0)) * 0.318309886183791 + 0.5;
  for (int i = 0; i < 5; ++i) {
    EXPECT_EQ(s[i], 0.0);
    EXPECT_DOUBLE_EQ(c[i], floor);
    EXPECT_EQ(sp[i], 77) << "spreads are left as they were";
  }
}

// A DFT of a complex exponential at k + delta: Algorithm4 recovers delta.
TEST(MpvtBinTerp, RecoversTheFractionalOffset) {
  CBinTerp terp;
  const int n = 256;
  for (double delta : {-0.45, -0.3, -0.1, 0.0, 0.2, 0.4}) {
    const double f = 40 + delta;
    std::complex<double> x[3];
    for (int m = 0; m < 3; ++m) {
      std::complex<double> sum = 0;
      for (int t = 0; t < n; ++t) sum += std::polar(1.0, 2 * M_PI * (f - (39 + m)) * t / n);
      x[m] = sum;
    }
    const double d = terp.Algorithm4(x[1].real(), x[1].imag(), x[0].real(), x[0].imag(), x[2].real(),
                                     x[2].imag());
    EXPECT_NEAR(d, delta, 0.01) << delta;
  }
  // A zero centre value divides by nothing.
  double qr = 1, qi = 1;
  terp.ComplexDivide(1, 1, 0, 0, qr, qi);
  EXPECT_EQ(qr, 0.0);
  EXPECT_EQ(qi, 0.0);
}

}  // namespace
