// The program's own dialogs have a caption, a system menu and a close box, and nothing more.
// Threads: main thread only.
#pragma once

class wxDialog;

// Escape closes the dialog as its close box does (its close handler runs, a modal dialog ends
// as cancelled), whatever has the focus inside it. (A window manager may offer a minimise box
// all the same; a modal dialog it minimises comes back at once, as every modal window of the
// program's does: gui/QZModalWindows.h.) Call once, when the dialog is made.
void UseCloseBoxOnly(wxDialog* dialog);
