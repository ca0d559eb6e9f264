// The allocation counter that the audio-period tests rely on: each form of new and
// delete is counted exactly once inside a scope, nothing outside one, and nothing
// another thread does.
#include "fixtures/AllocationHook.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

using kova::test::AudioPeriodScope;
using kova::test::GetAudioPeriodAllocations;
using kova::test::InAudioPeriod;
using kova::test::ResetAudioPeriodAllocations;

namespace {

// Pointers pass through here so the compiler cannot pair and drop a new and its delete.
void* volatile sink = nullptr;

struct alignas(64) Wide {
  char bytes[64];
};

TEST(AllocationHook, EveryFormOfNewAndDeleteCountsOnceInsideAScope) {
  struct Case {
    const char* name;
    size_t bytes;
    std::function<void()> allocateAndFree;
  };
  const Case cases[] = {
      {"new/delete", sizeof(long),
       [] {
         sink = new long(3);
         delete static_cast<long*>(sink);
       }},
      {"new[]/delete[]", 10 * sizeof(float),
       [] {
         sink = new float[10];
         delete[] static_cast<float*>(sink);
       }},
      {"nothrow new", sizeof(double),
       [] {
         sink = new (std::nothrow) double(1.0);
         delete static_cast<double*>(sink);
       }},
      {"nothrow new[]", 7 * sizeof(short),
       [] {
         sink = new (std::nothrow) short[7];
         delete[] static_cast<short*>(sink);
       }},
      {"aligned new", sizeof(Wide),
       [] {
         sink = new Wide();
         EXPECT_EQ(reinterpret_cast<uintptr_t>(sink) % 64, 0u);
         delete static_cast<Wide*>(sink);
       }},
      {"aligned new[]", 3 * sizeof(Wide),
       [] {
         sink = new Wide[3];
         EXPECT_EQ(reinterpret_cast<uintptr_t>(sink) % 64, 0u);
         delete[] static_cast<Wide*>(sink);
       }},
      {"operator new, sized delete", 24,
       [] {
         sink = ::operator new(24);
         ::operator delete(sink, 24);
       }},
      {"aligned nothrow operator new, aligned delete", 100,
       [] {
         sink = ::operator new(100, std::align_val_t(128), std::nothrow);
         EXPECT_EQ(reinterpret_cast<uintptr_t>(sink) % 128, 0u);
         ::operator delete(sink, std::align_val_t(128));
       }},
      {"aligned operator new[], sized aligned delete[]", 256,
       [] {
         sink = ::operator new[](256, std::align_val_t(32));
         ::operator delete[](sink, 256, std::align_val_t(32));
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ResetAudioPeriodAllocations();
    c.allocateAndFree();  // outside a scope: not counted
    EXPECT_EQ(GetAudioPeriodAllocations().allocations, 0);
    EXPECT_EQ(GetAudioPeriodAllocations().frees, 0);
    {
      AudioPeriodScope scope;
      c.allocateAndFree();
    }
    const auto counts = GetAudioPeriodAllocations();
    EXPECT_EQ(counts.allocations, 1);
    EXPECT_EQ(counts.frees, 1);
    EXPECT_EQ(counts.bytes, static_cast<int64_t>(c.bytes));
    EXPECT_EQ(counts.firstSizes[0], c.bytes);
  }
}

TEST(AllocationHook, TheCAllocatorIsCountedLikeNewAndDelete) {
  struct Case {
    const char* name;
    int allocations;
    int frees;
    size_t firstSize;
    std::function<void()> allocateAndFree;
  };
  const Case cases[] = {
      {"malloc/free", 1, 1, 40,
       [] {
         sink = std::malloc(40);
         std::free(sink);
       }},
      {"calloc/free", 1, 1, 6 * 8,
       [] {
         sink = std::calloc(6, 8);
         std::free(sink);
       }},
      {"realloc from null, then free", 1, 1, 24,
       [] {
         sink = std::realloc(nullptr, 24);
         std::free(sink);
       }},
      {"strdup/free", 1, 1, 7,
       [] {
         sink = strdup("period");
         std::free(sink);
       }},
      {"posix_memalign/free", 1, 1, 96,
       [] {
         void* p = nullptr;
         ASSERT_EQ(posix_memalign(&p, 64, 96), 0);
         sink = p;
         std::free(sink);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ResetAudioPeriodAllocations();
    c.allocateAndFree();  // outside a scope: not counted
    EXPECT_EQ(GetAudioPeriodAllocations().allocations, 0);
    {
      AudioPeriodScope scope;
      c.allocateAndFree();
    }
    const auto counts = GetAudioPeriodAllocations();
    EXPECT_EQ(counts.allocations, c.allocations);
    EXPECT_EQ(counts.frees, c.frees);
    EXPECT_EQ(counts.firstSizes[0], c.firstSize);
  }

  // A realloc that grows a block counts at least the new block; every block it made is
  // given back by the last free.
  void* block = std::malloc(8);
  ResetAudioPeriodAllocations();
  {
    AudioPeriodScope scope;
    block = std::realloc(block, 1 << 16);
    std::free(block);
  }
  const auto counts = GetAudioPeriodAllocations();
  EXPECT_GE(counts.allocations, 1);
  EXPECT_EQ(counts.frees, counts.allocations + 1);
}

TEST(AllocationHook, ContainerGrowthIsCountedAndReservedRoomIsNot) {
  std::vector<int> reserved;
  reserved.reserve(1000);
  std::string text;
  ResetAudioPeriodAllocations();
  {
    AudioPeriodScope scope;
    for (int i = 0; i < 1000; ++i) reserved.push_back(i);  // room made before
  }
  EXPECT_EQ(GetAudioPeriodAllocations().allocations, 0);

  {
    AudioPeriodScope scope;
    std::vector<int> growing;
    for (int i = 0; i < 1000; ++i) growing.push_back(i);
    sink = growing.data();
    text.assign(100, 'x');  // beyond the short-string buffer
  }
  const auto counts = GetAudioPeriodAllocations();
  // The vector grew more than once and gave every block back, the last when it went;
  // the string keeps its one block.
  EXPECT_GE(counts.allocations, 3);
  EXPECT_EQ(counts.frees, counts.allocations - 1);
  EXPECT_GE(counts.bytes, static_cast<int64_t>(1000 * sizeof(int) + 100));
}

TEST(AllocationHook, OnlyTheThreadInsideTheScopeIsCountedAndScopesNest) {
  std::atomic<int> step{0};
  bool otherInPeriod = true;
  // Started before the scope: making a thread allocates on the starting thread.
  std::thread other([&] {
    while (step.load() != 1) std::this_thread::yield();
    otherInPeriod = InAudioPeriod();
    auto block = std::make_unique<std::vector<double>>(500);
    sink = block.get();
    block.reset();
    step.store(2);
  });

  ResetAudioPeriodAllocations();
  EXPECT_FALSE(InAudioPeriod());
  {
    AudioPeriodScope outer;
    {
      AudioPeriodScope inner;
      EXPECT_TRUE(InAudioPeriod());
    }
    EXPECT_TRUE(InAudioPeriod());
    // The other thread allocates and frees while this one is inside its scope.
    step.store(1);
    while (step.load() != 2) std::this_thread::yield();
    EXPECT_FALSE(otherInPeriod);
    sink = new int(1);  // but this thread is counted
    delete static_cast<int*>(sink);
  }
  EXPECT_FALSE(InAudioPeriod());
  other.join();
  const auto counts = GetAudioPeriodAllocations();
  EXPECT_EQ(counts.allocations, 1);
  EXPECT_EQ(counts.frees, 1);
  EXPECT_EQ(counts.bytes, static_cast<int64_t>(sizeof(int)));
}

}  // namespace
