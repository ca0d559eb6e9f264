/*
 * Drives one timecode decoder through a context that the caller owns. A block is cleaned of
 * unusable samples and copied for the tracker; the cleaned input is then delayed and handed to the
 * demodulator with the tracker's hop speeds, and speed, confidence and position come out per hop.
 * MPVT_CreateNew makes the buffers and helper objects, and MPVT_SetVinylGeneration retunes them
 * from a table row. The ready flag turns away blocks that arrive while settings change.
 */
#include "mpvt/MPVT.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>

#include "mpvt/CVinylDemodDecode.h"
#include "mpvt/CVinylFreqTrack.h"
#include "mpvt/MpvtFilters.h"

namespace {

constexpr int kMaxBins = 11;
constexpr int kSymbolEntries = 64 * kMaxBins;
constexpr int kHopEntries = 256;
// The table's delays are 128 and 256; a longer one would need this raised, as the delay line is
// created with it.
constexpr int kMaxDelay = 256;
constexpr int kPowerSpacing = 32;
constexpr int kModulatorLength = CWindowedDotProd::kLength;
// Input beyond this magnitude is not audio; it is taken as silence so that no
// later sum can overflow.
constexpr float kMaxInputMagnitude = 64.0f;

// Rows are filled by position, so a field added or moved here must move in each row too. Only the
// first binCount values of bins count; shorter lists are padded with zeros.
struct Generation {
  int delay;
  int stages;
  // Counted after decimation: 16 with one stage and 32 with none both make a hop of 32 input
  // samples.
  int hop;
  int medianLength;
  bool binMedian;
  double freqScaler;
  double shelfHz;
  int modulatorBin;
  int binCount;
  int32_t bins[kMaxBins];
  bool reversed;
  bool inverted;
  int relax;
  int wordBits;
  int constellation;
  int stateBits;
  bool parity;
  int demodStages;
  int frameSize;
  double acceptLimit;
  double holdLimit;
  double minRatio;
  double maxRatio;
};

const Generation kGenerations[7] = {
    {256, 1, 16, 5, true, 1.0 / 8, 80, 17, 10, {17, 20, 23, 26, 29, 32, 35, 38, 41, 44},
     false, false, 3, 17, 8, 3, false, 1, 512, 0.2, 0.6, 0.25, 2.5},
    {256, 1, 16, 5, true, 1.0 / 9, 80, 18, 10, {18, 21, 24, 27, 30, 33, 36, 39, 42, 45},
     false, false, 3, 17, 8, 3, false, 1, 512, 0.2, 0.6, 0.25, 2.5},
    {256, 1, 16, 3, true, 1.0 / 12, 200, 16, 10, {2, 5, 8, 16, 19, 22, 25, 28, 31, 34},
     false, false, 3, 17, 8, 3, false, 1, 512, 0.2, 0.6, 0.25, 2.5},
    {128, 0, 32, 3, false, 1.0 / 7, 400, 20, 11, {2, 5, 8, 11, 17, 20, 23, 26, 30, 33, 36},
     false, false, 2, 18, 8, 4, true, 1, 512, 0.35, 0.9, 0.25, 2.5},
    {128, 0, 32, 3, false, 1.0 / 7, 400, 20, 11, {2, 5, 8, 11, 17, 20, 23, 26, 30, 33, 36},
     true, false, 2, 18, 8, 4, true, 1, 512, 0.35, 0.9, 0.25, 2.5},
    {128, 0, 32, 5, false, 1.0 / 14, 200, 17, 8, {2, 5, 8, 11, 17, 20, 23, 26},
     false, false, 2, 20, 16, 4, true, 0, 256, 0.2, 0.6, 0.4, 2.0},
    {128, 0, 32, 3, false, 1.0 / 7, 400, 20, 11, {2, 5, 8, 11, 17, 20, 23, 26, 30, 33, 36},
     false, true, 2, 18, 8, 4, true, 1, 512, 0.35, 0.9, 0.25, 2.5},
};

const int32_t kCreationBins[10] = {17, 20, 23, 26, 29, 32, 35, 38, 41, 44};

void BuildModulator(const float* hann128, int bin, float* real, float* imag) {
  for (int i = 0; i < kModulatorLength; ++i) {
    const double angle = 2.0 * M_PI * bin * i / kModulatorLength;
    real[i] = static_cast<float>(hann128[i] * std::cos(angle) / kModulatorLength);
    imag[i] = static_cast<float>(hann128[i] * std::sin(angle) / kModulatorLength);
  }
}

}  // namespace

// Owned by the caller; see MPVT.h for which thread may do what.
struct MPVT_Context {
  CVinylFreqTrack* tracker = nullptr;
  CVinylDemodDecode* demodulator = nullptr;
  CZinvStereo* delayLine = nullptr;
  double hopSpeed[kMpvtMaxEntriesPerCall] = {};
  double hopConfidence[kMpvtMaxEntriesPerCall] = {};
  int32_t hopSpread[kMpvtMaxEntriesPerCall] = {};
  double sampleRate = 44100.0;
  std::atomic<int32_t> ready{0};
  float* workL = nullptr;
  float* workR = nullptr;
  // The input with non-finite and absurd samples silenced.
  float* cleanL = nullptr;
  float* cleanR = nullptr;
  int32_t capacity = 0;
  int32_t specialBins[kMaxBins] = {};
  int32_t specialBinCount = 0;
  double* symbolI = nullptr;
  double* symbolQ = nullptr;
  int32_t* words = nullptr;
  double* errors = nullptr;
  double* positions = nullptr;
  bool absoluteMode = true;
  int32_t generation = 0;
  // Held for the context's life so the shared windows never need remaking
  // (which would allocate) at a generation change.
  CHanning<float, 256> hann256;
  CHanning<float, 128> hann128;
  float modulatorReal[kModulatorLength] = {};
  float modulatorImag[kModulatorLength] = {};
};

MPVT_Context* MPVT_CreateNew(int32_t maxBlock, double sampleRate) {
  auto* c = new MPVT_Context;
  c->sampleRate = sampleRate;
  // Filled before the demodulator is built, which is handed these arrays.
  BuildModulator(c->hann128.GetWindow(), 17, c->modulatorReal, c->modulatorImag);
  std::copy(kCreationBins, kCreationBins + 10, c->specialBins);
  c->specialBinCount = 10;

  c->demodulator = new CVinylDemodDecode(512, c->hann256.GetWindow(), c->modulatorReal,
                                         c->modulatorImag, 768, 0.25, 2.5, 8, 3, 3, 17, 8,
                                         c->specialBinCount, c->specialBins, 44100.0);
  c->demodulator->SetMaxErrMetric(0.2, 0);
  c->demodulator->SetMaxErrMetric(0.6, 1);

  // Built for 44100 whatever the input rate; the real rate goes in with each block. The one stage
  // allowed here is the most any table row asks for, and the tracker would refuse more.
  c->tracker = new CVinylFreqTrack(44100.0, 32, 1, true, 0.125);
  c->tracker->SetLoShelfGain(0.0001);
  c->tracker->SetLoShelfCutoff(60.0);
  c->tracker->SetPowerThreshold(-30.0);
  c->tracker->SetSensitivity(2.0);

  // A small, zero or negative maxBlock still leaves room for the largest block MPVT_ProcessBuffer
  // accepts.
  c->capacity = std::max(maxBlock, kMpvtMaxSamplesPerCall);
  c->workL = new float[c->capacity]();
  c->workR = new float[c->capacity]();
  c->cleanL = new float[c->capacity]();
  c->cleanR = new float[c->capacity]();
  c->delayLine = new CZinvStereo(128, nullptr, nullptr, kMaxDelay);
  c->symbolI = new double[kSymbolEntries]();
  c->symbolQ = new double[kSymbolEntries]();
  c->words = new int32_t[kHopEntries]();
  c->errors = new double[kHopEntries]();
  c->positions = new double[kHopEntries]();
  c->absoluteMode = true;
  c->generation = 0;
  // Pairs with the acquire load in MPVT_ProcessBuffer, so a thread that sees 1 also sees the
  // finished context.
  c->ready.store(1, std::memory_order_release);
  return c;
}

void MPVT_SetVinylGeneration(MPVT_Context* c, int32_t generation) {
  if (c == nullptr) return;
  // Blocks that arrive during the change return no entries. One already running is not waited for,
  // so it must not overlap this call.
  c->ready.store(0, std::memory_order_release);
  if (generation >= 0 && generation <= 6) {
    const Generation& g = kGenerations[generation];
    c->generation = generation;
    c->delayLine->Reset(g.delay);

    // The order matters: the stage count comes first because the shelf cutoff is worked out from
    // the decimated rate, and ClearState then drops the history measured with the old settings.
    c->tracker->SetDecimationStagesHopSizeFiltLengUseMedi(g.stages, g.hop, g.medianLength,
                                                          g.binMedian);
    c->tracker->SetFreqScaler(g.freqScaler);
    c->tracker->SetLoShelfCutoff(g.shelfHz);
    c->tracker->ClearState();

    BuildModulator(c->hann128.GetWindow(), g.modulatorBin, c->modulatorReal, c->modulatorImag);
    std::copy(g.bins, g.bins + g.binCount, c->specialBins);
    // A shorter list leaves old bins behind it in the array, so the count has to change with it.
    c->specialBinCount = g.binCount;

    CVinylDemodDecode* d = c->demodulator;
    d->SetWindowedDotProd(c->modulatorReal, c->modulatorImag);
    d->SetBitReversed(g.reversed);
    d->SetBitXOR(g.inverted);
    d->SetSpecialBins(g.binCount, c->specialBins);
    d->SetTCMRelaxPeriod(g.relax);
    d->SetTCMBitWidth(g.wordBits);
    d->SetTCMConstellationAndStateSize(g.constellation, g.stateBits);
    d->SetParityCheck(g.parity);
    d->SetDeciNumStages(g.demodStages);
    d->SetTargetFFTSize(g.frameSize);
    d->SetMaxErrMetric(g.acceptLimit, 0);
    d->SetMaxErrMetric(g.holdLimit, 1);
    d->SetMinMaxResampRatio(g.minRatio, g.maxRatio);
  }
  c->ready.store(1, std::memory_order_release);
}

void MPVT_ProcessBuffer(MPVT_Context* c, const float* left, const float* right, int32_t n,
                        double* speed, double* confidence, double* position, int32_t* count) {
  if (count == nullptr) return;
  if (c == nullptr || c->ready.load(std::memory_order_acquire) == 0 || n < 0 ||
      n > kMpvtMaxSamplesPerCall || n > c->capacity || left == nullptr || right == nullptr) {
    *count = 0;
    return;
  }
  for (int32_t i = 0; i < n; ++i) {
    const float l = left[i];
    const float r = right[i];
    c->cleanL[i] = std::isfinite(l) && std::fabs(l) <= kMaxInputMagnitude ? l : 0.0f;
    c->cleanR[i] = std::isfinite(r) && std::fabs(r) <= kMaxInputMagnitude ? r : 0.0f;
  }
  // The tracker works in place, so it gets a copy; the delay line still needs the undecimated
  // input.
  std::memcpy(c->workL, c->cleanL, sizeof(float) * n);
  std::memcpy(c->workR, c->cleanR, sizeof(float) * n);

  int hops = 0;
  c->tracker->ProcessFloatBuffer(c->workL, c->workR, n, c->hopSpeed, c->hopConfidence,
                                 c->hopSpread, hops, c->sampleRate);
  // A block that completes no hop still reports one entry, with the speed and confidence an
  // earlier call left in slot 0.
  if (hops < 1) hops = 1;
  hops = std::min(hops, kMpvtMaxEntriesPerCall - 1);
  const int32_t entries = std::max(0, std::min(*count, static_cast<int32_t>(hops)));
  *count = entries;

  // In each table row the delay is half the tracker's window in input samples, 256 * 2 / 2 = 256
  // with one stage and 128 with none, so the delayed audio sits around the middle of the newest
  // window. It runs in either mode, which keeps the line's history unbroken.
  c->delayLine->DelayIt(c->cleanL, c->cleanR, c->workL, c->workR, n);

  if (!c->absoluteMode) {
    for (int32_t i = 0; i < entries; ++i) position[i] = -1.0;
  } else {
    if (entries < 1) return;
    // The demodulator gets one entry more than there are hops: four hops become five, the last
    // repeated. The limit on hops above keeps this slot free.
    c->hopSpeed[hops] = c->hopSpeed[hops - 1];
    c->hopSpread[hops] = c->hopSpread[hops - 1];
    const int demodHops = hops + 1;
    const int samplesPerHop = c->tracker->GetHopSize() << c->tracker->GetDecimationStages();
    int frames = 0;
    int written = 0;
    const int result = c->demodulator->DemodSignalAndDecode(
        c->workL, c->workR, n, c->hopSpeed, c->hopSpread, demodHops, samplesPerHop,
        kPowerSpacing, c->symbolI, c->symbolQ, kSymbolEntries, frames, c->words, c->errors,
        c->positions, written, c->sampleRate);
    if (result != 0) written = 0;
    for (int32_t i = 0; i < entries; ++i) {
      // When there are fewer positions than entries the last one is repeated: two positions for
      // four entries are read at indexes 0, 1, 1, 1. A value of -1 means no position.
      const double p = written == 0 ? -1.0 : c->positions[std::min(i, written - 1)];
      position[i] = std::isfinite(p) ? p : -1.0;
    }
  }
  for (int32_t i = 0; i < entries; ++i) {
    speed[i] = c->hopSpeed[i];
    confidence[i] = c->hopConfidence[i];
  }
}

void MPVT_SetAbsoluteMode(MPVT_Context* c, bool on) {
  if (c != nullptr) c->absoluteMode = on;
}

void MPVT_SetCutoffSharpness(MPVT_Context* c, double sharpness) {
  // The tracker multiplies the distance in decibels from its power threshold by this, so a larger
  // value makes the confidence switch more abruptly. A generation change keeps it.
  if (c != nullptr) c->tracker->SetSensitivity(sharpness);
}

void MPVT_Destruct(MPVT_Context* c) {
  if (c == nullptr) return;
  // The demodulator was handed arrays that live in the context, so the context goes last.
  delete c->tracker;
  delete c->demodulator;
  delete c->delayLine;
  delete[] c->workL;
  delete[] c->workR;
  delete[] c->cleanL;
  delete[] c->cleanR;
  delete[] c->symbolI;
  delete[] c->symbolQ;
  delete[] c->words;
  delete[] c->errors;
  delete[] c->positions;
  delete c;
}
