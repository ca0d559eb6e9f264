/*
 * Scales each frame by the input gain, turns its mono level into dB and derives a target gain from
 * that according to the mode. A running gain then closes in on the target by constant ratio steps
 * and scales both channels alike. The settings are atomics that setparam writes and process reads
 * once per block, while the envelope and running gain are touched by process alone. clear only
 * raises a flag; the next process call empties the history before it handles any audio.
 */
#include "dsp/CEffectDynamics.h"
#include "platform/RealtimeCheck.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>

namespace {

constexpr float kSilentDb = -318.7f;
// At or below this many dB a gain is taken as 0 (10^(v/20) would underflow).
constexpr float kZeroGainDb = -318.8f;
// The leveller lets the gain return to 1 after 4 s without a frame over the
// threshold.
constexpr int kLevellerHoldFrames = 176401;
// About 0.27 ms at 44100 frames per second.
constexpr int kLookAheadFrames = 12;

}  // namespace

CEffectDynamics::CEffectDynamics(void* parent, CAudioSignalSource* source)
    : CEffect(parent, source) {}

void CEffectDynamics::start() {
  clear();
  CEffect::start();
}

void CEffectDynamics::clear() {
  clearPending_.store(true, std::memory_order_release);
}

// Called from process only, which keeps these plain fields on one thread. With target and last
// target equal, no new step is computed until the target moves.
void CEffectDynamics::resetHistory() {
  targetGain_ = lastTargetGain_ = currentGain_ = gainStep_ = 1.0;
  envelope_ = 0.0f;
  previousLeft_ = 0.0f;
  quietFrames_ = 0;
}

void CEffectDynamics::updateMakeup() {
  if (leveller.load(std::memory_order_relaxed)) return;
  const float threshold = thresholdDb.load(std::memory_order_relaxed);
  // The output level for a 0 dB input, whose inverse is the makeup. Threshold -9 and ratio 9 give
  // 9 / 9 - 9 = -8 dB, so the makeup is 10^(8/20) = 2.5118864, the value preset 1 stores.
  const float x = (0.0f - threshold) / ratio.load(std::memory_order_relaxed) + threshold;
  makeupGain.store(x <= kZeroGainDb ? std::numeric_limits<float>::infinity()
                                    : static_cast<float>(1.0 / std::pow(10.0, x / 20.0)),
                   std::memory_order_relaxed);
}

void CEffectDynamics::setparam(int n, int value) {
  const float v = static_cast<float>(value);
  switch (n) {
    case 0:
      if (value == 0) {
        leveller.store(1);
        lookAhead.store(0);
        inputGainDb.store(6.0f);
        inputGain.store(1.9952624f);
        thresholdDb.store(-42.0f);
        attackMs.store(5000.0f);
        releaseMs.store(35000.0f);
        levellerTargetDb.store(-12.0f);
      } else if (value == 1) {
        leveller.store(0);
        lookAhead.store(0);
        inputGainDb.store(0.0f);
        inputGain.store(1.0f);
        thresholdDb.store(-9.0f);
        ratio.store(9.0f);
        attackMs.store(1.0f);
        releaseMs.store(300.0f);
        makeupGain.store(2.5118864f);
      } else if (value == 2) {
        leveller.store(0);
        lookAhead.store(1);
        inputGainDb.store(0.0f);
        inputGain.store(1.0f);
        thresholdDb.store(-1.5f);
        ratio.store(500.0f);
        attackMs.store(0.3f);
        releaseMs.store(100.0f);
        // Set directly; a later change of threshold or ratio replaces it with the value
        // updateMakeup derives.
        makeupGain.store(1.0f);
      }
      break;
    case 1:
      attackMs.store(v);
      break;
    case 2:
      releaseMs.store(v);
      break;
    case 3:
      inputGainDb.store(v);
      inputGain.store(v <= kZeroGainDb ? 0.0f : static_cast<float>(std::pow(10.0, v / 20.0)));
      break;
    case 4:
      thresholdDb.store(v);
      updateMakeup();
      break;
    case 5:
      ratio.store(v);
      updateMakeup();
      break;
    case 6:
      levellerTargetDb.store(v);
      break;
    case 7:
      storedParam7.store(v);
      break;
    default:
      break;
  }
}

int CEffectDynamics::getparam(int) {
  return 0;
}

float CEffectDynamics::levelDb(float e) {
  if (!(e > 0.0f)) return kSilentDb;
  uint32_t bits;
  std::memcpy(&bits, &e, sizeof(bits));
  const int exponent = static_cast<int>((bits >> 23) & 0xff);
  const uint32_t mantissaBits = (bits & 0x007fffffu) | 0x3f800000u;
  float m;
  std::memcpy(&m, &mantissaBits, sizeof(m));
  // The quadratic stands in for log2 of the mantissa and is exact at its ends, giving 1 for m = 1
  // and 2 for m = 2, hence the 128 instead of the usual bias 127. For e = 0.5 the exponent is 126
  // and m is 1, so the sum is -1 and the result about -6.04 dB.
  return ((exponent - 128) + ((-m / 3.0f + 2.0f) * m - 2.0f / 3.0f)) / 3.3125f * 20.0f;
}

void CEffectDynamics::process(float block[][2], int frames, float) {
  KOVA_AUDIO_THREAD_CODE();
  // Comes before the running test, so a block that is otherwise skipped still carries out the
  // reset.
  if (clearPending_.exchange(false, std::memory_order_acq_rel)) resetHistory();
  if (!running.load(std::memory_order_relaxed) || !block || frames <= 0) return;

  const float gain = inputGain.load(std::memory_order_relaxed);
  const float makeup = makeupGain.load(std::memory_order_relaxed);
  const float threshold = thresholdDb.load(std::memory_order_relaxed);
  const float ratioNow = ratio.load(std::memory_order_relaxed);
  const float attack = attackMs.load(std::memory_order_relaxed);
  const float release = releaseMs.load(std::memory_order_relaxed);
  const float levellerTarget = levellerTargetDb.load(std::memory_order_relaxed);
  const bool isLeveller = leveller.load(std::memory_order_relaxed) != 0;
  const bool isLookAhead = lookAhead.load(std::memory_order_relaxed) != 0;
  const double levellerTargetGain = std::pow(10.0, levellerTarget / 20.0);

  for (int i = 0; i < frames; ++i) {
    float& left = block[i][0];
    float& right = block[i][1];
    left *= gain;
    right *= gain;

    if (isLookAhead) {
      // Frames after i still hold their ungained input.
      const int j = i + kLookAheadFrames < frames ? i + kLookAheadFrames : frames - 1;
      // No smoothing here: the envelope is the level at frame j alone. The reach shrinks towards
      // the block's end; in a block of 64, frame 60 looks at frame 63, not 72.
      envelope_ = std::fabs(block[j][0] + block[j][1]) * gain * 0.5f;
    } else {
      // For a steady signal this settles at half of |left + right|, so 0.8 in both channels gives
      // an envelope of 0.8.
      envelope_ = 0.5f * envelope_ + 0.25f * std::fabs(left + right);
    }
    level_ = levelDb(envelope_);

    double target;
    if (isLeveller) {
      // Below the threshold the leveller holds its last target, so short pauses do not pull the
      // gain back to 1.
      target = targetGain_;
      if (level_ > threshold) {
        quietFrames_ = 0;
        target = levellerTargetGain / envelope_;
      } else if (++quietFrames_ >= kLevellerHoldFrames) {
        target = 1.0;
        quietFrames_ = 0;
      }
      // Matters only when the leveller target lies below the threshold; otherwise the test above
      // has already set this same target.
      if (level_ > levellerTarget) target = levellerTargetGain / envelope_;
    } else if (level_ > threshold) {
      // Only the excess over the threshold is divided by the ratio. With threshold -9, ratio 9 and
      // an envelope of 1 (0 dB), the wanted level is -8 dB, so the target gain is about 0.398.
      target = std::pow(10.0, ((level_ - threshold) / ratioNow + threshold) / 20.0) / envelope_;
    } else {
      target = 1.0;
    }
    targetGain_ = target;

    if (targetGain_ != lastTargetGain_) {
      lastTargetGain_ = targetGain_;
      const double t = targetGain_ > currentGain_ ? release : attack;
      // 44.1 frames make a millisecond, so this factor covers the whole distance in t ms. Going
      // from 1 to 0.4 in 1 ms takes about 0.979 per frame. Each new target restarts the full time
      // from the gain reached so far.
      gainStep_ = std::pow(targetGain_ / currentGain_, 1.0 / (t * 44.1));
    }

    if (currentGain_ != targetGain_) {
      currentGain_ *= gainStep_;
      if (gainStep_ > 1.0) {
        // Repeated multiplication would step past the target; landing on it exactly also ends the
        // ramp, since the outer test compares for equality.
        if (currentGain_ > targetGain_) currentGain_ = targetGain_;
      } else {
        // A fast attack may jump at a zero crossing, where the jump is inaudible.
        const bool crossing = left == 0.0f || (left > 0.0f && previousLeft_ < 0.0f) ||
                              (left < 0.0f && previousLeft_ > 0.0f);
        if (attack < 5.0f && crossing) currentGain_ = targetGain_;
        if (currentGain_ < targetGain_) currentGain_ = targetGain_;
      }
    }
    previousLeft_ = left;

    // The leveller leaves out the makeup, which may still hold a value from another preset.
    const float out =
        isLeveller ? static_cast<float>(currentGain_) : static_cast<float>(currentGain_) * makeup;
    left *= out;
    right *= out;
  }
}
