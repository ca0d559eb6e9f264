// How the browser looks and is driven: skin attributes, painting the tree, mouse input,
// its popup menus and what dropping lines or files onto a tree line does (main thread).
#include <wx/app.h>
#include <wx/dcmemory.h>
#include <wx/filename.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "common/QZLanguages.h"
#include "common/QZPointerList.h"
#include "gui/QZBrowsingSystem.h"
#include "gui/QZDragAndDrop.h"
#include "gui/QZGuiCore.h"
#include "gui/QZSkinAttributes.h"
#include "platform/UiHooks.h"

namespace {

// BuildMenus places these ids and RunMenuCommand acts on them, so a new entry has to be added in
// both. The id for a new playlist appears in all five menus, whatever the node.
constexpr int kMenuNewPlaylist = 5010;
constexpr int kMenuDeletePlaylist = 5100;
constexpr int kMenuRenamePlaylist = 5110;
constexpr int kMenuAddToDatabase = 5200;
constexpr int kMenuPlaylistFromFolder = 5220;
constexpr int kMenuAddToFavorites = 5230;
constexpr int kMenuRemoveFromFavorites = 5240;
// A drag hovering this close to the top or bottom edge scrolls by this much.
constexpr int kDragScrollStep = 5;

// A menu label: the language text, or the text id itself while no language holds it (the
// toolkit refuses an entry without a label).
wxString MenuText(const char* id) {
  const wxString text = GetTextByName(id);
  return text.empty() ? wxString(id) : text;
}

// For drawn text and dialogs. Unlike MenuText it does not put the id in place of an empty text.
wxString Text(const char* id) { return GetTextByName(id); }

wxPen Pen(const wxColour& colour, int width = 1) {
  return wxPen(DrawableColour(colour), width, wxPENSTYLE_SOLID);
}

wxBrush Brush(const wxColour& colour) {
  return wxBrush(DrawableColour(colour), wxBRUSHSTYLE_SOLID);
}

// A one-pixel horizontal or vertical line ending before (x2, y2), as a filled rectangle
// (the canvas renderer would smear a line over two pixels).
void PixelLine(wxDC& dc, const wxColour& colour, int x1, int y1, int x2, int y2) {
  // With a visible pen the rectangle would also get an outline in the colour left from earlier
  // drawing.
  dc.SetPen(*wxTRANSPARENT_PEN);
  dc.SetBrush(Brush(colour));
  // The end point is left out in both directions. From x1 = 1 to x2 = 5 this fills pixels 1 to 4;
  // from x1 = 10 to x2 = 4 it starts at 5 and fills 5 to 10. Equal points draw nothing.
  if (y1 == y2 && x1 != x2) dc.DrawRectangle(std::min(x1, x2 + 1), y1, std::abs(x2 - x1), 1);
  if (x1 == x2 && y1 != y2) dc.DrawRectangle(x1, std::min(y1, y2 + 1), 1, std::abs(y2 - y1));
}

// Gives the x of an icon in the skin's strip, whose cells lie 16 pixels apart. Only four node
// types change with expanded: closed they use 48, open 64. A type not named here gets the cell at
// 0.
int IconCell(int type, int expanded) {
  switch (type) {
    case kNodeVolume: return 16;
    case kNodeFolder:
    case kNodeFavoriteFolder: return 32;
    case kNodeExplorer:
    case kNodeFavorites:
    case kNodeFolderWithSubfolders:
    case kNodeFavoriteWithSubfolders: return expanded ? 64 : 48;
    case kNodeDatabase: return 80;
    case kNodeHistory:
    case kNodePlaylist:
    case kNodeAutoMix:
    case kNodeITunesPlaylist: return 96;
    case kNodeOpticalVolume: return 112;
    case kNodeLists: return 128;
    case kNodeITunes: return 144;
    default: return 0;
  }
}

// OnDragging and OnCustomDrop both ask this function, so the feedback during a drag matches what
// the drop accepts. A change here affects both.
bool TakesLines(int type) {
  return type == kNodeDatabase || type == kNodeHistory || type == kNodePlaylist ||
         type == kNodeAutoMix;
}

bool TakesFiles(int type) {
  return type == kNodeDatabase || type == kNodePlaylist || type == kNodeAutoMix;
}

// The context was stored as a QZCustomControl pointer, so it must be cast back to that type before
// going down to CQZBrowser. A direct cast from void could give a wrong address if the base is not
// at the start of the object.
CQZBrowser* BrowserOf(void* context) {
  return context ? static_cast<CQZBrowser*>(static_cast<QZCustomControl*>(context)) : nullptr;
}

wxDragResult CQZBrowser_OnDragging(int x, int y, wxDragResult suggested, void* context, int) {
  CQZBrowser* browser = BrowserOf(context);
  return browser ? browser->OnDragging(x, y, suggested) : wxDragNone;
}

// Removes the highlight the drag left on a row. The canvas is redrawn first, and Refresh(false)
// then shows it without erasing the background.
void CQZBrowser_OnLeaveDragging(int, int, void* context, int) {
  if (CQZBrowser* browser = BrowserOf(context)) {
    browser->hoverRow = -1;
    browser->UpdateCanvas();
    browser->Refresh(false);
  }
}

void CQZBrowser_OnCustomDrop(TQZListElement* line, void* context, int, int x, int y, int marked,
                             void* source) {
  if (CQZBrowser* browser = BrowserOf(context)) browser->OnCustomDrop(line, x, y, marked, source);
}

void CQZBrowser_OnFilesDrop(const wxArrayString& files, void* context, int) {
  if (CQZBrowser* browser = BrowserOf(context)) browser->OnFilesDrop(files);
}

}  // namespace

// Fills slots 1 to 5, which PopupMenuDependingOnElement picks by node type: 1 for the database and
// history, 2 for playlists, 3 for volumes and folders, 4 for headings and the auto mix, 5 for
// favorites. The two methods must keep the same numbering. Labels are looked up here and not again
// when a menu opens.
void CQZBrowser::BuildMenus() {
  menus_[1] = new wxMenu();
  menus_[1]->Append(kMenuNewPlaylist, MenuText("txt_menu_newplaylist"));
  menus_[2] = new wxMenu();
  menus_[2]->Append(kMenuDeletePlaylist, MenuText("txt_menu_deleteplaylist"));
  menus_[2]->Append(kMenuRenamePlaylist, MenuText("txt_menu_renameplaylist"));
  menus_[2]->AppendSeparator();
  menus_[2]->Append(kMenuNewPlaylist, MenuText("txt_menu_newplaylist"));
  menus_[3] = new wxMenu();
  menus_[3]->Append(kMenuAddToFavorites, MenuText("txt_menu_addtofavorites"));
  menus_[3]->AppendSeparator();
  menus_[3]->Append(kMenuAddToDatabase, MenuText("txt_menu_addtodatabase"));
  menus_[3]->Append(kMenuPlaylistFromFolder, MenuText("txt_menu_newplaylistfromfolder"));
  menus_[3]->AppendSeparator();
  menus_[3]->Append(kMenuNewPlaylist, MenuText("txt_menu_newplaylist"));
  menus_[4] = new wxMenu();
  menus_[4]->Append(kMenuNewPlaylist, MenuText("txt_menu_newplaylist"));
  menus_[5] = new wxMenu();
  menus_[5]->Append(kMenuRemoveFromFavorites, MenuText("txt_menu_removefromfavorites"));
  menus_[5]->AppendSeparator();
  menus_[5]->Append(kMenuAddToDatabase, MenuText("txt_menu_addtodatabase"));
  menus_[5]->Append(kMenuPlaylistFromFolder, MenuText("txt_menu_newplaylistfromfolder"));
  menus_[5]->AppendSeparator();
  menus_[5]->Append(kMenuNewPlaylist, MenuText("txt_menu_newplaylist"));
}

void CQZBrowser::InstallDropTarget() {
  SetOnDropCallbacks(CQZBrowser_OnCustomDrop, CQZBrowser_OnFilesDrop);
  // Entering and moving share one callback, since both have to highlight the row under the pointer
  // and answer whether it takes the drag.
  if (CQZDropTarget* target = GetQZDropTarget()) {
    target->enterCallback = CQZBrowser_OnDragging;
    target->dragOverCallback = CQZBrowser_OnDragging;
    target->leaveCallback = CQZBrowser_OnLeaveDragging;
  }
}

// ---- Skin and drawing -----------------------------------------------------------------------

void CQZBrowser::MakeFonts() {
  // The user's adjustment is added to the skin's size index, and the sum is held within the font
  // table. A skin index near the top therefore leaves less room for enlarging.
  const int step = std::clamp(fontSize_ + fontAdjust, 0, kQZFontSizes - 1);
  listFont_ = GetFontNameAndPointSize(fontName_, step, italic_, underline_, bold_);
  // The title is bold whatever the skin says; the rows follow the skin's style.
  headerFont_ = GetFontNameAndPointSize(fontName_, step, italic_, underline_, 1);
  // The layout follows the font's pixel height. At 12 pixels a line is 18 high, the scroll bars
  // are 17 thick and the rows begin at 21.
  const int p = convertPointsToPixels(getActualFontSizeInPoints(fontName_, step));
  lineHeight_ = p + 6;
  barSize_ = p + 5;
  topMargin_ = p + 9;
}

// Takes place, colours and font from the skin, then sizes the scrollers and shows the control. The
// order matters: name and style must be set before MakeFonts, and MakeFonts must run before the
// scrollers, which use topMargin_ and barSize_. Null parameters leave everything as it was.
void CQZBrowser::RefreshCoordinates(CQZParameterList* params) {
  if (!params) return;
  QZCustomControl::RefreshCoordinates(params);
  // Without its own source position, the background is copied from the skin at the place where the
  // control sits.
  upX_ = ReadSkinInt(*params, "upx", params->GetInt("posx"));
  upY_ = ReadSkinInt(*params, "upy", params->GetInt("posy"));
  iconX_ = params->GetInt("iconx");
  iconY_ = params->GetInt("icony");
  text_ = ReadSkinColour(*params, "fontcolor");
  hoverText_ = ReadSkinColour(*params, "fontcolorselected");
  headerText_ = ReadSkinColour(*params, "headerfontcolor");
  grid_ = ReadSkinColour(*params, "gridcolor");
  sliderFill_ = ReadSkinColour(*params, "slidercolor");
  sliderBorder_ = ReadSkinColour(*params, "sliderbordercolor");
  cursor_ = ReadSkinColour(*params, "cursorcolor");
  cursorBorder_ = ReadSkinColour(*params, "cursorbordercolor");
  borderActive_ = ReadSkinColour(*params, "borderactivecolor");
  const QZFontStyle style = ReadSkinFontStyle(*params);
  bold_ = style.bold;
  italic_ = style.italic;
  underline_ = style.underline;
  fontSize_ = params->GetInt("fontsize");
  std::string name = ReadSkinText(*params, "fontname");
  // A negative size selects the default index and also overrides any font name the skin gave. With
  // a valid size, only a name shorter than two bytes is replaced.
  if (fontSize_ < 0) {
    fontSize_ = kQZDefaultFontSizeIndex;
    name = "small";
  } else if (name.size() < 2) {
    name = "small";
  }
  // Leaves one byte for the terminator. The loop then steps back while the first byte left out is
  // a UTF-8 continuation byte (10xxxxxx), so a long name is never cut inside a character.
  size_t n = std::min(name.size(), sizeof(fontName_) - 1);
  while (n > 0 && n < name.size() && (static_cast<unsigned char>(name[n]) & 0xC0) == 0x80) --n;
  std::memcpy(fontName_, name.data(), n);
  fontName_[n] = 0;
  MakeFonts();
  const int W = width_, H = height_;
  // With a height of 300, a top margin of 21 and bars of 17, the rows get 262 pixels and the
  // vertical thumb a track of 263.
  vScroller_.SetDisplaySize(H - topMargin_ - barSize_);
  vScroller_.SetSliderSizes(H - 3 - 2 * barSize_, 10);
  // Scrolling starts again from the top left after each placement. The data sizes stay zero only
  // until UpdateCanvas below measures the rows.
  vScroller_.SetDataOffset(0);
  vScroller_.SetSliderPos(0);
  vScroller_.SetDataSize(0);
  hScroller_.SetDisplaySize(W - barSize_ - kLeftMargin);
  hScroller_.SetSliderSizes(W - 2 - barSize_, 10);
  hScroller_.SetDataOffset(0);
  hScroller_.SetSliderPos(0);
  hScroller_.SetDataSize(0);
  // Must be set before UpdateCanvas, which draws nothing while the control is not placed. The
  // mouse handlers check the same flag.
  placed_ = 1;
  UpdateCanvas();
  Refresh(false);
  Show();
}

void CQZBrowser::DrawBrowserIcon(wxDC* canvas, wxDC* skin, int x, int y, int type, int expanded) {
  const int sourceY = iconX_ + iconY_;
  CopyWithMask(canvas, x, y, kIconSize, kIconSize, skin, IconCell(type, expanded), sourceY,
               IconCell(type, expanded), sourceY + 25);
}

// Paints the whole control into the off-screen canvas, from the back to the front: skin, title,
// rows, grid lines, scroll thumbs, active border. It does not bring the result to the screen, so
// direct callers follow it with Refresh.
void CQZBrowser::UpdateCanvas() {
  // The rows follow the tree except while a motion redraws.
  if (!busy_ || forceRebuild_) RebuildDisplayedRows();
  // The request counts for one call. It lets a caller force new rows even while busy_ is set.
  forceRebuild_ = 0;
  wxMemoryDC* skin = QZBaseWindow::getSkinDC();
  // This test comes after the rebuild, so displayed is up to date even when there is nothing to
  // draw on yet.
  if (!placed_ || !GetCanvas() || !skin) return;
  const int W = width_, H = height_, S = barSize_;
  wxMemoryDC& dc = canvasDC_;
  // A clip left on the canvas would keep the skin background from covering the whole control.
  dc.DestroyClippingRegion();
  dc.Blit(0, 0, W, H, skin, upX_, upY_);
  dc.SetPen(Pen(sliderBorder_));
  dc.SetBrush(Brush(sliderFill_));
  dc.DrawRectangle(0, 1, W + 1 - S, S);
  dc.SetBackgroundMode(wxBRUSHSTYLE_TRANSPARENT);
  dc.SetFont(headerFont_);
  dc.SetTextForeground(DrawableColour(headerText_));
  DrawText_GdiPlusWin_CairoLinux(&dc, nullptr, nullptr, 4, 2, Text("txt_browser"), headerText_, 0,
                                 0);

  dc.SetFont(listFont_);
  // Rows scrolled partly out of view must not paint over the title or the bars. The limits at zero
  // keep a very small control from asking for a negative clip size.
  dc.SetClippingRegion(0, topMargin_, std::max(W - S, 0), std::max(H - topMargin_ - 1 - S, 0));
  int widest = 0;
  // Measures every displayed row, not just those on screen, so the horizontal range stays the same
  // while scrolling vertically.
  for (int index : displayed) {
    const TFlatEntry& entry = flat[index];
    widest = std::max(widest, entry.depth * kIndent + entry.line.textWidth + kIconSize + 2 +
                                  kIconGap);
  }
  hScroller_.SetDataSize(widest);
  // The product is formed in double, so a long tree cannot overflow an int here.
  vScroller_.SetDataSize(static_cast<double>(GetRowPitch()) * displayed.size());
  double hSize = 0, hPosition = 0, hOffset = 0, vSize = 0, vPosition = 0, vOffset = 0;
  // Read only after both data sizes are set, because thumb size, position and offset depend on how
  // much there is to scroll.
  hScroller_.GetCalculations(hSize, hPosition, hOffset);
  vScroller_.GetCalculations(vSize, vPosition, vOffset);
  for (int r = 0; r < static_cast<int>(displayed.size()); ++r) {
    // With a row pitch of 18, a top margin of 21 and an offset of 40, row 0 lands at -19 and is
    // skipped. Row 1 at -1 is drawn but clipped away, and row 2 at 17 shows its lower part. The
    // first row below the control ends the loop.
    const int y = GetRowPitch() * r + topMargin_ - static_cast<int>(vOffset);
    if (y < -GetRowPitch()) continue;
    if (y > H) break;
    const TFlatEntry& entry = flat[displayed[r]];
    const int x = entry.depth * kIndent + kLeftMargin - static_cast<int>(hOffset);
    DrawBrowserIcon(&dc, skin, x, y, entry.line.type, entry.line.expanded);
    const wxColour& colour = r == hoverRow ? hoverText_ : text_;
    dc.SetTextForeground(DrawableColour(colour));
    DrawText_GdiPlusWin_CairoLinux(&dc, nullptr, nullptr, x + kIconSize + kIconGap,
                                   y + (lineHeight_ - entry.line.textHeight) / 2,
                                   entry.line.caption, colour, 0, 0);
    // The cursor is only a frame, so a row that is both cursor and hover row still shows its hover
    // colour.
    if (r == cursorRow) {
      dc.SetPen(Pen(cursorBorder_));
      dc.SetBrush(*wxTRANSPARENT_BRUSH);
      dc.DrawRectangle(0, y, W - S, lineHeight_);
    }
  }
  // The grid lines, thumbs and border lie outside the rows' clip and would vanish if it stayed on.
  dc.DestroyClippingRegion();
  PixelLine(dc, grid_, 1, H - S, W - 1, H - S);
  PixelLine(dc, grid_, W - S, S, W - 1, S);
  PixelLine(dc, grid_, W - S, 1, W - S, H - 1);
  dc.SetPen(Pen(sliderBorder_));
  dc.SetBrush(Brush(sliderFill_));
  dc.DrawRectangle(static_cast<int>(hPosition) + 1, H + 2 - S, static_cast<int>(hSize), S - 3);
  dc.DrawRectangle(W + 2 - S, S + 2 + static_cast<int>(vPosition), S - 3, static_cast<int>(vSize));
  // Drawn last so that nothing covers it.
  if (activeBorder_) {
    dc.SetPen(Pen(borderActive_, 2));
    dc.SetBrush(*wxTRANSPARENT_BRUSH);
    dc.DrawRectangle(1, 1, W - 1, H - 1);
  }
}

void CQZBrowser::SetActiveBorder(int on) {
  // Calls that change nothing cost no redraw.
  if (activeBorder_ == on) return;
  activeBorder_ = on;
  Redraw();
}

// Scrolls only if the row is not fully in view, and then brings it to the top instead of moving
// the shortest way. An index out of range scrolls nothing but still redraws.
void CQZBrowser::MakeDisplayedLineVisible(int row) {
  if (row >= 0 && row < static_cast<int>(displayed.size())) {
    const int t = (lineHeight_ - flat[displayed[row]].line.textHeight) / 2;
    const int top = topMargin_ - GetVerticalOffset() + t + row * GetRowPitch();
    if (top < topMargin_ || top > height_ - GetRowPitch() - barSize_) {
      // Puts the text one pixel below the top margin. With a line height and pitch of 18 and a
      // text height of 14, t is 2 and row 10 gives offset 181, so its text starts at topMargin_ -
      // 181 + 2 + 180.
      vScroller_.SetDataOffset(t - 1 + row * GetRowPitch());
    }
  }
  Redraw();
}

// ---- Input ----------------------------------------------------------------------------------

int CQZBrowser::RowAt(int y) const {
  // Only an empty tree gives -1. Otherwise the result is clamped to an existing row, so callers
  // may use it as an index into displayed at once.
  if (displayed.empty()) return -1;
  const int pitch = GetRowPitch();
  const int offset = y - topMargin_ + GetVerticalOffset();
  // Integer division rounds towards zero, so negative offsets are rounded down by hand: with a
  // pitch of 18, an offset of -5 gives -1 instead of 0.
  const int row = offset >= 0 ? offset / pitch : -((-offset + pitch - 1) / pitch);
  return std::clamp(row, 0, static_cast<int>(displayed.size()) - 1);
}

void CQZBrowser::ReleaseCaptureIfOwned() {
  // The toolkit complains when a window releases a capture it does not hold, which is the case
  // once the capture has been lost.
  if (!captureLost_ && HasCapture()) ReleaseMouse();
}

// Entry point for mouse input: sends each kind of event to its handler. Button 1 is the left and 3
// the right; a2 is used only for the wheel, and only its sign counts.
void CQZBrowser::ExecuteAction(int kind, int a2, int x, int y, int button, int, int, int, int,
                               int, wchar_t, int) {
  switch (kind) {
    case kQZInputPress:
      if (button == 1) DoLeftClick(x, y, 0, 0);
      if (button == 3) DoRightClick(x, y, 0, 0);
      break;
    case kQZInputRelease:
      if (button == 1) DoLeftUnClick(x, y, 0, 0);
      if (button == 3) DoRightUnClick(x, y, 0, 0);
      break;
    case kQZInputEnter:
      if (placed_) inside_ = 1;
      break;
    case kQZInputLeave:
      DoLeave();
      break;
    case kQZInputMotion:
      DoMove(x, y, 0, 0);
      break;
    case kQZInputWheel: {
      // One notch moves two and a half lines, 45 pixels at a line height of 18. A negative a2
      // scrolls down the tree.
      const int step = (lineHeight_ * 5) / 2;
      const double offset = vScroller_.GetDataCurrentOffset();
      vScroller_.SetDataOffset(a2 < 0 ? offset + step : offset - step);
      Redraw();
      break;
    }
    default:
      break;
  }
}

void CQZBrowser::DoLeave() {
  if (!placed_) return;
  inside_ = 0;
  if (hoverRow != -1) {
    hoverRow = -1;
    Redraw();
  }
}

// Decides whether a press starts a thumb drag or picks a row. It returns the new cursor row, or -1
// for a press on a scroll bar or in an empty tree, and both click handlers stop on -1. In the
// corner where the bars meet, both drags start.
int CQZBrowser::PressAt(int x, int y) {
  const int W = width_, H = height_, S = barSize_;
  const bool onHorizontal = x >= 1 && x <= W - 1 && y >= H - S && y <= H - 1;
  const bool onVertical = x >= W - S && x <= W - 1 && y >= S + 1 && y <= H - 1;
  if (onHorizontal) {
    // A start of 0 means that no drag is running, so the stored value must be at least 1.
    hDragStart_ = std::max(x, 1);
    hDragPosition_ = hScroller_.GetSliderCurrentPos();
  }
  if (onVertical) {
    vDragStart_ = std::max(y, 1);
    vDragPosition_ = vScroller_.GetSliderCurrentPos();
  }
  // Returning before clickOnLines_ is set keeps a right press on a bar from opening a menu at
  // release.
  if (onHorizontal || onVertical) return -1;
  clickOnLines_ = 1;
  // The row under the pointer must be looked up in the tree as it is now, since cursorRow is an
  // index into displayed.
  RebuildDisplayedRows();
  cursorRow = RowAt(y);
  return cursorRow;
}

void CQZBrowser::DoLeftClick(int x, int y, int, int) {
  if (!placed_ || leftDown_) return;
  // Only the first button pressed takes the capture; the release handlers give it back when the
  // last one is up.
  if (!rightDown_ && !HasCapture()) CaptureMouse();
  leftDown_ = 1;
  if (PressAt(x, y) < 0) return;
  // The id is read before ExpandNode, so the selection does not rely on cursorRow still naming the
  // same node afterwards.
  const int id = flat[displayed[cursorRow]].id;
  ExpandNode(-1);
  SelectNode(id);
}

void CQZBrowser::DoRightClick(int x, int y, int, int) {
  if (!placed_ || rightDown_) return;
  if (!leftDown_ && !HasCapture()) CaptureMouse();
  rightDown_ = 1;
  // The right button selects without expanding. The menu waits for the release in DoRightUnClick.
  if (PressAt(x, y) >= 0) SelectNode(flat[displayed[cursorRow]].id);
}

void CQZBrowser::DoLeftUnClick(int, int, int, int) {
  if (!placed_ || !leftDown_) return;
  // Also cancels the menu when the left button comes up while the right one is still held.
  clickOnLines_ = 0;
  // Capture and thumb drag go on until both buttons are up.
  if (!rightDown_) {
    ReleaseCaptureIfOwned();
    hDragStart_ = vDragStart_ = 0;
  }
  leftDown_ = 0;
  captureLost_ = 0;
}

void CQZBrowser::DoRightUnClick(int, int, int, int) {
  if (!placed_ || !rightDown_) return;
  rightDown_ = 0;
  if (!leftDown_) {
    ReleaseCaptureIfOwned();
    // A right-button thumb drag is a look: the thumb goes back.
    if (hDragStart_) hScroller_.SetSliderPos(hDragPosition_);
    // The position saved by PressAt is also the start of the drag, so restoring it undoes the
    // whole movement.
    if (vDragStart_) vScroller_.SetSliderPos(vDragPosition_);
    hDragStart_ = vDragStart_ = 0;
    Redraw();
    // Comes after the release and the redraw, so the menu opens with the mouse free and the thumb
    // already back in place.
    if (clickOnLines_) PopupMenuDependingOnElement();
    clickOnLines_ = 0;
  }
  captureLost_ = 0;
}

void CQZBrowser::OnMouseCaptureLost(wxMouseCaptureLostEvent&) {
  // Ends both buttons as if they had been released. The flag is set before each call because each
  // handler clears it, and without it they could try to release a capture that is already gone.
  captureLost_ = 1;
  DoLeftUnClick(0, 0, 0, 0);
  captureLost_ = 1;
  DoRightUnClick(0, 0, 0, 0);
  captureLost_ = 0;
}

void CQZBrowser::DoMove(int x, int y, int, int) {
  if (!placed_ || busy_) return;
  // Blocks a nested move and keeps UpdateCanvas from rebuilding the rows on every mouse step.
  // There must be no early return before it is cleared below, or all later moves would be ignored.
  busy_ = 1;
  const bool dragging = hDragStart_ || vDragStart_;
  // The thumb moves by the distance from the press. Pressed at x = 50 with the thumb at 20, a
  // pointer at 65 puts it at 35.
  if (hDragStart_) hScroller_.SetSliderPos(hDragPosition_ + x - hDragStart_);
  if (vDragStart_) vScroller_.SetSliderPos(vDragPosition_ + y - vDragStart_);
  if (dragging) hoverRow = -1;
  if (!dragging && x >= kLeftMargin && x <= width_ - 1 - barSize_ && y >= topMargin_ &&
      y <= height_ - 1 - barSize_) {
    const int row = RowAt(y);
    // Plain movement redraws only when the row changes, while a thumb drag redraws on every step.
    if (row != hoverRow) {
      hoverRow = row;
      Redraw();
    }
  } else {
    const bool hadHover = hoverRow != -1;
    hoverRow = -1;
    if (hadHover || dragging) Redraw();
  }
  busy_ = 0;
}

// ---- Menus ----------------------------------------------------------------------------------

void CQZBrowser::PopupMenuDependingOnElement() {
  // The menu must match the node now under the cursor row, which may lie outside displayed if the
  // tree has shrunk.
  RebuildDisplayedRows();
  if (cursorRow < 0 || cursorRow >= static_cast<int>(displayed.size())) return;
  int menu = 0;
  switch (flat[displayed[cursorRow]].line.type) {
    case kNodeRoot:
    case kNodeExplorer:
    case kNodeFavorites:
    case kNodeLists:
    case kNodeAutoMix: menu = 4; break;
    case kNodeVolume:
    case kNodeOpticalVolume:
    case kNodeFolder:
    case kNodeFolderWithSubfolders: menu = 3; break;
    case kNodeFavoriteFolder:
    case kNodeFavoriteWithSubfolders: menu = 5; break;
    case kNodeDatabase:
    case kNodeHistory: menu = 1; break;
    case kNodePlaylist: menu = 2; break;
    // Node types not listed above have no menu.
    default: return;
  }
  const int id =
      kova::platform::GetUiHooks().PopupMenu(this, *menus_[menu], wxDefaultCoord, wxDefaultCoord);
  // wxID_NONE means the menu was closed without a choice.
  if (id != wxID_NONE) RunMenuCommand(id);
}

void CQZBrowser::RunMenuCommand(int id) {
  // The tree may have changed while the menu was open, so the rows and the cursor are checked
  // again.
  RebuildDisplayedRows();
  if (cursorRow < 0 || cursorRow >= static_cast<int>(displayed.size())) return;
  // A copy, not a reference: the commands below change lists and favorites, and a rebuild of flat
  // could leave a reference dangling.
  const TFlatEntry node = flat[displayed[cursorRow]];
  // Types numbered 100 to 199 count as folders here, so a new folder type needs a number in that
  // range.
  const bool folder = node.line.type >= 100 && node.line.type <= 199;
  const bool favorite =
      node.line.type == kNodeFavoriteFolder || node.line.type == kNodeFavoriteWithSubfolders;
  // Each entry acts only on the kind of node whose menu holds it.
  if ((id == kMenuAddToDatabase || id == kMenuPlaylistFromFolder || id == kMenuAddToFavorites) &&
      !folder) {
    return;
  }
  if (id == kMenuRemoveFromFavorites && !favorite) return;
  switch (id) {
    case kMenuNewPlaylist:
      AddList(wxString(), nullptr);
      break;
    case kMenuDeletePlaylist:
      if (node.line.type == kNodePlaylist) DeleteList(node.id, 1);
      break;
    case kMenuRenamePlaylist:
      if (node.line.type == kNodePlaylist) RenameList(node.id, wxString());
      break;
    case kMenuAddToDatabase:
      // Nothing is added and no message appears when there is no database list.
      if (databaseSlot >= 0 && lists[databaseSlot].list) {
        lists[databaseSlot].list->AddDir(node.line.path, 1, 1);
        showMessageDialog(Text("txt_folderaddtodb"), "");
      }
      break;
    case kMenuPlaylistFromFolder: {
      const int slot = AddList(node.line.caption, nullptr);
      // A negative slot means no list was made, so there is nothing to fill.
      if (slot >= 0) {
        lists[slot].list->AddDir(node.line.path, 1, 1);
        showMessageDialog(Text("txt_anewplaylistwascreatedfromfolder"), "");
      }
      break;
    }
    case kMenuAddToFavorites:
      // Everything but a plain kNodeFolder is stored as a favorite with subfolders.
      AddFavorite(node.line.caption, node.line.path,
                  node.line.type == kNodeFolder ? kNodeFavoriteFolder : kNodeFavoriteWithSubfolders,
                  0, 0);
      break;
    case kMenuRemoveFromFavorites:
      RemoveFavorite(node.line.path, node.id, 0);
      break;
    default:
      break;
  }
}

// ---- Drag and drop --------------------------------------------------------------------------

CQZAbstractList* CQZBrowser::HoverList() const {
  // Null stands for no hovered row, a row without a list slot or an empty slot, so the drop
  // handlers need only one check.
  if (hoverRow < 0 || hoverRow >= static_cast<int>(displayed.size())) return nullptr;
  const TBrowserLine& line = flat[displayed[hoverRow]].line;
  if (line.listSlot < 0 || line.listSlot >= kListSlots) return nullptr;
  return lists[line.listSlot].list;
}

// Follows the pointer during a drag: highlights the row, scrolls near the edges and returns
// whether a drop would be accepted. The row highlighted here is the one the drop handlers use, as
// they ignore the drop position.
wxDragResult CQZBrowser::OnDragging(int x, int y, wxDragResult suggested) {
  RebuildDisplayedRows();
  const int row = RowAt(y);
  if (row != hoverRow) {
    hoverRow = row;
    Redraw();
  }
  // The edge zones are one line high, and each call inside them scrolls one step. The row under
  // the pointer is worked out again at the next call.
  if (y >= 0 && y <= lineHeight_) {
    vScroller_.SetDataOffset(vScroller_.GetDataCurrentOffset() - kDragScrollStep);
    Redraw();
  } else if (y >= height_ - lineHeight_ && y <= height_) {
    vScroller_.SetDataOffset(vScroller_.GetDataCurrentOffset() + kDragScrollStep);
    Redraw();
  }
  if (hoverRow < 0 || hoverRow >= static_cast<int>(displayed.size())) return wxDragNone;
  // A row answers for what its drop will do with what the drag carries: History takes lines
  // but no files.
  const int type = flat[displayed[hoverRow]].line.type;
  CQZDropTarget* target = GetQZDropTarget();
  const bool files = target && target->OffersFiles();
  return (files ? TakesFiles(type) : TakesLines(type)) ? suggested : wxDragNone;
}

// Adds dragged lines to the list of the hovered row. Dropping on the cursor row, on a row that
// takes no lines or without a line does nothing.
void CQZBrowser::OnCustomDrop(TQZListElement* line, int, int, int marked, void* source) {
  if (!line || hoverRow < 0 || hoverRow >= static_cast<int>(displayed.size()) ||
      hoverRow == cursorRow || !TakesLines(flat[displayed[hoverRow]].line.type)) {
    return;
  }
  CQZAbstractList* target = HoverList();
  if (!target) return;
  if (!marked) {
    // The selection mark is cleared on a copy, so the dragged line keeps its own.
    TQZListElement copy = *line;
    copy.selected = 0;
    target->AddLine(&copy, -1);
  } else if (IsLivePlaylistView(source)) {
    // The marked lines are the selection of the list the drag came from.
    CQZAbstractList* from = static_cast<CQZPlaylist*>(source)->GetCurrentList();
    if (from) {
      // Working on copies keeps the loop intact even if the target is the list the lines come
      // from.
      for (TQZListElement& copy : from->CopiesOfSelectedLines()) target->AddLine(&copy, -1);
    }
  }
  hoverRow = -1;
  Redraw();
}

void CQZBrowser::OnFilesDrop(const wxArrayString& files) {
  if (hoverRow < 0 || hoverRow >= static_cast<int>(displayed.size()) ||
      !TakesFiles(flat[displayed[hoverRow]].line.type)) {
    return;
  }
  CQZAbstractList* target = HoverList();
  if (!target) return;
  for (const wxString& path : files) {
    // A folder is read with its subfolders; any other path is added as a single file.
    if (wxFileName::DirExists(path)) {
      target->AddDir(path, 1, 1);
    } else {
      target->AddFile(path, 1);
    }
  }
  hoverRow = -1;
  Redraw();
  // The files went straight to the list, past the main view. That view may be showing this very
  // list, so it is repainted here.
  if (mainView) {
    mainView->UpdateCanvas();
    mainView->Refresh(false);
  }
}
