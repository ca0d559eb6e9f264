// The drawing side of the slider: fader background, cursor, waveform overview, track
// markers and the in-track level meter; film-strip and drawn knobs.
#include <cairo.h>
#include <wx/dcmemory.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "gui/QZGraphicsSystem.h"
#include "gui/QZLevelScale.h"
#include "gui/QZSkinAttributes.h"
#include "gui/QZSlider.h"

namespace {

// Peak hold of the in-track meter: updates before the peak first falls, and the counter
// value it restarts from (so that it then falls every third update).
constexpr float kPeakHoldUpdates = 45.0f;
// The restart value is raised by one in the same drawing, so the counter reads 44, 45 and 46 on
// the next three checks, and only 46 exceeds the hold limit of 45.
constexpr float kPeakRestart = 43.0f;
// Tracks shorter than this fall one pixel an update; longer ones L / 35.
constexpr int kMeterFallDivisor = 35;
// At this length the division gives 70 / 35 = 2, so the fall steps from one to two pixels an
// update here without a jump.
constexpr int kMeterFallMinLength = 70;

// Rounds to the nearest multiple of the granularity, so that the meter moves in whole segments.
// With a granularity of 4, a value of 11 gives 2.75, then 3, then 12.
int Quantised(float value, float granularity) {
  return static_cast<int>(std::lrintf(std::lrintf(value / granularity) * granularity));
}

}  // namespace

// A peak of -1 lies under a height of 0, so the next DrawMeter takes whatever height it finds,
// from 0 up, as the new peak and starts the hold afresh.
void CQZSlider::ResetMeter() {
  for (int c = 0; c < 2; ++c) {
    level_[c] = 0.0f;
    shownHeight_[c] = 0;
    peak_[c] = -1.0f;
    peakCounter_[c] = 0.0f;
  }
}

// The length runs along the longer side without the two end offsets: 200 pixels with offsets of 5
// and 5 leave 190. The upper limit keeps it within what levelTable_ can hold, and offsets larger
// than the control give 0.
int CQZSlider::GetMeterLength() const {
  const int length = std::max(width_, height_) - meterOffsetBegin_ - meterOffsetEnd_;
  return std::clamp(length, 0, kMeterTableSize);
}

// DrawMeter looks levels up with the current GetMeterLength(), so the table has to be built again
// whenever the size or the offsets change.
void CQZSlider::BuildMeterTable() {
  QZBuildLevelTable(levelTable_, GetMeterLength());
}

// Levels are kept shifted by 12, so -12 dB is stored as 0. They are stored even while the meter is
// off.
void CQZSlider::SetValueDB(float leftDB, float rightDB) {
  level_[0] = leftDB + 12.0f;
  level_[1] = rightDB + 12.0f;
  if (!meterEnabled_) return;
  // Every level moves the bars' fall and the peak holds on; only a moved bar or peak is shown.
  const ShownMeter before = ShownMeterState();
  // Drawing is also what advances the meter: the fall and the peak hold are counted in calls of
  // DrawMeter, not in time. Skipping this call for an unchanged level would freeze a falling bar.
  UpdateCanvas();
  if (ShownMeterState() != before) Refresh(false);
}

// Reduces the meter to the pixels it shows, so that two states compare equal when nothing visible
// moved. A height under zero counts as 0 because DrawMeter draws no bar for it.
CQZSlider::ShownMeter CQZSlider::ShownMeterState() const {
  ShownMeter shown{};
  for (int c = 0; c < 2; ++c) {
    shown.bar[c] = std::max(Quantised(static_cast<float>(shownHeight_[c]), granularity_), 0);
    shown.peak[c] = static_cast<int>(peak_[c]);
  }
  return shown;
}

namespace {

bool SameMarker(const TTrackMarker& a, const TTrackMarker& b) {
  return a.flags == b.flags && a.position == b.position && a.penWidth == b.penWidth &&
         a.colour == b.colour && a.label == b.label;
}

}  // namespace

void CQZSlider::UpdateMarkersDisplayData(const TTrackMarker* markers, int count) {
  const size_t n = markers && count > 0 ? static_cast<size_t>(count) : 0;
  // The sizes are compared first because std::equal reads as many handed markers as are stored.
  // With a null pointer n is 0, so the pointer is never read.
  if (n == markers_.size() && std::equal(markers_.begin(), markers_.end(), markers, SameMarker)) {
    return;
  }
  markers_.assign(markers, markers + n);
  // They appear with the next drawing, which a position set even where the cursor is makes.
  markersChanged_ = true;
}

// The bitmap is taken out of its DC before either is destroyed, since a bitmap must not go away
// while still selected. Afterwards DrawFader falls back to the skin's background until new audio
// data arrives.
void CQZSlider::DropOverview() {
  if (overviewDC_) overviewDC_->SelectObject(wxNullBitmap);
  overviewDC_.reset();
  overviewBitmap_.reset();
}

// ---- Painting -------------------------------------------------------------------------------

void CQZSlider::UpdateCanvas() {
  if (!placed_ || !GetCanvas()) return;
  wxMemoryDC* skin = getSkinDC();
  if (!skin || !skin->IsOk()) return;
  if (knob_) {
    DrawKnob(*skin);
  } else {
    DrawFader(*skin);
  }
  // Records what the canvas now holds. The early returns above leave the old record standing,
  // because they drew nothing.
  drawn_ = Drawn{rawValue_, cursorPixel_, angle_};
}

// Paints in layers from back to front: background, then meter or markers, then the cursor, which
// therefore covers both. The picture origins chosen on the way are kept in members.
void CQZSlider::DrawFader(wxMemoryDC& skin) {
  wxMemoryDC& dc = canvasDC_;
  // A drag keeps the highlighted look even when hover_ is no longer set.
  const bool lit = hover_ || leftDrag_;
  cursorX_ = horizontal_ ? cursorPixel_ : 0;
  cursorY_ = horizontal_ ? 0 : cursorPixel_;
  backgroundX_ = lit ? overX_ : upX_;
  backgroundY_ = lit ? overY_ : upY_;
  const wxColour back = lit ? backColourOver_ : backColour_;
  const wxColour slider = lit ? sliderColourOver_ : sliderColour_;

  if (graphicsMode_ == 1) {
    dc.SetPen(wxPen(*wxBLACK, 1, wxPENSTYLE_SOLID));
    dc.SetBrush(wxBrush(DrawableColour(back), wxBRUSHSTYLE_SOLID));
    dc.DrawRectangle(0, 0, width_, height_);
  } else if (overviewDC_) {
    // The overview was rendered on top of the upX_, upY_ picture, so with an overview the
    // background stays the same when lit and only the cursor changes.
    dc.Blit(0, 0, width_, height_, overviewDC_.get(), 0, 0);
  } else {
    dc.Blit(0, 0, width_, height_, &skin, backgroundX_, backgroundY_);
  }

  if (!horizontal_ && meterEnabled_) DrawMeter(skin);
  if (horizontal_ && !markers_.empty()) DrawMarkers();
  markersChanged_ = false;

  cursorPictureX_ = lit ? cursorOverX_ : cursorUpX_;
  cursorPictureY_ = lit ? cursorOverY_ : cursorUpY_;
  if (graphicsMode_ == 1) {
    dc.SetPen(wxPen(*wxBLACK, 1, wxPENSTYLE_SOLID));
    dc.SetBrush(wxBrush(DrawableColour(slider), wxBRUSHSTYLE_SOLID));
    dc.DrawRectangle(cursorX_, cursorY_, cursorWidth_, cursorHeight_);
  } else {
    CopyWithAlpha(&dc, cursorX_, cursorY_, cursorWidth_, cursorHeight_, &skin, cursorPictureX_,
                  cursorPictureY_, cursorAlpha_);
  }
}

// Turns each channel's level into a bar height, updates the peak, lets the bar fall, then copies
// the matching parts of the meter picture. It changes the meter's state, so each call counts as
// one update.
void CQZSlider::DrawMeter(wxMemoryDC& skin) {
  wxMemoryDC& dc = canvasDC_;
  const int length = GetMeterLength();
  // With an odd width the last column belongs to neither channel: 21 pixels give two bars of 10.
  const int half = width_ / 2;
  const int fall = length < kMeterFallMinLength ? 1 : length / kMeterFallDivisor;
  for (int c = 0; c < 2; ++c) {
    int h = Quantised(static_cast<float>(QZLevelTopIndex(levelTable_, length, level_[c])),
                      granularity_);
    if (h >= peak_[c]) {
      peak_[c] = static_cast<float>(h);
      peakCounter_[c] = 0.0f;
    } else if (peakCounter_[c] > kPeakHoldUpdates) {
      peakCounter_[c] = kPeakRestart;
      peak_[c] -= granularity_;
      // Coarser segments fall less often because each step is larger. With a granularity of 4 the
      // counter restarts at 38, is raised to 39 below, and the peak falls again at the eighth
      // update after this one.
      if (granularity_ > 1.0f) peakCounter_[c] = kPeakRestart - 1.0f - granularity_;
    }
    peakCounter_[c] += 1.0f;

    // Bars rise at once but fall by a fixed step: from 50 towards 10 with a step of 2 the next
    // height is 48. A step may land just under the level, even under zero, and the next update
    // lifts it back.
    if (h < shownHeight_[c]) h = shownHeight_[c] - fall;
    // The height is kept unrounded so that small steps add up. With a granularity of 4 and a fall
    // of 1, the bar goes 12, 11, 10 and shows 12, 12, 8.
    shownHeight_[c] = h;
    const int q = Quantised(static_cast<float>(h), granularity_);

    const int x = half * c;
    if (q > 0) {
      // The same offset is used in the control and in the picture, so a taller bar uncovers more
      // of a fixed picture. With a height of 200, q of 50 and an offset of 5, rows 145 to 194 are
      // copied.
      const int y = height_ - q - meterOffsetBegin_;
      dc.Blit(x, y, half, q, &skin, meterPictureX_ + x, meterPictureY_ + y);
    }
    // The peak is a strip one segment high whose top row matches the top of a bar of the same
    // height. It is drawn even when there is no bar.
    const int peakHeight = static_cast<int>(std::lrintf(granularity_));
    const int peakY = static_cast<int>(height_ - peak_[c] - meterOffsetBegin_);
    const int peakPictureY =
        static_cast<int>(height_ + meterPictureY_ - peak_[c] - meterOffsetBegin_);
    dc.Blit(x, peakY, half, peakHeight, &skin, meterPictureX_ + x, peakPictureY);
  }
}

void CQZSlider::DrawMarkers() {
  wxMemoryDC& dc = canvasDC_;
  if (!markerFont_) markerFont_.reset(GetFontNameAndPointSizeAntiAliased("small", 3, 0, false, 0));
  dc.SetBrush(*wxBLACK_BRUSH);
  dc.SetFont(*markerFont_);
  dc.SetTextBackground(*wxBLACK);
  for (const TTrackMarker& marker : markers_) {
    // Ends of loops carry no mark of their own.
    if (marker.flags == kMarkerSavedLoopEnd || marker.flags == kMarkerLoopEnd) continue;
    const wxColour colour = DrawableColour(marker.colour);
    int x = static_cast<int>(std::lrintf((width_ - 2) * marker.position));
    int penWidth = marker.penWidth;
    dc.SetPen(wxPen(colour, penWidth, wxPENSTYLE_SOLID));
    dc.DrawLine(x, 1, x, height_ - 2);
    if (marker.label.empty()) continue;
    dc.SetTextForeground(colour);
    int tw = 0;
    int th = 0;
    GetTextExtentGDIplusOnWin(&dc, nullptr, nullptr, marker.label, &tw, &th);
    // A thick marker line must not thicken the frame of its label box.
    if (penWidth >= 2) dc.SetPen(wxPen(colour, 1, wxPENSTYLE_SOLID));
    // Labels in the right half go to the left of their line so that they stay inside the control.
    // With x = 100 and a text width of 20, the box starts at 76 and ends on the line at 100.
    if (marker.position > 0.5f) x = x - 4 - tw;
    dc.DrawRectangle(x, 3, tw + 5, th + 2);
    DrawText_GdiPlusWin_CairoLinux(&dc, nullptr, nullptr, x + 2, 4, marker.label, colour, 0, 0);
  }
}

void CQZSlider::DrawKnob(wxMemoryDC& skin) {
  wxMemoryDC& dc = canvasDC_;
  const bool lit = hover_ || leftDrag_;
  backgroundX_ = lit ? overX_ : upX_;
  backgroundY_ = lit ? overY_ : upY_;
  if (positions_ > 1) {
    DrawFilmFrame(skin, backgroundX_, backgroundY_);
    return;
  }
  dc.Blit(0, 0, width_, height_, &skin, backgroundX_, backgroundY_);
  // Angles are in degrees and y grows downwards, so larger angles turn clockwise. With rotation_
  // at 300, an angle_ of 0 gives 150 degrees, to the lower left, and 120 gives 270, straight up.
  const double theta = (rotation_ / 2 + angle_) * M_PI / 180.0;
  const double outerX = width_ / 2 + radius_ * std::cos(theta);
  const double outerY = height_ / 2 + radius_ * std::sin(theta);
  if (useLine_) {
    const double inner = radius_ - cursorSize_;
    RenderLineCairo(&dc, canvas_, outerX, outerY, width_ / 2 + inner * std::cos(theta),
                    height_ / 2 + inner * std::sin(theta), DrawableColour(cursorColour_), width_,
                    height_);
    return;
  }
  // Odd sizes round up: 5 gives a radius of 3, 4 gives 2.
  const int r = cursorSize_ / 2 + cursorSize_ % 2;
  const int x = static_cast<int>(std::lrint(outerX));
  const int y = static_cast<int>(std::lrint(outerY));
  const wxColour colour = DrawableColour(lit ? focusedCursorColour_ : cursorColour_);
  dc.SetPen(wxPen(colour, lineWidth_, wxPENSTYLE_SOLID));
  dc.SetBrush(wxBrush(colour, wxBRUSHSTYLE_SOLID));
  dc.DrawEllipse(x - r, y - r, 2 * r, 2 * r);
}

void CQZSlider::DrawFilmFrame(wxMemoryDC& skin, int pictureX, int pictureY) {
  const long frames = static_cast<long>(positions_) * aliasing_;
  // The strip repeats aliasing_ times over a full turn. With 60 positions and an aliasing of 2 a
  // frame spans 3 degrees, so both 90 and 270 degrees give frame 29. Angle 0 gives -1, which the
  // next line raises to 0.
  long frame = (std::lrint(angle_ / (360.0 / frames)) - 1) % positions_;
  if (frame < 0) frame = 0;
  const int pictureWidth = getSkinImage().IsOk() ? getSkinImage().GetWidth() : 0;
  const int pitch = spaceBetweenPositions_ + width_;
  // A frame wider than the picture (or no picture) cannot be found by wrapping rows: the
  // wrap would never end. Such a knob draws nothing.
  const int wrapBack = pitch > 0 ? pictureWidth - pictureWidth % pitch : 0;
  if (pictureWidth <= 0 || width_ > pictureWidth || wrapBack <= 0) return;
  long x = pictureX + static_cast<long>(pitch) * frame;
  long y = pictureY;
  // Frames continue on the next row of the picture. With a pitch of 64 and a picture 1000 wide,
  // wrapBack is 960, so from pictureX 0 frame 20 moves from x = 1280 to 320, one row down.
  while (pictureWidth < x + width_) {
    x -= wrapBack;
    y += spaceBetweenPositions_ + height_;
  }
  drawnFrame_ = static_cast<int>(frame);
  canvasDC_.Blit(0, 0, width_, height_, &skin, static_cast<int>(x), static_cast<int>(y));
}

void CQZSlider::RenderLineCairo(wxDC* dc, wxBitmap* canvas, double x1, double y1, double x2,
                                double y2, const wxColour& colour, int width, int height) {
  if (!dc || !canvas || width < 1 || height < 1) return;
  const std::vector<uint8_t> rgb = ReadDCPixels(dc, 0, 0, width, height);
  if (rgb.empty()) return;
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, width, height);
  // Cairo reports failure through an error surface instead of null, and that too is handed back
  // with destroy.
  if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) {
    cairo_surface_destroy(surface);
    return;
  }
  const int stride = cairo_image_surface_get_stride(surface);
  cairo_surface_flush(surface);
  uint8_t* data = cairo_image_surface_get_data(surface);
  for (int y = 0; y < height; ++y) {
    uint32_t* row = reinterpret_cast<uint32_t*>(data + static_cast<size_t>(y) * stride);
    for (int x = 0; x < width; ++x) {
      const uint8_t* p = &rgb[(static_cast<size_t>(y) * width + x) * 3];
      // RGB24 keeps a pixel in one 32-bit word as red, green, blue from high to low, with the top
      // byte unused: 255, 128, 0 becomes 0x00FF8000.
      row[x] = (static_cast<uint32_t>(p[0]) << 16) | (static_cast<uint32_t>(p[1]) << 8) | p[2];
    }
  }
  cairo_surface_mark_dirty(surface);
  cairo_t* cr = cairo_create(surface);
  cairo_set_line_width(cr, 1.0);
  cairo_set_source_rgb(cr, colour.Red() / 255.0, colour.Green() / 255.0, colour.Blue() / 255.0);
  if (x1 == x2) {
    // A vertical line on the pixel grid covers whole pixels.
    x1 += 0.5;
    x2 += 0.5;
  }
  cairo_move_to(cr, x1, y1);
  cairo_line_to(cr, x2, y2);
  cairo_stroke(cr);
  cairo_destroy(cr);
  // Cairo may hold back drawing, so it is flushed before the memory is read. The pixels are copied
  // out before the surface, which owns them, is destroyed.
  cairo_surface_flush(surface);
  std::vector<uint8_t> out(rgb.size());
  for (int y = 0; y < height; ++y) {
    const uint32_t* row = reinterpret_cast<const uint32_t*>(data + static_cast<size_t>(y) * stride);
    for (int x = 0; x < width; ++x) {
      uint8_t* p = &out[(static_cast<size_t>(y) * width + x) * 3];
      p[0] = static_cast<uint8_t>(row[x] >> 16);
      p[1] = static_cast<uint8_t>(row[x] >> 8);
      p[2] = static_cast<uint8_t>(row[x]);
    }
  }
  cairo_surface_destroy(surface);
  WriteDCPixels(dc, 0, 0, width, height, out);
}

// ---- Waveform overview ----------------------------------------------------------------------

void CQZSlider::UpdateAudioDisplayData(const float* levels, int count) {
  if (!overviewEnabled_) return;
  wxMemoryDC* skin = getSkinDC();
  if (!skin || !skin->IsOk() || width_ < 1 || height_ < 1) return;
  if (!overviewDC_) {
    overviewBitmap_ = std::make_unique<wxBitmap>(width_, height_, 24);
    if (!overviewBitmap_->IsOk()) {
      overviewBitmap_.reset();
      return;
    }
    overviewDC_ = std::make_unique<wxMemoryDC>(*overviewBitmap_);
  }
  // Copying the background first wipes the previous overview, so a call without levels leaves an
  // empty one.
  overviewDC_->Blit(0, 0, width_, height_, skin, upX_, upY_);
  if (levels && count > 0) RenderOverview(levels, count);
  Redraw();
}

void CQZSlider::RenderOverview(const float* levels, int count) {
  const int n = (horizontal_ ? width_ : height_) - 1;
  const int thickness = (horizontal_ ? height_ : width_) - 2;
  if (n <= 1 || thickness < 1) return;
  // One-pixel lines as exact pixel runs: a toolkit line would be smoothed at its ends.
  overviewDC_->SetPen(*wxTRANSPARENT_PEN);
  overviewDC_->SetBrush(wxBrush(DrawableColour(overviewColour_), wxBRUSHSTYLE_SOLID));
  // Each pixel takes the peak of its share of the values. With 1000 values and a width of 101, n
  // is 100 and pixel 1 covers values 0 to 9. The rounded end of one share is the start of the
  // next, so none is skipped between them.
  const float perPixel = static_cast<float>(count) / n;
  float p = 0.0f;
  for (int i = 1; i <= n - 1; ++i) {
    const int from = std::clamp(static_cast<int>(std::lrintf(p)), 0, count);
    const int to = std::clamp(static_cast<int>(std::lrintf(p + perPixel)), 0, count);
    p += perPixel;
    float peak = 0.0f;
    for (int k = from; k < to; ++k) {
      const float v = std::fabs(levels[k]);
      // Values of 2 and more are the stripe's beat marks, not levels.
      if (v >= 2.0f) continue;
      peak = std::max(peak, v);
    }
    // The minimum of 1 draws silence, or a share with no values, as a thin centre line.
    const int len = std::clamp(static_cast<int>(std::lrintf(peak * thickness)), 1, thickness);
    // Centres the line inside a one-pixel margin. For a height of 40 the thickness is 38, so a
    // peak of 0.5 gives 19 pixels from row 10 to row 28.
    const int o = (thickness - len) / 2 + 1;
    if (horizontal_) {
      overviewDC_->DrawRectangle(i, o, 1, len);
    } else {
      overviewDC_->DrawRectangle(o, i, len, 1);
    }
  }
}
