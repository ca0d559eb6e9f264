#pragma once
// Steps the started-program tests share: the settings file the program finds or left, the
// started program's controls, and waits for where its windows show. Real input through the
// display server is ServerInput.h's, screen reads ScreenPixels.h's, waits on other threads and
// processes Waits.h's. Main thread of the test.
#include <wx/gdicmn.h>
#include <wx/string.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "AppTestEnvironment.h"
#include "app/MainFunctions.h"
#include "common/QZActions.h"
#include "fixtures/ScreenPixels.h"
#include "fixtures/ServerInput.h"
#include "fixtures/Waits.h"

class QZCustomControl;
class wxWindow;
struct _XDisplay;  // the display server connection (Xlib's Display)

namespace kova::test {

// The started program's control of action (by its skin name) for deck (0 A, 1 B; -1 for a
// global action), as type T; nullptr when the skin places none or it is of another type.
template <typename T>
T* Control(const char* action, int deck = -1) {
  return dynamic_cast<T*>(GetActionControl(GetActionIndex(action), deck));
}
// What the started program's text control of action for deck shows; "<none>" without one.
wxString Caption(const char* action, int deck = -1);

// A settings file as the program's store writes it, put in the environment's data folder
// before the program starts (integer settings by name).
void WriteStoredSettings(const AppTestEnvironment& env,
                         const std::vector<std::pair<std::string, int>>& values);
// An integer setting as the environment's settings file holds it; fallback when it holds none.
int StoredSetting(const AppTestEnvironment& env, const char* key, int fallback = -12345);

// The started program's video window once the display tick has placed it and, when it shows,
// the display server has it at that place (bounded waits; the test then fails on what it
// finds): its outer rectangle, empty without a window.
wxRect WaitForVideoWindowPlace();

// The window the display server shows on the desktop for a top-level window: the child of the
// root window that holds it (the window manager's frame, or the window itself without one); 0
// when the window has none yet.
unsigned long DesktopWindowOf(_XDisplay* display, wxWindow* window);  // an X Window id

// Where the display server shows a top-level window on the desktop now (its window manager's
// frame around it, when it has one); empty when the server shows no such window. A frame that
// goes while it is read (the window manager lets the window go) reads as none.
wxRect ServerPlace(wxWindow* window);
// The same, once that place has stayed the same over a good number of the toolkit's passes.
wxRect ServerPlaceWhenSettled(wxWindow* window);

// The test's screen is larger than the display the program is told of: a main window that
// fills that display goes to the screen's corner, where it would lie on the display itself.
void PutClientAreaAtTheScreensCorner();

// Each deck's area on the screen: the box around every shown deck control of that deck (its
// buttons, sliders, read-outs, jog wheel and waveforms); [0] deck A, [1] deck B.
std::vector<wxRect> DeckAreasOnScreen();

// Each control the loaded default skin made: one the skin leaves out is neither placed nor
// shown; every other is placed, and check (given the control's entry) tests the rest, its
// failures traced with the control's action and entry. Answers how many are placed.
int ExpectTheDefaultSkinsControlsPlaced(
    const std::function<void(int entry, QZCustomControl* control)>& check);

// Waits (bounded, 60 s) until the display tick has run count more passes: what the window
// shows then is what the program makes of everything before.
void WaitForDisplayPasses(int count);

// The key "k" (code 75, no modifier) stored as deck A's play and pause, as the learn button
// stores it, in the environment's data folder for the program to find when it starts.
void StoreKeyKAsDeckAPlay(const AppTestEnvironment& env);

// Deck A has a song and plays it.
bool DeckAPlays();

// A 440 Hz tone of the given length written into folder, dropped on deck A and loaded there,
// and deck A's play button clicked through the display server: the test fails (fatally, so a
// caller asserts no fatal failure) unless deck A then plays. Decks play only while a sound card
// runs (PacedSoundCard).
void DropAToneOnDeckAAndPlay(const std::string& folder, double seconds);

}  // namespace kova::test
