#ifndef QZ_GUI_QZEDITTEXT_H
#define QZ_GUI_QZEDITTEXT_H

// A text entry field: a native text control hosted inside a skinned control (the search
// field, the confirmation dialog's entry). The native field draws and takes input itself;
// the owner hears of text changes, focus changes and typed keys through callbacks.
//
// Threads: main thread only.

#include <wx/colour.h>
#include <wx/font.h>
#include <wx/textctrl.h>

#include "gui/QZCustomControl.h"

// The field's text changed: (text, context, deck); context is null.
typedef void (*QZCaptionChangeCallback)(const wxString& text, void* context, int deck);
// A key typed in the field; the field inserts it only when the callback skips the event.
typedef void (*QZKeyEventCallback)(wxKeyEvent& event);

class MyTextCtrl : public wxTextCtrl {
 public:
  MyTextCtrl(wxWindow* parent, int deck);

  QZCaptionChangeCallback captionChanged = nullptr;
  QZControlCallback focusChanged = nullptr;  // (1 gained or 0 lost, 0, -1)
  QZKeyEventCallback keyTyped = nullptr;
  int deck = -1;
  int focused = 0;

 private:
  void OnChar(wxKeyEvent& event);
  void OnText(wxCommandEvent& event);
  void OnSetFocus(wxFocusEvent& event);
  void OnKillFocus(wxFocusEvent& event);
};

class CQZEditText : public QZCustomControl {
 public:
  CQZEditText(wxWindow* parent, int actionId, int deck);
  ~CQZEditText() override;

  void RefreshCoordinates(CQZParameterList* params) override;
  void ExecuteAction(int, int, int, int, int, int, int, int, int, int, wchar_t, int) override {}
  void UpdateCanvas() override {}
  // The native field draws itself: the frame leaves this control and its field to the
  // toolkit, or the control's empty canvas would be all that shows.
  bool DrawInParentFrame(cairo_t*) override { return false; }

  // Replaces the text; the caption-change callback runs as for typing.
  void SetCaption(const wxString& text);
  wxString GetCaption() const;
  int GetIsFocused() const;
  void SetFocus() override;
  void SetOnCaptionChange(QZCaptionChangeCallback callback);
  void SetOnFocusChange(QZControlCallback callback);
  void SetOnCharCallback(QZKeyEventCallback callback);
  MyTextCtrl* GetField() const { return field_; }

 private:
  MyTextCtrl* field_ = nullptr;  // a child window, destroyed with the control
  int fontSize_ = 0;
  wxColour backColour_, fontColour_;
  wxFont* font_ = nullptr;
};

#endif  // QZ_GUI_QZEDITTEXT_H
