// The display a window is shown on and its video mode: the size the start-up screen check
// reads, the mode full screen saves and changes. The default asks the toolkit (wxDisplay);
// tests install a FakeDisplays whose size and mode they set and whose mode changes they
// read back, so no test changes the real screen.
// Main thread only.
#pragma once

#include <vector>

class wxWindow;

namespace kova::platform {

// A video mode; all 0 is "no mode" (the saved mode before full screen was ever entered).
struct DisplayMode {
  int width = 0;
  int height = 0;
  int bitsPerPixel = 0;
  int refreshRate = 0;
  bool operator==(const DisplayMode& other) const {
    return width == other.width && height == other.height &&
           bitsPerPixel == other.bitsPerPixel && refreshRate == other.refreshRate;
  }
};

class Displays {
 public:
  virtual ~Displays() = default;
  // The current mode of the display showing window (the first display when window is null
  // or off every display).
  virtual DisplayMode CurrentMode(wxWindow* window) = 0;
  // Switches that display to mode; true when the display took it.
  virtual bool ChangeMode(wxWindow* window, const DisplayMode& mode) = 0;
};

// The displays in use: the installed ones, else the toolkit's.
Displays& GetDisplays();
// Installs displays (not owned; they must outlive their use); null returns to the
// toolkit's. Answers the ones installed before.
Displays* SetDisplays(Displays* displays);

// Told on the main thread when a display's mode changed: a mode switch these displays took,
// or (once watched) the screen changing under the program. One listener; none by default.
using DisplayModeListener = void (*)();
// Installs the listener; null for none. Answers the one installed before.
DisplayModeListener SetDisplayModeListener(DisplayModeListener listener);
// Tells the listener that a mode changed (the displays call it).
void NotifyDisplayModeChanged();
// Watches the toolkit's screen for size and monitor changes made outside the program (another
// program, a monitor plugged in). Needs the running toolkit; a second call does nothing.
void WatchScreenModeChanges();

// Test displays: one display of the given mode, installed for as long as the object lives.
// Mode changes are recorded and take effect.
class FakeDisplays : public Displays {
 public:
  explicit FakeDisplays(const DisplayMode& mode);
  ~FakeDisplays() override;
  FakeDisplays(const FakeDisplays&) = delete;
  FakeDisplays& operator=(const FakeDisplays&) = delete;

  DisplayMode CurrentMode(wxWindow* window) override { return mode_; }
  bool ChangeMode(wxWindow* window, const DisplayMode& mode) override;

  // The screen changing from outside the program: the listener hears of a different mode.
  void SetMode(const DisplayMode& mode);
  const std::vector<DisplayMode>& Changes() const { return changes_; }

 private:
  DisplayMode mode_;
  std::vector<DisplayMode> changes_;
  Displays* previous_ = nullptr;
};

}  // namespace kova::platform
