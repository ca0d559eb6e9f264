#include "app/MainFunctions.h"

#include "common/QZEngineContext.h"
#include "dsp/QZSoundCore.h"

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

wxString GetStripesDir() {
  return theStripesDir;
}

std::atomic<int> theCrossfaderControlPosition{64};

CSoundSource* GetMasterDeck() {
  CSoundSource* a = decks[0];
  CSoundSource* b = decks[1];
  if (!a || !b) return nullptr;
  // The side the crossfader leans to leads, unless only the other deck plays.
  CSoundSource* first = theCrossfaderControlPosition.load(std::memory_order_relaxed) > 63 ? b : a;
  CSoundSource* second = first == b ? a : b;
  if (first->playing.load()) return first;
  if (second->playing.load()) return second;
  return first;
}

namespace {

std::string StripesFolderUtf8() {
  return std::string(GetStripesDir().utf8_str());
}

// The codecs and the engine reach the folder and the master deck through the context;
// it is filled while the program loads, before any of them runs.
const bool contextFilled = [] {
  kova::engine::SetStripesFolderHook(&StripesFolderUtf8);
  kova::engine::SetMasterDeckHook(&GetMasterDeck);
  return true;
}();

}  // namespace
