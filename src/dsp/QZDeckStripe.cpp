/*
 * Keeps a track's stripe as atomic values that several threads may change, beside a plain copy for
 * display. Writers change values first and then widen one shared range of changed indices;
 * RefreshDisplayCopy takes that range, leaves it empty and copies just those values. The display
 * copy is not atomic, so refreshing it must not overlap with reading it on another thread.
 */
#include "dsp/QZDeckStripe.h"

#include <algorithm>
#include <new>

// Null for a negative count or when memory runs out. One value more than count is allocated, so
// index count itself is valid.
CDeckStripe* CDeckStripe::Make(int count) {
  if (count < 0) return nullptr;
  const size_t size = static_cast<size_t>(count) + 1;
  std::unique_ptr<std::atomic<float>[]> values(new (std::nothrow) std::atomic<float>[size]);
  std::unique_ptr<float[]> display(new (std::nothrow) float[size]);
  if (!values || !display) return nullptr;
  for (size_t i = 0; i < size; ++i) values[i].store(0.0f, std::memory_order_relaxed);
  std::fill(display.get(), display.get() + size, 0.0f);
  return new (std::nothrow) CDeckStripe(count, std::move(values), std::move(display));
}

CDeckStripe::CDeckStripe(int count, std::unique_ptr<std::atomic<float>[]> values,
                         std::unique_ptr<float[]> display)
    : count_(count), values_(std::move(values)), display_(std::move(display)) {}

// Clips at the end: with count 10, first 8 and n 5, end is 11 and values 8 to 10 are written.
void CDeckStripe::Store(int first, const float* values, int n) {
  if (!values || first < 0 || first > count_) return;
  const int end = std::min(first + n, count_ + 1);
  for (int i = first; i < end; ++i) values_[i].store(values[i - first], std::memory_order_relaxed);
  NoteChanged(first, end);
}

// A failed exchange reloads seen, so the mark is added to the latest value and a concurrent change
// is not lost.
void CDeckStripe::AddMark(int i, float mark) {
  if (i < 0 || i > count_) return;
  float seen = values_[i].load(std::memory_order_relaxed);
  while (!values_[i].compare_exchange_weak(seen, seen + mark, std::memory_order_relaxed)) {
  }
  NoteChanged(i, i + 1);
}

std::vector<float> CDeckStripe::Copy() const {
  std::vector<float> out(static_cast<size_t>(count_) + 1);
  for (int i = 0; i <= count_; ++i) out[i] = values_[i].load(std::memory_order_relaxed);
  return out;
}

// Applies the caller's edits as differences, keeping what others wrote since the copy: before 2,
// after 5 and a current 3 give 6.
void CDeckStripe::MergeChanges(const std::vector<float>& before, const std::vector<float>& after) {
  const int n = static_cast<int>(std::min({before.size(), after.size(), size_t(count_) + 1}));
  int first = n;
  int end = 0;
  for (int i = 0; i < n; ++i) {
    if (after[i] == before[i]) continue;
    float seen = values_[i].load(std::memory_order_relaxed);
    // Unchanged since the copy, the value becomes exactly what the caller made of it.
    while (!values_[i].compare_exchange_weak(seen, after[i] + (seen - before[i]),
                                             std::memory_order_relaxed)) {
    }
    first = std::min(first, i);
    end = i + 1;
  }
  if (first < end) NoteChanged(first, end);
}

// Both bounds share one 64-bit word, first in the high half and the exclusive end in the low, so
// they change together. Separate ranges merge with the gap between them: 10..20 and 50..51 become
// 10..51.
void CDeckStripe::NoteChanged(int first, int end) {
  uint64_t seen = changed_.load(std::memory_order_relaxed);
  for (;;) {
    const uint32_t lo = std::min(static_cast<uint32_t>(seen >> 32), static_cast<uint32_t>(first));
    const uint32_t hi = std::max(static_cast<uint32_t>(seen), static_cast<uint32_t>(end));
    const uint64_t wanted = (static_cast<uint64_t>(lo) << 32) | hi;
    // Release: the values written before this reach whoever takes the range.
    if (changed_.compare_exchange_weak(seen, wanted, std::memory_order_release,
                                       std::memory_order_relaxed)) {
      return;
    }
  }
}

void CDeckStripe::RefreshDisplayCopy() {
  // Taking and emptying the range is one step, so a change noted later stays for the next refresh.
  const uint64_t taken = changed_.exchange(kNothingChanged, std::memory_order_acquire);
  const int first = static_cast<int>(std::min<uint64_t>(taken >> 32, count_ + 1u));
  const int end = static_cast<int>(std::min<uint64_t>(taken & 0xFFFFFFFFull, count_ + 1u));
  for (int i = first; i < end; ++i) display_[i] = values_[i].load(std::memory_order_relaxed);
}
