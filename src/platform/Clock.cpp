/*
 * Reads the system's monotonic and processor-time clocks and scales them to the caller's units,
 * keeping no state between calls.
 */
#include "platform/Clock.h"

#include <sys/resource.h>
#include <time.h>

namespace kova::platform {

uint64_t MonotonicTicks() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  // Seconds are widened to 64 bits before scaling: 2 s and 5 ns give 2000000005.
  return static_cast<uint64_t>(ts.tv_sec) * 1000000000ull + static_cast<uint64_t>(ts.tv_nsec);
}

void TickToNanosecondRatio(uint32_t& numerator, uint32_t& denominator) {
  numerator = 1;
  denominator = 1;
}

double MonotonicMilliseconds() { return static_cast<double>(MonotonicTicks()) * 0.000001; }

bool ProcessCpuSeconds(double& seconds) {
  rusage usage{};
  // On failure seconds keeps the caller's old value, so check the result first.
  if (getrusage(RUSAGE_SELF, &usage) != 0) return false;
  seconds = static_cast<double>(usage.ru_utime.tv_sec) + usage.ru_utime.tv_usec * 1e-6 +
            static_cast<double>(usage.ru_stime.tv_sec) + usage.ru_stime.tv_usec * 1e-6;
  return true;
}

double ThreadCpuMilliseconds() {
  timespec ts{};
  if (clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts) != 0) return 0.0;
  return static_cast<double>(ts.tv_sec) * 1000.0 + static_cast<double>(ts.tv_nsec) * 0.000001;
}

}  // namespace kova::platform
