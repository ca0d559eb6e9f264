#ifndef QZ_COMMON_QZSYNCOBJECTS_H
#define QZ_COMMON_QZSYNCOBJECTS_H

#include <pthread.h>

// The one lock type of the system: an error-checking POSIX mutex. It is not
// recursive: a second lock by the owner fails at once (EDEADLK) instead of
// hanging, and an unlock by a thread that does not own it fails (EPERM).
class QZCriticalSection {
 public:
  QZCriticalSection();
  ~QZCriticalSection();

  QZCriticalSection(const QZCriticalSection&) = delete;
  QZCriticalSection& operator=(const QZCriticalSection&) = delete;

  // Results are those of pthread_mutex_lock / pthread_mutex_unlock (0 on success).
  int enterExclusive();
  int leaveExclusive();

 private:
  pthread_mutex_t mutex_;
  // False when the mutex could not be made; locking then reports EINVAL rather
  // than touching an uninitialised mutex.
  bool initialised_;
};

#endif  // QZ_COMMON_QZSYNCOBJECTS_H
