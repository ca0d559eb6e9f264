// The first end-to-end play: tone files loaded on real decks, played through their
// mixer channels, the mixer and the output router onto the test backend's device
// for the whole length of the track, with no display. The device output carries
// each tone on its own side at the level the deck's 16-bit scaling and the fader
// law give; with a pair per deck each deck is heard only on its own pair; and a
// recording of the master mix made at the same time holds those very frames.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>
#include <wx/string.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "app/MainFunctions.h"
#include "codecs/QZDecoderAif.h"
#include "codecs/QZDecoderWav.h"
#include "codecs/QZEncoderLame.h"
#include "common/QZCommonDsp.h"
#include "dsp/CLiveInputSource.h"
#include "dsp/QZDataBase.h"
#include "dsp/QZMixer.h"
#include "dsp/QZMixerChannel.h"
#include "dsp/QZSoundCore.h"
#include "fixtures/AudioDeviceFixture.h"
#include "fixtures/DeckFixture.h"
#include "fixtures/EngineRig.h"
#include "fixtures/PlayedOutputSteps.h"
#include "fixtures/Signals.h"
#include "fixtures/TempDir.h"
#include "fixtures/Waits.h"
#include "soundio/QZAudioMultiOutput.h"
#include "soundio/QZRecorder.h"

using kova::platform::AudioDeviceId;
using kova::platform::TestAudioDeviceConfig;
using kova::test::Channel;
using kova::test::CrossfaderFactor;
using kova::test::FaderFactor;
using kova::test::ReadFileBytes;
using kova::test::RunTool;
using kova::test::Signal;
using kova::test::StrongestFrequency;
using kova::test::TempDir;
using kova::test::ToneAmplitude;

namespace {

constexpr int kTrackSeconds = 5;
constexpr int kTrackFrames = kTrackSeconds * 44100;
constexpr int kPeriod = 512;
// Periods that cover the track, and a few more to hear its end.
constexpr int kTrackPeriods = (kTrackFrames + kPeriod - 1) / kPeriod;
constexpr int kPeriods = kTrackPeriods + 4;
constexpr int kPositions = 128;
constexpr int kCurveStart = 50;
// What the levels are measured over: the track without its first and last tenth
// of a second (the mixer's level ramp, the equaliser's settling, the end's fade).
constexpr size_t kSteadyFirst = 4410;
constexpr size_t kSteadyLast = kTrackFrames - 4410;

// Each deck's tone, different on each side.
struct Tone {
  double left, right, amplitude;
};
constexpr Tone kToneA{440.0, 660.0, 0.5};
constexpr Tone kToneB{550.0, 880.0, 0.4};

std::vector<float> Slice(const std::vector<float>& x, size_t first, size_t last) {
  last = std::min(last, x.size());
  return first < last ? std::vector<float>(x.begin() + first, x.begin() + last)
                      : std::vector<float>();
}

class EndToEnd : public kova::test::AudioDeviceFixture {
 protected:
  // The engine as the application's start-up builds it: two decks, the live
  // inputs, the deck and microphone channels, the master-effects channel, the
  // mixer and the router.
  void SetUp() override {
    AudioDeviceFixture::SetUp();
    rig_.BuildSources(tmp_);
    ASSERT_NO_FATAL_FAILURE(rig_.BuildMixer());
    ASSERT_NO_FATAL_FAILURE(rig_.AttachMicAndMasterFx());
    rig_.mixer->SetFadersTotalPositions(kPositions);
    rig_.mixer->SetCrossfaderTotalPositions(kPositions);
    rig_.mixer->SetCrossfaderCurveStartPoint(kCurveStart);
    rig_.mixer->SetCrossfaderChannel(1, 0);
    rig_.mixer->SetCrossfaderChannel(0, 1);
    rig_.mixer->SetFaderPosition(0, 127);
    rig_.mixer->SetFaderPosition(1, 127);
  }

  void TearDown() override {
    rig_.ReleaseMixer();
    rig_.ReleaseSources();
    AudioDeviceFixture::TearDown();
  }

  // Writes the tone as a 16-bit WAV file of the track's length, loads it on the
  // deck through the deck's own disk step and keeps the file's samples.
  void LoadTone(int deck, const Tone& tone) {
    Signal s;
    s.samples.resize(2 * static_cast<size_t>(kTrackFrames));
    for (int i = 0; i < kTrackFrames; ++i) {
      s.samples[2 * i] =
          static_cast<float>(tone.amplitude * std::sin(2 * M_PI * tone.left * i / 44100.0));
      s.samples[2 * i + 1] =
          static_cast<float>(tone.amplitude * std::sin(2 * M_PI * tone.right * i / 44100.0));
    }
    const std::string path = tmp_.file(deck == 0 ? "toneA.wav" : "toneB.wav");
    ASSERT_TRUE(kova::test::WriteWav(path, s));
    fileSamples_[deck] = kova::test::WavSamples(path);
    ASSERT_EQ(fileSamples_[deck].size(), 2u * kTrackFrames);

    CSoundSource& d = *rig_.decks[deck];
    ASSERT_EQ(d.OpenFileName(kova::test::W(path), 0, nullptr, 1), 1);
    for (int step = 0; step < 50 && d.GetLoadingProgressPercent() < 100; ++step) {
      kova::test::RunDiskStep(d);
    }
    ASSERT_EQ(d.IsLoaded(), 1);
    ASSERT_EQ(d.GetLength(), kTrackFrames);
    ASSERT_EQ(d.GetLoadingProgressPercent(), 100);
  }

  // What the deck's mixer channel makes of the deck's output, period by period:
  // each 16-bit frame of the file times 3e-5, frame i at output frame i, through a
  // channel of its own (the equaliser at 0 dB is not flat: its bands cross near
  // 340 Hz and 8 kHz). Interleaved stereo, the track's length.
  std::vector<float> Reference(int deck) const {
    std::vector<float> ref(fileSamples_[deck].size());
    for (size_t i = 0; i < ref.size(); ++i) ref[i] = fileSamples_[deck][i] * 3e-5f;
    CQZMixerChannel channel(nullptr, nullptr, 0);
    for (int done = 0; done < kTrackFrames; done += kPeriod) {
      channel.GetSamples(ref.data() + 2 * static_cast<size_t>(done),
                         std::min(kPeriod, kTrackFrames - done));
    }
    return ref;
  }

  // Every frame of one output side equals the reference side times gain, from the
  // end of the mixer's level ramp to the track's last frame; the mismatches.
  static int CompareWithReference(const std::vector<float>& out, int channels, int outSide,
                                  const std::vector<float>& ref, int refSide, double gain) {
    int mismatches = 0;
    for (size_t f = CQZMixer::kRampLength; f + 1 < kTrackFrames; ++f) {
      const double want = ref[2 * f + refSide] * gain;
      const double got = out[f * channels + outSide];
      if (std::fabs(got - want) > 1e-6 + 1e-5 * std::fabs(want) && ++mismatches < 5) {
        ADD_FAILURE() << "frame " << f << " side " << outSide << ": " << got << " vs " << want;
      }
    }
    return mismatches;
  }

  AudioDeviceId OpenDevice(int outputChannels) {
    TestAudioDeviceConfig config;
    config.outputBuffers = {outputChannels};
    config.bufferFrames = kPeriod;
    const AudioDeviceId id = devices->AddDevice(config);
    scanAudioDevices();
    rig_.router->updateAudioDevices(0, -1, kPeriod, nullptr, 0);
    EXPECT_EQ(rig_.router->GetOutputChannels(), outputChannels);
    return id;
  }

  // Pumps in pieces the recorder's one-second FIFO takes (80 periods are 0.93 s),
  // letting its writer thread empty it in between: the test backend runs far
  // faster than real time.
  void PumpPaced(int periods) {
    for (int done = 0; done < periods;) {
      const int n = std::min(80, periods - done);
      devices->Pump(n);
      done += n;
      kova::test::PollUntil([&] { return rig_.router->GetRecorder()->GetQueuedBytes() == 0; });
    }
  }

  // Deck A alone, every bus on device channels 1+2, played for the track's
  // length while the master mix is recorded to path. The captured output.
  std::vector<float> PlayDeckAFullyInternal(const std::string& path) {
    LoadTone(0, kToneA);
    if (HasFatalFailure()) return {};
    rig_.mixer->SetFaderPosition(0, kFaderA);
    rig_.mixer->SetCrossfaderPosition(kCrossfader);
    const AudioDeviceId id = OpenDevice(2);
    rig_.router->updateRoutingForOutputDeck(0, 1);
    rig_.router->updateRoutingForOutputDeck(1, 1);
    rig_.router->updateRoutingForOutputDeck(2, 1);
    rig_.router->updateRoutingForOutputDeck(3, 1);
    rig_.router->updateRoutingForOutputSamplerMic(1);
    EXPECT_EQ(rig_.router->IsFullyInternal(), 1);
    EXPECT_NE(rig_.router->startRecording(path.c_str()), 0);
    rig_.decks[0]->PlayPause(1);
    PumpPaced(kPeriods);
    EXPECT_EQ(rig_.router->stopRecording(), 1);
    return devices->CapturedOutput(id);
  }

  static constexpr int kFaderA = 100;
  static constexpr int kCrossfader = 64;

  TempDir tmp_;
  kova::test::EngineRig rig_;
  std::vector<int16_t> fileSamples_[2];
};

TEST_F(EndToEnd, ToneTrackPlaysOnItsSidesAtTheFaderLawLevelAndIsRecordedSampleForSample) {
  const double gain = FaderFactor(kFaderA, kPositions) *
                      CrossfaderFactor(true, kCrossfader, kPositions, kCurveStart);
  ASSERT_GT(gain, 0.3);
  ASSERT_LT(gain, 0.9);
  for (const char* name : {"mix.wav", "mix.aif"}) {
    SCOPED_TRACE(name);
    TearDown();
    SetUp();
    const std::string path = tmp_.file(name);
    const std::vector<float> out = PlayDeckAFullyInternal(path);
    ASSERT_EQ(out.size(), 2u * kPeriods * kPeriod);
    EXPECT_EQ(rig_.decks[0]->GetPosition(), kTrackFrames - 1.0);

    // Frame for frame the file at the deck's scale (3e-5, not 1/32768, which is
    // 1.7 % louder) through the channel, times the fader and crossfader factors.
    const std::vector<float> ref = Reference(0);
    EXPECT_EQ(CompareWithReference(out, 2, 0, ref, 0, gain), 0);
    EXPECT_EQ(CompareWithReference(out, 2, 1, ref, 1, gain), 0);

    // So each side carries its own tone, at that level.
    const std::vector<float> left = Channel(out, 2, 0), right = Channel(out, 2, 1);
    const std::vector<float> steadyL = Slice(left, kSteadyFirst, kSteadyLast);
    const std::vector<float> steadyR = Slice(right, kSteadyFirst, kSteadyLast);
    const double refL =
        ToneAmplitude(Slice(Channel(ref, 2, 0), kSteadyFirst, kSteadyLast), kToneA.left, 44100);
    const double refR =
        ToneAmplitude(Slice(Channel(ref, 2, 1), kSteadyFirst, kSteadyLast), kToneA.right, 44100);
    EXPECT_NEAR(ToneAmplitude(steadyL, kToneA.left, 44100), refL * gain, refL * gain * 1e-4);
    EXPECT_NEAR(ToneAmplitude(steadyR, kToneA.right, 44100), refR * gain, refR * gain * 1e-4);
    EXPECT_LT(ToneAmplitude(steadyL, kToneA.right, 44100), 1e-5);
    EXPECT_LT(ToneAmplitude(steadyR, kToneA.left, 44100), 1e-5);
    EXPECT_NEAR(StrongestFrequency(Slice(left, 44100, 2 * 44100), 44100, 400, 480), kToneA.left,
                0.1);
    EXPECT_NEAR(StrongestFrequency(Slice(right, 44100, 2 * 44100), 44100, 620, 700), kToneA.right,
                0.1);
    // After the track the deck falls silent; what is left is the channel's
    // equaliser ringing out, 60 dB down within three periods.
    for (size_t i = 2 * (kTrackFrames + 3 * kPeriod); i < out.size(); ++i) {
      ASSERT_LT(std::fabs(out[i]), refL * gain * 1e-3) << i;
    }

    // The recording is the master bus, which the device received, in 16 bits.
    const int peak = kova::test::ExpectRecordingEquals(path, out);
    EXPECT_GT(peak, refL * gain * 30000 * 0.9);
  }
}

TEST_F(EndToEnd, Mp3RecordingLastsAsLongAsThePlayAndHoldsTheTones) {
  {
    CEncoderLame probe(101);
    if (!probe.IsOk()) GTEST_SKIP() << "libmp3lame.so.0 is not installed";
  }
  const std::string path = tmp_.file("mix.mp3");
  const std::vector<float> out = PlayDeckAFullyInternal(path);
  const double seconds = out.size() / 2 / 44100.0;
  const double played = kova::test::ProbePlayingSeconds(path);
  EXPECT_NEAR(played, seconds, 1152.0 / 44100.0);

  // Decoded, its second second has deck A's tones on their sides at about the
  // level the device got (the encoder's error aside).
  const std::string raw = tmp_.file("mix.raw");
  ASSERT_EQ(RunTool("ffmpeg -v error -i '" + path + "' -f s16le -ac 2 -ar 44100 '" + raw + "'"), 0);
  const std::string bytes = ReadFileBytes(raw);
  ASSERT_GE(bytes.size(), 4u * 2 * 44100);
  std::vector<float> decoded(bytes.size() / 2);
  for (size_t i = 0; i < decoded.size(); ++i) {
    int16_t v;
    std::memcpy(&v, bytes.data() + 2 * i, 2);
    decoded[i] = v / 30000.0f;
  }
  const std::vector<float> left = Slice(Channel(decoded, 2, 0), 44100, 2 * 44100);
  const std::vector<float> right = Slice(Channel(decoded, 2, 1), 44100, 2 * 44100);
  EXPECT_NEAR(StrongestFrequency(left, 44100, 400, 700), kToneA.left, 0.5);
  EXPECT_NEAR(StrongestFrequency(right, 44100, 400, 700), kToneA.right, 0.5);
  const std::vector<float> played1 = Slice(Channel(out, 2, 0), 44100, 2 * 44100);
  const std::vector<float> played2 = Slice(Channel(out, 2, 1), 44100, 2 * 44100);
  EXPECT_NEAR(ToneAmplitude(left, kToneA.left, 44100), ToneAmplitude(played1, kToneA.left, 44100),
              0.01);
  EXPECT_NEAR(ToneAmplitude(right, kToneA.right, 44100),
              ToneAmplitude(played2, kToneA.right, 44100), 0.01);
}

TEST_F(EndToEnd, EachDeckIsHeardOnlyOnItsOwnPair) {
  constexpr int kFaderB = 110;
  ASSERT_NO_FATAL_FAILURE(LoadTone(0, kToneA));
  ASSERT_NO_FATAL_FAILURE(LoadTone(1, kToneB));
  rig_.mixer->SetFaderPosition(1, kFaderB);
  rig_.mixer->SetCrossfaderPosition(kCrossfader);
  const AudioDeviceId id = OpenDevice(4);
  rig_.router->updateRoutingForOutputDeck(0, 1);  // channels 1+2
  rig_.router->updateRoutingForOutputDeck(1, 2);  // channels 3+4
  rig_.router->updateRoutingForOutputDeck(2, 0);
  rig_.router->updateRoutingForOutputDeck(3, 0);
  rig_.router->updateRoutingForOutputSamplerMic(0);
  ASSERT_EQ(rig_.router->IsFullyInternal(), 0);
  rig_.decks[0]->PlayPause(1);
  rig_.decks[1]->PlayPause(1);
  devices->Pump(kPeriods);

  const double gain[2] = {
      FaderFactor(127, kPositions) * CrossfaderFactor(true, kCrossfader, kPositions, kCurveStart),
      FaderFactor(kFaderB, kPositions) *
          CrossfaderFactor(false, kCrossfader, kPositions, kCurveStart)};
  ASSERT_NE(gain[0], gain[1]);
  const Tone tones[2] = {kToneA, kToneB};
  const std::vector<float> out = devices->CapturedOutput(id);
  ASSERT_EQ(out.size(), 4u * kPeriods * kPeriod);
  std::vector<float> ch[4];
  for (int c = 0; c < 4; ++c) ch[c] = Slice(Channel(out, 4, c), kSteadyFirst, kSteadyLast);
  for (int d = 0; d < 2; ++d) {
    SCOPED_TRACE(d == 0 ? "deck A" : "deck B");
    const std::vector<float> ref = Reference(d);
    // The deck's pair is its bus, frame for frame.
    EXPECT_EQ(CompareWithReference(out, 4, 2 * d, ref, 0, gain[d]), 0);
    EXPECT_EQ(CompareWithReference(out, 4, 2 * d + 1, ref, 1, gain[d]), 0);

    const Tone& own = tones[d];
    const Tone& other = tones[1 - d];
    const std::vector<float>& left = ch[2 * d];
    const std::vector<float>& right = ch[2 * d + 1];
    const double refL =
        ToneAmplitude(Slice(Channel(ref, 2, 0), kSteadyFirst, kSteadyLast), own.left, 44100);
    const double refR =
        ToneAmplitude(Slice(Channel(ref, 2, 1), kSteadyFirst, kSteadyLast), own.right, 44100);
    EXPECT_NEAR(ToneAmplitude(left, own.left, 44100), refL * gain[d], refL * gain[d] * 1e-4);
    EXPECT_NEAR(ToneAmplitude(right, own.right, 44100), refR * gain[d], refR * gain[d] * 1e-4);
    // Not the other side, not the other deck.
    EXPECT_LT(ToneAmplitude(left, own.right, 44100), 1e-5);
    EXPECT_LT(ToneAmplitude(right, own.left, 44100), 1e-5);
    for (const std::vector<float>* side : {&left, &right}) {
      EXPECT_LT(ToneAmplitude(*side, other.left, 44100), 1e-5);
      EXPECT_LT(ToneAmplitude(*side, other.right, 44100), 1e-5);
    }
  }
}

}  // namespace
