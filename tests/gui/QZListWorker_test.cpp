#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

#include "common/QZFileSystem.h"
#include "fixtures/ChildTestCase.h"
#include "fixtures/FatStickRig.h"
#include "fixtures/Signals.h"
#include "fixtures/TempDir.h"
#include "fixtures/TrackLines.h"
#include "gui/QZAbstractList.h"

namespace {

using kova::test::MakeSine;
using kova::test::TempDir;
using kova::test::WriteWav;
using kova::test::U;
using kova::test::W;

typedef std::vector<std::string> Names;

// An intake that takes every file but ".txt" ones, reads nothing from them and records
// the paths it was asked about.
std::mutex intakeLock;
Names intakeCalls;
std::atomic<int> intakeCallCount{0};
std::atomic<int> intakeReadTags{-1};

bool RecordingIntake(wxString path, TQZListElement* element, int readTags, QZTag*) {
  {
    std::lock_guard<std::mutex> guard(intakeLock);
    intakeCalls.push_back(U(path));
  }
  intakeReadTags.store(readTags);
  intakeCallCount.fetch_add(1);
  if (path.Lower().EndsWith(".txt")) return false;
  *element = TQZListElement();
  element->columns[kColumnFileName] = path;
  return true;
}

void ResetIntake() {
  std::lock_guard<std::mutex> guard(intakeLock);
  intakeCalls.clear();
  intakeCallCount.store(0);
  intakeReadTags.store(-1);
}

Names Paths(CQZAbstractList& list) {
  Names paths;
  for (int i = 0; i < list.GetCount(); ++i) {
    paths.push_back(U(list.GetLineStrings(i)->columns[kColumnFileName]));
  }
  return paths;
}

// Drains the list until it holds count lines; gives up only after a minute, so a slow
// machine never fails it.
void DrainUntil(CQZAbstractList& list, int count) {
  for (int i = 0; i < 12000 && list.GetCount() < count; ++i) {
    list.UpdateTimerCallback();
    if (list.GetCount() < count) usleep(5000);
  }
}

// A tree with subfolders, hidden names, a link to the parent folder, zips, a video and a
// text file. The files hold no audio: the recording intake does not read them.
struct Tree {
  TempDir dir;
  std::string root;
  Tree() : root(dir.file("music")) {
    for (const char* name :
         {"music/b.wav", "music/a.wav", "music/clip.vob", "music/notes.txt", "music/plain.zip",
          "music/song.zip", "music/.hidden.wav", "music/b_sub/z.wav", "music/b_sub/a.wav",
          "music/b_sub/inner/deep.wav", "music/a_sub/x.wav", "music/.dotdir/secret.wav"}) {
      dir.write(name, "x");
    }
    std::filesystem::create_directory_symlink("..", root + "/up");
    std::filesystem::create_directory_symlink(root + "/a_sub", root + "/b_sub/to_a");
    std::filesystem::create_symlink(root + "/a.wav", root + "/link.wav");
  }
  // What a recursive scan hands to the intake, in order.
  Names ScanOrder() const {
    return {root + "/a_sub/x.wav", root + "/b_sub/inner/deep.wav", root + "/b_sub/a.wav",
            root + "/b_sub/z.wav", root + "/a.wav",                root + "/b.wav",
            root + "/clip.vob",    root + "/link.wav",             root + "/notes.txt",
            root + "/plain.zip",   root + "/song.zip"};
  }
};

Names WithoutText(Names paths) {
  Names kept;
  for (const std::string& p : paths) {
    if (p.size() < 4 || p.compare(p.size() - 4, 4, ".txt") != 0) kept.push_back(p);
  }
  return kept;
}

// The accepted files of the tree's top folder, in order.
Names OwnFiles(const Tree& tree) {
  const Names all = tree.ScanOrder();
  return WithoutText(Names(all.begin() + 4, all.end()));
}

class ListWorkerTest : public ::testing::Test {
 protected:
  void SetUp() override { ResetIntake(); }
};

TEST_F(ListWorkerTest, ScanDeliversSubtreesFirstThenOwnFilesInNameOrder) {
  Tree tree;
  CQZAbstractList list;
  list.SetIntake(RecordingIntake);
  TQZListElement sorted = kova::test::Line("sorted");
  list.AddLine(&sorted, -1);
  list.Sort(kColumnTitle, 1);

  // The scan itself, run here instead of on the worker; a trailing separator changes
  // nothing.
  list.AddDirAsync(W(tree.root + "/"), 1, 1);
  EXPECT_EQ(list.GetCount(), 1);  // nothing shows before the drain
  EXPECT_EQ(intakeCalls, tree.ScanOrder());
  EXPECT_EQ(intakeReadTags.load(), 1);
  EXPECT_EQ(list.UpdateTimerCallback(), 1);
  Names expected = {"/music/sorted.mp3"};
  for (const std::string& p : WithoutText(tree.ScanOrder())) expected.push_back(p);
  EXPECT_EQ(Paths(list), expected);
  EXPECT_EQ(list.GetSortColumn(), -1);
  EXPECT_EQ(list.UpdateTimerCallback(), 0);
}

TEST_F(ListWorkerTest, AScanWithoutLinesStillEndsTheSort) {
  TempDir dir;
  dir.write("only/notes.txt", "x");
  CQZAbstractList list;
  list.SetIntake(RecordingIntake);
  TQZListElement line = kova::test::Line("x");
  list.AddLine(&line, -1);
  list.Sort(kColumnTitle, 1);
  list.AddDirAsync(W(dir.file("only")), 0, 0);
  EXPECT_EQ(list.GetSortColumn(), kColumnTitle);  // cleared by the drain, on this thread
  EXPECT_EQ(list.UpdateTimerCallback(), 0);
  EXPECT_EQ(list.GetSortColumn(), -1);
}

TEST_F(ListWorkerTest, FolderWithoutSubfoldersAndMissingFolders) {
  Tree tree;
  CQZAbstractList list;
  list.SetIntake(RecordingIntake);
  list.AddDirAsync(W(tree.root), 0, 0);
  list.AddDirAsync(W(tree.root + "/missing"), 1, 0);
  list.UpdateTimerCallback();
  EXPECT_EQ(Paths(list), OwnFiles(tree));
}

TEST_F(ListWorkerTest, SynchronousFolderAddTakesOwnFilesAtOnceWithoutTags) {
  Tree tree;
  CQZAbstractList list;
  list.SetIntake(RecordingIntake);
  list.AddDir(W(tree.root + "/"), 0, 0);
  EXPECT_EQ(Paths(list), OwnFiles(tree));
  EXPECT_EQ(intakeReadTags.load(), 0);
  list.AddDir(W(tree.root + "/nothing here"), 0, 0);
  EXPECT_EQ(list.GetCount(), 6);
}

TEST_F(ListWorkerTest, RequestsGoThroughTheWorker) {
  Tree tree;
  CQZAbstractList list;
  list.SetIntake(RecordingIntake);
  list.AddFile(W(tree.root + "/a.wav"), 1);
  list.AddDir(W(tree.root + "/b_sub"), 0, 1);  // async: this folder only, with tags
  list.AddDir(W(tree.root + "/a_sub"), 1, 0);  // recursive: on the worker, without tags
  list.AddFile(W(tree.root + "/notes.txt"), 1);
  list.AddFile(W(tree.root + "/b.wav"), 1);
  EXPECT_EQ(list.GetCount(), 0);
  DrainUntil(list, 5);
  EXPECT_EQ(Paths(list), (Names{tree.root + "/a.wav", tree.root + "/b_sub/a.wav",
                                tree.root + "/b_sub/z.wav", tree.root + "/a_sub/x.wav",
                                tree.root + "/b.wav"}));
}

TEST_F(ListWorkerTest, SmallRingsLoseNothing) {
  TempDir dir;
  Names expected;
  for (int folder = 0; folder < 3; ++folder) {
    for (int file = 0; file < 25; ++file) {
      char name[64];
      snprintf(name, sizeof(name), "tree/f%d/%02d.wav", folder, file);
      expected.push_back(dir.write(name, "x"));
    }
  }
  // Two requests and three lines fit; everything else waits.
  CQZAbstractList list(2, 3);
  list.SetIntake(RecordingIntake);
  list.AddDir(W(dir.file("tree")), 1, 1);
  Names singles;
  for (int i = 0; i < 20; ++i) {
    singles.push_back(dir.file("tree/f1/" + std::string(i < 10 ? "0" : "") + std::to_string(i) +
                               ".wav"));
    list.AddFile(W(singles.back()), 1);
  }
  for (const std::string& s : singles) expected.push_back(s);
  DrainUntil(list, static_cast<int>(expected.size()));
  EXPECT_EQ(Paths(list), expected);
}

TEST_F(ListWorkerTest, TheRealIntakeTakesPlayableFiles) {
  TempDir dir;
  std::filesystem::create_directories(dir.file("tree/sub"));
  ASSERT_TRUE(WriteWav(dir.file("tree/sub/Artist - One.wav"), MakeSine(441.0, 1.0)));
  ASSERT_TRUE(WriteWav(dir.file("tree/Two.wav"), MakeSine(441.0, 2.0)));
  ASSERT_TRUE(WriteWav(dir.file("tree/.Hidden.wav"), MakeSine(441.0, 1.0)));
  dir.write("tree/readme.txt", "not music");
  CQZAbstractList list;
  list.AddDir(W(dir.file("tree")), 1, 1);
  DrainUntil(list, 2);
  EXPECT_EQ(Paths(list), (Names{dir.file("tree/sub/Artist - One.wav"), dir.file("tree/Two.wav")}));

  list.AddFile(W(dir.file("tree/Two.wav")), 0);  // at once
  list.AddFile(W(dir.file("tree/readme.txt")), 0);
  EXPECT_EQ(list.GetCount(), 3);
}

TEST_F(ListWorkerTest, FilesWhoseNamesAreNotUtf8AreKeptByTheirBytes) {
  // Latin-1 names from an old disk: a file, and a folder with a file in it.
  TempDir dir;
  const std::string tree = dir.file("tree");
  std::filesystem::create_directories(tree + "/\xC4ltere");
  const std::string latin1File = tree + "/Caf\xE9.wav";
  const std::string inLatin1Folder = tree + "/\xC4ltere/x.wav";
  ASSERT_TRUE(WriteWav(latin1File, MakeSine(441.0, 1.0)));
  ASSERT_TRUE(WriteWav(inLatin1Folder, MakeSine(441.0, 1.0)));
  auto fileSystemPaths = [](CQZAbstractList& list) {
    Names paths;
    for (int i = 0; i < list.GetCount(); ++i) {
      char bytes[kFileSystemPathSize];
      EXPECT_EQ(GetShortFilenameFromWxUnicode(list.GetLineStrings(i)->columns[kColumnFileName],
                                              bytes),
                1);
      EXPECT_TRUE(FileExists(bytes)) << bytes;
      paths.push_back(bytes);
    }
    return paths;
  };

  CQZAbstractList scanned;
  scanned.AddDir(W(tree), 1, 1);
  DrainUntil(scanned, 2);
  EXPECT_EQ(fileSystemPaths(scanned), (Names{inLatin1Folder, latin1File}));
  // The byte shows as a private-use stand-in character.
  EXPECT_EQ(scanned.GetLineStrings(1)->columns[kColumnTitle], wxString(L"Caf\U001000E9"));

  CQZAbstractList atOnce;
  atOnce.AddDir(W(tree), 0, 0);
  EXPECT_EQ(fileSystemPaths(atOnce), (Names{latin1File}));
}

// ---- A list that holds each file once (the Database) ---------------------------------------

// Drains the list until its last line is of the file last: a file given after the others, so
// that once it shows, whatever the others brought has come.
void DrainUntilTheLastIs(CQZAbstractList& list, const std::string& last) {
  for (int i = 0; i < 12000; ++i) {
    list.UpdateTimerCallback();
    if (list.GetCount() > 0 && Paths(list).back() == last) return;
    usleep(5000);
  }
}

Names IntakeCallsSince(size_t first) {
  std::lock_guard<std::mutex> guard(intakeLock);
  return Names(intakeCalls.begin() + static_cast<long>(first), intakeCalls.end());
}

size_t IntakeCallsSoFar() {
  std::lock_guard<std::mutex> guard(intakeLock);
  return intakeCalls.size();
}

// A folder the Database holds already, added again with new songs in it and one song's line
// edited by the DJ: only the new songs come, in the order of the scan, each file read once;
// the edited line stays as the DJ left it. A link in the folder to a song of it is that song.
TEST_F(ListWorkerTest, AFolderAddedAgainToTheDatabaseAddsOnlyWhatIsNew) {
  Tree tree;
  CQZAbstractList list;
  list.SetHoldsEachFileOnce(true);
  list.SetIntake(RecordingIntake);
  list.AddDir(W(tree.root), 1, 1);
  Names first = WithoutText(tree.ScanOrder());
  first.erase(std::find(first.begin(), first.end(), tree.root + "/link.wav"));
  DrainUntil(list, static_cast<int>(first.size()));
  ASSERT_EQ(Paths(list), first) << "the link to a.wav is a.wav";

  TQZListElement edited = *list.GetLineStrings(4);
  ASSERT_EQ(U(edited.columns[kColumnFileName]), tree.root + "/a.wav");
  edited.columns[kColumnArtist] = "The DJ's artist";
  edited.columns[kColumnTitle] = "The DJ's title";
  edited.highlight = 3;
  list.SetLineStrings(4, edited);
  tree.dir.write("music/a_sub/y.wav", "x");
  tree.dir.write("music/c.wav", "x");
  tree.dir.write("music/b_sub/inner/new.txt", "x");

  const size_t before = IntakeCallsSoFar();
  list.AddDir(W(tree.root + "/"), 1, 1);
  Names expected = first;
  expected.push_back(tree.root + "/a_sub/y.wav");
  expected.push_back(tree.root + "/c.wav");
  list.AddFile(W(tree.root + "/marker.wav"), 1);
  DrainUntilTheLastIs(list, tree.root + "/marker.wav");
  expected.push_back(tree.root + "/marker.wav");
  EXPECT_EQ(Paths(list), expected);
  EXPECT_EQ(IntakeCallsSince(before),
            (Names{tree.root + "/a_sub/y.wav", tree.root + "/b_sub/inner/new.txt",
                   tree.root + "/c.wav", tree.root + "/notes.txt", tree.root + "/marker.wav"}))
      << "only files the list does not hold are read (a refused one is asked again)";
  const TQZListElement* kept = list.GetLineStrings(4);
  EXPECT_EQ(kept->columns[kColumnArtist], "The DJ's artist");
  EXPECT_EQ(kept->columns[kColumnTitle], "The DJ's title");
  EXPECT_EQ(kept->highlight, 3);
}

// Another spelling of a held file's path reaches the same file: through "." and "..", a doubled
// separator, a link to the file, a link to its folder. None of them adds a line; a file of
// its own comes.
TEST_F(ListWorkerTest, TheDatabaseTakesNoHeldFileThroughAnotherSpelling) {
  Tree tree;
  CQZAbstractList list;
  list.SetHoldsEachFileOnce(true);
  list.SetIntake(RecordingIntake);
  list.AddFile(W(tree.root + "/a.wav"), 1);
  list.AddFile(W(tree.root + "/a_sub/x.wav"), 1);
  DrainUntil(list, 2);
  ASSERT_EQ(list.GetCount(), 2);
  const size_t before = IntakeCallsSoFar();
  for (const std::string& spelling :
       {tree.root + "/./a.wav", tree.root + "//a.wav", tree.root + "/b_sub/../a.wav",
        tree.root + "/link.wav", tree.root + "/b_sub/to_a/x.wav", tree.root + "/up/music/a.wav"}) {
    list.AddFile(W(spelling), 1);
  }
  list.AddFile(W(tree.root + "/b.wav"), 1);
  DrainUntilTheLastIs(list, tree.root + "/b.wav");
  EXPECT_EQ(Paths(list), (Names{tree.root + "/a.wav", tree.root + "/a_sub/x.wav",
                                tree.root + "/b.wav"}));
  EXPECT_EQ(IntakeCallsSince(before), Names{tree.root + "/b.wav"});
}

// On a stick that ignores case (FAT), the same name in other capitals is the song held; on
// a folder that tells case apart it is a file of its own.
struct CaseSpelling {
  const char* name;
  bool onAStick;
  bool added;
};
void PrintTo(const CaseSpelling& c, std::ostream* out) { *out << c.name; }

class ListWorkerCaseTest : public ListWorkerTest,
                           public testing::WithParamInterface<CaseSpelling> {};

TEST_P(ListWorkerCaseTest, TheSameNameInOtherCapitals) {
  TempDir dir;
  const std::string stick = dir.file("stick");
  dir.write("stick/Music/Song.wav", "x");
  std::optional<kova::test::FatStickRig> rig;
  if (GetParam().onAStick) {
    rig.emplace(stick);
    ASSERT_TRUE(rig->active());
  }
  CQZAbstractList list;
  list.SetHoldsEachFileOnce(true);
  list.SetIntake(RecordingIntake);
  list.AddDir(W(stick), 1, 1);
  DrainUntil(list, 1);
  ASSERT_EQ(Paths(list), Names{stick + "/Music/Song.wav"});
  list.AddFile(W(stick + "/Music/SONG.WAV"), 1);
  list.AddFile(W(stick + "/Music/marker.wav"), 1);
  DrainUntilTheLastIs(list, stick + "/Music/marker.wav");
  const Names expected =
      GetParam().added ? Names{stick + "/Music/Song.wav", stick + "/Music/SONG.WAV",
                               stick + "/Music/marker.wav"}
                       : Names{stick + "/Music/Song.wav", stick + "/Music/marker.wav"};
  EXPECT_EQ(Paths(list), expected);
}

INSTANTIATE_TEST_SUITE_P(Folders, ListWorkerCaseTest,
                         testing::Values(CaseSpelling{"OnAStick", true, false},
                                         CaseSpelling{"OnAFolderThatTellsCaseApart", false, true}),
                         [](const testing::TestParamInfo<CaseSpelling>& info) {
                           return std::string(info.param.name);
                         });

// The folder added twice before the first add's lines reached the list comes once; a song the
// DJ took off the Database comes back when its folder is added again.
TEST_F(ListWorkerTest, TheDatabaseCountsLinesStillOnTheirWayAndForgetsRemovedOnes) {
  TempDir dir;
  const Names songs = {dir.write("f/1.wav", "x"), dir.write("f/2.wav", "x"),
                       dir.write("f/3.wav", "x")};
  CQZAbstractList list;
  list.SetHoldsEachFileOnce(true);
  list.SetIntake(RecordingIntake);
  list.AddDir(W(dir.file("f")), 1, 1);
  for (int i = 0; i < 12000 && intakeCallCount.load() < 3; ++i) usleep(5000);
  list.AddDir(W(dir.file("f")), 1, 1);  // the first add's lines wait in the ring
  list.AddFile(W(dir.file("f/4.wav")), 1);
  DrainUntilTheLastIs(list, dir.file("f/4.wav"));
  EXPECT_EQ(Paths(list), (Names{songs[0], songs[1], songs[2], dir.file("f/4.wav")}));

  list.RemoveOneLine(1, 0);
  list.AddDir(W(dir.file("f")), 0, 1);
  DrainUntilTheLastIs(list, songs[1]);
  EXPECT_EQ(Paths(list), (Names{songs[0], songs[2], dir.file("f/4.wav"), songs[1]}));
}

// Adding at once (on the main thread) holds each file once as well; a list that is no
// Database (a playlist) takes a song as often as it is given, as before.
TEST_F(ListWorkerTest, AddingAtOnceHoldsEachFileOnceOnlyInTheDatabase) {
  Tree tree;
  for (bool once : {true, false}) {
    CQZAbstractList list;
    list.SetHoldsEachFileOnce(once);
    list.SetIntake(RecordingIntake);
    list.AddDir(W(tree.root), 0, 0);
    list.AddFile(W(tree.root + "/./b.wav"), 0);
    list.AddDir(W(tree.root), 0, 0);
    const Names own = OwnFiles(tree);
    if (once) {
      Names expected = own;
      expected.erase(std::find(expected.begin(), expected.end(), tree.root + "/link.wav"));
      EXPECT_EQ(Paths(list), expected);
    } else {
      Names expected = own;
      expected.push_back(tree.root + "/./b.wav");
      for (const std::string& p : own) expected.push_back(p);
      EXPECT_EQ(Paths(list), expected);
      list.AddDir(W(tree.root), 1, 1);
      DrainUntil(list, static_cast<int>(expected.size() + WithoutText(tree.ScanOrder()).size()));
      EXPECT_EQ(list.GetCount(),
                static_cast<int>(expected.size() + WithoutText(tree.ScanOrder()).size()));
    }
  }
}

// The worker blocks on a full result ring that nobody drains; then the list goes.
void DestroyMidScan() {
  TempDir dir;
  for (int i = 0; i < 10; ++i) dir.write("tree/" + std::to_string(i) + ".wav", "x");
  CQZAbstractList* list = new CQZAbstractList(1, 1);
  list->SetIntake(RecordingIntake);
  list->AddDir(W(dir.file("tree")), 1, 1);
  list->AddFile(W(dir.file("tree/1.wav")), 1);
  for (int i = 0; i < 12000 && intakeCallCount.load() < 2; ++i) usleep(5000);
  ASSERT_EQ(intakeCallCount.load(), 2);
  delete list;
  EXPECT_EQ(intakeCallCount.load(), 2);  // the scan stopped there
}

TEST_F(ListWorkerTest, DestroyingTheListMidScanReturns) {
  DestroyMidScan();
}

// Lines shown by another list's search while their owners remove, clear or delete them;
// the searching list then ends its search and goes too.
void ShareLinesAndLetGo() {
  CQZAbstractList* searching = new CQZAbstractList();
  CQZAbstractList* owner = new CQZAbstractList();
  for (const char* title : {"red a", "red b", "red c", "blue"}) {
    TQZListElement line = kova::test::Line(title);
    owner->AddLine(&line, -1);
  }
  TBrowserList slots[2];
  slots[1].list = owner;
  searching->Search("red", 1, slots, 2, -1);
  owner->Remove(0, 0);
  searching->Search("red b", 1, slots, 2, -1);  // "red a" leaves every view
  owner->Clear();
  searching->Search("red", 1, slots, 2, -1);
  TQZListElement line = kova::test::Line("red d");
  owner->AddLine(&line, -1);
  searching->Search("red", 1, slots, 2, -1);
  delete owner;
  searching->EndSearching();
  searching->Search("red", 1, slots, 2, 1);
  delete searching;
}

// Run by the next test in a process of its own, with leak detection on.
TEST_F(ListWorkerTest, DISABLED_LeakCheckChild) {
  DestroyMidScan();
  ShareLinesAndLetGo();
#if defined(__SANITIZE_ADDRESS__)
  EXPECT_EQ(__lsan_do_recoverable_leak_check(), 0);
#endif
}

TEST_F(ListWorkerTest, DestroyingListsAndLettingGoOfSharedLinesLeaksNothing) {
#if !defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "needs the address sanitizer's leak check";
#else
  const kova::test::ChildTestCaseRun run = kova::test::RunDisabledTestCaseAlone(
      "ListWorkerTest.DISABLED_LeakCheckChild", "ASAN_OPTIONS=detect_leaks=1:exitcode=23");
  EXPECT_EQ(run.status, 0) << run.output;
  EXPECT_TRUE(run.ran) << "the child ran no test:\n" << run.output;
#endif
}

}  // namespace
