#include "common/QZStoreFiles.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <mutex>

#include "common/QZCommonUtils.h"

namespace {

// More links than this in a row is a loop; the system's own limit for a path is 40.
constexpr int kMaxLinksFollowed = 40;

constexpr char kTempSuffix[] = ".tmp";

std::string FolderOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

// The target of the symbolic link at path; empty when path is no link.
std::string LinkTarget(const std::string& path) {
  struct stat info;
  if (lstat(path.c_str(), &info) != 0 || !S_ISLNK(info.st_mode)) return std::string();
  std::string target(info.st_size > 0 ? static_cast<size_t>(info.st_size) + 1 : 4096, '\0');
  for (;;) {
    const ssize_t n = readlink(path.c_str(), &target[0], target.size());
    if (n < 0) return std::string();
    if (static_cast<size_t>(n) < target.size()) {
      target.resize(static_cast<size_t>(n));
      return target;
    }
    target.resize(target.size() * 2);  // the link changed meanwhile: read it again
  }
}

// Makes the file or folder at path reach the disk; false when the system says it did not.
bool SyncToDisk(const std::string& path, int flags) {
  const int fd = open(path.c_str(), flags | O_CLOEXEC);
  if (fd < 0) return false;
  const bool synced = fsync(fd) == 0;
  close(fd);
  return synced;
}

std::mutex& NotSavedLock() {
  static std::mutex lock;
  return lock;
}
std::vector<std::string>& NotSaved() {
  static std::vector<std::string> paths;
  return paths;
}

}  // namespace

std::string StoreFileTarget(const std::string& path) {
  std::string current = path;
  for (int hop = 0; hop < kMaxLinksFollowed; ++hop) {
    const std::string target = LinkTarget(current);
    if (target.empty()) return current;
    current = target.front() == '/' ? target : FolderOf(current) + "/" + target;
  }
  // A loop of links leads to no file: the store is written in the place of its own path.
  return path;
}

std::string StoreTempFile(const std::string& path) {
  return StoreFileTarget(path) + kTempSuffix;
}

bool ReplaceStoreFile(const std::string& temp, const std::string& path) {
  const std::string target = StoreFileTarget(path);
  // Only a file that is on the disk may take the old one's place: after a power cut the
  // renamed name would otherwise name an empty file.
  if (!SyncToDisk(temp, O_WRONLY) || std::rename(temp.c_str(), target.c_str()) != 0) {
    const int error = errno;
    std::remove(temp.c_str());
    printdebugstring("error: '%s' could not be written (%s); the old file was kept", target.c_str(),
                     std::strerror(error));
    NoteStoreNotSaved(path);
    return false;
  }
  // The rename itself is in the folder: a folder that cannot be synced (some file systems
  // refuse it) still holds the whole new file, so this is no failure of the store.
  if (!SyncToDisk(FolderOf(target), O_RDONLY | O_DIRECTORY)) {
    printdebugstring("warning: the folder of '%s' could not be synced", target.c_str());
  }
  return true;
}

void NoteStoreNotSaved(const std::string& path) {
  std::lock_guard<std::mutex> guard(NotSavedLock());
  std::vector<std::string>& paths = NotSaved();
  if (std::find(paths.begin(), paths.end(), path) == paths.end()) paths.push_back(path);
}

std::vector<std::string> TakeStoresNotSaved() {
  std::lock_guard<std::mutex> guard(NotSavedLock());
  std::vector<std::string> taken;
  taken.swap(NotSaved());
  return taken;
}
