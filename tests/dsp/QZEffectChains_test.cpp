#include "dsp/QZEffectChains.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "common/QZLanguages.h"
#include "common/QZPointerList.h"
#include "common/QZStore.h"
#include "common/QZWaitingEntries.h"
#include "dsp/CAUEffect.h"
#include "dsp/CVSTEffect.h"
#include "dsp/QZMixerChannel.h"
#include "fixtures/EarlierStoreNotices.h"
#include "fixtures/EffectSteps.h"
#include "fixtures/HostedEffectRig.h"
#include "fixtures/MixerSources.h"
#include "fixtures/ScriptedUiHooks.h"
#include "fixtures/TempDir.h"
#include "platform/AudioUnits.h"
#include "platform/UiHooks.h"
#include "platform/VstAbi.h"

using kova::test::ConstantSource;
using kova::test::ScopedPluginTable;
using kova::test::TempDir;
using kova::test::TestFxLibrary;
using kova::test::TestFxPath;
namespace au = kova::platform::au;

namespace {

const char kHeader[] =
    "\xEF\xBB\xBF<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\" ?>\n"
    "<effects version=\"100\">\n";

std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// One parameter "Drive" (0..10, in dB) that starts at 2.5.
class DriveUnit : public au::Unit {
 public:
  au::OSStatus GetParameterListSize(au::Scope, uint32_t* bytes) override {
    *bytes = 4;
    return au::kNoErr;
  }
  au::OSStatus GetParameterList(au::Scope, uint32_t* ids, uint32_t) override {
    ids[0] = 5;
    return au::kNoErr;
  }
  au::OSStatus GetParameterInfo(au::Scope, uint32_t id, au::ParameterInfo* info) override {
    if (id != 5) return au::kErrInvalidParameter;
    *info = au::ParameterInfo{"Drive", au::kUnitDecibels, 0.0f, 10.0f, 0.0f,
                              au::kParameterFlagReadable | au::kParameterFlagWritable};
    return au::kNoErr;
  }
  au::OSStatus GetParameter(uint32_t id, au::Scope, uint32_t, float* v) override {
    if (id != 5) return au::kErrInvalidParameter;
    *v = drive;
    return au::kNoErr;
  }
  au::OSStatus SetParameter(uint32_t id, au::Scope, uint32_t, float v) override {
    if (id != 5) return au::kErrInvalidParameter;
    drive = v;
    return au::kNoErr;
  }
  float drive = 2.5f;
};

// The found-plug-in table of these tests: the gain test plug-in as "Gain & <Co>", the
// one-input variant as "Mono", and a unit as "Drive Unit".
class EffectChains : public ::testing::Test {
 protected:
  void SetUp() override {
    unitRef_ = au::RegisterUnit([] { return std::make_unique<DriveUnit>(); });
    table_.AddVst(gain_.path(), "Gain & <Co>");
    table_.AddVst(TestFxPath("in1_out2"), "Mono");
    table_.AddAu(unitRef_, "Drive Unit");
  }
  void TearDown() override { au::UnregisterUnit(unitRef_); }

  std::unique_ptr<CQZMixerChannel> NewChannel() {
    return std::make_unique<CQZMixerChannel>(&source_, nullptr, 0);
  }
  CEffect* AddGain(CQZMixerChannel& c, float mix = 1.0f, int enabled = 1) {
    CEffect* e = nullptr;
    EXPECT_EQ(c.AddExternalEffect(kEffectTypeVST, -1, "Gain & <Co>", gain_.path(), -1, enabled,
                                  mix, 0, 0, 0, &e),
              1);
    return e;
  }
  static std::vector<CEffect*> Chain(CQZMixerChannel& c) {
    std::vector<CEffect*> out;
    for (int i = 0; i < c.GetExternalEffects()->GetCount(); ++i) {
      void* p;
      int a, b;
      c.GetExternalEffects()->GetElement(i, p, a, b);
      out.push_back(static_cast<CEffect*>(p));
    }
    return out;
  }
  std::string GainLine(int id, const char* enabled, int mix) const {
    return "<effect id=\"" + std::to_string(id) + "\" enabled=\"" + enabled + "\" drywetmix=\"" +
           std::to_string(mix) +
           "\" editorvisible=\"no\" x=\"0\" y=\"0\" type=\"110\" componentid=\"-1\" "
           "name=\"Gain &amp; &lt;Co&gt;\" filename=\"" +
           gain_.path() + "\" >\n";
  }

  TestFxLibrary gain_{"gain"};
  ScopedPluginTable table_;
  ConstantSource source_{0.5f, 0.5f, 120.0f};
  TempDir tmp_;
  int unitRef_ = 0;
};

}  // namespace

TEST_F(EffectChains, EmptyChainWritesTheGoldenBytes) {
  auto channel = NewChannel();
  const std::string path = tmp_.file("fx_decka.tfx");
  ASSERT_EQ(channel->SaveEffectsAndParameters(wxString::FromUTF8(path)), 1);
  EXPECT_EQ(ReadAll(path), std::string(kHeader) + "</effects>\n\n");
}

TEST_F(EffectChains, AVstEffectWritesItsStateAndParameters) {
  auto channel = NewChannel();
  CEffect* e = AddGain(*channel, 0.5f, 1);
  ASSERT_NE(e, nullptr);
  e->setparam(0, 250);
  const std::string path = tmp_.file("fx_master.tfx");
  ASSERT_EQ(channel->SaveEffectsAndParameters(wxString::FromUTF8(path)), 1);
  const std::string expected = std::string(kHeader) + GainLine(0, "yes", 500) +
                               "<param id=\"0\" val=\"250\" name=\"Gain\" value=\"0.25\" unit=\"x\" exact=\"0.25\" />\n"
                               "<param id=\"1\" val=\"1000\" name=\"Mix\" value=\"1.00\" unit=\"%\" exact=\"1\" />\n"
                               "<param id=\"2\" val=\"0\" name=\"Mode\" value=\"0.00\" unit=\"Mode\" exact=\"0\" />\n"
                               "</effect>\n"
                               "</effects>\n\n";
  EXPECT_EQ(ReadAll(path), expected);
}

TEST_F(EffectChains, ChainsRoundTripThroughTheirFile) {
  auto first = NewChannel();
  CEffect* g = AddGain(*first, 0.5f, 0);
  g->setparam(0, 123);
  g->setparam(1, 456);
  CEffect* drive = nullptr;
  ASSERT_EQ(first->AddExternalEffect(kEffectTypeAU, -1, "Drive Unit", "", unitRef_, 1, 0.25f, 0, 0,
                                     0, &drive),
            1);
  drive->setparam(0, 800);
  CEffect* mono = nullptr;
  ASSERT_EQ(first->AddExternalEffect(kEffectTypeVST, 1, "", "", -1, 1, 1.0f, 0, 0, 0, &mono), 1);
  // A folder name beyond ASCII: the path is UTF-8 both ways.
  const std::string path = tmp_.file("M\xC3\xBCsik/fx_mic.tfx");
  tmp_.write("M\xC3\xBCsik/placeholder", "");
  ASSERT_EQ(first->SaveEffectsAndParameters(wxString::FromUTF8(path)), 1);
  const std::string bytes = ReadAll(path);

  auto second = NewChannel();
  ASSERT_EQ(second->LoadEffectsAndParameters(wxString::FromUTF8(path)), 1);
  const std::vector<CEffect*> chain = Chain(*second);
  ASSERT_EQ(chain.size(), 3u);
  EXPECT_EQ(chain[0]->type, kEffectTypeVST);
  EXPECT_EQ(chain[0]->name, wxString("Gain & <Co>"));
  EXPECT_EQ(chain[0]->running.load(), 0);
  EXPECT_FLOAT_EQ(chain[0]->getdrywetmix(), 0.5f);
  EXPECT_EQ(chain[0]->getparam(0), 123);
  EXPECT_EQ(chain[0]->getparam(1), 456);
  EXPECT_EQ(chain[1]->type, kEffectTypeAU);
  EXPECT_EQ(chain[1]->componentId, unitRef_);
  EXPECT_EQ(chain[1]->running.load(), 1);
  EXPECT_FLOAT_EQ(chain[1]->getdrywetmix(), 0.25f);
  EXPECT_EQ(chain[1]->getparam(0), 800);
  EXPECT_EQ(chain[2]->name, wxString("Mono"));
  const std::string again = tmp_.file("again.tfx");
  ASSERT_EQ(second->SaveEffectsAndParameters(wxString::FromUTF8(again)), 1);
  EXPECT_EQ(ReadAll(again), bytes);
}

TEST_F(EffectChains, LoadingKeepsWhatIsSoundAndDropsTheRest) {
  const std::string file = std::string(kHeader) +
      // no drywetmix: full wet
      "<effect type=\"110\" name=\"Gain &amp; &lt;Co&gt;\" filename=\"" + gain_.path() + "\" enabled=\"yes\">\n"
      "<param id=\"0\" val=\"5000\"/>\n"      // clamped to 1000
      "<param id=\"1\" val=\"-3\"/>\n"        // clamped to 0
      "<param id=\"2\" val=\"x\"/>\n"         // not a number: 0
      "<param id=\"200\" val=\"400\"/>\n"     // beyond the plug-in's parameters
      "<param id=\"-1\" val=\"400\"/>\n"
      "<param id=\"3\" val=\"400\"/>\n"       // beyond the plug-in's parameters
      "<param val=\"400\"/>\n"                // no id
      "</effect>\n"
      "<effect type=\"110\" name=\"Gone\" filename=\"/nowhere/Gone.vst\" drywetmix=\"300\">\n"
      "<param id=\"0\" val=\"100\"/>\n"
      "</effect>\n"
      "<effect type=\"999\" name=\"Mono\"/>\n"
      "<other/>\n"
      "<effect type=\"110\" name=\"Gain &amp; &lt;Co&gt;\" filename=\"" + gain_.path() +
      "\" drywetmix=\"4000\" enabled=\"no\"><param id=\"1\" val=\"250\"/></effect>\n"
      "</effects>\n";
  const std::string path = tmp_.write("fx_deckb.tfx", file);
  auto channel = NewChannel();
  static std::vector<std::pair<int, int>> shown;
  shown.clear();
  ASSERT_EQ(channel->LoadEffectsAndParameters(wxString::FromUTF8(path)), 1);
  const std::vector<CEffect*> chain = Chain(*channel);
  ASSERT_EQ(chain.size(), 2u);
  EXPECT_FLOAT_EQ(chain[0]->getdrywetmix(), 1.0f);
  EXPECT_EQ(chain[0]->running.load(), 1);
  EXPECT_EQ(chain[0]->getparam(0), 1000);
  EXPECT_EQ(chain[0]->getparam(1), 0);
  EXPECT_EQ(chain[0]->getparam(2), 0);
  EXPECT_FLOAT_EQ(chain[1]->getdrywetmix(), 1.0f);
  EXPECT_EQ(chain[1]->running.load(), 0);
  EXPECT_EQ(chain[1]->getparam(1), 250);
}

TEST_F(EffectChains, EveryParameterOfALargePluginSurvivesTheFile) {
  // A plug-in with more parameters than a panel has sliders (a parametric equaliser has
  // 157): the file keeps them all and loading sets them all.
  TestFxLibrary large("many_params");
  ASSERT_TRUE(large.ok());
  table_.AddVst(large.path(), "Sixteen Bands");
  auto first = NewChannel();
  CEffect* e = nullptr;
  ASSERT_EQ(first->AddExternalEffect(kEffectTypeVST, -1, "Sixteen Bands", large.path(), -1, 1,
                                     1.0f, 0, 0, 0, &e),
            1);
  ASSERT_EQ(e->getparams(), 160);
  const std::vector<std::pair<int, int>> set = {{0, 100}, {126, 200}, {127, 300}, {128, 400},
                                                {129, 500}, {156, 600}, {159, 700}};
  for (const auto& [id, val] : set) e->setparam(id, val);
  const std::string path = tmp_.file("fx_master.tfx");
  ASSERT_EQ(first->SaveEffectsAndParameters(wxString::FromUTF8(path)), 1);
  EXPECT_NE(ReadAll(path).find("<param id=\"159\" val=\"700\" name=\"Band\""), std::string::npos);

  auto second = NewChannel();
  ASSERT_EQ(second->LoadEffectsAndParameters(wxString::FromUTF8(path)), 1);
  const std::vector<CEffect*> chain = Chain(*second);
  ASSERT_EQ(chain.size(), 1u);
  for (const auto& [id, val] : set) EXPECT_EQ(chain[0]->getparam(id), val) << "parameter " << id;
  EXPECT_EQ(chain[0]->getparam(158), 0);
  const std::string again = tmp_.file("again.tfx");
  ASSERT_EQ(second->SaveEffectsAndParameters(wxString::FromUTF8(again)), 1);
  EXPECT_EQ(ReadAll(again), ReadAll(path));
}

TEST_F(EffectChains, TheIdlePassHandsPluginChangesToTheHook) {
  const bool ownsList = MixerChannelsList == nullptr;
  InitializeMixerChannels();
  {
    const std::string path = tmp_.write(
        "fx.tfx", std::string(kHeader) + "<effect type=\"110\" name=\"Gain &amp; &lt;Co&gt;\" filename=\"" +
                      gain_.path() + "\"><param id=\"1\" val=\"333\"/></effect></effects>\n");
    auto channel = NewChannel();
    ASSERT_EQ(channel->LoadEffectsAndParameters(wxString::FromUTF8(path)), 1);
    CEffect* e = Chain(*channel).at(0);
    EXPECT_EQ(e->getparam(1), 333);
    static std::vector<std::pair<int, int>> shown;
    shown.clear();
    e->automateCallback = [](CEffect*, int p, int v) { shown.push_back({p, v}); };
    // The plug-in changes a parameter itself (it is the latest instance the library made).
    gain_.CallHost(kova::platform::vst::audioMasterAutomate, 0, 0, nullptr, 0.5f);
    EXPECT_TRUE(shown.empty());
    MixerEffectsGuiIdleCall();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0], std::make_pair(0, 500));
  }
  if (ownsList) DeinitializeMixerChannels();
}

TEST_F(EffectChains, AnUnreadableFileIsKeptAsideToldAndNeverWrittenOver) {
  struct Case {
    const char* name;
    std::string bytes;
  };
  const Case cases[] = {{"broken", std::string(kHeader) + "<effect type=\"110\" "},
                        {"other root", "<?xml version=\"1.0\"?><shortcuts/>"},
                        {"empty", ""}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    kova::test::ScriptedUiHooks hooks;
    ShowStoreNotices();
    const std::string path = dir.write("fx_decka.tfx", c.bytes);
    auto channel = NewChannel();
    EXPECT_EQ(channel->LoadEffectsAndParameters(wxString::FromUTF8(path)), 0);
    EXPECT_EQ(channel->GetExternalEffects()->GetCount(), 0);
    EXPECT_EQ(ReadAll(path + ".damaged-1"), c.bytes) << "the DJ's chain is kept aside";
    EXPECT_EQ(ShowStoreNotices(), 1) << "and the DJ is told";
    // The chain the DJ builds now is saved in the file's place; the old one stays aside.
    AddGain(*channel);
    EXPECT_EQ(channel->SaveEffectsAndParameters(wxString::FromUTF8(path)), 1);
    EXPECT_NE(ReadAll(path).find("<effect id=\"0\""), std::string::npos);
    EXPECT_EQ(ReadAll(path + ".damaged-1"), c.bytes);
  }
  // A missing file is no loss: the empty chain is written.
  auto fresh = NewChannel();
  const std::string missing = tmp_.file("fx_mic.tfx");
  EXPECT_EQ(fresh->LoadEffectsAndParameters(wxString::FromUTF8(missing)), 0);
  EXPECT_EQ(fresh->SaveEffectsAndParameters(wxString::FromUTF8(missing)), 1);
}

TEST_F(EffectChains, AnUnreadableFileThatCannotBeMovedIsNeverWrittenOverWhateverTheChain) {
  kova::test::ScriptedUiHooks hooks;
  ShowStoreNotices();
  QZStore::TakeNotSaved();
  const std::string path = tmp_.write("Settings/fx_decka.tfx", "<effects><effect type=");
  // Every name a copy could take is taken.
  for (int n = 1; n <= 1000; ++n) tmp_.write("Settings/fx_decka.tfx.damaged-" + std::to_string(n), "");
  auto channel = NewChannel();
  EXPECT_EQ(channel->LoadEffectsAndParameters(wxString::FromUTF8(path)), 0);
  EXPECT_EQ(ShowStoreNotices(), 1) << "the DJ is told the file stays as it is";
  AddGain(*channel);
  EXPECT_EQ(channel->SaveEffectsAndParameters(wxString::FromUTF8(path)), 0);
  EXPECT_EQ(ReadAll(path), "<effects><effect type=");
  EXPECT_EQ(QZStore::TakeNotSaved(), std::vector<std::string>{path}) << "named at the close";
}

TEST_F(EffectChains, AFailedWriteKeepsTheOldFile) {
  auto channel = NewChannel();
  AddGain(*channel);
  const std::string path = tmp_.write("fx_decka.tfx", "old contents");
  {
    kova::test::ScopedFileSizeLimit limit(64);
    ASSERT_TRUE(limit.active());
    EXPECT_EQ(channel->SaveEffectsAndParameters(wxString::FromUTF8(path)), 0);
  }
  EXPECT_EQ(ReadAll(path), "old contents");
  EXPECT_EQ(channel->SaveEffectsAndParameters(wxString::FromUTF8(tmp_.file("no/such/folder/f.tfx"))), 0);
  for (const auto& entry : std::filesystem::directory_iterator(tmp_.path())) {
    EXPECT_EQ(entry.path().filename().string().find(".tmp"), std::string::npos)
        << "left behind: " << entry.path();
  }
}

// ---- Entries whose plug-in is away ---------------------------------------------------------

namespace {

// Elements of chain files whose plug-in is away, each written as a hand or an older build may
// have written it: the file keeps them exactly.
struct AwayEntry {
  const char* why;
  std::string element;
  bool inTheChain;  // listed but not loading: a dry effect stands in the chain for it
  std::string told;  // its line in the notice
};

const char kNotListed[] = "waits for its plug-in";
const char kNotLoading[] = "waits for its plug-in to load";
const char kRefused[] =
    "is kept but not used: its plug-in does not have one or two inputs and two outputs";
const char kPathTooLong[] = "waits: its plug-in's path is longer than a chain can hold";

// A plug-in path of the given length in bytes.
std::string PathOfLength(size_t bytes) { return "/" + std::string(bytes - 4, 'v') + ".so"; }

}  // namespace

class EffectChainsWithEntriesAway : public EffectChains {
 protected:
  void SetUp() override {
    EffectChains::SetUp();
    ASSERT_EQ(LoadLanguage(wxString::FromUTF8(KOVA_SOURCE_DIR "/resources/languages/english.xml")),
              1);
    kova::test::ForgetEarlierStoreNotices();
    // Listed, but its file is no plug-in; listed, but refused for its one output; listed as a
    // unit nobody registered.
    table_.AddVst(tmp_.write("vst/Broken.so", "not a library"), "Broken");
    table_.AddVst(TestFxPath("in2_out1"), "Half Out");
    table_.AddAu(987654, "Away Unit");
    // Listed with a path no system opens.
    table_.AddVst(PathOfLength(5000), "Long Listed");
  }

  // The elements of the effects that load, as the program writes them, at their chain
  // positions: the gain plug-in with two values set, and the unit.
  std::string GainElement(int id) {
    auto channel = NewChannel();
    CEffect* gain = AddGain(*channel, 0.5f, 1);
    gain->setparam(0, 123);
    gain->setparam(2, 1000);
    return OnlyElement(*channel, id);
  }
  std::string DriveElement(int id) {
    auto channel = NewChannel();
    CEffect* drive = nullptr;
    EXPECT_EQ(channel->AddExternalEffect(kEffectTypeAU, -1, "Drive Unit", "", unitRef_, 1, 0.25f,
                                         0, 0, 0, &drive),
              1);
    drive->setparam(0, 800);
    return OnlyElement(*channel, id);
  }
  std::string OnlyElement(CQZMixerChannel& channel, int id) {
    // A file of its own: a store writes over no file it did not read.
    const std::string path = tmp_.file("one-" + std::to_string(++elementsWritten_) + ".tfx");
    EXPECT_EQ(channel.SaveEffectsAndParameters(wxString::FromUTF8(path)), 1);
    std::string bytes = ReadAll(path);
    bytes = bytes.substr(std::strlen(kHeader));
    bytes = bytes.substr(0, bytes.size() - std::string("</effects>\n\n").size());
    const std::string ownId = "<effect id=\"0\"";
    EXPECT_EQ(bytes.compare(0, ownId.size(), ownId), 0) << bytes;
    return "<effect id=\"" + std::to_string(id) + "\"" + bytes.substr(ownId.size());
  }
  // The chain a DJ's earlier run left in the file name, loaded into a new channel: the entry
  // not listed, the gain plug-in, the broken entry, then third and fourth (the half-out and the
  // long-path entries, in the order given) and the unit. Null when it did not load so.
  std::unique_ptr<CQZMixerChannel> LoadChainWithEntriesAmong(const std::string& name,
                                                              const AwayEntry& third,
                                                              const AwayEntry& fourth,
                                                              std::string& path) {
    path = tmp_.write(name, std::string(kHeader) + away_[0].element + "\n" + GainElement(0) +
                                away_[1].element + "\n" + third.element + "\n" +
                                fourth.element + "\n" + DriveElement(3) + "</effects>\n\n");
    auto channel = NewChannel();
    if (channel->LoadEffectsAndParameters(wxString::FromUTF8(path)) != 1) return nullptr;
    // Gain, broken, half out, drive.
    if (Chain(*channel).size() != 4u) return nullptr;
    return channel;
  }

  int elementsWritten_ = 0;
  const std::vector<AwayEntry> away_ = {
      {"not listed",
       "<effect id='1' enabled=\"yes\"  drywetmix=\"700\" editorvisible=\"no\" x=\"0\" y=\"0\" "
       "type=\"110\" componentid=\"-1\" name=\"Gone EQ\" "
       "filename=\"/media/usb/vst/GoneEQ.so\" >\r\n"
       "<!-- a > b --><param id=\"0\" val=\"250\" name=\"Low\" value=\"-3 &gt; -6\" "
       "unit=\"dB\" />\n"
       "<param id=\"1\" val=\"1000\"/></effect>",
       false, std::string("'Gone EQ' on deck A ") + kNotListed},
      {"listed, its file no plug-in",
       "<effect type=\"110\" name=\"Broken\" filename=\"" + tmp_.file("vst/Broken.so") +
           "\" enabled=\"no\"><param id=\"0\" val=\"42\"/><![CDATA[</effect>]]></effect>",
       true, std::string("'Broken' on deck A ") + kNotLoading},
      {"listed, refused for its channels",
       "<effect type=\"110\" name=\"Half Out\" filename=\"" + TestFxPath("in2_out1") +
           "\" drywetmix=\"333\"><param id=\"2\" val=\"9\"/></effect>",
       true, std::string("'Half Out' on deck A ") + kRefused},
      {"listed unit that is not there",
       "<effect type=\"120\" componentid=\"987654\" name=\"Away Unit\" x=\"5\"/>", true,
       std::string("'Away Unit' on deck A ") + kNotLoading},
      {"path longer than a name may be, so not listed",
       "<effect type=\"110\" name=\"Long\" filename=\"" + PathOfLength(9000) + "\"/>", false,
       std::string("'Long' on deck A ") + kPathTooLong},
      {"path longer than the system opens, listed",
       "<effect type=\"110\" name=\"Long Listed\" filename=\"" + PathOfLength(5000) + "\"/>",
       false, std::string("'Long Listed' on deck A ") + kPathTooLong},
      {"path just as long as the system opens, not listed",
       "<effect type=\"110\" name=\"Longest\" filename=\"" + PathOfLength(PATH_MAX - 1) +
           "\"/>",
       false, std::string("'Longest' on deck A ") + kNotListed},
      {"of a kind this build does not know", "<effect type=\"130\" name=\"Next Kind\"></effect>",
       false, std::string("'Next Kind' on deck A ") + kNotListed},
  };
};

// A table over the chain files: each entry whose plug-in is away is kept byte for byte in its
// place, told once, while the effects that load are loaded and saved as before.
TEST_F(EffectChainsWithEntriesAway, EachIsKeptInItsPlaceByteForByteAndToldOnce) {
  const char* const files[] = {"fx_decka.tfx", "fx_deckb.tfx", "fx_mic.tfx", "fx_master.tfx"};
  for (const char* name : files) {
    SCOPED_TRACE(name);
    kova::test::ScriptedUiHooks hooks;
    // The effect that loads first, then every entry away, then the unit.
    std::string middle;
    int chainPosition = 1;
    for (const AwayEntry& entry : away_) {
      middle += entry.element + "\n";
      chainPosition += entry.inTheChain ? 1 : 0;
    }
    const std::string file = std::string(kHeader) + GainElement(0) + middle +
                             DriveElement(chainPosition) + "</effects>\n\n";
    const std::string path = tmp_.write(name, file);

    auto channel = NewChannel();
    ASSERT_EQ(channel->LoadEffectsAndParameters(wxString::FromUTF8(path)), 1);
    const std::vector<CEffect*> chain = Chain(*channel);
    ASSERT_EQ(chain.size(), static_cast<size_t>(chainPosition + 1)) << "the chain is as before";
    EXPECT_EQ(chain.front()->getparam(0), 123);
    EXPECT_EQ(chain.back()->getparam(0), 800);
    EXPECT_EQ(channel->waitingEntries.Count(), away_.size());

    channel->waitingEntries.Tell("txt_waiting_on_deck_a");
    const size_t before = hooks.MessageBoxCalls().size();
    EXPECT_EQ(ShowWaitingEntries(), static_cast<int>(away_.size()));
    ASSERT_EQ(hooks.MessageBoxCalls().size(), before + 1);
    // Each entry is told with its own reason, in the order of the file.
    const std::string told = hooks.MessageBoxCalls().back().message.utf8_string();
    std::string lines = GetTextByName("txt_waiting_entries").utf8_string();
    for (const AwayEntry& entry : away_) lines += "\n" + entry.told;
    lines += "\n" + GetTextByName("txt_waiting_entries_how_to_remove").utf8_string();
    EXPECT_EQ(told, lines);
    channel->waitingEntries.Tell("txt_waiting_on_deck_a");
    EXPECT_EQ(ShowWaitingEntries(), 0) << "told once";

    ASSERT_EQ(channel->SaveEffectsAndParameters(wxString::FromUTF8(path)), 1);
    EXPECT_EQ(ReadAll(path), file);
    // And so at every close until the plug-ins are back.
    auto next = NewChannel();
    ASSERT_EQ(next->LoadEffectsAndParameters(wxString::FromUTF8(path)), 1);
    ASSERT_EQ(next->SaveEffectsAndParameters(wxString::FromUTF8(path)), 1);
    EXPECT_EQ(ReadAll(path), file);
  }
}

TEST_F(EffectChainsWithEntriesAway, AChainTheDjChangesKeepsThemInTheirPlaces) {
  kova::test::ScriptedUiHooks hooks;
  const AwayEntry& gone = away_[0];
  const AwayEntry& halfOut = away_[2];
  const AwayEntry& longPath = away_[4];
  std::string path;
  auto channel = LoadChainWithEntriesAmong("fx_decka.tfx", halfOut, longPath, path);
  ASSERT_NE(channel, nullptr);
  std::vector<CEffect*> chain = Chain(*channel);

  // The DJ removes the effect that does not load, moves the unit towards the front past the
  // refused one and adds the gain plug-in again at the end.
  ASSERT_EQ(channel->RemoveExternalEffect(chain[1], -1), 1);
  ASSERT_EQ(channel->MoveExternalEffect(chain[3], -1, 1), 1);
  CEffect* added = AddGain(*channel, 0.5f, 1);
  ASSERT_NE(added, nullptr);
  added->setparam(0, 123);
  added->setparam(2, 1000);
  ASSERT_EQ(channel->SaveEffectsAndParameters(wxString::FromUTF8(path)), 1);
  EXPECT_EQ(ReadAll(path), std::string(kHeader) + gone.element + "\n" + GainElement(0) +
                               DriveElement(1) + halfOut.element + "\n" + longPath.element +
                               "\n" + GainElement(3) + "</effects>\n\n");

  // Without the refused one, what followed it follows the unit before it.
  chain = Chain(*channel);
  ASSERT_EQ(chain.size(), 4u);
  ASSERT_EQ(channel->RemoveExternalEffect(chain[2], -1), 1);
  ASSERT_EQ(channel->SaveEffectsAndParameters(wxString::FromUTF8(path)), 1);
  EXPECT_EQ(ReadAll(path), std::string(kHeader) + gone.element + "\n" + GainElement(0) +
                               DriveElement(1) + longPath.element + "\n" + GainElement(2) +
                               "</effects>\n\n");
}

// Once its plug-in is listed and loads again, an entry is an effect like any other: it loads
// with its values and is written as the program writes effects.
TEST_F(EffectChainsWithEntriesAway, AnEntryWhosePluginIsBackLoadsAgain) {
  const std::string element =
      "<effect type=\"110\" name=\"Back Again\" filename=\"" + gain_.path() +
      "\" enabled=\"yes\" drywetmix=\"500\"><param id=\"0\" val=\"123\"/>"
      "<param id=\"2\" val=\"1000\"/></effect>";
  const std::string path =
      tmp_.write("fx_master.tfx", std::string(kHeader) + element + "\n</effects>\n\n");
  {
    auto away = NewChannel();
    ASSERT_EQ(away->LoadEffectsAndParameters(wxString::FromUTF8(path)), 1);
    EXPECT_EQ(away->GetExternalEffects()->GetCount(), 0);
    ASSERT_EQ(away->SaveEffectsAndParameters(wxString::FromUTF8(path)), 1);
    EXPECT_NE(ReadAll(path).find(element), std::string::npos);
  }
  table_.AddVst(gain_.path(), "Back Again");
  auto back = NewChannel();
  ASSERT_EQ(back->LoadEffectsAndParameters(wxString::FromUTF8(path)), 1);
  ASSERT_EQ(back->GetExternalEffects()->GetCount(), 1);
  EXPECT_EQ(back->waitingEntries.Count(), 0u);
  EXPECT_EQ(Chain(*back)[0]->getparam(0), 123);
  ASSERT_EQ(back->SaveEffectsAndParameters(wxString::FromUTF8(path)), 1);
  const std::string written = ReadAll(path);
  EXPECT_EQ(written.find(element), std::string::npos) << "written as the program writes effects";
  EXPECT_NE(written.find("<effect id=\"0\" enabled=\"yes\" drywetmix=\"500\""), std::string::npos)
      << written;
}

// A scan lists again the plug-ins of entries that wait: each loads at once where it stood in
// the file, with its saved values, and is written from then on as the program writes effects;
// the entries around it keep their order. Only what the scan took is tried.
TEST_F(EffectChainsWithEntriesAway, AnEntryWhosePluginAScanTookLoadsInItsPlace) {
  kova::test::ScriptedUiHooks hooks;
  const AwayEntry& gone = away_[0];
  const std::string front = tmp_.file("vst/Front.so");
  const std::string middle = tmp_.file("vst/Middle.so");
  std::filesystem::create_directories(tmp_.file("vst"));
  std::filesystem::copy_file(gain_.path(), front);
  std::filesystem::copy_file(gain_.path(), middle);
  auto element = [](const std::string& name, const std::string& file, int level) {
    return "<effect type=\"110\" name=\"" + name + "\" filename=\"" + file +
           "\" enabled=\"yes\" drywetmix=\"500\"><param id=\"0\" val=\"" + std::to_string(level) +
           "\"/></effect>";
  };
  const std::string frontElement = element("Front", front, 111);
  const std::string middleElement = element("Middle", middle, 222);
  const std::string path = tmp_.write(
      "fx_deckb.tfx", std::string(kHeader) + frontElement + "\n" + GainElement(0) +
                          gone.element + "\n" + middleElement + "\n" + DriveElement(1) +
                          "</effects>\n\n");
  auto channel = NewChannel();
  ASSERT_EQ(channel->LoadEffectsAndParameters(wxString::FromUTF8(path)), 1);
  std::vector<CEffect*> chain = Chain(*channel);
  ASSERT_EQ(chain.size(), 2u);
  CEffect* gain = chain[0];
  CEffect* drive = chain[1];

  // Listed now, but a scan that took neither loads nothing.
  table_.AddVst(front, "Front");
  table_.AddVst(middle, "Middle");
  EXPECT_EQ(channel->LoadEffectsThatWait({wxString::FromUTF8(gain_.path())}), 0);
  EXPECT_EQ(Chain(*channel).size(), 2u);

  // The one between the gain plug-in and the unit, after the entry still away.
  EXPECT_EQ(channel->LoadEffectsThatWait({wxString::FromUTF8(middle)}), 1);
  chain = Chain(*channel);
  ASSERT_EQ(chain.size(), 3u);
  EXPECT_EQ(chain[0], gain);
  EXPECT_EQ(chain[2], drive);
  EXPECT_EQ(chain[1]->name, wxString("Middle"));
  EXPECT_EQ(chain[1]->getparam(0), 222) << "its saved values";
  EXPECT_FLOAT_EQ(chain[1]->getdrywetmix(), 0.5f);
  EXPECT_EQ(channel->waitingEntries.Count(), 2u);

  // The one before every effect.
  EXPECT_EQ(channel->LoadEffectsThatWait({wxString::FromUTF8(front), wxString::FromUTF8(middle)}),
            1);
  chain = Chain(*channel);
  ASSERT_EQ(chain.size(), 4u);
  EXPECT_EQ(chain[0]->name, wxString("Front"));
  EXPECT_EQ(chain[0]->getparam(0), 111);
  EXPECT_EQ(chain[1], gain);
  EXPECT_EQ(chain[3], drive);
  EXPECT_EQ(channel->waitingEntries.Count(), 1u);

  // And it sounds: the gain plug-in's level parameter acts on what passes.
  std::vector<float> block(2 * 64, 0.5f);
  chain[0]->process(kova::test::AsFrames(block), 64, 120.0f);
  EXPECT_NEAR(block[0], 0.5f * 0.111f * 2.0f, 1e-4);

  ASSERT_EQ(channel->SaveEffectsAndParameters(wxString::FromUTF8(path)), 1);
  const std::string written = ReadAll(path);
  EXPECT_EQ(written.find(frontElement), std::string::npos) << written;
  EXPECT_EQ(written.find(middleElement), std::string::npos) << written;
  const size_t atFront = written.find("<effect id=\"0\" enabled=\"yes\" drywetmix=\"500\"");
  const size_t atGain = written.find(GainElement(1));
  const size_t atGone = written.find("\n" + gone.element + "\n");
  const size_t atMiddle = written.find("<effect id=\"2\" enabled=\"yes\" drywetmix=\"500\"");
  const size_t atDrive = written.find(DriveElement(3));
  ASSERT_NE(atFront, std::string::npos) << written;
  ASSERT_NE(atGain, std::string::npos) << written;
  ASSERT_NE(atGone, std::string::npos) << written;
  ASSERT_NE(atMiddle, std::string::npos) << written;
  ASSERT_NE(atDrive, std::string::npos) << written;
  EXPECT_LT(atFront, atGain);
  EXPECT_LT(atGain, atGone);
  EXPECT_LT(atGone, atMiddle);
  EXPECT_LT(atMiddle, atDrive);
}

// A listed plug-in whose file was away at the start (a drive not plugged in) is back when a
// scan takes it: the effect that stood in for it gives way to it, and what followed the entry
// follows it. A plug-in the scan took that still does not load here waits on as it was.
TEST_F(EffectChainsWithEntriesAway, AnEntryThatDidNotLoadLoadsWhenAScanTakesItsFile) {
  kova::test::ScriptedUiHooks hooks;
  const AwayEntry& gone = away_[0];
  const AwayEntry& broken = away_[1];
  const std::string away = tmp_.file("usb/Away.so");
  table_.AddVst(away, "Away");
  const std::string awayElement =
      "<effect type=\"110\" name=\"Away\" filename=\"" + away +
      "\" enabled=\"yes\" drywetmix=\"250\"><param id=\"1\" val=\"900\"/></effect>";
  const std::string path = tmp_.write(
      "fx_mic.tfx", std::string(kHeader) + awayElement + "\n" + gone.element + "\n" +
                        broken.element + "\n" + GainElement(2) + "</effects>\n\n");
  auto channel = NewChannel();
  ASSERT_EQ(channel->LoadEffectsAndParameters(wxString::FromUTF8(path)), 1);
  std::vector<CEffect*> chain = Chain(*channel);
  ASSERT_EQ(chain.size(), 3u);  // away, broken (both dry), gain
  EXPECT_EQ(static_cast<CVSTEffect*>(chain[0])->IsLoaded(), 0);
  CEffect* brokenStandIn = chain[1];
  CEffect* gain = chain[2];

  std::filesystem::create_directories(tmp_.file("usb"));
  std::filesystem::copy_file(gain_.path(), away);
  EXPECT_EQ(channel->LoadEffectsThatWait(
                {wxString::FromUTF8(away), wxString::FromUTF8(tmp_.file("vst/Broken.so"))}),
            1);
  chain = Chain(*channel);
  ASSERT_EQ(chain.size(), 3u);
  ASSERT_EQ(static_cast<CVSTEffect*>(chain[0])->IsLoaded(), 1);
  EXPECT_EQ(chain[0]->getparam(1), 900);
  EXPECT_FLOAT_EQ(chain[0]->getdrywetmix(), 0.25f);
  EXPECT_EQ(chain[1], brokenStandIn) << "still no plug-in: it waits on";
  EXPECT_EQ(chain[2], gain);
  EXPECT_EQ(channel->waitingEntries.Count(), 2u);

  ASSERT_EQ(channel->SaveEffectsAndParameters(wxString::FromUTF8(path)), 1);
  const std::string written = ReadAll(path);
  const std::string tail = gone.element + "\n" + broken.element + "\n" + GainElement(2) +
                           "</effects>\n\n";
  ASSERT_GT(written.size(), tail.size());
  EXPECT_EQ(written.substr(written.size() - tail.size()), tail) << written;
  EXPECT_EQ(written.find("<effect id=\"0\" enabled=\"yes\" drywetmix=\"250\""),
            std::strlen(kHeader))
      << written;
}

// The DJ removes waiting entries from the rack: one that followed an effect is written no more,
// and one that a dry effect stood in for goes with that effect; the others keep their places.
TEST_F(EffectChainsWithEntriesAway, AnEntryTheDjRemovesFromTheRackIsWrittenNoMore) {
  kova::test::ScriptedUiHooks hooks;
  const AwayEntry& halfOut = away_[2];
  const AwayEntry& longPath = away_[4];
  std::string path;
  auto channel = LoadChainWithEntriesAmong("fx_master.tfx", longPath, halfOut, path);
  ASSERT_NE(channel, nullptr);
  auto idOf = [&channel](const std::string& name) {
    for (const QZWaitingEntries::Shown& shown : channel->waitingEntries.Entries()) {
      if (shown.name == name) return shown.id;
    }
    return QZWaitingEntries::Id{0};
  };
  const QZWaitingEntries::Id brokenId = idOf("Broken");
  const QZWaitingEntries::Id goneId = idOf("Gone EQ");
  ASSERT_NE(brokenId, 0u);
  ASSERT_NE(goneId, 0u);

  // Broken stood in the chain: it goes from the chain too, and the long path that followed it
  // now follows the gain plug-in.
  EXPECT_EQ(channel->RemoveWaitingEntry(brokenId), 1);
  const std::vector<CEffect*> chain = Chain(*channel);
  ASSERT_EQ(chain.size(), 3u);
  EXPECT_EQ(chain[1]->name, wxString("Half Out"));
  EXPECT_EQ(channel->RemoveWaitingEntry(goneId), 1);
  EXPECT_EQ(channel->RemoveWaitingEntry(goneId), 0) << "removed once";
  ASSERT_EQ(channel->SaveEffectsAndParameters(wxString::FromUTF8(path)), 1);
  EXPECT_EQ(ReadAll(path), std::string(kHeader) + GainElement(0) + longPath.element + "\n" +
                               halfOut.element + "\n" + DriveElement(2) + "</effects>\n\n");
}
