// The background analysis job over a folder of generated tracks: the song
// database, the stripe cache and the result queue it fills, and the files it
// leaves alone.
#include "dsp/QZBatchAudioDetection.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "app/MainFunctions.h"
#include "codecs/QZCodecs.h"
#include "common/QZPointerList.h"
#include "dsp/QZAudioDetection.h"
#include "dsp/QZAudioDetectionOndrel.h"
#include "dsp/QZPerceptualGain.h"
#include "fixtures/Signals.h"
#include "fixtures/TempDir.h"
#include "gui/QZAnalysisQueue.h"
#include "dsp/QZDataBase.h"
#include "fixtures/CaptureStdout.h"

namespace {

namespace fs = std::filesystem;
using kova::test::MakeClickTrack;
using kova::test::MakeNoise;
using kova::test::MakeSine;
using kova::test::ReadFileBytes;
using kova::test::Signal;
using kova::test::TempDir;
using kova::test::WriteSparseWav;

wxString W(const std::string& s) {
  return wxString::FromUTF8(s.c_str());
}

using kova::test::StdoutOf;

// The 16-bit samples of a WAV file written by WriteWav (PCM, one "data" chunk).
std::vector<short> WavSamples(const std::string& path) {
  const std::string bytes = ReadFileBytes(path);
  size_t pos = 12;
  while (pos + 8 <= bytes.size()) {
    uint32_t size;
    memcpy(&size, bytes.data() + pos + 4, 4);
    if (bytes.compare(pos, 4, "data") == 0) {
      std::vector<short> out(std::min<size_t>(size, bytes.size() - pos - 8) / 2);
      memcpy(out.data(), bytes.data() + pos + 8, out.size() * 2);
      return out;
    }
    pos += 8 + size + (size & 1);
  }
  return {};
}

// What a track analyser finds in a stereo 16-bit track fed to it directly. The
// analyser's filters carry their state from one track to the next, so a
// reference for a job that analysed other files first is an analyser that saw
// the same files.
struct Direct {
  std::vector<float> stripe;
  float bpm;
  float gain;
};
Direct AnalyseDirectly(std::vector<short> pcm, QZAudioDetectionOndrel& analyser) {
  const int frames = static_cast<int>(pcm.size() / 2);
  const int count = StripeCountForFrames(frames);
  Direct d;
  d.stripe.assign(static_cast<size_t>(count) + 1, 0.0f);
  analyser.setMarkValues(55, 65);
  analyser.resetAndStartProcessing(frames, 0);
  for (int b = 0; b * 44100 < frames; ++b) {
    analyser.process(pcm.data() + static_cast<size_t>(b) * 88200,
                     std::min(44100, frames - b * 44100), 2, d.stripe.data() + b * 441, 0);
  }
  analyser.detectAudioFeatures(d.stripe.data(), count);
  d.stripe.resize(static_cast<size_t>(count));
  d.bpm = analyser.getAverageBPM();
  d.gain = analyser.getAutoGain();
  return d;
}
Direct AnalyseDirectly(std::vector<short> pcm) {
  QZAudioDetectionOndrel analyser;
  return AnalyseDirectly(std::move(pcm), analyser);
}

std::vector<float> StripeFileValues(const std::string& path) {
  const std::string bytes = ReadFileBytes(path);
  std::vector<float> v(bytes.size() / sizeof(float));
  if (!v.empty()) memcpy(v.data(), bytes.data(), v.size() * sizeof(float));
  return v;
}

class BatchAnalysis : public ::testing::Test {
 protected:
  void SetUp() override {
    savedStripes_ = theStripesDir;
    theStripesDir = W(stripes_.path() + "/");
    InitSongDatabase(W(data_.file("db.twx")));
    analyzeFifoListDone = new CQZPointerList(1);
    theBackgroundProcessingAnalyzeSignal = 0;
  }
  void TearDown() override {
    TakeResults();
    delete analyzeFifoListDone;
    analyzeFifoListDone = nullptr;
    DeinitSongDatabase(W(data_.file("db.twx")));
    theStripesDir = savedStripes_;
  }

  // Takes every queued result off the queue.
  std::vector<TAnalysisResult> TakeResults() {
    std::vector<TAnalysisResult> out;
    if (!analyzeFifoListDone) return out;
    void* ptr;
    int a, b;
    while (analyzeFifoListDone->GetElement(0, ptr, a, b)) {
      TAnalysisResult* r = static_cast<TAnalysisResult*>(ptr);
      out.push_back(*r);
      delete r;
      analyzeFifoListDone->RemoveElement(0);
    }
    return out;
  }

  std::string AddTrack(const std::string& name, const Signal& s) {
    const std::string path = music_.file(name);
    EXPECT_TRUE(kova::test::WriteWav(path, s));
    return path;
  }

  size_t StripeFileCount() {
    size_t n = 0;
    for (const auto& e : fs::directory_iterator(stripes_.path())) n += e.is_regular_file();
    return n;
  }

  TempDir music_;
  TempDir stripes_;
  TempDir data_;
  wxString savedStripes_;
  QZBatchAudioDetection job_{FAnalyzeSongAddToDoneList};
};

TEST_F(BatchAnalysis, FolderOfTracksFillsTheDatabaseTheStripeCacheAndTheQueue) {
  struct Track {
    const char* name;
    Signal signal;
    float bpm;         // 0: none expected (shorter than ten seconds)
    int stripeValues;  // 441 per started second
    bool gain;         // long enough for a loudness measurement
  };
  // The tempo search needs one whole 10-second window of onsets: 19 seconds.
  const std::vector<Track> tracks = {
      {"a 120.wav", MakeClickTrack(120, 20.0, 0.05), 120.0f, 20 * 441, true},
      {"b 128.wav", MakeClickTrack(128, 21.5, 0.05), 128.0f, 22 * 441, true},
      {"c short.wav", MakeClickTrack(120, 5.0, 0.05), 0.0f, 2205, true},
      // 1000 frames: less than one 50 ms loudness block.
      {"d tiny.wav", MakeNoise(1000.0 / 44100.0, 0.5), 0.0f, 441, false},
  };
  for (const Track& t : tracks) AddTrack(t.name, t.signal);

  // The folder in name order, as the library queues it.
  std::vector<std::string> paths;
  for (const auto& e : fs::directory_iterator(music_.path())) paths.push_back(e.path().string());
  std::sort(paths.begin(), paths.end());
  ASSERT_EQ(paths.size(), tracks.size());
  for (const std::string& p : paths) job_.analyzeFileAndUpdateDatabase(W(p));

  EXPECT_EQ(theBackgroundProcessingAnalyzeSignal.load(), 1);
  const std::vector<TAnalysisResult> results = TakeResults();
  ASSERT_EQ(results.size(), tracks.size());
  EXPECT_EQ(StripeFileCount(), tracks.size());

  QZAudioDetectionOndrel reference;
  for (size_t i = 0; i < tracks.size(); ++i) {
    const Track& t = tracks[i];
    SCOPED_TRACE(t.name);
    const std::string path = music_.file(t.name);
    const int frames = t.signal.frames();
    const int durationMs = static_cast<int>(std::lrint(frames / 44.1));
    const Direct direct = AnalyseDirectly(WavSamples(path), reference);

    TQZDatabaseItem item;
    ASSERT_EQ(FindSongInDatabase(W(t.name), item), 1);
    EXPECT_EQ(item.name, W(t.name));
    if (t.bpm > 0) {
      EXPECT_NEAR(item.bpm, t.bpm, 0.5f);
    } else {
      EXPECT_EQ(item.bpm, 0.0f);
    }
    EXPECT_EQ(item.duration, durationMs);
    EXPECT_EQ(item.pitch_key, 0) << "the batch analysis finds no key";
    EXPECT_EQ(item.pgain_present, t.gain ? 1 : 0);
    if (t.gain) {
      EXPECT_TRUE(IsMeasuredGain(direct.gain));
      EXPECT_NEAR(item.pgain, direct.gain, 0.01f);
    } else {
      EXPECT_FALSE(IsMeasuredGain(direct.gain));
      EXPECT_EQ(item.pgain, 0.0f);
    }
    // A new record: nothing but the analysis in it.
    EXPECT_EQ(item.cue_in, 0);
    EXPECT_EQ(item.cues[0], 0);
    EXPECT_EQ(item.loops[4].out, -1);

    // The stripe file holds the whole track's stripe with its beat marks.
    const std::vector<float> stripe = StripeFileValues(stripes_.file(std::string(t.name) + ".tw2"));
    ASSERT_EQ(static_cast<int>(stripe.size()), t.stripeValues);
    ASSERT_EQ(stripe.size(), direct.stripe.size());
    EXPECT_EQ(memcmp(stripe.data(), direct.stripe.data(), stripe.size() * sizeof(float)), 0);
    const long marks = std::count_if(stripe.begin(), stripe.end(), [](float v) { return v > 50; });
    if (t.bpm > 0) {
      EXPECT_GE(marks, static_cast<long>(t.bpm * frames / 44100.0 / 60.0 * 0.7));
    } else {
      EXPECT_EQ(marks, 0);
    }

    // The queued result, in the order of analysis.
    const TAnalysisResult& r = results[i];
    EXPECT_EQ(r.name, W(t.name));
    EXPECT_EQ(r.path, W(path));
    EXPECT_EQ(r.bpm, item.bpm);
    EXPECT_EQ(r.duration, durationMs);
    EXPECT_EQ(r.played, -1);
    EXPECT_STREQ(r.key, "");
  }
}

TEST_F(BatchAnalysis, AnExistingRecordKeepsItsCuesLoopsAndEq) {
  const std::string path = AddTrack("keep.wav", MakeClickTrack(120, 20.0, 0.05));
  TQZDatabaseItem old;
  ResetDatabaseItem(old);
  old.name = L"keep.wav";
  old.duration = 1234;
  old.pitch_key = 7;
  old.bpm = 99.0f;
  old.pgain = -3.5f;
  old.pgain_present = 1;
  old.eql = 0.25f;
  old.eqm = 0.5f;
  old.eqh = 0.75f;
  old.currentcue = 3;
  for (int i = 0; i < kDatabaseCueCount; ++i) old.cues[i] = 1000 * (i + 1);
  old.cue_in = 4410;
  old.cue_out = 441000;
  for (int i = 0; i < kDatabaseLoopCount; ++i) old.loops[i] = {100 * i, 100 * i + 50};
  ASSERT_EQ(AddOrUpdateSongInDatabase(old), 1);

  job_.analyzeFileAndUpdateDatabase(W(path));

  TQZDatabaseItem item;
  ASSERT_EQ(FindSongInDatabase("keep.wav", item), 1);
  EXPECT_NEAR(item.bpm, 120.0f, 0.5f);
  EXPECT_EQ(item.duration, 20000);
  EXPECT_EQ(item.pitch_key, 0);
  EXPECT_EQ(item.pgain_present, 1);
  EXPECT_NEAR(item.pgain, AnalyseDirectly(WavSamples(path)).gain, 0.01f);
  EXPECT_NE(item.pgain, old.pgain);
  EXPECT_EQ(item.eql, old.eql);
  EXPECT_EQ(item.eqm, old.eqm);
  EXPECT_EQ(item.eqh, old.eqh);
  EXPECT_EQ(item.currentcue, old.currentcue);
  for (int i = 0; i < kDatabaseCueCount; ++i) EXPECT_EQ(item.cues[i], old.cues[i]) << i;
  EXPECT_EQ(item.cue_in, old.cue_in);
  EXPECT_EQ(item.cue_out, old.cue_out);
  for (int i = 0; i < kDatabaseLoopCount; ++i) {
    EXPECT_EQ(item.loops[i].in, old.loops[i].in) << i;
    EXPECT_EQ(item.loops[i].out, old.loops[i].out) << i;
  }
}

TEST_F(BatchAnalysis, FilesItCannotOrMustNotAnalyseAreLeftAlone) {
  // 1201 seconds is too long, whatever the content.
  ASSERT_TRUE(WriteSparseWav(music_.file("long.wav"), 1201u * 44100u));
  // A header without frames, a file that is no audio, a file that is not there.
  ASSERT_TRUE(WriteSparseWav(music_.file("empty.wav"), 0));
  music_.write("junk.mp3", std::string(5000, 'x'));
  const std::vector<std::string> names = {"long.wav", "empty.wav", "junk.mp3", "missing.wav"};
  {
    // The long file reads: only its length keeps it out.
    CMasterCodec codec(kCodecOwnerAnalysis);
    TDSPAudioFormat format = {44100, 2, 32, 32, 0, 0};
    ASSERT_EQ(codec.Open(W(music_.file("long.wav")), &format, 0, 88200), 1);
    EXPECT_EQ(format.totalFrames, kBatchAnalysisFrameLimit);
  }

  // An existing record of one of them stays as it was.
  TQZDatabaseItem old;
  ResetDatabaseItem(old);
  old.name = L"long.wav";
  old.bpm = 100.0f;
  old.duration = 5;
  ASSERT_EQ(AddOrUpdateSongInDatabase(old), 1);

  for (const std::string& n : names) job_.analyzeFileAndUpdateDatabase(W(music_.file(n)));

  EXPECT_TRUE(TakeResults().empty());
  EXPECT_EQ(theBackgroundProcessingAnalyzeSignal.load(), 0);
  EXPECT_EQ(StripeFileCount(), 0u);
  TQZDatabaseItem item;
  ASSERT_EQ(FindSongInDatabase("long.wav", item), 1);
  EXPECT_EQ(item.bpm, 100.0f);
  EXPECT_EQ(item.duration, 5);
  for (const char* n : {"empty.wav", "junk.mp3", "missing.wav"}) {
    EXPECT_EQ(FindSongInDatabase(W(n), item), 0) << n;
  }

  // The job is still usable afterwards.
  const std::string path = AddTrack("after.wav", MakeClickTrack(120, 2.0, 0.05));
  job_.analyzeFileAndUpdateDatabase(W(path));
  EXPECT_EQ(FindSongInDatabase("after.wav", item), 1);
  EXPECT_EQ(item.duration, 2000);
}

TEST_F(BatchAnalysis, AnUnwritableStripeFolderStillUpdatesTheDatabase) {
  const std::string path = AddTrack("song.wav", MakeClickTrack(125, 20.0, 0.05));
  // A "folder" below a regular file: no write there succeeds, not even as root.
  const std::string blocker = data_.write("blocker", "a file, not a folder");
  struct Case {
    const char* label;
    std::string stripes;
  };
  const Case cases[] = {{"below a file", blocker + "/Stripes/"},
                        {"the folder is a file", blocker},
                        {"no Stripes folder set up", ""}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    ClearDatabase();
    theStripesDir = W(c.stripes);
    const std::string out = StdoutOf([&] { job_.analyzeFileAndUpdateDatabase(W(path)); });
    EXPECT_NE(out.find("can not write stripe"), std::string::npos) << out;
    TQZDatabaseItem item;
    ASSERT_EQ(FindSongInDatabase("song.wav", item), 1);
    EXPECT_NEAR(item.bpm, 125.0f, 0.5f);
    EXPECT_EQ(item.duration, 20000);
    EXPECT_EQ(item.pgain_present, 1);
    EXPECT_EQ(TakeResults().size(), 1u);
  }
  EXPECT_EQ(ReadFileBytes(blocker), "a file, not a folder");

  // Without a result queue the database and the stripe are still written.
  delete analyzeFifoListDone;
  analyzeFifoListDone = nullptr;
  theStripesDir = W(stripes_.path());
  ClearDatabase();
  job_.analyzeFileAndUpdateDatabase(W(path));
  TQZDatabaseItem item;
  EXPECT_EQ(FindSongInDatabase("song.wav", item), 1);
  EXPECT_EQ(StripeFileValues(stripes_.file("song.wav.tw2")).size(), 20u * 441u);
}

TEST_F(BatchAnalysis, ALastBlockShorterThanTheSmallestReadStillReachesTheStripe) {
  // One second of silence, then 200 frames of a 170 Hz tone (inside the stripe's
  // band): the stripe's two values for those frames carry it.
  Signal s = MakeSine(170.0, (44100 + 200) / 44100.0, 0.8);
  ASSERT_EQ(s.frames(), 44300);
  std::fill(s.samples.begin(), s.samples.begin() + 44100 * 2, 0.0f);
  const std::string path = AddTrack("tail.wav", s);
  job_.analyzeFileAndUpdateDatabase(W(path));

  const std::vector<float> stripe = StripeFileValues(stripes_.file("tail.wav.tw2"));
  ASSERT_EQ(stripe.size(), 882u);
  for (int i = 0; i < 441; ++i) ASSERT_EQ(stripe[i], 0.0f) << i;
  EXPECT_GT(std::max(std::fabs(stripe[441]), std::fabs(stripe[442])), 1e-3f);
  for (int i = 443; i < 882; ++i) ASSERT_EQ(stripe[i], 0.0f) << i;
  TQZDatabaseItem item;
  ASSERT_EQ(FindSongInDatabase("tail.wav", item), 1);
  EXPECT_EQ(item.duration, 1005);  // 44300 / 44.1 = 1004.54 ms, rounded
}

}  // namespace
