// The program's modal windows and the window manager. Main thread only.
#pragma once

namespace kova::platform {

// From now on a modal window of the program's that the window manager minimises (a title bar's
// box, its window menu, a pager) comes back at once: every message box, question, chooser and
// dialog the program waits on. The window manager minimises the windows it stands over with it,
// and while the program waits on that window it takes no other input, so a minimised modal
// window would leave the program out of the user's reach, or, at the start before the main
// window shows, nothing of it on the screen at all. Once the toolkit runs; a second call changes
// nothing.
void KeepModalWindowsInSight();

}  // namespace kova::platform
