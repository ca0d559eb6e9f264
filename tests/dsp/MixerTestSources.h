#pragma once
// Small sources for the mixer and mixer-channel tests: a constant level, a sine
// tone that keeps its phase across blocks, and a recorder of the calls it gets.
#include <cmath>
#include <string>
#include <vector>

#include "dsp/CAudioSignalSource.h"
#include "dsp/CEffect.h"
#include "platform/RealtimeCheck.h"

namespace kova::test {

class ConstantSource : public CAudioSignalSource {
 public:
  ConstantSource(float left, float right, float bpm = 0.0f) : left(left), right(right), bpm(bpm) {}
  void GetSamples(float* buffer, int frames) override {
    for (int i = 0; i < frames; ++i) {
      buffer[2 * i] = left;
      buffer[2 * i + 1] = right;
    }
  }
  float GetCurrentBPM() override { return bpm; }
  int GetCurrentPos() override { return 1234; }
  int GetLength() override { return 5678; }
  float left, right, bpm;
};

class ToneSource : public CAudioSignalSource {
 public:
  ToneSource(double hz, float amplitude) : hz(hz), amplitude(amplitude) {}
  void GetSamples(float* buffer, int frames) override {
    for (int i = 0; i < frames; ++i, ++n) {
      const float v = amplitude * static_cast<float>(std::sin(2 * M_PI * hz * n / 44100.0));
      buffer[2 * i] = v;
      buffer[2 * i + 1] = v;
    }
  }
  float GetCurrentBPM() override { return 120.0f; }
  double hz;
  float amplitude;
  long n = 0;
};

// Appends "B<phase>:<name>" and "G:<name>" to a shared log; delivers a constant.
class RecordingSource : public ConstantSource {
 public:
  RecordingSource(std::string name, std::vector<std::string>* log, float level = 0.0f)
      : ConstantSource(level, level), name(std::move(name)), log(log) {}
  void BeforeGetSamples(int phase) override {
    KOVA_TEST_DOUBLE_CODE();
    log->push_back("B" + std::to_string(phase) + ":" + name);
  }
  void GetSamples(float* buffer, int frames) override {
    KOVA_TEST_DOUBLE_CODE();
    log->push_back("G:" + name);
    ConstantSource::GetSamples(buffer, frames);
  }
  std::string name;
  std::vector<std::string>* log;
};

// A hosted-chain stand-in: out = in * mul + add on every sample; records the tempo
// it was given and whether it is being processed; refuses dry/wet mixing.
class AffineEffect : public CEffect {
 public:
  AffineEffect(float mul, float add, bool* deleted = nullptr)
      : CEffect(nullptr, nullptr), mul(mul), add(add), deleted(deleted) {}
  ~AffineEffect() override {
    if (deleted) *deleted = true;
  }
  int allowdrywetmix() override { return 0; }
  void process(float block[][2], int frames, float bpm) override {
    lastBpm = bpm;
    ++calls;
    for (int i = 0; i < frames; ++i) {
      block[i][0] = block[i][0] * mul + add;
      block[i][1] = block[i][1] * mul + add;
    }
  }
  float mul, add;
  bool* deleted;
  float lastBpm = -1.0f;
  int calls = 0;
};

}  // namespace kova::test
