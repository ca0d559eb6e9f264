// Asking a VST 2 plug-in what it is without risking the asking process: the plug-in is
// loaded in a child process (the small probe program), which answers its name and channel
// counts through a pipe. A child that crashes, gives no answer or outlives its deadline is
// killed and the plug-in counts as not found.
//
// Threads: ProbeVstInChild may run on any thread (it blocks that thread until the child ends
// or its deadline passes); ProbeVstHere is the probe program's whole work.
#pragma once

#include <string>

namespace kova::platform::vst {

struct ProbedPlugin {
  std::string name;  // the plug-in's own effect name; empty when it gave none
  int inputs = 0;
  int outputs = 0;
};

// The file descriptor the probe program writes its answer to.
constexpr int kProbeAnswerFd = 3;

// Starts the probe program at probePath on the plug-in at pluginPath (a bundle folder or a bare
// ".so", absolute) and waits at most deadlineMs for it to answer and end. True and what it
// found when the child answered and ended normally in time.
bool ProbeVstInChild(const std::string& probePath, const std::string& pluginPath, int deadlineMs,
                     ProbedPlugin& found);

// The probe program's work in its own process: loads the plug-in, makes and opens one instance,
// reads its name and channel counts, closes it and writes the answer line to answerFd. The
// process's exit status: 0 when the answer was written, 1 when the plug-in gave none.
int ProbeVstHere(const std::string& pluginPath, int answerFd);

}  // namespace kova::platform::vst
