// The program's windows that stand over its main window while the main window goes on taking
// input: the video window, a plug-in's editor, the plug-in scan's progress. Each floats over
// every window of the program: a window manager then minimises it alone, and the decks, the
// display and MIDI stay in reach meanwhile. A minimise of the main window takes along the ones
// that show, and they come back with it; one the user minimised alone stays as the user left it.
// While a modal window of the program's shows, they float over the main window alone, so that
// the modal window stands over them too, and it comes back over one the user clicks.
//
// Threads: main thread only (the toolkit's).
#pragma once

class wxTopLevelWindow;

// From now until it goes, window (whose parent is the main window) floats as above; a window
// without a parent is left as it is. Needs the running toolkit.
void FloatOverTheProgram(wxTopLevelWindow* window);

// A window manager forgets what a window floats over while the windows under it are hidden (as
// a skin load hides the main window), and then keeps the main window over it: every window
// FloatOverTheProgram took that shows (and is not minimised) is told anew what it floats over
// and comes on top of the program's windows, a modal window that shows still over them.
void FloatOverTheProgramAgain();

// Whether window, one FloatOverTheProgram took, is minimised because the main window was and
// has not come back since.
bool MinimisedWithTheProgram(const wxTopLevelWindow* window);
