// The search for VST 2 plug-ins on this computer: the folders Linux hosts look in, the plug-in
// files below them, and each one probed in a child process (VstProbe.h), so that a plug-in
// that crashes or hangs is skipped.
//
// Threads: no state; every function runs on the calling thread (the scan blocks it while the
// probes run).
#pragma once

#include <string>
#include <vector>

#include "platform/VstProbe.h"

namespace kova::platform::vst {

// The folders to search: those of VST_PATH (colon-separated) when it is set and names one,
// else ~/.vst, /usr/local/lib/vst and /usr/lib/vst.
std::vector<std::string> VstSearchFolders();

// The plug-ins below folders, sorted by name within each folder: every bundle folder ending
// in ".vst" (not looked into) and every ".so" file, through any depth. Symbolic links to
// folders below a search folder are not followed; a file reached twice is named once.
std::vector<std::string> FindVstCandidates(const std::vector<std::string>& folders);

// A host takes a plug-in with one or two inputs and two outputs.
bool HostTakesChannels(int inputs, int outputs);

struct FoundVst {
  std::string file;  // as found: the bundle folder or the ".so" file
  ProbedPlugin probed;
};

// Probes every candidate with the probe program at probePath, each with deadlineMs to answer;
// the ones that answered, in the order of the candidates. Whether the host takes their
// channels is left to the caller.
std::vector<FoundVst> ProbeVstCandidates(const std::string& probePath,
                                         const std::vector<std::string>& candidates,
                                         int deadlineMs);

}  // namespace kova::platform::vst
