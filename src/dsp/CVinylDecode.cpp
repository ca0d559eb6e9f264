#include "dsp/CVinylDecode.h"

#include <cmath>
#include <cstring>

#include "dsp/CEffectEqualizerIIR.h"

namespace {

constexpr int kSyncLength = 4;
constexpr int kSync[kSyncLength] = {CVinylDecode::kLarge, -CVinylDecode::kSmall,
                                    CVinylDecode::kSmall, -CVinylDecode::kLarge};
constexpr int kReverseSync[kSyncLength] = {-CVinylDecode::kLarge, CVinylDecode::kSmall,
                                           -CVinylDecode::kSmall, CVinylDecode::kLarge};
// Data half cycles of a frame: 13 bits at every second half cycle after the sync,
// then the parity.
constexpr int kValueBits = 13;
constexpr int kParityOffset = 2 * kValueBits;
// A crossing distance outside these shares of the mean half period is irregular.
constexpr float kRegularLow = 0.65f;
constexpr float kRegularHigh = 1.35f;
constexpr int kPreEqualizerCut = -16;

int Sign(float x) {
  return x < 0.0f ? -1 : (x > 0.0f ? 1 : 0);
}

// A quick base-2 logarithm of a positive float from its exponent and a quadratic
// in its mantissa.
float ApproxLog2(float x) {
  uint32_t bits;
  std::memcpy(&bits, &x, sizeof bits);
  const int exponent = static_cast<int>((bits >> 23) & 0xff);
  uint32_t mantissaBits = (bits & 0x007fffffu) | 0x3f800000u;
  float m;
  std::memcpy(&m, &mantissaBits, sizeof m);
  return static_cast<float>(exponent - 128) + ((-1.0f / 3.0f) * m + 2.0f) * m - 2.0f / 3.0f;
}

// The decoder's own level scale: the divisor is 3.3125, not log2(10).
float LevelOf(float peak) {
  return 20.0f * ApproxLog2(peak) / 3.3125f;
}

float LeftPeak(const float* frames, int count) {
  float peak = 0.0f;
  for (int i = 0; i < count; ++i) {
    const float a = std::fabs(frames[2 * i]);
    if (a > peak) peak = a;
  }
  return peak;
}

// Not-a-number or infinity anywhere in the block (either channel).
bool HasNonFinite(const float* frames, int count) {
  float probe = 0.0f;
  for (int i = 0; i < 2 * count; ++i) probe += frames[i] - frames[i];
  return probe != 0.0f;
}

bool Matches(const int32_t* symbols, const int* pattern) {
  for (int i = 0; i < kSyncLength; ++i)
    if (symbols[i] != pattern[i]) return false;
  return true;
}

}  // namespace

double LeftRightCrossCorrelation(const float* frames, int count, int lag) {
  if (!frames || lag < 0 || count - lag < 1) return 0.0;
  double sum = 0.0;
  for (int i = 0; i < count - lag; ++i)
    sum += static_cast<double>(frames[2 * i]) * frames[2 * (i + lag) + 1];
  return sum;
}

CVinylDecode::CVinylDecode()
    : preEqualizer(new CEffectEqualizerIIR(nullptr, nullptr)),
      copy_(new float[2 * kMaxFrames]()) {
  preEqualizer->setparam(1, kPreEqualizerCut);
  preEqualizer->setparam(3, kPreEqualizerCut);
}

CVinylDecode::~CVinylDecode() {
  delete preEqualizer;
}

double CVinylDecode::process(float* frames, int count) {
  if (!frames || count < 1) return silentBlock();
  // Equal slices: a remainder of a few frames alone would read as silence.
  const int slices = (count + kMaxFrames - 1) / kMaxFrames;
  double result = speed;
  for (int s = 0; s < slices; ++s) {
    const int from = static_cast<int>(static_cast<int64_t>(count) * s / slices);
    const int to = static_cast<int>(static_cast<int64_t>(count) * (s + 1) / slices);
    result = processSlice(frames + 2 * static_cast<size_t>(from), to - from);
  }
  return result;
}

double CVinylDecode::processSlice(float* frames, int count) {
  std::memcpy(copy_.get(), frames, sizeof(float) * 2 * static_cast<size_t>(count));
  preEqualizer->process(reinterpret_cast<float(*)[2]>(frames), count, 0.0f);

  const float dc = levelCorrection(frames, count);
  applyLevelCorrection(frames, count, dc);
  // One bad sample would otherwise turn the correction, the peaks and the
  // speed into NaN or infinity, and an infinite reference level would class
  // every later half cycle as small for good.
  if (HasNonFinite(frames, count)) {
    resetSymbolState();
    speed = 0.0;
    return 0.0;
  }

  blockPeak = LeftPeak(frames, count);
  if (!(blockPeak > 0.0f) || LevelOf(blockPeak) < kSilenceLevel) return silentBlock();

  int first = 0, last = 0;
  const int crossings = scanLeftCrossings(frames, count, first, last);
  // With fewer than three crossings the block is too short for a period: the
  // last speed, sign included, stands. (Lags of 0 and 1 sample would read a
  // slow forward carrier as reverse.)
  if (crossings >= 3) {
    const float halfPeriod = static_cast<float>(last - first) / static_cast<float>(crossings - 1);
    speed = samplesPerCycle / (2.0 * halfPeriod);
    if (irregular(frames, count, halfPeriod)) return 0.0;

    const double quarter =
        LeftRightCrossCorrelation(frames, count, static_cast<int>(0.5f * halfPeriod));
    const double threeQuarters =
        LeftRightCrossCorrelation(frames, count, static_cast<int>(1.5f * halfPeriod));
    const int forward = quarter > threeQuarters ? 1 : 0;
    if (!forward) speed = -speed;
    if (forward != direction) resetSymbolState();
    direction = forward;
  }

  std::memcpy(frames, copy_.get(), sizeof(float) * 2 * static_cast<size_t>(count));
  applyLevelCorrection(frames, count, dc);
  ProcessForDecoding(frames, count, speed < 0.0 ? -1 : (speed > 0.0 ? 1 : 0));
  return speed;
}

double CVinylDecode::silentBlock() {
  resetSymbolState();
  speed *= 0.5;
  return speed;
}

void CVinylDecode::resetSymbolState() {
  crossingSeen = -1;
  rightSign = 0;
  lastRightSample = 0.0f;
  halfCyclePeak = 0.0f;
  symbolCount = 0;
}

float CVinylDecode::levelCorrection(const float* frames, int count) {
  double negative = 0.0, positive = 0.0;
  for (int i = 0; i < count; ++i) {
    const float x = frames[2 * i];
    if (x < 0.0f)
      negative -= x;
    else
      positive += x;
  }
  return static_cast<float>((negative - positive) / count);
}

void CVinylDecode::applyLevelCorrection(float* frames, int count, float dc) {
  for (int i = 0; i < 2 * count; ++i) frames[i] = 2.0f * (frames[i] + dc);
}

int CVinylDecode::scanLeftCrossings(const float* frames, int count, int& first, int& last) {
  workingSign = 0;
  lastSample = 0.0f;
  int crossings = 0;
  for (int i = 0; i < count; ++i) {
    const float x = frames[2 * i];
    const int s = Sign(x);
    if (s != workingSign && lastSample != 0.0f) {
      if (crossings == 0) first = i;
      last = i;
      ++crossings;
    }
    workingSign = s;
    lastSample = x;
  }
  return crossings;
}

bool CVinylDecode::irregular(const float* frames, int count, float halfPeriod) {
  workingSign = 0;
  lastSample = 0.0f;
  const float low = kRegularLow * halfPeriod;
  const float high = kRegularHigh * halfPeriod;
  int crossings = 0, uneven = 0, previous = 0;
  for (int i = 0; i < count; ++i) {
    const float x = frames[2 * i];
    const int s = Sign(x);
    if (s != workingSign && lastSample != 0.0f) {
      if (crossings > 0) {
        const float d = static_cast<float>(i - previous);
        if (d > high || d < low) ++uneven;
      }
      previous = i;
      ++crossings;
    }
    workingSign = s;
    lastSample = x;
  }
  return 2 * uneven > crossings;
}

void CVinylDecode::ProcessForDecoding(float* frames, int count, int dir) {
  const float peak = LeftPeak(frames, count);
  if (peak > referencePeak) referencePeak = peak;
  for (int i = 0; i < count; ++i) {
    const float r = frames[2 * i + 1];
    const int s = Sign(r);
    const float magnitude = std::fabs(r);
    if (magnitude > halfCyclePeak) halfCyclePeak = magnitude;
    if (s != rightSign && lastRightSample != 0.0f) {
      if (crossingSeen != -1) {
        if (symbolCount >= kSymbolCapacity) {
          // Symbols that never formed a frame: start again, and let the level
          // be learnt anew, or a level that dropped below half the old one
          // would keep every half cycle small and no frame would decode again.
          symbolCount = 0;
          referencePeak = 0.0f;
        }
        if (blockPeak > referencePeak) referencePeak = blockPeak;
        const int size = halfCyclePeak > 0.5f * referencePeak ? kLarge : kSmall;
        symbols[symbolCount++] = rightSign * size;
        halfCyclePeak = 0.0f;
        TryToDecodePositionFromHalfFreqs(dir);
      }
      crossingSeen = i;
    }
    rightSign = s;
    lastRightSample = r;
  }
}

int32_t CVinylDecode::frameValue(int start, int stride) const {
  int32_t value = 0;
  int ones = 0;
  for (int k = 0; k < kParityOffset; k += 2) {
    const int32_t symbol = symbols[start + stride * k];
    if (symbol == kLarge) {
      value |= 1 << (k / 2);
      ++ones;
    } else if (symbol != kSmall) {
      return -1;
    }
  }
  const int32_t parity = symbols[start + stride * kParityOffset];
  const bool odd = (ones & 1) != 0;
  if (parity == kLarge ? !odd : (parity == kSmall ? odd : true)) return -1;
  return value;
}

void CVinylDecode::TryToDecodePositionFromHalfFreqs(int dir) {
  const int c = symbolCount;
  int32_t value;
  if (dir == 1) {
    int j = 0;
    while (j <= c - 5 && !Matches(symbols + j, kSync)) ++j;
    if (j > c - 5 || c < j + kFrameSymbols) return;
    value = frameValue(j + kSyncLength, 1);
    symbolCount = 0;
    referencePeak = 0.0f;
  } else if (dir == -1) {
    if (c < kFrameSymbols) return;
    int p = kFrameSymbols - kSyncLength;
    while (p <= c - 5 && !Matches(symbols + p, kReverseSync)) ++p;
    if (p > c - 5) return;
    value = frameValue(p - 1, -1);
    const int rest = c - p - kSyncLength;
    std::memmove(symbols, symbols + p + kSyncLength, sizeof(int32_t) * static_cast<size_t>(rest));
    symbolCount = rest;
    if (rest == 0) referencePeak = 0.0f;
  } else {
    return;
  }
  previousPosition = position;
  position = value;
}
