// The engine's one audio format and its beat arithmetic: every source, effect, the mixer
// and the device layer render interleaved stereo float frames at kEngineSampleRate, at
// most kEngineMaxBlockFrames per call. Constants and pure functions only; any thread.
#pragma once

#include <cmath>
#include <cstdint>
#include <cstring>

// The engine's own rate; devices at another rate are resampled at the device layer.
constexpr int kEngineSampleRate = 44100;
// The longest block a source, an effect, a live input or the mixer renders in one call
// (a tenth of a second). Longer runs are cut into slices of at most this many frames
// (EngineSlices below).
constexpr int kEngineMaxBlockFrames = 4410;
// One second of engine frames.
constexpr int kEngineSecondFrames = kEngineSampleRate;

// How a run of frames longer than one engine block is rendered: in the fewest slices of at
// most `limit` frames (never more than kEngineMaxBlockFrames), cut as evenly as whole
// frames allow. Slice k of n covers frames [frames * k / n, frames * (k + 1) / n), so runs
// of different lengths cut into the same number of slices (a device period's input and
// the engine frames rendered for its output) keep their slices k together. The device
// layer, the output router and the mixer all slice with it.
class EngineSlices {
 public:
  explicit EngineSlices(int longest, int limit = kEngineMaxBlockFrames) {
    if (limit > kEngineMaxBlockFrames || limit < 1) limit = kEngineMaxBlockFrames;
    count_ = longest > limit ? (longest + limit - 1) / limit : 1;
  }
  int Count() const { return count_; }
  // Where slice k of a run of `frames` frames begins; k = Count() gives the run's end.
  int Begin(int frames, int k) const {
    return count_ == 1 ? (k == 0 ? 0 : frames)
                       : static_cast<int>(static_cast<int64_t>(frames) * k / count_);
  }

 private:
  int count_ = 1;
};

// Calls render(first, frames) for each non-empty slice of a run of `frames` frames, in
// order (see EngineSlices).
template <typename Render>
inline void ForEachEngineSlice(int frames, int limit, Render&& render) {
  const EngineSlices slices(frames, limit);
  for (int k = 0; k < slices.Count(); ++k) {
    const int first = slices.Begin(frames, k);
    const int end = slices.Begin(frames, k + 1);
    if (end > first) render(first, end - first);
  }
}

// Frames per minute: a tempo in BPM divides it into frames per beat.
constexpr double kEngineFramesPerMinute = 60.0 * kEngineSampleRate;
// Frames per beat taken when the tempo is not known (120 BPM).
constexpr int kEngineUnknownBeatSize = 22050;

// Tempos outside this range are not real tempos (a damaged file or a failed analysis).
constexpr float kEngineMinBpm = 10.0f;
constexpr float kEngineMaxBpm = 999.0f;

// The tempo as the beat arithmetic may use it: the value when it is a plausible tempo
// (finite, 10 .. 999 BPM), else 0 (unknown), so no beat size or stripe index derived from
// it can divide by zero or run negative.
inline float DeckSaneBpm(float bpm) {
  return std::isfinite(bpm) && bpm >= kEngineMinBpm && bpm <= kEngineMaxBpm ? bpm : 0.0f;
}

// Frames per beat for a tempo: 2646000 / BPM rounded; 22050 when the tempo is unknown.
inline int DeckBeatSizeForBpm(float bpm) {
  const float sane = DeckSaneBpm(bpm);
  if (sane <= 0.0f) return kEngineUnknownBeatSize;
  return static_cast<int>(std::lrint(kEngineFramesPerMinute / sane));
}

// The unrounded beat size of a tempo above 1 BPM; 22050 for anything else. The caller
// decides which tempi it trusts.
inline float EngineBeatSizeForBpm(float bpm) {
  return bpm > 1.0f ? static_cast<float>(kEngineFramesPerMinute / bpm)
                    : static_cast<float>(kEngineUnknownBeatSize);
}

// The fast base-2 logarithm of the engine's loop arithmetic and level read-outs, from the
// float's exponent and a quadratic in its mantissa; x must be above 0.
inline float DeckFastLog2(float x) {
  uint32_t bits;
  std::memcpy(&bits, &x, sizeof(bits));
  const int e = static_cast<int>((bits >> 23) & 0xff);
  uint32_t mantissaBits = (bits & 0x007fffffu) | 0x3f800000u;
  float m;
  std::memcpy(&m, &mantissaBits, sizeof(m));
  return static_cast<float>(e - 128) + ((-1.0f / 3.0f) * m + 2.0f) * m - 2.0f / 3.0f;
}

// A level in decibels by that logarithm: 20 * log2(x) / 3.3125. The one decibel read-out
// of the decks and the mixer's meters.
inline float DeckFastDecibels(float x) {
  return 20.0f * DeckFastLog2(x) / 3.3125f;
}
