/*
 * Draws a scrolling waveform with cue, loop, cursor, beat and caption overlays, and turns mouse
 * and MIDI input into callbacks. RefreshCoordinates reads the skin and builds the pixel buffers,
 * and updatePos then hands over the deck's state for each new view. A drawing pass copies the
 * saved background into workPixels_, lets cairo draw the waveform and its marks there, moves the
 * result to the canvas and puts the text on top. The waveform has to be drawn before the marks,
 * because it replaces the position in waveformData by the view's start, from which the marks are
 * measured. Captions and beat values are only stored when set and appear with a later updatePos,
 * which skips drawing when nothing visible changed and otherwise refreshes just the changed
 * rectangle.
 */
#include "gui/QZSoundDisplay.h"

#include <wx/bitmap.h>
#include <wx/image.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "common/QZPointerList.h"
#include "gui/QZCanvasCairo.h"
#include "gui/QZGraphicsSystem.h"
#include "gui/QZSkinAttributes.h"

namespace {

// MIDI status of a controller change on channel 1, the only one the display reads.
constexpr int kMidiControllerStatus = 176;

// Press states.
constexpr int kPressNone = 0;
// The press states double as the function numbers handed to OnDisplayFunction, so changing one
// changes what the callback receives. The value 6 is only sent and never kept as a state.
constexpr int kPressZoomOut = 1;
constexpr int kPressZoomIn = 2;
constexpr int kPressRight = 5;
constexpr int kFunctionRightUp = 6;

// The zoom boxes, measured from the bottom right corner.
constexpr int kZoomBoxSide = 8;
// In a control 200 wide the boxes react at x from 172 to 181 and from 185 to 194, so the wider hit
// spans still do not overlap.
constexpr int kZoomBox1Left = 28;
constexpr int kZoomBox2Left = 15;
constexpr int kZoomBoxTop = 13;
// A press counts as inside a box over one pixel more than the box's drawn side.
constexpr int kZoomBoxHitSpan = 9;

// The beat-difference indicator: a 40 x 5 frame whose middle is the zero of the bar.
constexpr int kBeatFrameWidth = 40;
constexpr int kBeatFrameHeight = 5;
// Has to stay half of kBeatFrameWidth, or the bar would leave the frame or miss its middle.
constexpr int kBeatBarHalf = 20;
constexpr int kBeatLabelStep = 12;

// Cross-axis margin of a full-height level: a level of 1.0 spans half - (half - 2) - 1 to
// half + (half - 2).
constexpr float kLevelMargin = 2.0f;

// The alpha stored in the colour's fourth element is not used; each caller chooses its own.
void SetSource(cairo_t* cr, const float colour[4], double alpha) {
  cairo_set_source_rgba(cr, colour[0], colour[1], colour[2], alpha);
}

void StoreColour(const wxColour& colour, float out[4]) {
  // The null colour draws as black.
  const wxColour c = DrawableColour(colour);
  out[0] = c.Red() / 255.0f;
  out[1] = c.Green() / 255.0f;
  out[2] = c.Blue() / 255.0f;
  out[3] = c.Alpha() / 255.0f;
}

// A line from (column, level1) to (column2, level2) in view coordinates: the column runs
// along the long axis, the level across it.
void ViewLine(cairo_t* cr, const QZWaveformPrivateData* d, double column1, double level1,
              double column2, double level2) {
  if (d->vertical) {
    cairo_move_to(cr, level1, column1);
    cairo_line_to(cr, level2, column2);
  } else {
    cairo_move_to(cr, column1, level1);
    cairo_line_to(cr, column2, level2);
  }
}

// In a vertical view the waveform runs down the height and its levels spread across the width.
double LongAxis(const QZWaveformPrivateData* d) {
  return d->vertical ? d->height : d->width;
}
double CrossAxis(const QZWaveformPrivateData* d) {
  return d->vertical ? d->width : d->height;
}

// Writes opaque pixel runs straight into an image surface's memory: the pixels an opaque
// source fill of pixel-aligned rectangles gives, without building a path. Ready only for a
// 32-bit image surface drawn with the identity transform and no clip.
class ColumnFill {
 public:
  // data_ is set only once the transform and format fit, and is cleared again if the clip does not
  // cover the whole surface. A null data_ makes Ready() false and sends the caller to the cairo
  // path.
  ColumnFill(cairo_t* cr, const float colour[4]) : surface_(cairo_get_target(cr)) {
    if (cairo_surface_get_type(surface_) != CAIRO_SURFACE_TYPE_IMAGE) return;
    const cairo_format_t format = cairo_image_surface_get_format(surface_);
    cairo_matrix_t m;
    cairo_get_matrix(cr, &m);
    const bool identity =
        m.xx == 1 && m.yy == 1 && m.xy == 0 && m.yx == 0 && m.x0 == 0 && m.y0 == 0;
    double x1 = 0, y1 = 0, x2 = 0, y2 = 0;
    cairo_clip_extents(cr, &x1, &y1, &x2, &y2);
    if (!identity || (format != CAIRO_FORMAT_ARGB32 && format != CAIRO_FORMAT_RGB24)) return;
    // Pending cairo drawing has to reach the memory before it is written directly, or it could
    // land on top of the new pixels later.
    cairo_surface_flush(surface_);
    data_ = cairo_image_surface_get_data(surface_);
    width_ = cairo_image_surface_get_width(surface_);
    height_ = cairo_image_surface_get_height(surface_);
    stride_ = cairo_image_surface_get_stride(surface_);
    if (!data_ || x1 > 0 || y1 > 0 || x2 < width_ || y2 < height_) {
      data_ = nullptr;
      return;
    }
    auto byte = [](float c) {
      return static_cast<uint32_t>(std::lrint(std::clamp(c, 0.0f, 1.0f) * 255));
    };
    // With full alpha the premultiplied colour equals the plain one, so the components go in
    // unchanged: 1.0, 0.5, 0 becomes 0xFFFF8000.
    pixel_ = 0xFF000000u | byte(colour[0]) << 16 | byte(colour[1]) << 8 | byte(colour[2]);
  }
  bool Ready() const { return data_ != nullptr; }
  // Rows [top, bottom) of a column; in a vertical view the column is a row and the rows
  // are columns.
  void Fill(bool vertical, int column, int top, int bottom) {
    // Rows before the surface are cut here and those past its end by the loop conditions; a column
    // outside is dropped altogether. Callers may therefore pass runs that reach over the edge.
    top = std::max(top, 0);
    if (vertical) {
      if (column < 0 || column >= height_) return;
      auto* row = reinterpret_cast<uint32_t*>(data_ + static_cast<size_t>(column) * stride_);
      for (int x = top; x < bottom && x < width_; ++x) row[x] = pixel_;
      return;
    }
    if (column < 0 || column >= width_) return;
    for (int y = top; y < bottom && y < height_; ++y) {
      reinterpret_cast<uint32_t*>(data_ + static_cast<size_t>(y) * stride_)[column] = pixel_;
    }
  }
  // Has to follow the last Fill, so that cairo learns that the memory changed without it.
  void Finish() { cairo_surface_mark_dirty(surface_); }

 private:
  cairo_surface_t* surface_;
  uint8_t* data_ = nullptr;
  int width_ = 0, height_ = 0, stride_ = 0;
  uint32_t pixel_ = 0;
};

// Lower speeds are raised to the minimum because the view's start and the mark columns are divided
// by the result.
double DrawnSpeedScale(double speed) {
  // Also catches NaN: a bend to standstill gives 0.
  return speed >= kWaveformMinSpeedScale ? speed : kWaveformMinSpeedScale;
}

}  // namespace

// ---- Drawing state ------------------------------------------------------------------------

void resetWaveformPrivateData(QZWaveformPrivateData* d) {
  // Clearing the whole struct also clears its padding bytes, which matters because updatePos
  // compares two of these structs with memcmp.
  std::memset(d, 0, sizeof(*d));
  d->width = 100;
  d->height = 100;
  d->vertical = 0;
  d->stripes = nullptr;
  d->speedScale = 1.0;
  d->viewStartIndex = -1;
  // A negative level stands for no previous column, so a beat mark that follows is drawn.
  d->lastLevel = -1.0f;
  d->zoom = 3;
  d->cursorColumn = 1;
}

// On entry the position is an index into the stripe; on return it is the view's start in zoomed
// steps. It therefore has to be set again before the next call, as updatePos does.
void updateWaveformDisplay(cairo_t* cr, QZWaveformPrivateData* d, int, int clear) {
  if (!cr || !d) return;
  if (clear) {
    cairo_save(cr);
    cairo_set_operator(cr, CAIRO_OPERATOR_CLEAR);
    cairo_paint(cr);
    cairo_restore(cr);
  }
  const int longAxis = static_cast<int>(LongAxis(d));
  const int cross = static_cast<int>(CrossAxis(d));
  const float half = static_cast<float>(cross / 2);
  const int zoom = std::max(d->zoom, 1);
  double speed = DrawnSpeedScale(d->speedScale);
  // Without a stripe the length of 0 sends each column to one of the two centre-line branches
  // below, so a flat line is drawn and no value is read.
  if (!d->stripes) {
    d->position = 0;
    d->length = 0;
    speed = 1.0;
  }

  // Places the playing position under the cursor. With position 3000, zoom 3, cursor column 100
  // and speed 1 the view starts at 900, and column 100 reads from 3 * (100 + 900) = 3000.
  const double start = d->position / zoom - d->cursorColumn * speed;
  // Column borders are kept on multiples of the speed, so the same values stay grouped in one
  // column while the view scrolls and peaks do not flicker. At speed 1.5 a start of 100 becomes 66
  // * 1.5 = 99.
  const double snapped = speed * std::floor(start / speed);
  d->position = static_cast<int32_t>(std::lrint(snapped));
  d->viewStartIndex = d->position;

  SetSource(cr, d->dataColour, 1.0);
  // The operator is not restored, so updateWaveformDisplayExtras, called next on the same context,
  // also replaces pixels instead of blending over them.
  cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
  // A changed length is taken as another stripe, whose first beat mark must not be hidden by a
  // level from the old one.
  if (d->length != d->previousLength) d->lastLevel = -1.0f;

  // Each column's line runs between the pixel centres of its ends, one pixel wide: drawn
  // without anti-aliasing it covers exactly the rows from its top to the one above its
  // bottom. On a plain image surface those pixels are written straight into its memory (what
  // an opaque source fill does there); elsewhere they become pixel-aligned rectangles of one
  // path, filled once.
  ColumnFill direct(cr, d->dataColour);
  auto columnLine = [&](int column, int top, int bottom) {
    if (direct.Ready()) {
      direct.Fill(d->vertical, column, top, bottom);
    } else if (d->vertical) {
      cairo_rectangle(cr, top, column, bottom - top, 1);
    } else {
      cairo_rectangle(cr, column, top, 1, bottom - top);
    }
  };
  const int centreTop = static_cast<int>(half) - 1;
  const int centreBottom = static_cast<int>(half);
  for (int column = 0; column < longAxis; ++column) {
    // A column covers the values from first up to but not including end. Its end is computed
    // exactly as the next column's first, so no value is lost between columns: with zoom 3, speed
    // 1 and a start of 900, column 0 reads 2700 to 2702.
    const long first = std::lrint(zoom * (column * speed + snapped));
    const long end = std::lrint(zoom * ((column + 1) * speed + snapped));
    // Columns before the track's beginning would have a negative index and get the centre line
    // instead.
    if (first < 0) {
      columnLine(column, centreTop, centreBottom);
      d->lastLevel = 0.0f;
      continue;
    }
    // Once a column reaches the stripe's end, the remaining columns are flat too. This test also
    // keeps the reads below inside the stripe, since they stay under length.
    if (end >= d->length) {
      for (int rest = column; rest < longAxis; ++rest) columnLine(rest, centreTop, centreBottom);
      d->lastLevel = 0.0f;
      break;
    }
    // Taking the first value outside the loop gives a level even when a low speed makes first and
    // end equal.
    float found = d->stripes[first];
    for (long i = first + 1; i < end; ++i) found = std::max(found, d->stripes[i]);
    // A beat mark read by a run of adjacent columns shows in the first of them only: the
    // run is remembered by the level found, before it is made drawable.
    float v = found;
    if (v > kWaveformBeatMarkLevel && d->lastLevel > kWaveformBeatMarkLevel) v = 0.0f;
    d->lastLevel = found;
    v = std::max(v, 0.0f);
    // Marks above this level are drawn at three quarters of the height, which sets them apart from
    // a full-height level.
    if (v > kWaveformShortMarkLevel) v = 0.75f;
    v = std::min(v, 1.0f);
    // With a cross axis of 100, half is 50: a level of 1.0 gives top 1 and bottom 98, a level of
    // 0.5 gives 25 and 74, and 0 gives 49 and 50, the same single row as the centre line.
    const int top = static_cast<int>(half - v * (half - kLevelMargin) - 1);
    const int bottom = static_cast<int>(half + v * (half - kLevelMargin));
    columnLine(column, top, std::max(bottom, top + 1));
  }
  if (direct.Ready()) {
    direct.Finish();
  } else {
    // The rectangles lie on whole pixels, so smoothing adds nothing here. The default is put back
    // for the marks, which are drawn with the same context.
    cairo_set_antialias(cr, CAIRO_ANTIALIAS_NONE);
    cairo_fill(cr);
    cairo_set_antialias(cr, CAIRO_ANTIALIAS_DEFAULT);
  }
  d->previousLength = d->length;
}

// Valid only after updateWaveformDisplay has turned the position into the view's start. With a
// start of 900, zoom 3 and speed 1, index 3300 gives 1100 - 900 = column 200. The result may lie
// outside the view, and callers test for that.
double WaveformMarkColumn(const QZWaveformPrivateData* d, int index) {
  const int zoom = std::max(d->zoom, 1);
  const double speed = d->stripes ? DrawnSpeedScale(d->speedScale) : 1.0;
  return (index / zoom - d->position) / speed;
}

// Only adds the line to the current path, so callers can add more pieces before one stroke. The
// half pixel puts it on a pixel centre.
void DrawDataLineFull_Cairo(cairo_t* cr, QZWaveformPrivateData* d, double column) {
  const double at = std::floor(column) + 0.5;
  ViewLine(cr, d, at, 0, at, CrossAxis(d) - 1);
}

void updateWaveformDisplayExtras(cairo_t* cr, QZWaveformPrivateData* d) {
  if (!cr || !d) return;
  const double longAxis = LongAxis(d);
  const double cross = CrossAxis(d);
  const int zoom = std::max(d->zoom, 1);
  auto inView = [&](double column) { return column >= 1 && column < longAxis; };

  // A cue within the first zoom step counts as not set: with zoom 3, cues 0 to 2 are not drawn.
  if (d->cue / zoom > 0) {
    const double column = WaveformMarkColumn(d, d->cue);
    if (inView(column)) {
      SetSource(cr, d->cueColour, 0.75);
      cairo_set_line_width(cr, 3.0);
      DrawDataLineFull_Cairo(cr, d, column);
      cairo_stroke(cr);
    }
  }
  // The start is shown as soon as it is armed, before the loop has an end. Its short ticks point
  // right and those of the end point left, so the two lines read as brackets around the loop.
  if (d->loopActive || d->loopInArmed) {
    const double column = WaveformMarkColumn(d, d->loopStart);
    if (inView(column)) {
      const double at = std::floor(column) + 0.5;
      SetSource(cr, d->loopColour, 0.75);
      cairo_set_line_width(cr, 2.0);
      DrawDataLineFull_Cairo(cr, d, column);
      ViewLine(cr, d, at, 1, at + 3, 1);
      ViewLine(cr, d, at, cross - 2, at + 3, cross - 2);
      cairo_stroke(cr);
    }
  }
  // While only the start is armed, loopEnd is not drawn.
  if (d->loopActive && !d->loopInArmed) {
    const double column = WaveformMarkColumn(d, d->loopEnd);
    if (inView(column)) {
      const double at = std::floor(column) + 0.5;
      SetSource(cr, d->loopColour, 0.75);
      cairo_set_line_width(cr, 2.0);
      DrawDataLineFull_Cairo(cr, d, column);
      ViewLine(cr, d, at - 3, 1, at, 1);
      ViewLine(cr, d, at - 3, cross - 2, at, cross - 2);
      cairo_stroke(cr);
    }
  }
  if (!d->hideCursor) {
    SetSource(cr, d->cursorColour, 0.5);
    cairo_set_line_width(cr, 2.5);
    DrawDataLineFull_Cairo(cr, d, d->cursorColumn);
    cairo_stroke(cr);
  }
  if (!d->hideZoomButtons) {
    // The boxes keep the bottom right corner also in a vertical view.
    const double w = d->width;
    const double h = d->height;
    SetSource(cr, d->dataColour, 0.75);
    cairo_set_line_width(cr, 1.0);
    cairo_rectangle(cr, w - kZoomBox1Left + 0.5, h - kZoomBoxTop + 0.5, kZoomBoxSide, kZoomBoxSide);
    cairo_rectangle(cr, w - kZoomBox2Left + 0.5, h - kZoomBoxTop + 0.5, kZoomBoxSide, kZoomBoxSide);
    // A minus goes into the left box and a plus into the right one. The half pixels put these
    // one-pixel lines on pixel centres so that they stay sharp.
    cairo_move_to(cr, w - 27 + 0.5, h - 9 + 0.5);
    cairo_line_to(cr, w - 21 + 0.5, h - 9 + 0.5);
    cairo_move_to(cr, w - 14 + 0.5, h - 9 + 0.5);
    cairo_line_to(cr, w - 8 + 0.5, h - 9 + 0.5);
    cairo_move_to(cr, w - 11 + 0.5, h - 12 + 0.5);
    cairo_line_to(cr, w - 11 + 0.5, h - 6 + 0.5);
    cairo_stroke(cr);
  }
}

// ---- The control ----------------------------------------------------------------------------

CQZSoundDisplay::CQZSoundDisplay(wxWindow* parent, int actionId, int deck)
    : QZCustomControl(parent, wxPoint(0, 0), wxSize(10, 10), actionId, deck, 0, -1) {
  font_ = new wxFont();
  resetWaveformPrivateData(&waveformData);
  // Returns at once without parameters; the buffers are made in a later call that brings a skin's
  // list.
  RefreshCoordinates(nullptr);
}

CQZSoundDisplay::~CQZSoundDisplay() {
  // Clearing this first makes a drawing request during teardown return before it touches the freed
  // buffers. The mouse is released as well, because a window must not be destroyed while it holds
  // the capture.
  placed_ = 0;
  if (HasCapture()) ReleaseMouse();
  FreeDrawing();
  delete font_;
  DeInitTextOutputGDIplusOnWin(textHandle1_, textHandle2_);
}

// The context goes before its surface and the surface before workPixels_, which it draws into but
// does not own. The pointers are cleared, so a second call does no harm, and emptying shownPixels_
// forces the next updatePos to draw.
void CQZSoundDisplay::FreeDrawing() {
  if (cairo_) cairo_destroy(cairo_);
  if (surface_) cairo_surface_destroy(surface_);
  cairo_ = nullptr;
  surface_ = nullptr;
  delete[] workPixels_;
  delete[] backgroundPixels_;
  delete[] outputPixels_;
  workPixels_ = backgroundPixels_ = outputPixels_ = nullptr;
  bufferSize_ = 0;
  shownPixels_.clear();
  shownStripe_.clear();
}

bool CQZSoundDisplay::MakeDrawing() {
  const wxBitmap* canvas = GetCanvas();
  if (!canvas || width_ < 1 || height_ < 1) return false;
  // The surface below is ARGB32 with rows of width_ * bytesPerPixel_ bytes, so bytesPerPixel_ has
  // to be 4.
  bufferSize_ = width_ * height_ * bytesPerPixel_;
  workPixels_ = new uint8_t[bufferSize_]();
  backgroundPixels_ = new uint8_t[bufferSize_]();
  outputPixels_ = new uint8_t[bufferSize_]();

  wxMemoryDC* skin = getSkinDC();
  // The skin's part is painted on the canvas and read back, which gives the background that each
  // later pass starts from. Without a usable skin, whatever the canvas holds is taken.
  if (skin && skin->IsOk()) canvasDC_.Blit(0, 0, width_, height_, skin, pictureX_, pictureY_);
  const std::vector<uint8_t> rgb = ReadDCPixels(&canvasDC_, 0, 0, width_, height_);
  if (!rgb.empty()) {
    convertColorBufferFromRGBtoRGBA(rgb.data(), backgroundPixels_, bufferSize_, bytesPerPixel_);
  }

  // Cairo draws straight into workPixels_, so that array must outlive the surface.
  surface_ = cairo_image_surface_create_for_data(workPixels_, CAIRO_FORMAT_ARGB32, width_, height_,
                                                 width_ * bytesPerPixel_);
  if (cairo_surface_status(surface_) != CAIRO_STATUS_SUCCESS) {
    FreeDrawing();
    return false;
  }
  cairo_ = cairo_create(surface_);
  cairo_set_operator(cairo_, CAIRO_OPERATOR_CLEAR);
  cairo_paint(cairo_);
  cairo_set_operator(cairo_, CAIRO_OPERATOR_OVER);
  return true;
}

void CQZSoundDisplay::RefreshCoordinates(CQZParameterList* params) {
  if (!params) return;
  // The text handles belong to the canvas set up before, so they are given back before the base
  // class changes it and made anew further down.
  DeInitTextOutputGDIplusOnWin(textHandle1_, textHandle2_);
  QZCustomControl::RefreshCoordinates(params);
  QZWaveformPrivateData& d = waveformData;
  d.width = width_;
  d.height = height_;
  // A square control counts as horizontal.
  d.vertical = height_ > width_ ? 1 : 0;
  // The deck may have replaced its stripe since the last update, and this runs outside its
  // display lock: draw without it until the next update brings the current one.
  d.stripes = nullptr;
  awaitingUpdate_ = 1;

  pictureX_ = ReadSkinInt(*params, "upx", params->GetInt("posx"));
  pictureY_ = ReadSkinInt(*params, "upy", params->GetInt("posy"));

  dataColour_ = ReadSkinColour(*params, "datacolor");
  loopColour_ = ReadSkinColour(*params, "loopcolor");
  cueColour_ = ReadSkinColour(*params, "cuecolor");
  cursorColour_ = ReadSkinColour(*params, "cursorcolor");
  fontColour_ = ReadSkinColour(*params, "fontcolor");
  StoreColour(dataColour_, d.dataColour);
  StoreColour(loopColour_, d.loopColour);
  StoreColour(cueColour_, d.cueColour);
  StoreColour(cursorColour_, d.cursorColour);
  StoreColour(fontColour_, d.fontColour);

  beatDiffVisible_ = params->GetBool("beatdiffvisible") ? 1 : 0;
  beatDiffX_ = params->GetInt("beatdiffx");
  beatDiffY_ = params->GetInt("beatdiffy");
  d.hideCursor = params->GetBool("dontshowcursor") ? 1 : 0;
  hideText_ = params->GetBool("dontshowtext") ? 1 : 0;
  d.hideZoomButtons = params->GetBool("dontshowzoombuttons") ? 1 : 0;
  const int longAxis = d.vertical ? height_ : width_;
  const int cursor = params->GetInt("cursorpos");
  // A cursor outside the view, or a negative one, is put at a third of the long side: column 100
  // of 300.
  d.cursorColumn = cursor < 0 || cursor >= longAxis ? longAxis / 3 : cursor;

  // The cached label pictures were made with the old font.
  labels_.Clear();
  fontSize_ = params->GetInt("fontsize");
  const QZFontStyle style = ReadSkinFontStyle(*params);
  const std::string fontName = ReadSkinText(*params, "fontname");
  delete font_;
  font_ = GetFontNameAndPointSizeAntiAliased(fontName.c_str(), fontSize_, style.italic,
                                             style.underline, style.bold);
  if (GetCanvas() && font_ && font_->IsOk()) canvasDC_.SetFont(*font_);
  InitTextOutputGDIplusOnWin(&canvasDC_, &textHandle1_, &textHandle2_);

  // The size may have changed, so the old buffers are freed before new ones are allocated. placed_
  // ends up 0 if that fails, and UpdateCanvas then draws nothing.
  FreeDrawing();
  placed_ = MakeDrawing() ? 1 : 0;
  Redraw();
  Show();
}

void CQZSoundDisplay::UpdateCanvas() {
  if (!placed_ || !cairo_ || !GetCanvas()) return;
  // Starting from the saved background removes the previous waveform, which is why the waveform is
  // then drawn with its clear argument at 0.
  std::memcpy(workPixels_, backgroundPixels_, bufferSize_);
  cairo_surface_mark_dirty(surface_);
  updateWaveformDisplay(cairo_, &waveformData, 1, 0);
  // Between a refresh and the next update the marks' positions are not known to be current.
  if (!awaitingUpdate_) updateWaveformDisplayExtras(cairo_, &waveformData);
  cairo_surface_flush(surface_);

  // When the surface cannot be painted directly, its pixels are converted and drawn through a
  // bitmap. The image only borrows outputPixels_, as its last argument says, so that buffer is not
  // freed with it.
  if (!PaintOpaqueOnCanvas(canvasDC_, surface_)) {
    convertColorBufferFromRGBAtoRGB(workPixels_, outputPixels_, bufferSize_, bytesPerPixel_);
    wxImage image(width_, height_, outputPixels_, true);
    canvasDC_.DrawBitmap(wxBitmap(image), 0, 0);
  }

  // The texts and the beat indicator go on the canvas and never into workPixels_. Comparing pixels
  // cannot notice a change in them, so updatePos and RefreshChangedPart compare an Overlay as
  // well.
  if (!hideText_ && !caption_.empty()) {
    DrawLabel(caption_, DrawableColour(fontColour_), 10, height_ - 12);
  }
  if (beatDiffVisible_) DrawBeatDifference();
}

int CQZSoundDisplay::BeatBarLength(float d) {
  if (d >= 0.5f) return kBeatBarHalf;
  if (d <= -0.5f) return -kBeatBarHalf;
  return static_cast<int>(std::lrint(d * 2 * kBeatBarHalf));
}

void CQZSoundDisplay::DrawBeatDifference() {
  wxMemoryDC& dc = canvasDC_;
  dc.SetPen(wxPen(DrawableColour(dataColour_), 1, wxPENSTYLE_SOLID));
  dc.SetBrush(*wxTRANSPARENT_BRUSH);
  dc.DrawRectangle(beatDiffX_, beatDiffY_, kBeatFrameWidth, kBeatFrameHeight);
  const int bar = BeatBarLength(phaseDifference_);
  const wxColour cursor = DrawableColour(cursorColour_);
  dc.SetPen(wxPen(cursor, 1, wxPENSTYLE_SOLID));
  dc.SetBrush(wxBrush(cursor, wxBRUSHSTYLE_SOLID));
  // A negative bar starts left of the middle and ends there, a positive one starts at the middle.
  // At 0 neither is drawn.
  if (bar < 0) dc.DrawRectangle(beatDiffX_ + kBeatBarHalf + bar, beatDiffY_ + 1, -bar, 3);
  if (bar > 0) dc.DrawRectangle(beatDiffX_ + kBeatBarHalf, beatDiffY_ + 1, bar, 3);
  if (hideText_) return;
  static const wxString kBeatNumbers[] = {"1", "2", "3", "4"};
  // The numbers take the bottom line when there is no caption and otherwise move up above it.
  const int y = caption_.empty() ? height_ - 12 : height_ - 28;
  for (int n = 1; n <= 4; ++n) {
    // beatInBar_ counts from 0, so 2 highlights the "3". A value outside 0 to 3 highlights none.
    const wxColour colour = n - 1 == beatInBar_ ? cursor : DrawableColour(fontColour_);
    DrawLabel(kBeatNumbers[n - 1], colour, 10 + (n - 1) * kBeatLabelStep, y);
  }
}

void CQZSoundDisplay::DrawLabel(const wxString& text, const wxColour& colour, int x, int y) {
  // The labels are drawn over the waveform on every pass: kept as pictures they are not
  // laid out again each time.
  if (font_ && font_->IsOk()) {
    labels_.Draw(canvasDC_, *font_, text, colour, x, y);
    return;
  }
  // Without a usable font there are no label pictures, and the text is drawn directly.
  canvasDC_.SetBackgroundMode(wxBRUSHSTYLE_TRANSPARENT);
  canvasDC_.SetTextForeground(colour);
  DrawText_GdiPlusWin_CairoLinux(&canvasDC_, textHandle1_, textHandle2_, x, y, text, colour, 0,
                                 0);
}

// Only the stripe's pointer is kept, so the array has to stay valid until the next call or until
// RefreshCoordinates drops it.
void CQZSoundDisplay::updatePos(float* stripes, int position, int length, double speed, int cue,
                                int loopActive, int loopInArmed, int loopStart, int loopEnd) {
  QZWaveformPrivateData& d = waveformData;
  d.stripes = stripes;
  d.position = position;
  d.length = length;
  d.speedScale = speed;
  d.cue = cue;
  d.loopActive = loopActive;
  d.loopInArmed = loopInArmed;
  d.loopStart = loopStart;
  d.loopEnd = loopEnd;
  awaitingUpdate_ = 0;
  // The view changes only with what is handed here, with the overlay and with the stripe
  // values it shows: a paused deck handed the same again is not drawn again. A track's
  // stripe may fill in under the same pointer, so its values in view are compared too.
  const bool handedTheSame = std::memcmp(&d, &handed_, sizeof(d)) == 0;
  // This copy is taken before drawing, which itself changes lastLevel, previousLength and the
  // view's start. The same input may therefore be drawn once more before the two compare equal.
  handed_ = d;
  // Has to be worked out before UpdateCanvas, while the position is still the stripe index that
  // was handed in.
  const StripeSpan span = SpanInView();
  const bool stripeTheSame =
      span.count == shownStripe_.size() &&
      (span.count == 0 ||
       std::memcmp(stripes + span.first, shownStripe_.data(), span.count * sizeof(float)) == 0);
  // An empty shownPixels_ means that nothing has been shown since the buffers were made, so even
  // unchanged input is drawn.
  if (handedTheSame && stripeTheSame && !shownPixels_.empty() &&
      !(OverlayNow() != shownOverlay_)) {
    return;
  }
  if (span.count > 0) {
    shownStripe_.assign(stripes + span.first, stripes + span.first + span.count);
  } else {
    shownStripe_.clear();
  }
  UpdateCanvas();
  RefreshChangedPart();
}

CQZSoundDisplay::StripeSpan CQZSoundDisplay::SpanInView() const {
  // The drawing reads the values from the view's start, snapped to the speed, to its end;
  // the span takes a column more on either side.
  const QZWaveformPrivateData& d = waveformData;
  // Without a stripe the span is empty and updatePos reads nothing through the pointer.
  if (!d.stripes || d.length <= 0) return StripeSpan{};
  const double zoom = std::max(d.zoom, 1);
  const double speed = DrawnSpeedScale(d.speedScale);
  const double start = d.position / std::max(d.zoom, 1) - d.cursorColumn * speed;
  const double snapped = speed * std::floor(start / speed);
  const double longAxis = LongAxis(&d);
  // With position 3000, zoom 3, cursor column 100, speed 1 and a width of 300, the span runs from
  // 2696 to 3605, while the drawing reads 2700 to 3599. The clamps below keep it inside the stripe
  // near both ends of the track.
  const double first = std::floor(zoom * (snapped - speed)) - 1;
  const double end = std::ceil(zoom * ((longAxis + 1) * speed + snapped)) + 2;
  const long from = static_cast<long>(std::clamp(first, 0.0, static_cast<double>(d.length)));
  const long to = static_cast<long>(std::clamp(end, 0.0, static_cast<double>(d.length)));
  return StripeSpan{static_cast<size_t>(from), static_cast<size_t>(std::max(to - from, 0L))};
}

// Beat values count as 0 while the indicator is hidden, so they cause no drawing then. The bar
// enters as its length in pixels, so a phase change too small to move it is ignored.
CQZSoundDisplay::Overlay CQZSoundDisplay::OverlayNow() const {
  return Overlay{hideText_, beatDiffVisible_,
                 beatDiffVisible_ ? BeatBarLength(phaseDifference_) : 0,
                 beatDiffVisible_ ? beatInBar_ : 0, caption_};
}

void CQZSoundDisplay::RefreshChangedPart() {
  // Nothing was drawn without the pixel memory.
  if (!workPixels_ || bufferSize_ <= 0 || !placed_ || !cairo_) return;
  const Overlay overlay = OverlayNow();
  // The whole control is refreshed when there is no earlier picture of the same size, or when the
  // overlay changed, since its place is not tracked.
  const bool whole =
      shownPixels_.size() != static_cast<size_t>(bufferSize_) || overlay != shownOverlay_;
  const wxRect changed = whole ? wxRect(0, 0, width_, height_) : ChangedPixels();
  // The new pixels become the reference even when no difference was found, so the next comparison
  // is made against what was drawn last.
  shownPixels_.assign(workPixels_, workPixels_ + bufferSize_);
  shownOverlay_ = overlay;
  if (!changed.IsEmpty()) RefreshRect(changed, false);
}

// Finds the smallest rectangle around all differing pixels. shownPixels_ has to have the size of
// workPixels_, which the caller checks. Differences at columns 40 to 60 in row 10 and 30 to 50 in
// row 12 give columns 30 to 60 and rows 10 to 12.
wxRect CQZSoundDisplay::ChangedPixels() const {
  const size_t rowBytes = static_cast<size_t>(width_) * bytesPerPixel_;
  const uint8_t* now = workPixels_;
  const uint8_t* shown = shownPixels_.data();
  int top = -1, bottom = -1, left = width_, right = -1;
  for (int y = 0; y < height_; ++y) {
    const uint8_t* a = now + y * rowBytes;
    const uint8_t* b = shown + y * rowBytes;
    if (std::memcmp(a, b, rowBytes) == 0) continue;
    if (top < 0) top = y;
    bottom = y;
    const auto differs = [&](int x) {
      return std::memcmp(a + x * bytesPerPixel_, b + x * bytesPerPixel_, bytesPerPixel_) != 0;
    };
    // Only pixels outside the rectangle found so far are tested, because those inside cannot widen
    // it.
    int x = 0;
    while (x < left && !differs(x)) ++x;
    left = std::min(left, x);
    x = width_ - 1;
    while (x > right && !differs(x)) --x;
    right = std::max(right, x);
  }
  if (top < 0) return wxRect();
  return wxRect(left, top, right - left + 1, bottom - top + 1);
}

// Only stores the values. The bar and the highlighted number follow at the next updatePos, whose
// overlay comparison notices them.
void CQZSoundDisplay::UpdateBeatDifference(float phaseDifference, float second, int third,
                                           int fourth, int fifth, int beatInBar) {
  phaseDifference_ = phaseDifference;
  beatSecond_ = second;
  beatThird_ = third;
  beatFourth_ = fourth;
  beatFifth_ = fifth;
  beatInBar_ = beatInBar;
}

void CQZSoundDisplay::UpdateString(const wxString& text) {
  caption_ = text;
}

// Returns 1 for the left box, 2 for the right one and 0 elsewhere. The borders are included, so
// each box reacts over 10 by 10 pixels.
int CQZSoundDisplay::ZoomBoxAt(int x, int y) const {
  if (y < height_ - kZoomBoxTop || y > height_ - kZoomBoxTop + kZoomBoxHitSpan) return 0;
  if (x >= width_ - kZoomBox1Left && x <= width_ - kZoomBox1Left + kZoomBoxHitSpan) return 1;
  if (x >= width_ - kZoomBox2Left && x <= width_ - kZoomBox2Left + kZoomBoxHitSpan) return 2;
  return 0;
}

void CQZSoundDisplay::CallDisplayFunction(int function, int deck) {
  if (OnDisplayFunction) OnDisplayFunction(function, tag_, deck);
}

// Presses on a zoom box and right presses go to OnDisplayFunction; other left presses go to
// OnLeftClick. pressState_ remembers which kind is under way, so that the release ends the same
// one.
void CQZSoundDisplay::ExecuteAction(int kind, int a2, int x, int y, int button, int, int modifiers,
                                    int, int, int m3, wchar_t, int deck) {
  const int hideZoom = waveformData.hideZoomButtons;
  switch (kind) {
    case kQZInputPress:
      if (button == 1) {
        // With the mouse captured, the release arrives even when the pointer has left the control.
        if (!HasCapture()) CaptureMouse();
        if (!hideZoom) {
          const int box = ZoomBoxAt(x, y);
          if (box == 1) pressState_ = kPressZoomOut;
          if (box == 2) pressState_ = kPressZoomIn;
        }
        if (pressState_ != kPressNone) {
          CallDisplayFunction(pressState_, deck);
        } else if (OnLeftClick) {
          OnLeftClick(waveformData.vertical, tag_, deck);
        }
      } else if (button == 3 && !hideZoom) {
        pressState_ = kPressRight;
        CallDisplayFunction(kPressRight, deck);
      }
      break;
    case kQZInputRelease:
      if (button == 1) {
        // Only a press that went to OnLeftClick gets an OnLeftUnClick; one on a zoom box just
        // clears the state.
        if (pressState_ == kPressNone) {
          if (OnLeftUnClick) OnLeftUnClick(0, tag_, deck);
        } else {
          pressState_ = kPressNone;
        }
        if (HasCapture()) ReleaseMouse();
      } else if (button == 3) {
        pressState_ = kPressNone;
        if (!hideZoom) CallDisplayFunction(kFunctionRightUp, deck);
      }
      break;
    case kQZInputLeave:
      // A right press does not capture the mouse, so its release outside would not arrive here.
      // Leaving the control ends it instead.
      if (pressState_ == kPressRight) {
        pressState_ = kPressNone;
        CallDisplayFunction(kFunctionRightUp, deck);
      }
      break;
    case kQZInputMotion:
      if (OnMove) OnMove(waveformData.vertical, x, y, button, tag_, deck);
      break;
    case kQZInputMidi:
      if (a2 == kMidiControllerStatus) {
        // A relative controller has no meaningful last value, so the callback gets the marker in
        // its place.
        const int previous =
            button == kQZRelativeMidiMarker ? kQZRelativeMidiMarker : lastMidiValue_;
        if (OnMIDIControl) OnMIDIControl(m3, x, modifiers, previous, tag_, deck);
        // Stored after the callback, which still has to receive the value before this one.
        lastMidiValue_ = m3;
      }
      break;
    default:
      break;
  }
}

// The capture is already gone, so nothing is released here. Otherwise this ends a press as a left
// release does, so that a click does not stay held.
void CQZSoundDisplay::OnMouseCaptureLost(wxMouseCaptureLostEvent&) {
  if (pressState_ == kPressNone) {
    if (OnLeftUnClick) OnLeftUnClick(0, tag_, deck_);
  } else {
    pressState_ = kPressNone;
  }
}
