// The carrier tracker of the MPVT decoder: the timecode's left and right
// channels carry a pilot in quadrature, so left + j right is one rotating
// phasor whose frequency is the platter's speed and whose sense is its
// direction. Every hop the tracker takes a 256-point complex FFT of the
// decimated, high-passed input, finds the strongest bin, refines it to a
// fraction of a bin and scales it to a speed, with a confidence from the
// signal's power.
//
// Threads: a tracker belongs to the thread that runs its MPVT context (the
// audio thread once processing starts). Reconfiguring allocates nothing; only
// construction does. The ready flag is the tracker's own guard against being
// run while it is reconfigured on the same thread; it is not a lock.
#pragma once

#include <cstdint>
#include <memory>

#include "mpvt/MpvtFilters.h"
#include "platform/Fft.h"

// The sliding 256-sample stereo window and its FFT every `hop` samples.
class CPeriodogram {
 public:
  CPeriodogram();
  virtual ~CPeriodogram();
  CPeriodogram(const CPeriodogram&) = delete;
  CPeriodogram& operator=(const CPeriodogram&) = delete;

  // count: in, samples available; out, samples consumed. length: in, room of
  // the output arrays; out, values written (0 when no hop completed).
  virtual void AnalyzeBuffer(const float* left, const float* right, float* outReal,
                             float* outImag, int& count, int& length, int hop, bool compute);
  virtual void ClearAnalState();
  virtual void SetAnalState(const float* left, const float* right);
  // Oldest sample first.
  virtual void GetAnalState(float* left, float* right) const;
  virtual int GetAnalPhase() const { return hopCounter_; }
  virtual void SetAnalPhase(int phase) { hopCounter_ = phase; }
  virtual int FFTProc();

  static constexpr int kSize = 256;

 private:
  // The FFT of the rings, oldest sample first, into out.
  void Transform(float* outReal, float* outImag);

  int size_ = kSize;
  int mask_ = kSize - 1;
  int writeIndex_ = 0;
  int hopCounter_ = 0;
  float ringL_[kSize];
  float ringR_[kSize];
  float workReal_[kSize];
  float workImag_[kSize];
  kova::platform::SplitComplexFft fft_{kSize};
};

// Fractional peak offsets from three neighbouring FFT values.
class CBinTerp {
 public:
  virtual ~CBinTerp() = default;
  virtual double Algorithm3(double kr, double ki, double lr, double li, double rr, double ri) const;
  virtual double Algorithm5(double kr, double ki, double lr, double li, double rr, double ri) const;
  virtual double Algorithm4(double kr, double ki, double lr, double li, double rr, double ri) const;
  // q = a / b; 0 when b is 0.
  virtual void ComplexDivide(double ar, double ai, double br, double bi, double& qr,
                             double& qi) const;

 private:
  void Deltas(double kr, double ki, double lr, double li, double rr, double ri, double& d1,
              double& d2) const;
};

class CFFTFreqTerp {
 public:
  CFFTFreqTerp();
  virtual ~CFFTFreqTerp() = default;

  // One step of the periodogram; when it completes a hop (length 256 on
  // return), the peak's frequency in signed bins, the total power and the
  // peak's power (both scaled by 1/65536), the current bin (0..255) and the
  // bin median's spread.
  virtual void AnalyzeBuffer(const float* left, const float* right, int& count, int& length,
                             int hop, double& frequency, double& power, double& peak,
                             bool compute, int& bin, int& spread);
  virtual void ClearState();
  virtual void ClearMediFiltState();
  // 3 or 5; other lengths change nothing.
  virtual void SetMedFiltLeng(int length);
  virtual void SetWinTick(int count) { warmUp_ = count; }
  virtual void UseBinMedFilt(bool on) { useBinMedian_ = on; }
  virtual void SetAnalState(const float* left, const float* right) {
    periodogram_.SetAnalState(left, right);
  }
  virtual void GetAnalState(float* left, float* right) const {
    periodogram_.GetAnalState(left, right);
  }
  virtual int GetAnalPhase() const { return periodogram_.GetAnalPhase(); }
  virtual void SetAnalPhase(int phase) { periodogram_.SetAnalPhase(phase); }
  // The previous FFT (flag 0) or the one before it (flag not 0), 256 values
  // each.
  virtual void GetPrevFFT(float* real, float* imag, int flag) const;
  virtual void SetPrevFFT(const float* real, const float* imag, int flag);
  // The bin median's delay line, newest first (3 or 5 values, its length).
  virtual void SetMedFiltState(const int32_t* values) { binMedian_->SetState(values); }
  virtual void GetMedFiltState(int32_t* values) const { binMedian_->GetState(values); }

  static constexpr int kSize = 256;
  static constexpr int kWarmUpHops = 5;

 private:
  // The slot of the previous FFT (flag 0) or the one before it.
  int HistorySlot(int flag) const { return (current_ + (flag == 0 ? 2 : 1)) % 3; }

  float power_[kSize];
  float powerScale_ = 1.0f / (256.0f * 256.0f);
  // The current FFT, the previous one and the one before it; the history
  // moves by turning the three slots, not by copying.
  float fftReal_[3][kSize];
  float fftImag_[3][kSize];
  int current_ = 0;
  CPeriodogram periodogram_;
  CBinTerp binTerp_;
  // Both lengths are made once so that a change of length allocates nothing.
  CThreePointMedian<int32_t> binMedian3_;
  CFivePointMedian<int32_t> binMedian5_;
  CAbstractMedianFilter<int32_t>* binMedian_ = &binMedian5_;
  int binMedianLength_ = 5;
  int warmUp_ = 0;
  bool useBinMedian_ = true;
};

class CVinylFreqTrack {
 public:
  CVinylFreqTrack(double sampleRate, int hopSize, int maxStages, bool binMedian,
                  double freqScaler);
  virtual ~CVinylFreqTrack() = default;
  CVinylFreqTrack(const CVinylFreqTrack&) = delete;
  CVinylFreqTrack& operator=(const CVinylFreqTrack&) = delete;

  // Overwrites left and right with the decimated, filtered signal and writes
  // one speed, confidence and bin spread per completed hop; the arrays must
  // hold every hop the block can complete.
  virtual void ProcessFloatBuffer(float* left, float* right, int n, double* speeds,
                                  double* confidences, int32_t* spreads, int& hopCount,
                                  double sampleRate);
  virtual void SetSensitivity(double sensitivity) { sensitivity_ = sensitivity; }
  virtual void SetPowerThreshold(double decibels) { powerThreshold_ = decibels; }
  virtual void SetLoShelfGain(double gain);
  virtual void SetLoShelfCutoff(double hz);
  virtual void ClearState();
  virtual int GetHopSize() const { return hopSize_; }
  virtual void SetHopSize(int hop) { hopSize_ = hop; }
  virtual int GetDecimationStages() const { return stages_; }
  virtual void SetDecimationStagesHopSizeFiltLengUseMedi(int stages, int hop, int medianLength,
                                                        bool binMedian);
  virtual int GetCurrBin() const { return currentBin_; }
  virtual void SetCurrBin(int bin) { currentBin_ = bin; }
  virtual double GetFreqScaler() const { return freqScaler_; }
  virtual void SetFreqScaler(double scaler) { freqScaler_ = scaler; }

  // Save and restore of the running state, so that a decoder can be put back
  // where it was. None of them allocates.
  // The periodogram's rings, 256 values each, oldest first.
  virtual void SetAnalState(const float* left, const float* right) {
    interpolator_.SetAnalState(left, right);
  }
  virtual void GetAnalState(float* left, float* right) const {
    interpolator_.GetAnalState(left, right);
  }
  virtual int GetAnalPhase() const { return interpolator_.GetAnalPhase(); }
  virtual void SetAnalPhase(int phase) { interpolator_.SetAnalPhase(phase); }
  virtual void GetPrevFFT(float* real, float* imag, int flag) const {
    interpolator_.GetPrevFFT(real, imag, flag);
  }
  virtual void SetPrevFFT(const float* real, const float* imag, int flag) {
    interpolator_.SetPrevFFT(real, imag, flag);
  }
  // The bin median's delay line (3 or 5 values, the median length in use).
  virtual void SetMedFiltFreqState(const int32_t* values) { interpolator_.SetMedFiltState(values); }
  virtual void GetMedFiltFreqState(int32_t* values) const { interpolator_.GetMedFiltState(values); }
  // The power median's delay line (3 or 5 values).
  virtual void SetMedFiltPowState(const double* values) { powerMedian_->SetState(values); }
  virtual void GetMedFiltPowState(double* values) const { powerMedian_->GetState(values); }
  virtual void SetEQStateL(float z) { shelfL_.SetState(z); }
  virtual void SetEQStateR(float z) { shelfR_.SetState(z); }
  virtual float GetEQStateL() const { return shelfL_.GetState(); }
  virtual float GetEQStateR() const { return shelfR_.GetState(); }
  // The decimator's state of each channel, GetDeciStateSize values: per stage
  // in use its branch-0 sections, its branch-1 sections and its held sample,
  // then the phase counter.
  virtual void SetDeciState(const double* left, const double* right);
  virtual void GetDeciState(double* left, double* right) const;
  virtual int GetDeciStateSize() const;

  // The share of a hop's power its strongest bin must hold for the hop to
  // count as a carrier: noise spreads its power over the whole spectrum.
  static constexpr double kMinPeakShare = 0.1;

 private:
  CHalfBandDecimatorStereo<float, 2, 2> decimator_;
  CFFTFreqTerp interpolator_;
  CThreePointMedian<double> powerMedian3_;
  CFivePointMedian<double> powerMedian5_;
  CAbstractMedianFilter<double>* powerMedian_ = &powerMedian5_;
  CBJShelfEQ shelfL_{false};
  CBJShelfEQ shelfR_{false};
  CMyArcTanApprox arcTan_;
  int fftSize_ = 256;
  int hopSize_;
  int currentBin_ = 0;
  int stages_;
  double powerThreshold_ = 0.0;
  double invPi_ = 0.318309886183791;
  double freqScaler_;
  double sensitivity_ = 10.0;
  bool ready_ = false;
  double sampleRate_;
  int maxStages_;
};
