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
// seven bits of the fraction, as cairo's bilinear filter does, and rounds down once, after
// both directions.
constexpr int kFractionBits = 16;
constexpr double kOne = 1 << kFractionBits;
constexpr int kWeightBits = 7;
constexpr int kWhole = 1 << kWeightBits;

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

int Weight(int32_t position) {
  return static_cast<int>((static_cast<uint32_t>(position) >> (kFractionBits - kWeightBits)) &
                          (kWhole - 1));
}

// The four pixels blended with weights (kWhole - across, across) sideways and (kWhole - down,
// down) downwards.
uint32_t Blend(uint32_t topLeft, uint32_t topRight, uint32_t bottomLeft, uint32_t bottomRight,
               int across, int down) {
  uint32_t blended = 0;
  for (int shift = 0; shift < 32; shift += 8) {
    const auto channel = [shift](uint32_t pixel) {
      return static_cast<int>(pixel >> shift & 0xff);
    };
    const int top = channel(topLeft) * (kWhole - across) + channel(topRight) * across;
    const int bottom = channel(bottomLeft) * (kWhole - across) + channel(bottomRight) * across;
    const int value = (top * (kWhole - down) + bottom * down) >> (2 * kWeightBits);
    blended |= static_cast<uint32_t>(value) << shift;
  }
  return blended;
}

// The picture sampled between its four pixels around a fixed-point position.
uint32_t Sample(const Pixels& picture, int32_t u, int32_t v) {
  // An arithmetic shift: the floor, also left of and above the picture.
  const int x = u >> kFractionBits;
  const int y = v >> kFractionBits;
  return Blend(picture.AtOrNothing(x, y), picture.AtOrNothing(x + 1, y),
               picture.AtOrNothing(x, y + 1), picture.AtOrNothing(x + 1, y + 1), Weight(u),
               Weight(v));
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
__m128i Widen(__m128i bytes) {
  return _mm_unpacklo_epi8(bytes, _mm_setzero_si128());
}

// The sample at `at` as four 32-bit channels, kWhole * kWhole times too large: the two rows
// blended downwards in 16-bit lanes, top * kWhole + (bottom - top) * down, then each channel's
// left and right blended sideways by one multiply-add.
__m128i SampleScaled(const uint32_t* at, int stride, int across, int down) {
  const __m128i top = Widen(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(at)));
  const __m128i bottom = Widen(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(at + stride)));
  const __m128i rows = _mm_add_epi16(
      _mm_slli_epi16(top, kWeightBits),
      _mm_mullo_epi16(_mm_sub_epi16(bottom, top), _mm_set1_epi16(static_cast<int16_t>(down))));
  const __m128i leftRight = _mm_unpacklo_epi16(rows, _mm_srli_si128(rows, 8));
  return _mm_madd_epi16(leftRight, _mm_set1_epi32(across << 16 | (kWhole - across)));
}

// Two samples laid over the two pixels below them, premultiplied: what is below keeps
// (255 - alpha) / 255 of itself, rounded.
__m128i LayOver(__m128i first, __m128i second, __m128i under) {
  const __m128i samples = _mm_packs_epi32(_mm_srli_epi32(first, 2 * kWeightBits),
                                          _mm_srli_epi32(second, 2 * kWeightBits));
  constexpr int kAlphaLane = _MM_SHUFFLE(3, 3, 3, 3);
  const __m128i alpha =
      _mm_shufflehi_epi16(_mm_shufflelo_epi16(samples, kAlphaLane), kAlphaLane);
  const __m128i left = _mm_sub_epi16(_mm_set1_epi16(255), alpha);
  const __m128i t = _mm_add_epi16(_mm_mullo_epi16(Widen(under), left), _mm_set1_epi16(128));
  const __m128i kept = _mm_srli_epi16(_mm_add_epi16(t, _mm_srli_epi16(t, 8)), 8);
  const __m128i result = _mm_add_epi16(samples, kept);
  return _mm_packus_epi16(result, result);
}

uint32_t SampleAndLayOver(const uint32_t* at, int stride, int across, int down, uint32_t under) {
  const __m128i sample = SampleScaled(at, stride, across, down);
  return static_cast<uint32_t>(_mm_cvtsi128_si32(
      LayOver(sample, sample, _mm_cvtsi32_si128(static_cast<int>(under)))));
}
#else
uint32_t SampleAndLayOver(const uint32_t* at, int stride, int across, int down, uint32_t under) {
  return Over(Blend(at[0], at[1], at[stride], at[stride + 1], across, down), under);
}
#endif

// The bulk of the work: no bounds to test.
void TurnInsidePixels(uint32_t* row, const uint32_t* pixels, int stride, const RowWalk& walk,
                      int from, int to) {
  int32_t u = walk.U(from);
  int32_t v = walk.V(from);
  const auto at = [&] { return pixels + (v >> kFractionBits) * stride + (u >> kFractionBits); };
  int x = from;
#if defined(__SSE2__)
  // Two pixels at a time, so that laying over fills the vector's lanes.
  for (; x + 1 < to; x += 2) {
    const __m128i first = SampleScaled(at(), stride, Weight(u), Weight(v));
    u += walk.du;
    v += walk.dv;
    const __m128i second = SampleScaled(at(), stride, Weight(u), Weight(v));
    u += walk.du;
    v += walk.dv;
    auto* target = reinterpret_cast<__m128i*>(row + x);
    _mm_storel_epi64(target, LayOver(first, second, _mm_loadl_epi64(target)));
  }
#endif
  for (; x < to; ++x, u += walk.du, v += walk.dv) {
    row[x] = SampleAndLayOver(at(), stride, Weight(u), Weight(v), row[x]);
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
