// The deck displays' cost on the main thread. Runs under a virtual display (bench/run.sh
// starts it with xvfb-run when there is none):
// - one waveform redraw of a 1440 x 100 display over a marked track, updatePos to canvas
//   (goal: median at most 0.4 ms, 2.4 % of a core at 60 redraws a second);
// - the deck controls' share of one display tick with two playing decks on the default
//   skin: both waveform displays, the ring button and the wheel of each deck, and the beat
//   lamps as auto-mix moves them (goal: median at most 1.0 ms, 2.6 % of a core at the
//   tick's 38 ms).
#include <benchmark/benchmark.h>
#include <libxml/parser.h>
#include <libxml/tree.h>
#include <wx/app.h>
#include <wx/bitmap.h>
#include <wx/dcmemory.h>
#include <wx/init.h>
#include <wx/log.h>

#include <clocale>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "BenchSkin.h"
#include "common/QZPointerList.h"
#include "gui/QZCanvasCairo.h"
#include "gui/QZGuiCore.h"
#include "gui/QZSoundDisplay.h"
#include "gui/QZSpecialControls.h"
#include "gui/QZStaticText.h"
#include "gui/QZTurnedPicture.h"

namespace {

using kova::bench::SkinElement;
using kova::bench::StartToolkit;


// A stripe of a track at 441 values a second: a level that moves, a beat mark every 0.5 s.
std::vector<float> MarkedStripe(int seconds) {
  std::vector<float> stripe(static_cast<size_t>(seconds) * 441);
  for (size_t i = 0; i < stripe.size(); ++i) {
    stripe[i] = 0.3f + 0.6f * static_cast<float>((i * 7919) % 100) / 100.0f;
    if (i % 220 == 0) stripe[i] = 55.0f;
  }
  return stripe;
}

struct Window {
  QZMainWindow* frame = nullptr;
  Window() {
    frame = new QZMainWindow("bench", 0, 0, 1440, 900, nullptr, 0);
    QZBaseWindow::loadSkinImage(kova::bench::kDefaultSkin + ".png");
    frame->skinChanged(1440, 900, 0, 0, -1, -1, 0, wxNullColour, wxNullColour);
    frame->Show();
  }
  ~Window() { frame->Destroy(); }
};

void BM_WaveformRedraw1440(benchmark::State& state) {
  if (!StartToolkit()) {
    state.SkipWithError("no display");
    return;
  }
  Window window;
  auto* display = new CQZSoundDisplay(window.frame, 365, 0);
  CQZParameterList params;
  params.SetInt("posx", 0);
  params.SetInt("posy", 0);
  params.SetInt("width", 1440);
  params.SetInt("height", 100);
  params.SetStr("datacolor", "#2EA8FF");
  params.SetStr("cuecolor", "#FFD23F");
  params.SetStr("loopcolor", "#3DDC84");
  params.SetStr("cursorcolor", "#FFFFFF");
  params.SetStr("fontcolor", "#8B93A1");
  display->RefreshCoordinates(&params);
  display->waveformData.zoom = 8;
  display->UpdateString("Artist - Title");
  std::vector<float> stripe = MarkedStripe(300);
  int position = 40000;
  for (auto _ : state) {
    display->updatePos(stripe.data(), position, static_cast<int>(stripe.size()), 1.0, 39000, 1, 0,
                       40200, 41000);
    position += 17;  // 38 ms of play at 441 values a second
    if (position > 100000) position = 40000;
  }
}
BENCHMARK(BM_WaveformRedraw1440)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

// The cairo part alone: the columns and marks of a 1440 x 100 view into pixel memory.
void BM_WaveformCairoOnly1440(benchmark::State& state) {
  const int w = 1440, h = 100;
  std::vector<uint8_t> pixels(static_cast<size_t>(w) * h * 4);
  cairo_surface_t* surface =
      cairo_image_surface_create_for_data(pixels.data(), CAIRO_FORMAT_ARGB32, w, h, w * 4);
  cairo_t* cr = cairo_create(surface);
  QZWaveformPrivateData d;
  resetWaveformPrivateData(&d);
  d.width = w;
  d.height = h;
  d.zoom = 8;
  d.cursorColumn = w / 3;
  d.dataColour[1] = 1.0f;
  d.cursorColour[0] = 1.0f;
  std::vector<float> stripe = MarkedStripe(300);
  int position = 40000;
  for (auto _ : state) {
    d.stripes = stripe.data();
    d.position = position;
    d.length = static_cast<int>(stripe.size());
    d.cue = 39000;
    updateWaveformDisplay(cr, &d, 1, 0);
    updateWaveformDisplayExtras(cr, &d);
    cairo_surface_flush(surface);
    position += 17;
    if (position > 100000) position = 40000;
  }
  cairo_destroy(cr);
  cairo_surface_destroy(surface);
}
BENCHMARK(BM_WaveformCairoOnly1440)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

void BM_DeckControlsTick(benchmark::State& state) {
  if (!StartToolkit()) {
    state.SkipWithError("no display");
    return;
  }
  Window window;
  struct Deck {
    CQZSoundDisplay* main;
    CQZSoundDisplay* alt;
    CSpecialWQButton* ring;
    CSpecialWheel* wheel;
    CSpecialBeatPos* lamps;
  };
  std::vector<Deck> decks;
  for (int d = 0; d < 2; ++d) {
    Deck deck{new CQZSoundDisplay(window.frame, 365, d), new CQZSoundDisplay(window.frame, 366, d),
              new CSpecialWQButton(window.frame, 189, d), new CSpecialWheel(window.frame, 192, d),
              new CSpecialBeatPos(window.frame, 194, d)};
    const std::pair<QZCustomControl*, const char*> placed[] = {{deck.main, "sd_deck"},
                                                               {deck.alt, "sd_deck_alt"},
                                                               {deck.ring, "deck_playlive"},
                                                               {deck.wheel, "deck_wheel"},
                                                               {deck.lamps, "deck_beatpos"}};
    for (const auto& [control, action] : placed) {
      CQZParameterList params;
      if (!SkinElement(action, d, params)) {
        state.SkipWithError("the default skin lacks a deck control");
        return;
      }
      control->RefreshCoordinates(&params);
    }
    deck.main->waveformData.zoom = 8;
    deck.alt->waveformData.zoom = 4;
    decks.push_back(deck);
  }
  std::vector<float> stripe = MarkedStripe(300);
  const int length = static_cast<int>(stripe.size());
  // Argument 0: every control (the figure); 1 to 4: the displays, ring buttons, wheels or
  // lamps alone, to see where the time goes.
  const int only = static_cast<int>(state.range(0));
  int tick = 0;
  for (auto _ : state) {
    for (int d = 0; d < 2; ++d) {
      const int position = 40000 + 17 * tick + 5000 * d;
      Deck& deck = decks[d];
      if (only == 0 || only == 1) {
        deck.main->updatePos(stripe.data(), position, length, 1.0, 39000, 0, 0, 0, 0);
        deck.alt->updatePos(stripe.data(), position, length, 1.0, 39000, 0, 0, 0, 0);
      }
      if (only == 0 || only == 2) deck.ring->UpdatePosition(1);
      if (only == 0 || only == 3) deck.wheel->UpdatePosition(position * 100 / 44100.0, 33);
      if (only == 0 || only == 4) deck.lamps->UpdatePosition((tick / 13) % 4);
    }
    ++tick;
  }
}
BENCHMARK(BM_DeckControlsTick)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true)
    ->DenseRange(0, 4);

// A deck's time read-out taking a new time, as it does every other display pass: laid out,
// measured and drawn on its canvas.
void BM_TimeReadOut(benchmark::State& state) {
  if (!StartToolkit()) {
    state.SkipWithError("no display");
    return;
  }
  Window window;
  auto* text = new CQZStaticText(window.frame, 0, 0);
  CQZParameterList params;
  if (!SkinElement("deck_elapsed", 0, params)) {
    state.SkipWithError("the default skin lacks a time read-out");
    return;
  }
  text->RefreshCoordinates(&params);
  int tenths = 0;
  for (auto _ : state) {
    ++tenths;
    text->SetCaption(wxString::Format("Elapsed  %02d:%02d.%d", tenths / 600 % 60, tenths / 10 % 60,
                                      tenths % 10));
  }
}
BENCHMARK(BM_TimeReadOut)->Unit(benchmark::kMicrosecond);

// The read-out's text alone: a new time measured and drawn in the default skin's read-out font
// on a canvas, argument 0 as digits and signs ("-02:31.7"), 1 with its label before them.
void BM_ReadOutText(benchmark::State& state) {
  if (!StartToolkit()) {
    state.SkipWithError("no display");
    return;
  }
  wxBitmap bitmap(160, 32, 24);
  wxMemoryDC dc(bitmap);
  const wxFont font = GetFontNameAndPointSize("sans", 5, 0, false, 1);
  const wxString label = state.range(0) == 1 ? "Elapsed  " : "-";
  QZTextLayout layout;
  int tenths = 0;
  for (auto _ : state) {
    ++tenths;
    layout.Set(dc, font, label + wxString::Format("%02d:%02d.%d", tenths / 600 % 60,
                                                  tenths / 10 % 60, tenths % 10));
    layout.Draw(dc, *wxWHITE, 4, 2);
  }
  state.counters["full_layouts"] =
      benchmark::Counter(layout.FullLayouts(), benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_ReadOutText)->Unit(benchmark::kMicrosecond)->DenseRange(0, 1);

// A platter the default skin's size turned over its background: argument 0 by the one-pass turn
// the jog wheel uses, 1 by cairo's own sampler under the same turn.
void BM_TurnPlatter(benchmark::State& state) {
  constexpr int kSide = 157;
  cairo_surface_t* platter = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, kSide, kSide);
  cairo_surface_t* canvas = cairo_image_surface_create(CAIRO_FORMAT_RGB24, kSide, kSide);
  cairo_t* cr = cairo_create(platter);
  cairo_arc(cr, kSide / 2.0, kSide / 2.0, kSide / 2.0 - 1, 0, 2 * M_PI);
  cairo_set_source_rgba(cr, 0.2, 0.3, 0.4, 0.9);
  cairo_fill(cr);
  cairo_destroy(cr);
  const bool byCairo = state.range(0) == 1;
  double degrees = 0;
  for (auto _ : state) {
    degrees += 7.7;
    const double radians = degrees * M_PI / 180;
    if (!byCairo) {
      PaintTurnedOver(canvas, platter, radians);
      continue;
    }
    cairo_t* turn = cairo_create(canvas);
    cairo_translate(turn, kSide / 2.0, kSide / 2.0);
    cairo_rotate(turn, radians);
    cairo_translate(turn, -kSide / 2.0, -kSide / 2.0);
    cairo_set_source_surface(turn, platter, 0, 0);
    cairo_paint(turn);
    cairo_destroy(turn);
  }
  cairo_surface_destroy(canvas);
  cairo_surface_destroy(platter);
}
BENCHMARK(BM_TurnPlatter)->Unit(benchmark::kMicrosecond)->DenseRange(0, 1);

}  // namespace

BENCHMARK_MAIN();
