// The data folder on a real stick that keeps a name's case and ignores it: an exFAT image
// mounted through exfat-fuse (as the exfat-fuse package and older systems mount a stick, giving
// each spelling of one file an inode number of its own), and through the kernel's own exfat and
// vfat drivers where this machine can mount them. The started program (default skin, its own
// seams, the toolkit's real menus, name entry, save chooser and questions, on the 1440 x 900 test
// display with a real window manager): the DJ renames a playlist to its name in capitals, makes a
// list "Warm" beside "warm" with the skin's New list button, and saves the library with the
// skin's Save list button onto "DAWN" beside the playlist "Dawn". Every list keeps its own songs
// through the close, and the next start shows them.
#include <gtest/gtest.h>
#include <wx/dialog.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "app/MainFunctions.h"
#include "common/QZLanguages.h"
#include "fixtures/BrowserDragSteps.h"
#include "fixtures/ModalWindowSteps.h"
#include "fixtures/MountedStickRig.h"
#include "fixtures/PluginMenuSteps.h"
#include "fixtures/SaveChooserSteps.h"
#include "fixtures/ServerInput.h"
#include "fixtures/SkinnedWindows.h"
#include "fixtures/StartedProgramFixture.h"
#include "fixtures/StartedProgramSteps.h"
#include "fixtures/TempDir.h"
#include "gui/QZAbstractList.h"
#include "gui/QZBrowsingSystem.h"
#include "gui/QZCustomControl.h"
#include "gui/QZGuiCore.h"

namespace {

namespace fs = std::filesystem;
using kova::test::DjAtTheSaveDialogs;
using kova::test::MountedStickRig;
using kova::test::StickKind;
using kova::test::WriteFileBytes;

// Bounds a hang, never a measure of speed.
constexpr int kPatienceMs = 60000;

using Titles = std::vector<std::string>;

std::string ListFile(const Titles& titles) {
  std::string file = "<?xml version=\"1.0\"?>\n<list version=\"100\">\n";
  for (const std::string& title : titles) file += "<song titl=\"" + title + "\" />\n";
  return file + "</list>\n";
}

// The titles of a list file as this program reads it back.
Titles TitlesInFile(const std::string& path) {
  CQZAbstractList list;
  if (list.LoadListContents(wxString::FromUTF8(path.c_str()), 1) != 1) return {"(unread)"};
  Titles titles;
  for (int i = 0; i < list.GetCount(); ++i) {
    titles.push_back(list.GetLineStrings(i)->columns[kColumnTitle].utf8_string());
  }
  return titles;
}

// The started program's playlist of that name; null without one.
CQZAbstractList* PlaylistNamed(const std::string& name) {
  if (!browserInstance) return nullptr;
  for (const TBrowserList& slot : browserInstance->lists) {
    if (slot.list && slot.persistent && slot.list->name.utf8_string() == name) return slot.list;
  }
  return nullptr;
}

Titles TitlesOfPlaylist(const std::string& name) {
  CQZAbstractList* list = PlaylistNamed(name);
  if (!list) return {"(none)"};
  Titles titles;
  for (int i = 0; i < list->GetCount(); ++i) {
    titles.push_back(list->GetLineStrings(i)->columns[kColumnTitle].utf8_string());
  }
  return titles;
}

// The playlists under the browser's lists node, top to bottom.
std::vector<std::string> PlaylistNames() {
  std::vector<std::string> names;
  CQZBrowser* browser = browserInstance;
  if (!browser) return names;
  browser->RebuildDisplayedRows();
  for (const int index : browser->displayed) {
    const TBrowserLine& line = browser->flat[index].line;
    if (line.type == kNodePlaylist) names.push_back(line.caption.utf8_string());
  }
  return names;
}

// The browser's displayed row of the playlist of that caption; -1 without one.
int RowOfPlaylist(const std::string& caption) {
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

// The names of the folder's files in small letters: a stick may list a file under any spelling
// it was last written as.
std::set<std::string> SmallNamesIn(const std::string& folder) {
  std::set<std::string> names;
  std::error_code error;
  for (const auto& entry : fs::directory_iterator(folder, error)) {
    std::string name = entry.path().filename().string();
    std::transform(name.begin(), name.end(), name.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    names.insert(name);
  }
  return names;
}

// The DJ types text into the window that has the keyboard, capitals with Shift, and Return.
void Type(const std::string& text) {
  for (const char c : text) {
    const bool capital = c >= 'A' && c <= 'Z';
    kova::test::RealChar(c, capital ? wxMOD_SHIFT : 0);
  }
  kova::test::RealChar(WXK_RETURN);
}

const Titles kLibrary = {"Deep One", "Deep Two", "Deep Three"};
const Titles kDawn = {"dawn song"};
const Titles kDusk = {"dusk song"};
const Titles kWarm = {"warm song"};

class CaseIgnoringStickScreen
    : public kova::test::StartedProgramFixtureWith<kova::test::ToolkitDialogs>,
      public testing::WithParamInterface<StickKind> {
 protected:
  void SetUpTheProgram() override {
    stick_.emplace(GetParam(), env_.dataFile(""));
    if (!stick_->mounted()) {
      GTEST_SKIP() << kova::test::NameOf(GetParam()) << ": " << stick_->whyNot();
    }
    if (!RunAWindowManager()) GTEST_SKIP() << "no window manager (openbox) to run";
    // An earlier run left the library and three playlists of the DJ's on the stick.
    WriteFileBytes(env_.dataFile("Database/lists.twx"),
                   "<?xml version=\"1.0\"?>\n<lists version=\"100\">\n"
                   "<list name=\"Music\" type=\"1\" />\n<list name=\"Dawn\" type=\"0\" />\n"
                   "<list name=\"Dusk\" type=\"0\" />\n<list name=\"warm\" type=\"0\" />\n"
                   "</lists>\n");
    WriteFileBytes(env_.dataFile("Database/Music.twl"), ListFile(kLibrary));
    WriteFileBytes(Playlist("Dawn.twl"), ListFile(kDawn));
    WriteFileBytes(Playlist("Dusk.twl"), ListFile(kDusk));
    WriteFileBytes(Playlist("warm.twl"), ListFile(kWarm));
    ASSERT_TRUE(StartTheProgram());
    kova::test::WaitUntilTheMainWindowStaysPut();
    ASSERT_EQ(TitlesOfPlaylist("Dusk"), kDusk);
  }

  std::string Playlist(const std::string& name) { return env_.dataFile("Playlists/" + name); }

  // A real left click on the browser's row; waits until the browser has taken it.
  void ClickRow(int row) {
    CQZBrowser* browser = browserInstance;
    ASSERT_NE(browser, nullptr);
    ASSERT_GE(row, 0);
    kova::test::RealClick(browser, 60, browser->GetRowPitch() * row + browser->GetTopMargin() + 3);
    ASSERT_TRUE(kova::test::PumpUntil([&] { return browser->cursorRow == row; }, kPatienceMs));
  }

  // The library shown in the main view: a click on its row in the browser.
  void ShowTheLibrary() {
    CQZBrowser* browser = browserInstance;
    ASSERT_NE(browser, nullptr);
    browser->RebuildDisplayedRows();
    ASSERT_NO_FATAL_FAILURE(ClickRow(browser->DisplayedRowOfNode(browser->databaseNode)));
    auto* view = dynamic_cast<CQZPlaylist*>(QZBaseWindow::Controls[kQZControlPlaylist]);
    ASSERT_NE(view, nullptr);
    ASSERT_TRUE(kova::test::PumpUntil(
        [&] { return view->GetCurrentList() == browser->lists[browser->databaseSlot].list; },
        kPatienceMs));
    kova::test::WaitForTheNextFrame(view);
  }

  // The library's track line dragged onto the playlist of that caption; the list takes it.
  void DragLibraryLineOnto(int line, const std::string& caption) {
    ASSERT_NO_FATAL_FAILURE(ShowTheLibrary());
    CQZAbstractList* list = PlaylistNamed(caption);
    ASSERT_NE(list, nullptr) << caption << "; the lists are " << testing::PrintToString(PlaylistNames());
    const int before = list->GetCount();
    auto* view = dynamic_cast<CQZPlaylist*>(QZBaseWindow::Controls[kQZControlPlaylist]);
    ASSERT_TRUE(kova::test::DragTrackLineOntoBrowserRow(view, line, browserInstance,
                                                        RowOfPlaylist(caption)));
    ASSERT_TRUE(
        kova::test::PumpUntil([&] { return list->GetCount() == before + 1; }, kPatienceMs));
  }

  // Rename list from the playlist's own menu (a right click, the toolkit's menu, the entry
  // chosen with the mouse), the new name typed into the program's name entry.
  void RenamePlaylist(const std::string& from, const std::string& to) {
    CQZBrowser* browser = browserInstance;
    ASSERT_NE(browser, nullptr);
    const int row = RowOfPlaylist(from);
    ASSERT_GE(row, 0) << from;
    kova::test::HandsAtTheNextDialog name([&](wxDialog* entry) {
      Type(to);
      EXPECT_TRUE(kova::test::PumpUntil([entry] { return !entry->IsModal(); }, kPatienceMs))
          << "Return did not take the name";
    });
    {
      kova::test::MouseForTheMenu mouse(GetTextByName("txt_menu_renameplaylist"), kPatienceMs);
      kova::test::RealClick(browser, 60,
                            browser->GetRowPitch() * row + browser->GetTopMargin() + 3, 3);
      ASSERT_TRUE(kova::test::PumpUntil([&] { return name.done(); }, kPatienceMs))
          << "no name entry came from the menu";
      EXPECT_TRUE(mouse.clicked());
    }
  }

  // The skin's New list button, the name typed into the program's name entry.
  void NewList(const std::string& typed) {
    kova::test::HandsAtTheNextDialog name([&](wxDialog* entry) {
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

  // The skin's Save list button, the name typed into the toolkit's save chooser, and Yes to the
  // question that comes.
  void SaveListAs(const std::string& typed) {
    DjAtTheSaveDialogs dj(typed, DjAtTheSaveDialogs::Answer::kClickYes);
    auto* button = kova::test::Control<QZCustomControl>("list_saveas");
    ASSERT_NE(button, nullptr);
    kova::test::RealClickInTheMiddle(button);
    ASSERT_TRUE(kova::test::PumpUntil([&] { return dj.typing(); }, kPatienceMs))
        << "no chooser came for the name; " << DjAtTheSaveDialogs::Describe();
    ASSERT_TRUE(kova::test::PumpUntil(
        [] { return !kova::test::ShownChooser() && !kova::test::ShownQuestion(); }, kPatienceMs))
        << DjAtTheSaveDialogs::Describe();
    EXPECT_TRUE(dj.asked) << "the file is there under the other spelling; " << dj.found();
    EXPECT_EQ(dj.moreQuestions, 0);
  }

  std::optional<MountedStickRig> stick_;
};

TEST_P(CaseIgnoringStickScreen, ListsWhoseNamesDifferOnlyInCaseKeepTheirOwnSongs) {
  // A case-only rename, and a song added to the list afterwards.
  ASSERT_NO_FATAL_FAILURE(RenamePlaylist("Dusk", "DUSK"));
  ASSERT_TRUE(kova::test::PumpUntil([] { return RowOfPlaylist("DUSK") >= 0; }, kPatienceMs))
      << "the lists are " << testing::PrintToString(PlaylistNames());
  ASSERT_NO_FATAL_FAILURE(DragLibraryLineOnto(0, "DUSK"));
  EXPECT_EQ(TitlesOfPlaylist("DUSK"), (Titles{"dusk song", "Deep One"}));

  // The library saved onto "DAWN", which the stick finds as the playlist Dawn's file.
  ASSERT_NO_FATAL_FAILURE(ShowTheLibrary());
  ASSERT_NO_FATAL_FAILURE(SaveListAs("DAWN"));
  EXPECT_EQ(TitlesInFile(Playlist("Dawn.twl")), kLibrary);
  EXPECT_EQ(TitlesOfPlaylist("Dawn"), kLibrary) << "the playlist shows what its file holds";

  // A new list "Warm" beside "warm": its file would be warm's, so it takes a number.
  ASSERT_NO_FATAL_FAILURE(NewList("Warm"));
  EXPECT_TRUE(kova::test::PumpUntil([] { return RowOfPlaylist("Warm (2)") >= 0; }, kPatienceMs))
      << "the lists are " << testing::PrintToString(PlaylistNames());
  const std::string warmTwo = RowOfPlaylist("Warm (2)") >= 0 ? "Warm (2)" : "Warm";
  ASSERT_NO_FATAL_FAILURE(DragLibraryLineOnto(1, warmTwo));

  const std::vector<std::string> names = {"Dawn", "DUSK", "warm", "Warm (2)"};
  EXPECT_EQ(PlaylistNames(), names);
  kova::test::CaptureScreenWhenAsked("case-ignoring-stick-lists");
  CloseTheProgram();
  ASSERT_EQ(MainFrame, nullptr);
  EXPECT_EQ(SmallNamesIn(env_.dataFile("Playlists")),
            (std::set<std::string>{"dawn.twl", "dusk.twl", "warm.twl", "warm (2).twl"}));
  EXPECT_EQ(TitlesInFile(Playlist("Dawn.twl")), kLibrary) << "the close undid the DJ's save";
  EXPECT_EQ(TitlesInFile(Playlist("DUSK.twl")), (Titles{"dusk song", "Deep One"}));
  EXPECT_EQ(TitlesInFile(Playlist("warm.twl")), kWarm);
  EXPECT_EQ(TitlesInFile(Playlist("Warm (2).twl")), Titles{"Deep Two"});

  ASSERT_TRUE(StartTheProgram());
  EXPECT_EQ(PlaylistNames(), names);
  EXPECT_EQ(TitlesOfPlaylist("Dawn"), kLibrary);
  EXPECT_EQ(TitlesOfPlaylist("DUSK"), (Titles{"dusk song", "Deep One"}));
  EXPECT_EQ(TitlesOfPlaylist("warm"), kWarm);
  EXPECT_EQ(TitlesOfPlaylist("Warm (2)"), Titles{"Deep Two"});
  CloseTheProgram();
}

INSTANTIATE_TEST_SUITE_P(Sticks, CaseIgnoringStickScreen, testing::ValuesIn(kova::test::kEveryStickKind),
                         [](const testing::TestParamInfo<StickKind>& info) {
                           return std::string(kova::test::TestNameOf(info.param));
                         });

}  // namespace
