// The live input without timecode: it plays back what the router wrote into its
// buffer, and answers position questions for the deck it stands in for.
#include "dsp/CLiveInputSource.h"
#include "platform/RealtimeCheck.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// A deck stand-in that reports fixed values and records the phases it was given.
class FakeDeck : public CAudioSignalSource {
 public:
  float GetCurrentBPM() override { return 126.5f; }
  int GetCurrentPos() override { return 4242; }
  int GetLength() override { return 88200; }
  void BeforeGetSamples(int phase) override {
    KOVA_TEST_DOUBLE_CODE();
    phases.push_back(phase);
  }
  void GetSamples(float* buffer, int frames) override {
    for (int i = 0; i < 2 * frames; ++i) buffer[i] = 9.0f;  // never the live input's output
  }
  std::vector<int> phases;
};

TEST(LiveInput, CapacityIsAtLeastOneEngineSlice) {
  const struct {
    int asked, held;
  } cases[] = {{0, 4410}, {-5, 4410}, {1000, 4410}, {4410, 4410}, {9000, 9000}};
  for (const auto& c : cases) {
    CLiveInputSource input(nullptr, c.asked);
    EXPECT_EQ(input.GetCapacity(), c.held) << c.asked;
    // The buffer starts silent and spans the whole capacity.
    const float* buffer = input.GetInputBuffer();
    for (int i = 0; i < 2 * c.held; ++i) ASSERT_EQ(buffer[i], 0.0f);
  }
}

TEST(LiveInput, PassesTheInputThrough) {
  CLiveInputSource input(nullptr, 4410);
  float* in = input.GetInputBuffer();
  for (int i = 0; i < 2 * 4410; ++i) in[i] = 0.001f * i - 3.0f;
  std::vector<float> out(2 * 4410, 7.0f);
  input.GetSamples(out.data(), 256);
  for (int i = 0; i < 2 * 256; ++i) ASSERT_EQ(out[i], in[i]) << i;
  EXPECT_EQ(out[2 * 256], 7.0f);  // nothing past the block
  input.GetSamples(out.data(), 4410);
  for (int i = 0; i < 2 * 4410; ++i) ASSERT_EQ(out[i], in[i]) << i;
  // The same block twice gives the same frames: the router refills the buffer.
  std::vector<float> again(2 * 256);
  input.GetSamples(again.data(), 256);
  for (int i = 0; i < 2 * 256; ++i) ASSERT_EQ(again[i], in[i]);
}

TEST(LiveInput, FramesBeyondTheBufferAreSilence) {
  CLiveInputSource input(nullptr, 4410);
  float* in = input.GetInputBuffer();
  for (int i = 0; i < 2 * 4410; ++i) in[i] = 0.5f;
  std::vector<float> out(2 * 5000, 7.0f);
  input.GetSamples(out.data(), 5000);
  for (int i = 0; i < 2 * 4410; ++i) ASSERT_EQ(out[i], 0.5f);
  for (int i = 2 * 4410; i < 2 * 5000; ++i) ASSERT_EQ(out[i], 0.0f) << i;
  input.GetSamples(nullptr, 10);  // no buffer: nothing happens
  input.GetSamples(out.data(), 0);
}

TEST(LiveInput, AnswersForItsDeck) {
  FakeDeck deck;
  CLiveInputSource input(&deck, 4410);
  EXPECT_EQ(input.GetDeck(), &deck);
  EXPECT_FLOAT_EQ(input.GetCurrentBPM(), 126.5f);
  EXPECT_EQ(input.GetCurrentPos(), 4242);
  EXPECT_EQ(input.GetLength(), 88200);
  for (int phase = 0; phase < 3; ++phase) input.BeforeGetSamples(phase);
  EXPECT_EQ(deck.phases, (std::vector<int>{0, 1, 2}));
  // Without timecode the deck's own audio is not played.
  std::vector<float> out(2 * 64, 1.0f);
  input.GetSamples(out.data(), 64);
  for (float v : out) ASSERT_EQ(v, 0.0f);
  short shorts[4] = {1, 2, 3, 4};
  input.GetSamplesShort(shorts, 2);
  EXPECT_EQ(shorts[0], 1);

  CLiveInputSource microphone(nullptr, 4410);
  EXPECT_FLOAT_EQ(microphone.GetCurrentBPM(), 0.0f);
  EXPECT_EQ(microphone.GetCurrentPos(), 0);
  EXPECT_EQ(microphone.GetLength(), -1);
  microphone.BeforeGetSamples(0);
}

TEST(LiveInput, TimecodeTypesSelectTheirGeneration) {
  const struct {
    int type, generation;
  } cases[] = {{0, -1}, {1, 4}, {2, 5}, {3, 0}, {4, 1}, {5, 2}, {6, 3}, {7, 6}, {8, 4}, {-3, 4}};
  for (const auto& c : cases) {
    EXPECT_EQ(CLiveInputSource::MpvtGenerationForType(c.type), c.generation) << c.type;
  }
  CLiveInputSource input(nullptr, 4410);
  EXPECT_EQ(input.GetTimeCodeType(), 1);
  input.SetTimeCodeType(7);
  EXPECT_EQ(input.GetTimeCodeType(), 7);
}

TEST(LiveInput, InTimecodeModeTheDeckIsHeardNotTheInput) {
  FakeDeck deck;
  CLiveInputSource input(&deck, 4410);
  float* in = input.GetInputBuffer();
  for (int i = 0; i < 2 * 4410; ++i) in[i] = 0.25f;
  input.SetTimeCodeMode(1);
  EXPECT_EQ(input.GetTimeCodeMode(), 1);
  // A block longer than one decoder call, and one shorter than a hop.
  for (int frames : {4410, 3000, 20}) {
    std::vector<float> out(2 * static_cast<size_t>(frames), 0.0f);
    input.GetSamples(out.data(), frames);
    for (float v : out) ASSERT_EQ(v, 9.0f) << frames;
  }
  input.SetTimeCodeMode(0);
  std::vector<float> out(2 * 64, 0.0f);
  input.GetSamples(out.data(), 64);
  for (float v : out) ASSERT_EQ(v, 0.25f);
}

}  // namespace
