// Loudness gain of a track by the ReplayGain title-gain analysis: an
// equal-loudness filter, 50 ms RMS blocks and the level that 95 % of the blocks
// stay below, against the 64.82 dB pink-noise reference.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// GetTitleGain's answer when not one 50 ms block was analysed. It is not a gain:
// whoever stores a gain keeps its gain-present flag at 0 for it.
constexpr float GAIN_NOT_ENOUGH_SAMPLES = -24601.0f;

// True when `gain` is a measured gain (not GAIN_NOT_ENOUGH_SAMPLES).
inline bool IsMeasuredGain(float gain) {
  return gain != GAIN_NOT_ENOUGH_SAMPLES;
}

class PerceptualGain {
 public:
  // 12000 bins of 0.01 dB: 0 .. 120 dB.
  static constexpr int kHistogramBins = 12000;
  // The equal-loudness filter's coefficients for one rate.
  struct Coefficients;

  PerceptualGain();

  // Accepts 48000, 44100, 32000, 24000, 22050, 16000, 12000, 11025 and 8000 Hz
  // (1); any other rate gives 0 and leaves the analysis unusable until a rate is
  // accepted. Clears the filter history and both histograms.
  int InitGainAnalysis(long rate);
  // The same, but the album histogram is kept.
  int ResetSampleFrequency(long rate);

  // Samples at 16-bit scale (+-32768). channels 1 (left is used for both sides)
  // or 2. 1 on success; 0 for another channel count or before a rate was
  // accepted. A count of 0 returns 1 at once.
  int AnalyzeSamples(const float* left, const float* right, unsigned long count, int channels);

  // The title gain in dB (GAIN_NOT_ENOUGH_SAMPLES when no block was analysed);
  // then adds the title histogram to the album histogram and starts a new title.
  float GetTitleGain();

  // 64.82 minus the level that 95 % of the counted blocks stay below.
  static float analyzeResult(const uint32_t* histogram, size_t bins);

 private:
  static constexpr int kOrder = 10;  // the Yule-Walker order; the Butterworth has 2
  static constexpr int kChunk = 2205;

  void ClearFilterState();
  // Filters n samples of one channel (n <= kChunk), continuing its history, and
  // adds the squared outputs to sum.
  void FilterChannel(int channel, const float* samples, size_t n, double& sum);

  const Coefficients* filter_ = nullptr;
  unsigned long window_ = 0;  // samples per 50 ms block
  unsigned long inWindow_ = 0;
  double sum_[2] = {0, 0};

  // Per channel: input, Yule output and Butterworth output, each with kOrder
  // values of history in front of the chunk being filtered.
  std::vector<float> input_[2], step_[2], out_[2];

  std::vector<uint32_t> title_, album_;
};
