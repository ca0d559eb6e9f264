#ifndef QZ_GUI_QZBROWSINGSYSTEM_H
#define QZ_GUI_QZBROWSINGSYSTEM_H

// The library's views: the playlist view, a grid that shows one track list with its header,
// rows, scroll bars and cursor marks and lets the user move through it by keys, mouse and
// drag and drop; and the browser's table of the lists it owns.
//
// Threads: main thread only. The views never own the lists they show; the browser's table
// owns them.

#include <wx/colour.h>
#include <wx/dnd.h>
#include <wx/font.h>
#include <wx/menu.h>

#include "common/QZScroller.h"
#include "gui/QZAbstractList.h"
#include "gui/QZCustomControl.h"

class CQZBrowser;
class CQZPlaylist;

// The one browser, or null while it does not exist.
extern CQZBrowser* browserInstance;

// Entries of the view's context menu and of its columns menu.
enum QZPlaylistMenuId : int32_t {
  kMenuPrelisten = 5500,
  kMenuSetAsNext = 5510,
  kMenuLoadDeck1 = 5520,
  kMenuLoadDeck2 = 5530,
  kMenuAddToList = 5540,
  kMenuClearList = 5550,
  kMenuAnalyze = 5560,
  kMenuAnalyzeAll = 5570,
  kMenuEditFileInfo = 5575,
  kMenuRemoveDeadFiles = 5580,
  kMenuLockColumnSorting = 6001,
  kMenuLockColumnSize = 6002,
  kMenuFirstColumn = 6050,
};

// The tag the second view ("wq_playlist") gets at start-up; FClearList clears it for this value.
constexpr int kSecondViewTag = 111;
// The highlight colours a line can carry (-1 none, 0..6).
constexpr int kHighlightTableSize = 11;

// Whether view is the address of a playlist view that exists now (a dropped line names its
// source only by address).
bool IsLivePlaylistView(const void* view);

class CQZPlaylist : public QZCustomControl {
 public:
  CQZPlaylist(wxWindow* parent, int actionId, int deck);
  ~CQZPlaylist() override;

  // ---- Control -------------------------------------------------------------------------
  void RefreshCoordinates(CQZParameterList* params) override;
  void ExecuteAction(int kind, int a2, int x, int y, int button, int key, int modifiers, int m1,
                     int m2, int m3, wchar_t character, int deck) override;
  void UpdateCanvas() override;
  void OnMouseCaptureLost(wxMouseCaptureLostEvent& event) override;

  // ---- Showing a list ------------------------------------------------------------------
  void ChangeCurrentList(CQZAbstractList* list, int reset);
  CQZAbstractList* GetCurrentList() const { return list_; }
  void SetOnFilesDropCallback(QZFileDropCallback callback);
  void AdjustFont(int value, int relative);
  void SetActiveBorder(int on);
  void MakeLineVisible(int line);
  int IsLineVisible(int line);
  void TimerCallback();
  void get_element_at_pos(int x, int y, int& column, int& offset, int& row);

  // ---- Operations forwarded to the list (nothing without a list) -----------------------
  void AddLine(TQZListElement* line, int index);
  void AddLine(wxString* columns, int gnr1, int gnr2, int gnr3, int position, int isExplicit);
  void AddFile(wxString path, int async);
  void AddDir(wxString path, int recursive, int async);
  void AllowListRefreshWhileAdding(int allow);
  void SetMainCursor(int line);
  void SetNextCursor(int line);
  void Insert(int line, int mode);
  void InsertLines(int from, int to, int mode);
  void InsertAll(int clear);
  int GetTotalInserted();
  void DragUp();
  void DragDown();
  void DragTop();
  void DragBottom();
  void Remove(int line);
  void Sort(int column, int ascending, int toggle);
  void SetHighlight(int colour, int line);
  void Clear();
  void Shuffle();
  TQZListElement* GetLineStrings(int line);
  void GetLineStrings(int line, TQZListElement& out);
  void SetLineStrings(int line, TQZListElement& in);
  void GetLineColumnString(int line, int column, wxString& out);
  int LoadListContents(wxString path, int replace);
  int SaveListContents(wxString path);
  void Search(wxString text);
  void EndSearching();
  int RemoveDeadFiles();

  // ---- Drawing helpers -----------------------------------------------------------------
  // out = text cut to 160 characters; its extent with the canvas font. With fit, characters
  // come off the end, "..." appended, until the width fits maxWidth.
  void convert_string_size(const wxString& text, wxString& out, int maxWidth, int& width,
                           int& height, int fit);

  // ---- Input ---------------------------------------------------------------------------
  void DoLeftClick(int x, int y, int modifiers);
  void DoLeftUnClick(int modifiers);
  void DoRightClick(int x, int y);
  void DoRightUnClick(int x, int y, int modifiers);
  void DoDoubleClick(int x, int y, int deck);
  void DoMove(int x, int y);
  void DoWheel(int rotation);
  void DoChar(int keyCode, int modifiers, wchar_t character);
  // What a chosen entry of either menu does (the columns menu's check items toggle).
  void RunMenuCommand(int id);
  void RunColumnsMenuCommand(int id);
  // A track line dropped at (x, y); marked lines come from the source view's selection.
  void OnCustomDrop(TQZListElement* line, int x, int y, int marked, void* source);
  // The drop result offered while lines hover the view: none for this view's own drag.
  wxDragResult OnDragging(int x, int y, wxDragResult suggested);
  void show_resize_column_mouse_cursor(int on);

  // ---- State other parts read --------------------------------------------------------
  QZControlCallback doubleClickCallback = nullptr;
  QZControlCallback keyCallback = nullptr;
  int fontAdjust = 0;  // 0..10; shut-down stores the main view's value

  int GetBarSize() const { return barSize_; }
  int GetRowHeight() const { return rowHeight_; }
  int GetRowsTop() const;
  int GetRowsHeight() const;
  bool IsHorizontalBarShown() const { return !horizontalBarHidden_; }
  int GetVerticalOffset() const { return static_cast<int>(vScroller_.GetDataCurrentOffset()); }
  int GetHorizontalOffset() const { return static_cast<int>(hScroller_.GetDataCurrentOffset()); }
  double GetVerticalSliderPos() const { return vScroller_.GetSliderCurrentPos(); }
  // The vertical thumb: position on its track and size, as last drawn.
  int GetVerticalSliderSize() const { return static_cast<int>(vSliderSize_); }
  void SetVerticalOffset(int offset);
  wxMenu* GetContextMenu() const { return contextMenu_; }
  wxMenu* GetColumnsMenu() const { return columnsMenu_; }
  const wxColour& GetHighlightColour(int entry) const { return highlight_[entry]; }
  bool IsDragSource() const { return dragSource_ != 0; }
  bool IsResizeCursorShown() const { return resizeCursorShown_ != 0; }
  bool IsUpArrowHeld() const { return upArrowHeld_ != 0; }
  bool IsDownArrowHeld() const { return downArrowHeld_ != 0; }

 private:
  void MakeFonts();
  int RowsAreaBottom() const;  // last row of pixels of the rows area
  bool InRowsArea(int x, int y) const;
  bool InHeader(int x, int y) const;
  void ReleaseCaptureIfOwned();
  void StartLineDrag();
  void PopUp(wxMenu* menu, bool columns);
  void ApplyViewState();
  void StoreViewState();
  void RebuildColumnsMenu();
  void RedrawUnlessSuppressed();

  // Drawing steps.
  void DrawHeader(wxDC& dc);
  void DrawRows(wxDC& dc);
  void DrawFrameAndBars(wxDC& dc);
  int TotalColumnWidth() const;

  // Skin and fonts.
  int bold_ = 0;
  int italic_ = 0;
  bool underline_ = false;
  int fontSize_ = -1;
  char fontName_[128] = {};
  int upX_ = 0;
  int upY_ = 0;
  int hideHeader_ = 0;
  int hideHorizontalScroll_ = 0;
  int neverHideScroll_ = 0;
  int horizontalBarHidden_ = 1;
  wxColour headerBorder_, headerFill_, headerFont_, grid_, font_, fontLoaded_, mainCursorFont_,
      nextCursorFont_, cursor_, slider_, borderActive_;
  wxColour highlight_[kHighlightTableSize];
  wxFont mainFont_;
  wxFont boldFont_;

  CQZAbstractList* list_ = nullptr;  // not owned
  wxMenu* contextMenu_ = nullptr;
  wxMenu* columnsMenu_ = nullptr;
  int barSize_ = 15;
  int rowHeight_ = 17;
  int columnGap_ = 1;
  int activeBorder_ = 0;
  int suppressRedraw_ = 0;

  // Input state.
  int inMotion_ = 0;
  int dragSource_ = 0;
  int resizeCursorShown_ = 0;
  int leftDown_ = 0;
  int rightDown_ = 0;
  int hover_ = 0;
  int focus_ = 0;
  int hDragStart_ = 0;
  int vDragStart_ = 0;
  int resizeStart_ = 0;
  int rowPressed_ = 0;
  int pressX_ = 0;
  int pressY_ = 0;
  int upArrowHeld_ = 0;
  int downArrowHeld_ = 0;
  int resizeColumn_ = -1;
  int resizeStartWidth_ = 0;
  double savedHSlider_ = 0;
  double savedVSlider_ = 0;
  int captureLost_ = 0;

  CQZScroller hScroller_{0};
  CQZScroller vScroller_{0};
  double vSliderSize_ = 0;
  double hSliderSize_ = 0;
};

// The browser's table of lists with the operations the views and the list actions use.
// Threads: main thread only.
class CQZBrowser {
 public:
  static constexpr int kListSlots = 1000;

  CQZBrowser(CQZPlaylist* mainView, CQZPlaylist* secondView);
  ~CQZBrowser();
  CQZBrowser(const CQZBrowser&) = delete;
  CQZBrowser& operator=(const CQZBrowser&) = delete;

  // The first free slot with a new list named name; -1 (and a message) when none is free.
  int AddNewList(const wxString& name, int persistent);
  // Every list takes the analysis result or play state of one file; a now-playing report
  // (played 1, duration -1) also appends the file to the history list. The views redraw.
  void UpdateAllLists(wxString name, wxString path, float bpm, int duration, int played,
                      const char* key);
  // Moves finished worker lines into every list; the views redraw when one took lines.
  void UpdateTimerCallback();
  void SetSearchAllLists(int flag) { searchAll = flag; }
  void AdjustFont(int value, int relative);

  TBrowserList lists[kListSlots];
  int databaseSlot = -1;
  int folderViewSlot = -1;
  int historySlot = -1;
  int autoMixSlot = -1;
  int searchAll = 0;
  int keepHistory = 1;
  int fontAdjust = 0;
  CQZPlaylist* mainView;
  CQZPlaylist* secondView;
};

#endif  // QZ_GUI_QZBROWSINGSYSTEM_H
