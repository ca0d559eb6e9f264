// The hints (tooltips) of the program's controls stay on the screen. The toolkit places a hint
// before the hint window takes the size of its new text: one shown right after a shorter one,
// near the screen's right edge, reaches past the edge and is cut. Once installed, every hint
// window that shows or changes size is moved back onto the screen it is on.
//
// Threads: main thread only (the toolkit's).
#pragma once

// Installs the watch (once; later calls do nothing). Needs the running toolkit.
void KeepHintsOnScreen();
