// Leveller, compressor or look-ahead limiter: a gain that falls with the attack
// time and recovers with the release time, multiplicatively, towards the gain
// that keeps the level under the threshold. The application core keeps one, set
// to preset 2, as its master limiter.
#pragma once

#include <atomic>

#include "dsp/CEffect.h"

class CEffectDynamics : public CEffect {
 public:
  // Holds the values of preset 0 (leveller).
  CEffectDynamics(void* parent, CAudioSignalSource* source);

  void start() override;
  void clear() override;
  void process(float block[][2], int frames, float bpm) override;
  // Values in their own units: 0 preset (0 leveller, 1 compressor, 2 limiter;
  // others ignored), 1 attack ms, 2 release ms, 3 input gain dB, 4 threshold
  // dB, 5 ratio, 6 leveller target dB, 7 stored only.
  void setparam(int n, int value) override;
  int getparam(int n) override;

  // The fast 20 * log10(e) of the level detector; -318.7 for e <= 0.
  static float levelDb(float e);

  // Written by setparam on the interface thread, read by the audio thread at
  // the next block.
  std::atomic<float> inputGainDb{6.0f};
  std::atomic<float> inputGain{1.9952624f};
  std::atomic<float> makeupGain{1.0f};
  std::atomic<float> thresholdDb{-42.0f};
  std::atomic<float> ratio{1.0f};
  std::atomic<float> attackMs{5000.0f};
  std::atomic<float> releaseMs{35000.0f};
  std::atomic<float> storedParam7{15.0f};
  std::atomic<float> levellerTargetDb{-12.0f};
  std::atomic<int> leveller{1};
  std::atomic<int> lookAhead{0};

 private:
  // Makeup that brings an input at 0 dB out at 0 dB (compressor and limiter).
  void updateMakeup();
  void resetHistory();

  // Audio-thread state.
  float envelope_ = 0.0f;
  float level_ = 0.0f;
  float previousLeft_ = 0.0f;
  double targetGain_ = 1.0;
  double lastTargetGain_ = 1.0;
  double currentGain_ = 1.0;
  double gainStep_ = 1.0;
  int quietFrames_ = 0;
  // clear() may come from the interface thread (start) while a block runs; the
  // audio thread empties the history itself before its next block.
  std::atomic<bool> clearPending_{false};
};
