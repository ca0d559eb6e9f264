// The add-songs dialog of a first start stands centred over the main window, frames counted:
// the real program started as a user starts it, on a desktop with a window manager, its skin
// filling the screen (the window goes full screen) and, on a larger screen of a display server
// of its own, not filling it; the windows' places read from the display server.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "fixtures/ChildProgramFixture.h"
#include "fixtures/ChildProgramRig.h"
#include "fixtures/ChildTestCase.h"
#include "fixtures/DialogPlaceSteps.h"
#include "fixtures/OwnDisplayRig.h"

// Last: the display server's headers define short names (None, Status) the others use.
#include <X11/Xatom.h>
#include <X11/Xlib.h>

namespace {

struct ClientWindow {
  std::string name;
  int x, y, width, height;  // of the window's own area, on the screen
  int frameX, frameY, frameWidth, frameHeight;  // of its window manager's frame around it
  wxRect frame() const { return wxRect(frameX, frameY, frameWidth, frameHeight); }
};

// The window manager's frame around a window: the child of the root that holds it.
XWindowAttributes FrameOf(Display* display, Window window) {
  const Window root = DefaultRootWindow(display);
  Window current = window;
  for (;;) {
    Window rootOut = 0, parent = 0;
    Window* children = nullptr;
    unsigned count = 0;
    if (!XQueryTree(display, current, &rootOut, &parent, &children, &count)) break;
    if (children) XFree(children);
    if (parent == root || parent == 0) break;
    current = parent;
  }
  XWindowAttributes frame{};
  XGetWindowAttributes(display, current, &frame);
  return frame;
}

// The windows the window manager manages, with their names and places.
std::vector<ClientWindow> ManagedWindows(Display* display) {
  std::vector<ClientWindow> found;
  const Window root = DefaultRootWindow(display);
  const Atom list = XInternAtom(display, "_NET_CLIENT_LIST", True);
  if (list == None) return found;
  Atom type;
  int format;
  unsigned long count, after;
  unsigned char* data = nullptr;
  if (XGetWindowProperty(display, root, list, 0, 1024, False, XA_WINDOW, &type, &format, &count,
                         &after, &data) != Success ||
      !data) {
    return found;
  }
  const Window* windows = reinterpret_cast<Window*>(data);
  for (unsigned long i = 0; i < count; ++i) {
    char* name = nullptr;
    XWindowAttributes attributes;
    int x = 0, y = 0;
    Window child;
    if (!XGetWindowAttributes(display, windows[i], &attributes) ||
        !XTranslateCoordinates(display, windows[i], root, 0, 0, &x, &y, &child)) {
      continue;
    }
    XFetchName(display, windows[i], &name);
    const XWindowAttributes frame = FrameOf(display, windows[i]);
    found.push_back(ClientWindow{name ? name : "", x, y, attributes.width, attributes.height,
                                 frame.x, frame.y, frame.width, frame.height});
    if (name) XFree(name);
  }
  XFree(data);
  return found;
}

class AddSongsDialogScreen : public kova::test::ChildProgramFixture {
 protected:
  // The program started on this display under a window manager: its add-songs dialog beside
  // its main window, once the window manager has placed both and the dialog has kept one place
  // a while, and the screen's work area. The main window is the largest other window, as large
  // as the screen when fillsTheScreen.
  void StartAndFindTheWindows(bool fillsTheScreen, ClientWindow& dialog, ClientWindow& main,
                              wxRect& workArea) {
    if (!RunAWindowManager()) GTEST_SKIP() << "no window manager (openbox) to run";
    Display* display = XOpenDisplay(nullptr);
    ASSERT_NE(display, nullptr);
    const int screenWidth = DisplayWidth(display, DefaultScreen(display));
    const int screenHeight = DisplayHeight(display, DefaultScreen(display));
    kova::test::ChildProgramRig& program = StartTheProgram(kova::test::Audio::kNullOutput);
    ASSERT_TRUE(program.started());

    std::string last;
    int unchanged = 0;
    const auto until = std::chrono::steady_clock::now() + kova::test::kChildPatience;
    while (std::chrono::steady_clock::now() < until && unchanged < 40 && !program.Ended()) {
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
      dialog = main = ClientWindow{};
      for (const ClientWindow& w : ManagedWindows(display)) {
        if (w.name == "Add songs") {
          dialog = w;
        } else if (w.width * w.height > main.width * main.height) {
          main = w;
        }
      }
      const bool filling = main.width == screenWidth && main.height == screenHeight;
      if (dialog.name.empty() || main.width == 0 || filling != fillsTheScreen) continue;
      const std::string place = std::to_string(dialog.frameX) + "," +
                                std::to_string(dialog.frameY) + "/" +
                                std::to_string(main.frameX) + "," + std::to_string(main.frameY);
      unchanged = place == last ? unchanged + 1 : 0;
      last = place;
    }
    workArea = kova::test::ServerWorkArea(display);
    XCloseDisplay(display);
    ASSERT_FALSE(dialog.name.empty()) << "no add-songs dialog\n" << program.Log();
    ASSERT_NE(main.width, 0);
  }
};

TEST_F(AddSongsDialogScreen, TheFirstStartsAddDialogStandsCentredOverTheFullScreenMainWindow) {
  ClientWindow dialog{}, main{};
  wxRect workArea;
  ASSERT_NO_FATAL_FAILURE(StartAndFindTheWindows(true, dialog, main, workArea));
  if (IsSkipped()) return;
  EXPECT_EQ(main.width, 1440);
  EXPECT_EQ(main.height, 900);
  EXPECT_TRUE(kova::test::StandsCentredOver(dialog.frame(), main.frame(), workArea));
}

// Run by the case below on a display server of its own, larger than the skin.
TEST_F(AddSongsDialogScreen, DISABLED_TheFirstStartsAddDialogStandsCentredOverTheMainWindow) {
  ClientWindow dialog{}, main{};
  wxRect workArea;
  ASSERT_NO_FATAL_FAILURE(StartAndFindTheWindows(false, dialog, main, workArea));
  if (IsSkipped()) return;
  EXPECT_TRUE(kova::test::StandsCentredOver(dialog.frame(), main.frame(), workArea));
}

TEST_F(AddSongsDialogScreen, StandsCentredOverAMainWindowThatDoesNotFillTheScreen) {
  kova::test::OwnDisplayRig display(1680, 1050);
  ASSERT_TRUE(display.running());
  const kova::test::ChildTestCaseRun run = kova::test::RunDisabledTestCaseAlone(
      "AddSongsDialogScreen.DISABLED_TheFirstStartsAddDialogStandsCentredOverTheMainWindow",
      "DISPLAY=" + display.name());
  EXPECT_TRUE(run.ran) << run.output;
  EXPECT_EQ(run.status, 0) << run.output;
}

}  // namespace
