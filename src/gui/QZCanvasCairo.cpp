#include "gui/QZCanvasCairo.h"

#include <wx/dc.h>
#include <wx/graphics.h>

cairo_t* CanvasCairo(wxDC& dc) {
  if (!dc.IsOk()) return nullptr;
  wxGraphicsContext* gc = dc.GetGraphicsContext();
  if (!gc || gc->GetRenderer() != wxGraphicsRenderer::GetCairoRenderer()) return nullptr;
  return static_cast<cairo_t*>(gc->GetNativeContext());
}

bool PaintOpaqueOnCanvas(wxDC& dc, cairo_surface_t* source) {
  cairo_t* target = CanvasCairo(dc);
  if (!target || !source) return false;
  cairo_save(target);
  cairo_identity_matrix(target);
  cairo_reset_clip(target);
  // A canvas without alpha takes the premultiplied colours as they are; one with alpha
  // gets them over black, so it stays opaque.
  cairo_surface_t* canvas = cairo_get_target(target);
  const bool opaqueCanvas = cairo_surface_get_type(canvas) == CAIRO_SURFACE_TYPE_IMAGE &&
                            cairo_image_surface_get_format(canvas) == CAIRO_FORMAT_RGB24;
  if (!opaqueCanvas) {
    cairo_set_operator(target, CAIRO_OPERATOR_SOURCE);
    cairo_set_source_rgb(target, 0, 0, 0);
    cairo_paint(target);
  }
  cairo_set_operator(target, opaqueCanvas ? CAIRO_OPERATOR_SOURCE : CAIRO_OPERATOR_OVER);
  cairo_set_source_surface(target, source, 0, 0);
  cairo_paint(target);
  cairo_restore(target);
  cairo_surface_flush(cairo_get_target(target));
  return true;
}
