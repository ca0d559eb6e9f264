/*
 * Checks the texts, keys and media types that go into a track line, and that a line can be copied
 * whole. Tables of inputs and expected results drive the formatters and the choice of media type.
 * FilledLine and ExpectSameLine belong together: one sets the fields that the other compares, so a
 * field added to only one of them is not tested for copying. The media type test needs real files,
 * since an mp3 counts as karaoke when a cdg file of the same name lies beside it.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "fixtures/TempDir.h"
#include "dsp/QZDataBase.h"

namespace {

using kova::test::TempDir;

wxString W(const std::string& utf8) {
  return wxString::FromUTF8(utf8.c_str());
}

TEST(TrackLineTest, ColumnKeysInColumnOrder) {
  // The song elements in the list files expected by QZListFiles_test.cpp carry the same twelve
  // keys, in the same order, as attribute names.
  const char* const expected[] = {"numb", "arti", "titl", "bpmt", "time", "genr",
                                  "pkey", "comm", "albm", "trck", "year", "fnam"};
  for (int i = 0; i < kColumnCount; ++i) EXPECT_STREQ(CTagIDs[i], expected[i]) << i;
}

TEST(TrackLineTest, TempoText) {
  struct Case {
    float bpm;
    const char* text;
  };
  // A value below 100 gets a single zero before its one-decimal text, whatever that text's length:
  // 98.5 gives 0 and 98.5, while 0 gives 0 and 0.0.
  const Case cases[] = {
      {98.5f, "098.5"},
      {128.0f, "128.0"},
      {100.0f, "100.0"},
      {0.0f, "00.0"},
      // Below 100, but its one-decimal text is already 100.0.
      {99.99f, "0100.0"},
      {174.26f, "174.3"},
  };
  for (const Case& c : cases) EXPECT_EQ(FormatBpmText(c.bpm), c.text) << c.bpm;
}

TEST(TrackLineTest, DurationText) {
  struct Case {
    int ms;
    const char* text;
  };
  // Milliseconds are cut, not rounded, so 59999 stays at 59 seconds. Minutes run on past an hour:
  // 4000000 ms are 4000 s, or 66 minutes and 40 seconds.
  const Case cases[] = {
      {59999, "00:59"}, {60000, "01:00"}, {245000, "04:05"}, {4000000, "66:40"}, {999, "00:00"},
  };
  for (const Case& c : cases) EXPECT_EQ(FormatDurationText(c.ms), c.text) << c.ms;
}

TQZListElement FilledLine() {
  TQZListElement line;
  for (int i = 0; i < kColumnCount; ++i) line.columns[i] = wxString::Format("column %d", i);
  line.sortmark = 3;
  line.gnr1 = 17;
  line.gnr2 = 4;
  line.gnr3 = 255;
  line.mediatype = kMediaTypeKaraoke;
  line.isnew = 1;
  line.isexplicit = 1;
  line.played = 1;
  line.duration = 245000;
  line.highlight = 5;
  line.auxstr = "aux";
  line.selected = 1;
  line.extraValue = 42;
  line.extraText = "extra";
  // Counting from 1 makes each of the first bytes differ from its neighbour and from zero, so a
  // shifted or missing copy shows.
  for (int i = 0; i < kListElementPartnerSize; ++i)
    line.partner[i] = static_cast<unsigned char>(i + 1);
  return line;
}

void ExpectSameLine(const TQZListElement& a, const TQZListElement& b) {
  for (int i = 0; i < kColumnCount; ++i) EXPECT_EQ(a.columns[i], b.columns[i]) << i;
  EXPECT_EQ(a.sortmark, b.sortmark);
  EXPECT_EQ(a.gnr1, b.gnr1);
  EXPECT_EQ(a.gnr2, b.gnr2);
  EXPECT_EQ(a.gnr3, b.gnr3);
  EXPECT_EQ(a.mediatype, b.mediatype);
  EXPECT_EQ(a.isnew, b.isnew);
  EXPECT_EQ(a.isexplicit, b.isexplicit);
  EXPECT_EQ(a.played, b.played);
  EXPECT_EQ(a.duration, b.duration);
  EXPECT_EQ(a.highlight, b.highlight);
  EXPECT_EQ(a.auxstr, b.auxstr);
  EXPECT_EQ(a.selected, b.selected);
  EXPECT_EQ(a.extraValue, b.extraValue);
  EXPECT_EQ(a.extraText, b.extraText);
  // The arrays are compared by content; EXPECT_EQ on them would compare their addresses.
  EXPECT_EQ(memcmp(a.partner, b.partner, sizeof(a.partner)), 0);
}

TEST(TrackLineTest, CopiesAreCompleteAndIndependent) {
  TQZListElement original = FilledLine();
  TQZListElement constructed(original);
  // The copy constructor and the assignment are separate paths, so each makes its own copy.
  TQZListElement assigned;
  assigned = original;
  ExpectSameLine(constructed, original);
  ExpectSameLine(assigned, original);
  EXPECT_EQ(constructed.selected, 1);

  // Changing the original afterwards shows whether a copy still shares its texts or bytes.
  original.columns[kColumnTitle] = "changed";
  original.auxstr = "changed";
  original.partner[0] = 99;
  EXPECT_EQ(constructed.columns[kColumnTitle], "column 2");
  EXPECT_EQ(assigned.auxstr, "aux");
  EXPECT_EQ(assigned.partner[0], 1);
}

TEST(TrackLineTest, MediaTypeFromTheName) {
  TempDir dir;
  dir.write("Folder/Pair.mp3", "x");
  dir.write("Folder/Pair.cdg", "x");
  dir.write("Folder/Upper.MP3", "x");
  dir.write("Folder/Upper.cdg", "x");
  dir.write("Folder/Alone.mp3", "x");
  dir.write("Folder/Shout.mp3", "x");
  dir.write("Folder/Shout.CDG", "x");
  // Replacing every mp3 in this path would lead to the existing odd.cdg.d/song.cdg and wrongly
  // give karaoke.
  dir.write("Folder/odd.mp3.d/song.mp3", "x");
  dir.write("Folder/odd.cdg.d/song.cdg", "x");
  struct Case {
    std::string path;
    int type;
  };
  const Case cases[] = {
      {"clip.MOV", kMediaTypeVideo},
      {"movie.vob", kMediaTypeVideo},
      {"/a/b.mkv", kMediaTypeVideo},
      {"song.mpeg", kMediaTypeVideo},
      {"mp4", kMediaTypeVideo},  // the ending alone counts, no dot needed
      {"karaoke.ZIP", kMediaTypeKaraoke},
      {dir.file("Folder/Pair.mp3"), kMediaTypeKaraoke},
      {dir.file("Folder/Upper.MP3"), kMediaTypeKaraoke},
      {dir.file("Folder/Alone.mp3"), kMediaTypeAudio},
      {dir.file("Folder/Shout.mp3"), kMediaTypeKaraoke},  // the picture's extension in upper case
      {dir.file("Folder/odd.mp3.d/song.mp3"), kMediaTypeAudio},  // only the extension changes
      {dir.file("folder/Pair.mp3"), kMediaTypeAudio},            // folder names keep their case
      {"track.wav", kMediaTypeAudio},
      {"track.flac", kMediaTypeAudio},
      {"", kMediaTypeAudio},
  };
  for (const Case& c : cases) EXPECT_EQ(getFileMediaType(W(c.path)), c.type) << c.path;
}

}  // namespace
