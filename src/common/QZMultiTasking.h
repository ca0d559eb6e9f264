#ifndef QZ_COMMON_QZMULTITASKING_H
#define QZ_COMMON_QZMULTITASKING_H

#include <pthread.h>

#include <atomic>

// A thread's priority level, 0 to 6: 1..6 map to 0.1, 0.3, 0.5, 0.7, 0.9 and
// 1.0 of the top scheduling priority; 0 and anything else map to 0.
typedef int CQZTASKPRIORITY;

// The function a worker thread runs; same shape as a POSIX start routine.
typedef void* (*CQZThreadFunction)(void* argument);

// Fraction of the top priority that a level asks for (0.1 .. 1.0, or 0).
double ThreadPriorityFraction(CQZTASKPRIORITY level);
// Scheduling priority for a fraction: min(fraction, 1) * 31 truncated; a
// negative fraction counts as 0.
int SchedulingPriorityForFraction(double fraction);
// Both steps together: levels 1..6 give 3, 9, 15, 21, 27, 31; others 0.
int SchedulingPriorityForLevel(CQZTASKPRIORITY level);

// Raises the thread's scheduling priority to the fraction's level: round-robin
// real-time scheduling at that priority where the system permits it, else (for
// the calling thread) the nice value NiceValueForPriority gives; a refusal of
// both is reported in a debug line. A fraction giving priority 0 changes nothing.
void setThreadPriority(pthread_t thread, double fraction);
// The nice value standing in for a real-time priority: 0 for 0, else -1 .. -10.
int NiceValueForPriority(int priority);

// A one-shot worker: runs function(argument) at once on a joinable thread.
// The destructor waits for the function to return.
class CQZThread {
 public:
  CQZThread(CQZThreadFunction function, void* argument, CQZTASKPRIORITY level);
  ~CQZThread();

  CQZThread(const CQZThread&) = delete;
  CQZThread& operator=(const CQZThread&) = delete;

 private:
  // The thread's start: sets the priority, then runs the function.
  static void* Body(void* thread);

  CQZThreadFunction function_;
  void* argument_;
  CQZTASKPRIORITY level_;
  pthread_t thread_;
  // False when even the retry with default attributes could not start it; the
  // object then behaves as if its thread had already ended.
  bool started_;
};

class CQZTimerThread;
// Body of every timer thread; `timer` is the CQZTimerThread. Returns null.
void* QZ_TIMERTHREAD_FUNC(void* timer);

// A periodic worker: sleeps the period, then calls function(argument), until
// the object is destroyed. The first call comes one period after construction;
// the period does not subtract the time spent in the call.
class CQZTimerThread {
 public:
  CQZTimerThread(CQZThreadFunction function, void* argument, CQZTASKPRIORITY level, int periodMs);
  // Stops the loop and joins the thread. Must not be called from the timer's
  // own thread. A call that is running is allowed to finish; a sleep is cut short.
  ~CQZTimerThread();

  CQZTimerThread(const CQZTimerThread&) = delete;
  CQZTimerThread& operator=(const CQZTimerThread&) = delete;

  // Signals the condition variable. The loop's sleep ignores it, so the period
  // is unchanged; only destruction ends a sleep early.
  void WakeUpNow();

 private:
  friend void* QZ_TIMERTHREAD_FUNC(void* timer);

  CQZThreadFunction function_;
  void* argument_;
  int periodMs_;
  CQZTASKPRIORITY level_ = 0;
  std::atomic<int> stop_;
  pthread_t thread_;
  pthread_cond_t cond_;
  pthread_mutex_t mutex_;
  bool started_;
};

#endif  // QZ_COMMON_QZMULTITASKING_H
