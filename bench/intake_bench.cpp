// Media intake speed (counter "files_per_s"): 5000 small tagged MP3 files turned into
// track lines one after another with one tag reader, as a list's worker does, files
// already in the page cache. One thread. Then one reserved download (a 1 GB file of zero
// bytes, sparse) named like music, per file format: its intake costs milliseconds.
#include <benchmark/benchmark.h>
#include <taglib/fileref.h>
#include <taglib/tag.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>
#include <vector>

#include "dsp/QZDataBase.h"
#include "tags/QZTags.h"

namespace {

namespace fs = std::filesystem;

constexpr int kFiles = 5000;

// The files, made once: one tagged MP3 from ffmpeg, copied under 5000 names; removed
// when the program ends.
struct BenchFiles {
  std::string folder;
  std::vector<wxString> paths;
  ~BenchFiles() {
    std::error_code error;
    if (!folder.empty()) fs::remove_all(folder, error);
  }
};

bool MakeFiles(BenchFiles& files) {
  char folderTemplate[] = "/tmp/kova-intake-bench-XXXXXX";
  if (!mkdtemp(folderTemplate)) return false;
  files.folder = folderTemplate;
  const std::string first = files.folder + "/first.mp3";
  const std::string command =
      "ffmpeg -nostdin -v error -y -f lavfi -i 'sine=frequency=440:duration=1' -ac 2 "
      "-c:a libmp3lame -b:a 64k '" +
      first + "'";
  if (std::system(command.c_str()) != 0) return false;
  {
    TagLib::FileRef file(first.c_str(), false);
    if (file.isNull()) return false;
    file.tag()->setArtist("Bench Artist");
    file.tag()->setTitle("Bench Title");
    file.tag()->setAlbum("Bench Album");
    file.tag()->setGenre("Electronic");
    file.tag()->setComment("a comment 0123ABCD");
    file.tag()->setYear(2020);
    file.tag()->setTrack(4);
    if (!file.save()) return false;
  }
  for (int i = 0; i < kFiles; ++i) {
    const std::string path = files.folder + "/track " + std::to_string(i) + ".mp3";
    std::error_code error;
    fs::copy_file(first, path, fs::copy_options::overwrite_existing, error);
    if (error) return false;
    files.paths.push_back(wxString::FromUTF8(path.c_str()));
  }
  return true;
}

const std::vector<wxString>& Files() {
  static BenchFiles files;
  static const bool made = MakeFiles(files);
  static const std::vector<wxString> none;
  return made ? files.paths : none;
}

void BM_IntakeOfTaggedMp3s(benchmark::State& state) {
  const std::vector<wxString>& files = Files();
  if (files.size() != static_cast<size_t>(kFiles)) {
    state.SkipWithError("could not make the files");
    return;
  }
  InitSongDatabase(wxString());
  QZTag reader;
  TQZListElement line;
  // Warm the page cache and the reader.
  for (const wxString& file : files) getListElementDetailsFromFile(file, &line, 1, &reader);
  for (auto _ : state) {
    for (const wxString& file : files) {
      benchmark::DoNotOptimize(getListElementDetailsFromFile(file, &line, 1, &reader));
    }
  }
  state.counters["files_per_s"] =
      benchmark::Counter(kFiles, benchmark::Counter::kIsIterationInvariantRate);
  DeinitSongDatabase(wxString());
}
BENCHMARK(BM_IntakeOfTaggedMp3s)->Unit(benchmark::kMillisecond)->MinTime(2.0);

void BM_IntakeOfAZeroFilledFile(benchmark::State& state) {
  static const char* const kNames[] = {"reserved.mp3", "reserved.flac", "reserved.ogg",
                                       "reserved.m4a", "reserved.wav"};
  char folderTemplate[] = "/tmp/kova-intake-bench-XXXXXX";
  if (!mkdtemp(folderTemplate)) {
    state.SkipWithError("no temporary folder");
    return;
  }
  const std::string path = std::string(folderTemplate) + "/" + kNames[state.range(0)];
  std::error_code error;
  {
    std::ofstream(path, std::ios::binary);
  }
  fs::resize_file(path, 1LL << 30, error);
  if (error) {
    state.SkipWithError("cannot make the file");
    fs::remove_all(folderTemplate, error);
    return;
  }
  InitSongDatabase(wxString());
  QZTag reader;
  TQZListElement line;
  const wxString file = wxString::FromUTF8(path.c_str());
  for (auto _ : state) {
    benchmark::DoNotOptimize(getListElementDetailsFromFile(file, &line, 1, &reader));
  }
  state.SetLabel(kNames[state.range(0)]);
  DeinitSongDatabase(wxString());
  fs::remove_all(folderTemplate, error);
}
BENCHMARK(BM_IntakeOfAZeroFilledFile)->DenseRange(0, 4)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
