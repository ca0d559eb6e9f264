// Two bit-depth reducers that differ only in their range: each sample, read as
// a 24-bit value, loses its lowest k bits. The amount 0 keeps 10 bits; 1000
// keeps 2 bits (CEffectBitCrusher) or 1 bit (CEffectBeatSplice). Both start at
// the heaviest reduction until their parameter is set.
#pragma once

#include <atomic>

#include "dsp/CEffect.h"

class CEffectBitReducer : public CEffect {
 public:
  void start() override;
  void clear() override;
  int allowdrywetmix() override;
  void process(float block[][2], int frames, float bpm) override;
  // 0: amount 0..1000.
  void setparam(int n, int value) override;
  int getparam(int n) override;

  int clearedBits() const { return clearedBits_.load(std::memory_order_relaxed); }

 protected:
  // span: cleared bits above 14 at the amount 1000; most: the largest count.
  CEffectBitReducer(void* parent, CAudioSignalSource* source, float span, int most);

 private:
  const float scale_ = 8388608.0f;  // 2^23
  const float span_;
  const int most_;
  std::atomic<int> clearedBits_{0};
  std::atomic<int> mask_{-1};
  std::atomic<int> param0_{0};
};

class CEffectBitCrusher : public CEffectBitReducer {
 public:
  CEffectBitCrusher(void* parent, CAudioSignalSource* source);
};

class CEffectBeatSplice : public CEffectBitReducer {
 public:
  CEffectBeatSplice(void* parent, CAudioSignalSource* source);
};

// One sample through a reducer with this mask: the nearest integer of
// x * scale, its lowest bits cleared, scaled back. Samples whose scaled value
// lies beyond the 32-bit range saturate there; a sample that is not a number
// gives 0.
float BitReduceSample(float x, float scale, int mask);
