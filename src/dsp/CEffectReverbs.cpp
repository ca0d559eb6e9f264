/*
 * Adds smoothed echoes from several taps to the scaled input, with one circular line per channel.
 * Controls are turned into gains and tap delays by applyPreset and SetEffectParams, which publish
 * them as atomics and end by requesting a clear. The next process call empties the lines first,
 * then takes one snapshot of the settings for the whole block.
 */
#include "dsp/CEffectReverbs.h"
#include "platform/RealtimeCheck.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

inline float clampUnit(float x) {
  return x > 1.0f ? 1.0f : (x < -1.0f ? -1.0f : x);
}

}  // namespace

CEffectReverbs::CEffectReverbs(void* parent, CAudioSignalSource* source)
    : CEffect(parent, source),
      leftLine_(new float[kLineLength]()),
      rightLine_(new float[kLineLength]()) {
  // The atomic arrays have no initialisers, so every slot gets a valid delay and a silent gain
  // before a preset fills some of them.
  for (int i = 0; i < kMaxTaps; ++i) {
    tapDelay_[i].store(1, std::memory_order_relaxed);
    tapGain_[i].store(0.0f, std::memory_order_relaxed);
  }
  setparam(0, 0);
}

CEffectReverbs::~CEffectReverbs() {
  delete[] leftLine_;
  delete[] rightLine_;
}

void CEffectReverbs::start() {
  // The echo delay depends on a tempo that is read only when the preset is applied. The room does
  // not use it, so its tail survives a restart.
  if (variant_.load(std::memory_order_relaxed) == 1) applyPreset();
  CEffect::start();
}

void CEffectReverbs::clear() {
  clearPending_.store(true, std::memory_order_release);
}

void CEffectReverbs::setparam(int n, int value) {
  if (n == 0) {
    variant_.store(value, std::memory_order_relaxed);
  } else if (n == 1) {
    param1_.store(value, std::memory_order_relaxed);
  } else if (n == 2) {
    param2_.store(value, std::memory_order_relaxed);
  } else {
    return;
  }
  // Any accepted change rebuilds the whole preset and so also empties the lines, even when only a
  // control moved.
  applyPreset();
}

int CEffectReverbs::getparam(int n) {
  if (n == 1) return param1_.load(std::memory_order_relaxed);
  if (n == 2) return param2_.load(std::memory_order_relaxed);
  return 0;
}

void CEffectReverbs::applyPreset() {
  const float p1 = param1_.load(std::memory_order_relaxed) / 1000.0f;
  const float p2 = param2_.load(std::memory_order_relaxed) / 1000.0f;
  const int variant = variant_.load(std::memory_order_relaxed);
  if (variant == 0) {
    // With both controls at their initial 500, the taps lie at 90, 120 and 148 ms and feedback is
    // 45 percent. At 1000 feedback is 75 percent; times the summed tap gains of 1.2 this is 0.9,
    // so echoes still decay.
    TEcho taps[3] = {{static_cast<int>(120.0f * p1 + 30.0f), 60.0f},
                     {static_cast<int>(160.0f * p1 + 40.0f), 40.0f},
                     {static_cast<int>(196.0f * p1 + 50.0f), 20.0f}};
    SetEffectParams(85, 20, 35, static_cast<int>(60.0f * p2 + 15.0f), 3, taps);
  } else if (variant == 1) {
    float tempo = sourceTempo();
    if (!(tempo >= 60.0f)) tempo = 60.0f;  // also a tempo that is not a number
    // Milliseconds per beat times the mapped beats: at 120 BPM one beat is 500 ms, or 22050
    // frames. The tempo floor of 60 limits a beat to 1000 ms.
    TEcho tap = {static_cast<int>(std::nearbyint(60000.0f / tempo * mapParamToBeats1_2__2(p1))),
                 70.0f};
    SetEffectParams(75, 20, 80, static_cast<int>(60.0f * p2 + 30.0f), 1, &tap);
  }
}

void CEffectReverbs::SetEffectParams(int inputPercent, int crossPercent, int echoPercent,
                                     int feedbackPercent, int tapCount, TEcho* taps) {
  if (tapCount < 0 || tapCount > kMaxTaps || (tapCount > 0 && !taps)) return;
  for (int i = 0; i < tapCount; ++i) {
    const int delayMs = taps[i].delayMs < kMaxDelayMs ? taps[i].delayMs : kMaxDelayMs;
    // At least one frame, because a delay of 0 would read the cell about to be overwritten, which
    // holds the oldest sample. The longest delay, 2000 ms, is the full 88200 frames and reads that
    // cell on purpose.
    const int frames = delayMs > 0 ? std::max(1, delayMs * sampleRate_ / 1000) : 1;
    tapDelay_[i].store(frames, std::memory_order_relaxed);
    tapGain_[i].store(taps[i].gainPercent / 100.0f, std::memory_order_relaxed);
  }
  tapCount_.store(tapCount, std::memory_order_relaxed);
  inputGain_.store(inputPercent / 100.0f, std::memory_order_relaxed);
  crossFeed_.store(crossPercent / 100.0f, std::memory_order_relaxed);
  echoGain_.store(echoPercent / 100.0f, std::memory_order_relaxed);
  feedback_.store(feedbackPercent / 100.0f, std::memory_order_relaxed);
  // Comes last so that its release store publishes the settings above to the audio thread along
  // with the request.
  clear();
}

void CEffectReverbs::process(float block[][2], int frames, float) {
  KOVA_AUDIO_THREAD_CODE();
  // Done before the running check, so a stopped effect is emptied too, and before the read
  // positions are derived, because it moves the write index to 0.
  if (clearPending_.exchange(false, std::memory_order_acq_rel)) {
    std::memset(leftLine_, 0, sizeof(float) * kLineLength);
    std::memset(rightLine_, 0, sizeof(float) * kLineLength);
    writeIndex_ = 0;
    leftState_ = rightState_ = 0.0f;
  }
  if (!running.load(std::memory_order_relaxed) || !block || frames <= 0) return;

  const int count = tapCount_.load(std::memory_order_relaxed);
  int read[kMaxTaps];
  float gain[kMaxTaps];
  for (int t = 0; t < count; ++t) {
    read[t] = writeIndex_ - tapDelay_[t].load(std::memory_order_relaxed);
    if (read[t] < 0) read[t] += kLineLength;
    gain[t] = tapGain_[t].load(std::memory_order_relaxed);
  }
  const float input = inputGain_.load(std::memory_order_relaxed);
  const float cross = crossFeed_.load(std::memory_order_relaxed);
  const float echo = echoGain_.load(std::memory_order_relaxed);
  const float feedback = feedback_.load(std::memory_order_relaxed);

  for (int i = 0; i < frames; ++i) {
    const float inL = block[i][0] * input;
    const float inR = block[i][1] * input;

    float sum = 0.0f;
    for (int t = 0; t < count; ++t) sum += gain[t] * leftLine_[read[t]];
    // Averaging with the previous result is a low-pass: a steady tap sum of 1 gives 0.5, 0.75,
    // 0.875. Feedback passes through it again, so repeats grow duller.
    const float sL = (sum + leftState_) * 0.5f;
    leftState_ = sL;
    block[i][0] = clampUnit(sL * echo + inL);
    // Written after the taps are read, which a full-length delay relies on. The cross-feed takes
    // the other channel's input, not its echoes, and the clamp bounds what can recirculate.
    leftLine_[writeIndex_] = clampUnit(inL + inR * cross + sL * feedback);

    sum = 0.0f;
    for (int t = 0; t < count; ++t) {
      sum += gain[t] * rightLine_[read[t]];
      // Both channels share the read positions, so they advance only here, after the left channel
      // has used them.
      if (++read[t] == kLineLength) read[t] = 0;
    }
    const float sR = (sum + rightState_) * 0.5f;
    rightState_ = sR;
    block[i][1] = clampUnit(sR * echo + inR);
    rightLine_[writeIndex_] = clampUnit(inR + inL * cross + sR * feedback);

    if (++writeIndex_ == kLineLength) writeIndex_ = 0;
  }
}
