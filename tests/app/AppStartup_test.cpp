// Start-up and shut-down of the whole application on a fresh user and installation, with
// the test audio devices and a fake display: the engine in its order and with its start
// values, the screen check, the close question and the stores a close writes back.
#include <gtest/gtest.h>
#include <wx/app.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <regex>

#include "app/MainFunctions.h"
#include "app/QZSkins.h"
#include "common/QZLanguages.h"
#include "common/QZPointerList.h"
#include "dsp/CEffect.h"
#include "dsp/CEffectDynamics.h"
#include "dsp/CLiveInputSource.h"
#include "dsp/QZMixer.h"
#include "dsp/QZMixerChannel.h"
#include "dsp/QZPreviewPlayer.h"
#include "dsp/QZSamplerPlayer.h"
#include "dsp/QZSoundCore.h"
#include "fixtures/HostedEffectRig.h"
#include "fixtures/InstallationRig.h"
#include "fixtures/ServerInput.h"
#include "fixtures/SkinnedWindows.h"
#include "fixtures/StartedProgramFixture.h"
#include "fixtures/WxToolkit.h"
#include "gui/QZAnalysisQueue.h"
#include "gui/QZGuiCore.h"
#include "gui/QZVideoPreviewFrame.h"
#include "platform/AudioDevicesTest.h"
#include "platform/DisplayModes.h"
#include "platform/UiHooks.h"
#include "soundio/QZAudioMultiOutput.h"

namespace {

namespace fs = std::filesystem;
using kova::platform::DisplayMode;
using kova::test::InstallationRig;

// Started applications show full-size windows: these suites take the display one at a time.
class StartupScreen : public kova::test::StartedProgramFixture {
 protected:
  void SetUpTheProgram() override {
    kova::test::PrepareApplicationStart();  // every test has an installation of its own
  }
  void TearDown() override {
    // The base class goes first. Then pending window deletions are worked off, and the list of
    // found skins is emptied last.
    kova::test::StartedProgramFixture::TearDown();
    // A run that stopped itself (a display too small) leaves its found skins too.
    Settle();
    ForgetFoundSkins();
  }
  // Lets the toolkit destroy closed windows.
  static void Settle() { kova::test::Pump(20); }

  int MessagesWith(const char* textId) const {
    int n = 0;
    // Adds 1 for each message equal to the text. The text is looked up in the language loaded now,
    // so the count only makes sense while the language of the run is still loaded.
    for (const auto& call : hooks_.MessageBoxCalls()) n += call.message == GetTextByName(textId);
    return n;
  }
};

// Checks the engine through its globals after one start. The channel numbers matter as much as the
// objects, since the checks reach decks, preview player and sampler slots by index.
TEST_F(StartupScreen, AFirstStartBuildsTheEngineInItsOrderWithoutAnyMessage) {
  ASSERT_TRUE(RunApplicationStart());
  ASSERT_NE(MainFrame, nullptr);
  EXPECT_EQ(wxTheApp->GetTopWindow(), MainFrame);
  EXPECT_EQ(MainFrame->GetTitle(), "KOVA Sornet 2");
  EXPECT_TRUE(hooks_.MessageBoxCalls().empty());

  ASSERT_NE(mixer, nullptr);
  // Channels 0 and 1 are the decks and 2 is the preview player, which leaves 3 to 10 for the
  // sampler slots. The count is asserted because the lines below index into the channels.
  ASSERT_EQ(mixer->GetChannelsCount(), 11);
  EXPECT_EQ(mixer->GetChannelSource(0), MixerChannelDeck[0]);
  EXPECT_EQ(mixer->GetChannelSource(1), MixerChannelDeck[1]);
  EXPECT_EQ(mixer->GetChannelSource(2), PreviewPlayer);
  for (int s = 0; s < kSamplerSlots; ++s) {
    // The slots follow the three fixed channels, so slot 0 is channel 3 and slot 7 is channel 10.
    const int channel = 3 + s;
    EXPECT_EQ(mixer->GetChannelSource(channel), Sampler[s]) << s;
    EXPECT_EQ(mixer->GetFaderPosition(channel), 127) << s;
    EXPECT_EQ(mixer->GetCuePFLFaderPosition(channel), 110) << s;
    EXPECT_EQ(mixer->GetVetoPgmMix(channel), 1) << s;
    // Side -1 belongs to neither deck's side, so the sampler is not tied to side 0 or side 1 as
    // the decks are.
    EXPECT_EQ(mixer->GetCrossfaderSide(channel), -1) << s;
  }
  EXPECT_EQ(mixer->GetVetoPgmMix(2), 1) << "the preview player never reaches the program mix";
  EXPECT_EQ(mixer->GetCuePFLFaderPosition(2), 127);
  EXPECT_EQ(mixer->GetCrossfaderSide(0), 0) << "deck A on side A";
  EXPECT_EQ(mixer->GetCrossfaderSide(1), 1) << "deck B on side B";
  EXPECT_EQ(mixer->GetFaderPosition(0), 127);
  EXPECT_EQ(mixer->GetFaderPosition(1), 127);
  EXPECT_EQ(mixer->GetVetoPgmMix(0), 0);
  EXPECT_EQ(mixer->GetCrossfaderCurveStartPoint(), 50);
  EXPECT_EQ(mixer->GetCapacity(), 22050);

  EXPECT_NE(decks[0], nullptr);
  EXPECT_NE(decks[1], nullptr);
  // The table has room for four decks, but a start fills two and leaves the others null.
  EXPECT_EQ(decks[2], nullptr);
  EXPECT_EQ(decks[3], nullptr);
  for (CLiveInputSource* input : DeckLiveIn) EXPECT_NE(input, nullptr);
  EXPECT_NE(MicrophoneLiveIn, nullptr);
  EXPECT_NE(MixerChannelMicrophone, nullptr);
  EXPECT_NE(MasterFxChannel, nullptr);
  // The sampler slots are mixer channels of their own, and this separate pointer stays null after
  // a start.
  EXPECT_EQ(MixerChannelSampler, nullptr);
  ASSERT_NE(MasterLimiter, nullptr);
  EXPECT_EQ(MasterLimiter->lookAhead.load(), 1) << "the limiter variant";
  EXPECT_EQ(MasterLimiter->leveller.load(), 0);
  EXPECT_NE(audioOutput, nullptr);
  EXPECT_NE(batchAudioDetection, nullptr);
  EXPECT_NE(analyzeFifoListNext, nullptr);
  EXPECT_NE(analyzeFifoListDone, nullptr);
  EXPECT_NE(afisThread, nullptr);
  EXPECT_NE(scratchThread, nullptr);
  EXPECT_NE(analyzeThread, nullptr);
  EXPECT_EQ(cfg_video_screen_set.load(), 0);
}

// Held buttons and running slides of an earlier run in this process are gone: a hold timer
// still counting would clear a cue point or saved loop of the new run at its display tick.
TEST_F(StartupScreen, AStartHoldsNoButtonAndRunsNoSlideOfAnEarlierRun) {
  // Leaves traces as an interrupted run would. The idle value of both timer tables is -1, so the
  // zeros written here count as running timers too; the slides and flags are idle at 0.
  cuePointTimer[0][3] = 1;
  cuePointTimer[1][11] = 0;
  loopTimer[0][0] = 2;
  loopTimer[1][4] = 0;
  slow_reset_pitch[1] = 1;
  PlayAfterLoading[0] = 1;
  automix_is_mixing = 1;
  automix_a_to_b = 1;
  automix_pos = 40.0f;
  automix_step = 2.5f;
  ASSERT_TRUE(RunApplicationStart());
  for (int d = 0; d < 2; ++d) {
    // Goes over all slots and not just the ones set above, so a start that reset only some of them
    // would be noticed.
    for (int slot = 0; slot < kCuePointButtons; ++slot) {
      EXPECT_EQ(cuePointTimer[d][slot], -1) << "deck " << d << " cue " << slot;
    }
    for (int slot = 0; slot < kSavedLoopButtons; ++slot) {
      EXPECT_EQ(loopTimer[d][slot], -1) << "deck " << d << " loop " << slot;
    }
    EXPECT_EQ(slow_reset_pitch[d], 0) << d;
    EXPECT_EQ(PlayAfterLoading[d], 0) << d;
  }
  EXPECT_EQ(automix_is_mixing, 0);
  EXPECT_EQ(automix_a_to_b, 0);
  EXPECT_EQ(automix_pos, 0.0f);
  EXPECT_EQ(automix_step, 0.0f);
}

TEST_F(StartupScreen, ARefusedExitQuestionKeepsRunningAndAYesShutsEverythingDown) {
  ASSERT_TRUE(RunApplicationStart());
  // Remembers the window, so that the check after the refusal can tell the same running window
  // from a newly built one.
  QZMainWindow* window = MainFrame;

  // Answers are queued before the close, because the question is asked and answered inside that
  // call.
  hooks_.QueueAnswer(wxNO);
  FCloseApp(0, 0, -1);
  // Window destruction is deferred by the toolkit. Without letting events run, the check below
  // would pass even if the window were already marked for deletion.
  Settle();
  ASSERT_EQ(MainFrame, window) << "still running";
  EXPECT_NE(mixer, nullptr);
  ASSERT_EQ(hooks_.MessageBoxCalls().size(), 1u);
  EXPECT_EQ(hooks_.MessageBoxCalls()[0].message, GetTextByName("txt_confirm_exit"));
  EXPECT_EQ(hooks_.MessageBoxCalls()[0].caption, "KOVA Sornet 2");

  hooks_.QueueAnswer(wxYES);
  FCloseApp(0, 0, -1);
  Settle();
  // The globals must be null and not just unused, because later code and the second shut-down test
  // them to see whether anything is left.
  EXPECT_EQ(MainFrame, nullptr);
  EXPECT_EQ(mixer, nullptr);
  EXPECT_EQ(audioOutput, nullptr);
  EXPECT_EQ(decks[0], nullptr);
  EXPECT_EQ(decks[1], nullptr);
  EXPECT_EQ(PreviewPlayer, nullptr);
  EXPECT_EQ(MasterLimiter, nullptr);
  EXPECT_EQ(afisThread, nullptr);
  EXPECT_EQ(analyzeFifoListNext, nullptr);
  for (CSamplerPlayer* slot : Sampler) EXPECT_EQ(slot, nullptr);
  for (CLiveInputSource* input : DeckLiveIn) EXPECT_EQ(input, nullptr);

  UninitializeApplication(-1, -1, -1);  // a second shut-down finds nothing to do
  // One question for the refused close and one for the accepted close; the extra shut-down asked
  // nothing.
  EXPECT_EQ(hooks_.MessageBoxCalls().size(), 2u);
}

TEST_F(StartupScreen, WithoutAnyAudioDeviceTheMessageComesOnceAndTheWindowStillComesUp) {
  // Replaces the test devices set up for this start with a set that has had none added. It has to
  // happen before the start.
  kova::platform::ReplaceSystemAudioDevices(std::make_unique<kova::platform::TestAudioDevices>());
  ASSERT_TRUE(RunApplicationStart());
  EXPECT_EQ(MessagesWith("txt_no_audio"), 1);
  // The total is checked as well, so no other message may come along with the audio one.
  EXPECT_EQ(hooks_.MessageBoxCalls().size(), 1u);
  EXPECT_NE(MainFrame, nullptr);
  EXPECT_NE(mixer, nullptr);
}

TEST_F(StartupScreen, AfterARunWithoutAnyAudioDeviceTheNextStartPlaysThroughTheDefaultDevice) {
  kova::platform::ReplaceSystemAudioDevices(std::make_unique<kova::platform::TestAudioDevices>());
  ASSERT_TRUE(RunApplicationStart());
  hooks_.QueueAnswer(wxYES);
  // Closing without force lets the window ask first, and the answer queued above lets it go
  // through.
  MainFrame->Close(false);
  Settle();
  std::ifstream saved(env_.dataFile("Settings/preferences.xml"));
  const std::string settings((std::istreambuf_iterator<char>(saved)),
                             std::istreambuf_iterator<char>());
  // Makes sure the first run did store its audio setting; without that entry the second start
  // would not be tested against it.
  ASSERT_NE(settings.find("AudioDevice"), std::string::npos) << settings;
  // The second start happens inside the same test, before TearDown could empty the list of found
  // skins.
  ForgetFoundSkins();

  kova::test::PrepareApplicationStart();  // the machine has a sound device again
  // Set again after the preparation, so the second start gets the test screen.
  UseDisplay(kova::test::TestScreenMode());
  ASSERT_TRUE(RunApplicationStart());
  EXPECT_EQ(audioOutput->GetFirstDevice(), 0);
  // The recorded messages span both runs, so a total of 1 means the second run stayed silent.
  EXPECT_EQ(MessagesWith("txt_no_audio"), 1) << "only the run without a device said so";
}

// A copy of the default skin with sizes, positions and spacings at the integer limits.
TEST_F(StartupScreen, ASkinWithNumbersAtTheIntegerLimitsStartsAndDraws) {
  const std::string skin = env_.appDir() + "/Resources/kova_sornet_1440x900.xml";
  std::ifstream in(skin);
  std::string xml((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // Closed before the same path is opened for writing further down.
  in.close();
  const auto replaceAll = [&xml](const std::string& from, const std::string& to) {
    int n = 0;
    // The search goes on behind the inserted text, so a replacement that contains its own search
    // text cannot loop forever.
    for (size_t at = xml.find(from); at != std::string::npos; at = xml.find(from, at + to.size())) {
      xml.replace(at, from.size(), to);
      ++n;
    }
    return n;
  };
  // 2147483647 is the largest 32-bit integer, so adding anything to this spacing would overflow.
  // The asserts on the counts keep the test from passing on a skin in which nothing was replaced.
  ASSERT_GT(replaceAll("spacebetweenpositions=\"0\"", "spacebetweenpositions=\"2147483647\""), 0);
  ASSERT_GT(replaceAll("width=\"44\" height=\"6\"", "width=\"44\" height=\"2147483647\""), 0);
  // The decks' level meters, whatever their size in this skin.
  const std::regex deckMeterHeight("(<vumeter action=\"vm_deck\"[^>]* height=\")[0-9]+");
  ASSERT_TRUE(std::regex_search(xml, deckMeterHeight));
  // The minus sign directly after $1 ends the group number; a digit there could be read as part of
  // it. The height becomes -2147483648, the smallest 32-bit integer.
  xml = std::regex_replace(xml, deckMeterHeight, "$1-2147483648");
  // This number does not fit into 32 bits at all, so it tests the reading of the value and not
  // just the sums made with it.
  ASSERT_GT(replaceAll("posx=\"20\"", "posx=\"99999999999\""), 0);
  std::ofstream(skin, std::ios::trunc) << xml;

  ASSERT_TRUE(RunApplicationStart());
  ASSERT_NE(MainFrame, nullptr);
  // Start-up alone does not prove that the sizes can be drawn, so the test waits for a frame to be
  // painted.
  kova::test::WaitForTheNextFrame(MainFrame);  // the controls draw
  EXPECT_TRUE(hooks_.MessageBoxCalls().empty());
}

// What a user's earlier runs left in the data folder.
void WriteUserStores(const InstallationRig& env) {
  // The streams below create files but not folders, so the folders have to come first.
  for (const char* folder : {"Settings", "Database"}) fs::create_directories(env.dataFile(folder));
  for (const char* name : {"Settings/preferences.xml", "Settings/shortcuts_kb.xml",
                           "Settings/shortcuts_midi.xml", "Settings/fx_scanned.xml",
                           "Settings/sampler.xml", "Settings/fx_decka.tfx", "Settings/fx_deckb.tfx",
                           "Settings/fx_mic.tfx", "Settings/fx_master.tfx", "Database/db.twx",
                           "Database/lists.twx"}) {
    // Each text names its own file and is not in the format of any store, so a store written back
    // or swapped with another would show in the snapshot.
    std::ofstream(env.dataFile(name)) << "the user's own " << name << "\n";
  }
}

struct ScreenCase {
  const char* name;
  int width;
  int height;
  // Whether start-up goes on with this display.
  bool passes;
};

// Names the case in test listings instead of printing its bytes.
void PrintTo(const ScreenCase& c, std::ostream* out) {
  *out << c.name << " " << c.width << "x" << c.height;
}

// Takes only the parameter interface as its second base, because StartupScreen is already a test
// class and TestWithParam would bring in a second one.
class DisplaySizeScreen : public StartupScreen, public testing::WithParamInterface<ScreenCase> {};

TEST_P(DisplaySizeScreen, ASmallDisplayStopsStartUpAndLeavesEveryStoreAsItWas) {
  const ScreenCase& c = GetParam();
  WriteUserStores(env_);
  // Taken after the stores are written and before the start, so it covers the whole life of the
  // refused run.
  const std::string before = kova::test::SnapshotFolder(env_.dataFile(""));
  UseDisplay(DisplayMode{c.width, c.height, 24, 60});

  // The start reports success even for a display that is too small. The run ends through a forced
  // close, which Settle lets finish.
  ASSERT_TRUE(RunApplicationStart());
  Settle();
  EXPECT_EQ(MessagesWith("txt_screenres_low"), c.passes ? 0 : 1);
  if (c.passes) {
    EXPECT_NE(MainFrame, nullptr);
    EXPECT_NE(mixer, nullptr);
    // A passing size ends here; the remaining checks are about a stopped run.
    return;
  }
  EXPECT_EQ(hooks_.MessageBoxCalls().size(), 1u) << "the forced close asks nothing";
  EXPECT_EQ(MainFrame, nullptr);
  EXPECT_EQ(mixer, nullptr);
  EXPECT_EQ(decks[0], nullptr);
  EXPECT_EQ(kova::test::SnapshotFolder(env_.dataFile("")), before);
}

// The smallest accepted display is 900 by 600. The other two cases miss it by one pixel in one
// direction each, which shows that width and height are checked separately.
INSTANTIATE_TEST_SUITE_P(Sizes, DisplaySizeScreen,
                         testing::Values(ScreenCase{"Narrow", 899, 600, false},
                                         ScreenCase{"Low", 900, 599, false},
                                         ScreenCase{"Smallest", 900, 600, true}),
                         [](const testing::TestParamInfo<ScreenCase>& info) { return info.param.name; });

// The stores a run reads at start-up and writes back at shut-down.
const char* const kRunStores[] = {"Settings/fx_scanned.xml", "Settings/fx_decka.tfx",
                                  "Settings/shortcuts_kb.xml", "Settings/shortcuts_midi.xml",
                                  "Settings/preferences.xml", "Settings/sampler.xml",
                                  "Database/lists.twx", "Database/favs.twx"};

// Two runs on one installation. The first is stopped by the display size and must leave no store
// behind, so the files found after the second run can only come from its close.
TEST_F(StartupScreen, AClosedRunSavesWhatItLoadedAndAStoppedOneSavesNothing) {
  UseDisplay(DisplayMode{800, 600, 24, 60});
  ASSERT_TRUE(RunApplicationStart());
  Settle();
  for (const char* name : kRunStores) EXPECT_FALSE(fs::exists(env_.dataFile(name))) << name;

  UseDisplay(kova::test::TestScreenMode());
  ASSERT_TRUE(RunApplicationStart());
  // Checked while the run is still open, which separates the writing at the close from anything
  // start-up might do.
  for (const char* name : {"Settings/shortcuts_kb.xml", "Settings/sampler.xml", "Database/lists.twx"}) {
    EXPECT_FALSE(fs::exists(env_.dataFile(name))) << "start-up writes nothing: " << name;
  }
  hooks_.QueueAnswer(wxYES);
  MainFrame->Close(false);
  // The close must have finished before the folder is examined.
  Settle();
  for (const char* name : {"Settings/shortcuts_kb.xml", "Settings/shortcuts_midi.xml",
                           "Settings/fx_scanned.xml", "Settings/sampler.xml", "Database/lists.twx",
                           "Database/favs.twx"}) {
    EXPECT_TRUE(fs::exists(env_.dataFile(name))) << name;
  }
}

// A file that cannot be opened gives an empty string, so comparing it with non-empty content fails
// without a separate existence check.
std::string FileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

TEST_F(StartupScreen, WhatTheUserMadeComesBackWholeAndUnreadShortcutsAreKeptAside) {
  // An earlier run's stores: two shortcut files a hand edit broke, and the master chain
  // with a plug-in of 160 parameters set beyond the panel's 127 sliders.
  const std::string plugin = kova::test::TestFxPath("many_params");
  fs::create_directories(env_.dataFile("Settings"));
  // Breaks off inside a tag, while the other file is no XML from its first character; both have to
  // be kept.
  const std::string brokenKb = "<settings version=\"101\"><shortcut_kb action=";
  const std::string brokenMidi = "not XML at all";
  std::ofstream(env_.dataFile("Settings/shortcuts_kb.xml")) << brokenKb;
  std::ofstream(env_.dataFile("Settings/shortcuts_midi.xml")) << brokenMidi;
  // Lists the plug-in as already scanned, with the same type, component id and path that the chain
  // below uses.
  std::ofstream(env_.dataFile("Settings/fx_scanned.xml"))
      << "<?xml version=\"1.0\" encoding=\"UTF-8\" ?>\n<exteffects>\n"
      << "<exteffect type=\"110\" subType=\"0\" componentId=\"-1\" name=\"Sixteen Bands\" "
      << "filename=\"" << plugin << "\" />\n</exteffects>\n";
  // The panel's 127 sliders cover ids 0 to 126, so id 5 has a slider, id 127 is the first without
  // one, and id 159 is the last of the 160 parameters. The values all differ, so a mix-up of ids
  // would show.
  std::ofstream(env_.dataFile("Settings/fx_master.tfx"))
      << "<?xml version=\"1.0\" encoding=\"UTF-8\" ?>\n<effects version=\"100\">\n"
      << "<effect id=\"0\" enabled=\"yes\" drywetmix=\"1000\" editorvisible=\"no\" x=\"0\" "
      << "y=\"0\" type=\"110\" componentid=\"-1\" name=\"Sixteen Bands\" filename=\"" << plugin
      << "\" >\n<param id=\"5\" val=\"250\" />\n<param id=\"127\" val=\"500\" />\n"
      << "<param id=\"140\" val=\"700\" />\n<param id=\"159\" val=\"900\" />\n</effect>\n"
      << "</effects>\n";
  ASSERT_TRUE(RunApplicationStart());
  Settle();

  ASSERT_NE(MasterFxChannel, nullptr);
  // Exactly one effect may be in the chain, as the next lines read element 0.
  ASSERT_EQ(MasterFxChannel->GetExternalEffects()->GetCount(), 1);
  void* item = nullptr;
  int a = 0, b = 0;
  // Hands the element back through its reference arguments. The stored pointer is untyped and has
  // to be cast to the effect class.
  MasterFxChannel->GetExternalEffects()->GetElement(0, item, a, b);
  auto* effect = static_cast<CEffect*>(item);
  ASSERT_NE(effect, nullptr);
  // The first entry is written out as a pair because it fixes the type of the list; the bare
  // braces after it then convert to the same type.
  for (const auto& [id, val] : {std::pair{5, 250}, {127, 500}, {140, 700}, {159, 900}}) {
    EXPECT_EQ(effect->getparam(id), val) << "parameter " << id;
  }
  int notices = 0;
  // Both kept files have "shortcuts_" in their names, so this counts the notices about them and
  // ignores other messages.
  for (const auto& call : hooks_.MessageBoxCalls()) notices += call.message.Contains("shortcuts_");
  EXPECT_EQ(notices, 2) << "each kept file is told once";

  // The stores are written at the close, so the files can be compared only after this call.
  kova::test::CloseStartedApplication(hooks_);
  // The kept copy must hold the broken text byte for byte, so the user can still repair it by
  // hand.
  EXPECT_EQ(FileBytes(env_.dataFile("Settings/shortcuts_kb.xml.damaged-1")), brokenKb);
  EXPECT_EQ(FileBytes(env_.dataFile("Settings/shortcuts_midi.xml.damaged-1")), brokenMidi);
  EXPECT_NE(FileBytes(env_.dataFile("Settings/shortcuts_kb.xml")).find("<settings version"),
            std::string::npos)
      << "a fresh file takes the place of the kept one";
  const std::string chain = FileBytes(env_.dataFile("Settings/fx_master.tfx"));
  // Ids above the slider range must survive the way back to disk too, not only the loading checked
  // above.
  EXPECT_NE(chain.find("<param id=\"140\" val=\"700\""), std::string::npos) << chain;
  EXPECT_NE(chain.find("<param id=\"159\" val=\"900\""), std::string::npos) << chain;
}

TEST(ApplicationObject, KeyEventsGoToTheShortcutHandlingFromStartToClose) {
  KOVA_REQUIRE_DISPLAY();
  // The shortcut handling passes keys on only while there is no main window, so a window left by
  // another test would change the result.
  ASSERT_EQ(MainFrame, nullptr);
  // Start-up binds the running application object's keys, whichever object it is; without a
  // main window the shortcut handling passes every key on.
  BindApplicationKeys();
  for (wxEventType type : {wxEVT_KEY_DOWN, wxEVT_KEY_UP, wxEVT_CHAR}) {
    wxKeyEvent event(type);
    wxTheApp->ProcessEvent(event);
    // A new event starts unskipped, so a set flag proves that a bound handler saw the event and
    // passed it on.
    EXPECT_TRUE(event.GetSkipped()) << type;
  }
  // The close lets them go: nothing handles them any more.
  UnbindApplicationKeys();
  for (wxEventType type : {wxEVT_KEY_DOWN, wxEVT_KEY_UP, wxEVT_CHAR}) {
    wxKeyEvent event(type);
    wxTheApp->ProcessEvent(event);
    // The flag stays clear because no handler ran, which is how the test tells an unbound object
    // from one whose handler skips.
    EXPECT_FALSE(event.GetSkipped()) << type;
  }
}

}  // namespace
