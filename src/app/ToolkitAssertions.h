// The toolkit's assertions in the program the DJ runs. Any thread.
#pragma once

namespace kova::app {

// What starts the line an assertion of the toolkit's writes to standard error.
constexpr char kToolkitAssertionMark[] = "toolkit assertion failed";

// From now on an assertion of the toolkit's is written to standard error, one line that starts
// with kToolkitAssertionMark, and the program goes on. Left to itself the toolkit shows a box
// whose Stop ends the process at once, with nothing of the DJ's work since the start written.
// Before the toolkit starts.
void LogToolkitAssertions();

}  // namespace kova::app
