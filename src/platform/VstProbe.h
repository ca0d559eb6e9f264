// Asking a VST 2 plug-in what it is without risking the asking process: the plug-in is
// loaded in a child process (the small probe program), which answers its name and channel
// counts through a pipe. A child that crashes, gives no answer or outlives its deadline is
// killed and the plug-in counts as not found.
//
// Threads: ProbeVstInChild may run on any thread (it blocks that thread until the child ends,
// its deadline passes or the probe is cancelled); ProbeCancel is told from any thread; a
// ProbeEnvironment is made on the thread that may change the process's environment and only
// read afterwards; ProbeVstHere is the probe program's whole work.
#pragma once

#include <atomic>
#include <string>
#include <vector>

namespace kova::platform::vst {

struct ProbedPlugin {
  std::string name;  // the plug-in's own effect name; empty when it gave none
  int inputs = 0;
  int outputs = 0;
};

// The file descriptor the probe program writes its answer to.
constexpr int kProbeAnswerFd = 3;

// Stops probes from another thread: a probe that waits for its child when Cancel comes kills
// the child at once, and a probe begun after it starts none. Cancel and Cancelled may be
// called from any thread; the probing thread waits on Fd.
class ProbeCancel {
 public:
  ProbeCancel();
  ~ProbeCancel();
  ProbeCancel(const ProbeCancel&) = delete;
  ProbeCancel& operator=(const ProbeCancel&) = delete;

  void Cancel();
  bool Cancelled() const;
  // Readable once cancelled; -1 when the system gave no descriptor (Cancelled still holds).
  int Fd() const { return fd_; }

 private:
  std::atomic<bool> cancelled_{false};
  int fd_;
};

// The environment a probe program starts with: a copy of this process's, taken when it is made.
// The process's own environment may be changed (and its table moved) by the thread that owns
// it at any time, so a probe started on another thread never reads it: that thread is handed
// a copy made on the owner's thread. Moves keep the block valid; it is never copied.
class ProbeEnvironment {
 public:
  // The process's environment as it is now; made on the thread that may change it.
  static ProbeEnvironment OfThisProcess();
  ProbeEnvironment(ProbeEnvironment&&) = default;
  ProbeEnvironment& operator=(ProbeEnvironment&&) = default;
  ProbeEnvironment(const ProbeEnvironment&) = delete;
  ProbeEnvironment& operator=(const ProbeEnvironment&) = delete;

  // "NAME=value" entries ending in a null, as a program is started with.
  char* const* Block() const { return block_.data(); }

 private:
  explicit ProbeEnvironment(std::vector<std::string> entries);

  std::vector<std::string> entries_;
  std::vector<char*> block_;  // into entries_, whose texts a move of the vector leaves in place
};

enum class ProbeOutcome {
  kAnswered,         // the plug-in answered; its answer is in found
  kSkipped,          // the child crashed, found no plug-in or did not answer in time
  kProbeNotStarted,  // the probe program could not be started
  kCancelled,        // cancelled before the answer came; the child was killed
};

// Starts the probe program at probePath, with environment, on the plug-in at pluginPath (a
// bundle folder or a bare ".so", absolute) and waits at most deadlineMs for it to answer and
// end. The child is always reaped before this returns.
ProbeOutcome ProbeVstInChild(const std::string& probePath, const ProbeEnvironment& environment,
                             const std::string& pluginPath, int deadlineMs,
                             const ProbeCancel& cancel, ProbedPlugin& found);

// The probe program's work in its own process: loads the plug-in, makes and opens one instance,
// reads its name and channel counts, closes it and writes the answer line to answerFd. The
// process's exit status: 0 when the answer was written, 1 when the plug-in gave none.
int ProbeVstHere(const std::string& pluginPath, int answerFd);

}  // namespace kova::platform::vst
