// The tag reader of the music library: artist, title and the other fields of a music
// file read through TagLib, or artist and title from the file name when the file has
// none; MP3 tags written for the tag editor. Also the comment cleaner, the ID3v1 genre
// lookup and the deck display's "artist - title" caption.
#pragma once

#include <wx/string.h>

#include <string>

namespace TagLib {
class FileRef;
namespace MPEG {
class File;
}
}  // namespace TagLib

struct QZTagReadCache;
class QZTagReadStream;
class QZTagWriteStream;

// Field ids are the track line's column ids: 1 artist, 2 title, 5 genre, 6 key, 7 comment,
// 8 album, 9 track, 10 year, 11 path. The others have no tag field.
//
// Threads: a QZTag belongs to whichever single thread uses it at the moment (a list's
// reader is shared by the main thread and the list's worker, never at the same time).
class QZTag {
 public:
  enum Kind {
    kKindMpeg = 1,     // ".mp3", or a ".cdg" read through the ".mp3" beside it
    kKindOther = 2,    // any other file, read through a TagLib file reference
    kKindNothing = 3,  // nothing open, or no tags asked for
  };

  QZTag();
  ~QZTag();
  QZTag(const QZTag&) = delete;
  QZTag& operator=(const QZTag&) = delete;

  // Closes what was open, then opens path: 1, or 0 when the file does not exist (a path
  // ending in "$", an audio-CD track, is taken anyway). With readTags the tags are read;
  // artist and title fall back to the file name ("Artist - Title", else all title) when
  // the tags give neither.
  int Open(const wxString& path, int readTags, int forWriting);
  // out = the field's text, empty when there is none. Always 1.
  int GetField(int id, wxString& out);
  // Sets one field of an MP3 opened for writing (in memory until Save): artist, title,
  // genre, comment and album take the text; track and year take a whole number (an empty
  // text gives 0, which removes the field; other texts leave the field as it is). 0 when
  // not an MP3 opened for writing, else 1.
  int SetField(int id, const wxString& value);
  // Writes the MP3's tags. The new file is made as a copy beside the real one (links
  // resolved, permissions kept) and renamed over it, so the file is either replaced whole
  // or left byte for byte as it was. The ID3v2 version of the file is kept (a new tag is
  // ID3v2.4) and an ID3v1 tag is written only when the file had one. 1 when written; 0
  // when not an MP3 opened for writing, when the user may not write the file (refused
  // before anything is done) or when writing failed, in which case the edits not saved
  // are dropped and the reader shows the file as it is.
  int Save();
  // Back to nothing open.
  void Close();

  int GetKind() const { return kind; }

 private:
  void FileNameFromPath();
  void ReadMpegFile(const wxString& audioPath);
  QZTagReadStream* OpenReadStream(const std::string& file);
  void RememberMpegTagLayout();
  bool SaveThroughCopy();
  void ReopenWriteStreamFile();
  wxString MpegField(int id);
  wxString OtherField(int id);

  int forWriting = 0;
  int readTags = 0;
  int opened = 0;
  int kind = kKindNothing;
  wxString path;
  wxString fileName;  // without folder and extension
  wxString artist;
  wxString title;
  TagLib::FileRef* fileRef = nullptr;
  TagLib::MPEG::File* mpegFile = nullptr;
  // For an MP3 opened for writing: the stream the MPEG file reads, which Save points at
  // the copy it writes.
  QZTagWriteStream* writeStream = nullptr;
  // For a file only read: the stream the file reference or the MPEG file reads, and the
  // blocks it keeps, which serve every file this reader reads.
  QZTagReadStream* readStream = nullptr;
  QZTagReadCache* readCache = nullptr;
  wxString mpegPath;         // the file the MPEG file reads (the ".mp3" of a ".cdg")
  int mpegID3v2Version = 4;  // version Save writes
  bool mpegHadID3v1 = false;
};

// Cleans a comment in place: the 14 characters from the first ", AG# " and from the
// first "CRC : " go, then every run of eight hexadecimal digits (left to right, without
// overlap), the marks of ripping programs and players.
void RemoveHexaNumbersFromString(wxString& text);
// Trims genre in place and gives its ID3v1 genre index 0..255, or -1 when it names none
// (compared exactly first, then ignoring case).
int GetGenreIdFromString(wxString& genre);
// "artist - title"; just one of them when the other is empty.
wxString composeArtistTitleString(const wxString& artist, const wxString& title);
// Start-up hook of the genre table; TagLib carries the table, so there is nothing to do.
void InitGenresDatabase();
