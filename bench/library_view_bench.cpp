// The playlist view at the size of a large music collection.
//
// BM_PlaylistRedrawAtEnd: one whole redraw of the view's canvas over 100 000 lines
// scrolled to the last line (header, grid, the visible rows with their measured texts,
// bars). Motion redraws are followed by a 25 ms pause, so one redraw must stay well inside
// it (target: under 20 ms). Needs a display (run under xvfb-run).
#include <benchmark/benchmark.h>
#include <unistd.h>
#include <wx/app.h>
#include <wx/image.h>
#include <wx/init.h>
#include <wx/log.h>

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "BenchToolkit.h"
#include "common/QZPointerList.h"
#include "gui/QZAbstractList.h"
#include "gui/QZBrowsingSystem.h"
#include "gui/QZGuiCore.h"

namespace {

constexpr int kLines = 100000;

void BM_PlaylistRedrawAtEnd(benchmark::State& state) {
  if (!kova::bench::StartToolkit()) {
    state.SkipWithError("no display");
    return;
  }
  // A flat skin picture of its own.
  wxImage picture(1000, 700);
  picture.SetRGB(wxRect(0, 0, 1000, 700), 24, 24, 24);
  const std::string path = "/tmp/kova-bench-skin-" + std::to_string(getpid()) + ".png";
  picture.SaveFile(path, wxBITMAP_TYPE_PNG);
  auto* window = new QZMainWindow("bench", 0, 0, 960, 660, nullptr, 0);
  QZBaseWindow::loadSkinImage(path);
  window->skinChanged(1000, 700, 0, 0, -1, -1, 0, wxNullColour, wxNullColour);
  window->Show();

  auto* view = new CQZPlaylist(window, kQZControlPlaylist, -1);
  CQZParameterList params;
  const std::pair<const char*, const char*> attributes[] = {
      {"posx", "10"}, {"posy", "10"}, {"width", "900"}, {"height", "600"},
      {"headerbordercolor", "#C00000"}, {"headerfillcolor", "#303080"},
      {"headerfontcolor", "#FFFFFF"}, {"gridcolor", "#00C000"}, {"fontcolor", "#E0E0E0"},
      {"cursorcolor", "#000080"}, {"slidercolor", "#806000"}, {"fontname", "arial"},
      {"fontsize", "3"}};
  for (const auto& [name, value] : attributes) params.SetStr(name, value);
  view->RefreshCoordinates(&params);

  CQZAbstractList list;
  for (int i = 0; i < kLines; ++i) {
    TQZListElement line;
    line.columns[kColumnArtist] = wxString::Format("Artist %d", i % 977);
    line.columns[kColumnTitle] = wxString::Format("Title of the track number %d", i);
    line.columns[kColumnBpm] = "128.0";
    line.columns[kColumnTime] = "03:45";
    line.columns[kColumnAlbum] = wxString::Format("Album %d", i % 131);
    line.columns[kColumnFileName] = wxString::Format("/music/%06d.mp3", i);
    list.AddLine(&line, -1);
  }
  view->ChangeCurrentList(&list, 0);
  view->SetMainCursor(kLines - 1);
  for (auto _ : state) view->UpdateCanvas();
  state.counters["lines"] = kLines;

  view->ChangeCurrentList(nullptr, 0);
  window->Destroy();
  wxTheApp->ProcessPendingEvents();
  std::remove(path.c_str());
}

BENCHMARK(BM_PlaylistRedrawAtEnd)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
