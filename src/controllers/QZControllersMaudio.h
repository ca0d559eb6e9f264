#pragma once
// The built-in driver of the M-Audio Xponent: the channel chooses the deck (0 deck A,
// 1 deck B, 2 the mixer); known messages become emulated input on the action controls,
// other controller changes and notes go to the learned shortcut map. No lights.
//
// Threads: main thread only.

int initMaudioControllers();
void deinitMaudioControllers();
void GUISynched_MIDICallbackMaudio(void* controller, int status, int channel, int number,
                                   int value, int time);
