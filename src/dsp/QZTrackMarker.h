// One marker of a track-position display (a cue point, a saved or the active loop's edge),
// as the deck fills them and the position slider draws them.
#pragma once

#include <wx/colour.h>
#include <wx/string.h>

#include <cstdint>

// Marker flags.
enum {
  kMarkerCuePoint = 4,
  kMarkerCurrentCue = 8,
  kMarkerSavedLoopStart = 16,
  kMarkerSavedLoopEnd = 32,
  kMarkerLoopStart = 64,
  kMarkerLoopEnd = 128,
};
// One marker of a track-position display; the deck fills label, position and flags.
struct TTrackMarker {
  wxString label;
  wxColour colour;
  float position = 0.0f;  // 0 .. 1 of the track
  int32_t penWidth = 0;   // 0: the deck sets none
  int32_t flags = 0;      // kMarker*
};
