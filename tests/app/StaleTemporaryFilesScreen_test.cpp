// Saves cut short (the program killed, the power gone) left their temporary files beside the
// stores; the started program's close, through its own close button, removes those of ended
// processes beside each store it saves and touches nothing else in the folders: a file of the
// DJ's named like a temporary file, or an older build's leftover, stays. A playlist whose name
// is as long as a file name may be is saved too, and what its cut-short saves left goes.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "app/MainFunctions.h"
#include "common/QZFileSystem.h"
#include "common/QZStore.h"
#include "fixtures/EndedProcess.h"
#include "fixtures/SkinnedWindows.h"
#include "fixtures/StartedProgramFixture.h"
#include "fixtures/StartedProgramSteps.h"
#include "fixtures/TaggedFiles.h"
#include "fixtures/TempDir.h"
#include "gui/QZAbstractList.h"
#include "gui/QZCustomControl.h"

namespace {

namespace fs = std::filesystem;
using kova::test::EndedProcessId;
using kova::test::ReadFileBytes;
using kova::test::WriteFileBytes;

// The add dialog's "cancel" of a first start.
constexpr int kAddDialogCancel = 5101;

class StaleTemporaryFilesScreen : public kova::test::StartedProgramFixture {};

TEST_F(StaleTemporaryFilesScreen, TheCloseRemovesThoseOfEndedSavesBesideItsStoresOnly) {
  const std::string ended = std::to_string(EndedProcessId());
  const std::vector<std::string> stale = {
      env_.dataFile("Settings/.shortcuts_kb.xml.kova-save-" + ended + "-Ab3xYz"),
      env_.dataFile("Settings/.preferences.xml.kova-save-" + ended + "-q0Q0q0"),
      env_.dataFile("Database/.Database.twl.kova-save-" + ended + "-zzzzzz"),
      env_.dataFile("Database/.lists.twx.kova-save-" + ended + "-k2LmQ9"),
  };
  const std::vector<std::string> kept = {
      // This process runs, the program in it included: it may be saving.
      env_.dataFile("Settings/.shortcuts_kb.xml.kova-save-" + std::to_string(getpid()) +
                    "-Ab3xYz"),
      // No store of the program's is named so.
      env_.dataFile("Settings/.mine.xml.kova-save-" + ended + "-Ab3xYz"),
      env_.dataFile("Settings/notes.txt"),
      // The DJ's own files beside the list index, named as a person names a file.
      env_.dataFile("Database/lists.twx.tmp-2023-backup"),
      env_.dataFile("Database/lists.twx.tmp-" + ended + "-mynote"),
      // What an older build left of its saves: nothing tells it from a file of the DJ's.
      env_.dataFile("Settings/shortcuts_kb.xml.tmp-" + ended + "-Ab3xYz"),
      env_.dataFile("Settings/preferences.xml.tmp-" + ended + "-q0Q0q0"),
  };
  for (const std::string& path : stale) ASSERT_NO_FATAL_FAILURE(WriteFileBytes(path, "cut short"));
  for (const std::string& path : kept) ASSERT_NO_FATAL_FAILURE(WriteFileBytes(path, "the DJ's"));
  hooks_.QueueDialogAction([](wxDialog*) { return kAddDialogCancel; });
  ASSERT_TRUE(StartTheProgram());
  kova::test::WaitUntilTheMainWindowStaysPut();
  for (const std::string& path : stale) {
    EXPECT_TRUE(fs::exists(path)) << "the start leaves them; its saves come at the close: " << path;
  }

  ASSERT_TRUE(kova::test::CloseWithTheCloseButton(hooks_));

  for (const std::string& path : stale) EXPECT_FALSE(fs::exists(path)) << path;
  for (const std::string& path : kept) EXPECT_EQ(ReadFileBytes(path), "the DJ's") << path;
  for (const char* store : {"Settings/shortcuts_kb.xml", "Settings/preferences.xml",
                            "Database/Database.twl", "Database/lists.twx"}) {
    EXPECT_TRUE(fs::is_regular_file(env_.dataFile(store))) << store << " was saved";
  }
}

// The file's serial number in its file system: a save puts a new file in the old one's place.
ino_t InodeOf(const std::string& path) {
  struct stat info;
  return stat(path.c_str(), &info) == 0 ? info.st_ino : 0;
}

// A playlist's file name of exactly bytes bytes, of the letters a playlist's file name may have.
std::string PlaylistFileName(size_t bytes) {
  std::string name = "Late night set (" + std::to_string(bytes) + ") ";
  name.append(bytes - name.size() - 5, 'x');
  return name + ").twl";
}

TEST_F(StaleTemporaryFilesScreen,
       TheCloseSavesLongNamedPlaylistsAndRemovesWhatTheirEndedSavesLeft) {
  kova::test::TempDir music;
  const std::string song = music.file("Song.mp3");
  ASSERT_TRUE(kova::test::MakeUntaggedAudio(song));
  const pid_t ended = EndedProcessId();
  struct Playlist {
    std::string file;
    ino_t inode;
  };
  std::vector<Playlist> playlists;
  std::vector<std::string> stale, kept;
  fs::create_directories(env_.dataFile("Playlists"));
  const long nameMax = QZFileReplacement::LongestNameIn(env_.dataFile("Playlists"));
  for (size_t bytes : {233u, 255u}) {
    const std::string name = PlaylistFileName(bytes);
    ASSERT_EQ(name.size(), bytes);
    // A playlist an earlier run wrote: one song.
    const std::string written = env_.dataFile("Playlists/written.twl");
    {
      CQZAbstractList list;
      TQZListElement line;
      line.columns[kColumnTitle] = "Song";
      line.columns[kColumnFileName] = PathFromFileSystemBytes(song);
      list.AddLine(&line, -1);
      ASSERT_EQ(list.SaveListContents(PathFromFileSystemBytes(written), 0), 1);
    }
    const std::string file = env_.dataFile("Playlists/" + name);
    fs::rename(written, file);
    playlists.push_back({file, InodeOf(file)});
    stale.push_back(env_.dataFile(
        "Playlists/" + QZFileReplacement::TemporaryName(name, ended, "Ab3xYz", nameMax)));
    const std::string mine = QZFileReplacement::TemporaryName(name, getpid(), "Ab3xYz", nameMax);
    std::string other = name;
    other[2] = 'X';
    kept.push_back(env_.dataFile("Playlists/" + mine));            // a running process's
    kept.push_back(env_.dataFile("Playlists/" + mine.substr(1)));  // a name a person gave
    kept.push_back(env_.dataFile(
        "Playlists/" + QZFileReplacement::TemporaryName(other, ended, "Ab3xYz", nameMax)));
  }
  for (const std::string& path : stale) ASSERT_NO_FATAL_FAILURE(WriteFileBytes(path, "cut short"));
  for (const std::string& path : kept) ASSERT_NO_FATAL_FAILURE(WriteFileBytes(path, "the DJ's"));
  hooks_.QueueDialogAction([](wxDialog*) { return kAddDialogCancel; });
  ASSERT_TRUE(StartTheProgram());
  kova::test::WaitUntilTheMainWindowStaysPut();

  ASSERT_TRUE(kova::test::CloseWithTheCloseButton(hooks_));

  for (const std::string& path : stale) EXPECT_FALSE(fs::exists(path)) << path;
  for (const std::string& path : kept) EXPECT_EQ(ReadFileBytes(path), "the DJ's") << path;
  for (const Playlist& playlist : playlists) {
    EXPECT_NE(InodeOf(playlist.file), playlist.inode) << "not saved: " << playlist.file;
    CQZAbstractList list;
    ASSERT_EQ(list.LoadListContents(PathFromFileSystemBytes(playlist.file), 1), 1);
    ASSERT_EQ(list.GetCount(), 1) << playlist.file;
    EXPECT_EQ(list.GetLineStrings(0)->columns[kColumnFileName], PathFromFileSystemBytes(song));
  }
  for (const auto& call : hooks_.MessageBoxCalls()) {
    EXPECT_EQ(call.message.Find("Late night set"), wxNOT_FOUND) << call.message;
  }
}

}  // namespace
