// The deck's read guard: whoever frees something that readers on other threads (the audio
// thread among them) reach without locks first unpublishes it, then waits here until every
// reader that could still hold a pointer has left. Free of the toolkit, so anything the
// engine builds on it can include it.
//
// Threads: any number of readers on any threads (the audio thread included) enter and
// leave without blocking; Synchronize runs on the freeing thread, and two freeing threads
// take turns through the writer lock.
#pragma once

#include <atomic>

#include "common/QZSyncObjects.h"

// Lets the freeing side wait until no reader can still hold a pointer it has unpublished.
// Readers never block: entering and leaving are a few atomic operations. Synchronize may
// be called only from threads that are not inside a read scope of the same guard.
class CDeckReadGuard {
 public:
  int Enter();
  void Leave(int ticket);
  // Returns once every reader that entered before the call has left.
  void Synchronize();

 private:
  std::atomic<int> epoch_{0};
  std::atomic<int> readers_[2] = {{0}, {0}};
  QZCriticalSection writerLock_;
};

class CDeckReadScope {
 public:
  explicit CDeckReadScope(CDeckReadGuard& guard) : guard_(guard), ticket_(guard.Enter()) {}
  ~CDeckReadScope() { guard_.Leave(ticket_); }
  CDeckReadScope(const CDeckReadScope&) = delete;
  CDeckReadScope& operator=(const CDeckReadScope&) = delete;

 private:
  CDeckReadGuard& guard_;
  int ticket_;
};
