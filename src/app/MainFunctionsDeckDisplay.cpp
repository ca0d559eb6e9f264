// The per-deck part of the display tick: answers what the deck's disk and analysis threads
// reported through the deck's event word, refreshes the deck's tempo, position and time
// labels, starts auto-mix when the deck in front reaches its mix-out point and returns a
// deck that ran to its end to the cue point.
//
// Threads: main thread only. The deck's fields are read without locks; its stripe array is
// handed to the position slider under the deck's display lock.
#include <wx/string.h>

#include <algorithm>
#include <cmath>

#include "app/MainFunctions.h"
#include "app/MainFunctionsTickControls.h"
#include "app/QZHandlers.h"
#include "app/QZSkins.h"
#include "common/QZCommonDsp.h"
#include "common/QZCommonUtils.h"
#include "common/QZFileSystem.h"
#include "common/QZLanguages.h"
#include "controllers/ControllerDrivers.h"
#include "controllers/QZControllerNotifications.h"
#include "controllers/QZControllersHercules.h"
#include "dsp/CLiveInputSource.h"
#include "dsp/QZSoundCore.h"
#include "gui/QZBrowsingSystem.h"
#include "gui/QZSlider.h"
#include "gui/QZSoundDisplay.h"
#include "gui/QZStaticText.h"
#include "tags/QZTags.h"

using kova::app::TickControl;

namespace {

// Frames before the end at which a playing deck returns to its cue point.
constexpr int kEndOfTrackFrames = 44;
// Tempos the analysis reports at or below this are no tempo for the lists.
constexpr float kNoTempoBpm = 10.0f;

const TickControl kSoundDisplay{"sd_deck"};
const TickControl kPosition{"deck_pos"};
const TickControl kSongName{"deck_songname"};
const TickControl kArtistName{"deck_artistname"};
const TickControl kTitleName{"deck_titlename"};
const TickControl kBpm{"deck_bpm"};
const TickControl kElapsed{"deck_elapsed"};
const TickControl kRemained{"deck_remained"};
const TickControl kPitch{"deck_pitch"};
const TickControl kPitchTempo{"deck_pitch_tempo"};
const TickControl kGain{"deck_gain"};
const TickControl kEqSliders[3] = {TickControl("deck_eq_low"), TickControl("deck_eq_mid"),
                                   TickControl("deck_eq_high")};
const TickControl kCrossfader{"crossfader"};

// The path of the track whose load was answered, per deck; empty while none is. A load
// whose event was overwritten by a later one before a pass saw it is answered from this.
wxString answeredLoadPath[2];

void ShowText(const TickControl& control, int deck, const wxString& text) {
  if (CQZStaticText* label = control.Get<CQZStaticText>(deck)) label->SetCaption(text);
}

void ShowDisplayMessage(int deck, const wxString& text) {
  if (CQZSoundDisplay* display = kSoundDisplay.Get<CQZSoundDisplay>(deck))
    display->UpdateString(text);
}

void SetSliderQuietly(const TickControl& control, int deck, int position) {
  if (CQZSlider* slider = control.Get<CQZSlider>(deck)) slider->SetPos(position, 0);
}

// Hands the deck's stripe (its first `limit` values, all with -1) to the position slider.
void ShowStripe(int deck, CSoundSource* source, int limit) {
  CQZSlider* slider = kPosition.Get<CQZSlider>(deck);
  if (!slider) return;
  source->StartUseDisplayData();
  const int count = limit < 0 ? source->GetStripeCount()
                              : std::min(limit, source->GetStripeCount());
  slider->UpdateAudioDisplayData(source->GetStripeData(), std::max(0, count));
  source->StopUseDisplayData();
}

wxString BrowserFileName(CSoundSource* source) {
  wxString name;
  GetFileNameWithoutPath(source->GetFileName(), name);
  return name;
}

CQZBrowser* Browser() {
  return dynamic_cast<CQZBrowser*>(QZBaseWindow::Controls[kQZControlBrowser]);
}

void SendTrackNotifications(int deck, CSoundSource* source) {
  const bool known = source->GetLength() > 0 && source->listElementValid;
  const wxString artist = known ? source->listElement.columns[kColumnArtist] : wxString();
  const wxString title = known ? source->listElement.columns[kColumnTitle] : wxString();
  SetControllerNotification("artist", deck, 0, 0.0, artist.utf8_str());
  SetControllerNotification("title", deck, 0, 0.0, title.utf8_str());
}

// The record holds two gains: the one the analysis measured (pgain) and the one the DJ set on
// the gain slider (ugain), each in dB as the slider shows it. Automatic gain plays a song at
// its measured gain; a gain the DJ set comes back as set; a song the DJ never touched keeps
// no gain of its own.
int AutoGainSliderPosition(float measured) {
  return SongGainToGainSliderPosition(cfg_perceptual_auto_gain_level + measured);
}

void ApplyRememberedSongSettings(int deck, CSoundSource* source) {
  const int useAutoGain = getIntPreference("UseAutoGain", 0);
  const int rememberEq = getIntPreference("RememberSongEq", 0);
  float eq[3] = {0.0f, 0.0f, 0.0f};
  float djGain = 0.0f;
  source->GetEqGainValues(eq[0], eq[1], eq[2], djGain);
  TQZDatabaseItem item;
  source->GetDatabaseItem(item);
  if (item.ugain_present && (useAutoGain || rememberEq)) {
    SetSliderQuietly(kGain, deck, SongGainToGainSliderPosition(djGain));
    printdebugstring("loaded DJ gain = %f dB", djGain);
  } else if (item.pgain_present && useAutoGain) {
    const int position = AutoGainSliderPosition(item.pgain);
    SetSliderQuietly(kGain, deck, position);
    printdebugstring("loaded autoGain = %f dB (applied %f dB)", item.pgain, position / 10.0f);
  } else if (rememberEq) {
    // Like its equaliser, the gain of a song without one of its own is the neutral one.
    SetSliderQuietly(kGain, deck, 0);
  }
  if (rememberEq) {
    for (int band = 0; band < 3; ++band) {
      const float dB = eq[band] < 0.0f ? eq[band] / 3.0f : eq[band];
      SetSliderQuietly(kEqSliders[band], deck, static_cast<int>(dB * 10.0f));
    }
  }
}

void AnswerLoaded(int deck, CSoundSource* source) {
  answeredLoadPath[deck] = source->GetFileName();
  const wxString artist = source->listElement.columns[kColumnArtist];
  const wxString title = source->listElement.columns[kColumnTitle];
  ShowText(kSongName, deck, composeArtistTitleString(artist, title));
  ShowText(kArtistName, deck, artist);
  ShowText(kTitleName, deck, title);
  if (CQZSlider* position = kPosition.Get<CQZSlider>(deck))
    position->SetMax(source->GetLength() / 100);
  FDeck_CuePoint(0, source->GetCurrentCueIndex(), deck);
  SetControllerScreenMode(deck, 1);
  ApplyRememberedSongSettings(deck, source);
  if (CQZBrowser* browser = Browser())
    browser->UpdateAllLists(BrowserFileName(source), source->GetFileName(), -1.0f, -1, 1, nullptr);
  SendTrackNotifications(deck, source);
}

// A deck without a track: its two name captions show the text of captionId.
void ShowNoTrack(int deck, const char* captionId) {
  answeredLoadPath[deck].clear();
  const wxString text = GetTextByName(captionId);
  ShowText(kSongName, deck, text);
  ShowText(kTitleName, deck, text);
  ShowText(kArtistName, deck, wxEmptyString);
  ShowDisplayMessage(deck, wxEmptyString);
  SetControllerNotification("artist", deck, 0, 0.0, "");
  SetControllerNotification("title", deck, 0, 0.0, "");
}

void AnswerLoadingProgress(int deck, CSoundSource* source) {
  const char* textId = source->GetLength() < kDeckKeepWholeFrames ? "txt_loading_progress_ram"
                                                                  : "txt_loading_progress_disk";
  ShowDisplayMessage(deck, SubstituteLanguageValue(GetTextByName(textId),
                                                   source->GetLoadingProgressPercent()));
  // The stripe as far as the decoded blocks reach (all of it when it came from the cache).
  const int limit = source->AreStripesFromCache()
                        ? -1
                        : source->GetBlocksAnalysed() * kDeckStripesPerBlock;
  ShowStripe(deck, source, limit);
}

void AnswerAnalysisDone(int deck, CSoundSource* source) {
  ShowDisplayMessage(deck, wxEmptyString);
  TQZDatabaseItem item;
  source->GetDatabaseItem(item);
  // A gain the DJ set while the analysis ran stays.
  if (item.pgain_present && !item.ugain_present && getIntPreference("UseAutoGain", 0)) {
    const int position = AutoGainSliderPosition(item.pgain);
    SetSliderQuietly(kGain, deck, position);
    printdebugstring("autoGain = %f dB (applied %f dB)", item.pgain, position / 10.0f);
  } else {
    printdebugstring("autoGain NOT applied");
  }
  const float bpm = source->GetTrackBPM();
  CQZBrowser* browser = Browser();
  if (browser && bpm > kNoTempoBpm) {
    char key[kPitchKeyNameSize] = {};
    getPitchKeyName(source->GetOriginalKeyIndex(), key);
    const int duration = static_cast<int>(std::lrintf(source->GetLength() / 44.1f));
    browser->UpdateAllLists(BrowserFileName(source), source->GetFileName(), bpm, duration, 1, key);
  }
  UpdatePitchKeyLabel(deck);
  ShowStripe(deck, source, -1);
}

bool LoadAnswered(int deck, CSoundSource* source) {
  return !answeredLoadPath[deck].empty() && answeredLoadPath[deck] == source->GetFileName();
}

void AnswerEvent(int deck, CSoundSource* source, int event) {
  switch (event) {
    case kDeckEventLoadRequested:
      answeredLoadPath[deck].clear();
      ShowDisplayMessage(deck, GetTextByName("txt_loading2"));
      if (CQZSlider* position = kPosition.Get<CQZSlider>(deck))
        position->UpdateAudioDisplayData(nullptr, 0);
      return;
    case kDeckEventLoaded:
      AnswerLoaded(deck, source);
      return;
    case kDeckEventLoadFailed:
      ShowNoTrack(deck, "txt_file_not_loaded");
      return;
    case kDeckEventNotLoaded:
      // An emptied deck reads as at start: it invites a drop instead of reporting a failure.
      ShowNoTrack(deck, "txt_drag_file_here_to_load");
      return;
    default:
      break;
  }
  const bool afterLoad = event == kDeckEventBlockDecoded ||
                         event == kDeckEventAnalysisStarted || event == kDeckEventAnalysisDone;
  if (!afterLoad) return;
  // The loaded event was overwritten before a pass saw it: the load is still answered.
  if (source->IsLoaded() && !LoadAnswered(deck, source)) AnswerLoaded(deck, source);
  if (event == kDeckEventBlockDecoded) {
    AnswerLoadingProgress(deck, source);
  } else if (event == kDeckEventAnalysisStarted) {
    ShowDisplayMessage(deck, GetTextByName("txt_analyzing"));
  } else {
    AnswerAnalysisDone(deck, source);
  }
}

double ShownTempo(int deck, CSoundSource* source) {
  const double bpm = source->GetCurrentBPM();
  if (source->timecodeMode.load()) {
    double speed = std::fabs(source->currentSpeed.load());
    if (speed < 0.05) speed = 1.0;
    return bpm * speed;
  }
  CQZSlider* pitch = kPitch.Get<CQZSlider>(deck);
  const int p = pitch ? pitch->GetPos() : 0;
  return bpm * (1.0 - p / 10000.0);
}

void ShowPositionAndTempo(int deck, CSoundSource* source, int length, int position) {
  if (CQZSlider* slider = kPosition.Get<CQZSlider>(deck)) slider->SetPos(position / 100, 0);
  const double tempo = ShownTempo(deck, source);
  const TQZListElement& line = source->listElement;
  SetControllerSongInfo(deck, line.columns[kColumnTitle].utf8_str(),
                        line.columns[kColumnArtist].utf8_str(), static_cast<int>(tempo),
                        static_cast<int>(length / 44100), static_cast<int>(position / 44100), 0);
  SetControllerPlayState(deck, source->playing.load() ? 1 : 0);
  ShowText(kBpm, deck,
           wxString::Format(dontUseLabelsOnTimePitch ? "%.2f" : "BPM  %.2f", tempo));
}

wxString TimeText(int frames, const char* labelId) {
  char digits[32];
  convert_sample_time_to_digits(frames, 44100, digits, dontUseLabelsOnTimePitch ? 1 : 0);
  if (dontUseLabelsOnTimePitch) return wxString(digits);
  return GetTextByName(labelId) + "  " + digits;
}

void ShowTimes(int deck, CSoundSource* source, int length, int position) {
  const wxString elapsed = TimeText(position, "txt_time_elapsed");
  const wxString remaining = "-" + TimeText(length - position, "txt_time_left");
  const bool swapped = cfg_elapsed_time_displays_remain != 0;
  ShowText(swapped ? kRemained : kElapsed, deck, elapsed);
  ShowText(swapped ? kElapsed : kRemained, deck, remaining);
  if (length > 0 && length - position < kEndOfTrackFrames) source->CUE();
}

void TriggerAutoMix(int deck, CSoundSource* source, int length, int position) {
  // A deck whose song is still on its way has no mix-out yet: it is not past it.
  if (automix_is_mixing || source->IsLoadPending()) return;
  const int64_t fadeFrames = static_cast<int64_t>(GetAutoMixFadeTime()) * 4410;
  const int64_t mixOut = source->GetMixOutCue();
  const bool pastMixOut = static_cast<int64_t>(length) - position < fadeFrames + (length - mixOut);
  if (!pastMixOut || !getIntPreference("AutoMixOn", 0)) return;
  CQZSlider* crossfader = MainFrame ? kCrossfader.Get<CQZSlider>(-1) : nullptr;
  const int x = crossfader ? crossfader->GetPos() : 0;
  if (deck == 1 && MainFrame && x > 63) FAutoMixNext(0, 0, 1);
  if (deck == 0 && (!MainFrame || x <= 63)) FAutoMixNext(0, 0, 0);
}

void ShowTimecodePitch(int deck, CSoundSource* source) {
  CLiveInputSource* input = DeckLiveIn[deck];
  if (!source->timecodeMode.load() || !input || !input->GetTimeCodeMode()) return;
  const int pitch = source->GetPitch();
  char decimals[8];
  convert_2digits(std::abs(pitch) % 100, decimals);
  const int whole = std::abs(pitch) / 100;
  const char* format = pitch < 0 ? (dontUseLabelsOnTimePitch ? "-%d.%s" : "PITCH -%d.%s")
                                 : (dontUseLabelsOnTimePitch ? "%d.%s" : "PITCH  %d.%s");
  ShowText(kPitchTempo, deck, wxString::Format(format, whole, decimals));
}

}  // namespace

int GetAutoMixFadeTime() {
  return std::clamp(getIntPreference("AutoMixFadeTime", 0), 10, 200);
}

void Afis_TIME(int deck) {
  if (deck < 0 || deck > 1) return;
  CSoundSource* source = decks[deck];
  if (!source) return;
  const int length = source->GetLength();
  const int position = length > 0 ? source->GetCurrentPos() : 0;
  const int tick = internal_afis_counter;

  // Taken once: an event the deck sets while this pass answers the previous one waits for
  // the next pass.
  const int event = source->TakeEventWord();
  if (event > 0) AnswerEvent(deck, source, event);
  if (source->loopChanged.exchange(0)) UpdateLoopButtonsState(deck);

  if (tick % 5 == deck % 2) ShowPositionAndTempo(deck, source, length, position);
  if (tick % 2 == deck % 2) {
    ShowTimes(deck, source, length, position);
  } else {
    TriggerAutoMix(deck, source, length, position);
  }
  ShowTimecodePitch(deck, source);
}

void ResetDeckDisplayState() {
  for (wxString& path : answeredLoadPath) path.clear();
}
