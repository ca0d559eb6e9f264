// One song's stored record: what the library, the decks and analysis know of one music
// file. Free of the toolkit, so the deck can hold one; the song database
// (dsp/QZDataBase.h) keeps the records and reads and writes their file.
#pragma once

#include <cstdint>
#include <string>

#include "dsp/QZEngineFormat.h"

constexpr int kDatabaseCueCount = 10;
constexpr int kDatabaseLoopCount = 5;

struct TQZDatabaseLoop {
  int32_t in;   // frames; -1 = unset
  int32_t out;  // frames; -1 = unset
};

// What the library, the decks and analysis know of one music file.
struct TQZDatabaseItem {
  // The key: the file name without its folder, compared case-sensitively. Wide text, as
  // the toolkit's strings hold it on this platform, so it converts both ways unchanged.
  std::wstring name;
  int32_t duration = 0;   // milliseconds; 0 = none
  int32_t pitch_key = 0;  // 1..24, 0 = none
  float bpm = 0.0f;       // 0 = none
  float pgain = 0.0f;     // loudness gain in dB, as the analysis measured it
  int32_t pgain_present = 0;
  // The deck gain the DJ set for the song, in dB as the gain slider shows it. Kept apart
  // from the measured gain: a song the DJ never touched has none.
  float ugain = 0.0f;
  int32_t ugain_present = 0;
  float eql = 0.0f;
  float eqm = 0.0f;
  float eqh = 0.0f;
  int32_t currentcue = 0;                // 0-based index of the current cue point
  int32_t cues[kDatabaseCueCount] = {};  // frames at 44100 Hz; 0 = unset
  int32_t cue_in = 0;
  int32_t cue_out = 0;
  TQZDatabaseLoop loops[kDatabaseLoopCount] = {{-1, -1}, {-1, -1}, {-1, -1}, {-1, -1}, {-1, -1}};
};

// Tempos outside this range are not real tempos (a damaged file or a failed analysis):
// the database reports them as unknown (0).
constexpr float kDatabaseMinBpm = kEngineMinBpm;
constexpr float kDatabaseMaxBpm = kEngineMaxBpm;
