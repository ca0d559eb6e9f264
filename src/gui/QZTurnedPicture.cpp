#include "gui/QZTurnedPicture.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <utility>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

// Sample positions are kept in 16.16 fixed point; the blend between neighbours uses the top
// seven bits of the fraction, as cairo's bilinear filter does.
constexpr int kFractionBits = 16;
constexpr double kOne = 1 << kFractionBits;
constexpr int kWeightBits = 7;

struct Pixels {
  uint8_t* data;
  int stride;
  int width;
  int height;
  uint32_t At(int x, int y) const {
    return reinterpret_cast<const uint32_t*>(data + static_cast<std::ptrdiff_t>(y) * stride)[x];
  }
  // Outside the picture there is nothing.
  uint32_t AtOrNothing(int x, int y) const {
    return x < 0 || y < 0 || x >= width || y >= height ? 0 : At(x, y);
  }
  uint32_t* Row(int y) const {
    return reinterpret_cast<uint32_t*>(data + static_cast<std::ptrdiff_t>(y) * stride);
  }
};

bool IsPlainImage(cairo_surface_t* surface) {
  if (!surface || cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS ||
      cairo_surface_get_type(surface) != CAIRO_SURFACE_TYPE_IMAGE) {
    return false;
  }
  double dx = 0, dy = 0;
  cairo_surface_get_device_offset(surface, &dx, &dy);
  return dx == 0 && dy == 0;
}

Pixels PixelsOf(cairo_surface_t* surface) {
  return Pixels{cairo_image_surface_get_data(surface), cairo_image_surface_get_stride(surface),
                cairo_image_surface_get_width(surface), cairo_image_surface_get_height(surface)};
}

// a + (b - a) * f / 256 in each of the four 8-bit channels, two channels per multiply.
uint32_t Mix(uint32_t a, uint32_t b, uint32_t f) {
  const uint32_t g = 256 - f;
  const uint32_t redBlue = (((a & 0xff00ff) * g + (b & 0xff00ff) * f) >> 8) & 0xff00ff;
  const uint32_t alphaGreen = (((a >> 8) & 0xff00ff) * g + ((b >> 8) & 0xff00ff) * f) & 0xff00ff00;
  return redBlue | alphaGreen;
}

// Two 8-bit channels, 16 bits apart, times k / 255, rounded.
uint32_t ScalePair(uint32_t pair, uint32_t k) {
  const uint32_t t = pair * k + 0x800080;
  return ((t + ((t >> 8) & 0xff00ff)) >> 8) & 0xff00ff;
}

// Premultiplied source over destination.
uint32_t Over(uint32_t source, uint32_t destination) {
  const uint32_t left = 255 - (source >> 24);
  return source + (ScalePair(destination & 0xff00ff, left) |
                   (ScalePair((destination >> 8) & 0xff00ff, left) << 8));
}

uint32_t Weight(int32_t position) {
  constexpr uint32_t mask = (1u << kWeightBits) - 1;
  return ((static_cast<uint32_t>(position) >> (kFractionBits - kWeightBits)) & mask)
         << (8 - kWeightBits);
}

// The picture sampled between its four pixels around a fixed-point position.
uint32_t Sample(const Pixels& picture, int32_t u, int32_t v) {
  // An arithmetic shift: the floor, also left of and above the picture.
  const int x = u >> kFractionBits;
  const int y = v >> kFractionBits;
  uint32_t topLeft, topRight, bottomLeft, bottomRight;
  if (x >= 0 && y >= 0 && x + 1 < picture.width && y + 1 < picture.height) {
    const uint32_t* top = picture.Row(y) + x;
    const uint32_t* bottom = picture.Row(y + 1) + x;
    topLeft = top[0];
    topRight = top[1];
    bottomLeft = bottom[0];
    bottomRight = bottom[1];
  } else {
    topLeft = picture.AtOrNothing(x, y);
    topRight = picture.AtOrNothing(x + 1, y);
    bottomLeft = picture.AtOrNothing(x, y + 1);
    bottomRight = picture.AtOrNothing(x + 1, y + 1);
  }
  const uint32_t across = Weight(u);
  return Mix(Mix(topLeft, topRight, across), Mix(bottomLeft, bottomRight, across), Weight(v));
}

bool Touches(const Pixels& picture, int32_t u, int32_t v) {
  const int x = u >> kFractionBits;
  const int y = v >> kFractionBits;
  return x >= -1 && y >= -1 && x < picture.width && y < picture.height;
}

// One row of the target, where the samples move by (du, dv) per pixel from (u0, v0).
struct RowWalk {
  int32_t u0, v0, du, dv;
  int32_t U(int x) const { return u0 + x * du; }
  int32_t V(int x) const { return v0 + x * dv; }
};

// Whether all four pixels the sample at x blends lie in the picture.
bool BlendsInside(const Pixels& picture, const RowWalk& walk, int x) {
  const int u = walk.U(x) >> kFractionBits;
  const int v = walk.V(x) >> kFractionBits;
  return u >= 0 && v >= 0 && u + 1 < picture.width && v + 1 < picture.height;
}

// The pixels [first, last) of a row of `width` whose samples blend only pixels of the picture:
// a straight walk crosses the picture once, so the span found roughly is then corrected at its
// two ends.
std::pair<int, int> InsideSpan(const Pixels& picture, const RowWalk& walk, int width) {
  double first = 0;
  double last = width;
  const auto keep = [&](double start, double step, double limit) {
    // start + x * step must stay in [0, limit].
    if (step == 0) {
      if (start < 0 || start > limit) last = first;
      return;
    }
    double a = -start / step;
    double b = (limit - start) / step;
    if (a > b) std::swap(a, b);
    first = std::max(first, std::ceil(a));
    last = std::min(last, std::floor(b) + 1);
  };
  keep(walk.u0, walk.du, (picture.width - 1.0) * kOne - 1);
  keep(walk.v0, walk.dv, (picture.height - 1.0) * kOne - 1);
  int from = static_cast<int>(std::clamp(first, 0.0, static_cast<double>(width)));
  int to = static_cast<int>(std::clamp(last, static_cast<double>(from), static_cast<double>(width)));
  while (from < to && !BlendsInside(picture, walk, from)) ++from;
  while (to > from && !BlendsInside(picture, walk, to - 1)) --to;
  while (from > 0 && from < to && BlendsInside(picture, walk, from - 1)) --from;
  while (to < width && from < to && BlendsInside(picture, walk, to)) ++to;
  return {from, to};
}

void TurnEdgePixels(uint32_t* row, const Pixels& picture, const RowWalk& walk, int from, int to) {
  for (int x = from; x < to; ++x) {
    const int32_t u = walk.U(x);
    const int32_t v = walk.V(x);
    if (!Touches(picture, u, v)) continue;
    const uint32_t sample = Sample(picture, u, v);
    if (sample != 0) row[x] = Over(sample, row[x]);
  }
}

#if defined(__SSE2__)
// The same blends as Mix and Over, with the four channels of a pixel side by side in 16-bit
// lanes, so that a pixel takes a few vector multiplies instead of fourteen scalar ones.
__m128i Weights(uint32_t left, uint32_t right) {
  const __m128i both = _mm_cvtsi32_si128(static_cast<int>(left | right << 16));
  const __m128i paired = _mm_unpacklo_epi16(both, both);
  return _mm_unpacklo_epi32(paired, paired);
}

// The low four lanes times the low half of the weights plus the high four times the high
// half, over 256, in the low four lanes.
__m128i Blend(__m128i pair, __m128i weights) {
  const __m128i weighted = _mm_mullo_epi16(pair, weights);
  return _mm_srli_epi16(_mm_add_epi16(weighted, _mm_srli_si128(weighted, 8)), 8);
}

__m128i Widen(__m128i bytes) {
  return _mm_unpacklo_epi8(bytes, _mm_setzero_si128());
}

uint32_t SampleAndLayOver(const uint32_t* at, int stride, uint32_t across, uint32_t down,
                          uint32_t under) {
  const __m128i sideways = Weights(256 - across, across);
  const __m128i top = Blend(Widen(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(at))), sideways);
  const __m128i bottom =
      Blend(Widen(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(at + stride))), sideways);
  const __m128i sample = Blend(_mm_unpacklo_epi64(top, bottom), Weights(256 - down, down));
  // Over: what is below keeps (255 - alpha) / 255 of itself, rounded.
  const __m128i alpha = _mm_shufflelo_epi16(sample, _MM_SHUFFLE(3, 3, 3, 3));
  const __m128i left = _mm_sub_epi16(_mm_set1_epi16(255), alpha);
  const __m128i below = Widen(_mm_cvtsi32_si128(static_cast<int>(under)));
  const __m128i t = _mm_add_epi16(_mm_mullo_epi16(below, left), _mm_set1_epi16(128));
  const __m128i kept = _mm_srli_epi16(_mm_add_epi16(t, _mm_srli_epi16(t, 8)), 8);
  const __m128i result = _mm_add_epi16(sample, kept);
  return static_cast<uint32_t>(_mm_cvtsi128_si32(_mm_packus_epi16(result, result)));
}
#else
uint32_t SampleAndLayOver(const uint32_t* at, int stride, uint32_t across, uint32_t down,
                          uint32_t under) {
  const uint32_t top = Mix(at[0], at[1], across);
  const uint32_t bottom = Mix(at[stride], at[stride + 1], across);
  return Over(Mix(top, bottom, down), under);
}
#endif

// The bulk of the work: no bounds to test.
void TurnInsidePixels(uint32_t* row, const uint32_t* pixels, int stride, const RowWalk& walk,
                      int from, int to) {
  int32_t u = walk.U(from);
  int32_t v = walk.V(from);
  for (int x = from; x < to; ++x, u += walk.du, v += walk.dv) {
    const uint32_t* at = pixels + (v >> kFractionBits) * stride + (u >> kFractionBits);
    row[x] = SampleAndLayOver(at, stride, Weight(u), Weight(v), row[x]);
  }
}

// The turned walk crosses the picture's rows, which the processor cannot fetch ahead, and by
// the next display pass the picture has left the cache: one read in order, a line at a time,
// brings it back first for a fifth of the walk's time.
void FetchIntoCache(const Pixels& picture) {
  constexpr int kPixelsPerLine = 16;
  uint32_t touched = 0;
  for (int y = 0; y < picture.height; ++y) {
    const uint32_t* row = picture.Row(y);
    for (int x = 0; x < picture.width; x += kPixelsPerLine) touched += row[x];
  }
  // Kept, so that the reads are not left out.
  const volatile uint32_t kept = touched;
  static_cast<void>(kept);
}

}  // namespace

bool PaintTurnedOver(cairo_surface_t* target, cairo_surface_t* picture, double radians) {
  if (!IsPlainImage(target) || !IsPlainImage(picture) ||
      cairo_image_surface_get_format(picture) != CAIRO_FORMAT_ARGB32) {
    return false;
  }
  const cairo_format_t targetFormat = cairo_image_surface_get_format(target);
  if (targetFormat != CAIRO_FORMAT_ARGB32 && targetFormat != CAIRO_FORMAT_RGB24) return false;
  cairo_surface_flush(picture);
  cairo_surface_flush(target);
  const Pixels from = PixelsOf(picture);
  const Pixels onto = PixelsOf(target);
  if (!from.data || !onto.data) return false;

  // Each pixel of the target takes the picture at its centre turned back about the
  // picture's centre, one pixel's width to the left and up for the blend's four pixels.
  const double c = std::cos(radians);
  const double s = std::sin(radians);
  const double cx = from.width / 2.0;
  const double cy = from.height / 2.0;
  const auto fixed = [](double value) { return static_cast<int32_t>(std::lround(value * kOne)); };
  const int32_t stepU = fixed(c);
  const int32_t stepV = fixed(-s);
  const int width = std::min(from.width, onto.width);
  const int height = std::min(from.height, onto.height);
  FetchIntoCache(from);
  const int stride = from.stride / 4;
  for (int y = 0; y < height; ++y) {
    const double rx = 0.5 - cx;
    const double ry = y + 0.5 - cy;
    const RowWalk walk{fixed(cx + rx * c + ry * s - 0.5), fixed(cy - rx * s + ry * c - 0.5), stepU,
                       stepV};
    uint32_t* row = onto.Row(y);
    const auto [first, last] = InsideSpan(from, walk, width);
    TurnEdgePixels(row, from, walk, 0, first);
    TurnInsidePixels(row, reinterpret_cast<const uint32_t*>(from.data), stride, walk, first, last);
    TurnEdgePixels(row, from, walk, last, width);
  }
  cairo_surface_mark_dirty(target);
  return true;
}
