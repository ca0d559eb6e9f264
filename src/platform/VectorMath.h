// Vector arithmetic the signal path hands whole blocks to. Plain loops written
// so the compiler vectorises them; no processor-specific code.
#pragma once

#include <cstddef>

namespace kova::platform {

// out[i * outStride] = in[i * inStride] * scalar for i in [0, count). in and out
// may be the same buffer (in place), but must not otherwise overlap.
void vsmul(const float* in, std::ptrdiff_t inStride, float scalar, float* out,
           std::ptrdiff_t outStride, std::size_t count);

}  // namespace kova::platform
