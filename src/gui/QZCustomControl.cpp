/*
 * Keeps the picture of a skin control in a memory bitmap and turns mouse and key events into one
 * action call. The event handlers decode the input and pass it to EmulateAction, which runs
 * ExecuteAction or, in learn mode, at most takes the focus. A change of state goes through Redraw,
 * which has the canvas drawn anew and then asks for a paint; painting copies the canvas into the
 * parent's frame or the toolkit's own. The learn focus is one action and deck pair shared by the
 * controls, and nothing is painted while placed_ is 0.
 */
#include "gui/QZCustomControl.h"

#include <wx/dcclient.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cwctype>
#include <iterator>

#include "common/QZPointerList.h"
#include "gui/QZAppServices.h"
#include "gui/QZCanvasCairo.h"
#include "gui/QZChildDrawing.h"
#include "gui/QZDragAndDrop.h"
#include "gui/QZGraphicsSystem.h"

wxIMPLEMENT_ABSTRACT_CLASS(QZCustomControl, wxControl);

// The control that learns the next shortcut, as an action and a deck common to all controls; -1 in
// both means none.
int QZCustomControl::focusedActionId_ = -1;
int QZCustomControl::focusedDeck_ = -1;

namespace {

// Names of the toolkit's special key codes (wx 3.2), by range.
const char* const kKeyNames300[] = {
    "Start",   "LeftButton", "RightButton", "Cancel",   "MiddleButton", "Clear",
    "Shift",   "Alt",        "Control",     "Menu",     "Pause",        "Capital",
    "End",     "Home",       "Left",        "Up",       "Right",        "Down",
    "Select",  "Print",      "Execute",     "Snapshot", "Insert",       "Help"};
const char* const kKeyNames334[] = {"NMultiply", "Add", "Separator", "Substract", "Decimal",
                                    "Divide"};
const char* const kKeyNames364[] = {"NumLock", "Scroll", "PageUp", "PageDown"};
// The leading N keeps the numeric pad apart from the main keys: WXK_NUMPAD_HOME gives NHome,
// WXK_HOME gives Home.
const char* const kKeyNames368[] = {
    "NSpace",  "NTab",      "NEnter",   "NF1",       "NF2",     "NF3",       "NF4",
    "NHome",   "NLeft",     "NUp",      "NRight",    "NDown",   "NPageUp",   "NPageDown",
    "NEnd",    "NBegin",    "NInsert",  "NDelete",   "NEqual",  "NMultiply", "NAdd",
    "NSeparator", "NSubstract", "NDecimal", "NDivide"};
const char* const kKeyNames393[] = {"WinLeft", "WinRight", "WinMenu"};
// KeyName indexes these tables by the distance from a range's first code, so a missing name would
// shift the later ones and read past the end. The checks compare counts only: the order must be
// kept by hand.
static_assert(std::size(kKeyNames300) == WXK_HELP - WXK_START + 1);
static_assert(std::size(kKeyNames334) == WXK_DIVIDE - WXK_MULTIPLY + 1);
static_assert(std::size(kKeyNames364) == WXK_PAGEDOWN - WXK_NUMLOCK + 1);
static_assert(std::size(kKeyNames368) == WXK_NUMPAD_DIVIDE - WXK_NUMPAD_SPACE + 1);
static_assert(std::size(kKeyNames393) == WXK_WINDOWS_MENU - WXK_WINDOWS_LEFT + 1);

// Single codes are tried first, then the ranges, then the character, so a key with a name is not
// shown as the character it types. Code 65 is in no range and shows its character; if that is null
// too, the name is empty.
wxString KeyName(wchar_t character, int keyCode) {
  switch (keyCode) {
    case 0: return "nul";
    case 8: return "Back";
    case 9: return "Tab";
    case 13: return "Enter";
    case 27: return "Esc";
    case 32: return "Space";
    case 127: return "Delete";
    default: break;
  }
  // Control codes are shown as their letter: 3 + 64 = 67, which is C. Codes 8, 9 and 13 do not get
  // here, because the switch has named them.
  if (keyCode >= 1 && keyCode <= 26) return wxString(wxUniChar(keyCode + 64));
  if (keyCode >= WXK_SPECIAL1 && keyCode <= WXK_SPECIAL20) {
    return wxString::Format("Special%02d", keyCode - WXK_SPECIAL1 + 1);
  }
  if (keyCode >= WXK_START && keyCode <= WXK_HELP) return kKeyNames300[keyCode - WXK_START];
  if (keyCode >= WXK_NUMPAD0 && keyCode <= WXK_NUMPAD9) {
    return wxString::Format("N%d", keyCode - WXK_NUMPAD0);
  }
  if (keyCode >= WXK_MULTIPLY && keyCode <= WXK_DIVIDE) return kKeyNames334[keyCode - WXK_MULTIPLY];
  if (keyCode >= WXK_F1 && keyCode <= WXK_F24) return wxString::Format("F%d", keyCode - WXK_F1 + 1);
  if (keyCode >= WXK_NUMLOCK && keyCode <= WXK_PAGEDOWN) {
    return kKeyNames364[keyCode - WXK_NUMLOCK];
  }
  if (keyCode >= WXK_NUMPAD_SPACE && keyCode <= WXK_NUMPAD_DIVIDE) {
    return kKeyNames368[keyCode - WXK_NUMPAD_SPACE];
  }
  if (keyCode >= WXK_WINDOWS_LEFT && keyCode <= WXK_WINDOWS_MENU) {
    return kKeyNames393[keyCode - WXK_WINDOWS_LEFT];
  }
  return character ? wxString(wxUniChar(static_cast<unsigned>(character))) : wxString();
}

// Mouse and key events both derive from wxKeyboardState, so clicks and keys carry the same bits.
int ModifierBits(const wxKeyboardState& state) {
  int bits = 0;
  // The Ctrl key of this system is the Command key of the shortcuts.
  if (state.ControlDown()) bits |= kQZModCommand;
  if (state.AltDown()) bits |= kQZModAlt;
  if (state.ShiftDown()) bits |= kQZModShift;
  return bits;
}

// Motion, enter, leave and wheel events have no button and give 0, as do the side buttons;
// OnMouseEvent relies on that to tell them from clicks.
int ToolkitButton(const wxMouseEvent& event) {
  switch (event.GetButton()) {
    case wxMOUSE_BTN_LEFT: return 1;
    case wxMOUSE_BTN_MIDDLE: return 2;
    case wxMOUSE_BTN_RIGHT: return 3;
    default: return 0;
  }
}

// Must run while the focus pair still names the old control: its callers change the pair
// afterwards and reset the learn slot last.
void LearningFocusChanged() {
  GetAppServices().checkIfNoteShouldBeInToggledMode();
}

// A newly focused control starts at index 0 instead of the index reached on the one before.
void ResetKbLearnSlot() {
  GetAppServices().setKbCurrentIndex(0);
}

// A paint event is made only by the toolkit; a control that sends its own copies this one.
const wxPaintEvent& PaintEventPrototype() {
  // Made once through the toolkit's class information and never freed. It knows no control, so
  // DrawInParentFrame sets the sender and the id on its copy.
  static const wxPaintEvent* prototype =
      static_cast<wxPaintEvent*>(wxCLASSINFO(wxPaintEvent)->CreateObject());
  return *prototype;
}

}  // namespace

// The steps are ordered: the background style is chosen before the native window exists, and
// LetParentFramesDraw comes after Create, since it registers nothing for a control that has no
// widget yet.
QZCustomControl::QZCustomControl(wxWindow* parent, wxPoint pos, wxSize size, int actionId,
                                 int deck, long style, int windowId)
    : width_(size.x), height_(size.y), actionId_(actionId), deck_(deck) {
  std::fill(std::begin(keyCharacters_), std::end(keyCharacters_), L' ');
  SetBackgroundStyle(wxBG_STYLE_PAINT);
  Create(parent, windowId, pos, size, style | wxBORDER_NONE | wxCLIP_CHILDREN);
  Hide();
  MakeCanvas();
  LetParentFramesDraw(*this, *this);

  for (const wxEventTypeTag<wxMouseEvent>& type :
       {wxEVT_LEFT_DOWN, wxEVT_LEFT_UP, wxEVT_LEFT_DCLICK, wxEVT_MIDDLE_DOWN, wxEVT_MIDDLE_UP,
        wxEVT_MIDDLE_DCLICK, wxEVT_RIGHT_DOWN, wxEVT_RIGHT_UP, wxEVT_RIGHT_DCLICK, wxEVT_MOTION,
        wxEVT_ENTER_WINDOW, wxEVT_LEAVE_WINDOW, wxEVT_MOUSEWHEEL}) {
    Bind(type, &QZCustomControl::OnMouseEvent, this);
  }
  Bind(wxEVT_CHAR, &QZCustomControl::OnChar, this);
  Bind(wxEVT_PAINT, &QZCustomControl::OnPaint, this);
  // Taking the event without doing anything keeps the background from being wiped just before the
  // canvas covers it, which would flicker.
  Bind(wxEVT_ERASE_BACKGROUND, [](wxEraseEvent&) {});
  Bind(wxEVT_SET_FOCUS, &QZCustomControl::OnSetFocus, this);
  Bind(wxEVT_KILL_FOCUS, &QZCustomControl::OnKillFocus, this);
  Bind(wxEVT_MOUSE_CAPTURE_LOST,
       [this](wxMouseCaptureLostEvent& event) { OnMouseCaptureLost(event); });
}

QZCustomControl::~QZCustomControl() {
  // Comes first, while the widget still exists: the widget is the key of the registration, and a
  // frame of the parent would otherwise call into a destroyed control.
  StopParentFramesDrawing(*this);
  // A paint that arrives during the rest of the teardown now returns at once.
  placed_ = 0;
  FreeCanvas();
  delete labelFont_;
  // The tables must not keep a control that no longer exists.
  for (QZCustomControl*& entry : QZBaseWindow::Controls) {
    // The entry is nulled, not removed, so the others keep their positions; whoever reads the
    // table must expect null.
    if (entry == this) entry = nullptr;
  }
  for (QZCustomControl*& entry : QZBaseWindow::extraControls) {
    if (entry == this) entry = nullptr;
  }
}

// The first call asks the toolkit and later calls of any control copy that answer, so a change of
// theme in between is not seen.
wxVisualAttributes QZCustomControl::GetDefaultAttributes() const {
  // Kept for the life of the process: it must not be freed after the toolkit.
  static const wxVisualAttributes* shared =
      new wxVisualAttributes(wxControl::GetDefaultAttributes());
  return *shared;
}

// Each side must be from 1 to kQZMaxCanvasSide; a width of 0 takes the same error path as one too
// large. On failure canvas_ stays null, which painting tests for. An earlier canvas must be freed
// first, because the pointer is overwritten.
void QZCustomControl::MakeCanvas() {
  if (width_ >= 1 && height_ >= 1 && width_ <= kQZMaxCanvasSide && height_ <= kQZMaxCanvasSide) {
    canvas_ = new wxBitmap(width_, height_, 24);
    if (canvas_->IsOk()) {
      canvasDC_.SelectObject(*canvas_);
      return;
    }
    delete canvas_;
    canvas_ = nullptr;
  }
  std::fputs("very big error \n\n", stdout);
  std::fflush(stdout);
}

void QZCustomControl::AddChild(wxWindowBase* child) {
  wxControl::AddChild(child);
  // The parent is told after the base class has linked the child, so that a walk started again can
  // find it. Other kinds of parent fail the cast and are skipped.
  if (auto* walk = dynamic_cast<QZNarrowIdleWalk*>(GetParent())) walk->RestartIdleWalk();
}

void QZCustomControl::FreeCanvas() {
  if (!canvas_) return;
  // The bitmap has to leave the DC before it is deleted: a memory DC must not hold a bitmap that
  // is gone.
  canvasDC_.SelectObject(wxNullBitmap);
  delete canvas_;
  canvas_ = nullptr;
}

void QZCustomControl::RefreshCoordinates(CQZParameterList* params) {
  if (!params) return;
  // Frozen until the end, so that size, place and canvas change in one step on the screen. The
  // window gets clamped sizes while width_ and height_ keep the skin's values, from which
  // MakeCanvas decides whether a canvas can exist. The new canvas is not filled here.
  Freeze();
  width_ = params->GetInt("width");
  height_ = params->GetInt("height");
  graphicsMode_ = params->GetInt("graphics_mode");
  SetSize(std::clamp(width_, 0, kQZMaxCanvasSide), std::clamp(height_, 0, kQZMaxCanvasSide));
  Move(params->GetInt("posx"), params->GetInt("posy"));
  FreeCanvas();
  MakeCanvas();
  placedInCurrentSkin = 1;
  Thaw();
}

// The base control answers no input; EmulateAction comes here only outside learn mode.
void QZCustomControl::ExecuteAction(int, int, int, int, int, int, int, int, int, int, wchar_t,
                                    int) {}

// wxWidgets requires a window that captures the mouse to handle the loss of the capture, even when
// there is nothing to undo.
void QZCustomControl::OnMouseCaptureLost(wxMouseCaptureLostEvent&) {}

void QZCustomControl::Redraw() {
  // The canvas must be updated first: a paint only copies it, so Refresh alone would show the old
  // picture again.
  UpdateCanvas();
  Refresh(false);
}

void QZCustomControl::CallSizeOrLookChanged(int value) {
  if (sizeOrLookChanged_) sizeOrLookChanged_(value, tag_, deck_);
}

void QZCustomControl::SetDoubleClickAllowed(int allowed, int second) {
  doubleClickAllowed_ = allowed;
  secondDoubleClickFlag_ = second;
}

void QZCustomControl::LeaveLearningFocus() {
  // Only the control whose action holds the learn focus gives it up. If another control has taken
  // the pair already, a late loss of focus here must not clear it.
  if (focusedActionId_ != actionId_ || deck_ == 0) return;
  LearningFocusChanged();
  focusedActionId_ = -1;
  focusedDeck_ = -1;
  ResetKbLearnSlot();
}

void QZCustomControl::SetLearnMode(int on) {
  // A control without shortcuts cannot enter learn mode. If its counts fell to 0 while it was
  // learning, the next call takes it out, whatever `on` says.
  if (kbShortcutCount_ > 0 || midiShortcutCount_ > 0) {
    learnMode_ = on;
    Redraw();
    return;
  }
  if (!learnMode_) return;
  learnMode_ = 0;
  LeaveLearningFocus();
  Redraw();
}

void QZCustomControl::SetTotalShortcutsMIDI(int n) { midiShortcutCount_ = std::clamp(n, 0, 1); }

void QZCustomControl::SetTotalShortcutsKB(int n) {
  // The clamp keeps the loop and the later slot checks inside the arrays. Slots below the new
  // count are emptied, those already learnt too, so the count must be set before the shortcuts.
  kbShortcutCount_ = std::clamp(n, 0, kQZKeyboardShortcutSlots);
  for (int slot = 0; slot < kbShortcutCount_; ++slot) {
    keyCodes_[slot] = 0;
    keyModifiers_[slot] = 0;
    keyCharacters_[slot] = L' ';
  }
}

// A negative number means no MIDI shortcut, and the overlay then draws no label for it. Shortcuts
// are visible only in learn mode, hence the conditional redraw.
void QZCustomControl::SetMIDIShortcut(int channel, int isNote, int number, int toggled) {
  midiChannel_ = channel;
  midiIsNote_ = isNote;
  midiNumber_ = number;
  midiToggled_ = toggled;
  if (learnMode_) Redraw();
}

void QZCustomControl::GetMIDIShortcut(int& channel, int& isNote, int& number,
                                      int& toggled) const {
  channel = midiChannel_;
  isNote = midiIsNote_;
  number = midiNumber_;
  toggled = midiToggled_;
}

void QZCustomControl::SetKBShortcut(int slot, int keyCode, int modifiers, wchar_t character) {
  // A slot at or above the count is ignored without notice, so SetTotalShortcutsKB has to come
  // first.
  if (slot < 0 || slot >= kbShortcutCount_) return;
  keyCodes_[slot] = keyCode;
  keyModifiers_[slot] = modifiers;
  keyCharacters_[slot] = character;
  if (learnMode_) Redraw();
}

void QZCustomControl::GetKBShortcut(int slot, int& keyCode, int& modifiers,
                                    wchar_t& character) const {
  if (slot < 0 || slot >= kbShortcutCount_) {
    keyCode = 0;
    modifiers = 0;
    return;
  }
  keyCode = keyCodes_[slot];
  modifiers = keyModifiers_[slot];
  character = keyCharacters_[slot];
}

void QZCustomControl::RunKBShortcut(int slot) {
  // The slot travels in the key argument and -1 fills the mouse fields. Passing through
  // EmulateAction means that a shortcut does nothing in learn mode.
  EmulateAction(kQZInputShortcut, 0, -1, -1, -1, slot, 0, -1, -1, -1, L' ', deck_);
}

void QZCustomControl::EmulateAction(int kind, int a2, int x, int y, int button, int key,
                                    int modifiers, int m1, int m2, int m3, wchar_t character,
                                    int deck) {
  // Mouse, wheel, character and shortcut input all pass this one test. In learn mode, releases,
  // motion and typed characters are dropped, while a press leads through SetFocus to OnSetFocus,
  // which records this control as the learner.
  if (!learnMode_) {
    ExecuteAction(kind, a2, x, y, button, key, modifiers, m1, m2, m3, character, deck);
    return;
  }
  // In learn mode a click only picks the control that learns the next shortcut.
  if (kind == kQZInputPress || kind == kQZInputDoubleClick) SetFocus();
}

void QZCustomControl::SetOnDropCallbacks(QZListElementDropCallback elementCallback,
                                         QZFileDropCallback fileCallback) {
  // One target is made at the first call and used again. SetDropTarget gives it to the window, so
  // the destructor does not delete it. A null callback leaves the earlier one in place, and the
  // two can be set by separate calls.
  if (!dropTarget_) {
    dropTarget_ = new CQZDropTarget(this, deck_);
    SetDropTarget(dropTarget_);
    dropTarget_->AnswerForThePlaceOf(this);
  }
  if (elementCallback) dropTarget_->listElementCallback = elementCallback;
  if (fileCallback) dropTarget_->fileCallback = fileCallback;
}

void QZCustomControl::SetFocusedControlId(int actionId, int deck) {
  // Moves the learn focus only; the keyboard focus is not touched here.
  LearningFocusChanged();
  focusedActionId_ = actionId;
  focusedDeck_ = deck;
  ResetKbLearnSlot();
}

void QZCustomControl::GetFocusedControlId(int& actionId, int& deck) {
  actionId = focusedActionId_;
  deck = focusedDeck_;
}

// ---- Input ----------------------------------------------------------------------------------

void QZCustomControl::OnMouseEvent(wxMouseEvent& event) {
  const int x = event.GetX();
  const int y = event.GetY();
  const int button = ToolkitButton(event);
  const int modifiers = ModifierBits(event);
  auto send = [&](int kind, int sentButton) {
    EmulateAction(kind, 0, x, y, sentButton, -1, modifiers, -1, -1, -1, L' ', deck_);
  };
  if (button >= 1 && button <= 3) {
    // The toolkit reports the second press of a double click as a double click, with no
    // button-down event. With double clicks not allowed it is sent as a press, so two quick clicks
    // give press, release, press, release and none is lost.
    if (event.ButtonDClick()) send(doubleClickAllowed_ ? kQZInputDoubleClick : kQZInputPress, button);
    if (event.ButtonDown()) send(kQZInputPress, button);
    if (event.ButtonUp()) send(kQZInputRelease, button);
    return;
  }
  if (event.Entering()) {
    send(kQZInputEnter, 0);
  } else if (event.Leaving()) {
    send(kQZInputLeave, 0);
  } else if (event.GetEventType() == wxEVT_MOUSEWHEEL) {
    // A page that scrolls takes the wheel over its controls as over itself.
    auto* page = dynamic_cast<QZCustomPanel*>(GetParent());
    if (page && page->TakeWheel(event)) return;
    if (QZMainWindow* main = GetAppServices().getApplicationMainWindow()) {
      // The position is relative to this control; screen coordinates let the main window use it
      // without knowing where the event came from.
      const wxPoint screen = ClientToScreen(event.GetPosition());
      main->OnMouseWheelGeneralCallback(event, screen.x, screen.y);
    }
  } else if (event.GetEventType() == wxEVT_MOTION) {
    send(kQZInputMotion, 0);
  }
}

// OnMouseEvent hands the wheel to the page or the main window and not here, so this serves a
// caller that has chosen this control. The rotation travels in a2, and its sign is the direction.
void QZCustomControl::OnMouseWheelInternal(wxMouseEvent& event) {
  if (event.GetEventType() != wxEVT_MOUSEWHEEL) return;
  EmulateAction(kQZInputWheel, event.GetWheelRotation(), event.GetX(), event.GetY(),
                ToolkitButton(event), -1, 0, -1, -1, -1, L' ', deck_);
}

void QZCustomControl::OnChar(wxKeyEvent& event) {
  // While shortcuts are being learnt, a key is not input for the control. The event is skipped in
  // both cases, so that others can still handle it.
  if (!GetAppServices().learningModeActivated()) {
    int keyCode = 0;
    int modifiers = 0;
    wchar_t character = L' ';
    DecodeKeyEvent(event, keyCode, modifiers, 0, character);
    EmulateAction(kQZInputCharacter, 0, -1, -1, -1, keyCode, modifiers, -1, -1, -1, character,
                  deck_);
  }
  event.Skip();
}

void QZCustomControl::OnSetFocus(wxFocusEvent& event) {
  if (learnMode_) {
    LearningFocusChanged();
    focusedActionId_ = actionId_;
    focusedDeck_ = deck_;
    ResetKbLearnSlot();
  }
  // Set before Redraw, because the learn overlay picks its solid or dotted frame by it.
  hasFocus_ = 1;
  Redraw();
  event.Skip();
}

void QZCustomControl::OnKillFocus(wxFocusEvent& event) {
  hasFocus_ = 0;
  LeaveLearningFocus();
  Redraw();
  event.Skip();
}

void QZCustomControl::DecodeKeyEvent(const wxKeyEvent& event, int& keyCode, int& modifiers,
                                     int upper, wchar_t& character) {
  const wxChar unicode = event.GetUnicodeKey();
  character = unicode == WXK_NONE ? 0 : static_cast<wchar_t>(unicode);
  keyCode = event.GetKeyCode();
  // A character without a usable key code serves as its own code: U+0416 arrives as 1046, which is
  // above 396, and becomes the key code.
  if (keyCode < 1 || static_cast<int>(character) > 396) keyCode = static_cast<int>(character);
  modifiers = ModifierBits(event);
  // Ctrl with a letter arrives as the control code 1..26: the shortcut is the letter.
  if ((modifiers & kQZModCommand) && keyCode >= 1 && keyCode <= 26) {
    // Ctrl+C arrives as 3 and becomes 65 + 3 - 1 = 67, the letter C. The character follows only if
    // it was a control code as well.
    keyCode = 'A' + keyCode - 1;
    if (character >= 1 && character <= 26) character = static_cast<wchar_t>(keyCode);
  }
  // The range leaves the toolkit's special codes from 300 up alone. Code 97 becomes 65, while
  // `character` keeps the case that was typed.
  if (upper && keyCode >= 27 && keyCode <= 127) keyCode = std::towupper(keyCode);
}

int QZCustomControl::GetKeycodeName(wchar_t character, int keyCode, int modifiers,
                                    wxString& out) {
  // The prefixes have a fixed order and the whole text is put in capitals: Alt and Shift with code
  // 9 give ALT+SHIFT+TAB. The result is 1 even when the key has no name.
  out.clear();
  if (modifiers & kQZModControl) out += "CTRL+";
  if (modifiers & kQZModAlt) out += "ALT+";
  if (modifiers & kQZModShift) out += "SHIFT+";
  if (modifiers & 8) out += "CMD+";
  out += KeyName(character, keyCode);
  out.MakeUpper();
  return 1;
}

// ---- Painting -------------------------------------------------------------------------------

void QZCustomControl::DrawLearnOverlay() {
  // The overlay goes into the canvas itself and stays there until the canvas is drawn anew, which
  // is why a change of learn mode calls Redraw. The DC is shared with the control's own drawing,
  // so its text settings are saved and put back.
  if (!canvas_) return;
  wxMemoryDC& dc = canvasDC_;
  const wxColour blue = wxTheColourDatabase->Find("BLUE");
  dc.SetBrush(*wxTRANSPARENT_BRUSH);
  if (hasFocus_) {
    dc.SetPen(wxPen(blue, 2, wxPENSTYLE_SOLID));
    // The line is 2 wide and centred on the outline; starting at 0 would lose half of it at the
    // top and left.
    dc.DrawRectangle(1, 1, width_ - 1, height_ - 1);
  } else {
    dc.SetPen(wxPen(blue, 1, wxPENSTYLE_DOT));
    dc.DrawRectangle(0, 0, width_, height_);
  }
  const wxColour oldForeground = dc.GetTextForeground();
  const wxColour oldBackground = dc.GetTextBackground();
  const int oldMode = dc.GetBackgroundMode();
  const wxFont oldFont = dc.GetFont();
  // Made at the first overlay and kept for later paints; the destructor deletes it. Without it the
  // DC's current font serves.
  if (!labelFont_) labelFont_ = GetFontNameAndPointSizeAntiAliased("small", 2, 0, false, 0);
  if (labelFont_) dc.SetFont(*labelFont_);
  dc.SetTextForeground(wxTheColourDatabase->Find("BLACK"));
  dc.SetTextBackground(wxTheColourDatabase->Find("WHITE"));
  dc.SetBackgroundMode(wxBRUSHSTYLE_SOLID);
  int x = 0;
  if (midiNumber_ >= 0) {
    // Number 60 shows as K60 for a note and as C60 otherwise. If the label is 20 wide, x becomes
    // 22 and the first key label starts at 23.
    const wxString label = wxString::Format(midiIsNote_ ? "K%d" : "C%d", midiNumber_);
    dc.DrawText(label, 1, 1);
    x = dc.GetTextExtent(label).x + 2;
  }
  for (int slot = 0; slot < kbShortcutCount_; ++slot) {
    // Code 0 marks an empty slot, as SetTotalShortcutsKB leaves it.
    if (keyCodes_[slot] <= 0) continue;
    wxString label;
    GetKeycodeName(keyCharacters_[slot], keyCodes_[slot], keyModifiers_[slot], label);
    label += " ";
    x += 1;
    dc.DrawText(label, x, 1);
    x += dc.GetTextExtent(label).x;
  }
  // The earlier pen and brush are not brought back: whatever draws on this DC next must set its
  // own.
  dc.SetPen(*wxTRANSPARENT_PEN);
  dc.SetBrush(wxNullBrush);
  dc.SetTextForeground(oldForeground);
  dc.SetTextBackground(oldBackground);
  dc.SetBackgroundMode(oldMode);
  if (oldFont.IsOk()) dc.SetFont(oldFont);
}

// True when copying the canvas hides all that lies behind the control. A canvas 100 wide does not
// cover a window 120 wide, and a control that is not being drawn covers nothing.
bool QZCustomControl::CoversItsArea() const {
  const wxSize size = GetSize();
  return placed_ && canvas_ && canvas_->GetWidth() >= size.x && canvas_->GetHeight() >= size.y &&
         IsDrawnWithItsParent(*this);
}

void QZCustomControl::Refresh(bool eraseBackground, const wxRect* rect) {
  wxControl::Refresh(eraseBackground, rect);
  // Redraw comes through here as well, so a parent that is a cover hears of those refreshes too.
  if (auto* cover = dynamic_cast<QZControlCover*>(GetParent())) cover->NoteRefreshed(*this);
}

bool QZCustomControl::DrawInParentFrame(cairo_t* cr) {
  // The learn overlay and the fallback paint draw through a paint DC, which only the
  // toolkit's own drawing sets up.
  if (!placed_ || learnMode_ || !canvas_ || !CanvasCairo(canvasDC_)) return false;
  // The toolkit fills these regions only for its own draw. Here they are set by hand, relative to
  // the control's corner, for handlers that ask what to paint, and cleared afterwards so that they
  // do not outlast the event.
  m_updateRegion = m_nativeUpdateRegion = wxRegion(PaintedBox(cr));
  // Valid only while the event is handled; OnPaint prefers it to the toolkit's context, so it must
  // be null again before the next ordinary paint.
  parentFrame_ = cr;
  wxPaintEvent event(PaintEventPrototype());
  event.SetEventObject(this);
  event.SetId(GetId());
  HandleWindowEvent(event);
  parentFrame_ = nullptr;
  m_updateRegion.Clear();
  m_nativeUpdateRegion.Clear();
  return true;
}

void QZCustomControl::OnPaint(wxPaintEvent&) {
  if (!placed_) return;
  // Drawn before the copy below, which then carries the overlay to the screen with the picture.
  if (learnMode_) DrawLearnOverlay();
  if (!canvas_) return;
  const wxSize size = GetSize();
  // Straight from the canvas into the toolkit's frame: a paint DC would set up a graphics
  // context, its pens and its font for each control at every frame, to copy one picture.
  if (CopyCanvasTo(parentFrame_ ? parentFrame_ : GTKPaintContext(), canvasDC_, size.x, size.y)) {
    return;
  }
  // The fallback below is for the toolkit's own paint only.
  if (parentFrame_) return;
  wxPaintDC dc(this);
  dc.Blit(0, 0, size.x, size.y, &canvasDC_, 0, 0);
}

// ---- Drawing helpers ------------------------------------------------------------------------

void QZCustomControl::CopyWithMask(wxDC* dst, int x, int y, int w, int h, wxDC* src, int srcX,
                                   int srcY, int maskX, int maskY) {
  if (!dst || !src || w < 1 || h < 1) return;
  std::vector<uint8_t> pixels = ReadDCPixels(dst, x, y, w, h);
  const std::vector<uint8_t> mask = ReadDCPixels(src, maskX, maskY, w, h);
  const std::vector<uint8_t> picture = ReadDCPixels(src, srcX, srcY, w, h);
  // An empty buffer means that the pixels could not be read; the destination is then left as it
  // was.
  if (pixels.empty() || mask.empty() || picture.empty()) return;
  // A mask byte of 255 keeps the destination and 0 clears it for the picture: (200 & 0) | 90 = 90,
  // and (200 & 255) | 0 = 200. The picture must be black where the mask is white, or the two
  // colours mix.
  for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = (pixels[i] & mask[i]) | picture[i];
  WriteDCPixels(dst, x, y, w, h, pixels);
}

void QZCustomControl::CopyWithAlpha(wxDC* dst, int x, int y, int w, int h, wxDC* src, int srcX,
                                    int srcY, int alpha) {
  if (!dst || !src || w < 1 || h < 1) return;
  // The formula below gives 65280 / 65535, about 0.996, for 255, which would let a trace of the
  // destination through; a plain copy is exact.
  if (alpha >= 255) {
    dst->Blit(x, y, w, h, src, srcX, srcY);
    return;
  }
  // Alpha 128 gives about 0.5, so a source of 200 over 100 becomes 150. A negative alpha counts as
  // 0 and leaves the destination's values unchanged.
  const double a = std::max(alpha, 0) * 256 / 65535.0;
  std::vector<uint8_t> pixels = ReadDCPixels(dst, x, y, w, h);
  const std::vector<uint8_t> source = ReadDCPixels(src, srcX, srcY, w, h);
  if (pixels.empty() || source.empty()) return;
  for (size_t i = 0; i < pixels.size(); ++i) {
    pixels[i] = static_cast<uint8_t>(std::lround(source[i] * a + pixels[i] * (1 - a)));
  }
  WriteDCPixels(dst, x, y, w, h, pixels);
}

void QZCustomControl::GetGradientColor(wxColour& out, const wxColour& from, const wxColour& to,
                                       int steps, int step) {
  // Without steps the result is `from`. Step 1 of 2 gives f = 127, and a channel going from 0 to
  // 200 becomes 200 * 127 / 254 = 100.
  const int f = steps > 0 ? static_cast<int>(step * 255.0 / steps) : 0;
  auto channel = [f](int a, int b) {
    return static_cast<unsigned char>((a + (b - a) * f / 254) & 0xFF);
  };
  out = wxColour(channel(from.Red(), to.Red()), channel(from.Green(), to.Green()),
                 channel(from.Blue(), to.Blue()), 255);
}
