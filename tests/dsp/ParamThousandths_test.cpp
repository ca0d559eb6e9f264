// A hosted plug-in's generic value is its own 0..1 times 1000 with the fraction dropped, for a
// VST plug-in and an Audio Unit alike, and every value set through that generic path reads
// back as it was set, although the plug-in keeps it as a float a hair below at times.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "dsp/CAUEffect.h"
#include "dsp/CVSTEffect.h"
#include "fixtures/HostedEffectRig.h"
#include "platform/AudioUnits.h"
#include "platform/VstAbi.h"

namespace {

namespace au = kova::platform::au;
namespace vst = kova::platform::vst;
using kova::test::ScopedPluginTable;
using kova::test::TestFxLibrary;

// A unit whose parameters span ranges as units have them: 0..1, a level in dB, a frequency.
class RangesUnit : public au::Unit {
 public:
  static constexpr uint32_t kCount = 3;
  // The size is in bytes rather than entries: three 4-byte ids give 12.
  au::OSStatus GetParameterListSize(au::Scope, uint32_t* bytes) override {
    *bytes = 4 * kCount;
    return au::kNoErr;
  }
  au::OSStatus GetParameterList(au::Scope, uint32_t* ids, uint32_t) override {
    for (uint32_t i = 0; i < kCount; ++i) ids[i] = i;
    return au::kNoErr;
  }
  au::OSStatus GetParameterInfo(au::Scope, uint32_t id, au::ParameterInfo* info) override {
    const uint32_t flags = au::kParameterFlagReadable | au::kParameterFlagWritable;
    const au::ParameterInfo infos[kCount] = {
        {"Amount", au::kUnitGeneric, 0.0f, 1.0f, 0.5f, flags},
        {"Level", au::kUnitDecibels, -60.0f, 12.0f, 0.0f, flags},
        {"Frequency", au::kUnitHertz, 20.0f, 20000.0f, 1000.0f, flags},
    };
    // The bound is checked before the table is indexed, so ids 0 to 2 are answered and id 3 or
    // above leaves info unwritten.
    if (id >= kCount) return au::kErrInvalidParameter;
    *info = infos[id];
    return au::kNoErr;
  }
  au::OSStatus GetParameter(uint32_t id, au::Scope, uint32_t, float* value) override {
    if (id >= kCount) return au::kErrInvalidParameter;
    *value = values[id];
    return au::kNoErr;
  }
  // Stores the value as given, in the parameter's own units and without holding it to the range
  // that GetParameterInfo reports.
  au::OSStatus SetParameter(uint32_t id, au::Scope, uint32_t, float value) override {
    if (id >= kCount) return au::kErrInvalidParameter;
    values[id] = value;
    return au::kNoErr;
  }
  // Indexed by parameter id; the starting values repeat the defaults in GetParameterInfo, so a
  // change to one belongs in both.
  float values[kCount] = {0.5f, 0.0f, 1000.0f};
};

class ParamThousandths : public testing::Test {
 protected:
  void SetUp() override {
    // A fatal failure here ends SetUp and skips the test body, but TearDown still runs, so it has
    // to cope with effects that were not made.
    ASSERT_TRUE(gain_.ok());
    vstEffect_ = std::make_unique<CVSTEffect>(nullptr, table_.AddVst(gain_.path(), "Gain"),
                                              nullptr);
    ASSERT_EQ(vstEffect_->getparams(), 3);
    // The unit is registered first because its table entry carries the id returned here. The
    // factory builds a new RangesUnit on each call, so no values carry over between instances.
    unitRef_ = au::RegisterUnit([] { return std::make_unique<RangesUnit>(); });
    unitEffect_ = std::make_unique<CAUEffect>(nullptr, table_.AddAu(unitRef_, "Ranges"), nullptr);
    ASSERT_NE(unitEffect_->GetUnit(), nullptr);
    ASSERT_EQ(unitEffect_->getparams(), static_cast<int>(RangesUnit::kCount));
  }
  // Both effects go before the unit is unregistered; left to the member destructors, they would
  // outlive the registration.
  void TearDown() override {
    vstEffect_.reset();
    unitEffect_.reset();
    au::UnregisterUnit(unitRef_);
  }
  // The plug-in's own value set as its editor or view sets it: 0..1 for the plug-in, in the
  // parameter's own range for the unit.
  void SetOwn(CEffect* effect, int n, float value) {
    // The effect is told apart by pointer, and whatever is not the VST effect is taken for the
    // unit. Neither branch goes through setparam, so getparam has to derive its answer from a
    // value it did not set.
    if (effect == vstEffect_.get()) {
      vst::AEffect* record = vstEffect_->GetRecord();
      record->setParameter(record, n, value);
    } else {
      unitEffect_->GetUnit()->SetParameter(static_cast<uint32_t>(n), au::kScopeGlobal, 0, value);
    }
  }

  // Declared first and so destroyed last, which keeps the plug-in's library loaded until the
  // effect using it is gone.
  TestFxLibrary gain_{"gain"};
  ScopedPluginTable table_;
  std::unique_ptr<CVSTEffect> vstEffect_;
  int unitRef_ = 0;
  std::unique_ptr<CAUEffect> unitEffect_;
};

TEST_F(ParamThousandths, EveryValueSetThroughSetparamReadsBackAsSet) {
  struct Host {
    const char* name;
    CEffect* effect;
    int parameter;
  };
  const Host hosts[] = {
      {"VST plug-in", vstEffect_.get(), 2},
      {"unit, 0..1", unitEffect_.get(), 0},
      {"unit, -60..12 dB", unitEffect_.get(), 1},
      {"unit, 20..20000 Hz", unitEffect_.get(), 2},
  };
  for (const Host& host : hosts) {
    SCOPED_TRACE(host.name);
    // Failing values are gathered so that one run lists them all for a host instead of reporting
    // up to 1001 separate failures.
    std::vector<int> lost;
    for (int v = 0; v <= 1000; ++v) {
      host.effect->setparam(host.parameter, v);
      if (host.effect->getparam(host.parameter) != v) lost.push_back(v);
    }
    EXPECT_EQ(lost, std::vector<int>{}) << "values that read back otherwise";
  }
}

TEST_F(ParamThousandths, APluginsOwnValueHasItsFractionDropped) {
  struct Case {
    const char* name;
    bool unit;
    int parameter;
    float own;
    int expected;
  };
  // The cases tell dropping from rounding: 0.4567 gives 456.7 and must read 456, not 457. For the
  // unit, the place within the range counts: -6 dB is 54 of 72 dB, or 750, -6.01 dB is 749.86 and
  // reads 749, and 19999 Hz is 999.95 and reads 999.
  const Case cases[] = {
      {"a plug-in's 0.4567", false, 1, 0.4567f, 456},
      {"a plug-in's 0.4564", false, 1, 0.4564f, 456},
      {"a plug-in's 0.2509", false, 1, 0.2509f, 250},
      {"a plug-in's 0.4999", false, 1, 0.4999f, 499},
      {"a plug-in's 0.0009", false, 1, 0.0009f, 0},
      {"a plug-in's 0.9999", false, 1, 0.9999f, 999},
      {"a plug-in's 1", false, 1, 1.0f, 1000},
      {"a plug-in's 0", false, 1, 0.0f, 0},
      {"a plug-in's 1.5, held", false, 1, 1.5f, 1000},
      {"a plug-in's -0.3, held", false, 1, -0.3f, 0},
      {"a unit's 0.4999", true, 0, 0.4999f, 499},
      {"a unit's 0.4567", true, 0, 0.4567f, 456},
      {"a unit's -6 dB of -60..12", true, 1, -6.0f, 750},
      {"a unit's -6.01 dB of -60..12", true, 1, -6.01f, 749},
      {"a unit's 19999 Hz of 20..20000", true, 2, 19999.0f, 999},
  };
  for (const Case& c : cases) {
    // The cast gives the conditional a common type, since pointers to two sibling classes do not
    // convert to each other.
    CEffect* effect = c.unit ? static_cast<CEffect*>(unitEffect_.get()) : vstEffect_.get();
    SetOwn(effect, c.parameter, c.own);
    EXPECT_EQ(effect->getparam(c.parameter), c.expected) << c.name;
  }
}

}  // namespace
