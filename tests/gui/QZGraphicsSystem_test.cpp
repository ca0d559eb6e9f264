// Fills, lines and pixel conversions on plain memory, and the pixel layer on toolkit DCs.
#include "gui/QZGraphicsSystem.h"

#include <gtest/gtest.h>
#include <wx/bitmap.h>
#include <wx/dcmemory.h>

#include <cstring>
#include <vector>

#include "fixtures/WxToolkit.h"

namespace {

using kova::test::ToolkitReady;

// Pixel memory of w x h pixels with guard bytes before and after, to catch stray writes.
struct Memory {
  // Number of guard bytes on each side of the pixels; a write that strays further than this goes
  // unnoticed.
  static constexpr int kGuard = 64;
  // The whole buffer starts as 0xAA and the pixel part is then zeroed, so an untouched pixel reads
  // 0 while an untouched guard reads 0xAA.
  Memory(int w, int h, int bytesPerPixel, int pixelSize)
      : bytes(kGuard * 2 + static_cast<size_t>(w) * h * bytesPerPixel, 0xAA) {
    // Rows are packed without padding. QZRect is ordered top, left, bottom, right, which is why
    // the height comes before the width.
    map = QZPixMap{bytes.data() + kGuard, w * bytesPerPixel, QZRect{0, 0, h, w}, pixelSize};
    for (int i = kGuard; i < static_cast<int>(bytes.size()) - kGuard; ++i) bytes[i] = 0;
  }
  // Coordinates are not checked, so callers must stay inside the map. The depth is in bits, hence
  // the division: in a 6 pixel wide 16 bit map, pixel (1, 1) starts at byte 12 + 2 = 14.
  uint8_t* Pixel(int x, int y) {
    return map.baseAddr + y * map.rowBytes + x * (map.pixelSize / 8);
  }
  // Walks inwards from both ends at once, comparing byte i of the front guard and its mirror image
  // in the back guard.
  bool GuardsIntact() const {
    for (int i = 0; i < kGuard; ++i) {
      if (bytes[i] != 0xAA || bytes[bytes.size() - 1 - i] != 0xAA) return false;
    }
    return true;
  }
  // The map's baseAddr points into this vector, so it must keep its size after construction, and a
  // copied Memory would still have a map that points at the first one's bytes.
  std::vector<uint8_t> bytes;
  QZPixMap map;
};

TEST(QDMPFill, ThirtyTwoBitPixelsAreZeroRedGreenBlue) {
  Memory m(4, 3, 4, 32);
  const QZRGBColor colour{0x1234, 0xABCD, 0xFF00};
  // Bottom and right are exclusive at this depth: rows 1 and 2, columns 1 and 2. Each 16 bit
  // channel keeps its high byte, so 0x1234 becomes 0x12 and 0xABCD becomes 0xAB.
  QDMP_Fill_Rect(&m.map, QZRect{1, 1, 3, 3}, &colour);
  const uint8_t expected[4] = {0, 0x12, 0xAB, 0xFF};
  for (int y = 0; y < 3; ++y) {
    for (int x = 0; x < 4; ++x) {
      const bool inside = x >= 1 && x < 3 && y >= 1 && y < 3;
      if (inside) {
        EXPECT_EQ(std::memcmp(m.Pixel(x, y), expected, 4), 0) << x << "," << y;
      } else {
        const uint8_t zero[4] = {0, 0, 0, 0};
        EXPECT_EQ(std::memcmp(m.Pixel(x, y), zero, 4), 0) << x << "," << y;
      }
    }
  }
  EXPECT_TRUE(m.GuardsIntact());
}

TEST(QDMPFill, RectanglesAreClippedToTheMapOnEverySide) {
  Memory m(5, 4, 4, 32);
  const uint32_t value = 0x01020304;
  // The value is stored as a native 32 bit word, which is why the check compares against the bytes
  // of the variable itself rather than a fixed byte order.
  QDMP_Fill_Rect32(&m.map, QZRect{-2, -3, 9, 20}, value);  // past every edge
  for (int y = 0; y < 4; ++y) {
    for (int x = 0; x < 5; ++x) EXPECT_EQ(std::memcmp(m.Pixel(x, y), &value, 4), 0);
  }
  EXPECT_TRUE(m.GuardsIntact());

  Memory n(5, 4, 4, 32);
  // Top 1, left 4, bottom 2, right 2. The columns are put in order as 2 to 4 and the right one
  // stays exclusive, so only x 2 and 3 of row 1 are filled.
  QDMP_Fill_Rect32(&n.map, QZRect{1, 4, 2, 2}, value);  // columns given right to left
  EXPECT_EQ(std::memcmp(n.Pixel(2, 1), &value, 4), 0);
  EXPECT_EQ(std::memcmp(n.Pixel(3, 1), &value, 4), 0);
  EXPECT_NE(std::memcmp(n.Pixel(4, 1), &value, 4), 0);
  EXPECT_NE(std::memcmp(n.Pixel(1, 1), &value, 4), 0);
}

TEST(QDMPFill, EmptyOrInvertedRowsWriteNothing) {
  // In turn: top equal to bottom, top below bottom, and left equal to right. Unlike reversed
  // columns, reversed rows are not swapped.
  for (QZRect r : {QZRect{2, 0, 2, 4}, QZRect{3, 0, 1, 4}, QZRect{0, 2, 4, 2}}) {
    Memory m(4, 4, 4, 32);
    const QZRGBColor white{0xFFFF, 0xFFFF, 0xFFFF};
    QDMP_Fill_Rect(&m.map, r, &white);
    for (size_t i = Memory::kGuard; i < m.bytes.size() - Memory::kGuard; ++i) {
      ASSERT_EQ(m.bytes[i], 0) << r.top << " " << r.bottom;
    }
  }
  QDMP_Fill_Rect(nullptr, QZRect{0, 0, 1, 1}, nullptr);  // nothing to fill: no effect
}

TEST(QDMPFill, SixteenAndEightBitFillsIncludeTheRightColumn) {
  Memory m16(6, 3, 2, 16);
  const QZRGBColor colour{0xF800, 0x0800, 0xFFFF};  // top five bits: 31, 1, 31
  QDMP_Fill_Rect(&m16.map, QZRect{0, 1, 2, 3}, &colour);
  uint16_t px;
  // Five bits per channel with red on top: 0xF800 >> 11 is 31, 0x0800 >> 11 is 1 and 0xFFFF >> 11
  // is 31, giving 0x7C3F.
  const uint16_t expected = (31 << 10) | (1 << 5) | 31;
  for (int x = 0; x < 6; ++x) {
    std::memcpy(&px, m16.Pixel(x, 1), 2);
    EXPECT_EQ(px, x >= 1 && x <= 3 ? expected : 0) << x;
  }
  Memory m8(6, 3, 1, 8);
  // Row 2 is the last row, so a column written past x 5 would land straight in the back guard; the
  // guard check below depends on that.
  QDMP_Fill_Rect(&m8.map, QZRect{0, 0, 3, 9}, &colour);  // past the right edge: clipped
  for (int x = 0; x < 6; ++x) EXPECT_EQ(*m8.Pixel(x, 2), 255);
  EXPECT_TRUE(m8.GuardsIntact());
  Memory other(2, 2, 3, 24);  // depths without a fill are left alone
  QDMP_Fill_Rect(&other.map, QZRect{0, 0, 2, 2}, &colour);
  EXPECT_EQ(*other.Pixel(0, 0), 0);
}

TEST(QDMPLines, BothEndsAreDrawnAndOutsidePixelsSkipped) {
  Memory m(8, 8, 1, 8);
  QDMP_Draw_Line8(&m.map, 1, 1, 6, 3, 7);
  EXPECT_EQ(*m.Pixel(1, 1), 7);
  EXPECT_EQ(*m.Pixel(6, 3), 7);
  int count = 0;
  for (int y = 0; y < 8; ++y) {
    int inRow = 0;
    for (int x = 0; x < 8; ++x) inRow += *m.Pixel(x, y) == 7;
    count += inRow;
  }
  // From (1, 1) to (6, 3) the longer axis covers 5 steps, which makes 6 pixels.
  EXPECT_EQ(count, 6);  // one pixel per step along the longer axis, ends included

  Memory steep(8, 8, 2, 16);
  // Runs upwards and is steeper than it is wide, so y is the stepping axis and rows 0 to 7 get one
  // pixel each.
  QDMP_Draw_Line16(&steep.map, 2, 7, 3, 0, 0x7FFF);
  int pixels = 0;
  for (int y = 0; y < 8; ++y) {
    int inRow = 0;
    for (int x = 0; x < 8; ++x) {
      uint16_t v;
      std::memcpy(&v, steep.Pixel(x, y), 2);
      inRow += v == 0x7FFF;
    }
    EXPECT_EQ(inRow, 1) << y;
    pixels += inRow;
  }
  EXPECT_EQ(pixels, 8);

  Memory dot(3, 3, 1, 8);
  // With both ends equal there is no axis to step along, yet the single point must still be drawn.
  QDMP_Draw_Line8(&dot.map, 1, 2, 1, 2, 9);
  EXPECT_EQ(*dot.Pixel(1, 2), 9);

  Memory clipped(4, 4, 1, 8);
  // Both ends lie outside the map, but the points between them keep their places, so (0, 0) to (3,
  // 3) are set.
  QDMP_Draw_Line8(&clipped.map, -5, -5, 10, 10, 3);
  for (int i = 0; i < 4; ++i) EXPECT_EQ(*clipped.Pixel(i, i), 3);
  EXPECT_TRUE(clipped.GuardsIntact());
}

TEST(PixelConversions, FourByteToThreeByteReversesAndDropsTheFourth) {
  const uint8_t src[8] = {1, 2, 3, 4, 5, 6, 7, 8};
  uint8_t dst[6] = {};
  // The 8 counts source bytes and the 4 is the source pixel size, so two pixels are converted.
  convertColorBufferFromRGBAtoRGB(src, dst, 8, 4);
  const uint8_t expected[6] = {3, 2, 1, 7, 6, 5};
  EXPECT_EQ(std::memcmp(dst, expected, 6), 0);
  uint8_t copy[6] = {};
  // With three bytes per source pixel the data is copied in the same order, without the reversal.
  convertColorBufferFromRGBAtoRGB(src, copy, 6, 3);
  EXPECT_EQ(std::memcmp(copy, src, 6), 0);
}

TEST(PixelConversions, ThreeByteToFourByteIsOpaque) {
  const uint8_t src[6] = {10, 20, 30, 40, 50, 60};
  uint8_t dst[8] = {};
  // Here the 8 matches the destination: two pixels of 4 bytes, made from 6 source bytes.
  convertColorBufferFromRGBtoRGBA(src, dst, 8, 4);
  const uint8_t expected[8] = {30, 20, 10, 255, 60, 50, 40, 255};
  EXPECT_EQ(std::memcmp(dst, expected, 8), 0);
}

TEST(PixelConversions, StraightAlphaIsPremultipliedAndPremultipliedIsKept) {
  const uint8_t straight[6] = {200, 100, 50, 255, 255, 255};
  const uint8_t alphaStraight[2] = {128, 255};
  uint8_t dst[8] = {};
  // The first pixel has a channel of 200 above its alpha of 128, which premultiplied data cannot
  // contain, so it is scaled. The output is reversed too: 50 comes first, as 50 x 128 / 255 = 25.
  convertColorBufferFromRGBAtoRGBA_Special(straight, alphaStraight, dst, 8, 4);
  EXPECT_EQ(dst[0], 25);   // 50 x 128 / 255
  EXPECT_EQ(dst[1], 50);   // about half of 100
  EXPECT_EQ(dst[2], 100);  // about half of 200
  EXPECT_EQ(dst[3], 128);
  EXPECT_EQ(dst[4], 255);  // alpha 255: unchanged
  EXPECT_EQ(dst[7], 255);

  const uint8_t premultiplied[3] = {60, 40, 20};
  const uint8_t alphaPre[1] = {64};
  uint8_t out[4] = {};
  // No channel exceeds the alpha of 64, so the values are taken as already premultiplied: only
  // their order changes.
  convertColorBufferFromRGBAtoRGBA_Special(premultiplied, alphaPre, out, 4, 4);
  const uint8_t kept[4] = {20, 40, 60, 64};
  EXPECT_EQ(std::memcmp(out, kept, 4), 0);
}

TEST(PixelLayer, ReadsAndWritesDcRectangles) {
  KOVA_REQUIRE_DISPLAY();
  wxBitmap bitmap(20, 10, 24);
  wxMemoryDC dc(bitmap);
  dc.SetBackground(wxBrush(wxColour(10, 20, 30)));
  dc.Clear();
  // Arguments are x, y, width and height. The result is packed with 3 bytes per pixel and no row
  // padding, here columns 2 to 5 of rows 3 and 4.
  std::vector<uint8_t> rgb = ReadDCPixels(&dc, 2, 3, 4, 2);
  ASSERT_EQ(rgb.size(), 4u * 2 * 3);
  EXPECT_EQ(rgb[0], 10);
  EXPECT_EQ(rgb[1], 20);
  EXPECT_EQ(rgb[2], 30);
  for (size_t i = 0; i < rgb.size(); i += 3) rgb[i] = 200;
  WriteDCPixels(&dc, 2, 3, 4, 2, rgb);
  // Reading the whole bitmap also shows the neighbours: x 6 and y 5 are the first column and row
  // outside the written area.
  const std::vector<uint8_t> back = ReadDCPixels(&dc, 0, 0, 20, 10);
  auto red = [&](int x, int y) { return back[(y * 20 + x) * 3]; };
  EXPECT_EQ(red(2, 3), 200);
  EXPECT_EQ(red(5, 4), 200);
  EXPECT_EQ(red(6, 4), 10);
  EXPECT_EQ(red(2, 5), 10);
  EXPECT_TRUE(ReadDCPixels(&dc, 0, 0, 0, 5).empty());

  {
    // The inner block ends the lock's lifetime before the DC is read again; keep that order, since
    // the check is on the DC and not on the locked pixels.
    QZLockedPixels locked(&dc, 0, 0, 20, 10);
    ASSERT_NE(locked.PixMap(), nullptr);
    const QZRGBColor yellow{0xFFFF, 0xFFFF, 0};
    QDMP_Fill_Rect(locked.PixMap(), QZRect{0, 10, 10, 30}, &yellow);  // clipped at x 20
  }
  const std::vector<uint8_t> filled = ReadDCPixels(&dc, 0, 0, 20, 10);
  EXPECT_EQ(filled[(5 * 20 + 15) * 3 + 0], 255);
  EXPECT_EQ(filled[(5 * 20 + 15) * 3 + 2], 0);
  // Column 9 is just left of the fill, so its green is still the background's 20.
  EXPECT_EQ(filled[(5 * 20 + 9) * 3 + 1], 20);
}

}  // namespace
