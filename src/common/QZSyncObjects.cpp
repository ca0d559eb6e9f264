#include "common/QZSyncObjects.h"

#include <cerrno>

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
  if (initialised_) pthread_mutex_destroy(&mutex_);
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
