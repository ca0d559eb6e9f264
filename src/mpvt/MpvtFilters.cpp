/*
 * Runs sample blocks through a stereo delay ring, a linear resampler and a shelf built on one
 * allpass, and computes a rational arctangent. The ring, the resampler and the shelf carry state
 * from call to call, so the blocks of a stream must pass through the same object in order. The
 * arctangent keeps no state of its own: its constants are shared, and a counter under a lock
 * decides when they are filled in.
 */
#include "mpvt/MpvtFilters.h"

// ---- CZinvStereo ----
CZinvStereo::CZinvStereo(int length, const float* initialLeft, const float* initialRight,
                         int capacity)
    : length_(std::max(length, 1)), capacity_(std::max(length_, capacity)) {
  left_ = new float[capacity_]();
  right_ = new float[capacity_]();
  // An initial array must hold length_ samples. Its first sample counts as the oldest, because
  // index_ starts at 0.
  if (initialLeft != nullptr) std::memcpy(left_, initialLeft, sizeof(float) * length_);
  if (initialRight != nullptr) std::memcpy(right_, initialRight, sizeof(float) * length_);
}

CZinvStereo::~CZinvStereo() {
  delete[] left_;
  delete[] right_;
}

void CZinvStereo::SetStateIndex(int index) {
  index_ = ((index % length_) + length_) % length_;
}

// index_ is both the next slot to write and the oldest sample, so the copy runs from old to new
// and wraps. With length 8, index_ 6 and offset 3 it starts at slot 1; the second modulo handles
// negative offsets.
void CZinvStereo::GetState(float* left, float* right, int count, int offset) const {
  const int n = std::min(count, length_);
  int p = ((index_ + offset) % length_ + length_) % length_;
  for (int i = 0; i < n; ++i) {
    left[i] = left_[p];
    right[i] = right_[p];
    if (++p == length_) p = 0;
  }
}

int CZinvStereo::SetState(const float* left, const float* right, int length) {
  if (length != length_) return -1;
  std::memcpy(left_, left, sizeof(float) * length_);
  std::memcpy(right_, right, sizeof(float) * length_);
  index_ = 0;
  return 0;
}

void CZinvStereo::ClearState() {
  std::fill(left_, left_ + capacity_, 0.0f);
  std::fill(right_, right_ + capacity_, 0.0f);
}

void CZinvStereo::DelayIt(const float* inL, const float* inR, float* outL, float* outR, int n) {
  for (int i = 0; i < n; ++i) {
    // Both inputs are read before anything is written, since the output may be the same array.
    const float l = inL[i];
    const float r = inR[i];
    outL[i] = left_[index_];
    outR[i] = right_[index_];
    left_[index_] = l;
    right_[index_] = r;
    if (++index_ == length_) index_ = 0;
  }
}

void CZinvStereo::StoreIt(const float* left, const float* right, int n) {
  for (int i = 0; i < n; ++i) {
    left_[index_] = left[i];
    right_[index_] = right[i];
    if (++index_ == length_) index_ = 0;
  }
}

bool CZinvStereo::Reset(int length) {
  // The check comes before any change, so a refused length leaves the ring and its contents as
  // they were.
  if (length < 1 || length > capacity_) return false;
  length_ = length;
  index_ = 0;
  ClearState();
  return true;
}

// ---- CStereoLinTerp ----
void CStereoLinTerp::ResampleBuff(const float* inL, const float* inR, float* outL, float* outR,
                                  int& consumed, int& produced, double step) {
  const int available = consumed;
  const int room = produced;
  int in = 0;
  int out = 0;
  // phase_ is the read position between prev (0) and cur (1). Each whole unit loads one input; if
  // the block runs out first, the remaining phase waits for the next call.
  auto advance = [&]() {
    while (phase_ >= 1.0f && in < available) {
      prevL_ = curL_;
      curL_ = inL[in];
      prevR_ = curR_;
      curR_ = inR[in];
      ++in;
      phase_ -= 1.0f;
    }
  };
  advance();
  // With step 1.5 and phase 0 the first output is prev. The phase becomes 1.5, one input is
  // loaded, 0.5 remains, and the next output lies midway. The loop ends once the input is used up,
  // even if the held pair could still give an output.
  while (out < room && in < available) {
    outL[out] = prevL_ + (curL_ - prevL_) * phase_;
    outR[out] = prevR_ + (curR_ - prevR_) * phase_;
    ++out;
    phase_ = static_cast<float>(phase_ + step);
    advance();
  }
  consumed = in;
  produced = out;
}

int CStereoLinTerp::GetStateL(float* out, int room) const {
  if (room < 2) return -1;
  out[0] = prevL_;
  out[1] = curL_;
  return 2;
}

int CStereoLinTerp::GetStateR(float* out, int room) const {
  if (room < 2) return -1;
  out[0] = prevR_;
  out[1] = curR_;
  return 2;
}

int CStereoLinTerp::SetStateL(const float* in, int room) {
  if (room < 2) return -1;
  prevL_ = in[0];
  curL_ = in[1];
  return 2;
}

int CStereoLinTerp::SetStateR(const float* in, int room) {
  if (room < 2) return -1;
  prevR_ = in[0];
  curR_ = in[1];
  return 2;
}

void CStereoLinTerp::ClearState() {
  prevL_ = curL_ = prevR_ = curR_ = phase_ = 0.0f;
}

// Counts the inputs that n outputs move past, including the phase already built up: n = 64, step
// 1.5 and phase 0.5 give 96.
int CStereoLinTerp::NumSampsRequired(int n, double step) const {
  return static_cast<int>(std::floor(n * step + phase_));
}

// ---- CBJShelfEQ ----
CBJShelfEQ::CBJShelfEQ(bool highShelf) : high_(highShelf) {
  const double t = std::tan(0.007123792865282971);
  a_ = static_cast<float>((t - 1.0) / (t + 1.0));
}

// The cutoff must lie below half the sample rate, where the tangent has its pole. At a quarter of
// the rate t is 1 and a_ is 0; lower cutoffs bring a_ towards -1.
void CBJShelfEQ::UpdateTapweight(double cutoffHz, double sampleRate) {
  const double t = std::tan(M_PI * cutoffHz / sampleRate);
  a_ = static_cast<float>((t - 1.0) / (t + 1.0));
}

void CBJShelfEQ::ProcessBuffer(const float* in, float* out, int n) {
  for (int i = 0; i < n; ++i) {
    const float x = in[i];
    // The allpass passes DC unchanged and inverts the highest frequency, so x + ap holds the lows
    // and x - ap the highs. g_ scales the lows, or the highs once ap is negated; a gain of 1
    // returns x.
    const float v = x - a_ * z_;
    float ap = a_ * v + z_;
    // The tiny offset keeps the state from decaying into slow denormal numbers during silence.
    z_ = v + 1e-16f;
    if (high_) ap = -ap;
    out[i] = 0.5f * ((x - ap) + g_ * (ap + x));
  }
}

void CBJShelfEQ::ProcessStereo(CBJShelfEQ& left, CBJShelfEQ& right, float* l, float* r, int n) {
  float zl = left.z_, zr = right.z_;
  const float al = left.a_, ar = right.a_, gl = left.g_, gr = right.g_;
  const float sl = left.high_ ? -1.0f : 1.0f, sr = right.high_ ? -1.0f : 1.0f;
  for (int i = 0; i < n; ++i) {
    const float xl = l[i];
    const float xr = r[i];
    const float vl = xl - al * zl;
    const float vr = xr - ar * zr;
    const float apl = sl * (al * vl + zl);
    const float apr = sr * (ar * vr + zr);
    zl = vl + 1e-16f;
    zr = vr + 1e-16f;
    l[i] = 0.5f * ((xl - apl) + gl * (apl + xl));
    r[i] = 0.5f * ((xr - apr) + gr * (apr + xr));
  }
  left.z_ = zl;
  right.z_ = zr;
}

// ---- CMyArcTanApprox ----
namespace {

struct ArcTanConstants {
  double b = 0, k = 0, b0 = 0, k0 = 0, halfPi = 0;
  int count = 0;
};

ArcTanConstants& ArcTan() {
  static ArcTanConstants constants;
  return constants;
}

std::mutex& ArcTanLock() {
  static std::mutex lock;
  return lock;
}

constexpr double kArcTanC1 = 0.999999020228907;
constexpr double kArcTanC2 = 0.257977658811405;
constexpr double kArcTanC3 = 0.59120450521312;

}  // namespace

CMyArcTanApprox::CMyArcTanApprox() {
  std::lock_guard<std::mutex> hold(ArcTanLock());
  ArcTanConstants& c = ArcTan();
  // Refilling happens only while no other object exists, so approx_arctan can read the constants
  // without the lock.
  if (c.count++ == 0) {
    c.b = M_PI / 6.0;
    c.k = std::tan(M_PI / 6.0);
    c.b0 = M_PI / 12.0;
    c.k0 = std::tan(M_PI / 12.0);
    c.halfPi = 1.5707963267948948;
  }
}

CMyArcTanApprox::~CMyArcTanApprox() {
  std::lock_guard<std::mutex> hold(ArcTanLock());
  ArcTanConstants& c = ArcTan();
  if (c.count > 0) --c.count;
}

// Folds the argument to at most tan(15 degrees) in size, where the rational formula is used, then
// undoes the folds in reverse order. For x = 2: y is 0.5, then about -0.060; adding pi/6 gives
// 0.4636, and pi/2 minus that gives 1.1071.
double CMyArcTanApprox::approx_arctan(double x) const {
  const ArcTanConstants& c = ArcTan();
  double y = std::fabs(x);
  bool inverted = false;
  bool offset = false;
  if (y > 1.0) {
    y = 1.0 / y;
    inverted = true;
  }
  if (y > c.k0) {
    y = (y - c.k) / (c.k * y + 1.0);
    offset = true;
  }
  const double z = y * y;
  double r = y * (kArcTanC1 + kArcTanC2 * z) / (1.0 + kArcTanC3 * z);
  if (offset) r += c.b;
  if (inverted) r = c.halfPi - r;
  return x >= 0.0 ? r : -r;
}
