/*
 * Exercises a list whose entries are a pointer with two integers, and a bounded list of name and
 * value texts. The pointer list is edited by index and walked with one of two cursors between
 * StartEnum and EndEnum; the parameterised tests run it with and without its lock. On a locked
 * list, a cursor 0 walk holds the lock until EndEnum, which the locked tests check with a second
 * thread. The destructor test starts a disabled test in a child process, so that sanitizer reports
 * become an exit status. The text list tests cover capacity, number conversion, bounded copying
 * and deep assignment.
 */
#include "common/QZPointerList.h"
#include "platform/RealtimeCheck.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <climits>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

#include "fixtures/ChildTestCase.h"

namespace {

// ---------------------------------------------------------------- pointer list

struct Item {
  void* ptr;
  int a;
  int b;
  // Compares all three fields, so an operation that moved a pointer without its integers is
  // noticed.
  bool operator==(const Item& o) const { return ptr == o.ptr && a == o.a && b == o.b; }
};

// Collects the entries from the cursor's position to the end. The cursor must be inactive
// beforehand, since StartEnum does not rewind an active one; EndEnum leaves it ready for the next
// walk.
std::vector<Item> Walk(CQZPointerList& list, int cursor) {
  std::vector<Item> out;
  list.StartEnum(cursor);
  Item it{};
  while (list.GetNextElement(it.ptr, it.a, it.b, cursor)) out.push_back(it);
  list.EndEnum(cursor);
  return out;
}

// The parameter goes to the list's constructor: 0 for a list without the lock, 1 for one with it.
class QZPointerListTest : public ::testing::TestWithParam<int> {
 protected:
  // Elements are addresses inside this array, so the ids stay readable.
  char slots[16] = {};
  // The pointers are only compared, never read through. i must stay within 0 to 15.
  void* P(int i) { return &slots[i]; }

  // Entries P(i) with a = i, b = 10 * i for each i in ids.
  std::vector<Item> Items(std::initializer_list<int> ids) {
    std::vector<Item> out;
    for (int i : ids) out.push_back({P(i), i, 10 * i});
    return out;
  }
  // Appends the entries in the order given, through index -1. A failed ASSERT leaves only this
  // helper, not the test that called it.
  void Fill(CQZPointerList& list, std::initializer_list<int> ids) {
    for (int i : ids) ASSERT_EQ(list.InsertElement(P(i), i, 10 * i, -1, 0), 1);
  }
};

TEST_P(QZPointerListTest, InsertPutsTheEntryAfterTheIndex) {
  const int threadSafe = GetParam();
  {
    CQZPointerList list(threadSafe);
    // Index 5 lies far past the end, yet the entry becomes the first and only one.
    EXPECT_EQ(list.InsertElement(P(1), 1, 10, 5, 0), 1) << "any index into an empty list";
    EXPECT_EQ(Walk(list, 1), Items({1}));
  }
  const struct {
    int index;
    std::vector<int> expected;
  } cases[] = {
      {0, {1, 9, 2, 3}},                      // after the head: second place
      {1, {1, 2, 9, 3}},  {2, {1, 2, 3, 9}},  // after the tail
      {3, {1, 2, 3, 9}},                      // at the count: appends
      {-1, {1, 2, 3, 9}},                     // appends
      {40, {1, 2, 3, 9}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE("index " + std::to_string(c.index));
    CQZPointerList list(threadSafe);
    Fill(list, {1, 2, 3});
    // Index 1 in {1, 2, 3} names entry 2, so the 9 lands behind it and gives {1, 2, 9, 3}.
    EXPECT_EQ(list.InsertElement(P(9), 9, 90, c.index, 0), 1);
    std::vector<Item> expected;
    for (int i : c.expected) expected.push_back({P(i), i, 10 * i});
    EXPECT_EQ(Walk(list, 1), expected);
    EXPECT_EQ(list.GetCount(), 4);
    // The tail moved with an append: the next append lands after the new entry.
    list.InsertElement(P(8), 8, 80, -1, 0);
    EXPECT_EQ(Walk(list, 0).back(), (Item{P(8), 8, 80}));
  }
  CQZPointerList list(threadSafe);
  Fill(list, {1, 2, 3});
  // -1 means append, but -2 is refused with 0 and the list stays as it was.
  EXPECT_EQ(list.InsertElement(P(9), 9, 90, -2, 0), 0);
  EXPECT_EQ(list.GetCount(), 3);
  EXPECT_EQ(Walk(list, 1), Items({1, 2, 3}));
}

TEST_P(QZPointerListTest, RemoveRelinksNeighboursAndEnds) {
  CQZPointerList list(GetParam());
  Fill(list, {1, 2, 3});
  // Index 3 equals the count. InsertElement would append there, but RemoveElement needs an
  // existing entry and refuses.
  EXPECT_EQ(list.RemoveElement(3, 0), 0);
  EXPECT_EQ(list.RemoveElement(-1, 0), 0);
  EXPECT_EQ(list.GetCount(), 3);

  EXPECT_EQ(list.RemoveElement(1, 0), 1);  // middle
  EXPECT_EQ(Walk(list, 1), Items({1, 3}));
  // With 2 gone the list is {1, 3}, so index 1 now names the last entry.
  EXPECT_EQ(list.RemoveElement(1, 0), 1);  // tail
  EXPECT_EQ(Walk(list, 1), Items({1}));
  list.InsertElement(P(4), 4, 40, -1, 0);  // appends after the new tail
  EXPECT_EQ(Walk(list, 1), Items({1, 4}));
  EXPECT_EQ(list.RemoveElement(0, 0), 1);  // head
  EXPECT_EQ(Walk(list, 0), Items({4}));

  EXPECT_EQ(list.RemoveElement(0, 0), 1);  // the only entry
  EXPECT_EQ(list.GetCount(), 0);
  EXPECT_TRUE(Walk(list, 0).empty());
  // Head and tail were both cleared: the list behaves as new.
  EXPECT_EQ(list.InsertElement(P(5), 5, 50, 2, 0), 1);
  EXPECT_EQ(Walk(list, 1), Items({5}));
}

TEST_P(QZPointerListTest, GetAndSwapByIndex) {
  CQZPointerList list(GetParam());
  Fill(list, {1, 2, 3});

  // Values that no entry has, so a write by a failed lookup would show.
  Item it{P(15), -7, -7};
  EXPECT_EQ(list.GetElement(2, it.ptr, it.a, it.b), 1);
  EXPECT_EQ(it, (Item{P(3), 3, 30}));
  for (int bad : {3, -1}) {
    Item untouched{P(15), -7, -7};
    EXPECT_EQ(list.GetElement(bad, untouched.ptr, untouched.a, untouched.b), 0);
    EXPECT_EQ(untouched, (Item{P(15), -7, -7}));
  }

  // Swapping an entry with itself reports 0, just like an index out of range, and changes nothing.
  EXPECT_EQ(list.SwapElements(1, 1), 0);
  EXPECT_EQ(list.SwapElements(0, 3), 0);
  EXPECT_EQ(list.SwapElements(-1, 0), 0);
  EXPECT_EQ(Walk(list, 1), Items({1, 2, 3}));
  EXPECT_EQ(list.SwapElements(0, 2), 1);
  EXPECT_EQ(Walk(list, 0), Items({3, 2, 1})) << "pointers and both integers move together";
}

TEST_P(QZPointerListTest, FindElementNumber) {
  CQZPointerList list(GetParam());
  // The same pointer may be in the list more than once; the search gives the lowest index.
  Fill(list, {1, 2, 1, 3});
  EXPECT_EQ(list.FindElementNumber(nullptr), -1);
  EXPECT_EQ(list.FindElementNumber(P(1)), 0) << "the first of two";
  EXPECT_EQ(list.FindElementNumber(P(3)), 3);
  EXPECT_EQ(list.FindElementNumber(P(7)), -1);
}

TEST_P(QZPointerListTest, CursorsAreIndependentAndKeepTheirPlace) {
  CQZPointerList list(GetParam());
  Fill(list, {1, 2, 3});

  Item it{P(15), -7, -7};
  EXPECT_FALSE(list.GetNextElement(it.ptr, it.a, it.b, 1)) << "inactive cursor";
  EXPECT_FALSE(list.GetNextElement(it.ptr, it.a, it.b, 0));
  EXPECT_EQ(it, (Item{P(15), -7, -7}));

  list.StartEnum(1);
  ASSERT_TRUE(list.GetNextElement(it.ptr, it.a, it.b, 1));
  EXPECT_EQ(it.ptr, P(1));
  list.StartEnum(1);  // already active: stays where it is
  ASSERT_TRUE(list.GetNextElement(it.ptr, it.a, it.b, 1));
  EXPECT_EQ(it.ptr, P(2));

  // Cursor 0 walks on its own from the head; any cursor number but 0 is cursor 1.
  EXPECT_EQ(Walk(list, 0), Items({1, 2, 3}));
  // Cursor 1 had returned 1 and 2 before the full walk with cursor 0. Number 7 means the same
  // cursor, so it goes on with 3.
  ASSERT_TRUE(list.GetNextElement(it.ptr, it.a, it.b, 7));
  EXPECT_EQ(it.ptr, P(3));
  EXPECT_FALSE(list.GetNextElement(it.ptr, it.a, it.b, 1)) << "past the end";
  list.EndEnum(1);
  EXPECT_EQ(Walk(list, 1), Items({1, 2, 3})) << "a new walk starts at the head";
  list.EndEnum(0);  // ending an inactive cursor is harmless
  EXPECT_EQ(Walk(list, 0), Items({1, 2, 3}));
}

TEST_P(QZPointerListTest, RemovingTheNextEntryOfAWalkMovesTheCursorOn) {
  CQZPointerList list(GetParam());
  Fill(list, {1, 2, 3, 4});
  Item it{};
  list.StartEnum(1);
  ASSERT_TRUE(list.GetNextElement(it.ptr, it.a, it.b, 1));  // returned 1, next is 2
  // Entry 2 sits at index 1 and is the one the cursor would return next. The cursor has to step to
  // 3 before the entry is freed, or the walk would go on from freed memory.
  ASSERT_EQ(list.RemoveElement(1, 0), 1);                   // remove 2
  ASSERT_TRUE(list.GetNextElement(it.ptr, it.a, it.b, 1));
  EXPECT_EQ(it.ptr, P(3));
  list.EndEnum(1);

  // The owner of cursor 0 changes the list with noLock while walking, as a
  // channel does when it deletes its hosted effects one by one.
  list.StartEnum(0);
  // Entry 2 was removed above, so {1, 3, 4} remain and the loop has to run three times.
  int seen = 0;
  while (list.GetNextElement(it.ptr, it.a, it.b, 0)) {
    ++seen;
    // Index 0 is the entry just returned, because the ones before it are gone already. The second
    // argument skips locking, as the walk of cursor 0 already holds the lock.
    EXPECT_EQ(list.RemoveElement(0, 1), 1);
  }
  list.EndEnum(0);
  EXPECT_EQ(seen, 3);
  EXPECT_EQ(list.GetCount(), 0);
}

TEST_P(QZPointerListTest, ClearListEmptiesAndTheListIsReusable) {
  CQZPointerList list(GetParam());
  Fill(list, {1, 2, 3});
  list.ClearList();
  EXPECT_EQ(list.GetCount(), 0);
  EXPECT_TRUE(Walk(list, 1).empty());
  // Also shows that the old tail is forgotten: the new entry is the only one in the next walk.
  Fill(list, {4});
  EXPECT_EQ(Walk(list, 0), Items({4}));
}

// Run by the next test in a process of its own, where the build's checks are on: the address
// checker's leak check sees an entry not freed, and a lock destroyed held stops the checked
// build (the thread checker sees it too).
TEST_P(QZPointerListTest, DISABLED_DestroyedWithActiveCursors) {
  // Created with new so that the destruction happens at a chosen point, before the leak check
  // below.
  auto* list = new CQZPointerList(GetParam());
  Fill(*list, {1, 2});
  // Neither walk is ended, so a locked list still holds its lock when it is deleted, and the
  // destructor has to release it.
  list->StartEnum(0);
  list->StartEnum(1);
  delete list;
#if defined(__SANITIZE_ADDRESS__)
  // Returns nonzero when it finds a leak but lets the process go on, so a leak becomes an ordinary
  // test failure.
  EXPECT_EQ(__lsan_do_recoverable_leak_check(), 0) << "entries the list did not free";
#endif
}

TEST_P(QZPointerListTest, DestructorEndsActiveCursorsAndFreesEveryEntry) {
#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__) && !KOVA_RT_CHECKED
  GTEST_SKIP() << "needs the address sanitizer's leak check, the checked build or the thread checker";
#else
  const testing::TestInfo* test = testing::UnitTest::GetInstance()->current_test_info();
  // The suite name already carries the instantiation's prefix, so the locked case asks for
  // WithAndWithoutLock/QZPointerListTest.DISABLED_DestroyedWithActiveCursors/Locked. The ending
  // must match the names given at the instantiation below.
  const std::string child = std::string(test->test_suite_name()) +
                            ".DISABLED_DestroyedWithActiveCursors/" +
                            (GetParam() ? "Locked" : "Unlocked");
  // Leak detection is switched on explicitly, and a sanitizer report ends the child with code 23,
  // which cannot be taken for success.
  const kova::test::ChildTestCaseRun run =
      kova::test::RunDisabledTestCaseAlone(child, "ASAN_OPTIONS=detect_leaks=1:exitcode=23");
  EXPECT_EQ(run.status, 0) << run.output;
  // A filter that matches no test can also end with status 0, so the status alone would not show a
  // misspelt name.
  EXPECT_TRUE(run.ran) << "the child ran no test:\n" << run.output;
#endif
}

// Changing these names also means changing the child's name in the destructor test, which is put
// together from the same words.
INSTANTIATE_TEST_SUITE_P(WithAndWithoutLock, QZPointerListTest, ::testing::Values(0, 1),
                         [](const ::testing::TestParamInfo<int>& info) {
                           return info.param ? std::string("Locked") : std::string("Unlocked");
                         });

TEST(QZPointerListLocked, FindInsideOwnCursorZeroWalkKeepsTheWalkAndTheLock) {
  CQZPointerList list(1);
  char slots[4];
  for (int i = 0; i < 4; ++i) list.InsertElement(&slots[i], i, 0, -1, 0);

  void* p = nullptr;
  int a = 0, b = 0;
  list.StartEnum(0);
  ASSERT_TRUE(list.GetNextElement(p, a, b, 0));
  // This thread already holds the lock through its walk, so the search must be able to take it
  // again without blocking. It must not move cursor 0 either, or the next element would not be
  // entry 1.
  EXPECT_EQ(list.FindElementNumber(&slots[3]), 3);
  ASSERT_TRUE(list.GetNextElement(p, a, b, 0));
  EXPECT_EQ(a, 1) << "the walk went on where it was";

  // The walker still holds the lock: another thread's insert waits for EndEnum.
  std::atomic<bool> inserted{false};
  std::thread other([&] {
    list.InsertElement(&slots[0], 99, 0, -1, 0);
    inserted = true;
  });
  // Gives the other thread time to reach its insert. If it starts late the check still passes, so
  // a slow machine cannot cause a false failure.
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_FALSE(inserted.load());
  EXPECT_EQ(list.GetCount(), 4);
  // Has to come before join(): the other thread is waiting for this lock, and joining first would
  // block for good.
  list.EndEnum(0);
  other.join();
  EXPECT_TRUE(inserted.load());
  EXPECT_EQ(list.GetCount(), 5);
}

// One thread walks with cursor 0 (as the audio thread walks a channel's
// plug-ins) while another inserts and removes with the lock.
TEST(QZPointerListLocked, CursorZeroWalkAgainstConcurrentChanges) {
  CQZPointerList list(1);
  const int kSlots = 64;
  std::vector<int> payload(kSlots);
  // Each entry carries its slot number as a and the negative as b, so the walker can tell from the
  // entry alone whether its three fields belong together.
  for (int i = 0; i < kSlots; ++i) payload[i] = i;

  std::atomic<bool> stop{false};
  std::atomic<int> walks{0};
  // A plain string without a lock: the walker alone writes it, and the test reads it after join().
  std::string walkerFailure;
  std::thread walker([&] {
    while (!stop.load()) {
      list.StartEnum(0);
      // Read inside the walk, while the lock keeps other threads from changing the list, so the
      // number of visited entries must equal it exactly.
      const int countAtStart = list.GetCount();
      int visited = 0;
      void* p = nullptr;
      int a = 0, b = 0;
      while (list.GetNextElement(p, a, b, 0)) {
        ++visited;
        if (a < 0 || a >= kSlots || p != &payload[a] || b != -a) walkerFailure = "bad entry";
      }
      if (visited != countAtStart) walkerFailure = "walk saw a different count";
      list.EndEnum(0);
      ++walks;
    }
  });

  int expectedCount = 0;
  // A fixed seed gives the same sequence of changes on each run. The unsigned multiplication below
  // may wrap around, which is well defined.
  unsigned seed = 12345;
  for (int step = 0; step < 20000; ++step) {
    seed = seed * 1103515245u + 12345u;
    const int r = static_cast<int>((seed >> 8) % 1000);
    // Below 8 entries it always inserts, otherwise about half the time. A removal therefore starts
    // from at least 8 entries, and the modulo below never divides by zero.
    if (expectedCount < 8 || r < 500) {
      const int slot = r % kSlots;
      // Covers -1 up to the last index. With 3 entries, r = 7 gives 7 % 4 - 1 = 2, behind the last
      // entry, and r = 8 gives -1, an append.
      const int index = expectedCount ? r % (expectedCount + 1) - 1 : 0;
      ASSERT_EQ(list.InsertElement(&payload[slot], slot, -slot, index, 0), 1);
      ++expectedCount;
    } else {
      ASSERT_EQ(list.RemoveElement(r % expectedCount, 0), 1);
      --expectedCount;
    }
    if (step % 2000 == 0) std::this_thread::yield();
  }
  // Let the walker finish a few walks over the final list too.
  const int walksBefore = walks.load();
  while (walks.load() < walksBefore + 3) std::this_thread::yield();
  // Set only after the extra walks. The walker finishes its current walk and calls EndEnum before
  // it looks at the flag again.
  stop = true;
  walker.join();

  EXPECT_EQ(walkerFailure, "");
  EXPECT_EQ(list.GetCount(), expectedCount);
  int listed = 0;
  void* p = nullptr;
  int a = 0, b = 0;
  // Counts by asking for one index after another until the list refuses, which checks the linked
  // entries against the stored count.
  for (int i = 0; list.GetElement(i, p, a, b); ++i) ++listed;
  EXPECT_EQ(listed, expectedCount);
}

// -------------------------------------------------------------- parameter list

std::string Str(CQZParameterList& list, const char* name) {
  char buf[256];
  // Makes a call that wrote nothing differ from one that wrote an empty text.
  std::strcpy(buf, "untouched");
  list.GetStr(name, buf);
  return buf;
}

TEST(QZParameterList, HoldsAtMostOneHundredPairs) {
  CQZParameterList list;
  // Adds n0 to n100, which is 101 pairs; n99 is the hundredth and the last one kept.
  for (int i = 0; i < 101; ++i) {
    const std::string name = "n" + std::to_string(i);
    list.Add(name.c_str(), std::to_string(i).c_str());
  }
  EXPECT_EQ(list.GetCount(), 100);
  EXPECT_EQ(list.GetInt("n99"), 99);
  EXPECT_EQ(list.GetInt("n100"), -1) << "the 101st pair was ignored";
  list.SetStr("brand-new", "x");
  EXPECT_EQ(Str(list, "brand-new"), "") << "SetStr cannot append to a full list either";
  list.SetStr("n5", "changed");
  EXPECT_EQ(Str(list, "n5"), "changed") << "but can still change a value";
}

TEST(QZParameterList, AddAppendsAndSetStrReplaces) {
  CQZParameterList list;
  list.Add("x", "1");
  list.Add("x", "2");  // Add does not look for the name
  EXPECT_EQ(list.GetCount(), 2);
  EXPECT_EQ(Str(list, "x"), "1") << "the first pair with a name wins";

  // Changes the first pair named x in place. The second x keeps its value but stays hidden behind
  // the first.
  list.SetStr("x", "3");
  EXPECT_EQ(list.GetCount(), 2) << "no pair added";
  EXPECT_EQ(Str(list, "x"), "3");
  list.SetStr("y", "4");
  EXPECT_EQ(list.GetCount(), 3);
  list.SetInt("z", -42);
  EXPECT_EQ(Str(list, "z"), "-42");
  EXPECT_EQ(Str(list, "X"), "") << "names are case-sensitive";

  // A null name or value is ignored by each of these calls, so the count stays at 4: two pairs
  // named x, then y and z.
  list.Add(nullptr, "v");
  list.Add("n", nullptr);
  list.SetStr(nullptr, "v");
  list.SetStr("n", nullptr);
  list.SetInt(nullptr, 1);
  EXPECT_EQ(list.GetCount(), 4);
}

TEST(QZParameterList, TypedGetters) {
  CQZParameterList list;
  list.Add("mixed", "12abc");
  list.Add("letters", "abc");
  list.Add("negative", "-7");
  list.Add("huge", "99999999999");
  list.Add("tiny", "-99999999999");
  list.Add("largest", "32767");
  list.Add("smallest", "-32768");
  list.Add("beyond", "2147483647");
  list.Add("float", "2.5");
  list.Add("empty", "");

  EXPECT_EQ(list.GetInt("absent"), -1);
  EXPECT_EQ(list.GetInt(nullptr), -1);
  // Reading stops at the first character that is no digit, so 12abc gives 12. Text without a
  // leading number gives 0, whereas a missing name gives -1.
  EXPECT_EQ(list.GetInt("mixed"), 12);
  EXPECT_EQ(list.GetInt("letters"), 0);
  EXPECT_EQ(list.GetInt("negative"), -7);
  EXPECT_EQ(list.GetInt("empty"), 0);
  // Skin numbers stay within the range a picture or window can have.
  EXPECT_EQ(list.GetInt("largest"), 32767);
  EXPECT_EQ(list.GetInt("smallest"), -32768);
  // This value fits a 32-bit int and is still cut down, so the limit applies to more than numbers
  // too big to convert.
  EXPECT_EQ(list.GetInt("beyond"), CQZParameterList::kLargestNumber);
  EXPECT_EQ(list.GetInt("huge"), 32767) << "out of range saturates";
  EXPECT_EQ(list.GetInt("tiny"), -32768);

  // A missing name gives 0 here, unlike the -1 from GetInt.
  EXPECT_FLOAT_EQ(list.GetFloat("absent"), 0.0f);
  EXPECT_FLOAT_EQ(list.GetFloat(nullptr), 0.0f);
  EXPECT_FLOAT_EQ(list.GetFloat("float"), 2.5f);
  EXPECT_FLOAT_EQ(list.GetFloat("letters"), 0.0f);
  EXPECT_FLOAT_EQ(list.GetFloat("mixed"), 12.0f);
}

TEST(QZParameterList, GetBoolAcceptsYesAndTrueInAnyCase) {
  const struct {
    const char* value;
    bool expected;
  } cases[] = {{"yes", true}, {"True", true}, {"TRUE", true}, {"yEs", true},  {"1", false},
               {"Y", false},  {"OK", false},  {"", false},    {"yes ", false}};
  for (const auto& c : cases) {
    // A new list for each case, because Add appends and the first pair with a name wins; the first
    // yes would otherwise answer for all later values.
    CQZParameterList list;
    list.Add("flag", c.value);
    EXPECT_EQ(list.GetBool("flag"), c.expected) << '"' << c.value << '"';
  }
  CQZParameterList list;
  EXPECT_FALSE(list.GetBool("absent"));
  EXPECT_FALSE(list.GetBool(nullptr));
  list.Add("flag", "yes");
  // Called only for its effect on the stored text, which the next check reads.
  list.GetBool("flag");
  EXPECT_EQ(Str(list, "flag"), "YES") << "GetBool upper-cases the stored value";
}

TEST(QZParameterList, GetStrCopiesAndBoundsTheText) {
  CQZParameterList list;
  list.Add("name", "abcdef");
  list.Add("utf8", "a\xC3\xA9z");  // a, e-acute (2 bytes), z

  EXPECT_EQ(Str(list, "name"), "abcdef");
  EXPECT_EQ(Str(list, "absent"), "") << "absent gives an empty text";

  char buf[16];
  std::strcpy(buf, "untouched");
  list.GetStr(nullptr, buf);
  EXPECT_STREQ(buf, "untouched") << "a null name writes nothing";
  list.GetStr("name", nullptr);  // a null destination is ignored

  // The size counts the terminator. The utf8 text has 4 bytes: size 4 leaves room for 3, which is
  // a and the whole e-acute, while size 3 leaves room for 2 and would split it, so only a is
  // copied.
  const struct {
    const char* name;
    size_t size;
    const char* expected;
  } cases[] = {
      {"name", 7, "abcdef"},                                // exactly fits with its terminator
      {"name", 4, "abc"},                                   // cut
      {"name", 1, ""},                                      // only room for the terminator
      {"utf8", 5, "a\xC3\xA9z"}, {"utf8", 4, "a\xC3\xA9"},  // cut after the whole character
      {"utf8", 3, "a"},                                     // never half a character
      {"absent", 4, ""},
  };
  for (const auto& c : cases) {
    char out[16];
    // The filler shows any byte written at or beyond the given size.
    std::memset(out, 'X', sizeof out);
    list.GetStr(c.name, out, c.size);
    EXPECT_STREQ(out, c.expected) << c.name << " into " << c.size;
    for (size_t i = c.size; i < sizeof out; ++i) ASSERT_EQ(out[i], 'X') << "wrote past the size";
  }
}

TEST(QZParameterList, AssignmentCopiesDeeply) {
  CQZParameterList original;
  original.Add("a", "1");
  original.Add("b", "yes");

  CQZParameterList copy;
  // A pair that only the target has, to show that assignment replaces the contents instead of
  // adding to them.
  copy.Add("stale", "x");
  copy = original;
  EXPECT_EQ(copy.GetCount(), 2);
  EXPECT_EQ(Str(copy, "stale"), "");

  original.SetStr("a", "changed");
  // A getter that changes the stored text: if the two lists shared storage, the copy would read
  // YES.
  original.GetBool("b");  // upper-cases the original's value only
  EXPECT_EQ(Str(copy, "a"), "1");
  EXPECT_EQ(Str(copy, "b"), "yes");

  // An assignment that emptied its target before copying would lose all pairs here.
  copy = copy;  // self-assignment keeps everything
  EXPECT_EQ(copy.GetCount(), 2);
  EXPECT_EQ(Str(copy, "a"), "1");

  CQZParameterList constructed(original);
  EXPECT_EQ(Str(constructed, "a"), "changed");

  // After Clear a former name is answered like one that was never added.
  copy.Clear();
  EXPECT_EQ(copy.GetCount(), 0);
  EXPECT_EQ(copy.GetInt("a"), -1);
}

}  // namespace
