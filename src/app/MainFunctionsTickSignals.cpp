// What lower layers tell the display tick without knowing it: the recorder's failed disk
// write and a change of the screen mode each raise the tick's signal, which the next pass
// answers. The tick also keeps each deck's "deck_scratch" button lit while its jog scratches,
// since the player clears that mode itself (pause, load, end of track).
//
// Threads: the recorder's hook runs on its writer thread (or the audio thread) and only
// stores an atomic; the display listener and the button update run on the main thread.
#include "app/MainFunctions.h"
#include "app/MainFunctionsTickControls.h"
#include "dsp/QZSoundCore.h"
#include "gui/QZButton.h"
#include "platform/DisplayModes.h"
#include "soundio/QZRecorder.h"

using kova::app::TickControl;

void InstallTickSignals() {
  SetRecorderWriteFailedHook([] { diskRecWriteErrorSignal.store(1); });
  kova::platform::SetDisplayModeListener([] { FScreenResolutionChanged.store(1); });
  kova::platform::WatchScreenModeChanges();
}

void ShowJogScratchModes() {
  static const TickControl scratch{"deck_scratch"};
  for (int deck = 0; deck < 2; ++deck) {
    CQZButton* button = scratch.Get<CQZButton>(deck);
    if (!button || !decks[deck]) continue;
    const int on = decks[deck]->jogScratchMode.load() ? 1 : 0;
    if (button->GetSwitched() != on) button->SetSwitched(on, 0);
  }
}
