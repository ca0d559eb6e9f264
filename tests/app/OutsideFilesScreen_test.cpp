// Files from outside in the started program: a folder from an old disk whose names are not
// UTF-8, and a playlist written on Windows, brought in with the skin's own buttons and the
// file choosers answered by scripted hooks.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "app/MainFunctions.h"
#include "common/QZActions.h"
#include "common/QZFileSystem.h"
#include "common/QZLanguages.h"
#include "dsp/QZSoundCore.h"
#include "fixtures/ScriptedUiHooks.h"
#include "fixtures/ServerInput.h"
#include "fixtures/SkinnedWindows.h"
#include "fixtures/StartedProgramFixture.h"
#include "fixtures/TaggedFiles.h"
#include "fixtures/TempDir.h"
#include "gui/QZAbstractList.h"
#include "gui/QZBrowsingSystem.h"
#include "gui/QZGuiCore.h"
#include "gui/QZStaticText.h"
#include "platform/UiHooks.h"

namespace {

namespace fs = std::filesystem;

constexpr int kDeckA = 0;
constexpr int kGlobal = -1;
// Loading a deck waits for its disk thread; listing waits for the list's worker.
constexpr int kLongWaitMs = 30000;

QZCustomControl* Control(const char* action, int deck) {
  return GetActionControl(GetActionIndex(action), deck);
}

wxString Caption(const char* action, int deck) {
  auto* text = dynamic_cast<CQZStaticText*>(Control(action, deck));
  return text ? text->GetCaption() : wxString("<none>");
}

CQZAbstractList* MainList() {
  auto* view = dynamic_cast<CQZPlaylist*>(QZBaseWindow::Controls[kQZControlPlaylist]);
  return view ? view->GetCurrentList() : nullptr;
}

// A left click of the X server's pointer in the middle of the skin's control.
void ClickOn(const char* action, int deck) {
  QZCustomControl* control = Control(action, deck);
  ASSERT_NE(control, nullptr) << action;
  ASSERT_TRUE(control->IsShownOnScreen()) << action << " is placed by the default skin";
  const wxSize size = control->GetClientSize();
  kova::test::RealClick(control, size.x / 2, size.y / 2);
}

std::vector<std::string> ListedFiles(CQZAbstractList* list) {
  std::vector<std::string> files;
  for (int i = 0; i < list->GetCount(); ++i) {
    files.push_back(FileSystemBytes(list->GetLineStrings(i)->columns[kColumnFileName]));
  }
  return files;
}

class OutsideFilesScreen : public kova::test::StartedProgramFixture {
 protected:
  void SetUpTheProgram() override {
    ASSERT_TRUE(StartTheProgram());
    ASSERT_NE(MainList(), nullptr);
    kova::test::WaitForTheNextFrame(MainFrame);
  }
  // A tagged MP3 made with ffmpeg at path (the file system's bytes).
  static void MakeSong(const std::string& path, const std::string& artist,
                       const std::string& title) {
    fs::create_directories(fs::path(path).parent_path());
    ASSERT_TRUE(kova::test::MakeUntaggedAudio(path)) << path;
    kova::test::TagFields fields;
    fields.artist = artist;
    fields.title = title;
    ASSERT_TRUE(kova::test::WriteTagFields(path, fields)) << path;
  }

  std::vector<wxString> Messages() const {
    std::vector<wxString> messages;
    for (const auto& call : hooks_.MessageBoxCalls()) messages.push_back(call.message);
    return messages;
  }

  kova::test::TempDir dir_;
};

// A folder from an old disk, its names in Latin-1: the song is listed with the artist of its
// tags and loads onto deck A, which shows that artist.
TEST_F(OutsideFilesScreen, ASongNamedInLatin1IsListedWithItsTagsAndLoadsOntoADeck) {
  const std::string folder = dir_.file("Caf\xE9 Musik");
  const std::string song = folder + "/Zo\xEB - Lattice.mp3";
  MakeSong(song, "Zo\xC3\xAB Keating", "Lattice");
  CQZAbstractList* list = MainList();
  ASSERT_EQ(list->GetCount(), 0);

  hooks_.QueueFileChoice(true, {PathFromFileSystemBytes(folder)});
  ClickOn("add_dir", kGlobal);
  ASSERT_EQ(hooks_.FileChooserCalls().size(), 1u) << "the button opens the folder chooser";
  ASSERT_TRUE(kova::test::PumpUntil([list] { return list->GetCount() == 1; }, kLongWaitMs));
  EXPECT_EQ(ListedFiles(list), std::vector<std::string>{song});
  const TQZListElement* line = list->GetLineStrings(0);
  EXPECT_EQ(line->columns[kColumnArtist], wxString::FromUTF8("Zo\xC3\xAB Keating"));
  EXPECT_EQ(line->columns[kColumnTitle], "Lattice");

  ClickOn("deck_load", kDeckA);
  const wxString notLoaded = GetTextByName("txt_file_not_loaded");
  const bool answered = kova::test::PumpUntil(
      [&] {
        return Caption("deck_artistname", kDeckA) == wxString::FromUTF8("Zo\xC3\xAB Keating") ||
               Caption("deck_songname", kDeckA) == notLoaded;
      },
      kLongWaitMs);
  ASSERT_TRUE(answered) << "deck A shows \"" << Caption("deck_songname", kDeckA) << "\"";
  EXPECT_NE(Caption("deck_songname", kDeckA), notLoaded);
  EXPECT_EQ(Caption("deck_artistname", kDeckA), wxString::FromUTF8("Zo\xC3\xAB Keating"));
  EXPECT_EQ(Caption("deck_titlename", kDeckA), "Lattice");
  EXPECT_EQ(FileSystemBytes(decks[kDeckA]->GetFileName()), song);
  EXPECT_GT(decks[kDeckA]->GetLength(), 0);
}

// A playlist written on Windows, loaded with the list's load button: its tracks are listed
// from their relative, backslashed and Windows-1252 lines, and the DJ is told how many
// lines named no file.
TEST_F(OutsideFilesScreen, APlaylistWrittenOnWindowsListsItsTracksAndTellsWhatItSkipped) {
  const std::string music = dir_.file("Music");
  MakeSong(music + "/Folder/One.mp3", "First Artist", "One");
  MakeSong(music + "/Folder/Caf\xC3\xA9 \xE2\x80\x93 Two.mp3", "Second Artist", "Two");
  MakeSong(music + "/Lists/Old/Gr\xFC\xDF.mp3", "Third Artist", "Three");
  const std::string playlist = dir_.write(
      "Music/Lists/Set.m3u",
      "#EXTM3U\r\n"
      "#EXTINF:1,First Artist - One\r\n"
      "..\\Folder\\One.mp3\r\n"
      "#EXTINF:1,Second Artist - Two\r\n"
      "..\\Folder\\Caf\xE9 \x96 Two.mp3\r\n"  // Windows-1252
      "Old\\Gr\xFC\xDF.mp3\r\n"                 // a Latin-1 name on disk
      "C:\\Music\\Elsewhere.mp3\r\n"
      "..\\Folder\\Gone.mp3\r\n");
  CQZAbstractList* list = MainList();
  ASSERT_EQ(list->GetCount(), 0);
  const size_t messagesBefore = hooks_.MessageBoxCalls().size();

  hooks_.QueueFileChoice(true, {wxString::FromUTF8(playlist.c_str())});
  ClickOn("list_load", kGlobal);
  ASSERT_EQ(hooks_.FileChooserCalls().size(), 1u) << "the button opens the file chooser";
  ASSERT_TRUE(kova::test::PumpUntil([list] { return list->GetCount() == 3; }, kLongWaitMs))
      << list->GetCount() << " lines";
  kova::test::Pump(200);  // nothing more arrives
  EXPECT_EQ(ListedFiles(list),
            (std::vector<std::string>{music + "/Folder/One.mp3",
                                      music + "/Folder/Caf\xC3\xA9 \xE2\x80\x93 Two.mp3",
                                      music + "/Lists/Old/Gr\xFC\xDF.mp3"}));
  std::vector<std::string> artists;
  for (int i = 0; i < list->GetCount(); ++i) {
    artists.push_back(list->GetLineStrings(i)->columns[kColumnArtist].utf8_string());
  }
  EXPECT_EQ(artists,
            (std::vector<std::string>{"First Artist", "Second Artist", "Third Artist"}));

  const std::vector<wxString> messages = Messages();
  ASSERT_EQ(messages.size(), messagesBefore + 1) << "one message for the skipped lines";
  EXPECT_EQ(messages.back(),
            SubstituteLanguageValue(GetTextByName("txt_m3u_lines_skipped"), 2));
  EXPECT_NE(messages.back().Find("2"), wxNOT_FOUND);
}

}  // namespace
