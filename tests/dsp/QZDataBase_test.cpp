#include "dsp/QZDataBase.h"

#include <gtest/gtest.h>
#include <sys/resource.h>

#include <atomic>
#include <climits>
#include <csignal>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "common/QZStore.h"
#include "common/QZFileSystem.h"
#include "common/QZXmlUtils.h"
#include "fixtures/CaptureStdout.h"
#include "fixtures/ScriptedUiHooks.h"
#include "fixtures/TempDir.h"
#include "platform/UiHooks.h"

namespace {

using kova::test::ReadFileBytes;
using kova::test::TempDir;

const std::string kHeader =
    "\xEF\xBB\xBF<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\" ?>\n"
    "<songdatabase version=\"100\">\n";
const std::string kFooter = "</songdatabase>\n";

wxString W(const std::string& utf8) {
  return wxString::FromUTF8(utf8.c_str());
}

// Every test starts without a database and leaves none behind, whatever it did.
class SongDatabaseTest : public ::testing::Test {
 protected:
  void SetUp() override { DeinitSongDatabase(W(dir.file("leftover.twx"))); }
  void TearDown() override { DeinitSongDatabase(W(dir.file("leftover.twx"))); }

  std::string DbPath() const { return dir.file("db.twx"); }
  int Init() { return InitSongDatabase(W(DbPath())); }
  int Deinit() { return DeinitSongDatabase(W(DbPath())); }
  TQZDatabaseItem Found(const std::string& name) {
    TQZDatabaseItem item;
    ResetDatabaseItem(item);
    item.name = L"not found";
    EXPECT_EQ(FindSongInDatabase(W(name), item), 1) << name;
    return item;
  }

  TempDir dir;
};

TQZDatabaseItem FullItem(const std::string& name) {
  TQZDatabaseItem item;
  ResetDatabaseItem(item);
  item.name = W(name);
  item.duration = 245000;
  item.pitch_key = 13;
  item.bpm = 128.0f;
  item.pgain = -3.25f;
  item.pgain_present = 1;
  item.ugain = 1.5f;
  item.ugain_present = 1;
  item.eql = 0.5f;
  item.eqm = -0.25f;
  item.eqh = 1.0f;
  item.currentcue = 2;
  item.cues[0] = 44100;
  item.cues[4] = 88200;
  item.cue_in = 1000;
  item.cue_out = 9000000;
  item.loops[0] = {44100, 88200};
  item.loops[2] = {0, 5};  // an in of 0 is not a loop: not written
  item.loops[4] = {1, -1};
  return item;
}

void ExpectSameItem(const TQZDatabaseItem& a, const TQZDatabaseItem& b) {
  EXPECT_EQ(a.name, b.name);
  EXPECT_EQ(a.duration, b.duration);
  EXPECT_EQ(a.pitch_key, b.pitch_key);
  EXPECT_FLOAT_EQ(a.bpm, b.bpm);
  EXPECT_FLOAT_EQ(a.pgain, b.pgain);
  EXPECT_EQ(a.pgain_present, b.pgain_present);
  EXPECT_FLOAT_EQ(a.ugain, b.ugain);
  EXPECT_EQ(a.ugain_present, b.ugain_present);
  EXPECT_FLOAT_EQ(a.eql, b.eql);
  EXPECT_FLOAT_EQ(a.eqm, b.eqm);
  EXPECT_FLOAT_EQ(a.eqh, b.eqh);
  EXPECT_EQ(a.currentcue, b.currentcue);
  for (int i = 0; i < kDatabaseCueCount; ++i) EXPECT_EQ(a.cues[i], b.cues[i]) << "cue " << i;
  EXPECT_EQ(a.cue_in, b.cue_in);
  EXPECT_EQ(a.cue_out, b.cue_out);
  for (int i = 0; i < kDatabaseLoopCount; ++i) {
    EXPECT_EQ(a.loops[i].in, b.loops[i].in) << "loop " << i;
    EXPECT_EQ(a.loops[i].out, b.loops[i].out) << "loop " << i;
  }
}

TEST_F(SongDatabaseTest, ResetClearsEveryFieldAndUnsetsTheLoops) {
  TQZDatabaseItem item = FullItem("x.mp3");
  for (int i = 0; i < kDatabaseCueCount; ++i) item.cues[i] = 7;
  ResetDatabaseItem(item);
  EXPECT_TRUE(item.name.empty());
  EXPECT_EQ(item.duration, 0);
  EXPECT_EQ(item.pitch_key, 0);
  EXPECT_EQ(item.bpm, 0.0f);
  EXPECT_EQ(item.pgain, 0.0f);
  EXPECT_EQ(item.pgain_present, 0);
  EXPECT_EQ(item.ugain, 0.0f);
  EXPECT_EQ(item.ugain_present, 0);
  EXPECT_EQ(item.eql, 0.0f);
  EXPECT_EQ(item.eqm, 0.0f);
  EXPECT_EQ(item.eqh, 0.0f);
  EXPECT_EQ(item.currentcue, 0);
  for (int cue : item.cues) EXPECT_EQ(cue, 0);
  EXPECT_EQ(item.cue_in, 0);
  EXPECT_EQ(item.cue_out, 0);
  for (const TQZDatabaseLoop& loop : item.loops) {
    EXPECT_EQ(loop.in, -1);
    EXPECT_EQ(loop.out, -1);
  }
}

TEST_F(SongDatabaseTest, WithoutDatabaseNothingIsFoundOrStored) {
  TQZDatabaseItem item = FullItem("a.mp3");
  EXPECT_EQ(AddOrUpdateSongInDatabase(item), 0);
  TQZDatabaseItem out = FullItem("untouched");
  EXPECT_EQ(FindSongInDatabase("a.mp3", out), 0);
  EXPECT_EQ(out.name, L"untouched");
  EXPECT_EQ(ClearDatabase(), 0);
  EXPECT_EQ(Deinit(), 0);
  EXPECT_FALSE(std::filesystem::exists(DbPath()));

  // After shut-down the database is gone again.
  EXPECT_EQ(Init(), 0);
  EXPECT_EQ(AddOrUpdateSongInDatabase(item), 1);
  EXPECT_EQ(Deinit(), 1);
  EXPECT_EQ(FindSongInDatabase("a.mp3", out), 0);
  EXPECT_EQ(AddOrUpdateSongInDatabase(item), 0);
}

TEST_F(SongDatabaseTest, FindCopiesEveryFieldAndComparesNamesExactly) {
  ASSERT_EQ(Init(), 0);  // no file yet
  TQZDatabaseItem stored = FullItem("Song.mp3");
  ASSERT_EQ(AddOrUpdateSongInDatabase(stored), 1);
  ExpectSameItem(Found("Song.mp3"), stored);

  TQZDatabaseItem out = FullItem("untouched");
  EXPECT_EQ(FindSongInDatabase("song.mp3", out), 0);
  EXPECT_EQ(FindSongInDatabase("Song.mp3 ", out), 0);
  EXPECT_EQ(out.name, L"untouched");

  // Storing again under the same name replaces the song.
  stored.bpm = 90.0f;
  stored.cues[9] = 5;
  ASSERT_EQ(AddOrUpdateSongInDatabase(stored), 1);
  ExpectSameItem(Found("Song.mp3"), stored);

  // The caller's copy is its own.
  stored.duration = 1;
  EXPECT_EQ(Found("Song.mp3").duration, 245000);
}

TEST_F(SongDatabaseTest, WritesTheExactFile) {
  ASSERT_EQ(Init(), 0);
  TQZDatabaseItem full = FullItem("Alpha - One.mp3");
  TQZDatabaseItem empty;
  ResetDatabaseItem(empty);
  empty.name = L"Beta.wav";
  TQZDatabaseItem odd;
  ResetDatabaseItem(odd);
  odd.name = W("Tom & \"Jerry\" <live>\tit's caf\xC3\xA9\x01.mp3");
  odd.bpm = 99.99f;
  odd.duration = 1;
  odd.currentcue = 19;
  odd.cues[9] = 1;
  odd.cue_out = -1;
  odd.pitch_key = 24;
  for (TQZDatabaseItem* item : {&odd, &empty, &full})
    ASSERT_EQ(AddOrUpdateSongInDatabase(*item), 1);
  ASSERT_EQ(Deinit(), 1);

  const std::string expected =
      kHeader +
      "<song name=\"Alpha - One.mp3\" bpm=\"128.0000\" duration_ms=\"245000\" pgain=\"-3.2500\" "
      "ugain=\"1.5000\" eql=\"0.5000\" eqm=\"-0.2500\" eqh=\"1.0000\" currentcue=\"3\" cue1=\"44100\" "
      "cue5=\"88200\" cue_in=\"1000\" cue_out=\"9000000\" loop1_in=\"44100\" loop1_out=\"88200\" "
      "loop5_in=\"1\" loop5_out=\"-1\" pitch_key=\"13\" />\n"
      "<song name=\"Beta.wav\" bpm=\"0.0000\" duration_ms=\"0\" eql=\"0.0000\" eqm=\"0.0000\" "
      "eqh=\"0.0000\" currentcue=\"1\" cue_in=\"0\" cue_out=\"0\" pitch_key=\"0\" />\n"
      // The control character is kept as the private-use character of its byte (U+100001),
      // so the name still finds its song after a restart.
      "<song name=\"Tom &amp; &quot;Jerry&quot; &lt;live&gt;&#x09;it&#39;s "
      "caf\xC3\xA9\xF4\x80\x80\x81.mp3\" "
      "bpm=\"99.9900\" duration_ms=\"1\" eql=\"0.0000\" eqm=\"0.0000\" eqh=\"0.0000\" "
      "currentcue=\"20\" cue10=\"1\" cue_in=\"0\" cue_out=\"-1\" pitch_key=\"24\" />\n" +
      kFooter;
  EXPECT_EQ(ReadFileBytes(DbPath()), expected);
  EXPECT_FALSE(std::filesystem::exists(DbPath() + ".tmp"));
}

TEST_F(SongDatabaseTest, EmptyDatabaseThatWasLoadedIsWrittenEmpty) {
  dir.write("db.twx", kHeader + kFooter);
  ASSERT_EQ(Init(), 1);
  ASSERT_EQ(Deinit(), 1);
  EXPECT_EQ(ReadFileBytes(DbPath()), kHeader + kFooter);
}

TEST_F(SongDatabaseTest, RoundTripKeepsEveryFieldAndTheSameBytes) {
  ASSERT_EQ(Init(), 0);
  std::vector<TQZDatabaseItem> items;
  items.push_back(FullItem("one.mp3"));
  items.push_back(FullItem(u8"zwei \u00fc\u4e2d.flac"));
  items.back().pgain_present = 0;
  items.back().pgain = 0.0f;
  items.back().currentcue = 19;
  items.back().cue_out = -1;
  items.back().pitch_key = 0;
  for (TQZDatabaseItem& item : items) ASSERT_EQ(AddOrUpdateSongInDatabase(item), 1);
  ASSERT_EQ(Deinit(), 1);
  const std::string firstFile = ReadFileBytes(DbPath());

  ASSERT_EQ(Init(), 1);
  // The loop with in 0 was not written and reads back unset.
  for (TQZDatabaseItem& item : items) item.loops[2] = {-1, -1};
  for (const TQZDatabaseItem& item : items) {
    ExpectSameItem(Found(std::string(wxString(item.name).utf8_str())), item);
  }
  // A loaded database is written again at shut-down, to the same bytes.
  ASSERT_EQ(Deinit(), 1);
  EXPECT_EQ(ReadFileBytes(DbPath()), firstFile);
}

// Songs are found by their file names, which may hold any bytes: an encoded surrogate, a
// control character or a byte that is not UTF-8 must neither spoil the file (the next
// start would keep it aside and lose every song) nor find another song's entry.
TEST_F(SongDatabaseTest, FileNamesOfAnyBytesReadBack) {
  ASSERT_EQ(Init(), 0);
  const std::vector<std::string> names = {"a\xED\xA0\x80.wav", "bell\x07\x1F.mp3",
                                          "Caf\xE9\x01.flac", "plain.mp3"};
  std::vector<TQZDatabaseItem> items;
  for (const std::string& bytes : names) {
    items.push_back(FullItem("x"));
    items.back().name = PathFromFileSystemBytes(bytes).ToStdWstring();
    ASSERT_EQ(AddOrUpdateSongInDatabase(items.back()), 1);
  }
  ASSERT_EQ(Deinit(), 1);
  ASSERT_EQ(Init(), 1) << ReadFileBytes(DbPath());
  for (TQZDatabaseItem& item : items) {
    item.loops[2] = {-1, -1};
    TQZDatabaseItem found;
    ResetDatabaseItem(found);
    ASSERT_EQ(FindSongInDatabase(wxString(item.name), found), 1);
    ExpectSameItem(found, item);
  }
  TQZDatabaseItem other;
  EXPECT_EQ(FindSongInDatabase(PathFromFileSystemBytes("bell  .mp3"), other), 0);
}

// Each field at the values the program itself stores, its edges included: what was
// written reads back field for field, and writing it again gives the same bytes.
TEST_F(SongDatabaseTest, EveryFieldReadsBackAsWritten) {
  std::vector<TQZDatabaseItem> items;
  auto add = [&](const std::string& name, auto change) {
    TQZDatabaseItem item;
    ResetDatabaseItem(item);
    item.name = W(name);
    change(item);
    items.push_back(item);
  };
  for (int duration : {0, -1, 1, 59999, INT_MAX}) {
    add("duration" + std::to_string(duration), [&](TQZDatabaseItem& i) { i.duration = duration; });
  }
  for (int key : {0, -1, 1, 24}) {
    add("key" + std::to_string(key), [&](TQZDatabaseItem& i) { i.pitch_key = key; });
  }
  for (float bpm : {0.0f, 10.0f, 127.9375f, 999.0f}) {
    add("bpm" + std::to_string(bpm), [&](TQZDatabaseItem& i) { i.bpm = bpm; });
  }
  add("gain", [](TQZDatabaseItem& i) {
    i.pgain = -12.5f;
    i.pgain_present = 1;
    i.eql = -1.0f;
    i.eqm = 0.0625f;
    i.eqh = 2.0f;
  });
  add("gain0", [](TQZDatabaseItem& i) { i.pgain_present = 1; });
  add("djgain", [](TQZDatabaseItem& i) {
    i.ugain = 2.5f;
    i.ugain_present = 1;
  });
  add("djgain0", [](TQZDatabaseItem& i) {
    i.pgain = 3.6f;
    i.pgain_present = 1;
    i.ugain_present = 1;
  });
  for (int cue : {0, 19}) {
    add("currentcue" + std::to_string(cue), [&](TQZDatabaseItem& i) { i.currentcue = cue; });
  }
  add("cues", [](TQZDatabaseItem& i) {
    for (int c = 0; c < kDatabaseCueCount; c += 2) i.cues[c] = c == 0 ? 1 : INT_MAX - c;
    i.cue_in = 1;
    i.cue_out = 0;
  });
  add("cueout", [](TQZDatabaseItem& i) {
    i.cue_in = INT_MAX;
    i.cue_out = -1;
  });
  add("loops", [](TQZDatabaseItem& i) {
    i.loops[0] = {1, -1};
    i.loops[1] = {44100, 88200};
    i.loops[kDatabaseLoopCount - 1] = {INT_MAX, INT_MAX};
  });

  ASSERT_EQ(Init(), 0);
  for (TQZDatabaseItem& item : items) ASSERT_EQ(AddOrUpdateSongInDatabase(item), 1);
  ASSERT_EQ(Deinit(), 1);
  const std::string written = ReadFileBytes(DbPath());
  ASSERT_EQ(Init(), 1);
  for (const TQZDatabaseItem& item : items) {
    SCOPED_TRACE(std::string(wxString(item.name).utf8_str()));
    ExpectSameItem(Found(std::string(wxString(item.name).utf8_str())), item);
  }
  ASSERT_EQ(Deinit(), 1);
  EXPECT_EQ(ReadFileBytes(DbPath()), written);
}

TEST_F(SongDatabaseTest, ReaderDefaultsAndLegacyFields) {
  dir.write("db.twx",
            kHeader +
                // Only a name: every default.
                "<song name=\"bare.mp3\" />\n"
                // Attributes in any order, unknown ones ignored, leading numbers read.
                "<song pitch_key=\"7\" colour=\"red\" cue_in=\"-5\" cue3=\"-7\" cue4=\"12abc\" "
                "currentcue=\"21\" loop2_out=\"300\" loop2_in=\"200\" cue_out=\"-1\" "
                "pgain=\"-1.5\" name=\"mixed.mp3\" bpm=\"120.5\" duration_ms=\"1000\" "
                "duration=\"12\" eqh=\"2\" />\n"
                "<song name=\"cue20.mp3\" currentcue=\"20\" />\n"
                "<song name=\"cue0.mp3\" currentcue=\"0\" />\n"
                // Songs without a name are skipped; other elements are ignored.
                "<song bpm=\"120\" duration_ms=\"5\" />\n"
                "<other name=\"other.mp3\" />\n"
                // A later song of the same name replaces the earlier one.
                "<song name=\"twice.mp3\" bpm=\"100\" />\n"
                "<song name=\"twice.mp3\" bpm=\"140\" />\n" +
                kFooter);
  ASSERT_EQ(Init(), 1);

  const TQZDatabaseItem bare = Found("bare.mp3");
  EXPECT_EQ(bare.bpm, 0.0f);
  EXPECT_EQ(bare.duration, -1);
  EXPECT_EQ(bare.pgain_present, 0);
  EXPECT_EQ(bare.pgain, 0.0f);
  EXPECT_EQ(bare.ugain_present, 0) << "a song the DJ never touched has no gain of the DJ's";
  EXPECT_EQ(bare.eql, 0.0f);
  EXPECT_EQ(bare.currentcue, 0);
  for (int cue : bare.cues) EXPECT_EQ(cue, 0);
  EXPECT_EQ(bare.cue_in, 0);
  EXPECT_EQ(bare.cue_out, -1);
  for (const TQZDatabaseLoop& loop : bare.loops) {
    EXPECT_EQ(loop.in, -1);
    EXPECT_EQ(loop.out, -1);
  }
  EXPECT_EQ(bare.pitch_key, -1);

  const TQZDatabaseItem mixed = Found("mixed.mp3");
  EXPECT_EQ(mixed.pitch_key, 7);
  EXPECT_EQ(mixed.cue_in, 0);
  EXPECT_EQ(mixed.cues[2], 0);
  EXPECT_EQ(mixed.cues[3], 12);
  EXPECT_EQ(mixed.currentcue, 0);
  EXPECT_EQ(mixed.loops[1].in, 200);
  EXPECT_EQ(mixed.loops[1].out, 300);
  EXPECT_EQ(mixed.cue_out, -1);
  EXPECT_EQ(mixed.pgain_present, 1);
  EXPECT_FLOAT_EQ(mixed.pgain, -1.5f);
  EXPECT_FLOAT_EQ(mixed.bpm, 120.5f);
  EXPECT_EQ(mixed.duration, 1000);
  EXPECT_FLOAT_EQ(mixed.eqh, 2.0f);

  EXPECT_EQ(Found("cue20.mp3").currentcue, 19);
  EXPECT_EQ(Found("cue0.mp3").currentcue, 0);
  EXPECT_FLOAT_EQ(Found("twice.mp3").bpm, 140.0f);
  TQZDatabaseItem out;
  EXPECT_EQ(FindSongInDatabase("", out), 0);
  EXPECT_EQ(FindSongInDatabase("other.mp3", out), 0);
}

TEST_F(SongDatabaseTest, DurationFromMillisecondsOrLegacySeconds) {
  struct Case {
    const char* attributes;
    int duration;
  };
  const Case cases[] = {
      {"duration_ms=\"1500\"", 1500},
      {"duration_ms=\"1500\" duration=\"9\"", 1500},
      {"duration=\"245\"", 245000},
      {"duration_ms=\"0\" duration=\"245\"", 245000},
      {"duration_ms=\"-4\" duration=\"3\"", 3000},
      // Milliseconds without the older seconds are taken as written.
      {"duration_ms=\"0\"", 0},
      {"duration_ms=\"-1\"", -1},
      {"duration_ms=\"-7\"", -7},
      {"duration=\"0\"", 0},
      {"duration=\"-3\"", -3000},
      {"", -1},
      // Seconds beyond what milliseconds can hold stop at the largest duration.
      {"duration=\"3000000\"", INT_MAX},
      {"duration=\"-3000000\"", INT_MIN},
  };
  std::string body;
  for (size_t i = 0; i < sizeof(cases) / sizeof(cases[0]); ++i) {
    body += "<song name=\"s" + std::to_string(i) + "\" " + cases[i].attributes + " />\n";
  }
  dir.write("db.twx", kHeader + body + kFooter);
  ASSERT_EQ(Init(), 1);
  for (size_t i = 0; i < sizeof(cases) / sizeof(cases[0]); ++i) {
    EXPECT_EQ(Found("s" + std::to_string(i)).duration, cases[i].duration) << cases[i].attributes;
  }
}

TEST_F(SongDatabaseTest, TempoOutsideTheSaneRangeIsUnknown) {
  struct Case {
    const char* text;
    float bpm;
  };
  const Case cases[] = {
      {"9.99", 0.0f}, {"10", 10.0f}, {"128.25", 128.25f}, {"999", 999.0f}, {"999.5", 0.0f},
      {"-120", 0.0f}, {"nan", 0.0f}, {"inf", 0.0f},       {"1e30", 0.0f},  {"0", 0.0f},
  };
  std::string body;
  for (size_t i = 0; i < sizeof(cases) / sizeof(cases[0]); ++i) {
    body += "<song name=\"f" + std::to_string(i) + "\" bpm=\"" + cases[i].text +
            "\" eql=\"nan\" pgain=\"-inf\" />\n";
  }
  dir.write("db.twx", kHeader + body + kFooter);
  ASSERT_EQ(Init(), 1);
  for (size_t i = 0; i < sizeof(cases) / sizeof(cases[0]); ++i) {
    const TQZDatabaseItem item = Found("f" + std::to_string(i));
    EXPECT_EQ(item.bpm, cases[i].bpm) << cases[i].text;
    // Other numbers that are not numbers read as 0 too.
    EXPECT_EQ(item.eql, 0.0f);
    EXPECT_EQ(item.pgain, 0.0f);
    EXPECT_EQ(item.pgain_present, 1);
  }

  // A tempo stored by a caller is reported the same way.
  const float stored[] = {5.0f, 5000.0f, 128.0f};
  const float reported[] = {0.0f, 0.0f, 128.0f};
  for (int i = 0; i < 3; ++i) {
    TQZDatabaseItem item;
    ResetDatabaseItem(item);
    item.name = L"stored.mp3";
    item.bpm = stored[i];
    ASSERT_EQ(AddOrUpdateSongInDatabase(item), 1);
    EXPECT_EQ(Found("stored.mp3").bpm, reported[i]) << stored[i];
  }
}

TEST_F(SongDatabaseTest, AFileThatDoesNotLoadIsKeptAsideAndNeverWrittenOver) {
  const struct {
    const char* label;
    std::string content;
  } broken[] = {
      {"not xml", "this is not xml"},
      {"cut short mid-line", kHeader + "<song name=\"a.mp3\" bpm=\"128.0000\" />\n<song name=\"cu"},
      {"a Latin-1 byte in a name",
       kHeader + "<song name=\"a.mp3\" />\n<song name=\"caf\xE9.mp3\" />\n" + kFooter},
      {"another root",
       "<?xml version=\"1.0\"?>\n<songs version=\"100\"><song name=\"a.mp3\" /></songs>\n"},
      {"empty", ""},
  };
  {
    // Stores that earlier tests kept aside are told of here, not counted below.
    kova::test::ScriptedUiHooks earlier;
    ShowStoreNotices();
  }
  kova::test::ScriptedUiHooks hooks;
  int copies = 0;
  for (const auto& c : broken) {
    SCOPED_TRACE(c.label);
    dir.write("db.twx", c.content);
    const std::string printed = kova::test::StdoutOf([&] { EXPECT_EQ(Init(), 0); });
    const std::string kept = DbPath() + ".damaged-" + std::to_string(++copies);
    EXPECT_NE(printed.find("kept as '" + kept + "'"), std::string::npos) << printed;
    TQZDatabaseItem out;
    EXPECT_EQ(FindSongInDatabase("a.mp3", out), 0);
    // This run's songs go to a new file; the old one stays as it was under its new name.
    TQZDatabaseItem item = FullItem("new.mp3");
    ASSERT_EQ(AddOrUpdateSongInDatabase(item), 1);
    EXPECT_EQ(Deinit(), 1);
    EXPECT_EQ(ReadFileBytes(kept), c.content);
    ASSERT_EQ(Init(), 1);
    EXPECT_EQ(Found("new.mp3").duration, item.duration);
    EXPECT_EQ(FindSongInDatabase("a.mp3", out), 0);
    EXPECT_EQ(Deinit(), 1);
  }
  // Every copy is still there, and the user is told of each once the interface asks.
  for (int i = 0; i < copies; ++i) {
    EXPECT_EQ(ReadFileBytes(DbPath() + ".damaged-" + std::to_string(i + 1)), broken[i].content);
  }
  EXPECT_EQ(ShowStoreNotices(), copies);
  EXPECT_EQ(hooks.MessageBoxCalls().size(), static_cast<size_t>(copies));

  // A missing file is not created by a run that stored nothing, and nothing is kept aside.
  std::filesystem::remove(DbPath());
  EXPECT_EQ(Init(), 0);
  EXPECT_EQ(Deinit(), 1);
  EXPECT_FALSE(std::filesystem::exists(DbPath()));
  EXPECT_FALSE(std::filesystem::exists(DbPath() + ".damaged-" + std::to_string(copies + 1)));
  EXPECT_EQ(ShowStoreNotices(), 0);
}

TEST_F(SongDatabaseTest, ClearingEmptiesTheDatabaseAndCountsAsAChange) {
  dir.write("db.twx", "not a database");
  ASSERT_EQ(Init(), 0);
  EXPECT_EQ(ClearDatabase(), 1);
  EXPECT_EQ(Deinit(), 1);
  EXPECT_EQ(ReadFileBytes(DbPath()), kHeader + kFooter);

  ASSERT_EQ(Init(), 1);
  TQZDatabaseItem item = FullItem("a.mp3");
  ASSERT_EQ(AddOrUpdateSongInDatabase(item), 1);
  EXPECT_EQ(ClearDatabase(), 1);
  TQZDatabaseItem out;
  EXPECT_EQ(FindSongInDatabase("a.mp3", out), 0);
  // The database still exists after clearing.
  EXPECT_EQ(AddOrUpdateSongInDatabase(item), 1);
  EXPECT_EQ(FindSongInDatabase("a.mp3", out), 1);
}

TEST_F(SongDatabaseTest, FailedWriteKeepsTheOldFileAndReportsFailure) {
  TQZDatabaseItem first = FullItem("first.mp3");
  ASSERT_EQ(Init(), 0);
  ASSERT_EQ(AddOrUpdateSongInDatabase(first), 1);
  ASSERT_EQ(Deinit(), 1);
  const std::string old = ReadFileBytes(DbPath());
  ASSERT_FALSE(old.empty());

  // A file size limit stands in for a full disk: the write stops half way.
  ASSERT_EQ(Init(), 1);
  for (int i = 0; i < 200; ++i) {
    TQZDatabaseItem item = FullItem(std::string(100, 'n') + std::to_string(i));
    ASSERT_EQ(AddOrUpdateSongInDatabase(item), 1);
  }
  int result;
  {
    kova::test::ScopedFileSizeLimit limit(4096);
    ASSERT_TRUE(limit.active());
    result = Deinit();
  }
  EXPECT_EQ(result, 0);
  EXPECT_EQ(ReadFileBytes(DbPath()), old);
  for (const auto& entry : std::filesystem::directory_iterator(dir.path())) {
    EXPECT_EQ(entry.path().filename().string().find(".tmp"), std::string::npos)
        << "left behind: " << entry.path();
  }

  // A temporary file that cannot be made (the folder takes no new file) fails the same way.
  ASSERT_EQ(Init(), 1);
  ASSERT_EQ(AddOrUpdateSongInDatabase(first), 1);
  {
    kova::test::UnwritableFolder locked(dir.path());
    ASSERT_TRUE(locked.active());
    EXPECT_EQ(Deinit(), 0);
  }
  EXPECT_EQ(ReadFileBytes(DbPath()), old);

  // A folder that does not exist cannot take the file.
  ASSERT_EQ(Init(), 1);
  ASSERT_EQ(AddOrUpdateSongInDatabase(first), 1);
  EXPECT_EQ(DeinitSongDatabase(W(dir.file("no/such/folder/db.twx"))), 0);
  EXPECT_FALSE(std::filesystem::exists(dir.file("no")));
}

// A damaged database whose every kept-aside name is taken stays as it is: the songs
// analysed in this run never replace the tempo, cue points and loops of every other song.
TEST_F(SongDatabaseTest, ADamagedFileThatCannotBeKeptAsideIsNeverWrittenOver) {
  kova::test::ScriptedUiHooks hooks;
  ShowStoreNotices();
  QZStore::TakeNotSaved();
  const std::string damaged =
      "\xEF\xBB\xBF<?xml version=\"1.0\"?>\n<songdatabase version=\"100\">\n"
      "<song name=\"a.mp3\" bpm=\"128.0000\" cue1=\"4410\" ";
  dir.write("db.twx", damaged);
  for (int n = 1; n <= 1000; ++n) dir.write("db.twx.damaged-" + std::to_string(n), "");
  EXPECT_EQ(Init(), 0);
  TQZDatabaseItem analysed = FullItem("new.mp3");
  ASSERT_EQ(AddOrUpdateSongInDatabase(analysed), 1);
  EXPECT_EQ(Deinit(), 0);
  EXPECT_EQ(ReadFileBytes(DbPath()), damaged);
  EXPECT_EQ(ShowStoreNotices(), 1) << "the DJ is told the file stays as it is";
  EXPECT_EQ(QZStore::TakeNotSaved(), std::vector<std::string>{DbPath()});
}

TEST_F(SongDatabaseTest, TwoThreadsFindAndStoreAtTheSameTime) {
  ASSERT_EQ(Init(), 0);
  constexpr int kSongs = 1500;
  std::atomic<int> mismatches{0};
  // Each thread stores its own songs, reads the other thread's and rewrites one shared
  // song; every record read must be one that some thread stored whole.
  auto work = [&](int thread) {
    for (int i = 0; i < kSongs; ++i) {
      TQZDatabaseItem item;
      ResetDatabaseItem(item);
      item.name = wxString::Format("t%d-%d.mp3", thread, i);
      item.duration = i;
      item.cues[9] = i;
      item.bpm = 100.0f + thread;
      AddOrUpdateSongInDatabase(item);

      item.name = L"shared.mp3";
      item.cue_in = item.cue_out = thread * 100000 + i;
      AddOrUpdateSongInDatabase(item);

      TQZDatabaseItem read;
      if (FindSongInDatabase(wxString::Format("t%d-%d.mp3", 1 - thread, i), read) &&
          (read.duration != i || read.cues[9] != i || read.bpm != 101.0f - thread)) {
        ++mismatches;
      }
      if (FindSongInDatabase("shared.mp3", read) && read.cue_in != read.cue_out) ++mismatches;
    }
  };
  std::thread a(work, 0);
  std::thread b(work, 1);
  a.join();
  b.join();
  EXPECT_EQ(mismatches.load(), 0);
  for (int thread = 0; thread < 2; ++thread) {
    for (int i = 0; i < kSongs; ++i) {
      TQZDatabaseItem read;
      ASSERT_EQ(FindSongInDatabase(wxString::Format("t%d-%d.mp3", thread, i), read), 1);
      EXPECT_EQ(read.duration, i);
    }
  }
  EXPECT_EQ(Deinit(), 1);
}

TEST_F(SongDatabaseTest, ShutDownWhileAnotherThreadStoresIsSafe) {
  ASSERT_EQ(Init(), 0);
  std::atomic<bool> stop{false};
  std::atomic<int> stored{0};
  std::thread worker([&] {
    TQZDatabaseItem item;
    ResetDatabaseItem(item);
    for (int i = 0; !stop; ++i) {
      item.name = wxString::Format("w%d.mp3", i % 50);
      item.duration = i;
      stored += AddOrUpdateSongInDatabase(item);
      TQZDatabaseItem read;
      FindSongInDatabase(item.name, read);
    }
  });
  auto waitForStores = [&](int count) {
    const int target = stored + count;
    while (stored < target) std::this_thread::yield();
  };
  // The first songs are in before the database starts coming and going.
  waitForStores(100);
  for (int round = 0; round < 20; ++round) {
    // Something was stored each time, so each shut-down writes and each start-up reads.
    EXPECT_EQ(Deinit(), 1);
    EXPECT_EQ(Init(), 1);
    waitForStores(10);
  }
  stop = true;
  worker.join();
  EXPECT_EQ(Deinit(), 1);
  ASSERT_EQ(Init(), 1);
  for (int i = 0; i < 50; ++i) {
    TQZDatabaseItem read;
    EXPECT_EQ(FindSongInDatabase(wxString::Format("w%d.mp3", i), read), 1) << i;
  }
}

}  // namespace
