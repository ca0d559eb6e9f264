/*
 * Turns input events into pressed, hover and switched flags, then draws the button from those
 * flags. ExecuteAction changes the flags, asks for a redraw and reports through the callbacks,
 * while UpdateCanvas only reads them, picking a look and laying the caption over it. Nothing is
 * drawn until RefreshCoordinates has been given skin parameters, because it supplies the
 * coordinates, colours and font and sets placed_. The setters feed the same flags from outside,
 * and only SetSwitched can fire callbacks.
 */
#include "gui/QZButton.h"

#include <string>

#include "common/QZCommonUtils.h"
#include "common/QZMidiStatus.h"
#include "common/QZPointerList.h"
#include "gui/QZSkinAttributes.h"

namespace {

// A caption wider than the button minus this margin is split into two lines.
constexpr int kCaptionMargin = 6;

}  // namespace

CQZButton::CQZButton(wxWindow* parent, int actionId, int deck, int windowId)
    : QZCustomControl(parent, wxPoint(0, 0), wxSize(10, 10), actionId, deck, 0, windowId) {
  const wxColour red = wxTheColourDatabase->Find("RED");
  fontColour_ = red;
  fontColourPressed_ = red;
  // A default wxFont is not IsOk, so DrawCaption leaves the DC's font alone until a skin supplies
  // a real one.
  font_ = new wxFont();
  // Null parameters return at once, so the button stays unplaced after construction.
  RefreshCoordinates(nullptr);
}

CQZButton::~CQZButton() {
  // UpdateCanvas draws nothing once this is 0, so the font and text handles released below are no
  // longer used for drawing.
  placed_ = 0;
  delete font_;
  DeInitTextOutputGDIplusOnWin(textHandle1_, textHandle2_);
}

// Can run again for a new skin: the old text handles and font are released and replaced, and the
// press and hover flags restart. switched_ is left alone, so a state set earlier survives.
void CQZButton::RefreshCoordinates(CQZParameterList* params) {
  if (!params) return;
  DeInitTextOutputGDIplusOnWin(textHandle1_, textHandle2_);
  QZCustomControl::RefreshCoordinates(params);
  switchMode_ = params->GetBool("isswitch") ? 1 : 0;

  const int posX = params->GetInt("posx");
  const int posY = params->GetInt("posy");
  // Missing coordinates fall back along a chain: up to posx/posy, over to up, down to over. With
  // posx 40, overx 60 and no upx or downx, up is at 40 and both over and down are at 60. The
  // switched-on chain starts again from posx/posy, not from up.
  upX_ = ReadSkinInt(*params, "upx", posX);
  upY_ = ReadSkinInt(*params, "upy", posY);
  overX_ = ReadSkinInt(*params, "overx", upX_);
  overY_ = ReadSkinInt(*params, "overy", upY_);
  downX_ = ReadSkinInt(*params, "downx", overX_);
  downY_ = ReadSkinInt(*params, "downy", overY_);
  selX_ = ReadSkinInt(*params, "selx", posX);
  selY_ = ReadSkinInt(*params, "sely", posY);
  overSelX_ = ReadSkinInt(*params, "overselx", selX_);
  overSelY_ = ReadSkinInt(*params, "oversely", selY_);
  downSelX_ = ReadSkinInt(*params, "downselx", overSelX_);
  downSelY_ = ReadSkinInt(*params, "downsely", overSelY_);
  // Cleared without firing the release callbacks; a mouse-up that arrives afterwards finds nothing
  // pressed and reports nothing.
  leftPressed_ = 0;
  rightPressed_ = 0;
  hover_ = 0;

  fontColour_ = ReadSkinColour(*params, "fontcolor");
  fontColourPressed_ = ReadSkinColour(*params, "fontcolorpressed");
  fontColourSwitched_ = ReadSkinColour(*params, "fontcolorswitched");
  showLabel_ = params->GetBool("showlabel") ? 1 : 0;
  backColour_ = ReadSkinColour(*params, "backcolor");
  backColourOver_ = ReadSkinColour(*params, "backcolorover");
  backColourDown_ = ReadSkinColour(*params, "backcolordown");
  backColourSel_ = ReadSkinColour(*params, "backcolorsel");
  backColourOverSel_ = ReadSkinColour(*params, "backcoloroversel");
  backColourDownSel_ = ReadSkinColour(*params, "backcolordownsel");
  borderColour_ = ReadSkinColour(*params, "bordercolor");
  borderColourOver_ = ReadSkinColour(*params, "bordercolorover");
  borderColourDown_ = ReadSkinColour(*params, "bordercolordown");
  borderColourSel_ = ReadSkinColour(*params, "bordercolorsel");
  borderColourOverSel_ = ReadSkinColour(*params, "bordercoloroversel");
  borderColourDownSel_ = ReadSkinColour(*params, "bordercolordownsel");

  const QZFontStyle style = ReadSkinFontStyle(*params);
  const int size = params->GetInt("fontsize");
  std::string name = "small";
  int sizeIndex = kQZDefaultFontSizeIndex;
  // A negative size keeps both defaults and ignores the skin's font name. Size 0 counts as a real
  // index, and a name shorter than two characters leaves "small" in place.
  if (size >= 0) {
    sizeIndex = size;
    const std::string skinName = ReadSkinText(*params, "fontname");
    if (skinName.size() >= 2) name = skinName;
  }
  delete font_;
  font_ = GetFontNameAndPointSizeAntiAliased(name.c_str(), sizeIndex, style.italic, style.underline,
                                             style.bold);
  if (GetCanvas()) canvasDC_.SetFont(*font_);
  InitTextOutputGDIplusOnWin(&canvasDC_, &textHandle1_, &textHandle2_);

  // Must come before Redraw, since UpdateCanvas returns early while this is 0.
  placed_ = 1;
  Redraw();
  Show();
}

// The switched state picks the set of three looks; within it, pressed wins over hover. A push
// button uses the plain set whatever switched_ holds.
CQZButton::Look CQZButton::ChooseLook() const {
  const bool on = switchMode_ && switched_;
  Look look = on ? Look{selX_, selY_, backColourSel_, borderColourSel_}
                 : Look{upX_, upY_, backColour_, borderColour_};
  const bool pressed = leftPressed_ || rightPressed_;
  if (pressed) {
    look = on ? Look{downSelX_, downSelY_, backColourDownSel_, borderColourDownSel_}
              : Look{downX_, downY_, backColourDown_, borderColourDown_};
  } else if (hover_) {
    look = on ? Look{overSelX_, overSelY_, backColourOverSel_, borderColourOverSel_}
              : Look{overX_, overY_, backColourOver_, borderColourOver_};
  }
  return look;
}

void CQZButton::UpdateCanvas() {
  if (!placed_ || !GetCanvas()) return;
  const Look look = ChooseLook();
  currentX_ = look.x;
  currentY_ = look.y;
  wxMemoryDC& dc = canvasDC_;
  if (graphicsMode_ == 1) {
    dc.SetBrush(wxBrush(DrawableColour(look.back), wxBRUSHSTYLE_SOLID));
    dc.SetPen(wxPen(DrawableColour(look.border), 1, wxPENSTYLE_SOLID));
    dc.DrawRectangle(0, 0, width_, height_);
  } else {
    wxMemoryDC* skin = getSkinDC();
    // Without a skin picture the canvas keeps its old pixels, and the caption is skipped too.
    if (!skin || !skin->IsOk()) return;
    dc.Blit(0, 0, width_, height_, skin, look.x, look.y);
  }
  if (showLabel_) DrawCaption();
}

void CQZButton::DrawCaption() {
  wxMemoryDC& dc = canvasDC_;
  const bool pressed = leftPressed_ || rightPressed_;
  wxColour colour = fontColour_;
  // Switched wins over pressed here, the reverse of ChooseLook: a lit switch held down shows its
  // down picture with the switched font colour.
  if (switchMode_ && switched_) {
    colour = fontColourSwitched_;
  } else if (pressed) {
    colour = fontColourPressed_;
  }
  if (font_ && font_->IsOk()) dc.SetFont(*font_);
  dc.SetBackgroundMode(wxBRUSHSTYLE_TRANSPARENT);
  dc.SetTextForeground(DrawableColour(colour));
  int tw = 0;
  int th = 0;
  GetTextExtentGDIplusOnWin(&dc, textHandle1_, textHandle2_, label_, &tw, &th);
  const int w = width_;
  const int h = height_;
  // Splits at the first space only, so "A B C" becomes "A" and "B C"; without a space the whole
  // caption goes on the upper line. Each line is centred in its half, then drawn a quarter of the
  // text height towards the middle. For h 40 and th 12 the tops are 4 + 1 + 3 = 8 and 4 + 20 - 3 +
  // 1 = 22.
  if (tw > w - kCaptionMargin) {
    const int blank = label_.Find(' ');
    const wxString line1 = blank == wxNOT_FOUND ? label_ : label_.Left(blank);
    const wxString line2 = blank == wxNOT_FOUND ? wxString() : label_.Mid(blank + 1);
    int w1 = 0;
    int w2 = 0;
    GetTextExtentGDIplusOnWin(&dc, textHandle1_, textHandle2_, line1, &w1, nullptr);
    GetTextExtentGDIplusOnWin(&dc, textHandle1_, textHandle2_, line2, &w2, nullptr);
    DrawText_GdiPlusWin_CairoLinux(&dc, textHandle1_, textHandle2_, (w - w1) / 2 + 1,
                                   (h / 2 - th) / 2 + 1 + th / 4, line1, colour, 0, 0);
    DrawText_GdiPlusWin_CairoLinux(&dc, textHandle1_, textHandle2_, (w - w2) / 2 + 1,
                                   (h / 2 - th) / 2 + h / 2 - th / 4 + 1, line2, colour, 0, 0);
    return;
  }
  // A one-line caption moves a pixel right and down while pressed.
  const int shift = pressed ? 1 : 0;
  DrawText_GdiPlusWin_CairoLinux(&dc, textHandle1_, textHandle2_, (w - tw) / 2 + shift,
                                 (h - th) / 2 + shift, label_, colour, 0, 0);
}

bool CQZButton::HoverLooksTheSame() const {
  return overY_ == upY_ && graphicsMode_ == 0;
}

void CQZButton::Toggle() {
  // Flips between 0 and 1, so it relies on switched_ holding one of those.
  if (switchMode_) switched_ = 1 - switched_;
}

void CQZButton::Fire(QZControlCallback callback, int deck) const {
  if (callback) callback(switched_, tag_, deck);
}

// Toggles before firing, so the callback receives the new switched state.
void CQZButton::Press(int& pressedFlag, QZControlCallback callback, int deck) {
  pressedFlag = 1;
  Toggle();
  Redraw();
  Fire(callback, deck);
}

// The flag is read before it is cleared, so a release without a matching press redraws but reports
// nothing. The callback already sees the button up.
void CQZButton::Release(int& pressedFlag, QZControlCallback callback, int deck) {
  const int was = pressedFlag;
  pressedFlag = 0;
  Redraw();
  if (was) Fire(callback, deck);
}

void CQZButton::ExecuteAction(int kind, int a2, int, int, int button, int, int, int, int, int m3,
                              wchar_t, int deck) {
  switch (kind) {
    case kQZInputPress:
      if (button == 1) Press(leftPressed_, OnLeftClick, deck);
      if (button == 3) Press(rightPressed_, OnRightClick, deck);
      break;
    case kQZInputRelease:
      if (button == 1) Release(leftPressed_, OnLeftUnClick, deck);
      if (button == 3) Release(rightPressed_, OnRightUnClick, deck);
      break;
    case kQZInputDoubleClick:
      Fire(OnDoubleClick, deck);
      break;
    case kQZInputEnter:
      // While focus is blocked, enter and leave do not touch hover_, which keeps the lit look.
      if (!focusBlocked_) hover_ = 1;
      if (!HoverLooksTheSame()) Redraw();
      break;
    case kQZInputLeave: {
      if (!focusBlocked_) hover_ = 0;
      // Leaving while pressed is the release: the later mouse-up finds nothing pressed.
      if (leftPressed_) Fire(OnLeftUnClick, deck);
      if (rightPressed_) Fire(OnRightUnClick, deck);
      // A held button is redrawn even when hover changes nothing, because its down look has to go.
      const bool nothingPressed = !leftPressed_ && !rightPressed_;
      if (!(nothingPressed && HoverLooksTheSame())) {
        leftPressed_ = 0;
        rightPressed_ = 0;
        Redraw();
      }
      break;
    }
    case kQZInputCharacter:
      printdebugstring("button mt_CHAR");
      break;
    case kQZInputMidi:
      // A MIDI note-on with velocity 0 means note-off, so it takes the release branch below.
      if (a2 == kMidiNoteOn && m3 > 0) {
        Press(leftPressed_, OnLeftClick, deck);
      } else if (a2 == kMidiNoteOff || a2 == kMidiNoteOn) {
        Release(leftPressed_, OnLeftUnClick, deck);
      } else if (a2 == kMidiControllerChange) {
        // A controller change reports a whole click but neither toggles the switch nor redraws.
        Fire(OnLeftClick, deck);
        Fire(OnLeftUnClick, deck);
      }
      break;
    case kQZInputShortcut:
      // A shortcut acts as a complete click without setting a pressed flag, so the down look never
      // appears.
      Toggle();
      Redraw();
      Fire(OnLeftClick, deck);
      Fire(OnLeftUnClick, deck);
      break;
    default:
      break;
  }
}

void CQZButton::SetSwitchMode(int mode) {
  // A change of mode starts switched off, and no callback reports it.
  switched_ = 0;
  switchMode_ = mode;
  Redraw();
}

int CQZButton::GetSwitched() const {
  return switchMode_ || !placed_ ? switched_ : 0;
}

void CQZButton::SetSwitched(int state, int fire) {
  // Before placement the skin has not yet set the mode, so the state is stored regardless and
  // takes effect if the skin makes this a switch.
  if (placed_ && !switchMode_) {
    switched_ = 0;
    return;
  }
  switched_ = state;
  Redraw();
  if (fire) {
    // No input event supplies a deck here, so the button's own is reported.
    Fire(OnLeftClick, deck_);
    Fire(OnLeftUnClick, deck_);
  }
}

void CQZButton::SetFocusBlocked(int on) {
  // Set directly because enter and leave cannot change it while blocked. Unblocking drops the lit
  // look until the next enter event.
  hover_ = on;
  focusBlocked_ = on;
  Redraw();
}

void CQZButton::SetLabel(const wxString& text) {
  label_ = text;
  Redraw();
}
