/*
 * Keeps a track list's visible lines, cursors, selected count and sort state in step while lines
 * are added, removed, moved or updated. A new line goes into the visible sequence and into the
 * backups of a running search or filter, and removal takes it out of all of them before
 * ReleaseOwnLine frees it. Two process-wide tables cover lines that one list shows for another, so
 * a line its owner drops lives on until the last such view lets go. Those tables have no lock, so
 * this work belongs to the main thread, and the destructor ends the worker before it frees what
 * the worker uses.
 */
#include "gui/QZAbstractList.h"

#include <wx/wxcrt.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <unordered_set>
#include <utility>

#include "common/QZFileSystem.h"
#include "common/QZLanguages.h"
#include "common/QZMultiTasking.h"
#include "common/QZStdBuffer.h"
#include "tags/QZTags.h"

namespace {

// Text ids of the column captions: "txt_tag_no" to "txt_tag_filename", in column order.
constexpr int kFirstColumnCaptionTextId = 27;

constexpr int kDefaultRequestSlots = 32768;
constexpr int kDefaultResultSlots = 131072;

// In pixels and in column order; InitColumns reads one entry per real column.
const int kColumnWidths[kColumnCount] = {42, 110, 150, 42, 42, 73, 42, 100, 100, 42, 42, 200};

// Lines shown by lists other than their owners (a search over all lists), main thread
// only: how many views show each, and which of them their owner has already let go.
// A let-go line is freed when the last view drops it. Never destroyed, so a list that
// goes late in the process's exit still finds them.
std::unordered_map<TQZListElement*, int>& LinesShownElsewhere() {
  static auto* shown = new std::unordered_map<TQZListElement*, int>();
  return *shown;
}

// Holds only lines that still have a count in LinesShownElsewhere: ReleaseOwnLine puts a line here
// on that condition, and StopShowingElsewhere takes it out together with the last count.
std::unordered_set<TQZListElement*>& LinesLetGoByOwner() {
  static auto* letGo = new std::unordered_set<TQZListElement*>();
  return *letGo;
}

void StartShowingElsewhere(TQZListElement* line) {
  ++LinesShownElsewhere()[line];
}

// Undoes one StartShowingElsewhere. With a count of 2 the first call leaves 1 and returns; the
// second removes the entry and deletes the line if its owner has already let it go. The caller
// must not touch the line afterwards.
void StopShowingElsewhere(TQZListElement* line) {
  auto& shown = LinesShownElsewhere();
  const auto found = shown.find(line);
  if (found == shown.end()) return;
  if (--found->second > 0) return;
  shown.erase(found);
  if (LinesLetGoByOwner().erase(line)) delete line;
}

// A linear search that drops the first match and accepts a line that is absent. Fine for one line;
// bulk removal uses RemoveVisibleLinesIf instead.
void Unlink(std::vector<TQZListElement*>& sequence, TQZListElement* line) {
  const auto found = std::find(sequence.begin(), sequence.end(), line);
  if (found != sequence.end()) sequence.erase(found);
}

bool FileIsGone(const TQZListElement* line) {
  // Audio-CD tracks ("$" at the end) have no file of their own.
  const wxString& path = line->columns[kColumnFileName];
  if (path.EndsWith("$")) return false;
  char bytes[kFileSystemPathSize];
  GetShortFilenameFromWxUnicode(path, bytes);
  return !FileExists(bytes);
}

// Gives GetFileNameWithoutPath's form of the name, which the database lookup and HasFileName both
// work with.
wxString FileNameOf(const wxString& path) {
  wxString name;
  GetFileNameWithoutPath(path, name);
  return name;
}

// Whether the file name of path (as GetFileNameWithoutPath gives it) is fileName, any
// case. Most lines of a long list differ already in the length or the first letters of
// their last path part, which is tested without making any text.
bool HasFileName(const wxString& path, const wxString& fileName) {
  const size_t slash = path.find_last_of('/');
  const size_t start = slash == wxString::npos ? 0 : slash + 1;
  // For "/music/Song.mp3" and "song.mp3" the slash is at 6, start is 7 and part is 15 - 7 = 8,
  // which equals the length of the name, so the letters are compared next.
  const size_t part = path.length() - start;
  // The name part may lack the "." that GetFileNameWithoutPath adds without extension.
  if (part != fileName.length() && part + 1 != fileName.length()) return false;
  const wchar_t* a = path.wx_str() + start;
  const wchar_t* b = fileName.wx_str();
  // part is at most the length of fileName here, so b is not read past its end. The exact
  // comparison comes first to spare the case conversion for equal letters.
  for (size_t i = 0; i < part; ++i) {
    if (a[i] != b[i] && wxTolower(a[i]) != wxTolower(b[i])) return false;
  }
  // The quick test lets a name through that is one character longer than the path part without
  // looking at that character, so the full comparison decides.
  return FileNameOf(path).IsSameAs(fileName, false);
}

}  // namespace

void* AL_asyncOps_thread_function(void* list) {
  static_cast<CQZAbstractList*>(list)->AsyncOpsThreadProc();
  return nullptr;
}

// ---- Lifetime --------------------------------------------------------------------------

CQZAbstractList::CQZAbstractList() : CQZAbstractList(kDefaultRequestSlots, kDefaultResultSlots) {}

CQZAbstractList::CQZAbstractList(int requestSlots, int resultSlots)
    : tagReader_(new QZTag()),
      workerTagReader_(new QZTag()),
      intake_(getListElementDetailsFromFile) {
  InitColumns();
  // Ring entries are whole pointers.
  const int entry = static_cast<int>(sizeof(void*));
  // At least one entry even for a count of 0 or less. With 8-byte pointers, 32768 slots make a
  // ring of 262144 bytes.
  requestRing_ = new CStdMemBuffer(std::max(requestSlots, 1) * entry, 0);
  resultRingBytes_ = std::max(resultSlots, 1) * entry;
  resultRing_ = new CStdMemBuffer(resultRingBytes_, 0);
}

CQZAbstractList::~CQZAbstractList() {
  {
    // The flag changes under the lock that the worker's wait for ring room uses, so the worker
    // cannot test the old value and then fall asleep after the notify has passed.
    std::lock_guard<std::mutex> guard(resultRoomLock_);
    stop_.store(1);
  }
  resultRoom_.notify_all();
  delete worker_;  // waits for a running step, which ends at the stop flag
  worker_ = nullptr;
  // Comes after the worker is gone, since it would otherwise share the rings with a running step,
  // and before the rings themselves are deleted.
  DeleteWaitingWork();
  Clear();
  delete requestRing_;
  delete resultRing_;
  delete tagReader_;
  delete workerTagReader_;
}

// Slots from kColumnCount on keep the default caption and width. Columns up to and including
// kColumnTitle cannot be hidden.
void CQZAbstractList::InitColumns() {
  for (int i = 0; i < kListColumnSlots; ++i) {
    TListColumn& column = columns[i];
    if (i < kColumnCount) {
      column.caption = GetTextName(kFirstColumnCaptionTextId + i);
      column.width = kColumnWidths[i];
    }
    column.hideable = i > kColumnTitle ? 1 : 0;
  }
  for (int i : {kColumnNumber, kColumnBpm, kColumnTime, kColumnTrack, kColumnYear}) {
    columns[i].alignment = kColumnAlignRight;
  }
}

void CQZAbstractList::Clear() {
  // While narrowed, the backup holds the list's own lines and the visible lines may hold
  // other lists' lines; otherwise the visible lines are the list's own.
  Sequence owned;
  if (filtering_) {
    owned.swap(filterBackup_);
  } else if (searching_) {
    owned.swap(searchBackup_);
  }
  // Without a search or filter this call releases the own lines, and owned stays empty. Otherwise
  // it only lets go of other lists' lines, and the loop over owned below releases the own ones, so
  // no line is released twice.
  EmptyVisibleLines();
  searchBackup_.clear();
  filterBackup_.clear();
  for (TQZListElement* line : owned) ReleaseOwnLine(line);
  mainCursor_ = -1;
  nextCursor_ = -1;
  selectedCount_ = 0;
  ClearSortState();
}

// The filter is asked first because the filter backup is the fuller of the two when both are
// running.
CQZAbstractList::Sequence& CQZAbstractList::MostCompleteSequence() {
  if (filtering_) return filterBackup_;
  if (searching_) return searchBackup_;
  return lines_;
}

// The caller must have taken the line out of this list's sequences already. A line another view
// still shows is only marked as let go, and StopShowingElsewhere deletes it later.
void CQZAbstractList::ReleaseOwnLine(TQZListElement* line) {
  // The count tells whether a snapshot of held files still matches the list, so it moves whenever
  // an own line goes.
  ++ownLinesVersion_;
  if (LinesShownElsewhere().count(line)) {
    LinesLetGoByOwner().insert(line);
  } else {
    delete line;
  }
}

void CQZAbstractList::EmptyVisibleLines() {
  Sequence visible;
  // Emptying lines_ by a swap first means the list no longer points at lines that are freed below.
  visible.swap(lines_);
  if (!searching_ && !filtering_) {
    // The visible lines are the list's own and nothing else holds them.
    for (TQZListElement* line : visible) ReleaseOwnLine(line);
    return;
  }
  // While narrowed, own lines remain in a backup, so only other lists' lines need any work.
  if (foreign_.empty()) return;
  for (TQZListElement* line : visible) LetGoIfForeign(line);
}

// foreign_ counts the times this list shows the line, the process-wide table the times over all
// lists; each call takes one off both. After true the line may be freed, so callers read what they
// need from it beforehand.
bool CQZAbstractList::LetGoIfForeign(TQZListElement* line) {
  const auto found = foreign_.find(line);
  if (found == foreign_.end()) return false;
  if (--found->second == 0) foreign_.erase(found);
  StopShowingElsewhere(line);
  return true;
}

// The foreign flag must be right: a foreign line shown without it would later be taken for an own
// line and freed under its owner.
void CQZAbstractList::ShowLine(TQZListElement* line, bool foreign) {
  lines_.push_back(line);
  if (!foreign) return;
  ++foreign_[line];
  StartShowingElsewhere(line);
}

void CQZAbstractList::UnlinkFromBackups(TQZListElement* line) {
  if (searching_) Unlink(searchBackup_, line);
  if (filtering_) Unlink(filterBackup_, line);
}

void CQZAbstractList::DropFromSelectedCount() {
  // Lines of other lists may arrive selected without having been counted here.
  if (selectedCount_ > 0) --selectedCount_;
}

// ---- Adding lines ------------------------------------------------------------------------

void CQZAbstractList::PlaceNewLine(TQZListElement* line, int position) {
  ++ownLinesVersion_;
  // A copied line can arrive selected, so the count has to take it in.
  if (line->selected) ++selectedCount_;
  const int count = GetCount();
  if (position < 0 || position >= count) {
    lines_.push_back(line);
  } else {
    lines_.insert(lines_.begin() + position, line);
    // An insertion at or before the next cursor pushes its line down by one: inserting at 2 with
    // the cursor on 2 moves it to 3.
    if (nextCursor_ >= position) ++nextCursor_;
  }
  // The backups take every new line at their end, whatever the search or filter says.
  if (searching_) searchBackup_.push_back(line);
  if (filtering_) filterBackup_.push_back(line);
  // The line sits where the caller asked and not where a sort would put it, so the list no longer
  // counts as sorted.
  ClearSortState();
}

void CQZAbstractList::AddLine(TQZListElement* element, int position) {
  if (!element) return;
  // The caller keeps its element; the list owns the copy.
  PlaceNewLine(new TQZListElement(*element), position);
}

void CQZAbstractList::AddLine(wxString* columnTexts, int gnr1, int gnr2, int gnr3, int position,
                              int isExplicit, int isNew, wxString text, int value,
                              TWQListElement* partner) {
  TQZListElement* line = new TQZListElement();
  if (columnTexts) {
    for (int i = 1; i < kColumnCount; ++i) line->columns[i] = columnTexts[i];
  }
  line->gnr1 = gnr1;
  line->gnr2 = gnr2;
  line->gnr3 = gnr3;
  line->isexplicit = isExplicit;
  line->isnew = isNew;
  line->mediatype = getFileMediaType(line->columns[kColumnFileName]);
  line->extraText = text;
  line->extraValue = value;
  if (partner) memcpy(line->partner, partner->bytes, kListElementPartnerSize);

  TQZDatabaseItem item;
  // The database is searched by file name without folder. What it finds replaces the BPM and time
  // texts passed in, but the time text only when the stored duration is above 0.
  if (FindSongInDatabase(FileNameOf(line->columns[kColumnFileName]), item)) {
    line->columns[kColumnBpm] = FormatBpmText(item.bpm);
    line->duration = item.duration;
    if (item.duration > 0) line->columns[kColumnTime] = FormatDurationText(item.duration);
  }
  PlaceNewLine(line, position);
}

// Keeps the pointer itself, without a copy. The filter is asked before the search, so a line the
// filter refuses goes into the filter backup alone and one the search refuses is still held by the
// search backup; either way the list owns it.
void CQZAbstractList::AppendLine(TQZListElement* element) {
  if (!element) return;
  ++ownLinesVersion_;
  ClearSortState();
  if (filtering_) {
    filterBackup_.push_back(element);
    if (!FilterItemUsingCurrentFilter(element)) return;
  }
  if (searching_) {
    searchBackup_.push_back(element);
    if (!FilterItemUsingCurrentSearch(element)) return;
  }
  lines_.push_back(element);
}

// ---- Removing lines ----------------------------------------------------------------------

void CQZAbstractList::RemoveVisibleLine(int index, int deleteFiles) {
  TQZListElement* line = lines_[index];
  lines_.erase(lines_.begin() + index);
  if (LetGoIfForeign(line)) return;  // another list's line only leaves this view
  UnlinkFromBackups(line);
  // The path is read from the line, so the file goes before ReleaseOwnLine may free the line.
  if (deleteFiles) RemoveFileFromWxUnicode(line->columns[kColumnFileName]);
  ReleaseOwnLine(line);
}

// With a selection the line argument is ignored and both cursors end at -1, whatever places
// RemoveVisibleLinesIf found for them.
void CQZAbstractList::Remove(int line, int deleteFiles) {
  if (selectedCount_ > 0) {
    RemoveVisibleLinesIf([](const TQZListElement* l) { return l->selected != 0; }, deleteFiles);
    mainCursor_ = -1;
    nextCursor_ = -1;
    return;
  }
  // With no main cursor this passes -1 on, which RemoveOneLine ignores.
  RemoveOneLine(line == -1 ? mainCursor_ : line, deleteFiles);
}

void CQZAbstractList::RemoveOneLine(int line, int deleteFiles) {
  if (line < 0 || line >= GetCount()) return;
  const int main = mainCursor_;
  if (main == nextCursor_ && main == GetCount() - 1) {
    nextCursor_ = main - 1;
  } else if (main < nextCursor_) {
    --nextCursor_;
  }
  // Must come before RemoveVisibleLine, after which the line may no longer exist.
  if (lines_[line]->selected) DropFromSelectedCount();
  RemoveVisibleLine(line, deleteFiles);
  SetMainCursor(main);
  if (lines_.empty()) {
    mainCursor_ = -1;
    nextCursor_ = -1;
    ClearSortState();
  }
}

int CQZAbstractList::RemoveDeadFiles() {
  const int removed = RemoveVisibleLinesIf(FileIsGone, 0);
  if (lines_.empty()) {
    mainCursor_ = -1;
    nextCursor_ = -1;
    ClearSortState();
  }
  return removed;
}

int CQZAbstractList::RemoveVisibleLinesIf(bool (*shouldGo)(const TQZListElement*),
                                          int deleteFiles) {
  // One pass over the visible lines and one over each backup, so removing many lines of
  // a long list stays linear.
  Sequence kept;
  kept.reserve(lines_.size());
  std::unordered_set<TQZListElement*> ownGone;
  int removed = 0;
  int main = -1;
  int next = -1;
  for (int i = 0; i < GetCount(); ++i) {
    TQZListElement* line = lines_[i];
    if (!shouldGo(line)) {
      if (i == mainCursor_) main = static_cast<int>(kept.size());
      if (i == nextCursor_) next = static_cast<int>(kept.size());
      kept.push_back(line);
      continue;
    }
    ++removed;
    // The flag is read before LetGoIfForeign, which may free the line.
    if (line->selected) DropFromSelectedCount();
    if (LetGoIfForeign(line)) continue;  // another list's line only leaves this view
    if (deleteFiles) RemoveFileFromWxUnicode(line->columns[kColumnFileName]);
    ownGone.insert(line);
  }
  lines_.swap(kept);
  mainCursor_ = main;
  nextCursor_ = next;
  if (ownGone.empty()) return removed;
  auto gone = [&ownGone](TQZListElement* line) { return ownGone.count(line) != 0; };
  if (searching_) {
    searchBackup_.erase(std::remove_if(searchBackup_.begin(), searchBackup_.end(), gone),
                        searchBackup_.end());
  }
  if (filtering_) {
    filterBackup_.erase(std::remove_if(filterBackup_.begin(), filterBackup_.end(), gone),
                        filterBackup_.end());
  }
  // Freed only now, when neither the visible lines nor a backup points at them any more.
  for (TQZListElement* line : ownGone) ReleaseOwnLine(line);
  return removed;
}

// ---- Cursors, selection, highlight ---------------------------------------------------------

namespace {

// For 10 lines, 12 becomes 9 and -5 becomes 0, while -1 stays "no cursor".
int ClampCursor(int line, int count) {
  if (line == -1) return -1;
  if (count == 0) return -1;
  return std::min(std::max(line, 0), count - 1);
}

// The selected flag after applying mode; the old flag for an unknown mode.
int32_t SelectedAfter(int32_t selected, int mode) {
  switch (mode) {
    case 1:
      return 1;
    case 0:
      return 0;
    case -1:
      return selected ? 0 : 1;
    default:
      return selected;
  }
}

}  // namespace

void CQZAbstractList::SetMainCursor(int line) {
  mainCursor_ = ClampCursor(line, GetCount());
}

void CQZAbstractList::SetNextCursor(int line) {
  nextCursor_ = ClampCursor(line, GetCount());
}

void CQZAbstractList::Insert(int line, int mode) {
  if (line < 0) line = mainCursor_;
  if (line < 0 || line >= GetCount()) return;
  TQZListElement* element = lines_[line];
  const int32_t after = SelectedAfter(element->selected, mode);
  // Leaving when the flag does not change keeps selectedCount_ right: selecting a selected line
  // must not count it twice.
  if (after == element->selected) return;
  element->selected = after;
  if (after) {
    ++selectedCount_;
  } else {
    DropFromSelectedCount();
  }
}

// -1 stands for the first or last line. A to beyond the end is cut off, so 3 to 999 in a list of
// 10 covers 3 to 9; a from outside the list does nothing, which also covers an empty list.
void CQZAbstractList::InsertLines(int from, int to, int mode) {
  if (from == -1) from = 0;
  if (to == -1) to = GetCount() - 1;
  if (from < 0 || from >= GetCount() || from > to) return;
  for (int i = from; i <= to && i < GetCount(); ++i) Insert(i, mode);
}

void CQZAbstractList::InsertAll(int clear) {
  const int32_t selected = clear == 0 ? 1 : 0;
  for (TQZListElement* line : lines_) line->selected = selected;
  // Set outright instead of counted up, since every visible line now has the same flag.
  selectedCount_ = selected ? GetCount() : 0;
}

int CQZAbstractList::GetFirstInsertedLine() const {
  for (int i = 0; i < GetCount(); ++i) {
    if (lines_[i]->selected) return i;
  }
  return -1;
}

int CQZAbstractList::GetLastInsertedLine() const {
  for (int i = GetCount() - 1; i >= 0; --i) {
    if (lines_[i]->selected) return i;
  }
  return -1;
}

// A selection takes precedence over the line argument, which is then not looked at.
void CQZAbstractList::SetHighlight(int colour, int line) {
  if (selectedCount_ > 0) {
    for (TQZListElement* element : lines_) {
      if (element->selected) element->highlight = colour;
    }
    return;
  }
  if (line == -1) line = mainCursor_;
  if (line >= 0 && line < GetCount()) lines_[line]->highlight = colour;
}

// ---- Moving lines --------------------------------------------------------------------------

void CQZAbstractList::DragUp() {
  const int m = mainCursor_;
  if (m < 1 || m >= GetCount()) return;
  std::swap(lines_[m], lines_[m - 1]);
  // The two lines trade places, so a next cursor on either of them has to follow its line to the
  // other index.
  if (nextCursor_ == m) {
    nextCursor_ = m - 1;
  } else if (nextCursor_ == m - 1) {
    nextCursor_ = m;
  }
  mainCursor_ = m - 1;
  ClearSortState();
}

void CQZAbstractList::DragDown() {
  const int m = mainCursor_;
  if (m < 0 || m + 1 >= GetCount()) return;
  std::swap(lines_[m], lines_[m + 1]);
  if (nextCursor_ == m + 1) {
    nextCursor_ = m;
  } else if (nextCursor_ == m) {
    nextCursor_ = m + 1;
  }
  mainCursor_ = m + 1;
  ClearSortState();
}

void CQZAbstractList::DragTop() {
  const int m = mainCursor_;
  if (m < 1 || m >= GetCount()) return;
  // Moves line m to the front and the lines before it down by one: A B C D with m = 2 becomes C A
  // B D. A next cursor on B goes from 1 to 2, and one on D stays on 3.
  std::rotate(lines_.begin(), lines_.begin() + m, lines_.begin() + m + 1);
  if (nextCursor_ == m) {
    nextCursor_ = 0;
  } else if (nextCursor_ >= 0 && nextCursor_ < m) {
    ++nextCursor_;
  }
  mainCursor_ = 0;
  ClearSortState();
}

void CQZAbstractList::DragBottom() {
  const int m = mainCursor_;
  const int n = GetCount();
  if (m < 0 || m + 1 >= n) return;
  // Moves line m to the end and the lines after it up by one: A B C D with m = 1 becomes A C D B,
  // so a next cursor on D goes from 3 to 2.
  std::rotate(lines_.begin() + m, lines_.begin() + m + 1, lines_.end());
  if (nextCursor_ == m) {
    nextCursor_ = n - 1;
  } else if (nextCursor_ > m) {
    --nextCursor_;
  }
  mainCursor_ = n - 1;
  ClearSortState();
}

// Each step swaps line i with one at a random index from 0 to i, itself included, so a line may
// also stay where it is.
void CQZAbstractList::Shuffle() {
  const int n = GetCount();
  for (int i = 1; i < n; ++i) {
    const int j = rand() % (i + 1);
    std::swap(lines_[i], lines_[j]);
  }
}

// ---- Reading and writing lines ---------------------------------------------------------------

TQZListElement* CQZAbstractList::GetLineStrings(int line) {
  if (line < 0 || line >= GetCount()) return nullptr;
  return lines_[line];
}

void CQZAbstractList::GetLineStrings(int line, TQZListElement& out) {
  if (line < 0 || line >= GetCount()) return;
  out = *lines_[line];
}

void CQZAbstractList::SetLineStrings(int line, TQZListElement& in) {
  if (line < 0 || line >= GetCount()) return;
  // The new contents may name another file, so a snapshot of held files made before no longer
  // fits.
  ++ownLinesVersion_;
  *lines_[line] = in;
}

void CQZAbstractList::GetLineColumnString(int line, int column, wxString& out) {
  if (line < 0 || line >= GetCount() || column < 0 || column >= kColumnCount) return;
  out = lines_[line]->columns[column];
}

// The list has a single walk position, so starting a walk ends one already under way, including
// when CopiesOfSelectedLines starts its own.
void CQZAbstractList::StartEnumeration(int selectedOnly) {
  enumSelectedOnly_ = selectedOnly;
  enumPosition_ = 0;
}

int CQZAbstractList::GetNextEnumerationElement(TQZListElement** out) {
  while (enumPosition_ < lines_.size() && enumSelectedOnly_ && !lines_[enumPosition_]->selected) {
    ++enumPosition_;
  }
  if (enumPosition_ >= lines_.size()) {
    if (out) *out = nullptr;
    return 0;
  }
  if (out) *out = lines_[enumPosition_];
  ++enumPosition_;
  return 1;
}

std::vector<TQZListElement> CQZAbstractList::CopiesOfSelectedLines() {
  std::vector<TQZListElement> copies;
  StartEnumeration(1);
  TQZListElement* selected = nullptr;
  while (GetNextEnumerationElement(&selected)) {
    copies.push_back(*selected);
    copies.back().selected = 0;
  }
  return copies;
}

void CQZAbstractList::UpdateList(wxString& fileName, float bpm, int durationMs, int played,
                                 char* key) {
  // The texts are made once, ahead of the walk. A BPM of 1 or less, a duration of 0 or less, a
  // played of -1 and a key that is null, empty or starts with a space or "-" mean "not given" and
  // leave the line's value alone.
  const wxString durationText = durationMs > 0 ? FormatDurationText(durationMs) : wxString();
  const wxString bpmText = bpm > 1.0f ? FormatBpmText(bpm) : wxString();
  const bool keyGiven = key && key[0] != '\0' && key[0] != ' ' && key[0] != '-';
  const wxString keyText = keyGiven ? wxString::FromUTF8(key) : wxString();

  auto update = [&](Sequence& sequence) {
    for (TQZListElement* line : sequence) {
      if (!HasFileName(line->columns[kColumnFileName], fileName)) continue;
      if (bpm > 1.0f) line->columns[kColumnBpm] = bpmText;
      if (durationMs > 0) {
        line->duration = durationMs;
        line->columns[kColumnTime] = durationText;
        // The key is written only together with a duration above 0.
        if (keyGiven) line->columns[kColumnKey] = keyText;
      }
      if (played != -1) line->played = played;
    }
  };
  // The backups are walked too, so lines hidden by the search or filter are brought up to date. A
  // line in several sequences is simply given the same values again.
  update(lines_);
  if (searching_) update(searchBackup_);
  if (filtering_) update(filterBackup_);
}
