/*
 * Shows one list at a time in a scrolling view with a column header, and passes commands on to
 * that list. RefreshCoordinates reads the skin and derives the row and bar sizes on which the
 * scrolling sums depend. ChangeCurrentList swaps the list and keeps the scroll position in the
 * list itself, so each list returns where it was left. The view does not own the list. Most
 * commands take the same path: do nothing without a list, change the list, then redraw or scroll
 * to the main cursor.
 */
#include "gui/QZBrowsingSystem.h"

#include <wx/app.h>
#include <wx/utils.h>

#include <algorithm>
#include <cstring>
#include <set>
#include <vector>

#include "common/QZLanguages.h"
#include "common/QZPointerList.h"
#include "gui/QZAppServices.h"
#include "gui/QZDragAndDrop.h"
#include "gui/QZGuiCore.h"
#include "gui/QZSkinAttributes.h"
#include "platform/UiHooks.h"

// May be null, so AdjustFont and Search test it before use.
CQZBrowser* browserInstance = nullptr;

namespace {

// The longest font name the view keeps (bytes, without the terminator).
constexpr size_t kFontNameBytes = 127;
// The views alive now: a dropped line names its source view only by address, which is
// trusted only when it is one of these.
std::set<const void*>& LiveViews() {
  // Being local to the function, the set is created on first use and is ready however early a view
  // is made.
  static std::set<const void*> views;
  return views;
}

// Cuts a UTF-8 text to at most bytes, at a character boundary.
void CopyCut(const std::string& text, char* out, size_t bytes) {
  // The buffer needs room for one byte more than the limit, for the terminator. If the first byte
  // left out continues a character, the cut moves back to where that character starts.
  size_t n = std::min(text.size(), bytes);
  while (n > 0 && n < text.size() && (static_cast<unsigned char>(text[n]) & 0xC0) == 0x80) --n;
  std::memcpy(out, text.data(), n);
  out[n] = 0;
}

wxDragResult CPlaylist_OnDragging(int x, int y, wxDragResult suggested, void* context, int) {
  // Without a view to ask, the suggested result is passed back unchanged.
  if (!context) return suggested;
  return static_cast<CQZPlaylist*>(static_cast<QZCustomControl*>(context))
      ->OnDragging(x, y, suggested);
}

void CPlaylist_OnLeaveDragging(int, int, void*, int) {}

void CPlaylist_OnCustomDrop(TQZListElement* line, void* context, int, int x, int y, int marked,
                            void* source) {
  if (!context) return;
  static_cast<CQZPlaylist*>(static_cast<QZCustomControl*>(context))
      ->OnCustomDrop(line, x, y, marked, source);
}

// Files dropped here are ignored; SetOnFilesDropCallback is the way to install a handler that uses
// them.
void CPlaylist_OnFilesDrop(const wxArrayString&, void*, int) {}

// A menu label: the language text, or the text id itself while no language holds it (the
// toolkit refuses an entry without a label).
wxString Text(const char* id) {
  const wxString text = GetTextByName(id);
  return text.empty() ? wxString(id) : text;
}

}  // namespace

// Only compares addresses and never reads through the pointer, so it may be asked about a view
// that has already been destroyed.
bool IsLivePlaylistView(const void* view) { return view && LiveViews().count(view) > 0; }

// ---- Creation and placement ---------------------------------------------------------------

CQZPlaylist::CQZPlaylist(wxWindow* parent, int actionId, int deck)
    : QZCustomControl(parent, wxPoint(0, 0), wxSize(10, 10), actionId, deck, wxWANTS_CHARS, -1) {
  contextMenu_ = new wxMenu();
  contextMenu_->Append(kMenuPrelisten, Text("txt_menu_prelistensong"));
  contextMenu_->AppendSeparator();
  contextMenu_->Append(kMenuSetAsNext, Text("txt_menu_setasnext"));
  contextMenu_->Append(kMenuLoadDeck1, Text("txt_menu_loaddeck") + " 1");
  contextMenu_->Append(kMenuLoadDeck2, Text("txt_menu_loaddeck") + " 2");
  contextMenu_->AppendSeparator();
  contextMenu_->Append(kMenuAnalyze, Text("txt_menu_analyze"));
  contextMenu_->Append(kMenuAnalyzeAll, Text("txt_menu_analyze_all"));
  contextMenu_->AppendSeparator();
  contextMenu_->Append(kMenuEditFileInfo, Text("txt_menu_editfileinfo"));
  contextMenu_->AppendSeparator();
  contextMenu_->Append(kMenuRemoveDeadFiles, Text("txt_menu_removedeadfiles"));
  contextMenu_->Append(kMenuAddToList, Text("txt_menu_addtolist"));
  contextMenu_->Append(kMenuClearList, Text("txt_menu_clearlist"));
  SetDoubleClickAllowed(1, 0);

  static const char* const kFixedHighlights[] = {"#ff0000", "#ff9600", "#fff600", "#8aff00",
                                                 "#00fcff", "#7e02ff", "#ff0297"};
  // Slots 1 to 7 have fixed colours, with the first entry going to slot 1. RefreshCoordinates
  // fills slot 0 and those from 8 up with the skin's font colour.
  for (int i = 0; i < 7; ++i) highlight_[i + 1] = decodeColorStr(kFixedHighlights[i]);

  SetOnDropCallbacks(CPlaylist_OnCustomDrop, CPlaylist_OnFilesDrop);
  if (CQZDropTarget* target = GetQZDropTarget()) {
    target->enterCallback = CPlaylist_OnDragging;
    target->dragOverCallback = CPlaylist_OnDragging;
    target->leaveCallback = CPlaylist_OnLeaveDragging;
  }
  // Registered as a CQZPlaylist pointer. A drop must name its source by the same pointer type,
  // because the address is looked up here and then cast straight back.
  LiveViews().insert(static_cast<const void*>(this));
}

CQZPlaylist::~CQZPlaylist() {
  // Taken out first, so that a drop still under way no longer finds this view.
  LiveViews().erase(static_cast<const void*>(this));
  ReleaseCaptureIfOwned();
  // The list is only forgotten, not deleted; the two menus belong to the view.
  list_ = nullptr;
  delete contextMenu_;
  delete columnsMenu_;
}

void CQZPlaylist::MakeFonts() {
  // A negative skin size means the default index. The user's adjustment is added to that, and the
  // sum is held within the font table.
  const int base = fontSize_ < 0 ? kQZDefaultFontSizeIndex : fontSize_;
  const int step = std::clamp(base + fontAdjust, 0, kQZFontSizes - 1);
  mainFont_ = GetFontNameAndPointSize(fontName_, step, italic_, underline_, bold_);
  boldFont_ = GetFontNameAndPointSize(fontName_, step, italic_, underline_, 1);
  const int pixels = convertPointsToPixels(getActualFontSizeInPoints(fontName_, step));
  // At 12 pixels the bars are 17 thick and the rows 18 high. All row arithmetic divides by
  // rowHeight_, so fonts must be made before any line is located.
  barSize_ = pixels + 5;
  rowHeight_ = pixels + 6;
}

void CQZPlaylist::RefreshCoordinates(CQZParameterList* params) {
  if (!params) return;
  QZCustomControl::RefreshCoordinates(params);
  upX_ = ReadSkinInt(*params, "upx", params->GetInt("posx"));
  upY_ = ReadSkinInt(*params, "upy", params->GetInt("posy"));
  hideHeader_ = params->GetBool("hideheader") ? 1 : 0;
  hideHorizontalScroll_ = params->GetBool("hidehorizontalscroll") ? 1 : 0;
  neverHideScroll_ = params->GetBool("donteverhidescroll") ? 1 : 0;
  headerBorder_ = ReadSkinColour(*params, "headerbordercolor");
  headerFill_ = ReadSkinColour(*params, "headerfillcolor");
  headerFont_ = ReadSkinColour(*params, "headerfontcolor");
  grid_ = ReadSkinColour(*params, "gridcolor");
  font_ = ReadSkinColour(*params, "fontcolor");
  fontLoaded_ = ReadSkinColour(*params, "fontcolorloaded");
  const std::string mainCursorText = ReadSkinText(*params, "maincursorfontcolor");
  // Falls back to the normal font colour, which therefore has to be read first.
  mainCursorFont_ = mainCursorText.empty() ? font_ : decodeColorStr(mainCursorText.c_str());
  nextCursorFont_ = ReadSkinColour(*params, "nextcursorfontcolor");
  cursor_ = ReadSkinColour(*params, "cursorcolor");
  slider_ = ReadSkinColour(*params, "slidercolor");
  borderActive_ = ReadSkinColour(*params, "borderactivecolor");
  // These slots follow the skin, while the fixed colours set in the constructor stay as they are.
  highlight_[0] = font_;
  for (int i = 8; i < kHighlightTableSize; ++i) highlight_[i] = font_;

  const QZFontStyle style = ReadSkinFontStyle(*params);
  bold_ = style.bold;
  italic_ = style.italic;
  underline_ = style.underline;
  fontSize_ = params->GetInt("fontsize");
  CopyCut(ReadSkinText(*params, "fontname"), fontName_, kFontNameBytes);
  // Has to come before the scroller setup below, which needs barSize_ from the new font.
  MakeFonts();

  placed_ = 1;
  // Buttons, hover and focus from before the new placement no longer count.
  leftDown_ = rightDown_ = hover_ = focus_ = 0;
  const int W = width_, H = height_, B = barSize_;
  vScroller_.SetDisplaySize(GetRowsHeight());
  vScroller_.SetSliderSizes(H - 3 - 2 * B, 10);
  vScroller_.SetDataSize(0);
  vScroller_.SetDataOffset(0);
  vScroller_.SetSliderPos(0);
  hScroller_.SetDisplaySize(W - B);
  hScroller_.SetSliderSizes(W - 2 - B, 10);
  hScroller_.SetDataSize(0);
  hScroller_.SetDataOffset(0);
  hScroller_.SetSliderPos(0);
  if (GetCanvas()) canvasDC_.SetFont(mainFont_);
  UpdateCanvas();
  Refresh(false);
  Show();
}

// With a bar size of 17 the rows begin at 21, or at 1 when there is no header.
int CQZPlaylist::GetRowsTop() const { return hideHeader_ ? 1 : barSize_ + 4; }

int CQZPlaylist::GetRowsHeight() const {
  const int B = barSize_;
  // For a height of 300 and bars of 17 this gives 261. A hidden horizontal bar makes it 278, and a
  // hidden header as well makes it 298.
  int rows = height_ - 5 - 2 * B;
  if (horizontalBarHidden_) rows += B;
  if (hideHeader_) rows += B + 3;
  return rows;
}

int CQZPlaylist::RowsAreaBottom() const {
  // The last row pixel, counted as inside: at a height of 300 it is 282 with a bar of 17 and 299
  // without.
  return height_ - 1 - (horizontalBarHidden_ ? 0 : barSize_);
}

bool CQZPlaylist::InRowsArea(int x, int y) const {
  return x >= 1 && x <= width_ - 1 - barSize_ && y >= GetRowsTop() && y <= RowsAreaBottom();
}

bool CQZPlaylist::InHeader(int x, int y) const {
  return x >= 1 && x <= width_ - barSize_ && y >= 1 && y <= barSize_;
}

void CQZPlaylist::SetOnFilesDropCallback(QZFileDropCallback callback) {
  SetOnDropCallbacks(nullptr, callback);
}

// ---- Showing a list -------------------------------------------------------------------------

void CQZPlaylist::StoreViewState() {
  list_->viewState[0] = static_cast<int>(hScroller_.GetSliderCurrentPos());
  list_->viewState[1] = static_cast<int>(hScroller_.GetDataCurrentOffset());
  list_->viewState[2] = static_cast<int>(vScroller_.GetSliderCurrentPos());
  list_->viewState[3] = static_cast<int>(vScroller_.GetDataCurrentOffset());
}

void CQZPlaylist::ApplyViewState() {
  hScroller_.SetSliderPos(list_->viewState[0]);
  hScroller_.SetDataOffset(list_->viewState[1]);
  vScroller_.SetSliderPos(list_->viewState[2]);
  vScroller_.SetDataOffset(list_->viewState[3]);
}

void CQZPlaylist::ChangeCurrentList(CQZAbstractList* list, int reset) {
  // Showing the same list again does nothing unless reset is set, which also sends it back to the
  // top left.
  if (list == list_ && !reset) return;
  if (list_) {
    // The search ends before the position is stored and the list is left. list_ is tested again
    // after the stop call, which runs outside this class.
    if (list_->IsSearching()) {
      GetAppServices().listSearchStop(-1, -1, -1);
      // The search of a list shown here ends in any case (the main view's search stop may
      // not reach this view).
      if (list_ && list_->IsSearching()) list_->EndSearching();
    }
    if (list_) StoreViewState();
  }
  list_ = list;
  // A first value of -1 marks a list whose position has not been stored yet.
  if (!list_ || list_->viewState[0] == -1 || reset) {
    hScroller_.SetDataOffset(0);
    vScroller_.SetDataOffset(0);
  } else {
    ApplyViewState();
  }
  if (list_) RebuildColumnsMenu();
  Redraw();
}

void CQZPlaylist::RebuildColumnsMenu() {
  // Deleting a null pointer does nothing, so the first call needs no check.
  delete columnsMenu_;
  columnsMenu_ = new wxMenu();
  columnsMenu_->AppendCheckItem(kMenuLockColumnSorting, Text("txt_menu_lockcolumnsorting"))
      ->Check(list_->sortingLocked != 0);
  columnsMenu_->AppendCheckItem(kMenuLockColumnSize, Text("txt_menu_lockcolumnsize"))
      ->Check(list_->sizesLocked != 0);
  columnsMenu_->AppendSeparator();
  // Keeps a bad column count from reading past the column array.
  const int count = std::clamp(list_->columnCount, 0, kListColumnSlots);
  for (int i = 0; i < count; ++i) {
    const TListColumn& column = list_->columns[i];
    if (column.menuHidden) continue;
    // An empty caption still needs a label the toolkit accepts.
    const wxString caption = column.caption.empty() ? wxString(" ") : column.caption;
    // The id carries the column's index, not its place in the menu, so columns left out above do
    // not shift the others.
    wxMenuItem* item = columnsMenu_->AppendCheckItem(kMenuFirstColumn + i, caption);
    item->Check(column.visible != 0);
    // A column that may not be hidden is still listed, but greyed out.
    item->Enable(column.hideable != 0);
  }
}

// Sets the adjustment or, if relative, adds to it. The result stays between 0 and 10: 9 plus a
// relative 3 gives 10. A value of 0 resets it in both modes. The browser gets the same arguments
// and applies them to its own adjustment.
void CQZPlaylist::AdjustFont(int value, int relative) {
  fontAdjust = relative ? fontAdjust + value : value;
  if (value == 0) fontAdjust = 0;
  fontAdjust = std::clamp(fontAdjust, 0, 10);
  MakeFonts();
  if (GetCanvas()) canvasDC_.SetFont(mainFont_);
  Redraw();
  if (browserInstance) browserInstance->AdjustFont(value, relative);
}

void CQZPlaylist::SetActiveBorder(int on) {
  if (activeBorder_ == on) return;
  activeBorder_ = on;
  Redraw();
}

void CQZPlaylist::SetVerticalOffset(int offset) {
  vScroller_.SetDataOffset(offset);
  Redraw();
}

// Scrolls by the least amount that shows the whole line. A line number out of range only redraws,
// so callers may pass a cursor that is not set.
void CQZPlaylist::MakeLineVisible(int line) {
  if (list_ && line >= 0 && line < list_->GetCount()) {
    const int R = rowHeight_;
    const int voff = GetVerticalOffset();
    const int first = voff / R;
    const int sub = voff % R;
    const int rows = GetRowsHeight();
    if (line < first || (line == first && sub > 0)) {
      vScroller_.SetDataOffset(R * line);
    } else if (R * (line + 1 - first) - sub > rows) {
      vScroller_.SetDataOffset(R * (line + 1) - rows + 1);
    }
  }
  Redraw();
}

// Uses the same test as MakeLineVisible without scrolling; a line that is partly cut off counts as
// not visible.
int CQZPlaylist::IsLineVisible(int line) {
  if (!list_ || line < 0 || line >= list_->GetCount()) return 0;
  const int R = rowHeight_;
  const int voff = GetVerticalOffset();
  const int first = voff / R;
  const int sub = voff % R;
  if (line < first || (line == first && sub > 0)) return 0;
  return R * (line + 1 - first) - sub <= GetRowsHeight() ? 1 : 0;
}

void CQZPlaylist::TimerCallback() {
  if (!upArrowHeld_ && !downArrowHeld_) return;
  // A quarter of a row per tick, but at least 2 pixels: rows of 18 move by 4. If both arrows are
  // held, down wins.
  const int step = rowHeight_ < 12 ? 2 : rowHeight_ / 4;
  const double voff = vScroller_.GetDataCurrentOffset();
  vScroller_.SetDataOffset(downArrowHeld_ ? voff + step : voff - step);
  Redraw();
}

// Finds the column, the offset inside it and the row for a point. Without a list the outputs keep
// their old values; with no column under x, column and offset are -1.
void CQZPlaylist::get_element_at_pos(int x, int y, int& column, int& offset, int& row) {
  if (!list_) return;
  column = -1;
  offset = -1;
  const int count = std::clamp(list_->columnCount, 0, kListColumnSlots);
  for (int i = 0; i < count; ++i) {
    const TListColumn& c = list_->columns[i];
    if (!c.visible) continue;
    // The gap to the right of a column counts as part of it.
    if (c.x <= x && x < c.x + c.width + columnGap_) {
      column = i;
      offset = x - c.x;
      break;
    }
  }
  const int R = rowHeight_;
  const int voff = GetVerticalOffset();
  // With an offset of 40, rows of 18 and a top of 21, y = 50 gives 2 + (4 + 29) / 18 = 3. The row
  // is not checked against the list's length, so the caller has to do that.
  row = voff / R + ((voff % R) + (y - GetRowsTop())) / R;
}

// ---- Operations forwarded to the list -------------------------------------------------------

void CQZPlaylist::RedrawUnlessSuppressed() {
  if (!suppressRedraw_) Redraw();
}

void CQZPlaylist::AddLine(TQZListElement* line, int index) {
  if (!list_) return;
  list_->AddLine(line, index);
  RedrawUnlessSuppressed();
}

void CQZPlaylist::AddLine(wxString* columns, int gnr1, int gnr2, int gnr3, int position,
                          int isExplicit) {
  if (!list_) return;
  list_->AddLine(columns, gnr1, gnr2, gnr3, position, isExplicit, 0, wxString(), -1, nullptr);
  RedrawUnlessSuppressed();
}

void CQZPlaylist::AddFile(wxString path, int async) {
  if (!list_) return;
  list_->AddFile(path, async);
  RedrawUnlessSuppressed();
}

void CQZPlaylist::AddDir(wxString path, int recursive, int async) {
  if (!list_) return;
  list_->AddDir(path, recursive, async);
  Redraw();
}

void CQZPlaylist::AllowListRefreshWhileAdding(int allow) {
  // Meant for adding many lines: AddLine and AddFile then skip their redraw, and allowing it again
  // draws once for all of them. Other operations redraw regardless.
  suppressRedraw_ = allow ? 0 : 1;
  if (allow) Redraw();
}

void CQZPlaylist::SetMainCursor(int line) {
  if (!list_) return;
  list_->SetMainCursor(line);
  // Scrolls to the cursor the list reports, which need not be the number passed in.
  MakeLineVisible(list_->GetMainCursor());
}

void CQZPlaylist::SetNextCursor(int line) {
  if (!list_) return;
  list_->SetNextCursor(line);
  Redraw();
}

void CQZPlaylist::Insert(int line, int mode) {
  if (!list_) return;
  list_->Insert(line, mode);
  Redraw();
}

void CQZPlaylist::InsertLines(int from, int to, int mode) {
  if (!list_) return;
  list_->InsertLines(from, to, mode);
  Redraw();
}

void CQZPlaylist::InsertAll(int clear) {
  if (!list_) return;
  list_->InsertAll(clear);
  Redraw();
}

// The total is the list's count of selected lines.
int CQZPlaylist::GetTotalInserted() { return list_ ? list_->GetSelectedCount() : 0; }

void CQZPlaylist::DragUp() {
  if (!list_) return;
  list_->DragUp();
  // The view follows the main cursor after a move, as it does in the three methods below.
  MakeLineVisible(list_->GetMainCursor());
}

void CQZPlaylist::DragDown() {
  if (!list_) return;
  list_->DragDown();
  MakeLineVisible(list_->GetMainCursor());
}

void CQZPlaylist::DragTop() {
  if (!list_) return;
  list_->DragTop();
  MakeLineVisible(list_->GetMainCursor());
}

void CQZPlaylist::DragBottom() {
  if (!list_) return;
  list_->DragBottom();
  MakeLineVisible(list_->GetMainCursor());
}

void CQZPlaylist::Remove(int line) {
  if (!list_) return;
  list_->Remove(line, 0);
  Redraw();
}

void CQZPlaylist::Sort(int column, int ascending, int toggle) {
  if (!list_) return;
  int up = ascending ? 1 : 0;
  // Toggling ignores ascending. A column already sorted in direction 1 turns to 0; any other
  // column or direction starts at 1.
  if (toggle) up = list_->GetSortColumn() == column && list_->GetSortDirection() == 1 ? 0 : 1;
  // Has to be read before sorting, which can move the cursor line. The view follows the cursor
  // only if it was on screen, so someone looking elsewhere is not pulled away.
  const int wasVisible = IsLineVisible(list_->GetMainCursor());
  list_->Sort(column, up);
  if (wasVisible) {
    MakeLineVisible(list_->GetMainCursor());
  } else {
    Redraw();
  }
}

void CQZPlaylist::SetHighlight(int colour, int line) {
  if (!list_) return;
  list_->SetHighlight(colour, line);
  Redraw();
}

void CQZPlaylist::Clear() {
  if (!list_) return;
  list_->Clear();
  // The old offset would point past the end of the emptied list.
  vScroller_.SetDataOffset(0);
  Redraw();
}

void CQZPlaylist::Shuffle() {
  if (!list_) return;
  list_->Shuffle();
  // The main cursor is dropped, not carried along to its line's new place.
  SetMainCursor(-1);
  Redraw();
}

TQZListElement* CQZPlaylist::GetLineStrings(int line) {
  return list_ ? list_->GetLineStrings(line) : nullptr;
}

void CQZPlaylist::GetLineStrings(int line, TQZListElement& out) {
  // Without a list, out is left unchanged.
  if (list_) list_->GetLineStrings(line, out);
}

void CQZPlaylist::SetLineStrings(int line, TQZListElement& in) {
  if (list_) list_->SetLineStrings(line, in);
}

void CQZPlaylist::GetLineColumnString(int line, int column, wxString& out) {
  if (list_) list_->GetLineColumnString(line, column, out);
}

int CQZPlaylist::LoadListContents(wxString path, int replace) {
  // A result of 0 can therefore also mean that no list is shown.
  if (!list_) return 0;
  const int loaded = list_->LoadListContents(path, replace);
  Redraw();
  return loaded;
}

int CQZPlaylist::SaveListContents(wxString path) {
  return list_ ? list_->SaveListContents(path, 0) : 0;
}

void CQZPlaylist::Search(wxString text) {
  if (!list_) return;
  // With searchAll set, the list gets every browser slot to search and is told which one is the
  // history. Otherwise it searches only itself.
  if (browserInstance && browserInstance->searchAll) {
    list_->Search(text, 1, browserInstance->lists, CQZBrowser::kListSlots,
                  browserInstance->historySlot);
  } else {
    list_->Search(text, 0, nullptr, 0, -1);
  }
  // The results are shown from the top, as the old offset belonged to the full list.
  vScroller_.SetDataOffset(0);
  Redraw();
}

void CQZPlaylist::EndSearching() {
  if (!list_) return;
  list_->EndSearching();
  // Returns the view to the main cursor once the search is over.
  MakeLineVisible(list_->GetMainCursor());
}

int CQZPlaylist::RemoveDeadFiles() {
  if (!list_) return 0;
  const int removed = list_->RemoveDeadFiles();
  Redraw();
  return removed;
}
