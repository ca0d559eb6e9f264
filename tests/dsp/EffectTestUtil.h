#pragma once
// Small pieces the effect tests share: frame views of a sample vector, running an
// effect block by block, and a source with a fixed tempo.
#include <algorithm>
#include <vector>

#include "dsp/CAudioSignalSource.h"
#include "dsp/CEffect.h"

namespace kova::test {

inline float (*AsFrames(std::vector<float>& v))[2] {
  return reinterpret_cast<float(*)[2]>(v.data());
}

// Runs the effect over all frames of `input` in blocks of `blockFrames`.
inline std::vector<float> RunBlocks(CEffect& e, std::vector<float> input, int blockFrames,
                                    float bpm = 120.0f) {
  const int frames = static_cast<int>(input.size() / 2);
  for (int start = 0; start < frames; start += blockFrames) {
    const int n = std::min(blockFrames, frames - start);
    e.process(reinterpret_cast<float(*)[2]>(input.data() + 2 * start), n, bpm);
  }
  return input;
}

class FixedTempoSource : public CAudioSignalSource {
 public:
  explicit FixedTempoSource(float bpm) : bpm(bpm) {}
  float GetCurrentBPM() override { return bpm; }
  float bpm;
};

}  // namespace kova::test
