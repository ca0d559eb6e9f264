#include "dsp/CEffectAmplitudes.h"
#include "platform/RealtimeCheck.h"

#include <cmath>

namespace {

constexpr auto kRelaxed = std::memory_order_relaxed;

// 2 pi / 44100: the phase advance of one cycle per second at one frame.
constexpr double kRadiansPerFrame = 0.00014247585730565955;
constexpr double kTwoPi = 6.283185307179586;

}  // namespace

CEffectAmplitudes::CEffectAmplitudes(void* parent, CAudioSignalSource* source)
    : CEffect(parent, source),
      counter(0),
      variant(0),
      phaseOffset(0.0f),
      rememberedTempo(0.0f),
      param1(500),
      resetPending_(0) {}

void CEffectAmplitudes::start() {
  clear();
  running.store(1, kRelaxed);
}

void CEffectAmplitudes::stop() {
  running.store(0, kRelaxed);
}

void CEffectAmplitudes::clear() {
  resetPending_.store(1, std::memory_order_release);
}

void CEffectAmplitudes::setparam(int n, int value) {
  if (n == 0) {
    if (value == 0 || value == 1) variant.store(value, kRelaxed);
  } else if (n == 1) {
    param1.store(value, kRelaxed);
  }
}

int CEffectAmplitudes::getparam(int n) {
  return n == 1 ? param1.load(kRelaxed) : 0;
}

void CEffectAmplitudes::process(float block[][2], int frames, float bpm) {
  KOVA_AUDIO_THREAD_CODE();
  if (!running.load(kRelaxed) || !block || frames <= 0) return;
  if (resetPending_.exchange(0, std::memory_order_acquire)) {
    counter = -1;
    phaseOffset = 0.0f;
  }
  const int v = variant.load(kRelaxed);
  const float beats = mapParamToBeats1__16(param1.load(kRelaxed) / 1000.0f);
  const float factor = v == 0 ? beats : 1.0f / beats;
  const float tempo = bpm == 0.0f ? 120.0f : bpm;
  if (tempo != rememberedTempo) {
    // Carry the phase reached so far, so the modulation goes on without a jump.
    phaseOffset += static_cast<float>(factor * counter * kRadiansPerFrame * rememberedTempo / 60.0);
    rememberedTempo = tempo;
    counter = 0;
  }
  const double radiansPerFrame = kRadiansPerFrame * tempo / 60.0 * factor;
  for (int i = 0; i < frames; ++i) {
    // Fold a long run into the offset (cos repeats every 2 pi) long before the
    // frame counter could overflow, some 3.4 hours at one tempo.
    if (counter >= (1 << 29)) {
      phaseOffset = static_cast<float>(std::fmod(counter * radiansPerFrame + phaseOffset, kTwoPi));
      counter = 0;
    }
    const double x = counter * radiansPerFrame + phaseOffset;
    const float g = static_cast<float>(std::cos(x) * 0.5 + 0.5);
    block[i][0] *= g;
    block[i][1] *= v == 0 ? g : 1.0f - g;
    ++counter;
  }
}
