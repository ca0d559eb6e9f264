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
  if (size < 2 || size > 65536 || (size & (size - 1)) != 0) {
    throw std::invalid_argument("FFT size must be a power of two from 2 to 65536");
  }
  buffer_ = fftwf_alloc_real(static_cast<size_t>(size) * 2);
  if (buffer_ == nullptr) throw std::bad_alloc();
  std::memset(buffer_, 0, sizeof(float) * 2 * static_cast<size_t>(size));
  fftwf_iodim dim{size, 1, 1};
  {
    std::lock_guard<std::mutex> hold(PlannerLock());
    plan_ = fftwf_plan_guru_split_dft(1, &dim, 0, nullptr, buffer_, buffer_ + size, buffer_,
                                      buffer_ + size, FFTW_ESTIMATE);
  }
  if (plan_ == nullptr) {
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
  // The plan runs in place on its own buffer, so the caller's arrays need no
  // particular alignment or spacing.
  const size_t bytes = sizeof(float) * static_cast<size_t>(size_);
  std::memcpy(buffer_, inReal, bytes);
  std::memcpy(buffer_ + size_, inImag, bytes);
  fftwf_execute(static_cast<fftwf_plan>(plan_));
  std::memcpy(outReal, buffer_, bytes);
  std::memcpy(outImag, buffer_ + size_, bytes);
}

}  // namespace kova::platform
