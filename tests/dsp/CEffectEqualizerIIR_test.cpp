#include "dsp/CEffectEqualizerIIR.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <vector>

#include "fixtures/Signals.h"

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr int kBlock = 4410;

// The band filters' response worked from their coefficient table: gain g times
// a cascade of sections (1 + k z^-1 + z^-2) / (1 + a1 z^-1 + a2 z^-2).
struct Section {
  double k, a1, a2;
};
struct Band {
  double g;
  std::vector<Section> sections;
};

const Band kBands[3] = {
    {1.61606803597387e-6,
     {{2, -1.902381209719362, 0.90813023596589}, {2, -1.871143706630871, 0.8756413532699335}}},
    {0.06624911184645224,
     {{-2, -0.009262113814037748, 0.2432914511959453},
      {-2, -1.961681660190477, 0.9626416678272747},
      {2, -0.1456873794746027, 0.02829410901906353},
      {2, -1.932673631143553, 0.9339131720449145}}},
    {0.293256802062472,
     {{-2, -1.014854146667207, 0.4007327809326599}, {-2, -0.776218060344873, 0.1662120709779701}}},
};

std::complex<double> BandResponse(int band, double hz) {
  const std::complex<double> z1 = std::polar(1.0, -2 * kPi * hz / 44100);  // z^-1
  std::complex<double> h = kBands[band].g;
  for (const Section& s : kBands[band].sections)
    h *= (1.0 + s.k * z1 + z1 * z1) / (1.0 + s.a1 * z1 + s.a2 * z1 * z1);
  return h;
}

// Expected gain of the equaliser for band gains (linear, 10^(dB/20)).
double ExpectedGain(double hz, const double gains[3]) {
  std::complex<double> sum = 0;
  for (int b = 0; b < 3; ++b) sum += gains[b] * BandResponse(b, hz);
  return std::abs(sum);
}

void RunBlocks(CEffectEqualizerIIR& eq, std::vector<float>& s, int block = kBlock) {
  const int frames = static_cast<int>(s.size() / 2);
  for (int f = 0; f < frames; f += block)
    eq.process(reinterpret_cast<float(*)[2]>(s.data() + 2 * f), std::min(block, frames - f),
               120.0f);
}

// Amplitude of the component at hz on one channel over the last second, by
// correlation with a cosine and a sine (whole cycles for integer hz).
double Amplitude(const std::vector<float>& s, int channel, double hz) {
  const size_t frames = s.size() / 2;
  const size_t from = frames - 44100;
  double c = 0, q = 0;
  for (size_t i = from; i < frames; ++i) {
    const double phase = 2 * kPi * hz * static_cast<double>(i) / 44100;
    c += s[2 * i + channel] * std::cos(phase);
    q += s[2 * i + channel] * std::sin(phase);
  }
  return 2 * std::hypot(c, q) / 44100;
}

// Measured gain of a started equaliser with the given band levels (dB) at hz.
double MeasuredGain(const int levels[3], double hz) {
  CEffectEqualizerIIR eq(nullptr, nullptr);
  eq.start();
  for (int b = 0; b < 3; ++b) eq.setparam(b + 1, levels[b]);
  kova::test::Signal sine = kova::test::MakeSine(hz, 1.5, 0.5);
  RunBlocks(eq, sine.samples);
  const double left = Amplitude(sine.samples, 0, hz) / 0.5;
  EXPECT_NEAR(Amplitude(sine.samples, 1, hz) / 0.5, left, 1e-6);
  return left;
}

}  // namespace

TEST(CEffectEqualizerIIR, ReferenceResponseMatchesTheBandDescription) {
  // Sanity of the reference itself: each band has unity gain in its pass band,
  // and at 1 kHz mid is about -0.16 dB, low -24 dB, high -62 dB.
  EXPECT_NEAR(std::abs(BandResponse(0, 0.001)), 1.0, 1e-3);
  EXPECT_NEAR(20 * std::log10(std::abs(BandResponse(1, 1000))), -0.16, 0.05);
  EXPECT_NEAR(20 * std::log10(std::abs(BandResponse(0, 1000))), -24, 1.0);
  EXPECT_NEAR(20 * std::log10(std::abs(BandResponse(2, 1000))), -62, 1.0);
  const double flat[3] = {1, 1, 1};
  EXPECT_NEAR(20 * std::log10(ExpectedGain(1000, flat)), 0.0, 0.2);
  EXPECT_NEAR(20 * std::log10(ExpectedGain(340, flat)), -2.8, 0.6);
  EXPECT_NEAR(20 * std::log10(ExpectedGain(8000, flat)), -2.8, 0.6);
}

TEST(CEffectEqualizerIIR, BandGainsAndKillDepth) {
  struct Case {
    int levels[3];
  };
  const Case cases[] = {
      {{0, 0, 0}},   {{-40, 0, 0}}, {{0, -40, 0}}, {{0, 0, -40}},     {{6, 0, 0}},
      {{0, -12, 0}}, {{0, 0, 6}},   {{-34, 0, 0}}, {{-35, -35, -35}},
  };
  for (const Case& c : cases) {
    double gains[3];
    for (int b = 0; b < 3; ++b)
      gains[b] = c.levels[b] < -34 ? 1e-5 : std::pow(10.0, c.levels[b] / 20.0);
    for (double hz : {100.0, 1000.0, 12000.0}) {
      const double expected = ExpectedGain(hz, gains);
      const double measured = MeasuredGain(c.levels, hz);
      EXPECT_NEAR(20 * std::log10(measured), 20 * std::log10(expected), 0.05)
          << c.levels[0] << "/" << c.levels[1] << "/" << c.levels[2] << " dB at " << hz << " Hz";
    }
  }
  // The kills reach deep: a killed low band takes 100 Hz down by about 30 dB
  // (what is left comes through the mid band's skirt).
  const int lowKill[3] = {-40, 0, 0};
  const int flat[3] = {0, 0, 0};
  EXPECT_LT(20 * std::log10(MeasuredGain(lowKill, 100) / MeasuredGain(flat, 100)), -20);
}

TEST(CEffectEqualizerIIR, KillLevelIsMinus100Db) {
  CEffectEqualizerIIR eq(nullptr, nullptr);
  eq.setparam(1, -40);
  eq.setparam(2, -34);
  eq.setparam(3, 12);
  EXPECT_EQ(eq.bandLevelDb(0), -100.0f);
  EXPECT_EQ(eq.bandLevelDb(1), -34.0f);
  EXPECT_EQ(eq.bandLevelDb(2), 12.0f);
  eq.setparam(0, -40);  // not a band
  eq.setparam(4, -40);
  EXPECT_EQ(eq.getparam(1), 0);
  EXPECT_EQ(eq.allowdrywetmix(), 0);
}

TEST(CEffectEqualizerIIR, LevelChangeGlidesOver220Floats) {
  // On a constant input only the low band passes (unity at DC; the mid and
  // high bands have zeros there), so the output is the low band's gain times
  // the input, float by float.
  CEffectEqualizerIIR eq(nullptr, nullptr);
  eq.start();
  std::vector<float> dc(2 * 44100, 0.5f);
  RunBlocks(eq, dc);
  ASSERT_NEAR(dc.back(), 0.5, 1e-5);

  eq.setparam(1, -40);  // glide from factor 2 to 1 + 1e-5
  std::vector<float> s(2 * 200, 0.5f);
  RunBlocks(eq, s);
  const double step = std::pow((1 + 1e-5) / 2.0, 1.0 / 220);
  for (int i = 0; i < 220; ++i) ASSERT_NEAR(s[i], 0.5 * (2 * std::pow(step, i + 1) - 1), 2e-5) << i;
  for (int i = 220; i < 400; ++i) ASSERT_NEAR(s[i], 0.5 * 1e-5, 2e-6) << i;
}

TEST(CEffectEqualizerIIR, NewEqualiserFadesIn) {
  CEffectEqualizerIIR eq(nullptr, nullptr);
  eq.start();
  kova::test::Signal sine = kova::test::MakeSine(1000, 0.1, 0.5);
  RunBlocks(eq, sine.samples);
  // Over the first 110 frames every band glides from gain 0 to gain 1.
  double early = 0, late = 0;
  for (int i = 0; i < 40; ++i) early = std::max(early, std::fabs(double(sine.samples[2 * i])));
  for (int i = 2000; i < 4000; ++i) late = std::max(late, std::fabs(double(sine.samples[2 * i])));
  EXPECT_LT(early, 0.1);
  EXPECT_NEAR(late, 0.5, 0.01);
}

TEST(CEffectEqualizerIIR, StoppedPassesAndLongBlocksAreSliced) {
  CEffectEqualizerIIR stopped(nullptr, nullptr);
  kova::test::Signal sine = kova::test::MakeSine(440, 0.5, 0.5);
  std::vector<float> s = sine.samples;
  RunBlocks(stopped, s);
  EXPECT_EQ(s, sine.samples);

  // One block of 10000 frames gives what blocks of 4410 give.
  CEffectEqualizerIIR a(nullptr, nullptr), b(nullptr, nullptr);
  a.start();
  b.start();
  std::vector<float> one(sine.samples.begin(), sine.samples.begin() + 20000);
  std::vector<float> many = one;
  RunBlocks(a, one, 10000);
  RunBlocks(b, many, kBlock);
  EXPECT_EQ(one, many);
}
