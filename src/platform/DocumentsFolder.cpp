/*
 * Works out the user's documents folder from the home folder and the XDG user directories file,
 * then creates it. The home folder comes first, since the default settings path, "$HOME" values
 * and the fallback are all built on it.
 */
#include "platform/DocumentsFolder.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <fstream>

namespace kova::platform {

namespace {

// "/home/ann//" becomes "/home/ann", while "/" keeps its one character, because an empty result
// means "no folder" to the callers.
std::string WithoutTrailingSlashes(std::string path) {
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  return path;
}

// The value of XDG_DOCUMENTS_DIR in user-dirs.dirs: "$HOME/..." or an absolute path,
// in double quotes, backslash escapes allowed. Empty when the file does not give one.
std::string DocumentsFromUserDirs(const std::string& home) {
  const char* configHome = std::getenv("XDG_CONFIG_HOME");
  const std::string config = configHome && configHome[0] == '/' ? std::string(configHome)
                                                                  : home + "/.config";
  std::ifstream in(config + "/user-dirs.dirs");
  std::string line;
  std::string found;
  const std::string key = "XDG_DOCUMENTS_DIR=";
  // A later usable line replaces an earlier one. A file that cannot be opened ends the loop at
  // once and leaves the result empty.
  while (std::getline(in, line)) {
    const size_t start = line.find_first_not_of(" \t");
    if (start == std::string::npos || line.compare(start, key.size(), key) != 0) continue;
    std::string value = line.substr(start + key.size());
    if (value.size() < 2 || value.front() != '"') continue;
    std::string unquoted;
    for (size_t i = 1; i < value.size() && value[i] != '"'; ++i) {
      // Steps onto the escaped character, so an escaped quote is taken as text and does not end
      // the value.
      if (value[i] == '\\' && i + 1 < value.size()) ++i;
      unquoted += value[i];
    }
    if (unquoted.compare(0, 5, "$HOME") == 0) {
      // With home "/home/ann", "$HOME/Docs" gives "/home/ann/Docs"; "$HOME/" trims down to the
      // home folder itself, which the caller turns down.
      found = home + unquoted.substr(5);
    } else if (!unquoted.empty() && unquoted[0] == '/') {
      found = unquoted;
    }
  }
  return WithoutTrailingSlashes(found);
}

void MakeFolders(const std::string& path) {
  // For "/a/b" this makes "/a", then "/a/b"; the search starts at 1 so the leading slash does not
  // yield an empty path.
  for (size_t slash = path.find('/', 1); ; slash = path.find('/', slash + 1)) {
    const std::string part = slash == std::string::npos ? path : path.substr(0, slash);
    if (mkdir(part.c_str(), 0777) != 0 && errno != EEXIST) return;
    if (slash == std::string::npos) return;
  }
}

}  // namespace

std::string UserHomeFolder() {
  const char* home = std::getenv("HOME");
  if (home && home[0]) return WithoutTrailingSlashes(home);
  const passwd* entry = getpwuid(getuid());
  if (entry && entry->pw_dir && entry->pw_dir[0]) return WithoutTrailingSlashes(entry->pw_dir);
  return "";
}

std::string UserDocumentsFolder() {
  const std::string home = UserHomeFolder();
  if (home.empty()) return "";
  std::string documents = DocumentsFromUserDirs(home);
  if (documents.empty() || documents == home) documents = home + "/Documents";
  MakeFolders(documents);
  return documents;
}

}  // namespace kova::platform
