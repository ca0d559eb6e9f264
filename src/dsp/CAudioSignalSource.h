// The abstract source of audio blocks that the mixer pulls on the real-time audio
// thread: decks, the preview player, sampler slots, live inputs and the mixer channels
// that wrap them.
//
// A block is interleaved stereo (left, right) at 44100 Hz; `frames` counts stereo pairs,
// so a float buffer holds 2 * frames values. Positions and lengths are frames from the
// start of the source; a BPM of 0 means no tempo is known.
//
// Once per audio callback the mixer calls BeforeGetSamples(0) on every channel, then
// BeforeGetSamples(1) on every channel, then BeforeGetSamples(2), and only then
// GetSamples on each channel. Phase 0 lets every deck compute its beat information from
// its own position, so that in phase 1 a deck (or sampler slot) can align to another
// deck's phase-0 values whatever their order; phase 2 is passed on and not acted upon.
//
// GetSamples and BeforeGetSamples run only on the audio thread and must not block: a
// source with nothing to deliver fills silence. GetCurrentBPM, GetCurrentPos and
// GetLength are also read from the interface thread without locks, so a reader may see
// the value of the block before or after the current one.
#pragma once

#include <cstring>

class CAudioSignalSource {
 public:
  virtual ~CAudioSignalSource() = default;

  // Fills `frames` stereo float frames. A source that has nothing to play yet delivers
  // silence.
  virtual void GetSamples(float* buffer, int frames) {
    if (buffer && frames > 0) memset(buffer, 0, sizeof(float) * 2 * static_cast<size_t>(frames));
  }
  // The 16-bit form of GetSamples. Only the deck renders it; for every other source it
  // leaves the buffer alone.
  virtual void GetSamplesShort(short* buffer, int frames) {}
  // Tempo at the current position, 0 when none is known. Every source answers this.
  virtual float GetCurrentBPM() = 0;
  // Current position in frames.
  virtual int GetCurrentPos() { return 0; }
  // Length in frames; 0 when nothing is loaded.
  virtual int GetLength() { return 0; }
  // Preparation before the block of this callback; phase is 0, 1 or 2.
  virtual void BeforeGetSamples(int phase) {}
};
