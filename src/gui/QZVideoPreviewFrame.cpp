// The extension loader's headers come before any other OpenGL header.
#include <GL/glew.h>
#include <GL/glxew.h>

#include "gui/QZVideoPreviewFrame.h"

#include <GL/glu.h>
#include <gdk/gdkx.h>
#include <gtk/gtk.h>
#include <wx/button.h>
#include <wx/dcclient.h>
#include <wx/display.h>
#include <wx/slider.h>
#include <wx/stattext.h>

#include <algorithm>
#include <cmath>

#include "common/QZCommonUtils.h"
#include "common/QZLanguages.h"
#include "common/QZMultiTasking.h"
#include "gui/QZAppServices.h"
#include "gui/QZFloatingWindows.h"
#include "gui/QZGuiCore.h"
#include "gui/QZVideoSourceRenderer.h"
#include "platform/DialogPlace.h"
#include "platform/DisplayModes.h"
#include "platform/UiHooks.h"

QZVideoPreviewFrame* MainFrame1 = nullptr;
double alpha_video_crossfader = 0.5;
int openGLscreen_w = 400;
int openGLscreen_h = 300;
int EnableRenderingForVideoPreviewControl = 1;
int OGL_CAN_USE_PBOS = 0;
std::atomic<int> cfg_video_screen_set{-1};

namespace {

constexpr int kRepaintPeriodMs = 29;
constexpr int kRepaintPriority = 4;
// Every paint advances the scene by one sixtieth of a second.
constexpr double kPaintStep = 1.0 / 60.0;
// The near planes of the canvases' projections.
constexpr double kOutputNearPlane = 0.1, kPreviewNearPlane = 1.0;
// A canvas this wide or wider is a screen of its own: no cursor over it.
constexpr int kCursorlessWidth = 800;
// Where the window starts and its outer size; what is reported while it does not exist.
constexpr int kDefaultX = 16, kDefaultY = 100, kDefaultW = 400, kDefaultH = 370;
// The control row along the window's bottom: its height below the canvas, the button's
// height, the space between the row's parts and the least room the fader needs.
constexpr int kRowHeight = 38, kRowControlHeight = 24;
constexpr int kRowGap = 8, kWidestButton = 128, kLeastFaderWidth = 64;
// The least height of the picture.
constexpr int kLeastCanvasHeight = 90;

// Whether another program destroyed the window's top-level window on the screen, and with it
// the window's own.
bool WindowGone(const wxWindow* window) {
  const auto* top = dynamic_cast<const QZVideoPreviewFrame*>(
      wxGetTopLevelParent(const_cast<wxWindow*>(window)));
  return top && top->DestroyedFromOutside();
}

void* RepaintThreadStep(void* frame) {
  static_cast<QZVideoPreviewFrame*>(frame)->RepaintStep();
  return nullptr;
}

// The display server maps a window asked to show only a moment later, and a window manager
// later still: the map of a window hidden again meanwhile (video mixing off at start) comes
// after the hide, and the toolkit takes it for a show. The window would then count as shown
// while nothing of it is on the screen, and the next raise (a skin load floats the window on
// the main window again) would put it there. A map the program has taken back shows nothing.
gboolean ForgetMapTakenBack(GtkWidget* widget, GdkEvent*, gpointer frame) {
  if (!gtk_widget_get_visible(widget)) static_cast<wxWindowBase*>(frame)->wxWindowBase::Show(false);
  return FALSE;
}

// The window manager has framed the window by the time it maps it.
gboolean OnMappedOnTheDesktop(GtkWidget*, GdkEvent*, gpointer frame) {
  static_cast<QZVideoPreviewFrame*>(frame)->TakeNoticeOfFrame();
  return FALSE;
}

// The window manager tells the frame it gives the window, or would give it before it shows.
gboolean OnPropertyChanged(GtkWidget*, GdkEventProperty* event, gpointer frame) {
  if (event->atom == gdk_atom_intern_static_string("_NET_FRAME_EXTENTS")) {
    static_cast<QZVideoPreviewFrame*>(frame)->TakeNoticeOfFrame();
  }
  return FALSE;
}

// The window is not resizable, but a window manager sizes a window to the screen only when
// the window lets it take a size: full screen makes it resizable while it lasts.
void SetResizableByWindowManager(wxWindow* window, bool resizable) {
  if (auto* own = GTK_WINDOW(window->GetHandle())) {
    gtk_window_set_resizable(own, resizable ? TRUE : FALSE);
  }
}

// The width over the height of a client area of that size.
double AspectOf(const wxSize& size) {
  return size.y > 0 ? static_cast<double>(size.x) / size.y : 1.0;
}

// The view of a canvas: the picture drawn into its client area, seen with its projection.
// Both canvases draw with one drawing context, whose viewport and projection are one state:
// each canvas sets its own view at every paint, or it would draw with the other's (the
// preview showed a part of the picture enlarged to the video window's size).
void ViewTheScene(const wxSize& client, double aspect, double nearPlane) {
  glViewport(0, 0, client.x, client.y);
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  gluPerspective(45.0, aspect, nearPlane, 100.0);
  glMatrixMode(GL_MODELVIEW);
}

// The shared OpenGL state of both canvases.
void SetUpScene(const wxSize& client, double nearPlane) {
  ViewTheScene(client, AspectOf(client), nearPlane);
  glLoadIdentity();
  glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
  glShadeModel(GL_SMOOTH);
  glHint(GL_PERSPECTIVE_CORRECTION_HINT, GL_NICEST);
  glEnable(GL_BLEND);
  glEnable(GL_TEXTURE_2D);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
}

}  // namespace

int initGlewLibrary() {
  const GLenum err = glewInit();
  if (err != GLEW_OK) {
    printdebugstring("Error: %s", reinterpret_cast<const char*>(glewGetErrorString(err)));
    return 0;
  }
  printdebugstring("Status: Using GLEW %s",
                   reinterpret_cast<const char*>(glewGetString(GLEW_VERSION)));
  OGL_CAN_USE_PBOS = GLEW_ARB_pixel_buffer_object ? 1 : 0;
  return 1;
}

void setVSync(int on) {
  Display* display = glXGetCurrentDisplay();
  const GLXDrawable drawable = glXGetCurrentDrawable();
  const int interval = on ? 1 : 0;
  if (!display || !drawable) {
    printdebugstring("failed aglEnable: %d", -1);
    return;
  }
  if (GLXEW_EXT_swap_control && glXSwapIntervalEXT) {
    glXSwapIntervalEXT(display, drawable, interval);
    return;
  }
  int err = 0;
  if (GLXEW_MESA_swap_control && glXSwapIntervalMESA) {
    err = glXSwapIntervalMESA(static_cast<unsigned>(interval));
  } else if (GLXEW_SGI_swap_control && glXSwapIntervalSGI) {
    // This form cannot turn the sync off; an interval of 0 is refused.
    err = interval ? glXSwapIntervalSGI(interval) : 0;
  } else {
    printdebugstring("failed aglEnable: %d", 0);
    return;
  }
  if (err != 0) printdebugstring("failed to sync VBL: %d", err);
}

// ---- Output canvas ---------------------------------------------------------------------

wxBEGIN_EVENT_TABLE(QZGLCanvas, wxGLCanvas)
  EVT_SIZE(QZGLCanvas::OnSize)
  EVT_PAINT(QZGLCanvas::OnPaint)
  EVT_ERASE_BACKGROUND(QZGLCanvas::OnEraseBackground)
  EVT_KEY_DOWN(QZGLCanvas::OnKeyDown)
  EVT_KEY_UP(QZGLCanvas::OnKeyUp)
  EVT_ENTER_WINDOW(QZGLCanvas::OnEnterWindow)
  EVT_LEAVE_WINDOW(QZGLCanvas::OnLeaveWindow)
  EVT_LEFT_DCLICK(QZGLCanvas::OnDoubleClick)
wxEND_EVENT_TABLE()

QZGLCanvas::QZGLCanvas(wxWindow* parent, wxPoint pos, wxSize size)
    : wxGLCanvas(parent, wxID_ANY, nullptr, pos, size, 0, "TestGL") {
  context_ = std::make_unique<wxGLContext>(this);
}

QZGLCanvas::~QZGLCanvas() {
  ReleaseRenderers();
}

void QZGLCanvas::ReleaseRenderers() {
  if (!initialised_) return;
  // The renderers' textures belong to this context, which can be made current only on a window
  // that is still there.
  if (context_ && context_->IsOK() && IsShownOnScreen() && !WindowGone(this)) {
    SetCurrent(*context_);
  }
  DeinitVideoSourceRenderers(1);
  initialised_ = 0;
}

bool QZGLCanvas::RenderScene(double t) {
  if (!context_ || !IsShownOnScreen() || WindowGone(this) || !SetCurrent(*context_)) return false;
  if (!initialised_) {
    initGlewLibrary();
    setVSync(1);
    InitVideoSourceRenderers(1);
    const wxSize size = GetClientSize();
    SetUpScene(size, kOutputNearPlane);
    initialised_ = 1;
  }
  RenderInitial(t, 1, openGLscreen_w, openGLscreen_h, 1, nullptr, nullptr);
  sizeChanged_ = 0;
  const wxSize size = GetClientSize();
  openGLscreen_w = size.x;
  openGLscreen_h = size.y;
  // The whole picture in the canvas's own shape, also after its size changed (a window the
  // work area holds only lower, full screen): a projection kept from the first paint would
  // stretch it.
  ViewTheScene(size, AspectOf(size), kOutputNearPlane);
  setVSync(1);
  RenderMain(t, 0, openGLscreen_w, openGLscreen_h, 1, nullptr, nullptr);
  if (EnableRenderingForVideoPreviewControl) glFinish();
  drawnScene_ = VideoSceneNumber();
  drawn_ = true;
  return true;
}

void QZGLCanvas::Render(double t) {
  if (!RenderScene(t)) return;
  SwapBuffers();
  ++framesDrawn_;
  // This paint may have set up the renderers or uploaded a new picture: the preview shows
  // what this canvas uploaded, and draws it now if it shows something else.
  if (MainFrame1 && MainFrame1->GetOutputCanvas() == this) MainFrame1->DrawWhatChanged();
}

void QZGLCanvas::TakeUpNewPictures() {
  if (!initialised_ || !VideoPicturesWaiting() || !context_ || !IsShownOnScreen() ||
      WindowGone(this) || !SetCurrent(*context_)) {
    return;
  }
  RenderInitial(0.0, 1, openGLscreen_w, openGLscreen_h, 1, nullptr, nullptr);
}

void QZGLCanvas::OnPaint(wxPaintEvent&) {
  wxPaintDC dc(this);
  Render(kPaintStep);
}

void QZGLCanvas::ApplyCursorRule() {
  if (GetClientSize().x >= kCursorlessWidth) SetCursor(wxCursor(wxCURSOR_BLANK));
}

void QZGLCanvas::OnSize(wxSizeEvent& event) {
  sizeChanged_ = 1;
  ApplyCursorRule();
  event.Skip();
}

void QZGLCanvas::OnEnterWindow(wxMouseEvent& event) {
  ApplyCursorRule();
  event.Skip();
}

void QZGLCanvas::OnLeaveWindow(wxMouseEvent& event) {
  SetCursor(wxNullCursor);
  event.Skip();
}

void QZGLCanvas::OnDoubleClick(wxMouseEvent&) {
  if (MainFrame1) MainFrame1->ToggleFullScreen();
}

void QZGLCanvas::OnKeyDown(wxKeyEvent& event) {
  const int key = event.GetKeyCode();
  if (key == WXK_ESCAPE && MainFrame1 && MainFrame1->IsInFullScreen()) {
    MainFrame1->LeaveFullScreenWithEscape();
  }
  if (key != 0) event.Skip();
}

int HeldEscape::FilterEvent(wxEvent& event) {
  if (!held_) return Event_Skip;
  const wxEventType type = event.GetEventType();
  if (type == wxEVT_ACTIVATE_APP) {
    if (!static_cast<wxActivateEvent&>(event).GetActive()) held_ = false;
    return Event_Skip;
  }
  if (type != wxEVT_CHAR_HOOK && type != wxEVT_KEY_DOWN && type != wxEVT_CHAR &&
      type != wxEVT_KEY_UP) {
    return Event_Skip;
  }
  if (static_cast<wxKeyEvent&>(event).GetKeyCode() != WXK_ESCAPE) return Event_Skip;
  if (type == wxEVT_KEY_UP) {
    held_ = false;
    return Event_Skip;
  }
  return Event_Processed;
}

// ---- Preview control -------------------------------------------------------------------

wxBEGIN_EVENT_TABLE(QZVideoPreviewControl_GL, wxGLCanvas)
  EVT_SIZE(QZVideoPreviewControl_GL::OnSize)
  EVT_PAINT(QZVideoPreviewControl_GL::OnPaint)
  EVT_ERASE_BACKGROUND(QZVideoPreviewControl_GL::OnEraseBackground)
wxEND_EVENT_TABLE()

QZVideoPreviewControl_GL::QZVideoPreviewControl_GL(wxWindow* parent, QZGLCanvas* output,
                                                   wxPoint pos, wxSize size)
    : wxGLCanvas(parent, wxID_ANY, nullptr, pos, size, 0, "QZVideoPreviewControl"),
      output_(output) {}

void QZVideoPreviewControl_GL::OnSize(wxSizeEvent& event) {
  sizeChanged_ = 1;
  event.Skip();
}

bool QZVideoPreviewControl_GL::RenderScene(double t) {
  QZGLCanvas* output = output_.get();
  // The output canvas loads the extension functions and uploads the pictures on its first
  // paint; until then there is nothing to show, and nothing to draw with.
  if (!output || !output->IsInitialised() || !output->GetContext() || !IsShownOnScreen() ||
      !SetCurrent(*output->GetContext())) {
    return false;
  }
  const wxSize size = GetClientSize();
  if (!initialised_) {
    SetUpScene(size, kPreviewNearPlane);
    glClearDepth(1.0);
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LEQUAL);
    glTexGeni(GL_S, GL_TEXTURE_GEN_MODE, GL_SPHERE_MAP);
    glTexGeni(GL_T, GL_TEXTURE_GEN_MODE, GL_SPHERE_MAP);
    initialised_ = 1;
  }
  // The whole mix in the preview's own place and shape, whatever the output canvas last set.
  ViewTheScene(size, AspectOf(size), kPreviewNearPlane);
  sizeChanged_ = 0;
  setVSync(0);
  RenderMain(t, 0, openGLscreen_w, openGLscreen_h, 1, nullptr, nullptr);
  drawnScene_ = VideoSceneNumber();
  drawn_ = true;
  return true;
}

void QZVideoPreviewControl_GL::Render(double t) {
  if (!RenderScene(t)) return;
  SwapBuffers();
  ++framesDrawn_;
}

void QZVideoPreviewControl_GL::OnPaint(wxPaintEvent&) {
  wxPaintDC dc(this);
  if (IsShown()) Render(kPaintStep);
}

// ---- The window ------------------------------------------------------------------------

wxBEGIN_EVENT_TABLE(QZVideoPreviewFrame, wxFrame)
  EVT_CLOSE(QZVideoPreviewFrame::OnClose)
  EVT_BUTTON(QZVideoPreviewFrame::kIdFullScreen, QZVideoPreviewFrame::OnButtonFullScreen)
  EVT_MENU(QZVideoPreviewFrame::kIdRefreshRequest, QZVideoPreviewFrame::OnGUIRefreshRequest)
  EVT_SCROLL(QZVideoPreviewFrame::OnSlider)
  EVT_SIZE(QZVideoPreviewFrame::OnSize)
  EVT_CHAR_HOOK(QZVideoPreviewFrame::OnCharHook)
wxEND_EVENT_TABLE()

QZVideoPreviewFrame::QZVideoPreviewFrame(wxWindow* parent)
    : wxFrame(parent, wxID_ANY, GetTextByName("txt_karaoke"), wxPoint(kDefaultX, kDefaultY),
              wxSize(kDefaultW, kDefaultH),
              // No tool window: a window manager never gives one the whole screen. The window
              // floats over the whole program rather than its parent alone (see
              // FloatOverTheProgram).
              wxCAPTION | wxCLOSE_BOX | wxSYSTEM_MENU | wxFRAME_FLOAT_ON_PARENT |
                  wxFRAME_NO_TASKBAR | wxCLIP_CHILDREN),
      programPlace_(kDefaultX, kDefaultY) {
  Bind(wxEVT_ICONIZE, &QZVideoPreviewFrame::OnIconized, this);
  Bind(wxEVT_MOVE, &QZVideoPreviewFrame::OnMove, this);
}

QZVideoPreviewFrame* QZVideoPreviewFrame::Build(wxWindow* parent) {
  auto* frame = new QZVideoPreviewFrame(parent);
  MainFrame1 = frame;
  frame->fullScreenButton_ =
      new wxButton(frame, kIdFullScreen, "Full screen", wxPoint(32, 308), wxSize(128, 24));
  frame->fader_ = new wxSlider(frame, kIdFader, 50, 0, 100, wxPoint(180, 308), wxSize(128, 24),
                               wxSL_HORIZONTAL);
  frame->faderLabel_ =
      new wxStaticText(frame, wxID_ANY, "Video X-Fader", wxPoint(316, 312), wxSize(128, 24));
  // The sizes they are made with are no least sizes: the layout gives the button and the
  // label the room their texts need, so the window fits a narrower place.
  frame->fullScreenButton_->SetMinSize(wxDefaultSize);
  frame->faderLabel_->SetMinSize(wxDefaultSize);
  frame->SetClientSize(400, 337);
  frame->canvas_ = new QZGLCanvas(frame, wxPoint(0, 0), wxSize(400, 300));
  if (parent) {
    auto* preview =
        new QZVideoPreviewControl_GL(parent, frame->canvas_, wxPoint(412, 66), wxSize(200, 150));
    preview->Hide();
    frame->preview_ = preview;
  }
  frame->KeepClientSize(wxSize(400, 338));
  GtkWidget* widget = frame->GetHandle();
  // After the toolkit's own answer to the map.
  g_signal_connect_after(widget, "map-event", G_CALLBACK(ForgetMapTakenBack),
                         static_cast<wxWindowBase*>(frame));
  g_signal_connect_after(widget, "map-event", G_CALLBACK(OnMappedOnTheDesktop), frame);
  gtk_widget_add_events(widget, GDK_PROPERTY_CHANGE_MASK);
  g_signal_connect(widget, "property-notify-event", G_CALLBACK(OnPropertyChanged), frame);
  // Another program destroyed its window on the screen: it goes as its close box makes it go.
  kova::platform::WatchForDestroyFromOutside(frame, [frame] { frame->TakeNoticeOfOutsideDestroy(); });
  FloatOverTheProgram(frame);
  // The frame is known before the window first shows: its outer size is what the program
  // places.
  AskForFrameExtents(frame);
  return frame;
}

QZVideoPreviewFrame* QZVideoPreviewFrame::Create(wxWindow* parent, int opengl, int highQuality) {
  QZVideoPreviewFrame* frame = Build(parent);
  frame->Show();
  frame->repaintThread_ = std::make_unique<CQZTimerThread>(&RepaintThreadStep, frame,
                                                           kRepaintPriority, kRepaintPeriodMs);
  return frame;
}

QZVideoPreviewFrame* QZVideoPreviewFrame::MakeAgain(QZVideoPreviewFrame* gone) {
  // The pictures' renderers are the output canvas's: the new one makes its own.
  gone->StopRepaintThread();
  if (gone->canvas_) gone->canvas_->ReleaseRenderers();
  QZVideoPreviewFrame* frame = Build(gone->GetParent());
  frame->frame_ = gone->frame_;
  frame->askedSize_ = gone->askedSize_;
  frame->programPlace_ = gone->programPlace_;
  frame->djPlace_ = gone->djPlace_;
  frame->remade_ = true;
  frame->KeepClientSize(gone->GetKeptClientSize());
  frame->fader_->SetValue(static_cast<int>(std::lrint(100.0 * alpha_video_crossfader)));
  // The toolkit deletes it at its next idle time.
  kova::platform::LetGoOfWindowDestroyedFromOutside(gone);
  frame->repaintThread_ = std::make_unique<CQZTimerThread>(&RepaintThreadStep, frame,
                                                           kRepaintPriority, kRepaintPeriodMs);
  return frame;
}

bool QZVideoPreviewFrame::DestroyedFromOutside() const {
  GtkWidget* widget = GetHandle();
  GdkWindow* shown = widget ? gtk_widget_get_window(widget) : nullptr;
  return shown && gdk_window_is_destroyed(shown);
}

void QZVideoPreviewFrame::TakeNoticeOfOutsideDestroy() {
  if (!DestroyedFromOutside()) return;
  if (!IsShown()) return;
  // The place it showed at last is the one it comes back to, as after its close box.
  if (!fullScreen_ && lastShownPlace_) {
    if (*lastShownPlace_ == programPlace_) {
      djPlace_.reset();
    } else {
      djPlace_ = *lastShownPlace_;
    }
  }
  HideAsClosed();
}

QZVideoPreviewFrame::~QZVideoPreviewFrame() {
  StopRepaintThread();
  if (QZVideoPreviewControl_GL* preview = preview_.get()) preview->Destroy();
  if (MainFrame1 == this) MainFrame1 = nullptr;
}

void QZVideoPreviewFrame::StopRepaintThread() {
  repaintThread_.reset();
}

void QZVideoPreviewFrame::RepaintStep() {
  // Drawing belongs to the main thread: this thread only asks it to look for new pictures,
  // and only while a video source is open; otherwise the main thread is not woken at all.
  if (VideoSourcesWantDrawing())
    wxQueueEvent(this, new wxCommandEvent(wxEVT_MENU, kIdRefreshRequest));
  int counter = cfg_video_screen_set.load();
  while (counter >= 0 && !cfg_video_screen_set.compare_exchange_weak(counter, counter + 1)) {
  }
}

void QZVideoPreviewFrame::OnGUIRefreshRequest(wxCommandEvent&) {
  ++refreshRequestsTaken_;
  // Without a processor for OpenGL, drawing the same picture again every period cost a
  // paused song a third of a core: the pictures are taken up first, and a canvas draws only
  // when its picture changed.
  if (canvas_) canvas_->TakeUpNewPictures();
  DrawWhatChanged();
}

void QZVideoPreviewFrame::DrawWhatChanged() {
  if (canvas_ && canvas_->IsShownOnScreen() && !canvas_->ShowsTheScene()) canvas_->Refresh(false);
  QZVideoPreviewControl_GL* preview = preview_.get();
  // The preview shows only what the output canvas uploaded: it draws once that canvas has.
  if (preview && EnableRenderingForVideoPreviewControl && preview->IsShownOnScreen() &&
      canvas_ && canvas_->IsInitialised() && !preview->ShowsTheScene()) {
    preview->Refresh(false);
  }
}

void QZVideoPreviewFrame::OnSize(wxSizeEvent&) {
  LayOutChildren(GetClientSize());
}

wxSize QZVideoPreviewFrame::GetSmallestClientSize() const {
  if (!fullScreenButton_ || !faderLabel_) return wxSize(kDefaultW, kRowHeight + kLeastCanvasHeight);
  return wxSize(4 * kRowGap + fullScreenButton_->GetBestSize().x + kLeastFaderWidth +
                    faderLabel_->GetBestSize().x,
                kRowHeight + kLeastCanvasHeight);
}

void QZVideoPreviewFrame::LayOutChildren(const wxSize& size) {
  if (!canvas_ || !fullScreenButton_ || !fader_ || !faderLabel_) return;
  if (fullScreen_) {
    canvas_->SetSize(0, 0, size.x, size.y);
    return;
  }
  // The toolkit reports passing sizes smaller than any the window is given (while it is being
  // mapped): the children keep the least room they need meanwhile.
  const wxSize least = GetSmallestClientSize();
  const wxSize client(std::max(size.x, least.x), std::max(size.y, least.y));
  const int row = std::max(0, client.y - kRowHeight);
  canvas_->SetSize(0, 0, client.x, row);
  const int buttonWidth =
      std::max(fullScreenButton_->GetBestSize().x, std::min(kWidestButton, client.x / 4));
  const int labelWidth = faderLabel_->GetBestSize().x;
  const int faderX = 2 * kRowGap + buttonWidth;
  const int labelX = std::max(faderX, client.x - kRowGap - labelWidth);
  // Each part stands in the middle of the row, no lower than the toolkit draws it whole:
  // a fader squeezed below its own height shows no track and no thumb.
  const auto middle = [row](int height) { return row + std::max(0, kRowHeight - height) / 2; };
  const int faderHeight =
      std::min(kRowHeight, std::max(kRowControlHeight, fader_->GetBestSize().y));
  const int labelHeight = faderLabel_->GetBestSize().y;
  fullScreenButton_->SetSize(kRowGap, middle(kRowControlHeight), buttonWidth, kRowControlHeight);
  fader_->SetSize(faderX, middle(faderHeight), std::max(0, labelX - kRowGap - faderX),
                  faderHeight);
  faderLabel_->SetSize(labelX, middle(labelHeight), labelWidth, labelHeight);
}

void QZVideoPreviewFrame::KeepClientSize(const wxSize& size) {
  const wxSize least = GetSmallestClientSize();
  clientSize_ = wxSize(std::max(size.x, least.x), std::max(size.y, least.y));
  if (fullScreen_) return;
  // The window is not resizable: the toolkit keeps it at the client size it was last given.
  LayOutChildren(clientSize_);
  SetClientSize(clientSize_);
  if (remade_ && IsShown()) AskForTheKeptSize();
}

void QZVideoPreviewFrame::AskForTheKeptSize() {
  // The toolkit gives a window that is not resizable the size its content asks for, and tells
  // the window manager that no other size will do. The content of a window made again while
  // hidden can ask for a passing width of one pixel as the window maps: the window would stay
  // that narrow, even for full screen. The window asks for the size it keeps, whatever its
  // content asks for meanwhile: a least size, which full screen still exceeds. (Only a window
  // made again asks: the first window maps at the size it is given.)
  if (GtkWidget* own = GetHandle()) {
    gtk_widget_set_size_request(own, clientSize_.x, clientSize_.y);
  }
}

wxSize QZVideoPreviewFrame::GetKeptClientSize() const {
  return clientSize_ == wxDefaultSize ? GetClientSize() : clientSize_;
}

wxSize QZVideoPreviewFrame::OuterSize() const {
  return GetKeptClientSize() + frame_.Added();
}

void QZVideoPreviewFrame::SetPlacedSize(const wxSize& size) {
  if (fullScreen_ || size.x <= 0 || size.y <= 0) return;
  askedSize_ = size;
  // The toolkit's own account of the frame is a guess it keeps from other windows, and none
  // before the window manager has framed a window like this one: the window manager's word is
  // read instead.
  ReadFrame(frame_);
  KeepClientSize(size - frame_.Added());
}

wxSize QZVideoPreviewFrame::GetPlacedSize() const {
  return OuterSize();
}

bool QZVideoPreviewFrame::ReadFrame(QZFrameExtents& extents) const {
  QZFrameExtents told;
  if (fullScreen_ || !ReadFrameExtents(this, told)) return false;
  // A window manager tells a window it lets go (hidden) that it has no frame, which says nothing
  // of the frame it gets when it shows again.
  if (!IsShown() && told == QZFrameExtents()) return false;
  extents = told;
  return true;
}

void QZVideoPreviewFrame::TakeNoticeOfFrame() {
  QZFrameExtents told;
  if (!ReadFrame(told) || told == frame_) return;
  frame_ = told;
  if (askedSize_ != wxDefaultSize && !fullScreen_) KeepClientSize(askedSize_ - frame_.Added());
  if (IsShown()) AskForItsPlace();
}

wxPoint QZVideoPreviewFrame::InsideTheWorkArea(const wxPoint& place) {
  if (fullScreen_) return place;
  const wxRect area = kova::platform::WorkAreaOf(GetParent() ? GetParent() : this);
  if (area.IsEmpty()) return place;
  const wxSize outer = OuterSize();
  if (outer.x > area.width || outer.y > area.height) {
    KeepClientSize(wxSize(std::min(outer.x, area.width), std::min(outer.y, area.height)) -
                   frame_.Added());
  }
  return kova::platform::PlaceKeptInside(wxRect(place, OuterSize()), area);
}

void QZVideoPreviewFrame::KeepInsideTheWorkArea() {
  if (fullScreen_ || !IsShown() || IsIconized() || DestroyedFromOutside()) return;
  ReadFrame(frame_);
  // Where it shows now, which a window manager may have changed with the screen.
  TakeNoticeOfDjPlace();
  const wxRect standing(djPlace_.value_or(programPlace_), OuterSize());
  if (kova::platform::WorkAreaOf(GetParent() ? GetParent() : this).Contains(standing)) return;
  AskForItsPlace();
}

void QZVideoPreviewFrame::AskForItsPlace() {
  if (fullScreen_) return;
  wxPoint place;
  if (djPlace_) {
    djPlace_ = InsideTheWorkArea(*djPlace_);
    place = *djPlace_;
  } else {
    programPlace_ = InsideTheWorkArea(programPlace_);
    place = programPlace_;
  }
  // The toolkit skips a move to where it believes the window is, and its belief can be off by
  // the frame it guesses around the window: the window asks for the place itself.
  if (auto* own = GTK_WINDOW(GetHandle())) gtk_window_move(own, place.x, place.y);
  // The toolkit tells no move that takes the window where it already believes it is: the place
  // asked is where it shows from now on, until a move the window manager or the DJ makes.
  lastShownPlace_ = place;
}

void QZVideoPreviewFrame::MoveToProgramPlace(const wxPoint& place) {
  ReadFrame(frame_);
  programPlace_ = InsideTheWorkArea(place);
  djPlace_.reset();
  Move(programPlace_);
  AskForItsPlace();
}

void QZVideoPreviewFrame::TakeNoticeOfDjPlace() {
  // The toolkit's own account of the place comes from configure events it turns into outer
  // corners with a guess of the frame around the window: a guess kept from another window or
  // a window manager gone since, and events that come late, make it differ from the place the
  // window has. The display server's place is the fact.
  wxPoint shown;
  if (fullScreen_ || !IsShown() || !ReadDesktopPlace(this, shown)) return;
  if (shown == programPlace_) {
    djPlace_.reset();
  } else {
    djPlace_ = shown;
  }
}

bool QZVideoPreviewFrame::HasPlaceGivenByDj() {
  TakeNoticeOfDjPlace();
  return fullScreen_ || djPlace_.has_value();
}

wxPoint QZVideoPreviewFrame::GetPlace() {
  if (fullScreen_) return GetPosition();
  TakeNoticeOfDjPlace();
  return djPlace_.value_or(programPlace_);
}

bool QZVideoPreviewFrame::Show(bool show) {
  // A hidden window cannot be moved by the DJ: the place it has now is the one it comes back to.
  if (!show && IsShown()) TakeNoticeOfDjPlace();
  const bool opening = show && !IsShown();
  if (opening) {
    ReadFrame(frame_);
    if (remade_) AskForTheKeptSize();
  }
  const bool changed = wxFrame::Show(show);
  // A window manager maps a window shown again where it was first mapped, not where it was
  // moved while hidden: the window asks for its place anew as it maps.
  if (opening) AskForItsPlace();
  return changed;
}

void QZVideoPreviewFrame::BringBack() {
  Show(true);
  // A window manager gives a window it maps again the keyboard by rules of its own (openbox
  // leaves it with the focused main window): the window asks for it, as the program's answer
  // to the DJ's press.
  Raise();
}

void QZVideoPreviewFrame::OnSlider(wxScrollEvent& event) {
  if (!fader_) return;
  const double value = fader_->GetValue() / 100.0;
  if (value == alpha_video_crossfader) return;
  alpha_video_crossfader = value;
  VideoSceneChanged();
  DrawWhatChanged();
}

void QZVideoPreviewFrame::OnButtonFullScreen(wxCommandEvent&) {
  ToggleFullScreen();
}

void QZVideoPreviewFrame::OnCharHook(wxKeyEvent& event) {
  // In full screen the window holds only the picture, and whichever of its parts has the
  // keyboard (the hidden button had it a moment ago), Escape leaves full screen.
  if (event.GetKeyCode() == WXK_ESCAPE && fullScreen_) {
    LeaveFullScreenWithEscape();
    return;
  }
  event.Skip();
}

void QZVideoPreviewFrame::LeaveFullScreenWithEscape() {
  if (!fullScreen_) return;
  ToggleFullScreen();
  heldEscape_.Hold();
}

void QZVideoPreviewFrame::ToggleFullScreen() {
  if (!canvas_ || DestroyedFromOutside()) return;
  if (canvas_->GetContext() && canvas_->IsShownOnScreen()) canvas_->SetCurrent(*canvas_->GetContext());
  if (fullScreen_) {
    fullScreenButton_->Show();
    fader_->Show();
    faderLabel_->Show();
    canvas_->SetCursor(wxNullCursor);
    ShowFullScreen(false, wxFULLSCREEN_ALL);
    SetResizableByWindowManager(this, false);
    fullScreen_ = 0;
    // The canvas goes back above the control row of the window's own size; the toolkit's
    // size event lays the window out again when it has its size back.
    LayOutChildren(GetClientSize());
    QZMainWindow* main = GetAppServices().getApplicationMainWindow();
    if (main) {
      const kova::platform::DisplayMode mode = kova::platform::GetDisplays().CurrentMode(main);
      if (mode.width == main->skinWidth && mode.height == main->skinHeight) {
        main->ShowFullScreen(true, wxFULLSCREEN_ALL);
        // The main window comes back over the screen: this window floats on it again.
        Raise();
      }
    }
    return;
  }
  fullScreenButton_->Hide();
  fader_->Hide();
  faderLabel_->Hide();
  fullScreen_ = 1;
  SetResizableByWindowManager(this, true);
  ShowFullScreen(true, wxFULLSCREEN_ALL);
  const int index = wxDisplay::GetFromWindow(this);
  const wxRect geometry =
      wxDisplay(index == wxNOT_FOUND ? 0u : static_cast<unsigned>(index)).GetGeometry();
  const wxSize client = GetClientSize();
  // The canvas fills the window from its corner: the display's own place on the desktop lies
  // outside the window (the window manager sizes the window to the display a moment later,
  // and its size event lays the canvas out again).
  if (static_cast<long>(geometry.width) * geometry.height <=
      static_cast<long>(client.x) * client.y) {
    canvas_->SetSize(0, 0, client.x, client.y);
  } else {
    canvas_->SetSize(0, 0, geometry.width, geometry.height);
  }
  canvas_->SetCursor(wxCursor(wxCURSOR_BLANK));
  // The keys (Escape) go to the picture now that the button is hidden.
  canvas_->SetFocus();
}

void QZVideoPreviewFrame::HideAsClosed() {
  QZMainWindow* main = GetAppServices().getApplicationMainWindow();
  if (main) main->SetFocus();
  Hide();
  GetAppServices().setVideoMixingWindowEnabled(0);
  ShowVideoPreviewControl(0);
}

void QZVideoPreviewFrame::OnMove(wxMoveEvent& event) {
  event.Skip();
  // Another program may destroy the window's window on the screen, and with it where the DJ
  // dragged it: where the window manager shows it is read as it moves it, for that case.
  wxPoint shown;
  if (!fullScreen_ && IsShown() && !DestroyedFromOutside() && ReadDesktopPlace(this, shown)) {
    lastShownPlace_ = shown;
  }
}

void QZVideoPreviewFrame::OnIconized(wxIconizeEvent& event) {
  event.Skip();
  if (!event.IsIconized() || MinimisedWithTheProgram(this)) return;
  // The DJ minimised this window alone (its title bar, the window manager's menu, a pager).
  // The window has no entry in a task bar to come back from: it goes as its close box makes
  // it go, and the skin's Video button brings it back. Not inside the toolkit's report of the
  // new state: the window manager is still at work.
  CallAfter([this] {
    if (!IsShown() || !IsIconized() || MinimisedWithTheProgram(this)) return;
    auto* parent = dynamic_cast<wxTopLevelWindow*>(GetParent());
    if (parent && parent->IsShown() && parent->IsIconized()) return;
    HideAsClosed();
    // The toolkit would show the window minimised again the next time.
    Iconize(false);
  });
}

void QZVideoPreviewFrame::OnClose(wxCloseEvent& event) {
  if (event.CanVeto()) {
    event.Veto();
    HideAsClosed();
    return;
  }
  StopRepaintThread();
  if (canvas_) canvas_->ReleaseRenderers();
  Destroy();
}

// ---- Window functions ------------------------------------------------------------------

void GetVideoWindowPos(int& x, int& y, int& w, int& h, int& fullScreen) {
  if (!MainFrame1) {
    x = kDefaultX;
    y = kDefaultY;
    w = kDefaultW;
    h = kDefaultH;
    fullScreen = 0;
    return;
  }
  const wxPoint pos = MainFrame1->GetPlace();
  const wxSize size = MainFrame1->GetPlacedSize();
  x = pos.x;
  y = pos.y;
  w = size.x;
  h = size.y;
  fullScreen = MainFrame1->IsInFullScreen();
}

void SetVideoWindowPos(int x, int y, int w, int h, int fullScreen) {
  if (!MainFrame1) return;
  if (x >= 0 && y >= 0) MainFrame1->MoveToProgramPlace(wxPoint(x, y));
  if (fullScreen) MainFrame1->ToggleFullScreen();
}

void SetVideoWindowSize(int w, int h) {
  if (!MainFrame1 || w <= 0 || h <= 0) return;
  MainFrame1->SetPlacedSize(wxSize(w, h));
}

void SetVideoPreviewControl(int show, int x, int y, int w, int h, wxWindow* parent) {
  if (!MainFrame1) return;
  QZVideoPreviewControl_GL* preview = MainFrame1->GetPreviewControl();
  if (!preview) return;
  if (parent && preview->GetParent() != parent) preview->Reparent(parent);
  if (x >= 0 && y >= 0) preview->Move(x, y);
  if (w > 0 && h > 0) preview->SetSize(w, h);
  preview->Show(show != 0);
}

void ShowVideoPreviewControl(int show) {
  if (!MainFrame1) return;
  GetAppServices().showEnableVideoButtons(show == 0 ? 1 : 0);
  if (QZVideoPreviewControl_GL* preview = MainFrame1->GetPreviewControl()) {
    preview->Show(show != 0);
  }
}

void SetVideoFader(double value) {
  if (!MainFrame1 || !MainFrame1->GetFader()) return;
  MainFrame1->GetFader()->SetValue(static_cast<int>(std::lrint(100.0 * value)));
  if (value == alpha_video_crossfader) return;
  alpha_video_crossfader = value;
  VideoSceneChanged();
  MainFrame1->DrawWhatChanged();
}
