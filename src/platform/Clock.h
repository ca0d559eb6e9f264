#pragma once
// Monotonic time and the process's processor time, the two clocks the
// foundation measures with.
#include <cstdint>

namespace kova::platform {

// Milliseconds of the monotonic clock (CLOCK_MONOTONIC), as a double so callers
// round it the way they need.
double MonotonicMilliseconds();

// Monotonic clock ticks in nanoseconds, and the tick-to-nanosecond ratio that
// goes with them (always 1/1 here; kept so callers can scale generically).
uint64_t MonotonicTicks();
void TickToNanosecondRatio(uint32_t& numerator, uint32_t& denominator);

// User plus system processor time of this process in seconds (with microseconds).
// Returns false when the system cannot tell.
bool ProcessCpuSeconds(double& seconds);

// User plus system processor time of the calling thread in milliseconds, 0 when the system
// cannot tell. For the main thread it counts from the process's start.
double ThreadCpuMilliseconds();

}  // namespace kova::platform
