// The deck handlers on decks whose disk work the test drives itself, without a started
// application: the cue and saved-loop hold timers, the fast search, the skin jog slider,
// the load request's checks and PlayAfterLoading, taking the next line of a list, and the
// table of handlers that must do nothing for deck 2 or without the objects they need.
#include <gtest/gtest.h>
#include <wx/arrstr.h>
#include <wx/filename.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/MainFunctions.h"
#include "app/QZHandlers.h"
#include "app/SettingsHooks.h"
#include "common/QZActions.h"
#include "common/QZLanguages.h"
#include "dsp/CLiveInputSource.h"
#include "dsp/QZSoundCore.h"
#include "fixtures/DeckFixture.h"
#include "fixtures/PlaylistViews.h"
#include "fixtures/RecordingAppServices.h"
#include "fixtures/ScriptedUiHooks.h"
#include "fixtures/SkinnedWindows.h"
#include "fixtures/WxToolkit.h"
#include "gui/QZAbstractList.h"
#include "gui/QZAppServices.h"
#include "gui/QZBrowsingSystem.h"
#include "gui/QZGuiCore.h"
#include "gui/QZSoundDisplay.h"
#include "platform/UiHooks.h"

namespace {

using kova::test::W;
using kova::test::ScriptedUiHooks;

constexpr int kSecond = 44100;

class DeckHandlers : public kova::test::DeckFixture {
 protected:
  void SetUp() override {
    DeckFixture::SetUp();
    ASSERT_EQ(MainFrame, nullptr) << "these tests run without a main window";
    deck_ = std::make_unique<CSoundSource>(0, W(dataFolder_),
                                           CSoundSource::DiskStepping::kOwnerCalls);
    decks[0] = deck_.get();
    ResetHandlerState();
  }
  void TearDown() override {
    decks[0] = nullptr;
    decks[1] = nullptr;
    ResetHandlerState();
    DeckFixture::TearDown();
  }
  static void ResetHandlerState() {
    for (int d = 0; d < 2; ++d) {
      PlayAfterLoading[d] = 0;
      slow_reset_pitch[d] = 0;
      searchLeftDeck[d] = searchRightDeck[d] = -1;
      lastSkinJogWheelPos[d] = 0;
      for (int& t : cuePointTimer[d]) t = -1;
      for (int& t : loopTimer[d]) t = -1;
    }
  }
  // Mono 8-bit silence keeps a long track's file small.
  CSoundSource& LoadSilence(int seconds) {
    kova::test::Signal silence;
    silence.channels = 1;
    silence.samples.assign(static_cast<size_t>(seconds) * kSecond, 0.0f);
    const std::string path = tmp_.file("silence.wav");
    EXPECT_TRUE(kova::test::WriteWav(path, silence, kova::test::WavFormat::Pcm8));
    Load(*deck_, path);
    return *deck_;
  }
  // Moves the paused deck to frames at once (taken by the next rendered frame).
  static void Place(CSoundSource& d, double frames) {
    d.SetPositionAsync(frames);
    float out[2];
    d.GetSamples(out, 1);
    ASSERT_EQ(d.GetPosition(), frames);
  }
  // One display-tick step of the fast search, and the disk step that carries out its seek.
  static void SearchStep(CSoundSource& d) {
    StepFastSearch(0);
    kova::test::RunDiskStep(d);
  }
  wxArrayString ToneNames() {
    wxArrayString names;
    names.Add(W(tmp_.file("tone.wav")));
    return names;
  }
  CSoundSource& LoadTone(int seconds) {
    Load(*deck_, WriteTone("tone.wav", seconds * kSecond));
    return *deck_;
  }

  ScriptedUiHooks hooks_;
};

// ---- Hold to clear

TEST_F(DeckHandlers, ACuePointHeldThroughTheThirdPassIsClearedAndOneReleasedEarlierStays) {
  CSoundSource& d = LoadTone(10);
  for (int held : {2, 3}) {
    SCOPED_TRACE(held);
    Place(d, 3 * kSecond);
    FDeck_CuePoint_RightClick(0, 2, 0);  // an empty slot 2, current
    FDeck_CuePoint_Click(1, 2, 0);       // stores the position: the slot was unset
    ASSERT_EQ(d.GetCuePos(2), 3 * kSecond);
    EXPECT_EQ(cuePointTimer[0][2], 0);
    for (int pass = 0; pass < held; ++pass) AdvanceCueAndLoopHoldTimers();
    FDeck_CuePoint_UnClick(0, 2, 0);
    EXPECT_EQ(cuePointTimer[0][2], -1);
    EXPECT_EQ(d.GetCuePos(2), held == 3 ? 0 : 3 * kSecond);
  }
}

TEST_F(DeckHandlers, ACueAtFrame30CountsAsUnsetAndASetOneIsJumpedTo) {
  CSoundSource& d = LoadTone(10);
  Place(d, 30);
  FDeck_CuePoint_Click(1, 4, 0);  // stores 30: unset, so the next click stores again
  FDeck_CuePoint_UnClick(0, 4, 0);
  Place(d, 5 * kSecond);
  FDeck_CuePoint_Click(1, 4, 0);
  FDeck_CuePoint_UnClick(0, 4, 0);
  EXPECT_EQ(d.GetCuePos(4), 5 * kSecond);
  Place(d, 8 * kSecond);
  FDeck_CuePoint_Click(1, 4, 0);  // now set: jumps back to it and plays
  FDeck_CuePoint_UnClick(0, 4, 0);
  EXPECT_EQ(d.GetCuePos(4), 5 * kSecond);
  EXPECT_EQ(d.playing.load(), 1);

  // -100 only selects: no store, no jump.
  d.PlayPause(0);
  Place(d, 2 * kSecond);
  FDeck_CuePoint_Click(-100, 6, 0);
  EXPECT_EQ(d.GetCurrentCueIndex(), 6);
  EXPECT_LE(d.GetCuePos(6), 44);
  EXPECT_EQ(cuePointTimer[0][6], 0);
}

TEST_F(DeckHandlers, ASavedLoopButtonHeldThroughTheThirdPassClearsItsSlot) {
  CSoundSource& d = LoadTone(20);
  Place(d, 2 * kSecond);
  d.PlayPause(1);
  ASSERT_EQ(d.DoLoopFixed(64), 1);
  for (int held : {1, 3}) {
    SCOPED_TRACE(held);
    FDeck_LoopNo_Press(0, 3, 0);  // saves the running loop into the empty slot 3
    int start = 0, end = 0;
    ASSERT_EQ(d.GetLoopSlot(3, start, end), 1);
    for (int pass = 0; pass < held; ++pass) AdvanceCueAndLoopHoldTimers();
    FDeck_LoopNo_Release(0, 3, 0);
    EXPECT_EQ(loopTimer[0][3], -1);
    EXPECT_EQ(d.GetLoopSlot(3, start, end), held == 3 ? 0 : 1);
    if (held == 1) FDeck_LoopNo_RightPress(0, 3, 0);  // empties it for the next round
  }
}

// ---- Fast search

TEST_F(DeckHandlers, FastSearchJumpsGrowByATenthAreCappedAndStopAtTheEnds) {
  // A missing deck's search does not advance.
  searchRightDeck[1] = 0;
  StepFastSearch(1);
  EXPECT_EQ(searchRightDeck[1], 0);
  searchRightDeck[1] = -1;

  CSoundSource& d = LoadSilence(130);
  FDeck_FwdClick(0, 0, 0);
  std::vector<int> jumps;
  for (int pass = 0; pass < 44; ++pass) {
    Place(d, 0);
    SearchStep(d);
    jumps.push_back(static_cast<int>(d.GetPosition() / kSecond + 0.5));
  }
  const std::vector<int> expected = {
      1,  1,  2,  3,  4,  5,  6,  7,  8,  9,  10, 11, 12,  13,  14,  15,  16,  17,  18,  19, 20, 22,
      24, 26, 28, 30, 33, 36, 39, 42, 46, 50, 55, 60, 66, 72, 79, 86, 94, 103, 113, 120, 120, 120};
  EXPECT_EQ(jumps, expected);
  const int capped = searchRightDeck[0];
  SearchStep(d);
  EXPECT_EQ(searchRightDeck[0], capped) << "the count stops growing at the cap";
  Place(d, d.GetLength() - kSecond / 2);
  SearchStep(d);
  EXPECT_GE(d.GetPosition(), d.GetLength() - kSecond / 2);
  EXPECT_LE(d.GetPosition(), d.GetLength()) << "not past the end";

  // Pressing backward turns it round; releasing forward then leaves it running.
  FDeck_RevClick(0, 0, 0);
  EXPECT_EQ(searchRightDeck[0], -1);
  FDeck_FwdUnClick(0, 0, 0);
  EXPECT_EQ(searchLeftDeck[0], 0);
  Place(d, 2.5 * kSecond);
  for (int pass = 0; pass < 3; ++pass) SearchStep(d);
  EXPECT_EQ(d.GetPosition(), 0.0) << "not below the start";
  FDeck_RevUnClick(0, 0, 0);
  EXPECT_EQ(searchLeftDeck[0], -1);
  Place(d, kSecond);
  StepFastSearch(0);
  float out[2];
  d.GetSamples(out, 1);
  EXPECT_EQ(d.GetPosition(), kSecond) << "idle";
}

TEST_F(DeckHandlers, AFastSearchJumpIsAtMostTwoMinutes) {
  CSoundSource& d = LoadSilence(130);
  Place(d, 125 * kSecond);
  FDeck_RevClick(0, 0, 0);
  searchLeftDeck[0] = 500;  // held for a very long time
  SearchStep(d);
  EXPECT_EQ(d.GetPosition(), 5.0 * kSecond);
  EXPECT_EQ(searchLeftDeck[0], 500);
}

// ---- Mouse scratching and bends

wxPoint theMouse{0, 0};
wxPoint TestMouse() { return theMouse; }

TEST_F(DeckHandlers, TheMouseScratchFollowsTheScreenAxisOfItsDisplay) {
  CSoundSource& d = LoadTone(5);
  SetMouseScreenPositionSource(TestMouse);
  struct Row {
    int vertical;
    bool moves;
  } rows[] = {{1, true}, {0, false}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.vertical);
    Place(d, 20000);
    theMouse = {300, 500};
    FDeck_Scratch_Begin(row.vertical, 0, 0);
    ASSERT_EQ(d.scratching.load(), 1);
    theMouse = {300, 400};  // 100 pixels up: forward on a vertical display
    FDeck_Scratch_Move(row.vertical, 0, 0);
    std::vector<float> out(2 * 441);
    for (int tick = 0; tick < 40; ++tick) {
      scratch_thread_function(nullptr);
      d.GetSamples(out.data(), 441);
    }
    if (row.moves) {
      EXPECT_NEAR(d.GetPosition(), 20000 + 100 * 31, 200);
    } else {
      EXPECT_NEAR(d.GetPosition(), 20000, 200);
    }
    FDeck_Scratch_End(0, 0, 0);
    EXPECT_EQ(d.scratching.load(), 0);
    EXPECT_EQ(d.playing.load(), 0) << "a paused deck stays paused";
  }
  SetMouseScreenPositionSource(nullptr);
}

TEST_F(DeckHandlers, ABendPressWhileThePitchReturnsDoesNothingButTheReleaseEndsABend) {
  CSoundSource& d = LoadTone(5);
  slow_reset_pitch[0] = 1;
  FDeck_BendDown_Click(0, 0, 0);
  for (int tick = 0; tick < 5; ++tick) d.BendAndSearch_TimerFunction();
  EXPECT_EQ(d.GetPitch(), 0);

  slow_reset_pitch[0] = 0;
  FDeck_BendUp_Click(0, 0, 0);
  for (int tick = 0; tick < 5; ++tick) d.BendAndSearch_TimerFunction();
  EXPECT_GT(d.GetPitch(), 0);
  slow_reset_pitch[0] = 1;
  FDeck_BendUp_UnClick(0, 0, 0);
  EXPECT_EQ(d.GetPitch(), 0) << "back to the pitch before the bend";
}

// ---- The skin jog slider

class JogSlider : public DeckHandlers {
 protected:
  void SetUp() override {
    DeckHandlers::SetUp();
    KOVA_REQUIRE_DISPLAY();
    frame_ = std::make_unique<kova::test::ShownSkinnedFrame>();
    index_ = GetActionControlIndex(GetActionIndex("sd_deck"), 1);
    display_ = new CQZSoundDisplay(frame_->window(), GetActionIndex("sd_deck"), 1);
    QZBaseWindow::Controls[index_] = display_;
    // Deck 0 has no display here, whatever an earlier window of the same program left.
    deck0Index_ = GetActionControlIndex(GetActionIndex("sd_deck"), 0);
    deck0Control_ = QZBaseWindow::Controls[deck0Index_];
    QZBaseWindow::Controls[deck0Index_] = nullptr;
    display_->OnMIDIControl = [](int value, int kind, int time, int previous, int, int deck) {
      Moves().push_back({value, kind, time, previous, deck});
    };
    Moves().clear();
  }
  void TearDown() override {
    if (index_ >= 0) QZBaseWindow::Controls[index_] = nullptr;
    if (deck0Index_ >= 0) QZBaseWindow::Controls[deck0Index_] = deck0Control_;
    frame_.reset();
    DeckHandlers::TearDown();
  }
  struct Move {
    int value, kind, time, previous, deck;
  };
  static std::vector<Move>& Moves() {
    static std::vector<Move> moves;
    return moves;
  }
  std::unique_ptr<kova::test::ShownSkinnedFrame> frame_;
  CQZSoundDisplay* display_ = nullptr;
  int index_ = -1;
  int deck0Index_ = -1;
  QZCustomControl* deck0Control_ = nullptr;
};

TEST_F(JogSlider, MovementsWrapRoundTheCircleAndReachTheDisplayAsAControllerChange) {
  struct Row {
    int from, to, d;
  } rows[] = {{95, 3, 8}, {3, 95, -8}, {10, 60, 50}, {60, 10, -50}, {0, 51, -49}, {40, 40, 0}};
  for (const Row& row : rows) {
    SCOPED_TRACE(std::to_string(row.from) + " -> " + std::to_string(row.to));
    lastSkinJogWheelPos[1] = row.from;
    Moves().clear();
    FSkinJogWheelMove1(row.to, 0, 1);
    EXPECT_EQ(lastSkinJogWheelPos[1], row.to);
    if (row.d == 0) {
      EXPECT_TRUE(Moves().empty()) << "releasing where it was last seen sends nothing";
      continue;
    }
    ASSERT_EQ(Moves().size(), 1u);
    EXPECT_EQ(Moves()[0].value, 64 + row.d);
    EXPECT_EQ(Moves()[0].kind, 2);
    EXPECT_EQ(Moves()[0].time, 0);
    EXPECT_EQ(Moves()[0].deck, 1);
  }
  // Deck 0 has no waveform display here: nothing, not even the remembered position.
  lastSkinJogWheelPos[0] = 7;
  FSkinJogWheelMove1(20, 0, 0);
  EXPECT_EQ(lastSkinJogWheelPos[0], 7);
}

TEST_F(JogSlider, TheZoomButtonsHalveAndDoubleTheZoomWithinItsLimits) {
  struct Row {
    int zoom, value, after;
  } rows[] = {{3, 2, 1}, {4, 2, 2}, {5, 2, 2}, {1, 2, 1}, {16, 1, 16},
              {8, 1, 16}, {2, 1, 4}, {9, 1, 16}, {6, 5, 6}, {6, 0, 6}};
  for (const Row& row : rows) {
    display_->waveformData.zoom = row.zoom;
    FDeck_DisplayFunction(row.value, 0, 1);
    EXPECT_EQ(display_->waveformData.zoom, row.after) << row.zoom << " with " << row.value;
  }
}

TEST_F(JogSlider, TheWaveformDisplayIsBoundToTheScratchHandlers) {
  BindScratchSurfaces(1);
  EXPECT_EQ(display_->OnLeftClick, FDeck_Scratch_Begin);
  EXPECT_EQ(display_->OnLeftUnClick, FDeck_Scratch_End);
  EXPECT_NE(display_->OnMove, nullptr);
  EXPECT_NE(display_->OnMIDIControl, nullptr);
  EXPECT_EQ(display_->OnDisplayFunction, FDeck_DisplayFunction);

  // The skin jog slider's controller change on the display reaches deck B's jog: moved
  // forward, it scratches a paused deck forward.
  auto deckB = std::make_unique<CSoundSource>(1, W(dataFolder_),
                                              CSoundSource::DiskStepping::kOwnerCalls);
  decks[1] = deckB.get();
  Load(*deckB, WriteTone("b.wav", 5 * kSecond));
  deckB->SetPositionAsync(20000);
  std::vector<float> out(2 * 441);
  deckB->GetSamples(out.data(), 1);
  lastSkinJogWheelPos[1] = 0;
  // The first movement takes hold of the paused deck, the next ones move it.
  for (int p : {20, 40, 60}) FSkinJogWheelMove1(p, 0, 1);
  for (int tick = 0; tick < 40; ++tick) {
    scratch_thread_function(nullptr);
    deckB->BendAndSearch_TimerFunction();
    deckB->GetSamples(out.data(), 441);
  }
  EXPECT_GT(deckB->GetPosition(), 20001.0);
  decks[1] = nullptr;
}

// ---- The load request

TEST_F(DeckHandlers, OnlyExistingFilesAndNamesEndingInDollarArePosted) {
  FDeck_LoadFile(W(tmp_.file("missing.wav")), nullptr, 0);
  EXPECT_EQ(deck_->eventWord.load(), 0);
  FDeck_LoadFile("/no/such/track$", nullptr, 0);
  EXPECT_EQ(deck_->TakeEventWord(), kDeckEventLoadRequested);
  EXPECT_TRUE(hooks_.MessageBoxCalls().empty());
}

TEST_F(DeckHandlers, PlayAfterLoadingIsClearedByEveryLoadThatDoesNotGoThrough) {
  const std::string tone = WriteTone("a.wav", 5 * kSecond);
  // A missing file.
  PlayAfterLoading[0] = 1;
  FDeck_LoadFile(W(tmp_.file("missing.wav")), nullptr, 0);
  EXPECT_EQ(PlayAfterLoading[0], 0);
  // A request refused because an earlier one is still pending.
  FDeck_LoadFile(W(tone), nullptr, 0);
  ASSERT_EQ(deck_->TakeEventWord(), kDeckEventLoadRequested);
  slow_reset_pitch[0] = 1;
  PlayAfterLoading[0] = 1;
  FDeck_LoadFile(W(tone), nullptr, 0);
  EXPECT_EQ(PlayAfterLoading[0], 0);
  EXPECT_EQ(slow_reset_pitch[0], 1) << "a refused request resets nothing";
  EXPECT_EQ(deck_->eventWord.load(), 0);
  // The pending one opens paused: no play was asked for it.
  kova::test::RunDiskStep(*deck_);
  EXPECT_EQ(deck_->IsLoaded(), 1);
  EXPECT_EQ(deck_->playing.load(), 0);
}

// ---- The next line of a list

class NextLine : public DeckHandlers {
 protected:
  void SetUp() override {
    DeckHandlers::SetUp();
    KOVA_REQUIRE_DISPLAY();
    frame_ = std::make_unique<kova::test::ShownSkinnedFrame>();
    view_ = new CQZPlaylist(frame_->window(), kQZControlPlaylist, -1);
    QZBaseWindow::Controls[kQZControlPlaylist] = view_;
    kova::test::PlacePlaylist(view_, 10, 10, 300, 200);
    second_ = new CQZPlaylist(frame_->window(), kQZControlSecondList, -1);
    QZBaseWindow::Controls[kQZControlSecondList] = second_;
    kova::test::PlacePlaylist(second_, 10, 220, 300, 100);
    browser_ = new CQZBrowser(frame_->window(), kQZControlBrowser, -1, view_, nullptr);
    QZBaseWindow::Controls[kQZControlBrowser] = browser_;
    list_ = browser_->lists[browser_->databaseSlot].list;
    view_->ChangeCurrentList(list_, 0);
    ASSERT_GE(browser_->autoMixSlot, 0);
    autoMix_ = browser_->lists[browser_->autoMixSlot].list;
    second_->ChangeCurrentList(autoMix_, 0);
    for (int i = 0; i < 3; ++i) AddTrack(list_, "v" + std::to_string(i));
  }
  void TearDown() override {
    delete browser_;
    for (int index : {kQZControlPlaylist, kQZControlSecondList, kQZControlBrowser}) {
      QZBaseWindow::Controls[index] = nullptr;
    }
    frame_.reset();
    DeckHandlers::TearDown();
  }
  void AddTrack(CQZAbstractList* list, const std::string& name) {
    const std::string path = WriteTone(name + ".wav", kSecond / 2);
    TQZListElement line;
    line.columns[kColumnTitle] = W(name);
    line.columns[kColumnFileName] = W(path);
    list->AddLine(&line, -1);
  }
  // The file of the request posted to deck 0 (the disk step opens it), then a free deck.
  std::string LoadedName() {
    if (deck_->TakeEventWord() != kDeckEventLoadRequested) return "";
    kova::test::RunDiskStep(*deck_);
    deck_->TakeEventWord();
    const wxString path = deck_->GetFileName();
    return std::string(wxFileName(path).GetName().utf8_str());
  }

  std::unique_ptr<kova::test::ShownSkinnedFrame> frame_;
  CQZPlaylist* view_ = nullptr;
  CQZPlaylist* second_ = nullptr;
  CQZBrowser* browser_ = nullptr;
  CQZAbstractList* list_ = nullptr;
  CQZAbstractList* autoMix_ = nullptr;
};

TEST_F(NextLine, TheViewsListIsWalkedCyclically) {
  std::vector<std::string> names;
  for (int i = 0; i < 4; ++i) {
    FDeck_LoadNext(0, 0, 0);
    names.push_back(LoadedName());
  }
  EXPECT_EQ(names, (std::vector<std::string>{"v0", "v1", "v2", "v0"}));
  EXPECT_EQ(list_->GetNextCursor(), 1);
}

TEST_F(NextLine, TheAutoMixListGivesItsFirstLineAndLosesIt) {
  AddTrack(autoMix_, "m0");
  AddTrack(autoMix_, "m1");
  // The second view always takes the auto-mix list.
  FDeck_LoadNext(0, kSecondViewTag, 0);
  EXPECT_EQ(LoadedName(), "m0");
  EXPECT_EQ(autoMix_->GetCount(), 1);
  // The main view takes it only while auto-mix runs.
  FDeck_LoadNext(0, 0, 0);
  EXPECT_EQ(LoadedName(), "v0");
  automix_is_mixing = 1;
  FDeck_LoadNext(0, 0, 0);
  automix_is_mixing = 0;
  EXPECT_EQ(LoadedName(), "m1");
  EXPECT_EQ(autoMix_->GetCount(), 0);
  // An empty auto-mix list loads nothing from the second view.
  FDeck_LoadNext(0, kSecondViewTag, 0);
  EXPECT_EQ(deck_->eventWord.load(), 0);
}

TEST_F(NextLine, AnAutoMixSlotOutsideTheTableLoadsNothing) {
  const int slot = browser_->autoMixSlot;
  for (int bad : {-1, 1000}) {
    browser_->autoMixSlot = bad;
    FDeck_LoadNext(0, kSecondViewTag, 0);
    FDeck_LoadNext(0, 0, 0);
    EXPECT_EQ(deck_->eventWord.load(), 0) << bad;
  }
  browser_->autoMixSlot = slot;
}

// ---- Loads from a list's cursor and drops, with a main window

class WithMainWindow : public NextLine {
 protected:
  void SetUp() override {
    NextLine::SetUp();
    if (!frame_) return;
    MainFrame = frame_->window();
    kova::test::InstallAppServicesAround(frame_->window());
  }
  void TearDown() override {
    MainFrame = nullptr;
    kova::test::InstallRecordingAppServices();
    ResetSettingsHooks();
    NextLine::TearDown();
  }
};

TEST_F(WithMainWindow, ACursorLoadWithValueOneNeverAsksAndPlaysThatLoadOnly) {
  Load(*deck_, WriteTone("playing.wav", 10 * kSecond));
  deck_->PlayPause(1);  // deck A plays in the mix (no crossfader: position 0)
  list_->SetMainCursor(1);
  // Without a value the load asks first; no keeps the track.
  hooks_.QueueAnswer(wxNO);
  FDeck_LoadFromCursor(0, 0, 0);
  ASSERT_EQ(hooks_.MessageBoxCalls().size(), 1u);
  EXPECT_EQ(hooks_.MessageBoxCalls()[0].message, GetTextByName("txt_confirm_load_deck"));
  EXPECT_EQ(deck_->eventWord.load(), 0);

  // With value 1 it never asks, and the deck plays the new track once open.
  GetAppServices().deckLoadFromCursor(1, 0, 0);  // the view's menu entry
  EXPECT_EQ(hooks_.MessageBoxCalls().size(), 1u);
  EXPECT_EQ(PlayAfterLoading[0], 0) << "handed to the deck";
  EXPECT_EQ(LoadedName(), "v1");
  EXPECT_EQ(deck_->playing.load(), 1);

  // A cursor line whose file is gone leaves no wish to play for the next drop.
  deck_->PlayPause(0);
  TQZListElement gone;
  list_->GetLineStrings(1, gone);
  gone.columns[kColumnFileName] = W(tmp_.file("gone.wav"));
  list_->SetLineStrings(1, gone);
  FDeck_LoadFromCursor(1, 0, 0);
  EXPECT_EQ(PlayAfterLoading[0], 0);
  EXPECT_EQ(deck_->eventWord.load(), 0);
  wxArrayString names;
  names.Add(W(tmp_.file("first.wav")));
  names.Add(W(tmp_.path()));
  names.Add(W(tmp_.file("v2.wav")));
  FDeck_DropFiles(names, nullptr, 0);
  EXPECT_EQ(LoadedName(), "v2") << "the first existing file of the drop";
  EXPECT_EQ(deck_->playing.load(), 0);
}

TEST_F(WithMainWindow, ADroppedLineLoadsItsFile) {
  TQZListElement line;
  list_->GetLineStrings(2, line);
  FDeck_DropItem(&line, nullptr, 0, 5, 5, 0, nullptr);
  EXPECT_EQ(LoadedName(), "v2");
  FDeck_DropItem(nullptr, nullptr, 0, 5, 5, 0, nullptr);
  EXPECT_EQ(deck_->eventWord.load(), 0);
  EXPECT_EQ(deck_->listElement.columns[kColumnTitle], "v2") << "the deck keeps the line";
}

TEST_F(WithMainWindow, FilesAndFoldersDroppedOnTheWindowJoinTheMainList) {
  wxFileName::Mkdir(W(tmp_.file("in/sub")), 0777, wxPATH_MKDIR_FULL);
  ASSERT_TRUE(kova::test::WriteWav(tmp_.file("in/a.wav"), kova::test::MakeSine(440, 0.3)));
  ASSERT_TRUE(kova::test::WriteWav(tmp_.file("in/sub/b.wav"), kova::test::MakeSine(220, 0.3)));
  ASSERT_TRUE(kova::test::WriteWav(tmp_.file("single.wav"), kova::test::MakeSine(330, 0.3)));
  wxArrayString names;
  names.Add(W(tmp_.file("in")));
  names.Add(W(tmp_.file("single.wav")));
  FMainWindowDropFiles(names, nullptr, 0);
  ASSERT_TRUE(kova::test::PumpUntil([&] {
    list_->UpdateTimerCallback();
    return list_->GetCount() == 6;
  }));
  std::vector<std::string> added;
  for (int line = 3; line < 6; ++line) {
    added.push_back(
        std::string(wxFileName(list_->GetLineStrings(line)->columns[kColumnFileName]).GetFullName().utf8_str()));
  }
  std::sort(added.begin(), added.end());
  EXPECT_EQ(added, (std::vector<std::string>{"a.wav", "b.wav", "single.wav"}));

  // Without a main window a drop adds nothing.
  MainFrame = nullptr;
  FMainWindowDropFiles(names, nullptr, 0);
  kova::test::Pump(50);  // a while in which nothing may arrive
  list_->UpdateTimerCallback();
  EXPECT_EQ(list_->GetCount(), 6);
}

// ---- Deck 2, and no main window, mixer or channel

TEST_F(DeckHandlers, EveryHandlerWithDeck2OrWithoutWhatItNeedsDoesNothing) {
  CSoundSource& d = LoadTone(10);
  Place(d, 3 * kSecond);
  const double position = d.GetPosition();
  using Handler = void (*)(int, int, int);
  const Handler handlers[] = {
      FDeck_PlayPause, FDeck_PlayLive, FDeck_SetCue, FDeck_CueClick, FDeck_CueUnClick,
      FDeck_CuePlay, FDeck_BackToTop, FDeck_ReversePlay, FDeck_Brake, FDeck_CuePointClear,
      FDeck_LoopInEnd, FDeck_LoopOut, FDeck_LoopReloop, FDeck_LoopOutOrReloop, FDeck_LoopLess,
      FDeck_LoopMore, FDeck_LoopPrev, FDeck_LoopNext, FDeck_SkipBeat_Prev, FDeck_SkipBeat_Next,
      FDeck_SkipBar_Prev, FDeck_SkipBar_Next, FDeck_LoopHalfBeats,
      FDeck_LoopHalfBeats_RightPress, FDeck_LoopHalfBeats_RightRelease, FDeck_LoopNo_Press,
      FDeck_LoopNo_Release, FDeck_LoopNo_RightPress, FDeck_LoopNo_RightRelease, FDeck_CuePoint,
      FDeck_CuePoint_Click, FDeck_CuePoint_UnClick, FDeck_CuePoint_RightClick,
      FSendLoopToOnChange, FDeck_KeyLock, FDeck_DisplayFunction, FSliderPos_SkinChanged,
      FDeck_LoadNext, FDeck_LoadFromCursor, FDeck_Unload, FDeck_Match, FDeck_Sync,
      FDeck_SyncToA, FDeck_SyncToB, FDeck_AnalogIn, FDeck_TimecodeIn, FDeck_TimecodeRelative,
      FDeck_Scratch_Begin, FDeck_Scratch_Move, FDeck_Scratch_End, FDeck_Scratch_Begin_Wheel,
      FDeck_Scratch_Move_Wheel, FDeck_Scratch_End_Wheel, FSkinJogWheelMove1,
      FDeck_JogWheel_Scratch_Mode, FDeck_BendDown_Click, FDeck_BendDown_UnClick,
      FDeck_BendUp_Click, FDeck_BendUp_UnClick, FDeck_SearchLeft_Click,
      FDeck_SearchLeft_UnClick, FDeck_SearchRight_Click, FDeck_SearchRight_UnClick,
      FDeck_RevClick, FDeck_RevUnClick, FDeck_FwdClick, FDeck_FwdUnClick};
  for (int deck : {2, 3, -1}) {
    for (Handler h : handlers) {
      for (int value : {0, 1, 2}) h(value, value == 2 ? 64 : 0, deck);
    }
  }
  FDeck_DropFiles(ToneNames(), nullptr, 2);
  FDeck_LoadFile(W(tmp_.file("tone.wav")), nullptr, 2);
  for (int deck : {0, 1}) {
    EXPECT_EQ(searchLeftDeck[deck], -1);
    EXPECT_EQ(searchRightDeck[deck], -1);
    EXPECT_EQ(PlayAfterLoading[deck], 0);
    for (int t : cuePointTimer[deck]) EXPECT_EQ(t, -1);
    for (int t : loopTimer[deck]) EXPECT_EQ(t, -1);
  }
  EXPECT_EQ(d.GetPosition(), position);
  EXPECT_EQ(d.playing.load(), 0);
  EXPECT_EQ(d.loopActive.load(), 0);
  EXPECT_EQ(d.eventWord.load(), 0);
  EXPECT_TRUE(hooks_.MessageBoxCalls().empty());

  // Deck 0 without a main window: the skips, the drops, the cursor load, the audio input and
  // the key lock reaction need one.
  const int masterTempo = d.GetMasterTempo();
  for (Handler h : {FDeck_SkipBeat_Next, FDeck_SkipBar_Next, FDeck_LoadFromCursor}) h(1, 0, 0);
  FDeck_DropFiles(ToneNames(), nullptr, 0);
  TQZListElement line;
  line.columns[kColumnFileName] = W(tmp_.file("tone.wav"));
  FDeck_DropItem(&line, nullptr, 0, 0, 0, 0, nullptr);
  FDeck_AnalogIn(1, 0, 0);
  setKeyLock(0, masterTempo ? 0 : 1);
  EXPECT_EQ(d.GetPosition(), position);
  EXPECT_EQ(d.eventWord.load(), 0);
  EXPECT_EQ(d.timecodeMode.load(), 0);
  EXPECT_EQ(d.GetMasterTempo(), masterTempo);
  EXPECT_EQ(PlayAfterLoading[0], 0);

  // Without a settings store the key lock stores nothing; decks 4 and up never.
  QZPreferences* saved = preferences;
  preferences = nullptr;
  FDeck_KeyLock(1, 0, 0);
  preferences = saved;

  // No deck at all: nothing to act on, nothing breaks.
  decks[0] = nullptr;
  for (Handler h : handlers) h(1, 64, 0);
  scratch_thread_function(nullptr);
  AdvanceCueAndLoopHoldTimers();
  StepFastSearch(0);
  decks[0] = deck_.get();
  EXPECT_EQ(d.GetPosition(), position);
  EXPECT_EQ(d.eventWord.load(), 0);
}

}  // namespace
