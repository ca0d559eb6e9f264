// Musical key estimation of a track. A bank of Gabor kernels measures, for
// every 8192-sample segment, the energy of the twelve semitones over eight
// octaves (a chroma vector); six mode profiles score the twelve tonics against
// the accumulated chroma, and the best key is named in sharp notation ("A",
// "A#", ..., "G#", with "m" for minor). Key, KeyCode and ShiftedKeyNotation
// turn keys into names and wheel codes and back.
#pragma once

#include <memory>
#include <string>
#include <vector>

// Percent of tempo per semitone, 100 * (2^(1/12) - 1).
extern const double bpmDifferencePerSemitone;

class KeyCode;

// A key's position as a semitone index above A (0..11) and a shift in
// semitones.
struct ShiftedKeyNotation {
  int index = 0;
  float shift = 0.0f;
};

// A key: root in semitones above A in [-0.5, 11.5) and a mode. Keys are shared
// objects that live until the process ends; compare them by address.
class Key {
 public:
  enum Mode : char {
    kNoMode = -1,
    kIonian = 0,
    kAeolian = 1,
    kLydian = 2,
    kMixolydian = 3,
    kDorian = 4,
    kPhrygian = 5,
    kLocrian = 6,
  };

  // The key (-1e6, no mode).
  static const Key NO_KEY;

  // The shared key of a name ("C", "Bbm", "F# dorian"), a wheel code ("8A",
  // "12B") or NO_KEY for an empty or unknown text. A shift written after "+"
  // or "-" is added to the root in semitones.
  static const Key* getKey(const char* text);
  // The shared key for (root, mode).
  static const Key* getKey(float root, int mode);

  // The sharp name, with "m" for the minor modes; with withMode a blank and the
  // mode's name follow. A non-zero shift is appended in cents. Empty for
  // NO_KEY. out holds 32 bytes.
  static void getKeyNotationSharp(const Key* key, bool withMode, char* out);
  void getPreferredKeyNotation(char* out) const { getKeyNotationSharp(this, false, out); }
  const KeyCode* getKeyCode() const;

  bool isMinor() const;
  bool isNoKey() const { return this == &NO_KEY; }

  float root;
  char mode;
  ShiftedKeyNotation notation;

  Key(float root, char mode);
};

// A key on the wheel: number 1..12 and letter (I ionian, L lydian, M
// mixolydian, A aeolian, D dorian, P phrygian, C locrian), with the key's
// shift in cents.
class KeyCode {
 public:
  static const KeyCode NO_KEYCODE;  // number 128, letter 0, shift 128

  static const KeyCode* getKeyCode(int number, char letter, int shiftCents);

  // Two-digit number, "B" for the letters I, L and M and "A" for the others,
  // then a blank and the signed shift when it is not 0; empty for NO_KEYCODE.
  // out holds 16 bytes.
  void toString(char* out) const;

  int number;
  char letter;
  int shiftCents;
  std::string text;

  KeyCode(int number, char letter, int shiftCents);
};

// A detection result.
struct DetectedKey {
  const Key* key = &Key::NO_KEY;
  const Key* secondKey = &Key::NO_KEY;
  double accuracy = 0.0;

  // The key's sharp name; verbose: "[key: name->second, accuracy: %f]".
  // out holds 64 bytes.
  void toString(char* out, int verbose) const;
};

// Twelve tonic probabilities (index 0 = A ... 11 = G#) of one mode filter.
struct KeyProbabilitySet {
  KeyProbabilitySet(const double probabilities[12], bool major, const std::string& modeName);
  double p[12];
  bool major;
  std::string modeName;
};

struct SortObjectWrapper {
  const Key* key;
  double probability;
};

class KeyProbabilityFilter {
 public:
  virtual ~KeyProbabilityFilter() = default;
  virtual void add(const double chroma[12]) = 0;
  virtual void add(const int chroma[12]) = 0;
  // p[k] = acc[k] / sum of acc; all 0 while nothing has been scored.
  virtual std::unique_ptr<KeyProbabilitySet> getNormalizedProbabilities() = 0;
  // No accumulated score is above 0.
  virtual bool isAllZeros() = 0;
};

// One mode profile (12 values, index 0 = tonic) scored for every tonic.
class SingleKeyProbabilityFilter : public KeyProbabilityFilter {
 public:
  SingleKeyProbabilityFilter(bool major, const std::string& modeName, const double* profile,
                             int length);
  void add(const double chroma[12]) override;
  void add(const int chroma[12]) override;
  std::unique_ptr<KeyProbabilitySet> getNormalizedProbabilities() override;
  bool isAllZeros() override;

  // The score of every tonic for this chroma alone.
  void score(const double chroma[12], double out[12]) const;

  bool major;
  std::string modeName;
  double matrix[12][12] = {};  // matrix[k][(k + i) % 12] = profile[i]
  double acc[12] = {};
};

// Several profiles of one mode: each tonic takes the best of them per segment.
class MultiKeyProbabilityFilter : public KeyProbabilityFilter {
 public:
  MultiKeyProbabilityFilter(bool major, const std::string& modeName,
                            const std::vector<std::vector<double>>& profiles);
  void add(const double chroma[12]) override;
  void add(const int chroma[12]) override;
  std::unique_ptr<KeyProbabilitySet> getNormalizedProbabilities() override;
  bool isAllZeros() override;

  bool major;
  std::string modeName;
  std::vector<std::unique_ptr<SingleKeyProbabilityFilter>> filters;
  double acc[12] = {};
};

// The six mode filters ("ionian", "lydian", "mixolydian", "aeolian",
// "dorian", "phrygian") over the chroma of the analysed segments.
class KeyProbability {
 public:
  KeyProbability();

  // Accumulates one segment's chroma; past 0.1 s the accumulated chroma is
  // scored (processSegment).
  void add(const double chroma[12], double seconds, int n);
  // Normalises the accumulated chroma to sum 1, scores it and clears it.
  void processSegment();
  // The most probable key over all filters with its accuracy; false when
  // there is nothing to choose from.
  bool getDetectedKey(DetectedKey& out);
  bool allFiltersZero() const;

  double analysedTime = 0.0;
  double accumulator[12] = {};
  std::vector<std::unique_ptr<KeyProbabilityFilter>> filters;
};

// Circular byte storage (the detector keeps floats in it).
class CircularBuffer {
 public:
  explicit CircularBuffer(int sizeBytes);
  ~CircularBuffer();
  CircularBuffer(const CircularBuffer&) = delete;
  CircularBuffer& operator=(const CircularBuffer&) = delete;

  // 1, or 0 (nothing stored) when bytes is 0 or more than the free space.
  int putBlock(const void* data, int bytes);
  // 1, or 0 when bytes is 0 or more than is stored; dest may be null to skip.
  int getBlock(void* dest, int bytes);
  int storedBytes() const { return size - freeBytes; }
  int freeSpace() const { return freeBytes; }
  void reset();

 private:
  char* storage;
  int readPos = 0;
  int writePos = 0;
  int freeBytes;
  int size;
};

// Gabor kernels for the length parameter L (sample rate / 2): 8 octaves x 8192
// samples x 12 semitones.
class KeyDetectionMatrix {
 public:
  static constexpr int kOctaves = 8;
  static constexpr int kLength = 8192;

  explicit KeyDetectionMatrix(int lengthParameter);
  // Kernels of octave o at sample t: 12 values, one per semitone from A.
  const double* at(int octave, int t) const {
    return &values[(static_cast<size_t>(octave) * kLength + t) * 12];
  }

  std::vector<double> values;
};

class KeyDetector {
 public:
  static constexpr int kSegment = KeyDetectionMatrix::kLength;
  static constexpr int kRingFloats = 88200;

  KeyDetector();
  ~KeyDetector();
  KeyDetector(const KeyDetector&) = delete;
  KeyDetector& operator=(const KeyDetector&) = delete;

  // Starts a track of `frames` frames at `sampleRate`; 1.
  int startProcessing(int frames, int sampleRate);
  // Feeds `count` frames of `channels` interleaved samples at +-32768 scale
  // (only the first channel is analysed); returns count. Ignored unless the
  // detector was started with startProcessing.
  int processFloat(float* samples, int count, int channels);
  // Writes the key's name into out (at least 64 bytes with verbose, 8
  // without; "" when none) and returns 1, or 0 with out empty when no samples
  // were fed since startProcessing. Stops the detector.
  int finishProcessingAndGetKey(char* out, int verbose);

  // The shared kernels for L, built once per L (thread-safe) and kept until
  // the process ends.
  static const KeyDetectionMatrix* getMatrix(int lengthParameter);

 private:
  void drainSegments();
  void analyzeSegment();
  void stop();

  bool started_ = false;
  bool aborted_ = false;
  bool secondHalf_ = false;
  int sampleRate_ = 44100;
  double duration_ = 0.0;      // seconds to analyse
  double timeAnalysed_ = 0.0;  // seconds
  double segmentMs_ = 0.0;
  double chroma_[12] = {};
  double work_[12] = {};
  std::unique_ptr<KeyProbability> probability_;
  std::unique_ptr<DetectedKey> detected_;
  CircularBuffer ring_;
  std::vector<float> segment_;
  std::vector<float> piece_;
};
