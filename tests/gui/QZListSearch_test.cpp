/*
 * Checks how a track list narrows and reorders what it shows: text search, filters on year, tempo,
 * media type, artist, album and genre, collated sorting, and a search that also shows lines owned
 * by other lists. The tests fill a list through small builders, call Search, Filter or Sort, and
 * compare the visible titles in order. Search and filter stack: a search works on the lines the
 * filter lets through, and EndSearching and EndFiltering each take off their own layer. The last
 * group shares a fixture of three lists in browser slots, where lists are changed or deleted while
 * another still shows their lines.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "fixtures/TrackLines.h"
#include "gui/QZAbstractList.h"

namespace {

using kova::test::AddTitles;
using kova::test::Line;
using kova::test::TitleAt;
using kova::test::Titles;
using kova::test::U;
using kova::test::W;

typedef std::vector<std::string> Names;

struct Song {
  std::string title, artist, comment, album;
  int isnew;
};

// Sets the fields a search looks at one by one, so that a test row can hold its match in exactly
// one of them.
void AddSongs(CQZAbstractList& list, const std::vector<Song>& songs) {
  for (const Song& s : songs) {
    TQZListElement line = Line(s.title, s.artist);
    line.columns[kColumnComment] = W(s.comment);
    line.columns[kColumnAlbum] = W(s.album);
    line.isnew = s.isnew;
    list.AddLine(&line, -1);
  }
}

// Each matching row carries "new" in a different place: "Brand New Day" in the title, NEWTON in
// the artist, "a renewal" in the comment, "New Order" in the album. The row "marked" has the word
// nowhere and is found through isnew = 1 alone.
TEST(ListSearchTest, MatchesTitleArtistCommentAlbumInAnyCase) {
  CQZAbstractList list;
  AddSongs(list, {{"Brand New Day", "", "", "", 0},
                  {"marked", "", "", "", 1},
                  {"plain", "NEWTON", "", "", 0},
                  {"commented", "", "a renewal", "", 0},
                  {"on album", "", "", "New Order", 0},
                  {"nothing", "", "", "", 0},
                  {u8"Ça ira", u8"ÉDITH", "", "", 0}});
  struct Case {
    const char* text;
    Names shown;
  };
  // The isnew mark answers to "NEW" but not to "new order", which leaves only the album match. The
  // accented rows need case folding beyond ASCII: "ça" has to find "Ça ira", and "édith" the
  // artist "ÉDITH".
  const Case cases[] = {
      {"NEW", {"Brand New Day", "marked", "plain", "commented", "on album"}},
      {"new order", {"on album"}},
      {"", {"Brand New Day", "marked", "plain", "commented", "on album", "nothing", u8"Ça ira",}},
      {u8"ça", {u8"Ça ira"}},
      {u8"édith", {u8"Ça ira"}},
      {"zzz", {}},
  };
  for (const Case& c : cases) {
    // No EndSearching between the cases, so each search has to start from the full list. After
    // "new order" has left one line, the empty text must show all seven again.
    list.Search(W(c.text), 0, nullptr, 0, -1);
    EXPECT_EQ(Titles(list), c.shown) << c.text;
    EXPECT_EQ(list.IsSearching(), 1);
  }
  list.EndSearching();
  EXPECT_EQ(list.GetCount(), 7);
  EXPECT_EQ(list.IsSearching(), 0);
}

TEST(ListSearchTest, TypingMoreSearchesTheFullListAgainAndKeepsTheFirstCursors) {
  CQZAbstractList list;
  AddTitles(list, {"abc", "abd", "xyz", "ab"});
  // The cursors stand on "xyz" and "ab". Searching for "a" hides "xyz", so the main cursor has no
  // line in the view and reads -1.
  list.SetMainCursor(2);
  list.SetNextCursor(3);
  list.Search("a", 0, nullptr, 0, -1);
  EXPECT_EQ(list.GetMainCursor(), -1);
  // A cursor set inside the search results belongs to that view only. EndSearching must bring back
  // 2 and 3, saved before the first search, and neither this 0 nor anything the later searches
  // saw.
  list.SetMainCursor(0);
  list.Search("ab", 0, nullptr, 0, -1);
  list.Search("x", 0, nullptr, 0, -1);  // not narrowed from "ab": from the whole list
  EXPECT_EQ(Titles(list), Names{"xyz"});
  list.EndSearching();
  EXPECT_EQ(Titles(list), (Names{"abc", "abd", "xyz", "ab"}));
  EXPECT_EQ(list.GetMainCursor(), 2);
  EXPECT_EQ(list.GetNextCursor(), 3);
}

// Year and tempo go in as column text, as the filter has to read its numbers from there. That
// allows rows such as "199x" or "12x" that are not numbers.
TQZListElement FilterLine(const std::string& title, const std::string& year, const std::string& bpm,
                          int mediatype = kMediaTypeAudio) {
  TQZListElement line = Line(title);
  line.columns[kColumnYear] = W(year);
  line.columns[kColumnBpm] = W(bpm);
  line.mediatype = mediatype;
  return line;
}

TEST(ListFilterTest, YearAndTempoBounds) {
  struct Case {
    int yearMin, yearMax, bpmMin, bpmMax;
    Names shown;
  };
  // A bound of -1 is off. Tempo text without a valid number behaves like the year does: "12x"
  // passes a maximum of 100 but fails a minimum of 120. "098.5" counts as below 100 despite its
  // leading zero, and with tempo bounds of 0 and 0 even "125.0" stays, so 0 does not limit the
  // tempo either.
  const Case cases[] = {
      // Only a maximum year: an empty year passes.
      {-1, 2000, -1, -1, {"y1999", "no year", "y-text", "slow", "fast", "no tempo", "bad tempo"}},
      // A minimum year: an empty or non-numeric year (-1) is below it.
      {2000, -1, -1, -1, {"y2001"}},
      {1999, 1999, -1, -1, {"y1999"}},
      {-1, -1, 120, 130, {"fast"}},
      {-1, -1, -1, 100, {"y1999", "y2001", "no year", "y-text", "slow", "no tempo", "bad tempo"}},
      {-1, -1, 0, 0, {"y1999", "y2001", "no year", "y-text", "slow", "fast", "no tempo",
                      "bad tempo"}},
  };
  for (const Case& c : cases) {
    CQZAbstractList list;
    const TQZListElement lines[] = {
        FilterLine("y1999", "1999", ""),     FilterLine("y2001", "2001", ""),
        FilterLine("no year", "", ""),       FilterLine("y-text", "199x", ""),
        FilterLine("slow", "", "098.5"),     FilterLine("fast", "", "125.0"),
        FilterLine("no tempo", "", ""),      FilterLine("bad tempo", "", "12x"),
    };
    for (const TQZListElement& line : lines) {
      // AddLine takes a pointer to a non-const line, so the const table row is copied first.
      TQZListElement copy = line;
      list.AddLine(&copy, -1);
    }
    // A null genre list, media type -1 and empty artist and album switch those conditions off,
    // leaving only the bounds under test.
    list.Filter(nullptr, -1, c.yearMin, c.yearMax, c.bpmMin, c.bpmMax, "", "");
    EXPECT_EQ(Titles(list), c.shown) << c.yearMin << " " << c.yearMax << " " << c.bpmMin << " "
                                     << c.bpmMax;
    list.EndFiltering();
    EXPECT_EQ(list.GetCount(), 8);
  }
}

TEST(ListFilterTest, MediaTypeArtistAlbumAndGenres) {
  CQZAbstractList list;
  struct Row {
    const char* title;
    const char* artist;
    const char* album;
    int mediatype, gnr1, gnr2, gnr3;
  };
  // The genre ids sit in a different slot per row: 17 in gnr1, 7 in gnr2, 80 in gnr3. A filter
  // that looked at one slot only would miss "b" or "c".
  const Row rows[] = {
      {"a", "Artist", "Album", kMediaTypeAudio, 17, -1, -1},
      {"b", "ARTIST", "Other", kMediaTypeVideo, -1, 7, -1},
      {"c", "Someone", "ALBUM", kMediaTypeKaraoke, -1, -1, 80},
      {"d", "", "", kMediaTypeAudio, -1, -1, -1},
  };
  for (const Row& s : rows) {
    TQZListElement line = Line(s.title, s.artist);
    line.columns[kColumnAlbum] = s.album;
    line.mediatype = s.mediatype;
    line.gnr1 = s.gnr1;
    line.gnr2 = s.gnr2;
    line.gnr3 = s.gnr3;
    list.AddLine(&line, -1);
  }
  // Genre lists end at -1, and one matching id is enough: 17 brings "a", 7 brings "b".
  int rockAndHipHop[] = {17, 7, -1};
  int eighty[] = {80, -1};
  // The end mark comes first, so the 17 behind it is not read. An empty genre list does not
  // filter, and even "d", which has no genre, is shown.
  int none[] = {-1, 17};
  // This array has no -1, so only the limit of 256 ends the reading. The 17 at index 299 lies past
  // it, and "a" must not appear.
  std::vector<int> many(300, 3);  // only the first 256 ids count
  many[299] = 17;
  struct Case {
    int* genres;
    int mediatype;
    const char* artist;
    const char* album;
    Names shown;
  };
  // Conditions combine with "and": "artist" alone gives "a" and "b", "album" alone "a" and "c",
  // both together only "a". Upper and lower case are treated alike.
  const Case cases[] = {
      {nullptr, kMediaTypeVideo, "", "", {"b"}},
      {nullptr, kMediaTypeAudio, "", "", {"a", "d"}},
      {nullptr, -1, "artist", "", {"a", "b"}},
      {nullptr, -1, "", "album", {"a", "c"}},
      {nullptr, -1, "artist", "album", {"a"}},
      {rockAndHipHop, -1, "", "", {"a", "b"}},
      {eighty, -1, "", "", {"c"}},
      {none, -1, "", "", {"a", "b", "c", "d"}},
      {many.data(), -1, "", "", {}},
  };
  for (const Case& c : cases) {
    // Filters follow each other without EndFiltering, and each must start from all four rows: "b"
    // alone is followed by "a" and "d".
    list.Filter(c.genres, c.mediatype, -1, -1, -1, -1, c.artist, c.album);
    EXPECT_EQ(Titles(list), c.shown) << c.mediatype << " " << c.artist << " " << c.album;
    EXPECT_EQ(list.GetMainCursor(), -1);
  }
  list.EndFiltering();
  EXPECT_EQ(Titles(list), (Names{"a", "b", "c", "d"}));
}

TEST(ListFilterTest, FilterWhileSearchingSearchesTheFilteredLines) {
  CQZAbstractList list;
  TQZListElement lines[] = {FilterLine("red old", "1970", ""), FilterLine("red new", "2010", ""),
                            FilterLine("blue new", "2011", "")};
  for (TQZListElement& line : lines) list.AddLine(&line, -1);
  list.Search("red", 0, nullptr, 0, -1);
  // The filter reaches below the running search: "red old" fails the minimum year, "blue new"
  // passes it but stays hidden because it does not match "red".
  list.Filter(nullptr, -1, 2000, -1, -1, -1, "", "");
  EXPECT_EQ(Titles(list), Names{"red new"});
  list.EndSearching();  // the search backup holds the filtered lines only
  EXPECT_EQ(Titles(list), (Names{"red new", "blue new"}));
  list.Search("red", 0, nullptr, 0, -1);
  list.EndFiltering();  // the search runs again over every line
  EXPECT_EQ(Titles(list), (Names{"red old", "red new"}));
  EXPECT_EQ(list.IsSearching(), 1);
  EXPECT_EQ(list.IsFiltering(), 0);
  list.EndSearching();
  EXPECT_EQ(list.GetCount(), 3);
}

TEST(ListSortTest, CollationOrder) {
  struct Case {
    Names in;
    int ascending;
    Names out;
  };
  // Runs of digits compare by value, so 9 comes before 10 and 10 before 100, where a plain
  // character comparison would put "10 Track" first.
  const Case cases[] = {
      {{"10 Track", "9 Track", "100 Track"}, 1, {"9 Track", "10 Track", "100 Track"}},
      {{"10 Track", "9 Track", "100 Track"}, 0, {"100 Track", "10 Track", "9 Track"}},
      // Equal texts (case does not count) keep their order, in both directions.
      {{"ABC", "b", "abc", "Abc"}, 1, {"ABC", "abc", "Abc", "b"}},
      {{"ABC", "b", "abc", "Abc"}, 0, {"b", "ABC", "abc", "Abc"}},
      // Accents count: distinct, and next to each other.
      {{u8"ÉTÉ", "ETF", "ETE", "ETD"}, 1, {"ETD", "ETE", u8"ÉTÉ", "ETF"}},
      // Composed and decomposed forms are the same text.
      {{u8"e\u0301a", u8"éb", u8"éa"}, 1, {u8"e\u0301a", u8"éa", u8"éb"}},
      {{"b", "", "a"}, 1, {"", "a", "b"}},
  };
  for (const Case& c : cases) {
    CQZAbstractList list;
    AddTitles(list, c.in);
    list.Sort(kColumnTitle, c.ascending);
    EXPECT_EQ(Titles(list), c.out) << c.in[0] << " " << c.ascending;
    EXPECT_EQ(list.GetSortColumn(), kColumnTitle);
    // Sort takes 1 or 0, while the list reports the direction as 1 or -1 and the column indicator
    // as 1 or 2, with 0 left for a column that is not sorted by.
    EXPECT_EQ(list.GetSortDirection(), c.ascending ? 1 : -1);
    EXPECT_EQ(list.columns[kColumnTitle].sortIndicator, c.ascending ? 1 : 2);
  }
}

TEST(ListSortTest, LongTextsCompareWhole) {
  CQZAbstractList list;
  // The titles differ only in character 6001. A comparison that stopped at a shorter length would
  // find them equal and leave them in the order b, a, c.
  const std::string common(6000, 'x');
  AddTitles(list, {common + "b", common + "a", common + "c"});
  list.Sort(kColumnTitle, 1);
  EXPECT_EQ(Titles(list), (Names{common + "a", common + "b", common + "c"}));
}

TEST(ListSortTest, CursorsStayOnTheirLines) {
  struct Case {
    int main, next;
  };
  // The pairs cover two separate lines, both cursors on one line, and either or both unset. With
  // {0, 3} the main cursor starts on "e" at 0 and must end at 4, while the next cursor moves with
  // "b" from 3 to 1.
  for (const Case& c : {Case{0, 3}, Case{2, 2}, Case{-1, 1}, Case{4, -1}, Case{-1, -1}}) {
    CQZAbstractList list;
    AddTitles(list, {"e", "d", "c", "b", "a"});
    // The titles are read before sorting, because afterwards the same index names another line.
    const std::string mainTitle = TitleAt(list, c.main);
    const std::string nextTitle = TitleAt(list, c.next);
    list.SetMainCursor(c.main);
    list.SetNextCursor(c.next);
    list.Sort(kColumnTitle, 1);
    EXPECT_EQ(Titles(list), (Names{"a", "b", "c", "d", "e"}));
    EXPECT_EQ(TitleAt(list, list.GetMainCursor()), mainTitle) << c.main << " " << c.next;
    EXPECT_EQ(TitleAt(list, list.GetNextCursor()), nextTitle) << c.main << " " << c.next;
    EXPECT_EQ(list.GetMainCursor() == -1, c.main == -1);
    EXPECT_EQ(list.GetNextCursor() == -1, c.next == -1);
    for (int i = 0; i < list.GetCount(); ++i) EXPECT_EQ(list.GetLineStrings(i)->sortmark, 0);
  }
}

TEST(ListSortTest, ANewSortColumnTakesTheIndicatorAndAnEmptyListIsNotSorted) {
  CQZAbstractList list;
  // Sorting an empty list must not record a sort column, so it still reads -1.
  list.Sort(kColumnTitle, 1);
  EXPECT_EQ(list.GetSortColumn(), -1);
  AddTitles(list, {"b", "a"});
  list.Sort(kColumnTitle, 1);
  list.Sort(kColumnArtist, 0);
  EXPECT_EQ(list.columns[kColumnTitle].sortIndicator, 0);
  EXPECT_EQ(list.columns[kColumnArtist].sortIndicator, 2);
  EXPECT_EQ(Titles(list), (Names{"a", "b"}));  // equal artists keep their order
}

TEST(ListSortTest, SortAgreesWithTheComparisonObject) {
  // Random texts from a small alphabet with accents, digits, case and punctuation.
  const std::vector<std::string> pieces = {"a", "A", u8"á", "b", "B", "1", "2", "10",
                                           "9", " ", "-", u8"é", "e", u8"Ｅ", "z"};
  // A fixed seed, and plain remainders instead of a library distribution, give the same titles on
  // every platform, so a failure can be repeated.
  std::mt19937 random(11);
  Names titles;
  for (int i = 0; i < 400; ++i) {
    std::string title;
    const int length = 1 + static_cast<int>(random() % 6);
    for (int j = 0; j < length; ++j) title += pieces[random() % pieces.size()];
    titles.push_back(title);
  }
  for (int ascending : {1, 0}) {
    // Each direction begins with a fresh list in the original order, since the place of equal
    // titles depends on the order before the sort.
    CQZAbstractList list;
    AddTitles(list, titles);
    std::vector<TQZListElement*> expected;
    // Line pointers are collected, not titles. Many random titles compare equal, and only the
    // pointers show whether such lines kept their order.
    for (int i = 0; i < list.GetCount(); ++i) expected.push_back(list.GetLineStrings(i));
    std::stable_sort(expected.begin(), expected.end(),
                     CQZListCustomSort(&list, kColumnTitle, ascending ? 1 : -1));
    list.Sort(kColumnTitle, ascending);
    for (int i = 0; i < list.GetCount(); ++i) {
      ASSERT_EQ(list.GetLineStrings(i), expected[i]) << i << " " << ascending;
    }
  }
}

// A search over all lists: the searching list shows lines other lists own.
class SearchAllListsTest : public ::testing::Test {
 protected:
  SearchAllListsTest() {
    mine = new CQZAbstractList();
    other = new CQZAbstractList();
    history = new CQZAbstractList();
    AddTitles(*mine, {"mine red", "mine blue"});
    AddTitles(*other, {"other red", "other green", "other red two"});
    AddTitles(*history, {"history red"});
    // Slots 1 and 4 get no list, so a search over all five has to step over gaps. The history list
    // sits in slot 3, the one most tests tell the search to skip.
    slots[0].list = mine;
    slots[2].list = other;
    slots[3].list = history;
  }
  // A test that deletes a list itself must set the member to null, or it would be deleted a second
  // time here.
  ~SearchAllListsTest() override {
    delete mine;
    delete other;
    delete history;
  }

  TBrowserList slots[5];
  CQZAbstractList* mine;
  CQZAbstractList* other;
  CQZAbstractList* history;
};

TEST_F(SearchAllListsTest, ShowsMatchingLinesOfEveryListButTheSkippedOne) {
  // The arguments after the text turn on the search over all lists, give the slots and their
  // number, and name the slot to skip; -1 skips none. The searching list is in slot 0 as well, yet
  // its own match must appear only once.
  mine->Search("red", 1, slots, 5, 3);
  EXPECT_EQ(Titles(*mine), (Names{"mine red", "other red", "other red two"}));
  mine->Search("red", 1, slots, 5, -1);
  EXPECT_EQ(Titles(*mine), (Names{"mine red", "other red", "other red two", "history red"}));
  mine->EndSearching();
  EXPECT_EQ(Titles(*mine), (Names{"mine red", "mine blue"}));
  EXPECT_EQ(Titles(*other), (Names{"other red", "other green", "other red two"}));
}

TEST_F(SearchAllListsTest, TheOwnerRemovesClearsOrDeletesShownLines) {
  mine->Search("red", 1, slots, 5, 3);
  other->Remove(0, 0);  // "other red", shown by mine
  EXPECT_EQ(Titles(*other), (Names{"other green", "other red two"}));
  // Still there to be read (freed under the address sanitizer would fail here).
  EXPECT_EQ(Titles(*mine), (Names{"mine red", "other red", "other red two"}));
  other->Clear();
  EXPECT_EQ(Titles(*mine), (Names{"mine red", "other red", "other red two"}));

  AddTitles(*other, {"other red three"});
  // A new search rebuilds the view from what the owners hold now, so the removed and cleared lines
  // kept until here drop out and only "other red three" comes in.
  mine->Search("red", 1, slots, 5, 3);
  delete other;
  other = nullptr;
  // The slot is emptied together with the delete, so that nothing reaches the deleted list through
  // it.
  slots[2].list = nullptr;
  EXPECT_EQ(Titles(*mine), (Names{"mine red", "other red three"}));
  // Sorting reads the text of a line whose owner is already gone, so that line must still be
  // alive.
  mine->Sort(kColumnTitle, 0);
  EXPECT_EQ(Titles(*mine), (Names{"other red three", "mine red"}));
  mine->EndSearching();
  EXPECT_EQ(Titles(*mine), (Names{"mine red", "mine blue"}));
}

TEST_F(SearchAllListsTest, RemovingAForeignLineOnlyLeavesTheView) {
  mine->Search("red", 1, slots, 5, 3);
  mine->SetMainCursor(1);
  mine->Remove(-1, 1);  // "other red"; not deleted, its file not touched
  EXPECT_EQ(Titles(*mine), (Names{"mine red", "other red two"}));
  EXPECT_EQ(Titles(*other), (Names{"other red", "other green", "other red two"}));

  mine->Insert(1, 1);
  mine->Insert(0, 1);
  // Removing an own line is lasting: it goes from the list behind the search too, and EndSearching
  // then brings back only "mine blue".
  mine->Remove(0, 0);  // selected: "mine red" goes, "other red two" only leaves the view
  EXPECT_EQ(mine->GetCount(), 0);
  EXPECT_EQ(Titles(*other), (Names{"other red", "other green", "other red two"}));
  mine->EndSearching();
  EXPECT_EQ(Titles(*mine), Names{"mine blue"});

  mine->Search("red", 1, slots, 5, 3);
  EXPECT_EQ(Titles(*mine), (Names{"other red", "other red two"}));
  // Lines of missing files: the foreign ones only leave the view.
  EXPECT_EQ(mine->RemoveDeadFiles(), 2);
  // The two lines were counted as removed from the view, yet their owner still has all three.
  EXPECT_EQ(other->GetCount(), 3);
}

TEST_F(SearchAllListsTest, TheSearchingListIsDeletedOrClearedFirst) {
  mine->Search("red", 1, slots, 5, 3);
  // Clearing during a search also empties the list behind it. The next search therefore finds
  // nothing of its own, only the lines of the other list.
  mine->Clear();
  EXPECT_EQ(mine->GetCount(), 0);
  EXPECT_EQ(other->GetCount(), 3);
  mine->Search("red", 1, slots, 5, 3);
  EXPECT_EQ(Titles(*mine), (Names{"other red", "other red two"}));
  // Deleting the searching list while it shows foreign lines must not delete those; their owner
  // reads them next and then clears them itself.
  delete mine;
  mine = nullptr;
  slots[0].list = nullptr;
  EXPECT_EQ(Titles(*other), (Names{"other red", "other green", "other red two"}));
  other->Clear();
  EXPECT_EQ(other->GetCount(), 0);
}

TEST_F(SearchAllListsTest, FilterAndEndFilteringKeepTheSkippedListOut) {
  mine->Search("red", 1, slots, 5, 3);
  // Neither call is given the slots, so the search that runs again must use the skipped slot from
  // the Search call. Otherwise "history red" would show up.
  mine->Filter(nullptr, -1, -1, -1, -1, -1, "", "");
  EXPECT_EQ(Titles(*mine), (Names{"mine red", "other red", "other red two"}));
  mine->EndFiltering();
  EXPECT_EQ(Titles(*mine), (Names{"mine red", "other red", "other red two"}));
}

TEST_F(SearchAllListsTest, TheFilterOfTheSearchingListAppliesToOtherLists) {
  // "other red two" becomes a video, so the audio filter of the searching list keeps it out
  // although its text matches.
  other->GetLineStrings(2)->mediatype = kMediaTypeVideo;
  mine->Filter(nullptr, kMediaTypeAudio, -1, -1, -1, -1, "", "");
  mine->Search("red", 1, slots, 5, 3);
  EXPECT_EQ(Titles(*mine), (Names{"mine red", "other red"}));
  // Another list that is searching gives its whole backup.
  other->Search("green", 0, nullptr, 0, -1);
  // The other list shows only "other green" at this point, but "other red" is found as well.
  // "other red two" stays out, as the audio filter is still on.
  mine->Search("other", 1, slots, 5, 3);
  EXPECT_EQ(Titles(*mine), (Names{"other red", "other green"}));
}

}  // namespace
