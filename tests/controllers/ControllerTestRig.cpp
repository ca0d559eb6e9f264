/*
 * Puts the rig's fake MIDI and HID systems, clock and hooks in place before each test and restores
 * the previous ones afterwards. A test writes its scripts into the folder the hooks name, then
 * calls Start to load them and Select to open an input.
 */
#include "ControllerTestRig.h"

#include "soundio/QZAudioMidiUtils.h"

namespace kova::test {

void ControllerRig::SetUp() {
  previousMidi_ = kova::platform::SetMidiSystem(&midi_);
  previousHid_ = kova::platform::SetHidSystem(&hid_);
  previousClock_ = kova::controllers::SetControllerClock(&clock_);
  previousHooks_ = kova::controllers::SetControllerHooks(&hooks_);
  hooks_.folders = {dir_.file("scripts")};
  hooks_.setSelected = setMidiDeviceInputSelected;
  hooks_.clock = &clock_;
  Drain();
}

void ControllerRig::TearDown() {
  // Reads must stop advancing time here, or a controllerDeinit run below could look overlong.
  clock_.stepPerRead = 0;
  deinitControllers();
  Drain();
  MIDI_uninit();
  // Restored after deinitialising, since controllerDeinit still calls through the hooks.
  kova::controllers::SetControllerHooks(previousHooks_);
  kova::controllers::SetControllerClock(previousClock_);
  kova::platform::SetHidSystem(previousHid_);
  kova::platform::SetMidiSystem(previousMidi_);
}

void ControllerRig::Script(const std::string& file, const std::string& text) {
  dir_.write("scripts/" + file, text);
}

void ControllerRig::Start() {
  MIDI_init(1, nullptr);
  initControllers();
}

void ControllerRig::Select(int input) {
  setMidiDeviceInputSelected(input, 1);
  ReInitializeMIDI();
}

std::string ScriptText(const std::string& body) {
  return "function getLanguageVersion() { return 1; }\n" + body;
}

}  // namespace kova::test
