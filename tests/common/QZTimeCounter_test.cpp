/*
 * Checks the stamps of CHighPrecisionTimeCounter, which are 32-bit millisecond counts, against the
 * platform's monotonic clock. NowStamp builds a stamp the same way, so a measurement can be
 * bracketed between two readings, and StampDifference compares them where a plain subtraction
 * could overflow.
 */
#include "common/QZTimeCounter.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <thread>

#include "platform/Clock.h"

namespace {

// The monotonic clock in whole milliseconds, wrapped to 32 bits like a stamp.
int32_t NowStamp() {
  // The value is narrowed through unsigned types, which keeps its low 32 bits; converting a double
  // beyond the int32_t range directly would be undefined.
  return static_cast<int32_t>(static_cast<uint32_t>(
      static_cast<uint64_t>(std::llround(kova::platform::MonotonicMilliseconds()))));
}

TEST(QZTimeCounter, SetUpReadsTheTimeBase) {
  CHighPrecisionTimeCounter counter;
  uint32_t num = 0, den = 0;
  kova::platform::TickToNanosecondRatio(num, den);
  EXPECT_EQ(counter.callCount, 0);
  EXPECT_EQ(counter.timebaseNumerator, num);
  EXPECT_EQ(counter.timebaseDenominator, den);
  // The ratio gives nanoseconds per tick, so a ratio of 1/1 makes 0.000001 ms.
  EXPECT_DOUBLE_EQ(counter.millisecondsPerTick, num * 0.000001 / den);
}

TEST(QZTimeCounter, MeasurementsShiftTheStamps) {
  CHighPrecisionTimeCounter counter;
  const int32_t before = NowStamp();
  const int32_t first = counter.takeNewMeasurement();
  const int32_t after = NowStamp();
  EXPECT_GE(CHighPrecisionTimeCounter::StampDifference(first, before), 0);
  EXPECT_GE(CHighPrecisionTimeCounter::StampDifference(after, first), 0);
  EXPECT_EQ(counter.callCount, 1);
  EXPECT_EQ(counter.firstStamp, first);
  EXPECT_EQ(counter.previousStamp, first);
  EXPECT_EQ(counter.latestStamp, first);

  std::this_thread::sleep_for(std::chrono::milliseconds(25));
  const int32_t second = counter.takeNewMeasurement();
  EXPECT_EQ(counter.callCount, 2);
  EXPECT_EQ(counter.firstStamp, first);
  EXPECT_EQ(counter.previousStamp, first);
  EXPECT_EQ(counter.latestStamp, second);
  // Each stamp is rounded, so a 25 ms sleep can show as 24.
  EXPECT_GE(CHighPrecisionTimeCounter::StampDifference(second, first), 24);

  const int32_t third = counter.takeNewMeasurement();
  EXPECT_EQ(counter.callCount, 3);
  EXPECT_EQ(counter.firstStamp, first);
  EXPECT_EQ(counter.previousStamp, second);
  EXPECT_EQ(counter.latestStamp, third);
}

TEST(QZTimeCounter, StampDifferenceHoldsAcrossTheWrap) {
  // Four steps reach INT32_MAX, one more wraps to INT32_MIN and five more end the count: 4 + 1 + 5
  // = 10.
  EXPECT_EQ(CHighPrecisionTimeCounter::StampDifference(INT32_MIN + 5, INT32_MAX - 4), 10);
  EXPECT_EQ(CHighPrecisionTimeCounter::StampDifference(100, 40), 60);
  EXPECT_EQ(CHighPrecisionTimeCounter::StampDifference(40, 100), -60);
}

}  // namespace
