// Cost of rendering one deck in multiples of real time (counter "x_realtime"): one
// second of audio per iteration, pulled in periods of 512 frames as the mixer does, from a
// 30-second track (a chord with noise) loaded through the deck's own disk step. The deck
// plays at +8 %, once as varispeed and once with key lock (the splice and its correlation
// search). One thread renders.
#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <unistd.h>
#include <wx/string.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "BenchDecks.h"
#include "dsp/QZSoundCore.h"

namespace {

using bench_decks::kTrackSeconds;
constexpr int kPeriod = 512;

void BM_DeckRender(benchmark::State& state) {
  char folder[] = "/tmp/kova-deck-bench-XXXXXX";
  if (!mkdtemp(folder)) {
    state.SkipWithError("no temporary folder");
    return;
  }
  const std::string track = std::string(folder) + "/track.wav";
  if (!bench_decks::WriteChordTrack(track, 220.0)) {
    state.SkipWithError("cannot write the track");
    return;
  }
  {
    CSoundSource deck(0, wxString::FromUTF8(folder) + "/");
    deck.AutomaticallyCalculateAutoCUEPointAfterLoading(0);
    deck.OpenFileName(wxString::FromUTF8(track.c_str()), 0, nullptr, 0);
    while (!deck.DiskThreadStep()) usleep(1000);
    if (deck.GetLoadingProgressPercent() != 100) {
      state.SkipWithError("track did not load");
      return;
    }
    deck.SetMasterTempo(static_cast<int>(state.range(0)));
    deck.SetPitch(800);
    deck.PlayPause(1);
    std::vector<float> buffer(2 * kPeriod);
    const double rewindAt = 44100.0 * (kTrackSeconds - 3);
    for (auto _ : state) {
      for (int done = 0; done < 44100; done += kPeriod) {
        deck.GetSamples(buffer.data(), std::min(kPeriod, 44100 - done));
      }
      benchmark::DoNotOptimize(buffer.data());
      benchmark::ClobberMemory();
      if (deck.GetPosition() > rewindAt) deck.SetPositionAsync(44100.0);
    }
    state.counters["x_realtime"] =
        benchmark::Counter(1.0, benchmark::Counter::kIsIterationInvariantRate);
  }
  std::error_code ec;
  std::filesystem::remove_all(folder, ec);
}
BENCHMARK(BM_DeckRender)->ArgName("keylock")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
