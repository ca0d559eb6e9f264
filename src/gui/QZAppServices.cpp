#include "gui/QZAppServices.h"

namespace {

QZAppServices DoNothingServices() {
  QZAppServices s;
  s.getApplicationMainWindow = [] { return static_cast<QZMainWindow*>(nullptr); };
  s.initializeAppControls = [](QZMainWindow*) {};
  s.guiIdle = [](int, int, int) {};
  s.about = [](int, int, int) {};
  s.preferences = [](int, int, int) {};
  s.help = [](int, int, int) {};
  s.displayTick = [](QZMainWindow*) {};
  s.menuSelected = [](int) {};
  s.rescanDisks = [](QZCustomControl*) {};
  s.learningModeActivated = [] { return 0; };
  s.checkIfNoteShouldBeInToggledMode = [] {};
  s.setKbCurrentIndex = [](int) {};
  s.midiProcessRequest = [](QZMainWindow*, int) {};
  s.getDeckAudioSource = [](int) { return static_cast<CAudioSignalSource*>(nullptr); };
  s.showEnableVideoButtons = [](int) {};
  s.setVideoMixingWindowEnabled = [](int) {};
  return s;
}

QZAppServices& Table() {
  static QZAppServices services = DoNothingServices();
  return services;
}

}  // namespace

QZAppServices& GetAppServices() { return Table(); }

void ResetAppServices() { Table() = DoNothingServices(); }
