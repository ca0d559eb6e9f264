// Sampler slots: one-shot and looped playback with its end callback, loading files whole or
// trimmed to the song's cue points, the tempo from the beat count, the sync to the master
// deck (tempo and beat phase, through the mixer), the message for a sample without beats,
// and freeing the sample memory while the audio thread renders.
#include "dsp/QZSamplerPlayer.h"

#include <gtest/gtest.h>
#include <wx/defs.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <climits>
#include <cmath>
#include <cstdio>
#include <limits>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "app/MainFunctions.h"
#include "common/QZActions.h"
#include "common/QZLanguages.h"
#include "dsp/QZMixer.h"
#include "dsp/QZSoundCore.h"
#include "fixtures/DeckFixture.h"
#include "fixtures/ScriptedUiHooks.h"
#include "platform/UiHooks.h"

namespace {

using namespace kova::test;
using kova::test::ScriptedUiHooks;

constexpr float kScale = 1.0f / 32768.0f;
constexpr int kBeat120 = 22050;
constexpr int kLead = 970;  // the sync meets the deck's beat 22 ms early

// Stereo 16-bit frames with left = f(i) and right = -f(i).
template <typename F>
std::vector<short> Frames(int count, F f) {
  std::vector<short> v(2 * static_cast<size_t>(count));
  for (int i = 0; i < count; ++i) {
    v[2 * i] = static_cast<short>(f(i));
    v[2 * i + 1] = static_cast<short>(-f(i));
  }
  return v;
}

std::vector<short> Ramp(int count) {
  return Frames(count, [](int i) { return 100 * (i + 1); });
}

// The 16-bit form of a float signal, as a deck loop would be handed over.
std::vector<short> ToShort(const Signal& s) {
  std::vector<short> v(s.samples.size());
  for (size_t i = 0; i < v.size(); ++i) {
    v[i] = static_cast<short>(std::lrint(std::clamp(s.samples[i], -1.0f, 1.0f) * 32767.0f));
  }
  return v;
}

std::vector<float> Render(CSamplerPlayer& player, int frames, int period = 256) {
  std::vector<float> out(2 * static_cast<size_t>(frames), 123.0f);
  for (int done = 0; done < frames; done += period) {
    const int n = std::min(period, frames - done);
    player.GetSamples(out.data() + 2 * static_cast<size_t>(done), n);
  }
  return out;
}

// Frames counted from the first one until the first silent frame.
int AudibleFrames(const std::vector<float>& out) {
  int n = 0;
  while (2 * static_cast<size_t>(n) < out.size() && out[2 * n] != 0.0f) ++n;
  return n;
}

struct EndCalls {
  std::atomic<int> count{0};
  std::atomic<int> value{-5};
  std::atomic<int> tag{-5};
  std::atomic<int> deck{-5};
};
EndCalls gEnd;

void RecordEnd(int value, int tag, int deck) {
  gEnd.value.store(value);
  gEnd.tag.store(tag);
  gEnd.deck.store(deck);
  gEnd.count.fetch_add(1);
}

void ResetEndCalls() {
  gEnd.count.store(0);
  gEnd.value.store(-5);
  gEnd.tag.store(-5);
  gEnd.deck.store(-5);
}

// ---------------------------------------------------------------------------
// Playback

TEST(CSamplerPlayer, OneShotOf100FramesGives99FramesThenSilenceAndOneEndCallback) {
  const std::vector<short> frames = Ramp(100);
  for (int period : {256, 37, 1}) {
    SCOPED_TRACE(period);
    ResetEndCalls();
    CSamplerPlayer player(5);
    player.endCallback.store(RecordEnd);
    ASSERT_EQ(player.Open(const_cast<short*>(frames.data()), 100), 1);
    player.SetLooping(0);
    player.SetPlaying(1);
    const std::vector<float> out = Render(player, 256, period);
    // Frame n plays source frame n + 1: the position moves before each frame is read.
    for (int n = 0; n < 99; ++n) {
      ASSERT_EQ(out[2 * n], frames[2 * (n + 1)] * kScale) << n;
      ASSERT_EQ(out[2 * n + 1], frames[2 * (n + 1) + 1] * kScale) << n;
    }
    for (int n = 99; n < 256; ++n) ASSERT_EQ(out[2 * n], 0.0f) << n;
    EXPECT_EQ(player.GetPlaying(), 0);
    EXPECT_EQ(player.GetCurrentPos(), 0);
    EXPECT_EQ(gEnd.count.load(), 1);
    EXPECT_EQ(gEnd.value.load(), 0);
    EXPECT_EQ(gEnd.tag.load(), 5);
    EXPECT_EQ(gEnd.deck.load(), -1);
    // Stopped: silence and no further callback; a new start plays the same again.
    EXPECT_EQ(AudibleFrames(Render(player, 256)), 0);
    EXPECT_EQ(gEnd.count.load(), 1);
    player.SetPlaying(1);
    EXPECT_EQ(AudibleFrames(Render(player, 256, period)), 99);
    EXPECT_EQ(gEnd.count.load(), 2);
  }
}

TEST(CSamplerPlayer, LoopWrapsFromPastTheLastFrameToTheFirst) {
  // 100 frames at speed 1.5: positions 1.5, 3, ..., 99 (frame 65), then past the end to 0
  // (frame 66), 1.5 again (frame 67): a cycle of 67 frames, every frame audible.
  const std::vector<short> frames = Ramp(100);
  CSamplerPlayer player(0);
  ASSERT_EQ(player.Open(const_cast<short*>(frames.data()), 100), 1);
  player.SetSpeed(1.5);
  player.SetPlaying(1);
  const std::vector<float> out = Render(player, 1000, 64);
  EXPECT_FLOAT_EQ(out[0], (frames[2] + frames[4]) * 0.5f * kScale);
  EXPECT_EQ(out[2], frames[6] * kScale);
  EXPECT_EQ(out[2 * 65], frames[2 * 99] * kScale);
  EXPECT_EQ(out[2 * 66], frames[0] * kScale);
  for (int n = 0; n + 67 < 1000; ++n) ASSERT_EQ(out[2 * n], out[2 * (n + 67)]) << n;
  EXPECT_EQ(AudibleFrames(out), 1000);
  EXPECT_EQ(player.GetPlaying(), 1);
  EXPECT_DOUBLE_EQ(player.GetAppliedSpeed(), 1.5);

  // The same sample once at 1.5 gives 66 frames.
  player.SetLooping(0);
  player.SetPlaying(1);
  EXPECT_EQ(AudibleFrames(Render(player, 200)), 66);
  EXPECT_EQ(player.GetPlaying(), 0);
}

TEST(CSamplerPlayer, BackwardsALoopStartsAtItsLastFrameAndAOneShotEndsThere) {
  const std::vector<short> frames = Ramp(100);
  ResetEndCalls();
  CSamplerPlayer player(2);
  player.endCallback.store(RecordEnd);
  ASSERT_EQ(player.Open(const_cast<short*>(frames.data()), 100), 1);
  player.SetSpeed(-1.0);
  player.SetPlaying(1);
  const std::vector<float> out = Render(player, 250);
  for (int n = 0; n < 250; ++n) ASSERT_EQ(out[2 * n], frames[2 * (99 - n % 100)] * kScale) << n;

  player.SetLooping(0);
  player.SetPlaying(1);  // from 0: the first step leaves the sample
  EXPECT_EQ(AudibleFrames(Render(player, 64)), 0);
  EXPECT_EQ(player.GetPlaying(), 0);
  EXPECT_EQ(player.GetCurrentPos(), 99);
  EXPECT_EQ(gEnd.count.load(), 1);
}

TEST(CSamplerPlayer, StartingAndStopping) {
  const std::vector<short> frames = Ramp(1000);
  CSamplerPlayer player(0);
  // Without a sample nothing starts.
  player.SetPlaying(1);
  EXPECT_EQ(player.GetPlaying(), 0);
  ASSERT_EQ(player.Open(const_cast<short*>(frames.data()), 1000), 1);

  // A playing loop runs on when started again; a stop goes back to 0.
  player.SetPlaying(1);
  Render(player, 300);
  EXPECT_EQ(player.GetCurrentPos(), 300);
  player.SetPlaying(1);
  EXPECT_EQ(player.GetCurrentPos(), 300);
  std::vector<float> out = Render(player, 1);
  EXPECT_EQ(out[0], frames[2 * 301] * kScale);
  player.SetPlaying(0);
  EXPECT_EQ(player.GetCurrentPos(), 0);
  EXPECT_EQ(AudibleFrames(Render(player, 10)), 0);

  // A playing one-shot sample restarts.
  player.SetLooping(0);
  player.SetPlaying(1);
  Render(player, 300);
  player.SetPlaying(1);
  EXPECT_EQ(player.GetCurrentPos(), 0);
  out = Render(player, 1);
  EXPECT_EQ(out[0], frames[2] * kScale);
}

TEST(CSamplerPlayer, OpeningFramesChecksTheCountAndCloseEmptiesTheSlot) {
  std::vector<short> frames = Ramp(10);
  frames.resize(2 * static_cast<size_t>(kSamplerMaxFrames + 1), 7);
  struct Case {
    int count;
    int result;
  } cases[] = {{0, 0}, {-1, 0}, {INT_MIN, 0},          {kSamplerMaxFrames + 1, 0},
               {1, 1}, {10, 1}, {kSamplerMaxFrames, 1}};
  CSamplerPlayer player(1);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.count);
    EXPECT_EQ(player.Open(frames.data(), c.count), c.result);
    EXPECT_EQ(player.IsLoaded(), c.result);
    EXPECT_EQ(player.GetLength(), c.result ? c.count : 0);
    EXPECT_EQ(player.GetFileName(), wxString());
  }
  EXPECT_EQ(player.Open(nullptr, 10), 0);
  EXPECT_EQ(player.IsLoaded(), 0);

  // Close clears the sample, the play state, the beats and the pitch, and keeps the loop
  // and auto-sync switches.
  ASSERT_EQ(player.Open(frames.data(), 10), 1);
  player.SetTotalBeats(4);
  player.SetLooping(0);
  player.SetAutoSync(1);
  player.SetPlaying(1);
  player.Close();
  EXPECT_EQ(player.IsLoaded(), 0);
  EXPECT_EQ(player.GetPlaying(), 0);
  EXPECT_EQ(player.GetLength(), 0);
  EXPECT_EQ(player.GetTotalBeats(), 0);
  EXPECT_EQ(player.GetPitch(), 0);
  EXPECT_EQ(player.GetCurrentPos(), 0);
  EXPECT_EQ(player.GetLooping(), 0);
  EXPECT_EQ(player.GetAutoSync(), 1);
  EXPECT_EQ(AudibleFrames(Render(player, 16)), 0);
}

// ---------------------------------------------------------------------------
// Tempo arithmetic, with the beat counts a bank file may hold

TEST(CSamplerPlayer, TempoAndBeatSizeFromTheBeatCountAreGuarded) {
  struct Case {
    int length;  // 0: nothing loaded
    int beats;
    float bpm;
    float beatSize;
  } cases[] = {
      {88200, 4, 120.0f, 22050.0f}, {84000, 4, 126.0f, 21000.0f},
      {88200, 0, 0.0f, 22050.0f},   {88200, -3, 0.0f, 22050.0f},
      {10, 32, 0.0f, 22050.0f},     {1323000, INT_MAX, 0.0f, 22050.0f},
      {1, 1, 2646000.0f, 1.0f},     {1323000, 1, 2.0f, 1323000.0f},
      {0, 4, 0.0f, 0.0f},           {0, 0, 0.0f, 0.0f},
  };
  std::vector<short> frames(2 * static_cast<size_t>(kSamplerMaxFrames), 0);
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.length << " frames, " << c.beats << " beats");
    CSamplerPlayer player(0);
    if (c.length > 0) {
      ASSERT_EQ(player.Open(frames.data(), c.length), 1);
    }
    player.SetTotalBeats(c.beats);
    EXPECT_EQ(player.GetTotalBeats(), c.beats);
    EXPECT_FLOAT_EQ(player.GetCurrentBPM(), c.bpm);
    EXPECT_FLOAT_EQ(player.GetCurrentBeatSize(), c.beatSize);
    int position = -1;
    int size = -1;
    float phase = -1.0f;
    int bar = 0;
    player.GetNearestBeatsInfo(position, size, phase, bar);
    EXPECT_EQ(size, static_cast<int>(c.beatSize));
    EXPECT_EQ(phase, 0.0f);
    EXPECT_EQ(bar, -1);
    // Without a deck, and with nothing pending, the alignment step does nothing.
    player.TryToSyncToOtherDeck();
    player.BeforeGetSamples(1);
    EXPECT_EQ(player.GetCurrentPos(), 0);
  }
}

TEST(CSamplerPlayer, AdvancingThePositionWrapsLoopsAndLeavesOneShotsAlone) {
  std::vector<short> frames(2 * 1000, 0);
  struct Case {
    int looping;
    float first;
    float second;
    double expected;
  } cases[] = {
      {1, 300.0f, 0.0f, 300.0},   {1, -100.0f, 0.0f, 900.0},  {0, -100.0f, 0.0f, 0.0},
      {1, 900.0f, 200.0f, 100.0}, {0, 900.0f, 200.0f, 900.0}, {1, 1000.0f, 0.0f, 1000.0},
      {1, 250.5f, 0.0f, 250.5},   {1, NAN, 0.0f, 0.0},        {1, INFINITY, 0.0f, 0.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.looping << " " << c.first << " " << c.second);
    CSamplerPlayer player(0);
    ASSERT_EQ(player.Open(frames.data(), 1000), 1);
    player.SetLooping(c.looping);
    player.AdvanceDeckPosition(c.first);
    player.AdvanceDeckPosition(c.second);
    EXPECT_EQ(player.GetPosition(), c.expected);
  }
  // The beat information of a 120 BPM sample a quarter beat in.
  CSamplerPlayer player(0);
  std::vector<short> long_(2 * 88200, 0);
  ASSERT_EQ(player.Open(long_.data(), 88200), 1);
  player.SetTotalBeats(4);
  player.AdvanceDeckPosition(kBeat120 + 5513.0f);
  int position;
  int size;
  float phase;
  int bar;
  player.GetNearestBeatsInfo(position, size, phase, bar);
  EXPECT_EQ(position, kBeat120 + 5512);  // the position - 0.5, rounded half to even
  EXPECT_EQ(size, kBeat120);
  EXPECT_NEAR(phase, 0.25f, 1e-4);
  EXPECT_EQ(bar, -1);
  // Played backwards the phase counts from the other end of the beat.
  player.SetSpeed(-1.0);
  player.SetPlaying(1);
  Render(player, 1);
  player.GetNearestBeatsInfo(position, size, phase, bar);
  EXPECT_NEAR(phase, 0.75f, 1e-4);
  // Nothing moves an empty slot, or a position by what is not a number.
  player.Close();
  player.AdvanceDeckPosition(500.0f);
  EXPECT_EQ(player.GetPosition(), 0.0);
  player.SetSpeed(NAN);
  EXPECT_EQ(player.GetSpeed(), -1.0);
}

// ---------------------------------------------------------------------------
// Loading files

class SamplerFileTest : public DeckFixture {
 protected:
  // A noise file of `frames` frames; its 16-bit samples as written.
  std::string WriteNoise(const std::string& name, int frames, std::vector<int16_t>* samples) {
    const std::string path = tmp_.file(name);
    Signal s = kova::test::MakeNoise(frames / 44100.0, 0.5, 44100, 2, 7);
    s.samples.resize(2 * static_cast<size_t>(frames), 0.25f);
    EXPECT_TRUE(kova::test::WriteWav(path, s));
    if (samples) *samples = WavSamples(path);
    return path;
  }
  // Plays the loaded sample once from its start and checks it is file frames
  // [first, first + length) exactly.
  void ExpectSampleIs(CSamplerPlayer& player, const std::vector<int16_t>& file, int first,
                      int length) {
    ASSERT_EQ(player.GetLength(), length);
    player.SetLooping(0);
    player.SetPlaying(1);
    const std::vector<float> out = Render(player, length + 10, 4096);
    for (int n = 0; n + 1 < length; ++n) {
      const size_t i = 2 * static_cast<size_t>(first + n + 1);
      ASSERT_EQ(out[2 * n], file[i] * kScale) << "frame " << n + 1;
      ASSERT_EQ(out[2 * n + 1], file[i + 1] * kScale) << "frame " << n + 1;
    }
    for (int n = length - 1; n < length + 10; ++n) ASSERT_EQ(out[2 * n], 0.0f) << n;
    EXPECT_EQ(player.GetPlaying(), 0);
  }
};

TEST_F(SamplerFileTest, FilesUpToThirtySecondsLoadWholeAndLongerOnesAreRefused) {
  std::vector<int16_t> ten;
  const std::string tenPath = WriteNoise("ten.wav", 10 * 44100, &ten);
  CSamplerPlayer player(0);
  ASSERT_EQ(player.Open(W(tenPath)), 1);
  EXPECT_EQ(player.IsLoaded(), 1);
  EXPECT_EQ(player.GetFileName(), W(tenPath));
  EXPECT_EQ(player.GetSpeed(), 1.0);
  EXPECT_EQ(player.GetDirection(), 1);
  ExpectSampleIs(player, ten, 0, 10 * 44100);

  // A file whose last read is shorter than the codec's smallest keeps its last frames.
  std::vector<int16_t> odd;
  const std::string oddPath = WriteNoise("odd.wav", 44100 + 100, &odd);
  ASSERT_EQ(player.Open(W(oddPath)), 1);
  ExpectSampleIs(player, odd, 0, 44100 + 100);

  const std::string thirty = WriteNoise("thirty.wav", kSamplerMaxFrames, nullptr);
  ASSERT_EQ(player.Open(W(thirty)), 1);
  EXPECT_EQ(player.GetLength(), kSamplerMaxFrames);

  struct Refused {
    std::string path;
  } refused[] = {{WriteNoise("long.wav", kSamplerMaxFrames + 1, nullptr)},
                 {WriteNoise("thirtyone.wav", 31 * 44100, nullptr)},
                 {WriteNoise("empty.wav", 0, nullptr)},
                 {tmp_.file("missing.wav")},
                 {tmp_.write("text.wav", "not a sound file")}};
  for (const Refused& r : refused) {
    SCOPED_TRACE(r.path);
    EXPECT_EQ(player.Open(W(r.path)), 0);
    EXPECT_EQ(player.IsLoaded(), 0);
    EXPECT_EQ(player.GetLength(), 0);
    player.SetPlaying(1);
    EXPECT_EQ(player.GetPlaying(), 0);
  }
}

TEST_F(SamplerFileTest, TheSongsCueInAndOutTrimTheSample) {
  constexpr int kTotal = 3 * 44100;
  std::vector<int16_t> file;
  const std::string path = WriteNoise("song.wav", kTotal, &file);
  struct Case {
    const char* name;  // the record's name
    int cueIn;
    int cueOut;
    int first;
    int length;
  } cases[] = {
      // One second from one second on.
      {"song.wav", 44100, 88199, 44100, 44100},
      {"song.wav", 1000, 1099, 1000, 100},
      {"song.wav", 1, 1, 1, 1},
      // Both points must be set.
      {"song.wav", 0, 88199, 0, kTotal},
      {"song.wav", 44100, 0, 0, kTotal},
      {"other.wav", 44100, 88199, 0, kTotal},
      // A record that does not fit this file: the region stays inside it, and a cue-out
      // before the cue-in means no region.
      {"song.wav", 44100, 10 * 44100, 44100, kTotal - 44100},
      {"song.wav", 88199, 44100, 0, kTotal},
      {"song.wav", 200000, 300000, 0, kTotal},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.name << " " << c.cueIn << ".." << c.cueOut);
    ClearDatabase();
    TQZDatabaseItem item;
    ResetDatabaseItem(item);
    item.name = W(c.name);
    item.cue_in = c.cueIn;
    item.cue_out = c.cueOut;
    ASSERT_EQ(AddOrUpdateSongInDatabase(item), 1);
    CSamplerPlayer player(3);
    ASSERT_EQ(player.Open(W(path)), 1);
    ExpectSampleIs(player, file, c.first, c.length);
  }
}

// ---------------------------------------------------------------------------
// Sync to the master deck

std::vector<int> BeatMarks(int frames, double beat) {
  std::vector<int> marks;
  for (int n = 0;; ++n) {
    const long index = std::lrint(n * beat / 100.0);
    if (index * 100 >= frames) break;
    marks.push_back(static_cast<int>(index));
  }
  return marks;
}

// Frames where a click starts: the first loud sample after a quiet stretch.
std::vector<int> Onsets(const std::vector<float>& left, int from) {
  std::vector<int> onsets;
  int last = -100000;
  for (int i = from; i < static_cast<int>(left.size()); ++i) {
    if (std::fabs(left[i]) > 0.2f) {
      if (i - last > 5000) onsets.push_back(i);
      last = i;
    }
  }
  return onsets;
}

// For each onset of `b`, its distance to the nearest onset of `a` (b - a).
std::vector<int> OnsetOffsets(const std::vector<int>& a, const std::vector<int>& b) {
  std::vector<int> offsets;
  for (int x : b) {
    int best = INT_MAX;
    for (int y : a) {
      if (std::abs(x - y) < std::abs(best)) best = x - y;
    }
    offsets.push_back(best);
  }
  return offsets;
}

class SamplerSyncTest : public DeckFixture {
 protected:
  void SetUp() override {
    DeckFixture::SetUp();
    savedDecks_[0] = decks[0];
    savedDecks_[1] = decks[1];
    savedFader_ = theCrossfaderControlPosition.load();
    theCrossfaderControlPosition.store(0);
  }
  void TearDown() override {
    decks[0] = savedDecks_[0];
    decks[1] = savedDecks_[1];
    theCrossfaderControlPosition.store(savedFader_);
    deckB_.reset();
    DeckFixture::TearDown();
  }
  // Deck A playing a 20 s click track at 120 BPM (tempo and beat marks from the cache, so
  // no analysis runs), and an empty deck B: A is the master deck.
  CSoundSource& DeckPlayingClicks() {
    constexpr int kFrames = 20 * 44100;
    CSoundSource& a = MakeDeck();
    const std::string name = "clicks120.wav";
    const std::string path = tmp_.file(name);
    EXPECT_TRUE(kova::test::WriteWav(path, kova::test::MakeClickTrack(120.0, 20.0)));
    TQZDatabaseItem item = Record(name, 120.0f, 1);
    EXPECT_EQ(AddOrUpdateSongInDatabase(item), 1);
    std::vector<float> stripe(441 * 20, 0.0f);
    for (int m : BeatMarks(kFrames, kBeat120)) stripe.at(m) = 55.25f;
    FILE* f = std::fopen(StripePath(name).c_str(), "wb");
    EXPECT_NE(f, nullptr);
    if (f) {
      EXPECT_EQ(std::fwrite(stripe.data(), 4, stripe.size(), f), stripe.size());
      std::fclose(f);
    }
    a.AutomaticallyCalculateAutoCUEPointAfterLoading(0);
    EXPECT_EQ(a.OpenFileName(W(path), 0, nullptr, 1), 1);
    RunDiskStep(a);
    RunDiskStep(a);
    a.TakeEventWord();
    EXPECT_EQ(a.GetLoadingProgressPercent(), 100);
    EXPECT_EQ(a.GetCurrentBPM(), 120.0f);
    deckB_ = std::make_unique<CSoundSource>(1, W(dataFolder_),
                                            CSoundSource::DiskStepping::kOwnerCalls);
    decks[0] = &a;
    decks[1] = deckB_.get();
    a.PlayPause(1);
    EXPECT_EQ(GetMasterDeck(), &a);
    return a;
  }

  ScriptedUiHooks hooks_;
  std::unique_ptr<CSoundSource> deckB_;
  CSoundSource* savedDecks_[2] = {};
  int savedFader_ = 64;
};

TEST_F(SamplerSyncTest, SyncTakesTheDecksTempoWithinFiftyPercent) {
  CSoundSource& deck = DeckPlayingClicks();
  std::vector<short> frames(2 * 200000, 0);
  struct Case {
    int length;
    int beats;
    int deckPitch;
    int pitch;     // afterwards (the sample starts at 0)
    double speed;  // afterwards (the sample starts at 0.9)
    int pending;
  } cases[] = {
      {88200, 4, 0, 0, 1.0, 1},
      // A 120 BPM sample to a deck at 126 BPM.
      {88200, 4, 500, 500, 1.05, 1},
      {84000, 4, 0, -476, 0.9524, 1},
      {132300, 4, 0, 5000, 1.5, 1},
      {44100, 4, 0, -5000, 0.5, 1},
      {88200, 4, -800, -800, 0.92, 1},
      // 60 % and just over 50 % apart: the speed stays.
      {141120, 4, 0, 0, 0.9, 0},
      {88200, 8, -100, 0, 0.9, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message()
                 << c.beats << " beats in " << c.length << ", deck pitch " << c.deckPitch);
    deck.SetPitch(c.deckPitch);
    CSamplerPlayer player(0);
    ASSERT_EQ(player.Open(frames.data(), c.length), 1);
    player.SetTotalBeats(c.beats);
    player.SetSpeed(0.9);
    player.SetAutoSync(1);
    player.SetPlaying(1);
    EXPECT_EQ(player.GetPlaying(), 1);
    EXPECT_EQ(player.GetPitch(), c.pitch);
    EXPECT_DOUBLE_EQ(player.GetSpeed(), c.speed);
    EXPECT_EQ(player.IsSyncPending(), c.pending);
    // The phase step of the next block takes the request.
    player.BeforeGetSamples(0);
    player.BeforeGetSamples(1);
    EXPECT_EQ(player.IsSyncPending(), 0);
  }
  EXPECT_TRUE(hooks_.MessageBoxCalls().empty());
}

TEST_F(SamplerSyncTest, ASampleWithoutBeatsAsksForThemAndPlaysUnsynchronised) {
  ASSERT_EQ(LoadLanguage(W(std::string(KOVA_SOURCE_DIR) + "/resources/languages/english.xml")), 1);
  const wxString text = GetTextName(GetTextIndex("txt_please_set_bpm_first"));
  ASSERT_FALSE(text.empty());
  CSoundSource& deck = DeckPlayingClicks();
  const std::vector<short> frames = Ramp(1000);
  CSamplerPlayer player(0);
  ASSERT_EQ(player.Open(const_cast<short*>(frames.data()), 1000), 1);
  player.SetAutoSync(1);
  player.SetSpeed(0.8);

  struct Case {
    int beats;
    bool withDecks;
    bool deckBIsMaster;  // an empty deck: no tempo
    size_t messages;     // calls so far
  } cases[] = {
      {0, true, false, 1},     // no beats: the message
      {-2, true, false, 2},    // nor are these beats
      {1001, true, false, 3},  // beats shorter than a frame give no tempo either
      {32, true, false, 3},    // a tempo far beyond the deck's: silently unsynchronised
      {4, true, true, 3},      // the deck has no tempo: silently unsynchronised
      {0, false, false, 3},    // no master deck: nothing to sync to
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.beats << " beats");
    player.SetPlaying(0);
    player.SetTotalBeats(c.beats);
    decks[0] = c.withDecks ? &deck : nullptr;
    if (c.deckBIsMaster) {
      deck.PlayPause(0);
      theCrossfaderControlPosition.store(127);
    }
    player.SetPlaying(1);
    EXPECT_EQ(player.GetPlaying(), 1);
    EXPECT_EQ(player.GetSpeed(), 0.8);
    EXPECT_EQ(player.GetPitch(), 0);
    EXPECT_EQ(player.IsSyncPending(), 0);
    EXPECT_EQ(AudibleFrames(Render(player, 100)), 100);
    EXPECT_EQ(hooks_.MessageBoxCalls().size(), c.messages);
    theCrossfaderControlPosition.store(0);
    deck.PlayPause(1);
  }
  const std::vector<ScriptedUiHooks::MessageBoxCall> calls = hooks_.MessageBoxCalls();
  ASSERT_EQ(calls.size(), 3u);
  for (const ScriptedUiHooks::MessageBoxCall& call : calls) {
    EXPECT_EQ(call.message, text);
    EXPECT_EQ(call.caption, wxString("Message"));
    EXPECT_TRUE(call.style & wxOK);
    EXPECT_FALSE(call.style & (wxYES | wxNO | wxCANCEL));
  }
  EXPECT_EQ(text, wxString("Please set the number of beats of the sample first, so that it can "
                           "play in sync."));
}

TEST_F(SamplerSyncTest, ASyncedLoopPlaysItsBeatsOnTheDecksBeatsThroughTheMixer) {
  constexpr int kPeriod = 512;
  CSoundSource& deck = DeckPlayingClicks();
  deck.PlayPause(0);
  deck.SetPositionAsync(7000.0);  // the deck's beats fall off the period grid

  // A four-beat loop of clicks at 120 BPM, as a deck loop would be handed over.
  const std::vector<short> loop = ToShort(kova::test::MakeClickTrack(120.0, 2.0));
  CSamplerPlayer player(0);
  ASSERT_EQ(player.Open(const_cast<short*>(loop.data()), 88200), 1);
  player.SetTotalBeats(4);

  // The start-up wiring of the deck, the preview and the first sampler channel.
  CQZMixer mixer(22050);
  ASSERT_EQ(mixer.AddMixerChannel(&deck), 0);
  ASSERT_EQ(mixer.AddMixerChannel(deckB_.get()), 1);
  ASSERT_EQ(mixer.AddMixerChannel(nullptr), 2);
  ASSERT_EQ(mixer.AddMixerChannel(&player), 3);
  mixer.SetFadersTotalPositions(128);
  mixer.SetFaderPosition(3, 127);
  mixer.SetEnableCrossfaderAndVolume(0);  // the deck bus carries the deck as it is

  std::vector<float> deckLeft;
  std::vector<float> samplerLeft;
  std::vector<float> a(2 * kPeriod), b(2 * kPeriod), s(2 * kPeriod), p(2 * kPeriod), m(2 * kPeriod);
  auto run = [&](int periods) {
    for (int i = 0; i < periods; ++i) {
      float(*deckBuses[2])[2] = {reinterpret_cast<float(*)[2]>(a.data()),
                                 reinterpret_cast<float(*)[2]>(b.data())};
      mixer.GetOutputSignalForExternalMixer(deckBuses, reinterpret_cast<float(*)[2]>(s.data()),
                                            reinterpret_cast<float(*)[2]>(p.data()),
                                            reinterpret_cast<float(*)[2]>(m.data()), kPeriod);
      for (int f = 0; f < kPeriod; ++f) {
        deckLeft.push_back(a[2 * f]);
        samplerLeft.push_back(s[2 * f]);
      }
    }
  };
  // The offsets of the sampler's clicks from the deck's over the last `periods` periods.
  auto offsetsOver = [&](int periods) {
    const int from = static_cast<int>(deckLeft.size()) - periods * kPeriod;
    return OnsetOffsets(Onsets(deckLeft, from), Onsets(samplerLeft, from));
  };
  auto expectInStep = [&](const std::vector<int>& offsets) {
    ASSERT_GE(offsets.size(), 5u);
    for (int o : offsets) EXPECT_NEAR(o, -kLead, 5 * 44) << "sampler click vs deck click";
  };
  auto samplePhase = [&]() {
    int position, size, bar;
    float phase;
    player.GetNearestBeatsInfo(position, size, phase, bar);
    return phase;
  };

  deck.PlayPause(1);
  run(10);

  // Started from rest with auto sync: the request is taken by the next block.
  player.SetAutoSync(1);
  player.SetPlaying(1);
  EXPECT_EQ(player.GetSpeed(), 1.0);
  EXPECT_EQ(player.IsSyncPending(), 1);
  run(1);
  EXPECT_EQ(player.IsSyncPending(), 0);
  run(300);
  expectInStep(offsetsOver(250));

  // Restarted without sync at a moment off the deck's beat: out of step.
  player.SetPlaying(0);
  player.SetAutoSync(0);
  run(13);
  player.SetPlaying(1);
  run(300);
  const std::vector<int> loose = offsetsOver(250);
  ASSERT_GE(loose.size(), 5u);
  for (int o : loose) EXPECT_GT(std::abs(o + kLead), 20 * 44) << o;

  // Synced again while the loop runs on from mid-beat (a quarter or three quarters in):
  // back in step.
  int guard = 0;
  while (std::fabs(samplePhase() - 0.5f) < 0.2f || std::fabs(samplePhase() - 0.5f) > 0.3f) {
    ASSERT_LT(++guard, 200);
    run(1);
  }
  player.SetAutoSync(1);
  player.SetPlaying(1);
  run(1);
  EXPECT_EQ(player.IsSyncPending(), 0);
  run(300);
  expectInStep(offsetsOver(250));
}

// ---------------------------------------------------------------------------
// Freeing the sample while the audio thread renders

TEST(CSamplerPlayer, SampleMemoryIsFreedOnlyWhenNoBlockCanReadIt) {
  // Every sample is one constant level k x 300 (k = 1 .. 50): each rendered frame must be
  // silence or exactly one of those levels, never memory that was freed or half-written.
  CSamplerPlayer player(0);
  std::atomic<bool> stop{false};
  std::atomic<long> audibleBlocks{0};
  std::atomic<long> badFrames{0};
  std::thread audio([&] {
    std::vector<float> out(2 * 256);
    while (!stop.load()) {
      for (int phase = 0; phase < 3; ++phase) player.BeforeGetSamples(phase);
      player.GetSamples(out.data(), 256);
      bool audible = false;
      for (int i = 0; i < 256; ++i) {
        const float l = out[2 * i];
        if (l == 0.0f && out[2 * i + 1] == 0.0f) continue;
        audible = true;
        const double k = l * 32768.0 / 300.0;
        const long rounded = std::lrint(k);
        if (std::fabs(k - rounded) > 1e-3 || rounded < 1 || rounded > 50 || out[2 * i + 1] != -l) {
          badFrames.fetch_add(1);
        }
      }
      if (audible) audibleBlocks.fetch_add(1);
    }
  });

  // A fixed number of rounds, however slow the machine, and on until the audio thread has
  // rendered a sample at least once; the deadline only guards against a hang.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(2);
  int rounds = 0;
  for (; (rounds < 500 || audibleBlocks.load() == 0) && std::chrono::steady_clock::now() < deadline;
       ++rounds) {
    const int level = 300 * (rounds % 50 + 1);
    const int count = 1 + (rounds * 7919) % 6000;
    const std::vector<short> frames = Frames(count, [&](int) { return level; });
    ASSERT_EQ(player.Open(const_cast<short*>(frames.data()), count), 1);
    player.SetLooping(rounds % 3 != 0);
    player.SetTotalBeats(rounds % 5);
    player.SetSpeed(rounds % 4 == 0 ? -1.3 : 1.7);
    player.SetPlaying(1);
    std::this_thread::yield();
    if (rounds % 2) player.Close();
  }
  stop.store(true);
  audio.join();
  player.Close();
  EXPECT_GE(rounds, 500);
  EXPECT_GT(audibleBlocks.load(), 0);
  EXPECT_EQ(badFrames.load(), 0);
}

}  // namespace
