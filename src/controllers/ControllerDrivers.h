#pragma once
// What the built-in controller drivers share: the model found at start-up (controllerType)
// with the MIDI input and output opened for it, the detection by port name, the driver
// inputs' queue callbacks, the hand-over of their queued messages to the model's driver,
// and the emulated input on the action controls that every driver uses.
//
// Threads: detection, start, stop, dispatch, emulation and the lights run on the main
// thread. The MIDICallback* functions run on the MIDI reader thread and only queue; they
// read controllerType, which is atomic and set before the driver's input opens.
#include <atomic>
#include <cstdint>

class CQZMidiIn;
class CQZMidiOut;
class QZCustomControl;

// Bits of controllerType: the built-in model found (0 none).
constexpr int kControllerBCD2000 = 0x1;
constexpr int kControllerBCD3000 = 0x2;
constexpr int kControllerHerculesMk1 = 0x40;
constexpr int kControllerHerculesMk2 = 0x80;
constexpr int kControllerHerculesMP3 = 0x100;
constexpr int kControllerHerculesRMX = 0x400;
constexpr int kControllerHerculesSteel = 0x800;
constexpr int kControllerHerculesMP3e2 = 0x1000;
constexpr int kControllerXponent = 0x8000;
constexpr int kControllerReloop = 0x10000;

// The queue sources of the driver inputs.
constexpr int kMidiSourceBehringer = 1;
constexpr int kMidiSourceHerculesMk = 2;
constexpr int kMidiSourceHerculesRMX = 4;
constexpr int kMidiSourceMaudio = 8;
constexpr int kMidiSourceReloop = 16;
constexpr int kMidiSourceHerculesMP3e2 = 32;

extern std::atomic<int> controllerType;
extern CQZMidiIn* MidiInController;
extern CQZMidiOut* MidiOutController;

// Finds the model among the MIDI inputs and outputs, opens its ports and starts the
// drivers (the end of initControllers, with a main window).
void StartBuiltInDrivers();
// Stops the drivers (lights off) and closes their ports (deinitControllers).
void StopBuiltInDrivers();
// A queued message without a controller slot, by its source: the model's driver.
void DispatchBuiltInDriverMidi(int source, int status, int channel, int number, int value,
                               int time);

// The driver inputs' short-message callbacks (MIDI reader thread): queue with the source.
void MIDICallbackBehringer(void* context, int status, int channel, int data1, int data2, int time);
void MIDICallbackHercules(void* context, int status, int channel, int data1, int data2, int time);
void MIDICallbackMaudio(void* context, int status, int channel, int data1, int data2, int time);
void MIDICallbackReloop(void* context, int status, int channel, int data1, int data2, int time);

// The play light of a deck (0, 1; another deck lights both Hercules decks).
void SetControllerPlayState(int deck, int playing);
// The Hercules headphone buttons as the mixer's split mode and cue mix: the cue mix is 0
// when only cueA is set, 127 when only cueB is, 63 otherwise.
void ControllerChangedHeadphonesState(int cueA, int cueB, int split, int extra);
// Every tenth display tick.
void SendControllerTick();
// The lights start-up shows once everything is up.
void ShowControllerStartLights();

namespace kova::controllers::drivers {

// Three bytes to the driver's output; nothing (false) while none is open.
bool Send(uint8_t status, uint8_t data1, uint8_t data2);
// The main thread's pause between light messages.
void Pause(int ms);

// The control of the named action for deck 0, 1 or -1 (global); null when there is none.
QZCustomControl* ActionControl(const char* action, int deck);
// A press (value 1 or more: note-on 127) or release (note-off 0) of the control.
void EmulateButton(const char* action, int deck, int value, int channel, int number, int time);
// The message as received on the control, with controllerType as its source.
void EmulateReceived(const char* action, int deck, int status, int channel, int number, int value,
                     int time);
// The same with another source argument: a jog's encoding kind other than the model's own.
void EmulateReceivedFrom(int source, const char* action, int deck, int status, int channel,
                         int number, int value, int time);
// A jog of deck 0 or 1: the jog-bend block cleared, then the deck's waveform display gets a
// controller change of value; relative marks it as a signed movement.
void Jog(int deck, int value, bool relative, int channel, int time);
// The learned shortcut map, with the message unchanged.
void ToLearnedMap(int status, int channel, int number, int value, int time);
// A 7-bit value read as signed: 65..127 are value - 128.
inline int SignedSeven(int value) { return value >= 65 ? value - 128 : value; }
// A slider of the action moved by step without firing, wrapping within 0..top.
void WrapSlider(const char* action, int deck, int step, int top);

}  // namespace kova::controllers::drivers
