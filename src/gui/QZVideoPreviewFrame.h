#ifndef QZ_GUI_QZVIDEOPREVIEWFRAME_H
#define QZ_GUI_QZVIDEOPREVIEWFRAME_H

// The video mixing window: a small floating frame with the OpenGL output canvas (the mix of
// the karaoke pictures of decks A and B), a "Full screen" button and the video fader with
// its label; and the in-skin preview, a second OpenGL canvas inside the main window that
// shares the output canvas's drawing context. While a video source is open, a repaint timer
// thread asks the main thread every period to take up the decks' new pictures; a canvas draws
// only when what it shows changed (another picture, the fader moved) or when the toolkit asks
// (uncovered, resized): a paused song's still picture costs no drawing. All drawing happens in
// the canvases' paint handlers.
//
// Threads: everything runs on the main thread except the repaint step, which only queues
// a refresh request (command 128) to the frame and counts the start-up counter
// cfg_video_screen_set (atomic). The per-deck decoding threads belong to the renderers.

// The extension loader's header must come before any other OpenGL header (the canvas's).
#include <GL/glew.h>
#include <wx/eventfilter.h>
#include <wx/frame.h>
#include <wx/glcanvas.h>
#include <wx/weakref.h>

#include <atomic>
#include <memory>
#include <optional>

#include "gui/QZDesktopWindow.h"
#include "gui/QZVideoSourceRenderer.h"

class CQZTimerThread;
class QZGLCanvas;
class QZVideoPreviewControl_GL;
class wxButton;
class wxIconizeEvent;
class wxMoveEvent;
class wxSlider;
class wxStaticText;

// The output canvas: owns the drawing context and the two video renderers.
class QZGLCanvas : public wxGLCanvas {
 public:
  QZGLCanvas(wxWindow* parent, wxPoint pos, wxSize size);
  ~QZGLCanvas() override;

  // One paint: the scene of RenderScene, then the buffers are swapped.
  void Render(double t);
  // Uploads the decks' newest pictures and draws the mix into the back buffer; false when
  // the context cannot be made current (the canvas is not on screen yet).
  bool RenderScene(double t);
  wxGLContext* GetContext() const { return context_.get(); }
  int IsInitialised() const { return initialised_; }
  // Deletes the renderers when they exist (the window closes for good).
  void ReleaseRenderers();
  // Takes up the decks' new pictures (uploads them) when the renderers have any and the
  // canvas can draw; the scene number moves on when what is drawn changed.
  void TakeUpNewPictures();
  // Whether the canvas shows the scene as it is now (it drew at the current scene number).
  bool ShowsTheScene() const { return drawn_ && drawnScene_ == VideoSceneNumber(); }
  // Frames drawn (buffers swapped) since the canvas was made.
  long FramesDrawn() const { return framesDrawn_; }

 private:
  void OnSize(wxSizeEvent& event);
  void OnPaint(wxPaintEvent& event);
  void OnEraseBackground(wxEraseEvent& event) {}
  void OnKeyDown(wxKeyEvent& event);
  void OnKeyUp(wxKeyEvent& event) { event.Skip(); }
  void OnEnterWindow(wxMouseEvent& event);
  void OnLeaveWindow(wxMouseEvent& event);
  void OnDoubleClick(wxMouseEvent& event);
  void ApplyCursorRule();

  std::unique_ptr<wxGLContext> context_;
  int initialised_ = 0;
  int sizeChanged_ = 0;
  bool drawn_ = false;
  unsigned drawnScene_ = 0;
  long framesDrawn_ = 0;

  wxDECLARE_EVENT_TABLE();
};

// The in-skin preview: shows what the output canvas uploaded, never uploading itself.
class QZVideoPreviewControl_GL : public wxGLCanvas {
 public:
  QZVideoPreviewControl_GL(wxWindow* parent, QZGLCanvas* output, wxPoint pos, wxSize size);

  void Render(double t);
  bool RenderScene(double t);
  int IsInitialised() const { return initialised_; }
  bool ShowsTheScene() const { return drawn_ && drawnScene_ == VideoSceneNumber(); }
  // Frames drawn (buffers swapped) since the control was made.
  long FramesDrawn() const { return framesDrawn_; }

 private:
  void OnSize(wxSizeEvent& event);
  void OnPaint(wxPaintEvent& event);
  void OnEraseBackground(wxEraseEvent& event) {}

  wxWeakRef<QZGLCanvas> output_;
  int initialised_ = 0;
  int sizeChanged_ = 1;
  bool drawn_ = false;
  unsigned drawnScene_ = 0;
  long framesDrawn_ = 0;

  wxDECLARE_EVENT_TABLE();
};

// The Escape that left full screen, for as long as the DJ holds it: the display server repeats
// a held key (and a server held up under load repeats it while the release is late), and each
// repeat would reach whichever window has the keyboard once full screen is gone, and the key
// table behind it, where the DJ may have taught Escape to a deck's Cue. Its presses are the one
// press that left full screen until its release comes, or until the program loses the keyboard
// (the release then goes to another program). Sees every event of the program; main thread.
class HeldEscape : public wxEventFilter {
 public:
  HeldEscape() { wxEvtHandler::AddFilter(this); }
  ~HeldEscape() override { wxEvtHandler::RemoveFilter(this); }
  HeldEscape(const HeldEscape&) = delete;
  HeldEscape& operator=(const HeldEscape&) = delete;

  void Hold() { held_ = true; }
  int FilterEvent(wxEvent& event) override;

 private:
  bool held_ = false;
};

class QZVideoPreviewFrame : public wxFrame {
 public:
  enum { kIdFullScreen = 13003, kIdFader = 13100, kIdRefreshRequest = 128 };

  // Builds the window and the preview control (a hidden child of parent), shows the window
  // and starts the repaint thread. The two flags do not change the window.
  static QZVideoPreviewFrame* Create(wxWindow* parent, int opengl, int highQuality);
  // Another program destroyed gone's window on the screen (gone has hidden as its close box
  // hides it): a new window in its stead, with the preview control, the place, the size and the
  // fader gone had, hidden until it is brought back; gone goes.
  static QZVideoPreviewFrame* MakeAgain(QZVideoPreviewFrame* gone);
  // Whether another program destroyed the window's window on the screen: it shows nothing any
  // more, and MakeAgain makes one that does.
  bool DestroyedFromOutside() const;
  // The window's window on the screen was destroyed by another program: the window goes as its
  // close box makes it go.
  void TakeNoticeOfOutsideDestroy();
  ~QZVideoPreviewFrame() override;

  // The repaint thread's step (also called by tests): asks the main thread to take up new
  // pictures while a video source is open, and counts the start-up counter while it runs.
  void RepaintStep();
  // Refresh requests the main thread has taken up since the window was made.
  long RefreshRequestsTaken() const { return refreshRequestsTaken_; }
  // Asks each shown canvas that does not show the scene as it is now to draw again.
  void DrawWhatChanged();
  void ToggleFullScreen();
  // Escape in full screen: full screen is left, and the key is the window's until it is
  // released (see HeldEscape).
  void LeaveFullScreenWithEscape();
  int IsInFullScreen() const { return fullScreen_; }

  // Gives the window an outer size (not in full screen), its frame included as the window
  // manager gives it: the client area takes that size less the frame, and keeps it at every
  // opening. The frame is known once the window manager has told it; until then the whole size
  // goes to the client area, which takes the frame off once it is told.
  void SetPlacedSize(const wxSize& size);
  // The outer size the window has (its client area and the window manager's frame around it).
  wxSize GetPlacedSize() const;
  // The size of the client area the window keeps from one opening to the next.
  wxSize GetKeptClientSize() const;
  // Moves the window's outer top-left corner to place as the program's own choice (not the
  // DJ's), remembered so that the DJ's later moves can be told from it. The place is taken into
  // the work area first, so that the whole window shows there.
  void MoveToProgramPlace(const wxPoint& place);
  // Whether the DJ gave the window a place of their own since the program last placed it: the
  // display server shows it away from that place (a drag of its title bar), or it is in full
  // screen.
  bool HasPlaceGivenByDj();
  // The window's outer top-left corner: the place the DJ gave it, else the program's own place
  // exactly as it was asked for; in full screen where the toolkit has it.
  wxPoint GetPlace();
  // Showing a hidden window puts it back at the place it had, the DJ's else the program's, as
  // far inside the work area as the whole window needs.
  bool Show(bool show = true) override;
  // The DJ asked for the window (the skin's Video button): it shows over the program's other
  // windows, as it was when it went, and takes the keyboard, which its full screen's Escape
  // needs.
  void BringBack();
  // The screen or the desktop's panels changed: a shown window (not full screen or minimised)
  // that no longer lies whole inside the work area goes inside it by the rule that placed it;
  // one that still lies inside stays where it is, the DJ's place kept.
  void KeepInsideTheWorkArea();
  // The smallest client size that shows the picture and every child whole.
  wxSize GetSmallestClientSize() const;
  // Reads the frame the window manager gives the window (it has shown the window, or told the
  // frame): when the frame is new, the client area takes the size asked for less the frame,
  // and the whole window goes back inside the work area.
  void TakeNoticeOfFrame();

  QZGLCanvas* GetOutputCanvas() const { return canvas_; }
  QZVideoPreviewControl_GL* GetPreviewControl() const { return preview_.get(); }
  wxSlider* GetFader() const { return fader_; }
  wxButton* GetFullScreenButton() const { return fullScreenButton_; }
  wxStaticText* GetFaderLabel() const { return faderLabel_; }
  // Stops the repaint thread (window closing for good, or tests).
  void StopRepaintThread();

 private:
  QZVideoPreviewFrame(wxWindow* parent);
  // The window with its children and the preview control, hidden, its repaint thread not
  // started.
  static QZVideoPreviewFrame* Build(wxWindow* parent);

  void OnClose(wxCloseEvent& event);
  void OnButtonFullScreen(wxCommandEvent& event);
  void OnCharHook(wxKeyEvent& event);
  void OnGUIRefreshRequest(wxCommandEvent& event);
  void OnSlider(wxScrollEvent& event);
  void OnSize(wxSizeEvent& event);
  void OnIconized(wxIconizeEvent& event);
  void OnMove(wxMoveEvent& event);
  // Places the canvas and the control row in a client area of the given size: the row along
  // the bottom, the canvas above it; in full screen the canvas takes the whole client area.
  void LayOutChildren(const wxSize& client);
  // Reads where the shown window is and keeps it as the DJ's place when it lies away from the
  // program's; a window back at the program's place has none.
  void TakeNoticeOfDjPlace();
  // Hides the window as its close box does: video mixing goes off, and the skin's Video button
  // brings the window back.
  void HideAsClosed();
  // The frame the window manager tells now into extents; false (extents unchanged) when it
  // tells none that holds for the window's next showing.
  bool ReadFrame(QZFrameExtents& extents) const;
  // Gives the client area size (no smaller than the children need) and keeps it.
  void KeepClientSize(const wxSize& size);
  // Makes the kept client size the least the toolkit gives the window.
  void AskForTheKeptSize();
  // Made again after another program destroyed the one before (main thread).
  bool remade_ = false;
  // The outer size the kept client area makes with the frame.
  wxSize OuterSize() const;
  // place moved as little as needed for the whole window to lie in the work area; the client
  // area is made smaller first when the work area cannot hold the window at its size.
  wxPoint InsideTheWorkArea(const wxPoint& place);
  // Asks for the place the window is to show at: the DJ's, else the program's, inside the work
  // area.
  void AskForItsPlace();

  int fullScreen_ = 0;
  HeldEscape heldEscape_;
  long refreshRequestsTaken_ = 0;
  // The outer size asked for (wxDefaultSize: none), the client size kept, and the frame the
  // window manager told (none told: no frame).
  wxSize askedSize_ = wxDefaultSize;
  wxSize clientSize_ = wxDefaultSize;
  QZFrameExtents frame_;
  wxPoint programPlace_;
  std::optional<wxPoint> djPlace_;
  // Where the display server showed the window after its last move (none read yet).
  std::optional<wxPoint> lastShownPlace_;
  QZGLCanvas* canvas_ = nullptr;
  wxWeakRef<QZVideoPreviewControl_GL> preview_;
  wxButton* fullScreenButton_ = nullptr;
  wxSlider* fader_ = nullptr;
  wxStaticText* faderLabel_ = nullptr;
  std::unique_ptr<CQZTimerThread> repaintThread_;

  wxDECLARE_EVENT_TABLE();
};

void GetVideoWindowPos(int& x, int& y, int& w, int& h, int& fullScreen);
void SetVideoWindowPos(int x, int y, int w, int h, int fullScreen);
// Gives the window the outer size w x h when both are above 0 and it is not in full screen;
// a size below the one its children need is raised to that.
void SetVideoWindowSize(int w, int h);
void SetVideoPreviewControl(int show, int x, int y, int w, int h, wxWindow* parent);
void ShowVideoPreviewControl(int show);
void SetVideoFader(double value);
// Starts the extension loader for the current context; 1 on success.
int initGlewLibrary();
// Vertical sync of the current context's swaps (GLX swap control).
void setVSync(int on);

// The video mixing window once created.
extern QZVideoPreviewFrame* MainFrame1;
extern int openGLscreen_w;
extern int openGLscreen_h;
extern int EnableRenderingForVideoPreviewControl;
extern int OGL_CAN_USE_PBOS;
// Start-up counter shared with the display tick: -1 off, else counted up by the repaint
// thread once per period.
extern std::atomic<int> cfg_video_screen_set;

#endif  // QZ_GUI_QZVIDEOPREVIEWFRAME_H
