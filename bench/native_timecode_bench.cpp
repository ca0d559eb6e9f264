// Decoding cost of one stereo native timecode input, in multiples of real time
// (counter "x_realtime": seconds of audio decoded per second of one core): ten
// seconds of generated timecode with a little noise, played forward at nominal
// speed and backwards at 1.3x, decoded in blocks of a device period. Each block is
// copied out of the signal first, as the decoder changes it in place; the copy is
// part of the figure. Counter "position" shows the last value decoded.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "dsp/CVinylDecode.h"
#include "fixtures/NativeTimecode.h"

namespace {

constexpr int kSeconds = 10;
constexpr int kFrames = 44100 * kSeconds;

std::vector<float> Signal(double speed) {
  kova::test::NativeTimecodeGenerator gen(kova::test::NativeFrameRun(0, 8192));
  gen.position = kova::test::NativeTimecodeGenerator::FrameStart(4096) + 0.5;
  gen.noise = 0.005;
  return gen.Render(kFrames, speed);
}

void Decode(benchmark::State& state, double speed) {
  const int block = static_cast<int>(state.range(0));
  const std::vector<float> signal = Signal(speed);
  std::vector<float> scratch(2 * static_cast<size_t>(block));
  CVinylDecode decoder;
  for (auto _ : state) {
    for (int done = 0; done + block <= kFrames; done += block) {
      std::memcpy(scratch.data(), signal.data() + 2 * static_cast<size_t>(done),
                  sizeof(float) * scratch.size());
      benchmark::DoNotOptimize(decoder.process(scratch.data(), block));
    }
  }
  state.counters["x_realtime"] =
      benchmark::Counter(kSeconds, benchmark::Counter::kIsIterationInvariantRate);
  state.counters["position"] = decoder.position;
  state.counters["speed"] = decoder.speed;
}

void BM_NativeTimecodeForward(benchmark::State& state) {
  Decode(state, 1.0);
}
BENCHMARK(BM_NativeTimecodeForward)->Arg(64)->Arg(512)->Arg(4410)->Unit(benchmark::kMillisecond);

void BM_NativeTimecodeReverse(benchmark::State& state) {
  Decode(state, -1.3);
}
BENCHMARK(BM_NativeTimecodeReverse)->Arg(512)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
