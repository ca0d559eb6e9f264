#ifndef QZ_GUI_QZSLIDER_H
#define QZ_GUI_QZSLIDER_H

// The skinned continuous control: vertical and horizontal faders and rotary knobs. It holds
// an integer position in a range, takes mouse drags, MIDI controllers and notes and two
// keyboard shortcuts, and reports every change through its callbacks. A fader can show the
// loaded track's waveform overview, its cue and loop markers and a two-channel level meter
// inside its track; a knob is a film strip of the skin picture or a drawn pointer.
// QZSlider.cpp holds the value model and the input, QZSliderDrawing.cpp the drawing.
//
// Threads: main thread only; positions and levels from other threads reach the slider
// through the display tick.

#include <wx/bitmap.h>
#include <wx/colour.h>
#include <wx/dcmemory.h>
#include <wx/font.h>

#include <limits>
#include <memory>
#include <vector>

#include "dsp/QZSoundCore.h"
#include "dsp/QZTrackMarker.h"
#include "gui/QZCustomControl.h"

class CQZSlider : public QZCustomControl {
 public:
  // The in-track meter's scale holds this many pixels; longer tracks light only these.
  static constexpr int kMeterTableSize = 320;

  CQZSlider(wxWindow* parent, int actionId, int deck);
  ~CQZSlider() override;

  void RefreshCoordinates(CQZParameterList* params) override;
  void ExecuteAction(int kind, int a2, int x, int y, int button, int key, int modifiers, int m1,
                     int m2, int m3, wchar_t character, int deck) override;
  void UpdateCanvas() override;
  void OnMouseCaptureLost(wxMouseCaptureLostEvent& event) override;
  // The fader's setter of the raw value (what the cursor shows).
  virtual void FSetPosition(int rawValue, int fire);

  // Clamps into the range; a fader held by the user ignores the call. The change handlers
  // run on every call; the control is repainted only when its cursor moved.
  void SetPos(int position, int fire);
  int GetPos() const;
  void SetMin(int minimum);
  void SetMax(int maximum);
  int GetMin() const { return minimum_; }
  int GetMax() const { return maximum_; }

  // The in-track meter's two levels in dB; repainted only when a bar or peak moved.
  void SetValueDB(float leftDB, float rightDB);
  // The track's waveform stripe behind the cursor; null restores the plain track.
  void UpdateAudioDisplayData(const float* levels, int count);
  // The markers shown with the next drawing; null or a count below 1 shows none. A position
  // set where the cursor already is draws them when they changed.
  void UpdateMarkersDisplayData(const TTrackMarker* markers, int count);
  // An anti-aliased line of one pixel over the DC's bitmap (width x height), drawn by cairo.
  static void RenderLineCairo(wxDC* dc, wxBitmap* canvas, double x1, double y1, double x2,
                              double y2, const wxColour& colour, int width, int height);

  // State the owners and the tests read.
  int IsKnob() const { return knob_; }
  int IsHorizontal() const { return horizontal_; }
  int IsDragging() const { return leftDrag_ || rightDrag_; }
  int GetRawValue() const { return rawValue_; }
  int GetCursorPixel() const { return cursorPixel_; }
  double GetAngle() const { return angle_; }
  int GetRotation() const { return rotation_; }
  int GetHover() const { return hover_; }
  // The film-strip frame drawn last; -1 before any.
  int GetDrawnFrame() const { return drawnFrame_; }
  int GetMeterLength() const;
  int GetShownHeight(int channel) const { return shownHeight_[channel & 1]; }
  float GetPeak(int channel) const { return peak_[channel & 1]; }
  bool HasOverview() const { return overviewBitmap_ != nullptr; }
  int GetMarkerCount() const { return static_cast<int>(markers_.size()); }

  QZControlCallback OnChange = nullptr;
  QZControlCallback OnChangeFired = nullptr;
  QZControlCallback OnLeftUnClick = nullptr;

 private:
  int PositionOfRaw(int raw) const;
  int RawOfPosition(int position) const;
  void Changed(int fire, int deck);
  // Fader: the raw value the cursor pixel stands for.
  int RawFromCursorPixel() const;
  // The fader's cursor pixel for a raw value inside the range (minimum and maximum differ).
  int CursorPixelOf(int raw) const;
  // The fader's canvas already shows raw where it is, and no changed markers wait to be drawn.
  bool ShowsRaw(int raw) const;
  // The value, cursor pixel and knob angle the canvas was last drawn with; none after a
  // new canvas was made.
  struct Drawn {
    int raw = std::numeric_limits<int>::min();
    int pixel = -1;
    double angle = -1.0;
  };
  Drawn drawn_;
  // What the in-track meter shows of each channel: the bar's drawn height and the peak row.
  struct ShownMeter {
    int bar[2];
    int peak[2];
    bool operator!=(const ShownMeter& o) const {
      return bar[0] != o.bar[0] || bar[1] != o.bar[1] || peak[0] != o.peak[0] ||
             peak[1] != o.peak[1];
    }
  };
  ShownMeter ShownMeterState() const;
  int TrackLength() const;
  int CursorLength() const;
  void PressFader(int x, int y, int button);
  void DragFaderTo(int x, int y);
  void PressKnob(int x, int y);
  void DragKnobTo(int x, int y);
  void EndLeftDrag();
  void EndCapture();
  void MidiInput(int status, int value, int deck);
  void ShortcutInput(int slot, int deck);

  // Drawing (QZSliderDrawing.cpp).
  void DrawFader(wxMemoryDC& skin);
  void DrawKnob(wxMemoryDC& skin);
  void DrawFilmFrame(wxMemoryDC& skin, int pictureX, int pictureY);
  void DrawMeter(wxMemoryDC& skin);
  void DrawMarkers();
  void ResetMeter();
  void BuildMeterTable();
  void RenderOverview(const float* levels, int count);
  void DropOverview();

  int capturedLost_ = 0;
  int keyboardSteps_ = 20;
  int cursorSize_ = 0;
  int dragStartX_ = 0, dragStartY_ = 0;
  int radius_ = 0;
  int useLine_ = 0;
  int lineWidth_ = 1;
  int reversed_ = 0;
  double angle_ = 0;
  double dragStartAngle_ = 0;
  wxColour cursorColour_, focusedCursorColour_, backColour_, backColourOver_, sliderColour_,
      sliderColourOver_;
  int knob_ = 0;
  int horizontal_ = 1;
  int minimum_ = 0;
  int maximum_ = 100;
  // Markers given since the last drawing of the fader.
  bool markersChanged_ = false;
  int rawValue_ = 0;
  int savedPosition_ = 0;
  int cursorPixel_ = 0;
  int grabOffset_ = 0;
  int cursorAlpha_ = 255;
  int upX_ = 0, upY_ = 0, overX_ = 0, overY_ = 0;
  int cursorWidth_ = 0, cursorHeight_ = 0;
  int cursorUpX_ = 0, cursorUpY_ = 0, cursorOverX_ = 0, cursorOverY_ = 0;
  int positions_ = 0, rotation_ = 270, spaceBetweenPositions_ = 0, aliasing_ = 1;
  int continuous_ = 0;
  int leftDrag_ = 0, rightDrag_ = 0, hover_ = 0;

  // Drawing state.
  int backgroundX_ = 0, backgroundY_ = 0;
  int cursorPictureX_ = 0, cursorPictureY_ = 0;
  int cursorX_ = 0, cursorY_ = 0;
  int drawnFrame_ = -1;
  std::unique_ptr<wxBitmap> overviewBitmap_;
  std::unique_ptr<wxMemoryDC> overviewDC_;
  wxColour overviewColour_;
  int overviewEnabled_ = 0;
  std::vector<TTrackMarker> markers_;
  std::unique_ptr<wxFont> markerFont_;
  int meterEnabled_ = 0;
  int meterPictureX_ = 0, meterPictureY_ = 0;
  int meterOffsetBegin_ = 0, meterOffsetEnd_ = 0;
  float granularity_ = 1.0f;
  float level_[2] = {0, 0};
  int shownHeight_[2] = {0, 0};
  float peak_[2] = {-1, -1};
  float peakCounter_[2] = {0, 0};
  float levelTable_[kMeterTableSize] = {};
};

#endif  // QZ_GUI_QZSLIDER_H
