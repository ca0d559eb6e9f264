// The audio thread's boundary, checked instead of trusted.
//
// The device layer marks its I/O thread as the audio thread while it runs a period, and
// every render entry point marks itself too (KOVA_AUDIO_THREAD_CODE), so a render call
// made straight from a test is held to the same rules as one made by a device. In the
// checked build (KOVA_RT_CHECK, on in the sanitizer build) a marked thread that takes a
// blocking lock other than a QZAudioThreadLock, allocates or frees heap memory, prints a
// debug line or uses the toolkit aborts at once with a message naming what it did.
// Without KOVA_RT_CHECK the marks compile to nothing.
//
// Threads: the marks are per thread; the violation handler is set once, before any
// audio thread runs (tests only).
#pragma once

#if defined(KOVA_RT_CHECK) && KOVA_RT_CHECK
#define KOVA_RT_CHECKED 1
#else
#define KOVA_RT_CHECKED 0
#endif

namespace kova::rt {

#if KOVA_RT_CHECKED
// Whether the calling thread is inside an audio period or a marked render call.
bool OnAudioThread();

// Marks the calling thread as the audio thread for the scope's lifetime. Scopes nest.
class AudioThreadScope {
 public:
  AudioThreadScope();
  ~AudioThreadScope();
  AudioThreadScope(const AudioThreadScope&) = delete;
  AudioThreadScope& operator=(const AudioThreadScope&) = delete;
};

// Inside the scope the calling thread may take a blocking lock although it is marked:
// the one door for the locks the audio thread is allowed (QZAudioThreadLock).
class AllowedLockScope {
 public:
  AllowedLockScope();
  ~AllowedLockScope();
  AllowedLockScope(const AllowedLockScope&) = delete;
  AllowedLockScope& operator=(const AllowedLockScope&) = delete;
};

// A test double or a test's bookkeeping called inside a period (a recording source, a
// device procedure that keeps what it saw) is not the engine's audio-thread code: it
// lifts the mark for its own body. Only tests use it; src/ never does.
class TestDoubleScope {
 public:
  TestDoubleScope();
  ~TestDoubleScope();
  TestDoubleScope(const TestDoubleScope&) = delete;
  TestDoubleScope& operator=(const TestDoubleScope&) = delete;

 private:
  int savedDepth_;
};

// Reports that the calling thread, marked as the audio thread, did `what`. The default
// handler writes "real-time violation on the audio thread: <what>" to stderr and aborts;
// it allocates nothing and takes no lock. Does nothing on an unmarked thread.
void NotAllowed(const char* what);

// Tests that count violations instead of dying put their own handler in place; the
// previous one comes back. A handler runs inside the allocator or a lock call, so it may
// only touch atomics and plain memory. Null restores the aborting default.
using ViolationHandler = void (*)(const char* what);
ViolationHandler SetViolationHandler(ViolationHandler handler);
#else
// The unchecked build keeps the marks in the code and compiles them away.
inline bool OnAudioThread() { return false; }
class AudioThreadScope {
 public:
  AudioThreadScope() {}
};
class AllowedLockScope {
 public:
  AllowedLockScope() {}
};
class TestDoubleScope {
 public:
  TestDoubleScope() {}
};
inline void NotAllowed(const char*) {}
using ViolationHandler = void (*)(const char* what);
inline ViolationHandler SetViolationHandler(ViolationHandler) { return nullptr; }
#endif

// Whether the checks are built in.
constexpr bool kChecksBuiltIn = KOVA_RT_CHECKED != 0;

}  // namespace kova::rt

// Marks a function as audio-thread code for the rest of its body.
#define KOVA_RT_CONCAT2(a, b) a##b
#define KOVA_RT_CONCAT(a, b) KOVA_RT_CONCAT2(a, b)
#define KOVA_AUDIO_THREAD_CODE() \
  ::kova::rt::AudioThreadScope KOVA_RT_CONCAT(kovaAudioThreadScope, __LINE__)

// Lifts the mark for the rest of a test double's body (tests only).
#define KOVA_TEST_DOUBLE_CODE() \
  ::kova::rt::TestDoubleScope KOVA_RT_CONCAT(kovaTestDoubleScope, __LINE__)

// Aborts (checked build) when the calling thread is marked as the audio thread.
#if KOVA_RT_CHECKED
#define KOVA_RT_NOT_ALLOWED(what)                                         \
  do {                                                                    \
    if (::kova::rt::OnAudioThread()) ::kova::rt::NotAllowed(what);        \
  } while (0)
#else
#define KOVA_RT_NOT_ALLOWED(what) \
  do {                            \
  } while (0)
#endif
