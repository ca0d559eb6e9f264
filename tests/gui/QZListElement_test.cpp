#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "fixtures/Signals.h"
#include "fixtures/TempDir.h"
#include "gui/QZDataBase.h"

namespace {

using kova::test::MakeSine;
using kova::test::Signal;
using kova::test::TempDir;
using kova::test::WriteWav;

wxString W(const std::string& utf8) {
  return wxString::FromUTF8(utf8.c_str());
}

TEST(TrackLineTest, ColumnKeysInColumnOrder) {
  const char* const expected[] = {"numb", "arti", "titl", "bpmt", "time", "genr",
                                  "pkey", "comm", "albm", "trck", "year", "fnam"};
  for (int i = 0; i < kColumnCount; ++i) EXPECT_STREQ(CTagIDs[i], expected[i]) << i;
}

TEST(TrackLineTest, TempoText) {
  struct Case {
    float bpm;
    const char* text;
  };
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
  EXPECT_EQ(memcmp(a.partner, b.partner, sizeof(a.partner)), 0);
}

TEST(TrackLineTest, CopiesAreCompleteAndIndependent) {
  TQZListElement original = FilledLine();
  TQZListElement constructed(original);
  TQZListElement assigned;
  assigned = original;
  ExpectSameLine(constructed, original);
  ExpectSameLine(assigned, original);
  EXPECT_EQ(constructed.selected, 1);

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
      {dir.file("folder/Pair.mp3"), kMediaTypeAudio},  // folder names keep their case
      {"track.wav", kMediaTypeAudio},
      {"track.flac", kMediaTypeAudio},
      {"", kMediaTypeAudio},
  };
  for (const Case& c : cases) EXPECT_EQ(getFileMediaType(W(c.path)), c.type) << c.path;
}

TEST(TrackLineTest, DetailsFromAWavFile) {
  TempDir dir;
  struct Case {
    std::string name;
    double seconds;
    int rate;
    int channels;
    int durationMs;
    const char* text;
  };
  const Case cases[] = {
      {"Artist - Title.wav", 2.5, 44100, 2, 2500, "00:02"},
      {u8"caf\u00e9 48k.wav", 3.0, 48000, 2, 3000, "00:03"},
      {"long mono.wav", 61.5, 8000, 1, 61500, "01:01"},
  };
  for (const Case& c : cases) {
    const std::string path = dir.file(c.name);
    ASSERT_TRUE(WriteWav(path, MakeSine(441.0, c.seconds, 0.5, c.rate, c.channels)));
    TQZListElement line = FilledLine();
    ASSERT_TRUE(getListElementDetailsFromFile(W(path), &line, 1, nullptr)) << c.name;
    EXPECT_EQ(line.columns[kColumnFileName], W(path));
    EXPECT_EQ(line.duration, c.durationMs) << c.name;
    EXPECT_EQ(line.columns[kColumnTime], c.text) << c.name;
    EXPECT_EQ(line.mediatype, kMediaTypeAudio);
    // Everything else is what a new line holds.
    for (int i = 0; i < kColumnCount; ++i) {
      if (i != kColumnFileName && i != kColumnTime) {
        EXPECT_TRUE(line.columns[i].empty()) << i;
      }
    }
    EXPECT_EQ(line.sortmark, 0);
    EXPECT_EQ(line.gnr1, -1);
    EXPECT_EQ(line.gnr2, -1);
    EXPECT_EQ(line.gnr3, -1);
    EXPECT_EQ(line.isnew, 0);
    EXPECT_EQ(line.isexplicit, 0);
    EXPECT_EQ(line.played, 0);
    EXPECT_EQ(line.highlight, -1);
    EXPECT_TRUE(line.auxstr.empty());
    EXPECT_EQ(line.selected, 0);
    EXPECT_EQ(line.extraValue, -1);
    EXPECT_TRUE(line.extraText.empty());
    for (unsigned char b : line.partner) EXPECT_EQ(b, 0);
  }
}

TEST(TrackLineTest, DetailsOfAKaraokePairNameTheMediaType) {
  TempDir dir;
  const std::string path = dir.file("Singer - Song.mp3");
  // A WAV under an ".mp3" name still opens through the codec front end.
  ASSERT_TRUE(WriteWav(path, MakeSine(441.0, 1.0)));
  dir.write("Singer - Song.cdg", std::string(96, '\0'));
  TQZListElement line;
  ASSERT_TRUE(getListElementDetailsFromFile(W(path), &line, 1, nullptr));
  EXPECT_EQ(line.mediatype, kMediaTypeKaraoke);
  EXPECT_EQ(line.duration, 1000);
}

TEST(TrackLineTest, NoDetailsWithoutAPlayableFile) {
  TempDir dir;
  const std::string garbage = dir.write("garbage.wav", std::string(5000, 'g'));
  const std::string empty = dir.write("empty.mp3", "");
  const std::string paths[] = {dir.file("missing.wav"), garbage, empty, dir.path(), "---$"};
  for (const std::string& path : paths) {
    TQZListElement line = FilledLine();
    EXPECT_FALSE(getListElementDetailsFromFile(W(path), &line, 1, nullptr)) << path;
    ExpectSameLine(line, FilledLine());
  }
  const std::string good = dir.file("good.wav");
  ASSERT_TRUE(WriteWav(good, MakeSine(441.0, 0.5)));
  EXPECT_FALSE(getListElementDetailsFromFile(W(good), nullptr, 1, nullptr));
}

}  // namespace
