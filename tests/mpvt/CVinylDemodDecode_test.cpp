// The demodulator's parts: bit transforms, the timing dot product and peak
// picker, and hops it must not demodulate.
#include "mpvt/CVinylDemodDecode.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "mpvt/MpvtFilters.h"

namespace {

// Fills modReal and modImag with a windowed cosine and sine of bin 20 and builds a demodulator
// over them. Bin 20 of 128 at 44100 Hz is about 6891 Hz. Both vectors are resized before data() is
// taken, so the pointers handed over are final.
std::unique_ptr<CVinylDemodDecode> Generation4Demodulator(std::vector<float>& modReal,
                                                          std::vector<float>& modImag) {
  CHanning<float, 256> hann256;
  CHanning<float, 128> hann128;
  modReal.resize(128);
  modImag.resize(128);
  for (int i = 0; i < 128; ++i) {
    modReal[i] = static_cast<float>(hann128.GetWindow()[i] * std::cos(2 * M_PI * 20 * i / 128) / 128);
    modImag[i] = static_cast<float>(hann128.GetWindow()[i] * std::sin(2 * M_PI * 20 * i / 128) / 128);
  }
  // The array has 11 entries, matching the 11 passed just before bins, so the two must change
  // together.
  const int32_t bins[11] = {2, 5, 8, 11, 17, 20, 23, 26, 30, 33, 36};
  auto d = std::make_unique<CVinylDemodDecode>(512, hann256.GetWindow(), modReal.data(),
                                               modImag.data(), 768, 0.25, 2.5, 8, 4, 2, 18, 8, 11,
                                               bins, 44100.0);
  d->SetDeciNumStages(1);
  return d;
}

TEST(MpvtDemod, BitTransforms) {
  std::vector<float> re, im;
  auto d = Generation4Demodulator(re, im);
  // Take 0b1111 at width 18. Even bits 0 and 2 move to 0 and 1, odd bits 1 and 3 move to 9 and 10.
  // Reversal sends bit i to 17 - i, giving bits 17 to 14. Four set bits make the parity 0.
  const struct {
    uint32_t in;
    int width;
    uint32_t deinterleaved, reversed, parity;
  } cases[] = {
      // Even bits to the low half, odd bits to the high half (h = 9 of 18).
      {0b01, 18, 0b1, 1u << 17, 1},
      {0b10, 18, 1u << 9, 1u << 16, 1},
      {0b1111, 18, 0b11 | (0b11u << 9), (1u << 17) | (1u << 16) | (1u << 15) | (1u << 14), 0},
      // Bits at or above the width are dropped; an odd width puts one more bit
      // in the low half (h = 9 of 17).
      {0xfffc0000u | 0b101, 18, 0b11, (1u << 17) | (1u << 15), 0},
      {1u << 16, 17, 1u << 8, 1u, 1},
      {1u << 15, 17, 1u << 16, 1u << 1, 1},
  };
  for (const auto& c : cases) {
    uint32_t out = 0;
    d->bit_deinterleave(&c.in, &out, 1, c.width);
    EXPECT_EQ(out, c.deinterleaved) << c.in;
    d->bit_reverse(&c.in, &out, 1, c.width);
    EXPECT_EQ(out, c.reversed) << c.in;
    d->bit_parity_check(&c.in, &out, 1, c.width);
    EXPECT_EQ(out, c.parity) << c.in;
  }
}

TEST(MpvtDemod, TheDotProductMeasuresItsOwnCarrierEveryHop) {
  CHanning<float, 128> hann;
  std::vector<float> re(128), im(128);
  for (int i = 0; i < 128; ++i) {
    re[i] = static_cast<float>(hann.GetWindow()[i] * std::cos(2 * M_PI * 20 * i / 128) / 128);
    im[i] = static_cast<float>(hann.GetWindow()[i] * std::sin(2 * M_PI * 20 * i / 128) / 128);
  }
  // Feeds 512 samples of a cosine at the given bin and returns the power of the last product. The
  // phase of 0.3 shows that the result does not depend on where the wave starts.
  auto power = [&](double bin) {
    CWindowedDotProd dot(re.data(), im.data());
    std::vector<float> x(512);
    for (int i = 0; i < 512; ++i) x[i] = static_cast<float>(std::cos(2 * M_PI * bin * i / 128 + 0.3));
    int used = 0;
    int products = 0;
    while (used < 512) {
      // count goes in as the samples left and comes back as the samples taken, so the loop moves
      // on by what was really used.
      int count = 512 - used;
      if (dot.StoreDataAndComputeDotProduct(x.data() + used, count, 16)) ++products;
      used += count;
    }
    // One product per hop of 16 samples: 512 / 16 = 32, the first ones included, before 128
    // samples have come in.
    EXPECT_EQ(products, 32);
    return dot.GetDotProduct();
  };
  // A unit cosine on the bin: (1/2 x sum of the window / 128)^2 = 1/16.
  EXPECT_NEAR(power(20), 1.0 / 16, 1e-4);
  // Three bins away is beyond the main lobe of a Hann window, which reaches two bins to each side,
  // so almost nothing remains.
  EXPECT_LT(power(23), 1e-7);
  EXPECT_LT(power(17), 1e-7);
}

TEST(MpvtDemod, ThePeakPickerTakesTheFirstStrongestOfEachFrame) {
  CBinPhaseBump picker(8);
  int32_t index[2] = {0, 0};
  double power[2] = {0, 0};
  double fraction[2] = {0, 0};
  // The 9 stands at positions 2 and 4, and the earlier one must win.
  const double frame1[8] = {1, 2, 9, 3, 9, 0, 0, 0};
  const double frame2[8] = {0, 0, 0, 0, 0, 0, 0, 5};
  // A frame is 8 values, so seven calls report nothing and the eighth completes it.
  for (int i = 0; i < 7; ++i) EXPECT_FALSE(picker.BumpBinPhase(frame1[i], index, power, fraction));
  EXPECT_TRUE(picker.BumpBinPhase(frame1[7], index, power, fraction));
  EXPECT_EQ(index[0], 2);
  EXPECT_EQ(power[0], 9.0);
  // The fraction is how far the peak lies before the frame's last value: (7 - 2) / 8 = 5/8. A peak
  // at position 7 gives 0.
  EXPECT_DOUBLE_EQ(fraction[0], 5.0 / 8);
  for (int i = 0; i < 8; ++i) picker.BumpBinPhase(frame2[i], index, power, fraction);
  EXPECT_EQ(index[0], 7);
  EXPECT_DOUBLE_EQ(fraction[0], 0.0);
  // The newest frame is at index 0, and the one before it has moved to index 1.
  EXPECT_EQ(index[1], 2);
  EXPECT_DOUBLE_EQ(fraction[1], 5.0 / 8);
}

TEST(MpvtDemod, HopsOutOfRangeOrUnsteadyAreNotDemodulated) {
  std::vector<float> re, im;
  auto d = Generation4Demodulator(re, im);
  std::vector<float> l(2048, 0.1f), r(2048, 0.1f);
  // 2048 samples in hops of 32 make 64 hops. The arrays hold 65, one more than that.
  double speeds[65];
  int32_t spreads[65];
  double symI[704], symQ[704], errors[256], positions[256];
  int32_t words[256];
  // Starting from -1 shows whether a call wrote to these counts at all.
  int frames = -1, entries = -1;
  // Too few hops for the block: nothing written.
  std::fill(speeds, speeds + 65, 1.0);
  std::fill(spreads, spreads + 65, 0);
  // 63 hop speeds are fewer than the 64 hops in the block, so the call must refuse with -1.
  EXPECT_EQ(d->DemodSignalAndDecode(l.data(), r.data(), 2048, speeds, spreads, 63, 32, 32, symI, symQ,
                                    704, frames, words, errors, positions, entries, 44100.0),
            -1);
  EXPECT_EQ(entries, -1);
  // Speeds out of 0.25..2.5 or a bin spread of 3 reset the state and report
  // no position.
  for (const auto& [speed, spread] : {std::pair{0.2, 0}, std::pair{2.6, 0}, std::pair{1.0, 3},
                                     std::pair{-0.1, 0}}) {
    // The state starts away from 0, so finding 0 afterwards proves the reset.
    d->SetDemodState(2);
    std::fill(speeds, speeds + 65, speed);
    std::fill(spreads, spreads + 65, spread);
    EXPECT_EQ(d->DemodSignalAndDecode(l.data(), r.data(), 2048, speeds, spreads, 65, 32, 32, symI,
                                      symQ, 704, frames, words, errors, positions, entries, 44100.0),
              0);
    EXPECT_EQ(entries, 64);
    EXPECT_EQ(frames, 0);
    EXPECT_EQ(d->GetDemodState(), 0) << speed;
    for (int h = 0; h < entries; ++h) {
      EXPECT_EQ(positions[h], -1.0);
      EXPECT_EQ(words[h], -32767);
      EXPECT_EQ(errors[h], 10000.0);
    }
  }
  // A forward hop then counts up from +1, a reverse one down from -1.
  std::fill(speeds, speeds + 65, 1.0);
  std::fill(spreads, spreads + 65, 0);
  // A block of 32 samples is a single hop, so the state moves by one step from the 0 the last case
  // left.
  d->DemodSignalAndDecode(l.data(), r.data(), 32, speeds, spreads, 1, 32, 32, symI, symQ, 704,
                          frames, words, errors, positions, entries, 44100.0);
  EXPECT_EQ(d->GetDemodState(), 1);
  std::fill(speeds, speeds + 65, -1.0);
  d->DemodSignalAndDecode(l.data(), r.data(), 32, speeds, spreads, 1, 32, 32, symI, symQ, 704,
                          frames, words, errors, positions, entries, 44100.0);
  // Coming from +1, the turn goes straight to -1 and not back to 0: a change of direction starts a
  // new count.
  EXPECT_EQ(d->GetDemodState(), -1);
}

}  // namespace
