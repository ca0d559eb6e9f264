// Start-up as a user meets it: from the moment the process is started to the end of the
// main window's first paint with the default skin, on a fresh home folder. The audio is the
// system's (the "Null output" device on a machine without sound hardware): the test backend
// lists no device, and its "no audio" message would hold the start. Each repetition starts the application once (the median of five is the
// headline figure); the application reports the end of its first paint on standard output
// when KOVA_FIRST_PAINT_PROBE is set, and closes itself. The counter main_cpu_ms is the
// processor time its main thread used until then: unlike the wall time, it hardly changes
// with the load that other programs put on the machine.
#include <benchmark/benchmark.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/Clock.h"

extern char** environ;

namespace {

constexpr int kGiveUpMs = 20000;

// Reads the child's output until the probe line, the end of output or the time limit.
bool ReadFirstPaint(int fd, double& paintedAtMs, double& mainCpuMs) {
  std::string output;
  const double deadline = kova::platform::MonotonicMilliseconds() + kGiveUpMs;
  while (kova::platform::MonotonicMilliseconds() < deadline) {
    pollfd pfd{fd, POLLIN, 0};
    if (poll(&pfd, 1, 100) <= 0) continue;
    char buffer[512];
    const ssize_t n = read(fd, buffer, sizeof(buffer));
    if (n <= 0) break;
    output.append(buffer, static_cast<size_t>(n));
    const size_t at = output.find("first-paint-ms ");
    if (at != std::string::npos && output.find('\n', at) != std::string::npos) {
      paintedAtMs = std::atof(output.c_str() + at + 15);
      const size_t cpu = output.find("main-cpu-ms ", at);
      mainCpuMs = cpu == std::string::npos ? 0.0 : std::atof(output.c_str() + cpu + 12);
      return true;
    }
  }
  return false;
}

void BM_StartToFirstPaint(benchmark::State& state) {
  const std::string app = std::string(KOVA_BINARY_DIR) + "/kova-sornet";
  if (!std::getenv("DISPLAY")) {
    state.SkipWithError("no display: run under xvfb-run");
    return;
  }
  for (auto _ : state) {
    char home[] = "/tmp/kova-bench-home-XXXXXX";
    if (!mkdtemp(home)) {
      state.SkipWithError("no temporary home folder");
      return;
    }
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) {
      const std::string entry = *e;
      if (entry.rfind("HOME=", 0) == 0 || entry.rfind("XDG_CONFIG_HOME=", 0) == 0 ||
          entry.rfind("KOVA_AUDIO=", 0) == 0) {
        continue;
      }
      env.push_back(entry);
    }
    env.push_back(std::string("HOME=") + home);
    env.push_back("KOVA_FIRST_PAINT_PROBE=1");
    // A clock-paced device on any machine: without sound hardware the start-up would stop at
    // its notice before the window paints.
    env.push_back("KOVA_AUDIO=null");
    std::vector<char*> envp;
    for (std::string& entry : env) envp.push_back(entry.data());
    envp.push_back(nullptr);

    int pipeFds[2];
    if (pipe(pipeFds) != 0) {
      state.SkipWithError("no pipe");
      return;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipeFds[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, pipeFds[0]);
    char* argv[] = {const_cast<char*>(app.c_str()), nullptr};

    pid_t child = 0;
    const double startedMs = kova::platform::MonotonicMilliseconds();
    const int spawned = posix_spawn(&child, app.c_str(), &actions, nullptr, argv, envp.data());
    posix_spawn_file_actions_destroy(&actions);
    close(pipeFds[1]);
    double paintedMs = 0.0;
    double mainCpuMs = 0.0;
    const bool painted = spawned == 0 && ReadFirstPaint(pipeFds[0], paintedMs, mainCpuMs);
    close(pipeFds[0]);
    if (spawned == 0) {
      if (!painted) kill(child, SIGKILL);
      int status = 0;
      waitpid(child, &status, 0);
    }
    std::filesystem::remove_all(home);
    if (!painted) {
      state.SkipWithError("the main window did not paint");
      return;
    }
    state.SetIterationTime((paintedMs - startedMs) / 1000.0);
    state.counters["main_cpu_ms"] = mainCpuMs;
  }
}

BENCHMARK(BM_StartToFirstPaint)
    ->Iterations(1)
    ->Repetitions(5)
    ->UseManualTime()
    ->ReportAggregatesOnly(true)
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
