// How the playlist view paints its canvas: background, header, grid, rows and bars, all of
// it from scratch on every redraw (main thread).
#include <wx/dcmemory.h>

#include <algorithm>
#include <cstdlib>

#include "gui/QZBrowsingSystem.h"
#include "gui/QZGuiCore.h"
#include "gui/QZSkinAttributes.h"
#include "gui/QZTextFit.h"

namespace {

// Cell and caption texts are cut to this many characters before they are measured.
constexpr size_t kMaxCellCharacters = 160;

wxPen Pen(const wxColour& colour, int width = 1) {
  return wxPen(DrawableColour(colour), width, wxPENSTYLE_SOLID);
}

wxBrush Brush(const wxColour& colour) {
  return wxBrush(DrawableColour(colour), wxBRUSHSTYLE_SOLID);
}

void DrawTextAt(wxDC& dc, int x, int y, const wxString& text, const wxColour& colour) {
  dc.SetTextForeground(DrawableColour(colour));
  DrawText_GdiPlusWin_CairoLinux(&dc, nullptr, nullptr, x, y, text, colour, 0, 0);
}

// A horizontal or vertical line of one pixel that ends one pixel before (x2, y2), in the
// colour of the DC's pen. The canvas draws through a smoothing renderer, whose lines would
// straddle pixels; a filled rectangle lands on exactly the pixels named.
void PixelLine(wxDC& dc, int x1, int y1, int x2, int y2) {
  // Both are copied before anything is replaced, so the caller's pen and brush can be put back at
  // the end.
  const wxPen pen = dc.GetPen();
  const wxBrush brush = dc.GetBrush();
  dc.SetPen(*wxTRANSPARENT_PEN);
  dc.SetBrush(wxBrush(pen.GetColour(), wxBRUSHSTYLE_SOLID));
  if (y1 == y2 && x2 != x1) {
    // The start pixel is painted and the end pixel is not, in either direction: 2 to 5 fills 2, 3
    // and 4, while 5 to 2 begins at min(5, 3) = 3 and fills 3, 4 and 5. A slanted line or one of
    // no length matches neither branch and paints nothing.
    dc.DrawRectangle(std::min(x1, x2 + 1), y1, std::abs(x2 - x1), 1);
  } else if (x1 == x2 && y2 != y1) {
    dc.DrawRectangle(x1, std::min(y1, y2 + 1), 1, std::abs(y2 - y1));
  }
  dc.SetPen(pen);
  dc.SetBrush(brush);
}

// Clips to the rectangle alone (the toolkit would intersect with the clip in force).
void ClipTo(wxDC& dc, int x, int y, int w, int h) {
  dc.DestroyClippingRegion();
  dc.SetClippingRegion(x, y, std::max(w, 0), std::max(h, 0));
}

// Measures in the font the DC holds at that moment, so the caller has to set the font first.
int TextWidth(wxDC& dc, const wxString& text) {
  int width = 0, height = 0;
  GetTextExtentGDIplusOnWin(&dc, nullptr, nullptr, text, &width, &height);
  return width;
}

wxString FitCellText(wxDC& dc, const wxString& text, int maxWidth) {
  return FitTextToWidth(text, maxWidth, [&dc](const wxString& t) { return TextWidth(dc, t); });
}

}  // namespace

// Measures through canvasDC_, whose font must be set before the call. With fit set, a text that is
// too wide loses one character at a time from its end and gets "..." until it fits maxWidth. When
// no shortening fits, out is "..." alone, even if that is still too wide. On each path width and
// height belong to the text left in out.
void CQZPlaylist::convert_string_size(const wxString& text, wxString& out, int maxWidth,
                                      int& width, int& height, int fit) {
  out = text.Left(kMaxCellCharacters);
  GetTextExtentGDIplusOnWin(&canvasDC_, nullptr, nullptr, out, &width, &height);
  if (!fit || width <= maxWidth) return;
  wxString shortened = text;
  while (!shortened.empty()) {
    shortened.RemoveLast();
    out = shortened + "...";
    GetTextExtentGDIplusOnWin(&canvasDC_, nullptr, nullptr, out, &width, &height);
    if (width <= maxWidth) return;
  }
  out = "...";
  GetTextExtentGDIplusOnWin(&canvasDC_, nullptr, nullptr, out, &width, &height);
}

// Each visible column brings its gap along, the last one too: widths 100 and 50 with a gap of 2
// give 154. DrawRows takes that last gap off again for the cursor bar.
int CQZPlaylist::TotalColumnWidth() const {
  int total = 0;
  const int count = std::clamp(list_->columnCount, 0, kListColumnSlots);
  for (int i = 0; i < count; ++i) {
    if (list_->columns[i].visible) total += list_->columns[i].width + columnGap_;
  }
  return total;
}

// The three drawing steps depend on their order. DrawHeader settles the horizontal scroller, each
// column's x and whether the horizontal bar is hidden; DrawRows reads these and works out the
// vertical slider; DrawFrameAndBars then paints both sliders from the results, over the rows.
void CQZPlaylist::UpdateCanvas() {
  wxMemoryDC* skin = QZBaseWindow::getSkinDC();
  if (!list_ || !placed_ || !GetCanvas() || !skin) return;
  wxMemoryDC& dc = canvasDC_;
  dc.DestroyClippingRegion();
  dc.Blit(0, 0, width_, height_, skin, upX_, upY_);
  dc.SetBackgroundMode(wxBRUSHSTYLE_TRANSPARENT);
  DrawHeader(dc);
  DrawRows(dc);
  DrawFrameAndBars(dc);
  dc.DestroyClippingRegion();
}

void CQZPlaylist::DrawHeader(wxDC& dc) {
  const int W = width_, B = barSize_, G = columnGap_;
  dc.SetPen(Pen(headerBorder_));
  dc.SetBrush(Brush(headerFill_));
  dc.SetFont(boldFont_);
  ClipTo(dc, 1, 1, W - 1 - B, B);

  hScroller_.SetDataSize(TotalColumnWidth());
  double hPosition = 0, hOffset = 0;
  hScroller_.GetCalculations(hSliderSize_, hPosition, hOffset);
  const int hoff = static_cast<int>(hOffset);
  // neverHideScroll_ wins over everything; without it the bar needs columns wider than the view
  // and hideHorizontalScroll_ off.
  const bool barShown = (W - B < TotalColumnWidth() && !hideHorizontalScroll_) || neverHideScroll_;
  horizontalBarHidden_ = barShown ? 0 : 1;

  const int E = W - 2 - B;
  int x = 0;
  bool pastRight = false;
  const int count = std::clamp(list_->columnCount, 0, kListColumnSlots);
  for (int i = 0; i < count; ++i) {
    TListColumn& column = list_->columns[i];
    if (!column.visible) {
      column.x = -1000;
      continue;
    }
    const int w = column.width;
    const int p = x + 1 - hoff;
    // Stored even for columns that are then skipped, because DrawRows decides from these positions
    // which cells to paint.
    column.x = p;
    if (p >= W) pastRight = true;
    // Columns right of the view keep their positions but draw nothing.
    if (pastRight || x + w + 1 + G - hoff <= 0 || hideHeader_) {
      x += w + G;
      continue;
    }
    dc.SetPen(Pen(headerBorder_));
    dc.SetBrush(Brush(headerFill_));
    dc.DrawRectangle(p, 1, w, B);

    const bool marked = column.sortIndicator == kSortIndicatorAscending ||
                        column.sortIndicator == kSortIndicatorDescending;
    // Room for the sort marker. A centred caption gives up 9 pixels on both sides to stay centred:
    // in a column of 100 it may be 100 - 6 - 18 = 76 wide and ends at p + 88, just before the
    // marker's patch at p + 90.
    const int s = marked ? (column.alignment == kColumnAlignCentre ? 18 : 9) : 0;
    wxString caption;
    int tw = 0, th = 0;
    convert_string_size(column.caption, caption, w - 6 - s, tw, th, 1);
    int tx;
    if (column.alignment == kColumnAlignCentre) {
      const int c = p + (w - tw) / 2;
      if (c + tw < E) {
        // A column scrolled partly off to the left keeps its caption in view, no further left than
        // pixel 3.
        tx = std::max(c, 3);
      } else {
        const int over = c + tw - E;
        // A caption that would run past E moves left by the excess, but never out of its own
        // column's left margin: with c = 200, tw = 50 and E = 240 it starts at 190.
        tx = std::max(c - over, p + 3);
      }
    } else if (column.alignment == kColumnAlignRight) {
      const int c = p - 3 + (w - tw);
      if (c + tw - s < E) {
        tx = c - s;
      } else {
        const int over = c + tw - s - E;
        tx = std::max(c - over - s, p + 3);
      }
    } else {
      tx = std::max(p + 3, 3);
    }
    DrawTextAt(dc, tx, 2, caption, headerFont_);

    if (marked) {
      const int r = p + w;
      const int h = B / 2;
      dc.SetPen(Pen(headerFill_));
      dc.SetBrush(Brush(headerFill_));
      // Clears a patch of 9 pixels at the column's right end before the marker is drawn there.
      dc.DrawRectangle(r - 10, 2, 9, B - 2);
      dc.SetPen(Pen(headerBorder_));
      if (column.sortIndicator == kSortIndicatorDescending) {
        // Three lines of 5, 3 and 1 pixels, all centred on r - 6, form a triangle pointing down;
        // the ascending case stacks them the other way round.
        PixelLine(dc, r - 8, h + 1, r - 3, h + 1);
        PixelLine(dc, r - 7, h + 2, r - 4, h + 2);
        PixelLine(dc, r - 6, h + 3, r - 5, h + 3);
      } else {
        PixelLine(dc, r - 6, h, r - 5, h);
        PixelLine(dc, r - 7, h + 1, r - 4, h + 1);
        PixelLine(dc, r - 8, h + 2, r - 3, h + 2);
      }
    }
    x += w + G;
  }
}

void CQZPlaylist::DrawRows(wxDC& dc) {
  const int W = width_, H = height_, B = barSize_, R = rowHeight_, G = columnGap_;
  const int T = GetRowsTop();
  const int rowsHeight = GetRowsHeight();
  const int hoff = GetHorizontalOffset();
  const int barBottom = horizontalBarHidden_ ? 0 : B;
  ClipTo(dc, 1, T, W - 2 - B, rowsHeight);
  dc.SetFont(mainFont_);
  dc.SetTextForeground(DrawableColour(font_));
  dc.SetBrush(Brush(cursor_));

  const int count = std::clamp(list_->columnCount, 0, kListColumnSlots);
  dc.SetPen(Pen(grid_));
  int x = 0;
  for (int i = 0; i < count; ++i) {
    if (!list_->columns[i].visible) continue;
    x += list_->columns[i].width;
    const int lx = x + 1 - hoff;
    // x already includes the column's width, so the line falls in the gap right after the column.
    PixelLine(dc, lx, B + 1, lx, H - 1 - barBottom);
    x += G;
  }

  vScroller_.SetDisplaySize(rowsHeight);
  vScroller_.SetDataSize(static_cast<double>(R) * list_->GetCount());
  double vPosition = 0, vOffset = 0;
  vScroller_.GetCalculations(vSliderSize_, vPosition, vOffset);
  const int voff = static_cast<int>(vOffset);
  const int first = voff / R;
  const int sub = voff % R;

  // The next visible column after each column (-1 when none), for the skip rule.
  std::vector<int> nextVisible(count, -1);
  // Walking from the right lets each column pick up the visible one found last: with only 0 and 2
  // visible, columns 0 and 1 both get 2, and column 2 gets -1.
  for (int i = count - 1, next = -1; i >= 0; --i) {
    nextVisible[i] = next;
    if (list_->columns[i].visible) next = i;
  }

  const int totalWidth = TotalColumnWidth();
  // The two extra rows cover a cut row at the top and one at the bottom: 105 pixels with rows of
  // 20 can show parts of 7 rows.
  const int maxRows = rowsHeight / R + 2;
  // Every cell shows its text whole, whatever its alignment: the measured height is three
  // quarters of the font's line, which would cut the bottoms of the digits and the decimal
  // point of a right-aligned tempo. A row is cut to its own band, or to the font's whole line
  // when the DJ enlarged the font past the row.
  const int cellClipHeight = std::max(R - 4, dc.GetCharHeight());
  const int mainCursor = list_->GetMainCursor();
  const int nextCursor = list_->GetNextCursor();
  for (int r = 0; r < maxRows; ++r) {
    const int k = first + r;
    TQZListElement* line = list_->GetLineStrings(k);
    if (!line) break;
    const int y0 = T + R * r - sub;
    if (k == mainCursor || line->selected) {
      dc.SetPen(Pen(grid_));
      dc.SetBrush(Brush(cursor_));
      dc.DrawRectangle(1 - hoff, y0 + 1, totalWidth - G, R - 2);
    }
    // Rewritten into the line on each redraw, so the numbers follow the list's present order. The
    // height measured from these digits then places the text of all cells in the row, which keeps
    // them level.
    line->columns[kColumnNumber] = wxString::Format("%d", k + 1);
    int numberWidth = 0, th = 0;
    GetTextExtentGDIplusOnWin(&dc, nullptr, nullptr, line->columns[kColumnNumber], &numberWidth,
                              &th);

    // A highlight of -1 gives entry 0; values outside the table are held to its ends.
    const int entry = std::clamp(line->highlight + 1, 0, kHighlightTableSize - 1);
    wxColour colour = highlight_[entry];
    // Later tests win: played replaces the highlight colour, the main cursor's colour applies only
    // to lines with entry 0, and the next cursor overrides them all.
    if (line->played) colour = fontLoaded_;
    if (k == mainCursor && entry == 0) colour = mainCursorFont_;
    if (k == nextCursor) colour = nextCursorFont_;

    int cx = 0;
    for (int i = 0; i < count; ++i) {
      const TListColumn& column = list_->columns[i];
      if (!column.visible) continue;
      if (column.x >= W) break;
      const int w = column.width;
      const int next = nextVisible[i];
      // If the next visible column starts at or left of 0, this one has ended outside the view.
      // The last visible column has no such neighbour and goes on to the clip test.
      if (next >= 0 && list_->columns[next].x <= 0) {
        cx += w + G;
        continue;
      }
      const int c = cx + 1 - hoff;
      const wxString text = FitCellText(dc, line->columns[i].Left(kMaxCellCharacters), w - 6);
      int tw = 0, measuredHeight = 0, tx = c + 3;
      if (column.alignment != kColumnAlignLeft) {
        GetTextExtentGDIplusOnWin(&dc, nullptr, nullptr, text, &tw, &measuredHeight);
        // With w = 60 and tw = 30, a centred text starts at c + 15 and a right-aligned one at c +
        // 27, which leaves 3 pixels at the right. A text without that much room stays at the left
        // margin.
        if (w - tw > 5) {
          tx = column.alignment == kColumnAlignCentre ? c + (w - tw) / 2 : c - 3 + (w - tw);
        }
      }
      const int y = y0 - 1 + (R - th) / 2;
      // A row scrolled partly under the header must not paint into it, so the clip never starts
      // above T.
      const int clipY = std::max(T, y);
      const int clipW = std::min(w - 6, W - 1 - tx - B);
      const int clipH = std::min(cellClipHeight, H - 1 - clipY - barBottom);
      if (clipW > 0 && clipH > 0) {
        ClipTo(dc, tx, clipY, clipW, clipH);
        DrawTextAt(dc, tx, y, text, colour);
        // ClipTo replaces the clip, so the rows area has to be restored before the next row's
        // cursor bar is drawn.
        ClipTo(dc, 1, T, W - 2 - B, rowsHeight);
      }
      cx += w + G;
    }
  }
}

void CQZPlaylist::DrawFrameAndBars(wxDC& dc) {
  const int W = width_, H = height_, B = barSize_;
  // The frame and the bars lie outside the rows area that DrawRows left as the clip.
  dc.DestroyClippingRegion();
  dc.SetPen(Pen(grid_));
  if (!horizontalBarHidden_) {
    PixelLine(dc, 1, H - B, W - 1, H - B);
  } else {
    PixelLine(dc, W - B, H - B, W - 1, H - B);
  }
  PixelLine(dc, W - B, B, W - 1, B);
  PixelLine(dc, W - B, 1, W - B, H - 1);

  dc.SetPen(Pen(headerBorder_));
  dc.SetBrush(Brush(slider_));
  if (!horizontalBarHidden_) {
    const int position = static_cast<int>(hScroller_.GetSliderCurrentPos());
    dc.DrawRectangle(position + 1, H + 2 - B, static_cast<int>(hSliderSize_), B - 3);
  }
  const int vPosition = static_cast<int>(vScroller_.GetSliderCurrentPos());
  dc.DrawRectangle(W + 2 - B, B + 2 + vPosition, B - 3, static_cast<int>(vSliderSize_));

  if (activeBorder_) {
    dc.SetPen(Pen(borderActive_, 2));
    dc.SetBrush(*wxTRANSPARENT_BRUSH);
    dc.DrawRectangle(1, 1, W - 1, H - 1);
  }

  dc.SetPen(Pen(headerBorder_));
  const int cx = W - B / 2;
  const int u = (B - 5) / 2 + 2;
  const int d = H - (B + 5) / 2 + 4;
  for (int i = 0; i < 5; ++i) {
    // Line i is 2i + 1 pixels long, so the five lines grow from 1 to 9. The upper arrow widens
    // downwards and points up, the lower one widens upwards and points down.
    PixelLine(dc, cx - 1 - i, u + i, cx + i, u + i);
    PixelLine(dc, cx - 1 - i, d - i, cx + i, d - i);
  }
}
