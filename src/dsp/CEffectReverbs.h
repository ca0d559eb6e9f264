// Multi-tap delay with two variants: a three-tap room (variant 0) and an echo
// whose single tap follows the source's tempo (variant 1). Each channel's line
// is fed back through a one-pole smoother and cross-fed from the other channel.
#pragma once

#include <atomic>

#include "dsp/CEffect.h"
#include "dsp/QZEngineFormat.h"

class CEffectReverbs : public CEffect {
 public:
  // One preset tap: delay in ms and gain in percent.
  struct TEcho {
    int delayMs;
    float gainPercent;
  };

  static constexpr int kMaxTaps = 10;
  static constexpr int kLineLength = 2 * kEngineSecondFrames;
  static constexpr int kMaxDelayMs = 2000;

  // Selects variant 0 (room).
  CEffectReverbs(void* parent, CAudioSignalSource* source);
  ~CEffectReverbs() override;

  // Re-applies the echo preset (current tempo) when the variant is 1; clears
  // nothing otherwise.
  void start() override;
  void clear() override;
  void process(float block[][2], int frames, float bpm) override;
  // 0: variant (0 room, 1 echo, other values only stored); 1 and 2: preset
  // controls 0..1000.
  void setparam(int n, int value) override;
  int getparam(int n) override;

  // Applies a preset: nothing changes when tapCount is outside 0..kMaxTaps (or
  // taps is null with taps to read). Delays are limited to kMaxDelayMs; the
  // delay lines are cleared.
  void SetEffectParams(int inputPercent, int crossPercent, int echoPercent, int feedbackPercent,
                       int tapCount, TEcho* taps);

  // Delay of tap i in frames (1..kLineLength) and its gain, as applied.
  int tapDelayFrames(int i) const { return tapDelay_[i].load(std::memory_order_relaxed); }
  float tapGain(int i) const { return tapGain_[i].load(std::memory_order_relaxed); }
  int tapCount() const { return tapCount_.load(std::memory_order_relaxed); }

 private:
  void applyPreset();

  std::atomic<int> variant_{0};
  const int sampleRate_ = kEngineSampleRate;
  // A tap at delay n reads the line n frames behind the write index, which is
  // where the read index 88200 - n that starts with the write index at 0 lies.
  std::atomic<int> tapCount_{0};
  std::atomic<int> tapDelay_[kMaxTaps];
  std::atomic<float> tapGain_[kMaxTaps];
  std::atomic<float> inputGain_{0.0f};
  std::atomic<float> crossFeed_{0.0f};
  std::atomic<float> echoGain_{0.0f};
  std::atomic<float> feedback_{0.0f};
  // Audio-thread state.
  float* leftLine_;
  float* rightLine_;
  float leftState_ = 0.0f;
  float rightState_ = 0.0f;
  int writeIndex_ = 0;
  std::atomic<int> param1_{500};
  std::atomic<int> param2_{500};
  // Presets and clear() come from the interface thread; the audio thread
  // empties the lines itself before its next block.
  std::atomic<bool> clearPending_{false};
};
