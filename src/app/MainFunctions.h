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

// ---- Start-up, shut-down, data folders, handler binding and window commands ----------------

class QZMainWindow;
class CQZTimerThread;
namespace kova::platform {
struct DisplayMode;
}

// The data folders. theAppDir (the folder of the executable) has no trailing separator;
// every other folder string ends with "/". All empty until InitializeApplicationFolders.
extern wxString theAppDir;
extern wxString UsrHomeDir;
extern wxString UsrDocumentsDir;
extern wxString theAppDataDir;
extern wxString thePlaylistsDir;
extern wxString theControllersDir;
extern wxString theSkinsDir;
extern wxString theEffectsDir;

// Sets every folder string and creates the data folder and its sub-folders.
void InitializeApplicationFolders();
// The folder of the executable.
wxString GetApplicationPath();
// Where GetApplicationPath looks (tests point it at a folder of their own); null returns to
// the folder of the executable.
void SetApplicationPathSource(wxString (*source)());
wxString GetAppDir();
wxString GetUserHomeDir();
wxString GetControllersDir();
// The folder the skins and the chosen language file live in: theAppDir + "/Resources/".
wxString GetResourcesDir();

// Start-up and shut-down.
extern QZMainWindow* MainFrame;
extern CQZTimerThread* afisThread;
extern CQZTimerThread* scratchThread;
extern CQZTimerThread* analyzeThread;
extern long the_app_start_time;
// The product title and the version the About message shows.
extern const char* const kQZProductVersion;

// 1 when a language is loaded (copying the default, or the user's choice, into place first).
int LoadLanguageFileOrShowLanguageSelector();
// Everything the application object's start runs after the toolkit: folders, language, the
// main window and InitializeApplication. false when no main window was made.
bool RunApplicationStart();
void InitializeApplication(QZMainWindow* window);
// The main window's close callback; the values are ignored.
void UninitializeApplication(int value, int tag, int deck);
// The close when the display connection has ended under the program: every store written as
// at the main window's close, the recording closed whole, and nothing shown, drawn or freed.
// The process ends after it. Nothing when no close is due (before the main window, after the
// close). Main thread.
void CloseApplicationWithoutTheDisplay();

// Handler binding (the steps of InitializeApplication that give the controls their
// handlers, texts and settings).
void BindGlobalAndDeckHandlers();
void BindControlTexts();
// Sets (shown 1) or clears (0) the hint of every control that has one ("ShowHints").
void ShowControlHints(int shown);
void BindMainPlaylist();
void BindRemainingHandlers();

// Window and application commands (the skin's size is the skin loading's currentSkinWidth and
// currentSkinHeight).
extern kova::platform::DisplayMode initialDisplayMode;
extern int wasWindowFullScreen;
extern int shouldSetWindowFullScreen;
// Connects the parts of the application to each other before the main window exists: the
// services the skinned windows, the mixer channels and the settings reactions call.
void InstallApplicationServices();
// Fills every entry of the services table the skinned windows and controls call (part of
// InstallApplicationServices).
void InstallAppServices();
// The skin's maximise: full screen on and off, keeping every control of the skin on the screen.
// Full screen the maximise entered from a window gives that window back; other full screen
// (a skin of the display's size) gives way to the largest size of the skin that shows whole in
// a window, and the next press brings it back; without such a size it stays full screen.
void FMaximizeApp(int value, int tag, int deck);
// Forgets the windows the maximise remembered (the close: they name skins of this run).
void ForgetWindowsBeforeFullScreen();
// Full screen on and off as such, in the skin's display mode (asked first when it differs).
void ToggleFullScreen();
// Full screen in the display's mode as it is, without a question: the skin at the screen's
// top-left corner (the loading's full screen of a skin that no window shows whole).
void EnterFullScreenInTheDisplaysMode();
void FMinimizeApp(int value, int tag, int deck);
// From now on, the main window whose window on the screen another program destroyed shows again
// as it stood (its skin, its place, its full screen), with the windows that floated over it
// floating over it again. Main thread.
void WatchTheMainWindowOnTheDesktop(QZMainWindow* window);
void FCloseApp(int value, int tag, int deck);
void FAboutApp(int value, int tag, int deck);
void FHelpApp(int value, int tag, int deck);
void OnWindowActivatedEvent(int active, int tag, int deck);
void showEnableVideoButton(int show);
// The stored integer setting, or defaultValue without a settings store or such a key.
int getIntPreference(const char* name, int defaultValue);
QZMainWindow* GetApplicationMainWindow();
int HasSpecialDialogs();
int ShowSpecialConfirmationDialog(const wxString& text, const wxString& title);
void ShowSpecialMessageDialog(const wxString& text, const wxString& title);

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
// Brings the settings dialog back above the main window when it is open (the main window
// is hidden and shown again while a skin chosen in it loads).
void raiseSettingsDialog();
// Whether the settings file read at start-up held the video window's place (a first start's
// has none; the defaults registered after the file was read do not count).
bool videoWindowPlaceWasStored();
// Shut-down: saves the store when it was loaded or changed in this run (a failure is
// reported and keeps the old file); 1 when the file is up to date.
int savePreferencesAtExit();
// Detaches and destroys the dialog and deletes the store, without saving.
void destroyPreferencesSystem();

// ---- Controllers: learned shortcuts, shortcut files, script commands, notifications ----
// Threads: everything in this block runs on the main thread, except that the controller
// hooks' PostMidiProcessRequest runs on the MIDI reader thread (it only posts an event).
#include <cstddef>
#include <cstdint>

class wxKeyEvent;
class QZCustomControl;
class QZMainWindow;
namespace kova::controllers {
class ControllerHooks;
}

// One learned MIDI message: the control of action and deck it drives. An entry maps only
// when action is 1 or more.
struct TMidiActionEntry {
  int32_t action;
  int32_t deck;
  int32_t toggled;     // each message is a full click of the control
  int32_t noteOnSeen;  // learning: a note-on came and its note-off not yet
};
struct TKbActionEntry {
  int32_t action;
  int32_t deck;
};
constexpr int kMidiNumbers = 256;
constexpr int kMidiChannels = 16;
constexpr int kKbCodes = 8000;
constexpr int kKbModifierSets = 32;
extern TMidiActionEntry MIDI_ACTION_KEY[kMidiNumbers][kMidiChannels];
extern TMidiActionEntry MIDI_ACTION_CC[kMidiNumbers][kMidiChannels];
extern TKbActionEntry KB_ACTION_KEY[kKbCodes][kKbModifierSets];
extern int MIDI_LEARN_MODE;
extern int LAST_MIDI_KEY;
extern int LAST_MIDI_CHANNEL;
extern int KB_CURRENT_INDEX;

// The control of an action for deck -1 (global), 0 or 1, when it exists (controls made at
// run time carry their table index as action).
QZCustomControl* GetActionControl(int action, int deck);
// Empties the three tables and ends learning (tests, and before a fresh start).
void ResetShortcutTables();

void FLearnKeysMidi(int value, int tag, int deck);
int GetLearningModeActivated();
void CheckIfNoteShouldBeInToggledMode();
void GUISynched_MIDICallback(void* controller, int status, int channel, int number, int value,
                             int time);
// kind 1 key down, 2 key up, 0 character.
void KBCallback(int kind, wxKeyEvent& event);
// The application object's key handlers: from the start to the close of the program, the keys
// no window took reach KBCallback, whichever application object runs the toolkit.
void BindApplicationKeys();
void UnbindApplicationKeys();

// "shortcuts_kb.xml" and "shortcuts_midi.xml" of the Settings folder, kept by the store rule
// (QZStore.h). Saving: 1 when written (the old file stays on any failure or refusal), else
// 0. Loading: 1 when a file was read; one that is there and does not read is kept aside.
int FSaveShortcuts_KB(const char* path);
int FSaveShortcuts_MIDI(const char* path);
int FLoadShortcuts_KB(const char* path);
int FLoadShortcuts_MIDI(const char* path);

// The command table of the scripts' "call".
struct TCallDjFunction {
  char name[64];
  void (*handler)(int value, int tag, int deck);
  int32_t global;
  int32_t typeCode;
  int32_t minParams;
  int32_t defaultValue;
};
const TCallDjFunction* getCallDjFunctions();
int getCallDjFunctionsTotal();
// Runs a command for a script: the name, the number of arguments after it and the first
// three of them as integers (-1 where one could not be converted).
void CallDjCommand(const char* name, int argCount, const int* args);
void utilFunc_MoveSlider(int action, int deck, int value);
void utilFunc_PressButton(int action, int deck, int value);
// 0 list mode, 1 browser mode.
extern int currentLBMode;

// Notifications to the controllers and the engine values scripts read.
void HandleControllerNotifications();
void MainNotification(const char* name, int deck, int value, double dvalue, const char* text);
// type 0 none, 1 integer in value, 2 double in dvalue, 3 UTF-8 text in text (textSize bytes).
void GetEngineValue(const char* name, int deck, int& value, double& dvalue, char* text,
                    size_t textSize, int& type);
// How the notifications read the integer setting "Random": start-up points it at the
// settings store; until then every setting reads as its default.
extern int (*theControllerIntPreference)(const char* name, int defaultValue);

// The controller hooks of the application (learned map, commands, engine values, the MIDI
// processing turn); InstallControllerServices puts them in place. The MIDI processing turn is
// posted to the window set here (null: none).
kova::controllers::ControllerHooks& GetAppControllerHooks();
void InstallControllerServices();
void SetMidiProcessWindow(QZMainWindow* window);

// ---- Sampler panel ----
// Lets the sampler strips of the gui layer reach Sampler[], the mixer and theSamplesDir.
// Start-up calls it before it builds the strips; the strips read the globals when they act.
void ConnectSamplerPanelServices();

// ---- Library: list actions and the analysis entries of the playlist view ----
// Main thread only. The handlers take the control-callback form (value, tag, deck) unless
// said otherwise; each does nothing while the main window or what it needs does not exist.
class wxKeyEvent;

// The Playlists folder of the data folder, ending with the path separator; empty until
// start-up has set up the data folders.
extern wxString thePlaylistsDir;

// Load (value 100 appends, else replaces) and save the main view's list through a file
// chooser; a file that cannot be read or written is reported with its path.
void FLoadList(int value, int tag, int deck);
void FSaveList(int value, int tag, int deck);
// A new user playlist (the browser asks for its name); the selected user playlist deleted.
void FNewList(int value, int tag, int deck);
void FDeleteList(int value, int tag, int deck);
void FSelectPlaylistTab(int value, int tag, int deck);
void FAddFiles(int value, int tag, int deck);
void FAddDir(int value, int tag, int deck);
// Empties the main view's list (value 111: the second view's) after asking.
void FClearList(int value, int tag, int deck);
void FRemoveLine(int value, int tag, int deck);
void FDragLineUp(int value, int tag, int deck);
void FDragLineDown(int value, int tag, int deck);
// tag: the highlight colour, -1 none.
void FSetHighlightColor(int value, int tag, int deck);
void FSearchCaptionChange(const wxString& text, void* context, int deck);
void FSearchFocusChange(int focused, int tag, int deck);
void FSearchCharCallback(wxKeyEvent& event);
void FSearchStop(int value, int tag, int deck);
void FPlaylist_CharCallback(int keyCode, int modifiers, int deck);
void FPreview(int value, int tag, int deck);
void FPlaylist_DClick(int row, int tag, int deck);
void FPreviewEnded(int value, int tag, int deck);
// tag -1 ends every filter; 0, 1, 2 filter every list by media type while that button is lit.
void FSetFiltering(int value, int tag, int deck);
void SetFilteringForAllLists(int* genres, int mediaType, int yearMin, int yearMax, int bpmMin,
                             int bpmMax, wxString artist, wxString album);
void EndFilteringForAllLists();
// Queue the paths of the main view's selected lines (else its main-cursor line), or of
// every visible line after asking.
void FAnalyzeSongFromCursor(int value, int tag, int deck);
void FAnalyzeAllSongsFromList(int value, int tag, int deck);
// Fills the iTunes chooser's layout and the applier of analysis results (every list of the
// browser takes each result). Start-up calls it.
void InstallListActions();

// ---- Deck transport, loading, scratch, bend and search ----
// Main thread only, except the mouse-position source, which is read on the main thread too.
#include <wx/gdicmn.h>

constexpr int kCuePointButtons = 12;
constexpr int kSavedLoopButtons = 5;
// Per deck and button: -1 while the button is not held, else the tenth-tick passes since
// its press.
extern int cuePointTimer[2][kCuePointButtons];
extern int loopTimer[2][kSavedLoopButtons];
// 1 asks that the deck's next load starts playing once open (set by a list-cursor load).
extern int PlayAfterLoading[2];
// 1 while the deck's pitch slider slowly returns to 0.
extern int slow_reset_pitch[2];
// The function of each of the deck's four Hercules effect buttons (101 .. 104: loops of 1,
// 2, 4 and 8 beats).
extern int FDeck_ZaravuzezFX_Id[2][4];
// The skin jog slider's last position (0 .. 100).
extern int lastSkinJogWheelPos[2];
// -1 while idle, else the step count of a held fast search backward / forward.
extern int searchLeftDeck[2];
extern int searchRightDeck[2];
// Fast-search jumps grow up to this many seconds per step.
constexpr int kFastSearchMaxSeconds = 120;

// Where the scratch handlers read the mouse's screen position (tests set their own; null
// returns to the toolkit's).
void SetMouseScreenPositionSource(wxPoint (*source)());
wxPoint GetMouseScreenPosition();
// 1 while an auto-mix crossfade runs.
extern int automix_is_mixing;

// ---- Dialogs, sampler banks and the plug-in menu ----
// Main thread only. The dialog classes are in app/MainFunctionsDialogs.h.
class wxMenu;
// The sampler bank file: the slots' files and settings. Loading fills the slots through
// their panels; 1 when the file was read or there is none, 0 when it could not be read
// (nothing loaded, the file kept aside and the DJ told). Saving keeps the store rule
// (QZStore.h); 1 when written.
int LoadSamplerBanks(const wxString& path);
int SaveSamplerBanks(const wxString& path);
// Forgets what this run read (tests start each run afresh).
void ForgetSamplerBanksState();
// The DJ cleared the slot (0 to 7) in its strip: the entry that waited in it is written no
// more. Main thread.
void SamplerSlotCleared(int slot);
// The plug-in menu of the effect-add buttons (one entry, "txt_scan_external_plugins"),
// rebuilt by UpdatePluginsListMenu; null until then.
extern wxMenu* fxMenu;
// The channel whose effect-add button was used last: 0 deck A, 1 deck B, 2 microphone,
// 3 master; -1 before any.
extern int add_fx_to_deck;
void UpdatePluginsListMenu();
// Menu commands 1500 to 2500 of popup menus built at run time (tag and deck -1).
void FMenuSelectedApp(int id, int tag, int deck);
// For the channel (as add_fx_to_deck counts them): pops fxMenu up over the main window at the
// mouse and runs the entry chosen. Nothing while the menu is already open.
void PopupPluginsMenu(int channel);
// PopupPluginsMenu's menu is up (its loop runs).
bool PluginsMenuOpen();

// ---- Pitch, key, EQ, gains, effects and mixer handlers ----
// Main thread only, like the handlers that read and write these.
class wxMenu;

// 1 once the key-shift warning has been shown in this run.
extern int cfg_use_hq_timepitch__warning_displayed;
// 1 while the video crossfader follows the audio crossfader.
extern int cfg_crossfaders_locked;
constexpr int kEffectBankButtons = 4;
// The assignment of a bank button that carries a sample in sampler slot b.
constexpr int kEffectBankSample = -100;

// The label of a dB value: "-%d.%d dB" / "%d.%d dB", "- oo" at -38 dB or below.
void dB_to_wxString(float dB, wxString& out);
// The "deck_pitch_tempo" text of a pitch slider position (minus the pitch in 1/100 %).
wxString PitchTempoLabel(int sliderValue);
// Writes the deck's "deck_pitch_key_label" from its key shift and key.
void UpdatePitchKeyLabel(int deck);
// The slider positions that give back a stored song equaliser band (dB) and song gain (dB,
// as the gain slider shows it), and the song gain a gain slider position stores.
int EqDbToSliderPosition(float dB);
int SongGainToGainSliderPosition(float gain);
float GainSliderPositionToSongGain(int position);
// Ends what the deck's bank button b carries (its control pressed off, its loop left, its
// sample stopped and closed) and darkens the button; the assignment itself stays.
void FDeck_ZaravuzezFXUnloadEffectBank(int deck, int button);
// Lights the page button of the page the main page group shows and darkens the others
// (display only); a skin load calls it, since it may show another page than before.
void ShowPageButtonsOfShownPage();


// ---- Display tick, deck display update and auto-mix ----
// Threads: main thread only, except afis_thread_function (QZHandlers.h), which runs on the
// display timer thread and touches only moreUpdateGUI_MessageAlreadySignaled, the time of its
// last post, the main window's event queue and the MIDI queue's lost-turn check. The signals
// below marked "other threads" are atomics; the rest is main-thread state.

// 1 from the moment a display request is posted until the pass that answers it has
// finished (cleared last, so the timer thread asks for no second pass meanwhile; it only
// posts the same request again when its event was not taken in time).
extern std::atomic<int> moreUpdateGUI_MessageAlreadySignaled;
// The tick number 0..9, advanced once per pass.
extern int internal_afis_counter;
// Screen mode change (other threads): the signal, and -1 or the passes since it came.
extern std::atomic<int> FScreenResolutionChanged;
extern int FScreenResolutionChangedCounter;
// The recorder could not write (other threads): the next pass ends recording and says so.
extern std::atomic<int> diskRecWriteErrorSignal;
// Always 0: the track gain in dB is applied as it is stored.
extern int cfg_perceptual_auto_gain_level;

// Button state of the deck handlers that the tick advances, decks A and B.
// Pitch-slider units per step of a slow pitch return (one step every tenth tick).
constexpr int SLOW_PITCH_MOD = 10;
extern int slow_reset_pitch[2];
// -1 idle, else the growing step count of a held fast search backward / forward.
extern int searchLeftDeck[2];
extern int searchRightDeck[2];
// -1 while not held, else the tenth ticks since the cue-point (12) / saved-loop (5) button
// was pressed.
extern int cuePointTimer[2][12];
extern int loopTimer[2][5];

// The main window's command 32: one display pass when a request is outstanding and no pass
// runs, else nothing (an event of a request already answered).
void AnswerDisplayRequest(QZMainWindow* window);
// One display pass.
void UpdatingGUICallback(QZMainWindow* window);
// The per-deck part of the pass: deck events, labels, time, auto-mix trigger.
void Afis_TIME(int deck);
// Frames one fast-search pass jumps for the step count s (s below 1 counts as 1), and the
// step count of the next pass; the count stops growing once a jump is 120 seconds.
int FastSearchJumpFrames(int s);
int FastSearchNextCount(int s);

// Auto-mix: a slide of the crossfader towards deck B (127) or deck A (0).
extern int automix_is_mixing;
extern int automix_a_to_b;
extern float automix_pos;
extern float automix_step;
// "AutoMixFadeTime" in tenths of a second, kept to 10..200 (a stored value outside the
// slider's range would stall a slide or make it jump).
int GetAutoMixFadeTime();
// Every second tick: beat lamps, "onbeat", the beat offset in 1/100 beat, one slide step.
void processAutoMix(int& beatOffset);

// The end of start-up: the video window's repaint thread starts counting, and the display
// tick places the window once the count is above 4.
void StartVideoWindowPlacement();
// Until the window has been given its place, its geometry is the toolkit's default and not
// the user's.
bool VideoWindowPlacedThisRun();
// The tick's own state back to its start (tests).
void ResetDisplayTick();
// Connects the display tick's signals (the main window's command 32 reaches the tick through
// the services table). Start-up calls it.
void InstallDisplayTick();

// ---- Start-up parts: library lists, sampler strips, video window, skin templates ----
class QZVideoPreviewFrame;
// The video mixing window's flags; they do not change the window on this platform.
extern int cfg_enable_video_opengl;
extern int cfg_enable_video_hq_mode;
// The video mixing window from the end of start-up to the first step of shut-down.
extern QZVideoPreviewFrame* videoGLFrame;

// ---- Display tick signals, key lock keys and the auto-mix run ----
// The settings keys of the decks' key lock, decks A to D.
extern const char* const kKeyLockKeys[4];
// The recorder's failed write and screen mode changes raise the display tick's signals
// (diskRecWriteErrorSignal, FScreenResolutionChanged). InstallDisplayTick calls it.
void InstallTickSignals();
// Display pass: "deck_scratch" of decks A and B lit while the deck's jog scratches.
void ShowJogScratchModes();
