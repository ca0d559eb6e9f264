// The format record the codecs exchange with the codec front end and its callers, and the
// owner ids codecs are made with. Free of the toolkit, so the engine's headers can hold one.
#pragma once

#include <cstdint>

// Format of a sound file or of what a caller wants to read. Six 32-bit fields
// in a fixed order: readers fill it at Open, writers are given it.
struct TDSPAudioFormat {
  int32_t sampleRate;     // frames per second
  int32_t channels;       // samples per frame
  int32_t bits;           // container bits per sample, as the file declares them
  int32_t bitsPerSample;  // 8, 16 or 24 for integer samples; 32 means 32-bit float
  int32_t reserved;       // always 0
  int32_t totalFrames;    // frames in the file (for the front end's caller: at its rate)
};

// Owner ids the codecs are constructed with.
enum {
  kCodecOwnerDeckA = 0,
  kCodecOwnerDeckB = 1,
  kCodecOwnerAnalysis = 30,
  kCodecOwnerPreview = 40,  // plus the player index
  kCodecOwnerSampler = 50,
  kCodecOwnerRecorder = 100,
  kCodecOwnerRecorderMp3 = 101,
};
