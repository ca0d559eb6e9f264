// VST 2 plug-ins that Debian ships for Linux (package dpf-plugins-vst, installed by
// scripts/install-deps.sh) on a mixer channel: a tone goes through them and the output
// follows what their parameters say.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cmath>
#include <cstdlib>
#include <set>
#include <string>
#include <vector>

#include "dsp/CVSTEffect.h"
#include "dsp/QZMixerChannel.h"
#include "fixtures/HostedEffectRig.h"
#include "fixtures/MixerSources.h"
#include "fixtures/ScriptedUiHooks.h"
#include "platform/UiHooks.h"

using kova::test::ScopedPluginTable;
using kova::test::ScriptedUiHooks;
using kova::test::ToneSource;

namespace {

const char kEq[] = "/usr/lib/vst/3BandEQ-vst.so";
const char kBitcrush[] = "/usr/lib/vst/MaBitcrush-vst.so";
const char kImposer[] = "/usr/lib/vst/AmplitudeImposer-vst.so";

// Only tells whether the path exists, without loading the library. Tests assert it first, so an
// absent package fails as such and not as a plug-in that would not load.
bool Installed(const char* path) {
  struct stat st;
  return stat(path, &st) == 0;
}

// Renders in blocks, as a host would, into interleaved stereo: two floats per frame. With 44100
// frames and blocks of 512, 86 full blocks are followed by one of 68.
std::vector<float> Render(CQZMixerChannel& channel, int frames, int block = 512) {
  std::vector<float> out(2 * static_cast<size_t>(frames));
  for (int start = 0; start < frames; start += block) {
    // The offset is doubled because start counts frames while the buffer counts floats; the last
    // block is cut so that nothing is written past the end.
    channel.GetSamples(out.data() + 2 * start, std::min(block, frames - start));
  }
  return out;
}

// Level of the last half of a rendering (filters and smoothing have settled).
double SettledRms(const std::vector<float>& out, int channel) {
  // The size counts floats, so a quarter of it is half the frames: 88200 / 4 = 22050 of 44100.
  return kova::test::ChannelRms(out, channel, out.size() / 4);
}

// One plug-in on a channel fed by a 1 kHz tone. The constructor keeps the result in ok because
// ASSERT macros cannot be used in a constructor; each test must check it before using effect.
struct ChannelWithPlugin {
  explicit ChannelWithPlugin(const char* path, const char* name) : tone(1000.0, 0.5f) {
    table.AddVst(path, name);
    channel = std::make_unique<CQZMixerChannel>(&tone, nullptr, 0);
    ok = channel->AddExternalEffect(kEffectTypeVST, -1, wxString::FromUTF8(name),
                                    wxString::FromUTF8(path), -1, 1, 1.0f, 0, 0, 0, &effect);
  }
  // Declaration order matters: members are destroyed in reverse, so the channel goes before the
  // tone it was given a pointer to, and before the plug-in table.
  ScopedPluginTable table;
  ToneSource tone;
  std::unique_ptr<CQZMixerChannel> channel;
  CEffect* effect = nullptr;
  int ok = 0;
};

}  // namespace

TEST(RealVstPlugins, ThreeBandEqMasterLowersTheLevelByItsDecibels) {
  ASSERT_TRUE(Installed(kEq)) << "scripts/install-deps.sh installs dpf-plugins-vst";
  ChannelWithPlugin rig(kEq, "3 Band EQ");
  ASSERT_EQ(rig.ok, 1);
  auto* vst = dynamic_cast<CVSTEffect*>(rig.effect);
  ASSERT_NE(vst, nullptr);
  ASSERT_TRUE(vst->IsLoaded());
  ASSERT_EQ(rig.effect->getparams(), 6);

  char name[kEffectTextSize], value[kEffectTextSize], unit[kEffectTextSize];
  ASSERT_EQ(rig.effect->getparamdetails(3, name, value, unit), 1);
  EXPECT_STREQ(name, "Master");
  EXPECT_STREQ(unit, "dB");
  EXPECT_NEAR(std::atof(value), 0.0, 1e-3);
  // Parameters run in thousandths. The dB scale is linear here: 0 is -24 dB and 500 is 0 dB, so
  // 750 gives (750 - 500) * 24 / 500 = +12 dB.
  EXPECT_EQ(rig.effect->getparam(3), 500);

  const double unity = SettledRms(Render(*rig.channel, 44100), 0);
  // A sine of peak 0.5 has an RMS of 0.5 / sqrt(2), about 0.354. This level is the base for both
  // ratios below.
  EXPECT_NEAR(unity, 0.5 / std::sqrt(2.0), 0.01);

  rig.effect->setparam(3, 0);  // Master at its bottom: -24 dB
  ASSERT_EQ(rig.effect->getparamdetails(3, name, value, unit), 1);
  EXPECT_NEAR(std::atof(value), -24.0, 1e-3);
  const double lowered = SettledRms(Render(*rig.channel, 44100), 0);
  EXPECT_NEAR(20 * std::log10(lowered / unity), -24.0, 0.5);

  rig.effect->setparam(3, 750);  // +12 dB
  // Measures the other output against the first one's unity level, so it also needs both sides to
  // be equal. At +12 dB the peak is near 2.0, so clipping at 1.0 would fail the check.
  const double raised = SettledRms(Render(*rig.channel, 44100), 1);
  EXPECT_NEAR(20 * std::log10(raised / unity), 12.0, 0.5);
}

TEST(RealVstPlugins, BitcrusherTakesAMonoInputAndQuantisesByItsResolution) {
  ASSERT_TRUE(Installed(kBitcrush));
  ChannelWithPlugin rig(kBitcrush, "MaBitcrush");
  ASSERT_EQ(rig.ok, 1);
  ASSERT_EQ(rig.effect->getparams(), 1);
  char name[kEffectTextSize], value[kEffectTextSize], unit[kEffectTextSize];
  ASSERT_EQ(rig.effect->getparamdetails(0, name, value, unit), 1);
  EXPECT_STREQ(name, "resolution");
  EXPECT_STREQ(unit, "bits");

  // Counts exact float values on the left side over the second half. The start index must be even
  // to land on a left sample: 22050 frames give 44100 floats, so it starts at 22050.
  auto distinctLevels = [](const std::vector<float>& out) {
    std::set<float> levels;
    for (size_t i = out.size() / 2; i < out.size(); i += 2) levels.insert(out[i]);
    return levels.size();
  };
  rig.effect->setparam(0, 0);
  // The bit count is read back from the plug-in's own text, so the limit below follows what it
  // reports, not a fixed number.
  rig.effect->getparamdetails(0, name, value, unit);
  const double fewBits = std::atof(value);
  const std::vector<float> coarse = Render(*rig.channel, 22050);
  rig.effect->setparam(0, 1000);
  rig.effect->getparamdetails(0, name, value, unit);
  const double manyBits = std::atof(value);
  const std::vector<float> fine = Render(*rig.channel, 22050);
  ASSERT_LT(fewBits, manyBits);
  // A 1 kHz tone through a few bits takes only a handful of levels.
  EXPECT_LE(distinctLevels(coarse), static_cast<size_t>(std::pow(2.0, fewBits) + 1));
  EXPECT_GT(distinctLevels(fine), 4 * distinctLevels(coarse));
  // Both outputs carry the one input.
  for (int c = 0; c < 2; ++c) EXPECT_NEAR(SettledRms(fine, c), 0.5 / std::sqrt(2.0), 0.03) << c;
}

TEST(RealVstPlugins, APluginWithMoreInputsIsRefusedAndTheChannelStaysDry) {
  ASSERT_TRUE(Installed(kImposer));
  // Must exist before the rig, whose constructor adds the plug-in and so raises the message box
  // counted below.
  ScriptedUiHooks ui;
  ChannelWithPlugin rig(kImposer, "Amplitude Imposer");
  // Adding still returns 1 for a refused plug-in; the refusal shows in the single message box and
  // in the parameter count of zero.
  ASSERT_EQ(rig.ok, 1);
  ASSERT_EQ(ui.MessageBoxCalls().size(), 1u);
  EXPECT_EQ(rig.effect->getparams(), 0);
  // The same tone through a channel without plug-ins.
  ToneSource reference(1000.0, 0.5f);
  // Both channels render the same 2048 frames from their start in the same blocks, so the samples
  // can be compared index by index.
  CQZMixerChannel plain(&reference, nullptr, 0);
  const std::vector<float> expected = Render(plain, 2048);
  const std::vector<float> out = Render(*rig.channel, 2048);
  for (size_t i = 0; i < out.size(); ++i) ASSERT_NEAR(out[i], expected[i], 1e-6) << i;
}

TEST(RealVstPlugins, LoadAndUnloadRepeatedly) {
  ASSERT_TRUE(Installed(kEq));
  ASSERT_TRUE(Installed(kBitcrush));
  for (int round = 0; round < 3; ++round) {
    ScopedPluginTable table;
    const int eq = table.AddVst(kEq, "3 Band EQ");
    const int crush = table.AddVst(kBitcrush, "MaBitcrush");
    // Made directly from table indexes, without a channel. The table is declared first, so it
    // outlives all three.
    auto a = std::make_unique<CVSTEffect>(nullptr, eq, nullptr);
    auto b = std::make_unique<CVSTEffect>(nullptr, crush, nullptr);
    auto c = std::make_unique<CVSTEffect>(nullptr, eq, nullptr);
    ASSERT_TRUE(a->IsLoaded() && b->IsLoaded() && c->IsLoaded());
    // Two instances of one library keep their own parameters.
    a->setparam(3, 100);
    EXPECT_EQ(c->getparam(3), 500);
    // The effects go in a different order from their making, and c must keep its value after a,
    // from the same library, is gone.
    b.reset();
    a.reset();
    EXPECT_EQ(c->getparam(3), 500);
  }
}
