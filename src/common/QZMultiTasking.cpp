#include "common/QZMultiTasking.h"

#include <sched.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>

#include "common/QZCommonUtils.h"

namespace {

// Starts a joinable thread; when that fails, tries once more with default
// attributes. Returns whether a thread runs.
bool StartJoinableThread(pthread_t* thread, void* (*routine)(void*), void* argument) {
  pthread_attr_t attr;
  bool created = false;
  if (pthread_attr_init(&attr) == 0) {
    pthread_attr_setdetachstate(&attr, PTHREAD_CREATE_JOINABLE);
    created = pthread_create(thread, &attr, routine, argument) == 0;
    pthread_attr_destroy(&attr);
  }
  if (!created) created = pthread_create(thread, nullptr, routine, argument) == 0;
  return created;
}

timespec MonotonicNow() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return ts;
}

timespec AddMilliseconds(timespec t, int ms) {
  if (ms < 0) ms = 0;
  int64_t nsec = static_cast<int64_t>(t.tv_nsec) + static_cast<int64_t>(ms % 1000) * 1000000;
  t.tv_sec += ms / 1000 + static_cast<time_t>(nsec / 1000000000);
  t.tv_nsec = static_cast<long>(nsec % 1000000000);
  return t;
}

bool Before(const timespec& a, const timespec& b) {
  return a.tv_sec < b.tv_sec || (a.tv_sec == b.tv_sec && a.tv_nsec < b.tv_nsec);
}

}  // namespace

double ThreadPriorityFraction(CQZTASKPRIORITY level) {
  switch (level) {
    case 1:
      return 0.1;
    case 2:
      return 0.3;
    case 3:
      return 0.5;
    case 4:
      return 0.7;
    case 5:
      return 0.9;
    case 6:
      return 1.0;
    default:
      return 0.0;
  }
}

int SchedulingPriorityForFraction(double fraction) {
  if (!(fraction > 0.0)) fraction = 0.0;  // negative (or NaN) counts as 0
  if (fraction > 1.0) fraction = 1.0;
  return static_cast<int>(fraction * 31.0);
}

int SchedulingPriorityForLevel(CQZTASKPRIORITY level) {
  return SchedulingPriorityForFraction(ThreadPriorityFraction(level));
}

int NiceValueForPriority(int priority) {
  return priority <= 0 ? 0 : -std::max(1, priority * 10 / 31);
}

void setThreadPriority(pthread_t thread, double fraction) {
  const int priority = SchedulingPriorityForFraction(fraction);
  if (priority <= 0) return;  // the normal priority: nothing to ask for
  // Linux takes a priority above 0 only under a real-time policy (SCHED_OTHER refuses
  // it). Round robin keeps equal threads taking turns; the level's priority (3 .. 31)
  // stays below the audio I/O thread's.
  sched_param param{};
  param.sched_priority = std::clamp(priority, sched_get_priority_min(SCHED_RR),
                                    sched_get_priority_max(SCHED_RR));
  const int refused = pthread_setschedparam(thread, SCHED_RR, &param);
  if (refused == 0) return;
  // Without the right to real-time scheduling a lower nice value is the next best; Linux
  // keeps it per thread, so only the calling thread can set its own.
  const int nice = NiceValueForPriority(priority);
  const bool self = pthread_equal(thread, pthread_self()) != 0;
  if (self && setpriority(PRIO_PROCESS, static_cast<id_t>(syscall(SYS_gettid)), nice) == 0) {
    return;
  }
  printdebugstring("setThreadPriority: real-time priority %d refused (%s); nice %d %s",
                   param.sched_priority, strerror(refused), nice,
                   self ? "refused too" : "not settable from another thread");
}

// ---------------------------------------------------------------------------

CQZThread::CQZThread(CQZThreadFunction function, void* argument, CQZTASKPRIORITY level)
    : function_(function), argument_(argument), level_(level), thread_(), started_(false) {
  started_ = StartJoinableThread(&thread_, &CQZThread::Body, this);
}

void* CQZThread::Body(void* thread) {
  // Set from inside, so the nice-value fall-back can reach this very thread.
  auto* self = static_cast<CQZThread*>(thread);
  setThreadPriority(pthread_self(), ThreadPriorityFraction(self->level_));
  return self->function_ != nullptr ? self->function_(self->argument_) : nullptr;
}

CQZThread::~CQZThread() {
  if (started_) pthread_join(thread_, nullptr);
}

// ---------------------------------------------------------------------------

CQZTimerThread::CQZTimerThread(CQZThreadFunction function, void* argument, CQZTASKPRIORITY level,
                               int periodMs)
    : function_(function),
      argument_(argument),
      periodMs_(periodMs),
      stop_(0),
      thread_(),
      started_(false) {
  // The sleep measures the monotonic clock so that changing the wall clock
  // neither stretches nor shortens a period.
  pthread_condattr_t condAttr;
  pthread_condattr_init(&condAttr);
  pthread_condattr_setclock(&condAttr, CLOCK_MONOTONIC);
  pthread_cond_init(&cond_, &condAttr);
  pthread_condattr_destroy(&condAttr);
  pthread_mutex_init(&mutex_, nullptr);

  level_ = level;
  started_ = StartJoinableThread(&thread_, QZ_TIMERTHREAD_FUNC, this);
}

CQZTimerThread::~CQZTimerThread() {
  // The flag is set under the mutex so a sleeper cannot miss the signal
  // between testing the flag and starting to wait.
  pthread_mutex_lock(&mutex_);
  stop_.store(1, std::memory_order_release);
  pthread_cond_broadcast(&cond_);
  pthread_mutex_unlock(&mutex_);
  if (started_) pthread_join(thread_, nullptr);
  pthread_mutex_destroy(&mutex_);
  pthread_cond_destroy(&cond_);
}

void CQZTimerThread::WakeUpNow() {
  pthread_mutex_lock(&mutex_);
  pthread_cond_signal(&cond_);
  pthread_mutex_unlock(&mutex_);
}

void* QZ_TIMERTHREAD_FUNC(void* timer) {
  CQZTimerThread* self = static_cast<CQZTimerThread*>(timer);
  if (self == nullptr || self->function_ == nullptr) return nullptr;
  setThreadPriority(pthread_self(), ThreadPriorityFraction(self->level_));

  for (;;) {
    // Sleep one full period; only the stop flag ends it early (a WakeUpNow
    // signal or a spurious wake-up just waits on until the deadline).
    const timespec deadline = AddMilliseconds(MonotonicNow(), self->periodMs_);
    pthread_mutex_lock(&self->mutex_);
    while (self->stop_.load(std::memory_order_acquire) == 0 && Before(MonotonicNow(), deadline)) {
      const int rc = pthread_cond_timedwait(&self->cond_, &self->mutex_, &deadline);
      if (rc == ETIMEDOUT) break;
    }
    pthread_mutex_unlock(&self->mutex_);

    if (self->stop_.load(std::memory_order_acquire) != 0) break;
    self->function_(self->argument_);
    if (self->stop_.load(std::memory_order_acquire) != 0) break;
  }
  return nullptr;
}
