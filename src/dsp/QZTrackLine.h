// The track line: one line of a track list (its column texts and flags), as the lists,
// the decks and drag and drop pass it around.
#pragma once

#include <wx/string.h>

#include <cstdint>

// Column ids of a track line.
enum {
  kColumnNumber = 0,
  kColumnArtist = 1,
  kColumnTitle = 2,
  kColumnBpm = 3,
  kColumnTime = 4,
  kColumnGenre = 5,
  kColumnKey = 6,
  kColumnComment = 7,
  kColumnAlbum = 8,
  kColumnTrack = 9,
  kColumnYear = 10,
  kColumnFileName = 11,
  kColumnCount = 12,
};

// The 4-letter key of each column, in column order; list files name their attributes
// with these.
extern const char* const CTagIDs[kColumnCount];

// Size of the opaque partner record a list line may carry.
constexpr int kListElementPartnerSize = 12;

// Media types of a track line.
enum {
  kMediaTypeAudio = 0,
  kMediaTypeVideo = 1,
  kMediaTypeKaraoke = 2,
};

// One line of a track list. A plain value: copies are complete and independent (the
// selected flag and the sort mark are copied too).
struct TQZListElement {
  // Texts of the columns, indexed by column id; column 11 is the full path, the line's
  // identity for loading, analysis and the song database.
  wxString columns[kColumnCount];
  // Bit 0: held the main cursor, bit 1: held the next cursor; only set during a sort.
  int32_t sortmark = 0;
  // ID3v1 genre indexes 0..255, -1 = none.
  int32_t gnr1 = -1;
  int32_t gnr2 = -1;
  int32_t gnr3 = -1;
  int32_t mediatype = kMediaTypeAudio;
  int32_t isnew = 0;
  int32_t isexplicit = 0;
  // Played on a deck since the program started.
  int32_t played = 0;
  // Milliseconds; 0 = none.
  int32_t duration = 0;
  // Highlight colour index chosen by the user, -1 = none.
  int32_t highlight = -1;
  wxString auxstr;
  int32_t selected = 0;
  // Carried for the list's own callers and copied with the line; nothing here reads
  // them. Lines not made by the list's column-text form have -1, empty and zeros.
  int32_t extraValue = -1;
  wxString extraText;
  unsigned char partner[kListElementPartnerSize] = {};
};

// The tempo column's text: one decimal, with a leading "0" below 100 BPM ("098.5",
// "128.0") so the usual tempo range sorts as text.
wxString FormatBpmText(float bpm);
// The time column's text "mm:ss" (minutes not limited to two digits) of a duration in
// milliseconds. Writers write it only for a duration above 0.
wxString FormatDurationText(int durationMs);
