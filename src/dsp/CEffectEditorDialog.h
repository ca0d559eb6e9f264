// The floating window that holds a hosted plug-in's own editor. A plain toolkit
// frame: VST editors are handed its X11 window and draw into it themselves. Mouse
// clicks, close requests and redraws go back to the effect through its editor
// operations.
//
// Threads: main thread only. Without a running toolkit no frame is made: the
// window keeps its shown state, size and position as values and has no native
// handle, so a host does not open an editor into it.
#pragma once

#include <cstdint>

class CEffect;
class wxWindow;
class wxFrame;

// Switches the skinned editor button at a control-table index to on or off. The
// interface layer sits above this one: the application fills the switch at start-up, and
// the start-up check proves it. An effect calls it only for a button its panel placed.
typedef void (*TEffectEditorButtonSwitch)(int controlIndex, int on);
extern TEffectEditorButtonSwitch EffectEditorButtonSwitch;

// Makes an editor's frame, made over the main window, stand over the program's windows as the
// interface layer keeps its other windows beside the main window: a window manager minimises
// it alone, and the program's modal windows stand over it. The application fills it at
// start-up, and the start-up check proves it. Called for a frame with a parent only.
typedef void (*TEffectEditorFloat)(wxFrame* frame);
extern TEffectEditorFloat EffectEditorFloat;

class CEffectEditorDialog {
 public:
  // Content size used when the host asks for less than kMinimumSize.
  static constexpr int kDefaultSize = 100;
  static constexpr int kMinimumSize = 10;
  static constexpr int kDefaultLeft = 100;
  static constexpr int kDefaultTop = 100;
  // What GetWindowPosition answers before the window was first placed or shown.
  static constexpr int kUnplacedPosition = 50;

  // parent may be null. forwardMouse: 1 for VST editors (clicks in the content go to
  // the effect), 0 for views that take their own clicks.
  CEffectEditorDialog(wxWindow* parent, CEffect* effect, int forwardMouse, int width, int height);
  ~CEffectEditorDialog();
  CEffectEditorDialog(const CEffectEditorDialog&) = delete;
  CEffectEditorDialog& operator=(const CEffectEditorDialog&) = delete;

  void Show(int show);
  // The last Show.
  int IsShown() const { return shown_; }
  // dispose 1 destroys the frame; 0 asks the effect to edit (which hides it).
  void Close(int dispose);
  // UTF-8 title.
  void SetTitle(const char* title);
  void SetClientSize(int width, int height);
  void GetClientSize(int& width, int& height) const;
  void GetWindowPosition(int& x, int& y) const;
  void SetWindowPosition(int x, int y);
  // Graphics ports do not exist here: nothing to make current.
  void SetWindowPortAsCurrent(int force) {}
  // The frame, null without a toolkit or after Close(1).
  wxFrame* GetHandle() const;
  // The X11 window id of the frame, 0 when there is none.
  uintptr_t GetNativeWindowId() const;
  // Lets the toolkit handle the window events already queued (drawing, mapping, a child
  // window's end), user input excepted; nothing without a toolkit.
  void SettleWindowEvents();
  // The frame's title, UTF-8 (for checks).
  const char* GetTitle() const;
  // Whether window is an editor's frame or lies inside one (null: no).
  static bool HoldsWindow(const wxWindow* window);

  // Whether the window was made again since this was last asked: another program destroyed
  // its window on the screen, and an editor the host opened into that one is gone with it.
  bool TakeWindowMadeAgain();

  // Event entry points, also called by tests: a left click at client position (x, y),
  // the close box, a content redraw.
  void OnMouseDown(int x, int y);
  void OnCloseBox();
  void OnDrawContent();
  // Another program destroyed the frame's window on the screen: the editor goes as its close
  // box makes it go, and a new frame, hidden, takes the place of the one gone.
  void OnWindowDestroyedFromOutside();

 private:
  class Frame;
  void MakeFrame(wxWindow* parent);
  int windowMadeAgain_ = 0;
  Frame* frame_ = nullptr;
  int shown_ = 0;
  int forwardMouse_;
  CEffect* effect_;
  int placed_ = 0;
  int x_ = kDefaultLeft;
  int y_ = kDefaultTop;
  int width_ = kDefaultSize;
  int height_ = kDefaultSize;
  char title_[256] = "title";
};
