// Cost of one audio period of the whole mixer, in multiples of real time (counter
// "x_realtime": seconds of audio rendered per second of processor time). Two deck
// channels play tones through their mixer channels with the equaliser and the
// cut-off filter on, wired as the application wires them (crossfader sides, faders,
// curve start point, microphone channel off air, master-effects channel); the five
// buses are rendered at 256 and 512 frames per period.
#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "dsp/CAudioSignalSource.h"
#include "dsp/QZMixer.h"
#include "dsp/QZMixerChannel.h"

namespace {

class Tone : public CAudioSignalSource {
 public:
  Tone(double hz, float amplitude) : step_(2 * M_PI * hz / 44100.0), amplitude_(amplitude) {}
  void GetSamples(float* buffer, int frames) override {
    for (int i = 0; i < frames; ++i) {
      const float v = amplitude_ * static_cast<float>(std::sin(phase_));
      phase_ += step_;
      if (phase_ > 2 * M_PI) phase_ -= 2 * M_PI;
      buffer[2 * i] = v;
      buffer[2 * i + 1] = v;
    }
  }
  float GetCurrentBPM() override { return 126.0f; }

 private:
  double step_;
  double phase_ = 0.0;
  float amplitude_;
};

class Silence : public CAudioSignalSource {
 public:
  float GetCurrentBPM() override { return 0.0f; }
};

void BM_MixerPeriod(benchmark::State& state) {
  const int frames = static_cast<int>(state.range(0));
  Tone toneA(220.0, 0.5f), toneB(330.0, 0.5f);
  Silence microphone;
  CQZMixerChannel deckA(&toneA, nullptr, 0), deckB(&toneB, nullptr, 0);
  CQZMixerChannel micChannel(&microphone, nullptr, 0), masterFx(nullptr, nullptr, 1);
  for (CQZMixerChannel* c : {&deckA, &deckB}) {
    c->SetEq(1, -6.0f);
    c->SetEq(2, 2.0f);
    c->SetEq(3, 3.0f);
  }
  deckA.SetCutoff(800.0f, 1);
  deckB.SetCutoff(300.0f, 0);

  CQZMixer mixer(22050);
  mixer.AddMixerChannel(&deckA);
  mixer.AddMixerChannel(&deckB);
  mixer.AddMixerMicrophoneChannel(&micChannel);
  mixer.SetMasterFXChannel(&masterFx);
  mixer.SetFadersTotalPositions(128);
  mixer.SetCrossfaderTotalPositions(128);
  mixer.SetCrossfaderCurveStartPoint(50);
  mixer.SetCrossfaderChannel(1, 0);
  mixer.SetCrossfaderChannel(0, 1);
  mixer.SetFaderPosition(0, 127);
  mixer.SetFaderPosition(1, 127);
  mixer.SetCuePFLFaderPosition(0, 100);
  mixer.SetCrossfaderPosition(64);

  std::vector<float> a(2 * frames), b(2 * frames), samplerMic(2 * frames), phones(2 * frames),
      master(2 * frames);
  auto f = [](std::vector<float>& v) { return reinterpret_cast<float(*)[2]>(v.data()); };
  float(*decks[2])[2] = {f(a), f(b)};
  for (auto _ : state) {
    mixer.GetOutputSignalForExternalMixer(decks, f(samplerMic), f(phones), f(master), frames);
    benchmark::DoNotOptimize(master.data());
    benchmark::ClobberMemory();
  }
  state.counters["x_realtime"] =
      benchmark::Counter(frames / 44100.0, benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_MixerPeriod)->Arg(256)->Arg(512)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
