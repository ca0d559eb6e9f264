// Each store's own reader and writer keep the one rule: whatever stands at its path that does
// not read (a folder, garbage, a cut file, a link to garbage, a loop of links, garbage in a
// folder that takes no new name) is kept aside or left alone, told once, never written over,
// and named when the save is refused; nothing beside it is touched.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "app/MainFunctions.h"
#include "common/QZLanguages.h"
#include "common/QZStore.h"
#include "dsp/CEffect.h"
#include "dsp/QZDataBase.h"
#include "dsp/QZMixerChannel.h"
#include "fixtures/EarlierStoreNotices.h"
#include "fixtures/MixerSources.h"
#include "fixtures/ScriptedUiHooks.h"
#include "fixtures/TempDir.h"
#include "gui/QZPreferences.h"
#include "platform/UiHooks.h"

namespace {

namespace fs = std::filesystem;
using kova::test::ReadFileBytes;
using kova::test::TempDir;

wxString W(const std::string& s) { return wxString::FromUTF8(s.c_str()); }

struct StoreCase {
  const char* name;
  // Reads the store at from as the start does, then saves what this run holds to to as the
  // close does (from and to are one path but where a save goes elsewhere); answers whether
  // the save wrote.
  bool (*run)(const std::string& from, const std::string& to);
};

bool RunPreferences(const std::string& from, const std::string& to) {
  QZPreferences store(from.c_str(), nullptr);
  store.loadAll(nullptr);
  store.setValue("Changed", 1, 0, 0);
  return store.saveAll(to.c_str()) == 1;
}

bool RunKeyboardShortcuts(const std::string& from, const std::string& to) {
  FLoadShortcuts_KB(from.c_str());
  return FSaveShortcuts_KB(to.c_str()) == 1;
}

bool RunMidiShortcuts(const std::string& from, const std::string& to) {
  FLoadShortcuts_MIDI(from.c_str());
  return FSaveShortcuts_MIDI(to.c_str()) == 1;
}

bool RunPluginList(const std::string& from, const std::string& to) {
  LoadPluginsList(W(from));
  AddPlugin(110, 0, -1, "/found/in/this/run.so", "Found");
  return SavePluginsList(W(to)) == 1;
}

bool RunSongDatabase(const std::string& from, const std::string& to) {
  InitSongDatabase(W(from));
  TQZDatabaseItem item;
  ResetDatabaseItem(item);
  item.name = L"/music/analysed in this run.wav";
  AddOrUpdateSongInDatabase(item);
  return DeinitSongDatabase(W(to)) == 1;
}

bool RunEffectChain(const std::string& from, const std::string& to) {
  kova::test::ConstantSource source{0.5f, 0.5f, 120.0f};
  CQZMixerChannel channel(&source, nullptr, 0);
  channel.LoadEffectsAndParameters(W(from));
  return channel.SaveEffectsAndParameters(W(to)) == 1;
}

bool RunSamplerBanks(const std::string& from, const std::string& to) {
  ForgetSamplerBanksState();
  LoadSamplerBanks(W(from));
  const bool saved = SaveSamplerBanks(W(to)) == 1;
  ForgetSamplerBanksState();
  return saved;
}

const StoreCase kStores[] = {
    {"Preferences", RunPreferences},     {"KeyboardShortcuts", RunKeyboardShortcuts},
    {"MidiShortcuts", RunMidiShortcuts}, {"PluginList", RunPluginList},
    {"SongDatabase", RunSongDatabase},   {"EffectChain", RunEffectChain},
    {"SamplerBanks", RunSamplerBanks},
};

struct FileCase {
  const char* name;
  void (*make)(const std::string& path);
  bool unwritable;     // the folder takes no new name
  const char* moved;   // the name kept aside, beside the store's own
};

void WriteBytes(const std::string& path, const std::string& bytes) {
  FILE* f = std::fopen(path.c_str(), "wb");
  ASSERT_NE(f, nullptr);
  std::fwrite(bytes.data(), 1, bytes.size(), f);
  std::fclose(f);
}

const FileCase kFiles[] = {
    {"Folder", [](const std::string& p) { fs::create_directories(p + "/inside"); }, false,
     "store"},
    {"Garbage", [](const std::string& p) { WriteBytes(p, "\x01\x02 not xml"); }, false, "store"},
    {"CutFile",
     [](const std::string& p) {
       WriteBytes(p, "\xEF\xBB\xBF<?xml version=\"1.0\" encoding=\"UTF-8\" ?>\n<a version=\"1");
     },
     false, "store"},
    {"LinkToGarbage",
     [](const std::string& p) {
       WriteBytes(p + ".real", "garbage");
       fs::create_symlink(fs::path(p).filename().string() + ".real", p);
     },
     false, "store.real"},
    {"LinkLoop",
     [](const std::string& p) {
       fs::create_symlink("loop-b", p);
       fs::create_symlink(fs::path(p).filename(), fs::path(p).parent_path() / "loop-b");
     },
     false, "store"},
    {"GarbageInAnUnwritableFolder", [](const std::string& p) { WriteBytes(p, "garbage"); }, true,
     ""},
};

struct RuleCase {
  const StoreCase* store;
  const FileCase* file;
};

void PrintTo(const RuleCase& c, std::ostream* out) {
  *out << c.store->name << "/" << c.file->name;
}

std::vector<RuleCase> AllCases() {
  std::vector<RuleCase> cases;
  for (const StoreCase& store : kStores) {
    for (const FileCase& file : kFiles) cases.push_back({&store, &file});
  }
  return cases;
}

// What stands at a path: a link's text when it leads nowhere, else what it holds.
std::string Standing(const std::string& at) {
  std::error_code loop;
  if (fs::is_symlink(at) && !fs::exists(at, loop)) return fs::read_symlink(at).string();
  return ReadFileBytes(at);
}

class StoreRule : public testing::TestWithParam<RuleCase> {};

TEST_P(StoreRule, WhatDoesNotReadIsKeptAsideOrLeftAloneToldOnceAndNeverWrittenOver) {
  ASSERT_EQ(LoadLanguage(W(KOVA_SOURCE_DIR "/resources/languages/english.xml")), 1);
  kova::test::ForgetEarlierStoreNotices();
  kova::test::ScriptedUiHooks hooks;
  TempDir dir;
  // Another user, as the locked folder's writer is, may pass through the test's folder.
  fs::permissions(dir.path(),
                  fs::perms::owner_all | fs::perms::group_exec | fs::perms::others_exec);
  fs::create_directories(dir.file("Settings"));
  const std::string path = dir.file("Settings/store");
  const std::string neighbour = dir.write("Settings/other.xml", "untouched");
  const FileCase& file = *GetParam().file;
  file.make(path);
  const std::string before = Standing(path);

  bool saved = false;
  {
    std::unique_ptr<kova::test::UnwritableFolder> locked;
    if (file.unwritable) {
      locked = std::make_unique<kova::test::UnwritableFolder>(dir.file("Settings"));
      if (!locked->active()) GTEST_SKIP() << "the folder cannot be made unwritable here";
    }
    saved = GetParam().store->run(path, path);
  }
  ASSERT_EQ(ShowStoreNotices(), 1) << "told once";
  const wxString told = hooks.MessageBoxCalls().at(0).message;
  EXPECT_NE(told.find(W(path)), wxNOT_FOUND) << told;
  if (file.unwritable) {
    EXPECT_FALSE(saved);
    EXPECT_TRUE(told.StartsWith(GetTextByName("txt_store_left_alone"))) << told;
    EXPECT_EQ(Standing(path), before) << "never written over";
    EXPECT_EQ(QZStore::TakeNotSaved(), std::vector<std::string>{path}) << "named for the close";
  } else {
    EXPECT_TRUE(saved);
    const std::string aside = dir.file(std::string("Settings/") + file.moved + ".damaged-1");
    EXPECT_NE(told.find(W(aside)), wxNOT_FOUND) << told;
    EXPECT_EQ(fs::is_symlink(aside) ? fs::read_symlink(aside).string() : ReadFileBytes(aside),
              before)
        << "what stood there is kept whole";
    EXPECT_NE(ReadFileBytes(path).find("<?xml"), std::string::npos) << "the new file is made";
    EXPECT_TRUE(QZStore::TakeNotSaved().empty());
  }
  EXPECT_EQ(ReadFileBytes(neighbour), "untouched");
}

INSTANTIATE_TEST_SUITE_P(StoresAndFiles, StoreRule, testing::ValuesIn(AllCases()),
                         [](const testing::TestParamInfo<RuleCase>& info) {
                           return std::string(info.param.store->name) + "_" +
                                  info.param.file->name;
                         });

// ---- A file closed to this user ----------------------------------------------------------------

struct ModeCase {
  const char* name;
  mode_t mode;
};

const ModeCase kModes[] = {{"NoRights", 0000}, {"WriteOnly", 0200}, {"ReadOnly", 0444}};

struct StoreModeCase {
  const StoreCase* store;
  const ModeCase* mode;
};

void PrintTo(const StoreModeCase& c, std::ostream* out) {
  *out << c.store->name << "/" << c.mode->name;
}

std::vector<StoreModeCase> AllModeCases() {
  std::vector<StoreModeCase> cases;
  for (const StoreCase& store : kStores) {
    for (const ModeCase& mode : kModes) cases.push_back({&store, &mode});
  }
  return cases;
}

// The folder's names, sorted.
std::vector<std::string> Listing(const std::string& folder) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) {
    names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

class StoreClosedToTheUser : public testing::TestWithParam<StoreModeCase> {
 protected:
  void SetUp() override {
    ASSERT_EQ(LoadLanguage(W(KOVA_SOURCE_DIR "/resources/languages/english.xml")), 1);
    kova::test::ForgetEarlierStoreNotices();
    fs::create_directories(dir.file("Settings"));
  }
  TempDir dir;
  kova::test::ScriptedUiHooks hooks;
};

// Its owner set a mode that forbids this user to write it, or to read it: that is no damage.
// The store is neither kept aside nor replaced, nothing is told at the start, and the close
// names it; a file that cannot be read leaves the run without it, for this run only.
TEST_P(StoreClosedToTheUser, IsLeftAsItIsUntoldAndNamedAtTheClose) {
  const StoreCase& store = *GetParam().store;
  const std::string path = dir.file("Settings/store");
  ASSERT_TRUE(store.run(path, path)) << "an earlier run made the store";
  ASSERT_EQ(chmod(path.c_str(), GetParam().mode->mode), 0);
  const kova::test::FileNow before = kova::test::LookAtFile(path);

  bool saved = true;
  {
    kova::test::OrdinaryFileRights rights;
    if (!rights.active()) GTEST_SKIP() << "the modes cannot be made to hold here";
    saved = store.run(path, path);
  }
  EXPECT_FALSE(saved);
  EXPECT_EQ(kova::test::LookAtFile(path), before) << "the same file, as the DJ left it";
  EXPECT_EQ(Listing(dir.file("Settings")), std::vector<std::string>{"store"})
      << "nothing kept aside, nothing made beside it";
  EXPECT_EQ(ShowStoreNotices(), 0) << "nothing damaged to tell";
  EXPECT_EQ(QZStore::TakeNotSaved(), std::vector<std::string>{path}) << "named for the close";
}

INSTANTIATE_TEST_SUITE_P(StoresAndModes, StoreClosedToTheUser,
                         testing::ValuesIn(AllModeCases()),
                         [](const testing::TestParamInfo<StoreModeCase>& info) {
                           return std::string(info.param.store->name) + "_" +
                                  info.param.mode->name;
                         });

// ---- A save to a file this run did not read ----------------------------------------------------

void PrintTo(const StoreCase* c, std::ostream* out) { *out << c->name; }

class StoreSavedElsewhere : public testing::TestWithParam<const StoreCase*> {};

// The store read (or found nothing) at one path and saves to another, where a file of the DJ's
// waits that this run never read: it stays as it is, and the close names it.
TEST_P(StoreSavedElsewhere, TheFileThereThatThisRunDidNotReadIsNotWrittenOver) {
  ASSERT_EQ(LoadLanguage(W(KOVA_SOURCE_DIR "/resources/languages/english.xml")), 1);
  kova::test::ForgetEarlierStoreNotices();
  kova::test::ScriptedUiHooks hooks;
  TempDir dir;
  const std::string read = dir.file("Settings/store");
  const std::string other = dir.write("Settings/other.xml", "<the DJ's own file/>");
  const kova::test::FileNow before = kova::test::LookAtFile(other);

  EXPECT_FALSE(GetParam()->run(read, other));
  EXPECT_EQ(kova::test::LookAtFile(other), before) << "the same file, as the DJ left it";
  EXPECT_EQ(Listing(dir.file("Settings")), std::vector<std::string>{"other.xml"});
  EXPECT_EQ(ShowStoreNotices(), 0);
  EXPECT_EQ(QZStore::TakeNotSaved(), std::vector<std::string>{other}) << "named for the close";
}

INSTANTIATE_TEST_SUITE_P(Stores, StoreSavedElsewhere,
                         testing::ValuesIn([] {
                           std::vector<const StoreCase*> stores;
                           for (const StoreCase& store : kStores) stores.push_back(&store);
                           return stores;
                         }()),
                         [](const testing::TestParamInfo<const StoreCase*>& info) {
                           return std::string(info.param->name);
                         });

}  // namespace
