// The one rule every store is kept by: a file that does not read is kept aside (or left
// alone) and told, never written over; a save replaces the old file only once the new one is
// on the disk, where the store's links lead, with the old file's mode and owner, and clears
// what saves cut short left beside it; a file the DJ protected is left alone; a store that
// could not be saved is named; a notice nobody could read is told by the next start.
#include "common/QZStore.h"

#include <gtest/gtest.h>
#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <memory>
#include <filesystem>
#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "common/QZLanguages.h"
#include "fixtures/CaptureStdout.h"
#include "fixtures/EarlierStoreNotices.h"
#include "fixtures/EndedProcess.h"
#include "fixtures/FatStickRig.h"
#include "fixtures/LongNames.h"
#include "fixtures/RecordedDiskEvents.h"
#include "fixtures/ScriptedUiHooks.h"
#include "fixtures/TempDir.h"
#include "platform/UiHooks.h"

namespace fs = std::filesystem;
using kova::test::EndedProcessId;
using kova::test::ReadFileBytes;
using kova::test::TempDir;

namespace {

using kova::test::RecordedDiskEvents;

wxString W(const std::string& s) { return wxString::FromUTF8(s.c_str()); }

class Store : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(LoadLanguage(W(KOVA_SOURCE_DIR "/resources/languages/english.xml")), 1);
    kova::test::ForgetEarlierStoreNotices();
  }
  // Opens the store on path as its owner does and, when a file waits, reads it: whole when
  // readable, else damaged with recovered entries.
  static QZStore Opened(const std::string& path, bool readable, int recovered = -1) {
    QZStore store;
    if (store.Open(path)) {
      if (readable) {
        store.MarkRead();
      } else {
        store.MarkDamaged(recovered);
      }
    }
    return store;
  }
  static bool Save(QZStore& store, const std::string& body) {
    return store.Save([&body](std::ostream& out) { out << body; });
  }
  std::vector<wxString> Shown() {
    ShowStoreNotices();
    std::vector<wxString> messages;
    for (const auto& call : hooks.MessageBoxCalls()) messages.push_back(call.message);
    return messages;
  }
  std::vector<std::string> FilesIn(const std::string& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) {
      names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
  }

  TempDir dir;
  kova::test::ScriptedUiHooks hooks;
};

constexpr char kHeader[] =
    "\xEF\xBB\xBF<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\" ?>\n";

TEST_F(Store, TheNewFileIsOnTheDiskBeforeItsRenameAndTheFolderAfterIt) {
  const std::string path = dir.write("preferences.xml", "old");
  QZStore store = Opened(path, true);
  std::vector<std::string> events;
  {
    RecordedDiskEvents recorded;
    ASSERT_TRUE(Save(store, "<new/>"));
    events = recorded.events;
  }
  ASSERT_EQ(events.size(), 3u);
  // The temporary file is the store's own, beside it, hidden and marked as the program's.
  const std::string folder = fs::weakly_canonical(dir.path()).string();
  const std::string temp = "/.preferences.xml.kova-save-" + std::to_string(getpid()) + "-";
  EXPECT_EQ(events[0].rfind("fsync " + folder + temp, 0), 0u) << events[0];
  EXPECT_EQ(events[0].size(), ("fsync " + folder + temp).size() + 6) << events[0];
  EXPECT_EQ(events[1].rfind("rename " + dir.path() + temp, 0), 0u) << events[1];
  EXPECT_EQ(events[1].substr(events[1].size() - path.size() - 1), " " + path);
  EXPECT_EQ(events[2], "fsync " + fs::weakly_canonical(dir.path()).string());
  EXPECT_EQ(ReadFileBytes(path), std::string(kHeader) + "<new/>");
  EXPECT_EQ(FilesIn(dir.path()), std::vector<std::string>{"preferences.xml"});
  EXPECT_TRUE(QZStore::TakeNotSaved().empty());
}

TEST_F(Store, ASavedFileKeepsTheModeAndOwnerOfTheFileItReplaces) {
  const std::string path = dir.write("Database.twl", "old");
  ASSERT_EQ(chmod(path.c_str(), 0600), 0);
  const bool root = geteuid() == 0;
  if (root) {
    ASSERT_EQ(chown(path.c_str(), 4321, 4322), 0);
  }
  QZStore store = Opened(path, true);
  ASSERT_TRUE(Save(store, "<new/>"));
  struct stat info;
  ASSERT_EQ(stat(path.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 07777, 0600u);
  if (root) {
    EXPECT_EQ(info.st_uid, 4321u);
    EXPECT_EQ(info.st_gid, 4322u);
  }
  // A new file gets the mode every new file gets.
  const mode_t mask = umask(022);
  QZStore fresh = Opened(dir.file("new.xml"), true);
  EXPECT_EQ(fresh.GetState(), QZStore::State::Missing);
  ASSERT_TRUE(Save(fresh, "<new/>"));
  umask(mask);
  ASSERT_EQ(stat(dir.file("new.xml").c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 07777, 0644u);
}

// ---- Linked stores -------------------------------------------------------------------------

struct LinkCase {
  const char* name;
  // Makes the store's link at dir/Data/store.xml; answers the file it leads to.
  std::string (*make)(const TempDir& dir);
};

void PrintTo(const LinkCase& c, std::ostream* out) {
  *out << c.name;
}

std::string Synced(const TempDir& dir) {
  fs::create_directories(dir.file("Synced"));
  return dir.write("Synced/store.xml", "old version");
}

class LinkedStore : public testing::TestWithParam<LinkCase> {};

TEST_P(LinkedStore, IsReadAndWrittenWhereItsLinkLeadsAndStaysALink) {
  TempDir dir;
  fs::create_directories(dir.file("Data"));
  const std::string link = dir.file("Data/store.xml");
  const std::string target = GetParam().make(dir);

  QZStore store;
  const bool waiting = store.Open(link);
  EXPECT_EQ(waiting, fs::exists(target));
  if (waiting) store.MarkRead();
  EXPECT_EQ(fs::weakly_canonical(store.File()), fs::weakly_canonical(target));
  ASSERT_TRUE(store.Save([](std::ostream& out) { out << "<new/>"; }));

  EXPECT_TRUE(fs::is_symlink(link)) << "the link is still a link";
  EXPECT_EQ(fs::weakly_canonical(link), fs::weakly_canonical(target));
  EXPECT_NE(ReadFileBytes(target).find("<new/>"), std::string::npos) << ReadFileBytes(target);
  for (const auto& entry : fs::recursive_directory_iterator(dir.path())) {
    EXPECT_EQ(entry.path().string().find(".tmp"), std::string::npos)
        << "left behind: " << entry.path();
  }
}

INSTANTIATE_TEST_SUITE_P(
    Links, LinkedStore,
    testing::Values(LinkCase{"Relative",
                             [](const TempDir& dir) {
                               const std::string target = Synced(dir);
                               fs::create_symlink("../Synced/store.xml",
                                                  dir.file("Data/store.xml"));
                               return target;
                             }},
                    LinkCase{"Absolute",
                             [](const TempDir& dir) {
                               const std::string target = Synced(dir);
                               fs::create_symlink(target, dir.file("Data/store.xml"));
                               return target;
                             }},
                    LinkCase{"ThroughTwoLinks",
                             [](const TempDir& dir) {
                               const std::string target = Synced(dir);
                               fs::create_symlink("store.xml", dir.file("Synced/current.xml"));
                               fs::create_symlink(dir.file("Synced/current.xml"),
                                                  dir.file("Data/store.xml"));
                               return target;
                             }},
                    LinkCase{"ToAFileNotMadeYet",
                             [](const TempDir& dir) {
                               fs::create_directories(dir.file("Synced"));
                               fs::create_symlink("../Synced/store.xml",
                                                  dir.file("Data/store.xml"));
                               return dir.file("Synced/store.xml");
                             }}),
    [](const testing::TestParamInfo<LinkCase>& info) { return info.param.name; });

// ---- Files that do not read ------------------------------------------------------------------

// Whatever stands at a store's path that does not read gives one behaviour: kept aside (or
// left alone when it cannot be moved), told once, never written over, named when a save is
// refused; nothing else is lost.
struct UnreadCase {
  const char* name;
  // Puts what the case is about at path.
  void (*make)(const std::string& path);
  bool readsAsFile;     // a plain file its owner tries to read
  bool unwritable;      // the folder takes no new name
  const char* moved;    // what is kept aside: the link's file where a link leads to one
  const char* leftAloneBecause;  // how a refused save words it, when the folder is unwritable
};

void PrintTo(const UnreadCase& c, std::ostream* out) {
  *out << c.name;
}

void WriteBytes(const std::string& path, const std::string& bytes) {
  FILE* f = std::fopen(path.c_str(), "wb");
  ASSERT_NE(f, nullptr);
  std::fwrite(bytes.data(), 1, bytes.size(), f);
  std::fclose(f);
}

class UnreadStore : public testing::TestWithParam<UnreadCase> {};

TEST_P(UnreadStore, IsKeptAsideOrLeftAloneToldOnceAndNeverWrittenOver) {
  ASSERT_EQ(LoadLanguage(W(KOVA_SOURCE_DIR "/resources/languages/english.xml")), 1);
  kova::test::ForgetEarlierStoreNotices();
  kova::test::ScriptedUiHooks hooks;
  TempDir dir;
  const UnreadCase& c = GetParam();
  const std::string path = dir.file("Settings/store.xml");
  fs::create_directories(dir.file("Settings"));
  // Another user, as the locked folder's writer is, may pass through the test's folder.
  fs::permissions(dir.path(), fs::perms::owner_all | fs::perms::group_exec | fs::perms::others_exec);
  const std::string neighbour = dir.write("Settings/other.xml", "untouched");
  c.make(path);
  // What stood there: a loop of links is its link's text, anything else what it holds.
  auto standing = [](const std::string& at) {
    std::error_code loop;
    return fs::is_symlink(at) && !fs::exists(at, loop) ? fs::read_symlink(at).string()
                                                       : ReadFileBytes(at);
  };
  const std::string before = standing(path);

  QZStore store;
  {
    std::unique_ptr<kova::test::UnwritableFolder> locked;
    if (c.unwritable) {
      locked = std::make_unique<kova::test::UnwritableFolder>(dir.file("Settings"));
      if (!locked->active()) GTEST_SKIP() << "the folder cannot be made unwritable here";
    }
    EXPECT_EQ(store.Open(path), c.readsAsFile);
    if (c.readsAsFile) store.MarkDamaged();
    bool saved = false;
    const std::string said = kova::test::StdoutOf(
        [&] { saved = store.Save([](std::ostream& out) { out << "<new/>"; }); });
    EXPECT_EQ(saved, !c.unwritable);
    if (c.unwritable) {
      // The refusal says what happened to the file, not that this run did not read it.
      EXPECT_NE(said.find("'" + path + "' is left alone because it " + c.leftAloneBecause +
                          " and could not be kept aside ("),
                std::string::npos)
          << said;
      EXPECT_EQ(said.find("not read in this run"), std::string::npos) << said;
    }
  }
  ASSERT_EQ(ShowStoreNotices(), 1) << "told once";
  EXPECT_EQ(ShowStoreNotices(), 0);
  const wxString told = hooks.MessageBoxCalls().at(0).message;
  EXPECT_NE(told.find(W(path)), wxNOT_FOUND) << told;
  if (c.unwritable) {
    EXPECT_EQ(store.GetState(), QZStore::State::LeftAlone);
    EXPECT_TRUE(told.StartsWith(GetTextByName("txt_store_left_alone"))) << told;
    EXPECT_EQ(standing(path), before) << "never written over";
    EXPECT_EQ(QZStore::TakeNotSaved(), std::vector<std::string>{path}) << "named as not saved";
  } else {
    const std::string aside = dir.file(std::string("Settings/") + c.moved + ".damaged-1");
    EXPECT_EQ(store.AsideName(), aside);
    EXPECT_TRUE(told.StartsWith(GetTextByName("txt_store_kept_aside"))) << told;
    EXPECT_NE(told.find(W(aside)), wxNOT_FOUND) << told;
    // A link kept aside is the link itself (it may lead to the new file now).
    EXPECT_EQ(fs::is_symlink(aside) ? fs::read_symlink(aside).string() : ReadFileBytes(aside),
              before)
        << "what stood there is kept whole";
    EXPECT_EQ(ReadFileBytes(path), std::string(kHeader) + "<new/>");
    EXPECT_EQ(fs::is_symlink(path), std::string(c.moved) != "store.xml") << "a link stays a link";
    EXPECT_TRUE(QZStore::TakeNotSaved().empty());
  }
  EXPECT_EQ(ReadFileBytes(neighbour), "untouched");
}

INSTANTIATE_TEST_SUITE_P(
    Cases, UnreadStore,
    testing::Values(
        UnreadCase{"Folder", [](const std::string& p) { fs::create_directories(p + "/inside"); },
                   false, false, "store.xml", ""},
        UnreadCase{"Garbage", [](const std::string& p) { WriteBytes(p, "\x01\x02 not xml"); },
                   true, false, "store.xml", ""},
        UnreadCase{"CutFile",
                   [](const std::string& p) { WriteBytes(p, "<?xml version=\"1.0\"?><set"); },
                   true, false, "store.xml", ""},
        UnreadCase{"LinkToGarbage",
                   [](const std::string& p) {
                     WriteBytes(p + ".real", "garbage");
                     fs::create_symlink("store.xml.real", p);
                   },
                   true, false, "store.xml.real", ""},
        UnreadCase{"LinkLoop",
                   [](const std::string& p) {
                     fs::create_symlink("loop-b", p);
                     fs::create_symlink("store.xml", fs::path(p).parent_path() / "loop-b");
                   },
                   false, false, "store.xml", ""},
        UnreadCase{"GarbageInAnUnwritableFolder",
                   [](const std::string& p) { WriteBytes(p, "garbage"); }, true, true, "",
                   "could not be read"},
        UnreadCase{"FolderInAnUnwritableFolder",
                   [](const std::string& p) { fs::create_directories(p + "/inside"); }, false,
                   true, "", "is no plain file"},
        UnreadCase{"LinkLoopInAnUnwritableFolder",
                   [](const std::string& p) { fs::create_symlink("store.xml", p); }, false,
                   true, "", "is a loop of symbolic links"}),
    [](const testing::TestParamInfo<UnreadCase>& info) { return info.param.name; });

// A damaged file whose name fills the file system's limit (a playlist of a long name) leaves
// no room for the mark: the start of its name takes it, the number whole, on ext4 and on a
// stick that says a larger limit alike; the next one damaged takes the next number.
TEST_F(Store, AFileOfALongNameIsKeptAsideUnderItsStartWithTheNumberWhole) {
  for (const bool onAStick : {false, true}) {
    SCOPED_TRACE(onAStick ? "on a stick" : "on ext4");
    TempDir folder;
    std::optional<kova::test::FatStickRig> stick;
    if (onAStick) {
      stick.emplace(folder.path());
      ASSERT_TRUE(stick->active());
    }
    for (const std::string& name :
         {std::string(251, 'a') + ".twl", kova::test::LongFileName(255, ".twl")}) {
      SCOPED_TRACE(name);
      const std::string path = folder.write(name, "damaged");
      QZStore first = Opened(path, false);
      ASSERT_EQ(first.GetState(), QZStore::State::KeptAside);
      const std::string aside = first.AsideName();
      const std::string asideName = aside.substr(folder.path().size() + 1);
      EXPECT_LE(asideName.size(), 255u);
      ASSERT_GT(asideName.size(), std::string(".damaged-1").size());
      EXPECT_EQ(asideName.substr(asideName.size() - 10), ".damaged-1");
      const std::string start = asideName.substr(0, asideName.size() - 10);
      EXPECT_EQ(name.compare(0, start.size(), start), 0) << "the start of the name";
      EXPECT_GE(start.size(), 240u);
      EXPECT_EQ(ReadFileBytes(aside), "damaged");
      EXPECT_FALSE(fs::exists(path));

      folder.write(name, "damaged again");
      QZStore second = Opened(path, false);
      ASSERT_EQ(second.GetState(), QZStore::State::KeptAside);
      EXPECT_EQ(second.AsideName(), folder.file(start + ".damaged-2"));
      EXPECT_EQ(ReadFileBytes(second.AsideName()), "damaged again");
      EXPECT_EQ(ReadFileBytes(aside), "damaged");
    }
    Shown();
  }
}

TEST_F(Store, AKeptAsideFileTakesTheFirstFreeNameAndTellsWhatWasRecovered) {
  const std::string path = dir.file("db.twx");
  // Numbers 1 and 2 are taken, 1 by a file and 2 by a link to nowhere.
  dir.write("db.twx.damaged-1", "older copy");
  ASSERT_EQ(symlink("nowhere", (path + ".damaged-2").c_str()), 0);
  dir.write("db.twx", "damaged");
  QZStore store = Opened(path, false, 7);
  EXPECT_EQ(store.GetState(), QZStore::State::KeptAside);
  EXPECT_EQ(store.AsideName(), path + ".damaged-3");
  EXPECT_EQ(ReadFileBytes(path + ".damaged-3"), "damaged");
  EXPECT_EQ(ReadFileBytes(path + ".damaged-1"), "older copy");
  EXPECT_TRUE(fs::is_symlink(path + ".damaged-2"));
  EXPECT_FALSE(fs::exists(path));

  const std::vector<wxString> shown = Shown();
  ASSERT_EQ(shown.size(), 1u);
  const wxString heading = SubstituteLanguageValue(GetTextByName("txt_store_recovered"), 7);
  ASSERT_FALSE(heading.empty());
  EXPECT_EQ(shown[0], heading + "\n" + W(path) + "\n" + W(path + ".damaged-3"));
  EXPECT_NE(shown[0].find("7 entries"), wxNOT_FOUND) << shown[0];
}

TEST_F(Store, AFileThatWasNotReadIsNeverWrittenOverAndIsNamed) {
  const std::string path = dir.write("fx_decka.tfx", "the DJ's chain");
  QZStore store;
  ASSERT_TRUE(store.Open(path));  // its owner never reads it
  bool saved = true;
  const std::string said = kova::test::StdoutOf([&] { saved = Save(store, "<effects/>"); });
  EXPECT_FALSE(saved);
  EXPECT_NE(said.find("'" + path + "' is left alone because it was not read in this run"),
            std::string::npos)
      << said;
  EXPECT_EQ(ReadFileBytes(path), "the DJ's chain");
  EXPECT_EQ(QZStore::TakeNotSaved(), std::vector<std::string>{path});

  // A store this run never opened knows nothing of its file: no save and no name.
  QZStore never;
  EXPECT_FALSE(Save(never, "<effects/>"));
  EXPECT_TRUE(QZStore::TakeNotSaved().empty());
  EXPECT_EQ(ReadFileBytes(path), "the DJ's chain");
  EXPECT_TRUE(Shown().empty()) << "nothing was damaged";
}

TEST_F(Store, AFileTheDjChoseIsReplacedAndItsFailureLeftToTheCaller) {
  const std::string path = dir.write("Party.twl", "old list");
  QZStore chosen;
  chosen.OpenToReplace(path);
  ASSERT_TRUE(Save(chosen, "<list/>"));
  EXPECT_EQ(ReadFileBytes(path), std::string(kHeader) + "<list/>");
  chosen.OpenToReplace(dir.file("no/such/folder/Party.twl"));
  EXPECT_FALSE(Save(chosen, "<list/>"));
  EXPECT_TRUE(QZStore::TakeNotSaved().empty());
}

// ---- Stores that could not be written -------------------------------------------------------

TEST_F(Store, AStoreThatCannotBeReplacedKeepsItsOldFileAndIsNamedOnce) {
  const std::string sampler = dir.file("sampler.xml");
  QZStore first = Opened(sampler, true);
  // The folder is gone: the temporary file cannot be made, as a full disk refuses it.
  QZStore second = Opened(dir.file("gone/fx_master.tfx"), true);
  const std::string chain = dir.write("fx_master.tfx", "old chain");
  QZStore third = Opened(chain, true);
  // A folder stands where the file goes: the rename is refused.
  fs::create_directories(sampler + "/kept");

  EXPECT_FALSE(Save(first, "<new/>"));
  EXPECT_FALSE(Save(first, "<again/>"));
  EXPECT_FALSE(Save(second, "<new/>"));
  {
    kova::test::ScopedFileSizeLimit limit(16);
    ASSERT_TRUE(limit.active());
    EXPECT_FALSE(Save(third, std::string(64, 'x')));
  }
  EXPECT_TRUE(fs::is_directory(sampler + "/kept"));
  EXPECT_EQ(ReadFileBytes(chain), "old chain");
  const std::vector<std::string> left = FilesIn(dir.path());
  EXPECT_EQ(left, (std::vector<std::string>{"fx_master.tfx", "sampler.xml"}))
      << "no temporary file is left behind";

  const std::vector<std::string> expected = {sampler, dir.file("gone/fx_master.tfx"), chain};
  EXPECT_EQ(QZStore::TakeNotSaved(), expected) << "each store once, oldest first";
  EXPECT_TRUE(QZStore::TakeNotSaved().empty()) << "taking empties the record";
}

// ---- One step before every save ------------------------------------------------------------

TEST_F(Store, OpenForSaveKeepsWhatTheStoreKnowsOfItsOwnPathAndLooksAtAnyOther) {
  const std::string read = dir.write("lists.twx", "read at the start");
  QZStore store = Opened(read, true);
  store.OpenForSave(read);
  EXPECT_EQ(store.GetState(), QZStore::State::Read);
  EXPECT_TRUE(Save(store, "<lists/>"));

  // Another path, where a file this run did not read waits: it is not written over.
  const std::string other = dir.write("Playlists/Renamed.twl", "the DJ's list");
  store.OpenForSave(other);
  EXPECT_EQ(store.Path(), other);
  EXPECT_EQ(store.GetState(), QZStore::State::Waiting);
  EXPECT_FALSE(Save(store, "<list/>"));
  EXPECT_EQ(ReadFileBytes(other), "the DJ's list");
  EXPECT_EQ(QZStore::TakeNotSaved(), std::vector<std::string>{other});

  // A store never opened is opened on the path it saves to.
  QZStore fresh;
  fresh.OpenForSave(dir.file("favs.twx"));
  EXPECT_EQ(fresh.GetState(), QZStore::State::Missing);
  EXPECT_TRUE(Save(fresh, "<favs/>"));
}

// ---- Files the DJ protected -------------------------------------------------------------------

struct ProtectedCase {
  const char* name;
  mode_t mode;
  bool link;  // the store is a link to the protected file
};

void PrintTo(const ProtectedCase& c, std::ostream* out) {
  *out << c.name;
}

class ProtectedStore : public Store, public testing::WithParamInterface<ProtectedCase> {};

// The mode is what protects the file: whoever runs the test (root may write anything) is
// refused, as the tag writer refuses such a song.
TEST_P(ProtectedStore, IsLeftAloneWithItsInodeAndBytesAndNamed) {
  const ProtectedCase& c = GetParam();
  const std::string file =
      dir.write("Synced/shortcuts_kb.xml", "<settings>the DJ's keys</settings>");
  const std::string path = c.link ? dir.file("shortcuts_kb.xml") : file;
  if (c.link) fs::create_symlink(file, path);
  ASSERT_EQ(chmod(file.c_str(), c.mode), 0);
  struct stat before;
  ASSERT_EQ(stat(file.c_str(), &before), 0);

  QZStore store = Opened(path, true);
  ASSERT_EQ(store.GetState(), QZStore::State::Read);
  bool saved = true;
  const std::string said = kova::test::StdoutOf([&] { saved = Save(store, "<settings/>"); });

  EXPECT_FALSE(saved);
  EXPECT_NE(said.find("'" + path + "' is left alone because it is protected against writing"),
            std::string::npos)
      << said;
  struct stat after;
  ASSERT_EQ(stat(file.c_str(), &after), 0);
  EXPECT_EQ(after.st_ino, before.st_ino) << "the same file, not one renamed over it";
  EXPECT_EQ(after.st_mode & 07777, c.mode);
  EXPECT_EQ(ReadFileBytes(file), "<settings>the DJ's keys</settings>");
  EXPECT_EQ(c.link, fs::is_symlink(path));
  EXPECT_EQ(QZStore::TakeNotSaved(), std::vector<std::string>{path}) << "named at the close";
  EXPECT_EQ(FilesIn(dir.file("Synced")), std::vector<std::string>{"shortcuts_kb.xml"});
  EXPECT_TRUE(Shown().empty()) << "the file read well: it is only named at the close";
}

INSTANTIATE_TEST_SUITE_P(Modes, ProtectedStore,
                         testing::Values(ProtectedCase{"ReadOnlyForAll", 0444, false},
                                         ProtectedCase{"ReadOnlyForItsOwner", 0400, false},
                                         ProtectedCase{"NoWriteBitButRunnable", 0555, false},
                                         ProtectedCase{"BehindALink", 0444, true}),
                         [](const testing::TestParamInfo<ProtectedCase>& info) {
                           return info.param.name;
                         });

// ---- Files this user may not read ------------------------------------------------------------

struct UnreadableCase {
  const char* name;
  mode_t mode;         // of the file
  mode_t folderMode;   // of its folder
  bool link;           // the store is a link to the file
};

void PrintTo(const UnreadableCase& c, std::ostream* out) {
  *out << c.name;
}

class UnreadableStore : public Store, public testing::WithParamInterface<UnreadableCase> {};

// Its owner closed it to this user: that is no damage. It is neither read nor kept aside nor
// told at the start; it stays as it is, and a save is refused and named at the close.
TEST_P(UnreadableStore, IsLeftAsItIsUntoldAndNamedAtTheClose) {
  const UnreadableCase& c = GetParam();
  const std::string file = dir.write("Synced/sampler.xml", "<sampler>the DJ's bank</sampler>");
  const std::string path = c.link ? dir.file("sampler.xml") : file;
  if (c.link) fs::create_symlink(file, path);
  ASSERT_EQ(chmod(file.c_str(), c.mode), 0);
  struct stat before;
  ASSERT_EQ(stat(file.c_str(), &before), 0);

  bool waiting = true;
  bool saved = true;
  std::string said;
  {
    kova::test::OrdinaryFileRights rights;
    if (!rights.active()) GTEST_SKIP() << "the modes cannot be made to hold here";
    ASSERT_EQ(chmod(dir.file("Synced").c_str(), c.folderMode), 0);
    QZStore store;
    waiting = store.Open(path);
    EXPECT_EQ(store.GetState(), QZStore::State::LeftAlone);
    EXPECT_FALSE(store.MayWrite());
    said = kova::test::StdoutOf([&] { saved = Save(store, "<sampler/>"); });
    ASSERT_EQ(chmod(dir.file("Synced").c_str(), 0700), 0);
  }
  EXPECT_FALSE(waiting) << "nothing for its owner to read";
  EXPECT_FALSE(saved);
  EXPECT_NE(said.find("'" + path + "' is left alone because it "), std::string::npos) << said;
  struct stat after;
  ASSERT_EQ(stat(file.c_str(), &after), 0);
  EXPECT_EQ(after.st_ino, before.st_ino) << "the same file, not one renamed over it";
  EXPECT_EQ(after.st_mode & 07777, c.mode);
  ASSERT_EQ(chmod(file.c_str(), 0600), 0);
  EXPECT_EQ(ReadFileBytes(file), "<sampler>the DJ's bank</sampler>");
  EXPECT_EQ(FilesIn(dir.file("Synced")), std::vector<std::string>{"sampler.xml"})
      << "nothing kept aside, nothing made beside it";
  EXPECT_EQ(QZStore::TakeNotSaved(), std::vector<std::string>{path}) << "named at the close";
  EXPECT_TRUE(Shown().empty()) << "no damage to tell at the start";
}

INSTANTIATE_TEST_SUITE_P(
    Modes, UnreadableStore,
    testing::Values(UnreadableCase{"NoRightsAtAll", 0000, 0700, false},
                    UnreadableCase{"WritableOnly", 0200, 0700, false},
                    UnreadableCase{"ReadableByOthersOnly", 0044, 0700, false},
                    UnreadableCase{"BehindALink", 0000, 0700, true},
                    UnreadableCase{"InAFolderThatMayNotBeLookedInto", 0644, 0600, false}),
    [](const testing::TestParamInfo<UnreadableCase>& info) { return info.param.name; });

TEST_F(Store, OnlyAFileTheSaveWouldReplaceIsProtected) {
  // Writable by its owner only: it is replaced as before.
  const std::string owned = dir.write("preferences.xml", "old");
  ASSERT_EQ(chmod(owned.c_str(), 0600), 0);
  QZStore ownedStore = Opened(owned, true);
  EXPECT_TRUE(Save(ownedStore, "<new/>"));
  EXPECT_EQ(ReadFileBytes(owned), std::string(kHeader) + "<new/>");

  // No file yet: the first save makes it.
  QZStore missing = Opened(dir.file("sampler.xml"), true);
  ASSERT_EQ(missing.GetState(), QZStore::State::Missing);
  EXPECT_TRUE(Save(missing, "<new/>"));

  // A protected file that did not read is kept aside whole; the new file takes its place.
  const std::string damaged = dir.write("fx_decka.tfx", "garbage");
  ASSERT_EQ(chmod(damaged.c_str(), 0444), 0);
  QZStore keptAside = Opened(damaged, false);
  ASSERT_EQ(keptAside.GetState(), QZStore::State::KeptAside);
  EXPECT_TRUE(Save(keptAside, "<effects/>"));
  EXPECT_EQ(ReadFileBytes(damaged + ".damaged-1"), "garbage");
  EXPECT_EQ(ReadFileBytes(damaged), std::string(kHeader) + "<effects/>");

  // A file the DJ chose to replace is refused too, and the caller tells it at once.
  const std::string chosen = dir.write("Party.twl", "the DJ's list");
  ASSERT_EQ(chmod(chosen.c_str(), 0444), 0);
  QZStore list;
  list.OpenToReplace(chosen);
  EXPECT_FALSE(Save(list, "<list/>"));
  EXPECT_EQ(ReadFileBytes(chosen), "the DJ's list");
  EXPECT_TRUE(QZStore::TakeNotSaved().empty());
}

// ---- What saves cut short left behind ------------------------------------------------------

TEST_F(Store, ASaveRemovesOnlyTheTemporaryFilesOfItsFileThatEndedSavesLeft) {
  fs::create_directories(dir.file("Synced"));
  const std::string file = dir.write("Synced/store.xml", "old");
  const std::string link = dir.file("store.xml");
  fs::create_symlink(file, link);
  const std::string ended = std::to_string(EndedProcessId());
  const std::string running = std::to_string(getpid());
  const std::string mark = ".store.xml.kova-save-";
  const std::vector<std::string> stale = {mark + ended + "-abcdef", mark + ended + "-Z9x0Qa"};
  const std::vector<std::string> kept = {
      mark + running + "-abcdef",  // this process may be saving it now
      mark + "1-abcdef",           // so may any process that runs
      mark + ended + "-abcde",     // not the name a save gives
      mark + ended + "-abcdefg",
      mark + ended + "-abc-ef",
      mark + "0" + ended + "-abcdef",
      mark + "-abcdef",
      mark + "99999999999-abcdef",
      mark + ended + "-abcdef.bak",
      "store.xml.kova-save-" + ended + "-abcdef",  // not hidden: not the program's
      ".other.xml.kova-save-" + ended + "-abcdef",  // another store's
      ".xstore.xml.kova-save-" + ended + "-abcdef",
      // The DJ's own files that only look like a save's, and an older build's leftovers.
      "store.xml.tmp-2023-backup",
      "store.xml.tmp-" + ended + "-mynote",
      "store.xml.tmp-" + ended + "-abcdef",
      ".store.xml.tagsave-" + ended + "-abcdef",
      "store.xml.damaged-1",
  };
  for (const std::string& name : stale) dir.write("Synced/" + name, "cut short");
  for (const std::string& name : kept) dir.write("Synced/" + name, "kept");
  fs::create_directories(dir.file("Synced/" + mark + ended + "-folder"));
  // Beside the link is not where its saves go.
  dir.write(mark + ended + "-abcdef", "not the store's");

  QZStore store = Opened(link, true);
  ASSERT_TRUE(Save(store, "<new/>"));

  std::vector<std::string> expected = kept;
  expected.push_back("store.xml");
  expected.push_back(mark + ended + "-folder");
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(FilesIn(dir.file("Synced")), expected);
  for (const std::string& name : kept) {
    EXPECT_EQ(ReadFileBytes(dir.file("Synced/" + name)), "kept") << name;
  }
  EXPECT_EQ(ReadFileBytes(dir.file(mark + ended + "-abcdef")), "not the store's");
  EXPECT_EQ(ReadFileBytes(file), std::string(kHeader) + "<new/>");

  // A refused save touches nothing.
  const std::string again = dir.write("Synced/" + mark + ended + "-again1", "cut short");
  QZStore unread;
  ASSERT_TRUE(unread.Open(link));
  EXPECT_FALSE(Save(unread, "<new/>"));
  EXPECT_EQ(ReadFileBytes(again), "cut short");
  QZStore::TakeNotSaved();
}

// A save of another user's process that still runs may be under way: a user may not signal
// another's process, and that answer keeps its file too. The suite may run as root, who may
// signal any process, so the sweep runs in a child that has become another user (nobody, when
// root runs it), beside a file named for a running process of the test's user (this test
// process) and one named for a process that has ended.
TEST_F(Store, TheSweepKeepsWhatARunningProcessOfAnotherUserLeft) {
  const bool root = geteuid() == 0;
  // Root sweeps as nobody beside this test process; any other user sweeps as itself beside the
  // first process of the system, which is another user's.
  pid_t othersRunning = getpid();
  uid_t uid = geteuid();
  gid_t gid = getegid();
  if (root) {
    const passwd* nobody = getpwnam("nobody");
    ASSERT_NE(nobody, nullptr) << "no user nobody to become";
    uid = nobody->pw_uid;
    gid = nobody->pw_gid;
  } else {
    struct stat first;
    if (stat("/proc/1", &first) != 0 || first.st_uid == uid) {
      GTEST_SKIP() << "no running process of another user";
    }
    othersRunning = 1;
  }
  // The other user reaches the folder and may remove what lies in it.
  ASSERT_EQ(chmod(dir.path().c_str(), 0755), 0);
  fs::create_directories(dir.file("Shared"));
  ASSERT_EQ(chmod(dir.file("Shared").c_str(), 0777), 0);
  const std::string file = dir.write("Shared/store.xml", "old");
  const std::string mark = ".store.xml.kova-save-";
  const std::string running = dir.write(
      "Shared/" + mark + std::to_string(othersRunning) + "-abcdef", "cut short");
  const std::string ended =
      dir.write("Shared/" + mark + std::to_string(EndedProcessId()) + "-abcdef", "cut short");

  const pid_t sweeper = fork();
  ASSERT_GE(sweeper, 0);
  if (sweeper == 0) {
    if (root && (setgroups(0, nullptr) != 0 || setresgid(gid, gid, gid) != 0 ||
                 setresuid(uid, uid, uid) != 0)) {
      _exit(2);
    }
    // What the sweep meets: the test process runs, and this user may not signal it.
    if (kill(othersRunning, 0) == 0 || errno != EPERM) _exit(3);
    QZFileReplacement::RemoveStaleTemporaryFiles(file);
    _exit(0);
  }
  int status = 0;
  ASSERT_EQ(waitpid(sweeper, &status, 0), sweeper);
  ASSERT_TRUE(WIFEXITED(status)) << "the sweeper ended by signal " << WTERMSIG(status);
  ASSERT_NE(WEXITSTATUS(status), 2) << "the sweeper could not become uid " << uid;
  ASSERT_NE(WEXITSTATUS(status), 3) << "uid " << uid << " may signal the test process";
  ASSERT_EQ(WEXITSTATUS(status), 0);
  EXPECT_EQ(ReadFileBytes(running), "cut short") << "another user's running process may save it";
  EXPECT_FALSE(fs::exists(ended)) << "what an ended save left goes, whoever sweeps";
  EXPECT_EQ(ReadFileBytes(file), "old");
}

// ---- Temporary names at the file system's limit --------------------------------------------

// Whether bytes are whole UTF-8 characters, none cut.
bool WholeUtf8(const std::string& bytes) {
  const wxString text = wxString::FromUTF8(bytes.data(), bytes.size());
  return (!text.empty() || bytes.empty()) && std::string(text.utf8_str()) == bytes;
}

// The part of the file's name a temporary name borrows: between its leading dot and the mark.
std::string Borrowed(const std::string& temp) {
  const size_t mark = temp.rfind(".kova-save");
  return mark == std::string::npos || mark == 0 ? std::string() : temp.substr(1, mark - 1);
}

std::string Repeated(const std::string& text, int times) {
  std::string repeated;
  for (int i = 0; i < times; ++i) repeated += text;
  return repeated;
}

// Another name that begins as name does and differs near its end, in an ASCII letter.
std::string AnotherNameOfTheSameStart(const std::string& name) {
  std::string other = name;
  size_t at = other.size() - 5;
  while (at > 0 && (static_cast<unsigned char>(other[at]) & 0x80) != 0) --at;
  other[at] = other[at] == 'Q' ? 'R' : 'Q';
  return other;
}

// The largest process id there can be, and one of those a system hands out every day.
const pid_t kPids[] = {2147483647, 4194303, 1234};

struct TempNameCase {
  std::string what;
  std::string name;
  long nameMax;
};

void PrintTo(const TempNameCase& c, std::ostream* out) {
  *out << c.what << " (" << c.name.size() << " bytes, limit " << c.nameMax << ")";
}

std::string CaseName(const testing::TestParamInfo<TempNameCase>& info) {
  return info.param.what;
}

// A name with the character chars wide (UTF-8 bytes) starting at each of the bytes just
// before the 217th, where a 255-byte limit cuts a long name, so that it straddles the cut.
std::vector<TempNameCase> StraddlingCases() {
  const char* const characters[] = {"\xC3\xA9", "\xE2\x82\xAC", "\xF0\x9F\x8E\xB5"};
  std::vector<TempNameCase> cases;
  for (const char* character : characters) {
    const size_t width = std::string(character).size();
    for (size_t before = 0; before < width + 1; ++before) {
      std::string name(214 + before, 'a');
      while (name.size() < 230) name += character;
      name += ".mp3";
      cases.push_back(
          {"Width" + std::to_string(width) + "At" + std::to_string(214 + before), name, 255});
    }
  }
  return cases;
}

class TemporaryName : public testing::TestWithParam<TempNameCase> {};

// Whatever the name's length, its temporary name stays within the limit, begins with a whole
// start of the name (as much of it as fits), is the program's own form, and the sweep tells it
// as this file's own: not another file's, not the name itself nor a name like it.
TEST_P(TemporaryName, StaysWithinTheLimitAndIsToldAsTheFilesOwn) {
  const TempNameCase& c = GetParam();
  ASSERT_LE(c.name.size(), static_cast<size_t>(c.nameMax));
  const size_t limit = static_cast<size_t>(c.nameMax);
  for (const pid_t pid : kPids) {
    const std::string temp = QZFileReplacement::TemporaryName(c.name, pid, "aB3xYz", c.nameMax);
    SCOPED_TRACE(temp);
    EXPECT_LE(temp.size(), limit);
    EXPECT_EQ(temp.front(), '.');
    const std::string tail = "-" + std::to_string(pid) + "-aB3xYz";
    ASSERT_GT(temp.size(), tail.size());
    EXPECT_EQ(temp.substr(temp.size() - tail.size()), tail);
    const std::string borrowed = Borrowed(temp);
    EXPECT_EQ(c.name.compare(0, borrowed.size(), borrowed), 0) << "the start of the name";
    EXPECT_TRUE(WholeUtf8(borrowed)) << "cut inside a character";
    if (borrowed.size() == c.name.size()) {
      EXPECT_EQ(temp, "." + c.name + ".kova-save" + tail) << "a name that fits lends itself whole";
    } else {
      // As much as fits: the next character would pass the limit with the largest id.
      const std::string largest =
          QZFileReplacement::TemporaryName(c.name, kPids[0], "aB3xYz", c.nameMax);
      EXPECT_EQ(Borrowed(largest), borrowed) << "the same start whichever process";
      size_t next = 1;
      while (borrowed.size() + next < c.name.size() &&
             (static_cast<unsigned char>(c.name[borrowed.size() + next]) & 0xC0) == 0x80) {
        ++next;
      }
      EXPECT_GT(largest.size() + next, limit) << "more of the name would have fitted";
    }

    EXPECT_EQ(QZFileReplacement::TemporaryNameOwner(temp, c.name, c.nameMax), pid);
    // A file of the DJ's is never one: the name itself, and names a person could give.
    EXPECT_NE(temp, c.name);
    EXPECT_EQ(QZFileReplacement::TemporaryNameOwner(c.name, c.name, c.nameMax), 0);
    const std::string lookAlikes[] = {
        temp.substr(1),        // not hidden
        temp + "7",            // seven characters
        temp.substr(0, temp.size() - 1),
        temp + ".bak",
        temp.substr(0, temp.size() - tail.size()) + "-0" + std::to_string(pid) + "-aB3xYz",
        temp.substr(0, temp.size() - tail.size()) + "-" + std::to_string(pid) + "-aB3x-z",
    };
    for (const std::string& lookAlike : lookAlikes) {
      EXPECT_EQ(QZFileReplacement::TemporaryNameOwner(lookAlike, c.name, c.nameMax), 0)
          << lookAlike;
    }
    // Another song whose name begins alike, or is the start the temporary name borrowed.
    const std::string other = AnotherNameOfTheSameStart(c.name);
    EXPECT_EQ(QZFileReplacement::TemporaryNameOwner(temp, other, c.nameMax), 0) << other;
    if (borrowed.size() < c.name.size()) {
      EXPECT_EQ(QZFileReplacement::TemporaryNameOwner(temp, borrowed, c.nameMax), 0);
      EXPECT_NE(QZFileReplacement::TemporaryName(other, pid, "aB3xYz", c.nameMax), temp);
    }
  }
}

std::vector<TempNameCase> TempNameCases() {
  using kova::test::LongFileName;
  std::vector<TempNameCase> cases = {
      {"Short", "song.mp3", 255},
      {"Bytes200", LongFileName(200, ".mp3"), 255},
      // Around the longest name lent whole.
      {"Bytes226", std::string(222, 'a') + ".mp3", 255},
      {"Bytes227", std::string(223, 'a') + ".mp3", 255},
      {"Bytes233", LongFileName(233, ".mp3"), 255},
      {"Bytes240", LongFileName(240, ".mp3"), 255},
      {"Bytes255", LongFileName(255, ".mp3"), 255},
      {"Bytes255Ascii", std::string(251, 'a') + ".mp3", 255},
      {"Bytes255OfFourByteLetters", Repeated("\xF0\x9F\x8E\xB5", 62) + "xxx.mp3", 255},
      // eCryptfs and some network file systems take fewer bytes.
      {"Bytes143OfLimit143", LongFileName(143, ".twl"), 143},
      {"Bytes100OfLimit143", LongFileName(100, ".twl"), 143},
  };
  for (TempNameCase& c : StraddlingCases()) cases.push_back(c);
  return cases;
}

INSTANTIATE_TEST_SUITE_P(Names, TemporaryName, testing::ValuesIn(TempNameCases()), CaseName);

// A store at a long name (a playlist the DJ named), in a folder of its own.
class LongNamedStores : public Store {
 protected:
  // The long-named store of the folder, beside it the leftovers of saves cut short (stale) and
  // files that are not its own (kept), is saved: the leftovers go, the others stay.
  void ExpectTheLongNamedStoreSavedBeside(const std::string& name,
                                          const std::vector<std::string>& stale,
                                          const std::vector<std::string>& kept) {
    for (const std::string& leftover : stale) dir.write(leftover, "cut short");
    for (const std::string& keep : kept) dir.write(keep, "kept");
    ASSERT_EQ(FilesIn(dir.path()).size(), 1 + stale.size() + kept.size());

    const std::string path = dir.file(name);
    QZStore store = Opened(path, true);
    ASSERT_TRUE(Save(store, "<list name=\"long\"/>")) << std::strerror(errno);

    EXPECT_EQ(ReadFileBytes(path), std::string(kHeader) + "<list name=\"long\"/>");
    std::vector<std::string> expected = kept;
    expected.push_back(name);
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(FilesIn(dir.path()), expected);
    EXPECT_TRUE(QZStore::TakeNotSaved().empty());
  }
};

// A store at a name as long as the file system takes (a playlist the DJ named) is saved, and
// its save clears what saves of it cut short left, in the form of today's and in the whole
// name an earlier build gave every name; look-alikes stay.
class LongNamedStore : public LongNamedStores, public testing::WithParamInterface<size_t> {};

TEST_P(LongNamedStore, IsSavedAndClearsWhatItsCutShortSavesLeft) {
  const std::string name = kova::test::LongFileName(GetParam(), ".twl");
  ASSERT_EQ(name.size(), GetParam());
  dir.write(name, "<list/>");
  const long nameMax = QZFileReplacement::LongestNameIn(dir.path());
  ASSERT_GE(nameMax, 255) << "a file system that takes fewer bytes";
  const pid_t ended = EndedProcessId();
  std::vector<std::string> stale = {
      QZFileReplacement::TemporaryName(name, ended, "Zx9q0P", nameMax)};
  const std::string whole = "." + name + ".kova-save-" + std::to_string(ended) + "-abcdef";
  if (whole.size() <= static_cast<size_t>(nameMax)) stale.push_back(whole);
  const std::string other = AnotherNameOfTheSameStart(name);
  const std::vector<std::string> kept = {
      QZFileReplacement::TemporaryName(name, getpid(), "Zx9q0P", nameMax),  // may be saving
      QZFileReplacement::TemporaryName(name, ended, "Zx9q0P", nameMax).substr(1),
      QZFileReplacement::TemporaryName(other, ended, "Zx9q0P", nameMax),  // another song's
  };
  ExpectTheLongNamedStoreSavedBeside(name, stale, kept);
}

INSTANTIATE_TEST_SUITE_P(Bytes, LongNamedStore, testing::Values(200, 228, 233, 240, 255),
                         [](const testing::TestParamInfo<size_t>& info) {
                           return "Of" + std::to_string(info.param);
                         });

// A store on a FAT or exFAT stick, whose file system says a name may have 1530 bytes and keeps
// 255 characters (a playlist saved to a stick): saved, in the shorter temporary name where the
// stick refuses the longer one, and its save clears what its cut-short saves left in either
// form; look-alikes and this process's own stay. A name short enough for the whole form is
// saved through it.
struct StickName {
  const char* what;
  std::string name;
};
void PrintTo(const StickName& c, std::ostream* out) { *out << c.what; }

class LongNamedStoreOnAStick : public LongNamedStores,
                               public testing::WithParamInterface<StickName> {};

TEST_P(LongNamedStoreOnAStick, IsSavedAndClearsWhatItsCutShortSavesLeftInEitherForm) {
  kova::test::FatStickRig stick(dir.path());
  ASSERT_TRUE(stick.active());
  const long nameMax = QZFileReplacement::LongestNameIn(dir.path());
  ASSERT_EQ(nameMax, kova::test::FatStickRig::kSaidNameMax) << "the stick says what FAT says";
  const std::string& name = GetParam().name;
  dir.write(name, "<list/>");
  const pid_t ended = EndedProcessId();
  const std::string longer = QZFileReplacement::TemporaryName(name, ended, "Zx9q0P", nameMax);
  const std::string shorter =
      QZFileReplacement::ShorterTemporaryName(name, ended, "Zx9q0P", nameMax);
  ASSERT_LE(shorter.size(), 255u);
  EXPECT_EQ(QZFileReplacement::TemporaryNameOwner(longer, name, nameMax), ended);
  EXPECT_EQ(QZFileReplacement::TemporaryNameOwner(shorter, name, nameMax), ended);
  std::vector<std::string> stale = {shorter};
  // The longer form where the stick and the file system under it take it.
  if (longer != shorter && longer.size() <= 255) stale.push_back(longer);
  const std::string other = AnotherNameOfTheSameStart(name);
  const std::vector<std::string> kept = {
      QZFileReplacement::ShorterTemporaryName(name, getpid(), "Zx9q0P", nameMax),
      shorter.substr(1),
      QZFileReplacement::ShorterTemporaryName(other, ended, "Zx9q0P", nameMax),
  };
  ExpectTheLongNamedStoreSavedBeside(name, stale, kept);
}

INSTANTIATE_TEST_SUITE_P(
    Names, LongNamedStoreOnAStick,
    testing::Values(StickName{"Of200Bytes", kova::test::LongFileName(200, ".twl")},
                    StickName{"Of228AsciiCharacters", std::string(224, 'a') + ".twl"},
                    StickName{"Of240AsciiCharacters", std::string(236, 'a') + ".twl"},
                    StickName{"Of240BytesOfWideCharacters", kova::test::LongFileName(240, ".twl")},
                    StickName{"Of255AsciiCharacters", std::string(251, 'a') + ".twl"},
                    StickName{"Of255BytesOfFourByteLetters",
                              Repeated("\xF0\x9F\x8E\xB5", 62) + "xxx.twl"}),
    [](const testing::TestParamInfo<StickName>& info) { return info.param.what; });

// ---- Notices nobody could read ---------------------------------------------------------------

// The notices are held while the test wants them so, and never after it.
class HeldNotices {
 public:
  HeldNotices() { HoldStoreNoticesForTheNextStart(true); }
  ~HeldNotices() { HoldStoreNoticesForTheNextStart(false); }
};

class UntoldNotices : public Store {
 protected:
  std::string Damaged(const std::string& name, int recovered = -1) {
    const std::string path = dir.write(name, "garbage");
    QZStore store = Opened(path, false, recovered);
    EXPECT_EQ(store.GetState(), QZStore::State::KeptAside);
    return path;
  }
  static wxString KeptAsideText(const std::string& path, int recovered = -1) {
    const wxString heading =
        recovered >= 0 ? SubstituteLanguageValue(GetTextByName("txt_store_recovered"), recovered)
                       : GetTextByName("txt_store_kept_aside");
    return heading + "\n" + W(path) + "\n" + W(path + ".damaged-1");
  }
  std::vector<wxString> ShownNow() {
    const size_t before = hooks.MessageBoxCalls().size();
    ShowStoreNotices();
    const auto calls = hooks.MessageBoxCalls();
    std::vector<wxString> messages;
    for (size_t i = before; i < calls.size(); ++i) messages.push_back(calls[i].message);
    return messages;
  }
  std::string noticesFile() const { return dir.file("Settings/store_notices.xml"); }
  // The stores the file of untold notices names now: what a kill would leave for the next
  // start.
  std::vector<std::string> Noted() const {
    std::vector<std::string> files;
    const std::string bytes = ReadFileBytes(noticesFile());
    const std::string attribute = " file=\"";
    for (size_t at = bytes.find(attribute); at != std::string::npos;
         at = bytes.find(attribute, at + 1)) {
      const size_t start = at + attribute.size();
      files.push_back(bytes.substr(start, bytes.find('"', start) - start));
    }
    return files;
  }
};

TEST_F(UntoldNotices, AreKeptByTheCloseToldFirstByTheNextStartAndThenForgotten) {
  fs::create_directories(dir.file("Settings"));
  const std::string chain = Damaged("Settings/fx_decka.tfx");
  const std::string list = Damaged("Playlists/Caf\xC3\xA9 & \"Co\" <1>.twl", 7);
  {
    HeldNotices signalled;
    EXPECT_EQ(ShowStoreNotices(), 0) << "nobody is there to read them";
    EXPECT_TRUE(hooks.MessageBoxCalls().empty());
    KeepUntoldStoreNotices(noticesFile());
  }
  ASSERT_TRUE(fs::is_regular_file(noticesFile()));
  EXPECT_EQ(ShowStoreNotices(), 0) << "the close took them out of the queue";

  // The next start: what that run finds is told after them.
  ReadUntoldStoreNotices(noticesFile());
  const std::string found = Damaged("Settings/sampler.xml");
  EXPECT_EQ(ShownNow(), (std::vector<wxString>{KeptAsideText(chain), KeptAsideText(list, 7),
                                               KeptAsideText(found)}));
  KeepUntoldStoreNotices(noticesFile());

  // The start after: nothing is told again.
  ReadUntoldStoreNotices(noticesFile());
  EXPECT_TRUE(ShownNow().empty());
  KeepUntoldStoreNotices(noticesFile());
  EXPECT_TRUE(QZStore::TakeNotSaved().empty());
}

// A list's file says little to the DJ: its notice names the list as the DJ knows it, also when
// a close kept the notice for the next start (a name of letters the file cannot hold, and of
// marks XML escapes).
TEST_F(UntoldNotices, AListsNoticeNamesTheListAsTheDjKnowsItThroughTheNextStart) {
  fs::create_directories(dir.file("Settings"));
  const std::string name = "Caf\xC3\xA9 & \"Co\" <1>";
  const std::string path = dir.write("Playlists/Caf___ _ _Co_ _1_.twl", "garbage");
  {
    HeldNotices signalled;
    QZStore store;
    store.SetKnownAs(name);
    ASSERT_TRUE(store.Open(path));
    store.MarkDamaged();
    KeepUntoldStoreNotices(noticesFile());
  }
  ReadUntoldStoreNotices(noticesFile());
  const wxString list =
      SubstituteLanguageValue(GetTextByName("txt_store_holds_list"), wxString::FromUTF8(name));
  ASSERT_NE(list.Find(wxString::FromUTF8(name)), wxNOT_FOUND);
  EXPECT_EQ(ShownNow(), std::vector<wxString>{KeptAsideText(path) + "\n" + list});
  KeepUntoldStoreNotices(noticesFile());
}

TEST_F(UntoldNotices, AreInTheFileFromTheKeepAsideUntilTheirBoxIsClosed) {
  fs::create_directories(dir.file("Settings"));
  ReadUntoldStoreNotices(noticesFile());
  EXPECT_FALSE(fs::exists(noticesFile())) << "nothing to keep yet";
  const std::string settings = Damaged("Settings/preferences.xml");
  EXPECT_EQ(Noted(), std::vector<std::string>{settings}) << "kept at once, before any box";

  // While the first box shows, another store is kept aside (another thread reads it).
  class AnotherDuringTheBox : public kova::test::ScriptedUiHooks {
   public:
    std::function<void()> during;
    int ShowMessageBox(const wxString& message, const wxString& caption, long style,
                       wxWindow* parent) override {
      if (during) std::exchange(during, nullptr)();
      return ScriptedUiHooks::ShowMessageBox(message, caption, style, parent);
    }
  };
  std::string bank;
  std::vector<std::string> notedDuringTheBox;
  AnotherDuringTheBox boxes;
  boxes.during = [&] {
    bank = Damaged("Settings/sampler.xml");
    notedDuringTheBox = Noted();
  };
  EXPECT_EQ(ShowStoreNotices(), 2);
  EXPECT_EQ(notedDuringTheBox, (std::vector<std::string>{settings, bank}))
      << "the notice whose box shows stays until the box is closed";
  ASSERT_EQ(boxes.MessageBoxCalls().size(), 2u);
  EXPECT_EQ(boxes.MessageBoxCalls()[0].message, KeptAsideText(settings));
  EXPECT_EQ(boxes.MessageBoxCalls()[1].message, KeptAsideText(bank));
  EXPECT_TRUE(Noted().empty()) << "told: forgotten at once";
  KeepUntoldStoreNotices(noticesFile());
  EXPECT_TRUE(Noted().empty());
  EXPECT_TRUE(QZStore::TakeNotSaved().empty());
}

TEST_F(UntoldNotices, ARunWithNothingUntoldMakesNoFile) {
  KeepUntoldStoreNotices(noticesFile());
  EXPECT_FALSE(fs::exists(noticesFile()));
  ReadUntoldStoreNotices(noticesFile());
  KeepUntoldStoreNotices(noticesFile());
  EXPECT_FALSE(fs::exists(noticesFile()));
}

// Boxes a termination signal comes during: the first box shows, then the close holds the
// notices for the next start and ends the box unread.
class SignalDuringTheBox : public kova::test::ScriptedUiHooks {
 public:
  int ShowMessageBox(const wxString& message, const wxString& caption, long style,
                     wxWindow* parent) override {
    ScriptedUiHooks::ShowMessageBox(message, caption, style, parent);
    HoldStoreNoticesForTheNextStart(true);
    return wxCANCEL;
  }
};

TEST_F(UntoldNotices, ANoticeWhoseBoxTheSignalEndedStaysUntold) {
  // The signal comes while the first box shows; the close then ends it unread.
  const std::string first = Damaged("fx_decka.tfx");
  const std::string second = Damaged("fx_deckb.tfx");
  {
    SignalDuringTheBox boxes;
    EXPECT_EQ(ShowStoreNotices(), 0);
    EXPECT_EQ(boxes.MessageBoxCalls().size(), 1u) << "no box after the signal";
    HoldStoreNoticesForTheNextStart(false);
  }
  EXPECT_EQ(ShownNow(), (std::vector<wxString>{KeptAsideText(first), KeptAsideText(second)}));
}

TEST_F(UntoldNotices, ANoticeWhoseBoxTheSignalEndedStaysInTheFile) {
  ReadUntoldStoreNotices(noticesFile());
  const std::string chain = Damaged("Settings/fx_decka.tfx");
  {
    SignalDuringTheBox boxes;
    EXPECT_EQ(ShowStoreNotices(), 0);
    EXPECT_EQ(boxes.MessageBoxCalls().size(), 1u);
    EXPECT_EQ(Noted(), std::vector<std::string>{chain}) << "nobody read it";
    KeepUntoldStoreNotices(noticesFile());
    HoldStoreNoticesForTheNextStart(false);
  }
  EXPECT_EQ(Noted(), std::vector<std::string>{chain});
  ReadUntoldStoreNotices(noticesFile());
  EXPECT_EQ(ShownNow(), std::vector<wxString>{KeptAsideText(chain)});
  EXPECT_TRUE(Noted().empty());
  KeepUntoldStoreNotices(noticesFile());
}

TEST_F(UntoldNotices, AFileOfNoticesThatDoesNotReadIsKeptAsideAndTold) {
  const std::string cut = "<notices version=\"100\"><notice";
  const std::string path = dir.write("Settings/store_notices.xml", cut);
  ReadUntoldStoreNotices(path);
  EXPECT_EQ(ShownNow(), std::vector<wxString>{KeptAsideText(path)});
  EXPECT_EQ(ReadFileBytes(path + ".damaged-1"), cut);
  KeepUntoldStoreNotices(path);
  // The next start tells nothing again.
  ReadUntoldStoreNotices(path);
  EXPECT_TRUE(ShownNow().empty());
  KeepUntoldStoreNotices(path);
  EXPECT_EQ(ReadFileBytes(path + ".damaged-1"), cut);
  EXPECT_FALSE(fs::exists(path + ".damaged-2"));
}

}  // namespace
