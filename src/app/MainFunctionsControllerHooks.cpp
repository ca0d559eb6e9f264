// The application's side of the controller seams: what the controller layer asks of the
// application (the learned map, the commands, the engine values, a MIDI processing turn)
// and what the skinned controls ask of the learn mode; the built-in drivers' jogs, list
// steps and headphone presets; the controller lights at the end of start-up and those the
// handlers and the display tick drive.
//
// Threads: PostMidiProcessRequest runs on the MIDI reader thread and only posts an event
// to the window published in theMidiWindow (atomic); everything else is main thread.
#include <wx/event.h>

#include <atomic>

#include "app/MainFunctions.h"
#include "app/QZHandlers.h"
#include "controllers/ControllerDrivers.h"
#include "controllers/ControllerHooks.h"
#include "controllers/QZControllersBehringer.h"
#include "controllers/QZControllersHercules.h"
#include "controllers/QZMidiQueue.h"
#include "dsp/QZSoundCore.h"
#include "gui/QZAppServices.h"
#include "gui/QZGuiCore.h"

namespace {

std::atomic<QZMainWindow*> theMidiWindow{nullptr};

class AppControllerHooks : public kova::controllers::ControllerHooks {
 public:
  bool PostMidiProcessRequest() override {
    QZMainWindow* window = theMidiWindow.load(std::memory_order_acquire);
    if (window == nullptr) return false;
    wxQueueEvent(window, new wxCommandEvent(wxEVT_MENU, kQZCommandMidi));
    return true;
  }
  bool MainWindowExists() override {
    QZAppServices& services = GetAppServices();
    return services.getApplicationMainWindow && services.getApplicationMainWindow() != nullptr;
  }
  void LearnedMidi(int status, int channel, int data1, int data2, int time) override {
    GUISynched_MIDICallback(nullptr, status, channel, data1, data2, time);
  }
  void CallCommand(const char* name, int argCount, const int* args) override {
    CallDjCommand(name, argCount, args);
  }
  int GetEngineValue(const char* name, int deck, int& value, double& dvalue, char* text,
                     size_t textSize) override {
    int type = 0;
    ::GetEngineValue(name, deck, value, dvalue, text, textSize, type);
    return type;
  }

  // ---- The built-in controller drivers
  void ClearJogBendBlock(int deck) override {
    if ((deck == 0 || deck == 1) && decks[deck] != nullptr) decks[deck]->jogScratchMode.store(0);
  }
  void LoadFromCursor(int deck) override { FDeck_LoadFromCursor(-1, -1, deck); }
  void ExpandBrowserNodeAtCursor() override {
    QZListBrowserCommands& views = GetListBrowserCommands();
    if (Browser() != nullptr && views.expandBrowserNodeAtCursor) {
      views.expandBrowserNodeAtCursor(Browser());
    }
  }
  void MoveBrowserCursor(int down) override {
    QZListBrowserCommands& views = GetListBrowserCommands();
    if (Browser() != nullptr && views.moveBrowserCursor) views.moveBrowserCursor(Browser(), down);
  }
  void MovePlaylistCursor(int step) override {
    QZListBrowserCommands& views = GetListBrowserCommands();
    QZCustomControl* playlist = Playlist();
    if (playlist == nullptr || !views.playlistCursorLine || !views.setPlaylistCursorLine) return;
    const int line = views.playlistCursorLine(playlist) + step;
    views.setPlaylistCursorLine(playlist, line > 0 ? line : 0);
  }
  void SetListBrowserBorders(int browserMode) override {
    QZListBrowserCommands& views = GetListBrowserCommands();
    if (Browser() != nullptr && views.setBrowserBorder)
      views.setBrowserBorder(Browser(), browserMode);
    if (Playlist() != nullptr && views.setPlaylistBorder) {
      views.setPlaylistBorder(Playlist(), browserMode ? 0 : 1);
    }
  }
  void SetPhonesSplitPGMAndPflMixPos(int split, int tag, int pflPosition) override {
    FSetPhonesSplitPGMAndPflMixPos(split, tag, pflPosition);
  }

 private:
  static QZCustomControl* Playlist() { return QZBaseWindow::Controls[kQZControlPlaylist]; }
  static QZCustomControl* Browser() { return QZBaseWindow::Controls[kQZControlBrowser]; }
};

}  // namespace

kova::controllers::ControllerHooks& GetAppControllerHooks() {
  static AppControllerHooks hooks;
  return hooks;
}

void SetMidiProcessWindow(QZMainWindow* window) {
  theMidiWindow.store(window, std::memory_order_release);
}

namespace {

// The lights and displays the deck handlers and the display tick drive on the built-in
// drivers' controllers.
void ConnectDriverLights() {
  QZDeckLightHooks& deckLights = GetDeckLightHooks();
  deckLights.herculesSetLed = [](int deck, int led, int on) {
    Hercules_SetLedOnOff(led, deck, on);
  };
  deckLights.behringerSetLed = [](int led, int on) {
    BehringerBCD2000_SetLedOnOff(static_cast<uint8_t>(led), on);
  };
  deckLights.behringerSetHeadphoneCueLight = BehringerBCD2000_SetHeadphoneCueLight;
  deckLights.behringerSetAnalogAToMicrophone = BehringerBCD2000_SetAnalogAToMicrophone;
  QZDisplayTickCalls& tick = GetDisplayTickCalls();
  tick.sendControllerTick = SendControllerTick;
  tick.setControllerPlayState = SetControllerPlayState;
  tick.setControllerScreenMode = SetControllerScreenMode;
  tick.herculesLight = Hercules_SetLedOnOff;
  tick.behringerLight = [](int led, int on) {
    BehringerBCD2000_SetLedOnOff(static_cast<uint8_t>(led), on);
  };
}

}  // namespace

void InstallControllerServices() {
  kova::controllers::SetControllerHooks(&GetAppControllerHooks());
  QZAppServices& services = GetAppServices();
  services.learningModeActivated = [] { return GetLearningModeActivated(); };
  services.checkIfNoteShouldBeInToggledMode = [] { CheckIfNoteShouldBeInToggledMode(); };
  services.setKbCurrentIndex = [](int slot) { KB_CURRENT_INDEX = slot; };
  services.midiProcessRequest = [](QZMainWindow* window, int value) {
    MIDIProcessRequestCallback(window, value);
  };
  ConnectDriverLights();
}
