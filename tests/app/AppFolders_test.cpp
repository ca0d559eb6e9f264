// The data folders: where the documents folder is, which folders a start creates, what it
// leaves alone, and the separators every folder string ends with.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "app/MainFunctions.h"
#include "fixtures/InstallationRig.h"
#include "fixtures/ScriptedUiHooks.h"
#include "fixtures/TempDir.h"
#include "platform/DocumentsFolder.h"
#include "platform/UiHooks.h"

namespace {

namespace fs = std::filesystem;
using kova::test::InstallationRig;

// The desktop entry stands before the line under test, so the lookup has to get past a comment and
// a foreign key first. The stream is a temporary that closes at the end of its statement, so the
// whole text is on disk when the function returns.
void WriteUserDirs(const std::string& home, const std::string& line) {
  fs::create_directories(home + "/.config");
  std::ofstream(home + "/.config/user-dirs.dirs") << "# written by xdg-user-dirs-update\n"
                                                   << "XDG_DESKTOP_DIR=\"$HOME/Desktop\"\n"
                                                   << line << "\n";
}

struct DocumentsCase {
  const char* name;
  const char* userDirsLine;  // null: no user-dirs file
  const char* expected;      // below the home folder
};

// The parameterized cases run under the suite name "Cases/DocumentsFolder", so the plain TEST
// below can use the bare name DocumentsFolder without a clash of fixture classes.
class DocumentsFolder : public testing::TestWithParam<DocumentsCase> {};

TEST_P(DocumentsFolder, FollowsTheUserDirsAndNeverTheHomeFolder) {
  InstallationRig env;
  const DocumentsCase& c = GetParam();
  if (c.userDirsLine) WriteUserDirs(env.home(), c.userDirsLine);
  const std::string expected = env.home() + c.expected;
  // The lookup must run before the directory check, because the lookup itself makes the folder.
  // The returned string has no trailing separator, unlike the application's own folder strings.
  EXPECT_EQ(kova::platform::UserDocumentsFolder(), expected);
  EXPECT_TRUE(fs::is_directory(expected)) << "created when missing";
}

INSTANTIATE_TEST_SUITE_P(
    Cases, DocumentsFolder,
    testing::Values(DocumentsCase{"NoUserDirs", nullptr, "/Documents"},
                    DocumentsCase{"Translated", "XDG_DOCUMENTS_DIR=\"$HOME/Dokumente\"", "/Dokumente"},
                    DocumentsCase{"Escaped", "XDG_DOCUMENTS_DIR=\"$HOME/My\\ Files\"", "/My Files"},
                    DocumentsCase{"SwitchedOffToHome", "XDG_DOCUMENTS_DIR=\"$HOME/\"", "/Documents"},
                    DocumentsCase{"OtherKeysOnly", "XDG_MUSIC_DIR=\"$HOME/Music\"", "/Documents"}),
    [](const testing::TestParamInfo<DocumentsCase>& info) { return info.param.name; });

TEST(DocumentsFolder, TakesAnAbsoluteFolderAsItStands) {
  InstallationRig env;
  kova::test::TempDir elsewhere;
  WriteUserDirs(env.home(), "XDG_DOCUMENTS_DIR=\"" + elsewhere.path() + "/docs\"");
  // No home folder goes in front of a value that is already absolute.
  EXPECT_EQ(kova::platform::UserDocumentsFolder(), elsewhere.path() + "/docs");
}

// InitializeApplicationFolders hands its results over in global strings, so the test compares
// those globals with paths built from the rig and then looks at the disk.
TEST(ApplicationFolders, AFirstStartMakesTheDataFolderWithSevenSubFolders) {
  InstallationRig env;
  kova::test::ScriptedUiHooks hooks;
  InitializeApplicationFolders();

  const std::string data = env.home() + "/Documents/KOVA-SOR/";
  EXPECT_EQ(theAppDataDir, wxString::FromUTF8(data));
  EXPECT_EQ(theAppDir, wxString::FromUTF8(env.appDir()));
  EXPECT_EQ(UsrHomeDir, wxString::FromUTF8(env.home() + "/"));
  EXPECT_EQ(UsrDocumentsDir, wxString::FromUTF8(env.home() + "/Documents/"));
  struct Folder {
    const wxString* string;
    const char* name;
    // False for a folder whose string is set although a start does not make it.
    bool created;
  };
  const Folder folders[] = {{&theStripesDir, "Stripes", true},       {&theDatabaseDir, "Database", true},
                            {&theSettingsDir, "Settings", true},     {&thePlaylistsDir, "Playlists", true},
                            {&theControllersDir, "Controllers", true}, {&theSkinsDir, "Skins", true},
                            {&theSamplesDir, "Samples", true},       {&theEffectsDir, "Effects", false}};
  for (const Folder& folder : folders) {
    // With the name "Stripes" the string must be the home folder plus
    // /Documents/KOVA-SOR/Stripes/, closing separator included.
    EXPECT_EQ(*folder.string, wxString::FromUTF8(data + folder.name + "/")) << folder.name;
    EXPECT_EQ(fs::is_directory(data + folder.name), folder.created) << folder.name;
  }
  EXPECT_EQ(GetStripesDir(), theStripesDir);
  EXPECT_EQ(GetControllersDir(), theControllersDir);
  EXPECT_EQ(GetAppDir(), theAppDir);
  EXPECT_EQ(GetUserHomeDir(), UsrHomeDir);
  // The hooks were installed before the start, so a message box raised during it would have been
  // recorded here.
  EXPECT_TRUE(hooks.MessageBoxCalls().empty());
}

TEST(ApplicationFolders, AnExistingDataFolderGetsOnlyWhatIsMissing) {
  InstallationRig env;
  fs::create_directories(env.dataFile("Settings"));
  fs::create_directories(env.dataFile("Skins"));
  std::ofstream(env.dataFile("Settings/preferences.xml")) << "mine";
  // The bytes are read back rather than taken from the literal, so the comparison below is between
  // two reads made the same way.
  const std::string before = kova::test::ReadFileBytes(env.dataFile("Settings/preferences.xml"));

  InitializeApplicationFolders();

  EXPECT_EQ(kova::test::ReadFileBytes(env.dataFile("Settings/preferences.xml")), before);
  // These five and the two folders made above add up to the seven of a first start.
  for (const char* name : {"Stripes", "Database", "Playlists", "Controllers", "Samples"}) {
    EXPECT_TRUE(fs::is_directory(env.dataFile(name))) << name;
  }
}

// Three starts on one installation: the samples are copied when the start has to make the folder,
// not when it finds one.
TEST(ApplicationFolders, OnlyANewSamplesFolderIsFilledWithTheShippedSamples) {
  InstallationRig env;
  fs::create_directories(env.appDir() + "/samples");
  std::ofstream(env.appDir() + "/samples/horn.wav") << "horn";

  InitializeApplicationFolders();
  EXPECT_EQ(kova::test::ReadFileBytes(env.dataFile("Samples/horn.wav")), "horn");

  // Removing just the file leaves the Samples folder in place, which is the state that must not
  // trigger a new copy.
  fs::remove(env.dataFile("Samples/horn.wav"));
  InitializeApplicationFolders();
  EXPECT_FALSE(fs::exists(env.dataFile("Samples/horn.wav"))) << "an emptied folder stays empty";

  fs::remove_all(env.dataFile("Samples"));
  InitializeApplicationFolders();
  EXPECT_TRUE(fs::exists(env.dataFile("Samples/horn.wav"))) << "a deleted folder is filled again";
}

TEST(ApplicationFolders, ADataFolderThatCannotBeMadeIsReportedAndStartUpGoesOn) {
  InstallationRig env;
  // A file where the data folder belongs: no folder can be made there, whoever runs.
  fs::create_directories(env.home() + "/Documents");
  std::ofstream(env.home() + "/Documents/KOVA-SOR") << "a file";
  kova::test::ScriptedUiHooks hooks;

  InitializeApplicationFolders();

  const auto calls = hooks.MessageBoxCalls();
  // Stops the test here if there is no message, since the next lines read element 0.
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].message,
            "Cannot create the application data folder. Please make sure you have write "
            "permissions.");
  EXPECT_EQ(calls[0].caption, "");
  // The folder strings are still filled in when the folders behind them could not be made.
  EXPECT_EQ(theSettingsDir, wxString::FromUTF8(env.dataFile("Settings/")));
}

}  // namespace
