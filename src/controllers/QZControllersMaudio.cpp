/*
 * Translates the messages of a two-deck controller into emulated input on named actions. The
 * callback sorts by status; the helpers then pick the action from channel and number, or report
 * that they have none, and such controller changes and notes go to the learned map. Nothing is
 * kept between messages.
 */
#include "controllers/QZControllersMaudio.h"

#include "common/QZMidiStatus.h"
#include "controllers/ControllerDrivers.h"
#include "controllers/ControllerHooks.h"

namespace drivers = kova::controllers::drivers;

namespace {

constexpr int kMixerChannel = 2;

// The channel number doubles as the deck index, so it is passed on unchanged as the deck.
bool IsDeckChannel(int channel) { return channel == 0 || channel == 1; }

// Whether the controller change is one of the Xponent's; the others go to the learned map.
bool ControllerChange(int channel, int n, int value, int time) {
  static const char* const kDeckSliders[5] = {"deck_volume", "deck_eq_low", "deck_eq_mid",
                                              "deck_eq_high", "deck_gain"};
  if (IsDeckChannel(channel)) {
    // The number less 7 picks the slider: 10 gives index 3, deck_eq_high.
    if (n >= 7 && n <= 11) {
      drivers::EmulateReceived(kDeckSliders[n - 7], channel, kMidiControllerChange, channel, n,
                               value, time);
      return true;
    }
    if (n == 22) {
      // The wheel's value is centred on 64, so 70 is a step of +6 and 60 a step of -4.
      drivers::Jog(channel, value - 64, true, channel, time);
      return true;
    }
    return false;
  }
  if (channel == kMixerChannel && (n == 7 || n == 13)) {
    // The mixer's controls belong to no deck, hence -1.
    drivers::EmulateReceived(n == 7 ? "crossfader" : "cue_pfl_mix", -1, kMidiControllerChange,
                             channel, n, value, time);
    return true;
  }
  return false;
}

const char* NoteAction(int n) {
  switch (n) {
    case 2: return "deck_sync";
    case 8: return "deck_kill_low";
    case 9: return "deck_kill_mid";
    case 10: return "deck_kill_high";
    case 33: return "deck_search_left";
    case 34: return "deck_search_right";
    case 35: return "deck_cue";
    case 36: return "deck_play_pause";
    case 37: return "deck_loop_1";
    case 38: return "deck_loop_2";
    case 39: return "deck_loop_4";
    case 40: return "deck_loop_8";
    case 41: return "deck_loop_in_end";
    case 42: return "deck_loop_more";
    case 43: return "deck_loop_out";
    default: return nullptr;
  }
}

}  // namespace

int initMaudioControllers() { return 1; }

void deinitMaudioControllers() {}

void GUISynched_MIDICallbackMaudio(void*, int status, int channel, int number, int value,
                                   int time) {
  // Without a main window every message is dropped, the learned ones too.
  if (!kova::controllers::GetControllerHooks().MainWindowExists()) return;
  switch (status) {
    case kMidiControllerChange:
      if (!ControllerChange(channel, number, value, time)) {
        drivers::ToLearnedMap(status, channel, number, value, time);
      }
      return;
    case kMidiNoteOn:
    case kMidiNoteOff: {
      // Notes on the mixer channel have no built-in action, so null sends them to the learned map.
      const char* action = IsDeckChannel(channel) ? NoteAction(number) : nullptr;
      if (action != nullptr) {
        // The original status goes along, so a note-on and a note-off reach the control as
        // different messages.
        drivers::EmulateReceived(action, channel, status, channel, number, value, time);
      } else {
        drivers::ToLearnedMap(status, channel, number, value, time);
      }
      return;
    }
    case kMidiPitchBend:
      // Only decks A and B have a pitch control.
      if (IsDeckChannel(channel)) {
        drivers::EmulateReceived("deck_pitch", channel, status, channel, number, value, time);
      }
      return;
    default:
      return;
  }
}
