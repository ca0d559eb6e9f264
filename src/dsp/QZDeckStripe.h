// The waveform stripe of the track on a deck: one level per 100 frames, with beat marks
// added on top of the levels.
//
// Threads: the disk thread writes the levels, the analysis thread its beat marks, the audio
// thread the marks of beats the analysis missed; the analysis, audio and interface threads
// read. Every value is therefore a relaxed atomic, and a thread that works on a whole
// stripe (the analyser, the stripe file) works on a copy of its own.
//
// The displays draw from plain floats: each stripe keeps a display copy that only the
// holder of the deck's display lock touches. Writers note the range they changed; the
// display lock's holder brings that range into the copy before it draws.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

class CDeckStripe {
 public:
  // A stripe of count values (plus the one past the end the readers may touch), all 0;
  // null when the memory cannot be had.
  static CDeckStripe* Make(int count);

  int Count() const { return count_; }
  // Value i, 0 <= i <= Count().
  float Get(int i) const { return values_[i].load(std::memory_order_relaxed); }
  // Stores n values from first on (held to the stripe's end).
  void Store(int first, const float* values, int n);
  // Adds mark to value i without losing a change another thread makes at the same time;
  // allocates nothing and never waits (the audio thread calls it).
  void AddMark(int i, float mark);
  // The Count() + 1 values as they are now.
  std::vector<float> Copy() const;
  // Writes back a copy the caller changed: every value that differs between before and
  // after takes the change, on top of whatever another thread wrote meanwhile.
  void MergeChanges(const std::vector<float>& before, const std::vector<float>& after);

  // ---- Under the deck's display lock only ----
  // Brings the changed values into the display copy.
  void RefreshDisplayCopy();
  // The display copy (Count() + 1 values) as of the last refresh.
  float* DisplayValues() const { return display_.get(); }

 private:
  CDeckStripe(int count, std::unique_ptr<std::atomic<float>[]> values,
              std::unique_ptr<float[]> display);
  // Widens the changed range to hold [first, end).
  void NoteChanged(int first, int end);

  const int count_;
  std::unique_ptr<std::atomic<float>[]> values_;
  std::unique_ptr<float[]> display_;
  // The range written since the last refresh: first index in the high half, end in the low
  // half; kNothingChanged when none.
  static constexpr uint64_t kNothingChanged = 0xFFFFFFFF00000000ull;
  std::atomic<uint64_t> changed_{kNothingChanged};
};
