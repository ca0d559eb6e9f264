// The output router end to end on the test backend: tone sources in the
// mixer's deck channels, buses routed to device channels (the fully internal
// master mix, or one pair per deck), the headphone and mono routes, a recording
// of the master bus made at the same time, a device that changes its rate, input
// fanned out to the live inputs, and periods longer than the engine's slices.
#include "soundio/QZAudioMultiOutput.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "codecs/QZDecoderAif.h"
#include "codecs/QZDecoderWav.h"
#include "codecs/QZEncoderLame.h"
#include "common/QZCommonDsp.h"
#include "dsp/CLiveInputSource.h"
#include "dsp/QZMixer.h"
#include "fixtures/AudioDeviceFixture.h"
#include "fixtures/MixerSources.h"
#include "fixtures/PlayedOutputSteps.h"
#include "fixtures/Signals.h"
#include "fixtures/TempDir.h"
#include "fixtures/Waits.h"
#include "soundio/QZRecorder.h"

using kova::platform::AudioDeviceId;
using kova::platform::TestAudioDeviceConfig;
using kova::test::Channel;
using kova::test::CrossfaderFactor;
using kova::test::FaderFactor;
using kova::test::ReadFileBytes;
using kova::test::RunTool;
using kova::test::StereoToneSource;
using kova::test::StrongestFrequency;
using kova::test::TempDir;
using kova::test::ToneAmplitude;

namespace {

constexpr int kPositions = 128;
constexpr int kCurveStart = 50;

// Deck A's tones and deck B's, different on each side.
constexpr double kAL = 440, kAR = 660, kBL = 550, kBR = 880;
constexpr double kAmpA = 0.5, kAmpB = 0.4;

class Router : public kova::test::AudioDeviceFixture {
 protected:
  void SetUp() override {
    AudioDeviceFixture::SetUp();
    for (int i = 0; i < 4; ++i) {
      liveIn[i] = std::make_unique<CLiveInputSource>(nullptr, 4410);
      liveInPtrs[i] = liveIn[i].get();
    }
    mic = std::make_unique<CLiveInputSource>(nullptr, 4410);
    mixer = std::make_unique<CQZMixer>(22050);
    router = std::make_unique<QZAudioMultiOutput>(mixer.get(), liveInPtrs, mic.get());
  }
  void TearDown() override {
    router.reset();  // stops the device before the mixer and sources go
    mixer.reset();
    AudioDeviceFixture::TearDown();
  }

  // The application's start-up wiring of the two deck channels.
  void WireDecks(CAudioSignalSource* a, CAudioSignalSource* b, int faderA, int faderB,
                 int crossfader) {
    ASSERT_EQ(mixer->AddMixerChannel(a), 0);
    if (b != nullptr) {
      ASSERT_EQ(mixer->AddMixerChannel(b), 1);
    }
    mixer->SetFadersTotalPositions(kPositions);
    mixer->SetCrossfaderTotalPositions(kPositions);
    mixer->SetCrossfaderCurveStartPoint(kCurveStart);
    mixer->SetCrossfaderChannel(1, 0);
    if (b != nullptr) mixer->SetCrossfaderChannel(0, 1);
    mixer->SetFaderPosition(0, faderA);
    if (b != nullptr) mixer->SetFaderPosition(1, faderB);
    mixer->SetCrossfaderPosition(crossfader);
  }

  AudioDeviceId OpenDevice(TestAudioDeviceConfig config, int frames = 512) {
    const AudioDeviceId id = devices->AddDevice(config);
    scanAudioDevices();
    router->updateAudioDevices(0, -1, frames, nullptr, 0);
    return id;
  }

  void RouteOutputs(int deckA, int deckB, int others) {
    router->updateRoutingForOutputDeck(0, deckA);
    router->updateRoutingForOutputDeck(1, deckB);
    router->updateRoutingForOutputDeck(2, others);
    router->updateRoutingForOutputDeck(3, others);
    router->updateRoutingForOutputSamplerMic(others);
  }

  // Pumps in pieces the recorder's one-second FIFO takes, letting its writer
  // thread catch up in between (the test backend runs far faster than real time).
  void PumpPaced(int periods) {
    for (int done = 0; done < periods;) {
      const int n = std::min(30, periods - done);
      devices->Pump(n);
      done += n;
      kova::test::PollUntil([&] { return router->GetRecorder()->GetQueuedBytes() == 0; });
    }
  }

  std::unique_ptr<CLiveInputSource> liveIn[4];
  CLiveInputSource* liveInPtrs[4] = {};
  std::unique_ptr<CLiveInputSource> mic;
  std::unique_ptr<CQZMixer> mixer;
  std::unique_ptr<QZAudioMultiOutput> router;
};

TEST(ChannelRouting, SelectionsBecomePairsOrSingleChannels) {
  const struct {
    int selection, channels, left, right;
  } cases[] = {
      {0, 8, -1, -1}, {-4, 8, -1, -1}, {1, 8, 0, 1}, {4, 8, 6, 7}, {5, 8, 0, 0}, {12, 8, 7, 7},
      {1, 2, 0, 1},   {2, 2, 0, 0},    {3, 2, 1, 1}, {3, 4, 0, 0}, {2, 3, 0, 0}, {1, 1, 0, 0},
  };
  for (const auto& c : cases) {
    int left = 99, right = 99;
    getLeftRightChannelRouting(c.selection, c.channels, left, right);
    EXPECT_EQ(left, c.left) << c.selection << " of " << c.channels;
    EXPECT_EQ(right, c.right) << c.selection << " of " << c.channels;
  }
}

TEST_F(Router, FullyInternalOnlyWhenEveryBusSharesDeckAsStereoPair) {
  TestAudioDeviceConfig config;
  config.outputBuffers = {8};
  OpenDevice(config);
  ASSERT_EQ(router->GetOutputChannels(), 8);
  const struct {
    int a, b, cd, sampler, phones;
    int internal;
  } cases[] = {
      {1, 1, 1, 1, 0, 1},  // all on 1-2
      {2, 2, 2, 2, 1, 1},  // all on 3-4; headphones do not matter
      {1, 1, 1, 2, 0, 0},  // sampler on 3-4
      {1, 2, 1, 1, 0, 0},  // deck B elsewhere
      {1, 1, 0, 1, 0, 0},  // decks C and D unrouted
      {5, 5, 5, 5, 0, 0},  // deck A mono: never
      {0, 0, 0, 0, 0, 0},  // nothing routed
  };
  for (const auto& c : cases) {
    router->updateRoutingForOutputDeck(0, c.a);
    router->updateRoutingForOutputDeck(1, c.b);
    router->updateRoutingForOutputDeck(2, c.cd);
    router->updateRoutingForOutputDeck(3, c.cd);
    router->updateRoutingForOutputSamplerMic(c.sampler);
    router->updateRoutingForOutputHeadphones(c.phones);
    EXPECT_EQ(router->IsFullyInternal(), c.internal)
        << c.a << " " << c.b << " " << c.cd << " " << c.sampler;
  }
  // Deck indices outside 0..3 are ignored.
  RouteOutputs(1, 1, 1);
  router->updateRoutingForOutputDeck(4, 2);
  router->updateRoutingForOutputDeck(-1, 2);
  EXPECT_EQ(router->IsFullyInternal(), 1);
}

TEST_F(Router, FullyInternalSendsTheMasterMixAtTheFaderLawLevels) {
  StereoToneSource a(kAL, kAR, kAmpA), b(kBL, kBR, kAmpB);
  WireDecks(&a, &b, 100, 127, 64);
  const AudioDeviceId id = OpenDevice(TestAudioDeviceConfig());
  RouteOutputs(1, 1, 1);
  ASSERT_EQ(router->IsFullyInternal(), 1);
  devices->Pump(100);

  const double gainA = FaderFactor(100, kPositions) * CrossfaderFactor(true, 64, kPositions, 50);
  const double gainB = FaderFactor(127, kPositions) * CrossfaderFactor(false, 64, kPositions, 50);
  ASSERT_GT(gainA, 0.5);
  ASSERT_LT(gainA, 0.95);
  const std::vector<float> out = devices->CapturedOutput(id);
  const std::vector<float> left = Channel(out, 2, 0, 4410);
  const std::vector<float> right = Channel(out, 2, 1, 4410);
  ASSERT_GT(left.size(), 40000u);
  EXPECT_NEAR(ToneAmplitude(left, kAL, 44100), kAmpA * gainA, 2e-3);
  EXPECT_NEAR(ToneAmplitude(left, kBL, 44100), kAmpB * gainB, 2e-3);
  EXPECT_NEAR(ToneAmplitude(right, kAR, 44100), kAmpA * gainA, 2e-3);
  EXPECT_NEAR(ToneAmplitude(right, kBR, 44100), kAmpB * gainB, 2e-3);
  // Each tone only on its own side.
  EXPECT_LT(ToneAmplitude(left, kAR, 44100), 1e-3);
  EXPECT_LT(ToneAmplitude(left, kBR, 44100), 1e-3);
  EXPECT_LT(ToneAmplitude(right, kAL, 44100), 1e-3);
  EXPECT_LT(ToneAmplitude(right, kBL, 44100), 1e-3);

  // The master level is heard in this mode.
  mixer->SetMasterGain(-6.0f);
  const double master = std::pow(10.0, -6.0 / 20.0);
  devices->ClearCapturedOutput(id);
  devices->Pump(40);
  const std::vector<float> quieter = Channel(devices->CapturedOutput(id), 2, 0, 2048);
  EXPECT_NEAR(ToneAmplitude(quieter, kAL, 44100), kAmpA * gainA * master, 2e-3);
}

TEST_F(Router, EachDeckBusOnlyOnItsOwnPair) {
  StereoToneSource a(kAL, kAR, kAmpA), b(kBL, kBR, kAmpB);
  WireDecks(&a, &b, 127, 110, 64);
  TestAudioDeviceConfig config;
  config.outputBuffers = {4};
  const AudioDeviceId id = OpenDevice(config);
  RouteOutputs(1, 2, 0);
  ASSERT_EQ(router->IsFullyInternal(), 0);
  devices->Pump(90);

  const double gainA = FaderFactor(127, kPositions) * CrossfaderFactor(true, 64, kPositions, 50);
  const double gainB = FaderFactor(110, kPositions) * CrossfaderFactor(false, 64, kPositions, 50);
  const std::vector<float> out = devices->CapturedOutput(id);
  const std::vector<float> ch[4] = {Channel(out, 4, 0, 4410), Channel(out, 4, 1, 4410),
                                    Channel(out, 4, 2, 4410), Channel(out, 4, 3, 4410)};
  EXPECT_NEAR(ToneAmplitude(ch[0], kAL, 44100), kAmpA * gainA, 2e-3);
  EXPECT_NEAR(ToneAmplitude(ch[1], kAR, 44100), kAmpA * gainA, 2e-3);
  EXPECT_NEAR(ToneAmplitude(ch[2], kBL, 44100), kAmpB * gainB, 2e-3);
  EXPECT_NEAR(ToneAmplitude(ch[3], kBR, 44100), kAmpB * gainB, 2e-3);
  for (int c = 0; c < 2; ++c) {
    EXPECT_LT(ToneAmplitude(ch[c], kBL, 44100), 1e-4) << c;
    EXPECT_LT(ToneAmplitude(ch[c], kBR, 44100), 1e-4) << c;
    EXPECT_LT(ToneAmplitude(ch[c + 2], kAL, 44100), 1e-4) << c;
    EXPECT_LT(ToneAmplitude(ch[c + 2], kAR, 44100), 1e-4) << c;
  }
}

TEST_F(Router, MonoRouteAndHeadphonesOnTopOfTheDeck) {
  StereoToneSource a(kAL, kAR, kAmpA);
  WireDecks(&a, nullptr, 127, 0, 0);
  const AudioDeviceId id = OpenDevice(TestAudioDeviceConfig());
  // Two channels: selection 2 is the first channel alone.
  router->updateRoutingForOutputDeck(0, 2);
  EXPECT_EQ(router->IsFullyInternal(), 0);
  devices->Pump(60);
  std::vector<float> out = devices->CapturedOutput(id);
  std::vector<float> first = Channel(out, 2, 0, 2048), second = Channel(out, 2, 1, 2048);
  EXPECT_NEAR(ToneAmplitude(first, kAL, 44100), kAmpA * 0.5, 2e-3);
  EXPECT_NEAR(ToneAmplitude(first, kAR, 44100), kAmpA * 0.5, 2e-3);
  EXPECT_LT(ToneAmplitude(second, kAL, 44100), 1e-5);

  // Headphones (deck A pre-fader at full level) on the same channel add to it.
  mixer->SetCuePFLFaderPosition(0, 127);
  router->updateRoutingForOutputHeadphones(2);
  devices->ClearCapturedOutput(id);
  devices->Pump(60);
  out = devices->CapturedOutput(id);
  first = Channel(out, 2, 0, 2048);
  EXPECT_NEAR(ToneAmplitude(first, kAL, 44100), kAmpA, 3e-3);
  // Unrouted buses are rendered and not heard.
  router->updateRoutingForOutputDeck(0, 0);
  router->updateRoutingForOutputHeadphones(0);
  const int callsBefore = a.calls;
  devices->ClearCapturedOutput(id);
  devices->Pump(5);
  EXPECT_GT(a.calls, callsBefore);
  for (float v : devices->CapturedOutput(id)) ASSERT_EQ(v, 0.0f);
}

TEST_F(Router, RecordingEqualsTheMasterBusSampleForSample) {
  for (const char* name : {"mix.wav", "mix.AIFF", "mix.aif"}) {
    SCOPED_TRACE(name);
    TearDown();
    SetUp();
    StereoToneSource a(kAL, kAR, kAmpA), b(kBL, kBR, kAmpB);
    WireDecks(&a, &b, 120, 127, 64);
    const AudioDeviceId id = OpenDevice(TestAudioDeviceConfig());
    RouteOutputs(1, 1, 1);
    TempDir dir;
    const std::string path = dir.file(name);
    ASSERT_NE(router->startRecording(path.c_str()), 0);
    PumpPaced(130);
    EXPECT_EQ(router->stopRecording(), 1);

    // Fully internal with nothing else routed: the device got the master bus.
    const std::vector<float> master = devices->CapturedOutput(id);
    ASSERT_EQ(master.size(), 130u * 512 * 2);
    // The recording equals the master bus sample for sample and is not silence.
    const int peak = kova::test::ExpectRecordingEquals(path, master);
    EXPECT_GT(peak, 10000);
  }
}

TEST_F(Router, Mp3RecordingHasTheRecordedDuration) {
  {
    CEncoderLame probe(101);
    if (!probe.IsOk()) GTEST_SKIP() << "libmp3lame.so.0 is not installed";
  }
  StereoToneSource a(kAL, kAR, kAmpA), b(kBL, kBR, kAmpB);
  WireDecks(&a, &b, 127, 127, 64);
  const AudioDeviceId id = OpenDevice(TestAudioDeviceConfig());
  RouteOutputs(1, 1, 1);
  TempDir dir;
  const std::string path = dir.file("mix.mp3");
  ASSERT_NE(router->startRecording(path.c_str()), 0);
  EXPECT_EQ(router->GetRecorder()->GetKind(), CQZRecorder::kKindMp3);
  PumpPaced(172);
  EXPECT_EQ(router->stopRecording(), 1);
  const double seconds = devices->CapturedFrames(id) / 44100.0;
  const double played = kova::test::ProbePlayingSeconds(path);
  EXPECT_NEAR(played, seconds, 1152.0 / 44100.0);
}

TEST_F(Router, DeviceAtAnotherRateKeepsThePitch) {
  StereoToneSource a(1000.0, 1500.0, 0.5);
  WireDecks(&a, nullptr, 127, 0, 0);
  // 480 device frames at 48000 Hz are 441 engine frames exactly.
  const AudioDeviceId id = OpenDevice(TestAudioDeviceConfig(), 480);
  RouteOutputs(1, 1, 1);
  devices->Pump(10);
  devices->InjectRateChange(id, 48000.0);
  devices->ClearCapturedOutput(id);
  const int64_t before = a.totalFrames;
  devices->Pump(100);  // one second at 48000 Hz
  EXPECT_EQ(a.totalFrames - before, 100 * 441);
  const std::vector<float> out = devices->CapturedOutput(id);
  const std::vector<float> left = Channel(out, 2, 0), right = Channel(out, 2, 1);
  EXPECT_NEAR(StrongestFrequency(left, 48000, 950, 1150), 1000.0, 0.2);
  EXPECT_NEAR(StrongestFrequency(right, 48000, 1450, 1550), 1500.0, 0.2);
  EXPECT_NEAR(ToneAmplitude(left, 1000.0, 48000), 0.5, 0.01);
  EXPECT_NEAR(ToneAmplitude(right, 1500.0, 48000), 0.5, 0.01);
  // Played at the device rate unresampled it would have been 1088 Hz.
  EXPECT_LT(ToneAmplitude(left, 1000.0 * 48000 / 44100, 48000), 0.01);

  // A period that is no whole number of engine frames (512 x 44100 / 48000 = 470.4)
  // renders the nearest count and carries the fraction on: 470 or 471 frames, 470.4 on
  // average, and the pitch stays.
  devices->InjectPeriodChange(id, 512);
  devices->ClearCapturedOutput(id);
  a.blocks.clear();
  const int64_t before512 = a.totalFrames;
  devices->Pump(94);
  for (int frames : a.blocks) ASSERT_TRUE(frames == 470 || frames == 471) << frames;
  EXPECT_NEAR(static_cast<double>(a.totalFrames - before512), 94 * 470.4, 1.0);
  const std::vector<float> left512 = Channel(devices->CapturedOutput(id), 2, 0);
  EXPECT_NEAR(StrongestFrequency(left512, 48000, 950, 1050), 1000.0, 0.06);
}

TEST_F(Router, InputChannelsReachTheLiveInputs) {
  TestAudioDeviceConfig config;
  config.outputBuffers = {2};
  config.inputBuffers = {4};
  const AudioDeviceId id = OpenDevice(config, 64);
  ASSERT_EQ(router->GetInputChannels(), 4);
  router->updateRoutingForInputDeck(0, 1);  // channels 1-2
  router->updateRoutingForInputDeck(1, 2);  // channels 3-4
  router->updateRoutingForInputDeck(2, 0);  // not routed
  router->updateRoutingForInputDeck(3, 4);  // channel 2 alone
  router->updateRoutingForInputMic(3);      // channel 1 alone
  router->updateRoutingForInputDeck(7, 1);  // ignored
  // Stale content in an unrouted input must not survive.
  std::fill(liveIn[2]->GetInputBuffer(), liveIn[2]->GetInputBuffer() + 2 * 4410, 0.75f);

  std::vector<float> script;
  for (int f = 0; f < 64; ++f) {
    for (int c = 0; c < 4; ++c) script.push_back(f * 0.01f + c);
  }
  devices->ScriptInput(id, script);
  devices->Pump(1);
  auto at = [](int f, int c) { return f * 0.01f + c; };
  for (int f = 0; f < 64; ++f) {
    const float* a = liveIn[0]->GetInputBuffer() + 2 * f;
    const float* b = liveIn[1]->GetInputBuffer() + 2 * f;
    const float* c = liveIn[2]->GetInputBuffer() + 2 * f;
    const float* d = liveIn[3]->GetInputBuffer() + 2 * f;
    const float* m = mic->GetInputBuffer() + 2 * f;
    ASSERT_EQ(a[0], at(f, 0));
    ASSERT_EQ(a[1], at(f, 1));
    ASSERT_EQ(b[0], at(f, 2));
    ASSERT_EQ(b[1], at(f, 3));
    ASSERT_EQ(c[0], 0.0f);
    ASSERT_EQ(c[1], 0.0f);
    ASSERT_EQ(d[0], at(f, 1));
    ASSERT_EQ(d[1], at(f, 1));
    ASSERT_EQ(m[0], at(f, 0));
    ASSERT_EQ(m[1], at(f, 0));
  }
}

TEST_F(Router, LiveInputPlaysInTheSamePeriod) {
  // Deck A's live input is the deck channel's source: what comes in during a
  // period goes out in that period.
  WireDecks(liveIn[0].get(), nullptr, 127, 0, 0);
  TestAudioDeviceConfig config;
  const AudioDeviceId id = OpenDevice(config, 256);
  RouteOutputs(1, 1, 1);
  router->updateRoutingForInputDeck(0, 1);
  std::vector<float> script;
  for (int f = 0; f < 4 * 256; ++f) {
    script.push_back(0.3f * std::sin(f * 0.05f));
    script.push_back(0.2f * std::cos(f * 0.07f));
  }
  devices->ScriptInput(id, script);
  devices->Pump(4);
  const std::vector<float> out = devices->CapturedOutput(id);
  ASSERT_EQ(out.size(), script.size());
  // After the channel's 100-frame level ramp the output is the input exactly.
  for (size_t i = 2 * 128; i < out.size(); ++i) ASSERT_EQ(out[i], script[i]) << i;
}

TEST_F(Router, LongBlocksAreRenderedInEngineSlices) {
  StereoToneSource a(1000.0, 700.0, 0.5);
  WireDecks(&a, nullptr, 127, 0, 0);
  OpenDevice(TestAudioDeviceConfig());
  RouteOutputs(1, 1, 1);
  // A whole bus length asked at once.
  std::vector<float> out(2 * QZAudioMultiOutput::kBusFrames, 9.0f);
  EXPECT_EQ(router->samplesToBePlayed(out.data(), QZAudioMultiOutput::kBusFrames, 2),
            QZAudioMultiOutput::kBusFrames);
  EXPECT_LE(a.largestBlock, kEngineSliceFrames);
  EXPECT_EQ(a.totalFrames, QZAudioMultiOutput::kBusFrames);
  // The slices join without a gap: after the level ramp the output is the tone.
  for (int f = 200; f < QZAudioMultiOutput::kBusFrames; ++f) {
    ASSERT_NEAR(out[2 * f], a.Value(1000.0, f), 1e-6) << f;
    ASSERT_NEAR(out[2 * f + 1], a.Value(700.0, f), 1e-6) << f;
  }
}

TEST_F(Router, LongDevicePeriodsAreSlicedAndKeepThePitch) {
  StereoToneSource a(1000.0, 700.0, 0.5);
  WireDecks(&a, nullptr, 127, 0, 0);
  TestAudioDeviceConfig config;
  config.nominalRate = 22050.0;
  const AudioDeviceId id = OpenDevice(config, 4096);
  RouteOutputs(1, 1, 1);
  devices->Pump(8);
  // Each 4096-frame period at 22050 Hz needs 8192 engine frames.
  EXPECT_EQ(a.totalFrames, 8 * 8192);
  EXPECT_LE(a.largestBlock, kEngineSliceFrames);
  const std::vector<float> left = Channel(devices->CapturedOutput(id), 2, 0, 4096);
  EXPECT_NEAR(StrongestFrequency(left, 22050, 600, 1400), 1000.0, 1.0);
}

TEST_F(Router, DeviceReopensOnlyWhenSomethingChanged) {
  TestAudioDeviceConfig a;
  a.outputBuffers = {6};
  a.inputBuffers = {2};
  a.bufferFramesMinimum = 64;
  a.bufferFramesMaximum = 2048;
  const AudioDeviceId first = devices->AddDevice(a);
  TestAudioDeviceConfig b;
  const AudioDeviceId second = devices->AddDevice(b);
  scanAudioDevices();
  EXPECT_EQ(router->getLatency(), 0);

  EXPECT_EQ(router->updateAudioDevices(0, 0, 4000, nullptr, 0), 1);
  EXPECT_EQ(router->GetSecondDevice(), -1);  // the same device twice is one device
  QZAudioIO* io = router->GetAudioIO();
  ASSERT_NE(io, nullptr);
  EXPECT_EQ(router->getLatency(), 2048);
  EXPECT_EQ(router->GetOutputChannels(), 6);
  EXPECT_EQ(router->GetInputChannels(), 2);
  devices->Pump(3);
  // Unchanged: the same device object keeps running.
  EXPECT_EQ(router->updateAudioDevices(0, -1, 4000, nullptr, 0), 1);
  EXPECT_EQ(router->GetAudioIO(), io);
  EXPECT_TRUE(devices->IsRunning(first));
  // Forced, or another device: reopened.
  router->updateAudioDevices(0, -1, 4000, nullptr, 1);
  EXPECT_TRUE(devices->IsRunning(first));
  router->updateAudioDevices(1, -1, 256, nullptr, 0);
  EXPECT_FALSE(devices->IsRunning(first));
  EXPECT_TRUE(devices->IsRunning(second));
  EXPECT_EQ(router->GetOutputChannels(), 2);
  EXPECT_EQ(router->getLatency(), 256);
  // No device.
  router->updateAudioDevices(-1, -1, 256, nullptr, 0);
  EXPECT_EQ(router->GetAudioIO(), nullptr);
  EXPECT_FALSE(devices->IsRunning(second));
  EXPECT_EQ(router->GetOutputChannels(), 0);
  EXPECT_EQ(router->getLatency(), 0);
}

TEST_F(Router, WithoutAMixerTheDeviceGetsSilence) {
  QZAudioMultiOutput bare(nullptr, nullptr, nullptr);
  std::vector<float> out(2 * 64, 0.5f);
  EXPECT_EQ(bare.samplesToBePlayed(out.data(), 64, 2), 0);
  for (float v : out) ASSERT_EQ(v, 0.0f);
  std::vector<float> in(2 * 64, 0.5f);
  EXPECT_EQ(bare.samplesRecorded(in.data(), 64, 2), 0);
}

}  // namespace
