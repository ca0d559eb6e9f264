#include "common/QZCommonDsp.h"

#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <utility>

#include "common/QZByteOrder.h"

// ---------------------------------------------------------------------------
// Sample formats and byte order

float Int24ToFloat(myInt24 sample) {
  int32_t v = static_cast<int32_t>(sample.bytes[0]) | (static_cast<int32_t>(sample.bytes[1]) << 8) |
              (static_cast<int32_t>(sample.bytes[2]) << 16);
  if (v & 0x800000) v -= 0x1000000;  // sign-extend the 24-bit value
  return static_cast<float>(v) * (1.0f / 8388608.0f);
}

void ReverseEndian(myInt24& value) {
  std::swap(value.bytes[0], value.bytes[2]);
}

void ReverseEndian(short& value) {
  const uint16_t u = static_cast<uint16_t>(value);
  value = static_cast<short>(static_cast<uint16_t>((u >> 8) | (u << 8)));
}

void ReverseEndian(unsigned int& value) {
  value = __builtin_bswap32(value);
}

void ReverseEndian(int& value) {
  value = static_cast<int>(__builtin_bswap32(static_cast<unsigned int>(value)));
}

void ReverseEndianInplace(char* buffer, int count, int bits) {
  if (!buffer || count < 1) return;
  unsigned char* p = reinterpret_cast<unsigned char*>(buffer);
  switch (bits) {
    case 16:
      for (int i = 0; i < count; ++i, p += 2) std::swap(p[0], p[1]);
      break;
    case 24:
      for (int i = 0; i < count; ++i, p += 3) std::swap(p[0], p[2]);
      break;
    case 32:
      for (int i = 0; i < count; ++i, p += 4) {
        std::swap(p[0], p[3]);
        std::swap(p[1], p[2]);
      }
      break;
    default:
      break;
  }
}

namespace {

constexpr int kExtendedBias = 16383;

}  // namespace

double ieee_80_to_double(const unsigned char* bytes) {
  const bool negative = (bytes[0] & 0x80) != 0;
  const int exponent = ((bytes[0] & 0x7F) << 8) | bytes[1];
  const uint32_t high = ReadBigEndian32(bytes + 2);
  const uint32_t low = ReadBigEndian32(bytes + 6);
  // The mantissa carries its integer bit explicitly: high holds bits 63..32.
  const double value = std::ldexp(static_cast<double>(high), exponent - kExtendedBias - 31) +
                       std::ldexp(static_cast<double>(low), exponent - kExtendedBias - 63);
  return negative ? -value : value;
}

void double_to_ieee_80(double value, unsigned char* bytes) {
  std::memset(bytes, 0, 10);
  if (value == 0.0) return;
  unsigned char sign = 0;
  if (std::signbit(value)) {
    sign = 0x80;
    value = -value;
  }
  if (std::isnan(value) || std::isinf(value)) {
    bytes[0] = static_cast<unsigned char>(sign | 0x7F);
    bytes[1] = 0xFF;
    bytes[2] = std::isnan(value) ? 0xC0 : 0x80;
    return;
  }
  int e = 0;
  const double m = std::frexp(value, &e);  // value = m * 2^e, m in [0.5, 1)
  // With the integer bit explicit the value is 1.xxx * 2^(e - 1).
  const int exponent = e - 1 + kExtendedBias;
  const double scaledHigh = std::ldexp(m, 32);  // in [2^31, 2^32)
  const double high = std::floor(scaledHigh);
  const double low = std::ldexp(scaledHigh - high, 32);  // exact: a double has 53 bits
  bytes[0] = static_cast<unsigned char>(sign | ((exponent >> 8) & 0x7F));
  bytes[1] = static_cast<unsigned char>(exponent & 0xFF);
  WriteBigEndian32(static_cast<uint32_t>(high), bytes + 2);
  WriteBigEndian32(static_cast<uint32_t>(low), bytes + 6);
}

// ---------------------------------------------------------------------------
// Tempo, keys and knobs

float BPMToBeatSize(float bpm, float sampleRate) {
  return sampleRate * 60.0f / bpm;
}

float BeatSizeToBPM(float beatSize, float sampleRate) {
  return sampleRate * 60.0f / beatSize;
}

const char* const pitchKeyNames[kPitchKeyCount] = {
    " ",  "A",       "A#/Bb", "B",     "C",       "C#/Db",   "D",       "D#/Eb", "E",
    "F",  "F#/Gb",   "G",     "G#/Ab", "Am",      "A#m/Bbm", "Bm",      "Cm",    "C#m/Dbm",
    "Dm", "D#m/Ebm", "Em",    "Fm",    "F#m/Gbm", "Gm",      "G#m/Abm",
};

int getPitchKeyName(int index, char* dst) {
  const bool known = index >= 0 && index < kPitchKeyCount;
  std::strcpy(dst, pitchKeyNames[known ? index : 0]);
  return known ? 1 : 0;
}

namespace {

// ASCII-only case folding: key names never depend on the user's locale.
char FoldCase(char c) {
  return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

bool EqualNoCase(const char* a, const char* b, size_t n) {
  for (size_t i = 0; i < n; ++i) {
    if (FoldCase(a[i]) != FoldCase(b[i])) return false;
  }
  return true;
}

// Whether `name` (of `len` characters) matches the first `len` characters or the
// `len` characters after the slash of a two-spelling entry such as "C#m/Dbm".
bool MatchesEitherSpelling(const char* name, size_t len, const char* entry) {
  const char* slash = std::strchr(entry, '/');
  return EqualNoCase(name, entry, len) || (slash && EqualNoCase(name, slash + 1, len));
}

}  // namespace

int getPitchKeyIndex(const char* name) {
  if (!name || name[0] == '\0') return 0;
  const size_t len = std::strlen(name);
  for (int i = 1; i < kPitchKeyCount; ++i) {
    if (std::strlen(pitchKeyNames[i]) == len && EqualNoCase(name, pitchKeyNames[i], len)) return i;
  }
  // Short spellings: a note letter, '#' or a lower-case 'b', and 'm' for minor.
  if ((len != 2 && len != 3) || (name[1] != '#' && name[1] != 'b')) return 0;
  if (len == 3 && name[2] == 'm') {
    for (int i = 13; i < kPitchKeyCount; ++i) {
      if (std::strlen(pitchKeyNames[i]) == 7 && MatchesEitherSpelling(name, 3, pitchKeyNames[i])) {
        return i;
      }
    }
    return 0;
  }
  for (int i = 1; i <= 12; ++i) {
    if (std::strlen(pitchKeyNames[i]) == 5 && MatchesEitherSpelling(name, 2, pitchKeyNames[i])) {
      return i;
    }
  }
  return 0;
}

void calculate_cutoff_freq_and_display(int value, int& lowPass, float& frequency, char* text) {
  if (value < 0) {
    frequency = static_cast<float>(std::pow(1.106, static_cast<double>(value) + 99.0));
    lowPass = 1;
  } else if (value == 0) {
    frequency = -1.0f;
    lowPass = 1;
  } else {
    frequency = static_cast<float>(std::pow(1.106, static_cast<double>(value) + 34.0));
    lowPass = 0;
  }
  if (value == 0) {
    std::strcpy(text, "OFF");
    return;
  }
  // Knob values far outside the slider's range would overflow the integer
  // conversion; the caption stays within its 16 bytes.
  const float shown = frequency < static_cast<float>(INT_MAX) ? frequency : 2147483520.0f;
  const int r = static_cast<int>(std::lrintf(shown));
  if (shown >= 1000.0f) {
    std::snprintf(text, 16, "%d.%d KHz", r / 1000, (r % 1000) / 100);
  } else {
    std::snprintf(text, 16, "%d Hz", r);
  }
}

double calculate_mul_coefficient(double from, double to, int steps) {
  return std::pow(to / from, 1.0 / static_cast<double>(steps));
}

// ---------------------------------------------------------------------------
// Tempo-detection building blocks

void FindMaxElement(const float* values, int from, int to, float& max, int& index) {
  max = 0.0f;
  index = from;
  for (int i = from; i < to; ++i) {
    const float v = values[i];
    if (v > max && v < 50.0f) {
      max = v;
      index = i;
    }
  }
}

double AutoCorrelation(const float* x, int n, int lag) {
  if (lag < 0 || n < 2) return 0.0;
  double sum = 0.0;
  for (int i = 0; i < n - 1; ++i) sum += static_cast<double>(x[i]) * x[i + lag];
  return sum;
}

double ResonateAndGetEnergy(const float* envelope, float* out, int n, int period) {
  if (n < 1 || period < 1) return 0.0;
  const double a = std::pow(0.5, 386.0 / static_cast<double>(period));
  double energy = 0.0;
  for (int i = 0; i < n; ++i) {
    double delayed;
    if (i < period) {
      // The delay line starts from the end of the envelope, as if it repeated;
      // a period longer than the envelope wraps round it more than once.
      int k = (i - period) % n;
      if (k < 0) k += n;
      delayed = envelope[k];
    } else {
      delayed = out[i - period];
    }
    out[i] = static_cast<float>(a * delayed + (1.0 - a) * envelope[i]);
    energy += static_cast<double>(out[i]) * out[i];
  }
  return energy;
}
