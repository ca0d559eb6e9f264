// Every store the program reads at start-up holding a document type with entities (one that
// fails to parse, one that names a file, one of a megabyte): the started program expands none
// of them, reads nothing of the files they name, and everything it writes by its close holds
// no more than it had.
#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "app/MainFunctions.h"
#include "fixtures/HostileXml.h"
#include "fixtures/ScriptedUiHooks.h"
#include "fixtures/StartedProgramFixture.h"
#include "fixtures/TempDir.h"
#include "platform/UiHooks.h"

namespace {

namespace fs = std::filesystem;
using kova::test::ReadFileBytes;

// Plants one kind of hostile XML in ten store files at once, runs the program from start to close,
// then scans what lies in its data folders. Stores() pairs each file with its root element and a
// function that wraps a value in one record. The test parameter picks the same case for all the
// stores, so each instance is one full run. The planted texts are kept in memory, since the scan
// needs them to tell a planted file from one the program wrote.
struct StoreFile {
  // Relative to the data folder that env_.dataFile() resolves.
  const char* file;
  kova::test::XmlStoreShape shape;
};

std::vector<StoreFile> Stores() {
  auto generic = [](const char* element) {
    // Captures element by value: the returned function outlives this call, so a reference to the
    // parameter would dangle.
    return [element](const std::string& v) {
      return "<" + std::string(element) + " name=\"" + v + "\" filename=\"" + v + "\" />";
    };
  };
  return {
      {"Settings/preferences.xml",
       {"preferences",
        [](const std::string& v) {
          return "<pref name=\"Hostile" + v + "\" value=\"" + v + "\" type=\"3\" />";
        }}},
      {"Settings/shortcuts_kb.xml", {"settings", generic("shortcut_kb")}},
      {"Settings/shortcuts_midi.xml", {"settings", generic("shortcut_midi")}},
      {"Settings/fx_scanned.xml", {"exteffects", generic("exteffect")}},
      {"Settings/fx_decka.tfx", {"effects", generic("effect")}},
      {"Settings/sampler.xml", {"sampler", generic("slot")}},
      {"Database/db.twx", {"songdatabase", generic("song")}},
      {"Database/lists.twx",
       {"lists",
        [](const std::string& v) { return "<list name=\"" + v + "\" type=\"0\" />"; }}},
      {"Database/favs.twx",
       {"favs",
        [](const std::string& v) {
          return "<fav name=\"" + v + "\" path=\"/" + v + "\" type=\"501\" />";
        }}},
      {"Database/Database.twl",
       {"list",
        [](const std::string& v) {
          return "<song titl=\"" + v + "\" arti=\"" + v + "\" fnam=\"/music/" + v + ".mp3\" />";
        }}},
  };
}

class HostileStoresStartupScreen : public kova::test::StartedProgramFixture,
                                   public testing::WithParamInterface<const char*> {
 protected:
  // A member, so the folder handed to the case builder lasts until after the program's close.
  kova::test::TempDir outside_;
};

TEST_P(HostileStoresStartupScreen, NothingIsExpandedAndNothingWrittenHoldsMoreThanTheProgramRead) {
  std::vector<std::string> texts;
  for (const StoreFile& store : Stores()) {
    for (const kova::test::HostileXmlCase& c :
         kova::test::HostileXmlCases(store.shape, outside_.path())) {
      if (c.what != GetParam()) continue;
      texts.push_back(c.text);
      fs::create_directories(fs::path(env_.dataFile(store.file)).parent_path());
      // The temporary stream closes at the end of the statement, so the bytes are on disk before
      // the program starts. Binary mode keeps them equal to c.text for the comparison after the
      // close.
      std::ofstream(env_.dataFile(store.file), std::ios::binary) << c.text;
    }
  }
  // A misspelt parameter would plant nothing and let the scan pass on ordinary files; here it
  // gives 0 texts against 10 stores and stops the test.
  ASSERT_EQ(texts.size(), Stores().size()) << "no case named " << GetParam();

  ASSERT_TRUE(StartTheProgram());
  CloseTheProgram();

  // Whatever the program wrote holds nothing of an entity or of the files they name.
  for (const auto& entry : fs::recursive_directory_iterator(env_.dataFile(""))) {
    if (!entry.is_regular_file()) continue;
    const std::string folder = entry.path().parent_path().filename().string();
    if (folder != "Settings" && folder != "Database" && folder != "Playlists") continue;
    const std::string bytes = ReadFileBytes(entry.path().string());
    bool hostile = false;
    // A file equal byte for byte to a planted text, under whatever name, still holds its own
    // entity declarations, so the checks below skip it. One changed byte makes it count as written
    // by the program.
    for (const std::string& text : texts) hostile = hostile || bytes == text;
    if (hostile) continue;
    SCOPED_TRACE(entry.path().string());
    EXPECT_LT(bytes.size(), 64u * 1024u);
    EXPECT_EQ(bytes.find("SECRET"), std::string::npos);
    EXPECT_EQ(bytes.find("MMMM"), std::string::npos);
  }
}

// Each string must match a case's name exactly, or no store gets a file.
INSTANTIATE_TEST_SUITE_P(
    Entities, HostileStoresStartupScreen,
    testing::Values("an entity whose text fails to parse, between records",
                    "a small internal entity in a field", "an external entity",
                    "a parameter entity that declares an entity",
                    "a megabyte entity in every record after a large comment"),
    [](const testing::TestParamInfo<const char*>& info) {
      std::string name;
      // Test names may hold only letters, digits and underscores and must differ. "an external
      // entity" becomes "anexternalentity"; the first value is cut at 40 characters, ending in
      // "betweenreco", and the five stay distinct.
      for (const char* p = info.param; *p && name.size() < 40; ++p) {
        if (isalnum(static_cast<unsigned char>(*p))) name += *p;
      }
      return name;
    });

}  // namespace
