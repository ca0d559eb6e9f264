/*
 * Changes sample rates by linear interpolation. Both resamplers place each output at ratio * i in
 * the source, split that into a whole index and a fraction, and mix the two neighbours by the
 * fraction. The last output is copied from the source instead.
 */
#include "common/QZDspResampling.h"

#include <climits>
#include <cmath>
#include <cstdint>

int CalculateDestinationSamples(double fromRate, double count, double toRate) {
  if (fromRate <= 0.0 || count <= 0.0 || toRate <= 0.0) return 0;
  const double n = std::nearbyint(count * toRate / fromRate);
  // Converting a double beyond the int range would be undefined, so the limit is tested first.
  if (!(n < static_cast<double>(INT_MAX))) return INT_MAX;  // also catches NaN
  return static_cast<int>(n);
}

void ResampleFloatSamples(const float* src, int srcFrames, float* dst, int dstFrames,
                          int channels) {
  if (srcFrames < 1 || dstFrames < 1 || channels < 1) return;
  const double ratio = static_cast<double>(srcFrames) / static_cast<double>(dstFrames);
  for (int i = 0; i < dstFrames - 1; ++i) {
    // Multiplied afresh for each frame, so rounding errors do not add up. From 3 frames to 4 the
    // ratio is 0.75, and i = 2 gives x = 1.5, half of frame 1 and half of frame 2.
    const double x = ratio * i;
    const double k = std::floor(x);
    const float f = static_cast<float>(x - k);
    const float* a = src + static_cast<int64_t>(k) * channels;
    const float* b = a + channels;
    float* out = dst + static_cast<int64_t>(i) * channels;
    for (int c = 0; c < channels; ++c) out[c] = (1.0f - f) * a[c] + f * b[c];
  }
  const float* last = src + static_cast<int64_t>(srcFrames - 1) * channels;
  float* out = dst + static_cast<int64_t>(dstFrames - 1) * channels;
  for (int c = 0; c < channels; ++c) out[c] = last[c];
}

int resample_mono_floats(int srcRate, int dstRate, int count, const float* src, float* dst) {
  if (count < 1 || srcRate < 1 || dstRate < 1) return 0;
  const double ratio = static_cast<double>(srcRate) / static_cast<double>(dstRate);
  for (int i = 0; i < count - 1; ++i) {
    const double x = ratio * i;
    const double k = std::floor(x);
    const float f = static_cast<float>(x - k);
    const int64_t j = static_cast<int64_t>(k);
    dst[i] = (1.0f - f) * src[j] + f * src[j + 1];
  }
  // The floor is taken exactly, in integers, so the rounding of the ratio can
  // never move the last value by one.
  const int64_t length = static_cast<int64_t>(count) * srcRate / dstRate;
  dst[count - 1] = src[length > 0 ? length - 1 : 0];
  return count;
}
