/*
 * Stateless helpers for a rectangle test, the angle of a line and the change of a toolkit colour
 * to floats.
 */
#include "common/QZCommonMath.h"

#include <cmath>

int apartine(int x, int y, int left, int top, int right, int bottom) {
  return (x >= left && x <= right && y >= top && y <= bottom) ? 1 : 0;
}

double getAngleOfLineWithHorizontalLine(double x1, double y1, double x2, double y2, bool degrees) {
  // atan2 gives -pi..pi with y growing downwards on screen, so the angle is lifted to 0..2pi and
  // mirrored: (0, 0) to (0, -1) gives -pi/2, then 3pi/2, then pi/2.
  double a = atan2(y2 - y1, x2 - x1);
  if (a < 0) a += 2 * M_PI;
  double result = 2 * M_PI - a;
  if (degrees) result *= 180.0 / M_PI;
  return result;
}

void convertColorFromWx(const wxColour& c, QZColorFloat& out) {
  if (!c.IsOk()) {
    // The toolkit asserts on the components of an unset colour.
    out = QZColorFloat{0.0f, 0.0f, 0.0f, 0.0f};
    return;
  }
  out.r = c.Red() / 255.0f;
  out.g = c.Green() / 255.0f;
  out.b = c.Blue() / 255.0f;
  out.a = c.Alpha() / 255.0f;
}
