// The built-in drivers on the application's handlers: a controller button plays a loaded
// deck, and the crossfader moves the mixer's.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cmath>

#include "app/MainFunctions.h"
#include "app/QZHandlers.h"
#include "common/QZActions.h"
#include "dsp/QZDataBase.h"
#include "dsp/QZMixer.h"
#include "dsp/QZSoundCore.h"
#include "fixtures/DeckFixture.h"
#include "fixtures/DriverFixture.h"
#include "gui/QZButton.h"
#include "gui/QZGuiCore.h"
#include "gui/QZSlider.h"

using kova::test::W;

// The suite keeps the name its cases are known by.
using DriverRig = kova::test::DriverFixture;

TEST_F(DriverRig, RmxControllerElevenPlaysAToneLoadedOnDeckA) {
  kova::test::TempDir tmp;
  const std::string dataFolder = tmp.path() + "/";
  mkdir((dataFolder + "Stripes").c_str(), 0755);
  const wxString savedStripes = theStripesDir;
  theStripesDir = W(dataFolder + "Stripes/");
  InitSongDatabase(W(tmp.file("db.twx")));
  {
    CSoundSource deck(0, W(dataFolder), CSoundSource::DiskStepping::kOwnerCalls);
    decks[0] = &deck;
    const std::string tone = tmp.file("tone.wav");
    ASSERT_TRUE(kova::test::WriteWav(tone, kova::test::ToneFrames(5 * 44100, 441.0, 0.5)));
    ASSERT_EQ(deck.OpenFileName(W(tone), 0, nullptr, 1), 1);
    kova::test::RunDiskStep(deck);
    ASSERT_EQ(deck.IsLoaded(), 1);

    // The play button of deck A, bound to its handler as start-up binds it.
    const int action = GetActionIndex("deck_play_pause");
    auto* play = new CQZButton(frame(), action, 0);
    play->OnLeftClick = FDeck_PlayPause;
    QZBaseWindow::Controls[GetActionControlIndex(action, 0)] = play;

    Start({"Hercules DJ Console Rmx"});
    EXPECT_NEAR(kova::test::Rms(kova::test::RenderFrames(deck, 4410)), 0.0, 1e-6);
    Inject({0xB0, 11, 127});
    Inject({0xB0, 11, 0});  // the release does not pause it again
    EXPECT_EQ(deck.playing.load(), 1);
    // The tone plays: a 0.5 sine has an RMS of 0.354.
    EXPECT_NEAR(kova::test::Rms(kova::test::RenderFrames(deck, 4410)), 0.5 / std::sqrt(2.0), 0.03);
    Inject({0xB0, 11, 127});
    EXPECT_EQ(deck.playing.load(), 0);
    decks[0] = nullptr;
  }
  DeinitSongDatabase(W(tmp.file("db.twx")));
  theStripesDir = savedStripes;
}

TEST_F(DriverRig, Mk2ControllerFortyNineTakesTheMixersCrossfaderToBothEnds) {
  CQZMixer engineMixer(4410);
  CQZMixer* const savedMixer = mixer;
  mixer = &engineMixer;
  // The crossfader bound to its handler as start-up binds it.
  CQZSlider* crossfader = SliderOf("crossfader", -1);
  ASSERT_NE(crossfader, nullptr);
  crossfader->OnChange = FCrossFader;
  crossfader->SetPos(63, 0);
  engineMixer.SetCrossfaderPosition(63);

  Start({"Hercules DJ Console Mk2"});
  Inject({0xB0, 49, 0});
  EXPECT_EQ(engineMixer.GetCrossfaderPosition(), 0);
  EXPECT_EQ(theCrossfaderControlPosition.load(), 0);
  Inject({0xB0, 49, 127});
  EXPECT_EQ(engineMixer.GetCrossfaderPosition(), 127);
  EXPECT_EQ(theCrossfaderControlPosition.load(), 127);

  crossfader->OnChange = nullptr;
  mixer = savedMixer;
}
