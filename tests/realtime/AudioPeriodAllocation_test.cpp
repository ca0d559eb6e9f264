// The audio thread's period allocates and frees nothing. The whole engine is wired as
// start-up wires it and kept busy: two decks playing with key lock at a pitch (one in a
// loop), equaliser changes and kills, the cut-off filter, every built-in effect at half
// mix, the preview player streaming into the headphones, two sampler slots (one looping,
// one synced to a deck), the microphone on air from the device input and the recorder
// writing the master mix. The device's I/O procedure runs inside an AudioPeriodScope
// (the test backend's Start is wrapped), so only what the period itself does is counted:
// not the backend's own bookkeeping, not the disk and writer threads, and not the
// main-thread operations made between periods (seeks, pitch changes, loop edits, cues,
// sampler starts and stops).
//
// A karaoke track (an MP3 with its CD+G pictures) plays too, with the video renderer's seek
// callback in place: its loop wraps announce seeks from inside the period. And the same
// busy engine runs behind the ALSA backend's own I/O thread on ALSA's "null" PCM (no
// sound card needed), with everything that thread does between its first period and
// the end counted, not only the procedure.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "app/MainFunctions.h"
#include "codecs/QZDecoderVideo.h"
#include "dsp/CLiveInputSource.h"
#include "dsp/QZDataBase.h"
#include "dsp/QZMixer.h"
#include "dsp/QZMixerChannel.h"
#include "dsp/QZPreviewPlayer.h"
#include "dsp/QZSamplerPlayer.h"
#include "dsp/QZSoundCore.h"
#include "fixtures/AllocationHook.h"
#include "fixtures/CdgWriter.h"
#include "fixtures/DeckFixture.h"
#include "fixtures/EngineRig.h"
#include "fixtures/MpvtSignal.h"
#include "fixtures/PeriodScopedDevices.h"
#include "fixtures/PlayedOutputSteps.h"
#include "fixtures/ScriptedUiHooks.h"
#include "fixtures/Signals.h"
#include "fixtures/TempDir.h"
#include "fixtures/Waits.h"
#include "gui/QZVideoSourceRenderer.h"
#include "platform/AudioDevicesAlsa.h"
#include "platform/AudioDevicesTest.h"
#include "platform/UiHooks.h"
#include "soundio/QZAudioIO.h"
#include "soundio/QZAudioMultiOutput.h"
#include "soundio/QZRecorder.h"

using kova::platform::AudioBufferList;
using kova::platform::AudioDeviceId;
using kova::platform::AudioIoProc;
using kova::platform::AudioIoTime;
using kova::platform::TestAudioDeviceConfig;
using kova::platform::TestAudioDevices;
using kova::test::AudioPeriodAllocations;
using kova::test::AudioPeriodScope;
using kova::test::PeriodScopedDevices;
using kova::test::GetAudioPeriodAllocations;
using kova::test::LoopScopedDevices;
using kova::test::ResetAudioPeriodAllocations;
using kova::test::Signal;
using kova::test::TempDir;

namespace {

constexpr int kTrackSeconds = 20;
constexpr int kOutputChannels = 4;  // master on 1+2, headphones on 3+4
constexpr double kPreviewHz = 1500.0;
constexpr double kMicHz = 300.0;

// Interleaved frames of one pair of channels.
std::vector<float> Pair(const std::vector<float>& frames, int channels, int first, size_t fromFrame,
                        size_t toFrame) {
  std::vector<float> out;
  toFrame = std::min(toFrame, frames.size() / channels);
  for (size_t f = fromFrame; f < toFrame; ++f) {
    out.push_back(frames[f * channels + first]);
    out.push_back(frames[f * channels + first + 1]);
  }
  return out;
}

double Rms(const std::vector<float>& x) {
  double sum = 0;
  for (float v : x) sum += static_cast<double>(v) * v;
  return x.empty() ? 0.0 : std::sqrt(sum / x.size());
}

// How the device lays out its channels: one interleaved buffer a side, or several, which
// the device layer interleaves and splits again around the engine's callbacks.
struct DeviceLayout {
  const char* name;
  std::vector<int> outputBuffers;  // kOutputChannels in all
  std::vector<int> inputBuffers;   // two in all
};

// The engine as start-up builds it, with a preview player and two sampler slots, over the
// test backend with every period counted.
class BusyEngine : public ::testing::Test {
 protected:
  void SetUp() override {
    auto fresh = std::make_unique<PeriodScopedDevices>();
    devices_ = fresh.get();
    kova::platform::ReplaceSystemAudioDevices(std::move(fresh));
    freeScanAudioDevices();

    // The engine as start-up builds it.
    rig_.BuildSources(tmp_);
    // The streaming step is run by the test between periods.
    preview_ = std::make_unique<CQZPreviewPlayer>(0, 1, 1);
    for (int s = 0; s < 2; ++s) samplers_[s] = std::make_unique<CSamplerPlayer>(s);
    ASSERT_NO_FATAL_FAILURE(rig_.BuildMixer());
    ASSERT_EQ(rig_.mixer->AddMixerChannel(preview_.get()), 2);
    ASSERT_EQ(rig_.mixer->AddMixerChannel(samplers_[0].get()), 3);
    ASSERT_EQ(rig_.mixer->AddMixerChannel(samplers_[1].get()), 4);
    ASSERT_NO_FATAL_FAILURE(rig_.AttachMicAndMasterFx());
    rig_.mixer->SetFadersTotalPositions(128);
    rig_.mixer->SetCrossfaderTotalPositions(128);
    rig_.mixer->SetCrossfaderChannel(1, 0);
    rig_.mixer->SetCrossfaderChannel(0, 1);
    rig_.mixer->SetCrossfaderPosition(64);
    for (int c : {0, 1, 3, 4}) rig_.mixer->SetFaderPosition(c, 110);
    // The preview is heard through its pre-fader listening only.
    rig_.mixer->SetCuePFLFaderPosition(2, 127);
    rig_.mixer->SetOnAir(1);
    rig_.mixer->SetMicrophoneGain(-6.0f);
  }

  void TearDown() override {
    // The device stops before anything it renders from goes.
    rig_.ReleaseMixer();
    for (auto& s : samplers_) s.reset();
    preview_.reset();
    rig_.ReleaseSources();
    freeScanAudioDevices();
    kova::platform::ReplaceSystemAudioDevices(nullptr);
  }

  // A click track at bpm over a low hum and some noise (so the key lock's splice search
  // has material), with its tempo and beat marks in the song database and the stripe
  // cache, so the deck knows its beats without an analysis. Loaded and ready.
  void LoadClickTrack(int deck, double bpm, double humHz) {
    const std::string name = "deck" + std::to_string(deck) + ".wav";
    const std::string path = tmp_.file(name);
    Signal s = kova::test::MakeClickTrack(bpm, kTrackSeconds, 0.02);
    for (int i = 0; i < s.frames(); ++i) {
      const float hum = static_cast<float>(0.2 * std::sin(2 * M_PI * humHz * i / 44100.0));
      s.samples[2 * i] += hum;
      s.samples[2 * i + 1] += hum;
    }
    ASSERT_TRUE(kova::test::WriteWav(path, s));
    ASSERT_NO_FATAL_FAILURE(LoadKnownTrack(deck, name, bpm, kTrackSeconds));
  }

  // Loads tmp_/name onto the deck with its tempo and beat marks known: a stripe of
  // `seconds` blocks, as many as the track has.
  void LoadKnownTrack(int deck, const std::string& name, double bpm, int seconds) {
    const std::string path = tmp_.file(name);
    TQZDatabaseItem item;
    item.name = kova::test::W(name);
    item.bpm = static_cast<float>(bpm);
    item.pgain = -3.5f;  // with a stored gain nothing is left to analyse
    item.pgain_present = 1;
    ASSERT_EQ(AddOrUpdateSongInDatabase(item), 1);
    std::vector<float> stripe(static_cast<size_t>(kDeckStripesPerBlock) * seconds, 0.0f);
    const double beat = 2646000.0 / bpm;
    for (int n = 0;; ++n) {
      const long index = std::lrint(n * beat / 100.0);
      if (index >= static_cast<long>(stripe.size())) break;
      stripe[static_cast<size_t>(index)] = 55.25f;
    }
    FILE* f = std::fopen((rig_.dataFolder + "Stripes/" + name + ".tw2").c_str(), "wb");
    ASSERT_NE(f, nullptr);
    ASSERT_EQ(std::fwrite(stripe.data(), 4, stripe.size(), f), stripe.size());
    std::fclose(f);

    CSoundSource& d = *rig_.decks[deck];
    ASSERT_EQ(d.OpenFileName(kova::test::W(path), 0, nullptr, 1), 1);
    for (int step = 0; step < 50 && d.GetLoadingProgressPercent() < 100; ++step) {
      kova::test::RunDiskStep(d);
    }
    kova::test::RunDiskStep(d);
    d.TakeEventWord();
    ASSERT_EQ(d.IsLoaded(), 1);
    ASSERT_EQ(d.GetLoadingProgressPercent(), 100);
    ASSERT_EQ(d.GetCurrentBPM(), static_cast<float>(bpm));
  }

  // Equaliser changes and a kill, the cut-off filter on both decks, every built-in
  // effect of both deck channels at half mix.
  void TurnEffectsOn() {
    CQZMixerChannel& channelA = *rig_.channels[0];
    CQZMixerChannel& channelB = *rig_.channels[1];
    channelA.SetEq(1, -6.0f);
    channelA.SetEq(3, 4.0f);
    channelA.SetEqKill(2, 1);
    channelB.SetEq(2, 3.0f);
    channelB.SetCutoff(900.0f, 1);
    channelA.SetCutoff(200.0f, 0);
    int effects = 0;
    for (CQZMixerChannel* channel : {&channelA, &channelB}) {
      for (int slot = 0; slot < CQZMixerChannel::kSlots; ++slot) {
        if (slot == CQZMixerChannel::kEqualizerSlot || channel->GetSlot(slot) == nullptr) continue;
        channel->EnableFx(slot, 1, 0);
        channel->SetFxDryWet(slot, 0.5f);
        ++effects;
      }
    }
    ASSERT_GE(effects, 2 * 13);
  }

  std::string WriteTone(const std::string& name, double seconds, double hz, double amplitude) {
    const std::string path = tmp_.file(name);
    EXPECT_TRUE(kova::test::WriteWav(path, kova::test::MakeSine(hz, seconds, amplitude)));
    return path;
  }

  // Lets the recorder's writer thread empty its one-second FIFO: the test backend runs
  // far faster than real time.
  void DrainRecorder() {
    kova::test::PollUntil([&] { return rig_.router->GetRecorder()->GetQueuedBytes() <= 44100; });
  }

  // Runs periods one batch at a time; between batches (on the main thread, outside the
  // period scope) the preview streams, the recorder drains and `between` runs.
  template <typename Between>
  void PumpBatches(int batches, int periodsPerBatch, Between between) {
    for (int b = 0; b < batches; ++b) {
      ASSERT_EQ(devices_->Pump(periodsPerBatch), periodsPerBatch);
      preview_->StreamingStep();
      DrainRecorder();
      between(b);
    }
  }

  TempDir tmp_;
  PeriodScopedDevices* devices_ = nullptr;
  kova::test::ScriptedUiHooks hooks_;
  kova::test::EngineRig rig_;
  std::unique_ptr<CQZPreviewPlayer> preview_;
  std::unique_ptr<CSamplerPlayer> samplers_[2];
};

// The device lays its channels out as the parameter says.
class AudioPeriodAllocation : public BusyEngine,
                              public ::testing::WithParamInterface<DeviceLayout> {};

TEST_P(AudioPeriodAllocation, TheBusyEngineAllocatesAndFreesNothingInAnyPeriod) {
  CSoundSource& deckA = *rig_.decks[0];
  CSoundSource& deckB = *rig_.decks[1];
  CQZMixerChannel& channelA = *rig_.channels[0];
  CQZMixerChannel& channelB = *rig_.channels[1];
  CSamplerPlayer& looping = *samplers_[0];
  CSamplerPlayer& synced = *samplers_[1];

  // ---- Material ----
  ASSERT_NO_FATAL_FAILURE(LoadClickTrack(0, 120.0, 110.0));
  ASSERT_NO_FATAL_FAILURE(LoadClickTrack(1, 126.0, 165.0));
  ASSERT_EQ(preview_->OpenFileName(kova::test::W(WriteTone("preview.wav", 15, kPreviewHz, 0.5))), 1);
  preview_->StreamingStep();
  ASSERT_GT(preview_->GetPlaying(), 0);
  ASSERT_EQ(looping.Open(kova::test::W(WriteTone("loop.wav", 1.5, 660.0, 0.3))), 1);
  const Signal clicks = kova::test::MakeClickTrack(120.0, 2.0);
  std::vector<short> oneShot(clicks.samples.size());
  for (size_t i = 0; i < oneShot.size(); ++i) {
    oneShot[i] = static_cast<short>(std::lrint(clicks.samples[i] * 32767.0f));
  }
  ASSERT_EQ(synced.Open(oneShot.data(), clicks.frames()), 1);
  synced.SetTotalBeats(4);

  // ---- The device: every bus on 1+2 (the master mix), headphones on 3+4, the
  // microphone from inputs 1+2 playing a tone ----
  TestAudioDeviceConfig config;
  config.outputBuffers = GetParam().outputBuffers;
  config.inputBuffers = GetParam().inputBuffers;
  config.bufferFrames = 256;
  const AudioDeviceId device = devices_->AddDevice(config);
  scanAudioDevices();
  rig_.router->updateAudioDevices(0, -1, 256, nullptr, 0);
  ASSERT_EQ(rig_.router->GetOutputChannels(), kOutputChannels);
  ASSERT_EQ(devices_->IsRunning(device), true);
  for (int d = 0; d < 4; ++d) rig_.router->updateRoutingForOutputDeck(d, 1);
  rig_.router->updateRoutingForOutputSamplerMic(1);
  rig_.router->updateRoutingForOutputHeadphones(2);
  rig_.router->updateRoutingForInputMic(1);
  ASSERT_EQ(rig_.router->IsFullyInternal(), 1);
  {
    const Signal mic = kova::test::MakeSine(kMicHz, 12.0, 0.2);
    devices_->ScriptInput(device, mic.samples);
  }
  const std::string recording = tmp_.file("mix.wav");
  ASSERT_NE(rig_.router->startRecording(recording.c_str()), 0);

  // ---- Everything on ----
  ASSERT_NO_FATAL_FAILURE(TurnEffectsOn());
  for (CSoundSource* deck : {&deckA, &deckB}) deck->SetMasterTempo(1);
  deckA.SetPitch(600);
  deckB.SetPitch(-350);
  deckA.PlayPause(1);
  deckB.PlayPause(1);
  ASSERT_EQ(deckA.DoLoopFixed(128), 1);  // two beats
  ASSERT_EQ(deckA.loopActive.load(), 1);
  looping.SetLooping(1);
  looping.SetPlaying(1);
  synced.SetLooping(0);
  synced.SyncDeckToOtherDeck(&deckA);
  ASSERT_EQ(synced.IsSyncPending(), 1);

  // ---- From the very first period on, nothing is made on first use either ----
  ResetAudioPeriodAllocations();
  const long scopedBefore = devices_->scopedPeriods;
  PumpBatches(1, 8, [](int) {});
  EXPECT_EQ(synced.IsSyncPending(), 0);
  const size_t warmFrames = devices_->CapturedFrames(device);

  // ---- 200 periods of 256 frames, with the main thread at work in between ----
  const double loopedFrom = deckA.GetPosition();
  int pitchStep = 0;
  int loopWraps = 0;
  double lastPosition = loopedFrom;
  auto mainThreadWork = [&](int b) {
    const double position = deckA.GetPosition();
    if (position < lastPosition) ++loopWraps;
    lastPosition = position;
    switch (b % 10) {
      case 0:
        deckA.SetPitch(600 + 50 * (++pitchStep % 5));
        deckB.SetPitch(-350 + 40 * (pitchStep % 3));
        break;
      case 1:
        deckA.ResizeLoop(b % 20 == 1 ? 2205 : -2205);
        break;
      case 2:
        deckB.SetPosition(44100.0 * (2 + b % 7));
        kova::test::RunDiskStep(deckB);
        break;
      case 3:
        deckB.SetCueAtCurrentPos();
        channelA.SetEqKill(2, b % 20 == 3 ? 0 : 1);
        channelA.SetEqKill(1, b % 20 == 3 ? 1 : 0);
        break;
      case 4:
        deckB.CUEClick();  // back to the cue point, stopped
        deckB.CUEUnClick();
        channelB.SetEq(1, static_cast<float>(b % 13) - 6.0f);
        break;
      case 5:
        deckB.CUEplay();
        looping.SetPlaying(0);
        break;
      case 6:
        looping.SetPlaying(1);
        synced.SyncDeckToOtherDeck(&deckA);
        channelB.SetCutoff(400.0f + 50.0f * b, b % 20 == 6 ? 0 : 1);
        break;
      case 7:
        deckB.SyncDeckToOtherDeck(&deckA);
        rig_.mixer->SetCrossfaderPosition(40 + b % 50);
        break;
      case 8:
        deckA.MoveLoop(b % 20 == 8 ? 441 : -441);
        looping.SetSpeed(b % 20 == 8 ? 0.9 : 1.1);
        rig_.mixer->SetTalkOver(b % 20 == 8);
        break;
      case 9:
        preview_->SetPosition(44100 * (1 + b % 5));
        preview_->StreamingStep();
        rig_.mixer->SetFaderPosition(1, 90 + b % 37);
        break;
    }
  };
  PumpBatches(20, 10, mainThreadWork);
  const size_t shortFrames = devices_->CapturedFrames(device);

  // ---- Long periods: 4096 frames, then at a device rate of 32 kHz, where each period
  // needs 5644.8 engine frames and is rendered in two slices ----
  // Meanwhile deck B loads another track (periods run while the load is pending), the
  // looping slot takes another sample and the preview another file.
  const std::string reload = WriteTone("reload.wav", 8, 330.0, 0.4);
  devices_->InjectPeriodChange(device, 4096);
  PumpBatches(20, 1, [&](int b) {
    mainThreadWork(b);
    if (b == 2) {
      ASSERT_EQ(deckB.OpenFileName(kova::test::W(reload), 1, nullptr, 1), 1);
    } else if (b == 4) {
      for (int step = 0; step < 50; ++step) {
        kova::test::RunDiskStep(deckB);
        if (deckB.GetLength() == 8 * 44100 && deckB.GetLoadingProgressPercent() == 100) break;
      }
      ASSERT_EQ(deckB.GetFileName(), kova::test::W(reload));
      ASSERT_EQ(deckB.GetLength(), 8 * 44100);
    } else if (b == 11) {
      ASSERT_EQ(looping.Open(kova::test::W(WriteTone("loop2.wav", 0.7, 880.0, 0.3))), 1);
      looping.SetPlaying(1);
      ASSERT_EQ(preview_->OpenFileName(kova::test::W(reload)), 1);
    }
  });
  const size_t directFrames = devices_->CapturedFrames(device);
  const int forwardWraps = loopWraps;
  // Deck A plays backwards round its loop for a while, deck B is scratched by the mouse.
  devices_->InjectRateChange(device, 32000.0);
  constexpr int kResampledPeriods = 10;
  PumpBatches(kResampledPeriods, 1, [&](int b) {
    mainThreadWork(b);
    if (b == 0) {
      deckA.SetDirection(-1);
      deckB.ScratchMouseBegin(400, 0);
      EXPECT_EQ(deckB.scratching.load(), 1);
    } else if (b <= 3) {
      deckB.ScratchMouseMove(400 + (b % 2 ? -300 : 200));
      deckB.ScratchTimerUpdate(7);
    } else if (b == 4) {
      deckB.ScratchMouseEnd();
    } else if (b == 6) {
      deckA.SetDirection(1);
    }
  });
  // 5644.8 engine frames a period: 5644 or 5645, the fraction carried on.
  const double renderedPerPeriod = 4096 * 44100.0 / 32000.0;
  ASSERT_GT(std::floor(renderedPerPeriod), kEngineSliceFrames);

  // ---- Nothing was allocated or freed in any period ----
  const AudioPeriodAllocations counts = GetAudioPeriodAllocations();
  EXPECT_EQ(devices_->scopedPeriods - scopedBefore, 8 + 200 + 20 + kResampledPeriods);
  EXPECT_EQ(counts.allocations, 0)
      << counts.bytes << " bytes; first sizes " << counts.firstSizes[0] << ", "
      << counts.firstSizes[1] << ", " << counts.firstSizes[2] << ", " << counts.firstSizes[3];
  EXPECT_EQ(counts.frees, 0);
  // Nor did they take a plain lock or print (the checked build's audio-thread rules).
  const char* firstViolation = nullptr;
  EXPECT_EQ(kova::test::GetRealtimeViolations(&firstViolation), 0)
      << (firstViolation != nullptr ? firstViolation : "");

  // ---- And the periods did the work: ----
  const std::vector<float> out = devices_->CapturedOutput(device);
  ASSERT_EQ(out.size(), kOutputChannels * (directFrames + kResampledPeriods * 4096));
  ASSERT_EQ(shortFrames - warmFrames, 200u * 256);
  ASSERT_EQ(directFrames - shortFrames, 20u * 4096);
  // the master mix is loud and carries the microphone's tone;
  const std::vector<float> master = Pair(out, kOutputChannels, 0, warmFrames, directFrames);
  EXPECT_GT(Rms(master), 0.02);
  EXPECT_GT(kova::test::ToneAmplitude(
                kova::test::Channel(Pair(out, kOutputChannels, 0, warmFrames, shortFrames), 2, 0),
                kMicHz, 44100),
            0.01);
  // the headphones carry the streamed preview at its level, without a gap, in the short
  // and the long periods alike (up to the first seek, which breaks the tone's phase);
  for (auto [from, frames] :
       {std::pair{warmFrames, 9 * 10 * 256}, std::pair{shortFrames, 9 * 4096}}) {
    const std::vector<float> phones =
        kova::test::Channel(Pair(out, kOutputChannels, 2, from, from + frames), 2, 0);
    EXPECT_NEAR(kova::test::ToneAmplitude(phones, kPreviewHz, 44100), 0.5, 0.02) << from;
  }
  // deck A went round its loop, deck B plays, both with key lock;
  EXPECT_EQ(deckA.loopActive.load(), 1);
  EXPECT_GE(forwardWraps, 2);
  EXPECT_GE(deckA.GetPosition(), deckA.GetActiveLoopStart() - 1.0);
  EXPECT_LE(deckA.GetPosition(), deckA.GetActiveLoopEnd() + 1.0);
  EXPECT_EQ(deckB.playing.load(), 1);
  EXPECT_EQ(deckA.GetMasterTempo() + deckB.GetMasterTempo(), 2);
  // the samplers ran, the synced one was aligned by a period.
  EXPECT_EQ(looping.GetPlaying(), 1);
  EXPECT_EQ(synced.IsSyncPending(), 0);

  // ---- The recording holds every frame the master bus had: the device's frames while
  // it ran at the engine rate, then 5644.8 engine frames per resampled period ----
  EXPECT_EQ(rig_.router->stopRecording(), 1);
  const std::vector<int16_t> recorded = kova::test::ReadRecording(recording);
  ASSERT_EQ(recorded.size(),
            2 * (directFrames + static_cast<size_t>(
                                    std::nearbyint(kResampledPeriods * renderedPerPeriod))));
  const std::vector<float> direct = Pair(out, kOutputChannels, 0, 0, directFrames);
  size_t mismatches = 0;
  for (size_t i = 0; i < direct.size(); ++i) {
    if (recorded[i] != kova::test::Expected16(direct[i]) && ++mismatches < 5) {
      ADD_FAILURE() << "sample " << i << ": " << recorded[i] << " vs " << direct[i];
    }
  }
  EXPECT_EQ(mismatches, 0u);
}

// Timecode in on both decks: each deck's live input decodes the record on the
// device input (MPVT), drives its deck and plays the deck's audio. Periods of
// 256 frames, then of 4096 (decoded in slices), with a change of timecode
// type and of relative mode between periods: nothing is allocated or freed.
TEST_P(AudioPeriodAllocation, TimecodeOnBothDecksAllocatesAndFreesNothing) {
  ASSERT_NO_FATAL_FAILURE(LoadClickTrack(0, 120.0, 110.0));
  ASSERT_NO_FATAL_FAILURE(LoadClickTrack(1, 126.0, 165.0));

  TestAudioDeviceConfig config;
  config.outputBuffers = GetParam().outputBuffers;
  config.inputBuffers = GetParam().inputBuffers;
  config.bufferFrames = 256;
  const AudioDeviceId device = devices_->AddDevice(config);
  scanAudioDevices();
  rig_.router->updateAudioDevices(0, -1, 256, nullptr, 0);
  ASSERT_EQ(devices_->IsRunning(device), true);
  rig_.router->updateRoutingForOutputDeck(0, 1);
  rig_.router->updateRoutingForOutputDeck(1, 1);
  rig_.router->updateRoutingForInputDeck(0, 1);
  rig_.router->updateRoutingForInputDeck(1, 1);

  kova::test::MpvtSignalOptions record;
  record.startFrame = 150;
  record.speed = [](double t) { return t < 1.0 ? 1.0 : 0.9; };
  const kova::test::MpvtSignal s = kova::test::MakeMpvtSignal(record, 4 * 44100);
  devices_->ScriptInput(device, s.Interleaved());

  for (int d = 0; d < 2; ++d) {
    rig_.decks[d]->SetTimecodedVinylMode(1);
    rig_.channels[d]->ChangeSource(rig_.liveIn[d].get());
    rig_.liveIn[d]->SetTimeCodeMode(1);
  }

  ResetAudioPeriodAllocations();
  const long scopedBefore = devices_->scopedPeriods;
  PumpBatches(10, 10, [&](int b) {
    if (b == 3) rig_.liveIn[1]->relativeMode.store(1);
    if (b == 5) rig_.liveIn[1]->SetTimeCodeType(6);  // generation 3: the same carrier
  });
  devices_->InjectPeriodChange(device, 4096);
  PumpBatches(20, 1, [&](int b) {
    if (b == 4) rig_.liveIn[0]->SetTimeCodeType(7);  // generation 6 reads it inverted
    if (b == 5) rig_.liveIn[0]->SetTimeCodeType(1);
  });

  const AudioPeriodAllocations counts = GetAudioPeriodAllocations();
  EXPECT_EQ(devices_->scopedPeriods - scopedBefore, 100 + 20);
  EXPECT_EQ(counts.allocations, 0)
      << counts.bytes << " bytes; first sizes " << counts.firstSizes[0] << ", "
      << counts.firstSizes[1] << ", " << counts.firstSizes[2] << ", " << counts.firstSizes[3];
  EXPECT_EQ(counts.frees, 0);

  // The periods decoded: both decks play at the record's speed, deck A where
  // the record is.
  for (int d = 0; d < 2; ++d) {
    EXPECT_EQ(rig_.decks[d]->playing.load(), 1) << d;
    EXPECT_NEAR(rig_.decks[d]->GetTargetSpeed(), 0.9, 0.01) << d;
  }
  const size_t lastSample = 100 * 256 + 20 * 4096 - 1;
  EXPECT_NEAR(rig_.decks[0]->GetPosition() / 44100.0, s.frame[lastSample] / (44100.0 / 512), 0.15);
}

// The same engine with a karaoke track or behind the ALSA backend.
class AudioLoopAllocation : public BusyEngine {
 protected:
  // Everything counted since the last reset: no allocation, no free, no violation of the
  // audio thread's rules.
  void ExpectNothingAllocatedFreedOrLocked() {
    const AudioPeriodAllocations counts = GetAudioPeriodAllocations();
    EXPECT_EQ(counts.allocations, 0)
        << counts.bytes << " bytes; first sizes " << counts.firstSizes[0] << ", "
        << counts.firstSizes[1] << ", " << counts.firstSizes[2] << ", " << counts.firstSizes[3];
    EXPECT_EQ(counts.frees, 0);
    const char* firstViolation = nullptr;
    EXPECT_EQ(kova::test::GetRealtimeViolations(&firstViolation), 0)
        << (firstViolation != nullptr ? firstViolation : "");
  }
};

// A karaoke pair on deck A with the deck's video renderer listening: the period's own
// seeks (a cue return taken by the renderer, then the wraps of a loop) reach the
// renderer's seek callback from inside the period, and nothing is allocated or freed.
TEST_F(AudioLoopAllocation, AKaraokeTracksSeekCallbackRunsInThePeriodWithoutAllocating) {
  constexpr int kSeconds = 6;
  constexpr double kToneHz = 440.0;
  const std::string mp3 = tmp_.file("Song.mp3");
  ASSERT_EQ(kova::test::RunTool("ffmpeg -nostdin -v error -y -f lavfi -i "
                                "'sine=frequency=440:sample_rate=44100:duration=6' -ac 2 "
                                "-c:a libmp3lame -b:a 128k '" +
                                mp3 + "'"),
            0);
  kova::test::CdgWriter pictures(kSeconds * kova::test::kCdgPacketsPerSecond);
  pictures.MemoryPreset(0, 1);
  for (int second = 1; second < kSeconds; ++second) {
    pictures.SolidTile(second * kova::test::kCdgPacketsPerSecond, 2, second, 2 * second);
  }
  tmp_.write("Song.cdg", pictures.bytes());
  // The encoder's padding starts a seventh block: the stripe covers it.
  ASSERT_NO_FATAL_FAILURE(LoadKnownTrack(0, "Song.mp3", 120.0, kSeconds + 1));
  CDecoderVideo* video = CDecoderVideo::GetCodecById(kCodecOwnerDeckA);
  ASSERT_NE(video, nullptr);
  ASSERT_EQ(video->IsKaraoke(), 1);
  CSoundSource& deck = *rig_.decks[0];

  TestAudioDeviceConfig config;
  config.outputBuffers = {kOutputChannels};
  config.inputBuffers = {2};
  config.bufferFrames = 256;
  const AudioDeviceId device = devices_->AddDevice(config);
  scanAudioDevices();
  rig_.router->updateAudioDevices(0, -1, 256, nullptr, 0);
  ASSERT_EQ(devices_->IsRunning(device), true);
  rig_.router->updateRoutingForOutputDeck(0, 1);

  // The deck's renderer, as the video window makes it over the deck's picture decoder.
  auto renderer = std::make_unique<CVideoSourceRenderer>(0, 0, &deck);
  deck.PlayPause(1);
  ResetAudioPeriodAllocations();
  const long scopedBefore = devices_->scopedPeriods;
  ASSERT_EQ(devices_->Pump(20), 20);
  EXPECT_EQ(renderer->IsSeekRequested(), 0) << "plain play announces no seek";
  const size_t playedFrames = devices_->CapturedFrames(device);

  // A cue press while playing: the period takes the return (back to the cue, stopped).
  deck.CUEClick();
  ASSERT_EQ(devices_->Pump(4), 4);
  EXPECT_EQ(deck.playing.load(), 0);
  EXPECT_EQ(deck.GetPosition(), 0.0);
  EXPECT_EQ(renderer->IsSeekRequested(), 1) << "the period's cue return reached the renderer";

  // A half-beat loop from the top, with a renderer that has heard nothing yet (the
  // main thread's jump to the cue announced a seek of its own).
  deck.CUEplay();
  ASSERT_EQ(deck.DoLoopFixed(32), 1);
  ASSERT_EQ(deck.loopActive.load(), 1);
  // (The old renderer withdraws its callback before the new one puts its own in.)
  renderer.reset();
  renderer = std::make_unique<CVideoSourceRenderer>(0, 0, &deck);
  ASSERT_EQ(renderer->IsSeekRequested(), 0);
  double last = deck.GetPosition();
  int wraps = 0;
  for (int p = 0; p < 120; ++p) {
    ASSERT_EQ(devices_->Pump(1), 1);
    if (deck.GetPosition() < last) ++wraps;
    last = deck.GetPosition();
  }
  EXPECT_GE(wraps, 2);
  EXPECT_EQ(renderer->IsSeekRequested(), 1) << "the loop's wraps reached the renderer";
  EXPECT_LE(deck.GetPosition(), deck.GetActiveLoopEnd() + 1.0);

  EXPECT_EQ(devices_->scopedPeriods - scopedBefore, 20 + 4 + 120);
  ExpectNothingAllocatedFreedOrLocked();
  // The periods played the MP3's tone.
  const std::vector<float> played = Pair(devices_->CapturedOutput(device), kOutputChannels, 0,
                                         playedFrames - 10 * 256, playedFrames);
  EXPECT_GT(kova::test::ToneAmplitude(kova::test::Channel(played, 2, 0), kToneHz, 44100), 0.01);
}

// The busy engine behind the ALSA backend's own I/O thread, on ALSA's "null" PCM (it
// takes any output and captures silence, without a sound card, and does not pace). The
// whole loop is counted from the end of its first period: the waits, reads and writes of
// the PCM, the period buffers, the device layer and the engine, while the main thread
// keeps changing pitch, loops, the crossfader and deck B's position beside it.
TEST_F(AudioLoopAllocation, TheAlsaBackendsWholeLoopAllocatesAndFreesNothing) {
  kova::platform::AlsaAudioOptions options;
  options.probeNamedPcms = true;
  options.pcmNames = {"null"};
  options.realtime = false;  // a thread that never waits is not given a real-time priority
  std::unique_ptr<kova::platform::AudioDevices> alsa =
      kova::platform::CreateAlsaAudioDevices(options);
  if (alsa->DeviceIds().empty()) GTEST_SKIP() << "this ALSA configuration has no \"null\" PCM";
  auto scoped = std::make_unique<LoopScopedDevices>(std::move(alsa));
  LoopScopedDevices& devices = *scoped;
  freeScanAudioDevices();
  kova::platform::ReplaceSystemAudioDevices(std::move(scoped));
  devices_ = nullptr;  // the test backend has gone

  ASSERT_NO_FATAL_FAILURE(LoadClickTrack(0, 120.0, 110.0));
  ASSERT_NO_FATAL_FAILURE(LoadClickTrack(1, 126.0, 165.0));
  ASSERT_EQ(samplers_[0]->Open(kova::test::W(WriteTone("loop.wav", 1.5, 660.0, 0.3))), 1);
  CSoundSource& deckA = *rig_.decks[0];
  CSoundSource& deckB = *rig_.decks[1];
  ASSERT_NO_FATAL_FAILURE(TurnEffectsOn());
  for (CSoundSource* deck : {&deckA, &deckB}) deck->SetMasterTempo(1);
  deckA.SetPitch(600);
  deckB.SetPitch(-350);
  deckA.PlayPause(1);
  deckB.PlayPause(1);
  ASSERT_EQ(deckA.DoLoopFixed(128), 1);
  samplers_[0]->SetLooping(1);
  samplers_[0]->SetPlaying(1);

  ResetAudioPeriodAllocations();
  scanAudioDevices();
  rig_.router->updateAudioDevices(0, -1, 256, nullptr, 0);
  for (int d = 0; d < 4; ++d) rig_.router->updateRoutingForOutputDeck(d, 1);
  rig_.router->updateRoutingForOutputSamplerMic(1);
  rig_.router->updateRoutingForInputMic(1);
  const kova::platform::AudioDeviceId id = devices.DeviceIds().at(0);
  ASSERT_TRUE(devices.IsRunning(id));

  // The main thread at work beside the running loop until enough periods were counted.
  constexpr long kPeriods = 400;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
  for (int step = 0;
       devices.scopedPeriods.load() < kPeriods && std::chrono::steady_clock::now() < deadline;
       ++step) {
    switch (step % 5) {
      case 0:
        deckA.SetPitch(600 + 50 * (step % 4));
        deckB.SetPitch(-350 + 40 * (step % 3));
        break;
      case 1:
        deckA.ResizeLoop(step % 10 == 1 ? 2205 : -2205);
        break;
      case 2:
        deckB.SetPosition(44100.0 * (2 + step % 7));
        kova::test::RunDiskStep(deckB);
        break;
      case 3:
        rig_.mixer->SetCrossfaderPosition(40 + step % 50);
        break;
      case 4:
        rig_.channels[1]->SetEq(1, static_cast<float>(step % 13) - 6.0f);
        break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  ASSERT_TRUE(devices.LeaveLoopScope(60.0)) << "the I/O thread stalled";
  const long periods = devices.scopedPeriods.load();
  ExpectNothingAllocatedFreedOrLocked();
  EXPECT_GE(periods, kPeriods);

  // The loop rendered the engine: the master mix is loud, deck A went round its loop and
  // deck B played on.
  EXPECT_GT(devices.outputPeak.load(), 0.05f);
  EXPECT_EQ(deckA.loopActive.load(), 1);
  EXPECT_GE(deckA.GetPosition(), deckA.GetActiveLoopStart() - 1.0);
  EXPECT_LE(deckA.GetPosition(), deckA.GetActiveLoopEnd() + 1.0);
  EXPECT_EQ(deckB.playing.load(), 1);
}

INSTANTIATE_TEST_SUITE_P(Layouts, AudioPeriodAllocation,
                         ::testing::Values(DeviceLayout{"OneBufferASide", {4}, {2}},
                                           DeviceLayout{"BuffersPerPair", {2, 2}, {1, 1}}),
                         [](const ::testing::TestParamInfo<DeviceLayout>& info) {
                           return std::string(info.param.name);
                         });

}  // namespace
