// Tempo-synchronised amplitude modulation: tremolo (variant 0, n cycles per
// beat) or auto-pan (variant 1, one sweep from side to side every n beats).
//
// process runs on the audio thread; setparam, start, stop and clear may come
// from the interface thread. The frame counter and phase offset belong to the
// audio thread: the interface thread only asks for a restart at phase 0, and
// the next processed block does it, so it never tears a block the audio thread
// is in the middle of.
#pragma once

#include <atomic>

#include "dsp/CEffect.h"

class CEffectAmplitudes : public CEffect {
 public:
  CEffectAmplitudes(void* parent, CAudioSignalSource* source);

  void start() override;
  void stop() override;
  // Restarts the modulation at phase 0.
  void clear() override;
  void process(float block[][2], int frames, float bpm) override;
  // 0: variant (0 tremolo, 1 auto-pan; other values ignored); 1: note length
  // 0..1000.
  void setparam(int n, int value) override;
  // 1 gives the stored value, others 0.
  int getparam(int n) override;

  int counter;
  std::atomic<int> variant;
  float phaseOffset;
  float rememberedTempo;
  std::atomic<int> param1;

 private:
  std::atomic<int> resetPending_;
};
