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

// ---- Sampler panel ----
// Lets the sampler strips of the gui layer reach Sampler[], the mixer and theSamplesDir.
// Start-up calls it before it builds the strips; the strips read the globals when they act.
void ConnectSamplerPanelServices();
