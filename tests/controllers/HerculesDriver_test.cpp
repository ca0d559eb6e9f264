// The Hercules drivers: each model's messages replayed through the fake input and the
// queue to the controls and the application, and their lights read back from the output.
#include <gtest/gtest.h>

#include <cctype>

#include "controllers/ControllerDrivers.h"
#include "controllers/QZControllersHercules.h"
#include "fixtures/DriverFixture.h"
#include "gui/QZSlider.h"

using kova::test::Bytes;
using kova::test::DriverFixture;
using kova::test::Lines;
using kova::test::Replay;

namespace {

class HerculesDriver : public DriverFixture {};

// A light message on both channels.
std::vector<Bytes> Both(uint8_t status, uint8_t number, uint8_t value) {
  // The second message is the first on the next MIDI channel: 0xB0 gives 0xB0 and 0xB1. The cast
  // is needed because the sum is an int, which the braces would refuse to narrow.
  return {{status, number, value}, {static_cast<uint8_t>(status + 1), number, value}};
}

}  // namespace

// Buttons come in as controller messages and reach the control as notes: a non-zero value becomes
// 90 with v127, so {0xB0, 12, 5} gives 90 n12 v127, and 0 becomes 80 with v0. Sliders keep B0 and
// their value. The channel is passed on, as c3 shows, but the number chooses the deck. A load acts
// on the press and ignores the release.
TEST_F(HerculesDriver, DJConsoleMk2MessagesReachTheirControls) {
  Start({"DJ Console Mk2"}, {"DJ Console Mk2"});
  Play({
      {{0xB0, 8, 127}, {"deck_play_pause@0 90 c0 n8 v127 s128"}},
      {{0xB0, 8, 0}, {"deck_play_pause@0 80 c0 n8 v0 s128"}},
      {{0xB3, 9, 1}, {"deck_cue@0 90 c3 n9 v127 s128"}},
      {{0xB0, 12, 5}, {"deck_search_right@0 90 c0 n12 v127 s128"}},
      {{0xB0, 2, 127}, {"deck_play_pause@1 90 c0 n2 v127 s128"}},
      {{0xB0, 4, 127}, {"deck_sync@1 90 c0 n4 v127 s128"}},
      {{0xB0, 15, 127}, {"deck_loop_1@0 90 c0 n15 v127 s128"}},
      {{0xB0, 13, 127}, {"deck_loop_4@0 90 c0 n13 v127 s128"}},
      {{0xB0, 16, 127}, {"deck_loop_1@1 90 c0 n16 v127 s128"}},
      {{0xB0, 18, 127}, {"deck_loop_4@1 90 c0 n18 v127 s128"}},
      {{0xB0, 19, 127}, {"deck_bend_up@0 90 c0 n19 v127 s128"}},
      {{0xB0, 21, 127}, {"deck_monitor@0 90 c0 n21 v127 s128"}},
      {{0xB0, 22, 0}, {"deck_key_lock@0 80 c0 n22 v0 s128"}},
      {{0xB0, 24, 127}, {"deck_bend_down@1 90 c0 n24 v127 s128"}},
      {{0xB0, 26, 127}, {"deck_key_lock@1 90 c0 n26 v127 s128"}},
      {{0xB0, 27, 127}, {"load@0"}},
      {{0xB0, 27, 0}, {}},
      {{0xB0, 28, 1}, {"load@1"}},
      {{0xB0, 46, 100}, {"deck_eq_low@0 B0 c0 n46 v100 s128"}},
      {{0xB0, 48, 90}, {"deck_eq_high@0 B0 c0 n48 v90 s128"}},
      {{0xB0, 43, 10}, {"deck_eq_low@1 B0 c0 n43 v10 s128"}},
      {{0xB0, 49, 127}, {"crossfader@-1 B0 c0 n49 v127 s128"}},
      {{0xB0, 50, 64}, {"deck_volume@0 B0 c0 n50 v64 s128"}},
      {{0xB0, 51, 3}, {"deck_volume@1 B0 c0 n51 v3 s128"}},
      // Nothing at these numbers, outside 1..57, and for other statuses: no learned map.
      {{0xB0, 29, 127}, {}},
      {{0xB0, 37, 127}, {}},
      {{0xB0, 42, 127}, {}},
      {{0xB0, 58, 127}, {}},
      {{0xB0, 0, 127}, {}},
      {{0x90, 8, 127}, {}},
      {{0xE0, 0, 64}, {}},
  });
}

TEST_F(HerculesDriver, Mk2EffectButtonsCycleThroughTheirModesWithTheLights) {
  Start({"DJ Console Mk2"}, {"DJ Console Mk2"});
  const char* const expected[4][3] = {
      {"deck_loop_1", "deck_loop_2", "deck_loop_4"},
      {"deck_cuepos_1", "deck_cuepos_2", "deck_cuepos_3"},
      {"zaravuzez_fx_on_1", "zaravuzez_fx_on_2", "zaravuzez_fx_on_3"},
      {"deck_loop_1", "deck_loop_2", "deck_loop_4"},
  };
  // Mode 1 lights 7 (controller 14), mode 2 lights 6 (15), mode 0 lights 5 (13).
  std::vector<std::vector<Bytes>> lights = {
      {},
      Both(0xB0, 14, 127),
      {{0xB0, 14, 0}, {0xB1, 14, 0}, {0xB0, 15, 127}, {0xB1, 15, 127}},
      {{0xB0, 13, 127}, {0xB1, 13, 127}, {0xB0, 15, 0}, {0xB1, 15, 0}},
  };
  // Round 0 presses nothing and checks the mode after start. The first press sends one light
  // alone, since the light of mode 0 was not switched on here and its off state has already been
  // sent; the later presses switch one light off and another on.
  for (int press = 0; press < 4; ++press) {
    SCOPED_TRACE(press);
    if (press > 0) {
      Inject({0xB0, 7, 127});
      Inject({0xB0, 7, 0});  // the release changes nothing
      EXPECT_EQ(TakeSent(), lights[press]);
    }
    TakeLog();
    int i = 0;
    for (uint8_t n : {15, 14, 13}) {
      Inject({0xB0, n, 127});
      EXPECT_EQ(TakeLog(), (Lines{std::string(expected[press][i++]) + "@0 90 c0 n" +
                                  std::to_string(n) + " v127 s128"}));
    }
  }
  // Deck B's buttons are still in mode 0.
  Inject({0xB0, 17, 127});
  EXPECT_EQ(TakeLog(), (Lines{"deck_loop_2@1 90 c0 n17 v127 s128"}));
  Inject({0xB0, 1, 127});
  // Controller 1 is deck B's mode button. Its light comes on although deck A has been through all
  // modes, so the mode is kept per deck.
  EXPECT_EQ(TakeSent(), Both(0xB0, 17, 127));  // deck B's light 7
}

// Set as a slider's change handler to prove that it is not run: a fired line would be an extra one
// in the log, and Play compares the log exactly.
void LogFired(int value, int, int deck) {
  kova::test::DriverLog().push_back("fired " + std::to_string(value) + "@" + std::to_string(deck));
}

TEST_F(HerculesDriver, Mk2JogPitchAndBrowsing) {
  Start({"DJ Console Mk2"}, {"DJ Console Mk2"});
  CQZSlider* jw = SliderOf("deck_jw", 0);
  CQZSlider* pitch = SliderOf("deck_pitch", 1);
  // The jog display and the pitch move without their handlers.
  jw->OnChangeFired = LogFired;
  pitch->OnChangeFired = LogFired;
  Play({{{0xB0, 54, 127}, {"jogclear@0", "sd_deck@0 B0 c0 n0 v-1 s128 rel"}}});
  // The jog display runs round 45 positions, 0 to 44, although its slider reaches 100. The value
  // 127 means -1, so 0 goes back to 44 here, and 44 + 1 gives 0 below.
  EXPECT_EQ(jw->GetPos(), 44);  // from 0 back to 44
  Play({{{0xB0, 54, 1}, {"jogclear@0", "sd_deck@0 B0 c0 n0 v1 s128 rel"}}});
  EXPECT_EQ(jw->GetPos(), 0);  // from 44 on to 0
  Play({{{0xB0, 54, 3}, {"jogclear@0", "sd_deck@0 B0 c0 n0 v3 s128 rel"}}});
  EXPECT_EQ(jw->GetPos(), 3);
  // A negative step is the value less 128: 100 - 128 = -28.
  Play({{{0xB0, 55, 100}, {"jogclear@1", "sd_deck@1 B0 c0 n0 v-28 s128 rel"}}});
  Play({{{0xB0, 53, 2}, {}}});
  // Ten pitch units per step, against the sign: +2 gives -20, and then 125, which is -3, adds 30
  // and gives 10. The slider is moved without an input event, so the rows log nothing.
  EXPECT_EQ(pitch->GetPos(), -20);
  Play({{{0xB0, 53, 125}, {}}});
  EXPECT_EQ(pitch->GetPos(), 10);
  // These rows share one state. The knob decides what controller 57 moves, and while the browser
  // is chosen 27 folds a node instead of loading a deck. On controller 57, 127 steps down and 2
  // steps up.
  Play({
      // The browse-mode knob: browser at 2 and below, list at 126 and above.
      {{0xB0, 56, 3}, {}},
      {{0xB0, 56, 2}, {"borders browser"}},
      {{0xB0, 27, 127}, {}},  // the database, under the cursor, does not fold
      {{0xB0, 57, 127}, {"browser row 2"}},
      {{0xB0, 27, 127}, {"browser rows 7"}},  // the lists node folds its two lists
      {{0xB0, 27, 127}, {"browser rows 9"}},
      {{0xB0, 56, 126}, {"borders list"}},
      {{0xB0, 57, 127}, {"playlist line 3"}},
      {{0xB0, 57, 2}, {"playlist line 2"}},
      // Held but short of a step: the jog wheels browse instead.
      {{0xB0, 57, 16}, {}},
      {{0xB0, 54, 126}, {"playlist line 0"}},
      {{0xB0, 57, 64}, {}},
      {{0xB0, 54, 126}, {"jogclear@0", "sd_deck@0 B0 c0 n0 v-2 s128 rel"}},
  });
  // 3 - 2 = 1, so just the last jog turn counted. Had the turn that browsed the list moved the
  // display too, it would stand at 44.
  EXPECT_EQ(jw->GetPos(), 1);
}

// Each message changes one part of a kept state, and the whole state is then passed on. 33 and 34
// are the cues of decks A and B: A alone puts the mix at 0, B alone at 127, both or neither at 63.
// 35 and 36 change the first two values and leave the mix as it was.
TEST_F(HerculesDriver, Mk2HeadphoneButtonsSetTheCueMix) {
  Start({"DJ Console Mk2"});
  Play({
      {{0xB0, 33, 127}, {"phones 0 0 0"}},
      {{0xB0, 34, 127}, {"phones 0 0 63"}},
      {{0xB0, 33, 0}, {"phones 0 0 127"}},
      {{0xB0, 35, 127}, {"phones 127 0 127"}},
      {{0xB0, 36, 5}, {"phones 127 5 127"}},
      {{0xB0, 34, 0}, {"phones 127 5 63"}},
  });
}

// Needs no start, as SetUp has already installed the logging hooks. A non-zero cue counts as on,
// so 127 and 64 act like 1, while split and extra pass through unchanged.
TEST_F(HerculesDriver, HeadphonesStateGivesTheCueMixPosition) {
  struct Row {
    int cueA, cueB, split, extra;
    const char* line;
  };
  const Row rows[] = {{1, 0, 0, 0, "phones 0 0 0"},     {0, 1, 0, 0, "phones 0 0 127"},
                      {1, 1, 1, 0, "phones 1 0 63"},    {0, 0, 0, 7, "phones 0 7 63"},
                      {127, 0, 127, 1, "phones 127 1 0"}, {0, 64, 0, 0, "phones 0 0 127"}};
  for (const Row& r : rows) {
    ControllerChangedHeadphonesState(r.cueA, r.cueB, r.split, r.extra);
    EXPECT_EQ(TakeLog(), (Lines{r.line}));
  }
}

TEST_F(HerculesDriver, DJConsoleRmxMessagesReachTheirControls) {
  Start({"DJ Console Rmx"}, {"DJ Console Rmx"});
  CQZSlider* mix = SliderOf("cue_pfl_mix", -1);
  // Starts away from both ends, so that the moves to 0 and to 127 below are real changes.
  mix->SetPos(50, 0);
  const char* const buttons[11] = {"deck_sync",        "deck_key_lock",   "deck_search_left",
                                   "deck_search_right", "deck_play_pause", "deck_cue",
                                   "deck_back_to_top",  "deck_kill_high", "deck_kill_mid",
                                   "deck_kill_low",     "deck_reset_pitch"};
  // In the order of buttons. Deck A's numbers run from 7 to 17 without a gap, but deck B's do not:
  // its key lock is 21, between 31 and 33.
  const int deckB[11] = {31, 21, 33, 34, 35, 36, 37, 38, 39, 40, 32};
  for (int i = 0; i < 11; ++i) {
    // One round takes a press on deck A and a release on deck B: for sync, 90 n7 v127 and then 80
    // n31 v0.
    Inject({0xB0, static_cast<uint8_t>(7 + i), 127});
    Inject({0xB0, static_cast<uint8_t>(deckB[i]), 0});
    EXPECT_EQ(TakeLog(), (Lines{std::string(buttons[i]) + "@0 90 c0 n" + std::to_string(7 + i) +
                                    " v127 s1024",
                                std::string(buttons[i]) + "@1 80 c0 n" +
                                    std::to_string(deckB[i]) + " v0 s1024"}));
  }
  TakeSent();
  Play({{{0xB0, 20, 127}, {"cue_pfl_mix@-1 B0 c0 n20 v0 s1024"}}});
  EXPECT_EQ(mix->GetPos(), 0);
  EXPECT_EQ(TakeSent(), Both(0xB0, 20, 127));  // light 1 of deck A only
  // A value of 0 still selects deck B's cue: the mix goes to 127 and the light moves from deck A
  // to deck B. The v0 in the line is not the position, so GetPos is checked as well.
  Play({{{0xB0, 24, 0}, {"cue_pfl_mix@-1 80 c0 n24 v0 s1024"}}});
  EXPECT_EQ(mix->GetPos(), 127);
  EXPECT_EQ(TakeSent(), (std::vector<Bytes>{{0xB0, 20, 0}, {0xB1, 20, 0}, {0xB0, 24, 127},
                                            {0xB1, 24, 127}}));
  // The load button depends on the view chosen before it: load@0 at first, but folding the node
  // once the browser has the border. Numbers without an entry go to the learned map with their
  // channel, where the Mk2 driver drops them.
  Play({
      {{0xB0, 18, 127}, {"load@0"}},
      {{0xB0, 22, 127}, {"load@1"}},
      {{0xB0, 22, 0}, {}},
      {{0xB0, 42, 127}, {"playlist line 1", "borders list"}},
      {{0xB0, 43, 0}, {}},
      {{0xB0, 44, 127}, {"borders browser"}},
      {{0xB0, 43, 127}, {"browser row 2"}},
      {{0xB0, 18, 127}, {"browser rows 7"}},  // the lists node folds its two lists
      {{0xB0, 18, 127}, {"browser rows 9"}},
      // Up onto the database, which the view then shows.
      {{0xB0, 42, 127}, {"playlist line -1", "browser row 1"}},
      {{0xB0, 45, 127}, {"borders list"}},
      {{0xB0, 47, 127}, {"jogclear@0", "sd_deck@0 B0 c0 n0 v-1 s1024 rel"}},
      {{0xB0, 48, 5}, {"jogclear@1", "sd_deck@1 B0 c0 n0 v5 s1024 rel"}},
      {{0xB0, 49, 10}, {"deck_pitch@0 B0 c0 n49 v10 s1024"}},
      {{0xB0, 51, 11}, {"deck_gain@0 B0 c0 n51 v11 s1024"}},
      {{0xB0, 54, 12}, {"deck_eq_low@0 B0 c0 n54 v12 s1024"}},
      {{0xB0, 60, 13}, {"deck_volume@1 B0 c0 n60 v13 s1024"}},
      {{0xB0, 62, 14}, {"deck_eq_high@1 B0 c0 n62 v14 s1024"}},
      {{0xB0, 57, 0}, {"crossfader@-1 B0 c0 n57 v0 s1024"}},
      {{0xB2, 19, 1}, {"learned B0 c2 n19 v1"}},
      {{0xB0, 25, 1}, {"learned B0 c0 n25 v1"}},
      {{0xB0, 41, 1}, {"learned B0 c0 n41 v1"}},
      {{0xB0, 58, 1}, {"learned B0 c0 n58 v1"}},
      {{0xB0, 6, 1}, {"learned B0 c0 n6 v1"}},
      {{0xB0, 65, 1}, {"learned B0 c0 n65 v1"}},
      {{0x90, 11, 127}, {}},
  });
}

// On this model the jogs, pitch and sliders send controllers and the buttons send notes. The
// velocity decides between press and release, not the status: {0x80, 18, 64} gives 90 n18 v127.
TEST_F(HerculesDriver, DJControlMP3e2MessagesReachTheirControls) {
  Start({"Hercules DJ Control MP3 e2"}, {"Hercules DJ Control MP3 e2"});
  CQZSlider* pitch = SliderOf("deck_pitch", 0);
  Play({
      {{0xB0, 48, 1}, {"jogclear@0", "sd_deck@0 B0 c0 n0 v1 s4096 rel"}},
      {{0xB0, 49, 127}, {"jogclear@1", "sd_deck@1 B0 c0 n0 v-1 s4096 rel"}},
      {{0xB0, 50, 2}, {}},
      {{0xB0, 52, 20}, {"deck_volume@0 B0 c0 n52 v20 s4096"}},
      {{0xB0, 55, 21}, {"deck_eq_low@0 B0 c0 n55 v21 s4096"}},
      {{0xB0, 57, 22}, {"deck_volume@1 B0 c0 n57 v22 s4096"}},
      {{0xB0, 60, 23}, {"deck_eq_low@1 B0 c0 n60 v23 s4096"}},
      {{0xB0, 56, 24}, {"crossfader@-1 B0 c0 n56 v24 s4096"}},
      {{0xB0, 47, 1}, {"learned B0 c0 n47 v1"}},
      {{0xB0, 61, 1}, {"learned B0 c0 n61 v1"}},
      {{0x90, 1, 127}, {"deck_loop_1@0 90 c0 n1 v127 s4096"}},
      {{0x90, 4, 127}, {"deck_loop_8@0 90 c0 n4 v127 s4096"}},
      {{0x90, 24, 127}, {"deck_loop_8@1 90 c0 n24 v127 s4096"}},
      {{0x90, 10, 127}, {"deck_bend_down@0 90 c0 n10 v127 s4096"}},
      {{0x90, 14, 127}, {"deck_cue@0 90 c0 n14 v127 s4096"}},
      {{0x90, 15, 127}, {"deck_play_pause@0 90 c0 n15 v127 s4096"}},
      // A note-on without velocity releases; a note-off with one presses.
      {{0x90, 15, 0}, {"deck_play_pause@0 80 c0 n15 v0 s4096"}},
      {{0x80, 18, 64}, {"deck_sync@0 90 c0 n18 v127 s4096"}},
      {{0x90, 19, 127}, {"deck_key_lock@0 90 c0 n19 v127 s4096"}},
      {{0x90, 30, 127}, {"deck_bend_down@1 90 c0 n30 v127 s4096"}},
      {{0x90, 39, 127}, {"deck_key_lock@1 90 c0 n39 v127 s4096"}},
      {{0x90, 17, 127}, {"load@0"}},
      {{0x90, 37, 127}, {"load@1"}},
      {{0x90, 41, 127}, {"playlist line 1", "borders list"}},
      {{0x90, 44, 127}, {"borders browser"}},
      {{0x90, 42, 127}, {"browser row 2"}},
      {{0x90, 37, 127}, {"browser rows 7"}},  // the lists node folds its two lists
      {{0x90, 43, 127}, {"borders list"}},
      {{0x90, 46, 127}, {"autodj_next@-1 90 c0 n46 v127 s4096"}},
      {{0x90, 16, 127}, {"cue_pfl_mix@-1 B0 c0 n16 v0 s4096"}},
      {{0x90, 36, 0}, {"cue_pfl_mix@-1 80 c0 n36 v0 s4096"}},
      {{0xA0, 15, 1}, {}},
      {{0xE0, 0, 64}, {}},
  });
  // Set by the {0xB0, 50, 2} row: two steps of -10, moved without a log line.
  EXPECT_EQ(pitch->GetPos(), -20);
  // The notes the table leaves out go to the learned map.
  for (int n : {5, 6, 7, 8, 9, 20, 25, 26, 27, 28, 29, 40, 45, 0, 47, 127}) {
    // Status 0x91 is a note on channel 1, so the learned map must get the real channel and the raw
    // value: c1 and v9, not v127.
    Inject({0x91, static_cast<uint8_t>(n), 9});
    EXPECT_EQ(TakeLog(), (Lines{"learned 90 c1 n" + std::to_string(n) + " v9"}));
  }
}

// ---- Lights

namespace {

// One model's lights as expected messages. A light number means the same on each model, such as 8
// for play, while the message number behind it differs.
struct LightModel {
  const char* port;
  int type;
  uint8_t status;
  // Message number of lights 0..11 per deck; -1 none.
  int numbers[2][12];
};

// The Mk2 and MP3 rows differ in light 1 alone: 21 and 25 against 126 and 125. A play light shares
// its number with the play button, as 8 and 2 on the Mk2.
const LightModel kLightModels[] = {
    {"DJ Console Mk2", 0x80, 0xB0,
     {{22, 21, -1, 10, 9, 13, 15, 14, 8, -1, -1, -1}, {26, 25, 4, -1, 3, 18, 16, 17, 2, -1, -1, -1}}},
    {"DJ Control MP3", 0x100, 0xB0,
     {{22, 126, -1, 10, 9, 13, 15, 14, 8, -1, -1, -1},
      {26, 125, 4, -1, 3, 18, 16, 17, 2, -1, -1, -1}}},
    {"DJ Console Rmx", 0x400, 0xB0,
     {{-1, 20, -1, 7, 12, -1, -1, -1, 11, 16, 15, 14},
      {-1, 24, 31, -1, 36, -1, -1, -1, 35, 40, 39, 38}}},
    {"DJ Control MP3 e2", 0x1000, 0x90,
     {{19, 16, -1, -1, 14, -1, -1, -1, 15, -1, -1, -1},
      {39, 36, -1, -1, 34, -1, -1, -1, 35, -1, -1, -1}}},
};

// The messages of lights first..last of a deck switched to on, as a model sends them.
std::vector<Bytes> LightMessages(const LightModel& m, int deck, int first, int last, int on) {
  // Light 8 of deck 0 on a Mk2, switched on, gives {0xB0, 8, 127} and {0xB1, 8, 127}.
  std::vector<Bytes> out;
  for (int led = first; led <= last; ++led) {
    const int n = m.numbers[deck][led];
    // A light the model lacks gives no message, so the same range can be asked of each model.
    if (n < 0) continue;
    for (const Bytes& b : Both(m.status, static_cast<uint8_t>(n), on ? 127 : 0)) out.push_back(b);
  }
  return out;
}

}  // namespace

class HerculesLights : public DriverFixture, public ::testing::WithParamInterface<LightModel> {};

// The steps build on the lights left by the step before, as the driver remembers each state it has
// sent. Moving or dropping a step changes what the next one must send.
TEST_P(HerculesLights, EveryLightOnAndOffOnBothChannels) {
  const LightModel& m = GetParam();
  Start({m.port}, {m.port});
  EXPECT_EQ(controllerType.load(), m.type);
  // Start switches lights 0..8 of both decks off, one message each, pausing 1 ms after
  // each message and 5 ms after each group of three lights.
  std::vector<Bytes> off = LightMessages(m, 0, 0, 8, 0);
  for (const Bytes& b : LightMessages(m, 1, 0, 8, 0)) off.push_back(b);
  EXPECT_EQ(startLights_, off);
  int pauses5 = 0;
  for (int ms : clock_.slept) pauses5 += ms == 5;
  // Nine lights per deck make three groups of three, and two decks make six long pauses.
  EXPECT_EQ(pauses5, 6);
  for (int deck = 0; deck <= 1; ++deck) {
    // On comes first because start-up left lights 0 to 8 off, and a repeated off would send
    // nothing. The factor 5 shows that a non-zero state other than 1 is still sent as 127.
    for (int on : {1, 0}) {
      for (int led = 0; led <= 11; ++led) Hercules_SetLedOnOff(led, deck, on * 5);
      EXPECT_EQ(TakeSent(), LightMessages(m, deck, 0, 11, on)) << "deck " << deck << " on " << on;
    }
  }
  // A state already sent is not sent again; other decks and lights outside the cache nothing.
  Hercules_SetLedOnOff(8, 0, 1);
  Hercules_SetLedOnOff(8, 0, 1);
  Hercules_SetLedOnOff(8, 2, 1);
  Hercules_SetLedOnOff(8, -1, 1);
  Hercules_SetLedOnOff(1100, 0, 1);
  Hercules_SetLedOnOff(-1, 0, 1);
  // Six calls, one light: the first switches play on, the second repeats it, and the other four
  // name a deck or light that does not exist.
  EXPECT_EQ(TakeSent(), LightMessages(m, 0, 8, 8, 1));
  // The play light: one deck, or both for any other deck.
  SetControllerPlayState(0, 0);
  EXPECT_EQ(TakeSent(), LightMessages(m, 0, 8, 8, 0));
  SetControllerPlayState(1, 1);
  EXPECT_EQ(TakeSent(), LightMessages(m, 1, 8, 8, 1));
  SetControllerPlayState(0, 1);
  EXPECT_EQ(TakeSent(), LightMessages(m, 0, 8, 8, 1));
  // Both play lights are on at this point, so switching them off sends messages for both decks, A
  // first.
  SetControllerPlayState(2, 0);
  std::vector<Bytes> both = LightMessages(m, 0, 8, 8, 0);
  for (const Bytes& b : LightMessages(m, 1, 8, 8, 0)) both.push_back(b);
  EXPECT_EQ(TakeSent(), both);
  // All lights on sends every light again, whatever was sent before.
  Hercules_SetAllLeds(1);
  std::vector<Bytes> all = LightMessages(m, 0, 0, 8, 1);
  for (const Bytes& b : LightMessages(m, 1, 0, 8, 1)) all.push_back(b);
  EXPECT_EQ(TakeSent(), all);
  // The lights of the end of start-up: effect mode 0 and the headphone cue of both decks;
  // no knob request to a Hercules.
  Hercules_SetAllLeds(0);
  TakeSent();
  // For a Mk2 this gives 13, 18, 21 and 25, each on both channels. The MP3 e2 has no light 5, so
  // its list holds light 1 alone, 16 and 36.
  ShowControllerStartLights();
  std::vector<Bytes> start = LightMessages(m, 0, 5, 5, 1);
  for (const Bytes& b : LightMessages(m, 1, 5, 5, 1)) start.push_back(b);
  for (const Bytes& b : LightMessages(m, 0, 1, 1, 1)) start.push_back(b);
  for (const Bytes& b : LightMessages(m, 1, 1, 1, 1)) start.push_back(b);
  EXPECT_EQ(TakeSent(), start);
  // Shut-down switches everything off again.
  deinitControllers();
  // The same messages as at start: lights that are already off are sent again too.
  EXPECT_EQ(TakeSent(), off);
}

INSTANTIATE_TEST_SUITE_P(Models, HerculesLights, ::testing::ValuesIn(kLightModels),
                         [](const auto& info) {
                           std::string name;
                           // gtest allows no spaces in a case name, so DJ Console Mk2 becomes
                           // DJConsoleMk2. The shortened names must stay distinct.
                           for (const char* p = info.param.port; *p; ++p) {
                             if (std::isalnum(static_cast<unsigned char>(*p))) name += *p;
                           }
                           return name;
                         });

TEST_F(HerculesDriver, TheMk1LightOneIsTheMk2s) {
  Start({"DJ Console Mk2"}, {"DJ Console Mk2"});
  // The type is set by hand after a Mk2 start, which leaves the output open for the lights.
  controllerType.store(0x40);
  Hercules_SetLedOnOff(1, 0, 1);
  Hercules_SetLedOnOff(1, 1, 1);
  EXPECT_EQ(TakeSent(), (std::vector<Bytes>{{0xB0, 21, 127}, {0xB1, 21, 127}, {0xB0, 25, 127},
                                            {0xB1, 25, 127}}));
}

TEST_F(HerculesDriver, WithoutAnOutputNothingIsSentAndNothingFails) {
  // The output is listed but matches no model, so it stays closed; TakeSent could still show a
  // message sent to it.
  Start({"DJ Console Mk2"}, {"Other Port"});
  ASSERT_EQ(MidiOutController, nullptr);
  for (int led = 0; led <= 11; ++led) Hercules_SetLedOnOff(led, 0, 1);
  Hercules_SetAllLeds(1);
  SetControllerPlayState(0, 1);
  ShowControllerStartLights();
  // With an output this mode press would switch a light, so it is the one path here that starts
  // from an incoming message.
  Inject({0xB0, 7, 127});
  EXPECT_TRUE(TakeSent().empty());
  EXPECT_TRUE(startLights_.empty());
}
