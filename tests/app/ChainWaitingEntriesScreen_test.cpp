// The entries of a chain file that wait, in the started program with Debian's plug-ins: each
// stands in deck A's rack where it stands in the file, with its name and a word that it waits,
// and the rack's own remove button (a real click) takes it out of the file the close writes;
// what stays is written byte for byte in its place. A scan from the plug-in menu that lists
// the plug-in an entry waits for loads it in its place at once, and the sound passes through it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "app/MainFunctions.h"
#include "app/PluginScan.h"
#include "common/QZLanguages.h"
#include "common/QZPointerList.h"
#include "dsp/CEffect.h"
#include "dsp/CVSTEffect.h"
#include "dsp/QZMixerChannel.h"
#include "fixtures/InstallationRig.h"
#include "fixtures/PlayedOutputSteps.h"
#include "fixtures/PluginMenuSteps.h"
#include "fixtures/RackSteps.h"
#include "fixtures/ScopedEnv.h"
#include "fixtures/ServerInput.h"
#include "fixtures/SkinnedWindows.h"
#include "fixtures/StartedProgramFixture.h"
#include "fixtures/StartedProgramSteps.h"
#include "fixtures/TempDir.h"
#include "fixtures/ToolkitWaits.h"
#include "gui/CEffectParamsGui.h"
#include "gui/QZButton.h"
#include "gui/QZGuiCore.h"
#include "platform/AudioDevicesTest.h"

namespace {

namespace fs = std::filesystem;
using kova::test::DeckAChain;
using kova::test::RackPanel;
using kova::test::ReadFileBytes;
using kova::test::ShownRackOf;
using kova::test::WriteFileBytes;

// Debian's dpf-plugins-vst (scripts/install-deps.sh installs it): two the host takes, and one
// with four inputs that it refuses.
const char kEq[] = "/usr/lib/vst/3BandEQ-vst.so";
const char kPan[] = "/usr/lib/vst/PingPongPan-vst.so";
const char kImposer[] = "/usr/lib/vst/AmplitudeImposer-vst.so";

bool PluginsInstalled() {
  return fs::exists(kEq) && fs::exists(kPan) && fs::exists(kImposer);
}

const std::string kChainHead =
    "\xEF\xBB\xBF<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\" ?>\n"
    "<effects version=\"100\">\n";
const std::string kChainEnd = "</effects>\n\n";
const char kDeckAChain[] = "Settings/fx_decka.tfx";

std::string ListedPlugin(const std::string& name, const std::string& file) {
  return "<exteffect type=\"110\" subType=\"0\" componentId=\"-1\" name=\"" + name +
         "\" filename=\"" + file + "\" />\n";
}
std::string PluginList(const std::string& entries) {
  return "<?xml version=\"1.0\" encoding=\"UTF-8\" ?>\n<exteffects>\n" + entries +
         "</exteffects>\n";
}

// An effect element as a hand (or an earlier build) wrote it.
std::string Effect(const std::string& name, const std::string& file, const std::string& params) {
  return "<effect enabled=\"yes\" drywetmix=\"1000\" editorvisible=\"no\" type=\"110\" "
         "componentid=\"-1\" name=\"" +
         name + "\" filename=\"" + file + "\" >\n" + params + "</effect>";
}

// What the chain file holds from the effect element whose id is `id` up to the next one (or
// the end of the effects).
std::string ElementWithId(const std::string& chain, int id) {
  const size_t from = chain.find("<effect id=\"" + std::to_string(id) + "\"");
  if (from == std::string::npos) return std::string();
  size_t to = chain.find("<effect id=\"", from + 1);
  if (to == std::string::npos) to = chain.find("</effects>", from);
  return chain.substr(from, to - from);
}

std::string WithId(std::string element, int id) {
  const size_t quote = element.find('"', element.find("id=\"") + 4);
  return "<effect id=\"" + std::to_string(id) + element.substr(quote);
}

std::vector<std::string> Titles(const std::vector<RackPanel>& rack) {
  std::vector<std::string> titles;
  for (const RackPanel& panel : rack) titles.push_back(panel.title + "|" + panel.word);
  return titles;
}

std::vector<RackPanel> DeckARack() { return ShownRackOf(MixerChannelDeck[0]); }

// The rack's remove button of the channel's panel titled title, clicked through the display
// server.
void ClickRemoveOf(const std::string& title, CQZMixerChannel* channel = MixerChannelDeck[0]) {
  for (const RackPanel& panel : ShownRackOf(channel)) {
    if (panel.title != title) continue;
    CQZButton* remove = panel.remove;
    ASSERT_NE(remove, nullptr) << title;
    ASSERT_TRUE(remove->IsShownOnScreen()) << title;
    kova::test::RealClickInTheMiddle(remove);
    ASSERT_TRUE(kova::test::PumpUntil(
        [&] {
          const std::vector<RackPanel> now = ShownRackOf(channel);
          return std::none_of(now.begin(), now.end(),
                              [&](const RackPanel& p) { return p.title == title; });
        },
        30000))
        << title << " is still in the rack";
    // The panels after it take their new places on the screen: a click aimed at one of them
    // before would land on what was there.
    kova::test::WaitForTheNextFrame(MainFrame);
    return;
  }
  FAIL() << "no panel " << title << " in the rack";
}

// A channel's page of effects, through its button (tab for deck) in the skin.
void ShowRack(const char* tab, int deck, CQZMixerChannel* channel) {
  auto* button = kova::test::Control<QZCustomControl>(tab, deck);
  ASSERT_NE(button, nullptr);
  kova::test::RealClickInTheMiddle(button);
  ASSERT_TRUE(kova::test::PumpUntil([channel] { return !ShownRackOf(channel).empty(); }, 30000))
      << tab << " shows no panel";
  kova::test::WaitForTheNextFrame(MainFrame);
}
void ShowDeckARack() { ShowRack("fx_sel", 0, MixerChannelDeck[0]); }

// The notice's line of an entry: where, and why it waits.
std::string Told(const std::string& name, const char* reasonTextId) {
  return SubstituteLanguageValue(
             GetTextByName(reasonTextId),
             SubstituteLanguageValue(GetTextByName("txt_waiting_on_deck_a"),
                                     wxString::FromUTF8(name.c_str())))
      .utf8_string();
}

// The DJ mixes no video: no video window stands over the rack.
void WriteADjsStores(const kova::test::InstallationRig& env) {
  kova::test::WriteAMainListWithASong(env);
  kova::test::WriteStoredSettings(env, {{"VideoEnabled", 0}});
}

class ChainWaitingEntriesScreen : public kova::test::StartedProgramFixture {
 protected:
  void SetUpTheProgram() override { WriteADjsStores(env_); }
  void TearDown() override {
    StartedProgramFixtureWith::TearDown();
    kova::test::ForgetFoundPlugins();
  }
  std::string Stored(const std::string& name) const { return ReadFileBytes(env_.dataFile(name)); }
  void Store(const std::string& name, const std::string& bytes) {
    WriteFileBytes(env_.dataFile(name), bytes);
  }
  // The notice of the entries that wait, as the start showed it.
  std::string Notice() const {
    std::string text;
    for (const auto& call : hooks_.MessageBoxCalls()) {
      if (call.caption == GetTextByName("txt_waiting_entries_title")) text += call.message;
    }
    return text.empty() ? std::string() : text + "\n";
  }

  kova::test::TempDir elsewhere_;
};

TEST_F(ChainWaitingEntriesScreen, EachStandsInTheRackInItsPlaceAndTheRacksRemoveTakesItOut) {
  if (!PluginsInstalled()) GTEST_SKIP() << "dpf-plugins-vst is missing";
  if (!RunAWindowManager()) GTEST_SKIP() << "no window manager (openbox) to run";
  const std::string broken = elsewhere_.write("vst/Broken.so", "a text file named .so");
  Store("Settings/fx_scanned.xml",
        PluginList(ListedPlugin("3 Band EQ", kEq) + ListedPlugin("Ping Pong Pan", kPan) +
                   ListedPlugin("Broken", broken) + ListedPlugin("Amplitude Imposer", kImposer)));
  // An earlier run: the equaliser with the DJ's values and the panner, as that run's close
  // wrote them.
  Store(kDeckAChain,
        kChainHead +
            Effect("3 Band EQ", kEq,
                   "<param id=\"0\" val=\"700\" />\n<param id=\"3\" val=\"400\" />\n") +
            "\n" + Effect("Ping Pong Pan", kPan, "<param id=\"1\" val=\"300\" />\n") + "\n" +
            kChainEnd);
  ASSERT_TRUE(StartTheProgram());
  ASSERT_EQ(DeckAChain(), (std::vector<wxString>{"3 Band EQ", "Ping Pong Pan"}));
  ASSERT_TRUE(kova::test::CloseWithTheCloseButton(hooks_));
  const std::string earlier = Stored(kDeckAChain);
  const std::string eq = ElementWithId(earlier, 0);
  const std::string pan = ElementWithId(earlier, 1);
  ASSERT_NE(eq.find("name=\"3 Band EQ\""), std::string::npos) << earlier;
  ASSERT_NE(pan.find("name=\"Ping Pong Pan\""), std::string::npos) << earlier;

  // Entries that wait around them: a plug-in not listed before the first; between the two
  // another not listed, a plug-in path no system opens, a plug-in refused for its channels and
  // a listed file that is no plug-in.
  const std::string oldReverb =
      "<effect type=\"110\" name=\"Old Reverb\" filename=\"/media/usb/OldReverb.so\"/>";
  const std::string gone =
      "<effect id=\"1\" type=\"110\" name=\"Gone EQ\" filename=\"/media/usb/GoneEQ.so\" >\n"
      "<param id=\"0\" val=\"731\" /></effect>";
  const std::string longPath =
      "<effect type=\"110\" name=\"Long Path\" filename=\"/" + std::string(5000, 'p') + ".so\"/>";
  const std::string imposer = "<effect id=\"1\" type=\"110\" name=\"Amplitude Imposer\" "
                              "filename=\"" + std::string(kImposer) + "\" drywetmix=\"400\"/>";
  const std::string brokenEntry =
      "<effect id='2' type=\"110\" name=\"Broken\" filename=\"" + broken + "\"/>";
  Store(kDeckAChain, kChainHead + oldReverb + "\n" + eq + gone + "\n" + longPath + "\n" +
                         imposer + "\n" + brokenEntry + "\n" + WithId(pan, 3) + kChainEnd);
  // And the master output's chain holds one alone.
  Store("Settings/fx_master.tfx",
        kChainHead + "<effect type=\"110\" name=\"Club Limiter\" filename=\"/opt/vst/Lim.so\"/>\n" +
            kChainEnd);
  ASSERT_TRUE(StartTheProgram());

  // Each told with its own reason.
  const std::string notice = Notice();
  for (const std::string& line :
       {Told("Old Reverb", "txt_waiting_for_plugin"), Told("Gone EQ", "txt_waiting_for_plugin"),
        Told("Long Path", "txt_waiting_plugin_path_too_long"),
        Told("Amplitude Imposer", "txt_waiting_plugin_refused"),
        Told("Broken", "txt_waiting_for_plugin_to_load")}) {
    EXPECT_NE(notice.find("\n" + line + "\n"), std::string::npos) << line << "\nin:\n" << notice;
  }

  // The rack shows them where the file has them, each with its name and that it waits.
  ASSERT_NO_FATAL_FAILURE(ShowDeckARack());
  const std::string waiting = GetTextByName("txt_waiting_in_rack").Upper().utf8_string();
  const std::string notUsed = GetTextByName("txt_waiting_in_rack_not_used").Upper().utf8_string();
  EXPECT_EQ(Titles(DeckARack()),
            (std::vector<std::string>{"OLD REVERB|" + waiting, "3 BAND EQ|", "GONE EQ|" + waiting,
                                      "LONG PATH|" + waiting, "AMPLITUDE IMPOSER|" + notUsed,
                                      "BROKEN|" + waiting, "PING PONG PAN|"}));
  kova::test::CaptureWindowWhenAsked(MainFrame, "rack_with_waiting_entries");

  // The DJ removes two with the rack's own remove button: the others close up in order.
  ASSERT_NO_FATAL_FAILURE(ClickRemoveOf("GONE EQ"));
  ASSERT_NO_FATAL_FAILURE(ClickRemoveOf("BROKEN"));
  EXPECT_EQ(Titles(DeckARack()),
            (std::vector<std::string>{"OLD REVERB|" + waiting, "3 BAND EQ|",
                                      "LONG PATH|" + waiting, "AMPLITUDE IMPOSER|" + notUsed,
                                      "PING PONG PAN|"}));
  EXPECT_EQ(DeckAChain(),
            (std::vector<wxString>{"3 Band EQ", "Amplitude Imposer", "Ping Pong Pan"}))
      << "what stood in for the file that is no plug-in went with it";
  kova::test::CaptureWindowWhenAsked(MainFrame, "rack_after_removing_two");

  // The master output's page the same way.
  ASSERT_NO_FATAL_FAILURE(ShowRack("fx_master_sel", -1, MasterFxChannel));
  EXPECT_EQ(Titles(ShownRackOf(MasterFxChannel)),
            std::vector<std::string>{"CLUB LIMITER|" + waiting});
  ASSERT_NO_FATAL_FAILURE(ClickRemoveOf("CLUB LIMITER", MasterFxChannel));
  EXPECT_TRUE(ShownRackOf(MasterFxChannel).empty());

  // The close writes the file without them; the rest byte for byte in its place, the panner
  // numbered by its place in the chain.
  ASSERT_TRUE(kova::test::CloseWithTheCloseButton(hooks_));
  EXPECT_EQ(Stored(kDeckAChain), kChainHead + oldReverb + "\n" + eq + longPath + "\n" + imposer +
                                     "\n" + WithId(pan, 2) + kChainEnd);
  EXPECT_EQ(Stored("Settings/fx_master.tfx"), kChainHead + kChainEnd);
}

// ---- A scan that lists a plug-in an entry waits for ------------------------------------------

class ChainWaitingEntriesScanScreen
    : public kova::test::StartedProgramFixtureWith<kova::test::RealPopupHooks> {
 protected:
  void SetUpTheProgram() override {
    WriteADjsStores(env_);
    vstPath_.emplace("VST_PATH", plugins_.path().c_str());
  }
  void TearDown() override {
    StartedProgramFixtureWith::TearDown();
    kova::test::ForgetFoundPlugins();
    vstPath_.reset();
  }
  // The program started on the test's sound device, which the test runs period by period.
  void StartOnTheTestDevice() {
    devices_ = kova::test::PrepareApplicationStart(&device_);
    ASSERT_TRUE(RunApplicationStart());
    ASSERT_TRUE(kova::test::PumpUntil([] { return MainFrame && MainFrame->IsShownOnScreen(); },
                                      60000));
    kova::test::WaitUntilTheMainWindowStaysPut();
  }
  // The amplitude of the deck's 440 Hz tone in what the device plays over a second.
  double ToneLevel() {
    constexpr int kPeriod = 512;
    devices_->Pump(20);  // what the last change brought has settled
    devices_->ClearCapturedOutput(device_);
    devices_->Pump(44100 / kPeriod);
    const std::vector<float> left = kova::test::Channel(devices_->CapturedOutput(device_), 2, 0);
    return kova::test::ToneAmplitude(left, 440.0, 44100.0);
  }
  bool Said(const wxString& text) const {
    for (const auto& call : hooks_.MessageBoxCalls()) {
      if (call.message.Contains(text)) return true;
    }
    return false;
  }

  kova::test::TempDir plugins_;
  kova::test::TempDir songs_;
  std::optional<kova::test::ScopedEnv> vstPath_;
  kova::platform::TestAudioDevices* devices_ = nullptr;
  kova::platform::AudioDeviceId device_{};
};

TEST_F(ChainWaitingEntriesScanScreen, ItLoadsInItsPlaceAtOnceAndTheSoundPassesThroughIt) {
  if (!fs::exists(kEq)) GTEST_SKIP() << kEq << " missing (dpf-plugins-vst)";
  if (!RunAWindowManager()) GTEST_SKIP() << "no window manager (openbox) to run";
  // The DJ's equaliser on a stick: a copy of the plug-in in a folder of VST_PATH, which the
  // list no longer names (it was lost). Its Master at 250 is -12 dB.
  const std::string copy = plugins_.file("stick/3BandEQ-vst.so");
  fs::create_directories(fs::path(copy).parent_path());
  fs::copy_file(kEq, copy);
  WriteFileBytes(env_.dataFile("Settings/fx_scanned.xml"), PluginList(""));
  const std::string before =
      "<effect type=\"110\" name=\"Gone A\" filename=\"/media/usb/GoneA.so\"/>";
  const std::string after =
      "<effect type=\"110\" name=\"Gone B\" filename=\"/media/usb/GoneB.so\"/>";
  const std::string eq = Effect("3 Band EQ", copy, "<param id=\"3\" val=\"250\" />\n");
  WriteFileBytes(env_.dataFile(kDeckAChain),
                 kChainHead + before + "\n" + eq + "\n" + after + "\n" + kChainEnd);
  ASSERT_NO_FATAL_FAILURE(StartOnTheTestDevice());
  EXPECT_TRUE(DeckAChain().empty());
  ASSERT_NO_FATAL_FAILURE(ShowDeckARack());
  const std::string waiting = GetTextByName("txt_waiting_in_rack").Upper().utf8_string();
  EXPECT_EQ(Titles(DeckARack()), (std::vector<std::string>{"GONE A|" + waiting,
                                                           "3 BAND EQ|" + waiting,
                                                           "GONE B|" + waiting}));

  // A tone plays on deck A, dry.
  ASSERT_NO_FATAL_FAILURE(kova::test::DropAToneOnDeckAAndPlay(songs_.path(), 30.0));
  const double dry = ToneLevel();
  ASSERT_GT(dry, 0.05);

  // The DJ scans from the plug-in menu and agrees to its warning.
  const wxString found = GetTextByName("txt_scan_external_plugins_found");
  hooks_.QueueAnswer(wxYES);
  kova::test::ChooseFromDeckAMenu(1, [&] { return Said(found); });
  ASSERT_TRUE(Said(found + " 1")) << "the scan did not end with its message";

  // At once, in its place, with its values: the tone passes through it 12 dB lower.
  ASSERT_EQ(DeckAChain(), std::vector<wxString>{"3 Band EQ"});
  CEffect* effect = nullptr;
  {
    void* item = nullptr;
    int a = 0, b = 0;
    MixerChannelDeck[0]->GetExternalEffects()->GetElement(0, item, a, b);
    effect = static_cast<CEffect*>(item);
  }
  ASSERT_EQ(static_cast<CVSTEffect*>(effect)->IsLoaded(), 1);
  EXPECT_EQ(effect->getparam(3), 250);
  const double wet = ToneLevel();
  EXPECT_NEAR(wet / dry, std::pow(10.0, -12.0 / 20.0), 0.01) << "dry " << dry << ", wet " << wet;
  // Its panel is an effect's now, between the two that still wait.
  EXPECT_EQ(Titles(DeckARack()),
            (std::vector<std::string>{"GONE A|" + waiting, "3 BAND EQ|", "GONE B|" + waiting}));
  EXPECT_EQ(DeckARack()[1].gui, effect->paramsGui);

  ASSERT_TRUE(kova::test::CloseWithTheCloseButton(hooks_));
  const std::string chain = ReadFileBytes(env_.dataFile(kDeckAChain));
  const std::string head = kChainHead + before + "\n";
  const std::string tail = after + "\n" + kChainEnd;
  ASSERT_EQ(chain.compare(0, head.size(), head), 0) << chain;
  ASSERT_GT(chain.size(), head.size() + tail.size()) << chain;
  EXPECT_EQ(chain.substr(chain.size() - tail.size()), tail) << chain;
  const std::string written =
      chain.substr(head.size(), chain.size() - head.size() - tail.size());
  EXPECT_EQ(written.find("<effect id=\"0\" enabled=\"yes\" drywetmix=\"1000\""), 0u) << written;
  EXPECT_NE(written.find("name=\"3 Band EQ\" filename=\"" + copy + "\""), std::string::npos)
      << written;
  EXPECT_NE(written.find("<param id=\"3\" val=\"250\""), std::string::npos) << written;
  EXPECT_NE(ReadFileBytes(env_.dataFile("Settings/fx_scanned.xml")).find(copy), std::string::npos);
}

}  // namespace
