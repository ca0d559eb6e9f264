// Cost of one device period of the sound output at 256 frames: the output
// router, the mixer with two tone channels and the recorder converting the master
// bus into its FIFO while its writer thread writes a WAV file.
//
// BM_RouterPeriod calls the router's output callback directly; BM_PumpToCapture
// runs the same period through the test audio backend and the device layer (the
// I/O procedure, the backend's buffers and its capture of the output), and also
// reports the mean time from the start of a Pump to the period's output being
// captured ("pump_to_capture_us"). Both report multiples of real time
// ("x_realtime"). Each iteration is 150 periods (0.87 s of audio); between
// iterations, untimed, the recorder's writer thread empties the FIFO so that no
// block is ever dropped.
//
// BM_WholePeriodDecks is the whole period as the application runs it: the test
// backend's device, the router, the mixer with two real decks playing through their
// mixer channels off their nominal speed with key lock on (BenchDecks.h), and the
// recorder writing the master mix.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "BenchDecks.h"
#include "dsp/CAudioSignalSource.h"
#include "dsp/CLiveInputSource.h"
#include "dsp/QZMixer.h"
#include "dsp/QZMixerChannel.h"
#include "platform/AudioDevicesTest.h"
#include "soundio/QZAudioIO.h"
#include "soundio/QZAudioMultiOutput.h"
#include "soundio/QZRecorder.h"

namespace {

constexpr int kPeriodFrames = 256;
constexpr int kPeriodsPerIteration = 150;
constexpr double kIterationSeconds = kPeriodFrames * kPeriodsPerIteration / 44100.0;

class Tone : public CAudioSignalSource {
 public:
  Tone(double leftHz, double rightHz)
      : left_(2.0 * M_PI * leftHz / 44100.0), right_(2.0 * M_PI * rightHz / 44100.0) {}
  void GetSamples(float* buffer, int frames) override {
    for (int f = 0; f < frames; ++f, ++n_) {
      buffer[2 * f] = static_cast<float>(0.4 * std::sin(left_ * n_));
      buffer[2 * f + 1] = static_cast<float>(0.4 * std::sin(right_ * n_));
    }
  }
  float GetCurrentBPM() override { return 0; }

 private:
  double left_, right_;
  long n_ = 0;
};

// The engine as the application wires it, on a stereo test device, recording; the
// deck channels play the two tones unless other sources are given.
struct Rig {
  Rig() : Rig(nullptr, nullptr) {}
  Rig(CAudioSignalSource* sourceA, CAudioSignalSource* sourceB) {
    auto fresh = std::make_unique<kova::platform::TestAudioDevices>();
    devices = fresh.get();
    kova::platform::ReplaceSystemAudioDevices(std::move(fresh));
    kova::platform::TestAudioDeviceConfig config;
    config.bufferFrames = kPeriodFrames;
    device = devices->AddDevice(config);
    scanAudioDevices();

    for (int i = 0; i < 4; ++i) {
      liveIn[i] = std::make_unique<CLiveInputSource>(nullptr, 4410);
      liveInPtrs[i] = liveIn[i].get();
    }
    mic = std::make_unique<CLiveInputSource>(nullptr, 4410);
    mixer = std::make_unique<CQZMixer>(22050);
    mixer->AddMixerChannel(sourceA ? sourceA : &a);
    mixer->AddMixerChannel(sourceB ? sourceB : &b);
    mixer->SetFadersTotalPositions(128);
    mixer->SetCrossfaderTotalPositions(128);
    mixer->SetCrossfaderCurveStartPoint(50);
    mixer->SetCrossfaderChannel(1, 0);
    mixer->SetCrossfaderChannel(0, 1);
    mixer->SetFaderPosition(0, 127);
    mixer->SetFaderPosition(1, 127);
    mixer->SetCrossfaderPosition(64);
    router = std::make_unique<QZAudioMultiOutput>(mixer.get(), liveInPtrs, mic.get());
    router->updateAudioDevices(0, -1, kPeriodFrames, nullptr, 0);
    for (int deck = 0; deck < 4; ++deck) router->updateRoutingForOutputDeck(deck, 1);
    router->updateRoutingForOutputSamplerMic(1);

    char folder[] = "/tmp/soundio_bench_XXXXXX";
    if (mkdtemp(folder) != nullptr) dir = folder;
    path = dir + "/mix.wav";
    recording = router->startRecording(path.c_str()) != 0;
  }
  ~Rig() {
    router->stopRecording();
    router.reset();
    mixer.reset();
    freeScanAudioDevices();
    kova::platform::ReplaceSystemAudioDevices(nullptr);
    unlink(path.c_str());
    rmdir(dir.c_str());
  }

  void WaitForWriter() {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (router->GetRecorder()->GetQueuedBytes() > 0 &&
           std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
  }

  bool Healthy() const {
    return recording && router->GetRecorder()->GetDroppedFrames() == 0 &&
           !router->GetRecorder()->GetWriteFailed();
  }

  kova::platform::TestAudioDevices* devices = nullptr;
  kova::platform::AudioDeviceId device = 0;
  Tone a{440.0, 660.0}, b{550.0, 880.0};
  std::unique_ptr<CLiveInputSource> liveIn[4];
  CLiveInputSource* liveInPtrs[4] = {};
  std::unique_ptr<CLiveInputSource> mic;
  std::unique_ptr<CQZMixer> mixer;
  std::unique_ptr<QZAudioMultiOutput> router;
  std::string dir, path;
  bool recording = false;
};

void BM_RouterPeriod(benchmark::State& state) {
  Rig rig;
  std::vector<float> out(2 * kPeriodFrames);
  for (auto _ : state) {
    for (int p = 0; p < kPeriodsPerIteration; ++p) {
      rig.router->samplesToBePlayed(out.data(), kPeriodFrames, 2);
    }
    benchmark::DoNotOptimize(out.data());
    state.PauseTiming();
    rig.WaitForWriter();
    state.ResumeTiming();
  }
  if (!rig.Healthy()) state.SkipWithError("the recorder lost frames");
  state.counters["x_realtime"] =
      benchmark::Counter(kIterationSeconds, benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_RouterPeriod)->Unit(benchmark::kMillisecond)->Iterations(40);

void BM_PumpToCapture(benchmark::State& state) {
  Rig rig;
  double pumpSeconds = 0;
  long pumps = 0;
  float last = 0;
  for (auto _ : state) {
    for (int p = 0; p < kPeriodsPerIteration; ++p) {
      const auto start = std::chrono::steady_clock::now();
      rig.devices->Pump(1);
      const auto done = std::chrono::steady_clock::now();
      pumpSeconds += std::chrono::duration<double>(done - start).count();
      ++pumps;
    }
    state.PauseTiming();
    last = rig.devices->CapturedOutput(rig.device).back();
    rig.devices->ClearCapturedOutput(rig.device);
    rig.WaitForWriter();
    state.ResumeTiming();
  }
  benchmark::DoNotOptimize(last);
  if (!rig.Healthy()) state.SkipWithError("the recorder lost frames");
  state.counters["x_realtime"] =
      benchmark::Counter(kIterationSeconds, benchmark::Counter::kIsIterationInvariantRate);
  state.counters["pump_to_capture_us"] = pumps > 0 ? 1e6 * pumpSeconds / pumps : 0.0;
}
BENCHMARK(BM_PumpToCapture)->Unit(benchmark::kMillisecond)->Iterations(40);

void BM_WholePeriodDecks(benchmark::State& state) {
  bench_decks::TwoDecks decks;
  if (decks.Error()) {
    state.SkipWithError(decks.Error());
    return;
  }
  CQZMixerChannel channelA(decks.Deck(0), nullptr, 0), channelB(decks.Deck(1), nullptr, 0);
  Rig rig(&channelA, &channelB);
  float last = 0;
  for (auto _ : state) {
    for (int p = 0; p < kPeriodsPerIteration; ++p) {
      rig.devices->Pump(1);
      decks.Keep();
    }
    state.PauseTiming();
    last = rig.devices->CapturedOutput(rig.device).back();
    rig.devices->ClearCapturedOutput(rig.device);
    rig.WaitForWriter();
    state.ResumeTiming();
  }
  benchmark::DoNotOptimize(last);
  if (!rig.Healthy()) state.SkipWithError("the recorder lost frames");
  if (!decks.Playing() || last == 0.0f) state.SkipWithError("the decks did not play");
  state.counters["x_realtime"] =
      benchmark::Counter(kIterationSeconds, benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_WholePeriodDecks)->Unit(benchmark::kMillisecond)->Iterations(40);

}  // namespace

BENCHMARK_MAIN();
