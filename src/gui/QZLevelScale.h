#ifndef QZ_GUI_QZLEVELSCALE_H
#define QZ_GUI_QZLEVELSCALE_H

// The scale shared by the level meters (the VU meter control and the meter inside a
// fader's track): one threshold per pixel along the meter, in four linear segments that
// make the scale look logarithmic. Thresholds are in the meter's own units (dB plus an
// offset the caller adds to every level).
//
// Threads: plain functions on the caller's arrays (main thread).

// Fills table[0 .. length - 1]: a third from -45 up to -10, a sixth from -8.5 up to -4, a
// third from -3 up to 4, the rest from 5.5 upward. A segment of a single entry (meters
// under 12 pixels) takes the value its formula reaches at the segment's end.
void QZBuildLevelTable(float* table, int length);

// The highest index below length whose threshold is at or below level; 0 when the level
// is not above table[0]. A vertical meter lights this many rows, so it tops out at
// length - 1.
int QZLevelTopIndex(const float* table, int length, float level);

// The number of thresholds at or below level counted from index 0 up to the first one
// above it; 0 when the level is not above table[0], the whole length past every entry.
int QZLevelCount(const float* table, int length, float level);

#endif  // QZ_GUI_QZLEVELSCALE_H
