/*
 * Checks the queue that carries parameter changes from any posting thread to an effect's
 * automateCallback. Post filters the index, limits the value and keeps one pending value per
 * index; Deliver hands the pending ones over and empties the queue. The hook is a plain function,
 * so it records into a shared list that each test clears first.
 */
#include "dsp/CEffectAutomation.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "dsp/CEffect.h"

namespace {

class Quiet : public CEffect {
 public:
  Quiet() : CEffect(nullptr, nullptr) {}
  void process(float[][2], int, float) override {}
};

std::vector<std::pair<int, int>> seen;

void Record(CEffect*, int parameter, int value) {
  seen.push_back({parameter, value});
}

}  // namespace

TEST(CEffectAutomationQueue, KeepsIndexesAPanelShowsAndClampsValues) {
  CEffectAutomationQueue queue;
  // A plug-in with 200 parameters: a panel shows the first 127.
  EXPECT_TRUE(queue.Post(0, -5, 200));
  EXPECT_TRUE(queue.Post(126, 1500, 200));
  EXPECT_FALSE(queue.Post(127, 10, 200));
  EXPECT_FALSE(queue.Post(-1, 10, 200));
  // A plug-in with 3: index 3 is none of its own.
  EXPECT_FALSE(queue.Post(3, 10, 3));
  EXPECT_TRUE(queue.Post(2, 10, 3));
  // Replaces the pending 10 rather than queueing behind it, so three changes are waiting, not
  // four.
  EXPECT_TRUE(queue.Post(2, 20, 3));

  Quiet effect;
  seen.clear();
  EXPECT_EQ(queue.Deliver(&effect), 3);  // no hook: the changes are dropped
  EXPECT_TRUE(seen.empty());
  effect.automateCallback = &Record;
  // The delivery without a hook emptied the queue too, so the changes must be posted again below.
  EXPECT_EQ(queue.Deliver(&effect), 0);
  queue.Post(126, 1500, 200);
  queue.Post(0, -5, 200);
  queue.Post(2, 20, 3);
  EXPECT_EQ(queue.Deliver(&effect), 3);
  // Delivery follows the index, not the order of posting.
  EXPECT_EQ(seen, (std::vector<std::pair<int, int>>{{0, 0}, {2, 20}, {126, 1000}}));
}

TEST(CEffectAutomationQueue, PostsFromManyThreadsLeaveOneValueEach) {
  CEffectAutomationQueue queue;
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&queue, t] {
      for (int i = 0; i < 1000; ++i) queue.Post(i % 10, 100 * t + i % 7, 10);
    });
  }
  // Joining first ensures that no post is still under way, so exactly ten indexes are pending.
  for (auto& th : threads) th.join();
  Quiet effect;
  effect.automateCallback = &Record;
  seen.clear();
  EXPECT_EQ(queue.Deliver(&effect), 10);
  ASSERT_EQ(seen.size(), 10u);
  for (int i = 0; i < 10; ++i) {
    EXPECT_EQ(seen[i].first, i);
    EXPECT_GE(seen[i].second, 0);
    // Which thread wins is open, so only the range is checked: the largest value posted is 100 * 3
    // + 6 = 306.
    EXPECT_LE(seen[i].second, 306);
  }
}
