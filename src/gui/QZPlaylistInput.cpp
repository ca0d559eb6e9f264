// How the playlist view answers the mouse, the keys, its two menus and drag and drop
// (main thread).
#include <wx/app.h>
#include <wx/cursor.h>
#include <wx/utils.h>

#include <algorithm>
#include <cstdlib>
#include <map>
#include <vector>

#include "common/QZLanguages.h"
#include "gui/QZAppServices.h"
#include "gui/QZBrowsingSystem.h"
#include "gui/QZDragAndDrop.h"
#include "gui/QZGuiCore.h"
#include "platform/UiHooks.h"

namespace {

// Bits of the modifiers argument, tested with &, so both can be set at once (4 | 16 = 20).
constexpr int kModShift = 4;
constexpr int kModCommand = 16;
constexpr int kModShiftOrCommand = kModShift | kModCommand;

constexpr int kKeyReturn = 13;
constexpr int kKeyEscape = 27;
constexpr int kKeyDelete = 127;
constexpr int kKeyEnd = 312;
constexpr int kKeyHome = 313;
constexpr int kKeyLeft = 314;
constexpr int kKeyUp = 315;
constexpr int kKeyRight = 316;
constexpr int kKeyDown = 317;
constexpr int kKeyInsert = 322;
constexpr int kKeyPageUp = 366;
constexpr int kKeyPageDown = 367;

// A press turns into a drag of lines once the pointer has moved this far.
constexpr int kDragDistanceX = 10;
// The distance must be exceeded on one axis: 5 pixels down is still a click, 6 starts the drag.
constexpr int kDragDistanceY = 5;
// Motion redraws are paced so that header hovering, bar drags and resizing stay light.
constexpr int kMotionPauseMs = 25;
// Columns a resize may change: the columns a line stores.
constexpr int kLastResizableColumn = 11;

}  // namespace

// The toolkit expects ReleaseMouse only from the window that holds the capture. While
// OnMouseCaptureLost runs, the capture is already gone, and captureLost_ keeps the release code it
// calls from giving it back again.
void CQZPlaylist::ReleaseCaptureIfOwned() {
  if (!captureLost_ && HasCapture()) ReleaseMouse();
}

// Motion calls this again and again; the early return sets the cursor only when its state changes.
void CQZPlaylist::show_resize_column_mouse_cursor(int on) {
  if (resizeCursorShown_ == on) return;
  resizeCursorShown_ = on;
  SetCursor(on ? wxCursor(wxCURSOR_SIZEWE) : wxNullCursor);
}

// The single entry for input events, which picks a handler by kind. Some arguments matter to one
// kind only: a2 is the wheel's rotation, deck goes to the double click, and key and character go
// to DoChar. A press takes the focus before it is handled, so that the keys follow the click.
void CQZPlaylist::ExecuteAction(int kind, int a2, int x, int y, int button, int key,
                                int modifiers, int, int, int, wchar_t character, int deck) {
  switch (kind) {
    case kQZInputPress:
      if (button == 1) {
        SetFocus();
        DoLeftClick(x, y, modifiers);
      } else if (button == 2) {
        SetFocus();
      } else if (button == 3) {
        SetFocus();
        DoRightClick(x, y);
      }
      break;
    case kQZInputRelease:
      if (button == 1) DoLeftUnClick(modifiers);
      if (button == 3) DoRightUnClick(x, y, modifiers);
      break;
    case kQZInputDoubleClick:
      DoDoubleClick(x, y, deck);
      break;
    case kQZInputEnter:
    case kQZInputLeave: {
      const int inside = kind == kQZInputEnter ? 1 : 0;
      // Redraws only on a real change, since entering twice in a row alters nothing.
      if (hover_ != inside) {
        hover_ = inside;
        Redraw();
      }
      break;
    }
    case kQZInputMotion:
      DoMove(x, y);
      break;
    case kQZInputWheel:
      DoWheel(a2);
      break;
    case kQZInputCharacter:
      DoChar(key, modifiers, character);
      break;
    default:
      break;
  }
}

// Ends both buttons as if they had been released, because their real releases may go elsewhere.
// The position (0, 0) fails the header test in DoRightUnClick, so the columns menu does not open
// from here.
void CQZPlaylist::OnMouseCaptureLost(wxMouseCaptureLostEvent&) {
  captureLost_ = 1;
  DoLeftUnClick(0);
  DoRightUnClick(0, 0, 0);
  captureLost_ = 0;
}

// ---- Presses and releases -------------------------------------------------------------------

void CQZPlaylist::DoLeftClick(int x, int y, int modifiers) {
  // A second press without a release in between is ignored, so the saved start values of the first
  // one stay valid.
  if (!list_ || !placed_ || leftDown_) return;
  // Both buttons share one capture: the first press takes it and the last release gives it back.
  if (!rightDown_ && !HasCapture()) CaptureMouse();
  leftDown_ = 1;
  const int W = width_, H = height_, B = barSize_;

  if (!horizontalBarHidden_ && x >= 1 && x <= W - 1 - B && y >= H + 1 - B && y <= H - 1) {
    savedHSlider_ = hScroller_.GetSliderCurrentPos();
    // Zero means that no drag is under way. The hit test requires x >= 1, and the vertical bar y
    // >= B + 1, so a real start is never zero.
    hDragStart_ = x;
  } else if (x >= W + 1 - B && x <= W - 1) {
    if (y <= H - B) {
      if (y >= B + 1) {
        savedVSlider_ = vScroller_.GetSliderCurrentPos();
        vDragStart_ = y;
      } else {
        upArrowHeld_ = 1;
      }
    } else {
      downArrowHeld_ = 1;
    }
  }

  const bool barDrag = hDragStart_ || vDragStart_;
  if (!hideHeader_ && !rightDown_ && !barDrag && InHeader(x, y)) {
    int c = -1, o = -1, row = 0;
    get_element_at_pos(x, y, c, o, row);
    if (c >= 0) {
      const int w = list_->columns[c].width;
      int edge = -1;
      // A border belongs to the column on its left. In a column 100 wide, offset 98 resizes the
      // column itself, while offset 2 resizes the nearest visible column before it. The first
      // visible column has none before it, so its left edge resizes nothing.
      if (o > 3 && w - o <= 3) {
        edge = c;
      } else if (o <= 3) {
        for (int j = c - 1; j >= 0; --j) {
          if (list_->columns[j].visible) {
            edge = j;
            break;
          }
        }
      }
      if (edge >= 0 && list_->columns[edge].visible && !list_->sizesLocked) {
        resizeStart_ = x;
        resizeColumn_ = edge;
        resizeStartWidth_ = list_->columns[edge].width;
      }
      // Sorting starts 4 pixels in from either edge, which keeps it apart from the resize zones.
      // Column 0 does not sort.
      if (c >= 1 && o >= 4 && w - o >= 4) {
        if (list_->sortingLocked) {
          // The press is undone before the message appears, since the dialog may take the release
          // that would otherwise end it.
          leftDown_ = 0;
          resizeStart_ = 0;
          resizeColumn_ = -1;
          ReleaseCaptureIfOwned();
          show_resize_column_mouse_cursor(0);
          showMessageDialog(GetTextByName("txt_sorting_blocked"), "");
          return;
        }
        // A new column starts ascending; another click on the same column turns the direction
        // round.
        const int ascending =
            c != list_->GetSortColumn() ? 1 : (list_->GetSortDirection() == -1 ? 1 : 0);
        Sort(c, ascending, 0);
      }
    }
  }

  if (!rightDown_ && !barDrag && InRowsArea(x, y)) {
    int c = -1, o = -1, k = 0;
    get_element_at_pos(x, y, c, o, k);
    rowPressed_ = 1;
    pressX_ = x;
    pressY_ = y;
    const int n = list_->GetCount();
    const bool shift = (modifiers & kModShift) != 0;
    const bool command = (modifiers & kModCommand) != 0;
    if (!shift && !command) {
      const TQZListElement* line = list_->GetLineStrings(k);
      // A plain press on a selected line keeps the selection, so that a drag can carry all of it.
      // If no drag follows, DoLeftUnClick clears it.
      if (list_->GetSelectedCount() > 0 && !(line && line->selected)) list_->InsertAll(1);
    } else if (command) {
      if (list_->GetSelectedCount() == 0 && list_->GetMainCursor() >= 0) {
        // With nothing selected yet, the cursor's line joins first, so the first command click on
        // another line selects both.
        list_->Insert(list_->GetMainCursor(), -1);
      }
      if (k >= 0 && k < n) list_->Insert(k, -1);
      k = -1;
    } else if (n > 0) {
      const int last = std::min(k, n - 1);
      int a = list_->GetFirstInsertedLine();
      int b = list_->GetLastInsertedLine();
      if (list_->GetSelectedCount() == 0) a = b = list_->GetMainCursor();
      if (a < 0) a = last;
      if (b < 0) b = last;
      list_->InsertLines(std::min(a, last), std::max(b, last), 1);
    }
    SetMainCursor(k);
  }
  Redraw();
}

void CQZPlaylist::DoLeftUnClick(int modifiers) {
  if (!placed_ || !leftDown_) return;
  // A plain click ends the selection here rather than on the press. StartLineDrag lowers
  // dragSource_ before it calls this method, so a finished left-button drag clears the selection
  // too.
  if (rowPressed_ && !dragSource_ && !(modifiers & kModShiftOrCommand) && list_ &&
      list_->GetSelectedCount() > 0) {
    InsertAll(1);
  }
  rowPressed_ = 0;
  pressX_ = pressY_ = 0;
  // The drag fields serve both buttons, so a bar drag goes on while the right button is still
  // down.
  if (!rightDown_) {
    ReleaseCaptureIfOwned();
    hDragStart_ = 0;
    vDragStart_ = 0;
  }
  resizeStart_ = 0;
  resizeColumn_ = -1;
  show_resize_column_mouse_cursor(0);
  upArrowHeld_ = downArrowHeld_ = 0;
  leftDown_ = 0;
}

void CQZPlaylist::DoRightClick(int x, int y) {
  // A resize in progress belongs to the left button, and a right press must not disturb it.
  if (!placed_ || rightDown_ || resizeStart_) return;
  if (!leftDown_ && !HasCapture()) CaptureMouse();
  rightDown_ = 1;
  const int W = width_, H = height_, B = barSize_;
  if (!horizontalBarHidden_ && x >= 1 && x <= W - 1 - B && y >= H + 1 - B && y <= H - 1) {
    // The saved position serves the drag and also the return on release, when the bar springs
    // back.
    savedHSlider_ = hScroller_.GetSliderCurrentPos();
    hDragStart_ = x;
  } else if (x >= W + 1 - B && x <= W - 1 && y >= B + 1 && y <= H - 1 - B) {
    savedVSlider_ = vScroller_.GetSliderCurrentPos();
    vDragStart_ = y;
  } else if (!leftDown_ && InRowsArea(x, y)) {
    int c = -1, o = -1, k = 0;
    get_element_at_pos(x, y, c, o, k);
    SetMainCursor(k);
    rowPressed_ = 1;
    pressX_ = x;
    pressY_ = y;
    Redraw();
  }
}

void CQZPlaylist::DoRightUnClick(int x, int y, int modifiers) {
  if (!placed_ || !rightDown_ || resizeStart_) return;
  // Kept aside because the field is reset before the menu opens at the end.
  const int wasRowPressed = rowPressed_;
  if (rowPressed_ && !dragSource_ && !(modifiers & kModShiftOrCommand) && list_ &&
      list_->GetSelectedCount() > 0) {
    int c = -1, o = -1, k = -1;
    // Looks up the line under the press, not the release. If it is part of the selection, the
    // selection stays for the menu command to work on.
    get_element_at_pos(pressX_, pressY_, c, o, k);
    const TQZListElement* line = list_->GetLineStrings(k);
    if (!(line && line->selected)) InsertAll(1);
  }
  rowPressed_ = 0;
  pressX_ = pressY_ = 0;
  if (!leftDown_) {
    ReleaseCaptureIfOwned();
    const int W = width_, B = barSize_;
    if (!hDragStart_ && !vDragStart_ && x >= 1 && x <= W - B && y >= 1 && y <= B) {
      // This path returns early, so the button has to be marked as up here, before the menu takes
      // over.
      rightDown_ = 0;
      if (columnsMenu_) PopUp(columnsMenu_, true);
      return;
    }
    // A right-button drag of a bar is a temporary look: the bar springs back.
    if (hDragStart_) {
      hScroller_.SetSliderPos(savedHSlider_);
      hDragStart_ = 0;
    }
    if (vDragStart_) {
      vScroller_.SetSliderPos(savedVSlider_);
      vDragStart_ = 0;
    }
    Redraw();
  }
  rightDown_ = 0;
  // Opened last, when the capture and the button state are already settled, because the menu
  // handles input of its own until it closes.
  if (wasRowPressed) PopUp(contextMenu_, false);
}

void CQZPlaylist::DoDoubleClick(int x, int y, int deck) {
  if (rightDown_ || !list_ || !InRowsArea(x, y)) return;
  int c = -1, o = -1, k = -1;
  get_element_at_pos(x, y, c, o, k);
  // The first press has normally put the main cursor on this line; if the two differ, the double
  // click is dropped.
  if (k == list_->GetMainCursor() && k >= 0 && doubleClickCallback) {
    doubleClickCallback(list_->GetMainCursor(), GetTag(), deck);
  }
}

// ---- Motion and the wheel -------------------------------------------------------------------

void CQZPlaylist::DoMove(int x, int y) {
  // Yield below can deliver further motion events while this one is still being handled. inMotion_
  // makes those nested calls return at once.
  if (!list_ || dragSource_ || !placed_ || inMotion_) return;
  inMotion_ = 1;
  bool redraw = false;
  if (hDragStart_) {
    // Worked out from the position saved at the press, not from the last motion, so dropped events
    // cause no drift: a slider at 40, pressed at x = 100 and moved to 130, stands at 70.
    hScroller_.SetSliderPos(savedHSlider_ + (x - hDragStart_));
    redraw = true;
  }
  if (vDragStart_) {
    vScroller_.SetSliderPos(savedVSlider_ + (y - vDragStart_));
    redraw = true;
  }
  if (resizeStart_ && resizeColumn_ >= 0 && resizeColumn_ <= kLastResizableColumn) {
    TListColumn& column = list_->columns[resizeColumn_];
    // Also measured from the press, and held to the column's minimum: a start width of 80 moved by
    // -50 with a minimum of 40 gives 40.
    const int width = std::max(resizeStartWidth_ + (x - resizeStart_), column.minWidth);
    if (width != column.width) {
      column.width = width;
      redraw = true;
    }
  }
  if (!hideHeader_ && !hDragStart_ && !vDragStart_ && InHeader(x, y)) {
    int c = -1, o = -1, row = 0;
    get_element_at_pos(x, y, c, o, row);
    // The first pixels of a column are the border of the one before, so column 0 shows no resize
    // cursor there.
    if (c >= 0 && o < 4) {
      if (c - 1 >= 0) show_resize_column_mouse_cursor(1);
    } else if (c >= 0 && list_->columns[c].width - o <= 3) {
      show_resize_column_mouse_cursor(1);
    } else if (!resizeStart_) {
      // During a resize the pointer may leave the border; the cursor keeps its shape until the
      // release.
      show_resize_column_mouse_cursor(0);
    }
    redraw = true;
  } else {
    if (!resizeStart_) show_resize_column_mouse_cursor(0);
    if (rowPressed_ && list_->GetCount() > 0 && list_->GetMainCursor() >= 0 &&
        (std::abs(x - pressX_) > kDragDistanceX || std::abs(y - pressY_) > kDragDistanceY)) {
      StartLineDrag();
    }
  }
  if (redraw) {
    Redraw();
    if (wxTheApp) wxTheApp->Yield(true);
    wxMilliSleep(kMotionPauseMs);
  }
  inMotion_ = 0;
}

void CQZPlaylist::StartLineDrag() {
  // Raised for the whole drag: OnDragging then refuses a drop on this same view, and DoMove
  // ignores motion.
  dragSource_ = 1;
  const int marked = list_->GetSelectedCount() > 0 ? 1 : 0;
  const int index = marked ? list_->GetFirstInsertedLine() : list_->GetMainCursor();
  if (TQZListElement* line = list_->GetLineStrings(index)) {
    // Only one line travels in the object. For a selection, the receiver fetches the lines itself
    // through the source pointer. That pointer must be made from a CQZPlaylist*, the type
    // OnCustomDrop casts it back to.
    CQZDndObject_TQZListElement data(line, marked, static_cast<void*>(this), deck_);
    kova::platform::GetUiHooks().DoDragDrop(this, data);
  }
  dragSource_ = 0;
  // The drag may have taken the button's release, so it is carried out here. It has to follow
  // DoDragDrop, because it clears the selection that the receiver reads during the drop.
  DoLeftUnClick(0);
}

void CQZPlaylist::DoWheel(int rotation) {
  // Two and a half rows for each wheel event, whatever the size of the rotation: rows of 20 move
  // by 50 pixels. Only the sign of rotation counts.
  const int step = (5 * rowHeight_) / 2;
  const double voff = vScroller_.GetDataCurrentOffset();
  vScroller_.SetDataOffset(rotation >= 0 ? voff - step : voff + step);
  Redraw();
}

// ---- Keys -----------------------------------------------------------------------------------

void CQZPlaylist::DoChar(int keyCode, int modifiers, wchar_t character) {
  // The font characters are tested first and without regard to the modifiers, so they never reach
  // keyCallback.
  if (character == L'+' || character == L'=') {
    AdjustFont(1, 1);
    return;
  }
  if (character == L'-') {
    AdjustFont(-1, 1);
    return;
  }
  if (character == L'0') {
    AdjustFont(0, 1);
    return;
  }
  // Without a list these values make it look empty and without a cursor. They are read once, so
  // the steps below still see the state from before the key.
  const int m = list_ ? list_->GetMainCursor() : -1;
  const int n = list_ ? list_->GetCount() : 0;
  const int s = list_ ? list_->GetSelectedCount() : 0;
  const int rows = GetRowsHeight() / rowHeight_;
  const bool shift = (modifiers & kModShift) != 0;
  const bool command = (modifiers & kModCommand) != 0;
  auto clear = [&] {
    if (s > 0) InsertAll(1);
  };
  // Marks the cursor's line if nothing is marked yet, then moves down one line and marks that too.
  // On the last line it does not move.
  auto extendDown = [&] {
    if (s == 0) Insert(-1, 1);
    if (m < n - 1) {
      SetMainCursor(m + 1);
      Insert(-1, 1);
    }
  };

  // Code 1 is what Ctrl+A yields as a control character; 65 and 97 are the letter itself. When all
  // lines are already selected, the same key clears them. Insert with command is caught here,
  // before its own case below.
  if (command && (keyCode == 1 || keyCode == 65 || keyCode == 97 || keyCode == kKeyInsert)) {
    InsertAll(s < n ? 0 : 1);
    return;
  }
  switch (keyCode) {
    case kKeyReturn:
      if (s == 0) SetNextCursor(m);
      return;
    case kKeyEscape:
      if (list_ && list_->IsSearching()) {
        GetAppServices().listSearchStop(-1, -1, deck_);
      }
      return;
    case kKeyDelete:
      // The question comes only when lines are selected, and a refusal leaves the list as it is.
      if (s > 0 && !showConfirmationDialog(GetTextByName("txt_confirm_remove_items"),
                                           GetTextByName("txt_confirm_remove"))) {
        return;
      }
      if (!command) Remove(-1);
      return;
    case kKeyHome:
      clear();
      if (command) DragTop(); else SetMainCursor(0);
      return;
    case kKeyEnd:
      clear();
      if (command) DragBottom(); else SetMainCursor(n - 1);
      return;
    case kKeyUp:
      if (shift) {
        if (s == 0) Insert(-1, 1);
        if (m >= 1) {
          SetMainCursor(m - 1);
          Insert(-1, 1);
        }
      } else {
        clear();
        if (command) {
          DragUp();
        } else if (m >= 1) {
          SetMainCursor(m - 1);
        }
      }
      return;
    case kKeyDown:
      if (shift) {
        extendDown();
      } else {
        clear();
        if (command) DragDown(); else SetMainCursor(m + 1);
      }
      return;
    case kKeyInsert:
      extendDown();
      return;
    case kKeyPageUp:
      clear();
      // A page keeps one row of overlap: with 10 rows in view and the cursor on 25, page up goes
      // to 16 and page down to 34.
      if (command) DragTop(); else SetMainCursor(m + 1 - rows);
      return;
    case kKeyPageDown:
      clear();
      if (command) DragBottom(); else SetMainCursor(m - 1 + rows);
      return;
    case kKeyLeft:
    case kKeyRight:
      // Swallowed here, so these two keys do not reach keyCallback as the other unhandled ones do.
      return;
    default:
      if (keyCallback) keyCallback(keyCode, modifiers, deck_);
      return;
  }
}

// ---- Menus ----------------------------------------------------------------------------------

void CQZPlaylist::PopUp(wxMenu* menu, bool columns) {
  // A check item ticks itself in the toolkit's menu; a chosen entry that did not is ticked
  // here, so the result is the same whoever showed the menu.
  std::map<int, bool> ticks;
  for (const wxMenuItem* item : menu->GetMenuItems()) {
    if (item->IsCheckable()) ticks[item->GetId()] = item->IsChecked();
  }
  const int id = kova::platform::GetUiHooks().PopupMenu(this, *menu, wxDefaultCoord,
                                                        wxDefaultCoord);
  if (id == wxID_NONE) return;
  wxMenuItem* chosen = menu->FindItem(id);
  if (!chosen) return;
  // If the tick is still what it was before the menu opened, nobody has flipped it yet. This must
  // happen before the command runs, because RunColumnsMenuCommand reads the new state from the
  // item.
  if (chosen->IsCheckable() && chosen->IsChecked() == ticks[id]) chosen->Check(!ticks[id]);
  if (columns) {
    RunColumnsMenuCommand(id);
  } else {
    RunMenuCommand(id);
  }
}

void CQZPlaylist::RunMenuCommand(int id) {
  QZAppServices& services = GetAppServices();
  switch (id) {
    case kMenuPrelisten:
      services.listPreview(-1, 10, deck_);
      break;
    case kMenuSetAsNext:
      if (list_) SetNextCursor(list_->GetMainCursor());
      break;
    case kMenuLoadDeck1:
      services.deckLoadFromCursor(-1, GetTag(), 0);
      break;
    case kMenuLoadDeck2:
      services.deckLoadFromCursor(-1, GetTag(), 1);
      break;
    case kMenuAnalyze:
      services.analyzeSongFromCursor(-1, -1, deck_);
      break;
    case kMenuAnalyzeAll:
      services.analyzeAllSongsFromList(-1, -1, deck_);
      break;
    case kMenuEditFileInfo:
      services.editFileInfo(-1, -1, deck_);
      break;
    case kMenuRemoveDeadFiles:
      if (list_) {
        const int removed = RemoveDeadFiles();
        showMessageDialog(
            SubstituteLanguageValue(GetTextByName("txt_deadfiles_removed"), removed), "");
        Redraw();
      }
      break;
    case kMenuAddToList:
      services.listAddDialog(-1, -1, deck_);
      break;
    case kMenuClearList:
      services.listClear(-1, -1, deck_);
      break;
    default:
      // Column commands can be chosen from this menu too; RunColumnsMenuCommand checks the exact
      // range of column ids itself.
      if (id >= kMenuLockColumnSorting && id <= kMenuFirstColumn + kListColumnSlots) {
        RunColumnsMenuCommand(id);
      }
      break;
  }
}

void CQZPlaylist::RunColumnsMenuCommand(int id) {
  if (!columnsMenu_) return;
  const wxMenuItem* item = columnsMenu_->FindItem(id);
  if (!item || !list_) return;
  // The menu's tick is copied into the list, not flipped there, so the two agree after each
  // command.
  const int ticked = item->IsChecked() ? 1 : 0;
  if (id == kMenuLockColumnSorting) {
    list_->sortingLocked = ticked;
  } else if (id == kMenuLockColumnSize) {
    list_->sizesLocked = ticked;
  } else if (id >= kMenuFirstColumn && id - kMenuFirstColumn < kListColumnSlots) {
    // The id carries the column's index: kMenuFirstColumn + 3 stands for columns[3].
    list_->columns[id - kMenuFirstColumn].visible = ticked;
    Redraw();
  }
}

// ---- Drag and drop --------------------------------------------------------------------------

wxDragResult CQZPlaylist::OnDragging(int, int, wxDragResult suggested) {
  return dragSource_ ? wxDragNone : suggested;
}

void CQZPlaylist::OnCustomDrop(TQZListElement* line, int x, int y, int marked, void* source) {
  if (!list_ || !line) return;
  if (!marked) {
    int c = -1, o = -1, k = -1;
    get_element_at_pos(x, y, c, o, k);
    TQZListElement copy = *line;
    // The line may be selected in its source list; the copy must not arrive selected.
    copy.selected = 0;
    AddLine(&copy, k);
    if (k >= 0) SetMainCursor(k);
    return;
  }
  // The pointer comes from the drag data as void*, so it is looked up among the live views before
  // it is cast and used.
  if (!IsLivePlaylistView(source)) return;
  CQZAbstractList* from = static_cast<CQZPlaylist*>(source)->GetCurrentList();
  if (!from) return;
  // A marked drop takes the source's selection as it stands now; the line passed in is only tested
  // for null.
  for (TQZListElement& copy : from->CopiesOfSelectedLines()) list_->AddLine(&copy, -1);
  RedrawUnlessSuppressed();
}
