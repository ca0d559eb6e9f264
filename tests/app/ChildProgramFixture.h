#pragma once
// The fixture every test of the program started as a child process derives from: a folder of
// the test's own for the child's home and log, the child started on it, and, for what only
// shows on a desktop, a window manager on the test's own display. The child is ended at the
// test's end if it still runs. The display server as a user's hands reach the child is
// ChildProgramScreen.h's Screen. Main thread of the test.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <optional>
#include <ostream>
#include <string>

#include "RunningProgram.h"
#include "fixtures/RunningWindowManager.h"
#include "fixtures/TempDir.h"
#include "fixtures/Waits.h"
#include "fixtures/WxToolkit.h"

namespace kova::test {

// A termination signal for a signalled child's close, named for the test's name.
struct SignalCase {
  const char* name;
  int signal;
  bool keepSignalling;  // the signal comes again and again while the program closes
};
inline void PrintTo(const SignalCase& c, std::ostream* out) { *out << c.name; }

// The program ended by its own close within time (its log tells what went on otherwise), not
// killed by a signal and with status 0; what names the case in the failures.
inline void ExpectEndedByItsOwnClose(RunningProgram& program, RunningProgram::CloseTime time,
                                     const std::string& what = "the program") {
  int status = 0;
  ASSERT_TRUE(program.WaitForEnd(&status, time)) << what << " did not end in its close's time\n"
                                                 << program.Log();
  ASSERT_FALSE(WIFSIGNALED(status)) << what << ": killed by signal " << WTERMSIG(status) << "\n"
                                    << program.Log();
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
      << what << ": exit status " << WEXITSTATUS(status) << "\n"
      << program.Log();
}

class ChildProgramFixture : public testing::Test {
 protected:
  void SetUp() override { KOVA_REQUIRE_DISPLAY(); }
  void TearDown() override {
    program_.reset();
    windowManager_.reset();
  }

  // The program started as a child on the home folder dir_'s "home", its log dir_'s
  // "program.log"; whether it started is the answer's started().
  RunningProgram& StartTheProgram(Audio audio = Audio::kTestBackend) {
    program_.emplace(dir_, audio);
    return *program_;
  }
  // The same on another home folder (one a run inside the test process left).
  RunningProgram& StartTheProgram(const std::string& home, Audio audio = Audio::kTestBackend) {
    program_.emplace(home, dir_.file("program.log"), audio);
    return *program_;
  }
  // The program started on dir_ (program_) gets the case's signal while its start-up is still
  // under way (it stops at its notice that there is no sound device); the test fails fatally
  // unless the program came up to take it. Its close then has until start-up's time is out
  // (CloseTime::kAfterStartUp).
  void StartAndSignalDuringStartUp(const SignalCase& c) {
    RunningProgram& program = StartTheProgram();
    ASSERT_TRUE(program.started());
    ASSERT_TRUE(program.WaitUntilRunning()) << program.Log();
    program.Signal(c.signal);
    if (c.keepSignalling) {
      program.KeepSignallingUntilEnd(c.signal, RunningProgram::CloseTime::kAfterStartUp);
    }
  }
  // A window manager on the test's own display from now until the test's end; false when
  // none could run.
  bool RunAWindowManager() {
    windowManager_.emplace();
    return windowManager_->Running();
  }

  TempDir dir_;
  std::optional<RunningWindowManager> windowManager_;
  std::optional<RunningProgram> program_;
};

}  // namespace kova::test
