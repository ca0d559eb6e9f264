#ifndef QZ_GUI_QZAPPSERVICES_H
#define QZ_GUI_QZAPPSERVICES_H

// The services of the application core, the music library and the controllers that the
// skinned windows and controls call. Those layers sit above this one: the application fills
// every entry in one place as it starts, before the first window, and the test build's
// start-up check stops a start that left one empty. No entry has a default, so calling an
// empty one is a wiring fault, not "nothing connected".
// Main thread only: the table is filled at start-up and read by windows and controls.

#include <functional>

class QZMainWindow;
class CAudioSignalSource;

struct QZAppServices {
  // Application core.
  std::function<QZMainWindow*()> getApplicationMainWindow;       // MainFrame, or null
  std::function<void(QZMainWindow* window)> initializeAppControls;  // from the constructor
  std::function<void(int, int, int)> guiIdle;                    // every idle event
  std::function<void(int, int, int)> about;                      // command 5014
  std::function<void(int, int, int)> preferences;                // command 5022
  std::function<void(int, int, int)> help;                       // command 5025
  std::function<void(QZMainWindow* window)> displayTick;         // command 32 and timers
  std::function<void(int commandId)> menuSelected;               // commands 1500 to 2500

  // Controllers: shortcut learn mode and MIDI.
  std::function<int()> learningModeActivated;
  std::function<void()> checkIfNoteShouldBeInToggledMode;
  std::function<void(int slot)> setKbCurrentIndex;  // KB_CURRENT_INDEX
  std::function<void(QZMainWindow* window, int value)> midiProcessRequest;  // command 64

  // Video mixing window and its renderers.
  std::function<CAudioSignalSource*(int deck)> getDeckAudioSource;  // decks A (0) and B (1)
  std::function<void(int show)> showEnableVideoButtons;   // the skin's enable-video buttons
  std::function<void(int enabled)> setVideoMixingWindowEnabled;  // the window's setting
  // Music library: the list actions the playlist view's menus and keys run, each called as
  // (value, tag, deck).
  std::function<void(int, int, int)> listPreview;              // FPreview
  std::function<void(int, int, int)> listSearchStop;           // FSearchStop
  std::function<void(int, int, int)> listClear;                // FClearList
  std::function<void(int, int, int)> listAddDialog;            // FAddDialog
  std::function<void(int, int, int)> deckLoadFromCursor;       // FDeck_LoadFromCursor
  std::function<void(int, int, int)> analyzeSongFromCursor;    // FAnalyzeSongFromCursor
  std::function<void(int, int, int)> analyzeAllSongsFromList;  // FAnalyzeAllSongsFromList
  std::function<void(int, int, int)> editFileInfo;             // FEditFileInfo
};

// The table in use; every entry starts empty until the application fills it.
QZAppServices& GetAppServices();

#endif  // QZ_GUI_QZAPPSERVICES_H
