// Lookups the deck handlers share: a deck's player and the skinned controls of a deck's or
// the global actions. Main thread only (the control table is the main thread's).
#pragma once

#include "app/MainFunctions.h"
#include "common/QZActions.h"
#include "gui/QZGuiCore.h"

class CSoundSource;

namespace kova::app {

// Deck A (0) or B (1) when it exists, else null.
CSoundSource* DeckPlayerOf(int deck);
// The control of a named action for deck 0 or 1 (-1 for a global action), null when the
// action is unknown or the skin did not place it.
QZCustomControl* NamedControl(const char* action, int deck);
template <typename T>
T* NamedControlAs(const char* action, int deck) {
  return dynamic_cast<T*>(NamedControl(action, deck));
}
// Display only: the switch state of a named button.
void ShowButtonSwitched(const char* action, int deck, int on);
// A named slider moved to position; its change handler runs (the user-change one does not).
void MoveSliderTo(const char* action, int deck, int position);
bool HasMainWindow();
// The crossfader's position, 0 without a main window or crossfader control.
int CrossfaderPosition();

}  // namespace kova::app
