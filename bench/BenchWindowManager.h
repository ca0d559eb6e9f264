#ifndef KOVA_BENCH_BENCHWINDOWMANAGER_H
#define KOVA_BENCH_BENCHWINDOWMANAGER_H

// Every desktop the program runs on has a window manager, which announces itself on the root
// window (_NET_SUPPORTING_WM_CHECK, pointing at a window of its own). A bare virtual display
// announces none, and then the toolkit asks the X server at every frame whether one has come:
// a round trip no user's desktop pays, about a tenth of the main thread while both decks play.
// A window bench holds this announcement while it runs, so that it measures what a user gets;
// it announces no window-manager feature, so the toolkit behaves as without one. Nothing is
// announced where a window manager already is, or with KOVA_BENCH_BARE_DISPLAY set.
//
// Threads: the bench's main thread; the announcement has an X connection of its own.

#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <cstdlib>

namespace kova::bench {

class AnnouncedWindowManager {
 public:
  AnnouncedWindowManager() {
    if (std::getenv("KOVA_BENCH_BARE_DISPLAY")) return;
    display_ = XOpenDisplay(nullptr);
    if (!display_) return;
    root_ = DefaultRootWindow(display_);
    check_ = XInternAtom(display_, "_NET_SUPPORTING_WM_CHECK", False);
    supported_ = XInternAtom(display_, "_NET_SUPPORTED", False);
    if (Announced()) {
      XCloseDisplay(display_);
      display_ = nullptr;
      return;
    }
    window_ = XCreateSimpleWindow(display_, root_, -1, -1, 1, 1, 0, 0, 0);
    SetWindow(window_, check_, window_);
    SetWindow(root_, check_, window_);
    XChangeProperty(display_, root_, supported_, XA_ATOM, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(&check_), 1);
    XSync(display_, False);
  }
  ~AnnouncedWindowManager() {
    if (!display_) return;
    if (window_) {
      XDeleteProperty(display_, root_, check_);
      XDeleteProperty(display_, root_, supported_);
      XDestroyWindow(display_, window_);
    }
    XCloseDisplay(display_);
  }
  AnnouncedWindowManager(const AnnouncedWindowManager&) = delete;
  AnnouncedWindowManager& operator=(const AnnouncedWindowManager&) = delete;

  bool Announcing() const { return window_ != 0; }

 private:
  bool Announced() const {
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    XGetWindowProperty(display_, root_, check_, 0, 1, False, XA_WINDOW, &type, &format, &count,
                       &after, &data);
    if (data) XFree(data);
    return type == XA_WINDOW && count == 1;
  }
  void SetWindow(Window on, Atom property, Window value) {
    XChangeProperty(display_, on, property, XA_WINDOW, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(&value), 1);
  }

  Display* display_ = nullptr;
  Window root_ = 0;
  Window window_ = 0;
  Atom check_ = None;
  Atom supported_ = None;
};

}  // namespace kova::bench

#endif  // KOVA_BENCH_BENCHWINDOWMANAGER_H
