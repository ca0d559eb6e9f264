// The steps of start-up and shut-down that call parts of the application built elsewhere:
// the settings store and its dialog, the skin, the language chooser, the shortcut tables and
// files, the browser lists, the sampler banks and panels, the video window, the plug-in menu
// and the controller drivers' lights. Each entry starts empty and does nothing (answering 0,
// null or false) until the part that provides it fills it; start-up and shut-down call only
// through here, so they run whole before every part exists.
// Main thread only: filled while the program starts, read by start-up and shut-down.
#pragma once

#include <wx/string.h>

#include "gui/QZGuiCore.h"  // QZControlCallback

class wxWindow;
class wxSizer;
class wxKeyEvent;
class QZPreferences;

namespace kova::app {

struct StartupSeams {
  // Settings: creates the dialog and the store and loads the file at path (UTF-8); 1 on
  // success. The store and the dialog while they exist; the dialog's detach-and-destroy and
  // the store's deletion of shut-down.
  int (*createPreferencesSystem)(wxWindow* parent, const char* path) = nullptr;
  QZPreferences* (*settingsStore)() = nullptr;
  void (*destroySettingsDialog)() = nullptr;
  void (*deleteSettingsStore)() = nullptr;

  // Handlers of controls that the settings dialog, the skin loading and learn mode own.
  QZControlCallback cfgApp = nullptr;
  QZControlCallback reloadSkin = nullptr;
  QZControlCallback learnKeysMidi = nullptr;

  // The language chooser's builder: fills dialog, answers its top sizer.
  wxSizer* (*languageDialogFunc)(wxWindow* dialog, bool fit, bool setSizer) = nullptr;

  // Whether the loaded skin placed a video preview.
  bool (*skinPlacedVideoPreview)() = nullptr;

  // Shortcuts and learn mode: the tables cleared, the two files read and written.
  void (*clearShortcutTables)() = nullptr;
  int (*loadShortcutsKB)(const wxString& path) = nullptr;
  int (*loadShortcutsMIDI)(const wxString& path) = nullptr;
  int (*saveShortcutsKB)(const wxString& path) = nullptr;
  int (*saveShortcutsMIDI)(const wxString& path) = nullptr;
  // The application's key events: kind 1 down, 2 up, 0 character.
  void (*kbCallback)(int kind, wxKeyEvent& event) = nullptr;

  // Controller drivers' lights at the end of start-up.
  void (*controllerLights)() = nullptr;

  // The library: the browser's lists read and written with the data folder; the main
  // playlist's state that start-up and shut-down consult.
  void (*browserLoadAllLists)(const wxString& dataFolder) = nullptr;
  void (*browserSaveAllLists)(const wxString& dataFolder) = nullptr;
  void (*stopMainListSearch)() = nullptr;
  bool (*mainListIsEmpty)() = nullptr;
  int (*mainListFontAdjust)() = nullptr;

  // The plug-in menu after the plug-in list is read.
  void (*updatePluginsListMenu)() = nullptr;

  // Sampler panels and banks.
  void (*createSamplerPanels)(wxWindow* panel) = nullptr;
  void (*deleteSamplerPanels)() = nullptr;
  int (*loadSamplerBanks)(const wxString& path) = nullptr;
  int (*saveSamplerBanks)(const wxString& path) = nullptr;

  // The video window and the skin's video preview.
  void (*createVideoWindow)(wxWindow* mainWindow) = nullptr;
  // The skin's video preview shown or hidden as the skin and the video setting say.
  void (*showVideoPreview)() = nullptr;
  // Reads the video window's position, size and full-screen flag; false without a window.
  bool (*videoWindowGeometry)(int& x, int& y, int& width, int& height, int& fullScreen) = nullptr;
  void (*closeVideoWindow)() = nullptr;
};

StartupSeams& GetStartupSeams();
// Every entry back to empty (tests).
void ResetStartupSeams();

// Calls seam with the arguments when it is filled; otherwise answers fallback.
template <typename R, typename... P, typename... A>
R CallSeam(R (*seam)(P...), R fallback, A&&... args) {
  return seam ? seam(static_cast<A&&>(args)...) : fallback;
}
template <typename... P, typename... A>
void CallSeam(void (*seam)(P...), A&&... args) {
  if (seam) seam(static_cast<A&&>(args)...);
}

}  // namespace kova::app
