/*
 * Splits interleaved stereo into three bands, scales each by a gliding gain and sums them back in
 * place. Setters publish a target factor and then raise a change count. The audio thread checks
 * that count once per slice and, when it has moved, works out a new per-float step from wherever
 * the current factor stands, so a change in mid-glide continues without a jump.
 */
#include "dsp/CEffectEqualizerIIR.h"

#include <cmath>

#include "common/QZCommonDsp.h"
#include "platform/RealtimeCheck.h"

CEffectEqualizerIIR::CEffectEqualizerIIR(void* parent, CAudioSignalSource* source)
    : CEffect(parent, source),
      filters_{CIIRFilterBessel(0), CIIRFilterBessel(1), CIIRFilterBessel(2)} {
  for (int b = 0; b < kBands; ++b) {
    bandBuffer_[b] = new float[2 * kEffectMaxFrames]();
    level_[b].store(0.0f, std::memory_order_relaxed);
    targetFactor_[b].store(1.0, std::memory_order_relaxed);
    targetChanges_[b].store(0, std::memory_order_relaxed);
    currentFactor_[b] = 1.0;
    stepFactor_[b] = 1.0;
    currentGain_[b] = 1.0f;
  }
  // Moves each change count to 1 while the seen count is still 0, so the first slice designs a
  // glide from factor 1 (gain 0) to factor 2 (gain 1).
  for (int b = 1; b <= kBands; ++b) setparam(b, 0);
}

CEffectEqualizerIIR::~CEffectEqualizerIIR() {
  for (float* buffer : bandBuffer_) delete[] buffer;
}

void CEffectEqualizerIIR::start() {
  clear();
  CEffect::start();
}

void CEffectEqualizerIIR::clear() {}

int CEffectEqualizerIIR::allowdrywetmix() {
  return 0;
}

void CEffectEqualizerIIR::setparam(int n, int value) {
  if (n < 1 || n > kBands) return;
  const int b = n - 1;
  const float level = value < kKillThresholdDb ? kKillLevelDb : static_cast<float>(value);
  level_[b].store(level, std::memory_order_relaxed);
  // The added 1 keeps the factor above zero, so a multiplicative glide can leave or approach
  // silence: 0 dB gives 2, and -35 counts as -100 dB and gives 1.00001.
  targetFactor_[b].store(std::pow(10.0, level / 20.0) + 1.0, std::memory_order_relaxed);
  targetChanges_[b].fetch_add(1, std::memory_order_release);
}

int CEffectEqualizerIIR::getparam(int) {
  return 0;
}

void CEffectEqualizerIIR::process(float block[][2], int frames, float) {
  KOVA_AUDIO_THREAD_CODE();
  if (!running.load(std::memory_order_relaxed) || !block || frames <= 0) return;
  float* samples = &block[0][0];
  for (int done = 0; done < frames; done += kEffectMaxFrames) {
    const int slice = frames - done < kEffectMaxFrames ? frames - done : kEffectMaxFrames;
    processSlice(samples + 2 * done, 2 * slice);
  }
}

void CEffectEqualizerIIR::processSlice(float* samples, int count) {
  double target[kBands];
  for (int b = 0; b < kBands; ++b) {
    filters_[b].process(samples, bandBuffer_[b], count);
    // Acquire pairs with the release in setparam: a count seen here guarantees a target at least
    // as new.
    const uint32_t changes = targetChanges_[b].load(std::memory_order_acquire);
    target[b] = targetFactor_[b].load(std::memory_order_relaxed);
    if (changes != seenChanges_[b]) {
      seenChanges_[b] = changes;
      stepFactor_[b] = calculate_mul_coefficient(currentFactor_[b], target[b], kGlideFloats);
    }
  }
  for (int i = 0; i < count; ++i) {
    float out = 0.0f;
    for (int b = 0; b < kBands; ++b) {
      double& current = currentFactor_[b];
      // Exact comparison works because arrival assigns the target itself.
      if (current != target[b]) {
        current *= stepFactor_[b];
        const bool rising = stepFactor_[b] > 1.0;
        if (rising ? current > target[b] : current < target[b]) current = target[b];
        // A step that rounds to 1 would never arrive.
        if (stepFactor_[b] == 1.0) current = target[b];
        currentGain_[b] = static_cast<float>(current - 1.0);
      }
      out += currentGain_[b] * bandBuffer_[b][i];
    }
    samples[i] = out;
  }
}
