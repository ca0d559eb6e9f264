#pragma once
// The fixture every test of the program started in the test process derives from: a fresh
// user and installation, a script that answers every dialog, the display the program is told
// of, and the program closed at the test's end if it still runs. Main thread of the test.
//
// A test file puts its own steps around the start into SetUpTheProgram (its files before
// StartTheProgram(), its own waits after); without one, each test starts the program itself.
// What must change in the process before the fixture's environment is made (TMPDIR, for the
// folders a death test's child leaves) is a class the test's fixture derives from before this
// one: bases are made in their order, before any member, and a virtual step of the fixture
// could run only after its members, the environment among them, were made.
#include <gtest/gtest.h>

#include <optional>

#include "AppTestEnvironment.h"
#include "StartedProgramSteps.h"
#include "app/MainFunctions.h"
#include "fixtures/RunningWindowManager.h"
#include "fixtures/ScriptedUiHooks.h"
#include "fixtures/Waits.h"
#include "fixtures/WxToolkit.h"
#include "platform/DisplayModes.h"
#include "platform/UiHooks.h"

namespace kova::test {

// The display the started program is told of unless a test names another: the test screen's.
inline kova::platform::DisplayMode TestScreenMode() {
  return kova::platform::DisplayMode{1440, 900, 24, 60};
}

// No script at all while the test runs: every dialog, chooser and question of the program's
// is the toolkit's own, for a test whose hands (through the display server) answer them. Only
// the close is scripted, as every started program's is.
class ToolkitDialogs {};
inline void CloseStartedApplication(ToolkitDialogs&) {
  ScriptedUiHooks closing;
  CloseStartedApplication(closing);
}

// Hooks is the script that answers the program's dialogs: ScriptedUiHooks, or one of its
// kinds that lets some real thing show (a popup menu, a drag), or ToolkitDialogs.
template <typename Hooks>
class StartedProgramFixtureWith : public testing::Test {
 protected:
  void SetUp() override {
    KOVA_REQUIRE_DISPLAY();
    SetUpTheProgram();
  }
  void TearDown() override {
    CloseTheProgram();
    // The sound thread runs on through the close, as a sound card's does.
    soundCard_.reset();
    windowManager_.reset();
    display_.reset();
  }

  // The test file's own steps around the start, once the display has proved usable; a fatal
  // failure here ends the test before its body.
  virtual void SetUpTheProgram() {}

  // Tells the program of a display of mode instead (before it starts).
  void UseDisplay(const kova::platform::DisplayMode& mode) {
    display_.reset();  // the display before goes back first
    display_.emplace(mode);
  }
  // Starts the program with its own wiring and waits until its main window shows and stays in
  // one place; false when it did not come.
  bool StartTheProgram() { return StartProgramUntilItsWindowShows(); }
  bool StartTheProgram(const kova::platform::DisplayMode& mode) {
    UseDisplay(mode);
    return StartTheProgram();
  }
  // A window manager on the test's own display from now until the test's end, for what only
  // shows on a desktop; false when none could run.
  bool RunAWindowManager() {
    windowManager_.emplace();
    return windowManager_->Running();
  }
  // The started program's sound device run at a sound card's pace from now until the test's
  // end (after StartTheProgram, which installs it), so that decks play; false when the device
  // is not the test's.
  bool RunASoundCard() {
    soundCard_.emplace();
    return soundCard_->running();
  }
  // Closes the started program as a user does (yes to its exit question); nothing when it
  // does not run.
  void CloseTheProgram() {
    if (MainFrame) CloseStartedApplication(hooks_);
  }

  AppTestEnvironment env_;
  Hooks hooks_;
  std::optional<kova::platform::FakeDisplays> display_{std::in_place, TestScreenMode()};
  std::optional<RunningWindowManager> windowManager_;
  std::optional<PacedSoundCard> soundCard_;
};

using StartedProgramFixture = StartedProgramFixtureWith<ScriptedUiHooks>;

}  // namespace kova::test
