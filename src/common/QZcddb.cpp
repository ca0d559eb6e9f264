/*
 * Keeps a disc's table of contents in cdtoc and toc_tracks and works out a disc id from it.
 * AppendTocEntry must have stored n + 1 entries before cddb_discid(n) runs, since entry n gives
 * the end time.
 */
#include "common/QZcddb.h"

QZTocEntry cdtoc[kTocEntries];
int32_t toc_tracks = 0;

namespace {

// 245 gives 5 + 4 + 2 = 11; zero or less gives 0.
int DigitSum(int32_t n) {
  int sum = 0;
  for (; n > 0; n /= 10) sum += n % 10;
  return sum;
}

int32_t WholeSeconds(const QZTocEntry& e) {
  return e.minutes * 60 + e.seconds;
}

}  // namespace

QZTocEntry TocEntryFromBlock(int32_t block) {
  QZTocEntry e;
  e.minutes = block / (60 * kCdBlocksPerSecond);
  e.seconds = (block / kCdBlocksPerSecond) % 60;
  e.frames = block % kCdBlocksPerSecond;
  return e;
}

bool AppendTocEntry(int32_t block) {
  if (toc_tracks < 0 || toc_tracks >= kTocEntries) return false;
  cdtoc[toc_tracks++] = TocEntryFromBlock(block);
  return true;
}

uint32_t cddb_discid(int n) {
  uint32_t total = 0;
  for (int i = 0; i < n; ++i) total += DigitSum(WholeSeconds(cdtoc[i]));
  const uint32_t playing = static_cast<uint32_t>(WholeSeconds(cdtoc[n]) - WholeSeconds(cdtoc[0]));
  return ((total % 255) << 24) | (playing << 8) | static_cast<uint32_t>(n);
}
