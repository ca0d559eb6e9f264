// A logout, a shutdown or Ctrl+C ends the real program with its close: the program binary
// runs as a child on a fresh home folder, gets the signal, and must end normally with the
// stores a close writes in its data folder.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <wx/msgdlg.h>
#include <wx/timer.h>

#include <chrono>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "app/CloseOnSignal.h"
#include "app/MainFunctions.h"
#include "fixtures/ChildProgramFixture.h"
#include "fixtures/ChildProgramRig.h"
#include "fixtures/ScriptedUiHooks.h"
#include "fixtures/SkinnedWindows.h"
#include "fixtures/StartedProgramFixture.h"
#include "fixtures/TempDir.h"
#include "fixtures/TerminationSignalSteps.h"
#include "gui/QZGuiCore.h"
#include "platform/UiHooks.h"

// After the toolkit's headers: Xlib's names clash with theirs.
#include <X11/Xatom.h>
#include <X11/Xlib.h>

extern char** environ;

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

using kova::test::Audio;
using kova::test::PollUntil;
using kova::test::ChildProgramRig;
using kova::test::SignalCase;

class TerminationSignalScreen : public kova::test::ChildProgramFixture,
                                public testing::WithParamInterface<SignalCase> {};

TEST_P(TerminationSignalScreen, TheProgramClosesAsItsWindowDoesAndSavesItsStores) {
  ASSERT_NO_FATAL_FAILURE(StartAndSignalDuringStartUp(GetParam()));
  ChildProgramRig& program = *program_;
  ASSERT_NO_FATAL_FAILURE(
      ExpectEndedByItsOwnClose(program, ChildProgramRig::CloseTime::kAfterStartUp));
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

// Debian's dpf-plugins-vst (scripts/install-deps.sh installs it). Its editor draws on an X
// connection and threads of its own, and closing it makes the host settle the editor
// window's events in the middle of the close.
const char kDpfPlugin[] = "/usr/lib/vst/3BandEQ-vst.so";
const char kDpfPluginTitle[] = "3 Band EQ";

bool Installed(const char* path) { return fs::exists(path); }

// A user's data folder: deck A's chain holds the plug-in with its editor open, and the main
// list has a line, so start-up asks nothing and ends in the main loop.
void WriteUsersStores(const kova::test::TempDir& dir) {
  const std::string data = "home/Documents/KOVA-SOR/";
  const std::string plugin = kDpfPlugin;
  dir.write(data + "Settings/fx_scanned.xml",
            "<?xml version=\"1.0\" encoding=\"UTF-8\" ?>\n<exteffects>\n"
            "<exteffect type=\"110\" subType=\"0\" componentId=\"-1\" name=\"3 Band EQ\" "
            "filename=\"" + plugin + "\" />\n</exteffects>\n");
  dir.write(data + "Settings/fx_decka.tfx",
            "<?xml version=\"1.0\" encoding=\"UTF-8\" ?>\n<effects version=\"100\">\n"
            "<effect id=\"0\" enabled=\"yes\" drywetmix=\"1000\" editorvisible=\"yes\" "
            "x=\"40\" y=\"40\" type=\"110\" componentid=\"-1\" name=\"3 Band EQ\" "
            "filename=\"" + plugin + "\" >\n<param id=\"3\" val=\"250\" />\n</effect>\n"
            "</effects>\n");
  dir.write(data + "Database/lists.twx",
            "<?xml version=\"1.0\"?>\n<lists version=\"100\">\n"
            "<list name=\"Music\" type=\"1\" />\n</lists>\n");
  dir.write(data + "Database/Music.twl", "<?xml version=\"1.0\"?>\n<list><song titl=\"One\" /></list>\n");
}

// A top-level window of process `pid` with the title `title` is on the display.
bool ShowsWindow(pid_t pid, const char* title) {
  static Display* display = XOpenDisplay(nullptr);
  if (!display) return false;
  const Atom pidAtom = XInternAtom(display, "_NET_WM_PID", True);
  if (pidAtom == 0) return false;
  Window root = 0, parent = 0;
  Window* children = nullptr;
  unsigned count = 0;
  if (!XQueryTree(display, DefaultRootWindow(display), &root, &parent, &children, &count)) {
    return false;
  }
  bool found = false;
  for (unsigned i = 0; i < count && !found; ++i) {
    XWindowAttributes attributes;
    if (!XGetWindowAttributes(display, children[i], &attributes) ||
        attributes.map_state != IsViewable) {
      continue;
    }
    char* name = nullptr;
    const bool named = XFetchName(display, children[i], &name) && name;
    const bool titled = named && std::strcmp(name, title) == 0;
    if (name) XFree(name);
    if (!titled) continue;
    Atom type = 0;
    int format = 0;
    unsigned long items = 0, after = 0;
    unsigned char* value = nullptr;
    if (XGetWindowProperty(display, children[i], pidAtom, 0, 1, False, XA_CARDINAL, &type,
                           &format, &items, &after, &value) == Success &&
        value && items == 1 && format == 32) {
      found = static_cast<pid_t>(*reinterpret_cast<unsigned long*>(value)) == pid;
    }
    if (value) XFree(value);
  }
  if (children) XFree(children);
  return found;
}

// The program ended on its own with status 0 and with the stores its close writes, the
// plug-in's chain among them.
void ExpectClosedWithItsStores(
    ChildProgramRig& program, const std::string& what,
    ChildProgramRig::CloseTime time = ChildProgramRig::CloseTime::kBoundFromTheSignal) {
  ASSERT_NO_FATAL_FAILURE(ExpectEndedByItsOwnClose(program, time, what));
  for (const char* name :
       {"Settings/preferences.xml", "Settings/shortcuts_kb.xml", "Settings/fx_master.tfx"}) {
    EXPECT_TRUE(fs::exists(program.dataFile(name))) << what << ": " << name;
  }
  const std::string chain = kova::test::ReadFileBytes(program.dataFile("Settings/fx_decka.tfx"));
  EXPECT_NE(chain.find(kDpfPlugin), std::string::npos) << what << ": " << chain;
}

struct PluginSignalCase {
  const char* name;
  int signal;
};

void PrintTo(const PluginSignalCase& c, std::ostream* out) { *out << c.name; }

class PluginChainSignalScreen : public kova::test::ChildProgramFixture,
                                public testing::WithParamInterface<PluginSignalCase> {};

// The plug-in's editor goes with the close; the close then ends the main loop although no
// input follows it. Whether anything else wakes the loop by chance varies from run to run,
// so several programs run, side by side.
TEST_P(PluginChainSignalScreen, TheProgramClosesWithADpfPluginEditorOpen) {
  if (!Installed(kDpfPlugin)) GTEST_SKIP() << kDpfPlugin << " missing (dpf-plugins-vst)";
  constexpr int kRuns = 4;
  std::vector<std::unique_ptr<kova::test::TempDir>> dirs;
  std::vector<std::unique_ptr<ChildProgramRig>> programs;
  for (int run = 0; run < kRuns; ++run) {
    dirs.push_back(std::make_unique<kova::test::TempDir>());
    WriteUsersStores(*dirs.back());
    programs.push_back(std::make_unique<ChildProgramRig>(*dirs.back(), Audio::kNullOutput));
    ASSERT_TRUE(programs.back()->started());
  }
  // Each gets the signal once its plug-in's editor shows: start-up has loaded the chains.
  std::vector<bool> signalled(kRuns, false);
  ASSERT_TRUE(PollUntil([&] {
    bool all = true;
    for (int run = 0; run < kRuns; ++run) {
      ChildProgramRig& program = *programs[run];
      if (!signalled[run] && (program.Ended() || ShowsWindow(program.pid(), kDpfPluginTitle))) {
        program.Signal(GetParam().signal);
        signalled[run] = true;
      }
      all = all && signalled[run];
    }
    return all;
  })) << "an editor never showed\n" << programs.front()->Log();
  for (int run = 0; run < kRuns; ++run) {
    // The editor shows while start-up loads the chains.
    ExpectClosedWithItsStores(*programs[run], "run " + std::to_string(run),
                              ChildProgramRig::CloseTime::kAfterStartUp);
  }
}

INSTANTIATE_TEST_SUITE_P(Signals, PluginChainSignalScreen,
                         testing::Values(PluginSignalCase{"Term", SIGTERM},
                                         PluginSignalCase{"Interrupt", SIGINT}),
                         [](const testing::TestParamInfo<PluginSignalCase>& info) {
                           return info.param.name;
                         });

// A signal that comes while the program is still loading the toolkit, opening the display or
// starting up is held, and the close runs once start-up is over, the plug-in's editor open.
// Before its first own instruction the system's default ends any process; the earliest
// moment is the one the program has its handlers from.
enum class Since { kHandlersTaken, kDisplayOpening };

class EarlySignalScreen : public kova::test::ChildProgramFixture {};

TEST_F(EarlySignalScreen, ASignalRightAfterTheProgramBeginsClosesItAsLaterOnesDo) {
  if (!Installed(kDpfPlugin)) GTEST_SKIP() << kDpfPlugin << " missing (dpf-plugins-vst)";
  struct Moment {
    int signal;
    Since since;
    std::chrono::milliseconds after;
  };
  const std::vector<Moment> moments = {{SIGTERM, Since::kHandlersTaken, 0ms},
                                       {SIGINT, Since::kDisplayOpening, 0ms},
                                       {SIGHUP, Since::kDisplayOpening, 0ms},
                                       {SIGTERM, Since::kDisplayOpening, 50ms},
                                       {SIGINT, Since::kDisplayOpening, 300ms}};
  std::vector<std::unique_ptr<kova::test::TempDir>> dirs;
  std::vector<std::unique_ptr<ChildProgramRig>> programs;
  for (const Moment& moment : moments) {
    dirs.push_back(std::make_unique<kova::test::TempDir>());
    WriteUsersStores(*dirs.back());
    programs.push_back(std::make_unique<ChildProgramRig>(*dirs.back(), Audio::kNullOutput));
    ChildProgramRig& program = *programs.back();
    ASSERT_TRUE(program.started());
    ASSERT_TRUE(PollUntil([&] {
      return program.Ended() || (moment.since == Since::kHandlersTaken
                                     ? program.TakesTerminationSignals()
                                     : program.ConnectedToTheDisplay());
    })) << program.Log();
    std::this_thread::sleep_for(moment.after);
    program.Signal(moment.signal);
  }
  for (size_t i = 0; i < moments.size(); ++i) {
    const Moment& moment = moments[i];
    ExpectClosedWithItsStores(
        *programs[i],
        std::string(strsignal(moment.signal)) + " " + std::to_string(moment.after.count()) +
            " ms after " + (moment.since == Since::kHandlersTaken ? "the handlers" : "the display"),
        ChildProgramRig::CloseTime::kAfterStartUp);
  }
}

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
class QuestionHooks : public kova::test::ScriptedUiHooks {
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
      signal.Bind(wxEVT_TIMER, [](wxTimerEvent&) { kova::test::RaiseSignal(SIGTERM); });
      signal.StartOnce(200);
      const int id = box.ShowModal();
      return id == wxID_YES ? wxYES : id == wxID_NO ? wxNO : wxCANCEL;
    }
    if (signalDuringQuestion) {
      kova::test::RaiseSignal(SIGTERM);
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
    kova::test::RaiseSignal(SIGTERM);
    MainLoopTurn();
  } else if (closeMoment == Moment::kUserClosesWhileASignalsCloseSaves && MainFrame) {
    MainFrame->Close();
    MainLoopTurn();
  }
  UninitializeApplication(value, tag, deck);
}

class CloseOnceScreen : public kova::test::StartedProgramFixtureWith<QuestionHooks>,
                        public testing::WithParamInterface<CloseMix> {
 protected:
  void SetUpTheProgram() override {
    kova::test::PrepareApplicationStart();
    kova::test::ForgetRaisedSignals();
    closeRuns = 0;
  }
  void TearDown() override {
    if (IsSkipped()) return;
    kova::app::StopClosingOnTerminationSignals();
    StartedProgramFixtureWith::TearDown();
  }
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
      kova::test::RaiseSignal(SIGTERM);
      break;
    case Moment::kWhileTwoDialogsNest: {
      // The window owns both; each ends only through the signal's close.
      auto* outer = new wxDialog(MainFrame, wxID_ANY, "outer");
      auto* inner = new wxDialog(outer, wxID_ANY, "inner");
      wxTimer openInner, signal;
      openInner.Bind(wxEVT_TIMER, [inner](wxTimerEvent&) { inner->ShowModal(); });
      signal.Bind(wxEVT_TIMER, [](wxTimerEvent&) { kova::test::RaiseSignal(SIGTERM); });
      openInner.StartOnce(100);
      signal.StartOnce(300);
      outer->ShowModal();
      break;
    }
  }
  EXPECT_TRUE(kova::test::PumpUntilClosedAfterTheSignal([window] {
    return wxTopLevelWindows.Find(window) == nullptr;
  })) << "the window did not go within "
      << kova::test::kCloseAfterASignal.count() << " s of the signal";
  // A second close would come from the turns after the first.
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
