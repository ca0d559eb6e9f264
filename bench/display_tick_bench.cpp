// One display pass of the started application with both decks playing: the default skin at
// 1440 x 900, the test audio device (its periods run between the passes, outside the
// timing), two 30-second tracks playing on decks A and B, and the waveform displays, ring
// buttons, wheels and beat lamps placed from the skin when the control set has none of its
// own. The display timer is stopped, so every pass is one the benchmark runs. The figure to
// reach: well under the 38 ms between passes (10 ms, a quarter of it).
#include <benchmark/benchmark.h>
#include <libxml/parser.h>
#include <stdlib.h>
#include <unistd.h>
#include <wx/app.h>
#include <wx/init.h>
#include <wx/log.h>

#include <clocale>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "BenchDecks.h"
#include "BenchInstallation.h"
#include "BenchSkin.h"
#include "app/MainFunctions.h"
#include "common/QZActions.h"
#include "common/QZMultiTasking.h"
#include "common/QZPointerList.h"
#include "dsp/QZSoundCore.h"
#include "fixtures/ScriptedUiHooks.h"
#include "gui/QZGuiCore.h"
#include "gui/QZSoundDisplay.h"
#include "gui/QZSpecialControls.h"
#include "platform/AudioDevicesTest.h"
#include "platform/DisplayModes.h"
#include "platform/UiHooks.h"

namespace {

using kova::bench::SkinElement;
using kova::bench::StartToolkit;

// Places a control of the deck from the skin when the control set made none.
template <typename Control>
void PlaceDeckControl(const char* action, int deck) {
  const int id = GetActionIndex(action);
  const int entry = GetActionControlIndex(id, deck);
  if (QZBaseWindow::Controls[entry]) return;
  CQZParameterList params;
  if (!SkinElement(action, deck, params)) return;
  auto* control = new Control(MainFrame, id, deck);
  control->RefreshCoordinates(&params);
  QZBaseWindow::Controls[entry] = control;
}

void BM_DisplayPassBothDecksPlaying(benchmark::State& state) {
  if (!StartToolkit()) {
    state.SkipWithError("no display: run under xvfb-run");
    return;
  }
  kova::bench::Installation installation("/tmp/kova-bench-tick-XXXXXX");
  if (!installation.ok()) {
    state.SkipWithError("no temporary installation");
    return;
  }
  kova::test::ScriptedUiHooks hooks;  // nothing modal can hold the run
  auto devices = std::make_unique<kova::platform::TestAudioDevices>();
  kova::platform::TestAudioDevices* audio = devices.get();
  const kova::platform::AudioDeviceId device = devices->AddDevice(kova::platform::TestAudioDeviceConfig());
  kova::platform::ReplaceSystemAudioDevices(std::move(devices));
  kova::platform::FakeDisplays screen(kova::platform::DisplayMode{1440, 900, 24, 60});
  if (!RunApplicationStart() || !MainFrame) {
    state.SkipWithError("the application did not start");
    return;
  }
  delete afisThread;  // every pass is one the benchmark runs
  afisThread = nullptr;
  for (int deck = 0; deck < 2; ++deck) {
    PlaceDeckControl<CQZSoundDisplay>("sd_deck", deck);
    PlaceDeckControl<CQZSoundDisplay>("sd_deck_alt", deck);
    PlaceDeckControl<CSpecialWQButton>("deck_playlive", deck);
    PlaceDeckControl<CSpecialWheel>("deck_wheel", deck);
    PlaceDeckControl<CSpecialBeatPos>("deck_beatpos", deck);
  }

  bool loaded = true;
  for (int deck = 0; deck < 2; ++deck) {
    const std::string track = installation.root() + (deck == 0 ? "/a.wav" : "/b.wav");
    loaded = loaded && bench_decks::WriteChordTrack(track, deck == 0 ? 220.0 : 246.9);
    loaded = loaded && decks[deck]->OpenFileName(wxString::FromUTF8(track.c_str()), 0, nullptr, 0);
  }
  // The decks' own disk threads load the tracks.
  for (int wait = 0; wait < 3000 && !(decks[0]->IsLoaded() && decks[1]->IsLoaded()); ++wait) {
    usleep(10000);
  }
  if (!loaded || !decks[0]->IsLoaded() || !decks[1]->IsLoaded()) {
    state.SkipWithError("the tracks did not load");
    return;
  }
  for (int deck = 0; deck < 2; ++deck) decks[deck]->PlayPause(1);
  for (int pass = 0; pass < 20; ++pass) UpdatingGUICallback(MainFrame);  // the load events

  int passes = 0;
  for (auto _ : state) {
    state.PauseTiming();
    audio->Pump(3);  // about 38 ms of play at 512 frames a period
    audio->ClearCapturedOutput(device);
    for (int deck = 0; deck < 2; ++deck) {
      if (decks[deck]->GetPosition() > 44100.0 * (bench_decks::kTrackSeconds - 3)) {
        decks[deck]->SetPositionAsync(44100.0);
      }
    }
    state.ResumeTiming();
    UpdatingGUICallback(MainFrame);
    ++passes;
  }
  state.counters["playing"] = decks[0]->playing.load() + decks[1]->playing.load();
  state.counters["passes"] = passes;

  hooks.QueueAnswer(wxYES);
  MainFrame->Close(true);
  for (int i = 0; i < 20; ++i) wxTheApp->Yield(true);
}

BENCHMARK(BM_DisplayPassBothDecksPlaying)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(200)
    ->Repetitions(3)
    ->ReportAggregatesOnly(true);

}  // namespace

BENCHMARK_MAIN();
