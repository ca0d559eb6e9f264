/*
 * Exercises the unit registry, pull-style rendering, parameter arithmetic and the parameter
 * listeners, each against small local fixtures. In the listener test a set or a notify only leaves
 * a change pending; callbacks run when DispatchParameterListeners is called. The caller passes the
 * clock in as milliseconds, so the intervals are exact and nothing sleeps.
 */
#include "platform/AudioUnits.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace au = kova::platform::au;

namespace {

// Accepts parameter 7 alone and ignores scope and element, which gives the tests both a set that
// succeeds and one that fails.
class ParamUnit : public au::Unit {
 public:
  au::OSStatus SetParameter(uint32_t id, au::Scope, uint32_t, float value) override {
    if (id != 7) return au::kErrInvalidParameter;
    value_ = value;
    return au::kNoErr;
  }
  float value_ = 0;
};

struct Heard {
  void* object;
  uint32_t id;
  float value;
};

// ref must be the vector handed to ListenerCreate: the cast is unchecked, and the vector has to
// outlive its listener.
void Record(void* ref, void* object, au::Unit*, uint32_t id, float value) {
  static_cast<std::vector<Heard>*>(ref)->push_back({object, id, value});
}

}  // namespace

TEST(AudioUnits, RegistryOpensOnlyRegisteredKinds) {
  const int ref = au::RegisterUnit([] { return std::make_unique<ParamUnit>(); });
  // Registering a factory that yields null works; it is opening it that fails.
  const int nothing = au::RegisterUnit([] { return std::unique_ptr<au::Unit>(); });
  EXPECT_GT(ref, 0);
  au::Unit* unit = nullptr;
  ASSERT_EQ(au::OpenUnit(ref, &unit), au::kNoErr);
  ASSERT_NE(dynamic_cast<ParamUnit*>(unit), nullptr);
  // unit is non-null going in, so the null check after this shows that a failed open clears its
  // output.
  EXPECT_EQ(au::OpenUnit(nothing, &unit), au::kErrNoComponent);
  EXPECT_EQ(unit, nullptr);
  au::UnregisterUnit(ref);
  EXPECT_EQ(au::OpenUnit(ref, &unit), au::kErrNoComponent);
  EXPECT_EQ(au::OpenUnit(-5, &unit), au::kErrNoComponent);
  au::UnregisterUnit(nothing);
}

TEST(AudioUnits, BaseUnitRendersItsInputOnlyWhenInitialisedAndWithinItsSlice) {
  au::Unit unit;
  float source[2][8];
  for (int i = 0; i < 8; ++i) {
    source[0][i] = static_cast<float>(i);
    source[1][i] = static_cast<float>(-i);
  }
  auto pull = [](void* ref, uint32_t*, const au::TimeStamp*, uint32_t, uint32_t frames,
                 au::BufferList* data) -> au::OSStatus {
    // source arrives as a pointer to rows of 8 floats, so the row length here must match its
    // declaration.
    auto* src = static_cast<float(*)[8]>(ref);
    for (int c = 0; c < 2; ++c) {
      for (uint32_t i = 0; i < frames; ++i) static_cast<float*>(data->buffers[c].data)[i] = src[c][i];
    }
    return au::kNoErr;
  };
  ASSERT_EQ(unit.SetRenderCallback(au::kScopeInput, 0, pull, source), au::kNoErr);
  EXPECT_EQ(unit.SetRenderCallback(au::kScopeOutput, 0, pull, source), au::kErrInvalidProperty);
  float left[8] = {}, right[8] = {};
  // One channel per buffer, 32 bytes each: 8 frames of 4-byte floats.
  au::BufferList list = {2, {{1, 32, left}, {1, 32, right}}};
  au::TimeStamp time = {0, au::kTimeStampSampleTimeValid};
  uint32_t flags = 0;
  EXPECT_EQ(unit.Render(&flags, time, 0, 8, &list), au::kErrUninitialized);
  ASSERT_EQ(unit.Initialize(), au::kNoErr);
  unit.SetMaximumFramesPerSlice(4);
  EXPECT_EQ(unit.Render(&flags, time, 0, 8, &list), au::kErrTooManyFrames);
  // The limit is inclusive: 8 frames fail against 4 and pass against 8.
  unit.SetMaximumFramesPerSlice(8);
  ASSERT_EQ(unit.Render(&flags, time, 0, 8, &list), au::kNoErr);
  EXPECT_EQ(left[5], 5.0f);
  EXPECT_EQ(right[5], -5.0f);
}

TEST(AudioUnits, ValueLinearConversionAndFormatting) {
  // The range spans 72, so -6 lies 54 above the minimum and 54 / 72 = 0.75; back again, 0.5 gives
  // -60 + 36 = -24. Input outside the range is clamped in both directions.
  au::ParameterInfo info = {"x", au::kUnitDecibels, -60.0f, 12.0f, 0.0f, 0};
  EXPECT_FLOAT_EQ(au::ParameterValueToLinear(-6.0f, info), 0.75f);
  EXPECT_FLOAT_EQ(au::ParameterValueToLinear(100.0f, info), 1.0f);
  EXPECT_FLOAT_EQ(au::ParameterValueToLinear(-100.0f, info), 0.0f);
  EXPECT_FLOAT_EQ(au::ParameterValueFromLinear(0.5f, info), -24.0f);
  EXPECT_FLOAT_EQ(au::ParameterValueFromLinear(2.0f, info), 12.0f);
  // Minimum equals maximum, so a plain division by the span would be 0 / 0; the expected answer is
  // 0.
  au::ParameterInfo flat = {"y", 0, 1.0f, 1.0f, 1.0f, 0};
  EXPECT_EQ(au::ParameterValueToLinear(1.0f, flat), 0.0f);
  char text[16];
  // The 3 counts significant digits, not decimals, and a number with more integer digits than that
  // takes exponent form.
  au::FormatParameterValue(1234.5f, 3, text, sizeof(text));
  EXPECT_STREQ(text, "1.23e+03");
  au::FormatParameterValue(-0.01234f, 3, text, sizeof(text));
  EXPECT_STREQ(text, "-0.0123");
  // Room for three characters and the terminator, so the text is cut short but still ended.
  char tiny[4];
  au::FormatParameterValue(-0.01234f, 3, tiny, sizeof(tiny));
  EXPECT_STREQ(tiny, "-0.");
}

TEST(AudioUnits, ListenersHearTheLatestValueAtMostOncePerInterval) {
  ParamUnit unit;
  std::vector<Heard> a, b;
  au::ParameterListener* la = nullptr;
  au::ParameterListener* lb = nullptr;
  // The interval is in seconds: 0.15 here is 150 on the dispatch clock.
  ASSERT_EQ(au::ListenerCreate(&Record, &a, 0.15, &la), au::kNoErr);
  ASSERT_EQ(au::ListenerCreate(&Record, &b, 0.15, &lb), au::kNoErr);
  int objectA = 0, objectB = 0;
  au::ListenerAddParameter(la, &objectA, &unit, 7, au::kScopeGlobal, 0);
  au::ListenerAddParameter(lb, &objectB, &unit, 7, au::kScopeGlobal, 0);

  // The sender does not hear its own change.
  ASSERT_EQ(au::SetParameterAndNotify(la, &unit, 7, au::kScopeGlobal, 0, 0.25f), au::kNoErr);
  EXPECT_EQ(unit.value_, 0.25f);
  // The result counts the callbacks made, here lb's alone.
  EXPECT_EQ(au::DispatchParameterListeners(1000.0), 1);
  EXPECT_TRUE(a.empty());
  ASSERT_EQ(b.size(), 1u);
  EXPECT_EQ(b[0].object, &objectB);
  EXPECT_EQ(b[0].value, 0.25f);

  // Within 150 ms: held, and only the latest value goes out once the time has come.
  au::NotifyParameterChanged(&unit, 7, au::kScopeGlobal, 0, 0.5f);
  au::NotifyParameterChanged(&unit, 7, au::kScopeGlobal, 0, 0.6f);
  EXPECT_EQ(au::DispatchParameterListeners(1100.0), 1);  // a, never told before
  EXPECT_EQ(b.size(), 1u);
  EXPECT_EQ(au::DispatchParameterListeners(1149.0), 0);
  // lb was last told at 1000, so 1149 is too early and 1150 is just due. The 0.6 has replaced the
  // pending 0.5.
  EXPECT_EQ(au::DispatchParameterListeners(1150.0), 1);
  ASSERT_EQ(b.size(), 2u);
  EXPECT_EQ(b[1].value, 0.6f);
  ASSERT_EQ(a.size(), 1u);
  EXPECT_EQ(a[0].value, 0.6f);
  // Nothing is pending, so the passing of time alone repeats no value.
  EXPECT_EQ(au::DispatchParameterListeners(5000.0), 0);

  // Failing sets tell nobody; a disposed listener hears nothing more.
  EXPECT_EQ(au::SetParameterAndNotify(nullptr, &unit, 8, au::kScopeGlobal, 0, 1.0f),
            au::kErrInvalidParameter);
  au::NotifyParameterChanged(&unit, 7, au::kScopeGlobal, 0, 0.9f);
  // The 0.9 is pending for both listeners; disposing la drops its share, leaving one callback.
  ASSERT_EQ(au::ListenerDispose(la), au::kNoErr);
  EXPECT_EQ(au::DispatchParameterListeners(9000.0), 1);
  EXPECT_EQ(a.size(), 1u);
  EXPECT_EQ(b.back().value, 0.9f);
  EXPECT_EQ(au::ListenerDispose(la), au::kErrParam);
  ASSERT_EQ(au::ListenerDispose(lb), au::kNoErr);
}
