// The analyser's stripe and tempo: the stripe samples the track's 132..215 Hz
// band every 100 frames; the tempo comes from autocorrelating an onset signal
// made from the stripe, refined by walking the beats, which also places the beat
// marks.
#pragma once

#include <vector>

#include "dsp/QZAudioDetection.h"
#include "dsp/QZIIRFilters.h"

class QZAudioDetectionOndrel : public QZAudioDetection {
 public:
  QZAudioDetectionOndrel();
  ~QZAudioDetectionOndrel() override;

  // The tempo of the last finished track; 0 when none was found (tracks shorter
  // than 10 seconds).
  float getAverageBPM() override;
  // The same value at every frame.
  float getBPM(int frame) override;
  void resetInternal() override;
  void processInternal(float* mono, int frames, float* stripe) override;
  int detectAudioFeaturesInternal(float* stripe, int count) override;

  // The tempo search over the onset signal w (n = 441 * (seconds - 1) values,
  // followed by zeros) of a stripe s of count values. rangeMode 0 searches 76..150
  // BPM, -1 56..100, -2 101..195, any other m m - 1..m + 1. Marks beats into s.
  // 0 for tracks shorter than 10 seconds.
  float SearchTempo(std::vector<float>& w, float* s, int count, int seconds, int rangeMode);

  // Places beat marks between from and to (recursive); returns the tempo the
  // outermost walks measured, else bpm.
  float MarkBeatOffsets(const float* w, float bpm, int from, int to, float* s, int count);
  // Walks the beats forward from start to end; returns the energy found on them.
  // measuredBpm gets the walked tempo (-1 for short walks), restart the index to
  // continue marking from after a marking walk gave up (-1 when it did not).
  double GetBeatOffsetEstimation(const float* w, float bpm, float start, float end, float level,
                                 int mark, float& measuredBpm, int& restart, float* s, int count);
  // The same walking backward from start down to end.
  double GetBeatOffsetEstimationReverse(const float* w, float bpm, float start, float end,
                                        float level, int mark, float& measuredBpm, int& restart,
                                        float* s, int count);

  // The rectified, smoothed and differentiated stripe (see the .cpp); n values.
  void ComputeOnsetSignal(const float* s, int n, float* w) const;

 private:
  double WalkBeats(int dir, const float* w, float bpm, float start, float end, float level,
                   int mark, float& measuredBpm, int& restart, float* s, int count);

  CIIRFilter lowPass_;
  CIIRFilter highPass_;
  float bpm_ = 0.0f;
  double kernel_[66];
  double bpmSum_ = 0.0;
  int bpmCount_ = 0;
};
