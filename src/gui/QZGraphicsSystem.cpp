/*
 * Writes pixels into memory the caller owns and carries rectangles of pixels between DCs and byte
 * buffers. A colour fill converts its colour once to the map's depth and passes the value to the
 * fill for that depth. The 32-bit fill clips first and writes its own rows; the narrower ones draw
 * a line per row through one shared template. QZLockedPixels joins the two halves: it copies a
 * DC's rectangle into a 32-bit buffer, the fills work on that, and its destructor writes it back,
 * so the DC must outlive the object.
 */
#include "gui/QZGraphicsSystem.h"

#include <wx/bitmap.h>
#include <wx/dc.h>
#include <wx/dcmemory.h>
#include <wx/rawbmp.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace {

bool Inside(const QZPixMap* pm, int x, int y) {
  return x >= pm->bounds.left && x < pm->bounds.right && y >= pm->bounds.top &&
         y < pm->bounds.bottom;
}

// Checks nothing: (x, y) must lie inside the bounds. The origin of the bounds is taken off first,
// so with bounds.left 10 column 10 is at byte 0 of its row.
uint8_t* PixelAddress(QZPixMap* pm, int x, int y, int bytesPerPixel) {
  return pm->baseAddr + static_cast<ptrdiff_t>(y - pm->bounds.top) * pm->rowBytes +
         static_cast<ptrdiff_t>(x - pm->bounds.left) * bytesPerPixel;
}

// Steps along the longer axis and moves on the other one each time the error falls below zero.
// From (0, 0) to (4, 2) the error starts at 2 and the pixels are (0, 0), (1, 0), (2, 1), (3, 1),
// (4, 2).
template <typename Pixel>
void DrawLine(QZPixMap* pm, int x1, int y1, int x2, int y2, Pixel value) {
  if (!pm || !pm->baseAddr) return;
  const int dx = std::abs(x2 - x1);
  const int dy = std::abs(y2 - y1);
  const int sx = x2 >= x1 ? 1 : -1;
  const int sy = y2 >= y1 ? 1 : -1;
  const int longer = std::max(dx, dy);
  int error = longer / 2;
  int x = x1;
  int y = y1;
  for (int step = 0; step <= longer; ++step) {
    // Clipping is done per pixel, so a line that starts outside the map still enters it at the
    // right place.
    if (Inside(pm, x, y)) std::memcpy(PixelAddress(pm, x, y, sizeof(Pixel)), &value, sizeof(Pixel));
    if (dx >= dy) {
      x += sx;
      error -= dy;
      if (error < 0) {
        y += sy;
        error += dx;
      }
    } else {
      y += sy;
      error -= dx;
      if (error < 0) {
        x += sx;
        error += dy;
      }
    }
  }
}

}  // namespace

// Keeps the high byte of each component. Going through bytes gives the same memory order on any
// machine, though the integer differs: red 0xFFFF, green 0x8000, blue 0 is stored as 0, 255, 128,
// 0.
uint32_t QDMP_Pixel32(const QZRGBColor& colour) {
  const uint8_t bytes[4] = {0, static_cast<uint8_t>(colour.red >> 8),
                            static_cast<uint8_t>(colour.green >> 8),
                            static_cast<uint8_t>(colour.blue >> 8)};
  uint32_t value;
  std::memcpy(&value, bytes, sizeof(value));
  return value;
}

void QDMP_Fill_Rect(QZPixMapHandle pm, QZRect r, const QZRGBColor* colour) {
  if (!pm || !colour) return;
  switch (pm->pixelSize) {
    case 32:
      QDMP_Fill_Rect32(pm, r, QDMP_Pixel32(*colour));
      break;
    case 16: {
      // The top five bits of each component are kept: full red is 31, shifted to 0x7C00, and white
      // is 0x7FFF with the highest bit clear.
      const uint16_t value = static_cast<uint16_t>(((colour->red >> 11) << 10) |
                                                   ((colour->green >> 11) << 5) |
                                                   (colour->blue >> 11));
      QDMP_Fill_Rect16(pm, r, value);
      break;
    }
    case 8:
      // Maps here carry no colour table.
      QDMP_Fill_Rect8(pm, r, 255);
      break;
    default:
      break;
  }
}

void QDMP_Fill_Rect32(QZPixMapHandle pm, QZRect r, uint32_t value) {
  if (!pm || !pm->baseAddr) return;
  // Columns are clipped like rows: a rectangle reaching past the map must not write past it.
  const int left = std::max(std::min(r.left, r.right), pm->bounds.left);
  const int right = std::min(std::max(r.left, r.right), pm->bounds.right);
  // Rows are not put in order as the columns are: left 8 and right 3 fill columns 3 to 7, but a
  // bottom at or above top fills nothing.
  const int top = std::max(r.top, pm->bounds.top);
  const int bottom = std::min(r.bottom, pm->bounds.bottom);
  if (left >= right) return;
  for (int y = top; y < bottom; ++y) {
    uint8_t* p = PixelAddress(pm, left, y, 4);
    for (int x = left; x < right; ++x, p += 4) std::memcpy(p, &value, 4);
  }
}

// Does no clipping and no null check of its own; the line drawing does both.
void QDMP_Fill_Rect16(QZPixMapHandle pm, QZRect r, uint16_t value) {
  for (int y = r.top; y < r.bottom; ++y) QDMP_Draw_Line16(pm, r.left, y, r.right, y, value);
}

void QDMP_Fill_Rect8(QZPixMapHandle pm, QZRect r, uint8_t value) {
  for (int y = r.top; y < r.bottom; ++y) QDMP_Draw_Line8(pm, r.left, y, r.right, y, value);
}

void QDMP_Draw_Line16(QZPixMapHandle pm, int x1, int y1, int x2, int y2, uint16_t value) {
  DrawLine<uint16_t>(pm, x1, y1, x2, y2, value);
}

void QDMP_Draw_Line8(QZPixMapHandle pm, int x1, int y1, int x2, int y2, uint8_t value) {
  DrawLine<uint8_t>(pm, x1, y1, x2, y2, value);
}

// Reverses the three colour bytes of each pixel and drops the rest, without undoing any
// multiplication by alpha. With bpp 4, count 8 writes 6 bytes; with bpp 3 the bytes are copied in
// their order.
void convertColorBufferFromRGBAtoRGB(const uint8_t* src, uint8_t* dst, int count, int bpp) {
  if (!src || !dst || count <= 0) return;
  if (bpp == 3) {
    std::memcpy(dst, src, count);
    return;
  }
  if (bpp < 3) return;
  // A cut-off pixel at the end, with fewer than three bytes left, is not read.
  for (int i = 0, o = 0; i + 2 < count; i += bpp, o += 3) {
    dst[o] = src[i + 2];
    dst[o + 1] = src[i + 1];
    dst[o + 2] = src[i];
  }
}

// The way back, with alpha set to 255. src needs three bytes for each pixel written: count 8 at
// bpp 4 reads 6.
void convertColorBufferFromRGBtoRGBA(const uint8_t* src, uint8_t* dst, int count, int bpp) {
  if (!src || !dst || count <= 0) return;
  if (bpp == 3) {
    std::memcpy(dst, src, count);
    return;
  }
  if (bpp < 4) return;
  for (int i = 0, s = 0; i + 3 < count; i += bpp, s += 3) {
    const uint8_t c0 = src[s], c1 = src[s + 1], c2 = src[s + 2];
    dst[i] = c2;
    dst[i + 1] = c1;
    dst[i + 2] = c0;
    dst[i + 3] = 255;
  }
}

void convertColorBufferFromRGBAtoRGBA_Special(const uint8_t* rgb, const uint8_t* alpha,
                                              uint8_t* dst, int count, int bpp) {
  if (!rgb || !dst || count <= 0) return;
  if (bpp == 3) {
    std::memcpy(dst, rgb, count);
    return;
  }
  if (!alpha || bpp < 4) return;
  const int pixels = count / bpp;
  // In premultiplied pixels no colour byte can exceed its alpha. One that does marks the whole
  // picture as not yet multiplied, and then all its pixels are.
  bool straight = false;
  for (int p = 0; p < pixels && !straight; ++p) {
    const uint8_t a = alpha[p];
    straight = rgb[3 * p] > a || rgb[3 * p + 1] > a || rgb[3 * p + 2] > a;
  }
  for (int p = 0; p < pixels; ++p) {
    const int a = alpha[p];
    uint8_t* out = dst + p * bpp;
    for (int c = 0; c < 3; ++c) {
      const int v = rgb[3 * p + (2 - c)];
      // For example 200 at alpha 128 becomes 100. Alpha 255 would change nothing, so the sum is
      // skipped.
      out[c] = straight && a != 255 ? static_cast<uint8_t>(std::lround(v * a / 255.0)) : v;
    }
    out[3] = static_cast<uint8_t>(a);
  }
}

void initQZGraphicsSystem() {}
void deinitQZGraphicsSystem() {}
void initFonts() {}

std::vector<uint8_t> ReadDCPixels(wxDC* dc, int x, int y, int w, int h) {
  std::vector<uint8_t> rgb;
  if (!dc || !dc->IsOk() || w < 1 || h < 1) return rgb;
  wxBitmap bitmap(w, h, 24);
  {
    // The block ends the memory DC, which lets go of the bitmap before its raw pixels are opened
    // below.
    wxMemoryDC copy(bitmap);
    copy.SetBackground(*wxBLACK_BRUSH);
    copy.Clear();
    copy.Blit(0, 0, w, h, dc, x, y);
  }
  wxNativePixelData data(bitmap);
  if (!data) return rgb;
  rgb.resize(static_cast<size_t>(w) * h * 3);
  wxNativePixelData::Iterator row(data);
  size_t o = 0;
  for (int j = 0; j < h; ++j) {
    // p walks along the row while row stays at its start, so that OffsetY steps straight down
    // whatever padding the bitmap's rows have.
    wxNativePixelData::Iterator p = row;
    for (int i = 0; i < w; ++i, ++p) {
      rgb[o++] = p.Red();
      rgb[o++] = p.Green();
      rgb[o++] = p.Blue();
    }
    row.OffsetY(data, 1);
  }
  return rgb;
}

void WriteDCPixels(wxDC* dc, int x, int y, int w, int h, const std::vector<uint8_t>& rgb) {
  if (!dc || !dc->IsOk() || w < 1 || h < 1) return;
  // A buffer too short for the rectangle writes nothing at all; bytes beyond it are ignored.
  if (rgb.size() < static_cast<size_t>(w) * h * 3) return;
  wxBitmap bitmap(w, h, 24);
  {
    // Raw access has to end before the bitmap is selected into a DC, hence the block.
    wxNativePixelData data(bitmap);
    if (!data) return;
    wxNativePixelData::Iterator row(data);
    size_t o = 0;
    for (int j = 0; j < h; ++j) {
      wxNativePixelData::Iterator p = row;
      for (int i = 0; i < w; ++i, ++p) {
        p.Red() = rgb[o++];
        p.Green() = rgb[o++];
        p.Blue() = rgb[o++];
      }
      row.OffsetY(data, 1);
    }
  }
  wxMemoryDC source(bitmap);
  dc->Blit(x, y, w, h, &source, 0, 0);
}

QZLockedPixels::QZLockedPixels(wxDC* dc, int x, int y, int w, int h)
    : dc_(dc), x_(x), y_(y), w_(w), h_(h) {
  const std::vector<uint8_t> rgb = ReadDCPixels(dc, x, y, w, h);
  // valid_ stays false here, so PixMap gives null and the destructor leaves the DC alone.
  if (rgb.empty()) return;
  xrgb_.resize(static_cast<size_t>(w) * h * 4);
  for (size_t p = 0, n = static_cast<size_t>(w) * h; p < n; ++p) {
    xrgb_[4 * p] = 0;
    xrgb_[4 * p + 1] = rgb[3 * p];
    xrgb_[4 * p + 2] = rgb[3 * p + 1];
    xrgb_[4 * p + 3] = rgb[3 * p + 2];
  }
  // The map counts from (0, 0), not from the (x, y) of the DC. It points into xrgb_, which must
  // not be resized from here on.
  map_ = QZPixMap{xrgb_.data(), w * 4, QZRect{0, 0, h, w}, 32};
  valid_ = true;
}

// Writes the whole rectangle back, changed or not: anything drawn there on the DC in the meantime
// is lost.
QZLockedPixels::~QZLockedPixels() {
  if (!valid_) return;
  std::vector<uint8_t> rgb(static_cast<size_t>(w_) * h_ * 3);
  for (size_t p = 0, n = static_cast<size_t>(w_) * h_; p < n; ++p) {
    rgb[3 * p] = xrgb_[4 * p + 1];
    rgb[3 * p + 1] = xrgb_[4 * p + 2];
    rgb[3 * p + 2] = xrgb_[4 * p + 3];
  }
  WriteDCPixels(dc_, x_, y_, w_, h_, rgb);
}
