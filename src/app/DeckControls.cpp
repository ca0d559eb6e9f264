// Lookups the deck handlers share. Main thread only.
#include "app/DeckControls.h"

#include "dsp/QZSoundCore.h"
#include "gui/QZButton.h"
#include "gui/QZSlider.h"

namespace kova::app {

// The range test guards the index: -1, the deck of global actions, gives null instead of reading
// before the array.
CSoundSource* DeckPlayerOf(int deck) { return deck == 0 || deck == 1 ? decks[deck] : nullptr; }

QZCustomControl* NamedControl(const char* action, int deck) {
  const int index = GetActionIndex(action);
  if (index == QZ_ACTION_NONE) return nullptr;
  return GetActionControl(index, deck);
}

void ShowButtonSwitched(const char* action, int deck, int on) {
  // The cast also gives null for a control of another class, so a skin that places something else
  // here is left alone.
  if (auto* button = NamedControlAs<CQZButton>(action, deck)) button->SetSwitched(on, 0);
}

void MoveSliderTo(const char* action, int deck, int position) {
  if (auto* slider = NamedControlAs<CQZSlider>(action, deck)) slider->SetPos(position, 0);
}

bool HasMainWindow() { return GetApplicationMainWindow() != nullptr; }

int CrossfaderPosition() {
  if (!HasMainWindow()) return 0;
  auto* crossfader = NamedControlAs<CQZSlider>("crossfader", -1);
  // Callers cannot tell a missing crossfader from one standing at 0, deck A's end.
  return crossfader ? crossfader->GetPos() : 0;
}

}  // namespace kova::app
