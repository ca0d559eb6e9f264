#include "dsp/QZAudioDetectionOndrel.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "common/QZCommonDsp.h"
#include "common/QZDspResampling.h"

namespace {

// Stripe values per second, and per minute (beat sizes are in stripe values).
constexpr int kValuesPerSecond = 441;
constexpr float kValuesPerMinute = 26460.0f;

// The Chebyshev filters work on whole 8820-frame parts (five per full block).
constexpr int kFilterPart = 8820;

// The smoothing kernel's peak lies 33 values in; the onset signal trails the
// stripe by that much.
constexpr int kKernelLength = 66;
constexpr int kSmoothingDelay = 33;

constexpr float kBeatMark = 55.0f;
constexpr float kBeatFoundAgainMark = 65.0f;

// A tempo search needs 10 seconds; the last second of the stripe is left out of
// the onset signal, and 9 seconds of it are kept clear of the correlation windows.
constexpr int kMinimumSeconds = 10;

int BeatOf(int bpm) {
  return static_cast<int>(std::lrint(BPMToBeatSize(static_cast<float>(bpm), kValuesPerSecond)));
}

// Frames / 100 rounded, halves to even, in integers.
int StripeValuesForFrames(int frames) {
  int q = frames / 100;
  const int r = frames % 100;
  if (r > 50 || (r == 50 && (q & 1))) ++q;
  return q;
}

// Bounded access to the onset signal and the stripe: the walks may look up to a
// beat beyond the end of the stripe (a backward walk starts up to 7/8 of a beat
// after the strongest onset), where there is nothing.
inline float OnsetAt(const float* w, int size, int i) {
  return (i >= 0 && i < size) ? w[i] : 0.0f;
}

inline float AbsOnsetAt(const float* w, int size, int i) {
  return std::fabs(OnsetAt(w, size, i));
}

// A stripe value carries at most one mark: a second one would leave a value no
// reader can decode.
void AddMark(float* s, int count, int i, float mark) {
  if (i < 0 || i >= count) return;
  if (s[i] > 50.0f) s[i] -= StripeMarkOf(s[i]);
  s[i] += mark;
}

void AddBeatMark(float* s, int count, int i) {
  if (i < 0 || i >= count || s[i] > 50.0f) return;
  s[i] += kBeatMark;
}

void RemoveMarks(float* s, int count, int from, int to) {
  from = std::max(from, 0);
  to = std::min(to, count - 1);
  for (int i = from; i <= to; ++i)
    if (s[i] > 50.0f) s[i] -= StripeMarkOf(s[i]);
}

}  // namespace

QZAudioDetectionOndrel::QZAudioDetectionOndrel() {
  lowPass_.change_frequency(215.0f, 1);
  highPass_.change_frequency(132.0f, 0);
  for (int j = 0; j < kKernelLength; ++j)
    kernel_[j] = j <= 32 ? std::pow(1.145, j) : std::pow(1.145, kKernelLength - j);
}

QZAudioDetectionOndrel::~QZAudioDetectionOndrel() = default;

float QZAudioDetectionOndrel::getAverageBPM() {
  return bpm_;
}

float QZAudioDetectionOndrel::getBPM(int frame) {
  return bpm_;
}

void QZAudioDetectionOndrel::resetInternal() {}

void QZAudioDetectionOndrel::processInternal(float* mono, int frames, float* stripe) {
  if (!stripe || !mono || frames < 1 || frames > kAnalysisBlockFrames) return;
  float* buffer = filterBuffer_.data();
  std::memcpy(buffer, mono, sizeof(float) * static_cast<size_t>(frames));
  // Only whole parts are filtered; the rest of a short last block stays as it is.
  const int parts = frames / kFilterPart;
  for (int p = 0; p < parts; ++p) {
    lowPass_.process_BPM_Filter(buffer + p * kFilterPart, kFilterPart);
    highPass_.process_BPM_Filter(buffer + p * kFilterPart, kFilterPart);
  }
  const int values = StripeValuesForFrames(frames);
  if (values < 1) return;
  // The last value is taken at frame 100 * values - 1, which for a short block
  // rounded up lies past its frames: those read as silence.
  const int used = values * 100;
  if (used > frames) std::fill(buffer + frames, buffer + used, 0.0f);
  resample_mono_floats(kAnalysisBlockFrames, kValuesPerSecond, values, buffer, stripe);
}

int QZAudioDetectionOndrel::detectAudioFeaturesInternal(float* stripe, int count) {
  bpm_ = 0.0f;
  if (!stripe || count < 1) return 1;
  // The stripe must hold the seconds searched, whatever the track's frame count says.
  const int seconds = std::min(totalFrames_ / kAnalysisBlockFrames, count / kValuesPerSecond);
  std::vector<float> work(static_cast<size_t>(count) + 1, 0.0f);
  const float bpm = SearchTempo(work, stripe, count, seconds, 0);
  bpm_ = bpm < 0.0f ? 0.0f : bpm;
  return 1;
}

void QZAudioDetectionOndrel::ComputeOnsetSignal(const float* s, int n, float* w) const {
  if (n < 1) return;
  // Rectify, smooth (the result trails the stripe by 33 values), keep the rises.
  std::vector<double> a(static_cast<size_t>(n) + 1, 0.0);
  for (int i = 0; i < n; ++i) a[i] = std::fabs(static_cast<double>(s[i]));
  auto smoothed = [&](int i) {
    double t = 0.0;
    const int last = std::min(kKernelLength - 1, i);
    for (int j = 0; j <= last; ++j) t += a[i - j] * kernel_[j];
    return t;
  };
  double previous = smoothed(0);
  float largest = 0.0f;
  for (int i = 0; i < n; ++i) {
    const double next = smoothed(i + 1);
    const double rise = next - previous;
    previous = next;
    w[i] = rise > 0.0 ? static_cast<float>(rise) : 0.0f;
    largest = std::max(largest, w[i]);
  }
  if (largest > 0.5f)
    for (int i = 0; i < n; ++i) w[i] /= largest;
}

float QZAudioDetectionOndrel::SearchTempo(std::vector<float>& work, float* s, int count,
                                          int seconds, int rangeMode) {
  bpmSum_ = 0.0;
  bpmCount_ = 0;
  if (seconds < kMinimumSeconds || !s || count < 1) return 0.0f;

  int lowBpm, highBpm;
  switch (rangeMode) {
    case 0:
      lowBpm = 76;
      highBpm = 150;
      break;
    case -1:
      lowBpm = 56;
      highBpm = 100;
      break;
    case -2:
      lowBpm = 101;
      highBpm = 195;
      break;
    default:
      lowBpm = rangeMode - 1;
      highBpm = rangeMode + 1;
      break;
  }
  // The refinement looks at the tempo one below the lowest candidate.
  lowBpm = std::max(lowBpm, 2);
  if (highBpm < lowBpm) return 0.0f;

  const int n = kValuesPerSecond * (seconds - 1);
  const int windowSeconds = seconds < 30 ? 10 : 30;
  const int windowLength = windowSeconds * kValuesPerSecond;
  const int windows = (seconds - 9) / windowSeconds;
  const int wholeLength = kValuesPerSecond * (seconds - 9);
  // Without one whole window every candidate scores 0 and the last one would be reported,
  // whatever the track: no tempo is better than that one.
  if (windows < 1) return 0.0f;

  // Correlations read up to their lag past the values they sum; past the onset
  // signal there are zeros, so the work array is long enough for the largest lag.
  const int largestBeat = BeatOf(lowBpm - 1);
  const size_t needed = static_cast<size_t>(
      std::max(windows * windowLength + 8 * largestBeat, wholeLength + 16 * largestBeat) + 1);
  if (work.size() < std::max(needed, static_cast<size_t>(count) + 1))
    work.resize(std::max(needed, static_cast<size_t>(count) + 1), 0.0f);
  float* w = work.data();
  ComputeOnsetSignal(s, n, w);

  // Score every whole tempo by its correlation at one beat (twice), one bar and
  // two bars over the windows.
  static constexpr int kMultiples[3] = {1, 4, 8};
  int best = lowBpm;
  double bestScore = -1.0;
  double bestPerMultiple[3] = {0, 0, 0};
  for (int bpm = lowBpm; bpm <= highBpm; ++bpm) {
    const int beat = BeatOf(bpm);
    double score = 0.0;
    double perMultiple[3] = {0, 0, 0};
    for (int m = 0; m < 3; ++m) {
      for (int win = 0; win < windows; ++win) {
        const double c = AutoCorrelation(w + static_cast<size_t>(win) * windowLength, windowLength,
                                         kMultiples[m] * beat);
        score += kMultiples[m] == 1 ? 2.0 * c : c;
        perMultiple[m] += c;
      }
    }
    if (score >= bestScore) {
      best = bpm;
      bestScore = score;
      std::copy(perMultiple, perMultiple + 3, bestPerMultiple);
    }
  }

  int multiple = 16;
  double strongest = 0.0;
  for (int m = 0; m < 3; ++m) {
    if (bestPerMultiple[m] > strongest) {
      strongest = bestPerMultiple[m];
      multiple = kMultiples[m];
    }
  }

  // Refine to the whole beat size (in stripe values) that correlates best over the
  // whole onset signal.
  int beatSize = BeatOf(best);
  double bestCorrelation = 0.0;
  const int lastBeatSize = BeatOf(best - 1) - 1;
  for (int b = BeatOf(best + 1); b <= lastBeatSize; ++b) {
    const double c = AutoCorrelation(w, wholeLength, b * multiple);
    if (c >= bestCorrelation) {
      bestCorrelation = c;
      beatSize = b;
    }
  }
  float bpm = BeatSizeToBPM(static_cast<float>(beatSize), kValuesPerSecond);

  bpm = MarkBeatOffsets(w, bpm, 5, count - 5, s, count);
  if (bpmSum_ > 10.0 && bpmCount_ > 0) bpm = static_cast<float>(bpmSum_ / bpmCount_);

  // The marks were placed on the onset signal; move them back onto the audio.
  for (int j = kSmoothingDelay; j < count; ++j) {
    if (s[j] > 50.0f) {
      s[j - kSmoothingDelay] = s[j];
      s[j] -= StripeMarkOf(s[j]);
    }
  }
  return bpm;
}

float QZAudioDetectionOndrel::MarkBeatOffsets(const float* w, float bpm, int from, int to, float* s,
                                              int count) {
  if (bpm <= 0.0f || to <= from) return bpm;
  const float beat = kValuesPerMinute / bpm;
  const float step = beat / 8.0f;
  float level = 0.0f;
  int p0 = from;
  FindMaxElement(w, from, to, level, p0);
  float measured = -1.0f;
  int restart = -1;

  // Forward: of eight starting offsets within a beat, walk from the one that
  // meets the most onset energy, with the tempo that walk measured.
  double bestEnergy = -1.0;
  int bestJ = 0;
  float bestMeasured = -1.0f;
  for (int j = 0; j < 8; ++j) {
    const double e = GetBeatOffsetEstimation(w, bpm, p0 + j * step, static_cast<float>(to), level,
                                             0, measured, restart, s, count);
    if (e > bestEnergy) {
      bestEnergy = e;
      bestJ = j;
      bestMeasured = measured;
    }
  }
  const float forwardStart = p0 + bestJ * step;
  int forwardRestart = -1;
  GetBeatOffsetEstimation(w, bestMeasured >= 10.0f ? bestMeasured : bpm, forwardStart,
                          static_cast<float>(to), level, 1, measured, forwardRestart, s, count);
  if (from < 10 && measured > 10.0f) bpm = measured;

  // Backward, the same from the strongest onset down to `from`.
  bestEnergy = -1.0;
  bestJ = 0;
  bestMeasured = -1.0f;
  for (int j = 0; j < 8; ++j) {
    const double e = GetBeatOffsetEstimationReverse(w, bpm, p0 + j * step, static_cast<float>(from),
                                                    level, 0, measured, restart, s, count);
    if (e > bestEnergy) {
      bestEnergy = e;
      bestJ = j;
      bestMeasured = measured;
    }
  }
  const float backwardStart = p0 + bestJ * step;
  int backwardRestart = -1;
  GetBeatOffsetEstimationReverse(w, bestMeasured >= 10.0f ? bestMeasured : bpm, backwardStart,
                                 static_cast<float>(from), level, 1, measured, backwardRestart, s,
                                 count);
  if (from < 10 && measured > 10.0f) bpm = measured;

  // A marking walk that lost the beat for good hands the rest over to a new search.
  if (forwardRestart >= 0) {
    const int r = forwardRestart - 1;
    if (to - r > 2.0f * beat && std::fabs(r - forwardStart) > 2.0f * beat)
      MarkBeatOffsets(w, bpm, forwardRestart, to, s, count);
  }
  if (backwardRestart >= 0) {
    const int r = backwardRestart + 1;
    if (r - from > 2.0f * beat && std::fabs(r - backwardStart) > 2.0f * beat)
      MarkBeatOffsets(w, bpm, from, backwardRestart, s, count);
  }
  return bpm;
}

double QZAudioDetectionOndrel::GetBeatOffsetEstimation(const float* w, float bpm, float start,
                                                       float end, float level, int mark,
                                                       float& measuredBpm, int& restart, float* s,
                                                       int count) {
  return WalkBeats(1, w, bpm, start, end, level, mark, measuredBpm, restart, s, count);
}

double QZAudioDetectionOndrel::GetBeatOffsetEstimationReverse(const float* w, float bpm,
                                                              float start, float end, float level,
                                                              int mark, float& measuredBpm,
                                                              int& restart, float* s, int count) {
  return WalkBeats(-1, w, bpm, start, end, level, mark, measuredBpm, restart, s, count);
}

// Both walks in one: `dir` is 1 forward and -1 backward, and every distance along the walk
// is measured in its direction.
double QZAudioDetectionOndrel::WalkBeats(int dir, const float* w, float bpm, float start,
                                         float end, float level, int mark, float& measuredBpm,
                                         int& restart, float* s, int count) {
  const int size = count + 1;
  float beat = kValuesPerMinute / bpm;
  const int tolerance = static_cast<int>(std::lrint(beat / 18.0f));
  const float threshold = 0.3f * level;
  const float low = std::min(start, end);
  const float high = std::max(start, end);
  measuredBpm = -1.0f;
  restart = -1;
  float p = start;
  double energy = 0.0;
  int steps = 0, hits = 0, misses = 0;

  while (dir * p < dir * end - 1 - tolerance) {
    const int rounded = static_cast<int>(std::lrint(p));
    int lo = rounded - tolerance;
    if (lo <= 0) lo = 0;
    const int hi = rounded + tolerance - 1;
    float peak = p;
    float strongest = threshold;
    bool found = false;
    for (int i = lo; i <= hi; ++i) {
      const float v = OnsetAt(w, size, i);
      if (v <= strongest) continue;
      if (!found && mark && hits >= 4 && misses >= 4) {
        // The beat came back after a gap: the guessed marks of the gap go, the
        // gap's start is marked as a beat found again, and marking starts over.
        int r = static_cast<int>(std::lrint(p - dir * misses * beat));
        r = std::clamp(r, 0, count - 1);
        if (dir > 0) {
          RemoveMarks(s, count, r, rounded);
        } else {
          RemoveMarks(s, count, rounded, r);
        }
        AddMark(s, count, r, kBeatFoundAgainMark);
        restart = r + dir;
        return energy;
      }
      found = true;
      strongest = v;
      peak = static_cast<float>(i);
      misses = 0;
      if (steps > 10) beat = (dir * (p - start) + 1.0f) / steps;
    }
    const int k = static_cast<int>(std::lrint(peak));
    if (peak > low + 3) {
      energy += AbsOnsetAt(w, size, k - 2) + AbsOnsetAt(w, size, k - 1);
      if (peak < high - 3) {
        energy += AbsOnsetAt(w, size, k) + AbsOnsetAt(w, size, k + 1) + AbsOnsetAt(w, size, k + 2);
        if (mark) AddBeatMark(s, count, k);
      }
    }
    if (found)
      ++hits;
    else
      ++misses;
    const float next = peak + dir * beat;
    ++steps;
    if (!(dir * next > dir * p)) break;  // a walk that cannot advance has nothing more to find
    p = next;
  }
  if (steps > 20 && beat > 0.0f) {
    measuredBpm = kValuesPerMinute / beat;
    bpmSum_ += measuredBpm;
    ++bpmCount_;
  }
  return energy;
}
