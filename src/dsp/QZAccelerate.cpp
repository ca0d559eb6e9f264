#include "dsp/QZAccelerate.h"

#include <mutex>

#include "platform/VectorMath.h"

#if defined(__x86_64__) || defined(__i386__)
#include <xmmintrin.h>
#define QZ_HAVE_MXCSR 1
#endif

std::atomic<int32_t> FACC_CAN_MMX{0};
std::atomic<int32_t> FACC_CAN_SSE{0};
std::atomic<int32_t> FACC_CAN_3DNOW{0};
std::atomic<int32_t> FACC_CAN_ALTIVEC{0};
std::atomic<int32_t> FACC_CAN_USE_DAZ{0};
std::atomic<int32_t> FACC_CAN_USE_ACCELARATE_FRAMEWORK{0};

void ACC_DetectCPU() {
  static std::once_flag once;
  std::call_once(once, [] {
    FACC_CAN_MMX.store(1, std::memory_order_relaxed);
    FACC_CAN_SSE.store(1, std::memory_order_relaxed);
    FACC_CAN_3DNOW.store(0, std::memory_order_relaxed);
    FACC_CAN_ALTIVEC.store(0, std::memory_order_relaxed);
    FACC_CAN_USE_DAZ.store(1, std::memory_order_relaxed);
    FACC_CAN_USE_ACCELARATE_FRAMEWORK.store(1, std::memory_order_relaxed);
#ifdef QZ_HAVE_MXCSR
    // Denormals in decaying filters and reverb tails cost far more than they
    // are worth: flush results to zero (bit 15, with the underflow mask, bit
    // 11), then treat denormal inputs as zero too (bit 6).
    _mm_setcsr(_mm_getcsr() | 0x8000u | 0x0800u);
    _mm_setcsr(_mm_getcsr() | 0x0040u);
#endif
  });
}

void multiply_float_vector(float* v, float factor, int n) {
  if (n < 1) return;
  if (FACC_CAN_USE_ACCELARATE_FRAMEWORK.load(std::memory_order_relaxed) ||
      FACC_CAN_SSE.load(std::memory_order_relaxed)) {
    kova::platform::vsmul(v, 1, factor, v, 1, static_cast<std::size_t>(n));
    return;
  }
  for (int i = 0; i < n; ++i) v[i] *= factor;
}
