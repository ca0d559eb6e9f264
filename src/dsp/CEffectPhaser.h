// The phaser: the right channel delayed by 10 to 100 ms against the left.
//
// process runs on the audio thread; setparam, start, stop and clear may come
// from the interface thread. The read and write indexes and the filling state
// belong to the audio thread: the interface thread only asks for a restart, and
// the next processed block does it, so it never tears a block the audio thread
// is in the middle of.
#pragma once

#include <atomic>

#include "dsp/CEffect.h"

class CEffectPhaser : public CEffect {
 public:
  static constexpr int kLineLength = 22050;  // 0.5 s
  static constexpr int kMaxDelayMs = 500;

  CEffectPhaser(void* parent, CAudioSignalSource* source);
  ~CEffectPhaser() override;

  void start() override;
  void stop() override;
  void process(float block[][2], int frames, float bpm) override;
  // 0: delay of the right channel, 10 + 90 * value / 1000 ms. The delayed
  // channel plays dry until the line has been filled once.
  void setparam(int n, int value) override;
  // 0 gives the stored value, others 0.
  int getparam(int n) override;

  std::atomic<int> delayedChannel;  // 1 = right
  int sampleRate;
  int readIndex;
  std::atomic<int> delayMs;
  int lineLength;
  int writeIndex;
  int maxDelay;
  int filling;
  float* line;
  std::atomic<int> param0;

 private:
  std::atomic<int> restartPending_;
};
