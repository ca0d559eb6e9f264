#include "controllers/QZControllersBehringer.h"

#include "common/QZMidiStatus.h"
#include "controllers/ControllerDrivers.h"
#include "controllers/ControllerHooks.h"
#include "soundio/QZMidi.h"

namespace drivers = kova::controllers::drivers;

int isBehringerControllerConnected = 0;
int BehringerBCD2000_led_states[kBehringerLeds] = {};

namespace {

constexpr int kProgramChange = 0xC0;
constexpr int kLightOn = 64;
constexpr int kKnobRequest = 100;

bool IsBCD3000() { return controllerType.load() == kControllerBCD3000; }

bool OutputOpen() { return MidiOutController != nullptr && MidiOutController->open; }

// Both decks light play at 18 and 10 and a set cue point at 17 and 9; the BCD3000 also has
// its audio-input lights at other numbers.
int RenumberedLight(int led) {
  const bool bcd3000 = IsBCD3000();
  switch (led) {
    case 1: return bcd3000 ? 7 : 1;
    case 2: return bcd3000 ? 8 : 2;
    case 9: return 10;
    case 10: return 9;
    case 17: return 18;
    case 18: return 17;
    default: return led;
  }
}

void LightTest(int on) {
  for (int led = 0; led < kBehringerLeds; ++led) {
    BehringerBCD2000_SetLedOnOff(static_cast<uint8_t>(led), on);
    if (led % 5 == 0) drivers::Pause(5);
  }
}

void Slider(const char* action, int deck, int channel, int number, int value, int time) {
  drivers::EmulateReceived(action, deck, kMidiControllerChange, channel, number, value, time);
}

// Both models' jogs send movements centred on 64, which the waveform display decodes by
// the BCD3000's kind, whichever model is connected.
constexpr int kCentredJogKind = kControllerBCD3000;

void Jog(int deck, int channel, int number, int value, int time) {
  drivers::WrapSlider("deck_jw", deck, value < 65 ? -1 : 1, 100);
  drivers::EmulateReceivedFrom(kCentredJogKind, "sd_deck", deck, kMidiControllerChange, channel,
                               number, value, time);
}

// Whether the controller change is one of the deck's; the others go to the learned map.
bool ControllerChange(int channel, int n, int value, int time) {
  static const char* const kChannelStrip[4] = {"deck_eq_low", "deck_eq_mid", "deck_eq_high",
                                               "deck_gain"};
  if (n == 0 || n == 2) {
    Slider("deck_volume", n / 2, channel, n, value, time);
  } else if (n == 1) {
    Slider("crossfader", -1, channel, n, value, time);
  } else if (n >= 3 && n <= 6) {
    Slider(kChannelStrip[n - 3], 0, channel, n, value, time);
  } else if (n >= 7 && n <= 10) {
    Slider(kChannelStrip[n - 7], 1, channel, n, value, time);
  } else if (n == 11 || n == 12) {
    Slider("deck_pitch", n - 11, channel, n, value, time);
  } else if (n == 17) {
    Slider("cue_pfl_mix", -1, channel, n, value, time);
  } else if (n == 19 || n == 18) {
    Jog(n == 19 ? 0 : 1, channel, n, value, time);
  } else {
    return false;
  }
  return true;
}

struct NoteAction {
  const char* action;  // null: the learned map
  int deck;
};

// The action of a note on the connected model.
NoteAction NoteActionOf(int n) {
  static const char* const kSearchBend[4] = {"deck_search_left", "deck_search_right",
                                             "deck_bend_down", "deck_bend_up"};
  static const char* const kKillsLoopSync[6] = {"deck_kill_low",    "deck_kill_mid",
                                                "deck_kill_high",   "deck_loop_in_end",
                                                "deck_sync",        "deck_scratch"};
  const bool bcd3000 = IsBCD3000();
  if (n >= 0 && n <= 3) return {kSearchBend[n], 0};
  if (n >= 6 && n <= 9) return {kSearchBend[n - 6], 1};
  if (n == 4 || n == 10) return {bcd3000 ? "deck_setcue" : "deck_back_to_top", n == 4 ? 0 : 1};
  if (n == 5 || n == 11) return {"deck_loop_out", n == 5 ? 0 : 1};
  if (n >= 12 && n <= 17) return {kKillsLoopSync[n - 12], 0};
  if (n >= 20 && n <= 25) return {kKillsLoopSync[n - 20], 1};
  if (n == 18 || n == 26) return {"deck_play_pause", n == 18 ? 0 : 1};
  if (n == 19 || n == 27) return {"deck_cue", n == 19 ? 0 : 1};
  if (n == 28) return {bcd3000 ? nullptr : "phones_split", -1};
  if (n == 29) return bcd3000 ? NoteAction{"deck_analogin", 0} : NoteAction{"talkover", -1};
  if (n == 30) return bcd3000 ? NoteAction{"deck_analogin", 1} : NoteAction{"onair", -1};
  // Both models' headphone cue buttons.
  if (n == 35 || n == 36) return {"deck_monitor", n - 35};
  return {nullptr, -1};
}

}  // namespace

int initBehringerControllers() {
  const int type = controllerType.load();
  isBehringerControllerConnected = type == kControllerBCD2000 || type == kControllerBCD3000;
  for (int& state : BehringerBCD2000_led_states) state = 0;
  if (isBehringerControllerConnected && OutputOpen()) {
    LightTest(1);
    drivers::Pause(250);
    LightTest(0);
  }
  return isBehringerControllerConnected;
}

void deinitBehringerControllers() {
  if (!isBehringerControllerConnected) return;
  for (int led = 0; led < kBehringerLeds; ++led) {
    BehringerBCD2000_SetLedOnOff(static_cast<uint8_t>(led), 0);
  }
  // On the BCD3000 no renumbered light reaches the headphone cue lights.
  BehringerBCD2000_SetHeadphoneCueLight(0, 0);
  BehringerBCD2000_SetHeadphoneCueLight(1, 0);
  isBehringerControllerConnected = 0;
}

namespace {

// The light at the device's own number, sent only when its state changes.
void SetDeviceLight(int number, int on) {
  if (!isBehringerControllerConnected || !OutputOpen()) return;
  if (number < 0 || number >= kBehringerLeds) return;
  const int state = on ? 1 : 0;
  if (BehringerBCD2000_led_states[number] == state) return;
  drivers::Send(kMidiControllerChange, static_cast<uint8_t>(number), state ? kLightOn : 0);
  BehringerBCD2000_led_states[number] = state;
}

// The headphone cue buttons light at the same numbers on both models, which the BCD3000's
// renumbering of the audio-input lights would move.
constexpr int kHeadphoneCueLightA = 2;
constexpr int kHeadphoneCueLightB = 1;

}  // namespace

void BehringerBCD2000_SetLedOnOff(uint8_t led, int on) {
  SetDeviceLight(RenumberedLight(led), on);
}

void BehringerBCD2000_SetHeadphoneCueLight(int deck, int on) {
  if (deck == 0 || deck == 1) {
    SetDeviceLight(deck == 0 ? kHeadphoneCueLightA : kHeadphoneCueLightB, on);
  }
}

void BehringerBCD2000_RequestKnobsAndFaders() {
  // Another maker's output must not get this request.
  if (!isBehringerControllerConnected) return;
  drivers::Send(kMidiControllerChange, kKnobRequest, 0);
}

void BehringerBCD2000_SetAnalogAToMicrophone(int on) {
  if (!isBehringerControllerConnected) return;
  drivers::Send(kProgramChange, on ? 1 : 0, 0);
}

void GUISynched_MIDICallbackBehringer(void*, int status, int channel, int number, int value,
                                      int time) {
  if (!kova::controllers::GetControllerHooks().MainWindowExists()) return;
  if (status == kMidiControllerChange) {
    if (ControllerChange(channel, number, value, time)) return;
  } else if (status == kMidiNoteOn || status == kMidiNoteOff) {
    const NoteAction note = NoteActionOf(number);
    if (note.action != nullptr) {
      drivers::EmulateReceived(note.action, note.deck, status, channel, number, value, time);
      return;
    }
  }
  drivers::ToLearnedMap(status, channel, number, value, time);
}
