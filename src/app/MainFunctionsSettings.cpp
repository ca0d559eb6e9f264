// The settings keys: their defaults, the settings dialog that shows them and the reactions
// that apply a changed key to the engine, the skin and the dialog.
//
// Threads: everything here runs on the main thread. The reactions call the engine's
// setters, which hand their values to the audio thread themselves.

#include <wx/checkbox.h>
#include <wx/combobox.h>
#include <wx/listbox.h>
#include <wx/notebook.h>
#include <wx/slider.h>
#include <wx/stattext.h>
#include <wx/tooltip.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "app/MainFunctions.h"
#include "app/QZSkins.h"
#include "common/QZActions.h"
#include "app/SettingsHooks.h"
#include "app/Tarnvale_wdr.h"
#include "common/QZCommonUtils.h"
#include "common/QZLanguages.h"
#include "controllers/Controllers.h"
#include "controllers/QZControllerNotifications.h"
#include "dsp/CEffectDynamics.h"
#include "dsp/QZEngineFormat.h"
#include "dsp/QZMixer.h"
#include "dsp/QZSoundCore.h"
#include "gui/QZAppServices.h"
#include "gui/QZBrowsingSystem.h"
#include "gui/QZButton.h"
#include "gui/QZCloseBoxDialog.h"
#include "gui/QZGuiCore.h"
#include "gui/QZPreferencesDialog.h"
#include "gui/QZSlider.h"
#include "gui/QZStaticText.h"
#include "platform/DialogPlace.h"
#include "platform/UiHooks.h"
#include "soundio/QZAudioIO.h"
#include "soundio/QZAudioMidiUtils.h"
#include "soundio/QZAudioMultiOutput.h"

// Keeps the settings store and its dialog in step and passes changed keys on to the engine, the
// skin and the controls. createPreferencesSystem builds the dialog, loads the store, adds the
// defaults and restores the MIDI inputs; FCfgApp shows the dialog and destroyPreferencesSystem
// takes both down. A change arrives in preferenceChanged, which refreshes the dialog if the change
// came from elsewhere, then runs the reaction for the key. The audio reactions read the chosen
// devices from the dialog's combo boxes, not from the store, so the dialog has to exist and be up
// to date before they run.
QZPreferences* preferences = nullptr;
QZPreferencesDialog* preferencesDialog = nullptr;
// A copy of the key "RemainingTime", written by its reaction in ReactToInteger.
int cfg_elapsed_time_displays_remain = 0;
int cfg_enable_video_mixing_window = 0;
// In milliseconds. RegisterDefaults reads it as the default of "ALatency", so a change made after
// that has no effect until the defaults are registered again.
int default_audio_device_latency = 27;
// The position in this list is the deck number handed to the setKeyLock hook.
const char* const kKeyLockKeys[4] = {"KeyLockA", "KeyLockB", "KeyLockC", "KeyLockD"};

// Built on the first call, so the hooks can be set from other files' start-up code whatever order
// that runs in.
QZSettingsHooks& GetSettingsHooks() {
  static QZSettingsHooks hooks;
  return hooks;
}

void ResetSettingsHooks() {
  // Assigns into the same object, so references taken earlier stay valid and see the reset hooks.
  GetSettingsHooks() = QZSettingsHooks();
}

namespace {

constexpr int kMidiInputKeys = 16;
// Dividing by 1000.0 keeps the fraction: a rate of 44100 gives 44.1 frames per millisecond.
constexpr double kFramesPerMs = kEngineSampleRate / 1000.0;
// Device frames are whole multiples of this.
constexpr int kLatencyFrameStep = 32;

const char kVersionText[] = "v2.5.2";
// "TimecodeType" stores the position in this list, so inserting or moving an entry changes what a
// saved setting means.
const char* const kTimecodeNames[] = {
    "Tarnvale native",
    "MsPinky(tm)/Torq(tm) vinyl",
    "MsPinky(tm)/Torq(tm) CD (gen.5)",
    "MsPinky(tm) Vinyl (gen.1)",
    "MsPinky(tm) Vinyl (gen.2)",
    "MsPinky(tm) Vinyl (gen.3)",
    "MsPinky(tm) Vinyl (gen.4)",
    "MsPinky(tm)/KOVA(tm) Vantor vinyl",
};

// The order matters: IndexOf turns a key into its position here, and that is the deck number given
// to the audio output.
const char* const kRoutingOutKeys[] = {"RoutingOutDeckA", "RoutingOutDeckB", "RoutingOutDeckC",
                                       "RoutingOutDeckD"};
const char* const kRoutingInKeys[] = {"RoutingInDeckA", "RoutingInDeckB", "RoutingInDeckC",
                                      "RoutingInDeckD"};

// The control of a global action, or of a per-deck action of deck 0 or 1.
QZCustomControl* ActionControl(const char* action, int deck = -1) {
  // Null when the skin has no control for the action, so every use goes through a dynamic_cast
  // that also accepts null.
  const int entry = GetActionControlIndex(GetActionIndex(action), deck);
  return entry >= 0 && entry < kQZMaxControls ? QZBaseWindow::Controls[entry] : nullptr;
}

// Two digits with a leading zero: 3 gives "MidiInput03". The names are stored in the settings
// file, so the format has to stay.
std::string MidiInputKey(int k) {
  char key[16];
  snprintf(key, sizeof(key), "MidiInput%02d", k);
  return key;
}

QZMainWindow* MainWindow() {
  return GetAppServices().getApplicationMainWindow();
}

QZCustomControl* ControlAt(int entry) {
  if (entry < 0 || entry >= kQZMaxControls) return nullptr;
  return QZBaseWindow::Controls[entry];
}

CQZBrowser* LibraryBrowser() { return dynamic_cast<CQZBrowser*>(ControlAt(kQZControlBrowser)); }

// The dialog's control with this id, or null when there is no dialog, no such control or one of
// another type. Callers can therefore run before the dialog exists.
template <typename T>
T* DialogControl(int id) {
  if (!preferencesDialog) return nullptr;
  return dynamic_cast<T*>(preferencesDialog->FindWindow(id));
}

void SetDialogLabel(int id, const wxString& text) {
  if (wxStaticText* label = DialogControl<wxStaticText>(id)) label->SetLabel(text);
}

void SetButtonSwitched(const char* action, int value) {
  if (CQZButton* button = dynamic_cast<CQZButton*>(ActionControl(action))) {
    button->SetSwitched(value, 0);
  }
}

// The device of a device combo box's selection: item 0 is "no device", item i + 1 device i.
int SelectedDevice(int comboId) {
  wxComboBox* box = DialogControl<wxComboBox>(comboId);
  // No box, no selection and item 0 all come out as -1, no device; item 3 is device 2.
  const int selection = box ? box->GetSelection() : wxNOT_FOUND;
  return selection >= 1 ? selection - 1 : -1;
}

void* MainWindowHandle() {
  // The cast to wxWindow* comes before the conversion to void*, so the pointer handed over is that
  // of the wxWindow base, whatever the layout of QZMainWindow.
  return static_cast<wxWindow*>(MainWindow());
}

// The stored integer, or fallback when there is no store or no such integer.
int StoredInt(const char* name, int fallback) {
  int value = 0;
  if (preferences && preferences->getValue(name, value)) return value;
  return fallback;
}

int StoredLatencyMs() {
  return StoredInt("ALatency", 0);
}

// Takes both devices from the dialog's combo boxes. Without a dialog both would read as no device,
// so callers check preferencesDialog first.
void ReopenAudioDevices(int latencyMs) {
  if (!audioOutput) return;
  audioOutput->updateAudioDevices(SelectedDevice(ID_CFG_AUDIO_DEVICE),
                                  SelectedDevice(ID_CFG_AUDIO_DEVICE2),
                                  latencyMsToFrames(latencyMs), MainWindowHandle(), 0);
}

// The key counts from 1: 3 is "16%". Any other number gives an empty label.
wxString PitchRangeLabel(int v) {
  static const char* const kLabels[] = {"4%", "8%", "16%", "24%", "32%", "50%"};
  return v >= 1 && v <= 6 ? wxString(kLabels[v - 1]) : wxString();
}

wxString CutoffLabel(int v) {
  // The doubled ampersand shows as a single one, since a label takes a lone one as the mark of a
  // shortcut key.
  static const char* const kLabels[] = {"LowPass", "LowPass && HighPass", "HighPass"};
  return v >= 1 && v <= 3 ? wxString(kLabels[v - 1]) : wxString();
}

wxString CrossfaderCurveLabel(int v) {
  // 29 is still soft, 30 and 70 are both normal, 71 is hard.
  return GetTextByName(v < 30 ? "txt_soft" : (v <= 70 ? "txt_normal" : "txt_hard"));
}

// The keys whose value the dialog reads out in a label beside its control.
const char* const kReadOutKeys[] = {"AutoMixFadeTime", "PitchRange", "CutoffFilter",
                                    "KeyStepperSemitone", "CrossfaderCurve"};

// The dialog's read-out of a key's value (a fade time in seconds, a range in per cent); nothing
// for a key without one.
void ShowReadOutInDialog(const char* name, int v) {
  if (!preferencesDialog) return;
  const auto is = [name](const char* key) { return strcmp(name, key) == 0; };
  if (is("AutoMixFadeTime")) {
    // The key counts tenths of a second: 75 reads "7.5s".
    SetDialogLabel(ID_CFG_FADE_TIME_TEXT, wxString::Format("%d.%ds", v / 10, v % 10));
  } else if (is("PitchRange")) {
    SetDialogLabel(ID_CFG_PITCH_RANGE_TEXT, PitchRangeLabel(v));
  } else if (is("CutoffFilter")) {
    SetDialogLabel(ID_CFG_CUTOFF_TEXT, CutoffLabel(v));
  } else if (is("KeyStepperSemitone")) {
    static const char* const kSteps[] = {"Full semitone", "Half semitone", "Quarter semitone"};
    // A number outside 1 to 3 leaves the old text standing, whereas the pitch range and cutoff
    // labels go empty.
    if (v >= 1 && v <= 3) SetDialogLabel(ID_CFG_KEY_STEPPER_TEXT, kSteps[v - 1]);
  } else if (is("CrossfaderCurve")) {
    SetDialogLabel(ID_CFG_CF_CURVE_TEXT, CrossfaderCurveLabel(v));
  }
}

void ReactToCrossfaderCurve(int v) {
  // The mixer gets the curve even when there is no dialog; the read-out and the skin's controls
  // below are updated only with one.
  if (mixer) mixer->SetCrossfaderCurveStartPoint(v);
  if (!preferencesDialog) return;
  const wxString text = CrossfaderCurveLabel(v);
  ShowReadOutInDialog("CrossfaderCurve", v);
  if (CQZStaticText* caption = dynamic_cast<CQZStaticText*>(ActionControl("cf_curve_val"))) {
    caption->SetCaption(text);
  }
  if (CQZSlider* slider = dynamic_cast<CQZSlider*>(ActionControl("cf_curve"))) {
    slider->SetPos(v, 0);
  }
}

// Step 3 of the device reaction: the routings a freshly chosen device starts with.
struct Routings {
  // The numbers are item positions in the lists FillRoutingBox makes: 0 is none, then come the
  // stereo pairs, then the single channels.
  int out[4] = {0, 0, 0, 0};
  int samplerMic = 0;
  int headphones = 0;
  int in[4] = {0, 0, 0, 0};
  int microphone = 0;
};

// The defaults depend only on the channel counts. A device with 6 outputs and 4 inputs gives every
// deck output 1, headphones 2, deck inputs 1, 2, 0, 0 and microphone 3. No device leaves all of
// them at 0.
Routings DefaultRoutingsForDevice(int device) {
  Routings r;
  if (device < 0) return r;
  const int outputs = getAudioDeviceOutputChannels(device);
  const int inputs = getAudioDeviceInputChannels(device);
  const int pair = outputs >= 2 ? 1 : 0;
  for (int& out : r.out) out = pair;
  r.samplerMic = pair;
  r.headphones = outputs > 3 ? 2 : 0;
  if (inputs >= 2) {
    r.in[0] = 1;
    // With fewer than four inputs decks A and B share the first pair.
    r.in[1] = inputs > 3 ? 2 : 1;
    r.in[2] = inputs > 5 ? 3 : 0;
    r.in[3] = inputs > 7 ? 4 : 0;
  }
  // Single channels follow the pairs in the list, so this picks the first of them: 4 inputs make
  // two pairs and the microphone gets item 3; 1 input makes none and it gets item 1.
  r.microphone = inputs >= 1 ? inputs / 2 + 1 : 0;
  return r;
}

// What the dialog shows of the device chosen in it: the routings it offers, its latency slider.
void ShowDeviceInDialog() {
  if (!preferencesDialog) return;
  // Filling the lists again clears their selections, so the routing keys have to be shown or set
  // after this.
  populateComboBox_AudioDevice_Routings(DialogControl<wxComboBox>(ID_CFG_AUDIO_DEVICE));
  if (wxWindow* panel = preferencesDialog->FindWindow(ID_CFG_ASIO_PANEL)) panel->Hide();
  if (wxWindow* latency = preferencesDialog->FindWindow(ID_CFG_LATENCY)) latency->Enable();
}

void ReactToAudioDevice() {
  if (!preferencesDialog) return;
  ShowDeviceInDialog();
  const Routings r = DefaultRoutingsForDevice(SelectedDevice(ID_CFG_AUDIO_DEVICE));
  // The device is opened before the routings are stored, because storing them runs reactions that
  // pass the routings to audioOutput, and these belong to the new device.
  ReopenAudioDevices(StoredLatencyMs());
  if (preferences) {
    for (int deck = 0; deck < 4; ++deck)
      preferences->setValue(kRoutingOutKeys[deck], r.out[deck], 0, 0);
    // Choosing a device replaces the earlier routings, as item numbers made for another channel
    // count need not fit.
    preferences->setValue("RoutingOutSamplerMic", r.samplerMic, 0, 0);
    preferences->setValue("RoutingOutHeadphones", r.headphones, 0, 0);
    for (int deck = 0; deck < 4; ++deck)
      preferences->setValue(kRoutingInKeys[deck], r.in[deck], 0, 0);
    preferences->setValue("RoutingInMicrophone", r.microphone, 0, 0);
  }
  // Moves the slider as well, so it shows the latency the output now reports.
  updateLatencyTextAndSlider(1);
}

// The position of name in keys, or -1, which the callers use as "not one of these keys".
int IndexOf(const char* name, const char* const* keys, int count) {
  for (int i = 0; i < count; ++i) {
    if (strcmp(name, keys[i]) == 0) return i;
  }
  return -1;
}

// Set while the setting is put back to the skin on screen, whose reaction must not load it
// again.
bool keepingSkinOnScreen = false;

// The setting names the skin on screen after a choice in the dialog that was refused: the
// dialog's list shows the skin in use again. A stored skin that a start replaced by one that
// fits stays stored: the screen may be a smaller one for this run only.
void KeepSkinOnScreenInSetting(int chosen, int shown) {
  // A negative answer names no skin, so the setting is left as chosen.
  if (shown < 0 || shown == chosen || !preferences) return;
  keepingSkinOnScreen = true;
  preferences->setValue("UserInterface", shown, 0, 0);
  keepingSkinOnScreen = false;
}

// Applies one integer key by its name. A key without a branch, such as "UseAutoGain", has no
// immediate effect here.
void ReactToInteger(const char* name, int v, int fromDialog) {
  QZSettingsHooks& hooks = GetSettingsHooks();
  const auto is = [name](const char* key) { return strcmp(name, key) == 0; };

  if (is("ShowHints")) {
    ShowControlHints(v);
  } else if (is("DisableAutoCueing")) {
    for (int deck = 0; deck < 2; ++deck) {
      // The key says disable and the player's call says enable, so the value is turned round: 0
      // becomes 1.
      if (decks[deck]) decks[deck]->AutomaticallyCalculateAutoCUEPointAfterLoading(v == 0 ? 1 : 0);
    }
  } else if (is("RememberHistory")) {
    if (CQZBrowser* browser = LibraryBrowser()) browser->keepHistory = v;
  } else if (is("SearchAllLists")) {
    if (CQZBrowser* browser = LibraryBrowser()) browser->SetSearchAllLists(v);
  } else if (is("AutoMixFadeTime")) {
    ShowReadOutInDialog(name, v);
  } else if (is("PitchRange")) {
    // The new range is read back from the store inside the call, so the store must already hold
    // it. The cutoff update below works the same way.
    updatePitchRangeFromSettings(0);
    updatePitchRangeFromSettings(1);
  } else if (is("CutoffFilter")) {
    updateCutoffFilterModeForAllDecks();
  } else if (is("KeyStepperSemitone")) {
    ShowReadOutInDialog(name, v);
  } else if (is("CrossfaderCurve")) {
    ReactToCrossfaderCurve(v);
  } else if (is("UserInterface")) {
    // Ends the nested reaction to KeepSkinOnScreenInSetting's own write.
    if (keepingSkinOnScreen) return;
    // The answer is the skin now on screen, which need not be v.
    const int shown = hooks.loadSkin(v);
    if (!fromDialog) return;
    KeepSkinOnScreenInSetting(v, shown);
    // The DJ's own choice, also of the size the screen put in place of the DJ's skin.
    if (shown == v) TakeTheSkinOnScreenAsTheDjs();
  } else if (is("DisableCrossfaderAndVolumes")) {
    if (mixer) mixer->SetEnableCrossfaderAndVolume(v == 0 ? 1 : 0);
  } else if (is("ALatency")) {
    if (preferencesDialog) {
      ReopenAudioDevices(v);
      // Only the text is refreshed, with the latency the output reports; the slider stays where it
      // was put.
      updateLatencyTextAndSlider(0);
    }
  } else if (const int deck = IndexOf(name, kRoutingOutKeys, 4); deck >= 0) {
    if (audioOutput) {
      audioOutput->updateRoutingForOutputDeck(deck, v);
      // Deck and sampler outputs help decide whether the mixer is fully internal, so the hint is
      // worked out again. The headphone and input routings below are passed on without that.
      audioRoutingChanged();
    }
  } else if (is("RoutingOutSamplerMic")) {
    if (audioOutput) {
      audioOutput->updateRoutingForOutputSamplerMic(v);
      audioRoutingChanged();
    }
  } else if (is("RoutingOutHeadphones")) {
    if (audioOutput) audioOutput->updateRoutingForOutputHeadphones(v);
  } else if (const int inDeck = IndexOf(name, kRoutingInKeys, 4); inDeck >= 0) {
    if (audioOutput) audioOutput->updateRoutingForInputDeck(inDeck, v);
  } else if (is("RoutingInMicrophone")) {
    if (audioOutput) audioOutput->updateRoutingForInputMic(v);
  } else if (is("RemainingTime")) {
    cfg_elapsed_time_displays_remain = v;
  } else if (is("Random")) {
    if (MainWindow()) SetButtonSwitched("random", v);
  } else if (const int lockDeck = IndexOf(name, kKeyLockKeys, 4); lockDeck >= 0) {
    hooks.setKeyLock(lockDeck, v);
  } else if (is("UserInterfaceFontAdjust")) {
    if (auto* playlist = dynamic_cast<CQZPlaylist*>(ControlAt(kQZControlPlaylist)))
      playlist->AdjustFont(v, 0);
  } else if (is("VideoEnabled")) {
    cfg_enable_video_mixing_window = v;
  } else if (is("AutoMixOn")) {
    SetButtonSwitched("autodj", v);
    const bool playing =
        (decks[0] && decks[0]->playing.load()) || (decks[1] && decks[1]->playing.load());
    // Starts a song only when neither deck plays, so switching auto mix on during a song leaves
    // that song alone.
    if (v != 0 && !playing) hooks.autoMixNext();
    // Sent for on and off alike, so that controllers can follow the state.
    SetControllerNotification("autoDj", -1, v, 0.0, nullptr);
  } else if (is("Limiter")) {
    if (MainWindow()) SetButtonSwitched("limiter", v);
    if (MasterLimiter) {
      if (v != 0) {
        // Cleared before it starts, so the limiter does not begin with what it held from an
        // earlier run.
        MasterLimiter->clear();
        MasterLimiter->start();
      } else {
        MasterLimiter->stop();
      }
    }
  }
}

}  // namespace

int latencyMsToFrames(int milliseconds) {
  // A latency outside the device layer's range (a hand-edited file) would ask the device
  // for no frames at all or for more than a period can hold.
  const int clamped = std::min(std::max(milliseconds, kMinAudioLatencyMs), kMaxAudioLatencyMs);
  // Rounds to whole frames, then down to a multiple of 32. At 44100 frames a second, 27 ms is
  // 1190.7, rounded to 1191, then 37 times 32, which is 1184.
  const long frames = std::lrint(clamped * kFramesPerMs);
  return static_cast<int>(frames / kLatencyFrameStep * kLatencyFrameStep);
}

void preferenceChanged(QZPreferences*, const char* name, QZPreferenceType type, int intValue,
                       float, const char*, int fromDialog) {
  if (!name) return;
  // Comes before the reactions because the device reactions read the combo boxes this refreshes. A
  // change made in the dialog already shows there.
  if (!fromDialog && preferencesDialog) preferencesDialog->preferenceHasChanged(name);
  if (strcmp(name, "AudioDevice") == 0) {
    ReactToAudioDevice();
    return;
  }
  if (strcmp(name, "AudioDevice2") == 0) {
    // A change of the second device opens both devices again but keeps the routings.
    if (preferencesDialog) ReopenAudioDevices(StoredLatencyMs());
    return;
  }
  // Apart from the two device names above, string and float keys have no reaction.
  if (type == QZ_PREFERENCE_INT) ReactToInteger(name, intValue, fromDialog);
}

void updatePitchRangeFromSettings(int deck) {
  if (deck < 0 || deck > 1) return;
  const int v = StoredInt("PitchRange", 0);
  if (MainWindow()) {
    static const int kRanges[] = {400, 800, 1600, 2400, 3200, 5000};
    // A hundred slider units are one per cent: the key 3 gives -1600 to 1600, 16% either way. An
    // unknown number gets that range too, though its label stays empty.
    const int range = v >= 1 && v <= 6 ? kRanges[v - 1] : 1600;
    if (CQZSlider* slider = dynamic_cast<CQZSlider*>(ActionControl("deck_pitch", deck))) {
      slider->SetMin(-range);
      slider->SetMax(range);
    }
  }
  // Runs without a main window as well, since the read-out belongs to the dialog.
  ShowReadOutInDialog("PitchRange", v);
}

void updateCutoffFilterModeForAllDecks() {
  const int m = StoredInt("CutoffFilter", 0);
  if (MainWindow()) {
    for (int deck = 0; deck < 2; ++deck) {
      QZCustomControl* control = ActionControl("deck_cutoff_filter", deck);
      if (CQZSlider* slider = dynamic_cast<CQZSlider*>(control)) {
        // The slider goes to 0 before its limits change, because 0 lies in all three ranges and
        // the position is then never outside the new one.
        slider->SetPos(0, 0);
        // Mode 1 (low pass) leaves -64 to 0, mode 3 (high pass) 0 to 63, and any other number the
        // full -64 to 63.
        slider->SetMin(m == 3 ? 0 : -64);
        slider->SetMax(m == 1 ? 0 : 63);
      }
    }
  }
  ShowReadOutInDialog("CutoffFilter", m);
}

void updateLatencyTextAndSlider(int moveSlider) {
  wxStaticText* label = DialogControl<wxStaticText>(ID_CFG_LATENCY_TEXT);
  wxSlider* slider = DialogControl<wxSlider>(ID_CFG_LATENCY);
  if (!audioOutput || !label || !slider) return;
  // The frames really in use, turned back into milliseconds: 1184 at 44100 a second shows as "26.8
  // ms" and puts the slider on 27.
  const double ms = audioOutput->getLatency() / kFramesPerMs;
  label->SetLabel(wxString::Format("%.1f ms", ms));
  if (moveSlider) slider->SetValue(static_cast<int>(std::lrint(ms)));
}

// A nonzero which asks for the first device's name and gives an empty text when there is no
// device; 0 asks for the translated "no device" text.
void getDefaultAudioDevice(int which, char* buffer, size_t bufferSize) {
  if (!buffer || bufferSize == 0) return;
  // Ends the text first, so a caller never reads an unset buffer when no device exists.
  buffer[0] = '\0';
  if (which) {
    if (getAudioDeviceTotal() > 0) getAudioDeviceNameFromIndex(0, buffer, bufferSize);
    return;
  }
  // The converted bytes may live inside the string, so the string must outlive them.
  const wxString noDevice = GetTextByName("txt_no_audio");
  const wxScopedCharBuffer text = noDevice.utf8_str();
  CopyUtf8Bounded(buffer, bufferSize, text.data() ? text.data() : "");
}

void audioRoutingChanged() {
  if (!audioOutput) return;
  if (!DialogControl<wxStaticText>(ID_CFG_MASTER_FX_HINT)) return;
  // Must come before IsFullyInternal is asked, as the routing has just changed.
  audioOutput->checkForFullyInternalMixerMode();
  SetDialogLabel(ID_CFG_MASTER_FX_HINT, audioOutput->IsFullyInternal()
                                            ? "Current audio settings: master FX can be used"
                                            : "Current audio settings: master FX can NOT be used");
}

// ---- The dialog ----

namespace {

// Ties a key to a dialog control and says how the control holds it. The sound devices are kept by
// text, not by position, so a saved choice does not depend on the order in which devices are
// listed.
struct KeyBinding {
  const char* name;
  int controlId;
  PreferenceGuiType kind;
};

// In the order the keys are bound.
const KeyBinding kBindings[] = {
    {"HighQualityTimeStretch", ID_CFG_HQ_TIME_STRETCH, PREFERENCE_GUI_CHECKBOX},
    {"ResetDeckAfterLoad", ID_CFG_RESET_DECK, PREFERENCE_GUI_CHECKBOX},
    {"BeatMatchingWhenAutoMix", ID_CFG_BEAT_MATCHING, PREFERENCE_GUI_CHECKBOX},
    {"AllowAutoMixOnAllLists", ID_CFG_AUTOMIX_ALL_LISTS, PREFERENCE_GUI_CHECKBOX},
    {"ShowHints", ID_CFG_SHOW_HINTS, PREFERENCE_GUI_CHECKBOX},
    {"UseSlowPitchReset", ID_CFG_SLOW_PITCH_RESET, PREFERENCE_GUI_CHECKBOX},
    {"UseAutoGain", ID_CFG_AUTO_GAIN, PREFERENCE_GUI_CHECKBOX},
    {"DisableAutoCueing", ID_CFG_DISABLE_AUTO_CUEING, PREFERENCE_GUI_CHECKBOX},
    {"RememberHistory", ID_CFG_REMEMBER_HISTORY, PREFERENCE_GUI_CHECKBOX},
    {"RememberSongEq", ID_CFG_REMEMBER_SONG_EQ, PREFERENCE_GUI_CHECKBOX},
    {"SearchAllLists", ID_CFG_SEARCH_ALL_LISTS, PREFERENCE_GUI_CHECKBOX},
    {"AutoMixFadeTime", ID_CFG_FADE_TIME, PREFERENCE_GUI_SLIDER},
    {"PitchRange", ID_CFG_PITCH_RANGE, PREFERENCE_GUI_SLIDER},
    {"CutoffFilter", ID_CFG_CUTOFF, PREFERENCE_GUI_SLIDER},
    {"KeyStepperSemitone", ID_CFG_KEY_STEPPER, PREFERENCE_GUI_SLIDER},
    {"CrossfaderCurve", ID_CFG_CF_CURVE, PREFERENCE_GUI_SLIDER},
    {"UserInterface", ID_CFG_SKIN, PREFERENCE_GUI_COMBO_INDEX},
    {"DisableCrossfaderAndVolumes", ID_CFG_DISABLE_CROSSFADER, PREFERENCE_GUI_CHECKBOX},
    {"AudioDevice", ID_CFG_AUDIO_DEVICE, PREFERENCE_GUI_COMBO_STRING},
    {"AudioDevice2", ID_CFG_AUDIO_DEVICE2, PREFERENCE_GUI_COMBO_STRING},
    {"RoutingOutDeckA", ID_CFG_ROUTING_OUT_DECK_A, PREFERENCE_GUI_COMBO_INDEX},
    {"RoutingOutDeckB", ID_CFG_ROUTING_OUT_DECK_A + 1, PREFERENCE_GUI_COMBO_INDEX},
    {"RoutingOutDeckC", ID_CFG_ROUTING_OUT_DECK_A + 2, PREFERENCE_GUI_COMBO_INDEX},
    {"RoutingOutDeckD", ID_CFG_ROUTING_OUT_DECK_A + 3, PREFERENCE_GUI_COMBO_INDEX},
    {"RoutingOutSamplerMic", ID_CFG_ROUTING_OUT_SAMPLER_MIC, PREFERENCE_GUI_COMBO_INDEX},
    {"RoutingOutHeadphones", ID_CFG_ROUTING_OUT_HEADPHONES, PREFERENCE_GUI_COMBO_INDEX},
    {"RoutingInDeckA", ID_CFG_ROUTING_IN_DECK_A, PREFERENCE_GUI_COMBO_INDEX},
    {"RoutingInDeckB", ID_CFG_ROUTING_IN_DECK_A + 1, PREFERENCE_GUI_COMBO_INDEX},
    {"RoutingInDeckC", ID_CFG_ROUTING_IN_DECK_A + 2, PREFERENCE_GUI_COMBO_INDEX},
    {"RoutingInDeckD", ID_CFG_ROUTING_IN_DECK_A + 3, PREFERENCE_GUI_COMBO_INDEX},
    {"RoutingInMicrophone", ID_CFG_ROUTING_IN_MICROPHONE, PREFERENCE_GUI_COMBO_INDEX},
    {"ALatency", ID_CFG_LATENCY, PREFERENCE_GUI_SLIDER},
    {"TimecodeType", ID_CFG_TIMECODE, PREFERENCE_GUI_COMBO_INDEX},
};

void RegisterDefaults(QZPreferences& store) {
  // The third argument 1 marks a default, which leaves a value already loaded from the file alone;
  // 0 overwrites it.
  const auto def = [&store](const char* name, int value) { store.setValue(name, value, 1, 0); };
  def("HighQualityTimeStretch", 0);
  def("ResetDeckAfterLoad", 1);
  def("AllowAutoMixOnAllLists", 0);
  def("ShowHints", 1);
  def("UseSlowPitchReset", 1);
  def("UseAutoGain", 0);
  def("RememberHistory", 1);
  def("RememberSongEq", 1);
  def("DisableAutoCueing", 1);
  def("BeatMatchingWhenAutoMix", 0);
  def("SearchAllLists", 1);
  // In tenths of a second, so 6.0 s. The two keys below are slider positions: PitchRange 3 is 16%,
  // CutoffFilter 2 is low pass and high pass together.
  def("AutoMixFadeTime", 60);
  def("PitchRange", 3);
  def("CutoffFilter", 2);
  def("KeyStepperSemitone", 1);
  def("CrossfaderCurve", 50);
  // Only asked when the key is missing: the scan behind it happens once.
  if (store.getValueType("UserInterface") == QZ_PREFERENCE_NONE) {
    def("UserInterface", GetSettingsHooks().getDefaultSkin());
  }
  def("ALatency", default_audio_device_latency);
  def("DisableCrossfaderAndVolumes", 0);
  char device[kQZPreferenceStringSize];
  getDefaultAudioDevice(1, device, sizeof(device));
  // A start without any sound device stores an empty device; that means the default one,
  // so that a later start with a device plays through it.
  char stored[kQZPreferenceStringSize];
  const bool storedEmpty = store.getValue("AudioDevice", stored, sizeof(stored)) && !stored[0];
  // Overwrites only when the stored name is empty and a device exists now. A stored name is kept
  // even if its device is absent today, and with no device at all the empty name is kept.
  store.setValue("AudioDevice", device, storedEmpty && device[0] ? 0 : 1, 0);
  getDefaultAudioDevice(0, device, sizeof(device));
  // By default the second device is the "no device" entry, in the current language's text.
  store.setValue("AudioDevice2", device, 1, 0);
  // Item 1 is the first stereo pair of the routing list, or the single channel of a mono device.
  for (const char* key : kRoutingOutKeys) def(key, 1);
  def("RoutingOutSamplerMic", 1);
  def("RoutingOutHeadphones", 0);
  for (const char* key : kRoutingInKeys) def(key, 0);
  def("RoutingInMicrophone", 0);
  def("TimecodeType", 0);
  def("RemainingTime", 0);
  def("Random", 0);
  for (const char* key : kKeyLockKeys) def(key, 1);
  def("UserInterfaceFontAdjust", 0);
  def("VideoEnabled", 1);
  // The video window's place and full-screen state get no stored default: the file holds them
  // only once the window really had a place, which is how a start tells the DJ's place from
  // none (the window then keeps clear of the decks).
  for (int k = 0; k < kMidiInputKeys; ++k) store.setValue(MidiInputKey(k).c_str(), "none", 1, 0);
  def("AutoMixOn", 0);
  def("Limiter", 0);
}

void HideControl(wxWindow* dialog, int id) {
  if (wxWindow* control = dialog->FindWindow(id)) control->Hide();
}

void DisableControl(wxWindow* dialog, int id) {
  if (wxWindow* control = dialog->FindWindow(id)) control->Disable();
}

// True once the present dialog has been centred; a newly made dialog sets it back.
bool dialogCentred = false;
bool videoWindowPlaceStored = false;

}  // namespace

// Changes no language texts: it hides some controls, disables others and fills in the version. The
// controls must already exist, so it runs after CfgDialogFunc.
void translatePreferencesDialog(QZPreferencesDialog* dialog) {
  if (!dialog) return;
  for (int id : {ID_CFG_KEY_STEPPER_TEXT, ID_CFG_KEY_STEPPER_LABEL, ID_CFG_KEY_STEPPER,
                 ID_CFG_TIMECODE, ID_CFG_TIMECODE_LABEL, ID_CFG_MASTER_FX_HINT}) {
    HideControl(dialog, id);
  }
  if (wxCheckBox* hq = dynamic_cast<wxCheckBox*>(dialog->FindWindow(ID_CFG_HQ_TIME_STRETCH))) {
    hq->SetValue(false);
    hq->Hide();
    hq->Disable();
  }
  // Walks the control ids as numbers, so the input routing ids have to stay consecutive.
  for (int id = ID_CFG_ROUTING_IN_DECK_A; id <= ID_CFG_ROUTING_IN_MICROPHONE; ++id) {
    DisableControl(dialog, id);
  }
  // The outputs of decks C and D and of the sampler can be seen but not changed by hand; their
  // keys stay bound and still show their values.
  for (int id : {ID_CFG_ROUTING_OUT_DECK_A + 2, ID_CFG_ROUTING_OUT_DECK_A + 3,
                 ID_CFG_ROUTING_OUT_SAMPLER_MIC}) {
    DisableControl(dialog, id);
  }
  if (wxNotebook* notebook = dynamic_cast<wxNotebook*>(dialog->FindWindow(ID_CFG_NOTEBOOK))) {
    // Fitted after the controls above were hidden, so the page's size takes that into account.
    if (notebook->GetPageCount() > 0) notebook->GetPage(0)->Fit();
  }
  if (wxStaticText* version = dynamic_cast<wxStaticText*>(dialog->FindWindow(ID_CFG_VERSION))) {
    version->SetLabel(kVersionText);
  }
}

void populateComboBox_AudioDevice(wxComboBox* box, int) {
  if (!box) return;
  box->Clear();
  // Has to stay the first item: SelectedDevice takes item i + 1 as device i.
  box->Append(GetTextByName("txt_no_audio"));
  for (int i = 0; i < getAudioDeviceTotal(); ++i) {
    char name[kCADeviceNameSize];
    getAudioDeviceNameFromIndex(i, name, sizeof(name));
    box->Append(wxString::FromUTF8(name));
  }
}

namespace {

// "none", the stereo pairs, then every channel alone, of one side of a device.
void FillRoutingBox(wxComboBox* box, int device, int channels, int input) {
  if (!box) return;
  box->Clear();
  box->Append("none");
  const auto channelName = [device, input](int channel) {
    char name[kCADeviceNameSize] = "";
    // A channel without a name leaves the text empty, and the item then shows its number only.
    if (!getAudioDeviceChannelNameFromIndex(device, channel, input, name)) name[0] = '\0';
    return wxString::FromUTF8(name);
  };
  // Five channels give "1 + 2" and "3 + 4"; the fifth appears only among the single channels. With
  // "none" that makes 8 items. Stored routings are positions in this list, so its order must not
  // change.
  for (int k = 0; k < channels / 2; ++k) {
    wxString first = channelName(2 * k);
    const wxString second = channelName(2 * k + 1);
    if (!first.empty() && !second.empty()) first += " /";
    box->Append(wxString::Format("%d + %d  %s %s", 2 * k + 1, 2 * k + 2, first, second));
  }
  for (int c = 0; c < channels; ++c) {
    box->Append(wxString::Format("%d (mono) %s", c + 1, channelName(c)));
  }
}

}  // namespace

void populateComboBox_AudioDevice_Routings(wxComboBox* deviceBox) {
  if (!preferencesDialog) return;
  const int selection = deviceBox ? deviceBox->GetSelection() : wxNOT_FOUND;
  // The device count may have changed since the box was filled, so a selection past the present
  // end counts as no device, and the lists then hold only "none".
  const int device = selection >= 1 && selection - 1 < getAudioDeviceTotal() ? selection - 1 : -1;
  const int outputs = device >= 0 ? getAudioDeviceOutputChannels(device) : 0;
  const int inputs = device >= 0 ? getAudioDeviceInputChannels(device) : 0;
  // The ids from deck A's output to the headphones must be consecutive for this loop to reach
  // every output box.
  for (int id = ID_CFG_ROUTING_OUT_DECK_A; id <= ID_CFG_ROUTING_OUT_HEADPHONES; ++id) {
    FillRoutingBox(DialogControl<wxComboBox>(id), device, outputs, 0);
  }
  for (int id = ID_CFG_ROUTING_IN_DECK_A; id <= ID_CFG_ROUTING_IN_MICROPHONE; ++id) {
    FillRoutingBox(DialogControl<wxComboBox>(id), device, inputs, 1);
  }
}

void populateComboBox_TimecodeType(wxComboBox* box) {
  if (!box) return;
  box->Clear();
  for (const char* name : kTimecodeNames) box->Append(name);
}

// The item position is the MIDI input's index; showing and reading the selection both rely on
// that.
void populateComboBox_MidiSelection(wxListBox* box) {
  if (!box) return;
  box->Clear();
  for (int i = 0; i < getMidiDeviceInputTotal(); ++i) {
    char name[kQZPreferenceStringSize * 2];
    getMidiDeviceInputNameFromIndex(i, name, sizeof(name));
    box->Append(wxString::FromUTF8(name));
  }
}

namespace {

// The dialog's MIDI list selects every input marked selected.
void ShowMidiSelectionInDialog() {
  wxListBox* list = DialogControl<wxListBox>(ID_CFG_MIDI_INPUTS);
  if (!list) return;
  // Stops at the shorter of the two, as the list may have been filled while a different number of
  // inputs was present.
  for (int i = 0; i < getMidiDeviceInputTotal() && i < static_cast<int>(list->GetCount()); ++i) {
    if (getMidiDeviceInputSelected(i)) list->SetSelection(i);
  }
}

}  // namespace

void loadMidiSelectionFromPreferences() {
  if (!preferences) return;
  for (int k = 0; k < kMidiInputKeys; ++k) {
    char name[kQZPreferenceStringSize];
    if (!preferences->getValue(MidiInputKey(k).c_str(), name, sizeof(name))) continue;
    const int index = getMidiDeviceIndexFromInputName(name);
    // Only adds to the selection: an input selected earlier stays so. Names that match no present
    // input are passed over.
    if (index >= 0) setMidiDeviceInputSelected(index, 1);
  }
  ShowMidiSelectionInDialog();
}

void saveMidiSelectionToPreferences() {
  if (!preferences) return;
  int k = 0;
  for (int i = 0; i < getMidiDeviceInputTotal(); ++i) {
    if (!getMidiDeviceInputSelected(i)) continue;
    char name[kQZPreferenceStringSize];
    getMidiDeviceInputNameFromIndex(i, name, sizeof(name));
    // The selected inputs are written to keys counted by k, without gaps: with inputs 1 and 4
    // selected, MidiInput00 and MidiInput01 hold their names.
    preferences->setValue(MidiInputKey(k).c_str(), name, 0, 0);
    ++k;
  }
  // The remaining keys are overwritten, or inputs deselected since the last save would come back
  // at the next start.
  for (; k < kMidiInputKeys; ++k) preferences->setValue(MidiInputKey(k).c_str(), "none", 0, 0);
}

void preferenceGuiControlChanged(void* dialog, int controlId) {
  if (controlId != ID_CFG_MIDI_INPUTS) return;
  // The pointer has to be the QZPreferencesDialog itself, since a cast from void* cannot check it.
  QZPreferencesDialog* owner = static_cast<QZPreferencesDialog*>(dialog);
  wxListBox* list =
      owner ? dynamic_cast<wxListBox*>(owner->FindWindow(ID_CFG_MIDI_INPUTS)) : nullptr;
  if (!list) return;
  for (int i = 0; i < getMidiDeviceInputTotal(); ++i) {
    // An input that is not in the list, because it appeared later, counts as not selected.
    const bool selected = i < static_cast<int>(list->GetCount()) && list->IsSelected(i);
    setMidiDeviceInputSelected(i, selected ? 1 : 0);
  }
  // Runs after every input's mark is set, so MIDI starts again with the complete choice; the same
  // marks are then saved.
  ReInitializeMIDI();
  saveMidiSelectionToPreferences();
}

namespace {

// The settings dialog with its pages, its lists and its keys bound, as preferencesDialog; it
// shows nothing of the store yet.
void MakePreferencesDialog(wxWindow* parent) {
  // Assigned before the lists are filled, because DialogControl looks for the controls through
  // this pointer.
  preferencesDialog =
      new QZPreferencesDialog(parent, -1, GetTextByName("txt_preferences"), wxDefaultPosition,
                              wxDefaultSize, wxCAPTION | wxSYSTEM_MENU | wxCLOSE_BOX, "-");
  UseCloseBoxOnly(preferencesDialog);
  // Creates the controls that everything below finds by id.
  CfgDialogFunc(preferencesDialog, true, true);
  translatePreferencesDialog(preferencesDialog);
  GetSettingsHooks().scanAllSkins(DialogControl<wxComboBox>(ID_CFG_SKIN));
  populateComboBox_AudioDevice(DialogControl<wxComboBox>(ID_CFG_AUDIO_DEVICE), 1);
  populateComboBox_AudioDevice(DialogControl<wxComboBox>(ID_CFG_AUDIO_DEVICE2), 0);
  populateComboBox_TimecodeType(DialogControl<wxComboBox>(ID_CFG_TIMECODE));
  populateComboBox_MidiSelection(DialogControl<wxListBox>(ID_CFG_MIDI_INPUTS));
  preferencesDialog->setCallback(preferenceGuiControlChanged);
  // The lists are filled by now, so a bound key finds the item it should select.
  for (const KeyBinding& binding : kBindings) {
    preferencesDialog->addPreference(binding.name, binding.controlId, binding.kind);
  }
}

// A dialog made again shows the store as the first one came to show it, through the keys'
// reactions at start and every change since, without running those reactions again (they
// open the devices and load the skin).
void ShowTheStoreInTheDialog() {
  if (!preferencesDialog || !preferences) return;
  preferencesDialog->setPreferencesObject(preferences);
  // The device comes first: ShowDeviceInDialog reads it to fill the routing lists, and only then
  // can the loop below select the routings in them.
  preferencesDialog->preferenceHasChanged("AudioDevice");
  ShowDeviceInDialog();
  for (const KeyBinding& binding : kBindings) preferencesDialog->preferenceHasChanged(binding.name);
  for (const char* key : kReadOutKeys) {
    int value = 0;
    if (preferences->getValue(key, value)) ShowReadOutInDialog(key, value);
  }
  // The loop above has already put the slider on the stored value, so only the text is set.
  updateLatencyTextAndSlider(0);
  audioRoutingChanged();
  ShowMidiSelectionInDialog();
}

// The dialog's window was destroyed from outside: the dialog is made again, with its bindings,
// so that Setup opens a working one, and the one that went is let go.
void MakeThePreferencesDialogAgainIfItsWindowWent() {
  if (!preferencesDialog || !kova::platform::DestroyedFromOutside(preferencesDialog)) return;
  QZPreferencesDialog* gone = preferencesDialog;
  // Cuts the old dialog off from the store before a new one is attached, so changes no longer
  // reach its lost controls.
  gone->setPreferencesObject(nullptr);
  // Replaces preferencesDialog. The old dialog is destroyed only afterwards, as its parent is
  // still needed here.
  MakePreferencesDialog(gone->GetParent());
  gone->Destroy();
  ShowTheStoreInTheDialog();
  dialogCentred = false;
}

}  // namespace

// Returns 1 in every case. A further call keeps the existing dialog and store, and repeats only
// the defaults and the MIDI selection.
int createPreferencesSystem(wxWindow* parent, const char* path) {
  // The dialog comes before the store because loading runs the device reactions, which read its
  // combo boxes.
  if (!preferencesDialog) MakePreferencesDialog(parent);
  if (!preferences) {
    preferences = new QZPreferences(path, preferenceChanged);
    preferencesDialog->setPreferencesObject(preferences);
    preferences->loadAll(nullptr);
    // Taken right after loading, so it tells what the file held and not what this run stores
    // later.
    videoWindowPlaceStored = preferences->getValueType("VideoX") != QZ_PREFERENCE_NONE;
  }
  // Follows loadAll, so values from the file take precedence over the defaults.
  RegisterDefaults(*preferences);
  loadMidiSelectionFromPreferences();
  return 1;
}

bool videoWindowPlaceWasStored() { return videoWindowPlaceStored; }

void FCfgApp(int, int, int) {
  if (!preferencesDialog) return;
  MakeThePreferencesDialogAgainIfItsWindowWent();
  // Centred only on the first showing, so a dialog the user moved opens where it was left.
  if (!dialogCentred) {
    preferencesDialog->Centre(wxBOTH);
    kova::platform::CentreAgainIfFirstShownElsewhere(preferencesDialog,
                                                     preferencesDialog->GetParent());
    dialogCentred = true;
  }
  // Returns once the dialog is closed; its window can be destroyed while it is open, hence the
  // second check below.
  kova::platform::GetUiHooks().RunModalDialog(preferencesDialog);
  // Every change of a key shows in the dialog's controls: never in controls whose window went.
  MakeThePreferencesDialogAgainIfItsWindowWent();
}

void raiseSettingsDialog() {
  if (preferencesDialog && preferencesDialog->IsShown()) {
    kova::platform::GetUiHooks().RaiseWindow(preferencesDialog);
  }
}

int savePreferencesAtExit() {
  return SavePreferencesOrSay(preferences);
}

void destroyPreferencesSystem() {
  if (preferencesDialog) {
    // Destroy may delete a dialog only later, when events are next handled, so it must let go of
    // the store before the store is deleted below.
    preferencesDialog->setPreferencesObject(nullptr);
    preferencesDialog->Destroy();
    preferencesDialog = nullptr;
  }
  delete preferences;
  preferences = nullptr;
  // With both pointers null and this reset, createPreferencesSystem can start afresh.
  dialogCentred = false;
}
