#include "common/QZFileSystem.h"

#include <dirent.h>
#include <fcntl.h>
#include <linux/magic.h>
#include <strings.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>
#include <wx/filename.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "common/QZCommonUtils.h"
#include "common/QZNameEncoding.h"
#include "common/QZStore.h"

void GetFileNameWithoutPath(const wxString& path, wxString& out) {
  const wxFileName name(path);
  out = name.GetName() + wxT(".") + name.GetExt();
}

namespace {

// UTF-8 where a name is UTF-8; each byte that is not (a Latin-1 name from an old disk) is
// kept as a private-use character and turned back into the same byte, so such a file can
// still be opened by the name its folder gives. Stateless, so every thread may use it.
const wxMBConvUTF8& FileSystemConversion() {
  static const wxMBConvUTF8 conversion(wxMBConvUTF8::MAP_INVALID_UTF8_TO_PUA);
  return conversion;
}

}  // namespace

namespace {

// A byte that would begin a sequence beyond Unicode (the old five- and six-byte forms, and
// four-byte ones above U+10FFFF): the conversion would make a character of it that does
// not give the same bytes back, so it is kept as a lone byte.
bool BeginsBeyondUnicode(const std::string& bytes, size_t i) {
  const unsigned char b = static_cast<unsigned char>(bytes[i]);
  if (b >= 0xF5) return true;
  return b == 0xF4 && i + 1 < bytes.size() && static_cast<unsigned char>(bytes[i + 1]) >= 0x90;
}

}  // namespace

wxString PathFromFileSystemBytes(const std::string& bytes) {
  if (bytes.empty()) return wxString();
  wxString path;
  size_t start = 0;
  for (size_t i = 0; i < bytes.size(); ++i) {
    if (!BeginsBeyondUnicode(bytes, i)) continue;
    if (i > start) path += wxString(bytes.data() + start, FileSystemConversion(), i - start);
    // The same private-use character the conversion gives any byte that is not UTF-8.
    path += ByteCharacter(static_cast<unsigned char>(bytes[i]));
    start = i + 1;
  }
  if (start == 0) return wxString(bytes.data(), FileSystemConversion(), bytes.size());
  if (start < bytes.size()) {
    path += wxString(bytes.data() + start, FileSystemConversion(), bytes.size() - start);
  }
  return path;
}

std::string FileSystemBytes(const wxString& path) {
  if (path.empty()) return std::string();
  const wxScopedCharBuffer bytes = path.mb_str(FileSystemConversion());
  if (!bytes.data() || bytes.length() == 0 || bytes.length() >= kFileSystemPathSize) {
    return std::string();
  }
  return std::string(bytes.data(), bytes.length());
}

int PathFileExists(const wxString& path) {
  const std::string bytes = FileSystemBytes(path);
  struct stat st;
  return !bytes.empty() && stat(bytes.c_str(), &st) == 0 && !S_ISDIR(st.st_mode) &&
                 FileExists(bytes.c_str())
             ? 1
             : 0;
}

int GetShortFilenameFromWxUnicode(const wxString& path, char* dst, size_t dstSize) {
  if (!dst || dstSize == 0) return 0;
  dst[0] = '\0';
  const size_t limit = std::min(dstSize, kFileSystemPathSize);
  const wxScopedCharBuffer utf8 = path.mb_str(FileSystemConversion());
  if (path.empty() || !utf8.data() || utf8.length() == 0) {
    const wxScopedCharBuffer ascii = path.ToAscii();
    CopyUtf8Bounded(dst, limit, ascii.data());
    return 0;
  }
  if (utf8.length() >= limit) return 0;
  memcpy(dst, utf8.data(), utf8.length() + 1);
  return 1;
}

int GetShortFilenameFromWxUnicode(const wxString& path, char* dst) {
  return GetShortFilenameFromWxUnicode(path, dst, kFileSystemPathSize);
}

namespace {

// The bytes before a file URL's path: "file://localhost" (the music library's form) or
// "file://" when the path follows at once ("file:///Music/a.mp3", as most programs write
// it). Any other text keeps the library's 16 characters of scheme and host.
size_t FileUrlPrefixLength(const char* text) {
  constexpr size_t kSchemeAndHost = 16;
  constexpr size_t kScheme = 7;
  if (strncasecmp(text, "file://", kScheme) == 0 && text[kScheme] == '/') return kScheme;
  return kSchemeAndHost;
}

}  // namespace

namespace {

bool IsHexDigit(char c) { return isxdigit(static_cast<unsigned char>(c)) != 0; }

}  // namespace

void ConvertURLToLocalFile(const wxString& url, wxString& out) {
  out.clear();
  // The URL's bytes as they were read: a raw byte that is not UTF-8 comes back as itself.
  const wxScopedCharBuffer converted = url.mb_str(FileSystemConversion());
  const std::string text =
      converted.data() ? std::string(converted.data(), converted.length()) : std::string();
  const size_t end = text.size();
  const size_t start = FileUrlPrefixLength(text.c_str());
  if (end <= start) return;
  std::string decoded;
  decoded.reserve(end - start);
  for (size_t i = start; i < end; ++i) {
    if (text[i] == '%' && i + 2 < end && IsHexDigit(text[i + 1]) && IsHexDigit(text[i + 2])) {
      const char byte = static_cast<char>(16 * hex2int(text[i + 1]) + hex2int(text[i + 2]));
      // An escaped zero ends the path, as it would end it for the file system.
      if (byte == '\0') break;
      decoded += byte;
      i += 2;
      continue;
    }
    // Any other '%' is part of the name ("100%Good.mp3").
    decoded += text[i];
  }
  // Escaped bytes that are not UTF-8 (a Latin-1 name) still name the file.
  out = PathFromFileSystemBytes(decoded);
}

FILE* OpenFileFromWxUnicode(const wxString& path, const wxString& mode) {
  char fsPath[kFileSystemPathSize];
  if (!GetShortFilenameFromWxUnicode(path, fsPath, sizeof(fsPath))) fsPath[0] = '\0';
  char fsMode[100];
  wxStringToUTF8Char(mode, fsMode, sizeof(fsMode));
  if (fsPath[0] == '\0') return nullptr;
  return fopen(fsPath, fsMode);
}

int RemoveFileFromWxUnicode(const wxString& path) {
  char fsPath[kFileSystemPathSize];
  if (!GetShortFilenameFromWxUnicode(path, fsPath, sizeof(fsPath))) fsPath[0] = '\0';
  return remove(fsPath);
}

int FileExists(const char* path) {
  // Whether it could be opened for reading, without opening it.
  return path && access(path, R_OK) == 0 ? 1 : 0;
}

bool MayWriteOverFile(const std::string& file) {
  struct stat st;
  if (stat(file.c_str(), &st) != 0) return false;
  return (st.st_mode & 0222) != 0 && access(file.c_str(), W_OK) == 0;
}

bool ReadRefused(const std::string& file) {
  // Opened, not asked: access() answers for the real user and lets root read anything, where
  // the read itself goes by the rights the process holds.
  const int fd = open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  if (fd >= 0) {
    close(fd);
    return false;
  }
  return errno == EACCES || errno == EPERM;
}

wxString FindFileWithOtherExtension(const wxString& path, const char* ext) {
  if (!ext) return wxString();
  const size_t slash = path.find_last_of('/');
  const size_t dot = path.find_last_of('.');
  if (dot == wxString::npos || (slash != wxString::npos && dot < slash)) return wxString();
  const wxString stem = path.Left(dot + 1);
  const wxString lower = wxString::FromUTF8(ext).Lower();
  for (const wxString& candidate : {stem + lower, stem + lower.Upper()}) {
    char buffer[kFileSystemPathSize];
    if (GetShortFilenameFromWxUnicode(candidate, buffer) && FileExists(buffer)) return candidate;
  }
  return wxString();
}

int FileHasExtension(const char* path, const char* ext) {
  if (!path || !ext) return 0;
  const size_t pathLength = strlen(path);
  const size_t extLength = strlen(ext);
  if (pathLength < extLength) return 0;
  return strcasecmp(path + pathLength - extLength, ext) == 0 ? 1 : 0;
}

char GetPathSeparator() {
  return '/';
}

namespace {

// The folder helpers work on the file-system bytes of the paths, so that entries whose
// names are not valid UTF-8 are handled as well.
// An empty path gives an empty text (never "/": an empty name must not reach the root).
std::string FolderBytes(const wxString& path) {
  std::string bytes = FileSystemBytes(path);
  if (!bytes.empty() && bytes.back() != '/') bytes += '/';
  return bytes;
}

bool IsFolder(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool CopyFileBytes(const std::string& from, const std::string& to) {
  std::error_code error;
  return std::filesystem::copy_file(from, to, std::filesystem::copy_options::overwrite_existing,
                                    error);
}

// Steps shared by copy and move: from must exist and be listable; to is created when
// missing (a failure there shows up later, file by file).
bool PrepareFolders(const std::string& from, const std::string& to,
                    std::vector<TQZFolderEntry>& entries) {
  if (from.empty() || to.empty() || !IsFolder(from)) return false;
  if (!IsFolder(to)) mkdir(to.c_str(), 0777);
  return ListFolderEntries(from, entries);
}

int CopyFolder(const std::string& from, const std::string& to, int recurse) {
  std::vector<TQZFolderEntry> entries;
  if (!PrepareFolders(from, to, entries)) return 0;
  for (const TQZFolderEntry& e : entries) {
    if (e.folder) {
      if (recurse) CopyFolder(from + e.name + "/", to + e.name + "/", recurse);
    } else {
      CopyFileBytes(from + e.name, to + e.name);
    }
  }
  return 1;
}

int DeleteFolder(const std::string& path) {
  if (path.empty() || !IsFolder(path)) return 1;
  std::vector<TQZFolderEntry> entries;
  if (!ListFolderEntries(path, entries)) return 0;
  for (const TQZFolderEntry& e : entries) {
    if (e.folder) {
      DeleteFolder(path + e.name + "/");
    } else {
      unlink((path + e.name).c_str());
    }
  }
  rmdir(path.c_str());
  return 1;
}

int RenameFolder(const std::string& from, const std::string& to) {
  std::vector<TQZFolderEntry> entries;
  if (!PrepareFolders(from, to, entries)) return 0;
  for (const TQZFolderEntry& e : entries) {
    if (e.folder) {
      RenameFolder(from + e.name + "/", to + e.name + "/");
    } else {
      rename((from + e.name).c_str(), (to + e.name).c_str());
    }
  }
  rmdir(from.c_str());
  return 1;
}

}  // namespace

bool ListFolderEntries(const std::string& folder, std::vector<TQZFolderEntry>& entries) {
  if (folder.empty()) return false;
  const std::string prefix = folder.back() == '/' ? folder : folder + '/';
  DIR* dir = opendir(prefix.c_str());
  if (!dir) return false;
  while (const dirent* e = readdir(dir)) {
    if (strcmp(e->d_name, ".") == 0 || strcmp(e->d_name, "..") == 0) continue;
    // The entry's type as the listing gives it saves a look-up per entry; file systems
    // that do not give it are asked.
    if (e->d_type != DT_UNKNOWN) {
      entries.push_back({e->d_name, e->d_type == DT_DIR, e->d_type == DT_LNK});
      continue;
    }
    struct stat st;
    const std::string full = prefix + e->d_name;
    const bool known = lstat(full.c_str(), &st) == 0;
    entries.push_back({e->d_name, known && S_ISDIR(st.st_mode), !known || S_ISLNK(st.st_mode)});
  }
  closedir(dir);
  std::sort(entries.begin(), entries.end(),
            [](const TQZFolderEntry& a, const TQZFolderEntry& b) { return a.name < b.name; });
  return true;
}

int CopyDir(const wxString& from, const wxString& to, int recurse) {
  return CopyFolder(FolderBytes(from), FolderBytes(to), recurse);
}

int MoveDir(const wxString& from, const wxString& to, int copyThenDelete) {
  if (copyThenDelete) {
    if (!CopyDir(from, to, 1)) return 0;
    return DeleteDir(from);
  }
  return RenameFolder(FolderBytes(from), FolderBytes(to));
}

int DeleteDir(const wxString& path) {
  return DeleteFolder(FolderBytes(path));
}

size_t WholeCharactersWithin(const std::string& name, size_t limit) {
  size_t keep = std::min(name.size(), limit);
  for (int back = 0; back < 3 && keep > 0 && keep < name.size() &&
                     (static_cast<unsigned char>(name[keep]) & 0xC0) == 0x80;
       ++back) {
    --keep;
  }
  return keep;
}

std::string NameSum(const std::string& name) {
  uint32_t hash = 2166136261u;
  for (unsigned char c : name) {
    hash ^= c;
    hash *= 16777619u;
  }
  char hex[9];
  std::snprintf(hex, sizeof(hex), "%08x", static_cast<unsigned>(hash));
  return hex;
}

std::string FileNameWithin(const std::string& name, const std::string& ending, long nameMax) {
  const size_t limit =
      static_cast<size_t>(nameMax > 0 ? std::min(nameMax, kUsualNameMax) : kUsualNameMax);
  if (name.size() + ending.size() <= limit) return name + ending;
  const std::string mark = "~" + NameSum(name) + ending;
  const size_t room = limit > mark.size() ? limit - mark.size() : 0;
  return name.substr(0, WholeCharactersWithin(name, room)) + mark;
}

namespace {

// name with the case of its ASCII letters turned over.
std::string OtherCase(const std::string& name) {
  std::string other = name;
  for (char& c : other) {
    if (c >= 'a' && c <= 'z') {
      c = static_cast<char>(c - 'a' + 'A');
    } else if (c >= 'A' && c <= 'Z') {
      c = static_cast<char>(c - 'A' + 'a');
    }
  }
  return other;
}

// Whether the folder's listing holds an entry of exactly that name.
bool Lists(const std::vector<TQZFolderEntry>& entries, const std::string& name) {
  return std::any_of(entries.begin(), entries.end(),
                     [&](const TQZFolderEntry& entry) { return entry.name == name; });
}

// Whether the folder finds the file of name under the name in the other case and does not list
// that spelling apart: the same entry, not another file that has that name. Inode numbers do
// not tell it: a FUSE driver (exfat-fuse) gives each spelling of one file a number of its own.
bool FoundInTheOtherCase(const std::string& folder, const std::string& name,
                         const std::vector<TQZFolderEntry>& entries) {
  const std::string other = OtherCase(name);
  struct stat info;
  if (lstat((folder + name).c_str(), &info) != 0) return false;
  if (lstat((folder + other).c_str(), &info) != 0) return false;
  return !Lists(entries, other);
}

bool FolderIgnoresCase(const std::string& folder) {
  std::vector<TQZFolderEntry> entries;
  if (!ListFolderEntries(folder, entries)) return false;
  for (const TQZFolderEntry& entry : entries) {
    if (OtherCase(entry.name) != entry.name) {
      return FoundInTheOtherCase(folder, entry.name, entries);
    }
  }
  // No name with a letter to ask by: a probe whose name no person gives, made only here and
  // removed at once.
  const std::string probe = ".kova-case-probe-" + std::to_string(getpid()) + "-aZ";
  const int fd = open((folder + probe).c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (fd < 0) return false;
  close(fd);
  entries.clear();
  const bool ignores =
      ListFolderEntries(folder, entries) && FoundInTheOtherCase(folder, probe, entries);
  unlink((folder + probe).c_str());
  return ignores;
}

// path split at its last '/' into the folder (without the '/', "/" for the root) and the name.
std::pair<std::string, std::string> FolderAndName(const std::string& path) {
  const size_t slash = path.rfind('/');
  if (slash == std::string::npos) return {std::string(), path};
  return {slash == 0 ? std::string("/") : path.substr(0, slash), path.substr(slash + 1)};
}

// Whether two names are one but for the case of their letters, as a stick that ignores case
// compares them (its table of letters reaches beyond ASCII: "Зима" and "зима").
bool DifferOnlyInCase(const std::string& a, const std::string& b) {
  return PathFromFileSystemBytes(a).Lower() == PathFromFileSystemBytes(b).Lower();
}

// SameFile for two paths without links or "." and "..", both found.
bool SameRealFile(const std::string& a, const std::string& b) {
  if (a == b) return true;
  struct stat infoA;
  struct stat infoB;
  if (stat(a.c_str(), &infoA) != 0 || stat(b.c_str(), &infoB) != 0) return false;
  if (infoA.st_dev != infoB.st_dev) return false;
  if (infoA.st_ino == infoB.st_ino) return true;
  // Another number for a name spelt otherwise in a folder that may be that one spelt otherwise.
  const auto [folderA, nameA] = FolderAndName(a);
  const auto [folderB, nameB] = FolderAndName(b);
  if (folderA.empty() || folderB.empty() || nameA.empty() || nameB.empty()) return false;
  if (!DifferOnlyInCase(nameA, nameB) || !SameRealFile(folderA, folderB)) return false;
  if (nameA == nameB) return true;
  // Both spellings are found there: one entry, unless the folder lists them apart.
  std::vector<TQZFolderEntry> entries;
  if (!ListFolderEntries(folderA, entries)) return false;
  return !(Lists(entries, nameA) && Lists(entries, nameB));
}

// The path of the file path reaches, without links or "." and "..", and with its name spelt as
// asked where the name is no link; empty when nothing is found there.
std::string RealPathOf(const std::string& path) {
  char real[PATH_MAX];
  const auto [folder, name] = FolderAndName(path);
  struct stat info;
  if (name.empty() || name == "." || name == ".." || lstat(path.c_str(), &info) != 0 ||
      S_ISLNK(info.st_mode)) {
    return realpath(path.c_str(), real) ? std::string(real) : std::string();
  }
  if (!realpath(folder.empty() ? "." : folder.c_str(), real)) return std::string();
  const std::string inFolder = real;
  return inFolder == "/" ? "/" + name : inFolder + "/" + name;
}

}  // namespace

bool SameFile(const std::string& a, const std::string& b) {
  const std::string realA = RealPathOf(a);
  const std::string realB = RealPathOf(b);
  return !realA.empty() && !realB.empty() && SameRealFile(realA, realB);
}

QZFolderNames QZFolderNames::Of(const std::string& folder) {
  if (folder.empty()) return QZFolderNames();
  const std::string inFolder = folder.back() == '/' ? folder : folder + '/';
  const long said = QZFileReplacement::LongestNameIn(inFolder);
  const size_t nameMax = static_cast<size_t>(std::min(said, kUsualNameMax));
  return QZFolderNames(nameMax, FolderIgnoresCase(inFolder));
}

wxString QZFolderNames::Key(const wxString& name) const {
  if (!ignoresCase_) return name;
  wxString key = name;
  for (auto c = key.begin(); c != key.end(); ++c) {
    const wxUniChar letter = *c;
    if (letter >= 'A' && letter <= 'Z') *c = wxUniChar(letter.GetValue() - 'A' + 'a');
  }
  return key;
}

bool QZFolderNames::Same(const wxString& a, const wxString& b) const {
  return a == b || (ignoresCase_ && Key(a) == Key(b));
}

bool QZFolderNames::operator()(const wxString& a, const wxString& b) const {
  return Key(a) < Key(b);
}

uint64_t LargestFileSize(int fd) {
  uint64_t largest = kNoFileSizeLimit;
  // Only FAT is known to keep less than a 32-bit header counts. The file system's own limit
  // is not asked of pathconf (_PC_FILESIZEBITS): it answers 32 bits, 2 GiB, for every file
  // system the C library does not know (tmpfs, overlayfs, exFAT, NFS, FUSE), and for FAT too,
  // which keeps twice that.
  struct statfs system;
  if (fstatfs(fd, &system) == 0 && system.f_type == MSDOS_SUPER_MAGIC) largest = 0xFFFFFFFFu;
  rlimit process{};
  if (getrlimit(RLIMIT_FSIZE, &process) == 0 && process.rlim_cur != RLIM_INFINITY &&
      static_cast<uint64_t>(process.rlim_cur) < largest) {
    largest = static_cast<uint64_t>(process.rlim_cur);
  }
  return largest;
}
