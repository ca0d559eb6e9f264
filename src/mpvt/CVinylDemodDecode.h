// The MPVT demodulator: resamples the delayed timecode input to nominal speed
// with the tracker's per-hop estimates, finds the frame timing from the power
// of one data carrier (a windowed dot product sampled eight times a frame and
// a peak picker), reads one symbol per special bin from each frame's FFT as
// the phase (and for 16QAM the amplitude) relation of left to right, decodes
// the trellis-coded word and keeps a position in frames that it extrapolates
// with the speed between decoded frames.
//
// Threads: belongs to the thread that runs its MPVT context. Every setter the
// context calls at a generation change works without allocating (both trellis
// codes of each state count are made once at construction), so a generation
// can be changed on the audio thread between blocks.
#pragma once

#include <cstdint>

#include "mpvt/MpvtFilters.h"
#include "mpvt/MpvtTcm.h"
#include "platform/Fft.h"

// The complex dot product of the last 128 samples with a modulator, every
// `hop` samples.
class CWindowedDotProd {
 public:
  static constexpr int kLength = 128;

  CWindowedDotProd(const float* modulatorReal, const float* modulatorImag);
  virtual ~CWindowedDotProd() = default;

  // count: in, samples available; out, samples consumed. True when a product
  // was completed (after the last sample consumed).
  virtual bool StoreDataAndComputeDotProduct(const float* samples, int& count, int hop);
  virtual void ClearAnalState();
  // The power of the last product.
  virtual float GetDotProduct() const { return resultReal_ * resultReal_ + resultImag_ * resultImag_; }
  // Oldest sample first; setting resets the write index.
  virtual void SetInputDataState(const float* samples);
  virtual void GetInputDataState(float* samples) const;
  virtual int GetOverlapIndex() const { return hopCounter_; }
  virtual void SetOverlapIndex(int index) { hopCounter_ = index; }
  virtual void SetModulator(const float* real, const float* imag);
  virtual void GetModulator(float* real, float* imag) const;

 private:
  int length_ = kLength;
  int mask_ = kLength - 1;
  int writeIndex_ = 0;
  int hopCounter_ = 0;
  float ring_[kLength];
  float resultReal_ = 0.0f;
  float resultImag_ = 0.0f;
  float modReal_[kLength];
  float modImag_[kLength];
};

// Picks the strongest of each run of N power samples as the frame's timing.
class CBinPhaseBump {
 public:
  explicit CBinPhaseBump(int samplesPerFrame);
  virtual ~CBinPhaseBump();
  CBinPhaseBump(const CBinPhaseBump&) = delete;
  CBinPhaseBump& operator=(const CBinPhaseBump&) = delete;

  // Pairs: [0] the newest frame, [1] the one before. True when a frame's run
  // is complete.
  virtual bool BumpBinPhase(double power, int32_t* peakIndex, double* peakPower,
                            double* fraction);
  virtual void SetPowerSamps(const double* samples, int fillIndex);
  virtual void GetPowerSamps(double* samples, int& fillIndex) const;
  virtual void ClearState();

 private:
  double* samples_;
  int fill_ = 0;
  int n_;
  double invN_;
};

class CVinylDemodDecode {
 public:
  static constexpr int kFftSize = 256;
  static constexpr int kMaxSpecialBins = 16;

  CVinylDemodDecode(int frameSize, const float* window, const float* modulatorReal,
                    const float* modulatorImag, int maxChunk, double minRatio, double maxRatio,
                    int constellation, int stateBits, int relaxSymbols, int wordBits,
                    int powerSamplesPerFrame, int specialBinCount, const int32_t* specialBins,
                    double sampleRate);
  virtual ~CVinylDemodDecode();
  CVinylDemodDecode(const CVinylDemodDecode&) = delete;
  CVinylDemodDecode& operator=(const CVinylDemodDecode&) = delete;

  virtual void ClearState();
  virtual void SetDeciNumStages(int stages) { decimator_.SetCurrNumStages(stages); }
  virtual void SetWindowedDotProd(const float* real, const float* imag) {
    dotProduct_.SetModulator(real, imag);
  }
  virtual void GetWindowedDotProd(float* real, float* imag) const {
    dotProduct_.GetModulator(real, imag);
  }
  // Save and restore of the signal path's running state: the resampler, the
  // stereo decimator, the frame ring and the timing peak picker. None of them
  // allocates.
  virtual float GetResamplerPhase() const { return resampler_.GetPhase(); }
  virtual void SetResamplerPhase(float phase) { resampler_.SetPhase(phase); }
  // The previous and current sample of one channel: 2, or -1 when room < 2.
  virtual int GetResamplerStateL(float* out, int room) const {
    return resampler_.GetStateL(out, room);
  }
  virtual int GetResamplerStateR(float* out, int room) const {
    return resampler_.GetStateR(out, room);
  }
  virtual int SetResamplerStateL(const float* in, int room) {
    return resampler_.SetStateL(in, room);
  }
  virtual int SetResamplerStateR(const float* in, int room) {
    return resampler_.SetStateR(in, room);
  }
  // GetDeciStateLen values: the left and right branch-0 sections, the left and
  // right branch-1 sections, the left and right held samples, the phase
  // counter.
  virtual void GetDeciState(double* state) const;
  virtual void SetDeciState(const double* state);
  virtual int GetDeciStateLen() const {
    return (decimator_.GetState0Len() + decimator_.GetState1Len()) * 2 + 3;
  }
  // The frame ring, oldest sample first: min(count, its length) samples out;
  // in, -1 unless length is the ring's length.
  virtual int GetWindowStateLeng() const { return frameRing_.GetStateLen(); }
  virtual void GetWindowBuffState(float* left, float* right, int count) const {
    frameRing_.GetState(left, right, count, 0);
  }
  virtual int SetWindowBuffState(const float* left, const float* right, int length) {
    return frameRing_.SetState(left, right, length);
  }
  // The peak picker's power samples (power samples per frame) and fill index.
  virtual void GetBinSamps(double* samples, int& fillIndex) const {
    peakPicker_.GetPowerSamps(samples, fillIndex);
  }
  virtual void SetBinSamps(const double* samples, int fillIndex) {
    peakPicker_.SetPowerSamps(samples, fillIndex);
  }
  virtual int GetDemodState() const { return state_; }
  virtual void SetDemodState(int state) { state_ = state; }
  // 0, or -1 when `hops` hops of `samplesPerHop` cannot cover the n samples
  // (then nothing is written). One words/errors/positions entry per hop
  // processed (entries); frames counts the frames decoded; frame f's symbols go
  // to symbolI/symbolQ from f x (special-bin count), as far as symbolCapacity
  // allows.
  virtual int DemodSignalAndDecode(const float* left, const float* right, int n,
                                   const double* speeds, const int32_t* spreads, int hops,
                                   int samplesPerHop, int powerSpacing, double* symbolI,
                                   double* symbolQ, int symbolCapacity, int& frames,
                                   int32_t* words, double* errors, double* positions,
                                   int& entries, double sampleRate);
  virtual float GetPositionVal() const { return static_cast<float>(position_); }
  virtual void SetMaxErrMetric(double limit, int index) {
    if (index == 0 || index == 1) errorLimits_[index] = limit;
  }
  virtual double GetDecodeErrorMetric() const { return smoothedError_; }
  virtual int GetNumSpecialBins() const { return specialBinCount_; }
  // At most kMaxSpecialBins; a longer list keeps its first kMaxSpecialBins.
  virtual void SetSpecialBins(int count, const int32_t* bins);
  virtual void SetTCMRelaxPeriod(int relax) { relax_ = relax; }
  // 8 or 16 with 3 or 4 state bits; anything else leaves no decoder.
  virtual void SetTCMConstellationAndStateSize(int constellation, int stateBits);
  virtual void SetTCMBitWidth(int bits) { wordBits_ = bits; }
  virtual bool IsBitReversed() const { return bitReversed_; }
  virtual void SetBitReversed(bool on) { bitReversed_ = on; }
  virtual bool IsBitXOR() const { return bitXor_; }
  virtual void SetBitXOR(bool on) { bitXor_ = on; }
  virtual void SetParityCheck(bool on) { parityCheck_ = on; }
  virtual void SetTargetFFTSize(int size);
  virtual double GetMinResampRatio() const { return minRatio_; }
  virtual double GetMaxResampRatio() const { return maxRatio_; }
  virtual void SetMinMaxResampRatio(double lo, double hi) {
    minRatio_ = lo;
    maxRatio_ = hi;
  }
  virtual void bit_deinterleave(const uint32_t* in, uint32_t* out, int count, int width) const;
  virtual void bit_reverse(const uint32_t* in, uint32_t* out, int count, int width) const;
  virtual void bit_parity_check(const uint32_t* in, uint32_t* out, int count, int width) const;

 private:
  // Decodes the frame whose carrier power peaked last; true when it set the
  // position.
  bool DecodeFrame(bool forward, double* symbolI, double* symbolQ, int symbolCapacity,
                   int frames, int32_t& word, double& error);
  void SetPositionFromWord(uint32_t word, bool forward);

  float fftReal_[kFftSize];
  float fftImag_[kFftSize];
  CZinvStereo frameRing_;
  CWindowedDotProd dotProduct_;
  CBinPhaseBump peakPicker_;
  // Every code the generations use, made once.
  C8PSKTCM psk3_{3};
  C8PSKTCM psk4_{4};
  C16QAMTCM qam3_{3};
  C16QAMTCM qam4_{4};
  C8PSKTCM* psk_ = nullptr;
  C16QAMTCM* qam_ = nullptr;
  CStereoLinTerp resampler_;
  CHalfBandDecimatorStereo<float, 2, 2> decimator_{1};
  CHalfBandDecimator<float, 2, 2> timingDecimator_{1};
  CThreePointMedian<int32_t> wordMedian_;
  float window_[kFftSize];
  double minRatio_;
  double maxRatio_;
  int fftSize_ = kFftSize;
  int maxChunk_;
  int frameSize_;
  int constellation_ = 0;
  int stateBits_ = 0;
  int relax_;
  int wordBits_;
  int resamplerCapacity_;
  int state_ = 0;
  double position_ = -1.0;
  double smoothedError_ = -1.0;
  double peakPower_[2] = {0.0, 0.0};
  int32_t peakIndex_[2] = {0, 0};
  double fraction_[2] = {0.0, 0.0};
  double positionStep_;
  int ringLag_ = 0;
  int powerSamplesPerFrame_;
  uint32_t finalSurvivors_[16];
  double finalMetrics_[16];
  float* resampledL_;
  float* resampledR_;
  double errorLimits_[2] = {0.2, 1.0};
  int32_t specialBins_[kMaxSpecialBins];
  int specialBinCount_ = 0;
  bool bitReversed_ = false;
  bool parityCheck_ = false;
  bool bitXor_ = false;
  double sampleRate_;
  kova::platform::SplitComplexFft fft_{kFftSize};
};
