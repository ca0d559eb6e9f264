/*
 * Builds a meter's rising threshold table and looks levels up in it, either as an index or as a
 * count. The lookups rely on the caller passing the same length the table was built with.
 */
#include "gui/QZLevelScale.h"

void QZBuildLevelTable(float* table, int length) {
  if (!table || length <= 0) return;
  const int sixth = length / 6;
  const int third = length / 3;
  // A segment of one entry has no slope (its divisor is 0): it takes its end value.
  const float thirdSpan = static_cast<float>(third - 1);
  const float sixthSpan = static_cast<float>(sixth - 1);
  int at = 0;
  if (length >= 3) {  // from -45 up to -10
    for (int i = 0; i < third; ++i) {
      table[at++] =
          third > 1 ? -10.0f - 35.0f * static_cast<float>(third - 1 - i) / thirdSpan : -10.0f;
    }
  }
  if (length >= 6) {  // from -8.5 up to -4
    for (int i = 0; i < sixth; ++i) {
      table[at++] =
          sixth > 1 ? -4.0f - 4.5f * static_cast<float>(sixth - 1 - i) / sixthSpan : -4.0f;
    }
  }
  if (length >= 3) {  // from -3 up to 4
    for (int i = 0; i < third; ++i) {
      table[at++] = third > 1 ? -3.0f + 7.0f * static_cast<float>(i) / thirdSpan : 4.0f;
    }
  }
  // Takes whatever the integer divisions left over, so it can run past 10: length 12 ends with 5.5
  // and 10, while length 16 leaves four entries, 5.5, 10, 14.5 and 19.
  for (int i = 0; at < length; ++i) {  // from 5.5 upward
    table[at++] = sixth > 1 ? 5.5f + 4.5f * static_cast<float>(i) / sixthSpan : 10.0f;
  }
}

int QZLevelTopIndex(const float* table, int length, float level) {
  // Written as a negated comparison so that a NaN level also gives 0.
  if (!table || length <= 0 || !(level > table[0])) return 0;
  int top = 0;
  for (int i = 0; i < length; ++i) {
    if (table[i] <= level) top = i;
  }
  return top;
}

// On a rising table this is the top index plus one: with length 12, level 0 gives index 7 and
// count 8.
int QZLevelCount(const float* table, int length, float level) {
  if (!table || length <= 0 || !(level > table[0])) return 0;
  int count = 0;
  while (count < length && table[count] <= level) ++count;
  return count;
}
