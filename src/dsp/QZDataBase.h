// The music library's data: the song database ("db.twx") of song records and turning a
// music file into a track line (the record and the line have headers of their own).
#pragma once

#include <wx/string.h>

#include <cstdint>

#include "dsp/QZSongRecord.h"
#include "dsp/QZTrackLine.h"

class QZTag;

// ---- Song database -----------------------------------------------------------------------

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
