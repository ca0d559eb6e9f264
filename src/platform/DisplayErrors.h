// The display server's errors and the process. Main thread only.
#pragma once

namespace kova::platform {

// From now on the display server's errors about a window, a drawable or a pixmap that is not
// there no longer end the process. Another client may destroy any window of the program's at
// any time (a window manager that fails, a tool that kills windows), and until the toolkit has
// read that the window went, it still speaks of the window and of what it held. The toolkit
// ends the process on any error it did not expect, at once, before any store is written; such
// an error is written to standard error instead, also when it arrives while the toolkit traps
// the errors of later requests. An error the toolkit traps (a call that must learn whether its
// request worked, such as a message sent to a window that may have gone) still reaches its
// trap, and every other error goes to the toolkit as before. Once the toolkit runs; a second
// call changes nothing.
void OutliveWindowsDestroyedFromOutside();

}  // namespace kova::platform
