// Track lists at the size of a large music collection.
//
// BM_SearchKeystroke: one keystroke of the search box over 100 000 lines (titles,
// artists, comments and albums with accents and digits); keys come 100-200 ms apart, so
// a search must end well before the next one (target: under 50 ms on one core).
// BM_SortByTitle: one click on the title column over the same 100 000 lines, shuffled
// before each sort (target: under 200 ms).
// BM_ImportFolder: a folder tree of 5 000 small music files added through the list's
// worker until every line is in the list, reported as files per second (target: 5 000
// or more with a warm file cache). The worker's first step comes one period (290 ms)
// after the request, which the figure includes.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "gui/QZAbstractList.h"
#include "platform/SystemInfo.h"

namespace {

constexpr int kLines = 100000;

const char* const kWords[] = {"été",   "Chanson", "Über",   "naïve", "Björk",  "Love",
                              "Señor", "Night",   "Café",   "Track", "Crème",  "Dance",
                              "Ångström", "Fiesta", "Zoë",  "Remix", "Déjà",   "Vu"};

wxString Words(std::mt19937& random, int count) {
  wxString text;
  for (int i = 0; i < count; ++i) {
    if (i) text += ' ';
    text += wxString::FromUTF8(kWords[random() % (sizeof(kWords) / sizeof(kWords[0]))]);
    if (random() % 3 == 0) text += wxString::Format(" %u", static_cast<unsigned>(random() % 200));
  }
  return text;
}

void FillList(CQZAbstractList& list) {
  std::mt19937 random(5);
  for (int i = 0; i < kLines; ++i) {
    TQZListElement line;
    line.columns[kColumnArtist] = Words(random, 2);
    line.columns[kColumnTitle] = wxString::Format("%d ", static_cast<int>(random() % 30)) +
                                 Words(random, 3);
    line.columns[kColumnComment] = Words(random, 4);
    line.columns[kColumnAlbum] = Words(random, 2);
    line.columns[kColumnFileName] = wxString::Format("/music/%06d.mp3", i);
    list.AddLine(&line, -1);
  }
}

void BM_SearchKeystroke(benchmark::State& state) {
  CQZAbstractList list;
  FillList(list);
  const wxString keys[] = {"d", "dé", "déj", "c", "ca", "caf", "7", "17", "zo"};
  size_t k = 0;
  for (auto _ : state) {
    list.Search(keys[k++ % (sizeof(keys) / sizeof(keys[0]))], 0, nullptr, 0, -1);
    benchmark::DoNotOptimize(list.GetCount());
  }
}
BENCHMARK(BM_SearchKeystroke)->Unit(benchmark::kMillisecond);

void BM_SortByTitle(benchmark::State& state) {
  CQZAbstractList list;
  FillList(list);
  srand(3);
  for (auto _ : state) {
    state.PauseTiming();
    list.Shuffle();
    state.ResumeTiming();
    list.Sort(kColumnTitle, 1);
  }
}
BENCHMARK(BM_SortByTitle)->Unit(benchmark::kMillisecond);

// One small WAV file (a tenth of a second of silence).
std::string SmallWav() {
  const int frames = 4410;
  const int dataBytes = frames * 4;
  std::string bytes = "RIFF";
  auto put32 = [&bytes](uint32_t v) {
    for (int i = 0; i < 4; ++i) bytes += static_cast<char>((v >> (8 * i)) & 0xFF);
  };
  auto put16 = [&bytes](uint16_t v) {
    bytes += static_cast<char>(v & 0xFF);
    bytes += static_cast<char>(v >> 8);
  };
  put32(36 + dataBytes);
  bytes += "WAVEfmt ";
  put32(16);
  put16(1);
  put16(2);
  put32(44100);
  put32(44100 * 4);
  put16(4);
  put16(16);
  bytes += "data";
  put32(dataBytes);
  bytes.append(dataBytes, '\0');
  return bytes;
}

void BM_ImportFolder(benchmark::State& state) {
  const int files = 5000;
  char pattern[] = "/tmp/kova-bench-XXXXXX";
  if (!mkdtemp(pattern)) {
    state.SkipWithError("no temporary folder");
    return;
  }
  const std::string root = pattern;
  const std::string wav = SmallWav();
  for (int i = 0; i < files; ++i) {
    char name[128];
    snprintf(name, sizeof(name), "%s/album %02d/Artist %d - Title %d.wav", root.c_str(), i / 100,
             i, i);
    std::filesystem::create_directories(std::filesystem::path(name).parent_path());
    std::ofstream(name, std::ios::binary) << wav;
  }
  double seconds = 0;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    CQZAbstractList list;
    list.AddDir(wxString::FromUTF8(root.c_str()), 1, 1);
    while (list.GetCount() < files) {
      list.UpdateTimerCallback();
      usleep(1000);
    }
    seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  }
  state.counters["files_per_s"] = files * static_cast<double>(state.iterations()) / seconds;
  std::filesystem::remove_all(root);
}
BENCHMARK(BM_ImportFolder)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  // Lower case and collation as the application has them.
  kova::platform::SetUpProcessLocale();
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
