#include "platform/DisplayModes.h"

#include <wx/display.h>
#include <wx/window.h>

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
    return DisplayOf(window).ChangeMode(
        wxVideoMode(mode.width, mode.height, mode.bitsPerPixel, mode.refreshRate));
  }

 private:
  static wxDisplay DisplayOf(wxWindow* window) {
    const int index = window ? wxDisplay::GetFromWindow(window) : wxNOT_FOUND;
    return wxDisplay(index == wxNOT_FOUND ? 0u : static_cast<unsigned>(index));
  }
};

ToolkitDisplays theToolkitDisplays;
Displays* installed = nullptr;

}  // namespace

Displays& GetDisplays() { return installed ? *installed : theToolkitDisplays; }

Displays* SetDisplays(Displays* displays) {
  Displays* previous = installed;
  installed = displays;
  return previous;
}

FakeDisplays::FakeDisplays(const DisplayMode& mode) : mode_(mode) {
  previous_ = SetDisplays(this);
}

FakeDisplays::~FakeDisplays() { SetDisplays(previous_); }

bool FakeDisplays::ChangeMode(wxWindow* window, const DisplayMode& mode) {
  changes_.push_back(mode);
  mode_ = mode;
  return true;
}

}  // namespace kova::platform
