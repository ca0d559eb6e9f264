// What a karaoke song costs with the video window open: the application started in this
// process as main starts it (the default skin, the system's audio, which is the "Null output"
// device on a machine without sound hardware, a fresh home folder), a generated karaoke song
// on deck A (a minute of tone and a CD+G screen of red and blue in turn, a quarter of a second
// each, drawn again with the same pixels thirty times a second, as a screen is while its words
// are sung), the video window open with the skin's preview. Four states are measured for the
// same stretch of wall time each: the song paused and playing, in the window and with the
// window in full screen. Each state is one row: its iteration time is the wall time measured,
// and the counters give
//   cpu_pct        the whole process's processor time per wall second, in % of one core;
//   main_cpu_pct   the main thread's part of it;
//   draws_s        paints of the video window's picture and of the skin's preview per second;
//   load1          the machine's load average over the last minute at the end of the stretch.
// OpenGL is drawn by the processor where the display has no graphics driver (a virtual
// display, Mesa's software rasteriser): there the picture's drawing is most of what the song
// costs. KOVA_BENCH_SECONDS (2 to 20, default 10) shortens or lengthens each stretch.
#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <wx/app.h>
#include <wx/eventfilter.h>
#include <wx/init.h>
#include <wx/timer.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>

#include "BenchInstallation.h"
#include "BenchWindowManager.h"
#include "app/MainFunctions.h"
#include "app/QZHandlers.h"
#include "app/TarnvaleApp.h"
#include "dsp/QZSoundCore.h"
#include "fixtures/CdgWriter.h"
#include "fixtures/ScriptedUiHooks.h"
#include "gui/QZGuiCore.h"
#include "gui/QZVideoPreviewFrame.h"
#include "platform/Clock.h"
#include "platform/SystemInfo.h"
#include "platform/UiHooks.h"

namespace {

constexpr int kSettleMs = 3000;
constexpr int kLoadGiveUpMs = 30000;
constexpr int kPollMs = 100;
constexpr int kSongSeconds = 60;

int MeasureMs() {
  const char* seconds = std::getenv("KOVA_BENCH_SECONDS");
  const int s = seconds ? std::atoi(seconds) : 10;
  return 1000 * std::clamp(s, 2, 20);
}

double ProcessCpuSeconds() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_utime.tv_sec + usage.ru_stime.tv_sec +
         (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// Counts the paints of the video window's picture and of the skin's preview.
class DrawCounter : public wxEventFilter {
 public:
  DrawCounter() { wxEvtHandler::AddFilter(this); }
  ~DrawCounter() override { wxEvtHandler::RemoveFilter(this); }
  int FilterEvent(wxEvent& event) override {
    if (event.GetEventType() != wxEVT_PAINT || !videoGLFrame) return Event_Skip;
    const wxObject* painted = event.GetEventObject();
    if (painted == videoGLFrame->GetOutputCanvas() || painted == videoGLFrame->GetPreviewControl())
      ++draws;
    return Event_Skip;
  }
  long draws = 0;
};

struct Figures {
  const char* name = "";
  bool measured = false;
  double wallS = 0.0;
  double processCpuS = 0.0;
  double mainCpuS = 0.0;
  long draws = 0;
  double load1 = 0.0;
};

Figures theFigures[4] = {{"song_paused"},
                         {"song_playing"},
                         {"song_playing_full_screen"},
                         {"song_paused_full_screen"}};
std::string theError;

struct Sample {
  double wallMs;
  double processCpuS;
  double mainCpuMs;
  long draws;
};

// The karaoke pair in folder: its sound file's path, empty when it could not be written.
std::string WriteKaraokeSong(const std::string& folder) {
  const std::string mp3 = folder + "/Changing.mp3";
  const std::string command = "ffmpeg -nostdin -v error -y -f lavfi -i "
                              "'sine=frequency=440:sample_rate=44100:duration=" +
                              std::to_string(kSongSeconds) +
                              "' -ac 2 -c:a libmp3lame -b:a 128k '" + mp3 + "'";
  if (std::system(command.c_str()) != 0) return "";
  const kova::test::Rgb4 palette[8] = {{0, 0, 0},    {15, 0, 0}, {0, 15, 0},  {0, 0, 15},
                                       {15, 15, 15}, {8, 4, 2},  {15, 15, 0}, {0, 15, 15}};
  const int packets = kSongSeconds * kova::test::kCdgPacketsPerSecond;
  kova::test::CdgWriter cdg(packets);
  cdg.LoadColours(0, false, palette);
  for (int packet = 1; packet < packets; packet += 10) {
    cdg.MemoryPreset(packet, (packet - 1) / 75 % 2 == 0 ? 1 : 3);
  }
  FILE* f = std::fopen((folder + "/Changing.cdg").c_str(), "wb");
  if (!f) return "";
  const bool ok = std::fwrite(cdg.bytes().data(), 1, cdg.bytes().size(), f) == cdg.bytes().size();
  return std::fclose(f) == 0 && ok ? mp3 : "";
}

// Walks through the states on the main thread: each step is one single-shot timer, so
// nothing of the bench's own runs while a state is measured.
class Driver : public wxTimer {
 public:
  explicit Driver(std::string folder) : folder_(std::move(folder)) {}

  void Start() {
    After(kSettleMs, [this] { Load(); });
  }

  void Notify() override {
    auto step = std::move(next_);
    if (step) step();
  }

 private:
  void After(int ms, std::function<void()> step) {
    next_ = std::move(step);
    StartOnce(ms);
  }

  Sample Now() const {
    return {kova::platform::MonotonicMilliseconds(), ProcessCpuSeconds(),
            kova::platform::ThreadCpuMilliseconds(), counter_.draws};
  }

  void Measure(int state, std::function<void()> then) {
    const Sample start = Now();
    After(MeasureMs(), [this, state, start, then] {
      const Sample end = Now();
      Figures& f = theFigures[state];
      f.measured = true;
      f.wallS = (end.wallMs - start.wallMs) / 1000.0;
      f.processCpuS = end.processCpuS - start.processCpuS;
      f.mainCpuS = (end.mainCpuMs - start.mainCpuMs) / 1000.0;
      f.draws = end.draws - start.draws;
      double load[1] = {0.0};
      if (getloadavg(load, 1) == 1) f.load1 = load[0];
      then();
    });
  }

  void Load() {
    if (!videoGLFrame || !videoGLFrame->IsShown()) return Fail("no video window");
    const std::string song = WriteKaraokeSong(folder_);
    if (song.empty()) return Fail("cannot write the karaoke song (ffmpeg)");
    FDeck_LoadFile(wxString::FromUTF8(song.c_str()), nullptr, 0);
    loadStartedMs_ = kova::platform::MonotonicMilliseconds();
    WaitForLoad();
  }

  void WaitForLoad() {
    if (decks[0] && decks[0]->IsLoaded()) {
      After(kSettleMs, [this] { Measure(0, [this] { Play(); }); });
      return;
    }
    if (kova::platform::MonotonicMilliseconds() - loadStartedMs_ > kLoadGiveUpMs) {
      return Fail("the song did not load");
    }
    After(kPollMs, [this] { WaitForLoad(); });
  }

  void Play() {
    FDeck_PlayPause(1, 0, 0);
    After(kSettleMs, [this] { Measure(1, [this] { FullScreen(); }); });
  }

  void FullScreen() {
    videoGLFrame->ToggleFullScreen();
    After(kSettleMs, [this] { Measure(2, [this] { Pause(); }); });
  }

  void Pause() {
    FDeck_PlayPause(1, 0, 0);
    After(kSettleMs, [this] { Measure(3, [this] { Close(); }); });
  }

  void Fail(const char* why) {
    theError = why;
    Close();
  }

  void Close() {
    if (videoGLFrame && videoGLFrame->IsInFullScreen()) videoGLFrame->ToggleFullScreen();
    if (MainFrame) MainFrame->Close(true);
  }

  std::string folder_;
  DrawCounter counter_;
  std::function<void()> next_;
  double loadStartedMs_ = 0.0;
};

class BenchApp : public TarnvaleApp {
 public:
  explicit BenchApp(std::string folder) : folder_(std::move(folder)) {}
  bool OnInit() override {
    if (!TarnvaleApp::OnInit()) return false;
    driver_ = new Driver(folder_);
    driver_->Start();
    return true;
  }
  int OnExit() override {
    delete driver_;
    driver_ = nullptr;
    return TarnvaleApp::OnExit();
  }

 private:
  std::string folder_;
  Driver* driver_ = nullptr;
};

std::string theSongFolder;
wxAppConsole* CreateBenchApp() {
  return new BenchApp(theSongFolder);
}

void RunTheApplication(const char* program) {
  kova::bench::Installation installation("/tmp/kova-bench-video-window-XXXXXX");
  if (!installation.ok()) {
    theError = "no temporary installation";
    return;
  }
  unsetenv("KOVA_AUDIO");  // the system's audio, as a user's start has it
  theSongFolder = installation.root();
  const kova::bench::AnnouncedWindowManager windowManager;
  kova::test::ScriptedUiHooks hooks;  // the first-start questions and the exit question
  for (int i = 0; i < 8; ++i) hooks.QueueAnswer(wxYES);
  wxApp::SetInitializerFunction(CreateBenchApp);
  kova::platform::SkipToolkitGlProbe();
  kova::platform::DrawFramesInMemory();
  int argc = 1;
  char* argv[] = {const_cast<char*>(program), nullptr};
  wxEntry(argc, argv);
  if (theError.empty() && !theFigures[3].measured) theError = "the application ended early";
}

void ReportState(benchmark::State& state, const Figures& f) {
  if (!theError.empty() || !f.measured) {
    state.SkipWithError(theError.empty() ? "not measured" : theError.c_str());
    return;
  }
  for (auto _ : state) state.SetIterationTime(f.wallS);
  state.counters["cpu_pct"] = 100.0 * f.processCpuS / f.wallS;
  state.counters["main_cpu_pct"] = 100.0 * f.mainCpuS / f.wallS;
  state.counters["draws_s"] = f.draws / f.wallS;
  state.counters["load1"] = f.load1;
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  if (std::getenv("DISPLAY")) {
    RunTheApplication(argv[0]);
  } else {
    theError = "no display: run under xvfb-run";
  }
  for (const Figures& f : theFigures) {
    benchmark::RegisterBenchmark((std::string("BM_VideoWindow/") + f.name).c_str(),
                                 [&f](benchmark::State& state) { ReportState(state, f); })
        ->Iterations(1)
        ->UseManualTime()
        ->Unit(benchmark::kSecond);
  }
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
