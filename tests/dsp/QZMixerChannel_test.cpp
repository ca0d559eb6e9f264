#include "dsp/QZMixerChannel.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <thread>
#include <vector>

#include "common/QZPointerList.h"
#include "dsp/CEffect.h"
#include "dsp/CEffectAmplitudes.h"
#include "dsp/CEffectBitCrusher.h"
#include "dsp/CEffectEqualizerIIR.h"
#include "dsp/CEffectFlangers.h"
#include "dsp/CEffectPhaser.h"
#include "dsp/CEffectReverbs.h"
#include "dsp/QZIIRFilters.h"
#include "fixtures/MixerSources.h"
#include "fixtures/RecordingEffectPanels.h"

using kova::test::AffineEffect;
using kova::test::ConstantSource;
using kova::test::RecordingSource;
using kova::test::ToneSource;

namespace {

// Renders `seconds` of the channel in blocks and returns the interleaved output.
std::vector<float> Render(CQZMixerChannel& channel, double seconds, int block = 512) {
  const int frames = static_cast<int>(seconds * 44100);
  std::vector<float> out(2 * static_cast<size_t>(frames));
  for (int start = 0; start < frames; start += block) {
    const int n = std::min(block, frames - start);
    channel.GetSamples(out.data() + 2 * start, n);
  }
  return out;
}

// Amplitude of the hz component of one channel over the last half second.
double ToneAmplitude(const std::vector<float>& s, double hz, int channel = 0) {
  const size_t frames = s.size() / 2;
  const size_t from = frames - 22050;
  double c = 0, q = 0;
  for (size_t i = from; i < frames; ++i) {
    const double phase = 2 * M_PI * hz * static_cast<double>(i) / 44100;
    c += s[2 * i + channel] * std::cos(phase);
    q += s[2 * i + channel] * std::sin(phase);
  }
  return 2 * std::hypot(c, q) / 22050;
}

double Db(double ratio) {
  return 20 * std::log10(ratio);
}

CEffectEqualizerIIR* Equalizer(CQZMixerChannel& c) {
  return dynamic_cast<CEffectEqualizerIIR*>(c.GetSlot(CQZMixerChannel::kEqualizerSlot));
}

}  // namespace

TEST(CQZMixerChannel, BuiltInSlotsFollowTheTable) {
  ConstantSource source(0, 0, 128);
  CQZMixerChannel channel(&source, nullptr, 0);

  struct Slot {
    int slot;
    const char* kind;
    int variant;  // -1: not checked
  };
  const Slot table[] = {{0, "amp", 0},  {1, "amp", 1}, {2, "fl", 5},   {3, "fl", 0},
                        {4, "fl", 1},   {5, "fl", 2},  {6, "fl", 3},   {7, "fl", 4},
                        {8, "rev", 0},  {9, "rev", 1}, {10, "ph", -1}, {11, "eq", -1},
                        {15, "bc", -1}, {16, "bs", -1}};
  for (const Slot& s : table) {
    CEffect* e = channel.GetSlot(s.slot);
    ASSERT_NE(e, nullptr) << s.slot;
    const std::string kind = s.kind;
    if (kind == "amp") {
      auto* a = dynamic_cast<CEffectAmplitudes*>(e);
      ASSERT_NE(a, nullptr) << s.slot;
      EXPECT_EQ(a->variant.load(), s.variant) << s.slot;
    } else if (kind == "fl") {
      auto* f = dynamic_cast<CEffectFlangers*>(e);
      ASSERT_NE(f, nullptr) << s.slot;
      EXPECT_EQ(f->variant.load(), s.variant) << s.slot;
    } else if (kind == "rev") {
      auto* r = dynamic_cast<CEffectReverbs*>(e);
      ASSERT_NE(r, nullptr) << s.slot;
      // The room has three taps, the echo one.
      EXPECT_EQ(r->tapCount(), s.variant == 0 ? 3 : 1) << s.slot;
    } else if (kind == "ph") {
      EXPECT_NE(dynamic_cast<CEffectPhaser*>(e), nullptr);
    } else if (kind == "eq") {
      EXPECT_NE(dynamic_cast<CEffectEqualizerIIR*>(e), nullptr);
    } else if (kind == "bc") {
      EXPECT_NE(dynamic_cast<CEffectBitCrusher*>(e), nullptr);
    } else {
      EXPECT_NE(dynamic_cast<CEffectBeatSplice*>(e), nullptr);
    }
    EXPECT_EQ(e->source, &source) << s.slot;
    // Only the equaliser runs from the start; every other slot's mix is at rest.
    EXPECT_EQ(e->running.load(), s.slot == 11 ? 1 : 0) << s.slot;
    if (s.slot != 11) {
      EXPECT_EQ(e->getdrywetmix(), 0.0f) << s.slot;
    }
  }
  for (int slot : {12, 13, 14, 17, 20, 31}) EXPECT_EQ(channel.GetSlot(slot), nullptr) << slot;
  EXPECT_EQ(channel.GetSlot(-1), nullptr);
  EXPECT_EQ(channel.GetSlot(32), nullptr);
  EXPECT_NE(channel.GetCutoffFilter(), nullptr);
  EXPECT_EQ(channel.GetExternalEffects()->GetCount(), 0);
}

TEST(CQZMixerChannel, MasterEffectsChannelWorksOnTheBufferAsGiven) {
  CQZMixerChannel master(nullptr, nullptr, 1);
  for (int slot = 0; slot < CQZMixerChannel::kSlots; ++slot)
    EXPECT_EQ(master.GetSlot(slot), nullptr);
  EXPECT_EQ(master.GetCutoffFilter(), nullptr);
  EXPECT_EQ(master.GetCurrentBPM(), 0.0f);
  EXPECT_EQ(master.GetCurrentPos(), 0);
  EXPECT_EQ(master.GetLength(), -1);
  EXPECT_EQ(master.GetEq(1), 0.0f);
  master.SetEq(1, 6.0f);  // no equaliser: nothing happens
  master.SetCutoff(500.0f, 1);
  master.EnableFx(3, 1, 1);
  EXPECT_EQ(master.GetFxDryWet(3), 0.0f);

  std::vector<float> block = {0.5f, -0.25f, 0.0f, 1.0f, 1e-30f, -1e-30f};
  const std::vector<float> before = block;
  master.GetSamples(block.data(), 3);
  for (size_t i = 0; i < block.size(); ++i) {
    // Only the anti-denormal offset is added.
    EXPECT_FLOAT_EQ(block[i], before[i] + 1e-25f) << i;
  }
}

TEST(CQZMixerChannel, SourceReportsAndTheSwapHappensOnTheNextBlock) {
  ConstantSource first(0.25f, 0.25f, 100.0f);
  ConstantSource second(0.5f, 0.5f, 140.0f);
  CQZMixerChannel channel(&first, nullptr, 1);
  EXPECT_EQ(channel.GetCurrentBPM(), 100.0f);
  EXPECT_EQ(channel.GetCurrentPos(), 1234);
  EXPECT_EQ(channel.GetLength(), 5678);

  channel.ChangeSource(&second);
  EXPECT_EQ(channel.GetSource(), &first);  // not before the next block
  std::vector<float> block(2 * 64);
  channel.GetSamples(block.data(), 64);
  EXPECT_EQ(channel.GetSource(), &second);
  EXPECT_FLOAT_EQ(block[0], 0.5f);
  EXPECT_EQ(channel.GetCurrentBPM(), 140.0f);

  channel.ChangeSource(nullptr);  // counts as nothing pending
  channel.GetSamples(block.data(), 64);
  EXPECT_EQ(channel.GetSource(), &second);
  EXPECT_FLOAT_EQ(block[0], 0.5f);
}

TEST(CQZMixerChannel, BeforeGetSamplesGoesToTheCurrentSource) {
  std::vector<std::string> log;
  RecordingSource a("a", &log), b("b", &log);
  CQZMixerChannel channel(&a, nullptr, 0);
  channel.BeforeGetSamples(0);
  channel.ChangeSource(&b);
  channel.BeforeGetSamples(1);  // b is only pending
  std::vector<float> block(2 * 32);
  channel.GetSamples(block.data(), 32);
  channel.BeforeGetSamples(2);
  const std::vector<std::string> expected = {"B0:a", "B1:a", "G:b", "B2:b"};
  EXPECT_EQ(log, expected);

  CQZMixerChannel empty(nullptr, nullptr, 1);
  empty.BeforeGetSamples(0);  // nothing to forward to
}

TEST(CQZMixerChannel, EqualiserGainsAndKills) {
  ConstantSource source(0, 0);
  CQZMixerChannel channel(&source, nullptr, 0);
  CEffectEqualizerIIR* eq = Equalizer(channel);
  ASSERT_NE(eq, nullptr);

  eq->stop();
  channel.SetEq(1, 4.6f);  // restarts a stopped equaliser, sends the nearest integer
  EXPECT_EQ(eq->running.load(), 1);
  EXPECT_EQ(eq->bandLevelDb(0), 5.0f);
  EXPECT_FLOAT_EQ(channel.GetEq(1), 4.6f);

  channel.SetEq(2, 2.5f);  // halves go to even
  EXPECT_EQ(eq->bandLevelDb(1), 2.0f);

  eq->stop();
  channel.SetEqKill(3, 1);
  EXPECT_EQ(eq->running.load(), 1);
  EXPECT_EQ(eq->bandLevelDb(2), CEffectEqualizerIIR::kKillLevelDb);
  EXPECT_EQ(channel.GetEq(3), -90.0f);

  // A gain set on a killed band is stored but not sent; the release sends it.
  channel.SetEq(3, -7.4f);
  EXPECT_EQ(eq->bandLevelDb(2), CEffectEqualizerIIR::kKillLevelDb);
  EXPECT_EQ(channel.GetEq(3), -90.0f);
  channel.SetEqKill(3, 0);
  EXPECT_EQ(eq->bandLevelDb(2), -7.0f);
  EXPECT_FLOAT_EQ(channel.GetEq(3), -7.4f);

  // Bands outside 1..3 are ignored.
  channel.SetEq(0, 6.0f);
  channel.SetEq(4, 6.0f);
  channel.SetEqKill(4, 1);
  EXPECT_EQ(channel.GetEq(0), 0.0f);
  EXPECT_EQ(channel.GetEq(4), 0.0f);
}

TEST(CQZMixerChannel, EqualiserKillsReachTheirDepthInTheAudio) {
  // Reference: the same channel with the equaliser flat.
  ToneSource flatTone(1000, 0.5f);
  CQZMixerChannel flat(&flatTone, nullptr, 0);
  const double reference = ToneAmplitude(Render(flat, 1.0), 1000);
  ASSERT_NEAR(reference, 0.5, 0.05);

  // Every band killed: each band is sent -40 dB, which the equaliser takes as its
  // kill level of -100 dB, so a mid tone ends about 100 dB down.
  ToneSource tone(1000, 0.5f);
  CQZMixerChannel killed(&tone, nullptr, 0);
  for (int band = 1; band <= 3; ++band) killed.SetEqKill(band, 1);
  EXPECT_NEAR(Db(ToneAmplitude(Render(killed, 1.0), 1000) / reference), -100.0, 1.5);

  // The mid kill alone takes the 1 kHz tone down by more than 20 dB; the bass kill
  // does the same to 60 Hz.
  ToneSource midTone(1000, 0.5f);
  CQZMixerChannel midKilled(&midTone, nullptr, 0);
  midKilled.SetEqKill(2, 1);
  EXPECT_LT(Db(ToneAmplitude(Render(midKilled, 1.0), 1000) / reference), -20.0);

  ToneSource bassFlatTone(60, 0.5f), bassTone(60, 0.5f);
  CQZMixerChannel bassFlat(&bassFlatTone, nullptr, 0), bassKilled(&bassTone, nullptr, 0);
  bassKilled.SetEqKill(1, 1);
  const double bassReference = ToneAmplitude(Render(bassFlat, 1.0), 60);
  EXPECT_LT(Db(ToneAmplitude(Render(bassKilled, 1.0), 60) / bassReference), -20.0);
}

TEST(CQZMixerChannel, CutoffFilterEngagesAtTheChannel) {
  struct Case {
    float cutoff;
    int lowPass;
    double hz;
    double minDb, maxDb;  // relative to the same channel with the filter off
  };
  const Case cases[] = {
      {500.0f, 1, 5000, -200, -50},  // low-pass: highs gone
      {500.0f, 1, 100, -1, 1},       // low-pass: lows kept
      {2000.0f, 0, 100, -200, -50},  // high-pass: lows gone
      {2000.0f, 0, 8000, -1, 1},     // high-pass: highs kept
      {-1.0f, 1, 15000, -0.01, 0.01},
  };
  for (const Case& c : cases) {
    ToneSource offTone(c.hz, 0.5f), onTone(c.hz, 0.5f);
    CQZMixerChannel off(&offTone, nullptr, 0), on(&onTone, nullptr, 0);
    off.SetCutoff(-1.0f, 1);
    on.SetCutoff(c.cutoff, c.lowPass);
    const double ratio =
        Db(ToneAmplitude(Render(on, 1.0), c.hz) / ToneAmplitude(Render(off, 1.0), c.hz));
    EXPECT_GE(ratio, c.minDb) << c.cutoff << " Hz, " << c.hz << " Hz tone";
    EXPECT_LE(ratio, c.maxDb) << c.cutoff << " Hz, " << c.hz << " Hz tone";
  }
}

TEST(CQZMixerChannel, EffectSlotControls) {
  ConstantSource source(0, 0);
  CQZMixerChannel channel(&source, nullptr, 0);

  // With fade, a dry/wet effect is switched by its mix, others by start/stop.
  channel.EnableFx(3, 1, 1);
  EXPECT_EQ(channel.GetFxDryWet(3), 1.0f);
  EXPECT_EQ(channel.GetSlot(3)->running.load(), 0);  // starts with its first block
  channel.EnableFx(3, 0, 1);
  EXPECT_EQ(channel.GetFxDryWet(3), 0.0f);
  channel.EnableFx(15, 1, 1);
  EXPECT_EQ(channel.GetSlot(15)->running.load(), 1);
  channel.EnableFx(15, 0, 1);
  EXPECT_EQ(channel.GetSlot(15)->running.load(), 0);
  // Without fade always start/stop, whatever the mix.
  channel.EnableFx(4, 1, 0);
  EXPECT_EQ(channel.GetSlot(4)->running.load(), 1);
  EXPECT_EQ(channel.GetFxDryWet(4), 0.0f);
  channel.EnableFx(4, 0, 0);
  EXPECT_EQ(channel.GetSlot(4)->running.load(), 0);
  // Empty and out-of-range slots do nothing.
  channel.EnableFx(12, 1, 1);
  channel.EnableFx(40, 1, 1);
  channel.SetFxDryWet(12, 0.5f);
  EXPECT_EQ(channel.GetFxDryWet(12), 0.0f);

  // Dry/wet: the mix of a mixing effect, parameter 0 of the others.
  channel.SetFxDryWet(8, 0.4f);
  EXPECT_FLOAT_EQ(channel.GetFxDryWet(8), 0.4f);
  channel.SetFxDryWet(15, 0.3337f);
  EXPECT_EQ(channel.GetSlot(15)->getparam(0), 334);
  EXPECT_FLOAT_EQ(channel.GetFxDryWet(15), 0.334f);
  // The equaliser's dry/wet goes to its parameter 0, which it does not use: the
  // bands stay as they were and the control reads back the parameter, 0.
  channel.SetFxDryWet(11, 0.25f);
  EXPECT_EQ(Equalizer(channel)->bandLevelDb(0), 0.0f);
  EXPECT_EQ(channel.GetFxDryWet(11), 0.0f);

  // Knob 1: parameter 1 of slots 0, 1, 4, 7, 8, 9; parameter 0 of slot 10.
  for (int slot : {0, 1, 4, 7, 8, 9}) {
    channel.SetFxParam1(slot, 0.6f);
    EXPECT_EQ(channel.GetSlot(slot)->getparam(1), 600) << slot;
    EXPECT_FLOAT_EQ(channel.GetFxParam1(slot), 0.6f) << slot;
  }
  channel.SetFxParam1(10, 0.3f);
  EXPECT_EQ(channel.GetSlot(10)->getparam(0), 300);
  EXPECT_FLOAT_EQ(channel.GetFxParam1(10), 0.3f);
  const int before = channel.GetSlot(2)->getparam(1);
  channel.SetFxParam1(2, 0.9f);  // not a knob-1 slot
  EXPECT_EQ(channel.GetSlot(2)->getparam(1), before);
  EXPECT_EQ(channel.GetFxParam1(2), 0.0f);

  // Knob 2: parameter 2 of slots 4, 8, 9 only.
  for (int slot : {4, 8, 9}) {
    channel.SetFxParam2(slot, 0.2f);
    EXPECT_EQ(channel.GetSlot(slot)->getparam(2), 200) << slot;
    EXPECT_FLOAT_EQ(channel.GetFxParam2(slot), 0.2f) << slot;
  }
  const int slot0Param2 = channel.GetSlot(0)->getparam(2);
  channel.SetFxParam2(0, 0.8f);
  EXPECT_EQ(channel.GetSlot(0)->getparam(2), slot0Param2);
  EXPECT_EQ(channel.GetFxParam2(0), 0.0f);
}

TEST(CQZMixerChannel, RaisedDryWetSwitchesAnEffectOnInTheAudio) {
  // The tremolo at full depth changes a constant signal once its mix is up, and
  // passes it unchanged (apart from the channel's filters) while the mix is 0.
  ConstantSource restSource(0.5f, 0.5f, 120.0f), onSource(0.5f, 0.5f, 120.0f);
  CQZMixerChannel rest(&restSource, nullptr, 0), on(&onSource, nullptr, 0);
  rest.SetCutoff(-1.0f, 1);
  on.SetCutoff(-1.0f, 1);
  on.SetFxDryWet(0, 1.0f);
  const std::vector<float> a = Render(rest, 0.5), b = Render(on, 0.5);
  double maxDiff = 0;
  for (size_t i = a.size() / 2; i < a.size(); ++i)
    maxDiff = std::max(maxDiff, double(std::fabs(a[i] - b[i])));
  EXPECT_GT(maxDiff, 0.05);
  EXPECT_EQ(on.GetSlot(0)->running.load(), 1);
}

TEST(CQZMixerChannel, HostedChainRunsInOrderWithTheChannelTempo) {
  ConstantSource source(0.5f, -0.5f, 128.0f);
  CQZMixerChannel channel(&source, nullptr, 1);
  auto* twice = new AffineEffect(2.0f, 0.0f);
  auto* plusOne = new AffineEffect(1.0f, 1.0f);
  channel.GetExternalEffects()->InsertElement(twice, 0, 0, -1);
  channel.GetExternalEffects()->InsertElement(plusOne, 0, 0, -1);

  std::vector<float> block(2 * 16);
  channel.GetSamples(block.data(), 16);
  // Even an effect that refuses dry/wet mixing goes through processDryWet.
  EXPECT_FLOAT_EQ(block[0], 0.5f * 2 + 1);
  EXPECT_FLOAT_EQ(block[1], -0.5f * 2 + 1);
  EXPECT_EQ(twice->lastBpm, 128.0f);
  EXPECT_EQ(plusOne->calls, 1);

  // Swapping reverses the order: (0.5 + 1) * 2.
  EXPECT_EQ(channel.MoveExternalEffect(plusOne, -1, 1), 1);
  channel.GetSamples(block.data(), 16);
  EXPECT_FLOAT_EQ(block[0], 3.0f);
}

TEST(CQZMixerChannel, MoveAndRemoveHostedEffects) {
  bool deletedA = false, deletedB = false, deletedC = false;
  CQZMixerChannel channel(nullptr, nullptr, 1);
  CQZPointerList* chain = channel.GetExternalEffects();
  auto* a = new AffineEffect(1, 0, &deletedA);
  auto* b = new AffineEffect(1, 0, &deletedB);
  auto* c = new AffineEffect(1, 0, &deletedC);

  chain->InsertElement(a, 0, 0, -1);
  EXPECT_EQ(channel.MoveExternalEffect(a, -1, 0), 0);  // fewer than two effects
  chain->InsertElement(b, 0, 0, -1);
  chain->InsertElement(c, 0, 0, -1);

  auto order = [&]() {
    std::vector<CEffect*> v;
    for (int i = 0; i < chain->GetCount(); ++i) {
      void* p;
      int x, y;
      chain->GetElement(i, p, x, y);
      v.push_back(static_cast<CEffect*>(p));
    }
    return v;
  };
  // The first towards the front and the last towards the back succeed unchanged.
  EXPECT_EQ(channel.MoveExternalEffect(a, -1, 1), 1);
  EXPECT_EQ(channel.MoveExternalEffect(c, 2, 0), 1);
  EXPECT_EQ(order(), (std::vector<CEffect*>{a, b, c}));
  EXPECT_EQ(channel.MoveExternalEffect(a, -1, 0), 1);
  EXPECT_EQ(order(), (std::vector<CEffect*>{b, a, c}));
  EXPECT_EQ(channel.MoveExternalEffect(nullptr, 2, 1), 1);  // by position
  EXPECT_EQ(order(), (std::vector<CEffect*>{b, c, a}));
  AffineEffect stranger(1, 0);
  EXPECT_EQ(channel.MoveExternalEffect(&stranger, -1, 1), 0);
  EXPECT_EQ(channel.MoveExternalEffect(nullptr, 7, 1), 0);

  EXPECT_EQ(channel.RemoveExternalEffect(c, -1), 1);
  EXPECT_TRUE(deletedC);
  EXPECT_EQ(order(), (std::vector<CEffect*>{b, a}));
  EXPECT_EQ(channel.RemoveExternalEffect(&stranger, -1), 0);
  EXPECT_EQ(channel.RemoveExternalEffect(nullptr, 5), 0);
  EXPECT_EQ(channel.RemoveExternalEffect(nullptr, 0), 1);
  EXPECT_TRUE(deletedB);
  EXPECT_FALSE(deletedA);
}

TEST(CQZMixerChannel, DestructorDeletesTheHostedEffects) {
  bool deleted = false;
  {
    CQZMixerChannel channel(nullptr, nullptr, 0);
    channel.GetExternalEffects()->InsertElement(new AffineEffect(1, 0, &deleted), 0, 0, -1);
  }
  EXPECT_TRUE(deleted);
}

TEST(CQZMixerChannel, AddExternalEffectLooksUpTheFoundPlugins) {
  const int savedCount = ExternalEffects;
  ExternalEffects = 0;
  ASSERT_EQ(AddPlugin(kEffectTypeAU, 0, 77, wxString(), "Unit"), 1);
  ASSERT_EQ(AddPlugin(kEffectTypeVST, 0, 0, "/plugins/Delay.so", "Delay"), 1);

  CQZMixerChannel channel(nullptr, nullptr, 0);
  AffineEffect dummy(1, 0);
  CEffect* out = &dummy;  // must be cleared
  struct Case {
    int type, index;
    const char* name;
    const char* file;
    int component;
  };
  const Case failing[] = {
      {0, 0, "", "", -1},                                    // unknown type
      {kEffectTypeAU, -1, "Unit", "", 78},                   // component id does not match
      {kEffectTypeAU, 0, "Nope", "", 77},                    // name not found
      {kEffectTypeVST, -1, "Delay", "/other/Delay.so", -1},  // file name does not match
      {kEffectTypeVST, 5, "", "", -1},                       // no such entry
  };
  for (const Case& c : failing) {
    EXPECT_EQ(channel.AddExternalEffect(c.type, c.index, c.name, c.file, c.component, 1, 1.0f, 1,
                                        100, 100, &out),
              0)
        << c.type << " " << c.name;
    EXPECT_EQ(out, nullptr);
    EXPECT_EQ(channel.GetExternalEffects()->GetCount(), 0);
  }
  // A matching entry whose plug-in cannot be loaded still gives an effect: the channel
  // keeps it, and it leaves the audio dry.
  EXPECT_EQ(channel.AddExternalEffect(kEffectTypeAU, -1, "Unit", "", 77, 1, 1.0f, 0, 0, 0, &out), 1);
  ASSERT_NE(out, nullptr);
  EXPECT_EQ(out->type, kEffectTypeAU);
  EXPECT_EQ(out->componentId, 77);
  EXPECT_EQ(out->getparams(), 0);
  EXPECT_EQ(channel.AddExternalEffect(kEffectTypeVST, 0, "", "", -1, 1, 1.0f, 0, 0, 0, nullptr), 1);
  EXPECT_EQ(channel.GetExternalEffects()->GetCount(), 2);
  std::vector<float> block(2 * 64, 0.25f);
  out->process(reinterpret_cast<float(*)[2]>(block.data()), 64, 120.0f);
  for (float v : block) EXPECT_EQ(v, 0.25f);
  ExternalEffects = savedCount;
}

// Every hosted effect asks the panel hooks for its panel: an effect the hook gives no panel
// is kept without one, and the panel the hook made goes with its effect.
TEST(CQZMixerChannel, HostedEffectsGetTheirPanelsThroughTheHooks) {
  const int savedCount = ExternalEffects;
  ExternalEffects = 0;
  ASSERT_EQ(AddPlugin(kEffectTypeVST, 0, 0, "/plugins/Delay.so", "Delay"), 1);
  kova::test::RecordingEffectPanels& panels = kova::test::InstallPanellessEffectHooks();
  {
    CQZMixerChannel channel(nullptr, nullptr, 0);
    CEffect* out = nullptr;
    ASSERT_EQ(channel.AddExternalEffect(kEffectTypeVST, 0, "", "", -1, 1, 1.0f, 0, 0, 0, &out), 1);
    EXPECT_EQ(panels.creates, 1);
    EXPECT_EQ(out->paramsGui, nullptr) << "the hook gave no panel";
    EXPECT_EQ(channel.RemoveExternalEffect(out, -1), 1);
    EXPECT_EQ(panels.destroys, 0) << "no panel to destroy";
  }

  static int panelStandIn = 0;
  static std::vector<CEffectParamsGui*> destroyed;
  destroyed.clear();
  CEffectParamsGui* const made = reinterpret_cast<CEffectParamsGui*>(&panelStandIn);
  EffectPanelHooks.create = [](CQZMixerChannel*, CEffect*) {
    return reinterpret_cast<CEffectParamsGui*>(&panelStandIn);
  };
  EffectPanelHooks.destroy = [](CEffectParamsGui* gui) { destroyed.push_back(gui); };
  {
    CQZMixerChannel channel(nullptr, nullptr, 0);
    CEffect* out = nullptr;
    ASSERT_EQ(channel.AddExternalEffect(kEffectTypeVST, 0, "", "", -1, 1, 1.0f, 0, 0, 0, &out), 1);
    EXPECT_EQ(out->paramsGui, made);
    EXPECT_EQ(channel.RemoveExternalEffect(out, -1), 1);
    EXPECT_EQ(destroyed, (std::vector<CEffectParamsGui*>{made}));
  }
  kova::test::InstallPanellessEffectHooks();
  ExternalEffects = savedCount;
}

TEST(CQZMixerChannel, ChannelsJoinAndLeaveTheChannelList) {
  InitializeMixerChannels();
  ASSERT_NE(MixerChannelsList, nullptr);
  {
    CQZMixerChannel deck(nullptr, nullptr, 0);
    auto* master = new CQZMixerChannel(nullptr, nullptr, 1);
    EXPECT_EQ(MixerChannelsList->GetCount(), 2);
    EXPECT_EQ(MixerChannelsList->FindElementNumber(&deck), 0);
    EXPECT_EQ(MixerChannelsList->FindElementNumber(master), 1);
    delete master;
    EXPECT_EQ(MixerChannelsList->GetCount(), 1);
    EXPECT_EQ(MixerChannelsList->FindElementNumber(&deck), 0);
  }
  EXPECT_EQ(MixerChannelsList->GetCount(), 0);
  DeinitializeMixerChannels();
  EXPECT_EQ(MixerChannelsList, nullptr);
  CQZMixerChannel alone(nullptr, nullptr, 1);  // works without the list
}

namespace {

// Sleeps inside process so that a removal on another thread would land mid-block
// if the chain were not locked.
class SlowEffect : public AffineEffect {
 public:
  SlowEffect(std::atomic<int>* inside, std::atomic<int>* violations)
      : AffineEffect(1, 0), inside(inside), violations(violations) {}
  ~SlowEffect() override {
    if (inside->load() != 0) violations->fetch_add(1);
  }
  void process(float block[][2], int frames, float bpm) override {
    inside->fetch_add(1);
    std::this_thread::sleep_for(std::chrono::microseconds(200));
    AffineEffect::process(block, frames, bpm);
    inside->fetch_sub(1);
  }
  std::atomic<int>* inside;
  std::atomic<int>* violations;
};

}  // namespace

TEST(CQZMixerChannel, RemovalWaitsForTheAudioThreadsChainWalk) {
  CQZMixerChannel channel(nullptr, nullptr, 1);
  std::atomic<int> inside{0}, violations{0};
  std::atomic<bool> stop{false};
  std::thread audio([&] {
    std::vector<float> block(2 * 64);
    while (!stop.load()) channel.GetSamples(block.data(), 64);
  });
  for (int i = 0; i < 30; ++i) {
    auto* e = new SlowEffect(&inside, &violations);
    channel.GetExternalEffects()->InsertElement(e, 0, 0, -1);
    std::this_thread::sleep_for(std::chrono::microseconds(300));
    EXPECT_EQ(channel.RemoveExternalEffect(e, -1), 1);
  }
  stop.store(true);
  audio.join();
  EXPECT_EQ(violations.load(), 0);
}
