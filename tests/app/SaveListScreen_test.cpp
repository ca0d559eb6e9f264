// Save list never replaces a list's file without the DJ's word, and what the DJ saved stays: the
// started program (default skin, its own seams, the toolkit's real save chooser and questions)
// on the 1440 x 900 test display with a real window manager (openbox). In the library's view the
// DJ clicks the skin's Save list button, types a playlist's name (letters a hand types without shift) into the chooser and presses
// Return: typed without ".twl" the program asks before it writes the file it adds ".twl" to,
// and Return there keeps the file; Yes replaces it. Typed with ".twl" the chooser itself asks.
// Either way the playlist of that file holds the songs saved from then on: the close writes them
// back, not the songs it held before, and the next start shows them. A list's name is its file
// before the close first writes it, and a file saved in the run is no new list's to take. Lists
// are made with the skin's New list button, renamed from the browser's own menu, named in the
// program's own entry and filled by dragging track lines onto them, all by hand.
#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <wx/dialog.h>

#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "app/MainFunctions.h"
#include "common/QZLanguages.h"
#include "fixtures/BrowserDragSteps.h"
#include "fixtures/InstallationRig.h"
#include "fixtures/ModalWindowSteps.h"
#include "fixtures/PluginMenuSteps.h"
#include "fixtures/SaveChooserSteps.h"
#include "fixtures/ScriptedUiHooks.h"
#include "fixtures/SkinnedWindows.h"
#include "fixtures/StartedProgramFixture.h"
#include "fixtures/StartedProgramSteps.h"
#include "fixtures/TempDir.h"
#include "gui/QZAbstractList.h"
#include "gui/QZBrowsingSystem.h"
#include "gui/QZCustomControl.h"
#include "gui/QZGuiCore.h"

namespace {

using kova::test::DjAtTheSaveDialogs;
using kova::test::ReadFileBytes;
using kova::test::WriteFileBytes;

// Bounds a hang, never a measure of speed.
constexpr int kPatienceMs = 60000;

std::string ListFile(const std::vector<std::string>& titles) {
  std::string file = "<?xml version=\"1.0\"?>\n<list version=\"100\">\n";
  for (const std::string& title : titles) file += "<song titl=\"" + title + "\" />\n";
  return file + "</list>\n";
}

// The titles of a list file as this program reads it back.
std::vector<std::string> TitlesInFile(const std::string& path) {
  CQZAbstractList list;
  if (list.LoadListContents(wxString::FromUTF8(path.c_str()), 1) != 1) return {"(unread)"};
  std::vector<std::string> titles;
  for (int i = 0; i < list.GetCount(); ++i) {
    titles.push_back(list.GetLineStrings(i)->columns[kColumnTitle].utf8_string());
  }
  return titles;
}

// The titles of the started program's playlist of that name; "(none)" without one.
std::vector<std::string> TitlesOfPlaylist(const std::string& name) {
  if (!browserInstance) return {"(no browser)"};
  for (const TBrowserList& slot : browserInstance->lists) {
    if (!slot.list || slot.list->name.utf8_string() != name) continue;
    std::vector<std::string> titles;
    for (int i = 0; i < slot.list->GetCount(); ++i) {
      titles.push_back(slot.list->GetLineStrings(i)->columns[kColumnTitle].utf8_string());
    }
    return titles;
  }
  return {"(none)"};
}

// The names of the started program's playlists, for a failure's message.
std::string PlaylistNames() {
  std::string names;
  if (!browserInstance) return names;
  for (const TBrowserList& slot : browserInstance->lists) {
    if (slot.list) names += "\"" + slot.list->name.utf8_string() + "\" ";
  }
  return names;
}

const std::vector<std::string> kLibrary = {"Deep One", "Deep Two", "Deep Three"};
const std::vector<std::string> kWarm = {"a", "b"};
const std::vector<std::string> kCool = {"c"};

class SaveListScreen : public kova::test::StartedProgramFixtureWith<kova::test::ToolkitDialogs> {
 protected:
  void SetUpTheProgram() override {
    if (!RunAWindowManager()) GTEST_SKIP() << "no window manager (openbox) to run";
    // An earlier run left the library and two playlists of the DJ's.
    WriteFileBytes(env_.dataFile("Database/lists.twx"),
                   "<?xml version=\"1.0\"?>\n<lists version=\"100\">\n"
                   "<list name=\"Music\" type=\"1\" />\n<list name=\"warm\" type=\"0\" />\n"
                   "<list name=\"cool\" type=\"0\" />\n</lists>\n");
    WriteFileBytes(env_.dataFile("Database/Music.twl"), ListFile(kLibrary));
    WriteFileBytes(env_.dataFile("Playlists/warm.twl"), ListFile(kWarm));
    WriteFileBytes(env_.dataFile("Playlists/cool.twl"), ListFile(kCool));
    ASSERT_TRUE(StartTheProgram());
    kova::test::WaitUntilTheMainWindowStaysPut();
    ASSERT_EQ(TitlesOfPlaylist("warm"), kWarm);
  }

  // A real click in the middle of the skin's Save list button, with the DJ's hands at the
  // dialogs it brings up; returns once they have begun and every dialog has gone again.
  void ClickSaveList(const DjAtTheSaveDialogs& dj) {
    auto* button = kova::test::Control<QZCustomControl>("list_saveas");
    ASSERT_NE(button, nullptr);
    ASSERT_TRUE(button->IsShownOnScreen());
    kova::test::RealClickInTheMiddle(button);
    ASSERT_TRUE(kova::test::PumpUntil([&] { return dj.typing(); }, kPatienceMs))
        << "no chooser came for the name; " << DjAtTheSaveDialogs::Describe();
    ASSERT_TRUE(kova::test::PumpUntil(
        [] { return !kova::test::ShownChooser() && !kova::test::ShownQuestion(); }, kPatienceMs))
        << DjAtTheSaveDialogs::Describe();
  }

  std::string Playlist(const char* name) { return env_.dataFile(std::string("Playlists/") + name); }

  static CQZPlaylist* MainView() {
    return dynamic_cast<CQZPlaylist*>(QZBaseWindow::Controls[kQZControlPlaylist]);
  }

  // The browser's displayed row of the playlist of that caption; -1 without one.
  static int RowOf(const std::string& caption) {
    CQZBrowser* browser = browserInstance;
    if (!browser) return -1;
    browser->RebuildDisplayedRows();
    for (size_t r = 0; r < browser->displayed.size(); ++r) {
      const TBrowserLine& line = browser->flat[browser->displayed[r]].line;
      if (line.type == kNodePlaylist && line.caption.utf8_string() == caption) {
        return static_cast<int>(r);
      }
    }
    return -1;
  }
  static int RowY(int row) {
    return browserInstance->GetRowPitch() * row + browserInstance->GetTopMargin() + 3;
  }

  // Letters, spaces, commas and semicolons typed into the dialog that has the keyboard, and
  // Return.
  static void Type(const std::string& text) {
    for (const char c : text) kova::test::RealChar(c);
    kova::test::RealChar(WXK_RETURN);
  }

  // The DJ clicks the playlist's row in the browser, and the track list shows it.
  void ShowList(const std::string& caption) {
    const int row = RowOf(caption);
    ASSERT_GE(row, 0) << caption << " among " << PlaylistNames();
    kova::test::RealClick(browserInstance, 60, RowY(row));
    ASSERT_TRUE(kova::test::PumpUntil(
        [&] {
          CQZAbstractList* shown = MainView() ? MainView()->GetCurrentList() : nullptr;
          return shown && shown->name.utf8_string() == caption;
        },
        kPatienceMs))
        << "the track list does not show " << caption;
    kova::test::WaitForTheNextFrame(MainView());
  }

  // A click on the skin's New list button and the name typed into the program's own entry.
  void MakeList(const std::string& typed) {
    kova::test::HandsAtTheNextDialog name([&typed](wxDialog* entry) {
      Type(typed);
      EXPECT_TRUE(kova::test::PumpUntil([entry] { return !entry->IsModal(); }, kPatienceMs))
          << "Return did not take the name";
    });
    auto* make = kova::test::Control<QZCustomControl>("list_new");
    ASSERT_NE(make, nullptr);
    kova::test::RealClickInTheMiddle(make);
    ASSERT_TRUE(kova::test::PumpUntil([&] { return name.done(); }, kPatienceMs))
        << "no name entry";
  }

  // The DJ right-clicks the playlist's row, chooses Rename with the mouse in the toolkit's
  // menu and types the new name into the entry that comes.
  void RenameList(const std::string& caption, const std::string& typed) {
    const int row = RowOf(caption);
    ASSERT_GE(row, 0) << caption << " among " << PlaylistNames();
    kova::test::HandsAtTheNextDialog name([&typed](wxDialog* entry) {
      Type(typed);
      EXPECT_TRUE(kova::test::PumpUntil([entry] { return !entry->IsModal(); }, kPatienceMs))
          << "Return did not take the name";
    });
    kova::test::MouseForTheMenu mouse(GetTextByName("txt_menu_renameplaylist"), kPatienceMs);
    kova::test::RealClick(browserInstance, 60, RowY(row), 3);
    ASSERT_TRUE(kova::test::PumpUntil([&] { return name.done(); }, kPatienceMs))
        << "no name entry came; the menu was " << (mouse.clicked() ? "" : "not ") << "clicked";
  }

  // The track list's line from dragged by hand onto the playlist of that caption, which takes
  // it.
  void DragLineOnto(int from, const std::string& caption) {
    const int row = RowOf(caption);
    ASSERT_GE(row, 0) << caption << " among " << PlaylistNames();
    const size_t before = TitlesOfPlaylist(caption).size();
    ASSERT_TRUE(kova::test::DragTrackLineOntoBrowserRow(MainView(), from, browserInstance, row));
    ASSERT_TRUE(kova::test::PumpUntil(
        [&] { return TitlesOfPlaylist(caption).size() == before + 1; }, kPatienceMs))
        << caption << " did not take the line";
  }

  // The program closed as every started program's close is, yes to its question; the boxes
  // that said the files it could not save.
  std::vector<wxString> CloseTellingNotSaved() {
    kova::test::ScriptedUiHooks closing;
    kova::test::CloseStartedApplication(closing);
    std::vector<wxString> told;
    const wxString heading = GetTextByName("txt_stores_not_saved");
    for (const auto& call : closing.MessageBoxCalls()) {
      if (call.message.StartsWith(heading)) told.push_back(call.message);
    }
    return told;
  }

  // The files of the playlists folder.
  std::set<std::string> PlaylistFiles() {
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(env_.dataFile("Playlists"))) {
      names.insert(entry.path().filename().string());
    }
    return names;
  }
};

const std::vector<std::string> kNone = {"(none)"};

TEST_F(SaveListScreen, ReplacingAListsFileAsksFirstAndWhatTheDjSavedStays) {
  const std::string warm = Playlist("warm.twl");
  const std::string warmBytes = ReadFileBytes(warm);

  // "warm", Return at the question: its default keeps the file.
  {
    DjAtTheSaveDialogs dj("warm", DjAtTheSaveDialogs::Answer::kReturn);
    ASSERT_NO_FATAL_FAILURE(ClickSaveList(dj));
    EXPECT_EQ(dj.nameAtReturn, "warm");
    ASSERT_TRUE(dj.asked) << "no question came after the chooser; warm.twl now holds "
                          << testing::PrintToString(TitlesInFile(warm)) << "; " << dj.found();
    EXPECT_NE(dj.question.find("warm.twl"), std::string::npos) << dj.question;
    EXPECT_EQ(dj.questionTitle, GetTextByName("txt_saveas_list_title").utf8_string());
    EXPECT_TRUE(dj.noIsTheDefault) << "Return must not replace the file";
    EXPECT_EQ(dj.moreQuestions, 0);
  }
  EXPECT_EQ(ReadFileBytes(warm), warmBytes) << "No keeps the file as it was";
  EXPECT_EQ(TitlesOfPlaylist("warm"), kWarm);

  // "warm", a click on Yes: the file holds the library's songs, and so does the playlist.
  {
    DjAtTheSaveDialogs dj("warm", DjAtTheSaveDialogs::Answer::kClickYes);
    ASSERT_NO_FATAL_FAILURE(ClickSaveList(dj));
    ASSERT_TRUE(dj.asked) << dj.found();
    EXPECT_EQ(dj.moreQuestions, 0);
  }
  EXPECT_EQ(TitlesInFile(warm), kLibrary);
  EXPECT_EQ(TitlesOfPlaylist("warm"), kLibrary) << "the playlist shows what its file holds";

  // "cool.twl": the chooser asks itself, once, and Replace replaces.
  const std::string cool = Playlist("cool.twl");
  {
    DjAtTheSaveDialogs dj("cool.twl", DjAtTheSaveDialogs::Answer::kClickYes);
    ASSERT_NO_FATAL_FAILURE(ClickSaveList(dj));
    ASSERT_TRUE(dj.asked) << "the chooser asks about the name typed; " << dj.found();
    EXPECT_NE(dj.question.find("cool.twl"), std::string::npos) << dj.question;
    EXPECT_EQ(dj.moreQuestions, 0) << "asked twice about one file";
  }
  EXPECT_EQ(TitlesInFile(cool), kLibrary);
  EXPECT_EQ(TitlesOfPlaylist("cool"), kLibrary);

  // The close writes back what the DJ saved, and the next start shows it.
  CloseTheProgram();
  ASSERT_EQ(MainFrame, nullptr);
  EXPECT_EQ(TitlesInFile(warm), kLibrary) << "the close undid the DJ's save";
  EXPECT_EQ(TitlesInFile(cool), kLibrary) << "the close undid the DJ's save";
  ASSERT_TRUE(StartTheProgram());
  EXPECT_EQ(TitlesOfPlaylist("warm"), kLibrary);
  EXPECT_EQ(TitlesOfPlaylist("cool"), kLibrary);
  EXPECT_EQ(TitlesOfPlaylist("Music"), kLibrary);
}

// The DJ deletes the playlist "warm" with the skin's Delete list button and Yes in the toolkit's
// own question, then makes a new list with the skin's New list button and types "warm" into the
// program's own name entry: the file the deleted list left behind is taken, so the new list takes
// a number, and the old file keeps its songs through the close.
TEST_F(SaveListScreen, ANameADeletedListLeftIsTypedAgainThroughTheRealBoxesAndTakesANumber) {
  const std::string warm = Playlist("warm.twl");
  CQZBrowser* browser = browserInstance;
  ASSERT_NE(browser, nullptr);
  int row = -1;
  for (size_t r = 0; r < browser->displayed.size() && row < 0; ++r) {
    if (browser->flat[browser->displayed[r]].line.caption == "warm") row = static_cast<int>(r);
  }
  ASSERT_GE(row, 0) << "the browser shows the playlist";
  const int y = browser->GetRowPitch() * row + browser->GetTopMargin() + 3;
  kova::test::RealClick(browser, 60, y);
  ASSERT_TRUE(kova::test::PumpUntil([&] { return browser->cursorRow == row; }, kPatienceMs))
      << "the click chose the playlist's row";

  kova::test::HandsAtTheNextModalWindow yes([](GtkWidget* question) {
    EXPECT_TRUE(kova::test::ClickTheAnswer(question, GTK_RESPONSE_YES));
  });
  auto* remove = kova::test::Control<QZCustomControl>("list_delete");
  ASSERT_NE(remove, nullptr);
  kova::test::RealClickInTheMiddle(remove);
  ASSERT_TRUE(kova::test::PumpUntil([&] { return yes.done(); }, kPatienceMs)) << "no question came";
  ASSERT_TRUE(kova::test::PumpUntil(
      [] { return TitlesOfPlaylist("warm") == std::vector<std::string>{"(none)"}; }, kPatienceMs))
      << "the playlist was not deleted";

  kova::test::HandsAtTheNextDialog name([](wxDialog* entry) {
    for (const int letter : {'w', 'a', 'r', 'm'}) kova::test::RealChar(letter);
    kova::test::RealChar(WXK_RETURN);
    EXPECT_TRUE(kova::test::PumpUntil([entry] { return !entry->IsModal(); }, kPatienceMs))
        << "Return did not take the name";
  });
  auto* make = kova::test::Control<QZCustomControl>("list_new");
  ASSERT_NE(make, nullptr);
  kova::test::RealClickInTheMiddle(make);
  ASSERT_TRUE(kova::test::PumpUntil([&] { return name.done(); }, kPatienceMs)) << "no name entry";
  ASSERT_TRUE(kova::test::PumpUntil(
      [] { return TitlesOfPlaylist("warm (2)") != std::vector<std::string>{"(none)"}; },
      kPatienceMs))
      << "the new list did not take a number: the lists are " << PlaylistNames();
  EXPECT_EQ(TitlesOfPlaylist("warm"), std::vector<std::string>{"(none)"});
  EXPECT_EQ(TitlesInFile(warm), kWarm);

  CloseTheProgram();
  ASSERT_EQ(MainFrame, nullptr);
  EXPECT_EQ(TitlesInFile(warm), kWarm) << "the file the deleted list left keeps its songs";
}

// The DJ makes the list "party" and drags song a onto it; the close has not written its file
// yet. Then the DJ shows "cool", presses Save list and types "party": the program asks as for a
// file that is there, No the default. Return keeps both lists and the disk as they were; Yes
// gives "party" cool's songs, which the close keeps and the next start shows.
TEST_F(SaveListScreen, ANameAListHoldsIsAskedAboutBeforeItsFileIsWritten) {
  const std::string party = Playlist("party.twl");
  ASSERT_NO_FATAL_FAILURE(MakeList("party"));
  ASSERT_TRUE(kova::test::PumpUntil([] { return RowOf("party") >= 0; }, kPatienceMs))
      << PlaylistNames();
  ASSERT_NO_FATAL_FAILURE(ShowList("warm"));
  ASSERT_NO_FATAL_FAILURE(DragLineOnto(0, "party"));
  ASSERT_EQ(TitlesOfPlaylist("party"), std::vector<std::string>{"a"});
  ASSERT_FALSE(std::filesystem::exists(party));
  ASSERT_NO_FATAL_FAILURE(ShowList("cool"));

  {
    DjAtTheSaveDialogs dj("party", DjAtTheSaveDialogs::Answer::kReturn);
    ASSERT_NO_FATAL_FAILURE(ClickSaveList(dj));
    ASSERT_TRUE(dj.asked) << "the list's songs were taken without a question: party shows "
                          << testing::PrintToString(TitlesOfPlaylist("party")) << "; "
                          << dj.found();
    EXPECT_NE(dj.question.find("party.twl"), std::string::npos) << dj.question;
    EXPECT_EQ(dj.questionTitle, GetTextByName("txt_saveas_list_title").utf8_string());
    EXPECT_TRUE(dj.noIsTheDefault) << "Return must not give the list other songs";
    EXPECT_EQ(dj.moreQuestions, 0);
  }
  EXPECT_EQ(TitlesOfPlaylist("party"), std::vector<std::string>{"a"}) << "No keeps its songs";
  EXPECT_EQ(TitlesOfPlaylist("cool"), kCool);
  EXPECT_FALSE(std::filesystem::exists(party)) << "No writes nothing";

  {
    DjAtTheSaveDialogs dj("party", DjAtTheSaveDialogs::Answer::kClickYes);
    ASSERT_NO_FATAL_FAILURE(ClickSaveList(dj));
    ASSERT_TRUE(dj.asked) << dj.found();
    EXPECT_EQ(dj.moreQuestions, 0);
  }
  EXPECT_EQ(TitlesInFile(party), kCool);
  EXPECT_EQ(TitlesOfPlaylist("party"), kCool) << "the list shows what the DJ saved into it";

  const std::vector<wxString> notSaved = CloseTellingNotSaved();
  ASSERT_EQ(MainFrame, nullptr);
  EXPECT_EQ(notSaved, std::vector<wxString>{});
  EXPECT_EQ(TitlesInFile(party), kCool);
  ASSERT_TRUE(StartTheProgram());
  EXPECT_EQ(TitlesOfPlaylist("party"), kCool);
  EXPECT_EQ(TitlesOfPlaylist("cool"), kCool);
  EXPECT_EQ(TitlesOfPlaylist("warm"), kWarm);
}

// The DJ saves "cool" as "fest", a file no list has; the program asks nothing. A list made
// afterwards under that name takes a number and its own file: the close writes it without a
// word, the saved file keeps cool's songs, and the next start shows the new list with the song
// dragged onto it.
TEST_F(SaveListScreen, AFileSavedInThisRunIsTakenByNoNewList) {
  const std::string fest = Playlist("fest.twl");
  ASSERT_NO_FATAL_FAILURE(ShowList("cool"));
  {
    DjAtTheSaveDialogs dj("fest", DjAtTheSaveDialogs::Answer::kReturn);
    ASSERT_NO_FATAL_FAILURE(ClickSaveList(dj));
    EXPECT_FALSE(dj.asked) << "a new file is asked about: " << dj.question;
  }
  ASSERT_EQ(TitlesInFile(fest), kCool);

  ASSERT_NO_FATAL_FAILURE(MakeList("fest"));
  ASSERT_TRUE(kova::test::PumpUntil([] { return RowOf("fest (2)") >= 0; }, kPatienceMs))
      << "the new list took the saved file's name: the lists are " << PlaylistNames();
  EXPECT_LT(RowOf("fest"), 0);
  ASSERT_NO_FATAL_FAILURE(ShowList("warm"));
  ASSERT_NO_FATAL_FAILURE(DragLineOnto(0, "fest (2)"));

  const std::vector<wxString> notSaved = CloseTellingNotSaved();
  ASSERT_EQ(MainFrame, nullptr);
  EXPECT_EQ(notSaved, std::vector<wxString>{});
  EXPECT_EQ(TitlesInFile(fest), kCool) << "the saved file keeps what the DJ saved";
  EXPECT_EQ(TitlesInFile(Playlist("fest (2).twl")), std::vector<std::string>{"a"});
  ASSERT_TRUE(StartTheProgram());
  EXPECT_EQ(TitlesOfPlaylist("fest (2)"), std::vector<std::string>{"a"});
  EXPECT_EQ(TitlesOfPlaylist("fest"), kNone);
}

// The DJ renames "warm" to "hot" and back to "warm" through the browser's own menu and the
// program's own entry: the list has its name again, not a number, and keeps its file. The
// close writes no other file, and the next start shows the list with its songs.
TEST_F(SaveListScreen, AListRenamedAndBackKeepsItsNameAndItsFile) {
  ASSERT_NO_FATAL_FAILURE(RenameList("warm", "hot"));
  ASSERT_TRUE(kova::test::PumpUntil([] { return RowOf("hot") >= 0; }, kPatienceMs))
      << PlaylistNames();
  ASSERT_NO_FATAL_FAILURE(RenameList("hot", "warm"));
  ASSERT_TRUE(kova::test::PumpUntil([] { return RowOf("hot") < 0; }, kPatienceMs));
  EXPECT_EQ(TitlesOfPlaylist("warm"), kWarm) << "the lists are " << PlaylistNames();

  const std::vector<wxString> notSaved = CloseTellingNotSaved();
  ASSERT_EQ(MainFrame, nullptr);
  EXPECT_EQ(notSaved, std::vector<wxString>{});
  EXPECT_EQ(PlaylistFiles(), (std::set<std::string>{"cool.twl", "warm.twl"}))
      << "a file left behind";
  EXPECT_EQ(TitlesInFile(Playlist("warm.twl")), kWarm);
  ASSERT_TRUE(StartTheProgram());
  EXPECT_EQ(TitlesOfPlaylist("warm"), kWarm) << "the lists are " << PlaylistNames();
}

// A list renamed in this run and a list made in it, whose names are not their files' names,
// each find a file at the close that the run never read (put there meanwhile): the close's
// message names each by the name the DJ gave it, beside its file.
TEST_F(SaveListScreen, TheCloseNamesListsOfThisRunByTheNamesTheDjGave) {
  ASSERT_NO_FATAL_FAILURE(RenameList("cool", "late, late"));
  ASSERT_NO_FATAL_FAILURE(MakeList("new;one"));
  ASSERT_TRUE(kova::test::PumpUntil(
      [] { return RowOf("late, late") >= 0 && RowOf("new;one") >= 0; }, kPatienceMs))
      << PlaylistNames();
  const std::string renamed = Playlist("late_ late.twl");
  const std::string made = Playlist("new_one.twl");
  for (const std::string& file : {renamed, made}) WriteFileBytes(file, ListFile({"x"}));

  const std::vector<wxString> notSaved = CloseTellingNotSaved();
  ASSERT_EQ(MainFrame, nullptr);
  ASSERT_EQ(notSaved.size(), 1u);
  for (const auto& [name, file] :
       {std::pair<const char*, std::string>{"late, late", renamed}, {"new;one", made}}) {
    const wxString line =
        SubstituteLanguageValue(GetTextByName("txt_store_list_file"), name) + " " +
        wxString::FromUTF8(file.c_str());
    EXPECT_NE(notSaved.front().Find("\n" + line), wxNOT_FOUND)
        << "no line " << line << " in:\n"
        << notSaved.front();
  }
  EXPECT_EQ(TitlesInFile(renamed), std::vector<std::string>{"x"});
  EXPECT_EQ(TitlesInFile(made), std::vector<std::string>{"x"});
}

}  // namespace
