// Cost of one audio period of the whole mixer, in multiples of real time (counter
// "x_realtime": seconds of audio rendered per second of processor time). Two deck
// channels play tones through their mixer channels with the equaliser and the
// cut-off filter on, wired as the application wires them (crossfader sides, faders,
// curve start point, microphone channel off air, master-effects channel); the five
// buses are rendered at 256 and 512 frames per period.
//
// BM_MixerPeriodDecks is the same period with the two tones replaced by two real decks
// playing tracks held in memory, off their nominal speed with key lock on (BenchDecks.h).
#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "BenchDecks.h"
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

// The mixer's period around two channels, wired as the application wires them, with the
// equaliser and the cut-off filter on.
struct MixerRig {
  MixerRig(CAudioSignalSource* a, CAudioSignalSource* b, int frames)
      : deckA(a, nullptr, 0),
        deckB(b, nullptr, 0),
        micChannel(&microphone, nullptr, 0),
        masterFx(nullptr, nullptr, 1),
        mixer(22050),
        buffers(5, std::vector<float>(2 * frames)) {
    for (CQZMixerChannel* c : {&deckA, &deckB}) {
      c->SetEq(1, -6.0f);
      c->SetEq(2, 2.0f);
      c->SetEq(3, 3.0f);
    }
    deckA.SetCutoff(800.0f, 1);
    deckB.SetCutoff(300.0f, 0);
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
  }
  void Period(int frames) {
    auto f = [](std::vector<float>& v) { return reinterpret_cast<float(*)[2]>(v.data()); };
    float(*decks[2])[2] = {f(buffers[0]), f(buffers[1])};
    mixer.GetOutputSignalForExternalMixer(decks, f(buffers[2]), f(buffers[3]), f(buffers[4]),
                                          frames);
  }
  const float* Master() const { return buffers[4].data(); }

  Silence microphone;
  CQZMixerChannel deckA, deckB, micChannel, masterFx;
  CQZMixer mixer;
  std::vector<std::vector<float>> buffers;
};

void BM_MixerPeriod(benchmark::State& state) {
  const int frames = static_cast<int>(state.range(0));
  Tone toneA(220.0, 0.5f), toneB(330.0, 0.5f);
  MixerRig rig(&toneA, &toneB, frames);
  for (auto _ : state) {
    rig.Period(frames);
    benchmark::DoNotOptimize(rig.Master());
    benchmark::ClobberMemory();
  }
  state.counters["x_realtime"] =
      benchmark::Counter(frames / 44100.0, benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_MixerPeriod)->Arg(256)->Arg(512)->Unit(benchmark::kMicrosecond);

void BM_MixerPeriodDecks(benchmark::State& state) {
  const int frames = static_cast<int>(state.range(0));
  bench_decks::TwoDecks decks;
  if (decks.Error()) {
    state.SkipWithError(decks.Error());
    return;
  }
  MixerRig rig(decks.Deck(0), decks.Deck(1), frames);
  for (auto _ : state) {
    rig.Period(frames);
    benchmark::DoNotOptimize(rig.Master());
    benchmark::ClobberMemory();
    decks.Keep();
  }
  double sum = 0;
  for (int i = 0; i < 2 * frames; ++i) sum += rig.Master()[i] * rig.Master()[i];
  if (!decks.Playing() || !(sum > 0.01)) state.SkipWithError("the decks did not play");
  state.counters["x_realtime"] =
      benchmark::Counter(frames / 44100.0, benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_MixerPeriodDecks)->Arg(256)->Arg(512)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
