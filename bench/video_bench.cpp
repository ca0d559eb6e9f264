// Time of one paint of the video mixing window's output canvas (milliseconds, printed
// only: the figure is the software rasteriser's under the virtual display): a new 400 x 300
// picture uploaded for each of decks A and B and the two drawn crossfaded, as a playing
// pair of karaoke decks makes every paint. Needs a display (bench/run.sh starts a virtual
// one when there is none).
#include <benchmark/benchmark.h>
#include <wx/app.h>
#include <wx/init.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "BenchToolkit.h"
#include "dsp/CAudioSignalSource.h"
#include "gui/QZVideoPreviewFrame.h"
#include "gui/QZVideoSourceRenderer.h"

namespace {

// A deck at a position the benchmark moves on every paint.
class BenchDeck : public CAudioSignalSource {
 public:
  float GetCurrentBPM() override { return 0.0f; }
  int GetCurrentPos() override { return pos.load(); }
  int GetLength() override { return 3600 * 44100; }
  std::atomic<int> pos{0};
};

// Solid pictures, one every 1/25 s, each a little brighter than the last.
class BenchPictures : public QZVideoFrameSource {
 public:
  int GetEvents() const override { return events.load(); }
  void SetEvents(int e) override { events.store(e); }
  int IsKaraoke() const override { return 1; }
  int GetFrameWidth() override { return 400; }
  int GetFrameHeight() override { return 300; }
  int GetSampleRate() override { return 44100; }
  int GetNextFrame(void* dst, double* time, int seekFrame) override {
    memset(dst, next_ & 0xFF, 400 * 300 * 4);
    *time = next_ / 25.0;
    ++next_;
    return 1;
  }
  void SetSeekCallback(CDecoderVideo::SeekCallback, void*) override {}
  void WithdrawSeekCallback(void*) override {}
  std::atomic<int> events{CDecoderVideo::kEventOpened};

 private:
  int next_ = 0;
};

void BM_VideoPaint(benchmark::State& state) {
  static const bool toolkit = kova::bench::StartToolkit();
  if (!toolkit) {
    state.SkipWithError("no display");
    return;
  }
  CVideoSourceRenderer::SetDecodingThreadEnabled(0);
  QZVideoPreviewFrame* frame = QZVideoPreviewFrame::Create(nullptr, 1, 1);
  frame->StopRepaintThread();
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (!frame->IsShownOnScreen() && std::chrono::steady_clock::now() < until) {
    wxTheApp->Yield(true);
  }
  QZGLCanvas* canvas = frame->GetOutputCanvas();
  if (!canvas->RenderScene(1.0 / 60.0)) {
    state.SkipWithError("no OpenGL drawing");
    frame->Destroy();
    return;
  }
  BenchPictures pictures[2];
  BenchDeck decks[2];
  for (int i = 0; i < 2; ++i) {
    delete VideoSourceRenderer[i];
    VideoSourceRenderer[i] = new CVideoSourceRenderer(i, &pictures[i], &decks[i]);
  }
  canvas->RenderScene(1.0 / 60.0);  // the opens are taken up
  alpha_video_crossfader = 0.5;
  int paints = 0;
  double paintSeconds = 0.0;
  for (auto _ : state) {
    state.PauseTiming();
    for (int i = 0; i < 2; ++i) {
      decks[i].pos.store(static_cast<int>(paints * 44100 / 25));
      VideoSourceRenderer[i]->DVThreadFunction();
    }
    ++paints;
    state.ResumeTiming();
    const auto start = std::chrono::steady_clock::now();
    canvas->Render(1.0 / 60.0);
    paintSeconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  }
  state.counters["paint_ms"] = paints ? 1000.0 * paintSeconds / paints : 0.0;
  canvas->RenderScene(1.0 / 60.0);
  canvas->ReleaseRenderers();
  frame->Destroy();
  wxTheApp->ProcessIdle();
}
BENCHMARK(BM_VideoPaint)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
