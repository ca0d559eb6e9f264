// Flangers: a delay line read at a position that sweeps in a triangle between
// two bounds, with feedback; six variants give flanger, chorus-like and
// vibrato-like sounds.
//
// process runs on the audio thread; setparam, start, stop and clear may come
// from the interface thread. The delay lines, write and read indexes and the
// sweep position belong to the audio thread: the interface thread only asks for
// a reset, and the next processed block does it, so it never tears a block the
// audio thread is in the middle of.
#pragma once

#include <atomic>

#include "dsp/CEffect.h"

class CEffectFlangers : public CEffect {
 public:
  static constexpr int kLineLength = 11025;  // 0.25 s
  static constexpr int kMaxBaseDelayMs = 250;

  CEffectFlangers(void* parent, CAudioSignalSource* source);
  ~CEffectFlangers() override;

  // Re-applies the current variant's preset (which clears the delay lines),
  // then runs.
  void start() override;
  void stop() override;
  // Empties both delay lines and puts the sweep back in the middle of its
  // bounds.
  void clear() override;
  void process(float block[][2], int frames, float bpm) override;
  // 0: variant 0..5 (other values are only stored); 1: sweep rate 0..1000;
  // 2: feedback 0..1000 (variants 0 to 3).
  void setparam(int n, int value) override;
  // 1 and 2 give the stored values, others 0.
  int getparam(int n) override;

  // Applies one preset row with the source's current tempo.
  void SetEffectParams(int directPercent, int delayedPercent, int feedbackPercent, int baseDelayMs,
                       float depthMs, float rate);

  std::atomic<int> variant;
  int sampleRate;
  std::atomic<int> baseDelay;  // ms
  std::atomic<float> feedback;
  std::atomic<float> directGain;
  std::atomic<float> delayedGain;
  std::atomic<float> presetRate;
  std::atomic<float> depth;  // ms
  float* lineL;
  float* lineR;
  int lineLength;
  int writeIndex;
  int maxBaseDelay;
  int readA;
  int readB;
  // Sweep bounds, positions in the delay line: upper is the shortest delay.
  std::atomic<int> lower;
  std::atomic<int> upper;
  double position;
  // Positions per frame; the sign gives the direction.
  std::atomic<double> step;
  std::atomic<int> param1;
  std::atomic<int> param2;

 private:
  // The sweep step of variants 0 to 2 (tempo) and 4 (parameter 1) from the
  // current bounds and parameter 1.
  void updateTempoStep(int v);
  void updateFeedback(int v);
  void resetLines();

  std::atomic<int> resetPending_;
};
