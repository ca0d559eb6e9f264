/*
 * Draws three deck controls from the skin picture (a button with a turning ring of ticks, a jog
 * wheel and a row of beat lamps) and passes mouse input on the first two to callbacks.
 * RefreshCoordinates has to come first with a parameter list: it reads the skin positions and sets
 * placed_, without which presses are ignored and UpdateCanvas draws nothing. After that,
 * UpdatePosition takes new playing state and redraws only when the look changes. Input runs from
 * ExecuteAction through the shared HandlePressAndHover to the Pressed and Released hooks. Ring and
 * wheel draw straight onto a canvas backed by cairo, and otherwise through a pixel buffer copied
 * back by ShowPixels.
 */
#include "gui/QZSpecialControls.h"

#include <wx/bitmap.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "common/QZPointerList.h"
#include "dsp/QZEngineFormat.h"
#include "gui/QZCanvasCairo.h"
#include "gui/QZGraphicsSystem.h"
#include "gui/QZSkinAttributes.h"
#include "gui/QZTurnedPicture.h"

namespace {

// Multiplying by this turns degrees into radians; AngleOfPoint divides by it to go back.
constexpr double kDegrees = M_PI / 180.0;
// "33" stands for 33 1/3 turns a minute.
constexpr int kRpm33 = 33;

// A "size" above 0 makes the control a square of that side.
void ApplySquareSize(CQZParameterList& params) {
  const int size = params.GetInt("size");
  if (size > 0) {
    params.SetInt("width", size);
    params.SetInt("height", size);
  }
}

// The picture's up, over and pressed rectangles, each falling back to the one before.
struct PicturePositions {
  int upX, upY, overX, overY, pressedX, pressedY;
};
// The order of the reads carries the fallback, since each default is a value read earlier: with
// only "overx" = 40 given, pressedX becomes 40 while upX stays at "posx".
PicturePositions ReadPicturePositions(CQZParameterList& params) {
  PicturePositions p;
  p.upX = ReadSkinInt(params, "upx", params.GetInt("posx"));
  p.upY = ReadSkinInt(params, "upy", params.GetInt("posy"));
  p.overX = ReadSkinInt(params, "overx", p.upX);
  p.overY = ReadSkinInt(params, "overy", p.upY);
  p.pressedX = ReadSkinInt(params, "pressedx", p.overX);
  p.pressedY = ReadSkinInt(params, "pressedy", p.overY);
  return p;
}

// Both forms of the skin are required: the DC is the source of the blits, and the image is what
// the wheel is cut from.
bool SkinReady(QZCustomControl* control) {
  wxMemoryDC* skin = control->getSkinDC();
  return skin && skin->IsOk() && control->getSkinImage().IsOk();
}

// The w x h rectangle of the skin picture at (x, y), with the picture's alpha plane when it
// has one; parts outside the picture are black and, with alpha, transparent.
std::unique_ptr<wxImage> CutSkinPicture(const wxImage& skin, int x, int y, int w, int h) {
  auto cut = std::make_unique<wxImage>(w, h, true);
  const bool alpha = skin.HasAlpha();
  if (alpha) {
    cut->InitAlpha();
    // InitAlpha makes the plane opaque, so it is cleared here; otherwise parts of the rectangle
    // outside the picture would show as solid black.
    std::memset(cut->GetAlpha(), 0, static_cast<size_t>(w) * h);
  }
  const int sw = skin.GetWidth();
  const int sh = skin.GetHeight();
  const unsigned char* rgb = skin.GetData();
  const unsigned char* a = alpha ? skin.GetAlpha() : nullptr;
  unsigned char* outRgb = cut->GetData();
  unsigned char* outA = alpha ? cut->GetAlpha() : nullptr;
  for (int j = 0; j < h; ++j) {
    const int sy = y + j;
    if (sy < 0 || sy >= sh) continue;
    for (int i = 0; i < w; ++i) {
      const int sx = x + i;
      if (sx < 0 || sx >= sw) continue;
      // Pixel indices, not byte offsets: in a picture 100 wide, the pixel at (12, 3) has index
      // 312, its colour starts at byte 936 and its alpha is byte 312.
      const size_t s = static_cast<size_t>(sy) * sw + sx;
      const size_t d = static_cast<size_t>(j) * w + i;
      std::memcpy(outRgb + 3 * d, rgb + 3 * s, 3);
      if (outA) outA[d] = a[s];
    }
  }
  return cut;
}

// Shows 32-bit cairo pixels (B, G, R, A) on the canvas, alpha dropped.
void ShowPixels(wxMemoryDC& canvas, const uint8_t* pixels, uint8_t* rgb, int w, int h) {
  // The caller owns rgb, which needs room for w * h * 3 bytes. The image is told the data is
  // static, so it neither copies nor frees it, and the buffer has to live until the bitmap has
  // been made.
  convertColorBufferFromRGBAtoRGB(pixels, rgb, w * h * 4, 4);
  wxImage image(w, h, rgb, true);
  canvas.DrawBitmap(wxBitmap(image), 0, 0);
}

void SetCairoColour(cairo_t* cr, const wxColour& colour) {
  const wxColour c = DrawableColour(colour);
  cairo_set_source_rgb(cr, c.Red() / 255.0, c.Green() / 255.0, c.Blue() / 255.0);
}

}  // namespace

// ---- Press and hover ------------------------------------------------------------------------

CSpecialPressControl::CSpecialPressControl(wxWindow* parent, int actionId, int deck)
    : QZCustomControl(parent, wxPoint(0, 0), wxSize(10, 10), actionId, deck, 0, -1) {}

// A window must not be destroyed while it holds the mouse capture, so a press still under way
// gives it up here. Released is not called in this case.
CSpecialPressControl::~CSpecialPressControl() {
  placed_ = 0;
  if (HasCapture()) ReleaseMouse();
}

// Returns true for the four kinds handled here, even when the press itself is ignored, and false
// for others such as motion, which the wheel then handles itself. The capture taken on a press
// lets the release arrive even when the pointer has left the control.
bool CSpecialPressControl::HandlePressAndHover(int kind, int x, int y, int button, int deck) {
  switch (kind) {
    case kQZInputPress:
      if (button != 1 || !placed_) return true;
      if (!HasCapture()) CaptureMouse();
      pressed_ = 1;
      Pressed(x, y, deck);
      return true;
    case kQZInputRelease:
      if (button == 1 && pressed_) Release(deck);
      return true;
    case kQZInputEnter:
    case kQZInputLeave:
      over_ = kind == kQZInputEnter ? 1 : 0;
      HoverChanged();
      return true;
    default:
      return false;
  }
}

// Ends a press for both a button release and a lost capture. After a loss the window no longer
// owns the capture, so ReleaseMouse is skipped. pressed_ is cleared before the hook runs, so a
// callback already sees the control as not pressed.
void CSpecialPressControl::Release(int deck) {
  if (!captureLost_ && HasCapture()) ReleaseMouse();
  pressed_ = 0;
  captureLost_ = 0;
  Released(deck);
}

// A lost capture means the button release may never arrive, so the press is ended here and the
// owner still gets its Released call. The event carries no deck, hence the control's own deck_.
void CSpecialPressControl::OnMouseCaptureLost(wxMouseCaptureLostEvent&) {
  captureLost_ = 1;
  if (pressed_) Release(deck_);
}

// ---- Ring button ----------------------------------------------------------------------------

CSpecialWQButton::CSpecialWQButton(wxWindow* parent, int actionId, int deck)
    : CSpecialPressControl(parent, actionId, deck) {
  // With null this returns at once and leaves the control unplaced; real coordinates come with a
  // later call.
  RefreshCoordinates(nullptr);
}

CSpecialWQButton::~CSpecialWQButton() {
  ForgetPictures();
}

void CSpecialWQButton::RefreshCoordinates(CQZParameterList* params) {
  if (!params) return;
  // The kept pictures show the old skin, size and colours, and their looks could match new ones,
  // so they go before anything is drawn again.
  ForgetPictures();
  // Writes into the list itself, so it has to run before the base class reads that list.
  ApplySquareSize(*params);
  QZCustomControl::RefreshCoordinates(params);
  const PicturePositions p = ReadPicturePositions(*params);
  upX_ = p.upX;
  upY_ = p.upY;
  overX_ = p.overX;
  overY_ = p.overY;
  pressedX_ = p.pressedX;
  pressedY_ = p.pressedY;
  pressed_ = 0;
  over_ = 0;
  radius_ = params->GetInt("radius");
  tickLength_ = params->GetInt("cursorsize");
  cursorColour_ = ReadSkinColour(*params, "cursorcolor");
  trailColour_ = ReadSkinColour(*params, "trailcursorcolor");
  for (int i = 0; i < kRingTrailTicks; ++i) {
    GetGradientColor(gradient_[i], DrawableColour(trailColour_), DrawableColour(cursorColour_),
                     kRingTrailTicks, i);
  }
  placed_ = 1;
  // The ticks repaint the ring only when it shows differently: the new canvas is drawn here.
  UpdateCanvas();
  Show();
}

// One animation step per call. A press holds the fade at its full count, and after the release it
// drops by one each call until the button is at rest. The same value as before turns the ring one
// tick further; a new value restarts it one tick from zero.
void CSpecialWQButton::UpdatePosition(int value) {
  const ShownRing before = Shown();
  if (pressed_) {
    fadeCounter_ = std::max(fadeCounter_, kRingFadeTicks);
  } else if (fadeCounter_ > 0) {
    --fadeCounter_;
  }
  if (value == ringState_) {
    ringAngle_ -= kRingTickDegrees;
    // Keeps the angle within one turn: a step to -365 becomes -5, while -360 itself is left as it
    // is.
    if (ringAngle_ < -360) ringAngle_ += 360;
  } else {
    ringState_ = value;
    ringAngle_ = -kRingTickDegrees;
  }
  if (Shown() == before) return;
  UpdateCanvas();
  Refresh(false);
}

CSpecialWQButton::ShownRing CSpecialWQButton::Shown() const {
  // Without the trail the ticks are evenly spaced all round: a turn by whole ticks shows the
  // same ring.
  return ShownRing{ringState_ != 0, ringState_ != 0 ? ringAngle_ : 0.0, pressed_, over_,
                   fadeCounter_};
}

void CSpecialWQButton::DrawBackground(wxMemoryDC& skin) {
  // At rest the up or over picture is copied as it is. Otherwise the up and pressed pictures are
  // mixed with alphas that add up to 255; hover plays no part in the mix.
  if (!pressed_ && fadeCounter_ < 1) {
    const int x = over_ ? overX_ : upX_;
    const int y = over_ ? overY_ : upY_;
    canvasDC_.Blit(0, 0, width_, height_, &skin, x, y);
    return;
  }
  // The mix follows the fade counter and not pressed_: a full count gives 255, all pressed
  // picture, and half the count gives 128 against 127 for the up picture.
  const int alpha = static_cast<int>(std::lrint(fadeCounter_ * 255.0 / kRingFadeTicks));
  CopyWithAlpha(&canvasDC_, 0, 0, width_, height_, &skin, upX_, upY_, 255 - alpha);
  CopyWithAlpha(&canvasDC_, 0, 0, width_, height_, &skin, pressedX_, pressedY_, alpha);
}

void CSpecialWQButton::StrokeTicks(cairo_t* cr) const {
  cairo_set_line_width(cr, 2.0);
  const double cx = width_ / 2.0;
  const double cy = height_ / 2.0;
  const double outer = radius_;
  // With a radius of 40 and a "cursorsize" of 9, ticks run from 30 to 40 pixels from the centre.
  const double inner = radius_ - tickLength_ - 1;
  auto addTick = [&](int i) {
    const double a = (ringAngle_ + i * kRingTickDegrees) * kDegrees;
    // Canvas y grows downwards, so the sine is subtracted and larger angles lie counterclockwise.
    // Because UpdatePosition lowers ringAngle_, the ring turns clockwise.
    cairo_move_to(cr, cx + outer * std::cos(a) + 0.5, cy - outer * std::sin(a));
    cairo_line_to(cr, cx + inner * std::cos(a) + 0.5, cy - inner * std::sin(a));
  };
  // The trail's ticks each in their own colour, the others together in the cursor colour.
  const int trail = ringState_ != 0 ? kRingTrailTicks : 0;
  // cairo applies the colour when a path is stroked, so every trail tick needs a stroke of its
  // own; the remaining ticks share one path and one stroke.
  for (int i = 0; i < trail; ++i) {
    SetCairoColour(cr, gradient_[i]);
    addTick(i);
    cairo_stroke(cr);
  }
  SetCairoColour(cr, cursorColour_);
  for (int i = trail; i < kRingTicks; ++i) addTick(i);
  cairo_stroke(cr);
}

void CSpecialWQButton::DrawRing() {
  // Straight onto the canvas when its DC draws through cairo.
  if (cairo_t* canvas = CanvasCairo(canvasDC_)) {
    // The context belongs to the canvas DC, so its matrix, clip and operator are saved and put
    // back for later DC drawing.
    cairo_save(canvas);
    cairo_identity_matrix(canvas);
    cairo_reset_clip(canvas);
    cairo_set_operator(canvas, CAIRO_OPERATOR_OVER);
    StrokeTicks(canvas);
    cairo_restore(canvas);
    cairo_surface_flush(cairo_get_target(canvas));
    return;
  }
  // Without a cairo context the background just drawn is read back, the ticks are stroked over it
  // in memory, and the result replaces the canvas. If the read gives nothing, the button stays
  // without its ring.
  const std::vector<uint8_t> rgb = ReadDCPixels(&canvasDC_, 0, 0, width_, height_);
  if (rgb.empty()) return;
  const int count = width_ * height_ * 4;
  std::vector<uint8_t> pixels(count);
  convertColorBufferFromRGBtoRGBA(rgb.data(), pixels.data(), count, 4);
  cairo_surface_t* surface = cairo_image_surface_create_for_data(pixels.data(), CAIRO_FORMAT_RGB24,
                                                                 width_, height_, width_ * 4);
  if (cairo_surface_status(surface) == CAIRO_STATUS_SUCCESS) {
    cairo_t* cr = cairo_create(surface);
    StrokeTicks(cr);
    cairo_destroy(cr);
    cairo_surface_flush(surface);
    std::vector<uint8_t> out(static_cast<size_t>(width_) * height_ * 3);
    ShowPixels(canvasDC_, pixels.data(), out.data(), width_, height_);
  }
  // The surface uses the memory of pixels without owning it, so it has to be destroyed before that
  // vector goes out of scope.
  cairo_surface_destroy(surface);
}

void CSpecialWQButton::UpdateCanvas() {
  if (!placed_ || !GetCanvas() || !SkinReady(this)) return;
  const ShownRing look = Shown();
  // Only resting looks are kept. Pressed or fading ones add a blend step for each count and would
  // multiply the number of pictures.
  const bool atRest = !look.pressed && look.fade < 1;
  if (atRest && PaintKeptPicture(look)) return;
  DrawBackground(*getSkinDC());
  DrawRing();
  if (atRest) KeepPicture(look);
}

bool CSpecialWQButton::PaintKeptPicture(const ShownRing& look) {
  cairo_t* canvas = CanvasCairo(canvasDC_);
  if (!canvas) return false;
  for (const RingPicture& kept : pictures_) {
    if (!(kept.look == look)) continue;
    cairo_save(canvas);
    cairo_identity_matrix(canvas);
    cairo_reset_clip(canvas);
    // SOURCE replaces the canvas pixels, alpha included, so nothing of the previous look shines
    // through.
    cairo_set_operator(canvas, CAIRO_OPERATOR_SOURCE);
    cairo_set_source_surface(canvas, kept.pixels, 0, 0);
    cairo_paint(canvas);
    cairo_restore(canvas);
    cairo_surface_flush(cairo_get_target(canvas));
    return true;
  }
  return false;
}

void CSpecialWQButton::KeepPicture(const ShownRing& look) {
  cairo_t* canvas = CanvasCairo(canvasDC_);
  if (!canvas) return;
  cairo_surface_t* target = cairo_get_target(canvas);
  // The format and size queries below work on image surfaces only; on other targets nothing is
  // kept and the ring is drawn anew each time.
  if (cairo_surface_get_type(target) != CAIRO_SURFACE_TYPE_IMAGE) return;
  // A turning ring shows each of its angles with and without the trail, hovered or not.
  if (pictures_.size() >= 4 * kRingTicks) ForgetPictures();
  cairo_surface_flush(target);
  cairo_surface_t* copy = cairo_surface_create_similar_image(
      target, cairo_image_surface_get_format(target), cairo_image_surface_get_width(target),
      cairo_image_surface_get_height(target));
  cairo_t* cr = cairo_create(copy);
  cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
  cairo_set_source_surface(cr, target, 0, 0);
  cairo_paint(cr);
  cairo_destroy(cr);
  cairo_surface_flush(copy);
  // The list now owns the copy's one reference, which ForgetPictures gives back.
  pictures_.push_back(RingPicture{look, copy});
}

void CSpecialWQButton::ForgetPictures() {
  for (RingPicture& kept : pictures_) cairo_surface_destroy(kept.pixels);
  pictures_.clear();
}

void CSpecialWQButton::Pressed(int, int, int deck) {
  if (OnLeftClick) OnLeftClick(0, tag_, deck);
}

void CSpecialWQButton::Released(int deck) {
  if (OnLeftUnClick) OnLeftUnClick(0, tag_, deck);
}

void CSpecialWQButton::ExecuteAction(int kind, int, int x, int y, int button, int, int, int, int,
                                     int, wchar_t, int deck) {
  HandlePressAndHover(kind, x, y, button, deck);
}

// ---- Jog wheel ------------------------------------------------------------------------------

CSpecialWheel::CSpecialWheel(wxWindow* parent, int actionId, int deck)
    : CSpecialPressControl(parent, actionId, deck) {
  RefreshCoordinates(nullptr);
}

CSpecialWheel::~CSpecialWheel() {
  placed_ = 0;
  FreeDrawing();
}

// Order matters: the context uses the work surface and the surfaces use the pixel arrays, so they
// are released in that order. Everything is nulled, so a repeated call finds nothing to free and
// UpdateCanvas sees that there is no drawing.
void CSpecialWheel::FreeDrawing() {
  if (cairo_) cairo_destroy(cairo_);
  if (workSurface_) cairo_surface_destroy(workSurface_);
  if (wheelSurface_) cairo_surface_destroy(wheelSurface_);
  if (backgroundSurface_) cairo_surface_destroy(backgroundSurface_);
  cairo_ = nullptr;
  workSurface_ = wheelSurface_ = backgroundSurface_ = nullptr;
  delete[] workPixels_;
  delete[] backgroundPixels_;
  delete[] wheelPixels_;
  delete[] outputPixels_;
  workPixels_ = backgroundPixels_ = wheelPixels_ = outputPixels_ = nullptr;
  bufferSize_ = 0;
}

// Builds the buffers and surfaces for the current size, and expects FreeDrawing to have run, since
// it overwrites the pointers without freeing them. A false return leaves cairo_ null.
bool CSpecialWheel::MakeDrawing(int wheelX, int wheelY) {
  if (!GetCanvas() || !SkinReady(this) || width_ < 1 || height_ < 1) return false;
  const int w = width_;
  const int h = height_;
  wheelPicture_ = CutSkinPicture(getSkinImage(), wheelX, wheelY, w, h);
  wheelHasAlpha_ = wheelPicture_->HasAlpha();

  bufferSize_ = w * h * bytesPerPixel_;
  workPixels_ = new uint8_t[bufferSize_]();
  backgroundPixels_ = new uint8_t[bufferSize_]();
  wheelPixels_ = new uint8_t[bufferSize_]();
  outputPixels_ = new uint8_t[bufferSize_]();

  // The canvas serves as a stepping stone: the background is blitted there and read back as
  // pixels. If the read gives nothing, the background stays all zero.
  canvasDC_.Blit(0, 0, w, h, getSkinDC(), upX_, upY_);
  const std::vector<uint8_t> rgb = ReadDCPixels(&canvasDC_, 0, 0, w, h);
  if (!rgb.empty()) {
    convertColorBufferFromRGBtoRGBA(rgb.data(), backgroundPixels_, bufferSize_, bytesPerPixel_);
  }
  // A picture without an alpha plane (a BMP skin) is an opaque wheel.
  if (wheelHasAlpha_) {
    convertColorBufferFromRGBAtoRGBA_Special(wheelPicture_->GetData(), wheelPicture_->GetAlpha(),
                                             wheelPixels_, bufferSize_, bytesPerPixel_);
  } else {
    convertColorBufferFromRGBtoRGBA(wheelPicture_->GetData(), wheelPixels_, bufferSize_,
                                    bytesPerPixel_);
  }
  const int stride = w * bytesPerPixel_;
  workSurface_ =
      cairo_image_surface_create_for_data(workPixels_, CAIRO_FORMAT_ARGB32, w, h, stride);
  wheelSurface_ =
      cairo_image_surface_create_for_data(wheelPixels_, CAIRO_FORMAT_ARGB32, w, h, stride);
  backgroundSurface_ =
      cairo_image_surface_create_for_data(backgroundPixels_, CAIRO_FORMAT_ARGB32, w, h, stride);
  if (cairo_surface_status(workSurface_) != CAIRO_STATUS_SUCCESS ||
      cairo_surface_status(wheelSurface_) != CAIRO_STATUS_SUCCESS ||
      cairo_surface_status(backgroundSurface_) != CAIRO_STATUS_SUCCESS) {
    FreeDrawing();
    return false;
  }
  cairo_ = cairo_create(workSurface_);
  return true;
}

void CSpecialWheel::RefreshCoordinates(CQZParameterList* params) {
  if (!params) return;
  ApplySquareSize(*params);
  QZCustomControl::RefreshCoordinates(params);
  const PicturePositions p = ReadPicturePositions(*params);
  upX_ = p.upX;
  upY_ = p.upY;
  pressed_ = 0;
  over_ = 0;
  const int wheelX = ReadSkinInt(*params, "transparentwheelx", upX_);
  const int wheelY = ReadSkinInt(*params, "transparentwheely", upY_);
  FreeDrawing();
  // If the drawing could not be made the wheel stays unplaced, so it neither paints nor accepts a
  // press.
  placed_ = MakeDrawing(wheelX, wheelY) ? 1 : 0;
  UpdateCanvas();
  Show();
}

// Turns the play time into the angle within the current turn. At 33, 4.05 seconds are 2.25 turns;
// 1.75 rounds to 2 whole turns, leaving 90 degrees. Subtracting a half before rounding works as a
// floor, also below zero: -0.25 turns gives 270. An exact whole turn may come out as 0 or 360,
// which look the same.
void CSpecialWheel::UpdatePosition(double seconds, int rpm) {
  const double turns = rpm == kRpm33 ? seconds / 60 * 100 / 3 : seconds / 60 * rpm;
  const long whole = std::lrintf(static_cast<float>(turns - 0.5));
  const double angle = (turns - whole) * 360;
  // Stored before the early return, because dragging converts degrees to frames with it even while
  // the wheel stands still.
  rpm_ = rpm;
  if (angle == wheelAngle_) return;
  wheelAngle_ = angle;
  UpdateCanvas();
  Refresh(false);
}

void CSpecialWheel::PaintTurnedWheel(cairo_t* cr) const {
  // Straight into the target's pixels where it can, cairo's own turn elsewhere.
  if (PaintTurnedOver(cairo_get_target(cr), wheelSurface_, wheelAngle_ * kDegrees)) return;
  // cairo applies these to the picture last one first: the wheel's centre moves to the origin, is
  // turned there, and moves back. The changed matrix is left behind, so callers restore or reset
  // it.
  cairo_translate(cr, width_ / 2.0, height_ / 2.0);
  cairo_rotate(cr, wheelAngle_ * kDegrees);
  cairo_translate(cr, -width_ / 2.0, -height_ / 2.0);
  cairo_set_source_surface(cr, wheelSurface_, 0, 0);
  // The canvas path arrives with SOURCE set, which would let the wheel's transparent parts wipe
  // out the background.
  cairo_set_operator(cr, CAIRO_OPERATOR_OVER);
  cairo_paint(cr);
}

void CSpecialWheel::UpdateCanvas() {
  if (!placed_ || !cairo_ || !GetCanvas() || !SkinReady(this)) return;
  // Straight onto the canvas when its DC draws through cairo: the background, then the
  // turned wheel over it.
  if (cairo_t* canvas = CanvasCairo(canvasDC_)) {
    cairo_save(canvas);
    cairo_identity_matrix(canvas);
    cairo_reset_clip(canvas);
    cairo_set_operator(canvas, CAIRO_OPERATOR_SOURCE);
    cairo_set_source_surface(canvas, backgroundSurface_, 0, 0);
    cairo_paint(canvas);
    PaintTurnedWheel(canvas);
    cairo_restore(canvas);
    cairo_surface_flush(cairo_get_target(canvas));
    return;
  }
  // Starts from a fresh background each time, or earlier wheel positions would remain visible. As
  // the bytes are written behind cairo's back, the surface has to be marked dirty before cairo
  // draws on it again.
  std::memcpy(workPixels_, backgroundPixels_, bufferSize_);
  cairo_surface_mark_dirty(workSurface_);
  cairo_identity_matrix(cairo_);
  PaintTurnedWheel(cairo_);
  cairo_surface_flush(workSurface_);
  ShowPixels(canvasDC_, workPixels_, outputPixels_, width_, height_);
}

// The angle of a point around the centre in degrees, counterclockwise from the right, above 0 and
// up to 360. The y difference is flipped because canvas y grows downwards: straight up is 90,
// straight down is 270.
double CSpecialWheel::AngleOfPoint(int x, int y) const {
  const double dx = x - width_ / 2.0;
  const double dy = height_ / 2.0 - y;
  double a = std::atan2(dy, dx) / kDegrees;
  if (a <= 0) a += 360;
  return a;
}

// The number of audio frames that pass while the record turns by this angle. A full turn at 33 is
// 360 * 3 / 100 / 6 = 1.8 seconds of frames; at 45 it is 360 / 6 / 45, about 1.33 seconds. An rpm
// of 0 gives 0 instead of a division by zero.
int CSpecialWheel::FramesOfTurn(double degrees, int rpm) {
  if (rpm == kRpm33) return static_cast<int>(std::lrint(degrees * 3 / 100 * kEngineSampleRate / 6));
  if (rpm == 0) return 0;
  return static_cast<int>(std::lrint(degrees / 6 / rpm * kEngineSampleRate));
}

void CSpecialWheel::Pressed(int x, int y, int deck) {
  // The starting point for the first motion, which is measured from here.
  touchAngle_ = AngleOfPoint(x, y);
  if (OnLeftClick) OnLeftClick(0, tag_, deck);
}

void CSpecialWheel::Released(int deck) {
  if (OnLeftUnClick) OnLeftUnClick(0, tag_, deck);
}

void CSpecialWheel::ExecuteAction(int kind, int, int x, int y, int button, int, int, int, int, int,
                                  wchar_t, int deck) {
  if (HandlePressAndHover(kind, x, y, button, deck) || kind != kQZInputMotion || !pressed_) return;
  const double a = AngleOfPoint(x, y);
  // Clockwise movement counts as positive. Crossing the 0/360 seam is folded to the shorter way
  // round: from 10 to 350 degrees gives -340, which becomes 20.
  double turned = touchAngle_ - a;
  if (turned > 180) turned -= 360;
  if (turned < -180) turned += 360;
  // Moves the reference along, so each callback reports only the step since the previous motion,
  // not the whole drag.
  touchAngle_ = a;
  if (OnMove) OnMove(FramesOfTurn(turned, rpm_), x, y, button, tag_, deck);
}

// ---- Beat lamps -----------------------------------------------------------------------------

CSpecialBeatPos::CSpecialBeatPos(wxWindow* parent, int actionId, int deck)
    : CSpecialPressControl(parent, actionId, deck) {
  RefreshCoordinates(nullptr);
}

void CSpecialBeatPos::RefreshCoordinates(CQZParameterList* params) {
  if (!params) return;
  QZCustomControl::RefreshCoordinates(params);
  offX_ = ReadSkinInt(*params, "upx", params->GetInt("posx"));
  offY_ = ReadSkinInt(*params, "upy", params->GetInt("posy"));
  // Without positions of its own, the lit picture is the unlit one, and a lit lamp then looks no
  // different.
  onX_ = ReadSkinInt(*params, "onx", offX_);
  onY_ = ReadSkinInt(*params, "ony", offY_);
  lampWidth_ = std::max(params->GetInt("elementwidth"), 1);
  firstOffset_ = std::max(params->GetInt("firstelementoffset"), 0);
  over_ = 0;
  pressed_ = 0;
  placed_ = 1;
  UpdateCanvas();
  Show();
}

void CSpecialBeatPos::UpdatePosition(int lamp) {
  if (lamp == lamp_) return;
  lamp_ = lamp;
  UpdateCanvas();
  Refresh(false);
}

// Paints the whole unlit row first, which also clears the lamp lit before, then copies one lamp
// from the lit picture. A negative lamp leaves the row dark, as does one starting beyond the right
// edge.
void CSpecialBeatPos::UpdateCanvas() {
  if (!placed_ || !GetCanvas() || !SkinReady(this)) return;
  wxMemoryDC* skin = getSkinDC();
  canvasDC_.Blit(0, 0, width_, height_, skin, offX_, offY_);
  if (lamp_ < 0) return;
  // With lamps 20 wide and a first offset of 5, lamp 2 starts at 45. The same x is added to the
  // source, so the lit picture has to be a full row laid out like the unlit one.
  const int x = lamp_ * lampWidth_ + firstOffset_;
  if (x >= width_) return;
  canvasDC_.Blit(x, 0, lampWidth_, height_, skin, onX_ + x, onY_);
}

void CSpecialBeatPos::ExecuteAction(int kind, int, int x, int y, int button, int, int, int, int,
                                    int, wchar_t, int deck) {
  HandlePressAndHover(kind, x, y, button, deck);
}
