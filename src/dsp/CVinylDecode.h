// The decoder of the native timecode on a deck's audio input: a 1575 Hz carrier
// (28 samples per cycle at 44100 Hz) on both channels, the right channel a quarter
// cycle behind the left when the record plays forward. The left channel's zero
// crossings give the speed, which channel leads gives the direction, and the
// right channel's half cycles, large or small, carry 32-half-cycle frames with a
// 13-bit position value and its parity.
//
// Threads: the owning live input creates and deletes the decoder on the
// interface thread; every other call and every read of its fields happens on the
// audio thread, inside the live input's block call. It takes no lock and
// allocates nothing after construction.
#pragma once

#include <cstdint>
#include <memory>

class CEffectEqualizerIIR;

// Sum over i in [0, count - lag) of L[i] x R[i + lag] of interleaved stereo
// frames, in double precision; 0 when count - lag is below 1.
double LeftRightCrossCorrelation(const float* frames, int count, int lag);

class CVinylDecode {
 public:
  // Largest block one decoding step takes; longer blocks are decoded in slices.
  static constexpr int kMaxFrames = 4410;
  static constexpr int kSymbolCapacity = 400;
  static constexpr int kNominalSamplesPerCycle = 28;
  // Half cycles of one frame.
  static constexpr int kFrameSymbols = 32;
  // Symbols of a right-channel half cycle: large or small, with its sign.
  static constexpr int kLarge = 100;
  static constexpr int kSmall = 10;
  // Level in the decoder's own dB scale below which a block counts as silent.
  static constexpr float kSilenceLevel = -36.0f;

  CVinylDecode();
  ~CVinylDecode();
  CVinylDecode(const CVinylDecode&) = delete;
  CVinylDecode& operator=(const CVinylDecode&) = delete;

  // Decodes count interleaved stereo frames and returns the signed speed (1.0
  // nominal forward, negative in reverse; 0.0 when the carrier is too irregular
  // to trust or the block holds values that are not finite numbers). The block is
  // changed in place. position and previousPosition change once per decoded frame.
  double process(float* frames, int count);
  // The symbol scan of the right channel: direction 1 forward, -1 reverse, 0 none.
  void ProcessForDecoding(float* frames, int count, int direction);
  // The frame search over the symbol buffer, run after every new symbol.
  void TryToDecodePositionFromHalfFreqs(int direction);

  // The value of the last decoded frame; -1 before any and after a failed frame.
  int32_t position = -1;
  // The position before the last frame was decoded.
  int32_t previousPosition = -1;
  // Configured (low and high band at -16 dB) but never started, so it leaves the
  // block as it is: the estimates work on the unfiltered signal.
  CEffectEqualizerIIR* preEqualizer = nullptr;
  // State of the left-channel scans; reset at the start of every scan.
  int32_t workingSign = 0;
  float lastSample = 0.0f;
  // The last speed estimate, negative in reverse.
  double speed = 1.0;
  int32_t samplesPerCycle = kNominalSamplesPerCycle;
  // Largest left-channel magnitude of the current block after level correction.
  float blockPeak = 0.0f;
  // 1 forward, 0 reverse.
  int32_t direction = 1;
  // -1 until the first right-channel crossing after a reset.
  int32_t crossingSeen = -1;
  // The right-channel half cycle in progress; carried from block to block.
  int32_t rightSign = 0;
  float lastRightSample = 0.0f;
  float halfCyclePeak = 0.0f;
  // Largest left-channel magnitude since the last decoded frame: the level that
  // tells large half cycles from small ones.
  float referencePeak = 0.0f;
  int32_t symbols[kSymbolCapacity] = {};
  int32_t symbolCount = 0;

 private:
  double processSlice(float* frames, int count);
  double silentBlock();
  void resetSymbolState();
  // Number of left-channel crossings; first and last get their frame indexes.
  int scanLeftCrossings(const float* frames, int count, int& first, int& last);
  bool irregular(const float* frames, int count, float halfPeriod);
  static float levelCorrection(const float* frames, int count);
  static void applyLevelCorrection(float* frames, int count, float dc);
  // The value of the frame whose bit 0 symbol is at start, the later data
  // symbols every 2 x stride entries on; -1 for a failed frame.
  int32_t frameValue(int start, int stride) const;

  // The block as it came, restored after the pre-equaliser.
  std::unique_ptr<float[]> copy_;
};
