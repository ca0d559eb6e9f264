#ifndef QZ_GUI_QZGUICORE_H
#define QZ_GUI_QZGUICORE_H

// The frame of the skinned interface and its shared services: fonts, colours and
// alignments decoded from skin texts, text measuring and drawing, the message,
// confirmation and text-entry dialogs, the skinned top-level windows that show the one
// skin picture of the process, their pages and page groups, and the class-wide tables
// through which every subsystem finds a control or a page group.
//
// Threads: everything here belongs to the main thread. Worker threads reach the main
// window only by posting command events (32 display tick, 64 MIDI); the volume watcher
// posts its rescans the same way.

#include <wx/bitmap.h>
#include <wx/colour.h>
#include <wx/dcmemory.h>
#include <wx/dialog.h>
#include <wx/font.h>
#include <wx/frame.h>
#include <wx/image.h>
#include <wx/panel.h>
#include <wx/string.h>
#include <wx/weakref.h>

#include <cstdint>
#include <memory>
#include <vector>

namespace kova::platform {
class VolumeWatcher;
struct UiButtonLabels;
}

class CQZParameterList;
class QZCustomControl;
struct TQZListElement;
class QZCustomGroup;
class MyFileDropTarget;
class wxMenuBar;
class wxMenu;

// Every callback that other subsystems install on a window or control: (value, tag, deck).
typedef void (*QZControlCallback)(int value, int tag, int deck);
// Files dropped on a window or control: (file names, context, id).
typedef void (*QZFileDropCallback)(const wxArrayString& files, void* context, int id);
// A track line dropped: (the target's copy of the line, context, id, x, y, marked-lines flag,
// source control).
typedef void (*QZListElementDropCallback)(TQZListElement* element, void* context, int id, int x,
                                          int y, int markedFlag, void* sourceControl);

// The title of the main window and of confirmations that name none.
extern const char* const kQZApplicationTitle;

// Text ids of the language file used here.
constexpr int kQZTextOk = 1;
constexpr int kQZTextCancel = 2;
constexpr int kQZTextYes = 3;
constexpr int kQZTextNo = 4;
constexpr int kQZTextConfirmExit = 60;

// ---- Fonts, colours and alignment ----------------------------------------------------------

// Rows of the font table, chosen by a skin's short font name.
enum QZFontRow : int32_t {
  kQZFontArial = 0,
  kQZFontTimes = 1,
  kQZFontSmall = 2,  // Helvetica
  kQZFontCourier = 3,
  kQZFontCourierNew = 4,
  kQZFontSymbol = 5,
};
constexpr int kQZFontRows = 6;
constexpr int kQZFontSizes = 15;
// The size index a skin element means when it gives no "fontsize".
constexpr int kQZDefaultFontSizeIndex = 3;

// The row of a short font name, compared without regard to case; null and unknown names
// give the Arial row. The name itself is not changed.
int GetFontRow(const char* fontName);
// The face the row's font is made with on this system (Liberation Sans, Serif or Mono).
wxString GetFontFaceName(int row);
// The size of the font table for the name and size index. Index -1 (no "fontsize" in the
// skin) gives index 3; other indexes outside 0..14 are clamped into it.
int getActualFontSizeInPoints(const char* fontName, int sizeIndex);
// Sizes from the table are pixel sizes: the value unchanged.
int convertPointsToPixels(int points);
wxFont GetFontNameAndPointSize(const char* fontName, int sizeIndex, int italic, bool underline,
                               int bold);
// The same font on the heap; the caller owns it.
wxFont* GetFontNameAndPointSizeAntiAliased(const char* fontName, int sizeIndex, int italic,
                                           bool underline, int bold);

// 0 left (also for null and unknown texts), 1 "CENTER", 2 "RIGHT", without regard to case;
// the text is not changed.
int GetAlignMode(const char* text);
// "#RRGGBB" (exactly seven characters) gives that colour with alpha 255; anything else,
// null included, the toolkit's null colour.
wxColour decodeColorStr(const char* text);

// ---- Text output ----------------------------------------------------------------------------

// The two handles of the text-output functions carry nothing on this system: both null.
void InitTextOutputGDIplusOnWin(wxDC* dc, void** handle1, void** handle2);
void DeInitTextOutputGDIplusOnWin(void* handle1, void* handle2);
// The DC's extent of the text with its current font; the height is round(0.75 x the DC's
// height). An empty text gives 0 x 0.
void GetTextExtentGDIplusOnWin(wxDC* dc, void* handle1, void* handle2, const wxString& text,
                               int* width, int* height);
// Draws the text at (x, y) with the DC's current font and text colour; colour and the last
// two arguments are not used (callers set the DC's text colour).
void DrawText_GdiPlusWin_CairoLinux(wxDC* dc, void* handle1, void* handle2, int x, int y,
                                    const wxString& text, const wxColour& colour, int, int);

// ---- Dialogs (all through the UiHooks seam) ------------------------------------------------

void showMessageDialog(const wxString& message, const wxString& title);
// Yes/No over the main window; an empty title becomes the application title. 1 for Yes
// (or OK), else 0.
int showConfirmationDialog(const wxString& message, const wxString& title);
// A save chooser asks before it replaces the file the DJ named, but a save that adds an
// extension to that name writes another file: path, the file the save writes, is asked about
// here (title over the language text question, whose %s takes the file's name) when it is not
// the file chosen and a file is there. True when the save may go on; No, the default a stray
// Return gives, keeps the file.
bool MayReplaceFileBesideTheChoice(const wxString& chosen, const wxString& path,
                                   const char* question, const wxString& title);
// The same question about path, asked whether or not a file is there yet (a file the program
// means to write under that name later counts as one). True on Yes.
bool AskBeforeReplacingFile(const wxString& path, const char* question, const wxString& title);
// The children with the toolkit's Cancel, OK, Yes and No ids get the language texts.
void translateStandardDialogButtons(wxWindow* window);
// The language texts of the standard OK, Cancel, Yes and No buttons; the file and folder
// choosers' buttons carry them too.
kova::platform::UiButtonLabels LanguageButtonLabels();
// A text entry with OK and Cancel at (x, y); the text when it ends with OK, else "".
wxString wxGetTextFromUser2(const wxString& message, const wxString& caption,
                            const wxString& defaultValue, wxWindow* parent, int x, int y,
                            bool centre);

// ---- Volume events -------------------------------------------------------------------------

enum QZVolumeEventKind : int32_t { kQZVolumeMounted = 1, kQZVolumeUnmounted = 2 };
// The platform's answer for an event the handler does not take.
constexpr int kQZEventNotHandled = -9874;
// The handler of volume events: for a mount or an unmount, with a context (the main window)
// and a browser control at entry 372, the browser rescans its disks. 0 when handled.
int MediaHandler_Do(int kind, const wxString& volume, void* context);

// ---- Skinned windows ------------------------------------------------------------------------

constexpr int kQZMaxWindows = 32;
constexpr int kQZMaxGroups = 10;
constexpr int kQZMaxControls = 2000;
constexpr int kQZMaxPages = 10;
// Control-table entries the main window knows by number.
constexpr int kQZControlPlaylist = 370;
constexpr int kQZControlSecondList = 371;
constexpr int kQZControlBrowser = 372;

// Command ids of the main window.
enum QZMainWindowCommand : int32_t {
  kQZCommandDisplayTick = 32,
  kQZCommandMidi = 64,
  kQZCommandNothing = 128,
  kQZCommandAbout = 5014,        // wxID_ABOUT
  kQZCommandPreferences = 5022,  // wxID_PREFERENCES
  kQZCommandHelp = 5025,         // wxID_HELP
  kQZCommandPopupFirst = 1500,
  kQZCommandPopupLast = 2500,
};

// The part both skinned top-level windows share: their rectangle of the skin picture and
// the class-wide picture and tables.
class QZBaseWindow {
 public:
  QZBaseWindow();
  virtual ~QZBaseWindow();
  QZBaseWindow(const QZBaseWindow&) = delete;
  QZBaseWindow& operator=(const QZBaseWindow&) = delete;

  virtual void skinChanged(int width, int height, int upX, int upY, int posX, int posY,
                           int useColours, wxColour backColour, wxColour borderColour);
  virtual void QZBase_Freeze() = 0;
  virtual void QZBase_Thaw() = 0;
  virtual wxWindow* QZBase_GetParent() = 0;
  virtual void QZBase_Move(int x, int y) = 0;
  virtual void QZBase_SetClientSize(int width, int height) = 0;

  // Loads the one skin picture of the process (any picture type the toolkit reads). 1 on
  // success; 0 leaves the windows without a picture.
  static int loadSkinImage(const wxString& path);
  // Makes an already decoded picture the skin picture of the process, so a caller that
  // must know the picture decodes before it changes anything reads the file only once.
  // 1 for a picture that is ok; 0 leaves the windows without a picture.
  static int setSkinImage(const wxImage& picture);
  // The shared picture's DC; null while no skinned window exists.
  static wxMemoryDC* getSkinDC() { return skinDC; }
  static wxImage& getSkinImage() { return skinImage; }

  int skinWidth = 0;
  int skinHeight = 0;
  int upX = 0;
  int upY = 0;
  int posX = 0;
  int posY = 0;
  int useColours = 0;
  wxColour backColour;
  wxColour borderColour;

  static wxImage skinImage;
  static wxMemoryDC* skinDC;
  static wxBitmap* skinBitmapForSkinDC;
  static int baseWindowsCreated;
  // In order of construction; a destroyed window leaves a null entry.
  static QZBaseWindow* windows[kQZMaxWindows];
  static QZCustomGroup* Groups[kQZMaxGroups];
  static QZCustomControl* Controls[kQZMaxControls];
  static QZCustomGroup* extraGroups[kQZMaxGroups];
  static QZCustomControl* extraControls[kQZMaxControls];

 protected:
  // Copies the window's rectangle of the skin picture (from (upX, upY) on) to dc.
  void PaintSkinRect(wxDC& dc, int x, int y, int w, int h) const;
};

// The toolkit's idle walk visits every window at every idle time, which for hundreds of
// controls costs more than all the work it finds. A window with this walk visits its
// children until each has shown it has nothing to do at idle time, then passes over it; a
// change of children starts over with all of them. Main thread only.
class QZNarrowIdleWalk {
 public:
  void RestartIdleWalk() { stale_ = true; }

 protected:
  // The toolkit's own idle work for `self` and its event, then the narrowed walk.
  bool SendIdleEventsNarrowed(wxWindow& self, wxIdleEvent& event);

 private:
  std::vector<wxWindow*> walk_;  // the children still visited
  bool stale_ = true;
};

// A window whose own painting leaves out what the controls refreshed for the same frame paint
// over. Main thread only.
class QZControlCover {
 public:
  virtual ~QZControlCover() = default;
  // `control`, a child, will be drawn again in the next frame that paints this window.
  void NoteRefreshed(wxWindow& control);

 protected:
  // The areas of the controls noted since the last call that paint every pixel of theirs.
  std::vector<wxRect> TakeCoveredAreas();

 private:
  std::vector<wxWeakRef<wxWindow>> refreshed_;
};

class QZMainWindow : public wxFrame,
                     public QZBaseWindow,
                     public QZNarrowIdleWalk,
                     public QZControlCover {
 public:
  QZMainWindow(const wxString& title, int x, int y, int width, int height,
               QZControlCallback closeAction, int askBeforeClose);
  ~QZMainWindow() override;

  void SetOnFileDrop(QZFileDropCallback callback);
  void SetWheelEventRedirectToControls(int first, int second, int third);
  void SetOnActivate(QZControlCallback callback);
  void SetWindowSizeToFitSkin();
  // The frame's font and colours, asked of the theme once.
  wxVisualAttributes GetDefaultAttributes() const override;
  void OnMouseWheelGeneralCallback(wxMouseEvent& event, int screenX, int screenY);
  // The window's close has got past its question and runs, or has run: a close asked for
  // from now on, by the user or by a signal, is the same one and starts nothing.
  bool CloseBegun() const { return closeBegun_; }
  // The controls the current skin leaves out rest in this hidden child: the toolkit's idle
  // walk and its drawing pass over all of them in one step instead of one per control.
  wxWindow* RestingControls() const { return restingControls_; }
  bool SendIdleEvents(wxIdleEvent& event) override;
  void AddChild(wxWindowBase* child) override;
  void RemoveChild(wxWindowBase* child) override;

  void QZBase_Freeze() override { Freeze(); }
  void QZBase_Thaw() override { Thaw(); }
  wxWindow* QZBase_GetParent() override { return GetParent(); }
  void QZBase_Move(int x, int y) override { Move(x, y); }
  void QZBase_SetClientSize(int width, int height) override { SetClientSize(width, height); }

  MyFileDropTarget* fileDropTarget = nullptr;  // owned by the toolkit window
  int wheelRedirect[3] = {0, 0, 0};
  QZControlCallback closeAction = nullptr;
  QZControlCallback activateCallback = nullptr;
  int askBeforeClose = 0;
  wxMenuBar* menuBar = nullptr;
  wxMenu* menu = nullptr;

 private:
  void OnPaint(wxPaintEvent& event);
  void OnClose(wxCloseEvent& event);
  void OnActivate(wxActivateEvent& event);
  void OnMenuCommand(wxCommandEvent& event);
  void OnMouseWheel(wxMouseEvent& event);
  void OnVolumeEvent(wxCommandEvent& event);

  std::unique_ptr<kova::platform::VolumeWatcher> volumeWatcher_;
  wxWindow* restingControls_ = nullptr;  // a child: the toolkit owns it
  bool closeAsking_ = false;             // the exit question shows
  bool closeForced_ = false;             // a forced close came while it showed
  bool closeBegun_ = false;

  wxDECLARE_ABSTRACT_CLASS(QZMainWindow);
};

class QZDialogWindow : public wxDialog, public QZBaseWindow {
 public:
  QZDialogWindow(wxWindow* parent, const wxString& title, int x, int y, int width, int height);

  void QZBase_Freeze() override { Freeze(); }
  void QZBase_Thaw() override { Thaw(); }
  wxWindow* QZBase_GetParent() override { return GetParent(); }
  void QZBase_Move(int x, int y) override { Move(x, y); }
  void QZBase_SetClientSize(int width, int height) override { SetClientSize(width, height); }

  QZControlCallback closeCallback = nullptr;
  QZControlCallback focusGainedCallback = nullptr;
  QZControlCallback focusLostCallback = nullptr;

 private:
  void OnEraseBackground(wxEraseEvent& event);
  void OnPaint(wxPaintEvent& event);
  void OnClose(wxCloseEvent& event);
  void OnSetFocus(wxFocusEvent& event);
  void OnKillFocus(wxFocusEvent& event);
  void OnOK(wxCommandEvent& event);
  void OnCancel(wxCommandEvent& event);
  void PaintBackground(wxDC& dc);

  wxDECLARE_ABSTRACT_CLASS(QZDialogWindow);
};

// One page of the skin over the main window: the picture at (upX, upY), or colours.
class QZCustomPanel : public wxPanel, public QZNarrowIdleWalk {
 public:
  QZCustomPanel(wxWindow* parent, wxPoint pos, wxSize size, int index, long style);
  bool SendIdleEvents(wxIdleEvent& event) override { return SendIdleEventsNarrowed(*this, event); }
  void AddChild(wxWindowBase* child) override;
  void RemoveChild(wxWindowBase* child) override;

  void RefreshCoordinates(CQZParameterList* params);
  // The page's font and colours, asked of the theme once.
  wxVisualAttributes GetDefaultAttributes() const override;
  static wxImage& getSkinImage() { return QZBaseWindow::skinImage; }
  static wxMemoryDC* getSkinDC() { return QZBaseWindow::skinDC; }
  // The wheel turned over the page or a control on it: true when the page took it (it
  // scrolled), false to let the window's own wheel handling have it.
  bool TakeWheel(const wxMouseEvent& event) { return takesWheel && takesWheel(this, event); }

  // What takes the wheel over this page before the window does; null for nothing.
  bool (*takesWheel)(QZCustomPanel* page, const wxMouseEvent& event) = nullptr;

  int width = 0;
  int height = 0;
  int transparent = 0;
  int upX = 0;
  int upY = 0;
  wxColour backColour;
  wxColour borderColour;

 private:
  void OnPaint(wxPaintEvent& event);

  wxDECLARE_ABSTRACT_CLASS(QZCustomPanel);
};

// A stack of pages sharing one rectangle, one of them shown.
class QZCustomGroup : public wxObject {
 public:
  QZCustomGroup(wxWindow* parent, wxPoint pos, wxSize size, int id);
  ~QZCustomGroup() override;

  // The new page count, or 0 when the group already has 10 pages.
  int AddPanel();
  void SetCurrentPanel(int n);
  void SetNextPanel(int forward);
  // -1: the current page; 0..9: that page; null when absent.
  QZCustomPanel* GetPanel(int n);
  void RemoveAll();
  void RefreshCoordinates(CQZParameterList* params);

  int id = 0;
  int changed = 0;
  int skinWidth = 0;
  int skinHeight = 0;
  int skinX = 0;
  int skinY = 0;
  int transparent = 0;
  int childPosAbsolute = 0;
  char name[64] = {};
  wxWindow* parent = nullptr;
  int pageX = 0;
  int pageY = 0;
  int pageWidth = 0;
  int pageHeight = 0;
  int currentPage = -1;
  int pageCount = 0;
  QZCustomPanel* pages[kQZMaxPages] = {};
  // 1 for a group whose pages hold what outlives every skin (the main page group): a new
  // page count keeps its pages instead of making them anew.
  int keepsPages = 0;

 private:
  // A new page count keeps the pages the group has; see the definition.
  void SetPageCount(int count);

  // The pages as the toolkit sees them: a page destroyed with its window reads as null.
  // Entries from pageCount on may hold pages kept aside by a smaller page count.
  wxWeakRef<QZCustomPanel> pageRefs_[kQZMaxPages];
  wxDECLARE_ABSTRACT_CLASS(QZCustomGroup);
};

#endif  // QZ_GUI_QZGUICORE_H
