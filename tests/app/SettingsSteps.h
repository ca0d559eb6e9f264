#pragma once
// What a DJ does in the settings dialog of the started program, by hand through the display
// server: the skin's settings button opens it, the DJ works in it, it closes as its close box
// closes it;
// an item of a drop-down list is chosen as a hand chooses it. Main thread of the test.
#include <functional>

class wxComboBox;
class wxDialog;
class wxWindow;

namespace kova::test {

class ScriptedUiHooks;

// The DJ presses the skin's settings button; the settings come up as the program's modal
// dialog (run through hooks, which record it), the DJ works in them (steps, run inside the
// dialog's modal loop once it shows and has the keyboard) and closes them as their close box
// does, which writes the settings. Answers whether the dialog came up.
bool WorkInSettings(ScriptedUiHooks& hooks, const std::function<void(wxDialog*)>& steps);

// Whether the window (or a window inside it) has the keyboard.
bool HasTheKeyboard(wxWindow* window);

// The DJ opens the list with a click on its arrow and clicks the item once it is lit under
// the pointer; the test fails (fatally) when the list does not open or close.
void ChooseWithTheMouse(wxComboBox* list, int item);

}  // namespace kova::test
