// The program's windows beside the main window stay on the screen as the screen and the desktop's
// panels change under them (a monitor unplugged, a panel that comes).
//
// Threads: main thread only (the toolkit's).
#pragma once

class QZVideoPreviewFrame;
class wxWindow;

// Every top-level window of the program's that shows in a window (not full screen, maximised or
// minimised) but the main window, whose skin has a rule of its own: the video window, the
// toolkit's message boxes and questions, Setup and the dialogs over it, plug-in editors, the
// scan's window. One whose frame no longer lies inside the work area of its screen goes inside it
// by the rule that places the program's windows as they open (PlaceKeptInside, DialogPlace.h):
// whole where it fits, its title bar on the screen where it does not. One that lies inside stays
// where it is, where the DJ put it. The video window (null: none) keeps to its own rule
// (QZVideoPreviewFrame::KeepInsideTheWorkArea).
void KeepTheProgramsWindowsInsideTheWorkArea(const wxWindow* mainWindow,
                                             QZVideoPreviewFrame* videoWindow);
