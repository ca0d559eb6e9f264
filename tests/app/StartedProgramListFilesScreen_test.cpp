// The started program and its list files, as a DJ meets them: a library file that cannot be
// read is kept aside and reported, and the songs added afterwards are there after the close;
// music files whose names hold bytes XML cannot carry come back by the same names after a
// restart. Songs come in through the add dialog the program opens at a start with an empty
// library; its buttons are pressed through the display server.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>
#include <libxml/parser.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "app/MainFunctions.h"
#include "app/Tarnvale_wdr.h"
#include "common/QZActions.h"
#include "common/QZFileSystem.h"
#include "common/QZLanguages.h"
#include "common/QZStore.h"
#include "fixtures/BrowserDragSteps.h"
#include "fixtures/FatStickRig.h"
#include "fixtures/LongNames.h"
#include "fixtures/MustComeBack.h"
#include "fixtures/ScriptedUiHooks.h"
#include "fixtures/ServerInput.h"
#include "fixtures/SkinnedWindows.h"
#include "fixtures/StartedProgramFixture.h"
#include "fixtures/TaggedFiles.h"
#include "fixtures/TempDir.h"
#include "gui/QZAbstractList.h"
#include "gui/QZBrowsingSystem.h"
#include "gui/QZGuiCore.h"
#include "platform/UiHooks.h"

namespace {

namespace fs = std::filesystem;
using kova::test::ReadFileBytes;

CQZPlaylist* MainView() {
  return dynamic_cast<CQZPlaylist*>(QZBaseWindow::Controls[kQZControlPlaylist]);
}

class StartedProgramListFilesScreen
    : public kova::test::StartedProgramFixtureWith<kova::test::RealDragHooks> {
 protected:
  void Start() { ASSERT_TRUE(StartTheProgram()); }
  void Stop() { CloseTheProgram(); }

  // The DJ right-clicks the browser's row and chooses the entry of its menu whose text has
  // the language id entry; what the entry asks is answered as queued before.
  void ChooseFromTheMenuOfRow(CQZBrowser* browser, int row, const char* entry) {
    const int y = browser->GetRowPitch() * row + browser->GetTopMargin() + 3;
    const size_t menusBefore = hooks_.PopupMenuCalls().size();
    kova::test::RealClick(browser, 60, y, 3);
    ASSERT_TRUE(
        kova::test::PumpUntil([&] { return hooks_.PopupMenuCalls().size() > menusBefore; }));
    wxString label = GetTextByName(entry);
    if (label.empty()) label = entry;
    const auto menu = hooks_.PopupMenuCalls().back();
    int chosen = -1;
    for (size_t i = 0; i < menu.labels.size(); ++i) {
      if (menu.labels[i] == label) chosen = menu.ids[i];
    }
    ASSERT_NE(chosen, -1) << "the row's menu offers " << entry;
    hooks_.QueueMenuChoice(chosen);
    // A little beside the first click, as a hand comes back to the row: the toolkit takes no
    // double click of the two, so there is no double-click time to wait out.
    kova::test::RealClick(browser, 80, y, 3);
  }
  // The same, typing name into the box the entry opens.
  void ChooseFromTheMenuOfRowAndType(CQZBrowser* browser, int row, const char* entry,
                                     const wxString& name) {
    const size_t entriesBefore = hooks_.TextEntryCalls().size();
    hooks_.QueueTextAnswer(true, name);
    ChooseFromTheMenuOfRow(browser, row, entry);
    ASSERT_TRUE(kova::test::PumpUntil(
        [&] { return hooks_.TextEntryCalls().size() == entriesBefore + 1; }));
  }
  // Delete list from the playlist's menu, and Yes to the question it asks.
  void DeletePlaylistOfRow(CQZBrowser* browser, int row) {
    const size_t questionsBefore = hooks_.MessageBoxCalls().size();
    hooks_.QueueAnswer(wxYES);
    ChooseFromTheMenuOfRow(browser, row, "txt_menu_deleteplaylist");
    ASSERT_TRUE(kova::test::PumpUntil(
        [&] { return hooks_.MessageBoxCalls().size() == questionsBefore + 1; }));
  }
  void MakePlaylistFromTheMenuOfRow(CQZBrowser* browser, int row, const wxString& name) {
    ChooseFromTheMenuOfRowAndType(browser, row, "txt_menu_newplaylist", name);
  }

  // What the DJ does in the add dialog that a start with an empty library opens: a real
  // click on one of its buttons, the file or folder chooser answered with paths.
  // toldBeforeTheDialog_ takes the number of notices of a kept-aside library shown by then.
  void AnswerTheStartAddDialog(int button, const std::vector<std::string>& paths) {
    std::vector<wxString> chosen;
    for (const std::string& p : paths) chosen.push_back(PathFromFileSystemBytes(p));
    hooks_.QueueFileChoice(true, chosen);
    hooks_.QueueDialogAction([this, button](wxDialog* dialog) {
      dialog->CallAfter([dialog, button] {
        wxWindow* control = dialog->FindWindow(button);
        EXPECT_NE(control, nullptr);
        if (control) {
          const wxSize size = control->GetClientSize();
          kova::test::RealClick(control, size.x / 2, size.y / 2);
          // The button's handler closes the dialog: a click still on its way when the
          // dialog is ended here would reach a dialog that no longer asks anything.
          kova::test::PumpUntil([dialog] { return !dialog->IsModal(); });
        }
        if (dialog->IsModal()) dialog->EndModal(wxID_CANCEL);
      });
      toldBeforeTheDialog_ = MessagesNaming("Database.twl.damaged-").size();
      return dialog->ShowModal();
    });
  }

  // Every dialog of the program's own run so far, answered or not: the add dialog is the
  // only one these runs meet, and a start that opens it needlessly counts too.
  int AddDialogsRun() const { return static_cast<int>(hooks_.ModalDialogCalls().size()); }

  // The main list once the list worker has taken count songs (bounded wait).
  CQZAbstractList* MainListWith(int count) {
    CQZPlaylist* view = MainView();
    EXPECT_NE(view, nullptr);
    if (!view) return nullptr;
    CQZAbstractList* list = view->GetCurrentList();
    EXPECT_NE(list, nullptr);
    if (!list) return nullptr;
    EXPECT_TRUE(kova::test::PumpUntil([&] { return list->GetCount() >= count; }));
    kova::test::PumpUntil([] { return false; }, 200);  // a while in which no more may arrive
    return list;
  }

  // The messages shown that speak of file.
  std::vector<wxString> MessagesNaming(const std::string& file) {
    std::vector<wxString> found;
    for (const auto& call : hooks_.MessageBoxCalls()) {
      if (call.message.Find(wxString::FromUTF8(file.c_str())) != wxNOT_FOUND) {
        found.push_back(call.message);
      }
    }
    return found;
  }

  // The file names of a list file as this program reads it back.
  static std::vector<wxString> FileNamesIn(const std::string& listFile) {
    CQZAbstractList list;
    EXPECT_EQ(list.LoadListContents(PathFromFileSystemBytes(listFile), 1), 1) << listFile;
    std::vector<wxString> names;
    for (int i = 0; i < list.GetCount(); ++i) {
      names.push_back(list.GetLineStrings(i)->columns[kColumnFileName]);
    }
    return names;
  }

  // Starts the program on a library of songs songs and waits until its track list and
  // browser show and stay in place.
  void StartWithTheLibraryShown(int songs) {
    Start();
    CQZBrowser* browser =
        dynamic_cast<CQZBrowser*>(QZBaseWindow::Controls[kQZControlBrowser]);
    ASSERT_NE(browser, nullptr);
    ASSERT_NE(MainListWith(songs), nullptr);
    ASSERT_TRUE(kova::test::PumpUntil(
        [&] { return browser->IsShownOnScreen() && MainView()->IsShownOnScreen(); }));
    kova::test::WaitUntilTheMainWindowStaysPut();
    kova::test::WaitForTheNextFrame(MainView());
  }

  // The DJ clicks the library in the browser and drags its track line onto the playlist
  // named name; the list takes it.
  void DragLibraryLineOnto(int line, const wxString& name) {
    CQZBrowser* browser =
        dynamic_cast<CQZBrowser*>(QZBaseWindow::Controls[kQZControlBrowser]);
    ASSERT_NE(browser, nullptr);
    browser->RebuildDisplayedRows();
    const int libraryRow = browser->DisplayedRowOfNode(browser->databaseNode);
    kova::test::RealClick(browser, 60,
                          browser->GetRowPitch() * libraryRow + browser->GetTopMargin() + 3);
    ASSERT_TRUE(kova::test::PumpUntil([&] {
      return MainView()->GetCurrentList() == browser->lists[browser->databaseSlot].list;
    }));
    kova::test::WaitForTheNextFrame(MainView());
    CQZAbstractList* list = nullptr;
    int row = -1;
    for (int r = 0; r < static_cast<int>(browser->displayed.size()); ++r) {
      const TBrowserLine& shown = browser->flat[browser->displayed[r]].line;
      if (shown.type == kNodePlaylist && shown.caption == name) {
        row = r;
        list = shown.listSlot >= 0 ? browser->lists[shown.listSlot].list : nullptr;
      }
    }
    ASSERT_NE(list, nullptr) << name;
    const int before = list->GetCount();
    ASSERT_TRUE(kova::test::DragTrackLineOntoBrowserRow(MainView(), line, browser, row));
    ASSERT_TRUE(kova::test::PumpUntil([&] { return list->GetCount() == before + 1; }));
  }
  // New list from the browser's menu of the lists' own row, named name.
  void MakePlaylistNamed(const wxString& name) {
    CQZBrowser* browser =
        dynamic_cast<CQZBrowser*>(QZBaseWindow::Controls[kQZControlBrowser]);
    ASSERT_NE(browser, nullptr);
    browser->RebuildDisplayedRows();
    MakePlaylistFromTheMenuOfRow(browser, browser->DisplayedRowOfNode(browser->listsNode), name);
  }

  kova::test::TempDir music_;
  size_t toldBeforeTheDialog_ = 0;
};

TEST_F(StartedProgramListFilesScreen, ALibraryFileCutInHalfIsKeptAsideReportedAndReplacedAtTheClose) {
  const std::string first = music_.file("A - First.wav");
  const std::string second = music_.file("B - Second.wav");
  ASSERT_TRUE(kova::test::MakeUntaggedAudio(first));
  ASSERT_TRUE(kova::test::MakeUntaggedAudio(second));
  const std::string library = env_.dataFile("Database/Database.twl");

  // A first run fills the library and writes it at the close.
  AnswerTheStartAddDialog(ID_ADD_FILES, {first});
  Start();
  ASSERT_EQ(AddDialogsRun(), 1);
  CQZAbstractList* list = MainListWith(1);
  ASSERT_NE(list, nullptr);
  ASSERT_EQ(list->GetCount(), 1);
  Stop();
  const std::string whole = ReadFileBytes(library);
  ASSERT_NE(whole.find("First.wav"), std::string::npos) << whole;

  // The file is cut in half (a crash of the machine while it was written elsewhere).
  const std::string half = whole.substr(0, whole.size() / 2);
  {
    std::FILE* cut = std::fopen(library.c_str(), "wb");
    ASSERT_NE(cut, nullptr);
    std::fwrite(half.data(), 1, half.size(), cut);
    std::fclose(cut);
  }

  // The next start tells the DJ once, finds an empty library and opens the add dialog.
  const std::string aside = library + ".damaged-1";
  AnswerTheStartAddDialog(ID_ADD_FILES, {second});
  Start();
  EXPECT_EQ(toldBeforeTheDialog_, 1u) << "the DJ learns why the library is empty first";
  EXPECT_EQ(AddDialogsRun(), 2);
  list = MainListWith(1);
  ASSERT_NE(list, nullptr);
  EXPECT_EQ(list->GetCount(), 1);
  EXPECT_EQ(ReadFileBytes(aside), half) << "the damaged file is kept as it was";
  EXPECT_EQ(MessagesNaming(aside).size(), 1u) << "the DJ is told once where it went";
  Stop();

  // The close wrote the new library: the song added in this run is in it.
  EXPECT_EQ(FileNamesIn(library), std::vector<wxString>{PathFromFileSystemBytes(second)});
  EXPECT_EQ(ReadFileBytes(aside), half);
  EXPECT_FALSE(fs::exists(library + ".damaged-2"));

  // And the start after that reads it without a word.
  const size_t messages = hooks_.MessageBoxCalls().size();
  Start();
  list = MainListWith(1);
  ASSERT_NE(list, nullptr);
  EXPECT_EQ(list->GetCount(), 1);
  EXPECT_EQ(AddDialogsRun(), 2) << "a library with songs opens no add dialog";
  Stop();
  for (size_t i = messages; i < hooks_.MessageBoxCalls().size(); ++i) {
    EXPECT_EQ(hooks_.MessageBoxCalls()[i].message.Find("could not be read"), wxNOT_FOUND)
        << hooks_.MessageBoxCalls()[i].message;
  }
}

// A list file as the program's own list writer writes it, one song per path.
void WriteListFile(const std::string& file, const std::vector<std::string>& songs) {
  CQZAbstractList list;
  for (size_t i = 0; i < songs.size(); ++i) {
    TQZListElement line;
    line.columns[kColumnTitle] = wxString::Format("Song %d", static_cast<int>(i + 1));
    line.columns[kColumnFileName] = PathFromFileSystemBytes(songs[i]);
    list.AddLine(&line, -1);
  }
  ASSERT_EQ(list.SaveListContents(PathFromFileSystemBytes(file), 0), 1);
}

// A playlist of an earlier run: its name and its songs.
struct EarlierPlaylist {
  std::string name;
  std::vector<std::string> songs;
};

// A data folder as an earlier run leaves it: the library holds librarySongs, the lists index
// names the library list and the playlists in their order, each with its file (named by the
// name's file-name form).
void WriteEarlierPlaylists(const kova::test::InstallationRig& env,
                           const std::vector<std::string>& librarySongs,
                           const std::vector<EarlierPlaylist>& playlists) {
  fs::create_directories(env.dataFile("Database"));
  fs::create_directories(env.dataFile("Playlists"));
  WriteListFile(env.dataFile("Database/Database.twl"), librarySongs);
  std::string text =
      "\xEF\xBB\xBF<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\" ?>\n"
      "<lists version=\"100\">\n<list name=\"Database\" type=\"1\" />\n";
  for (const EarlierPlaylist& playlist : playlists) {
    const wxString fileName = getValidFilenameFromString(wxString::FromUTF8(playlist.name.c_str()));
    WriteListFile(env.dataFile("Playlists/" + fileName.utf8_string() + ".twl"), playlist.songs);
    text += "<list name=\"" + playlist.name + "\" type=\"0\" />\n";
  }
  text += "</lists>\n";
  std::FILE* index = std::fopen(env.dataFile("Database/lists.twx").c_str(), "wb");
  ASSERT_NE(index, nullptr);
  std::fputs(text.c_str(), index);
  std::fclose(index);
}

// The same with one playlist, playlistName, holding playlistSongs (the library's song alone
// when none are given).
void WriteEarlierRun(const kova::test::InstallationRig& env, const std::string& song,
                     const std::string& playlistName = "Mine",
                     std::vector<std::string> playlistSongs = {}) {
  if (playlistSongs.empty()) playlistSongs = {song};
  WriteEarlierPlaylists(env, {song}, {{playlistName, playlistSongs}});
}

// The first half of a file's bytes in place of the file; answers the half.
std::string CutInHalf(const std::string& path) {
  const std::string half = ReadFileBytes(path).substr(0, ReadFileBytes(path).size() / 2);
  std::FILE* file = std::fopen(path.c_str(), "wb");
  EXPECT_NE(file, nullptr);
  if (!file) return half;
  std::fwrite(half.data(), 1, half.size(), file);
  std::fclose(file);
  return half;
}

TEST_F(StartedProgramListFilesScreen, APlaylistFileCutInHalfIsKeptAsideAndTheSongsAddedToItAreSaved) {
  const std::string earlier = music_.file("E - Earlier.wav");
  const std::string added = music_.file("N - New.wav");
  ASSERT_TRUE(kova::test::MakeUntaggedAudio(earlier));
  ASSERT_TRUE(kova::test::MakeUntaggedAudio(added));
  WriteEarlierRun(env_, earlier);
  const std::string playlist = env_.dataFile("Playlists/Mine.twl");
  const std::string half = CutInHalf(playlist);

  Start();
  const std::string aside = playlist + ".damaged-1";
  EXPECT_EQ(ReadFileBytes(aside), half);
  EXPECT_EQ(MessagesNaming(aside).size(), 1u) << "the DJ is told once";
  EXPECT_EQ(AddDialogsRun(), 0) << "the library itself was read";
  CQZBrowser* browser = dynamic_cast<CQZBrowser*>(QZBaseWindow::Controls[kQZControlBrowser]);
  ASSERT_NE(browser, nullptr);
  ASSERT_TRUE(kova::test::PumpUntil([&] { return browser->IsShownOnScreen(); }));
  kova::test::WaitForTheNextFrame(browser);

  // The DJ clicks the playlist in the browser, then the skin's add button, and adds a song.
  browser->RebuildDisplayedRows();
  int row = -1;
  for (int r = 0; r < static_cast<int>(browser->displayed.size()); ++r) {
    const TBrowserLine& line = browser->flat[browser->displayed[r]].line;
    if (line.type == kNodePlaylist && line.caption == "Mine") row = r;
  }
  ASSERT_GE(row, 0);
  kova::test::RealClick(browser, 60, browser->GetRowPitch() * row + browser->GetTopMargin() + 3);
  CQZAbstractList* mine = MainView()->GetCurrentList();
  ASSERT_NE(mine, nullptr);
  ASSERT_EQ(mine->name, "Mine");
  EXPECT_EQ(mine->GetCount(), 0);
  AnswerTheStartAddDialog(ID_ADD_FILES, {added});
  auto* add = dynamic_cast<QZCustomControl*>(
      GetActionControl(GetActionIndex("add"), -1));
  ASSERT_NE(add, nullptr);
  kova::test::RealClick(add, add->GetSize().x / 2, add->GetSize().y / 2);
  EXPECT_EQ(AddDialogsRun(), 1);
  ASSERT_TRUE(kova::test::PumpUntil([&] { return mine->GetCount() == 1; }));
  Stop();

  EXPECT_EQ(FileNamesIn(playlist), std::vector<wxString>{PathFromFileSystemBytes(added)});
  EXPECT_EQ(FileNamesIn(env_.dataFile("Database/Database.twl")),
            std::vector<wxString>{PathFromFileSystemBytes(earlier)});
  EXPECT_EQ(ReadFileBytes(aside), half);
}

TEST_F(StartedProgramListFilesScreen, AListsIndexCutInHalfIsKeptAsideAndTheLibraryStillComesUp) {
  const std::string earlier = music_.file("E - Earlier.wav");
  ASSERT_TRUE(kova::test::MakeUntaggedAudio(earlier));
  WriteEarlierRun(env_, earlier);
  const std::string index = env_.dataFile("Database/lists.twx");
  const std::string half = CutInHalf(index);

  Start();
  const std::string aside = index + ".damaged-1";
  EXPECT_EQ(ReadFileBytes(aside), half);
  EXPECT_EQ(MessagesNaming(aside).size(), 1u) << "the DJ is told once";
  CQZAbstractList* list = MainListWith(1);
  ASSERT_NE(list, nullptr);
  ASSERT_EQ(list->GetCount(), 1) << "the library list is read from its own file";
  EXPECT_EQ(list->GetLineStrings(0)->columns[kColumnFileName], PathFromFileSystemBytes(earlier));
  EXPECT_EQ(AddDialogsRun(), 0);
  Stop();

  // The close wrote a new index, and the library file still holds its song.
  xmlDoc* doc = xmlReadFile(index.c_str(), nullptr,
                            XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING);
  EXPECT_NE(doc, nullptr) << ReadFileBytes(index);
  if (doc) xmlFreeDoc(doc);
  EXPECT_EQ(FileNamesIn(env_.dataFile("Database/Database.twl")),
            std::vector<wxString>{PathFromFileSystemBytes(earlier)});
  EXPECT_EQ(ReadFileBytes(aside), half);
}

TEST_F(StartedProgramListFilesScreen, NamesHoldingAnEncodedSurrogateOrAControlCharacterComeBackAfterARestart) {
  const std::vector<std::string> names = {
      "A - Odd \xED\xA0\x80 name.wav",    // an encoded surrogate
      "B - Bell \x07 and \x1F.wav",       // control characters
      "C - Caf\xE9 \xED\xB0\x80\x01.wav",  // a byte that is not UTF-8 next to both
  };
  std::vector<std::string> paths;
  for (const std::string& name : names) {
    paths.push_back(music_.file(name));
    ASSERT_TRUE(kova::test::MakeUntaggedAudio(paths.back())) << name;
  }
  const std::string library = env_.dataFile("Database/Database.twl");

  AnswerTheStartAddDialog(ID_ADD_FOLDER, {music_.path()});
  Start();
  ASSERT_EQ(AddDialogsRun(), 1);
  CQZAbstractList* list = MainListWith(static_cast<int>(names.size()));
  ASSERT_NE(list, nullptr);
  ASSERT_EQ(list->GetCount(), static_cast<int>(names.size()));
  Stop();

  // The library file is well-formed XML whatever the names hold.
  xmlDoc* doc = xmlReadFile(library.c_str(), nullptr,
                            XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING);
  EXPECT_NE(doc, nullptr) << ReadFileBytes(library);
  if (doc) xmlFreeDoc(doc);

  Start();
  list = MainListWith(static_cast<int>(names.size()));
  ASSERT_NE(list, nullptr);
  EXPECT_EQ(AddDialogsRun(), 1) << "the library was read, so no add dialog";
  std::vector<std::string> found;
  for (int i = 0; i < list->GetCount(); ++i) {
    char bytes[kFileSystemPathSize];
    const wxString name = list->GetLineStrings(i)->columns[kColumnFileName];
    ASSERT_EQ(GetShortFilenameFromWxUnicode(name, bytes), 1);
    EXPECT_TRUE(FileExists(bytes)) << bytes;
    found.push_back(bytes);
  }
  std::sort(found.begin(), found.end());
  std::vector<std::string> expected = paths;
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(found, expected);
  EXPECT_TRUE(MessagesNaming(library).empty()) << "nothing was kept aside";
  EXPECT_FALSE(fs::exists(library + ".damaged-1"));
  Stop();
}

TEST_F(StartedProgramListFilesScreen, ALibraryWithSongsAndNoListsIndexOpensNoAddDialog) {
  const std::string earlier = music_.file("E - Earlier.wav");
  ASSERT_TRUE(kova::test::MakeUntaggedAudio(earlier));
  WriteEarlierRun(env_, earlier);
  ASSERT_TRUE(fs::remove(env_.dataFile("Database/lists.twx")));

  Start();
  CQZAbstractList* list = MainListWith(1);
  ASSERT_NE(list, nullptr);
  EXPECT_EQ(list->GetCount(), 1);
  EXPECT_EQ(AddDialogsRun(), 0) << "the library has its song";
}

CQZBrowser* Browser() {
  return dynamic_cast<CQZBrowser*>(QZBaseWindow::Controls[kQZControlBrowser]);
}

// The displayed row of the playlist named caption, or -1.
int RowOfPlaylist(CQZBrowser* browser, const wxString& caption) {
  browser->RebuildDisplayedRows();
  for (int r = 0; r < static_cast<int>(browser->displayed.size()); ++r) {
    const TBrowserLine& line = browser->flat[browser->displayed[r]].line;
    if (line.type == kNodePlaylist && line.caption == caption) return r;
  }
  return -1;
}

// The list of the playlist named name, or null.
CQZAbstractList* PlaylistNamed(CQZBrowser* browser, const wxString& name) {
  for (const TBrowserList& entry : browser->lists) {
    if (entry.list && entry.node >= 0 && entry.list->name == name) return entry.list;
  }
  return nullptr;
}

TEST_F(StartedProgramListFilesScreen,
       APlaylistMadeAgainAfterADamagedIndexNeverWritesOverTheOldOne) {
  const std::string earlier = music_.file("E - Earlier.wav");
  ASSERT_TRUE(kova::test::MakeUntaggedAudio(earlier));
  const std::vector<std::string> party = {music_.file("P1.wav"), music_.file("P2.wav"),
                                          music_.file("P3.wav")};
  WriteEarlierRun(env_, earlier, "Party", party);
  const std::string partyFile = env_.dataFile("Playlists/Party.twl");
  CutInHalf(env_.dataFile("Database/lists.twx"));

  Start();
  CQZBrowser* browser = Browser();
  ASSERT_NE(browser, nullptr);
  ASSERT_TRUE(kova::test::PumpUntil([&] { return browser->IsShownOnScreen(); }));
  // The playlist is found by its file although the index that named it is gone.
  const int row = RowOfPlaylist(browser, "Party");
  ASSERT_GE(row, 0) << "the playlist comes back from its file";
  ASSERT_NE(PlaylistNamed(browser, "Party"), nullptr);
  EXPECT_EQ(PlaylistNamed(browser, "Party")->GetCount(), 3);

  // The DJ right-clicks the playlist and makes a new playlist named "Party" from its menu.
  MakePlaylistFromTheMenuOfRow(browser, row, "Party");
  ASSERT_TRUE(
      kova::test::PumpUntil([&] { return RowOfPlaylist(browser, "Party (2)") >= 0; }))
      << "the new playlist does not take the old one's file";
  EXPECT_GE(RowOfPlaylist(browser, "Party"), 0);
  Stop();

  std::vector<wxString> partySongs;
  for (const std::string& song : party) partySongs.push_back(PathFromFileSystemBytes(song));
  EXPECT_EQ(FileNamesIn(partyFile), partySongs) << "the old playlist keeps its three songs";
  EXPECT_EQ(FileNamesIn(env_.dataFile("Playlists/Party (2).twl")), std::vector<wxString>{});
}

// A playlist file the index does not name (copied in from another computer, say) is not read
// and not shown; a playlist the DJ makes with its name takes another name and file, so
// nothing this run does can take the songs of the file it never read.
TEST_F(StartedProgramListFilesScreen, ANewPlaylistNeverTakesTheNameOfAnUnreadPlaylistFile) {
  const std::string earlier = music_.file("E - Earlier.wav");
  ASSERT_TRUE(kova::test::MakeUntaggedAudio(earlier));
  WriteEarlierRun(env_, earlier, "Mine");
  const std::vector<std::string> party = {music_.file("P1.wav"), music_.file("P2.wav"),
                                          music_.file("P3.wav")};
  for (const std::string& song : party) ASSERT_TRUE(kova::test::MakeUntaggedAudio(song));
  const std::string partyFile = env_.dataFile("Playlists/Party.twl");
  WriteListFile(partyFile, party);

  Start();
  CQZBrowser* browser = Browser();
  ASSERT_NE(browser, nullptr);
  ASSERT_TRUE(kova::test::PumpUntil([&] { return browser->IsShownOnScreen(); }));
  const int row = RowOfPlaylist(browser, "Mine");
  ASSERT_GE(row, 0);
  ASSERT_LT(RowOfPlaylist(browser, "Party"), 0) << "the index does not name it";

  MakePlaylistFromTheMenuOfRow(browser, row, "Party");
  ASSERT_TRUE(
      kova::test::PumpUntil([&] { return RowOfPlaylist(browser, "Party (2)") >= 0; }))
      << "the new playlist does not take the unread file's name";
  EXPECT_LT(RowOfPlaylist(browser, "Party"), 0);
  Stop();

  std::vector<wxString> partySongs;
  for (const std::string& song : party) partySongs.push_back(PathFromFileSystemBytes(song));
  EXPECT_EQ(FileNamesIn(partyFile), partySongs) << "the unread playlist keeps its three songs";
  EXPECT_EQ(FileNamesIn(env_.dataFile("Playlists/Party (2).twl")), std::vector<wxString>{});
}

// The names of the DJ's playlists, in the browser's order.
std::vector<wxString> PlaylistNames(CQZBrowser* browser) {
  browser->RebuildDisplayedRows();
  std::vector<wxString> names;
  for (const auto& entry : browser->flat) {
    if (entry.line.type == kNodePlaylist) names.push_back(entry.line.caption);
  }
  return names;
}

// The files of the playlists folder.
std::set<std::string> PlaylistFiles(const kova::test::InstallationRig& env) {
  std::set<std::string> names;
  for (const auto& entry : fs::directory_iterator(env.dataFile("Playlists"))) {
    names.insert(entry.path().filename().string());
  }
  return names;
}

// A playlist name as long as name is in characters, of words in wide letters (each two
// bytes of UTF-8, each byte of which becomes one '_' of its file's name) or ASCII.
wxString LongPlaylistName(size_t characters, bool wide) {
  const wxString word = wide ? wxString::FromUTF8("\xCE\x9D\xCF\x8D\xCF\x87\xCF\x84\xCE\xB1 ")
                             : wxString("Saturday night warm-up ");
  wxString name;
  while (name.length() < characters) name += word;
  return name.Left(characters);
}

// Two playlists whose names have the same file name within the bytes a file name keeps: a
// second new playlist of the same long name, and a playlist renamed to it, each take a number
// that their file name keeps, so the program goes on and the close writes every playlist to
// a file of its own, which the next start reads back. ASCII names of 260 characters and names
// of 140 characters in wide letters (257 bytes) alike.
TEST_F(StartedProgramListFilesScreen, PlaylistsOfOneLongNameTakeNumbersTheirFilesKeep) {
  const std::string earlier = music_.file("E - Earlier.wav");
  ASSERT_TRUE(kova::test::MakeUntaggedAudio(earlier));
  WriteEarlierRun(env_, earlier, "Mine");
  WriteListFile(env_.dataFile("Playlists/Yours.twl"), {earlier});
  // The index names the second playlist too.
  const std::string index = ReadFileBytes(env_.dataFile("Database/lists.twx"));
  {
    std::FILE* out = std::fopen(env_.dataFile("Database/lists.twx").c_str(), "wb");
    ASSERT_NE(out, nullptr);
    const std::string text = index.substr(0, index.find("</lists>")) +
                             "<list name=\"Yours\" type=\"0\" />\n</lists>\n";
    std::fputs(text.c_str(), out);
    std::fclose(out);
  }
  const wxString ascii = LongPlaylistName(260, false);
  const wxString wide = LongPlaylistName(140, true);
  ASSERT_GT(ascii.utf8_str().length(), 251u);
  ASSERT_GT(wide.utf8_str().length(), 251u);

  Start();
  CQZBrowser* browser = Browser();
  ASSERT_NE(browser, nullptr);
  ASSERT_TRUE(kova::test::PumpUntil([&] { return browser->IsShownOnScreen(); }));
  ASSERT_EQ(PlaylistNames(browser), (std::vector<wxString>{"Mine", "Yours"}));
  for (const auto& [long_, renamed] : {std::pair<wxString, const char*>{ascii, "Mine"},
                                       std::pair<wxString, const char*>{wide, "Yours"}}) {
    SCOPED_TRACE(long_.utf8_string());
    const int row = RowOfPlaylist(browser, renamed);
    ASSERT_GE(row, 0);
    MakePlaylistFromTheMenuOfRow(browser, row, long_);
    ASSERT_TRUE(kova::test::PumpUntil([&] { return RowOfPlaylist(browser, long_) >= 0; }));
    {
      kova::test::MustComeBack back("a second new playlist of the same name",
                                    std::chrono::seconds(60));
      MakePlaylistFromTheMenuOfRow(browser, row, long_);
    }
    {
      kova::test::MustComeBack back("a playlist renamed to that name", std::chrono::seconds(60));
      ChooseFromTheMenuOfRowAndType(browser, RowOfPlaylist(browser, renamed),
                                    "txt_menu_renameplaylist", long_);
    }
    ASSERT_TRUE(kova::test::PumpUntil([&] { return RowOfPlaylist(browser, renamed) < 0; }))
        << "the rename did not take";
  }
  const std::vector<wxString> names = PlaylistNames(browser);
  ASSERT_EQ(names.size(), 6u);
  // Each name the DJ typed whole once; the others its start with their number, in the
  // order they came, the file names all different.
  std::set<std::string> files;
  for (const wxString& name : names) {
    files.insert(getValidFilenameFromString(name).utf8_string() + ".twl");
  }
  EXPECT_EQ(files.size(), names.size()) << "two playlists share a file";
  for (const wxString& long_ : {ascii, wide}) {
    SCOPED_TRACE(long_.utf8_string());
    std::vector<wxString> ofThisName;
    for (const wxString& name : names) {
      if (name == long_) {
        ofThisName.push_back("whole");
        continue;
      }
      const size_t open = name.rfind(" (");
      if (open == wxString::npos || !long_.StartsWith(name.Left(open))) continue;
      ofThisName.push_back(name.Mid(open));
      EXPECT_LE(name.utf8_str().length() + 4, 255u) << "the number is cut off its file name";
    }
    std::sort(ofThisName.begin(), ofThisName.end());
    EXPECT_EQ(ofThisName, (std::vector<wxString>{" (2)", " (3)", "whole"}));
  }
  Stop();

  // The close wrote each playlist to its own file, and the next start reads them back. The
  // renamed playlists' old files stay, as every playlist file does.
  std::set<std::string> expected = files;
  expected.insert({"Mine.twl", "Yours.twl"});
  EXPECT_EQ(PlaylistFiles(env_), expected);
  Start();
  browser = Browser();
  ASSERT_NE(browser, nullptr);
  EXPECT_EQ(PlaylistNames(browser), names);
  // The renamed playlists kept their songs.
  int withTheSong = 0;
  for (const wxString& name : names) {
    CQZAbstractList* list = PlaylistNamed(browser, name);
    ASSERT_NE(list, nullptr) << name;
    withTheSong += list->GetCount();
  }
  EXPECT_EQ(withTheSong, 2);
}

// A playlist folder on a FAT or exFAT stick, whose file system says a name may have 1530 bytes
// and keeps 255 characters: playlists named with 240 characters, of ASCII and of wide letters,
// are saved at the close all the same, without a word, and the next start reads them back.
TEST_F(StartedProgramListFilesScreen, PlaylistsOfLongNamesAreSavedOnAStickThatSaysALargerLimit) {
  const std::string earlier = music_.file("E - Earlier.wav");
  ASSERT_TRUE(kova::test::MakeUntaggedAudio(earlier));
  WriteEarlierRun(env_, earlier, "Mine");
  kova::test::FatStickRig stick(env_.dataFile("Playlists"));
  ASSERT_TRUE(stick.active());
  ASSERT_EQ(QZFileReplacement::LongestNameIn(env_.dataFile("Playlists")),
            kova::test::FatStickRig::kSaidNameMax);
  const std::vector<wxString> made = {LongPlaylistName(240, false),
                                      wxString::FromUTF8(kova::test::LongFileName(240, "").c_str())};

  Start();
  CQZBrowser* browser = Browser();
  ASSERT_NE(browser, nullptr);
  ASSERT_TRUE(kova::test::PumpUntil([&] { return browser->IsShownOnScreen(); }));
  for (const wxString& name : made) {
    MakePlaylistFromTheMenuOfRow(browser, RowOfPlaylist(browser, "Mine"), name);
    ASSERT_TRUE(kova::test::PumpUntil([&] { return RowOfPlaylist(browser, name) >= 0; }));
  }
  const size_t boxes = hooks_.MessageBoxCalls().size();
  Stop();
  for (size_t i = boxes; i < hooks_.MessageBoxCalls().size(); ++i) {
    ADD_FAILURE() << "a box at the close: " << hooks_.MessageBoxCalls()[i].message;
  }
  std::set<std::string> expected = {"Mine.twl"};
  for (const wxString& name : made) {
    expected.insert(getValidFilenameFromString(name).utf8_string() + ".twl");
  }
  EXPECT_EQ(PlaylistFiles(env_), expected);

  Start();
  browser = Browser();
  ASSERT_NE(browser, nullptr);
  EXPECT_EQ(PlaylistNames(browser), (std::vector<wxString>{"Mine", made[0], made[1]}));
}

// songs song lines of a library whose file is then cut in the middle of the line of song
// cutInSong (1-based): the songs before it are whole.
std::string WriteLibraryCutInSong(const kova::test::InstallationRig& env,
                                  const std::vector<std::string>& songs, int cutInSong) {
  fs::create_directories(env.dataFile("Database"));
  const std::string library = env.dataFile("Database/Database.twl");
  WriteListFile(library, songs);
  const std::string whole = ReadFileBytes(library);
  size_t line = whole.find("<song ");
  for (int i = 1; i < cutInSong && line != std::string::npos; ++i) {
    line = whole.find("<song ", line + 1);
  }
  EXPECT_NE(line, std::string::npos);
  const size_t end = whole.find('\n', line);
  const std::string cut = whole.substr(0, line + (end - line) / 2);
  std::FILE* file = std::fopen(library.c_str(), "wb");
  EXPECT_NE(file, nullptr);
  if (file) {
    std::fwrite(cut.data(), 1, cut.size(), file);
    std::fclose(file);
  }
  return cut;
}

TEST_F(StartedProgramListFilesScreen,
       ALibraryFileCutInASongKeepsTheSongsBeforeTheDamageAndSaysHowMany) {
  std::vector<std::string> songs;
  for (int i = 1; i <= 10; ++i) {
    songs.push_back(music_.file(wxString::Format("S%02d.wav", i).ToStdString()));
    ASSERT_TRUE(kova::test::MakeUntaggedAudio(songs.back()));
  }
  const std::string cut = WriteLibraryCutInSong(env_, songs, 6);
  const std::string library = env_.dataFile("Database/Database.twl");

  Start();
  const std::string aside = library + ".damaged-1";
  EXPECT_EQ(ReadFileBytes(aside), cut) << "the damaged file is kept as it was";
  const std::vector<wxString> told = MessagesNaming(aside);
  ASSERT_EQ(told.size(), 1u) << "the DJ is told once";
  EXPECT_TRUE(told[0].StartsWith(SubstituteLanguageValue(GetTextByName("txt_store_recovered"), 5)))
      << told[0];
  CQZAbstractList* list = MainListWith(5);
  ASSERT_NE(list, nullptr);
  ASSERT_EQ(list->GetCount(), 5);
  for (int i = 0; i < 5; ++i) {
    EXPECT_EQ(list->GetLineStrings(i)->columns[kColumnFileName], PathFromFileSystemBytes(songs[i]));
  }
  EXPECT_EQ(AddDialogsRun(), 0) << "the library has songs";
  Stop();

  std::vector<wxString> firstFive;
  for (int i = 0; i < 5; ++i) firstFive.push_back(PathFromFileSystemBytes(songs[i]));
  EXPECT_EQ(FileNamesIn(library), firstFive) << "the recovered songs are saved at the close";
  EXPECT_EQ(ReadFileBytes(aside), cut);
}

// The songs of a list, by their file names, in order.
std::vector<wxString> SongsOf(CQZAbstractList* list) {
  std::vector<wxString> songs;
  for (int i = 0; list && i < list->GetCount(); ++i) {
    songs.push_back(list->GetLineStrings(i)->columns[kColumnFileName]);
  }
  return songs;
}

std::vector<wxString> Songs(const std::vector<std::string>& paths) {
  std::vector<wxString> songs;
  for (const std::string& path : paths) songs.push_back(PathFromFileSystemBytes(path));
  return songs;
}

// A playlist's name used again in one run, after the playlist that had it was deleted or
// renamed: its file stays on the disk with its songs, as every playlist file does, and a store
// never writes over a file this run did not read for it. The new list takes a name of its own
// (a number after it), so the close saves what the DJ put in it without a word, the next start
// shows it with those songs, and the file left behind still holds its own. A delete, a
// rename, and a rename onto a deleted list's name alike.
TEST_F(StartedProgramListFilesScreen, APlaylistNameUsedAgainInOneRunKeepsTheNewSongsAndTheOldFile) {
  std::vector<std::string> library;
  for (const char* name : {"A - a.wav", "B - b.wav", "C - c.wav"}) {
    library.push_back(music_.file(name));
    ASSERT_TRUE(kova::test::MakeUntaggedAudio(library.back()));
  }
  const std::string a = library[0], b = library[1], c = library[2];
  constexpr int kLineOfA = 0, kLineOfC = 2;

  struct Case {
    const char* what;
    std::vector<EarlierPlaylist> earlier;
    std::function<void(CQZBrowser*)> steps;
    // The playlists the next start shows, with their songs.
    std::vector<std::pair<wxString, std::vector<std::string>>> after;
  };
  const std::vector<Case> cases = {
      {"a delete",
       {{"Warm", {a, b}}},
       [&](CQZBrowser* browser) {
         DeletePlaylistOfRow(browser, RowOfPlaylist(browser, "Warm"));
         MakePlaylistNamed("Warm");
         EXPECT_EQ(PlaylistNames(browser), std::vector<wxString>{"Warm (2)"});
         DragLibraryLineOnto(kLineOfC, "Warm (2)");
       },
       {{"Warm (2)", {c}}}},
      {"a rename",
       {{"Warm", {a, b}}},
       [&](CQZBrowser* browser) {
         ChooseFromTheMenuOfRowAndType(browser, RowOfPlaylist(browser, "Warm"),
                                       "txt_menu_renameplaylist", "Cool");
         MakePlaylistNamed("Warm");
         EXPECT_EQ(PlaylistNames(browser), (std::vector<wxString>{"Cool", "Warm (2)"}));
         DragLibraryLineOnto(kLineOfC, "Warm (2)");
       },
       {{"Cool", {a, b}}, {"Warm (2)", {c}}}},
      {"a rename onto a deleted list's name",
       {{"Warm", {a, b}}, {"Cool", {c}}},
       [&](CQZBrowser* browser) {
         DeletePlaylistOfRow(browser, RowOfPlaylist(browser, "Warm"));
         ChooseFromTheMenuOfRowAndType(browser, RowOfPlaylist(browser, "Cool"),
                                       "txt_menu_renameplaylist", "Warm");
         EXPECT_EQ(PlaylistNames(browser), std::vector<wxString>{"Warm (2)"});
         DragLibraryLineOnto(kLineOfA, "Warm (2)");
       },
       {{"Warm (2)", {c, a}}}},
  };
  const std::string warmFile = env_.dataFile("Playlists/Warm.twl");
  for (const Case& step : cases) {
    SCOPED_TRACE(step.what);
    fs::remove_all(env_.dataFile("Playlists"));
    fs::remove_all(env_.dataFile("Database"));
    WriteEarlierPlaylists(env_, library, step.earlier);

    StartWithTheLibraryShown(3);
    if (HasFatalFailure()) return;
    CQZBrowser* browser = Browser();
    step.steps(browser);
    if (HasFatalFailure()) return;
    const size_t boxes = hooks_.MessageBoxCalls().size();
    Stop();
    for (size_t i = boxes; i < hooks_.MessageBoxCalls().size(); ++i) {
      ADD_FAILURE() << "a box at the close: " << hooks_.MessageBoxCalls()[i].message;
    }
    EXPECT_EQ(FileNamesIn(warmFile), Songs({a, b})) << "the file left behind keeps its songs";

    Start();
    browser = Browser();
    ASSERT_NE(browser, nullptr);
    std::vector<wxString> names;
    for (const auto& [name, songs] : step.after) {
      names.push_back(name);
      EXPECT_EQ(SongsOf(PlaylistNamed(browser, name)), Songs(songs)) << name;
    }
    EXPECT_EQ(PlaylistNames(browser), names);
    Stop();
  }
}

// The data folder on a FAT or exFAT stick, which keeps a name's case and ignores it: a
// playlist whose name differs from another's only in case, ASCII or two-byte letters, takes a
// number and keeps its songs in a file of its own; a playlist renamed to its name in other
// letters keeps its file and what the run added to it. The close says nothing and the next
// start reads every list back as it was.
TEST_F(StartedProgramListFilesScreen, PlaylistNamesThatDifferOnlyInCaseKeepTheirOwnSongsOnAStick) {
  std::vector<std::string> library;
  for (const char* name : {"A - a.wav", "B - b.wav", "C - c.wav"}) {
    library.push_back(music_.file(name));
    ASSERT_TRUE(kova::test::MakeUntaggedAudio(library.back()));
  }
  const std::string a = library[0], b = library[1], c = library[2];
  constexpr int kLineOfA = 0, kLineOfB = 1;
  const wxString rain = wxString::FromUTF8("\xD0\x94\xD0\xBE\xD0\xB6\xD0\xB4\xD1\x8C");
  const wxString rainLoud = wxString::FromUTF8("\xD0\x94\xD0\x9E\xD0\x96\xD0\x94\xD0\xAC");
  const wxString winter = wxString::FromUTF8("\xD0\x97\xD0\xB8\xD0\xBC\xD0\xB0");
  const wxString winterSmall = wxString::FromUTF8("\xD0\xB7\xD0\xB8\xD0\xBC\xD0\xB0");
  WriteEarlierPlaylists(env_, library, {{"Dawn", {c}}, {rain.utf8_string(), {c}}});

  kova::test::FatStickRig stick(env_.dataFile(""));
  ASSERT_TRUE(stick.active());
  // The fake answers: a name in other letters reaches the file, ASCII and two-byte alike, and
  // only on the stick.
  const std::string playlists = env_.dataFile("Playlists/");
  struct stat asWritten, asAsked;
  ASSERT_EQ(lstat((playlists + "Dawn.twl").c_str(), &asWritten), 0);
  ASSERT_EQ(lstat((playlists + "dAWN.TWL").c_str(), &asAsked), 0);
  EXPECT_EQ(asWritten.st_ino, asAsked.st_ino);
  {
    std::FILE* made = std::fopen((playlists + winter.utf8_string() + ".txt").c_str(), "wb");
    ASSERT_NE(made, nullptr);
    std::fclose(made);
  }
  EXPECT_EQ(access((playlists + winterSmall.utf8_string() + ".txt").c_str(), F_OK), 0);
  ASSERT_EQ(unlink((playlists + winterSmall.utf8_string() + ".txt").c_str()), 0);
  EXPECT_NE(access((playlists + winter.utf8_string() + ".txt").c_str(), F_OK), 0);
  EXPECT_NE(access((music_.path() + "/a - A.WAV").c_str(), F_OK), 0) << "off the stick";

  StartWithTheLibraryShown(3);
  if (HasFatalFailure()) return;
  CQZBrowser* browser = Browser();
  MakePlaylistNamed("Warm");
  DragLibraryLineOnto(kLineOfA, "Warm");
  MakePlaylistNamed("warm");
  DragLibraryLineOnto(kLineOfB, "warm (2)");
  MakePlaylistNamed(winter);
  DragLibraryLineOnto(kLineOfA, winter);
  MakePlaylistNamed(winterSmall);
  DragLibraryLineOnto(kLineOfB, winterSmall + " (2)");
  for (const auto& [from, to] : {std::pair<wxString, wxString>{"Dawn", "DAWN"}, {rain, rainLoud}}) {
    ChooseFromTheMenuOfRowAndType(browser, RowOfPlaylist(browser, from),
                                  "txt_menu_renameplaylist", to);
    DragLibraryLineOnto(kLineOfA, to);
  }
  if (HasFatalFailure()) return;
  const std::vector<wxString> names = {"DAWN", rainLoud, "Warm", "warm (2)", winter,
                                       winterSmall + " (2)"};
  EXPECT_EQ(PlaylistNames(browser), names);
  const size_t boxes = hooks_.MessageBoxCalls().size();
  Stop();
  for (size_t i = boxes; i < hooks_.MessageBoxCalls().size(); ++i) {
    ADD_FAILURE() << "a box at the close: " << hooks_.MessageBoxCalls()[i].message;
  }

  Start();
  browser = Browser();
  ASSERT_NE(browser, nullptr);
  EXPECT_EQ(PlaylistNames(browser), names);
  const std::vector<std::vector<std::string>> songs = {{c, a}, {c, a}, {a}, {b}, {a}, {b}};
  for (size_t i = 0; i < names.size(); ++i) {
    EXPECT_EQ(SongsOf(PlaylistNamed(browser, names[i])), Songs(songs[i])) << names[i];
  }
}

// A playlist named with 150 characters in a folder that keeps names of 143 bytes, as an
// encrypted home (eCryptfs) does: its file's name is cut to what the folder keeps, so the close
// saves it without a word and the next start reads it back with its song. The same list in a
// folder of 255 bytes keeps its whole name in its file's name.
TEST_F(StartedProgramListFilesScreen, ALongNamedPlaylistIsSavedInAFolderThatKeepsShorterNames) {
  const std::string song = music_.file("A - a.wav");
  ASSERT_TRUE(kova::test::MakeUntaggedAudio(song));
  const wxString name = LongPlaylistName(150, false);
  for (const size_t kept : {size_t{143}, size_t{255}}) {
    SCOPED_TRACE(kept);
    fs::remove_all(env_.dataFile("Playlists"));
    fs::remove_all(env_.dataFile("Database"));
    WriteEarlierPlaylists(env_, {song}, {});
    std::optional<kova::test::EncryptedFolderRig> encrypted;
    if (kept == 143) {
      encrypted.emplace(env_.dataFile(""));
      ASSERT_TRUE(encrypted->active());
      ASSERT_EQ(QZFileReplacement::LongestNameIn(env_.dataFile("Playlists")), 143);
      // The fake answers: a name longer than it keeps is refused.
      const std::string tooLong = env_.dataFile("Playlists/" + std::string(144, 'x'));
      EXPECT_EQ(std::fopen(tooLong.c_str(), "wb"), nullptr);
    }

    StartWithTheLibraryShown(1);
    if (HasFatalFailure()) return;
    MakePlaylistNamed(name);
    DragLibraryLineOnto(0, name);
    if (HasFatalFailure()) return;
    const size_t boxes = hooks_.MessageBoxCalls().size();
    Stop();
    for (size_t i = boxes; i < hooks_.MessageBoxCalls().size(); ++i) {
      ADD_FAILURE() << "a box at the close: " << hooks_.MessageBoxCalls()[i].message;
    }
    const std::set<std::string> files = PlaylistFiles(env_);
    ASSERT_EQ(files.size(), 1u);
    EXPECT_EQ(files.begin()->size(), std::min<size_t>(150 + 4, kept));

    Start();
    CQZBrowser* browser = Browser();
    ASSERT_NE(browser, nullptr);
    EXPECT_EQ(PlaylistNames(browser), std::vector<wxString>{name});
    EXPECT_EQ(SongsOf(PlaylistNamed(browser, name)), Songs({song}));
    Stop();
  }
}

// Without the lists index (missing, or damaged and kept aside) the playlists come back from
// their files under the names the DJ gave them, which each file holds: a name of two-byte
// letters, whose file name has a '_' for each byte, and a name longer than a file name keeps.
TEST_F(StartedProgramListFilesScreen, PlaylistsFoundByTheirFilesComeBackUnderTheirOwnNames) {
  const std::string song = music_.file("A - a.wav");
  ASSERT_TRUE(kova::test::MakeUntaggedAudio(song));
  const wxString winter = wxString::FromUTF8("\xD0\xB7\xD0\xB8\xD0\xBC\xD0\xB0");
  const wxString longName = LongPlaylistName(315, false);
  WriteEarlierPlaylists(env_, {song}, {});

  // A run in which the DJ makes both and puts the song in each.
  StartWithTheLibraryShown(1);
  if (HasFatalFailure()) return;
  for (const wxString& name : {winter, longName}) {
    MakePlaylistNamed(name);
    DragLibraryLineOnto(0, name);
  }
  if (HasFatalFailure()) return;
  Stop();

  for (const bool damaged : {false, true}) {
    SCOPED_TRACE(damaged ? "a damaged index" : "no index");
    const std::string index = env_.dataFile("Database/lists.twx");
    if (damaged) {
      CutInHalf(index);
    } else {
      ASSERT_TRUE(fs::remove(index));
    }
    Start();
    CQZBrowser* browser = Browser();
    ASSERT_NE(browser, nullptr);
    std::vector<wxString> names = PlaylistNames(browser);
    std::sort(names.begin(), names.end());
    std::vector<wxString> expected = {winter, longName};
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(names, expected);
    for (const wxString& name : expected) {
      EXPECT_EQ(SongsOf(PlaylistNamed(browser, name)), Songs({song})) << name;
    }
    Stop();
  }
}

}  // namespace
