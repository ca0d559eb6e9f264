// The display server's errors about a window, drawable or pixmap that is not there end nothing,
// while every other error still reaches the handler the toolkit installed, and the toolkit's own
// error traps get the errors of the requests they trap.
#include "platform/DisplayErrors.h"

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <unistd.h>
#include <wx/defs.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <ostream>
#include <string>
#include <vector>

#include "fixtures/ChildTestCase.h"
#include "fixtures/TempDir.h"
#include "fixtures/WxToolkit.h"
#include "platform/UiHooks.h"

// Last: the display server's headers define short names (None, Status) the others use.
#include <gdk/gdkx.h>
#include <X11/Xlib.h>

namespace {

// The errors the stand-in for the toolkit's own handler was given.
std::vector<int> toolkitErrors;

int ToolkitsHandler(Display*, XErrorEvent* error) {
  toolkitErrors.push_back(error->error_code);
  return 0;
}

TEST(DisplayErrors, ErrorsAboutResourcesNotThereEndNothingAndTheRestReachTheToolkit) {
  KOVA_REQUIRE_DISPLAY();
  Display* display = XOpenDisplay(nullptr);
  ASSERT_NE(display, nullptr);
  toolkitErrors.clear();
  const XErrorHandler before = XSetErrorHandler(&ToolkitsHandler);
  kova::platform::OutliveWindowsDestroyedFromOutside();
  kova::platform::OutliveWindowsDestroyedFromOutside();  // a second call changes nothing

  // A window, a drawable and a pixmap that are not there (no client has made these ids).
  const Window gone = 0x7ffffff0;
  XMapWindow(display, gone);
  Window root = 0;
  int x = 0, y = 0;
  unsigned width = 0, height = 0, border = 0, depth = 0;
  EXPECT_FALSE(XGetGeometry(display, gone, &root, &x, &y, &width, &height, &border, &depth));
  XFreePixmap(display, gone);
  XSync(display, False);
  EXPECT_TRUE(toolkitErrors.empty()) << "error " << toolkitErrors.front();

  // A window of no size: an error of another kind, for the toolkit.
  XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 0, 0, 0, 0, 0);
  XSync(display, False);
  EXPECT_EQ(toolkitErrors, std::vector<int>{BadValue});

  XSetErrorHandler(before);
  XCloseDisplay(display);
}

// ---- On the toolkit's own connection ------------------------------------------------------------

// A window and a pixmap another client made and destroyed again, as a window manager that fails
// leaves them: their ids are spoken of, and they are not there.
struct Gone {
  Window window = 0;
  Pixmap pixmap = 0;
};

Gone MadeAndDestroyedByAnotherClient() {
  Gone gone;
  Display* other = XOpenDisplay(nullptr);
  if (!other) return gone;
  gone.window = XCreateSimpleWindow(other, DefaultRootWindow(other), 0, 0, 10, 10, 0, 0, 0);
  gone.pixmap = XCreatePixmap(other, gone.window, 4, 4, DefaultDepth(other, 0));
  XSync(other, False);
  XFreePixmap(other, gone.pixmap);
  XDestroyWindow(other, gone.window);
  XSync(other, False);
  XCloseDisplay(other);
  return gone;
}

// A request about something gone, on the toolkit's connection; the error it draws.
struct GoneRequest {
  const char* name;
  void (*make)(Display*, const Gone&);
  int error;
};

const GoneRequest kGoneRequests[] = {
    {"MapWindow", [](Display* d, const Gone& g) { XMapWindow(d, g.window); }, BadWindow},
    {"SendEvent",
     [](Display* d, const Gone& g) {
       XEvent event{};
       event.xclient.type = ClientMessage;
       event.xclient.window = g.window;
       event.xclient.message_type = XInternAtom(d, "WM_PROTOCOLS", False);
       event.xclient.format = 32;
       XSendEvent(d, g.window, False, NoEventMask, &event);
     },
     BadWindow},
    {"ClearArea", [](Display* d, const Gone& g) { XClearArea(d, g.window, 0, 0, 1, 1, False); },
     BadWindow},
    {"CopyArea",
     [](Display* d, const Gone& g) {
       XCopyArea(d, g.window, DefaultRootWindow(d), DefaultGC(d, 0), 0, 0, 1, 1, 0, 0);
     },
     BadDrawable},
    {"FreePixmap", [](Display* d, const Gone& g) { XFreePixmap(d, g.pixmap); }, BadPixmap},
};

class ToolkitErrorTraps : public testing::Test {
 protected:
  void SetUp() override {
    KOVA_REQUIRE_DISPLAY();
    // As the program's start does.
    kova::platform::OutliveWindowsDestroyedFromOutside();
    display_ = gdk_display_get_default();
    ASSERT_TRUE(GDK_IS_X11_DISPLAY(display_));
    connection_ = GDK_DISPLAY_XDISPLAY(display_);
    gone_ = MadeAndDestroyedByAnotherClient();
    ASSERT_NE(gone_.window, 0u);
  }

  // The disabled case of this suite called name, run in a process of its own.
  static kova::test::ChildTestCaseRun RunAlone(const char* name) {
    return kova::test::RunDisabledTestCaseAlone(std::string("ToolkitErrorTraps.DISABLED_") + name);
  }

  GdkDisplay* display_ = nullptr;
  Display* connection_ = nullptr;
  Gone gone_;
};

TEST_F(ToolkitErrorTraps, ATrapLearnsThatItsRequestFailed) {
  for (const GoneRequest& request : kGoneRequests) {
    SCOPED_TRACE(request.name);
    gdk_x11_display_error_trap_push(display_);
    request.make(connection_, gone_);
    EXPECT_EQ(gdk_x11_display_error_trap_pop(display_), request.error);

    // A trap inside another: the inner one gets its own request's error, the outer one its own.
    gdk_x11_display_error_trap_push(display_);
    XMapWindow(connection_, gone_.window);
    gdk_x11_display_error_trap_push(display_);
    request.make(connection_, gone_);
    EXPECT_EQ(gdk_x11_display_error_trap_pop(display_), request.error);
    EXPECT_EQ(gdk_x11_display_error_trap_pop(display_), BadWindow);
  }
  // A request that works: no error.
  gdk_x11_display_error_trap_push(display_);
  XMapWindow(connection_, DefaultRootWindow(connection_));
  EXPECT_EQ(gdk_x11_display_error_trap_pop(display_), Success);
}

// Run alone (below): the toolkit ends the process on an error it did not expect.
TEST_F(ToolkitErrorTraps, DISABLED_UntrappedOnes) {
  for (const GoneRequest& request : kGoneRequests) {
    SCOPED_TRACE(request.name);
    // While no trap is set, and after one that waits for nothing ended.
    request.make(connection_, gone_);
    XSync(connection_, False);
    gdk_x11_display_error_trap_push(display_);
    XMapWindow(connection_, gone_.window);
    gdk_x11_display_error_trap_pop_ignored(display_);
    request.make(connection_, gone_);
    XSync(connection_, False);

    // Sent before a trap is set, read while it is set (the server answers in order): not the
    // trap's, which gets its own request's error all the same.
    request.make(connection_, gone_);
    gdk_x11_display_error_trap_push(display_);
    XSync(connection_, False);
    EXPECT_EQ(gdk_x11_display_error_trap_pop(display_), Success);
    request.make(connection_, gone_);
    gdk_x11_display_error_trap_push(display_);
    XFreePixmap(connection_, gone_.pixmap);
    EXPECT_EQ(gdk_x11_display_error_trap_pop(display_), BadPixmap);
    // A round trip while a trap is set reads the earlier error too.
    request.make(connection_, gone_);
    gdk_x11_display_error_trap_push(display_);
    Window root = 0;
    int x = 0, y = 0;
    unsigned width = 0, height = 0, border = 0, depth = 0;
    EXPECT_TRUE(XGetGeometry(connection_, DefaultRootWindow(connection_), &root, &x, &y, &width,
                             &height, &border, &depth));
    EXPECT_EQ(gdk_x11_display_error_trap_pop(display_), Success);
  }
}

TEST_F(ToolkitErrorTraps, UntrappedErrorsAboutWhatIsGoneEndNothingAlsoWhileTheToolkitTraps) {
  const kova::test::ChildTestCaseRun run = RunAlone("UntrappedOnes");
  EXPECT_EQ(run.status, 0) << run.output;
  EXPECT_TRUE(run.ran) << "the process ended before its case did:\n" << run.output;
}

// Run alone (below): the toolkit's handler ends the process.
TEST_F(ToolkitErrorTraps, DISABLED_AnUntrappedErrorOfAnotherKind) {
  // A window of no size.
  XCreateSimpleWindow(connection_, DefaultRootWindow(connection_), 0, 0, 0, 0, 0, 0, 0);
  XSync(connection_, False);
  std::fprintf(stderr, "still running\n");
}

TEST_F(ToolkitErrorTraps, AnUntrappedErrorOfAnotherKindStillReachesTheToolkit) {
  const kova::test::ChildTestCaseRun run = RunAlone("AnUntrappedErrorOfAnotherKind");
  // The toolkit's own handler names the error and ends the process.
  EXPECT_TRUE(WIFEXITED(run.status) && WEXITSTATUS(run.status) != 0) << run.output;
  EXPECT_NE(run.output.find("X Window System error"), std::string::npos) << run.output;
  EXPECT_NE(run.output.find("BadValue"), std::string::npos) << run.output;
  EXPECT_EQ(run.output.find("still running"), std::string::npos) << run.output;
}

// ---- The end of the connection ------------------------------------------------------------------
//
// A process of its own ends its toolkit's connection (another client kills it, as xkill does) and
// its close, given to CloseWhenTheDisplayGoes, notes what it finds in a file the test names.

// How the child's close goes.
constexpr char kCloseModeVariable[] = "KOVA_TEST_CLOSE_MODE";
constexpr char kCloseNotesVariable[] = "KOVA_TEST_CLOSE_NOTES";

class NotingClose final : public kova::platform::DisplayGoneClose {
 public:
  void CloseWithoutTheDisplay() override {
    const std::string mode = std::getenv(kCloseModeVariable) ? std::getenv(kCloseModeVariable) : "";
    std::ofstream notes(std::getenv(kCloseNotesVariable) ? std::getenv(kCloseNotesVariable) : "");
    notes << "gone " << kova::platform::DisplayGone() << "\n";
    // A store that could not be saved is told as at any close: no box can show now.
    notes << "answer "
          << kova::platform::UiMessageBox("A store could not be saved", "KOVA", wxOK | wxCANCEL)
          << "\n"
          << std::flush;
    if (mode == "hang") {
      for (;;) pause();
    }
    if (mode == "steps") {
      // Six steps of a second each: more than one step's bound in all, and each within it.
      for (int step = 0; step < 6; ++step) {
        sleep(1);
        kova::platform::DisplayGoneCloseStepDone();
      }
      notes << "steps done\n" << std::flush;
    }
  }
};

TEST(DisplayConnectionEndChild, DISABLED_EndsUnderTheProgram) {
  KOVA_REQUIRE_DISPLAY();
  static NotingClose close;
  kova::platform::CloseWhenTheDisplayGoes(close);
  Display* own = GDK_DISPLAY_XDISPLAY(gdk_display_get_default());
  const Window window =
      XCreateSimpleWindow(own, DefaultRootWindow(own), 0, 0, 1, 1, 0, 0, 0);
  XSync(own, False);
  Display* other = XOpenDisplay(nullptr);
  ASSERT_NE(other, nullptr);
  XKillClient(other, window);
  XSync(other, False);
  XCloseDisplay(other);
  // The next round trip finds the connection gone.
  XSync(own, False);
  ADD_FAILURE() << "the process went on after its connection ended";
}

struct CloseCase {
  const char* name;
  const char* mode;
  int status;       // the child's exit status
  bool stepsDone;   // the close's steps all ran
};
void PrintTo(const CloseCase& c, std::ostream* out) { *out << c.name; }

class DisplayConnectionEnd : public testing::TestWithParam<CloseCase> {};

TEST_P(DisplayConnectionEnd, TheCloseRunsWithoutTheDisplayWithinItsBound) {
  KOVA_REQUIRE_DISPLAY();
  const CloseCase& c = GetParam();
  kova::test::TempDir dir;
  const std::string notesFile = dir.file("notes");
  const kova::test::ChildTestCaseRun run = kova::test::RunDisabledTestCaseAlone(
      "DisplayConnectionEndChild.DISABLED_EndsUnderTheProgram",
      std::string(kCloseModeVariable) + "=" + c.mode + " " + kCloseNotesVariable + "='" +
          notesFile + "'");
  ASSERT_TRUE(WIFEXITED(run.status)) << run.output;
  EXPECT_EQ(WEXITSTATUS(run.status), c.status) << run.output;
  std::ifstream in(notesFile);
  const std::string notes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_NE(notes.find("gone 1\n"), std::string::npos) << notes << run.output;
  // The cautious answer, given at once: nothing showed.
  EXPECT_NE(notes.find("answer " + std::to_string(wxCANCEL) + "\n"), std::string::npos)
      << notes << run.output;
  EXPECT_NE(run.output.find("A store could not be saved"), std::string::npos) << run.output;
  EXPECT_EQ(notes.find("steps done") != std::string::npos, c.stepsDone) << notes << run.output;
  if (c.status == 1) {
    EXPECT_NE(run.output.find("a step of the close took more than"), std::string::npos)
        << run.output;
  }
}

const CloseCase kCloseCases[] = {
    {"TheCloseRunsAndTheProcessEnds", "plain", 0, false},
    {"AStepThatNeverEndsEndsTheProcess", "hang", 1, false},
    {"EachStepHasTheWholeBound", "steps", 0, true},
};
INSTANTIATE_TEST_SUITE_P(Closes, DisplayConnectionEnd, testing::ValuesIn(kCloseCases),
                         [](const testing::TestParamInfo<CloseCase>& info) {
                           return std::string(info.param.name);
                         });

}  // namespace
