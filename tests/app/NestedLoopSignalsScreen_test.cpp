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
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "AppTestEnvironment.h"
#include "RunningProgram.h"
#include "app/CloseOnSignal.h"
#include "app/MainFunctions.h"
#include "app/StartupParts.h"
#include "common/QZActions.h"
#include "fixtures/Signals.h"
#include "fixtures/SkinnedWindows.h"
#include "fixtures/TempDir.h"
#include "fixtures/WxToolkit.h"
#include "gui/QZGuiCore.h"
#include "platform/DisplayModes.h"
#include "platform/UiHooks.h"

// Last: the X headers' macros would clash with names above.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

extern char** environ;

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using kova::platform::DisplayMode;
using kova::platform::FakeDisplays;

// Bounds a hang, not a speed: a program that works is far within it.
constexpr auto kPatience = 90s;

// The stores only a close writes.
const char* const kClosingStores[] = {"Settings/preferences.xml", "Settings/shortcuts_kb.xml",
                                      "Settings/fx_scanned.xml", "Settings/fx_decka.tfx",
                                      "Database/lists.twx"};

bool WaitFor(const std::function<bool()>& done, std::chrono::seconds patience = kPatience) {
  const auto until = std::chrono::steady_clock::now() + patience;
  while (std::chrono::steady_clock::now() < until) {
    if (done()) return true;
    std::this_thread::sleep_for(50ms);
  }
  return false;
}

using kova::test::RunningProgram;

// The display as a user's hands reach it: the window on top at a point, the pointer, keys.
class Screen {
 public:
  Screen() : display_(XOpenDisplay(nullptr)) {}
  ~Screen() {
    if (display_) XCloseDisplay(display_);
  }
  bool ok() const { return display_ != nullptr; }

  // The topmost window of the screen at (x, y); 0 for none.
  Window TopAt(int x, int y) {
    const Window root = DefaultRootWindow(display_);
    Window child = 0;
    int tx = 0, ty = 0;
    XSync(display_, False);
    if (!XTranslateCoordinates(display_, root, root, x, y, &tx, &ty, &child)) return 0;
    return child;
  }
  // The process that made window, as the toolkit notes it on its windows; 0 when unknown.
  pid_t OwnerOf(Window window) {
    const Atom pidAtom = XInternAtom(display_, "_NET_WM_PID", True);
    if (!window || pidAtom == None) return 0;
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    pid_t pid = 0;
    if (XGetWindowProperty(display_, window, pidAtom, 0, 1, False, AnyPropertyType, &type, &format,
                           &count, &after, &data) == Success &&
        data && count == 1 && format == 32) {
      pid = static_cast<pid_t>(*reinterpret_cast<unsigned long*>(data));
    }
    if (data) XFree(data);
    return pid;
  }
  // Whether a dialog of process pid shows, which and where.
  bool FirstDialogOf(pid_t pid, wxRect* where, Window* which) {
    Window root = 0, parent = 0;
    Window* children = nullptr;
    unsigned count = 0;
    if (!XQueryTree(display_, DefaultRootWindow(display_), &root, &parent, &children, &count)) {
      return false;
    }
    bool found = false;
    for (unsigned i = 0; i < count && !found; ++i) {
      XWindowAttributes a;
      if (!XGetWindowAttributes(display_, children[i], &a) || a.map_state != IsViewable ||
          a.override_redirect || !IsDialog(children[i]) || OwnerOf(children[i]) != pid) {
        continue;
      }
      *where = wxRect(a.x, a.y, a.width, a.height);
      *which = children[i];
      found = true;
    }
    if (children) XFree(children);
    return found;
  }
  // The toolkit marks its dialogs (message boxes, choosers, the program's own) as such.
  bool IsDialog(Window window) {
    const Atom typeAtom = XInternAtom(display_, "_NET_WM_WINDOW_TYPE", True);
    const Atom dialogAtom = XInternAtom(display_, "_NET_WM_WINDOW_TYPE_DIALOG", True);
    if (typeAtom == None || dialogAtom == None) return false;
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    bool dialog = false;
    if (XGetWindowProperty(display_, window, typeAtom, 0, 8, False, XA_ATOM, &type, &format, &count,
                           &after, &data) == Success &&
        data && format == 32) {
      const auto* atoms = reinterpret_cast<const Atom*>(data);
      for (unsigned long i = 0; i < count; ++i) dialog = dialog || atoms[i] == dialogAtom;
    }
    if (data) XFree(data);
    return dialog;
  }
  // The window of process pid that fills the screen: the main window; 0 when none shows.
  Window FullScreenWindowOf(pid_t pid) {
    Window root = 0, parent = 0;
    Window* children = nullptr;
    unsigned count = 0;
    if (!XQueryTree(display_, DefaultRootWindow(display_), &root, &parent, &children, &count)) {
      return 0;
    }
    Window found = 0;
    for (unsigned i = 0; i < count && !found; ++i) {
      XWindowAttributes a;
      if (XGetWindowAttributes(display_, children[i], &a) && a.map_state == IsViewable &&
          !a.override_redirect && a.width >= 1440 && OwnerOf(children[i]) == pid) {
        found = children[i];
      }
    }
    if (children) XFree(children);
    return found;
  }
  // The windows that show, for a failure's message.
  std::string Describe() {
    Window root = 0, parent = 0;
    Window* children = nullptr;
    unsigned count = 0;
    std::ostringstream text;
    if (!XQueryTree(display_, DefaultRootWindow(display_), &root, &parent, &children, &count)) {
      return "";
    }
    for (unsigned i = 0; i < count; ++i) {
      XWindowAttributes a;
      if (!XGetWindowAttributes(display_, children[i], &a) || a.map_state != IsViewable) continue;
      text << a.width << "x" << a.height << "+" << a.x << "+" << a.y
           << (a.override_redirect ? " popup" : "") << (IsDialog(children[i]) ? " dialog" : "")
           << "\n";
    }
    if (children) XFree(children);
    return text.str();
  }
  wxPoint Origin(Window window) {
    XWindowAttributes a;
    return XGetWindowAttributes(display_, window, &a) ? wxPoint(a.x, a.y) : wxPoint();
  }
  // A window that no window manager would frame: a popup menu's.
  bool IsPopup(Window window) {
    XWindowAttributes attributes;
    return window && XGetWindowAttributes(display_, window, &attributes) &&
           attributes.override_redirect && attributes.map_state == IsViewable;
  }
  void Click(int x, int y) {
    XTestFakeMotionEvent(display_, -1, x, y, CurrentTime);
    XSync(display_, False);
    std::this_thread::sleep_for(100ms);
    XTestFakeButtonEvent(display_, 1, True, CurrentTime);
    XSync(display_, False);
    std::this_thread::sleep_for(100ms);
    XTestFakeButtonEvent(display_, 1, False, CurrentTime);
    XSync(display_, False);
  }
  // A key typed into window, which gets the focus first, as a window manager gives it to
  // the window that comes up.
  void Key(KeySym keysym, Window window, const wxPoint& pointer) {
    XSetInputFocus(display_, window, RevertToPointerRoot, CurrentTime);
    XTestFakeMotionEvent(display_, -1, pointer.x, pointer.y, CurrentTime);
    XSync(display_, False);
    std::this_thread::sleep_for(200ms);
    const KeyCode code = XKeysymToKeycode(display_, keysym);
    XTestFakeKeyEvent(display_, code, True, CurrentTime);
    XTestFakeKeyEvent(display_, code, False, CurrentTime);
    XSync(display_, False);
  }

 private:
  Display* display_;
};

// A user's earlier run, in the program started here on env's home: one track in the main
// list, so that the next start shows no add dialog. Answers where the skin places the middle
// of deck A's effect-add button in the main window on a 1440 x 900 screen.
wxPoint EarlierRun(const std::string& track) {
  FakeDisplays display(DisplayMode{1440, 900, 24, 60});
  kova::platform::ScriptedUiHooks hooks;
  if (!kova::test::StartProgramUntilItsWindowShows()) return wxDefaultPosition;
  hooks.QueueFileChoice(true, {wxString::FromUTF8(track.c_str())});
  FAddFiles(-1, -1, -1);
  kova::test::PumpUntil([] { return !MainListIsEmpty(); }, 20000);
  wxPoint centre = wxDefaultPosition;
  if (auto* add = GetActionControl(GetActionIndex("fx_add"), 0)) {
    centre = add->ClientToScreen(wxPoint(add->GetClientSize().x / 2, add->GetClientSize().y / 2)) -
             MainFrame->GetScreenPosition();
  }
  kova::test::CloseStartedApplication(hooks);
  return centre;
}

TEST(NestedLoopSignalsScreen, ATermSignalClosesTheProgramWhileThePluginMenuIsOpen) {
  KOVA_REQUIRE_DISPLAY();
  kova::test::TempDir dir;
  const std::string track = dir.file("track.wav");
  ASSERT_TRUE(kova::test::WriteWav(track, kova::test::MakeSine(440.0, 2.0)));
  kova::test::AppTestEnvironment env;
  const wxPoint buttonInWindow = EarlierRun(track);
  ASSERT_NE(buttonInWindow, wxDefaultPosition);
  Screen screen;
  ASSERT_TRUE(screen.ok());
  RunningProgram program(env.home(), dir.file("program.log"));
  ASSERT_TRUE(program.started());

  // The start tells that there is no sound device here (Return: OK).
  const auto until = std::chrono::steady_clock::now() + kPatience;
  Window mainWindow = 0;
  while (!program.Ended() && std::chrono::steady_clock::now() < until) {
    wxRect dialog;
    Window window = 0;
    if (screen.FirstDialogOf(program.pid(), &dialog, &window)) {
      screen.Key(XK_Return, window, dialog.GetPosition() + wxPoint(5, 5));
      // The key is typed again should the dialog still show.
      WaitFor([&] { return !screen.FirstDialogOf(program.pid(), &dialog, &window); }, 10s);
      continue;
    }
    mainWindow = screen.FullScreenWindowOf(program.pid());
    if (mainWindow) break;
    std::this_thread::sleep_for(100ms);
  }
  ASSERT_NE(mainWindow, 0u) << "the main window did not come up alone\n" << program.Log();
  const wxPoint origin = screen.Origin(mainWindow);
  const wxPoint button = origin + buttonInWindow;

  // The user presses the effect-add button: the plug-in menu pops up at the pointer.
  ASSERT_TRUE(WaitFor(
      [&] {
        screen.Click(button.x, button.y);
        return WaitFor(
            [&] {
              const Window top = screen.TopAt(button.x + 8, button.y + 8);
              return top != mainWindow && screen.IsPopup(top);
            },
            2s);
      },
      20s))
      << "no menu came up at " << button.x << ", " << button.y << "\n"
      << screen.Describe();

  kill(program.pid(), SIGTERM);
  ASSERT_TRUE(WaitFor([&] { return program.Ended(); })) << "the program did not end\n"
                                                        << program.Log();
  ASSERT_FALSE(WIFSIGNALED(program.status())) << "killed by signal " << WTERMSIG(program.status());
  EXPECT_TRUE(WIFEXITED(program.status()) && WEXITSTATUS(program.status()) == 0)
      << "exit status " << WEXITSTATUS(program.status()) << "\n"
      << program.Log();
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

class NestedLoopInProgramScreen : public testing::TestWithParam<LoopCase> {
 protected:
  void SetUp() override {
    KOVA_REQUIRE_DISPLAY();
    kova::test::PrepareApplicationStart();
    signal_ = std::make_unique<wxTimer>();
    signal_->Bind(wxEVT_TIMER, [](wxTimerEvent&) { raise(SIGTERM); });
  }
  void TearDown() override {
    if (IsSkipped()) return;
    kova::app::StopClosingOnTerminationSignals();
    if (source_) source_->Destroy();
    if (MainFrame) kova::test::CloseStartedApplication(hooks_);
  }

  // Runs the loop with the toolkit's own hooks, as the program does.
  void RunLoop(Loop loop) {
    kova::platform::UiHooks* script = kova::platform::SetUiHooks(nullptr);
    kova::platform::UiHooks& hooks = kova::platform::GetUiHooks();
    const kova::platform::UiButtonLabels labels;
    std::vector<wxString> paths;
    wxString folder;
    wxMenu menu;
    menu.Append(wxID_HIGHEST + 1, "entry");
    // The signal comes while the loop runs.
    if (loop != Loop::kDrag) signal_->StartOnce(500);
    switch (loop) {
      case Loop::kPopupMenu:
        hooks.PopupMenu(MainFrame, menu, 10, 10);
        break;
      case Loop::kFileChooser:
        hooks.ChooseFiles(MainFrame, "t", "", "*.*", wxFD_OPEN, labels, paths);
        break;
      case Loop::kFolderChooser:
        hooks.ChooseFolder(MainFrame, "t", "", labels, folder);
        break;
      case Loop::kDrag:
        Drag();
        break;
    }
    kova::platform::SetUiHooks(script);
  }

  // A drag of a text out of a window of the program's, begun with the real mouse.
  void Drag() {
    source_ = new wxFrame(MainFrame, wxID_ANY, "source", wxPoint(200, 200), wxSize(200, 200));
    source_->Show();
    wxFrame* source = source_;
    kova::test::PumpUntil([source] { return source->IsShownOnScreen(); }, 60000);
    bool dragged = false;
    source_->Bind(wxEVT_LEFT_DOWN, [&](wxMouseEvent&) {
      wxTextDataObject text("dragged");
      signal_->StartOnce(500);
      kova::platform::GetUiHooks().DoDragDrop(source_, text);
      dragged = true;
    });
    kova::test::RealMove(source_, 50, 50);
    // The release only goes to the server: the loop's end is checked before the toolkit
    // takes anything more.
    wxUIActionSimulator mouse;
    mouse.MouseDown();
    kova::test::PumpUntil([&] { return dragged; }, 60000);
    mouse.MouseUp();
    EXPECT_TRUE(dragged);
  }

  kova::test::AppTestEnvironment env_;
  FakeDisplays display_{DisplayMode{1440, 900, 24, 60}};
  kova::platform::ScriptedUiHooks hooks_;
  wxWeakRef<wxFrame> source_;        // goes with the main window
  std::unique_ptr<wxTimer> signal_;  // made once the toolkit runs
};

TEST_P(NestedLoopInProgramScreen, ATermSignalEndsTheLoopAndThenClosesTheProgram) {
  // As the program's start does it.
  kova::app::CloseOnTerminationSignals();
  ASSERT_TRUE(RunApplicationStart());
  kova::app::TerminationSignalsStartUpFinished();
  kova::test::Pump(100);
  ASSERT_NE(MainFrame, nullptr);

  // Should the loop not end, the test ends it later (as the user would), so that it fails
  // instead of waiting.
  wxTimer rescue;
  bool rescued = false;
  rescue.Bind(wxEVT_TIMER, [&](wxTimerEvent&) {
    rescued = true;
    // Only the loop's own ending: a close that ran inside it has saved already.
    kova::platform::EndRunningPopupsAndDrags();
    for (wxWindow* window : wxTopLevelWindows) {
      if (auto* dialog = dynamic_cast<wxDialog*>(window); dialog && dialog->IsModal()) {
        dialog->EndModal(wxID_CANCEL);
      }
    }
  });
  rescue.StartOnce(60000);
  RunLoop(GetParam().loop);
  const bool windowThereWhenTheLoopEnded = MainFrame != nullptr;
  rescue.Stop();
  kova::test::PumpUntil([] { return MainFrame == nullptr; }, 60000);

  EXPECT_FALSE(rescued) << "the signal ended the loop";
  EXPECT_TRUE(windowThereWhenTheLoopEnded) << "the close waits until the loop has returned";
  EXPECT_EQ(MainFrame, nullptr) << "then the program closes";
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
