/*
 * Checks that a QZCriticalSection lets in one thread at a time and reports misuse through errno
 * values: EDEADLK when the owner locks again, EPERM when a thread that does not hold the lock
 * releases it. Each test builds its own lock; the last one sends four threads through it.
 */
#include "common/QZSyncObjects.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <thread>
#include <vector>

namespace {

TEST(QZCriticalSection, SecondLockByTheOwnerFailsAtOnce) {
  QZCriticalSection cs;
  ASSERT_EQ(cs.enterExclusive(), 0);
  // An error-checking mutex reports the self-deadlock instead of hanging.
  EXPECT_EQ(cs.enterExclusive(), EDEADLK);
  EXPECT_EQ(cs.leaveExclusive(), 0);
  EXPECT_EQ(cs.leaveExclusive(), EPERM) << "it was not recursive: one unlock released it";
}

TEST(QZCriticalSection, UnlockByAnotherThreadFails) {
  QZCriticalSection cs;
  ASSERT_EQ(cs.enterExclusive(), 0);
  int otherResult = 0;
  std::thread other([&] { otherResult = cs.leaveExclusive(); });
  other.join();
  EXPECT_EQ(otherResult, EPERM);
  EXPECT_EQ(cs.leaveExclusive(), 0) << "the owner still held it";
}

TEST(QZCriticalSection, ExcludesOtherThreads) {
  QZCriticalSection cs;
  long counter = 0;  // deliberately not atomic: only the lock protects it
  const int threads = 4;
  const int rounds = 20000;
  std::vector<std::thread> workers;
  for (int t = 0; t < threads; ++t) {
    workers.emplace_back([&] {
      for (int i = 0; i < rounds; ++i) {
        ASSERT_EQ(cs.enterExclusive(), 0);
        // The read and the store are separate on purpose: if two threads both saw 7, both would
        // store 8, and the sum would fall short of 80000.
        const long seen = counter;
        std::this_thread::yield();  // widen the window a missing lock would leave open
        counter = seen + 1;
        cs.leaveExclusive();
        if (i % 4096 == 0) std::this_thread::yield();
      }
    });
  }
  for (auto& w : workers) w.join();
  EXPECT_EQ(counter, static_cast<long>(threads) * rounds);
}

}  // namespace
