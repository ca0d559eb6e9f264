// The handlers of the mixer section: the crossfader with its audio and video variants and
// the lock between them, the curve, the channel faders, the headphone cue (the deck monitor
// buttons, the cue/program mix and the PFL mix with its split mode), talk-over and on-air,
// random play, the limiter and the recording of the master mix.
// Threads: main thread only; the mixer values they set are plain values the audio thread
// reads. The recording chooser is modal and holds up the display tick while it is open.
#include <wx/filedlg.h>
#include <wx/filefn.h>
#include <wx/filename.h>

#include <vector>

#include "app/MainFunctions.h"
#include "app/MainFunctionsHandlerControls.h"
#include "app/QZHandlers.h"
#include "common/QZLanguages.h"
#include "controllers/QZControllerNotifications.h"
#include "controllers/QZControllersBehringer.h"
#include "controllers/QZControllersHercules.h"
#include "dsp/QZMixer.h"
#include "gui/QZGuiCore.h"
#include "gui/QZVideoPreviewFrame.h"
#include "platform/UiHooks.h"
#include "soundio/QZAudioMultiOutput.h"
#include "soundio/QZRecorder.h"

using namespace kova::app::handlers;

int cfg_crossfaders_locked = 1;

namespace {

constexpr int kPflOnlyA = 0;
constexpr int kPflBoth = 63;
constexpr int kPflOnlyB = 127;
constexpr int kPflLastOnlyA = 29;
constexpr int kPflFirstOnlyB = 98;
constexpr double kCrossfaderPositions = 127.0;
constexpr int kHerculesHeadphoneLed = 1;
constexpr int kBehringerOnAirLed = 7;
constexpr int kBehringerTalkOverLed = 8;

void HerculesLed(int led, int deck, int on) { Hercules_SetLedOnOff(led, deck, on); }

// The controllers' lights of the decks in the headphones.
void ShowHeadphoneCueLights(int deckA, int deckB) {
  HerculesLed(kHerculesHeadphoneLed, 0, deckA);
  HerculesLed(kHerculesHeadphoneLed, 1, deckB);
  BehringerBCD2000_SetHeadphoneCueLight(0, deckA);
  BehringerBCD2000_SetHeadphoneCueLight(1, deckB);
}

void BehringerLed(int led, int on) {
  BehringerBCD2000_SetLedOnOff(static_cast<uint8_t>(led), on);
}

void ShowMonitors(int deckA, int deckB) {
  ShowSwitched("deck_monitor", 0, deckA);
  ShowSwitched("deck_monitor", 1, deckB);
}

wxString DeckLabel(const char* letter) {
  return SubstituteLanguageValue(GetLabelName(GetActionIndex("label_deck")), wxString(letter));
}

// The recorder picks its format from the extension: anything but AIFF or MP3 becomes AIFF.
wxString RecordingPath(const wxString& chosen) {
  const wxString lower = chosen.Lower();
  if (lower.EndsWith(".aif") || lower.EndsWith(".mp3")) return chosen;
  return chosen + ".aif";
}

// A set longer than one file holds went on in files beside the first: the DJ learns their
// names at the stop.
void TellTheFilesTheRecordingWentOnIn() {
  const CQZRecorder* recorder = audioOutput->GetRecorder();
  if (!recorder || recorder->GetNextFiles().empty()) return;
  wxString names;
  for (const std::string& file : recorder->GetNextFiles()) {
    if (!names.empty()) names += "\n";
    names += wxFileName(wxString::FromUTF8(file.c_str())).GetFullName();
  }
  showMessageDialog(SubstituteLanguageValue(GetTextByName("txt_recording_went_on"), names),
                    wxEmptyString);
}

}  // namespace

// ---- Crossfaders ----

void FCrossFader(int value, int, int) {
  theCrossfaderControlPosition.store(value, std::memory_order_relaxed);
  if (mixer) mixer->SetCrossfaderPosition(value);
  if (cfg_crossfaders_locked) {
    SetVideoFader(value / kCrossfaderPositions);
    MoveSlider("cf_video", kGlobalDeck, value);
    MoveSlider("cf_video_alt", kGlobalDeck, value);
  }
  MoveSlider("cf_audio", kGlobalDeck, value);
}

// A hand on the crossfader ends a running auto-mix slide (its own steps do not fire).
void FCrossFaderTrack(int, int, int) { automix_is_mixing = 0; }

void FCFAudioTrack(int value, int, int) {
  if (mixer) mixer->SetCrossfaderPosition(value);
}

void FCFVideoTrack(int value, int, int) { SetVideoFader(value / kCrossfaderPositions); }

void FCFVideoTrack_Alt(int value, int, int) {
  if (!cfg_crossfaders_locked) {
    SetVideoFader(value / kCrossfaderPositions);
    return;
  }
  // The main crossfader's change handler moves audio, video and the display sliders.
  MoveSlider("crossfader", kGlobalDeck, value);
}

void FLockCrossfaders(int value, int, int) { cfg_crossfaders_locked = value; }

void FCFCurve(int value, int, int) {
  if (preferences) preferences->setValue("CrossfaderCurve", value, 0, 0);
}

void FFaderDeck(int value, int, int deck) {
  if (mixer && IsHandlerDeck(deck)) mixer->SetFaderPosition(deck, value);
}

// ---- Headphone cue ----

void FDeck_Monitor(int, int, int deck) {
  if (!IsHandlerDeck(deck)) return;
  const bool a = IsSwitchedOn("deck_monitor", 0);
  const bool b = IsSwitchedOn("deck_monitor", 1);
  int position;
  if (a && b) {
    position = kPflBoth;
  } else if (a) {
    position = kPflOnlyA;
  } else if (b) {
    position = kPflOnlyB;
  } else {
    // The last lit button was switched off: the other deck takes the headphones over.
    const int other = 1 - deck;
    ShowSwitched("deck_monitor", other, 1);
    position = other == 0 ? kPflOnlyA : kPflOnlyB;
  }
  MoveSlider("cue_pfl_mix", kGlobalDeck, position);
}

void FCuePflMixFader(int value, int, int) {
  if (!mixer) return;
  mixer->SetCuePFLMixPosition(value);
  wxString text;
  if (value <= kPflLastOnlyA) {
    text = DeckLabel("A");
    ShowHeadphoneCueLights(1, 0);
    ShowMonitors(1, 0);
  } else if (value >= kPflFirstOnlyB) {
    text = DeckLabel("B");
    ShowHeadphoneCueLights(0, 1);
    ShowMonitors(0, 1);
  } else {
    text = GetTextByName("txt_both");
    ShowHeadphoneCueLights(1, 1);
    ShowMonitors(1, 1);
  }
  ShowCaption("pfl_mix_val", kGlobalDeck, text);
}

void FCuePgmMixFader(int value, int, int) {
  if (mixer) mixer->SetCuePgmMixPosition(value);
}

void FPhonesSplitClick(int value, int, int) {
  if (mixer) mixer->SetMonitorSplitMode(value != 0);
}

void FSetPhonesSplitPGMAndPflMixPos(int split, int, int pflPosition) {
  if (mixer) mixer->SetMonitorSplitMode(split != 0);
  ShowSwitched("phones_split", kGlobalDeck, split);
  MoveSlider("cue_pfl_mix", kGlobalDeck, pflPosition);
}

// ---- Microphone ----

void FTalkOver(int value, int, int) {
  const int on = value != 0;
  if (mixer) mixer->SetTalkOver(on);
  BehringerLed(kBehringerTalkOverLed, on);
  SetControllerNotification("talkOver", kGlobalDeck, on, 0.0, nullptr);
}

void FOnAir(int value, int, int) {
  const int on = value != 0;
  if (mixer) mixer->SetOnAir(on);
  BehringerLed(kBehringerOnAirLed, on);
  if (mixer && mixer->GetOnAir() && !IsSwitchedOn("deck_analogin", 0)) {
    BehringerBCD2000_SetAnalogAToMicrophone(1);
  }
  SetControllerNotification("onAir", kGlobalDeck, on, 0.0, nullptr);
}

// ---- Options stored as settings (their reactions do the work) ----

void FRandom(int value, int, int) {
  if (preferences) preferences->setValue("Random", value, 0, 0);
}

void FAudioMasterLimiter(int value, int, int) {
  if (preferences) preferences->setValue("Limiter", value != 0 ? 1 : 0, 0, 0);
}

// ---- Recording ----

void FRecording(int value, int, int) {
  if (!audioOutput || !MainFrame) return;
  if (value == 0) {
    audioOutput->stopRecording();
    TellTheFilesTheRecordingWentOnIn();
    return;
  }
  std::vector<wxString> paths;
  const bool chosen = kova::platform::GetUiHooks().ChooseFiles(
      MainFrame, GetTextByName("txt_saverec_title"), UsrHomeDir, "Apple AIFF (*.aif)|*.aif",
      wxFD_SAVE | wxFD_OVERWRITE_PROMPT | wxFD_CHANGE_DIR, LanguageButtonLabels(), paths);
  if (!chosen || paths.empty()) {
    ShowSwitched("recording", kGlobalDeck, 0);
    return;
  }
  const wxString path = RecordingPath(paths.front());
  if (!MayReplaceFileBesideTheChoice(paths.front(), path, "txt_replace_recording",
                                     GetTextByName("txt_saverec_title"))) {
    ShowSwitched("recording", kGlobalDeck, 0);
    return;
  }
  if (!audioOutput->startRecording(path.utf8_str())) ShowSwitched("recording", kGlobalDeck, 0);
}
