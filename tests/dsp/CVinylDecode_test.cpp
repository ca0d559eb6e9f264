// The native timecode decoder against generated timecode: speed and direction
// from the carrier, silence and irregular carriers, the frame values with their
// parity in both directions, and inputs that must never leave it with a
// non-finite speed or a stuck state.
#include "dsp/CVinylDecode.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "dsp/CEffectEqualizerIIR.h"
#include "fixtures/NativeTimecode.h"

using kova::test::kTimecodeLarge;
using kova::test::kTimecodeSmall;
using kova::test::NativeFrameRun;
using kova::test::NativeFrameSymbols;
using kova::test::NativeTimecodeGenerator;

namespace {

constexpr int kFrame = NativeTimecodeGenerator::kFrameSamples;

// What a run of blocks produced: the speed of every block and every position
// decoded, in order. A decode shows as a change of the position pair; when two
// frames end in one block, the first of them is the previous position.
struct Decoded {
  std::vector<double> speeds;
  std::vector<int> positions;
};

void Feed(CVinylDecode& decoder, NativeTimecodeGenerator& gen, int frames, int block, double speed,
          Decoded& run) {
  std::pair<int, int> seen{decoder.position, decoder.previousPosition};
  for (int done = 0; done < frames; done += block) {
    const int n = std::min(block, frames - done);
    std::vector<float> samples = gen.Render(n, speed);
    run.speeds.push_back(decoder.process(samples.data(), n));
    const std::pair<int, int> now{decoder.position, decoder.previousPosition};
    if (now != seen) {
      if (decoder.previousPosition != seen.first) run.positions.push_back(decoder.previousPosition);
      run.positions.push_back(decoder.position);
    }
    seen = now;
  }
}

Decoded Play(CVinylDecode& decoder, NativeTimecodeGenerator& gen, int frames, int block,
         double speed) {
  Decoded run;
  Feed(decoder, gen, frames, block, speed, run);
  return run;
}

// Each position one step (+1 forward, -1 reverse) from the one before.
void ExpectConsecutive(const std::vector<int>& positions, int step) {
  for (size_t i = 1; i < positions.size(); ++i)
    EXPECT_EQ(positions[i], positions[i - 1] + step) << "decode " << i;
}

double Process(CVinylDecode& decoder, std::vector<float> samples) {
  return decoder.process(samples.data(), static_cast<int>(samples.size() / 2));
}

TEST(CVinylDecodeTest, CrossCorrelationSumsLeftAgainstLaggedRight) {
  const float frames[] = {1, 4, 2, 5, 3, 6};  // L 1 2 3, R 4 5 6
  EXPECT_DOUBLE_EQ(LeftRightCrossCorrelation(frames, 3, 0), 1 * 4 + 2 * 5 + 3 * 6);
  EXPECT_DOUBLE_EQ(LeftRightCrossCorrelation(frames, 3, 1), 1 * 5 + 2 * 6);
  EXPECT_DOUBLE_EQ(LeftRightCrossCorrelation(frames, 3, 2), 1 * 6);
  EXPECT_DOUBLE_EQ(LeftRightCrossCorrelation(frames, 3, 3), 0.0);
  EXPECT_DOUBLE_EQ(LeftRightCrossCorrelation(frames, 3, 7), 0.0);
  EXPECT_DOUBLE_EQ(LeftRightCrossCorrelation(frames, 0, 0), 0.0);
}

TEST(CVinylDecodeTest, StartsWithoutPositionAtNominalForwardSpeed) {
  CVinylDecode decoder;
  EXPECT_EQ(decoder.position, -1);
  EXPECT_EQ(decoder.previousPosition, -1);
  EXPECT_EQ(decoder.speed, 1.0);
  EXPECT_EQ(decoder.direction, 1);
  EXPECT_EQ(decoder.crossingSeen, -1);
  EXPECT_EQ(decoder.samplesPerCycle, 28);
  EXPECT_EQ(decoder.symbolCount, 0);
  // The pre-equaliser is set up with its low and high bands cut but never
  // started: the decoding runs on the signal as it comes.
  ASSERT_NE(decoder.preEqualizer, nullptr);
  EXPECT_EQ(decoder.preEqualizer->bandLevelDb(0), -16.0f);
  EXPECT_EQ(decoder.preEqualizer->bandLevelDb(1), 0.0f);
  EXPECT_EQ(decoder.preEqualizer->bandLevelDb(2), -16.0f);
  EXPECT_EQ(decoder.preEqualizer->running.load(), 0);
}

// Under three left-channel crossings a block holds no period to measure: the
// last speed stands, sign included, however many such blocks come.
TEST(CVinylDecodeTest, BlocksTooShortForAPeriodHoldTheLastSpeed) {
  for (double speed : {-0.8, 0.6}) {
    SCOPED_TRACE(speed);
    CVinylDecode decoder;
    NativeTimecodeGenerator gen(NativeFrameRun(0, 8));
    std::vector<float> block = gen.Render(1024, speed);
    const double measured = decoder.process(block.data(), 1024);
    ASSERT_NEAR(measured, speed, 0.01);
    for (int i = 0; i < 4; ++i) {
      std::vector<float> shortBlock = gen.Render(24, speed);
      EXPECT_EQ(decoder.process(shortBlock.data(), 24), measured) << "block " << i;
    }
    // A slow carrier (40 times the nominal cycle) in a block of a device period.
    std::vector<float> slow = gen.Render(512, speed / 40);
    EXPECT_EQ(decoder.process(slow.data(), 512), measured);
  }
}

// The speed is the carrier's cycle length against 28 samples, its sign which
// channel leads; every frame on the way is decoded in playing order.
TEST(CVinylDecodeTest, SpeedAndPositionsFollowTheCarrier) {
  struct Case {
    double speed;
    int block;
  };
  const Case cases[] = {{1.0, 128}, {0.5, 128}, {0.75, 128}, {1.5, 128},  {2.0, 128},
                        {-1.0, 128}, {-0.5, 128}, {-1.5, 128}, {1.0, 512}, {-1.0, 512}};
  for (const Case& c : cases) {
    SCOPED_TRACE("speed " + std::to_string(c.speed) + ", block " + std::to_string(c.block));
    CVinylDecode decoder;
    NativeTimecodeGenerator gen(NativeFrameRun(1000, 64));
    gen.position = NativeTimecodeGenerator::FrameStart(32) + 0.5;
    const int frames = static_cast<int>(20 * kFrame / std::fabs(c.speed));
    const Decoded run = Play(decoder, gen, frames, c.block, c.speed);
    for (size_t i = 1; i < run.speeds.size(); ++i)
      ASSERT_NEAR(run.speeds[i], c.speed, 0.02 * std::fabs(c.speed)) << "block " << i;
    // One frame may pass before the first sync is seen whole.
    EXPECT_GE(run.positions.size(), 18u);
    ASSERT_FALSE(run.positions.empty());
    const int step = c.speed > 0 ? 1 : -1;
    EXPECT_EQ(run.positions.front(), c.speed > 0 ? 1000 + 33 : 1000 + 31);
    ExpectConsecutive(run.positions, step);
  }
}

TEST(CVinylDecodeTest, HalfSpeedIsFiftySixSamplesPerCycle) {
  CVinylDecode decoder;
  NativeTimecodeGenerator gen(NativeFrameRun(0, 8));
  gen.position = 0.25;
  // 56 samples per cycle: the left channel crosses zero every 28 samples.
  std::vector<float> block = gen.Render(1024, 0.5);
  EXPECT_DOUBLE_EQ(decoder.process(block.data(), 1024), 0.5);
  EXPECT_DOUBLE_EQ(decoder.speed, 0.5);
}

TEST(CVinylDecodeTest, ExchangedChannelsReadAsReverse) {
  NativeTimecodeGenerator gen(NativeFrameRun(0, 8));
  const std::vector<float> block = gen.Render(2048, 1.0);
  std::vector<float> swapped = block;
  for (size_t i = 0; i < swapped.size(); i += 2) std::swap(swapped[i], swapped[i + 1]);
  CVinylDecode forward, reverse;
  EXPECT_NEAR(Process(forward, block), 1.0, 0.005);
  EXPECT_EQ(forward.direction, 1);
  EXPECT_NEAR(Process(reverse, swapped), -1.0, 0.005);
  EXPECT_EQ(reverse.direction, 0);
}

TEST(CVinylDecodeTest, SilentBlocksHalveTheSpeedAndKeepThePosition) {
  CVinylDecode decoder;
  NativeTimecodeGenerator gen(NativeFrameRun(200, 16));
  gen.position = NativeTimecodeGenerator::FrameStart(8) + 0.5;
  const Decoded run = Play(decoder, gen, 4 * kFrame, 256, 1.0);
  ASSERT_FALSE(run.positions.empty());
  const int position = decoder.position;
  ASSERT_DOUBLE_EQ(decoder.speed, 1.0);

  std::vector<float> zeros(2 * 512, 0.0f);
  double expected = 1.0;
  for (int i = 0; i < 20; ++i) {
    expected *= 0.5;
    EXPECT_DOUBLE_EQ(Process(decoder, zeros), expected);
  }
  EXPECT_LT(decoder.speed, 1e-5);
  EXPECT_EQ(decoder.position, position);
  EXPECT_EQ(decoder.symbolCount, 0);
  EXPECT_EQ(decoder.crossingSeen, -1);
}

// The block's level, after the correction that doubles it, in the decoder's own
// scale: a peak of 0.007 is below -36 (about -37.2), 0.01 above (about -34.1).
TEST(CVinylDecodeTest, QuietCarrierBelowTheThresholdCountsAsSilence) {
  struct Case {
    double level;
    double expected;
  };
  const Case cases[] = {{0.007, 0.25}, {0.01, 1.0}, {0.5, 1.0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.level);
    CVinylDecode decoder;
    decoder.speed = 0.5;
    NativeTimecodeGenerator gen(NativeFrameRun(0, 8));
    gen.level = c.level;
    std::vector<float> block = gen.Render(1024, 1.0);
    EXPECT_NEAR(decoder.process(block.data(), 1024), c.expected, 1e-9);
  }
}

// A left channel whose crossings come 6, 22, 22, 6 samples apart: the mean half
// period is 14 samples but every distance is off by more than 35 percent.
std::vector<float> UnevenCarrier(int frames) {
  const int lengths[] = {6, 22, 22, 6};
  std::vector<float> out;
  float sign = 1.0f;
  for (int seg = 0; static_cast<int>(out.size()) < 2 * frames; ++seg, sign = -sign)
    for (int i = 0; i < lengths[seg % 4] && static_cast<int>(out.size()) < 2 * frames; ++i) {
      out.push_back(0.5f * sign);
      out.push_back(0.3f * sign);
    }
  return out;
}

TEST(CVinylDecodeTest, IrregularCarrierGivesZeroButKeepsTheNewMagnitude) {
  CVinylDecode decoder;
  NativeTimecodeGenerator gen(NativeFrameRun(0, 8));
  std::vector<float> half = gen.Render(1024, 0.5);
  ASSERT_NEAR(decoder.process(half.data(), 1024), 0.5, 0.005);

  EXPECT_EQ(Process(decoder, UnevenCarrier(1024)), 0.0);
  // The uneven block's mean half period of 14 samples is stored as speed 1.0,
  // which the next silent block halves.
  std::vector<float> zeros(2 * 256, 0.0f);
  EXPECT_NEAR(Process(decoder, zeros), 0.5, 0.02);
}

// Frames 4000 and 4001, the frame under test, then 4002 and 4003. Forward from
// the start the first frame is missed (its first half cycle starts the scan);
// backward from inside 4003 the frames come in the reverse order.
std::vector<int> Track(const std::vector<int>& frame) {
  std::vector<int> track = NativeFrameRun(4000, 2);
  track.insert(track.end(), frame.begin(), frame.end());
  const std::vector<int> after = NativeFrameRun(4002, 2);
  track.insert(track.end(), after.begin(), after.end());
  return track;
}

TEST(CVinylDecodeTest, FrameValuesAndParityInBothDirections) {
  struct Case {
    const char* name;
    std::vector<int> frame;
    int expected;
  };
  const Case cases[] = {
      {"bits 0, 2, ..., 12", NativeFrameSymbols(5461), 5461},
      {"no bit set", NativeFrameSymbols(0), 0},
      {"every bit set", NativeFrameSymbols(8191), 8191},
      {"bad parity, odd count", NativeFrameSymbols(5461, false), -1},
      {"bad parity, even count", NativeFrameSymbols(3, false), -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    {
      CVinylDecode decoder;
      NativeTimecodeGenerator gen(Track(c.frame));
      const Decoded run = Play(decoder, gen, 4 * kFrame + 112, 112, 1.0);
      EXPECT_EQ(run.positions, (std::vector<int>{4001, c.expected, 4002}));
    }
    {
      CVinylDecode decoder;
      NativeTimecodeGenerator gen(Track(c.frame));
      gen.position = NativeTimecodeGenerator::FrameStart(4) + 200.5;
      const Decoded run = Play(decoder, gen, 4 * kFrame, 112, -1.0);
      EXPECT_EQ(run.positions, (std::vector<int>{4002, c.expected, 4001}));
    }
  }
}

TEST(CVinylDecodeTest, ForwardFrameIsDecodedWhenItsLastHalfCycleEnds) {
  CVinylDecode decoder;
  NativeTimecodeGenerator gen(Track(NativeFrameSymbols(5461)));
  // The frame under test ends at sample 3 x 448 = 1344: twelve blocks of 112
  // stop one sample short of the crossing that ends its 32nd half cycle.
  Decoded run = Play(decoder, gen, 12 * 112, 112, 1.0);
  EXPECT_EQ(decoder.position, 4001);
  EXPECT_EQ(decoder.symbolCount, 31);
  Feed(decoder, gen, 112, 112, 1.0, run);
  EXPECT_EQ(decoder.position, 5461);
  EXPECT_EQ(decoder.previousPosition, 4001);
}

TEST(CVinylDecodeTest, ReverseFrameIsDecodedOneSymbolAfterTheReversedSync) {
  CVinylDecode decoder;
  NativeTimecodeGenerator gen(Track(NativeFrameSymbols(5461)));
  const double start = NativeTimecodeGenerator::FrameStart(4) + 200.5;
  gen.position = start;
  // Backwards, the frame's first half cycle ends at its start (sample 896); the
  // next half cycle, the last of the frame before, ends 14 samples earlier, at
  // sample 882: sample index start - 882 + 0.5 of this run.
  const int decodeAt = static_cast<int>(start - 882 + 0.5);
  ASSERT_EQ(decodeAt, 1111);
  Decoded run = Play(decoder, gen, decodeAt - 100, (decodeAt - 100) / 3, -1.0);
  EXPECT_EQ(decoder.position, 4002);
  // Up to the sample before the crossing after it: that symbol alone is left.
  Feed(decoder, gen, 100 + 14, 114, -1.0, run);
  EXPECT_EQ(decoder.position, 5461);
  EXPECT_EQ(decoder.previousPosition, 4002);
  EXPECT_EQ(decoder.symbolCount, 1);
  EXPECT_EQ(decoder.symbols[0], -kTimecodeLarge);
}

// The value rule over symbols put straight into the buffer, including half
// cycles a carrier could not produce (a negative data half cycle).
TEST(CVinylDecodeTest, ValueRuleRejectsWrongSymbols) {
  struct Case {
    const char* name;
    int index;  // within the frame, -1 for none
    int symbol;
    int expected;
  };
  const Case cases[] = {
      {"as sent", -1, 0, 5461},
      {"negative large data half cycle", 8, -kTimecodeLarge, -1},
      {"negative small data half cycle", 6, -kTimecodeSmall, -1},
      {"negative parity", 30, -kTimecodeLarge, -1},
      {"a set bit cleared", 4, kTimecodeSmall, -1},
      {"a clear bit set", 6, kTimecodeLarge, -1},
      {"odd half cycles are not read", 5, kTimecodeSmall, 5461},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<int> frame = NativeFrameSymbols(5461);
    if (c.index >= 0) frame[c.index] = c.symbol;

    CVinylDecode forward;
    forward.position = 77;
    for (int i = 0; i < 32; ++i) forward.symbols[i] = frame[i];
    forward.symbolCount = 31;
    forward.TryToDecodePositionFromHalfFreqs(1);
    EXPECT_EQ(forward.position, 77) << "waits for the whole frame";
    forward.symbolCount = 32;
    forward.TryToDecodePositionFromHalfFreqs(0);
    EXPECT_EQ(forward.position, 77) << "no direction, no decode";
    forward.referencePeak = 1.0f;
    forward.TryToDecodePositionFromHalfFreqs(1);
    EXPECT_EQ(forward.position, c.expected);
    EXPECT_EQ(forward.previousPosition, 77);
    EXPECT_EQ(forward.symbolCount, 0);
    EXPECT_EQ(forward.referencePeak, 0.0f);

    // Backwards: two symbols of the frame after, the frame reversed, one symbol
    // of the frame before (the sync then sits at 30, past the first place looked).
    CVinylDecode reverse;
    reverse.position = 77;
    reverse.symbols[0] = kTimecodeSmall;
    reverse.symbols[1] = -kTimecodeLarge;
    for (int i = 0; i < 32; ++i) reverse.symbols[2 + i] = frame[31 - i];
    reverse.symbols[34] = -kTimecodeLarge;
    reverse.symbolCount = 34;
    reverse.TryToDecodePositionFromHalfFreqs(-1);
    EXPECT_EQ(reverse.position, 77) << "waits for the symbol after the sync";
    reverse.symbolCount = 35;
    reverse.referencePeak = 1.0f;
    reverse.TryToDecodePositionFromHalfFreqs(-1);
    EXPECT_EQ(reverse.position, c.expected);
    EXPECT_EQ(reverse.symbolCount, 1);
    EXPECT_EQ(reverse.symbols[0], -kTimecodeLarge);
    EXPECT_EQ(reverse.referencePeak, 1.0f);
  }
}

TEST(CVinylDecodeTest, TurningAroundInsideAFrameDiscardsThePartialFrame) {
  CVinylDecode decoder;
  NativeTimecodeGenerator gen(NativeFrameRun(10, 8));
  gen.position = NativeTimecodeGenerator::FrameStart(2) + 0.5;
  // Forward through frame 13 and half of frame 14, then back.
  const Decoded forward = Play(decoder, gen, 2 * kFrame + kFrame / 2, 112, 1.0);
  EXPECT_EQ(forward.positions, std::vector<int>{13});
  const Decoded reverse = Play(decoder, gen, 4 * kFrame, 112, -1.0);
  EXPECT_EQ(reverse.positions, (std::vector<int>{13, 12, 11}));
  for (size_t i = 1; i < reverse.speeds.size(); ++i) EXPECT_NEAR(reverse.speeds[i], -1.0, 0.01);
}

// After a level drop to an eighth the old reference level would class every
// half cycle as small; the decoder learns the new level once the symbols that
// never formed a frame fill the buffer.
TEST(CVinylDecodeTest, PositionsComeBackAfterALevelDrop) {
  CVinylDecode decoder;
  NativeTimecodeGenerator gen(NativeFrameRun(3000, 64));
  gen.level = 0.8;
  // The drop comes 20 samples into a frame, after the first (large) half cycle
  // of its sync: the loud part of the frame has raised the reference level.
  gen.position = 20.5;
  const Decoded loud = Play(decoder, gen, 21 * 128, 128, 1.0);
  ASSERT_EQ(gen.position, NativeTimecodeGenerator::FrameStart(6) + 20.5);
  ASSERT_EQ(loud.positions.size(), 5u);
  ExpectConsecutive(loud.positions, 1);

  gen.level = 0.1;
  const Decoded quiet = Play(decoder, gen, 30 * kFrame, 128, 1.0);
  for (double s : quiet.speeds) EXPECT_NEAR(s, 1.0, 0.01);
  // 400 symbols are 12.5 frames; then one frame to find the next sync.
  EXPECT_GE(quiet.positions.size(), 30u - 15u);
  ASSERT_FALSE(quiet.positions.empty());
  EXPECT_EQ(quiet.positions.back(), loud.positions.back() + 30);
  ExpectConsecutive(quiet.positions, 1);

  gen.level = 0.9;
  const Decoded loudAgain = Play(decoder, gen, 6 * kFrame, 128, 1.0);
  ASSERT_FALSE(loudAgain.positions.empty());
  EXPECT_EQ(loudAgain.positions.front(), quiet.positions.back() + 1);
  ExpectConsecutive(loudAgain.positions, 1);
}

TEST(CVinylDecodeTest, NoiseOnBothChannels) {
  struct Case {
    double noise;
    bool everyFrame;
  };
  // Noise peaks of 0.01 and 0.05 on a carrier of 0.5 (about 34 and 20 dB below).
  const Case cases[] = {{0.01, true}, {0.05, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.noise);
    CVinylDecode decoder;
    NativeTimecodeGenerator gen(NativeFrameRun(500, 64));
    gen.noise = c.noise;
    const Decoded run = Play(decoder, gen, 20 * kFrame, 256, 1.0);
    for (size_t i = 1; i < run.speeds.size(); ++i) EXPECT_NEAR(run.speeds[i], 1.0, 0.02);
    if (c.everyFrame) {
      EXPECT_EQ(run.positions.size(), 18u);
      ExpectConsecutive(run.positions, 1);
    }
  }
}

// Inputs with no usable carrier, or with values no converter delivers: the
// decoder reports a finite, bounded speed (0 for values that are not finite
// numbers), and a clean signal afterwards decodes as before.
TEST(CVinylDecodeTest, HostileInputNeverLeavesABadState) {
  constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
  constexpr float kInf = std::numeric_limits<float>::infinity();
  NativeTimecodeGenerator carrierGen(NativeFrameRun(0, 8));
  const std::vector<float> carrier = carrierGen.Render(1024, 1.0);
  auto scaled = [&](double factor, double clip) {
    std::vector<float> v = carrier;
    for (float& x : v) x = static_cast<float>(std::max(-clip, std::min(clip, x * factor)));
    return v;
  };
  auto withSample = [&](float value, int at) {
    std::vector<float> v = carrier;
    v[at] = value;
    return v;
  };
  struct Case {
    const char* name;
    std::vector<float> block;
    double expected;  // NaN: any finite speed within the decoder's range
  };
  const double kAny = std::nan("");
  const Case cases[] = {
      {"zeros", std::vector<float>(2048, 0.0f), 0.5},
      {"constant", std::vector<float>(2048, 0.3f), 0.5},
      {"denormals", std::vector<float>(2048, 1e-40f), 0.5},
      {"white noise", [] {
         std::vector<float> v(2048);
         uint32_t s = 7;
         for (float& x : v) {
           s = s * 1664525u + 1013904223u;
           x = static_cast<float>(0.5 * ((s >> 8) / 8388608.0 - 1.0));
         }
         return v;
       }(), 0.0},
      {"clipped carrier", scaled(50.0, 1.0), 1.0},
      {"all NaN", std::vector<float>(2048, kNaN), 0.0},
      {"one NaN on the left", withSample(kNaN, 600), 0.0},
      {"one NaN on the right", withSample(kNaN, 601), 0.0},
      {"one infinity", withSample(kInf, 300), 0.0},
      {"one minus infinity on the right", withSample(-kInf, 301), 0.0},
      {"carrier near the float limit", scaled(6e38, 3e38), 0.0},
      {"largest floats", std::vector<float>(2048, 3.4e38f), kAny},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CVinylDecode decoder;
    NativeTimecodeGenerator gen(NativeFrameRun(6000, 32));
    const Decoded before = Play(decoder, gen, 3 * kFrame, 256, 1.0);
    ASSERT_FALSE(before.positions.empty());

    const double speed = Process(decoder, c.block);
    ASSERT_TRUE(std::isfinite(speed));
    ASSERT_TRUE(std::isfinite(decoder.speed));
    EXPECT_LE(std::fabs(speed), 14.0);
    if (!std::isnan(c.expected)) {
      EXPECT_NEAR(speed, c.expected, 0.01);
    }
    EXPECT_GE(decoder.position, -1);
    EXPECT_LT(decoder.position, 8192);
    EXPECT_TRUE(std::isfinite(decoder.referencePeak));

    // A block louder than twice the carrier (the clipped one) keeps every half
    // cycle small until 400 symbols without a frame (12.5 frames, counted with
    // the block's own) let the level be learnt anew.
    const Decoded after = Play(decoder, gen, 24 * kFrame, 256, 1.0);
    for (size_t i = 1; i < after.speeds.size(); ++i) EXPECT_NEAR(after.speeds[i], 1.0, 0.01);
    // The first frame after the block may be lost or read from the block's
    // symbols; the frames after it decode in order.
    ASSERT_GE(after.positions.size(), 6u);
    EXPECT_EQ(after.positions.back(), before.positions.back() + 24);
    ExpectConsecutive(std::vector<int>(after.positions.end() - 6, after.positions.end()), 1);
  }
}

TEST(CVinylDecodeTest, EmptyAndOversizedBlocks) {
  CVinylDecode decoder;
  EXPECT_DOUBLE_EQ(decoder.process(nullptr, 100), 0.5);
  float one[2] = {0.5f, 0.5f};
  EXPECT_DOUBLE_EQ(decoder.process(one, 0), 0.25);
  EXPECT_DOUBLE_EQ(decoder.process(one, -5), 0.125);

  // Blocks past the 4410 frames of one step are decoded in slices.
  NativeTimecodeGenerator gen(NativeFrameRun(700, 128));
  for (int frames : {4411, 8192, 3 * 44100}) {
    SCOPED_TRACE(frames);
    std::vector<float> block = gen.Render(frames, -1.0);
    EXPECT_NEAR(decoder.process(block.data(), frames), -1.0, 0.01);
  }
  // Backwards from frame 0: frame k is decoded when the signal passes 14
  // samples below its start, so the last one decoded is the lowest frame whose
  // start lies more than 14 samples above the last sample.
  const double lastSample = 0.5 - (4411 + 8192 + 3 * 44100 - 1);
  const int lastFrame = static_cast<int>(std::floor((lastSample + 14.0) / kFrame)) + 1;
  EXPECT_EQ(decoder.position, 700 + ((lastFrame % 128) + 128) % 128);
}

}  // namespace
