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

// Handler binding (the steps of InitializeApplication that give the controls their
// handlers, texts and settings).
void BindGlobalAndDeckHandlers();
void BindControlTexts();
void BindMainPlaylist();
void BindRemainingHandlers();

// Window and application commands.
extern int currentSkinWidth;
extern int currentSkinHeight;
extern kova::platform::DisplayMode initialDisplayMode;
extern int wasWindowFullScreen;
extern int shouldSetWindowFullScreen;
// -1 until start-up ends; then 0 asks the display tick to place the video window.
extern int cfg_video_screen_set;
// The main window's menu commands and the control base reach the application through these.
void InstallWindowServices();
void FMaximizeApp(int value, int tag, int deck);
void FMinimizeApp(int value, int tag, int deck);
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
