// Deck cues, loops, beat grid and sync: the cue button and the twelve cue slots, loops in
// 1/64 beat (fixed, instant, loop in/end, resized, moved, left and re-entered), the saved
// loops, the beat information from stripe marks, beat skips, tempo match, phase sync of two
// decks playing click tracks, and the master deck.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "app/MainFunctions.h"
#include "dsp/QZSoundCore.h"
#include "dsp/QZTrackMarker.h"
#include "fixtures/DeckFixture.h"

namespace {

using namespace kova::test;

constexpr int kBeat120 = 22050;     // frames per beat at 120 BPM
constexpr int kTrack = 10 * 44100;  // the usual test track: 10 s, 20 beats at 120 BPM
constexpr float kMark = 55.25f;     // a beat mark as the analyser writes it

// Stripe indexes of beats every `beat` frames from `offset` on, in a track of `frames`.
std::vector<int> BeatMarks(int frames, double beat, double offset = 0.0) {
  std::vector<int> marks;
  for (int n = 0;; ++n) {
    const long index = std::lrint((offset + n * beat) / 100.0);
    if (index * 100 >= frames) break;
    marks.push_back(static_cast<int>(index));
  }
  return marks;
}

// Moves a stopped deck to `frames` (taken at the start of the next block).
void Place(CSoundSource& deck, double frames) {
  ASSERT_EQ(deck.playing.load(), 0);
  deck.SetPositionAsync(frames);
  float out[2];
  deck.GetSamples(out, 1);
  ASSERT_EQ(deck.GetPosition(), frames);
}

// Renders one frame at a time (at most `limit`) until pred holds; the frames rendered.
template <typename Pred>
int RenderUntil(CSoundSource& deck, Pred pred, int limit) {
  float out[2];
  for (int n = 1; n <= limit; ++n) {
    deck.GetSamples(out, 1);
    if (pred()) return n;
  }
  return -1;
}

struct BeatInfo {
  int position;
  int size;
  float phase;
  int inBar;
};

BeatInfo InfoAfterPhaseZero(CSoundSource& deck) {
  deck.BeforeGetSamples(0);
  BeatInfo info;
  deck.GetNearestBeatsInfo(info.position, info.size, info.phase, info.inBar);
  return info;
}

// Frames where a click starts: the first loud sample after a quiet stretch.
std::vector<int> Onsets(const Signal& s, int from) {
  std::vector<int> onsets;
  int last = -100000;
  for (int i = from; i < s.frames(); ++i) {
    if (std::fabs(s.samples[2 * i]) > 0.2f) {
      if (i - last > 5000) onsets.push_back(i);
      last = i;
    }
  }
  return onsets;
}

// The largest distance from an onset of `b` to the nearest onset of `a`.
int WorstOnsetDistance(const std::vector<int>& a, const std::vector<int>& b) {
  int worst = 0;
  for (int x : b) {
    int best = std::numeric_limits<int>::max();
    for (int y : a) best = std::min(best, std::abs(x - y));
    worst = std::max(worst, best);
  }
  return worst;
}

class DeckCuesTest : public DeckFixture {
 protected:
  void TearDown() override {
    other_.reset();
    DeckFixture::TearDown();
  }
  CSoundSource& MakeOtherDeck() {
    other_ = std::make_unique<CSoundSource>(1, W(dataFolder_),
                                            CSoundSource::DiskStepping::kOwnerCalls);
    return *other_;
  }
  // Loads a track whose tempo and stripe come from the cache: `bpm` stored with the song
  // and beat marks at the given stripe indexes. Auto-cueing is off, so the deck stands at
  // frame 0 with cue slot 0 as its cue. Every block is decoded when this returns.
  void LoadGrid(CSoundSource& deck, const std::string& name, int frames, float bpm,
                const std::vector<int>& marks, const Signal* signal = nullptr,
                TQZDatabaseItem* record = nullptr) {
    const std::string path = tmp_.file(name);
    ASSERT_TRUE(kova::test::WriteWav(path, signal ? *signal : ToneFrames(frames, 441.0, 0.25)));
    TQZDatabaseItem item = record ? *record : Record(name, bpm, 1);
    item.name = W(name);
    item.bpm = bpm;
    item.pgain_present = 1;
    ASSERT_EQ(AddOrUpdateSongInDatabase(item), 1);
    const int blocks = (frames + 44099) / 44100;
    std::vector<float> stripe(441 * static_cast<size_t>(blocks), 0.0f);
    for (int m : marks) stripe.at(m) = kMark;
    kova::test::WriteFloats(StripePath(name), stripe);
    deck.AutomaticallyCalculateAutoCUEPointAfterLoading(0);
    ASSERT_EQ(deck.OpenFileName(W(path), 0, nullptr, 1), 1);
    ASSERT_EQ(deck.TakeEventWord(), kDeckEventLoadRequested);
    RunDiskStep(deck);
    // A streamed track reports the end of its analysis within the opening step.
    const int event = deck.TakeEventWord();
    ASSERT_TRUE(event == kDeckEventLoaded || event == kDeckEventAnalysisDone) << event;
    ASSERT_EQ(deck.IsLoaded(), 1);
    ASSERT_EQ(deck.AreStripesFromCache(), 1);
    RunDiskStep(deck);
    ASSERT_EQ(deck.GetLoadingProgressPercent(), 100);
    deck.TakeEventWord();
  }
  CSoundSource& Grid120(const std::vector<int>& marks = BeatMarks(kTrack, kBeat120)) {
    CSoundSource& deck = MakeDeck();
    LoadGrid(deck, "grid120.wav", kTrack, 120.0f, marks);
    return deck;
  }

  std::unique_ptr<CSoundSource> other_;
};

// ---------------------------------------------------------------------------
// Tempo guards and beat information

TEST(DeckBeatArithmetic, InsaneTemposCountAsUnknown) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  struct Case {
    float bpm;
    float sane;
    int beatSize;
  } cases[] = {
      {120.0f, 120.0f, 22050}, {100.0f, 100.0f, 26460}, {10.0f, 10.0f, 264600},
      {999.0f, 999.0f, 2649},  {0.0f, 0.0f, 22050},     {-120.0f, 0.0f, 22050},
      {5.0f, 0.0f, 22050},     {1000.0f, 0.0f, 22050},  {1e30f, 0.0f, 22050},
      {nan, 0.0f, 22050},      {inf, 0.0f, 22050},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.bpm);
    EXPECT_EQ(DeckSaneBpm(c.bpm), c.sane);
    EXPECT_EQ(DeckBeatSizeForBpm(c.bpm), c.beatSize);
  }
}

TEST_F(DeckCuesTest, BeatPositionPhaseAndBeatInBarFollowTheMarks) {
  // Beats every 22050 frames from frame 5000 on.
  constexpr int kFirst = 5000;
  CSoundSource& deck = Grid120(BeatMarks(kTrack, kBeat120, kFirst));
  EXPECT_EQ(deck.GetCurrentBPM(), 120.0f);
  EXPECT_EQ(deck.GetCurrentBeatSize(), 22050.0f);
  // Halfway through beat n the phase is about 0.5 and the beat in bar n mod 4; a quarter
  // into it about 0.25.
  for (int n = 0; n < 8; ++n) {
    for (double part : {0.25, 0.5, 0.75}) {
      SCOPED_TRACE(testing::Message() << "beat " << n << " + " << part);
      const double position = kFirst + n * kBeat120 + part * kBeat120 + 0.25;
      Place(deck, position);
      const BeatInfo info = InfoAfterPhaseZero(deck);
      EXPECT_EQ(info.position, static_cast<int>(std::floor(position)));
      EXPECT_EQ(info.size, kBeat120);
      EXPECT_NEAR(info.phase, part, 0.012);
      EXPECT_EQ(info.inBar, n % 4);
    }
  }
  // Playing in reverse, the part of the beat already played is the other side.
  deck.SetDirection(-1);
  deck.PlayPause(1);
  RenderFrames(deck, 8192);
  ASSERT_EQ(deck.currentSpeed.load(), -1.0);
  deck.SetPositionAsync(kFirst + 2 * kBeat120 + 0.25 * kBeat120);
  float out[2];
  deck.GetSamples(out, 1);
  EXPECT_NEAR(InfoAfterPhaseZero(deck).phase, 0.75, 0.012);
}

TEST_F(DeckCuesTest, APhaseIsOneOnAMarkAndZeroABeatBeforeIt) {
  // One mark only, at frame 44100.
  CSoundSource& deck = Grid120({441});
  struct Case {
    double position;
    float phase;
  } cases[] = {
      {44100.0, 1.0f},          // on the mark
      {44100.0 - 22050, 0.0f},  // one beat size before it
      {44100.0 - 11025, 0.5f},  // half a beat before it
      {44100.0 - 25000, 0.0f},  // further away: held at 0
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.position);
    Place(deck, c.position);
    EXPECT_NEAR(InfoAfterPhaseZero(deck).phase, c.phase, 0.006);
  }
  // Not ready (a load requested): the information of an unknown beat.
  deck.OpenFileName(W(tmp_.file("missing.wav")), 0, nullptr, 1);
  const BeatInfo busy = InfoAfterPhaseZero(deck);
  EXPECT_EQ(busy.position, 0);
  EXPECT_EQ(busy.size, 22050);
  EXPECT_EQ(busy.phase, 0.0f);
  EXPECT_EQ(busy.inBar, -1);
  EXPECT_EQ(deck.GetCurrentBeatSize(), 0.0f);
}

TEST_F(DeckCuesTest, AMissedBeatIsMarkedOneBeatBeforeTheNextMark) {
  // Marks at 300 and 700 (frames 30000 and 70000): from 30100 the first window (293
  // values) holds none, the second finds 700, so the beat at 480 was missed.
  CSoundSource& deck = Grid120({300, 700});
  Place(deck, 30100.25);
  const BeatInfo info = InfoAfterPhaseZero(deck);
  EXPECT_NEAR(info.phase, 1.0f - (480 - 301) / 220.0f, 1e-5);
  const std::vector<float> stripe = StripeOf(deck);
  EXPECT_EQ(stripe[480], 55.0f);
  EXPECT_EQ(stripe[700], kMark);
  EXPECT_EQ(stripe[300], kMark);
  // Found again from the same place: the added mark is not added twice.
  InfoAfterPhaseZero(deck);
  EXPECT_EQ(StripeOf(deck)[480], 55.0f);
}

// ---------------------------------------------------------------------------
// Cues

TEST_F(DeckCuesTest, TheCueButtonHoldsPlaysAndReturns) {
  CSoundSource& deck = Grid120();
  Place(deck, 20000.0);
  deck.SetCueAtCurrentPos();
  ASSERT_EQ(deck.GetCuePos(-1), 20000);
  // Stopped elsewhere: a press returns to the cue, stopped.
  Place(deck, 90000.0);
  deck.CUEClick();
  deck.CUEUnClick();
  RenderFrames(deck, 64);
  EXPECT_EQ(deck.GetPosition(), 20000.0);
  EXPECT_EQ(deck.playing.load(), 0);

  // On the cue: holding plays, releasing returns and stops.
  deck.CUEClick();
  EXPECT_EQ(deck.playing.load(), 1);
  RenderFrames(deck, 4096);
  EXPECT_EQ(deck.GetPosition(), 20000.0 + 4096);
  deck.CUEUnClick();
  RenderFrames(deck, 64);
  EXPECT_EQ(deck.playing.load(), 0);
  EXPECT_EQ(deck.GetPosition(), 20000.0);

  // Play pressed while holding: play goes on after the release.
  deck.CUEClick();
  RenderFrames(deck, 1024);
  deck.PlayPause(-1);
  EXPECT_EQ(deck.playing.load(), 1);
  deck.CUEUnClick();
  RenderFrames(deck, 1024);
  EXPECT_EQ(deck.playing.load(), 1);
  EXPECT_EQ(deck.GetPosition(), 20000.0 + 2048);

  // Playing elsewhere: a press stops and returns.
  deck.CUEClick();
  RenderFrames(deck, 64);
  EXPECT_EQ(deck.playing.load(), 0);
  EXPECT_EQ(deck.GetPosition(), 20000.0);

  // CUEplay plays from the cue at once and leaves a loop.
  Place(deck, 200000.0);
  ASSERT_EQ(deck.DoLoopFixed(64), 1);
  deck.CUEplay();
  EXPECT_EQ(deck.loopActive.load(), 0);
  EXPECT_EQ(deck.playing.load(), 1);
  RenderFrames(deck, 100);
  EXPECT_EQ(deck.GetPosition(), 20100.0);

  // BackToTop stops at frame 0; the cue stays.
  deck.BackToTop();
  RenderFrames(deck, 64);
  EXPECT_EQ(deck.playing.load(), 0);
  EXPECT_EQ(deck.GetPosition(), 0.0);
  EXPECT_EQ(deck.GetCuePos(-1), 20000);
}

TEST_F(DeckCuesTest, AStoppedDeckScratchedByHandTakesTheNewPlaceAsCue) {
  CSoundSource& deck = Grid120();
  Place(deck, 10000.0);
  deck.SetCueAtCurrentPos();
  // A scratch of a stopped deck: 100 units forward (3100 frames), then released.
  // Small steps, with the scratch timer re-aiming every 25 ms, so the release is no throw.
  deck.ScratchMouseBegin(100, 0);
  for (int x = 90; x >= -20; x -= 10) {
    if (x >= 0) deck.ScratchMouseMove(x);
    for (int t = 0; t < 4; ++t) {
      RenderFrames(deck, 1103);
      deck.ScratchTimerUpdate(7);
    }
  }
  deck.ScratchMouseEnd();
  RenderFrames(deck, 512);
  ASSERT_EQ(deck.playing.load(), 0);
  const double reached = deck.GetPosition();
  ASSERT_GT(reached, 12000.0);
  deck.CUEClick();
  deck.CUEUnClick();
  EXPECT_EQ(deck.GetCuePos(-1), deck.GetCurrentPos());
  RenderFrames(deck, 512);
  EXPECT_EQ(deck.GetPosition(), reached);  // no return: it is the cue now
  // The next press on the new cue plays from it.
  Place(deck, deck.GetCuePos(-1));
  deck.CUEClick();
  EXPECT_EQ(deck.playing.load(), 1);

  // An empty deck ignores the button.
  CSoundSource& empty = MakeOtherDeck();
  empty.CUEClick();
  empty.CUEUnClick();
  EXPECT_EQ(empty.playing.load(), 0);
}

TEST_F(DeckCuesTest, TwelveCueSlotsAndTheMixOutPoint) {
  CSoundSource& deck = Grid120();
  // Slot i gets 10000 * (i + 1).
  for (int i = 0; i < 12; ++i) {
    deck.SetCurrentCue(i);
    Place(deck, 10000.0 * (i + 1) + 0.25);
    deck.SetCueAtCurrentPos();
  }
  deck.SetCurrentCue(2);
  EXPECT_EQ(deck.GetCurrentCue(), 2);
  for (int i = 0; i < 12; ++i) EXPECT_EQ(deck.GetCuePos(i), 10000 * (i + 1)) << i;
  EXPECT_EQ(deck.GetCuePos(-1), 30000);
  EXPECT_EQ(deck.GetCuePos(12), 0);
  EXPECT_EQ(deck.GetCuePos(-2), 0);
  // Out of range indexes change nothing.
  for (int bad : {12, 13, -1, -100}) {
    deck.SetCurrentCue(bad);
    EXPECT_EQ(deck.GetCurrentCue(), 2);
    EXPECT_EQ(deck.GetCuePos(-1), 30000);
  }
  // Clearing the current cue empties its slot once another slot is chosen.
  deck.ClearCurrentCue();
  EXPECT_EQ(deck.GetCuePos(-1), 0);
  deck.SetCurrentCue(5);
  EXPECT_EQ(deck.GetCuePos(2), 0);
  EXPECT_EQ(deck.GetCuePos(-1), 60000);

  // The mix-out point (slot 11) counts only strictly inside the second half, with
  // auto-cueing on.
  struct Case {
    int mixOut;
    int autoCueing;
    int expected;
  } cases[] = {
      {300000, 1, 300000},
      {300000, 0, kTrack},
      {200000, 1, kTrack},
      {kTrack / 2, 1, kTrack},
      {kTrack / 2 + 1, 1, kTrack / 2 + 1},
      {kTrack - 1, 1, kTrack - 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mixOut);
    deck.SetCurrentCue(11);
    Place(deck, c.mixOut + 0.25);
    deck.SetCueAtCurrentPos();
    deck.SetCurrentCue(0);
    deck.AutomaticallyCalculateAutoCUEPointAfterLoading(c.autoCueing);
    EXPECT_EQ(deck.GetMixOutCue(), c.expected);
  }
}

TEST_F(DeckCuesTest, MarkersShowCuesLoopsAndSavedLoopsInOrder) {
  CSoundSource& deck = MakeDeck();
  TQZDatabaseItem record = Record("markers.wav", 120.0f, 1);
  record.loops[0] = {150000, 160000};
  record.loops[3] = {400000, 500000};  // ends beyond the track: not a loop of it
  record.cues[4] = 900000;             // beyond the track: not shown
  LoadGrid(deck, "markers.wav", kTrack, 120.0f, BeatMarks(kTrack, kBeat120), nullptr, &record);
  deck.SetCurrentCue(3);
  Place(deck, 100000.25);
  deck.SetCueAtCurrentPos();
  deck.SetCurrentCue(0);
  Place(deck, 200000.25);
  deck.SetCueAtCurrentPos();
  deck.SetCurrentCue(1);
  Place(deck, 50000.25);
  deck.SetCueAtCurrentPos();
  Place(deck, 300000.0);
  ASSERT_EQ(deck.DoLoopFixed(64), 1);  // 300000 .. 322049 (position - 0.5, rounded)

  TTrackMarker* markers = nullptr;
  int count = -1;
  deck.GetTrackMarkers(&markers, count);
  struct Expected {
    const char* label;
    int frames;
    int flags;
  } expected[] = {
      {"2", 50000, kMarkerCurrentCue},      {"4", 100000, kMarkerCuePoint},
      {"1", 150000, kMarkerSavedLoopStart}, {"", 160000, kMarkerSavedLoopEnd},
      {"1", 200000, kMarkerCuePoint},       {">", 300000, kMarkerLoopStart},
      {"", 322049, kMarkerLoopEnd},
  };
  ASSERT_NE(markers, nullptr);
  ASSERT_EQ(count, 7);
  for (int i = 0; i < count; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(markers[i].label, wxString(expected[i].label));
    EXPECT_EQ(markers[i].flags, expected[i].flags);
    EXPECT_EQ(markers[i].penWidth, 0);
    EXPECT_NEAR(markers[i].position, static_cast<float>(expected[i].frames) / kTrack, 3e-6);
  }
  // A saved loop equal to the running loop is shown once, as the running loop; the
  // automatic slots (10, 11) have no current-cue marker.
  deck.SaveOrRecallLoopNo(1);
  deck.SetCurrentCue(10);
  deck.GetTrackMarkers(&markers, count);
  int current = 0;
  int saved = 0;
  for (int i = 0; i < count; ++i) {
    current += markers[i].flags == kMarkerCurrentCue;
    saved += markers[i].flags == kMarkerSavedLoopStart;
  }
  EXPECT_EQ(current, 0);
  EXPECT_EQ(saved, 1);
}

TEST_F(DeckCuesTest, CueBlocksStayInMemoryOfAStreamedTrack) {
  CSoundSource& deck = MakeDeck();
  deck.keepWholeLimit.store(3 * 44100);  // a 10-s track is streamed
  LoadGrid(deck, "streamed.wav", kTrack, 120.0f, BeatMarks(kTrack, kBeat120));
  ASSERT_EQ(deck.IsKeptWhole(), 0);
  deck.SetCueBuffersAtPos(5 * 44100 + 10);
  Place(deck, 7 * 44100 + 5.0);
  deck.SetCueAtCurrentPos();  // blocks 6, 7, 8
  Place(deck, 0.0);
  deck.PlayPause(1);
  RunDiskStep(deck);
  RunDiskStep(deck);
  for (int b : {0, 1, 4, 5, 6, 7, 8, 9}) EXPECT_EQ(deck.IsBlockDecoded(b), 1) << b;
  for (int b : {2, 3}) EXPECT_EQ(deck.IsBlockDecoded(b), 0) << b;
  // A frame of a block not in memory copies as silence.
  std::vector<short> out(2 * 10, 7);
  deck.GetAudioDataShort(out.data(), 2 * 44100 + 1000, 10);
  for (short v : out) EXPECT_EQ(v, 0);
  deck.GetAudioDataShort(out.data(), 4 * 44100 + 1000, 10);
  int loud = 0;
  for (short v : out) loud += v != 0;
  EXPECT_GT(loud, 0);
}

TEST_F(DeckCuesTest, AudioDataIsCopiedWrappingAtTheTrackEnd) {
  constexpr int kFrames = 3 * 44100;
  CSoundSource& deck = MakeDeck();
  const Signal tone = ToneFrames(kFrames, 997.0, 0.5);
  LoadGrid(deck, "copy.wav", kFrames, 120.0f, {}, &tone);
  const std::vector<int16_t> file = WavSamples(tmp_.file("copy.wav"));
  ASSERT_EQ(file.size(), 2u * kFrames);
  struct Case {
    int start;
    int frames;
  } cases[] = {{0, 100}, {44100 - 50, 100}, {kFrames - 100, 300}, {-50, 80}, {kFrames + 7, 20}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.start);
    std::vector<short> out(2 * static_cast<size_t>(c.frames), 1);
    deck.GetAudioDataShort(out.data(), c.start, c.frames);
    for (int i = 0; i < c.frames; ++i) {
      const int f = ((c.start + i) % kFrames + kFrames) % kFrames;
      ASSERT_EQ(out[2 * i], file[2 * f]) << i;
      ASSERT_EQ(out[2 * i + 1], file[2 * f + 1]) << i;
    }
  }
  CSoundSource& empty = MakeOtherDeck();
  std::vector<short> out(2 * 16, 5);
  empty.GetAudioDataShort(out.data(), 0, 16);
  for (short v : out) EXPECT_EQ(v, 0);
}

TEST_F(DeckCuesTest, TheAutoCueScanKeepsTheBeatMarks) {
  constexpr int kFrames = 61 * 44100;
  CSoundSource& deck = MakeDeck();
  const Signal silence = ToneFrames(kFrames, 0.0, 0.0);
  std::vector<float> stripe(441 * 61, 0.0f);
  // Marks whose remainder is quiet (0.25: about -12 dB) come first; the first loud value
  // (0.5: about -6 dB) is at 1000.
  for (int i = 10; i < 1000; i += 220) stripe[i] = kMark;
  stripe[1000] = 0.5f;
  stripe[1100] = 55.6f;
  TQZDatabaseItem item = Record("auto61.wav", 120.0f, 1);
  ASSERT_EQ(AddOrUpdateSongInDatabase(item), 1);
  ASSERT_TRUE(kova::test::WriteWav(tmp_.file("auto61.wav"), silence));
  kova::test::WriteFloats(StripePath("auto61.wav"), stripe);
  Load(deck, tmp_.file("auto61.wav"));
  ASSERT_EQ(deck.AreStripesFromCache(), 1);
  EXPECT_EQ(deck.GetCuePos(10), 100000);
  EXPECT_EQ(StripeOf(deck), stripe);
}

// ---------------------------------------------------------------------------
// Loops

TEST_F(DeckCuesTest, LoopSizesAreCountedInSixtyFourthsOfABeat) {
  CSoundSource& deck = Grid120();
  struct Case {
    int frames;
    int k;
  } cases[] = {{22050, 64}, {11025, 32}, {5512, 16},  {44100, 128}, {88200, 256}, {344, 1},
               {30000, 64}, {10000, 32}, {16000, 64}, {0, 0},       {-5, 0},      {30, 1}};
  for (const Case& c : cases) {
    EXPECT_EQ(deck.ConvertSamplesTo64BeatDivisions(c.frames), c.k) << c.frames;
  }
  // Fixed loops of k/64 beats from the position; the same size again leaves the loop.
  struct Fixed {
    int k;
    int length;
    const char* text;
  } fixed[] = {{64, 22050, "1  #0"},
               {16, 5512, "1/4  #0"},
               {4, 1378, "1/16  #0"},
               {256, 88200, "4  #0"},
               {128, 44100, "2  #0"}};
  for (const Fixed& f : fixed) {
    SCOPED_TRACE(f.k);
    Place(deck, 100000.25);
    ASSERT_EQ(deck.DoLoopFixed(f.k), 1);
    EXPECT_EQ(deck.loopActive.load(), 1);
    EXPECT_EQ(deck.GetActiveLoopStart(), 100000);
    EXPECT_EQ(deck.GetCurrentLoopSize(), f.length);
    EXPECT_EQ(deck.GetActiveLoopEnd(), 100000 + f.length - 1);
    EXPECT_EQ(deck.GetLoopSizeIn64Divisions(), f.k);
    wxString text;
    EXPECT_EQ(deck.GetLoopSizeAsText("none", text), 1);
    EXPECT_EQ(text, wxString(f.text));
    ASSERT_EQ(deck.DoLoopFixed(f.k), 1);
    EXPECT_EQ(deck.loopActive.load(), 0);
    EXPECT_EQ(deck.GetCurrentLoopSize(), -1);
    EXPECT_EQ(deck.GetLoopSizeIn64Divisions(), 0);
    EXPECT_EQ(deck.GetLoopSizeAsText("none", text), 0);
    EXPECT_EQ(text, wxString("none"));
  }
  // A loop that would reach the end of the track is refused.
  Place(deck, kTrack - 20000.0);
  EXPECT_EQ(deck.DoLoopFixed(64), 0);
  EXPECT_EQ(deck.loopActive.load(), 0);
  EXPECT_EQ(deck.DoLoopFixed(0), 0);
}

TEST_F(DeckCuesTest, APlayingLoopWrapsAndCountsItsPasses) {
  CSoundSource& deck = Grid120();
  Place(deck, 100000.25);
  ASSERT_EQ(deck.DoLoopFixed(64), 1);  // 100000 .. 122049
  deck.loopChanged.store(0);
  deck.PlayPause(1);
  RenderFrames(deck, 2 * 22050 + 1000);
  EXPECT_EQ(deck.GetLoopPassCount(), 2);
  EXPECT_NEAR(deck.GetPosition(), 100000.25 + 1000, 2.0);
  wxString text;
  deck.GetLoopSizeAsText("", text);
  EXPECT_EQ(text, wxString("1  #2"));
  // A new size while playing: the renderer takes it once the position lies inside.
  ASSERT_EQ(deck.DoLoopFixed(32), 1);
  EXPECT_EQ(deck.GetPendingLoopEnd(), 100000 + 11025 - 1);
  EXPECT_EQ(deck.GetActiveLoopEnd(), 122049);
  deck.loopChanged.store(0);
  RenderFrames(deck, 1);
  EXPECT_EQ(deck.GetActiveLoopEnd(), 100000 + 11025 - 1);
  EXPECT_EQ(deck.loopChanged.load(), 1);
  RenderFrames(deck, 11025);
  EXPECT_GE(deck.GetPosition(), 100000.0);
  EXPECT_LE(deck.GetPosition(), 111024.0);
}

TEST_F(DeckCuesTest, LoopInAndEndMakesAPowerOfTwoOfSixteenthBeats) {
  CSoundSource& deck = Grid120();
  struct Case {
    double in;          // position at loop in
    double beats;       // distance to loop end
    int expectedStart;  // snapped to the beat mark within 3/4 beat, else the position
    int expectedLength;
  } cases[] = {
      {2 * 22050 + 3000.0, 0.9, 44100, 22050},  // marks: beat 2 at frame 44100
      {2 * 22050 + 3000.0, 1.1, 44100, 44100},
      {2 * 22050 + 3000.0, 0.4, 44100, 11025},
      {2 * 22050 + 3000.0, 0.01, 44100, 2756},  // the shortest: an eighth of a beat
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.beats);
    Place(deck, c.in);
    deck.DoLoopInEnd();
    EXPECT_EQ(deck.loopArmed.load(), 1);
    EXPECT_EQ(deck.loopActive.load(), 0);
    EXPECT_EQ(deck.GetPendingLoopStart(), c.expectedStart);
    Place(deck, c.expectedStart + c.beats * 22050);
    deck.DoLoopInEnd();
    EXPECT_EQ(deck.loopArmed.load(), 0);
    EXPECT_EQ(deck.loopActive.load(), 1);
    EXPECT_EQ(deck.GetActiveLoopStart(), c.expectedStart);
    EXPECT_EQ(deck.GetCurrentLoopSize(), c.expectedLength);
    deck.ExitLoop(1);
  }
  // Without a mark near the position the loop starts at the position.
  CSoundSource& bare = MakeOtherDeck();
  LoadGrid(bare, "bare.wav", kTrack, 120.0f, {});
  Place(bare, 123456.75);
  bare.DoLoopInEnd();
  EXPECT_EQ(bare.GetPendingLoopStart(), 123456);

  // On an active loop, loop in/end halves it (at once while stopped inside), down to a
  // sixteenth of a beat.
  Place(deck, 44100.0 + 100);
  ASSERT_EQ(deck.DoLoopFixed(64), 1);
  ASSERT_EQ(deck.GetActiveLoopStart(), 44200);
  Place(deck, 44300.0);
  for (int expected : {11025, 5513, 2757, 1379, 1379}) {
    deck.DoLoopInEnd();
    EXPECT_EQ(deck.GetCurrentLoopSize(), expected);
  }
  EXPECT_EQ(deck.GetLoopSizeIn64Divisions(), 4);
  // A loop in/end that would pass the end of the track makes no loop.
  deck.ExitLoop(1);
  Place(deck, kTrack - 30000.0);
  deck.DoLoopInEnd();
  Place(deck, deck.GetPendingLoopStart() + 1.5 * 22050);
  deck.DoLoopInEnd();
  EXPECT_EQ(deck.loopActive.load(), 0);
  EXPECT_EQ(deck.GetPendingLoopEnd(), -1);
}

TEST_F(DeckCuesTest, InstantLoopsEndAtThePosition) {
  CSoundSource& deck = Grid120();
  struct Case {
    double position;
    int k;
    int start;
    int end;
  } cases[] = {
      {30000.25, 32, 30000 - 11025, 30000},
      {30000.25, 64, 30000 - 22050, 30000},
      {5000.25, 64, 0, 5000},  // starts at frame 0 at most
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.k);
    Place(deck, c.position);
    deck.DoInstantLoopFixed(c.k);
    EXPECT_EQ(deck.loopActive.load(), 1);
    EXPECT_EQ(deck.GetActiveLoopStart(), c.start);
    EXPECT_EQ(deck.GetActiveLoopEnd(), c.end);
    EXPECT_EQ(deck.GetPendingLoopStart(), c.start);
    EXPECT_EQ(deck.GetPendingLoopEnd(), c.end);
    if (c.start > 0) {
      // The same size again leaves it at once, whatever the passes.
      deck.DoInstantLoopFixed(c.k);
      EXPECT_EQ(deck.loopActive.load(), 0);
    } else {
      deck.ExitLoop(1);
    }
  }
}

TEST_F(DeckCuesTest, ResizedLoopsKeepASixteenthBeatAndStayInTheTrack) {
  CSoundSource& deck = Grid120();
  Place(deck, 100000.25);
  ASSERT_EQ(deck.DoLoopFixed(64), 1);  // 100000 .. 122049
  Place(deck, 110000.0);
  struct Case {
    int frames;
    int done;
    int end;
  } cases[] = {
      {22050, 1, 144099},                      // doubled
      {-11025, 1, 133074},                     // shortened
      {-(133074 - 100000 - 1000), 1, 101000},  // 1001 frames: still k = 4
      {-700, 0, 101000},                       // 301 frames: below a sixteenth
      {kTrack, 0, 101000},                     // past the end of the track
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.frames);
    EXPECT_EQ(deck.ResizeLoop(c.frames), c.done);
    EXPECT_EQ(deck.GetPendingLoopEnd(), c.end);
  }
  // While stopped the position (110000) was inside the first two; the third left it
  // outside, so the active loop kept the second.
  EXPECT_EQ(deck.GetActiveLoopEnd(), 133074);
  // Playing, the renderer takes the pending loop once the position lies inside it.
  Place(deck, 100500.0);
  deck.PlayPause(1);
  RenderFrames(deck, 2);
  EXPECT_EQ(deck.GetActiveLoopEnd(), 101000);
  // No loop: nothing to resize.
  deck.ExitLoop(1);
  EXPECT_EQ(deck.ResizeLoop(100), 0);
}

TEST_F(DeckCuesTest, AMovedLoopTakesOverWhenPlaybackLeavesTheOldOne) {
  CSoundSource& deck = Grid120();
  Place(deck, 100000.25);
  ASSERT_EQ(deck.DoLoopFixed(64), 1);  // 100000 .. 122049
  Place(deck, 110000.0);
  deck.PlayPause(1);
  // Forward by its length: playback runs on into the moved loop instead of wrapping.
  ASSERT_EQ(deck.MoveLoop(22050), 1);
  EXPECT_EQ(deck.GetPendingLoopStart(), 122050);
  EXPECT_EQ(deck.GetActiveLoopStart(), 100000);
  EXPECT_EQ(deck.MoveLoop(22050), 0);  // pending differs from active
  RenderFrames(deck, 20000);
  EXPECT_EQ(deck.GetActiveLoopStart(), 122050);
  EXPECT_EQ(deck.GetActiveLoopEnd(), 144099);
  EXPECT_NEAR(deck.GetPosition(), 130000.0, 2.0);
  EXPECT_EQ(deck.GetLoopPassCount(), 0);
  // Back by its length: at the end of the current pass playback wraps into the new loop.
  ASSERT_EQ(deck.MoveLoop(-22050), 1);
  RenderFrames(deck, 14100 + 1000);
  EXPECT_EQ(deck.GetActiveLoopStart(), 100000);
  EXPECT_NEAR(deck.GetPosition(), 100000.0 + 1000, 2.0);
  // Moves that leave the track are refused.
  EXPECT_EQ(deck.MoveLoop(-100001), 0);
  EXPECT_EQ(deck.MoveLoop(kTrack - 122049), 0);
  // While stopped with the position inside, the moved loop is taken at once.
  deck.PlayPause(0);
  Place(deck, 125000.0);
  ASSERT_EQ(deck.MoveLoop(22050), 1);
  EXPECT_EQ(deck.GetActiveLoopStart(), 122050);
}

TEST_F(DeckCuesTest, AShortLoopIsLeftOnlyAtAWholeBeatAndCanBeReentered) {
  CSoundSource& deck = Grid120();
  Place(deck, 100000.25);
  ASSERT_EQ(deck.DoLoopFixed(16), 1);  // a quarter beat: 5512 frames
  deck.PlayPause(1);
  ASSERT_GT(RenderUntil(
                deck, [&] { return deck.GetLoopPassCount() == 3; }, 30000),
            0);
  EXPECT_EQ(deck.ExitLoop(0), 1);
  EXPECT_EQ(deck.IsLoopExitPending(), 1);
  EXPECT_EQ(deck.loopActive.load(), 1);
  ASSERT_GT(RenderUntil(
                deck, [&] { return deck.GetLoopPassCount() == 4; }, 6000),
            0);
  EXPECT_EQ(deck.loopActive.load(), 1);
  RenderFrames(deck, 1);
  EXPECT_EQ(deck.loopActive.load(), 0);
  EXPECT_EQ(deck.IsLoopExitPending(), 0);
  // Play goes on past the loop.
  RenderFrames(deck, 8000);
  EXPECT_GT(deck.GetPosition(), 105512.0);

  // ReLoop re-enters the loop left; a forced exit leaves at once.
  deck.ReLoop();
  EXPECT_EQ(deck.loopActive.load(), 1);
  EXPECT_EQ(deck.GetActiveLoopStart(), 100000);
  EXPECT_EQ(deck.GetActiveLoopEnd(), 105511);
  EXPECT_EQ(deck.GetLoopPassCount(), 0);
  RenderFrames(deck, 100);
  EXPECT_EQ(deck.ExitLoop(1), 1);
  EXPECT_EQ(deck.loopActive.load(), 0);
  EXPECT_EQ(deck.ExitLoop(0), 0);  // nothing left to leave
  // A loop of a beat or more is left at once, even when not forced.
  deck.PlayPause(0);
  Place(deck, 200000.25);
  ASSERT_EQ(deck.DoLoopFixed(64), 1);
  deck.PlayPause(1);
  RenderFrames(deck, 22050 + 10);
  EXPECT_EQ(deck.ExitLoop(0), 1);
  EXPECT_EQ(deck.loopActive.load(), 0);
}

TEST_F(DeckCuesTest, ReLoopNeedsALoopOfAtLeast44Frames) {
  CSoundSource& deck = Grid120();
  deck.ReLoop();  // none left yet
  EXPECT_EQ(deck.loopActive.load(), 0);
  // An instant loop of 1/64 beat ending at frame 30 is 31 frames long.
  Place(deck, 30.25);
  deck.DoInstantLoopFixed(1);
  ASSERT_EQ(deck.GetCurrentLoopSize(), 31);
  deck.ExitLoop(1);
  deck.ReLoop();
  EXPECT_EQ(deck.loopActive.load(), 0);
  Place(deck, 1000.25);
  deck.DoInstantLoopFixed(1);  // 656 .. 1000
  deck.ExitLoop(1);
  deck.ReLoop();
  EXPECT_EQ(deck.loopActive.load(), 1);
  EXPECT_EQ(deck.GetCurrentLoopSize(), 345);
}

TEST_F(DeckCuesTest, FiveSavedLoopsAreStoredRecalledAndRangeChecked) {
  CSoundSource& deck = MakeDeck();
  TQZDatabaseItem record = Record("slots.wav", 120.0f, 1);
  record.loops[0] = {44100, 66149};
  record.loops[2] = {5000, 99999999};  // damaged records: beyond the track,
  record.loops[3] = {-7, 300};         // before it,
  record.loops[4] = {400, 100};        // backwards
  LoadGrid(deck, "slots.wav", kTrack, 120.0f, BeatMarks(kTrack, kBeat120), nullptr, &record);
  struct Slot {
    int usable;
    int start;
    int end;
  } slots[] = {{1, 44100, 66149}, {0, -1, -1}, {0, -1, -1}, {0, -1, -1}, {0, -1, -1}};
  for (int s = 0; s < 5; ++s) {
    int start;
    int end;
    EXPECT_EQ(deck.GetLoopSlot(s, start, end), slots[s].usable) << s;
    EXPECT_EQ(start, slots[s].start) << s;
    EXPECT_EQ(end, slots[s].end) << s;
  }
  // Recall: the loop runs and the deck plays.
  deck.SaveOrRecallLoopNo(0);
  EXPECT_EQ(deck.loopActive.load(), 1);
  EXPECT_EQ(deck.playing.load(), 1);
  EXPECT_EQ(deck.GetActiveLoopStart(), 44100);
  EXPECT_EQ(deck.GetActiveLoopEnd(), 66149);
  RenderFrames(deck, 512);
  EXPECT_GE(deck.GetPosition(), 44100.0);
  EXPECT_LE(deck.GetPosition(), 66149.0);
  deck.ExitLoop(1);
  deck.PlayPause(0);

  // Store: an empty slot (and a damaged one) takes the running loop.
  Place(deck, 200000.25);
  ASSERT_EQ(deck.DoLoopFixed(32), 1);
  deck.SaveOrRecallLoopNo(1);
  deck.SaveOrRecallLoopNo(2);
  int start;
  int end;
  EXPECT_EQ(deck.GetLoopSlot(1, start, end), 1);
  EXPECT_EQ(start, 200000);
  EXPECT_EQ(end, 211024);
  EXPECT_EQ(deck.GetLoopSlot(2, start, end), 1);
  EXPECT_EQ(start, 200000);
  // Without a running loop an empty slot stays empty; bad slot numbers do nothing.
  deck.ExitLoop(1);
  deck.SaveOrRecallLoopNo(3);
  EXPECT_EQ(deck.GetLoopSlot(3, start, end), 0);
  deck.SaveOrRecallLoopNo(5);
  deck.SaveOrRecallLoopNo(-1);
  deck.ClearLoopNo(7);
  deck.ClearLoopNo(0);
  EXPECT_EQ(deck.GetLoopSlot(0, start, end), 0);
  EXPECT_EQ(deck.loopActive.load(), 0);

  // The slots go back into the song's record at close.
  ASSERT_EQ(deck.OpenFileName(W(tmp_.file("nothing.wav")), 0, nullptr, 1), 1);
  RunDiskStep(deck);
  TQZDatabaseItem stored;
  ASSERT_EQ(FindSongInDatabase(W("slots.wav"), stored), 1);
  EXPECT_EQ(stored.loops[0].in, -1);
  EXPECT_EQ(stored.loops[1].in, 200000);
  EXPECT_EQ(stored.loops[1].out, 211024);
  EXPECT_EQ(stored.loops[2].in, 200000);
}

// ---------------------------------------------------------------------------
// Beat skips, tempo match and sync

TEST_F(DeckCuesTest, BeatSkipsMoveOneBeatAndWrapInsideLoops) {
  CSoundSource& deck = Grid120();
  struct Case {
    double from;
    int next;     // 1 SkipBeatNext, 0 SkipBeatPrev
    int reverse;  // playing direction reversed
    double to;    // -1: refused
  } cases[] = {
      {50000, 0, 0, 27950}, {50000, 1, 0, 72050},
      {10000, 0, 0, 10000}, {kTrack - 10000.0, 1, 0, kTrack - 10000.0},
      {50000, 0, 1, 72050}, {50000, 1, 1, 27950},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.from << " next " << c.next << " rev " << c.reverse);
    deck.SetDirection(c.reverse ? -1 : 1);
    Place(deck, c.from);
    if (c.next) {
      deck.SkipBeatNext();
    } else {
      deck.SkipBeatPrev();
    }
    EXPECT_EQ(deck.GetPosition(), c.to);
  }
  deck.SetDirection(1);
  // Bars are four beats.
  Place(deck, 1000.0);
  deck.SkipBarNext();
  EXPECT_EQ(deck.GetPosition(), 1000.0 + 4 * 22050);
  deck.SkipBarPrev();
  EXPECT_EQ(deck.GetPosition(), 1000.0);

  // Inside a loop of two beats (44100 .. 88199) a skip wraps around the loop.
  Place(deck, 44100.25);
  ASSERT_EQ(deck.DoLoopFixed(128), 1);
  ASSERT_EQ(deck.GetActiveLoopEnd(), 88199);
  Place(deck, 50000.0);
  deck.SkipBeatPrev();
  EXPECT_EQ(deck.GetPosition(), 88199.0 - (44100 - 27950));
  Place(deck, 80000.0);
  deck.SkipBeatNext();
  EXPECT_EQ(deck.GetPosition(), 44100.0 + (102050 - 88199));
  // A loop of one beat refuses skips; so does an armed loop-in.
  deck.ExitLoop(1);
  Place(deck, 44100.25);
  ASSERT_EQ(deck.DoLoopFixed(64), 1);
  Place(deck, 50000.0);
  deck.SkipBeatNext();
  EXPECT_EQ(deck.GetPosition(), 50000.0);
  deck.ExitLoop(1);
  deck.DoLoopInEnd();
  ASSERT_EQ(deck.loopArmed.load(), 1);
  deck.SkipBeatNext();
  EXPECT_EQ(deck.GetPosition(), 50000.0);
}

TEST_F(DeckCuesTest, TempoMatchSetsThePitchWithinFiftyPercent) {
  struct Case {
    float own;
    float other;
    int otherPitch;
    int result;
    int pitch;  // this deck's pitch afterwards (it starts at 0)
  } cases[] = {
      {100.0f, 140.0f, 0, 1, 4000},    {100.0f, 160.0f, 0, 0, 0},    {100.0f, 150.0f, 0, 1, 5000},
      {100.0f, 151.0f, 0, 0, 0},       {100.0f, 50.0f, 0, 1, -5000}, {100.0f, 49.0f, 0, 0, 0},
      {120.0f, 100.0f, 800, 1, -1000}, {120.0f, 120.0f, 0, 1, 0},    {126.0f, 120.0f, 0, 1, -476},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.own << " to " << c.other << " at " << c.otherPitch);
    CSoundSource& deck = MakeDeck();
    CSoundSource& other = MakeOtherDeck();
    LoadGrid(deck, "own" + std::to_string(n) + ".wav", 3 * 44100, c.own, {});
    LoadGrid(other, "other" + std::to_string(n) + ".wav", 3 * 44100, c.other, {});
    ++n;
    other.SetPitch(c.otherPitch);
    EXPECT_EQ(deck.MatchDeckToOtherDeck(&other), c.result);
    EXPECT_EQ(deck.GetPitch(), c.pitch);
    EXPECT_EQ(deck.GetTargetSpeed(), 1.0 + c.pitch / 10000.0);
    EXPECT_EQ(deck.playing.load(), 0);
  }
  // Without a tempo on either side there is nothing to match.
  CSoundSource& deck = *deck_;
  CSoundSource& other = *other_;
  {
    auto empty = std::make_unique<CSoundSource>(1, W(dataFolder_),
                                                CSoundSource::DiskStepping::kOwnerCalls);
    EXPECT_EQ(deck.MatchDeckToOtherDeck(empty.get()), 0);
    EXPECT_EQ(empty->MatchDeckToOtherDeck(&deck), 0);
    EXPECT_EQ(deck.MatchDeckToOtherDeck(&deck), 0);
    EXPECT_EQ(deck.MatchDeckToOtherDeck(nullptr), 0);
    // A refused sync still starts the deck and leaves it playing.
    EXPECT_EQ(deck.SyncDeckToOtherDeck(empty.get()), 0);
    EXPECT_EQ(deck.playing.load(), 1);
    EXPECT_EQ(deck.IsSyncPending(), 0);
  }
  // A sync of a stopped deck starts it and asks for the phase alignment.
  deck.PlayPause(0);
  EXPECT_EQ(deck.SyncDeckToOtherDeck(&other), 1);
  EXPECT_EQ(deck.playing.load(), 1);
  EXPECT_EQ(deck.IsSyncPending(), 1);
}

TEST_F(DeckCuesTest, SyncedClickTracksPlayTheirBeatsTogether) {
  constexpr int kFrames = 20 * 44100;
  constexpr int kPeriod = 512;
  const Signal clicksA = kova::test::MakeClickTrack(120.0, 20.0);
  const Signal clicksB = kova::test::MakeClickTrack(126.0, 20.0);
  CSoundSource& a = MakeDeck();
  CSoundSource& b = MakeOtherDeck();
  LoadGrid(a, "clicks120.wav", kFrames, 120.0f, BeatMarks(kFrames, 44100 * 60.0 / 120.0), &clicksA);
  LoadGrid(b, "clicks126.wav", kFrames, 126.0f, BeatMarks(kFrames, 44100 * 60.0 / 126.0), &clicksB);
  Place(b, 7000.0);
  a.PlayPause(1);
  b.PlayPause(1);

  Signal outA;
  Signal outB;
  outA.samples.assign(2 * static_cast<size_t>(kFrames), 0.0f);
  outB.samples = outA.samples;
  int done = 0;
  auto run = [&](int frames) {
    for (int end = done + frames; done < end; done += kPeriod) {
      // One device period as the mixer drives it: phase 0, 1 and 2 on every deck first.
      for (int phase = 0; phase < 3; ++phase) {
        b.BeforeGetSamples(phase);
        a.BeforeGetSamples(phase);
      }
      a.GetSamples(outA.samples.data() + 2 * static_cast<size_t>(done), kPeriod);
      b.GetSamples(outB.samples.data() + 2 * static_cast<size_t>(done), kPeriod);
    }
  };
  // Unsynced, B's clicks fall far from A's.
  run(100 * kPeriod);
  const std::vector<int> before = Onsets(outB, 0);
  ASSERT_GE(before.size(), 2u);
  EXPECT_GT(WorstOnsetDistance(Onsets(outA, 0), before), 20 * 44);

  ASSERT_EQ(b.SyncDeckToOtherDeck(&a), 1);
  EXPECT_EQ(b.GetPitch(), -476);
  EXPECT_EQ(b.IsSyncPending(), 1);
  // The alignment waits for the end of the tempo ramp (2000 frames).
  run(2 * kPeriod);
  EXPECT_EQ(b.IsSyncPending(), 1);
  run(18 * kPeriod);
  EXPECT_EQ(b.IsSyncPending(), 0);
  run(300 * kPeriod);

  // Over the last 3.5 s the clicks of B lie within a few milliseconds of A's.
  const int from = done - 3 * 44100 - 22050;
  const std::vector<int> onsetsA = Onsets(outA, from);
  const std::vector<int> onsetsB = Onsets(outB, from);
  ASSERT_GE(onsetsA.size(), 6u);
  ASSERT_GE(onsetsB.size(), 6u);
  EXPECT_LE(WorstOnsetDistance(onsetsA, onsetsB), 4 * 44);  // 4 ms

  // Both decks agree on their beat phase, too.
  int position;
  int size;
  float phaseA;
  float phaseB;
  int bar;
  a.GetNearestBeatsInfo(position, size, phaseA, bar);
  b.GetNearestBeatsInfo(position, size, phaseB, bar);
  float d = std::fabs(phaseA - phaseB);
  EXPECT_LT(std::min(d, 1.0f - d), 0.02f);
}

// ---------------------------------------------------------------------------
// The master deck

TEST_F(DeckCuesTest, TheMasterDeckFollowsTheCrossfaderAndWhatPlays) {
  CSoundSource& a = MakeDeck();
  CSoundSource& b = MakeOtherDeck();
  CSoundSource* savedDecks[2] = {decks[0], decks[1]};
  const int savedFader = theCrossfaderControlPosition.load();
  decks[0] = nullptr;
  decks[1] = &b;
  EXPECT_EQ(GetMasterDeck(), nullptr);
  decks[0] = &a;
  struct Case {
    int fader;
    int aPlays;
    int bPlays;
    CSoundSource* master;
  } cases[] = {
      {127, 1, 1, &b}, {127, 1, 0, &a}, {127, 0, 1, &b}, {127, 0, 0, &b},
      {64, 1, 1, &b},  {64, 1, 0, &a},  {63, 1, 1, &a},  {63, 0, 1, &b},
      {63, 0, 0, &a},  {0, 1, 0, &a},   {0, 0, 1, &b},   {0, 0, 0, &a},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.fader << " " << c.aPlays << c.bPlays);
    theCrossfaderControlPosition.store(c.fader);
    a.playing.store(c.aPlays);
    b.playing.store(c.bPlays);
    EXPECT_EQ(GetMasterDeck(), c.master);
  }
  a.playing.store(0);
  b.playing.store(0);
  decks[0] = savedDecks[0];
  decks[1] = savedDecks[1];
  theCrossfaderControlPosition.store(savedFader);
}

}  // namespace
