// The table of contents of an audio CD and its CDDB (freedb) disc id.
// Owner: the main thread (the browser's rescans fill and read the table).
#pragma once

#include <cstdint>

struct QZTocEntry {
  int32_t minutes = 0;
  int32_t seconds = 0;
  int32_t frames = 0;
};

constexpr int kTocEntries = 100;
constexpr int kCdBlocksPerSecond = 75;

extern QZTocEntry cdtoc[kTocEntries];
// Entries of cdtoc in use; the last one filled is the lead-out.
extern int32_t toc_tracks;

// A block number (75 blocks a second) as minutes, seconds and frames.
QZTocEntry TocEntryFromBlock(int32_t block);
// Appends one entry; false (table unchanged) when it is full.
bool AppendTocEntry(int32_t block);

// The disc id of the first n tracks of cdtoc, with entry n the lead-out. n must be
// 0 .. toc_tracks - 1.
uint32_t cddb_discid(int n);
