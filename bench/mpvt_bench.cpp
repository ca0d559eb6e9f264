// Decoding cost of one stereo timecode input (counter "x_realtime": seconds of
// audio decoded per second of one core), MPVT generations 0, 4 and 5, blocks of
// 2048 samples as the live input feeds them, absolute mode on (the demodulator
// runs on every hop). The signal is a pilot in quadrature at the generation's
// speed-1 frequency with data carriers whose phases change every frame, so the
// tracker finds its carrier and the demodulator resamples, times and decodes
// frames as it would on a record.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "mpvt/MPVT.h"

namespace {

constexpr int kSeconds = 10;
constexpr int kSamples = 44100 * kSeconds;

struct Layout {
  int generation;
  double pilotHz;
  int frame;
  double binHz;
  std::vector<int> bins;
};

Layout LayoutFor(int generation) {
  const double fine = 44100.0 / 512;
  switch (generation) {
    case 0:
      return {0, 8 * fine, 512, fine, {17, 20, 23, 26, 29, 32, 35, 38, 41, 44}};
    case 5:
      return {5, 28 * fine, 256, 2 * fine, {2, 5, 8, 11, 17, 20, 23, 26}};
    default:
      return {4, 14 * fine, 512, fine, {2, 5, 8, 11, 17, 20, 23, 26, 30, 33, 36}};
  }
}

struct Stereo {
  std::vector<float> left, right;
};

Stereo MakeSignal(const Layout& g) {
  Stereo s{std::vector<float>(kSamples), std::vector<float>(kSamples)};
  uint32_t state = 12345;
  std::vector<double> phase(g.bins.size());
  for (int n = 0; n < kSamples; ++n) {
    if (n % g.frame == 0) {
      for (double& p : phase) {
        state = state * 1664525u + 1013904223u;
        p = (state >> 29) * M_PI / 4;
      }
    }
    const double u = static_cast<double>(n % g.frame) / g.frame;
    const double env = 0.02 * std::sin(M_PI * u) * std::sin(M_PI * u);
    double l = 0.4 * std::cos(2 * M_PI * g.pilotHz * n / 44100);
    double r = 0.4 * std::sin(2 * M_PI * g.pilotHz * n / 44100);
    for (size_t j = 0; j < g.bins.size(); ++j) {
      const double theta = 2 * M_PI * g.bins[j] * g.binHz * n / 44100;
      l += env * std::cos(theta + phase[j] / 2);
      r += env * std::cos(theta - phase[j] / 2);
    }
    s.left[n] = static_cast<float>(l);
    s.right[n] = static_cast<float>(r);
  }
  return s;
}

void BM_MpvtDecode(benchmark::State& state) {
  const Layout g = LayoutFor(static_cast<int>(state.range(0)));
  const Stereo s = MakeSignal(g);
  MPVT_Context* c = MPVT_CreateNew(4096, 44100.0);
  MPVT_SetVinylGeneration(c, g.generation);
  MPVT_SetCutoffSharpness(c, 1.0);
  MPVT_SetAbsoluteMode(c, true);
  double speed[kMpvtMaxEntriesPerCall], confidence[kMpvtMaxEntriesPerCall],
      position[kMpvtMaxEntriesPerCall];
  double lastSpeed = 0, lastPosition = 0;
  for (auto _ : state) {
    for (int at = 0; at + kMpvtMaxSamplesPerCall <= kSamples; at += kMpvtMaxSamplesPerCall) {
      int count = kMpvtMaxSamplesPerCall / kMpvtHopSamples;
      MPVT_ProcessBuffer(c, s.left.data() + at, s.right.data() + at, kMpvtMaxSamplesPerCall, speed,
                         confidence, position, &count);
      lastSpeed = speed[count - 1];
      lastPosition = position[count - 1];
    }
    benchmark::DoNotOptimize(lastPosition);
  }
  MPVT_Destruct(c);
  state.counters["x_realtime"] =
      benchmark::Counter(static_cast<double>(kSamples / kMpvtMaxSamplesPerCall * kMpvtMaxSamplesPerCall) /
                             44100.0 * state.iterations(),
                         benchmark::Counter::kIsRate);
  // Shows that the signal was followed: 1.0 at the end of the run.
  state.counters["speed"] = lastSpeed;
}
// Rates by processor time: the cost on one core, whatever else the machine runs.
BENCHMARK(BM_MpvtDecode)->Arg(0)->Arg(4)->Arg(5)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
