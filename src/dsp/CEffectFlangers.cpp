/*
 * Mixes each channel with a copy of itself read from a feedback delay line at a slowly sweeping
 * distance. Selecting a variant turns a preset row into gains, sweep bounds and a step, then asks
 * for a reset that process carries out at the start of its next running block. The two parameters
 * later adjust step and feedback without emptying the lines. The sign of the step holds the sweep
 * direction and is carried from block to block.
 */
#include "dsp/CEffectFlangers.h"
#include "dsp/QZEngineFormat.h"
#include "platform/RealtimeCheck.h"

#include <cmath>
#include <cstring>

namespace {

constexpr auto kRelaxed = std::memory_order_relaxed;

// One preset row of the flangers.
struct TFlangerPreset {
  int directPercent;
  int delayedPercent;
  int feedbackPercent;
  int baseDelayMs;
  float depthMs;
  // Scaled by 0.001 into positions per frame; variants 0 to 2 and 4 then replace it in
  // updateTempoStep.
  float rate;
};

constexpr TFlangerPreset kFlangerPresets[6] = {
    {60, 50, 30, 2, 3.0f, 0.2f}, {60, 50, 60, 1, 3.0f, 0.3f},   {0, 100, 80, 2, 3.0f, 0.3f},
    {90, 90, 20, 3, 0.5f, 6.1f}, {0, 100, 0, 1, 18.0f, 100.0f}, {60, 60, 0, 20, 20.0f, 11.0f},
};

}  // namespace

CEffectFlangers::CEffectFlangers(void* parent, CAudioSignalSource* source)
    : CEffect(parent, source),
      variant(0),
      sampleRate(kEffectSampleRate),
      baseDelay(0),
      feedback(0.0f),
      directGain(0.0f),
      delayedGain(0.0f),
      presetRate(0.0f),
      depth(0.0f),
      lineL(new float[kLineLength]()),
      lineR(new float[kLineLength]()),
      lineLength(kLineLength),
      writeIndex(0),
      maxBaseDelay(kMaxBaseDelayMs),
      readA(0),
      readB(0),
      lower(0),
      upper(0),
      position(0.0),
      step(0.0),
      param1(1000),
      param2(500),
      resetPending_(0) {
  // Needs param1 and param2 already initialised, because the preset derives step and feedback from
  // them.
  setparam(0, 0);
  // Nothing can be processing yet: take the reset now.
  resetLines();
  resetPending_.store(0, kRelaxed);
}

CEffectFlangers::~CEffectFlangers() {
  delete[] lineL;
  delete[] lineR;
}

void CEffectFlangers::start() {
  // Reads the source tempo again. The step is not recalculated during processing, so a later tempo
  // change takes effect only here or through setparam.
  setparam(0, variant.load(kRelaxed));
  running.store(1, kRelaxed);
}

void CEffectFlangers::stop() {
  running.store(0, kRelaxed);
}

void CEffectFlangers::clear() {
  resetPending_.store(1, std::memory_order_release);
}

void CEffectFlangers::resetLines() {
  std::memset(lineL, 0, sizeof(float) * kLineLength);
  std::memset(lineR, 0, sizeof(float) * kLineLength);
  writeIndex = 0;
  readA = 0;
  readB = 0;
  // Needs the new bounds in place: variant 0 sweeps between 10802 and 10935 and so starts at
  // 10868.5.
  position = (lower.load(kRelaxed) + upper.load(kRelaxed)) / 2.0;
}

void CEffectFlangers::setparam(int n, int value) {
  switch (n) {
    case 0:
      // Stored before the preset is applied, since SetEffectParams reads it back to choose the
      // feedback and step rules.
      variant.store(value, kRelaxed);
      if (value >= 0 && value <= 5) {
        const TFlangerPreset& row = kFlangerPresets[value];
        SetEffectParams(row.directPercent, row.delayedPercent, row.feedbackPercent, row.baseDelayMs,
                        row.depthMs, row.rate);
      }
      break;
    case 1:
      param1.store(value, kRelaxed);
      updateTempoStep(variant.load(kRelaxed));
      break;
    case 2:
      param2.store(value, kRelaxed);
      updateFeedback(variant.load(kRelaxed));
      break;
    default:
      break;
  }
}

int CEffectFlangers::getparam(int n) {
  if (n == 1) return param1.load(kRelaxed);
  if (n == 2) return param2.load(kRelaxed);
  return 0;
}

// With parameter 2 at its initial 500, the formulas give the feedback of the preset table: 30, 60,
// 80 and 20 percent. Over 0 to 1000 the highest result is 95 percent, in variant 2, so the loop
// gain stays below 1. Variants 4 and 5 keep the table value.
void CEffectFlangers::updateFeedback(int v) {
  const float p2 = param2.load(kRelaxed) / 1000.0f;
  float percent;
  switch (v) {
    case 0:
      percent = 20.0f + 20.0f * p2;
      break;
    case 1:
      percent = 30.0f + 60.0f * p2;
      break;
    case 2:
      percent = 65.0f + 30.0f * p2;
      break;
    case 3:
      percent = 10.0f + 20.0f * p2;
      break;
    default:
      return;
  }
  feedback.store(percent / 100.0f, kRelaxed);
}

void CEffectFlangers::updateTempoStep(int v) {
  const float p1 = param1.load(kRelaxed) / 1000.0f;
  if (v >= 0 && v <= 2) {
    float tempo = sourceTempo();
    // Also catches a tempo that is not a number.
    if (!(tempo >= 60.0f)) tempo = 60.0f;
    // A full sweep goes up and back, hence twice the distance. Dividing by frames per beat and
    // then by beats makes one cycle last the mapped number of beats: bounds 133 apart give 266
    // positions, and at 120 BPM over 4 beats the step is 266 / 22050 / 4, about 0.003 per frame.
    const double range = 2.0 * (upper.load(kRelaxed) - lower.load(kRelaxed));
    step.store(range / (kEngineFramesPerMinute / tempo) / mapParamToBeats1_4__16(p1), kRelaxed);
  } else if (v == 4) {
    // Parameter 1 from 0 to 1000 gives 0.03 to 0.15 positions per frame, independent of tempo.
    step.store((p1 * 120.0 + 30.0) * 0.001, kRelaxed);
  }
}

void CEffectFlangers::SetEffectParams(int directPercent, int delayedPercent, int feedbackPercent,
                                      int baseDelayMs, float depthMs, float rate) {
  const int v = variant.load(kRelaxed);
  directGain.store(directPercent / 100.0f, kRelaxed);
  delayedGain.store(delayedPercent / 100.0f, kRelaxed);
  presetRate.store(rate, kRelaxed);
  depth.store(depthMs, kRelaxed);
  step.store(rate * 0.001, kRelaxed);
  // A delay outside the line would put the sweep outside it too.
  if (baseDelayMs > kMaxBaseDelayMs) baseDelayMs = kMaxBaseDelayMs;
  if (baseDelayMs < 0) baseDelayMs = 0;
  baseDelay.store(baseDelayMs, kRelaxed);
  if (v >= 0 && v <= 3) {
    updateFeedback(v);
  } else {
    feedback.store(feedbackPercent / 100.0f, kRelaxed);
  }
  // Positions count forward from the write index around the ring, so a larger one means a shorter
  // delay. For a 2 ms base, 11025 - 88 - 2 = 10935, which is 90 frames behind the write.
  const int up = kLineLength - (baseDelayMs * kEffectSampleRate / 1000) - 2;
  // Subtracting 0.5 before rounding acts as a floor: with 3 ms depth, 10935 - 132.3 - 0.5 =
  // 10802.2 becomes 10802.
  int low = static_cast<int>(std::lrint(up - depthMs * kEffectSampleRate / 1000.0f - 0.5f));
  if (low < 0) low = 0;
  upper.store(up, kRelaxed);
  lower.store(low, kRelaxed);
  // Must follow the stores of the bounds and of the preset step: it computes from the former and
  // overwrites the latter.
  updateTempoStep(v);
  // The lines, indexes and sweep position are the audio thread's: it resets
  // them before its next block.
  resetPending_.store(1, std::memory_order_release);
}

void CEffectFlangers::process(float block[][2], int frames, float) {
  KOVA_AUDIO_THREAD_CODE();
  if (!running.load(kRelaxed) || !block || frames <= 0) return;
  // Taken after the running check, so a request made while stopped stays pending until the effect
  // runs again.
  if (resetPending_.exchange(0, std::memory_order_acquire)) resetLines();

  const float fb = feedback.load(kRelaxed);
  const float direct = directGain.load(kRelaxed);
  const float delayed = delayedGain.load(kRelaxed);
  const int low = lower.load(kRelaxed);
  const int up = upper.load(kRelaxed);
  const double stepAtStart = step.load(kRelaxed);
  double stepNow = stepAtStart;
  double pos = position;
  int write = writeIndex;
  int a = readA;
  int b = readB;

  for (int i = 0; i < frames; ++i) {
    const float frac = static_cast<float>(pos - std::floor(pos));
    const float rest = 1.0f - frac;

    // Interpolates between neighbouring cells: the fraction weights the newer cell a, the rest the
    // older cell b.
    const float dL = lineL[a] * frac + lineL[b] * rest;
    const float sL = fb * dL + block[i][0];
    lineL[write] = sL;
    // The direct part is the input plus feedback, not the bare input. Variants 2 and 4 have a
    // direct gain of 0, so only the delayed signal is heard.
    block[i][0] = dL * delayed + sL * direct;

    const float dR = lineR[a] * frac + lineR[b] * rest;
    const float sR = fb * dR + block[i][1];
    lineR[write] = sR;
    block[i][1] = dR * delayed + sR * direct;

    write = (write + 1) % kLineLength;
    pos += stepNow;
    // The position stays near its bounds; the modulo is taken on a wide value
    // and kept non-negative so that no index can leave the line.
    const long long whole = static_cast<long long>(std::floor(pos));
    a = static_cast<int>(((whole + write) % kLineLength + kLineLength) % kLineLength);
    b = a == 0 ? 0 : a - 1;
    if (pos > up || pos < low) stepNow = -stepNow;
  }

  position = pos;
  writeIndex = write;
  readA = a;
  readB = b;
  // A step set by the interface thread during the block wins over the turn.
  double expected = stepAtStart;
  step.compare_exchange_strong(expected, stepNow, kRelaxed);
}
