#include "dsp/QZTrackLine.h"

const char* const CTagIDs[kColumnCount] = {"numb", "arti", "titl", "bpmt", "time", "genr",
                                           "pkey", "comm", "albm", "trck", "year", "fnam"};

wxString FormatBpmText(float bpm) {
  // The float is formatted as a double: 99.99 is below 100 but rounds to "100.0", which
  // then also gets the leading zero.
  const double value = bpm;
  return value < 100.0 ? wxString::Format("0%.1f", value) : wxString::Format("%.1f", value);
}

wxString FormatDurationText(int durationMs) {
  const int minutes = durationMs / 60000;
  const int seconds = (durationMs / 1000) % 60;
  return wxString::Format("%.2d:%.2d", minutes, seconds);
}
