// Linear resampling of interleaved float frames, and the frame counts that go
// with a rate change. Allocation-free: it runs for every block on the audio and
// disk threads.
#pragma once

// count * toRate / fromRate rounded to the nearest integer (halves to even);
// 0 when any argument is 0 or below. A result beyond the int range is held at
// INT_MAX (the counts come from file headers).
int CalculateDestinationSamples(double fromRate, double count, double toRate);

// Linear interpolation of interleaved `channels`-channel frames from srcFrames
// to dstFrames: output frame i (for i < dstFrames - 1) lies at source position
// i * srcFrames / dstFrames; the last output frame copies the last source frame.
// Does nothing when any count is below 1.
//
// When upsampling (srcFrames < dstFrames) the interpolation may read source
// frame srcFrames, one past the last: src must then hold srcFrames + 1 frames,
// and the spare frame should be silence (or the next block's first frame).
// src and dst must not overlap.
void ResampleFloatSamples(const float* src, int srcFrames, float* dst, int dstFrames, int channels);

// Linear interpolation of one channel into `count` values: value i (for
// i < count - 1) lies at source position i * srcRate / dstRate; the last value
// copies src[L - 1] with L = floor(count * srcRate / dstRate) (src[0] when L is
// 0). Returns count; 0, with nothing written, when count or a rate is below 1.
//
// src must hold L values (at least one) and, for the interpolation, the values
// up to index floor((count - 2) * srcRate / dstRate) + 1. When srcRate >=
// dstRate that is within the L values; when upsampling it may be up to two
// values past them, which the caller provides.
int resample_mono_floats(int srcRate, int dstRate, int count, const float* src, float* dst);
