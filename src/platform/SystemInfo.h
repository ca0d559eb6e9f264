#pragma once

namespace kova::platform {

// Number of processors online; 1 when the system cannot tell.
int ProcessorCount();

// The process's text set-up, called once after the toolkit has started: the
// user's locale for everything, then C numerics (XML numbers always use '.'),
// and a UTF-8 character type (C.UTF-8 when the environment names none).
void SetUpProcessLocale();

// Called before the toolkit starts. The toolkit's display opening otherwise loads the
// system's OpenGL drivers to pick visuals for its own GL drawing areas, which this program
// does not use (its video window makes its own GL contexts when it is created). A setting of
// the user's (GDK_GL) is kept.
void SkipToolkitGlProbe();

// Called before the toolkit starts. The toolkit then draws each frame of a window in this
// process's memory and sends it to the display once, instead of into a buffer held by the
// display, which takes every redrawn control's picture as a transfer of its own and answers
// each with an event the program must read: about forty a frame while both decks play, a
// tenth of the main thread. What reaches the screen is the same. A setting of the user's
// (GDK_RENDERING) is kept.
void DrawFramesInMemory();

}  // namespace kova::platform
