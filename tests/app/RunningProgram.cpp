/*
 * Starts the program binary with posix_spawn on a home folder and a log given to it, then watches
 * it from outside through waitpid, /proc and the files it writes. The constructor spawns at once,
 * and the waits afterwards poll Ended(), which reaps the child and remembers its status, because a
 * pid can be reaped only once. Signal() notes the time of the first signal, and EndDeadline()
 * works out from it how long the later waits may last.
 */
#include "RunningProgram.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>
#include <vector>

extern char** environ;

namespace kova::test {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

RunningProgram::RunningProgram(const TempDir& dir, Audio audio)
    : RunningProgram(dir.file("home"), dir.file("program.log"), audio) {}

RunningProgram::RunningProgram(const std::string& home, const std::string& log, Audio audio)
    : home_(home), log_(log) {
  fs::create_directories(home_);
  Spawn(audio);
}

void RunningProgram::Spawn(Audio audio) {
  std::vector<std::string> env;
  for (char** e = environ; *e; ++e) {
    const std::string entry = *e;
    // Inherited entries of these names are dropped so that the child cannot be led to the tester's
    // own folders or settings, and so that each value added below is the only one of its name.
    if (entry.rfind("HOME=", 0) == 0 || entry.rfind("XDG_", 0) == 0 ||
        entry.rfind("KOVA_", 0) == 0 || entry.rfind("ASAN_OPTIONS=", 0) == 0) {
      continue;
    }
    env.push_back(entry);
  }
  env.push_back("HOME=" + home_);
  env.push_back(audio == Audio::kTestBackend ? "KOVA_AUDIO=test" : "KOVA_AUDIO=null");
  // The toolkit's libraries (fontconfig, GLib, D-Bus) keep memory to the end, as in every
  // test program here; the exit status then tells the program's own end.
  env.push_back("ASAN_OPTIONS=detect_leaks=0");
  // posix_spawn takes a null-terminated array of char pointers. These point into the strings of
  // env, so env must not change until the spawn has returned.
  std::vector<char*> envp;
  for (std::string& entry : env) envp.push_back(entry.data());
  envp.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, log_.c_str(),
                                   O_WRONLY | O_CREAT | O_TRUNC, 0600);
  // Done after the open: stderr becomes a copy of the log's descriptor, so both streams share one
  // file offset and do not write over each other.
  posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
  std::string program = std::string(KOVA_BINARY_DIR) + "/kova-sornet";
  char* argv[] = {program.data(), nullptr};
  started_ = posix_spawn(&pid_, program.c_str(), &actions, nullptr, argv, envp.data()) == 0;
  posix_spawn_file_actions_destroy(&actions);
}

RunningProgram::~RunningProgram() {
  // A child already reaped must not be killed, as its pid may belong to another process by then.
  // The waitpid after the kill leaves no zombie.
  if (started_ && !Ended()) {
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
  }
}

std::string RunningProgram::dataFile(const std::string& name) const {
  return home_ + "/Documents/KOVA-SOR/" + name;
}

bool RunningProgram::WaitUntilRunning() {
  // A child that dies early stops the poll at once, and the check of ended_ then makes the answer
  // false even if the folder is there.
  return PollUntil([this] { return fs::exists(dataFile("Settings")) || Ended(); }, kChildPatience) && !ended_;
}

void RunningProgram::Signal(int signal) {
  if (!signalled_) firstSignal_ = std::chrono::steady_clock::now();
  signalled_ = true;
  kill(pid_, signal);
}

std::chrono::steady_clock::time_point RunningProgram::EndDeadline(CloseTime time) const {
  if (!signalled_) return std::chrono::steady_clock::now() + kChildPatience;
  return firstSignal_ +
         (time == CloseTime::kBoundFromTheSignal ? kCloseAfterASignal : kChildPatience);
}

bool RunningProgram::TakesTerminationSignals() const {
  std::ifstream status("/proc/" + std::to_string(pid_) + "/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("SigCgt:", 0) != 0) continue;
    // The mask is hexadecimal, with signal n at bit n - 1: SIGTERM, 15, is 0x4000.
    const unsigned long long caught = std::stoull(line.substr(7), nullptr, 16);
    const auto bit = [](int signal) { return 1ULL << (signal - 1); };
    return (caught & bit(SIGTERM)) && (caught & bit(SIGINT)) && (caught & bit(SIGHUP));
  }
  return false;
}

bool RunningProgram::ConnectedToTheDisplay() const {
  std::error_code error;
  for (const auto& fd : fs::directory_iterator("/proc/" + std::to_string(pid_) + "/fd", error)) {
    const fs::path target = fs::read_symlink(fd.path(), error);
    if (!error && target.string().rfind("socket:", 0) == 0) return true;
  }
  return false;
}

void RunningProgram::KeepSignallingUntilEnd(int signal, CloseTime time) {
  const auto until = EndDeadline(time);
  while (!Ended() && std::chrono::steady_clock::now() < until) {
    std::this_thread::sleep_for(5ms);
    if (!Ended()) Signal(signal);
  }
}

bool RunningProgram::WaitForEnd(int* status, CloseTime time) {
  // A deadline already past gives a negative span, which is raised to zero below.
  const auto patience = std::chrono::duration_cast<std::chrono::milliseconds>(
      EndDeadline(time) - std::chrono::steady_clock::now());
  if (!PollUntil([this] { return Ended(); }, std::max(patience, 0ms))) return false;
  *status = status_;
  return true;
}

bool RunningProgram::Ended() {
  if (ended_) return true;
  if (waitpid(pid_, &status_, WNOHANG) == pid_) ended_ = true;
  return ended_;
}

std::string RunningProgram::Log() const {
  std::ifstream in(log_);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

}  // namespace kova::test
