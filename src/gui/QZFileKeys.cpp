#include "gui/QZFileKeys.h"

#include <sys/stat.h>

#include <climits>
#include <cstdlib>

#include "common/QZFileSystem.h"

namespace {

bool Resolve(const std::string& path, std::string& out) {
  char resolved[PATH_MAX];
  if (!realpath(path.c_str(), resolved)) return false;
  out = resolved;
  return true;
}

std::string ParentOf(const std::string& folder) {
  const size_t slash = folder.rfind('/');
  if (slash == std::string::npos || slash == 0) return "/";
  return folder.substr(0, slash);
}

}  // namespace

std::string CQZFileKeys::KeyOf(const wxString& path) {
  const std::string bytes = FileSystemBytes(path);
  if (bytes.empty()) return std::string();
  if (bytes.back() == '$') return bytes;

  // The folder is resolved once for all its files; a file's own look costs one lstat, and only
  // a link is followed to its end.
  std::string full;
  const size_t slash = bytes.rfind('/');
  const std::string name = slash == std::string::npos ? bytes : bytes.substr(slash + 1);
  struct stat own;
  const bool link = lstat(bytes.c_str(), &own) == 0 && S_ISLNK(own.st_mode);
  if (slash == std::string::npos || name.empty() || name == "." || name == ".." ||
      (link && Resolve(bytes, full))) {
    if (full.empty() && !Resolve(bytes, full)) full = bytes;
  } else {
    // Gone, or a spelling that only the folder's own look-up takes (a case-ignoring file
    // system answers it, the path walk does not): the folder resolved, the name as given.
    full = ResolvedFolder(slash == 0 ? "/" : bytes.substr(0, slash));
    full = (full == "/" ? "" : full) + "/" + name;
  }
  const size_t last = full.rfind('/');
  if (last == std::string::npos) return full;
  const FolderRule& rule = RuleOf(last == 0 ? "/" : full.substr(0, last));
  if (!rule.ignoresCase) return full;
  for (size_t i = rule.foldFrom; i < full.size(); ++i) {
    if (full[i] >= 'A' && full[i] <= 'Z') full[i] = static_cast<char>(full[i] - 'A' + 'a');
  }
  return full;
}

const std::string& CQZFileKeys::ResolvedFolder(const std::string& folder) {
  const auto known = folders_.find(folder);
  if (known != folders_.end()) return known->second;
  std::string resolved;
  if (!Resolve(folder, resolved)) resolved = folder;
  return folders_.emplace(folder, resolved).first->second;
}

const CQZFileKeys::FolderRule& CQZFileKeys::RuleOf(const std::string& folder) {
  const auto known = rules_.find(folder);
  if (known != rules_.end()) return known->second;
  FolderRule rule;
  rule.ignoresCase = QZFolderNames::Of(folder).IgnoresCase();
  if (rule.ignoresCase) {
    // The names the case-ignoring file system keeps are those below the folder it is mounted
    // on; the folders above keep theirs as their own file systems do.
    struct stat here;
    std::string top = folder;
    if (stat(folder.c_str(), &here) == 0) {
      while (top != "/") {
        const std::string parent = ParentOf(top);
        struct stat above;
        if (stat(parent.c_str(), &above) != 0 || above.st_dev != here.st_dev) break;
        top = parent;
      }
    }
    rule.foldFrom = top == "/" ? 0 : top.size();
  }
  return rules_.emplace(folder, rule).first->second;
}
