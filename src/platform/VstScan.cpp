/*
 * Finds VST 2 plug-in files below the search folders and has them probed one by one in child
 * processes. CandidateWalk goes down the folders, names bundles and .so files and drops those that
 * lead to a file already named; ProbeVstCandidates then turns each probe's outcome into a found
 * plug-in, a skip or an early end. VstScanWorker runs both steps on a detached thread. Owner and
 * worker share the scan's state through a shared pointer, and the owner may read the list and the
 * result only after the atomic that publishes each.
 */
#include "platform/VstScan.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <system_error>
#include <thread>
#include <utility>

#include "platform/VstAbi.h"

namespace kova::platform::vst {

namespace fs = std::filesystem;

namespace {

// Compares from the last character backwards, so "Synth.VST" ends with ".vst". The size check
// comes first because std::equal would run past the start of a shorter text.
bool EndsWithNoCase(const std::string& text, const std::string& suffix) {
  if (text.size() < suffix.size()) return false;
  return std::equal(suffix.rbegin(), suffix.rend(), text.rbegin(), [](char a, char b) {
    return std::tolower(static_cast<unsigned char>(a)) ==
           std::tolower(static_cast<unsigned char>(b));
  });
}

// A folder of a great many entries is read up to a cancel.
std::vector<fs::path> SortedEntries(const fs::path& folder, const ProbeCancel* cancel) {
  std::vector<fs::path> entries;
  std::error_code error;
  // An unreadable folder gives an empty list and an error midway ends the list there; neither
  // stops the whole search.
  for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
    if (cancel && cancel->Cancelled()) return {};
    entries.push_back(it->path());
  }
  std::sort(entries.begin(), entries.end());
  return entries;
}

class CandidateWalk {
 public:
  CandidateWalk(std::vector<std::string>& out, const ProbeCancel* cancel)
      : out_(out), cancel_(cancel) {}

  bool Cancelled() const { return cancel_ && cancel_->Cancelled(); }

  void Folder(const fs::path& folder) {
    for (const fs::path& entry : SortedEntries(folder, cancel_)) {
      if (Cancelled()) return;
      std::error_code error;
      // own describes the entry itself, target what it leads to. A link to a bundle or a .so file
      // is taken, but a link to another folder is not entered, so a link to a parent folder cannot
      // make the walk loop.
      const fs::file_status own = fs::symlink_status(entry, error);
      if (error) continue;
      const fs::file_status target = fs::status(entry, error);
      if (error) continue;
      const std::string name = entry.filename().string();
      if (fs::is_directory(target)) {
        if (EndsWithNoCase(name, ".vst") && IsBundle(entry)) {
          // Its library reached another way is the same plug-in.
          const bool librarySeen = Seen(PluginLibrary::LibraryFileOf(entry.string()));
          // Both paths have been recorded by now, whichever was new, so a later link to the bundle
          // or to its library alone is recognised.
          if (!Seen(entry) && !librarySeen) out_.push_back(entry.string());
        } else if (!fs::is_symlink(own)) {
          Folder(entry);
        }
      } else if (fs::is_regular_file(target) && EndsWithNoCase(name, ".so")) {
        Take(entry);
      }
    }
  }

 private:
  // A folder a host loads as a bundle: its library is a file where the host looks for it.
  static bool IsBundle(const fs::path& folder) {
    const std::string library = PluginLibrary::LibraryFileOf(folder.string());
    std::error_code error;
    return !library.empty() && fs::is_regular_file(library, error);
  }

  // False when the file was named already.
  bool Seen(const fs::path& entry) {
    // Paths are compared with their links resolved. A path that cannot be resolved gives true as
    // well, so it is left out rather than named.
    std::error_code error;
    const fs::path real = fs::canonical(entry, error);
    return error || !seen_.insert(real.string()).second;
  }

  void Take(const fs::path& entry) {
    if (!Seen(entry)) out_.push_back(entry.string());
  }

  std::vector<std::string>& out_;
  const ProbeCancel* cancel_;  // null: the search runs to its end
  std::set<std::string> seen_;
};

}  // namespace

std::vector<std::string> VstSearchFolders() {
  return VstSearchFolders(std::getenv("VST_PATH"), std::getenv("HOME"));
}

std::vector<std::string> VstSearchFolders(const char* vstPath, const char* home) {
  std::vector<std::string> folders;
  if (vstPath) {
    const std::string text(vstPath);
    size_t start = 0;
    // Empty parts are passed over: "/a::/b" gives "/a" (0 to 2), nothing at 3, then "/b" (4 to 6),
    // and start becomes 7, which ends the loop. A value of colons alone names no folder and falls
    // through to the defaults.
    while (start <= text.size()) {
      size_t end = text.find(':', start);
      if (end == std::string::npos) end = text.size();
      if (end > start) folders.push_back(text.substr(start, end - start));
      start = end + 1;
    }
  }
  if (!folders.empty()) return folders;
  if (home && *home) folders.push_back(std::string(home) + "/.vst");
  folders.push_back("/usr/local/lib/vst");
  folders.push_back("/usr/lib/vst");
  return folders;
}

namespace {

std::vector<std::string> SearchFolders(const std::vector<std::string>& folders,
                                       const ProbeCancel* cancel) {
  std::vector<std::string> candidates;
  // One walk serves all the folders, so a plug-in reached from two of them is named once.
  CandidateWalk walk(candidates, cancel);
  for (const std::string& folder : folders) {
    if (walk.Cancelled()) break;
    // Plug-ins are loaded by absolute path only.
    std::error_code error;
    const fs::path absolute = fs::absolute(folder, error);
    if (!error && fs::is_directory(absolute, error)) walk.Folder(absolute);
  }
  return candidates;
}

}  // namespace

std::vector<std::string> FindVstCandidates(const std::vector<std::string>& folders) {
  return SearchFolders(folders, nullptr);
}

std::vector<std::string> FindVstCandidates(const std::vector<std::string>& folders,
                                           const ProbeCancel& cancel) {
  return SearchFolders(folders, &cancel);
}

bool HostTakesChannels(int inputs, int outputs) {
  return (inputs == 1 || inputs == 2) && outputs == 2;
}

VstScanResult ProbeVstCandidates(const std::string& probePath, const ProbeEnvironment& environment,
                                 const std::vector<std::string>& candidates, int deadlineMs,
                                 const ProbeCancel& cancel, std::atomic<int>& probed) {
  VstScanResult result;
  for (const std::string& file : candidates) {
    FoundVst plugin;
    plugin.file = file;
    switch (ProbeVstInChild(probePath, environment, file, deadlineMs, cancel, plugin.probed)) {
      case ProbeOutcome::kAnswered:
        result.found.push_back(plugin);
        break;
      case ProbeOutcome::kSkipped:
        break;
      case ProbeOutcome::kProbeNotStarted:
        result.end = VstScanResult::End::kProbeNotStarted;
        return result;
      case ProbeOutcome::kCancelled:
        result.end = VstScanResult::End::kCancelled;
        return result;
    }
    // Answered and skipped candidates both count; a cancel or a probe that did not start returns
    // before this.
    probed.fetch_add(1, std::memory_order_relaxed);
  }
  return result;
}

VstScanWorker::VstScanWorker(std::string probePath, std::vector<std::string> folders,
                             int deadlineMs)
    : scan_(std::make_shared<Scan>()) {
  // The captures are evaluated here, on the owner's thread, before the worker runs. The captured
  // copy of scan_ keeps the state alive when the owner is destroyed first.
  std::thread([scan = scan_, probePath = std::move(probePath),
               environment = ProbeEnvironment::OfThisProcess(), folders = std::move(folders),
               deadlineMs] {
    Run(*scan, probePath, environment, folders, deadlineMs);
  }).detach();
}

VstScanWorker::~VstScanWorker() { scan_->cancel.Cancel(); }

void VstScanWorker::Run(Scan& scan, const std::string& probePath,
                        const ProbeEnvironment& environment,
                        const std::vector<std::string>& folders, int deadlineMs) {
  scan.candidates = FindVstCandidates(folders, scan.cancel);
  // Publishes the list, which is not written again after this store. A search cut short by a
  // cancel is published too.
  scan.candidateCount.store(static_cast<int>(scan.candidates.size()), std::memory_order_release);
  // A probe program that is not there is told even when there is nothing to probe.
  if (scan.cancel.Cancelled()) {
    scan.result.end = VstScanResult::End::kCancelled;
  } else if (access(probePath.c_str(), X_OK) != 0) {
    scan.result.end = VstScanResult::End::kProbeNotStarted;
  } else {
    scan.result = ProbeVstCandidates(probePath, environment, scan.candidates, deadlineMs,
                                     scan.cancel, scan.probed);
  }
  scan.finished.store(true, std::memory_order_release);
}

}  // namespace kova::platform::vst
