#include "dsp/QZDeckReadGuard.h"

#include <sched.h>
#include <unistd.h>

#include <mutex>

int CDeckReadGuard::Enter() {
  for (;;) {
    const int e = epoch_.load();
    readers_[e & 1].fetch_add(1);
    // A writer that flipped the epoch meanwhile may already have seen this slot empty:
    // then enter again under the new epoch.
    if (epoch_.load() == e) return e;
    readers_[e & 1].fetch_sub(1);
  }
}

void CDeckReadGuard::Leave(int ticket) {
  readers_[ticket & 1].fetch_sub(1, std::memory_order_release);
}

void CDeckReadGuard::Synchronize() {
  std::lock_guard<QZCriticalSection> lock(writerLock_);
  // Readers that enter from now on count in the other slot; the ones counted in this
  // slot entered before and are waited for.
  const int e = epoch_.fetch_add(1);
  int spins = 0;
  while (readers_[e & 1].load(std::memory_order_acquire) != 0) {
    if (++spins < 64) {
      sched_yield();
    } else {
      usleep(200);
    }
  }
}
