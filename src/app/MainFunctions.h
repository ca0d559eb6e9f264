// Services of the application core that the lower layers call. Start-up fills
// the folder strings and creates the engine objects once, before anything reads
// them; until then every pointer is null.
#pragma once

#include <wx/string.h>

#include <atomic>

#include "gui/QZAnalysisQueue.h"  // batchAudioDetection

class CSoundSource;
class CQZMixer;
class CQZMixerChannel;
class QZAudioMultiOutput;
class CQZPreviewPlayer;
class CSamplerPlayer;
class CLiveInputSource;
class CEffectDynamics;
class QZBatchAudioDetection;

// The Stripes folder of the data folder (the waveform stripe cache, and where
// karaoke archives are unpacked), ending with the path separator; empty until
// start-up has set up the data folders.
extern wxString theStripesDir;
// The Settings, Database and Samples folders of the data folder, each ending
// with the path separator; empty until start-up has set them up.
extern wxString theSettingsDir;
extern wxString theDatabaseDir;
extern wxString theSamplesDir;

// A copy of theStripesDir.
wxString GetStripesDir();

// The engine objects. Decks A and B are entries 0 and 1; entries 2 and 3 stay null.
constexpr int kDeckSlots = 4;
constexpr int kSamplerSlots = 8;
extern CSoundSource* decks[kDeckSlots];
extern CQZMixer* mixer;
extern QZAudioMultiOutput* audioOutput;
extern CQZPreviewPlayer* PreviewPlayer;
extern CSamplerPlayer* Sampler[kSamplerSlots];
extern CLiveInputSource* DeckLiveIn[kDeckSlots];
extern CLiveInputSource* MicrophoneLiveIn;
extern CQZMixerChannel* MixerChannelDeck[2];
extern CQZMixerChannel* MixerChannelMicrophone;
extern CQZMixerChannel* MasterFxChannel;
// Never given a channel; stays null.
extern CQZMixerChannel* MixerChannelSampler;
extern CEffectDynamics* MasterLimiter;

// The crossfader control's position, 0 .. 127 (64 until the control reports one). Read by
// the audio thread (sampler sync) through GetMasterDeck.
extern std::atomic<int> theCrossfaderControlPosition;
// The deck that leads the mix: null unless decks A and B exist. With the crossfader above
// 63 deck B when it plays, else deck A when it plays, else deck B; at 63 or below the same
// with A and B swapped.
CSoundSource* GetMasterDeck();

// ---- Settings keys and the settings dialog ----
#include "gui/QZPreferences.h"

class QZPreferencesDialog;
class wxWindow;
class wxComboBox;
class wxListBox;

// The settings store and its dialog, made by createPreferencesSystem; null before.
extern QZPreferences* preferences;
extern QZPreferencesDialog* preferencesDialog;
// The deck time displays count down ("RemainingTime").
extern int cfg_elapsed_time_displays_remain;
// The video mixing window is used ("VideoEnabled").
extern int cfg_enable_video_mixing_window;
// The default of "ALatency", in milliseconds.
extern int default_audio_device_latency;
// "ALatency" is kept to this range before device frames are computed from it.
constexpr int kMinAudioLatencyMs = 1;
constexpr int kMaxAudioLatencyMs = 90;

// Creates the settings dialog (child of parent) and the store of the file at path, loads
// the file and registers the defaults; 1 on success, 0 when the dialog or the store
// cannot be made.
int createPreferencesSystem(wxWindow* parent, const char* path);
// The store's change callback: applies one changed key to the engine, the skin and the
// dialog.
void preferenceChanged(QZPreferences* store, const char* name, QZPreferenceType type,
                       int intValue, float floatValue, const char* stringValue, int fromDialog);
void updatePitchRangeFromSettings(int deck);
void updateCutoffFilterModeForAllDecks();
void updateLatencyTextAndSlider(int moveSlider);
// The default name of the first (which 1) or second (which 0) device, UTF-8, into buffer
// (bufferSize bytes, cut at a character boundary).
void getDefaultAudioDevice(int which, char* buffer, size_t bufferSize);
void audioRoutingChanged();
// Device frames of a latency in milliseconds (clamped to the latency range first).
int latencyMsToFrames(int milliseconds);

void translatePreferencesDialog(QZPreferencesDialog* dialog);
void populateComboBox_AudioDevice(wxComboBox* box, int mainDevice);
void populateComboBox_AudioDevice_Routings(wxComboBox* deviceBox);
void populateComboBox_TimecodeType(wxComboBox* box);
void populateComboBox_MidiSelection(wxListBox* box);
void loadMidiSelectionFromPreferences();
void saveMidiSelectionToPreferences();
void preferenceGuiControlChanged(void* dialog, int controlId);
// Handler of the actions cfg and cfg2: shows the settings dialog modally.
void FCfgApp(int value, int tag, int deck);
// Shut-down: saves the store when it was loaded or changed in this run (a failure is
// reported and keeps the old file); 1 when the file is up to date.
int savePreferencesAtExit();
// Detaches and destroys the dialog and deletes the store, without saving.
void destroyPreferencesSystem();
