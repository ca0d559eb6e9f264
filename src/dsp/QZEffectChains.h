// Effect-chain files of the mixer channels and the main thread's idle pass over every
// hosted effect. The file functions are members of CQZMixerChannel
// (SaveEffectsAndParameters, LoadEffectsAndParameters, EffectsGuiIdleCall).
//
// Threads: main thread only. A chain is walked with the list's unlocked cursor, which
// belongs to the main thread (it makes every change to the chain), so writing a file
// never holds the lock the audio thread takes.
#pragma once

// Walks every mixer channel and runs its hosted effects' idle work.
void MixerEffectsGuiIdleCall();
