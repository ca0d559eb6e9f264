// Media intake: which files the library takes, and the track line a file gives from its
// tags and the song database.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "common/QZCommonDsp.h"
#include "dsp/QZDataBase.h"
#include "fixtures/CodecFiles.h"
#include "fixtures/TaggedFiles.h"
#include "fixtures/TempDir.h"
#include "tags/QZTags.h"

namespace {

using kova::test::WriteZip;
using kova::test::MakeUntaggedAudio;
using kova::test::TagFields;
using kova::test::TempDir;
using kova::test::WriteMp3Key;
using kova::test::WriteTagFields;

// Names pass through as UTF-8 whatever the locale, so the "ø" in the tag test survives the trip.
// The conversion works on a C string and so ends at the first NUL.
wxString W(const std::string& utf8) {
  return wxString::FromUTF8(utf8.c_str());
}

// The inverse of W. The UTF-8 buffer may be a temporary, so its text is copied into the returned
// string before the buffer goes away.
std::string U(const wxString& text) {
  return std::string(text.utf8_str());
}

// The tests below rely on 0 for a name that is no key ("H#") and on a positive index for a real
// one ("Am").
int KeyIndex(const char* name) {
  return getPitchKeyIndex(name);
}

// The buffer starts zeroed, so an index for which nothing is written gives an empty string rather
// than stray bytes.
std::string KeyName(int index) {
  char name[kPitchKeyNameSize] = {};
  getPitchKeyName(index, name);
  return name;
}

// Each test has a song database of its own, empty at the start.
class MediaIntake : public ::testing::Test {
 protected:
  // Init and deinit must name the same path. The folder is a member of the fixture, so it exists
  // before SetUp runs and outlives TearDown.
  void SetUp() override { InitSongDatabase(W(dir.file("no-db.twx"))); }
  void TearDown() override { DeinitSongDatabase(W(dir.file("no-db.twx"))); }

  // The song is stored under the bare file name, while the tests ask for a line by full path. A
  // failed ASSERT here leaves only this helper; the calling test goes on.
  void Store(const std::string& name, float bpm, int duration, int key) {
    TQZDatabaseItem item;
    ResetDatabaseItem(item);
    item.name = W(name);
    item.bpm = bpm;
    item.duration = duration;
    item.pitch_key = key;
    // A marker that no default holds: finding it again later shows that a key update kept the rest
    // of the record.
    item.cues[3] = 777;
    ASSERT_EQ(AddOrUpdateSongInDatabase(item), 1);
  }
  // Returns a value, so it can only use EXPECT: the ASSERT macros need a void function. The key is
  // preset to -99, which no case expects, so a lookup that leaves the key unfilled fails the
  // caller's comparison too.
  TQZDatabaseItem Stored(const std::string& name) {
    TQZDatabaseItem item;
    ResetDatabaseItem(item);
    item.pitch_key = -99;
    EXPECT_EQ(FindSongInDatabase(W(name), item), 1) << name;
    return item;
  }

  TempDir dir;
};

TEST_F(MediaIntake, AcceptedFiles) {
  // Each file holds just "x", so its content can't be what gets it accepted; the mixed-case names
  // show that the case of an extension doesn't matter.
  for (const char* name : {"Track.MP3", "a.wav", "b.flac", "c.m4a", "d.ogg", "e.aiff", "f.Mkv",
                           "movie.vob", "notes.txt", "noextension", "g.mp3.txt"}) {
    dir.write(name, "x");
  }
  // One write serves two cases: a file without an extension inside a dotted folder, and a folder
  // that itself has a music name.
  dir.write("folder.mp3/inside", "x");
  ASSERT_TRUE(WriteZip(dir.file("plain.zip"), {{"song.mp3", "m"}, {"readme.txt", "t"}}));
  // The CDG entry makes the difference from plain.zip, which also holds an mp3 and is refused. It
  // sits in a subfolder and in upper case, and still counts.
  ASSERT_TRUE(WriteZip(dir.file("karaoke.zip"), {{"disc/Song.CDG", "c"}, {"Song.mp3", "m"}}));
  // Music names on what is not a regular file: reading them would stall the reader.
  ASSERT_EQ(mkfifo(dir.file("pipe.mp3").c_str(), 0600), 0);
  ASSERT_EQ(mkfifo(dir.file("pipe.zip").c_str(), 0600), 0);
  ASSERT_EQ(symlink(dir.file("a.wav").c_str(), dir.file("link.wav").c_str()), 0);
  // The link itself has a music name and is no pipe, so it is refused only if the check looks at
  // what the link leads to.
  ASSERT_EQ(symlink(dir.file("pipe.mp3").c_str(), dir.file("link to pipe.mp3").c_str()), 0);
  struct Case {
    std::string path;
    // With 0 the name alone decides: missing.mp3 is accepted with 0 and refused with 1.
    int checkExists;
    int accepted;
  };
  const Case cases[] = {
      {dir.file("Track.MP3"), 1, 1},
      {dir.file("a.wav"), 1, 1},
      {dir.file("b.flac"), 1, 1},
      {dir.file("c.m4a"), 1, 1},
      {dir.file("d.ogg"), 1, 1},
      {dir.file("e.aiff"), 1, 1},
      {dir.file("f.Mkv"), 1, 1},
      {dir.file("missing.mp3"), 1, 0},
      {dir.file("missing.mp3"), 0, 1},
      {dir.file("movie.vob"), 1, 0},  // video, but not one the library takes
      {dir.file("notes.txt"), 1, 0},
      {dir.file("noextension"), 1, 0},
      {dir.file("g.mp3.txt"), 1, 0},
      {dir.file("folder.mp3/inside"), 1, 0},  // a dot in a folder name is no extension
      {dir.file("folder.mp3"), 1, 0},
      {dir.file("pipe.mp3"), 1, 0},
      {dir.file("pipe.zip"), 1, 0},
      {dir.file("link to pipe.mp3"), 1, 0},
      {dir.file("link.wav"), 1, 1},  // a link to a regular file is that file
      {dir.file("plain.zip"), 1, 0},
      {dir.file("karaoke.zip"), 1, 1},
      {"/cd/Track 01.cda$", 1, 1},  // audio-CD tracks need not exist
      {"/cd/Track 02.aif$", 1, 1},
      {"/cd/Track 03.AIFF$", 1, 1},
      {"/cd/Track 04.wav$", 1, 0},
      {"", 0, 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(IsFileAccepted(W(c.path), c.checkExists), c.accepted)
        << c.path << " " << c.checkExists;
  }
  EXPECT_EQ(getFileMediaType(W(dir.file("karaoke.zip"))), kMediaTypeKaraoke);
}

TEST_F(MediaIntake, LinesFromTagsAndFileNames) {
  const std::string tagged = dir.file("tagged.mp3");
  ASSERT_TRUE(MakeUntaggedAudio(tagged));
  TagFields fields;
  fields.artist = "The Artist";
  fields.title = u8"Sm\u00f8rrebr\u00f8d";
  fields.album = "Album";
  fields.comment = "Comment";
  // The spaces around the genre must go: the column shows "Rock", and the trimmed name gives genre
  // number 17 in gnr1.
  fields.genre = "  Rock ";
  fields.year = 2001;
  fields.track = 3;
  ASSERT_TRUE(WriteTagFields(tagged, fields));
  // Only the first " - " splits the name: "Alpha" becomes the artist and "Beta - Gamma" stays
  // whole as the title.
  const std::string split = dir.file("Alpha - Beta - Gamma.wav");
  ASSERT_TRUE(MakeUntaggedAudio(split));
  // Bytes that hold no tag, under a music name: the call must still succeed and fall back on the
  // file name.
  const std::string garbage = dir.write("Some One - Some Song.mp3", std::string(9000, '\x11'));

  struct Case {
    std::string path;
    int readTags;
    // Indexed by column number, as the loop below compares them: 1 artist, 2 title, 5 genre, 7
    // comment, 8 album, 9 track, 10 year, 11 path. Entries a row leaves out are empty strings and
    // are compared as such.
    std::string columns[kColumnCount];
    int gnr1;
  };
  const Case cases[] = {
      {tagged,
       1,
       {"", "The Artist", u8"Sm\u00f8rrebr\u00f8d", "", "", "Rock", "", "Comment", "Album", "3",
        "2001", tagged},
       17},
      // Without tags asked for: the name and the path only.
      {tagged, 0, {"", "", "tagged", "", "", "", "", "", "", "", "", tagged}, -1},
      {split, 1, {"", "Alpha", "Beta - Gamma", "", "", "", "", "", "", "", "", split}, -1},
      {garbage, 1, {"", "Some One", "Some Song", "", "", "", "", "", "", "", "", garbage}, -1},
  };
  for (const Case& c : cases) {
    TQZListElement line;
    // These four fields get values that a new line doesn't have, so the checks after the call
    // prove that it resets the line instead of only filling in columns.
    line.highlight = 4;
    line.selected = 1;
    line.extraValue = 9;
    line.partner[0] = 7;
    ASSERT_TRUE(getListElementDetailsFromFile(W(c.path), &line, c.readTags, nullptr)) << c.path;
    for (int i = 0; i < kColumnCount; ++i) {
      EXPECT_EQ(U(line.columns[i]), c.columns[i]) << c.path << " column " << i;
    }
    EXPECT_EQ(line.gnr1, c.gnr1) << c.path;
    // Everything else is what a new line holds.
    EXPECT_EQ(line.gnr2, -1);
    EXPECT_EQ(line.gnr3, -1);
    EXPECT_EQ(line.mediatype, kMediaTypeAudio);
    EXPECT_EQ(line.sortmark, 0);
    EXPECT_EQ(line.isnew, 0);
    EXPECT_EQ(line.isexplicit, 0);
    EXPECT_EQ(line.played, 0);
    EXPECT_EQ(line.duration, 0);
    EXPECT_EQ(line.highlight, -1);
    EXPECT_TRUE(line.auxstr.empty());
    EXPECT_EQ(line.selected, 0);
    EXPECT_EQ(line.extraValue, -1);
    EXPECT_TRUE(line.extraText.empty());
    EXPECT_EQ(line.partner[0], 0);
  }
}

TEST_F(MediaIntake, TempoDurationAndKeyFromTheDatabase) {
  // Conditions the table depends on. If "Am" had index 3, the both.mp3 row couldn't tell a kept
  // key from one overwritten by the tag; if KeyName(5) were empty, the known.mp3 row would pass
  // with no key shown.
  ASSERT_GT(KeyIndex("Am"), 0);
  ASSERT_GT(KeyIndex("F#m"), 0);
  ASSERT_NE(KeyIndex("Am"), 3);
  ASSERT_EQ(KeyIndex("H#"), 0);
  ASSERT_EQ(KeyName(5).empty(), false);
  // Files named for what their tag and the database hold.
  struct Case {
    const char* name;
    const char* tagKey;  // a "TKEY" frame when not empty
    bool stored;
    float bpm;
    int duration;
    int storedKey;
    const char* bpmText;
    // Whole minutes and seconds from milliseconds, cut off and not rounded: 245000 gives 245 s, so
    // "04:05", and 59999 gives "00:59".
    const char* timeText;
    int lineDuration;
    // A std::string, unlike its neighbours, because KeyName returns a temporary that a plain
    // pointer would outlive.
    std::string keyColumn;
    int keyAfter;  // the database's key afterwards; -2: no song stored
  };
  const Case cases[] = {
      {"known.mp3", "", true, 128.0f, 245000, 5, "128.0", "04:05", 245000, KeyName(5), 5},
      {"slow.mp3", "", true, 98.5f, 59999, 0, "098.5", "00:59", 59999, "", 0},
      // A stored tempo of 0 leaves the tempo column empty; no duration, no time text.
      {"untimed.mp3", "", true, 0.0f, 0, 24, "", "", 0, KeyName(24), 24},
      // The tag's key wins in the column; the database learns it when it has none.
      {"tagkey.mp3", "Am", true, 120.0f, 1000, 0, "120.0", "00:01", 1000, "Am", KeyIndex("Am")},
      {"both.mp3", "Am", true, 120.0f, 1000, 3, "120.0", "00:01", 1000, "Am", 3},
      {"badkey.mp3", "H#", true, 120.0f, 1000, 0, "120.0", "00:01", 1000, "H#", 0},
      // Not stored: a key the tag gives makes a new song holding only that key.
      {"newkey.mp3", "F#m", false, 0, 0, 0, "", "", 0, "F#m", KeyIndex("F#m")},
      {"nothing.mp3", "", false, 0, 0, 0, "", "", 0, "", -2},
      {"nokey.mp3", "??", false, 0, 0, 0, "", "", 0, "??", -2},
  };
  for (const Case& c : cases) {
    const std::string path = dir.file(c.name);
    ASSERT_TRUE(MakeUntaggedAudio(path));
    if (*c.tagKey) {
      TagFields fields;
      fields.title = "Keyed";
      ASSERT_TRUE(WriteTagFields(path, fields));
      ASSERT_TRUE(WriteMp3Key(path, c.tagKey));
    }
    // The song must be stored before the line is made, since the call below both reads the
    // database and may write the key back to it.
    if (c.stored) Store(c.name, c.bpm, c.duration, c.storedKey);

    TQZListElement line;
    ASSERT_TRUE(getListElementDetailsFromFile(W(path), &line, 1, nullptr)) << c.name;
    EXPECT_EQ(U(line.columns[kColumnBpm]), c.bpmText) << c.name;
    EXPECT_EQ(U(line.columns[kColumnTime]), c.timeText) << c.name;
    EXPECT_EQ(line.duration, c.lineDuration) << c.name;
    EXPECT_EQ(U(line.columns[kColumnKey]), c.keyColumn) << c.name;

    TQZDatabaseItem item;
    if (c.keyAfter == -2) {
      EXPECT_EQ(FindSongInDatabase(W(c.name), item), 0) << c.name;
      continue;
    }
    item = Stored(c.name);
    EXPECT_EQ(item.pitch_key, c.keyAfter) << c.name;
    if (c.stored) {
      // Only the key may change; the rest of the song stays.
      EXPECT_EQ(item.bpm, c.bpm) << c.name;
      EXPECT_EQ(item.duration, c.duration) << c.name;
      EXPECT_EQ(item.cues[3], 777) << c.name;
    } else {
      EXPECT_EQ(item.bpm, 0.0f);
      EXPECT_EQ(item.duration, 0);
      EXPECT_EQ(item.cues[3], 0);
      // An unset loop starts at -1, so a new record that was merely zero-filled would fail here.
      EXPECT_EQ(item.loops[0].in, -1);
    }
  }
}

TEST_F(MediaIntake, MediaTypesOfTheLine) {
  const std::string pair = dir.file("Singer - Song.mp3");
  ASSERT_TRUE(MakeUntaggedAudio(pair));
  // A CDG file beside the mp3 with the same base name turns the line into karaoke, though the
  // extension is in upper case.
  dir.write("Singer - Song.CDG", std::string(960, '\x09'));
  const std::string video = dir.write("clip.MOV", "not really a film");
  TQZListElement line;
  ASSERT_TRUE(getListElementDetailsFromFile(W(pair), &line, 1, nullptr));
  EXPECT_EQ(line.mediatype, kMediaTypeKaraoke);
  EXPECT_EQ(U(line.columns[kColumnArtist]), "Singer");
  // The same line is used again without a reset, so the karaoke type and the old title must both
  // be replaced.
  ASSERT_TRUE(getListElementDetailsFromFile(W(video), &line, 1, nullptr));
  EXPECT_EQ(line.mediatype, kMediaTypeVideo);
  EXPECT_EQ(U(line.columns[kColumnTitle]), "clip");
}

TEST_F(MediaIntake, RefusedFilesLeaveTheLineAlone) {
  const std::string vob = dir.write("movie.vob", "x");
  const std::string text = dir.write("notes.txt", "x");
  const std::string good = dir.file("good.wav");
  ASSERT_TRUE(MakeUntaggedAudio(good));
  // A missing file, two existing files of types not taken, and the folder itself: each must be
  // refused before anything is written to the line.
  for (const std::string& path : {dir.file("missing.wav"), vob, text, dir.path()}) {
    TQZListElement line;
    line.columns[kColumnTitle] = "kept";
    line.duration = 5;
    line.gnr1 = 3;
    EXPECT_FALSE(getListElementDetailsFromFile(W(path), &line, 1, nullptr)) << path;
    EXPECT_EQ(U(line.columns[kColumnTitle]), "kept");
    EXPECT_EQ(line.duration, 5);
    EXPECT_EQ(line.gnr1, 3);
  }
  // The file is a good one, so the missing line is the only reason left to refuse.
  EXPECT_FALSE(getListElementDetailsFromFile(W(good), nullptr, 1, nullptr));
}

TEST_F(MediaIntake, AGivenTagReaderIsUsedAndLeftClosed) {
  const std::string a = dir.file("First - One.flac");
  const std::string b = dir.file("b.ogg");
  ASSERT_TRUE(MakeUntaggedAudio(a));
  ASSERT_TRUE(MakeUntaggedAudio(b));
  TagFields fields;
  fields.title = "Tagged B";
  ASSERT_TRUE(WriteTagFields(b, fields));
  // One reader serves both files in turn, so nothing of the first may show in the second.
  QZTag reader;
  TQZListElement line;
  ASSERT_TRUE(getListElementDetailsFromFile(W(a), &line, 1, &reader));
  EXPECT_EQ(U(line.columns[kColumnArtist]), "First");
  // The reader must hold no file once the call returns, even when, as here, the file had no tags
  // and the name supplied the artist.
  EXPECT_EQ(reader.GetKind(), QZTag::kKindNothing);
  ASSERT_TRUE(getListElementDetailsFromFile(W(b), &line, 1, &reader));
  // The tag of b.ogg has only a title, and the line still held "First" from the call before, so an
  // empty artist shows that the column was cleared.
  EXPECT_EQ(U(line.columns[kColumnArtist]), "");
  EXPECT_EQ(U(line.columns[kColumnTitle]), "Tagged B");
  EXPECT_EQ(reader.GetKind(), QZTag::kKindNothing);
}

}  // namespace
