/*
 * Exercises the track-list model through its public calls: a test fills a list, drives one group
 * of operations and compares the visible titles, the two cursors, the selection count and the sort
 * state. Lines exist in up to three layers: the filter backup, the search backup and the visible
 * list. To see what a backup holds, tests narrow the list, change it, then end the search before
 * the filter. Cursors are plain indexes, so much of the checking is about which line an index
 * stands on after lines move or go. The song database and the language texts are shared by the
 * whole program, so tests that fill them undo that themselves.
 */
#include "gui/QZAbstractList.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "common/QZActions.h"
#include "common/QZFileSystem.h"
#include "common/QZLanguages.h"
#include "fixtures/TempDir.h"
#include "fixtures/TrackLines.h"

namespace {

using kova::test::TempDir;
using kova::test::AddTitles;
using kova::test::Line;
using kova::test::TitleAt;
using kova::test::Titles;
using kova::test::U;
using kova::test::W;

// Expected titles are written as Names{...}. With two or more titles the braces need parentheses
// around them inside EXPECT_EQ, because the preprocessor splits macro arguments at commas that
// only braces enclose.
typedef std::vector<std::string> Names;

// The loop runs over every column slot, not just the twelve in use, so the defaults of the spare
// slots are pinned down as well.
TEST(ListModelTest, StartsEmptyWithItsColumns) {
  CQZAbstractList list;
  EXPECT_EQ(list.GetCount(), 0);
  EXPECT_EQ(list.GetMainCursor(), -1);
  EXPECT_EQ(list.GetNextCursor(), -1);
  EXPECT_EQ(list.GetSelectedCount(), 0);
  EXPECT_EQ(list.GetSortColumn(), -1);
  EXPECT_EQ(list.GetSortDirection(), 1);
  EXPECT_EQ(list.name, "list");
  EXPECT_EQ(list.imgfile, "img");
  EXPECT_EQ(list.overrideduration, 3600);
  EXPECT_EQ(list.shuffleonload, 0);
  EXPECT_EQ(list.columnCount, 12);
  const int widths[] = {42, 110, 150, 42, 42, 73, 42, 100, 100, 42, 42, 200};
  const int alignments[] = {2, 0, 0, 2, 2, 0, 0, 0, 0, 2, 2, 0};
  for (int i = 0; i < kListColumnSlots; ++i) {
    const TListColumn& column = list.columns[i];
    // Slots 0 to 11 have their own width and alignment; spare slots fall back to width 100 and
    // alignment 0.
    EXPECT_EQ(column.width, i < 12 ? widths[i] : 100) << i;
    EXPECT_EQ(column.alignment, i < 12 ? alignments[i] : 0) << i;
    // Number, artist and title, the first three slots, cannot be hidden; the rest can, spare slots
    // included.
    EXPECT_EQ(column.hideable, i <= 2 ? 0 : 1) << i;
    EXPECT_EQ(column.visible, 1);
    EXPECT_EQ(column.minWidth, 30);
    EXPECT_EQ(column.sortIndicator, 0);
  }
  for (int v : list.viewState) EXPECT_EQ(v, -1);
}

// Plants a recognisable text for each column's id and then creates a list, so the mapping from
// column to text is checked without depending on any loaded language.
TEST(ListModelTest, ColumnCaptionsComeFromTheLanguageTexts) {
  const char* const names[kColumnCount] = {
      "txt_tag_no",      "txt_tag_artist", "txt_tag_title", "txt_tag_bpm",
      "txt_tag_time",    "txt_tag_genre",  "txt_tag_key",   "txt_tag_comment",
      "txt_tag_album",   "txt_tag_track",  "txt_tag_year",  "txt_tag_filename"};
  // Kept in column order so that the last loop can empty exactly the entries planted here.
  std::vector<int> ids;
  for (const char* name : names) {
    int id = -1;
    for (int i = 0; i <= QZ_TOTAL_TEXT_IDS && id < 0; ++i) {
      // Entries of the name table may be null, so the pointer is tested before strcmp reads it.
      if (CTXTIDS_REALNAMES[i] && strcmp(CTXTIDS_REALNAMES[i], name) == 0) id = i;
    }
    // Stops the test when a name is not found: going on would write to CSTRING_TEXTS[-1].
    ASSERT_GT(id, 0) << name;
    ids.push_back(id);
    CSTRING_TEXTS[id] = wxString("caption of ") + name;
  }
  // No call is made on the list before its captions are read, so they are fixed during
  // construction. The texts must therefore be in place before this line.
  CQZAbstractList list;
  for (int i = 0; i < kColumnCount; ++i) {
    EXPECT_EQ(list.columns[i].caption, wxString("caption of ") + names[i]) << i;
    // Empties the shared entry again so that the planted caption does not reach later tests.
    CSTRING_TEXTS[ids[i]].clear();
  }
  EXPECT_TRUE(list.columns[kColumnCount].caption.empty());
}

// Both cursors start on "a", so one insertion in front of them shows how they differ: the next
// cursor follows its line from 0 to 1, while the main cursor stays at 0 and now stands on the new
// line.
TEST(ListModelTest, AddLinePlacesCopiesAndMovesTheNextCursor) {
  CQZAbstractList list;
  AddTitles(list, {"a", "b", "c"});
  list.SetMainCursor(0);
  list.SetNextCursor(0);

  TQZListElement first = Line("new first");
  // A line that arrives already selected has to be counted, although no selection call is made.
  first.selected = 1;
  list.AddLine(&first, 0);
  EXPECT_EQ(Titles(list), (Names{"new first", "a", "b", "c"}));
  EXPECT_EQ(list.GetNextCursor(), 1);  // still on "a"
  EXPECT_EQ(list.GetMainCursor(), 0);  // keeps its index, now the new line
  EXPECT_EQ(list.GetSelectedCount(), 1);
  EXPECT_NE(list.GetLineStrings(0), &first);  // a copy

  TQZListElement middle = Line("middle");
  list.AddLine(&middle, 2);
  EXPECT_EQ(Titles(list), (Names{"new first", "a", "middle", "b", "c"}));
  EXPECT_EQ(list.GetNextCursor(), 1);  // before the position: unchanged

  // Negative positions and positions past the end append. The last value is computed once, before
  // the loop, with five lines present: 5 + 3 = 8. By its turn three lines have been appended, so
  // it equals the count and covers that boundary as well.
  for (int position : {-5, -1, 99, list.GetCount() + 3}) {
    TQZListElement end = Line("end " + std::to_string(position));
    list.AddLine(&end, position);
    EXPECT_EQ(TitleAt(list, list.GetCount() - 1), "end " + std::to_string(position));
  }
  // The cast picks the overload that takes a line. A null line adds nothing, so the count stays at
  // five lines plus the four appended.
  list.AddLine(static_cast<TQZListElement*>(nullptr), 0);
  EXPECT_EQ(list.GetCount(), 9);
}

// Adds two lines from the same texts, one whose file the database knows and one it does not, to
// show which fields the database overrides and which stay as passed.
TEST(ListModelTest, AddLineFromColumnTextsTakesTheSongDatabase) {
  TempDir dir;
  InitSongDatabase(W(dir.file("db.twx")));
  TQZDatabaseItem item;
  ResetDatabaseItem(item);
  // The database entry carries the bare file name while the line below carries a full path, so the
  // lookup has to go by the last part of the path.
  item.name = L"Known.avi";
  item.duration = 245000;
  AddOrUpdateSongInDatabase(item);

  CQZAbstractList list;
  wxString texts[kColumnCount];
  // Text for the number column is dropped: the stored line must have that column empty.
  texts[0] = "ignored";
  texts[kColumnArtist] = "Artist";
  texts[kColumnTitle] = "Title";
  texts[kColumnBpm] = "120.0";
  texts[kColumnFileName] = "/videos/Known.avi";
  TWQListElement partner;
  // Neighbouring bytes differ, so a shifted or shortened copy would fail the memcmp below.
  for (int i = 0; i < kListElementPartnerSize; ++i) partner.bytes[i] = static_cast<unsigned char>(i + 7);
  list.AddLine(texts, 17, 4, -1, -1, 1, 1, "extra", 42, &partner);

  texts[kColumnFileName] = "/music/Unknown.mp3";
  list.AddLine(texts, -1, -1, -1, -1, 0, 0, "", -1, nullptr);
  // Closed before the checks, so a failing ASSERT cannot leave the database open. The lines must
  // by now hold all they took from it.
  DeinitSongDatabase(W(dir.file("db.twx")));

  const TQZListElement* known = list.GetLineStrings(0);
  ASSERT_NE(known, nullptr);
  EXPECT_TRUE(known->columns[kColumnNumber].empty());
  EXPECT_EQ(known->columns[kColumnArtist], "Artist");
  // In the database with BPM 0: the tempo text comes from the database all the same.
  EXPECT_EQ(known->columns[kColumnBpm], "00.0");
  // 245000 ms is 245 s, which is 4 minutes and 5 seconds.
  EXPECT_EQ(known->columns[kColumnTime], "04:05");
  EXPECT_EQ(known->duration, 245000);
  EXPECT_EQ(known->mediatype, kMediaTypeVideo);
  EXPECT_EQ(known->gnr1, 17);
  EXPECT_EQ(known->gnr2, 4);
  EXPECT_EQ(known->isexplicit, 1);
  EXPECT_EQ(known->isnew, 1);
  EXPECT_EQ(known->highlight, -1);
  EXPECT_EQ(known->extraText, "extra");
  EXPECT_EQ(known->extraValue, 42);
  EXPECT_EQ(memcmp(known->partner, partner.bytes, kListElementPartnerSize), 0);

  const TQZListElement* unknown = list.GetLineStrings(1);
  ASSERT_NE(unknown, nullptr);
  // With no database entry the tempo text that was passed in survives, while time and duration
  // stay empty and 0.
  EXPECT_EQ(unknown->columns[kColumnBpm], "120.0");
  EXPECT_TRUE(unknown->columns[kColumnTime].empty());
  EXPECT_EQ(unknown->duration, 0);
  // A null partner leaves the bytes zeroed, not undefined.
  for (unsigned char b : unknown->partner) EXPECT_EQ(b, 0);
}

TEST(ListModelTest, RemoveOneLineAdjustsTheCursors) {
  struct Case {
    int main, next, line;
    Names left;
    int mainAfter, nextAfter;
  };
  const Case cases[] = {
      // The last line with both cursors on it: both move up.
      {2, 2, -1, {"a", "b"}, 1, 1},
      // The next cursor after the main cursor moves up with the removal.
      {0, 2, -1, {"b", "c"}, 0, 1},
      // The next cursor before the main cursor stays.
      {2, 0, -1, {"a", "b"}, 1, 0},
      {1, 1, -1, {"a", "c"}, 1, 1},
      // Out of range: nothing happens.
      {1, 2, 3, {"a", "b", "c"}, 1, 2},
      {-1, 2, -1, {"a", "b", "c"}, -1, 2},
  };
  for (const Case& c : cases) {
    CQZAbstractList list;
    AddTitles(list, {"a", "b", "c"});
    list.SetMainCursor(c.main);
    list.SetNextCursor(c.next);
    list.Remove(c.line, 0);
    EXPECT_EQ(Titles(list), c.left) << c.main << " " << c.next << " " << c.line;
    EXPECT_EQ(list.GetMainCursor(), c.mainAfter) << c.main << " " << c.next;
    EXPECT_EQ(list.GetNextCursor(), c.nextAfter) << c.main << " " << c.next;
  }
}

// After sorting, "a" is at index 0 and goes first. Only the removal that empties the list resets
// the cursors, the sort column and the indicator in that column's header.
TEST(ListModelTest, RemovingTheLastLineEmptiesCursorsAndSort) {
  CQZAbstractList list;
  AddTitles(list, {"b", "a"});
  list.Sort(kColumnTitle, 1);
  list.SetMainCursor(0);
  list.Remove(-1, 0);
  EXPECT_EQ(list.GetSortColumn(), kColumnTitle);  // one line left: the sort stays
  list.Remove(0, 0);
  EXPECT_EQ(list.GetCount(), 0);
  EXPECT_EQ(list.GetMainCursor(), -1);
  EXPECT_EQ(list.GetNextCursor(), -1);
  EXPECT_EQ(list.GetSortColumn(), -1);
  EXPECT_EQ(list.columns[kColumnTitle].sortIndicator, 0);
}

// Once any line is selected, Remove takes the selected lines instead of the one named. Both
// cursors become -1 even though their lines "a" and "c" survive, unlike in a single removal.
TEST(ListModelTest, RemoveWithSelectedLinesTakesThemAll) {
  TempDir dir;
  CQZAbstractList list;
  std::vector<std::string> paths;
  for (const char* name : {"a", "b", "c", "d"}) {
    TQZListElement line = Line(name);
    // Real files are needed, because the second argument of Remove is 1 here and the files of the
    // removed lines must vanish from disk.
    line.columns[kColumnFileName] = W(dir.write(std::string(name) + ".mp3", "x"));
    paths.push_back(dir.file(std::string(name) + ".mp3"));
    list.AddLine(&line, -1);
  }
  // Insert adds no line: it changes the selection mark of an existing one, and mode 1 sets it.
  list.Insert(1, 1);
  list.Insert(3, 1);
  list.SetMainCursor(0);
  list.SetNextCursor(2);
  list.Remove(0, 1);  // the line argument is ignored
  EXPECT_EQ(Titles(list), (Names{"a", "c"}));
  EXPECT_EQ(list.GetSelectedCount(), 0);
  EXPECT_EQ(list.GetMainCursor(), -1);
  EXPECT_EQ(list.GetNextCursor(), -1);
  EXPECT_TRUE(FileExists(paths[0].c_str()));
  EXPECT_FALSE(FileExists(paths[1].c_str()));
  EXPECT_TRUE(FileExists(paths[2].c_str()));
  EXPECT_FALSE(FileExists(paths[3].c_str()));
}

// "two" and "three" have no file and go. The main cursor on "four" is at 3 with two removed lines
// above it, so it ends at 3 - 2 = 1.
TEST(ListModelTest, RemoveDeadFilesKeepsTheCursorsOnTheirLines) {
  TempDir dir;
  CQZAbstractList list;
  const char* names[] = {"one", "two", "three", "four", "five"};
  const bool exists[] = {true, false, false, true, true};
  for (int i = 0; i < 5; ++i) {
    TQZListElement line = Line(names[i]);
    const std::string path = dir.file(std::string(names[i]) + ".wav");
    // The path is stored in either case, but the file is written only for the names marked as
    // existing.
    if (exists[i]) dir.write(std::string(names[i]) + ".wav", "x");
    line.columns[kColumnFileName] = W(path);
    // Selects a line that is about to be removed, so the selection count has to fall to 0 with it.
    line.selected = i == 1 ? 1 : 0;
    list.AddLine(&line, -1);
  }
  TQZListElement cd = Line("cd track");
  // No such file exists, yet the line must survive: a path ending in "$" marks an audio-CD track,
  // which is not checked on disk.
  cd.columns[kColumnFileName] = "/media/cd/0a0b0c0d_Track 01.aiff$";
  list.AddLine(&cd, -1);
  list.SetMainCursor(3);
  list.SetNextCursor(2);
  EXPECT_EQ(list.GetSelectedCount(), 1);

  EXPECT_EQ(list.RemoveDeadFiles(), 2);
  EXPECT_EQ(Titles(list), (Names{"one", "four", "five", "cd track"}));
  EXPECT_EQ(list.GetMainCursor(), 1);
  EXPECT_EQ(TitleAt(list, list.GetMainCursor()), "four");
  EXPECT_EQ(list.GetNextCursor(), -1);  // its line went
  EXPECT_EQ(list.GetSelectedCount(), 0);
}

// Four lines pass an open filter, then the search "red" hides "blue gone". "red gone" is removed
// as dead and "red selected" by selection; ending the search must bring back neither, only "blue
// gone". "red kept" is then removed with just the filter active, so ending the filter leaves "blue
// gone" alone.
TEST(ListModelTest, RemovedLinesLeaveTheBackupsToo) {
  TempDir dir;
  CQZAbstractList list;
  for (const char* name : {"red gone", "red kept", "blue gone", "red selected"}) {
    TQZListElement line = Line(name);
    const bool gone = std::string(name).find("gone") != std::string::npos;
    line.columns[kColumnFileName] =
        W(gone ? dir.file(std::string(name) + ".mp3") : dir.write(std::string(name) + ".mp3", "x"));
    list.AddLine(&line, -1);
  }
  // These arguments restrict nothing, so every line passes, but the list now has a filter backup
  // that removals must reach too.
  list.Filter(nullptr, -1, -1, -1, -1, -1, "", "");
  list.Search("red", 0, nullptr, 0, -1);
  EXPECT_EQ(list.RemoveDeadFiles(), 1);  // "blue gone" is not visible
  list.Insert(1, 1);
  // Index 0 is "red kept", but the selected line at index 1 is the one that goes.
  list.Remove(0, 0);
  EXPECT_EQ(Titles(list), Names{"red kept"});
  list.EndSearching();
  EXPECT_EQ(Titles(list), (Names{"red kept", "blue gone"}));
  list.SetMainCursor(0);
  list.Remove(-1, 0);
  list.EndFiltering();
  EXPECT_EQ(Titles(list), Names{"blue gone"});
}

TEST(ListModelTest, CursorsAreClamped) {
  CQZAbstractList list;
  list.SetMainCursor(3);
  EXPECT_EQ(list.GetMainCursor(), -1);  // empty list
  AddTitles(list, {"a", "b", "c"});
  struct Case {
    int in, out;
  };
  for (const Case& c : {Case{-1, -1}, Case{-7, 0}, Case{0, 0}, Case{2, 2}, Case{3, 2}, Case{50, 2}}) {
    list.SetMainCursor(c.in);
    list.SetNextCursor(c.in);
    EXPECT_EQ(list.GetMainCursor(), c.out) << c.in;
    EXPECT_EQ(list.GetNextCursor(), c.out) << c.in;
  }
}

// The mode is 1 to select, 0 to clear and -1 to toggle; other values are ignored. InsertAll counts
// the other way round: 0 selects all lines and 1 clears them.
TEST(ListModelTest, SelectionModesAndCount) {
  CQZAbstractList list;
  AddTitles(list, {"a", "b", "c", "d"});
  EXPECT_EQ(list.GetFirstInsertedLine(), -1);
  EXPECT_EQ(list.GetLastInsertedLine(), -1);

  list.Insert(-1, 1);  // no main cursor: nothing
  EXPECT_EQ(list.GetSelectedCount(), 0);
  list.SetMainCursor(2);
  list.Insert(-1, 1);
  list.Insert(2, 1);  // already selected: counted once
  list.Insert(9, 1);  // beyond the end
  list.Insert(0, 5);  // unknown mode
  EXPECT_EQ(list.GetSelectedCount(), 1);
  EXPECT_EQ(list.GetFirstInsertedLine(), 2);

  list.InsertLines(-1, -1, -1);  // toggles every line
  EXPECT_EQ(list.GetSelectedCount(), 3);
  EXPECT_EQ(list.GetFirstInsertedLine(), 0);
  EXPECT_EQ(list.GetLastInsertedLine(), 3);
  EXPECT_EQ(list.GetLineStrings(2)->selected, 0);

  list.InsertLines(2, 1, 1);  // from after to: nothing
  list.InsertLines(4, 9, 1);  // from beyond the end: nothing
  EXPECT_EQ(list.GetSelectedCount(), 3);
  list.InsertLines(1, 99, 0);  // stops at the end
  EXPECT_EQ(list.GetSelectedCount(), 1);

  list.InsertAll(0);
  EXPECT_EQ(list.GetSelectedCount(), 4);
  list.InsertAll(1);
  EXPECT_EQ(list.GetSelectedCount(), 0);
  EXPECT_EQ(list.GetLastInsertedLine(), -1);
}

TEST(ListModelTest, HighlightTheMainLineOrTheSelection) {
  CQZAbstractList list;
  AddTitles(list, {"a", "b", "c"});
  list.SetMainCursor(1);
  list.SetHighlight(4, -1);
  list.SetHighlight(5, 2);
  EXPECT_EQ(list.GetLineStrings(0)->highlight, -1);
  EXPECT_EQ(list.GetLineStrings(1)->highlight, 4);
  EXPECT_EQ(list.GetLineStrings(2)->highlight, 5);
  list.Insert(0, 1);
  list.Insert(2, 1);
  list.SetHighlight(7, 1);  // line ignored
  EXPECT_EQ(list.GetLineStrings(0)->highlight, 7);
  EXPECT_EQ(list.GetLineStrings(1)->highlight, 4);
  EXPECT_EQ(list.GetLineStrings(2)->highlight, 7);
}

TEST(ListModelTest, DragsMoveTheMainLineAndKeepTheCursorsOnTheirLines) {
  struct Case {
    const char* name;
    // A pointer to a member function lets one table drive all four drags.
    void (CQZAbstractList::*drag)();
    int main, next;
    Names after;
    int mainAfter, nextAfter;
  };
  const Case cases[] = {
      {"up", &CQZAbstractList::DragUp, 2, 1, {"a", "c", "b", "d", "e"}, 1, 2},
      {"up next on it", &CQZAbstractList::DragUp, 2, 2, {"a", "c", "b", "d", "e"}, 1, 1},
      {"up first", &CQZAbstractList::DragUp, 0, 3, {"a", "b", "c", "d", "e"}, 0, 3},
      {"down", &CQZAbstractList::DragDown, 1, 2, {"a", "c", "b", "d", "e"}, 2, 1},
      {"down last", &CQZAbstractList::DragDown, 4, 0, {"a", "b", "c", "d", "e"}, 4, 0},
      {"top", &CQZAbstractList::DragTop, 3, 1, {"d", "a", "b", "c", "e"}, 0, 2},
      {"top next after", &CQZAbstractList::DragTop, 2, 4, {"c", "a", "b", "d", "e"}, 0, 4},
      {"top next on it", &CQZAbstractList::DragTop, 2, 2, {"c", "a", "b", "d", "e"}, 0, 0},
      {"bottom", &CQZAbstractList::DragBottom, 1, 3, {"a", "c", "d", "e", "b"}, 4, 2},
      {"bottom next before", &CQZAbstractList::DragBottom, 1, 0, {"a", "c", "d", "e", "b"}, 4, 0},
      {"bottom last", &CQZAbstractList::DragBottom, 4, 1, {"a", "b", "c", "d", "e"}, 4, 1},
      {"no main cursor", &CQZAbstractList::DragBottom, -1, 1, {"a", "b", "c", "d", "e"}, -1, 1},
  };
  for (const Case& c : cases) {
    CQZAbstractList list;
    AddTitles(list, {"a", "b", "c", "d", "e"});
    // Read before the drag and compared after it, which checks the expected indexes in the table
    // against the lines themselves. Without a main cursor both reads use index -1 and must agree.
    const std::string mainTitle = TitleAt(list, c.main);
    const std::string nextTitle = TitleAt(list, c.next);
    list.SetMainCursor(c.main);
    list.SetNextCursor(c.next);
    (list.*c.drag)();
    EXPECT_EQ(Titles(list), c.after) << c.name;
    EXPECT_EQ(list.GetMainCursor(), c.mainAfter) << c.name;
    EXPECT_EQ(list.GetNextCursor(), c.nextAfter) << c.name;
    EXPECT_EQ(TitleAt(list, list.GetMainCursor()), mainTitle) << c.name;
    EXPECT_EQ(TitleAt(list, list.GetNextCursor()), nextTitle) << c.name;
  }
}

// A drag that moves a line gives up the sort column and its indicator. Shuffle keeps them,
// although the order no longer follows that column.
TEST(ListModelTest, DragsClearTheSortAndShuffleDoesNot) {
  CQZAbstractList list;
  AddTitles(list, {"c", "a", "b"});
  list.Sort(kColumnTitle, 1);
  list.SetMainCursor(1);
  list.Shuffle();
  EXPECT_EQ(list.GetSortColumn(), kColumnTitle);
  // The main cursor has to be above 0 here, because dragging the first line up moves nothing.
  list.SetMainCursor(1);
  list.DragUp();
  EXPECT_EQ(list.GetSortColumn(), -1);
  EXPECT_EQ(list.columns[kColumnTitle].sortIndicator, 0);
}

// Shuffle reorders only the visible lines. The cursors keep their indexes and so may end up on
// other titles, unlike in a drag.
TEST(ListModelTest, ShuffleKeepsTheLinesAndTheCursorIndexes) {
  CQZAbstractList list;
  Names titles;
  for (int i = 0; i < 40; ++i) titles.push_back("t" + std::to_string(i));
  AddTitles(list, titles);
  list.Search("t", 0, nullptr, 0, -1);  // every line matches; the backup keeps its order
  list.SetMainCursor(5);
  list.SetNextCursor(9);
  // A fixed seed makes the order repeatable as far as the shuffle draws on rand.
  srand(7);
  list.Shuffle();
  EXPECT_EQ(list.GetMainCursor(), 5);
  EXPECT_EQ(list.GetNextCursor(), 9);
  const Names shuffled = Titles(list);
  // With 40 distinct titles an unchanged order is practically impossible; a short list could fail
  // here by chance.
  EXPECT_NE(shuffled, titles);
  // Multisets ignore the order but count repeats, so a lost or doubled line would show.
  EXPECT_EQ(std::multiset<std::string>(shuffled.begin(), shuffled.end()),
            std::multiset<std::string>(titles.begin(), titles.end()));
  list.EndSearching();
  EXPECT_EQ(Titles(list), titles);
}

// Reads outside the list give null in the pointer form and leave the target as it was in the
// copying forms, which is why the targets are filled with marker texts first. Writes outside the
// list do nothing.
TEST(ListModelTest, ReadingAndWritingLines) {
  CQZAbstractList list;
  AddTitles(list, {"a", "b"});
  EXPECT_EQ(list.GetLineStrings(-1), nullptr);
  EXPECT_EQ(list.GetLineStrings(2), nullptr);

  TQZListElement copy = Line("untouched");
  list.GetLineStrings(5, copy);
  EXPECT_EQ(U(copy.columns[kColumnTitle]), "untouched");
  list.GetLineStrings(1, copy);
  EXPECT_EQ(U(copy.columns[kColumnTitle]), "b");

  copy.columns[kColumnTitle] = "edited";
  copy.selected = 1;
  // Writes the whole element, its selection mark included, but does not recount the selection.
  list.SetLineStrings(1, copy);
  list.SetLineStrings(7, copy);
  EXPECT_EQ(TitleAt(list, 1), "edited");
  EXPECT_EQ(list.GetLineStrings(1)->selected, 1);
  EXPECT_EQ(list.GetSelectedCount(), 0);  // the caller's business

  wxString text = "kept";
  list.GetLineColumnString(2, kColumnTitle, text);
  EXPECT_EQ(text, "kept");
  list.GetLineColumnString(0, kColumnFileName, text);
  EXPECT_EQ(text, "/music/a.mp3");
}

// StartEnumeration rewinds, so the same list can be walked twice. At the end the call returns
// false and sets the pointer to null.
TEST(ListModelTest, EnumerationWalksAllOrSelectedLines) {
  CQZAbstractList list;
  AddTitles(list, {"a", "b", "c", "d"});
  list.Insert(1, 1);
  list.Insert(3, 1);
  for (int selectedOnly : {0, 1}) {
    Names seen;
    list.StartEnumeration(selectedOnly);
    TQZListElement* line = nullptr;
    while (list.GetNextEnumerationElement(&line)) seen.push_back(U(line->columns[kColumnTitle]));
    EXPECT_EQ(line, nullptr);
    EXPECT_EQ(seen, selectedOnly ? Names({"b", "d"}) : Names({"a", "b", "c", "d"}));
  }
}

// A line matches when the last part of its path equals the name, ignoring case, so the first two
// paths match whatever their folder. "xSong.mp3" only ends with the name, "/Song.mp3/a.mp3" has it
// as a folder and "Song.mp" is too short.
TEST(ListModelTest, UpdateListFindsEveryLineOfTheFile) {
  CQZAbstractList list;
  for (const char* path : {"/a/Song.mp3", "/b/SONG.MP3", "/a/Other.mp3", "/a/xSong.mp3",
                           "/Song.mp3/a.mp3", "Song.mp"}) {
    TQZListElement line = Line("x");
    line.columns[kColumnFileName] = path;
    // A starting key makes it visible that lines without a match keep theirs.
    line.columns[kColumnKey] = "C";
    list.AddLine(&line, -1);
  }
  // All titles are "x", so the search hides nothing and the indexes below still follow the order
  // of the paths.
  list.Search("x", 0, nullptr, 0, -1);
  wxString name = "song.mp3";
  char key[] = "Am";
  list.UpdateList(name, 128.0f, 245000, 1, key);
  for (int i = 0; i < list.GetCount(); ++i) {
    const TQZListElement* line = list.GetLineStrings(i);
    const bool match = i < 2;
    EXPECT_EQ(line->columns[kColumnBpm], match ? "128.0" : "") << i;
    EXPECT_EQ(line->columns[kColumnTime], match ? "04:05" : "") << i;
    EXPECT_EQ(line->duration, match ? 245000 : 0) << i;
    EXPECT_EQ(line->columns[kColumnKey], match ? "Am" : "C") << i;
    EXPECT_EQ(line->played, match ? 1 : 0) << i;
  }

  // A BPM of 1 or less, no duration, a key starting with "-", played -1: nothing changes
  // but what is given.
  char noKey[] = "-";
  list.UpdateList(name, 1.0f, 0, -1, noKey);
  EXPECT_EQ(list.GetLineStrings(0)->columns[kColumnBpm], "128.0");
  EXPECT_EQ(list.GetLineStrings(0)->played, 1);
  char otherKey[] = "G";
  list.UpdateList(name, 0.0f, 0, 0, otherKey);  // the key comes only with a duration
  EXPECT_EQ(list.GetLineStrings(0)->columns[kColumnKey], "Am");
  EXPECT_EQ(list.GetLineStrings(0)->played, 0);
  // With a duration but a null key, the time changes and the key stays.
  list.UpdateList(name, 0.0f, 1000, -1, nullptr);
  EXPECT_EQ(list.GetLineStrings(0)->columns[kColumnKey], "Am");
  EXPECT_EQ(list.GetLineStrings(0)->columns[kColumnTime], "00:01");
}

// Clear also empties the backup, so ending the search afterwards brings nothing back, but the list
// still counts as searching until EndSearching is called.
TEST(ListModelTest, ClearEmptiesEverythingButTheNarrowingFlags) {
  CQZAbstractList list;
  AddTitles(list, {"b", "a", "c"});
  list.Insert(0, 1);
  list.Sort(kColumnTitle, 1);
  list.SetMainCursor(1);
  list.Search("a", 0, nullptr, 0, -1);
  list.Clear();
  EXPECT_EQ(list.GetCount(), 0);
  EXPECT_EQ(list.GetSelectedCount(), 0);
  EXPECT_EQ(list.GetMainCursor(), -1);
  EXPECT_EQ(list.GetSortColumn(), -1);
  EXPECT_EQ(list.IsSearching(), 1);
  list.EndSearching();
  EXPECT_EQ(list.GetCount(), 0);
  AddTitles(list, {"z"});
  EXPECT_EQ(Titles(list), Names{"z"});
}

// A new line goes to each layer it qualifies for. "almost video" stops at the filter, "gamma"
// passes the filter but not the search, and "also" reaches the visible list. Ending the search and
// then the filter uncovers the others in the order they were added.
TEST(ListModelTest, AppendLineHonoursFilterAndSearch) {
  CQZAbstractList list;
  AddTitles(list, {"alpha", "beta"});
  list.Filter(nullptr, kMediaTypeAudio, -1, -1, -1, -1, "", "");
  list.Search("al", 0, nullptr, 0, -1);
  list.Sort(kColumnTitle, 1);

  // The title contains "al", so only the media type can keep this line out. The lines are created
  // with new and not deleted here: the list takes them over.
  TQZListElement* video = new TQZListElement(Line("almost video"));
  video->mediatype = kMediaTypeVideo;
  list.AppendLine(video);  // fails the filter: only in the filter backup
  list.AppendLine(new TQZListElement(Line("gamma")));  // passes the filter, not the search
  list.AppendLine(new TQZListElement(Line("also")));
  EXPECT_EQ(Titles(list), (Names{"alpha", "also"}));
  // The line goes to the end whatever its title, so the list no longer counts as sorted.
  EXPECT_EQ(list.GetSortColumn(), -1);

  list.EndSearching();
  EXPECT_EQ(Titles(list), (Names{"alpha", "beta", "gamma", "also"}));
  list.EndFiltering();
  EXPECT_EQ(Titles(list), (Names{"alpha", "beta", "almost video", "gamma", "also"}));
}

}  // namespace
