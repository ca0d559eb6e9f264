// The small signal-processing pieces the MPVT timecode decoder is built from:
// shared Hann windows, polyphase half-band decimators, three- and five-point
// medians, a stereo delay ring, a linear-interpolating stereo resampler, a
// first-order low-shelf filter and a rational arctangent.
//
// Threads: every object belongs to the thread that runs its decoder (the audio
// thread once processing starts); none locks. Processing calls allocate
// nothing. The shared Hann windows and arctangent constants are made when the
// first object of their kind is constructed (never on the audio thread).
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <mutex>

// ---- Hann windows, one shared array per length ----
template <typename T, int N>
class CHanning {
 public:
  CHanning() {
    std::lock_guard<std::mutex> hold(Lock());
    if (Count()++ == 0) {
      Window() = new T[N];
      for (int i = 0; i < N; ++i) {
        const float x = static_cast<float>(2.0 * M_PI * static_cast<double>(static_cast<float>(i)) /
                                           static_cast<double>(static_cast<float>(N)));
        Window()[i] = static_cast<T>(0.5 * (1.0 - std::cos(x)));
      }
    }
  }
  virtual ~CHanning() {
    std::lock_guard<std::mutex> hold(Lock());
    if (--Count() == 0) {
      delete[] Window();
      Window() = nullptr;
    }
  }
  CHanning(const CHanning&) = delete;
  CHanning& operator=(const CHanning&) = delete;

  virtual const T* GetWindow() const { return Window(); }
  virtual int GetWindowLeng() const { return N; }

 private:
  static T*& Window() {
    static T* window = nullptr;
    return window;
  }
  static int& Count() {
    static int count = 0;
    return count;
  }
  static std::mutex& Lock() {
    static std::mutex lock;
    return lock;
  }
};

// ---- Half-band decimators ----
// Coefficients of the two allpass branches.
inline constexpr double kHalfBandBranch0[2] = {0.216940906255, 0.918076321803};
inline constexpr double kHalfBandBranch1[2] = {0.620488245554, 0.992832812075};

// One allpass branch of K sections in the nested form the decimators use.
template <int K>
inline double HalfBandBranch(const double* c, double* z, double x) {
  double v = x + c[0] * z[0];
  const double y = z[0] - c[0] * v;
  for (int k = 1; k < K; ++k) {
    v = v + c[k] * z[k];
    z[k - 1] = z[k] - c[k] * v;
  }
  z[K - 1] = v;
  return y;
}

// Stage s turns every 2^(s+1) inputs into one output; the phase follows from
// block to block.
template <typename T, int K0, int K1>
class CHalfBandDecimator {
 public:
  explicit CHalfBandDecimator(int maxStages) : maxStages_(std::max(maxStages, 0)) {
    for (int k = 0; k < K0; ++k) c0_[k] = kHalfBandBranch0[k % 2];
    for (int k = 0; k < K1; ++k) c1_[k] = kHalfBandBranch1[k % 2];
    const int n = std::max(maxStages_, 1);
    z0_ = new double[static_cast<size_t>(n) * K0];
    z1_ = new double[static_cast<size_t>(n) * K1];
    held_ = new double[n];
    stages_ = maxStages_;
    mask_ = (1 << stages_) - 1;
    ClearState();
  }
  virtual ~CHalfBandDecimator() {
    delete[] z0_;
    delete[] z1_;
    delete[] held_;
  }
  CHalfBandDecimator(const CHalfBandDecimator&) = delete;
  CHalfBandDecimator& operator=(const CHalfBandDecimator&) = delete;

  // in and out may be the same array.
  virtual void HalfBandDecimate(const T* in, T* out, int n, int& produced) {
    int o = 0;
    for (int i = 0; i < n; ++i) {
      double v = static_cast<double>(in[i]);
      int s = 0;
      for (;;) {
        if (s == stages_) {
          out[o++] = static_cast<T>(v);
          counter_ = (counter_ + 1) & mask_;
          break;
        }
        if (((counter_ >> s) & 1) == 0) {
          held_[s] = v;
          counter_ = (counter_ + 1) & mask_;
          break;
        }
        v = 0.5 * (HalfBandBranch<K0>(c0_, z0_ + s * K0, v) +
                   HalfBandBranch<K1>(c1_, z1_ + s * K1, held_[s]));
        ++s;
      }
    }
    produced = o;
  }
  virtual void ClearState() {
    std::fill(z0_, z0_ + std::max(maxStages_, 1) * K0, 0.0);
    std::fill(z1_, z1_ + std::max(maxStages_, 1) * K1, 0.0);
    std::fill(held_, held_ + std::max(maxStages_, 1), 0.0);
    counter_ = 0;
  }
  virtual int GetCurrNumStages() const { return stages_; }
  virtual void SetCurrNumStages(int stages) {
    if (stages < 0 || stages > maxStages_) return;
    stages_ = stages;
    mask_ = (1 << stages_) - 1;
  }
  // One stage's section states of branch 0 (K0 values) or branch 1 (K1
  // values); a stage outside the decimator is left alone.
  virtual void SetState0(int stage, const double* states) {
    if (HasStage(stage)) std::copy(states, states + K0, z0_ + stage * K0);
  }
  virtual void SetState1(int stage, const double* states) {
    if (HasStage(stage)) std::copy(states, states + K1, z1_ + stage * K1);
  }
  virtual void GetState0(int stage, double* states) const {
    if (HasStage(stage)) std::copy(z0_ + stage * K0, z0_ + (stage + 1) * K0, states);
  }
  virtual void GetState1(int stage, double* states) const {
    if (HasStage(stage)) std::copy(z1_ + stage * K1, z1_ + (stage + 1) * K1, states);
  }
  virtual int GetState0Len() const { return K0; }
  virtual int GetState1Len() const { return K1; }
  virtual double GetZinv(int stage) const {
    return stage >= 0 && stage < maxStages_ ? held_[stage] : 0.0;
  }
  virtual void SetZinv(int stage, double value) {
    if (stage >= 0 && stage < maxStages_) held_[stage] = value;
  }
  virtual int GetToggled() const { return counter_; }
  virtual void SetToggled(int counter) { counter_ = counter & mask_; }

 private:
  bool HasStage(int stage) const { return stage >= 0 && stage < maxStages_; }

  int stages_ = 0;
  int maxStages_;
  double c0_[K0];
  double c1_[K1];
  double* z0_;
  double* z1_;
  double* held_;
  int counter_ = 0;
  int mask_ = 0;
};

// Both channels with one shared phase counter.
template <typename T, int K0, int K1>
class CHalfBandDecimatorStereo {
 public:
  explicit CHalfBandDecimatorStereo(int maxStages) : left_(maxStages), right_(maxStages) {}
  virtual ~CHalfBandDecimatorStereo() = default;

  virtual void HalfBandDecimate(const T* inL, const T* inR, T* outL, T* outR, int n,
                                int& produced) {
    // The two channels run the same counter sequence from the same start, so
    // running them one after the other keeps them in step.
    const int counter = left_.GetToggled();
    int producedR = 0;
    left_.HalfBandDecimate(inL, outL, n, produced);
    right_.SetToggled(counter);
    right_.HalfBandDecimate(inR, outR, n, producedR);
  }
  virtual void ClearState() {
    left_.ClearState();
    right_.ClearState();
  }
  virtual int GetCurrNumStages() const { return left_.GetCurrNumStages(); }
  virtual void SetCurrNumStages(int stages) {
    left_.SetCurrNumStages(stages);
    right_.SetCurrNumStages(stages);
  }
  virtual void SetState0(int stage, const double* left, const double* right) {
    left_.SetState0(stage, left);
    right_.SetState0(stage, right);
  }
  virtual void SetState1(int stage, const double* left, const double* right) {
    left_.SetState1(stage, left);
    right_.SetState1(stage, right);
  }
  virtual void GetState0(int stage, double* left, double* right) const {
    left_.GetState0(stage, left);
    right_.GetState0(stage, right);
  }
  virtual void GetState1(int stage, double* left, double* right) const {
    left_.GetState1(stage, left);
    right_.GetState1(stage, right);
  }
  virtual int GetState0Len() const { return K0; }
  virtual int GetState1Len() const { return K1; }
  virtual double GetZinvL(int stage) const { return left_.GetZinv(stage); }
  virtual double GetZinvR(int stage) const { return right_.GetZinv(stage); }
  virtual void SetZinv(int stage, double left, double right) {
    left_.SetZinv(stage, left);
    right_.SetZinv(stage, right);
  }
  virtual int GetToggled() const { return left_.GetToggled(); }
  virtual void SetToggled(int counter) {
    left_.SetToggled(counter);
    right_.SetToggled(counter);
  }

 private:
  CHalfBandDecimator<T, K0, K1> left_;
  CHalfBandDecimator<T, K0, K1> right_;
};

// ---- Median filters ----
template <typename T>
class CAbstractMedianFilter {
 public:
  virtual ~CAbstractMedianFilter() = default;
  // Shifts each input into the delay line and writes the line's median (and,
  // when spread is given, its largest minus smallest value). in may be out.
  virtual void FilterBuff(const T* in, T* out, T* spread, int n) = 0;
  virtual void SetState(const T*) {}
  virtual void GetState(T*) const {}
  virtual void ClearState() {}
  virtual int GetStateLen() const { return 0; }
};

template <typename T>
class CThreePointMedian : public CAbstractMedianFilter<T> {
 public:
  CThreePointMedian() { ClearState(); }
  void FilterBuff(const T* in, T* out, T* spread, int n) override {
    for (int i = 0; i < n; ++i) {
      line_[2] = line_[1];
      line_[1] = line_[0];
      line_[0] = in[i];
      if (fill_ < 3) ++fill_;
      const T lo = std::min(line_[0], std::min(line_[1], line_[2]));
      const T hi = GetMax();
      out[i] = std::max(std::min(line_[0], line_[1]), std::min(std::max(line_[0], line_[1]), line_[2]));
      if (spread != nullptr) spread[i] = hi - lo;
    }
  }
  void SetState(const T* values) override { std::copy(values, values + 3, line_); }
  void GetState(T* values) const override { std::copy(line_, line_ + 3, values); }
  void ClearState() override {
    std::fill(line_, line_ + 3, T(0));
    fill_ = 0;
  }
  int GetStateLen() const override { return 3; }
  virtual T GetMax() const { return std::max(line_[0], std::max(line_[1], line_[2])); }
  virtual int GetNumDelayElems() const { return fill_; }

 private:
  T line_[3];  // newest first
  int fill_ = 0;
};

template <typename T>
class CFivePointMedian : public CAbstractMedianFilter<T> {
 public:
  CFivePointMedian() { ClearState(); }
  void FilterBuff(const T* in, T* out, T* spread, int n) override {
    for (int i = 0; i < n; ++i) {
      for (int k = 4; k > 0; --k) line_[k] = line_[k - 1];
      line_[0] = in[i];
      T v[5];
      std::copy(line_, line_ + 5, v);
      // The largest to the end, the smallest of the other four to the front,
      // then the middle of the remaining three.
      int big = 0;
      for (int k = 1; k < 5; ++k) {
        if (v[k] > v[big]) big = k;
      }
      std::swap(v[big], v[4]);
      int small = 0;
      for (int k = 1; k < 4; ++k) {
        if (v[k] < v[small]) small = k;
      }
      std::swap(v[small], v[0]);
      out[i] = std::max(std::min(v[1], v[2]), std::min(std::max(v[1], v[2]), v[3]));
      if (spread != nullptr) spread[i] = v[4] - v[0];
    }
  }
  void SetState(const T* values) override { std::copy(values, values + 5, line_); }
  void GetState(T* values) const override { std::copy(line_, line_ + 5, values); }
  void ClearState() override { std::fill(line_, line_ + 5, T(0)); }
  int GetStateLen() const override { return 5; }

 private:
  T line_[5];  // newest first
};

// ---- Stereo delay ring ----
// The ring is made for `capacity` samples (at least its length) so that a
// generation change can give it another length without allocating.
class CZinvStereo {
 public:
  CZinvStereo(int length, const float* initialLeft, const float* initialRight, int capacity = 0);
  virtual ~CZinvStereo();
  CZinvStereo(const CZinvStereo&) = delete;
  CZinvStereo& operator=(const CZinvStereo&) = delete;

  virtual int GetStateLen() const { return length_; }
  virtual int GetStateIndex() const { return index_; }
  virtual void SetStateIndex(int index);
  // min(count, length) samples of each ring from `offset` past the oldest one.
  virtual void GetState(float* left, float* right, int count, int offset) const;
  // -1 unless length equals the ring's length.
  virtual int SetState(const float* left, const float* right, int length);
  virtual void ClearState();
  // out = the input of exactly one ring length earlier. in may be out.
  virtual void DelayIt(const float* inL, const float* inR, float* outL, float* outR, int n);
  virtual void StoreIt(const float* left, const float* right, int n);
  // Gives the ring a new length (at most its capacity), zero-filled; false when
  // it does not fit.
  bool Reset(int length);

 private:
  float* left_;
  float* right_;
  int length_;
  int capacity_;
  int index_ = 0;
};

// ---- Stereo resamplers ----
class CAbstractStereoResampler {
 public:
  virtual ~CAbstractStereoResampler() = default;
  // consumed: in, the input samples available; out, those used. produced: in,
  // the room of the output arrays; out, the samples written. step: input
  // samples per output sample.
  virtual void ResampleBuff(const float* inL, const float* inR, float* outL, float* outR,
                            int& consumed, int& produced, double step) = 0;
  virtual int GetStateLen() const { return 0; }
  virtual int GetStateL(float*, int) const { return 0; }
  virtual int GetStateR(float*, int) const { return 0; }
  virtual int SetStateL(const float*, int) { return 0; }
  virtual int SetStateR(const float*, int) { return 0; }
  virtual void ClearState() {}
  virtual void SetPhase(float) {}
  virtual float GetPhase() const { return 0.0f; }
  virtual int GetIndex() const { return 0; }
  virtual void SetIndex(int) {}
  virtual int GetUpsampleFactor() const { return 0; }
  virtual int NumSampsRequired(int, double) const { return 0; }
};

class CStereoLinTerp : public CAbstractStereoResampler {
 public:
  void ResampleBuff(const float* inL, const float* inR, float* outL, float* outR, int& consumed,
                    int& produced, double step) override;
  int GetStateLen() const override { return 2; }
  int GetStateL(float* out, int room) const override;
  int GetStateR(float* out, int room) const override;
  int SetStateL(const float* in, int room) override;
  int SetStateR(const float* in, int room) override;
  void ClearState() override;
  void SetPhase(float phase) override { phase_ = phase; }
  float GetPhase() const override { return phase_; }
  int NumSampsRequired(int n, double step) const override;

 private:
  float prevL_ = 0.0f, curL_ = 0.0f, prevR_ = 0.0f, curR_ = 0.0f, phase_ = 0.0f;
};

// ---- First-order shelf ----
class CBJShelfEQ {
 public:
  explicit CBJShelfEQ(bool highShelf);
  virtual ~CBJShelfEQ() = default;
  // in may be out.
  virtual void ProcessBuffer(const float* in, float* out, int n);
  // Both channels in one pass (their filters are independent, so the two
  // recursions overlap); the same result as ProcessBuffer on each in place.
  static void ProcessStereo(CBJShelfEQ& left, CBJShelfEQ& right, float* l, float* r, int n);
  virtual void UpdateTapweight(double cutoffHz, double sampleRate);
  virtual void SetGain(float gain) { g_ = gain; }
  virtual float GetGain() const { return g_; }
  virtual void SetState(float z) { z_ = z; }
  virtual float GetState() const { return z_; }
  virtual float GetTapweight() const { return a_; }
  virtual void SetTapweight(float a) { a_ = a; }

 private:
  float a_;
  float g_ = 1.0f;
  float z_ = 0.0f;
  bool high_;
};

// ---- Rational arctangent ----
class CMyArcTanApprox {
 public:
  CMyArcTanApprox();
  virtual ~CMyArcTanApprox();
  virtual double approx_arctan(double x) const;
};
