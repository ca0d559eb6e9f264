// The DJ adds the music folder to the Database again to take in new songs, in the started
// program: the skin's Add folder button, the toolkit's real folder chooser answered by typing
// the folder's path through the display server, and files dropped from a file manager onto
// the browser's Database row. The Database an earlier run left holds some of the folder's songs
// with the DJ's edits; only what is new comes, in the order of the scan, and the songs held
// keep their edits. A link to a held song and a held song spelled in other capitals on a stick
// that ignores case are the songs held.
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <filesystem>
#include <string>
#include <vector>

#include "app/MainFunctions.h"
#include "common/QZActions.h"
#include "common/QZFileSystem.h"
#include "fixtures/BrowserDragSteps.h"
#include "fixtures/FatStickRig.h"
#include "fixtures/ModalWindowSteps.h"
#include "fixtures/OutsideFileDrag.h"
#include "fixtures/ScriptedUiHooks.h"
#include "fixtures/ServerInput.h"
#include "fixtures/SkinnedWindows.h"
#include "fixtures/StartedProgramFixture.h"
#include "fixtures/TaggedFiles.h"
#include "fixtures/TempDir.h"
#include "fixtures/ToolkitWaits.h"
#include "fixtures/Waits.h"
#include "gui/QZAbstractList.h"
#include "gui/QZBrowsingSystem.h"
#include "gui/QZGuiCore.h"
#include "platform/UiHooks.h"

namespace {

namespace fs = std::filesystem;

// Bounds a hang, never a measure of speed: the worker reads every new song's tags.
constexpr int kPatienceMs = 60000;

wxString W(const std::string& s) { return PathFromFileSystemBytes(s); }

CQZPlaylist* MainView() {
  return dynamic_cast<CQZPlaylist*>(QZBaseWindow::Controls[kQZControlPlaylist]);
}
CQZBrowser* Browser() {
  return dynamic_cast<CQZBrowser*>(QZBaseWindow::Controls[kQZControlBrowser]);
}

// The script answers every box; the folder chooser is the toolkit's own, for the DJ's hands.
class RealFolderChooserHooks : public kova::test::ScriptedUiHooks {
 public:
  bool ChooseFolder(wxWindow* parent, const wxString& title, const wxString& defaultPath,
                    const kova::platform::UiButtonLabels& labels, wxString& folder) override {
    return kova::platform::UiHooks::ChooseFolder(parent, title, defaultPath, labels, folder);
  }
};

// A song the Database of an earlier run holds, with what the DJ changed in its line.
struct HeldSong {
  std::string path;  // as the Database names it
  std::string artist;
  std::string title;
  int highlight;
};

// The DJ's hands at the folder chooser: "/" opens its location field, the path is typed key by
// key (capitals with Shift), and the chooser's own button that takes the folder is clicked.
void ChooseTheFolderByTyping(GtkWidget* chooser, const std::string& folder) {
  ASSERT_TRUE(GTK_IS_FILE_CHOOSER(chooser)) << "the button opened no folder chooser";
  ASSERT_TRUE(kova::test::PumpUntil([chooser] { return kova::test::WindowHasTheKeyboard(chooser); },
                                    kPatienceMs));
  const std::string typed = folder + "/";
  for (const char c : typed) {
    const bool capital = c >= 'A' && c <= 'Z';
    kova::test::RealChar(c, capital ? wxMOD_SHIFT : 0);
  }
  // What the field holds once the keys are in. The toolkit completes a folder's only
  // subfolder after the "/" (selected, as a suggestion): Delete takes the suggestion away.
  std::string held;
  int deletes = 0;
  int stillAsTyped = 0;
  const bool typedIn = kova::test::PumpUntil(
      [&] {
        GtkWidget* focus = gtk_window_get_focus(GTK_WINDOW(chooser));
        if (!focus || !GTK_IS_ENTRY(focus)) return false;
        held = gtk_entry_get_text(GTK_ENTRY(focus));
        if (held.size() > typed.size() && held.compare(0, typed.size(), typed) == 0 &&
            deletes < 5) {
          ++deletes;
          kova::test::RealChar(WXK_DELETE);
        }
        // The suggestion comes a moment after the key: the field must stay as typed.
        stillAsTyped = held == typed ? stillAsTyped + 1 : 0;
        return stillAsTyped >= 20;
      },
      kPatienceMs);
  ASSERT_TRUE(typedIn) << "the location field holds \"" << held << "\"";
  ASSERT_TRUE(kova::test::ClickTheAnswer(chooser, GTK_RESPONSE_ACCEPT) ||
              kova::test::ClickTheAnswer(chooser, GTK_RESPONSE_OK))
      << "the chooser's button took no click";
}

class DatabaseAddAgainScreen : public kova::test::StartedProgramFixtureWith<RealFolderChooserHooks> {
 protected:
  // The Database as an earlier run left it: the held songs, their lines as the DJ edited them.
  void WriteEarlierDatabase(const std::vector<HeldSong>& held) {
    fs::create_directories(env_.dataFile("Database"));
    CQZAbstractList list;
    for (const HeldSong& song : held) {
      TQZListElement line;
      line.columns[kColumnArtist] = wxString::FromUTF8(song.artist.c_str());
      line.columns[kColumnTitle] = wxString::FromUTF8(song.title.c_str());
      line.columns[kColumnFileName] = W(song.path);
      line.highlight = song.highlight;
      list.AddLine(&line, -1);
    }
    ASSERT_EQ(list.SaveListContents(W(env_.dataFile("Database/Database.twl")), 0), 1);
    kova::test::WriteFileBytes(
        env_.dataFile("Database/lists.twx"),
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<lists version=\"100\">\n"
        "<list name=\"Database\" type=\"1\" />\n</lists>\n");
  }

  // The program started with the Database in the main view, every held song shown.
  CQZAbstractList* StartWithTheDatabase(size_t held) {
    // The chooser takes typed keys once a window manager gives it the keyboard.
    if (!RunAWindowManager()) {
      ADD_FAILURE() << "no window manager (openbox) to run";
      return nullptr;
    }
    EXPECT_TRUE(StartTheProgram());
    CQZPlaylist* view = MainView();
    CQZBrowser* browser = Browser();
    if (!view || !browser || browser->databaseSlot < 0) {
      ADD_FAILURE() << "no track list or Database";
      return nullptr;
    }
    CQZAbstractList* database = browser->lists[browser->databaseSlot].list;
    EXPECT_EQ(view->GetCurrentList(), database) << "the main view shows the Database";
    EXPECT_EQ(database->GetCount(), static_cast<int>(held));
    EXPECT_TRUE(kova::test::PumpUntil(
        [&] { return view->IsShownOnScreen() && browser->IsShownOnScreen(); }, kPatienceMs));
    kova::test::WaitUntilTheMainWindowStaysPut();
    return database;
  }

  // The skin's Add folder button, the folder chosen in the toolkit's chooser.
  void AddTheFolderWithTheSkinsButton(const std::string& folder) {
    auto* button = kova::test::Control<QZCustomControl>("add_dir");
    ASSERT_NE(button, nullptr);
    ASSERT_TRUE(button->IsShownOnScreen()) << "the default skin places Add folder";
    kova::test::HandsAtTheNextModalWindow hands(
        [&](GtkWidget* chooser) { ChooseTheFolderByTyping(chooser, folder); });
    kova::test::RealClickInTheMiddle(button);
    ASSERT_TRUE(kova::test::PumpUntil([&] { return hands.done(); }, kPatienceMs))
        << "no folder chooser came";
    EXPECT_FALSE(hands.leftOpen()) << "the chooser took no folder";
  }

  // Files dragged from a file manager and dropped onto the browser's Database row.
  void DropOntoTheDatabaseRow(const std::vector<std::string>& files) {
    CQZBrowser* browser = Browser();
    browser->RebuildDisplayedRows();
    int row = -1;
    for (int r = 0; r < static_cast<int>(browser->displayed.size()); ++r) {
      if (browser->flat[browser->displayed[r]].line.type == kNodeDatabase) row = r;
    }
    ASSERT_GE(row, 0) << "the browser shows the Database";
    const wxPoint rowEnd = kova::test::BrowserRowEnd(browser, row);
    kova::test::OutsideFileDrag drag(files);
    ASSERT_TRUE(drag.ok());
    drag.MoveTo(rowEnd);
    int waited = 0;
    ASSERT_TRUE(kova::test::PumpUntil(
        [&] {
          if (drag.Answers() > 0 && browser->hoverRow == row) return true;
          if (++waited % 50 == 0) drag.MoveTo(rowEnd + wxPoint((waited / 50) % 2, 0));
          return false;
        },
        kPatienceMs))
        << "the Database row did not take the drag";
    ASSERT_TRUE(drag.Accepted());
    drag.Drop();
    ASSERT_TRUE(kova::test::PumpUntil([&] { return drag.Finished(); }, kPatienceMs));
    kova::test::TakeServerInput();
    drag.AnswerWhatWasAsked();
    kova::test::TakeServerInput();
  }

  static std::vector<std::string> Files(CQZAbstractList* list) {
    std::vector<std::string> files;
    for (int i = 0; i < list->GetCount(); ++i) {
      files.push_back(FileSystemBytes(list->GetLineStrings(i)->columns[kColumnFileName]));
    }
    return files;
  }

  static void ExpectTheEditsKept(CQZAbstractList* list, const std::vector<HeldSong>& held) {
    for (size_t i = 0; i < held.size(); ++i) {
      const TQZListElement* line = list->GetLineStrings(static_cast<int>(i));
      ASSERT_NE(line, nullptr);
      EXPECT_EQ(line->columns[kColumnArtist].utf8_string(), held[i].artist) << i;
      EXPECT_EQ(line->columns[kColumnTitle].utf8_string(), held[i].title) << i;
      EXPECT_EQ(line->highlight, held[i].highlight) << i;
    }
  }

  kova::test::TempDir dir_;
};

// The music folder, three songs of which the Database holds with the DJ's edits, gains two
// songs and a link to a held one. Added again with the skin's button, it brings the two new
// songs; a drop of a held song and a new one onto the Database row brings the new one.
TEST_F(DatabaseAddAgainScreen, TheMusicFolderAddedAgainBringsOnlyItsNewSongs) {
  const std::string music = dir_.file("Music");
  for (const char* name : {"a - Held.wav", "b - Held.wav", "Sub/c - Held.wav", "d - New.wav",
                           "Sub/e - New.wav", "f - Dropped.wav"}) {
    fs::create_directories(fs::path(music + "/" + name).parent_path());
    ASSERT_TRUE(kova::test::MakeUntaggedAudio(music + "/" + name)) << name;
  }
  fs::create_symlink(music + "/b - Held.wav", music + "/link to b.wav");
  const std::vector<HeldSong> held = {
      {music + "/Sub/c - Held.wav", "Artist C", "Edited C", 2},
      {music + "/a - Held.wav", "The DJ's artist", "The DJ's title", 4},
      {music + "/b - Held.wav", "Artist B", "Edited B", -1}};
  WriteEarlierDatabase(held);
  CQZAbstractList* database = StartWithTheDatabase(held.size());
  ASSERT_NE(database, nullptr);

  AddTheFolderWithTheSkinsButton(music);
  const std::vector<std::string> afterTheFolder = {held[0].path, held[1].path, held[2].path,
                                                   music + "/Sub/e - New.wav",
                                                   music + "/d - New.wav"};
  ASSERT_TRUE(kova::test::PumpUntil(
      [&] { return database->GetCount() >= static_cast<int>(afterTheFolder.size()); },
      kPatienceMs))
      << database->GetCount() << " lines";

  DropOntoTheDatabaseRow({music + "/a - Held.wav", music + "/f - Dropped.wav"});
  std::vector<std::string> expected = afterTheFolder;
  expected.push_back(music + "/f - Dropped.wav");
  // The dropped song's line comes after everything the folder would have brought.
  ASSERT_TRUE(kova::test::PumpUntil(
      [&] { return database->GetCount() > 0 && Files(database).back() == expected.back(); },
      kPatienceMs))
      << database->GetCount() << " lines";
  EXPECT_EQ(Files(database), expected);
  ExpectTheEditsKept(database, held);
}

// The music folder on a stick that ignores case: the Database names a held song in other
// capitals than the stick lists it. The folder added again brings only the new song.
TEST_F(DatabaseAddAgainScreen, OnAStickASongSpelledInOtherCapitalsIsTheSongHeld) {
  const std::string stick = dir_.file("stick");
  const std::string music = stick + "/Music";
  fs::create_directories(music);
  for (const std::string& song :
       {music + "/Held Song.wav", music + "/New Song.wav", stick + "/Marker.wav"}) {
    ASSERT_TRUE(kova::test::MakeUntaggedAudio(song)) << song;
  }
  kova::test::FatStickRig rig(stick);
  ASSERT_TRUE(rig.active());
  const std::vector<HeldSong> held = {{music + "/HELD SONG.WAV", "Artist", "Edited", 1}};
  WriteEarlierDatabase(held);
  CQZAbstractList* database = StartWithTheDatabase(held.size());
  ASSERT_NE(database, nullptr);

  AddTheFolderWithTheSkinsButton(music);
  ASSERT_TRUE(kova::test::PumpUntil([&] { return database->GetCount() >= 2; }, kPatienceMs))
      << database->GetCount() << " lines";
  DropOntoTheDatabaseRow({music + "/held song.wav", stick + "/Marker.wav"});
  ASSERT_TRUE(kova::test::PumpUntil(
      [&] { return Files(database).back() == stick + "/Marker.wav"; }, kPatienceMs))
      << database->GetCount() << " lines";
  EXPECT_EQ(Files(database), (std::vector<std::string>{held[0].path, music + "/New Song.wav",
                                                       stick + "/Marker.wav"}));
  ExpectTheEditsKept(database, held);
}

}  // namespace
