// The services of other parts of the application that the settings reactions and the
// settings dialog call: skin discovery and loading, the deck and auto-mix handlers, the
// library's browser and playlist controls and the controller notifications. Each entry
// starts as a do-nothing default; start-up fills the ones whose parts exist. Main thread
// only: filled at start-up, read by the reactions.
#pragma once

class wxComboBox;
class QZCustomControl;

struct QZSettingsHooks {
  // Fills the found-skins table and, when it was empty, the skin combo box (may be null).
  void (*scanAllSkins)(wxComboBox* box) = [](wxComboBox*) {};
  // Index of the default skin for the screen in the found-skins table.
  int (*getDefaultSkin)() = [] { return 0; };
  // Loads the skin of a found-skins index into the main window.
  void (*loadSkin)(int index) = [](int) {};
  // The key lock of deck 0 to 3.
  void (*setKeyLock)(int deck, int on) = [](int, int) {};
  // Starts the automatic mix with the next track.
  void (*autoMixNext)() = [] {};
  // The browser control (entry 372): keep the play history; search all lists.
  void (*browserSetKeepHistory)(QZCustomControl* browser, int on) = [](QZCustomControl*, int) {};
  void (*browserSetSearchAllLists)(QZCustomControl* browser, int on) = [](QZCustomControl*, int) {};
  // The main playlist control (entry 370): font size adjustment.
  void (*playlistAdjustFont)(QZCustomControl* playlist, int adjust) = [](QZCustomControl*, int) {};
  // A controller notification: name, deck (-1 for none) and value.
  void (*setControllerNotification)(const char* name, int deck, int value) = [](const char*, int,
                                                                                int) {};
};

// The table in use.
QZSettingsHooks& GetSettingsHooks();
// Puts every entry back to its do-nothing default (tests).
void ResetSettingsHooks();
