// The trellis codes: every code the generations use round-trips its words,
// agrees with the test generator's own encoder, and survives small noise.
#include "mpvt/MpvtTcm.h"

#include <gtest/gtest.h>

#include <complex>
#include <random>
#include <vector>

#include "fixtures/MpvtSignal.h"

namespace {

// `symbols` includes the `relax` flush symbols at the end, and `bits` is the width of the word the
// whole sequence carries.
struct Code {
  int constellation, stateBits, symbols, relax, bits;
};
// 8 states: 10 symbols of which 3 flush (17 bits); 16 states: 11 of which 2
// flush (18 bits); 16-point: 8 of which 2 flush (20 bits).
const Code kCodes[] = {{8, 3, 10, 3, 17}, {8, 4, 11, 2, 18}, {16, 4, 8, 2, 20}};

// metric0 is the decoder's metric for state 0, the state in which the flush symbols leave the
// trellis.
struct Decoded {
  uint32_t word;
  double metric0;
};

// Builds a new code object per call, so nothing carries over between sequences. The metric and
// survivor arrays have room for 16 states, the larger of the two trellis sizes.
Decoded Decode(const Code& c, const std::vector<double>& i, const std::vector<double>& q) {
  double metrics[16];
  uint32_t survivors[16];
  if (c.constellation == 8) {
    C8PSKTCM code(c.stateBits);
    const uint32_t w = code.DecodePSKSequence(i.data(), q.data(), c.symbols, c.relax, metrics, survivors);
    return {w, metrics[0]};
  }
  C16QAMTCM code(c.stateBits);
  const uint32_t w = code.DecodeQAMSequence(i.data(), q.data(), c.symbols, c.relax, metrics, survivors);
  return {w, metrics[0]};
}

void Encode(const Code& c, uint32_t word, std::vector<double>& i, std::vector<double>& q) {
  // Sixteen zeroed slots hold the longest sequence, 11 symbols, with room to spare.
  i.assign(16, 0.0);
  q.assign(16, 0.0);
  uint32_t state = 0;
  if (c.constellation == 8) {
    C8PSKTCM code(c.stateBits);
    // 8 states count all symbols; 16 states count the data symbols.
    code.EncodeSequence(word, i.data(), q.data(), &state, c.stateBits == 3 ? c.symbols : c.symbols - c.relax,
                        c.relax);
  } else {
    C16QAMTCM code(c.stateBits);
    // This encoder takes the number of bits, where the 8-point one above takes a symbol count.
    code.EncodeSequence(word, i.data(), q.data(), &state, c.bits, c.relax);
  }
  EXPECT_EQ(state, 0u) << "the flush symbols return the trellis to state 0";
}

TEST(MpvtTrellis, WordsRoundTripWithMetricZero) {
  for (const Code& c : kCodes) {
    const uint32_t mask = (1u << c.bits) - 1;
    for (uint32_t word : {0u, 1u, 2u, 0x15555u, 0x1ffffu, 12345u, 0xfffffu, 0xabcdeu}) {
      // The decoder can return no more than c.bits bits, so wider words are cut first: at 17 bits
      // 0xfffff becomes 0x1ffff.
      word &= mask;
      std::vector<double> i, q;
      Encode(c, word, i, q);
      const Decoded d = Decode(c, i, q);
      EXPECT_EQ(d.word, word) << c.constellation << "/" << c.stateBits;
      // Exactly zero, as the points decoded are the very points the encoder wrote.
      EXPECT_EQ(d.metric0, 0.0) << c.constellation << "/" << c.stateBits << " word " << word;
    }
  }
}

TEST(MpvtTrellis, AgreesWithTheGeneratorsEncoder) {
  for (const Code& c : kCodes) {
    // The largest word, 131071, is 2^17 - 1 and fits the narrowest code, so no mask is needed.
    for (uint32_t word : {0u, 7u, 1000u, 77777u, 131071u}) {
      std::vector<double> i, q;
      Encode(c, word, i, q);
      const auto points = kova::test::MpvtTrellisEncode(c.constellation, c.stateBits, c.symbols,
                                                        c.relax, word);
      ASSERT_EQ(static_cast<int>(points.size()), c.symbols);
      for (int s = 0; s < c.symbols; ++s) {
        EXPECT_NEAR(points[s].real(), i[s], 1e-6) << c.constellation << "/" << c.stateBits << " " << s;
        EXPECT_NEAR(points[s].imag(), q[s], 1e-6) << c.constellation << "/" << c.stateBits << " " << s;
      }
    }
  }
}

TEST(MpvtTrellis, SmallNoiseStillDecodes) {
  // The fixed seed makes the noise repeat from run to run.
  std::mt19937 random(3);
  std::uniform_real_distribution<double> noise(-0.12, 0.12);
  for (const Code& c : kCodes) {
    int right = 0;
    for (uint32_t word = 0; word < 400; ++word) {
      // The odd multiplier scatters the counter over the whole word without making two equal after
      // the mask; word 1 becomes 96689 at 17 bits.
      const uint32_t w = (word * 2654435761u) & ((1u << c.bits) - 1);
      std::vector<double> i, q;
      Encode(c, w, i, q);
      for (int s = 0; s < c.symbols; ++s) {
        i[s] += noise(random);
        q[s] += noise(random);
      }
      const Decoded d = Decode(c, i, q);
      right += d.word == w;
      // The noise moves the points off the grid, so a metric of zero would mean it never reached
      // the decoder.
      EXPECT_GT(d.metric0, 0.0);
    }
    EXPECT_EQ(right, 400) << c.constellation << "/" << c.stateBits;
  }
}

TEST(MpvtTrellis, OnlyThreeOrFourStateBits) {
  // The values just outside the accepted 3 and 4; status 0 marks a refused size and 1 a usable
  // one.
  for (int bits : {2, 5}) {
    EXPECT_EQ(C8PSKTCM(bits).GetStatus(), 0) << bits;
    EXPECT_EQ(C16QAMTCM(bits).GetStatus(), 0) << bits;
  }
  EXPECT_EQ(C8PSKTCM(3).GetNumStates(), 8);
  EXPECT_EQ(C16QAMTCM(4).GetNumStates(), 16);
  EXPECT_EQ(C16QAMTCM(3).GetStatus(), 1);
}

}  // namespace
