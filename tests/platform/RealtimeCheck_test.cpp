// The audio thread's boundary checks itself: on a marked thread a plain lock, an
// allocation, a free or a debug line ends the process with a message naming it; the
// audio-thread lock and the same calls on an unmarked thread pass; the device layer
// marks the thread that runs a period.
#include "platform/RealtimeCheck.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

#include "common/QZCommonUtils.h"
#include "common/QZSyncObjects.h"
#include "platform/AudioDevicesTest.h"

namespace {

using kova::platform::AudioBufferList;
using kova::platform::AudioDeviceId;
using kova::platform::AudioIoTime;
using kova::platform::TestAudioDeviceConfig;
using kova::platform::TestAudioDevices;

// Pointers pass through here so the compiler cannot drop an allocation and its free.
void* volatile sink = nullptr;

class RealtimeCheck : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!kova::rt::kChecksBuiltIn) GTEST_SKIP() << "built without KOVA_RT_CHECK";
    // Other tests of this program leave threads behind; a forked child must not
    // inherit a lock one of them held.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
  }
};

struct Forbidden {
  const char* name;
  std::function<void()> action;
  const char* message;  // a part of what the abort names
};

TEST_F(RealtimeCheck, EveryForbiddenActionOnTheAudioThreadAbortsNamingIt) {
  static QZCriticalSection section;
  static std::mutex plainMutex;
  void* block = std::malloc(16);  // made before the mark, freed inside it
  const Forbidden cases[] = {
      {"QZCriticalSection", [] { section.enterExclusive(); }, "took a QZCriticalSection"},
      {"std::lock_guard on a QZCriticalSection",
       [] { std::lock_guard<QZCriticalSection> guard(section); }, "took a QZCriticalSection"},
      {"std::mutex", [] { plainMutex.lock(); }, "took a blocking lock"},
      {"operator new", [] { sink = new int(3); }, "allocated heap memory"},
      {"operator new[]", [] { sink = new float[64]; }, "allocated heap memory"},
      {"malloc", [] { sink = std::malloc(32); }, "allocated heap memory"},
      {"calloc", [] { sink = std::calloc(4, 8); }, "allocated heap memory"},
      {"realloc", [] { sink = std::realloc(nullptr, 24); }, "allocated heap memory"},
      {"strdup", [] { sink = strdup("period"); }, "allocated heap memory"},
      {"posix_memalign",
       [] {
         void* p = nullptr;
         if (posix_memalign(&p, 64, 128) == 0) sink = p;
       },
       "allocated heap memory"},
      {"free", [block] { std::free(block); }, "freed heap memory"},
      {"debug line", [] { printdebugstring("level %d", 3); }, "printed a debug line"},
      {"std::string", [] { sink = new std::string(100, 'x'); }, "allocated heap memory"},
  };
  for (const Forbidden& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_DEATH(
        {
          kova::rt::AudioThreadScope audio;
          c.action();
        },
        std::string("real-time violation on the audio thread: .*") + c.message);
  }
  std::free(block);
}

TEST_F(RealtimeCheck, TheAudioThreadLockAndUnmarkedThreadsPass) {
  QZAudioThreadLock allowed;
  QZCriticalSection section;
  {
    kova::rt::AudioThreadScope audio;
    EXPECT_TRUE(kova::rt::OnAudioThread());
    std::lock_guard<QZAudioThreadLock> guard(allowed);
  }
  EXPECT_FALSE(kova::rt::OnAudioThread());
  // Outside the mark everything is allowed again.
  {
    std::lock_guard<QZCriticalSection> guard(section);
    sink = std::malloc(8);
    std::free(sink);
  }

  // A mark belongs to its thread: while this thread is marked, another one is not.
  std::atomic<int> step{0};
  std::atomic<bool> otherMarked{true};
  std::thread other([&] {
    while (step.load() != 1) std::this_thread::yield();
    otherMarked = kova::rt::OnAudioThread();
    std::lock_guard<QZCriticalSection> inner(section);
    sink = std::malloc(8);
    std::free(sink);
    step = 2;
  });
  {
    kova::rt::AudioThreadScope audio;
    step = 1;
    while (step.load() != 2) std::this_thread::yield();
  }
  other.join();
  EXPECT_FALSE(otherMarked.load());
}

TEST_F(RealtimeCheck, MarksNestAndAHandlerCanCountInsteadOfAborting) {
  static std::atomic<int> reports{0};
  static char lastWhat[128];
  const kova::rt::ViolationHandler previous =
      kova::rt::SetViolationHandler([](const char* what) {
        reports.fetch_add(1);
        std::strncpy(lastWhat, what, sizeof(lastWhat) - 1);
      });
  {
    kova::rt::AudioThreadScope outer;
    {
      kova::rt::AudioThreadScope inner;
    }
    EXPECT_TRUE(kova::rt::OnAudioThread());
    sink = std::malloc(12);
    std::free(sink);
  }
  kova::rt::SetViolationHandler(previous);
  EXPECT_EQ(reports.load(), 2);  // the allocation and the free
  EXPECT_NE(std::strstr(lastWhat, "freed heap memory"), nullptr) << lastWhat;
}

// The procedure a test device calls: records whether its thread is marked.
int RecordMark(AudioDeviceId, const AudioIoTime*, const AudioBufferList*, const AudioIoTime*,
               AudioBufferList*, const AudioIoTime*, void* client) {
  static_cast<std::atomic<int>*>(client)->fetch_add(kova::rt::OnAudioThread() ? 1 : 100);
  return 0;
}

TEST_F(RealtimeCheck, TheDeviceLayerMarksTheThreadWhileAPeriodRuns) {
  TestAudioDevices devices;
  TestAudioDeviceConfig config;
  const AudioDeviceId id = devices.AddDevice(config);
  std::atomic<int> marks{0};
  ASSERT_TRUE(devices.Start(id, &RecordMark, &marks));
  EXPECT_EQ(devices.Pump(3), 3);
  EXPECT_EQ(marks.load(), 3);
  EXPECT_FALSE(kova::rt::OnAudioThread());
  devices.Stop(id);
}

TEST_F(RealtimeCheck, APeriodThatAllocatesAbortsTheProcess) {
  EXPECT_DEATH(
      {
        TestAudioDevices devices;
        TestAudioDeviceConfig config;
        const AudioDeviceId id = devices.AddDevice(config);
        devices.Start(
            id,
            [](AudioDeviceId, const AudioIoTime*, const AudioBufferList*, const AudioIoTime*,
               AudioBufferList*, const AudioIoTime*, void*) {
              sink = new double[8];
              return 0;
            },
            nullptr);
        devices.Pump(1);
      },
      "real-time violation on the audio thread: allocated heap memory");
}

}  // namespace
