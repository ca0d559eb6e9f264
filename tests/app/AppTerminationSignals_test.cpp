// A logout, a shutdown or Ctrl+C ends the real program with its close: the program binary
// runs as a child on a fresh home folder with the test audio devices, gets the signal, and
// must end normally with the stores a close writes in its data folder.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <wx/msgdlg.h>
#include <wx/timer.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "AppTestEnvironment.h"
#include "app/CloseOnSignal.h"
#include "app/MainFunctions.h"
#include "fixtures/SkinnedWindows.h"
#include "fixtures/TempDir.h"
#include "fixtures/WxToolkit.h"
#include "gui/QZGuiCore.h"
#include "platform/DisplayModes.h"
#include "platform/UiHooks.h"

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

// The close and the signals inside one started program, so that a signal can be made to
// arrive at the moment a close is at a given step: the toolkit's main loop gets its turn
// there, as it does in a dialog or while an effect editor closes.
enum class Moment {
  kWhileTheExitQuestionShows,  // the user's close asks; a signal comes before the answer
  kWhileTheToolkitsExitQuestionShows,  // the same with the toolkit's own message box
  kWhileTheUsersCloseSaves,    // the user's close runs; a signal comes in the middle
  kUserClosesWhileASignalsCloseSaves,
  kWhileTwoDialogsNest,  // a modal dialog opened from another one shows
};

struct CloseMix {
  const char* name;
  Moment moment;
  int answer = wxYES;  // the user's answer to the exit question
};

void PrintTo(const CloseMix& c, std::ostream* out) { *out << c.name; }

// Lets the main loop take what has come: the toolkit runs a signal's handler from there.
void MainLoopTurn() { kova::test::Pump(30); }

// The exit question; while it shows a signal may come.
class QuestionHooks : public kova::platform::ScriptedUiHooks {
 public:
  int questions = 0;
  int answer = wxYES;
  bool signalDuringQuestion = false;
  bool toolkitQuestion = false;
  int ShowLabelledMessageBox(const wxString& message, const wxString& caption, long style,
                             wxWindow* parent, const kova::platform::UiButtonLabels&) override {
    ShowMessageBox(message, caption, style, parent);  // recorded
    ++questions;
    if (toolkitQuestion) {
      // The signal comes while the box runs its own loop; only the signal's close ends it.
      wxMessageDialog box(parent, message, caption, style);
      wxTimer signal;
      signal.Bind(wxEVT_TIMER, [](wxTimerEvent&) { raise(SIGTERM); });
      signal.StartOnce(200);
      const int id = box.ShowModal();
      return id == wxID_YES ? wxYES : id == wxID_NO ? wxNO : wxCANCEL;
    }
    if (signalDuringQuestion) {
      raise(SIGTERM);
      MainLoopTurn();
    }
    return answer;
  }
};

int closeRuns = 0;
Moment closeMoment;

// The window's close, counted, with the moment's extra event in its middle.
void CountedClose(int value, int tag, int deck) {
  if (++closeRuns > 1) {
    UninitializeApplication(value, tag, deck);
    return;
  }
  if (closeMoment == Moment::kWhileTheUsersCloseSaves) {
    raise(SIGTERM);
    MainLoopTurn();
  } else if (closeMoment == Moment::kUserClosesWhileASignalsCloseSaves && MainFrame) {
    MainFrame->Close();
    MainLoopTurn();
  }
  UninitializeApplication(value, tag, deck);
}

class CloseOnceScreen : public testing::TestWithParam<CloseMix> {
 protected:
  void SetUp() override {
    if (!kova::test::ToolkitReady()) GTEST_SKIP() << "no display";
    kova::test::PrepareApplicationStart();
    closeRuns = 0;
  }
  void TearDown() override {
    if (IsSkipped()) return;
    kova::app::StopClosingOnTerminationSignals();
    if (MainFrame) kova::test::CloseStartedApplication(hooks_);
  }

  kova::test::AppTestEnvironment env_;
  kova::platform::FakeDisplays display_{kova::platform::DisplayMode{1440, 900, 24, 60}};
  QuestionHooks hooks_;
};

TEST_P(CloseOnceScreen, TheCloseRunsOnce) {
  const CloseMix& c = GetParam();
  // As the program's start does it.
  kova::app::CloseOnTerminationSignals();
  hooks_.QueueDialogAction([](wxDialog*) { return 5101; });  // the first start's add dialog
  ASSERT_TRUE(RunApplicationStart());
  kova::app::TerminationSignalsStartUpFinished();
  MainLoopTurn();
  ASSERT_NE(MainFrame, nullptr);
  wxWindow* window = MainFrame;
  MainFrame->closeAction = &CountedClose;
  closeMoment = c.moment;

  hooks_.answer = c.answer;
  switch (c.moment) {
    case Moment::kWhileTheExitQuestionShows:
      hooks_.signalDuringQuestion = true;
      MainFrame->Close();
      break;
    case Moment::kWhileTheToolkitsExitQuestionShows:
      hooks_.toolkitQuestion = true;
      MainFrame->Close();
      break;
    case Moment::kWhileTheUsersCloseSaves:
      MainFrame->Close();
      break;
    case Moment::kUserClosesWhileASignalsCloseSaves:
      raise(SIGTERM);
      break;
    case Moment::kWhileTwoDialogsNest: {
      // The window owns both; each ends only through the signal's close.
      auto* outer = new wxDialog(MainFrame, wxID_ANY, "outer");
      auto* inner = new wxDialog(outer, wxID_ANY, "inner");
      wxTimer openInner, signal;
      openInner.Bind(wxEVT_TIMER, [inner](wxTimerEvent&) { inner->ShowModal(); });
      signal.Bind(wxEVT_TIMER, [](wxTimerEvent&) { raise(SIGTERM); });
      openInner.StartOnce(100);
      signal.StartOnce(300);
      outer->ShowModal();
      break;
    }
  }
  for (int i = 0; i < 10; ++i) MainLoopTurn();

  EXPECT_EQ(closeRuns, 1);
  EXPECT_EQ(MainFrame, nullptr);
  EXPECT_EQ(wxTopLevelWindows.Find(window), nullptr) << "the window is gone";
  EXPECT_LE(hooks_.questions, 1) << "a close under way asks nothing";
  EXPECT_TRUE(fs::exists(env_.dataFile("Settings/preferences.xml")));
}

INSTANTIATE_TEST_SUITE_P(
    Mixes, CloseOnceScreen,
    testing::Values(CloseMix{"SignalWhileTheExitQuestionShows", Moment::kWhileTheExitQuestionShows},
                    CloseMix{"SignalWhileTheExitQuestionShowsAndTheUserSaysNo",
                             Moment::kWhileTheExitQuestionShows, wxNO},
                    CloseMix{"SignalWhileTheToolkitsExitQuestionShows",
                             Moment::kWhileTheToolkitsExitQuestionShows},
                    CloseMix{"SignalWhileTheUsersCloseSaves", Moment::kWhileTheUsersCloseSaves},
                    CloseMix{"UserCloseWhileASignalsCloseSaves",
                             Moment::kUserClosesWhileASignalsCloseSaves},
                    CloseMix{"SignalWhileTwoDialogsNest", Moment::kWhileTwoDialogsNest}),
    [](const testing::TestParamInfo<CloseMix>& info) { return info.param.name; });

}  // namespace
