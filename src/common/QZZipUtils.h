// Karaoke archives: a zip holding a CD+G graphics file and the MP3 of the same
// name. The codec front end unpacks the pair before it opens the track.
#pragma once

#include <unzip.h>

#include <cstddef>

// Size of the buffer that receives the name of the extracted cdg file.
constexpr size_t kZipCdgNameSize = 2048;

// 1 when an entry's name ends in "cdg" in any case; 0 otherwise, also when the
// archive cannot be opened.
int doesZipContainsCdg(const char* zipPath);

// Extracts every mp3 and cdg entry of the archive into destFolder, without the
// entries' own folders (overwriting files there when overwrite is 1).
// cdgName (kZipCdgNameSize bytes) receives the name of the cdg entry as
// extracted; it is left unchanged when the archive holds none. 0 when the
// archive cannot be opened, else 1.
int extractZipCdgFile(const char* zipPath, const char* destFolder, int overwrite, char* cdgName);

// The walk over the entries: every mp3 and cdg entry is extracted, the others
// are skipped; the walk stops at the first failed extraction. Returns the
// result of the last extraction (0 when all went well).
int do_extract_mp3_cdg(unzFile archive, int withoutPath, int overwrite, const char* password,
                       const char* destFolder, char* cdgName);

// Extracts the current entry into destFolder; 0 or an error code. With
// withoutPath 0 the entry's folders are kept, but never a name that would
// leave destFolder (an absolute name or one with a ".." part).
int do_extract_currentfile(unzFile archive, const int* withoutPath, int* overwrite,
                           const char* password, const char* destFolder);

// 1 when the last three characters are "mp3" or "cdg" in any case.
int isMp3Cdg(const char* name);

// out (outSize bytes) = the path of name inside destFolder; a path that does
// not fit gives an empty text.
void getFinalPath(const char* name, const char* destFolder, char* out, size_t outSize);

// Creates folder and its missing parents with mode 0775; 1 (also when it
// already existed), 0 on failure, -104 when memory runs out.
int makedir(const char* folder);

// Sets the file's access and modification time to the entry's date (local time).
void change_file_date(const char* file, tm_unz date);

// One debug line: "-- qnt: " and the formatted text, at most 3999 characters.
void printdebugstring2(const char* format, ...) __attribute__((format(printf, 1, 2)));
