// A parameter's value goes into a chain file and comes back as the effect held it, bit for
// bit, however often the program closes and starts: real plug-ins of Debian's packages
// (dpf-plugins-vst and lsp-plugins-vst, installed by scripts/install-deps.sh), the test
// plug-in, a unit and the built-in effects.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdint>
#include <cstring>
#include <fstream>
#include <functional>
#include <memory>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "common/QZPointerList.h"
#include "dsp/CAUEffect.h"
#include "dsp/CEffectAmplitudes.h"
#include "dsp/CEffectBitCrusher.h"
#include "dsp/CEffectDynamics.h"
#include "dsp/CEffectEqualizerIIR.h"
#include "dsp/CEffectFlangers.h"
#include "dsp/CEffectPhaser.h"
#include "dsp/CEffectReverbs.h"
#include "dsp/CVSTEffect.h"
#include "dsp/QZMixerChannel.h"
#include "fixtures/HostedEffectRig.h"
#include "fixtures/MixerSources.h"
#include "fixtures/TempDir.h"
#include "platform/AudioUnits.h"
#include "platform/VstAbi.h"

using kova::test::ConstantSource;
using kova::test::ScopedPluginTable;
using kova::test::TempDir;
using kova::test::TestFxLibrary;
namespace au = kova::platform::au;
namespace vst = kova::platform::vst;

namespace {

const char kHeader[] =
    "\xEF\xBB\xBF<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\" ?>\n"
    "<effects version=\"100\">\n";

bool Installed(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0;
}

uint32_t Bits(float v) {
  uint32_t bits;
  std::memcpy(&bits, &v, sizeof(bits));
  return bits;
}

// What a parameter is as the plug-in itself holds it: its own float, read through the
// plug-in's getParameter, and the text it shows for it.
struct OwnValue {
  float value;
  std::string display;
};

std::vector<OwnValue> OwnValues(CEffect* effect) {
  auto* hosted = dynamic_cast<CVSTEffect*>(effect);
  std::vector<OwnValue> values;
  if (!hosted || !hosted->GetRecord()) return values;
  vst::AEffect* record = hosted->GetRecord();
  for (int i = 0; i < effect->getparams(); ++i) {
    char name[kEffectTextSize] = {}, value[kEffectTextSize] = {}, unit[kEffectTextSize] = {};
    effect->getparamdetails(i, name, value, unit);
    values.push_back({record->getParameter(record, i), value});
  }
  return values;
}

// Every parameter's float is the same bit for bit, and its text the same.
void ExpectSameValues(const std::vector<OwnValue>& expected, const std::vector<OwnValue>& got,
                      const std::string& when) {
  ASSERT_EQ(got.size(), expected.size()) << when;
  int changed = 0;
  for (size_t i = 0; i < expected.size(); ++i) {
    const bool same =
        Bits(got[i].value) == Bits(expected[i].value) && got[i].display == expected[i].display;
    if (!same) ++changed;
    EXPECT_TRUE(same) << when << ": parameter " << i << " was " << expected[i].value << " ("
                      << expected[i].display << "), is " << got[i].value << " (" << got[i].display
                      << ")";
  }
  EXPECT_EQ(changed, 0) << when << ": " << changed << " of " << expected.size() << " changed";
}

std::vector<CEffect*> Chain(CQZMixerChannel& channel) {
  std::vector<CEffect*> out;
  for (int i = 0; i < channel.GetExternalEffects()->GetCount(); ++i) {
    void* p;
    int a, b;
    channel.GetExternalEffects()->GetElement(i, p, a, b);
    out.push_back(static_cast<CEffect*>(p));
  }
  return out;
}

std::unique_ptr<CQZMixerChannel> NewChannel(CAudioSignalSource* source) {
  return std::make_unique<CQZMixerChannel>(source, nullptr, 0);
}

// A close writes the chain; the next start loads it into a channel made anew. Answers the
// new channel, its file written again at the following close into next.
std::unique_ptr<CQZMixerChannel> CloseAndStart(CQZMixerChannel& channel, const std::string& file,
                                               CAudioSignalSource* source) {
  EXPECT_EQ(channel.SaveEffectsAndParameters(wxString::FromUTF8(file)), 1);
  auto next = NewChannel(source);
  EXPECT_EQ(next->LoadEffectsAndParameters(wxString::FromUTF8(file)), 1);
  return next;
}

std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// ---- Real plug-ins ------------------------------------------------------------------

struct RealPlugin {
  const char* caseName;
  const char* path;
  const char* name;
  const char* package;
};

void PrintTo(const RealPlugin& p, std::ostream* out) {
  *out << p.caseName;
}

class RealPluginValues : public testing::TestWithParam<RealPlugin> {
 protected:
  void SetUp() override {
    ASSERT_TRUE(Installed(GetParam().path))
        << "scripts/install-deps.sh installs " << GetParam().package;
    table_.AddVst(GetParam().path, GetParam().name);
  }
  CEffect* AddThePlugin(CQZMixerChannel& channel) {
    CEffect* effect = nullptr;
    EXPECT_EQ(channel.AddExternalEffect(kEffectTypeVST, -1, wxString::FromUTF8(GetParam().name),
                                        wxString::FromUTF8(GetParam().path), -1, 1, 1.0f, 0, 0, 0,
                                        &effect),
              1);
    auto* hosted = dynamic_cast<CVSTEffect*>(effect);
    EXPECT_TRUE(hosted && hosted->IsLoaded());
    return hosted && hosted->IsLoaded() ? effect : nullptr;
  }
  // The values the plug-in holds now come back after two closes and starts.
  void ExpectTwoRoundsKeep(std::unique_ptr<CQZMixerChannel> channel, const std::string& what) {
    const std::vector<OwnValue> before = OwnValues(Chain(*channel).at(0));
    ASSERT_GT(before.size(), 0u);
    for (int round = 1; round <= 2; ++round) {
      const std::string file = tmp_.file(what + "-" + std::to_string(round) + ".tfx");
      channel = CloseAndStart(*channel, file, &source_);
      const std::vector<CEffect*> chain = Chain(*channel);
      ASSERT_EQ(chain.size(), 1u);
      ExpectSameValues(before, OwnValues(chain[0]), what + ", round " + std::to_string(round));
    }
  }

  ScopedPluginTable table_;
  ConstantSource source_{0.25f, 0.25f, 120.0f};
  TempDir tmp_;
};

TEST_P(RealPluginValues, ItsOwnValuesComeBackExactlyAfterTwoClosesAndStarts) {
  auto channel = NewChannel(&source_);
  ASSERT_NE(AddThePlugin(*channel), nullptr);
  ExpectTwoRoundsKeep(std::move(channel), "own values");
}

TEST_P(RealPluginValues, OddValuesSetThroughThePluginComeBackExactly) {
  auto channel = NewChannel(&source_);
  CEffect* effect = AddThePlugin(*channel);
  ASSERT_NE(effect, nullptr);
  vst::AEffect* record = dynamic_cast<CVSTEffect*>(effect)->GetRecord();
  // Values no thousandth meets, spread over each parameter's range; the plug-in keeps of
  // each what its own steps allow.
  for (int i = 0; i < effect->getparams(); ++i) {
    const float odd = 0.0123457f + 0.6180339f * static_cast<float>(i);
    record->setParameter(record, i, odd - static_cast<float>(static_cast<int>(odd)));
  }
  ExpectTwoRoundsKeep(std::move(channel), "odd values");
}

// The generic values of every parameter, as a file records them.
std::vector<int> ValsInFile(const std::string& bytes) {
  std::vector<int> vals;
  const std::regex param("<param id=\"(\\d+)\" val=\"(\\d+)\"");
  for (auto it = std::sregex_iterator(bytes.begin(), bytes.end(), param);
       it != std::sregex_iterator(); ++it) {
    EXPECT_EQ(std::stoi((*it)[1]), static_cast<int>(vals.size()));
    vals.push_back(std::stoi((*it)[2]));
  }
  return vals;
}

// A chain file written by a build that knew only the generic value: the plug-in takes each
// value as it always did, and the values stay what they were over two closes and starts (a
// value read back a hair below its thousandth no longer loses one at every close).
TEST_P(RealPluginValues, AFileOfAnOlderBuildLoadsAsBeforeAndItsValuesHold) {
  // How many parameters the plug-in has, and what it holds for each value as the generic
  // path has always set it.
  auto reference = std::make_unique<CVSTEffect>(nullptr, 0, nullptr);
  ASSERT_TRUE(reference->IsLoaded());
  vst::AEffect* record = reference->GetRecord();
  std::vector<int> vals;
  std::string file = std::string(kHeader) +
                     "<effect id=\"0\" enabled=\"yes\" drywetmix=\"1000\" "
                     "editorvisible=\"no\" x=\"0\" y=\"0\" type=\"110\" componentid=\"-1\" "
                     "name=\"" +
                     GetParam().name + "\" filename=\"" + GetParam().path + "\" >\n";
  // Thousandths whose float times 1000 comes out a hair below the whole number.
  const int kJustBelow[] = {251, 253, 502, 506, 511};
  for (int i = 0; i < reference->getparams(); ++i) {
    vals.push_back(kJustBelow[i % 5]);
    record->setParameter(record, i, static_cast<float>(vals.back()) / 1000.0f);
    file += "<param id=\"" + std::to_string(i) + "\" val=\"" + std::to_string(vals.back()) +
            "\" name=\"p\" value=\"v\" unit=\"u\" />\n";
  }
  file += "</effect>\n</effects>\n\n";
  const std::vector<OwnValue> asBefore = OwnValues(reference.get());
  ASSERT_GT(asBefore.size(), 0u);

  auto channel = NewChannel(&source_);
  ASSERT_EQ(channel->LoadEffectsAndParameters(wxString::FromUTF8(tmp_.write("older.tfx", file))),
            1);
  ASSERT_EQ(Chain(*channel).size(), 1u);
  ExpectSameValues(asBefore, OwnValues(Chain(*channel)[0]), "loaded");
  for (int round = 1; round <= 2; ++round) {
    const std::string next = tmp_.file("round-" + std::to_string(round) + ".tfx");
    channel = CloseAndStart(*channel, next, &source_);
    EXPECT_EQ(ValsInFile(ReadAll(next)), vals) << "round " << round;
    ASSERT_EQ(Chain(*channel).size(), 1u);
    ExpectSameValues(asBefore, OwnValues(Chain(*channel)[0]), "round " + std::to_string(round));
  }
}

INSTANTIATE_TEST_SUITE_P(
    DebianPackages, RealPluginValues,
    testing::Values(RealPlugin{"ThreeBandEq", "/usr/lib/vst/3BandEQ-vst.so", "3 Band EQ",
                               "dpf-plugins-vst"},
                    RealPlugin{"ExpanderStereo", "/usr/lib/vst/lsp-plugins/expander-stereo.so",
                               "Expander Stereo", "lsp-plugins-vst"}),
    [](const testing::TestParamInfo<RealPlugin>& info) { return info.param.caseName; });

// ---- The test plug-in: what a file's exact value may hold -----------------------------

class ExactValuesInAFile : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(gain_.ok());
    table_.AddVst(gain_.path(), "Gain");
  }
  // The gain plug-in's parameter 0 after loading a file whose one line for it holds
  // attributes.
  float GainAfterLoading(const std::string& attributes) {
    const std::string path = tmp_.write(
        "fx.tfx", std::string(kHeader) + "<effect type=\"110\" name=\"Gain\" filename=\"" +
                      gain_.path() + "\">\n<param id=\"0\" " + attributes + " />\n</effect>\n" +
                      "</effects>\n");
    auto channel = NewChannel(&source_);
    EXPECT_EQ(channel->LoadEffectsAndParameters(wxString::FromUTF8(path)), 1);
    const std::vector<CEffect*> chain = Chain(*channel);
    if (chain.size() != 1u) {
      ADD_FAILURE() << "the plug-in did not load";
      return -1.0f;
    }
    vst::AEffect* record = dynamic_cast<CVSTEffect*>(chain[0])->GetRecord();
    return record->getParameter(record, 0);
  }

  TestFxLibrary gain_{"gain"};
  ScopedPluginTable table_;
  ConstantSource source_{0.25f, 0.25f, 120.0f};
  TempDir tmp_;
};

TEST_F(ExactValuesInAFile, TheExactValueHoldsWhenItIsSoundAndValOtherwise) {
  struct Case {
    const char* name;
    const char* attributes;
    float expected;
  };
  const Case cases[] = {
      {"exact beside its val", "val=\"123\" exact=\"0.123456789\"", 0.123456789f},
      {"exact alone", "exact=\"0.25\"", 0.25f},
      {"with an exponent", "val=\"1\" exact=\"1.2345e-3\"", 0.0012345f},
      {"a file of an older build", "val=\"123\"", 0.123f},
      {"val changed by a reader that knows only val", "val=\"700\" exact=\"0.25\"", 0.7f},
      {"not a number", "val=\"400\" exact=\"nan\"", 0.4f},
      {"infinite", "val=\"400\" exact=\"inf\"", 0.4f},
      {"text after the number", "val=\"300\" exact=\"0.5x\"", 0.3f},
      {"a comma for the point", "val=\"300\" exact=\"0,5\"", 0.3f},
      {"empty", "val=\"300\" exact=\"\"", 0.3f},
      {"above the range", "val=\"1000\" exact=\"1.5\"", 1.0f},
      {"below the range", "val=\"0\" exact=\"-0.25\"", 0.0f},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Bits(GainAfterLoading(c.attributes)), Bits(c.expected))
        << c.name << ": " << GainAfterLoading(c.attributes) << " for " << c.expected;
  }
}

TEST_F(ExactValuesInAFile, EachParameterLineCarriesTheShortestTextOfItsOwnValue) {
  auto channel = NewChannel(&source_);
  CEffect* effect = nullptr;
  ASSERT_EQ(channel->AddExternalEffect(kEffectTypeVST, -1, "Gain", gain_.path(), -1, 1, 1.0f, 0, 0,
                                       0, &effect),
            1);
  vst::AEffect* record = dynamic_cast<CVSTEffect*>(effect)->GetRecord();
  record->setParameter(record, 0, 0.1f);
  record->setParameter(record, 1, 0.4567f);
  record->setParameter(record, 2, 1.0f / 3.0f);
  const std::string path = tmp_.file("fx.tfx");
  ASSERT_EQ(channel->SaveEffectsAndParameters(wxString::FromUTF8(path)), 1);
  const std::string bytes = ReadAll(path);
  // val is the thousandths, the fraction dropped; the exact value follows the attributes the
  // file always had.
  for (const char* line :
       {"<param id=\"0\" val=\"100\" name=\"Gain\" value=\"0.10\" unit=\"x\" exact=\"0.1\" />\n",
        "<param id=\"1\" val=\"456\" name=\"Mix\" value=\"0.46\" unit=\"%\" exact=\"0.4567\" />\n",
        "<param id=\"2\" val=\"333\" name=\"Mode\" value=\"0.33\" unit=\"Mode\" "
        "exact=\"0.33333334\" />\n"}) {
    EXPECT_NE(bytes.find(line), std::string::npos) << line << "in\n" << bytes;
  }
}

// ---- An Audio Unit: the unit's own value, in its own unit ------------------------------

// A frequency of 20 to 20000 Hz and a level of -60 to 12 dB.
class FrequencyUnit : public au::Unit {
 public:
  au::OSStatus GetParameterListSize(au::Scope, uint32_t* bytes) override {
    *bytes = 8;
    return au::kNoErr;
  }
  au::OSStatus GetParameterList(au::Scope, uint32_t* ids, uint32_t) override {
    ids[0] = 7;
    ids[1] = 9;
    return au::kNoErr;
  }
  au::OSStatus GetParameterInfo(au::Scope, uint32_t id, au::ParameterInfo* info) override {
    const uint32_t flags = au::kParameterFlagReadable | au::kParameterFlagWritable;
    if (id == 7) {
      *info = au::ParameterInfo{"Frequency", au::kUnitHertz, 20.0f, 20000.0f, 1000.0f, flags};
    } else if (id == 9) {
      *info = au::ParameterInfo{"Level", au::kUnitDecibels, -60.0f, 12.0f, 0.0f, flags};
    } else {
      return au::kErrInvalidParameter;
    }
    return au::kNoErr;
  }
  au::OSStatus GetParameter(uint32_t id, au::Scope, uint32_t, float* v) override {
    if (id != 7 && id != 9) return au::kErrInvalidParameter;
    *v = id == 7 ? frequency : level;
    return au::kNoErr;
  }
  au::OSStatus SetParameter(uint32_t id, au::Scope, uint32_t, float v) override {
    if (id != 7 && id != 9) return au::kErrInvalidParameter;
    (id == 7 ? frequency : level) = v;
    last = this;
    return au::kNoErr;
  }
  float frequency = 1000.0f;
  float level = 0.0f;
  static FrequencyUnit* last;
};
FrequencyUnit* FrequencyUnit::last = nullptr;

TEST(ChainParameterValues, AUnitsOwnValuesComeBackExactlyAndThoseOfAFileAreHeldToItsRange) {
  const int ref = au::RegisterUnit([] { return std::make_unique<FrequencyUnit>(); });
  {
    ScopedPluginTable table;
    table.AddAu(ref, "Frequency Unit");
    ConstantSource source(0.25f, 0.25f, 120.0f);
    TempDir tmp;
    auto channel = NewChannel(&source);
    CEffect* effect = nullptr;
    ASSERT_EQ(channel->AddExternalEffect(kEffectTypeAU, -1, "Frequency Unit", "", ref, 1, 1.0f, 0,
                                         0, 0, &effect),
              1);
    auto* unit = dynamic_cast<CAUEffect*>(effect)->GetUnit();
    // Set in the unit's own view: no thousandth of either range meets them.
    unit->SetParameter(7, au::kScopeGlobal, 0, 2000.0f);
    unit->SetParameter(9, au::kScopeGlobal, 0, -7.123f);
    for (int round = 1; round <= 2; ++round) {
      channel = CloseAndStart(*channel, tmp.file("fx-" + std::to_string(round) + ".tfx"), &source);
      ASSERT_EQ(Chain(*channel).size(), 1u);
      float frequency = 0.0f, level = 0.0f;
      au::Unit* loaded = dynamic_cast<CAUEffect*>(Chain(*channel)[0])->GetUnit();
      loaded->GetParameter(7, au::kScopeGlobal, 0, &frequency);
      loaded->GetParameter(9, au::kScopeGlobal, 0, &level);
      EXPECT_EQ(Bits(frequency), Bits(2000.0f)) << "round " << round << ": " << frequency;
      EXPECT_EQ(Bits(level), Bits(-7.123f)) << "round " << round << ": " << level;
    }

    const std::string outside = tmp.write(
        "outside.tfx", std::string(kHeader) + "<effect type=\"120\" componentid=\"" +
                           std::to_string(ref) + "\" name=\"Frequency Unit\">\n" +
                           "<param id=\"0\" val=\"1000\" exact=\"99999\" />\n"
                           "<param id=\"1\" val=\"0\" exact=\"-1e30\" />\n</effect>\n</effects>\n");
    auto held = NewChannel(&source);
    ASSERT_EQ(held->LoadEffectsAndParameters(wxString::FromUTF8(outside)), 1);
    ASSERT_EQ(Chain(*held).size(), 1u);
    float frequency = 0.0f, level = 0.0f;
    au::Unit* loaded = dynamic_cast<CAUEffect*>(Chain(*held)[0])->GetUnit();
    loaded->GetParameter(7, au::kScopeGlobal, 0, &frequency);
    loaded->GetParameter(9, au::kScopeGlobal, 0, &level);
    EXPECT_EQ(frequency, 20000.0f);
    EXPECT_EQ(level, -60.0f);
  }
  au::UnregisterUnit(ref);
}

// ---- Built-in effects -------------------------------------------------------------------

// The built-in effects never reach a chain file: the file holds a channel's hosted chain, and
// a built-in reports no parameters to it. The values they report are whole numbers, which
// their exact values carry unchanged.
TEST(ChainParameterValues, BuiltInEffectsKeepWholeNumbersAndStayOutOfTheChainFile) {
  struct BuiltIn {
    const char* name;
    std::function<std::unique_ptr<CEffect>()> make;
    std::vector<int> reported;  // the parameters getparam answers
  };
  const BuiltIn builtIns[] = {
      {"amplitudes", [] { return std::make_unique<CEffectAmplitudes>(nullptr, nullptr); }, {1}},
      {"flangers", [] { return std::make_unique<CEffectFlangers>(nullptr, nullptr); }, {1, 2}},
      {"reverbs", [] { return std::make_unique<CEffectReverbs>(nullptr, nullptr); }, {1, 2}},
      {"phaser", [] { return std::make_unique<CEffectPhaser>(nullptr, nullptr); }, {0}},
      {"bit crusher", [] { return std::make_unique<CEffectBitCrusher>(nullptr, nullptr); }, {0}},
      {"beat splice", [] { return std::make_unique<CEffectBeatSplice>(nullptr, nullptr); }, {0}},
      {"dynamics", [] { return std::make_unique<CEffectDynamics>(nullptr, nullptr); }, {}},
      {"equaliser", [] { return std::make_unique<CEffectEqualizerIIR>(nullptr, nullptr); }, {}},
  };
  for (const BuiltIn& b : builtIns) {
    SCOPED_TRACE(b.name);
    std::unique_ptr<CEffect> from = b.make();
    std::unique_ptr<CEffect> to = b.make();
    EXPECT_EQ(from->getparams(), 0);
    for (int n : b.reported) {
      for (int v = 0; v <= 1000; ++v) {
        from->setparam(n, v);
        const float exact = from->getparamexact(n);
        ASSERT_EQ(Bits(exact), Bits(static_cast<float>(v))) << "parameter " << n << " at " << v;
        to->setparamexact(n, exact);
        ASSERT_EQ(to->getparam(n), v) << "parameter " << n;
      }
    }
  }

  // A channel whose built-ins all hold odd values, and no hosted effect, writes no effect.
  ConstantSource source(0.25f, 0.25f, 120.0f);
  auto channel = NewChannel(&source);
  for (int slot = 0; slot < 17; ++slot) {
    channel->SetFxDryWet(slot, 0.517f);
    channel->SetFxParam1(slot, 0.333f);
    channel->SetFxParam2(slot, 0.777f);
  }
  TempDir tmp;
  const std::string path = tmp.file("fx_decka.tfx");
  ASSERT_EQ(channel->SaveEffectsAndParameters(wxString::FromUTF8(path)), 1);
  EXPECT_EQ(ReadAll(path), std::string(kHeader) + "</effects>\n\n");
}

}  // namespace
