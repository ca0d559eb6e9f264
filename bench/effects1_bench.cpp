// Cost of the modulation effects (flangers, phaser, amplitudes) in multiples of
// real time (counter "x_realtime"): 10 seconds of stereo noise processed in
// blocks of 441 frames (10 ms), as a mixer channel calls them, through the
// dry/wet mixing at full wet (in place) and, for the flanger, at half wet
// (copy and blend). One thread.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "dsp/CEffectAmplitudes.h"
#include "dsp/CEffectFlangers.h"
#include "dsp/CEffectPhaser.h"

namespace {

constexpr int kSeconds = 10;
constexpr int kFrames = 44100 * kSeconds;
constexpr int kBlock = 441;

std::vector<float> Noise() {
  std::vector<float> out(2 * static_cast<size_t>(kFrames));
  uint32_t state = 7;
  for (float& v : out) {
    state = state * 1664525u + 1013904223u;
    v = 0.5f * ((state >> 8) / 8388608.0f - 1.0f);
  }
  return out;
}

void Run(benchmark::State& state, CEffect& effect, float mix) {
  const std::vector<float> input = Noise();
  std::vector<float> work(input.size());
  effect.setdrywetmix(mix);
  for (auto _ : state) {
    state.PauseTiming();
    work = input;
    state.ResumeTiming();
    for (int start = 0; start < kFrames; start += kBlock)
      effect.processDryWet(reinterpret_cast<float(*)[2]>(work.data() + 2 * start), kBlock, 124.0f);
    benchmark::DoNotOptimize(work.data());
    benchmark::ClobberMemory();
  }
  state.counters["x_realtime"] =
      benchmark::Counter(kSeconds, benchmark::Counter::kIsIterationInvariantRate);
}

void BM_Flangers(benchmark::State& state) {
  CEffectFlangers effect(nullptr, nullptr);
  effect.setparam(0, static_cast<int>(state.range(0)));
  Run(state, effect, 1.0f);
}
BENCHMARK(BM_Flangers)->DenseRange(0, 5)->Unit(benchmark::kMillisecond);

void BM_FlangersHalfWet(benchmark::State& state) {
  CEffectFlangers effect(nullptr, nullptr);
  Run(state, effect, 0.5f);
}
BENCHMARK(BM_FlangersHalfWet)->Unit(benchmark::kMillisecond);

void BM_Phaser(benchmark::State& state) {
  CEffectPhaser effect(nullptr, nullptr);
  effect.setparam(0, 500);
  Run(state, effect, 1.0f);
}
BENCHMARK(BM_Phaser)->Unit(benchmark::kMillisecond);

void BM_Amplitudes(benchmark::State& state) {
  CEffectAmplitudes effect(nullptr, nullptr);
  effect.setparam(0, static_cast<int>(state.range(0)));
  Run(state, effect, 1.0f);
}
BENCHMARK(BM_Amplitudes)->DenseRange(0, 1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
