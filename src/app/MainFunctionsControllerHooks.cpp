// The application's side of the controller seam, complete: what the controller layer asks
// of the application (the learned map, the commands, the engine values, the skin's ids, the
// script folders, a MIDI processing turn, the built-in drivers' jogs, loads and headphone
// presets), and what the skinned controls ask of the learn mode; the controller lights at
// the end of start-up.
//
// Threads: PostMidiProcessRequest runs on the MIDI reader thread and only posts an event
// to the window published in theMidiWindow (atomic); everything else is main thread.
#include <wx/event.h>

#include <atomic>
#include <string>
#include <vector>

#include "app/MainFunctions.h"
#include "app/QZHandlers.h"
#include "app/QZSkins.h"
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
    return GetAppServices().getApplicationMainWindow() != nullptr;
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

  int GetEngineGroupId(const char* name, int deck) override {
    return ::GetEngineGroupId(name, deck);
  }
  int GetEngineControlId(const char* name, int deck) override {
    return ::GetEngineControlId(name, deck);
  }
  // The user's scripts first, so a script the user keeps takes the first slots.
  std::vector<std::string> ControllerScriptFolders() override {
    std::vector<std::string> folders;
    for (const wxString& folder : {GetControllersDir(), GetResourcesDir()}) {
      if (!folder.empty()) folders.emplace_back(folder.utf8_str());
    }
    return folders;
  }

  // ---- The built-in controller drivers
  void ClearJogBendBlock(int deck) override {
    if ((deck == 0 || deck == 1) && decks[deck] != nullptr) decks[deck]->jogScratchMode.store(0);
  }
  void LoadFromCursor(int deck) override { FDeck_LoadFromCursor(-1, -1, deck); }
  void SetPhonesSplitPGMAndPflMixPos(int split, int tag, int pflPosition) override {
    FSetPhonesSplitPGMAndPflMixPos(split, tag, pflPosition);
  }
};

}  // namespace

kova::controllers::ControllerHooks& GetAppControllerHooks() {
  static AppControllerHooks hooks;
  return hooks;
}

void SetMidiProcessWindow(QZMainWindow* window) {
  theMidiWindow.store(window, std::memory_order_release);
}

void InstallControllerServices() {
  kova::controllers::SetControllerHooks(&GetAppControllerHooks());
}
