#ifndef QZ_COMMON_QZSYNCOBJECTS_H
#define QZ_COMMON_QZSYNCOBJECTS_H

#include <pthread.h>

// The one lock type of the system: an error-checking POSIX mutex. It is not
// recursive: a second lock by the owner fails at once (EDEADLK) instead of
// hanging, and an unlock by a thread that does not own it fails (EPERM).
// The audio thread never takes one (the checked build aborts when it does);
// the few locks it may take are QZAudioThreadLock.
class QZCriticalSection {
 public:
  QZCriticalSection();
  ~QZCriticalSection();

  QZCriticalSection(const QZCriticalSection&) = delete;
  QZCriticalSection& operator=(const QZCriticalSection&) = delete;

  // Results are those of pthread_mutex_lock / pthread_mutex_unlock (0 on success).
  int enterExclusive();
  int leaveExclusive();

  // For std::lock_guard and std::unique_lock.
  void lock() { enterExclusive(); }
  void unlock() { leaveExclusive(); }

 private:
  friend class QZAudioThreadLock;
  int enterWithoutCheck();

  pthread_mutex_t mutex_;
  // False when the mutex could not be made; locking then reports EINVAL rather
  // than touching an uninitialised mutex.
  bool initialised_;
};

// A lock that the audio thread is allowed to take. Its holders on other threads
// keep it only for a copy of a few frames or an unlink of a list entry (never
// for an allocation, a file or a decode), so the audio thread's wait stays
// short. Used exactly like QZCriticalSection.
class QZAudioThreadLock {
 public:
  QZAudioThreadLock() = default;
  QZAudioThreadLock(const QZAudioThreadLock&) = delete;
  QZAudioThreadLock& operator=(const QZAudioThreadLock&) = delete;

  int enterExclusive();
  int leaveExclusive() { return section_.leaveExclusive(); }
  void lock() { enterExclusive(); }
  void unlock() { leaveExclusive(); }

 private:
  QZCriticalSection section_;
};

#endif  // QZ_COMMON_QZSYNCOBJECTS_H
