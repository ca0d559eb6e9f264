// The display server's errors about a window, drawable or pixmap that is not there end nothing,
// while every other error still reaches the handler the toolkit installed.
#include "platform/DisplayErrors.h"

#include <gtest/gtest.h>

#include <vector>

#include "fixtures/WxToolkit.h"

// Last: the display server's headers define short names (None, Status) the others use.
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

}  // namespace
