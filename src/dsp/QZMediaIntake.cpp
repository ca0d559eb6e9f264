// Media intake: which files the library takes, and a file turned into a track line from
// its tags and the song database. Runs on the main thread (synchronous adds, a deck's
// open request) and on every list worker; it keeps no state of its own.
#include <sys/stat.h>

#include <memory>
#include <string>

#include "common/QZFileSystem.h"
#include "common/QZZipUtils.h"
#include "common/QZCommonDsp.h"
#include "dsp/QZDataBase.h"
#include "tags/QZTags.h"

namespace {

const char* const kAcceptedExtensions[] = {"mp3", "m4a", "ogg", "wma", "aif", "aiff", "fla", "flac",
                                           "wav", "au", "mp4", "aac", "m3e", "cda", "avi", "asf",
                                           "flv", "m4v", "mkv", "mpg", "mpeg", "mpe", "mov", "wmv",
                                           // Audio-CD track names.
                                           "cda$", "aif$", "aiff$"};

// Only a readable regular file is music: a named pipe or a device with a music name would
// stall whoever reads it. stat does not open the file, so the check itself cannot block.
bool Exists(const wxString& path, char (&buffer)[kFileSystemPathSize]) {
  struct stat info;
  return GetShortFilenameFromWxUnicode(path, buffer) && FileExists(buffer) &&
         stat(buffer, &info) == 0 && S_ISREG(info.st_mode);
}

// The text after the last dot of the file name, in lower case; empty without a dot.
wxString LowerExtension(const wxString& path) {
  const wxString name = path.AfterLast('/');
  const size_t dot = name.find_last_of('.');
  return dot == wxString::npos ? wxString() : name.Mid(dot + 1).Lower();
}

void TakeKeyFromDatabase(const wxString& name, TQZListElement& line) {
  wxString& key = line.columns[kColumnKey];
  TQZDatabaseItem item;
  if (FindSongInDatabase(name, item)) {
    if (item.bpm > 0.0f) line.columns[kColumnBpm] = FormatBpmText(item.bpm);
    line.duration = item.duration;
    if (line.duration > 0) line.columns[kColumnTime] = FormatDurationText(line.duration);
    const bool storedKey = item.pitch_key >= 1 && item.pitch_key <= 24;
    if (key.empty()) {
      char keyName[kPitchKeyNameSize] = {};
      if (storedKey && getPitchKeyName(item.pitch_key, keyName)) key = wxString::FromUTF8(keyName);
    } else if (!storedKey) {
      const int index = getPitchKeyIndex(key.utf8_str());
      if (index > 0) {
        item.pitch_key = index;
        AddOrUpdateSongInDatabase(item);
      }
    }
    return;
  }
  if (key.empty()) return;
  const int index = getPitchKeyIndex(key.utf8_str());
  if (index <= 0) return;
  ResetDatabaseItem(item);
  item.name = name;
  item.pitch_key = index;
  AddOrUpdateSongInDatabase(item);
}

}  // namespace

int IsFileAccepted(const wxString& path, int checkExists) {
  char buffer[kFileSystemPathSize];
  if (checkExists && !path.EndsWith("$") && !Exists(path, buffer)) return 0;
  const wxString extension = LowerExtension(path);
  if (extension.empty()) return 0;
  for (const char* accepted : kAcceptedExtensions) {
    if (extension == accepted) return 1;
  }
  if (extension == "zip") {
    return GetShortFilenameFromWxUnicode(path, buffer) && doesZipContainsCdg(buffer) ? 1 : 0;
  }
  return 0;
}

int getFileMediaType(const wxString& path) {
  const wxString lower = path.Lower();
  static const char* const kVideoEndings[] = {"avi", "mpg", "mov", "m4v",  "mp4", "asf",
                                              "wmv", "flv", "mkv", "mpeg", "vob", "mpe"};
  for (const char* ending : kVideoEndings) {
    if (lower.EndsWith(ending)) return kMediaTypeVideo;
  }
  if (lower.EndsWith("zip")) return kMediaTypeKaraoke;
  // The picture file the codec front end plays with this ".mp3". Only the extension
  // changes: folder names keep their case, which on this file system is part of the name.
  if (lower.EndsWith("mp3") && !FindFileWithOtherExtension(path, "cdg").empty()) {
    return kMediaTypeKaraoke;
  }
  return kMediaTypeAudio;
}

bool getListElementDetailsFromFile(wxString path, TQZListElement* element, int readTags,
                                   QZTag* tagReader) {
  if (!element || !IsFileAccepted(path, 1)) return false;

  std::unique_ptr<QZTag> ownReader;
  if (!tagReader) {
    ownReader.reset(new QZTag());
    tagReader = ownReader.get();
  }
  // Everything a line made here holds that the file does not give: the defaults of a
  // new line (no genre ids, no highlight, nothing only AddLine passes).
  TQZListElement line;
  tagReader->Open(path, readTags, 0);
  for (int id = kColumnArtist; id <= kColumnFileName; ++id) {
    tagReader->GetField(id, line.columns[id]);
  }
  tagReader->Close();
  line.mediatype = getFileMediaType(path);

  wxString name;
  GetFileNameWithoutPath(path, name);
  TakeKeyFromDatabase(name, line);

  line.gnr1 = GetGenreIdFromString(line.columns[kColumnGenre]);
  *element = line;
  return true;
}
