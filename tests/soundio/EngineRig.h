// The engine as the application's start-up wires it, for tests that play through the
// whole chain: two decks, the four deck inputs and the microphone input, the deck and
// microphone channels, the master-effects channel, the mixer and the output router,
// over a data folder of their own (stripe cache and song database in a temp folder).
//
// Built and torn down in steps so a fixture can put its own channels in between, in the
// order start-up uses:
//   BuildSources, [own sources], BuildMixer, [own AddMixerChannel], AttachMicAndMasterFx
// and in reverse:
//   ReleaseMixer, [own sources], ReleaseSources.
// The steps that check what the mixer answers use gtest assertions: wrap them in
// ASSERT_NO_FATAL_FAILURE so a failing SetUp stops there.
#pragma once

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <wx/string.h>

#include <memory>
#include <string>

#include "app/MainFunctions.h"
#include "dsp/CLiveInputSource.h"
#include "dsp/DeckTestUtil.h"
#include "dsp/QZMixer.h"
#include "dsp/QZMixerChannel.h"
#include "dsp/QZSoundCore.h"
#include "fixtures/TempDir.h"
#include "dsp/QZDataBase.h"
#include "soundio/QZAudioMultiOutput.h"

namespace soundiotest {

struct EngineRig {
  // The data folder (with its Stripes cache) and the song database in tmp, the mixer
  // channel list, the decks, the live inputs and the channels that are not the mixer.
  void BuildSources(const kova::test::TempDir& tmp) {
    dataFolder = tmp.path() + "/";
    databasePath_ = tmp.file("db.twx");
    mkdir((dataFolder + "Stripes").c_str(), 0755);
    savedStripesDir_ = theStripesDir;
    theStripesDir = deck_test::W(dataFolder + "Stripes/");
    InitSongDatabase(deck_test::W(databasePath_));
    ownsChannelList_ = MixerChannelsList == nullptr;
    InitializeMixerChannels();

    for (int d = 0; d < 2; ++d) {
      decks[d] = std::make_unique<CSoundSource>(d, deck_test::W(dataFolder),
                                                CSoundSource::DiskStepping::kOwnerCalls);
      // Tracks start at their first frame.
      decks[d]->AutomaticallyCalculateAutoCUEPointAfterLoading(0);
    }
    for (int i = 0; i < 4; ++i) {
      liveIn[i] = std::make_unique<CLiveInputSource>(i < 2 ? decks[i].get() : nullptr, 4410);
      liveInPtrs[i] = liveIn[i].get();
    }
    mic = std::make_unique<CLiveInputSource>(nullptr, 4410);
    for (int d = 0; d < 2; ++d) {
      channels[d] = std::make_unique<CQZMixerChannel>(decks[d].get(), nullptr, 0);
    }
    micChannel = std::make_unique<CQZMixerChannel>(mic.get(), nullptr, 0);
    masterFx = std::make_unique<CQZMixerChannel>(nullptr, nullptr, 1);
  }

  // The mixer and the router, with the deck channels as mixer channels 0 and 1.
  void BuildMixer() {
    mixer = std::make_unique<CQZMixer>(22050);
    router = std::make_unique<QZAudioMultiOutput>(mixer.get(), liveInPtrs, mic.get());
    ASSERT_EQ(mixer->AddMixerChannel(channels[0].get()), 0);
    ASSERT_EQ(mixer->AddMixerChannel(channels[1].get()), 1);
  }

  void AttachMicAndMasterFx() {
    ASSERT_EQ(mixer->AddMixerMicrophoneChannel(micChannel.get()), 1);
    mixer->SetMasterFXChannel(masterFx.get());
  }

  // The device stops before anything it renders from goes.
  void ReleaseMixer() {
    router.reset();
    mixer.reset();
  }

  void ReleaseSources() {
    masterFx.reset();
    micChannel.reset();
    for (auto& c : channels) c.reset();
    mic.reset();
    for (auto& l : liveIn) l.reset();
    for (auto& d : decks) d.reset();
    if (ownsChannelList_) DeinitializeMixerChannels();
    DeinitSongDatabase(deck_test::W(databasePath_));
    theStripesDir = savedStripesDir_;
  }

  std::string dataFolder;
  std::unique_ptr<CSoundSource> decks[2];
  std::unique_ptr<CLiveInputSource> liveIn[4];
  CLiveInputSource* liveInPtrs[4] = {};
  std::unique_ptr<CLiveInputSource> mic;
  std::unique_ptr<CQZMixerChannel> channels[2];
  std::unique_ptr<CQZMixerChannel> micChannel;
  std::unique_ptr<CQZMixerChannel> masterFx;
  std::unique_ptr<CQZMixer> mixer;
  std::unique_ptr<QZAudioMultiOutput> router;

 private:
  std::string databasePath_;
  wxString savedStripesDir_;
  bool ownsChannelList_ = false;
};

}  // namespace soundiotest
