/*
 * Reads and switches the video mode of the screen a window is on, through one replaceable Displays
 * object that falls back to a toolkit-backed default. News of a change reaches a single listener
 * through NotifyDisplayModeChanged, whether it comes from a switch the toolkit took, a screen
 * signal or a fake's SetMode. The installed displays and the listener are plain globals without
 * locks or ownership.
 */
#include "platform/DisplayModes.h"

#include <wx/display.h>
#include <wx/window.h>

#include "platform/ToolkitFunctions.h"

namespace kova::platform {

namespace {

class ToolkitDisplays : public Displays {
 public:
  DisplayMode CurrentMode(wxWindow* window) override {
    const wxDisplay display = DisplayOf(window);
    const wxVideoMode mode = display.GetCurrentMode();
    DisplayMode result;
    result.width = mode.GetWidth();
    result.height = mode.GetHeight();
    // A server without mode switching (a virtual display, some remote desktops) reports no
    // mode; its screen still has a size.
    if (result.width <= 0 || result.height <= 0) {
      const wxRect screen = display.GetGeometry();
      result.width = screen.width;
      result.height = screen.height;
    }
    result.bitsPerPixel = mode.GetDepth();
    result.refreshRate = mode.GetRefresh();
    return result;
  }

  bool ChangeMode(wxWindow* window, const DisplayMode& mode) override {
    const bool taken = DisplayOf(window).ChangeMode(
        wxVideoMode(mode.width, mode.height, mode.bitsPerPixel, mode.refreshRate));
    // Once the screen is watched, the same switch may also arrive as a signal, so the listener
    // must bear being called more than once for one change.
    if (taken) NotifyDisplayModeChanged();
    return taken;
  }

 private:
  static wxDisplay DisplayOf(wxWindow* window) {
    const int index = window ? wxDisplay::GetFromWindow(window) : wxNOT_FOUND;
    // wxNOT_FOUND is negative and would become a huge index when cast to unsigned, so it is turned
    // into display 0 first.
    return wxDisplay(index == wxNOT_FOUND ? 0u : static_cast<unsigned>(index));
  }
};

ToolkitDisplays theToolkitDisplays;
Displays* installed = nullptr;
DisplayModeListener theListener = nullptr;

// The toolkit's screen signals are looked up in its libraries, loaded with the program,
// rather than compiled against headers this build does not have.
typedef void* (*DefaultScreenFn)();
typedef unsigned long (*ConnectFn)(void* instance, const char* signal, void (*handler)(),
                                   void* data, void* destroy, int flags);

void ScreenChanged(void* /*screen*/, void* /*data*/) {
  NotifyDisplayModeChanged();
}

}  // namespace

Displays& GetDisplays() { return installed ? *installed : theToolkitDisplays; }

Displays* SetDisplays(Displays* displays) {
  Displays* previous = installed;
  installed = displays;
  return previous;
}

DisplayModeListener SetDisplayModeListener(DisplayModeListener listener) {
  DisplayModeListener previous = theListener;
  theListener = listener;
  return previous;
}

void NotifyDisplayModeChanged() {
  if (theListener) theListener();
}

void WatchScreenModeChanges() {
  static bool watching = false;
  if (watching) return;
  auto defaultScreen = ToolkitFunction<DefaultScreenFn>("gdk_screen_get_default");
  auto connect = ToolkitFunction<ConnectFn>("g_signal_connect_data");
  void* screen = defaultScreen ? defaultScreen() : nullptr;
  if (!screen || !connect) return;
  // GLib takes each handler as a plain function pointer and calls it with the signal's own
  // arguments, here the screen and the data pointer, which ScreenChanged's signature matches.
  auto handler = reinterpret_cast<void (*)()>(&ScreenChanged);
  connect(screen, "size-changed", handler, nullptr, nullptr, 0);
  connect(screen, "monitors-changed", handler, nullptr, nullptr, 0);
  // Set only after both signals are connected: a call made before the toolkit has a screen leaves
  // it false, so a later call can still connect.
  watching = true;
}

FakeDisplays::FakeDisplays(const DisplayMode& mode) : mode_(mode) {
  // Keeps what was installed before, so fakes can nest; they must then be destroyed in reverse
  // order, as each destructor puts back its own predecessor.
  previous_ = SetDisplays(this);
}

FakeDisplays::~FakeDisplays() { SetDisplays(previous_); }

bool FakeDisplays::ChangeMode(wxWindow* window, const DisplayMode& mode) {
  changes_.push_back(mode);
  SetMode(mode);
  return true;
}

void FakeDisplays::SetMode(const DisplayMode& mode) {
  const bool changed = !(mode == mode_);
  // Stored before the listener runs, so a listener that asks for the current mode reads the new
  // one. Setting an equal mode tells nobody, though ChangeMode still records it.
  mode_ = mode;
  if (changed) NotifyDisplayModeChanged();
}

}  // namespace kova::platform
