/*
 * Mixes each block of a track down to mono, hands the mix to a derived analyser for the stripe and
 * then to the loudness and key analyses, and keeps finished stripes in cache files. A track runs
 * through resetAndStartProcessing, process for each block and detectAudioFeatures, after which
 * getAutoGain and getPitchKeyName return the results. Every block overwrites the shared
 * monoBuffer_, so one object serves one track at a time. The stripe memory belongs to the caller,
 * and the file functions work on it without needing an analyser object.
 */
#include "dsp/QZAudioDetection.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <type_traits>

#include "common/QZCommonUtils.h"
#include "common/QZEngineContext.h"
#include "common/QZFileSystem.h"
#include "common/QZStore.h"
#include "dsp/KeyDetector.h"
#include "dsp/QZAccelerate.h"

namespace {

// Mix-down factors by channel count (index 1..8): 16-bit samples straight to
// the float scale, and float samples.
constexpr float kShortMixFactor[9] = {0.0f,      3.052e-05f, 1.526e-05f, 1.018e-05f, 7.63e-06f,
                                      6.11e-06f, 5.09e-06f,  4.36e-06f,  3.82e-06f};
// Reciprocals of the channel count, so a mix is the average of its channels. Entry 0 is a
// placeholder that MixDown never reads.
constexpr float kFloatMixFactor[9] = {0.0f, 1.0f,     0.5f,     0.33334f, 0.25f,
                                      0.2f, 0.16667f, 0.14286f, 0.125f};

// Stripe values are well below this in magnitude; marks are far above it.
constexpr float kStripeAudioLimit = 1.0f;

// The loudness and key analyses expect samples at 16-bit scale.
constexpr float kSixteenBitScale = 32768.0f;

}  // namespace

int StripeCountForFrames(int64_t frames) {
  if (frames <= 0) return 0;
  // Rounds up to whole blocks: 44101 frames make 2 blocks and so 882 values, leaving room for the
  // short last block.
  const int64_t blocks = (frames + kAnalysisBlockFrames - 1) / kAnalysisBlockFrames;
  return static_cast<int>(blocks * kStripeValuesPerBlock);
}

float StripeMarkOf(float value) {
  // A mark plus an audio value below 1 in magnitude stays near the middle of its interval: 64.6
  // yields 65, and subtracting that gives back the audio value -0.4.
  if (value > 50.0f && value < 60.0f) return 55.0f;
  if (value > 60.0f && value < 70.0f) return 65.0f;
  if (value > 70.0f && value < 80.0f) return 75.0f;
  return 0.0f;
}

// ---------------------------------------------------------------------------
// QZAudioDetection

QZAudioDetection::QZAudioDetection()
    : monoBuffer_(kAnalysisBlockFrames, 0.0f),
      filterBuffer_(kAnalysisBlockFrames, 0.0f),
      keyDetector_(new KeyDetector()) {}

QZAudioDetection::~QZAudioDetection() {
  // The detector is owned through a raw pointer. It is deleted here, where its full type is known;
  // the header only forward-declares it.
  delete keyDetector_;
}

void QZAudioDetection::resetAndStartProcessing(int totalFrames, int keyFrames) {
  if (keyFrames < 0) keyFrames = totalFrames;
  totalFrames_ = totalFrames;
  keyFrames_ = keyFrames;
  keyDetectionOn_ = keyFrames > 0 ? 1 : 0;
  gain_ = 0.0f;
  loudness_.InitGainAnalysis(44100);
  keyName_[0] = '\0';
  if (keyDetectionOn_) keyDetector_->startProcessing(keyFrames, 44100);
  // Runs last, so an override already sees the new track's frame counts.
  resetInternal();
}

template <typename Sample>
bool QZAudioDetection::MixDown(const Sample* samples, int frames, int channels) {
  // A refused block leaves the mono buffer alone, and the callers then skip every analysis and do
  // not touch the stripe.
  if (!samples || frames < 1 || frames > kAnalysisBlockFrames) return false;
  float* mono = monoBuffer_.data();
  // Keeps the factor lookup inside its nine entries. Returning true sends the silence through the
  // analyses, so the block still takes up its time in the track.
  if (channels < 1 || channels > 8) {
    std::fill(mono, mono + frames, 0.0f);
    return true;
  }
  constexpr bool kShort = std::is_same<Sample, short>::value;
  const float factor = kShort ? kShortMixFactor[channels] : kFloatMixFactor[channels];
  if (channels == 1) {
    for (int i = 0; i < frames; ++i)
      mono[i] = kShort ? static_cast<float>(samples[i]) * factor : static_cast<float>(samples[i]);
    return true;
  }
  for (int i = 0; i < frames; ++i) {
    const Sample* frame = samples + static_cast<size_t>(i) * channels;
    float sum = 0.0f;
    for (int c = 0; c < channels; ++c) sum += static_cast<float>(frame[c]);
    // Two 16-bit channels both at 16384 sum to 32768, and times 1.526e-05 that is about 0.5, the
    // same scale as float input.
    mono[i] = sum * factor;
  }
  return true;
}

void QZAudioDetection::ProcessMono(int frames, float* stripe, int keyFlag) {
  // The stripe must be computed first, because the second call scales this same buffer by 32768 in
  // place.
  processInternal(monoBuffer_.data(), frames, stripe);
  processForOtherAudioFeatures(monoBuffer_.data(), frames, keyFlag);
}

void QZAudioDetection::process(float* samples, int frames, int channels, float* stripe,
                               int keyFlag) {
  if (MixDown(samples, frames, channels)) ProcessMono(frames, stripe, keyFlag);
}

void QZAudioDetection::process(short* samples, int frames, int channels, float* stripe,
                               int keyFlag) {
  if (MixDown(samples, frames, channels)) ProcessMono(frames, stripe, keyFlag);
}

void QZAudioDetection::setMarkValues(float first, float second) {
  mark1_ = first;
  mark2_ = second;
}

void QZAudioDetection::clearMarkedBeats(float* stripe, int count) {
  if (!stripe) return;
  // The larger mark has to be tested first. With marks 55 and 65, a value of 64.6 loses 65 and
  // becomes -0.4, which the second test leaves alone; taking 55 off first would leave 9.6. A mark
  // value of 1 or less, such as the initial 0, is skipped.
  const float larger = std::max(mark1_, mark2_);
  const float smaller = std::min(mark1_, mark2_);
  // The values under the marks are signed and below 1 in magnitude, so a marked
  // negative value lies up to 1 below its mark value.
  for (int i = 0; i < count; ++i) {
    float v = stripe[i];
    if (larger > 1.0f && v > larger - kStripeAudioLimit) v -= larger;
    if (smaller > 1.0f && v > smaller - kStripeAudioLimit) v -= smaller;
    stripe[i] = v;
  }
}

int QZAudioDetection::detectAudioFeatures(float* stripe, int count) {
  gain_ = gainAnalysisOn_ ? loudness_.GetTitleGain() : 0.0f;
  if (keyDetectionOn_) {
    char found[64] = {};
    keyDetector_->finishProcessingAndGetKey(found, 0);
    found[sizeof(found) - 1] = '\0';
    CopyUtf8Bounded(keyName_, sizeof(keyName_), found);
  }
  // Comes after gain and key, neither of which reads the stripe; this step may write beat marks
  // into it.
  return detectAudioFeaturesInternal(stripe, count);
}

float QZAudioDetection::getAutoGain() {
  return gain_;
}

void QZAudioDetection::getPitchKeyName(char* out) {
  if (!out) return;
  // Copies the whole array, not just up to the terminator, so out needs the full 8 bytes even for
  // a short name.
  std::memcpy(out, keyName_, sizeof(keyName_));
}

void QZAudioDetection::processForOtherAudioFeatures(float* mono, int frames, int keyFlag) {
  if (!mono || frames < 1) return;
  if (!gainAnalysisOn_ && !keyDetectionOn_) return;
  multiply_float_vector(mono, kSixteenBitScale, frames);
  if (gainAnalysisOn_)
    loudness_.AnalyzeSamples(mono, nullptr, static_cast<unsigned long>(frames), 1);
  // A zero keyFlag keeps a block out of key detection while its loudness still counts.
  if (keyDetectionOn_ && keyFlag) keyDetector_->processFloat(mono, frames, 1);
}

void QZAudioDetection::resetInternal() {}

// ---------------------------------------------------------------------------
// Stripe cache file

std::string GetStripeFileName(const std::string& trackPath, long nameMax) {
  const size_t slash = trackPath.find_last_of('/');
  const std::string name = slash == std::string::npos ? trackPath : trackPath.substr(slash + 1);
  if (name.empty() || name == "." || name == "..") return std::string();
  return FileNameWithin(name, ".tw2", nameMax);
}

std::string GetStripeFilePath(const std::string& stripesDir, const std::string& trackPath) {
  if (stripesDir.empty()) return std::string();
  const std::string name =
      GetStripeFileName(trackPath, QZFileReplacement::LongestNameIn(stripesDir));
  if (name.empty()) return std::string();
  if (stripesDir.back() == '/') return stripesDir + name;
  return stripesDir + '/' + name;
}

std::string GetStripeFilePath(const std::string& trackPath) {
  return GetStripeFilePath(kova::engine::StripesFolder(), trackPath);
}

int WriteStripeFile(const std::string& path, const float* stripe, int count) {
  if (path.empty() || count < 0 || (count > 0 && !stripe)) return 0;
  // What earlier saves of this stripe left when a kill cut them short goes first, as beside
  // every store.
  QZFileReplacement::RemoveStaleTemporaryFiles(path);
  QZFileReplacement replacement(path);
  const std::string bytes =
      count > 0 ? std::string(reinterpret_cast<const char*>(stripe),
                              static_cast<size_t>(count) * sizeof(float))
                : std::string();
  // Each step runs only if the one before succeeded, so an incomplete write is never committed. A
  // count of 0 commits an empty file.
  return replacement.Ready() && replacement.Write(bytes) && replacement.Commit() ? 1 : 0;
}

StripeReadResult ReadStripeFile(const std::string& path, float* stripe, int count) {
  struct stat st;
  // Checking first separates a missing file from one that cannot be opened; any other stat failure
  // also reports kNotFound.
  if (path.empty() || stat(path.c_str(), &st) != 0) return StripeReadResult::kNotFound;
  FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return StripeReadResult::kOpenError;
  const size_t want = count > 0 ? static_cast<size_t>(count) : 0;
  const size_t got = want && stripe ? std::fread(stripe, sizeof(float), want, f) : 0;
  std::fclose(f);
  // A longer file still gives kOk, as does a count of 0 or less with nothing read. A null stripe
  // with a positive count gives kShort.
  return got == want ? StripeReadResult::kOk : StripeReadResult::kShort;
}
