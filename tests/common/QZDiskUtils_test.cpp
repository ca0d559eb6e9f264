/*
 * Checks how a disc's table of contents becomes a disc id and how mounted volumes are listed and
 * recognised as audio CDs. The code under test keeps its results in globals: getdiskid fills cdtoc
 * and toc_tracks besides its id argument, and a rescan fills FVolumes, which GetVolume and
 * IsPathOnAudioCD then answer from. So each test has to write its files and set its volumes first,
 * then call getdiskid or rescan, and only then look at the results. Both halves meet in the volume
 * tests, where a .TOC.plist in a volume's root folder gives that volume its id.
 */
#include "common/QZDiskUtils.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/QZcddb.h"
#include "fixtures/AudioCdToc.h"
#include "fixtures/HostileXml.h"
#include "fixtures/TempDir.h"
#include "platform/MountedVolumes.h"

namespace {

using kova::platform::FakeVolumeSource;
using kova::platform::MountedVolume;
using kova::test::TempDir;
using kova::test::TocPlist;

struct TocEntryCase {
  int block, minutes, seconds, frames;
};

TEST(CdToc, BlocksBecomeMinutesSecondsAndFrames) {
  // A second holds 75 blocks and the rest are frames: 4574 is 60 * 75 + 74, so 1:00 and 74 frames,
  // and one block more carries into the next second. 337549 is 75 * 4500 + 49.
  const TocEntryCase cases[] = {{0, 0, 0, 0}, {18000, 4, 0, 0}, {4574, 1, 0, 74}, {4575, 1, 1, 0},
                                {54000, 12, 0, 0}, {337549, 75, 0, 49}};
  for (const TocEntryCase& c : cases) {
    const QZTocEntry e = TocEntryFromBlock(c.block);
    EXPECT_EQ(e.minutes, c.minutes) << c.block;
    EXPECT_EQ(e.seconds, c.seconds) << c.block;
    EXPECT_EQ(e.frames, c.frames) << c.block;
  }
}

struct DiscIdCase {
  const char* what;
  // One list of start blocks per session; the last number of each list is that session's lead-out,
  // not a track.
  std::vector<std::vector<int>> sessions;
  // The expected toc_tracks, which counts lead-outs too: three tracks and one lead-out give 4.
  int entries;
  const char* id;
};

TEST(CdToc, DiscIdsOfOneAndTwoSessions) {
  // The id is three hexadecimal fields: digit sum, playing seconds, track count. For the first
  // disc 18 is 12, 720 is 02d0 and 3 is 03, hence 1202d003. A start block is cut to whole seconds
  // before its digits are added, so 40000 counts as 533 s.
  const DiscIdCase cases[] = {
      // digit sums 0 + 6 (240 s) + 12 (480 s) = 18, 720 s playing, 3 tracks
      {"one session", {{0, 18000, 36000, 54000}}, 4, "1202d003"},
      // the first lead-out (480 s) counts as a track: 0 + 6 + 12 + 11 (533 s) = 29, 4 tracks
      {"two sessions", {{0, 18000, 36000}, {40000, 54000}}, 5, "1d02d004"},
  };
  for (const DiscIdCase& c : cases) {
    TempDir dir;
    std::string id;
    ASSERT_EQ(getdiskid(dir.write(".TOC.plist", TocPlist(c.sessions)), id), 1) << c.what;
    EXPECT_EQ(toc_tracks, c.entries) << c.what;
    EXPECT_EQ(id, c.id) << c.what;
  }
}

TEST(CdToc, UnreadableOrEmptyTocsGiveNoId) {
  TempDir dir;
  // The four files fail at different stages: a well-formed list without sessions, bytes that are
  // not XML, a property list whose root is an array, and no file at all.
  const std::string files[] = {dir.write("empty.plist", TocPlist({})),
                               dir.write("garbage.plist", "\x01\x02 not xml"),
                               dir.write("array.plist", "<plist><array/></plist>"),
                               dir.file("missing.plist")};
  for (const std::string& file : files) {
    std::string id = "untouched";
    EXPECT_EQ(getdiskid(file, id), 0) << file;
    // A failed read must reset the global count, or a caller would go on using the table of the
    // disc read before. The id argument, in contrast, keeps what the caller put there.
    EXPECT_EQ(toc_tracks, 0) << file;
    EXPECT_EQ(id, "untouched") << file;
  }
}

// A disc's table of contents names the property list's document type, and is read with it;
// any other document type, an entity or a cut file gives no id.
TEST(CdToc, ItsDocumentTypeIsReadAndHostileTocsGiveNoId) {
  TempDir dir;
  const std::string plain = TocPlist({{150, 20000, 40000}});
  const std::string head = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
  // The document type is spliced in right after the XML declaration, which relies on TocPlist
  // starting with exactly the text in head; a change to one needs the same change to the other.
  const std::string typed =
      head +
      "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" "
      "\"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n" +
      plain.substr(head.size());
  std::string plainId, typedId;
  ASSERT_EQ(getdiskid(dir.write("plain.plist", plain), plainId), 1);
  EXPECT_EQ(getdiskid(dir.write("typed.plist", typed), typedId), 1);
  EXPECT_EQ(typedId, plainId);

  // Each record is a whole table of contents of one track starting at its value.
  const kova::test::XmlStoreShape toc{"plist", [](const std::string& value) {
    return "<dict><key>Sessions</key><array><dict><key>First Track</key><integer>1</integer>"
           "<key>Leadout Block</key><integer>40000</integer><key>Session Number</key>"
           "<integer>1</integer><key>Track Array</key><array><dict><key>Point</key>"
           "<integer>1</integer><key>Start Block</key><integer>" +
           value + "</integer></dict></array></dict></array></dict>";
  }};
  for (const kova::test::HostileXmlCase& c : kova::test::HostileXmlCases(toc, dir.path())) {
    SCOPED_TRACE(c.what);
    std::string id = "untouched";
    EXPECT_EQ(getdiskid(dir.write("hostile.plist", c.text), id), 0);
    EXPECT_EQ(toc_tracks, 0);
    EXPECT_EQ(id, "untouched");
  }
}

TEST(CdToc, MoreEntriesThanTheTableHoldsStopAtItsEnd) {
  std::vector<int> blocks;
  // 4500 blocks are one minute, so entry i starts at minute i and the last entry kept can be
  // recognised by its own index. 150 entries are meant to exceed kTocEntries.
  for (int i = 0; i < 150; ++i) blocks.push_back(i * 4500);
  TempDir dir;
  std::string id;
  // Too many entries are no error: the id is still made, from the entries that fit.
  ASSERT_EQ(getdiskid(dir.write(".TOC.plist", TocPlist({blocks})), id), 1);
  EXPECT_EQ(toc_tracks, kTocEntries);
  EXPECT_EQ(cdtoc[kTocEntries - 1].minutes, kTocEntries - 1);
}

// Puts a list of made-up volumes in place of the machine's own for the length of one test. Real
// folders under dir_ stand behind those volumes whose contents matter.
class Volumes : public ::testing::Test {
 protected:
  void SetUp() override { previous_ = kova::platform::SetVolumeSource(&source_); }
  void TearDown() override {
    // The earlier source goes back before the rescan, so that FVolumes no longer lists this test's
    // volumes and the global pointer doesn't outlive source_, which is destroyed with the fixture.
    kova::platform::SetVolumeSource(previous_);
    source_.volumes.clear();
    RescanAndGetTotalVolumes();
  }
  FakeVolumeSource source_;
  kova::platform::VolumeSource* previous_ = nullptr;
  TempDir dir_;
};

TEST_F(Volumes, SticksDataDiscsAndAudioCdsAreToldApart) {
  const std::string audio = dir_.path() + "/AUDIO";
  dir_.write("AUDIO/.TOC.plist", TocPlist({{0, 18000, 36000, 54000}}));
  dir_.write("DVD/readme.txt", "data");
  // The flag alone separates kind 100 from kind 300: the STICK folder is never created. The two
  // discs differ only in what their folders hold, and just the one with a .TOC.plist gets an id
  // and the name suffix.
  source_.volumes = {{"STICK", dir_.path() + "/STICK", false},
                     {"DVD", dir_.path() + "/DVD", true},
                     {"AUDIO", audio, true}};
  ASSERT_EQ(RescanAndGetTotalVolumes(), 3);

  struct Expected {
    const char* name;
    int kind;
  } expected[] = {{"STICK", 100}, {"DVD", 300}, {"AUDIO (audio-CD)", 300}};
  for (int i = 0; i < 3; ++i) {
    wxString name, path;
    int kind = 0;
    GetVolume(i, name, path, kind);
    EXPECT_EQ(name, expected[i].name);
    EXPECT_EQ(path, wxString::FromUTF8(source_.volumes[i].rootPath));
    EXPECT_EQ(kind, expected[i].kind);
  }
  EXPECT_EQ(FVolumes[2].discId, "1202d003");
  EXPECT_EQ(FVolumes[1].hasDiscId, 0);

  // Valid indexes run from 0 to the count less one, so 3 is the first one refused. A refusal shows
  // in kind alone; name and path are left as they were.
  wxString name = "kept", path = "kept";
  int kind = 0;
  GetVolume(3, name, path, kind);
  EXPECT_EQ(kind, -1);
  EXPECT_EQ(name, "kept");
  EXPECT_EQ(path, "kept");
  GetVolume(-1, name, path, kind);
  EXPECT_EQ(kind, -1);
}

TEST_F(Volumes, PathsOnAnAudioCdCarryItsId) {
  const std::string audio = dir_.path() + "/AUDIO";
  dir_.write("AUDIO/.TOC.plist", TocPlist({{0, 18000, 36000, 54000}}));
  source_.volumes = {{"DVD", dir_.path() + "/DVD", true}, {"AUDIO", audio, true}};
  RescanAndGetTotalVolumes();

  // A match must end at a separator or at the end of the path, which is why AUDIOX is not on the
  // disc although it begins with the same text. Without a match the id argument stays unchanged.
  const struct {
    std::string path;
    int onCd;
  } cases[] = {{audio, 1},
               {audio + "/", 1},
               {audio + "/Track 1", 1},
               {"/elsewhere" + audio + "/x", 1},  // the volume's path anywhere in it
               {audio + "X", 0},
               {dir_.path() + "/DVD/folder", 0},
               {"", 0}};
  for (const auto& c : cases) {
    wxString id = "none";
    EXPECT_EQ(IsPathOnAudioCD(wxString::FromUTF8(c.path), &id), c.onCd) << c.path;
    EXPECT_EQ(id, c.onCd ? "1202d003" : "none") << c.path;
  }
  // The id is optional: a null pointer asks only for the yes or no.
  EXPECT_EQ(IsPathOnAudioCD(wxString::FromUTF8(audio), nullptr), 1);
}

TEST_F(Volumes, TablesKeepTheirBounds) {
  for (int i = 0; i < kMaxVolumes + 5; ++i)
    source_.volumes.push_back({"V" + std::to_string(i), "/media/v" + std::to_string(i), false});
  // Put first so that leaving it out shows: the list then begins with V0, and the volumes after it
  // still fill the table to kMaxVolumes.
  source_.volumes.insert(source_.volumes.begin(), {"LONG", "/media/" + std::string(300, 'p'), false});
  EXPECT_EQ(RescanAndGetTotalVolumes(), kMaxVolumes);
  EXPECT_EQ(FVolumes[0].name, "V0");  // the path too long to list is left out

  // A long name of two-byte characters still fits with its suffix, cut between characters.
  std::string longName;
  for (int i = 0; i < 200; ++i) longName += "\xc3\xa9";
  dir_.write("CD/.TOC.plist", TocPlist({{0, 18000, 36000, 54000}}));
  source_.volumes = {{longName, dir_.path() + "/CD", true}};
  ASSERT_EQ(RescanAndGetTotalVolumes(), 1);
  const std::string& name = FVolumes[0].name;
  EXPECT_LT(name.size(), static_cast<size_t>(kVolumeNameBytes));
  EXPECT_EQ(name.substr(name.size() - 11), " (audio-CD)");
  // The suffix is 11 bytes long, and what precedes it must be whole two-byte characters. An odd
  // count would mean half a character, for which FromUTF8 returns an empty string.
  EXPECT_EQ((name.size() - 11) % 2, 0u);
  EXPECT_FALSE(wxString::FromUTF8(name.c_str()).empty());
}

}  // namespace
