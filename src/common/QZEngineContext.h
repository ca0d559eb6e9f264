// What the codecs and the engine need from the application core, without including it:
// the Stripes folder and the deck that leads the mix. The application core fills the
// hooks once at start-up (app/MainFunctions.cpp does it while the program loads); until
// a hook is set the folder is empty and there is no master deck.
//
// Threads: the hooks are set before any engine thread runs and read from any thread;
// the master deck hook is called on the audio thread, so it must not lock or allocate.
#pragma once

#include <string>

class CSoundSource;

namespace kova::engine {

using StripesFolderHook = std::string (*)();
using MasterDeckHook = CSoundSource* (*)();

void SetStripesFolderHook(StripesFolderHook hook);
void SetMasterDeckHook(MasterDeckHook hook);

// The Stripes folder (UTF-8, ending with the separator), or "" before start-up set it.
std::string StripesFolder();
// The deck that leads the mix, or null.
CSoundSource* MasterDeck();

}  // namespace kova::engine
