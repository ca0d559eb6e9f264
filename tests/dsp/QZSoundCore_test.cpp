// Deck loading: the load request and its events, blocks, the stripe cache and the song
// record, seeking, streaming of long tracks, and loads and unloads under a running renderer.
#include "dsp/QZSoundCore.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "fixtures/DeckFixture.h"

namespace {

using namespace kova::test;

class DeckLoadingTest : public DeckFixture {
 protected:
  static void Store(TQZDatabaseItem item) { ASSERT_EQ(AddOrUpdateSongInDatabase(item), 1); }
};

std::vector<float> FileFloats(const std::string& path) {
  const std::string bytes = kova::test::ReadFileBytes(path);
  std::vector<float> out(bytes.size() / 4);
  std::memcpy(out.data(), bytes.data(), out.size() * 4);
  return out;
}

TEST_F(DeckLoadingTest, AToneFileBecomesBlocksAStripeAndASongRecord) {
  constexpr int kFrames = 154350;  // 3.5 s: three whole blocks and a half
  const std::string path = WriteTone("tone.wav", kFrames);
  CSoundSource& deck = MakeDeck();
  EXPECT_EQ(deck.GetLength(), 0);
  EXPECT_EQ(deck.GetLoadingProgressPercent(), 0);

  ASSERT_EQ(deck.OpenFileName(W(path), 0, nullptr, 1), 1);
  EXPECT_EQ(deck.eventWord.load(), kDeckEventLoadRequested);
  EXPECT_EQ(deck.IsReady(), 0);
  // Without a track line the deck reads one from the file: no tags, so the title is the
  // file name; the song database does not know the track yet, so it has no duration.
  EXPECT_EQ(deck.listElementValid, 1);
  EXPECT_EQ(deck.listElement.columns[kColumnTitle], W("tone"));
  EXPECT_EQ(deck.listElement.duration, 0);
  EXPECT_EQ(deck.listElement.columns[kColumnFileName], W(path));
  EXPECT_EQ(deck.TakeEventWord(), kDeckEventLoadRequested);
  EXPECT_EQ(deck.eventWord.load(), 0);

  RunDiskStep(deck);
  EXPECT_EQ(deck.TakeEventWord(), kDeckEventLoaded);
  EXPECT_EQ(deck.IsLoaded(), 1);
  EXPECT_EQ(deck.IsReady(), 1);
  EXPECT_EQ(deck.GetLength(), kFrames);
  EXPECT_EQ(deck.GetFileName(), W(path));
  EXPECT_EQ(deck.GetBlockCount(), 4);
  EXPECT_EQ(deck.IsKeptWhole(), 1);
  EXPECT_EQ(deck.GetLoadingProgressPercent(), 100);
  const int expectedFrames[4] = {44100, 44100, 44100, 22050};
  for (int b = 0; b < 4; ++b) {
    EXPECT_EQ(deck.IsBlockDecoded(b), 1) << b;
    EXPECT_EQ(deck.GetBlockFramesRead(b), expectedFrames[b]) << b;
  }
  EXPECT_EQ(deck.IsBlockDecoded(4), 0);
  EXPECT_EQ(deck.GetStripeCount(), 4 * 441);
  EXPECT_EQ(deck.GetBlocksAnalysed(), 4);
  EXPECT_EQ(deck.IsAnalysisDone(), 0);
  EXPECT_EQ(deck.AreStripesFromCache(), 0);
  // No tempo is known before the analysis.
  EXPECT_EQ(deck.GetCurrentBPM(), 0.0f);

  ASSERT_TRUE(WaitForAnalysis(deck));
  EXPECT_EQ(deck.IsStripeComplete(), 1);
  EXPECT_EQ(deck.GetBlocksAnalysed(), 4);
  // A track shorter than ten seconds has no tempo.
  EXPECT_EQ(deck.GetTrackBPM(), 0.0f);
  TQZDatabaseItem analysed;
  deck.GetDatabaseItem(analysed);
  EXPECT_EQ(analysed.pgain_present, 1);
  // A 441 Hz sine at half scale is loud: ReplayGain turns it down by a few dB.
  EXPECT_LT(analysed.pgain, 0.0f);
  EXPECT_GT(analysed.pgain, -20.0f);
  const std::vector<float> stripe = StripeOf(deck);
  ASSERT_EQ(stripe.size(), 4u * 441u);

  // Unloading is a load that fails: the track closes, its stripe and record are stored.
  ASSERT_EQ(deck.OpenFileName(W(tmp_.file("missing.wav")), 0, nullptr, 1), 1);
  EXPECT_EQ(deck.listElementValid, 0);
  EXPECT_EQ(deck.TakeEventWord(), kDeckEventLoadRequested);
  RunDiskStep(deck);
  EXPECT_EQ(deck.TakeEventWord(), kDeckEventLoadFailed);
  EXPECT_EQ(deck.IsLoaded(), 0);
  EXPECT_EQ(deck.GetLength(), 0);
  EXPECT_EQ(deck.GetBlockCount(), 0);
  EXPECT_EQ(deck.GetStripeCount(), 0);
  EXPECT_EQ(deck.GetFileName(), wxString());

  EXPECT_EQ(FileFloats(StripePath("tone.wav")), stripe);
  TQZDatabaseItem stored;
  ASSERT_EQ(FindSongInDatabase(W("tone.wav"), stored), 1);
  EXPECT_EQ(stored.duration, 3500);
  EXPECT_EQ(stored.bpm, 0.0f);
  EXPECT_EQ(stored.pgain_present, 1);
  EXPECT_EQ(stored.pgain, analysed.pgain);
  EXPECT_EQ(stored.currentcue, 0);
  for (int c = 0; c < 10; ++c) EXPECT_EQ(stored.cues[c], 0);
  EXPECT_EQ(stored.cue_in, 0);
  // The mix-out point starts at the track's length.
  EXPECT_EQ(stored.cue_out, kFrames);
  for (int l = 0; l < 5; ++l) {
    EXPECT_EQ(stored.loops[l].in, -1);
    EXPECT_EQ(stored.loops[l].out, -1);
  }
}

TEST_F(DeckLoadingTest, ASecondRequestWhileOneIsPendingIsRefused) {
  const std::string a = WriteTone("a.wav", 44100 * 2);
  const std::string b = WriteTone("b.wav", 44100 * 3);
  CSoundSource& deck = MakeDeck();
  TQZListElement line;
  line.columns[kColumnArtist] = W("Artist");
  line.columns[kColumnFileName] = W(a);
  ASSERT_EQ(deck.OpenFileName(W(a), 0, &line, 0), 1);
  EXPECT_EQ(deck.listElementValid, 1);
  EXPECT_EQ(deck.listElement.columns[kColumnArtist], W("Artist"));
  EXPECT_EQ(deck.OpenFileName(W(b), 1, nullptr, 0), 0);
  EXPECT_EQ(deck.listElement.columns[kColumnArtist], W("Artist"));
  // A seek posted while the load is pending is ignored too.
  deck.SetPosition(1000.0);
  RunDiskStep(deck);
  EXPECT_EQ(deck.GetFileName(), W(a));
  EXPECT_EQ(deck.GetLength(), 88200);
  EXPECT_EQ(deck.GetPosition(), 0.0);
  // The refused request's play-after-load was not taken either.
  EXPECT_EQ(deck.playing.load(), 0);
}

TEST_F(DeckLoadingTest, FilesThatCannotBePlayedFailWithEventFour) {
  struct Case {
    const char* name;
    std::string bytes;  // empty: the file does not exist
  };
  // A WAV header that announces no frames.
  std::string emptyWav = kova::test::ReadFileBytes(WriteTone("one.wav", 1));
  emptyWav.resize(44);
  emptyWav[40] = emptyWav[41] = emptyWav[42] = emptyWav[43] = 0;
  emptyWav[4] = 36;
  emptyWav[5] = emptyWav[6] = emptyWav[7] = 0;
  std::string garbage;
  for (int i = 0; i < 4000; ++i) garbage += "this is not a sound file at all ";
  const Case cases[] = {{"missing.wav", ""}, {"garbage.mp3", garbage}, {"empty.wav", emptyWav}};

  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = c.bytes.empty() ? tmp_.file(c.name) : tmp_.write(c.name, c.bytes);
    CSoundSource& deck = MakeDeck();
    ASSERT_EQ(deck.OpenFileName(W(path), 1, nullptr, 1), 1);
    EXPECT_EQ(deck.TakeEventWord(), kDeckEventLoadRequested);
    RunDiskStep(deck);
    EXPECT_EQ(deck.TakeEventWord(), kDeckEventLoadFailed);
    EXPECT_EQ(deck.IsLoaded(), 0);
    EXPECT_EQ(deck.GetLength(), 0);
    EXPECT_EQ(deck.GetLoadingProgressPercent(), 0);
    EXPECT_EQ(deck.playing.load(), 0);
    std::vector<float> out(2 * 256, 1.0f);
    deck.GetSamples(out.data(), 256);
    for (float v : out) ASSERT_EQ(v, 0.0f);
    // A failed load leaves no record behind.
    TQZDatabaseItem item;
    EXPECT_EQ(FindSongInDatabase(W(c.name), item), 0);
  }
}

TEST_F(DeckLoadingTest, BlocksEndAtWholeSeconds) {
  struct Case {
    int frames;
    int blocks;
    int lastBlockFrames;
  };
  const Case cases[] = {{44100, 1, 44100}, {44101, 2, 1}, {88199, 2, 44099}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.frames);
    const std::string path = WriteTone("t" + std::to_string(c.frames) + ".wav", c.frames, 997.0);
    CSoundSource& deck = MakeDeck();
    deck.AutomaticallyCalculateAutoCUEPointAfterLoading(0);
    Load(deck, path, false);
    EXPECT_EQ(deck.GetLength(), c.frames);
    EXPECT_EQ(deck.GetBlockCount(), c.blocks);
    EXPECT_EQ(deck.GetStripeCount(), 441 * c.blocks);
    EXPECT_EQ(deck.GetBlockFramesRead(c.blocks - 1), c.lastBlockFrames);
    EXPECT_EQ(deck.GetLoadingProgressPercent(), 100);

    // The track's last frame plays as the file holds it (16-bit renderer, no interpolation
    // at whole positions).
    const std::vector<int16_t> samples = WavSamples(path);
    deck.SetPositionAsync(c.frames - 2);
    deck.PlayPause(1);
    short out[2];
    deck.GetSamplesShort(out, 1);
    EXPECT_EQ(out[0], samples[2 * (c.frames - 1)]);
    EXPECT_EQ(out[1], samples[2 * (c.frames - 1) + 1]);
  }
}

TEST_F(DeckLoadingTest, CachedStripeAndStoredCuesAndLoopsAreUsed) {
  constexpr int kFrames = 3 * 44100;
  const std::string path = WriteTone("cached.wav", kFrames);
  TQZDatabaseItem record = Record("cached.wav", 120.0f, 1);
  record.pitch_key = 5;
  record.eql = 1.5f;
  record.eqm = -2.0f;
  record.eqh = 3.0f;
  record.ugain = 2.5f;
  record.ugain_present = 1;
  record.currentcue = 2;
  record.cues[2] = 30000;
  record.cues[7] = 70000;
  record.cue_in = 12345;
  record.cue_out = 100000;
  record.loops[1] = {1000, 50000};
  ASSERT_EQ(AddOrUpdateSongInDatabase(record), 1);
  std::vector<float> cached(3 * 441);
  for (size_t i = 0; i < cached.size(); ++i) cached[i] = 0.001f * static_cast<float>(i);
  cached[100] = 55.25f;  // a beat mark
  kova::test::WriteFloats(StripePath("cached.wav"), cached);

  CSoundSource& deck = MakeDeck();
  Load(deck, path);
  EXPECT_EQ(deck.AreStripesFromCache(), 1);
  EXPECT_EQ(StripeOf(deck), cached);
  EXPECT_EQ(deck.GetTrackBPM(), 120.0f);
  EXPECT_EQ(deck.GetBlocksAnalysed(), 3);
  EXPECT_EQ(deck.IsStripeComplete(), 1);
  EXPECT_EQ(deck.GetCurrentBPM(), 120.0f);
  EXPECT_EQ(deck.GetOriginalKeyIndex(), 5);
  float low, mid, high, gain;
  deck.GetEqGainValues(low, mid, high, gain);
  EXPECT_EQ(low, 1.5f);
  EXPECT_EQ(mid, -2.0f);
  EXPECT_EQ(high, 3.0f);
  EXPECT_EQ(gain, 2.5f) << "the DJ's gain, not the measured one";

  // With auto-cueing the deck starts at the stored cue-in point; the cue button then uses
  // the current cue of the record.
  EXPECT_EQ(deck.GetCurrentCueIndex(), 2);
  EXPECT_EQ(deck.GetCurrentCuePosition(), 12345);
  std::vector<float> out(2 * 64);
  deck.GetSamples(out.data(), 64);
  EXPECT_EQ(deck.GetPosition(), 12345.0);
  EXPECT_EQ(deck.GetCurrentCuePosition(), 30000);
  EXPECT_EQ(deck.playing.load(), 0);

  // Cached stripes need no analysis thread: analysis is done at the next step.
  RunDiskStep(deck);
  EXPECT_EQ(deck.IsAnalysisDone(), 1);
  EXPECT_EQ(deck.TakeEventWord(), kDeckEventAnalysisDone);

  // Values of -100 or below leave the stored ones alone.
  deck.SetEqGainValues(-100.0f, 4.0f, -150.0f, -1.25f);
  deck.GetEqGainValues(low, mid, high, gain);
  EXPECT_EQ(low, 1.5f);
  EXPECT_EQ(mid, 4.0f);
  EXPECT_EQ(high, 3.0f);
  EXPECT_EQ(gain, -1.25f);

  ASSERT_EQ(deck.OpenFileName(W(tmp_.file("nothing.wav")), 0, nullptr, 1), 1);
  RunDiskStep(deck);
  TQZDatabaseItem stored;
  ASSERT_EQ(FindSongInDatabase(W("cached.wav"), stored), 1);
  EXPECT_EQ(stored.bpm, 120.0f);
  EXPECT_EQ(stored.duration, 3000);
  EXPECT_EQ(stored.pitch_key, 5);
  EXPECT_EQ(stored.eqm, 4.0f);
  EXPECT_EQ(stored.ugain, -1.25f);
  EXPECT_EQ(stored.ugain_present, 1);
  EXPECT_EQ(stored.pgain, -3.5f) << "the measured gain stays";
  EXPECT_EQ(stored.pgain_present, 1);
  EXPECT_EQ(stored.currentcue, 2);
  EXPECT_EQ(stored.cues[2], 30000);
  EXPECT_EQ(stored.cues[7], 70000);
  EXPECT_EQ(stored.cue_in, 12345);
  EXPECT_EQ(stored.cue_out, 100000);
  EXPECT_EQ(stored.loops[1].in, 1000);
  EXPECT_EQ(stored.loops[1].out, 50000);
  EXPECT_EQ(stored.loops[0].in, -1);
  // The cached stripe is written back as it was.
  EXPECT_EQ(FileFloats(StripePath("cached.wav")), cached);
}

TEST_F(DeckLoadingTest, PlayAfterLoadPlaysFromTheAutomaticCueInPoint) {
  const std::string path = WriteTone("auto.wav", 3 * 44100);
  TQZDatabaseItem record = Record("auto.wav", 0.0f, 0);
  record.cue_in = 20000;
  record.cues[0] = 30000;
  Store(record);
  CSoundSource& deck = MakeDeck();
  ASSERT_EQ(deck.OpenFileName(W(path), 1, nullptr, 1), 1);
  RunDiskStep(deck);
  EXPECT_EQ(deck.playing.load(), 1);
  EXPECT_EQ(deck.GetPosition(), 20000.0);
  std::vector<float> out(2 * 512);
  deck.GetSamples(out.data(), 512);
  // The load's return to the cue-in point was already carried out: play goes on.
  EXPECT_EQ(deck.playing.load(), 1);
  EXPECT_EQ(deck.GetPosition(), 20512.0);
  EXPECT_EQ(deck.GetCurrentCuePosition(), 30000);
}

TEST_F(DeckLoadingTest, UnusableCachesAreAnalysedAgainButKeepTheirCues) {
  constexpr int kFrames = 2 * 44100;
  struct Case {
    const char* what;
    float bpm;
    int gainPresent;
    int stripeValues;  // -1: no stripe file
  };
  const Case cases[] = {
      {"no gain", 120.0f, 0, 882},       {"no tempo", 0.0f, 1, 882},
      {"tempo 5", 5.0f, 1, 882},         {"tempo 1500", 1500.0f, 1, 882},
      {"no stripe file", 120.0f, 1, -1}, {"one value short", 120.0f, 1, 881},
      {"usable", 120.0f, 1, 882},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ClearDatabase();
    const std::string name = std::string("song") + std::to_string(&c - cases) + ".wav";
    const std::string path = WriteTone(name, kFrames);
    TQZDatabaseItem record = Record(name, c.bpm, c.gainPresent);
    record.cues[4] = 4444;
    record.currentcue = 4;
    ASSERT_EQ(AddOrUpdateSongInDatabase(record), 1);
    if (c.stripeValues >= 0)
      kova::test::WriteFloats(StripePath(name), std::vector<float>(c.stripeValues, 0.25f));

    CSoundSource& deck = MakeDeck();
    deck.AutomaticallyCalculateAutoCUEPointAfterLoading(0);
    Load(deck, path, false);
    const bool usable = std::string(c.what) == "usable";
    EXPECT_EQ(deck.AreStripesFromCache(), usable ? 1 : 0);
    EXPECT_EQ(deck.GetTrackBPM(), usable ? 120.0f : 0.0f);
    EXPECT_EQ(deck.GetBlocksAnalysed(), 2);
    EXPECT_EQ(deck.GetCurrentCueIndex(), 4);
    EXPECT_EQ(deck.GetCurrentCuePosition(), 4444);
  }
}

TEST_F(DeckLoadingTest, AShortStripeFileIsAnalysedAndReplaced) {
  const std::string path = WriteTone("short.wav", 2 * 44100);
  Store(Record("short.wav", 120.0f, 1));
  kova::test::WriteFloats(StripePath("short.wav"), std::vector<float>(881, 0.75f));
  CSoundSource& deck = MakeDeck();
  Load(deck, path);
  EXPECT_EQ(deck.AreStripesFromCache(), 0);
  ASSERT_TRUE(WaitForAnalysis(deck));
  const std::vector<float> stripe = StripeOf(deck);
  ASSERT_EQ(stripe.size(), 882u);
  // The analyser overwrote what the short file left.
  EXPECT_EQ(std::count(stripe.begin(), stripe.end(), 0.75f), 0);
  deck_.reset();  // the destructor closes the track and saves
  EXPECT_EQ(FileFloats(StripePath("short.wav")), stripe);
}

TEST_F(DeckLoadingTest, ANewTrackNeverStoresThePreviousTrackTempo) {
  const std::string a = WriteTone("a.wav", 2 * 44100);
  const std::string b = WriteTone("b.wav", 2 * 44100, 300.0);
  Store(Record("a.wav", 128.0f, 1));
  kova::test::WriteFloats(StripePath("a.wav"), std::vector<float>(882, 0.0f));
  CSoundSource& deck = MakeDeck();
  Load(deck, a);
  EXPECT_EQ(deck.GetTrackBPM(), 128.0f);
  // b is not analysed (its load event is never taken): it is closed with what it knows.
  Load(deck, b, false);
  EXPECT_EQ(deck.GetTrackBPM(), 0.0f);
  ASSERT_EQ(deck.OpenFileName(W(tmp_.file("none.wav")), 0, nullptr, 1), 1);
  RunDiskStep(deck);
  TQZDatabaseItem stored;
  ASSERT_EQ(FindSongInDatabase(W("b.wav"), stored), 1);
  EXPECT_EQ(stored.bpm, 0.0f);
  EXPECT_EQ(stored.duration, 2000);
  ASSERT_EQ(FindSongInDatabase(W("a.wav"), stored), 1);
  EXPECT_EQ(stored.bpm, 128.0f);
}

TEST_F(DeckLoadingTest, AFileWithoutFramesLeavesThePreviousTrackRecordAlone) {
  const std::string a = WriteTone("a.wav", 2 * 44100);
  TQZDatabaseItem record = Record("a.wav", 128.0f, 1);
  record.cues[0] = 5000;
  ASSERT_EQ(AddOrUpdateSongInDatabase(record), 1);
  const std::vector<float> cached(882, 0.125f);
  kova::test::WriteFloats(StripePath("a.wav"), cached);
  std::string emptyWav = kova::test::ReadFileBytes(a).substr(0, 44);
  emptyWav[40] = emptyWav[41] = emptyWav[42] = emptyWav[43] = 0;
  const std::string empty = tmp_.write("empty.wav", emptyWav);

  CSoundSource& deck = MakeDeck();
  Load(deck, a);
  RunDiskStep(deck);  // cached stripes: analysis done
  ASSERT_EQ(deck.OpenFileName(W(empty), 0, nullptr, 1), 1);
  RunDiskStep(deck);
  EXPECT_EQ(deck.TakeEventWord(), kDeckEventLoadFailed);
  EXPECT_EQ(deck.IsLoaded(), 0);
  deck_.reset();
  TQZDatabaseItem stored;
  ASSERT_EQ(FindSongInDatabase(W("a.wav"), stored), 1);
  EXPECT_EQ(stored.duration, 2000);
  EXPECT_EQ(stored.bpm, 128.0f);
  EXPECT_EQ(stored.cues[0], 5000);
  EXPECT_EQ(FileFloats(StripePath("a.wav")), cached);
  EXPECT_EQ(FindSongInDatabase(W("empty.wav"), stored), 0);
}

TEST_F(DeckLoadingTest, ASeekIsCarriedOutByTheDiskStep) {
  const std::string path = WriteTone("seek.wav", 5 * 44100);
  Store(Record("seek.wav", 100.0f, 1));
  kova::test::WriteFloats(StripePath("seek.wav"), std::vector<float>(5 * 441, 0.0f));
  CSoundSource& deck = MakeDeck();
  deck.AutomaticallyCalculateAutoCUEPointAfterLoading(0);
  Load(deck, path);
  EXPECT_EQ(deck.GetCurrentBPM(), 100.0f);
  deck.SetPosition(100000.5);
  // Busy while the seek is pending: no tempo.
  EXPECT_EQ(deck.GetCurrentBPM(), 0.0f);
  deck.SetPosition(3000.0);  // ignored: a seek is pending
  RunDiskStep(deck);
  EXPECT_EQ(deck.GetPosition(), 100000.5);
  EXPECT_EQ(deck.GetCurrentPos(), 100000);
  EXPECT_EQ(deck.GetCurrentBPM(), 100.0f);
  // A seek beyond the end leaves the position alone.
  deck.SetPosition(5 * 44100);
  RunDiskStep(deck);
  EXPECT_EQ(deck.GetPosition(), 100000.5);
  // Not-a-number positions are not posted.
  deck.SetPosition(std::nan(""));
  RunDiskStep(deck);
  EXPECT_EQ(deck.GetPosition(), 100000.5);
}

TEST_F(DeckLoadingTest, ALongTrackIsStreamedAroundThePlayPosition) {
  constexpr int kBlocks = 10;
  const std::string path = WriteTone("long.wav", kBlocks * 44100);
  CSoundSource& deck = MakeDeck();
  // Tracks of 4 seconds or more count as long for this deck.
  deck.keepWholeLimit.store(4 * 44100);
  ASSERT_EQ(deck.OpenFileName(W(path), 0, nullptr, 1), 1);
  EXPECT_EQ(deck.TakeEventWord(), kDeckEventLoadRequested);
  const auto start = std::chrono::steady_clock::now();
  RunDiskStep(deck);
  // A long track reports 0x20 about 100 ms after event 2.
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(100));
  EXPECT_EQ(deck.IsKeptWhole(), 0);
  // Standing still, the same step's sweep decodes everything and so starts the analysis,
  // which reports its own events (and a tempo) on its own thread: the word is the open's
  // 0x20 or already the analysis's. The rest waits until the analysis is done.
  const int event = deck.TakeEventWord();
  EXPECT_TRUE(event == kDeckEventAnalysisDone || event == kDeckEventAnalysisStarted) << event;
  for (int b = 0; b < kBlocks; ++b) EXPECT_EQ(deck.IsBlockDecoded(b), 1) << b;
  for (int i = 0; i < 15000 && !deck.IsAnalysisDone(); ++i) usleep(2000);
  ASSERT_EQ(deck.IsAnalysisDone(), 1);

  // A seek keeps the blocks around the target and the kept ones (first and last two).
  deck.SetPosition(5.5 * 44100);
  RunDiskStep(deck);
  std::set<int> decoded;
  for (int b = 0; b < kBlocks; ++b) {
    if (deck.IsBlockDecoded(b)) decoded.insert(b);
  }
  EXPECT_EQ(decoded, (std::set<int>{0, 4, 5, 6, 7, 8, 9}));
  EXPECT_EQ(deck.GetLoadingProgressPercent(), 70);

  // Playing, each pass keeps only the three blocks around the position and the kept ones.
  deck.PlayPause(1);
  RunDiskStep(deck);
  decoded.clear();
  for (int b = 0; b < kBlocks; ++b) {
    if (deck.IsBlockDecoded(b)) decoded.insert(b);
  }
  EXPECT_EQ(decoded, (std::set<int>{0, 4, 5, 6, 8, 9}));
}

TEST_F(DeckLoadingTest, KeyIndexFollowsTheKeyShiftWithinItsGroup) {
  const std::string path = WriteTone("key.wav", 44100);
  struct Case {
    int key;
    int cents;
    int expected;
  };
  const Case cases[] = {{5, 200, 7},     {12, 100, 1},  {1, -100, 12}, {13, -100, 24},
                        {24, 150, 14},   {24, 250, 14}, {3, 1200, 3},  {17, -2450, 17},
                        {17, -2550, 15}, {0, 300, 0},   {30, 0, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.key << " " << c.cents);
    TQZDatabaseItem record = Record("key.wav", 0.0f, 0);
    record.pitch_key = c.key;
    ASSERT_EQ(AddOrUpdateSongInDatabase(record), 1);
    CSoundSource& deck = MakeDeck();
    Load(deck, path, false);
    deck.SetPitchKey(c.cents);
    EXPECT_EQ(deck.GetPitchKey(), c.cents);
    EXPECT_EQ(deck.GetCurrentKeyIndex(), c.expected);
    deck_.reset();
  }
}

// Loads, reloads and unloads on one thread while another renders and a third reads the
// getters: blocks, the stripe and the codec must never be freed under a reader.
TEST_F(DeckLoadingTest, LoadsAndUnloadsWhileTheDeckPlaysAreSafe) {
  const std::string a = WriteTone("a.wav", 44100 + 5000);
  const std::string b = WriteTone("b.wav", 3 * 44100 + 777, 300.0);
  const std::string missing = tmp_.file("missing.wav");
  CSoundSource& deck = MakeDeck();
  deck.AutomaticallyCalculateAutoCUEPointAfterLoading(0);
  std::atomic<bool> stop{false};
  std::atomic<int> renders{0};
  std::atomic<bool> sane{true};

  std::thread audio([&] {
    std::vector<float> out(2 * 4410);
    std::vector<short> shorts(2 * 256);
    int n = 0;
    while (!stop.load()) {
      deck.PlayPause(1);
      if (++n % 7 == 0) {
        deck.GetSamplesShort(shorts.data(), 256);
      } else {
        const int frames = n % 2 ? 4410 : 512;
        deck.GetSamples(out.data(), frames);
        for (int i = 0; i < 2 * frames; ++i) {
          if (!std::isfinite(out[i]) || std::fabs(out[i]) > 1.0f) sane.store(false);
        }
      }
      renders.fetch_add(1);
    }
  });
  std::thread reader([&] {
    while (!stop.load()) {
      deck.GetCurrentBPM();
      deck.GetCurrentPos();
      deck.GetLength();
      deck.GetLoadingProgressPercent();
      deck.GetBlockFramesRead(1);
      deck.StartUseDisplayData();
      if (float* s = deck.GetStripeData()) {
        volatile float v = s[deck.GetStripeCount() - 1];
        (void)v;
      }
      deck.StopUseDisplayData();
    }
  });

  TQZListElement line;
  // A fixed number of rounds, however fast the machine is.
  constexpr int kRounds = 16;
  int round = 0;
  while (round < kRounds) {
    const std::string& path = round % 5 == 4 ? missing : (round % 2 ? b : a);
    // Every other load of b is streamed, so blocks are also freed while it plays.
    deck.keepWholeLimit.store(round % 4 == 1 ? 2 * 44100 : kDeckKeepWholeFrames);
    deck.OpenFileName(W(path), 1, &line, 1);
    RunDiskStep(deck);
    // Now and then the load events are taken, which lets the analysis thread run too.
    if (round % 3 == 0) deck.TakeEventWord();
    deck.SetMasterTempo(round % 2);
    deck.SetPitch((round % 5) * 500 - 1000);
    usleep(200 * (round % 7));
    deck.SetPosition((round * 37111) % (3 * 44100));
    RunDiskStep(deck);
    usleep(300 * (round % 5));
    ++round;
  }
  // The renderer has had its turns while the rounds ran, however they were scheduled.
  while (renders.load() <= 10) std::this_thread::yield();
  stop.store(true);
  audio.join();
  reader.join();
  EXPECT_TRUE(sane.load());
  EXPECT_EQ(round, kRounds);
  EXPECT_GT(renders.load(), 10);
}

}  // namespace
