// Deck scratching, jog wheel, nudges, bends and search: the scratch timer and the display
// tick are driven by hand, audio time by rendering, so every number is deterministic.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <climits>
#include <cmath>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "dsp/QZSoundCore.h"
#include "fixtures/DeckFixture.h"

namespace {

using namespace kova::test;
using kova::test::WriteSparseWav;

// Frames of audio between two scratch-timer ticks (25 ms).
constexpr int kTickFrames = 1102;
constexpr int kTimeout = 7;
constexpr double kMouseTc = 2250.0;
constexpr double kJogTc = 1890.0;
constexpr int kSecond = 44100;

class DeckScratchTest : public DeckFixture {
 protected:
  // A tone of `seconds`, loaded, stopped at frame 0; its analysis never starts.
  CSoundSource& LoadTone(int seconds = 20) {
    const std::string path = WriteTone("tone.wav", seconds * kSecond);
    CSoundSource& deck = MakeDeck();
    deck.AutomaticallyCalculateAutoCUEPointAfterLoading(0);
    Load(deck, path, false);
    return deck;
  }
  // A silent track of `seconds` whose stripe comes from the cache (nothing to analyse).
  CSoundSource& LoadLongSilence(int seconds) {
    const std::string path = tmp_.file("long.wav");
    EXPECT_TRUE(WriteSparseWav(path, static_cast<uint32_t>(seconds) * kSecond));
    TQZDatabaseItem record = Record("long.wav", 120.0f, 1);
    EXPECT_EQ(AddOrUpdateSongInDatabase(record), 1);
    const std::vector<float> stripe(static_cast<size_t>(seconds) * 441, 0.0f);
    FILE* f = std::fopen(StripePath("long.wav").c_str(), "wb");
    EXPECT_NE(f, nullptr);
    if (f) {
      EXPECT_EQ(std::fwrite(stripe.data(), 4, stripe.size(), f), stripe.size());
      std::fclose(f);
    }
    CSoundSource& deck = MakeDeck();
    deck.AutomaticallyCalculateAutoCUEPointAfterLoading(0);
    Load(deck, path, false);
    EXPECT_EQ(deck.AreStripesFromCache(), 1);
    return deck;
  }
  // Moves the deck to `frames` through a seek carried out by the disk step.
  static void StandAt(CSoundSource& deck, double frames) {
    deck.SetPosition(frames);
    RunDiskStep(deck);
    ASSERT_EQ(deck.GetPosition(), frames);
  }
  // 25 ms of audio and one scratch-timer tick, `ticks` times.
  static void RunTicks(CSoundSource& deck, int ticks) {
    for (int t = 0; t < ticks; ++t) {
      RenderFrames(deck, kTickFrames);
      deck.ScratchTimerUpdate(kTimeout);
    }
  }
  // Where the running scratch aims: target speed = (target - position) / time constant.
  static double AimedAt(CSoundSource& deck, double timeConstant) {
    return deck.GetPosition() + deck.GetTargetSpeed() * timeConstant;
  }
};

// ---------------------------------------------------------------------------
// Mouse scratch

TEST_F(DeckScratchTest, MouseScratchMovesThePositionByTheDraggedAmount) {
  struct Case {
    const char* what;
    int relative;
    int begin;
    std::vector<int> moves;
    int offset;  // frames from the start position
  };
  const Case cases[] = {
      {"coordinates toward smaller x play forward", 0, 500, {480, 450, 400}, 100 * 31},
      {"coordinates toward larger x play backward", 0, 300, {320, 350}, -50 * 31},
      {"a move back undoes part of the drag", 0, 500, {300, 450}, 50 * 31},
      {"relative amounts accumulate in frames", 1, -1, {1000, 500, -200}, 1300},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CSoundSource& deck = LoadTone();
    constexpr double kAt = 5 * kSecond;  // even: minus 0.5 rounds (halves to even) to itself
    StandAt(deck, kAt);
    deck.ScratchMouseBegin(c.begin, c.relative);
    EXPECT_EQ(deck.scratching.load(), 1);
    EXPECT_EQ(deck.playing.load(), 1);
    EXPECT_EQ(deck.GetTargetSpeed(), 0.0);
    for (int x : c.moves) deck.ScratchMouseMove(x);
    const double target = kAt + c.offset;
    EXPECT_DOUBLE_EQ(deck.GetTargetSpeed(), c.offset / kMouseTc);

    // The timer keeps re-aiming at the resting pointer until the deck is there.
    RunTicks(deck, 80);
    EXPECT_NEAR(deck.GetPosition(), target, 0.5);
    EXPECT_NEAR(AimedAt(deck, kMouseTc), target, 1e-6);

    deck.ScratchMouseEnd();
    EXPECT_EQ(deck.scratching.load(), 0);
    EXPECT_EQ(deck.playing.load(), 0);  // stopped before, stopped after
    EXPECT_EQ(deck.GetTargetSpeed(), deck.GetPitchSpeed());
    const double rest = deck.GetPosition();
    RenderFrames(deck, 4410);
    EXPECT_EQ(deck.GetPosition(), rest);
  }
}

TEST_F(DeckScratchTest, AScratchWithoutMovementLeavesAStoppedDeckWhereItWas) {
  CSoundSource& deck = LoadTone();
  StandAt(deck, 3 * kSecond);
  ASSERT_EQ(deck.currentSpeed.load(), 1.0);  // from the load; stop now takes it to 0
  deck.ScratchMouseBegin(200, 0);
  float frame[2];
  deck.GetSamples(frame, 1);
  EXPECT_EQ(deck.currentSpeed.load(), 0.0);
  RunTicks(deck, 20);
  EXPECT_EQ(deck.GetPosition(), 3 * kSecond);
  deck.ScratchMouseEnd();
  EXPECT_EQ(deck.playing.load(), 0);
  RenderFrames(deck, 4410);
  EXPECT_EQ(deck.GetPosition(), 3 * kSecond);
}

TEST_F(DeckScratchTest, AMouseScratchOnAPlayingDeckReturnsToPlayAtThePitchSpeed) {
  CSoundSource& deck = LoadTone();
  StandAt(deck, 2 * kSecond);
  deck.SetPitch(500);
  deck.PlayPause(1);
  RenderFrames(deck, 4410);
  const double at = deck.GetPosition();
  deck.ScratchMouseBegin(100, 0);
  EXPECT_EQ(deck.GetTargetSpeed(), 0.0);  // no stop now: the deck slows down to the hand
  deck.ScratchMouseMove(110);             // backward
  RunTicks(deck, 40);
  EXPECT_NEAR(deck.GetPosition(), std::nearbyint(at - 0.5) - 310, 0.5);
  deck.ScratchMouseEnd();
  EXPECT_EQ(deck.playing.load(), 1);
  EXPECT_DOUBLE_EQ(deck.GetTargetSpeed(), 1.05);
  RenderFrames(deck, 4410);
  EXPECT_DOUBLE_EQ(deck.currentSpeed.load(), 1.05);
}

TEST_F(DeckScratchTest, TheScratchTargetStaysInsideTheTrack) {
  CSoundSource& deck = LoadTone(4);
  const int last = deck.GetLength() - 1;
  StandAt(deck, 2 * kSecond);
  // Relative sums saturate instead of wrapping round to the start.
  deck.ScratchMouseBegin(-1, 1);
  deck.ScratchMouseMove(INT_MAX);
  deck.ScratchMouseMove(INT_MAX);
  EXPECT_NEAR(AimedAt(deck, kMouseTc), last, 1e-6);
  RunTicks(deck, 200);
  EXPECT_NEAR(deck.GetPosition(), last, 1.0);
  EXPECT_LE(deck.GetPosition(), last);
  deck.ScratchMouseEnd();

  // Coordinates far beyond the start clamp to frame 0.
  deck.ScratchMouseBegin(0, 0);
  deck.ScratchMouseMove(INT_MAX);
  EXPECT_NEAR(AimedAt(deck, kMouseTc), 0.0, 1e-6);
  RunTicks(deck, 200);
  EXPECT_NEAR(deck.GetPosition(), 0.0, 1.0);
  EXPECT_GE(deck.GetPosition(), 0.0);
  deck.ScratchMouseEnd();
}

TEST_F(DeckScratchTest, MouseScratchIsRefusedWhileALoadOrSeekIsPending) {
  CSoundSource& deck = LoadTone();
  deck.SetPosition(kSecond);  // pending until the next disk step
  deck.ScratchMouseBegin(10, 0);
  EXPECT_EQ(deck.scratching.load(), 0);
  EXPECT_EQ(deck.playing.load(), 0);
  RunDiskStep(deck);
  deck.ScratchMouseBegin(10, 0);
  EXPECT_EQ(deck.scratching.load(), 1);
  // While a scratch runs seeks are refused.
  deck.SetPosition(3 * kSecond);
  RunDiskStep(deck);
  EXPECT_EQ(deck.GetPosition(), kSecond);
  deck.ScratchMouseEnd();
}

TEST_F(DeckScratchTest, ASecondPressKeepsThePlayStateFromBeforeTheScratch) {
  CSoundSource& deck = LoadTone();
  StandAt(deck, kSecond);
  deck.ScratchMouseBegin(100, 0);
  deck.ScratchMouseMove(90);
  deck.ScratchMouseBegin(400, 0);  // the other display of the deck, no release between
  // The new press is the new anchor: no movement yet.
  EXPECT_EQ(deck.GetTargetSpeed(), 0.0);
  deck.ScratchMouseEnd();
  EXPECT_EQ(deck.playing.load(), 0);
}

// Release decisions: a fast enough throw glides to the pitch speed, a stopped deck thrown
// hard enough starts playing. The glide shows as a speed still far from the target 2100
// frames after the release (the ordinary ramp is there by then).
TEST_F(DeckScratchTest, ReleaseDecidesBetweenGlideAndTheOrdinaryReturn) {
  struct Case {
    const char* what;
    bool playing;
    bool keyLock;
    std::vector<int> moves;  // from x = 500
    bool glide;
    int playingAfter;
  };
  const Case cases[] = {
      {"stopped, delta 21, speed 0.289: a throw", false, false, {479}, true, 1},
      {"stopped, delta 20, speed 0.276: no throw", false, false, {480}, false, 0},
      {"stopped, delta 21 but speed 0.014: no throw", false, false, {520, 499}, false, 0},
      {"stopped throw with key lock: plays without glide", false, true, {479}, false, 1},
      {"playing, delta 200, speed 2.76: glide", true, false, {300}, true, 1},
      {"playing backward, delta -200, speed -2.76: glide", true, false, {700}, true, 1},
      {"playing, last delta 14: no glide", true, false, {300, 286}, false, 1},
      {"playing, speed 0.55: no glide", true, false, {460}, false, 1},
      {"playing with key lock: no glide", true, true, {300}, false, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CSoundSource& deck = LoadTone(30);
    StandAt(deck, 10 * kSecond);
    deck.SetMasterTempo(c.keyLock ? 1 : 0);
    if (c.playing) deck.PlayPause(1);
    deck.ScratchMouseBegin(500, 0);
    for (int x : c.moves) deck.ScratchMouseMove(x);
    const double s = deck.GetTargetSpeed();
    RenderFrames(deck, 2500);  // the current speed reaches the scratch speed
    ASSERT_EQ(deck.currentSpeed.load(), s);
    deck.ScratchMouseEnd();
    EXPECT_EQ(deck.playing.load(), c.playingAfter);
    EXPECT_EQ(deck.GetTargetSpeed(), 1.0);
    if (c.playingAfter) {
      RenderFrames(deck, 2100);  // the ordinary ramp takes 2000 frames at most
      if (c.glide) {
        EXPECT_GT(std::fabs(deck.currentSpeed.load() - 1.0), 0.01);
      } else {
        EXPECT_EQ(deck.currentSpeed.load(), 1.0);
      }
    }
  }
}

// The glide of a throw: each frame the speed (held within -4 .. 4) closes 1/75000 of its
// distance to the pitch speed, and snaps to it within 0.01.
TEST_F(DeckScratchTest, AThrowGlidesToThePitchSpeed) {
  struct Case {
    const char* what;
    bool playing;
    int moveTo;  // from x = 500
  };
  const Case cases[] = {
      {"a stopped deck thrown at 0.289", false, 479},
      {"a playing deck thrown at 6.9, held to 4 first", true, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CSoundSource& deck = LoadTone(60);
    StandAt(deck, 2 * kSecond);
    if (c.playing) deck.PlayPause(1);
    deck.ScratchMouseBegin(500, 0);
    deck.ScratchMouseMove(c.moveTo);
    RenderFrames(deck, 2500);
    const double from = deck.currentSpeed.load();
    ASSERT_EQ(from, deck.GetTargetSpeed());
    deck.ScratchMouseEnd();
    ASSERT_EQ(deck.playing.load(), 1);

    // The model of the glide, frame by frame.
    std::vector<double> model;
    double cur = from;
    for (;;) {
      cur = std::clamp(cur, -4.0, 4.0);
      cur += (1.0 - cur) / 75000.0;
      if (std::fabs(cur - 1.0) <= 0.01) {
        model.push_back(1.0);
        break;
      }
      model.push_back(cur);
    }
    const int frames = static_cast<int>(model.size());
    if (!c.playing) {
      EXPECT_NEAR(frames, 319770, 50);  // ln(0.01 / 0.711) / ln(1 - 1 / 75000)
    }
    float frame[2];
    deck.GetSamples(frame, 1);
    EXPECT_NEAR(deck.currentSpeed.load(), model[0], 1e-12);
    int done = 1;
    while (done < frames - 1) {
      const int n = std::min(4410, frames - 1 - done);
      RenderFrames(deck, n, n);
      done += n;
      ASSERT_NEAR(deck.currentSpeed.load(), model[done - 1], 1e-9) << done;
    }
    EXPECT_NE(deck.currentSpeed.load(), 1.0);
    deck.GetSamples(frame, 1);
    EXPECT_EQ(deck.currentSpeed.load(), 1.0);
    EXPECT_GT(deck.GetPosition(), 2 * kSecond);
    EXPECT_LT(deck.GetPosition(), deck.GetLength() - 1);
  }
}

// ---------------------------------------------------------------------------
// Jog wheel

// Every encoding kind's amount and direction; the jog sum (41 frames per unit) shows in
// the aimed-at position. Events run in a jog scratch held by the touch sensor.
TEST_F(DeckScratchTest, JogAmountsFollowTheEncodingKind) {
  struct Event {
    int value;
    int previous;
    int kind;
    int divider;
  };
  struct Case {
    const char* what;
    std::vector<Event> events;
    double sum;  // signed jog sum after the events
  };
  const Case cases[] = {
      {"kind 2 below 64", {{60, 0, 2, 88}}, -40},
      {"kind 2 above 64", {{70, 0, 2, 88}}, 60},
      {"kind 2 at the extremes", {{0, 0, 2, 88}, {127, 0, 2, 88}}, -640 + 630},
      {"kind 2 at 64: no amount counts as 10 forward", {{64, 0, 2, 88}}, 10},
      {"kind 32768", {{60, 0, 32768, 88}, {70, 0, 32768, 88}}, -12 + 18},
      {"kind 0x10000", {{60, 0, 0x10000, 88}, {65, 0, 0x10000, 88}}, -24 + 6},
      {"kind 0x100000", {{127, 0, 0x100000, 88}}, 378},
      {"ring: up by 6", {{70, 64, 0, 88}}, 36},
      {"ring: down by 4", {{60, 64, 1, 88}}, -24},
      {"ring: down by 69", {{31, 100, 0, 88}}, -414},
      {"ring: down by 70 is too far, counts as 10 backward", {{30, 100, 0, 88}}, -10},
      {"ring: up by 80 counts as 10 forward", {{100, 20, 0, 88}}, 10},
      {"ring: 127 to 0 wraps forward", {{0, 127, 0, 88}}, 10},
      {"ring: 0 to 127 wraps backward", {{127, 0, 0, 88}}, -10},
      {"ring: resting at 64 is backward 10", {{64, 64, 0, 88}}, -10},
      {"ring: resting at 65 is forward 10", {{65, 65, 0, 88}}, 10},
      {"ring: resting elsewhere keeps the last direction",
       {{60, 64, 0, 88}, {10, 10, 0, 88}},
       -24 - 10},
      {"script kind 32768", {{-5, -100, 32768, 88}}, -20},
      {"script, divider 88", {{1, -100, -1, 88}}, 22},
      {"script, divider 100", {{-3, -100, -1, 100}}, -3 * 22 * 88 / 100.0},
      {"script, at least 1", {{1, -100, -1, 1000000}, {0, -100, -1, 88}}, 2},
      {"script, divider 0 counts as 4", {{1, -100, -1, 0}}, 484},
      {"script, negative divider counts as 4", {{-1, -100, -1, -7}}, -484},
      {"MIDI data beyond seven bits is taken as 127", {{1000, 0, 2, 88}}, 630},
  };
  CSoundSource& deck = LoadTone(60);
  constexpr double kAt = 30 * kSecond;
  StandAt(deck, kAt);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    deck.ScratchJogWheelHold(1);
    ASSERT_EQ(deck.scratching.load(), 1);
    for (const Event& e : c.events)
      deck.ScratchJogWheelMove(e.value, e.previous, e.kind, 0, e.divider);
    EXPECT_NEAR(AimedAt(deck, kJogTc), kAt + std::nearbyint(c.sum * 41.0), 1e-6);
    deck.ScratchJogWheelHold(0);
    EXPECT_EQ(deck.scratching.load(), 0);
  }
}

TEST_F(DeckScratchTest, AJogScratchMovesTheDeckAndRestoresItsPlayState) {
  CSoundSource& deck = LoadTone(20);
  StandAt(deck, 4 * kSecond + 0.75);
  deck.ScratchJogWheelHold(1);
  EXPECT_EQ(deck.GetTargetSpeed(), 0.0);
  // The timer aims at the start: the frame under the position.
  deck.ScratchTimerUpdate(kTimeout);
  EXPECT_NEAR(AimedAt(deck, kJogTc), 4 * kSecond, 1e-6);
  for (int i = 0; i < 10; ++i) deck.ScratchJogWheelMove(70, 0, 2, 0, 88);  // +60 each
  RunTicks(deck, 80);  // held: the scratch lasts
  EXPECT_EQ(deck.scratching.load(), 1);
  EXPECT_NEAR(deck.GetPosition(), 4 * kSecond + 600 * 41, 0.5);
  deck.ScratchJogWheelHold(0);
  EXPECT_EQ(deck.scratching.load(), 0);
  EXPECT_EQ(deck.playing.load(), 0);
  EXPECT_EQ(deck.GetTargetSpeed(), 1.0);

  // A new jog scratch starts from a jog sum of 0.
  deck.ScratchJogWheelHold(1);
  deck.ScratchJogWheelMove(60, 0, 2, 0, 88);
  EXPECT_NEAR(AimedAt(deck, kJogTc), std::floor(deck.GetPosition()) - 40 * 41, 1e-6);
  deck.ScratchJogWheelHold(0);
}

// How long a jog scratch lasts without events: the event's ticks (3 MIDI, 5 script, 3 for
// the event that begins it, 0 for a touch or an explicit begin) count up by one per timer
// call and the scratch ends once they exceed the timeout of 7.
TEST_F(DeckScratchTest, JogScratchesTimeOutAfterTheirTicks) {
  enum Start { kMidiEvent, kScriptEvent, kBegin, kMidiThenMidi, kMidiThenScript };
  struct Case {
    const char* what;
    Start start;
    int calls;  // timer calls until the scratch ends
  };
  const Case cases[] = {
      {"begun by a MIDI event", kMidiEvent, 5},
      {"begun by a script event", kScriptEvent, 5},
      {"begun explicitly", kBegin, 8},
      {"a MIDI event during the scratch", kMidiThenMidi, 5},
      {"a script event during the scratch", kMidiThenScript, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    for (const bool playing : {false, true}) {
      SCOPED_TRACE(playing ? "playing" : "stopped");
      CSoundSource& deck = LoadTone();
      StandAt(deck, 5 * kSecond);
      deck.SetPitch(-300);
      if (playing) {
        deck.PlayPause(1);
        deck.jogScratchMode.store(1);  // a playing deck scratches instead of bending
      }
      switch (c.start) {
        case kMidiEvent:
          deck.ScratchJogWheelMove(70, 0, 2, 0, 88);
          break;
        case kScriptEvent:
          deck.ScratchJogWheelMove(3, -100, -1, 1, 100);
          break;
        case kBegin:
          deck.ScratchJogWheelBegin();
          break;
        case kMidiThenMidi:
        case kMidiThenScript:
          deck.ScratchJogWheelMove(70, 0, 2, 0, 88);
          deck.ScratchTimerUpdate(kTimeout);
          deck.ScratchTimerUpdate(kTimeout);
          if (c.start == kMidiThenMidi) {
            deck.ScratchJogWheelMove(70, 0, 2, 0, 88);
          } else {
            deck.ScratchJogWheelMove(3, -100, -1, 1, 100);
          }
          break;
      }
      ASSERT_EQ(deck.scratching.load(), 1);
      EXPECT_EQ(deck.playing.load(), 1);
      for (int i = 1; i < c.calls; ++i) deck.ScratchTimerUpdate(kTimeout);
      EXPECT_EQ(deck.scratching.load(), 1);
      deck.ScratchTimerUpdate(kTimeout);
      EXPECT_EQ(deck.scratching.load(), 0);
      EXPECT_EQ(deck.playing.load(), playing ? 1 : 0);
      EXPECT_DOUBLE_EQ(deck.GetTargetSpeed(), 0.97);
    }
  }
}

TEST_F(DeckScratchTest, ATouchedWheelHoldsTheScratchUntilReleased) {
  CSoundSource& deck = LoadTone();
  StandAt(deck, 5 * kSecond);
  deck.PlayPause(1);
  deck.ScratchJogWheelHold(1);
  EXPECT_EQ(deck.scratching.load(), 1);
  EXPECT_EQ(deck.GetTargetSpeed(), 0.0);
  RunTicks(deck, 100);
  EXPECT_EQ(deck.scratching.load(), 1);
  EXPECT_NEAR(deck.GetPosition(), 5 * kSecond, 0.5);  // braked, and brought back to the start
  deck.ScratchJogWheelHold(0);
  EXPECT_EQ(deck.scratching.load(), 0);
  EXPECT_EQ(deck.playing.load(), 1);
  EXPECT_EQ(deck.GetTargetSpeed(), 1.0);
  // Releasing again does nothing.
  deck.ScratchJogWheelHold(0);
  EXPECT_EQ(deck.playing.load(), 1);
}

// On a playing deck the wheel nudges unless the jog scratch mode is on or the event asks for
// a scratch (noBend); a stopped deck always scratches.
TEST_F(DeckScratchTest, AJogEventNudgesOrScratches) {
  struct Case {
    const char* what;
    bool playing;
    int jogMode;
    int noBend;
    bool scratch;
  };
  const Case cases[] = {
      {"playing: a nudge", true, 0, 0, false},
      {"playing in jog scratch mode: a scratch", true, 1, 0, true},
      {"playing, script scratch command: a scratch", true, 0, 1, true},
      {"stopped: a scratch", false, 0, 0, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CSoundSource& deck = LoadTone();
    StandAt(deck, 5 * kSecond);
    if (c.playing) deck.PlayPause(1);
    deck.jogScratchMode.store(c.jogMode);
    deck.ScratchJogWheelMove(70, 0, 2, c.noBend, 88);
    EXPECT_EQ(deck.scratching.load(), c.scratch ? 1 : 0);
    if (c.scratch) {
      // The event that begins a scratch only takes hold of the deck.
      EXPECT_EQ(deck.GetTargetSpeed(), 0.0);
      EXPECT_NEAR(AimedAt(deck, kJogTc), 5 * kSecond, 1e-6);
    }
    deck.BendAndSearch_TimerFunction();
    EXPECT_EQ(deck.GetPitch(), c.scratch ? 0 : 200);
  }
}

TEST_F(DeckScratchTest, MouseAndJogScratchesExcludeEachOther) {
  CSoundSource& deck = LoadTone();
  StandAt(deck, 5 * kSecond);
  // The jog scratch wins: a mouse press while it runs is ignored, and mouse moves and
  // releases do not touch it.
  deck.ScratchJogWheelHold(1);
  deck.ScratchMouseBegin(100, 0);
  deck.ScratchMouseMove(0);
  EXPECT_EQ(deck.GetTargetSpeed(), 0.0);
  deck.ScratchMouseEnd();
  EXPECT_EQ(deck.scratching.load(), 1);
  deck.ScratchJogWheelMove(70, 0, 2, 0, 88);
  EXPECT_NEAR(AimedAt(deck, kJogTc), 5 * kSecond + 60 * 41, 1e-6);
  deck.ScratchJogWheelHold(0);
  EXPECT_EQ(deck.scratching.load(), 0);

  // A mouse scratch running: the touch does not turn it into a jog scratch.
  deck.ScratchMouseBegin(100, 0);
  deck.ScratchJogWheelHold(1);
  deck.ScratchMouseMove(90);
  EXPECT_NEAR(AimedAt(deck, kMouseTc), 5 * kSecond + 310, 1e-6);
  deck.ScratchJogWheelHold(0);
  EXPECT_EQ(deck.scratching.load(), 1);
  deck.ScratchMouseEnd();
  EXPECT_EQ(deck.scratching.load(), 0);
  EXPECT_EQ(deck.playing.load(), 0);
}

TEST_F(DeckScratchTest, ALoadDuringAJogScratchLeavesNoJogMovementBehind) {
  CSoundSource& deck = LoadTone();
  StandAt(deck, 5 * kSecond);
  deck.ScratchJogWheelHold(1);
  deck.ScratchJogWheelMove(0, 0, 2, 0, 88);  // 640 units backward
  deck.ScratchJogWheelHold(0);
  deck.ScratchJogWheelHold(1);
  deck.ScratchJogWheelMove(0, 0, 2, 0, 88);
  // The load ends the scratch without the wheel's release.
  Load(deck, WriteTone("other.wav", 10 * kSecond), false);
  EXPECT_EQ(deck.scratching.load(), 0);
  StandAt(deck, 5 * kSecond);
  deck.ScratchJogWheelBegin();
  EXPECT_NEAR(AimedAt(deck, kJogTc), 5 * kSecond, 1e-6);
  deck.ScratchJogWheelMove(70, 0, 2, 0, 88);
  EXPECT_NEAR(AimedAt(deck, kJogTc), 5 * kSecond + 60 * 41, 1e-6);
}

// ---------------------------------------------------------------------------
// Nudges and bends

TEST_F(DeckScratchTest, AJogNudgeBendsByTwoPercentForFourTicks) {
  struct Case {
    const char* what;
    int value;  // kind 2
    int pitch;
    std::vector<int> pitches;  // after each display tick
  };
  const Case cases[] = {
      {"forward", 70, 300, {500, 500, 500, 500, 300, 300}},
      {"backward", 60, 300, {100, 100, 100, 100, 300, 300}},
      {"backward at -99 %: held within speed 0",
       60,
       -9900,
       {-10000, -10000, -10000, -10000, -9900}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CSoundSource& deck = LoadTone();
    deck.SetPitch(c.pitch);
    deck.PlayPause(1);
    deck.ScratchJogWheelMove(c.value, 0, 2, 0, 88);
    EXPECT_EQ(deck.scratching.load(), 0);
    EXPECT_EQ(deck.GetPitch(), c.pitch);  // the display tick applies it
    for (size_t t = 0; t < c.pitches.size(); ++t) {
      deck.BendAndSearch_TimerFunction();
      EXPECT_EQ(deck.GetPitch(), c.pitches[t]) << "tick " << t + 1;
      EXPECT_DOUBLE_EQ(deck.GetTargetSpeed(), 1.0 + c.pitches[t] / 10000.0);
    }
  }
}

TEST_F(DeckScratchTest, ANudgeTheOtherWayCutsTheRunningOneShort) {
  CSoundSource& deck = LoadTone();
  deck.SetPitch(300);
  deck.PlayPause(1);
  deck.ScratchJogWheelMove(70, 0, 2, 0, 88);  // forward
  deck.BendAndSearch_TimerFunction();
  deck.BendAndSearch_TimerFunction();
  EXPECT_EQ(deck.GetPitch(), 500);
  deck.ScratchJogWheelMove(60, 0, 2, 0, 88);  // backward: the bend up ends a tick later
  deck.BendAndSearch_TimerFunction();
  EXPECT_EQ(deck.GetPitch(), 500);
  deck.BendAndSearch_TimerFunction();
  EXPECT_EQ(deck.GetPitch(), 300);
  // Then the bend down takes its remaining ticks, and everything returns to the pitch.
  deck.BendAndSearch_TimerFunction();
  EXPECT_LT(deck.GetPitch(), 300);
  for (int t = 0; t < 5; ++t) deck.BendAndSearch_TimerFunction();
  EXPECT_EQ(deck.GetPitch(), 300);
  EXPECT_DOUBLE_EQ(deck.GetTargetSpeed(), 1.03);
}

// The held bend: -20 or +20 at the press; per tick times 1.02, plus 25 in its direction
// while within a third of the limit; held within the limit (speed 0 .. 2).
TEST_F(DeckScratchTest, HeldBendsRampWithinTheirLimitAndRestoreThePitch) {
  struct Case {
    const char* what;
    bool down;
    int pitch;
    std::vector<int> first;  // pitch after ticks 1, 2, 3
    int limitPitch;          // where it ends up
  };
  const Case cases[] = {
      {"down from 0", true, 0, {-45, -71, -98}, -10000},
      {"up from +8 %", false, 800, {845, 871, 898}, 10000},
      {"down from -90 %", true, -9000, {-9045, -9071, -9098}, -10000},
      {"up from +90 %", false, 9000, {9045, 9071, 9098}, 10000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CSoundSource& deck = LoadTone();
    deck.SetPitch(c.pitch);
    deck.PlayPause(1);
    if (c.down) {
      deck.BendDown_Click();
    } else {
      deck.BendUp_Click();
    }
    EXPECT_EQ(deck.GetPitch(), c.pitch);
    for (int t = 0; t < 3; ++t) {
      deck.BendAndSearch_TimerFunction();
      EXPECT_EQ(deck.GetPitch(), c.first[t]) << "tick " << t + 1;
      EXPECT_DOUBLE_EQ(deck.GetTargetSpeed(), 1.0 + c.first[t] / 10000.0);
    }
    int previous = deck.GetPitch();
    for (int t = 0; t < 500; ++t) {
      deck.BendAndSearch_TimerFunction();
      const int p = deck.GetPitch();
      ASSERT_TRUE(c.down ? p <= previous : p >= previous) << t;
      ASSERT_TRUE(c.down ? p >= -10000 : p <= 10000) << t;
      previous = p;
    }
    EXPECT_EQ(deck.GetPitch(), c.limitPitch);
    EXPECT_DOUBLE_EQ(deck.GetTargetSpeed(), c.down ? 0.0 : 2.0);
    if (c.down) {
      deck.BendDown_UnClick();
    } else {
      deck.BendUp_UnClick();
    }
    EXPECT_EQ(deck.GetPitch(), c.pitch);
    EXPECT_DOUBLE_EQ(deck.GetTargetSpeed(), 1.0 + c.pitch / 10000.0);
    deck.BendAndSearch_TimerFunction();
    EXPECT_EQ(deck.GetPitch(), c.pitch);
  }
}

TEST_F(DeckScratchTest, BeyondAThirdOfTheLimitTheRampOnlyGrowsByTwoPercent) {
  CSoundSource& deck = LoadTone();
  deck.BendUp_Click();
  std::vector<int> pitches;
  for (int t = 0; t < 120; ++t) {
    deck.BendAndSearch_TimerFunction();
    pitches.push_back(deck.GetPitch());
  }
  // The limit is 10000; a third is 3333.
  int checked = 0;
  for (size_t t = 1; t < pitches.size(); ++t) {
    const int before = pitches[t - 1];
    const int after = pitches[t];
    if (after >= 10000) break;
    // Pitches are rounded amounts: allow for that, and skip the tick at the third.
    if (before * 1.02 > 3334) {
      EXPECT_NEAR(after, before * 1.02, 1.5) << t;
      ++checked;
    } else if (before > 100 && before * 1.02 < 3332) {
      EXPECT_NEAR(after, before * 1.02 + 25, 1.5) << t;
    }
  }
  EXPECT_GT(checked, 10);
}

TEST_F(DeckScratchTest, OneBendAtATime) {
  CSoundSource& deck = LoadTone();
  deck.SetPitch(100);
  deck.BendDown_Click();
  deck.BendUp_Click();  // ignored
  deck.BendAndSearch_TimerFunction();
  EXPECT_EQ(deck.GetPitch(), 55);
  deck.BendUp_UnClick();  // not active: nothing
  deck.BendAndSearch_TimerFunction();
  EXPECT_EQ(deck.GetPitch(), 29);
  deck.BendDown_UnClick();
  EXPECT_EQ(deck.GetPitch(), 100);
  deck.BendDown_UnClick();  // again: nothing
  EXPECT_EQ(deck.GetPitch(), 100);
}

TEST_F(DeckScratchTest, ABendFollowsTheDirectionAndLeavesAScratchAlone) {
  CSoundSource& deck = LoadTone();
  StandAt(deck, 5 * kSecond);
  deck.SetDirection(-1);
  deck.PlayPause(1);
  deck.BendUp_Click();
  deck.BendAndSearch_TimerFunction();
  EXPECT_EQ(deck.GetPitch(), 45);
  EXPECT_DOUBLE_EQ(deck.GetTargetSpeed(), -1.0045);

  // While a scratch runs the bend changes the pitch speed but not the target.
  deck.ScratchMouseBegin(100, 0);
  deck.ScratchMouseMove(90);
  const double aimed = deck.GetTargetSpeed();
  deck.BendAndSearch_TimerFunction();
  EXPECT_EQ(deck.GetPitch(), 71);
  EXPECT_DOUBLE_EQ(deck.GetPitchSpeed(), -1.0071);
  EXPECT_EQ(deck.GetTargetSpeed(), aimed);
  deck.BendUp_UnClick();
  EXPECT_EQ(deck.GetTargetSpeed(), aimed);
  deck.ScratchMouseEnd();
  EXPECT_DOUBLE_EQ(deck.GetTargetSpeed(), -1.0);
}

// ---------------------------------------------------------------------------
// Search

// Seconds jumped per display tick: 1 for counts 0 and 1, n for 2 .. 299, 300 from 300 on;
// the count grows by 1 up to 20, then by a tenth of itself.
TEST_F(DeckScratchTest, SearchJumpsGrowFromOneSecondToFiveMinutes) {
  CSoundSource& deck = LoadLongSilence(320);
  constexpr double kFrom = 310.0 * kSecond;
  const int seconds[] = {1,   1,   2,   3,   4,   5,   6,   7,   8,   9,   10,  11,  12,  13,
                         14,  15,  16,  17,  18,  19,  20,  22,  24,  26,  28,  30,  33,  36,
                         39,  42,  46,  50,  55,  60,  66,  72,  79,  86,  94,  103, 113, 124,
                         136, 149, 163, 179, 196, 215, 236, 259, 284, 300, 300, 300};
  deck.SearchLeft_Click();
  int tick = 0;
  for (int s : seconds) {
    SCOPED_TRACE(++tick);
    StandAt(deck, kFrom);
    deck.BendAndSearch_TimerFunction();
    RunDiskStep(deck);
    ASSERT_EQ(kFrom - deck.GetPosition(), static_cast<double>(s) * kSecond);
  }
  deck.SearchLeft_UnClick();
  StandAt(deck, kFrom);
  deck.BendAndSearch_TimerFunction();
  RunDiskStep(deck);
  EXPECT_EQ(deck.GetPosition(), kFrom);

  // A new press starts from one second again; right searches forward the same way.
  deck.SearchRight_Click();
  for (int s : {1, 1, 2, 3}) {
    StandAt(deck, 10.0 * kSecond);
    deck.BendAndSearch_TimerFunction();
    RunDiskStep(deck);
    EXPECT_EQ(deck.GetPosition() - 10.0 * kSecond, static_cast<double>(s) * kSecond);
  }
  deck.SearchRight_UnClick();
}

TEST_F(DeckScratchTest, SearchStopsAtTheEndsOfTheTrack) {
  CSoundSource& deck = LoadTone(10);
  const int length = deck.GetLength();
  StandAt(deck, length - 20000.4);
  deck.SearchRight_Click();
  deck.BendAndSearch_TimerFunction();
  RunDiskStep(deck);
  EXPECT_EQ(deck.GetPosition(), length - 1);
  deck.BendAndSearch_TimerFunction();
  RunDiskStep(deck);
  EXPECT_EQ(deck.GetPosition(), length - 1);
  deck.SearchRight_UnClick();

  StandAt(deck, 30000.6);
  deck.SearchLeft_Click();
  deck.BendAndSearch_TimerFunction();
  RunDiskStep(deck);
  EXPECT_EQ(deck.GetPosition(), 0.0);
  // From a fractional position the jump starts at the rounded frame.
  StandAt(deck, 2.0 * kSecond + 0.6);
  deck.BendAndSearch_TimerFunction();
  RunDiskStep(deck);
  EXPECT_EQ(deck.GetPosition(), static_cast<double>(kSecond + 1));
  deck.SearchLeft_UnClick();
}

TEST_F(DeckScratchTest, SearchAndBendsOnAnEmptyDeckDoNothing) {
  CSoundSource& deck = MakeDeck();
  deck.SearchLeft_Click();
  deck.SearchRight_Click();
  deck.ScratchJogWheelMove(70, 0, 2, 0, 88);
  deck.ScratchMouseBegin(10, 0);
  deck.ScratchMouseMove(0);
  EXPECT_EQ(deck.GetTargetSpeed(), 0.0);  // nothing to aim at: frame 0
  for (int t = 0; t < 10; ++t) {
    deck.BendAndSearch_TimerFunction();
    deck.ScratchTimerUpdate(kTimeout);
  }
  deck.ScratchMouseEnd();
  EXPECT_EQ(deck.GetPosition(), 0.0);
  EXPECT_EQ(deck.scratching.load(), 0);
}

// ---------------------------------------------------------------------------
// Threads

// The scratch thread re-aims and ends scratches while the interface thread starts, moves
// and ends them and changes the pitch: once every scratch has ended the deck is back at
// its play state and pitch speed, never left at a scratch speed.
TEST_F(DeckScratchTest, TheScratchTimerNeverLeavesAStaleScratchSpeed) {
  CSoundSource& deck = LoadTone();
  StandAt(deck, 5 * kSecond);
  std::atomic<bool> stop{false};
  std::thread timer([&]() {
    while (!stop.load()) deck.ScratchTimerUpdate(kTimeout);
  });
  int pitch = 0;
  int stale = 0;
  // Right after an end on this thread only this thread can start a scratch again.
  auto checkEnded = [&]() {
    if (!deck.scratching.load() && deck.GetTargetSpeed() != deck.GetPitchSpeed()) ++stale;
  };
  for (int i = 0; i < 20000; ++i) {
    pitch = (i * 37) % 1000 - 500;
    switch (i % 4) {
      case 0:
        deck.ScratchJogWheelMove(70, 0, 2, 0, 88);
        deck.ScratchJogWheelMove(60, 0, 2, 0, 88);
        break;
      case 1:
        deck.ScratchMouseBegin(100, 0);
        deck.ScratchMouseMove(90);
        deck.ScratchMouseEnd();
        checkEnded();
        break;
      case 2:
        deck.ScratchJogWheelHold(1);
        deck.ScratchJogWheelMove(3, -100, -1, 1, 100);
        deck.ScratchJogWheelHold(0);
        checkEnded();
        break;
      case 3:
        deck.ScratchJogWheelBegin();
        break;
    }
    deck.SetPitch(pitch);
  }
  // Let the timer end whatever still runs.
  for (int spins = 0; deck.scratching.load() && spins < 200000; ++spins) std::this_thread::yield();
  stop.store(true);
  timer.join();
  EXPECT_EQ(stale, 0);
  EXPECT_EQ(deck.scratching.load(), 0);
  EXPECT_EQ(deck.playing.load(), 0);
  EXPECT_DOUBLE_EQ(deck.GetTargetSpeed(), 1.0 + pitch / 10000.0);
}

}  // namespace
