// A stereo input of the audio device as a mixer source: the output router
// writes each period's input into the buffer, and the mixer pulls it back out
// through GetSamples (analog in for a deck, the microphone's own source).
//
// The source answers tempo, position and length questions for the deck it
// stands in for, so a deck's mixer channel looks the same whichever of the two
// is playing through it.
#pragma once

#include "dsp/CAudioSignalSource.h"
#include "dsp/QZEngineFormat.h"

class CLiveInputSource : public CAudioSignalSource {
 public:
  // The fewest frames the input buffer holds.
  static constexpr int kMinimumCapacityFrames = kEngineMaxBlockFrames;

  // deck may be null (the microphone). A capacity below 4410 frames becomes 4410.
  CLiveInputSource(CAudioSignalSource* deck, int capacityFrames);
  ~CLiveInputSource() override;

  CLiveInputSource(const CLiveInputSource&) = delete;
  CLiveInputSource& operator=(const CLiveInputSource&) = delete;

  // Audio thread: the first `frames` input frames. Frames beyond the buffer's
  // capacity are silence.
  void GetSamples(float* buffer, int frames) override;
  void GetSamplesShort(short* buffer, int frames) override {}
  void BeforeGetSamples(int phase) override;
  float GetCurrentBPM() override;
  int GetCurrentPos() override;
  // -1 without a deck.
  int GetLength() override;

  // The interleaved stereo buffer the router fills, GetCapacity() frames long.
  float* GetInputBuffer() { return inputBuffer; }
  int GetCapacity() const { return capacity; }
  CAudioSignalSource* GetDeck() { return deck; }

 private:
  CAudioSignalSource* deck;
  int capacity;
  float* inputBuffer;
};
