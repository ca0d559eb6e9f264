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

#include <algorithm>
#include <set>
#include <vector>

#include "common/QZFileSystem.h"
#include "common/QZScroller.h"
#include "common/QZStore.h"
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
  int GetActiveBorder() const { return activeBorder_; }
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

// ---- Browser ---------------------------------------------------------------------------------

// Node types of the browser tree.
enum QZBrowserNodeType : int32_t {
  kNodeRoot = 0,
  kNodeExplorer = 10,
  kNodeFavorites = 11,
  kNodeVolume = 100,
  kNodeOpticalVolume = 101,
  kNodeFolder = 110,
  kNodeFavoriteFolder = 111,
  kNodeFolderWithSubfolders = 120,
  kNodeFavoriteWithSubfolders = 121,
  kNodeDatabase = 200,
  kNodeHistory = 202,
  kNodeLists = 205,
  kNodePlaylist = 210,
  kNodeAutoMix = 212,
  kNodeITunes = 220,
  kNodeITunesPlaylist = 222,
};

// One line of the browser tree, copied by value into nodes and the flat table.
struct TBrowserLine {
  wxString caption;
  wxString path;  // folder-like nodes only
  int32_t type = kNodeRoot;
  int32_t expanded = 0;
  int32_t populated = 0;
  int32_t textWidth = 0;
  int32_t textHeight = 0;
  int32_t listSlot = -1;
};

// An n-ary tree owning one line per node; ids count up from 0 and are never reused.
// Threads: the browser's (main thread).
template <typename T>
class CTree {
 public:
  struct TTreeNode {
    int32_t id;
    T line;
    TTreeNode* parent;
    std::vector<TTreeNode*> children;  // in insertion order
  };
  typedef void (*Callback)(const T& line, int id, int depth, void* userData);

  CTree() = default;
  ~CTree() {
    if (root_) DeleteSubtree(root_);
  }
  CTree(const CTree&) = delete;
  CTree& operator=(const CTree&) = delete;

  // A root for parent -1 (only while there is none), else the parent's new last child;
  // -1 when the parent is not in the tree.
  int AddNode(const T& line, int parent) {
    TTreeNode* up = nullptr;
    if (parent < 0) {
      if (root_) return -1;
    } else if (root_) {
      up = FindNodeRecursive(root_, parent);
      if (!up) return -1;
    }
    TTreeNode* node = new TTreeNode{nextId_++, line, up, {}};
    if (up) {
      up->children.push_back(node);
    } else {
      root_ = node;
    }
    return node->id;
  }
  void SetNode(int id, const T& line) {
    if (TTreeNode* node = FindNodeRecursive(root_, id)) node->line = line;
  }
  int DeleteNodeAndChildren(int id) {
    TTreeNode* node = FindNodeRecursive(root_, id);
    if (!node) return 0;
    if (node->parent) {
      auto& siblings = node->parent->children;
      siblings.erase(std::find(siblings.begin(), siblings.end(), node));
    } else {
      root_ = nullptr;
    }
    DeleteSubtree(node);
    return 1;
  }
  int DeleteNodeChildrenOnly(int id) {
    TTreeNode* node = FindNodeRecursive(root_, id);
    if (!node) return 0;
    for (TTreeNode* child : node->children) DeleteSubtree(child);
    node->children.clear();
    return 1;
  }
  // Pre-order from node: the node, then each child's subtree in order.
  void EnumerateNodesRecursive(TTreeNode* node, Callback callback, int depth) {
    if (!node) return;
    callback(node->line, node->id, depth, userData);
    for (TTreeNode* child : node->children) EnumerateNodesRecursive(child, callback, depth + 1);
  }
  TTreeNode* FindNodeRecursive(TTreeNode* node, int id) {
    if (!node) return nullptr;
    if (node->id == id) return node;
    for (TTreeNode* child : node->children) {
      if (TTreeNode* found = FindNodeRecursive(child, id)) return found;
    }
    return nullptr;
  }
  TTreeNode* Root() const { return root_; }

  void* userData = nullptr;

 private:
  // Iterative, so a deep or wide tree never exhausts the stack.
  static void DeleteSubtree(TTreeNode* node) {
    std::vector<TTreeNode*> pending{node};
    while (!pending.empty()) {
      TTreeNode* next = pending.back();
      pending.pop_back();
      pending.insert(pending.end(), next->children.begin(), next->children.end());
      delete next;
    }
  }

  int32_t nextId_ = 0;
  TTreeNode* root_ = nullptr;
};

// A list name's file-name form: every byte of its UTF-8 text outside "-_.() ", the ASCII
// letters and digits becomes '_', cut so that the name with ".twl" fits 255 bytes.
wxString getValidFilenameFromString(const wxString& text);

// The browser: a tree of music sources beside the playlist view, the owner of every
// track list in its table of 1000 slots, the favourite folders and the state files that
// keep lists and favourites over a restart.
// Threads: main thread only.
class CQZBrowser : public QZCustomControl {
 public:
  static constexpr int kListSlots = 1000;
  static constexpr int kFavoriteSlots = 20;
  static constexpr int kMaxFlatEntries = 5000;

  struct TFavorite {
    bool used = false;
    wxString name;
    wxString path;
    int32_t type = 0;
  };
  struct TFlatEntry {
    int32_t id;
    int32_t depth;
    TBrowserLine line;
  };

  CQZBrowser(wxWindow* parent, int actionId, int deck, CQZPlaylist* mainView,
             CQZPlaylist* secondView);
  ~CQZBrowser() override;

  void RefreshCoordinates(CQZParameterList* params) override;
  void ExecuteAction(int kind, int a2, int x, int y, int button, int key, int modifiers, int m1,
                     int m2, int m3, wchar_t character, int deck) override;
  void UpdateCanvas() override;
  void OnMouseCaptureLost(wxMouseCaptureLostEvent& event) override;

  // ---- View ----------------------------------------------------------------------------
  void DrawBrowserIcon(wxDC* canvas, wxDC* skin, int x, int y, int type, int expanded);
  void DoLeftClick(int x, int y, int, int);
  void DoRightClick(int x, int y, int, int);
  // A press starts a scroll-bar drag or puts the cursor on the row under it: the row, or
  // -1 on a bar or below the last row.
  int PressAt(int x, int y);
  void DoLeftUnClick(int, int, int, int);
  void DoRightUnClick(int, int, int, int);
  void DoMove(int x, int y, int, int);
  void DoLeave();
  void MakeDisplayedLineVisible(int row);
  void PopupMenuDependingOnElement();
  // What a chosen entry of the popup menus does to the cursor node.
  void RunMenuCommand(int id);
  void SetActiveBorder(int on);
  int GetActiveBorder() const { return activeBorder_; }
  wxDragResult OnDragging(int x, int y, wxDragResult suggested);
  // A track line dropped; marked lines come from the drag's source view.
  void OnCustomDrop(TQZListElement* line, int, int, int marked, void* source);
  void OnFilesDrop(const wxArrayString& files);
  // The displayed row under y of the control.
  int RowAt(int y) const;
  int GetLineHeight() const { return lineHeight_; }
  int GetTopMargin() const { return topMargin_; }
  int GetRowPitch() const { return lineHeight_ + kLineGap; }
  int GetVerticalOffset() const { return static_cast<int>(vScroller_.GetDataCurrentOffset()); }
  wxMenu* GetMenu(int n) const { return menus_[n]; }

  static constexpr int kIconSize = 16;
  static constexpr int kLineGap = 2;
  static constexpr int kIndent = 10;
  static constexpr int kIconGap = 4;
  static constexpr int kLeftMargin = 2;

  // ---- Tree ----------------------------------------------------------------------------
  void InitialSystemScan();
  virtual void RescanDisks();
  void ExpandNode(int id);
  void ExpandAtCursor() { ExpandNode(-1); }
  void SelectNode(int id);
  void ExpandAllParentNodesInPathToNode(int id);
  void MoveCursorUp();
  void MoveCursorDown();
  // Rebuilds the flat table and the displayed rows from the tree, measuring the captions.
  void RebuildDisplayedRows();
  // The iTunes node with one list node per playlist of the library, when it has any.
  void AddITunesNodes();
  // The explorer's volume nodes, from a fresh scan of the mounted volumes.
  void AddVolumeNodes();

  // ---- Lists and favourites --------------------------------------------------------------
  // The first free slot with a new list named name (under parent with line when both are
  // given); -1 and a message when no slot is free.
  int AddNewList(const wxString& name, int persistent, int parent, TBrowserLine* line,
                 int* nodeId);
  // A new user playlist (asking for the name when name is empty); a name whose file name
  // another playlist has gets " (2)", " (3)"... The slot, or -1.
  int AddList(const wxString& name, int* nodeId);
  void RenameList(int id, const wxString& name);
  void DeleteList(int id, int confirm);
  void DeleteCurrentSelectedList();
  void AddFavorite(const wxString& name, const wxString& path, int type, int, int quiet);
  void RemoveFavorite(const wxString& path, int id, int);

  void UpdateAllLists(wxString name, wxString path, float bpm, int duration, int played,
                      const char* key);
  void UpdateTimerCallback();
  void SetSearchAllLists(int flag) { searchAll = flag; }
  void AdjustFont(int value, int relative);

  // ---- State files -----------------------------------------------------------------------
  // folder is the data folder (with or without a trailing '/'). Saving the favourites
  // empties their slots; 1 when the file was written.
  int SaveAllFavorites(const wxString& folder);
  void LoadAllFavorites(const wxString& folder);
  // 1 when every file was written; a file that fails keeps its old version and is named
  // as not saved (QZStore.h), the others are still written.
  int SaveAllLists(const wxString& folder);
  void LoadAllLists(const wxString& folder);
  // The DJ saved the songs of list into file of their choice (Save list): a persistent list
  // whose own file in folder that is holds those songs from now on, as the file does, so the
  // close writes back what the DJ saved instead of undoing it. list itself already holds them.
  // A file saved in the "Playlists" folder that no list's own file is, is one no list holds
  // from then on: no new or renamed playlist takes its name.
  void TakeFileTheDjSaved(const wxString& folder, const wxString& file,
                          const CQZAbstractList* list);
  // The persistent list other than except whose own file in folder file is, written yet or
  // not: the name a list holds is its file from its making on, since the close writes it
  // there. Null when there is none.
  const CQZAbstractList* OtherListOfFile(const wxString& folder, const wxString& file,
                                         const CQZAbstractList* except) const;

  // ---- State the views, the list actions and the tests read -----------------------------
  TBrowserList lists[kListSlots];
  int databaseSlot = -1;
  int folderViewSlot = -1;
  int historySlot = -1;
  int autoMixSlot = -1;
  int rootNode = -1, databaseNode = -1, explorerNode = -1, favoritesNode = -1, listsNode = -1,
      iTunesNode = -1, historyNode = -1, autoMixNode = -1;
  TFavorite favorites[kFavoriteSlots];
  int searchAll = 0;
  int keepHistory = 1;
  int fontAdjust = 0;
  wxString homeFolder;
  CQZPlaylist* mainView;
  CQZPlaylist* secondView;
  CTree<TBrowserLine> tree;
  std::vector<TFlatEntry> flat;
  std::vector<int> displayed;  // flat indexes of the visible lines, in order
  int cursorRow = -1;
  int hoverRow = -1;

  // The displayed row showing node id, or -1.
  int DisplayedRowOfNode(int id) const;
  // The flat index of node id, or -1.
  int FlatIndexOfNode(int id) const;
  // The flat index of node id, or of the cursor row when id is -1; -1 when there is none.
  int FlatIndexOfNodeOrCursor(int id) const;

 private:
  static void NodeCallback(const TBrowserLine& line, int id, int depth, void* browser);
  void BrowserLineCallback(const TBrowserLine& line, int id, int depth);
  void RedrawViews();
  wxString ListFilePath(const wxString& folder, int slot) const;
  void LoadListFile(const wxString& folder, int slot);
  // Without a readable index: every playlist file of the "Playlists" folder that this
  // program could have written becomes a playlist again, named after its file.
  void LoadPlaylistFilesOfFolder(const wxString& folder);
  // Whether file is the own file in folder of the list of slot, written yet or not.
  bool IsOwnFileOf(const wxString& folder, int slot, const std::string& file) const;
  // Another list in memory has the file path.
  bool FileOfAnotherList(const wxString& folder, const wxString& path, int slot) const;
  // Whether a playlist (other than the one of exceptSlot) or a file no list holds has the
  // file name; the file the list of exceptSlot read is that list's own to keep.
  bool FileNameTaken(const wxString& fileName, int exceptSlot) const;
  // The file name (without ".twl") of the playlist file the list of slot read in this run,
  // empty when it read none.
  wxString FileNameReadBy(int slot) const;
  wxString UniqueListName(const wxString& name, int exceptSlot) const;
  int TypeOfSlot(int slot) const;

  void MakeFonts();
  void BuildMenus();
  void InstallDropTarget();
  void ReleaseCaptureIfOwned();
  CQZAbstractList* HoverList() const;

  // Per slot: the list's file, kept by the store rule (QZStore.h).
  QZStore listFiles_[kListSlots];
  // The file names (without ".twl") in the "Playlists" folder that no list holds: those no
  // list read in this run, and those a list read and then left (its delete, or its rename
  // to a name of another file). A new or renamed playlist never takes one, so it never
  // writes over their songs.
  std::set<wxString, QZFolderNames> filesNoListHolds_;
  // How the "Playlists" folder keeps names, as it answered at the start: list file names are
  // compared as it compares them.
  QZFolderNames playlistNames_;
  // "favs.twx" and "lists.twx".
  QZStore favoritesFile_;
  QZStore indexFile_;

  // Skin and metrics.
  int upX_ = 0, upY_ = 0, iconX_ = 0, iconY_ = 0;
  wxColour text_, hoverText_, headerText_, grid_, sliderFill_, sliderBorder_, cursor_,
      cursorBorder_, borderActive_;
  char fontName_[128] = "small";
  int fontSize_ = 3;
  int bold_ = 0, italic_ = 0;
  bool underline_ = false;
  wxFont listFont_, headerFont_;
  int lineHeight_ = 16;
  int topMargin_ = 5;
  int barSize_ = 15;
  // Input.
  int leftDown_ = 0, rightDown_ = 0, inside_ = 0, clickOnLines_ = 0, captureLost_ = 0;
  int hDragStart_ = 0, vDragStart_ = 0;
  double hDragPosition_ = 0, vDragPosition_ = 0;
  int busy_ = 0;
  int forceRebuild_ = 0;
  int activeBorder_ = 0;
  CQZScroller hScroller_{0};
  CQZScroller vScroller_{0};
  wxMenu* menus_[6] = {};
};

#endif  // QZ_GUI_QZBROWSINGSYSTEM_H
