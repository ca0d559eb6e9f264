/*
 * Climbs from the resolved folder parent by parent until the device number changes.
 */
#include "common/QZFileSystemRoot.h"

#include <sys/stat.h>

#include <climits>
#include <cstdlib>

#include "common/QZFileSystem.h"

std::string FileSystemRootOf(const wxString& folder) {
  char resolved[PATH_MAX];
  const std::string bytes = FileSystemBytes(folder);
  if (bytes.empty() || !realpath(bytes.c_str(), resolved)) return "/";
  std::string current = resolved;
  struct stat st;
  if (stat(current.c_str(), &st) != 0) return "/";
  const dev_t device = st.st_dev;
  while (current != "/") {
    const size_t slash = current.find_last_of('/');
    // For "/media" the slash is at 0, where substr would give an empty path.
    const std::string parent = slash == 0 ? "/" : current.substr(0, slash);
    // A parent that stat fails on also ends the climb, keeping current.
    if (stat(parent.c_str(), &st) != 0 || st.st_dev != device) break;
    current = parent;
  }
  return current;
}
