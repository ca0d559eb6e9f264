/*
 * Estimates the musical key of a track from its samples and converts keys to and from names and
 * wheel codes. Samples wait in a ring buffer until a segment is full; the segment is correlated
 * with shared kernels into a chroma vector, which mode filters score for each tonic. The scores
 * start afresh once half the announced duration has passed, so the final key rests on what
 * follows. A track must be started, fed and finished in that order, and finishing drops the
 * scoring state. Keys, wheel codes and kernel tables are cached process-wide behind mutexes; a
 * detector's own fields have no lock.
 */
#include "dsp/KeyDetector.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <stdexcept>

#include "common/QZCommonUtils.h"

// Playing 120 BPM faster by this percentage gives about 127.1 BPM and, without pitch correction,
// sounds one semitone higher.
const double bpmDifferencePerSemitone = 5.9463096;

namespace {

constexpr double kPi = 3.14159265358979323846;

// Indexed by semitones above A, the same order as ShiftedKeyNotation::index and the columns of the
// chroma vector.
const char* const kSharpNames[12] = {"A",  "A#", "B", "C",  "C#", "D",
                                     "D#", "E",  "F", "F#", "G",  "G#"};
// The order must follow the values of Key::Mode, because getKeyNotationSharp indexes this table
// with the mode itself.
const char* const kModeNames[7] = {"ionian", "aeolian",  "lydian", "mixolydian",
                                   "dorian", "phrygian", "locrian"};

// Base frequencies of the semitones from A (Hz); the kernels use a quarter.
const double kBaseFrequencies[12] = {55.0,       58.27046875, 61.73546875, 65.40640625,
                                     69.295625,  73.41625,    77.78125,    82.406875,
                                     87.3071875, 92.49875,    97.99875,    103.82625};

// Several analysers may name keys at once; the shared tables are guarded.
std::mutex& flyweightLock() {
  // A function-local static is built on first use, so a key requested while another file's globals
  // are being initialised still finds a working mutex. The mutex is not recursive: the
  // constructors that run under it must not ask for a shared key or code.
  static std::mutex lock;
  return lock;
}

// Entries are added and not removed, and each object sits behind its own pointer, so the addresses
// handed out stay valid while the table grows.
std::map<std::string, std::unique_ptr<Key>>& keyFlyWeights() {
  static std::map<std::string, std::unique_ptr<Key>> table;
  return table;
}

std::map<std::string, std::unique_ptr<KeyCode>>& keyCodeFlyWeights() {
  static std::map<std::string, std::unique_ptr<KeyCode>> table;
  return table;
}

// Finds a semitone less than 1 away from the root, going round the octave. The loop runs on after
// a match, so for a fractional root the later index is kept: 0.3 matches 0 with shift 0.3, then 1
// with shift -0.7, and ends as the latter.
ShiftedKeyNotation notationOf(float root) {
  ShiftedKeyNotation n;
  // An infinite or NaN root keeps the defaults, index 0 and shift 0, so the index is still valid
  // for the name and number tables.
  if (!std::isfinite(root)) return n;
  for (int i = 0; i < 12; ++i) {
    float d = std::fmod(root - static_cast<float>(i), 12.0f);
    // Brings distances across the octave's seam close to zero: root 11.5 against index 0 gives
    // 11.5, which becomes -0.5.
    if (d > 11.0f) d -= 12.0f;
    if (d < -11.0f) d += 12.0f;
    if (d > -1.0f && d < 1.0f) {
      n.index = i;
      n.shift = d;
    }
  }
  return n;
}

}  // namespace

// ---- Key ------------------------------------------------------------------------

const Key Key::NO_KEY(-1e6f, Key::kNoMode);

Key::Key(float root, char mode) : root(root), mode(mode), notation(notationOf(root)) {}

bool Key::isMinor() const {
  return mode == kAeolian || mode == kDorian || mode == kPhrygian || mode == kLocrian;
}

// Roots are looked up by hundredths of a semitone, so 3.001 and 3.004 share the entry "300,0" in
// ionian mode, and the object keeps the exact root of whichever request came first.
const Key* Key::getKey(float root, int mode) {
  // The sentinel must come back as the one static object, because isNoKey compares addresses and a
  // cached copy with equal values would not count as no key.
  if (root == NO_KEY.root && mode == NO_KEY.mode) return &NO_KEY;
  char name[48];
  std::snprintf(name, sizeof(name), "%d,%d", static_cast<int>(root * 100.0f), mode);
  std::lock_guard<std::mutex> guard(flyweightLock());
  std::unique_ptr<Key>& slot = keyFlyWeights()[name];
  if (!slot) slot.reset(new Key(root, static_cast<char>(mode)));
  return slot.get();
}

const Key* Key::getKey(const char* text) {
  if (!text || !*text) return &NO_KEY;
  std::string s(text);
  float shift = 0.0f;
  // The shift is cut off before anything else is parsed, so its characters cannot be taken for
  // accidentals or mode words. It is read in semitones ("C+0.25" gives root 3.25), unlike the
  // cents that getKeyNotationSharp appends.
  const size_t sign = s.find_first_of("+-");
  if (sign != std::string::npos) {
    shift = std::strtof(s.c_str() + sign, nullptr);
    s.resize(sign);
  }
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  const size_t first = s.find_first_not_of(" \t\r\n");
  if (first == std::string::npos) return &NO_KEY;
  s = s.substr(first, s.find_last_not_of(" \t\r\n") - first + 1);

  float root;
  int mode;
  // A leading digit means a wheel code; otherwise the text must start with a note letter.
  if (std::isdigit(static_cast<unsigned char>(s[0]))) {
    size_t digits = 0;
    while (digits < s.size() && std::isdigit(static_cast<unsigned char>(s[digits]))) ++digits;
    if (digits >= s.size() || !std::isalpha(static_cast<unsigned char>(s[digits])) || digits > 2)
      return &NO_KEY;
    // Gives the root of the minor key at each wheel number: 8 is A (0) and 1 is G# (11). Entry 0
    // only fills the slot, since numbers below 1 are rejected.
    static const int kRootByNumber[13] = {-1, 11, 6, 1, 8, 3, 10, 5, 0, 7, 2, 9, 4};
    const int number = std::atoi(s.substr(0, digits).c_str());
    if (number < 1 || number > 12) return &NO_KEY;
    root = static_cast<float>(kRootByNumber[number]);
    // Every mode at one wheel number uses the same seven notes, so each root is an offset from the
    // minor root. Number 8 has A minor (0), C ionian (+3), D dorian (+5), F lydian (-4) and G
    // mixolydian (-2). Results outside the octave are wrapped further down.
    switch (s[digits]) {
      case 'a':
        mode = kAeolian;
        break;
      case 'b':
      case 'i':
        mode = kIonian;
        root += 3;
        break;
      case 'c':
        mode = kLocrian;
        root += 2;
        break;
      case 'd':
        mode = kDorian;
        root += 5;
        break;
      case 'l':
        mode = kLydian;
        root -= 4;
        break;
      case 'm':
        mode = kMixolydian;
        root -= 2;
        break;
      case 'p':
        mode = kPhrygian;
        root -= 5;
        break;
      default:
        mode = kNoMode;
        break;
    }
  } else {
    // White keys in semitones above A, so C is 3 and G is 10.
    static const int kRootByLetter[7] = {0, 2, 3, 5, 7, 8, 10};  // a..g
    if (s[0] < 'a' || s[0] > 'g') return &NO_KEY;
    int semitones = kRootByLetter[s[0] - 'a'];
    // Starts at 1 so that the note B is not read as a flat: "Bbm" starts at 2, loses one for the
    // second letter and ends at 1, A#.
    for (size_t i = 1; i < s.size(); ++i) {
      if (s[i] == 'b') --semitones;
      if (s[i] == '#') ++semitones;
    }
    // "Ab" gives 0 - 1 = -1, which becomes 11, G#.
    if (semitones < 0) semitones += 12;
    root = static_cast<float>(semitones);
    // A lone "m" marks minor, but "major" and "mix" contain that letter too and have to be
    // excluded.
    const bool minor = s.find('m') != std::string::npos && s.find("major") == std::string::npos &&
                       s.find("mix") == std::string::npos;
    mode = minor ? kAeolian : kIonian;
  }
  root += shift;
  // strtof accepts "inf" and "nan" and overflows to infinity, and none of these could be wrapped
  // or turned into a cache entry.
  if (!std::isfinite(root)) return &NO_KEY;
  // Wraps the root into [-0.5, 11.5), so a root slightly flat of A stays near 0 instead of jumping
  // to almost 12. For "8L", -4 + 0.5 = -3.5, plus 12 is 8.5, minus 0.5 is 8, F.
  root = std::fmod(root + 0.5f, 12.0f);
  if (root < 0.0f) root += 12.0f;
  root -= 0.5f;
  // A mode word overrides the mode chosen above. "mix" has to be tested before "lyd", because
  // "mixolydian" contains both.
  if (s.find("dor") != std::string::npos) {
    mode = kDorian;
  } else if (s.find("phr") != std::string::npos) {
    mode = kPhrygian;
  } else if (s.find("mix") != std::string::npos) {
    mode = kMixolydian;
  } else if (s.find("lyd") != std::string::npos) {
    mode = kLydian;
  } else if (s.find("loc") != std::string::npos) {
    mode = kLocrian;
  }
  return getKey(root, mode);
}

void Key::getKeyNotationSharp(const Key* key, bool withMode, char* out) {
  out[0] = '\0';
  if (!key || key->isNoKey()) return;
  std::string text = kSharpNames[key->notation.index];
  if (key->isMinor()) text += "m";
  if (withMode) {
    text += " ";
    text +=
        (key->mode >= 0 && key->mode <= 6) ? kModeNames[static_cast<int>(key->mode)] : "UNKNOWN";
  }
  // The shift lies strictly between -1 and 1, so cents run from -99 to 99 after truncation. A
  // negative number brings its own minus sign; a positive one needs the plus added.
  const int cents = static_cast<int>(key->notation.shift * 100.0f);
  if (cents > 0) text += " +" + std::to_string(cents);
  if (cents < 0) text += " " + std::to_string(cents);
  std::strcpy(out, text.c_str());
}

// Takes the number of the plain major or minor key on the same root, then moves it to the number
// whose notes the mode shares. D dorian starts from D minor, 7, and becomes 8D, next to A minor at
// 8A.
const KeyCode* Key::getKeyCode() const {
  if (isNoKey()) return &KeyCode::NO_KEYCODE;
  static const int kMinorNumbers[12] = {8, 3, 10, 5, 12, 7, 2, 9, 4, 11, 6, 1};
  static const int kMajorNumbers[12] = {11, 6, 1, 8, 3, 10, 5, 12, 7, 2, 9, 4};
  int number;
  char letter;
  if (isMinor()) {
    number = kMinorNumbers[notation.index];
    letter = 'A';
  } else {
    number = kMajorNumbers[notation.index];
    letter = 'B';
  }
  switch (mode) {
    case kIonian:
      letter = 'I';
      break;
    case kLydian:
      number += 1;
      letter = 'L';
      break;
    case kMixolydian:
      number -= 1;
      letter = 'M';
      break;
    case kDorian:
      number += 1;
      letter = 'D';
      break;
    case kPhrygian:
      number -= 1;
      letter = 'P';
      break;
    case kLocrian:
      number -= 2;
      letter = 'C';
      break;
    // Aeolian keeps the letter A set above. A key without a mode is not minor, so it keeps the
    // major number and the letter B.
    default:
      break;
  }
  // Wraps to 1..12, adding 12 because % keeps the sign in C++: 13 becomes 1, 0 becomes 12 and -1
  // becomes 11.
  number = ((number - 1) % 12 + 12) % 12 + 1;
  return KeyCode::getKeyCode(number, letter, static_cast<int>(notation.shift * 100.0f));
}

// ---- KeyCode ----------------------------------------------------------------------

const KeyCode KeyCode::NO_KEYCODE(128, 0, 128);

// The text is built once here and only copied later. Several letters print alike, so 8I and 8L
// both read "08B" although they are separate objects.
KeyCode::KeyCode(int number, char letter, int shiftCents)
    : number(number), letter(letter), shiftCents(shiftCents) {
  if (number == 128 && letter == 0) return;  // NO_KEYCODE prints empty
  char buffer[32];
  const char wheel = (letter == 'I' || letter == 'L' || letter == 'M' || letter == 'B') ? 'B' : 'A';
  int n = std::snprintf(buffer, sizeof(buffer), "%02d%c", number, wheel);
  if (shiftCents != 0)
    std::snprintf(buffer + n, sizeof(buffer) - n, shiftCents > 0 ? " +%d" : " %d", shiftCents);
  text = buffer;
}

// The letter and the cents are part of the lookup name, so codes that differ only in shift do not
// share an object.
const KeyCode* KeyCode::getKeyCode(int number, char letter, int shiftCents) {
  char name[48];
  std::snprintf(name, sizeof(name), "%d,%c,%d", number, letter, shiftCents);
  std::lock_guard<std::mutex> guard(flyweightLock());
  std::unique_ptr<KeyCode>& slot = keyCodeFlyWeights()[name];
  if (!slot) slot.reset(new KeyCode(number, letter, shiftCents));
  return slot.get();
}

void KeyCode::toString(char* out) const {
  std::strcpy(out, text.c_str());
}

// ---- DetectedKey ------------------------------------------------------------------

void DetectedKey::toString(char* out, int verbose) const {
  char name[32];
  // The plain name needs far less than the 32 bytes, even with a three-character note and a shift
  // in cents.
  key->getPreferredKeyNotation(name);
  if (!verbose) {
    std::strcpy(out, name);
    return;
  }
  char second[32];
  secondKey->getPreferredKeyNotation(second);
  char accuracyText[32];
  std::snprintf(accuracyText, sizeof(accuracyText), "%f", accuracy);
  const std::string text =
      std::string("[key: ") + name + "->" + second + ", accuracy: " + accuracyText + "]";
  CopyUtf8Bounded(out, 64, text.c_str());
}

// ---- Probability filters ------------------------------------------------------------

KeyProbabilitySet::KeyProbabilitySet(const double probabilities[12], bool major,
                                     const std::string& modeName)
    : major(major), modeName(modeName) {
  // The sum is only checked and reported; an improper set is stored as it is.
  double total = 0.0;
  for (int k = 0; k < 12; ++k) {
    p[k] = probabilities[k];
    total += p[k];
  }
  // A set with no evidence at all (silence so far) is all zeros, not improper.
  if (total != 0.0 && std::fabs(total - 1.0) > 1e-6)
    printdebugstring("KeyProbabilitySet(): improper probability set, total=%f", total);
}

SingleKeyProbabilityFilter::SingleKeyProbabilityFilter(bool major, const std::string& modeName,
                                                       const double* profile, int length)
    : major(major), modeName(modeName) {
  // On a bad profile the matrix stays all zeros, so the filter keeps working but scores 0 for
  // every tonic.
  if (length != 12 || !profile) {
    printdebugstring(
        "SingleKeyProbabilityFilter(): probabilities array is incorrect lengh for key=%s",
        modeName.c_str());
    return;
  }
  double sum = 0.0;
  for (int i = 0; i < 12; ++i) sum += profile[i];
  if (std::fabs(std::trunc(sum - 1.0)) >= 1.0)
    printdebugstring("SingleKeyProbabilityFilter(): total probability != 1.0 for key=%s",
                     modeName.c_str());
  // Row k is the profile rotated to tonic k. For C, k = 3, the tonic weight lands in column 3 and
  // the fifth, i = 7, in column 10, G.
  for (int k = 0; k < 12; ++k)
    for (int i = 0; i < 12; ++i) matrix[k][(k + i) % 12] = profile[i];
}

// A weighted sum of the chroma for each tonic. With equal thirds on A, C# and E, the ionian
// profile gives A (0.2 + 0.16 + 0.16) / 3 = 0.173 and D (0.16 + 0.12 + 0.12) / 3 = 0.133.
void SingleKeyProbabilityFilter::score(const double chroma[12], double out[12]) const {
  for (int k = 0; k < 12; ++k) {
    double s = 0.0;
    for (int j = 0; j < 12; ++j) s += matrix[k][j] * chroma[j];
    out[k] = s;
  }
}

void SingleKeyProbabilityFilter::add(const double chroma[12]) {
  double s[12];
  score(chroma, s);
  for (int k = 0; k < 12; ++k) acc[k] += s[k];
}

void SingleKeyProbabilityFilter::add(const int chroma[12]) {
  double c[12];
  for (int k = 0; k < 12; ++k) c[k] = chroma[k];
  add(c);
}

namespace {

// Each filter is divided by its own total, which puts them on one scale: a filter that takes the
// best of several profiles gathers larger raw scores than one with a single profile.
std::unique_ptr<KeyProbabilitySet> normalized(const double acc[12], bool major,
                                              const std::string& modeName) {
  double total = 0.0;
  for (int k = 0; k < 12; ++k) total += acc[k];
  double p[12];
  // Nothing scored yet: every tonic is equally unlikely (0), never 0 / 0.
  for (int k = 0; k < 12; ++k) p[k] = total > 0.0 ? acc[k] / total : 0.0;
  return std::unique_ptr<KeyProbabilitySet>(new KeyProbabilitySet(p, major, modeName));
}

bool allZeros(const double acc[12]) {
  for (int k = 0; k < 12; ++k)
    if (acc[k] > 0.0) return false;
  return true;
}

}  // namespace

std::unique_ptr<KeyProbabilitySet> SingleKeyProbabilityFilter::getNormalizedProbabilities() {
  return normalized(acc, major, modeName);
}

bool SingleKeyProbabilityFilter::isAllZeros() {
  return allZeros(acc);
}

MultiKeyProbabilityFilter::MultiKeyProbabilityFilter(
    bool major, const std::string& modeName, const std::vector<std::vector<double>>& profiles)
    : major(major), modeName(modeName) {
  for (const std::vector<double>& profile : profiles)
    filters.emplace_back(new SingleKeyProbabilityFilter(major, modeName, profile.data(),
                                                        static_cast<int>(profile.size())));
}

// The best profile is chosen per tonic and per segment before accumulating, so one tonic may use a
// different profile from its neighbour, or from one segment to the next.
void MultiKeyProbabilityFilter::add(const double chroma[12]) {
  double best[12];
  bool first = true;
  for (const auto& filter : filters) {
    double s[12];
    filter->score(chroma, s);
    for (int k = 0; k < 12; ++k) best[k] = first ? s[k] : std::max(best[k], s[k]);
    first = false;
  }
  // Without profiles the array best was never filled and must not be added.
  if (first) return;
  for (int k = 0; k < 12; ++k) acc[k] += best[k];
}

void MultiKeyProbabilityFilter::add(const int chroma[12]) {
  double c[12];
  for (int k = 0; k < 12; ++k) c[k] = chroma[k];
  add(c);
}

std::unique_ptr<KeyProbabilitySet> MultiKeyProbabilityFilter::getNormalizedProbabilities() {
  return normalized(acc, major, modeName);
}

bool MultiKeyProbabilityFilter::isAllZeros() {
  return allZeros(acc);
}

// ---- KeyProbability -----------------------------------------------------------------

KeyProbability::KeyProbability() {
  // Index 0 is the tonic and each profile sums to 1. The aeolian and dorian filters below get two
  // profiles that differ in the seventh, index 10 or 11.
  static const double kIonian[12] = {0.2, 0, 0.12, 0, 0.16, 0.12, 0, 0.16, 0, 0.12, 0, 0.12};
  static const double kLydian[12] = {0.2, 0, 0.12, 0, 0.16, 0, 0.12, 0.16, 0, 0.12, 0, 0.12};
  static const double kMixolydian[12] = {0.2, 0, 0.12, 0, 0.16, 0.12, 0, 0.16, 0, 0.12, 0.12, 0};
  static const double kPhrygian[12] = {0.2, 0.12, 0, 0.16, 0, 0.12, 0, 0.16, 0.12, 0, 0.12, 0};
  filters.emplace_back(new SingleKeyProbabilityFilter(true, "ionian", kIonian, 12));
  filters.emplace_back(new SingleKeyProbabilityFilter(true, "lydian", kLydian, 12));
  filters.emplace_back(new SingleKeyProbabilityFilter(true, "mixolydian", kMixolydian, 12));
  filters.emplace_back(
      new MultiKeyProbabilityFilter(false, "aeolian",
                                    {{0.2, 0, 0.12, 0.16, 0, 0.12, 0, 0.16, 0.12, 0, 0.12, 0},
                                     {0.2, 0, 0.12, 0.16, 0, 0.12, 0, 0.16, 0.12, 0, 0, 0.12}}));
  filters.emplace_back(
      new MultiKeyProbabilityFilter(false, "dorian",
                                    {{0.2, 0, 0.12, 0.16, 0, 0.12, 0, 0.16, 0, 0.12, 0.12, 0},
                                     {0.2, 0, 0.12, 0.16, 0, 0.12, 0, 0.16, 0, 0.12, 0, 0.12}}));
  filters.emplace_back(new SingleKeyProbabilityFilter(false, "phrygian", kPhrygian, 12));
}

// Time is counted so that short segments are pooled: 8192 samples last 0.186 s at 44100 Hz and are
// scored at once, but 0.085 s at 96000 Hz, where two are needed.
void KeyProbability::add(const double chroma[12], double seconds, int n) {
  analysedTime += seconds;
  for (int k = 0; k < 12 && k < n; ++k) accumulator[k] += chroma[k];
  if (analysedTime > 0.1) processSegment();
}

void KeyProbability::processSegment() {
  double sum = 0.0;
  for (double v : accumulator) sum += v;
  // Scaling to sum 1 gives loud and quiet passages equal weight. Silence has sum 0 and is left as
  // zeros, which add nothing to the scores.
  if (sum > 0.0)
    for (double& v : accumulator) v /= sum;
  for (const auto& filter : filters) filter->add(accumulator);
  std::fill(std::begin(accumulator), std::end(accumulator), 0.0);
  analysedTime = 0.0;
}

bool KeyProbability::allFiltersZero() const {
  for (const auto& filter : filters)
    if (!filter->isAllZeros()) return false;
  return true;
}

// Ranks every tonic of every filter in one list and takes the top entry. The detector calls it
// after each segment and again at the end; it leaves the scores unchanged.
bool KeyProbability::getDetectedKey(DetectedKey& out) {
  std::vector<SortObjectWrapper> list;
  double largestMax = 0.0, smallestMin = 0.0, totalSum = 0.0;
  bool first = true;
  for (const auto& filter : filters) {
    const std::unique_ptr<KeyProbabilitySet> set = filter->getNormalizedProbabilities();
    double setMax = set->p[0], setMin = set->p[0], setTotal = 0.0;
    for (int k = 0; k < 12; ++k) {
      // Only major or minor survives into the name: a win of the lydian filter on C is reported as
      // "C", one of the dorian filter on D as "Dm".
      std::string name = kSharpNames[k];
      if (!set->major) name += "m";
      list.push_back({Key::getKey(name.c_str()), set->p[k]});
      setMax = std::max(setMax, set->p[k]);
      setMin = std::min(setMin, set->p[k]);
      setTotal += set->p[k];
    }
    largestMax = first ? setMax : std::max(largestMax, setMax);
    smallestMin = first ? setMin : std::min(smallestMin, setMin);
    totalSum += setTotal;
    first = false;
  }
  if (list.empty()) return false;
  // Stable, so equal probabilities keep the filters' order.
  std::stable_sort(list.begin(), list.end(),
                   [](const SortObjectWrapper& a, const SortObjectWrapper& b) {
                     return a.probability < b.probability;
                   });
  const double spread = largestMax - smallestMin;
  // How far the winner stands above the mean, relative to the whole spread. With all filters
  // scored the mean is 1/12, so a maximum of 0.10 and a minimum of 0.05 give (0.10 - 0.0833) /
  // 0.05 = 0.33. Equal values have no spread and give 0.
  double accuracy = spread > 0.0 ? (largestMax - totalSum / (filters.size() * 12.0)) / spread : 0.0;
  accuracy = std::min(1.0, std::max(0.0, accuracy));
  // The order is ascending, so the winner is last, and among equal probabilities the entry listed
  // latest wins.
  const SortObjectWrapper& best = list.back();
  out.secondKey = &Key::NO_KEY;
  if (best.probability == 0.0) {
    out.key = &Key::NO_KEY;
    out.accuracy = 0.0;
  } else {
    out.key = best.key;
    out.accuracy = accuracy;
  }
  return true;
}

// ---- CircularBuffer -------------------------------------------------------------------

CircularBuffer::CircularBuffer(int sizeBytes)
    : storage(new char[sizeBytes > 0 ? sizeBytes : 1]()),
      freeBytes(sizeBytes > 0 ? sizeBytes : 0),
      size(sizeBytes > 0 ? sizeBytes : 0) {}

CircularBuffer::~CircularBuffer() {
  delete[] storage;
}

// The old bytes stay in storage but can no longer be read, since the stored count drops to 0.
void CircularBuffer::reset() {
  readPos = writePos = 0;
  freeBytes = size;
}

// A block is stored whole or not at all. The free count is kept apart from the positions, because
// equal positions can mean either empty or full. A buffer of size 0 rejects every block here, so
// the modulo below never divides by 0.
int CircularBuffer::putBlock(const void* data, int bytes) {
  if (bytes <= 0 || bytes > freeBytes || !data) return 0;
  const char* src = static_cast<const char*>(data);
  // A block crossing the end is split: with size 10, position 8 and 5 bytes, 2 go to the end, 3 to
  // the start, and the position becomes 3.
  const int first = std::min(bytes, size - writePos);
  std::memcpy(storage + writePos, src, first);
  if (bytes > first) std::memcpy(storage, src + first, bytes - first);
  writePos = (writePos + bytes) % size;
  freeBytes -= bytes;
  return 1;
}

int CircularBuffer::getBlock(void* dest, int bytes) {
  if (bytes <= 0 || bytes > storedBytes()) return 0;
  if (dest) {
    char* out = static_cast<char*>(dest);
    const int first = std::min(bytes, size - readPos);
    std::memcpy(out, storage + readPos, first);
    if (bytes > first) std::memcpy(out + first, storage, bytes - first);
  }
  readPos = (readPos + bytes) % size;
  freeBytes += bytes;
  return 1;
}

// ---- KeyDetectionMatrix -----------------------------------------------------------------

KeyDetectionMatrix::KeyDetectionMatrix(int lengthParameter)
    : values(static_cast<size_t>(kOctaves) * kLength * 12) {
  const double L = lengthParameter;
  for (int o = 0; o < kOctaves; ++o) {
    // Each octave reuses the base frequencies with time running twice as fast. With L at half the
    // sample rate, x covers 2 units per second in octave 0, so A sounds at 55 x 0.25 x 2 = 27.5 Hz
    // there and at 440 Hz in octave 4.
    const double octave = std::pow(2.0, o);
    // Grows by the square root of 2 per octave, because the Gaussian window halves in width each
    // time; this keeps the kernels' energy comparable.
    const double scale = (1.0 / L) / std::sqrt(std::pow(2.0, -o));
    for (int t = 0; t < kLength; ++t) {
      // Centred on the middle of the segment, where the window peaks. At 44100 Hz octave 0 still
      // has about 0.9 of its height at the edges, while high octaves see only a short stretch
      // around the centre.
      const double x = (t - kLength / 2) * octave / L;
      const double window = std::exp(-kPi * x * x) * scale;
      double* row = &values[(static_cast<size_t>(o) * kLength + t) * 12];
      for (int k = 0; k < 12; ++k)
        row[k] = std::cos(2.0 * kPi * kBaseFrequencies[k] * 0.25 * x) * window;
    }
  }
}

// ---- KeyDetector -------------------------------------------------------------------------

const KeyDetectionMatrix* KeyDetector::getMatrix(int lengthParameter) {
  // Built on first request, once per length, whichever analyser thread asks
  // first; the others wait for it.
  static std::mutex lock;
  // Each distinct length costs 8 x 8192 x 12 doubles, about 6 MB, which are not released while the
  // program runs.
  static std::map<int, std::unique_ptr<KeyDetectionMatrix>> matrixMap;
  std::lock_guard<std::mutex> guard(lock);
  std::unique_ptr<KeyDetectionMatrix>& slot = matrixMap[lengthParameter];
  if (!slot) slot.reset(new KeyDetectionMatrix(lengthParameter));
  return slot.get();
}

KeyDetector::KeyDetector()
    : ring_(kRingFloats * static_cast<int>(sizeof(float))), segment_(kSegment), piece_(kSegment) {}

KeyDetector::~KeyDetector() = default;

// Resets everything a previous track left behind, including samples still in the ring, and creates
// the scoring state without which processFloat ignores its input.
int KeyDetector::startProcessing(int frames, int sampleRate) {
  started_ = aborted_ = secondHalf_ = false;
  // A rate the analyser never passes; keep the arithmetic defined.
  sampleRate_ = sampleRate > 0 ? sampleRate : 44100;
  duration_ = static_cast<double>(frames) / sampleRate_;
  segmentMs_ = static_cast<double>(kSegment) / sampleRate_ * 1000.0;
  ring_.reset();
  detected_.reset(new DetectedKey());
  detected_->accuracy = 0.00001;
  probability_.reset(new KeyProbability());
  std::fill(std::begin(chroma_), std::end(chroma_), 0.0);
  std::fill(std::begin(work_), std::end(work_), 0.0);
  timeAnalysed_ = 0.0;
  return 1;
}

int KeyDetector::processFloat(float* samples, int count, int channels) {
  if (!probability_ || !samples || count <= 0 || channels <= 0) return count;
  started_ = true;
  if (channels == 1) {
    // A block larger than the free space is dropped whole.
    const long long bytes = static_cast<long long>(count) * sizeof(float);
    if (bytes <= ring_.freeSpace()) ring_.putBlock(samples, static_cast<int>(bytes));
    drainSegments();
    return count;
  }
  // Pieces of at most one segment always fit: draining after each leaves less than 8192 floats in
  // a ring of 88200.
  for (int done = 0; done < count; done += kSegment) {
    const int n = std::min(kSegment, count - done);
    const float* src = samples + static_cast<size_t>(done) * channels;
    for (int i = 0; i < n; ++i) piece_[i] = src[static_cast<size_t>(i) * channels];
    ring_.putBlock(piece_.data(), n * static_cast<int>(sizeof(float)));
    drainSegments();
  }
  return count;
}

// Analyses as many full segments as the ring holds. A remainder shorter than a segment waits for
// more samples and is not analysed if the track ends first.
void KeyDetector::drainSegments() {
  const int segmentBytes = kSegment * static_cast<int>(sizeof(float));
  while (ring_.storedBytes() >= segmentBytes) {
    // The segment leaves the ring before it is analysed, so an exception costs that segment alone
    // and the loop still advances.
    ring_.getBlock(segment_.data(), segmentBytes);
    try {
      analyzeSegment();
    } catch (const std::exception&) {
      printdebugstring("analyzeSegment(): error");
    }
  }
}

void KeyDetector::analyzeSegment() {
  // The lower limit of 1 matters for a sample rate of 1, where the halved value would be 0 and the
  // kernels would divide by it.
  const KeyDetectionMatrix* matrix = getMatrix(std::max(1, sampleRate_ / 2));
  std::fill(std::begin(chroma_), std::end(chroma_), 0.0);
  for (int o = 0; o < KeyDetectionMatrix::kOctaves; ++o) {
    double work[12] = {};
    for (int t = 0; t < kSegment; ++t) {
      const double x = segment_[t];
      const double* kernel = matrix->at(o, t);
      for (int k = 0; k < 12; ++k) work[k] += x * kernel[k];
    }
    // Truncated as a double, so no conversion to an integer can overflow.
    for (int k = 0; k < 12; ++k) {
      work_[k] = work[k];
      // Correlations can be negative, so magnitudes are added across the octaves. Truncation drops
      // anything below 1, which at a sample scale of +-32768 keeps very faint signals out of the
      // chroma.
      chroma_[k] += std::fabs(std::trunc(work[k]));
    }
  }
  const double seconds = static_cast<double>(kSegment) / sampleRate_;
  probability_->add(chroma_, seconds, 12);
  timeAnalysed_ += segmentMs_ / 1000.0;
  DetectedKey current;
  // This running result is taken before the scores may be replaced below; its accuracy later caps
  // the one reported at the end.
  if (probability_->getDetectedKey(current)) {
    detected_->key = current.key;
    detected_->accuracy = current.accuracy;
  }
  // Happens once per track. For 10 s at 44100 Hz it comes after segment 27, when 5.016 s have been
  // analysed; the scores gathered until then are discarded.
  if (!secondHalf_ && 2.0 * timeAnalysed_ > duration_) {
    // The result rests on the second half of the analysed audio.
    secondHalf_ = true;
    probability_.reset(new KeyProbability());
  }
}

// Dropping the scoring state makes processFloat ignore further samples until startProcessing; the
// last detected key is kept.
void KeyDetector::stop() {
  started_ = false;
  probability_.reset();
}

int KeyDetector::finishProcessingAndGetKey(char* out, int verbose) {
  char scratch[64];
  if (!out) out = scratch;
  out[0] = '\0';
  // started_ is set by the first accepted processFloat call, so a track that was started but not
  // fed ends here, as does a second finish.
  if (!started_ || !probability_ || !detected_) {
    stop();
    return 0;
  }
  // Scores the chroma still waiting for the 0.1 s limit, which would otherwise be lost.
  if (probability_->analysedTime > 0.0) probability_->processSegment();
  // Silence or too few samples leave nothing scored; the result is then an empty name, but the
  // call still returns 1.
  if (probability_->allFiltersZero()) {
    detected_->key = &Key::NO_KEY;
    detected_->accuracy = 0.01;
  } else {
    DetectedKey final;
    if (probability_->getDetectedKey(final)) {
      // Reports the more cautious of the last running accuracy and the final one. A running
      // accuracy of 0 is not used as a cap.
      detected_->accuracy = detected_->accuracy != 0.0
                                ? std::min(detected_->accuracy, final.accuracy)
                                : final.accuracy;
      detected_->key = final.key;
      detected_->secondKey = &Key::NO_KEY;
    }
  }
  detected_->toString(out, verbose);
  stop();
  return 1;
}
