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

  std::string full;
  if (!Resolve(bytes, full)) {
    // Gone, or a spelling that only the folder's own look-up takes (a case-ignoring file
    // system answers it, the path walk does not): the folder resolved, the name as given.
    const size_t slash = bytes.rfind('/');
    std::string folder;
    if (slash != std::string::npos && Resolve(slash == 0 ? "/" : bytes.substr(0, slash), folder)) {
      full = (folder == "/" ? "" : folder) + bytes.substr(slash);
    } else {
      full = bytes;
    }
  }
  const size_t slash = full.rfind('/');
  if (slash == std::string::npos) return full;
  const FolderRule& rule = RuleOf(slash == 0 ? "/" : full.substr(0, slash));
  if (!rule.ignoresCase) return full;
  for (size_t i = rule.foldFrom; i < full.size(); ++i) {
    if (full[i] >= 'A' && full[i] <= 'Z') full[i] = static_cast<char>(full[i] - 'A' + 'a');
  }
  return full;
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
