// Cost of the built-in dynamics, reverbs, equaliser and bit reducers, and of
// key detection, in multiples of real time (counter "x_realtime": seconds of
// audio processed per second of processor time). The effects run on 10 s of
// stereo noise in mixer-sized blocks (4410 frames); key detection runs on a
// 5-minute mono track fed in one-second blocks, as the track analyser does.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

#include "dsp/CEffectBitCrusher.h"
#include "dsp/CEffectDynamics.h"
#include "dsp/CEffectEqualizerIIR.h"
#include "dsp/CEffectReverbs.h"
#include "dsp/KeyDetector.h"

namespace {

constexpr int kBlock = 4410;
constexpr int kEffectSeconds = 10;
constexpr int kEffectFrames = 44100 * kEffectSeconds;

const std::vector<float>& Noise() {
  static const std::vector<float> samples = [] {
    std::vector<float> out(2 * static_cast<size_t>(kEffectFrames));
    uint32_t state = 7;
    for (float& v : out) {
      state = state * 1664525u + 1013904223u;
      v = 0.5f * ((state >> 8) / 8388608.0f - 1.0f);
    }
    return out;
  }();
  return samples;
}

// Runs 10 s through the effect; each block starts from the untouched noise.
void RunEffect(benchmark::State& state, CEffect& fx) {
  const std::vector<float>& noise = Noise();
  std::vector<float> block(2 * kBlock);
  for (auto _ : state) {
    for (int f = 0; f + kBlock <= kEffectFrames; f += kBlock) {
      std::memcpy(block.data(), noise.data() + 2 * static_cast<size_t>(f),
                  sizeof(float) * 2 * kBlock);
      fx.process(reinterpret_cast<float(*)[2]>(block.data()), kBlock, 120.0f);
      benchmark::DoNotOptimize(block.data());
    }
  }
  state.counters["x_realtime"] =
      benchmark::Counter(kEffectSeconds, benchmark::Counter::kIsIterationInvariantRate);
}

void BM_Equalizer(benchmark::State& state) {
  CEffectEqualizerIIR fx(nullptr, nullptr);
  fx.start();
  fx.setparam(1, -6);
  fx.setparam(3, 3);
  RunEffect(state, fx);
}
BENCHMARK(BM_Equalizer)->Unit(benchmark::kMillisecond);

void BM_Dynamics(benchmark::State& state) {
  CEffectDynamics fx(nullptr, nullptr);
  fx.setparam(0, static_cast<int>(state.range(0)));
  fx.start();
  RunEffect(state, fx);
}
// 0 leveller, 1 compressor, 2 limiter.
BENCHMARK(BM_Dynamics)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

void BM_Reverbs(benchmark::State& state) {
  CEffectReverbs fx(nullptr, nullptr);
  fx.setparam(0, static_cast<int>(state.range(0)));
  fx.start();
  RunEffect(state, fx);
}
// 0 room (three taps), 1 echo (one tap).
BENCHMARK(BM_Reverbs)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_BitCrusher(benchmark::State& state) {
  CEffectBitCrusher fx(nullptr, nullptr);
  fx.setparam(0, 500);
  fx.start();
  RunEffect(state, fx);
}
BENCHMARK(BM_BitCrusher)->Unit(benchmark::kMillisecond);

void BM_BeatSplice(benchmark::State& state) {
  CEffectBeatSplice fx(nullptr, nullptr);
  fx.setparam(0, 500);
  fx.start();
  RunEffect(state, fx);
}
BENCHMARK(BM_BeatSplice)->Unit(benchmark::kMillisecond);

// A 5-minute track: a chord that changes every 2 s over quiet noise, at the
// analyser's +-32768 scale.
constexpr int kTrackSeconds = 300;

const std::vector<float>& Track() {
  static const std::vector<float> mono = [] {
    std::vector<float> out(44100 * static_cast<size_t>(kTrackSeconds));
    const int chords[4][3] = {{-9, -5, -2}, {-12, -9, -5}, {-4, 0, 3}, {-2, 2, 5}};
    uint32_t state = 3;
    for (size_t i = 0; i < out.size(); ++i) {
      const int* chord = chords[(i / 88200) % 4];
      double v = 0.0;
      for (int n = 0; n < 3; ++n)
        v += 6000.0 * std::sin(2 * M_PI * 440.0 * std::pow(2.0, chord[n] / 12.0) * i / 44100);
      state = state * 1664525u + 1013904223u;
      v += 500.0 * ((state >> 8) / 8388608.0 - 1.0);
      out[i] = static_cast<float>(v);
    }
    return out;
  }();
  return mono;
}

void BM_KeyDetection(benchmark::State& state) {
  const std::vector<float>& track = Track();
  std::vector<float> block(44100);
  KeyDetector::getMatrix(22050);  // the kernels are built once per process
  KeyDetector detector;
  char key[64];
  for (auto _ : state) {
    detector.startProcessing(static_cast<int>(track.size()), 44100);
    for (size_t i = 0; i < track.size(); i += 44100) {
      std::memcpy(block.data(), track.data() + i, sizeof(float) * 44100);
      detector.processFloat(block.data(), 44100, 1);
    }
    detector.finishProcessingAndGetKey(key, 0);
    benchmark::DoNotOptimize(key);
  }
  state.counters["x_realtime"] =
      benchmark::Counter(kTrackSeconds, benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_KeyDetection)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
