/*
 * Keeps a fader's or knob's value and turns skin attributes, mouse, MIDI and shortcut input into
 * changes of it. The raw value is what the cursor shows, the position is what callers and handlers
 * see, and the two differ only on a reversed slider. SetPos goes from position to raw value to
 * cursor pixel or angle; a mouse drag goes the other way, from pixel or angle to raw value.
 * RefreshCoordinates reads the geometry both ways rest on, then sets the old position again.
 */
#include "gui/QZSlider.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>

#include "common/QZPointerList.h"
#include "gui/QZSkinAttributes.h"

namespace {

// MIDI statuses a slider reads.
constexpr int kMidiNoteOn = 0x90;
constexpr int kMidiController = 0xB0;
constexpr int kMidiPitchBend = 0xE0;

// The smallest turn of a knob, in degrees.
constexpr int kMinRotation = 270;
// A "cursoralpha" below this is taken as opaque.
constexpr int kMinCursorAlpha = 10;

// lo..hi, or lo when the range is empty.
int ClampLow(int v, int lo, int hi) {
  // With lo 0 and hi -3 this gives 0, where std::clamp would be undefined; a cursor longer than
  // its track leads to such a range.
  return std::max(lo, std::min(v, hi));
}

}  // namespace

CQZSlider::CQZSlider(wxWindow* parent, int actionId, int deck)
    : QZCustomControl(parent, wxPoint(0, 0), wxSize(10, 10), actionId, deck, 0, -1) {
  ResetMeter();
  SetPos(0, 0);
  RefreshCoordinates(nullptr);
}

CQZSlider::~CQZSlider() {
  placed_ = 0;
  // The toolkit must not keep a destroyed window in its capture stack.
  if (HasCapture()) ReleaseMouse();
  DropOverview();
}

// ---- Value model ----------------------------------------------------------------------------

int CQZSlider::PositionOfRaw(int raw) const {
  // The mapping is its own inverse: on a reversed 0..100 slider raw 30 is position 70, and
  // position 70 is raw 30.
  return reversed_ ? maximum_ - raw + minimum_ : raw;
}

int CQZSlider::RawOfPosition(int position) const {
  return reversed_ ? maximum_ - position + minimum_ : position;
}

int CQZSlider::GetPos() const {
  return PositionOfRaw(rawValue_);
}

void CQZSlider::Changed(int fire, int deck) {
  // Read once, so both handlers get the same value even if the first one moves the slider.
  // OnChange gets the slider's own deck, OnChangeFired the caller's.
  const int position = GetPos();
  if (OnChange) OnChange(position, tag_, deck_);
  if (fire && OnChangeFired) OnChangeFired(position, tag_, deck);
}

void CQZSlider::SetPos(int position, int fire) {
  // The bounds may stand in either order, while std::clamp needs the lower one first.
  const int lo = std::min(minimum_, maximum_);
  const int hi = std::max(minimum_, maximum_);
  const int raw = RawOfPosition(std::clamp(position, lo, hi));
  if (!knob_) {
    // The display tick must not pull the cursor out of the user's hand.
    if (leftDrag_ || rightDrag_) return;
    if (ShowsRaw(raw)) {
      Changed(fire, deck_);
      return;
    }
    FSetPosition(raw, fire);
    return;
  }
  rawValue_ = raw;
  // With a rotation of 270 and a range of 0..100, raw 50 stands at 135 degrees. An empty range
  // would divide by zero, so the angle then stays as it was.
  if (maximum_ != minimum_) {
    angle_ = static_cast<double>(rotation_) * (raw - minimum_) / (maximum_ - minimum_);
  }
  if (raw != drawn_.raw || angle_ != drawn_.angle) Redraw();
  Changed(fire, deck_);
}

bool CQZSlider::ShowsRaw(int raw) const {
  // The range test comes first because CursorPixelOf divides by the range. The pixel is compared
  // as well as the value: when the maximum goes from 100 to 200, raw 50 stays but its cursor has
  // to move.
  return maximum_ != minimum_ && raw == rawValue_ && raw == drawn_.raw &&
         CursorPixelOf(raw) == drawn_.pixel && !(markersChanged_ && horizontal_);
}

int CQZSlider::TrackLength() const {
  return horizontal_ ? width_ : height_;
}
int CQZSlider::CursorLength() const {
  return horizontal_ ? cursorWidth_ : cursorHeight_;
}

void CQZSlider::FSetPosition(int rawValue, int fire) {
  // Without a range there is no share to place the cursor by: the value takes the single bound,
  // with no redraw and no handler call.
  if (maximum_ == minimum_) {
    rawValue_ = maximum_;
    return;
  }
  const int lo = std::min(minimum_, maximum_);
  const int hi = std::max(minimum_, maximum_);
  const int raw = std::clamp(rawValue, lo, hi);
  rawValue_ = raw;
  cursorPixel_ = CursorPixelOf(raw);
  Redraw();
  Changed(fire, deck_);
}

int CQZSlider::CursorPixelOf(int raw) const {
  const int travel = TrackLength() - CursorLength();
  const double range = maximum_ - minimum_;
  // A vertical fader has its maximum at the top. With a track of 100, a cursor of 20 and a range
  // of 0..100 the travel is 80, and raw 75 lands at pixel 60 when horizontal, at 20 when vertical.
  const double share = horizontal_ ? (raw - minimum_) / range : (maximum_ - raw) / range;
  const int pixel = static_cast<int>(std::lrint(travel * share));
  return ClampLow(pixel, 0, travel);
}

int CQZSlider::RawFromCursorPixel() const {
  const int travel = TrackLength() - CursorLength();
  // A track no longer than its cursor has no travel to measure: it stands at the minimum.
  if (travel <= 0) return minimum_;
  // Undoes CursorPixelOf only as finely as the pixels allow: with a travel of 80 and a range of
  // 0..1000, raw 503 stands at pixel 40, which reads back as 500.
  const long step = std::lrint(static_cast<double>(maximum_ - minimum_) * cursorPixel_ / travel);
  return horizontal_ ? minimum_ + static_cast<int>(step) : maximum_ - static_cast<int>(step);
}

void CQZSlider::SetMin(int minimum) {
  minimum_ = minimum;
  // Pulls the position into the new range; fire 0 leaves OnChangeFired out.
  SetPos(std::clamp(GetPos(), std::min(minimum_, maximum_), std::max(minimum_, maximum_)), 0);
}

void CQZSlider::SetMax(int maximum) {
  maximum_ = maximum;
  SetPos(std::clamp(GetPos(), std::min(minimum_, maximum_), std::max(minimum_, maximum_)), 0);
}

// ---- Skin -----------------------------------------------------------------------------------

void CQZSlider::RefreshCoordinates(CQZParameterList* params) {
  if (!params) return;
  drawn_ = Drawn();  // a new canvas shows nothing yet
  // Taken before "reversed" is read again below, since the same raw value can mean another
  // position under the new skin.
  const int position = GetPos();
  const int size = params->GetInt("size");
  knob_ = 0;
  if (size > 0) {
    knob_ = 1;
    // The element's own width and height come first when it has them.
    const std::string side = std::to_string(size);
    params->Add("width", side.c_str());
    params->Add("height", side.c_str());
  }
  if (params->GetBool("isknob")) knob_ = 1;

  QZCustomControl::RefreshCoordinates(params);
  DropOverview();

  const int posX = params->GetInt("posx");
  const int posY = params->GetInt("posy");
  // The offsets fall back in a chain, from over to up to the control's position, so a skin that
  // gives only posx uses it for both states.
  upX_ = ReadSkinInt(*params, "upx", posX);
  upY_ = ReadSkinInt(*params, "upy", posY);
  overX_ = ReadSkinInt(*params, "overx", upX_);
  overY_ = ReadSkinInt(*params, "overy", upY_);
  const std::string audioColour = ReadSkinText(*params, "audiocolor");
  overviewColour_ = decodeColorStr(audioColour.c_str());
  // A full "#RRGGBB" has seven characters; a shorter text leaves the overview off.
  overviewEnabled_ = audioColour.size() > 6 ? 1 : 0;
  cursorWidth_ = params->GetInt("cursorwidth");
  cursorHeight_ = params->GetInt("cursorheight");
  cursorUpX_ = params->GetInt("cursorupx");
  cursorUpY_ = params->GetInt("cursorupy");
  cursorOverX_ = ReadSkinInt(*params, "cursoroverx", cursorUpX_);
  cursorOverY_ = ReadSkinInt(*params, "cursorovery", cursorUpY_);
  cursorAlpha_ = params->GetInt("cursoralpha");
  // An absent attribute reads -1 and so becomes opaque too.
  if (cursorAlpha_ < kMinCursorAlpha) cursorAlpha_ = 255;

  meterEnabled_ = params->GetBool("vu_enabled") ? 1 : 0;
  meterPictureX_ = params->GetInt("vu_upx");
  meterPictureY_ = params->GetInt("vu_upy");
  // A meter without both picture offsets has nothing to draw from, so it is switched off.
  if (meterPictureX_ < 0 || meterPictureY_ < 0) meterEnabled_ = 0;
  meterOffsetBegin_ = std::max(params->GetInt("vu_offsetbegin"), 0);
  meterOffsetEnd_ = std::max(params->GetInt("vu_offsetend"), 0);
  granularity_ = std::max(params->GetFloat("vu_granularity"), 1.0f);

  // Cleared before the SetPos below, which a fader still marked as held would ignore.
  leftDrag_ = 0;
  rightDrag_ = 0;
  hover_ = 0;

  // An absent or smaller value becomes the minimum, so the divisions by the rotation never meet
  // zero.
  rotation_ = std::max(params->GetInt("rotation"), kMinRotation);
  reversed_ = params->GetBool("reversed") ? 1 : 0;
  continuous_ = params->GetBool("continuous") ? 1 : 0;

  if (!knob_) {
    // A square fader counts as vertical.
    horizontal_ = height_ < width_ ? 1 : 0;
  } else {
    useLine_ = params->GetBool("useline") ? 1 : 0;
    lineWidth_ = std::max(params->GetInt("linewidth"), 1);
    radius_ = params->GetInt("radius");
    cursorSize_ = params->GetInt("cursorsize");
    cursorColour_ = ReadSkinColour(*params, "cursorcolor");
    focusedCursorColour_ = ReadSkinColour(*params, "focusedcursorcolor");
    positions_ = params->GetInt("positions");
    spaceBetweenPositions_ = params->GetInt("spacebetweenpositions");
    aliasing_ = std::max(params->GetInt("aliasing"), 1);
  }

  backColour_ = ReadSkinColour(*params, "backcolor");
  backColourOver_ = ReadSkinColour(*params, "backcolorover");
  sliderColour_ = ReadSkinColour(*params, "slidercolor");
  sliderColourOver_ = ReadSkinColour(*params, "slidercolorover");

  if (meterEnabled_) BuildMeterTable();
  drawnFrame_ = -1;
  placed_ = 1;
  // The cursor follows the new geometry; the position survives the change of skin.
  SetPos(position, 0);
  if (overviewEnabled_) CallSizeOrLookChanged(actionId_);
  Show();
}

// ---- Input ----------------------------------------------------------------------------------

void CQZSlider::EndCapture() {
  // After a lost capture the toolkit has already taken the mouse away, and releasing it again
  // would be an error.
  if (!capturedLost_ && HasCapture()) ReleaseMouse();
}

void CQZSlider::EndLeftDrag() {
  EndCapture();
  leftDrag_ = 0;
  capturedLost_ = 0;
  Redraw();
  // Called last, with the drag flag already down, so a SetPos made by the handler takes effect.
  if (OnLeftUnClick) OnLeftUnClick(GetPos(), tag_, deck_);
}

void CQZSlider::PressFader(int x, int y, int button) {
  if (button == 1) {
    if (!HasCapture()) CaptureMouse();
    leftDrag_ = 1;
  } else {
    // A right press keeps the position to spring back to and takes no capture, so leaving the
    // control ends it as well.
    savedPosition_ = GetPos();
    rightDrag_ = 1;
  }
  const int along = horizontal_ ? x : y;
  const int cursor = CursorLength();
  const int travel = TrackLength() - cursor;
  if (along < cursorPixel_ || along > cursorPixel_ + cursor - 1) {
    // Beside the cursor: it jumps so that its middle is under the mouse.
    grabOffset_ = cursor / 2;
    cursorPixel_ = ClampLow(along - cursor / 2, 0, travel);
  } else {
    // Keeping the distance to the cursor's edge stops it from jumping on the first move: pressed
    // at 50 with the cursor at 40, it stays 10 behind the mouse.
    grabOffset_ = along - cursorPixel_;
  }
  // Even a press on the cursor reads the value back from the pixel, so a value finer than one
  // pixel snaps to what that pixel stands for.
  rawValue_ = RawFromCursorPixel();
  Redraw();
  Changed(1, deck_);
}

void CQZSlider::DragFaderTo(int x, int y) {
  const int along = horizontal_ ? x : y;
  cursorPixel_ = ClampLow(along - grabOffset_, 0, TrackLength() - CursorLength());
  rawValue_ = RawFromCursorPixel();
  Redraw();
  Changed(1, deck_);
}

void CQZSlider::PressKnob(int x, int y) {
  dragStartX_ = x;
  dragStartY_ = y;
  dragStartAngle_ = angle_;
  leftDrag_ = 1;
  if (!HasCapture()) CaptureMouse();
  Redraw();
}

void CQZSlider::DragKnobTo(int x, int y) {
  // Right or up turns clockwise.
  const int d = (x - dragStartX_) - (y - dragStartY_);
  if (!continuous_) {
    // Two degrees a pixel, measured from the press: 10 right and 5 up make 30 degrees. Movement
    // past an end has to be undone before the knob turns back.
    angle_ = std::clamp(dragStartAngle_ + 2.0 * d, 0.0, static_cast<double>(rotation_));
  } else {
    // One degree a pixel, wrapping at the ends: with a rotation of 270, 265 plus 10 becomes 5. The
    // start moves along with the mouse, so each step is measured from the wrapped angle.
    angle_ = dragStartAngle_ + d;
    if (angle_ < 0) angle_ += rotation_;
    if (angle_ > rotation_) angle_ -= rotation_;
    dragStartX_ = x;
    dragStartY_ = y;
    dragStartAngle_ = angle_;
  }
  rawValue_ = minimum_ + static_cast<int>(std::lrint((maximum_ - minimum_) * angle_ / rotation_));
  Redraw();
  Changed(1, deck_);
}

void CQZSlider::MidiInput(int status, int value, int deck) {
  const int lo = std::min(minimum_, maximum_);
  const int hi = std::max(minimum_, maximum_);
  const bool symmetric = maximum_ == -minimum_;
  int position;
  if (status == kMidiController || status == kMidiPitchBend) {
    // On -100..100 the values 63 and 64 come out as -1 and 1, so the scaling alone would never
    // reach the centre.
    position = minimum_ + static_cast<int>(std::lrintf((maximum_ - minimum_) * value / 127.0f));
    // The middle of a symmetric range is exactly 0 for either middle value.
    if (symmetric && (value == 63 || value == 64)) position = 0;
    position = std::clamp(position, lo, hi);
  } else if (status == kMidiNoteOn && value > 0) {
    // A note toggles. A symmetric range steps from minimum to 0 to maximum and back to minimum,
    // from whichever is nearest: on -100..100, -80 goes to 0 and 30 to 100. Other ranges jump to
    // the farther end, and a tie goes to the minimum. A note-on with velocity 0 means note-off in
    // MIDI and is ignored.
    const int p = GetPos();
    const int dMin = std::abs(p - minimum_);
    const int dMax = std::abs(p - maximum_);
    const int d0 = std::abs(p);
    if (!symmetric) {
      position = dMin < dMax ? maximum_ : minimum_;
    } else if (dMin < dMax) {
      position = dMin < d0 ? 0 : minimum_;
    } else {
      position = d0 < dMax ? maximum_ : minimum_;
    }
  } else {
    return;
  }
  SetPos(position, 0);
  // Called here rather than through SetPos, which would pass the slider's own deck instead of the
  // one the input came with.
  if (OnChangeFired) OnChangeFired(position, tag_, deck);
}

void CQZSlider::ShortcutInput(int slot, int deck) {
  const int step =
      static_cast<int>(std::lrintf(static_cast<float>(maximum_ - minimum_) / keyboardSteps_));
  // The step goes on the position, not the raw value, so a reversed slider still counts the same
  // way. On 0..100 it is 5, and SetPos stops it at the ends.
  SetPos(GetPos() + (slot == 0 ? -step : step), 0);
  if (OnChangeFired) OnChangeFired(GetPos(), tag_, deck);
}

void CQZSlider::ExecuteAction(int kind, int a2, int x, int y, int button, int key, int, int, int,
                              int m3, wchar_t, int deck) {
  switch (kind) {
    case kQZInputPress: {
      if (!placed_) break;
      // On a continuous control the right button acts as the left one; the release below must use
      // the same test to end what the press began.
      const bool left = button == 1 || (button == 3 && continuous_);
      if (left) {
        if (knob_) {
          PressKnob(x, y);
        } else {
          PressFader(x, y, 1);
        }
      } else if (button == 3) {
        if (!knob_) {
          PressFader(x, y, 3);
        } else if (!leftDrag_) {
          // Only for a knob that is not being turned, because SetPos does not shield a held knob
          // as it does a fader. A range without 0 gives its nearest bound.
          SetPos(0, 1);
        }
      }
      break;
    }
    case kQZInputRelease: {
      const bool left = button == 1 || (button == 3 && continuous_);
      if (left) {
        if (leftDrag_) EndLeftDrag();
      } else if (button == 3) {
        if (rightDrag_) {
          // A right drag only previews: the slider springs back and fires.
          rightDrag_ = 0;
          // The flag has to be down by now, or SetPos would take the fader as held and return.
          SetPos(savedPosition_, 1);
        } else {
          Redraw();
        }
      }
      break;
    }
    case kQZInputEnter:
      if (!placed_) break;
      hover_ = 1;
      Redraw();
      break;
    case kQZInputLeave:
      if (!placed_) break;
      hover_ = 0;
      if (!knob_ && rightDrag_) {
        // Without capture the release may never arrive here, so the preview ends now; fire 0 runs
        // OnChange alone.
        rightDrag_ = 0;
        SetPos(savedPosition_, 0);
      } else {
        Redraw();
      }
      break;
    case kQZInputMotion:
      if (knob_) {
        if (leftDrag_) DragKnobTo(x, y);
      } else if (leftDrag_ || rightDrag_) {
        DragFaderTo(x, y);
      }
      break;
    case kQZInputMidi:
      MidiInput(a2, m3, deck);
      break;
    case kQZInputShortcut:
      ShortcutInput(key, deck);
      break;
    default:
      break;
  }
}

void CQZSlider::OnMouseCaptureLost(wxMouseCaptureLostEvent&) {
  // Set before the drag ends, so that EndCapture does not release a capture that is already gone.
  capturedLost_ = 1;
  if (leftDrag_) EndLeftDrag();
}
