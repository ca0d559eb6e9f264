// The forward complex FFT the timecode decoders hand whole frames to, over
// FFTW single precision: X[k] = sum x[n] e^(-j 2 pi k n / N), unscaled and
// unwindowed, on split real and imaginary arrays.
//
// Threads: the plan is made in the constructor and destroyed in the destructor
// (both take a process-wide lock, since the FFTW planner is not re-entrant) and
// never on the audio thread. Forward may run on any one thread at a time per
// object; it allocates nothing and takes no lock.
#pragma once

namespace kova::platform {

class SplitComplexFft {
 public:
  // size: a power of two from 2 to 65536.
  explicit SplitComplexFft(int size);
  ~SplitComplexFft();
  SplitComplexFft(const SplitComplexFft&) = delete;
  SplitComplexFft& operator=(const SplitComplexFft&) = delete;

  int Size() const { return size_; }
  // Transforms size values of each input array; the output arrays may be the
  // input arrays (in place) but must not otherwise overlap them.
  void Forward(const float* inReal, const float* inImag, float* outReal, float* outImag);
  // For callers that build the input themselves: size interleaved (real,
  // imaginary) pairs are written to InterleavedInput(), then
  // ForwardInterleaved transforms them into split output arrays.
  float* InterleavedInput() { return buffer_; }
  void ForwardInterleaved(float* outReal, float* outImag);

 private:
  int size_;
  void* plan_;
  float* buffer_;  // interleaved input, then interleaved output
};

}  // namespace kova::platform
