/*
 * Checks how a CAUEffect sets up, feeds and releases the audio unit it hosts, with a scripted fake
 * in the unit's place. A test registers the fake, puts its reference in a plug-in table and builds
 * the effect from the resulting index while stdout is captured. A processed block goes from the
 * effect into the fake's Render, which pulls the input back through the host's callback and scales
 * it. Tests write failures into the shared Script and read calls and sample times from it. The
 * registration must be declared before the effect, because the unit logs its own destruction into
 * that Script.
 */
#include "dsp/CAUEffect.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "fixtures/CaptureStdout.h"
#include "fixtures/EffectSteps.h"
#include "fixtures/HostedEffectRig.h"
#include "platform/AudioUnits.h"

using kova::test::AsFrames;
using kova::test::ScopedPluginTable;
using kova::test::StdoutOf;
using kova::test::TwoTones;
namespace au = kova::platform::au;

namespace {

// A unit that logs the calls it gets, fails the ones it is told to, and renders its
// input times a gain (parameter 0, 0..2). Parameter 1 is in dB (-60..12), parameter 2
// has an unknown unit (25), parameter 3 is neither readable nor writable.
class FakeUnit : public au::Unit {
 public:
  // Kept outside the unit so that the log can still be read after the effect has destroyed the
  // unit, as the Initialize failure case does.
  struct Script {
    std::set<std::string> failing;
    std::vector<std::string> log;
    std::vector<double> sampleTimes;
    uint32_t formatId = au::kFormatLinearPCM;
    uint32_t views = 0;
    bool renderWritesGarbageFirst = false;
    // The newest live unit, or null once that one is destroyed. It gives tests direct access to
    // params_.
    FakeUnit* last = nullptr;
  };

  explicit FakeUnit(Script* script) : script_(script) { script_->last = this; }
  ~FakeUnit() override {
    script_->log.push_back("destroyed");
    // Cleared only if it still points here, so that destroying an older unit does not hide a newer
    // one.
    if (script_->last == this) script_->last = nullptr;
  }

  // Logs the name before looking for a failure, so refused calls appear in the log too. The result
  // is nonzero on failure, which is why callers can write if (Step(...)) return -1.
  au::OSStatus Step(const std::string& name) {
    script_->log.push_back(name);
    return script_->failing.count(name) ? -1 : au::kNoErr;
  }

  au::OSStatus GetStreamFormat(au::Scope scope, uint32_t element, au::StreamFormat* f) override {
    if (Step("GetStreamFormat")) return -1;
    // The base class fills the format first; the two fields set below must come after it or they
    // would be overwritten.
    Unit::GetStreamFormat(scope, element, f);
    f->formatId = script_->formatId;
    f->formatFlags = 1u << 3;  // a flag of the unit's own that the host keeps
    return au::kNoErr;
  }
  au::OSStatus SetStreamFormat(au::Scope scope, uint32_t element, const au::StreamFormat& f) override {
    // Indexed by the scope's numeric value, so the order must stay global 0, input 1, output 2.
    static const char* const names[] = {"SetFormatGlobal", "SetFormatInput", "SetFormatOutput"};
    if (Step(names[scope])) return -1;
    return Unit::SetStreamFormat(scope, element, f);
  }
  au::OSStatus SetMaximumFramesPerSlice(uint32_t frames) override {
    if (Step("SetMaximumFramesPerSlice")) return -1;
    return Unit::SetMaximumFramesPerSlice(frames);
  }
  au::OSStatus SetRenderCallback(au::Scope scope, uint32_t element, au::RenderCallback cb,
                                 void* ref) override {
    if (Step("SetRenderCallback")) return -1;
    return Unit::SetRenderCallback(scope, element, cb, ref);
  }
  au::OSStatus SetHostCallbacks(void* user, au::BeatAndTempoProc proc) override {
    Step("SetHostCallbacks");
    // The proc is stored although the call reports failure, so a test can still fetch it and call
    // it directly.
    Unit::SetHostCallbacks(user, proc);
    return -1;  // ignored by the host
  }
  au::OSStatus Initialize() override {
    if (Step("Initialize")) return -1;
    return Unit::Initialize();
  }
  au::OSStatus Uninitialize() override {
    if (Step("Uninitialize")) return -1;
    return Unit::Uninitialize();
  }
  au::OSStatus Reset(au::Scope scope, uint32_t element) override {
    return Step("Reset") ? -1 : au::kNoErr;
  }
  au::OSStatus Render(uint32_t* flags, const au::TimeStamp& time, uint32_t bus, uint32_t frames,
                      au::BufferList* data) override {
    // Recorded before any failure is decided, so blocks whose render fails still leave their
    // sample time. Render does not go through Step and so never shows up in the log.
    script_->sampleTimes.push_back(time.sampleTime);
    EXPECT_EQ(time.flags, au::kTimeStampSampleTimeValid);
    // Spoils the output buffers before a failure, so a host that handed them on would return 99s
    // instead of the dry input.
    if (script_->renderWritesGarbageFirst) {
      for (int c = 0; c < 2; ++c) {
        auto* out = static_cast<float*>(data->buffers[c].data);
        for (uint32_t i = 0; i < frames; ++i) out[i] = 99.0f;
      }
    }
    // A code other than the usual -1, so that a test can recognise it in the message printed at
    // idle.
    if (script_->failing.count("Render")) return -10863;
    // Fills data with the host's input; the gain is then applied in place, which is why the pull
    // has to come first.
    const au::OSStatus status = PullInput(flags, time, frames, data);
    if (status) return status;
    for (int c = 0; c < 2; ++c) {
      auto* out = static_cast<float*>(data->buffers[c].data);
      for (uint32_t i = 0; i < frames; ++i) out[i] *= params_[0];
    }
    return au::kNoErr;
  }
  // The size is in bytes: four ids of four bytes each, 16 in all.
  au::OSStatus GetParameterListSize(au::Scope, uint32_t* bytes) override {
    if (Step("GetParameterListSize")) return -1;
    *bytes = 4 * 4;
    return au::kNoErr;
  }
  au::OSStatus GetParameterList(au::Scope, uint32_t* ids, uint32_t bytes) override {
    if (Step("GetParameterList")) return -1;
    // Ids start at 100 and so differ from the host's indexes 0 to 3. A host that passed an index
    // where an id belongs would get kErrInvalidParameter.
    for (uint32_t i = 0; i < bytes / 4; ++i) ids[i] = 100 + i;
    return au::kNoErr;
  }
  // Info and value queries bypass Step, so they do not appear in the logged construction sequence.
  au::OSStatus GetParameterInfo(au::Scope, uint32_t id, au::ParameterInfo* info) override {
    if (id < 100 || id > 103) return au::kErrInvalidParameter;
    static const au::ParameterInfo infos[] = {
        {"Gain", au::kUnitLinearGain, 0.0f, 2.0f, 1.0f, au::kParameterFlagReadable | au::kParameterFlagWritable},
        {"Level", au::kUnitDecibels, -60.0f, 12.0f, 0.0f, au::kParameterFlagWritable},
        {"Odd", 25, 0.0f, 1.0f, 0.0f, au::kParameterFlagReadable},
        {"Hidden", au::kUnitHertz, 0.0f, 1.0f, 0.0f, 0},
    };
    *info = infos[id - 100];
    return au::kNoErr;
  }
  au::OSStatus GetParameter(uint32_t id, au::Scope, uint32_t, float* value) override {
    if (id < 100 || id > 103) return au::kErrInvalidParameter;
    *value = params_[id - 100];
    return au::kNoErr;
  }
  au::OSStatus SetParameter(uint32_t id, au::Scope, uint32_t, float value) override {
    // A scripted failure gives the same error as an unknown id and leaves the stored value alone.
    if (id < 100 || id > 103 || script_->failing.count("SetParameter")) return au::kErrInvalidParameter;
    params_[id - 100] = value;
    return au::kNoErr;
  }
  au::OSStatus GetViewComponentCount(uint32_t* count) override {
    if (Step("GetViewComponentCount")) return -1;
    *count = script_->views;
    return au::kNoErr;
  }

  // 0.4999 is chosen to tell dropping the fraction from rounding: on a 0 to 1000 scale it gives
  // 499 one way and 500 the other.
  float params_[4] = {1.0f, -6.0f, 0.4999f, 0.5f};

 private:
  Script* script_;
};

// A fake unit kind registered for one test.
struct Registered {
  // The factory captures this, so a Registered must stay at its address and outlive the units made
  // from it. Each unit made gets the same Script.
  Registered() {
    ref = au::RegisterUnit([this] { return std::make_unique<FakeUnit>(&script); });
  }
  ~Registered() { au::UnregisterUnit(ref); }
  FakeUnit::Script script;
  int ref = 0;
};

// Lists the component under the name "Fake Unit" and builds the effect from the table index, not
// from the reference itself. Whatever construction prints is captured and handed over only if out
// is given.
std::unique_ptr<CAUEffect> Host(ScopedPluginTable& table, int componentRef, std::string* out = nullptr) {
  const int n = table.AddAu(componentRef, "Fake Unit");
  std::unique_ptr<CAUEffect> e;
  const std::string text = StdoutOf([&] { e = std::make_unique<CAUEffect>(nullptr, n, nullptr); });
  if (out) *out = text;
  return e;
}

// Takes the block by value, so the caller's input stays unchanged for comparison. Samples are
// interleaved stereo, hence half as many frames as floats.
std::vector<float> Processed(CAUEffect& e, std::vector<float> block) {
  e.process(AsFrames(block), static_cast<int>(block.size() / 2), 120.0f);
  return block;
}

}  // namespace

TEST(CAUEffect, ConstructionSetsTheUnitUpInOrder) {
  Registered kind;
  ScopedPluginTable table;
  std::string out;
  auto e = Host(table, kind.ref, &out);
  EXPECT_EQ(out, "");
  ASSERT_NE(e->GetUnit(), nullptr);
  // The format is read once and written to three scopes, and all settings come before Initialize.
  // Comparing the whole log also catches an added or repeated call.
  EXPECT_EQ(kind.script.log,
            (std::vector<std::string>{"GetStreamFormat", "SetFormatOutput", "SetFormatInput",
                                      "SetFormatGlobal", "SetMaximumFramesPerSlice",
                                      "SetRenderCallback", "SetHostCallbacks", "Initialize", "Reset",
                                      "GetParameterListSize", "GetParameterList",
                                      "GetViewComponentCount"}));
  au::Unit* unit = e->GetUnit();
  for (int scope = 0; scope < 3; ++scope) {
    const au::StreamFormat& f = unit->formats[scope];
    EXPECT_EQ(f.sampleRate, 44100.0);
    EXPECT_EQ(f.formatId, au::kFormatLinearPCM);
    // Bit 3 comes from the fake's own format, so the host must add its flags to those it read
    // rather than replace them.
    EXPECT_EQ(f.formatFlags, (1u << 3) | au::kFormatFlagIsFloat | au::kFormatFlagIsNonInterleaved);
    EXPECT_EQ(f.bitsPerChannel, 32u);
    EXPECT_EQ(f.channelsPerFrame, 2u);
    EXPECT_EQ(f.framesPerPacket, 1u);
    EXPECT_EQ(f.bytesPerFrame, 4u);
    EXPECT_EQ(f.bytesPerPacket, 4u);
  }
  EXPECT_EQ(unit->maxFramesPerSlice, 4410u);
  EXPECT_EQ(unit->renderRef, e.get());
  EXPECT_EQ(unit->hostUserData, nullptr);
  ASSERT_NE(unit->beatAndTempo, nullptr);
  double beat = 1, tempo = 1;
  // The host's tempo callback answers with an error code even when it is given valid pointers.
  EXPECT_EQ(unit->beatAndTempo(nullptr, &beat, &tempo), -50);
  EXPECT_EQ(e->getparams(), 4);
  EXPECT_EQ(e->haseditor(), 0);
  char name[kEffectTextSize] = {};
  e->geteffectname(name);
  EXPECT_STREQ(name, "Fake Unit");

  // Emptied so that only the teardown calls are left to compare.
  kind.script.log.clear();
  e.reset();
  EXPECT_EQ(kind.script.log, (std::vector<std::string>{"Uninitialize", "destroyed"}));
}

TEST(CAUEffect, FailingCallsSayWhyAndMostLetConstructionGoOn) {
  struct Case {
    const char* failing;
    const char* line;
    bool hasUnit;
  };
  const Case cases[] = {
      {"GetStreamFormat", "error -- AudioUnitGetProperty is not working", true},
      {"SetFormatOutput", "error -- kAudioUnitProperty_StreamFormat SET OUTPUT is not working", true},
      {"SetFormatInput", "error -- kAudioUnitProperty_StreamFormat SET INPUT is not working", true},
      {"SetFormatGlobal", "error -- kAudioUnitProperty_StreamFormat SET GLOBAL is not working", true},
      {"SetMaximumFramesPerSlice", "error -- kAudioUnitProperty_MaximumFramesPerSlice is not working", true},
      {"SetRenderCallback", "error -- kAudioUnitProperty_SetRenderCallback SET INPUT is not working", true},
      {"Reset", "error -- AudioUnitReset is not working", true},
      {"GetParameterListSize", "error -- kAudioUnitProperty_ParameterList GET INFO is not working", true},
      {"GetParameterList", "error -- kAudioUnitProperty_ParameterList GET is not working", true},
      {"GetViewComponentCount",
       "error -- kAudioUnitProperty_GetUIComponentList GET INFO is not working", true},
      // A unit that cannot be initialised would fail every render: it is no unit.
      {"Initialize", "error -- AudioUnitInitialize is not working", false},
  };
  // A fresh registration for each case keeps one scripted failure from leaking into the next.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.failing);
    Registered kind;
    kind.script.failing.insert(c.failing);
    ScopedPluginTable table;
    std::string out;
    auto e = Host(table, kind.ref, &out);
    // Only the first line is compared, so the case still holds if one failure leads to further
    // messages.
    EXPECT_EQ(out.substr(0, out.find('\n')), c.line);
    EXPECT_EQ(e->GetUnit() != nullptr, c.hasUnit);
    if (!c.hasUnit) {
      // The unit is already gone while the effect is still alive: construction itself released it.
      EXPECT_EQ(kind.script.log.back(), "destroyed");
      EXPECT_EQ(e->getparams(), 0);
      const std::vector<float> in = TwoTones(64);
      // Started on purpose, so that the unchanged block is due to the missing unit and not to a
      // stopped effect.
      e->start();
      EXPECT_EQ(Processed(*e, in), in);
    }
  }
}

// Neither finding costs the effect its unit. A view count of 1 still leaves haseditor at 0,
// because the view cannot be opened.
TEST(CAUEffect, OtherFormatsAndViewsAreReported) {
  Registered kind;
  kind.script.formatId = 0x666c6163;
  kind.script.views = 1;
  ScopedPluginTable table;
  std::string out;
  auto e = Host(table, kind.ref, &out);
  EXPECT_EQ(out, "error -- AU is NOT in linear pcm format\nerror -- can't open the AU GUI component\n");
  EXPECT_NE(e->GetUnit(), nullptr);
  EXPECT_EQ(e->haseditor(), 0);
}

TEST(CAUEffect, AComponentThatCannotBeOpenedGivesADryEffect) {
  ScopedPluginTable table;
  std::string out;
  // This reference is not registered by the test, so opening it fails and no unit exists.
  auto e = Host(table, 987654, &out);
  EXPECT_EQ(out.substr(0, out.find('\n')), "error -- can't open the component");
  EXPECT_EQ(e->GetUnit(), nullptr);
  EXPECT_EQ(e->getparams(), 0);
  EXPECT_EQ(e->haseditor(), 0);
  e->start();
  const std::vector<float> in = TwoTones(128);
  EXPECT_EQ(Processed(*e, in), in);
  // Filled with "x" so that the empty name below proves the call wrote to the buffer.
  char name[8] = "x", value[8] = "x", unit[8] = "x";
  EXPECT_EQ(e->getparamdetails(0, name, value, unit), 0);
  EXPECT_STREQ(name, "");
}

TEST(CAUEffect, RendersThroughTheUnitWithAGrowingSampleTime) {
  Registered kind;
  ScopedPluginTable table;
  auto e = Host(table, kind.ref);
  e->setparam(0, 250);  // gain 0.5
  e->start();
  const std::vector<float> in = TwoTones(4410);
  // 4410 is exactly the maximum slice set at construction and must still be rendered.
  for (int frames : {512, 100, 4410}) {
    std::vector<float> block(in.begin(), in.begin() + 2 * frames);
    const std::vector<float> out = Processed(*e, block);
    // The step of 7 is odd, so the sampled positions alternate between left and right.
    for (int i = 0; i < 2 * frames; i += 7) ASSERT_FLOAT_EQ(out[i], 0.5f * block[i]) << i;
  }
  // Each time is the sum of the frames before it: 0, then 512, then 512 + 100 = 612. Adding the
  // last 4410 gives the counter's 5022.
  EXPECT_EQ(kind.script.sampleTimes, (std::vector<double>{0, 512, 612}));
  EXPECT_EQ(e->GetSampleCounter(), 5022u);
  // Above the limit, or stopped: dry, and no time passes.
  const std::vector<float> big = TwoTones(4411);
  EXPECT_EQ(Processed(*e, big), big);
  e->stop();
  EXPECT_EQ(Processed(*e, in), in);
  EXPECT_EQ(kind.script.sampleTimes.size(), 3u);
}

TEST(CAUEffect, RenderFailurePassesTheBlockDryAndIsReportedOnceAtIdle) {
  Registered kind;
  kind.script.failing.insert("Render");
  kind.script.renderWritesGarbageFirst = true;
  ScopedPluginTable table;
  auto e = Host(table, kind.ref);
  e->start();
  const std::vector<float> in = TwoTones(256);
  for (int i = 0; i < 50; ++i) ASSERT_EQ(Processed(*e, in), in);
  // The time still moves on with every block the unit was asked for.
  EXPECT_EQ(kind.script.sampleTimes.back(), 49 * 256.0);
  const std::string first = StdoutOf([&] { e->callEditorRefreshFromIdle(); });
  // All 50 failures end up in one line with their count; nothing is printed per block.
  EXPECT_EQ(first, "error[-10863] -- AudioUnitRender is not working (50 blocks passed dry)\n");
  // One more failure straight after the report stays silent at the next idle call.
  Processed(*e, in);
  const std::string soon = StdoutOf([&] { e->callEditorRefreshFromIdle(); });
  EXPECT_EQ(soon, "");
}

TEST(CAUEffect, InputCallbackCopiesTheChannelBuffers) {
  Registered kind;
  ScopedPluginTable table;
  auto e = Host(table, kind.ref);
  // With gain 0 the rendered output is silence, so the samples found below can only be the
  // effect's input, not its result.
  e->setparam(0, 0);
  e->start();
  const std::vector<float> in = TwoTones(32);
  Processed(*e, in);  // fills the channel buffers
  float left[32] = {}, right[32] = {};
  au::BufferList list = {2, {{1, sizeof(left), left}, {1, sizeof(right), right}}};
  EXPECT_EQ(CAUEffect::auRenderProc(e.get(), nullptr, nullptr, 0, 32, &list), 0);
  for (int i = 0; i < 32; ++i) {
    EXPECT_EQ(left[i], in[2 * i]);
    EXPECT_EQ(right[i], in[2 * i + 1]);
  }
  float untouched[4] = {5, 5, 5, 5};
  au::BufferList other = {2, {{1, 16, untouched}, {1, 16, untouched}}};
  // Without an effect to read from, the callback reports success and leaves the buffers as they
  // were.
  EXPECT_EQ(CAUEffect::auRenderProc(nullptr, nullptr, nullptr, 0, 4, &other), 0);
  EXPECT_EQ(untouched[0], 5.0f);
}

TEST(CAUEffect, ParametersAndTheirTexts) {
  Registered kind;
  ScopedPluginTable table;
  auto e = Host(table, kind.ref);
  char name[kEffectTextSize], value[kEffectTextSize], unit[kEffectTextSize];
  // Level is only writable and Odd only readable, yet both give full texts. Parameter 3, with
  // neither flag, gets the "read-only" name and a result of 0.
  EXPECT_EQ(e->getparamdetails(1, name, value, unit), 1);
  EXPECT_STREQ(name, "Level");
  EXPECT_STREQ(value, "-6");
  EXPECT_STREQ(unit, "dB");
  EXPECT_EQ(e->getparamdetails(2, name, value, unit), 1);
  EXPECT_STREQ(name, "Odd");
  EXPECT_STREQ(value, "0.5");  // 0.4999 to three significant digits
  EXPECT_STREQ(unit, "");
  EXPECT_EQ(e->getparamdetails(3, name, value, unit), 0);
  EXPECT_STREQ(name, "read-only");
  EXPECT_STREQ(value, "");
  EXPECT_STREQ(unit, "");
  // The fraction dropped: 0.4999 reads 499.
  EXPECT_EQ(e->getparam(2), 499);
  // -6 dB between -60 and 12.
  EXPECT_EQ(e->getparam(1), 750);
  e->setparam(1, 500);
  // Half of the 72 dB range above -60 is -24. The reading of 750 above is the inverse: (-6 + 60) /
  // 72 = 0.75.
  EXPECT_FLOAT_EQ(kind.script.last->params_[1], -24.0f);
  // The nearest indexes outside 0 to 3 on either side.
  for (int n : {-1, 4}) {
    std::strcpy(name, "x");
    EXPECT_EQ(e->getparamdetails(n, name, value, unit), 0);
    EXPECT_STREQ(name, "");
    EXPECT_EQ(e->getparam(n), 0);
  }
  kind.script.failing.insert("SetParameter");
  const std::string out = StdoutOf([&] { e->setparam(2, 100); });
  // The message names the host's index 2, not the unit's id 102.
  EXPECT_EQ(out, "error -- can not set parameter 2\n");
}

TEST(CAUEffect, UnitTexts) {
  const std::pair<uint32_t, const char*> table[] = {
      {0, "generic"},  {1, "#"},          {2, "yes/no"},     {3, "%"},
      {4, "s"},        {5, "frame(sample)"}, {6, "degrees"}, {7, "x"},
      {8, "Hz"},       {9, "cents"},      {10, "semitones"}, {11, "MIDI note number"},
      {12, "MIDI controller"}, {13, "dB"}, {14, "gain"},     {15, "degrees"},
      {16, "equal power crossfade"}, {17, "linear gain"}, {18, "pan"}, {19, "m"},
      {20, "abs.cents"}, {21, "octaves"}, {22, "BPM"},       {23, "beats"},
      {24, "ms"},      {25, ""},          {1000, ""}};
  for (const auto& [unit, text] : table) {
    // Prefilled so that codes without a text, 25 and 1000, must actively empty the buffer.
    char buffer[32] = "junk";
    do_converts_unit_type_to_str(unit, buffer);
    EXPECT_STREQ(buffer, text) << unit;
  }
}

TEST(CAUEffect, ChangesMadeInTheUnitReachTheHookOnTheMainThread) {
  Registered kind;
  ScopedPluginTable table;
  auto e = Host(table, kind.ref);
  // Static so that the lambda below can use it without a capture and still convert to a plain
  // function pointer. It is cleared because it would keep entries if the test ran again.
  static std::vector<std::pair<int, int>> seen;
  seen.clear();
  e->automateCallback = [](CEffect*, int parameter, int value) { seen.push_back({parameter, value}); };
  // The unit's own view moved parameter 2; the listener carries the value it reports.
  au::NotifyParameterChanged(e->GetUnit(), 102, au::kScopeGlobal, 0, 0.4567f);
  au::NotifyParameterChanged(e->GetUnit(), 999, au::kScopeGlobal, 0, 0.5f);  // not listened to
  // Nothing may arrive before the idle call: notifications are held until then.
  EXPECT_TRUE(seen.empty());
  e->callEditorRefreshFromIdle();
  ASSERT_EQ(seen.size(), 1u);
  // Id 102 is turned back into index 2, and 0.4567 of a 0 to 1 range gives 456 with the fraction
  // dropped.
  EXPECT_EQ(seen[0], std::make_pair(2, 456));
  // setparam goes through the listener interface too, so the panel hears of it.
  e->setparam(0, 300);
  e->callEditorRefreshFromIdle();
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[1], std::make_pair(0, 300));
}
