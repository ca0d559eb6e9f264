// Karaoke archives: which entries are extracted, where, under which names.
#include "common/QZZipUtils.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstring>
#include <ctime>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "fixtures/CodecFiles.h"
#include "fixtures/TempDir.h"

namespace {

namespace fs = std::filesystem;
using kova::test::ReadFileBytes;
using kova::test::TempDir;
using kova::test::WriteZip;
using kova::test::ZipEntry;

// Names of the regular files directly in a folder, and of its sub-folders with a '/'.
std::set<std::string> Listing(const std::string& folder) {
  std::set<std::string> names;
  for (const auto& e : fs::directory_iterator(folder)) {
    names.insert(e.path().filename().string() + (e.is_directory() ? "/" : ""));
  }
  return names;
}

TEST(KaraokeZip, ExtractsMp3AndCdgEntriesOnly) {
  TempDir dir;
  const std::string zip = dir.file("song.zip");
  ASSERT_TRUE(WriteZip(
      zip,
      {{"song.mp3", "MP3 DATA"}, {"readme.txt", "text"}, {"song.cdg", std::string(3000, '\x09')}}));
  fs::create_directory(dir.file("out"));
  char cdgName[kZipCdgNameSize] = "unchanged";
  EXPECT_EQ(doesZipContainsCdg(zip.c_str()), 1);
  EXPECT_EQ(extractZipCdgFile(zip.c_str(), dir.file("out").c_str(), 1, cdgName), 1);
  EXPECT_STREQ(cdgName, "song.cdg");
  EXPECT_EQ(Listing(dir.file("out")), (std::set<std::string>{"song.mp3", "song.cdg"}));
  EXPECT_EQ(ReadFileBytes(dir.file("out/song.mp3")), "MP3 DATA");
  EXPECT_EQ(ReadFileBytes(dir.file("out/song.cdg")), std::string(3000, '\x09'));

  // The files carry the entries' date (local time).
  struct stat st;
  ASSERT_EQ(stat(dir.file("out/song.mp3").c_str(), &st), 0);
  struct tm t = {};
  localtime_r(&st.st_mtime, &t);
  EXPECT_EQ(t.tm_year + 1900, 2011);
  EXPECT_EQ(t.tm_mon, 2);
  EXPECT_EQ(t.tm_mday, 4);
  EXPECT_EQ(t.tm_hour, 5);
  EXPECT_EQ(t.tm_min, 6);
  EXPECT_EQ(t.tm_sec, 8);
}

// Entries are extracted without their folder part, whatever the folders say,
// so nothing lands outside the destination.
TEST(KaraokeZip, EntriesLoseTheirFolders) {
  TempDir dir;
  const std::string zip = dir.file("k.zip");
  ASSERT_TRUE(WriteZip(zip, {{"karaoke/", ""},
                             {"karaoke/deep/Track.MP3", "audio"},
                             {"../escape.mp3", "up"},
                             {"/abs/rooted.mp3", "root"},
                             {"win\\style\\pic.cdg", "win"},
                             {"karaoke/Track.CDG", "graphics"}}));
  const std::string out = dir.file("a/b");
  fs::create_directories(out);
  char cdgName[kZipCdgNameSize] = "";
  ASSERT_EQ(extractZipCdgFile(zip.c_str(), out.c_str(), 1, cdgName), 1);
  // With several cdg entries the last one is reported, without folders.
  EXPECT_STREQ(cdgName, "Track.CDG");
  EXPECT_EQ(Listing(out), (std::set<std::string>{"Track.MP3", "escape.mp3", "rooted.mp3", "pic.cdg",
                                                 "Track.CDG"}));
  EXPECT_EQ(ReadFileBytes(out + "/escape.mp3"), "up");
  EXPECT_EQ(ReadFileBytes(out + "/pic.cdg"), "win");
  // Nothing next to or above the destination.
  EXPECT_EQ(Listing(dir.file("a")), (std::set<std::string>{"b/"}));
  EXPECT_FALSE(fs::exists("/abs/rooted.mp3"));
}

// Keeping the folders (not what the front end asks for) still never leaves the
// destination.
TEST(KaraokeZip, KeptFoldersStayInside) {
  TempDir dir;
  const std::string zip = dir.file("k.zip");
  ASSERT_TRUE(WriteZip(
      zip, {{"sub/inner/ok.mp3", "ok"}, {"sub/../../out.mp3", "bad"}, {"../out2.cdg", "bad"}}));
  const std::string out = dir.file("dest");
  fs::create_directory(out);
  unzFile archive = unzOpen64(zip.c_str());
  ASSERT_TRUE(archive);
  char cdgName[kZipCdgNameSize] = "";
  do_extract_mp3_cdg(archive, 0, 1, nullptr, out.c_str(), cdgName);
  unzClose(archive);
  EXPECT_EQ(ReadFileBytes(out + "/sub/inner/ok.mp3"), "ok");
  EXPECT_EQ(Listing(out), (std::set<std::string>{"sub/"}));
  EXPECT_EQ(Listing(dir.path()), (std::set<std::string>{"k.zip", "dest/"}));
}

TEST(KaraokeZip, OverwriteFlag) {
  TempDir dir;
  const std::string zip = dir.file("o.zip");
  ASSERT_TRUE(WriteZip(zip, {{"x.mp3", "new"}, {"x.cdg", "newcdg"}}));
  dir.write("out/x.mp3", "old");
  char cdgName[kZipCdgNameSize] = "";
  ASSERT_EQ(extractZipCdgFile(zip.c_str(), dir.file("out").c_str(), 0, cdgName), 1);
  EXPECT_EQ(ReadFileBytes(dir.file("out/x.mp3")), "old");
  EXPECT_EQ(ReadFileBytes(dir.file("out/x.cdg")), "newcdg");
  ASSERT_EQ(extractZipCdgFile(zip.c_str(), dir.file("out").c_str(), 1, cdgName), 1);
  EXPECT_EQ(ReadFileBytes(dir.file("out/x.mp3")), "new");
}

// The extraction never writes through a symbolic link that lies in the
// destination; the link and its target stay as they are.
TEST(KaraokeZip, DoesNotWriteThroughLinks) {
  TempDir dir;
  const std::string zip = dir.file("l.zip");
  ASSERT_TRUE(WriteZip(zip, {{"x.mp3", "payload"}}));
  dir.write("target.txt", "keep");
  fs::create_directory(dir.file("out"));
  fs::create_symlink(dir.file("target.txt"), dir.file("out/x.mp3"));
  char cdgName[kZipCdgNameSize] = "";
  EXPECT_EQ(extractZipCdgFile(zip.c_str(), dir.file("out").c_str(), 1, cdgName), 1);
  EXPECT_EQ(ReadFileBytes(dir.file("target.txt")), "keep");
}

TEST(KaraokeZip, ArchivesThatCannotBeRead) {
  TempDir dir;
  const std::string notZip = dir.write("fake.zip", std::string(500, 'z'));
  char cdgName[kZipCdgNameSize] = "unchanged";
  EXPECT_EQ(doesZipContainsCdg(notZip.c_str()), 0);
  EXPECT_EQ(extractZipCdgFile(notZip.c_str(), dir.path().c_str(), 1, cdgName), 0);
  EXPECT_EQ(extractZipCdgFile(dir.file("missing.zip").c_str(), dir.path().c_str(), 1, cdgName), 0);
  EXPECT_STREQ(cdgName, "unchanged");
  EXPECT_EQ(doesZipContainsCdg(nullptr), 0);

  // An archive without a cdg entry: extracted, but no name reported.
  const std::string plain = dir.file("plain.zip");
  ASSERT_TRUE(WriteZip(plain, {{"a.mp3", "a"}, {"cdg.txt", "t"}}));
  EXPECT_EQ(doesZipContainsCdg(plain.c_str()), 0);
  fs::create_directory(dir.file("out"));
  EXPECT_EQ(extractZipCdgFile(plain.c_str(), dir.file("out").c_str(), 1, cdgName), 1);
  EXPECT_STREQ(cdgName, "unchanged");
  EXPECT_EQ(Listing(dir.file("out")), (std::set<std::string>{"a.mp3"}));
}

// A damaged entry ends the walk: the entries behind it are not extracted.
TEST(KaraokeZip, DamagedEntryStopsTheWalk) {
  TempDir dir;
  const std::string zip = dir.file("d.zip");
  std::string noise;
  for (int i = 0; i < 20000; ++i) noise += static_cast<char>((i * 7919) >> 3);
  ASSERT_TRUE(WriteZip(zip, {{"first.mp3", noise}, {"second.cdg", "later"}}));
  std::string bytes = ReadFileBytes(zip);
  // Damage the middle of the first entry's compressed data.
  const size_t dataStart = 30 + strlen("first.mp3");
  for (size_t i = dataStart + 100; i < dataStart + 140; ++i) bytes[i] ^= 0x5a;
  dir.write("d.zip", bytes);
  fs::create_directory(dir.file("out"));
  char cdgName[kZipCdgNameSize] = "";
  EXPECT_EQ(extractZipCdgFile(zip.c_str(), dir.file("out").c_str(), 1, cdgName), 1);
  EXPECT_FALSE(fs::exists(dir.file("out/second.cdg")));
}

TEST(KaraokeZip, NameHelpers) {
  struct {
    const char* name;
    int expected;
  } ends[] = {{"a.mp3", 1}, {"A.CDG", 1}, {"mp3", 1}, {"xcdg", 1},
              {"p3", 0},    {"x.mp4", 0}, {"", 0},    {"a.cdg.txt", 0}};
  for (const auto& c : ends) EXPECT_EQ(isMp3Cdg(c.name), c.expected) << c.name;
  EXPECT_EQ(isMp3Cdg(nullptr), 0);

  char out[64];
  getFinalPath("a.mp3", "/x/", out, sizeof(out));
  EXPECT_STREQ(out, "/x/a.mp3");
  getFinalPath("a.mp3", "/x", out, sizeof(out));
  EXPECT_STREQ(out, "/x/a.mp3");
  getFinalPath("a.mp3", "", out, sizeof(out));
  EXPECT_STREQ(out, "a.mp3");
  getFinalPath("a.mp3", nullptr, out, sizeof(out));
  EXPECT_STREQ(out, "a.mp3");
  // A path that does not fit is no path at all (a cut one would name another file).
  getFinalPath("a-long-file-name.mp3", "/some/folder/of/some/depth", out, 24);
  EXPECT_STREQ(out, "");
}

TEST(KaraokeZip, MakeDirCreatesParents) {
  TempDir dir;
  const std::string deep = dir.file("one/two/three/");
  EXPECT_EQ(makedir(deep.c_str()), 1);
  EXPECT_TRUE(fs::is_directory(dir.file("one/two/three")));
  EXPECT_EQ(makedir(deep.c_str()), 1);  // already there
  EXPECT_EQ(makedir(""), 0);
  EXPECT_EQ(makedir(nullptr), 0);
  dir.write("file", "x");
  EXPECT_EQ(makedir(dir.file("file/sub").c_str()), 0);
}

}  // namespace
