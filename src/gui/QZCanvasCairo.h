#ifndef QZ_GUI_QZCANVASCAIRO_H
#define QZ_GUI_QZCANVASCAIRO_H

// The cairo context under a control's canvas DC, so the controls that draw with cairo put
// their pixels onto the canvas in one paint instead of converting them through toolkit
// pictures.
//
// Threads: main thread, as the canvases.

#include <cairo.h>

#include <cstdint>

class wxDC;

// The DC's own cairo context, or null when the DC does not draw through cairo.
cairo_t* CanvasCairo(wxDC& dc);

// Paints a 32-bit surface at (0, 0) over the canvas as its opaque colours: a pixel of
// alpha a shows its colour multiplied by a, nothing of the canvas below shows through.
// false when the DC has no cairo context (the caller converts the pixels instead).
bool PaintOpaqueOnCanvas(wxDC& dc, cairo_surface_t* source);

#endif  // QZ_GUI_QZCANVASCAIRO_H
