// The VST host's own cost per block, in multiples of real time (counter
// "x_realtime"): 512-frame stereo blocks through a test plug-in whose
// processReplacing only copies, so what is measured is the host around the call
// (split into channel buffers, clear the outputs, call, interleave back), alone
// (process) and under the dry/wet blend at half mix (processDryWet). One thread.
#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "dsp/CVSTEffect.h"

namespace {

constexpr int kBlock = 512;

struct PassThrough {
  PassThrough() {
    ExternalEffects = 0;
    const std::string path = std::string(KOVA_BINARY_DIR) + "/tests/testfx/passthrough.so";
    AddPlugin(kEffectTypeVST, 0, -1, wxString::FromUTF8(path), "Pass");
    effect = std::make_unique<CVSTEffect>(nullptr, 0, nullptr);
    effect->start();
    block.resize(2 * kBlock);
    for (int i = 0; i < kBlock; ++i) {
      block[2 * i] = static_cast<float>(0.5 * std::sin(i * 0.05));
      block[2 * i + 1] = static_cast<float>(0.25 * std::sin(i * 0.07));
    }
  }
  ~PassThrough() {
    effect.reset();
    ExternalEffects = 0;
  }
  std::unique_ptr<CVSTEffect> effect;
  std::vector<float> block;
};

void Finish(benchmark::State& state) {
  state.counters["x_realtime"] = benchmark::Counter(
      static_cast<double>(kBlock) / 44100.0, benchmark::Counter::kIsIterationInvariantRate);
}

void BM_VstHostBlock512(benchmark::State& state) {
  PassThrough p;
  if (!p.effect->IsLoaded()) {
    state.SkipWithError("test plug-in not built");
    return;
  }
  auto* frames = reinterpret_cast<float(*)[2]>(p.block.data());
  for (auto _ : state) {
    p.effect->process(frames, kBlock, 120.0f);
    benchmark::DoNotOptimize(p.block.data());
    benchmark::ClobberMemory();
  }
  Finish(state);
}
BENCHMARK(BM_VstHostBlock512);

void BM_VstHostBlock512HalfWet(benchmark::State& state) {
  PassThrough p;
  if (!p.effect->IsLoaded()) {
    state.SkipWithError("test plug-in not built");
    return;
  }
  p.effect->setdrywetmix(0.5f);
  auto* frames = reinterpret_cast<float(*)[2]>(p.block.data());
  for (auto _ : state) {
    p.effect->processDryWet(frames, kBlock, 120.0f);
    benchmark::DoNotOptimize(p.block.data());
    benchmark::ClobberMemory();
  }
  Finish(state);
}
BENCHMARK(BM_VstHostBlock512HalfWet);

}  // namespace

BENCHMARK_MAIN();
