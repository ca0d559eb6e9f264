// Each store's own reader and writer keep the one rule: whatever stands at its path that does
// not read (a folder, garbage, a cut file, a link to garbage, a loop of links, garbage in a
// folder that takes no new name) is kept aside or left alone, told once, never written over,
// and named when the save is refused; nothing beside it is touched.
#include <gtest/gtest.h>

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
  // Reads the store at path as the start does, then saves what this run holds as the close
  // does; answers whether the save wrote.
  bool (*run)(const std::string& path);
};

bool RunPreferences(const std::string& path) {
  QZPreferences store(path.c_str(), nullptr);
  store.loadAll(nullptr);
  store.setValue("Changed", 1, 0, 0);
  return store.saveAll(nullptr) == 1;
}

bool RunKeyboardShortcuts(const std::string& path) {
  FLoadShortcuts_KB(path.c_str());
  return FSaveShortcuts_KB(path.c_str()) == 1;
}

bool RunMidiShortcuts(const std::string& path) {
  FLoadShortcuts_MIDI(path.c_str());
  return FSaveShortcuts_MIDI(path.c_str()) == 1;
}

bool RunPluginList(const std::string& path) {
  LoadPluginsList(W(path));
  AddPlugin(110, 0, -1, "/found/in/this/run.so", "Found");
  return SavePluginsList(W(path)) == 1;
}

bool RunSongDatabase(const std::string& path) {
  InitSongDatabase(W(path));
  TQZDatabaseItem item;
  ResetDatabaseItem(item);
  item.name = L"/music/analysed in this run.wav";
  AddOrUpdateSongInDatabase(item);
  return DeinitSongDatabase(W(path)) == 1;
}

bool RunEffectChain(const std::string& path) {
  kova::test::ConstantSource source{0.5f, 0.5f, 120.0f};
  CQZMixerChannel channel(&source, nullptr, 0);
  channel.LoadEffectsAndParameters(W(path));
  return channel.SaveEffectsAndParameters(W(path)) == 1;
}

bool RunSamplerBanks(const std::string& path) {
  ForgetSamplerBanksState();
  LoadSamplerBanks(W(path));
  const bool saved = SaveSamplerBanks(W(path)) == 1;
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
    saved = GetParam().store->run(path);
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

}  // namespace
