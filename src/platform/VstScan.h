// The search for VST 2 plug-ins on this computer: the folders Linux hosts look in, the plug-in
// files below them, and each one probed in a child process (VstProbe.h), so that a plug-in
// that crashes or hangs is skipped.
//
// Threads: the functions keep no state and run on the calling thread; VstScanWorker runs a
// whole scan on a thread of its own (its own comment says who owns what).
#pragma once

#include <atomic>
#include <memory>
#include <string>
#include <vector>

#include "platform/VstProbe.h"

namespace kova::platform::vst {

// The folders to search: those of VST_PATH (colon-separated) when it is set and names one,
// else ~/.vst, /usr/local/lib/vst and /usr/lib/vst. Reads the process's environment: on the
// thread that may change it.
std::vector<std::string> VstSearchFolders();
// The same for the values VST_PATH and HOME have (null: not set).
std::vector<std::string> VstSearchFolders(const char* vstPath, const char* home);

// The plug-ins below folders, sorted by name within each folder, through any depth: every
// bundle (a folder ending in ".vst" that holds its library where a host loads it, not looked
// into further) and every other ".so" file, whatever folder it sits in (a ".vst" folder that
// is no bundle is searched like any other). Symbolic links to folders below a search folder
// are not followed; a file reached twice is named once. A cancel ends the search before the
// next folder entry is looked at: what was found until then is answered.
std::vector<std::string> FindVstCandidates(const std::vector<std::string>& folders);
std::vector<std::string> FindVstCandidates(const std::vector<std::string>& folders,
                                           const ProbeCancel& cancel);

// A host takes a plug-in with one or two inputs and two outputs.
bool HostTakesChannels(int inputs, int outputs);

struct FoundVst {
  std::string file;  // as found: the bundle folder or the ".so" file
  ProbedPlugin probed;
};

struct VstScanResult {
  enum class End {
    kDone,             // every candidate was probed
    kProbeNotStarted,  // the probe program could not be started: nothing more was probed
    kCancelled,        // the cancel came before the last probe ended
  };
  End end = End::kDone;
  // The candidates that answered, in the order of the candidates. Whether the host takes
  // their channels is left to the caller.
  std::vector<FoundVst> found;
};

// Probes every candidate with the probe program at probePath, started with environment, each
// with deadlineMs to answer, until the cancel comes; probed counts the candidates done.
VstScanResult ProbeVstCandidates(const std::string& probePath, const ProbeEnvironment& environment,
                                 const std::vector<std::string>& candidates, int deadlineMs,
                                 const ProbeCancel& cancel, std::atomic<int>& probed);

// One scan on a thread of its own: the plug-in files below the folders, then each probed.
// The thread that makes it owns it: only that thread calls its functions and destroys it.
// All the worker needs of the process's environment is taken when it is made, on the owner's
// thread: the folders it is given and a copy of the environment its probes start with. The
// worker itself never reads the environment, which the owner may change while it runs.
// The scan's state is shared by the owner and the worker thread, and freed by whichever lets
// go of it last: the owner never waits for the worker, which may be stuck in a system call
// that does not return for a long while (a folder on a dead network mount, a probe whose end
// the system holds). The worker writes the candidates and the result before it publishes them
// through the candidate count and the finished mark (release); the owner reads them only after
// it has seen those (acquire), and they never change afterwards.
class VstScanWorker {
 public:
  VstScanWorker(std::string probePath, std::vector<std::string> folders, int deadlineMs);
  // Cancels the scan and lets the worker end by itself: it kills and reaps the probe it waits
  // on and starts none, however long a stuck system call keeps it.
  ~VstScanWorker();
  VstScanWorker(const VstScanWorker&) = delete;
  VstScanWorker& operator=(const VstScanWorker&) = delete;

  void Cancel() { scan_->cancel.Cancel(); }
  bool Finished() const { return scan_->finished.load(std::memory_order_acquire); }
  // The plug-in files found; -1 while the folders are still being searched.
  int Candidates() const { return scan_->candidateCount.load(std::memory_order_acquire); }
  int Probed() const { return scan_->probed.load(std::memory_order_relaxed); }
  // Candidate n, once Candidates() is above n.
  const std::string& Candidate(int n) const { return scan_->candidates[static_cast<size_t>(n)]; }
  // Once Finished().
  const VstScanResult& Result() const { return scan_->result; }

 private:
  struct Scan {
    ProbeCancel cancel;
    std::vector<std::string> candidates;
    VstScanResult result;
    std::atomic<int> candidateCount{-1};
    std::atomic<int> probed{0};
    std::atomic<bool> finished{false};
  };
  static void Run(Scan& scan, const std::string& probePath, const ProbeEnvironment& environment,
                  const std::vector<std::string>& folders, int deadlineMs);

  std::shared_ptr<Scan> scan_;
};

}  // namespace kova::platform::vst
