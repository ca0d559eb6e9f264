// Parameter changes that a hosted plug-in reports on its own (from its editor, its
// audio thread or any other thread it runs), held until the main thread hands them
// to the effect's automation hook.
//
// Threads: Post from any thread (lock-free, allocates nothing); Deliver on the main
// thread only. Each parameter keeps its latest value; earlier ones are dropped.
#pragma once

#include <atomic>

class CEffect;

class CEffectAutomationQueue {
 public:
  // A parameter panel shows parameters 0..126 (its entry 127 is the dry/wet slider).
  static constexpr int kParameters = 127;

  CEffectAutomationQueue();

  // Keeps value (clamped to 0..1000) for parameter index when the index names one of
  // the effect's first parameterCount parameters that a panel can show; any other
  // index is dropped. Answers whether it was kept.
  bool Post(int index, int value, int parameterCount);
  // Calls the effect's automation hook (when installed) once for every parameter
  // posted since the last call, lowest index first. Answers the count handed on.
  int Deliver(CEffect* effect);

 private:
  std::atomic<int> pending_[kParameters];
  std::atomic<bool> any_;
};
