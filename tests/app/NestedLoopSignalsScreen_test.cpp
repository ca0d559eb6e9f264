// A termination signal that comes while the program waits in a loop of the toolkit's own (a
// popup menu, a drag, a file chooser, a dialog) still closes it: the loop ends, the close
// saves the stores and the process ends.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <wx/dataobj.h>
#include <wx/filedlg.h>
#include <wx/frame.h>
#include <wx/menu.h>
#include <wx/timer.h>
#include <wx/uiaction.h>
#include <wx/weakref.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "app/CloseOnSignal.h"
#include "app/MainFunctions.h"
#include "app/StartupParts.h"
#include "common/QZActions.h"
#include "fixtures/ChildProgramFixture.h"
#include "fixtures/ChildProgramRig.h"
#include "fixtures/ChildProgramSteps.h"
#include "fixtures/InstallationRig.h"
#include "fixtures/ScriptedUiHooks.h"
#include "fixtures/ServerInput.h"
#include "fixtures/Signals.h"
#include "fixtures/SkinnedWindows.h"
#include "fixtures/StartedProgramFixture.h"
#include "fixtures/TerminationSignalSteps.h"
#include "gui/QZGuiCore.h"
#include "platform/UiHooks.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// The stores only a close writes.
const char* const kClosingStores[] = {"Settings/preferences.xml", "Settings/shortcuts_kb.xml",
                                      "Settings/fx_scanned.xml", "Settings/fx_decka.tfx",
                                      "Database/lists.twx"};

using kova::test::ChildProgramRig;
using kova::test::PollUntil;

using kova::test::Screen;

class NestedLoopSignalsScreen : public kova::test::ChildProgramFixture {
 protected:
  // The user's earlier run's installation and home, which the child starts on.
  kova::test::InstallationRig env_;
};

TEST_F(NestedLoopSignalsScreen, ATermSignalClosesTheProgramWhileThePluginMenuIsOpen) {
  const std::string track = dir_.file("track.wav");
  ASSERT_TRUE(kova::test::WriteWav(track, kova::test::MakeSine(440.0, 2.0)));
  const wxPoint buttonInWindow = kova::test::EarlierRunWithATrack(track, "fx_add", 0);
  ASSERT_NE(buttonInWindow, wxDefaultPosition);
  Screen screen;
  ASSERT_TRUE(screen.ok());
  ChildProgramRig& program = StartTheProgram(env_.home());
  ASSERT_TRUE(program.started());

  // The start tells that there is no sound device here.
  const kova::test::XWindow mainWindow = kova::test::MainWindowPastTheStartNotices(screen, program);
  ASSERT_NE(mainWindow, 0u) << "the main window did not come up alone\n" << program.Log();
  wxPoint button;

  // The user presses the effect-add button: the plug-in menu pops up at the pointer. A click
  // the window took before it was ready is made again, but only after a generous while: a
  // second click while the menu is on its way would close it again. The button is where the
  // window shows now: the window may still take its place.
  ASSERT_TRUE(PollUntil(
      [&] {
        button = screen.Origin(mainWindow) + buttonInWindow;
        screen.Click(button.x, button.y);
        return PollUntil(
            [&] {
              const kova::test::XWindow top = screen.TopAt(button.x + 8, button.y + 8);
              return top != mainWindow && screen.IsPopup(top);
            },
            10s);
      },
      60s))
      << "no menu came up at " << button.x << ", " << button.y << "\n"
      << screen.Describe();

  program.Signal(SIGTERM);
  ASSERT_NO_FATAL_FAILURE(kova::test::ExpectEndedByItsOwnClose(
      program, ChildProgramRig::CloseTime::kBoundFromTheSignal));
  for (const char* name : kClosingStores) {
    EXPECT_TRUE(fs::exists(program.dataFile(name))) << name << "\n" << program.Log();
  }
}

// ---- The other loops, inside one started program --------------------------------------

enum class Loop { kPopupMenu, kFileChooser, kFolderChooser, kDrag };

struct LoopCase {
  const char* name;
  Loop loop;
};

void PrintTo(const LoopCase& c, std::ostream* out) {
  *out << c.name;
}

class NestedLoopInProgramScreen : public kova::test::StartedProgramFixture,
                                  public testing::WithParamInterface<LoopCase> {
 protected:
  void SetUpTheProgram() override {
    kova::test::PrepareApplicationStart();
    kova::test::ForgetRaisedSignals();
    rescue_ = std::make_unique<wxTimer>();
    // Should the loop not end within the close's time, the test ends it (as the user
    // would), so that it fails instead of waiting.
    rescue_->Bind(wxEVT_TIMER, [this](wxTimerEvent&) {
      rescued_ = true;
      // Only the loop's own ending: a close that ran inside it has saved already.
      kova::platform::EndRunningPopupsAndDrags();
      for (wxWindow* window : wxTopLevelWindows) {
        if (auto* dialog = dynamic_cast<wxDialog*>(window); dialog && dialog->IsModal()) {
          dialog->EndModal(wxID_CANCEL);
        }
      }
    });
    signal_ = std::make_unique<wxTimer>();
    signal_->Bind(wxEVT_TIMER, [this](wxTimerEvent&) {
      kova::test::RaiseSignal(SIGTERM);
      rescue_->StartOnce(
          std::chrono::duration_cast<std::chrono::milliseconds>(kova::test::kCloseAfterASignal)
              .count());
    });
  }
  void TearDown() override {
    if (IsSkipped()) return;
    kova::app::StopClosingOnTerminationSignals();
    if (source_) source_->Destroy();
    StartedProgramFixtureWith::TearDown();
  }

  // Runs the loop with the toolkit's own hooks, as the program does; answers whether the main
  // window was still there the moment the toolkit's loop returned.
  bool RunLoop(Loop loop) {
    kova::platform::UiHooks* script = kova::platform::SetUiHooks(nullptr);
    kova::platform::UiHooks& hooks = kova::platform::GetUiHooks();
    const kova::platform::UiButtonLabels labels;
    std::vector<wxString> paths;
    wxString folder;
    wxMenu menu;
    menu.Append(wxID_HIGHEST + 1, "entry");
    // The signal comes while the loop runs.
    if (loop != Loop::kDrag) signal_->StartOnce(500);
    bool windowThere = false;
    switch (loop) {
      case Loop::kPopupMenu:
        hooks.PopupMenu(MainFrame, menu, 10, 10);
        windowThere = MainFrame != nullptr;
        break;
      case Loop::kFileChooser:
        hooks.ChooseFiles(MainFrame, "t", "", "*.*", wxFD_OPEN, labels, paths);
        windowThere = MainFrame != nullptr;
        break;
      case Loop::kFolderChooser:
        hooks.ChooseFolder(MainFrame, "t", "", labels, folder);
        windowThere = MainFrame != nullptr;
        break;
      case Loop::kDrag:
        windowThere = Drag();
        break;
    }
    kova::platform::SetUiHooks(script);
    return windowThere;
  }

  // A drag of a text out of a window of the program's, begun with the real mouse; answers
  // whether the main window was still there when the drag's loop returned. The drag runs in
  // the press's handler, inside this test's own wait: once its loop has returned, the close
  // may run before the wait looks again, as it may after any loop of the program's.
  bool Drag() {
    source_ = new wxFrame(MainFrame, wxID_ANY, "source", wxPoint(200, 200), wxSize(200, 200));
    source_->Show();
    wxFrame* source = source_;
    kova::test::PumpUntil([source] { return source->IsShownOnScreen(); }, 60000);
    source_->Bind(wxEVT_LEFT_DOWN, [this](wxMouseEvent&) {
      wxTextDataObject text("dragged");
      signal_->StartOnce(500);
      kova::platform::GetUiHooks().DoDragDrop(source_, text);
      windowThereAfterTheDrag_ = MainFrame != nullptr;
      dragged_ = true;
    });
    kova::test::RealMove(source_, 50, 50);
    // The release only goes to the server: the loop's end is checked before the toolkit
    // takes anything more.
    wxUIActionSimulator mouse;
    mouse.MouseDown();
    kova::test::PumpUntil([this] { return dragged_; }, 60000);
    mouse.MouseUp();
    EXPECT_TRUE(dragged_);
    return windowThereAfterTheDrag_;
  }

  wxWeakRef<wxFrame> source_;        // goes with the main window
  bool dragged_ = false;             // the drag's loop has returned
  bool windowThereAfterTheDrag_ = false;
  std::unique_ptr<wxTimer> signal_;  // made once the toolkit runs
  std::unique_ptr<wxTimer> rescue_;
  bool rescued_ = false;
};

TEST_P(NestedLoopInProgramScreen, ATermSignalEndsTheLoopAndThenClosesTheProgram) {
  // As the program's start does it.
  kova::app::CloseOnTerminationSignals();
  ASSERT_TRUE(RunApplicationStart());
  kova::app::TerminationSignalsStartUpFinished();
  ASSERT_NE(MainFrame, nullptr);
  kova::test::WaitForTheNextFrame(MainFrame);

  const bool windowThereWhenTheLoopEnded = RunLoop(GetParam().loop);
  rescue_->Stop();
  const bool closedInTime =
      kova::test::PumpUntilClosedAfterTheSignal([] { return MainFrame == nullptr; });

  EXPECT_FALSE(rescued_) << "the signal ended the loop";
  EXPECT_TRUE(windowThereWhenTheLoopEnded) << "the close waits until the loop has returned";
  EXPECT_EQ(MainFrame, nullptr) << "then the program closes";
  EXPECT_TRUE(closedInTime) << "within " << kova::test::kCloseAfterASignal.count()
                            << " s of the signal";
  EXPECT_TRUE(fs::exists(env_.dataFile("Settings/preferences.xml")));
}

INSTANTIATE_TEST_SUITE_P(Loops, NestedLoopInProgramScreen,
                         testing::Values(LoopCase{"PopupMenu", Loop::kPopupMenu},
                                         LoopCase{"FileChooser", Loop::kFileChooser},
                                         LoopCase{"FolderChooser", Loop::kFolderChooser},
                                         LoopCase{"Drag", Loop::kDrag}),
                         [](const testing::TestParamInfo<LoopCase>& info) {
                           return info.param.name;
                         });

}  // namespace
