// The deck handlers in the started application: the real main window with the default skin,
// the test audio device with every bus on its first pair, presses sent to the placed
// controls and the questions answered by scripted hooks. Audio checks read the device's
// captured output.
#include <gtest/gtest.h>
#include <unistd.h>
#include <wx/arrstr.h>
#include <wx/filename.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "app/MainFunctions.h"
#include "app/QZHandlers.h"
#include "app/QZSkins.h"
#include "common/QZActions.h"
#include "common/QZLanguages.h"
#include "dsp/CLiveInputSource.h"
#include "dsp/QZDataBase.h"
#include "dsp/QZMixerChannel.h"
#include "dsp/QZSamplerPlayer.h"
#include "dsp/QZSoundCore.h"
#include "fixtures/ScriptedUiHooks.h"
#include "fixtures/Signals.h"
#include "fixtures/SkinnedWindows.h"
#include "fixtures/StartedProgramFixture.h"
#include "fixtures/TempDir.h"
#include "gui/QZAbstractList.h"
#include "gui/QZAppServices.h"
#include "gui/QZBrowsingSystem.h"
#include "gui/QZButton.h"
#include "gui/QZDragAndDrop.h"
#include "gui/QZDropDownList.h"
#include "gui/QZGuiCore.h"
#include "gui/QZSamplerGui.h"
#include "gui/QZSlider.h"
#include "gui/QZStaticText.h"
#include "platform/AudioDevicesTest.h"
#include "platform/UiHooks.h"

namespace {

using kova::test::Caption;
using kova::platform::TestAudioDevices;
using kova::test::Signal;

// Frames in one second of sound. Tests give times as parts of it, so kSecond / 4 is 11025 frames.
constexpr int kSecond = 44100;
// Frames in one period of the device. Render asks for whole periods, and checks on where a loop
// begins or ends allow one period of difference.
constexpr int kPeriod = 512;

wxString W(const std::string& s) { return wxString::FromUTF8(s.c_str()); }

class DeckScreen : public kova::test::StartedProgramFixture {
 protected:
  void SetUpTheProgram() override {
    // This comes before the program starts and fills device_, the id under which Render later
    // finds the captured output.
    devices_ = kova::test::PrepareApplicationStart(&device_);
    ASSERT_TRUE(RunApplicationStart());
    ASSERT_NE(MainFrame, nullptr);
    ASSERT_NE(decks[0], nullptr);
    // Counted after the start, so that a box shown while starting up is not blamed on a test.
    // NewMessages skips this many calls.
    baseMessages_ = hooks_.MessageBoxCalls().size();
  }
  void TearDown() override {
    // The strips stand on a panel of the running program, so they go before the base class takes
    // the program down.
    for (CSamplerGui*& strip : strips_) delete strip;
    StartedProgramFixtureWith::TearDown();
  }

  // A missing control is recorded as a failure but does not stop the test: null still comes back,
  // and callers that must go on have to check it.
  template <typename T>
  static T* Control(const char* action, int deck) {
    auto* control = kova::test::Control<T>(action, deck);
    EXPECT_NE(control, nullptr) << action << " of deck " << deck;
    return control;
  }
  // A left click on a placed control, as the mouse gives it.
  static void Press(const char* action, int deck) {
    if (auto* c = Control<QZCustomControl>(action, deck)) {
      // The fifth argument is the mouse button: 1 here for the left one, while the right-press
      // test passes 3 in the same place. Press and Release must agree on it to make one click.
      c->EmulateAction(kQZInputPress, 0, 3, 3, 1, -1, 0, -1, -1, -1, L' ', deck);
    }
  }
  static void Release(const char* action, int deck) {
    if (auto* c = Control<QZCustomControl>(action, deck)) {
      c->EmulateAction(kQZInputRelease, 0, 3, 3, 1, -1, 0, -1, -1, -1, L' ', deck);
    }
  }
  static void Click(const char* action, int deck) {
    Press(action, deck);
    Release(action, deck);
  }
  static bool Lit(const char* action, int deck) {
    auto* b = Control<CQZButton>(action, deck);
    // A missing button reads as unlit. Control has already recorded the failure by then, so an
    // EXPECT_FALSE on it cannot hide the absence.
    return b && b->GetSwitched() != 0;
  }

  std::string WriteSignal(const std::string& name, const Signal& s) {
    const std::string path = dir_.file(name);
    // A failed write is recorded but the path is still returned, so the load that follows fails as
    // well.
    EXPECT_TRUE(kova::test::WriteWav(path, s));
    return path;
  }
  // Files dropped on a deck's drop zone, as the toolkit delivers them.
  static void DropFiles(int deck, const std::vector<std::string>& paths) {
    auto* zone = Control<QZCustomControl>("dz_deck", deck);
    // The assertions in this helper leave the helper, not the test. A test then fails further on,
    // when no load answer comes.
    ASSERT_NE(zone, nullptr);
    auto* target = zone->GetQZDropTarget();
    ASSERT_NE(target, nullptr);
    ASSERT_NE(target->fileCallback, nullptr);
    wxArrayString names;
    for (const std::string& p : paths) names.Add(W(p));
    // Calls the drop target's own callback directly, so the deck handler runs on the test's thread
    // and has returned before DropFiles does.
    target->fileCallback(names, target->context, target->id);
  }
  // Waits for the deck's own disk thread to answer the posted request (bounded; the test
  // then fails on what it finds, never on how long it took).
  static int WaitForLoadAnswer(CSoundSource* d) {
    // A request ends in one of these three answers. Other bits may stand in the word beside them,
    // which is why most callers mask the result.
    constexpr int kAnswers = kDeckEventLoaded | kDeckEventLoadFailed | kDeckEventNotLoaded;
    int events = 0;
    // Polling just reads the word, so bits that arrive before the answer stay in place and are
    // part of the value returned.
    if (!kova::test::PollUntil([&] { return ((events = d->eventWord.load()) & kAnswers) != 0; },
                               std::chrono::seconds(60))) {
      // Zero holds none of the answer bits, so a timeout fails whichever answer the caller
      // compares with.
      return 0;
    }
    // Taken once the answer is seen, so that the next wait does not mistake this load's answer for
    // its own.
    d->TakeEventWord();
    return events;
  }
  // The sampler strips, when start-up has not made them.
  void MakeSamplerStrips() {
    wxWindow* panel = QZBaseWindow::Groups[0] ? QZBaseWindow::Groups[0]->GetPanel(5) : nullptr;
    ASSERT_NE(panel, nullptr);
    // The constructor must raise TotalSamplers, or this loop would not end. With one strip already
    // there it makes two, and just those two go into strips_ to be deleted in TearDown.
    while (CSamplerGui::TotalSamplers < 3) {
      strips_.push_back(new CSamplerGui(panel, 10, 10, 111, 200, 0));
    }
    ASSERT_NE(CSamplerGui::Samplers[2], nullptr);
  }
  // A left press on a static text (its handler takes presses).
  static void TextPressOn(const char* action, int deck) { Press(action, deck); }
  // A loaded deck is not yet an analysed one. Tests that measure loops in beats wait here too, and
  // false after a minute means the analysis did not finish.
  static bool WaitForAnalysis(CSoundSource* d) {
    return kova::test::PollUntil([d] { return d->IsAnalysisDone() != 0; },
                                 std::chrono::seconds(60));
  }
  // A seek that the deck's disk thread carries out (waited for, bounded).
  static void Seek(CSoundSource* d, double frames) {
    d->SetPosition(frames);
    // An exact comparison is enough because the tests seek to whole frames, which a double holds
    // without rounding.
    kova::test::PollUntil([&] { return d->GetPosition() == frames; }, std::chrono::seconds(60));
    ASSERT_EQ(d->GetPosition(), frames);
  }
  void Load(int deck, const std::string& path) {
    DropFiles(deck, {path});
    // Waiting for the answer here lets the caller use the track at once. A failure ends Load but
    // not the calling test.
    ASSERT_EQ(WaitForLoadAnswer(decks[deck]) & kDeckEventLoaded, kDeckEventLoaded) << path;
  }
  // Runs periods of the device and answers their output (stereo).
  Signal Render(int frames) {
    // Earlier output is dropped first, so the answer holds just the periods run by this call. Many
    // tests call Render merely to move the deck on and ignore what it returns.
    devices_->ClearCapturedOutput(device_);
    // Rounded up to whole periods: for 11025 frames, (11025 + 511) / 512 gives 22 periods, which
    // is 11264 frames.
    devices_->Pump((frames + kPeriod - 1) / kPeriod);
    Signal s;
    s.samples = devices_->CapturedOutput(device_);
    return s;
  }
  std::vector<kova::test::ScriptedUiHooks::MessageBoxCall> NewMessages() const {
    // Kept in a local so that both iterators below belong to the same list.
    auto calls = hooks_.MessageBoxCalls();
    return {calls.begin() + static_cast<long>(baseMessages_), calls.end()};
  }
  void SetCrossfader(int position) {
    // The crossfader belongs to no deck, hence -1.
    if (auto* crossfader = Control<CQZSlider>("crossfader", -1)) crossfader->SetPos(position, 0);
  }

  kova::test::TempDir dir_;
  TestAudioDevices* devices_ = nullptr;
  kova::platform::AudioDeviceId device_{};
  size_t baseMessages_ = 0;
  // Holds just the strips made by MakeSamplerStrips, which the fixture owns. Strips made by the
  // program are not listed.
  std::vector<CSamplerGui*> strips_;
};

TEST_F(DeckScreen, AToneDroppedOnDeckAPlaysAndASecondClickFadesItOut) {
  const std::string tone = WriteSignal("tone441.wav", kova::test::MakeSine(441.0, 8.0, 0.5));
  DropFiles(0, {tone});
  // Read before waiting for the disk thread: the drop handler itself puts up the loading text and
  // empties the artist.
  EXPECT_EQ(Caption("deck_songname", 0), GetTextByName("txt_loading1"));
  EXPECT_EQ(Caption("deck_titlename", 0), GetTextByName("txt_loading1"));
  EXPECT_EQ(Caption("deck_artistname", 0), "");
  ASSERT_EQ(WaitForLoadAnswer(decks[0]) & kDeckEventLoaded, kDeckEventLoaded);

  EXPECT_LT(kova::test::Rms(Render(kSecond / 4)), 1e-4) << "paused";
  Click("deck_play_pause", 0);
  EXPECT_EQ(decks[0]->playing.load(), 1);
  const Signal playing = Render(kSecond);
  // 441 Hz is exactly 100 frames a cycle at 44100. The search is held to 300 to 600 Hz around it.
  EXPECT_NEAR(kova::test::DominantFrequency(playing, 300, 600), 441.0, 1.0);
  EXPECT_GT(kova::test::Rms(playing, 0), 0.05);

  Click("deck_play_pause", 0);
  // The state changes with the click while the sound still fades, so the next quarter second is
  // run and thrown away before silence is measured.
  EXPECT_EQ(decks[0]->playing.load(), 0);
  Render(kSecond / 4);  // the fade
  EXPECT_LT(kova::test::Rms(Render(kSecond / 2)), 1e-4);
  EXPECT_TRUE(NewMessages().empty());
}

TEST_F(DeckScreen, AGarbageFileWithAMusicExtensionFailsWithoutADialog) {
  const std::string garbage = dir_.file("noise.mp3");
  {
    std::ofstream out(garbage, std::ios::binary);
    // Plain text under a music extension: the name passes for a song, and it is the reading that
    // has to fail.
    for (int i = 0; i < 5000; ++i) out << "this is not music " << i;
  }
  DropFiles(0, {garbage});
  EXPECT_EQ(WaitForLoadAnswer(decks[0]) & kDeckEventLoadFailed, kDeckEventLoadFailed);
  EXPECT_EQ(decks[0]->IsLoaded(), 0);
  EXPECT_TRUE(NewMessages().empty());
}

TEST_F(DeckScreen, OnlyTheFirstExistingDroppedFileIsLoaded) {
  const std::string tone = WriteSignal("third.wav", kova::test::MakeSine(441.0, 1.0));
  // The first name was never written and the second is a folder, so both are passed over and the
  // third is loaded.
  DropFiles(1, {dir_.file("first.wav"), dir_.path(), tone});
  ASSERT_EQ(WaitForLoadAnswer(decks[1]) & kDeckEventLoaded, kDeckEventLoaded);
  EXPECT_EQ(decks[1]->GetFileName(), W(tone));
}

TEST_F(DeckScreen, LoopButtonsOfOneAndTwoBeatsOnA120BpmClickTrack) {
  // At 120 BPM a beat is 22050 frames, the length the loop checks below are built on.
  Load(0, WriteSignal("clicks.wav", kova::test::MakeClickTrack(120.0, 20.0)));
  ASSERT_TRUE(WaitForAnalysis(decks[0]));  // the beat the loops are measured in
  Click("deck_play_pause", 0);
  Render(kSecond);
  Click("deck_loop_1", 0);
  ASSERT_EQ(decks[0]->loopActive.load(), 1);
  // Loop lengths count 64 to a beat: half a beat is 32, two beats are 128 and eight are 512.
  EXPECT_EQ(decks[0]->GetLoopSizeIn64Divisions(), 64);
  const int beat = decks[0]->GetCurrentLoopSize();
  // The beat comes from the analysis, so it may be off by 220 frames, about 5 ms.
  EXPECT_NEAR(beat, kSecond / 2, kSecond / 200) << "one beat at 120 BPM";
  EXPECT_TRUE(Lit("deck_loop_1", 0));
  EXPECT_FALSE(Lit("deck_loop_2", 0));
  const int start = decks[0]->GetActiveLoopStart();
  // Twelve steps of 11264 frames are about six beats, so the position has to wrap several times to
  // stay within the bounds.
  for (int i = 0; i < 12; ++i) {
    Render(kSecond / 4);
    const double p = decks[0]->GetPosition();
    EXPECT_GE(p, start - 1.0);
    EXPECT_LE(p, start + beat + 1.0);
  }

  Click("deck_loop_2", 0);
  // The longer loop takes over at the end of the current repeat; the display update then
  // lights the buttons again.
  Render(kSecond);
  UpdateLoopButtonsState(0);
  EXPECT_EQ(decks[0]->GetLoopSizeIn64Divisions(), 128);
  // Two frames are allowed because beat is a whole number, and doubling it doubles its rounding.
  EXPECT_NEAR(decks[0]->GetCurrentLoopSize(), 2 * beat, 2);
  EXPECT_EQ(decks[0]->GetActiveLoopStart(), start) << "the same start";
  EXPECT_TRUE(Lit("deck_loop_2", 0));
  EXPECT_FALSE(Lit("deck_loop_1", 0));
  for (int i = 0; i < 8; ++i) {
    Render(kSecond / 4);
    const double p = decks[0]->GetPosition();
    EXPECT_GE(p, start - 1.0);
    EXPECT_LE(p, start + 2 * beat + 2.0);
  }
  // Pressed again while the 2-beat loop runs, it leaves the loop.
  Click("deck_loop_2", 0);
  // Two and a half seconds are longer than the 2-beat loop's one second, so its end is passed
  // wherever in the repeat the press fell.
  Render(kSecond * 5 / 2);
  UpdateLoopButtonsState(0);
  EXPECT_EQ(decks[0]->loopActive.load(), 0);
  EXPECT_FALSE(Lit("deck_loop_2", 0));
}

TEST_F(DeckScreen, HeldCueAndSavedLoopButtonsClearOnTheThirdPass) {
  Load(0, WriteSignal("clicks.wav", kova::test::MakeClickTrack(120.0, 20.0)));
  Seek(decks[0], 4 * kSecond);
  Press("deck_cuepos_3", 0);  // stores: the slot is empty
  // Buttons are numbered from 1 and slots from 0, so deck_cuepos_3 stores into slot 2. The value
  // is 176400 frames.
  EXPECT_EQ(decks[0]->GetCuePos(2), 4 * kSecond);
  // Two passes while held and one after the release make three in all, yet the cue must stay:
  // passes after the release do not count.
  for (int pass = 0; pass < 2; ++pass) AdvanceCueAndLoopHoldTimers();
  Release("deck_cuepos_3", 0);
  AdvanceCueAndLoopHoldTimers();
  EXPECT_EQ(decks[0]->GetCuePos(2), 4 * kSecond) << "released before the third pass";

  Press("deck_cuepos_3", 0);  // jumps there
  for (int pass = 0; pass < 3; ++pass) AdvanceCueAndLoopHoldTimers();
  Release("deck_cuepos_3", 0);
  // A cleared slot reads as 0, which is why the cue was stored well away from the start of the
  // track.
  EXPECT_EQ(decks[0]->GetCuePos(2), 0) << "held through the third pass";

  Click("deck_play_pause", 0);
  Render(kSecond / 2);
  Click("deck_loop_2", 0);
  ASSERT_EQ(decks[0]->loopActive.load(), 1);
  // deck_loop1 is the first saved-loop slot, not deck_loop_1, which starts a loop of one beat. The
  // loop has to be running already for there to be something to save.
  Press("deck_loop1", 0);  // saves the running loop
  int from = 0, to = 0;
  // The return value says whether the slot is filled. The bounds come back through from and to,
  // which this test does not compare.
  ASSERT_EQ(decks[0]->GetLoopSlot(0, from, to), 1);
  for (int pass = 0; pass < 3; ++pass) AdvanceCueAndLoopHoldTimers();
  Release("deck_loop1", 0);
  EXPECT_EQ(decks[0]->GetLoopSlot(0, from, to), 0);
}

TEST_F(DeckScreen, AHalfBeatLoopSentToSampler3FillsOneBeat) {
  MakeSamplerStrips();
  Load(0, WriteSignal("clicks.wav", kova::test::MakeClickTrack(120.0, 20.0)));
  ASSERT_TRUE(WaitForAnalysis(decks[0]));
  Click("deck_play_pause", 0);
  Render(kSecond);
  Click("deck_loop_half", 0);
  ASSERT_EQ(decks[0]->GetLoopSizeIn64Divisions(), 32);
  const int loopFrames = decks[0]->GetCurrentLoopSize();
  // Half a beat at 120 BPM is 11025 frames, give or take 110.
  ASSERT_NEAR(loopFrames, kSecond / 4, kSecond / 400);

  auto* sendTo = Control<CQZDropDownList>("dropdown_send_loop_to", 0);
  ASSERT_NE(sendTo, nullptr);
  // Entry 3 stands for Sampler[2], since entry 0 is the resting entry the list returns to. Going
  // back to it lets the same sampler be chosen again later.
  sendTo->SetSelected(3, 1);
  EXPECT_EQ(sendTo->GetSelected(), 0) << "back to its first entry";
  CSamplerPlayer* slot = Sampler[2];
  ASSERT_NE(slot, nullptr);
  ASSERT_TRUE(slot->IsLoaded());
  // A loop shorter than a beat is repeated until it fills one: 11025 frames become 22050, counted
  // as one beat.
  EXPECT_EQ(slot->GetLength(), 2 * loopFrames);
  EXPECT_EQ(CSamplerGui::Samplers[2]->GetVolume(), 102);
  EXPECT_EQ(slot->GetTotalBeats(), 1);
  EXPECT_EQ(slot->GetLooping(), 1);
  EXPECT_EQ(slot->GetAutoSync(), 1);

  // Played at its own speed, the sample is the loop's frames twice over.
  std::vector<short> loop(2 * static_cast<size_t>(loopFrames));
  // The loop's own frames are read from the deck as interleaved stereo, two shorts a frame, to
  // compare with what the sampler plays.
  decks[0]->GetAudioDataShort(loop.data(), decks[0]->GetActiveLoopStart(), loopFrames);
  // With auto sync on, the sampler could change the speed, and the comparison frame by frame would
  // no longer hold.
  slot->SetAutoSync(0);
  slot->SetPlaying(1);
  // Two channels for twice the loop's frames, hence four values for each frame of the loop.
  std::vector<float> played(4 * static_cast<size_t>(loopFrames));
  slot->GetSamples(played.data(), 2 * loopFrames);
  slot->SetPlaying(0);
  // The player reads one frame ahead of its count and starts the loop again at frame 0.
  double worst = 0.0, energy = 0.0;
  for (int i = 0; i < 2 * loopFrames; ++i) {
    // For a loop of 11025 frames, i = 11023 expects frame 11024 and i = 11024 expects frame 0,
    // where the second copy begins.
    const int frame = (i + 1) % loopFrames;
    for (int c = 0; c < 2; ++c) {
      // Shorts are scaled to the sampler's floats, full scale being 1.0.
      const double expected = loop[2 * frame + c] / 32768.0;
      worst = std::max(worst, std::fabs(played[2 * i + c] - expected));
      energy += expected * expected;
    }
  }
  // Without this check a silent loop played as silence would pass the comparison below.
  EXPECT_GT(energy, 1.0) << "the loop holds a click";
  EXPECT_LT(worst, 1e-3);

  // Without a loop nothing is sent.
  Click("deck_loop_out", 0);
  // Half a second is about two passes of the half-beat loop, enough for it to have been left.
  Render(kSecond / 2);
  // Emptied first, so that a loaded slot after the next choice could come from nothing but a new
  // send.
  slot->Close();
  sendTo->SetSelected(3, 1);
  EXPECT_FALSE(slot->IsLoaded());
}

// One case: which deck is playing, where the crossfader stands, and whether loading over it must
// ask.
struct SideRow {
  int deck;
  int crossfader;
  bool asks;
};

TEST_F(DeckScreen, LoadingAPlayingDeckInTheMixAsksFirst) {
  const std::string first = WriteSignal("first.wav", kova::test::MakeSine(441.0, 10.0));
  const std::string second = WriteSignal("second.wav", kova::test::MakeSine(550.0, 10.0));
  // The rows stand on both sides of each limit: deck A counts as in the mix at 111 but not at 112,
  // deck B at 17 but not at 16.
  const SideRow rows[] = {{0, 111, true}, {0, 112, false}, {1, 16, false}, {1, 17, true}};
  for (const SideRow& row : rows) {
    SCOPED_TRACE(std::to_string(row.deck) + " at " + std::to_string(row.crossfader));
    CSoundSource* d = decks[row.deck];
    Load(row.deck, first);
    Click("deck_play_pause", row.deck);
    SetCrossfader(row.crossfader);
    // Counted anew for each row, because the calls of earlier rows stay in the list.
    const size_t before = hooks_.MessageBoxCalls().size();
    // Queued even for rows that should ask nothing. Every queued answer in this test is the same
    // "no", so one left over cannot change a later row.
    hooks_.QueueAnswer(wxNO);
    FDeck_LoadFile(W(second), nullptr, row.deck);
    const auto calls = hooks_.MessageBoxCalls();
    ASSERT_EQ(calls.size(), before + (row.asks ? 1 : 0));
    if (row.asks) {
      EXPECT_EQ(calls.back().message, GetTextByName("txt_confirm_load_deck"));
      // The playing track's decoder keeps posting its own block events; only a load must not be asked.
      const int loadEvents = kDeckEventLoadRequested | kDeckEventLoaded | kDeckEventLoadFailed;
      EXPECT_EQ(d->eventWord.load() & loadEvents, 0) << "no: the deck keeps its track";
      EXPECT_EQ(d->GetFileName(), W(first));
      EXPECT_EQ(d->playing.load(), 1);
    } else {
      EXPECT_EQ(WaitForLoadAnswer(d) & kDeckEventLoaded, kDeckEventLoaded);
      EXPECT_EQ(d->GetFileName(), W(second));
    }
    // After the first row the refused load leaves deck A playing at 111. It has to be paused here,
    // or the next row's Load would itself be asked about.
    Click("deck_play_pause", row.deck);
  }
}

TEST_F(DeckScreen, ADeckInItsLastTwoSecondsIsReplacedWithoutAQuestion) {
  const std::string first = WriteSignal("first.wav", kova::test::MakeSine(441.0, 10.0));
  const std::string second = WriteSignal("second.wav", kova::test::MakeSine(550.0, 10.0));
  // At 63 deck A is well inside the mix, so it is the position in the track alone that spares the
  // question.
  SetCrossfader(63);
  Load(0, first);
  Click("deck_play_pause", 0);
  // 88200 frames are two seconds. In the ten-second track this lands on frame 352800.
  Seek(decks[0], decks[0]->GetLength() - 88200);
  FDeck_LoadFile(W(second), nullptr, 0);
  EXPECT_EQ(WaitForLoadAnswer(decks[0]) & kDeckEventLoaded, kDeckEventLoaded);
  EXPECT_TRUE(NewMessages().empty());

}

TEST_F(DeckScreen, LoadingResetsPitchKeyDirectionAndBrakeAndTheMixerOnlyWhenAsked) {
  const std::string tone = WriteSignal("tone.wav", kova::test::MakeSine(441.0, 4.0));
  for (int reset : {0, 1}) {
    SCOPED_TRACE(reset);
    preferences->setValue("ResetDeckAfterLoad", reset, 0, 0);
    // Loaded once before the controls are moved, so that the second load is the one whose resets
    // are checked.
    Load(1, tone);
    Control<CQZSlider>("deck_pitch", 1)->SetPos(-800, 0);
    Control<CQZSlider>("deck_pitch_key", 1)->SetPos(5, 0);
    Control<CQZSlider>("deck_eq_low", 1)->SetPos(-60, 0);
    Control<CQZSlider>("deck_gain", 1)->SetPos(30, 0);
    Click("deck_reverse", 1);
    Click("deck_brake", 1);
    ASSERT_TRUE(Lit("deck_reverse", 1));
    // Set by hand so that the second load has a flag to clear.
    slow_reset_pitch[1] = 1;
    Load(1, tone);
    EXPECT_EQ(Control<CQZSlider>("deck_pitch", 1)->GetPos(), 0);
    EXPECT_EQ(Control<CQZSlider>("deck_pitch_key", 1)->GetPos(), 0);
    // The pitch and key sliders return to 0 in both passes, but the mixer follows the setting: it
    // keeps -60 and 30 with 0, and goes to 0 with 1.
    EXPECT_EQ(Control<CQZSlider>("deck_eq_low", 1)->GetPos(), reset ? 0 : -60);
    EXPECT_EQ(Control<CQZSlider>("deck_gain", 1)->GetPos(), reset ? 0 : 30);
    EXPECT_FALSE(Lit("deck_reverse", 1));
    EXPECT_FALSE(Lit("deck_brake", 1));
    EXPECT_EQ(slow_reset_pitch[1], 0);
    EXPECT_EQ(decks[1]->GetCurrentCueIndex(), 0);
  }
  // Played forward again.
  Click("deck_play_pause", 1);
  Render(kSecond / 2);
  // An unlit button does not prove the direction. Half a second forward from the start passes
  // frame 11025, which a deck still in reverse would not.
  EXPECT_GT(decks[1]->GetPosition(), kSecond / 4);
}

TEST_F(DeckScreen, UnloadingAPlayingDeckInTheMixAsksAndYesEmptiesIt) {
  Load(0, WriteSignal("first.wav", kova::test::MakeSine(441.0, 10.0)));
  Click("deck_play_pause", 0);
  // "No" comes first, so the same track is still loaded and playing when the second click gets its
  // "yes".
  hooks_.QueueAnswer(wxNO);
  Click("deck_unload", 0);
  ASSERT_EQ(NewMessages().size(), 1u);
  EXPECT_EQ(NewMessages()[0].message, GetTextByName("txt_confirm_unload_deck"));
  EXPECT_EQ(decks[0]->IsLoaded(), 1);
  hooks_.QueueAnswer(wxYES);
  Click("deck_unload", 0);
  // Compared whole, not masked: a failure bit beside the answer would make this fail too.
  EXPECT_EQ(WaitForLoadAnswer(decks[0]), kDeckEventNotLoaded) << "emptied, not failed";
  EXPECT_EQ(decks[0]->IsLoaded(), 0);
  // An emptied deck's list element carries -1 as its media type.
  EXPECT_EQ(decks[0]->listElement.mediatype, -1);
  EXPECT_LT(kova::test::Rms(Render(kSecond / 2)), 1e-4);
}

TEST_F(DeckScreen, TheScratchModeButtonWorksOnlyWhilePlaying) {
  Load(0, WriteSignal("first.wav", kova::test::MakeSine(441.0, 10.0)));
  Click("deck_scratch", 0);
  EXPECT_EQ(decks[0]->jogScratchMode.load(), 0) << "a paused deck keeps bending";
  Click("deck_play_pause", 0);
  Click("deck_scratch", 0);
  EXPECT_EQ(decks[0]->jogScratchMode.load(), 1);
  Click("deck_play_pause", 0);
  EXPECT_EQ(decks[0]->jogScratchMode.load(), 0) << "pausing switches back to bending";

}


TEST_F(DeckScreen, KeyLockGoesThroughTheSettingsStore) {
  Load(0, WriteSignal("first.wav", kova::test::MakeSine(441.0, 4.0)));
  // The outer zeros bracket the 1, so the lock is seen going on and off again whatever state the
  // program started in.
  for (int on : {0, 1, 0}) {
    SCOPED_TRACE(on);
    // A click toggles, so it is sent just when the light differs from the wanted state. An unlit
    // button at the start means two clicks in all, a lit one three.
    if (Lit("deck_key_lock", 0) != (on != 0)) Click("deck_key_lock", 0);
    int stored = -1;
    // A return of 1 means the key was found, so the -1 put into stored beforehand cannot pass for
    // a setting.
    ASSERT_EQ(preferences->getValue("KeyLockA", stored), 1);
    EXPECT_EQ(stored, on);
    EXPECT_EQ(decks[0]->GetMasterTempo(), on);
    EXPECT_EQ(Lit("deck_key_lock", 0), on != 0);
    EXPECT_EQ(DeckLiveIn[0]->GetSavedKeyLock(), on) << "the input remembers it";
  }
  // Deck B's setting is its own.
  int b = -1;
  // Read from the store and not assumed, since the test has not set deck B's key lock.
  preferences->getValue("KeyLockB", b);
  EXPECT_EQ(decks[1]->GetMasterTempo(), b);
}

TEST_F(DeckScreen, TheTimeModeSwitchFlipsTheRemainingTimeSetting) {
  // Either value may be set at the start, so the checks are made against it. The two presses go to
  // different texts on different decks and flip the same setting, which ends as it began.
  const int before = cfg_elapsed_time_displays_remain;
  TextPressOn("deck_elapsed", 0);
  EXPECT_EQ(cfg_elapsed_time_displays_remain, before ? 0 : 1);
  int stored = -1;
  preferences->getValue("RemainingTime", stored);
  EXPECT_EQ(stored, cfg_elapsed_time_displays_remain);
  TextPressOn("deck_remained", 1);
  EXPECT_EQ(cfg_elapsed_time_displays_remain, before);
}

TEST_F(DeckScreen, MatchAndSyncSetTheTempoAndShowItOnThePitchSlider) {
  Load(0, WriteSignal("a.wav", kova::test::MakeClickTrack(120.0, 20.0)));
  Load(1, WriteSignal("b.wav", kova::test::MakeClickTrack(126.0, 20.0)));
  ASSERT_TRUE(WaitForAnalysis(decks[0]));
  ASSERT_TRUE(WaitForAnalysis(decks[1]));
  // Both flags are raised, although deck_match is pressed on deck B alone, to show that it clears
  // them for both decks.
  slow_reset_pitch[0] = slow_reset_pitch[1] = 1;
  Click("deck_match", 1);
  EXPECT_EQ(slow_reset_pitch[0], 0);
  EXPECT_EQ(slow_reset_pitch[1], 0);
  const int pitch = decks[1]->GetPitch();
  // Pitch is in hundredths of a percent: from 126 down to 120 BPM is about -476. The 30 allowed is
  // 0.3 percent, for the measured tempos.
  EXPECT_NEAR(pitch, (120.0 / 126.0 - 1.0) * 10000.0, 30.0);
  // The slider runs the opposite way to the pitch, so -476 shows as 476.
  EXPECT_EQ(Control<CQZSlider>("deck_pitch", 1)->GetPos(), -pitch);
  EXPECT_EQ(decks[1]->playing.load(), 0) << "match does not start the deck";

  // Sync to A on deck A is nothing; sync on deck A ties it to deck B whatever the crossfader.
  SetCrossfader(0);
  Click("deck_sync_to_a", 0);
  EXPECT_EQ(decks[0]->GetPitch(), 0);
  Click("deck_sync", 0);
  EXPECT_EQ(decks[0]->GetPitch(), 0) << "deck B runs at 120 BPM now: nothing to change";
  EXPECT_EQ(Control<CQZSlider>("deck_pitch", 0)->GetPos(), 0);
}

TEST_F(DeckScreen, TheAnalogInputReplacesTheDeckInItsChannelAndTimecodeNeedsIt) {
  Load(0, WriteSignal("a.wav", kova::test::MakeSine(441.0, 4.0)));
  Click("deck_timecodein", 0);
  EXPECT_TRUE(Lit("deck_analogin", 0)) << "timecode switches the input on first";
  EXPECT_EQ(DeckLiveIn[0]->GetTimeCodeMode(), 1);
  EXPECT_EQ(decks[0]->timecodeMode.load(), 1);
  // The mixer channel's source is compared after one period has run, once the audio side has had a
  // turn to take up the switch.
  Render(kPeriod);
  EXPECT_EQ(MixerChannelDeck[0]->GetSource(), DeckLiveIn[0]);

  Click("deck_analogin", 0);  // off
  EXPECT_FALSE(Lit("deck_timecodein", 0));
  // Switching the input off takes timecode with it, on both the input and the deck, as timecode
  // cannot run without it.
  EXPECT_EQ(DeckLiveIn[0]->GetTimeCodeMode(), 0);
  EXPECT_EQ(decks[0]->timecodeMode.load(), 0);
  Render(kPeriod);
  EXPECT_EQ(MixerChannelDeck[0]->GetSource(), decks[0]);

  FDeck_TimecodeRelative(1, 0, 0);
  EXPECT_EQ(DeckLiveIn[0]->relativeMode.load(), 1);
}

TEST_F(DeckScreen, AnEightBeatLoopIsSentOnceWithItsBeatCount) {
  MakeSamplerStrips();
  Load(0, WriteSignal("clicks.wav", kova::test::MakeClickTrack(120.0, 20.0)));
  ASSERT_TRUE(WaitForAnalysis(decks[0]));
  Click("deck_play_pause", 0);
  Render(kSecond);
  Click("deck_loop_8", 0);
  ASSERT_EQ(decks[0]->GetLoopSizeIn64Divisions(), 512);
  auto* sendTo = Control<CQZDropDownList>("dropdown_send_loop_to", 0);
  ASSERT_NE(sendTo, nullptr);
  sendTo->SetSelected(1, 1);
  ASSERT_TRUE(Sampler[0]->IsLoaded());
  // A loop of a beat or more goes over once, unlike the half-beat loop, which is doubled to fill a
  // beat.
  EXPECT_EQ(Sampler[0]->GetLength(), decks[0]->GetCurrentLoopSize());
  EXPECT_EQ(Sampler[0]->GetTotalBeats(), 8);
}


TEST_F(DeckScreen, ARightPressMakesALoopEndingHereAndItsReleaseLeavesIt) {
  Load(0, WriteSignal("clicks.wav", kova::test::MakeClickTrack(120.0, 20.0)));
  ASSERT_TRUE(WaitForAnalysis(decks[0]));
  // The effect buttons set to loops follow the loop length; others are left alone.
  FDeck_ZaravuzezFX_Id[0][0] = 101;
  // Also a loop function, but not the one for a single beat, so its button must stay dark when the
  // one-beat loop starts.
  FDeck_ZaravuzezFX_Id[0][1] = 102;
  FDeck_ZaravuzezFX_Id[0][2] = 7;
  // Lit beforehand, so that a handler clearing every effect button would be caught.
  Control<CQZButton>("zaravuzez_fx_on_3", 0)->SetSwitched(1, 0);
  Click("deck_play_pause", 0);
  // Two seconds in, there is a full beat of track behind the position for the loop to reach back
  // over.
  Render(2 * kSecond);
  auto* one = Control<QZCustomControl>("deck_loop_1", 0);
  ASSERT_NE(one, nullptr);
  // Read before the press, because the loop has to end here and begin one beat earlier: near frame
  // 88576 it would start around 66526.
  const double here = decks[0]->GetPosition();
  one->EmulateAction(kQZInputPress, 0, 3, 3, 3, -1, 0, -1, -1, -1, L' ', 0);
  ASSERT_EQ(decks[0]->loopActive.load(), 1);
  const int beat = decks[0]->GetCurrentLoopSize();
  EXPECT_NEAR(decks[0]->GetActiveLoopEnd(), here, kPeriod);
  EXPECT_NEAR(decks[0]->GetActiveLoopStart(), here - beat, kPeriod);
  EXPECT_TRUE(Lit("deck_loop_1", 0));
  EXPECT_TRUE(Lit("zaravuzez_fx_on_1", 0));
  EXPECT_FALSE(Lit("zaravuzez_fx_on_2", 0));
  EXPECT_TRUE(Lit("zaravuzez_fx_on_3", 0)) << "not a loop function";
  Render(kSecond);
  one->EmulateAction(kQZInputRelease, 0, 3, 3, 3, -1, 0, -1, -1, -1, L' ', 0);
  // Nothing is rendered between the release and this check, so the loop cannot have waited for the
  // end of its repeat.
  EXPECT_EQ(decks[0]->loopActive.load(), 0) << "left at once";
  EXPECT_FALSE(Lit("deck_loop_1", 0));
  EXPECT_FALSE(Lit("zaravuzez_fx_on_1", 0));
  EXPECT_TRUE(Lit("zaravuzez_fx_on_3", 0));
  // These ids are global and outlive the test, so they are put back to 0 for the tests that
  // follow.
  for (int& f : FDeck_ZaravuzezFX_Id[0]) f = 0;
}

TEST_F(DeckScreen, TheVideoButtonTurnsVideoMixingOn) {
  // Put to 0 first, so that the 1 seen afterwards can come from nothing but the click.
  cfg_enable_video_mixing_window = 0;
  Click("enable_video", -1);
  EXPECT_EQ(cfg_enable_video_mixing_window, 1);
}

}  // namespace
