#ifndef QZ_COMMON_QZTIMECOUNTER_H
#define QZ_COMMON_QZTIMECOUNTER_H

#include <cstdint>

// Millisecond stamps of the monotonic clock, remembering the first, the
// previous and the latest. Belongs to one caller; not locked.
//
// Stamps are 32-bit: they wrap modulo 2^32 milliseconds (about 49.7 days of
// uptime), so differences between stamps must be taken with
// StampDifference, which stays right across the wrap.
struct CHighPrecisionTimeCounter {
  int32_t callCount;           // measurements taken; 0 before the first
  int32_t firstStamp;          // milliseconds at the first measurement
  int32_t previousStamp;       // milliseconds at the measurement before the latest
  int32_t latestStamp;         // milliseconds at the latest measurement
  uint32_t timebaseNumerator;  // clock tick to nanosecond ratio
  uint32_t timebaseDenominator;
  double millisecondsPerTick;  // numerator * 0.000001 / denominator

  // Sets the counter up: no measurement yet, time base read from the system.
  CHighPrecisionTimeCounter();

  // Takes a stamp, updates the call count and the stamps, and returns it.
  int32_t takeNewMeasurement();

  // later - earlier in milliseconds, correct across the 32-bit wrap.
  static int32_t StampDifference(int32_t later, int32_t earlier);
};

#endif  // QZ_COMMON_QZTIMECOUNTER_H
