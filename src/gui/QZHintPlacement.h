// The hints (tooltips) of the program's controls, wherever the toolkit shows them.
//
// A hint stays on the screen: the toolkit places a hint before the hint window takes the size
// of its new text, so one shown right after a shorter one, near the screen's right edge, would
// reach past the edge and be cut. Every hint window that shows or changes size is moved back
// onto the screen it is on.
//
// A hint gives way to a modal window: one that showed on a window the modal window now stands
// over goes as the modal window comes, and none of those shows while it is there. The toolkit
// shows its hints above every window, so a hint left from the click that opened a folder
// chooser would stand over the chooser; the hints of the modal window's own controls still show.
//
// Threads: main thread only (the toolkit's).
#pragma once

// Installs both rules (once; later calls do nothing). Needs the running toolkit.
void WatchHintWindows();
