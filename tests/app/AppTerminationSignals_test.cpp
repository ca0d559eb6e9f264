// A logout, a shutdown or Ctrl+C ends the real program with its close: the program binary
// runs as a child on a fresh home folder with the test audio devices, gets the signal, and
// must end normally with the stores a close writes in its data folder.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "fixtures/TempDir.h"
#include "fixtures/WxToolkit.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// How long a child may take to come up or to close before the test gives up on it; never
// reached by a program that works, so it bounds a hang, not a speed.
constexpr auto kPatience = 120s;

class RunningProgram {
 public:
  explicit RunningProgram(const kova::test::TempDir& dir) : home_(dir.file("home")) {
    fs::create_directories(home_);
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) {
      const std::string entry = *e;
      if (entry.rfind("HOME=", 0) == 0 || entry.rfind("XDG_", 0) == 0 ||
          entry.rfind("KOVA_", 0) == 0 || entry.rfind("ASAN_OPTIONS=", 0) == 0) {
        continue;
      }
      env.push_back(entry);
    }
    env.push_back("HOME=" + home_);
    env.push_back("KOVA_AUDIO=test");
    // The toolkit's libraries (fontconfig, GLib, D-Bus) keep memory to the end, as in every
    // test program here; the exit status then tells the program's own end.
    env.push_back("ASAN_OPTIONS=detect_leaks=0");
    std::vector<char*> envp;
    for (std::string& entry : env) envp.push_back(entry.data());
    envp.push_back(nullptr);
    log_ = dir.file("program.log");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, log_.c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
    std::string program = std::string(KOVA_BINARY_DIR) + "/kova-sornet";
    char* argv[] = {program.data(), nullptr};
    started_ = posix_spawn(&pid_, program.c_str(), &actions, nullptr, argv, envp.data()) == 0;
    posix_spawn_file_actions_destroy(&actions);
  }
  ~RunningProgram() {
    if (started_ && !ended_) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
  }

  bool started() const { return started_; }
  std::string dataFile(const std::string& name) const {
    return home_ + "/Documents/KOVA-SOR/" + name;
  }
  // Start-up has reached the data folder: the program takes the signals by then.
  bool WaitUntilRunning() {
    const auto until = std::chrono::steady_clock::now() + kPatience;
    while (std::chrono::steady_clock::now() < until) {
      if (fs::exists(dataFile("Settings")) || Ended()) return !ended_;
      std::this_thread::sleep_for(20ms);
    }
    return false;
  }
  void Signal(int signal) const { kill(pid_, signal); }
  void KeepSignallingUntilEnd(int signal) {
    const auto until = std::chrono::steady_clock::now() + kPatience;
    while (!Ended() && std::chrono::steady_clock::now() < until) {
      std::this_thread::sleep_for(5ms);
      if (!Ended()) Signal(signal);
    }
  }
  // The wait status once the program has ended; false when it did not end in time.
  bool WaitForEnd(int* status) {
    const auto until = std::chrono::steady_clock::now() + kPatience;
    while (std::chrono::steady_clock::now() < until) {
      if (Ended()) {
        *status = status_;
        return true;
      }
      std::this_thread::sleep_for(20ms);
    }
    return false;
  }
  std::string Log() const {
    std::ifstream in(log_);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }

 private:
  bool Ended() {
    if (ended_) return true;
    if (waitpid(pid_, &status_, WNOHANG) == pid_) ended_ = true;
    return ended_;
  }

  std::string home_;
  std::string log_;
  pid_t pid_ = 0;
  bool started_ = false;
  bool ended_ = false;
  int status_ = 0;
};

struct SignalCase {
  const char* name;
  int signal;
  bool keepSignalling;  // the signal comes again and again while the program closes
};

void PrintTo(const SignalCase& c, std::ostream* out) { *out << c.name; }

class TerminationSignalScreen : public testing::TestWithParam<SignalCase> {};

TEST_P(TerminationSignalScreen, TheProgramClosesAsItsWindowDoesAndSavesItsStores) {
  KOVA_REQUIRE_DISPLAY();
  const SignalCase& c = GetParam();
  kova::test::TempDir dir;
  RunningProgram program(dir);
  ASSERT_TRUE(program.started());
  ASSERT_TRUE(program.WaitUntilRunning()) << program.Log();
  program.Signal(c.signal);
  if (c.keepSignalling) program.KeepSignallingUntilEnd(c.signal);

  int status = 0;
  ASSERT_TRUE(program.WaitForEnd(&status)) << "the program did not end\n" << program.Log();
  ASSERT_FALSE(WIFSIGNALED(status)) << "killed by signal " << WTERMSIG(status) << "\n"
                                    << program.Log();
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
      << "exit status " << WEXITSTATUS(status) << "\n" << program.Log();
  // Only a close writes these: the settings, both shortcut files, the plug-in list, the
  // master chain and the browser's lists.
  for (const char* name : {"Settings/preferences.xml", "Settings/shortcuts_kb.xml",
                           "Settings/shortcuts_midi.xml", "Settings/fx_scanned.xml",
                           "Settings/fx_master.tfx", "Database/lists.twx"}) {
    EXPECT_TRUE(fs::exists(program.dataFile(name))) << name << "\n" << program.Log();
  }
}

INSTANTIATE_TEST_SUITE_P(
    Signals, TerminationSignalScreen,
    testing::Values(SignalCase{"Term", SIGTERM, false}, SignalCase{"Interrupt", SIGINT, false},
                    SignalCase{"HangUp", SIGHUP, false},
                    SignalCase{"TermAgainWhileClosing", SIGTERM, true}),
    [](const testing::TestParamInfo<SignalCase>& info) { return info.param.name; });

}  // namespace
