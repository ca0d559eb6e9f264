// The plug-in menu's scan in the started program: VST_PATH names a folder of plug-ins (a good
// one, one that crashes while it is made, one that hangs, one whose channels the host
// refuses), the skin's effect-add button is pressed through the display server, "Scan for
// plug-ins" is chosen from the menu the toolkit really pops up with the keyboard, the warning
// is agreed to, and the scan's window shows its progress while the display runs on; the good
// plug-in is then in the menu, in "fx_scanned.xml" and can be added to the deck. The scan's
// Cancel button and a termination signal end it at once, the search of a vast folder tree
// included, and so they do while the scan's worker is stuck in the system.
#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <poll.h>
#include <signal.h>
#include <sys/types.h>
#include <time.h>
#include <sys/inotify.h>
#include <unistd.h>
#include <wx/button.h>
#include <wx/dialog.h>
#include <wx/eventfilter.h>
#include <wx/stattext.h>
#include <wx/timer.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <mutex>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "app/CloseOnSignal.h"
#include "app/MainFunctions.h"
#include "app/PluginScan.h"
#include "common/QZActions.h"
#include "common/QZLanguages.h"
#include "common/QZPointerList.h"
#include "dsp/CEffect.h"
#include "dsp/QZMixerChannel.h"
#include "fixtures/CloseBoxSteps.h"
#include "fixtures/HostedEffectRig.h"
#include "fixtures/PluginMenuSteps.h"
#include "fixtures/ProbeEndHeld.h"
#include "fixtures/ScopedEnv.h"
#include "fixtures/SkinnedWindows.h"
#include "fixtures/StartedProgramFixture.h"
#include "fixtures/TempDir.h"
#include "fixtures/Waits.h"
#include "gui/QZCustomControl.h"
#include "gui/QZGuiCore.h"
#include "platform/UiHooks.h"

namespace {

using kova::test::DeckAChain;
using kova::test::RealPopupHooks;

namespace fs = std::filesystem;

// The time a probe has to answer before the scan's worker kills it (README).
constexpr std::chrono::seconds kProbeDeadline{15};

// The time since the system started, on the clock the system dates a process's start by.
std::chrono::nanoseconds SinceBoot() {
  timespec now{};
  clock_gettime(CLOCK_BOOTTIME, &now);
  return std::chrono::seconds(now.tv_sec) + std::chrono::nanoseconds(now.tv_nsec);
}

// When the system started the process, on SinceBoot's clock; nullopt once it is gone.
std::optional<std::chrono::nanoseconds> StartOf(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  const std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
  const size_t name = text.rfind(')');
  if (name == std::string::npos) return std::nullopt;
  // The fields after the name, from the third (the state) on; the start is the 22nd, in ticks.
  std::istringstream fields(text.substr(name + 1));
  std::string skipped;
  for (int field = 3; field < 22; ++field) fields >> skipped;
  unsigned long long ticks = 0;
  if (!(fields >> ticks)) return std::nullopt;
  const long perSecond = sysconf(_SC_CLK_TCK);
  if (perSecond <= 0) return std::nullopt;
  return std::chrono::nanoseconds(
      static_cast<long long>(ticks * 1000000000ULL / static_cast<unsigned long long>(perSecond)));
}

// The probe that tries the hanging plug-in, seen while it runs. The scan's end (its Cancel, a
// close) cancels the worker and leaves it to kill and reap the probe by itself a moment later:
// the wait for that is a state's, and only a probe that went well before the deadline it had
// from its start was ended by the cancel, not by the worker giving up on it.
class HangingProbe {
 public:
  explicit HangingProbe(const std::string& plugin) {
    if (!kova::test::PollUntil([&] { return (pid_ = kova::test::ProbeOf(plugin)) > 0; })) return;
    start_ = StartOf(pid_);
  }
  bool seen() const { return pid_ > 0 && start_.has_value(); }

  testing::AssertionResult EndedByTheCancel() const {
    if (!seen()) return testing::AssertionFailure() << "no probe was seen";
    if (!kova::test::PollUntil([&] { return !kova::test::StillAChild(pid_); })) {
      return testing::AssertionFailure() << "the probe is still a child of the program";
    }
    const auto lived = SinceBoot() - *start_;
    // The worker reckons the deadline from just before the probe starts; a second more is far
    // beyond the time a start takes.
    if (lived >= kProbeDeadline - std::chrono::seconds(1)) {
      return testing::AssertionFailure()
             << "the probe went only after "
             << std::chrono::duration_cast<std::chrono::milliseconds>(lived).count()
             << " ms, as its deadline ends it";
    }
    return testing::AssertionSuccess();
  }

 private:
  pid_t pid_ = 0;
  std::optional<std::chrono::nanoseconds> start_;
};

// Counts how often the folder is opened to read its entries, by anyone, while it lives. A
// thread of its own takes the system's notes as they come, so that none is dropped however
// many there are; Opens() takes those still waiting first.
class FolderOpens {
 public:
  explicit FolderOpens(const std::string& folder)
      : fd_(inotify_init1(IN_NONBLOCK | IN_CLOEXEC)),
        watch_(fd_ >= 0 ? inotify_add_watch(fd_, folder.c_str(), IN_OPEN | IN_ONLYDIR) : -1),
        reader_([this] {
          while (!stop_.load()) {
            pollfd wait{fd_, POLLIN, 0};
            poll(&wait, 1, 50);
            Take();
          }
        }) {}
  ~FolderOpens() {
    stop_.store(true);
    reader_.join();
    if (fd_ >= 0) close(fd_);
  }
  FolderOpens(const FolderOpens&) = delete;
  FolderOpens& operator=(const FolderOpens&) = delete;

  bool watching() const { return watch_ >= 0; }
  int Opens() {
    Take();
    const std::lock_guard<std::mutex> hold(lock_);
    return opens_;
  }

 private:
  void Take() {
    const std::lock_guard<std::mutex> hold(lock_);
    alignas(inotify_event) char notes[16384];
    for (ssize_t got; (got = read(fd_, notes, sizeof notes)) > 0;) {
      for (ssize_t at = 0; at < got;) {
        const auto* note = reinterpret_cast<const inotify_event*>(notes + at);
        // The folder itself (no name), not an entry of it.
        if (note->wd == watch_ && note->len == 0 && (note->mask & IN_OPEN)) ++opens_;
        at += static_cast<ssize_t>(sizeof(inotify_event) + note->len);
      }
    }
  }

  const int fd_;
  const int watch_;
  std::mutex lock_;
  int opens_ = 0;
  std::atomic<bool> stop_{false};
  std::thread reader_;  // last: it starts once everything it uses is there
};

// Counts the display passes the main window is handed, as long as it lives.
class DisplayPasses : public wxEventFilter {
 public:
  DisplayPasses() { wxEvtHandler::AddFilter(this); }
  ~DisplayPasses() override { wxEvtHandler::RemoveFilter(this); }
  int FilterEvent(wxEvent& event) override {
    if (event.GetEventType() == wxEVT_MENU && event.GetId() == kQZCommandDisplayTick) ++count;
    return Event_Skip;
  }
  int count = 0;
};

// While the system holds the end of the probe that the scan's worker has killed, the worker
// is stuck in its wait for that end, which no cancel shortens.
class StuckScanWorker {
 public:
  explicit StuckScanWorker(const std::string& hangingPlugin) {
    pid_t found = 0;
    if (!kova::test::PollUntil([&] { return (found = kova::test::ProbeOf(hangingPlugin)) > 0; })) {
      return;
    }
    probe_ = found;
    // Far beyond the time a close has: a program that waits for its worker is held until then.
    held_.emplace(probe_, std::chrono::seconds(60));
  }
  bool started() const { return probe_ > 0; }
  bool attached() const { return held_ && held_->Attached(); }
  // The worker has killed its probe and still waits for the end the system holds.
  bool Stuck() const {
    return held_ && held_->Holding() && kova::test::ProcessState(probe_) == 'Z' &&
           kova::test::StillAChild(probe_);
  }
  // The system lets the worker have the probe's end: the worker reaps it.
  bool LetGoAndSeeTheProbeReaped() {
    if (held_) held_->LetGo();
    return kova::test::PollUntil([&] { return !kova::test::StillAChild(probe_); });
  }

 private:
  pid_t probe_ = 0;
  std::optional<kova::test::ProbeEndHeld> held_;
};

class PluginScanScreen : public kova::test::StartedProgramFixtureWith<RealPopupHooks> {
 protected:
  void SetUpTheProgram() override {
    vstPath_.emplace("VST_PATH", (plugins_.path() + ":" + plugins_.file("missing")).c_str());
    fs::create_directories(env_.dataFile("Settings"));
    std::ofstream(env_.dataFile("Settings/fx_scanned.xml"))
        << "<?xml version=\"1.0\" encoding=\"UTF-8\" ?>\n<exteffects>\n</exteffects>\n";
  }
  void TearDown() override {
    if (closesOnSignals_) kova::app::StopClosingOnTerminationSignals();
    StartedProgramFixtureWith::TearDown();
    // The program's state is gone: a worker let go now touches none of it.
    if (stuckPastTheClose_) {
      EXPECT_TRUE(stuckPastTheClose_->LetGoAndSeeTheProbeReaped());
    }
    vstPath_.reset();
  }

  std::string AddPlugin(const std::string& variant, const std::string& name) {
    const std::string target = plugins_.file(name);
    fs::create_directories(fs::path(target).parent_path());
    fs::copy_file(kova::test::TestFxPath(variant), target);
    return target;
  }

  // The warning agreed to and the scan's window up.
  void StartScanFromTheMenu() {
    hooks_.QueueAnswer(wxYES);
    ChooseFromDeckAMenu(1, [] { return PluginScanWindow() != nullptr; });
    ASSERT_NE(PluginScanWindow(), nullptr) << "no scan window came";
    ASSERT_TRUE(kova::test::PumpUntil([] {
      return PluginScanWindow() && PluginScanWindow()->IsShownOnScreen();
    }, 60000));
  }

  // The program started as its start does it, closing on termination signals, and a scan
  // from the menu trying the plug-in file hanging.
  void StartClosingOnSignalsAndScanUntilTrying(const std::string& hanging) {
    ASSERT_TRUE(StartTheProgram());
    kova::app::CloseOnTerminationSignals();
    closesOnSignals_ = true;
    kova::app::TerminationSignalsStartUpFinished();
    ASSERT_NO_FATAL_FAILURE(StartScanFromTheMenu());
    ASSERT_TRUE(WaitUntilTrying(hanging)) << ScanWindowText();
  }

  // What the scan's window says it does now; empty once no scan runs.
  static wxString ScanWindowText() {
    wxString text;
    if (wxDialog* window = PluginScanWindow()) {
      for (wxWindow* child : window->GetChildren()) {
        if (auto* label = dynamic_cast<wxStaticText*>(child)) text += label->GetLabel() + "\n";
      }
    }
    return text;
  }

  // Waits until the scan's window tells that the plug-in at file is being tried.
  static bool WaitUntilTrying(const std::string& file) {
    return kova::test::PumpUntil([&] { return ScanWindowText().Contains(file); }, 60000);
  }

  static void ChooseFromDeckAMenu(int downs, const std::function<bool()>& done) {
    ASSERT_NE(kova::test::Control<QZCustomControl>("fx_add", 0), nullptr);
    kova::test::ChooseFromDeckAMenu(downs, done);
  }

  static void PressCancel() {
    auto* cancel = dynamic_cast<wxButton*>(PluginScanWindow()->FindWindow(wxID_CANCEL));
    ASSERT_NE(cancel, nullptr);
    kova::test::RealClick(cancel, cancel->GetClientSize().x / 2, cancel->GetClientSize().y / 2);
  }

  std::vector<wxString> MessagesContaining(const wxString& text) const {
    std::vector<wxString> found;
    for (const auto& call : hooks_.MessageBoxCalls()) {
      if (call.message.Contains(text)) found.push_back(call.message);
    }
    return found;
  }

  kova::test::TempDir plugins_;
  std::optional<kova::test::ScopedEnv> vstPath_;
  bool closesOnSignals_ = false;
  // A scan's worker left stuck until the program has closed and its state is freed.
  std::optional<StuckScanWorker> stuckPastTheClose_;
};

TEST_F(PluginScanScreen, ScanningFromTheMenuListsTheGoodPluginsOfVstPathAndSkipsACrashingOne) {
  // The good one as some distributions install it: a bare library inside a ".vst" folder.
  const std::string good = AddPlugin("gain", "b-level.vst/b-level.so");
  const std::string crashing = AddPlugin("crashing_entry", "a-crash.so");
  const std::string hanging = AddPlugin("hanging_entry", "a-hang.so");
  const std::string refused = AddPlugin("in2_out1", "c-half.so");
  ASSERT_TRUE(StartTheProgram());
  kova::test::WaitUntilTheMainWindowStaysPut();
  const wxString found = GetTextByName("txt_scan_external_plugins_found");
  DisplayPasses passes;

  StartScanFromTheMenu();
  // While the hanging plug-in holds its probe, the display runs on and the window says which
  // plug-in is being tried.
  ASSERT_TRUE(WaitUntilTrying(hanging)) << ScanWindowText();
  const int passesBefore = passes.count;
  EXPECT_TRUE(kova::test::PumpUntil(
      [&] { return passes.count >= passesBefore + 10 || !ScanWindowText().Contains(hanging); },
      60000));
  EXPECT_TRUE(ScanWindowText().Contains(hanging)) << "the probe is still waiting";
  EXPECT_GE(passes.count, passesBefore + 10) << "display passes during the scan";
  EXPECT_TRUE(MessagesContaining(found).empty());

  // The hanging probe is given up at its deadline and the scan ends with its message.
  ASSERT_TRUE(kova::test::PumpUntil([&] { return !MessagesContaining(found).empty(); }, 120000));
  EXPECT_EQ(PluginScanWindow(), nullptr);

  ASSERT_NE(MainFrame, nullptr) << "the crashing plug-in took only its probe down";
  EXPECT_EQ(MessagesContaining(GetTextByName("txt_scan_external_plugins_warn_crash")).size(), 1u);
  EXPECT_EQ(MessagesContaining(found), std::vector<wxString>{found + " 1"});
  const std::string list = kova::test::ReadFileBytes(env_.dataFile("Settings/fx_scanned.xml"));
  EXPECT_NE(list.find("name=\"TestFx Gain\" filename=\"" + good + "\""), std::string::npos) << list;
  EXPECT_EQ(list.find(crashing), std::string::npos) << list;
  EXPECT_EQ(list.find(hanging), std::string::npos) << list;
  EXPECT_EQ(list.find(refused), std::string::npos) << list;

  // The rebuilt menu offers the plug-in under the scan entry, and choosing it adds it.
  ChooseFromDeckAMenu(2, [] { return !DeckAChain().empty(); });
  const auto menus = hooks_.PopupMenuCalls();
  ASSERT_EQ(menus.size(), 2u);
  EXPECT_EQ(menus[0].ids, std::vector<int>{1501}) << "the empty list offered only the scan";
  EXPECT_EQ(menus[1].ids, (std::vector<int>{1501, 1550}));
  EXPECT_EQ(menus[1].labels,
            (std::vector<wxString>{GetTextByName("txt_scan_external_plugins"), "TestFx Gain"}));
  EXPECT_EQ(DeckAChain(), std::vector<wxString>{"TestFx Gain"});
}

TEST_F(PluginScanScreen, DecliningTheWarningScansNothing) {
  AddPlugin("gain", "level.so");
  ASSERT_TRUE(StartTheProgram());
  kova::test::WaitUntilTheMainWindowStaysPut();
  const std::string before = kova::test::ReadFileBytes(env_.dataFile("Settings/fx_scanned.xml"));
  const wxString warning = GetTextByName("txt_scan_external_plugins_warn_crash");

  hooks_.QueueAnswer(wxNO);
  // The answer ends the menu's handler: once the warning is on record, all it did is done.
  ChooseFromDeckAMenu(1, [&] { return !MessagesContaining(warning).empty(); });

  EXPECT_EQ(MessagesContaining(warning).size(), 1u);
  EXPECT_TRUE(MessagesContaining(GetTextByName("txt_scan_external_plugins_found")).empty());
  EXPECT_EQ(kova::test::ReadFileBytes(env_.dataFile("Settings/fx_scanned.xml")), before);
}

TEST_F(PluginScanScreen, TheScansCancelButtonEndsItAtOnceWithNothingListed) {
  const std::string hanging = AddPlugin("hanging_entry", "a-hang.so");
  AddPlugin("gain", "b-level.so");
  ASSERT_TRUE(StartTheProgram());
  const std::string before = kova::test::ReadFileBytes(env_.dataFile("Settings/fx_scanned.xml"));
  const size_t entriesBefore = fxMenu->GetMenuItemCount();

  StartScanFromTheMenu();
  ASSERT_TRUE(WaitUntilTrying(hanging)) << ScanWindowText();
  const HangingProbe probe(hanging);
  ASSERT_TRUE(probe.seen());
  auto* cancel = dynamic_cast<wxButton*>(PluginScanWindow()->FindWindow(wxID_CANCEL));
  ASSERT_NE(cancel, nullptr);
  EXPECT_EQ(cancel->GetLabel(), GetTextByName("txt_cancel"));
  kova::test::RealClick(cancel, cancel->GetClientSize().x / 2, cancel->GetClientSize().y / 2);
  ASSERT_TRUE(kova::test::PumpUntil([] { return PluginScanWindow() == nullptr; }, 60000));

  // Were the cancel not taken, the probe's deadline would end the scan with its message.
  EXPECT_TRUE(MessagesContaining(GetTextByName("txt_scan_external_plugins_found")).empty());
  EXPECT_TRUE(probe.EndedByTheCancel()) << "the hanging plug-in's probe";
  EXPECT_EQ(kova::test::ReadFileBytes(env_.dataFile("Settings/fx_scanned.xml")), before);
  EXPECT_EQ(fxMenu->GetMenuItemCount(), entriesBefore);
}

TEST_F(PluginScanScreen, TheScansCancelButtonEndsASearchOfAVastFolderTreeAtOnce) {
  // A tree of 585 folders, named so many times on VST_PATH that searching them all takes
  // minutes on any machine: the search is under way long after the Cancel button is pressed.
  const std::string tree = plugins_.file("tree");
  for (const char* a : {"0", "1", "2", "3", "4", "5", "6", "7"}) {
    for (const char* b : {"0", "1", "2", "3", "4", "5", "6", "7"}) {
      for (const char* c : {"0", "1", "2", "3", "4", "5", "6", "7"}) {
        fs::create_directories(tree + "/" + a + "/" + b + "/" + c);
      }
    }
  }
  constexpr int kSearches = 1500;
  std::string path = tree;
  for (int n = 1; n < kSearches; ++n) path += ":" + tree;
  vstPath_.reset();
  vstPath_.emplace("VST_PATH", path.c_str());
  FolderOpens searches(tree);
  ASSERT_TRUE(searches.watching());
  ASSERT_TRUE(kova::test::StartProgramUntilItsWindowShows());
  const size_t entriesBefore = fxMenu->GetMenuItemCount();

  StartScanFromTheMenu();
  ASSERT_TRUE(kova::test::PumpUntil([&] { return searches.Opens() >= 2; }, 60000))
      << "the search did not begin";
  EXPECT_TRUE(ScanWindowText().Contains(GetTextByName("txt_scan_external_plugins_searching")))
      << ScanWindowText();
  auto* cancel = dynamic_cast<wxButton*>(PluginScanWindow()->FindWindow(wxID_CANCEL));
  ASSERT_NE(cancel, nullptr);
  kova::test::RealClick(cancel, cancel->GetClientSize().x / 2, cancel->GetClientSize().y / 2);
  ASSERT_TRUE(kova::test::PumpUntil([] { return PluginScanWindow() == nullptr; }, 60000));

  const int searchedUntilTheCancel = searches.Opens();
  EXPECT_LT(searchedUntilTheCancel, kSearches) << "the search ran to its end after the cancel";
  // The worker ends by itself: while the display goes on, no folder is opened any more but the
  // one the worker may have been about to open as the cancel came (it looks at the cancel
  // before each entry, not between that look and the open).
  DisplayPasses passes;
  ASSERT_TRUE(kova::test::PumpUntil([&] { return passes.count >= 10; }, 60000));
  EXPECT_LE(searches.Opens(), searchedUntilTheCancel + 1) << "the search goes on behind the window";
  EXPECT_TRUE(MessagesContaining(GetTextByName("txt_scan_external_plugins_found")).empty());
  EXPECT_EQ(fxMenu->GetMenuItemCount(), entriesBefore);
}

TEST_F(PluginScanScreen, ATerminationSignalDuringTheScanClosesTheProgramAtOnce) {
  const std::string hanging = AddPlugin("hanging_entry", "a-hang.so");
  ASSERT_NO_FATAL_FAILURE(StartClosingOnSignalsAndScanUntilTrying(hanging));
  const HangingProbe probe(hanging);
  ASSERT_TRUE(probe.seen());
  raise(SIGTERM);
  // The close a signal asks for must not wait for the plug-in's deadline.
  const bool closed = kova::test::PumpUntil([] { return MainFrame == nullptr; }, 10000);
  EXPECT_TRUE(closed) << "the program still runs 10 s after the signal";
  EXPECT_EQ(PluginScanWindow(), nullptr);
  EXPECT_TRUE(probe.EndedByTheCancel()) << "the hanging plug-in's probe";
  EXPECT_TRUE(fs::exists(env_.dataFile("Settings/preferences.xml"))) << "the close saved";
  if (!closed) kova::test::PumpUntil([] { return MainFrame == nullptr; }, 60000);
}

TEST_F(PluginScanScreen, TheScansWindowEndsAScanWhoseWorkerIsStuckAndTheDisplayGoesOn) {
  const std::string hanging = AddPlugin("hanging_entry", "a-hang.so");
  ASSERT_TRUE(StartTheProgram());
  const wxString found = GetTextByName("txt_scan_external_plugins_found");
  struct Way {
    const char* name;
    std::function<void()> endTheScan;
  };
  const Way ways[] = {
      {"the Cancel button", [] { PressCancel(); }},
      {"the window's close box",
       [] { EXPECT_TRUE(kova::test::AskToCloseAsItsCloseBoxDoes(PluginScanWindow())); }},
  };
  // One scan after the other: a stuck worker keeps no later scan from running.
  for (const Way& way : ways) {
    SCOPED_TRACE(way.name);
    StartScanFromTheMenu();
    ASSERT_TRUE(WaitUntilTrying(hanging)) << ScanWindowText();
    StuckScanWorker worker(hanging);
    ASSERT_TRUE(worker.started()) << "no probe runs";
    if (!worker.attached()) GTEST_SKIP() << "this system lets no process trace the probe";

    way.endTheScan();
    ASSERT_TRUE(kova::test::PumpUntil([] { return PluginScanWindow() == nullptr; }, 60000));
    DisplayPasses passes;
    EXPECT_TRUE(kova::test::PumpUntil([&] { return passes.count >= 10; }, 60000));
    // The worker kills its probe a moment after the cancel, on its own thread, and then waits
    // for the end the tracer holds.
    EXPECT_TRUE(kova::test::PumpUntil([&] { return worker.Stuck(); }))
        << "the window went and the display ran only once the worker ended";
    EXPECT_TRUE(MessagesContaining(found).empty());

    EXPECT_TRUE(worker.LetGoAndSeeTheProbeReaped());
  }
}

TEST_F(PluginScanScreen, ATerminationSignalClosesTheProgramWhileTheScansWorkerIsStuck) {
  const std::string hanging = AddPlugin("hanging_entry", "a-hang.so");
  ASSERT_NO_FATAL_FAILURE(StartClosingOnSignalsAndScanUntilTrying(hanging));
  StuckScanWorker& worker = stuckPastTheClose_.emplace(hanging);
  ASSERT_TRUE(worker.started()) << "no probe runs";
  if (!worker.attached()) GTEST_SKIP() << "this system lets no process trace the probe";

  raise(SIGTERM);
  const bool closed = kova::test::PumpUntil([] { return MainFrame == nullptr; }, 10000);
  EXPECT_TRUE(closed) << "the program still runs 10 s after the signal";
  EXPECT_TRUE(kova::test::PollUntil([&] { return worker.Stuck(); }))
      << "the close waited until the worker ended";
  EXPECT_TRUE(fs::exists(env_.dataFile("Settings/preferences.xml"))) << "the close saved";
  if (!closed) kova::test::PumpUntil([] { return MainFrame == nullptr; }, 60000);
}

TEST_F(PluginScanScreen, AProbeProgramThatCannotBeStartedIsTold) {
  AddPlugin("gain", "level.so");
  fs::remove(env_.appDir() + "/kova-vst-probe");
  ASSERT_TRUE(StartTheProgram());
  const std::string before = kova::test::ReadFileBytes(env_.dataFile("Settings/fx_scanned.xml"));
  // The text up to the program's path, which follows.
  const wxString told =
      GetTextByName("txt_scan_external_plugins_no_probe").BeforeFirst('%');
  ASSERT_FALSE(told.empty());

  hooks_.QueueAnswer(wxYES);
  ChooseFromDeckAMenu(1, [&] { return !MessagesContaining(told).empty(); });

  ASSERT_EQ(MessagesContaining(told).size(), 1u);
  EXPECT_TRUE(MessagesContaining(told)[0].Contains("/kova-vst-probe\""))
      << MessagesContaining(told)[0];
  EXPECT_TRUE(MessagesContaining(GetTextByName("txt_scan_external_plugins_found")).empty());
  EXPECT_EQ(kova::test::ReadFileBytes(env_.dataFile("Settings/fx_scanned.xml")), before);
  EXPECT_EQ(PluginScanWindow(), nullptr);
}

}  // namespace
