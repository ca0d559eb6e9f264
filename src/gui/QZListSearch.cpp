// Search, filter and sort of a track list. Main thread.
#include <wx/string.h>

#include <algorithm>
#include <cstdint>
#include <cwctype>
#include <numeric>
#include <string>
#include <string_view>
#include <vector>

#include "gui/QZAbstractList.h"
#include "platform/Collation.h"

namespace {

constexpr int kMaxGenreIds = 256;

kova::platform::TextCollator& ListCollator() {
  thread_local kova::platform::TextCollator collator;
  return collator;
}

// Lower case of the characters up to the end of the Latin blocks, looked up once (the
// process sets its locale at start-up, before any search); the rest asks the C library
// each time.
constexpr wchar_t kLowerTableSize = 0x250;

struct LowerTable {
  wchar_t lower[kLowerTableSize];
  LowerTable() {
    for (wchar_t c = 0; c < kLowerTableSize; ++c) {
      lower[c] = static_cast<wchar_t>(std::towlower(static_cast<wint_t>(c)));
    }
  }
};

inline wchar_t LowerChar(wchar_t c) {
  static const LowerTable table;
  if (c >= 0 && c < kLowerTableSize) return table.lower[c];
  return static_cast<wchar_t>(std::towlower(static_cast<wint_t>(c)));
}

// Whether text in lower case contains needle (already in lower case). Lowers as it
// compares, so a keystroke's search makes no copy of any line's text; while looking for
// the needle's first character, plain ASCII characters are compared without lowering.
bool ContainsLowered(const wxString& text, const std::wstring& needle, wchar_t firstUpper) {
  const size_t n = text.length();
  const size_t m = needle.size();
  if (m == 0) return true;
  if (m > n) return false;
  const wchar_t* t = text.wx_str();
  const wchar_t first = needle[0];
  for (size_t i = 0; i + m <= n; ++i) {
    const wchar_t c = t[i];
    if (c != first && c != firstUpper && (c < 128 || LowerChar(c) != first)) continue;
    size_t j = 1;
    while (j < m && LowerChar(t[i + j]) == needle[j]) ++j;
    if (j == m) return true;
  }
  return false;
}

// The whole text as a base-10 integer, else -1.
long WholeInteger(const wxString& text) {
  long value = 0;
  return text.ToLong(&value, 10) ? value : -1;
}

// The whole text as a decimal number ('.' as the point), else -1.
double WholeNumber(const wxString& text) {
  double value = 0;
  return text.ToCDouble(&value) ? value : -1.0;
}

}  // namespace

// ---- Tests of one line -------------------------------------------------------------------

bool CQZAbstractList::FilterItemUsingCurrentSearch(const TQZListElement* line) const {
  if (!searching_ || needle_.empty()) return true;
  if (newToken_ && line->isnew) return true;
  for (int column : {kColumnTitle, kColumnArtist, kColumnComment, kColumnAlbum}) {
    if (ContainsLowered(line->columns[column], needle_, needleFirstUpper_)) return true;
  }
  return false;
}

bool CQZAbstractList::FilterItemUsingCurrentFilter(const TQZListElement* line) const {
  if (!filtering_) return true;
  if (mediaTypeFilter_ >= 0 && mediaTypeFilter_ != line->mediatype) return false;

  const bool yearBound = yearMin_ > 0 || yearMax_ > 0;
  const wxString& yearText = line->columns[kColumnYear];
  const long year = (yearBound && !yearText.empty()) ? WholeInteger(yearText) : -1;
  if (yearMin_ > 0 && year < yearMin_) return false;
  if (yearMax_ > 0 && year > yearMax_) return false;

  const bool bpmBound = bpmMin_ > 0 || bpmMax_ > 0;
  const wxString& bpmText = line->columns[kColumnBpm];
  const double bpm = (bpmBound && !bpmText.empty()) ? WholeNumber(bpmText) : -1.0;
  if (bpmMin_ > 0 && bpm < bpmMin_) return false;
  if (bpmMax_ > 0 && bpm > bpmMax_) return false;

  if (!artistFilter_.empty() && !artistFilter_.IsSameAs(line->columns[kColumnArtist], false)) {
    return false;
  }
  if (!albumFilter_.empty() && !albumFilter_.IsSameAs(line->columns[kColumnAlbum], false)) {
    return false;
  }
  if (!genreSet_.empty()) {
    for (int id : genreSet_) {
      if (id == line->gnr1 || id == line->gnr2 || id == line->gnr3) return true;
    }
    return false;
  }
  return true;
}

// ---- Search ------------------------------------------------------------------------------

void CQZAbstractList::Search(wxString text, int searchAll, TBrowserList* lists, int listCount,
                             int skipIndex) {
  searchText_ = text;
  searchAll_ = searchAll;
  searchLists_ = lists;
  searchListCount_ = listCount;
  searchSkipIndex_ = skipIndex;
  if (!searching_) {
    savedMainCursor_ = mainCursor_;
    savedNextCursor_ = nextCursor_;
    searchBackup_ = lines_;
  }
  // Searching first, so emptying the view lets go of lines instead of freeing them.
  searching_ = 1;
  EmptyVisibleLines();
  needle_ = text.Lower().ToStdWstring();
  // An ASCII character that lowers to the needle's first one is that one or its capital.
  needleFirstUpper_ = needle_.empty() ? 0 : static_cast<wchar_t>(std::towupper(needle_[0]));
  newToken_ = text.IsSameAs("new", false) ? 1 : 0;
  RunSearch();
  mainCursor_ = -1;
  nextCursor_ = -1;
}

void CQZAbstractList::RunSearch() {
  if (!searchAll_) {
    lines_.reserve(searchBackup_.size());
    for (TQZListElement* line : searchBackup_) {
      if (FilterItemUsingCurrentSearch(line)) lines_.push_back(line);
    }
    return;
  }
  if (!searchLists_) return;
  for (int i = 0; i < searchListCount_; ++i) {
    CQZAbstractList* list = searchLists_[i].list;
    if (i == searchSkipIndex_ || !list) continue;
    const bool foreign = list != this;
    for (TQZListElement* line : list->MostCompleteSequence()) {
      if (FilterItemUsingCurrentSearch(line) && FilterItemUsingCurrentFilter(line)) {
        ShowLine(line, foreign);
      }
    }
  }
}

void CQZAbstractList::EndSearching() {
  if (!searching_) return;
  EmptyVisibleLines();
  searching_ = 0;
  lines_.swap(searchBackup_);
  searchBackup_.clear();
  SetMainCursor(savedMainCursor_);
  SetNextCursor(savedNextCursor_);
}

// ---- Filter ------------------------------------------------------------------------------

void CQZAbstractList::Filter(int* genreIds, int mediaType, int yearMin, int yearMax, int bpmMin,
                             int bpmMax, wxString artist, wxString album) {
  const bool wasSearching = searching_ != 0;
  if (wasSearching) EndSearching();

  genreSet_.clear();
  if (genreIds && genreIds[0] >= 0) {
    for (int i = 0; i < kMaxGenreIds && genreIds[i] >= 0; ++i) genreSet_.push_back(genreIds[i]);
  }
  mediaTypeFilter_ = mediaType;
  yearMin_ = yearMin;
  yearMax_ = yearMax;
  bpmMin_ = bpmMin;
  bpmMax_ = bpmMax;
  artistFilter_ = artist;
  albumFilter_ = album;

  if (!filtering_) filterBackup_ = lines_;
  // Filtering first, so emptying the view frees nothing: the backup holds every line.
  filtering_ = 1;
  EmptyVisibleLines();
  for (TQZListElement* line : filterBackup_) {
    if (FilterItemUsingCurrentFilter(line)) lines_.push_back(line);
  }
  mainCursor_ = -1;
  nextCursor_ = -1;
  // The running search's own skip index keeps what it left out (such as the history)
  // out of the new search too.
  if (wasSearching) {
    Search(searchText_, searchAll_, searchLists_, searchListCount_, searchSkipIndex_);
  }
}

void CQZAbstractList::EndFiltering() {
  if (!filtering_) return;
  const bool wasSearching = searching_ != 0;
  if (wasSearching) EndSearching();
  filtering_ = 0;
  lines_.swap(filterBackup_);
  filterBackup_.clear();
  if (wasSearching) {
    Search(searchText_, searchAll_, searchLists_, searchListCount_, searchSkipIndex_);
  }
}

// ---- Sort --------------------------------------------------------------------------------

void CQZAbstractList::RestoreSortState(int column, int direction) {
  ClearSortState();
  sortColumn_ = column;
  sortDirection_ = direction == 1 ? 1 : -1;
  if (column >= 0 && column < kListColumnSlots) {
    columns[column].sortIndicator =
        sortDirection_ == 1 ? kSortIndicatorAscending : kSortIndicatorDescending;
  }
}

void CQZAbstractList::ClearSortState() {
  if (sortColumn_ >= 0 && sortColumn_ < kListColumnSlots) {
    columns[sortColumn_].sortIndicator = kSortIndicatorNone;
  }
  sortColumn_ = -1;
}

CQZListCustomSort::CQZListCustomSort(CQZAbstractList* list, int column, int direction)
    : list_(list), column_(column), direction_(direction) {}

bool CQZListCustomSort::operator()(const TQZListElement* a, const TQZListElement* b) const {
  if (column_ < 0 || column_ >= kColumnCount) return false;
  const wxString& x = a->columns[column_];
  const wxString& y = b->columns[column_];
  const int result = ListCollator().Compare(x.wx_str(), x.length(), y.wx_str(), y.length());
  return result * direction_ < 0;
}

void CQZAbstractList::Sort(int column, int ascending) {
  if (lines_.empty()) return;
  if (sortColumn_ >= 0 && sortColumn_ < kListColumnSlots) {
    columns[sortColumn_].sortIndicator = kSortIndicatorNone;
  }
  if (mainCursor_ >= 0 && mainCursor_ < GetCount()) lines_[mainCursor_]->sortmark |= 1;
  if (nextCursor_ >= 0 && nextCursor_ < GetCount()) lines_[nextCursor_]->sortmark |= 2;
  mainCursor_ = -1;
  nextCursor_ = -1;
  sortDirection_ = ascending ? 1 : -1;
  sortColumn_ = column;

  // One collation key per line, then a stable sort on the keys: the same order as
  // CQZListCustomSort gives, without collating both texts at every comparison.
  if (column >= 0 && column < kColumnCount) {
    const size_t n = lines_.size();
    std::string keys;
    keys.reserve(n * 48);
    std::vector<size_t> offsets(n + 1, 0);
    kova::platform::TextCollator& collator = ListCollator();
    for (size_t i = 0; i < n; ++i) {
      const wxString& text = lines_[i]->columns[column];
      offsets[i + 1] = offsets[i] + collator.AppendSortKey(text.wx_str(), text.length(), keys);
    }
    auto key = [&keys, &offsets](uint32_t i) {
      return std::string_view(keys.data() + offsets[i], offsets[i + 1] - offsets[i]);
    };
    std::vector<uint32_t> order(n);
    std::iota(order.begin(), order.end(), 0u);
    if (ascending) {
      std::stable_sort(order.begin(), order.end(),
                       [&key](uint32_t a, uint32_t b) { return key(a) < key(b); });
    } else {
      std::stable_sort(order.begin(), order.end(),
                       [&key](uint32_t a, uint32_t b) { return key(b) < key(a); });
    }
    Sequence sorted(n);
    for (size_t i = 0; i < n; ++i) sorted[i] = lines_[order[i]];
    lines_.swap(sorted);
  }

  if (column >= 0 && column < kListColumnSlots) {
    columns[column].sortIndicator = ascending ? kSortIndicatorAscending : kSortIndicatorDescending;
  }

  int main = -1;
  int next = -1;
  for (int i = 0; i < GetCount() && (main < 0 || next < 0); ++i) {
    TQZListElement* line = lines_[i];
    if (!line->sortmark) continue;
    if (line->sortmark & 2) next = i;
    if (line->sortmark & 1) main = i;
    line->sortmark = 0;
  }
  SetNextCursor(next);
  SetMainCursor(main);
}
