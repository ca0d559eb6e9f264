// The scripts' command table on real skinned controls: every emulating row drives the
// control of its action, the argument rules, the commands with their own function, and a
// script's call() reaching a control through the script host.
#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>

#include "controllers/Controllers.h"
#include "dsp/QZMixer.h"
#include "dsp/QZSamplerPlayer.h"
#include "dsp/QZSoundCore.h"
#include "fixtures/CaptureStdout.h"
#include "fixtures/ControlsFixture.h"
#include "fixtures/MainListViews.h"
#include "fixtures/TempDir.h"
#include "gui/QZAppServices.h"
#include "gui/QZGuiCore.h"

using kova::test::ControlsFixture;
using kova::test::Events;
using kova::test::StdoutOf;
using Strings = std::vector<std::string>;

namespace {

// The emulating rows as the table lists them: command, action, deck row, slider.
struct EmulationRow {
  const char* command;
  const char* action;
  // When true, the first script argument is a deck number and the control sits on that deck; when
  // false, the tests look for the control at deck -1.
  bool deckRow;
  bool slider;
};
// The table is read by redefining its row macros before the include. Each emulating kind becomes
// one initializer with its two flags, and #n turns the bare command name into a string.
#define DJ_GLOBAL_SLIDER(n, a) {#n, a, false, true},
#define DJ_GLOBAL_BUTTON(n, a) {#n, a, false, false},
#define DJ_DECK_SLIDER(n, a) {#n, a, true, true},
#define DJ_DECK_BUTTON(n, a) {#n, a, true, false},
#define DJ_DECK_BPM(n, a) {#n, a, true, false},
// The two own-function macros expand to nothing, so those commands leave no entry in
// kEmulationRows and need their own tests below.
#define DJ_GLOBAL_OWN(n)
#define DJ_DECK_OWN(n, minParams, defaultValue)
const EmulationRow kEmulationRows[] = {
#include "app/QZCallDjTable.inc"
};

// Calls a command the way a script would, with up to three integers. The count passed on is the
// real number of arguments, so Call("setDeckVolume", {0}) arrives as count 1 with values 0, -1,
// -1.
void Call(const char* name, std::initializer_list<int> args) {
  // Slots that are not given stay -1. For a button that reads as a click, so {1} and {1, -1}
  // differ in the count but not in the values.
  int values[3] = {-1, -1, -1};
  int i = 0;
  for (int a : args) {
    if (i < 3) values[i] = a;
    ++i;
  }
  CallDjCommand(name, static_cast<int>(args.size()), values);
}

// Finds a row by exact, case-sensitive name and returns null when there is none. The callers
// dereference the result at once, so they must pass names that the table holds.
const TCallDjFunction* Row(const char* name) {
  for (int i = 0; i < getCallDjFunctionsTotal(); ++i) {
    if (std::strcmp(getCallDjFunctions()[i].name, name) == 0) return &getCallDjFunctions()[i];
  }
  return nullptr;
}

TEST(CommandTable, LayoutAndArgumentCounts) {
  // An assertion that stops the test, because the loops and the fixed indexes below read rows up
  // to 213.
  ASSERT_EQ(getCallDjFunctionsTotal(), 214);
  const TCallDjFunction* rows = getCallDjFunctions();
  std::set<std::string> names;
  for (int i = 0; i < 214; ++i) {
    SCOPED_TRACE(rows[i].name);
    // insert() reports false in .second for a name already in the set, which catches two rows with
    // the same command.
    EXPECT_TRUE(names.insert(rows[i].name).second);
    // Row order matters here: indexes 0 to 82 are the global commands and 83 to 213 the deck
    // commands. A new row shifts this boundary and the named rows checked below.
    EXPECT_EQ(rows[i].global, i < 83 ? 1 : 0);
    EXPECT_EQ(rows[i].typeCode, i < 83 ? 1 : 3);
    EXPECT_NE(rows[i].handler, nullptr);
  }
  EXPECT_STREQ(rows[0].name, "setCrossfader");
  EXPECT_STREQ(rows[82].name, "sleep");
  EXPECT_STREQ(rows[83].name, "setDeckVolume");
  EXPECT_STREQ(rows[213].name, "deckCuePosClear");
  int twoParameterRows = 0;
  // The comparison adds 1 for each row that needs both a deck and a value.
  for (int i = 0; i < 214; ++i) twoParameterRows += rows[i].minParams == 2;
  EXPECT_EQ(twoParameterRows, 36);  // 30 deck sliders and 6 own rows
  for (const char* name : {"scratchDeckJW", "moveDeckJogWheel", "holdDeckJogWheel",
                           "moveDeckPitch", "deckLoopNormal64ths", "deckLoopInstant64ths",
                           "setDeckPos", "deckFxBeatwawP2"}) {
    EXPECT_EQ(Row(name)->minParams, 2) << name;
  }
  for (const char* name : {"deckLBLoad", "deckEditBpm", "deckSaveBpm", "deckTapBpm",
                           "deckPlayPause", "setCrossfader", "sleep"}) {
    EXPECT_EQ(Row(name)->minParams, 1) << name;
  }
  EXPECT_EQ(Row("scratchDeckJW")->defaultValue, 100);
  EXPECT_EQ(Row("moveDeckJogWheel")->defaultValue, 100);
  EXPECT_EQ(Row("holdDeckJogWheel")->defaultValue, -1);
}

TEST(CommandTable, RowsNameTheActionsOfTheirCommands) {
  // A sample written out from the command descriptions, apart from the table.
  struct Pair {
    const char* command;
    const char* action;
  } pairs[] = {{"closeapp", "close"},           {"listSelect", "playlist_sel"},
               {"samplesSel", "fx_samples_sel"}, {"glmtLibrary", "zaravuzez_libary"},
               {"deckLoadNext", "deck_load"},   {"deckLoopExit", "deck_loop_out"},
               {"deckSkipBeatNext", "deck_skip_beat"}, {"setDeckCutoff", "deck_cutoff_filter"},
               {"deckFxPhaserP1", "deck_fx_phaser_param1"}, {"deckLoop1_16", "deck_loop_sixteenth"},
               {"deckCuePos10", "deck_cuepos_10"}, {"micEqHighKill", "mic_kill_high"}};
  for (const Pair& p : pairs) {
    // Without this flag a command missing from the table would pass, since no comparison would run
    // for it.
    bool found = false;
    for (const EmulationRow& r : kEmulationRows) {
      if (std::strcmp(r.command, p.command) == 0) {
        EXPECT_STREQ(r.action, p.action);
        found = true;
      }
    }
    EXPECT_TRUE(found) << p.command;
  }
  // Every action in the table must resolve to an index of 1 or more; 0 and below count as not
  // found.
  for (const EmulationRow& r : kEmulationRows) EXPECT_GE(GetActionIndex(r.action), 1) << r.action;
}

using ScriptCommands = ControlsFixture;

TEST_F(ScriptCommands, EveryGlobalRowDrivesTheControlOfItsAction) {
  int perDeckActions = 0;
  for (const EmulationRow& r : kEmulationRows) {
    if (r.deckRow) continue;
    SCOPED_TRACE(r.command);
    if (!GetActionGlobal(GetActionIndex(r.action))) {
      // A per-deck action named by a global row: its global entry holds no control.
      ++perDeckActions;
      // The button is put on deck 0 so that a call wrongly sent to a deck would show up as an
      // event. The global row must leave it silent.
      CQZButton* deckA = Button(r.action, 0);
      Events().clear();
      Call(r.command, {-1});
      EXPECT_TRUE(Events().empty());
      deckA->Destroy();
      continue;
    }
    // Each row starts with an empty event log and destroys its control at the end, so the exact
    // event lists hold for that row alone.
    Events().clear();
    if (r.slider) {
      CQZSlider* s = Slider(r.action, -1);
      // Script values run from 0 to 127 and are scaled to the slider's range, so 127 lands on 100
      // here. Each call logs a change (C) and then a fired change (F), both with the position and
      // the deck.
      Call(r.command, {127});
      EXPECT_EQ(s->GetPos(), 100);
      Call(r.command, {0});
      EXPECT_EQ(s->GetPos(), 0);
      EXPECT_EQ(Events(), (Strings{"C100@-1", "F100@-1", "C0@-1", "F0@-1"}));
      s->Destroy();
    } else {
      // The third argument gives a button that keeps a switched state, so one click logs L1 and l1
      // and leaves it at 1. The plain buttons in the deck test log 0 instead.
      CQZButton* b = Button(r.action, -1, 1);
      Call(r.command, {-1});  // a click
      EXPECT_EQ(Events(), (Strings{"L1@-1", "l1@-1"}));
      EXPECT_EQ(b->GetSwitched(), 1);
      b->Destroy();
    }
  }
  // A fixed count keeps the skipping branch from quietly taking in rows that ought to drive a
  // global control.
  EXPECT_EQ(perDeckActions, 11);
}

TEST_F(ScriptCommands, EveryDeckRowDrivesTheControlOfItsDeck) {
  for (const EmulationRow& r : kEmulationRows) {
    if (!r.deckRow) continue;
    SCOPED_TRACE(r.command);
    Events().clear();
    if (r.slider) {
      // Both decks get a control, and the command names deck 1. Deck 0 must stay at 0, and the log
      // must hold deck 1's events alone, which proves the deck argument is used.
      CQZSlider* a = Slider(r.action, 0);
      CQZSlider* b = Slider(r.action, 1);
      Call(r.command, {1, 127});
      EXPECT_EQ(a->GetPos(), 0);
      EXPECT_EQ(b->GetPos(), 100);
      EXPECT_EQ(Events(), (Strings{"C100@1", "F100@1"}));
      a->Destroy();
      b->Destroy();
    } else {
      CQZButton* a = Button(r.action, 0);
      CQZButton* b = Button(r.action, 1);
      Call(r.command, {1});
      EXPECT_EQ(Events(), (Strings{"L0@1", "l0@1"}));
      a->Destroy();
      b->Destroy();
    }
  }
}

TEST_F(ScriptCommands, DeckArgumentAndButtonValues) {
  Button("deck_play_pause", 0);
  Button("deck_play_pause", 1);
  struct Case {
    std::initializer_list<int> args;
    Strings events;
  } cases[] = {
      {{1}, {"L0@1", "l0@1"}},       // deck B clicked
      {{5}, {"L0@0", "l0@0"}},       // a deck that is not A or B means A
      {{-1}, {"L0@0", "l0@0"}},
      {{0, 127}, {"L0@0"}},          // pressed and held
      {{0, 0}, {"l0@0"}},            // released
      {{0, 0}, {}},                  // a release of a button not pressed: nothing runs
  };
  // The cases share one pair of buttons, so their order counts: {0, 127} leaves deck A pressed,
  // the first {0, 0} releases it, and the second finds nothing to release.
  for (const Case& c : cases) {
    Events().clear();
    Call("deckPlayPause", c.args);
    EXPECT_EQ(Events(), c.events);
  }
  Events().clear();
  // A press and a release sent as two calls give the same two events as the single click {1}
  // above.
  Call("deckPlayPause", {1, 127});
  Call("deckPlayPause", {1, 0});
  EXPECT_EQ(Events(), (Strings{"L0@1", "l0@1"}));
}

TEST_F(ScriptCommands, TooFewOrUnknownArgumentsAreLoggedAndDoNothing) {
  // The slider is the witness: it must still be at 0 after all the rejected calls.
  CQZSlider* volume = Slider("deck_volume", 0);
  struct Case {
    const char* name;
    std::initializer_list<int> args;
    const char* logged;
  } cases[] = {
      {"setDeckVolume", {0}, "js function 'setDeckVolume' (1 params) unknown or bad params"},
      {"setDeckVolume", {}, "js function 'setDeckVolume' (0 params) unknown or bad params"},
      {"setdeckvolume", {0, 127}, "js function 'setdeckvolume' (0 params) unknown or bad params"},
      {"noSuchCommand", {1, 2, 3}, "js function 'noSuchCommand' (0 params) unknown or bad"},
  };
  // The logged count depends on why the call failed. A known command with too few arguments
  // reports the real count, while an unknown name reports 0 even when three arguments came with
  // it. Names differing in case count as unknown.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string log = StdoutOf([&] { Call(c.name, c.args); });
    EXPECT_NE(log.find(c.logged), std::string::npos) << log;
  }
  // A name of 300 characters must be handled without harm. The check looks at its first letters
  // alone, so it does not depend on how much of the name is logged.
  const std::string longName(300, 's');
  const std::string log = StdoutOf([&] { Call(longName.c_str(), {0, 127}); });
  EXPECT_NE(log.find("js function 'sss"), std::string::npos);
  EXPECT_EQ(volume->GetPos(), 0);
}

TEST_F(ScriptCommands, CrossfaderCentresASymmetricRange) {
  CQZSlider* fader = Slider("crossfader", -1, -100, 100);
  Call("setCrossfader", {127});
  EXPECT_EQ(fader->GetPos(), 100);
  // Plain scaling of 64 gives 64 * 200 / 127 - 100, about 0.79, which rounding to the nearest
  // would turn into 1. The fader has to land on its exact centre, 0.
  Call("setCrossfader", {64});
  EXPECT_EQ(fader->GetPos(), 0);
  Call("setCrossfader", {0});
  EXPECT_EQ(fader->GetPos(), -100);
}

TEST_F(ScriptCommands, LearnModeIgnoresEmulatedInput) {
  CQZSlider* fader = Slider("crossfader", -1);
  fader->SetTotalShortcutsMIDI(1);
  // While learning is on, the call must not move the fader. The same call after learning is
  // switched off does move it, which shows that the mode was the cause.
  FLearnKeysMidi(1, -1, -1);
  Call("setCrossfader", {127});
  EXPECT_EQ(fader->GetPos(), 0);
  FLearnKeysMidi(0, -1, -1);
  Call("setCrossfader", {127});
  EXPECT_EQ(fader->GetPos(), 100);
}

TEST_F(ScriptCommands, NothingWithoutTheMainWindow) {
  CQZSlider* fader = Slider("crossfader", -1);
  // Taken by reference, so that the replaced function is the one the command sees. The original is
  // put back before the check, leaving the later tests a main window.
  auto& services = GetAppServices();
  auto window = services.getApplicationMainWindow;
  services.getApplicationMainWindow = [] { return static_cast<QZMainWindow*>(nullptr); };
  Call("setCrossfader", {127});
  services.getApplicationMainWindow = window;
  EXPECT_EQ(fader->GetPos(), 0);
}

TEST_F(ScriptCommands, MicrophoneSwitchesRunTheirHandlersWithTheNewState) {
  CQZButton* onAir = Button("onair", -1, 1);
  CQZButton* talkOver = Button("talkover", -1, 1);
  Call("setMicOnAir", {1});
  EXPECT_EQ(onAir->GetSwitched(), 1);
  // A toggle would bring the switch back to 0 here. The handler still runs for a state that does
  // not change, which accounts for the second L1, l1 pair in the log.
  Call("setMicOnAir", {1});  // set, not toggled
  EXPECT_EQ(onAir->GetSwitched(), 1);
  Call("setMicTalkOver", {1});
  Call("setMicTalkOver", {0});
  EXPECT_EQ(talkOver->GetSwitched(), 0);
  EXPECT_EQ(Events(), (Strings{"L1@-1", "l1@-1", "L1@-1", "l1@-1", "L1@-1", "l1@-1", "L0@-1",
                               "l0@-1"}));
}

TEST_F(ScriptCommands, PitchMovesWithoutFiring) {
  // A negative step raises the position: -400 takes it from -50 up to the end of the range. Both
  // moves log C without F, so the change is shown but not fired.
  CQZSlider* pitch = Slider("deck_pitch", 1, -800, 800);
  Call("moveDeckPitch", {1, 10});
  EXPECT_EQ(pitch->GetPos(), -50);
  Call("moveDeckPitch", {1, -400});
  EXPECT_EQ(pitch->GetPos(), 800);  // clamped
  EXPECT_EQ(Events(), (Strings{"C-50@1", "C800@1"}));
}

TEST_F(ScriptCommands, PanelsOfTheSkinsNamedGroups) {
  // Three panels give pages 0 to 2, so the calls below also cover wrapping: next from 2 goes to 0,
  // and previous from 0 goes to 2.
  auto* group = new QZCustomGroup(frame_->window(), wxPoint(0, 0), wxSize(50, 50), 0);
  for (int i = 0; i < 3; ++i) group->AddPanel();
  group->SetCurrentPanel(0);
  QZBaseWindow::extraGroups[2] = group;
  Call("showPanel", {2, 2});
  EXPECT_EQ(group->currentPage, 2);
  Call("showNextPanel", {2});
  EXPECT_EQ(group->currentPage, 0);
  Call("showPrevPanel", {2});
  EXPECT_EQ(group->currentPage, 2);
  // Had one of these group numbers reached slot 2, showPanel would have set page 1 and
  // showNextPanel would have moved on from there.
  for (int other : {-1, 3, 10, 99}) {
    Call("showPanel", {other, 1});
    Call("showNextPanel", {other});
  }
  EXPECT_EQ(group->currentPage, 2);
  // The shared slot is cleared before the delete, so it never points at a destroyed group.
  QZBaseWindow::extraGroups[2] = nullptr;
  delete group;
}

TEST_F(ScriptCommands, ListAndBrowserModesMoveTheRealViews) {
  // Without both views the mode stays.
  Recorder(kQZControlPlaylist, -1);
  Call("lbBrowserSelect", {0});
  EXPECT_EQ(currentLBMode, 0);
  // There is no expectation for this one: with the views incomplete, the load just has to return.
  Call("deckLBLoad", {1});
  // Removes the recorder from the playlist slot before the real views are built.
  QZBaseWindow::Controls[kQZControlPlaylist] = nullptr;

  kova::test::MainListViews views(frame_->window(), 10, 5);
  const std::string all = std::to_string(views.Rows());
  // Folding the lists node hides two rows, hence the difference of 2.
  const std::string folded = std::to_string(views.Rows() - 2);
  // With more than three rows, row 2 is not the last. The browser step of 3 that ends on row 2 is
  // therefore a move by one row and not a stop at the end.
  ASSERT_GT(views.Rows(), 3);
  struct Step {
    const char* command;
    std::initializer_list<int> args;
    int mode;
    std::string state;
  } steps[] = {
      // A new browser has its cursor on the database.
      {"lbMoveCursor", {2}, 0, "line 7 row 1 rows " + all + " border list"},
      {"lbMoveCursor", {-9}, 0, "line 0 row 1 rows " + all + " border list"},
      {"lbMoveCursor", {4}, 0, "line 4 row 1 rows " + all + " border list"},
      {"lbBrowserSelect", {0}, 1, "line 4 row 1 rows " + all + " border browser"},
      {"lbMoveCursor", {3}, 1, "line 4 row 2 rows " + all + " border browser"},
      // Load in browser mode folds the lists node at the cursor, then unfolds it.
      {"deckLBLoad", {1}, 1, "line 4 row 2 rows " + folded + " border browser"},
      {"deckLBLoad", {1}, 1, "line 4 row 2 rows " + all + " border browser"},
      {"lbToggleSelect", {0}, 0, "line 4 row 2 rows " + all + " border list"},
      {"lbToggleSelect", {0}, 1, "line 4 row 2 rows " + all + " border browser"},
      {"lbListSelect", {0}, 0, "line 4 row 2 rows " + all + " border list"},
      {"lbBrowserSelect", {0}, 1, "line 4 row 2 rows " + all + " border browser"},
      {"lbMoveCursor", {-1}, 1, "line 4 row 1 rows " + all + " border browser"},
      {"lbMoveCursor", {-5}, 1, "line 4 row 0 rows " + all + " border browser"},
      {"lbMoveCursor", {-5}, 1, "line 4 row 0 rows " + all + " border browser"},
  };
  // Each step continues from the state the one before it left. In list mode the cursor moves by
  // the full amount and stops at 0: 7 - 9 gives 0, then + 4 gives 4. In browser mode + 3 moves a
  // single row, and the list line stays at 4.
  for (const Step& s : steps) {
    SCOPED_TRACE(s.command);
    Call(s.command, s.args);
    EXPECT_EQ(currentLBMode, s.mode);
    EXPECT_EQ(views.State(), s.state);
  }
}

// A clock that never waits: a sleep moves the time on and is recorded, so a test can check the
// requested times without spending them.
class CountingClock : public kova::controllers::ControllerClock {
 public:
  double NowMs() override { return now; }
  long Seconds() override { return static_cast<long>(now / 1000); }
  void SleepMs(int ms) override {
    now += ms;
    slept.push_back(ms);
  }
  double now = 5000;
  std::vector<int> slept;
};

TEST_F(ScriptCommands, SleepOnlyForAPositiveTime) {
  CountingClock clock;
  // The clock is a local object, so the previous one is restored before this one goes out of
  // scope.
  auto* previous = kova::controllers::SetControllerClock(&clock);
  for (int ms : {0, -5, 30}) Call("sleep", {ms});
  kova::controllers::SetControllerClock(previous);
  EXPECT_EQ(clock.slept, (std::vector<int>{30}));
}

TEST_F(ScriptCommands, JogCommandsDriveTheDeckPlayersOfDecksAAndB) {
  kova::test::TempDir dir;
  CSoundSource deckA(0, wxString::FromUTF8(dir.path().c_str()),
                     CSoundSource::DiskStepping::kOwnerCalls);
  // The global array holds a plain pointer to a local player, so it is set back to null as soon as
  // the deck checks are done.
  decks[0] = &deckA;
  Call("holdDeckJogWheel", {1, 1});  // no deck B player: nothing
  EXPECT_EQ(deckA.scratching.load(), 0);
  Call("holdDeckJogWheel", {7, 1});  // a deck other than A or B means A
  EXPECT_EQ(deckA.scratching.load(), 1);
  decks[0] = nullptr;
  // Sampler slots: only 1..8, and only a loaded one plays.
  CSamplerPlayer slot(4);
  Sampler[4] = &slot;
  // Script slots count from 1, so 5 means Sampler[4]. It has nothing loaded yet and must stay
  // silent; the other values are out of range or name other slots.
  for (int value : {-1, 0, 5, 9}) Call("samplerPlay", {value});
  EXPECT_EQ(slot.GetPlaying(), 0);
  // Two samples per frame: 4000 values make the 2000 frames passed to Open.
  std::vector<short> frames(2 * 2000, 500);
  ASSERT_EQ(slot.Open(frames.data(), 2000), 1);
  Call("samplerPlay", {9});
  EXPECT_EQ(slot.GetPlaying(), 0);
  Call("samplerPlay", {5});
  EXPECT_EQ(slot.GetPlaying(), 1);
  // The same command on a playing slot stops it.
  Call("samplerPlay", {5});
  EXPECT_EQ(slot.GetPlaying(), 0);
  Sampler[4] = nullptr;
}

TEST_F(ScriptCommands, SkinScriptCallsReachTheControls) {
  CQZSlider* fader = Slider("crossfader", -1, -100, 100);
  CQZButton* onAir = Button("onair", -1, 1);
  // The second function switches the microphone on before it reads the value, so its result also
  // shows that call() takes effect at once.
  ASSERT_EQ(initSkinJScript("function fade_onmousedown(x, y, b, v) { call('setCrossfader', 0); }\n"
                            "function air_onmouseup(x, y, b, v) { call('setMicOnAir', 1);\n"
                            "  return getValue('onAir', -1) + 10 * getValue('onAir', 0); }\n"),
            1);
  callSkinCallbackFunction("fade_onmousedown", -1, -1, -1);
  EXPECT_EQ(fader->GetPos(), -100);
  // The engine value of a global switch needs deck -1; with deck 0 there is no control.
  EXPECT_EQ(callSkinCallbackFunction("air_onmouseup", -1, -1, -1), 1);
  EXPECT_EQ(onAir->GetSwitched(), 1);
  initSkinJScript("");
}

}  // namespace

namespace {

// Stands in for the crossfader's handler until the handlers are bound.
void CrossfaderToMixer(int value, int, int) { mixer->SetCrossfaderPosition(value); }

TEST_F(ScriptCommands, LearnedControllerAndScriptMoveTheMixersCrossfader) {
  CQZMixer engineMixer(4);
  // The handler works through this global pointer, so it has to be set before the first fader move
  // and cleared before the local mixer is destroyed.
  mixer = &engineMixer;
  // 128 positions match the fader's range of 0 to 127, so a controller value of 100 reaches the
  // mixer as 100 with no scaling.
  engineMixer.SetCrossfaderTotalPositions(128);
  CQZSlider* fader = Slider("crossfader", -1, 0, 127);
  fader->OnChangeFired = CrossfaderToMixer;
  fader->SetTotalShortcutsMIDI(1);
  // The message sent inside the lambda is the one bound to the fader. 0xB0 is a MIDI control
  // change, and the same message with value 100 then moves the fader.
  Learn(fader, [] { Midi(0xB0, 0, 9, 1); });
  Midi(0xB0, 0, 9, 100);
  EXPECT_EQ(engineMixer.GetCrossfaderPosition(), 100);
  ASSERT_EQ(initSkinJScript("function x_onmousedown() { call('setCrossfader', 0); }"), 1);
  // The script takes the same way through the fader and its handler, so the mixer goes from 100 to
  // 0 without a controller message.
  callSkinCallbackFunction("x_onmousedown", -1, -1, -1);
  EXPECT_EQ(engineMixer.GetCrossfaderPosition(), 0);
  initSkinJScript("");
  mixer = nullptr;
}

}  // namespace
