#include "platform/VstProbe.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/eventfd.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <sstream>
#include <utility>

#include "platform/Clock.h"
#include "platform/VstAbi.h"

extern char** environ;

namespace kova::platform::vst {

namespace {

// The answer line starts with this word, so that whatever else a plug-in writes cannot pass
// for an answer.
constexpr char kAnswerWord[] = "plugin";
// The largest answer line taken; a longer one is no answer.
constexpr size_t kLongestAnswer = 4096;
// Plug-ins write texts into the buffers a host gives them, past the published limits too.
constexpr int kScratchSize = 1024;
constexpr int kProbeHostVersion = 2300;

intptr_t ProbeHost(AEffect*, int32_t opcode, int32_t, intptr_t, void*, float) {
  // Only the questions a plug-in asks while it is made and opened get an answer.
  switch (opcode) {
    case audioMasterVersion:
      return kProbeHostVersion;
    case audioMasterCurrentId:
      return 1;
    case audioMasterGetSampleRate:
      return 44100;
    case audioMasterGetBlockSize:
      return 512;
    default:
      return 0;
  }
}

// A name fit for the one-line answer: control characters become spaces.
std::string OneLine(const char* text) {
  std::string line(text);
  for (char& c : line) {
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) c = ' ';
  }
  return line;
}

bool WriteAll(int fd, const std::string& text) {
  size_t done = 0;
  while (done < text.size()) {
    const ssize_t n = write(fd, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<size_t>(n);
  }
  return true;
}

AEffect* MakeInstance(const PluginLibrary& library) {
  EntryPoint entry = nullptr;
  for (const char* name : kEntryPointNames) {
    entry = reinterpret_cast<EntryPoint>(library.Symbol(name));
    if (entry) break;
  }
  if (!entry) return nullptr;
  AEffect* record = nullptr;
  try {
    record = entry(&ProbeHost);
  } catch (...) {
    return nullptr;
  }
  return record && record->magic == kEffectMagic && record->dispatcher ? record : nullptr;
}

bool ParseAnswer(const std::string& line, ProbedPlugin& found) {
  std::istringstream in(line);
  std::string word;
  ProbedPlugin answer;
  if (!std::getline(in, word, '\t') || word != kAnswerWord) return false;
  std::string field;
  if (!std::getline(in, field, '\t')) return false;
  answer.inputs = std::atoi(field.c_str());
  if (!std::getline(in, field, '\t')) return false;
  answer.outputs = std::atoi(field.c_str());
  std::getline(in, answer.name);
  found = answer;
  return true;
}

// A child started with its standard input and output on /dev/null, standard error shared, the
// answer pipe as kProbeAnswerFd and no other descriptor of ours.
pid_t StartProbe(const std::string& probePath, const ProbeEnvironment& environment,
                 const std::string& pluginPath, int answerWrite) {
  posix_spawn_file_actions_t actions;
  if (posix_spawn_file_actions_init(&actions) != 0) return -1;
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, answerWrite, kProbeAnswerFd);
  posix_spawn_file_actions_addclosefrom_np(&actions, kProbeAnswerFd + 1);
  char* const argv[] = {const_cast<char*>(probePath.c_str()), const_cast<char*>(pluginPath.c_str()),
                        nullptr};
  pid_t pid = -1;
  const int failed =
      posix_spawn(&pid, probePath.c_str(), &actions, nullptr, argv, environment.Block());
  posix_spawn_file_actions_destroy(&actions);
  return failed ? -1 : pid;
}

// Why a wait for the child stopped.
enum class Waited { kDone, kDeadline, kCancelled };

// Waits until fd is readable (kDone), the deadline (monotonic milliseconds) passes or the
// cancel comes.
Waited WaitReadable(int fd, double deadline, const ProbeCancel& cancel) {
  for (;;) {
    if (cancel.Cancelled()) return Waited::kCancelled;
    const double left = deadline - MonotonicMilliseconds();
    if (left <= 0) return Waited::kDeadline;
    // Without a cancel descriptor the wait is cut into short ones that look at the mark.
    const int wait = cancel.Fd() >= 0 ? static_cast<int>(left) + 1
                                      : std::min(static_cast<int>(left) + 1, 20);
    pollfd p[2] = {{fd, POLLIN, 0}, {cancel.Fd(), POLLIN, 0}};
    const int ready = poll(p, cancel.Fd() >= 0 ? 2 : 1, wait);
    if (ready < 0 && errno == EINTR) continue;
    if (cancel.Cancelled()) return Waited::kCancelled;
    if (ready > 0 && p[0].revents) return Waited::kDone;
  }
}

// Reads from fd until a whole line came, the writer closed it, the deadline (monotonic
// milliseconds) passed or the cancel came; the line, or empty.
std::string ReadAnswerLine(int fd, double deadline, const ProbeCancel& cancel) {
  std::string text;
  while (text.find('\n') == std::string::npos && text.size() <= kLongestAnswer) {
    if (WaitReadable(fd, deadline, cancel) != Waited::kDone) return std::string();
    char buffer[512];
    const ssize_t n = read(fd, buffer, sizeof(buffer));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    text.append(buffer, static_cast<size_t>(n));
  }
  const size_t end = text.find('\n');
  return end == std::string::npos ? std::string() : text.substr(0, end);
}

// The child's wait status once it ended by the deadline; killed (and reaped) when the
// deadline passed or the cancel came first. A cancel that comes after the deadline is no
// cancel of this probe: the plug-in had its time.
Waited WaitForEnd(pid_t pid, double deadline, const ProbeCancel& cancel, int& status) {
  Waited why = Waited::kDone;
  for (;;) {
    const pid_t done = waitpid(pid, &status, WNOHANG);
    if (done == pid) return Waited::kDone;
    if (done < 0 && errno != EINTR) return Waited::kDeadline;
    if (MonotonicMilliseconds() >= deadline) {
      why = Waited::kDeadline;
      break;
    }
    if (cancel.Cancelled()) {
      why = Waited::kCancelled;
      break;
    }
    // The child has answered and is closing; its end is a moment away.
    usleep(2000);
  }
  kill(pid, SIGKILL);
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  return why;
}

}  // namespace

ProbeCancel::ProbeCancel() : fd_(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {}

ProbeCancel::~ProbeCancel() {
  if (fd_ >= 0) close(fd_);
}

void ProbeCancel::Cancel() {
  cancelled_.store(true, std::memory_order_release);
  if (fd_ < 0) return;
  // Never read: the descriptor stays readable for every later wait.
  const uint64_t one = 1;
  while (write(fd_, &one, sizeof(one)) < 0 && errno == EINTR) {
  }
}

bool ProbeCancel::Cancelled() const { return cancelled_.load(std::memory_order_acquire); }

ProbeEnvironment ProbeEnvironment::OfThisProcess() {
  std::vector<std::string> entries;
  for (char** entry = environ; entry && *entry; ++entry) entries.emplace_back(*entry);
  return ProbeEnvironment(std::move(entries));
}

ProbeEnvironment::ProbeEnvironment(std::vector<std::string> entries)
    : entries_(std::move(entries)) {
  block_.reserve(entries_.size() + 1);
  for (std::string& entry : entries_) block_.push_back(entry.data());
  block_.push_back(nullptr);
}

ProbeOutcome ProbeVstInChild(const std::string& probePath, const ProbeEnvironment& environment,
                             const std::string& pluginPath, int deadlineMs,
                             const ProbeCancel& cancel, ProbedPlugin& found) {
  if (cancel.Cancelled()) return ProbeOutcome::kCancelled;
  int fds[2];
  if (pipe2(fds, O_CLOEXEC) != 0) return ProbeOutcome::kSkipped;
  // The pipe's writing end must not already be the answer's number: a descriptor copied onto
  // itself would keep its close-on-start mark.
  if (fds[1] == kProbeAnswerFd) {
    const int moved = fcntl(fds[1], F_DUPFD_CLOEXEC, kProbeAnswerFd + 1);
    close(fds[1]);
    fds[1] = moved;
    if (moved < 0) {
      close(fds[0]);
      return ProbeOutcome::kSkipped;
    }
  }
  const double deadline = MonotonicMilliseconds() + deadlineMs;
  const pid_t pid = StartProbe(probePath, environment, pluginPath, fds[1]);
  close(fds[1]);
  if (pid <= 0) {
    close(fds[0]);
    std::printf("plug-in probe not started: %s\n", probePath.c_str());
    return ProbeOutcome::kProbeNotStarted;
  }
  const std::string line = ReadAnswerLine(fds[0], deadline, cancel);
  close(fds[0]);
  int status = 0;
  const Waited waited = WaitForEnd(pid, deadline, cancel, status);
  if (waited == Waited::kCancelled) return ProbeOutcome::kCancelled;
  if (waited != Waited::kDone || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    std::printf("plug-in skipped, its probe %s: %s\n",
                waited != Waited::kDone ? "did not end in time"
                : WIFSIGNALED(status)   ? "crashed"
                                        : "found no plug-in",
                pluginPath.c_str());
    return ProbeOutcome::kSkipped;
  }
  return ParseAnswer(line, found) ? ProbeOutcome::kAnswered : ProbeOutcome::kSkipped;
}

int ProbeVstHere(const std::string& pluginPath, int answerFd) {
  bool alreadyLoaded = false;
  std::unique_ptr<PluginLibrary> library(PluginLibrary::Load(pluginPath, &alreadyLoaded));
  if (!library) return 1;
  AEffect* record = MakeInstance(*library);
  if (!record) return 1;
  auto dispatch = [record](int32_t opcode, intptr_t value = 0, void* ptr = nullptr) {
    return record->dispatcher(record, opcode, 0, value, ptr, 0.0f);
  };
  char name[kScratchSize];
  std::memset(name, 0, sizeof(name));
  if (dispatch(effGetVstVersion) >= 2) dispatch(effGetEffectName, 0, name);
  name[kScratchSize - 1] = '\0';
  dispatch(effOpen);
  const int inputs = record->numInputs;
  const int outputs = record->numOutputs;
  try {
    dispatch(effClose);
  } catch (...) {
  }
  std::ostringstream answer;
  answer << kAnswerWord << '\t' << inputs << '\t' << outputs << '\t' << OneLine(name) << '\n';
  return WriteAll(answerFd, answer.str()) ? 0 : 1;
}

}  // namespace kova::platform::vst
