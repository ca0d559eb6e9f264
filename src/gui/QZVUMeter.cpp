/*
 * Turns a level in dB or a plain value into a bar on the control's canvas, by two separate drawing
 * paths that levelStyle_ chooses between. RefreshCoordinates has to run with skin parameters
 * first: it sets placed_, which both paths test, and has UpdateColors prepare the lit image in
 * meterDC_ and the level table. For a level, SetValueDB stores it, StepLevel turns it into a bar
 * length and a peak, and PaintLevel copies the matching parts of the lit image over the
 * background. For a value, UpdateCanvasOld fills lines straight onto the canvas and uses neither
 * the lit image nor the table.
 */
#include "gui/QZVUMeter.h"

#include <algorithm>
#include <cmath>

#include "common/QZPointerList.h"
#include "gui/QZGraphicsSystem.h"
#include "gui/QZLevelScale.h"
#include "gui/QZSkinAttributes.h"

namespace {

// Levels are kept in dB plus this offset, the scale's units.
constexpr float kLevelOffset = 9.0f;
// A fresh skin element starts with a bar of this length, which then falls away.
constexpr int kInitialShownLength = 23;
// Peak hold: updates before the peak first falls, and where the counter restarts.
constexpr int kPeakHoldUpdates = 46;
constexpr int kPeakRestart = 43;
// The bar falls this many pixels an update.
constexpr int kFallPerUpdate = 2;

QZRGBColor ToRGBColor(const wxColour& c) {
  const wxColour colour = DrawableColour(c);
  // Multiplying by 257 spreads 0..255 over the full 16 bits: 255 becomes 65535 and 128 becomes
  // 32896.
  return QZRGBColor{static_cast<uint16_t>(colour.Red() * 257),
                    static_cast<uint16_t>(colour.Green() * 257),
                    static_cast<uint16_t>(colour.Blue() * 257)};
}

// Fills each rectangle (right and bottom exclusive) of the DC's pixels with the colour.
void FillRects(wxDC* dc, int w, int h, const std::vector<QZRect>& rects, const wxColour& colour) {
  QZLockedPixels pixels(dc, 0, 0, w, h);
  const QZRGBColor rgb = ToRGBColor(colour);
  for (const QZRect& r : rects) QDMP_Fill_Rect(pixels.PixMap(), r, &rgb);
}

}  // namespace

CQZVUMeter::CQZVUMeter(wxWindow* parent, int actionId, int deck)
    : QZCustomControl(parent, wxPoint(0, 0), wxSize(10, 10), actionId, deck, 0, -1) {
  black_ = wxTheColourDatabase->Find("BLACK");
  meterBitmap_ = std::make_unique<wxBitmap>(width_, height_, 24);
  meterDC_ = std::make_unique<wxMemoryDC>(*meterBitmap_);
  // With null this returns at once, so the skin fields keep their defaults until real parameters
  // come.
  RefreshCoordinates(nullptr);
}

CQZVUMeter::~CQZVUMeter() {
  placed_ = 0;
  if (meterDC_) meterDC_->SelectObject(wxNullBitmap);
}

// Bounds each index into pixelColours_ and levelTable_, so a meter 400 pixels long uses 300
// entries.
int CQZVUMeter::GetScaleLength() const {
  return std::clamp(Length(), 0, kTableSize);
}

void CQZVUMeter::RefreshCoordinates(CQZParameterList* params) {
  if (!params) return;
  QZCustomControl::RefreshCoordinates(params);
  Freeze();
  // The bitmap has to leave the DC before it is freed on the next line.
  meterDC_->SelectObject(wxNullBitmap);
  meterBitmap_.reset();
  if (GetCanvas()) {
    meterBitmap_ = std::make_unique<wxBitmap>(width_, height_, 24);
    if (meterBitmap_->IsOk()) {
      meterDC_->SelectObject(*meterBitmap_);
    } else {
      meterBitmap_.reset();
    }
  }
  // Length() depends on this, so it is set before the gradient split and the tables are worked
  // out. A square meter counts as vertical.
  horizontal_ = height_ < width_ ? 1 : 0;
  Thaw();

  value_ = 0;
  level_ = 0.0f;
  // Below every real position, so a first position of 0 or more becomes the peak at once.
  peak_ = -1;
  peakCounter_ = 0;
  shownLength_ = kInitialShownLength;
  levelStyle_ = params->GetBool("indicator") ? 0 : 1;
  colourLow_ = ReadSkinColour(*params, "colorlow");
  colourMid_ = ReadSkinColour(*params, "colormid");
  colourHigh_ = ReadSkinColour(*params, "colorhigh");
  backColourLow_ = ReadSkinColour(*params, "backcolorlow");
  backColourMid_ = ReadSkinColour(*params, "backcolormid");
  backColourHigh_ = ReadSkinColour(*params, "backcolorhigh");
  transparent_ = params->GetBool("transparent") ? 1 : 0;
  upX_ = ReadSkinInt(*params, "upx", params->GetInt("posx"));
  upY_ = ReadSkinInt(*params, "upy", params->GetInt("posy"));
  activeUpX_ = params->GetInt("activeupx");
  activeUpY_ = params->GetInt("activeupy");
  // At least 1, because the step is used as a divisor and in a remainder.
  activeStepSize_ = std::max(params->GetInt("activestepsize"), 1);
  // Taken from the whole length, not the scale's: at 400 pixels the split is 300, so all the
  // table's entries run from low to mid.
  gradientSplit_ = Length() * 3 / 4;

  UpdateColors();
  placed_ = 1;
  Redraw();
  Show();
}

void CQZVUMeter::UpdateColors() {
  const int length = GetScaleLength();
  if (activeUpX_ < 0) {
    for (int i = 0; i < length; ++i) {
      if (i < gradientSplit_) {
        GetGradientColor(pixelColours_[i], DrawableColour(colourLow_), DrawableColour(colourMid_),
                         gradientSplit_, i);
      } else {
        GetGradientColor(pixelColours_[i], DrawableColour(colourMid_), DrawableColour(colourHigh_),
                         Length() - gradientSplit_, i - gradientSplit_);
      }
    }
  }
  // Built before the bitmap check, since StepLevel reads the table even when there is no lit
  // image.
  QZBuildLevelTable(levelTable_, length);
  if (!meterBitmap_) return;
  if (activeUpX_ >= 0) {
    wxMemoryDC* skin = getSkinDC();
    if (skin && skin->IsOk()) meterDC_->Blit(0, 0, width_, height_, skin, activeUpX_, activeUpY_);
    return;
  }
  QZLockedPixels pixels(meterDC_.get(), 0, 0, width_, height_);
  for (int i = 0; i < length; ++i) {
    const QZRGBColor rgb = ToRGBColor(pixelColours_[i]);
    // Position 0 is the left column, or the bottom row of a vertical meter: with a height of 100
    // it is row 99.
    const QZRect line = horizontal_ ? QZRect{0, i, height_, i + 1}
                                    : QZRect{height_ - 1 - i, 0, height_ - i, width_};
    QDMP_Fill_Rect(pixels.PixMap(), line, &rgb);
  }
}

void CQZVUMeter::SetValueDB(float dB) {
  level_ = dB + kLevelOffset;
  // The indicator style shows the value, not the level.
  if (!levelStyle_ || !placed_ || !GetCanvas()) return;
  // Every level moves the bar's fall and the peak hold on; only a moved bar or peak is shown.
  // The canvas holds the drawing of what is shown, so it is drawn again only when that moved.
  const ShownLevel before = Shown();
  StepLevel();
  if (Shown() == before) return;
  // Painted directly, because UpdateCanvas would step the same level a second time.
  PaintLevel();
  Refresh(false);
}

CQZVUMeter::ShownLevel CQZVUMeter::Shown() const {
  const int step = activeStepSize_;
  // Rounds to whole steps: a length of 23 with a step of 5 shows as 25.
  const int lit = static_cast<int>(std::lrintf(static_cast<float>(shownLength_) / step)) * step;
  return {std::max(lit, 0), peak_};
}

void CQZVUMeter::SetValue(int value) {
  // Clamped before the comparison, so 120 after 100 changes nothing.
  const int clamped = std::clamp(value, 0, 100);
  if (clamped == value_) return;
  value_ = clamped;
  Redraw();
}

void CQZVUMeter::UpdateCanvas() {
  if (!placed_ || !GetCanvas()) return;
  if (levelStyle_) {
    StepLevel();
    PaintLevel();
  } else {
    UpdateCanvasOld();
  }
}

void CQZVUMeter::CopyLit(int x, int y, int w, int h) {
  if (!meterBitmap_ || w < 1 || h < 1) return;
  // Source and target share coordinates, so the lit image must be laid out exactly like the
  // canvas.
  canvasDC_.Blit(x, y, w, h, meterDC_.get(), x, y);
}

void CQZVUMeter::StepLevel() {
  const int step = activeStepSize_;
  const int length = GetScaleLength();
  const int p = horizontal_ ? QZLevelCount(levelTable_, length, level_)
                            : QZLevelTopIndex(levelTable_, length, level_);
  const int q = static_cast<int>(std::lrintf(static_cast<float>(p) / step)) * step;

  if (q >= peak_) {
    peak_ = q;
    peakCounter_ = 0;
  } else if (peakCounter_ >= kPeakHoldUpdates) {
    // The restart value sets how fast the peak falls after its hold. With a step of 1 the counter
    // leaves here at 44, so the peak drops one pixel every third update. With a step of 5 it goes
    // to 40, then 34, and leaves at 35, so the peak drops five pixels every twelfth update.
    peakCounter_ = kPeakRestart - (kPeakRestart % step);
    peak_ -= step;
    if (step >= 2) peakCounter_ -= step + 1;
  }
  ++peakCounter_;

  shownLength_ = q >= shownLength_ ? q : shownLength_ - kFallPerUpdate;
}

void CQZVUMeter::PaintLevel() {
  wxMemoryDC& dc = canvasDC_;
  const int step = activeStepSize_;
  const int length = GetScaleLength();
  if (!transparent_) {
    dc.SetPen(wxPen(black_, 1, wxPENSTYLE_SOLID));
    dc.SetBrush(wxBrush(black_, wxBRUSHSTYLE_SOLID));
    dc.DrawRectangle(0, 0, width_, height_);
  } else {
    wxMemoryDC* skin = getSkinDC();
    if (skin && skin->IsOk()) dc.Blit(0, 0, width_, height_, skin, upX_, upY_);
  }

  const int lit = Shown().lit;
  if (lit > 0) {
    if (horizontal_) {
      CopyLit(0, 0, lit, height_);
    } else {
      // The bar stands on the bottom edge: a height of 100 with 40 lit copies rows 60 to 99.
      CopyLit(0, height_ - lit, width_, lit);
    }
  }

  if (step == 1) {
    const int row = horizontal_ ? peak_ : height_ - peak_ - 1;
    if (activeUpX_ >= 0) {
      // The lit image has no pixel colours: the peak comes from the image itself.
      if (horizontal_) {
        CopyLit(row, 0, 1, height_);
      } else {
        CopyLit(0, row, width_, 1);
      }
    } else if (length > 0) {
      // The clamp keeps the index inside the filled colours even for a peak of -1, and needs the
      // length above 0 to have a valid range.
      const wxColour colour = pixelColours_[std::clamp(peak_, 0, length - 1)];
      const std::vector<QZRect> line = {horizontal_ ? QZRect{0, row, height_, row + 1}
                                                    : QZRect{row, 0, row + 1, width_}};
      FillRects(&dc, width_, height_, line, colour);
    }
  } else if (horizontal_) {
    CopyLit(peak_ - step, 0, step, height_);
  } else {
    // The peak is a block one step high with its top at the peak: height 100, peak 40 and step 5
    // give rows 60 to 64.
    CopyLit(0, height_ - peak_, width_, step);
  }
}

void CQZVUMeter::UpdateCanvasOld() {
  wxMemoryDC& dc = canvasDC_;
  FillRects(&dc, width_, height_, {QZRect{0, 0, height_, width_}}, backColourLow_);
  if (value_ <= 0) return;
  const int length = Length();
  // A shorter meter would give the clamp below an upper bound under its lower bound of 1.
  if (length < 2) return;
  const int v =
      std::clamp(static_cast<int>(std::lrint((length - 1) / 100.0 * value_)), 1, length - 1);
  std::vector<QZRect> lines;
  if (horizontal_) {
    for (int x = 1; x <= v; x += 2) lines.push_back(QZRect{1, x, height_ - 1, x + 1});
  } else {
    // The bar grows from the bottom.
    const int first = height_ - v;
    // Setting the lowest bit starts on an odd row, so lines keep their places as the bar grows:
    // height 100 and v 50 give rows 51, 53 and on to 99.
    for (int y = first | 1; y <= height_ - 1; y += 2) {
      lines.push_back(QZRect{y, 1, y + 1, width_ - 1});
    }
  }
  FillRects(&dc, width_, height_, lines, colourLow_);
}
