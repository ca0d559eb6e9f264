/*
 * Checks audio helper functions: sample conversion and byte swapping, 80-bit floats, tempo and key
 * names, a cut-off knob, ramp factors and tempo detection. Expected values come from hand-worked
 * tables, from formulas written out again in the tests, or, for the resonator, from a second
 * implementation built on a queue. A typical test walks a table of cases and streams the failing
 * row into the message. Output variables are often filled with an impossible value first, so a
 * result that was never written can't pass as a correct one.
 */
#include "common/QZCommonDsp.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <deque>
#include <string>
#include <vector>

namespace {

// ---------------------------------------------------------------------------
// Sample formats and byte order

TEST(QZCommonDspInt24, ConvertsSignedTwosComplementToUnitRange) {
  struct Case {
    unsigned char b0, b1, b2;  // least significant first
    double expected;
  };
  // Full scale is 2^23 = 8388608 and is not symmetrical: 0x800000 gives exactly -1.0, while the
  // largest positive value, 0x7FFFFF, stays one step below 1.0. The row 34 12 00 catches a wrong
  // byte order, as it must read as 0x1234 = 4660 before the division.
  const Case cases[] = {
      {0x00, 0x00, 0x80, -1.0},
      {0xFF, 0xFF, 0x7F, 8388607.0 / 8388608.0},
      {0x00, 0x00, 0x00, 0.0},
      {0x01, 0x00, 0x00, 1.0 / 8388608.0},
      {0xFF, 0xFF, 0xFF, -1.0 / 8388608.0},
      {0x00, 0x00, 0x40, 0.5},
      {0x00, 0x00, 0xC0, -0.5},
      {0x34, 0x12, 0x00, 0x1234 / 8388608.0},
  };
  for (const Case& c : cases) {
    myInt24 s{{c.b0, c.b1, c.b2}};
    EXPECT_FLOAT_EQ(Int24ToFloat(s), static_cast<float>(c.expected))
        << std::hex << int(c.b0) << " " << int(c.b1) << " " << int(c.b2);
  }
}

TEST(QZCommonDspEndian, ReversesSingleValues) {
  short s = 0x1234;
  ReverseEndian(s);
  EXPECT_EQ(s, 0x3412);
  short negative = -2;  // FF FE
  ReverseEndian(negative);
  // The swapped bytes FE FF are still a negative short, -257. Without the cast it would be
  // compared as an int with 65279 and fail.
  EXPECT_EQ(static_cast<uint16_t>(negative), 0xFEFF);

  int i = 0x01020304;
  ReverseEndian(i);
  EXPECT_EQ(i, 0x04030201);
  int ni = -2;  // FF FF FF FE
  ReverseEndian(ni);
  EXPECT_EQ(static_cast<uint32_t>(ni), 0xFEFFFFFFu);

  unsigned int u = 0xAABBCCDDu;
  ReverseEndian(u);
  EXPECT_EQ(u, 0xDDCCBBAAu);

  myInt24 t{{1, 2, 3}};
  ReverseEndian(t);
  EXPECT_EQ(t.bytes[0], 3);
  EXPECT_EQ(t.bytes[1], 2);
  EXPECT_EQ(t.bytes[2], 1);
}

TEST(QZCommonDspEndian, ReversesBuffersOfSamplesInPlace) {
  struct Case {
    int count;
    int bits;
    std::vector<unsigned char> expected;  // the buffer 01 02 ... 0C afterwards
  };
  // The count is in samples, not bytes: 3 samples of 24 bits touch 9 bytes, and 10, 11, 12 must
  // keep their order. Widths of 8 and 12 bits, a zero count and a negative count all leave the
  // buffer as it was.
  const Case cases[] = {
      {3, 24, {3, 2, 1, 6, 5, 4, 9, 8, 7, 10, 11, 12}},
      {3, 16, {2, 1, 4, 3, 6, 5, 7, 8, 9, 10, 11, 12}},
      {2, 32, {4, 3, 2, 1, 8, 7, 6, 5, 9, 10, 11, 12}},
      {3, 32, {4, 3, 2, 1, 8, 7, 6, 5, 12, 11, 10, 9}},
      {12, 8, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}},
      {3, 12, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}},
      {0, 16, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}},
      {-1, 24, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}},
  };
  for (const Case& c : cases) {
    std::vector<unsigned char> buf = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
    ReverseEndianInplace(reinterpret_cast<char*>(buf.data()), c.count, c.bits);
    EXPECT_EQ(buf, c.expected) << c.count << " samples of " << c.bits << " bits";
  }
}

// ---------------------------------------------------------------------------
// 80-bit extended floats

using Bytes10 = std::vector<unsigned char>;

Bytes10 ToIeee80(double v) {
  // The filler 0xEE makes a byte that the writer skips show up, since the expected encodings end
  // in zeros.
  Bytes10 b(10, 0xEE);
  double_to_ieee_80(v, b.data());
  return b;
}

TEST(QZCommonDspIeee80, KnownRatesReadAndWriteTheirBytes) {
  // Worked out by hand: 44100 = 0xAC44 is 16 bits long, so the exponent is
  // 16383 + 15 = 0x400E and the mantissa is 0xAC44 left-aligned.
  struct Case {
    double value;
    Bytes10 bytes;
  };
  // Halving a rate keeps the mantissa and lowers the exponent by one, as 44100 and 22050 show. For
  // 8000 = 0x1F40, which is 13 bits long, the exponent is 16383 + 12 = 0x400B and the mantissa
  // shifts left by 3 to 0xFA00. A negative value only sets the top bit, turning 0x40 into 0xC0.
  const Case cases[] = {
      {44100.0, {0x40, 0x0E, 0xAC, 0x44, 0, 0, 0, 0, 0, 0}},
      {48000.0, {0x40, 0x0E, 0xBB, 0x80, 0, 0, 0, 0, 0, 0}},
      {22050.0, {0x40, 0x0D, 0xAC, 0x44, 0, 0, 0, 0, 0, 0}},
      {8000.0, {0x40, 0x0B, 0xFA, 0x00, 0, 0, 0, 0, 0, 0}},
      {96000.0, {0x40, 0x0F, 0xBB, 0x80, 0, 0, 0, 0, 0, 0}},
      {1.0, {0x3F, 0xFF, 0x80, 0x00, 0, 0, 0, 0, 0, 0}},
      {0.5, {0x3F, 0xFE, 0x80, 0x00, 0, 0, 0, 0, 0, 0}},
      {-44100.0, {0xC0, 0x0E, 0xAC, 0x44, 0, 0, 0, 0, 0, 0}},
      {0.0, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
      // 1 + 2^-40: the lowest bits land in the low 32-bit half of the mantissa.
      {1.0 + std::ldexp(1.0, -40), {0x3F, 0xFF, 0x80, 0x00, 0x00, 0x00, 0x00, 0x80, 0, 0}},
  };
  for (const Case& c : cases) {
    // Exact comparison is right here: the 64-bit mantissa has room for all 53 significant bits of
    // a double, so nothing may be rounded in either direction.
    EXPECT_EQ(ieee_80_to_double(c.bytes.data()), c.value) << c.value;
    EXPECT_EQ(ToIeee80(c.value), c.bytes) << c.value;
  }
}

TEST(QZCommonDspIeee80, RoundTripsExactly) {
  // The list goes beyond sample rates to fractions, a negative number and the extremes of a
  // double. The last value, 4.9e-324, is the smallest subnormal double; its exponent differs in
  // form from that of normal doubles and needs handling of its own.
  const double values[] = {8000.0,  11025.0, 16000.0, 22050.0,  32000.0,  44100.0,
                           48000.0, 88200.0, 96000.0, 176400.0, 192000.0, 44100.5,
                           29.97,   0.001,   -3.75,   1e300,    1e-300,   4.9e-324};
  for (double v : values) {
    const Bytes10 b = ToIeee80(v);
    EXPECT_EQ(ieee_80_to_double(b.data()), v) << v;
  }
}

// ---------------------------------------------------------------------------
// Tempo

TEST(QZCommonDspTempo, BeatSizeAndBpmAreInverse) {
  // A beat lasts rate * 60 / bpm samples: 44100 * 60 / 120 = 22050. At 128 bpm the result is
  // 20671.875, so the size must not be cut to whole samples.
  EXPECT_FLOAT_EQ(BPMToBeatSize(120.0f, 44100.0f), 22050.0f);
  EXPECT_FLOAT_EQ(BPMToBeatSize(60.0f, 441.0f), 441.0f);
  EXPECT_FLOAT_EQ(BPMToBeatSize(128.0f, 44100.0f), 20671.875f);
  EXPECT_FLOAT_EQ(BeatSizeToBPM(22050.0f, 44100.0f), 120.0f);
  EXPECT_FLOAT_EQ(BeatSizeToBPM(220.5f, 441.0f), 120.0f);
  for (float bpm : {70.0f, 95.5f, 174.0f}) {
    EXPECT_NEAR(BeatSizeToBPM(BPMToBeatSize(bpm, 44100.0f), 44100.0f), bpm, 1e-3f);
  }
}

// ---------------------------------------------------------------------------
// Key names

TEST(QZCommonDspKeys, NameTableBothWays) {
  // Index 0 is the blank name, 1 to 12 are the major keys upwards from A, and 13 to 24 the minor
  // keys in the same order. A minor key is therefore its major index plus 12, as with A = 1 and Am
  // = 13.
  const char* const expected[25] = {" ",       "A",       "A#/Bb", "B",       "C",  "C#/Db",   "D",
                                    "D#/Eb",   "E",       "F",     "F#/Gb",   "G",  "G#/Ab",   "Am",
                                    "A#m/Bbm", "Bm",      "Cm",    "C#m/Dbm", "Dm", "D#m/Ebm", "Em",
                                    "Fm",      "F#m/Gbm", "Gm",    "G#m/Abm"};
  for (int i = 0; i < 25; ++i) {
    // The four spare bytes let a name that is slightly too long land inside the array, where the
    // length check below reports it.
    char buf[kPitchKeyNameSize + 4];
    std::memset(buf, 'x', sizeof buf);
    EXPECT_EQ(getPitchKeyName(i, buf), 1) << i;
    EXPECT_STREQ(buf, expected[i]) << i;
    EXPECT_LE(std::strlen(buf) + 1, static_cast<size_t>(kPitchKeyNameSize));
    if (i > 0) {
      EXPECT_EQ(getPitchKeyIndex(expected[i]), i) << expected[i];
    } else {
      EXPECT_EQ(getPitchKeyIndex(expected[i]), 0);  // the blank name is no key
    }
  }
}

TEST(QZCommonDspKeys, OutOfRangeIndexGivesTheBlankName) {
  for (int index : {25, -1, 1000, -2147483647}) {
    char buf[kPitchKeyNameSize] = "zzzzzzz";
    // The text is the same blank as for index 0, so only the return value tells the two apart: 1
    // for index 0 and 0 for an index outside the table.
    EXPECT_EQ(getPitchKeyName(index, buf), 0) << index;
    EXPECT_STREQ(buf, " ") << index;
  }
}

TEST(QZCommonDspKeys, ParsesFullAndShortSpellings) {
  struct Case {
    const char* name;
    int index;
  };
  // The letter of a key may be in either case, and so may a whole minor spelling, but in a short
  // major name the flat sign must be a lower-case b. The two-character comparison lets "D#x"
  // through as 7, yet it must not reach longer text such as "Dbmx" or "C#m/", which give 0. Since
  // 0 also stands for the blank name, it is the one answer for everything that is not a key.
  const Case cases[] = {
      // full names in any case
      {"am", 13},
      {"AM", 13},
      {"F#/Gb", 10},
      {"f#/gb", 10},
      {"g#m/abm", 24},
      {"A", 1},
      {"a", 1},
      {"Em", 20},
      // short minor spellings, either half of a two-spelling name
      {"dbm", 17},
      {"C#m", 17},
      {"a#m", 14},
      {"Bbm", 14},
      {"Ebm", 19},
      {"Abm", 24},
      {"Cbm", 0},  // no such minor spelling
      {"E#m", 0},
      // short major spellings, compared on the first two characters
      {"Db", 5},
      {"d#", 7},
      {"Eb", 7},
      {"D#x", 7},
      {"Bb", 2},
      {"Gb", 10},
      {"Ab", 12},
      {"A#", 2},
      {"Cb", 0},
      {"E#", 0},
      {"CB", 0},  // only a lower-case b is a flat
      {"DB", 0},
      // not key names at all
      {"", 0},
      {" ", 0},
      {"H", 0},
      {"C#/Db ", 0},
      {"C#m/", 0},
      {"Dbmx", 0},
      {"xyz", 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(getPitchKeyIndex(c.name), c.index) << "'" << c.name << "'";
  }
  EXPECT_EQ(getPitchKeyIndex(nullptr), 0);
}

// ---------------------------------------------------------------------------
// The cut-off knob

TEST(QZCommonDspCutoff, KnobValuesGiveFilterAndCaption) {
  struct Case {
    int value;
    int lowPass;
    double approxHz;  // -1 for off
    const char* caption;
  };
  // Negative values and 0 report a low-pass, positive ones a high-pass. Captions use whole Hz
  // below 1000 and KHz with one decimal above, so 1045 Hz becomes "1.0 KHz". At 0 the frequency is
  // the marker -1, not a real frequency.
  const Case cases[] = {
      {-99, 1, 1.0, "1 Hz"},        {-64, 1, 34.0, "34 Hz"},      {-30, 1, 1045.0, "1.0 KHz"},
      {-1, 1, 19409.0, "19.4 KHz"}, {0, 1, -1.0, "OFF"},          {1, 0, 34.0, "34 Hz"},
      {10, 0, 84.2, "84 Hz"},       {63, 0, 17549.0, "17.5 KHz"}, {64, 0, 19409.0, "19.4 KHz"},
  };
  for (const Case& c : cases) {
    int lowPass = -7;
    float frequency = -7.0f;
    char text[32];
    std::memset(text, 'x', sizeof text);
    calculate_cutoff_freq_and_display(c.value, lowPass, frequency, text);
    EXPECT_EQ(lowPass, c.lowPass) << c.value;
    EXPECT_STREQ(text, c.caption) << c.value;
    if (c.value == 0) {
      EXPECT_EQ(frequency, -1.0f);
    } else {
      // The frequency grows by a factor of 1.106 per knob step. The low-pass exponent is value +
      // 99, so -99 gives 1.106^0 = 1 Hz; the high-pass exponent is value + 34, so 64 gives
      // 1.106^98, about 19409 Hz. The tolerance is relative because the result is a float.
      const double exact = std::pow(1.106, c.value < 0 ? c.value + 99 : c.value + 34);
      EXPECT_NEAR(frequency, exact, exact * 1e-6) << c.value;
      EXPECT_NEAR(frequency, c.approxHz, 0.5) << c.value;
    }
  }
}

TEST(QZCommonDspCutoff, HalvesMirrorAtSixtyFour) {
  // Low-pass value v and high-pass value v + 65 land on the same frequency.
  for (int v = -64; v <= -1; ++v) {
    int lpLow, lpHigh;
    float fLow, fHigh;
    char tLow[32], tHigh[32];
    calculate_cutoff_freq_and_display(v, lpLow, fLow, tLow);
    calculate_cutoff_freq_and_display(v + 65, lpHigh, fHigh, tHigh);
    EXPECT_EQ(lpLow, 1);
    EXPECT_EQ(lpHigh, 0);
    EXPECT_FLOAT_EQ(fLow, fHigh) << v;
    EXPECT_STREQ(tLow, tHigh) << v;
  }
}

TEST(QZCommonDspCutoff, ValuesFarOutsideTheKnobKeepTheCaptionShort) {
  // At 400 the plain formula gives about 1e19 Hz, too many digits for a 15-character caption, and
  // at 100000 it exceeds even a double. The frequency check accepts zero and infinity but rejects
  // NaN and the -1 that means off.
  for (int v : {150, 400, 100000, -100000}) {
    int lowPass;
    float frequency;
    char text[32];
    std::memset(text, 'x', sizeof text);
    calculate_cutoff_freq_and_display(v, lowPass, frequency, text);
    EXPECT_LT(std::strlen(text), 16u) << v;
    EXPECT_GE(frequency, 0.0f) << v;
  }
}

// ---------------------------------------------------------------------------
// Ramp factors

TEST(QZCommonDspRamp, FactorReachesTheTargetAfterTheGivenSteps) {
  // The factor is the steps-th root of to / from: 8 / 1 over 3 steps gives 2. Equal ends give 1.
  EXPECT_DOUBLE_EQ(calculate_mul_coefficient(1.0, 8.0, 3), 2.0);
  EXPECT_DOUBLE_EQ(calculate_mul_coefficient(0.5, 2.0, 2), 2.0);
  EXPECT_DOUBLE_EQ(calculate_mul_coefficient(3.0, 3.0, 220), 1.0);
  struct Case {
    double from, to;
    int steps;
  };
  for (const Case& c : {Case{1.0, 0.001, 220}, Case{0.25, 2.0, 220}, Case{4.0, 1.0, 7}}) {
    const double k = calculate_mul_coefficient(c.from, c.to, c.steps);
    double v = c.from;
    for (int i = 0; i < c.steps; ++i) v *= k;
    // Up to 220 multiplications pile up rounding errors, so the end value is compared with a
    // tolerance relative to the target.
    EXPECT_NEAR(v, c.to, std::fabs(c.to) * 1e-9) << c.from << " -> " << c.to;
  }
}

// ---------------------------------------------------------------------------
// Tempo-detection building blocks

TEST(QZCommonDspTempoDetection, FindMaxElementSkipsBeatMarks) {
  struct Case {
    std::vector<float> values;
    int from, to;
    float max;
    int index;
  };
  // The range includes `from` and excludes `to`. The search starts with a maximum of 0 at index
  // `from` and moves on only for a strictly larger value below 50, which explains the results for
  // ties, negative values and empty ranges.
  const Case cases[] = {
      {{3, 60, 7}, 0, 3, 7, 2},
      {{3, 49.5f, 7}, 0, 3, 49.5f, 1},
      {{3, 50, 7}, 0, 3, 7, 2},                   // exactly 50 is a mark
      {{55, 65, 75}, 0, 3, 0, 0},                 // only marks: max stays 0 at `from`
      {{-1, -2, -0.5f}, 0, 3, 0, 0},              // nothing above 0
      {{9, 1, 2, 8, 3}, 1, 4, 8, 3},              // the range excludes index 0
      {{9, 1, 2, 8, 3}, 2, 2, 0, 2},              // empty range
      {{0.2f, 0.7f, 0.7f, 0.1f}, 0, 4, 0.7f, 1},  // a tie keeps the first
  };
  for (const Case& c : cases) {
    float max = -1;
    int index = -1;
    FindMaxElement(c.values.data(), c.from, c.to, max, index);
    EXPECT_EQ(max, c.max) << "[" << c.from << ", " << c.to << ")";
    EXPECT_EQ(index, c.index) << "[" << c.from << ", " << c.to << ")";
  }
}

TEST(QZCommonDspTempoDetection, AutoCorrelationSumsNMinusOneProducts) {
  const std::vector<float> x = {1, 2, 3, 4, 5};
  struct Case {
    int n, lag;
    double expected;
  };
  // The sum runs over x[i] * x[i + lag] for i from 0 to n - 2, so the highest index read is n - 2
  // + lag. With n = 2 and lag = 3 that is the single product x[0] * x[3] = 4. The caller's array
  // must reach that far, even past n.
  const Case cases[] = {
      {3, 0, 1 + 4},  // not 1 + 4 + 9
      {3, 1, 1 * 2 + 2 * 3},
      {3, 2, 1 * 3 + 2 * 4},  // reads x[3] beyond the first n values
      {5, 0, 1 + 4 + 9 + 16},
      {4, 1, 1 * 2 + 2 * 3 + 3 * 4},
      {2, 3, 1 * 4},
      {1, 0, 0},
      {0, 0, 0},
      {3, -1, 0},
  };
  for (const Case& c : cases) {
    EXPECT_DOUBLE_EQ(AutoCorrelation(x.data(), c.n, c.lag), c.expected)
        << "n " << c.n << " lag " << c.lag;
  }
}

// A resonator written as an explicit delay line of `period` values that starts
// filled with the envelope's periodic extension before index 0.
double ReferenceResonator(const std::vector<float>& env, int period, std::vector<double>& out) {
  const int n = static_cast<int>(env.size());
  const double a = std::pow(0.5, 386.0 / period);
  std::deque<double> line;
  // The oldest value goes in first and so comes out first. In C++ the remainder of a negative
  // number is not positive, hence the added n: with n = 10, j = -25 gives -5 and then index 5.
  // Periods longer than the envelope wrap around it more than once.
  for (int j = -period; j < 0; ++j) line.push_back(env[((j % n) + n) % n]);
  double energy = 0;
  out.clear();
  for (int i = 0; i < n; ++i) {
    const double delayed = line.front();
    line.pop_front();
    // Rounding to float before the value is fed back imitates the float output array of the tested
    // function. Full double precision here would differ by more than the 1e-9 allowed for the
    // energy.
    const double y = static_cast<float>(a * delayed + (1 - a) * env[i]);
    line.push_back(y);
    out.push_back(y);
    energy += y * y;
  }
  return energy;
}

TEST(QZCommonDspTempoDetection, ResonatorMatchesADelayLineReference) {
  const std::vector<float> env = {0.1f, 0.9f, 0.0f, 0.3f, 0.5f, 0.2f, 0.8f, 0.05f, 0.4f, 0.6f};
  // With ten envelope values, the periods lie below, at and above the length, so the start-up part
  // is tested both partly used and wrapped around.
  for (int period : {1, 2, 3, 7, 10, 13, 25}) {
    std::vector<float> out(env.size(), -99.0f);
    const double energy = ResonateAndGetEnergy(env.data(), out.data(), 10, period);
    std::vector<double> ref;
    const double refEnergy = ReferenceResonator(env, period, ref);
    EXPECT_NEAR(energy, refEnergy, 1e-9) << "period " << period;
    for (size_t i = 0; i < env.size(); ++i) {
      EXPECT_NEAR(out[i], ref[i], 1e-7) << "period " << period << " value " << i;
    }
  }
}

TEST(QZCommonDspTempoDetection, ResonatorPulseHalvesEachPassAtPeriod386) {
  // With period 386 the feedback is exactly 0.5.
  const int period = 386, n = 2 * period;
  std::vector<float> env(n, 0.0f), out(n);
  env[0] = 1.0f;
  // The first output is 0.5 * 0 + 0.5 * 1 = 0.5, and one period later 0.5 * 0.5 = 0.25 comes back.
  // The energy is the sum of their squares.
  EXPECT_DOUBLE_EQ(ResonateAndGetEnergy(env.data(), out.data(), n, period), 0.25 + 0.0625);
  EXPECT_FLOAT_EQ(out[0], 0.5f);
  EXPECT_FLOAT_EQ(out[period], 0.25f);
  EXPECT_FLOAT_EQ(out[1], 0.0f);

  // A pulse at the very end enters through the delay line's start as well.
  std::fill(env.begin(), env.end(), 0.0f);
  env[n - 1] = 1.0f;
  // The line starts with the last 386 inputs, so the pulse first appears at index 385 as 0.5 * 1 =
  // 0.5. At index 771 that echo meets the pulse itself: 0.5 * 0.5 + 0.5 * 1 = 0.75, whose square
  // is 0.5625.
  EXPECT_DOUBLE_EQ(ResonateAndGetEnergy(env.data(), out.data(), n, period), 0.25 + 0.5625);
  EXPECT_FLOAT_EQ(out[period - 1], 0.5f);
  EXPECT_FLOAT_EQ(out[n - 1], 0.75f);
}

TEST(QZCommonDspTempoDetection, ResonatorWithoutInputOrPeriodDoesNothing) {
  const float env[3] = {1, 2, 3};
  float out[3] = {7, 7, 7};
  // An empty input or a period of zero or less must return before anything is written, so the 7s
  // survive. The period divides in the feedback formula and can't be zero.
  EXPECT_EQ(ResonateAndGetEnergy(env, out, 0, 2), 0.0);
  EXPECT_EQ(ResonateAndGetEnergy(env, out, 3, 0), 0.0);
  EXPECT_EQ(ResonateAndGetEnergy(env, out, 3, -4), 0.0);
  EXPECT_EQ(out[0], 7);
  EXPECT_EQ(out[2], 7);
}

}  // namespace
