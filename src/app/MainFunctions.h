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
// Fills the list-action entries of the services table the views call and the applier of
// analysis results (every list of the browser takes each result). Start-up calls it.
void InstallListActions();
