// The background analysis of queued songs: the queue of paths, the steps of the analysis
// thread with the real batch analyser, and the results carried to the main thread.
#include "gui/QZAnalysisQueue.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "app/MainFunctions.h"
#include "common/QZActions.h"
#include "common/QZLanguages.h"
#include "common/QZPointerList.h"
#include "dsp/QZAudioDetection.h"
#include "dsp/QZBatchAudioDetection.h"
#include "fixtures/Signals.h"
#include "fixtures/TempDir.h"
#include "dsp/QZDataBase.h"

namespace {

// Sets up only the queue of finished results, with no analyser or database, for tests of the
// function that puts results into it. Queue and signal are globals, so each test starts with a new
// queue and a lowered signal.
class AnalysisQueue : public ::testing::Test {
 protected:
  void SetUp() override {
    analyzeFifoListDone = new CQZPointerList(1);
    theBackgroundProcessingAnalyzeSignal = 0;
  }
  // The queue holds bare pointers, so results still waiting are freed through Take before the
  // queue goes. The pointer is then nulled, because null is how other code recognises a missing
  // queue.
  void TearDown() override {
    Take();
    delete analyzeFifoListDone;
    analyzeFifoListDone = nullptr;
    theBackgroundProcessingAnalyzeSignal = 0;
  }
  // Empties the queue from the front. Index 0 is read each time because the next entry moves up
  // after a removal, and the loop ends when GetElement finds nothing. Each result is copied out
  // before its heap object is deleted.
  std::vector<TAnalysisResult> Take() {
    std::vector<TAnalysisResult> out;
    // A test may have deleted the queue itself, and TearDown still calls this.
    if (!analyzeFifoListDone) return out;
    void* ptr;
    int a, b;
    while (analyzeFifoListDone->GetElement(0, ptr, a, b)) {
      out.push_back(*static_cast<TAnalysisResult*>(ptr));
      // The queue stores void pointers, so the cast is needed for the result's destructor to run
      // and free its strings.
      delete static_cast<TAnalysisResult*>(ptr);
      analyzeFifoListDone->RemoveElement(0);
    }
    return out;
  }
};

// The variables passed in are overwritten after each call. If the queue kept references or the key
// pointer, the first result would show "b.wav" and "C".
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

// The stored key has room for seven bytes and a terminator. "abcdef" followed by a two-byte
// character is eight bytes long; cutting at seven would leave half a character, so the cut falls
// back to six. A null key is stored as an empty text.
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
    // The cast only satisfies the parameter type: these are literals, so the function must not
    // write to them.
    FAnalyzeSongAddToDoneList(name, path, 1.0f, 1, -1, const_cast<char*>(c.key));
    const std::vector<TAnalysisResult> r = Take();
    ASSERT_EQ(r.size(), 1u);
    EXPECT_STREQ(r[0].key, c.stored) << (c.key ? c.key : "null");
  }
}

// Without a queue the signal has to stay down too, or the main thread would be told of a result
// that does not exist.
TEST_F(AnalysisQueue, NothingIsQueuedWithoutTheQueue) {
  delete analyzeFifoListDone;
  analyzeFifoListDone = nullptr;
  wxString name = "a.mp3";
  wxString path = "/music/a.mp3";
  FAnalyzeSongAddToDoneList(name, path, 120.0f, 1000, -1, nullptr);
  EXPECT_EQ(theBackgroundProcessingAnalyzeSignal.load(), 0);
}

// ---- Analysis steps ----------------------------------------------------------------------

wxString W(const std::string& utf8) {
  return wxString::FromUTF8(utf8.c_str());
}

std::string U(const wxString& text) {
  return std::string(text.utf8_str());
}

// The applier is a plain function without access to the fixture, so the records live in a static
// that is built on first use. It outlives each test, which is why SetUp clears it.
std::vector<TAnalysisResult>& Applied() {
  static std::vector<TAnalysisResult> applied;
  return applied;
}

void RecordApplied(TAnalysisResult& result) {
  Applied().push_back(result);
}

// Real files, a song database, a stripe folder and the real batch analyser; the applier
// records what the main thread applies.
class AnalysisSteps : public ::testing::Test {
 protected:
  // The queues are created before the analyser, whose callback puts its results into them. Globals
  // that may hold values from elsewhere, the stripe folder and the status text, are saved first.
  void SetUp() override {
    InitSongDatabase(W(dir.file("no-db.twx")));
    savedStripesDir = theStripesDir;
    std::filesystem::create_directories(dir.file("Stripes"));
    theStripesDir = W(dir.file("Stripes") + "/");
    InitAnalysisQueues();
    batchAudioDetection = new QZBatchAudioDetection(FAnalyzeSongAddToDoneList);
    textId = GetTextIndex("txt_analyzing");
    // The id is used as an index just below, so the test stops here if the text is unknown.
    ASSERT_GT(textId, 0);
    savedText = CSTRING_TEXTS[textId];
    CSTRING_TEXTS[textId] = "Analysing";
    Applied().clear();
    theAnalysisResultApplier = RecordApplied;
    SetBackgroundProcessingMessage(wxString());
    // Lowered after the text is set, because changing the text can raise this signal.
    theBackgroundProcessingMessageSignal = 0;
  }
  // The analyser goes before the queues its callback writes to. The database is closed last.
  void TearDown() override {
    theAnalysisResultApplier = nullptr;
    CSTRING_TEXTS[textId] = savedText;
    delete batchAudioDetection;
    batchAudioDetection = nullptr;
    DeinitAnalysisQueues();
    SetBackgroundProcessingMessage(wxString());
    theBackgroundProcessingMessageSignal = 0;
    theStripesDir = savedStripesDir;
    DeinitSongDatabase(W(dir.file("no-db.twx")));
  }

  // A short tone (too short for a tempo) of the given length.
  std::string Track(const std::string& name, double seconds) {
    const std::string path = dir.file(name);
    // EXPECT is used because ASSERT returns without a value and so cannot stand in a function that
    // returns a string.
    EXPECT_TRUE(kova::test::WriteWav(path, kova::test::MakeSine(441.0, seconds)));
    return path;
  }
  std::string StripeOf(const std::string& path) { return GetStripeFilePath(path); }
  // The database and the stripe cache know the file as analysed at bpm.
  void MarkAnalysed(const std::string& path, float bpm, bool withStripe) {
    TQZDatabaseItem item;
    ResetDatabaseItem(item);
    // The database knows songs by bare file name, so the folder is cut off: "/tmp/a.wav" is stored
    // as "a.wav".
    item.name = W(path.substr(path.find_last_of('/') + 1));
    item.bpm = bpm;
    // A made-up duration that matches none of the test tracks: if it is still there afterwards,
    // the file was not analysed again.
    item.duration = 1234;
    ASSERT_EQ(AddOrUpdateSongInDatabase(item), 1);
    if (withStripe) {
      const std::vector<float> stripe(441, 0.25f);
      ASSERT_EQ(WriteStripeFile(StripeOf(path), stripe.data(), 441), 1);
    }
  }
  // Gives -1 for a missing queue, so it cannot be mistaken for an empty one.
  static int Waiting(CQZPointerList* queue) { return queue ? queue->GetCount() : -1; }
  // One display tick as it handles the analysis signal.
  static bool Tick() {
    // exchange reads and lowers the signal in one step, so a result announced in between is not
    // lost. It has to happen before the processing call, which may raise the signal again for
    // results still waiting.
    if (!theBackgroundProcessingAnalyzeSignal.exchange(0)) return false;
    FAnalyzeSongProcessDoneList1Item();
    return true;
  }

  kova::test::TempDir dir;
  wxString savedStripesDir;
  wxString savedText;
  int textId = 0;
};

// A file is left alone only if it has a tempo above 10 BPM and a stripe file. So 10.0 needs
// analysis and 10.5 does not, and 120 without a stripe does. A missing file is refused, except for
// a path in the audio-CD form.
TEST_F(AnalysisSteps, WhichFilesNeedAnalysis) {
  const std::string fresh = Track("fresh.wav", 0.5);
  const std::string done = Track("done.wav", 0.5);
  const std::string noStripe = Track("nostripe.wav", 0.5);
  const std::string slow = Track("slow.wav", 0.5);
  const std::string barely = Track("barely.wav", 0.5);
  MarkAnalysed(done, 120.0f, true);
  MarkAnalysed(noStripe, 120.0f, false);
  MarkAnalysed(slow, 10.0f, true);  // 10 BPM or less is no tempo
  MarkAnalysed(barely, 10.5f, true);
  struct Case {
    std::string path;
    bool needed;
  };
  const Case cases[] = {
      {fresh, true},
      {done, false},
      {noStripe, true},
      {slow, true},
      {barely, false},
      {dir.file("missing.wav"), false},
      {"/cd/Track 01.cda$", true},  // audio-CD tracks need not exist
  };
  for (const Case& c : cases) EXPECT_EQ(IsFileOkToBeAnalyzed(W(c.path)), c.needed) << c.path;
}

// One step passes over "a" and "b" and analyses "c". The status says 3 because it counts what was
// waiting when the step began, files passed over included.
TEST_F(AnalysisSteps, OfThreeQueuedFilesOnlyTheOneThatNeedsItIsAnalysed) {
  const std::string a = Track("a.wav", 1.0);
  const std::string b = Track("b.wav", 1.0);
  const std::string c = Track("c.wav", 2.0);
  MarkAnalysed(a, 120.0f, true);
  MarkAnalysed(b, 128.0f, true);
  for (const std::string& path : {a, b, c}) ASSERT_EQ(FAnalyzeSongQueuePath(W(path)), 1);

  // Called directly, the thread function does one step and returns, so the test needs no second
  // thread and no waiting.
  analyze_thread_function(nullptr);
  EXPECT_EQ(Waiting(analyzeFifoListNext), 0);
  EXPECT_EQ(U(GetBackgroundProcessingMessage()), "Analysing c.wav [ 3 ]");
  // Reads and lowers the signal, so that the check after the idle step sees a new raise and not
  // this one.
  EXPECT_EQ(theBackgroundProcessingMessageSignal.exchange(0), 1);

  ASSERT_EQ(Waiting(analyzeFifoListDone), 1);
  EXPECT_EQ(theBackgroundProcessingAnalyzeSignal.load(), 1);
  EXPECT_TRUE(Tick());
  ASSERT_EQ(Applied().size(), 1u);
  EXPECT_EQ(U(Applied()[0].name), "c.wav");
  EXPECT_EQ(U(Applied()[0].path), c);
  EXPECT_EQ(Applied()[0].duration, 2000);
  EXPECT_EQ(Applied()[0].played, -1);
  EXPECT_EQ(Applied()[0].bpm, 0.0f);  // too short for a tempo
  EXPECT_EQ(Waiting(analyzeFifoListDone), 0);
  // Stays down after the tick, since no further result is waiting.
  EXPECT_EQ(theBackgroundProcessingAnalyzeSignal.load(), 0);

  // The analysed file went to the database and the stripe cache; the others stayed.
  TQZDatabaseItem item;
  ASSERT_EQ(FindSongInDatabase("c.wav", item), 1);
  EXPECT_EQ(item.duration, 2000);
  std::vector<float> stripe(2 * 441);
  EXPECT_EQ(ReadStripeFile(StripeOf(c), stripe.data(), 2 * 441), StripeReadResult::kOk);
  ASSERT_EQ(FindSongInDatabase("a.wav", item), 1);
  // The planted 1234 is still there, although the track is one second long: the file was not
  // analysed.
  EXPECT_EQ(item.duration, 1234);
  ASSERT_EQ(FindSongInDatabase("b.wav", item), 1);
  EXPECT_EQ(item.bpm, 128.0f);

  // The first idle step empties the status text; later idle steps change nothing.
  analyze_thread_function(nullptr);
  EXPECT_EQ(U(GetBackgroundProcessingMessage()), "");
  EXPECT_EQ(theBackgroundProcessingMessageSignal.exchange(0), 1);
  analyze_thread_function(nullptr);
  EXPECT_EQ(theBackgroundProcessingMessageSignal.load(), 0);
  EXPECT_EQ(Waiting(analyzeFifoListDone), 0);
}

// The signal is a flag, not a counter: three finished files leave it at 1. Each processing call
// therefore has to raise it again while results remain, or the later ones would be stranded.
TEST_F(AnalysisSteps, EveryResultIsAppliedOnePerTick) {
  const std::vector<std::string> tracks = {Track("x.wav", 1.0), Track("y.wav", 1.5),
                                           Track("z.wav", 0.5)};
  for (const std::string& path : tracks) ASSERT_EQ(FAnalyzeSongQueuePath(W(path)), 1);
  // One file per step; the count is what was waiting when the step began.
  const char* const status[] = {"Analysing x.wav [ 3 ]", "Analysing y.wav [ 2 ]",
                                "Analysing z.wav [ 1 ]"};
  for (const char* expected : status) {
    analyze_thread_function(nullptr);
    EXPECT_EQ(U(GetBackgroundProcessingMessage()), expected);
  }
  ASSERT_EQ(Waiting(analyzeFifoListDone), 3);

  // Three results wait behind one raised signal: each tick applies one.
  int ticks = 0;
  while (Tick()) ++ticks;
  // Would be 1 if the signal were not raised again after each result.
  EXPECT_EQ(ticks, 3);
  ASSERT_EQ(Applied().size(), 3u);
  // The lengths of 1.0, 1.5 and 0.5 seconds in milliseconds; being different, they also show that
  // the order was kept.
  const int durations[] = {1000, 1500, 500};
  for (size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(U(Applied()[i].path), tracks[i]);
    EXPECT_EQ(Applied()[i].duration, durations[i]);
  }
  EXPECT_EQ(Waiting(analyzeFifoListDone), 0);

  // Without a tempo above 10 BPM the file is analysed again each time it is queued.
  ASSERT_EQ(FAnalyzeSongQueuePath(W(tracks[0])), 1);
  analyze_thread_function(nullptr);
  EXPECT_EQ(U(GetBackgroundProcessingMessage()), "Analysing x.wav [ 1 ]");
  EXPECT_TRUE(Tick());
  EXPECT_EQ(Applied().size(), 4u);
}

// Four entries are queued. The first step drops the null entry and the missing file, analyses
// "good.wav" and stops, leaving one entry; the status still says 4. The second step finds only
// "later.wav", which was never written, and drops it.
TEST_F(AnalysisSteps, EntriesWithoutAFileAreDroppedInTheSameStep) {
  const std::string good = Track("good.wav", 0.5);
  ASSERT_EQ(analyzeFifoListNext->InsertElement(nullptr, 0, 0, -1), 1);
  ASSERT_EQ(FAnalyzeSongQueuePath(W(dir.file("missing.wav"))), 1);
  ASSERT_EQ(FAnalyzeSongQueuePath(W(good)), 1);
  ASSERT_EQ(FAnalyzeSongQueuePath(W(dir.file("later.wav"))), 1);
  analyze_thread_function(nullptr);
  EXPECT_EQ(U(GetBackgroundProcessingMessage()), "Analysing good.wav [ 4 ]");
  EXPECT_EQ(Waiting(analyzeFifoListNext), 1);
  EXPECT_EQ(Waiting(analyzeFifoListDone), 1);

  // A queue of files that need nothing runs empty without touching the status text.
  analyze_thread_function(nullptr);
  EXPECT_EQ(Waiting(analyzeFifoListNext), 0);
  EXPECT_EQ(U(GetBackgroundProcessingMessage()), "Analysing good.wav [ 4 ]");
  // This is still the result of the first step; the second added none.
  EXPECT_EQ(Waiting(analyzeFifoListDone), 1);
}

// Without an applier a tick still takes the result off the queue, so results do not pile up.
TEST_F(AnalysisSteps, ResultsAreDroppedWhenNothingAppliesThem) {
  theAnalysisResultApplier = nullptr;
  ASSERT_EQ(FAnalyzeSongQueuePath(W(Track("t.wav", 0.5))), 1);
  analyze_thread_function(nullptr);
  ASSERT_EQ(Waiting(analyzeFifoListDone), 1);
  EXPECT_TRUE(Tick());
  EXPECT_EQ(Waiting(analyzeFifoListDone), 0);
  EXPECT_TRUE(Applied().empty());
}

// Without an analyser a step leaves the queued path in place for later. Without queues, a new path
// is refused with 0 and both processing calls return without effect.
TEST_F(AnalysisSteps, NothingHappensWithoutQueuesOrAnalyser) {
  const std::string track = Track("t.wav", 0.5);
  QZBatchAudioDetection* analyser = batchAudioDetection;
  batchAudioDetection = nullptr;
  ASSERT_EQ(FAnalyzeSongQueuePath(W(track)), 1);
  analyze_thread_function(nullptr);
  EXPECT_EQ(Waiting(analyzeFifoListNext), 1);
  // Put back so that TearDown deletes it.
  batchAudioDetection = analyser;

  // TearDown makes this call a second time, so it has to cope with queues that are already gone.
  DeinitAnalysisQueues();
  EXPECT_EQ(FAnalyzeSongQueuePath(W(track)), 0);
  analyze_thread_function(nullptr);
  FAnalyzeSongProcessDoneList1Item();
  EXPECT_EQ(U(GetBackgroundProcessingMessage()), "");
  EXPECT_TRUE(Applied().empty());
}

}  // namespace
