#pragma once
// A plug-in probe that ends but cannot be collected: a process of its own traces the probe, as
// a debugger or a crash reporter attached to it would, and once the probe ends only that
// tracer may collect it, so that whoever started the probe waits for its end in the system
// until the tracer lets go. No signal shortens that wait: it is a real hang of the thread that
// waits, the kind a folder on a dead network mount makes too.
//
// The tracer lets go when the test says so, when the test's process ends, or when patience
// runs out, so that a fault hangs no test for ever.
// Threads: the test's main thread.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/ptrace.h>
#include <sys/syscall.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace kova::test {

// The child of this process that runs the probe program on pluginFile; 0 when there is none.
inline pid_t ProbeOf(const std::string& pluginFile) {
  std::error_code error;
  for (std::filesystem::directory_iterator it("/proc/self/task", error), end;
       !error && it != end; it.increment(error)) {
    std::ifstream children(it->path() / "children");
    for (pid_t pid = 0; children >> pid;) {
      std::ifstream command("/proc/" + std::to_string(pid) + "/cmdline");
      const std::string line((std::istreambuf_iterator<char>(command)),
                             std::istreambuf_iterator<char>());
      if (line.find("kova-vst-probe") != std::string::npos &&
          line.find(pluginFile) != std::string::npos) {
        return pid;
      }
    }
  }
  return 0;
}

// The state letter the system gives the process ("Z": ended, not collected yet); 0 once it is
// gone.
inline char ProcessState(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
  const size_t name = text.rfind(')');
  return name == std::string::npos || name + 2 >= text.size() ? 0 : text[name + 2];
}

// Whether pid is still a child of this process: started by it and not collected.
inline bool StillAChild(pid_t pid) {
  std::error_code error;
  for (std::filesystem::directory_iterator it("/proc/self/task", error), end;
       !error && it != end; it.increment(error)) {
    std::ifstream children(it->path() / "children");
    for (pid_t child = 0; children >> child;) {
      if (child == pid) return true;
    }
  }
  return false;
}

class ProbeEndHeld {
 public:
  ProbeEndHeld(pid_t probe, std::chrono::seconds patience) {
    int ready[2];
    int letGo[2];
    if (pipe2(ready, O_CLOEXEC) != 0) return;
    if (pipe2(letGo, O_CLOEXEC) != 0) {
      close(ready[0]);
      close(ready[1]);
      return;
    }
    const int patienceMs = static_cast<int>(patience.count() * 1000);
    tracer_ = fork();
    if (tracer_ == 0) {
      // A copy of a process with many threads: system calls only. No signal cuts its wait,
      // and it keeps none of the test's descriptors but its own two.
      sigset_t all;
      sigfillset(&all);
      sigprocmask(SIG_SETMASK, &all, nullptr);
      dup2(letGo[0], 0);
      dup2(ready[1], 1);
      syscall(SYS_close_range, 3u, ~0u, 0u);
      const char attached = ptrace(PTRACE_SEIZE, probe, nullptr, nullptr) == 0 ? 1 : 0;
      while (write(1, &attached, 1) < 0 && errno == EINTR) {
      }
      close(1);
      if (attached) {
        pollfd told{0, POLLIN, 0};
        poll(&told, 1, patienceMs);
      }
      _exit(0);
    }
    close(ready[1]);
    close(letGo[0]);
    letGo_ = letGo[1];
    char attached = 0;
    if (tracer_ > 0) {
      while (read(ready[0], &attached, 1) < 0 && errno == EINTR) {
      }
    }
    close(ready[0]);
    attached_ = attached == 1;
  }
  ~ProbeEndHeld() { LetGo(); }
  ProbeEndHeld(const ProbeEndHeld&) = delete;
  ProbeEndHeld& operator=(const ProbeEndHeld&) = delete;

  // The tracer took hold of the probe. A system that lets no process trace one that is not its
  // own descendant refuses it.
  bool Attached() const { return attached_; }
  // The tracer holds the probe still: it neither was told to let go nor ran out of patience.
  bool Holding() const {
    if (!attached_ || letGo_ < 0 || tracer_ <= 0) return false;
    // Looked at, not collected: LetGo collects it.
    siginfo_t ended{};
    return waitid(P_PID, static_cast<id_t>(tracer_), &ended, WEXITED | WNOHANG | WNOWAIT) == 0 &&
           ended.si_pid == 0;
  }
  void LetGo() {
    if (letGo_ >= 0) close(letGo_);
    letGo_ = -1;
    if (tracer_ > 0) {
      while (waitpid(tracer_, nullptr, 0) < 0 && errno == EINTR) {
      }
    }
    tracer_ = -1;
  }

 private:
  pid_t tracer_ = -1;
  int letGo_ = -1;  // closing it tells the tracer to let go
  bool attached_ = false;
};

}  // namespace kova::test
