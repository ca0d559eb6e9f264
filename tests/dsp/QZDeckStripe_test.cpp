// The deck's waveform stripe shared between the disk, analysis, audio and interface threads.
#include "dsp/QZDeckStripe.h"

#include <gtest/gtest.h>

#include <memory>
#include <thread>
#include <vector>

namespace {

std::unique_ptr<CDeckStripe> MakeStripe(int count) {
  return std::unique_ptr<CDeckStripe>(CDeckStripe::Make(count));
}

std::vector<float> Display(const CDeckStripe& stripe) {
  return std::vector<float>(stripe.DisplayValues(), stripe.DisplayValues() + stripe.Count() + 1);
}

}  // namespace

TEST(QZDeckStripe, TheDisplayCopyTakesWhatChangedAtItsRefresh) {
  auto stripe = MakeStripe(882);
  ASSERT_NE(stripe, nullptr);
  EXPECT_EQ(stripe->Count(), 882);
  EXPECT_EQ(stripe->Copy(), std::vector<float>(883, 0.0f));
  EXPECT_EQ(Display(*stripe), std::vector<float>(883, 0.0f));

  std::vector<float> block(441);
  for (int i = 0; i < 441; ++i) block[i] = 0.001f * i;
  stripe->Store(441, block.data(), 441);
  stripe->AddMark(3, 55.0f);
  // Stores past the end (index Count() is still inside) are cut.
  const float tail[3] = {0.5f, 0.6f, 0.7f};
  stripe->Store(881, tail, 3);
  // Drawing sees nothing new until the display lock's holder refreshes the copy.
  EXPECT_EQ(Display(*stripe), std::vector<float>(883, 0.0f));

  stripe->RefreshDisplayCopy();
  const std::vector<float> values = stripe->Copy();
  EXPECT_EQ(Display(*stripe), values);
  EXPECT_FLOAT_EQ(values[3], 55.0f);
  EXPECT_FLOAT_EQ(values[441 + 100], 0.1f);
  EXPECT_FLOAT_EQ(values[881], 0.5f);
  EXPECT_FLOAT_EQ(values[882], 0.6f);
  EXPECT_FLOAT_EQ(stripe->Get(882), 0.6f);
}

TEST(QZDeckStripe, MarksAddedFromManyThreadsAreAllKept) {
  auto stripe = MakeStripe(100);
  ASSERT_NE(stripe, nullptr);
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&stripe, t] {
      for (int i = 0; i < 1000; ++i) {
        stripe->AddMark(7, 1.0f);
        stripe->AddMark(10 + t, 1.0f);
      }
    });
  }
  // The interface thread refreshes its copy meanwhile.
  for (int i = 0; i < 200; ++i) stripe->RefreshDisplayCopy();
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(stripe->Get(7), 4000.0f);
  for (int t = 0; t < 4; ++t) EXPECT_EQ(stripe->Get(10 + t), 1000.0f) << t;
  stripe->RefreshDisplayCopy();
  EXPECT_EQ(Display(*stripe), stripe->Copy());
}

// The analysis marks beats in a copy while the audio thread may add the mark of a missed
// beat to the stripe itself: both marks stay.
TEST(QZDeckStripe, MergingAnAnalysedCopyKeepsMarksAddedMeanwhile) {
  auto stripe = MakeStripe(50);
  ASSERT_NE(stripe, nullptr);
  std::vector<float> levels(51);
  for (int i = 0; i <= 50; ++i) levels[i] = 0.01f * i;
  stripe->Store(0, levels.data(), 51);

  const std::vector<float> before = stripe->Copy();
  std::vector<float> analysed = before;
  analysed[5] += 65.0f;
  analysed[20] += 75.0f;
  stripe->AddMark(5, 55.0f);   // the same value the analysis marked
  stripe->AddMark(30, 55.0f);  // a value the analysis left alone
  stripe->MergeChanges(before, analysed);

  EXPECT_FLOAT_EQ(stripe->Get(5), 0.05f + 65.0f + 55.0f);
  EXPECT_EQ(stripe->Get(20), analysed[20]);  // exactly what the analysis made
  EXPECT_FLOAT_EQ(stripe->Get(30), 0.30f + 55.0f);
  for (int i : {0, 4, 6, 19, 21, 50}) EXPECT_EQ(stripe->Get(i), levels[i]) << i;
  stripe->RefreshDisplayCopy();
  EXPECT_EQ(Display(*stripe), stripe->Copy());
}
