// Small lookups the pitch, effect and mixer handlers share: the skinned control of an action
// by name for a deck (-1 global), typed, and the deck numbers the handlers act on.
// Main thread only.
#pragma once

#include <wx/string.h>

#include "app/MainFunctions.h"
#include "common/QZActions.h"
#include "gui/QZButton.h"
#include "gui/QZCustomControl.h"
#include "gui/QZSlider.h"
#include "gui/QZStaticText.h"

namespace kova::app::handlers {

constexpr int kGlobalDeck = -1;

inline bool IsHandlerDeck(int deck) { return deck == 0 || deck == 1; }

inline QZCustomControl* ControlNamed(const char* action, int deck) {
  const int index = GetActionIndex(action);
  if (index == QZ_ACTION_NONE) return nullptr;
  return GetActionControl(index, deck);
}

template <typename T>
T* Named(const char* action, int deck) {
  return dynamic_cast<T*>(ControlNamed(action, deck));
}

inline void ShowCaption(const char* action, int deck, const wxString& text) {
  if (auto* caption = Named<CQZStaticText>(action, deck)) caption->SetCaption(text);
}

// Display only: the button changes its look, its handlers do not run.
inline void ShowSwitched(const char* action, int deck, int on) {
  if (auto* button = Named<CQZButton>(action, deck)) button->SetSwitched(on ? 1 : 0, 0);
}

inline bool IsSwitchedOn(const char* action, int deck) {
  auto* button = Named<CQZButton>(action, deck);
  return button && button->GetSwitched() != 0;
}

// Moves a slider without its user-change handler (its change handler still runs).
inline void MoveSlider(const char* action, int deck, int position) {
  if (auto* slider = Named<CQZSlider>(action, deck)) slider->SetPos(position, 0);
}

inline CSoundSource* HandlerDeck(int deck) { return IsHandlerDeck(deck) ? decks[deck] : nullptr; }

}  // namespace kova::app::handlers
