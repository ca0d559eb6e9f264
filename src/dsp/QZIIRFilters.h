// The recursive filters of the system, all designed for 44100 Hz: the biquad
// section, the mixer channel's cut-off filter, the tempo analyser's Chebyshev
// band-limiting filters and the equaliser's Bessel band splitters.
#pragma once

#include <atomic>
#include <cstdint>
#include <vector>

// One second-order section (Audio EQ Cookbook). It filters one channel of an
// interleaved block in place; its history survives redesigns.
class Biquad {
 public:
  // Zero history, designed as a 0 dB-peak band-pass at 1700 Hz, Q 1, 6 dB.
  Biquad();

  // type: 1 low-pass, 2 high-pass, 3 band-pass (constant skirt gain), 4 band-pass
  // (0 dB peak), 5 notch, 6 all-pass, 7 peaking EQ, 8 low shelf, 9 high shelf.
  // Any other type keeps the coefficients as they were.
  void calcCoeffs(float frequency, float gainDb, float q, int type);
  // Filters `frames` samples in place, from buffer[channel], every `stride` floats.
  void process(float* buffer, int frames, int channel, int stride);
  void resetState();

  // History: last and second-to-last input and output.
  float x1 = 0, x2 = 0, y1 = 0, y2 = 0;
  float a0 = 1, a1 = 0, a2 = 0;
  float b0 = 0, b1 = 0, b2 = 0;
};

// One object serves one of two roles, chosen by which block call it gets:
//  - the cut-off filter of a mixer channel (four poles per channel, interleaved
//    stereo, frequency -1 = off);
//  - a six-pole Chebyshev low-pass or high-pass over mono blocks for the tempo
//    analyser.
// change_frequency may be called from the interface thread while the audio
// thread processes; the new design takes effect at the next block.
class CIIRFilter {
 public:
  // Largest block of the Chebyshev role.
  static constexpr int kMaxBpmBlock = 8824;

  CIIRFilter();
  ~CIIRFilter();
  CIIRFilter(const CIIRFilter&) = delete;
  CIIRFilter& operator=(const CIIRFilter&) = delete;

  // Stores frequency (Hz, -1 = off in the cut-off role) and mode (non-zero
  // low-pass, 0 high-pass) and asks for a new design before the next block.
  void change_frequency(float frequency, int lowpass);

  // Interleaved stereo in place. count is four times the frame count: count / 4
  // frames are filtered (a remainder is ignored).
  void process_CutOff_Filter(float* block, int count);

  // n mono samples in place (1 <= n <= kMaxBpmBlock; other sizes are left alone).
  // A constant block is returned unchanged and does not advance the history.
  void process_BPM_Filter(float* block, int n);

  // Designs the three stages for fc = frequency / 44100.
  void calculate_CHEBYSHEV_COEFFICIENTS(double fc, int lowpass);
  // One two-pole stage from `in` into `out` (n samples), continuing its history.
  void FilterProcess2Poles(int stage, const float* in, float* out, int n);

  float frequency() const { return frequency_.load(std::memory_order_relaxed); }
  int mode() const { return mode_.load(std::memory_order_relaxed); }

 private:
  // Written by change_frequency in the order frequency, mode, flag; the flag
  // publishes the other two.
  std::atomic<int32_t> recompute_{1};
  std::atomic<int32_t> mode_{1};
  std::atomic<float> frequency_{19000.0f};

  // Chebyshev role: per stage A0, A1, A2, B1, B2 and the last two inputs and
  // outputs of the previous block.
  float coeffs_[3][5] = {};
  float inHistory_[3][2] = {};   // [0] = in[n-1], [1] = in[n-2]
  float outHistory_[3][2] = {};  // [0] = out[n-1], [1] = out[n-2]
  std::vector<float> input_, stage1_, stage2_, stage3_;

  // Cut-off role: sections 0 and 1 in cascade for the left channel, 2 and 3 for
  // the right.
  Biquad* sections_[4] = {};
};

// One of the equaliser's three fixed band splitters (0 low: 4th-order low-pass
// at 340 Hz; 1 mid: 8th-order band-pass 340..8000 Hz; 2 high: 4th-order
// high-pass at 8000 Hz), with separate state for the two channels.
class CIIRFilterBessel {
 public:
  explicit CIIRFilterBessel(int type);

  // count floats of interleaved stereo (count / 2 frames) from in to out; in is
  // not changed. An unknown type copies the block.
  void process(const float* in, float* out, int count);

  int type() const { return type_; }

 private:
  int32_t type_;
  double state_[2][8] = {};
};
