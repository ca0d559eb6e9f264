#pragma once
// Steps the started-program tests share around a start: the settings file the program finds
// or left, and the wait for the video window's place. Main thread of the test.
#include <wx/gdicmn.h>

#include <string>
#include <utility>
#include <vector>

#include "AppTestEnvironment.h"

class wxWindow;
struct _XDisplay;  // the display server connection (Xlib's Display)

namespace kova::test {

// A settings file as the program's store writes it, put in the environment's data folder
// before the program starts (integer settings by name).
void WriteStoredSettings(const AppTestEnvironment& env,
                         const std::vector<std::pair<std::string, int>>& values);
// An integer setting as the environment's settings file holds it; fallback when it holds none.
int StoredSetting(const AppTestEnvironment& env, const char* key, int fallback = -12345);

// The started program's video window once the display tick has placed it and the toolkit has
// given it that place (bounded waits; the test then fails on what it finds): its screen
// rectangle, empty without a window.
wxRect WaitForVideoWindowPlace();

// The window the display server shows on the desktop for a top-level window: the child of the
// root window that holds it (the window manager's frame, or the window itself without one); 0
// when the window has none yet.
unsigned long DesktopWindowOf(_XDisplay* display, wxWindow* window);  // an X Window id

// Where the display server shows a top-level window on the desktop (its window manager's frame
// around it, when it has one) once that place has stayed the same over a good number of the
// toolkit's passes; empty when the server shows no such window.
wxRect ServerPlaceWhenSettled(wxWindow* window);

// The test's screen is larger than the display the program is told of: a main window that
// fills that display goes to the screen's corner, where it would lie on the display itself.
void PutClientAreaAtTheScreensCorner();

// Each deck's area on the screen: the box around every shown deck control of that deck (its
// buttons, sliders, read-outs, jog wheel and waveforms); [0] deck A, [1] deck B.
std::vector<wxRect> DeckAreasOnScreen();

}  // namespace kova::test
