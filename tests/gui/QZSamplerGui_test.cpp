// The sampler strips over real slot players and a real mixer: the layout in the control
// table, the read-outs and what the faders do to the mixer and the speed, the beats list, a
// one-shot end reaching the play switch at the next tick, loading through the file dialog
// (a file over 30 seconds shows "error") and the banks' loaders.
#include "gui/QZSamplerGui.h"

#include <gtest/gtest.h>
#include <wx/filedlg.h>

#include <array>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "common/QZLanguages.h"
#include "common/QZPointerList.h"
#include "dsp/QZMixer.h"
#include "dsp/QZSamplerPlayer.h"
#include "fixtures/EnginelessSampler.h"
#include "fixtures/ScriptedUiHooks.h"
#include "fixtures/Signals.h"
#include "fixtures/SkinnedWindows.h"
#include "fixtures/TempDir.h"
#include "fixtures/WxToolkit.h"
#include "gui/QZButton.h"
#include "gui/QZDropDownList.h"
#include "gui/QZGuiCore.h"
#include "gui/QZSlider.h"
#include "gui/QZStaticText.h"
#include "platform/UiHooks.h"

namespace {

using kova::test::ShownSkinnedFrame;
using kova::test::TempDir;
using kova::test::ToolkitReady;

// Frames in one rendered block. The one-shot test relies on it: a sample of 1000 frames plays on
// after one block and ends within the second.
constexpr int kPeriod = 512;
constexpr int kSlots = CSamplerGui::kMaxStrips;

// The engine the strips reach through their services.
struct Engine {
  // Declared before the mixer because the mixer is handed plain pointers to the players. Members
  // are destroyed in reverse order, so the mixer goes first.
  std::array<std::unique_ptr<CSamplerPlayer>, kSlots> players;
  std::unique_ptr<CQZMixer> mixer;
};
// The panel services are plain functions without a context argument, so they find the engine here.
// It points into the running fixture and is null between tests.
Engine* g_engine = nullptr;
wxString g_samplesFolder;

// Gives null without an engine and for a slot outside the range, so the array is never indexed out
// of bounds.
CSamplerPlayer* PlayerOf(int slot) {
  return g_engine && slot >= 0 && slot < kSlots ? g_engine->players[slot].get() : nullptr;
}
CQZMixer* MixerOf() {
  return g_engine ? g_engine->mixer.get() : nullptr;
}
wxString SamplesFolderOf() {
  return g_samplesFolder;
}
// The slots the strips' clear buttons told the application of, in order.
std::vector<int> g_cleared;
void SlotClearedOf(int slot) {
  g_cleared.push_back(slot);
}

// A mixer wired as start-up wires it: decks, preview, then the sampler slots from channel 3.
std::unique_ptr<CQZMixer> MakeMixer(const std::array<CSamplerPlayer*, kSlots>& players) {
  auto mixer = std::make_unique<CQZMixer>(4410);
  // Three channels without a player take indices 0 to 2, so slot s sits on channel 3 + s.
  for (int i = 0; i < 3; ++i) mixer->AddMixerChannel(nullptr);
  // A player may be null here: the reference mixer of the volume test fills one slot and leaves
  // the others empty.
  for (CSamplerPlayer* p : players) mixer->AddMixerChannel(p);
  // 128 positions match the volume slider, whose values run from 0 to 127.
  mixer->SetFadersTotalPositions(128);
  mixer->SetCrossfaderTotalPositions(128);
  return mixer;
}

// One block of the sampler bus and the headphone bus.
struct Buses {
  std::vector<float> sampler, phones;
};
// Mixes one block and moves the players on by it. The deck inputs are zero-filled, so what arrives
// on the sampler bus comes from the slots. The last output buffer is thrown away.
Buses Render(CQZMixer& mixer, int frames = kPeriod) {
  std::vector<float> a(2 * frames), b(2 * frames), m(2 * frames);
  Buses out{std::vector<float>(2 * frames), std::vector<float>(2 * frames)};
  // The vectors hold left and right in turn, and the mixer wants arrays of pairs. Frame i lies at
  // 2 * i and 2 * i + 1.
  float(*decks[2])[2] = {reinterpret_cast<float(*)[2]>(a.data()),
                         reinterpret_cast<float(*)[2]>(b.data())};
  mixer.GetOutputSignalForExternalMixer(decks, reinterpret_cast<float(*)[2]>(out.sampler.data()),
                                        reinterpret_cast<float(*)[2]>(out.phones.data()),
                                        reinterpret_cast<float(*)[2]>(m.data()), frames);
  return out;
}

// Stereo 16-bit frames of one constant value.
std::vector<short> Constant(int frames, short value = 8000) {
  return std::vector<short>(2 * static_cast<size_t>(frames), value);
}

// Writes a stereo file and returns its path. Despite the name it holds a constant level of 0.1,
// not silence. The length is rounded to whole frames: 1.0 second gives 44100 frames.
std::string SilentWav(const TempDir& dir, const std::string& name, double seconds) {
  kova::test::Signal s;
  s.samples.assign(2 * static_cast<size_t>(std::lrint(seconds * 44100)), 0.1f);
  const std::string path = dir.file(name);
  // EXPECT and not ASSERT, because ASSERT returns without a value and does not compile in a
  // function that returns a string.
  EXPECT_TRUE(kova::test::WriteWav(path, s));
  return path;
}

// Presses and releases at the same point inside the control, which runs its handler as a real
// click would. On a switch each call flips the state.
void Click(QZCustomControl* c) {
  c->EmulateAction(kQZInputPress, 0, 2, 2, 1, -1, 0, -1, -1, -1, L' ', c->GetDeck());
  c->EmulateAction(kQZInputRelease, 0, 2, 2, 1, -1, 0, -1, -1, -1, L' ', c->GetDeck());
}

class SamplerGuiTest : public ::testing::Test {
 protected:
  void SetUp() override {
    KOVA_REQUIRE_DISPLAY();
    // Has to come before the strips are built, because they take captions from the loaded
    // language.
    ASSERT_EQ(LoadLanguage(wxString::FromUTF8(KOVA_SOURCE_DIR "/resources/languages/english.xml")),
              1);
    std::array<CSamplerPlayer*, kSlots> raw{};
    for (int i = 0; i < kSlots; ++i) {
      engine_.players[i] = std::make_unique<CSamplerPlayer>(i);
      raw[i] = engine_.players[i].get();
    }
    engine_.mixer = MakeMixer(raw);
    g_engine = &engine_;
    g_samplesFolder = wxString::FromUTF8(samples_.path() + "/");
    // A reference to the table shared by all strips, so what is set here stays in force until
    // TearDown puts the stand-alone services back.
    QZSamplerPanelServices& services = SamplerPanelServices();
    services.player = &PlayerOf;
    services.mixer = &MixerOf;
    services.samplesFolder = &SamplesFolderOf;
    services.slotCleared = &SlotClearedOf;
    g_cleared.clear();
    // An application-wide flag that is raised when a file is chosen. It would otherwise carry over
    // and change the starting folder of the first dialog.
    FDeck_ZaravuzezFX_SamplesDefaultDirAlreadyUsed = 0;
    frame_ = std::make_unique<ShownSkinnedFrame>();
    hooks_ = std::make_unique<kova::test::ScriptedUiHooks>();
  }
  // The strips go first, while their window, the services and the players still exist. The engine
  // pointer is cleared only after the services that use it have been replaced.
  void TearDown() override {
    strips_.clear();
    frame_.reset();
    hooks_.reset();
    kova::test::InstallEnginelessSamplerServices();
    g_engine = nullptr;
    // The players live until the fixture is destroyed, after the strips, so no callback into the
    // strips may stay set. A player is null if SetUp stopped before making it.
    for (auto& p : engine_.players) {
      if (p) p->endCallback.store(nullptr);
    }
  }

  // Strips 0 .. n-1 as the application builds them.
  void MakeStrips(int n) {
    for (int i = 0; i < n; ++i) {
      strips_.push_back(std::make_unique<CSamplerGui>(frame_->window(), 10, 10, 100, 200, -1));
    }
  }
  CSamplerGui& Strip(int i) { return *strips_[i]; }
  CSamplerPlayer& Player(int i) { return *engine_.players[i]; }
  wxString Caption(int strip, CSamplerGui::TextKind kind) {
    return Strip(strip).Text(kind)->GetCaption();
  }

  Engine engine_;
  TempDir samples_;
  // Kept apart from the Samples folder, so the dialog test can tell the two starting folders from
  // each other.
  TempDir files_;
  std::unique_ptr<ShownSkinnedFrame> frame_;
  std::unique_ptr<kova::test::ScriptedUiHooks> hooks_;
  std::vector<std::unique_ptr<CSamplerGui>> strips_;
};

TEST_F(SamplerGuiTest, StripsStandSideBySideWithTheirControlsInTheTable) {
  MakeStrips(3);
  for (int s = 0; s < 3; ++s) {
    SCOPED_TRACE(s);
    CSamplerGui& strip = Strip(s);
    EXPECT_EQ(strip.GetSlot(), s);
    EXPECT_EQ(CSamplerGui::Samplers[s], &strip);
    struct Expect {
      QZCustomControl* control;
      int x, y, w, h, kind;
    };
    // Strips are 111 pixels apart: slot 0 starts at 10, slot 1 at 121 and slot 2 at 232. The
    // offsets in the table below are relative to this corner.
    const int x = 10 + 111 * s, y = 10;
    const Expect controls[] = {
        {strip.Button(CSamplerGui::kPlay), x, y, 72, 16, CSamplerGui::kPlay},
        {strip.Slider(CSamplerGui::kPositionBar), x, y + 18, 72, 6, CSamplerGui::kPositionBar},
        {strip.Text(CSamplerGui::kName), x, y + 26, 56, 14, CSamplerGui::kName},
        {strip.Button(CSamplerGui::kClear), x + 58, y + 26, 14, 14, CSamplerGui::kClear},
        {strip.Slider(CSamplerGui::kVolume), x + 12, y + 44, 12, 64, CSamplerGui::kVolume},
        {strip.Slider(CSamplerGui::kPitch), x + 48, y + 44, 12, 64, CSamplerGui::kPitch},
        {strip.Text(CSamplerGui::kVolumeReadOut), x, y + 110, 35, 14, CSamplerGui::kVolumeReadOut},
        {strip.Text(CSamplerGui::kPitchReadOut), x + 37, y + 110, 35, 14,
         CSamplerGui::kPitchReadOut},
        {strip.Button(CSamplerGui::kLoop), x, y + 128, 72, 16, CSamplerGui::kLoop},
        {strip.Button(CSamplerGui::kSync), x, y + 148, 72, 16, CSamplerGui::kSync},
        {strip.Text(CSamplerGui::kTempoReadOut), x, y + 168, 35, 14, CSamplerGui::kTempoReadOut},
        {strip.BeatsList(), x + 37, y + 168, 35, 14, CSamplerGui::kBeats},
        {strip.Button(CSamplerGui::kLoad), x, y + 186, 72, 16, CSamplerGui::kLoad},
    };
    // The first control of strip 0 must take kFirstControlIndex. For later strips the first tag is
    // left open, and the check covers the unbroken run of tags after it.
    int previousTag = s == 0 ? CSamplerGui::kFirstControlIndex - 1 : -1;
    for (const Expect& e : controls) {
      ASSERT_NE(e.control, nullptr);
      EXPECT_EQ(e.control->GetPosition(), wxPoint(e.x, e.y));
      EXPECT_EQ(e.control->GetSize(), wxSize(e.w, e.h));
      // Handlers get a tag and can find the strip and the kind of control from these two values,
      // so they must match the position in the table.
      EXPECT_EQ(e.control->ownerValues[0], s);
      EXPECT_EQ(e.control->ownerValues[1], e.kind);
      EXPECT_EQ(QZBaseWindow::Controls[e.control->GetTag()], e.control);
      if (previousTag >= 0) {
        EXPECT_EQ(e.control->GetTag(), previousTag + 1) << "first free entries in order";
      }
      previousTag = e.control->GetTag();
    }
  }
  // The captions as the strip starts.
  EXPECT_EQ(Strip(0).Button(CSamplerGui::kPlay)->GetLabel(), "PLAY");
  EXPECT_EQ(Strip(0).Button(CSamplerGui::kLoop)->GetLabel(), "LOOP");
  EXPECT_EQ(Strip(0).Button(CSamplerGui::kSync)->GetLabel(),
            GetTextByName("txt_auto_sync").Upper());
  EXPECT_EQ(Caption(0, CSamplerGui::kName), "-");
  EXPECT_EQ(Strip(0).Button(CSamplerGui::kClear)->GetLabel(), "X");
  EXPECT_EQ(Caption(0, CSamplerGui::kVolumeReadOut), "100");
  EXPECT_EQ(Caption(0, CSamplerGui::kPitchReadOut), "0 %");
  EXPECT_EQ(Caption(0, CSamplerGui::kTempoReadOut), "--- BPM");
  EXPECT_EQ(Strip(0).BeatsList()->GetEntryCount(), CSamplerGui::kBeatsEntries);
  EXPECT_EQ(Strip(0).BeatsList()->GetSelected(), 0);
  EXPECT_EQ(Strip(0).GetVolume(), 127);
  EXPECT_EQ(Strip(0).GetPitch(), 0);
  // Set by the strip when it was built; it is the way the end of a sample reaches the strip.
  EXPECT_EQ(Player(0).endCallback.load(), &CSamplerGui::FSamplerCallback);

  // Shortcut slots: buttons one keyboard and one MIDI, sliders two keyboard and one MIDI.
  EXPECT_EQ(Strip(0).Button(CSamplerGui::kLoad)->GetTotalShortcutsKB(), 1);
  EXPECT_EQ(Strip(0).Button(CSamplerGui::kLoad)->GetTotalShortcutsMIDI(), 1);
  EXPECT_EQ(Strip(0).Slider(CSamplerGui::kPitch)->GetTotalShortcutsKB(), 2);
  EXPECT_EQ(Strip(0).Slider(CSamplerGui::kPitch)->GetTotalShortcutsMIDI(), 1);
  EXPECT_EQ(Strip(0).Button(CSamplerGui::kPlay)->GetSwitchMode(), 1);
  EXPECT_EQ(Strip(0).Button(CSamplerGui::kLoad)->GetSwitchMode(), 0);

  // A template from the skin shows that class's controls of every strip again.
  for (int s = 0; s < 3; ++s) Strip(s).Button(CSamplerGui::kLoop)->Hide();
  Strip(1).Slider(CSamplerGui::kVolume)->Hide();
  CQZParameterList buttonTemplate;
  CSamplerGui::SetTemplateButton(&buttonTemplate);
  for (int s = 0; s < 3; ++s) EXPECT_TRUE(Strip(s).Button(CSamplerGui::kLoop)->IsShown()) << s;
  // The button template must not touch other classes, so the slider hidden above stays hidden.
  EXPECT_FALSE(Strip(1).Slider(CSamplerGui::kVolume)->IsShown());
  // Takes the template back before the local list goes out of scope.
  CSamplerGui::SetTemplateButton(nullptr);

  // Destroying a strip has to empty its entry in the static table and lower the count, or a later
  // lookup would reach a dead object.
  strips_.pop_back();
  EXPECT_EQ(CSamplerGui::TotalSamplers, 2);
  EXPECT_EQ(CSamplerGui::Samplers[2], nullptr);
}

// Volume is a percentage of 127 rounded to the nearest whole number: 64 gives 50.4 and shows 50,
// 20 gives 15.7 and shows 16. Pitch is in hundredths of a percent with the sign turned, and cut to
// one decimal: 99 shows -0.9 and not -1.0. Exactly 0 has its own text, while -1 shows 0.0 %.
TEST_F(SamplerGuiTest, ReadOutTexts) {
  const std::pair<int, const char*> volume[] = {
      {127, "100"}, {64, "50"}, {0, "0"}, {1, "1"}, {20, "16"}};
  for (const auto& [value, text] : volume)
    EXPECT_EQ(CSamplerGui::VolumeReadOut(value), text) << value;
  // Upward values slow down and read negative.
  const std::pair<int, const char*> pitch[] = {{1234, "-12.3 %"}, {-50, "0.5 %"},    {0, "0 %"},
                                               {5000, "-50.0 %"}, {-5000, "50.0 %"}, {-1, "0.0 %"},
                                               {99, "-0.9 %"},    {-1005, "10.0 %"}};
  for (const auto& [value, text] : pitch)
    EXPECT_EQ(CSamplerGui::PitchReadOut(value), text) << value;
}

TEST_F(SamplerGuiTest, TheVolumeFaderSetsTheSlotsMixerFaders) {
  MakeStrips(2);
  // A reference engine set by hand: the strip must give the very same mix.
  CSamplerPlayer reference(1);
  // Only slot 1 has a player, as in the engine under test, where the other slot players have
  // nothing loaded.
  std::array<CSamplerPlayer*, kSlots> refPlayers{};
  refPlayers[1] = &reference;
  std::unique_ptr<CQZMixer> refMixer = MakeMixer(refPlayers);
  std::vector<short> tone = Constant(44100);
  // Both players get the same audio and start together. Each round below renders the same number
  // of blocks on both mixers, so they stay in step and the samples can be compared for equality.
  for (CSamplerPlayer* p : {&Player(1), &reference}) {
    ASSERT_EQ(p->Open(tone.data(), 44100), 1);
    p->SetPlaying(1);
  }
  struct Case {
    int position;
    const char* text;
  };
  for (const Case& k : {Case{64, "50"}, Case{127, "100"}, Case{20, "16"}}) {
    // The second argument makes the slider run its handler, as a move by the user would.
    Strip(1).Slider(CSamplerGui::kVolume)->SetPos(k.position, 1);
    EXPECT_EQ(Caption(1, CSamplerGui::kVolumeReadOut), k.text);
    // Channel 4 is slot 1 after the three leading channels. The strip has to move both the channel
    // fader and the headphone cue fader, or the second comparison fails.
    refMixer->SetFaderPosition(4, k.position);
    refMixer->SetCuePFLFaderPosition(4, k.position);
    for (int block = 0; block < 3; ++block) {  // past the fader ramps
      const Buses got = Render(*engine_.mixer);
      const Buses want = Render(*refMixer);
      // The first two blocks may still hold the ramp from the previous position, so only the third
      // is compared.
      if (block < 2) continue;
      EXPECT_EQ(got.sampler, want.sampler) << k.position;
      EXPECT_EQ(got.phones, want.phones) << k.position;
    }
  }
  // And the fader is not a no-op: 20 is quieter than 127.
  Strip(1).Slider(CSamplerGui::kVolume)->SetPos(127, 1);
  for (int i = 0; i < 3; ++i) Render(*engine_.mixer);
  // The input is constant, so the level of any one sample will do; index 100 is the left side of
  // frame 50. The test renders 17 blocks or 8704 frames in all, so the tone of 44100 frames does
  // not run out.
  const float loud = std::fabs(Render(*engine_.mixer).sampler[100]);
  Strip(1).Slider(CSamplerGui::kVolume)->SetPos(20, 1);
  for (int i = 0; i < 3; ++i) Render(*engine_.mixer);
  const float quiet = std::fabs(Render(*engine_.mixer).sampler[100]);
  EXPECT_GT(loud, 0.0f);
  EXPECT_LT(quiet, loud * 0.5f);
}

// The speed is 1 - position / 10000, so moving up slows down: 1234 gives 0.8766 and -5000 gives
// 1.5.
TEST_F(SamplerGuiTest, ThePitchFaderSetsTheSpeed) {
  MakeStrips(1);
  std::vector<short> tone = Constant(44100);
  ASSERT_EQ(Player(0).Open(tone.data(), 44100), 1);
  struct Case {
    int position;
    double speed;
    const char* text;
  };
  for (const Case& k : {Case{1234, 0.8766, "-12.3 %"}, Case{-50, 1.005, "0.5 %"},
                        Case{0, 1.0, "0 %"}, Case{-5000, 1.5, "50.0 %"}}) {
    Strip(0).Slider(CSamplerGui::kPitch)->SetPos(k.position, 1);
    EXPECT_NEAR(Player(0).GetSpeed(), k.speed, 1e-12) << k.position;
    EXPECT_EQ(Caption(0, CSamplerGui::kPitchReadOut), k.text);
  }
  // Starting play shows the speed the slot plays at (an auto sync sets it) on the fader.
  Player(0).SetSpeed(0.8766);
  // Here the data runs the other way, from the player to the fader: (1 - 0.8766) * 10000 = 1234.
  // Without this the fader would show its old position, here -5000.
  Strip(0).Button(CSamplerGui::kPlay)->SetSwitched(1, 1);
  EXPECT_EQ(Player(0).GetPlaying(), 1);
  EXPECT_EQ(Strip(0).GetPitch(), 1234);
  EXPECT_EQ(Caption(0, CSamplerGui::kPitchReadOut), "-12.3 %");
  // Moving the fader to match must not alter the speed it was read from.
  EXPECT_NEAR(Player(0).GetSpeed(), 0.8766, 1e-12);
}

// The tempo is beats * 60 / seconds. Over two seconds 4 beats give 120 BPM and 32 give 960. With 0
// beats there is no tempo, and dashes are shown.
TEST_F(SamplerGuiTest, TheBeatsListSetsTheLengthInBeatsAndTheTempo) {
  MakeStrips(1);
  std::vector<short> tone = Constant(88200);  // two seconds
  ASSERT_EQ(Player(0).Open(tone.data(), 88200), 1);
  CQZDropDownList* beats = Strip(0).BeatsList();
  struct Case {
    int entry;
    int beats;
    const char* tempo;
  };
  // Entries 1, 4 and 16 stand for as many beats, but entry 17 stands for 32, so an index must not
  // be used as a number of beats.
  for (const Case& k : {Case{17, 32, "960 BPM"}, Case{4, 4, "120 BPM"}, Case{1, 1, "30 BPM"},
                        Case{16, 16, "480 BPM"}, Case{0, 0, "--- BPM"}}) {
    beats->SetSelected(k.entry, 1);
    EXPECT_EQ(Player(0).GetTotalBeats(), k.beats) << k.entry;
    EXPECT_EQ(Caption(0, CSamplerGui::kTempoReadOut), k.tempo) << k.entry;
  }
  // A negative index means no beats.
  CSamplerGui::FOnSamplerSelectorChange(-1, beats->GetTag(), -1);
  EXPECT_EQ(Player(0).GetTotalBeats(), 0);
}

TEST_F(SamplerGuiTest, SwitchesDriveThePlayer) {
  MakeStrips(1);
  std::vector<short> tone = Constant(1000);
  // A sample is loaded first, so that play has something to start.
  ASSERT_EQ(Player(0).Open(tone.data(), 1000), 1);
  Click(Strip(0).Button(CSamplerGui::kLoop));
  EXPECT_EQ(Player(0).GetLooping(), 1);
  Click(Strip(0).Button(CSamplerGui::kLoop));
  EXPECT_EQ(Player(0).GetLooping(), 0);
  Click(Strip(0).Button(CSamplerGui::kSync));
  EXPECT_EQ(Player(0).GetAutoSync(), 1);
  Click(Strip(0).Button(CSamplerGui::kSync));
  EXPECT_EQ(Player(0).GetAutoSync(), 0);
  Click(Strip(0).Button(CSamplerGui::kPlay));
  EXPECT_EQ(Player(0).GetPlaying(), 1);
  Click(Strip(0).Button(CSamplerGui::kPlay));
  // No block has been rendered in between, so it is the second click that stopped the player and
  // not the end of the sample.
  EXPECT_EQ(Player(0).GetPlaying(), 0);
}

// The end of a sample is noticed on the audio side, where controls must not be touched. The
// callback only leaves a mark in the strip, and DispatchSamplerEvents acts on it at the next tick.
TEST_F(SamplerGuiTest, AOneShotEndTurnsPlayOffAtTheNextTick) {
  MakeStrips(2);
  std::vector<short> tone = Constant(1000);
  Strip(1).LoadAudioAndSetDetails(tone.data(), 1000, 127, 0, 0, 0, 0);  // one shot
  ASSERT_EQ(Player(1).GetLooping(), 0);
  Click(Strip(1).Button(CSamplerGui::kPlay));
  CQZButton* play = Strip(1).Button(CSamplerGui::kPlay);
  ASSERT_EQ(play->GetSwitched(), 1);
  Render(*engine_.mixer);  // half way: the position bar follows
  Strip(1).DispatchSamplerEvents();
  // After 512 of 1000 frames the bar stands at about 51, since it shows the position as a
  // percentage of the length.
  EXPECT_EQ(Strip(1).Slider(CSamplerGui::kPositionBar)->GetPos(),
            std::lrint(Player(1).GetPosition() * 100 / 1000));
  EXPECT_GT(Strip(1).Slider(CSamplerGui::kPositionBar)->GetPos(), 40);
  Render(*engine_.mixer);  // the end is reached on the audio side
  EXPECT_EQ(Player(1).GetPlaying(), 0);
  // -1 means that no event is waiting. The 0 left here by the callback is picked up at the next
  // tick, which sets it back to -1.
  EXPECT_EQ(Strip(1).GetEndEvent(), 0);
  EXPECT_EQ(play->GetSwitched(), 1) << "nothing changes before the tick";
  EXPECT_EQ(Strip(0).GetEndEvent(), -1) << "another slot's strip is not touched";
  Strip(1).DispatchSamplerEvents();
  // The tick turns the switch off and clears the mark, so a later tick does not act on the same
  // end again.
  EXPECT_EQ(play->GetSwitched(), 0);
  EXPECT_EQ(Strip(1).GetEndEvent(), -1);
  EXPECT_EQ(Player(1).GetPlaying(), 0) << "the switch went off without its handler";
  EXPECT_EQ(Strip(1).Slider(CSamplerGui::kPositionBar)->GetPos(), 0);
}

TEST_F(SamplerGuiTest, TheLoadButtonOpensTheChosenFile) {
  MakeStrips(1);
  const std::string good = SilentWav(files_, "Short Hit.wav", 1.0);
  // One second over the limit of 30, so the file exists and is readable but must still be refused.
  const std::string tooLong = SilentWav(files_, "long.wav", 31.0);
  // Set on the player beforehand, so the check for 0 after the load shows that loading resets the
  // beats.
  Player(0).SetTotalBeats(4);
  CQZButton* load = Strip(0).Button(CSamplerGui::kLoad);

  // Cancel changes nothing.
  Click(load);
  EXPECT_EQ(Caption(0, CSamplerGui::kName), "-");
  EXPECT_EQ(FDeck_ZaravuzezFX_SamplesDefaultDirAlreadyUsed, 0);

  hooks_->QueueFileChoice(true, {wxString::FromUTF8(good.c_str())});
  // Moves the fader off 0, so the check after the load shows that a new sample starts at normal
  // speed.
  Strip(0).Slider(CSamplerGui::kPitch)->SetPos(700, 1);
  Click(load);
  EXPECT_EQ(Caption(0, CSamplerGui::kName), "Short Hit");
  EXPECT_EQ(Player(0).IsLoaded(), 1);
  EXPECT_EQ(Player(0).GetLength(), 44100);
  EXPECT_EQ(Strip(0).GetPitch(), 0);
  EXPECT_EQ(Strip(0).Button(CSamplerGui::kPlay)->GetSwitched(), 0);
  EXPECT_EQ(Strip(0).Button(CSamplerGui::kLoop)->GetSwitched(), Player(0).GetLooping());
  EXPECT_EQ(Player(0).GetTotalBeats(), 0);
  EXPECT_EQ(Caption(0, CSamplerGui::kTempoReadOut), "--- BPM");
  EXPECT_EQ(FDeck_ZaravuzezFX_SamplesDefaultDirAlreadyUsed, 1);

  hooks_->QueueFileChoice(true, {wxString::FromUTF8(tooLong.c_str())});
  Click(load);
  EXPECT_EQ(Caption(0, CSamplerGui::kName), "error");
  // A failed load leaves the slot empty; the sample that was there before does not come back.
  EXPECT_EQ(Player(0).IsLoaded(), 0);

  // The dialogs: the first starts in the Samples folder, later ones where the last ended.
  const auto calls = hooks_->FileChooserCalls();
  // One dialog each for the cancel, the good file and the long one. The second still starts in the
  // Samples folder because a cancel does not raise the flag; the third starts where the good file
  // was.
  ASSERT_EQ(calls.size(), 3u);
  EXPECT_EQ(calls[0].folder, g_samplesFolder);
  EXPECT_EQ(calls[1].folder, g_samplesFolder);
  EXPECT_EQ(calls[2].folder, wxString::FromUTF8(files_.path().c_str()));
  EXPECT_EQ(calls[0].title, GetTextByName("txt_load_sample_title"));
  EXPECT_TRUE(calls[0].style & wxFD_FILE_MUST_EXIST);
  EXPECT_TRUE(calls[0].style & wxFD_CHANGE_DIR);
  EXPECT_EQ(calls[0].parent, frame_->window());
  // One description followed by its patterns. Both spellings are listed because where matching is
  // case-sensitive *.wav would not show KICK.WAV.
  EXPECT_EQ(calls[0].wildcard,
            GetTextByName("txt_all_supported_files") +
                "|*.mp3;*.wav;*.aif;*.m4a;*.wma;*.ogg;*.MP3;*.WAV;*.AIF;*.M4A;*.WMA;*.OGG");
}

TEST_F(SamplerGuiTest, TheBanksLoadersSetEveryControlAndThePlayer) {
  MakeStrips(3);
  const std::string good = SilentWav(files_, "kick.wav", 2.0);
  // After the path come volume, pitch, beats, auto sync and looping. Sync and looping get opposite
  // values here, and the other way round in the second loader, so swapping them would be noticed.
  Strip(2).LoadFileAndSetDetails(wxString::FromUTF8(good.c_str()), 64, 1234, 32, 1, 0);
  EXPECT_EQ(Caption(2, CSamplerGui::kName), "kick");
  EXPECT_EQ(Strip(2).GetVolume(), 64);
  EXPECT_EQ(Caption(2, CSamplerGui::kVolumeReadOut), "50");
  EXPECT_EQ(Strip(2).GetPitch(), 1234);
  EXPECT_NEAR(Player(2).GetSpeed(), 0.8766, 1e-12);
  EXPECT_EQ(Strip(2).BeatsList()->GetSelected(), CSamplerGui::kBeats32Entry);
  EXPECT_EQ(Player(2).GetTotalBeats(), 32);
  EXPECT_EQ(Player(2).GetAutoSync(), 1);
  EXPECT_EQ(Player(2).GetLooping(), 0);
  EXPECT_EQ(Strip(2).Button(CSamplerGui::kSync)->GetSwitched(), 1);
  EXPECT_EQ(Strip(2).Button(CSamplerGui::kLoop)->GetSwitched(), 0);
  EXPECT_EQ(Strip(2).Button(CSamplerGui::kPlay)->GetSwitched(), 0);

  std::vector<short> loop = Constant(22050);
  // This loader takes samples from memory, so there is no file name, and the strip shows "loop".
  // 22050 frames are half a second, in which 4 beats make 480 BPM.
  Strip(1).LoadAudioAndSetDetails(loop.data(), 22050, 127, -50, 4, 0, 1);
  EXPECT_EQ(Caption(1, CSamplerGui::kName), "loop");
  EXPECT_EQ(Player(1).GetLength(), 22050);
  EXPECT_NEAR(Player(1).GetSpeed(), 1.005, 1e-12);
  EXPECT_EQ(Player(1).GetTotalBeats(), 4);
  EXPECT_EQ(Player(1).GetLooping(), 1);
  EXPECT_EQ(Caption(1, CSamplerGui::kTempoReadOut), "480 BPM");

  // A length of zero counts as a failed load, just like the missing file below.
  Strip(1).LoadAudioAndSetDetails(loop.data(), 0, 127, 0, 0, 0, 1);
  EXPECT_EQ(Caption(1, CSamplerGui::kName), "error");
  Strip(0).LoadFileAndSetDetails(wxString::FromUTF8(files_.file("missing.wav").c_str()), 127, 0, 0,
                                 0, 1);
  EXPECT_EQ(Caption(0, CSamplerGui::kName), "error");
}

// A slot whose sample does not load and is kept for it shows that it waits; its clear button
// empties a slot that plays as well as one that waits, and tells the application which.
TEST_F(SamplerGuiTest, AWaitingSlotShowsItAndTheClearButtonEmptiesAnySlot) {
  MakeStrips(3);
  const std::string gone = files_.file("usb/Deep Kick.wav");
  // The file is missing, so the load fails but still sets the faders and the beats. ShowWaiting
  // has to come after it, because every load ends the wait.
  Strip(0).LoadFileAndSetDetails(wxString::FromUTF8(gone.c_str()), 90, -300, 4, 1, 1);
  Strip(0).ShowWaiting(wxString::FromUTF8(gone.c_str()));
  EXPECT_TRUE(Strip(0).IsWaiting());
  // The name is shown without its folder and extension.
  EXPECT_EQ(Caption(0, CSamplerGui::kName), "Waits: Deep Kick");
  EXPECT_EQ(Strip(0).GetVolume(), 90) << "the stored values still show";

  const std::string hit = SilentWav(files_, "hit.wav", 2.0);
  // 8 beats in two seconds give a tempo of 240 BPM, so there is a real read-out for the clear
  // button to reset.
  Strip(1).LoadFileAndSetDetails(wxString::FromUTF8(hit.c_str()), 100, 0, 8, 0, 1);
  Click(Strip(1).Button(CSamplerGui::kPlay));
  ASSERT_EQ(Player(1).GetPlaying(), 1);
  ASSERT_NE(Caption(1, CSamplerGui::kTempoReadOut), "--- BPM");

  Click(Strip(1).Button(CSamplerGui::kClear));
  EXPECT_EQ(Player(1).IsLoaded(), 0);
  EXPECT_EQ(Player(1).GetPlaying(), 0);
  EXPECT_EQ(Strip(1).Button(CSamplerGui::kPlay)->GetSwitched(), 0);
  EXPECT_EQ(Caption(1, CSamplerGui::kName), "-");
  EXPECT_EQ(Caption(1, CSamplerGui::kTempoReadOut), "--- BPM");
  EXPECT_EQ(Strip(1).BeatsList()->GetSelected(), 0);
  Click(Strip(0).Button(CSamplerGui::kClear));
  EXPECT_FALSE(Strip(0).IsWaiting());
  EXPECT_EQ(Caption(0, CSamplerGui::kName), "-");
  // The slots appear in the order of the clicks, slot 1 before slot 0, and a waiting slot is
  // reported like a loaded one.
  EXPECT_EQ(g_cleared, (std::vector<int>{1, 0}));

  // A sample put in a waiting slot ends the wait, whether it loads or not.
  Strip(2).ShowWaiting("/media/usb/snare.wav");
  hooks_->QueueFileChoice(true, {wxString::FromUTF8(hit.c_str())});
  Click(Strip(2).Button(CSamplerGui::kLoad));
  EXPECT_FALSE(Strip(2).IsWaiting());
  EXPECT_EQ(Caption(2, CSamplerGui::kName), "hit");
  Strip(2).ShowWaiting("/media/usb/snare.wav");
  // The file does not exist. The strip must then show the error and no longer the old name it was
  // waiting for.
  Strip(2).LoadFileAndSetDetails(wxString::FromUTF8(files_.file("none.wav").c_str()), 1, 0, 0, 0,
                                 0);
  EXPECT_FALSE(Strip(2).IsWaiting());
  EXPECT_EQ(Caption(2, CSamplerGui::kName), "error");
  EXPECT_EQ(g_cleared.size(), 2u) << "a load is no clear";
}

TEST_F(SamplerGuiTest, WithoutAnEngineTheHandlersChangeNothing) {
  // Replaces the services from SetUp before the strip is built, so that the strip cannot find a
  // player or a mixer at any point.
  kova::test::InstallEnginelessSamplerServices();
  MakeStrips(1);
  Click(Strip(0).Button(CSamplerGui::kPlay));
  Strip(0).Slider(CSamplerGui::kPitch)->SetPos(1234, 1);
  // The read-out belongs to the strip and follows the fader even when there is no player to set.
  EXPECT_EQ(Caption(0, CSamplerGui::kPitchReadOut), "-12.3 %");
  Strip(0).DispatchSamplerEvents();
  EXPECT_EQ(Strip(0).Slider(CSamplerGui::kPositionBar)->GetPos(), 0);
  Strip(0).LoadFileAndSetDetails("nothing.wav", 100, 0, 0, 0, 0);
  EXPECT_EQ(Caption(0, CSamplerGui::kName), "error");
  // The player of the fixture still exists, but the strip could not reach it and so set no
  // callback on it.
  EXPECT_EQ(Player(0).endCallback.load(), nullptr);
}

}  // namespace
