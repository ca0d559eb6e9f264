// The application's side of the controller seams: what the controller layer asks of the
// application (the learned map, the commands, the engine values, a MIDI processing turn)
// and what the skinned controls ask of the learn mode.
//
// Threads: PostMidiProcessRequest runs on the MIDI reader thread and only posts an event
// to the window published in theMidiWindow (atomic); everything else is main thread.
#include <wx/event.h>

#include <atomic>

#include "app/MainFunctions.h"
#include "controllers/ControllerHooks.h"
#include "controllers/QZMidiQueue.h"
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
  QZAppServices& services = GetAppServices();
  services.learningModeActivated = [] { return GetLearningModeActivated(); };
  services.checkIfNoteShouldBeInToggledMode = [] { CheckIfNoteShouldBeInToggledMode(); };
  services.setKbCurrentIndex = [](int slot) { KB_CURRENT_INDEX = slot; };
  services.midiProcessRequest = [](QZMainWindow* window, int value) {
    MIDIProcessRequestCallback(window, value);
  };
}
