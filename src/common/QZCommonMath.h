#ifndef QZ_COMMON_QZCOMMONMATH_H
#define QZ_COMMON_QZCOMMONMATH_H

#include <wx/colour.h>

// A colour as four floats in RGBA order, each in 0..1.
struct QZColorFloat {
  float r;
  float g;
  float b;
  float a;
};

// 1 when (x, y) lies in the rectangle, edges included, else 0.
int apartine(int x, int y, int left, int top, int right, int bottom);

// Angle of the line from (x1, y1) to (x2, y2), in (0, 2pi] (a line towards +x gives 2pi);
// in screen coordinates it grows counter-clockwise. In degrees when degrees is true.
double getAngleOfLineWithHorizontalLine(double x1, double y1, double x2, double y2, bool degrees);

// The RGBA components of c divided by 255; an invalid colour gives all zeros.
void convertColorFromWx(const wxColour& c, QZColorFloat& out);

#endif  // QZ_COMMON_QZCOMMONMATH_H
