#include "platform/VectorMath.h"

namespace kova::platform {

void vsmul(const float* in, std::ptrdiff_t inStride, float scalar, float* out,
           std::ptrdiff_t outStride, std::size_t count) {
  if (inStride == 1 && outStride == 1) {
    // The common dense case, kept separate so it vectorises.
    for (std::size_t i = 0; i < count; ++i) out[i] = in[i] * scalar;
    return;
  }
  for (std::size_t i = 0; i < count; ++i) {
    const std::ptrdiff_t n = static_cast<std::ptrdiff_t>(i);
    out[n * outStride] = in[n * inStride] * scalar;
  }
}

}  // namespace kova::platform
