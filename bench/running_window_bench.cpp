// What the running program costs while the user only watches it: the application started in
// this process as main starts it (the toolkit's OpenGL probe skipped, the same application
// object, the default skin, the system's audio, which is the "Null output" device on a
// machine without sound hardware, a fresh home folder), with its own display timer and event
// loop. Three states are measured for the same stretch of wall time each: both decks empty
// (once the fresh window rests), two generated tracks loaded and paused, both playing at +8 %
// with key lock. Each state is one
// row: its iteration time is the wall time measured, and the counters give
//   cpu_pct        the whole process's processor time per wall second, in % of one core;
//   main_cpu_pct   the main thread's part of it;
//   paints_s       paint events per second (every window of the program);
//   ticks_s        display passes per second;
//   tick_main_ms   main-thread processor time per display pass;
//   speed          the decks' mean playing speed (1.08 while playing, 0 otherwise).
// The main thread's figures hardly change with the load other programs put on the machine; the
// whole process's do more. KOVA_BENCH_SECONDS (2 to 20, default 20) shortens each stretch. On a
// bare virtual display the bench announces a window manager, as a desktop has one
// (BenchWindowManager.h; KOVA_BENCH_BARE_DISPLAY=1 measures without it).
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

#include "BenchDecks.h"
#include "BenchInstallation.h"
#include "BenchWindowManager.h"
#include "app/DeckControls.h"
#include "app/MainFunctions.h"
#include "app/QZHandlers.h"
#include "app/TarnvaleApp.h"
#include "dsp/QZSoundCore.h"
#include "fixtures/ScriptedUiHooks.h"
#include "gui/QZGuiCore.h"
#include "platform/Clock.h"
#include "platform/SystemInfo.h"
#include "platform/UiHooks.h"

namespace {

constexpr int kSettleMs = 3000;
// A fresh window's level meters fall away and hold their peaks for several seconds after the
// start: the empty state is measured once the window rests, which is when it shows no more than
// the processor meters' changes over a stretch of this length (at most kRestGiveUpMs after the
// start).
constexpr int kRestStretchMs = 2000;
constexpr long kRestPaints = 2;
constexpr int kRestGiveUpMs = 30000;
constexpr int kLoadGiveUpMs = 30000;
constexpr int kPollMs = 100;
// +8 %: the pitch slider's handler sets the deck's pitch to minus its position.
constexpr int kPitchSliderPlus8Percent = -800;

int MeasureMs() {
  const char* seconds = std::getenv("KOVA_BENCH_SECONDS");
  const int s = seconds ? std::atoi(seconds) : 20;
  return 1000 * std::clamp(s, 2, 20);
}

double ProcessCpuSeconds() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_utime.tv_sec + usage.ru_stime.tv_sec +
         (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// Counts paint events and display passes; every event of the program passes here.
class EventCounter : public wxEventFilter {
 public:
  EventCounter() { wxEvtHandler::AddFilter(this); }
  ~EventCounter() override { wxEvtHandler::RemoveFilter(this); }
  int FilterEvent(wxEvent& event) override {
    const wxEventType type = event.GetEventType();
    if (type == wxEVT_PAINT) {
      ++paints;
    } else if (type == wxEVT_MENU && event.GetId() == kQZCommandDisplayTick) {
      ++ticks;
    }
    return Event_Skip;
  }
  long paints = 0;
  long ticks = 0;
};

struct Figures {
  const char* name = "";
  bool measured = false;
  double wallS = 0.0;
  double processCpuS = 0.0;
  double mainCpuS = 0.0;
  long paints = 0;
  long ticks = 0;
  double speed = 0.0;
};

Figures theFigures[3] = {{"both_decks_empty"}, {"both_decks_paused"}, {"both_decks_playing"}};
std::string theError;

struct Sample {
  double wallMs;
  double processCpuS;
  double mainCpuMs;
  long paints;
  long ticks;
};

double MeanDeckSpeed() {
  double sum = 0.0;
  for (int d = 0; d < 2; ++d) {
    if (decks[d] && decks[d]->playing.load()) sum += decks[d]->currentSpeed.load();
  }
  return sum / 2.0;
}

// Walks through the states on the main thread: each step is one single-shot timer, so
// nothing of the bench's own runs while a state is measured.
class Driver : public wxTimer {
 public:
  explicit Driver(std::string folder) : folder_(std::move(folder)) {}

  void Start() {
    startedMs_ = kova::platform::MonotonicMilliseconds();
    After(kSettleMs, [this] { WaitForRest(); });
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
            kova::platform::ThreadCpuMilliseconds(), counter_.paints, counter_.ticks};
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
      f.paints = end.paints - start.paints;
      f.ticks = end.ticks - start.ticks;
      f.speed = MeanDeckSpeed();
      then();
    });
  }

  void WaitForRest() {
    const long before = counter_.paints;
    After(kRestStretchMs, [this, before] {
      const bool rests = counter_.paints - before <= kRestPaints;
      if (rests || kova::platform::MonotonicMilliseconds() - startedMs_ > kRestGiveUpMs) {
        Measure(0, [this] { LoadTracks(); });
      } else {
        WaitForRest();
      }
    });
  }

  void LoadTracks() {
    for (int deck = 0; deck < 2; ++deck) {
      const std::string track = folder_ + (deck == 0 ? "/a.wav" : "/b.wav");
      if (!bench_decks::WriteChordTrack(track, deck == 0 ? 220.0 : 246.9))
        return Fail("cannot write a track");
      FDeck_LoadFile(wxString::FromUTF8(track.c_str()), nullptr, deck);
    }
    loadStartedMs_ = kova::platform::MonotonicMilliseconds();
    WaitForLoad();
  }

  void WaitForLoad() {
    if (decks[0] && decks[1] && decks[0]->IsLoaded() && decks[1]->IsLoaded()) {
      After(kSettleMs, [this] { Measure(1, [this] { Play(); }); });
      return;
    }
    if (kova::platform::MonotonicMilliseconds() - loadStartedMs_ > kLoadGiveUpMs) {
      return Fail("the tracks did not load");
    }
    After(kPollMs, [this] { WaitForLoad(); });
  }

  void Play() {
    for (int deck = 0; deck < 2; ++deck) {
      kova::app::MoveSliderTo("deck_pitch", deck, kPitchSliderPlus8Percent);
      FDeck_KeyLock(1, 0, deck);
      FDeck_PlayPause(1, 0, deck);
    }
    After(kSettleMs, [this] { Measure(2, [this] { Close(); }); });
  }

  void Fail(const char* why) {
    theError = why;
    Close();
  }

  void Close() {
    if (MainFrame) MainFrame->Close(true);
  }

  std::string folder_;
  EventCounter counter_;
  std::function<void()> next_;
  double startedMs_ = 0.0;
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

std::string theTrackFolder;
wxAppConsole* CreateBenchApp() {
  return new BenchApp(theTrackFolder);
}

void RunTheApplication(const char* program) {
  kova::bench::Installation installation("/tmp/kova-bench-running-XXXXXX");
  if (!installation.ok()) {
    theError = "no temporary installation";
    return;
  }
  unsetenv("KOVA_AUDIO");  // the system's audio, as a user's start has it
  theTrackFolder = installation.root();
  const kova::bench::AnnouncedWindowManager windowManager;
  kova::test::ScriptedUiHooks hooks;  // the first-start questions and the exit question
  for (int i = 0; i < 8; ++i) hooks.QueueAnswer(wxYES);
  wxApp::SetInitializerFunction(CreateBenchApp);
  kova::platform::SkipToolkitGlProbe();
  kova::platform::DrawFramesInMemory();
  int argc = 1;
  char* argv[] = {const_cast<char*>(program), nullptr};
  wxEntry(argc, argv);
  if (theError.empty() && !theFigures[2].measured) theError = "the application ended early";
}

void ReportState(benchmark::State& state, const Figures& f) {
  if (!theError.empty() || !f.measured) {
    state.SkipWithError(theError.empty() ? "not measured" : theError.c_str());
    return;
  }
  for (auto _ : state) state.SetIterationTime(f.wallS);
  state.counters["cpu_pct"] = 100.0 * f.processCpuS / f.wallS;
  state.counters["main_cpu_pct"] = 100.0 * f.mainCpuS / f.wallS;
  state.counters["paints_s"] = f.paints / f.wallS;
  state.counters["ticks_s"] = f.ticks / f.wallS;
  state.counters["tick_main_ms"] = f.ticks > 0 ? 1000.0 * f.mainCpuS / f.ticks : 0.0;
  state.counters["speed"] = f.speed;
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
    benchmark::RegisterBenchmark((std::string("BM_RunningWindow/") + f.name).c_str(),
                                 [&f](benchmark::State& state) { ReportState(state, f); })
        ->Iterations(1)
        ->UseManualTime()
        ->Unit(benchmark::kSecond);
  }
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
