#pragma once
// The video mixing window for tests: shown beyond the screen's edge over a skinned main
// window, its repaint thread stopped so the tests paint when they choose; picture sources
// of solid colours and deck positions that the tests set.

#include <GL/glew.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <functional>
#include <cstdint>
#include <cstring>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "dsp/CAudioSignalSource.h"
#include "fixtures/SkinnedWindows.h"
#include "gui/QZAppServices.h"
#include "gui/QZVideoPreviewFrame.h"
#include "gui/QZVideoSourceRenderer.h"

namespace videotest {

// A deck's position and length as the renderer reads them.
class DeckPosition : public CAudioSignalSource {
 public:
  float GetCurrentBPM() override { return 0.0f; }
  int GetCurrentPos() override { return pos.load(); }
  int GetLength() override { return length.load(); }
  void SetSeconds(double seconds) { pos.store(static_cast<int>(seconds * 44100.0)); }

  std::atomic<int> pos{0};
  std::atomic<int> length{30 * 44100};
};

struct Bgra {
  uint8_t b, g, r, a;
};

// Pictures of one solid colour each, one every `spacing` seconds from 0. Picture i has the
// colour colourOf(i). A seek goes to the first picture at or after the seek time. The
// pictures are written top half first, then (after giving up the processor) the bottom
// half, so an upload that overlapped a write would show two colours.
class SolidFrames : public QZVideoFrameSource {
 public:
  explicit SolidFrames(Bgra colour, double spacing = 0.04) : spacing_(spacing) {
    colourOf = [colour](int) { return colour; };
  }
  int GetEvents() const override { return events.load(); }
  void SetEvents(int e) override { events.store(e); }
  int IsKaraoke() const override { return karaoke.load(); }
  int GetFrameWidth() override { return width.load(); }
  int GetFrameHeight() override { return height.load(); }
  int GetSampleRate() override { return 44100; }
  int GetNextFrame(void* dst, double* time, int seekFrame) override {
    std::lock_guard<std::mutex> lock(mutex_);
    ++calls;
    if (seekFrame != -1) {
      seeks.push_back(seekFrame);
      next_ = static_cast<int>(std::ceil(seekFrame / 44100.0 / spacing_ - 1e-9));
    }
    const int w = width.load(), h = height.load();
    if (w <= 0 || h <= 0 || next_ >= pictures.load()) return 0;
    const Bgra c = colourOf(next_);
    auto* px = static_cast<Bgra*>(dst);
    const size_t half = static_cast<size_t>(w) * (h / 2);
    for (size_t i = 0; i < half; ++i) px[i] = c;
    std::this_thread::yield();
    for (size_t i = half; i < static_cast<size_t>(w) * h; ++i) px[i] = c;
    *time = next_ * spacing_;
    ++next_;
    return 1;
  }
  void SetSeekCallback(CDecoderVideo::SeekCallback cb, void* context) override {
    callback_.store(cb);
    context_.store(context);
  }
  void WithdrawSeekCallback(void* context) override {
    if (context_.load() == context) SetSeekCallback(nullptr, nullptr);
  }
  bool HasSeekCallback() const { return callback_.load() != nullptr; }
  // The deck's seek announcement, as the audio thread makes it.
  void AnnounceSeek(double seconds) {
    if (auto cb = callback_.load()) cb(context_.load(), static_cast<float>(seconds), 0);
  }
  int Calls() {
    std::lock_guard<std::mutex> lock(mutex_);
    return calls;
  }
  std::vector<int> Seeks() {
    std::lock_guard<std::mutex> lock(mutex_);
    return seeks;
  }

  std::function<Bgra(int)> colourOf;
  std::atomic<int> events{CDecoderVideo::kEventOpened};
  std::atomic<int> karaoke{1};
  std::atomic<int> width{400};
  std::atomic<int> height{300};
  std::atomic<int> pictures{1 << 20};

 private:
  std::mutex mutex_;
  int calls = 0;
  std::vector<int> seeks;
  int next_ = 0;
  double spacing_;
  std::atomic<CDecoderVideo::SeekCallback> callback_{nullptr};
  std::atomic<void*> context_{nullptr};
};

// The video window over a skinned main window, beyond the screen's edge.
class VideoWindowTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;
  // One paint of the output canvas without the swap, so the mix can be read back.
  bool PaintOutput();
  // The colour the output canvas drew at (x, y) of its client area (y from the top).
  wxColour OutputPixel(int x, int y);
  // Every pixel of the drawn view, RGB rows from the bottom.
  std::vector<uint8_t> OutputPixels(int& width, int& height);
  // Destroys the window (and with it the renderers) before the test's own sources go.
  void CloseVideoWindow();
  // The renderers for decks A and B made anew over the given sources.
  void UseRenderers(QZVideoFrameSource* a, CAudioSignalSource* positionA, QZVideoFrameSource* b,
                    CAudioSignalSource* positionB);

  std::unique_ptr<kova::test::ShownSkinnedFrame> main_;
  QZVideoPreviewFrame* video_ = nullptr;
};

}  // namespace videotest
