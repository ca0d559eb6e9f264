#include "common/QZCpuUsage.h"

#include <gtest/gtest.h>
#include <time.h>

#include <chrono>
#include <cmath>
#include <thread>

#include "platform/SystemInfo.h"

namespace {

double ThreadCpuSeconds() {
  timespec ts{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
  return ts.tv_sec + ts.tv_nsec * 1e-9;
}

TEST(QZCpuUsage, FirstReadingGivesZero) {
  CQZCpuUsage meter;
  EXPECT_EQ(meter.isValid(), 0);
  EXPECT_EQ(meter.processorCount(), kova::platform::ProcessorCount());
  float reserved = 7.0f, usage = 7.0f;
  meter.getUsage(reserved, usage);
  EXPECT_EQ(reserved, 0.0f);
  EXPECT_EQ(usage, 0.0f);
  EXPECT_EQ(meter.isValid(), 1);
}

TEST(QZCpuUsage, ReadingsInQuickSuccessionStayFinite) {
  // Readings within the same millisecond have no interval to divide by.
  CQZCpuUsage meter;
  for (int i = 0; i < 2000; ++i) {
    float reserved = 1.0f, usage = -1.0f;
    meter.getUsage(reserved, usage);
    ASSERT_TRUE(std::isfinite(usage)) << "reading " << i;
    ASSERT_GE(usage, 0.0f);
    ASSERT_EQ(reserved, 0.0f);
  }
}

TEST(QZCpuUsage, OneBusyThreadGivesItsShareOfAllProcessors) {
  const int processors = kova::platform::ProcessorCount();
  CQZCpuUsage meter;
  float reserved = 0.0f, usage = 0.0f;
  meter.getUsage(reserved, usage);
  const auto t0 = std::chrono::steady_clock::now();

  // One thread burns 250 ms of processor time (or gives up after 3 s on a
  // starved machine); this thread only waits for it.
  double busySeconds = 0.0;
  std::thread busy([&] {
    const double start = ThreadCpuSeconds();
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(3);
    volatile unsigned sink = 0;
    while (ThreadCpuSeconds() - start < 0.25 && std::chrono::steady_clock::now() < giveUp) {
      for (int i = 0; i < 10000; ++i) sink = sink + i;
    }
    busySeconds = ThreadCpuSeconds() - start;
  });
  busy.join();

  meter.getUsage(reserved, usage);
  const double wallSeconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  ASSERT_GT(busySeconds, 0.05) << "the busy thread hardly ran";

  // The busy thread's time over the interval, shared by every processor
  // (0.5 with one of two processors busy on an idle machine). The rest of the
  // process only sleeps, so the meter may read a little more, never much less.
  const double expected = busySeconds / wallSeconds / processors;
  EXPECT_EQ(reserved, 0.0f);
  EXPECT_GT(usage, expected * 0.85) << "busy " << busySeconds << " s in " << wallSeconds << " s";
  EXPECT_LT(usage, expected * 1.25 + 0.02) << "busy " << busySeconds << " s in " << wallSeconds
                                           << " s on " << processors << " processors";
}

}  // namespace
