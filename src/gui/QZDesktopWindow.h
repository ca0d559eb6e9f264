// How a top-level window of the program's stands on the desktop, as the display server and the
// window manager have it: the frame the window manager puts around it, where that frame shows,
// and which of the program's windows it floats over (the work area of its screen is the
// platform's, DialogPlace.h). The toolkit's own account of these is a guess kept from other
// windows and events that come late; these read or tell the display server itself.
//
// Threads: main thread only (the toolkit's).
#pragma once

#include <wx/gdicmn.h>

class wxWindow;

// What a window manager's frame adds on each side of a window's client area.
struct QZFrameExtents {
  int left = 0;
  int right = 0;
  int top = 0;
  int bottom = 0;
  wxSize Added() const { return wxSize(left + right, top + bottom); }
  bool operator==(const QZFrameExtents& o) const {
    return left == o.left && right == o.right && top == o.top && bottom == o.bottom;
  }
  bool operator!=(const QZFrameExtents& o) const { return !(*this == o); }
};

// The frame the window manager gives the top-level window, as it told it on the window; false
// when none told it (no window manager, or it has not taken the window in yet).
bool ReadFrameExtents(const wxWindow* window, QZFrameExtents& extents);
// The frame around the shown top-level window as the display server shows it: where its client
// area lies inside its window manager's frame (all 0 without one). For a window manager that does
// not tell its frame (twm). False while the server does not show the window.
bool ReadFrameAsShown(const wxWindow* window, QZFrameExtents& extents);
// Asks the window manager to tell the frame it would give the window, before the window shows.
void AskForFrameExtents(wxWindow* window);
// The frame the running window manager gives a window with a title bar, as the main window has
// outside full screen: asked of it with a window of the display server's that never shows, so
// the answer holds while the program's own windows are hidden or full screen. Waits a moment for
// the answer; false when no window manager that answers such a question runs. A window
// manager's answer is kept for as long as it runs, or until ForgetFrameOfATitledWindow (its
// theme changed).
bool FrameExtentsOfATitledWindow(QZFrameExtents& extents);
void ForgetFrameOfATitledWindow();

// Where the display server shows the top-level window's outer corner on the desktop: the corner
// of the window manager's frame around it, or of the window itself without one. False while
// the server does not show the window, and while the window manager shows it in passing only
// (its frame on its way to or from a minimise).
bool ReadDesktopPlace(const wxWindow* window, wxPoint& place);

// Asks the window manager to put the corner of its frame around the top-level window at place,
// also where the toolkit believes the window stands already: its belief is a guess of the frame
// around the window, which it would not move from.
void AskForDesktopPlace(wxWindow* window, const wxPoint& place);

// Makes the shown or hidden top-level window float over other windows of the program: over
// owner alone when one is given, else over every window of the program. A window manager takes
// a window that floats over one window for a part of it, and minimises the two together; one
// that floats over all of the program's windows it minimises alone. A window whose window on
// the screen another program destroyed is left as it is.
void FloatOver(wxWindow* window, wxWindow* owner);
// Makes the top-level window float over none of the program's windows: a window manager then
// neither minimises it nor brings it back together with another window. A window whose window
// on the screen another program destroyed is left as it is.
void FloatOverNothing(wxWindow* window);
