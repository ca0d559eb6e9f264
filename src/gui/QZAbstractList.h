// A track list: the lines it owns, its cursors and selection, search, filter and sort,
// the worker that adds files and folders in the background, and its list files.
#pragma once

#include <wx/string.h>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "dsp/QZDataBase.h"
#include "gui/QZFileKeys.h"

class QZStore;
class CQZAbstractList;
class CQZTimerThread;
class CStdMemBuffer;
class QZTag;

// The partner record whose first bytes a line made by the column-text AddLine carries.
struct TWQListElement {
  unsigned char bytes[kListElementPartnerSize];
};

// One slot of the browser's table of lists; a search over all lists walks such a table.
struct TBrowserList {
  CQZAbstractList* list = nullptr;  // owned by the browser; null when the slot is free
  int32_t persistent = 0;
  int32_t node = -1;
  int32_t iTunesIndex = -1;
  int32_t iTunesLoaded = 0;
};

// Column descriptors a list keeps for its views.
constexpr int kListColumnSlots = 50;

enum {
  kColumnAlignLeft = 0,
  kColumnAlignCentre = 1,
  kColumnAlignRight = 2,
};

enum {
  kSortIndicatorNone = 0,
  kSortIndicatorAscending = 1,
  kSortIndicatorDescending = 2,
};

struct TListColumn {
  wxString caption;
  int32_t visible = 1;
  int32_t hideable = 1;
  int32_t menuHidden = 0;
  int32_t width = 100;  // pixels
  int32_t minWidth = 30;
  int32_t x = 0;  // set by the view when it draws
  int32_t sortIndicator = kSortIndicatorNone;
  int32_t alignment = kColumnAlignLeft;
};

// What the worker is asked to add.
enum {
  kListAddFile = 0,
  kListAddFolder = 1,
  kListAddTree = 2,
};

// The files a list that holds each file once held when a request was made: the paths of its
// own lines, and how many entries of the result ring the main thread had taken by then (the
// lines the worker handed over after those were not in the list yet). Made on the main thread,
// only read after.
struct THeldFiles {
  std::vector<wxString> paths;
  uint64_t takenBefore = 0;
};

// One request to the worker, owned by the request ring (or the waiting queue) until the
// worker deletes it.
struct TListAddRequest {
  int32_t kind = kListAddFile;
  int32_t readTags = 0;
  wxString path;
  // Null when the list takes every file it is given.
  std::shared_ptr<const THeldFiles> held;
};

// Fills a new line from a file; false when the file is refused. The list uses
// getListElementDetailsFromFile; tests may hand another one in.
typedef bool (*TListIntake)(wxString path, TQZListElement* element, int readTags,
                            QZTag* tagReader);

// Body of a list's worker timer: runs the list's AsyncOpsThreadProc. Returns null.
void* AL_asyncOps_thread_function(void* list);

// Threads: everything runs on the main thread except the worker step
// (AsyncOpsThreadProc, AddDirAsync), which touches only the two rings, the stop flag,
// the worker's own tag reader, the song database, the held-files snapshots the requests
// carry (made on the main thread, only read after) and the worker's own fields below. The request ring has the main
// thread as writer and the worker as reader; the result ring the reverse. The hand-over
// wait (resultRoomLock_, resultRoom_) is shared by both.
//
// Lines: the list owns every line of its most complete sequence (the filter backup while
// filtering, else the search backup while searching, else the visible lines). A search
// over all lists puts lines of other lists into the visible lines; those stay owned by
// their lists, and a line is never freed while any list's sequences still hold it.
class CQZAbstractList {
 public:
  // Rings of 32768 requests and 131072 finished lines.
  CQZAbstractList();
  // Rings of the given numbers of entries (at least 1 each): for tests of full rings.
  CQZAbstractList(int requestSlots, int resultSlots);
  ~CQZAbstractList();

  CQZAbstractList(const CQZAbstractList&) = delete;
  CQZAbstractList& operator=(const CQZAbstractList&) = delete;

  // ---- Lines -------------------------------------------------------------------------

  // Deletes the list's own lines, empties the three sequences, both cursors -1, selected
  // count 0, no sort. The searching and filtering flags stay as they are.
  void Clear();

  // Adds a copy of element (nothing for null) before line position, or at the end when
  // position is below 0 or not below the line count.
  void AddLine(TQZListElement* element, int position);
  // Builds a line from column texts 1..11 (columns[0] is not read) and the song
  // database, placed as above.
  void AddLine(wxString* columns, int gnr1, int gnr2, int gnr3, int position, int isExplicit,
               int isNew, wxString text, int value, TWQListElement* partner);
  // Takes ownership of a finished line and appends it where the active filter and
  // search let it show (it always reaches the backups).
  void AppendLine(TQZListElement* element);

  // Removes one line (-1: the main cursor) or, when lines are selected, every selected
  // line; deleteFiles also deletes the files from disk. A line of another list (a search
  // over all lists) only leaves this list's view.
  void Remove(int line, int deleteFiles);
  // Removes that one line whatever else is selected (a song taken off the list to play).
  void RemoveOneLine(int line, int deleteFiles);
  // Removes the visible lines whose files are gone (audio-CD paths, ending in "$",
  // stay). The count removed.
  int RemoveDeadFiles();

  int GetCount() const { return static_cast<int>(lines_.size()); }
  int GetSelectedCount() const { return selectedCount_; }

  // ---- Cursors, selection, highlight ---------------------------------------------------

  // -1 stays -1; other values are clamped to the lines (-1 for an empty list).
  void SetMainCursor(int line);
  void SetNextCursor(int line);
  int GetMainCursor() const { return mainCursor_; }
  int GetNextCursor() const { return nextCursor_; }

  // mode 1 selects, 0 deselects, -1 toggles. line below 0 means the main cursor.
  void Insert(int line, int mode);
  void InsertLines(int from, int to, int mode);
  // Selects every line for clear 0, deselects every line otherwise.
  void InsertAll(int clear);
  int GetFirstInsertedLine() const;
  int GetLastInsertedLine() const;
  void SetHighlight(int colour, int line);

  // ---- Moving lines ----------------------------------------------------------------------

  // Move the main-cursor line; the main cursor stays on it and the next cursor on its
  // own line.
  void DragUp();
  void DragDown();
  void DragTop();
  void DragBottom();
  // Random order of the visible lines; the cursors keep their indexes.
  void Shuffle();

  // ---- Reading and writing lines -------------------------------------------------------

  // The line itself (owned by a list), null outside 0 .. count - 1.
  TQZListElement* GetLineStrings(int line);
  // Copies the line into out; out untouched when line is out of range.
  void GetLineStrings(int line, TQZListElement& out);
  // Overwrites every field of the line (the selected count is not adjusted).
  void SetLineStrings(int line, TQZListElement& in);
  void GetLineColumnString(int line, int column, wxString& out);

  // One walk over the visible lines (only the selected ones with selectedOnly).
  void StartEnumeration(int selectedOnly);
  // 1 and the current line, moving on; 0 and null at the end.
  int GetNextEnumerationElement(TQZListElement** out);
  // Copies of the selected lines, unselected: what a drop of them adds to another list, taken
  // before any is added, as the target may be this list.
  std::vector<TQZListElement> CopiesOfSelectedLines();

  // Brings an analysis result or a play state into every line of the file fileName
  // (without folder, any case).
  void UpdateList(wxString& fileName, float bpm, int durationMs, int played, char* key);

  // ---- Search, filter and sort -----------------------------------------------------------

  // Shows the lines whose title, artist, comment or album contain text (any case), and
  // the new lines for the text "new". With searchAll, the lines of every list of the
  // table but the one at skipIndex.
  void Search(wxString text, int searchAll, TBrowserList* lists, int listCount, int skipIndex);
  void EndSearching();
  // Shows the lines that meet every criterion set: genre ids (ended by a negative id, at
  // most 256), media type (-1 any), year and BPM bounds (set when above 0), artist and
  // album (set when not empty). A running search is run again over the result.
  void Filter(int* genreIds, int mediaType, int yearMin, int yearMax, int bpmMin, int bpmMax,
              wxString artist, wxString album);
  void EndFiltering();
  bool FilterItemUsingCurrentSearch(const TQZListElement* line) const;
  bool FilterItemUsingCurrentFilter(const TQZListElement* line) const;
  int IsSearching() const { return searching_; }
  int IsFiltering() const { return filtering_; }

  // Stable sort of the visible lines by one column; the cursors stay on their lines.
  void Sort(int column, int ascending);
  int GetSortColumn() const { return sortColumn_; }
  int GetSortDirection() const { return sortDirection_; }
  // No sort column; its indicator 0.
  void ClearSortState();
  // The sort column and direction (1 ascending, else descending) a saved view state names,
  // without sorting; the column's indicator shows the direction.
  void RestoreSortState(int column, int direction);

  // ---- Adding files and folders (the worker) ---------------------------------------------

  // async 0: intake at once without tags; otherwise through the worker, which reads tags.
  void AddFile(wxString path, int async);
  // recursive or async: through the worker (which reads tags when async); both 0: the
  // folder's own files at once.
  void AddDir(wxString folder, int recursive, int async);
  void StartAsyncThreadIfNeeded();
  // One worker step: every waiting request. Worker thread.
  void AsyncOpsThreadProc();
  // The worker's folder scan: subfolders first (when recursive), then the folder's own
  // files, each in name order. Worker thread.
  void AddDirAsync(wxString folder, int recursive, int readTags);
  // Main thread: appends the lines the worker finished and hands waiting requests to
  // it. 1 when a line was appended.
  int UpdateTimerCallback();
  // The function that turns a file into a line (getListElementDetailsFromFile unless
  // replaced); set it before the first request.
  void SetIntake(TListIntake intake) { intake_ = intake; }
  // A list that holds each file once (the Database) adds a file, or the files of a folder,
  // only where it holds no line of that file yet: the line it holds keeps what the DJ
  // changed in it. One file is one however its path is spelled (links, another case on a
  // folder that ignores case; CQZFileKeys). Set it before the first request.
  void SetHoldsEachFileOnce(bool once) { holdsEachFileOnce_ = once; }
  bool HoldsEachFileOnce() const { return holdsEachFileOnce_; }

  // ---- List files ------------------------------------------------------------------------

  // Writes a ".twl" file with every line the list owns to a file the DJ chose; 1 when
  // written, 0 when not (an old file at path then stays as it was).
  int SaveListContents(wxString path, int withAux);
  // The same, as the new version of a list store kept by the store rule (QZStore.h).
  int SaveListContents(QZStore& store, int withAux);
  // Reads a ".m3u" playlist (through the worker) or a ".twl" file; clearFirst empties
  // the list first, for a ".twl" file that parsed. 1 when read, 0 when not. A damaged
  // ".twl" file gives the songs that came before the damage, with 1 and
  // LastFileWasDamaged.
  int LoadListContents(wxString path, int clearFirst);
  // The last ".twl" file read was damaged: only the songs before the damage were read.
  bool LastFileWasDamaged() const { return lastFileDamaged_; }
  // The lines of the last ".m3u" playlist read that named no file the list takes (comments
  // and empty lines aside).
  int GetSkippedPlaylistLines() const { return skippedPlaylistLines_; }

  // ---- Fields kept for the views and the list files -------------------------------------

  wxString name = "list";
  wxString imgfile = "img";
  int overrideduration = 3600;
  int shuffleonload = 0;
  // '/' joins a folder and a file name when folders are scanned.
  wxChar pathSeparator = '/';
  int sortingLocked = 0;
  int sizesLocked = 0;
  int columnCount = kColumnCount;
  TListColumn columns[kListColumnSlots];
  // Horizontal slider position, horizontal data offset, vertical slider position and
  // vertical data offset of the view that last showed the list; -1 = never shown.
  int viewState[4] = {-1, -1, -1, -1};

 private:
  typedef std::vector<TQZListElement*> Sequence;

  void InitColumns();
  Sequence& MostCompleteSequence();
  // Deletes an own line that no list shows any more, or leaves it to the last list
  // that shows it.
  void ReleaseOwnLine(TQZListElement* line);
  // Takes the visible lines out of this list's view (other lists' lines are let go).
  void EmptyVisibleLines();
  void ShowLine(TQZListElement* line, bool foreign);
  // When line is another list's line shown here, this view lets go of it: true.
  bool LetGoIfForeign(TQZListElement* line);
  void UnlinkFromBackups(TQZListElement* line);
  // Removes the visible line at index (unlinked everywhere, freed or let go).
  void RemoveVisibleLine(int index, int deleteFiles);
  // Removes every visible line for which shouldGo holds, the same way; each cursor
  // follows its line (-1 when its line goes). The count removed.
  int RemoveVisibleLinesIf(bool (*shouldGo)(const TQZListElement*), int deleteFiles);
  void PlaceNewLine(TQZListElement* line, int position);
  void DropFromSelectedCount();
  void RunSearch();

  void QueueRequest(TListAddRequest* request);
  void MoveWaitingRequestsToRing();
  // The files the list holds now, for a request; shared by the requests made while the
  // list's own lines stay as they are. Null when the list takes every file.
  std::shared_ptr<const THeldFiles> HeldFilesNow();
  // The synchronous adds: the line of path, unless held names a file the list holds
  // (a key found there; a new key is put there).
  void AddFileAtOnce(const wxString& path, std::unordered_set<std::string>* held,
                     CQZFileKeys* keys);
  // Main thread: the keys of the files of the list's own lines.
  void KeysOfOwnLines(CQZFileKeys& keys, std::unordered_set<std::string>& held);
  // Worker: makes the set of held keys the request's (nothing to check when it has none).
  void TakeHeldFilesOf(const TListAddRequest& request);
  // Worker: whether path names a file the list holds or was handed; key gets its key.
  bool WorkerHolds(const wxString& path, std::string& key);
  // Worker: a line of key was handed over (its entry the last one put).
  void NoteHandedOver(std::string&& key);
  // Worker: hands a finished line (null: the end of a scan) to the main thread, waiting
  // while the ring is full. false when the list stopped first.
  bool PutResult(TQZListElement* line);
  // One folder of a scan (and its subtrees when recursive); false when the list stopped.
  bool ScanFolder(const wxString& folder, int recursive, int readTags);
  void DeleteWaitingWork();

  int LoadTwl(const wxString& path, int clearFirst);
  int LoadM3u(const wxString& path);

  Sequence lines_;
  Sequence searchBackup_;
  Sequence filterBackup_;
  // Lines of other lists this list shows, with how often it shows each.
  std::unordered_map<TQZListElement*, int> foreign_;

  int mainCursor_ = -1;
  int nextCursor_ = -1;
  int skippedPlaylistLines_ = 0;
  bool lastFileDamaged_ = false;
  int selectedCount_ = 0;
  int sortColumn_ = -1;
  int sortDirection_ = 1;

  int searching_ = 0;
  int filtering_ = 0;
  int savedMainCursor_ = -1;
  int savedNextCursor_ = -1;
  wxString searchText_;
  std::wstring needle_;
  wchar_t needleFirstUpper_ = 0;
  int newToken_ = 0;
  int searchAll_ = 0;
  TBrowserList* searchLists_ = nullptr;
  int searchListCount_ = 0;
  int searchSkipIndex_ = -1;

  std::vector<int> genreSet_;
  int mediaTypeFilter_ = -1;
  int yearMin_ = -1;
  int yearMax_ = -1;
  int bpmMin_ = -1;
  int bpmMax_ = -1;
  wxString artistFilter_;
  wxString albumFilter_;

  int enumSelectedOnly_ = 0;
  size_t enumPosition_ = 0;

  // The main thread's tag reader (synchronous adds) and the worker's own, so the two
  // threads never share one. While null, intake makes a reader of its own per file.
  QZTag* tagReader_ = nullptr;
  QZTag* workerTagReader_ = nullptr;
  TListIntake intake_;

  CStdMemBuffer* requestRing_ = nullptr;
  CStdMemBuffer* resultRing_ = nullptr;
  int resultRingBytes_ = 0;
  // Requests that found the ring full, in order; main thread.
  std::deque<TListAddRequest*> waitingRequests_;
  CQZTimerThread* worker_ = nullptr;
  std::atomic<int> stop_{0};
  std::mutex resultRoomLock_;
  std::condition_variable resultRoom_;

  // Holding each file once. Main thread: the flag, a count that changes with every change of
  // the list's own lines, the last snapshot of them made for requests, and the entries taken
  // from the result ring. Worker: the entries put into it, the snapshot the held keys were
  // made from, those keys with the keys of lines handed over since, and the keys of lines
  // handed over not known to be taken yet (with the number of their entry).
  bool holdsEachFileOnce_ = false;
  uint64_t ownLinesVersion_ = 0;
  std::shared_ptr<const THeldFiles> heldSnapshot_;
  uint64_t heldSnapshotVersion_ = 0;
  uint64_t resultsTaken_ = 0;
  uint64_t resultsPut_ = 0;
  std::shared_ptr<const THeldFiles> workerHeldFrom_;
  bool workerChecksHeld_ = false;
  std::unordered_set<std::string> workerHeldKeys_;
  std::deque<std::pair<uint64_t, std::string>> handedOverKeys_;
  CQZFileKeys workerKeys_;
};

// The comparison of Sort: whether line a goes before line b in the list's sort column
// and direction, by the collation of the platform. Each thread that uses one collates
// with a collator of its own.
class CQZListCustomSort {
 public:
  CQZListCustomSort(CQZAbstractList* list, int column, int direction);
  bool operator()(const TQZListElement* a, const TQZListElement* b) const;

 private:
  CQZAbstractList* list_;
  int column_;
  int direction_;
};
