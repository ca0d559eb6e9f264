// The tag reader on files made by ffmpeg and tagged by TagLib here, every result read
// back by a fresh TagLib open; the comment cleaner, the genre lookup and the caption.
#include "tags/QZTags.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <taglib/attachedpictureframe.h>
#include <taglib/commentsframe.h>
#include <taglib/id3v1tag.h>
#include <taglib/id3v2header.h>
#include <taglib/id3v2tag.h>
#include <taglib/mpegfile.h>
#include <taglib/textidentificationframe.h>
#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <future>
#include <thread>

#include <filesystem>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "common/QZFileSystem.h"
#include "common/QZStore.h"
#include "fixtures/EndedProcess.h"
#include "fixtures/LongNames.h"
#include "fixtures/Signals.h"
#include "fixtures/TaggedFiles.h"
#include "fixtures/RecordedDiskEvents.h"
#include "fixtures/TempDir.h"

namespace {

namespace fs = std::filesystem;
using kova::test::MakeUntaggedAudio;
using kova::test::ReadFileBytes;
using kova::test::RunTool;
using kova::test::ScopedFileSizeLimit;
using kova::test::ShellQuoted;
using kova::test::TagFields;
using kova::test::TempDir;
using kova::test::WriteTagFields;

// FromUTF8 gives an empty string for bytes that are not valid UTF-8, so this suits only text known
// to be UTF-8. Paths with other bytes in their names go through PathFromFileSystemBytes instead.
wxString W(const std::string& utf8) {
  return wxString::FromUTF8(utf8.c_str());
}

std::string U(const wxString& text) {
  return std::string(text.utf8_str());
}

// The argument true asks TagLib for UTF-8; without it to8Bit gives Latin-1, and expectations such
// as "Zoë Keating" in UTF-8 would fail.
std::string U(const TagLib::String& text) {
  return text.to8Bit(true);
}

// The encoding is named because TagLib takes a std::string as Latin-1 by default, which would turn
// each UTF-8 "é" into two characters.
TagLib::String T(const std::string& utf8) {
  return TagLib::String(utf8, TagLib::String::UTF8);
}

// Reads one field as UTF-8. The text starts as "not cleared", so a GetField that leaves its output
// alone shows up as that text and cannot pass for an empty field. It also expects a return of 1
// for whatever id is asked, so callers use it for ids outside the range and on a closed reader
// too.
std::string Field(QZTag& tag, int id) {
  wxString out = "not cleared";
  EXPECT_EQ(tag.GetField(id, out), 1);
  return U(out);
}

// Gives the bare names in a folder, hidden ones included, since directory_iterator leaves out just
// "." and "..". The save tests rely on that: a working copy left behind starts with a dot and
// would still break the comparison.
std::set<std::string> Listing(const std::string& folder) {
  std::set<std::string> names;
  for (const auto& e : fs::directory_iterator(folder)) names.insert(e.path().filename().string());
  return names;
}

// What an MP3 made for these tests carries besides its audio.
struct Mp3Tags {
  int id3v2Version = 0;  // 0: no ID3v2 tag
  std::string artist;
  std::string title;
  std::string album;
  std::string genre;
  // With 0 TagLib writes no year frame, and the same goes for the track below, so a default
  // Mp3Tags leaves both fields absent.
  unsigned year = 0;
  unsigned track = 0;
  std::string key;                                            // a "TKEY" frame when not empty
  std::vector<std::pair<std::string, std::string>> comments;  // description, text
  std::string picture;                                        // a front cover when not empty
  std::string privateText;                                    // a "TXXX" frame when not empty
  bool id3v1 = false;
  // Written just when id3v1 is set. It is separate from comments so a case can tell which of the
  // two tags a comment was read from.
  std::string id3v1Comment;
};

// Makes a short MP3 with ffmpeg, then lets TagLib add the tags asked for. It returns the path, or
// an empty string when the audio could not be made or the tags not saved, so callers check for
// empty before they use the path.
std::string MakeMp3(const TempDir& dir, const std::string& name, const Mp3Tags& tags) {
  const std::string path = dir.file(name);
  if (!MakeUntaggedAudio(path)) return std::string();
  TagLib::MPEG::File file(path.c_str(), false);
  // Collects the tag kinds to write. When neither is asked for it stays 0, the save below is
  // skipped and the file remains as MakeUntaggedAudio left it.
  int which = 0;
  if (tags.id3v2Version) {
    which |= TagLib::MPEG::File::ID3v2;
    TagLib::ID3v2::Tag* v2 = file.ID3v2Tag(true);
    v2->setArtist(T(tags.artist));
    v2->setTitle(T(tags.title));
    v2->setAlbum(T(tags.album));
    v2->setGenre(T(tags.genre));
    v2->setYear(tags.year);
    v2->setTrack(tags.track);
    if (!tags.key.empty()) {
      // The tag takes ownership of a frame in addFrame and deletes it with itself, so neither this
      // frame nor the ones below may be deleted here.
      auto* key = new TagLib::ID3v2::TextIdentificationFrame("TKEY", TagLib::String::Latin1);
      key->setText(T(tags.key));
      v2->addFrame(key);
    }
    for (const auto& comment : tags.comments) {
      // One frame for each pair, in the order given. That order matters to the cases that expect
      // the last of several user comments to win.
      auto* frame = new TagLib::ID3v2::CommentsFrame(TagLib::String::UTF16);
      frame->setLanguage("eng");
      frame->setDescription(T(comment.first));
      frame->setText(T(comment.second));
      v2->addFrame(frame);
    }
    if (!tags.picture.empty()) {
      auto* frame = new TagLib::ID3v2::AttachedPictureFrame();
      frame->setMimeType("image/png");
      frame->setType(TagLib::ID3v2::AttachedPictureFrame::FrontCover);
      frame->setPicture(
          TagLib::ByteVector(tags.picture.data(), static_cast<unsigned int>(tags.picture.size())));
      v2->addFrame(frame);
    }
    if (!tags.privateText.empty()) {
      auto* frame = new TagLib::ID3v2::UserTextIdentificationFrame(TagLib::String::UTF8);
      frame->setDescription("MyTool");
      frame->setText(T(tags.privateText));
      v2->addFrame(frame);
    }
  }
  // The ID3v1 tag shares artist and title with the ID3v2 tag but has a comment of its own. Album,
  // year, track and genre are left blank in it.
  if (tags.id3v1) {
    which |= TagLib::MPEG::File::ID3v1;
    TagLib::ID3v1::Tag* v1 = file.ID3v1Tag(true);
    v1->setArtist(T(tags.artist));
    v1->setTitle(T(tags.title));
    v1->setComment(T(tags.id3v1Comment));
  }
  // StripOthers removes any tag kind not in which, so the file holds exactly what was asked for.
  // DoNotDuplicate stops TagLib from filling blanks in one tag from the other; otherwise the ID3v1
  // tag would pick up the album and comment of the ID3v2 tag. Any version but 3 is saved as 2.4.
  if (which && !file.save(which, TagLib::File::StripOthers,
                          tags.id3v2Version == 3 ? TagLib::ID3v2::v3 : TagLib::ID3v2::v4,
                          TagLib::File::DoNotDuplicate)) {
    return std::string();
  }
  return path;
}

// The MP3's audio frames: the bytes after the ID3v2 tag and before an ID3v1 tag.
std::string AudioPart(const std::string& bytes) {
  size_t start = 0;
  // The ID3v2 header is 10 bytes long, so a shorter file cannot hold one and the size bytes at 6
  // to 9 are not touched.
  if (bytes.size() >= 10 && bytes.compare(0, 3, "ID3") == 0) {
    const auto b = [&](int i) { return static_cast<size_t>(static_cast<unsigned char>(bytes[i])); };
    // The tag's size is stored in four bytes of 7 bits each and leaves out the 10 byte header.
    // Size bytes 0, 0, 2, 1 mean 2 * 128 + 1 = 257, so the audio starts at 267. Padding counts as
    // part of the tag, which lets a save change it without changing this result.
    start = 10 + ((b(6) << 21) | (b(7) << 14) | (b(8) << 7) | b(9));
  }
  size_t end = bytes.size();
  // An ID3v1 tag is the last 128 bytes and starts with "TAG". The search is limited to what
  // follows the ID3v2 tag, so bytes inside that tag are not mistaken for one.
  if (end >= start + 128 && bytes.compare(end - 128, 3, "TAG") == 0) end -= 128;
  // A header that claims more bytes than the file has puts start past end; the result is then
  // empty, where substr would get a wrapped length.
  return start <= end ? bytes.substr(start, end - start) : std::string();
}

// ---- Reading --------------------------------------------------------------------------

TEST(TagReader, EveryFormatGivesItsTagFields) {
  TempDir dir;
  // The kind is part of each case because the format changes it: the MP3 is reported as kKindMpeg,
  // and the other four formats as kKindOther.
  struct Case {
    const char* name;
    int kind;
  };
  const Case cases[] = {
      {"song.wav", QZTag::kKindOther},  {"song.mp3", QZTag::kKindMpeg},
      {"song.flac", QZTag::kKindOther}, {"song.ogg", QZTag::kKindOther},
      {"song.m4a", QZTag::kKindOther},
  };
  TagFields fields;
  fields.artist = u8"Zo\u00eb Keating";
  fields.title = u8"Caf\u00e9 Nocturne";
  fields.album = "Night Album";
  fields.comment = "played loud";
  fields.genre = "Rock";
  fields.year = 2004;
  fields.track = 7;
  for (const Case& c : cases) {
    const std::string path = dir.file(c.name);
    ASSERT_TRUE(MakeUntaggedAudio(path)) << c.name;
    ASSERT_TRUE(WriteTagFields(path, fields)) << c.name;
    QZTag tag;
    ASSERT_EQ(tag.Open(W(path), 1, 0), 1) << c.name;
    EXPECT_EQ(tag.GetKind(), c.kind) << c.name;
    // The position in this array is the field id: 1 artist, 2 title, 5 genre, 7 comment, 8 album,
    // 9 track, 10 year, 11 the path. Ids 0, 3, 4 and 6 have nothing to show here. Track and year
    // come back as decimal text.
    const std::string expected[12] = {"", fields.artist, fields.title, "",  "",     "Rock",
                                      "", "played loud", fields.album, "7", "2004", path};
    for (int id = 0; id < 12; ++id) EXPECT_EQ(Field(tag, id), expected[id]) << c.name << " " << id;
    // Ids on either side of the range 0 to 11 give empty text and still return 1.
    EXPECT_EQ(Field(tag, 12), "");
    EXPECT_EQ(Field(tag, -1), "");
  }
}

// Files whose names hold bytes that are not UTF-8 (Latin-1 names from an old disk), as the
// folder scan lists them: the tags are read from the file of those bytes.
TEST(TagReader, NamesThatAreNotUtf8AreReadByTheirBytes) {
  TempDir dir;
  // The byte FC is "ü" in Latin-1 but not valid UTF-8. It is in the folder's name too, so the
  // whole path has to survive, not just its last part.
  ASSERT_TRUE(fs::create_directory(dir.file("M\xFCsik")));
  struct Case {
    const char* name;
    int kind;
  };
  const Case cases[] = {
      {"Caf\xE9.mp3", QZTag::kKindMpeg},
      {"M\xFCsik/Gr\xFC\xDF.flac", QZTag::kKindOther},
      {"\xC4rger.wav", QZTag::kKindOther},
  };
  TagFields fields;
  fields.artist = u8"Zo\u00eb Keating";
  fields.title = "Lattice";
  fields.album = "Into the Trees";
  for (const Case& c : cases) {
    const std::string path = dir.file(c.name);
    ASSERT_TRUE(MakeUntaggedAudio(path)) << c.name;
    ASSERT_TRUE(WriteTagFields(path, fields)) << c.name;
    // The path takes the same conversion a folder scan would use. W would not do here, as these
    // bytes are not UTF-8.
    const wxString listed = PathFromFileSystemBytes(path);
    QZTag tag;
    ASSERT_EQ(tag.Open(listed, 1, 0), 1) << c.name;
    EXPECT_EQ(tag.GetKind(), c.kind) << c.name;
    EXPECT_EQ(Field(tag, 1), fields.artist) << c.name;
    EXPECT_EQ(Field(tag, 2), "Lattice") << c.name;
    EXPECT_EQ(Field(tag, 8), "Into the Trees") << c.name;
    // Compared as the wxString it was opened with, because going through UTF-8 text would test a
    // conversion as well as the field.
    wxString opened;
    tag.GetField(11, opened);
    EXPECT_EQ(opened, listed) << c.name;
  }
  // The name turned into UTF-8 text is another, missing file.
  QZTag tag;
  // C3 A9 is "é" in UTF-8, while the file made above has the single byte E9. To the file system
  // these are different names, so the open has to fail and must not find the file by its look.
  EXPECT_EQ(tag.Open(W(dir.file("Caf\xC3\xA9.mp3")), 1, 0), 0);
}

// A WAV file tagged the way ffmpeg (and most programs) tag one: a RIFF INFO list.
std::string MakeInfoTaggedWav(const TempDir& dir, const std::string& name) {
  const std::string path = dir.file(name);
  // The bitexact flag keeps ffmpeg from adding its own encoder entry to the list, and -nostdin
  // keeps it from reading the terminal of the test run. The path is quoted for the shell since it
  // may hold spaces. A failing command gives an empty path.
  const std::string command =
      "ffmpeg -nostdin -v error -y -f lavfi "
      "-i 'sine=frequency=440:sample_rate=44100:duration=0.5' -ac 2 -fflags +bitexact "
      "-metadata artist='Info Artist' -metadata title='Info \xC3\xA9 Title' "
      "-metadata album='Info Album' -metadata genre='House' -metadata comment='info comment' "
      "-metadata date=1999 -c:a pcm_s16le " +
      ShellQuoted(path);
  return RunTool(command) == 0 ? path : std::string();
}

TEST(TagReader, WavFilesGiveTheirInfoTagWhenTheyHaveNoOtherTag) {
  TempDir dir;
  const std::string infoOnly = MakeInfoTaggedWav(dir, "info.wav");
  ASSERT_FALSE(infoOnly.empty());
  // An ID3v2 tag written over the INFO tag is what the file shows, as before.
  const std::string both = MakeInfoTaggedWav(dir, "both.wav");
  ASSERT_FALSE(both.empty());
  // Only three fields are set. The case for this file expects an empty album, comment and year, so
  // "Info Album", "info comment" and 1999 must not fill the gaps: one tag is chosen for the whole
  // file, not field by field.
  TagFields id3;
  id3.artist = "ID3 Artist";
  id3.title = "ID3 Title";
  id3.genre = "Jazz";
  ASSERT_TRUE(WriteTagFields(both, id3));
  // No " - " in the name, so the whole name without its ending becomes the title and the artist
  // stays empty.
  const std::string untagged = dir.file("Plain Name.wav");
  ASSERT_TRUE(MakeUntaggedAudio(untagged));

  struct Case {
    std::string path;
    std::string expected[11];
  };
  const Case cases[] = {
      {infoOnly,
       {"", "Info Artist", "Info \xC3\xA9 Title", "", "", "House", "", "info comment",
        "Info Album", "", "1999"}},
      {both, {"", "ID3 Artist", "ID3 Title", "", "", "Jazz", "", "", "", "", ""}},
      {untagged, {"", "", "Plain Name", "", "", "", "", "", "", "", ""}},
  };
  // One reader serves all three files, with the untagged one last, so a field kept from an earlier
  // open would show as an unexpected value.
  QZTag tag;
  for (const Case& c : cases) {
    ASSERT_EQ(tag.Open(W(c.path), 1, 0), 1) << c.path;
    for (int id = 0; id < 11; ++id) EXPECT_EQ(Field(tag, id), c.expected[id]) << c.path << " " << id;
  }
}

// Checks which comment frame counts as the user's. Frames whose description belongs to a player or
// ripper are passed over, the last remaining one is taken, and its text then goes through the same
// cleaning that the CommentCleaning test covers.
TEST(TagReader, Mp3KeyAndTheCommentPlayersDidNotWrite) {
  TempDir dir;
  struct Case {
    std::vector<std::pair<std::string, std::string>> comments;
    const char* comment;
  };
  const Case cases[] = {
      // A player's normalisation data after the user's comment.
      {{{"", "first"}, {"iTunNORM", " 00000A2B 00000B3C"}}, "first"},
      // The last of the user's frames wins; descriptions are compared in any case.
      {{{"", "first"}, {"mine", "second"}, {"ITUNSMPB", "x"}, {"Cddb Disc Id", "y"}}, "second"},
      {{{"CDDB", "only a disc id"}}, ""},
      // Marks of rippers are cleaned off.
      {{{"", "Great set, AG# 1A2B3C4D here"}}, "Great set here"},
      {{{"", "ripped 0123abcd!"}}, "ripped !"},
  };
  int n = 0;
  for (const Case& c : cases) {
    Mp3Tags tags;
    tags.id3v2Version = 4;
    tags.title = "Title";
    tags.key = "Am";
    tags.comments = c.comments;
    // Every case gets a file of its own, c0.mp3, c1.mp3 and so on. As n is raised here, the number
    // printed on a failure below is one more than the one in the file's name.
    const std::string path = MakeMp3(dir, "c" + std::to_string(n++) + ".mp3", tags);
    ASSERT_FALSE(path.empty());
    QZTag tag;
    ASSERT_EQ(tag.Open(W(path), 1, 0), 1);
    EXPECT_EQ(Field(tag, 6), "Am");
    EXPECT_EQ(Field(tag, 7), c.comment) << n;
  }

  // Without an ID3v2 tag the ID3v1 comment counts, cleaned the same way; there is no key.
  Mp3Tags v1;
  v1.id3v1 = true;
  v1.title = "Old";
  v1.id3v1Comment = "v1 only 0123ABCD";
  const std::string path = MakeMp3(dir, "v1.mp3", v1);
  ASSERT_FALSE(path.empty());
  QZTag tag;
  ASSERT_EQ(tag.Open(W(path), 1, 0), 1);
  EXPECT_EQ(Field(tag, 2), "Old");
  // The eight hexadecimal digits go but the space before them stays: the cleaning cuts marks out
  // and does not trim what is left.
  EXPECT_EQ(Field(tag, 7), "v1 only ");
  EXPECT_EQ(Field(tag, 6), "");
}

TEST(TagReader, TagsSpreadOverTheWholeFileReadAlikeWithOneReaderForManyFiles) {
  // A picture far larger than the blocks the reader keeps, an ID3v1 tag at the very end,
  // and a second file through the same reader: each file's own fields, none of the other's.
  TempDir dir;
  Mp3Tags big;
  big.id3v2Version = 3;
  big.artist = "Far Artist";
  big.title = "Far Title";
  big.album = "Far Album";
  big.key = "F#m";
  // 300000 bytes that run through all 256 byte values again and again, since 31 is odd. The
  // picture therefore holds zero bytes and FF bytes as real image data would.
  for (int i = 0; i < 300000; ++i) big.picture += static_cast<char>((i * 31) & 0xff);
  big.id3v1 = true;
  const std::string bigPath = MakeMp3(dir, "big.mp3", big);
  ASSERT_FALSE(bigPath.empty());
  Mp3Tags small;
  // Only a title is set, so the empty artist and key expected below prove that those of the big
  // file were dropped.
  small.id3v2Version = 4;
  small.title = "Near Title";
  const std::string smallPath = MakeMp3(dir, "small.mp3", small);
  ASSERT_FALSE(smallPath.empty());
  const std::string wavPath = dir.file("song.wav");
  ASSERT_TRUE(MakeUntaggedAudio(wavPath));
  TagFields fields;
  fields.artist = "Wave Artist";
  fields.title = "Wave Title";
  ASSERT_TRUE(WriteTagFields(wavPath, fields));

  QZTag tag;
  // The second round opens the big MP3 straight after the WAV, so a change of format is crossed in
  // both directions with the same reader.
  for (int round = 0; round < 2; ++round) {
    ASSERT_EQ(tag.Open(W(bigPath), 1, 0), 1);
    EXPECT_EQ(Field(tag, 1), "Far Artist");
    EXPECT_EQ(Field(tag, 2), "Far Title");
    EXPECT_EQ(Field(tag, 8), "Far Album");
    EXPECT_EQ(Field(tag, 6), "F#m");
    ASSERT_EQ(tag.Open(W(smallPath), 1, 0), 1);
    EXPECT_EQ(Field(tag, 2), "Near Title");
    EXPECT_EQ(Field(tag, 1), "");
    EXPECT_EQ(Field(tag, 6), "");
    ASSERT_EQ(tag.Open(W(wavPath), 1, 0), 1);
    EXPECT_EQ(Field(tag, 1), "Wave Artist");
    EXPECT_EQ(Field(tag, 2), "Wave Title");
  }
}

TEST(TagReader, ArtistAndTitleFromTheFileNameWhenTheTagsGiveNeither) {
  TempDir dir;
  for (const char* name : {"Artist - Title.wav", "Alpha - Beta - Gamma.flac", "Plain.ogg",
                           "Tagged - Name.mp3", "Only Title.m4a"}) {
    ASSERT_TRUE(MakeUntaggedAudio(dir.file(name))) << name;
  }
  // A tag is present but has neither artist nor title, so the name still supplies both while the
  // genre comes from the tag.
  TagFields genreOnly;
  genreOnly.genre = "Jazz";
  ASSERT_TRUE(WriteTagFields(dir.file("Tagged - Name.mp3"), genreOnly));
  TagFields titleOnly;
  titleOnly.title = "From The Tag";
  ASSERT_TRUE(WriteTagFields(dir.file("Only Title.m4a"), titleOnly));
  // 20000 letters "Z" and some text hold neither a tag nor an audio frame. The open still
  // succeeds, takes artist and title from the name and reports kKindMpeg, so the kind does not
  // depend on the content being valid.
  const std::string garbage =
      dir.write("Some One - Some Song.mp3", std::string(20000, '\x5a') + "not audio at all");

  struct Case {
    std::string path;
    int readTags;
    const char* artist;
    const char* title;
    const char* genre;
    int kind;
  };
  // The name is split at the first " - " only: "Alpha - Beta - Gamma" gives the artist "Alpha" and
  // the title "Beta - Gamma". With readTags 0 the open still returns 1, but the kind is
  // kKindNothing, and even a title in the tag is ignored in favour of the name.
  const Case cases[] = {
      {dir.file("Artist - Title.wav"), 1, "Artist", "Title", "", QZTag::kKindOther},
      {dir.file("Alpha - Beta - Gamma.flac"), 1, "Alpha", "Beta - Gamma", "", QZTag::kKindOther},
      {dir.file("Plain.ogg"), 1, "", "Plain", "", QZTag::kKindOther},
      {dir.file("Tagged - Name.mp3"), 1, "Tagged", "Name", "Jazz", QZTag::kKindMpeg},
      // A tag with only a title keeps its empty artist.
      {dir.file("Only Title.m4a"), 1, "", "From The Tag", "", QZTag::kKindOther},
      {garbage, 1, "Some One", "Some Song", "", QZTag::kKindMpeg},
      // Without tags asked for, nothing but the name and the path.
      {dir.file("Only Title.m4a"), 0, "", "Only Title", "", QZTag::kKindNothing},
      {dir.file("Tagged - Name.mp3"), 0, "Tagged", "Name", "", QZTag::kKindNothing},
  };
  // One reader for all files: each open forgets the one before.
  QZTag tag;
  for (const Case& c : cases) {
    ASSERT_EQ(tag.Open(W(c.path), c.readTags, 0), 1) << c.path;
    EXPECT_EQ(tag.GetKind(), c.kind) << c.path;
    EXPECT_EQ(Field(tag, 1), c.artist) << c.path;
    EXPECT_EQ(Field(tag, 2), c.title) << c.path;
    EXPECT_EQ(Field(tag, 5), c.genre) << c.path;
    EXPECT_EQ(Field(tag, 11), c.path);
  }
}

TEST(TagReader, MissingFilesAreRefusedExceptAudioCdTracks) {
  TempDir dir;
  QZTag tag;
  // A refused open leaves the reader empty: not even the name is split into artist and title.
  EXPECT_EQ(tag.Open(W(dir.file("missing.mp3")), 1, 0), 0);
  EXPECT_EQ(tag.GetKind(), QZTag::kKindNothing);
  EXPECT_EQ(Field(tag, 1), "");
  EXPECT_EQ(Field(tag, 2), "");

  // A path ending in ".cda$" is accepted though no such file exists. Its title is the name without
  // that ending, and its kind is kKindOther even with readTags 0, where an ordinary file would
  // give kKindNothing.
  for (int readTags : {0, 1}) {
    ASSERT_EQ(tag.Open(W("/cd/Track 01.cda$"), readTags, 0), 1);
    EXPECT_EQ(tag.GetKind(), QZTag::kKindOther);
    EXPECT_EQ(Field(tag, 1), "");
    EXPECT_EQ(Field(tag, 2), "Track 01");
    EXPECT_EQ(Field(tag, 11), "/cd/Track 01.cda$");
  }
  tag.Close();
  EXPECT_EQ(tag.GetKind(), QZTag::kKindNothing);
  EXPECT_EQ(Field(tag, 2), "");
}

// Opens path with a tag reader on another thread. A reader stuck in a named pipe is let go
// by opening the pipe's other end, so a fault fails the test instead of hanging it.
bool OpensWithoutBlocking(const std::string& path, int forWriting, std::string* title) {
  // The promise carries the title out of the thread, or "(refused)" when the open failed, so a
  // caller that expects a title also learns that the open returned 1.
  std::promise<std::string> opened;
  std::future<std::string> result = opened.get_future();
  std::thread reader([&] {
    QZTag tag;
    const int ok = tag.Open(W(path), 1, forWriting);
    wxString text;
    tag.GetField(2, text);
    opened.set_value(ok ? U(text) : std::string("(refused)"));
  });
  // Whether the reader finished by itself is settled here, before the pipe is opened below. A
  // reader that had to be let go still counts as blocked.
  const bool done = result.wait_for(std::chrono::seconds(20)) == std::future_status::ready;
  if (!done) {
    // O_NONBLOCK matters: with no reader waiting, opening a pipe for writing fails at once, where
    // a plain open would block this thread as well. With a reader waiting it succeeds, and the
    // close then gives that reader an end of file.
    const int writer = open(path.c_str(), O_WRONLY | O_NONBLOCK);
    if (writer >= 0) close(writer);
  }
  // The thread refers to path, forWriting and the promise by reference, so it has to end before
  // this function returns.
  reader.join();
  *title = result.get();
  return done;
}

TEST(TagReader, NamedPipesWithMusicNamesAreNeverReadAndNeverBlock) {
  TempDir dir;
  ASSERT_TRUE(MakeUntaggedAudio(dir.file("real.wav")));
  for (const char* name : {"Pipe - Song.mp3", "Pipe - Song.flac", "Pipe - Song.wav"}) {
    ASSERT_EQ(mkfifo(dir.file(name).c_str(), 0600), 0);
  }
  // The link has a music name and points to a pipe, so looking at the type of the link itself is
  // not enough; what it leads to has to be checked.
  ASSERT_EQ(symlink(dir.file("Pipe - Song.mp3").c_str(), dir.file("Link - Song.m4a").c_str()), 0);
  struct Case {
    const char* name;
    int forWriting;
    const char* title;
  };
  const Case cases[] = {
      {"Pipe - Song.mp3", 0, "Song"},  {"Pipe - Song.mp3", 1, "Song"},
      {"Pipe - Song.flac", 0, "Song"}, {"Pipe - Song.wav", 0, "Song"},
      {"Link - Song.m4a", 0, "Song"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.name) + (c.forWriting ? " for writing" : ""));
    std::string title;
    EXPECT_TRUE(OpensWithoutBlocking(dir.file(c.name), c.forWriting, &title));
    // No tags: the name gives artist and title, as for any file without tags.
    EXPECT_EQ(title, c.title);
  }
}

// Bytes this process has read through system calls so far.
long long BytesReadByThisProcess() {
  // The file holds lines such as "rchar: 1234", read here as a name and a number. rchar counts
  // what read calls returned even when it came from the page cache, so the figure does not depend
  // on whether the disk was touched. Without the file the result is -1.
  std::ifstream io("/proc/self/io");
  std::string key;
  long long value = 0;
  while (io >> key >> value) {
    if (key == "rchar:") return value;
  }
  return -1;
}

// Measures the bytes the process reads around one open. The limit of 2 MB is 1/32 of the 64 MB
// file, so a search through the zeros for a tag or an audio frame would go far past it, while
// normal reading at both ends fits in.
TEST(TagReader, AZeroFilledFileIsNotSearchedThroughWhateverItsSize) {
  TempDir dir;
  // A download that reserved its size: 64 MB of zero bytes (sparse, so the disk holds none).
  constexpr off_t kSize = 64LL * 1024 * 1024;
  constexpr long long kMostRead = 2LL * 1024 * 1024;
  ASSERT_GE(BytesReadByThisProcess(), 0) << "no /proc/self/io here";
  for (const char* name : {"Reserved - Download.mp3", "Reserved - Download.flac",
                           "Reserved - Download.wav", "Reserved - Download.m4a",
                           "Reserved - Download.ogg", "Reserved - Download.aiff"}) {
    SCOPED_TRACE(name);
    const std::string path = dir.file(name);
    // The file is created empty and then stretched, which makes it read as zeros without writing
    // any.
    ASSERT_EQ(truncate(dir.write(name, "").c_str(), kSize), 0);
    QZTag tag;
    // The counter is for the whole process, so it is taken right before the open and read again
    // right after it, with nothing else in between.
    const long long before = BytesReadByThisProcess();
    ASSERT_EQ(tag.Open(W(path), 1, 0), 1);
    EXPECT_LT(BytesReadByThisProcess() - before, kMostRead);
    EXPECT_EQ(Field(tag, 1), "Reserved");
    EXPECT_EQ(Field(tag, 2), "Download");
  }
  // Zeros before real tags at the end still let those be read.
  const std::string tail = dir.file("Zeros Then Tag.mp3");
  ASSERT_TRUE(MakeUntaggedAudio(tail));
  {
    // The inner block ends the TagLib file before its bytes are read back. StripOthers leaves the
    // ID3v1 tag as the only one, so the title can come from nowhere but the last 128 bytes.
    TagLib::MPEG::File file(tail.c_str());
    file.ID3v1Tag(true)->setTitle("End Title");
    ASSERT_TRUE(file.save(TagLib::MPEG::File::ID3v1, TagLib::File::StripOthers));
  }
  std::string bytes = ReadFileBytes(tail);
  // 4 MB of zeros go in front, so the audio no longer starts at the beginning, while the ID3v1 tag
  // is still the last thing in the file.
  bytes.insert(0, std::string(4 * 1024 * 1024, '\0'));
  // The temporary stream closes at the end of this statement, which puts all bytes in the file
  // before it is opened below.
  std::ofstream(tail, std::ios::binary | std::ios::trunc) << bytes;
  QZTag tag;
  ASSERT_EQ(tag.Open(W(tail), 1, 0), 1);
  EXPECT_EQ(Field(tag, 2), "End Title");
}

TEST(TagReader, KaraokePictureReadsTheTagsOfItsAudio) {
  TempDir dir;
  // The audio has the same name as the picture, but its ending may be in another case: "mixed.cdg"
  // belongs to "mixed.MP3". On a file system that tells cases apart, trying just one spelling
  // would miss it.
  struct Case {
    const char* cdg;
    const char* mp3;  // null: no audio beside it
    const char* artist;
    const char* title;
  };
  const Case cases[] = {
      {"low.cdg", "low.mp3", "Singer", "Tagged Song"},
      {"UP.CDG", "UP.MP3", "Singer", "Tagged Song"},
      {"mixed.cdg", "mixed.MP3", "Singer", "Tagged Song"},
      {"Duo - Alone.cdg", nullptr, "Duo", "Alone"},
  };
  TagFields fields;
  fields.artist = "Singer";
  fields.title = "Tagged Song";
  for (const Case& c : cases) {
    dir.write(c.cdg, std::string(96 * 10, '\x09'));
    if (c.mp3) {
      ASSERT_TRUE(MakeUntaggedAudio(dir.file(c.mp3)));
      ASSERT_TRUE(WriteTagFields(dir.file(c.mp3), fields));
    }
    QZTag tag;
    ASSERT_EQ(tag.Open(W(dir.file(c.cdg)), 1, 0), 1) << c.cdg;
    // The kind is kKindMpeg even where no audio lies beside the picture and the name supplied the
    // artist and title.
    EXPECT_EQ(tag.GetKind(), QZTag::kKindMpeg);
    EXPECT_EQ(Field(tag, 1), c.artist) << c.cdg;
    EXPECT_EQ(Field(tag, 2), c.title) << c.cdg;
    // The path field keeps the picture's own path; only the tags are borrowed from the audio.
    EXPECT_EQ(Field(tag, 11), dir.file(c.cdg));
  }
}

// ---- Writing --------------------------------------------------------------------------

Mp3Tags RichTags() {
  // Gives a file something of every sort a save has to leave alone: a key, a player's comment, a
  // picture, a private text frame and an ID3v1 tag. Version 2.3 is chosen because a new tag would
  // be 2.4, so a save that rebuilt the tag would be noticed.
  Mp3Tags tags;
  tags.id3v2Version = 3;
  tags.artist = "Old Artist";
  tags.title = "Old Title";
  tags.album = "Old Album";
  tags.genre = "Rock";
  tags.year = 1999;
  tags.track = 7;
  tags.key = "Am";
  tags.comments = {{"", "old comment"}, {"iTunNORM", " 00000A2B 00000B3C 00001111"}};
  for (int i = 0; i < 3000; ++i) tags.picture += static_cast<char>((i * 37) & 0xff);
  tags.privateText = "tool data";
  tags.id3v1 = true;
  return tags;
}

TEST(TagWriter, AnMp3WhoseNameIsNotUtf8IsWrittenInPlace) {
  TempDir dir;
  const std::string path = MakeMp3(dir, "Caf\xE9.mp3", RichTags());
  ASSERT_FALSE(path.empty());
  QZTag tag;
  ASSERT_EQ(tag.Open(PathFromFileSystemBytes(path), 1, 1), 1);
  EXPECT_EQ(tag.SetField(1, W("New Artist")), 1);
  ASSERT_EQ(tag.Save(), 1);
  tag.Close();
  // The exact bytes of the name are compared, so a second file written under a converted name
  // would fail here.
  EXPECT_EQ(Listing(dir.path()), (std::set<std::string>{"Caf\xE9.mp3"}));
  TagLib::MPEG::File file(path.c_str(), false);
  ASSERT_TRUE(file.isValid());
  EXPECT_EQ(U(file.tag()->artist()), "New Artist");
}

TEST(TagWriter, SaveWritesTheFieldsAndKeepsEverythingElse) {
  TempDir dir;
  const Mp3Tags original = RichTags();
  const std::string real = MakeMp3(dir, "real.mp3", original);
  ASSERT_FALSE(real.empty());
  // 0640 is not what a newly made file usually gets, so a replacement that did not take over the
  // old permissions would show.
  ASSERT_EQ(chmod(real.c_str(), 0640), 0);
  const std::string link = dir.file("link.mp3");
  ASSERT_EQ(symlink(real.c_str(), link.c_str()), 0);
  const std::string audioBefore = AudioPart(ReadFileBytes(real));
  // AudioPart gives an empty string when it finds nothing, and two empty strings would compare
  // equal later. This makes sure there is real audio to compare.
  ASSERT_GT(audioBefore.size(), 1000u);

  QZTag tag;
  ASSERT_EQ(tag.Open(W(link), 1, 1), 1);
  EXPECT_EQ(tag.SetField(1, W("New Artist")), 1);
  EXPECT_EQ(tag.SetField(2, W(u8"Nouveau Titre \u00fc")), 1);
  EXPECT_EQ(tag.SetField(5, W("Jazz")), 1);
  EXPECT_EQ(tag.SetField(7, W("new comment")), 1);
  EXPECT_EQ(tag.SetField(8, W("New Album")), 1);
  EXPECT_EQ(tag.SetField(9, W("5")), 1);
  EXPECT_EQ(tag.SetField(10, W("2020")), 1);
  // Fields without a tag field change nothing.
  EXPECT_EQ(tag.SetField(6, W("C")), 1);
  // A field that cannot be written is accepted with 1 and ignored. The return value of SetField
  // tells whether the reader can write at all, not whether the value was taken.
  EXPECT_EQ(tag.SetField(11, W("/elsewhere.mp3")), 1);
  ASSERT_EQ(tag.Save(), 1);
  // The reader stays open after a save and shows the new values without another open.
  EXPECT_EQ(Field(tag, 7), "new comment");
  EXPECT_EQ(Field(tag, 9), "5");

  // The link is still a link, the real file keeps its permissions, and nothing else is
  // left in the folder.
  struct stat st;
  // lstat looks at the link itself and stat at the file it leads to. A save that renamed its copy
  // over the link's own path would have turned the link into a plain file.
  ASSERT_EQ(lstat(link.c_str(), &st), 0);
  EXPECT_TRUE(S_ISLNK(st.st_mode));
  ASSERT_EQ(stat(real.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0640u);
  EXPECT_EQ(Listing(dir.path()), (std::set<std::string>{"real.mp3", "link.mp3"}));
  EXPECT_EQ(AudioPart(ReadFileBytes(real)), audioBefore);

  TagLib::MPEG::File file(real.c_str(), false);
  ASSERT_TRUE(file.isValid());
  ASSERT_TRUE(file.hasID3v2Tag());
  TagLib::ID3v2::Tag* v2 = file.ID3v2Tag(false);
  EXPECT_EQ(v2->header()->majorVersion(), 3u);
  EXPECT_EQ(U(v2->artist()), "New Artist");
  EXPECT_EQ(U(v2->title()), u8"Nouveau Titre \u00fc");
  EXPECT_EQ(U(v2->genre()), "Jazz");
  EXPECT_EQ(U(v2->album()), "New Album");
  EXPECT_EQ(v2->track(), 5u);
  EXPECT_EQ(v2->year(), 2020u);
  const TagLib::ID3v2::FrameList& keys = v2->frameListMap()["TKEY"];
  ASSERT_EQ(keys.size(), 1u);
  EXPECT_EQ(U(keys.front()->toString()), "Am");

  std::vector<std::pair<std::string, std::string>> comments;
  // TagLib keeps a frame it cannot interpret as another class, so the cast also checks that each
  // comment frame was written in a readable form.
  for (TagLib::ID3v2::Frame* frame : v2->frameListMap()["COMM"]) {
    auto* comm = dynamic_cast<TagLib::ID3v2::CommentsFrame*>(frame);
    ASSERT_NE(comm, nullptr);
    comments.emplace_back(U(comm->description()), U(comm->text()));
  }
  EXPECT_EQ(comments, (std::vector<std::pair<std::string, std::string>>{
                          {"", "new comment"}, {"iTunNORM", " 00000A2B 00000B3C 00001111"}}));

  const TagLib::ID3v2::FrameList& pictures = v2->frameListMap()["APIC"];
  ASSERT_EQ(pictures.size(), 1u);
  auto* picture = dynamic_cast<TagLib::ID3v2::AttachedPictureFrame*>(pictures.front());
  ASSERT_NE(picture, nullptr);
  EXPECT_EQ(U(picture->mimeType()), "image/png");
  EXPECT_EQ(picture->type(), TagLib::ID3v2::AttachedPictureFrame::FrontCover);
  // The string is built from pointer and length because the picture contains zero bytes, at which
  // a C string would end.
  EXPECT_EQ(std::string(picture->picture().data(), picture->picture().size()), original.picture);

  const TagLib::ID3v2::FrameList& user = v2->frameListMap()["TXXX"];
  ASSERT_EQ(user.size(), 1u);
  auto* text = dynamic_cast<TagLib::ID3v2::UserTextIdentificationFrame*>(user.front());
  ASSERT_NE(text, nullptr);
  EXPECT_EQ(U(text->description()), "MyTool");
  // TagLib puts the description first in the field list of a "TXXX" frame, so the text itself is
  // the last entry.
  EXPECT_EQ(text->fieldList().back().to8Bit(true), "tool data");

  // The file had an ID3v1 tag: it gets the new values too.
  ASSERT_TRUE(file.hasID3v1Tag());
  EXPECT_EQ(U(file.ID3v1Tag()->artist()), "New Artist");
  EXPECT_EQ(U(file.ID3v1Tag()->comment()), "new comment");
}

// The song's new version is whole on the disk before it takes the song's name, and the
// folder after; the copy carries this process's id in the name a later save looks for when
// it clears the copies of a save that never ended.
TEST(TagWriter, TheCopyIsOnTheDiskBeforeItReplacesTheSong) {
  TempDir dir;
  const std::string path = MakeMp3(dir, "song.mp3", RichTags());
  ASSERT_FALSE(path.empty());
  QZTag tag;
  ASSERT_EQ(tag.Open(W(path), 1, 1), 1);
  ASSERT_EQ(tag.SetField(8, W("New Album")), 1);
  std::vector<std::string> events;
  {
    // The recorder covers the save alone, and its events are copied out before the inner block
    // ends, so the disk work of the checks below is not among them.
    kova::test::RecordedDiskEvents recorded;
    ASSERT_EQ(tag.Save(), 1);
    events = recorded.events;
  }
  const std::string copy = dir.path() + "/.song.mp3.kova-save-" + std::to_string(getpid()) + "-";
  // Exactly three events, in this order: the copy synced, the copy renamed to the song, the folder
  // synced. If the rename came first, a power cut could leave the song's name on a file whose
  // content had not reached the disk; without the last step the rename itself could be lost.
  ASSERT_EQ(events.size(), 3u);
  EXPECT_EQ(events[0].rfind("fsync " + copy, 0), 0u) << events[0];
  // After the process id and a dash come six characters that differ from save to save, so only
  // their number can be checked. The comparison above with position 0 means "starts with".
  EXPECT_EQ(events[0].size(), ("fsync " + copy).size() + 6) << events[0];
  EXPECT_EQ(events[1].rfind("rename " + copy, 0), 0u) << events[1];
  EXPECT_EQ(events[1].substr(events[1].size() - path.size() - 1), " " + path);
  EXPECT_EQ(events[2], "fsync " + dir.path());
  TagLib::MPEG::File file(path.c_str(), false);
  EXPECT_EQ(U(file.tag()->album()), "New Album");
  EXPECT_EQ(Listing(dir.path()), std::set<std::string>{"song.mp3"});
}

// An existing tag keeps its version and a file without one gets 2.4. A file with just an ID3v1 tag
// gets an ID3v2 tag beside it, and both then hold the new title.
TEST(TagWriter, SaveKeepsTheTagVersionAndAddsNoID3v1) {
  TempDir dir;
  struct Case {
    const char* name;
    int version;  // of the file; 0 for none
    bool id3v1;
    unsigned savedVersion;
  };
  const Case cases[] = {
      {"none.mp3", 0, false, 4},  // a new tag is 2.4
      {"v24.mp3", 4, false, 4},
      {"v23.mp3", 3, false, 3},
      {"v1only.mp3", 0, true, 4},
  };
  for (const Case& c : cases) {
    Mp3Tags tags;
    tags.id3v2Version = c.version;
    tags.title = "Before";
    tags.id3v1 = c.id3v1;
    const std::string path = MakeMp3(dir, c.name, tags);
    ASSERT_FALSE(path.empty());
    QZTag tag;
    ASSERT_EQ(tag.Open(W(path), 1, 1), 1);
    ASSERT_EQ(tag.SetField(2, W("After")), 1);
    ASSERT_EQ(tag.Save(), 1) << c.name;

    TagLib::MPEG::File file(path.c_str(), false);
    ASSERT_TRUE(file.hasID3v2Tag()) << c.name;
    EXPECT_EQ(file.ID3v2Tag()->header()->majorVersion(), c.savedVersion) << c.name;
    EXPECT_EQ(U(file.ID3v2Tag()->title()), "After") << c.name;
    EXPECT_EQ(file.hasID3v1Tag(), c.id3v1) << c.name;
    if (c.id3v1) {
      EXPECT_EQ(U(file.ID3v1Tag()->title()), "After");
    }
  }
}

TEST(TagWriter, TrackAndYearTakeWholeNumbersOnly) {
  TempDir dir;
  Mp3Tags tags;
  tags.id3v2Version = 4;
  tags.title = "Numbers";
  tags.track = 7;
  tags.year = 1999;
  const std::string path = MakeMp3(dir, "numbers.mp3", tags);
  ASSERT_FALSE(path.empty());
  struct Case {
    const char* text;
    const char* track;  // as the reader then gives it
  };
  // The cases run one after another on the same open reader, so each starts from the track the one
  // before left: 7 stays through the four refused texts, "+4" makes it 4, the empty text removes
  // it and "11" sets it again. Changing their order changes what is expected.
  const Case cases[] = {
      {"3/12", "7"},  // not a number: unchanged
      {"12a", "7"},
      {"-5", "7"},  // no negative track
      {"99999999999", "7"},
      {"+4", "4"},
      {"", ""},  // 0 removes it
      {"-", ""},
      {"11", "11"},
  };
  QZTag tag;
  ASSERT_EQ(tag.Open(W(path), 1, 1), 1);
  for (const Case& c : cases) {
    // Returns 1 even for text that is not a whole number. The refusal shows only in the field
    // keeping its value.
    ASSERT_EQ(tag.SetField(9, W(c.text)), 1);
    EXPECT_EQ(Field(tag, 9), c.track) << c.text;
  }
  ASSERT_EQ(tag.SetField(10, W("1.5")), 1);
  EXPECT_EQ(Field(tag, 10), "1999");
  ASSERT_EQ(tag.SetField(10, W("")), 1);
  EXPECT_EQ(Field(tag, 10), "");
  // A single save follows all the changes, so the file ends with the last track, 11, and no year,
  // which TagLib reports as 0.
  ASSERT_EQ(tag.Save(), 1);
  TagLib::MPEG::File file(path.c_str(), false);
  EXPECT_EQ(file.tag()->track(), 11u);
  EXPECT_EQ(file.tag()->year(), 0u);
}

TEST(TagWriter, EmptyCommentRemovesOnlyTheUsersComment) {
  TempDir dir;
  Mp3Tags tags;
  tags.id3v2Version = 4;
  tags.title = "T";
  // The player's comment comes first on purpose: removing simply the first comment frame would
  // take the wrong one.
  tags.comments = {{"iTunNORM", "norm"}, {"", "mine"}};
  const std::string path = MakeMp3(dir, "c.mp3", tags);
  ASSERT_FALSE(path.empty());
  QZTag tag;
  ASSERT_EQ(tag.Open(W(path), 1, 1), 1);
  ASSERT_EQ(tag.SetField(7, W("")), 1);
  ASSERT_EQ(tag.Save(), 1);
  // Nothing of the user's is left to replace, so a new frame with an empty description is added,
  // after the player's. This is also a second save through the same open reader.
  ASSERT_EQ(tag.SetField(7, W("added again")), 1);
  ASSERT_EQ(tag.Save(), 1);
  TagLib::MPEG::File file(path.c_str(), false);
  std::vector<std::pair<std::string, std::string>> comments;
  for (TagLib::ID3v2::Frame* frame : file.ID3v2Tag()->frameListMap()["COMM"]) {
    auto* comm = dynamic_cast<TagLib::ID3v2::CommentsFrame*>(frame);
    ASSERT_NE(comm, nullptr);
    comments.emplace_back(U(comm->description()), U(comm->text()));
  }
  EXPECT_EQ(comments, (std::vector<std::pair<std::string, std::string>>{{"iTunNORM", "norm"},
                                                                        {"", "added again"}}));
}

// Writing needs three things at once: an MP3, forWriting set and the tags read. Each open below
// lacks one of them, and SetField and Save then both return 0 and touch nothing.
TEST(TagWriter, OnlyMp3sOpenedForWritingAreWritten) {
  TempDir dir;
  const std::string mp3 = MakeMp3(dir, "a.mp3", RichTags());
  const std::string flac = dir.file("a.flac");
  ASSERT_FALSE(mp3.empty());
  ASSERT_TRUE(MakeUntaggedAudio(flac));
  const std::string mp3Bytes = ReadFileBytes(mp3);
  const std::string flacBytes = ReadFileBytes(flac);

  QZTag tag;
  ASSERT_EQ(tag.Open(W(mp3), 1, 0), 1);
  EXPECT_EQ(tag.SetField(1, W("x")), 0);
  EXPECT_EQ(tag.Save(), 0);
  ASSERT_EQ(tag.Open(W(flac), 1, 1), 1);
  EXPECT_EQ(tag.SetField(1, W("x")), 0);
  EXPECT_EQ(tag.Save(), 0);
  ASSERT_EQ(tag.Open(W(mp3), 0, 1), 1);
  EXPECT_EQ(tag.SetField(1, W("x")), 0);
  EXPECT_EQ(tag.Save(), 0);
  tag.Close();
  EXPECT_EQ(tag.Save(), 0);
  EXPECT_EQ(ReadFileBytes(mp3), mp3Bytes);
  EXPECT_EQ(ReadFileBytes(flac), flacBytes);
}

TEST(TagWriter, AFailedSaveLeavesTheFileByteForByte) {
  TempDir dir;
  const std::string path = MakeMp3(dir, "song.mp3", RichTags());
  ASSERT_FALSE(path.empty());
  const std::string before = ReadFileBytes(path);
  // Far more than the tag's padding: the file must grow.
  const std::string longComment(20000, 'c');

  struct Case {
    const char* what;
    mode_t mode;
    unsigned long sizeLimit;  // 0: none
  };
  // Replacing a file by a rename needs permission on the folder, not on the file, so the system
  // would not stop a save over a 0444 file; the save has to refuse it. The first size limit is too
  // small for even the old content. The second leaves 4096 bytes of room, while the comment needs
  // 20000 more.
  const Case cases[] = {
      {"read-only file", 0444, 0},
      {"limit below the file's size", 0644, before.size() / 2},
      {"limit below the grown file's size", 0644, before.size() + 4096},
  };
  for (const Case& c : cases) {
    ASSERT_EQ(chmod(path.c_str(), c.mode), 0);
    // Read again for each case, because the successful saves at the end of an earlier one may have
    // changed the layout of the tag.
    const std::string bytes = ReadFileBytes(path);
    QZTag tag;
    ASSERT_EQ(tag.Open(W(path), 1, 1), 1);
    ASSERT_EQ(tag.SetField(7, W(longComment)), 1);
    ASSERT_EQ(tag.SetField(8, W("Changed Album")), 1);
    {
      // The limit lasts only for this inner block. The reads and the second save below need it
      // lifted again. RLIM_INFINITY stands for a case without a limit.
      ScopedFileSizeLimit limit(c.sizeLimit ? c.sizeLimit : RLIM_INFINITY);
      ASSERT_TRUE(limit.active());
      EXPECT_EQ(tag.Save(), 0) << c.what;
    }
    // Written as a comparison inside EXPECT_TRUE, so a failure prints the name of the case and not
    // the bytes of two whole files.
    EXPECT_TRUE(ReadFileBytes(path) == bytes) << c.what;
    EXPECT_EQ(Listing(dir.path()), std::set<std::string>{"song.mp3"}) << c.what;
    struct stat st;
    ASSERT_EQ(stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, c.mode) << c.what;
    // The reader shows the file as it is again.
    EXPECT_TRUE(Field(tag, 7) == "old comment") << c.what;
    EXPECT_EQ(Field(tag, 8), "Old Album") << c.what;

    // Once writing is possible, the same reader saves.
    if (c.mode == 0644) {
      // Only the album is set again. The long comment from the failed save must not come along,
      // which the check for "old comment" below confirms.
      ASSERT_EQ(tag.SetField(8, W("Changed Album")), 1);
      ASSERT_EQ(tag.Save(), 1) << c.what;
      TagLib::MPEG::File file(path.c_str(), false);
      EXPECT_EQ(U(file.tag()->album()), "Changed Album");
      EXPECT_TRUE(U(file.tag()->comment()) == "old comment");
      // Back to the original for the next case.
      ASSERT_EQ(tag.SetField(8, W("Old Album")), 1);
      ASSERT_EQ(tag.Save(), 1);
      EXPECT_TRUE(AudioPart(ReadFileBytes(path)) == AudioPart(before));
    }
  }
}

// A file shorter than an ID3v1 tag that starts with "TAG": TagLib looks for that tag 128
// bytes before the end, which lies before the start of the file.
TEST(TagReader, AShortFileStartingWithTagIsNoID3v1Tag) {
  TempDir dir;
  // Laid out like the head of an ID3v1 tag: 3 bytes of "TAG", a title field of 10 + 20 = 30 bytes,
  // then the artist from offset 33. Taking the start of the file for such a tag would give "Head
  // Title" and "Head Artist".
  std::string bytes = "TAG" + std::string("Head Title") + std::string(20, '\0') + "Head Artist";
  // 100 bytes is less than the 128 of an ID3v1 tag, so its place would be at 100 - 128 = -28.
  bytes.resize(100, '\x01');
  const std::string path = dir.write("Short Name.mp3", bytes);
  for (int writing : {0, 1}) {
    QZTag tag;
    ASSERT_EQ(tag.Open(W(path), 1, writing), 1);
    EXPECT_EQ(Field(tag, 1), "") << writing;
    EXPECT_EQ(Field(tag, 2), "Short Name") << writing;
  }
  // A save adds a tag in front and keeps every byte of the file after it.
  QZTag tag;
  ASSERT_EQ(tag.Open(W(path), 1, 1), 1);
  ASSERT_EQ(tag.SetField(2, W("Saved")), 1);
  // Both outcomes are accepted: a save, after which the old bytes are the end of the file, or a
  // refusal, after which the file is unchanged.
  if (tag.Save() == 1) {
    const std::string after = ReadFileBytes(path);
    ASSERT_GE(after.size(), bytes.size());
    EXPECT_TRUE(after.compare(after.size() - bytes.size(), bytes.size(), bytes) == 0);
  } else {
    EXPECT_TRUE(ReadFileBytes(path) == bytes);
  }
}

// The hidden copy a save works on carries the saving process's id: the next save of the file
// removes copies that ended processes left behind and keeps those of running ones.
TEST(TagWriter, ASaveRemovesCopiesThatAnEndedSaveLeftBehind) {
  TempDir dir;
  const std::string path = MakeMp3(dir, "song.mp3", RichTags());
  ASSERT_FALSE(path.empty());
  // A process id that no process has any more: a child that has ended.
  const pid_t child = fork();
  // _exit ends the child without running exit handlers or flushing buffers it shares a copy of
  // with the test program, which could print output twice.
  if (child == 0) _exit(0);
  ASSERT_GT(child, 0);
  int status = 0;
  // Until it is waited for, an ended child stays in the process table and its id still looks
  // alive, so the copy below would not count as left behind.
  ASSERT_EQ(waitpid(child, &status, 0), child);
  const std::string ended = std::to_string(child);
  // The parent of the test program is a running process other than this one, so its copy stands
  // for a save still going on elsewhere.
  const std::string running = std::to_string(getppid());
  // The form is a dot, the song's name, ".kova-save-", the process id, a dash and six characters.
  // The names in notOurs each break one part of it: the middle word, the length of the ending, the
  // digits of the id or the leading dot.
  const std::string staleCopy = ".song.mp3.kova-save-" + ended + "-a1B2c3";
  const std::string liveCopy = ".song.mp3.kova-save-" + running + "-Zz9Yy8";
  // This one also comes from an ended process but belongs to another song, so saving song.mp3
  // leaves it alone.
  const std::string otherFilesCopy = ".other.mp3.kova-save-" + ended + "-a1B2c3";
  // Names the save never makes stay too: another program's, the DJ's own, an older build's.
  const std::string notOurs[] = {".song.mp3.XKl2mn",
                                 ".song.mp3.kova-save-" + ended + "-toolong7",
                                 ".song.mp3.kova-save-x" + ended + "-a1B2c3",
                                 "song.mp3.tmp-" + ended + "-mynote",
                                 ".song.mp3.tagsave-" + ended + "-a1B2c3"};
  for (const std::string& name : {staleCopy, liveCopy, otherFilesCopy}) dir.write(name, "copy");
  for (const std::string& name : notOurs) dir.write(name, "copy");

  QZTag tag;
  ASSERT_EQ(tag.Open(W(path), 1, 1), 1);
  ASSERT_EQ(tag.SetField(8, W("Changed Album")), 1);
  ASSERT_EQ(tag.Save(), 1);
  std::set<std::string> expected = {"song.mp3", liveCopy, otherFilesCopy};
  for (const std::string& name : notOurs) expected.insert(name);
  EXPECT_EQ(Listing(dir.path()), expected);
  TagLib::MPEG::File file(path.c_str(), false);
  EXPECT_EQ(U(file.tag()->album()), "Changed Album");
}

// A song whose name is as long as the file system takes is tagged like any other: its copy's
// name stays within the limit, the new title reads back, and nothing is left beside it but a
// look-alike of the copies, while a copy that an ended save of it left is cleared.
class LongNamedSong : public testing::TestWithParam<size_t> {};

TEST_P(LongNamedSong, TakesItsTagsAndLeavesNoCopy) {
  TempDir dir;
  const std::string name = kova::test::LongFileName(GetParam(), ".mp3");
  ASSERT_EQ(name.size(), GetParam());
  const std::string path = MakeMp3(dir, name, RichTags());
  ASSERT_FALSE(path.empty());
  const long nameMax = QZFileReplacement::LongestNameIn(dir.path());
  const pid_t ended = kova::test::EndedProcessId();
  // Built by the program's own function, as a long name has to be shortened to leave room for the
  // rest. A name put together by hand here would not match what the save looks for.
  const std::string staleCopy = QZFileReplacement::TemporaryName(name, ended, "a1B2c3", nameMax);
  // The same name without its leading dot. It has to survive with its content, so the clean-up may
  // not go by a part of the name alone.
  const std::string lookAlike = staleCopy.substr(1);  // a name a person gave
  dir.write(staleCopy, "copy");
  dir.write(lookAlike, "the DJ's");

  QZTag tag;
  ASSERT_EQ(tag.Open(W(path), 1, 1), 1);
  // The music note is not in Latin-1, so the title has to be stored in a Unicode encoding to read
  // back the same.
  ASSERT_EQ(tag.SetField(2, W("Long Named Title \xE2\x99\xAA")), 1);
  EXPECT_EQ(tag.Save(), 1);
  tag.Close();

  TagLib::MPEG::File file(path.c_str(), false);
  ASSERT_TRUE(file.isValid());
  EXPECT_EQ(U(file.tag()->title()), "Long Named Title \xE2\x99\xAA");
  EXPECT_EQ(U(file.tag()->album()), "Old Album");
  EXPECT_EQ(Listing(dir.path()), (std::set<std::string>{name, lookAlike}));
  EXPECT_EQ(ReadFileBytes(dir.file(lookAlike)), "the DJ's");
}

// For a short name the copy adds 19 bytes plus the digits of the process id: a dot, the 11 of
// ".kova-save-", a dash and six characters. With the usual limit of 255, a name of 200 has room,
// 233 fits only with an id of up to three digits, 240 is over with any id, and 255 fills the limit
// by itself.
INSTANTIATE_TEST_SUITE_P(Bytes, LongNamedSong, testing::Values(200, 233, 240, 255),
                         [](const testing::TestParamInfo<size_t>& info) {
                           // gtest allows only letters, digits and underscores in these names, so
                           // the length is put behind a word.
                           return "Of" + std::to_string(info.param);
                         });

// ---- Helpers --------------------------------------------------------------------------

TEST(TagHelpers, CommentCleaning) {
  struct Case {
    const char* text;
    const char* cleaned;
  };
  // A mark is ", AG# " or "CRC : " with the 8 characters after it, 6 + 8 = 14 in all, or whatever
  // is left if the text ends sooner. Apart from marks, each full group of 8 hexadecimal digits in
  // a row is cut and a shorter rest stays: "deadbeefcafe" loses 8 of 12 and keeps "cafe".
  const Case cases[] = {
      {"Nice, AG# 0A1B2C3D", "Nice"},
      {"CRC : 12345678 ok", " ok"},
      {"ab, AG# ", "ab"},        // fewer than 14 characters left
      {"0123456789abcdef", ""},  // 16 digits: both groups go
      {"123456789", "9"},        // 9 digits keep the last
      {"deadbeefcafe", "cafe"},
      {"12345678x", "x"},
      {"ABCDEFG1", "ABCDEFG1"},          // G is no hexadecimal digit
      {"1234567 89abcdef", "1234567 "},  // a space splits the run
      {u8"\u00e9t\u00e9 ABCDEF01", u8"\u00e9t\u00e9 "},
      {"no marks", "no marks"},
      {"", ""},
  };
  for (const Case& c : cases) {
    // The cleaner changes its argument in place, so each case needs a variable of its own.
    wxString text = W(c.text);
    RemoveHexaNumbersFromString(text);
    EXPECT_EQ(U(text), c.cleaned) << c.text;
  }
}

TEST(TagHelpers, GenreIds) {
  struct Case {
    const char* text;
    int id;
    const char* trimmed;
  };
  // The ids are positions in the ID3v1 genre list, which starts at 0 with Blues. Unknown or empty
  // text must therefore give -1, as 0 would mean Blues. Case does not matter for the match. The
  // text passed in loses its outer white space whether or not a genre is found, but keeps its
  // spelling.
  const Case cases[] = {
      {"  Rock  ", 17, "Rock"},
      {"hip-hop", 7, "hip-hop"},
      {"Hip-Hop", 7, "Hip-Hop"},
      {"Blues", 0, "Blues"},
      {"\tPop\n", 13, "Pop"},
      {"rock", 17, "rock"},
      {"Not a genre", -1, "Not a genre"},
      {"", -1, ""},
      {" \t ", -1, ""},
      {u8"Caf\u00e9", -1, u8"Caf\u00e9"},
  };
  for (const Case& c : cases) {
    wxString text = W(c.text);
    EXPECT_EQ(GetGenreIdFromString(text), c.id) << c.text;
    EXPECT_EQ(U(text), c.trimmed) << c.text;
  }
}

TEST(TagHelpers, ArtistTitleCaption) {
  struct Case {
    const char* artist;
    const char* title;
    const char* caption;
  };
  // The separator appears only when both parts have text, so a missing artist or title leaves no
  // stray " - " in the caption.
  const Case cases[] = {
      {"", "", ""},
      {"", "Title", "Title"},
      {"Artist", "", "Artist"},
      {"A", "T", "A - T"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(U(composeArtistTitleString(W(c.artist), W(c.title))), c.caption);
  }
}

}  // namespace
