// Deck rendering: level and pitch of a tone at different speeds, key lock, the smoothing
// ramps, click-free stops, missing blocks, the ends of the track and the 16-bit form.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "dsp/QZSoundCore.h"
#include "fixtures/DeckFixture.h"

namespace {

using namespace kova::test;
using kova::test::DominantFrequency;
using kova::test::Rms;

constexpr int kToneSeconds = 12;
constexpr int kToneFrames = kToneSeconds * 44100;
// RMS of the half-scale tone (peak 16384) at the deck's scale.
const double kToneLevel = 16384 * 3e-5 / std::sqrt(2.0);

class DeckRenderTest : public DeckFixture {
 protected:
  // A 441 Hz tone at half scale, loaded and standing at frame 0; its analysis never starts.
  CSoundSource& LoadTone(int frames = kToneFrames) {
    path_ = WriteTone("tone441.wav", frames);
    samples_ = WavSamples(path_);
    CSoundSource& deck = MakeDeck();
    deck.AutomaticallyCalculateAutoCUEPointAfterLoading(0);
    Load(deck, path_, false);
    return deck;
  }
  // Renders one frame at a time until the current speed reaches `target` (at most
  // `limit` frames); the number of frames it took.
  static int FramesToReach(CSoundSource& deck, double target, int limit) {
    float out[2];
    for (int n = 1; n <= limit; ++n) {
      deck.GetSamples(out, 1);
      if (deck.currentSpeed.load() == target) return n;
    }
    return -1;
  }
  static double MaxStep(const Signal& s, int channel = 0) {
    double worst = 0.0;
    for (int i = 1; i < s.frames(); ++i) {
      worst = std::max(worst, static_cast<double>(std::fabs(s.samples[2 * i + channel] -
                                                            s.samples[2 * (i - 1) + channel])));
    }
    return worst;
  }
  std::string path_;
  std::vector<int16_t> samples_;
};

TEST_F(DeckRenderTest, PitchZeroPlaysTheFileSampleForSampleAtTheDeckScale) {
  CSoundSource& deck = LoadTone();
  deck.PlayPause(1);
  const Signal out = RenderFrames(deck, 44100);
  // At whole positions the interpolation gives the frame one behind the position: output
  // frame i is file frame i, each 16-bit sample times 3e-5.
  for (int i = 0; i < 44100; ++i) {
    ASSERT_EQ(out.samples[2 * i], samples_[2 * i] * 3e-5f) << i;
    ASSERT_EQ(out.samples[2 * i + 1], samples_[2 * i + 1] * 3e-5f) << i;
  }
  EXPECT_NEAR(DominantFrequency(out, 400, 500), 441.0, 1.0);
  double fileRms = 0.0;
  for (int i = 0; i < 2 * 44100; ++i) fileRms += double(samples_[i]) * samples_[i];
  fileRms = std::sqrt(fileRms / (2 * 44100));
  // 3e-5, not 1/32768 (that would be 1.7 % louder).
  EXPECT_NEAR(Rms(out) / fileRms, 3e-5, 3e-5 * 1e-6);
  EXPECT_EQ(deck.GetPosition(), 44100.0);
  EXPECT_EQ(deck.GetCurrentPos(), 44100);
}

TEST_F(DeckRenderTest, PlusEightPercentRaisesThePitchWithoutKeyLock) {
  CSoundSource& deck = LoadTone();
  deck.PlayPause(1);
  RenderFrames(deck, 4410);
  deck.SetPitch(800);
  EXPECT_DOUBLE_EQ(deck.GetTargetSpeed(), 1.08);
  RenderFrames(deck, 2100);  // the ramp
  ASSERT_EQ(deck.currentSpeed.load(), 1.08);
  const double before = deck.GetPosition();
  const Signal out = RenderFrames(deck, 2 * 44100);
  EXPECT_NEAR(DominantFrequency(out, 400, 550), 476.0, 1.0);
  EXPECT_NEAR((deck.GetPosition() - before) / (2 * 44100), 1.08, 1e-9);
  EXPECT_NEAR(Rms(out), kToneLevel, 0.002);
}

TEST_F(DeckRenderTest, KeyLockKeepsThePitchWhileThePositionRunsFaster) {
  CSoundSource& deck = LoadTone();
  deck.SetMasterTempo(1);
  EXPECT_EQ(deck.GetMasterTempo(), 1);
  deck.PlayPause(1);
  RenderFrames(deck, 4410);
  deck.SetPitch(800);
  RenderFrames(deck, 2100);
  ASSERT_EQ(deck.currentSpeed.load(), 1.08);
  const double before = deck.GetPosition();
  constexpr int kFrames = 5 * 44100;
  const Signal out = RenderFrames(deck, kFrames);
  EXPECT_NEAR(DominantFrequency(out, 400, 550), 441.0, 1.0);
  // Splices land on matching places of the tone, so the level stays that of the file.
  EXPECT_NEAR(Rms(out), kToneLevel, 0.01);
  EXPECT_NEAR((deck.GetPosition() - before) / kFrames, 1.08, 0.004);

  // Back at speed 1 the position runs at speed 1 on average.
  deck.SetPitch(0);
  RenderFrames(deck, 2100);
  const double at = deck.GetPosition();
  RenderFrames(deck, 3 * 44100);
  EXPECT_NEAR((deck.GetPosition() - at) / (3 * 44100), 1.0, 0.004);
}

TEST_F(DeckRenderTest, SpeedChangesAreLinearRampsOfTheirLength) {
  struct Case {
    const char* what;
    int fromPitch;
    int toPitch;
    double target;
    int frames;
  };
  const Case cases[] = {
      {"+8 %", 0, 800, 1.08, 2000},
      {"-90 %", 0, -9000, 0.1, 500},
      {"+8 % to -8 %", 800, -800, 0.92, 2000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CSoundSource& deck = LoadTone();
    deck.PlayPause(1);
    deck.SetPitch(c.fromPitch);
    RenderFrames(deck, 4410);
    const double from = deck.currentSpeed.load();
    deck.SetPitch(c.toPitch);
    const Signal half = RenderFrames(deck, c.frames / 2, 1);
    // Halfway the speed is halfway.
    EXPECT_NEAR(deck.currentSpeed.load(), (from + c.target) / 2, std::fabs(c.target - from) * 0.01);
    ASSERT_NEAR(deck.GetTargetSpeed(), c.target, 1e-12);
    const int rest = FramesToReach(deck, deck.GetTargetSpeed(), c.frames);
    EXPECT_NEAR(c.frames / 2 + rest, c.frames, 2);
  }
}

TEST_F(DeckRenderTest, TheBrakeStopsOverItsRampAndReleasingItResumes) {
  CSoundSource& deck = LoadTone();
  deck.PlayPause(1);
  RenderFrames(deck, 4410);
  deck.SetBrake(1);
  EXPECT_NEAR(62500 - FramesToReach(deck, 0.0, 63000), 0, 2);
  EXPECT_EQ(deck.playing.load(), 1);
  const double stopped = deck.GetPosition();
  const Signal silent = RenderFrames(deck, 2048);
  EXPECT_EQ(deck.GetPosition(), stopped);
  EXPECT_EQ(Rms(silent), 0.0);
  deck.SetBrake(0);
  const int frames = FramesToReach(deck, 1.0, 5000);
  EXPECT_GT(frames, 0);
  EXPECT_LE(frames, 2002);
}

TEST_F(DeckRenderTest, StoppingFadesFromTheLastFrameWithoutAClick) {
  CSoundSource& deck = LoadTone();
  deck.PlayPause(1);
  const Signal playing = RenderFrames(deck, 4410 + 37);
  deck.PlayPause(0);
  const double stoppedAt = deck.GetPosition();
  const Signal fading = RenderFrames(deck, 1024);
  Signal joined;
  joined.samples = playing.samples;
  joined.samples.insert(joined.samples.end(), fading.samples.begin(), fading.samples.end());
  // No step larger than the tone's own largest step from sample to sample.
  const double toneStep = MaxStep(playing);
  EXPECT_LE(MaxStep(joined, 0), toneStep + 1e-6);
  EXPECT_LE(MaxStep(joined, 1), toneStep + 1e-6);
  // The fade starts at the last output frame, decays steadily and is over after 441 frames.
  const float last = playing.samples[playing.samples.size() - 2];
  EXPECT_EQ(fading.samples[0], last);
  for (int i = 1; i < 441; ++i) {
    ASSERT_LE(std::fabs(fading.samples[2 * i]), std::fabs(fading.samples[2 * (i - 1)])) << i;
  }
  for (int i = 441; i < 1024; ++i) ASSERT_EQ(fading.samples[2 * i], 0.0f) << i;
  EXPECT_EQ(deck.GetPosition(), stoppedAt);
  EXPECT_EQ(Rms(RenderFrames(deck, 512)), 0.0);
  // Starting again plays at once.
  deck.PlayPause(-1);
  EXPECT_EQ(deck.playing.load(), 1);
  EXPECT_GT(Rms(RenderFrames(deck, 512)), 0.3);
}

TEST_F(DeckRenderTest, AMissingBlockPlaysSilenceAndTimeGoesOn) {
  path_ = WriteTone("stream.wav", 10 * 44100);
  CSoundSource& deck = MakeDeck();
  deck.AutomaticallyCalculateAutoCUEPointAfterLoading(0);
  deck.keepWholeLimit.store(4 * 44100);
  ASSERT_EQ(deck.OpenFileName(W(path_), 0, nullptr, 1), 1);
  RunDiskStep(deck);
  ASSERT_EQ(deck.IsLoaded(), 1);
  // Standing in block 5 while playing keeps blocks 4..6 and the kept ones; 2 is freed.
  deck.SetPosition(5.5 * 44100);
  RunDiskStep(deck);
  deck.PlayPause(1);
  deck.SetPitch(800);
  RunDiskStep(deck);
  ASSERT_EQ(deck.IsBlockDecoded(2), 0);
  RenderFrames(deck, 2100);
  ASSERT_EQ(deck.currentSpeed.load(), 1.08);

  const double target = 2.5 * 44100;
  deck.SetPositionAsync(target);
  std::vector<float> out(2 * 512, 1.0f);
  deck.GetSamples(out.data(), 512);
  for (float v : out) ASSERT_EQ(v, 0.0f);
  EXPECT_NEAR(deck.GetPosition(), target + 512 * 1.08, 1e-6);
  deck.GetSamples(out.data(), 512);
  EXPECT_NEAR(deck.GetPosition(), target + 1024 * 1.08, 1e-6);
  // The disk step brings the block back and the deck plays it.
  RunDiskStep(deck);
  EXPECT_EQ(deck.IsBlockDecoded(2), 1);
  EXPECT_GT(Rms(RenderFrames(deck, 1024)), 0.3);
}

TEST_F(DeckRenderTest, OverlongRequestsAndEmptyDecksAreSilent) {
  CSoundSource& deck = LoadTone(2 * 44100);
  deck.PlayPause(1);
  RenderFrames(deck, 1000);
  const double at = deck.GetPosition();
  std::vector<float> out(2 * 4411, 1.0f);
  deck.GetSamples(out.data(), 4411);
  for (float v : out) ASSERT_EQ(v, 0.0f);
  EXPECT_EQ(deck.GetPosition(), at);
  deck.GetSamples(out.data(), 4410);
  EXPECT_EQ(deck.GetPosition(), at + 4410);

  CSoundSource empty(1, W(dataFolder_));
  empty.PlayPause(1);
  std::fill(out.begin(), out.end(), 1.0f);
  empty.GetSamples(out.data(), 512);
  for (int i = 0; i < 2 * 512; ++i) ASSERT_EQ(out[i], 0.0f);
  EXPECT_EQ(empty.GetLength(), 0);
  EXPECT_EQ(empty.GetCurrentBPM(), 0.0f);
}

TEST_F(DeckRenderTest, PlayingPastTheEndHoldsTheLastFrameAndFades) {
  CSoundSource& deck = LoadTone(2 * 44100);
  deck.SetPositionAsync(2 * 44100 - 100);
  deck.PlayPause(1);
  const Signal out = RenderFrames(deck, 2048);
  EXPECT_EQ(deck.GetPosition(), 2 * 44100 - 1);
  EXPECT_EQ(deck.playing.load(), 1);
  EXPECT_GT(Rms(out), 0.0);
  // After the last frames, at most one block holds the fade; the rest is silence.
  for (int i = 100 + 512 + 441; i < 2048; ++i) ASSERT_EQ(out.samples[2 * i], 0.0f) << i;
  EXPECT_EQ(Rms(RenderFrames(deck, 512)), 0.0);
}

// However the device slices its periods, the frame held at the end of the track (or at
// its start, playing backwards) fades to silence once, over the fade's 441 frames, and
// stays silent.
TEST_F(DeckRenderTest, TheHeldEndFadesOnceWhateverTheBlockSize) {
  // A constant level, so the held frame is far from zero.
  Signal level;
  level.samples.assign(2 * 2 * 44100, 0.5f);
  path_ = tmp_.file("level.wav");
  ASSERT_TRUE(kova::test::WriteWav(path_, level));
  const struct {
    int block;
    int direction;
  } cases[] = {{64, 1},  {128, 1},  {256, 1}, {441, 1}, {512, 1},
               {1024, 1}, {256, -1}, {441, -1}, {1024, -1}};
  for (const auto& c : cases) {
    const int block = c.block;
    SCOPED_TRACE(testing::Message() << "block " << block << ", direction " << c.direction);
    CSoundSource& deck = MakeDeck();
    deck.AutomaticallyCalculateAutoCUEPointAfterLoading(0);
    Load(deck, path_, false);
    if (c.direction < 0) {
      // Backwards at full speed first, then 1000 frames before the start.
      deck.SetPositionAsync(20000);
      deck.SetDirection(-1);
      deck.PlayPause(1);
      RenderFrames(deck, 4410, block);
      ASSERT_EQ(deck.currentSpeed.load(), -1.0);
      deck.SetPositionAsync(1000);
    } else {
      deck.SetPositionAsync(2 * 44100 - 1000);
      deck.PlayPause(1);
    }
    const Signal out = RenderFrames(deck, 1000 + 8 * 1024, block);
    EXPECT_EQ(deck.GetPosition(), c.direction < 0 ? 0.0 : 2 * 44100 - 1);
    EXPECT_EQ(deck.playing.load(), 1);
    const float held = out.samples[0];
    ASSERT_NEAR(held, 0.5f * 32767 * 3e-5f, 1e-4f);
    // Where the output leaves the level.
    int start = -1;
    for (int i = 100; i < out.frames() && start < 0; ++i) {
      if (std::fabs(out.samples[2 * i] - held) > 1e-6f) start = i;
    }
    ASSERT_GT(start, 900);
    // From there it only goes down, on both sides, and is exactly 0 after the fade.
    int firstRise = -1;
    int firstSoundAfterFade = -1;
    const int silentFrom = start + kDeckFadeLength;
    for (int i = start; i < out.frames(); ++i) {
      for (int c = 0; c < 2; ++c) {
        const float v = out.samples[2 * i + c];
        if (firstRise < 0 && (v > out.samples[2 * (i - 1) + c] || v < 0.0f)) firstRise = i;
        if (firstSoundAfterFade < 0 && i >= silentFrom && v != 0.0f) firstSoundAfterFade = i;
      }
    }
    EXPECT_EQ(firstRise, -1) << "the level rises again at frame " << firstRise;
    EXPECT_EQ(firstSoundAfterFade, -1)
        << "sound at frame " << firstSoundAfterFade << ", the fade began at " << start;
    // Halfway through the fade the level is halfway down.
    EXPECT_NEAR(out.samples[2 * (start + kDeckFadeLength / 2)], held / 2, held / 100);
    EXPECT_EQ(Rms(RenderFrames(deck, 4096, block)), 0.0);
    // Moved back into the track it plays at once.
    deck.SetPositionAsync(44100);
    EXPECT_NEAR(Rms(RenderFrames(deck, 2048, block)), held, held / 100);
  }
}

TEST_F(DeckRenderTest, ReverseAndTheShortFormPlayTheStoredSamples) {
  CSoundSource& deck = LoadTone();
  deck.PlayPause(1);
  std::vector<short> out(2 * 1000);
  deck.GetSamplesShort(out.data(), 1000);
  // Linear between the frame under the position and the next: output frame i is file
  // frame i + 1 at whole positions.
  for (int i = 0; i < 1000; ++i) {
    ASSERT_EQ(out[2 * i], samples_[2 * (i + 1)]) << i;
    ASSERT_EQ(out[2 * i + 1], samples_[2 * (i + 1) + 1]) << i;
  }

  // A stop after the 16-bit form fades from the float form's own last frame.
  deck.PlayPause(0);
  const Signal fade = RenderFrames(deck, 512);
  for (float v : fade.samples) ASSERT_LE(std::fabs(v), 0.5f);
  deck.PlayPause(1);

  deck.SetPositionAsync(6 * 44100);
  deck.SetDirection(-1);
  EXPECT_EQ(deck.GetTargetSpeed(), -1.0);
  RenderFrames(deck, 4410);  // through the ramp to -1
  ASSERT_EQ(deck.currentSpeed.load(), -1.0);
  const double at = deck.GetPosition();
  const Signal back = RenderFrames(deck, 44100);
  EXPECT_EQ(deck.GetPosition(), at - 44100);
  EXPECT_NEAR(DominantFrequency(back, 400, 500), 441.0, 1.0);
}

TEST_F(DeckRenderTest, TimecodeModeReportsThePitchOfItsSpeed) {
  CSoundSource& deck = LoadTone(44100);
  deck.SetPitch(300);
  EXPECT_EQ(deck.GetPitch(), 300);
  deck.SetTimecodedVinylMode(1);
  deck.SetSpeed(1.05);
  EXPECT_EQ(deck.GetPitch(), 500);
  deck.SetSpeed(-0.97);
  EXPECT_EQ(deck.GetPitch(), -300);
  deck.SetSpeed(0.0);
  EXPECT_EQ(deck.GetPitch(), 0);
  deck.SetTimecodedVinylMode(0);
  EXPECT_EQ(deck.GetPitch(), 300);
  EXPECT_DOUBLE_EQ(deck.GetTargetSpeed(), 1.03);
}

}  // namespace
