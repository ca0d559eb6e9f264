#ifndef QZ_GUI_QZAPPSERVICES_H
#define QZ_GUI_QZAPPSERVICES_H

// The services of the application core, the music library and the controllers that the
// skinned windows and controls call. Those layers sit above this one, so they fill this
// table when they start; until then every entry does nothing (and answers 0 or null).
// Main thread only: the table is filled at start-up and read by windows and controls.

#include <functional>

class QZMainWindow;
class QZCustomControl;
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

  // Music library: the browser control rescans the mounted volumes.
  std::function<void(QZCustomControl* browser)> rescanDisks;

  // Controllers: shortcut learn mode and MIDI.
  std::function<int()> learningModeActivated;
  std::function<void()> checkIfNoteShouldBeInToggledMode;
  std::function<void(int slot)> setKbCurrentIndex;  // KB_CURRENT_INDEX
  std::function<void(QZMainWindow* window, int value)> midiProcessRequest;  // command 64

  // Video mixing window and its renderers.
  std::function<CAudioSignalSource*(int deck)> getDeckAudioSource;  // decks A (0) and B (1)
  std::function<void(int show)> showEnableVideoButtons;   // the skin's enable-video buttons
  std::function<void(int enabled)> setVideoMixingWindowEnabled;  // the window's setting
};

// The table in use; its entries start as do-nothing defaults.
QZAppServices& GetAppServices();
// Puts every entry back to its do-nothing default (tests).
void ResetAppServices();

#endif  // QZ_GUI_QZAPPSERVICES_H
