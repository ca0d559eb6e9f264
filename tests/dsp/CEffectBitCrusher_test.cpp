/*
 * Checks two bit reducers, CEffectBitCrusher and CEffectBeatSplice, against exact sample values.
 * Parameter 0 sets how many low bits of a 24-bit style sample are cleared, and the two differ in
 * how far that goes: 22 bits against 23. ExpectTable configures and starts a fresh effect, sends a
 * table of inputs through it as one block and compares the results. Other tests cover the mapping
 * from amount to bits and the untouched block of a stopped effect.
 */
#include "dsp/CEffectBitCrusher.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace {

constexpr float kInf = std::numeric_limits<float>::infinity();
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

struct Case {
  float in;
  float out;
};

// Works for either effect class, since both take the same constructor arguments and the amount as
// parameter 0. Exact comparison is sound because the expected values are multiples of a power of
// two that a float holds without error. A NaN input needs a numeric expected value, as NaN never
// equals itself.
template <class Fx>
void ExpectTable(int amount, const std::vector<Case>& table) {
  Fx fx(nullptr, nullptr);
  fx.setparam(0, amount);
  fx.start();
  std::vector<float> s;
  for (const Case& c : table) {
    s.push_back(c.in);
    s.push_back(-c.in);  // right channel: the mirrored input
  }
  // The interleaved pairs are viewed as frames, so the frame count is the table size, not the
  // number of floats.
  fx.process(reinterpret_cast<float(*)[2]>(s.data()), static_cast<int>(table.size()), 120.0f);
  for (size_t i = 0; i < table.size(); ++i)
    EXPECT_EQ(s[2 * i], table[i].out) << "amount " << amount << " input " << table[i].in;
}

}  // namespace

// Each value is the nearest integer of x * 2^23 with its lowest k bits cleared
// (rounding towards minus infinity to a multiple of 2^k), divided by 2^23.
TEST(CEffectBitCrusher, AmountZeroClears14Bits) {
  // Quantum 2^14 / 2^23 = 1/512.
  ExpectTable<CEffectBitCrusher>(0, {
                                        {0.0f, 0.0f},
                                        {0.3f, 153.0f / 512},    // 2516582 -> 153 * 16384
                                        {-0.3f, -154.0f / 512},  // -2516582 -> -154 * 16384
                                        {0.001f, 0.0f},          // 8389 -> 0
                                        {-0.001f, -1.0f / 512},  // -8389 -> -16384
                                        {1.0f, 1.0f},
                                        {-1.0f, -1.0f},
                                        {1.5f, 1.5f},  // beyond full scale: still exact multiples
                                        {-1.5f, -1.5f},
                                        // Beyond the 32-bit range the value saturates before
                                        // converting: 2^31 - 128 -> 131071 * 16384, and -2^31.
                                        {1000.0f, 131071.0f / 512},
                                        {-1000.0f, -256.0f},
                                        {kInf, 131071.0f / 512},
                                        {-kInf, -256.0f},
                                        {kNaN, 0.0f},
                                    });
}

TEST(CEffectBitCrusher, AmountsMapToClearedBits) {
  // k = nearest(v / 1000 * 8) + 14, limited to 14..22; quantum 2^(k - 23).
  ExpectTable<CEffectBitCrusher>(500, {{0.3f, 9.0f / 32}, {-0.3f, -10.0f / 32}});  // k 18
  // The quantum is 2^22 / 2^23 = 0.5, and rounding goes down, not towards zero: 1.2 becomes 1.0
  // but -1.2 becomes -1.5.
  ExpectTable<CEffectBitCrusher>(1000, {{0.3f, 0.0f},                              // k 22
                                        {0.6f, 0.5f},
                                        {0.999f, 0.5f},
                                        {-0.3f, -0.5f},
                                        {-0.6f, -1.0f},
                                        {1.2f, 1.0f},
                                        {-1.2f, -1.5f}});
  // 5000 would ask for 40 + 14 = 54 bits and is held at 22.
  ExpectTable<CEffectBitCrusher>(5000, {{0.6f, 0.5f}, {0.3f, 0.0f}});  // still 22
  // -300 gives nearest(-2.4) + 14 = 12, which is raised to 14.
  ExpectTable<CEffectBitCrusher>(-300, {{0.3f, 153.0f / 512}});        // still 14
  CEffectBitCrusher fx(nullptr, nullptr);
  EXPECT_EQ(fx.clearedBits(), 22);  // a new reducer is at its heaviest
  EXPECT_EQ(fx.getparam(0), 1000);
  fx.setparam(0, 62);  // 0.496 -> 0
  EXPECT_EQ(fx.clearedBits(), 14);
  fx.setparam(0, 63);  // 0.504 -> 1
  EXPECT_EQ(fx.clearedBits(), 15);
  // The amount is returned as it was set, not recomputed from the bit count, which would give 125
  // for one step of eight.
  EXPECT_EQ(fx.getparam(0), 63);
  EXPECT_EQ(fx.getparam(1), 0);
  // Had this reached the amount, the count would have dropped back to 14.
  fx.setparam(1, 0);  // only parameter 0 exists
  EXPECT_EQ(fx.clearedBits(), 15);
  EXPECT_EQ(fx.allowdrywetmix(), 0);
}

// At 23 bits the quantum is a whole 1.0. Even -0.0001, about -839 as an integer, is therefore
// rounded down to -1, while 1.7 falls to 1.
TEST(CEffectBeatSplice, RangeReachesOneBit) {
  // k = nearest(v / 1000 * 9) + 14, limited to 14..23.
  // 1000: k 23, every positive sample below 1 becomes 0, every negative one
  // down to -1 becomes -1.
  ExpectTable<CEffectBeatSplice>(1000, {{0.999f, 0.0f},
                                        {0.5f, 0.0f},
                                        {0.0001f, 0.0f},
                                        {-0.0001f, -1.0f},
                                        {-0.5f, -1.0f},
                                        {-1.0f, -1.0f},
                                        {1.0f, 1.0f},
                                        {1.7f, 1.0f},
                                        {kNaN, 0.0f}});
  // 500: 4.5 + 14 rounds half to even: k 18.
  ExpectTable<CEffectBeatSplice>(500, {{0.3f, 9.0f / 32}, {-0.3f, -10.0f / 32}});
  ExpectTable<CEffectBeatSplice>(0, {{0.3f, 153.0f / 512}});
  CEffectBeatSplice fx(nullptr, nullptr);
  EXPECT_EQ(fx.clearedBits(), 23);
  // 2000 would give 18 + 14 = 32 bits and stays at 23.
  fx.setparam(0, 2000);
  EXPECT_EQ(fx.clearedBits(), 23);
}

TEST(CEffectBitCrusher, StoppedReducerPassesTheBlock) {
  CEffectBitCrusher crusher(nullptr, nullptr);
  CEffectBeatSplice splice(nullptr, nullptr);
  std::vector<float> s = {0.3f, -0.3f, 0.7f, 0.1f};
  const std::vector<float> in = s;
  // Neither effect has been started. Both begin at their heaviest setting, which would turn 0.3
  // into 0, so any processing would show.
  crusher.process(reinterpret_cast<float(*)[2]>(s.data()), 2, 120.0f);
  splice.process(reinterpret_cast<float(*)[2]>(s.data()), 2, 120.0f);
  EXPECT_EQ(s, in);
  // Stopping must bring back the pass-through state after a start, not just leave the initial one.
  crusher.start();
  crusher.stop();
  crusher.process(reinterpret_cast<float(*)[2]>(s.data()), 2, 120.0f);
  EXPECT_EQ(s, in);
}
