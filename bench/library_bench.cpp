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
// BM_AddFolderAgainToTheDatabase: the Database (a list that holds each file once) holds the
// 20 000 songs of one half of a music folder of 40 000; the folder is added again until the
// 20 000 new songs are in, reported as new files per second. Beside it,
// BM_AddFolderToAnEmptyDatabase adds a folder of the 20 000 new songs alone to an empty
// Database: the held songs cost the add a set made once and a look-up per file, never a
// search of the Database per file, so the two figures stay close.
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

// One small WAV file (a tenth of a second of silence unless told otherwise).
std::string SmallWav(int frames = 4410) {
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

// A music folder of two halves of small WAV files: "held/<album>/<n>.wav" and
// "new/<album>/<n>.wav", 200 songs an album; removed with the object.
class HalvedMusicFolder {
 public:
  static constexpr int kHalf = 20000;
  HalvedMusicFolder() {
    char pattern[] = "/tmp/kova-bench-XXXXXX";
    if (!mkdtemp(pattern)) return;
    root_ = pattern;
    const std::string wav = SmallWav(1);
    for (const char* half : {"held", "new"}) {
      for (int i = 0; i < kHalf; ++i) {
        const std::string path = Song(half, i);
        if (i % 200 == 0) std::filesystem::create_directories(std::filesystem::path(path).parent_path());
        std::ofstream(path, std::ios::binary) << wav;
      }
    }
  }
  ~HalvedMusicFolder() {
    if (!root_.empty()) std::filesystem::remove_all(root_);
  }
  bool ok() const { return !root_.empty(); }
  const std::string& root() const { return root_; }
  std::string Song(const char* half, int i) const {
    char name[160];
    snprintf(name, sizeof(name), "%s/%s/album %03d/Artist %d - Title %d.wav", root_.c_str(), half,
             i / 200, i, i);
    return name;
  }

 private:
  std::string root_;
};

// Adds folder to a Database holding `held` lines, through the worker, until `expected` lines
// are in; the seconds it took.
double AddToTheDatabase(const std::vector<wxString>& held, const std::string& folder,
                        int expected) {
  CQZAbstractList database;
  database.SetHoldsEachFileOnce(true);
  for (const wxString& path : held) {
    TQZListElement line;
    line.columns[kColumnFileName] = path;
    database.AddLine(&line, -1);
  }
  const auto start = std::chrono::steady_clock::now();
  database.AddDir(wxString::FromUTF8(folder.c_str()), 1, 1);
  // A bound on a fault, never a measure: the lines that never come are a failure.
  const auto giveUp = start + std::chrono::minutes(10);
  while (database.GetCount() < expected && std::chrono::steady_clock::now() < giveUp) {
    database.UpdateTimerCallback();
    usleep(1000);
  }
  if (database.GetCount() != expected) return -1;
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void BM_AddFolderAgainToTheDatabase(benchmark::State& state) {
  HalvedMusicFolder folder;
  if (!folder.ok()) {
    state.SkipWithError("no temporary folder");
    return;
  }
  std::vector<wxString> held;
  for (int i = 0; i < HalvedMusicFolder::kHalf; ++i) {
    held.push_back(wxString::FromUTF8(folder.Song("held", i).c_str()));
  }
  double seconds = 0;
  for (auto _ : state) {
    const double took = AddToTheDatabase(held, folder.root(), 2 * HalvedMusicFolder::kHalf);
    if (took < 0) {
      state.SkipWithError("the Database did not end with every song once");
      return;
    }
    seconds += took;
  }
  state.counters["new_files_per_s"] =
      HalvedMusicFolder::kHalf * static_cast<double>(state.iterations()) / seconds;
}
BENCHMARK(BM_AddFolderAgainToTheDatabase)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

void BM_AddFolderToAnEmptyDatabase(benchmark::State& state) {
  HalvedMusicFolder folder;
  if (!folder.ok()) {
    state.SkipWithError("no temporary folder");
    return;
  }
  double seconds = 0;
  for (auto _ : state) {
    const double took = AddToTheDatabase({}, folder.root() + "/new", HalvedMusicFolder::kHalf);
    if (took < 0) {
      state.SkipWithError("the Database did not end with every song");
      return;
    }
    seconds += took;
  }
  state.counters["new_files_per_s"] =
      HalvedMusicFolder::kHalf * static_cast<double>(state.iterations()) / seconds;
}
BENCHMARK(BM_AddFolderToAnEmptyDatabase)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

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
