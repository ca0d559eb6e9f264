#include "gui/QZCanvasCairo.h"

#include <wx/dc.h>
#include <wx/font.h>
#include <wx/fontutil.h>
#include <gdk/gdk.h>
#include <pango/pangocairo.h>
#include <wx/graphics.h>

#include <algorithm>
#include <cstring>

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

bool CopyCanvasTo(cairo_t* target, wxDC& canvas, int w, int h) {
  cairo_t* source = CanvasCairo(canvas);
  if (!target || !source) return false;
  cairo_surface_t* pixels = cairo_get_target(source);
  if (cairo_surface_get_type(pixels) == CAIRO_SURFACE_TYPE_IMAGE) {
    w = std::min(w, cairo_image_surface_get_width(pixels));
    h = std::min(h, cairo_image_surface_get_height(pixels));
  }
  cairo_surface_flush(pixels);
  cairo_save(target);
  cairo_set_operator(target, CAIRO_OPERATOR_SOURCE);
  cairo_set_source_surface(target, pixels, 0, 0);
  cairo_rectangle(target, 0, 0, w, h);
  cairo_fill(target);
  cairo_restore(target);
  return true;
}

namespace {

bool IsIdentity(cairo_t* cr) {
  cairo_matrix_t m;
  cairo_get_matrix(cr, &m);
  return m.xx == 1 && m.yy == 1 && m.xy == 0 && m.yx == 0 && m.x0 == 0 && m.y0 == 0;
}

// The bounds of the pixels with any coverage in a 32-bit image surface; empty when none.
struct Box {
  int left, top, right, bottom;  // right and bottom exclusive
  bool Empty() const { return right <= left || bottom <= top; }
};
Box CoveredBox(cairo_surface_t* surface) {
  const int w = cairo_image_surface_get_width(surface);
  const int h = cairo_image_surface_get_height(surface);
  const int stride = cairo_image_surface_get_stride(surface);
  const uint8_t* data = cairo_image_surface_get_data(surface);
  Box box{w, h, 0, 0};
  for (int y = 0; y < h; ++y) {
    const auto* row = reinterpret_cast<const uint32_t*>(data + static_cast<size_t>(y) * stride);
    for (int x = 0; x < w; ++x) {
      if (!row[x]) continue;
      box.left = std::min(box.left, x);
      box.right = std::max(box.right, x + 1);
      box.top = std::min(box.top, y);
      box.bottom = std::max(box.bottom, y + 1);
    }
  }
  return box;
}

}  // namespace

QZTextPictures::~QZTextPictures() {
  Clear();
}

void QZTextPictures::Clear() {
  for (Picture& p : pictures_) cairo_surface_destroy(p.surface);
  pictures_.clear();
}

void QZTextPictures::Draw(wxDC& dc, const wxFont& font, const wxString& text,
                          const wxColour& colour, int x, int y) {
  if (text.empty()) return;
  const Picture* picture = nullptr;
  for (const Picture& p : pictures_) {
    if (p.text == text && p.colour == colour) {
      picture = &p;
      break;
    }
  }
  cairo_t* cr = CanvasCairo(dc);
  const bool plain = cr && IsIdentity(cr);
  if (!picture || !plain) {
    // Setting a font makes the canvas's graphics context build a font of its own: done only
    // for a text the DC draws.
    if (font.IsOk()) dc.SetFont(font);
    dc.SetBackgroundMode(wxBRUSHSTYLE_TRANSPARENT);
    dc.SetTextForeground(colour);
  }
  if (!picture && plain) picture = Keep(dc, text, colour, x, y);
  if (!picture || !plain) {
    dc.DrawText(text, x, y);
    return;
  }
  if (!picture->surface) return;  // a text that covers no pixel
  const int left = x + picture->dx;
  const int top = y + picture->dy;
  cairo_save(cr);
  cairo_set_operator(cr, CAIRO_OPERATOR_OVER);
  cairo_set_source_surface(cr, picture->surface, left, top);
  cairo_rectangle(cr, left, top, cairo_image_surface_get_width(picture->surface),
                  cairo_image_surface_get_height(picture->surface));
  cairo_fill(cr);
  cairo_restore(cr);
}

const QZTextPictures::Picture* QZTextPictures::Keep(wxDC& dc, const wxString& text,
                                                    const wxColour& colour, int x, int y) {
  cairo_t* cr = CanvasCairo(dc);
  cairo_surface_t* target = cr ? cairo_get_target(cr) : nullptr;
  if (!target || cairo_surface_get_type(target) != CAIRO_SURFACE_TYPE_IMAGE) return nullptr;
  // The group takes what the DC's text drawing puts down, over nothing: its coverage.
  cairo_push_group_with_content(cr, CAIRO_CONTENT_COLOR_ALPHA);
  dc.DrawText(text, x, y);
  cairo_pattern_t* group = cairo_pop_group(cr);
  cairo_surface_t* drawn = nullptr;
  if (cairo_pattern_get_surface(group, &drawn) != CAIRO_STATUS_SUCCESS ||
      cairo_surface_get_type(drawn) != CAIRO_SURFACE_TYPE_IMAGE ||
      cairo_image_surface_get_format(drawn) != CAIRO_FORMAT_ARGB32) {
    cairo_pattern_destroy(group);
    return nullptr;
  }
  cairo_surface_flush(drawn);
  double offsetX = 0, offsetY = 0;
  cairo_surface_get_device_offset(drawn, &offsetX, &offsetY);
  const int w = cairo_image_surface_get_width(drawn);
  const int h = cairo_image_surface_get_height(drawn);
  const Box box = CoveredBox(drawn);
  // Pixels that reach the group's edge may have been cut off there: not kept.
  const bool cut = !box.Empty() && (box.left == 0 || box.top == 0 || box.right == w ||
                                    box.bottom == h);
  if (cut) {
    cairo_pattern_destroy(group);
    return nullptr;
  }
  Picture picture{text, colour, nullptr, 0, 0};
  if (!box.Empty()) {
    // Device pixel (px, py) of the canvas is pixel (px + offset) of the group.
    const int bw = box.right - box.left;
    const int bh = box.bottom - box.top;
    picture.surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, bw, bh);
    const int fromStride = cairo_image_surface_get_stride(drawn);
    const int toStride = cairo_image_surface_get_stride(picture.surface);
    const uint8_t* from = cairo_image_surface_get_data(drawn);
    uint8_t* to = cairo_image_surface_get_data(picture.surface);
    for (int row = 0; row < bh; ++row) {
      std::memcpy(to + static_cast<size_t>(row) * toStride,
                  from + static_cast<size_t>(box.top + row) * fromStride + box.left * 4,
                  static_cast<size_t>(bw) * 4);
    }
    cairo_surface_mark_dirty(picture.surface);
    picture.dx = box.left - static_cast<int>(offsetX) - x;
    picture.dy = box.top - static_cast<int>(offsetY) - y;
  }
  cairo_pattern_destroy(group);
  if (pictures_.size() >= kMaxKept) {
    if (pictures_.front().surface) cairo_surface_destroy(pictures_.front().surface);
    pictures_.erase(pictures_.begin());
  }
  pictures_.push_back(picture);
  return &pictures_.back();
}

// ---- Laid-out text --------------------------------------------------------------------------

namespace {

// The toolkit scales the fonts it draws on a canvas by the screen's font resolution over 96
// dots an inch; at any other resolution texts are left to the DC.
bool ScreenFontsUnscaled() {
  GdkScreen* screen = gdk_screen_get_default();
  return !screen || static_cast<float>(gdk_screen_get_resolution(screen) / 96.0) == 1.0f;
}

}  // namespace

QZTextLayout::~QZTextLayout() {
  Forget();
}

void QZTextLayout::Forget() {
  if (layout_) g_object_unref(layout_);
  layout_ = nullptr;
  cairo_ = nullptr;
  text_.clear();
  font_ = wxFont();
  width_ = height_ = 0;
}

bool QZTextLayout::Holds(wxDC& dc, const wxString& text) const {
  return layout_ && cairo_ == CanvasCairo(dc) && text == text_;
}

bool QZTextLayout::Set(wxDC& dc, const wxFont& font, const wxString& text) {
  cairo_t* cr = CanvasCairo(dc);
  if (!cr || !font.IsOk() || text.find('\n') != wxString::npos) {
    Forget();
    return false;
  }
  // The same font object, as a label passes on every pass, compares without describing it.
  if (!layout_ || cr != cairo_ || font != font_) {
    Forget();
    if (!ScreenFontsUnscaled()) return false;
    // As the DC lays a text out: a layout for its cairo context in the font's description.
    layout_ = pango_cairo_create_layout(cr);
    pango_layout_set_font_description(layout_, font.GetNativeFontInfo()->description);
    cairo_ = cr;
    font_ = font;
  } else if (text == text_) {
    return true;
  }
  const wxCharBuffer utf8 = text.utf8_str();
  pango_layout_set_text(layout_, utf8.data(), static_cast<int>(utf8.length()));
  // The font's underline and strike-through, over the whole text.
  font.GTKSetPangoAttrs(layout_);
  text_ = text;
  width_ = height_ = 0;
  if (!text.empty()) pango_layout_get_pixel_size(layout_, &width_, &height_);
  return true;
}

void QZTextLayout::Draw(wxDC& dc, const wxColour& colour, int x, int y) const {
  cairo_t* cr = CanvasCairo(dc);
  if (!layout_ || cr != cairo_ || text_.empty()) return;
  cairo_save(cr);
  cairo_set_operator(cr, CAIRO_OPERATOR_OVER);
  cairo_set_source_rgba(cr, colour.Red() / 255.0, colour.Green() / 255.0, colour.Blue() / 255.0,
                        colour.Alpha() / 255.0);
  cairo_move_to(cr, x, y);
  pango_cairo_show_layout(cr, layout_);
  cairo_restore(cr);
}
