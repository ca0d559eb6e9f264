/*
 * Finds a supported DJ controller by its MIDI port names, opens its ports and carries messages
 * between it and the program. The input search sets controllerType, which later picks the queue
 * source for Hercules messages. The reader-thread callbacks only queue; on the main thread
 * DispatchBuiltInDriverMidi gives each message to its model's handler, and the emulation helpers
 * turn a message into input on the on-screen controls. Raw output bytes leave through Send, which
 * needs the output opened at start.
 */
#include "controllers/ControllerDrivers.h"

#include <cstring>

#include "common/QZActions.h"
#include "common/QZCommonUtils.h"
#include "common/QZMidiStatus.h"
#include "controllers/ControllerHooks.h"
#include "controllers/Controllers.h"
#include "controllers/QZControllersBehringer.h"
#include "controllers/QZControllersHercules.h"
#include "controllers/QZControllersMaudio.h"
#include "controllers/QZControllersReloop.h"
#include "controllers/QZMidiQueue.h"
#include "gui/QZCustomControl.h"
#include "gui/QZGuiCore.h"
#include "gui/QZSlider.h"
#include "soundio/QZMidi.h"

using kova::controllers::GetControllerHooks;

std::atomic<int> controllerType{0};
// Both ports are owned here: StartBuiltInDrivers creates them, StopBuiltInDrivers deletes them,
// and they stay null when no port name matched.
CQZMidiIn* MidiInController = nullptr;
CQZMidiOut* MidiOutController = nullptr;

namespace {

// One model the detection looks for: a port name holds one of its needles.
struct DriverModel {
  // One kController bit, or 0 when no model matched; callers test it before using the other
  // fields.
  int type;
  QZMidiShortCallback callback;
  const char* inLog;   // null: no log line for the input
  const char* outLog;  // null: no log line for the output
};

bool NamesBehringer(const char* name) {
  return findString(name, "BCD-2000", "BCD2000", "BCD-3000", "BCD3000");
}
// An e2 name also contains the shorter name, so it is ruled out here; otherwise ModelNamedBy,
// which tests this one first, would take every e2 for the plain MP3.
bool NamesHerculesMP3(const char* name) {
  return findString(name, "DJ Control MP3") && !findString(name, "DJ Control MP3 e2");
}

// The model a port name names, in the order the names are tried; type 0 for none.
DriverModel ModelNamedBy(const char* name, bool output) {
  if (NamesBehringer(name)) {
    const int type = findString(name, "BCD-3000", "BCD3000") ? kControllerBCD3000 : kControllerBCD2000;
    return {type, MIDICallbackBehringer, nullptr, nullptr};
  }
  if (!output && findString(name, "Xponent")) {
    return {kControllerXponent, MIDICallbackMaudio, "M-Audio Xponent", nullptr};
  }
  if (!output && findString(name, "Reloop IE2", "Digital Jockey - IE2")) {
    return {kControllerReloop, MIDICallbackReloop,
            "Reloop Digital Jockey 2 Interface Edition", nullptr};
  }
  if (NamesHerculesMP3(name)) return {kControllerHerculesMP3, MIDICallbackHercules, nullptr, nullptr};
  if (findString(name, "DJ Console Mk2")) {
    return {kControllerHerculesMk2, MIDICallbackHercules, "Hercules DJ Console Mk2",
            "Hercules DJ Console Mk2"};
  }
  if (findString(name, "DJ Console Rmx")) {
    return {kControllerHerculesRMX, MIDICallbackHercules, "Hercules DJ Console RMX",
            "Hercules DJ Console RMX"};
  }
  if (findString(name, "DJ Control MP3 e2")) {
    return {kControllerHerculesMP3e2, MIDICallbackHercules, "Hercules DJ Control MP3 e2",
            "Hercules DJ Control MP3 e2"};
  }
  return {0, nullptr, nullptr, nullptr};
}

void OpenDriverInput() {
  for (int i = 0; i < MIDI_IN_DEVs; ++i) {
    const char* name = MIDI_IN_DEVICE[i].name;
    if (name == nullptr) continue;
    const DriverModel model = ModelNamedBy(name, false);
    if (model.type == 0) continue;
    // Stored before the input opens, because its callback may run on the reader thread at once and
    // MIDICallbackHercules picks the queue source from this value.
    controllerType.store(model.type);
    if (model.inLog) printdebugstring("yes, we found a '%s' controller (in)", model.inLog);
    MidiInController = new CQZMidiIn(i, model.callback, nullptr, nullptr);
    return;
  }
}

// The Xponent and the Reloop get no output.
void OpenDriverOutput() {
  const int type = controllerType.load();
  if (type == kControllerXponent || type == kControllerReloop) return;
  for (int i = 0; i < MIDI_OUT_DEVs; ++i) {
    const char* name = MIDI_OUT_DEVICE[i].name;
    if (name == nullptr) continue;
    const DriverModel model = ModelNamedBy(name, true);
    if (model.type == 0) continue;
    if (model.outLog) printdebugstring("yes, we found a '%s' controller (out)", model.outLog);
    MidiOutController = new CQZMidiOut(i);
    return;
  }
}

// Either bit is enough: 0x400 and 0x800 both overlap the mask 0xC00, while 0x1000 (the MP3 e2)
// gives 0.
bool IsHerculesRMXSeries(int type) {
  return (type & (kControllerHerculesRMX | kControllerHerculesSteel)) != 0;
}

}  // namespace

// The ports open before the init calls, so a driver that sends while starting already has its
// output. The type is cleared first, so a start without a matching input ends with 0.
void StartBuiltInDrivers() {
  initializeHerculesSDKLibrary();
  controllerType.store(0);
  OpenDriverInput();
  OpenDriverOutput();
  initBehringerControllers();
  initMaudioControllers();
  initReloopControllers();
  InitHerculesController(nullptr, 0, 0, 0);
  printdebugstring("controllerType = %d", controllerType.load());
}

// The drivers shut down while their ports still exist, since Send drops everything once
// MidiOutController is null. controllerType goes back to 0 only after the input, whose callback
// reads it, is deleted.
void StopBuiltInDrivers() {
  deinitBehringerControllers();
  deinitMaudioControllers();
  deinitReloopControllers();
  DeinitHerculesController();
  uninitializeHerculesSDKLibrary();
  delete MidiOutController;
  MidiOutController = nullptr;
  delete MidiInController;
  MidiInController = nullptr;
  controllerType.store(0);
}

void DispatchBuiltInDriverMidi(int source, int status, int channel, int number, int value,
                               int time) {
  // A short packet leaves a message without its number or value: no driver acts on it,
  // and it is no shortcut either.
  if (number < 0 || value < 0) return;
  // The source is compared whole, not bit by bit, so a combined value such as 3 reaches no
  // handler.
  switch (source) {
    case kMidiSourceBehringer:
      GUISynched_MIDICallbackBehringer(nullptr, status, channel, number, value, time);
      break;
    case kMidiSourceHerculesMk:
      GUISynched_MIDICallbackHercules_MK1_MK2_MP3(nullptr, status, channel, number, value, time);
      break;
    case kMidiSourceHerculesRMX:
      GUISynched_MIDICallbackHercules_RMX_Steel(nullptr, status, channel, number, value, time);
      break;
    case kMidiSourceMaudio:
      GUISynched_MIDICallbackMaudio(nullptr, status, channel, number, value, time);
      break;
    case kMidiSourceReloop:
      GUISynched_MIDICallbackReloop(nullptr, status, channel, number, value, time);
      break;
    case kMidiSourceHerculesMP3e2:
      GUISynched_MIDICallbackHercules_MP3_E2(nullptr, status, channel, number, value, time);
      break;
    default:
      break;
  }
}

// Slot -1 and generation 0 mark a message that belongs to no controller slot; the other built-in
// callbacks below queue theirs the same way.
void MIDICallbackBehringer(void*, int status, int channel, int data1, int data2, int time) {
  PutMidiData(-1, 0, kMidiSourceBehringer, status, channel, data1, data2, time);
}

// One callback serves all Hercules models, so the source follows the model found at start: 0x400
// gives RMX, 0x1000 gives MP3 e2, and 0x80 or 0x100 keep the Mk default.
void MIDICallbackHercules(void*, int status, int channel, int data1, int data2, int time) {
  const int type = controllerType.load();
  int source = kMidiSourceHerculesMk;
  if (IsHerculesRMXSeries(type)) {
    source = kMidiSourceHerculesRMX;
  } else if ((type & kControllerHerculesMP3e2) != 0) {
    source = kMidiSourceHerculesMP3e2;
  }
  PutMidiData(-1, 0, source, status, channel, data1, data2, time);
}

void MIDICallbackMaudio(void*, int status, int channel, int data1, int data2, int time) {
  PutMidiData(-1, 0, kMidiSourceMaudio, status, channel, data1, data2, time);
}

void MIDICallbackReloop(void*, int status, int channel, int data1, int data2, int time) {
  PutMidiData(-1, 0, kMidiSourceReloop, status, channel, data1, data2, time);
}

// Deck 0 uses light 17 on the Behringer and deck 1 light 9; for any other deck number only the two
// Hercules lights change.
void SetControllerPlayState(int deck, int playing) {
  constexpr int kHerculesPlayLed = 8;
  if (deck == 0 || deck == 1) {
    Hercules_SetLedOnOff(kHerculesPlayLed, deck, playing);
    BehringerBCD2000_SetLedOnOff(deck == 0 ? 17 : 9, playing);
    return;
  }
  Hercules_SetLedOnOff(kHerculesPlayLed, 0, playing);
  Hercules_SetLedOnOff(kHerculesPlayLed, 1, playing);
}

void ControllerChangedHeadphonesState(int cueA, int cueB, int split, int extra) {
  int position = 63;
  if (cueA != 0 && cueB == 0) position = 0;
  if (cueA == 0 && cueB != 0) position = 127;
  GetControllerHooks().SetPhonesSplitPGMAndPflMixPos(split, extra, position);
}

void SendControllerTick() { HerculesControllerTick(); }

void ShowControllerStartLights() {
  BehringerBCD2000_RequestKnobsAndFaders();
  Hercules_SetLedOnOff(5, 0, 1);
  Hercules_SetLedOnOff(5, 1, 1);
  Hercules_SetLedOnOff(1, 0, 1);
  Hercules_SetLedOnOff(1, 1, 1);
}

namespace kova::controllers::drivers {

bool Send(uint8_t status, uint8_t data1, uint8_t data2) {
  if (MidiOutController == nullptr || !MidiOutController->open) return false;
  MidiOutController->out(status, data1, data2);
  return true;
}

void Pause(int ms) { GetControllerClock().SleepMs(ms); }

// The deck is checked before the lookup, so no control index is computed for a deck other than -1,
// 0 or 1. Callers test the result for null.
QZCustomControl* ActionControl(const char* action, int deck) {
  if (deck < -1 || deck > 1) return nullptr;
  const int a = GetActionIndex(action);
  if (a == QZ_ACTION_NONE) return nullptr;
  return QZBaseWindow::Controls[GetActionControlIndex(a, deck)];
}

namespace {
void EmulateFrom(int source, QZCustomControl* control, int status, int button, int channel,
                 int number, int value, int time, int deck) {
  control->EmulateAction(kQZInputMidi, status, source, 0, button, -1, time, channel, number, value,
                         L' ', deck);
}
void Emulate(QZCustomControl* control, int status, int button, int channel, int number, int value,
             int time, int deck) {
  EmulateFrom(controllerType.load(), control, status, button, channel, number, value, time, deck);
}
}  // namespace

// Any value of 1 or more becomes a full press, so 1 and 90 both arrive as note-on 127; 0 and
// negative values become note-off 0.
void EmulateButton(const char* action, int deck, int value, int channel, int number, int time) {
  if (QZCustomControl* control = ActionControl(action, deck)) {
    if (value >= 1) {
      Emulate(control, kMidiNoteOn, 0, channel, number, 127, time, deck);
    } else {
      Emulate(control, kMidiNoteOff, 0, channel, number, 0, time, deck);
    }
  }
}

void EmulateReceived(const char* action, int deck, int status, int channel, int number, int value,
                     int time) {
  if (QZCustomControl* control = ActionControl(action, deck)) {
    Emulate(control, status, 0, channel, number, value, time, deck);
  }
}

void EmulateReceivedFrom(int source, const char* action, int deck, int status, int channel,
                         int number, int value, int time) {
  if (QZCustomControl* control = ActionControl(action, deck)) {
    EmulateFrom(source, control, status, 0, channel, number, value, time, deck);
  }
}

// The range check comes first because ClearJogBendBlock takes only deck 0 or 1. The relative
// marker travels in the button argument, which is 0 for an absolute value.
void Jog(int deck, int value, bool relative, int channel, int time) {
  if (deck != 0 && deck != 1) return;
  GetControllerHooks().ClearJogBendBlock(deck);
  if (QZCustomControl* display = ActionControl("sd_deck", deck)) {
    Emulate(display, kMidiControllerChange, relative ? kQZRelativeMidiMarker : 0, channel, 0, value,
            time, deck);
  }
}

void ToLearnedMap(int status, int channel, int number, int value, int time) {
  GetControllerHooks().LearnedMidi(status, channel, number, value, time);
}

// An overshoot lands on the opposite end and is not carried over: with top 10, position 9 and step
// 3 give 12, which becomes 0, and position 1 with step -3 gives -2, which becomes 10. A missing
// control, or one that is not a slider, is left alone.
void WrapSlider(const char* action, int deck, int step, int top) {
  auto* slider = dynamic_cast<CQZSlider*>(ActionControl(action, deck));
  if (slider == nullptr) return;
  int position = slider->GetPos() + step;
  if (position < 0) position = top;
  if (position > top) position = 0;
  slider->SetPos(position, 0);
}

}  // namespace kova::controllers::drivers
