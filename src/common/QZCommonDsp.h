// Small arithmetic shared by the codecs, the track analysis, the mixer and the
// device layer: sample formats and byte order, the 80-bit float of AIFF
// headers, tempo and beat lengths, musical key names, the cut-off knob, ramp
// factors and the building blocks of tempo detection. Everything here is pure
// and allocation-free, so it may run on the audio thread.
#pragma once

#include <cstdint>

// One 24-bit sample as it lies in a file: three bytes, least significant first.
struct myInt24 {
  unsigned char bytes[3];
};
static_assert(sizeof(myInt24) == 3, "24-bit samples are packed three bytes apart");

// ---------------------------------------------------------------------------
// Sample formats and byte order

// The bytes read as a signed 24-bit value, scaled by 2^-23 so full scale maps
// to -1..+1 (the most negative value gives exactly -1).
float Int24ToFloat(myInt24 sample);

// Reverse the byte order of one value in place (24 bits: first and third byte swap).
void ReverseEndian(myInt24& value);
void ReverseEndian(short& value);
void ReverseEndian(unsigned int& value);
void ReverseEndian(int& value);

// Reverses the byte order of `count` samples of `bits` 16, 24 or 32 in place;
// any other `bits` (8 included) or a count below 1 leaves the buffer alone.
void ReverseEndianInplace(char* buffer, int count, int bits);

// The 10-byte IEEE 754 extended format, big-endian, as AIFF stores its sample
// rate. Ten zero bytes read as 0.
double ieee_80_to_double(const unsigned char* bytes);
// Writes `value` in that format into 10 bytes (0 gives ten zero bytes, a
// negative value sets the sign bit).
void double_to_ieee_80(double value, unsigned char* bytes);

// ---------------------------------------------------------------------------
// Tempo, keys and knobs

// Frames per beat at `bpm`: sampleRate * 60 / bpm.
float BPMToBeatSize(float bpm, float sampleRate);
// Beats per minute of a beat `beatSize` frames long: sampleRate * 60 / beatSize.
float BeatSizeToBPM(float beatSize, float sampleRate);

// Key names by key index: 0 is no key (one space), 1..12 the major keys "A" to
// "G#/Ab", 13..24 the minor keys "Am" to "G#m/Abm". No name is longer than 7
// characters, so an 8-byte buffer holds any of them.
constexpr int kPitchKeyCount = 25;
constexpr int kPitchKeyNameSize = 8;
extern const char* const pitchKeyNames[kPitchKeyCount];

// Copies the name of `index` into dst (which holds kPitchKeyNameSize bytes) and
// returns 1 for 0..24; any other index copies the blank name and returns 0.
int getPitchKeyName(int index, char* dst);
// The key index of a name: a full name in any case ("am", "F#/Gb"), or a short
// sharp/flat spelling matched against either half of a two-spelling name ("Db",
// "d#", "dbm"). 0 for an empty or null name and for anything not recognised.
int getPitchKeyIndex(const char* name);

// The cut-off knob: value < 0 is a low-pass at 1.106^(value + 99) Hz, 0 is off
// (frequency -1), value > 0 a high-pass at 1.106^(value + 34) Hz. lowPass is 1
// for the low-pass and for off, 0 for the high-pass. text gets the caption
// ("OFF", "%d Hz" or "%d.%d KHz"), at most 16 bytes with its terminator.
void calculate_cutoff_freq_and_display(int value, int& lowPass, float& frequency, char* text);

// (to / from)^(1 / steps): the factor that, applied `steps` times, turns
// `from` into `to`.
double calculate_mul_coefficient(double from, double to, int steps);

// ---------------------------------------------------------------------------
// Tempo-detection building blocks

// max = 0 and index = from first; then every value in [from, to) above the
// current max and below 50 becomes the new max with its index. Values of 50
// and above are beat marks in a stripe and never count.
void FindMaxElement(const float* values, int from, int to, float& max, int& index);

// The sum of x[i] * x[i + lag] for i = 0 .. n - 2 (n - 1 products) as a
// double; 0 when lag is negative or n is below 2. x must hold n - 1 + lag
// values: with lag > 0 that reaches past the first n (the callers pass a
// window into a longer signal).
double AutoCorrelation(const float* x, int n, int lag);

// Runs a comb resonator with delay `period` and feedback a = 0.5^(386 / period)
// over the n envelope values: out[i] = a * delayed + (1 - a) * envelope[i],
// where delayed is out[i - period] once i reaches period and before that the
// envelope read as if it repeated (envelope[n - period + i] when period <= n).
// out gets n values; the returned energy is the sum of their squares. 0 (and
// nothing written) when n or period is below 1.
double ResonateAndGetEnergy(const float* envelope, float* out, int n, int period);
