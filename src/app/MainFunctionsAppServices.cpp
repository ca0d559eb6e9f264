// The one place that fills the services table through which the skinned windows and controls
// reach the application core, the music library and the controllers. Start-up calls it before
// the first window; the test build's seam check then finds every entry filled.
// Main thread only.
#include "app/MainFunctions.h"
#include "app/QZHandlers.h"
#include "app/QZSkins.h"
#include "controllers/QZMidiQueue.h"
#include "dsp/QZSoundCore.h"
#include "gui/QZAppServices.h"
#include "gui/QZMustNotWaitForTheUser.h"

void InstallAppServices() {
  QZAppServices& services = GetAppServices();
  // Application core.
  services.getApplicationMainWindow = GetApplicationMainWindow;
  services.initializeAppControls = InitializeAppControls;
  services.guiIdle = FGuiIdleApp;
  services.about = FAboutApp;
  services.preferences = FCfgApp;
  services.help = FHelpApp;
  services.displayTick = AnswerDisplayRequest;
  services.menuSelected = [](int id) { FMenuSelectedApp(id, -1, -1); };

  // Controllers: shortcut learn mode and MIDI.
  services.learningModeActivated = GetLearningModeActivated;
  services.checkIfNoteShouldBeInToggledMode = CheckIfNoteShouldBeInToggledMode;
  services.setKbCurrentIndex = [](int slot) { KB_CURRENT_INDEX = slot; };
  services.midiProcessRequest = [](QZMainWindow* window, int value) {
    // A control pressed from MIDI that shows a message or the plug-in menu shows it after the
    // batch: the next batches go on under it, and the controller script that pressed it
    // returns at once instead of running on until the user answers. A question the batch
    // must have answered at once lets the next batches run under it.
    const CQZMustNotWaitForTheUser noWaitingInTheBatch(LetTheMidiTurnGo);
    MIDIProcessRequestCallback(window, value);
  };

  // Video mixing window and its renderers.
  services.getDeckAudioSource = [](int deck) -> CAudioSignalSource* {
    return deck == 0 || deck == 1 ? decks[deck] : nullptr;
  };
  services.showEnableVideoButtons = showEnableVideoButton;
  services.setVideoMixingWindowEnabled = [](int enabled) {
    cfg_enable_video_mixing_window = enabled ? 1 : 0;
  };

  // Music library: the playlist view's list actions.
  services.listPreview = FPreview;
  services.listSearchStop = FSearchStop;
  services.listClear = FClearList;
  services.listAddDialog = FAddDialog;
  services.deckLoadFromCursor = FDeck_LoadFromCursor;
  services.analyzeSongFromCursor = FAnalyzeSongFromCursor;
  services.analyzeAllSongsFromList = FAnalyzeAllSongsFromList;
  services.editFileInfo = FEditFileInfo;
}
