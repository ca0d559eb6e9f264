/*
 * Filters audio blocks in place or from one buffer to another with recursive second-order sections
 * that remember their last samples, so a signal's blocks must arrive in order and each channel
 * needs its own history. The cut-off and BPM filters are tuned through atomics: change_frequency
 * leaves a request, and the next process call takes it and computes the coefficients itself, so
 * plain coefficient fields are not written while a block runs. Both process calls take the same
 * request flag, so one request redesigns only the filter whose call comes first. The Bessel bands
 * are fixed tables and need no tuning.
 */
#include "dsp/QZIIRFilters.h"

#include <cmath>
#include <cstring>

#include "dsp/QZEngineFormat.h"

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr float kSampleRate = static_cast<float>(kEngineSampleRate);

// The cut-off filter's sections: two cascaded Butterworth sections give 24 dB
// per octave and -6 dB at the cut-off frequency.
constexpr float kCutOffQ = 0.70710677f;

// The Chebyshev stages' gains are not normalised; the cascade's pass-band gain of
// about 6.5 is nearly cancelled by this final factor.
constexpr float kChebyshevScale = 0.1666667f;

}  // namespace

// ---------------------------------------------------------------------------
// Biquad

Biquad::Biquad() {
  // Makes a0 non-zero (about 1.12 here) before process can divide by it. Type 4 ignores the 6 dB.
  calcCoeffs(1700.0f, 6.0f, 1.0f, 4);
}

// Stores the coefficients undivided by a0 and leaves the history alone, so a running filter can be
// retuned between blocks. Needs a non-zero q and a frequency between 0 and half the sample rate,
// where sinw and so alpha stay positive. An unknown type keeps the previous coefficients.
void Biquad::calcCoeffs(float frequency, float gainDb, float q, int type) {
  const float w0 = 2.0f * static_cast<float>(kPi) * frequency / kSampleRate;
  const float cosw = std::cos(w0);
  const float sinw = std::sin(w0);
  const float alpha = sinw / (2.0f * q);
  // A is the square root of the wanted gain, because the equaliser designs apply it twice: +6 dB
  // gives A = 1.41 and a gain of A * A, about 2. Types 1 to 6 do not use it.
  const float A = std::pow(10.0f, gainDb / 40.0f);
  const float sqrtA2alpha = 2.0f * std::sqrt(A) * alpha;

  switch (type) {
    case 1:  // low-pass
      b0 = (1.0f - cosw) / 2.0f;
      b1 = 1.0f - cosw;
      b2 = (1.0f - cosw) / 2.0f;
      a0 = 1.0f + alpha;
      a1 = -2.0f * cosw;
      a2 = 1.0f - alpha;
      break;
    case 2:  // high-pass
      // The three b values sum to 0, so a constant offset is removed completely.
      b0 = (1.0f + cosw) / 2.0f;
      b1 = -(1.0f + cosw);
      b2 = (1.0f + cosw) / 2.0f;
      a0 = 1.0f + alpha;
      a1 = -2.0f * cosw;
      a2 = 1.0f - alpha;
      break;
    case 3:  // band-pass, constant skirt gain (peak gain = Q)
      b0 = sinw / 2.0f;
      b1 = 0.0f;
      b2 = -sinw / 2.0f;
      a0 = 1.0f + alpha;
      a1 = -2.0f * cosw;
      a2 = 1.0f - alpha;
      break;
    case 4:  // band-pass, constant 0 dB peak gain
      b0 = alpha;
      b1 = 0.0f;
      b2 = -alpha;
      a0 = 1.0f + alpha;
      a1 = -2.0f * cosw;
      a2 = 1.0f - alpha;
      break;
    case 5:  // notch
      b0 = 1.0f;
      b1 = -2.0f * cosw;
      b2 = 1.0f;
      a0 = 1.0f + alpha;
      a1 = -2.0f * cosw;
      a2 = 1.0f - alpha;
      break;
    case 6:  // all-pass
      // The b values are the a values in reverse order, which leaves every frequency's level alone
      // and shifts only its phase.
      b0 = 1.0f - alpha;
      b1 = -2.0f * cosw;
      b2 = 1.0f + alpha;
      a0 = 1.0f + alpha;
      a1 = -2.0f * cosw;
      a2 = 1.0f - alpha;
      break;
    case 7:  // peaking equaliser
      // At 0 dB A is 1, b equals a, and the signal passes unchanged.
      b0 = 1.0f + alpha * A;
      b1 = -2.0f * cosw;
      b2 = 1.0f - alpha * A;
      a0 = 1.0f + alpha / A;
      a1 = -2.0f * cosw;
      a2 = 1.0f - alpha / A;
      break;
    case 8:  // low shelf
      // The gain is A * A at 0 Hz and falls to 1 at half the sample rate; the high shelf below
      // mirrors this.
      b0 = A * ((A + 1.0f) - (A - 1.0f) * cosw + sqrtA2alpha);
      b1 = 2.0f * A * ((A - 1.0f) - (A + 1.0f) * cosw);
      b2 = A * ((A + 1.0f) - (A - 1.0f) * cosw - sqrtA2alpha);
      a0 = (A + 1.0f) + (A - 1.0f) * cosw + sqrtA2alpha;
      a1 = -2.0f * ((A - 1.0f) + (A + 1.0f) * cosw);
      a2 = (A + 1.0f) + (A - 1.0f) * cosw - sqrtA2alpha;
      break;
    case 9:  // high shelf
      b0 = A * ((A + 1.0f) + (A - 1.0f) * cosw + sqrtA2alpha);
      b1 = -2.0f * A * ((A - 1.0f) + (A + 1.0f) * cosw);
      b2 = A * ((A + 1.0f) + (A - 1.0f) * cosw - sqrtA2alpha);
      a0 = (A + 1.0f) - (A - 1.0f) * cosw + sqrtA2alpha;
      a1 = 2.0f * ((A - 1.0f) - (A + 1.0f) * cosw);
      a2 = (A + 1.0f) - (A - 1.0f) * cosw - sqrtA2alpha;
      break;
    default:
      break;
  }
}

// Filters one channel of an interleaved buffer in place. There is a single history, so one object
// must serve one channel; channel is the offset of its first sample and stride the distance to the
// next.
void Biquad::process(float* buffer, int frames, int channel, int stride) {
  if (!buffer || frames < 1 || stride < 1) return;
  const float inv = 1.0f / a0;
  const float nb0 = b0 * inv, nb1 = b1 * inv, nb2 = b2 * inv;
  const float na1 = a1 * inv, na2 = a2 * inv;
  float hx1 = x1, hx2 = x2, hy1 = y1, hy2 = y2;
  float* p = buffer + channel;
  for (int i = 0; i < frames; ++i, p += stride) {
    const float x = *p;
    const float y = nb0 * x + nb1 * hx1 + nb2 * hx2 - na1 * hy1 - na2 * hy2;
    // The older value moves first; the other way round hx1 would be lost before hx2 takes it.
    hx2 = hx1;
    hx1 = x;
    hy2 = hy1;
    hy1 = y;
    *p = y;
  }
  // Hands the history to the next block, which would otherwise start with a jump.
  x1 = hx1;
  x2 = hx2;
  y1 = hy1;
  y2 = hy2;
}

void Biquad::resetState() {
  x1 = x2 = y1 = y2 = 0.0f;
}

// ---------------------------------------------------------------------------
// CIIRFilter

CIIRFilter::CIIRFilter()
    : input_(kMaxBpmBlock, 0.0f),
      stage1_(kMaxBpmBlock, 0.0f),
      stage2_(kMaxBpmBlock, 0.0f),
      stage3_(kMaxBpmBlock, 0.0f) {
  for (Biquad*& s : sections_) s = new Biquad();
}

CIIRFilter::~CIIRFilter() {
  for (Biquad*& s : sections_) {
    delete s;
    s = nullptr;
  }
}

// The flag goes last, with release order, so the thread that takes it also sees the frequency and
// mode stored before it. A frequency of exactly -1 switches the cut-off filter off; any non-zero
// lowpass selects low-pass.
void CIIRFilter::change_frequency(float frequency, int lowpass) {
  frequency_.store(frequency, std::memory_order_relaxed);
  mode_.store(lowpass, std::memory_order_relaxed);
  recompute_.store(1, std::memory_order_release);
}

void CIIRFilter::process_CutOff_Filter(float* block, int count) {
  // Taking the flag first means a frequency read below is at least as new as
  // the request it answers; a change arriving meanwhile raises the flag again.
  const bool redesign = recompute_.exchange(0, std::memory_order_acq_rel) != 0;
  const float frequency = frequency_.load(std::memory_order_relaxed);
  if (frequency == -1.0f) {
    // Switched off: the next switch-on starts from silence history.
    if (redesign)
      for (Biquad* s : sections_) s->resetState();
    return;
  }
  if (redesign) {
    // The sections keep their history here, so a moving cut-off carries on from the samples
    // already heard.
    const int type = mode_.load(std::memory_order_relaxed) ? 1 : 2;
    for (Biquad* s : sections_) s->calcCoeffs(frequency, 0.0f, kCutOffQ, type);
  }
  if (!block) return;
  // count is four per stereo frame: 4096 means 1024 frames, or 2048 floats in block.
  const int frames = count / 4;
  if (frames < 1) return;
  // Sections 0 and 1 run in series on the first channel, 2 and 3 on the second.
  sections_[0]->process(block, frames, 0, 2);
  sections_[1]->process(block, frames, 0, 2);
  sections_[2]->process(block, frames, 1, 2);
  sections_[3]->process(block, frames, 1, 2);
}

// Designs three two-pole sections for a cut-off fc given as a fraction of the sample rate. Each
// starts as a low-pass at 1 radian per sample and is then moved to W.
void CIIRFilter::calculate_CHEBYSHEV_COEFFICIENTS(double fc, int lowpass) {
  // Six poles, 0.5 % pass-band ripple; these follow from that ripple.
  const double sinhV = 0.5200582430739016;
  const double coshV = 1.1271470960744712;
  const double k = 1.1267108300688835;
  const double T = 1.092604979687581;  // 2 tan(0.5)
  const double W = 2.0 * kPi * fc;
  for (int p = 1; p <= 3; ++p) {
    // The pole pairs lie at 15, 45 and 75 degrees; RP is negative for all three, which keeps the
    // sections stable.
    const double angle = kPi / 12.0 + (p - 1) * kPi / 6.0;
    const double RP = -std::cos(angle) * sinhV / k;
    const double IP = std::sin(angle) * coshV / k;
    const double M = RP * RP + IP * IP;

    double D = 4.0 - 4.0 * RP * T + M * T * T;
    const double X0 = T * T / D;
    const double X1 = 2.0 * T * T / D;
    const double X2 = T * T / D;
    const double Y1 = (8.0 - 2.0 * M * T * T) / D;
    const double Y2 = (-4.0 - 4.0 * RP * T - M * T * T) / D;

    // K shifts the cut-off. For a low-pass with W = 1 (about 7019 Hz at 44100) K is 0 and the
    // section stays as it is.
    const double K = lowpass ? std::sin(0.5 - W / 2.0) / std::sin(0.5 + W / 2.0)
                             : -std::cos(W / 2.0 + 0.5) / std::cos(W / 2.0 - 0.5);
    // D is reused: from here it normalises the shifted section.
    D = 1.0 + Y1 * K - Y2 * K * K;
    const double A0 = (X0 - X1 * K + X2 * K * K) / D;
    double A1 = (-2.0 * X0 * K + X1 + X1 * K * K - 2.0 * X2 * K) / D;
    const double A2 = (X0 * K * K - X1 * K + X2) / D;
    double B1 = (2.0 * K + Y1 + Y1 * K * K - 2.0 * Y2 * K) / D;
    const double B2 = (-K * K - Y1 * K + Y2) / D;
    if (!lowpass) {
      // The high-pass shift also mirrors the spectrum, which flips the sign of the odd
      // coefficients.
      A1 = -A1;
      B1 = -B1;
    }
    float* c = coeffs_[p - 1];
    c[0] = static_cast<float>(A0);
    c[1] = static_cast<float>(A1);
    c[2] = static_cast<float>(A2);
    c[3] = static_cast<float>(B1);
    c[4] = static_cast<float>(B2);
  }
}

// Runs one stage over n samples and keeps its history for the next block. Feedback is added here,
// unlike in Biquad::process, because B1 and B2 are stored with the opposite sign.
void CIIRFilter::FilterProcess2Poles(int stage, const float* in, float* out, int n) {
  const float A0 = coeffs_[stage][0], A1 = coeffs_[stage][1], A2 = coeffs_[stage][2];
  const float B1 = coeffs_[stage][3], B2 = coeffs_[stage][4];
  float in1 = inHistory_[stage][0], in2 = inHistory_[stage][1];
  float out1 = outHistory_[stage][0], out2 = outHistory_[stage][1];
  for (int i = 0; i < n; ++i) {
    const float x = in[i];
    const float y = A0 * x + A1 * in1 + A2 * in2 + B1 * out1 + B2 * out2;
    out[i] = y;
    in2 = in1;
    in1 = x;
    out2 = out1;
    out1 = y;
  }
  inHistory_[stage][0] = in1;
  inHistory_[stage][1] = in2;
  outHistory_[stage][0] = out1;
  outHistory_[stage][1] = out2;
}

// Treats the n floats as one channel. A pending redesign is done even when the block is then
// refused.
void CIIRFilter::process_BPM_Filter(float* block, int n) {
  if (recompute_.exchange(0, std::memory_order_acq_rel)) {
    calculate_CHEBYSHEV_COEFFICIENTS(frequency_.load(std::memory_order_relaxed) / kEngineSampleRate,
                                     mode_.load(std::memory_order_relaxed));
  }
  // A block longer than the work buffers is left unfiltered.
  if (!block || n < 1 || n > kMaxBpmBlock) return;
  // A constant block (silence above all) passes untouched and leaves the history
  // where it was.
  const float first = block[0];
  // A block of one sample counts as constant.
  int i = 1;
  while (i < n && block[i] == first) ++i;
  if (i == n) return;

  std::memcpy(input_.data(), block, sizeof(float) * static_cast<size_t>(n));
  FilterProcess2Poles(0, input_.data(), stage1_.data(), n);
  FilterProcess2Poles(1, stage1_.data(), stage2_.data(), n);
  FilterProcess2Poles(2, stage2_.data(), stage3_.data(), n);
  const float* out = stage3_.data();
  for (int j = 0; j < n; ++j) block[j] = out[j] * kChebyshevScale;
}

// ---------------------------------------------------------------------------
// CIIRFilterBessel

namespace {

// One section: numerator 1, k, 1 and denominator 1, a1, a2. k = +2 blocks half the sample rate, k
// = -2 blocks 0 Hz.
struct BesselSection {
  double k, a1, a2;
};

struct BesselBand {
  double gain;
  int sections;
  BesselSection section[4];
};

// Low-pass, band-pass and high-pass, indexed by type_. The gain offsets that of the sections: in
// the first band they amplify 0 Hz about 619000 times, and 1.616e-6 brings that back to 1.
const BesselBand kBesselBands[3] = {
    {1.61606803597387e-6,
     2,
     {{+2.0, -1.902381209719362, 0.90813023596589},
      {+2.0, -1.871143706630871, 0.8756413532699335}}},
    {0.06624911184645224,
     4,
     {{-2.0, -0.009262113814037748, 0.2432914511959453},
      {-2.0, -1.961681660190477, 0.9626416678272747},
      {+2.0, -0.1456873794746027, 0.02829410901906353},
      {+2.0, -1.932673631143553, 0.9339131720449145}}},
    {0.293256802062472,
     2,
     {{-2.0, -1.014854146667207, 0.4007327809326599},
      {-2.0, -0.776218060344873, 0.1662120709779701}}},
};

// Added to every stored state value so the state never turns denormal.
constexpr double kAntiDenormal = 1e-30;

}  // namespace

CIIRFilterBessel::CIIRFilterBessel(int type) : type_(type) {}

// count is in floats over both channels, so an odd last one is not written. in and out may be the
// same buffer, as each frame is read before it is written.
void CIIRFilterBessel::process(const float* in, float* out, int count) {
  if (!in || !out || count < 2) return;
  const int frames = count / 2;
  // An unknown type copies the input through.
  if (type_ < 0 || type_ > 2) {
    if (in != out) std::memmove(out, in, sizeof(float) * static_cast<size_t>(frames) * 2);
    return;
  }
  const BesselBand& band = kBesselBands[type_];
  // Both channels in one pass: each sample waits on the one before it in its own channel only,
  // so the two chains of sections run side by side, with the same arithmetic as one at a time.
  double* left = state_[0];
  double* right = state_[1];
  for (int i = 0; i < frames; ++i) {
    double u = static_cast<double>(in[i * 2]) * band.gain;
    double v = static_cast<double>(in[i * 2 + 1]) * band.gain;
    for (int s = 0; s < band.sections; ++s) {
      const BesselSection& sec = band.section[s];
      const double w1 = left[2 * s], w2 = left[2 * s + 1];
      const double x1 = right[2 * s], x2 = right[2 * s + 1];
      // w is the recursive half and the only value remembered, so a section needs two state values
      // per channel instead of four.
      const double w = u - sec.a1 * w1 - sec.a2 * w2;
      const double x = v - sec.a1 * x1 - sec.a2 * x2;
      // The result becomes the next section's input, still in double; rounding to float waits
      // until the last section.
      u = w + sec.k * w1 + w2;
      v = x + sec.k * x1 + x2;
      left[2 * s + 1] = w1 + kAntiDenormal;
      left[2 * s] = w + kAntiDenormal;
      right[2 * s + 1] = x1 + kAntiDenormal;
      right[2 * s] = x + kAntiDenormal;
    }
    out[i * 2] = static_cast<float>(u);
    out[i * 2 + 1] = static_cast<float>(v);
  }
}
