#pragma once
// The built-in driver of the Reloop Digital Jockey 2 Interface Edition: its two jog wheels
// and the pitch bends of decks A and B; other controller changes and notes go to the
// learned shortcut map. No lights.
//
// Threads: main thread only.

int initReloopControllers();
void deinitReloopControllers();
void GUISynched_MIDICallbackReloop(void* controller, int status, int channel, int number,
                                   int value, int time);
