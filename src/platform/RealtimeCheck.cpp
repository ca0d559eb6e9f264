#include "platform/RealtimeCheck.h"

#if KOVA_RT_CHECKED

#include <dlfcn.h>
#include <pthread.h>
#include <unistd.h>

#include <atomic>
#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/common_interface_defs.h>
#endif
#include <cstddef>
#include <cstdlib>
#include <cstring>

namespace {

// Plain ints with constant initialisation: reading them from inside the allocator
// allocates nothing and needs no initialisation call.
thread_local int audioDepth = 0;
thread_local int allowedLockDepth = 0;
// Set while a violation is being reported, so the report itself is never reported.
thread_local int reporting = 0;

void AbortWithMessage(const char* what) {
  static const char kPrefix[] = "real-time violation on the audio thread: ";
  // write(2) only: stdio may lock or allocate.
  ssize_t ignored = write(STDERR_FILENO, kPrefix, sizeof(kPrefix) - 1);
  ignored = write(STDERR_FILENO, what, strlen(what));
  ignored = write(STDERR_FILENO, "\n", 1);
  (void)ignored;
#if defined(__SANITIZE_ADDRESS__)
  // Where it happened; the sanitizer's printer uses its own allocator, not ours.
  __sanitizer_print_stack_trace();
#endif
  abort();
}

std::atomic<kova::rt::ViolationHandler> handler{nullptr};

#if defined(__SANITIZE_ADDRESS__)
// The address sanitizer calls these for every malloc, calloc, realloc, strdup,
// posix_memalign, operator new and every free or delete of a block, on the calling
// thread.
void MallocHook(const volatile void*, size_t) {
  if (audioDepth > 0) kova::rt::NotAllowed("allocated heap memory (malloc family or new)");
}

void FreeHook(const volatile void*) {
  if (audioDepth > 0) kova::rt::NotAllowed("freed heap memory (free or delete)");
}

extern "C" int __sanitizer_install_malloc_and_free_hooks(
    void (*mallocHook)(const volatile void*, size_t), void (*freeHook)(const volatile void*));

[[maybe_unused]] const int hooksInstalled = __sanitizer_install_malloc_and_free_hooks(&MallocHook, &FreeHook);
#endif

}  // namespace

namespace kova::rt {

bool OnAudioThread() {
  return audioDepth > 0;
}

AudioThreadScope::AudioThreadScope() {
  ++audioDepth;
}

AudioThreadScope::~AudioThreadScope() {
  --audioDepth;
}

AllowedLockScope::AllowedLockScope() {
  ++allowedLockDepth;
}

AllowedLockScope::~AllowedLockScope() {
  --allowedLockDepth;
}

TestDoubleScope::TestDoubleScope() : savedDepth_(audioDepth) {
  audioDepth = 0;
}

TestDoubleScope::~TestDoubleScope() {
  audioDepth = savedDepth_;
}

void NotAllowed(const char* what) {
  if (audioDepth == 0 || reporting != 0) return;
  ++reporting;
  // Whatever the handler does (a test's counter) is not the audio thread's doing.
  const int depth = audioDepth;
  audioDepth = 0;
  if (ViolationHandler h = handler.load(std::memory_order_acquire)) {
    h(what);
  } else {
    AbortWithMessage(what);
  }
  audioDepth = depth;
  --reporting;
}

ViolationHandler SetViolationHandler(ViolationHandler next) {
  return handler.exchange(next, std::memory_order_acq_rel);
}

}  // namespace kova::rt

// Every blocking POSIX mutex lock of the process passes here (std::mutex, the toolkit's
// locks, QZCriticalSection), so a marked thread cannot wait on a lock unnoticed; the
// allowed locks open an AllowedLockScope around their own call. Try-locks never wait and
// are not checked. The C library's own function is looked up in the C library itself
// (other libraries, the sanitizer's among them, may define the name too), on first use:
// shared libraries lock before this program's initialisers run.
namespace {

using MutexLockFunction = int (*)(pthread_mutex_t*);
std::atomic<MutexLockFunction> libcMutexLock{nullptr};

MutexLockFunction LibcMutexLock() {
  MutexLockFunction f = libcMutexLock.load(std::memory_order_acquire);
  if (f != nullptr) return f;
  void* libc = dlopen("libc.so.6", RTLD_NOW | RTLD_NOLOAD);
  if (libc != nullptr) {
    f = reinterpret_cast<MutexLockFunction>(dlsym(libc, "pthread_mutex_lock"));
    dlclose(libc);
  }
  if (f == nullptr) AbortWithMessage("(set-up) the C library's pthread_mutex_lock was not found");
  libcMutexLock.store(f, std::memory_order_release);
  return f;
}

}  // namespace

extern "C" int pthread_mutex_lock(pthread_mutex_t* mutex) {
  if (audioDepth > 0 && allowedLockDepth == 0) {
    kova::rt::NotAllowed("took a blocking lock (pthread_mutex_lock: std::mutex, a toolkit lock "
                         "or a QZCriticalSection) that is not a QZAudioThreadLock");
  }
  return LibcMutexLock()(mutex);
}

#endif  // KOVA_RT_CHECKED
