#include "dsp/CAudioSignalSource.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// A source that knows only its tempo: everything else is the empty source's.
class TempoOnlySource : public CAudioSignalSource {
 public:
  float GetCurrentBPM() override { return 0.0f; }
};

TEST(AudioSignalSourceTest, ASourceWithNothingToPlayDeliversExactlySilence) {
  TempoOnlySource source;
  CAudioSignalSource& s = source;
  constexpr int kFrames = 512;
  constexpr float kGuard = 7.0f;
  // Stereo frames plus guard values on both sides.
  std::vector<float> buffer(2 * kFrames + 4, kGuard);
  s.GetSamples(buffer.data() + 2, kFrames);
  EXPECT_EQ(buffer[0], kGuard);
  EXPECT_EQ(buffer[1], kGuard);
  for (int i = 0; i < 2 * kFrames; ++i) ASSERT_EQ(buffer[2 + i], 0.0f) << i;
  EXPECT_EQ(buffer[2 * kFrames + 2], kGuard);
  EXPECT_EQ(buffer[2 * kFrames + 3], kGuard);

  // Nothing is touched for no frames or no buffer.
  s.GetSamples(buffer.data(), 0);
  EXPECT_EQ(buffer[0], kGuard);
  s.GetSamples(nullptr, kFrames);

  std::vector<short> shorts(2 * kFrames, 123);
  s.GetSamplesShort(shorts.data(), kFrames);
  for (short v : shorts) ASSERT_EQ(v, 123);

  for (int phase = 0; phase < 3; ++phase) s.BeforeGetSamples(phase);
  EXPECT_EQ(s.GetCurrentPos(), 0);
  EXPECT_EQ(s.GetLength(), 0);
  EXPECT_EQ(s.GetCurrentBPM(), 0.0f);
}

}  // namespace
