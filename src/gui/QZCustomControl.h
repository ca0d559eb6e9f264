#ifndef QZ_GUI_QZCUSTOMCONTROL_H
#define QZ_GUI_QZCUSTOMCONTROL_H

// The base of every skinned control. A derived class draws its whole look into the
// control's canvas (a bitmap of the control's size, mostly copied out of the shared skin
// picture); the base copies the canvas to the screen on paint, turns every kind of input
// into one ExecuteAction call, and keeps the control's keyboard and MIDI shortcut slots
// with the learn mode and its overlay.
//
// Threads: main thread only. MIDI, keyboard shortcuts and controller scripts reach a
// control through EmulateAction on the main thread too.

#include <wx/bitmap.h>
#include <wx/control.h>
#include <wx/dcmemory.h>
#include <wx/font.h>

#include "gui/QZChildDrawing.h"
#include "gui/QZGuiCore.h"

class CQZDropTarget;
class CQZParameterList;

// Kinds of input, the first argument of ExecuteAction.
enum QZInputKind : int32_t {
  kQZInputPress = 0,
  kQZInputRelease = 1,
  kQZInputDoubleClick = 2,
  kQZInputEnter = 3,
  kQZInputLeave = 4,
  kQZInputMotion = 5,
  kQZInputWheel = 6,
  kQZInputCharacter = 9,
  kQZInputMidi = 10,
  kQZInputShortcut = 11,
};

// Modifier bits of mouse and key input. On this system the Ctrl key sets both Command bits.
enum QZModifier : int32_t {
  kQZModControl = 1,
  kQZModAlt = 2,
  kQZModShift = 4,
  kQZModCommand = 8 | 16,
};

// The button argument that marks a relative MIDI controller value (the change is in m3).
constexpr int kQZRelativeMidiMarker = -100;

constexpr int kQZKeyboardShortcutSlots = 10;
// A "width" or "height" outside 1..kQZMaxCanvasSide gives no canvas.
constexpr int kQZMaxCanvasSide = 16384;

class QZCustomControl : public wxControl, private DrawnInParentFrame {
 public:
  QZCustomControl(wxWindow* parent, wxPoint pos, wxSize size, int actionId, int deck, long style,
                  int windowId);
  ~QZCustomControl() override;

  // The control's virtual operations after the toolkit's.
  virtual void RefreshCoordinates(CQZParameterList* params);
  virtual void ExecuteAction(int kind, int a2, int x, int y, int button, int key, int modifiers,
                             int m1, int m2, int m3, wchar_t character, int deck);
  virtual void UpdateCanvas() = 0;
  virtual void OnMouseCaptureLost(wxMouseCaptureLostEvent& event);
  // Every skinned control is the same kind of toolkit window, so they share one set of
  // default attributes: the toolkit would otherwise ask its theme anew for each control
  // at each paint.
  wxVisualAttributes GetDefaultAttributes() const override;
  // A control given a child window has idle work again: its parent's narrowed idle walk,
  // which passes over childless controls, starts over.
  void AddChild(wxWindowBase* child) override;

  wxImage& getSkinImage() { return QZBaseWindow::skinImage; }
  wxMemoryDC* getSkinDC() { return QZBaseWindow::skinDC; }

  void SetTag(int tag) { tag_ = tag; }
  int GetTag() const { return tag_; }
  void SetOnSizeOrLookChanged(QZControlCallback callback) { sizeOrLookChanged_ = callback; }
  void SetDoubleClickAllowed(int allowed, int second);
  void SetLearnMode(int on);
  int GetLearnMode() const { return learnMode_; }
  void SetTotalShortcutsMIDI(int n);
  void SetTotalShortcutsKB(int n);
  int GetTotalShortcutsMIDI() const { return midiShortcutCount_; }
  int GetTotalShortcutsKB() const { return kbShortcutCount_; }
  void SetMIDIShortcut(int channel, int isNote, int number, int toggled);
  void GetMIDIShortcut(int& channel, int& isNote, int& number, int& toggled) const;
  void SetKBShortcut(int slot, int keyCode, int modifiers, wchar_t character);
  void GetKBShortcut(int slot, int& keyCode, int& modifiers, wchar_t& character) const;
  void RunKBShortcut(int slot);
  // The single entry for input (see the kinds above).
  void EmulateAction(int kind, int a2, int x, int y, int button, int key, int modifiers, int m1,
                     int m2, int m3, wchar_t character, int deck);
  void SetOnDropCallbacks(QZListElementDropCallback elementCallback,
                          QZFileDropCallback fileCallback);
  CQZDropTarget* GetQZDropTarget() const { return dropTarget_; }

  // Kind 6 for a wheel event handed over by the main window's wheel dispatcher.
  void OnMouseWheelInternal(wxMouseEvent& event);

  static void SetFocusedControlId(int actionId, int deck);
  static void GetFocusedControlId(int& actionId, int& deck);
  // Decodes a key event into key code, modifier bits and character; with upper set, codes
  // 27..127 are folded to upper case.
  static void DecodeKeyEvent(const wxKeyEvent& event, int& keyCode, int& modifiers, int upper,
                             wchar_t& character);
  // The label of a key with its modifier prefixes, upper case; returns 1.
  static int GetKeycodeName(wchar_t character, int keyCode, int modifiers, wxString& out);

  // Copies a w x h picture whose mask lies in the same source: the destination becomes
  // (destination AND mask) OR picture, channel by channel.
  static void CopyWithMask(wxDC* dst, int x, int y, int w, int h, wxDC* src, int srcX, int srcY,
                           int maskX, int maskY);
  // Blends the source rectangle over the destination: src x a + dst x (1 - a) with
  // a = alpha x 256 / 65535; alpha 255 and above copy.
  static void CopyWithAlpha(wxDC* dst, int x, int y, int w, int h, wxDC* src, int srcX, int srcY,
                            int alpha);
  static void GetGradientColor(wxColour& out, const wxColour& from, const wxColour& to, int steps,
                               int step);

  int GetActionId() const { return actionId_; }
  int GetDeck() const { return deck_; }
  int IsPlaced() const { return placed_; }
  // Each frame that draws the control paints every pixel of it from the canvas, so nothing
  // under it shows.
  bool CoversItsArea() const;
  void Refresh(bool eraseBackground = true, const wxRect* rect = nullptr) override;
  int GetWidth() const { return width_; }
  int GetHeight() const { return height_; }
  int GetGraphicsMode() const { return graphicsMode_; }
  int HasControlFocus() const { return hasFocus_; }
  // The canvas and its DC; null / not ok while the control has no canvas.
  wxBitmap* GetCanvas() const { return canvas_; }
  wxMemoryDC& GetCanvasDC() { return canvasDC_; }

  // Fields the skin loader and the owners write directly.
  int mayBeReparented = 1;
  int ownerValues[5] = {-1, -1, -1, -1, -1};
  int skinScriptHandlerBits = 0;
  int placedInCurrentSkin = 0;
  char elementName[64] = {};

 protected:
  // UpdateCanvas followed by Refresh.
  void Redraw();
  // Makes the canvas (width_ x height_); on a size outside the limits or a failure writes
  // "very big error " and leaves the control without one.
  void MakeCanvas();
  void CallSizeOrLookChanged(int value);

  int placed_ = 0;
  int width_ = 0;
  int height_ = 0;
  int tag_ = -1;
  int doubleClickAllowed_ = 0;
  int secondDoubleClickFlag_ = 0;
  int actionId_ = 0;
  int deck_ = -1;
  int graphicsMode_ = -1;
  wxBitmap* canvas_ = nullptr;
  wxMemoryDC canvasDC_;

 private:
  void OnMouseEvent(wxMouseEvent& event);
  void OnChar(wxKeyEvent& event);
  void OnPaint(wxPaintEvent& event);
  // The paint event goes to the control as the toolkit sends it, with the parent's frame as
  // its context: a control that copies its canvas needs none of the toolkit's own drawing.
  bool DrawInParentFrame(cairo_t* cr) override;
  void OnSetFocus(wxFocusEvent& event);
  void OnKillFocus(wxFocusEvent& event);
  void DrawLearnOverlay();
  void LeaveLearningFocus();
  void FreeCanvas();

  int learnMode_ = 0;
  int midiShortcutCount_ = 0;
  int kbShortcutCount_ = 0;
  int hasFocus_ = 0;
  int midiChannel_ = 0;
  int midiIsNote_ = 0;
  int midiNumber_ = -1;
  int midiToggled_ = 0;
  int keyCodes_[kQZKeyboardShortcutSlots] = {};
  int keyModifiers_[kQZKeyboardShortcutSlots] = {};
  wchar_t keyCharacters_[kQZKeyboardShortcutSlots];
  wxFont* labelFont_ = nullptr;  // made when the learn overlay is first drawn
  CQZDropTarget* dropTarget_ = nullptr;  // owned by the toolkit window once installed
  QZControlCallback sizeOrLookChanged_ = nullptr;
  cairo_t* parentFrame_ = nullptr;  // while DrawInParentFrame sends the paint event

  static int focusedActionId_;
  static int focusedDeck_;

  wxDECLARE_ABSTRACT_CLASS(QZCustomControl);
};

#endif  // QZ_GUI_QZCUSTOMCONTROL_H
