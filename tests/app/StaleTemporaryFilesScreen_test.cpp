// Saves cut short (the program killed, the power gone) left their temporary files beside the
// stores; the started program's close, through its own close button, removes those of ended
// processes beside each store it saves and touches nothing else in the folders: a file of the
// DJ's named like a temporary file, or an older build's leftover, stays.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "app/MainFunctions.h"
#include "fixtures/EndedProcess.h"
#include "fixtures/SkinnedWindows.h"
#include "fixtures/StartedProgramFixture.h"
#include "fixtures/StartedProgramSteps.h"
#include "fixtures/TempDir.h"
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

}  // namespace
