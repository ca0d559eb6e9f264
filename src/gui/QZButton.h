#ifndef QZ_GUI_QZBUTTON_H
#define QZ_GUI_QZBUTTON_H

// The skinned push button and switch. It shows one of six rectangles of the skin picture
// (or, in graphics mode 1, coloured rectangles) with an optional caption, and reports
// mouse, MIDI and keyboard-shortcut input through five callbacks. It keeps no timer: the
// owner of the state it shows sets the switched and lit states from outside.
//
// Threads: main thread only.

#include <wx/colour.h>
#include <wx/font.h>
#include <wx/string.h>

#include "gui/QZCustomControl.h"

class CQZButton : public QZCustomControl {
 public:
  CQZButton(wxWindow* parent, int actionId, int deck, int windowId = -1);
  ~CQZButton() override;

  void RefreshCoordinates(CQZParameterList* params) override;
  void ExecuteAction(int kind, int a2, int x, int y, int button, int key, int modifiers, int m1,
                     int m2, int m3, wchar_t character, int deck) override;
  void UpdateCanvas() override;

  void SetSwitchMode(int mode);
  int GetSwitchMode() const { return switchMode_; }
  // The switched state; a push button placed by a skin always answers 0.
  int GetSwitched() const;
  // Shows a state (fire 0) or acts as if clicked (fire 1); a placed push button only
  // clears its state.
  void SetSwitched(int state, int fire);
  // Holds the lit (over) look whatever the mouse does while on.
  void SetFocusBlocked(int on);
  void SetLabel(const wxString& text) override;
  wxString GetLabel() const override { return label_; }
  int GetHover() const { return hover_; }
  int IsPressed() const { return leftPressed_ || rightPressed_; }

  QZControlCallback OnLeftClick = nullptr;
  QZControlCallback OnLeftUnClick = nullptr;
  QZControlCallback OnRightClick = nullptr;
  QZControlCallback OnRightUnClick = nullptr;
  QZControlCallback OnDoubleClick = nullptr;

 private:
  struct Look {
    int x, y;
    wxColour back, border;
  };
  Look ChooseLook() const;
  void DrawCaption();
  void Toggle();
  void Fire(QZControlCallback callback, int deck) const;
  void Press(int& pressedFlag, QZControlCallback callback, int deck);
  void Release(int& pressedFlag, QZControlCallback callback, int deck);
  // Enter and leave need not redraw when the over picture lies on the up picture's row
  // and the colours are not drawn.
  bool HoverLooksTheSame() const;

  int currentX_ = 0, currentY_ = 0;
  int upX_ = 0, upY_ = 0;
  int overX_ = 0, overY_ = 0;
  int downX_ = 0, downY_ = 0;
  int selX_ = 0, selY_ = 0;
  int overSelX_ = 0, overSelY_ = 0;
  int downSelX_ = 0, downSelY_ = 0;
  int switchMode_ = 0;
  int switched_ = 0;
  int leftPressed_ = 0;
  int rightPressed_ = 0;
  int hover_ = 0;
  int focusBlocked_ = 0;
  int showLabel_ = 0;
  wxColour fontColour_, fontColourPressed_, fontColourSwitched_;
  wxColour backColour_, backColourOver_, backColourDown_, backColourSel_, backColourOverSel_,
      backColourDownSel_;
  wxColour borderColour_, borderColourOver_, borderColourDown_, borderColourSel_,
      borderColourOverSel_, borderColourDownSel_;
  wxFont* font_ = nullptr;
  wxString label_ = "label";
  void* textHandle1_ = nullptr;
  void* textHandle2_ = nullptr;
};

#endif  // QZ_GUI_QZBUTTON_H
