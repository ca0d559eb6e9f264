// The sampler bank file over real slot players and sampler strips: the bytes written, what a
// read restores, which elements a read skips, and a file that cannot be read.
#include <gtest/gtest.h>
#include <unistd.h>
#include <wx/filename.h>

#include <array>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "app/MainFunctions.h"
#include "app/QZSkins.h"
#include "common/QZLanguages.h"
#include "common/QZStore.h"
#include "common/QZWaitingEntries.h"
#include "common/QZXmlUtils.h"
#include "dsp/QZSamplerPlayer.h"
#include "fixtures/EarlierStoreNotices.h"
#include "fixtures/InstallationRig.h"
#include "fixtures/ScriptedUiHooks.h"
#include "fixtures/Signals.h"
#include "fixtures/SkinnedWindows.h"
#include "fixtures/StartedProgramFixture.h"
#include "fixtures/TempDir.h"
#include "fixtures/WxToolkit.h"
#include "gui/QZButton.h"
#include "gui/QZGuiCore.h"
#include "gui/QZSamplerGui.h"
#include "gui/QZSlider.h"
#include "gui/QZStaticText.h"
#include "platform/AudioDevicesTest.h"
#include "platform/DisplayModes.h"
#include "platform/UiHooks.h"

namespace {

namespace fs = std::filesystem;
using kova::test::ReadFileBytes;
using kova::test::ShownSkinnedFrame;
using kova::test::TempDir;

// What a save writes ahead of the entries: the UTF-8 byte order mark, the declaration and the
// opening root tag. The tests compare whole files, so a change of a single byte here or in the
// footer makes them fail.
const std::string kHeader =
    "\xEF\xBB\xBF<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\" ?>\n"
    "<sampler version=\"100\">\n";
const std::string kFooter = "</sampler>\n";

// What one slot shows and holds.
struct SlotView {
  bool loaded;
  std::string caption;
  // View() takes volume, pitch, autosync and loop from the strip's controls, but beats from the
  // player, so the first four tell what the user sees.
  int volume, pitch, beats, autosync, loop;
};

// Puts real players in the global Sampler table and real strips on a shown window, so that the
// bank functions work on them without a start of the whole application. Slots count from 0 in
// these tests and from 1 in the file: what Fill(2, ...) loads is saved with index="3".
class SamplerBanksTest : public testing::Test {
 protected:
  void SetUp() override {
    KOVA_REQUIRE_DISPLAY();
    // The tests compare captions and messages with English wording, such as "Waits: gone", so the
    // English texts are loaded before anything is shown.
    ASSERT_EQ(LoadLanguage(wxString::FromUTF8(KOVA_SOURCE_DIR "/resources/languages/english.xml")),
              1);
    for (int s = 0; s < kSamplerSlots; ++s) {
      players_[s] = std::make_unique<CSamplerPlayer>(s);
      Sampler[s] = players_[s].get();
    }
    ConnectSamplerPanelServices();
    frame_ = std::make_unique<ShownSkinnedFrame>();
    MakeStrips();
    // The bank functions keep state outside the fixture. It is cleared here, in Restart() and in
    // TearDown(), so that the entries of one bank file do not reach the next test or the next run.
    ForgetSamplerBanksState();
    // Only the path is set; no file exists until a test writes one or saves.
    bankFile_ = settings_.file("sampler.xml");
  }
  void TearDown() override {
    // The strips are built on the frame's window, so they go before it.
    strips_.clear();
    frame_.reset();
    // The players are freed with the fixture, after this method, and the global table must not
    // keep pointing at them.
    for (auto& slot : Sampler) slot = nullptr;
    ForgetSamplerBanksState();
  }

  void MakeStrips() {
    for (int s = 0; s < kSamplerSlots; ++s) {
      // Appends, so strips_ has to be empty at the call; otherwise strips_[s] would no longer be
      // the strip made for slot s. The strips lie on top of each other, which does not matter as
      // the tests reach them through their methods.
      strips_.push_back(
          std::make_unique<CSamplerGui>(frame_->window(), 10, 10, 100, 200, -1));
    }
  }
  // A run ends and the next one starts: the slots and strips come back empty.
  void Restart() {
    // The old strips go before the players are replaced, so none of them is alive while its player
    // is freed.
    strips_.clear();
    for (int s = 0; s < kSamplerSlots; ++s) {
      // The assignment frees the old player, which Sampler[s] still points at until the next line
      // sets it anew.
      players_[s] = std::make_unique<CSamplerPlayer>(s);
      Sampler[s] = players_[s].get();
    }
    MakeStrips();
    // The folders on disk stay as they are, so the next LoadSamplerBanks() has nothing but the
    // file the last run left.
    ForgetSamplerBanksState();
  }

  // A half-second tone under name in the files folder.
  std::string Sample(const std::string& name) {
    const std::string path = files_.file(name);
    // EXPECT and not ASSERT: a fatal check returns without a value and cannot stand in a method
    // that returns one.
    EXPECT_TRUE(kova::test::WriteWav(path, kova::test::MakeSine(441, 0.5, 0.3)));
    return path;
  }
  void Fill(int slot, const std::string& path, int volume, int pitch, int beats, int sync,
            int loop) {
    // The arguments stand in another order than the attributes in the file: Fill(0, path, 90,
    // -300, 4, 1, 0) is saved as beats="4" autosync="1" loop="0" pitch="-300" volume="90".
    strips_[slot]->LoadFileAndSetDetails(wxString::FromUTF8(path.c_str()), volume, pitch, beats,
                                         sync, loop);
    // A fatal failure here leaves Fill() only; the calling test goes on and fails at its own
    // checks.
    ASSERT_TRUE(Sampler[slot]->IsLoaded()) << path;
  }
  SlotView View(int slot) {
    CSamplerGui& strip = *strips_[slot];
    return SlotView{Sampler[slot]->IsLoaded() != 0,
                    strip.Text(CSamplerGui::kName)->GetCaption().utf8_string(),
                    strip.GetVolume(),
                    strip.GetPitch(),
                    Sampler[slot]->GetTotalBeats(),
                    strip.Button(CSamplerGui::kSync)->GetSwitched(),
                    strip.Button(CSamplerGui::kLoop)->GetSwitched()};
  }
  std::string FileOfSlot(int slot) { return Sampler[slot]->GetFileName().utf8_string(); }
  // Both conditions count: a player that holds no sound but still names a file is not an empty
  // slot.
  bool SlotEmpty(int slot) { return !Sampler[slot]->IsLoaded() && FileOfSlot(slot).empty(); }

  kova::test::ScriptedUiHooks hooks_;
  TempDir settings_;
  TempDir files_;
  std::string bankFile_;
  // Declared before frame_ and strips_, so the players outlive both: members are destroyed in
  // reverse order, even when SetUp() stopped half way.
  std::array<std::unique_ptr<CSamplerPlayer>, kSamplerSlots> players_;
  std::unique_ptr<ShownSkinnedFrame> frame_;
  std::vector<std::unique_ptr<CSamplerGui>> strips_;
};

TEST_F(SamplerBanksTest, NoSlotWritesTheHeaderAndAnEmptyRoot) {
  // A bank file that does not exist is a normal first start and gives 1, the same answer as a good
  // read; 0 is left for a file that is there and cannot be read.
  EXPECT_EQ(LoadSamplerBanks(wxString::FromUTF8(bankFile_.c_str())), 1) << "no file yet";
  EXPECT_EQ(SaveSamplerBanks(wxString::FromUTF8(bankFile_.c_str())), 1);
  EXPECT_EQ(ReadFileBytes(bankFile_), kHeader + kFooter);
  // The whole folder is searched, so a temporary file is found whatever the rest of its name is.
  for (const auto& entry : fs::directory_iterator(fs::path(bankFile_).parent_path())) {
    EXPECT_EQ(entry.path().filename().string().find(".tmp"), std::string::npos)
        << "left behind: " << entry.path();
  }
}

TEST_F(SamplerBanksTest, SlotsAreWrittenByteForByteWithTheirPathsEscaped) {
  // The name holds the characters an XML attribute needs escaped. The tab matters as much as the
  // others: a parser turns a plain tab in an attribute into a space, so it has to be written as
  // &#x09; for the path to read back unchanged.
  const std::string odd = Sample("a&b<c>d\"e\tf.wav");
  const std::string plain = Sample("kick.wav");
  // As at a start of the program, the banks are read before a slot is filled. There is no file
  // yet, so this loads nothing.
  LoadSamplerBanks(wxString::FromUTF8(bankFile_.c_str()));
  Fill(0, odd, 90, -300, 4, 1, 0);
  Fill(2, plain, 127, 2500, 32, 0, 1);
  // A deck loop handed over has no file behind it: it is not saved.
  std::vector<short> loop(2 * 22050, 1000);
  strips_[1]->LoadAudioAndSetDetails(loop.data(), 22050, 102, 0, 1, 1, 1);
  // Slot 1 must really hold a sound; otherwise its absence from the file would show only that
  // empty slots are left out.
  ASSERT_TRUE(Sampler[1]->IsLoaded());

  ASSERT_EQ(SaveSamplerBanks(wxString::FromUTF8(bankFile_.c_str())), 1);
  const std::string folder = files_.path();
  // Slots 0 and 2 come out as index 1 and 3, and slot 1 leaves no placeholder between them. The
  // comparison covers the whole file, so the order of the attributes, the spaces and the line ends
  // are fixed too.
  EXPECT_EQ(ReadFileBytes(bankFile_),
            kHeader + "<sample index=\"1\" file=\"" + folder +
                "/a&amp;b&lt;c&gt;d&quot;e&#x09;f.wav\" beats=\"4\" autosync=\"1\" loop=\"0\" "
                "pitch=\"-300\" volume=\"90\" />\n"
                "<sample index=\"3\" file=\"" + folder +
                "/kick.wav\" beats=\"32\" autosync=\"0\" loop=\"1\" pitch=\"2500\" "
                "volume=\"127\" />\n" + kFooter);
}

TEST_F(SamplerBanksTest, ARestartRestoresEverySavedSlot) {
  const std::string odd = Sample("a&b<c>d\"e\tf.wav");
  const std::string plain = Sample("snare.wav");
  LoadSamplerBanks(wxString::FromUTF8(bankFile_.c_str()));
  // The first and the last slot are used, so an index that is off by one in the write or the read
  // would put a sample in the wrong slot or lose it.
  Fill(0, odd, 90, -300, 4, 1, 0);
  Fill(7, plain, 12, 4999, 16, 0, 1);
  ASSERT_EQ(SaveSamplerBanks(wxString::FromUTF8(bankFile_.c_str())), 1);

  // Without this the slots would still hold what Fill() put there, and the checks below would pass
  // with nothing read.
  Restart();
  ASSERT_EQ(LoadSamplerBanks(wxString::FromUTF8(bankFile_.c_str())), 1);
  EXPECT_EQ(FileOfSlot(0), odd) << "the escaped path reads back as it was";
  EXPECT_EQ(FileOfSlot(7), plain);
  const SlotView first = View(0);
  EXPECT_TRUE(first.loaded);
  // The caption is the file's name without folder and extension; the escapes are gone and the tab
  // is kept.
  EXPECT_EQ(first.caption, "a&b<c>d\"e\tf");
  EXPECT_EQ(first.volume, 90);
  EXPECT_EQ(first.pitch, -300);
  EXPECT_EQ(first.beats, 4);
  EXPECT_EQ(first.autosync, 1);
  EXPECT_EQ(first.loop, 0);
  const SlotView last = View(7);
  EXPECT_TRUE(last.loaded);
  EXPECT_EQ(last.caption, "snare");
  EXPECT_EQ(last.volume, 12);
  EXPECT_EQ(last.pitch, 4999);
  EXPECT_EQ(last.beats, 16);
  EXPECT_EQ(last.autosync, 0);
  EXPECT_EQ(last.loop, 1);
  for (int s = 1; s < 7; ++s) EXPECT_TRUE(SlotEmpty(s)) << s;
}

TEST_F(SamplerBanksTest, OnlyIndexesOneToEightLoadAndTheLastDuplicateWins) {
  const std::string first = Sample("first.wav");
  const std::string second = Sample("second.wav");
  // The index is passed as the whole attribute, so that an element can have a malformed one or,
  // with an empty text, none.
  auto element = [](const std::string& index, const std::string& file) {
    return "<sample " + index + " file=\"" + file +
           "\" beats=\"2\" autosync=\"0\" loop=\"1\" pitch=\"0\" volume=\"100\" />\n";
  };
  // Index 0, 9, x, -1 and a missing one fill no slot, and neither does the other element, though
  // its index 4 would name slot 3. Index 2 comes twice, and its second file ends up in slot 1.
  // Index 8 is the highest that loads, in slot 7.
  settings_.write("sampler.xml",
                  kHeader + element("index=\"0\"", first) + element("index=\"9\"", first) +
                      element("", first) + element("index=\"x\"", first) +
                      element("index=\"-1\"", first) + "<other index=\"4\" file=\"" + first +
                      "\" />\n" + element("index=\"2\"", first) +
                      element("index=\"2\"", second) + element("index=\"8\"", first) +
                      kFooter);
  ASSERT_EQ(LoadSamplerBanks(wxString::FromUTF8(bankFile_.c_str())), 1);
  EXPECT_EQ(FileOfSlot(1), second);
  EXPECT_EQ(View(1).caption, "second");
  EXPECT_EQ(FileOfSlot(7), first);
  for (int s : {0, 2, 3, 4, 5, 6}) EXPECT_TRUE(SlotEmpty(s)) << s;
}

TEST_F(SamplerBanksTest, AMissingFileShowsThatItWaitsAndKeepsTheStoredSettings) {
  settings_.write("sampler.xml",
                  kHeader +
                      "<sample index=\"5\" file=\"/nowhere/gone.wav\" beats=\"8\" autosync=\"1\" "
                      "loop=\"1\" pitch=\"-1200\" volume=\"64\" />\n" +
                      kFooter);
  // The answer is still 1: an absent sample is a matter of its slot and not a failure of the bank
  // file.
  ASSERT_EQ(LoadSamplerBanks(wxString::FromUTF8(bankFile_.c_str())), 1);
  const SlotView slot = View(4);
  EXPECT_FALSE(slot.loaded);
  // The stored path has no file behind it, so the name shown can only come from the path itself:
  // /nowhere/gone.wav gives "gone".
  EXPECT_EQ(slot.caption, "Waits: gone");
  EXPECT_EQ(slot.volume, 64);
  EXPECT_EQ(slot.pitch, -1200);
  EXPECT_EQ(slot.autosync, 1);
  EXPECT_EQ(slot.loop, 1);
}

TEST_F(SamplerBanksTest, APathLongerThanAPathBufferIsSkippedWhenRead) {
  const std::string kept = Sample("kept.wav");
  // Slot 3 is filled before the read, so that an entry that is skipped can be told from one that
  // clears the slot. Index 4 names this slot, and its volume of 3 must not replace the 100 set
  // here.
  Fill(3, kept, 100, 0, 4, 0, 1);
  // With its slash this path has 8192 bytes and the next one 8191. The limit lies between them:
  // the longer is skipped and the shorter is accepted.
  const std::string tooLong = "/" + std::string(8191, 'p');
  const std::string justFits = "/" + std::string(8190, 'q');
  settings_.write("sampler.xml",
                  kHeader + "<sample index=\"4\" file=\"" + tooLong + "\" volume=\"3\" />\n" +
                      "<sample index=\"5\" file=\"" + justFits + "\" volume=\"3\" />\n" +
                      kFooter);
  ASSERT_EQ(LoadSamplerBanks(wxString::FromUTF8(bankFile_.c_str())), 1);
  EXPECT_EQ(FileOfSlot(3), kept) << "the slot is left as it was";
  EXPECT_EQ(View(3).volume, 100);
  EXPECT_EQ(View(3).caption, "kept");
  EXPECT_EQ(View(4).caption, "Waits: " + std::string(8190, 'q'))
      << "8191 bytes still name a file to try";
  EXPECT_EQ(View(4).volume, 3);
}

TEST_F(SamplerBanksTest, AFileThatCannotBeReadLoadsNothingIsKeptAsideAndToldAtTheStart) {
  const std::string sample = Sample("one.wav");
  // The sample exists and the entry is complete, so it would load from a good file. That slot 0
  // stays empty shows that no part of a damaged file is used, not even an entry that could be read
  // before the damage.
  const std::string good =
      "<sample index=\"1\" file=\"" + sample + "\" beats=\"1\" volume=\"50\" />\n";
  const std::vector<std::string> damaged = {
      kHeader + good,                                         // cut short
      "\xEF\xBB\xBF<?xml version=\"1.0\" ?>\n<banks>\n" + good + "</banks>\n",  // other root
      "not xml at all " + good,
      std::string(),
  };
  for (const std::string& bytes : damaged) {
    SCOPED_TRACE(bytes);
    // Each round is a run of its own, with nothing in the slots or in the bank state from the
    // round before.
    Restart();
    // The copy of the round before is removed, so that the name is free and the bytes compared
    // below are this round's.
    fs::remove(bankFile_ + ".damaged-1");
    // Notices still waiting from the round before are shown now, so that the single notice
    // expected below belongs to this round. The hooks keep every message box of the test, which is
    // why their number is compared with the count taken next.
    ShowStoreNotices();
    const size_t before = hooks_.MessageBoxCalls().size();
    settings_.write("sampler.xml", bytes);
    EXPECT_EQ(LoadSamplerBanks(wxString::FromUTF8(bankFile_.c_str())), 0);
    EXPECT_TRUE(SlotEmpty(0));
    // Kept aside and told while the start runs, not at the close.
    EXPECT_EQ(ReadFileBytes(bankFile_ + ".damaged-1"), bytes);
    EXPECT_EQ(ShowStoreNotices(), 1);
    EXPECT_EQ(hooks_.MessageBoxCalls().size(), before + 1);
    // The close after a damaged read may write a new bank file under the usual name, but the copy
    // has to come through it unchanged.
    EXPECT_EQ(SaveSamplerBanks(wxString::FromUTF8(bankFile_.c_str())), 1);
    EXPECT_EQ(ReadFileBytes(bankFile_ + ".damaged-1"), bytes) << "never written over";
  }
  // A folder in the file's place is kept aside the same way.
  Restart();
  // The last round's save left a plain file here, and a directory cannot be made at a path that a
  // file holds.
  fs::remove(bankFile_);
  fs::remove(bankFile_ + ".damaged-1");
  // This makes the bank file's own path a directory. The folder inside it shows afterwards that
  // the directory was moved with its contents.
  fs::create_directories(bankFile_ + "/inside");
  EXPECT_EQ(LoadSamplerBanks(wxString::FromUTF8(bankFile_.c_str())), 0);
  EXPECT_TRUE(fs::is_directory(bankFile_ + ".damaged-1/inside"));
  EXPECT_EQ(ShowStoreNotices(), 1);
}

TEST_F(SamplerBanksTest, BanksChangedAfterAnUnreadableFileAreWrittenBesideIt) {
  // The text stops in the middle of an element, so neither the element nor the root is closed.
  const std::string bytes = "<sampler version=\"100\"><sample index=\"1\"";
  settings_.write("sampler.xml", bytes);
  EXPECT_EQ(LoadSamplerBanks(wxString::FromUTF8(bankFile_.c_str())), 0);
  const std::string sample = Sample("new.wav");
  Fill(1, sample, 80, 0, 2, 0, 0);
  ASSERT_EQ(SaveSamplerBanks(wxString::FromUTF8(bankFile_.c_str())), 1);
  // The two files hold different things: the copy has the old bytes, and the usual name has the
  // bank as it is now.
  EXPECT_EQ(ReadFileBytes(bankFile_ + ".damaged-1"), bytes);
  EXPECT_NE(ReadFileBytes(bankFile_).find("file=\"" + sample + "\""), std::string::npos);
  // The read and the save that follows it make one notice between them, not one each.
  EXPECT_EQ(ShowStoreNotices(), 1) << "the user is told where the old file went";
  EXPECT_EQ(hooks_.MessageBoxCalls().size(), 1u);
}

TEST_F(SamplerBanksTest, ASaveIntoAMissingFolderWritesNothing) {
  LoadSamplerBanks(wxString::FromUTF8(bankFile_.c_str()));
  // The folder gone is never made, so the save can create neither the bank file nor a temporary
  // file beside it, and it answers 0.
  const std::string missingFolder = settings_.file("gone/sampler.xml");
  EXPECT_EQ(SaveSamplerBanks(wxString::FromUTF8(missingFolder.c_str())), 0);
  EXPECT_FALSE(fs::exists(missingFolder));
  EXPECT_FALSE(fs::exists(missingFolder + ".tmp"));
}

// ---- Slots whose sample is away ---------------------------------------------------------------

// A table over sampler.xml: each slot whose sample is away (a drive not plugged in, a file that
// does not open, a path longer than a slot may hold) is kept byte for byte in its slot and
// told once, while the slot whose sample is there loads and saves as before.
TEST_F(SamplerBanksTest, SlotsWhoseSampleIsAwayAreKeptByteForByteAndToldOnce) {
  const std::string there = Sample("there.wav");
  // This file exists but holds plain text, so it fails when it is opened and not when it is looked
  // for.
  const std::string notAudio = files_.write("notes.wav", "not audio at all");
  // Nothing makes the folder usb in this test, so the path leads nowhere, as on a drive that is
  // not plugged in.
  const std::string unplugged = files_.file("usb/kick.wav");
  // The element is the exact text placed in the file, and told is a part of the message expected
  // for it.
  struct Away {
    std::string element;
    std::string told;
  };
  // Some of these entries are spelled as the program would not write them: two spaces, single
  // quotes, a tab, an attribute it does not know, a separate closing tag. A save that rebuilt them
  // from their values would lose this and fail the byte comparison.
  const std::vector<Away> away = {
      {"<sample index=\"1\" file=\"/media/usb/kick.wav\" beats=\"4\" autosync=\"0\" loop=\"1\" "
       "pitch=\"0\" volume=\"100\" />",
       "'/media/usb/kick.wav' in the sampler waits for its file"},
      {"<sample  volume='90' file=\"" + unplugged + "\"\tindex=\"3\" pitch=\"-1200\" "
       "note=\"a &gt; b\"/>",
       "'" + unplugged + "' in the sampler waits for its file"},
      {"<sample index=\"5\" file=\"" + notAudio + "\" beats=\"2\"></sample>",
       "'" + notAudio + "' in the sampler waits for its file to open"},
      {"<sample index=\"7\" file=\"/" + std::string(8191, 'p') + "\" volume=\"3\" />",
       "waits: its path is longer than the sampler can hold"},
  };
  // Spelled exactly as the program writes a loaded slot, with the attributes in its order. Only so
  // can the whole file compare equal after a save that writes this slot from what it holds.
  const std::string present = "<sample index=\"2\" file=\"" + there +
                              "\" beats=\"8\" autosync=\"1\" loop=\"0\" pitch=\"-300\" "
                              "volume=\"90\" />";
  const std::string file = kHeader + away[0].element + "\n" + present + "\n" +
                           away[1].element + "\n" + away[2].element + "\n" +
                           away[3].element + "\n" + kFooter;
  settings_.write("sampler.xml", file);
  // The number of entries told and the single message below are to come from this file alone, so
  // what earlier tests left to tell is dropped first.
  kova::test::ForgetEarlierStoreNotices();

  ASSERT_EQ(LoadSamplerBanks(wxString::FromUTF8(bankFile_.c_str())), 1);
  EXPECT_EQ(FileOfSlot(1), there);
  EXPECT_TRUE(View(1).loaded);
  for (int s : {0, 2, 4, 6}) EXPECT_FALSE(Sampler[s]->IsLoaded()) << s;
  EXPECT_EQ(View(2).volume, 90) << "a slot that waits still shows its stored values";

  // Four entries are counted, one for each sample that is away, yet they share one message box.
  EXPECT_EQ(ShowWaitingEntries(), 4);
  ASSERT_EQ(hooks_.MessageBoxCalls().size(), 1u) << "one message";
  const std::string told = hooks_.MessageBoxCalls().front().message.utf8_string();
  for (const Away& entry : away) EXPECT_NE(told.find(entry.told), std::string::npos) << told;
  EXPECT_EQ(told.find(there), std::string::npos) << "the slot that loaded is not named";
  EXPECT_EQ(ShowWaitingEntries(), 0) << "told once";

  ASSERT_EQ(SaveSamplerBanks(wxString::FromUTF8(bankFile_.c_str())), 1);
  EXPECT_EQ(ReadFileBytes(bankFile_), file);
  // And at every close after, until the drive is back or the DJ fills the slot.
  Restart();
  ASSERT_EQ(LoadSamplerBanks(wxString::FromUTF8(bankFile_.c_str())), 1);
  ASSERT_EQ(SaveSamplerBanks(wxString::FromUTF8(bankFile_.c_str())), 1);
  EXPECT_EQ(ReadFileBytes(bankFile_), file);
}

TEST_F(SamplerBanksTest, ASampleTheDjPutsInAWaitingSlotReplacesItsEntry) {
  // Slots 0, 3 and 5 all wait after the read. The first is then filled from a file, the last from
  // a deck loop, and the middle one is left alone, so one save shows all three outcomes.
  const std::string file =
      kHeader + "<sample index=\"1\" file=\"/media/usb/kick.wav\" volume=\"100\" />\n" +
      "<sample index=\"4\" file=\"/media/usb/snare.wav\" volume=\"100\" />\n" +
      "<sample index=\"6\" file=\"/media/usb/hat.wav\" volume=\"100\" />\n" + kFooter;
  settings_.write("sampler.xml", file);
  ASSERT_EQ(LoadSamplerBanks(wxString::FromUTF8(bankFile_.c_str())), 1);
  // A sample of a file in slot 1, a deck loop (which no file keeps) in slot 6.
  const std::string clap = Sample("clap.wav");
  Fill(0, clap, 70, 0, 4, 0, 1);
  std::vector<short> loop(2 * 22050, 1000);
  strips_[5]->LoadAudioAndSetDetails(loop.data(), 22050, 102, 0, 1, 1, 1);
  ASSERT_TRUE(Sampler[5]->IsLoaded());

  ASSERT_EQ(SaveSamplerBanks(wxString::FromUTF8(bankFile_.c_str())), 1);
  // Index 1 is written from the new sample, and index 4 as it was read. Index 6 is gone: the loop
  // took the slot and cannot be saved itself, and the old entry does not come back in its stead.
  EXPECT_EQ(ReadFileBytes(bankFile_),
            kHeader + "<sample index=\"1\" file=\"" + clap +
                "\" beats=\"4\" autosync=\"0\" loop=\"1\" pitch=\"0\" volume=\"70\" />\n" +
                "<sample index=\"4\" file=\"/media/usb/snare.wav\" volume=\"100\" />\n" +
                kFooter);
}

TEST_F(SamplerBanksTest, ASlotWhoseDriveIsBackLoadsAgain) {
  const std::string path = files_.file("usb/kick.wav");
  // The attributes stand in the program's own order. The first save keeps the entry as read and
  // the last one writes it from the loaded slot, so the same bytes are right for both only with
  // this spelling.
  const std::string element = "<sample index=\"3\" file=\"" + path +
                              "\" beats=\"4\" autosync=\"1\" loop=\"0\" pitch=\"250\" "
                              "volume=\"60\" />";
  const std::string file = kHeader + element + "\n" + kFooter;
  settings_.write("sampler.xml", file);
  ASSERT_EQ(LoadSamplerBanks(wxString::FromUTF8(bankFile_.c_str())), 1);
  EXPECT_FALSE(Sampler[2]->IsLoaded());
  // A close while the sample is away must not lose the entry, or there would be nothing to load
  // once the file is back.
  ASSERT_EQ(SaveSamplerBanks(wxString::FromUTF8(bankFile_.c_str())), 1);
  ASSERT_EQ(ReadFileBytes(bankFile_), file);

  // The drive is plugged in.
  ASSERT_TRUE(kova::test::WriteWav(files_.write("usb/kick.wav", ""),
                                   kova::test::MakeSine(441, 0.5, 0.3)));
  // The slot is tried again at the next read of the bank file, here the start of a new run.
  Restart();
  ASSERT_EQ(LoadSamplerBanks(wxString::FromUTF8(bankFile_.c_str())), 1);
  EXPECT_EQ(FileOfSlot(2), path);
  const SlotView slot = View(2);
  EXPECT_TRUE(slot.loaded);
  EXPECT_EQ(slot.caption, "kick");
  EXPECT_EQ(slot.volume, 60);
  EXPECT_EQ(slot.pitch, 250);
  EXPECT_EQ(slot.beats, 4);
  ASSERT_EQ(SaveSamplerBanks(wxString::FromUTF8(bankFile_.c_str())), 1);
  EXPECT_EQ(ReadFileBytes(bankFile_), file) << "written by the program as it was";
}

// Entries the program cannot put in a slot (an index that names none, or a slot a later entry
// of the file takes) are kept after the entry that came before them, byte for byte, and told
// with a reason of their own; the slots load as before, the last entry of a slot winning.
TEST_F(SamplerBanksTest, EntriesWithNoSlotOfTheirOwnAreKeptAfterTheirNeighbourAndTold) {
  const std::string first = Sample("first.wav");
  const std::string second = Sample("second.wav");
  const std::string third = Sample("third.wav");
  // Spelled as the program writes a loaded slot, so the entries that load come out of a save with
  // the bytes they went in with.
  auto line = [](int index, const std::string& file, int volume) {
    return "<sample index=\"" + std::to_string(index) + "\" file=\"" + file +
           "\" beats=\"2\" autosync=\"0\" loop=\"1\" pitch=\"0\" volume=\"" +
           std::to_string(volume) + "\" />\n";
  };
  // The entries without a usable index are spelled in ways the program does not write, so the
  // comparison below also shows that they are copied and not rebuilt.
  const std::string zero = "<sample index=\"0\" file=\"/a/zero.wav\" volume=\"1\"/>\n";
  const std::string earlier = line(2, first, 10);
  const std::string none = "<sample file=\"/a/none.wav\"\tvolume='3' />\n";
  const std::string nine = "<sample index=\"9\" file=\"/a/nine.wav\"></sample>\n";
  const std::string word = "<sample index=\"x\" volume=\"5\"/>\n";
  const std::string minus = "<sample index=\"-1\" file=\"" + first + "\"/>\n";
  settings_.write("sampler.xml", kHeader + zero + earlier + line(3, third, 30) + none + nine +
                                     word + line(2, second, 20) + minus + kFooter);
  kova::test::ForgetEarlierStoreNotices();

  ASSERT_EQ(LoadSamplerBanks(wxString::FromUTF8(bankFile_.c_str())), 1);
  EXPECT_EQ(FileOfSlot(1), second) << "the last entry of a slot takes it";
  EXPECT_EQ(View(1).volume, 20);
  EXPECT_EQ(FileOfSlot(2), third);
  for (int s : {0, 3, 4, 5, 6, 7}) EXPECT_TRUE(SlotEmpty(s)) << s;
  // These entries are told in the message only. A strip waits just for an entry that has its slot,
  // and here the two entries with a slot of their own have loaded.
  for (const auto& strip : strips_) EXPECT_FALSE(strip->IsWaiting());

  // Five entries have an index that names no slot (0, none, 9, x and -1), and the earlier entry of
  // index 2 makes the sixth.
  EXPECT_EQ(ShowWaitingEntries(), 6);
  ASSERT_EQ(hooks_.MessageBoxCalls().size(), 1u);
  const std::string told = hooks_.MessageBoxCalls().front().message.utf8_string();
  const std::string noSlot =
      " in sampler.xml has no slot of its own: its index is not a slot from 1 to 8. No sampler "
      "strip shows it; it stays in the file as it is until you take it out of the file\n";
  const std::string taken =
      " in sampler.xml has no slot of its own: a later entry of the file takes its slot. No "
      "sampler strip shows it; it stays in the file as it is until you clear that slot with its "
      "X or take it out of the file\n";
  // The same file is expected twice, with different reasons: its entry with index 2 lost the slot
  // to a later one, and its entry with index -1 never had one. The entry with index x has no file
  // attribute, so the message names it by its own text.
  for (const std::string& expected :
       {"'/a/zero.wav'" + noSlot, "'" + first + "'" + taken, "'/a/none.wav'" + noSlot,
        "'/a/nine.wav'" + noSlot, "'<sample index=\"x\" volume=\"5\"/>'" + noSlot,
        "'" + first + "'" + noSlot}) {
    EXPECT_NE(told.find(expected), std::string::npos) << expected << "\nin:\n" << told;
  }

  // Written back: each after the slot whose entry came before it in the file, the slots in
  // their order as the program writes them.
  const std::string written = kHeader + zero + earlier + line(2, second, 20) + minus +
                              line(3, third, 30) + none + nine + word + kFooter;
  // The entry with index -1 moves ahead of slot 3's because it followed the second entry of index
  // 2, while the three after slot 3's entry stay behind it. The entry with index 0 had nothing
  // before it and stays first.
  ASSERT_EQ(SaveSamplerBanks(wxString::FromUTF8(bankFile_.c_str())), 1);
  EXPECT_EQ(ReadFileBytes(bankFile_), written);
  // The first save changed the order of the entries. Reading that file and saving it again must
  // give the same bytes, so that the order does not drift from close to close.
  Restart();
  ASSERT_EQ(LoadSamplerBanks(wxString::FromUTF8(bankFile_.c_str())), 1);
  EXPECT_EQ(FileOfSlot(1), second);
  ASSERT_EQ(SaveSamplerBanks(wxString::FromUTF8(bankFile_.c_str())), 1);
  EXPECT_EQ(ReadFileBytes(bankFile_), written) << "and so at every close after";
}

// Why a slot's sample did not load: a name that leads nowhere waits for its file; anything
// that stands there and does not open as a sample (a folder, a file that is no audio, a link
// that leads round in a circle, a file the DJ may not read) waits for its file to open.
TEST_F(SamplerBanksTest, EachWaitingSlotIsToldItsOwnReason) {
  // A plain file is used below as if it were a folder. A path through it cannot lead to a file,
  // which counts as a name that leads nowhere.
  const std::string notAFolder = files_.write("plain.txt", "text");
  fs::create_directories(files_.file("folder.wav"));
  const std::string garbage = files_.write("garbage.wav", std::string(4096, '\x5A'));
  // The link itself exists but its target does not, so the reason has to follow from the target.
  fs::create_symlink(files_.file("unplugged/kick.wav"), files_.file("dangling.wav"));
  // A link to itself can never be resolved, yet something stands at the path, so it counts with
  // the files that do not open.
  fs::create_symlink(files_.file("circle.wav"), files_.file("circle.wav"));
  const std::string unreadable = Sample("unreadable.wav");
  fs::permissions(unreadable, fs::perms::none);
  const bool rootReadsIt = geteuid() == 0;  // root opens a file of any mode
  struct Row {
    std::string path;
    const char* why;
  };
  const std::vector<Row> rows = {
      {files_.file("unplugged/kick.wav"), "waits for its file"},
      {notAFolder + "/kick.wav", "waits for its file"},
      {files_.file("dangling.wav"), "waits for its file"},
      {files_.file("folder.wav"), "waits for its file to open"},
      {garbage, "waits for its file to open"},
      {files_.file("circle.wav"), "waits for its file to open"},
      {unreadable, "waits for its file to open"},
  };
  std::string bank = kHeader;
  // Row i is written with index i + 1 and so belongs to slot i; the seven rows fill slots 0 to 6.
  for (size_t i = 0; i < rows.size(); ++i) {
    bank += "<sample index=\"" + std::to_string(i + 1) + "\" file=\"" + rows[i].path +
            "\" volume=\"9\"/>\n";
  }
  settings_.write("sampler.xml", bank + kFooter);
  kova::test::ForgetEarlierStoreNotices();
  ASSERT_EQ(LoadSamplerBanks(wxString::FromUTF8(bankFile_.c_str())), 1);
  // For root the unreadable file opens and its slot loads, which leaves six entries that wait.
  EXPECT_EQ(ShowWaitingEntries(), rootReadsIt ? 6 : 7);
  ASSERT_EQ(hooks_.MessageBoxCalls().size(), 1u);
  // The line end added here gives the last line of the message the same ending as the others. The
  // search below includes that ending, as "waits for its file" is also the beginning of "waits for
  // its file to open" and would match the wrong reason without it.
  const std::string told = hooks_.MessageBoxCalls().front().message.utf8_string() + "\n";
  for (size_t i = 0; i < rows.size(); ++i) {
    SCOPED_TRACE(rows[i].path);
    if (rows[i].path == unreadable && rootReadsIt) {
      EXPECT_EQ(FileOfSlot(static_cast<int>(i)), unreadable);
      continue;
    }
    EXPECT_NE(told.find("'" + rows[i].path + "' in the sampler " + rows[i].why + "\n"),
              std::string::npos)
        << told;
    EXPECT_TRUE(strips_[i]->IsWaiting());
    // The caption does not carry the reason: a missing file and one that does not open look alike
    // on the strip.
    EXPECT_EQ(strips_[i]->Text(CSamplerGui::kName)->GetCaption(),
              "Waits: " + wxFileName(wxString::FromUTF8(rows[i].path.c_str())).GetName());
  }
  fs::permissions(unreadable, fs::perms::owner_all);
}

// A slot that waits shows so in its strip; the strip's clear button takes the entry away, and
// the next close writes neither it nor a sample the clear emptied. What followed a cleared
// slot's entry in the file stays.
TEST_F(SamplerBanksTest, TheStripsClearTakesAWaitingEntryAway) {
  const std::string there = Sample("there.wav");
  // The file name has a space and the entry is not in the program's spelling, so it could not be
  // mistaken for one the save wrote itself.
  const std::string away = "<sample index=\"1\" file=\"/media/usb/Deep Kick.wav\" volume=\"7\"/>";
  // Index 0 names no slot, so this entry has no strip of its own. It stands behind slot 0's entry,
  // which the test clears.
  const std::string follower = "<sample index=\"0\" file=\"/a/zero.wav\"/>";
  const std::string tooLong =
      "<sample index=\"4\" file=\"/" + std::string(8191, 'p') + "\" volume=\"3\" />";
  const std::string present = "<sample index=\"2\" file=\"" + there +
                              "\" beats=\"8\" autosync=\"1\" loop=\"0\" pitch=\"-300\" "
                              "volume=\"90\" />";
  settings_.write("sampler.xml", kHeader + away + "\n" + follower + "\n" + present + "\n" +
                                     tooLong + "\n" + kFooter);
  ASSERT_EQ(LoadSamplerBanks(wxString::FromUTF8(bankFile_.c_str())), 1);
  EXPECT_TRUE(strips_[0]->IsWaiting());
  EXPECT_EQ(strips_[0]->Text(CSamplerGui::kName)->GetCaption(), "Waits: Deep Kick");
  EXPECT_TRUE(strips_[3]->IsWaiting());
  // The whole name is expected in the caption, with no shortening, even for a path too long for a
  // slot.
  EXPECT_EQ(strips_[3]->Text(CSamplerGui::kName)->GetCaption(),
            "Waits: " + wxString(std::string(8191, 'p')));
  EXPECT_FALSE(strips_[1]->IsWaiting());

  auto clear = [](CSamplerGui& strip) {
    CQZButton* x = strip.Button(CSamplerGui::kClear);
    // A fatal failure here leaves the lambda only, not the test.
    ASSERT_NE(x, nullptr);
    // A click is a press and a release at the same point, so both events are sent with the same
    // values.
    x->EmulateAction(kQZInputPress, 0, 2, 2, 1, -1, 0, -1, -1, -1, L' ', x->GetDeck());
    x->EmulateAction(kQZInputRelease, 0, 2, 2, 1, -1, 0, -1, -1, -1, L' ', x->GetDeck());
  };
  // The two clears differ: strip 0 holds an entry that waits and no sound, while strip 1 holds a
  // loaded sample.
  clear(*strips_[0]);
  clear(*strips_[1]);
  EXPECT_FALSE(strips_[0]->IsWaiting());
  EXPECT_EQ(strips_[0]->Text(CSamplerGui::kName)->GetCaption(), "-");
  EXPECT_TRUE(SlotEmpty(1));
  ASSERT_EQ(SaveSamplerBanks(wxString::FromUTF8(bankFile_.c_str())), 1);
  // Both cleared slots are gone from the file. The entry with index 0 stays although the slot
  // entry before it was removed, and slot 3's entry stays because its strip was not touched.
  EXPECT_EQ(ReadFileBytes(bankFile_), kHeader + follower + "\n" + tooLong + "\n" + kFooter);
}

// The entries a slot's last entry took the slot from go with that entry: when the DJ clears the
// slot, and when at the close the slot holds what no file keeps (a deck loop); kept, the last of
// them would fill the slot at the next start. A slot left as it was keeps them, written before
// its own entry (which the file had after them) even where the file had them after a later
// slot's.
TEST_F(SamplerBanksTest, EntriesWhoseSlotALaterOneTookGoWithThatOne) {
  const std::string b = Sample("b.wav");
  const std::string x = Sample("x.wav");
  const std::string z = Sample("z.wav");
  const std::string w = Sample("w.wav");
  const std::string five = Sample("five.wav");
  // Unlike what the program writes, these entries have no beats, autosync, loop or pitch, so an
  // entry kept as read can be told from one written from a loaded slot.
  auto element = [](int index, const std::string& file) {
    return "<sample index=\"" + std::to_string(index) + "\" file=\"" + file + "\" volume=\"40\"/>\n";
  };
  const std::string olderSix = element(6, z);
  const std::string awaySeven = element(7, "/media/usb/seven.wav");
  // Index 3, 5, 6 and 7 each come twice. For 3 and 5 the earlier sample exists and the later one
  // is away, so an earlier entry left in the file would load at the next start. For 6 both exist,
  // and for 7 both are away. Index 8 stands before the entries of 6, which lets the save's order
  // be seen.
  settings_.write("sampler.xml", kHeader + element(3, b) + element(3, "/media/usb/c.wav") +
                                     element(5, x) + element(5, "/media/usb/y.wav") +
                                     element(8, five) + olderSix + element(6, w) +
                                     element(7, "/media/usb/older seven.wav") + awaySeven +
                                     kFooter);
  ASSERT_EQ(LoadSamplerBanks(wxString::FromUTF8(bankFile_.c_str())), 1);
  // The last entry takes the slot even when its sample is away and the earlier one could load:
  // slot 2 waits for c.wav and does not fall back to b.wav.
  EXPECT_TRUE(strips_[2]->IsWaiting());
  EXPECT_TRUE(strips_[4]->IsWaiting());
  EXPECT_EQ(FileOfSlot(5), w);
  EXPECT_TRUE(strips_[6]->IsWaiting());

  // Slot 3 cleared by its X; a deck loop in slot 5.
  CQZButton* clear = strips_[2]->Button(CSamplerGui::kClear);
  ASSERT_NE(clear, nullptr);
  clear->EmulateAction(kQZInputPress, 0, 2, 2, 1, -1, 0, -1, -1, -1, L' ', clear->GetDeck());
  clear->EmulateAction(kQZInputRelease, 0, 2, 2, 1, -1, 0, -1, -1, -1, L' ', clear->GetDeck());
  EXPECT_FALSE(strips_[2]->IsWaiting());
  std::vector<short> loop(2 * 22050, 1000);
  strips_[4]->LoadAudioAndSetDetails(loop.data(), 22050, 102, 0, 1, 1, 1);
  ASSERT_TRUE(Sampler[4]->IsLoaded());

  ASSERT_EQ(SaveSamplerBanks(wxString::FromUTF8(bankFile_.c_str())), 1);
  const std::string written = ReadFileBytes(bankFile_);
  // Both entries of index 3 and both of index 5 have to be gone. The quotes around each path make
  // the search match a whole attribute value.
  for (const std::string& gone : {b, x, std::string("/media/usb/c.wav"),
                                  std::string("/media/usb/y.wav")}) {
    EXPECT_EQ(written.find("\"" + gone + "\""), std::string::npos) << gone << "\n" << written;
  }
  // Slot 5 is loaded, so its entry is written anew with all its attributes, and only the file
  // attribute can be searched for. The older entry is kept as read and can be found by its full
  // text.
  const size_t sixOwn = written.find("file=\"" + w + "\"");
  ASSERT_NE(written.find(olderSix), std::string::npos) << written;
  EXPECT_LT(written.find(olderSix), sixOwn) << written;
  EXPECT_LT(written.find("/media/usb/older seven.wav"), written.find(awaySeven)) << written;
  EXPECT_LT(written.find(olderSix), written.find(five))
      << "the slots in their order: the older entry of slot 6 before slot 6's own, not after "
         "slot 8's where the file had it\n"
      << written;

  Restart();
  // Had b.wav or x.wav stayed in the file, this read would load it now, as both samples still
  // exist.
  ASSERT_EQ(LoadSamplerBanks(wxString::FromUTF8(bankFile_.c_str())), 1);
  EXPECT_TRUE(SlotEmpty(2));
  EXPECT_FALSE(strips_[2]->IsWaiting());
  EXPECT_TRUE(SlotEmpty(4)) << "a deck loop is not kept, and nothing else takes its slot";
  EXPECT_FALSE(strips_[4]->IsWaiting());
  EXPECT_EQ(FileOfSlot(5), w) << "the slot's own entry takes it again";
  EXPECT_TRUE(strips_[6]->IsWaiting());
  EXPECT_EQ(FileOfSlot(7), five);
  ASSERT_EQ(SaveSamplerBanks(wxString::FromUTF8(bankFile_.c_str())), 1);
  EXPECT_EQ(ReadFileBytes(bankFile_), written) << "and so at every close after";
}

// ---- Through the application's start-up and shut-down ------------------------------------------

// Full-size application windows: one test at a time on the display.
class SamplerBanksRestartScreen : public kova::test::StartedProgramFixture {
 protected:
  void SetUpTheProgram() override { kova::test::PrepareApplicationStart(); }
  void TearDown() override {
    // A test may end with the program still open, as the one below does after its second start. It
    // is closed before the fixture under this one takes its own things down.
    if (MainFrame) Close();
    kova::test::StartedProgramFixture::TearDown();
    ForgetFoundSkins();
    ForgetSamplerBanksState();
  }
  void Start() {
    ASSERT_TRUE(RunApplicationStart());
    // The last strip exists only once the sampler panel has been built, so the tests can use every
    // slot after this.
    ASSERT_NE(CSamplerGui::Samplers[kSamplerSlots - 1], nullptr);
  }
  // A close as the user asks for it, which the program may refuse.
  void Close() {
    // The close sets MainFrame to null, so the pointer is kept here. Below, only its address is
    // looked up in the list of windows; it is not followed, as the window may be deleted by then.
    wxWindow* frame = MainFrame;
    // The answer is queued first because the question is asked within Close().
    hooks_.QueueAnswer(wxYES);
    frame->Close(false);
    // The toolkit deletes a closed window when it next runs idle.
    kova::test::PumpUntil([frame] { return wxTopLevelWindows.Find(frame) == nullptr; }, 30000);
  }

  TempDir files;
};

TEST_F(SamplerBanksRestartScreen, ARestartOfTheApplicationRestoresTheSlots) {
  const std::string path = files.file("pad & <hit>.wav");
  ASSERT_TRUE(kova::test::WriteWav(path, kova::test::MakeSine(441, 0.5, 0.3)));
  Start();
  // Slot 5 is saved with index 6, which is the element looked for after the close.
  CSamplerGui::Samplers[5]->LoadFileAndSetDetails(wxString::FromUTF8(path.c_str()), 77, -450, 8,
                                                  1, 1);
  ASSERT_TRUE(Sampler[5]->IsLoaded());
  Close();
  // The bank file is written as part of the close, so it is read only once the window is known to
  // be gone.
  ASSERT_EQ(MainFrame, nullptr);
  EXPECT_NE(ReadFileBytes(env_.dataFile("Settings/sampler.xml"))
                .find("<sample index=\"6\" file=\"" + files.path() +
                      "/pad &amp; &lt;hit&gt;.wav\" beats=\"8\" autosync=\"1\" loop=\"1\" "
                      "pitch=\"-450\" volume=\"77\" />\n"),
            std::string::npos);

  Start();
  // The strip is fetched again: the strips of the first run went with its window, and a pointer
  // kept from then would dangle.
  CSamplerGui* strip = CSamplerGui::Samplers[5];
  EXPECT_EQ(Sampler[5]->GetFileName().utf8_string(), path);
  EXPECT_EQ(strip->Text(CSamplerGui::kName)->GetCaption(), "pad & <hit>");
  EXPECT_EQ(strip->GetVolume(), 77);
  EXPECT_EQ(strip->GetPitch(), -450);
  EXPECT_EQ(Sampler[5]->GetTotalBeats(), 8);
  EXPECT_EQ(strip->Button(CSamplerGui::kSync)->GetSwitched(), 1);
  EXPECT_EQ(strip->Button(CSamplerGui::kLoop)->GetSwitched(), 1);
  EXPECT_EQ(Sampler[5]->GetPlaying(), 0) << "a restored slot waits to be played";
  // The other slots must have stayed empty, which shows that the restored sample went to its own
  // slot alone.
  for (int s = 0; s < kSamplerSlots; ++s) {
    if (s != 5) {
      EXPECT_FALSE(Sampler[s]->IsLoaded()) << s;
    }
  }
}

}  // namespace
