#ifndef QZ_GUI_QZCANVASCAIRO_H
#define QZ_GUI_QZCANVASCAIRO_H

// The cairo context under a control's canvas DC, so the controls that draw with cairo put
// their pixels onto the canvas in one paint instead of converting them through toolkit
// pictures; and texts kept as pictures, for labels drawn over and over on a canvas.
//
// Threads: main thread, as the canvases.

#include <cairo.h>
#include <wx/colour.h>
#include <wx/font.h>
#include <wx/string.h>

#include <cstdint>
#include <vector>

class wxDC;

// The DC's own cairo context, or null when the DC does not draw through cairo.
cairo_t* CanvasCairo(wxDC& dc);

// Paints a 32-bit surface at (0, 0) over the canvas as its opaque colours: a pixel of
// alpha a shows its colour multiplied by a, nothing of the canvas below shows through.
// false when the DC has no cairo context (the caller converts the pixels instead).
bool PaintOpaqueOnCanvas(wxDC& dc, cairo_surface_t* source);

// Copies the w x h canvas under the DC, as it is, to (0, 0) of a context the toolkit paints a
// window with. false when the canvas does not draw through cairo (the caller blits it).
bool CopyCanvasTo(cairo_t* target, wxDC& canvas, int w, int h);

// Texts drawn once by the DC's own text drawing and kept with their coverage, so a label
// drawn again on every pass is not laid out and rasterised anew: laid over the canvas, a
// kept text blends into what is below exactly as the DC's text drawing does. Each text is
// kept per colour; the owner clears them when its font or its canvas changes.
class QZTextPictures {
 public:
  QZTextPictures() = default;
  QZTextPictures(const QZTextPictures&) = delete;
  QZTextPictures& operator=(const QZTextPictures&) = delete;
  ~QZTextPictures();

  // Draws the text with its top left corner at (x, y) in the colour and the font, on a
  // transparent background, as dc.DrawText draws it. A text drawn through the DC leaves the
  // DC's font, text colour and background mode set to these; a kept one leaves them as they
  // were.
  void Draw(wxDC& dc, const wxFont& font, const wxString& text, const wxColour& colour, int x,
            int y);
  // Forgets every kept text.
  void Clear();
  size_t Count() const { return pictures_.size(); }

  // Texts beyond this many are not kept longer: the oldest are forgotten first.
  static constexpr size_t kMaxKept = 16;

 private:
  struct Picture {
    wxString text;
    wxColour colour;
    cairo_surface_t* surface;  // the text's covered pixels, premultiplied
    int dx, dy;                // from the text's corner to the surface's
  };
  // Draws the text through the DC into a group and keeps its covered pixels; null when they
  // cannot be kept (no cairo context, a transformed one, text cut off by the canvas's edge).
  const Picture* Keep(wxDC& dc, const wxString& text, const wxColour& colour, int x, int y);

  std::vector<Picture> pictures_;
};

// One text laid out once for a canvas DC and a font, then measured and drawn from that
// layout with the same sizes and pixels as the DC's own measuring and drawing give, which lay
// the text out anew each time. A read-out's next text, plain ASCII, is only shaped once a
// layout in this context and font has shown that every such character comes out in one run of
// glyphs from one font: shaped with that run's analysis it gives the layout's glyphs, sizes
// and pixels without the cost of a layout.
//
// Threads: main thread only.
class QZTextLayout {
 public:
  QZTextLayout() = default;
  QZTextLayout(const QZTextLayout&) = delete;
  QZTextLayout& operator=(const QZTextLayout&) = delete;
  ~QZTextLayout();

  // Lays the text out for the DC in the font, unless it already is. false when the DC's
  // text output cannot be matched (no cairo context, a scaled screen font, several lines):
  // the caller then measures and draws through the DC.
  bool Set(wxDC& dc, const wxFont& font, const wxString& text);
  // Whether the text is laid out for this DC, so Draw gives what dc.DrawText gives.
  bool Holds(wxDC& dc, const wxString& text) const;
  // The extent dc.GetTextExtent gives for the text.
  int Width() const { return width_; }
  int Height() const { return height_; }
  // Draws the text with its top left corner at (x, y) in the colour, over what is there.
  void Draw(wxDC& dc, const wxColour& colour, int x, int y) const;
  void Forget();
  // How many texts this object has laid out in full, rather than only shaped: what a label
  // costs per new text.
  int FullLayouts() const { return fullLayouts_; }

 private:
  struct KeptRun;
  void KeepRun();
  void DropRuns();
  bool ShapeAlone(const wxString& text);

  struct _PangoLayout* layout_ = nullptr;
  cairo_t* cairo_ = nullptr;
  wxString text_;
  wxFont font_;
  int width_ = 0;
  int height_ = 0;
  // Per kind of plain text (digits and signs; with letters) the run its texts are shaped in,
  // null until a layout proved one.
  KeptRun* runs_[2] = {nullptr, nullptr};
  const KeptRun* shapedIn_ = nullptr;           // text_'s run when it was only shaped
  struct _PangoGlyphString* glyphs_ = nullptr;  // text_'s glyphs then
  int fullLayouts_ = 0;
};

#endif  // QZ_GUI_QZCANVASCAIRO_H
