// What the controllers hear and ask: the polled refresh of the notification rows, the
// system's own reaction to a reported row, and the engine values behind "getValue".
//
// Threads: main thread only (the display tick, handlers and scripts run there).
#include <cctype>
#include <cmath>
#include <cstring>
#include <string>

#include "app/MainFunctions.h"
#include "common/QZActions.h"
#include "common/QZCommonUtils.h"
#include "controllers/QZControllerNotifications.h"
#include "dsp/QZEngineFormat.h"
#include "dsp/QZSamplerPlayer.h"
#include "dsp/QZSoundCore.h"
#include "dsp/QZTrackLine.h"
#include "gui/QZButton.h"
#include "gui/QZCustomControl.h"
#include "gui/QZGuiCore.h"
#include "gui/QZSlider.h"
#include "gui/QZVUMeter.h"

namespace {

// Initial target of theControllerIntPreference: until another function is assigned, a lookup gives
// back the caller's own default, and the pointer can be called without a null check.
int DefaultIntPreference(const char*, int defaultValue) { return defaultValue; }

// A cue point closer than this to the position lights "cue".
constexpr double kCueNearFrames = 441.0;
// Cue points at or below this frame count as unset.
constexpr int kCueSetAbove = 44;
// Goes together with the cuepos names in kPolledDeckRows: a row numbered above this is refused by
// CuePosRow and is then skipped by the polling loop without a message.
constexpr int kCueRows = 10;

// Any other deck number, such as the -1 used for global controls, gives null, so callers test the
// result before using it.
CSoundSource* DeckPlayer(int deck) {
  return deck == 0 || deck == 1 ? decks[deck] : nullptr;
}

// Callers put the result through dynamic_cast, so a missing control and a control of another class
// both end up as null there.
QZCustomControl* ControlNamed(const char* action, int deck) {
  return GetActionControl(GetActionIndex(action), deck);
}

// The switch state of a button; false when the control is missing.
bool SwitchState(const char* action, int deck, int& value) {
  auto* button = dynamic_cast<CQZButton*>(ControlNamed(action, deck));
  if (button == nullptr) return false;
  value = button->GetSwitched();
  return true;
}

// Leaves value untouched when it returns false, so a caller that ignores the result has to preset
// it.
bool SliderPosition(const char* action, int deck, int& value) {
  auto* slider = dynamic_cast<CQZSlider*>(ControlNamed(action, deck));
  if (slider == nullptr) return false;
  value = slider->GetPos();
  return true;
}

bool MeterLevel(const char* action, int deck, double& dvalue) {
  auto* meter = dynamic_cast<CQZVUMeter*>(ControlNamed(action, deck));
  if (meter == nullptr) return false;
  dvalue = meter->GetValueDB();
  return true;
}

// Returns the one-based number, or -1. The rest of the name is compared as text with "1" to "10",
// so "cuepos10" gives 10 while "cuepos07", "cuepos11" and a bare "cuepos" give -1.
int CuePosRow(const std::string& name) {
  if (name.compare(0, 6, "cuepos") != 0) return -1;
  const std::string digits = name.substr(6);
  for (int n = 1; n <= kCueRows; ++n) {
    if (digits == std::to_string(n)) return n;
  }
  return -1;
}

// The values both the polled rows and "getValue" give: true when name is one of them.
bool PolledDeckValue(const std::string& name, int deck, int& value) {
  CSoundSource* d = DeckPlayer(deck);
  if (d == nullptr) return false;
  if (name == "play") {
    value = d->playing.load() ? 1 : 0;
  } else if (name == "cue") {
    // The distance counts on both sides of the cue point and the limit itself is outside: with the
    // cue at 10000, positions 9560 and 10440 light the row, 10441 does not.
    value = std::fabs(d->GetCurrentCuePosition() - d->GetPosition()) < kCueNearFrames ? 1 : 0;
  } else if (name == "keyLock") {
    // Preset because SwitchState writes nothing when the button is missing; the row then reads as
    // off instead of being dropped.
    value = 0;
    SwitchState("deck_key_lock", deck, value);
  } else if (name == "pitchIs0") {
    int position = 0;
    // A missing slider gives 0 here, not 1: the position counts only when it was really read.
    value = SliderPosition("deck_pitch", deck, position) && position == 0 ? 1 : 0;
  } else if (name == "loopSize") {
    value = d->GetLoopSizeIn64Divisions();
  } else if (name == "looping") {
    value = d->loopActive.load() ? 1 : 0;
  } else if (name == "loopIn") {
    value = d->loopArmed.load() ? 1 : 0;
  } else if (name == "monitor") {
    value = 0;
    SwitchState("deck_monitor", deck, value);
  } else if (const int n = CuePosRow(name); n > 0) {
    // Names count from 1 and GetCuePos from 0, so "cuepos1" reads index 0.
    value = d->GetCuePos(n - 1) > kCueSetAbove ? 1 : 0;
  } else {
    // An unknown name is no error: GetEngineValue relies on this result to go on to its other
    // names.
    return false;
  }
  return true;
}

// Each entry must be a name that PolledDeckValue knows, spelled the same way.
const char* const kPolledDeckRows[] = {"play",    "cue",    "keyLock", "pitchIs0",
                                       "loopSize", "looping", "loopIn",  "monitor",
                                       "cuepos1", "cuepos2", "cuepos3", "cuepos4",
                                       "cuepos5", "cuepos6", "cuepos7", "cuepos8",
                                       "cuepos9", "cuepos10"};

void SetRow(const char* name, int deck, int value, double dvalue = 0.0) {
  SetControllerNotification(name, deck, value, dvalue, nullptr);
}

// The spelling serves twice: as it stands in the requested name and in lower case in the slider
// action. "fxPanDryWet" thus becomes "deck_fx_pan_drywet".
const char* const kEffectNames[] = {"Pan", "Flanger", "Phaser", "Reverb",
                                    "Echo", "Delay",  "Beatwaw"};

// "fxPanDryWet" and the like: the slider action of that effect parameter.
bool EffectSliderAction(const std::string& name, std::string& action) {
  static const char* const kParts[][2] = {
      {"DryWet", "drywet"}, {"Param1", "param1"}, {"Param2", "param2"}};
  if (name.compare(0, 2, "fx") != 0) return false;
  for (const char* effect : kEffectNames) {
    for (const auto& part : kParts) {
      if (name == std::string("fx") + effect + part[0]) {
        std::string lower = effect;
        // The cast to unsigned char is needed because std::tolower is undefined for negative
        // values other than EOF.
        for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        action = "deck_fx_" + lower + "_" + part[1];
        return true;
      }
    }
  }
  return false;
}

// Switch names of the deck buttons and of the global buttons.
const char* DeckSwitchAction(const std::string& name) {
  static const char* const kRows[][2] = {
      {"analogIn", "deck_analogin"},   {"timecodeIn", "deck_timecodein"},
      {"brake", "deck_brake"},         {"reverse", "deck_reverse"},
      {"killLow", "deck_kill_low"},    {"killMid", "deck_kill_mid"},
      {"killHigh", "deck_kill_high"},  {"fxPan", "deck_fx_pan"},
      {"fxFlanger", "deck_fx_flanger"}, {"fxPhaser", "deck_fx_phaser"},
      {"fxReverb", "deck_fx_reverb"},  {"fxEcho", "deck_fx_echo"},
      {"fxDelay", "deck_fx_delay"},    {"fxBeatwaw", "deck_fx_beatwaw"},
      {"micKillLow", "mic_kill_low"},  {"micKillMid", "mic_kill_mid"},
      {"micKillHigh", "mic_kill_high"}, {"onAir", "onair"},
      {"talkOver", "talkover"}};
  for (const auto& row : kRows) {
    if (name == row[0]) return row[1];
  }
  return nullptr;
}

// "sampler3loaded", "sampler3playing": the slot (0..7) and which.
bool SamplerValue(const std::string& name, int& value) {
  // Nine characters are "sampler", one digit and at least one more, which keeps name[7] and
  // substr(8) in range.
  if (name.size() < 9 || name.compare(0, 7, "sampler") != 0) return false;
  const char digit = name[7];
  if (digit < '1' || digit > '8') return false;
  const std::string what = name.substr(8);
  if (what != "loaded" && what != "playing") return false;
  // The digit counts from 1 and the array from 0: "sampler3loaded" reads Sampler[2]. An empty slot
  // still answers, with 0.
  CSamplerPlayer* slot = Sampler[digit - '1'];
  if (what == "loaded") {
    value = slot != nullptr && slot->IsLoaded() ? 1 : 0;
  } else {
    value = slot != nullptr && slot->GetPlaying() ? 1 : 0;
  }
  return true;
}

// Needs a non-null deck. The buffer is terminated before the track is checked, so a deck without a
// valid track yields an empty string; a zero size writes nothing at all.
void TrackText(CSoundSource* d, int column, char* text, size_t textSize) {
  if (textSize == 0) return;
  text[0] = 0;
  if (d->GetLength() <= 0 || !d->listElementValid) return;
  // The named buffer keeps the converted bytes alive while they are copied; a pointer taken from a
  // temporary would dangle.
  const wxScopedCharBuffer utf8 = d->listElement.columns[column].utf8_str();
  CopyUtf8Bounded(text, textSize, utf8.data());
}

}  // namespace

int (*theControllerIntPreference)(const char* name, int defaultValue) = DefaultIntPreference;

// Sets the sampler, global and deck rows first and reports once at the end, with MainNotification
// as the callback. Empty sampler slots and decks without a player are skipped, so their rows are
// not set here.
void HandleControllerNotifications() {
  for (int slot = 0; slot < kSamplerSlots; ++slot) {
    CSamplerPlayer* sampler = Sampler[slot];
    if (sampler == nullptr) continue;
    const std::string name = "sampler" + std::to_string(slot + 1);
    // One row carries two states: loaded in the integer, playing in the double.
    SetRow(name.c_str(), -1, sampler->IsLoaded() ? 1 : 0, sampler->GetPlaying() ? 1.0 : 0.0);
  }
  SetRow("random", -1, theControllerIntPreference("Random", 0) != 0 ? 1 : 0);
  SetRow("lbMode", -1, currentLBMode);
  for (int deck = 0; deck <= 1; ++deck) {
    for (const char* name : kPolledDeckRows) {
      int value = 0;
      if (PolledDeckValue(name, deck, value)) SetRow(name, deck, value);
    }
  }
  ReportControllerNotifications(&MainNotification);
}

// Reacts to "play" and "cue" only, by passing the value to the matching deck button as its focus
// block; other names return without effect.
void MainNotification(const char* name, int deck, int value, double, const char*) {
  if (name == nullptr) return;
  const char* action = nullptr;
  if (std::strcmp(name, "play") == 0) action = "deck_play_pause";
  if (std::strcmp(name, "cue") == 0) action = "deck_cue";
  if (action == nullptr) return;
  if (auto* button = dynamic_cast<CQZButton*>(ControlNamed(action, deck))) {
    button->SetFocusBlocked(value);
  }
}

// The caller must look at type first: 0 means no answer, 1 the result is in value, 2 in dvalue, 3
// in text. The names are tried in order and the first branch that matches decides, even if its
// control turns out to be missing and type stays 0.
void GetEngineValue(const char* name, int deck, int& value, double& dvalue, char* text,
                    size_t textSize, int& type) {
  type = 0;
  if (name == nullptr) return;
  const std::string n = name;
  CSoundSource* d = DeckPlayer(deck);
  std::string action;
  if (n == "bpm" || n == "currentBpm" || n == "timeElapsed" || n == "timeRemain") {
    if (d == nullptr) return;
    if (n == "bpm") {
      dvalue = d->GetCurrentBPM();
    } else if (n == "currentBpm") {
      const float bpm = d->GetCurrentBPM();
      if (d->timecodeMode.load()) {
        // The magnitude is used, so a record turned backwards still shows a positive tempo.
        dvalue = bpm * std::fabs(d->currentSpeed.load());
      } else {
        int pitch = 0;
        SliderPosition("deck_pitch", deck, pitch);
        // The slider runs against the tempo, in steps of a ten-thousandth: at 120 BPM a position
        // of -500 gives 126 and +500 gives 114. Without a slider pitch stays 0 and the track's
        // tempo is returned.
        dvalue = bpm * (1.0f - static_cast<float>(pitch) / 10000.0f);
      }
    } else {
      const int length = d->GetLength();
      const double position = d->GetPosition();
      const double frames = n == "timeElapsed" ? position : length - position;
      // Frames become seconds. With no length both times are 0, as the remaining time would
      // otherwise come out as minus the position.
      dvalue = length > 0 ? frames / static_cast<double>(kEngineSampleRate) : 0.0;
    }
    type = 2;
  } else if (n == "pitch") {
    if (d == nullptr) return;
    // This is the player's pitch, whose sign is opposite to the slider's: TieDecks moves
    // "deck_pitch" to -GetPitch().
    value = d->GetPitch();
    type = 1;
  } else if (n == "artist" || n == "title") {
    if (d == nullptr || text == nullptr) return;
    TrackText(d, n == "artist" ? kColumnArtist : kColumnTitle, text, textSize);
    // Set even when TrackText left an empty string, so an empty deck answers with empty text
    // rather than with no answer.
    type = 3;
  } else if (PolledDeckValue(n, deck, value)) {
    type = 1;
  } else if (n == "onbeat") {
    value = 0;
    type = 1;
  } else if (n == "vumeterDeck" || n == "vumeterDeckL" || n == "vumeterDeckR") {
    const char* meter = n == "vumeterDeck" ? "vm_deck" : n == "vumeterDeckL" ? "vm_deckl"
                                                                              : "vm_deckr";
    if (MeterLevel(meter, deck, dvalue)) type = 2;
  } else if (n == "vumeterMic" || n == "vumeterMasterL" || n == "vumeterMasterR") {
    const char* meter = n == "vumeterMic"       ? "vm_microphone"
                        : n == "vumeterMasterL" ? "vm_masterl"
                                                : "vm_masterr";
    // These meters are global, so the deck argument is ignored and -1 is used.
    if (MeterLevel(meter, -1, dvalue)) type = 2;
  } else if (const char* button = DeckSwitchAction(n)) {
    if (SwitchState(button, deck, value)) type = 1;
  } else if (n == "autoDj") {
    if (SwitchState("autodj", -1, value)) type = 1;
  } else if (EffectSliderAction(n, action)) {
    if (SliderPosition(action.c_str(), deck, value)) type = 1;
  } else if (n == "random") {
    value = theControllerIntPreference("Random", 0) != 0 ? 1 : 0;
    type = 1;
  } else if (n == "lbMode") {
    value = currentLBMode;
    type = 1;
  } else if (SamplerValue(n, value)) {
    type = 1;
  }
}
