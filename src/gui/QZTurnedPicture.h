#ifndef QZ_GUI_QZTURNEDPICTURE_H
#define QZ_GUI_QZTURNEDPICTURE_H

// A picture turned about its centre and laid over another, as the jog wheel shows a platter
// every display pass. Cairo turns a picture with a general sampler that costs about a fifth
// of a millisecond for a platter; this does the same sampling (bilinear, nothing outside the
// picture) in one pass over the pixels.
//
// Threads: any; touches only the surfaces it is given.

#include <cairo.h>

// Paints `picture` turned by `radians` (clockwise on the screen) about its centre over the
// top left corner of `target`, as painting the picture over the target with cairo under that
// turn and its bilinear filter does, within three levels of 255 per channel. Both are
// image surfaces without a device offset: the picture premultiplied 32-bit with alpha, the
// target 32-bit with or without alpha. Returns false, drawing nothing, for any other.
bool PaintTurnedOver(cairo_surface_t* target, cairo_surface_t* picture, double radians);

#endif  // QZ_GUI_QZTURNEDPICTURE_H
