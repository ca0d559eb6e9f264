// The three-band kill equaliser of every mixer channel: the block is split by
// the low, mid and high Bessel band filters and summed back with one gain per
// band. A level change glides multiplicatively over 220 floats (110 frames).
#pragma once

#include <atomic>
#include <cstdint>

#include "dsp/CEffect.h"
#include "dsp/QZIIRFilters.h"

class CEffectEqualizerIIR : public CEffect {
 public:
  static constexpr int kBands = 3;
  // Levels below this many dB count as the kill level.
  static constexpr int kKillThresholdDb = -34;
  static constexpr float kKillLevelDb = -100.0f;
  static constexpr int kGlideFloats = 220;

  // Every band at 0 dB; the bands glide in from gain 0 once started.
  CEffectEqualizerIIR(void* parent, CAudioSignalSource* source);
  ~CEffectEqualizerIIR() override;

  void start() override;
  void clear() override;
  // The mixer drives the equaliser directly; it never mixes dry and wet.
  int allowdrywetmix() override;
  // Blocks longer than kEffectMaxFrames are filtered in slices of that size.
  void process(float block[][2], int frames, float bpm) override;
  // 1, 2, 3: level of the low, mid and high band in dB.
  void setparam(int n, int value) override;
  int getparam(int n) override;

  // Level in dB of band 0..2, as set (kKillLevelDb when killed).
  float bandLevelDb(int band) const { return level_[band].load(std::memory_order_relaxed); }

 private:
  void processSlice(float* samples, int count);

  CIIRFilterBessel filters_[kBands];
  float* bandBuffer_[kBands];
  std::atomic<float> level_[kBands];
  // The target factor 10^(dB/20) + 1 with a count of the changes: the audio
  // thread designs the glide from its current factor when the count moves.
  std::atomic<double> targetFactor_[kBands];
  std::atomic<uint32_t> targetChanges_[kBands];
  // Audio-thread state.
  uint32_t seenChanges_[kBands] = {};
  double currentFactor_[kBands];
  double stepFactor_[kBands];
  float currentGain_[kBands];
};
