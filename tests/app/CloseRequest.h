#pragma once
// What a window manager sends a window when the user presses its close box: the request to
// close, through the display server. Threads: the test's main thread.
class wxWindow;

namespace kova::test {

// Sent to the top-level window top; false when it has no window on the server yet. The
// toolkit takes it among its events: the test waits for what the close does.
bool AskToCloseAsItsCloseBoxDoes(wxWindow* top);

}  // namespace kova::test
