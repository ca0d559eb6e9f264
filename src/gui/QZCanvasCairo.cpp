#include "gui/QZCanvasCairo.h"

#include <wx/dc.h>
#include <wx/font.h>
#include <wx/fontutil.h>
#include <gdk/gdk.h>
#include <pango/pangocairo.h>
#include <wx/graphics.h>

#include <algorithm>
#include <cstring>
#include <string>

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

// The texts a kept run may shape alone: printable ASCII with something besides spaces (a
// space takes the font of its neighbours). None of these characters breaks a line, turns the
// writing direction in a left-to-right paragraph or starts an emoji; letters are of the Latin
// script, the others of the Common one, so a text's script is Latin exactly when it holds a
// letter.
enum class AsciiText { kCommon, kLatin, kOther };

AsciiText AsciiTextOf(const wxString& text) {
  bool visible = false;
  bool letters = false;
  for (const wxUniChar c : text) {
    const wxUint32 u = c.GetValue();
    if (u < 0x20 || u > 0x7E) return AsciiText::kOther;
    visible |= u != ' ';
    letters |= ('A' <= u && u <= 'Z') || ('a' <= u && u <= 'z');
  }
  if (!visible) return AsciiText::kOther;
  return letters ? AsciiText::kLatin : AsciiText::kCommon;
}

AsciiText AsciiTextOf(PangoScript script) {
  if (script == PANGO_SCRIPT_LATIN) return AsciiText::kLatin;
  if (script == PANGO_SCRIPT_COMMON) return AsciiText::kCommon;
  return AsciiText::kOther;
}

// Every character but the space that a text of the kind may hold.
std::string EveryCharacterOf(AsciiText kind) {
  std::string all;
  for (char c = 0x21; c <= 0x7E; ++c) {
    const bool letter = ('A' <= c && c <= 'Z') || ('a' <= c && c <= 'z');
    if (kind == AsciiText::kLatin || !letter) all += c;
  }
  return all;
}

// A run's flags that move or change its glyphs: vertical text, an ellipsis, a hyphen.
constexpr guint8 kPlacingFlags = PANGO_ANALYSIS_FLAG_CENTERED_BASELINE |
                                 PANGO_ANALYSIS_FLAG_IS_ELLIPSIS | PANGO_ANALYSIS_FLAG_NEED_HYPHEN;

// The one run of glyphs of a layout of one line, or null.
const PangoGlyphItem* OnlyRun(PangoLayout* layout) {
  if (pango_layout_get_line_count(layout) != 1) return nullptr;
  const PangoLayoutLine* line = pango_layout_get_line_readonly(layout, 0);
  if (!line || !line->runs || line->runs->next) return nullptr;
  return static_cast<const PangoGlyphItem*>(line->runs->data);
}

// Whether a run's glyphs come from its text and its analysis alone: left to right, neither
// moved nor changed by a flag, with no attribute and no font its size is taken from (which
// Pango keeps, owned by the item, in the old language engine slot).
bool ShapedByAnalysisAlone(const PangoAnalysis& a) {
  return a.font && a.level == 0 && !(a.flags & kPlacingFlags) && !a.extra_attrs &&
         !a.lang_engine;
}

bool SameAnalysis(const PangoAnalysis& a, const PangoAnalysis& b) {
  return a.font == b.font && a.level == b.level && a.gravity == b.gravity &&
         a.flags == b.flags && a.script == b.script && a.language == b.language &&
         a.extra_attrs == b.extra_attrs && a.lang_engine == b.lang_engine;
}

}  // namespace

// What shaping a text alone takes from the run a full layout found: that layout's whole line,
// left to right, with no attribute, so the run's glyphs are all the layout holds.
struct QZTextLayout::KeptRun {
  PangoAnalysis analysis;  // its font ref'd
  PangoShapeFlags flags;   // as the layout shapes them
  int baseline;            // Pango units below the text's top
  int height;              // the layout's, in pixels: every glyph of a font has its line height
};

QZTextLayout::~QZTextLayout() {
  Forget();
}

void QZTextLayout::Forget() {
  DropRuns();
  if (glyphs_) pango_glyph_string_free(glyphs_);
  glyphs_ = nullptr;
  if (layout_) g_object_unref(layout_);
  layout_ = nullptr;
  cairo_ = nullptr;
  text_.clear();
  font_ = wxFont();
  width_ = height_ = 0;
}

void QZTextLayout::DropRuns() {
  shapedIn_ = nullptr;
  for (KeptRun*& run : runs_) {
    if (run) g_object_unref(run->analysis.font);
    delete run;
    run = nullptr;
  }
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
  text_ = text;
  width_ = height_ = 0;
  shapedIn_ = nullptr;
  if (text.empty() || ShapeAlone(text)) return true;
  const wxCharBuffer utf8 = text.utf8_str();
  pango_layout_set_text(layout_, utf8.data(), static_cast<int>(utf8.length()));
  // The font's underline and strike-through, over the whole text.
  font.GTKSetPangoAttrs(layout_);
  pango_layout_get_pixel_size(layout_, &width_, &height_);
  ++fullLayouts_;
  KeepRun();
  return true;
}

// A layout's run is a property of the layout's context and font, not of its text: kept until
// they change, also through texts laid out in full.
void QZTextLayout::KeepRun() {
  const PangoGlyphItem* run = OnlyRun(layout_);
  const int baseline = pango_layout_get_baseline(layout_);
  // The glyphs are drawn from cairo's current point, which holds 1/256 of a pixel: at a
  // baseline between those they would not land where the layout draws them.
  const bool shapeable = run && ShapedByAnalysisAlone(run->item->analysis) &&
                         !pango_layout_get_attributes(layout_) &&
                         baseline % (PANGO_SCALE / 256) == 0;
  if (!shapeable) return;
  const PangoAnalysis& analysis = run->item->analysis;
  const AsciiText texts = AsciiTextOf(static_cast<PangoScript>(analysis.script));
  if (texts == AsciiText::kOther) return;
  KeptRun*& kept = runs_[static_cast<int>(texts)];
  if (kept && SameAnalysis(kept->analysis, analysis)) return;
  // Every character of the kind laid out in one run of this analysis proves that the layout
  // gives each of them this run's font, so any text of the kind is one such run: the texts'
  // script, language and left-to-right level are the same, and a font is chosen per character.
  PangoContext* context = pango_layout_get_context(layout_);
  PangoLayout* probe = pango_layout_new(context);
  pango_layout_set_font_description(probe, pango_layout_get_font_description(layout_));
  const std::string every = EveryCharacterOf(texts);
  pango_layout_set_text(probe, every.data(), static_cast<int>(every.size()));
  const PangoGlyphItem* probed = OnlyRun(probe);
  const bool fits = probed && SameAnalysis(probed->item->analysis, analysis);
  g_object_unref(probe);
  if (!fits) return;
  if (kept) g_object_unref(kept->analysis.font);
  delete kept;
  kept = new KeptRun{analysis,
                     pango_context_get_round_glyph_positions(context) ? PANGO_SHAPE_ROUND_POSITIONS
                                                                      : PANGO_SHAPE_NONE,
                     baseline, height_};
  g_object_ref(kept->analysis.font);
}

bool QZTextLayout::ShapeAlone(const wxString& text) {
  const AsciiText texts = AsciiTextOf(text);
  const KeptRun* run = texts == AsciiText::kOther ? nullptr : runs_[static_cast<int>(texts)];
  if (!run) return false;
  const wxCharBuffer ascii = text.utf8_str();
  const int length = static_cast<int>(ascii.length());
  if (!glyphs_) glyphs_ = pango_glyph_string_new();
  // The layout shapes its one run with the whole paragraph as the context: the text itself.
  pango_shape_with_flags(ascii.data(), length, ascii.data(), length, &run->analysis, glyphs_,
                         run->flags);
  // The layout's logical extent: the run's advance from x 0, rounded out to whole pixels.
  PangoRectangle logical{0, 0, pango_glyph_string_get_width(glyphs_), 0};
  pango_extents_to_pixels(&logical, nullptr);
  width_ = logical.width;
  height_ = run->height;
  shapedIn_ = run;
  return true;
}

void QZTextLayout::Draw(wxDC& dc, const wxColour& colour, int x, int y) const {
  cairo_t* cr = CanvasCairo(dc);
  if (!layout_ || cr != cairo_ || text_.empty()) return;
  cairo_save(cr);
  cairo_set_operator(cr, CAIRO_OPERATOR_OVER);
  cairo_set_source_rgba(cr, colour.Red() / 255.0, colour.Green() / 255.0, colour.Blue() / 255.0,
                        colour.Alpha() / 255.0);
  if (shapedIn_) {
    // Where the layout draws its line's glyphs: from the top left corner down to the baseline.
    cairo_move_to(cr, x, y + static_cast<double>(shapedIn_->baseline) / PANGO_SCALE);
    pango_cairo_show_glyph_string(cr, shapedIn_->analysis.font, glyphs_);
  } else {
    cairo_move_to(cr, x, y);
    pango_cairo_show_layout(cr, layout_);
  }
  cairo_restore(cr);
}
