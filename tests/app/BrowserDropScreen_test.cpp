// Track lines dragged from the track list onto the browser's lists in the started program: a
// drag a hand makes, carried by the display server (press, moves, release) through the
// toolkit's own drag loop to the browser's drop target. The row under the pointer lights
// while the drag hovers it; the drop adds the lines to that list; a view takes no lines
// dragged out of itself. What follows the pointer shows whether the place under it takes the
// lines.
#include <gtest/gtest.h>
#include <wx/image.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "app/MainFunctions.h"
#include "common/QZActions.h"
#include "fixtures/BrowserDragSteps.h"
#include "fixtures/OutsideFileDrag.h"
#include "fixtures/ScreenPixels.h"
#include "fixtures/ScriptedUiHooks.h"
#include "fixtures/ServerInput.h"
#include "fixtures/Signals.h"
#include "fixtures/SkinnedWindows.h"
#include "fixtures/StartedProgramFixture.h"
#include "fixtures/TempDir.h"
#include "gui/QZAbstractList.h"
#include "gui/QZBrowsingSystem.h"
#include "gui/QZGuiCore.h"
#include "platform/UiHooks.h"

namespace {

wxString W(const std::string& s) { return wxString::FromUTF8(s.c_str()); }

CQZPlaylist* MainView() {
  return dynamic_cast<CQZPlaylist*>(QZBaseWindow::Controls[kQZControlPlaylist]);
}
CQZBrowser* Browser() {
  return dynamic_cast<CQZBrowser*>(QZBaseWindow::Controls[kQZControlBrowser]);
}

using kova::test::RealDragHooks;

// The pixels of a row's picture that changed from an earlier picture of it: a caption drawn
// in another colour changes the pixels of its letters.
int ChangedPixels(const wxImage& before, const wxImage& after) {
  constexpr int kClearlyOtherColour = 40;
  int count = 0;
  for (int y = 0; y < std::min(before.GetHeight(), after.GetHeight()); ++y) {
    for (int x = 0; x < std::min(before.GetWidth(), after.GetWidth()); ++x) {
      const int change = std::max({std::abs(before.GetRed(x, y) - after.GetRed(x, y)),
                                   std::abs(before.GetGreen(x, y) - after.GetGreen(x, y)),
                                   std::abs(before.GetBlue(x, y) - after.GetBlue(x, y))});
      count += change > kClearlyOtherColour ? 1 : 0;
    }
  }
  return count;
}

// What the drag shows beside the pointer, read from the screen: the mark of a drop that
// would land there (green), of one that would be refused (red), or neither.
enum class DragMark { kNeither, kTaken, kRefused };
const char* NameOf(DragMark mark) {
  switch (mark) {
    case DragMark::kTaken: return "taken";
    case DragMark::kRefused: return "refused";
    default: return "neither";
  }
}
void PrintTo(DragMark mark, std::ostream* out) { *out << NameOf(mark); }

DragMark MarkShownBeside(const wxPoint& pointer) {
  const wxImage shown = kova::test::ScreenPixels(wxRect(pointer.x - 8, pointer.y - 8, 80, 56));
  int green = 0, red = 0;
  for (int y = 0; y < shown.GetHeight(); ++y) {
    for (int x = 0; x < shown.GetWidth(); ++x) {
      const int r = shown.GetRed(x, y), g = shown.GetGreen(x, y), b = shown.GetBlue(x, y);
      green += (g > 140 && r < 110 && b < 130 && g - r > 60) ? 1 : 0;
      red += (r > 170 && g < 90 && b < 90) ? 1 : 0;
    }
  }
  constexpr int kAMark = 60;  // a mark's pixels, well above a stray caption's
  constexpr int kNoMark = 20;
  if (green >= kAMark && red <= kNoMark) return DragMark::kTaken;
  if (red >= kAMark && green <= kNoMark) return DragMark::kRefused;
  return DragMark::kNeither;
}

class BrowserDropScreen : public kova::test::StartedProgramFixtureWith<RealDragHooks> {
 protected:
  void SetUpTheProgram() override {
    ASSERT_TRUE(StartTheProgram());
    view_ = MainView();
    browser_ = Browser();
    ASSERT_NE(view_, nullptr);
    ASSERT_NE(browser_, nullptr);
    tracks_ = view_->GetCurrentList();
    ASSERT_NE(tracks_, nullptr);
    for (const char* name : {"one.wav", "two.wav", "three.wav"}) {
      paths_.push_back(dir_.file(name));
      ASSERT_TRUE(kova::test::WriteWav(paths_.back(), kova::test::MakeSine(440.0, 1.0, 0.3)));
      tracks_->AddFile(W(paths_.back()), 0);
    }
    ASSERT_EQ(tracks_->GetCount(), 3);
    view_->UpdateCanvas();
    view_->Refresh(false);
    ASSERT_TRUE(kova::test::PumpUntil(
        [&] { return view_->IsShownOnScreen() && browser_->IsShownOnScreen(); }, 30000));
    kova::test::WaitUntilTheMainWindowStaysPut();
    kova::test::WaitForTheNextFrame(view_);
  }
  wxPoint TrackLine(int k) const { return kova::test::TrackLineOnTheScreen(view_, k); }
  // The browser's displayed row of the node of type (the first), or -1.
  int RowOfType(int type) const {
    browser_->RebuildDisplayedRows();
    for (int r = 0; r < static_cast<int>(browser_->displayed.size()); ++r) {
      if (browser_->flat[browser_->displayed[r]].line.type == type) return r;
    }
    return -1;
  }
  CQZAbstractList* ListOfRow(int row) const {
    const int slot = browser_->flat[browser_->displayed[row]].line.listSlot;
    return slot >= 0 ? browser_->lists[slot].list : nullptr;
  }
  wxPoint RowEnd(int row) const { return kova::test::BrowserRowEnd(browser_, row); }
  // The browser's row on the screen from its left edge to short of where the pointer rests.
  wxRect RowCaption(int row) const {
    const wxPoint end = RowEnd(row);
    const wxPoint left = browser_->ClientToScreen(wxPoint(0, 0));
    const int top = end.y - browser_->GetLineHeight() / 2;
    return wxRect(left.x, top, end.x - 4 - left.x, browser_->GetLineHeight());
  }

  // A drag from track line `from` to the browser's row: the drag starts on the track list,
  // the pointer rests over the row until it lights, and is released there. What the screen
  // shows of the row while it hovers goes to `hovering`.
  bool DragOntoRow(int from, int row, wxImage* hovering = nullptr) {
    return kova::test::DragTrackLineOntoBrowserRow(view_, from, browser_, row, [&, row] {
      if (hovering) *hovering = kova::test::ScreenPixels(RowCaption(row));
      SaveScreenWhenAsked("browser-row-lit-while-a-drag-hovers");
    });
  }

  // With KOVA_CAPTURE_DIR set, the main window as the screen shows it now, for a person.
  static void SaveScreenWhenAsked(const char* name) {
    const char* folder = std::getenv("KOVA_CAPTURE_DIR");
    if (!folder || !MainFrame) return;
    const wxRect shown = MainFrame->GetScreenRect().Intersect(wxRect(wxGetDisplaySize()));
    kova::test::ScreenPixels(shown).SaveFile(
        wxString::FromUTF8(folder) + "/" + name + ".png", wxBITMAP_TYPE_PNG);
  }

  kova::test::TempDir dir_;
  CQZPlaylist* view_ = nullptr;
  CQZBrowser* browser_ = nullptr;
  CQZAbstractList* tracks_ = nullptr;
  std::vector<std::string> paths_;
};

// The user marks two track lines with control-clicks and drags them onto the browser's
// Auto-Mix list: its row lights while the drag hovers it, both lines land there, in their
// order and unmarked, and the track list keeps its lines.
TEST_F(BrowserDropScreen, MarkedTrackLinesDraggedOntoTheAutoMixListLandThereUnmarked) {
  ASSERT_GE(browser_->autoMixSlot, 0);
  CQZAbstractList* autoMix = browser_->lists[browser_->autoMixSlot].list;
  ASSERT_NE(autoMix, nullptr);
  ASSERT_NE(autoMix, tracks_);
  const int row = RowOfType(kNodeAutoMix);
  ASSERT_GE(row, 0);
  ASSERT_EQ(ListOfRow(row), autoMix);
  const int before = autoMix->GetCount();
  const wxImage unlit = kova::test::ScreenPixels(RowCaption(row));

  const auto lineY = [&](int k) { return view_->ScreenToClient(TrackLine(k)).y; };
  kova::test::RealClick(view_, 30, lineY(0), 1, wxMOD_CONTROL);
  kova::test::RealClick(view_, 30, lineY(2), 1, wxMOD_CONTROL);
  ASSERT_EQ(tracks_->GetSelectedCount(), 2);

  // From the first marked line: a press where the last click was would be a double-click.
  wxImage lit;
  ASSERT_TRUE(DragOntoRow(0, row, &lit)) << "the row under the drag did not light";
  EXPECT_GT(ChangedPixels(unlit, lit), 30) << "the hovered row's caption shows in the hover colour";

  EXPECT_EQ(hooks_.DragCount(), 1);
  EXPECT_EQ(hooks_.lastSource, view_) << "the drag starts from the track list";
  ASSERT_TRUE(kova::test::PumpUntil([&] { return autoMix->GetCount() == before + 2; }, 30000))
      << autoMix->GetCount() - before << " lines landed";
  for (int i = 0; i < 2; ++i) {
    const TQZListElement* line = autoMix->GetLineStrings(before + i);
    ASSERT_NE(line, nullptr);
    EXPECT_EQ(line->columns[kColumnFileName], W(paths_[i == 0 ? 0 : 2])) << i;
    EXPECT_EQ(line->selected, 0) << i;
  }
  EXPECT_EQ(autoMix->GetSelectedCount(), 0);
  EXPECT_EQ(tracks_->GetCount(), 3);
}


// One track line, unmarked, dragged onto a user playlist or onto History: a copy of it lands
// at the end of that list, unmarked, and the track list keeps its lines.
struct ListCase {
  const char* name;
  int type;
};
void PrintTo(const ListCase& c, std::ostream* out) { *out << c.name; }

class BrowserLineDropScreen : public BrowserDropScreen,
                              public testing::WithParamInterface<ListCase> {};

TEST_P(BrowserLineDropScreen, ATrackLineDraggedOntoTheRowLandsAtTheEndOfItsList) {
  if (GetParam().type == kNodePlaylist) {
    ASSERT_GE(browser_->AddList("Warm-up", nullptr), 0);
  }
  const int row = RowOfType(GetParam().type);
  ASSERT_GE(row, 0);
  ASSERT_NE(row, browser_->cursorRow);
  CQZAbstractList* target = ListOfRow(row);
  ASSERT_NE(target, nullptr);
  ASSERT_NE(target, tracks_);
  const int before = target->GetCount();

  kova::test::RealClick(view_, 30, view_->ScreenToClient(TrackLine(1)).y);
  ASSERT_EQ(tracks_->GetMainCursor(), 1);
  ASSERT_EQ(tracks_->GetSelectedCount(), 0);
  ASSERT_TRUE(DragOntoRow(1, row)) << "the row under the drag did not light";

  ASSERT_TRUE(kova::test::PumpUntil([&] { return target->GetCount() == before + 1; }, 30000))
      << target->GetCount() - before << " lines landed";
  const TQZListElement* line = target->GetLineStrings(before);
  ASSERT_NE(line, nullptr);
  EXPECT_EQ(line->columns[kColumnFileName], W(paths_[1]));
  EXPECT_EQ(line->selected, 0);
  EXPECT_EQ(tracks_->GetCount(), 3);
}

INSTANTIATE_TEST_SUITE_P(Lists, BrowserLineDropScreen,
                         testing::Values(ListCase{"a user playlist", kNodePlaylist},
                                         ListCase{"History", kNodeHistory}),
                         [](const testing::TestParamInfo<ListCase>& info) {
                           return info.param.type == kNodePlaylist ? "Playlist" : "History";
                         });

// While track lines hover a place, what follows the pointer tells whether they would land
// there: over the Auto-Mix row and over a deck they would, over the "Lists" row and over a
// folder (rows that take no lines) they would not. Released over the folder, no list gains a
// line.
TEST_F(BrowserDropScreen, WhatFollowsADragShowsWhetherThePlaceUnderItTakesTheLines) {
  const int autoMixRow = RowOfType(kNodeAutoMix);
  const int listsRow = RowOfType(kNodeLists);
  const int folderRow = RowOfType(kNodeFolder) >= 0 ? RowOfType(kNodeFolder)
                                                   : RowOfType(kNodeFolderWithSubfolders);
  ASSERT_GE(autoMixRow, 0);
  ASSERT_GE(listsRow, 0);
  ASSERT_GE(folderRow, 0);
  CQZAbstractList* autoMix = ListOfRow(autoMixRow);
  ASSERT_NE(autoMix, nullptr);
  const int autoMixBefore = autoMix->GetCount();
  const int action = GetActionIndex("dz_deck");
  ASSERT_NE(action, QZ_ACTION_NONE);
  wxWindow* deckZone = QZBaseWindow::Controls[GetActionControlIndex(action, 0)];
  ASSERT_NE(deckZone, nullptr);
  const wxPoint deck = deckZone->ClientToScreen(
      wxPoint(deckZone->GetClientSize().x / 2, deckZone->GetClientSize().y / 2));

  kova::test::RealClick(view_, 30, view_->ScreenToClient(TrackLine(1)).y);
  ASSERT_EQ(tracks_->GetMainCursor(), 1);

  struct Place {
    const char* name;
    const char* shot;  // the screen's picture there, for a person
    wxPoint pointer;
    int row;  // the browser row that lights there, or -1
    DragMark expected;
  };
  const std::vector<Place> places = {
      {"the Auto-Mix row", "drag-taken-over-auto-mix", RowEnd(autoMixRow), autoMixRow,
       DragMark::kTaken},
      {"the Lists row", "drag-refused-over-lists", RowEnd(listsRow), listsRow,
       DragMark::kRefused},
      {"deck A", "drag-taken-over-deck-a", deck, -1, DragMark::kTaken},
      {"a folder's row", "drag-refused-over-a-folder", RowEnd(folderRow), folderRow,
       DragMark::kRefused},
  };
  std::vector<DragMark> seen(places.size(), DragMark::kNeither);
  const wxPoint start = TrackLine(1);
  std::vector<kova::test::DragStop> stops = {
      {wxPoint(start.x + 40, start.y + 2), [&] { return view_->IsDragSource(); }, nullptr, view_}};
  for (size_t i = 0; i < places.size(); ++i) {
    stops.push_back({places[i].pointer,
                     [&, i] {
                       const Place& at = places[i];
                       if (at.row >= 0 && browser_->hoverRow != at.row) return false;
                       seen[i] = MarkShownBeside(at.pointer);
                       return seen[i] == at.expected;
                     },
                     [&, i] { SaveScreenWhenAsked(places[i].shot); },
                     browser_});
  }
  const bool reached = kova::test::RealDragAndDrop(start, stops);
  for (size_t i = 0; i < places.size(); ++i) {
    EXPECT_EQ(seen[i], places[i].expected) << "over " << places[i].name;
  }
  ASSERT_TRUE(reached);
  ASSERT_TRUE(kova::test::PumpUntil([&] { return !view_->IsDragSource(); }, 30000));
  kova::test::TakeServerInput();
  EXPECT_EQ(autoMix->GetCount(), autoMixBefore);
  EXPECT_EQ(tracks_->GetCount(), 3);
}

// A line dragged back onto the track list it came from, or onto the browser's row of the list
// that the track list shows, is not taken: no list gains a line.
TEST_F(BrowserDropScreen, ALineDroppedWhereItCameFromAddsNothing) {
  ASSERT_GE(browser_->cursorRow, 0);
  ASSERT_EQ(ListOfRow(browser_->cursorRow), tracks_) << "the track list shows the cursor's list";
  kova::test::RealClick(view_, 30, view_->ScreenToClient(TrackLine(0)).y);
  ASSERT_EQ(tracks_->GetMainCursor(), 0);

  // Onto another line of the same track list.
  const wxPoint start = TrackLine(0);
  const wxPoint started(start.x + 40, start.y + 2);
  bool overItself = false;
  ASSERT_TRUE(kova::test::RealDragAndDrop(
      start, {{started, [&] { return view_->IsDragSource(); }, nullptr, view_},
              {TrackLine(2), [] { return true; }, [&] { overItself = view_->IsDragSource(); },
               view_}}));
  EXPECT_TRUE(overItself);
  // Onto the browser's cursor row: the drag ends over it as over any other row.
  kova::test::RealClick(view_, 30, view_->ScreenToClient(TrackLine(0)).y);
  ASSERT_TRUE(DragOntoRow(0, browser_->cursorRow));
  ASSERT_TRUE(kova::test::PumpUntil([&] { return !view_->IsDragSource(); }, 30000));
  kova::test::TakeServerInput();

  EXPECT_EQ(tracks_->GetCount(), 3);
  for (int k = 0; k < 3; ++k) {
    const TQZListElement* line = tracks_->GetLineStrings(k);
    ASSERT_NE(line, nullptr);
    EXPECT_EQ(line->columns[kColumnFileName], W(paths_[k])) << k;
  }
}

// Files dragged in from a file manager onto the browser: onto Auto-Mix and a user playlist
// they are added to that list. History, the "Lists" row and a folder's row take no files: the
// file manager is told so while the files hover there and again when they are dropped there,
// and they land nowhere, neither in that row's list nor in the track list under the browser.
// The row under them lights as they hover.
TEST_F(BrowserDropScreen, FilesDraggedInFromAnotherProgramLandOnTheListsThatTakeFiles) {
  ASSERT_GE(browser_->AddList("Warm-up", nullptr), 0);
  const std::string song = dir_.file("from outside.wav");
  ASSERT_TRUE(kova::test::WriteWav(song, kova::test::MakeSine(660.0, 1.0, 0.3)));
  ASSERT_GE(RowOfType(kNodeHistory), 0);
  CQZAbstractList* history = ListOfRow(RowOfType(kNodeHistory));
  ASSERT_NE(history, nullptr);
  const int historyBefore = history->GetCount();
  const int folderType = RowOfType(kNodeFolder) >= 0 ? kNodeFolder : kNodeFolderWithSubfolders;
  struct Target {
    const char* name;
    int type;
    bool takes;
  };
  for (const Target& t :
       {Target{"History", kNodeHistory, false}, Target{"Auto-Mix", kNodeAutoMix, true},
        Target{"the Lists row", kNodeLists, false}, Target{"a user playlist", kNodePlaylist, true},
        Target{"a folder's row", folderType, false}}) {
    SCOPED_TRACE(t.name);
    const int row = RowOfType(t.type);
    ASSERT_GE(row, 0);
    // A row that takes no files may have no list at all.
    CQZAbstractList* list = ListOfRow(row);
    ASSERT_TRUE(list || !t.takes);
    const int before = list ? list->GetCount() : 0;

    kova::test::OutsideFileDrag drag({song});
    ASSERT_TRUE(drag.ok());
    drag.MoveTo(RowEnd(row));
    // A hand never holds quite still: now and then the drag stirs by a pixel, in case the
    // program was not ready for the motion that brought it here.
    int waited = 0;
    ASSERT_TRUE(kova::test::PumpUntil([&] {
      if (drag.Answers() > 0 && browser_->hoverRow == row) return true;
      if (++waited % 50 == 0) drag.MoveTo(RowEnd(row) + wxPoint((waited / 50) % 2, 0));
      return false;
    })) << "answers " << drag.Answers() << " (taking the drop: " << drag.Accepted()
        << "), lit row " << browser_->hoverRow;
    EXPECT_EQ(drag.Accepted(), t.takes) << "the file manager is told whether the row takes them";
    drag.Drop();
    ASSERT_TRUE(kova::test::PumpUntil([&] { return drag.Finished(); }));
    EXPECT_EQ(drag.Succeeded(), t.takes) << "the file manager is told whether the drop was taken";
    // Whatever else the program asked of the file manager when the drop came, it has had by
    // now.
    kova::test::TakeServerInput();
    drag.AnswerWhatWasAsked();
    kova::test::TakeServerInput();
    EXPECT_EQ(drag.Asks(), t.takes ? 1 : 0) << "times the program asked for the files";
    if (t.takes) {
      ASSERT_TRUE(kova::test::PumpUntil([&] { return list->GetCount() == before + 1; }))
          << list->GetCount() - before << " files landed";
      const TQZListElement* line = list->GetLineStrings(before);
      ASSERT_NE(line, nullptr);
      EXPECT_EQ(line->columns[kColumnFileName], W(song));
    } else if (list) {
      EXPECT_EQ(list->GetCount(), before);
    }
    EXPECT_EQ(tracks_->GetCount(), 3) << "the files went on to the track list";
  }
  // History still has nothing, now that the lists after it have taken theirs.
  EXPECT_EQ(history->GetCount(), historyBefore);
}

}  // namespace
