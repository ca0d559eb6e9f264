#include "common/QZSyncObjects.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>

#include "common/QZCommonUtils.h"
#include "platform/RealtimeCheck.h"

QZCriticalSection::QZCriticalSection() : initialised_(false) {
  pthread_mutexattr_t attr;
  int rc = pthread_mutexattr_init(&attr);
  if (rc == 0) {
    rc = pthread_mutexattr_settype(&attr, PTHREAD_MUTEX_ERRORCHECK);
    if (rc == 0) rc = pthread_mutex_init(&mutex_, &attr);
    pthread_mutexattr_destroy(&attr);
  }
  if (rc != 0) {
    printdebugstring("pthread_mutex_init failed");
    return;
  }
  initialised_ = true;
}

QZCriticalSection::~QZCriticalSection() {
  if (!initialised_) return;
  if (pthread_mutex_destroy(&mutex_) == EBUSY) {
    // Whoever waits on a lock destroyed held waits for good, on memory that is gone: its
    // owner forgot to leave it. The checked build stops there, naming it.
#if KOVA_RT_CHECKED
    std::fputs("a lock was destroyed while held\n", stderr);
    std::abort();
#else
    printdebugstring("a lock was destroyed while held");
#endif
  }
}

int QZCriticalSection::enterExclusive() {
  KOVA_RT_NOT_ALLOWED("took a QZCriticalSection (only a QZAudioThreadLock is allowed)");
  return enterWithoutCheck();
}

int QZCriticalSection::enterWithoutCheck() {
  if (!initialised_) return EINVAL;
  return pthread_mutex_lock(&mutex_);
}

int QZCriticalSection::leaveExclusive() {
  if (!initialised_) return EINVAL;
  return pthread_mutex_unlock(&mutex_);
}

int QZAudioThreadLock::enterExclusive() {
  kova::rt::AllowedLockScope allowed;
  return section_.enterWithoutCheck();
}
