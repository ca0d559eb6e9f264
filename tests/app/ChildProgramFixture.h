#pragma once
// The fixture every test of the program started as a child process derives from: a folder of
// the test's own for the child's home and log, the child started on it, and, for what only
// shows on a desktop, a window manager on the test's own display. The child is ended at the
// test's end if it still runs. The display server as a user's hands reach the child is
// ChildProgramScreen.h's Screen. Main thread of the test.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "RunningProgram.h"
#include "fixtures/RunningWindowManager.h"
#include "fixtures/TempDir.h"
#include "fixtures/Waits.h"
#include "fixtures/WxToolkit.h"

namespace kova::test {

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
