// The add-songs dialog of a first start stands centred over the main window: the real program
// started as a user starts it, on a desktop with a window manager, its skin filling the screen
// (the window goes full screen); the windows' places read from the display server.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "fixtures/ChildProgramFixture.h"
#include "fixtures/ChildProgramRig.h"

// Last: the display server's headers define short names (None, Status) the others use.
#include <X11/Xatom.h>
#include <X11/Xlib.h>

namespace {

// A window manager's frame moves a window by its border and title bar at most.
constexpr int kFrameAllowance = 40;

struct ClientWindow {
  std::string name;
  int x, y, width, height;  // of the window's own area, on the screen
  int centreX() const { return x + width / 2; }
  int centreY() const { return y + height / 2; }
};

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
    found.push_back(ClientWindow{name ? name : "", x, y, attributes.width, attributes.height});
    if (name) XFree(name);
  }
  XFree(data);
  return found;
}

class AddSongsDialogScreen : public kova::test::ChildProgramFixture {};

TEST_F(AddSongsDialogScreen, TheFirstStartsAddDialogStandsCentredOverTheFullScreenMainWindow) {
  if (!RunAWindowManager()) GTEST_SKIP() << "no window manager (openbox) to run";
  Display* display = XOpenDisplay(nullptr);
  ASSERT_NE(display, nullptr);
  kova::test::ChildProgramRig& program = StartTheProgram(kova::test::Audio::kNullOutput);
  ASSERT_TRUE(program.started());

  // The window manager places both windows in its own time: wait until the dialog has kept
  // one place a while beside a main window as large as the screen.
  ClientWindow dialog{}, main{};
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
    if (dialog.name.empty() || main.width != 1440 || main.height != 900) continue;
    const std::string place = std::to_string(dialog.x) + "," + std::to_string(dialog.y) + "/" +
                              std::to_string(main.x) + "," + std::to_string(main.y);
    unchanged = place == last ? unchanged + 1 : 0;
    last = place;
  }
  XCloseDisplay(display);
  ASSERT_FALSE(dialog.name.empty()) << "no add-songs dialog\n" << program.Log();
  EXPECT_EQ(main.width, 1440);
  EXPECT_EQ(main.height, 900);
  EXPECT_NEAR(dialog.centreX(), main.centreX(), kFrameAllowance)
      << "dialog at " << dialog.x << "," << dialog.y;
  EXPECT_NEAR(dialog.centreY(), main.centreY(), kFrameAllowance)
      << "dialog at " << dialog.x << "," << dialog.y;
}

}  // namespace
