#ifndef QZ_GUI_QZSTATICTEXT_H
#define QZ_GUI_QZSTATICTEXT_H

// A skinned text label: a caption over the skin picture or a colour, with its own font,
// colours and alignment. A caption wider than the label can scroll back and forth (the
// marquee), one step each display tick.
//
// Threads: main thread only; the display tick drives the marquee.

#include <wx/colour.h>
#include <wx/font.h>
#include <wx/pen.h>
#include <wx/string.h>

#include "gui/QZCanvasCairo.h"
#include "gui/QZCustomControl.h"

class CQZStaticText : public QZCustomControl {
 public:
  // Ticks the marquee rests at each end.
  static constexpr int kPauseTicks = 30;

  CQZStaticText(wxWindow* parent, int actionId, int deck);
  ~CQZStaticText() override;

  void RefreshCoordinates(CQZParameterList* params) override;
  void ExecuteAction(int kind, int a2, int x, int y, int button, int key, int modifiers, int m1,
                     int m2, int m3, wchar_t character, int deck) override;
  void UpdateCanvas() override;

  // Measures the text and restarts the marquee; repainted only when what shows changed.
  void SetCaption(const wxString& text);
  wxString GetCaption() const { return caption_; }
  void SetAllowScrolling(int allow);
  // One step of the marquee; a step that pauses repaints nothing.
  void ScrollTimerTick();

  int GetAlignment() const { return alignment_; }
  int IsScrolling() const { return scrollingActive_; }
  int GetOffset() const { return offset_; }
  int GetDirection() const { return direction_; }
  int GetPasses() const { return passes_; }
  int GetPauseCounter() const { return pauseCounter_; }
  int GetTextWidth() const { return textWidth_; }

  QZControlCallback OnLeftClick = nullptr;
  QZControlCallback OnLeftUnClick = nullptr;
  QZControlCallback OnRightClick = nullptr;
  QZControlCallback OnRightUnClick = nullptr;

 private:
  // What the drawing shows of the text.
  struct Shown {
    wxString caption;
    int offset;
    int alignment;
    int textWidth;
    bool operator!=(const Shown& o) const {
      return offset != o.offset || alignment != o.alignment || textWidth != o.textWidth ||
             caption != o.caption;
    }
  };
  Shown ShownNow() const;
  // Sets textWidth_ and textHeight_ from the caption in the font on the canvas.
  void Measure();
  void Fire(QZControlCallback callback, int deck) const;

  int upX_ = 0, upY_ = 0;
  int transparent_ = 0;
  int borderVisible_ = 0;
  int fontSize_ = 0;
  wxColour backColour_, fontColour_;
  wxColour borderColour_;
  wxFont* font_ = nullptr;
  wxString caption_;
  wxBrush backBrush_;
  wxPen fontPen_, backPen_;
  int alignment_ = 0;
  int skinAlignment_ = 0;
  int textWidth_ = 0, textHeight_ = 0;
  // textWidth_ and textHeight_ are the caption's extent in the current font on the canvas.
  bool measured_ = false;
  // The caption as laid out for the canvas in font_.
  QZTextLayout layout_;
  void* textHandle1_ = nullptr;
  void* textHandle2_ = nullptr;
  int scrollingAllowed_ = 0;
  int scrollingActive_ = 0;
  int offset_ = 0;
  int direction_ = 0;
  int step_ = 1;
  int passes_ = 0;
  int pauseLength_ = kPauseTicks;
  int pauseCounter_ = -1;
};

#endif  // QZ_GUI_QZSTATICTEXT_H
