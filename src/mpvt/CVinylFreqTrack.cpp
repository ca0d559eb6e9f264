/*
 * Measures the speed of a rotating stereo phasor, one estimate per hop. A block is decimated and
 * shelved in place, then fed to a 256-sample ring; when a hop completes, the ring is transformed
 * and the strongest bin found, median-filtered and refined from its neighbours. CVinylFreqTrack
 * then turns the power into a confidence and scales the signed bin frequency to a speed. Rings,
 * hop counter, FFT history and medians carry over between blocks, so a hop may span two calls.
 */
#include "mpvt/CVinylFreqTrack.h"

#include <algorithm>
#include <cmath>
#include <cstring>

// ---- CPeriodogram ----
CPeriodogram::CPeriodogram() { ClearAnalState(); }

CPeriodogram::~CPeriodogram() = default;

// Takes samples only up to the one that completes a hop, so the caller advances by count and calls
// again for the rest. With hop 32, the counter at 20 and 64 samples offered, the twelfth sample
// completes the hop and count returns 12.
void CPeriodogram::AnalyzeBuffer(const float* left, const float* right, float* outReal,
                                 float* outImag, int& count, int& length, int hop, bool compute) {
  const int available = count;
  for (int i = 0; i < available; ++i) {
    ringL_[writeIndex_] = left[i];
    ringR_[writeIndex_] = right[i];
    writeIndex_ = (writeIndex_ + 1) & mask_;
    // Not an equality test: if the hop was made smaller while the counter stood above it, the next
    // sample ends the hop.
    if (++hopCounter_ >= hop) {
      hopCounter_ = 0;
      count = i + 1;
      if (!compute) {
        length = 0;
        return;
      }
      if (length >= size_) {
        // The usual case: straight into the caller's arrays.
        Transform(outReal, outImag);
        length = size_;
      } else {
        FFTProc();
        std::memcpy(outReal, workReal_, sizeof(float) * std::max(length, 0));
        std::memcpy(outImag, workImag_, sizeof(float) * std::max(length, 0));
        length = std::max(length, 0);
      }
      return;
    }
  }
  count = available;
  length = 0;
}

void CPeriodogram::ClearAnalState() {
  std::fill(ringL_, ringL_ + kSize, 0.0f);
  std::fill(ringR_, ringR_ + kSize, 0.0f);
  std::fill(workReal_, workReal_ + kSize, 0.0f);
  std::fill(workImag_, workImag_ + kSize, 0.0f);
  writeIndex_ = 0;
  hopCounter_ = 0;
}

void CPeriodogram::SetAnalState(const float* left, const float* right) {
  std::memcpy(ringL_, left, sizeof(ringL_));
  std::memcpy(ringR_, right, sizeof(ringR_));
  // The caller's first sample is the oldest, as GetAnalState returns it. The hop phase is restored
  // separately, with SetAnalPhase.
  writeIndex_ = 0;
}

void CPeriodogram::GetAnalState(float* left, float* right) const {
  for (int i = 0; i < size_; ++i) {
    left[i] = ringL_[(writeIndex_ + i) & mask_];
    right[i] = ringR_[(writeIndex_ + i) & mask_];
  }
}

int CPeriodogram::FFTProc() {
  Transform(workReal_, workImag_);
  return size_;
}

void CPeriodogram::Transform(float* outReal, float* outImag) {
  // Left as the real part, right as the imaginary part, oldest sample first.
  float* in = fft_.InterleavedInput();
  for (int i = 0; i < size_; ++i) {
    const int at = (writeIndex_ + i) & mask_;
    in[2 * i] = ringL_[at];
    in[2 * i + 1] = ringR_[at];
  }
  fft_.ForwardInterleaved(outReal, outImag);
}

// ---- CBinTerp ----
void CBinTerp::ComplexDivide(double ar, double ai, double br, double bi, double& qr,
                             double& qi) const {
  const double norm = br * br + bi * bi;
  if (!(norm > 0.0) || !std::isfinite(norm)) {
    qr = 0.0;
    qi = 0.0;
    return;
  }
  const double inv = 1.0 / norm;
  qr = (ar * br + ai * bi) * inv;
  qi = (ai * br - ar * bi) * inv;
}

// Estimates the offset from the bin centre twice, once from each neighbour's ratio to the peak.
// For a steady tone a quarter bin above centre the ratios are about 0.2 and -1/3: 0.2 / 0.8 and
// (-1/3) / (-4/3) both give 0.25. A ratio of exactly 1 divides by zero, so a caller has to test
// the result.
void CBinTerp::Deltas(double kr, double ki, double lr, double li, double rr, double ri, double& d1,
                      double& d2) const {
  double qr, qi;
  ComplexDivide(lr, li, kr, ki, qr, qi);
  const double a1 = qr;
  ComplexDivide(rr, ri, kr, ki, qr, qi);
  const double a2 = qr;
  d1 = a1 / (1.0 - a1);
  d2 = a2 / (a2 - 1.0);
}

namespace {

double QuinnR(double d) {
  // The denominator below is never less than 1, so it cannot divide by zero.
  const double d2 = d * d;
  return (3.0 * d2 + 2.0) / (3.0 * d2 * d2 + 6.0 * d2 + 1.0);
}

}  // namespace

double CBinTerp::Algorithm3(double kr, double ki, double lr, double li, double rr,
                            double ri) const {
  double d1, d2;
  Deltas(kr, ki, lr, li, rr, ri, d1, d2);
  const double d = (d1 > 0.0 && d2 > 0.0) ? d2 : d1;
  return 0.5 * (d1 + d2) + d * (d2 - d1) * QuinnR(d);
}

double CBinTerp::Algorithm5(double kr, double ki, double lr, double li, double rr,
                            double ri) const {
  double d1, d2;
  Deltas(kr, ki, lr, li, rr, ri, d1, d2);
  return 0.5 * (d1 + d2);
}

// The variant CFFTFreqTerp uses. With d1 = 0.2 and d2 = 0.3 both are positive, so d = 0.3, QuinnR
// gives about 1.451 and the result is 0.5 * (0.5 + 0.05 * 1.451), about 0.286.
double CBinTerp::Algorithm4(double kr, double ki, double lr, double li, double rr,
                            double ri) const {
  double d1, d2;
  Deltas(kr, ki, lr, li, rr, ri, d1, d2);
  const double d = (d1 > 0.0 && d2 > 0.0) ? d2 : d1;
  return 0.5 * (d1 + d2 + (d2 * d2 - d1 * d1) * QuinnR(d));
}

// ---- CFFTFreqTerp ----
CFFTFreqTerp::CFFTFreqTerp() { ClearState(); }

void CFFTFreqTerp::ClearState() {
  for (int slot = 0; slot < 3; ++slot) {
    std::fill(fftReal_[slot], fftReal_[slot] + kSize, 0.0f);
    std::fill(fftImag_[slot], fftImag_[slot] + kSize, 0.0f);
  }
  current_ = 0;
  periodogram_.ClearAnalState();
  if (useBinMedian_) binMedian_->ClearState();
  warmUp_ = 0;
}

void CFFTFreqTerp::GetPrevFFT(float* real, float* imag, int flag) const {
  const int slot = HistorySlot(flag);
  std::copy(fftReal_[slot], fftReal_[slot] + kSize, real);
  std::copy(fftImag_[slot], fftImag_[slot] + kSize, imag);
}

void CFFTFreqTerp::SetPrevFFT(const float* real, const float* imag, int flag) {
  const int slot = HistorySlot(flag);
  std::copy(real, real + kSize, fftReal_[slot]);
  std::copy(imag, imag + kSize, fftImag_[slot]);
}

void CFFTFreqTerp::ClearMediFiltState() { binMedian_->ClearState(); }

void CFFTFreqTerp::SetMedFiltLeng(int length) {
  if (length == 3) {
    binMedian_ = &binMedian3_;
  } else if (length == 5) {
    binMedian_ = &binMedian5_;
  } else {
    return;
  }
  binMedianLength_ = length;
  binMedian_->ClearState();
}

// Measures at most one hop per call; without a completed hop the measured outputs stay as passed
// in. With the bin median on, the frequency belongs to an FFT one or two hops back, while power
// and peak are the newest hop's.
void CFFTFreqTerp::AnalyzeBuffer(const float* left, const float* right, int& count, int& length,
                                 int hop, double& frequency, double& power, double& peak,
                                 bool compute, int& bin, int& spread) {
  const float* currReal = fftReal_[current_];
  const float* currImag = fftImag_[current_];
  periodogram_.AnalyzeBuffer(left, right, fftReal_[current_], fftImag_[current_], count, length,
                             hop, compute);
  if (length < kSize) return;

  if (warmUp_ < kWarmUpHops) {
    ++warmUp_;
    bin = 0;
    frequency = 0.0;
    power = 0.0;
    peak = 0.0;
  } else {
    // Four running sums, so the additions do not wait on each other.
    double sums[4] = {0.0, 0.0, 0.0, 0.0};
    for (int k = 0; k < kSize; k += 4) {
      for (int j = 0; j < 4; ++j) {
        power_[k + j] = currReal[k + j] * currReal[k + j] + currImag[k + j] * currImag[k + j];
        sums[j] += power_[k + j];
      }
    }
    const double total = (sums[0] + sums[1]) + (sums[2] + sums[3]);
    power = powerScale_ * total;
    int k = 0;
    float best = power_[0];
    for (int i = 1; i < kSize; ++i) {
      if (power_[i] > best) {
        best = power_[i];
        k = i;
      }
    }
    peak = powerScale_ * static_cast<double>(best);

    // Bins above 128 are negative frequencies: 255 becomes -1. Without this the median of 255, 0
    // and 1 would be 1 instead of 0.
    int32_t signedBin = k > kSize / 2 ? k - kSize : k;
    int32_t median = 0;
    int32_t binSpread = 0;
    binMedian_->FilterBuff(&signedBin, &median, &binSpread, 1);
    spread = binSpread;
    if (useBinMedian_) signedBin = median;
    if (signedBin < 0) signedBin += kSize;
    k = std::clamp<int>(signedBin, 0, kSize - 1);
    bin = k;

    const float* re = currReal;
    const float* im = currImag;
    if (useBinMedian_) {
      // A median over 3 or 5 hops is centred one or two hops back, so the bin is refined in that
      // hop's FFT. With current_ at 0 and length 5, that is slot (0 + 3 - 2) % 3 = 1.
      const int back = binMedianLength_ == 3 ? 1 : 2;
      re = fftReal_[(current_ + 3 - back) % 3];
      im = fftImag_[(current_ + 3 - back) % 3];
    }
    const int lo = (k + kSize - 1) & (kSize - 1);
    const int hi = (k + 1) & (kSize - 1);
    double delta = binTerp_.Algorithm4(re[k], im[k], re[lo], im[lo], re[hi], im[hi]);
    // Has to precede the clamp, which lets a NaN through.
    if (!std::isfinite(delta)) delta = 0.0;
    delta = std::clamp(delta, -0.5, 0.5);
    // Maps the bin to a signed frequency: with delta 0.3, bin 20 gives 20.3, bin 250 gives 0.3 - 6
    // = -5.7 and bin 255 gives -0.7.
    if (k == 0) {
      frequency = delta;
    } else if (k <= kSize / 2) {
      frequency = k + delta;
    } else if (k < kSize - 1) {
      frequency = delta - (kSize - k);
    } else {
      frequency = delta - 1.0;
    }
  }

  // The current FFT becomes the previous one, the previous one the one
  // before it, and the oldest slot takes the next FFT.
  if (useBinMedian_) current_ = (current_ + 1) % 3;
}

// ---- CVinylFreqTrack ----
CVinylFreqTrack::CVinylFreqTrack(double sampleRate, int hopSize, int maxStages, bool binMedian,
                                 double freqScaler)
    : decimator_(maxStages),
      hopSize_(hopSize),
      stages_(std::max(maxStages, 0)),
      freqScaler_(freqScaler),
      sampleRate_(sampleRate),
      maxStages_(std::max(maxStages, 0)) {
  // Set before ClearState, which clears the bin median only while it is in use.
  interpolator_.UseBinMedFilt(binMedian);
  interpolator_.ClearState();
  powerMedian_->ClearState();
  decimator_.ClearState();
  shelfL_.SetState(0.0f);
  shelfR_.SetState(0.0f);
  // 7 is past kWarmUpHops, so the first hop is measured at once. It comes after ClearState, which
  // zeroes the count.
  if (!binMedian) interpolator_.SetWinTick(7);
  ready_ = true;
}

void CVinylFreqTrack::SetLoShelfGain(double gain) {
  shelfL_.SetGain(static_cast<float>(gain));
  shelfR_.SetGain(static_cast<float>(gain));
}

// The shelf runs on the decimated signal, so its rate halves per stage: 44100 with one stage gives
// 22050. Call this again after the stage count changes.
void CVinylFreqTrack::SetLoShelfCutoff(double hz) {
  shelfL_.UpdateTapweight(hz, sampleRate_ / static_cast<double>(1 << stages_));
  shelfR_.SetTapweight(shelfL_.GetTapweight());
}

void CVinylFreqTrack::ClearState() {
  ready_ = false;
  currentBin_ = 0;
  interpolator_.ClearState();
  powerMedian_->ClearState();
  decimator_.ClearState();
  shelfL_.SetState(0.0f);
  shelfR_.SetState(0.0f);
  ready_ = true;
}

void CVinylFreqTrack::SetDecimationStagesHopSizeFiltLengUseMedi(int stages, int hop,
                                                               int medianLength, bool binMedian) {
  // A refused stage count drops the whole request, hop and median length included.
  if (stages < 0 || stages > maxStages_) return;
  ready_ = false;
  stages_ = stages;
  decimator_.SetCurrNumStages(stages);
  hopSize_ = hop;
  interpolator_.SetMedFiltLeng(medianLength);
  interpolator_.UseBinMedFilt(binMedian);
  if (medianLength == 3) {
    powerMedian_ = &powerMedian3_;
    powerMedian_->ClearState();
  } else if (medianLength == 5) {
    powerMedian_ = &powerMedian5_;
    powerMedian_->ClearState();
  }
  ready_ = true;
}

void CVinylFreqTrack::ProcessFloatBuffer(float* left, float* right, int n, double* speeds,
                                         double* confidences, int32_t* spreads, int& hopCount,
                                         double sampleRate) {
  if (!ready_) {
    hopCount = 0;
    return;
  }
  // Bins widen with the input rate, while freqScaler_ fits the construction rate. Built for 44100
  // with a scaler of 1/8, a tone in bin 8 has speed 1; at 48000 it falls in bin 7.35, and 7.35 *
  // 48000 / 44100 / 8 is again 1.
  const double rateFactor = sampleRate / sampleRate_;
  int m = 0;
  decimator_.HalfBandDecimate(left, right, left, right, n, m);
  CBJShelfEQ::ProcessStereo(shelfL_, shelfR_, left, right, m);

  int hops = 0;
  int p = 0;
  while (p < m) {
    int count = m - p;
    int length = fftSize_;
    double peak = 0.0;
    double rawPower = 0.0;
    interpolator_.AnalyzeBuffer(left + p, right + p, count, length, hopSize_, speeds[hops],
                                rawPower, peak, true, currentBin_, spreads[hops]);
    p += count;
    if (length < fftSize_) continue;
    double power = rawPower;
    // The median smooths the power for the confidence alone; rawPower is kept because peak comes
    // from the same hop.
    powerMedian_->FilterBuff(&power, &power, nullptr, 1);
    if (!(power >= 1e-16)) power = 1e-16;  // also catches a NaN power
    double x = 10.0 * std::log10(power) - powerThreshold_;
    // Confidence is 0.5 at the threshold and reacts ten times more strongly above it than below.
    // With a threshold of -30 dB and sensitivity 2, a power of 1e-3 gives x = 0, and -40 dB gives
    // arctan(-20) / pi + 0.5, about 0.016.
    if (x > 0.0) x *= 10.0;
    double confidence = std::min(arcTan_.approx_arctan(sensitivity_ * x) * invPi_ + 0.5, 1.0);
    // Without one dominant bin (noise) or with a non-finite estimate (a
    // non-finite input) there is no carrier to follow.
    const bool carrier = !(rawPower > 0.0) || peak >= kMinPeakShare * rawPower;
    // Silent and warm-up hops have rawPower 0 and pass the carrier test; the smoothed power then
    // decides their confidence.
    if (!carrier || !std::isfinite(confidence) || !std::isfinite(speeds[hops])) {
      confidence = 0.0;
      speeds[hops] = 0.0;
    }
    confidences[hops] = confidence;
    if (confidence < 0.005) speeds[hops] = 0.0;
    speeds[hops] = speeds[hops] * rateFactor * freqScaler_;
    ++hops;
  }
  hopCount = hops;
}

// The size depends on stages_, so a state must be restored with the stage count it was saved with,
// or the offsets no longer match.
int CVinylFreqTrack::GetDeciStateSize() const {
  return stages_ * (decimator_.GetState0Len() + decimator_.GetState1Len() + 1) + 1;
}

void CVinylFreqTrack::GetDeciState(double* left, double* right) const {
  const int k0 = decimator_.GetState0Len();
  const int k1 = decimator_.GetState1Len();
  int at = 0;
  for (int s = 0; s < stages_; ++s) {
    decimator_.GetState0(s, left + at, right + at);
    at += k0;
    decimator_.GetState1(s, left + at, right + at);
    at += k1;
    left[at] = decimator_.GetZinvL(s);
    right[at] = decimator_.GetZinvR(s);
    ++at;
  }
  // Both channels share the phase counter, which is stored in each as a double; SetDeciState reads
  // it back from the left.
  left[at] = right[at] = static_cast<double>(decimator_.GetToggled());
}

void CVinylFreqTrack::SetDeciState(const double* left, const double* right) {
  const int k0 = decimator_.GetState0Len();
  const int k1 = decimator_.GetState1Len();
  int at = 0;
  for (int s = 0; s < stages_; ++s) {
    decimator_.SetState0(s, left + at, right + at);
    at += k0;
    decimator_.SetState1(s, left + at, right + at);
    at += k1;
    decimator_.SetZinv(s, left[at], right[at]);
    ++at;
  }
  decimator_.SetToggled(static_cast<int>(left[at]));
}
