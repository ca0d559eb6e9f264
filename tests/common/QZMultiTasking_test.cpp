/*
 * Checks how a level or fraction becomes a Linux scheduling priority or nice value, and how
 * one-shot and periodic threads start, call their function and stop. Each thread body gets a
 * pointer to a state struct and records into it, while the test thread polls through atomics or a
 * mutex. Destroying the thread object joins its thread, so several tests pick that moment with
 * reset() and then read the log without locking. Measured intervals are held only to lower bounds,
 * because a loaded machine can delay a call.
 */
#include "common/QZMultiTasking.h"

#include <gtest/gtest.h>
#include <pthread.h>
#include <sched.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "fixtures/Waits.h"

namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

double MsSince(Clock::time_point t0) {
  return std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
}

using kova::test::PollUntil;

TEST(QZMultiTasking, LevelsMapToSchedulingPriorities) {
  const struct {
    CQZTASKPRIORITY level;
    int priority;
  } table[] = {{0, 0}, {1, 3}, {2, 9}, {3, 15}, {4, 21}, {5, 27}, {6, 31}, {7, 0}, {-1, 0}};
  // Levels 7 and -1 lie outside the known range and fall back to 0, the same answer as level 0.
  for (const auto& row : table) {
    EXPECT_EQ(SchedulingPriorityForLevel(row.level), row.priority) << "level " << row.level;
  }
  EXPECT_EQ(SchedulingPriorityForFraction(2.5), 31) << "fractions above 1 count as 1";
  EXPECT_EQ(SchedulingPriorityForFraction(-0.4), 0) << "negative fractions count as 0";
  // With 31 as the top priority, 0.999 stands for 30.969, which is cut to 30.
  EXPECT_EQ(SchedulingPriorityForFraction(0.999), 30) << "truncated, not rounded";
}

// What a fresh thread ends up with after asking for `fraction`, and what it printed.
struct PriorityOutcome {
  // -1 is neither a policy nor a priority Linux reports for a thread, so a query that wrote
  // nothing cannot pass for a real answer.
  int policy = -1;
  int priority = -1;
  int nice = 0;
  std::string printed;
};

// Makes the request on a thread that ends right afterwards, so the test's own thread keeps its
// scheduling. The worker writes into outcome by reference; join() makes those writes visible
// before they are read here.
PriorityOutcome AskOnAFreshThread(double fraction) {
  PriorityOutcome outcome;
  testing::internal::CaptureStdout();
  std::thread worker([&] {
    setThreadPriority(pthread_self(), fraction);
    sched_param param{};
    pthread_getschedparam(pthread_self(), &outcome.policy, &param);
    outcome.priority = param.sched_priority;
    errno = 0;
    // Linux keeps the nice value per thread, so the kernel's thread id is needed here; a pthread_t
    // would not do.
    outcome.nice = getpriority(PRIO_PROCESS, static_cast<id_t>(syscall(SYS_gettid)));
  });
  worker.join();
  // Text may still sit in the C library's buffer, so it is pushed out before the capture is read.
  std::fflush(stdout);
  outcome.printed = testing::internal::GetCapturedStdout();
  return outcome;
}

TEST(QZMultiTasking, SetThreadPriorityUsesWhatLinuxOffersAndReportsARefusal) {
  // Whether this process may use real-time scheduling at all.
  bool realtimePermitted = false;
  // The probe has a thread of its own because a successful call leaves it on SCHED_RR, and threads
  // started from it would by default inherit that.
  std::thread probe([&] {
    sched_param param{};
    param.sched_priority = 1;
    realtimePermitted = pthread_setschedparam(pthread_self(), SCHED_RR, &param) == 0;
  });
  probe.join();

  const PriorityOutcome level = AskOnAFreshThread(0.5);  // priority 15
  if (realtimePermitted) {
    EXPECT_EQ(level.policy, SCHED_RR);
    EXPECT_EQ(level.priority, 15);
    EXPECT_EQ(level.printed, "");
  } else {
    // A refused request leaves the normal policy in place, where 0 is the only static priority.
    EXPECT_EQ(level.policy, SCHED_OTHER);
    EXPECT_EQ(level.priority, 0);
    // Either the nice value took, or the refusal was reported.
    if (level.nice != NiceValueForPriority(15)) {
      EXPECT_NE(level.printed.find("-- qnt: setThreadPriority: real-time priority 15 refused"),
                std::string::npos)
          << level.printed;
    }
  }

  // Priority 0 asks for nothing: the thread keeps the normal policy.
  const PriorityOutcome normal = AskOnAFreshThread(0.0);
  EXPECT_EQ(normal.policy, SCHED_OTHER);
  EXPECT_EQ(normal.priority, 0);
  EXPECT_EQ(normal.printed, "");

  // Nice values run the other way from priorities: the lower the value, the more processor time.
  // So 3 gives -1 and the top priority, 31, gives -10.
  EXPECT_EQ(NiceValueForPriority(0), 0);
  EXPECT_EQ(NiceValueForPriority(3), -1);
  EXPECT_EQ(NiceValueForPriority(31), -10);
}

// The atomics are polled while the thread still runs. seenArgument is a plain pointer, so it is
// read only after the thread has been joined.
struct OneShotState {
  std::atomic<int> calls{0};
  std::atomic<bool> finished{false};
  void* seenArgument = nullptr;
};

void* OneShotBody(void* arg) {
  auto* state = static_cast<OneShotState*>(arg);
  state->seenArgument = arg;
  state->calls.fetch_add(1);
  // Keeps the function busy after the call is counted, so the destructor meets a thread that has
  // not finished.
  std::this_thread::sleep_for(milliseconds(50));
  state->finished.store(true);
  return nullptr;
}

TEST(QZMultiTasking, OneShotThreadRunsOnceAndIsJoinedByTheDestructor) {
  // Declared outside the block so that it outlives the thread that writes to it.
  OneShotState state;
  {
    CQZThread thread(OneShotBody, &state, 3);
    ASSERT_TRUE(PollUntil([&] { return state.calls.load() == 1; }));
  }
  // The destructor waited for the whole function, including its sleep.
  EXPECT_TRUE(state.finished.load());
  EXPECT_EQ(state.calls.load(), 1);
  EXPECT_EQ(state.seenArgument, &state);
}

// The mutex guards calls and seenArgument while the timer lives; after its destruction the tests
// read both directly. callDurationMs has no guard and must be set before the timer is created.
struct TimerLog {
  std::mutex mutex;
  std::vector<Clock::time_point> calls;
  void* seenArgument = nullptr;
  int callDurationMs = 0;
  std::atomic<bool> inCall{false};
  std::atomic<bool> callFinished{false};

  size_t count() {
    std::lock_guard<std::mutex> lock(mutex);
    return calls.size();
  }
};

void* TimerBody(void* arg) {
  auto* log = static_cast<TimerLog*>(arg);
  {
    std::lock_guard<std::mutex> lock(log->mutex);
    log->calls.push_back(Clock::now());
    log->seenArgument = arg;
  }
  // The sleep comes after the lock is released, so count() does not block during a long call.
  // inCall is never cleared: it says that a call has begun, not that one is running now.
  if (log->callDurationMs > 0) {
    log->inCall.store(true);
    std::this_thread::sleep_for(milliseconds(log->callDurationMs));
    log->callFinished.store(true);
  }
  return nullptr;
}

TEST(QZMultiTasking, TimerFirstCallsOnePeriodAfterStart) {
  TimerLog log;
  // Taken before the timer exists, so the measured time includes the whole period and the strict
  // 250 ms bound holds.
  const auto start = Clock::now();
  auto timer = std::make_unique<CQZTimerThread>(TimerBody, &log, 1, 250);
  ASSERT_TRUE(PollUntil([&] { return log.count() >= 1; }));
  timer.reset();
  const double firstMs = std::chrono::duration<double, std::milli>(log.calls[0] - start).count();
  EXPECT_GE(firstMs, 250.0) << "never before the period has passed";
  EXPECT_EQ(log.seenArgument, &log);
}

TEST(QZMultiTasking, TimerDestroyedBeforeItsPeriodNeverCalls) {
  TimerLog log;
  const auto t0 = Clock::now();
  auto timer = std::make_unique<CQZTimerThread>(TimerBody, &log, 0, 250);
  std::this_thread::sleep_for(milliseconds(100));
  // If the 100 ms sleep stretched to nearly the full 250 ms, a call would be legitimate, so the
  // test gives no verdict.
  if (MsSince(t0) >= 240.0) GTEST_SKIP() << "this thread slept past the period on a loaded machine";
  timer.reset();
  EXPECT_EQ(log.count(), 0u);
  // Together with the first 100 ms this passes the 250 ms mark, when a surviving timer would have
  // called.
  std::this_thread::sleep_for(milliseconds(200));
  EXPECT_EQ(log.count(), 0u) << "nothing runs after destruction";
}

TEST(QZMultiTasking, TimerDestructionCutsTheSleepShort) {
  // A day's period: a destruction that waited for the period to end would not return within
  // the wait's patience. The destroying thread holds what it touches, should it never end.
  auto log = std::make_shared<TimerLog>();
  auto destroyed = std::make_shared<std::atomic<bool>>(false);
  auto* timer = new CQZTimerThread(TimerBody, log.get(), 0, 24 * 3600 * 1000);
  // Deleting on a detached thread turns a destructor that hangs into a failed poll instead of a
  // test run that never ends.
  std::thread([timer, log, destroyed] {
    delete timer;
    destroyed->store(true);
  }).detach();
  ASSERT_TRUE(PollUntil([&] { return destroyed->load(); }))
      << "the destruction waited for the timer's period";
  EXPECT_EQ(log->count(), 0u);
}

TEST(QZMultiTasking, TimerRepeatsWithAtLeastOnePeriodBetweenCalls) {
  TimerLog log;
  auto timer = std::make_unique<CQZTimerThread>(TimerBody, &log, 4, 20);
  ASSERT_TRUE(PollUntil([&] { return log.count() >= 4; }));
  timer.reset();
  const size_t after = log.count();
  // Three periods long, enough for a timer that still ran to show itself.
  std::this_thread::sleep_for(milliseconds(60));
  EXPECT_EQ(log.count(), after) << "no call after destruction";
  for (size_t i = 1; i < log.calls.size(); ++i) {
    const double gap =
        std::chrono::duration<double, std::milli>(log.calls[i] - log.calls[i - 1]).count();
    EXPECT_GE(gap, 20.0) << "between call " << i - 1 << " and " << i;
  }
}

TEST(QZMultiTasking, WakeUpNowDoesNotShortenThePeriod) {
  TimerLog log;
  const auto start = Clock::now();
  auto timer = std::make_unique<CQZTimerThread>(TimerBody, &log, 1, 300);
  // The wake-ups come from about 20 to 100 ms after the start, so a period cut short by one would
  // put the first call well before 300 ms.
  for (int i = 0; i < 5; ++i) {
    std::this_thread::sleep_for(milliseconds(20));
    timer->WakeUpNow();
  }
  ASSERT_TRUE(PollUntil([&] { return log.count() >= 1; }));
  timer.reset();
  const double firstMs = std::chrono::duration<double, std::milli>(log.calls[0] - start).count();
  EXPECT_GE(firstMs, 300.0);
}

TEST(QZMultiTasking, TimerDestroyedDuringACallLetsItFinishAndStops) {
  TimerLog log;
  // Set before the timer starts, because its thread reads the value without a lock.
  log.callDurationMs = 150;
  auto timer = std::make_unique<CQZTimerThread>(TimerBody, &log, 2, 10);
  ASSERT_TRUE(PollUntil([&] { return log.inCall.load(); }));
  timer.reset();
  EXPECT_TRUE(log.callFinished.load()) << "the destructor joined the running call";
  EXPECT_EQ(log.count(), 1u) << "the loop left right after the call";
}

// The threads this process runs now, by their ids.
std::set<std::string> ThreadsOfThisProcess() {
  // Linux lists one directory per thread here, named by the thread's id.
  std::set<std::string> threads;
  for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
    threads.insert(task.path().filename().string());
  }
  return threads;
}

TEST(QZMultiTasking, ATimerWithoutFunctionEndsItsThreadAtOnce) {
  // A thread that called through the null function would take the process down; one that
  // slept its period first would still be there: the long period outlasts any wait.
  for (const int periodMs : {1, 24 * 3600 * 1000}) {
    SCOPED_TRACE("period " + std::to_string(periodMs) + " ms");
    const std::set<std::string> before = ThreadsOfThisProcess();
    auto timer = std::make_unique<CQZTimerThread>(nullptr, nullptr, 1, periodMs);
    const auto onlyThoseBefore = [&] {
      const std::set<std::string> now = ThreadsOfThisProcess();
      // True when each thread running now was already there before. With {10, 11} before, {10}
      // passes and {10, 12} does not, so an older thread that ends meanwhile does no harm.
      return std::includes(before.begin(), before.end(), now.begin(), now.end());
    };
    EXPECT_TRUE(PollUntil(onlyThoseBefore)) << "the timer's thread runs on";
    timer.reset();
  }
}

}  // namespace
