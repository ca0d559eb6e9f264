/*
 * Draws a skinned caption and moves it back and forth when it is too wide. RefreshCoordinates must
 * have run with skin parameters before UpdateCanvas paints; it builds the font and text handles,
 * then passes the caption through SetCaption to measure it afresh. SetCaption and ScrollTimerTick
 * change the shared marquee state (offset, direction, pause, passes) and ask for a repaint only
 * when the picture would differ. UpdateCanvas turns that state into a background, an optional
 * border and the text, drawn from the kept layout where it can be.
 */
#include "gui/QZStaticText.h"

#include <cmath>
#include <string>

#include "common/QZPointerList.h"
#include "gui/QZGraphicsSystem.h"
#include "gui/QZSkinAttributes.h"
#include "gui/QZTextFit.h"

namespace {

// Multiplying by 257 stretches 8 bits over the full 16-bit range: 255 becomes 65535 and 128
// becomes 32896.
QZRGBColor ToRGBColor(const wxColour& c) {
  const wxColour colour = DrawableColour(c);
  return QZRGBColor{static_cast<uint16_t>(colour.Red() * 257),
                    static_cast<uint16_t>(colour.Green() * 257),
                    static_cast<uint16_t>(colour.Blue() * 257)};
}

}  // namespace

CQZStaticText::CQZStaticText(wxWindow* parent, int actionId, int deck)
    : QZCustomControl(parent, wxPoint(0, 0), wxSize(10, 10), actionId, deck, 0, -1) {
  borderColour_ = wxTheColourDatabase->Find("RED");
  RefreshCoordinates(nullptr);
}

CQZStaticText::~CQZStaticText() {
  placed_ = 0;
  delete font_;
  DeInitTextOutputGDIplusOnWin(textHandle1_, textHandle2_);
}

// The order matters: the old handles are released first, and new ones are made only after the new
// font is in the canvas. Clearing measured_ and the layout makes the closing SetCaption measure
// the unchanged caption again in the new font.
void CQZStaticText::RefreshCoordinates(CQZParameterList* params) {
  if (!params) return;
  DeInitTextOutputGDIplusOnWin(textHandle1_, textHandle2_);
  textHandle1_ = textHandle2_ = nullptr;
  QZCustomControl::RefreshCoordinates(params);
  upX_ = ReadSkinInt(*params, "upx", params->GetInt("posx"));
  upY_ = ReadSkinInt(*params, "upy", params->GetInt("posy"));
  transparent_ = params->GetBool("transparent") ? 1 : 0;
  borderVisible_ = params->GetBool("bordervisible") ? 1 : 0;
  // The skin's choice is kept apart because alignment_ is forced to 0 by a running marquee or a
  // border; SetCaption restores it from here.
  skinAlignment_ = GetAlignMode(ReadSkinText(*params, "fontalign").c_str());
  alignment_ = skinAlignment_;

  backColour_ = ReadSkinColour(*params, "backcolor");
  fontColour_ = ReadSkinColour(*params, "fontcolor");
  fontPen_ = wxPen(DrawableColour(fontColour_), 1, wxPENSTYLE_SOLID);
  backPen_ = wxPen(DrawableColour(backColour_), 1, wxPENSTYLE_SOLID);
  backBrush_ = wxBrush(DrawableColour(backColour_), wxBRUSHSTYLE_SOLID);

  fontSize_ = params->GetInt("fontsize");
  const QZFontStyle style = ReadSkinFontStyle(*params);
  const std::string name = ReadSkinText(*params, "fontname");
  delete font_;
  measured_ = false;
  layout_.Forget();
  font_ = new wxFont(
      GetFontNameAndPointSize(name.c_str(), fontSize_, style.italic, style.underline, style.bold));
  if (GetCanvas()) canvasDC_.SetFont(*font_);

  placed_ = 1;
  InitTextOutputGDIplusOnWin(&canvasDC_, &textHandle1_, &textHandle2_);
  Redraw();
  Show();
  SetCaption(caption_);
}

// An unchanged, measured caption skips the measuring but still restarts the marquee: a text
// scrolled to -12 jumps back to 0 and is repainted, one already at 0 is not.
void CQZStaticText::SetCaption(const wxString& text) {
  const Shown before = ShownNow();
  if (text != caption_ || !measured_) {
    caption_ = text;
    Measure();
    // Without a usable font or canvas the extent is provisional, so the next call measures again
    // even for the same caption.
    measured_ = font_ && font_->IsOk() && GetCanvas();
  }
  if (scrollingAllowed_) {
    if (textWidth_ > width_) {
      scrollingActive_ = 1;
      alignment_ = 0;
    } else {
      scrollingActive_ = 0;
      alignment_ = skinAlignment_;
    }
    offset_ = 0;
    direction_ = -1;
  } else {
    alignment_ = skinAlignment_;
    scrollingActive_ = 0;
    offset_ = 0;
    direction_ = 0;
  }
  // A marquee begins with a pause.
  passes_ = 0;
  pauseCounter_ = 0;
  if (ShownNow() != before) Redraw();
}

void CQZStaticText::Measure() {
  // The caption is laid out once for measuring and drawing alike: a time read-out changes
  // on every other pass.
  if (GetCanvas() && font_ && layout_.Set(canvasDC_, *font_, caption_)) {
    textWidth_ = caption_.empty() ? 0 : layout_.Width();
    textHeight_ = caption_.empty() ? 0 : static_cast<int>(std::lround(0.75 * layout_.Height()));
    return;
  }
  if (font_ && font_->IsOk() && GetCanvas()) canvasDC_.SetFont(*font_);
  GetTextExtentGDIplusOnWin(&canvasDC_, textHandle1_, textHandle2_, caption_, &textWidth_,
                            &textHeight_);
}

CQZStaticText::Shown CQZStaticText::ShownNow() const {
  // A border draws the text from the left, whatever the alignment.
  return Shown{caption_, offset_, borderVisible_ ? 0 : alignment_, textWidth_};
}

// Allowing scrolling only sets the flag; the marquee starts with the next SetCaption or press.
void CQZStaticText::SetAllowScrolling(int allow) {
  if (scrollingAllowed_ && !allow) {
    scrollingActive_ = 0;
    offset_ = 0;
    direction_ = 0;
    passes_ = 0;
    pauseCounter_ = 0;
  }
  scrollingAllowed_ = allow;
}

void CQZStaticText::ScrollTimerTick() {
  if (!scrollingAllowed_ || !scrollingActive_) return;
  const int shownOffset = offset_;
  // From 0 upwards the counter is resting, at -1 the text moves. A rest of 30 ticks ends on the
  // tick that sets -1, and the first step follows one tick later.
  if (pauseCounter_ >= 0) {
    if (++pauseCounter_ >= pauseLength_) pauseCounter_ = -1;
  } else {
    offset_ += step_ * direction_;
    // With a text of 120 in a label of 100, the offset runs down to -21, where the end is 99,
    // rests, and climbs back to 0.
    const int end = textWidth_ + offset_;
    if (end < width_) {
      // The text's right end reached the last pixel: rest there, then go back.
      if (end == width_ - 1) pauseCounter_ = 0;
      direction_ = 1;
    }
    if (offset_ >= 0) {
      if (offset_ == 0) {
        pauseCounter_ = 0;
        // Two full round trips end the marquee. It is switched off before the repaint below, so
        // the last picture already shows the caption cut with dots.
        if (++passes_ >= 2) {
          scrollingActive_ = 0;
          pauseCounter_ = -1;
        }
      }
      direction_ = -1;
    }
  }
  // A pause keeps the text where it is.
  if (offset_ != shownOffset) Redraw();
}

void CQZStaticText::Fire(QZControlCallback callback, int deck) const {
  if (callback) callback(-1, tag_, deck);
}

void CQZStaticText::ExecuteAction(int kind, int, int, int, int button, int, int, int, int, int,
                                  wchar_t, int deck) {
  if (button != 1 && button != 3) return;
  if (kind == kQZInputPress) {
    if (scrollingAllowed_ && !scrollingActive_) {
      // A press starts the marquee again, moving at once.
      scrollingActive_ = textWidth_ > width_ ? 1 : 0;
      offset_ = 0;
      direction_ = -1;
      passes_ = 0;
      pauseCounter_ = -1;
    }
    Fire(button == 1 ? OnLeftClick : OnRightClick, deck);
  } else if (kind == kQZInputRelease) {
    Fire(button == 1 ? OnLeftUnClick : OnRightUnClick, deck);
  }
}

void CQZStaticText::UpdateCanvas() {
  if (!placed_ || !GetCanvas()) return;
  wxMemoryDC& dc = canvasDC_;
  if (!transparent_) {
    // The block ends the pixel lock before the DC draws the border and text.
    QZLockedPixels pixels(&dc, 0, 0, width_, height_);
    const QZRGBColor colour = ToRGBColor(backColour_);
    QDMP_Fill_Rect(pixels.PixMap(), QZRect{0, 0, height_, width_}, &colour);
  } else {
    wxMemoryDC* skin = getSkinDC();
    if (!skin || !skin->IsOk()) return;
    dc.Blit(0, 0, width_, height_, skin, upX_, upY_);
  }
  if (borderVisible_) {
    // ShownNow reports 0 for a bordered label, so SetCaption restoring the skin's alignment does
    // not count as a change.
    alignment_ = 0;
    dc.SetPen(wxPen(DrawableColour(borderColour_), 1, wxPENSTYLE_SOLID));
    dc.SetBrush(*wxTRANSPARENT_BRUSH);
    dc.DrawRectangle(0, 0, textWidth_, textHeight_);
  }
  // A caption wider than the label that no marquee moves ends in "..." where it is cut, as
  // the track list's cells do; it is cut here, when drawn, which is seldom for such a caption.
  const bool cut = !scrollingActive_ && textWidth_ > width_;
  wxString text = caption_;
  int tw = textWidth_;
  int th = textHeight_;
  if (cut) {
    if (font_ && font_->IsOk()) dc.SetFont(*font_);
    const auto widthOf = [&](const wxString& candidate) {
      int width = 0, height = 0;
      GetTextExtentGDIplusOnWin(&dc, textHandle1_, textHandle2_, candidate, &width, &height);
      return width;
    };
    text = FitTextToWidth(caption_, width_, widthOf);
    // Only the local width shrinks; textWidth_ keeps the full extent, which the marquee needs to
    // know that the caption is too wide.
    tw = widthOf(text);
  }
  // A laid-out caption draws from its layout, without the DC's text settings.
  const bool laidOut = !cut && layout_.Holds(dc, caption_);
  if (!laidOut) {
    if (font_ && font_->IsOk()) dc.SetFont(*font_);
    dc.SetTextForeground(DrawableColour(fontColour_));
    dc.SetTextBackground(DrawableColour(backColour_));
    dc.SetBackgroundMode(wxBRUSHSTYLE_TRANSPARENT);
  }
  if (!measured_) GetTextExtentGDIplusOnWin(&dc, textHandle1_, textHandle2_, text, &tw, &th);
  int x = offset_;
  int y = 0;
  // Mode 2 sets the text against the right edge, at the top: a width of 96 in 100 starts at 4.
  // Mode 1 centres it both ways. Otherwise it starts at the offset, centred in height only where
  // scrolling is allowed.
  if (alignment_ == 2) {
    x = width_ + offset_ - tw;
  } else if (alignment_ == 1) {
    x = (width_ - tw) / 2 + offset_;
    y = (height_ - th) / 2;
  } else if (scrollingAllowed_ && !caption_.empty()) {
    y = (height_ - th) / 2;
  }
  if (laidOut) {
    layout_.Draw(dc, DrawableColour(fontColour_), x, y);
    return;
  }
  DrawText_GdiPlusWin_CairoLinux(&dc, textHandle1_, textHandle2_, x, y, text, fontColour_, 0,
                                 0);
}
