// Trellis-coded modulation of the MPVT position words: an 8-point phase code
// (2 data bits per symbol, 8 or 16 states) and a 16-point amplitude-and-phase
// code (3 data bits per symbol), each with its encoder and Viterbi decoder.
//
// A frame of N symbols ends with R flush symbols that return the trellis to
// state 0. The word holds symbol 0's input bits lowest, then the next symbol's,
// then one bit per flush symbol (none for the 16-state phase code).
//
// Threads: an object belongs to the decoder that owns it (the audio thread
// while processing); decoding allocates nothing.
#pragma once

#include <cstdint>

class C8PSKTCM {
 public:
  // stateBits 3 or 4; any other value gives status 0.
  explicit C8PSKTCM(int stateBits);
  virtual ~C8PSKTCM();
  C8PSKTCM(const C8PSKTCM&) = delete;
  C8PSKTCM& operator=(const C8PSKTCM&) = delete;

  // 8 states: `length` symbols, the last `relax` of them flush symbols of one
  // bit; 16 states: `length` data symbols, then `relax` flush symbols.
  // Returns the final state, which is also left in *state.
  virtual uint32_t EncodeSequence(uint32_t word, double* outI, double* outQ, uint32_t* state,
                                  int length, int relax);
  // The most likely word of n received points, the last `relax` of them flush
  // symbols; every state's final metric and survivor go to the two outputs.
  virtual uint32_t DecodePSKSequence(const double* inI, const double* inQ, int n, int relax,
                                     double* metricsOut, uint32_t* survivorsOut);
  virtual int GetStatus() const { return status_; }
  virtual int GetNumStates() const { return states_; }
  virtual void ClearArrays();
  virtual void CalcOutputLookup();
  virtual void CalcStateTransitionLookup();

 private:
  int states_;
  int transitions_;
  uint32_t stateMask_;
  uint32_t transitionMask_;
  int stateBits_;
  uint32_t* survivors_[2] = {nullptr, nullptr};
  int* output_ = nullptr;
  int* next_ = nullptr;
  double* metrics_[2] = {nullptr, nullptr};
  double constI_[8];
  double constQ_[8];
  int status_ = 0;
};

class C16QAMTCM {
 public:
  explicit C16QAMTCM(int stateBits);
  virtual ~C16QAMTCM();
  C16QAMTCM(const C16QAMTCM&) = delete;
  C16QAMTCM& operator=(const C16QAMTCM&) = delete;

  // `length` counts bits: data symbols of 3 bits while fewer than
  // length - relax bits are used, then `relax` flush symbols of one bit.
  virtual uint32_t EncodeSequence(uint32_t word, double* outI, double* outQ, uint32_t* state,
                                  int length, int relax);
  virtual uint32_t DecodeQAMSequence(const double* inI, const double* inQ, int n, int relax,
                                     double* metricsOut, uint32_t* survivorsOut);
  virtual int GetStatus() const { return status_; }
  virtual int GetNumStates() const { return states_; }
  virtual void ClearArrays();
  virtual void CalcOutputLookup();
  virtual void CalcStateTransitionLookup();

 private:
  int states_;
  int transitions_;
  uint32_t stateMask_;
  uint32_t transitionMask_;
  int stateBits_;
  uint32_t* survivors_[2] = {nullptr, nullptr};
  int* output_ = nullptr;
  int* next_ = nullptr;
  int32_t* reachable_[2] = {nullptr, nullptr};
  double* metrics_[2] = {nullptr, nullptr};
  double constI_[16];
  double constQ_[16];
  int status_ = 0;
};
