// The display tick on the started application: the request handshake with the timer
// thread, what runs on which tick number, the hold timers, the slow pitch return, the fast
// search, the background signals, and the deck display update's answers to the deck's
// events and its labels.
#include <wx/app.h>

#include <cmath>
#include <fstream>
#include <vector>

#include "app/QZHandlers.h"
#include "common/QZLanguages.h"
#include "dsp/QZDataBase.h"
#include "dsp/QZMixer.h"
#include "fixtures/DisplayTickFixture.h"
#include "gui/QZAnalysisQueue.h"
#include "gui/QZVideoPreviewFrame.h"

namespace {

using kova::test::DisplayTickFixture;

class DisplayTickScreen : public DisplayTickFixture {};

TEST_F(DisplayTickScreen, ATimerRequestIsPostedOnceAndClearedAtTheEndOfItsPass) {
  ASSERT_EQ(moreUpdateGUI_MessageAlreadySignaled.load(), 0);
  afis_thread_function(nullptr);
  EXPECT_EQ(moreUpdateGUI_MessageAlreadySignaled.load(), 1);
  afis_thread_function(nullptr);  // a request is outstanding: nothing more is posted
  const int before = internal_afis_counter;
  wxTheApp->ProcessPendingEvents();
  EXPECT_EQ(internal_afis_counter, (before + 1) % 10) << "exactly one pass answered";
  EXPECT_EQ(moreUpdateGUI_MessageAlreadySignaled.load(), 0);

  // Without a main window nothing is posted, and a pass only clears the flag.
  QZMainWindow* window = MainFrame;
  MainFrame = nullptr;
  afis_thread_function(nullptr);
  EXPECT_EQ(moreUpdateGUI_MessageAlreadySignaled.load(), 0);
  MainFrame = window;
  moreUpdateGUI_MessageAlreadySignaled.store(1);
  UpdatingGUICallback(nullptr);
  EXPECT_EQ(moreUpdateGUI_MessageAlreadySignaled.load(), 0);
  EXPECT_EQ(internal_afis_counter, (before + 1) % 10);
}

// The video window is placed on the first pass that sees the start-up counter above 4; a
// run that ended during the passes after it leaves the next start its own placement, even
// when the counter is past 4 before the next start's first pass.
TEST_F(DisplayTickScreen, EachStartPlacesTheVideoWindowOnce) {
  ASSERT_NE(videoGLFrame, nullptr);
  videoGLFrame->StopRepaintThread();  // the test counts
  int x = 0, y = 0, w = 0, h = 0, full = 0;
  const auto placed = [&] {
    GetVideoWindowPos(x, y, w, h, full);
    return wxPoint(x, y) != wxPoint(16, 100);
  };
  SetVideoWindowPos(16, 100, 0, 0, 0);
  cfg_video_screen_set.store(5);
  UpdatingGUICallback(MainFrame);
  EXPECT_TRUE(placed()) << "a first start's window goes over the library";
  // The run ends one pass later; the next start counts from 0 again.
  SetVideoWindowPos(16, 100, 0, 0, 0);
  UpdatingGUICallback(MainFrame);
  EXPECT_FALSE(placed()) << "placed once";
  StartVideoWindowPlacement();
  EXPECT_EQ(cfg_video_screen_set.load(), 0);
  cfg_video_screen_set.store(5);
  UpdatingGUICallback(MainFrame);
  EXPECT_TRUE(placed()) << "the next start places it again";
  for (int pass = 0; pass < 4; ++pass) UpdatingGUICallback(MainFrame);
  EXPECT_EQ(cfg_video_screen_set.load(), -1);
}

// For every pass of two rounds: which work was done, by tick number.
TEST_F(DisplayTickScreen, WorkIsSpreadOverTheTenTickNumbers) {
  SwapInDeck(0);
  CSoundSource& deckB = SwapInDeck(1);
  CQZSoundDisplay* waveform[2] = {SoundDisplay(0), SoundDisplay(1)};
  ASSERT_TRUE(waveform[0] && waveform[1]);

  for (int round = 0; round < 2; ++round) {
    deckB.playing.store(round);  // the second round with deck B playing
    for (int pass = 0; pass < 10; ++pass) {
      for (int d = 0; d < 2; ++d) {
        SetText("deck_bpm", d, "-");
        SetText("deck_elapsed", d, "-");
        waveform[d]->waveformData.speedScale = -1.0;
      }
      SetText("time", -1, "-");
      const int n = Pass();
      SCOPED_TRACE(testing::Message() << "round " << round << " tick " << n);
      for (int d = 0; d < 2; ++d) {
        EXPECT_EQ(Text("deck_bpm", d) != "-", n % 5 == d) << "tempo label of deck " << d;
        EXPECT_EQ(Text("deck_elapsed", d) != "-", n % 2 == d) << "time label of deck " << d;
        const bool playing = d == 1 && round == 1;
        EXPECT_EQ(waveform[d]->waveformData.speedScale != -1.0, playing || n % 2 == d)
            << "waveform of deck " << d;
      }
      EXPECT_EQ(Text("time", -1) != "-", n == 6) << "clock";
    }
  }
  EXPECT_EQ(Text("deck_bpm", 0), "BPM  0.00");
}

TEST_F(DisplayTickScreen, HeldButtonsClearOnTheThirdTenthTick) {
  cuePointTimer[0][3] = 0;   // held since this moment
  loopTimer[1][2] = 0;
  cuePointTimer[1][0] = -1;  // not held
  std::vector<int> seen;
  for (int round = 0; round < 3; ++round) {
    PassThroughTick(6);
    seen.push_back(cuePointTimer[0][3]);
    EXPECT_EQ(loopTimer[1][2], cuePointTimer[0][3]);
  }
  EXPECT_EQ(seen, (std::vector<int>{1, 2, -1}));
  EXPECT_EQ(cuePointTimer[1][0], -1);
}

TEST_F(DisplayTickScreen, ASlowPitchReturnMovesTenPositionsEveryTenthTick) {
  CQZSlider* pitch[2] = {Control<CQZSlider>("deck_pitch", 0), Control<CQZSlider>("deck_pitch", 1)};
  ASSERT_TRUE(pitch[0] && pitch[1]);
  pitch[0]->SetPos(200, 0);
  pitch[1]->SetPos(-155, 0);
  slow_reset_pitch[0] = slow_reset_pitch[1] = 1;
  int steps = 0;
  for (int pass = 0; pass < 150; ++pass) {
    const int before[2] = {pitch[0]->GetPos(), pitch[1]->GetPos()};
    const int n = Pass();
    if (n == 2) ++steps;
    EXPECT_EQ(before[0] - pitch[0]->GetPos(), n == 2 ? 10 : 0) << "pass " << pass;
    EXPECT_EQ(pitch[1]->GetPos() - before[1], n == 2 ? 10 : 0) << "pass " << pass;
  }
  ASSERT_EQ(steps, 15);
  EXPECT_EQ(pitch[0]->GetPos(), 50);
  EXPECT_EQ(pitch[1]->GetPos(), -5);
}

TEST_F(DisplayTickScreen, FastSearchJumpsGrowByATenthUpTo120Seconds) {
  std::vector<int> jumps;
  int s = 0;
  for (int pass = 0; pass < 40; ++pass) {
    jumps.push_back(FastSearchJumpFrames(s) / 44100);
    s = FastSearchNextCount(s);
  }
  const std::vector<int> start = {1, 1,  2,  3,  4,  5,  6,  7,  8,  9,  10, 11, 12, 13, 14,
                                  15, 16, 17, 18, 19, 20, 22, 24, 26, 28, 30, 33, 36, 39, 42,
                                  46, 50, 55, 60, 66, 72, 79, 86, 94, 103};
  EXPECT_EQ(jumps, start);
  for (int pass = 0; pass < 1000000; ++pass) s = FastSearchNextCount(s);
  EXPECT_GT(s, 0) << "the count never overflows";
  EXPECT_EQ(FastSearchJumpFrames(s), 120 * 44100);
  EXPECT_EQ(FastSearchNextCount(s), s) << "the count no longer grows";
}

TEST_F(DisplayTickScreen, AHeldFastSearchMovesTheDeckAndStopsAtItsEnds) {
  CSoundSource& deck = SwapInDeck(0);
  Load(deck, WriteTone("search.wav", 12.0, 440.0), "A", "T");
  RunDiskStep(deck);
  ASSERT_EQ(deck.IsLoaded(), 1);
  const int length = deck.GetLength();
  std::vector<int> seconds;
  searchRightDeck[0] = 0;
  for (int pass = 0; pass < 7; ++pass) {
    Pass();
    RunDiskStep(deck);  // carries out the seek
    seconds.push_back(static_cast<int>(std::lround(deck.GetCurrentPos() / 44100.0)));
  }
  EXPECT_EQ(seconds, (std::vector<int>{1, 2, 4, 7, 11, 12, 12}));
  EXPECT_EQ(deck.GetPosition(), length - 1) << "the last frame";

  // Pressing the other direction turns the search around; it stops at the start.
  searchRightDeck[0] = -1;
  searchLeftDeck[0] = 0;
  seconds.clear();
  for (int pass = 0; pass < 7; ++pass) {
    Pass();
    RunDiskStep(deck);
    seconds.push_back(static_cast<int>(std::lround(deck.GetCurrentPos() / 44100.0)));
  }
  EXPECT_EQ(seconds, (std::vector<int>{11, 10, 8, 5, 1, 0, 0}));
}

TEST_F(DisplayTickScreen, BackgroundSignalsAreShownAndCleared) {
  SetBackgroundProcessingMessage("Analyzing song.mp3 [ 3 ]");
  ASSERT_EQ(theBackgroundProcessingMessageSignal.load(), 1);
  Pass();
  EXPECT_EQ(Text("status_background_processing", -1), "Analyzing song.mp3 [ 3 ]");
  EXPECT_EQ(theBackgroundProcessingMessageSignal.load(), 0);
  SetBackgroundProcessingMessage("");

  // The recorder's disk-full signal: the button goes off even with no recording running,
  // and the user is told once, after the pass has returned.
  CQZButton* recording = Control<CQZButton>("recording", -1);
  ASSERT_NE(recording, nullptr);
  recording->SetSwitched(1, 0);
  diskRecWriteErrorSignal.store(1);
  Pass();
  EXPECT_EQ(MessagesSaying("txt_not_enough_disk_space_rec"), 0) << "not from inside the pass";
  Pass();
  EXPECT_EQ(recording->GetSwitched(), 0);
  EXPECT_EQ(diskRecWriteErrorSignal.load(), 0);
  EXPECT_TRUE(kova::test::PumpUntil(
      [&] { return MessagesSaying("txt_not_enough_disk_space_rec") > 0; }, 30000));
  wxTheApp->ProcessPendingEvents();  // a second message would be queued behind the first
  EXPECT_EQ(MessagesSaying("txt_not_enough_disk_space_rec"), 1);
}

TEST_F(DisplayTickScreen, AnEventOfARequestAlreadyAnsweredRunsNoSecondPass) {
  // The request's event came, and a copy of it asked again while it seemed lost.
  moreUpdateGUI_MessageAlreadySignaled.store(1);
  const int before = internal_afis_counter;
  AnswerDisplayRequest(MainFrame);
  EXPECT_EQ(internal_afis_counter, (before + 1) % 10);
  EXPECT_EQ(moreUpdateGUI_MessageAlreadySignaled.load(), 0);
  AnswerDisplayRequest(MainFrame);
  EXPECT_EQ(internal_afis_counter, (before + 1) % 10) << "one pass for one request";
}

// ---- The deck display update

TEST_F(DisplayTickScreen, EachDeckEventIsAnsweredInTheDeckControls) {
  CSoundSource& deck = SwapInDeck(0);
  CQZSoundDisplay* waveform = SoundDisplay(0);
  CQZSlider* position = Control<CQZSlider>("deck_pos", 0);
  ASSERT_TRUE(waveform && position);

  Load(deck, WriteTone("one.wav", 3.0, 440.0), "Artist One", "Title One");
  Pass();
  EXPECT_EQ(waveform->GetCaption(), GetTextByName("txt_loading2"));
  EXPECT_EQ(deck.eventWord.load(), 0);
  RunDiskStep(deck);
  ASSERT_EQ(deck.eventWord.load(), kDeckEventLoaded);
  Pass();
  EXPECT_EQ(Text("deck_songname", 0), "Artist One - Title One");
  EXPECT_EQ(Text("deck_artistname", 0), "Artist One");
  EXPECT_EQ(Text("deck_titlename", 0), "Title One");
  EXPECT_EQ(position->GetMax(), deck.GetLength() / 100);
  EXPECT_EQ(deck.eventWord.load(), 0);

  const struct {
    int event;
    wxString message;
  } messages[] = {
      {kDeckEventBlockDecoded,
       SubstituteLanguageValue(GetTextByName("txt_loading_progress_ram"),
                               deck.GetLoadingProgressPercent())},
      {kDeckEventAnalysisStarted, GetTextByName("txt_analyzing")},
      {kDeckEventAnalysisDone, ""},
  };
  for (const auto& row : messages) {
    waveform->UpdateString("-");
    deck.eventWord.store(row.event);
    Pass();
    EXPECT_EQ(waveform->GetCaption(), row.message) << row.event;
  }
  EXPECT_EQ(Text("deck_songname", 0), "Artist One - Title One") << "answered once only";

  // A garbage file with a music extension: the labels say so, no dialog.
  const std::string garbage = tmp_.file("noise.mp3");
  std::ofstream(garbage) << "this is not an mp3 file at all";
  Load(deck, garbage, "X", "Y");
  Pass();
  RunDiskStep(deck);
  ASSERT_EQ(deck.eventWord.load(), kDeckEventLoadFailed);
  Pass();
  EXPECT_EQ(Text("deck_songname", 0), GetTextByName("txt_file_not_loaded"));
  EXPECT_EQ(Text("deck_titlename", 0), GetTextByName("txt_file_not_loaded"));
  EXPECT_EQ(Text("deck_artistname", 0), "");
  EXPECT_EQ(waveform->GetCaption(), "");
  EXPECT_TRUE(hooks_.MessageBoxCalls().empty());
}

TEST_F(DisplayTickScreen, ALoadEventOverwrittenBeforeAPassIsStillAnsweredOnce) {
  CSoundSource& deck = SwapInDeck(0);
  for (int event : {kDeckEventBlockDecoded, kDeckEventAnalysisStarted, kDeckEventAnalysisDone}) {
    SCOPED_TRACE(event);
    const std::string name = "track" + std::to_string(event);
    Load(deck, WriteTone(name + ".wav", 2.0, 440.0), "Artist", name.c_str());
    deck.TakeEventWord();  // no pass saw the request either
    RunDiskStep(deck);
    ASSERT_EQ(deck.eventWord.load(), kDeckEventLoaded);
    deck.eventWord.store(event);  // the later event overwrites the load
    Pass();
    EXPECT_EQ(Text("deck_songname", 0), "Artist - " + name);
    EXPECT_EQ(Control<CQZSlider>("deck_pos", 0)->GetMax(), deck.GetLength() / 100);

    SetText("deck_songname", 0, "-");
    deck.eventWord.store(event);
    Pass();
    EXPECT_EQ(Text("deck_songname", 0), "-") << "the load is answered once";
  }
}

TEST_F(DisplayTickScreen, TimeLabelsShowElapsedAndRemainingTime) {
  CSoundSource& deck = SwapInDeck(0);
  Load(deck, WriteTone("time.wav", 3.0, 440.0), "A", "T");
  RunDiskStep(deck);
  deck.SetPosition(44100 * 1.25 + 0.5);  // the shown position is the played one less half a frame
  RunDiskStep(deck);
  ASSERT_EQ(deck.GetCurrentPos(), 55125);
  const struct {
    int swapped;
    int short_form;
    const char* elapsed;
    const char* remained;
  } rows[] = {
      {0, 0, "Elapsed  00:01.25", "-Left  00:01.75"},
      {1, 0, "-Left  00:01.75", "Elapsed  00:01.25"},
      {0, 1, "00:01.2", "-00:01.7"},
  };
  const int savedSwap = cfg_elapsed_time_displays_remain;
  const int savedShort = dontUseLabelsOnTimePitch;
  for (const auto& row : rows) {
    cfg_elapsed_time_displays_remain = row.swapped;
    dontUseLabelsOnTimePitch = row.short_form;
    PassThroughTick(0);
    EXPECT_EQ(Text("deck_elapsed", 0), row.elapsed);
    EXPECT_EQ(Text("deck_remained", 0), row.remained);
  }
  cfg_elapsed_time_displays_remain = savedSwap;
  dontUseLabelsOnTimePitch = savedShort;
}

TEST_F(DisplayTickScreen, RememberedGainAndEqualiserSetTheSlidersOnLoad) {
  CSoundSource& deck = SwapInDeck(0);
  const std::string path = WriteTone("eq.wav", 2.0, 440.0);
  Load(deck, path, "A", "T");
  RunDiskStep(deck);
  Pass();
  deck.SetEqGainValues(-30.0f, 6.0f, 0.0f, -5.0f);  // the DJ's, stored with the song
  SetSetting("UseAutoGain", 1);
  SetSetting("RememberSongEq", 1);
  deck.eventWord.store(kDeckEventLoaded);
  Pass();
  EXPECT_EQ(Control<CQZSlider>("deck_gain", 0)->GetPos(), -50) << "-5 dB as the DJ set it";
  EXPECT_EQ(Control<CQZSlider>("deck_eq_low", 0)->GetPos(), -100);
  EXPECT_EQ(Control<CQZSlider>("deck_eq_mid", 0)->GetPos(), 60);
  EXPECT_EQ(Control<CQZSlider>("deck_eq_high", 0)->GetPos(), 0);
}

// The two gains a song's record holds, the measured one (3.6 dB here) and the one the DJ
// set, each come back as the settings ask, in dB as the slider shows it: a song the DJ
// never touched loads at 0 dB without automatic gain and at its measured gain with it.
TEST_F(DisplayTickScreen, AMeasuredGainAndTheDjsGainComeBackEachAtItsOwnLevel) {
  CSoundSource& deck = SwapInDeck(0);
  const struct {
    const char* name;
    int autoGain;
    int rememberEq;
    bool measured;
    float dj;  // -1000: the DJ set none
    int loaded;
    int analysed;  // once the analysis of the song has finished
  } rows[] = {
      {"untouched, defaults", 0, 1, true, -1000.0f, 0, 0},
      {"untouched, automatic gain", 1, 1, true, -1000.0f, 36, 36},
      {"untouched, automatic gain alone", 1, 0, true, -1000.0f, 36, 36},
      {"the DJ's gain", 0, 1, true, -5.0f, -50, -50},
      {"the DJ's gain over automatic gain", 1, 0, true, 2.5f, 25, 25},
      {"nothing remembered", 0, 0, true, 2.5f, 55, 55},
      {"not measured yet", 1, 0, false, -1000.0f, 55, 55},
  };
  int n = 0;
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    const std::string name = "song" + std::to_string(n++) + ".wav";
    const std::string path = WriteTone(name, 2.0, 440.0);
    TQZDatabaseItem record;
    record.name = wxString::FromUTF8(name.c_str()).ToStdWstring();
    record.pgain = 3.6f;
    record.pgain_present = row.measured ? 1 : 0;
    ASSERT_EQ(AddOrUpdateSongInDatabase(record), 1);
    SetSetting("UseAutoGain", 0);
    SetSetting("RememberSongEq", 0);
    Load(deck, path, "A", "T");
    RunDiskStep(deck);
    Pass();
    if (row.dj > -100.0f) deck.SetEqGainValues(-1000.0f, -1000.0f, -1000.0f, row.dj);
    // The gain the last song left on the slider.
    CQZSlider* gain = Control<CQZSlider>("deck_gain", 0);
    gain->SetPos(55, 0);
    SetSetting("UseAutoGain", row.autoGain);
    SetSetting("RememberSongEq", row.rememberEq);
    deck.eventWord.store(kDeckEventLoaded);
    Pass();
    EXPECT_EQ(gain->GetPos(), row.loaded);
    EXPECT_NEAR(mixer->GetChannelGain(0), row.loaded / 10.0f, 0.1f) << "the channel's gain";
    deck.eventWord.store(kDeckEventAnalysisDone);
    Pass();
    EXPECT_EQ(gain->GetPos(), row.analysed);
  }
}

}  // namespace
