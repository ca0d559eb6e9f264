// A track list's ".m3u" playlists, read and never written: each line names a file the list
// adds through its worker, whatever program or system wrote the playlist (classic Mac paths,
// file URLs, Windows paths and code page, relative paths). Main thread.
#include <wx/string.h>

#include <cctype>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "common/QZCommonUtils.h"
#include "common/QZFileSystem.h"
#include "common/QZFileSystemRoot.h"
#include "gui/QZAbstractList.h"

namespace {

// The longest ".m3u" line taken, in bytes; longer lines are skipped. A path may be 4096
// bytes long, and as a file URL every byte of it may be written as a three-byte escape.
constexpr size_t kMaxPlaylistLineBytes = 3 * 4096;

// The whole file, or false when it cannot be read.
bool ReadWholeFile(const wxString& path, std::string& bytes) {
  FILE* file = OpenFileFromWxUnicode(path, "rb");
  if (!file) return false;
  char block[65536];
  size_t n = 0;
  while ((n = fread(block, 1, sizeof(block), file)) > 0) bytes.append(block, n);
  const bool ok = !ferror(file);
  fclose(file);
  return ok;
}

bool IsFileUrl(const std::string& line) {
  static const char kScheme[] = "file://";
  constexpr size_t kSchemeLength = sizeof(kScheme) - 1;
  if (line.size() < kSchemeLength) return false;
  for (size_t i = 0; i < kSchemeLength; ++i) {
    if (std::tolower(static_cast<unsigned char>(line[i])) != kScheme[i]) return false;
  }
  return true;
}

// ---- ".m3u" lines written elsewhere

// The characters of Windows-1252 for the bytes 0x80 to 0x9F; the five bytes it leaves
// undefined keep their Latin-1 meaning. Every other byte is its Latin-1 character.
const wxChar kWindows1252High[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

wxString FromWindows1252(const std::string& bytes) {
  wxString text;
  for (const char c : bytes) {
    const unsigned int b = static_cast<unsigned char>(c);
    text += wxUniChar(b >= 0x80 && b < 0xA0 ? static_cast<unsigned int>(kWindows1252High[b - 0x80])
                                            : b);
  }
  return text;
}

// What a line's bytes may mean: the UTF-8 text they are; else the name whose bytes they
// are (a Latin-1 name on disk), then the text they are in Windows-1252, the code page
// of playlists written on Windows.
std::vector<wxString> LineTexts(const std::string& bytes) {
  const wxString utf8 = wxString::FromUTF8(bytes.data(), bytes.size());
  if (!utf8.empty() || bytes.empty()) return {utf8};
  return {PathFromFileSystemBytes(bytes), FromWindows1252(bytes)};
}

size_t CountOf(const wxString& text, wxUniChar c) {
  size_t n = 0;
  for (const wxUniChar x : text) n += x == c ? 1 : 0;
  return n;
}

// path with its "." and ".." taken out as the file system takes them: ".." leaves the
// folder a link leads to, not the link's name, so the folder part is resolved through the
// file system (the file's own name stays, a link to a song included). A path without
// them, or whose folder does not exist, stays as it is.
wxString WithDotsResolved(const wxString& path) {
  const std::string bytes = FileSystemBytes(path);
  if (bytes.empty()) return path;
  const std::filesystem::path written(bytes);
  bool dots = false;
  for (const std::filesystem::path& part : written) dots = dots || part == "." || part == "..";
  if (!dots) return path;
  const std::filesystem::path leaf = written.filename();
  const bool leafIsDots = leaf.empty() || leaf == "." || leaf == "..";
  const std::string folder = leafIsDots ? bytes : written.parent_path().string();
  char resolved[PATH_MAX];
  if (folder.empty() || !realpath(folder.c_str(), resolved)) return path;
  std::string full = resolved;
  if (!leafIsDots) full += (full.back() == '/' ? "" : "/") + leaf.string();
  return PathFromFileSystemBytes(full);
}

// The path a written path names: an absolute one as it is; a drive-less Windows one from
// the root of the playlist's file system; any other from the playlist's folder. "." and
// ".." are resolved as the file system resolves them.
wxString PlaylistPath(const wxString& written, bool fromDriveRoot, const wxString& folder) {
  wxString path = written;
  if (fromDriveRoot) {
    const std::string root = FileSystemRootOf(folder);
    path = PathFromFileSystemBytes(root.back() == '/' ? root : root + '/') + written;
  } else if (written[0] != '/') {
    path = folder + "/" + written;
  }
  return WithDotsResolved(path);
}

// The paths one ".m3u" line may name, the likeliest first; none for a line that names
// no path. Classic Mac paths (two or more colons) become paths under "/Volumes/"; file URLs
// become the path they name; drive-letter paths and other one-colon texts stay as
// written (no drive letters here). A backslash is a folder separator in a relative or
// drive-less path, tried after the name as written, which may hold one.
std::vector<wxString> PlaylistLineCandidates(const std::string& line, const wxString& folder) {
  if (IsFileUrl(line)) {
    wxString path;
    ConvertURLToLocalFile(PathFromFileSystemBytes(line), path);
    if (path.empty()) return {};
    return LineTexts(FileSystemBytes(path));
  }
  std::vector<wxString> candidates;
  for (wxString text : LineTexts(line)) {
    if (text.empty()) continue;
    const size_t colons = CountOf(text, ':');
    if (colons >= 2) {
      text.Replace(":", "/");
      candidates.push_back("/Volumes/" + text);
      continue;
    }
    if (colons == 1) {
      candidates.push_back(text);
      continue;
    }
    candidates.push_back(PlaylistPath(text, false, folder));
    if (CountOf(text, '\\') > 0) {
      const bool driveLess = text[0] == '\\';
      wxString separated = text;
      separated.Replace("\\", "/");
      if (driveLess) separated = separated.Mid(1);
      if (!separated.empty()) candidates.push_back(PlaylistPath(separated, driveLess, folder));
    }
  }
  return candidates;
}

// The first path the library takes; an audio-CD track's name (ending in "$") is taken as
// it is. Empty when the line names nothing the list could hold.
wxString PlaylistLineFile(const std::vector<wxString>& candidates) {
  for (const wxString& path : candidates) {
    if (IsFileAccepted(path, 1)) return path;
  }
  if (!candidates.empty() && candidates.front().EndsWith("$")) return candidates.front();
  return wxString();
}

}  // namespace

int CQZAbstractList::LoadM3u(const wxString& path) {
  std::string bytes;
  if (!ReadWholeFile(path, bytes)) {
    printdebugstring("CQZAbstractList::LoadListContents -- file not read");
    return 0;
  }
  const wxString folder = path.Contains("/") ? path.BeforeLast('/') : wxString(".");
  size_t start = bytes.compare(0, 3, "\xEF\xBB\xBF") == 0 ? 3 : 0;
  while (start < bytes.size()) {
    size_t end = bytes.find('\n', start);
    if (end == std::string::npos) end = bytes.size();  // a last line without line feed
    std::string line = bytes.substr(start, end - start);
    start = end + 1;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.size() < 2 || line[0] == '#') continue;
    const wxString file = line.size() <= kMaxPlaylistLineBytes
                              ? PlaylistLineFile(PlaylistLineCandidates(line, folder))
                              : wxString();
    if (file.empty()) {
      ++skippedPlaylistLines_;
      continue;
    }
    AddFile(file, 1);
  }
  if (skippedPlaylistLines_ > 0) {
    printdebugstring("CQZAbstractList::LoadListContents -- %d lines name no file",
                     skippedPlaylistLines_);
  }
  ClearSortState();
  return 1;
}
