/*
 * Scales monotonic clock ticks to 32-bit millisecond stamps by a factor the constructor works out
 * once.
 */
#include "common/QZTimeCounter.h"

#include <cmath>

#include "platform/Clock.h"

CHighPrecisionTimeCounter::CHighPrecisionTimeCounter()
    : callCount(0),
      firstStamp(0),
      previousStamp(0),
      latestStamp(0),
      timebaseNumerator(1),
      timebaseDenominator(1),
      millisecondsPerTick(0.000001) {
  kova::platform::TickToNanosecondRatio(timebaseNumerator, timebaseDenominator);
  if (timebaseDenominator == 0) timebaseDenominator = 1;
  // The double factor comes first, so nothing truncates: a ratio of 125/3 gives about 0.0000417 ms
  // per tick.
  millisecondsPerTick = timebaseNumerator * 0.000001 / timebaseDenominator;
}

int32_t CHighPrecisionTimeCounter::takeNewMeasurement() {
  ++callCount;
  const double ms = static_cast<double>(kova::platform::MonotonicTicks()) * millisecondsPerTick;
  // Through 64 bits and then modulo 2^32, so a long uptime wraps instead of
  // overflowing the 32-bit stamp.
  const uint32_t wrapped = static_cast<uint32_t>(static_cast<uint64_t>(std::llround(ms)));
  const int32_t stamp = static_cast<int32_t>(wrapped);
  if (callCount == 1) {
    firstStamp = stamp;
    previousStamp = stamp;
  } else {
    // Has to run before latestStamp is overwritten below.
    previousStamp = latestStamp;
  }
  latestStamp = stamp;
  return stamp;
}

int32_t CHighPrecisionTimeCounter::StampDifference(int32_t later, int32_t earlier) {
  // Unsigned subtraction wraps where signed would overflow: later -2147483648 minus earlier
  // 2147483647 gives 1. A gap of 2^31 ms comes out negative.
  return static_cast<int32_t>(static_cast<uint32_t>(later) - static_cast<uint32_t>(earlier));
}
