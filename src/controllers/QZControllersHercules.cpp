/*
 * Turns the messages of the Hercules controllers into emulated button presses, slider moves, jogs
 * and cursor steps, and sends light messages back to the device. Each of the three callbacks maps
 * a controller or note number to an action name and a deck by ranges, small tables and a switch,
 * then hands it to the shared helpers, which call the driver layer. The browse and effect modes
 * are file-wide state: one message sets them and later messages are read by them. Lights take the
 * opposite path: a logical light is checked against the last state sent, turned into the number of
 * the connected model and sent on two channels.
 */
#include "controllers/QZControllersHercules.h"

#include "common/QZMidiStatus.h"
#include "controllers/ControllerDrivers.h"
#include "controllers/ControllerHooks.h"
#include "gui/QZListBrowserNavigation.h"
#include "gui/QZSlider.h"
#include "soundio/QZMidi.h"

using kova::controllers::GetControllerHooks;
namespace drivers = kova::controllers::drivers;

// Zero would mean "sent as off", so the entries must hold -1 until a light is really sent.
int Hercules_led_states[kHerculesLeds][2];
int currentFxModeA = 0;
int currentFxModeB = 0;
int currentBrowseMode = 0;
// Set by BrowseStick while the stick is far from its centre; meanwhile MkJogOrBrowse turns the
// wheels into cursor movement.
int currentlyStickPressed = 0;
int HerculesHeadphonesState_DeckA = 0;
int HerculesHeadphonesState_DeckB = 0;
int HerculesHeadphonesState_Split = 0;
int HerculesHeadphonesState_Mix = 0;

namespace {

constexpr int kNoLight = -1;

// Every light is sent at its first setting.
struct UnsentLights {
  UnsentLights() {
    // Static storage starts at zero, which equals off; without this loop the first request to
    // switch a light off would be dropped as already done.
    for (auto& led : Hercules_led_states) led[0] = led[1] = -1;
  }
} unsentLights;

int Type() { return controllerType.load(); }
bool IsRMXSeries(int type) {
  return (type & (kControllerHerculesRMX | kControllerHerculesSteel)) != 0;
}
bool IsMP3e2(int type) { return (type & kControllerHerculesMP3e2) != 0; }

// The controller number of a light of the Mk-series and the DJ Control MP3.
int MkLightNumber(int led, int deck) {
  static const int kDeckA[9] = {22, 21, kNoLight, 10, 9, 13, 15, 14, 8};
  static const int kDeckB[9] = {26, 25, 4, kNoLight, 3, 18, 16, 17, 2};
  if (led < 0 || led > 8) return kNoLight;
  const int type = Type();
  // Light 1 has its own numbers on models other than the Mk1 and Mk2: 126 for deck A and 125 for
  // deck B in place of 21 and 25.
  if (led == 1 && type != kControllerHerculesMk1 && type != kControllerHerculesMk2) {
    return deck == 0 ? 126 : 125;
  }
  return deck == 0 ? kDeckA[led] : kDeckB[led];
}

// The play and kill lights carry the numbers of their buttons in RMXDeckButton: light 8 of deck A
// is 11, which is also the number of deck_play_pause there. Out-of-range lights and table gaps
// give kNoLight, and the caller then sends nothing.
int RMXLightNumber(int led, int deck) {
  static const int kDeckA[12] = {kNoLight, 20, kNoLight, 7, 12, kNoLight, kNoLight, kNoLight,
                                 11, 16, 15, 14};
  static const int kDeckB[12] = {kNoLight, 24, 31, kNoLight, 36, kNoLight, kNoLight, kNoLight,
                                 35, 40, 39, 38};
  if (led < 0 || led > 11) return kNoLight;
  return deck == 0 ? kDeckA[led] : kDeckB[led];
}

// A controller change on channels 1 and 2, as the Mk and RMX lights take it.
void SendLightOnBothChannels(uint8_t status, int number, int on) {
  const uint8_t value = on ? 127 : 0;
  drivers::Send(status, static_cast<uint8_t>(number), value);
  drivers::Pause(1);
  // The low bits of a status byte are the channel, so status + 1 is the same message on the second
  // channel. Each light therefore costs two messages and two pauses.
  drivers::Send(static_cast<uint8_t>(status + 1), static_cast<uint8_t>(number), value);
  drivers::Pause(1);
}

// ---- Shared by the three handlers

void Button(const char* action, int deck, int value, int channel, int number, int time) {
  drivers::EmulateButton(action, deck, value, channel, number, time);
}

void Slider(const char* action, int deck, int value, int channel, int number, int time) {
  drivers::EmulateReceived(action, deck, kMidiControllerChange, channel, number, value, time);
}

void RelativePitch(int deck, int value) {
  auto* pitch = dynamic_cast<CQZSlider*>(drivers::ActionControl("deck_pitch", deck));
  // The slider moves against the sign of the step, ten positions for each unit: a step of 3 lowers
  // the position by 30. If the control is missing or is no CQZSlider, the cast gives null and the
  // message has no effect.
  if (pitch != nullptr) pitch->SetPos(pitch->GetPos() - 10 * drivers::SignedSeven(value), 0);
}

void RelativeJog(int deck, int value, int channel, int time) {
  drivers::Jog(deck, drivers::SignedSeven(value), true, channel, time);
}

void SetBorders() { SetListBrowserBorders(currentBrowseMode); }

void Load(int deck, int value) {
  // Releases arrive with value 0 and are ignored, so one push loads once. In browser mode the
  // button opens the node under the cursor and the deck plays no part.
  if (value < 1) return;
  if (currentBrowseMode == 1) {
    ExpandBrowserNodeAtCursor();
  } else {
    GetControllerHooks().LoadFromCursor(deck);
  }
}

// One line up (step below 0) or down, in the list or the browser.
void MoveCursor(int step) {
  if (currentBrowseMode == 1) {
    MoveBrowserCursor(step < 0 ? 0 : 1);
  } else {
    MovePlaylistCursor(step);
  }
}

void CursorStep(int step, int value) {
  if (value < 1) return;
  MoveCursor(step);
  SetBorders();
}

void SelectBrowseMode(int browserMode) {
  currentBrowseMode = browserMode;
  SetBorders();
}

void ModeSelect(int browserMode, int value) {
  if (value >= 1) SelectBrowseMode(browserMode);
}

// The RMX and MP3 e2 cue-mix buttons: deck 0 or 1 in the headphones.
void CueMixTo(int deck, int value, int channel, int number, int time) {
  // Deck 0 is the low end of the slider and deck 1 the high end, 127.
  const int end = deck == 0 ? 0 : 127;
  if (auto* mix = dynamic_cast<CQZSlider*>(drivers::ActionControl("cue_pfl_mix", -1))) {
    mix->SetPos(end, 0);
  }
  // The two lights exclude each other. The release asks for the same states again, which
  // Hercules_SetLedOnOff drops as unchanged.
  Hercules_SetLedOnOff(1, 0, deck == 0);
  Hercules_SetLedOnOff(1, 1, deck == 1);
  if (value < 1) {
    Button("cue_pfl_mix", -1, value, channel, number, time);
    return;
  }
  // A slider takes a pressed note as a jump to its far end, which would send the cue to
  // the other deck: the press applies the chosen end through the slider's handlers.
  drivers::EmulateReceived("cue_pfl_mix", -1, kMidiControllerChange, channel, number, end, time);
}

// ---- Mk-series and DJ Control MP3

void AdvanceFxMode(int deck, int value) {
  if (value < 1) return;
  int& mode = deck == 0 ? currentFxModeA : currentFxModeB;
  // Cycles 0, 1, 2 and back: from mode 2, (2 + 1) % 3 gives 0. The lights do not follow the mode
  // order: mode 1 lights 7 and mode 2 lights 6.
  mode = (mode + 1) % 3;
  Hercules_SetLedOnOff(5, deck, mode == 0);
  Hercules_SetLedOnOff(7, deck, mode == 1);
  Hercules_SetLedOnOff(6, deck, mode == 2);
}

// The three mode buttons of a deck; index 0 is the first of each triple.
void FxModeButton(int deck, int index, int value, int channel, int number, int time) {
  static const char* const kByMode[3][3] = {
      {"deck_loop_1", "deck_loop_2", "deck_loop_4"},
      {"deck_cuepos_1", "deck_cuepos_2", "deck_cuepos_3"},
      {"zaravuzez_fx_on_1", "zaravuzez_fx_on_2", "zaravuzez_fx_on_3"},
  };
  // The mode at the time of the message picks the row: deck A's button 14 has index 1, so in mode
  // 1 it acts as deck_cuepos_2.
  const int mode = deck == 0 ? currentFxModeA : currentFxModeB;
  Button(kByMode[mode][index], deck, value, channel, number, time);
}

void HeadphoneButton(int& state, int value) {
  // The reference is one of the four headphone globals, so it must be stored before the call
  // below, which reports all four together.
  state = value;
  ControllerChangedHeadphonesState(HerculesHeadphonesState_DeckA, HerculesHeadphonesState_DeckB,
                                   HerculesHeadphonesState_Split, HerculesHeadphonesState_Mix);
}

// A wheel has two uses: while the stick is held over, it moves the cursor and the deck is left
// alone; otherwise the same signed step goes to the deck_jw control and to the deck's jog.
void MkJogOrBrowse(int deck, int value, int channel, int time) {
  const int d = drivers::SignedSeven(value);
  if (currentlyStickPressed) {
    if (currentBrowseMode == 1) {
      // The browser takes one line per message whatever the size of the step, while the playlist
      // moves by the whole step.
      MoveBrowserCursor(d < 0 ? 0 : 1);
    } else {
      MovePlaylistCursor(d);
    }
    return;
  }
  drivers::WrapSlider("deck_jw", deck, d, 44);
  drivers::Jog(deck, d, true, channel, time);
}

void BrowseStick(int value) {
  // The stick rests at 64, and the distance counts the same in both directions. Value 10 is 54
  // away: the stick counts as pressed but the cursor stays. Value 1 is 63 away and also moves the
  // cursor one line up.
  const int distance = value > 64 ? value - 64 : 64 - value;
  currentlyStickPressed = distance >= 48 ? 1 : 0;
  if (distance >= 62) {
    MoveCursor(value < 64 ? -1 : 1);
    SetBorders();
  }
}

void MkDeckButtons(int n, int value, int channel, int time) {
  static const char* const kTransport[5] = {"deck_play_pause", "deck_cue", "deck_sync",
                                            "deck_search_left", "deck_search_right"};
  static const char* const kBendMonitorKey[4] = {"deck_bend_up", "deck_bend_down", "deck_monitor",
                                                 "deck_key_lock"};
  static const char* const kEq[3] = {"deck_eq_low", "deck_eq_mid", "deck_eq_high"};
  // Deck A's transport buttons start at 8 and deck B's at 2, in the same order: 10 and 4 are both
  // deck_sync. Numbers that match no range here end without effect.
  if (n >= 8 && n <= 12) return Button(kTransport[n - 8], 0, value, channel, n, time);
  if (n >= 2 && n <= 6) return Button(kTransport[n - 2], 1, value, channel, n, time);
  // Deck A's three mode buttons count downwards, so 15 is index 0 and 13 is index 2; deck B's
  // count upwards from 16.
  if (n >= 13 && n <= 15) return FxModeButton(0, 15 - n, value, channel, n, time);
  if (n >= 16 && n <= 18) return FxModeButton(1, n - 16, value, channel, n, time);
  if (n >= 19 && n <= 22) return Button(kBendMonitorKey[n - 19], 0, value, channel, n, time);
  if (n >= 23 && n <= 26) return Button(kBendMonitorKey[n - 23], 1, value, channel, n, time);
  if (n >= 46 && n <= 48) return Slider(kEq[n - 46], 0, value, channel, n, time);
  if (n >= 43 && n <= 45) return Slider(kEq[n - 43], 1, value, channel, n, time);
}

// ---- RMX-series

bool RMXDeckButton(int n, int value, int channel, int time) {
  // The second and the last are labelled Beat Lock and Pitch Reset on the device.
  static const char* const kButtons[11] = {
      "deck_sync",  "deck_key_lock",  "deck_search_left", "deck_search_right",
      "deck_play_pause", "deck_cue", "deck_back_to_top", "deck_kill_high",
      "deck_kill_mid", "deck_kill_low", "deck_reset_pitch"};
  // Deck B's numbers in the order of kButtons. They are not consecutive (21 is key lock, 32 the
  // pitch reset), so they are searched rather than computed. Both tables must keep the same order
  // and length.
  static const int kDeckB[11] = {31, 21, 33, 34, 35, 36, 37, 38, 39, 40, 32};
  if (n >= 7 && n <= 17) {
    Button(kButtons[n - 7], 0, value, channel, n, time);
    return true;
  }
  for (int i = 0; i < 11; ++i) {
    if (kDeckB[i] == n) {
      Button(kButtons[i], 1, value, channel, n, time);
      return true;
    }
  }
  // False lets the callback try the sliders and then its own switch.
  return false;
}

// Both decks use the same slider order from different first numbers: 61 is 61 - 59 = 2, deck B's
// deck_gain. The result tells the callback whether the number was taken.
bool RMXSlider(int n, int value, int channel, int time) {
  static const char* const kSliders[6] = {"deck_pitch", "deck_volume", "deck_gain",
                                          "deck_eq_high", "deck_eq_mid", "deck_eq_low"};
  if (n >= 49 && n <= 54) {
    Slider(kSliders[n - 49], 0, value, channel, n, time);
    return true;
  }
  if (n >= 59 && n <= 64) {
    Slider(kSliders[n - 59], 1, value, channel, n, time);
    return true;
  }
  if (n == 57) {
    Slider("crossfader", -1, value, channel, n, time);
    return true;
  }
  return false;
}

// ---- MP3 e2

void MP3e2Controller(int status, int channel, int n, int value, int time) {
  static const char* const kSliders[4] = {"deck_volume", "deck_eq_high", "deck_eq_mid",
                                          "deck_eq_low"};
  // The wheels and pitch controls send relative steps, so they go to the relative helpers; the
  // numbers from 52 to 60 carry absolute slider positions.
  if (n == 48 || n == 49) return RelativeJog(n - 48, value, channel, time);
  if (n == 50 || n == 51) return RelativePitch(n - 50, value);
  if (n >= 52 && n <= 55) return Slider(kSliders[n - 52], 0, value, channel, n, time);
  if (n >= 57 && n <= 60) return Slider(kSliders[n - 57], 1, value, channel, n, time);
  if (n == 56) return Slider("crossfader", -1, value, channel, n, time);
  // What no range above has taken is left to the learned map.
  drivers::ToLearnedMap(status, channel, n, value, time);
}

// The action of a deck note by its offset from the deck's first note (1 deck A, 21 deck B);
// null for an offset without one.
const char* MP3e2DeckNote(int offset) {
  switch (offset) {
    case 0: return "deck_loop_1";
    case 1: return "deck_loop_2";
    case 2: return "deck_loop_4";
    case 3: return "deck_loop_8";
    case 9: return "deck_bend_down";
    case 10: return "deck_bend_up";
    case 11: return "deck_search_left";
    case 12: return "deck_search_right";
    case 13: return "deck_cue";
    case 14: return "deck_play_pause";
    case 17: return "deck_sync";
    case 18: return "deck_key_lock";
    default: return nullptr;
  }
}

void MP3e2Note(int status, int channel, int n, int value, int time) {
  if (n >= 1 && n <= 19) {
    // Notes 16 and 17 lie within the deck range but have offsets 15 and 16, for which
    // MP3e2DeckNote gives null, so they go on to the switch below. Deck B's 36 and 37 do the same.
    if (const char* action = MP3e2DeckNote(n - 1)) return Button(action, 0, value, channel, n, time);
  }
  if (n >= 21 && n <= 39) {
    if (const char* action = MP3e2DeckNote(n - 21)) return Button(action, 1, value, channel, n, time);
  }
  switch (n) {
    case 16: return CueMixTo(0, value, channel, n, time);
    case 36: return CueMixTo(1, value, channel, n, time);
    case 17: return Load(0, value);
    case 37: return Load(1, value);
    case 41: return CursorStep(-1, value);
    case 42: return CursorStep(1, value);
    case 43: return ModeSelect(0, value);
    case 44: return ModeSelect(1, value);
    case 46: return Button("autodj_next", -1, value, channel, n, time);
    default: break;
  }
  drivers::ToLearnedMap(status, channel, n, value, time);
}

}  // namespace

namespace {
// Whether a Hercules model is connected with an output for its lights. A light that
// cannot be sent is not remembered as sent.
bool LightsReachable() {
  const int type = Type();
  // The range test relies on the Mk1 having the lowest type constant of the Hercules models and
  // the MP3 e2 the highest.
  return type >= kControllerHerculesMk1 && type <= kControllerHerculesMP3e2 &&
         MidiOutController != nullptr && MidiOutController->open;
}
}  // namespace

void Hercules_SetLedOnOff(int led, int deck, int on) {
  // Deck and light index the state table below, so both are checked first.
  if (deck != 0 && deck != 1) return;
  if (led < 0 || led >= kHerculesLeds) return;
  if (!LightsReachable()) return;
  const int type = Type();
  const int state = on ? 1 : 0;
  // An unchanged light sends nothing, which matters because each send pauses the calling thread.
  // The state is noted only after LightsReachable has passed, so a request made without an output
  // is not mistaken for one sent.
  if (Hercules_led_states[led][deck] == state) return;
  Hercules_led_states[led][deck] = state;
  if (IsMP3e2(type)) {
    Hercules_SetLedOnOff_MP3_e2(led, deck, state);
    return;
  }
  const int number = IsRMXSeries(type) ? RMXLightNumber(led, deck) : MkLightNumber(led, deck);
  if (number != kNoLight) SendLightOnBothChannels(kMidiControllerChange, number, state);
}

// Sends at once, without reading or noting Hercules_led_states; Hercules_SetLedOnOff does that
// before calling here. Lights without a note on this model are ignored.
void Hercules_SetLedOnOff_MP3_e2(int led, int deck, int on) {
  int note = kNoLight;
  switch (led) {
    case 0: note = 19; break;
    case 1: note = 16; break;
    case 4: note = 14; break;
    case 8: note = 15; break;
    default: return;
  }
  // Deck B's notes lie 20 above deck A's, as in MP3e2Note: the play light is 15 on deck A and 35
  // on deck B, the same notes as the play buttons.
  if (deck == 1) note += 20;
  SendLightOnBothChannels(kMidiNoteOn, note, on);
}

void Hercules_SetAllLeds(int on) {
  if (!LightsReachable()) return;
  for (int deck = 0; deck <= 1; ++deck) {
    // Forgetting the whole column forces each light below to be sent even if its state has not
    // changed. Lights above 8 are not sent here, but go out at their next setting.
    for (auto& led : Hercules_led_states) led[deck] = -1;
    for (int led = 0; led <= 8; ++led) {
      Hercules_SetLedOnOff(led, deck, on);
      // A longer rest follows lights 2, 5 and 8, on top of the pauses of each message.
      if (led % 3 == 2) drivers::Pause(5);
    }
  }
}

int InitHerculesController(void*, int, int, int) {
  currentFxModeA = currentFxModeB = 0;
  currentBrowseMode = 0;
  currentlyStickPressed = 0;
  HerculesHeadphonesState_DeckA = HerculesHeadphonesState_DeckB = 0;
  HerculesHeadphonesState_Split = HerculesHeadphonesState_Mix = 0;
  // Lights go out only if the controller type is set and the output is open by now; the modes
  // above are reset either way.
  Hercules_SetAllLeds(0);
  return 1;
}

// Has to run while the output is still open, otherwise nothing is sent and the lights stay as they
// are.
void DeinitHerculesController() { Hercules_SetAllLeds(0); }

void GUISynched_MIDICallbackHercules_MK1_MK2_MP3(void*, int status, int channel, int n, int value,
                                                 int time) {
  // Unlike the other two callbacks, this one drops what it does not know instead of passing it to
  // the learned map.
  if (status != kMidiControllerChange || n < 1 || n > 57) return;
  switch (n) {
    case 7: return AdvanceFxMode(0, value);
    case 1: return AdvanceFxMode(1, value);
    case 27: return Load(0, value);
    case 28: return Load(1, value);
    case 33: return HeadphoneButton(HerculesHeadphonesState_DeckA, value);
    case 34: return HeadphoneButton(HerculesHeadphonesState_DeckB, value);
    case 35: return HeadphoneButton(HerculesHeadphonesState_Split, value);
    case 36: return HeadphoneButton(HerculesHeadphonesState_Mix, value);
    case 49: return Slider("crossfader", -1, value, channel, n, time);
    case 50: return Slider("deck_volume", 0, value, channel, n, time);
    case 51: return Slider("deck_volume", 1, value, channel, n, time);
    case 52: return RelativePitch(0, value);
    case 53: return RelativePitch(1, value);
    case 54: return MkJogOrBrowse(0, value, channel, time);
    case 55: return MkJogOrBrowse(1, value, channel, time);
    case 56:
      // Values of 2 or less choose the browser and values of 126 or more the list; anything
      // between leaves the mode alone.
      if (value <= 2) SelectBrowseMode(1);
      if (value >= 126) SelectBrowseMode(0);
      return;
    case 57: return BrowseStick(value);
    default: return MkDeckButtons(n, value, channel, time);
  }
}

void GUISynched_MIDICallbackHercules_RMX_Steel(void*, int status, int channel, int n, int value,
                                               int time) {
  if (status != kMidiControllerChange) return;
  if (n < 7 || n > 64) return drivers::ToLearnedMap(status, channel, n, value, time);
  // The tables are tried first, and the switch holds only numbers they do not claim: 24 is in
  // neither deck's buttons nor the sliders, so it reaches CueMixTo for deck B.
  if (RMXDeckButton(n, value, channel, time) || RMXSlider(n, value, channel, time)) return;
  switch (n) {
    case 18: return Load(0, value);
    case 22: return Load(1, value);
    case 20: return CueMixTo(0, value, channel, n, time);
    case 24: return CueMixTo(1, value, channel, n, time);
    case 42: return CursorStep(-1, value);
    case 43: return CursorStep(1, value);
    case 44: return ModeSelect(1, value);
    case 45: return ModeSelect(0, value);
    case 47: return RelativeJog(0, value, channel, time);
    case 48: return RelativeJog(1, value, channel, time);
    default: return drivers::ToLearnedMap(status, channel, n, value, time);
  }
}

void GUISynched_MIDICallbackHercules_MP3_E2(void*, int status, int channel, int n, int value,
                                            int time) {
  if (status == kMidiControllerChange) return MP3e2Controller(status, channel, n, value, time);
  // Presses and releases share one path; statuses other than these and controller changes are
  // dropped.
  if (status == kMidiNoteOn || status == kMidiNoteOff) {
    return MP3e2Note(status, channel, n, value, time);
  }
}

void initializeHerculesSDKLibrary() {}
void uninitializeHerculesSDKLibrary() {}
void HerculesControllerTick() {}
void Hercules_TuneScratchButton(int, int) {}
void Hercules_PitchButton(int, int) {}
void SetControllerSongInfo(int, const char*, const char*, int, int, int, int) {}
void SetControllerScreenMode(int, int) {}
