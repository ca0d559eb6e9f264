// How a folder compares file names, as the program finds out from the folder itself: a stick
// that keeps a name's case and ignores it is told by what it answers and lists, whichever
// driver mounts it (exfat-fuse gives each spelling of one file an inode number of its own), and
// two spellings of one file there are one file to the stores that save over it.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "common/QZFileSystem.h"
#include "common/QZStore.h"
#include "fixtures/FatStickRig.h"
#include "fixtures/MountedStickRig.h"
#include "fixtures/TempDir.h"

namespace {

using kova::test::MountedStickRig;
using kova::test::StickKind;

// Every letter A to Z, in either case, in either order: one name on a folder that ignores case,
// two names on one that tells case apart. A table missing a letter or a range that stops short
// shows up here.
TEST(FolderNames, OnAFolderThatIgnoresCaseNamesDifferingInTheCaseOfAnyLetterAreOne) {
  const QZFolderNames stick(255, true);
  const QZFolderNames disk(255, false);
  std::set<wxString, QZFolderNames> onTheStick(stick);
  std::set<wxString, QZFolderNames> onTheDisk(disk);
  for (char capital = 'A'; capital <= 'Z'; ++capital) {
    const char small = static_cast<char>(capital - 'A' + 'a');
    const wxString upper = wxString("Set ") + capital + "1";
    const wxString lower = wxString("Set ") + small + "1";
    SCOPED_TRACE(upper.utf8_string());
    EXPECT_TRUE(stick.Same(upper, lower));
    EXPECT_TRUE(stick.Same(lower, upper));
    EXPECT_FALSE(stick(upper, lower)) << "names of one file come in no order";
    EXPECT_FALSE(stick(lower, upper)) << "names of one file come in no order";
    EXPECT_FALSE(disk.Same(upper, lower));
    EXPECT_FALSE(disk.Same(lower, upper));
    EXPECT_NE(disk(upper, lower), disk(lower, upper));
    for (const wxString& name : {upper, lower}) {
      onTheStick.insert(name);
      onTheDisk.insert(name);
    }
  }
  EXPECT_EQ(onTheStick.size(), 26u);
  EXPECT_EQ(onTheDisk.size(), 52u);
  // The signs beside the letters lie 32 apart as a letter's two cases do, and are no letters.
  const std::vector<std::pair<wxString, wxString>> signs = {
      {"@", "`"}, {"[", "{"}, {"\\", "|"}, {"]", "}"}, {"^", "~"}};
  for (const auto& [a, b] : signs) {
    EXPECT_FALSE(stick.Same(a, b)) << a << " " << b;
    EXPECT_FALSE(stick.Same(b, a)) << a << " " << b;
    EXPECT_NE(stick(a, b), stick(b, a)) << a << " " << b;
  }
}

// A folder of the test's own file system tells case apart, also when it holds both spellings
// of a name or a link between them; a stick the kernel's driver mounts (its stand-in here) is
// seen to ignore case.
TEST(FolderNames, AFolderOfTheDiskTellsCaseApartAndTwoSpellingsThereAreTwoFiles) {
  kova::test::TempDir dir;
  const std::string folder = dir.path() + "/";
  EXPECT_FALSE(QZFolderNames::Of(folder).IgnoresCase()) << "asked by its probe";
  dir.write("Dawn.twl", "dawn");
  EXPECT_FALSE(QZFolderNames::Of(folder).IgnoresCase()) << "asked by a name it holds";
  EXPECT_FALSE(SameFile(folder + "Dawn.twl", folder + "DAWN.twl")) << "no such file";
  dir.write("DAWN.twl", "loud dawn");
  EXPECT_FALSE(QZFolderNames::Of(folder).IgnoresCase());
  EXPECT_FALSE(SameFile(folder + "Dawn.twl", folder + "DAWN.twl"));
  ASSERT_EQ(symlink("Dawn.twl", (folder + "Link.twl").c_str()), 0);
  EXPECT_TRUE(SameFile(folder + "Link.twl", folder + "Dawn.twl"));
  EXPECT_FALSE(SameFile(folder + "Link.twl", folder + "DAWN.twl"));
  EXPECT_TRUE(SameFile(folder + "Dawn.twl", dir.path() + "/./Dawn.twl"));

  kova::test::TempDir stickDir;
  kova::test::FatStickRig stick(stickDir.path());
  ASSERT_TRUE(stick.active());
  EXPECT_TRUE(QZFolderNames::Of(stickDir.path()).IgnoresCase()) << "asked by its probe";
  stickDir.write("Dawn.twl", "dawn");
  EXPECT_TRUE(QZFolderNames::Of(stickDir.path()).IgnoresCase()) << "asked by a name it holds";
  EXPECT_TRUE(SameFile(stickDir.file("Dawn.twl"), stickDir.file("dAWN.TWL")));
}

// The names of the folder's entries.
std::set<std::string> Listed(const std::string& folder) {
  std::vector<TQZFolderEntry> entries;
  EXPECT_TRUE(ListFolderEntries(folder, entries));
  std::set<std::string> names;
  for (const TQZFolderEntry& entry : entries) names.insert(entry.name);
  return names;
}

std::string Read(const std::string& path) {
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (!file) return "(unread)";
  std::string bytes;
  char buffer[256];
  size_t n = 0;
  while ((n = std::fread(buffer, 1, sizeof(buffer), file)) > 0) bytes.append(buffer, n);
  std::fclose(file);
  return bytes;
}

class StickFolderNames : public testing::TestWithParam<StickKind> {};

// A stick really mounted: told to ignore case by the probe in an empty folder and by a name it
// holds; two spellings of a name, or of its folder's name, are one file, other names are not;
// a store read under one spelling saves under the other.
TEST_P(StickFolderNames, AStickIsSeenToIgnoreCaseAndTwoSpellingsThereAreOneFile) {
  kova::test::TempDir dir;
  const std::string folder = dir.file("stick") + "/";
  MountedStickRig stick(GetParam(), folder);
  if (!stick.mounted()) GTEST_SKIP() << kova::test::NameOf(GetParam()) << ": " << stick.whyNot();

  EXPECT_TRUE(QZFolderNames::Of(folder).IgnoresCase()) << "asked by its probe";
  EXPECT_TRUE(Listed(folder).empty()) << "the probe is gone";
  dir.write("stick/Dawn.twl", "dawn");
  EXPECT_TRUE(QZFolderNames::Of(folder).IgnoresCase()) << "asked by a name it holds";
  EXPECT_TRUE(SameFile(folder + "Dawn.twl", folder + "DAWN.twl"));
  EXPECT_TRUE(SameFile(folder + "dAWN.TWL", folder + "Dawn.twl"));
  EXPECT_FALSE(SameFile(folder + "Dawn.twl", folder + "Dawn2.twl")) << "no such file";
  dir.write("stick/Dusk.twl", "dusk");
  EXPECT_FALSE(SameFile(folder + "Dawn.twl", folder + "Dusk.twl"));
  dir.write("stick/Playlists/Warm.twl", "warm");
  EXPECT_TRUE(SameFile(folder + "PLAYLISTS/warm.twl", folder + "Playlists/Warm.twl"));
  EXPECT_FALSE(SameFile(folder + "PLAYLISTS/warm.twl", folder + "Dawn.twl"));

  // Read as "Dusk.twl", saved as "DUSK.twl" (a case-only rename): the file read is written over.
  QZStore store;
  ASSERT_TRUE(store.Open(folder + "Dusk.twl"));
  store.MarkRead();
  store.OpenForSave(folder + "DUSK.twl");
  EXPECT_EQ(store.GetState(), QZStore::State::Read);
  EXPECT_TRUE(store.Save([](std::ostream& out) { out << "dusk, saved"; }));
  EXPECT_NE(Read(folder + "dusk.twl").find("dusk, saved"), std::string::npos);
  EXPECT_EQ(Listed(folder).size(), 3u) << "one file for both spellings";
  EXPECT_TRUE(QZStore::TakeNotSaved().empty());
}

INSTANTIATE_TEST_SUITE_P(Sticks, StickFolderNames, testing::ValuesIn(kova::test::kEveryStickKind),
                         [](const testing::TestParamInfo<StickKind>& info) {
                           return std::string(kova::test::TestNameOf(info.param));
                         });

}  // namespace
