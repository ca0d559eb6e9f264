// What the settings reactions and the settings dialog need from the skin discovery and loading,
// the deck handlers and the automatic mix: parts of the application that need the whole main
// window, which the settings' own tests run without. Every entry starts empty; start-up fills
// all of them in one place (InstallSettingsHooks) and checks that none is left. Main thread
// only: filled at start-up, read by the reactions.
#pragma once

class wxComboBox;

struct QZSettingsHooks {
  // Fills the found-skins table when it is empty, and the skin combo box (may be null) with it.
  void (*scanAllSkins)(wxComboBox* box) = nullptr;
  // Index of the default skin for the screen in the found-skins table.
  int (*getDefaultSkin)() = nullptr;
  // Loads the skin of a found-skins index into the main window; answers the index of the skin
  // on screen afterwards (another one when the skin was refused or replaced), -1 when none is.
  int (*loadSkin)(int index) = nullptr;
  // The key lock of deck 0 to 3.
  void (*setKeyLock)(int deck, int on) = nullptr;
  // Starts the automatic mix with the next track.
  void (*autoMixNext)() = nullptr;
};

// The table in use.
QZSettingsHooks& GetSettingsHooks();
// Puts every entry back to empty (tests).
void ResetSettingsHooks();
// The application's entries, every one of them.
void InstallSettingsHooks();
// The name of the first empty entry; null when all are filled.
const char* FirstEmptySettingsHook();
