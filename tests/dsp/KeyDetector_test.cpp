#include "dsp/KeyDetector.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "dsp/QZAudioDetectionOndrel.h"

namespace {

constexpr double kPi = 3.14159265358979323846;

// Equal-tempered frequency of a note given in semitones from A4 (440 Hz).
double Note(int semitonesFromA4) {
  return 440.0 * std::pow(2.0, semitonesFromA4 / 12.0);
}

// A chord of sines at the analyser's +-32768 scale, mono.
std::vector<float> Chord(const std::vector<int>& notes, double seconds, double amplitude = 6000) {
  const int n = static_cast<int>(seconds * 44100);
  std::vector<float> out(n, 0.0f);
  for (int note : notes) {
    const double w = 2 * kPi * Note(note) / 44100;
    for (int i = 0; i < n; ++i) out[i] += static_cast<float>(amplitude * std::sin(w * i));
  }
  return out;
}

// Feeds mono samples in one-second blocks, as the track analyser does, and
// returns the name.
std::string Detect(const std::vector<float>& mono, int* result = nullptr, int verbose = 0) {
  KeyDetector detector;
  detector.startProcessing(static_cast<int>(mono.size()), 44100);
  std::vector<float> copy = mono;
  for (size_t i = 0; i < copy.size(); i += 44100) {
    const int n = static_cast<int>(std::min<size_t>(44100, copy.size() - i));
    EXPECT_EQ(detector.processFloat(copy.data() + i, n, 1), n);
  }
  char out[64];
  std::memset(out, 'x', sizeof(out));
  const int r = detector.finishProcessingAndGetKey(out, verbose);
  if (result) *result = r;
  return out;
}

std::string Name(const Key* key, bool withMode = false) {
  char out[32];
  Key::getKeyNotationSharp(key, withMode, out);
  return out;
}

std::string Code(const Key* key) {
  char out[16];
  key->getKeyCode()->toString(out);
  return out;
}

// Semitones from A4.
constexpr int C4 = -9, Db4 = -8, D4 = -7, E4 = -5, F4 = -4, Gb4 = -3, G4 = -2, A4 = 0, Bb4 = 1,
              B4 = 2, A3 = -12, B3 = -10, Gb3 = -15, Bb3 = -11, Db5 = 4, G3 = -14;

}  // namespace

// Worked from the profiles: for a major triad on R, the ionian, lydian and
// mixolydian filters all score tonic R with 0.2 + 0.16 + 0.16 = 0.52, while the
// best minor reading (phrygian on the third) gets 0.2 + 0.16 + 0.12 = 0.48.
// For a minor triad on R, the phrygian filter scores tonic R with 0.52 (the
// multi-profile aeolian and dorian filters normalise by a sum above 1, so stay
// below it), and the best major reading (ionian on the relative major) 0.48.
TEST(KeyDetector, SineTriadsGiveTheirKeys) {
  struct Case {
    std::vector<int> notes;
    const char* key;
  };
  const Case cases[] = {
      {{C4, E4, G4}, "C"},      // C major
      {{A3, C4, E4}, "Am"},     // A minor
      {{G3, B3, D4}, "G"},      // G major
      {{D4, F4, A4}, "Dm"},     // D minor
      {{Gb3, Bb3, Db4}, "F#"},  // F# major
      {{E4, G4, B4}, "Em"},     // E minor
      {{Bb3, D4, F4}, "A#"},    // B flat major, named sharp
      {{Gb4, A4, Db5}, "F#m"},  // F# minor
  };
  for (const Case& c : cases) {
    int result = -1;
    EXPECT_EQ(Detect(Chord(c.notes, 4.0), &result), c.key);
    EXPECT_EQ(result, 1);
  }
}

TEST(KeyDetector, ResultRestsOnTheSecondHalf) {
  // 5 s of F# major, then 3 s of C major: the second half of the 8 s holds
  // 1 s of F# and 3 s of C, so C wins although F# lasts longer overall.
  std::vector<float> mono = Chord({Gb3, Bb3, Db4}, 5.0);
  const std::vector<float> second = Chord({C4, E4, G4}, 3.0);
  mono.insert(mono.end(), second.begin(), second.end());
  EXPECT_EQ(Detect(mono), "C");
  // The same audio analysed whole would say F#: the first 5 s alone do.
  EXPECT_EQ(Detect(std::vector<float>(mono.begin(), mono.begin() + 5 * 44100)), "F#");
}

TEST(KeyDetector, ShortSilentOrUnstartedInputGivesNoKey) {
  int result = -1;
  // Fewer than 8192 samples: no segment, every filter all zeros.
  EXPECT_EQ(Detect(Chord({C4, E4, G4}, 8000.0 / 44100), &result), "");
  EXPECT_EQ(result, 1);
  // Silence scores nothing.
  EXPECT_EQ(Detect(std::vector<float>(3 * 44100, 0.0f), &result), "");
  EXPECT_EQ(result, 1);

  KeyDetector never;
  char out[64] = "junk";
  EXPECT_EQ(never.finishProcessingAndGetKey(out, 0), 0);
  EXPECT_STREQ(out, "");
  // Feeding without a start is ignored.
  std::vector<float> chord = Chord({C4, E4, G4}, 1.0);
  EXPECT_EQ(never.processFloat(chord.data(), 44100, 1), 44100);
  std::strcpy(out, "junk");
  EXPECT_EQ(never.finishProcessingAndGetKey(out, 0), 0);
  EXPECT_STREQ(out, "");

  // Started but fed nothing: not started in the feeding sense.
  KeyDetector idle;
  idle.startProcessing(44100, 44100);
  std::strcpy(out, "junk");
  EXPECT_EQ(idle.finishProcessingAndGetKey(out, 0), 0);
  EXPECT_STREQ(out, "");
}

TEST(KeyDetector, BlockLargerThanTheRingIsDroppedWhole) {
  const std::vector<float> chord = Chord({C4, E4, G4}, 3.0);
  KeyDetector detector;
  detector.startProcessing(88201, 44100);
  std::vector<float> big(chord.begin(), chord.begin() + 88201);
  detector.processFloat(big.data(), 88201, 1);
  char out[64];
  EXPECT_EQ(detector.finishProcessingAndGetKey(out, 0), 1);
  EXPECT_STREQ(out, "");

  detector.startProcessing(88200, 44100);
  std::vector<float> fits(chord.begin(), chord.begin() + 88200);
  detector.processFloat(fits.data(), 88200, 1);
  EXPECT_EQ(detector.finishProcessingAndGetKey(out, 0), 1);
  EXPECT_STREQ(out, "C");
}

TEST(KeyDetector, StereoFeedAnalysesTheFirstChannel) {
  const std::vector<float> left = Chord({C4, E4, G4}, 4.0);
  const std::vector<float> right = Chord({Gb3, Bb3, Db4}, 4.0);
  std::vector<float> stereo;
  for (size_t i = 0; i < left.size(); ++i) {
    stereo.push_back(left[i]);
    stereo.push_back(right[i]);
  }
  KeyDetector detector;
  detector.startProcessing(static_cast<int>(left.size()), 44100);
  // One block of 4 s: taken in pieces of 8192 frames.
  detector.processFloat(stereo.data(), static_cast<int>(left.size()), 2);
  char out[64];
  detector.finishProcessingAndGetKey(out, 0);
  EXPECT_STREQ(out, "C");
}

TEST(KeyDetector, VerboseTextCarriesAccuracy) {
  const std::string text = Detect(Chord({A3, C4, E4}, 4.0), nullptr, 1);
  const std::string prefix = "[key: Am->, accuracy: ";
  ASSERT_EQ(text.compare(0, prefix.size(), prefix), 0) << text;
  ASSERT_EQ(text.back(), ']');
  const double accuracy = std::atof(text.c_str() + prefix.size());
  EXPECT_GT(accuracy, 0.0);
  EXPECT_LE(accuracy, 1.0);
}

TEST(KeyDetector, KernelCacheIsSharedAcrossThreads) {
  const KeyDetectionMatrix* seen[4] = {};
  std::vector<std::thread> threads;
  for (int i = 0; i < 4; ++i)
    threads.emplace_back([&seen, i] { seen[i] = KeyDetector::getMatrix(22050); });
  for (auto& t : threads) t.join();
  for (int i = 1; i < 4; ++i) EXPECT_EQ(seen[i], seen[0]);
  // Kernel of octave 0, semitone A at the window centre: cos(0) * exp(0) / L.
  EXPECT_DOUBLE_EQ(seen[0]->at(0, 4096)[0], 1.0 / 22050);
  // Octave 3: scaled by 1 / sqrt(2^-3), the window narrowed eight times: at
  // t = 4096 + 22050 / 8 / 2 the Gaussian is exp(-pi / 4) and A's cosine
  // (55 / 4 Hz in x) has turned by 2 pi * 13.75 * 0.5.
  const double x = 0.5;
  const int t = 4096 + static_cast<int>(22050 / 8.0 * x);
  const double xt = (t - 4096) * 8.0 / 22050;
  EXPECT_NEAR(seen[0]->at(3, t)[0],
              std::cos(2 * kPi * 13.75 * xt) * std::exp(-kPi * xt * xt) / 22050 * std::sqrt(8.0),
              1e-15);

  // Two detectors on two threads agree.
  std::string a, b;
  std::thread ta([&a] { a = Detect(Chord({D4, F4, A4}, 3.0)); });
  std::thread tb([&b] { b = Detect(Chord({D4, F4, A4}, 3.0)); });
  ta.join();
  tb.join();
  EXPECT_EQ(a, "Dm");
  EXPECT_EQ(b, "Dm");
}

TEST(KeyDetector, TrackAnalyserNamesTheKeyWhenSwitchedOn) {
  // The analyser feeds the first second-long blocks at +-32768 scale.
  const std::vector<float> chord = Chord({A3, C4, E4}, 4.0, 0.2);
  std::vector<float> stereo;
  for (float v : chord) {
    stereo.push_back(v);
    stereo.push_back(v);
  }
  const int frames = static_cast<int>(chord.size());
  QZAudioDetectionOndrel analyser;
  analyser.resetAndStartProcessing(frames, -1);
  std::vector<float> stripe(441 * 5, 0.0f);
  for (int b = 0; b * 44100 < frames; ++b)
    analyser.process(stereo.data() + static_cast<size_t>(b) * 88200,
                     std::min(44100, frames - b * 44100), 2, stripe.data() + b * 441, 1);
  analyser.detectAudioFeatures(stripe.data(), 441 * 4);
  char key[8];
  analyser.getPitchKeyName(key);
  EXPECT_STREQ(key, "Am");
}

TEST(Key, ParsesNamesAndWheelCodes) {
  struct Case {
    const char* text;
    float root;
    int mode;
  };
  const Case cases[] = {
      {"8A", 0, Key::kAeolian},          {"8B", 3, Key::kIonian},
      {"8b", 3, Key::kIonian},           {"Bbm", 1, Key::kAeolian},
      {"F# dorian", 9, Key::kDorian},    {"C", 3, Key::kIonian},
      {"c major", 3, Key::kIonian},      {"Am", 0, Key::kAeolian},
      {"G#m", 11, Key::kAeolian},        {"Ab", 11, Key::kIonian},
      {"12B", 7, Key::kIonian},          {"3A", 1, Key::kAeolian},
      {"1d", 4, Key::kDorian},           {"4L", 4, Key::kLydian},
      {"9m", 5, Key::kMixolydian},       {"5p", 10, Key::kPhrygian},
      {"2c", 8, Key::kLocrian},          {"D mixolydian", 5, Key::kMixolydian},
      {"E phrygian", 7, Key::kPhrygian}, {"F lydian", 8, Key::kLydian},
      {"B locrian", 2, Key::kLocrian},
  };
  for (const Case& c : cases) {
    const Key* key = Key::getKey(c.text);
    ASSERT_FALSE(key->isNoKey()) << c.text;
    EXPECT_FLOAT_EQ(key->root, c.root) << c.text;
    EXPECT_EQ(key->mode, c.mode) << c.text;
  }
  for (const char* none : {"", "13A", "0B", "H", "x#m", "8", "+2"})
    EXPECT_TRUE(Key::getKey(none)->isNoKey()) << none;
  EXPECT_TRUE(Key::getKey(static_cast<const char*>(nullptr))->isNoKey());
  // Shared objects.
  EXPECT_EQ(Key::getKey("C"), Key::getKey("c major"));
  EXPECT_EQ(Key::getKey("8A"), Key::getKey("am"));
}

TEST(Key, NamesInSharpNotation) {
  EXPECT_EQ(Name(Key::getKey("Bbm")), "A#m");
  EXPECT_EQ(Name(Key::getKey("Db")), "C#");
  EXPECT_EQ(Name(Key::getKey("F# dorian")), "F#m");
  EXPECT_EQ(Name(Key::getKey("F# dorian"), true), "F#m dorian");
  EXPECT_EQ(Name(Key::getKey("8B"), true), "C ionian");
  EXPECT_EQ(Name(&Key::NO_KEY), "");
  // A shift is added to the root in semitones and printed in cents. The
  // notation takes the last semitone index i with -1 < root - i < 1, so a
  // root between two semitones is named after the upper one: C + 0.25 is
  // C# - 0.75, and A - 0.5 (root -0.5) is G# + 0.5.
  EXPECT_EQ(Name(Key::getKey("C+0.5")), "C# -50");
  EXPECT_EQ(Name(Key::getKey("C+0.25")), "C# -75");
  EXPECT_EQ(Name(Key::getKey("Am-0.5")), "G#m +50");
  EXPECT_EQ(Name(Key::getKey("C+1")), "C#");
}

TEST(Key, WheelCodes) {
  EXPECT_EQ(Key::getKey("C")->getKeyCode()->number, 8);
  EXPECT_EQ(Key::getKey("C")->getKeyCode()->letter, 'I');
  EXPECT_EQ(Code(Key::getKey("C")), "08B");
  EXPECT_EQ(Code(Key::getKey("Am")), "08A");
  EXPECT_EQ(Code(Key::getKey("F# dorian")), "12A");   // minor 11, dorian + 1
  EXPECT_EQ(Code(Key::getKey("A lydian")), "12B");    // major 11, lydian + 1
  EXPECT_EQ(Code(Key::getKey("E lydian")), "01B");    // 12 + 1 wraps to 1
  EXPECT_EQ(Code(Key::getKey("C locrian")), "03A");   // minor 5, locrian - 2
  EXPECT_EQ(Code(Key::getKey("C+0.25")), "03B -75");  // C# - 0.75: major 3
  EXPECT_EQ(Key::getKey("E phrygian")->getKeyCode()->letter, 'P');
  EXPECT_EQ(Code(&Key::NO_KEY), "");
  EXPECT_EQ(Key::NO_KEY.getKeyCode(), &KeyCode::NO_KEYCODE);
  EXPECT_EQ(KeyCode::NO_KEYCODE.number, 128);
  // Every wheel code names the key it came from.
  for (int n = 1; n <= 12; ++n) {
    for (const char* letter : {"A", "B"}) {
      const std::string code = (n < 10 ? "0" : "") + std::to_string(n) + letter;
      EXPECT_EQ(Code(Key::getKey(code.c_str())), code);
    }
  }
}

TEST(CircularBuffer, WrapsAndRefusesWhatDoesNotFit) {
  CircularBuffer ring(10);
  const char data[] = "abcdefghij";
  char out[16] = {};
  EXPECT_EQ(ring.putBlock(data, 0), 0);
  EXPECT_EQ(ring.putBlock(data, 11), 0);
  EXPECT_EQ(ring.storedBytes(), 0);
  EXPECT_EQ(ring.putBlock(data, 7), 1);
  EXPECT_EQ(ring.getBlock(out, 8), 0);
  EXPECT_EQ(ring.getBlock(nullptr, 5), 1);    // skip "abcde"
  EXPECT_EQ(ring.putBlock("1234567", 7), 1);  // wraps around the end
  EXPECT_EQ(ring.freeSpace(), 1);
  EXPECT_EQ(ring.putBlock("xy", 2), 0);
  EXPECT_EQ(ring.getBlock(out, 9), 1);
  EXPECT_EQ(std::string(out, 9), "fg1234567");
  EXPECT_EQ(ring.getBlock(out, 1), 0);
  EXPECT_EQ(ring.storedBytes(), 0);
}
