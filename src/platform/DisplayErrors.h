// The display server's errors and the process: the errors about windows gone, and the end of
// the connection itself. Main thread only, but for what each says of itself.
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

// What the program does when its connection to the display server ends under it (a logout
// without quitting first, a server that crashes, a client that kills the program's connection):
// the application's close without any window. Implemented by the application, in one place.
class DisplayGoneClose {
 public:
  // Main thread, from inside the display library, which ends the process once this returns.
  // Nothing may touch the display or the toolkit's windows again: no box, nothing drawn.
  virtual void CloseWithoutTheDisplay() = 0;

 protected:
  ~DisplayGoneClose() = default;
};

// From now on the end of the toolkit's display connection runs close (which must outlive the
// process) instead of ending the process at once, and the process then ends with status 0. The
// close is bounded: a step of it that takes longer than kDisplayGoneStepSeconds (a store whose
// folder hangs: a network or FUSE mount, a stuck write) ends the process with status 1, and
// every step done before it stays done. A second call only changes the close. Main thread.
void CloseWhenTheDisplayGoes(DisplayGoneClose& close);
// The most seconds one step of the close without the display may take.
constexpr int kDisplayGoneStepSeconds = 4;
// Whether the display connection has ended: from then on nothing may show or draw. Any thread.
bool DisplayGone();
// The close without the display has done a step (a store written or given up on): the next
// step has the whole bound again. Nothing while the display is there. Main thread.
void DisplayGoneCloseStepDone();

}  // namespace kova::platform
