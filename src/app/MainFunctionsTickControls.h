// What the display tick, the deck display update and auto-mix share among themselves: the
// controls they reach by action name and the reset of their own state. Main thread only.
#pragma once

#include "common/QZActions.h"
#include "gui/QZGuiCore.h"

namespace kova::app {

// A control of one action, its action row looked up once. The control of a deck (0, 1) or
// the global one (-1); null when the table holds none of that type.
class TickControl {
 public:
  // Not explicit: tables of controls are written as lists of action names.
  TickControl(const char* action) : action_(GetActionIndex(action)) {}
  template <typename T>
  T* Get(int deck) const {
    if (action_ <= 0 || deck < -1 || deck > 1) return nullptr;
    const int entry = GetActionControlIndex(action_, deck);
    if (entry < 0 || entry >= kQZMaxControls) return nullptr;
    return dynamic_cast<T*>(QZBaseWindow::Controls[entry]);
  }

 private:
  int action_;
};

}  // namespace kova::app

// The auto-mix slide and the deck display update's memory of answered loads back to idle.
void ResetAutoMixState();
void ResetDeckDisplayState();
