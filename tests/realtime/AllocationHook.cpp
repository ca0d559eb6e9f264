// The replaced global operator new and delete of the real-time test program (see
// AllocationHook.h). Every form forwards to malloc, posix_memalign and free, so the
// address sanitizer keeps checking the memory. The counting happens one level down, at
// the C allocator, so that malloc, calloc, realloc, strdup, posix_memalign and free made
// inside an audio period count exactly like new and delete: under the address sanitizer
// through its allocator hooks, without it by wrapping the C library's functions.
#include "realtime/AllocationHook.h"

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <new>

#include "platform/RealtimeCheck.h"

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
  if (size == 0) size = 1;
  for (;;) {
    if (void* p = std::malloc(size)) return p;
    std::new_handler handler = std::get_new_handler();
    if (handler == nullptr) throw std::bad_alloc();
    handler();
  }
}

void* AllocateAligned(size_t size, std::align_val_t alignment) {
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
  std::free(pointer);
}

// The checked build's audio-thread rules would end the process at the first allocation
// in a period; here it is counted instead (with every other violation), so a test can say
// how many there were and of what size.
std::atomic<int64_t> violationCount{0};
std::atomic<const char*> firstViolation{nullptr};

void CountViolation(const char* what) {
  violationCount.fetch_add(1, std::memory_order_relaxed);
  const char* none = nullptr;
  // Only the fixed texts of the checker are kept (a debug line's text lives on its stack).
  if (std::strncmp(what, "printed", 7) == 0) what = "printed a debug line";
  firstViolation.compare_exchange_strong(none, what);
}

#if defined(__SANITIZE_ADDRESS__)
extern "C" int __sanitizer_install_malloc_and_free_hooks(
    void (*mallocHook)(const volatile void*, size_t), void (*freeHook)(const volatile void*));

void MallocHook(const volatile void*, size_t size) {
  CountAllocation(size);
}

void FreeHook(const volatile void* pointer) {
  CountFree(const_cast<void*>(pointer));
}

const bool hooksInstalled = [] {
  __sanitizer_install_malloc_and_free_hooks(&MallocHook, &FreeHook);
  kova::rt::SetViolationHandler(&CountViolation);
  return true;
}();
#else
const bool handlerInstalled = [] {
  kova::rt::SetViolationHandler(&CountViolation);
  return true;
}();
#endif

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

int64_t GetRealtimeViolations(const char** first) {
  if (first != nullptr) *first = firstViolation.load();
  return violationCount.load();
}

void ResetAudioPeriodAllocations() {
  violationCount.store(0);
  firstViolation.store(nullptr);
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

#if !defined(__SANITIZE_ADDRESS__)
// ---- The C allocator, wrapped (the address sanitizer has its own; see above) ----
extern "C" {
void* __libc_malloc(size_t size);
void* __libc_calloc(size_t count, size_t size);
void* __libc_realloc(void* pointer, size_t size);
void* __libc_memalign(size_t alignment, size_t size);
void __libc_free(void* pointer);

void* malloc(size_t size) {
  CountAllocation(size);
  return __libc_malloc(size);
}
void* calloc(size_t count, size_t size) {
  CountAllocation(count * size);
  return __libc_calloc(count, size);
}
void* realloc(void* pointer, size_t size) {
  // A move is a new block and the old one given back.
  CountAllocation(size);
  CountFree(pointer);
  return __libc_realloc(pointer, size);
}
int posix_memalign(void** out, size_t alignment, size_t size) {
  CountAllocation(size);
  void* p = __libc_memalign(alignment, size);
  if (p == nullptr) return ENOMEM;
  *out = p;
  return 0;
}
void* aligned_alloc(size_t alignment, size_t size) {
  CountAllocation(size);
  return __libc_memalign(alignment, size);
}
void free(void* pointer) {
  CountFree(pointer);
  __libc_free(pointer);
}
}  // extern "C"
#endif
