#ifndef QZ_COMMON_QZFILESYSTEM_H
#define QZ_COMMON_QZFILESYSTEM_H

#include <wx/string.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

// Longest file-system representation of a path, terminator included.
constexpr size_t kFileSystemPathSize = 4090;

// out = name + "." + extension of path (the dot even without an extension).
void GetFileNameWithoutPath(const wxString& path, wxString& out);

// Writes the file-system representation of path (its UTF-8 bytes) into dst and returns
// 1. An empty or unconvertible path gives its ASCII form and 0; a representation longer
// than fits (kFileSystemPathSize, or dstSize when given) gives an empty text and 0,
// since a shortened path would name another file.
// (Bytes of a name that are not UTF-8 come back as they were read, see
// PathFromFileSystemBytes.)
int GetShortFilenameFromWxUnicode(const wxString& path, char* dst);
int GetShortFilenameFromWxUnicode(const wxString& path, char* dst, size_t dstSize);

// The path that names a file by the bytes a folder listing gives: UTF-8 text, with any
// byte that is not UTF-8 kept so that GetShortFilenameFromWxUnicode gives it back.
wxString PathFromFileSystemBytes(const std::string& bytes);

// The bytes the file system knows the path by: the one conversion every open, stat or
// existence check of a listed name goes through, so a name that is not UTF-8 reaches the
// same file the folder listing gave. Empty for an empty path, one that cannot be
// converted, or one of kFileSystemPathSize bytes or more (a shortened path would name
// another file).
std::string FileSystemBytes(const wxString& path);
// 1 when path (by its file-system bytes) names a file, not a folder, that opens for
// reading.
int PathFileExists(const wxString& path);

// Turns a file URL ("file://localhost/My%20Music/..." or "file:///My%20Music/...") into a
// path, percent escapes decoded: a '%' followed by two hexadecimal digits is that byte; any
// other '%' stays as written ("100%Good"). Decoded bytes that are not UTF-8 are kept as
// PathFromFileSystemBytes keeps them.
void ConvertURLToLocalFile(const wxString& url, wxString& out);

// fopen of the path's file-system representation; null when that fails.
FILE* OpenFileFromWxUnicode(const wxString& path, const wxString& mode);
// remove() of the path's file-system representation (0 on success).
int RemoveFileFromWxUnicode(const wxString& path);

// 1 when the file opens for reading.
int FileExists(const char* path);
// Whether a file the DJ keeps (a store, a song whose tags are saved) may be written over: its
// mode lets someone write it and the user running the program may. A mode that lets nobody
// write is the DJ's protection and holds even for a user the system lets write anything
// (root). False for a file that cannot be looked at.
bool MayWriteOverFile(const std::string& file);
// Whether the system refuses the user running the program to read the file for its mode or
// owner (a store its owner set to mode 000 or 200): such a file is not damaged, only closed
// to this user. False when it opens for reading, and for any other failure; errno tells why.
bool ReadRefused(const std::string& file);
// The file beside path whose name differs only in its extension (the text after the last
// dot of the file name): path with that extension replaced by ext in lower case, else in
// upper case, whichever exists first. Empty when neither exists or the name has no dot.
wxString FindFileWithOtherExtension(const wxString& path, const char* ext);
// 1 when path ends with ext, without regard to case (ext without the dot; an empty ext
// matches every path).
int FileHasExtension(const char* path, const char* ext);
char GetPathSeparator();

// The bytes of a file name any folder the DJ's files lie in keeps. A file system may say
// more than it keeps (FAT and exFAT say 1530 bytes, 255 UTF-16 units of up to six bytes, and
// keep 255 characters); Linux's own keep exactly this.
constexpr long kUsualNameMax = 255;

// How many bytes of name to keep so that at most limit remain: cut back to the start of the
// character the limit falls in (a name that is no UTF-8 is cut where the limit falls).
size_t WholeCharactersWithin(const std::string& name, size_t limit);
// Eight hexadecimal digits summing the name's bytes (FNV-1a), the same in every build and run:
// what keeps apart names cut to a start they share.
std::string NameSum(const std::string& name);
// A file's name made of name and ending (".tw2") that fits a folder whose file system says
// names may have nameMax bytes (never more than kUsualNameMax are counted on): name followed
// by ending while that fits, else the start of name that fits, cut at a character, a tilde
// and NameSum(name) before ending ("<start>~3fa9c2d1.tw2").
std::string FileNameWithin(const std::string& name, const std::string& ending, long nameMax);

// What LargestFileSize answers when nothing holds a file back.
constexpr uint64_t kNoFileSizeLimit = UINT64_MAX;
// The most bytes the open file fd may grow to: 4 GiB - 1 on a FAT file system (its folder
// entries count a size in 32 bits; the kernel refuses any byte past it), and no more than this
// process's own file-size limit (RLIMIT_FSIZE: the system cuts a write there the same way).
// The smaller of the two, kNoFileSizeLimit when neither holds. Asked once when a file is
// opened: neither changes while a file is written.
uint64_t LargestFileSize(int fd);

// One entry of a folder listing.
struct TQZFolderEntry {
  std::string name;  // the name's bytes as the file system gives them
  bool folder;       // a real folder; a symbolic link to one counts as a file
  bool link = true;  // false only when the entry is known not to be a symbolic link
};

// The entries of the folder whose file-system bytes are folder (a trailing '/' is
// optional), hidden ones included, without "." and "..", sorted by name; false when it
// cannot be listed.
bool ListFolderEntries(const std::string& folder, std::vector<TQZFolderEntry>& entries);

// Whether the two paths (file-system bytes) reach one file: the same file by its device and
// number, through links too, or two spellings of one entry in a folder that ignores case. A
// FUSE driver (exfat-fuse) gives each spelling of a name a number of its own, so such a folder
// is asked what it answers and lists: both names are found there, they differ only in case, and
// its listing does not hold them apart. False when either is not found.
bool SameFile(const std::string& a, const std::string& b);

// How a folder keeps file names, as the folder itself answers: the most bytes a name may
// have there, and whether two names that differ only in the case of their letters reach one
// file (a FAT or exFAT stick keeps a name's case and ignores it). Also the order of a set of
// names of that folder, in which names it takes for one file are one entry.
// Threads: a value; Of looks at the disk on the caller's thread.
class QZFolderNames {
 public:
  QZFolderNames() = default;
  QZFolderNames(size_t nameMax, bool ignoresCase)
      : nameMax_(nameMax), ignoresCase_(ignoresCase) {}

  // Asks the folder (its file-system bytes): the limit it reports (pathconf), at most
  // kUsualNameMax, and whether a name there is found in another case that the folder does not
  // list apart (a name it holds, or a probe of the program's own it makes and removes when it
  // holds none with a letter); not by inode numbers, which a FUSE driver gives each spelling
  // of its own. A folder that cannot be listed or written is taken as telling case apart.
  static QZFolderNames Of(const std::string& folder);

  size_t NameMax() const { return nameMax_; }
  bool IgnoresCase() const { return ignoresCase_; }
  // Whether the names reach one file there (for names whose letters are ASCII, as the names
  // the program gives its files are).
  bool Same(const wxString& a, const wxString& b) const;
  // Whether a comes before b, names that reach one file being neither.
  bool operator()(const wxString& a, const wxString& b) const;

 private:
  // The name as the folder tells it apart: the case of ASCII letters, which the folder was
  // asked about, left out where it ignores case.
  wxString Key(const wxString& name) const;

  size_t nameMax_ = static_cast<size_t>(kUsualNameMax);
  bool ignoresCase_ = false;
};

// Copies the files of a folder (and its sub-folders when recurse); 1 on success, 0 when
// from is missing or cannot be listed. Symbolic links to folders are not followed.
int CopyDir(const wxString& from, const wxString& to, int recurse);
// Moves a folder tree by rename, or by copy then delete; 1 on success, 0 as for CopyDir.
int MoveDir(const wxString& from, const wxString& to, int copyThenDelete);
// Deletes a folder tree; 1 on success or when the folder does not exist, 0 when it cannot
// be listed. Symbolic links inside are removed, never followed.
int DeleteDir(const wxString& path);

#endif  // QZ_COMMON_QZFILESYSTEM_H
