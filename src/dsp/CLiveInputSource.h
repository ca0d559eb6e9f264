// A stereo input of the audio device as a mixer source: the output router
// writes each period's input into the buffer, and the mixer pulls it back out
// through GetSamples (analog in for a deck, the microphone's own source).
//
// The source answers tempo, position and length questions for the deck it
// stands in for, so a deck's mixer channel looks the same whichever of the two
// is playing through it.
//
// In timecode mode the input is not heard: a timecode record or CD on it is
// decoded (the native timecode through its own decoder, the MPVT generations
// through the MPVT context), its speed and, in absolute mode, its position drive
// the deck, and the deck's own audio is played instead.
//
// Threads: the router fills the input buffer and GetSamples runs on the audio
// thread, which alone uses both decoders and the work arrays after
// construction (a new timecode generation is applied there, between blocks).
// Type, mode, relative flag and saved key lock are atomics written on the
// interface thread.
#pragma once

#include <atomic>

#include "dsp/CAudioSignalSource.h"
#include "dsp/QZEngineFormat.h"

#include <memory>

class CSoundSource;
class CVinylDecode;
struct MPVT_Context;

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

  // ---- Timecode (interface thread) ----
  // 0 native; 1 to 7 an MPVT generation (1 and anything out of range:
  // generation 4). The generation is applied by the audio thread before its
  // next block.
  void SetTimeCodeType(int type);
  int GetTimeCodeType() const { return timecodeType.load(); }
  // The MPVT generation a timecode type selects; -1 for the native decoder.
  static int MpvtGenerationForType(int type);
  // On: the deck follows the timecode and its key lock is switched off; off:
  // the key lock saved before comes back. Only a deck input takes it.
  void SetTimeCodeMode(int on);
  int GetTimeCodeMode() const { return timecodeMode.load(); }
  // Saves the deck's key lock as the one timecode mode gives back.
  void UpdateMasterTempoStateFromOriginalSource();
  int GetSavedKeyLock() const { return savedKeyLock.load(); }
  // 1: the timecode moves the deck's speed only, never its position.
  std::atomic<int> relativeMode{0};

  // The fewest MPVT confidence a block needs to move the deck.
  static constexpr double kMinConfidence = 0.025;
  // Positions past this many seconds lie on the record's second half.
  static constexpr double kRecordSideSeconds = 760.9;
  // How far (seconds) the deck may be from the record before it jumps.
  static constexpr double kJumpThresholdSeconds = 0.05;
  // Deck frames per native position value.
  static constexpr int kNativeFramesPerValue = 4480;
  // The native decoder is fed at most this many frames a call: half a timecode frame.
  static constexpr int kNativeSliceFrames = 224;
  // The native position value of the latest reading both decodes agreed on
  // (audio thread; 0 before any).
  int GetLastNativePosition() const { return lastNativePosition; }

 private:
  // The timecode half of GetSamples for the native timecode and for the MPVT
  // generations.
  void FollowNativeTimecode(int frames);
  // Jumps the deck to the native decoder's latest agreed value when it is not the next one.
  void FollowNativePosition();
  void FollowMpvtTimecode(int frames);

  CAudioSignalSource* deck;
  CSoundSource* soundDeck;  // the deck as a player, when it is one
  int capacity;
  float* inputBuffer;

  std::atomic<int> timecodeType{1};
  std::atomic<int> timecodeMode{0};
  std::atomic<int> savedKeyLock{0};
  std::unique_ptr<CVinylDecode> native;
  int lastNativePosition = 0;
  MPVT_Context* mpvt = nullptr;
  // The generation asked for and the one the context has (audio thread).
  std::atomic<int> requestedGeneration{4};
  int appliedGeneration = -1;
  // One decoder slice, split into planar channels, and the hops of a block.
  float* sliceLeft = nullptr;
  float* sliceRight = nullptr;
  double* hopSpeed = nullptr;
  double* hopConfidence = nullptr;
  double* hopPosition = nullptr;
  int hopCapacity = 0;
};
