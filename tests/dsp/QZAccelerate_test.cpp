#include "dsp/QZAccelerate.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/VectorMath.h"

#if defined(__x86_64__) || defined(__i386__)
#include <xmmintrin.h>
#endif

namespace {

TEST(QZAccelerate, MultiplyFloatVectorScalesExactlyNValues) {
  for (int n : {1, 3, 4, 7, 16, 37, 1000}) {
    std::vector<float> v(n + 2);
    for (int i = 0; i < n + 2; ++i) v[i] = static_cast<float>(i) - 5.5f;
    multiply_float_vector(v.data(), -0.25f, n);
    for (int i = 0; i < n; ++i) {
      ASSERT_EQ(v[i], (static_cast<float>(i) - 5.5f) * -0.25f) << "n " << n << " @" << i;
    }
    EXPECT_EQ(v[n], static_cast<float>(n) - 5.5f) << "n " << n;  // untouched beyond n
    EXPECT_EQ(v[n + 1], static_cast<float>(n + 1) - 5.5f) << "n " << n;
  }
}

TEST(QZAccelerate, MultiplyFloatVectorWithoutValuesDoesNothing) {
  std::vector<float> v = {1, 2, 3};
  multiply_float_vector(v.data(), 9.0f, 0);
  multiply_float_vector(v.data(), 9.0f, -4);
  EXPECT_EQ(v, (std::vector<float>{1, 2, 3}));
}

TEST(QZAccelerate, VectorScalarMultiplyFollowsTheStrides) {
  // Every second input value into every third output value.
  const std::vector<float> in = {1, -1, 2, -1, 3, -1, 4, -1};
  std::vector<float> out(12, 0.5f);
  kova::platform::vsmul(in.data(), 2, 3.0f, out.data(), 3, 4);
  const std::vector<float> expected = {3, 0.5f, 0.5f, 6, 0.5f, 0.5f, 9, 0.5f, 0.5f, 12, 0.5f, 0.5f};
  EXPECT_EQ(out, expected);

  // Dense, out of place.
  std::vector<float> dense(4, 0);
  kova::platform::vsmul(in.data(), 1, 2.0f, dense.data(), 1, 4);
  EXPECT_EQ(dense, (std::vector<float>{2, -2, 4, -2}));
}

#if defined(__x86_64__) || defined(__i386__)

constexpr unsigned kFlushToZero = 0x8000, kUnderflowMask = 0x0800, kDenormalsAreZero = 0x0040;

// The bits of a float: comparing a denormal with 0 would itself be subject to
// denormals-are-zero.
uint32_t Bits(float f) {
  uint32_t u;
  std::memcpy(&u, &f, sizeof u);
  return u;
}

// Runs in a fresh process, where ACC_DetectCPU has not run yet. Returns 0 when
// everything holds, else prints what failed and returns 1.
int CheckDetectCpuInFreshProcess() {
  int failures = 0;
  auto check = [&](bool ok, const char* what) {
    if (!ok) {
      std::fprintf(stderr, "failed: %s\n", what);
      ++failures;
    }
  };
  check(FACC_CAN_MMX == 0 && FACC_CAN_SSE == 0 && FACC_CAN_USE_DAZ == 0 &&
            FACC_CAN_USE_ACCELARATE_FRAMEWORK == 0,
        "flags are 0 before detection");

  // Start from gradual underflow, whatever the process inherited.
  _mm_setcsr(_mm_getcsr() & ~(kFlushToZero | kDenormalsAreZero));
  volatile float tiny = 1e-20f;
  volatile float product = tiny * tiny;  // 1e-40 is a denormal
  check(Bits(product) != 0, "a denormal product survives before detection");
  uint32_t denormalBits = 0x00000100u;  // a denormal of about 3.6e-43
  float denormal;
  std::memcpy(&denormal, &denormalBits, sizeof denormal);
  volatile float input = denormal;
  volatile float big = 1e30f;
  volatile float scaled = input * big;
  check(scaled > 1e-14f, "a denormal input counts before detection");

  ACC_DetectCPU();
  const unsigned csr = _mm_getcsr();
  check((csr & kFlushToZero) && (csr & kUnderflowMask) && (csr & kDenormalsAreZero),
        "MXCSR has flush-to-zero, the underflow mask and denormals-are-zero");
  product = tiny * tiny;
  check(Bits(product) == 0, "a denormal product becomes 0");
  scaled = input * big;
  check(Bits(scaled) == 0, "a denormal input counts as 0");
  check(FACC_CAN_MMX == 1 && FACC_CAN_SSE == 1 && FACC_CAN_3DNOW == 0 && FACC_CAN_ALTIVEC == 0 &&
            FACC_CAN_USE_DAZ == 1 && FACC_CAN_USE_ACCELARATE_FRAMEWORK == 1,
        "flags after detection");

  // Only the first call does anything.
  _mm_setcsr(_mm_getcsr() & ~(kFlushToZero | kDenormalsAreZero));
  ACC_DetectCPU();
  product = tiny * tiny;
  check(Bits(product) != 0, "a second call leaves the control register alone");
  _mm_setcsr(csr);
  return failures ? 1 : 0;
}

TEST(QZAccelerateDeathTest, DetectCpuFlushesDenormalsInTheCallingThread) {
  // A re-executed child process, so that earlier calls in this program (by any
  // test) cannot have used up the once-per-process detection.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(std::_Exit(CheckDetectCpuInFreshProcess()), ::testing::ExitedWithCode(0), "");
}

#endif

}  // namespace
