/*
 * Handles two jog wheels and the decks' pitch bends directly and passes other controller changes
 * and notes to the learned map; it keeps no state.
 */
#include "controllers/QZControllersReloop.h"

#include "common/QZMidiStatus.h"
#include "controllers/ControllerDrivers.h"
#include "controllers/ControllerHooks.h"

namespace drivers = kova::controllers::drivers;

int initReloopControllers() { return 1; }

void deinitReloopControllers() {}

void GUISynched_MIDICallbackReloop(void*, int status, int channel, int number, int value,
                                   int time) {
  // Without a main window every message is dropped.
  if (!kova::controllers::GetControllerHooks().MainWindowExists()) return;
  switch (status) {
    case kMidiControllerChange:
      if (number == 11 || number == 71) {
        // Number 11 is deck A's wheel and 71 deck B's. The value is passed as received, with no
        // centre subtracted.
        drivers::Jog(number == 11 ? 0 : 1, value, false, channel, time);
        return;
      }
      drivers::ToLearnedMap(status, channel, number, value, time);
      return;
    case kMidiNoteOn:
    case kMidiNoteOff:
      drivers::ToLearnedMap(status, channel, number, value, time);
      return;
    case kMidiPitchBend:
      // Only decks A and B have a pitch control.
      if (channel == 0 || channel == 1) {
        drivers::EmulateReceived("deck_pitch", channel, status, channel, number, value, time);
      }
      return;
    default:
      return;
  }
}
