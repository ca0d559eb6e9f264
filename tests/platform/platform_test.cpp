/*
 * Checks the clocks, processor count and locale set-up against the running machine, so time limits
 * are loose. The locale test changes process-wide state and leaves C.UTF-8 set for whatever runs
 * after it.
 */
#include <gtest/gtest.h>

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "platform/Clock.h"
#include "platform/SystemInfo.h"

using namespace kova::platform;

TEST(PlatformClock, MonotonicMillisecondsAdvanceWithSleep) {
  const double a = MonotonicMilliseconds();
  std::this_thread::sleep_for(std::chrono::milliseconds(30));
  const double b = MonotonicMilliseconds();
  EXPECT_GE(b - a, 29.0);
  // The wide upper limit tolerates a busy machine but still catches a wrong unit: 30 ms in
  // microseconds would be 30000.
  EXPECT_LT(b - a, 5000.0);
}

TEST(PlatformClock, ProcessCpuTimeGrowsWithWork) {
  double before = -1, after = -1;
  ASSERT_TRUE(ProcessCpuSeconds(before));
  // Volatile keeps the compiler from dropping the additions; the loop spins because sleeping would
  // use hardly any processor time.
  volatile double sink = 0;
  const double start = MonotonicMilliseconds();
  while (MonotonicMilliseconds() - start < 60) sink = sink + 1.0;
  ASSERT_TRUE(ProcessCpuSeconds(after));
  EXPECT_GT(after, before);
}

TEST(PlatformSystemInfo, ProcessorCountIsPositive) { EXPECT_GE(ProcessorCount(), 1); }

TEST(PlatformSystemInfo, LocaleSetUpKeepsDotDecimalAndUtf8Text) {
  setenv("LC_ALL", "C", 1);  // an environment without any UTF-8 locale
  SetUpProcessLocale();
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.2f", 2.5);
  EXPECT_STREQ(buf, "2.50");
  const char* ctype = std::setlocale(LC_CTYPE, nullptr);
  ASSERT_NE(ctype, nullptr);
  EXPECT_NE(std::strstr(ctype, "UTF-8"), nullptr) << ctype;
  unsetenv("LC_ALL");
  std::setlocale(LC_ALL, "C.UTF-8");
}
