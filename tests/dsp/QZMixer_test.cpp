#include "dsp/QZMixer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "common/QZPointerList.h"
#include "dsp/QZMixerChannel.h"
#include "fixtures/MixerSources.h"

using kova::test::AffineEffect;
using kova::test::ConstantSource;
using kova::test::RecordingSource;
using kova::test::ToneSource;

namespace {

constexpr float kMinus12Db = 0.25118864f;

// A level in dB as a factor.
double Factor(double dB) {
  return std::pow(10.0, dB / 20.0);
}

// The fader law with N positions: silence at 0, unity at the top, 1 - 91^((N-1-p)/(N-1))
// dB in between.
double FaderLaw(int p, int n = 128) {
  if (p == 0) return 0.0;
  if (p == n - 1) return 1.0;
  return Factor(1.0 - std::pow(91.0, double(n - 1 - p) / (n - 1)));
}

// One side of the crossfader curve, k positions past the start point, with N
// positions and start point s (k = 0 is full level).
double CurveLaw(int k, int s, int n = 128) {
  if (k <= 0) return 1.0;
  return Factor(1.0 - std::pow(91.0, double(k) / (n - 1 - s)));
}

// The getters' decibel readout: a parabolic log2 from the float's exponent and
// mantissa, times 20 / 3.3125.
double Readout(float x) {
  if (!(x > 0)) return -318.7;
  int exp2;
  const double mant = 2.0 * std::frexp(double(x), &exp2);  // in [1, 2)
  const int e = exp2 - 1 + 127;
  const double l = (e - 128) + ((-mant / 3 + 2) * mant - 2.0 / 3);
  return 20 * l / 3.3125;
}

// The mixer with its five buses.
struct Rig {
  explicit Rig(int capacity = 22050) : mixer(capacity) {}

  // Renders one period; deck buses can be left out.
  void Render(int frames, bool withDeckBuses = true) {
    for (auto* bus : {&deckA, &deckB, &sampler, &phones, &master}) {
      bus->assign(2 * static_cast<size_t>(frames), 123.0f);  // garbage the mixer must clear
    }
    float(*decks[2])[2] = {withDeckBuses ? F(deckA) : nullptr, withDeckBuses ? F(deckB) : nullptr};
    mixer.GetOutputSignalForExternalMixer(decks, F(sampler), F(phones), F(master), frames);
  }
  // Renders `frames` in periods of `period` and returns one bus's left samples.
  std::vector<float> RenderLeft(std::vector<float> Rig::*bus, int frames, int period) {
    std::vector<float> out;
    for (int done = 0; done < frames; done += period) {
      Render(std::min(period, frames - done));
      for (size_t i = 0; i < (this->*bus).size(); i += 2) out.push_back((this->*bus)[i]);
    }
    return out;
  }
  static float (*F(std::vector<float>& v))[2] { return reinterpret_cast<float(*)[2]>(v.data()); }
  float Last(const std::vector<float>& bus, int side = 0) const {
    return bus[bus.size() - 2 + side];
  }

  CQZMixer mixer;
  std::vector<float> deckA, deckB, sampler, phones, master;
};

// Adds n constant channels; returns their sources.
std::vector<std::unique_ptr<ConstantSource>> AddConstants(CQZMixer& mixer,
                                                          std::initializer_list<float> levels) {
  std::vector<std::unique_ptr<ConstantSource>> sources;
  for (float level : levels) {
    sources.push_back(std::make_unique<ConstantSource>(level, level));
    EXPECT_EQ(mixer.AddMixerChannel(sources.back().get()), int(sources.size()) - 1);
  }
  return sources;
}

}  // namespace

TEST(CQZMixer, EveryPeriodRunsThePhasesOnAllChannelsBeforeRendering) {
  std::vector<std::string> log;
  RecordingSource a("a", &log), b("b", &log), c("c", &log), mic("mic", &log);
  // Channel b is wrapped in a mixer channel, which passes the phases on.
  CQZMixerChannel wrapped(&b, nullptr, 0);
  Rig rig;
  rig.mixer.AddMixerChannel(&a);
  rig.mixer.AddMixerChannel(&wrapped);
  rig.mixer.AddMixerChannel(&c);
  rig.mixer.AddMixerMicrophoneChannel(&mic);
  rig.mixer.SetOnAir(1);

  const std::vector<std::string> period = {"B0:a", "B0:b", "B0:c", "B1:a", "B1:b", "B1:c", "B2:a",
                                           "B2:b", "B2:c", "G:a",  "G:b",  "G:c",  "G:mic"};
  rig.Render(256);
  EXPECT_EQ(log, period);
  log.clear();
  rig.Render(512);
  EXPECT_EQ(log, period);
}

TEST(CQZMixer, FaderLaw) {
  // Channel 3 is a sampler channel: it reaches the sampler bus and the master bus
  // through its fader alone.
  Rig rig;
  auto sources = AddConstants(rig.mixer, {0, 0, 0, 0.5f});
  struct Case {
    int position;
    double expectedDb;  // NAN: silence
  };
  const Case cases[] = {{127, 0.0}, {126, -0.036}, {100, NAN}, {64, NAN},
                        {32, NAN},  {1, -86.8},    {0, NAN}};
  for (const Case& c : cases) {
    rig.mixer.SetFaderPosition(3, c.position);
    rig.Render(256);  // the level change ramps over the first 100 frames
    const double expected = 0.5 * FaderLaw(c.position);
    EXPECT_NEAR(rig.Last(rig.sampler), expected, expected * 2e-5 + 1e-7) << c.position;
    EXPECT_NEAR(rig.Last(rig.master), expected, expected * 2e-5 + 1e-7) << c.position;
    if (!std::isnan(c.expectedDb)) {
      EXPECT_NEAR(20 * std::log10(rig.Last(rig.master) / 0.5), c.expectedDb, 0.05) << c.position;
    }
  }
  EXPECT_EQ(rig.Last(rig.master), 0.0f);  // position 0 is silent, not merely quiet
  rig.mixer.SetFaderPosition(3, 127);
  rig.Render(256);
  EXPECT_EQ(rig.Last(rig.master), 0.5f);  // the top is exactly unity

  // A new number of positions re-applies the stored positions.
  rig.mixer.SetFaderPosition(3, 32);
  rig.mixer.SetFadersTotalPositions(33);  // 32 is now the top
  rig.Render(256);
  EXPECT_EQ(rig.Last(rig.master), 0.5f);
  rig.mixer.SetFadersTotalPositions(65);
  rig.Render(256);
  EXPECT_NEAR(rig.Last(rig.master), 0.5 * FaderLaw(32, 65), 1e-5);
  rig.mixer.SetFadersTotalPositions(1);  // at least 2 positions: 0 and 1
  rig.mixer.SetFaderPosition(3, 1);
  rig.Render(256);
  EXPECT_EQ(rig.Last(rig.master), 0.5f);

  rig.mixer.SetFaderPosition(-1, 0);  // out of range: ignored
  rig.mixer.SetFaderPosition(4, 0);
  rig.Render(256);
  EXPECT_EQ(rig.Last(rig.master), 0.5f);
}

TEST(CQZMixer, CrossfaderCurveAndStartPoint) {
  Rig rig;
  // Deck A on side A, deck B on side B, a sampler channel on no side.
  auto sources = AddConstants(rig.mixer, {0.5f, 0.5f, 0, 0.5f});
  rig.mixer.SetCrossfaderTotalPositions(128);
  rig.mixer.SetCrossfaderChannel(1, 0);
  rig.mixer.SetCrossfaderChannel(0, 1);
  for (int ch : {0, 1, 3}) rig.mixer.SetFaderPosition(ch, 127);

  struct Case {
    int start, position;
    double a, b;
  };
  const Case cases[] = {
      {50, 0, 1.0, 0.0},  // A's end: B is cut
      {50, 127, 0.0, 1.0},
      {50, 50, 1.0, CurveLaw(127 - 50 - 50, 50)},
      {50, 63, CurveLaw(13, 50), CurveLaw(14, 50)},
      {50, 64, CurveLaw(14, 50), CurveLaw(13, 50)},
      {50, 100, CurveLaw(50, 50), 1.0},
      {0, 64, CurveLaw(64, 0), CurveLaw(63, 0)},  // a smooth fade
      {0, 1, CurveLaw(1, 0), CurveLaw(126, 0)},
      {-1, 63, 1.0, 0.0},  // hard cut at N/2
      {-1, 64, 0.0, 1.0},
      {125, 64, 1.0, 1.0},  // the widest accepted start point
  };
  for (const Case& c : cases) {
    rig.mixer.SetCrossfaderCurveStartPoint(c.start);
    rig.mixer.SetCrossfaderPosition(c.position);
    rig.Render(256);
    EXPECT_NEAR(rig.Last(rig.deckA) / 0.5, c.a, 1e-5) << c.start << "/" << c.position;
    EXPECT_NEAR(rig.Last(rig.deckB) / 0.5, c.b, 1e-5) << c.start << "/" << c.position;
    EXPECT_EQ(rig.Last(rig.sampler), 0.5f) << "a channel without a side keeps full level";
  }
  // The application's start point leaves both decks within about 1.3 dB at the centre.
  rig.mixer.SetCrossfaderCurveStartPoint(50);
  rig.mixer.SetCrossfaderPosition(63);
  rig.Render(256);
  EXPECT_GT(20 * std::log10(rig.Last(rig.deckA) / 0.5), -1.3);
  EXPECT_GT(20 * std::log10(rig.Last(rig.deckB) / 0.5), -1.3);
  EXPECT_LT(20 * std::log10(rig.Last(rig.deckB) / 0.5), -1.0);

  // N-2 and below -1 are refused: the curve of start point 50 stays.
  rig.mixer.SetCrossfaderCurveStartPoint(126);
  rig.mixer.SetCrossfaderCurveStartPoint(-2);
  EXPECT_EQ(rig.mixer.GetCrossfaderCurveStartPoint(), 50);
  rig.mixer.SetCrossfaderPosition(64);
  rig.Render(256);
  EXPECT_NEAR(rig.Last(rig.deckA) / 0.5, CurveLaw(14, 50), 1e-5);
  // A channel out of range cannot be given a side.
  rig.mixer.SetCrossfaderChannel(1, 9);
}

TEST(CQZMixer, TalkOverDucksTheMusicBy12Db) {
  Rig rig;
  auto sources = AddConstants(rig.mixer, {0.5f, 0, 0, 0.25f});
  rig.mixer.SetFaderPosition(0, 127);
  rig.mixer.SetFaderPosition(3, 127);
  rig.Render(256);
  ASSERT_EQ(rig.Last(rig.deckA), 0.5f);
  ASSERT_EQ(rig.Last(rig.master), 0.75f);

  // Without a microphone the deck and sampler buses duck, the master bus does not.
  rig.mixer.SetTalkOver(1);
  rig.Render(256);
  EXPECT_FLOAT_EQ(rig.Last(rig.deckA), 0.5f * kMinus12Db);
  EXPECT_FLOAT_EQ(rig.Last(rig.sampler), 0.25f * kMinus12Db);
  EXPECT_FLOAT_EQ(rig.Last(rig.master), 0.75f);

  // With a microphone source (on air or not) the master bus ducks too.
  ConstantSource mic(0, 0);
  ASSERT_EQ(rig.mixer.AddMixerMicrophoneChannel(&mic), 1);
  rig.Render(256);
  EXPECT_FLOAT_EQ(rig.Last(rig.master), 0.75f * kMinus12Db);
  rig.mixer.SetOnAir(1);
  rig.Render(256);
  EXPECT_FLOAT_EQ(rig.Last(rig.master), 0.75f * kMinus12Db);
  rig.mixer.SetTalkOver(0);
  rig.Render(256);
  EXPECT_FLOAT_EQ(rig.Last(rig.master), 0.75f);
}

TEST(CQZMixer, MicrophoneOnAirFeedsTheSamplerHeadphoneAndMasterBuses) {
  Rig rig;
  ConstantSource mic(0.4f, -0.2f);
  ASSERT_EQ(rig.mixer.AddMixerMicrophoneChannel(&mic), 1);
  rig.mixer.SetMicrophoneGain(-6.0f);
  rig.mixer.SetMasterGain(-3.0f);
  rig.mixer.SetCuePgmMixPosition(0);  // cue full, program 90 dB down

  rig.Render(128);  // off air: nothing
  for (auto* bus : {&rig.sampler, &rig.phones, &rig.master}) EXPECT_EQ(rig.Last(*bus), 0.0f);

  rig.mixer.SetOnAir(1);
  EXPECT_EQ(rig.mixer.GetOnAir(), 1);
  rig.Render(128);
  const double s = 0.4 * Factor(-6), master = Factor(-3), program = Factor(-90);
  EXPECT_NEAR(rig.Last(rig.sampler), s * master, 1e-6);
  EXPECT_NEAR(rig.Last(rig.master), s * master, 1e-6);
  EXPECT_NEAR(rig.Last(rig.phones), s + program * s, 1e-6);
  EXPECT_NEAR(rig.Last(rig.sampler, 1), -0.2 * Factor(-6) * master, 1e-6);

  float l, r;
  rig.mixer.VUGetMicrophoneRms(l, r);
  EXPECT_NEAR(l, 0.5 * Readout(float(s * s * 128 / 129)), 1e-3);
  EXPECT_NEAR(l, 20 * std::log10(s), 0.15);
  EXPECT_NEAR(r, 20 * std::log10(0.2 * Factor(-6)), 0.15);
}

TEST(CQZMixer, HeadphoneCueIsPreFaderWithItsCueProgramMix) {
  Rig rig;
  // Wired as the application does: decks 0 and 1 on sides A and B, the preview on
  // channel 2 and a sampler on channel 3, both vetoed.
  auto sources = AddConstants(rig.mixer, {0.1f, 0, 0.2f, 0.3f});
  rig.mixer.SetVetoPgmMix(3, 1);
  rig.mixer.SetFaderPosition(3, 127);
  rig.mixer.SetCuePFLFaderPosition(3, 110);
  rig.mixer.SetVetoPgmMix(2, 1);
  rig.mixer.SetCrossfaderCurveStartPoint(50);
  rig.mixer.SetCrossfaderChannel(1, 0);
  rig.mixer.SetCrossfaderChannel(0, 1);
  rig.mixer.SetCuePFLFaderPosition(2, 127);
  rig.mixer.SetCuePFLFaderPosition(0, 127);
  rig.mixer.SetFaderPosition(0, 0);  // deck A closed: still heard on cue

  const double pfl110 = FaderLaw(110);
  struct Case {
    int q;
    double cue, program;
  };
  const Case cases[] = {
      {0, 1.0, CurveLaw(127 - 50, 50)},  // cue only (program 90 dB down)
      {127, CurveLaw(77, 50), 1.0},      // program only
      {63, CurveLaw(13, 50), CurveLaw(14, 50)},
  };
  for (const Case& c : cases) {
    rig.mixer.SetCuePgmMixPosition(c.q);
    rig.Render(256);
    EXPECT_EQ(rig.Last(rig.deckA), 0.0f);
    ASSERT_NEAR(rig.Last(rig.master), 0.3f, 1e-6);
    // Deck A follows the cue gain; the vetoed preview and sampler are always full.
    const double expected = 0.1 * c.cue + 0.2 + 0.3 * pfl110 + c.program * 0.3;
    EXPECT_NEAR(rig.Last(rig.phones), expected, 1e-5) << c.q;
  }

  // The trim applies to the cue; the monitor gain to the whole headphone bus; the
  // preview reaches no other bus.
  rig.mixer.SetCuePgmMixPosition(0);
  rig.mixer.SetChannelGain(0, -6.0f);
  rig.mixer.SetMonitorGain(-10.0f);
  rig.Render(256);
  const double expected = (0.1 * Factor(-6) + 0.2 + 0.3 * pfl110 + CurveLaw(77, 50) * 0.3);
  EXPECT_NEAR(rig.Last(rig.phones), expected * Factor(-10), 1e-5);
  EXPECT_NEAR(rig.Last(rig.sampler), 0.3, 1e-6);

  // The cue crossfader sets the PFL of the channels with a side: at 127 side A is
  // 90 dB down; the latest of the two calls wins.
  rig.mixer.SetMonitorGain(0.0f);
  rig.mixer.SetChannelGain(0, 0.0f);
  rig.mixer.SetCuePFLMixPosition(127);
  rig.Render(256);
  const double noDeck = 0.2 + 0.3 * pfl110 + CurveLaw(77, 50) * 0.3;
  EXPECT_NEAR(rig.Last(rig.phones), noDeck + 0.1 * CurveLaw(77, 50), 1e-5);
  rig.mixer.SetCuePFLFaderPosition(0, 127);
  rig.Render(256);
  EXPECT_NEAR(rig.Last(rig.phones), noDeck + 0.1, 1e-5);
  rig.mixer.SetCuePFLFaderPosition(0, 0);
  rig.Render(256);
  EXPECT_NEAR(rig.Last(rig.phones), noDeck, 1e-5);
}

TEST(CQZMixer, CueAttenuationBeyond318DbIsSilence) {
  Rig rig;
  auto sources = AddConstants(rig.mixer, {0.5f});
  rig.mixer.SetCuePFLFaderPosition(0, 127);
  rig.mixer.SetCrossfaderTotalPositions(3);  // start point 0 is the only one allowed
  rig.mixer.SetCrossfaderCurveStartPoint(0);
  rig.mixer.SetCuePgmMixPosition(10);  // 91^5 dB down
  rig.Render(64);
  EXPECT_EQ(rig.Last(rig.phones), 0.0f);
  rig.mixer.SetCuePgmMixPosition(0);
  rig.Render(64);
  EXPECT_NEAR(rig.Last(rig.phones), 0.5, 1e-6);
}

TEST(CQZMixer, ExternalMixerModeSendsTheDecksAtTrimGainOnly) {
  Rig rig;
  auto sources = AddConstants(rig.mixer, {0.5f, 0.4f, 0, 0.2f});
  rig.mixer.SetCrossfaderChannel(1, 0);
  rig.mixer.SetCrossfaderChannel(0, 1);
  rig.mixer.SetCrossfaderPosition(127);  // deck A cut
  rig.mixer.SetFaderPosition(1, 0);      // deck B closed
  rig.mixer.SetFaderPosition(3, 127);
  rig.mixer.SetChannelGain(0, -6.0f);
  rig.mixer.SetMasterGain(-3.0f);
  rig.Render(256);
  ASSERT_EQ(rig.Last(rig.deckA), 0.0f);

  rig.mixer.SetEnableCrossfaderAndVolume(0);
  rig.Render(256);
  const double trimA = Factor(-6);
  EXPECT_NEAR(rig.Last(rig.deckA), 0.5 * trimA, 1e-6);
  EXPECT_NEAR(rig.Last(rig.deckB), 0.4, 1e-6);
  // The master bus gets the decks at 0.75 plus the sampler through its fader, all
  // under the master gain.
  EXPECT_NEAR(rig.Last(rig.master), (0.75 * (0.5 * trimA + 0.4) + 0.2) * Factor(-3), 1e-6);
  EXPECT_NEAR(rig.Last(rig.sampler), 0.2 * Factor(-3), 1e-6);

  rig.mixer.SetEnableCrossfaderAndVolume(1);
  rig.Render(256);
  EXPECT_EQ(rig.Last(rig.deckA), 0.0f);
  EXPECT_EQ(rig.Last(rig.deckB), 0.0f);
}

TEST(CQZMixer, LevelChangesRampOver100Frames) {
  Rig rig;
  auto sources = AddConstants(rig.mixer, {0, 0, 0, 1.0f});
  const double upStep = std::pow(2.0, 0.01);  // from level+1 = 1 to 2 in 100 frames

  // Silence to full: sample k (from 0) is 2^((k+1)/100) - 1, in periods of 32.
  rig.mixer.SetFaderPosition(3, 127);
  std::vector<float> up = rig.RenderLeft(&Rig::sampler, 160, 32);
  for (int k = 0; k < 99; ++k) {
    EXPECT_NEAR(up[k], std::pow(2.0, (k + 1) / 100.0) - 1, 1e-5) << k;
  }
  for (int k = 100; k < 160; ++k) EXPECT_EQ(up[k], 1.0f) << k;

  // Full to silence: 2 x 0.5^((k+1)/100) - 1, silent after 100 frames.
  rig.mixer.SetFaderPosition(3, 0);
  std::vector<float> down = rig.RenderLeft(&Rig::sampler, 160, 32);
  for (int k = 0; k < 99; ++k) {
    EXPECT_NEAR(down[k], 2 * std::pow(0.5, (k + 1) / 100.0) - 1, 1e-5) << k;
    EXPECT_GT(down[k], 0.0f) << "not before the 100th frame";
  }
  for (int k = 100; k < 160; ++k) EXPECT_EQ(down[k], 0.0f) << k;

  // No sample moves by more than one step of the ramp, also when the level turns
  // round in the middle of a ramp and across periods.
  const double maxJump = 2 * (upStep - 1) + 1e-6;
  std::vector<float> all;
  rig.mixer.SetFaderPosition(3, 127);
  for (int period = 0; period < 12; ++period) {
    if (period == 2) rig.mixer.SetFaderPosition(3, 60);  // mid-ramp, downwards
    if (period == 3) rig.mixer.SetFaderPosition(3, 127);
    if (period == 5) rig.mixer.SetFaderPosition(3, 0);
    if (period == 6) rig.mixer.SetFaderPosition(3, 100);
    rig.Render(24);
    for (size_t i = 0; i < rig.sampler.size(); i += 2) all.push_back(rig.sampler[i]);
  }
  float previous = 0.0f;
  for (size_t k = 0; k < all.size(); ++k) {
    EXPECT_LE(std::fabs(all[k] - previous), maxJump) << k;
    previous = all[k];
  }
  EXPECT_NEAR(all.back(), FaderLaw(100), 1e-5);

  // A trim change ramps on the buses but reaches the cue at once.
  rig.mixer.SetCuePFLFaderPosition(3, 127);
  rig.Render(24);
  EXPECT_GT(rig.phones[0], 0.99f);
  rig.mixer.SetChannelGain(3, -120.0f);
  rig.Render(24);
  EXPECT_LT(rig.phones[0], 1e-4f);
  EXPECT_GT(rig.sampler[0], 0.8f);
  EXPECT_LT(rig.sampler[0], FaderLaw(100));
}

TEST(CQZMixer, PeriodsLargerThanTheCapacityAreRenderedInSlices) {
  std::vector<std::string> log;
  RecordingSource a("a", &log, 1.0f);
  Rig rig(40);  // 40 frames per slice
  ASSERT_EQ(rig.mixer.GetCapacity(), 40);
  rig.mixer.AddMixerChannel(&a);
  rig.mixer.AddMixerChannel(nullptr);
  rig.mixer.AddMixerChannel(nullptr);
  rig.mixer.AddMixerChannel(nullptr);
  ConstantSource sampler(1.0f, 1.0f);
  // Channel 4 is a second sampler channel with a real source; channels 1 to 3 have
  // none and stay silent.
  ASSERT_EQ(rig.mixer.AddMixerChannel(&sampler), 4);
  rig.mixer.SetFaderPosition(4, 127);
  rig.Render(130);
  int gets = 0;
  for (const auto& entry : log) gets += entry == "G:a";
  EXPECT_EQ(gets, 4);  // four slices of 32 or 33 frames
  for (int k = 0; k < 99; ++k) {
    EXPECT_NEAR(rig.sampler[2 * k], std::pow(2.0, (k + 1) / 100.0) - 1, 1e-5) << k;
  }
  EXPECT_EQ(rig.sampler[2 * 129], 1.0f);

  CQZMixer small(5);
  EXPECT_EQ(small.GetCapacity(), 32);
}

TEST(CQZMixer, MetersReadTheLevelsSinceTheLastRead) {
  Rig rig;
  auto sources = AddConstants(rig.mixer, {0, 0, 0, 0.5f, 0});
  sources[3]->right = 0.25f;
  rig.mixer.SetFaderPosition(3, 127);
  rig.mixer.SetMasterGain(-6.0f);
  rig.Render(256);
  rig.Render(256);

  float l, r;
  rig.mixer.VUGetChannelRms(3, l, r);
  const double n = 512.0 / 513.0;  // the count starts at one
  EXPECT_NEAR(l, 0.5 * Readout(float(0.25 * n)), 1e-3);
  EXPECT_NEAR(r, 0.5 * Readout(float(0.0625 * n)), 1e-3);
  EXPECT_NEAR(l, 20 * std::log10(0.5), 0.15);
  EXPECT_NEAR(r, 20 * std::log10(0.25), 0.15);

  // Nothing rendered since: the mean of empty sums.
  rig.mixer.VUGetChannelRms(3, l, r);
  EXPECT_FLOAT_EQ(l, -159.35f);
  EXPECT_FLOAT_EQ(r, -159.35f);

  // Silence reads about -250 dB: every frame adds 1e-25.
  rig.Render(256);
  rig.mixer.VUGetChannelRms(4, l, r);
  EXPECT_NEAR(l, -250.0, 1.5);

  // The channel meter adds the trim, since its sums are taken before it.
  rig.mixer.SetChannelGain(3, -12.0f);
  rig.Render(256);
  rig.mixer.VUGetChannelRms(3, l, r);
  // (512 frames: the silent period above was not read on this channel.)
  EXPECT_NEAR(l, 0.5 * Readout(float(0.25 * 512 / 513)) + Readout(float(Factor(-12))), 1e-3);

  // The master meter reads the master bus after the master gain.
  rig.mixer.VUGetMasterRms(l, r);  // all periods so far
  rig.Render(256);
  rig.mixer.VUGetMasterRms(l, r);
  EXPECT_NEAR(l, 20 * std::log10(0.5 * Factor(-12) * Factor(-6)), 0.2);
  EXPECT_NEAR(r, 20 * std::log10(0.25 * Factor(-12) * Factor(-6)), 0.2);

  // A channel out of range reads -320 and resets nothing.
  rig.Render(256);
  rig.mixer.VUGetChannelRms(5, l, r);
  EXPECT_EQ(l, -320.0f);
  EXPECT_EQ(r, -320.0f);
  rig.mixer.VUGetChannelRms(-1, l, r);
  EXPECT_EQ(l, -320.0f);
  rig.mixer.VUGetChannelRms(3, l, r);
  EXPECT_NEAR(l, 20 * std::log10(0.5) - 12, 0.3);
}

TEST(CQZMixer, GainGettersReadBackInDecibels) {
  Rig rig;
  auto sources = AddConstants(rig.mixer, {0.5f});
  for (float dB : {-40.0f, -12.0f, -3.0f, 0.0f, 6.0f}) {
    rig.mixer.SetMasterGain(dB);
    rig.mixer.SetMonitorGain(dB);
    rig.mixer.SetMicrophoneGain(dB);
    rig.mixer.SetChannelGain(0, dB);
    for (float got : {rig.mixer.GetMasterGain(), rig.mixer.GetMonitorGain(),
                      rig.mixer.GetMicrophoneGain(), rig.mixer.GetChannelGain(0)}) {
      // The readout is an approximation: within 0.5 % plus 0.06 dB.
      EXPECT_NEAR(got, dB, 0.005 * std::fabs(dB) + 0.06) << dB;
      EXPECT_NEAR(got, Readout(float(Factor(dB))), 1e-3) << dB;
    }
  }
  rig.mixer.SetMasterGain(-318.8f);  // silence
  EXPECT_FLOAT_EQ(rig.mixer.GetMasterGain(), -318.7f);
  EXPECT_EQ(rig.mixer.GetChannelGain(1), -320.0f);
  EXPECT_EQ(rig.mixer.GetChannelGain(-1), -320.0f);
  rig.mixer.SetMonitorSplitMode(1);
  EXPECT_EQ(rig.mixer.GetMonitorSplitMode(), 1);
}

TEST(CQZMixer, TheSeventeenthChannelIsRefused) {
  Rig rig;
  std::vector<std::unique_ptr<ConstantSource>> sources;
  for (int i = 0; i < 16; ++i) {
    sources.push_back(std::make_unique<ConstantSource>(0.01f, 0.01f));
    EXPECT_EQ(rig.mixer.AddMixerChannel(sources.back().get()), i);
  }
  std::vector<std::string> log;
  RecordingSource extra("extra", &log, 1.0f);
  EXPECT_EQ(rig.mixer.AddMixerChannel(&extra), -1);
  EXPECT_EQ(rig.mixer.GetChannelsCount(), 16);
  for (int i = 3; i < 16; ++i) rig.mixer.SetFaderPosition(i, 127);
  rig.Render(256);
  EXPECT_TRUE(log.empty());
  EXPECT_NEAR(rig.Last(rig.sampler), 13 * 0.01, 1e-6);
}

TEST(CQZMixer, MasterEffectsRunInPlaceOnTheMasterBus) {
  Rig rig;
  auto sources = AddConstants(rig.mixer, {0, 0, 0, 0.4f});
  rig.mixer.SetFaderPosition(3, 127);
  CQZMixerChannel masterFx(nullptr, nullptr, 1);
  auto* half = new AffineEffect(0.5f, 0.0f);
  masterFx.GetExternalEffects()->InsertElement(half, 0, 0, -1);
  rig.mixer.SetMasterFXChannel(&masterFx);
  rig.mixer.SetMasterGain(-6.0f);
  rig.mixer.SetCuePgmMixPosition(127);  // program in the headphones at full level
  rig.Render(256);                      // past the fader's ramp
  EXPECT_EQ(half->calls, 1);
  float l, r;
  rig.mixer.VUGetMasterRms(l, r);
  rig.Render(256);
  EXPECT_NEAR(rig.Last(rig.master), 0.4 * Factor(-6) * 0.5, 1e-6);
  // The headphones take the master mix before the master gain and the effects.
  EXPECT_NEAR(rig.Last(rig.phones), 0.4, 1e-6);
  EXPECT_EQ(half->calls, 2);
  rig.mixer.VUGetMasterRms(l, r);
  EXPECT_NEAR(l, 20 * std::log10(0.4 * Factor(-6) * 0.5), 0.15);

  rig.mixer.SetMasterFXChannel(nullptr);
  rig.Render(256);
  EXPECT_NEAR(rig.Last(rig.master), 0.4 * Factor(-6), 1e-6);
}

TEST(CQZMixer, MissingDeckBusesLeaveTheDeckChannelsOut) {
  Rig rig;
  auto sources = AddConstants(rig.mixer, {0.5f, 0.5f, 0, 0.25f});
  for (int ch : {0, 1, 3}) rig.mixer.SetFaderPosition(ch, 127);
  rig.Render(256, false);
  EXPECT_NEAR(rig.Last(rig.master), 0.25, 1e-6);
}

TEST(CQZMixer, TonesMixLinearly) {
  // Two tones on the decks and the crossfader in the middle with the default curve
  // start: each bus carries its own tone, the master both at the curve's level.
  Rig rig;
  ToneSource a(440, 0.5f), b(1000, 0.25f);
  rig.mixer.AddMixerChannel(&a);
  rig.mixer.AddMixerChannel(&b);
  rig.mixer.SetCrossfaderChannel(1, 0);
  rig.mixer.SetCrossfaderChannel(0, 1);
  rig.mixer.SetCrossfaderCurveStartPoint(50);
  rig.mixer.SetCrossfaderPosition(64);
  rig.mixer.SetFaderPosition(0, 127);
  rig.mixer.SetFaderPosition(1, 127);
  rig.Render(512);  // past the ramp
  rig.Render(512);
  const double ga = CurveLaw(14, 50), gb = CurveLaw(13, 50);
  for (int f = 0; f < 512; ++f) {
    const double n = 512 + f;
    const double sa = 0.5f * float(std::sin(2 * M_PI * 440 * n / 44100));
    const double sb = 0.25f * float(std::sin(2 * M_PI * 1000 * n / 44100));
    ASSERT_NEAR(rig.deckA[2 * f], sa * ga, 1e-5) << f;
    ASSERT_NEAR(rig.deckB[2 * f + 1], sb * gb, 1e-5) << f;
    ASSERT_NEAR(rig.master[2 * f], sa * ga + sb * gb, 2e-5) << f;
  }
}
