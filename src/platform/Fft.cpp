/*
 * Wraps one FFTW plan and the single buffer it is bound to, input in the first half and output in
 * the second. Forward interleaves the caller's arrays into the input half and hands over to
 * ForwardInterleaved, which runs the plan and splits the result. Since each run overwrites that
 * buffer, calls on one object must not overlap.
 */
#include "platform/Fft.h"

#include <fftw3.h>

#include <cstring>
#include <mutex>
#include <new>
#include <stdexcept>

namespace kova::platform {

namespace {

std::mutex& PlannerLock() {
  static std::mutex lock;
  return lock;
}

}  // namespace

SplitComplexFft::SplitComplexFft(int size) : size_(size), plan_(nullptr) {
  // A power of two shares no bit with the number below it: 8 & 7 is 0, but 12 & 11 is 8.
  if (size < 2 || size > 65536 || (size & (size - 1)) != 0) {
    throw std::invalid_argument("FFT size must be a power of two from 2 to 65536");
  }
  // Interleaved input and output: FFTW's fastest codelets are for that layout.
  buffer_ = fftwf_alloc_real(static_cast<size_t>(size) * 4);
  if (buffer_ == nullptr) throw std::bad_alloc();
  std::memset(buffer_, 0, sizeof(float) * 4 * static_cast<size_t>(size));
  {
    std::lock_guard<std::mutex> hold(PlannerLock());
    plan_ = fftwf_plan_dft_1d(size, reinterpret_cast<fftwf_complex*>(buffer_),
                              reinterpret_cast<fftwf_complex*>(buffer_ + 2 * size), FFTW_FORWARD,
                              FFTW_ESTIMATE);
  }
  if (plan_ == nullptr) {
    // The destructor does not run when the constructor throws, so the buffer is freed here.
    fftwf_free(buffer_);
    throw std::runtime_error("FFTW made no plan");
  }
}

SplitComplexFft::~SplitComplexFft() {
  {
    std::lock_guard<std::mutex> hold(PlannerLock());
    fftwf_destroy_plan(static_cast<fftwf_plan>(plan_));
  }
  fftwf_free(buffer_);
}

void SplitComplexFft::Forward(const float* inReal, const float* inImag, float* outReal,
                              float* outImag) {
  // The plan runs on its own buffers, so the caller's arrays need no
  // particular alignment or spacing.
  float* in = buffer_;
  for (int i = 0; i < size_; ++i) {
    in[2 * i] = inReal[i];
    in[2 * i + 1] = inImag[i];
  }
  // Both inputs are copied by now, which is what lets the outputs be the same arrays.
  ForwardInterleaved(outReal, outImag);
}

void SplitComplexFft::ForwardInterleaved(float* outReal, float* outImag) {
  fftwf_execute(static_cast<fftwf_plan>(plan_));
  // For size 4 the buffer holds 16 floats, and output starts at index 8.
  const float* out = buffer_ + 2 * size_;
  for (int i = 0; i < size_; ++i) {
    outReal[i] = out[2 * i];
    outImag[i] = out[2 * i + 1];
  }
}

}  // namespace kova::platform
