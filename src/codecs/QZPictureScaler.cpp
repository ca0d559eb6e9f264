#include "codecs/QZPictureScaler.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

constexpr int kOne = 256;  // a weight of the whole
// The two parts of a spread colour that stand apart by 32 bits.
constexpr uint64_t kEveryOtherPart = 0x0000FFFF0000FFFFull;
// A half, to round each of two parts weighed twice by 256.
constexpr uint64_t kHalves = 0x0000800000008000ull;

uint64_t Spread(uint32_t colour) {
  return (colour & 0xFFull) | (static_cast<uint64_t>((colour >> 8) & 0xFF) << 16) |
         (static_cast<uint64_t>((colour >> 16) & 0xFF) << 32) |
         (static_cast<uint64_t>(colour >> 24) << 48);
}

}  // namespace

std::vector<CPictureScaler::Tap> CPictureScaler::Taps(int srcSize, int dstSize) {
  std::vector<Tap> taps(static_cast<size_t>(dstSize));
  for (int d = 0; d < dstSize; ++d) {
    // The output pixel's centre, in source pixels, whose centres lie at .5.
    const double at = std::max(0.0, (d + 0.5) * srcSize / dstSize - 0.5);
    int first = static_cast<int>(at);
    int weight = static_cast<int>(std::lround((at - first) * kOne));
    if (weight == kOne) {
      ++first;
      weight = 0;
    }
    if (first >= srcSize - 1) {
      first = srcSize - 1;
      weight = 0;
    }
    taps[d] = Tap{first, std::min(first + 1, srcSize - 1), weight};
  }
  return taps;
}

void CPictureScaler::Lay(int srcWidth, int srcHeight, int dstWidth, int dstHeight) {
  srcWidth_ = srcWidth;
  srcHeight_ = srcHeight;
  dstWidth_ = dstWidth;
  dstHeight_ = dstHeight;
  columns_ = Taps(srcWidth, dstWidth);
  rows_ = Taps(srcHeight, dstHeight);
  source_.assign(static_cast<size_t>(srcWidth) * srcHeight, 0);
  across_.assign(static_cast<size_t>(srcHeight) * dstWidth, 0);
  output_.assign(static_cast<size_t>(dstHeight) * dstWidth * 4, 0);
  kept_ = false;
}

void CPictureScaler::Forget() {
  srcWidth_ = srcHeight_ = dstWidth_ = dstHeight_ = 0;
  kept_ = false;
  std::vector<Tap>().swap(columns_);
  std::vector<Tap>().swap(rows_);
  std::vector<uint8_t>().swap(source_);
  std::vector<uint64_t>().swap(across_);
  std::vector<uint8_t>().swap(output_);
}

void CPictureScaler::ScaleAcross(int row) {
  const uint8_t* indices = &source_[static_cast<size_t>(row) * srcWidth_];
  uint64_t* out = &across_[static_cast<size_t>(row) * dstWidth_];
  for (int x = 0; x < dstWidth_; ++x) {
    const Tap& tap = columns_[x];
    // Each part stays below 256 x 256: the four never spill into each other.
    out[x] = spread_[indices[tap.first]] * static_cast<uint64_t>(kOne - tap.weight) +
             spread_[indices[tap.second]] * static_cast<uint64_t>(tap.weight);
  }
}

void CPictureScaler::ScaleDown(int row) {
  const Tap& tap = rows_[row];
  const uint64_t* upper = &across_[static_cast<size_t>(tap.first) * dstWidth_];
  const uint64_t* lower = &across_[static_cast<size_t>(tap.second) * dstWidth_];
  auto* out = reinterpret_cast<uint32_t*>(&output_[static_cast<size_t>(row) * dstWidth_ * 4]);
  const uint64_t wa = kOne - tap.weight, wb = tap.weight;
  for (int x = 0; x < dstWidth_; ++x) {
    // Blue and red, then green and alpha, each in 32 bits: weighed again, they stay below
    // 2^24, and the rounded 256 x 256ths are the parts.
    const uint64_t blueRed = ((upper[x] & kEveryOtherPart) * wa +
                              (lower[x] & kEveryOtherPart) * wb + kHalves) >> 16;
    const uint64_t greenAlpha = (((upper[x] >> 16) & kEveryOtherPart) * wa +
                                 ((lower[x] >> 16) & kEveryOtherPart) * wb + kHalves) >> 16;
    out[x] = static_cast<uint32_t>((blueRed & 0xFF) | ((greenAlpha & 0xFF) << 8) |
                                   (((blueRed >> 32) & 0xFF) << 16) |
                                   (((greenAlpha >> 32) & 0xFF) << 24));
  }
}

bool CPictureScaler::Scale(const uint8_t* src, int srcStride, int srcWidth, int srcHeight,
                           const uint32_t* palette, uint8_t* dst, int dstStride, int dstWidth,
                           int dstHeight) {
  if (!src || !palette || !dst || srcWidth < 1 || srcHeight < 1 || dstWidth < 1 ||
      dstHeight < 1 || srcStride < srcWidth || dstStride < dstWidth * 4) {
    return false;
  }
  if (srcWidth != srcWidth_ || srcHeight != srcHeight_ || dstWidth != dstWidth_ ||
      dstHeight != dstHeight_) {
    Lay(srcWidth, srcHeight, dstWidth, dstHeight);
  }
  // The source rows that differ from the kept picture's: every row for a new palette.
  const bool whole = !kept_ || memcmp(palette, palette_, sizeof(palette_)) != 0;
  if (whole) {
    memcpy(palette_, palette, sizeof(palette_));
    for (int i = 0; i < 256; ++i) spread_[i] = Spread(palette_[i]);
  }
  int firstChanged = srcHeight, lastChanged = -1;
  for (int y = 0; y < srcHeight; ++y) {
    const uint8_t* row = src + static_cast<size_t>(y) * srcStride;
    uint8_t* keptRow = &source_[static_cast<size_t>(y) * srcWidth];
    const bool changed = memcmp(row, keptRow, static_cast<size_t>(srcWidth)) != 0;
    if (changed) memcpy(keptRow, row, static_cast<size_t>(srcWidth));
    if (!changed && !whole) continue;
    firstChanged = std::min(firstChanged, y);
    lastChanged = std::max(lastChanged, y);
    ScaleAcross(y);
  }
  kept_ = true;
  // An output row reaches down to the source row after its first.
  if (lastChanged >= 0) {
    for (int y = 0; y < dstHeight; ++y) {
      const Tap& tap = rows_[y];
      if (tap.second >= firstChanged && tap.first <= lastChanged) ScaleDown(y);
    }
  }
  const size_t rowBytes = static_cast<size_t>(dstWidth) * 4;
  for (int y = 0; y < dstHeight; ++y) {
    memcpy(dst + static_cast<size_t>(y) * dstStride, &output_[y * rowBytes], rowBytes);
  }
  return true;
}
