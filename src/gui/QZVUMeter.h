#ifndef QZ_GUI_QZVUMETER_H
#define QZ_GUI_QZVUMETER_H

// The skinned level meter. The level style shows a level in dB on the shared level scale
// with a lit image (a colour gradient or a region of the skin picture), a bar that rises at
// once and falls two pixels an update, and a peak hold; the indicator style shows a value
// 0..100 as a bar of alternate lines. It takes no input.
//
// Threads: main thread only; the display tick pushes the levels.

#include <wx/bitmap.h>
#include <wx/colour.h>
#include <wx/dcmemory.h>

#include <memory>

#include "gui/QZCustomControl.h"

class CQZVUMeter : public QZCustomControl {
 public:
  // The scale and the gradient hold this many pixels; longer meters light only these.
  static constexpr int kTableSize = 300;

  CQZVUMeter(wxWindow* parent, int actionId, int deck);
  ~CQZVUMeter() override;

  void RefreshCoordinates(CQZParameterList* params) override;
  void ExecuteAction(int, int, int, int, int, int, int, int, int, int, wchar_t, int) override {}
  void UpdateCanvas() override;

  void UpdateColors();
  // Moves the level style's bar and peak on; the control is repainted only when either
  // moved on screen.
  void SetValueDB(float dB);
  float GetValueDB() const { return level_ - 9.0f; }
  // 0..100; the value already shown is not drawn again.
  void SetValue(int value);
  int GetValue() const { return value_; }

  int IsLevelStyle() const { return levelStyle_; }
  int IsHorizontal() const { return horizontal_; }
  int GetShownLength() const { return shownLength_; }
  int GetPeak() const { return peak_; }
  // The meter's length limited to the scale.
  int GetScaleLength() const;

 private:
  // What the level style shows: the lit length and the peak position.
  struct ShownLevel {
    int lit;
    int peak;
    bool operator==(const ShownLevel& o) const { return lit == o.lit && peak == o.peak; }
    bool operator!=(const ShownLevel& o) const { return !(*this == o); }
  };
  ShownLevel Shown() const;
  void UpdateCanvasOld();
  // Moves the bar's fall and the peak hold on by one update of the level.
  void StepLevel();
  // Draws the bar and the peak as they stand onto the canvas.
  void PaintLevel();
  // The meter's length: its width when horizontal, else its height.
  int Length() const { return horizontal_ ? width_ : height_; }
  // A one-pixel row (vertical meter) or column (horizontal) at position i of the meter,
  // copied from the lit image.
  void CopyLit(int x, int y, int w, int h);

  float level_ = 0.0f;
  int value_ = 0;
  int levelStyle_ = 1;
  int shownLength_ = 23;
  int peak_ = -1;
  int peakCounter_ = 0;
  wxColour colourLow_, colourMid_, colourHigh_;
  wxColour backColourLow_, backColourMid_, backColourHigh_;
  wxColour black_;
  int upX_ = 0, upY_ = 0;
  int horizontal_ = 0;
  int transparent_ = 0;
  int activeUpX_ = -1, activeUpY_ = -1;
  int activeStepSize_ = 1;
  int gradientSplit_ = 0;
  wxColour pixelColours_[kTableSize];
  float levelTable_[kTableSize] = {};
  std::unique_ptr<wxBitmap> meterBitmap_;
  std::unique_ptr<wxMemoryDC> meterDC_;
};

#endif  // QZ_GUI_QZVUMETER_H
