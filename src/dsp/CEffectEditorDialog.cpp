#include "dsp/CEffectEditorDialog.h"

#include <wx/app.h>
#include <wx/dcclient.h>
#include <wx/evtloop.h>
#include <wx/frame.h>

#include "common/QZCommonUtils.h"
#include "dsp/CEffect.h"
#include "platform/NativeWindow.h"
#include "platform/UiHooks.h"

TEffectEditorButtonSwitch EffectEditorButtonSwitch = nullptr;
TEffectEditorFloat EffectEditorFloat = nullptr;

class CEffectEditorDialog::Frame : public wxFrame {
 public:
  Frame(wxWindow* parent, CEffectEditorDialog* owner, const wxPoint& pos, const wxSize& content)
      : wxFrame(parent, wxID_ANY, "title", pos, wxDefaultSize,
                wxCAPTION | wxCLOSE_BOX | wxMINIMIZE_BOX | wxSYSTEM_MENU |
                    (parent ? wxFRAME_FLOAT_ON_PARENT : 0) | wxFRAME_TOOL_WINDOW),
        owner_(owner) {
    SetClientSize(content);
    Bind(wxEVT_CLOSE_WINDOW, &Frame::OnClose, this);
    Bind(wxEVT_LEFT_DOWN, &Frame::OnLeftDown, this);
    Bind(wxEVT_PAINT, &Frame::OnPaint, this);
    Bind(wxEVT_ICONIZE, &Frame::OnIconize, this);
    // Another program destroyed its window on the screen (a window manager that fails, a tool
    // that kills windows): the plug-in's editor went with it.
    kova::platform::WatchForDestroyFromOutside(this, [this] {
      if (owner_) owner_->OnWindowDestroyedFromOutside();
    });
  }

  // Set when the owner is going; events arriving after that reach nobody.
  CEffectEditorDialog* owner_;

 private:
  void OnClose(wxCloseEvent& event) {
    if (owner_ && event.CanVeto()) {
      // The close box hides through the effect; the window stays.
      event.Veto();
      owner_->OnCloseBox();
      return;
    }
    Destroy();
  }
  void OnLeftDown(wxMouseEvent& event) {
    if (owner_) owner_->OnMouseDown(event.GetX(), event.GetY());
    event.Skip();
  }
  void OnPaint(wxPaintEvent& event) {
    wxPaintDC dc(this);
    if (owner_) owner_->OnDrawContent();
  }
  void OnIconize(wxIconizeEvent& event) {
    event.Skip();
    if (!event.IsIconized()) return;
    // The user minimised the editor alone (its title bar, the window manager's menu, a pager).
    // It has no entry in a task bar to come back from: it goes as its close box makes it go,
    // and the effect's editor button brings it back. A minimise of the main window takes the
    // editor along, and brings it back with it. Not inside the toolkit's report of the new
    // state: the window manager is still at work.
    CallAfter([this] {
      if (!owner_ || !IsShown() || !IsIconized()) return;
      auto* parent = dynamic_cast<wxTopLevelWindow*>(GetParent());
      if (parent && parent->IsShown() && parent->IsIconized()) return;
      owner_->OnCloseBox();
      // The toolkit would show the window minimised again the next time.
      Iconize(false);
    });
  }
};

bool CEffectEditorDialog::HoldsWindow(const wxWindow* window) {
  for (; window != nullptr; window = window->GetParent()) {
    if (dynamic_cast<const Frame*>(window) != nullptr) return true;
  }
  return false;
}

CEffectEditorDialog::CEffectEditorDialog(wxWindow* parent, CEffect* effect, int forwardMouse,
                                         int width, int height)
    : forwardMouse_(forwardMouse), effect_(effect) {
  if (width >= kMinimumSize && height >= kMinimumSize) {
    width_ = width;
    height_ = height;
  }
  if (wxTheApp && wxTheApp->IsGUI()) MakeFrame(parent);
}

void CEffectEditorDialog::MakeFrame(wxWindow* parent) {
  frame_ = new Frame(parent, this, wxPoint(x_, y_), wxSize(width_, height_));
  if (parent) EffectEditorFloat(frame_);
}

void CEffectEditorDialog::OnWindowDestroyedFromOutside() {
  if (!frame_ || !kova::platform::DestroyedFromOutside(frame_)) return;
  // The editor goes as its close box makes it go: the effect hides it and its editor button
  // goes dark. Where it stood is the toolkit's last word on it, kept as the hide keeps it.
  if (shown_) OnCloseBox();
  shown_ = 0;
  // A new window, hidden, at that place and size, takes its place: the effect's editor button
  // brings it back, and the effect opens its editor into it anew.
  Frame* gone = frame_;
  gone->owner_ = nullptr;
  wxWindow* parent = gone->GetParent();
  kova::platform::LetGoOfWindowDestroyedFromOutside(gone);
  MakeFrame(parent);
  frame_->SetTitle(wxString::FromUTF8(title_));
  windowMadeAgain_ = 1;
}

bool CEffectEditorDialog::TakeWindowMadeAgain() {
  const bool made = windowMadeAgain_ != 0;
  windowMadeAgain_ = 0;
  return made;
}

CEffectEditorDialog::~CEffectEditorDialog() {
  Close(1);
}

wxFrame* CEffectEditorDialog::GetHandle() const {
  return frame_;
}

void CEffectEditorDialog::Show(int show) {
  shown_ = show ? 1 : 0;
  if (shown_) placed_ = 1;
  if (!frame_) return;
  if (shown_) {
    frame_->Show(true);
    frame_->Raise();
  } else {
    // The place the user moved it to survives hiding (the chain file keeps it).
    if (frame_->IsShown()) frame_->GetPosition(&x_, &y_);
    frame_->Show(false);
  }
}

void CEffectEditorDialog::Close(int dispose) {
  if (!dispose) {
    if (effect_) effect_->edit();
    return;
  }
  if (!frame_) return;
  frame_->owner_ = nullptr;
  frame_->Show(false);
  // The frame may still have events queued: the toolkit deletes it when idle.
  frame_->Destroy();
  frame_ = nullptr;
  shown_ = 0;
}

void CEffectEditorDialog::SettleWindowEvents() {
  if (!wxTheApp || !wxTheApp->IsGUI()) return;
  if (wxEventLoopBase* active = wxEventLoopBase::GetActive()) {
    active->YieldFor(wxEVT_CATEGORY_UI);
  } else {
    wxGUIEventLoop loop;
    wxEventLoopActivator activate(&loop);
    loop.YieldFor(wxEVT_CATEGORY_UI);
  }
  // The toolkit's yield takes its idle pass off the main loop, and with it what only that
  // pass does: deleting the windows closed meanwhile (this frame, and at a close the main
  // window, whose deletion ends the main loop). Nothing else may come to bring it back: a
  // close that a signal asked for has no input behind it, so the loop would wait for good.
  wxWakeUpIdle();
}

void CEffectEditorDialog::SetTitle(const char* title) {
  CopyUtf8Bounded(title_, sizeof(title_), title ? title : "");
  if (frame_) frame_->SetTitle(wxString::FromUTF8(title_));
}

const char* CEffectEditorDialog::GetTitle() const {
  return title_;
}

void CEffectEditorDialog::SetClientSize(int width, int height) {
  width_ = width;
  height_ = height;
  if (frame_) frame_->SetClientSize(width, height);
}

void CEffectEditorDialog::GetClientSize(int& width, int& height) const {
  width = width_;
  height = height_;
  if (frame_) frame_->GetClientSize(&width, &height);
}

void CEffectEditorDialog::GetWindowPosition(int& x, int& y) const {
  if (!placed_) {
    x = kUnplacedPosition;
    y = kUnplacedPosition;
    return;
  }
  x = x_;
  y = y_;
  if (frame_ && frame_->IsShown()) frame_->GetPosition(&x, &y);
}

void CEffectEditorDialog::SetWindowPosition(int x, int y) {
  placed_ = 1;
  x_ = x;
  y_ = y;
  if (frame_) frame_->Move(x, y);
}

uintptr_t CEffectEditorDialog::GetNativeWindowId() const {
  return frame_ ? kova::platform::NativeX11WindowId(frame_) : 0;
}

void CEffectEditorDialog::OnMouseDown(int x, int y) {
  if (!forwardMouse_ || !shown_ || !effect_) return;
  if (x < 0 || y < 0 || x >= width_ || y >= height_) return;
  effect_->callEditorSendMouse(x - 1, y - 1);
}

void CEffectEditorDialog::OnCloseBox() {
  if (effect_) effect_->edit();
}

void CEffectEditorDialog::OnDrawContent() {
  if (effect_) effect_->callEditorRefreshRedrawAll();
}
