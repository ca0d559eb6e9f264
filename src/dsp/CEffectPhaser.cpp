#include "dsp/CEffectPhaser.h"
#include "platform/RealtimeCheck.h"

namespace {

constexpr auto kRelaxed = std::memory_order_relaxed;

}  // namespace

CEffectPhaser::CEffectPhaser(void* parent, CAudioSignalSource* source)
    : CEffect(parent, source),
      delayedChannel(1),
      sampleRate(kEffectSampleRate),
      readIndex(0),
      delayMs(0),
      lineLength(kLineLength),
      writeIndex(-1),
      maxDelay(kMaxDelayMs),
      filling(1),
      line(new float[kLineLength]()),
      param0(167),
      restartPending_(0) {
  setparam(0, 167);
}

CEffectPhaser::~CEffectPhaser() {
  delete[] line;
}

// The phaser's reset is an empty clear: start keeps the line and its state.
void CEffectPhaser::start() {
  clear();
  running.store(1, kRelaxed);
}

void CEffectPhaser::stop() {
  running.store(0, kRelaxed);
}

void CEffectPhaser::setparam(int n, int value) {
  if (n != 0) return;
  param0.store(value, kRelaxed);
  int ms = static_cast<int>(value / 1000.0f * 90.0f + 10.0f);
  if (ms > kMaxDelayMs) ms = kMaxDelayMs;
  delayMs.store(ms, kRelaxed);
  delayedChannel.store(1, kRelaxed);
  // Read index, write index and filling are the audio thread's: it restarts
  // them before its next block.
  restartPending_.store(1, std::memory_order_release);
}

int CEffectPhaser::getparam(int n) {
  return n == 0 ? param0.load(kRelaxed) : 0;
}

void CEffectPhaser::process(float block[][2], int frames, float) {
  KOVA_AUDIO_THREAD_CODE();
  if (!running.load(kRelaxed) || !block || frames <= 0) return;
  const int ms = delayMs.load(kRelaxed);
  if (restartPending_.exchange(0, std::memory_order_acquire)) {
    // A delay below 1 ms never processes, so its index is never used.
    readIndex = kLineLength + (ms * kEffectSampleRate / -1000) - 1;
    writeIndex = -1;
    filling = 1;
  }
  const int channel = delayedChannel.load(kRelaxed);
  if (channel < 0 || channel > 1 || ms < 1) return;

  int write = writeIndex;
  int read = readIndex;
  int fill = filling;
  for (int i = 0; i < frames; ++i) {
    write = (write + 1) % kLineLength;
    line[write] = block[i][channel];
    read = (read + 1) % kLineLength;
    if (fill) {
      if (read == 0) fill = 0;
    } else {
      block[i][channel] = line[read];
    }
  }
  writeIndex = write;
  readIndex = read;
  filling = fill;
}
