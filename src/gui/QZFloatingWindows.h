// The program's windows that stand over its main window while the main window goes on taking
// input: the video window, a plug-in's editor, the plug-in scan's progress. Each floats over
// every window of the program: a window manager then minimises it alone, and the decks, the
// display and MIDI stay in reach meanwhile. A minimise of the main window takes them along, and
// they come back with it. While a modal window of the program's shows, they float over the main
// window alone, so that the modal window stands over them too.
//
// Threads: main thread only (the toolkit's).
#pragma once

class wxTopLevelWindow;

// From now until it goes, window (whose parent is the main window) floats as above; a window
// without a parent is left as it is. Needs the running toolkit.
void FloatOverTheProgram(wxTopLevelWindow* window);

// A window manager forgets what a window floats over while the windows under it are hidden (as
// a skin load hides the main window), and then keeps a full-screen main window over it: the
// shown window, one FloatOverTheProgram took, is told anew what it floats over and comes on top
// of the program's windows, a modal window that shows still over it. Any other window is left
// as it is.
void FloatOverTheProgramAgain(wxTopLevelWindow* window);

// Whether window, one FloatOverTheProgram took, is minimised because the main window was and
// has not come back since.
bool MinimisedWithTheProgram(const wxTopLevelWindow* window);
