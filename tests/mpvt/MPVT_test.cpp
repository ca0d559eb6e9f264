// The MPVT decoder through its six functions: generated signals of every
// generation at several speeds and both directions, with noise, hum, level
// changes and dropouts, the per-call contract, and inputs that carry no
// timecode at all.
#include "mpvt/MPVT.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <random>
#include <limits>
#include <memory>
#include <vector>

#include "fixtures/MpvtSignal.h"

namespace {

using kova::test::MakeMpvtSignal;
using kova::test::MpvtSignal;
using kova::test::MpvtSignalOptions;

struct ContextDeleter {
  void operator()(MPVT_Context* c) const { MPVT_Destruct(c); }
};
using Context = std::unique_ptr<MPVT_Context, ContextDeleter>;

Context MakeContext(int generation) {
  Context c(MPVT_CreateNew(4096, 44100.0));
  if (generation >= 0) MPVT_SetVinylGeneration(c.get(), generation);
  MPVT_SetCutoffSharpness(c.get(), 1.0);
  MPVT_SetAbsoluteMode(c.get(), true);
  return c;
}

struct Entry {
  double speed, confidence, position;
  int sample;  // the last input sample of the hop
};

// Feeds the signal in blocks and collects every entry.
std::vector<Entry> Decode(MPVT_Context* c, const std::vector<float>& left,
                          const std::vector<float>& right, int block = 2048, int from = 0,
                          int to = -1) {
  std::vector<Entry> out;
  double s[kMpvtMaxEntriesPerCall], f[kMpvtMaxEntriesPerCall], p[kMpvtMaxEntriesPerCall];
  const int end = to < 0 ? static_cast<int>(left.size()) : to;
  for (int at = from; at < end; at += block) {
    const int n = std::min(block, end - at);
    int count = n / 32;
    MPVT_ProcessBuffer(c, left.data() + at, right.data() + at, n, s, f, p, &count);
    for (int i = 0; i < count; ++i) out.push_back({s[i], f[i], p[i], at + 32 * (i + 1) - 1});
  }
  return out;
}

struct Score {
  double meanSpeed = 0, worstSpeed = 0;  // worst: largest hop error
  double worstPosition = 0;              // largest |position - truth| in frames
  int positions = 0;                     // hops with a position
  int againstDirection = 0;              // blocks whose position moved the wrong way
};

// Scores the entries from `settle` samples on against the generated truth.
Score ScoreRun(const std::vector<Entry>& entries, const MpvtSignal& s, double speed, int settle) {
  Score score;
  int n = 0;
  double lastBlockPosition = -1;
  for (size_t i = 0; i < entries.size(); ++i) {
    const Entry& e = entries[i];
    if (e.sample < settle) continue;
    score.meanSpeed += e.speed;
    ++n;
    score.worstSpeed = std::max(score.worstSpeed, std::fabs(e.speed - speed));
    if (e.position >= 0) {
      ++score.positions;
      score.worstPosition = std::max(score.worstPosition, std::fabs(e.position - s.frame[e.sample]));
    }
    if (i % 64 == 63 && e.position >= 0) {
      if (lastBlockPosition >= 0 && (e.position - lastBlockPosition) * speed <= 0) {
        ++score.againstDirection;
      }
      lastBlockPosition = e.position;
    }
  }
  score.meanSpeed /= std::max(n, 1);
  return score;
}

TEST(Mpvt, EveryGenerationFollowsSpeedAndPositionBothWays) {
  for (int generation = 0; generation <= 6; ++generation) {
    for (double speed : {0.5, 1.0, 1.5, -1.0}) {
      MpvtSignalOptions o;
      o.generation = generation;
      o.speed = [speed](double) { return speed; };
      const MpvtSignal s = MakeMpvtSignal(o, 66150);
      Context c = MakeContext(generation);
      const auto entries = Decode(c.get(), s.left, s.right);
      const Score score = ScoreRun(entries, s, speed, 22050);
      SCOPED_TRACE(testing::Message() << "generation " << generation << " speed " << speed);
      EXPECT_NEAR(score.meanSpeed, speed, 0.002);
      EXPECT_LT(score.worstSpeed, 0.02);
      EXPECT_EQ(score.positions, (66150 - 22050) / 32);
      EXPECT_LT(score.worstPosition, 1.0);
      EXPECT_EQ(score.againstDirection, 0);
    }
  }
}

TEST(Mpvt, NoiseHumAndLevelChangesLeaveSpeedAndPosition) {
  struct Case {
    const char* name;
    double noise, hum, levelTo;
    double positionTolerance;  // frames
  };
  // Together they push some frames past the accept limit into the median,
  // which lags a frame.
  const Case cases[] = {{"noise", 0.01, 0.0, 1.0, 1.0},
                        {"hum", 0.0, 0.03, 1.0, 1.0},
                        {"fading level", 0.0, 0.0, 0.1, 1.0},
                        {"all three", 0.005, 0.02, 0.5, 2.0}};
  for (const Case& k : cases) {
    for (int generation = 0; generation <= 6; ++generation) {
      MpvtSignalOptions o;
      o.generation = generation;
      o.noise = k.noise;
      o.humAmplitude = k.hum;
      o.levelTo = k.levelTo;
      const MpvtSignal s = MakeMpvtSignal(o, 66150);
      Context c = MakeContext(generation);
      const Score score = ScoreRun(Decode(c.get(), s.left, s.right), s, 1.0, 22050);
      SCOPED_TRACE(testing::Message() << k.name << ", generation " << generation);
      EXPECT_NEAR(score.meanSpeed, 1.0, 0.002);
      EXPECT_LT(score.worstSpeed, 0.02);
      EXPECT_LT(score.worstPosition, k.positionTolerance);
      EXPECT_EQ(score.againstDirection, 0);
    }
  }
}

TEST(Mpvt, ADropoutStopsTheSpeedHoldsThePositionAndDecodingResumes) {
  for (int generation : {0, 4, 5}) {
    MpvtSignalOptions o;
    o.generation = generation;
    o.dropouts = {{1.0, 1.25}};
    const MpvtSignal s = MakeMpvtSignal(o, 88200);
    Context c = MakeContext(generation);
    const auto entries = Decode(c.get(), s.left, s.right);
    SCOPED_TRACE(testing::Message() << "generation " << generation);
    // Well inside the dropout: no speed, and the position stands where it was
    // (the decimator's slow tail leaves a trace of power at DC).
    double held = -2;
    for (const Entry& e : entries) {
      if (e.sample < 1.05 * 44100 || e.sample >= 1.25 * 44100) continue;
      EXPECT_LT(std::fabs(e.speed), 1e-6);
      EXPECT_LT(e.confidence, 0.01);
      if (held == -2) held = e.position;
      EXPECT_NEAR(e.position, held, 1e-6);
    }
    EXPECT_GT(held, s.frame[44100] - 2.0);
    EXPECT_LT(held, s.frame[44100] + 1.0);
    // Soon after the needle is back, speed and position are right again.
    const Score after = ScoreRun(entries, s, 1.0, static_cast<int>(1.45 * 44100));
    EXPECT_LT(after.worstSpeed, 0.02);
    EXPECT_LT(after.worstPosition, 1.0);
  }
}

TEST(Mpvt, APlatterStartingAndReversingIsFollowed) {
  // Up from standstill to full speed in half a second, on for a second, then
  // round to reverse.
  MpvtSignalOptions o;
  o.speed = [](double t) {
    if (t < 0.2) return 0.0;
    if (t < 0.7) return (t - 0.2) / 0.5;
    if (t < 1.7) return 1.0;
    if (t < 2.0) return 1.0 - 2.0 * (t - 1.7) / 0.3;
    return -1.0;
  };
  const MpvtSignal s = MakeMpvtSignal(o, 3 * 44100);
  Context c = MakeContext(4);
  const auto entries = Decode(c.get(), s.left, s.right, 1024);
  for (const Entry& e : entries) {
    const double t = e.sample / 44100.0;
    const double truth = o.speed(t);
    // Standing still the carrier is a DC level, which the high-pass takes out.
    if (t < 0.15) {
      EXPECT_LT(std::fabs(e.speed), 1e-6) << t;
    }
    // Away from the turn (where the carrier passes through zero), within 2 %
    // of the speed (the tracker lags a few hops behind a ramp).
    if ((t > 0.35 && t < 1.8) || t > 2.1) {
      EXPECT_NEAR(e.speed, truth, 0.02 + 0.02 * std::fabs(truth)) << t;
    }
    if ((t > 1.2 && t < 1.7) || t > 2.5) {
      ASSERT_GE(e.position, 0.0) << t;
      EXPECT_NEAR(e.position, s.frame[e.sample], 1.0) << t;
    }
  }
}

TEST(Mpvt, OneCallReportsOneEntryPerHop) {
  MpvtSignalOptions o;
  const MpvtSignal s = MakeMpvtSignal(o, 44100);
  Context c = MakeContext(4);
  double sp[kMpvtMaxEntriesPerCall], cf[kMpvtMaxEntriesPerCall], ps[kMpvtMaxEntriesPerCall];
  int count = 64;
  MPVT_ProcessBuffer(c.get(), s.left.data(), s.right.data(), 2048, sp, cf, ps, &count);
  EXPECT_EQ(count, 64);
  // The room given bounds the entries.
  count = 10;
  MPVT_ProcessBuffer(c.get(), s.left.data() + 2048, s.right.data() + 2048, 2048, sp, cf, ps, &count);
  EXPECT_EQ(count, 10);
  for (int at = 4096; at < 22528; at += 2048) {
    count = 64;
    MPVT_ProcessBuffer(c.get(), s.left.data() + at, s.right.data() + at, 2048, sp, cf, ps, &count);
  }
  const double firstHop = sp[0];
  ASSERT_NEAR(firstHop, 1.0, 0.02);
  // Too short to complete a hop: one entry, the previous call's first hop again.
  count = 64;
  MPVT_ProcessBuffer(c.get(), s.left.data() + 22528, s.right.data() + 22528, 10, sp, cf, ps, &count);
  ASSERT_EQ(count, 1);
  EXPECT_EQ(sp[0], firstHop);
  // A block longer than one call may take is refused.
  count = 64;
  MPVT_ProcessBuffer(c.get(), s.left.data(), s.right.data(), 2049, sp, cf, ps, &count);
  EXPECT_EQ(count, 0);
}

TEST(Mpvt, AbsoluteModeOffReportsNoPositions) {
  MpvtSignalOptions o;
  const MpvtSignal s = MakeMpvtSignal(o, 44100);
  Context c = MakeContext(4);
  MPVT_SetAbsoluteMode(c.get(), false);
  const auto entries = Decode(c.get(), s.left, s.right);
  for (const Entry& e : entries) {
    ASSERT_EQ(e.position, -1.0);
    if (e.sample > 11025) {
      ASSERT_NEAR(e.speed, 1.0, 0.02);
    }
  }
  // Switched on, positions come.
  MPVT_SetAbsoluteMode(c.get(), true);
  const MpvtSignal more = MakeMpvtSignal(o, 44100);
  const auto later = Decode(c.get(), more.left, more.right);
  EXPECT_GE(later.back().position, 0.0);
}

TEST(Mpvt, UnknownGenerationsChangeNothing) {
  MpvtSignalOptions o;
  o.speed = [](double) { return 0.8; };
  const MpvtSignal s = MakeMpvtSignal(o, 44100);
  Context plain = MakeContext(4);
  Context poked = MakeContext(4);
  const auto a1 = Decode(plain.get(), s.left, s.right, 2048, 0, 22528);
  const auto b1 = Decode(poked.get(), s.left, s.right, 2048, 0, 22528);
  MPVT_SetVinylGeneration(poked.get(), 7);
  MPVT_SetVinylGeneration(poked.get(), -1);
  const auto a2 = Decode(plain.get(), s.left, s.right, 2048, 22528);
  const auto b2 = Decode(poked.get(), s.left, s.right, 2048, 22528);
  ASSERT_EQ(a2.size(), b2.size());
  ASSERT_FALSE(b2.empty()) << "still ready";
  for (size_t i = 0; i < a2.size(); ++i) {
    EXPECT_EQ(a2[i].speed, b2[i].speed);
    EXPECT_EQ(a2[i].position, b2[i].position);
  }
}

TEST(Mpvt, TheCreationConfigurationReadsGenerationZero) {
  MpvtSignalOptions o;
  o.generation = 0;
  const MpvtSignal s = MakeMpvtSignal(o, 44100);
  Context c = MakeContext(-1);
  double sp[kMpvtMaxEntriesPerCall], cf[kMpvtMaxEntriesPerCall], ps[kMpvtMaxEntriesPerCall];
  int count = 64;
  MPVT_ProcessBuffer(c.get(), s.left.data(), s.right.data(), 2048, sp, cf, ps, &count);
  EXPECT_EQ(count, 32) << "hops of 64 samples";
  // Decoding starts at the third frame boundary (frames of 512 samples).
  for (int i = 0; i < 16; ++i) EXPECT_EQ(ps[i], -1.0) << i;
  const auto entries = Decode(c.get(), s.left, s.right, 2048, 2048);
  EXPECT_NEAR(entries.back().speed, 1.0, 0.01);
  EXPECT_NEAR(entries.back().position, s.frame[entries.back().sample], 1.0);
}

TEST(Mpvt, AGenerationChangeMidStreamReadsTheNewSignal) {
  MpvtSignalOptions four;
  MpvtSignalOptions five;
  five.generation = 5;
  five.startFrame = 5000;
  const MpvtSignal a = MakeMpvtSignal(four, 22050);
  const MpvtSignal b = MakeMpvtSignal(five, 44100);
  Context c = MakeContext(4);
  Decode(c.get(), a.left, a.right);
  MPVT_SetVinylGeneration(c.get(), 5);
  const auto entries = Decode(c.get(), b.left, b.right);
  const Score score = ScoreRun(entries, b, 1.0, 22050);
  EXPECT_NEAR(score.meanSpeed, 1.0, 0.002);
  EXPECT_LT(score.worstPosition, 1.0);
}

// Inputs without timecode: no speed, no carrier, no position, and every value
// finite whatever the samples hold. A step to a DC level rings through the
// decimator's slow pole for a quarter of a second (read as a slow carrier),
// so the DC cases are judged once it has died away.
TEST(Mpvt, InputsWithoutTimecodeGiveNoSpeed) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  struct Case {
    const char* name;
    std::function<float(int, int)> sample;  // (index, channel)
    int settle;                             // samples before the judgement
  };
  std::mt19937 random(9);
  std::uniform_real_distribution<float> u(-1.0f, 1.0f);
  std::vector<float> noise(2 * 44100);
  for (float& x : noise) x = u(random);
  const Case cases[] = {
      {"silence", [](int, int) { return 0.0f; }, 0},
      {"DC", [](int, int ch) { return ch ? -0.5f : 0.5f; }, 22050},
      {"stuck at full scale", [](int, int) { return 1.0f; }, 22050},
      {"full-scale noise", [&](int i, int ch) { return noise[2 * i + ch]; }, 0},
      {"NaN", [=](int, int) { return nan; }, 0},
      {"NaN bursts", [=](int i, int) { return i % 100 < 3 ? nan : 0.0f; }, 0},
      {"infinities", [=](int i, int ch) { return (i + ch) % 2 ? inf : -inf; }, 0},
      {"huge values", [](int i, int) { return i % 2 ? 3e38f : -3e38f; }, 0},
  };
  for (const Case& k : cases) {
    for (int generation : {0, 4, 5}) {
      SCOPED_TRACE(testing::Message() << k.name << ", generation " << generation);
      std::vector<float> l(44100), r(44100);
      for (int i = 0; i < 44100; ++i) {
        l[i] = k.sample(i, 0);
        r[i] = k.sample(i, 1);
      }
      Context c = MakeContext(generation);
      double confidence = 0;
      int judged = 0;
      const auto entries = Decode(c.get(), l, r);
      for (const Entry& e : entries) {
        ASSERT_TRUE(std::isfinite(e.speed));
        ASSERT_TRUE(std::isfinite(e.confidence));
        ASSERT_EQ(e.position, -1.0);
        if (e.sample < k.settle) continue;
        EXPECT_LT(std::fabs(e.speed), 1e-6);
        confidence += e.confidence;
        ++judged;
      }
      EXPECT_LT(confidence / judged, 0.01);
      // And a real signal after it is read as usual.
      MpvtSignalOptions o;
      o.generation = generation;
      const MpvtSignal s = MakeMpvtSignal(o, 44100);
      const Score score = ScoreRun(Decode(c.get(), s.left, s.right), s, 1.0, 22050);
      EXPECT_NEAR(score.meanSpeed, 1.0, 0.002);
      EXPECT_LT(score.worstPosition, 1.0);
    }
  }
}

TEST(Mpvt, SilenceAfterAKnownPositionKeepsItStanding) {
  MpvtSignalOptions o;
  const MpvtSignal s = MakeMpvtSignal(o, 44100);
  Context c = MakeContext(4);
  const auto playing = Decode(c.get(), s.left, s.right);
  const double last = playing.back().position;
  ASSERT_GT(last, 0.0);
  std::vector<float> silence(22050, 0.0f);
  const auto stopped = Decode(c.get(), silence, silence);
  // (The filters' tails leave a trace of power at DC for a few hops.)
  for (size_t i = 10; i < stopped.size(); ++i) {
    EXPECT_LT(std::fabs(stopped[i].speed), 1e-6);
    EXPECT_NEAR(stopped[i].position, stopped[9].position, 1e-6);
  }
  EXPECT_NEAR(stopped.back().position, last, 0.5);
}

}  // namespace
