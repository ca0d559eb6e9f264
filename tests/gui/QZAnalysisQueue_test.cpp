// The queue that carries finished background analyses to the main thread.
#include "gui/QZAnalysisQueue.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/QZPointerList.h"

namespace {

class AnalysisQueue : public ::testing::Test {
 protected:
  void SetUp() override {
    analyzeFifoListDone = new CQZPointerList(1);
    theBackgroundProcessingAnalyzeSignal = 0;
  }
  void TearDown() override {
    Take();
    delete analyzeFifoListDone;
    analyzeFifoListDone = nullptr;
    theBackgroundProcessingAnalyzeSignal = 0;
  }
  std::vector<TAnalysisResult> Take() {
    std::vector<TAnalysisResult> out;
    if (!analyzeFifoListDone) return out;
    void* ptr;
    int a, b;
    while (analyzeFifoListDone->GetElement(0, ptr, a, b)) {
      out.push_back(*static_cast<TAnalysisResult*>(ptr));
      delete static_cast<TAnalysisResult*>(ptr);
      analyzeFifoListDone->RemoveElement(0);
    }
    return out;
  }
};

TEST_F(AnalysisQueue, ResultsQueueInOrderAsCopies) {
  wxString name = "a.mp3";
  wxString path = "/music/a.mp3";
  char key[8] = "Am";
  FAnalyzeSongAddToDoneList(name, path, 128.5f, 200000, -1, key);
  EXPECT_EQ(theBackgroundProcessingAnalyzeSignal.load(), 1);
  // The caller's texts may change at once: the queue holds its own copies.
  name = "b.wav";
  path = "/music/b.wav";
  key[0] = 'C';
  key[1] = '\0';
  FAnalyzeSongAddToDoneList(name, path, 0.0f, 5000, 1, key);
  name = "damaged";

  const std::vector<TAnalysisResult> r = Take();
  ASSERT_EQ(r.size(), 2u);
  EXPECT_EQ(r[0].name, "a.mp3");
  EXPECT_EQ(r[0].path, "/music/a.mp3");
  EXPECT_EQ(r[0].bpm, 128.5f);
  EXPECT_EQ(r[0].duration, 200000);
  EXPECT_EQ(r[0].played, -1);
  EXPECT_STREQ(r[0].key, "Am");
  EXPECT_EQ(r[1].name, "b.wav");
  EXPECT_EQ(r[1].played, 1);
  EXPECT_STREQ(r[1].key, "C");
}

TEST_F(AnalysisQueue, KeyNamesAreBoundedToSevenCharacters) {
  wxString name = "x";
  wxString path = "/x";
  struct Case {
    const char* key;
    const char* stored;
  };
  const Case cases[] = {
      {"G#m/Abm", "G#m/Abm"},        // the longest real name fits exactly
      {"G#m/Abm-extra", "G#m/Abm"},  // longer texts are cut
      {"abcdef\xc3\xa9", "abcdef"},  // never inside a UTF-8 character
      {nullptr, ""},
  };
  for (const Case& c : cases) {
    FAnalyzeSongAddToDoneList(name, path, 1.0f, 1, -1, const_cast<char*>(c.key));
    const std::vector<TAnalysisResult> r = Take();
    ASSERT_EQ(r.size(), 1u);
    EXPECT_STREQ(r[0].key, c.stored) << (c.key ? c.key : "null");
  }
}

TEST_F(AnalysisQueue, NothingIsQueuedWithoutTheQueue) {
  delete analyzeFifoListDone;
  analyzeFifoListDone = nullptr;
  wxString name = "a.mp3";
  wxString path = "/music/a.mp3";
  FAnalyzeSongAddToDoneList(name, path, 120.0f, 1000, -1, nullptr);
  EXPECT_EQ(theBackgroundProcessingAnalyzeSignal.load(), 0);
}

}  // namespace
