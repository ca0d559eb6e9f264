// The MPVT timecode decoder (generations 0 to 6), reached only through these
// six functions over an opaque context. For every hop of 32 input samples it
// reports the speed (1.0 nominal forward, negative in reverse, 0 without a
// carrier), a carrier confidence (0..1) and, in absolute mode, the position on
// the record in frames (-1 when none is known).
//
// Threads: a context belongs to one thread at a time. Create and destroy it
// outside the audio thread (they allocate); MPVT_ProcessBuffer and every
// setter allocate nothing, so they may run on the audio thread, and a
// generation is best changed there between two blocks. While a generation
// change runs the context refuses to process (reports no entries).
#pragma once

#include <cstdint>

struct MPVT_Context;

// The most samples one MPVT_ProcessBuffer call takes: the per-hop arrays hold
// 64 hops of 32 samples plus one.
constexpr int32_t kMpvtMaxSamplesPerCall = 2048;
// The most entries one call reports.
constexpr int32_t kMpvtMaxEntriesPerCall = 65;
// Input samples per hop.
constexpr int32_t kMpvtHopSamples = 32;

// maxBlock: the longest block the caller will pass (the work buffers hold at
// least 2048). The tracker and demodulator are built for 44100 Hz.
MPVT_Context* MPVT_CreateNew(int32_t maxBlock, double sampleRate);
// 0 to 6; any other value leaves the configuration as it is.
void MPVT_SetVinylGeneration(MPVT_Context* context, int32_t generation);
// Decodes n samples of each channel. *count: on entry the room of the three
// output arrays, on return the entries written. A block longer than
// kMpvtMaxSamplesPerCall or the context's capacity is refused (no entries):
// the caller splits longer blocks. Non-finite or absurd input samples are
// taken as silence.
void MPVT_ProcessBuffer(MPVT_Context* context, const float* left, const float* right, int32_t n,
                        double* speed, double* confidence, double* position, int32_t* count);
void MPVT_SetAbsoluteMode(MPVT_Context* context, bool on);
// The slope of the confidence curve (2.0 after creation).
void MPVT_SetCutoffSharpness(MPVT_Context* context, double sharpness);
void MPVT_Destruct(MPVT_Context* context);
