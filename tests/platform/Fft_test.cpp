// The forward FFT stand-in against a direct DFT: e^-j, unscaled, no window.
#include "platform/Fft.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <random>
#include <stdexcept>
#include <vector>

using kova::platform::SplitComplexFft;

// Each size is held against a DFT summed in double precision straight from the definition, so a
// wrong sign, scale or bin order shows as a large error.
TEST(SplitComplexFft, MatchesTheDirectTransformInAndOutOfPlace) {
  for (int n : {8, 256, 1024}) {
    // Seeding with the size gives the same input on every run.
    std::mt19937 random(n);
    std::uniform_real_distribution<float> uniform(-1.0f, 1.0f);
    std::vector<float> re(n), im(n);
    for (int i = 0; i < n; ++i) {
      re[i] = uniform(random);
      im[i] = uniform(random);
    }
    SplitComplexFft fft(n);
    std::vector<float> outRe(n), outIm(n);
    fft.Forward(re.data(), im.data(), outRe.data(), outIm.data());
    double worst = 0.0;
    for (int k = 0; k < n; ++k) {
      std::complex<double> sum = 0.0;
      for (int t = 0; t < n; ++t) {
        sum += std::complex<double>(re[t], im[t]) * std::polar(1.0, -2.0 * M_PI * k * t / n);
      }
      worst = std::max(worst, std::abs(sum - std::complex<double>(outRe[k], outIm[k])));
    }
    // Rounding error grows with the unscaled sums, so the bound does too: 0.0008 for 8 points,
    // about 0.1 for 1024.
    EXPECT_LT(worst, 1e-4 * n) << n;
    // In place gives the same values; the input is left alone out of place.
    std::vector<float> inPlaceRe = re, inPlaceIm = im;
    fft.Forward(inPlaceRe.data(), inPlaceIm.data(), inPlaceRe.data(), inPlaceIm.data());
    EXPECT_EQ(inPlaceRe, outRe) << n;
    EXPECT_EQ(inPlaceIm, outIm) << n;
  }
}

// The input turns forward 7 times in 256 samples. Bin 7's kernel cancels that turn, leaving 1 per
// sample and 256 in all; a flipped exponent sign would put the sum in bin 249.
TEST(SplitComplexFft, APhasorLandsInItsPositiveBinWithTheFullSum) {
  const int n = 256;
  std::vector<float> re(n), im(n), outRe(n), outIm(n);
  for (int t = 0; t < n; ++t) {
    re[t] = static_cast<float>(std::cos(2 * M_PI * 7 * t / n));
    im[t] = static_cast<float>(std::sin(2 * M_PI * 7 * t / n));
  }
  SplitComplexFft fft(n);
  fft.Forward(re.data(), im.data(), outRe.data(), outIm.data());
  EXPECT_NEAR(outRe[7], 256.0, 1e-3);
  EXPECT_NEAR(outIm[7], 0.0, 1e-3);
  EXPECT_NEAR(std::hypot(outRe[n - 7], outIm[n - 7]), 0.0, 1e-3);
}

// 1 and 131072 (2^17) are powers of two and are refused too: the size is bounded at both ends.
TEST(SplitComplexFft, RefusesSizesThatAreNotPowersOfTwo) {
  for (int n : {0, 1, 3, 100, 131072}) {
    EXPECT_THROW(SplitComplexFft{n}, std::invalid_argument) << n;
  }
}
