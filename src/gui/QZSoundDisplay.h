#ifndef QZ_GUI_QZSOUNDDISPLAY_H
#define QZ_GUI_QZSOUNDDISPLAY_H

// The waveform display of a deck: the deck's stripe as a view that scrolls around the play
// position, with the cue point, the loop, a fixed position cursor, two zoom boxes, a
// caption and a beat-difference indicator. Presses, motion and MIDI controller changes are
// reported to callbacks the application core binds to mouse scratching and zooming.
//
// The waveform and its marks are drawn by cairo into pixel memory through free functions
// over one drawing-state record, so the drawing does not depend on the control class; the
// caption and the indicator are drawn with the canvas DC.
//
// Threads: main thread only. updatePos and the drawing it starts run while the display tick
// holds the deck's display lock, the only time the stripe array may be read: the deck's disk
// thread replaces the array under that lock. A coordinate refresh runs outside that lock, so
// it forgets the stripe pointer and draws background and centre line until the next
// updatePos hands a fresh one.

#include <cairo.h>
#include <wx/colour.h>
#include <wx/font.h>
#include <wx/string.h>

#include <cstdint>
#include <vector>

#include "gui/QZCanvasCairo.h"
#include "gui/QZCustomControl.h"

// The drawing state of one waveform view. Positions are in stripe values (one per 100
// frames); colours are red, green, blue, alpha in 0..1.
struct QZWaveformPrivateData {
  int32_t width;
  int32_t height;
  int32_t vertical;  // 1 when taller than wide: columns run down the y axis
  float* stripes;    // the deck's stripe array, not owned; null without a track
  int32_t position;  // play position; after drawing, the view start
  int32_t length;
  int32_t previousLength;
  int32_t cue;
  int32_t loopActive;
  int32_t loopInArmed;
  int32_t loopStart;
  int32_t loopEnd;
  double speedScale;  // the deck's absolute speed, 1.0 at normal speed
  int32_t viewStartIndex;
  float lastLevel;  // the level found in the previous column, -1 when none
  int32_t zoom;     // stripe values per column at normal speed
  int32_t cursorColumn;
  int32_t hideZoomButtons;
  int32_t hideCursor;
  float dataColour[4];
  float cueColour[4];
  float loopColour[4];
  float cursorColour[4];
  float fontColour[4];
};

// Stripe values above this mark beats; marks above kWaveformShortMarkLevel draw at
// three-quarter height.
constexpr float kWaveformBeatMarkLevel = 50.0f;
constexpr float kWaveformShortMarkLevel = 60.0f;
// The smallest speed scale a view is drawn with: a bend to standstill must not divide by 0.
constexpr double kWaveformMinSpeedScale = 0.01;

void resetWaveformPrivateData(QZWaveformPrivateData* data);
// The waveform columns, one stroked path over the whole long axis; records the view start in
// position and viewStartIndex.
void updateWaveformDisplay(cairo_t* cr, QZWaveformPrivateData* data, int fullRedraw, int clear);
// Cue, loop, cursor and zoom boxes over the waveform of the last updateWaveformDisplay.
void updateWaveformDisplayExtras(cairo_t* cr, QZWaveformPrivateData* data);
// Adds a line across the whole cross axis at a column to the path (x and y swapped when
// vertical).
void DrawDataLineFull_Cairo(cairo_t* cr, QZWaveformPrivateData* data, double column);
// The mark column of a stripe index in the last drawing, as the marks place it.
double WaveformMarkColumn(const QZWaveformPrivateData* data, int index);

class CQZSoundDisplay : public QZCustomControl {
 public:
  typedef void (*ClickCallback)(int vertical, int tag, int deck);
  typedef void (*MoveCallback)(int vertical, int x, int y, int button, int tag, int deck);
  typedef void (*MidiCallback)(int value, int x, int modifiers, int previousValue, int tag,
                               int deck);

  CQZSoundDisplay(wxWindow* parent, int actionId, int deck);
  ~CQZSoundDisplay() override;

  void RefreshCoordinates(CQZParameterList* params) override;
  void ExecuteAction(int kind, int a2, int x, int y, int button, int key, int modifiers, int m1,
                     int m2, int m3, wchar_t character, int deck) override;
  void UpdateCanvas() override;
  void OnMouseCaptureLost(wxMouseCaptureLostEvent& event) override;

  // Draws the view at the play position; only the part of the control whose pixels changed
  // since the last drawing is repainted.
  void updatePos(float* stripes, int position, int length, double speed, int cue, int loopActive,
                 int loopInArmed, int loopStart, int loopEnd);
  void UpdateBeatDifference(float phaseDifference, float second, int third, int fourth, int fifth,
                            int beatInBar);
  void UpdateString(const wxString& text);

  // The length in pixels of the beat-difference bar for a phase difference in beats:
  // negative to the left of the indicator's middle.
  static int BeatBarLength(float phaseDifference);

  // State the owners and the tests read.
  int GetPressState() const { return pressState_; }
  int IsAwaitingUpdate() const { return awaitingUpdate_; }
  int GetLastMidiValue() const { return lastMidiValue_; }
  wxString GetCaption() const { return caption_; }
  wxColour GetDataColour() const { return dataColour_; }
  wxColour GetLoopColour() const { return loopColour_; }
  wxColour GetCueColour() const { return cueColour_; }
  wxColour GetCursorColour() const { return cursorColour_; }
  wxColour GetFontColour() const { return fontColour_; }

  ClickCallback OnLeftClick = nullptr;
  ClickCallback OnLeftUnClick = nullptr;
  MoveCallback OnMove = nullptr;
  MidiCallback OnMIDIControl = nullptr;
  ClickCallback OnDisplayFunction = nullptr;

  // The drawing state; the application core sets and changes its zoom.
  QZWaveformPrivateData waveformData;

 private:
  // What the canvas DC draws over the waveform's pixels.
  struct Overlay {
    int hideText;
    int beatDiffVisible;
    int beatBar;
    int beatInBar;
    wxString caption;
    bool operator!=(const Overlay& o) const {
      return hideText != o.hideText || beatDiffVisible != o.beatDiffVisible ||
             beatBar != o.beatBar || beatInBar != o.beatInBar || caption != o.caption;
    }
  };
  Overlay OverlayNow() const;
  // The stripe values the view at the handed position reads, within the track.
  struct StripeSpan {
    size_t first = 0;
    size_t count = 0;
  };
  StripeSpan SpanInView() const;
  // Repaints what differs from the drawing last shown and keeps the new one.
  void RefreshChangedPart();
  // The bounds of the pixels that differ from the drawing last shown; empty when none does.
  wxRect ChangedPixels() const;
  void FreeDrawing();
  bool MakeDrawing();
  void DrawBeatDifference();
  // Draws a caption or beat number over the waveform in the display's font.
  void DrawLabel(const wxString& text, const wxColour& colour, int x, int y);
  void CallDisplayFunction(int function, int deck);
  // The zoom box (1 or 2) under a point, 0 for none.
  int ZoomBoxAt(int x, int y) const;

  wxColour dataColour_, loopColour_, cueColour_, cursorColour_, fontColour_;
  // Set by a coordinate refresh, cleared by updatePos.
  int awaitingUpdate_ = 1;
  int lastMidiValue_ = -1;
  int pressState_ = 0;
  int pictureX_ = 0, pictureY_ = 0;
  int beatDiffVisible_ = 0;
  int beatDiffX_ = 0, beatDiffY_ = 0;
  float phaseDifference_ = 0, beatSecond_ = 0;
  int beatThird_ = 0, beatFourth_ = 0, beatFifth_ = 0;
  int beatInBar_ = 0;
  int fontSize_ = 0;
  int hideText_ = 0;
  wxFont* font_ = nullptr;
  // The caption and the beat numbers as drawn in font_.
  QZTextPictures labels_;
  wxString caption_;
  void* textHandle1_ = nullptr;
  void* textHandle2_ = nullptr;
  cairo_t* cairo_ = nullptr;
  cairo_surface_t* surface_ = nullptr;
  uint8_t* workPixels_ = nullptr;
  uint8_t* backgroundPixels_ = nullptr;
  uint8_t* outputPixels_ = nullptr;
  int bytesPerPixel_ = 4;
  int bufferSize_ = 0;
  // The waveform's pixels and overlay as last shown; empty until the first drawing.
  std::vector<uint8_t> shownPixels_;
  // The stripe values in view when the view was last drawn.
  std::vector<float> shownStripe_;
  Overlay shownOverlay_{};
  // The drawing state as the last updatePos left it before drawing.
  QZWaveformPrivateData handed_{};
};

#endif  // QZ_GUI_QZSOUNDDISPLAY_H
