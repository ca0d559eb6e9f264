#include "platform/Fft.h"

#include <fftw3.h>

#include <cstring>
#include <mutex>
#include <stdexcept>

namespace kova::platform {

namespace {

std::mutex& PlannerLock() {
  static std::mutex lock;
  return lock;
}

}  // namespace

SplitComplexFft::SplitComplexFft(int size) : size_(size), plan_(nullptr) {
  if (size < 2 || size > 65536 || (size & (size - 1)) != 0) {
    throw std::invalid_argument("FFT size must be a power of two from 2 to 65536");
  }
  float* scratch = fftwf_alloc_real(static_cast<size_t>(size) * 2);
  fftwf_iodim dim{size, 1, 1};
  {
    std::lock_guard<std::mutex> hold(PlannerLock());
    // In place and unaligned: Forward runs it on the caller's output arrays.
    plan_ = fftwf_plan_guru_split_dft(1, &dim, 0, nullptr, scratch, scratch + size, scratch,
                                      scratch + size, FFTW_ESTIMATE | FFTW_UNALIGNED);
  }
  fftwf_free(scratch);
  if (plan_ == nullptr) throw std::runtime_error("FFTW made no plan");
}

SplitComplexFft::~SplitComplexFft() {
  std::lock_guard<std::mutex> hold(PlannerLock());
  fftwf_destroy_plan(static_cast<fftwf_plan>(plan_));
}

void SplitComplexFft::Forward(const float* inReal, const float* inImag, float* outReal,
                              float* outImag) {
  if (outReal != inReal) std::memcpy(outReal, inReal, sizeof(float) * static_cast<size_t>(size_));
  if (outImag != inImag) std::memcpy(outImag, inImag, sizeof(float) * static_cast<size_t>(size_));
  fftwf_execute_split_dft(static_cast<fftwf_plan>(plan_), outReal, outImag, outReal, outImag);
}

}  // namespace kova::platform
