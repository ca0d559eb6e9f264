// What the window's close does with the stores it cannot write and with stores that are
// symbolic links, in the started program closed with its own close button through the
// display server.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <utility>
#include <set>
#include <string>
#include <vector>

#include "app/MainFunctions.h"
#include "common/QZActions.h"
#include "common/QZLanguages.h"
#include "fixtures/ScriptedUiHooks.h"
#include "fixtures/SkinnedWindows.h"
#include "fixtures/StartedProgramFixture.h"
#include "fixtures/StartedProgramSteps.h"
#include "fixtures/TempDir.h"
#include "gui/QZCustomControl.h"
#include "gui/QZGuiCore.h"
#include "platform/UiHooks.h"

namespace {

namespace fs = std::filesystem;

// The add dialog's "cancel" of a first start.
constexpr int kAddDialogCancel = 5101;

std::string Normal(const std::string& path) {
  return fs::path(path).lexically_normal().string();
}

// The paths a message names, one a line after its first, each from the line's first '/' (a
// list's file follows the list's name).
std::set<std::string> NamedPaths(const wxString& message) {
  std::set<std::string> paths;
  const std::string text = message.utf8_string();
  size_t at = text.find('\n');
  while (at != std::string::npos) {
    const size_t next = text.find('\n', at + 1);
    const std::string line = text.substr(at + 1, next == std::string::npos ? next : next - at - 1);
    paths.insert(Normal(line.substr(std::min(line.find('/'), line.size()))));
    at = next;
  }
  return paths;
}

// A folder now stands where the store's new version goes: the disk takes none of it. Answers
// the store's path as a message names it.
std::string BlockTheStore(const std::string& path) {
  fs::remove(path);
  fs::create_directories(path + "/in the way");
  return Normal(path);
}

// Of the messages told, exactly one names the stores the close could not save, and it names
// exactly these paths.
void ExpectOneMessageNaming(const std::vector<wxString>& told,
                            const std::set<std::string>& expected) {
  const wxString heading = GetTextByName("txt_stores_not_saved");
  ASSERT_FALSE(heading.empty());
  std::vector<wxString> naming;
  for (const wxString& message : told) {
    if (message.StartsWith(heading)) naming.push_back(message);
  }
  ASSERT_EQ(naming.size(), 1u) << "one message names them all";
  EXPECT_EQ(NamedPaths(naming.front()), expected) << naming.front();
}

class StoresAtTheCloseScreen : public kova::test::StartedProgramFixture {
 protected:
  void SetUpTheProgram() override { CancelTheAddDialogOfTheNextStart(); }
  // A first start asks for songs to add; the user cancels.
  void CancelTheAddDialogOfTheNextStart() {
    hooks_.QueueDialogAction([](wxDialog*) { return kAddDialogCancel; });
  }
  // The user presses the window's close button and says yes to the exit question; true once
  // the window has gone.
  bool CloseWithTheCloseButton() { return kova::test::CloseWithTheCloseButton(hooks_); }
  // The same close; told gets the messages the program showed on the way.
  void CloseWithTheCloseButtonTelling(std::vector<wxString>& told) {
    const size_t before = hooks_.MessageBoxCalls().size();
    ASSERT_TRUE(CloseWithTheCloseButton());
    const auto calls = hooks_.MessageBoxCalls();
    for (size_t i = before; i < calls.size(); ++i) told.push_back(calls[i].message);
  }
};

TEST_F(StoresAtTheCloseScreen, TheCloseNamesEveryStoreItCouldNotSave) {
  ASSERT_TRUE(StartTheProgram());
  kova::test::WaitUntilTheMainWindowStaysPut();
  const std::vector<std::string> unsavable = {
      "Settings/shortcuts_kb.xml", "Settings/shortcuts_midi.xml", "Settings/fx_scanned.xml",
      "Settings/sampler.xml",      "Settings/fx_decka.tfx",       "Settings/fx_master.tfx"};
  std::set<std::string> expected;
  for (const std::string& store : unsavable) expected.insert(BlockTheStore(env_.dataFile(store)));

  std::vector<wxString> told;
  ASSERT_NO_FATAL_FAILURE(CloseWithTheCloseButtonTelling(told));

  ASSERT_NO_FATAL_FAILURE(ExpectOneMessageNaming(told, expected));
  // The stores that could be written were.
  for (const char* store :
       {"Settings/preferences.xml", "Database/lists.twx", "Database/Database.twl"}) {
    EXPECT_TRUE(fs::is_regular_file(env_.dataFile(store))) << store;
  }
}

// Every list file the close cannot write is named by its own path, as the Settings files are:
// a playlist, the library, History, Auto-Mix, the favourites and the index of the lists.
TEST_F(StoresAtTheCloseScreen, TheCloseNamesEveryListFileItCouldNotSave) {
  // An earlier run wrote the lists; the DJ also had a playlist of their own.
  ASSERT_TRUE(StartTheProgram());
  kova::test::WaitUntilTheMainWindowStaysPut();
  ASSERT_TRUE(CloseWithTheCloseButton());
  const std::string index = env_.dataFile("Database/lists.twx");
  std::string lists = kova::test::ReadFileBytes(index);
  const size_t end = lists.find("</lists>");
  ASSERT_NE(end, std::string::npos) << lists;
  lists.insert(end, "<list name=\"Mine\" type=\"0\" />\n");
  fs::create_directories(env_.dataFile("Playlists"));
  for (const auto& [path, bytes] : std::vector<std::pair<std::string, std::string>>{
           {index, lists},
           {env_.dataFile("Playlists/Mine.twl"),
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<list version=\"100\" name=\"Mine\" "
            "count=\"0\">\n</list>\n"}}) {
    FILE* out = std::fopen(path.c_str(), "wb");
    ASSERT_NE(out, nullptr);
    std::fwrite(bytes.data(), 1, bytes.size(), out);
    std::fclose(out);
  }

  CancelTheAddDialogOfTheNextStart();
  ASSERT_TRUE(StartTheProgram());
  kova::test::WaitUntilTheMainWindowStaysPut();
  std::set<std::string> expected;
  for (const char* folder : {"Database", "Playlists"}) {
    for (const auto& entry : fs::directory_iterator(env_.dataFile(folder))) {
      expected.insert(BlockTheStore(entry.path().string()));
    }
  }
  ASSERT_EQ(expected.size(), 6u) << "the library, History, Auto-Mix, the favourites, the "
                                    "index and the playlist";

  std::vector<wxString> told;
  ASSERT_NO_FATAL_FAILURE(CloseWithTheCloseButtonTelling(told));

  for (const wxString& message : told) {
    EXPECT_FALSE(message.StartsWith(GetTextByName("txt_cant_save_database")))
        << "no message names the data folder for the files in it: " << message;
  }
  ASSERT_NO_FATAL_FAILURE(ExpectOneMessageNaming(told, expected));
  // A list is named as the DJ knows it, beside its file.
  const wxString mine = SubstituteLanguageValue(GetTextByName("txt_store_list_file"), "Mine") +
                        " " + wxString::FromUTF8(env_.dataFile("Playlists/Mine.twl").c_str());
  for (const wxString& message : told) {
    if (!message.StartsWith(GetTextByName("txt_stores_not_saved"))) continue;
    EXPECT_NE(message.Find("\n" + mine), wxNOT_FOUND) << message;
  }
  EXPECT_TRUE(fs::is_regular_file(env_.dataFile("Settings/preferences.xml")));
}

TEST_F(StoresAtTheCloseScreen, AStoreThatIsALinkIsWrittenWhereItLeadsAndStaysALink) {
  // The user keeps the stores in a synced folder and links them into the data folder; the
  // synced copies are not there yet on this computer.
  const std::string synced = env_.home() + "/Synced";
  fs::create_directories(synced);
  const std::vector<std::string> linked = {"Database/Database.twl", "Database/lists.twx",
                                           "Settings/preferences.xml", "Settings/shortcuts_kb.xml",
                                           "Settings/fx_master.tfx"};
  for (const std::string& store : linked) {
    fs::create_directories(fs::path(env_.dataFile(store)).parent_path());
    fs::create_symlink(synced + "/" + fs::path(store).filename().string(), env_.dataFile(store));
  }
  ASSERT_TRUE(StartTheProgram());
  kova::test::WaitUntilTheMainWindowStaysPut();

  ASSERT_TRUE(CloseWithTheCloseButton());

  for (const std::string& store : linked) {
    EXPECT_TRUE(fs::is_symlink(env_.dataFile(store))) << store << " is still a link";
    const std::string copy = synced + "/" + fs::path(store).filename().string();
    EXPECT_NE(kova::test::ReadFileBytes(copy).find("<?xml"), std::string::npos)
        << store << " was written where it leads";
  }
  for (const auto& entry : fs::recursive_directory_iterator(env_.home())) {
    EXPECT_EQ(entry.path().filename().string().find(".tmp"), std::string::npos)
        << "left behind: " << entry.path();
  }
}

}  // namespace
