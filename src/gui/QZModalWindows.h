// The program's modal windows, as the toolkit shows and hides them: its own dialogs, message
// boxes, questions, file and folder choosers, whoever made them. A modal window stands over
// every other window of the program until it goes; what else the program shows on the screen
// (its hints, the windows that float over it: the video window, a plug-in's editor, the plug-in
// scan's progress) gives way to it, and listens here for when one comes and when the last one
// goes. While the program waits on a modal window it takes no other input, so one the window
// manager minimised is given back at once.
//
// Threads: main thread only (the toolkit's).
#pragma once

#include <functional>

struct _GtkWindow;  // one of the toolkit's own top-level windows (GtkWindow)
class wxWindow;

// Told each time a modal window of the program's has just been asked onto the screen (the
// display server has the request; the window manager may not have answered it yet), and each
// time the last one has gone.
using ModalWindowsListener = std::function<void()>;

// Starts watching (once; later calls do nothing more) and adds listener (when not empty).
// Needs the running toolkit.
void WatchModalWindows(ModalWindowsListener listener = {});

// From now on a modal window of the program's that the window manager minimises (a title bar's
// box, its window menu, a pager) comes back at once: the window manager minimises the windows
// it stands over with it, and a minimised modal window would leave the program out of the
// user's reach, or, at the start before the main window shows, nothing of it on the screen at
// all. Needs the running toolkit; a second call changes nothing.
void KeepModalWindowsInSight();

// Whether a modal window of the program's shows now.
bool AModalWindowShows();

// Whether window stands over the modal window that came last: it is that window, or a window
// that stands on it (a popup of the dialog, its hints). True for every window while no modal
// window shows.
bool StandsOverTheModalWindows(_GtkWindow* window);

// The modal window that came last; null while none shows.
_GtkWindow* TopModalWindow();

// The top-level window has a new window on the screen (another program destroyed its old one):
// once the window manager shows the new one, the modal windows of the program's that stood
// over the old one stand over it, and the one that came last has the keyboard. The window
// manager learnt that they stand over the window while the old one was there; told again of
// the new one before it manages it, it takes them for windows of their own, and a full-screen
// window stacks over every such window. Nothing while no modal window shows.
void StandTheModalWindowsOver(wxWindow* window);
