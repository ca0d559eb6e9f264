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

#include "dsp/QZSoundCore.h"

namespace {

constexpr int kTrackSeconds = 30;
constexpr int kPeriod = 512;

void Put32(std::string& s, uint32_t v) {
  for (int i = 0; i < 4; ++i) s.push_back(static_cast<char>((v >> (8 * i)) & 0xff));
}
void Put16(std::string& s, uint16_t v) {
  s.push_back(static_cast<char>(v & 0xff));
  s.push_back(static_cast<char>(v >> 8));
}

// A 16-bit stereo WAV file of a three-note chord with a little noise.
bool WriteTrack(const std::string& path) {
  const int frames = 44100 * kTrackSeconds;
  std::string out;
  out += "RIFF";
  Put32(out, 36 + 4u * frames);
  out += "WAVEfmt ";
  Put32(out, 16);
  Put16(out, 1);
  Put16(out, 2);
  Put32(out, 44100);
  Put32(out, 44100 * 4);
  Put16(out, 4);
  Put16(out, 16);
  out += "data";
  Put32(out, 4u * frames);
  uint32_t noise = 1;
  for (int i = 0; i < frames; ++i) {
    const double t = i / 44100.0;
    noise = noise * 1664525u + 1013904223u;
    const double v = 0.2 * std::sin(2 * M_PI * 220.0 * t) + 0.15 * std::sin(2 * M_PI * 277.2 * t) +
                     0.15 * std::sin(2 * M_PI * 329.6 * t) +
                     0.05 * ((noise >> 8) / 8388608.0 - 1.0);
    const int16_t s = static_cast<int16_t>(std::lrint(v * 32767.0));
    Put16(out, static_cast<uint16_t>(s));
    Put16(out, static_cast<uint16_t>(s));
  }
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return false;
  const bool ok = std::fwrite(out.data(), 1, out.size(), f) == out.size();
  return std::fclose(f) == 0 && ok;
}

void BM_DeckRender(benchmark::State& state) {
  char folder[] = "/tmp/kova-deck-bench-XXXXXX";
  if (!mkdtemp(folder)) {
    state.SkipWithError("no temporary folder");
    return;
  }
  const std::string track = std::string(folder) + "/track.wav";
  if (!WriteTrack(track)) {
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
