/*
 * Checks the file helpers on real folders in a temporary directory: names and URLs turned into
 * paths, files opened and removed, folders listed, copied, moved and deleted, and the largest size
 * a file may reach. Paths travel as wxString while the disk knows only bytes, so
 * PathFromFileSystemBytes and FileSystemBytes must undo each other even for names that are not
 * UTF-8. Most tests build a tree, call one helper and read the bytes back. The size tests also
 * change process-wide or system-wide state, a file-size limit and a mount, and must undo it
 * whatever happens.
 */
#include "common/QZFileSystem.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "fixtures/FatStickRig.h"
#include "fixtures/TempDir.h"

namespace fs = std::filesystem;
using kova::test::ReadFileBytes;
using kova::test::TempDir;

namespace {

// Only for valid UTF-8: FromUTF8 returns an empty string for anything else, so tests with Latin-1
// names go through PathFromFileSystemBytes instead.
wxString W(const std::string& utf8) {
  return wxString::FromUTF8(utf8.c_str());
}

// Looks at the link itself rather than its target, so a link left behind still counts as existing
// even when it points nowhere. The error code keeps a missing path from throwing.
bool Exists(const std::string& path) {
  std::error_code ec;
  return fs::exists(fs::symlink_status(path, ec));
}

// A small tree: top-level files (one hidden) and two levels of sub-folders.
void MakeTree(const TempDir& dir, const std::string& root) {
  dir.write(root + "/a.txt", "alpha");
  dir.write(root + "/.hidden", "secret");
  dir.write(root + "/sub/b.txt", "bravo");
  dir.write(root + "/sub/deeper/c.txt", "charlie");
}

// Compares just the four files of MakeTree. Extra files go unnoticed, which lets a test merge the
// tree into a folder that already holds something.
void ExpectTree(const TempDir& dir, const std::string& root) {
  EXPECT_EQ(ReadFileBytes(dir.file(root + "/a.txt")), "alpha");
  EXPECT_EQ(ReadFileBytes(dir.file(root + "/.hidden")), "secret");
  EXPECT_EQ(ReadFileBytes(dir.file(root + "/sub/b.txt")), "bravo");
  EXPECT_EQ(ReadFileBytes(dir.file(root + "/sub/deeper/c.txt")), "charlie");
}

}  // namespace

TEST(FileNames, NameWithoutPath) {
  // A name without an extension comes back with a dot at its end, so README becomes "README.";
  // callers can count on a dot being there. Letter case and earlier dots are kept.
  const std::pair<const char*, const char*> cases[] = {
      {"/a/b/Song.MP3", "Song.MP3"},
      {"/a/b/README", "README."},
      {"/a/b/archive.tar.gz", "archive.tar.gz"},
      {"plain.wav", "plain.wav"},
      {"/a/b/Caf\xC3\xA9.flac", "Caf\xC3\xA9.flac"},
  };
  for (const auto& c : cases) {
    wxString out = "junk";
    GetFileNameWithoutPath(W(c.first), out);
    EXPECT_EQ(out, W(c.second)) << c.first;
  }
}

TEST(FileNames, HasExtension) {
  struct Case {
    const char* path;
    const char* ext;
    int expected;
  };
  // The comparison is a plain match of the path's end, ignoring case. No dot is required, so "wav"
  // also fits mix.xwav, and a caller who wants the exact extension has to pass the dot. An empty
  // extension fits every path, while a null on either side fits nothing.
  const Case cases[] = {
      {"Track.WAV", "wav", 1},
      {"wav", "xwav", 0},
      {"mix.xwav", "wav", 1},
      {"song.mp3", "MP3", 1},
      {"song.mp3", "wav", 0},
      {"anything", "", 1},
      {"", "", 1},
      {"", "wav", 0},
      {nullptr, "wav", 0},
      {"a.wav", nullptr, 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(FileHasExtension(c.path, c.ext), c.expected)
        << (c.path ? c.path : "null") << " / " << (c.ext ? c.ext : "null");
  }
  EXPECT_EQ(GetPathSeparator(), '/');
}

TEST(FileNames, ShortFilenameIsUtf8Path) {
  char dst[kFileSystemPathSize];
  EXPECT_EQ(GetShortFilenameFromWxUnicode(W("/music/Caf\xC3\xA9/\xE2\x82\xAC.mp3"), dst), 1);
  EXPECT_STREQ(dst, "/music/Caf\xC3\xA9/\xE2\x82\xAC.mp3");

  // The old contents must go on failure too, so that a caller who ignores the result gets an empty
  // path and not the previous one.
  strcpy(dst, "junk");
  EXPECT_EQ(GetShortFilenameFromWxUnicode(wxString(), dst), 0);
  EXPECT_STREQ(dst, "");
}

TEST(FileNames, ShortFilenameRefusesPathsThatDoNotFit) {
  char dst[kFileSystemPathSize];
  // The size includes the closing zero, so one byte less is the longest path that fits. In the
  // small buffer "/abcdef" takes 7 + 1 = 8 bytes, and one more letter is refused, not cut off.
  const std::string longest(kFileSystemPathSize - 1, 'a');
  EXPECT_EQ(GetShortFilenameFromWxUnicode(W(longest), dst), 1);
  EXPECT_EQ(strlen(dst), longest.size());

  strcpy(dst, "junk");
  EXPECT_EQ(GetShortFilenameFromWxUnicode(W(longest + "a"), dst), 0);
  EXPECT_STREQ(dst, "");

  char small[8];
  EXPECT_EQ(GetShortFilenameFromWxUnicode(W("/abcdef"), small, sizeof(small)), 1);
  EXPECT_STREQ(small, "/abcdef");
  EXPECT_EQ(GetShortFilenameFromWxUnicode(W("/abcdefg"), small, sizeof(small)), 0);
  EXPECT_STREQ(small, "");
}

TEST(FileUrls, DecodesFileUrls) {
  struct Case {
    const char* url;
    const char* expected;
  };
  // Both the form with localhost and the form with an empty host leave the path starting at its
  // own slash. The scheme is matched in any letter case.
  const Case cases[] = {
      {"file://localhost/My%20Music/a%C3%A9.mp3", "/My Music/a\xC3\xA9.mp3"},
      {"file://localhost%2fa%2Fb", "/a/b"},  // hex digits in either case
      {"file://localhost/plain.wav", "/plain.wav"},
      {"file://localhost/", "/"},  // 17 characters: the shortest that decodes
      // Without a host, as most programs write them.
      {"file:///My%20Music/a%C3%A9.mp3", "/My Music/a\xC3\xA9.mp3"},
      {"file:///home/dj/Music/plain.wav", "/home/dj/Music/plain.wav"},
      {"FILE:///x%2Fy.mp3", "/x/y.mp3"},
      {"file:///", "/"},
  };
  for (const Case& c : cases) {
    wxString out = "junk";
    ConvertURLToLocalFile(W(c.url), out);
    EXPECT_EQ(out, W(c.expected)) << c.url;
  }
}

// A '%' that is not followed by two hexadecimal digits is part of the name, wherever it
// stands; escapes around it still decode.
TEST(FileUrls, EscapesThatAreNotTwoHexDigitsStayAsWritten) {
  struct Case {
    const char* url;
    std::string expected;  // the file-system bytes of the path
  };
  // After a '%' that starts no escape the scan moves on by one character only. In %%41 the first
  // '%' is followed by "%4" and stays, then %41 gives A. Jumping three characters would lose the
  // second escape.
  const Case cases[] = {
      {"file:///x%Ga", "/x%Ga"},
      {"file:///100%Good.mp3", "/100%Good.mp3"},
      {"file:///a%2", "/a%2"},
      {"file:///x%4", "/x%4"},
      {"file:///x%", "/x%"},
      {"file:///%%41", "/%A"},
      {"file:///50%25%20off", "/50% off"},
      {"file:///%g1%41", "/%g1A"},
      {"file:///%41", "/A"},
      {"file:///caf%e9.mp3", "/caf\xE9.mp3"},  // a Latin-1 name's byte
      {"file:///caf%C3%A9.mp3", "/caf\xC3\xA9.mp3"},
      {"file:///cut%00here", "/cut"},  // an escaped zero still ends the name
      {"file://localhost/100%Good", "/100%Good"},
  };
  for (const Case& c : cases) {
    wxString out = "junk";
    ConvertURLToLocalFile(W(c.url), out);
    // Compared as bytes because an escape such as %e9 yields a name that is not UTF-8, and W could
    // not express the expected text.
    EXPECT_EQ(FileSystemBytes(out), c.expected) << c.url;
  }
}

// A URL read from a file whose bytes are not UTF-8 keeps those bytes in the path.
TEST(FileUrls, RawBytesThatAreNotUtf8AreKept) {
  wxString out;
  // W would turn this URL into an empty string. Going in and out through the two byte helpers is
  // what keeps FC and E9 as single bytes.
  ConvertURLToLocalFile(PathFromFileSystemBytes("file:///M\xFCsik/caf\xE9%20x.mp3"), out);
  EXPECT_EQ(FileSystemBytes(out), "/M\xFCsik/caf\xE9 x.mp3");
}

TEST(FileUrls, ShortUrlGivesEmptyPath) {
  wxString out = "junk";
  // The prefix alone names no path, so the old contents of out are replaced by nothing, just as
  // for an empty URL.
  ConvertURLToLocalFile(W("file://localhost"), out);  // 16 characters
  EXPECT_TRUE(out.empty());
  out = "junk";
  ConvertURLToLocalFile(wxString(), out);
  EXPECT_TRUE(out.empty());
}

TEST(FileUrls, NonAsciiUrlIsDecodedToItsEnd) {
  wxString out;
  // This URL has 28 characters but 30 bytes in UTF-8. A loop over the bytes that stopped at the
  // character count would lose the last two, leaving "x.m".
  ConvertURLToLocalFile(W("file://localhost/\xC3\xA9t\xC3\xA9%20x.mp3"), out);
  EXPECT_EQ(out, W("/\xC3\xA9t\xC3\xA9 x.mp3"));
}

TEST(Files, OpenReadWriteAndRemoveByUnicodePath) {
  TempDir dir;
  const std::string path = dir.write("Caf\xC3\xA9 \xE2\x82\xAC.txt", "content");
  FILE* f = OpenFileFromWxUnicode(W(path), "rb");
  ASSERT_NE(f, nullptr);
  char buf[16] = {};
  // One byte less than the buffer is read, so the zero fill always ends the text for the
  // comparison below.
  EXPECT_EQ(fread(buf, 1, sizeof(buf) - 1, f), 7u);
  fclose(f);
  EXPECT_STREQ(buf, "content");

  const std::string created = dir.file("n\xC3\xA9w.bin");
  f = OpenFileFromWxUnicode(W(created), "wb");
  ASSERT_NE(f, nullptr);
  fputs("xyz", f);
  fclose(f);
  EXPECT_EQ(ReadFileBytes(created), "xyz");

  EXPECT_EQ(RemoveFileFromWxUnicode(W(created)), 0);
  EXPECT_FALSE(Exists(created));
  // Removing a file that is already gone must report failure, so zero means that this call removed
  // it.
  EXPECT_NE(RemoveFileFromWxUnicode(W(created)), 0);
}

TEST(Files, OpenFailures) {
  TempDir dir;
  EXPECT_EQ(OpenFileFromWxUnicode(W(dir.file("missing")), "rb"), nullptr);
  EXPECT_EQ(OpenFileFromWxUnicode(wxString(), "rb"), nullptr);
  // Writing creates a file but not the folders above it.
  EXPECT_EQ(OpenFileFromWxUnicode(W(dir.file("no/such/folder/x")), "wb"), nullptr);
  EXPECT_NE(RemoveFileFromWxUnicode(wxString()), 0);
}

TEST(Files, FileExists) {
  TempDir dir;
  const std::string path = dir.write("here.wav", "x");
  EXPECT_EQ(FileExists(path.c_str()), 1);
  EXPECT_EQ(FileExists(dir.file("gone.wav").c_str()), 0);
  EXPECT_EQ(FileExists(nullptr), 0);
  if (geteuid() != 0) {  // root reads every file
    chmod(path.c_str(), 0);
    // Existing here means readable: a file that is present but has no read permission counts as
    // missing.
    EXPECT_EQ(FileExists(path.c_str()), 0);
  }
}

// The name a listing gives back for a file whose name is not UTF-8 opens that file, and
// so does the UTF-8 name of a file named in UTF-8.
TEST(Files, ListedNamesGoBackToTheFileSystemsBytes) {
  TempDir dir;
  const std::string latin1 = dir.write("Caf\xE9 \xC4.txt", "latin1");
  const std::string utf8 = dir.write("Caf\xC3\xA9.txt", "utf8");
  std::vector<TQZFolderEntry> entries;
  ASSERT_TRUE(ListFolderEntries(dir.path(), entries));
  ASSERT_EQ(entries.size(), 2u);
  // Each listed name makes a full round trip: raw bytes from the folder, a wxString as the program
  // holds it, and back to the same bytes when the file is opened. A lossy conversion at either
  // step would name a different file.
  for (const TQZFolderEntry& e : entries) {
    const wxString listed = PathFromFileSystemBytes(dir.path() + "/" + e.name);
    EXPECT_EQ(FileSystemBytes(listed), dir.path() + "/" + e.name);
    EXPECT_EQ(PathFileExists(listed), 1) << e.name;
    FILE* f = OpenFileFromWxUnicode(listed, "rb");
    ASSERT_NE(f, nullptr) << e.name;
    fclose(f);
  }
  EXPECT_EQ(FileSystemBytes(W(utf8)), utf8);
  EXPECT_EQ(PathFileExists(W(utf8)), 1);
  // The Latin-1 name turned into UTF-8 text is another name.
  EXPECT_EQ(PathFileExists(W(dir.path() + "/Caf\xC3\xA9 \xC3\x84.txt")), 0);
  EXPECT_EQ(PathFileExists(PathFromFileSystemBytes(latin1)), 1);
}

TEST(Files, FileSystemBytesRefusals) {
  TempDir dir;
  EXPECT_EQ(FileSystemBytes(wxString()), "");
  EXPECT_EQ(PathFileExists(wxString()), 0);
  const std::string longest(kFileSystemPathSize - 1, 'a');
  // The limit matches the one for short filenames: the size less one for the closing zero. Here
  // the refusal is an empty string.
  EXPECT_EQ(FileSystemBytes(W(longest)), longest);
  EXPECT_EQ(FileSystemBytes(W(longest + "a")), "");  // a shortened path names another file
  // A folder is no file; a missing file does not exist.
  EXPECT_EQ(PathFileExists(W(dir.path())), 0);
  EXPECT_EQ(PathFileExists(W(dir.file("missing.mp3"))), 0);
}

TEST(Folders, ListingTellsFoldersAndLinks) {
  TempDir dir;
  const std::string root = dir.file("tree");
  fs::create_directories(root + "/sub");
  dir.write("tree/a.wav", "x");
  ASSERT_EQ(symlink((root + "/sub").c_str(), (root + "/to_sub").c_str()), 0);
  ASSERT_EQ(symlink((root + "/a.wav").c_str(), (root + "/to_a.wav").c_str()), 0);
  std::vector<TQZFolderEntry> entries;
  ASSERT_TRUE(ListFolderEntries(root, entries));
  ASSERT_EQ(entries.size(), 4u);
  struct Want {
    const char* name;
    bool folder;
    bool link;
  };
  // Entries are compared by position, so the order by name is checked as well. A link is described
  // as itself: to_sub leads to a folder but is listed with folder false, so code that descends
  // into folders doesn't follow links out of the tree or round in circles.
  const Want want[] = {{"a.wav", false, false},
                       {"sub", true, false},
                       {"to_a.wav", false, true},
                       {"to_sub", false, true}};
  for (size_t i = 0; i < entries.size(); ++i) {
    EXPECT_EQ(entries[i].name, want[i].name);
    EXPECT_EQ(entries[i].folder, want[i].folder) << want[i].name;
    EXPECT_EQ(entries[i].link, want[i].link) << want[i].name;
  }
}

TEST(Folders, CopyWithoutRecursionTakesTopLevelFilesOnly) {
  TempDir dir;
  MakeTree(dir, "src");
  // The destination doesn't exist beforehand; the copy makes it. Hidden files are copied like any
  // others.
  ASSERT_EQ(CopyDir(W(dir.file("src")), W(dir.file("dst")), 0), 1);
  EXPECT_EQ(ReadFileBytes(dir.file("dst/a.txt")), "alpha");
  EXPECT_EQ(ReadFileBytes(dir.file("dst/.hidden")), "secret");
  EXPECT_FALSE(Exists(dir.file("dst/sub")));
  ExpectTree(dir, "src");  // the source is untouched
}

TEST(Folders, CopyRecursiveOverwritesExistingFiles) {
  TempDir dir;
  MakeTree(dir, "src");
  // Longer than the five bytes that replace it, so writing over it without cutting it first would
  // leave a tail behind and fail the comparison.
  dir.write("dst/a.txt", "old and longer content");
  dir.write("dst/keep.txt", "kept");
  // Trailing separators on either side make no difference.
  ASSERT_EQ(CopyDir(W(dir.file("src/")), W(dir.file("dst")), 1), 1);
  ExpectTree(dir, "dst");
  // Copying merges into an existing folder: files that the source lacks stay where they are.
  EXPECT_EQ(ReadFileBytes(dir.file("dst/keep.txt")), "kept");
  ExpectTree(dir, "src");
}

TEST(Folders, CopyFailures) {
  TempDir dir;
  dir.write("file.txt", "x");
  EXPECT_EQ(CopyDir(W(dir.file("missing")), W(dir.file("dst")), 1), 0);
  // A missing source has to be noticed before the destination is made, or a failed copy would
  // leave an empty folder behind.
  EXPECT_FALSE(Exists(dir.file("dst")));
  EXPECT_EQ(CopyDir(W(dir.file("file.txt")), W(dir.file("dst")), 1), 0);
  EXPECT_EQ(CopyDir(wxString(), W(dir.file("dst")), 0), 0);
  // With a good source in place, the empty destination is the only possible cause of the next
  // failure.
  MakeTree(dir, "src");
  EXPECT_EQ(CopyDir(W(dir.file("src")), wxString(), 0), 0);
  // Root ignores permissions and could read the locked folder, so this part would prove nothing
  // there.
  if (geteuid() != 0) {
    dir.write("locked/x.txt", "x");
    chmod(dir.file("locked").c_str(), 0);
    EXPECT_EQ(CopyDir(W(dir.file("locked")), W(dir.file("dst2")), 1), 0);
    EXPECT_EQ(DeleteDir(W(dir.file("locked"))), 0);
    // The permissions are given back so that the folder can be emptied and removed when the test
    // is over.
    chmod(dir.file("locked").c_str(), 0755);
  }
}

TEST(Folders, MoveByRenameCarriesTheTree) {
  TempDir dir;
  MakeTree(dir, "src");
  // The system refuses to rename a folder onto one that isn't empty, so the move must deal with
  // what is already there, and the moved a.txt replaces the old one.
  dir.write("dst/a.txt", "old");
  ASSERT_EQ(MoveDir(W(dir.file("src")), W(dir.file("dst")), 0), 1);
  ExpectTree(dir, "dst");
  EXPECT_FALSE(Exists(dir.file("src")));
}

TEST(Folders, MoveByCopyThenDelete) {
  TempDir dir;
  MakeTree(dir, "src");
  // The last argument chooses copying followed by deletion instead of renaming. The outcome must
  // be the same either way: a full tree at the destination and no source.
  ASSERT_EQ(MoveDir(W(dir.file("src")), W(dir.file("dst")), 1), 1);
  ExpectTree(dir, "dst");
  EXPECT_FALSE(Exists(dir.file("src")));
}

TEST(Folders, MoveOfMissingFolderFails) {
  TempDir dir;
  EXPECT_EQ(MoveDir(W(dir.file("missing")), W(dir.file("dst")), 0), 0);
  // With this mode a failed copy must also stop the move before the deletion, and as with renaming
  // no destination appears.
  EXPECT_EQ(MoveDir(W(dir.file("missing")), W(dir.file("dst")), 1), 0);
  EXPECT_FALSE(Exists(dir.file("dst")));
}

TEST(Folders, DeleteRemovesTree) {
  TempDir dir;
  MakeTree(dir, "victim");
  EXPECT_EQ(DeleteDir(W(dir.file("victim"))), 1);
  EXPECT_FALSE(Exists(dir.file("victim")));
  // The result tells whether the folder is gone afterwards, so deleting one that never existed
  // succeeds.
  EXPECT_EQ(DeleteDir(W(dir.file("never-existed"))), 1);
}

TEST(Folders, DeleteDoesNotFollowLinksToFolders) {
  TempDir dir;
  MakeTree(dir, "outside");
  dir.write("victim/own.txt", "x");
  ASSERT_EQ(symlink(dir.file("outside").c_str(), dir.file("victim/link").c_str()), 0);
  // The link has to be removed as an entry of its own. Descending through it would empty a folder
  // outside the tree being deleted.
  EXPECT_EQ(DeleteDir(W(dir.file("victim"))), 1);
  EXPECT_FALSE(Exists(dir.file("victim")));
  ExpectTree(dir, "outside");
}

TEST(Folders, NamesThatAreNotUtf8AreHandled) {
  TempDir dir;
  dir.write("src/ok.txt", "fine");
  dir.write("src/latin1-\xE9.txt", "latin1");  // not valid UTF-8
  // The names inside a folder must be carried as bytes throughout, since converting the Latin-1
  // one as UTF-8 would give an empty name and lose the file.
  ASSERT_EQ(CopyDir(W(dir.file("src")), W(dir.file("dst")), 1), 1);
  EXPECT_EQ(ReadFileBytes(dir.file("dst/latin1-\xE9.txt")), "latin1");
  EXPECT_EQ(DeleteDir(W(dir.file("src"))), 1);
  EXPECT_FALSE(Exists(dir.file("src")));
}

// The most bytes a file may grow to, as the program finds it for a file it opened: the test's
// own file system holds nothing back, a FAT stick keeps 4 GiB - 1 bytes, and the process's
// file-size limit holds wherever it is smaller.
TEST(LargestFileSize, IsTheSmallerOfTheFileSystemsAndTheProcesssLimit) {
  rlimit now{};
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &now), 0);
  // With a limit already set on the process, the cases that expect none, or the stick's own, could
  // not come out as listed.
  if (now.rlim_cur != RLIM_INFINITY) GTEST_SKIP() << "the tests run under a file-size limit";
  struct Case {
    bool onAStick;
    unsigned long processLimit;  // 0: none
    uint64_t expected;
  };
  // The smaller bound wins each time. In the last case the process allows 0x100000000 bytes, one
  // more than FAT's 0xFFFFFFFF, so the stick decides.
  const Case cases[] = {
      {false, 0, kNoFileSizeLimit},
      {true, 0, 0xFFFFFFFFu},
      {false, 100000, 100000},
      {true, 100000, 100000},
      {true, 0x100000000ul, 0xFFFFFFFFu},
  };
  TempDir dir;
  ASSERT_EQ(mkdir(dir.file("stick").c_str(), 0755), 0);
  kova::test::FatStickRig stick(dir.file("stick"));
  ASSERT_TRUE(stick.active());
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.onAStick ? "on a stick" : "on the test's disk") + ", limit " +
                 std::to_string(c.processLimit));
    const std::string path = c.onAStick ? dir.file("stick/set.aif") : dir.file("set.aif");
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    ASSERT_GE(fd, 0);
    {
      // Held in a block of its own so that it is destroyed before the next pass; the limit applies
      // to the whole process, and one left over would spoil the cases after it. The pointer stays
      // null when the case sets no limit.
      std::unique_ptr<kova::test::ScopedFileSizeLimit> limit;
      if (c.processLimit != 0) {
        limit = std::make_unique<kova::test::ScopedFileSizeLimit>(c.processLimit);
        ASSERT_TRUE(limit->active());
      }
      EXPECT_EQ(LargestFileSize(fd), c.expected);
    }
    close(fd);
  }
}

// A real FAT file system, where the machine can make and mount one (root, the vfat driver,
// dosfstools): the kernel keeps 4 GiB - 1 bytes of a file there, as the program finds.
TEST(LargestFileSize, AFileOnAMountedFatFileSystemKeepsFourGibiBytesLessOne) {
  if (geteuid() != 0) GTEST_SKIP() << "mounting a FAT image needs root";
  TempDir dir;
  const std::string image = dir.file("stick.img");
  const std::string folder = dir.file("stick");
  ASSERT_EQ(mkdir(folder.c_str(), 0755), 0);
  {
    const int fd = open(image.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
    ASSERT_GE(fd, 0);
    // A file of 4 MiB is enough: the answer expected below comes from the kind of file system, not
    // from its capacity, which is about a thousand times smaller.
    ASSERT_EQ(ftruncate(fd, 4 << 20), 0);
    close(fd);
  }
  if (std::system(("mkfs.vfat '" + image + "' >/dev/null 2>&1").c_str()) != 0) {
    // A missing tool or driver is a property of the machine, so the test is skipped here and below
    // rather than failed.
    GTEST_SKIP() << "no mkfs.vfat (dosfstools)";
  }
  if (std::system(("mount -o loop '" + image + "' '" + folder + "' >/dev/null 2>&1").c_str()) !=
      0) {
    GTEST_SKIP() << "this machine cannot mount a FAT image (no vfat driver or loop device)";
  }
  // Unmounts on every way out, including an ASSERT that returns early. It is declared after dir,
  // so it is destroyed first and the folder is no longer a mount point when dir goes. MNT_DETACH
  // lets this succeed even with the file still open.
  struct Unmount {
    std::string folder;
    ~Unmount() { umount2(folder.c_str(), MNT_DETACH); }
  } unmount{folder};
  const std::string path = folder + "/set.aif";
  const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  ASSERT_GE(fd, 0);
  EXPECT_EQ(LargestFileSize(fd), 0xFFFFFFFFu);
  // The kernel's own limit for the file: a place past it cannot even be sought.
  EXPECT_EQ(lseek(fd, 0xFFFFFFFF, SEEK_SET), 0xFFFFFFFF);
  // Cleared because a successful call doesn't reset it, so the EINVAL checked afterwards must come
  // from this seek.
  errno = 0;
  EXPECT_EQ(lseek(fd, 0x100000000, SEEK_SET), -1);
  EXPECT_EQ(errno, EINVAL);
  close(fd);
}
