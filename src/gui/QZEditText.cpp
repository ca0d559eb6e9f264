/*
 * Wraps a native text control that fills the skinned control and passes its events to plain
 * callbacks. The outer control reads colours, font and size from the skin parameters and applies
 * them to the field, which stays hidden until the first such refresh. The callbacks live in the
 * field, and the outer setters only store them there. Text and focus state are likewise read back
 * from the field.
 */
#include "gui/QZEditText.h"

#include <string>

#include "common/QZPointerList.h"
#include "gui/QZSkinAttributes.h"

MyTextCtrl::MyTextCtrl(wxWindow* parent, int deck_)
    : wxTextCtrl(parent, wxID_ANY, wxEmptyString, wxPoint(0, 0), wxSize(10, 10),
                 wxBORDER_NONE | wxTE_PROCESS_ENTER | wxTE_PROCESS_TAB | wxWANTS_CHARS),
      deck(deck_) {
  Bind(wxEVT_CHAR, &MyTextCtrl::OnChar, this);
  Bind(wxEVT_TEXT, &MyTextCtrl::OnText, this);
  Bind(wxEVT_SET_FOCUS, &MyTextCtrl::OnSetFocus, this);
  Bind(wxEVT_KILL_FOCUS, &MyTextCtrl::OnKillFocus, this);
}

void MyTextCtrl::OnChar(wxKeyEvent& event) {
  // A callback takes over the key completely; without one the event is skipped so that the native
  // control inserts the character.
  if (keyTyped) {
    keyTyped(event);
  } else {
    event.Skip();
  }
}

void MyTextCtrl::OnText(wxCommandEvent&) {
  if (captionChanged) captionChanged(GetValue(), nullptr, deck);
}

void MyTextCtrl::OnSetFocus(wxFocusEvent& event) {
  // The callback runs before the flag changes, so GetIsFocused still returns 0 inside it, and
  // still 1 in the one for lost focus.
  if (focusChanged) focusChanged(1, 0, -1);
  focused = 1;
  // The toolkit's own focus handling needs the event as well, so it is passed on.
  event.Skip();
}

void MyTextCtrl::OnKillFocus(wxFocusEvent& event) {
  if (focusChanged) focusChanged(0, 0, -1);
  focused = 0;
  event.Skip();
}

CQZEditText::CQZEditText(wxWindow* parent, int actionId, int deck)
    : QZCustomControl(parent, wxPoint(0, 0), wxSize(10, 10), actionId, deck, wxWANTS_CHARS, -1) {
  field_ = new MyTextCtrl(this, deck);
  field_->Hide();
  // ChangeValue, unlike SetValue, sends no text event.
  field_->ChangeValue("string");
  RefreshCoordinates(nullptr);
}

CQZEditText::~CQZEditText() {
  placed_ = 0;
  delete font_;
}

void CQZEditText::RefreshCoordinates(CQZParameterList* params) {
  // The constructor's null call ends here, leaving the field hidden and unstyled.
  if (!params) return;
  QZCustomControl::RefreshCoordinates(params);
  backColour_ = ReadSkinColour(*params, "backcolor");
  fontColour_ = ReadSkinColour(*params, "fontcolor");
  fontSize_ = params->GetInt("fontsize");
  const QZFontStyle style = ReadSkinFontStyle(*params);
  const std::string name = ReadSkinText(*params, "fontname");
  // The field holds its own reference to the font data it was given, so the old wxFont object can
  // go before the new one is set.
  delete font_;
  font_ = new wxFont(
      GetFontNameAndPointSize(name.c_str(), fontSize_, style.italic, style.underline, style.bold));
  placed_ = 1;

  const wxColour back = DrawableColour(backColour_);
  const wxColour fore = DrawableColour(fontColour_);
  // Freezing holds back repaints, so size, font and colours appear together at Thaw.
  field_->Freeze();
  field_->SetSize(0, 0, params->GetInt("width"), params->GetInt("height"));
  field_->SetDefaultStyle(wxTextAttr(fore, back, *font_));
  field_->SetFont(*font_);
  field_->SetBackgroundColour(back);
  field_->SetBackgroundStyle(wxBG_STYLE_COLOUR);
  field_->SetForegroundColour(fore);
  field_->Thaw();
  Refresh();
  Show();
  field_->Refresh();
  field_->Show();
}

void CQZEditText::SetCaption(const wxString& text) {
  field_->SetValue(text);
}

wxString CQZEditText::GetCaption() const {
  return field_->GetValue();
}

int CQZEditText::GetIsFocused() const {
  return field_->focused;
}

void CQZEditText::SetFocus() {
  field_->SetFocus();
}

void CQZEditText::SetOnCaptionChange(QZCaptionChangeCallback callback) {
  field_->captionChanged = callback;
}

void CQZEditText::SetOnFocusChange(QZControlCallback callback) {
  field_->focusChanged = callback;
}

void CQZEditText::SetOnCharCallback(QZKeyEventCallback callback) {
  field_->keyTyped = callback;
}
