/*
 * Unpacks mp3 and cdg entries of a zip archive into a folder through minizip. extractZipCdgFile
 * opens the archive and gives it to do_extract_mp3_cdg, which steps from entry to entry and calls
 * do_extract_currentfile for the matching ones. The unzFile handle carries the shared state: it
 * remembers the current entry, so the walk must be positioned before a name is read, and an entry
 * must be opened before its data is read and closed before the walk moves on. doesZipContainsCdg
 * makes a walk of its own that reads names only.
 */
#include "common/QZZipUtils.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>

#include "common/QZCommonUtils.h"

namespace {

// Entry names are read into a buffer of this size; longer names are skipped.
constexpr size_t kEntryNameSize = 1024;
constexpr size_t kCopyBufferSize = 8192;
constexpr size_t kPathSize = 4096;
constexpr int kOutOfMemory = -104;

// Compares only the tail. The length test comes first because name + n - e would otherwise point
// before the text. No dot is asked for, so "songmp3" matches "mp3" too.
int EndsWithNoCase(const char* name, const char* ending) {
  const size_t n = strlen(name);
  const size_t e = strlen(ending);
  if (n < e) return 0;
  return strcasecmp(name + n - e, ending) == 0;
}

// The text after the last '/' or '\'.
const char* FilePart(const char* name) {
  // Starting at name returns a name without separators whole. A name that ends in a separator
  // gives an empty text, which do_extract_currentfile takes as the mark of a folder entry.
  const char* part = name;
  for (const char* p = name; *p; ++p) {
    if (*p == '/' || *p == '\\') part = p + 1;
  }
  return part;
}

// True when a name kept with its folders would land outside the destination:
// an absolute name, or one with a ".." part.
bool LeavesFolder(const char* name) {
  if (name[0] == '/' || name[0] == '\\') return true;
  // Looks at one part at a time: "a/../b" is caught at its second part, while "a..b" is a single
  // part of four characters and passes.
  const char* p = name;
  while (*p) {
    const char* end = p;
    while (*end && *end != '/' && *end != '\\') ++end;
    if (end - p == 2 && p[0] == '.' && p[1] == '.') return true;
    p = *end ? end + 1 : end;
  }
  return false;
}

// Reads the current entry's information and name. Names that do not fit the
// buffer are reported as too long (UNZ_BADZIPFILE), never cut.
int CurrentEntry(unzFile archive, unz_file_info64* info, char* name, size_t nameSize) {
  // One byte is held back for the terminator set below, as minizip adds none when the name fills
  // the space it was given.
  int err = unzGetCurrentFileInfo64(archive, info, name, nameSize - 1, nullptr, 0, nullptr, 0);
  if (err != UNZ_OK) return err;
  // size_filename is the full length stored in the archive, even when the copy was cut. With a
  // 1024-byte buffer, 1023 bytes fit and 1024 are refused.
  if (info->size_filename >= nameSize) return UNZ_BADZIPFILE;
  name[info->size_filename] = '\0';
  return UNZ_OK;
}

}  // namespace

void printdebugstring2(const char* format, ...) {
  char text[4000];
  va_list args;
  va_start(args, format);
  vsnprintf(text, sizeof(text), format, args);
  va_end(args);
  // Line feeds at the end are dropped, so messages give the same line with or without one.
  size_t len = strlen(text);
  while (len > 0 && text[len - 1] == '\n') text[--len] = '\0';
  printdebugstring("%s", text);
}

int isMp3Cdg(const char* name) {
  if (!name) return 0;
  return EndsWithNoCase(name, "mp3") || EndsWithNoCase(name, "cdg");
}

void getFinalPath(const char* name, const char* destFolder, char* out, size_t outSize) {
  if (!out || outSize == 0) return;
  int n;
  // Without a folder the name stands alone and is relative to the working directory.
  if (!destFolder || !destFolder[0]) {
    n = snprintf(out, outSize, "%s", name);
  } else if (destFolder[strlen(destFolder) - 1] == '/') {
    n = snprintf(out, outSize, "%s%s", destFolder, name);
  } else {
    n = snprintf(out, outSize, "%s%c%s", destFolder, '/', name);
  }
  // snprintf returns the length it needed, so a value of outSize or more means the path was cut. A
  // cut path could name another file; callers test for the empty text instead.
  if (n < 0 || static_cast<size_t>(n) >= outSize) out[0] = '\0';
}

int makedir(const char* folder) {
  if (!folder || !folder[0]) return 0;
  char* buffer = static_cast<char*>(malloc(strlen(folder) + 1));
  if (!buffer) {
    printdebugstring2("error allocating memory\n");
    return kOutOfMemory;
  }
  strcpy(buffer, folder);
  const size_t len = strlen(buffer);
  // A trailing slash is taken off; "/" alone becomes empty and gives 0 below.
  if (len > 0 && buffer[len - 1] == '/') buffer[len - 1] = '\0';
  if (!buffer[0]) {
    free(buffer);
    return 0;
  }
  if (mkdir(buffer, 0775) == 0 || errno == EEXIST) {
    free(buffer);
    return 1;
  }
  // Create every parent in turn, then the folder itself.
  for (char* p = buffer + 1;; ++p) {
    // The copy is cut at each separator, used, then put back: "a/b/c" makes "a", "a/b" and
    // "a/b/c". Starting at the second character keeps a leading '/' from being taken as an empty
    // name.
    const char hold = *p;
    if (hold == '/' || hold == '\\' || hold == '\0') {
      *p = '\0';
      // Only ENOENT stops the loop. EEXIST is normal for parents already there, and other errors
      // are left to the stat below.
      if (mkdir(buffer, 0775) != 0 && errno == ENOENT) {
        printdebugstring2("couldn't create directory %s\n", buffer);
        free(buffer);
        return 0;
      }
      *p = hold;
    }
    if (hold == '\0') break;
  }
  // Any other failure (a parent that is a file, no permission) is one too.
  struct stat st;
  const int made = stat(buffer, &st) == 0 && S_ISDIR(st.st_mode);
  if (!made) printdebugstring2("couldn't create directory %s\n", buffer);
  free(buffer);
  return made;
}

void change_file_date(const char* file, tm_unz date) {
  struct tm t = {};
  t.tm_sec = static_cast<int>(date.tm_sec);
  t.tm_min = static_cast<int>(date.tm_min);
  t.tm_hour = static_cast<int>(date.tm_hour);
  t.tm_mday = static_cast<int>(date.tm_mday);
  t.tm_mon = static_cast<int>(date.tm_mon);
  // mktime counts years from 1900, so 2010 becomes 110; a value up to 1900 is taken as already
  // counted that way. The month needs no change, as both structures count from 0.
  t.tm_year = static_cast<int>(date.tm_year > 1900 ? date.tm_year - 1900 : date.tm_year);
  // A negative value lets mktime work out whether daylight saving time applied on that date.
  t.tm_isdst = -1;
  const time_t when = mktime(&t);
  if (when == static_cast<time_t>(-1)) return;
  struct timeval times[2];
  times[0].tv_sec = when;
  times[0].tv_usec = 0;
  times[1] = times[0];
  utimes(file, times);
}

int do_extract_currentfile(unzFile archive, const int* withoutPath, int* overwrite,
                           const char* password, const char* destFolder) {
  char name[kEntryNameSize];
  unz_file_info64 info;
  int err = CurrentEntry(archive, &info, name, sizeof(name));
  if (err != UNZ_OK) {
    printdebugstring2("error %d with zipfile in unzGetCurrentFileInfo\n", err);
    return err;
  }

  char* buffer = static_cast<char*>(malloc(kCopyBufferSize));
  if (!buffer) {
    printdebugstring2("Error allocating memory\n");
    return kOutOfMemory;
  }

  const char* filePart = FilePart(name);
  if (*filePart == '\0') {
    // A folder entry: only kept when the entries keep their folders.
    if (!*withoutPath && !LeavesFolder(name)) {
      char folder[kPathSize];
      getFinalPath(name, destFolder, folder, sizeof(folder));
      printdebugstring2("creating directory: %s\n", name);
      if (folder[0]) mkdir(folder, 0775);
    }
    free(buffer);
    return 0;
  }

  // Without folders "disc/a.cdg" is written as "a.cdg", which holds no separator, so the
  // LeavesFolder test is needed only for full names.
  const char* writeName = *withoutPath ? filePart : name;
  if (!*withoutPath && LeavesFolder(name)) {
    printdebugstring2("skipping entry outside the folder: %s\n", name);
    free(buffer);
    return 0;
  }
  char outPath[kPathSize];
  getFinalPath(writeName, destFolder, outPath, sizeof(outPath));
  if (!outPath[0]) {
    printdebugstring2("error opening %s\n", writeName);
    free(buffer);
    return 0;
  }
  // Checked before the entry is opened, so there is nothing to close on this way out. The 0 lets
  // the walk go on.
  if (!*overwrite && access(outPath, F_OK) == 0) {
    // An existing file is kept.
    free(buffer);
    return 0;
  }

  err = unzOpenCurrentFilePassword(archive, password);
  if (err != UNZ_OK) {
    printdebugstring2("error %d with zipfile in unzOpenCurrentFilePassword\n", err);
    unzCloseCurrentFile(archive);
    free(buffer);
    return err;
  }

  // Never write through a symbolic link that happens to lie in the folder.
  const int flags = O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC;
  int fd = open(outPath, flags, 0644);
  // filePart differs from name only when the entry has a folder of its own; just then can making
  // folders help, and the open is tried once more.
  if (fd < 0 && !*withoutPath && filePart != name) {
    // The entry's folders do not exist yet.
    std::string folder(outPath, strlen(outPath) - strlen(filePart));
    makedir(folder.c_str());
    fd = open(outPath, flags, 0644);
  }
  if (fd < 0) {
    printdebugstring2("error opening %s\n", outPath);
    err = unzCloseCurrentFile(archive);
    free(buffer);
    // A file that cannot be opened counts as skipped: 0 goes back unless closing the entry fails.
    return err == UNZ_OK ? 0 : err;
  }
  // On success the stream owns fd and fclose closes both; on failure fd must be closed by hand.
  FILE* out = fdopen(fd, "wb");
  if (!out) {
    close(fd);
    printdebugstring2("error opening %s\n", outPath);
    err = unzCloseCurrentFile(archive);
    free(buffer);
    return err == UNZ_OK ? 0 : err;
  }

  err = UNZ_OK;
  for (;;) {
    // A positive result is the number of bytes read, 0 is the end of the entry and a negative one
    // is an error code.
    const int got = unzReadCurrentFile(archive, buffer, kCopyBufferSize);
    if (got < 0) {
      err = got;
      printdebugstring2("error %d with zipfile in unzReadCurrentFile\n", err);
      break;
    }
    if (got == 0) break;
    if (fwrite(buffer, 1, static_cast<size_t>(got), out) != static_cast<size_t>(got)) {
      printdebugstring2("error in writing extracted file\n");
      err = -1;
      break;
    }
  }
  // fclose writes out what is still buffered, so a full disk may show only here. An earlier error
  // is kept.
  if (fclose(out) != 0 && err == UNZ_OK) {
    printdebugstring2("error in writing extracted file\n");
    err = -1;
  }
  free(buffer);
  if (err != UNZ_OK) {
    unzCloseCurrentFile(archive);
    return err;
  }

  // Must follow fclose, since a later write would set the modification time anew.
  change_file_date(outPath, info.tmu_date);

  err = unzCloseCurrentFile(archive);
  if (err != UNZ_OK) {
    // A CRC mismatch shows up here: the extracted file is not what the archive holds.
    printdebugstring2("error %d with zipfile in unzCloseCurrentFile\n", err);
    return err;
  }
  return 0;
}

int do_extract_mp3_cdg(unzFile archive, int withoutPath, int overwrite, const char* password,
                       const char* destFolder, char* cdgName) {
  unz_global_info64 global;
  int err = unzGetGlobalInfo64(archive, &global);
  if (err != UNZ_OK) {
    printdebugstring2("error %d with zipfile in unzGetGlobalInfo \n", err);
    return err;
  }
  err = unzGoToFirstFile(archive);
  if (err != UNZ_OK) {
    printdebugstring2("error %d with zipfile in unzGoToFirstFile \n", err);
    return err;
  }

  int result = 0;
  for (ZPOS64_T i = 0; i < global.number_entry; ++i) {
    char name[kEntryNameSize];
    unz_file_info64 info;
    err = CurrentEntry(archive, &info, name, sizeof(name));
    if (err != UNZ_OK) {
      printdebugstring2("error %d with zipfile in unzGetCurrentFileInfo\n", err);
      return err;
    }
    if (isMp3Cdg(name)) {
      // Stored before the extraction, so cdgName is filled also when an existing file is kept.
      // With several cdg entries the last one reached stands.
      if (EndsWithNoCase(name, "cdg") && cdgName) {
        CopyUtf8Bounded(cdgName, kZipCdgNameSize, FilePart(name));
      }
      result = do_extract_currentfile(archive, &withoutPath, &overwrite, password, destFolder);
      if (result != 0) return result;
    }
    // No step after the last entry, because unzGoToNextFile reports the end of the list as an
    // error.
    if (i + 1 < global.number_entry) {
      err = unzGoToNextFile(archive);
      if (err != UNZ_OK) {
        printdebugstring2("error %d with zipfile in unzGoToNextFile\n", err);
        return err;
      }
    }
  }
  return result;
}

int extractZipCdgFile(const char* zipPath, const char* destFolder, int overwrite, char* cdgName) {
  if (!zipPath) return 0;
  unzFile archive = unzOpen64(zipPath);
  if (!archive) return 0;
  // Folders are dropped (1) and no password is given. The result of the walk is not passed on.
  do_extract_mp3_cdg(archive, 1, overwrite, nullptr, destFolder, cdgName);
  unzClose(archive);
  return 1;
}

int doesZipContainsCdg(const char* zipPath) {
  if (!zipPath) return 0;
  unzFile archive = unzOpen64(zipPath);
  if (!archive) return 0;
  unz_global_info64 global;
  if (unzGetGlobalInfo64(archive, &global) != UNZ_OK || unzGoToFirstFile(archive) != UNZ_OK) {
    unzClose(archive);
    return 0;
  }
  for (ZPOS64_T i = 0; i < global.number_entry; ++i) {
    char name[kEntryNameSize];
    unz_file_info64 info;
    // An entry whose name cannot be read is passed over here, whereas do_extract_mp3_cdg stops at
    // it.
    if (CurrentEntry(archive, &info, name, sizeof(name)) == UNZ_OK && EndsWithNoCase(name, "cdg")) {
      unzClose(archive);
      return 1;
    }
    if (unzGoToNextFile(archive) != UNZ_OK) break;
  }
  unzClose(archive);
  return 0;
}
