#include "dsp/CEffectReverbs.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "dsp/CAudioSignalSource.h"
#include "fixtures/EffectSteps.h"

namespace {

using kova::test::FixedTempoSource;

constexpr int kBlock = 4410;


// Left and right impulse responses: an impulse of 1 on the left channel at
// frame 0, `frames` frames through the running effect in mixer-sized blocks.
struct Response {
  std::vector<float> left, right;
};

Response Impulse(CEffectReverbs& fx, int frames, float leftIn = 1.0f, float rightIn = 0.0f) {
  std::vector<float> s(2 * static_cast<size_t>(frames), 0.0f);
  s[0] = leftIn;
  s[1] = rightIn;
  for (int f = 0; f < frames; f += kBlock)
    fx.process(reinterpret_cast<float(*)[2]>(s.data() + 2 * f), std::min(kBlock, frames - f),
               120.0f);
  Response r;
  for (int i = 0; i < frames; ++i) {
    r.left.push_back(s[2 * i]);
    r.right.push_back(s[2 * i + 1]);
  }
  return r;
}

// First frame after frame 0 with a non-zero sample on the left.
int FirstEcho(const Response& r) {
  for (size_t i = 1; i < r.left.size(); ++i)
    if (r.left[i] != 0.0f) return static_cast<int>(i);
  return -1;
}

}  // namespace

TEST(CEffectReverbs, RoomImpulseResponseAtItsTaps) {
  // Room, parameter 1 = 0, parameter 2 = 0: taps 30, 40, 50 ms (1323, 1764,
  // 2205 frames) of 60, 40, 20 %; input 85 %, cross-feed 20 %, echo 35 %,
  // feedback 15 %.
  CEffectReverbs fx(nullptr, nullptr);
  fx.setparam(1, 0);
  fx.setparam(2, 0);
  fx.start();
  const Response r = Impulse(fx, 3000);

  const double in = 0.85, cross = 0.2, echo = 0.35, feedback = 0.15;
  EXPECT_FLOAT_EQ(r.left[0], in);
  EXPECT_FLOAT_EQ(r.right[0], 0.0f);
  for (int i = 1; i < 1323; ++i) {
    ASSERT_EQ(r.left[i], 0.0f) << i;
    ASSERT_EQ(r.right[i], 0.0f) << i;
  }
  // Left line[0] holds 0.85, right line[0] the cross-fed 0.85 * 0.2. A tap's
  // sum enters the smoother s = (sum + s) / 2, then the output s * echo.
  const double s1323 = 0.6 * in * 0.5;
  EXPECT_NEAR(r.left[1323], s1323 * echo, 1e-7);
  EXPECT_NEAR(r.right[1323], 0.6 * in * cross * 0.5 * echo, 1e-7);
  // The smoother halves the echo on the next frame.
  EXPECT_NEAR(r.left[1324], s1323 * 0.5 * echo, 1e-7);
  // Second and third taps (the smoother's tail from 1323 is long gone).
  EXPECT_NEAR(r.left[1764], 0.4 * in * 0.5 * echo, 1e-7);
  EXPECT_NEAR(r.left[2205], 0.2 * in * 0.5 * echo, 1e-7);
  EXPECT_NEAR(r.right[2205], 0.2 * in * cross * 0.5 * echo, 1e-7);
  // Feedback: line[1323] got s1323 * feedback, heard again by tap 1 at 2646.
  const Response longer = [] {
    CEffectReverbs fx2(nullptr, nullptr);
    fx2.setparam(1, 0);
    fx2.setparam(2, 0);
    fx2.start();
    return Impulse(fx2, 2700);
  }();
  EXPECT_NEAR(longer.left[2646], 0.6 * (s1323 * feedback) * 0.5 * echo, 1e-7);
}

TEST(CEffectReverbs, RoomTapsFollowParameter1) {
  struct Case {
    int param1;
    int firstEchoFrame;  // trunc(120 p1 + 30) ms * 44.1
  };
  // 1000: 150 ms; 500: 90 ms; 250: 60 ms.
  for (const Case& c : {Case{0, 1323}, Case{250, 2646}, Case{500, 3969}, Case{1000, 6615}}) {
    CEffectReverbs fx(nullptr, nullptr);
    fx.setparam(1, c.param1);
    fx.start();
    EXPECT_EQ(FirstEcho(Impulse(fx, 7000)), c.firstEchoFrame) << c.param1;
    EXPECT_EQ(fx.getparam(1), c.param1);
  }
  CEffectReverbs fx(nullptr, nullptr);
  fx.setparam(1, 1000);
  EXPECT_EQ(fx.tapDelayFrames(1), 200 * 441 / 10);  // 160 + 40 ms
  EXPECT_EQ(fx.tapDelayFrames(2), 246 * 441 / 10);  // 196 + 50 ms
  EXPECT_EQ(fx.getparam(2), 500);
  EXPECT_EQ(fx.getparam(0), 0);
}

TEST(CEffectReverbs, EchoFollowsTheTempo) {
  struct Case {
    float bpm;  // < 0: no source (120 BPM)
    int param1;
    int frames;
  };
  const Case cases[] = {
      {-1, 500, 22050},   // one beat at 120: 500 ms
      {-1, 0, 11025},     // half a beat: 250 ms
      {-1, 1000, 44100},  // two beats: 1000 ms
      {30, 500, 44100},   // 30 BPM counts as 60: 1000 ms
      {0, 1000, 88200},   // no tempo counts as 60: two beats, the 2000 ms limit
      {128, 500, 20682},  // 60000 / 128 = 468.75 -> 469 ms
  };
  for (const Case& c : cases) {
    FixedTempoSource source(c.bpm);
    CEffectReverbs fx(nullptr, c.bpm < 0 ? nullptr : &source);
    fx.setparam(0, 1);
    fx.setparam(1, c.param1);
    fx.start();
    const Response r = Impulse(fx, c.frames + 10);
    EXPECT_EQ(FirstEcho(r), c.frames) << c.bpm << " " << c.param1;
    // One tap of 70 %, input 75 %, echo 80 %.
    EXPECT_NEAR(r.left[c.frames], 0.7 * 0.75 * 0.5 * 0.8, 1e-7);
    EXPECT_NEAR(r.right[c.frames], 0.7 * 0.75 * 0.2 * 0.5 * 0.8, 1e-7);
  }
}

TEST(CEffectReverbs, StartTakesTheCurrentTempoForTheEcho) {
  FixedTempoSource source(120);
  CEffectReverbs fx(nullptr, &source);
  fx.setparam(0, 1);
  source.bpm = 100;  // 600 ms per beat
  fx.start();
  EXPECT_EQ(FirstEcho(Impulse(fx, 27000)), 26460);
}

TEST(CEffectReverbs, PresetLimitsAndOtherVariants) {
  CEffectReverbs fx(nullptr, nullptr);
  fx.setparam(1, 0);
  CEffectReverbs::TEcho taps[11] = {};
  for (auto& t : taps) t = {5, 100.0f};
  fx.SetEffectParams(100, 0, 100, 0, 11, taps);  // too many taps: nothing changes
  EXPECT_EQ(fx.tapCount(), 3);
  EXPECT_EQ(fx.tapDelayFrames(0), 1323);

  CEffectReverbs::TEcho far[2] = {{5000, 50.0f}, {0, 50.0f}};
  fx.SetEffectParams(100, 0, 100, 0, 2, far);
  EXPECT_EQ(fx.tapDelayFrames(0), 88200);  // limited to 2000 ms
  EXPECT_EQ(fx.tapDelayFrames(1), 1);      // at least one frame
  EXPECT_FLOAT_EQ(fx.tapGain(0), 0.5f);

  fx.setparam(0, 5);  // only stored
  EXPECT_EQ(fx.tapCount(), 2);
  EXPECT_EQ(fx.tapDelayFrames(0), 88200);
}

TEST(CEffectReverbs, OutputAndLinesAreClampedAndStoppedPassesDry) {
  CEffectReverbs fx(nullptr, nullptr);
  std::vector<float> s = {2.0f, -3.0f, 0.5f, 0.5f};
  fx.process(reinterpret_cast<float(*)[2]>(s.data()), 2, 120.0f);
  EXPECT_EQ(s, (std::vector<float>{2.0f, -3.0f, 0.5f, 0.5f}));
  fx.start();
  fx.process(reinterpret_cast<float(*)[2]>(s.data()), 2, 120.0f);
  EXPECT_EQ(s[0], 1.0f);
  EXPECT_EQ(s[1], -1.0f);
}

TEST(CEffectReverbs, DryWetOffClearsTheEchoes) {
  CEffectReverbs fx(nullptr, nullptr);
  fx.setparam(1, 0);
  fx.setdrywetmix(1.0f);
  std::vector<float> s(2 * 1000, 0.0f);
  s[0] = 1.0f;
  fx.processDryWet(reinterpret_cast<float(*)[2]>(s.data()), 1000, 120.0f);
  fx.setdrywetmix(0.0f);  // off: stopped and cleared
  std::vector<float> quiet(2 * 1000, 0.0f);
  fx.processDryWet(reinterpret_cast<float(*)[2]>(quiet.data()), 1000, 120.0f);
  fx.setdrywetmix(1.0f);  // on again: the echo of the old impulse is gone
  std::vector<float> after(2 * 2000, 0.0f);
  for (int f = 0; f < 2000; f += 1000)
    fx.processDryWet(reinterpret_cast<float(*)[2]>(after.data() + 2 * f), 1000, 120.0f);
  for (float v : after) ASSERT_EQ(v, 0.0f);
}
