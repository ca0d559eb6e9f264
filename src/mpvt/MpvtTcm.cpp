/*
 * Turns words of bits into trellis-coded 8-PSK or 16-QAM symbols and recovers the words from noisy
 * symbols. The constructors build two tables indexed by state and input bits, one for the point
 * sent and one for the next state, and both directions use them. Decoding is a Viterbi search: for
 * each state it keeps the cheapest path by squared distance, with that path's input bits packed
 * into a 32-bit survivor word. The last relax symbols carry fewer bits and drive the state back
 * towards 0. State sizes other than 3 or 4 bits leave the object without tables, and encoding and
 * decoding then return 0.
 */
#include "mpvt/MpvtTcm.h"

#include <algorithm>

namespace {

// Cost of a state that no path has reached; real path costs must stay well below it.
constexpr double kUnreached = 1e20;
// Cosine of 45 degrees, which puts the diagonal points on the same unit circle as those on the
// axes.
constexpr double kH = 0.7071068;

inline uint32_t Bit(uint32_t t, int i) { return (t >> i) & 1u; }

}  // namespace

// ---- C8PSKTCM ----
C8PSKTCM::C8PSKTCM(int stateBits)
    : states_(1 << std::clamp(stateBits, 0, 8)),
      transitions_(states_ * 4),
      stateMask_(static_cast<uint32_t>(states_ - 1)),
      transitionMask_(static_cast<uint32_t>(transitions_ - 1)),
      stateBits_(stateBits) {
  std::fill(constI_, constI_ + 8, 0.0);
  std::fill(constQ_, constQ_ + 8, 0.0);
  if (stateBits != 3 && stateBits != 4) return;
  for (int i = 0; i < 2; ++i) {
    survivors_[i] = new uint32_t[states_]();
    metrics_[i] = new double[states_]();
  }
  output_ = new int[transitions_]();
  next_ = new int[transitions_]();
  if (stateBits == 3) {
    // Labels that differ only in bit 0 are opposite points here, such as 0 at (1, 0) and 1 at (-1,
    // 0). Input bit 0 never reaches the next state, so only this distance separates the two
    // choices.
    const double i8[8] = {1, -1, kH, -kH, -kH, kH, 0, 0};
    const double q8[8] = {0, 0, kH, -kH, kH, -kH, 1, -1};
    std::copy(i8, i8 + 8, constI_);
    std::copy(q8, q8 + 8, constQ_);
  } else {
    // Here label m lies at m times 45 degrees. The four inputs of one state change only label bits
    // 1 and 2, so their points are 90 degrees apart.
    const double i16[8] = {1, kH, 0, -kH, -1, -kH, 0, kH};
    const double q16[8] = {0, kH, 1, kH, 0, -kH, -1, -kH};
    std::copy(i16, i16 + 8, constI_);
    std::copy(q16, q16 + 8, constQ_);
  }
  CalcOutputLookup();
  CalcStateTransitionLookup();
  status_ = 1;
}

C8PSKTCM::~C8PSKTCM() {
  for (int i = 0; i < 2; ++i) {
    delete[] survivors_[i];
    delete[] metrics_[i];
  }
  delete[] output_;
  delete[] next_;
}

// t holds the input in bits 0 and 1 and the state above them. With three state bits, state 1 and
// input 2 make t = 6, which gives label 0 and next state 3. Encoder and decoder share this table,
// so a change here changes the code itself.
void C8PSKTCM::CalcOutputLookup() {
  if (output_ == nullptr) return;
  for (uint32_t t = 0; t < static_cast<uint32_t>(transitions_); ++t) {
    uint32_t label;
    if (stateBits_ == 3) {
      const uint32_t b = Bit(t, 1) ^ Bit(t, 2);
      label = Bit(t, 0) | ((Bit(t, 3) ^ b ^ Bit(t, 4)) << 1) | ((Bit(t, 4) ^ b) << 2);
    } else {
      label = Bit(t, 3) | ((Bit(t, 0) ^ Bit(t, 5)) << 1) | ((Bit(t, 1) ^ Bit(t, 2) ^ Bit(t, 4)) << 2);
    }
    output_[t] = static_cast<int>(label);
  }
}

void C8PSKTCM::CalcStateTransitionLookup() {
  if (next_ == nullptr) return;
  for (uint32_t t = 0; t < static_cast<uint32_t>(transitions_); ++t) {
    // Three state bits: input bit 1 and the two low state bits form the next state, so three
    // symbols with that bit zero lead to state 0. Four state bits: both input bits enter, and two
    // zero inputs are enough.
    next_[t] = static_cast<int>(stateBits_ == 3 ? (t >> 1) & 7u : t & 15u);
  }
}

void C8PSKTCM::ClearArrays() {
  if (status_ == 0) return;
  for (int i = 0; i < 2; ++i) {
    std::fill(survivors_[i], survivors_[i] + states_, 0u);
    std::fill(metrics_[i], metrics_[i] + states_, 0.0);
  }
}

// Takes the word from its low end, two bits per data symbol. *state is the starting state and
// receives the final one; DecodePSKSequence assumes a start in state 0.
uint32_t C8PSKTCM::EncodeSequence(uint32_t word, double* outI, double* outQ, uint32_t* state,
                                  int length, int relax) {
  if (status_ == 0) return 0;
  uint32_t s = *state & stateMask_;
  int sym = 0;
  auto emit = [&](uint32_t input) {
    const uint32_t t = ((s << 2) | input) & transitionMask_;
    outI[sym] = constI_[output_[t]];
    outQ[sym] = constQ_[output_[t]];
    ++sym;
    s = static_cast<uint32_t>(next_[t]);
  };
  // With three state bits length includes the relax symbols; with four they are added to it, so
  // the output arrays need room for length + relax.
  const int data = stateBits_ == 3 ? length - relax : length;
  for (int j = 0; j < data; ++j) {
    emit(word & 3u);
    word >>= 2;
  }
  for (int j = 0; j < relax; ++j) {
    if (stateBits_ == 3) {
      emit(word & 1u);
      word >>= 1;
    } else {
      emit(0);
    }
  }
  *state = s;
  return s;
}

uint32_t C8PSKTCM::DecodePSKSequence(const double* inI, const double* inQ, int n, int relax,
                                     double* metricsOut, uint32_t* survivorsOut) {
  if (status_ == 0) return 0;
  ClearArrays();
  double* src = metrics_[0];
  double* dst = metrics_[1];
  uint32_t* srcSurv = survivors_[0];
  uint32_t* dstSurv = survivors_[1];
  std::fill(src, src + states_, kUnreached);
  // Only state 0 starts with a finite cost, so every surviving path begins there.
  src[0] = 0.0;
  const int data = std::max(n - relax, 0);
  for (int sym = 0; sym < n; ++sym) {
    double d[8];
    for (int m = 0; m < 8; ++m) {
      const double di = inI[sym] - constI_[m];
      const double dq = inQ[sym] - constQ_[m];
      d[m] = di * di + dq * dq;
    }
    std::fill(dst, dst + states_, kUnreached);
    const bool flush = sym >= data;
    for (int x = 0; x < states_; ++x) {
      if (src[x] >= kUnreached) continue;
      const uint32_t base = static_cast<uint32_t>(x) << 2;
      if (!flush) {
        for (uint32_t in = 0; in < 4; ++in) {
          const uint32_t t = base | in;
          const double candidate = src[x] + d[output_[t]];
          const int to = next_[t];
          // The strict comparison keeps the earlier path on a tie. It also rejects NaN costs, so a
          // NaN symbol leaves every state unreached and the result is 0.
          if (candidate < dst[to]) {
            dst[to] = candidate;
            dstSurv[to] = (srcSurv[x] << 2) | in;
          }
        }
      } else if (stateBits_ == 3) {
        for (uint32_t bit = 0; bit < 2; ++bit) {
          const uint32_t t = base | bit;
          const double candidate = src[x] + d[output_[t]];
          const int to = next_[t];
          if (candidate < dst[to]) {
            dst[to] = candidate;
            dstSurv[to] = (srcSurv[x] << 1) | bit;
          }
        }
      } else {
        const uint32_t t = base;
        const double candidate = src[x] + d[output_[t]];
        const int to = next_[t];
        if (candidate < dst[to]) {
          dst[to] = candidate;
          // The zero input still takes up two survivor bits, so with four state bits all n
          // symbols, not just the data, must fit in 32 bits.
          dstSurv[to] = srcSurv[x] << 2;
        }
      }
    }
    std::swap(src, dst);
    std::swap(srcSurv, dstSurv);
  }
  int best = -1;
  for (int x = 0; x < states_; ++x) {
    if (src[x] < kUnreached && (best < 0 || src[x] < src[best])) best = x;
  }
  // A state whose metric is still kUnreached may carry a survivor left from an earlier symbol, so
  // its metric must be looked at first.
  std::copy(src, src + states_, metricsOut);
  std::copy(srcSurv, srcSurv + states_, survivorsOut);
  if (best < 0) return 0;
  uint32_t survivor = srcSurv[best];
  uint32_t word = 0;
  if (stateBits_ == 4) {
    survivor >>= 2 * relax;
  } else {
    // The newest bits are lowest in the survivor, so unpacking runs backwards. With two data
    // symbols and one relax symbol, the lowest bit goes to word bit 4, the next two to bits 2 and
    // 3, and the last two to bits 0 and 1.
    for (int j = relax - 1; j >= 0; --j) {
      word |= (survivor & 1u) << (2 * data + j);
      survivor >>= 1;
    }
  }
  for (int j = data - 1; j >= 0; --j) {
    word |= (survivor & 3u) << (2 * j);
    survivor >>= 2;
  }
  return word;
}

// ---- C16QAMTCM ----
C16QAMTCM::C16QAMTCM(int stateBits)
    : states_(1 << std::clamp(stateBits, 0, 8)),
      transitions_(states_ * 8),
      stateMask_(static_cast<uint32_t>(states_ - 1)),
      transitionMask_(static_cast<uint32_t>(transitions_ - 1)),
      stateBits_(stateBits) {
  // Scales the grid so that the corners lie at 1 and -1 on each axis. Labels that differ only in
  // bit 0 are 4/3 apart on both axes, while neighbouring points are 2/3 apart.
  const double third = 0.3333333333333333;
  const double i16[16] = {1, -3, -3, 1, 3, -1, -1, 3, -1, 3, 3, -1, -3, 1, 1, -3};
  const double q16[16] = {-1, 3, -1, 3, -3, 1, -3, 1, -1, 3, -1, 3, -3, 1, -3, 1};
  for (int m = 0; m < 16; ++m) {
    constI_[m] = third * i16[m];
    constQ_[m] = third * q16[m];
  }
  if (stateBits != 3 && stateBits != 4) return;
  for (int i = 0; i < 2; ++i) {
    survivors_[i] = new uint32_t[states_]();
    metrics_[i] = new double[states_]();
    reachable_[i] = new int32_t[states_]();
  }
  output_ = new int[transitions_]();
  next_ = new int[transitions_]();
  CalcOutputLookup();
  CalcStateTransitionLookup();
  status_ = 1;
}

C16QAMTCM::~C16QAMTCM() {
  for (int i = 0; i < 2; ++i) {
    delete[] survivors_[i];
    delete[] metrics_[i];
    delete[] reachable_[i];
  }
  delete[] output_;
  delete[] next_;
}

void C16QAMTCM::CalcOutputLookup() {
  if (output_ == nullptr) return;
  for (uint32_t t = 0; t < static_cast<uint32_t>(transitions_); ++t) {
    uint32_t label;
    if (stateBits_ == 3) {
      label = Bit(t, 0) | ((Bit(t, 2) ^ Bit(t, 3)) << 1) | ((Bit(t, 1) ^ Bit(t, 5)) << 2) |
              (Bit(t, 4) << 3);
    } else {
      label = Bit(t, 0) | ((Bit(t, 2) ^ Bit(t, 3) ^ Bit(t, 5)) << 1) |
              ((Bit(t, 1) ^ Bit(t, 6)) << 2) | (Bit(t, 4) << 3);
    }
    output_[t] = static_cast<int>(label);
  }
}

void C16QAMTCM::CalcStateTransitionLookup() {
  if (next_ == nullptr) return;
  for (uint32_t t = 0; t < static_cast<uint32_t>(transitions_); ++t) {
    // Input bit 0 is left out of the next state in both layouts, so two parallel transitions join
    // the same pair of states. With the other input bits zero, two symbols lead from any state to
    // 0.
    next_[t] = static_cast<int>(stateBits_ == 3 ? (((t >> 1) & 3u) | ((t >> 2) & 4u))
                                                : (t >> 1) & 15u);
  }
}

void C16QAMTCM::ClearArrays() {
  if (status_ == 0) return;
  for (int i = 0; i < 2; ++i) {
    std::fill(survivors_[i], survivors_[i] + states_, 0u);
    std::fill(metrics_[i], metrics_[i] + states_, 0.0);
    std::fill(reachable_[i], reachable_[i] + states_, 0);
  }
}

uint32_t C16QAMTCM::EncodeSequence(uint32_t word, double* outI, double* outQ, uint32_t* state,
                                   int length, int relax) {
  if (status_ == 0) return 0;
  uint32_t s = *state & stateMask_;
  int sym = 0;
  auto emit = [&](uint32_t input) {
    const uint32_t t = ((s << 3) | input) & transitionMask_;
    outI[sym] = constI_[output_[t]];
    outQ[sym] = constQ_[output_[t]];
    ++sym;
    s = static_cast<uint32_t>(next_[t]);
  };
  int used = 0;
  // length counts bits here, not symbols: length 14 with relax 2 gives four data symbols of three
  // bits and two of one bit, so six outputs. A remainder still takes a full three-bit symbol.
  while (used < length - relax) {
    emit(word & 7u);
    word >>= 3;
    used += 3;
  }
  for (int j = 0; j < relax; ++j) {
    emit(word & 1u);
    word >>= 1;
  }
  *state = s;
  return s;
}

uint32_t C16QAMTCM::DecodeQAMSequence(const double* inI, const double* inQ, int n, int relax,
                                      double* metricsOut, uint32_t* survivorsOut) {
  if (status_ == 0) return 0;
  ClearArrays();
  double* src = metrics_[0];
  double* dst = metrics_[1];
  uint32_t* srcSurv = survivors_[0];
  uint32_t* dstSurv = survivors_[1];
  int32_t* srcReach = reachable_[0];
  int32_t* dstReach = reachable_[1];
  // All metrics start at 0 here, so this flag, not the cost, restricts the first symbol to paths
  // from state 0.
  srcReach[0] = 1;
  const int data = std::max(n - relax, 0);
  for (int sym = 0; sym < n; ++sym) {
    double d[16];
    for (int m = 0; m < 16; ++m) {
      const double di = inI[sym] - constI_[m];
      const double dq = inQ[sym] - constQ_[m];
      d[m] = di * di + dq * dq;
    }
    std::fill(dst, dst + states_, kUnreached);
    std::fill(dstReach, dstReach + states_, 0);
    const bool flush = sym >= data;
    // In the relax part only input bit 0 is free, so each symbol adds one bit instead of three.
    // The survivor then needs 3 * data + relax bits, which must not exceed 32.
    const uint32_t inputs = flush ? 2u : 8u;
    const int shift = flush ? 1 : 3;
    for (int x = 0; x < states_; ++x) {
      if (!srcReach[x]) continue;
      const uint32_t base = static_cast<uint32_t>(x) << 3;
      for (uint32_t in = 0; in < inputs; ++in) {
        const uint32_t t = base | in;
        const double candidate = src[x] + d[output_[t]];
        const int to = next_[t];
        dstReach[to] = 1;
        if (candidate < dst[to]) {
          dst[to] = candidate;
          dstSurv[to] = (srcSurv[x] << shift) | in;
        }
      }
    }
    std::swap(src, dst);
    std::swap(srcSurv, dstSurv);
    std::swap(srcReach, dstReach);
  }
  int best = -1;
  for (int x = 0; x < states_; ++x) {
    if (src[x] < kUnreached && (best < 0 || src[x] < src[best])) best = x;
  }
  std::copy(src, src + states_, metricsOut);
  std::copy(srcSurv, srcSurv + states_, survivorsOut);
  // Reached when no path kept a usable cost, as with NaN input. The 0 looks like a decoded zero
  // word; only metricsOut, full of kUnreached, tells them apart.
  if (best < 0) return 0;
  uint32_t survivor = srcSurv[best];
  uint32_t word = 0;
  // Rebuilds the encoder's bit order, with the first symbol lowest and the relax bits above all
  // data bits.
  for (int j = relax - 1; j >= 0; --j) {
    word |= (survivor & 1u) << (3 * data + j);
    survivor >>= 1;
  }
  for (int j = data - 1; j >= 0; --j) {
    word |= (survivor & 7u) << (3 * j);
    survivor >>= 3;
  }
  return word;
}
