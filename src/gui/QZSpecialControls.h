#ifndef QZ_GUI_QZSPECIALCONTROLS_H
#define QZ_GUI_QZSPECIALCONTROLS_H

// The deck widgets beside the waveform: the ring button (a picture with a ring of 64 ticks
// that turns while the deck plays; a press toggles play), the jog wheel (a picture turned by
// the play position at 33 1/3 turns a minute; turning it scratches) and the beat lamps (the
// current beat of the bar lit). The display tick and auto-mix feed them; the application
// core binds their callbacks.
//
// Threads: main thread only. The values they show are read from the engine by the display
// tick and auto-mix and handed over as arguments.

#include <cairo.h>
#include <wx/colour.h>
#include <wx/image.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "gui/QZCustomControl.h"

// The ring's tick spacing in degrees: 64 ticks around.
constexpr double kRingTickDegrees = 5.625;
constexpr int kRingTicks = 64;
constexpr int kRingTrailTicks = 32;
// Display ticks a released press takes to fade back to the up picture.
constexpr int kRingFadeTicks = 15;

// A deck widget that takes the mouse on a left press and gives it back on the release or
// when the capture is lost, and knows whether the pointer is over it. The widgets below add
// what a press, a release and a hover change mean to them.
class CSpecialPressControl : public QZCustomControl {
 public:
  CSpecialPressControl(wxWindow* parent, int actionId, int deck);
  ~CSpecialPressControl() override;

  void OnMouseCaptureLost(wxMouseCaptureLostEvent& event) override;
  int IsPressed() const { return pressed_; }

 protected:
  // Answers a press, release, enter or leave; false for every other kind of input.
  bool HandlePressAndHover(int kind, int x, int y, int button, int deck);
  virtual void Pressed(int /*x*/, int /*y*/, int /*deck*/) {}
  virtual void Released(int /*deck*/) {}
  virtual void HoverChanged() {}

  int pressed_ = 0;
  int over_ = 0;

 private:
  void Release(int deck);

  int captureLost_ = 0;
};

class CSpecialWQButton : public CSpecialPressControl {
 public:
  CSpecialWQButton(wxWindow* parent, int actionId, int deck);
  ~CSpecialWQButton() override;

  void RefreshCoordinates(CQZParameterList* params) override;
  void ExecuteAction(int kind, int a2, int x, int y, int button, int key, int modifiers, int m1,
                     int m2, int m3, wchar_t character, int deck) override;
  void UpdateCanvas() override;

  // Every display tick, with the deck's playing flag; repainted only when the ring or the
  // press fade shows differently.
  void UpdatePosition(int value);

  double GetRingAngle() const { return ringAngle_; }
  int GetFadeCounter() const { return fadeCounter_; }
  int GetRingState() const { return ringState_; }
  const wxColour& GetGradientColour(int i) const { return gradient_[i & (kRingTrailTicks - 1)]; }
  // How many looks of the ring are kept as pictures.
  size_t KeptPictures() const { return pictures_.size(); }

  QZControlCallback OnLeftClick = nullptr;
  QZControlCallback OnLeftUnClick = nullptr;

 private:
  void Pressed(int x, int y, int deck) override;
  void Released(int deck) override;
  void HoverChanged() override { Redraw(); }
  void DrawBackground(wxMemoryDC& skin);
  void DrawRing();
  void StrokeTicks(cairo_t* cr) const;
  // What the drawing shows: the trail and where it stands, the press look and its fade.
  struct ShownRing {
    bool trail;
    double angle;
    int pressed;
    int over;
    int fade;
    bool operator==(const ShownRing& o) const {
      return trail == o.trail && angle == o.angle && pressed == o.pressed && over == o.over &&
             fade == o.fade;
    }
  };
  ShownRing Shown() const;
  // The canvas as drawn for a look of the ring at rest (neither pressed nor fading): a
  // turning ring comes back to the same few looks, which are then copied instead of drawn.
  struct RingPicture {
    ShownRing look;
    cairo_surface_t* pixels;
  };
  bool PaintKeptPicture(const ShownRing& look);
  void KeepPicture(const ShownRing& look);
  void ForgetPictures();

  std::vector<RingPicture> pictures_;
  int tickLength_ = 0;
  int radius_ = 0;
  int ringState_ = 1;
  int fadeCounter_ = 0;
  double ringAngle_ = 0;
  wxColour cursorColour_, trailColour_;
  wxColour gradient_[kRingTrailTicks];
  int upX_ = 0, upY_ = 0, overX_ = 0, overY_ = 0, pressedX_ = 0, pressedY_ = 0;
};

class CSpecialWheel : public CSpecialPressControl {
 public:
  typedef void (*MoveCallback)(int frames, int x, int y, int button, int tag, int deck);

  CSpecialWheel(wxWindow* parent, int actionId, int deck);
  ~CSpecialWheel() override;

  void RefreshCoordinates(CQZParameterList* params) override;
  void ExecuteAction(int kind, int a2, int x, int y, int button, int key, int modifiers, int m1,
                     int m2, int m3, wchar_t character, int deck) override;
  void UpdateCanvas() override;

  // Every display tick: the deck's position in seconds and the turns per minute (33 stands
  // for 33 1/3); repainted only when the wheel turned.
  void UpdatePosition(double seconds, int rpm);

  // The screen angle of a point around the control's centre, in degrees in (0, 360],
  // counter-clockwise.
  double AngleOfPoint(int x, int y) const;
  // The frames a turn of degrees (clockwise positive) stands for at rpm.
  static int FramesOfTurn(double degrees, int rpm);

  double GetWheelAngle() const { return wheelAngle_; }
  double GetTouchAngle() const { return touchAngle_; }
  // Whether the wheel picture carries an alpha plane of its own (a BMP skin does not).
  bool WheelHasAlpha() const { return wheelHasAlpha_; }

  QZControlCallback OnLeftClick = nullptr;
  QZControlCallback OnLeftUnClick = nullptr;
  MoveCallback OnMove = nullptr;

 private:
  void Pressed(int x, int y, int deck) override;
  void Released(int deck) override;
  void HoverChanged() override { Redraw(); }
  void FreeDrawing();
  bool MakeDrawing(int wheelX, int wheelY);
  // Paints the wheel surface turned by the wheel angle about the centre, over what cr holds;
  // cr has no transformation and no clip.
  void PaintTurnedWheel(cairo_t* cr) const;

  int upX_ = 0, upY_ = 0;
  std::unique_ptr<wxImage> wheelPicture_;
  bool wheelHasAlpha_ = false;
  double wheelAngle_ = 0;
  double touchAngle_ = 0;
  int rpm_ = 33;
  cairo_t* cairo_ = nullptr;
  cairo_surface_t* workSurface_ = nullptr;
  cairo_surface_t* wheelSurface_ = nullptr;
  cairo_surface_t* backgroundSurface_ = nullptr;  // over the background buffer
  uint8_t* workPixels_ = nullptr;
  uint8_t* backgroundPixels_ = nullptr;
  uint8_t* wheelPixels_ = nullptr;
  uint8_t* outputPixels_ = nullptr;
  int bytesPerPixel_ = 4;
  int bufferSize_ = 0;
};

class CSpecialBeatPos : public CSpecialPressControl {
 public:
  CSpecialBeatPos(wxWindow* parent, int actionId, int deck);

  void RefreshCoordinates(CQZParameterList* params) override;
  void ExecuteAction(int kind, int a2, int x, int y, int button, int key, int modifiers, int m1,
                     int m2, int m3, wchar_t character, int deck) override;
  void UpdateCanvas() override;

  // On auto-mix ticks, with the deck's beat in the bar (-1: none lit).
  void UpdatePosition(int lamp);

  int GetLamp() const { return lamp_; }
  int GetLampWidth() const { return lampWidth_; }
  int GetFirstLampOffset() const { return firstOffset_; }

 private:
  int offX_ = 0, offY_ = 0, onX_ = 0, onY_ = 0;
  int lampWidth_ = 10;
  int firstOffset_ = 0;
  int lamp_ = -1;
};

#endif  // QZ_GUI_QZSPECIALCONTROLS_H
