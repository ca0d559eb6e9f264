// The Behringer, M-Audio and Reloop drivers: each model's messages replayed through the
// fake input and the queue, the Behringer lights read back from the output, and input that
// none of the drivers expects.
#include <gtest/gtest.h>

#include <alsa/asoundlib.h>

#include <chrono>
#include <cstdint>
#include <thread>

#include "controllers/ControllerDrivers.h"
#include "controllers/Controllers.h"
#include "controllers/QZControllersBehringer.h"
#include "controllers/QZControllersHercules.h"
#include "controllers/QZMidiQueue.h"
#include "fixtures/DriverFixture.h"
#include "gui/QZSlider.h"
#include "platform/MidiSystemAlsa.h"
#include "soundio/QZMidi.h"

using kova::test::Bytes;
using kova::test::DriverFixture;
using kova::test::Lines;
using kova::test::Replay;

namespace {

class OtherDrivers : public DriverFixture {};

// The rows both Behringer models share (source s1 on the BCD2000; the BCD3000 test
// rewrites the source). Both jogs reach the display with the BCD3000's kind (s2): their
// movements are centred on 64.
std::vector<Replay> BehringerCommonRows(const std::string& s) {
  return {
      {{0xB0, 0, 10}, {"deck_volume@0 B0 c0 n0 v10 " + s}},
      {{0xB0, 1, 11}, {"crossfader@-1 B0 c0 n1 v11 " + s}},
      {{0xB0, 2, 12}, {"deck_volume@1 B0 c0 n2 v12 " + s}},
      {{0xB0, 3, 13}, {"deck_eq_low@0 B0 c0 n3 v13 " + s}},
      {{0xB0, 6, 14}, {"deck_gain@0 B0 c0 n6 v14 " + s}},
      {{0xB0, 7, 15}, {"deck_eq_low@1 B0 c0 n7 v15 " + s}},
      {{0xB0, 10, 16}, {"deck_gain@1 B0 c0 n10 v16 " + s}},
      {{0xB0, 11, 17}, {"deck_pitch@0 B0 c0 n11 v17 " + s}},
      {{0xB0, 12, 18}, {"deck_pitch@1 B0 c0 n12 v18 " + s}},
      {{0xB0, 17, 19}, {"cue_pfl_mix@-1 B0 c0 n17 v19 " + s}},
      {{0xB0, 18, 65}, {"sd_deck@1 B0 c0 n18 v65 s2"}},
      {{0xB0, 19, 63}, {"sd_deck@0 B0 c0 n19 v63 s2"}},
      {{0xB0, 13, 1}, {"learned B0 c0 n13 v1"}},
      {{0xB0, 16, 1}, {"learned B0 c0 n16 v1"}},
      {{0xB0, 20, 1}, {"learned B0 c0 n20 v1"}},
      {{0x90, 0, 127}, {"deck_search_left@0 90 c0 n0 v127 " + s}},
      {{0x80, 3, 0}, {"deck_bend_up@0 80 c0 n3 v0 " + s}},
      {{0x90, 6, 100}, {"deck_search_left@1 90 c0 n6 v100 " + s}},
      {{0x90, 5, 127}, {"deck_loop_out@0 90 c0 n5 v127 " + s}},
      {{0x90, 11, 127}, {"deck_loop_out@1 90 c0 n11 v127 " + s}},
      {{0x90, 12, 127}, {"deck_kill_low@0 90 c0 n12 v127 " + s}},
      {{0x90, 17, 127}, {"deck_scratch@0 90 c0 n17 v127 " + s}},
      {{0x90, 20, 127}, {"deck_kill_low@1 90 c0 n20 v127 " + s}},
      {{0x90, 25, 127}, {"deck_scratch@1 90 c0 n25 v127 " + s}},
      {{0x90, 18, 127}, {"deck_play_pause@0 90 c0 n18 v127 " + s}},
      {{0x80, 18, 0}, {"deck_play_pause@0 80 c0 n18 v0 " + s}},
      {{0x90, 19, 127}, {"deck_cue@0 90 c0 n19 v127 " + s}},
      {{0x90, 26, 127}, {"deck_play_pause@1 90 c0 n26 v127 " + s}},
      {{0x90, 27, 127}, {"deck_cue@1 90 c0 n27 v127 " + s}},
      {{0x90, 31, 127}, {"learned 90 c0 n31 v127"}},
      {{0x90, 34, 127}, {"learned 90 c0 n34 v127"}},
      {{0x90, 37, 127}, {"learned 90 c0 n37 v127"}},
      {{0xE0, 0, 64}, {"learned E0 c0 n0 v64"}},
      {{0xA0, 1, 2}, {"learned A0 c0 n1 v2"}},
  };
}

}  // namespace

TEST_F(OtherDrivers, BCD2000MessagesReachTheirControls) {
  Start({"BCD2000"}, {"BCD2000"});
  Play(BehringerCommonRows("s1"));
  Play({
      {{0x90, 4, 127}, {"deck_back_to_top@0 90 c0 n4 v127 s1"}},
      {{0x90, 10, 127}, {"deck_back_to_top@1 90 c0 n10 v127 s1"}},
      {{0x90, 28, 127}, {"phones_split@-1 90 c0 n28 v127 s1"}},
      {{0x90, 29, 127}, {"talkover@-1 90 c0 n29 v127 s1"}},
      {{0x90, 30, 127}, {"onair@-1 90 c0 n30 v127 s1"}},
      {{0x90, 35, 127}, {"deck_monitor@0 90 c0 n35 v127 s1"}},
      {{0x80, 35, 0}, {"deck_monitor@0 80 c0 n35 v0 s1"}},
      {{0x90, 36, 127}, {"deck_monitor@1 90 c0 n36 v127 s1"}},
  });
}

TEST_F(OtherDrivers, BCD3000MessagesReachTheirControls) {
  Start({"BCD3000"}, {"BCD3000"});
  Play(BehringerCommonRows("s2"));
  Play({
      {{0x90, 4, 127}, {"deck_setcue@0 90 c0 n4 v127 s2"}},
      {{0x90, 10, 127}, {"deck_setcue@1 90 c0 n10 v127 s2"}},
      {{0x90, 28, 127}, {"learned 90 c0 n28 v127"}},
      {{0x90, 29, 127}, {"deck_analogin@0 90 c0 n29 v127 s2"}},
      {{0x90, 30, 127}, {"deck_analogin@1 90 c0 n30 v127 s2"}},
      {{0x90, 35, 127}, {"deck_monitor@0 90 c0 n35 v127 s2"}},
      {{0x80, 35, 0}, {"deck_monitor@0 80 c0 n35 v0 s2"}},
      {{0x90, 36, 127}, {"deck_monitor@1 90 c0 n36 v127 s2"}},
  });
}

TEST_F(OtherDrivers, BehringerJogWheelsStepTheirDisplayAndWrapAtHundred) {
  Start({"BCD2000"}, {"BCD2000"});
  CQZSlider* jw = SliderOf("deck_jw", 0);
  struct Step {
    uint8_t value;
    int position;
  };
  for (const Step& s : {Step{64, 100}, Step{65, 0}, Step{65, 1}, Step{0, 0}, Step{127, 1}}) {
    Inject({0xB0, 19, s.value});
    EXPECT_EQ(jw->GetPos(), s.position) << int(s.value);
    EXPECT_EQ(TakeLog(), (Lines{"sd_deck@0 B0 c0 n19 v" + std::to_string(s.value) + " s2"}));
  }
}

TEST_F(OtherDrivers, WithoutAMainWindowTheBehringerXponentAndReloopDriversDoNothing) {
  for (const char* port : {"BCD2000", "Xponent", "Reloop IE2"}) {
    Start({port});
    hooks_.window = false;
    Inject({0x90, 36, 127});
    Inject({0xB0, 120, 1});
    EXPECT_TRUE(TakeLog().empty()) << port;
    hooks_.window = true;
    Reset();
  }
}

// ---- Behringer lights

namespace {

// The light numbers a model uses for the logical ones: play and cue-point lights are
// swapped on both, the audio-input lights moved on the BCD3000 only.
int LightNumber(bool bcd3000, int led) {
  switch (led) {
    case 1: return bcd3000 ? 7 : 1;
    case 2: return bcd3000 ? 8 : 2;
    case 9: return 10;
    case 10: return 9;
    case 17: return 18;
    case 18: return 17;
    default: return led;
  }
}

// Lights 0..25 switched to on in order, as sent (a number already in that state is not).
std::vector<Bytes> LightRun(bool bcd3000, int on, std::vector<int>& state) {
  std::vector<Bytes> out;
  for (int led = 0; led < 26; ++led) {
    const int n = LightNumber(bcd3000, led);
    if (state[n] == on) continue;
    state[n] = on;
    out.push_back({0xB0, static_cast<uint8_t>(n), static_cast<uint8_t>(on ? 64 : 0)});
  }
  return out;
}

}  // namespace

TEST_F(OtherDrivers, BehringerLightsAreControllerChangesOfSixtyFourOrZero) {
  for (bool bcd3000 : {false, true}) {
    SCOPED_TRACE(bcd3000 ? "BCD3000" : "BCD2000");
    const std::string port = bcd3000 ? "BCD3000" : "BCD2000";
    clock_.slept.clear();
    Start({port}, {port});
    EXPECT_EQ(isBehringerControllerConnected, 1);
    // The light test at start: all on, 250 ms, all off; 5 ms after every fifth light.
    std::vector<int> state(26, 0);
    std::vector<Bytes> test = LightRun(bcd3000, 1, state);
    for (const Bytes& b : LightRun(bcd3000, 0, state)) test.push_back(b);
    EXPECT_EQ(startLights_, test);
    EXPECT_EQ(clock_.slept, (std::vector<int>{5, 5, 5, 5, 5, 5, 250, 5, 5, 5, 5, 5, 5}));
    // Every light on and off; the same state twice sends once.
    for (int on : {1, 0}) {
      for (int led = 0; led < 26; ++led) {
        BehringerBCD2000_SetLedOnOff(static_cast<uint8_t>(led), on);
        BehringerBCD2000_SetLedOnOff(static_cast<uint8_t>(led), on);
      }
      EXPECT_EQ(TakeSent(), LightRun(bcd3000, on, state)) << on;
    }
    BehringerBCD2000_SetLedOnOff(26, 1);
    BehringerBCD2000_SetLedOnOff(255, 1);
    EXPECT_TRUE(TakeSent().empty());
    // Play lights: deck A 18, deck B 10 on both models; no Behringer light for another deck.
    SetControllerPlayState(0, 1);
    SetControllerPlayState(1, 1);
    SetControllerPlayState(2, 0);
    const uint8_t a = 18;
    const uint8_t b = 10;
    EXPECT_EQ(TakeSent(), (std::vector<Bytes>{{0xB0, a, 64}, {0xB0, b, 64}}));
    // The headphone cue buttons' lights: deck A 2, deck B 1 on both models (the BCD3000
    // does not move them as it moves the audio-input lights).
    BehringerBCD2000_SetHeadphoneCueLight(0, 1);
    BehringerBCD2000_SetHeadphoneCueLight(1, 1);
    BehringerBCD2000_SetHeadphoneCueLight(1, 0);
    BehringerBCD2000_SetHeadphoneCueLight(2, 1);
    EXPECT_EQ(TakeSent(), (std::vector<Bytes>{{0xB0, 2, 64}, {0xB0, 1, 64}, {0xB0, 1, 0}}));
    // The knob request and the analog input switch.
    ShowControllerStartLights();
    BehringerBCD2000_SetAnalogAToMicrophone(1);
    BehringerBCD2000_SetAnalogAToMicrophone(0);
    EXPECT_EQ(TakeSent(), (std::vector<Bytes>{{0xB0, 100, 0}, {0xC0, 1, 0}, {0xC0, 0, 0}}));
    // Shut-down switches every light off, the headphone cue light of deck A as well (on
    // the BCD2000 it is the audio-input light 2 of the run).
    deinitControllers();
    state[a] = 1;
    state[b] = 1;
    std::vector<Bytes> off;
    if (bcd3000) {
      off = LightRun(bcd3000, 0, state);
      off.push_back({0xB0, 2, 0});
    } else {
      state[2] = 1;
      off = LightRun(bcd3000, 0, state);
    }
    EXPECT_EQ(TakeSent(), off);
    Reset();
  }
}

TEST_F(OtherDrivers, BehringerWithoutOutputAndOtherModelsSendNoBehringerMessage) {
  Start({"BCD2000"}, {"Other"});
  EXPECT_EQ(isBehringerControllerConnected, 1);
  ShowControllerStartLights();
  BehringerBCD2000_SetLedOnOff(3, 1);
  BehringerBCD2000_SetAnalogAToMicrophone(1);
  SetControllerPlayState(0, 1);
  EXPECT_TRUE(startLights_.empty());
  EXPECT_TRUE(TakeSent().empty());
  Reset();
  // A Hercules output gets no knob request, program change or Behringer light.
  Start({"DJ Console Mk2"}, {"DJ Console Mk2"});
  EXPECT_EQ(isBehringerControllerConnected, 0);
  BehringerBCD2000_RequestKnobsAndFaders();
  BehringerBCD2000_SetAnalogAToMicrophone(1);
  BehringerBCD2000_SetLedOnOff(3, 1);
  EXPECT_TRUE(TakeSent().empty());
}

// ---- M-Audio Xponent and Reloop

TEST_F(OtherDrivers, XponentMessagesReachTheirControls) {
  Start({"M-Audio Xponent"}, {"M-Audio Xponent"});
  EXPECT_EQ(MidiOutController, nullptr);
  Play({
      {{0xB0, 7, 10}, {"deck_volume@0 B0 c0 n7 v10 s32768"}},
      {{0xB1, 8, 11}, {"deck_eq_low@1 B0 c1 n8 v11 s32768"}},
      {{0xB0, 11, 12}, {"deck_gain@0 B0 c0 n11 v12 s32768"}},
      {{0xB0, 22, 60}, {"jogclear@0", "sd_deck@0 B0 c0 n0 v-4 s32768 rel"}},
      {{0xB1, 22, 70}, {"jogclear@1", "sd_deck@1 B0 c1 n0 v6 s32768 rel"}},
      {{0xB2, 7, 13}, {"crossfader@-1 B0 c2 n7 v13 s32768"}},
      {{0xB2, 13, 14}, {"cue_pfl_mix@-1 B0 c2 n13 v14 s32768"}},
      {{0xB2, 8, 15}, {"learned B0 c2 n8 v15"}},
      {{0xB0, 12, 15}, {"learned B0 c0 n12 v15"}},
      {{0xB3, 7, 15}, {"learned B0 c3 n7 v15"}},
      {{0xE0, 5, 90}, {"deck_pitch@0 E0 c0 n5 v90 s32768"}},
      {{0xE1, 0, 10}, {"deck_pitch@1 E0 c1 n0 v10 s32768"}},
      {{0xE2, 0, 10}, {}},
      {{0xE5, 0, 64}, {}},
      {{0x91, 36, 127}, {"deck_play_pause@1 90 c1 n36 v127 s32768"}},
      {{0x93, 36, 127}, {"learned 90 c3 n36 v127"}},
      {{0x92, 36, 127}, {"learned 90 c2 n36 v127"}},
      {{0x80, 2, 0}, {"deck_sync@0 80 c0 n2 v0 s32768"}},
      {{0x90, 10, 127}, {"deck_kill_high@0 90 c0 n10 v127 s32768"}},
      {{0x90, 33, 127}, {"deck_search_left@0 90 c0 n33 v127 s32768"}},
      {{0x90, 35, 127}, {"deck_cue@0 90 c0 n35 v127 s32768"}},
      {{0x90, 40, 127}, {"deck_loop_8@0 90 c0 n40 v127 s32768"}},
      {{0x91, 42, 127}, {"deck_loop_more@1 90 c1 n42 v127 s32768"}},
      {{0x90, 43, 127}, {"deck_loop_out@0 90 c0 n43 v127 s32768"}},
      {{0x90, 44, 127}, {"learned 90 c0 n44 v127"}},
      {{0x90, 3, 127}, {"learned 90 c0 n3 v127"}},
      {{0xA0, 3, 127}, {}},
      {{0xC0, 3}, {}},
  });
}

TEST_F(OtherDrivers, ReloopMessagesReachTheirControls) {
  Start({"Reloop Digital Jockey - IE2"}, {"Reloop Digital Jockey - IE2"});
  EXPECT_EQ(MidiOutController, nullptr);
  Play({
      {{0xB0, 11, 3}, {"jogclear@0", "sd_deck@0 B0 c0 n0 v3 s65536"}},
      {{0xB4, 71, 125}, {"jogclear@1", "sd_deck@1 B0 c4 n0 v125 s65536"}},
      {{0xB0, 12, 1}, {"learned B0 c0 n12 v1"}},
      {{0x90, 11, 127}, {"learned 90 c0 n11 v127"}},
      {{0x85, 60, 0}, {"learned 80 c5 n60 v0"}},
      {{0xE0, 1, 64}, {"deck_pitch@0 E0 c0 n1 v64 s65536"}},
      {{0xE1, 1, 0}, {"deck_pitch@1 E0 c1 n1 v0 s65536"}},
      {{0xE3, 1, 64}, {}},
      {{0xA0, 1, 64}, {}},
  });
  EXPECT_EQ(SliderOf("deck_pitch", 1)->GetPos(), -1000);
}

// ---- Input no driver expects

TEST_F(OtherDrivers, ShortSystemAndStrayMessagesChangeNothing) {
  const char* const ports[] = {"BCD2000", "DJ Console Mk2", "DJ Console Rmx", "DJ Control MP3 e2",
                               "Xponent", "Reloop IE2"};
  for (const char* port : ports) {
    SCOPED_TRACE(port);
    Start({port}, {port});
    TakeSent();
    for (const Bytes& bytes : std::vector<Bytes>{{0x90}, {0xB0, 7}, {0xE0, 1}, {0xF8}, {0xFE},
                                                 {0xF8, 0xFE}, {0xE5, 0, 64}, {0xF0, 0x7E, 0xF7}}) {
      Inject(bytes);
    }
    // The Behringer driver hands statuses it does not know to the learned map, which
    // takes only notes and controller changes; no control is reached.
    for (const std::string& line : TakeLog()) {
      EXPECT_EQ(line.rfind("learned ", 0), 0u) << line;
      EXPECT_EQ(std::string(port), "BCD2000") << line;
    }
    EXPECT_TRUE(TakeSent().empty());
    Reset();
  }
}

TEST_F(OtherDrivers, ALongRunOfRandomBytesKeepsEveryValueInRange) {
  const char* const ports[] = {"BCD3000", "DJ Console Mk2", "DJ Console Rmx", "DJ Control MP3 e2",
                               "Xponent", "Reloop IE2"};
  uint32_t seed = 12345;
  auto next = [&seed] {
    seed = seed * 1103515245u + 12345u;
    return static_cast<uint8_t>(seed >> 16);
  };
  for (const char* port : ports) {
    SCOPED_TRACE(port);
    Start({port}, {port});
    for (int packet = 0; packet < 400; ++packet) {
      Bytes bytes(1 + next() % 9);
      for (uint8_t& b : bytes) b = next();
      // Data bytes above 127 are what a broken device might send.
      Inject(bytes);
    }
    for (const std::string& line : TakeLog()) {
      // No message without its number or value reached a control or the learned map (a
      // jog's value may be negative: it is a movement).
      EXPECT_EQ(line.find(" n-1"), std::string::npos) << line;
      if (line.rfind("learned ", 0) == 0 || line.find(" rel") == std::string::npos) {
        EXPECT_EQ(line.find(" v-"), std::string::npos) << line;
      }
    }
    for (const char* slider : {"deck_jw", "deck_pitch"}) {
      for (int deck = 0; deck <= 1; ++deck) {
        CQZSlider* s = SliderOf(slider, deck);
        EXPECT_GE(s->GetPos(), s->GetMin());
        EXPECT_LE(s->GetPos(), s->GetMax());
      }
    }
    Reset();
  }
}

// ---- Through the ALSA sequencer, when there is one

TEST_F(OtherDrivers, ABehringerOnTheSequencerDrivesItsControls) {
  snd_seq_t* peer = nullptr;
  if (snd_seq_open(&peer, "default", SND_SEQ_OPEN_DUPLEX, 0) < 0) {
    GTEST_SKIP() << "no ALSA sequencer here";
  }
  snd_seq_set_client_name(peer, "Kova Driver Peer");
  const int port = snd_seq_create_simple_port(peer, "BCD2000 Peer",
                                              SND_SEQ_PORT_CAP_READ | SND_SEQ_PORT_CAP_SUBS_READ,
                                              SND_SEQ_PORT_TYPE_MIDI_GENERIC);
  kova::platform::AlsaMidiSystem alsa;
  kova::platform::SetMidiSystem(&alsa);
  Start({});
  EXPECT_EQ(controllerType.load(), 1);
  ASSERT_NE(MidiInController, nullptr);
  snd_seq_event_t ev;
  snd_seq_ev_clear(&ev);
  snd_seq_ev_set_noteon(&ev, 0, 19, 127);
  snd_seq_ev_set_source(&ev, port);
  snd_seq_ev_set_subs(&ev);
  snd_seq_ev_set_direct(&ev);
  snd_seq_event_output_direct(peer, &ev);
  // Wait for the reader thread to queue it (bounded; nothing is timed).
  for (int i = 0; i < 500 && theMIDIqueue.getUsed() < 32; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  MIDIProcessRequestCallback(nullptr, 0);
  EXPECT_EQ(TakeLog(), (Lines{"deck_cue@0 90 c0 n19 v127 s1"}));
  deinitControllers();
  MIDI_uninit();
  kova::platform::SetMidiSystem(midi_.get());
  snd_seq_close(peer);
}
