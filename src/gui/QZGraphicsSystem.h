#ifndef QZ_GUI_QZGRAPHICSSYSTEM_H
#define QZ_GUI_QZGRAPHICSSYSTEM_H

// Small pixel routines that the controls share: rectangle fills and lines written straight
// into pixel memory, conversions between the toolkit's 3-byte RGB pixels and the 4-byte
// premultiplied layout of cairo image surfaces, and the pixel layer through which canvases
// and the skin picture are read and written (their DCs draw through cairo and have no
// raster operations of their own).
//
// Threads: plain functions; the caller owns the memory and the DCs (main thread).

#include <cstdint>
#include <vector>

class wxDC;

// A rectangle as the fills take it: right and bottom exclusive.
struct QZRect {
  int top;
  int left;
  int bottom;
  int right;
};

// A colour of three 16-bit components.
struct QZRGBColor {
  uint16_t red;
  uint16_t green;
  uint16_t blue;
};

// Pixel memory: rows of rowBytes bytes from baseAddr; bounds gives the coordinates of its
// first row and column (bounds.top, bounds.left) and one past the last.
struct QZPixMap {
  uint8_t* baseAddr;
  int rowBytes;
  QZRect bounds;
  int pixelSize;  // bits per pixel: 32 (bytes 0, R, G, B), 16 (xRRRRRGGGGGBBBBB) or 8
};
typedef QZPixMap* QZPixMapHandle;

// Fills r with the colour in the map's depth; other depths and a null map do nothing.
void QDMP_Fill_Rect(QZPixMapHandle pm, QZRect r, const QZRGBColor* colour);
// Fill with a ready pixel value: rows and columns outside the map are left alone.
void QDMP_Fill_Rect32(QZPixMapHandle pm, QZRect r, uint32_t value);
void QDMP_Fill_Rect16(QZPixMapHandle pm, QZRect r, uint16_t value);
void QDMP_Fill_Rect8(QZPixMapHandle pm, QZRect r, uint8_t value);
// Lines with both ends included; pixels outside the map are skipped.
void QDMP_Draw_Line16(QZPixMapHandle pm, int x1, int y1, int x2, int y2, uint16_t value);
void QDMP_Draw_Line8(QZPixMapHandle pm, int x1, int y1, int x2, int y2, uint8_t value);
// The 32-bit pixel value whose bytes in memory are 0, R, G, B.
uint32_t QDMP_Pixel32(const QZRGBColor& colour);

// count is the number of bytes of the 4-byte side, bpp the bytes per pixel of that side.
void convertColorBufferFromRGBAtoRGB(const uint8_t* src, uint8_t* dst, int count, int bpp);
void convertColorBufferFromRGBtoRGBA(const uint8_t* src, uint8_t* dst, int count, int bpp);
void convertColorBufferFromRGBAtoRGBA_Special(const uint8_t* rgb, const uint8_t* alpha,
                                              uint8_t* dst, int count, int bpp);

// Start-up and shut-down hooks of the graphics layer; nothing depends on them here.
void initQZGraphicsSystem();
void deinitQZGraphicsSystem();
void initFonts();

// ---- Pixel layer -----------------------------------------------------------------------------

// The w x h rectangle at (x, y) of a DC as RGB bytes, row by row (3 x w x h). Parts outside
// what the DC holds read black. Empty for w or h below 1 or a DC that is not ok.
std::vector<uint8_t> ReadDCPixels(wxDC* dc, int x, int y, int w, int h);
// Writes RGB bytes (3 x w x h, as ReadDCPixels gives them) to (x, y) of the DC.
void WriteDCPixels(wxDC* dc, int x, int y, int w, int h, const std::vector<uint8_t>& rgb);

// The pixels of a DC's rectangle as a 32-bit pixel map for the fills, written back to the
// DC when the object ends: the stand-in for locking a canvas's pixels.
class QZLockedPixels {
 public:
  QZLockedPixels(wxDC* dc, int x, int y, int w, int h);
  ~QZLockedPixels();
  QZLockedPixels(const QZLockedPixels&) = delete;
  QZLockedPixels& operator=(const QZLockedPixels&) = delete;

  // Null when the rectangle is empty or the DC is not ok.
  QZPixMapHandle PixMap() { return valid_ ? &map_ : nullptr; }

 private:
  wxDC* dc_;
  int x_, y_, w_, h_;
  bool valid_ = false;
  std::vector<uint8_t> xrgb_;
  QZPixMap map_{};
};

#endif  // QZ_GUI_QZGRAPHICSSYSTEM_H
