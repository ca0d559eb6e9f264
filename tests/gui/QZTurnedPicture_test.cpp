// A turned picture laid over a target gives the pixels cairo gives for the same turn, over
// targets with and without alpha, at every angle and for odd and even sizes.
#include "gui/QZTurnedPicture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>

namespace {

constexpr double kDegrees = M_PI / 180;

using Surface = std::unique_ptr<cairo_surface_t, decltype(&cairo_surface_destroy)>;

// The surface frees itself when the returned pointer goes out of scope. Cairo clears a new image
// surface, so every pixel starts as 0, which the quarter-turn test relies on for its empty target.
Surface MakeSurface(cairo_format_t format, int w, int h) {
  return Surface(cairo_image_surface_create(format, w, h), &cairo_surface_destroy);
}

// The stride counts bytes, so the row offset is added to the byte pointer before the cast; the
// result is then indexed by pixel. Only formats with 32 bits a pixel may be passed.
uint32_t* Row(cairo_surface_t* s, int y) {
  return reinterpret_cast<uint32_t*>(cairo_image_surface_get_data(s) +
                                     y * cairo_image_surface_get_stride(s));
}

// A platter-like picture: a disc whose colours change in every direction, an edge that
// fades out, and nothing in the corners, premultiplied.
Surface Platter(int w, int h) {
  Surface s = MakeSurface(CAIRO_FORMAT_ARGB32, w, h);
  const double r = std::min(w, h) / 2.0;
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      const double d = std::hypot(x + 0.5 - w / 2.0, y + 0.5 - h / 2.0);
      // Nothing outside radius r, a linear fade over the last 4 pixels, and 255, 215 or 175 by
      // column inside. With r = 20, a distance of 18 gives 255 * 2 / 4 = 127.
      const int a = d > r ? 0 : d > r - 4 ? static_cast<int>(255 * (r - d) / 4) : 255 - (x % 3) * 40;
      // Scaling by a / 255 keeps each colour at or below its alpha, as premultiplied pixels
      // require: 300 % 256 = 44 at alpha 127 becomes 21.
      const int red = (x * 9 + y * 2) % 256 * a / 255;
      const int green = (y * 7) % 256 * a / 255;
      const int blue = ((x ^ y) * 13) % 256 * a / 255;
      Row(s.get(), y)[x] = static_cast<uint32_t>(a) << 24 | red << 16 | green << 8 | blue;
    }
  }
  // The pixels were written behind cairo's back, so it must be told before it uses the surface as
  // a source.
  cairo_surface_mark_dirty(s.get());
  return s;
}

// A busy opaque background, so a blend with the wrong pixel shows.
Surface Background(cairo_format_t format, int w, int h) {
  Surface s = MakeSurface(format, w, h);
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      Row(s.get(), y)[x] = 0xff000000u | ((x * 5) % 256) << 16 | ((x + y) * 3 % 256) << 8 |
                           (y * 11 % 256);
    }
  }
  cairo_surface_mark_dirty(s.get());
  return s;
}

void PaintTurnedWithCairo(cairo_surface_t* target, cairo_surface_t* picture, double radians) {
  const int w = cairo_image_surface_get_width(picture);
  const int h = cairo_image_surface_get_height(picture);
  cairo_t* cr = cairo_create(target);
  // Cairo applies the last transform to the picture first: its centre moves to the origin, is
  // turned there, and moves back. Target and picture are the same size, so the centres coincide.
  cairo_translate(cr, w / 2.0, h / 2.0);
  cairo_rotate(cr, radians);
  cairo_translate(cr, -w / 2.0, -h / 2.0);
  cairo_set_source_surface(cr, picture, 0, 0);
  cairo_set_operator(cr, CAIRO_OPERATOR_OVER);
  cairo_paint(cr);
  cairo_destroy(cr);
  // Pending drawing has to reach the memory before Row reads it.
  cairo_surface_flush(target);
}

// The largest difference in any colour channel (and alpha, where the target has it).
int LargestDifference(cairo_surface_t* a, cairo_surface_t* b) {
  // In RGB24 the top byte is undefined, so only the lower 24 bits are compared. The size and
  // format come from a alone; b must match them.
  const bool alpha = cairo_image_surface_get_format(a) == CAIRO_FORMAT_ARGB32;
  int largest = 0;
  for (int y = 0; y < cairo_image_surface_get_height(a); ++y) {
    for (int x = 0; x < cairo_image_surface_get_width(a); ++x) {
      for (int shift = 0; shift < (alpha ? 32 : 24); shift += 8) {
        const int pa = Row(a, y)[x] >> shift & 0xff;
        const int pb = Row(b, y)[x] >> shift & 0xff;
        largest = std::max(largest, std::abs(pa - pb));
      }
    }
  }
  return largest;
}

int ChangedPixels(cairo_surface_t* a, cairo_surface_t* b) {
  int changed = 0;
  for (int y = 0; y < cairo_image_surface_get_height(a); ++y) {
    for (int x = 0; x < cairo_image_surface_get_width(a); ++x) {
      // Alpha is masked out, and each differing pixel adds 1.
      changed += (Row(a, y)[x] & 0xffffff) != (Row(b, y)[x] & 0xffffff);
    }
  }
  return changed;
}

struct Case {
  int w, h;
  double degrees;
  cairo_format_t target;
};

TEST(TurnedPicture, GivesWhatCairoGivesAtEveryAngleOverTargetsWithAndWithoutAlpha) {
  const Case cases[] = {
      {41, 37, 0, CAIRO_FORMAT_ARGB32},      {41, 37, 0.25, CAIRO_FORMAT_ARGB32},
      {41, 37, 17.3, CAIRO_FORMAT_ARGB32},   {40, 40, 90, CAIRO_FORMAT_ARGB32},
      {40, 40, 180, CAIRO_FORMAT_RGB24},     {157, 157, 271.5, CAIRO_FORMAT_RGB24},
      {157, 157, -33, CAIRO_FORMAT_ARGB32},  {157, 157, 359.99, CAIRO_FORMAT_RGB24},
      {64, 30, 123.4, CAIRO_FORMAT_ARGB32},  {9, 9, 45, CAIRO_FORMAT_ARGB32},
  };
  for (const Case& k : cases) {
    const std::string what = std::to_string(k.w) + "x" + std::to_string(k.h) + " at " +
                             std::to_string(k.degrees) + " degrees";
    Surface picture = Platter(k.w, k.h);
    // Background depends only on its arguments, so the three targets start out identical.
    Surface byCairo = Background(k.target, k.w, k.h);
    Surface byUs = Background(k.target, k.w, k.h);
    Surface untouched = Background(k.target, k.w, k.h);
    PaintTurnedWithCairo(byCairo.get(), picture.get(), k.degrees * kDegrees);
    ASSERT_TRUE(PaintTurnedOver(byUs.get(), picture.get(), k.degrees * kDegrees)) << what;
    cairo_surface_flush(byUs.get());
    EXPECT_LE(LargestDifference(byCairo.get(), byUs.get()), 3) << what;
    // The picture did land: most of its disc changed the target.
    const double disc = M_PI * std::pow(std::min(k.w, k.h) / 2.0, 2);
    // The disc's diameter is the shorter side, so no angle pushes it out of the target. For 41x37
    // the radius is 18.5 and the area about 1075, so at least 968 pixels must change. The slack
    // leaves room for the faded rim and for blends that happen to equal the background.
    EXPECT_GT(ChangedPixels(byUs.get(), untouched.get()), 0.9 * disc) << what;
  }
}

TEST(TurnedPicture, AQuarterTurnMovesTheTopEdgeToTheRight) {
  // A picture with one red pixel row at the top: a quarter turn clockwise puts it at the
  // right edge.
  Surface picture = MakeSurface(CAIRO_FORMAT_ARGB32, 20, 20);
  for (int x = 0; x < 20; ++x) Row(picture.get(), 0)[x] = 0xffff0000u;
  cairo_surface_mark_dirty(picture.get());
  Surface target = MakeSurface(CAIRO_FORMAT_ARGB32, 20, 20);
  ASSERT_TRUE(PaintTurnedOver(target.get(), picture.get(), 90 * kDegrees));
  cairo_surface_flush(target.get());
  // Pixel (5, 0) lands at (19, 5). The two corner rows are left out.
  for (int y = 1; y < 19; ++y) {
    EXPECT_EQ(Row(target.get(), y)[19] & 0xffff0000u, 0xffff0000u) << y;
    // The left column receives the picture's transparent bottom row; a turn the other way would
    // make it red.
    EXPECT_EQ(Row(target.get(), y)[0], 0u) << y;
  }
}

TEST(TurnedPicture, RefusesSurfacesItCannotReadOrWriteAndLeavesTheTargetAlone) {
  Surface picture = Platter(16, 16);
  Surface target = Background(CAIRO_FORMAT_ARGB32, 16, 16);
  Surface before = Background(CAIRO_FORMAT_ARGB32, 16, 16);
  Surface alphaOnly = MakeSurface(CAIRO_FORMAT_A8, 16, 16);
  Surface opaquePicture = Background(CAIRO_FORMAT_RGB24, 16, 16);
  EXPECT_FALSE(PaintTurnedOver(alphaOnly.get(), picture.get(), 1.0));
  EXPECT_FALSE(PaintTurnedOver(target.get(), alphaOnly.get(), 1.0));
  EXPECT_FALSE(PaintTurnedOver(target.get(), opaquePicture.get(), 1.0));
  EXPECT_FALSE(PaintTurnedOver(target.get(), nullptr, 1.0));
  // The offset is set last, so the refusals above cannot be due to it. It shifts cairo's drawing
  // coordinates but not the stored pixels, so the comparison below still reads the same memory.
  cairo_surface_set_device_offset(target.get(), 3, 0);
  EXPECT_FALSE(PaintTurnedOver(target.get(), picture.get(), 1.0));
  EXPECT_EQ(LargestDifference(target.get(), before.get()), 0);
}

}  // namespace
