// The built-in controller drivers in the started application, one device at a time: the
// device's own bytes arrive on a MIDI port named as the device's driver names it, and the
// test reads what the engine did and which lights went back to the device.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "app/MainFunctions.h"
#include "common/QZActions.h"
#include "controllers/ControllerDrivers.h"
#include "controllers/QZMidiQueue.h"
#include "dsp/QZMixer.h"
#include "dsp/QZSoundCore.h"
#include "fixtures/Signals.h"
#include "fixtures/SkinnedWindows.h"
#include "fixtures/StartedProgramFixture.h"
#include "fixtures/TempDir.h"
#include "gui/QZGuiCore.h"
#include "gui/QZSlider.h"
#include "platform/AudioDevicesTest.h"
#include "platform/MidiSystem.h"
#include "soundio/QZMidi.h"

namespace {

using Bytes = std::vector<uint8_t>;

constexpr int kDeckA = 0;
constexpr int kDeckB = 1;

// One message from the device, what the engine shows once it has been handled, and the
// lights it sends back (in this order, among whatever else the display passes send).
struct Row {
  std::string what;
  Bytes in;
  std::function<bool()> holds;
  std::vector<Bytes> lights;
};

// The messages a device sends for the controls every model has.
struct DeviceMessages {
  Bytes playPress, playRelease;
  Bytes cuePress, cueRelease;
  Bytes jogClockwise;  // one step
  Bytes crossfaderLeft, crossfaderRight;
  std::vector<Bytes> playLightOn, playLightOff;
};

CQZSlider* Slider(const char* action, int deck) {
  const int index = GetActionIndex(action);
  if (index == QZ_ACTION_NONE) return nullptr;
  return dynamic_cast<CQZSlider*>(QZBaseWindow::Controls[GetActionControlIndex(index, deck)]);
}

int EngineValue(const char* name, int deck) {
  int value = -1;
  double dvalue = 0.0;
  int type = 0;
  GetEngineValue(name, deck, value, dvalue, nullptr, 0, type);
  return value;
}

bool Playing(int deck) { return decks[deck]->playing.load() == 1; }

// The jog's scratch pulls the deck forward.
bool ScratchingForward(int deck) {
  return decks[deck]->scratching.load() == 1 && decks[deck]->GetTargetSpeed() > 0.0;
}

// The deck's pitch is what its slider shows (the slider's change handler sets it).
bool PitchFollowsSliderAt(int deck, int position) {
  CQZSlider* pitch = Slider("deck_pitch", deck);
  return pitch != nullptr && pitch->GetPos() == position && decks[deck]->GetPitch() == -position;
}

int PitchTop(int deck) { return Slider("deck_pitch", deck)->GetMax(); }
int PitchBottom(int deck) { return Slider("deck_pitch", deck)->GetMin(); }

bool CrossfaderAt(bool right) {
  CQZSlider* fader = Slider("crossfader", -1);
  return fader != nullptr &&
         mixer->GetCrossfaderPosition() == (right ? fader->GetMax() : fader->GetMin());
}

// A Hercules light: the same controller change on channels 1 and 2.
std::vector<Bytes> HerculesLight(int number, bool on) {
  const auto n = static_cast<uint8_t>(number);
  const uint8_t v = on ? 127 : 0;
  return {{0xB0, n, v}, {0xB1, n, v}};
}

std::vector<Bytes> BehringerLight(int number, bool on) {
  return {{0xB0, static_cast<uint8_t>(number), static_cast<uint8_t>(on ? 64 : 0)}};
}

// What a failed row shows of a deck.
std::string Engine(int deck) {
  CSoundSource* d = decks[deck];
  CQZSlider* pitch = Slider("deck_pitch", deck);
  std::ostringstream out;
  out << "deck " << deck << ": playing " << d->playing.load() << ", scratching "
      << d->scratching.load() << ", target speed " << d->GetTargetSpeed() << ", pitch slider "
      << (pitch ? pitch->GetPos() : -99999) << ", pitch " << d->GetPitch() << ", key lock "
      << d->GetMasterTempo() << ", cue " << EngineValue("cue", deck) << ", monitor "
      << EngineValue("monitor", deck) << ", crossfader " << mixer->GetCrossfaderPosition();
  return out.str();
}

std::string Text(const std::vector<Bytes>& messages) {
  std::ostringstream out;
  for (const Bytes& m : messages) {
    out << "[";
    for (uint8_t b : m) out << " " << static_cast<int>(b);
    out << " ]";
  }
  return out.str();
}

// One packet of the message n times: a turn of the jog arrives at once, before the scratch
// would let go for lack of movement.
Bytes Repeated(const Bytes& message, int n) {
  Bytes out;
  for (int i = 0; i < n; ++i) out.insert(out.end(), message.begin(), message.end());
  return out;
}

// Deck A stopped on its cue point when the rows begin. Cue is held to play from the cue
// point and let go to return to it; play starts and stops the deck with its light; the
// crossfader goes end to end.
std::vector<Row> SharedRows(const DeviceMessages& m) {
  return {
      {"cue held plays from the cue point", m.cuePress, [] { return Playing(kDeckA); },
       m.playLightOn},
      {"cue let go returns to the cue point", m.cueRelease,
       [] { return !Playing(kDeckA) && EngineValue("cue", kDeckA) == 1; }, m.playLightOff},
      {"play starts", m.playPress, [] { return Playing(kDeckA); }, m.playLightOn},
      {"play released", m.playRelease, [] { return Playing(kDeckA); }, {}},
      {"play again stops", m.playPress, [] { return !Playing(kDeckA); }, m.playLightOff},
      {"play released again", m.playRelease, [] { return !Playing(kDeckA); }, {}},
      {"crossfader left", m.crossfaderLeft, [] { return CrossfaderAt(false); }, {}},
      {"crossfader right", m.crossfaderRight, [] { return CrossfaderAt(true); }, {}},
  };
}

// Absolute pitch sliders: the top and the bottom of the slider.
std::vector<Row> AbsolutePitchRows(const Bytes& top, const Bytes& bottom, int deck) {
  return {
      {"pitch to the top", top, [deck] { return PitchFollowsSliderAt(deck, PitchTop(deck)); }, {}},
      {"pitch to the bottom", bottom,
       [deck] { return PitchFollowsSliderAt(deck, PitchBottom(deck)); }, {}},
  };
}

// Relative pitch knobs: one step up moves the slider down by ten.
std::vector<Row> RelativePitchRows(const Bytes& up, int deck) {
  return {
      {"pitch one step", up, [deck] { return PitchFollowsSliderAt(deck, -10); }, {}},
      {"pitch another step", up, [deck] { return PitchFollowsSliderAt(deck, -20); }, {}},
  };
}

std::vector<Row> Join(std::vector<Row> a, const std::vector<Row>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// Started applications show full-size windows: the suite takes the display alone.
class DriverDevicesScreen : public kova::test::StartedProgramFixture {
 protected:
  void TearDown() override {
    StartedProgramFixtureWith::TearDown();
    if (midiInstalled_) kova::platform::SetMidiSystem(previousMidi_);
  }

  // The application started as main starts it, with the device's port (and its output,
  // when it has one) on the MIDI service, and a tone stopped on its cue point on each deck.
  void StartWith(const char* port, bool output) {
    midi_.AddSource(port);
    if (output) midi_.AddDestination(port);
    previousMidi_ = kova::platform::SetMidiSystem(&midi_);
    midiInstalled_ = true;
    devices_ = kova::test::PrepareApplicationStart(&device_);
    ASSERT_TRUE(RunApplicationStart());
    ASSERT_NE(MainFrame, nullptr);
    ASSERT_NE(mixer, nullptr);
    for (int deck : {kDeckA, kDeckB}) LoadTone(deck);
  }

  void LoadTone(int deck) {
    const std::string path = tmp_.file("tone" + std::to_string(deck) + ".wav");
    ASSERT_TRUE(kova::test::WriteWav(path, kova::test::MakeSine(440.0, 10.0)));
    CSoundSource* player = decks[deck];
    ASSERT_NE(player, nullptr);
    ASSERT_EQ(player->OpenFileName(wxString::FromUTF8(path.c_str()), 0, nullptr, 0), 1);
    while (!player->DiskThreadStep() || player->GetLoadingProgressPercent() < 100) wxMilliSleep(1);
    ASSERT_EQ(player->IsLoaded(), 1);
    // The load is shown and the lights it changes are sent before the rows begin.
    kova::test::PumpUntil([&] { return EngineValue("cue", deck) == 1; });
    kova::test::Pump(50);
  }

  // A turn of deck A's jog while its touch is held (so the scratch does not let go between
  // the messages and the check, however slow the machine) pulls the deck forward.
  void PlayJogTurn(const char* what, const Bytes& turn) {
    ASSERT_TRUE(JogScratchEnds(kDeckA));
    decks[kDeckA]->ScratchJogWheelHold(1);
    Play({{what, turn, [] { return ScratchingForward(kDeckA); }, {}}});
    decks[kDeckA]->ScratchJogWheelHold(0);
    EXPECT_TRUE(JogScratchEnds(kDeckA));
  }

  // The jog's scratch lets go of the deck once the jog has been still for a while.
  bool JogScratchEnds(int deck) {
    return kova::test::PumpUntil([&] {
      devices_->Pump(1);
      return decks[deck]->scratching.load() == 0;
    });
  }

  // True when the lights were sent in this order since the row's message.
  bool Sent(const std::vector<Bytes>& lights) const {
    const std::vector<std::vector<uint8_t>> sent = midi_.Sent(0);
    size_t next = 0;
    for (const auto& m : sent) {
      if (next < lights.size() && m == lights[next]) ++next;
    }
    return next == lights.size();
  }

  // Each row's bytes as one packet from the device; the audio device runs while the
  // application handles it.
  void Play(const std::vector<Row>& rows) {
    for (const Row& row : rows) {
      SCOPED_TRACE(row.what);
      midi_.ClearSent();
      ASSERT_TRUE(midi_.Deliver(0, row.in));
      kova::test::PumpUntil([&] {
        devices_->Pump(1);
        return !MidiProcessingRequested() && row.holds() && Sent(row.lights);
      });
      for (const auto& m : midi_.Sent(0)) allSent_.push_back(m);
      EXPECT_TRUE(row.holds()) << Engine(kDeckA) << "\n" << Engine(kDeckB);
      if (!row.lights.empty()) {
        EXPECT_TRUE(Sent(row.lights)) << "expected " << Text(row.lights) << "\nsent "
                                      << Text(midi_.Sent(0));
      }
    }
  }

  kova::test::TempDir tmp_;
  kova::platform::FakeMidiSystem midi_;
  kova::platform::MidiSystem* previousMidi_ = nullptr;
  bool midiInstalled_ = false;
  kova::platform::TestAudioDevices* devices_ = nullptr;
  kova::platform::AudioDeviceId device_{};
  // Everything the rows sent back to the device.
  std::vector<Bytes> allSent_;
};

TEST_F(DriverDevicesScreen, DJConsoleMk2) {
  StartWith("Hercules DJ Console Mk2 MIDI", true);
  ASSERT_EQ(controllerType.load(), kControllerHerculesMk2);
  DeviceMessages m;
  m.playPress = {0xB0, 8, 127};
  m.playRelease = {0xB0, 8, 0};
  m.cuePress = {0xB0, 9, 127};
  m.cueRelease = {0xB0, 9, 0};
  m.jogClockwise = {0xB0, 54, 1};
  m.crossfaderLeft = {0xB0, 49, 0};
  m.crossfaderRight = {0xB0, 49, 127};
  m.playLightOn = HerculesLight(8, true);
  m.playLightOff = HerculesLight(8, false);
  Play(Join(SharedRows(m), RelativePitchRows({0xB0, 52, 1}, kDeckA)));
  PlayJogTurn("jog turned clockwise", Repeated(m.jogClockwise, 3));
}

TEST_F(DriverDevicesScreen, DJControlMP3) {
  StartWith("Hercules DJ Control MP3 MIDI", true);
  ASSERT_EQ(controllerType.load(), kControllerHerculesMP3);
  DeviceMessages m;
  m.playPress = {0xB0, 2, 127};  // deck B
  m.playRelease = {0xB0, 2, 0};
  m.cuePress = {0xB0, 9, 127};
  m.cueRelease = {0xB0, 9, 0};
  m.jogClockwise = {0xB0, 54, 1};
  m.crossfaderLeft = {0xB0, 49, 0};
  m.crossfaderRight = {0xB0, 49, 127};
  Play({{"play deck B", m.playPress, [] { return Playing(kDeckB); }, HerculesLight(2, true)},
        {"play deck B released", m.playRelease, [] { return Playing(kDeckB); }, {}},
        {"play deck B stops", m.playPress, [] { return !Playing(kDeckB); },
         HerculesLight(2, false)}});
  m.playPress = {0xB0, 8, 127};
  m.playRelease = {0xB0, 8, 0};
  m.playLightOn = HerculesLight(8, true);
  m.playLightOff = HerculesLight(8, false);
  Play(Join(SharedRows(m), RelativePitchRows({0xB0, 52, 1}, kDeckA)));
  PlayJogTurn("jog turned clockwise", Repeated(m.jogClockwise, 3));
}

TEST_F(DriverDevicesScreen, DJConsoleRMX) {
  // The port name the device's driver gives, in its own letter case.
  StartWith("Hercules DJ Console RMX MIDI", true);
  ASSERT_EQ(controllerType.load(), kControllerHerculesRMX);
  DeviceMessages m;
  m.playPress = {0xB0, 11, 127};
  m.playRelease = {0xB0, 11, 0};
  m.cuePress = {0xB0, 12, 127};
  m.cueRelease = {0xB0, 12, 0};
  m.jogClockwise = {0xB0, 47, 1};
  m.crossfaderLeft = {0xB0, 57, 0};
  m.crossfaderRight = {0xB0, 57, 127};
  m.playLightOn = HerculesLight(11, true);
  m.playLightOff = HerculesLight(11, false);
  Play(Join(SharedRows(m), AbsolutePitchRows({0xB0, 49, 127}, {0xB0, 49, 0}, kDeckA)));
  PlayJogTurn("jog turned clockwise", Repeated(m.jogClockwise, 3));
  // Beat Lock switches key lock and leaves the pitch alone; Pitch Reset takes the pitch
  // back to zero (slowly, as the settings have it by default).
  const int lockedA = decks[kDeckA]->GetMasterTempo();
  const int lockedB = decks[kDeckB]->GetMasterTempo();
  const auto lockWithPitch = [](int deck, int on, int pitch) {
    return [deck, on, pitch] {
      return decks[deck]->GetMasterTempo() == on && PitchFollowsSliderAt(deck, pitch);
    };
  };
  const auto pitchReturning = [](int deck) {
    return [deck] {
      CQZSlider* slider = Slider("deck_pitch", deck);
      return (slow_reset_pitch[deck] == 1 || slider->GetPos() == 0) &&
             decks[deck]->GetPitch() == -slider->GetPos();
    };
  };
  const int bottomA = PitchBottom(kDeckA);
  const int topB = PitchTop(kDeckB);
  Play({
      {"beat lock A", {0xB0, 8, 127}, lockWithPitch(kDeckA, !lockedA, bottomA), {}},
      {"beat lock A released", {0xB0, 8, 0}, lockWithPitch(kDeckA, !lockedA, bottomA), {}},
      {"beat lock A again", {0xB0, 8, 127}, lockWithPitch(kDeckA, lockedA, bottomA), {}},
      {"beat lock A released again", {0xB0, 8, 0}, lockWithPitch(kDeckA, lockedA, bottomA), {}},
      {"pitch reset A", {0xB0, 17, 127}, pitchReturning(kDeckA), {}},
      {"pitch reset A released", {0xB0, 17, 0}, pitchReturning(kDeckA), {}},
      {"pitch B to the top", {0xB0, 59, 127}, lockWithPitch(kDeckB, lockedB, topB), {}},
      {"beat lock B", {0xB0, 21, 127}, lockWithPitch(kDeckB, !lockedB, topB), {}},
      {"beat lock B released", {0xB0, 21, 0}, lockWithPitch(kDeckB, !lockedB, topB), {}},
      {"pitch reset B", {0xB0, 32, 127}, pitchReturning(kDeckB), {}},
  });
}

TEST_F(DriverDevicesScreen, DJControlMP3e2) {
  StartWith("Hercules DJ Control MP3 e2 MIDI", true);
  ASSERT_EQ(controllerType.load(), kControllerHerculesMP3e2);
  DeviceMessages m;
  m.playPress = {0x90, 15, 127};
  m.playRelease = {0x90, 15, 0};
  m.cuePress = {0x90, 14, 127};
  m.cueRelease = {0x90, 14, 0};
  m.jogClockwise = {0xB0, 48, 1};
  m.crossfaderLeft = {0xB0, 56, 0};
  m.crossfaderRight = {0xB0, 56, 127};
  m.playLightOn = {{0x90, 15, 127}, {0x91, 15, 127}};
  m.playLightOff = {{0x90, 15, 0}, {0x91, 15, 0}};
  Play(Join(SharedRows(m), RelativePitchRows({0xB0, 50, 1}, kDeckA)));
  PlayJogTurn("jog turned clockwise", Repeated(m.jogClockwise, 3));
}

// Both Behringer decks: play at note 18 with its light at controller 18, cue at note 19,
// and jogs that send movements centred on 64.
DeviceMessages BehringerMessages() {
  DeviceMessages m;
  m.playPress = {0x90, 18, 127};
  m.playRelease = {0x80, 18, 0};
  m.cuePress = {0x90, 19, 127};
  m.cueRelease = {0x80, 19, 0};
  m.crossfaderLeft = {0xB0, 1, 0};
  m.crossfaderRight = {0xB0, 1, 127};
  m.playLightOn = BehringerLight(18, true);
  m.playLightOff = BehringerLight(18, false);
  m.jogClockwise = {0xB0, 19, 74};  // a fast clockwise turn
  return m;
}


// After the fast turn, a clockwise turn that slows down: each value is still above 64 but
// below the one before, so no step of it may pull the deck backwards.
const Bytes kBehringerJogSlowingDown = {0xB0, 19, 72, 0xB0, 19, 70, 0xB0, 19, 68, 0xB0, 19, 66};

// On both models notes 35 and 36 are the headphone cue buttons, lit at controllers 2 (A)
// and 1 (B); the decks stay on their tracks.
std::vector<Row> BehringerHeadphoneCueRows() {
  const auto monitors = [](int a, int b) {
    return [a, b] {
      return EngineValue("monitor", kDeckA) == a && EngineValue("monitor", kDeckB) == b &&
             EngineValue("analogIn", kDeckA) == 0 && EngineValue("analogIn", kDeckB) == 0;
    };
  };
  return {
      {"cue mix to B", {0xB0, 17, 127}, monitors(0, 1), {}},
      {"headphone cue A", {0x90, 35, 127}, monitors(1, 1), BehringerLight(2, true)},
      {"headphone cue A released", {0x80, 35, 0}, monitors(1, 1), {}},
      {"headphone cue B off", {0x90, 36, 127}, monitors(1, 0), BehringerLight(1, false)},
      {"headphone cue B released", {0x80, 36, 0}, monitors(1, 0), {}},
      {"headphone cue B on", {0x90, 36, 127}, monitors(1, 1), BehringerLight(1, true)},
  };
}

TEST_F(DriverDevicesScreen, BCD2000) {
  StartWith("BCD2000 MIDI 1", true);
  ASSERT_EQ(controllerType.load(), kControllerBCD2000);
  DeviceMessages m = BehringerMessages();
  Play(Join(SharedRows(m), AbsolutePitchRows({0xB0, 11, 127}, {0xB0, 11, 0}, kDeckA)));
  PlayJogTurn("jog turned clockwise", Repeated(m.jogClockwise, 3));
  PlayJogTurn("jog clockwise, slowing down", kBehringerJogSlowingDown);
  // The cue point set on deck A lights controller 17.
  midi_.ClearSent();
  decks[kDeckA]->SetPosition(44100.0);
  decks[kDeckA]->SetCueAtCurrentPos();
  EXPECT_TRUE(kova::test::PumpUntil([&] { return Sent(BehringerLight(17, true)); }))
      << Text(midi_.Sent(0));
  Play(BehringerHeadphoneCueRows());
}

TEST_F(DriverDevicesScreen, BCD3000) {
  StartWith("BCD3000 MIDI 1", true);
  ASSERT_EQ(controllerType.load(), kControllerBCD3000);
  DeviceMessages m = BehringerMessages();
  Play(Join(SharedRows(m), AbsolutePitchRows({0xB0, 11, 127}, {0xB0, 11, 0}, kDeckA)));
  PlayJogTurn("jog turned clockwise", Repeated(m.jogClockwise, 3));
  PlayJogTurn("jog clockwise, slowing down", kBehringerJogSlowingDown);
  Play(BehringerHeadphoneCueRows());
}

TEST_F(DriverDevicesScreen, Xponent) {
  StartWith("M-Audio Xponent MIDI 1", true);
  ASSERT_EQ(controllerType.load(), kControllerXponent);
  DeviceMessages m;
  m.playPress = {0x90, 36, 127};
  m.playRelease = {0x80, 36, 0};
  m.cuePress = {0x90, 35, 127};
  m.cueRelease = {0x80, 35, 0};
  m.jogClockwise = {0xB0, 22, 66};
  m.crossfaderLeft = {0xB2, 7, 0};
  m.crossfaderRight = {0xB2, 7, 127};
  // The Xponent's lights are not driven: nothing goes back to it.
  Play(Join(SharedRows(m), AbsolutePitchRows({0xE0, 0, 127}, {0xE0, 0, 0}, kDeckA)));
  PlayJogTurn("jog turned clockwise", Repeated(m.jogClockwise, 3));
  EXPECT_TRUE(allSent_.empty()) << Text(allSent_);
}

}  // namespace
