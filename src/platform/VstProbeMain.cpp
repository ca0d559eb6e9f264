// The plug-in probe program: the program starts it on one plug-in file while it scans for
// plug-ins, so that a plug-in that crashes or hangs while it is made takes only this process
// down. Its answer goes to the descriptor the program handed it; see VstProbe.h.
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/resource.h>

#include "platform/VstProbe.h"

// In a build with the address checker, what a plug-in leaves allocated is the plug-in's
// business: a leak report at the end must not turn its answer into a failure.
extern "C" const char* __lsan_default_options() {
  return "detect_leaks=0";
}

namespace {

// The program does not wait for its scan's worker when it ends: a probe whose program has gone
// ends with it instead of running on, a hanging plug-in's for ever, with no one to take its
// answer.
bool EndsWithTheProgram() {
  // Told when the thread that started the probe ends, the program's end included.
  prctl(PR_SET_PDEATHSIG, SIGKILL);
  // The program may have gone before the mark was set: no one reads the answer any more.
  pollfd answer{kova::platform::vst::kProbeAnswerFd, 0, 0};
  return poll(&answer, 1, 0) == 0 || (answer.revents & (POLLERR | POLLNVAL)) == 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) return 2;
  if (!EndsWithTheProgram()) return 1;
  // A plug-in that crashes here leaves no core file behind.
  const rlimit noCore{0, 0};
  setrlimit(RLIMIT_CORE, &noCore);
  return kova::platform::vst::ProbeVstHere(argv[1], kova::platform::vst::kProbeAnswerFd);
}
