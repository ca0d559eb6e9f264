#include "app/MainFunctions.h"

wxString theStripesDir;
wxString theSettingsDir;
wxString theDatabaseDir;
wxString theSamplesDir;

CSoundSource* decks[kDeckSlots] = {nullptr, nullptr, nullptr, nullptr};
CQZMixer* mixer = nullptr;
QZAudioMultiOutput* audioOutput = nullptr;
CQZPreviewPlayer* PreviewPlayer = nullptr;
CSamplerPlayer* Sampler[kSamplerSlots] = {};
CLiveInputSource* DeckLiveIn[kDeckSlots] = {};
CLiveInputSource* MicrophoneLiveIn = nullptr;
CQZMixerChannel* MixerChannelDeck[2] = {nullptr, nullptr};
CQZMixerChannel* MixerChannelMicrophone = nullptr;
CQZMixerChannel* MasterFxChannel = nullptr;
CQZMixerChannel* MixerChannelSampler = nullptr;
CEffectDynamics* MasterLimiter = nullptr;
QZBatchAudioDetection* batchAudioDetection = nullptr;

wxString GetStripesDir() {
  return theStripesDir;
}
