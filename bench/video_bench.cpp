// Time of one paint of the video mixing window's output canvas (milliseconds, printed
// only: the figure is the software rasteriser's under the virtual display): a new 400 x 300
// picture uploaded for each of decks A and B and the two drawn crossfaded, as a playing
// pair of karaoke decks makes every paint. Needs a display (bench/run.sh starts a virtual
// one when there is none).
//
// And what a karaoke song's pictures cost while it plays with the video window open: every
// picture of ten seconds of a song's CD+G screen decoded and scaled to the window's 400 x 300
// pixels, as the decoding thread does it, by FFmpeg's bilinear scaler (the baseline: how every
// picture was scaled before) and by the karaoke scaler. core_percent is the share of one core
// the song's pictures take while it plays.
#include <benchmark/benchmark.h>
#include <wx/app.h>
#include <wx/init.h>

#include <atomic>
#include <chrono>
#include <ctime>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "BenchToolkit.h"
#include "codecs/QZPictureScaler.h"
#include "fixtures/CdgPictures.h"
#include "fixtures/CdgWriter.h"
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

// ---- A karaoke song's pictures --------------------------------------------------------------

constexpr int kSongSeconds = 10;

// Ten seconds of a song's CD+G screen in a file of its own: its palette, the screen cleared,
// then words drawn tile by tile in two colours at every other packet, a new palette and a
// cleared screen every few seconds. Answers its path ("" when it cannot be written).
std::string WriteASongsScreen() {
  char folder[] = "/tmp/kova-video-bench-XXXXXX";
  if (!mkdtemp(folder)) return "";
  const std::string path = std::string(folder) + "/Song.cdg";
  const int packets = kSongSeconds * kova::test::kCdgPacketsPerSecond;
  kova::test::CdgWriter cdg(packets);
  const kova::test::Rgb4 colours[8] = {{0, 0, 2}, {15, 15, 15}, {15, 0, 0}, {0, 15, 0},
                                       {0, 0, 15}, {15, 15, 0},  {8, 4, 2},  {0, 15, 15}};
  const kova::test::Rgb4 others[8] = {{2, 0, 0},  {0, 15, 15}, {15, 0, 15}, {9, 9, 9},
                                      {4, 8, 12}, {15, 8, 0},  {1, 14, 3},  {7, 0, 7}};
  for (int packet = 0, i = 0; packet < packets; packet += 2, ++i) {
    if (packet % (4 * kova::test::kCdgPacketsPerSecond) == 0) {
      cdg.LoadColours(packet, false, (packet / 1200) % 2 ? others : colours);
      cdg.MemoryPreset(packet + 1, 0);
      continue;
    }
    uint8_t bits[12];
    for (int b = 0; b < 12; ++b) bits[b] = static_cast<uint8_t>((i * 7 + b * 13) & 0x3F);
    cdg.TileBlock(packet, 0, 1 + i % 7, 2 + (i / 46) % 14, 2 + i % 46, bits);
  }
  std::ofstream(path, std::ios::binary) << cdg.bytes();
  return path;
}

const std::string& SongsScreen() {
  static const std::string path = WriteASongsScreen();
  return path;
}

double ThreadCpuSeconds() {
  timespec now{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) + now.tv_nsec / 1e9;
}

// Every picture of the song decoded and scaled by scale, once per iteration.
template <typename Scale>
void SongPictures(benchmark::State& state, Scale scale) {
  if (SongsScreen().empty()) {
    state.SkipWithError("the song cannot be written");
    return;
  }
  constexpr int kWidth = CDecoderVideo::kKaraokeWidth, kHeight = CDecoderVideo::kKaraokeHeight;
  std::vector<uint8_t> slot(static_cast<size_t>(kWidth) * kHeight * 4);
  long pictures = 0;
  const double cpuBefore = ThreadCpuSeconds();
  for (auto _ : state) {
    kova::test::CdgPictures song(SongsScreen());
    while (const AVFrame* picture = song.Next()) {
      scale(*picture, slot.data(), kWidth, kHeight);
      benchmark::DoNotOptimize(slot.data());
      ++pictures;
    }
  }
  state.counters["pictures_per_s_of_song"] =
      static_cast<double>(pictures) / state.iterations() / kSongSeconds;
  // The processor's time per second of the song, in hundredths.
  state.counters["core_percent"] =
      100.0 * (ThreadCpuSeconds() - cpuBefore) / (static_cast<double>(state.iterations()) * kSongSeconds);
}

void BM_KaraokeSongPictures_FfmpegScalingBaseline(benchmark::State& state) {
  SwsContext* scaler = nullptr;
  SongPictures(state, [&scaler](const AVFrame& picture, uint8_t* dst, int width, int height) {
    kova::test::ScaleWithFfmpeg(scaler, picture, dst, width, height);
  });
  sws_freeContext(scaler);
}
BENCHMARK(BM_KaraokeSongPictures_FfmpegScalingBaseline)->Unit(benchmark::kMillisecond);

void BM_KaraokeSongPictures_KaraokeScaler(benchmark::State& state) {
  CPictureScaler scaler;
  SongPictures(state, [&scaler](const AVFrame& picture, uint8_t* dst, int width, int height) {
    scaler.Scale(picture.data[0], picture.linesize[0], picture.width, picture.height,
                 reinterpret_cast<const uint32_t*>(picture.data[1]), dst, width * 4, width,
                 height);
  });
}
BENCHMARK(BM_KaraokeSongPictures_KaraokeScaler)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
