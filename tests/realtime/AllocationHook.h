#pragma once
// Counts the heap allocations and frees a thread makes while it is marked as being
// inside an audio period.
//
// AllocationHook.cpp replaces the global operator new and delete (every standard
// form: plain, array, nothrow, sized, aligned) with versions that forward to malloc
// and free, so AddressSanitizer still sees every block, and counts every call of the C
// allocator (malloc, calloc, realloc, strdup, posix_memalign, free, and so every new and
// delete) made while the calling thread holds an AudioPeriodScope. Other threads (the decks' disk
// threads, the recorder's writer) and the same thread outside a scope are not counted.
//
// To find where a counted call comes from, break on KovaAllocationInAudioPeriod in a
// debugger: it runs once for every counted call, inside the allocating stack.
#include <cstddef>
#include <cstdint>

namespace kova::test {

// Marks the calling thread as inside an audio period for the scope's lifetime. Scopes
// nest.
class AudioPeriodScope {
 public:
  AudioPeriodScope();
  ~AudioPeriodScope();
  AudioPeriodScope(const AudioPeriodScope&) = delete;
  AudioPeriodScope& operator=(const AudioPeriodScope&) = delete;
};

// Whether the calling thread is inside an AudioPeriodScope.
bool InAudioPeriod();

// Totals over every thread since the last reset: calls of operator new (any form,
// failed nothrow calls included), bytes asked for, calls of operator delete with a
// non-null pointer, and the sizes of the first allocations counted.
struct AudioPeriodAllocations {
  static constexpr int kSizesKept = 8;
  int64_t allocations = 0;
  int64_t bytes = 0;
  int64_t frees = 0;
  size_t firstSizes[kSizesKept] = {};
};

AudioPeriodAllocations GetAudioPeriodAllocations();
// Resets the allocation counts and the violations below.
void ResetAudioPeriodAllocations();

// In this program the audio-thread checker (platform/RealtimeCheck.h) counts what it
// finds instead of ending the process: how many violations since the last reset, and the
// first one's description.
int64_t GetRealtimeViolations(const char** first = nullptr);

}  // namespace kova::test

// Called for every counted allocation (size > 0) or free (size 0, pointer given).
extern "C" void KovaAllocationInAudioPeriod(size_t size, void* pointer);
