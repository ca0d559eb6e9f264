// A logout, a shutdown or Ctrl+C in a terminal (SIGTERM, SIGHUP, SIGINT) closes the
// application the way its window's close does, so lists, settings, shortcuts and the song
// database are written as at any close. The signal handling only notes the signal and wakes
// the main loop; the close runs from the main loop, once: a signal that
// comes while a close runs, the user's or a signal's, is taken and starts nothing (it only
// ends the dialogs that close has open). From then on the close shows no dialog: each message
// or question it would show is answered as cancelled at once and written to standard error,
// so a store that cannot be saved holds up neither the end nor the stores after it. Main
// thread only.
#pragma once

namespace kova::app {

// The process's first step: a signal that comes before the toolkit runs is noted instead of
// ending the process, and CloseOnTerminationSignals then closes for it.
void HoldTerminationSignalsUntilTheToolkitRuns();
// From now on the three signals close the application. Called once the toolkit runs and
// before start-up, so no signal of a start-up ends the process without its close; a signal
// held since the process began is taken now, as if it came now.
void CloseOnTerminationSignals();
// The program's own process ends as soon as a close a signal asked for has saved what it
// keeps and let the devices go, without the teardown of the window and of the libraries:
// that only frees memory, which the system does at the end anyway, and on a loaded machine
// it takes seconds that a logout does not give. Not for a process that runs on after the
// close (a test's).
void EndTheProcessOnceASignalsCloseIsDone();
// Start-up is over: a close a signal asked for during it runs now, through the main loop.
void TerminationSignalsStartUpFinished();
// The application object goes: the retry timer goes with it. The signals stay taken.
void StopClosingOnTerminationSignals();

// From now on the display connection ending under the program (a logout without quitting
// first, a display server that crashes, a client that kills the program's connection) closes
// it as a signal's close does, without any window: every store written, the recording closed
// whole, no box, nothing drawn, within the bound of each step (platform/DisplayErrors.h). The
// process then ends. Called once the toolkit runs, on the main thread.
void CloseWhenTheDisplayGoes();

}  // namespace kova::app
