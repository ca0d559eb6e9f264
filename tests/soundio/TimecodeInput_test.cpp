// A timecode record on deck A's device input drives deck A through the whole
// engine on the test audio backend: the generated MPVT signal is the device's
// input, the router hands it to deck A's live input, and the deck follows the
// record's speed (and, in absolute mode, its position).
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "dsp/CLiveInputSource.h"
#include "dsp/QZMixerChannel.h"
#include "dsp/QZSoundCore.h"
#include "fixtures/AudioDeviceFixture.h"
#include "fixtures/DeckFixture.h"
#include "fixtures/EngineRig.h"
#include "fixtures/MpvtSignal.h"
#include "fixtures/NativeTimecode.h"
#include "fixtures/Signals.h"
#include "fixtures/TempDir.h"
#include "platform/AudioDevicesTest.h"
#include "soundio/QZAudioMultiOutput.h"

using kova::platform::AudioDeviceId;
using kova::platform::TestAudioDeviceConfig;
using kova::test::MakeMpvtSignal;
using kova::test::MpvtSignal;
using kova::test::MpvtSignalOptions;
using kova::test::NativeFrameRun;
using kova::test::NativeTimecodeGenerator;

namespace {

constexpr int kTrackSeconds = 30;
constexpr int kPeriod = 512;
constexpr double kFramesPerSecond = 44100.0 / 512.0;

class TimecodeInput : public kova::test::AudioDeviceFixture {
 protected:
  void SetUp() override {
    AudioDeviceFixture::SetUp();
    rig_.BuildSources(tmp_);
    ASSERT_NO_FATAL_FAILURE(rig_.BuildMixer());
    ASSERT_NO_FATAL_FAILURE(rig_.AttachMicAndMasterFx());
    ASSERT_NO_FATAL_FAILURE(LoadTrack());

    TestAudioDeviceConfig config;
    config.outputBuffers = {2};
    config.inputBuffers = {2};
    config.bufferFrames = kPeriod;
    device_ = devices->AddDevice(config);
    scanAudioDevices();
    rig_.router->updateAudioDevices(0, -1, kPeriod, nullptr, 0);
    rig_.router->updateRoutingForInputDeck(0, 1);  // device inputs 1+2 to deck A

    // Timecode in on deck A, as the application switches it on: the deck in
    // timecoded-vinyl mode, its channel playing the live input.
    deck().SetMasterTempo(1);
    input().UpdateMasterTempoStateFromOriginalSource();
    deck().SetTimecodedVinylMode(1);
    rig_.channels[0]->ChangeSource(&input());
    input().SetTimeCodeMode(1);
  }

  void TearDown() override {
    rig_.ReleaseMixer();
    rig_.ReleaseSources();
    AudioDeviceFixture::TearDown();
  }

  void LoadTrack() {
    const std::string path = tmp_.file("track.wav");
    ASSERT_TRUE(kova::test::WriteWav(path, kova::test::MakeSine(330.0, kTrackSeconds, 0.3)));
    CSoundSource& d = deck();
    ASSERT_EQ(d.OpenFileName(kova::test::W(path), 0, nullptr, 1), 1);
    for (int step = 0; step < 80 && d.GetLoadingProgressPercent() < 100; ++step) {
      kova::test::RunDiskStep(d);
    }
    ASSERT_EQ(d.GetLength(), kTrackSeconds * 44100);
  }

  CSoundSource& deck() { return *rig_.decks[0]; }
  CLiveInputSource& input() { return *rig_.liveIn[0]; }

  // One reading of the deck after each period.
  struct Reading {
    double seconds;  // input time at the end of the period
    double speed;    // the deck's target speed
    double position;  // the deck's position in frames
  };

  // Plays `signal` into the device input period by period.
  std::vector<Reading> Play(const std::vector<float>& interleaved, int period = kPeriod) {
    devices->ScriptInput(device_, interleaved);
    std::vector<Reading> readings;
    const int periods = static_cast<int>(interleaved.size() / 2 / period);
    for (int p = 0; p < periods; ++p) {
      devices->Pump(1);
      readings.push_back({(p + 1) * period / 44100.0, deck().GetTargetSpeed(), deck().GetPosition()});
    }
    return readings;
  }

  kova::test::TempDir tmp_;
  kova::test::EngineRig rig_;
  AudioDeviceId device_ = 0;
};

TEST_F(TimecodeInput, TheDeckFollowsARampFromRestAndAReverse) {
  MpvtSignalOptions o;
  o.startFrame = 200;
  o.speed = [](double t) {
    if (t < 0.3) return 0.0;
    if (t < 1.3) return t - 0.3;
    if (t < 2.3) return 1.0;
    if (t < 2.8) return 1.0 - 4.0 * (t - 2.3);
    return -1.0;
  };
  const MpvtSignal s = MakeMpvtSignal(o, static_cast<int>(3.8 * 44100));
  const auto readings = Play(s.Interleaved());
  ASSERT_EQ(deck().playing.load(), 1) << "the record's position started the deck";
  for (const Reading& r : readings) {
    const double truth = o.speed(r.seconds);
    // Standing still the record is a DC level: no speed to speak of.
    if (r.seconds < 0.25) {
      EXPECT_LT(std::fabs(r.speed), 1e-6) << r.seconds;
    }
    // The speed is a block's mean, a few milliseconds behind the platter.
    if (r.seconds > 0.5 && r.seconds < 1.25) {
      EXPECT_NEAR(r.speed, truth, 0.03) << r.seconds;
    }
    if ((r.seconds > 1.4 && r.seconds < 2.3) || r.seconds > 2.95) {
      EXPECT_NEAR(r.speed, truth, 0.01) << r.seconds;
    }
    // In absolute mode the deck keeps to the record's position, within the
    // jump threshold and the decoder's lag.
    if ((r.seconds > 1.5 && r.seconds < 2.3) || r.seconds > 3.2) {
      const int sample = static_cast<int>(r.seconds * 44100) - 1;
      const double recordSeconds = s.frame[sample] / kFramesPerSecond;
      EXPECT_NEAR(r.position / 44100.0, recordSeconds, 0.08) << r.seconds;
    }
  }
}

TEST_F(TimecodeInput, ANeedleDropMovesTheDeckInAbsoluteModeOnly) {
  for (int relative : {0, 1}) {
    SCOPED_TRACE(relative ? "relative" : "absolute");
    input().relativeMode.store(relative);
    deck().PlayPause(0);
    deck().SetPositionAsync(44100.0);
    devices->Pump(1);
    MpvtSignalOptions first;
    first.startFrame = 300;
    MpvtSignalOptions dropped;
    dropped.startFrame = 1500;  // 17.4 s into the record
    MpvtSignal a = MakeMpvtSignal(first, 44100);
    const MpvtSignal b = MakeMpvtSignal(dropped, 44100);
    std::vector<float> both = a.Interleaved();
    const std::vector<float> second = b.Interleaved();
    both.insert(both.end(), second.begin(), second.end());
    const auto readings = Play(both);
    EXPECT_EQ(deck().playing.load(), 1);
    const double before = readings[80].position / 44100.0;  // 0.93 s
    const double after = readings.back().position / 44100.0;  // 2.0 s
    EXPECT_NEAR(readings.back().speed, 1.0, 0.01);
    if (relative) {
      // The deck plays on from where it was, at the record's speed.
      EXPECT_NEAR(before, 1.0 + 0.93 - 0.05, 0.1);
      EXPECT_NEAR(after - before, 1.07, 0.05);
    } else {
      EXPECT_NEAR(before, 300 / kFramesPerSecond + 0.93, 0.08);
      EXPECT_NEAR(after, 1500 / kFramesPerSecond + 1.0, 0.08);
    }
  }
}

TEST_F(TimecodeInput, TheDeckJumpsOnlyWhenItIsMoreThanTheThresholdAway) {
  MpvtSignalOptions o;
  o.startFrame = 250;
  const MpvtSignal s = MakeMpvtSignal(o, 3 * 44100);
  const std::vector<float> all = s.Interleaved();
  const size_t third = all.size() / 3;
  Play(std::vector<float>(all.begin(), all.begin() + third));
  ASSERT_NEAR(deck().GetPosition() / 44100.0, s.frame[44099] / kFramesPerSecond, 0.02);
  // Nudged 30 ms ahead (with the decoder's few milliseconds of lag, still
  // under the 50 ms threshold): the deck is left where it is.
  deck().SetPositionAsync(deck().GetPosition() + 0.03 * 44100);
  auto readings = Play(std::vector<float>(all.begin() + third, all.begin() + 2 * third));
  double truth = s.frame[2 * 44100 - 1] / kFramesPerSecond;
  EXPECT_NEAR(readings.back().position / 44100.0 - truth, 0.03, 0.015);
  // 80 ms ahead: the deck jumps back onto the record.
  deck().SetPositionAsync(deck().GetPosition() + 0.05 * 44100);
  readings = Play(std::vector<float>(all.begin() + 2 * third, all.end()));
  truth = s.frame.back() / kFramesPerSecond;
  EXPECT_NEAR(readings.back().position / 44100.0 - truth, 0.0, 0.015);
}

// The native timecode ("Tarnvale native", type 0): a frame of 448 samples carries
// a value, and the deck frame of value p is p x 4480.
TEST_F(TimecodeInput, NativeTimecodePlacesTheDeckThenItFollowsSpeedAndDirection) {
  constexpr int kPerValue = CLiveInputSource::kNativeFramesPerValue;
  input().SetTimeCodeType(0);
  NativeTimecodeGenerator gen(NativeFrameRun(0, 290));
  gen.position = NativeTimecodeGenerator::FrameStart(40) + 0.5;
  auto readings = Play(gen.Render(44100, 1.0));
  ASSERT_EQ(deck().playing.load(), 1) << "two agreeing readings started the deck";

  // The deck jumped once, onto one of the first values read, and plays on from there.
  size_t jump = 0;
  while (jump < readings.size() && readings[jump].position < 40.0 * kPerValue) ++jump;
  ASSERT_LT(jump, readings.size()) << "the deck never went to the record's value";
  EXPECT_GE(readings[jump].position, 41.0 * kPerValue);
  EXPECT_LE(readings[jump].position, 45.0 * kPerValue);
  EXPECT_LT(readings[jump].seconds, 0.1);
  for (size_t i = jump + 1; i < readings.size(); ++i) {
    EXPECT_NEAR(readings[i].speed, 1.0, 0.02) << readings[i].seconds;
    EXPECT_NEAR(readings[i].position - readings[i - 1].position, kPeriod, 0.05 * kPeriod)
        << "no further jump at " << readings[i].seconds;
  }
  const int last = input().GetLastNativePosition();
  EXPECT_NEAR(last, 40 + 44100 / NativeTimecodeGenerator::kFrameSamples, 3);

  // Played backwards the deck runs backwards, without a jump.
  const double before = deck().GetPosition();
  readings = Play(gen.Render(22050, -1.0));
  for (size_t i = 2; i < readings.size(); ++i) EXPECT_NEAR(readings[i].speed, -1.0, 0.02) << i;
  // The turn takes a period or two: the decoder's first reverse block, the deck's ramp.
  EXPECT_NEAR(deck().GetPosition() - before, -22050.0, 0.1 * 22050);
  EXPECT_LT(input().GetLastNativePosition(), last);

  // A needle drop further on: the deck goes to the new value.
  gen.position = NativeTimecodeGenerator::FrameStart(200) + 0.5;
  Play(gen.Render(11025, 1.0));
  EXPECT_GE(deck().GetPosition(), 201.0 * kPerValue);
  EXPECT_LE(deck().GetPosition(), 206.0 * kPerValue);
}

TEST_F(TimecodeInput, NativeTimecodeInRelativeModeMovesTheSpeedOnly) {
  input().SetTimeCodeType(0);
  input().relativeMode.store(1);
  deck().SetPositionAsync(44100.0);
  devices->Pump(1);
  NativeTimecodeGenerator gen(NativeFrameRun(0, 290));
  gen.position = NativeTimecodeGenerator::FrameStart(150) + 0.5;
  const auto readings = Play(gen.Render(22050, 1.0));
  EXPECT_EQ(deck().playing.load(), 1);
  EXPECT_NEAR(readings.back().speed, 1.0, 0.02);
  EXPECT_NEAR(deck().GetPosition(), 44100.0 + 22050.0, 0.1 * 22050) << "never moved to the record";
}

TEST_F(TimecodeInput, KeyLockIsOffInTimecodeModeAndComesBack) {
  EXPECT_EQ(deck().GetMasterTempo(), 0);
  EXPECT_EQ(input().GetSavedKeyLock(), 1);
  input().SetTimeCodeMode(0);
  EXPECT_EQ(deck().GetMasterTempo(), 1);
  deck().SetMasterTempo(0);
  input().UpdateMasterTempoStateFromOriginalSource();
  input().SetTimeCodeMode(1);
  input().SetTimeCodeMode(0);
  EXPECT_EQ(deck().GetMasterTempo(), 0);
  // The microphone's input has no deck and never takes timecode mode.
  rig_.mic->SetTimeCodeMode(1);
  EXPECT_EQ(rig_.mic->GetTimeCodeMode(), 0);
}

TEST_F(TimecodeInput, PeriodsOf4096FramesAreDecodedInSlices) {
  devices->InjectPeriodChange(device_, 4096);
  MpvtSignalOptions o;
  o.startFrame = 400;
  o.speed = [](double) { return 1.1; };
  const MpvtSignal s = MakeMpvtSignal(o, 30 * 4096);
  const auto readings = Play(s.Interleaved(), 4096);
  for (size_t p = 6; p < readings.size(); ++p) {
    EXPECT_NEAR(readings[p].speed, 1.1, 0.005) << p;
    const int sample = static_cast<int>((p + 1) * 4096) - 1;
    EXPECT_NEAR(readings[p].position / 44100.0, s.frame[sample] / kFramesPerSecond, 0.15) << p;
  }
}

TEST_F(TimecodeInput, ATimecodeTypeChangeIsAppliedBetweenBlocks) {
  input().SetTimeCodeType(2);  // the CD: generation 5, frames of 256 samples
  EXPECT_EQ(CLiveInputSource::MpvtGenerationForType(2), 5);
  MpvtSignalOptions o;
  o.generation = 5;
  o.startFrame = 1000;  // 5.8 s
  const MpvtSignal s = MakeMpvtSignal(o, 44100);
  const auto readings = Play(s.Interleaved());
  EXPECT_NEAR(readings.back().speed, 1.0, 0.01);
  EXPECT_NEAR(readings.back().position / 44100.0, s.frame.back() / (2 * kFramesPerSecond), 0.08);
}

TEST_F(TimecodeInput, InputsWithoutTimecodeStopTheDeckWhereItIs) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const kova::test::Signal noise = kova::test::MakeNoise(1.0, 1.0);
  struct Case {
    const char* name;
    std::function<float(int)> sample;
  };
  const Case cases[] = {
      {"silence", [](int) { return 0.0f; }},
      {"DC", [](int i) { return i % 2 ? -0.4f : 0.4f; }},
      {"full-scale noise", [&](int i) { return noise.samples[i]; }},
      {"NaN", [=](int) { return nan; }},
      {"infinities and huge values", [](int i) { return i % 3 ? 1e38f * 10.0f : -3e38f; }},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    // Play the record first, so the deck is moving when the signal goes.
    MpvtSignalOptions o;
    o.startFrame = 500;
    const MpvtSignal s = MakeMpvtSignal(o, 22050);
    Play(s.Interleaved());
    ASSERT_NEAR(deck().GetTargetSpeed(), 1.0, 0.01);
    std::vector<float> junk(2 * 44100);
    for (size_t i = 0; i < junk.size(); ++i) junk[i] = k.sample(static_cast<int>(i));
    const auto readings = Play(junk);
    // Past the decoder's memory of the record (and a DC step's ring-down) the
    // deck gets no speed, and whatever it got stayed finite and in the track.
    for (size_t p = 0; p < readings.size(); ++p) {
      ASSERT_TRUE(std::isfinite(readings[p].speed)) << p;
      ASSERT_GE(readings[p].position, 0.0) << p;
      ASSERT_LT(readings[p].position, deck().GetLength()) << p;
      if (readings[p].seconds > 0.4) {
        EXPECT_EQ(readings[p].speed, 0.0) << p;
      }
    }
    // The deck stands: its position does not move over the last periods.
    EXPECT_NEAR(readings.back().position, readings[readings.size() - 20].position, 1.0);
  }
}

}  // namespace
