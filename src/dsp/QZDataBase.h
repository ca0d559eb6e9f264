// The music library's data: the track line, the song database ("db.twx") and turning a
// music file into a track line.
#pragma once

#include <wx/string.h>

#include <cstdint>

#include "dsp/QZEngineFormat.h"

class QZTag;

// ---- Track line ------------------------------------------------------------------------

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

// ---- Song database -----------------------------------------------------------------------

constexpr int kDatabaseCueCount = 10;
constexpr int kDatabaseLoopCount = 5;

struct TQZDatabaseLoop {
  int32_t in;   // frames; -1 = unset
  int32_t out;  // frames; -1 = unset
};

// What the library, the decks and analysis know of one music file.
struct TQZDatabaseItem {
  // The key: the file name without its folder, compared case-sensitively.
  wxString name;
  int32_t duration = 0;   // milliseconds; 0 = none
  int32_t pitch_key = 0;  // 1..24, 0 = none
  float bpm = 0.0f;       // 0 = none
  float pgain = 0.0f;     // loudness gain in dB
  int32_t pgain_present = 0;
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

// The database is one process-wide map, safe to use from any thread.

// Creates the (empty) database, then loads the file at path when there is one. 1 when
// the file was read, 0 when it is missing or not a song database.
int InitSongDatabase(wxString path);
// Writes the database to path and deletes it. The file is written to a temporary file
// beside it and renamed over it, so a failed write leaves the old file as it was. It is
// written only when the database was loaded from a file or changed since
// InitSongDatabase, so a run that never got going does not replace the user's file.
// 1 when written or when there was nothing to write; 0 when there was no database or
// the file could not be written.
int DeinitSongDatabase(wxString path);
// Copies the song stored under name into item: 1. 0 when there is no such song or no
// database (item untouched).
int FindSongInDatabase(wxString name, TQZDatabaseItem& item);
// Stores a copy of item under its name, replacing any song of that name: 1; 0 when there
// is no database.
int AddOrUpdateSongInDatabase(TQZDatabaseItem& item);
// Name empty, every number 0, every loop bound -1.
void ResetDatabaseItem(TQZDatabaseItem& item);
// Removes every song; the database stays. 1; 0 when there is no database.
int ClearDatabase();

// ---- Files into track lines (media intake) ----------------------------------------------

// 1 when the library takes the file: a known music or video extension (any case), a zip
// holding a ".cdg" entry, or an audio-CD track name ("cda$", "aif$", "aiff$"). With
// checkExists a missing file is refused unless its path ends with "$" (an audio-CD track).
int IsFileAccepted(const wxString& path, int checkExists);

// 1 video, 2 karaoke, else 0 (audio), from the path's ending; a ".mp3" is karaoke when the
// ".cdg" of the same name (extension in lower or upper case) exists beside it.
int getFileMediaType(const wxString& path);

// Fills element from the file: the columns from its tags (tagReader, or a reader of its
// own when null; with readTags 0 only artist and title, from the file name, and the path),
// tempo, duration and key from the song database, the media type and the genre id. A key
// the tags give and the database lacks is stored in the database. false for a null
// element or a file IsFileAccepted refuses (element untouched).
bool getListElementDetailsFromFile(wxString path, TQZListElement* element, int readTags,
                                   QZTag* tagReader);
