/*
 * Turns hops of stereo timecode input into one word, error and position entry per hop.
 * DemodSignalAndDecode drives the work: it resamples and decimates a hop into a stereo ring, then
 * sends one further decimated channel through the dot product and the peak picker. When the picker
 * completes a run, DecodeFrame goes back into the ring for the 256 samples the peak points to and
 * hands their symbols to the trellis decoder. The ring fills ahead of the timing path, so ringLag_
 * must follow both. position_ outlives signal resets, which lets it be extrapolated across gaps.
 */
#include "mpvt/CVinylDemodDecode.h"

#include <algorithm>
#include <cmath>
#include <cstring>

// ---- CWindowedDotProd ----
CWindowedDotProd::CWindowedDotProd(const float* modulatorReal, const float* modulatorImag) {
  // If either modulator is null both stay zero, and every product then has power 0 until
  // SetModulator is called.
  std::fill(modReal_, modReal_ + kLength, 0.0f);
  std::fill(modImag_, modImag_ + kLength, 0.0f);
  if (modulatorReal != nullptr && modulatorImag != nullptr) {
    SetModulator(modulatorReal, modulatorImag);
  }
  ClearAnalState();
}

// Stops right after the sample that completes a product, even with input left, so the caller can
// act on it and call again with the rest. With hop 16 and 40 samples from a cleared state, the
// calls consume 16, 16 and 8; the last returns false and leaves 8 counted towards the next
// product.
bool CWindowedDotProd::StoreDataAndComputeDotProduct(const float* samples, int& count, int hop) {
  const int available = count;
  for (int i = 0; i < available; ++i) {
    ring_[writeIndex_] = samples[i];
    writeIndex_ = (writeIndex_ + 1) & mask_;
    if (++hopCounter_ >= hop) {
      hopCounter_ = 0;
      // Oldest sample first: the ring from the write index, then its start.
      float re = 0.0f;
      float im = 0.0f;
      int m = 0;
      // writeIndex_ has just moved past the newest sample, so it stands on the oldest. At
      // writeIndex_ 16, modulator entries 0 to 111 weight slots 16 to 127 and entries 112 to 127
      // weight slots 0 to 15.
      for (int r = writeIndex_; r < length_; ++r, ++m) {
        re += ring_[r] * modReal_[m];
        im += ring_[r] * modImag_[m];
      }
      for (int r = 0; r < writeIndex_; ++r, ++m) {
        re += ring_[r] * modReal_[m];
        im += ring_[r] * modImag_[m];
      }
      resultReal_ = re;
      resultImag_ = im;
      count = i + 1;
      return true;
    }
  }
  count = available;
  return false;
}

void CWindowedDotProd::ClearAnalState() {
  std::fill(ring_, ring_ + kLength, 0.0f);
  writeIndex_ = 0;
  hopCounter_ = 0;
  resultReal_ = resultImag_ = 0.0f;
}

// Reads kLength samples. The hop counter and the last result keep their values, so a full restore
// also needs SetOverlapIndex.
void CWindowedDotProd::SetInputDataState(const float* samples) {
  std::memcpy(ring_, samples, sizeof(ring_));
  writeIndex_ = 0;
}

void CWindowedDotProd::GetInputDataState(float* samples) const {
  for (int i = 0; i < length_; ++i) samples[i] = ring_[(writeIndex_ + i) & mask_];
}

void CWindowedDotProd::SetModulator(const float* real, const float* imag) {
  std::memcpy(modReal_, real, sizeof(modReal_));
  std::memcpy(modImag_, imag, sizeof(modImag_));
}

void CWindowedDotProd::GetModulator(float* real, float* imag) const {
  std::memcpy(real, modReal_, sizeof(modReal_));
  std::memcpy(imag, modImag_, sizeof(modImag_));
}

// ---- CBinPhaseBump ----
CBinPhaseBump::CBinPhaseBump(int samplesPerFrame)
    : n_(std::max(samplesPerFrame, 1)), invN_(1.0 / std::max(samplesPerFrame, 1)) {
  samples_ = new double[n_]();
}

CBinPhaseBump::~CBinPhaseBump() { delete[] samples_; }

// Collects n_ powers, then reports the strongest; until the run is full the outputs are untouched.
// The previous frame's values move to [1] before [0] is overwritten. On a tie the earliest sample
// wins.
bool CBinPhaseBump::BumpBinPhase(double power, int32_t* peakIndex, double* peakPower,
                                 double* fraction) {
  samples_[fill_++] = power;
  if (fill_ < n_) return false;
  fill_ = 0;
  peakPower[1] = peakPower[0];
  peakIndex[1] = peakIndex[0];
  fraction[1] = fraction[0];
  int best = 0;
  for (int i = 1; i < n_; ++i) {
    if (samples_[i] > samples_[best]) best = i;
  }
  peakIndex[0] = best;
  peakPower[0] = samples_[best];
  // The part of a frame that has passed since the peak: with 8 samples, a peak at index 7 gives 0
  // and one at index 5 gives 2/8 = 0.25.
  fraction[0] = (n_ - best - 1) * invN_;
  return true;
}

void CBinPhaseBump::SetPowerSamps(const double* samples, int fillIndex) {
  std::copy(samples, samples + n_, samples_);
  // The index stays below n_ because BumpBinPhase writes at fill_ before it checks for a full run.
  fill_ = std::clamp(fillIndex, 0, n_ - 1);
}

void CBinPhaseBump::GetPowerSamps(double* samples, int& fillIndex) const {
  std::copy(samples_, samples_ + n_, samples);
  fillIndex = fill_;
}

void CBinPhaseBump::ClearState() {
  std::fill(samples_, samples_ + n_, 0.0);
  fill_ = 0;
}

// ---- CVinylDemodDecode ----
CVinylDemodDecode::CVinylDemodDecode(int frameSize, const float* window,
                                     const float* modulatorReal, const float* modulatorImag,
                                     int maxChunk, double minRatio, double maxRatio,
                                     int constellation, int stateBits, int relaxSymbols,
                                     int wordBits, int powerSamplesPerFrame, int specialBinCount,
                                     const int32_t* specialBins, double sampleRate)
    : frameRing_(std::max(powerSamplesPerFrame, 1) * kFftSize + 2048, nullptr, nullptr),
      dotProduct_(modulatorReal, modulatorImag),
      peakPicker_(powerSamplesPerFrame),
      minRatio_(minRatio),
      maxRatio_(maxRatio),
      maxChunk_(std::max(maxChunk, 1)),
      frameSize_(frameSize),
      relax_(relaxSymbols),
      wordBits_(wordBits),
      resamplerCapacity_(static_cast<int>(std::ceil(std::max(maxChunk, 1) * std::max(maxRatio, 1.0)))),
      positionStep_(1.0 / std::max(frameSize, 1)),
      powerSamplesPerFrame_(std::max(powerSamplesPerFrame, 1)),
      sampleRate_(sampleRate) {
  // Without a window the frame is weighted evenly by ones.
  std::fill(window_, window_ + kFftSize, 1.0f);
  if (window != nullptr) std::memcpy(window_, window, sizeof(window_));
  // Sized for the largest chunk at the highest ratio given here, for example 64 samples at ratio 2
  // need 128. SetMinMaxResampRatio does not resize them; the capacity passed to the resampler is
  // the bound.
  resampledL_ = new float[resamplerCapacity_]();
  resampledR_ = new float[resamplerCapacity_]();
  std::fill(finalSurvivors_, finalSurvivors_ + 16, 0u);
  std::fill(finalMetrics_, finalMetrics_ + 16, 0.0);
  SetTCMConstellationAndStateSize(constellation, stateBits);
  SetSpecialBins(specialBinCount, specialBins);
  ClearState();
}

CVinylDemodDecode::~CVinylDemodDecode() {
  delete[] resampledL_;
  delete[] resampledR_;
}

// Empties the filters, the rings and the word history together, so that ringLag_ can restart at 0.
// It leaves state_, position_ and the smoothed error alone; the caller sets state_ itself.
void CVinylDemodDecode::ClearState() {
  frameRing_.ClearState();
  dotProduct_.ClearAnalState();
  peakPicker_.ClearState();
  resampler_.ClearState();
  decimator_.ClearState();
  timingDecimator_.ClearState();
  wordMedian_.ClearState();
  ringLag_ = 0;
}

// With section lengths of 2 and 2 the groups start at 0, 2, 4 and 6 and the last three values sit
// at 8, 9 and 10. SetDeciState must use the same layout.
void CVinylDemodDecode::GetDeciState(double* state) const {
  const int k0 = decimator_.GetState0Len();
  const int k1 = decimator_.GetState1Len();
  decimator_.GetState0(0, state, state + k0);
  decimator_.GetState1(0, state + 2 * k0, state + 2 * k0 + k1);
  double* rest = state + 2 * (k0 + k1);
  rest[0] = decimator_.GetZinvL(0);
  rest[1] = decimator_.GetZinvR(0);
  rest[2] = static_cast<double>(decimator_.GetToggled());
}

void CVinylDemodDecode::SetDeciState(const double* state) {
  const int k0 = decimator_.GetState0Len();
  const int k1 = decimator_.GetState1Len();
  decimator_.SetState0(0, state, state + k0);
  decimator_.SetState1(0, state + 2 * k0, state + 2 * k0 + k1);
  const double* rest = state + 2 * (k0 + k1);
  decimator_.SetZinv(0, rest[0], rest[1]);
  decimator_.SetToggled(static_cast<int>(rest[2]));
}

void CVinylDemodDecode::SetSpecialBins(int count, const int32_t* bins) {
  specialBinCount_ = std::clamp(count, 0, static_cast<int>(kMaxSpecialBins));
  for (int i = 0; i < specialBinCount_; ++i) {
    // A bin is an index into the FFT.
    specialBins_[i] = std::clamp<int32_t>(bins[i], 0, kFftSize - 1);
  }
}

void CVinylDemodDecode::SetTCMConstellationAndStateSize(int constellation, int stateBits) {
  // An unchanged setting keeps the chosen decoder. Otherwise both pointers are cleared first, so
  // at most one is set afterwards.
  if (constellation == constellation_ && stateBits == stateBits_) return;
  constellation_ = constellation;
  stateBits_ = stateBits;
  psk_ = nullptr;
  qam_ = nullptr;
  if (constellation == 8) {
    if (stateBits == 3) psk_ = &psk3_;
    if (stateBits == 4) psk_ = &psk4_;
  } else if (constellation == 16) {
    if (stateBits == 3) qam_ = &qam3_;
    if (stateBits == 4) qam_ = &qam4_;
  }
}

// Changes only the frame length used for extrapolating the position; the transform stays at
// kFftSize. Sizes below 1 are ignored, which also keeps the division valid.
void CVinylDemodDecode::SetTargetFFTSize(int size) {
  if (size < 1) return;
  frameSize_ = size;
  positionStep_ = 1.0 / size;
}

// Packs the even-numbered bits into the low half and the odd-numbered ones above them: at width 4,
// binary 1010 becomes 1100. An odd width gives the low half the extra bit. Bits above width are
// dropped, and in and out may be the same array.
void CVinylDemodDecode::bit_deinterleave(const uint32_t* in, uint32_t* out, int count,
                                         int width) const {
  width = std::clamp(width, 0, 32);
  const int half = (width + 1) / 2;
  for (int c = 0; c < count; ++c) {
    uint32_t result = 0;
    for (int b = 0; b < width; ++b) {
      const uint32_t bit = (in[c] >> b) & 1u;
      const int to = (b % 2 == 0) ? b / 2 : half + b / 2;
      if (to < 32) result |= bit << to;
    }
    out[c] = result;
  }
}

// At width 4, binary 0001 becomes 1000. Each word is read in full before it is written, so it can
// work in place.
void CVinylDemodDecode::bit_reverse(const uint32_t* in, uint32_t* out, int count,
                                    int width) const {
  width = std::clamp(width, 0, 32);
  for (int c = 0; c < count; ++c) {
    uint32_t result = 0;
    for (int b = 0; b < width; ++b) {
      result |= ((in[c] >> b) & 1u) << (width - 1 - b);
    }
    out[c] = result;
  }
}

void CVinylDemodDecode::bit_parity_check(const uint32_t* in, uint32_t* out, int count,
                                         int width) const {
  width = std::clamp(width, 0, 32);
  for (int c = 0; c < count; ++c) {
    uint32_t parity = 0;
    for (int b = 0; b < width; ++b) parity ^= (in[c] >> b) & 1u;
    out[c] = parity;
  }
}

// Forward, the word counts as the frame just completed, so the position is one frame on plus the
// time since the peak: word 100 with fraction 0.25 gives 101.25. In reverse the same input gives
// 99.75.
void CVinylDemodDecode::SetPositionFromWord(uint32_t word, bool forward) {
  const double w = static_cast<double>(word);
  position_ = forward ? w + 1.0 + fraction_[0] : w - fraction_[0];
}

bool CVinylDemodDecode::DecodeFrame(bool forward, double* symbolI, double* symbolQ,
                                    int symbolCapacity, int frames, int32_t& wordOut,
                                    double& error) {
  // The 256 samples that end where the frame's carrier power peaked.
  const int ringLength = frameRing_.GetStateLen();
  // Steps back from the ring's newest sample by what the timing path has not consumed yet, by one
  // transform and by 32 samples for each power sample after the peak. With a ring of 4096, no lag,
  // 8 powers and a peak at 5, this is 4096 - 256 - 64 = 3776. The 32 matches a powerSpacing of 32.
  long offset = static_cast<long>(ringLength) - ringLag_ - kFftSize -
                static_cast<long>(powerSamplesPerFrame_ - peakIndex_[0] - 1) * 32;
  offset %= ringLength;
  // The remainder of a negative number is negative in C++, so it is brought back into the ring.
  if (offset < 0) offset += ringLength;
  frameRing_.GetState(fftReal_, fftImag_, kFftSize, static_cast<int>(offset));
  for (int i = 0; i < kFftSize; ++i) {
    fftReal_[i] *= window_[i];
    fftImag_[i] *= window_[i];
  }
  // Left goes in as the real part and right as the imaginary part, so one transform serves both
  // channels; the mirror bins separate them below.
  fft_.Forward(fftReal_, fftImag_, fftReal_, fftImag_);

  double symI[kMaxSpecialBins];
  double symQ[kMaxSpecialBins];
  const int nb = specialBinCount_;
  for (int j = 0; j < nb; ++j) {
    // The list is read backwards: symbol 0 comes from the last special bin.
    const int k = specialBins_[nb - 1 - j];
    // The mask maps bin 0 to itself instead of to 256.
    const int mirror = (kFftSize - k) & (kFftSize - 1);
    const double sr = static_cast<double>(fftReal_[k]) + fftReal_[mirror];
    const double dr = static_cast<double>(fftReal_[k]) - fftReal_[mirror];
    const double si = static_cast<double>(fftImag_[k]) + fftImag_[mirror];
    const double di = static_cast<double>(fftImag_[k]) - fftImag_[mirror];
    // Left is proportional to (sr, di) and right to (si, -dr). i and q are the product of left
    // with the conjugate of right, so their angle is the left phase minus the right phase.
    double i = sr * si - dr * di;
    double q = sr * dr + si * di;
    double r = 1.0;
    if (constellation_ == 16) {
      const double x2 = sr * sr + di * di;
      const double y2 = dr * dr + si * si;
      // Makes the symbol's length an amplitude ratio: left over right for even j, right over left
      // for odd j. With left twice as strong as right, the lengths are 2 and 0.5. Without this
      // factor the length is about 1.
      r = (j % 2 == 0) ? (x2 > 0.0 ? y2 / x2 : 0.0) : (y2 > 0.0 ? x2 / y2 : 0.0);
    }
    // The small term keeps a silent bin at zero instead of dividing by zero.
    const double g = 1.0 / (std::sqrt((i * i + q * q) * r) + 1e-16);
    i *= g;
    q *= g;
    // Reverse playback mirrors the phase difference, so it is turned back before decoding.
    if (!forward) q = -q;
    if (!std::isfinite(i) || !std::isfinite(q)) i = q = 0.0;
    symI[j] = i;
    symQ[j] = q;
    const int at = frames * nb + j;
    // Symbols past the capacity are not reported, but the decoder still gets them through symI and
    // symQ.
    if (at < symbolCapacity) {
      symbolI[at] = i;
      symbolQ[at] = q;
    }
  }

  uint32_t word = 0;
  if (psk_ != nullptr) {
    word = psk_->DecodePSKSequence(symI, symQ, nb, relax_, finalMetrics_, finalSurvivors_);
  } else if (qam_ != nullptr) {
    word = qam_->DecodeQAMSequence(symI, symQ, nb, relax_, finalMetrics_, finalSurvivors_);
  } else {
    // With no decoder the huge metric fails both default error limits, so the frame sets no
    // position.
    finalMetrics_[0] = 1e20;
  }
  const double e = finalMetrics_[0];

  // The order matters: inversion, deinterleaving, reversal, then parity over all wordBits_ bits.
  // The parity bit is the lowest one and is shifted out only after the check. Inversion also sets
  // bits above the word, which deinterleaving removes.
  if (bitXor_) word = ~word;
  bit_deinterleave(&word, &word, 1, wordBits_);
  if (bitReversed_) bit_reverse(&word, &word, 1, wordBits_);
  uint32_t parityError = 0;
  if (parityCheck_) {
    bit_parity_check(&word, &parityError, 1, wordBits_);
    word >>= 1;
  }

  error = e;
  smoothedError_ = 0.1 * e + 0.9 * smoothedError_;
  wordOut = static_cast<int32_t>(word);

  // A good frame is used at once, but its word still enters the median so that a later doubtful
  // frame is compared with recent history.
  if (e <= errorLimits_[0] && parityError == 0) {
    SetPositionFromWord(word, forward);
    int32_t w = static_cast<int32_t>(word);
    int32_t median;
    wordMedian_.FilterBuff(&w, &median, nullptr, 1);
    return true;
  }
  // A doubtful frame sets the position from the median, not from its own word, and only once the
  // filter reports three elements. wordOut keeps the word as decoded. Frames that fail here never
  // enter the history.
  if (e <= errorLimits_[1] && parityError == 0) {
    int32_t w = static_cast<int32_t>(word);
    wordMedian_.FilterBuff(&w, &w, nullptr, 1);
    if (wordMedian_.GetNumDelayElems() >= 3) {
      SetPositionFromWord(static_cast<uint32_t>(w), forward);
      return true;
    }
  }
  return false;
}

int CVinylDemodDecode::DemodSignalAndDecode(const float* left, const float* right, int n,
                                            const double* speeds, const int32_t* spreads,
                                            int hops, int samplesPerHop, int powerSpacing,
                                            double* symbolI, double* symbolQ, int symbolCapacity,
                                            int& frames, int32_t* words, double* errors,
                                            double* positions, int& entries,
                                            double sampleRate) {
  const double ratioScale = sampleRate_ / sampleRate;
  const int chunk = std::min(samplesPerHop, maxChunk_);
  // Checked before any output is written. The chunk may be smaller than samplesPerHop, so a hop
  // size above maxChunk_ needs more hops to cover n.
  if (static_cast<long>(chunk) * hops < n) return -1;
  frames = 0;
  entries = 0;
  if (n < 1 || chunk < 1) return 0;
  // powerSpacing counts ring samples and the timing path runs at half that rate: 32 becomes a hop
  // of 16.
  const int dotHop = std::max(powerSpacing / 2, 1);

  int p = 0;
  for (int h = 0; h < hops && p < n; ++h) {
    const int c = std::min(chunk, n - p);
    const double speed = std::isfinite(speeds[h]) ? speeds[h] : 0.0;
    const double ratio = std::fabs(ratioScale * speed);
    const bool forward = speed >= 0.0;
    bool positionSet = false;
    // These two values mark a hop in which no frame was accepted.
    int32_t hopWord = -32767;
    double hopError = 10000.0;

    // Written as a negation so that a NaN ratio also counts as unusable. The signal path is
    // cleared once on entering such a stretch, while the position goes on from the speed below.
    if (!(ratio >= minRatio_) || ratio > maxRatio_ || spreads[h] >= 3) {
      if (state_ != 0) ClearState();
      state_ = 0;
      p += c;
    } else {
      if (state_ == 0) {
        state_ = forward ? 1 : -1;
      } else if ((state_ > 0) != forward) {
        // Samples from before the turn would otherwise be mixed into frames read in the other
        // direction.
        ClearState();
        state_ = forward ? 1 : -1;
      }

      int consumed = c;
      int produced = resamplerCapacity_;
      resampler_.ResampleBuff(left + p, right + p, resampledL_, resampledR_, consumed, produced,
                              1.0 / ratio);
      // A resampler that consumed nothing still moves the input on by a whole hop.
      p += consumed > 0 ? consumed : c;
      int k = 0;
      decimator_.HalfBandDecimate(resampledL_, resampledR_, resampledL_, resampledR_, produced, k);
      // The ring must take both channels before the timing decimator overwrites resampledR_.
      frameRing_.StoreIt(resampledL_, resampledR_, k);
      ringLag_ += k;

      const float* timingSource = constellation_ == 16 ? resampledL_ : resampledR_;
      int k2 = 0;
      timingDecimator_.HalfBandDecimate(timingSource, resampledR_, k, k2);

      int used = 0;
      while (used < k2) {
        int count = k2 - used;
        const bool product = dotProduct_.StoreDataAndComputeDotProduct(resampledR_ + used, count, dotHop);
        used += count;
        // Each timing sample stands for two ring samples. After 64 are stored and 16 timing
        // samples used, the lag is 32, which tells DecodeFrame how far the ring is ahead.
        ringLag_ -= 2 * count;
        if (!product) continue;
        if (!peakPicker_.BumpBinPhase(dotProduct_.GetDotProduct(), peakIndex_, peakPower_,
                                      fraction_)) {
          continue;
        }
        // state_ starts at 1 or -1 and moves one step per completed run up to 3 or -3. The first
        // run after a start or turn is therefore skipped and the second is decoded.
        state_ = forward ? std::min(state_ + 1, 3) : std::max(state_ - 1, -3);
        if (state_ == 3 || state_ == -3) {
          int32_t word = 0;
          double error = 0.0;
          if (DecodeFrame(forward, symbolI, symbolQ, symbolCapacity, frames, word, error)) {
            positionSet = true;
            hopWord = word;
            hopError = error;
          }
          // Rejected frames count too, so their symbols keep their place in the output.
          ++frames;
        }
      }
    }

    if (positionSet) {
      // A frame accepted in this hop replaces extrapolation; if there are several, the last one
      // counts.
      positions[h] = position_;
    } else if (position_ >= 0.0) {
      // Moves by frames: 64 samples at speed 0.5 with a frame size of 1024 add 0.03125, and a
      // negative speed subtracts. Once the position is below zero, later hops report -1 until a
      // frame is accepted, as they do before the first one.
      position_ += c * speed * positionStep_;
      positions[h] = position_;
    } else {
      positions[h] = -1.0;
    }
    words[h] = hopWord;
    errors[h] = hopError;
    entries = h + 1;
  }
  return 0;
}
