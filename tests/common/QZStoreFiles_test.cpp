// A store's new file replaces the old one only once it is on the disk, it is written where a
// linked store's links lead, and a store that could not be written is noted for the user.
#include "common/QZStoreFiles.h"

#include <dlfcn.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "common/QZXmlUtils.h"
#include "fixtures/TempDir.h"

namespace fs = std::filesystem;
using kova::test::ReadFileBytes;
using kova::test::TempDir;

// ---- What reaches the disk, in order -------------------------------------------------------
// The test program's own fsync and rename stand in front of the system's: while a test records,
// each call is noted with the file it names, and every call goes on to the system's.

namespace {
std::vector<std::string>* diskEvents = nullptr;

std::string PathOfDescriptor(int fd) {
  char target[4096];
  const ssize_t n =
      readlink(("/proc/self/fd/" + std::to_string(fd)).c_str(), target, sizeof target - 1);
  return n > 0 ? std::string(target, static_cast<size_t>(n)) : std::string("?");
}
}  // namespace

extern "C" int fsync(int fd) {
  using Fsync = int (*)(int);
  static const auto system = reinterpret_cast<Fsync>(dlsym(RTLD_NEXT, "fsync"));
  if (diskEvents) diskEvents->push_back("fsync " + PathOfDescriptor(fd));
  return system(fd);
}

extern "C" int rename(const char* from, const char* to) {
  using Rename = int (*)(const char*, const char*);
  static const auto system = reinterpret_cast<Rename>(dlsym(RTLD_NEXT, "rename"));
  if (diskEvents) diskEvents->push_back(std::string("rename ") + from + " " + to);
  return system(from, to);
}

namespace {

class RecordedDiskEvents {
 public:
  RecordedDiskEvents() { diskEvents = &events; }
  ~RecordedDiskEvents() { diskEvents = nullptr; }
  std::vector<std::string> events;
};

// Writes body as the new version of the store at path, as every store does.
bool WriteStore(const std::string& path, const std::string& body) {
  const std::string temp = StoreTempFile(path);
  std::ofstream out;
  if (!writeXmlHeaderUTF8(out, temp.c_str())) return false;
  out << body;
  return finishXmlFileAndReplace(out, temp, path) == 1;
}

std::string Canonical(const std::string& path) {
  return fs::weakly_canonical(path).string();
}

TEST(StoreFiles, TheNewFileIsOnTheDiskBeforeItsRenameAndTheFolderAfterIt) {
  TempDir dir;
  const std::string store = dir.write("preferences.xml", "old");
  TakeStoresNotSaved();
  std::vector<std::string> events;
  {
    RecordedDiskEvents recorded;
    ASSERT_TRUE(WriteStore(store, "<new/>"));
    events = recorded.events;
  }
  const std::string temp = Canonical(store + ".tmp");
  const std::vector<std::string> expected = {
      "fsync " + temp,
      "rename " + store + ".tmp " + store,
      "fsync " + Canonical(dir.path()),
  };
  EXPECT_EQ(events, expected);
  EXPECT_NE(ReadFileBytes(store).find("<new/>"), std::string::npos);
  EXPECT_TRUE(TakeStoresNotSaved().empty());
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

TEST_P(LinkedStore, IsWrittenWhereItsLinkLeadsAndStaysALink) {
  TempDir dir;
  fs::create_directories(dir.file("Data"));
  const std::string link = dir.file("Data/store.xml");
  const std::string target = GetParam().make(dir);

  ASSERT_TRUE(WriteStore(link, "<new/>"));

  EXPECT_TRUE(fs::is_symlink(link)) << "the link is still a link";
  EXPECT_EQ(Canonical(link), Canonical(target));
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

TEST(StoreFiles, ALinkThatLeadsToItselfIsReplacedByTheStore) {
  TempDir dir;
  const std::string link = dir.file("store.xml");
  fs::create_symlink("store.xml", link);
  EXPECT_EQ(StoreFileTarget(link), link);
  ASSERT_TRUE(WriteStore(link, "<new/>"));
  EXPECT_FALSE(fs::is_symlink(link));
  EXPECT_NE(ReadFileBytes(link).find("<new/>"), std::string::npos);
}

// ---- Stores that could not be written -------------------------------------------------------

TEST(StoreFiles, AStoreThatCannotBeReplacedKeepsItsOldFileAndIsNoted) {
  TempDir dir;
  TakeStoresNotSaved();
  // A folder stands where the file goes: the rename is refused, as a full disk refuses the
  // write.
  const std::string store = dir.file("sampler.xml");
  fs::create_directories(store + "/kept");
  const std::string other = dir.write("fx_master.tfx", "old chain");
  fs::create_directories(other + ".tmp/in the way");

  EXPECT_FALSE(WriteStore(store, "<new/>"));
  EXPECT_FALSE(WriteStore(store, "<again/>"));
  EXPECT_FALSE(WriteStore(other, "<new/>"));
  EXPECT_TRUE(fs::is_directory(store + "/kept"));
  EXPECT_FALSE(fs::exists(store + ".tmp")) << "the temporary file is removed";
  EXPECT_EQ(ReadFileBytes(other), "old chain");

  // finishXmlFileAndReplace notes the store it could not replace; the opener cannot know
  // which store a temporary file is for, so the store's writer notes that case itself.
  NoteStoreNotSaved(other);
  const std::vector<std::string> expected = {store, other};
  EXPECT_EQ(TakeStoresNotSaved(), expected) << "each store once, oldest first";
  EXPECT_TRUE(TakeStoresNotSaved().empty()) << "taking empties the record";
}

}  // namespace
