// The track analyser: a track fed block by block (at most one second of 44100 Hz
// frames per block) becomes its waveform stripe, its loudness gain and, through
// an implementation (QZAudioDetectionOndrel), its tempo with beat marks written
// into the stripe. Also the stripe cache file (".tw2").
//
// The stripe holds one float per 100 frames (441 per started second): a sample of
// the track's 132..215 Hz band, mono and signed. A beat mark adds 55 (a beat) or
// 65 (a beat found again after a gap) to a value; readers also accept 75, and any
// value above 50 carries a mark.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "common/QZFileSystem.h"
#include "dsp/QZPerceptualGain.h"

class KeyDetector;

// Frames per analysis block, and stripe values per full block.
constexpr int kAnalysisBlockFrames = 44100;
constexpr int kStripeValuesPerBlock = 441;

// Stripe values of a track of `frames` frames: 441 per started second.
int StripeCountForFrames(int64_t frames);

// The mark a stripe value carries: 55 for (50, 60), 65 for (60, 70), 75 for
// (70, 80), else 0.
float StripeMarkOf(float value);

class QZAudioDetection {
 public:
  QZAudioDetection();
  virtual ~QZAudioDetection();
  QZAudioDetection(const QZAudioDetection&) = delete;
  QZAudioDetection& operator=(const QZAudioDetection&) = delete;

  // Starts a track. keyFrames < 0 means all frames; key detection runs when it is
  // above 0.
  virtual void resetAndStartProcessing(int totalFrames, int keyFrames);
  // One block of interleaved samples (frames <= 44100, else ignored); stripe
  // receives the block's round(frames / 100) values (none when null). Channel
  // counts outside 1..8 contribute silence.
  virtual void process(float* samples, int frames, int channels, float* stripe, int keyFlag);
  virtual void process(short* samples, int frames, int channels, float* stripe, int keyFlag);
  virtual void setMarkValues(float first, float second);
  // Removes the marks of the two mark values from count stripe values.
  virtual void clearMarkedBeats(float* stripe, int count);
  // Finishes the track: gain, key, then tempo and marks over the whole stripe of
  // `count` values. Always 1.
  virtual int detectAudioFeatures(float* stripe, int count);
  // The gain in dB of the last finished track; GAIN_NOT_ENOUGH_SAMPLES when no
  // 50 ms of it was analysed (see IsMeasuredGain).
  virtual float getAutoGain();
  // Copies the key name ("" when none) into out (8 bytes); nothing when null.
  virtual void getPitchKeyName(char* out);
  virtual float getAverageBPM() = 0;
  virtual float getBPM(int frame) = 0;
  // Feeds the mono block (scaled to 16-bit range in place) to the loudness and
  // key analyses.
  virtual void processForOtherAudioFeatures(float* mono, int frames, int keyFlag);
  virtual void resetInternal();
  virtual void processInternal(float* mono, int frames, float* stripe) = 0;
  virtual int detectAudioFeaturesInternal(float* stripe, int count) = 0;

  float markValue1() const { return mark1_; }
  float markValue2() const { return mark2_; }
  int totalFrames() const { return totalFrames_; }
  int keyFrames() const { return keyFrames_; }

 protected:
  // Mixes a block down to mono into monoBuffer_; false when it is not taken.
  template <typename Sample>
  bool MixDown(const Sample* samples, int frames, int channels);
  void ProcessMono(int frames, float* stripe, int keyFlag);

  float mark1_ = 0.0f;
  float mark2_ = 0.0f;
  std::vector<float> monoBuffer_;    // 44100 floats
  std::vector<float> filterBuffer_;  // 44100 floats
  float gain_ = 0.0f;
  int32_t gainAnalysisOn_ = 1;
  PerceptualGain loudness_;
  char keyName_[8] = {};
  int32_t keyDetectionOn_ = 0;
  KeyDetector* keyDetector_ = nullptr;
  int32_t totalFrames_ = 0;
  int32_t keyFrames_ = 0;
};

// ---------------------------------------------------------------------------
// Stripe cache file: no header, the stripe's values as 32-bit floats in host
// byte order (1764 bytes per second of audio), beat marks included.

// The cache file's name for a track: its file name without folders plus ".tw2"
// ("song.mp3" for "/music/song.mp3" gives "song.mp3.tw2"). A name that would pass what the
// Stripes folder keeps (nameMax, as its file system says) is cut as FileNameWithin cuts it,
// so every song has a cache; the names of the caches that fit stay as they always were. ""
// when the path has no usable file name ("", ".", ".." or a path ending in '/').
std::string GetStripeFileName(const std::string& trackPath, long nameMax = kUsualNameMax);

// The cache file of a track in the Stripes folder of the data folder; "" when
// the track has no usable file name or the Stripes folder is not set up yet.
std::string GetStripeFilePath(const std::string& trackPath);
// The same within a given folder (with or without a trailing separator).
std::string GetStripeFilePath(const std::string& stripesDir, const std::string& trackPath);

// Writes count values through a temporary file renamed over the old one, so a
// failed write keeps the old file; the temporary files earlier writes of it left
// when cut short are removed first. 1 on success, 0 on failure.
int WriteStripeFile(const std::string& path, const float* stripe, int count);

enum class StripeReadResult {
  kOk,         // all count values read
  kNotFound,   // no such file
  kOpenError,  // the file exists but cannot be opened for reading
  kShort,      // fewer than count values; those read are in the stripe
};
// Reads the first count values of a stripe file straight into stripe.
StripeReadResult ReadStripeFile(const std::string& path, float* stripe, int count);
