// The one name a file goes by however it is reached: what a list that holds each file once
// compares, so that a song reached through a link or through another spelling of its path is
// the song the list holds already.
#pragma once

#include <wx/string.h>

#include <string>
#include <unordered_map>

// Threads: an object belongs to the thread that made it; each key it gives looks at the disk
// on that thread. It remembers, per folder, how the folder compares names, so one object
// serves one add and is then dropped (a stick swapped later may compare otherwise).
class CQZFileKeys {
 public:
  // The path with its links, "." and ".." resolved; where the file's folder ignores the case
  // of names, the case of the ASCII letters below the top of that file system left out, as
  // the folder itself leaves it out (QZFolderNames). A file that cannot be reached as spelled
  // keeps its name as given, under its folder resolved. An audio-CD track (ending in "$") is
  // its path. Empty for a path the file system cannot be given: such a file is no other's.
  std::string KeyOf(const wxString& path);

 private:
  struct FolderRule {
    bool ignoresCase = false;
    // Where the letters that the folder's file system keeps begin: the end of the folder
    // that file system is mounted on.
    size_t foldFrom = 0;
  };
  const FolderRule& RuleOf(const std::string& folder);
  // The folder with its links, "." and ".." resolved (as given when it cannot be).
  const std::string& ResolvedFolder(const std::string& folder);

  std::unordered_map<std::string, FolderRule> rules_;
  std::unordered_map<std::string, std::string> folders_;
};
