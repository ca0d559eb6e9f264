// The replaced global operator new and delete of the real-time test program (see
// AllocationHook.h). Every form forwards to malloc, posix_memalign and free, so the
// address sanitizer keeps checking the memory; what differs is the count kept while
// the calling thread is inside an audio period.
#include "realtime/AllocationHook.h"

#include <atomic>
#include <cstdlib>
#include <new>

namespace {

thread_local int periodDepth = 0;

std::atomic<int64_t> allocationCount{0};
std::atomic<int64_t> allocationBytes{0};
std::atomic<int64_t> freeCount{0};
std::atomic<size_t> firstSizes[kova::test::AudioPeriodAllocations::kSizesKept];
std::atomic<int> sizesKept{0};

void CountAllocation(size_t size) {
  if (periodDepth == 0) return;
  allocationCount.fetch_add(1, std::memory_order_relaxed);
  allocationBytes.fetch_add(static_cast<int64_t>(size), std::memory_order_relaxed);
  const int slot = sizesKept.fetch_add(1, std::memory_order_relaxed);
  if (slot < kova::test::AudioPeriodAllocations::kSizesKept) {
    firstSizes[slot].store(size, std::memory_order_relaxed);
  }
  KovaAllocationInAudioPeriod(size == 0 ? 1 : size, nullptr);
}

void CountFree(void* pointer) {
  if (periodDepth == 0 || pointer == nullptr) return;
  freeCount.fetch_add(1, std::memory_order_relaxed);
  KovaAllocationInAudioPeriod(0, pointer);
}

// The standard loop: ask the new handler for memory until there is some or no handler.
void* Allocate(size_t size) {
  CountAllocation(size);
  if (size == 0) size = 1;
  for (;;) {
    if (void* p = std::malloc(size)) return p;
    std::new_handler handler = std::get_new_handler();
    if (handler == nullptr) throw std::bad_alloc();
    handler();
  }
}

void* AllocateAligned(size_t size, std::align_val_t alignment) {
  CountAllocation(size);
  if (size == 0) size = 1;
  size_t align = static_cast<size_t>(alignment);
  if (align < sizeof(void*)) align = sizeof(void*);
  for (;;) {
    void* p = nullptr;
    if (posix_memalign(&p, align, size) == 0 && p != nullptr) return p;
    std::new_handler handler = std::get_new_handler();
    if (handler == nullptr) throw std::bad_alloc();
    handler();
  }
}

void* AllocateNoThrow(size_t size) noexcept {
  try {
    return Allocate(size);
  } catch (...) {
    return nullptr;
  }
}

void* AllocateAlignedNoThrow(size_t size, std::align_val_t alignment) noexcept {
  try {
    return AllocateAligned(size, alignment);
  } catch (...) {
    return nullptr;
  }
}

void Release(void* pointer) noexcept {
  CountFree(pointer);
  std::free(pointer);
}

}  // namespace

extern "C" __attribute__((noinline)) void KovaAllocationInAudioPeriod(size_t size, void* pointer) {
  // Kept as a call of its own so a debugger can break here.
  asm volatile("" : : "r"(size), "r"(pointer) : "memory");
}

namespace kova::test {

AudioPeriodScope::AudioPeriodScope() {
  ++periodDepth;
}

AudioPeriodScope::~AudioPeriodScope() {
  --periodDepth;
}

bool InAudioPeriod() {
  return periodDepth > 0;
}

AudioPeriodAllocations GetAudioPeriodAllocations() {
  AudioPeriodAllocations counts;
  counts.allocations = allocationCount.load();
  counts.bytes = allocationBytes.load();
  counts.frees = freeCount.load();
  for (int i = 0; i < AudioPeriodAllocations::kSizesKept; ++i) {
    counts.firstSizes[i] = firstSizes[i].load();
  }
  return counts;
}

void ResetAudioPeriodAllocations() {
  allocationCount.store(0);
  allocationBytes.store(0);
  freeCount.store(0);
  for (auto& size : firstSizes) size.store(0);
  sizesKept.store(0);
}

}  // namespace kova::test

// ---- The replaced operators ----

void* operator new(size_t size) {
  return Allocate(size);
}
void* operator new[](size_t size) {
  return Allocate(size);
}
void* operator new(size_t size, const std::nothrow_t&) noexcept {
  return AllocateNoThrow(size);
}
void* operator new[](size_t size, const std::nothrow_t&) noexcept {
  return AllocateNoThrow(size);
}
void* operator new(size_t size, std::align_val_t alignment) {
  return AllocateAligned(size, alignment);
}
void* operator new[](size_t size, std::align_val_t alignment) {
  return AllocateAligned(size, alignment);
}
void* operator new(size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept {
  return AllocateAlignedNoThrow(size, alignment);
}
void* operator new[](size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept {
  return AllocateAlignedNoThrow(size, alignment);
}

void operator delete(void* pointer) noexcept {
  Release(pointer);
}
void operator delete[](void* pointer) noexcept {
  Release(pointer);
}
void operator delete(void* pointer, size_t) noexcept {
  Release(pointer);
}
void operator delete[](void* pointer, size_t) noexcept {
  Release(pointer);
}
void operator delete(void* pointer, const std::nothrow_t&) noexcept {
  Release(pointer);
}
void operator delete[](void* pointer, const std::nothrow_t&) noexcept {
  Release(pointer);
}
void operator delete(void* pointer, std::align_val_t) noexcept {
  Release(pointer);
}
void operator delete[](void* pointer, std::align_val_t) noexcept {
  Release(pointer);
}
void operator delete(void* pointer, size_t, std::align_val_t) noexcept {
  Release(pointer);
}
void operator delete[](void* pointer, size_t, std::align_val_t) noexcept {
  Release(pointer);
}
void operator delete(void* pointer, std::align_val_t, const std::nothrow_t&) noexcept {
  Release(pointer);
}
void operator delete[](void* pointer, std::align_val_t, const std::nothrow_t&) noexcept {
  Release(pointer);
}
