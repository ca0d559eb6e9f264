// The handlers behind the sliders that set a deck or mixer value: pitch and its reset, key
// shift, the equaliser bands with their kills (decks and microphone), the cut-off filter, the
// gains and the position sliders. Each turns a slider position into an engine value and
// writes the value's label.
// Threads: main thread only; the engine values they set are plain values the audio thread
// reads.
#include <cmath>
#include <cstdlib>

#include "app/MainFunctions.h"
#include "app/MainFunctionsHandlerControls.h"
#include "app/QZHandlers.h"
#include "app/QZSkins.h"
#include "common/QZCommonDsp.h"
#include "common/QZLanguages.h"
#include "controllers/QZControllerNotifications.h"
#include "controllers/QZControllersBehringer.h"
#include "controllers/QZControllersHercules.h"
#include "dsp/QZMixer.h"
#include "dsp/QZMixerChannel.h"
#include "dsp/QZPreviewPlayer.h"
#include "dsp/QZSoundCore.h"
#include "gui/QZGuiCore.h"

using namespace kova::app::handlers;

int cfg_use_hq_timepitch__warning_displayed = 0;

namespace {

// Equaliser and gain labels show "- oo" from here down.
constexpr float kSilentLabelDb = -38.0f;
// Store no change for this value of the song's equaliser and gain record.
constexpr float kKeepSongValue = -1000.0f;
constexpr int kCentsPerKeyPosition = 25;

enum Band { kLow = 1, kMid = 2, kHigh = 3 };

const char* const kDeckEqLabels[] = {"", "deck_eq_low_val", "deck_eq_mid_val", "deck_eq_high_val"};
const char* const kMicEqLabels[] = {"", "mic_eq_low_val", "mic_eq_mid_val", "mic_eq_high_val"};

wxString DbLabel(float dB) {
  wxString text;
  dB_to_wxString(dB, text);
  return text;
}

float EqSliderToDb(int value) { return static_cast<float>(value < 0 ? value * 3 : value) / 10.0f; }

// The two-digit magnitude of the hundredths.
wxString TwoDigits(int value) { return wxString::Format("%02d", std::abs(value) % 100); }

void DeckEq(int band, int value, int deck) {
  if (!IsHandlerDeck(deck) || !MixerChannelDeck[deck]) return;
  CQZMixerChannel* channel = MixerChannelDeck[deck];
  const float dB = EqSliderToDb(value);
  channel->SetEq(band, dB);
  if (CSoundSource* player = decks[deck]) {
    // The song's stored equaliser follows the slider.
    player->SetEqGainValues(band == kLow ? dB : kKeepSongValue, band == kMid ? dB : kKeepSongValue,
                            band == kHigh ? dB : kKeepSongValue, kKeepSongValue);
  }
  ShowCaption(kDeckEqLabels[band], deck, DbLabel(channel->GetEq(band)));
}

void MicEq(int band, int value, int deck) {
  if (!MixerChannelMicrophone) return;
  MixerChannelMicrophone->SetEq(band, EqSliderToDb(value));
  ShowCaption(kMicEqLabels[band], deck, DbLabel(MixerChannelMicrophone->GetEq(band)));
}

struct KillLights {
  const char* notification;
  int herculesLed;
  int behringerLed[2];
};
const KillLights kDeckKills[] = {{},
                                 {"killLow", 9, {24, 16}},
                                 {"killMid", 10, {23, 15}},
                                 {"killHigh", 11, {22, 14}}};
const char* const kMicKillNotifications[] = {"", "micKillLow", "micKillMid", "micKillHigh"};

void DeckKill(int band, int value, int deck) {
  if (!IsHandlerDeck(deck)) return;
  const int on = value != 0;
  if (CQZMixerChannel* channel = MixerChannelDeck[deck]) {
    channel->SetEqKill(band, on);
    ShowCaption(kDeckEqLabels[band], deck, DbLabel(channel->GetEq(band)));
  }
  // Controllers hear the switch even when the channel is missing.
  const KillLights& lights = kDeckKills[band];
  SetControllerNotification(lights.notification, deck, on, 0.0, nullptr);
  Hercules_SetLedOnOff(lights.herculesLed, deck, on);
  BehringerBCD2000_SetLedOnOff(static_cast<uint8_t>(lights.behringerLed[deck]), on);
}

void MicKill(int band, int value, int deck) {
  if (!MixerChannelMicrophone) return;
  const int on = value != 0;
  MixerChannelMicrophone->SetEqKill(band, on);
  ShowCaption(kMicEqLabels[band], deck, DbLabel(MixerChannelMicrophone->GetEq(band)));
  SetControllerNotification(kMicKillNotifications[band], deck, on, 0.0, nullptr);
}

// The warning that key shift sounds best with high-quality time stretching, once a run.
void KeyShiftWarning(int deck) {
  if (!HandlerDeck(deck)) return;
  if (getIntPreference("HighQualityTimeStretch", 0) || cfg_use_hq_timepitch__warning_displayed) return;
  cfg_use_hq_timepitch__warning_displayed = 1;
  showMessageDialog(GetTextByName("txt_please_enable_hq_time_pitch"), "");
}

// Key-slider positions per step of "KeyStepperSemitone" 1, 2 and 3; other values none.
int KeyStepPositions(int stepper) {
  switch (stepper) {
    case 1: return 4;
    case 2: return 2;
    case 3: return 1;
    default: return 0;
  }
}

bool NameIsEmpty(const char* name) { return name[0] == '\0' || name[0] == ' '; }

}  // namespace

void dB_to_wxString(float dB, wxString& out) {
  if (!(dB > kSilentLabelDb)) {
    out = "- oo";
    return;
  }
  const long x = std::lrintf(10.0f * dB);
  const long whole = std::labs(x / 10);
  const long tenths = std::labs(x % 10);
  out = wxString::Format(dB < -0.01f ? "-%ld.%ld dB" : "%ld.%ld dB", whole, tenths);
}

wxString PitchTempoLabel(int v) {
  const int whole = std::abs(v / 100);
  const wxString decimals = TwoDigits(v - 100 * (v / 100));
  if (dontUseLabelsOnTimePitch) {
    return wxString::Format(v > 0 ? "-%d.%s" : "%d.%s", whole, decimals);
  }
  return wxString::Format(v > 0 ? "PITCH -%d.%s" : "PITCH  %d.%s", whole, decimals);
}

int EqDbToSliderPosition(float dB) {
  return static_cast<int>(std::lrintf(dB < 0.0f ? dB * 10.0f / 3.0f : dB * 10.0f));
}

int SongGainToGainSliderPosition(float gain) {
  return static_cast<int>(std::lrintf(gain * 10.0f));
}

float GainSliderPositionToSongGain(int position) {
  return static_cast<float>(position) / 10.0f;
}

// ---- Pitch and key ----

void FDeck_Pitch(int value, int, int deck) {
  CSoundSource* player = HandlerDeck(deck);
  if (!player) return;
  player->SetPitch(-value);
  ShowCaption("deck_pitch_tempo", deck, PitchTempoLabel(value));
}

void FDeck_Pitch_Track(int, int, int deck) {
  // Grabbing the slider ends a slow return.
  if (HandlerDeck(deck)) slow_reset_pitch[deck] = 0;
}

void FDeck_ResetPitch(int deck) {
  if (!IsHandlerDeck(deck)) return;
  // A running bend ends first: its release puts back the pitch it started from, which the
  // slider then overrides.
  if (CSoundSource* player = decks[deck]) {
    player->BendDown_UnClick();
    player->BendUp_UnClick();
  }
  if (!slow_reset_pitch[deck] && getIntPreference("UseSlowPitchReset", 0)) {
    slow_reset_pitch[deck] = 1;
  } else {
    slow_reset_pitch[deck] = 0;
    MoveSlider("deck_pitch", deck, 0);
  }
}

void FDeck_ResetPitch(int, int, int deck) { FDeck_ResetPitch(deck); }

void FDeck_PitchKey(int value, int, int deck) {
  CSoundSource* player = HandlerDeck(deck);
  if (!player) return;
  player->SetPitchKey(value * kCentsPerKeyPosition);
  UpdatePitchKeyLabel(deck);
}

void FDeck_PitchKey_Track(int, int, int deck) { KeyShiftWarning(deck); }

void FDeck_PitchKey_StepAdjust(int, int tag, int deck) {
  if (!IsHandlerDeck(deck)) return;
  KeyShiftWarning(deck);
  const int step = KeyStepPositions(getIntPreference("KeyStepperSemitone", 1));
  if (step == 0) return;
  if (auto* key = Named<CQZSlider>("deck_pitch_key", deck)) key->SetPos(key->GetPos() + tag * step, 0);
}

void UpdatePitchKeyLabel(int deck) {
  CSoundSource* player = HandlerDeck(deck);
  if (!player) return;
  const int k = player->GetPitchKey();
  char name[kPitchKeyNameSize];
  getPitchKeyName(player->GetCurrentKeyIndex(), name);
  const wxString keyName = wxString::FromUTF8(name);
  const int s = std::abs(k / 100);
  wxString text;
  if (!dontUseLabelsOnTimePitch) {
    text = k < 0 ? wxString::Format("KEY -%d (%s)", s, keyName)
                 : wxString::Format("KEY %d (%s)", k / 100, keyName);
  } else if (k < 0) {
    text = NameIsEmpty(name) ? wxString::Format("- %d", s) : wxString::Format("- %d (%s)", s, keyName);
  } else if (k < 100) {
    text = NameIsEmpty(name) ? wxString("=") : wxString::Format("= (%s)", keyName);
  } else {
    text = NameIsEmpty(name) ? wxString::Format("+ %d", k / 100)
                             : wxString::Format("+ %d (%s)", k / 100, keyName);
  }
  ShowCaption("deck_pitch_key_label", deck, text);
}

// ---- Positions ----

void FDeck_Pos(int value, int, int deck) {
  if (CSoundSource* player = HandlerDeck(deck)) player->SetPosition(value * 100.0);
}

void FPreview_Pos(int value, int, int) {
  if (PreviewPlayer) PreviewPlayer->SetPosition(value * 100);
}

// ---- Equaliser and kills ----

void FDeck_EqLow(int value, int, int deck) { DeckEq(kLow, value, deck); }
void FDeck_EqMid(int value, int, int deck) { DeckEq(kMid, value, deck); }
void FDeck_EqHigh(int value, int, int deck) { DeckEq(kHigh, value, deck); }
void FMic_EqLow(int value, int, int deck) { MicEq(kLow, value, deck); }
void FMic_EqMid(int value, int, int deck) { MicEq(kMid, value, deck); }
void FMic_EqHigh(int value, int, int deck) { MicEq(kHigh, value, deck); }
void FDeck_KillLow(int value, int, int deck) { DeckKill(kLow, value, deck); }
void FDeck_KillMid(int value, int, int deck) { DeckKill(kMid, value, deck); }
void FDeck_KillHigh(int value, int, int deck) { DeckKill(kHigh, value, deck); }
void FMic_KillLow(int value, int, int deck) { MicKill(kLow, value, deck); }
void FMic_KillMid(int value, int, int deck) { MicKill(kMid, value, deck); }
void FMic_KillHigh(int value, int, int deck) { MicKill(kHigh, value, deck); }

// ---- Cut-off and gains ----

void FDeck_Cutoff(int value, int, int deck) {
  if (!IsHandlerDeck(deck) || !MixerChannelDeck[deck]) return;
  int lowPass = 1;
  float frequency = -1.0f;
  char text[16] = {};
  calculate_cutoff_freq_and_display(value, lowPass, frequency, text);
  MixerChannelDeck[deck]->SetCutoff(frequency, lowPass);
  if (MainFrame) ShowCaption("deck_cutoff", deck, wxString::FromUTF8(text));
}

void FGainDeck(int value, int, int deck) {
  if (!mixer || !IsHandlerDeck(deck)) return;
  mixer->SetChannelGain(deck, value / 10.0f);
  ShowCaption("deck_gain_val", deck, DbLabel(mixer->GetChannelGain(deck)));
}

void FGainDeckTrack(int value, int, int deck) {
  // Only the DJ's own moves are the song's gain: the load's automatic gain and a reset
  // are not, so a song the DJ never touched keeps none.
  if (!IsHandlerDeck(deck) || !decks[deck]) return;
  decks[deck]->SetEqGainValues(kKeepSongValue, kKeepSongValue, kKeepSongValue,
                               GainSliderPositionToSongGain(value));
}

void FGainMic(int value, int, int deck) {
  if (!mixer) return;
  mixer->SetMicrophoneGain(value / 10.0f);
  ShowCaption("mic_gain_val", deck, DbLabel(mixer->GetMicrophoneGain()));
}

void FGainMaster(int value, int, int deck) {
  if (!mixer) return;
  mixer->SetMasterGain(value / 10.0f);
  ShowCaption("master_gain_val", deck, DbLabel(mixer->GetMasterGain()));
}

void FGainMonitor(int value, int tag, int deck) {
  if (!mixer) return;
  mixer->SetMonitorGain(static_cast<float>(value));
  ShowCaption("monitor_gain_val", deck, DbLabel(mixer->GetMonitorGain()));
  // The twin slider follows; its handler runs on user changes only.
  MoveSlider(tag == 0 ? "monitor_gain2" : "monitor_gain", deck, value);
}
