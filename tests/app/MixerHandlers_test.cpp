// The pitch, key, EQ, gain, cut-off, effect and mixer handlers on the real main window with
// the default skin, the test audio device and scripted dialogs: engine values, labels,
// controller notifications and the sound at the device's output.
#include <gtest/gtest.h>
#include <wx/filedlg.h>
#include <wx/filename.h>
#include <wx/menu.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "app/MainFunctions.h"
#include "app/QZHandlers.h"
#include "app/QZSkins.h"
#include "common/QZActions.h"
#include "common/QZCommonDsp.h"
#include "common/QZLanguages.h"
#include "controllers/Controllers.h"
#include "controllers/QZControllerNotifications.h"
#include "controllers/QZMidiQueue.h"
#include "dsp/CEffectEqualizerIIR.h"
#include "dsp/QZMixer.h"
#include "dsp/QZMixerChannel.h"
#include "dsp/QZSamplerPlayer.h"
#include "dsp/QZSoundCore.h"
#include "fixtures/ScriptedUiHooks.h"
#include "fixtures/Signals.h"
#include "fixtures/SkinnedWindows.h"
#include "fixtures/StartedProgramFixture.h"
#include "fixtures/TempDir.h"
#include "gui/QZAppServices.h"
#include "gui/QZButton.h"
#include "gui/QZDropDownList.h"
#include "gui/QZGuiCore.h"
#include "gui/QZSamplerGui.h"
#include "gui/QZSlider.h"
#include "gui/QZStaticText.h"
#include "platform/AudioDevicesTest.h"
#include "platform/MidiSystem.h"
#include "platform/UiHooks.h"
#include "soundio/QZMidi.h"

namespace {

namespace fs = std::filesystem;
using kova::test::Signal;

// Deck number for controls, handlers and notification rows that belong to neither deck, such as
// the crossfader or the microphone; the decks themselves are 0 (A) and 1 (B).
constexpr int kGlobal = -1;

// Finds a control in two steps: the action's name gives its index, and the index with the deck
// gives its slot in the window's control table. An unknown name gives null instead of reaching the
// table.
QZCustomControl* Control(const char* action, int deck) {
  const int index = GetActionIndex(action);
  if (index == QZ_ACTION_NONE) return nullptr;
  return QZBaseWindow::Controls[GetActionControlIndex(index, deck)];
}
// The casts below give null both for a missing control and for one of another kind, so Click and
// Drag check the pointer before they use it.
CQZSlider* Slider(const char* action, int deck) { return dynamic_cast<CQZSlider*>(Control(action, deck)); }
CQZButton* Button(const char* action, int deck) { return dynamic_cast<CQZButton*>(Control(action, deck)); }
CQZDropDownList* List(const char* action, int deck) {
  return dynamic_cast<CQZDropDownList*>(Control(action, deck));
}
// A missing label gives a text no label shows, so a comparison with an expected caption fails with
// a readable message and does not crash.
wxString Caption(const char* action, int deck) {
  auto* text = dynamic_cast<CQZStaticText*>(Control(action, deck));
  return text ? text->GetCaption() : wxString("<no control>");
}

// A left click with the mouse: press, then release.
void Click(CQZButton* button) {
  // A failed assertion here returns from this helper alone; the calling test records the failure
  // and goes on with its next line.
  ASSERT_NE(button, nullptr);
  // The press and the release differ only in the kind of input. The deck comes from the button
  // itself, so its handler is told the deck the button belongs to.
  button->EmulateAction(kQZInputPress, 0, 2, 2, 1, -1, 0, -1, -1, -1, L' ', button->GetDeck());
  button->EmulateAction(kQZInputRelease, 0, 2, 2, 1, -1, 0, -1, -1, -1, L' ', button->GetDeck());
}

// The user drags the slider to position (its change and user-change handlers run).
void Drag(const char* action, int deck, int position) {
  CQZSlider* slider = Slider(action, deck);
  ASSERT_NE(slider, nullptr) << action;
  // The second argument 1 makes this a move by the user. Tests that pass 0 make a move of the
  // program's own instead: SetPos(-40, 0) on a deck's gain slider changes the channel's gain but
  // not the gain remembered for the song.
  slider->SetPos(position, 1);
}

// Searches the notification table for the row with this name and deck, and gives null when there
// is none. The pointer leads into the program's own table, so its value is the one at the time it
// is read, not a copy from the time of the search.
const TControllerNotification* Notification(const char* name, int deck) {
  for (int i = 0; i < getCtrlNotifsTotal(); ++i) {
    const TControllerNotification& row = getCtrlNotifs()[i];
    if (std::strcmp(row.name, name) == 0 && row.deck == deck) return &row;
  }
  return nullptr;
}

// Turns a ratio of amplitudes (RMS levels here) into decibels: half the level is about -6.02 dB, a
// tenth is -20 dB. A ratio of 0 gives minus infinity.
double Db(double ratio) { return 20.0 * std::log10(ratio); }

// Started applications show full-size windows: the suite takes the display alone.
class HandlersScreen : public kova::test::StartedProgramFixture {
 protected:
  // The test audio device has to be prepared before the program starts, since the start opens its
  // devices. The notification table is reset last, so that a test reads what its own steps set and
  // not what the start left there.
  void SetUpTheProgram() override {
    devices_ = kova::test::PrepareApplicationStart(&device_);
    ASSERT_TRUE(RunApplicationStart());
    ASSERT_NE(MainFrame, nullptr);
    ASSERT_NE(mixer, nullptr);
    ResetControllerNotifications();
  }
  void TearDown() override {
    // The base class tears down first, while the fake MIDI system is still installed. Only then
    // does the earlier system come back, and the fake itself lives on until the fixture's members
    // are destroyed.
    StartedProgramFixtureWith::TearDown();
    if (midi_) kova::platform::SetMidiSystem(previousMidi_);
  }

  // A controller of a built-in driver on its own MIDI input and output, found as start-up
  // finds it (the MIDI service's test backend); what its start sent is dropped.
  void ConnectController(const char* port) {
    // The running controllers and the MIDI service go down in the reverse of the order in which
    // they come up below, so no driver is left on a service that has ended. A test may call this
    // more than once to change the controller.
    deinitControllers();
    MIDIProcessRequestCallback(nullptr, 0);
    MIDI_uninit();
    auto midi = std::make_unique<kova::platform::FakeMidiSystem>();
    midi->AddSource(port);
    midi->AddDestination(port);
    kova::platform::MidiSystem* previous = kova::platform::SetMidiSystem(midi.get());
    // Only the first call keeps the system it replaced. On a second call that system is this
    // fixture's own earlier fake, which the next line destroys, so restoring it in TearDown would
    // leave a dangling pointer.
    if (!midi_) previousMidi_ = previous;
    // Destroys an earlier fake, which is why it comes after SetMidiSystem has put the new one in
    // its place.
    midi_ = std::move(midi);
    MIDI_init(1, nullptr);
    initControllers();
    midi_->ClearSent();
  }
  // The messages sent to the controller since the last call.
  std::vector<std::vector<uint8_t>> Sent() {
    // ConnectController adds a single destination, read here as number 0. It must have run before,
    // as there is no MIDI system to ask otherwise. The messages are copied before the record is
    // cleared.
    std::vector<std::vector<uint8_t>> sent = midi_->Sent(0);
    midi_->ClearSent();
    return sent;
  }

  // A tone file of `seconds` loaded onto the deck through the engine (its disk step run here).
  void LoadTone(int deck, double frequency, double seconds = 20.0, double amplitude = 0.5) {
    // The name holds the deck and the whole part of the frequency: deck 0 at 441.0 Hz gives
    // "tone0_441.wav". The same deck and frequency again writes over the earlier file, whatever
    // the length or amplitude.
    const std::string path = tmp.file("tone" + std::to_string(deck) + "_" +
                                      std::to_string(static_cast<int>(frequency)) + ".wav");
    ASSERT_TRUE(kova::test::WriteWav(path, kova::test::MakeSine(frequency, seconds, amplitude)));
    CSoundSource* player = decks[deck];
    ASSERT_NE(player, nullptr);
    ASSERT_EQ(player->OpenFileName(wxString::FromUTF8(path.c_str()), 0, nullptr, 0), 1);
    // Every block decoded before play, so the device's periods never outrun the disk.
    while (!player->DiskThreadStep() || player->GetLoadingProgressPercent() < 100) wxMilliSleep(1);
    ASSERT_EQ(player->IsLoaded(), 1);
  }
  // The device's output over `periods` periods after `settle` periods that are dropped
  // (ramps and filters settle). A period is about 27 ms (the latency setting's frames).
  Signal Output(int periods, int settle = 20) {
    // Three steps: run the settling periods, throw away what they captured, then run the periods
    // to measure. With the defaults and 40 periods, about 0.54 s is dropped and about 1.08 s is
    // returned. Without the clear in between, the ramps after a slider move would be part of the
    // measurement. The recording tests call this with a settle of 0 just to let the device run.
    devices_->Pump(settle);
    devices_->ClearCapturedOutput(device_);
    devices_->Pump(periods);
    Signal s;
    s.samples = devices_->CapturedOutput(device_);
    return s;
  }

  kova::test::TempDir tmp;
  // Set by SetUpTheProgram and not owned here; device_ is the device in it whose output is
  // measured.
  kova::platform::TestAudioDevices* devices_ = nullptr;
  kova::platform::AudioDeviceId device_ = 0;
  // Null until ConnectController runs, and TearDown takes that as the sign that there is no
  // earlier MIDI system to restore.
  std::unique_ptr<kova::platform::FakeMidiSystem> midi_;
  kova::platform::MidiSystem* previousMidi_ = nullptr;
};

using Bytes = std::vector<std::vector<uint8_t>>;

// ---- Pitch and key ----

TEST_F(HandlersScreen, PitchSliderSpeedsTheToneUpAndKeyLockKeepsItsFrequency) {
  // The default 20 seconds outlast the three measurements of this test, which take 60 periods
  // each, about 5 seconds in all; a tone that ended early would leave silence to measure.
  LoadTone(0, 441.0);
  decks[0]->PlayPause(1);
  const double before = kova::test::DominantFrequency(Output(40), 300, 700);
  EXPECT_NEAR(before, 441.0, 1.5);

  // Key lock is on by default ("KeyLockA"): off first, so the pitch changes the frequency.
  decks[0]->SetMasterTempo(0);
  // The slider runs opposite to the pitch, in hundredths of a percent: position -800 is a pitch of
  // +800, which is 8 percent faster. The tone then moves from 441 Hz to 441 * 1.08 = 476.28 Hz,
  // well inside the searched 300 to 700 Hz.
  Drag("deck_pitch", 0, -800);
  EXPECT_EQ(decks[0]->GetPitch(), 800);
  EXPECT_EQ(Caption("deck_pitch_tempo", 0), "PITCH  8.00");
  EXPECT_NEAR(kova::test::DominantFrequency(Output(40), 300, 700), 441.0 * 1.08, 1.5);

  // The pitch is still at 8 percent here, so a return to 441 Hz comes from the key lock and not
  // from the speed.
  decks[0]->SetMasterTempo(1);
  EXPECT_NEAR(kova::test::DominantFrequency(Output(40), 300, 700), 441.0, 1.5);
}

TEST(PitchLabels, TheWholePartAndTwoDecimalsOfThePitchWithTheSignOfTheSpeed) {
  // The rows with a pitch between 0 and -1 matter most: slider 50 is -0.50, whose whole part is 0
  // and cannot carry the sign, so the sign has to be written separately. In the form with words, a
  // blank stands where the minus would be, hence the two spaces in "PITCH  2.50" and in the label
  // of 0.
  const struct {
    int slider;  // minus the pitch
    const char* withWords;
    const char* bare;
  } rows[] = {
      {-250, "PITCH  2.50", "2.50"}, {250, "PITCH -2.50", "-2.50"}, {50, "PITCH -0.50", "-0.50"},
      {-50, "PITCH  0.50", "0.50"},  {0, "PITCH  0.00", "0.00"},    {-800, "PITCH  8.00", "8.00"},
      {1600, "PITCH -16.00", "-16.00"}, {-5000, "PITCH  50.00", "50.00"}, {-101, "PITCH  1.01", "1.01"},
      {99, "PITCH -0.99", "-0.99"},
  };
  // The setting is a global of the program that other tests read too, so it is kept here and put
  // back after the loop.
  const int saved = dontUseLabelsOnTimePitch;
  for (const auto& row : rows) {
    dontUseLabelsOnTimePitch = 0;
    EXPECT_EQ(PitchTempoLabel(row.slider), row.withWords) << row.slider;
    dontUseLabelsOnTimePitch = 1;
    EXPECT_EQ(PitchTempoLabel(row.slider), row.bare) << row.slider;
  }
  dontUseLabelsOnTimePitch = saved;
}

TEST(GainLabels, TenthsOfADecibelDownToTheSilentEnd) {
  // The rows hold the edges. Rounding is to the nearest tenth (-1.06 gives -1.1), and a value that
  // rounds to zero shows no minus (-0.01 gives "0.0 dB"). The silent end is decided by the value
  // and not by its rounded text: -37.96 still reads "-38.0 dB", while exactly -38 reads "- oo".
  const struct {
    float dB;
    const char* text;
  } rows[] = {{-36.0f, "-36.0 dB"}, {12.0f, "12.0 dB"}, {0.0f, "0.0 dB"},   {-0.5f, "-0.5 dB"},
              {-0.01f, "0.0 dB"},   {-37.96f, "-38.0 dB"}, {-38.0f, "- oo"}, {-90.0f, "- oo"},
              {-12.34f, "-12.3 dB"}, {-1.06f, "-1.1 dB"}, {6.0f, "6.0 dB"}};
  for (const auto& row : rows) {
    wxString text;
    dB_to_wxString(row.dB, text);
    EXPECT_EQ(text, row.text) << row.dB;
  }
}

TEST(SliderMappings, StoredSongValuesComeBackAsTheSliderPositionsThatMadeThem) {
  // A song gain is in dB as the slider shows it: -5 dB sets the slider to -50, which
  // stores -5 dB again; a measured 3.6 dB plays at 3.6 dB.
  EXPECT_EQ(SongGainToGainSliderPosition(-5.0f), -50);
  // Gain positions are tenths of a decibel over the whole range, unlike the equaliser's further
  // down, whose two halves have different steps.
  EXPECT_FLOAT_EQ(GainSliderPositionToSongGain(-50), -5.0f);
  EXPECT_EQ(SongGainToGainSliderPosition(3.6f), 36);
  EXPECT_EQ(SongGainToGainSliderPosition(0.0f), 0);
  EXPECT_FLOAT_EQ(GainSliderPositionToSongGain(-120), -12.0f);
  EXPECT_FLOAT_EQ(GainSliderPositionToSongGain(120), 12.0f);
  // Covers each position, as most tenths have no exact float: a way back that cut the fraction off
  // instead of rounding could land one position away from where it started.
  for (int position = -120; position <= 120; ++position) {
    EXPECT_EQ(SongGainToGainSliderPosition(GainSliderPositionToSongGain(position)), position);
  }
  // Remembered equaliser: every slider position's dB gives the position back.
  const struct {
    // The two halves have different steps: 0.3 dB for a position below zero, so -50 is -15 dB and
    // -120 is -36 dB, and 0.1 dB above, so 120 is 12 dB.
    int position;
    float dB;
  } rows[] = {{-120, -36.0f}, {-1, -0.3f}, {0, 0.0f}, {1, 0.1f}, {120, 12.0f}, {-50, -15.0f}};
  for (const auto& row : rows) EXPECT_EQ(EqDbToSliderPosition(row.dB), row.position) << row.dB;
}

TEST_F(HandlersScreen, KeyLabelsFollowTheKeyShiftAndTheStepButtonsClampAtTheEnd) {
  const int saved = dontUseLabelsOnTimePitch;
  LoadTone(0, 441.0, 2.0);
  dontUseLabelsOnTimePitch = 0;
  const struct {
    // Four positions make a semitone, and the engine takes hundredths of a semitone, hence
    // position * 25: 4 is 100, "KEY 1", and -48 is -1200, "KEY -12". The label cuts the fraction
    // off, so 3 (75) still reads 0, while -2 (-50) keeps its minus as "-0".
    int position;
    const char* withWords;
    const char* bare;
  } rows[] = {
      {-2, "KEY -0 ( )", "- 0"}, {0, "KEY 0 ( )", "="}, {4, "KEY 1 ( )", "+ 1"},
      {-48, "KEY -12 ( )", "- 12"}, {3, "KEY 0 ( )", "="}, {48, "KEY 12 ( )", "+ 12"},
  };
  for (const auto& row : rows) {
    dontUseLabelsOnTimePitch = 0;
    Drag("deck_pitch_key", 0, row.position);
    EXPECT_EQ(decks[0]->GetPitchKey(), row.position * 25);
    EXPECT_EQ(Caption("deck_pitch_key_label", 0), row.withWords) << row.position;
    dontUseLabelsOnTimePitch = 1;
    // Changing the setting does not redraw the label by itself; the slider has not moved since, so
    // the label is refreshed by hand.
    UpdatePitchKeyLabel(0);
    EXPECT_EQ(Caption("deck_pitch_key_label", 0), row.bare) << row.position;
  }
  dontUseLabelsOnTimePitch = saved;

  // Half-semitone steps from 47 end at the slider's end; the warning comes once a run.
  preferences->setValue("KeyStepperSemitone", 2, 0, 0);
  preferences->setValue("HighQualityTimeStretch", 0, 0, 0);
  // The warning needs high quality stretching off and its "already shown" mark cleared. The count
  // of messages is taken after that, so whatever the drags on deck A may have shown is not
  // counted.
  cfg_use_hq_timepitch__warning_displayed = 0;
  const size_t messagesBefore = hooks_.MessageBoxCalls().size();
  // The position is set as the program's own move. One step up is two positions, so 47 would go to
  // 49 and is held at 48; the step down then starts from the held value and gives 46, not 47.
  Slider("deck_pitch_key", 1)->SetPos(47, 0);
  Click(Button("deck_key_up", 1));
  EXPECT_EQ(Slider("deck_pitch_key", 1)->GetPos(), 48);
  EXPECT_EQ(decks[1]->GetPitchKey(), 48 * 25);
  Click(Button("deck_key_down", 1));
  EXPECT_EQ(Slider("deck_pitch_key", 1)->GetPos(), 46);
  const auto messages = hooks_.MessageBoxCalls();
  // The steps up and down both shift the key, yet just one message may be added.
  ASSERT_EQ(messages.size(), messagesBefore + 1) << "the warning comes once";
  EXPECT_EQ(messages.back().message, GetTextByName("txt_please_enable_hq_time_pitch"));
  EXPECT_EQ(messages.back().caption, "");

  // Steppers: 1 a whole semitone, 3 a quarter, anything else no move.
  const struct {
    int stepper;
    int expected;
  } steps[] = {{1, 4}, {3, 1}, {0, 0}, {4, 0}};
  for (const auto& step : steps) {
    preferences->setValue("KeyStepperSemitone", step.stepper, 0, 0);
    // Each row starts again from 0, so the expected value is the size of one step: 4 positions for
    // a semitone, 1 for a quarter, 0 for a setting the handler does not know.
    Slider("deck_pitch_key", 1)->SetPos(0, 0);
    Click(Button("deck_key_up", 1));
    EXPECT_EQ(Slider("deck_pitch_key", 1)->GetPos(), step.expected) << step.stepper;
  }
}

TEST_F(HandlersScreen, AResetJumpsToZeroOrStartsASlowReturnThatASecondPressEnds) {
  LoadTone(1, 441.0, 2.0);
  const struct {
    int slow;
  } rows[] = {{0}, {1}};
  for (const auto& row : rows) {
    preferences->setValue("UseSlowPitchReset", row.slow, 0, 0);
    // The mark of a slow return is a global for each deck; it is cleared so that the first press
    // of this row starts a return and does not end one.
    slow_reset_pitch[1] = 0;
    Drag("deck_pitch", 1, 300);
    EXPECT_EQ(decks[1]->GetPitch(), -300);
    Click(Button("deck_reset_pitch", 1));
    if (row.slow) {
      EXPECT_EQ(slow_reset_pitch[1], 1);
      // The first press in slow mode only marks the deck: the slider stays at 300 until the
      // display tick moves it, and no tick is awaited here. The second press clears the mark and
      // jumps to 0, so both rows end in the same state, checked below.
      EXPECT_EQ(Slider("deck_pitch", 1)->GetPos(), 300) << "the display tick moves it";
      Click(Button("deck_reset_pitch", 1));
    }
    EXPECT_EQ(slow_reset_pitch[1], 0);
    EXPECT_EQ(Slider("deck_pitch", 1)->GetPos(), 0);
    EXPECT_EQ(decks[1]->GetPitch(), 0);
    EXPECT_EQ(Caption("deck_pitch_tempo", 1), "PITCH  0.00");
  }
  // Grabbing the slider ends a slow return; a reset also ends a bend held at that moment.
  preferences->setValue("UseSlowPitchReset", 1, 0, 0);
  Drag("deck_pitch", 1, -200);
  Click(Button("deck_reset_pitch", 1));
  ASSERT_EQ(slow_reset_pitch[1], 1);
  // Leaves the pitch at 100, the value the bend further down has to move away from.
  Drag("deck_pitch", 1, -100);
  EXPECT_EQ(slow_reset_pitch[1], 0);
  preferences->setValue("UseSlowPitchReset", 0, 0, 0);
  decks[1]->BendUp_Click();
  // The click only begins the bend; the timer function applies it. The assertion after it makes
  // sure the pitch really left 100, as otherwise the checks after the reset would prove nothing.
  decks[1]->BendAndSearch_TimerFunction();
  ASSERT_NE(decks[1]->GetPitch(), 100);
  Click(Button("deck_reset_pitch", 1));
  EXPECT_EQ(decks[1]->GetPitch(), 0);
  // One more run of the timer function: a bend that was still held would move the pitch off 0
  // again here.
  decks[1]->BendAndSearch_TimerFunction();
  EXPECT_EQ(decks[1]->GetPitch(), 0) << "the bend no longer runs";
}

// ---- Equaliser, kills, gains and cut-off ----

// How much the channel equaliser alone, with its low band at dB, lowers a 50 Hz tone.
double EqualiserDrop50Hz(int dB) {
  // Measures the equaliser by itself, without the deck, mixer or device, so that the tests compare
  // the program's sound with the filter's own behaviour and not with a fixed number of decibels.
  const Signal tone = kova::test::MakeSine(50.0, 4.0);
  CEffectEqualizerIIR equaliser(nullptr, nullptr);
  equaliser.start();
  equaliser.setparam(1, 0);
  std::vector<float> out(tone.samples);
  const int frames = tone.frames();
  constexpr int kBlock = 512;
  constexpr int kSettleFrames = 44100;
  double open = 0.0;
  double cut = 0.0;
  // Two passes through the same equaliser: the first with the low band at 0 dB gives the reference
  // level, the second with the band at dB gives the lowered one.
  for (int pass = 0; pass < 2; ++pass) {
    if (pass == 1) equaliser.setparam(1, dB);
    // The equaliser writes its result over its input, so each pass needs a fresh copy of the tone.
    out = tone.samples;
    for (int at = 0; at < frames; at += kBlock) {
      // The samples are interleaved stereo, two floats to a frame, so frame at begins at float 2 *
      // at. The last block takes what remains: 1000 frames would go as 512 and 488.
      equaliser.process(reinterpret_cast<float(*)[2]>(out.data() + 2 * at), std::min(kBlock, frames - at), 0.0f);
    }
    Signal measured;
    // Drops the first 44100 frames, where the filter is still settling after the change of its
    // band, and measures the rest.
    measured.samples.assign(out.begin() + 2 * kSettleFrames, out.end());
    (pass == 0 ? open : cut) = kova::test::Rms(measured);
  }
  return Db(cut / open);
}

TEST_F(HandlersScreen, TheLowBandAtMinus120DropsA50HzToneAsTheEqualiserDoesAndTheKillToo) {
  // Slider position -120 stands for -36 dB in the low band. The assertion after it rules out an
  // expected drop too small to tell a working equaliser from an idle one.
  const double expected = EqualiserDrop50Hz(-36);
  ASSERT_LT(expected, -30.0);
  LoadTone(0, 50.0);
  decks[0]->PlayPause(1);
  const double open = kova::test::Rms(Output(40));
  // The later checks divide by this level, so a deck that plays nothing must fail here first.
  ASSERT_GT(open, 0.05);

  Drag("deck_eq_low", 0, -120);
  EXPECT_FLOAT_EQ(MixerChannelDeck[0]->GetEq(1), -36.0f);
  EXPECT_EQ(Caption("deck_eq_low_val", 0), "-36.0 dB");
  // A tolerance of 1 dB, since the deck's path and the bare equaliser are measured over different
  // stretches of the tone.
  EXPECT_NEAR(Db(kova::test::Rms(Output(40)) / open), expected, 1.0);

  // The kill: the band's kill depth, whatever the slider says.
  Drag("deck_eq_low", 0, 0);
  EXPECT_EQ(Caption("deck_eq_low_val", 0), "0.0 dB");
  // The level has to come back to within 1 percent of the first measurement before the kill is
  // tried, so that the drop after it is the kill's alone.
  EXPECT_NEAR(kova::test::Rms(Output(40)), open, open * 0.01);
  Click(Button("deck_kill_low", 0));
  EXPECT_EQ(Caption("deck_eq_low_val", 0), "- oo");
  // The slider still stands at 0 here. The expected drop is that of the equaliser with its low
  // band at -100 dB, far below the -36 dB the slider can reach.
  EXPECT_NEAR(Db(kova::test::Rms(Output(40)) / open), EqualiserDrop50Hz(-100), 1.0);
  const TControllerNotification* row = Notification("killLow", 0);
  ASSERT_NE(row, nullptr);
  EXPECT_EQ(row->value, 1);

  Click(Button("deck_kill_low", 0));
  EXPECT_EQ(Caption("deck_eq_low_val", 0), "0.0 dB");
  EXPECT_EQ(Notification("killLow", 0)->value, 0);
  EXPECT_NEAR(kova::test::Rms(Output(40)), open, open * 0.01);
}

TEST_F(HandlersScreen, EqualiserAndGainSlidersSetTheChannelTheLabelsAndTheSongsRecord) {
  LoadTone(1, 441.0, 2.0);
  const struct {
    const char* slider;
    const char* label;
    int band;
    int position;
    const char* text;
  } rows[] = {
      {"deck_eq_low", "deck_eq_low_val", 1, -120, "-36.0 dB"},
      {"deck_eq_mid", "deck_eq_mid_val", 2, 120, "12.0 dB"},
      {"deck_eq_high", "deck_eq_high_val", 3, -7, "-2.1 dB"},
      {"deck_eq_mid", "deck_eq_mid_val", 2, 0, "0.0 dB"},
  };
  for (const auto& row : rows) {
    Drag(row.slider, 1, row.position);
    EXPECT_EQ(Caption(row.label, 1), row.text) << row.slider;
    float bands[4];
    // The order of the arguments puts low, mid and high at 1, 2 and 3, the band numbers GetEq
    // uses, and the gain at the spare place 0, so row.band indexes both.
    decks[1]->GetEqGainValues(bands[1], bands[2], bands[3], bands[0]);
    EXPECT_FLOAT_EQ(bands[row.band], MixerChannelDeck[1]->GetEq(row.band));
    EXPECT_EQ(EqDbToSliderPosition(bands[row.band]), row.position) << "remembered";
  }
  float low, mid, high, gain;
  decks[1]->GetEqGainValues(low, mid, high, gain);
  // The low band was set in the first row and two other bands have moved since, so this shows that
  // storing one band does not write over another.
  EXPECT_FLOAT_EQ(low, -36.0f) << "the other bands kept theirs";

  Drag("deck_gain", 1, -5);
  EXPECT_EQ(Caption("deck_gain_val", 1), "-0.5 dB");
  EXPECT_NEAR(mixer->GetChannelGain(1), -0.5f, 0.05f);
  Drag("deck_gain", 1, 25);
  decks[1]->GetEqGainValues(low, mid, high, gain);
  EXPECT_FLOAT_EQ(gain, 2.5f);
  EXPECT_EQ(SongGainToGainSliderPosition(gain), 25);
  // A move of the program's own (a load's automatic gain) is not the DJ's.
  Slider("deck_gain", 1)->SetPos(-40, 0);
  // The slider's move reaches the mixer, -40 giving -4 dB, but the gain remembered for the song
  // stays at the 2.5 dB the user set.
  EXPECT_NEAR(mixer->GetChannelGain(1), -4.0f, 0.1f);
  decks[1]->GetEqGainValues(low, mid, high, gain);
  EXPECT_FLOAT_EQ(gain, 2.5f);

  Drag("mic_gain", kGlobal, 60);
  EXPECT_EQ(Caption("mic_gain_val", kGlobal), "6.0 dB");
  Drag("master_gain", kGlobal, -120);
  EXPECT_EQ(Caption("master_gain_val", kGlobal), "-12.0 dB");
  // The microphone's equaliser has the same steps as the decks': -30 positions of 0.3 dB are -9
  // dB.
  Drag("mic_eq_high", kGlobal, -30);
  EXPECT_FLOAT_EQ(MixerChannelMicrophone->GetEq(3), -9.0f);
  EXPECT_EQ(Caption("mic_eq_high_val", kGlobal), "-9.0 dB");
  Click(Button("mic_kill_high", kGlobal));
  EXPECT_EQ(Caption("mic_eq_high_val", kGlobal), "- oo");
  EXPECT_FLOAT_EQ(MixerChannelMicrophone->GetEq(3), CQZMixerChannel::kKilledBandDb);

  // The headphone gain's twin follows without running its handler again.
  Drag("monitor_gain", kGlobal, -12);
  EXPECT_NEAR(mixer->GetMonitorGain(), -12.0f, 0.05f);
  EXPECT_EQ(Caption("monitor_gain_val", kGlobal), "-12.0 dB");
  EXPECT_EQ(Slider("monitor_gain2", kGlobal)->GetPos(), -12);
  Drag("monitor_gain2", kGlobal, -3);
  EXPECT_EQ(Slider("monitor_gain", kGlobal)->GetPos(), -3);
  EXPECT_NEAR(mixer->GetMonitorGain(), -3.0f, 0.05f);
}

TEST_F(HandlersScreen, KillsLightTheControllersWhetherOrNotTheChannelIsThere) {
  CQZMixerChannel* channel = MixerChannelDeck[0];
  const wxString highLabel = Caption("deck_eq_high_val", 0);
  // One fixed run of kills: low of deck A on, mid of deck B on, high of deck B off, then high of
  // deck A on while its channel is missing. The channel is put back at the end, so the run can be
  // repeated for the second controller.
  const auto kills = [&] {
    FDeck_KillLow(1, 0, 0);
    FDeck_KillMid(1, 0, 1);
    FDeck_KillHigh(0, 0, 1);
    MixerChannelDeck[0] = nullptr;
    FDeck_KillHigh(1, 0, 0);
    MixerChannelDeck[0] = channel;
  };
  // A DJ Console Rmx: lights 9, 10, 11 of each deck, sent on both channels.
  ConnectController("DJ Console Rmx");
  kills();
  // The messages come in the order of the four calls, each once with 0xB0 and once with 0xB1. The
  // off of deck B's high band (38, 0) is sent though that light was never lit; the BCD2000 below
  // leaves such a message out.
  EXPECT_EQ(Sent(), (Bytes{{0xB0, 16, 127}, {0xB1, 16, 127}, {0xB0, 39, 127}, {0xB1, 39, 127},
                           {0xB0, 38, 0}, {0xB1, 38, 0}, {0xB0, 14, 127}, {0xB1, 14, 127}}));
  // A BCD2000: lights 24, 23, 22 of deck A and 16, 15, 14 of deck B.
  ConnectController("BCD2000");
  kills();
  EXPECT_EQ(Sent(), (Bytes{{0xB0, 24, 64}, {0xB0, 15, 64}, {0xB0, 22, 64}}))
      << "light 14 of deck B is off already";
  // The row of the notification table was set although the channel was missing, so a controller
  // shows the kill in either case; the channel's band and its label are what stays as it was.
  EXPECT_EQ(Notification("killHigh", 0)->value, 1);
  EXPECT_EQ(MixerChannelDeck[0]->GetEq(3), 0.0f) << "the missing channel was not touched";
  EXPECT_EQ(Caption("deck_eq_high_val", 0), highLabel) << "nor its label";
}

TEST_F(HandlersScreen, TheCutoffKnobSetsTheFilterAndNamesItsFrequency) {
  // Sets the slider's upper end to 63, the highest position the test drags to.
  Slider("deck_cutoff_filter", 0)->SetMax(63);
  for (int value : {-64, -30, -1, 0, 1, 40, 63}) {
    Drag("deck_cutoff_filter", 0, value);
    int lowPass = 0;
    float frequency = 0.0f;
    char text[16] = {};
    // The label is compared with what the program's own calculation gives for the position, so
    // this loop checks that the handler passes the value on and shows the text. The fixed texts
    // after the loop check the calculation itself at the middle and at both ends.
    calculate_cutoff_freq_and_display(value, lowPass, frequency, text);
    EXPECT_EQ(Caption("deck_cutoff", 0), wxString::FromUTF8(text)) << value;
  }
  Drag("deck_cutoff_filter", 0, 0);
  EXPECT_EQ(Caption("deck_cutoff", 0), "OFF");
  Drag("deck_cutoff_filter", 0, -64);
  EXPECT_EQ(Caption("deck_cutoff", 0), "34 Hz");
  Drag("deck_cutoff_filter", 0, 63);
  EXPECT_EQ(Caption("deck_cutoff", 0), "17.5 KHz");
}

TEST_F(HandlersScreen, PositionFadersAndHeadphoneSlidersReachTheEngine) {
  LoadTone(0, 441.0, 4.0);
  // The position slider seeks in hundreds of frames when the user lets it go.
  Slider("deck_pos", 0)->SetMax(decks[0]->GetLength() / 100);
  Drag("deck_pos", 0, 500);
  while (!decks[0]->DiskThreadStep()) wxMilliSleep(1);
  // Position 500 times 100 frames is 50000. The drag only asks for the seek; the disk step in the
  // loop above carries it out, so the position must not be read before that loop ends.
  EXPECT_EQ(decks[0]->GetCurrentPos(), 50000);
  Slider("deck_pos", 0)->SetPos(900, 0);
  while (!decks[0]->DiskThreadStep()) wxMilliSleep(1);
  EXPECT_EQ(decks[0]->GetCurrentPos(), 50000) << "the display's own moves do not seek";

  Drag("deck_volume", 1, 40);
  // The test moves deck B's fader first and deck A's after it, to two different values, so a
  // handler that mixed the decks up would show.
  EXPECT_EQ(mixer->GetFaderPosition(1), 40);
  Drag("deck_volume", 0, 0);
  EXPECT_EQ(mixer->GetFaderPosition(0), 0);
  Click(Button("phones_split", kGlobal));
  EXPECT_EQ(mixer->GetMonitorSplitMode(), 1);
  Click(Button("phones_split", kGlobal));
  EXPECT_EQ(mixer->GetMonitorSplitMode(), 0);
}

// ---- Crossfader and headphone cue ----

TEST_F(HandlersScreen, TheCrossfaderAt127TakesDeckAOutOfTheMaster) {
  LoadTone(0, 441.0);
  decks[0]->PlayPause(1);
  Drag("crossfader", kGlobal, 0);
  const double full = kova::test::Rms(Output(40));
  // The crossfader at 0 leaves deck A in full. This level is the reference for the checks below,
  // so it must not be silence.
  ASSERT_GT(full, 0.05);
  // In the middle the curve (start 50 of 127 positions) has taken 1 - c^13 dB off deck A.
  Drag("crossfader", kGlobal, 63);
  ASSERT_EQ(mixer->GetCrossfaderPosition(), 63);
  ASSERT_EQ(mixer->GetCrossfaderCurveStartPoint(), 50);
  // The base is chosen so that the 77 positions from 50 to 127 bring c^77 to 91, which is 1 - 91 =
  // -90 dB at the far end. Position 63 is 13 past the start: c^13 is about 2.14, so deck A is
  // about 1.14 dB down.
  const double c = std::pow(91.0, 1.0 / (127 - 50));
  EXPECT_NEAR(Db(kova::test::Rms(Output(40)) / full), 1.0 - std::pow(c, 13), 0.05);

  Drag("crossfader", kGlobal, 127);
  EXPECT_EQ(theCrossfaderControlPosition.load(), 127);
  EXPECT_EQ(mixer->GetCrossfaderPosition(), 127);
  EXPECT_EQ(Slider("cf_audio", kGlobal)->GetPos(), 127);
  EXPECT_EQ(Slider("cf_video", kGlobal)->GetPos(), 127) << "locked at start";
  EXPECT_EQ(Slider("cf_video_alt", kGlobal)->GetPos(), 127);
  EXPECT_LT(kova::test::Rms(Output(40)), 1e-4);

  Drag("crossfader", kGlobal, 20);
  // Position 20 lies before the curve's start at 50, so nothing may be taken off deck A yet.
  EXPECT_EQ(theCrossfaderControlPosition.load(), 20);
  EXPECT_NEAR(kova::test::Rms(Output(40)), full, full * 0.01) << "in full before the curve starts";

  // Unlocked, the video sliders stay; the alternative one then moves only the video.
  Click(Button("lock_crossfaders", kGlobal));
  EXPECT_EQ(cfg_crossfaders_locked, 0);
  Drag("crossfader", kGlobal, 90);
  // The video slider still shows 20 from the last move made while the two were locked, while the
  // audio slider follows to 90.
  EXPECT_EQ(Slider("cf_video", kGlobal)->GetPos(), 20);
  EXPECT_EQ(Slider("cf_audio", kGlobal)->GetPos(), 90);
  Drag("cf_video_alt", kGlobal, 10);
  EXPECT_EQ(theCrossfaderControlPosition.load(), 90);
  Click(Button("lock_crossfaders", kGlobal));
  EXPECT_EQ(cfg_crossfaders_locked, 1);
  Drag("cf_video_alt", kGlobal, 5);
  // Locked again, the alternative video slider drives the main crossfader, and through it the
  // mixer and the other sliders; unlocked, just above, the same kind of move left the position at
  // 90.
  EXPECT_EQ(Slider("crossfader", kGlobal)->GetPos(), 5);
  EXPECT_EQ(mixer->GetCrossfaderPosition(), 5);
  EXPECT_EQ(theCrossfaderControlPosition.load(), 5);
  EXPECT_EQ(Slider("cf_video", kGlobal)->GetPos(), 5);

  // The audio-only crossfader moves the mixer alone; a hand on the main one ends a slide.
  Drag("cf_audio", kGlobal, 100);
  EXPECT_EQ(mixer->GetCrossfaderPosition(), 100);
  automix_is_mixing = 1;
  // A move with 0 stands for a step of the automatic mix, which must not stop itself; the drag to
  // 71 right after is the user's hand and does stop it.
  Slider("crossfader", kGlobal)->SetPos(70, 0);
  EXPECT_EQ(automix_is_mixing, 1) << "auto-mix's own steps do not end it";
  EXPECT_EQ(theCrossfaderControlPosition.load(), 70);
  Drag("crossfader", kGlobal, 71);
  EXPECT_EQ(automix_is_mixing, 0);
}

TEST_F(HandlersScreen, PflLabelsAndMonitorButtonsFollowTheMixPosition) {
  EXPECT_EQ(Slider("cue_pfl_mix", kGlobal)->GetPos(), 63) << "both monitors lit at start";
  const wxString deckA = SubstituteLanguageValue(GetLabelName(GetActionIndex("label_deck")), wxString("A"));
  const wxString deckB = SubstituteLanguageValue(GetLabelName(GetActionIndex("label_deck")), wxString("B"));
  // A DJ Console Mk2 shows each deck's headphone cue on light 1 (controllers 21 and 25); a
  // light already in the state asked for is not sent again.
  ConnectController("DJ Console Mk2");
  const struct {
    int position;
    wxString text;
    int monitorA, monitorB;
    Bytes herculesLights;
  } rows[] = {{0, deckA, 1, 0, {{0xB0, 21, 127}, {0xB1, 21, 127}}},
              {29, deckA, 1, 0, {}},
              {30, GetTextByName("txt_both"), 1, 1, {{0xB0, 25, 127}, {0xB1, 25, 127}}},
              {97, GetTextByName("txt_both"), 1, 1, {}},
              {98, deckB, 0, 1, {{0xB0, 21, 0}, {0xB1, 21, 0}}},
              {127, deckB, 0, 1, {}}};
  for (const auto& row : rows) {
    Drag("cue_pfl_mix", kGlobal, row.position);
    EXPECT_EQ(Sent(), row.herculesLights) << row.position;
    EXPECT_EQ(Caption("pfl_mix_val", kGlobal), row.text) << row.position;
    EXPECT_EQ(Button("deck_monitor", 0)->GetSwitched(), row.monitorA) << row.position;
    EXPECT_EQ(Button("deck_monitor", 1)->GetSwitched(), row.monitorB) << row.position;
  }
  // Makes sure the two deck texts differ, without which the rows above could not tell one deck
  // from the other.
  EXPECT_NE(deckA, deckB);

  // Monitor buttons: switching off A while B is off hands the headphones to B.
  Drag("cue_pfl_mix", kGlobal, 10);
  // From position 10 only A is lit. Four clicks then go through the states: A off gives B alone
  // (127), A on gives both (63), B off gives A alone (0), and A off gives B alone again (127). The
  // headphones are never left without a deck.
  Click(Button("deck_monitor", 0));
  EXPECT_EQ(Button("deck_monitor", 1)->GetSwitched(), 1);
  EXPECT_EQ(Slider("cue_pfl_mix", kGlobal)->GetPos(), 127);
  Click(Button("deck_monitor", 0));
  EXPECT_EQ(Slider("cue_pfl_mix", kGlobal)->GetPos(), 63);
  Click(Button("deck_monitor", 1));
  EXPECT_EQ(Slider("cue_pfl_mix", kGlobal)->GetPos(), 0);
  Click(Button("deck_monitor", 0));
  EXPECT_EQ(Slider("cue_pfl_mix", kGlobal)->GetPos(), 127) << "A off hands over to B";

  // The controller drivers' setting.
  FSetPhonesSplitPGMAndPflMixPos(1, 0, 40);
  EXPECT_EQ(mixer->GetMonitorSplitMode(), 1);
  EXPECT_EQ(Button("phones_split", kGlobal)->GetSwitched(), 1);
  EXPECT_EQ(Slider("cue_pfl_mix", kGlobal)->GetPos(), 40);
  EXPECT_EQ(Caption("pfl_mix_val", kGlobal), GetTextByName("txt_both"));
  FSetPhonesSplitPGMAndPflMixPos(0, 0, 120);
  EXPECT_EQ(mixer->GetMonitorSplitMode(), 0);
  EXPECT_EQ(Button("phones_split", kGlobal)->GetSwitched(), 0);
  EXPECT_EQ(Caption("pfl_mix_val", kGlobal), deckB);
}

TEST_F(HandlersScreen, MicrophoneSwitchesReachTheMixerTheLightsAndTheControllers) {
  ConnectController("BCD2000");
  Click(Button("talkover", kGlobal));
  EXPECT_EQ(Notification("talkOver", kGlobal)->value, 1);
  Click(Button("onair", kGlobal));
  EXPECT_EQ(mixer->GetOnAir(), 1);
  EXPECT_EQ(Notification("onAir", kGlobal)->value, 1);
  Click(Button("onair", kGlobal));
  EXPECT_EQ(mixer->GetOnAir(), 0);
  // Lights 8 (talk-over) and 7 (on-air), and the deck's input A switched to the microphone.
  EXPECT_EQ(Sent(), (Bytes{{0xB0, 8, 64}, {0xB0, 7, 64}, {0xC0, 1, 0}, {0xB0, 7, 0}}));
}

// ---- Stored options and recording ----

TEST_F(HandlersScreen, OptionButtonsStoreTheirSettingsAndNothingWithoutAStore) {
  Click(Button("random", kGlobal));
  Click(Button("limiter", kGlobal));
  int value = -1;
  ASSERT_TRUE(preferences->getValue("Random", value));
  EXPECT_EQ(value, 1);
  ASSERT_TRUE(preferences->getValue("Limiter", value));
  EXPECT_EQ(value, 1);
  Drag("cf_curve", kGlobal, 80);
  ASSERT_TRUE(preferences->getValue("CrossfaderCurve", value));
  // Moving the curve slider does two things, checked apart: it stores the setting and it sets the
  // start point in the mixer.
  EXPECT_EQ(value, 80);
  EXPECT_EQ(mixer->GetCrossfaderCurveStartPoint(), 80);

  QZPreferences* store = preferences;
  // With the store taken away, the handlers are called with values that differ from the stored
  // ones (0 against 1, 10 against 80), so a write that still got through would show once the store
  // is back. The pointer has to be restored before it is read again.
  preferences = nullptr;
  FRandom(0, 0, kGlobal);
  FAudioMasterLimiter(0, 0, kGlobal);
  FCFCurve(10, 0, kGlobal);
  preferences = store;
  ASSERT_TRUE(preferences->getValue("Random", value));
  EXPECT_EQ(value, 1);
  ASSERT_TRUE(preferences->getValue("Limiter", value));
  EXPECT_EQ(value, 1);
  ASSERT_TRUE(preferences->getValue("CrossfaderCurve", value));
  EXPECT_EQ(value, 80);
}

TEST_F(HandlersScreen, RecordingPathsGetAiffUnlessTheyEndInAiffOrMp3) {
  // A folder whose name contains ".mp3" but does not end the path: "x.mp3s/take" still gets
  // ".aif", so the ending of the whole path decides and not the text anywhere in it.
  fs::create_directories(tmp.file("x.mp3s"));
  const struct {
    std::string chosen;
    std::string recorded;
  } rows[] = {
      {tmp.file("set.MP3"), tmp.file("set.MP3")},
      {tmp.file("set.aif"), tmp.file("set.aif")},
      {tmp.file("set.wav"), tmp.file("set.wav.aif")},
      {tmp.file("x.mp3s/take"), tmp.file("x.mp3s/take.aif")},
      {tmp.file("plain"), tmp.file("plain.aif")},
  };
  CQZButton* record = Button("recording", kGlobal);
  for (const auto& row : rows) {
    hooks_.QueueFileChoice(true, {wxString::FromUTF8(row.chosen.c_str())});
    Click(record);
    EXPECT_EQ(record->GetSwitched(), 1) << row.chosen;
    // Runs four periods of the device between the two clicks, so that the recorder has sound to
    // write before it is stopped.
    Output(4, 0);
    Click(record);
    EXPECT_EQ(record->GetSwitched(), 0);
    EXPECT_TRUE(fs::exists(row.recorded)) << row.recorded;
  }
  const auto calls = hooks_.FileChooserCalls();
  ASSERT_EQ(calls.size(), std::size(rows));
  EXPECT_EQ(calls[0].title, GetTextByName("txt_saverec_title"));
  EXPECT_EQ(calls[0].wildcard, "Apple AIFF (*.aif)|*.aif");
  EXPECT_EQ(calls[0].folder, UsrHomeDir);
  EXPECT_TRUE(calls[0].style & wxFD_SAVE);
  EXPECT_TRUE(calls[0].style & wxFD_OVERWRITE_PROMPT);

  // A cancelled chooser, and a recorder that cannot start, leave the button off.
  Click(record);
  EXPECT_EQ(record->GetSwitched(), 0);
  hooks_.QueueFileChoice(true, {wxString::FromUTF8(tmp.file("missing/folder/take.aif").c_str())});
  Click(record);
  EXPECT_EQ(record->GetSwitched(), 0);
  EXPECT_TRUE(hooks_.MessageBoxCalls().empty()) << "no message";
}

// The chooser asks before replacing the file it names; the file the added ".aif" names is
// asked about by the handler, and only a yes records over it.
TEST_F(HandlersScreen, ARecordingReplacesAnExistingFileOnlyWhenTheDjSaysSo) {
  const std::string earlier = tmp.file("mymix.aif");
  const std::string earlierBytes = "the earlier recording";
  // The stream is a temporary that closes at the end of the statement, so the bytes are in the
  // file before the program looks at it.
  std::ofstream(earlier, std::ios::binary) << earlierBytes;
  // Reads the file anew at each call, so each check sees its state at that moment.
  auto contents = [&] {
    std::ifstream in(earlier, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  };
  CQZButton* record = Button("recording", kGlobal);
  const wxString typed = wxString::FromUTF8(tmp.file("mymix").c_str());

  // No (also what a closed question answers): nothing records, the file stays as it was.
  hooks_.QueueFileChoice(true, {typed});
  Click(record);
  ASSERT_EQ(hooks_.MessageBoxCalls().size(), 1u) << "the DJ is asked";
  const auto question = hooks_.MessageBoxCalls()[0];
  EXPECT_TRUE(question.message.Contains("mymix.aif")) << question.message;
  EXPECT_EQ(question.style & (wxYES_NO | wxNO_DEFAULT), wxYES_NO | wxNO_DEFAULT);
  EXPECT_EQ(question.parent, MainFrame);
  EXPECT_EQ(record->GetSwitched(), 0);
  // Lets the device run: a recording that had started in spite of the answer would have touched
  // the file by the next check.
  Output(4, 0);
  EXPECT_EQ(contents(), earlierBytes);

  // Yes: the new recording takes the file's place.
  hooks_.QueueFileChoice(true, {typed});
  hooks_.QueueAnswer(wxYES);
  Click(record);
  EXPECT_EQ(hooks_.MessageBoxCalls().size(), 2u);
  EXPECT_EQ(record->GetSwitched(), 1);
  Output(4, 0);
  // The second click ends the recording; the file is read only after that, when the recorder has
  // finished with it.
  Click(record);
  EXPECT_NE(contents(), earlierBytes);
  // AIFF files begin with the chunk name "FORM".
  EXPECT_EQ(contents().compare(0, 4, "FORM"), 0) << "an AIFF file";

  // The DJ typed the whole name: the chooser asked, the handler does not ask again.
  hooks_.QueueFileChoice(true, {wxString::FromUTF8(earlier.c_str())});
  Click(record);
  EXPECT_EQ(record->GetSwitched(), 1);
  Output(4, 0);
  Click(record);
  // The count is still 2 from the two questions before, so this recording asked nothing.
  EXPECT_EQ(hooks_.MessageBoxCalls().size(), 2u);
}

// ---- Effects ----

TEST_F(HandlersScreen, AnEffectButtonSwitchesItsMixAndItsDryWetSliderFollows) {
  Drag("deck_fx_echo_drywet", 0, 300);
  // Effect 9 is the echo and effect 4, below, the flanger. The sliders run from 0 to 1000, so 300
  // is a share of 0.3 and reads 30%.
  EXPECT_FLOAT_EQ(MixerChannelDeck[0]->GetFxDryWet(9), 0.3f);
  EXPECT_EQ(Caption("deck_fx_echo_drywet_val", 0), "30%");
  Click(Button("deck_fx_echo", 0));
  // The button sets the mix fully on or fully off: pressed from 300 it goes to 1000, and pressed
  // again it goes to 0 and not back to 300.
  EXPECT_EQ(Slider("deck_fx_echo_drywet", 0)->GetPos(), 1000);
  EXPECT_FLOAT_EQ(MixerChannelDeck[0]->GetFxDryWet(9), 1.0f);
  EXPECT_EQ(Caption("deck_fx_echo_drywet_val", 0), "100%");
  EXPECT_EQ(Button("deck_fx_echo", 0)->GetSwitched(), 1);
  ASSERT_NE(Notification("fxEcho", 0), nullptr);
  EXPECT_EQ(Notification("fxEcho", 0)->value, 1);
  Click(Button("deck_fx_echo", 0));
  EXPECT_EQ(Slider("deck_fx_echo_drywet", 0)->GetPos(), 0);
  EXPECT_EQ(Caption("deck_fx_echo_drywet_val", 0), "0%");
  EXPECT_EQ(Button("deck_fx_echo", 0)->GetSwitched(), 0);
  EXPECT_EQ(Notification("fxEcho", 0)->value, 0);

  // Passing 500 lights the button without switching the effect.
  Drag("deck_fx_flanger_drywet", 1, 400);
  EXPECT_EQ(Button("deck_fx_flanger", 1)->GetSwitched(), 0);
  Drag("deck_fx_flanger_drywet", 1, 600);
  EXPECT_EQ(Button("deck_fx_flanger", 1)->GetSwitched(), 1);
  EXPECT_EQ(Notification("fxFlanger", 1)->value, 0) << "the effect button's handler did not run";
  Drag("deck_fx_flanger_param1", 1, 999);
  // The percentage is cut and not rounded: 999 is 99.9 percent and reads 99%, while the channel
  // gets the exact 0.999.
  EXPECT_EQ(Caption("deck_fx_flanger_param1_val", 1), "99%");
  EXPECT_FLOAT_EQ(MixerChannelDeck[1]->GetFxParam1(4), 0.999f);
  Drag("deck_fx_reverb_param2", 1, 250);
  EXPECT_EQ(Caption("deck_fx_reverb_param2_val", 1), "25%");
}

TEST_F(HandlersScreen, PageButtonsShowOnePageAndTheAddButtonsPopUpThePluginMenu) {
  QZCustomGroup* group = QZBaseWindow::Groups[0];
  ASSERT_NE(group, nullptr);
  Click(Button("fx_sel", 1));
  // The pages, as the checks here show them: 0 the playlist, 1 deck A, 2 deck B, 3 the microphone,
  // 4 the master and 5 the samples. Choosing one page switches the other page buttons off.
  EXPECT_EQ(group->currentPage, 2);
  Click(Button("fx_master_sel", kGlobal));
  EXPECT_EQ(group->currentPage, 4);
  EXPECT_EQ(Button("fx_sel", 1)->GetSwitched(), 0);
  Click(Button("fx_master_sel", kGlobal));
  EXPECT_EQ(group->currentPage, 0) << "switched off: the playlist page";
  Click(Button("fx_samples_sel", kGlobal));
  EXPECT_EQ(group->currentPage, 5);

  std::unique_ptr<wxMenu> ownMenu;
  // The add buttons pop up the program's plugin menu. When the program has none, the test lends it
  // one of its own for the rest of the test.
  if (!fxMenu) {
    ownMenu = std::make_unique<wxMenu>();
    ownMenu->Append(1501, "scan");
    fxMenu = ownMenu.get();
  }
  hooks_.QueueMenuChoice(1501);
  Click(Button("fx_mic_add", kGlobal));
  EXPECT_EQ(Button("fx_mic_sel", kGlobal)->GetSwitched(), 1);
  EXPECT_EQ(Button("fx_samples_sel", kGlobal)->GetSwitched(), 0);
  EXPECT_EQ(group->currentPage, 3);
  // The target of an added plugin has its own numbering, apart from the page numbers: 0 is deck A,
  // 2 the microphone and 3 the master.
  EXPECT_EQ(add_fx_to_deck, 2);
  ASSERT_EQ(hooks_.PopupMenuCalls().size(), 1u);
  EXPECT_EQ(hooks_.PopupMenuCalls()[0].window, MainFrame);
  Click(Button("fx_add", 0));
  EXPECT_EQ(group->currentPage, 1);
  EXPECT_EQ(add_fx_to_deck, 0);
  EXPECT_EQ(Button("fx_sel", 0)->GetSwitched(), 1);
  Click(Button("fx_master_add", kGlobal));
  EXPECT_EQ(add_fx_to_deck, 3);
  EXPECT_EQ(hooks_.PopupMenuCalls().size(), 3u);
  // The lent menu is destroyed at the end of the test, so the global pointer must not go on naming
  // it.
  if (ownMenu) fxMenu = nullptr;
}

TEST_F(HandlersScreen, EffectBankAssignmentsPressTheirDeckControls) {
  for (int deck = 0; deck < 2; ++deck) {
    // The assignments at the start are the same for both decks. They hold action indexes, which is
    // why the lists' entries and the bank buttons can be compared through GetActionIndex.
    EXPECT_EQ(FDeck_ZaravuzezFX_Id[deck][0], GetActionIndex("deck_loop_1"));
    EXPECT_EQ(FDeck_ZaravuzezFX_Id[deck][1], GetActionIndex("deck_loop_4"));
    EXPECT_EQ(FDeck_ZaravuzezFX_Id[deck][2], GetActionIndex("deck_loop_8"));
    EXPECT_EQ(FDeck_ZaravuzezFX_Id[deck][3], GetActionIndex("deck_fx_flanger"));
  }
  EXPECT_EQ(GetActionIndex("deck_loop_1"), 101);
  EXPECT_EQ(GetActionIndex("deck_loop_8"), 104);
  EXPECT_EQ(GetActionIndex("deck_brake"), 115);
  EXPECT_EQ(GetActionIndex("deck_fx_flanger"), 143);

  // Brake into list 2 of deck B; bank button 2 then presses deck B's brake (a switch).
  CQZDropDownList* list = List("zaravuzez_fx_sel_3", 1);
  ASSERT_NE(list, nullptr);
  // Lit without running its handler, so that the choice of a new entry can be seen to switch the
  // bank button off.
  Button("zaravuzez_fx_on_3", 1)->SetSwitched(1, 0);
  // Entry 14 is the brake. The control's name counts from 3 where the table counts from 2, both
  // meaning the third button of the bank.
  list->SetSelected(14, 1);
  EXPECT_EQ(FDeck_ZaravuzezFX_Id[1][2], 115);
  EXPECT_EQ(Button("zaravuzez_fx_on_3", 1)->GetSwitched(), 0);
  CQZButton* brake = Button("deck_brake", 1);
  const int before = brake->GetSwitched();
  // The arguments are the state, the bank button and the deck. The brake's button is a switch, so
  // the test compares with its state before and not with a fixed value.
  FDeck_ZaravuzezFXOnOff(1, 2, 1);
  EXPECT_EQ(brake->GetSwitched(), !before);
  // Choosing another entry unloads it: the brake, still on, gets pressed off.
  ASSERT_EQ(brake->GetSwitched(), 1);
  list->SetSelected(6, 1);
  EXPECT_EQ(brake->GetSwitched(), 0);
  EXPECT_EQ(FDeck_ZaravuzezFX_Id[1][2], GetActionIndex("deck_fx_echo"));
  // The controller's button presses the bank button, which presses the echo.
  FDeck_ZaravuzezControllerFXOnOff(1, 2, 1);
  EXPECT_EQ(Button("deck_fx_echo", 1)->GetSwitched(), 1);
  EXPECT_FLOAT_EQ(MixerChannelDeck[1]->GetFxDryWet(9), 1.0f);
  // The set-cue assignment leaves the bank button dark after its press.
  list->SetSelected(12, 1);
  EXPECT_EQ(Button("deck_fx_echo", 1)->GetSwitched(), 0) << "unloading switched the echo off";
  Button("zaravuzez_fx_on_3", 1)->SetSwitched(1, 0);
  FDeck_ZaravuzezFXOnOff(1, 2, 1);
  EXPECT_EQ(Button("zaravuzez_fx_on_3", 1)->GetSwitched(), 0);
  // Separators change nothing.
  list->SetSelected(13, 1);
  EXPECT_EQ(FDeck_ZaravuzezFX_Id[1][2], GetActionIndex("deck_setcue"));
}

TEST_F(HandlersScreen, BankSamplesLoadIntoTheirSlotAndUnloadFromIt) {
  const std::string first = tmp.file("kick.wav");
  const std::string second = tmp.file("more/snare.wav");
  fs::create_directories(tmp.file("more"));
  ASSERT_TRUE(kova::test::WriteWav(first, kova::test::MakeSine(200, 0.5)));
  ASSERT_TRUE(kova::test::WriteWav(second, kova::test::MakeSine(300, 0.5)));
  // Marks the samples' folder as not yet used, so the first chooser opens there whatever ran
  // earlier in the same process.
  FDeck_ZaravuzezFX_SamplesDefaultDirAlreadyUsed = 0;

  CQZDropDownList* list = List("zaravuzez_fx_sel_2", 1);
  ASSERT_NE(list, nullptr);
  const wxString startCaption = list->GetCaption();
  // Cancelled: the list shows its entry and caption again, the assignment stays.
  list->SetSelected(10, 1);
  EXPECT_EQ(list->GetSelected(), 2);
  EXPECT_EQ(list->GetCaption(), startCaption);
  EXPECT_EQ(FDeck_ZaravuzezFX_Id[1][1], GetActionIndex("deck_loop_4"));

  // Set low beforehand, so that the 127 after the load can only come from the load.
  mixer->SetFaderPosition(4, 10);
  hooks_.QueueFileChoice(true, {wxString::FromUTF8(first.c_str())});
  list->SetSelected(10, 1);
  // A sample has no action index; this marker takes its place in the table and tells the bank
  // button to play the sampler's slot.
  EXPECT_EQ(FDeck_ZaravuzezFX_Id[1][1], kEffectBankSample);
  EXPECT_EQ(list->GetCaption(), "kick");
  ASSERT_NE(Sampler[1], nullptr);
  EXPECT_GT(Sampler[1]->GetLength(), 0) << "deck B's button 1 uses sampler slot 1";
  EXPECT_EQ(mixer->GetFaderPosition(4), 127);
  EXPECT_EQ(mixer->GetCuePFLFaderPosition(4), 127);

  // Another entry unloads the sample from that same slot.
  list->SetSelected(0, 1);
  EXPECT_EQ(Sampler[1]->GetLength(), 0);
  EXPECT_EQ(FDeck_ZaravuzezFX_Id[1][1], GetActionIndex("deck_loop_1"));

  // A file that does not open shows "error"; the levels are set all the same.
  const std::string broken = tmp.file("more/broken.wav");
  { std::ofstream(broken) << "not audio"; }
  hooks_.QueueFileChoice(true, {wxString::FromUTF8(broken.c_str())});
  list->SetSelected(10, 1);
  EXPECT_EQ(list->GetCaption(), "error");
  // The slot stays assigned to a sample even though the file did not open; the caption is what
  // tells the user.
  EXPECT_EQ(FDeck_ZaravuzezFX_Id[1][1], kEffectBankSample);

  const auto calls = hooks_.FileChooserCalls();
  ASSERT_EQ(calls.size(), 3u);
  EXPECT_EQ(calls[0].folder, theSamplesDir);
  // The first choice was cancelled, which does not count as a use, so the second chooser still
  // opens in the samples' folder. The third opens where the confirmed file was.
  EXPECT_EQ(calls[1].folder, theSamplesDir);
  EXPECT_EQ(calls[2].folder, wxString::FromUTF8(tmp.path().c_str()))
      << "after a confirmed choice: the folder of the chosen file";
  EXPECT_TRUE(calls[2].style & wxFD_CHANGE_DIR);
  EXPECT_EQ(calls[0].title, GetTextByName("txt_load_sample_title"));
  EXPECT_EQ(calls[0].wildcard, GetTextByName("txt_all_supported_files") + "|*.mp3;*.wav;*.aif;*.m4a;*.wma;*.ogg");
  EXPECT_TRUE(calls[0].style & wxFD_FILE_MUST_EXIST);
}

// ---- Missing deck, window, mixer or channel ----

TEST_F(HandlersScreen, EveryHandlerWithDeck2OrWithoutMixerOrChannelsChangesNothing) {
  LoadTone(0, 441.0, 2.0);
  using Handler = void (*)(int, int, int);
  const Handler handlers[] = {
      FDeck_Pitch, FDeck_Pitch_Track, FDeck_PitchKey, FDeck_PitchKey_Track, FDeck_PitchKey_StepAdjust,
      FDeck_Pos, FDeck_EqLow, FDeck_EqMid, FDeck_EqHigh, FDeck_KillLow, FDeck_KillMid, FDeck_KillHigh,
      FDeck_Cutoff, FGainDeck, FDeck_FX, FDeck_FX_DryWet, FDeck_FX_Param1, FDeck_FX_Param2,
      FDeck_SelectFXtab, FDeck_AddFx, FDeck_ZaravuzezFXBeforeChange, FDeck_ZaravuzezFXChange,
      FDeck_ZaravuzezFXOnOff, FDeck_ZaravuzezControllerFXOnOff, FFaderDeck, FDeck_Monitor,
  };
  const float gain = mixer->GetChannelGain(0);
  const int pitch = decks[0]->GetPitch();
  const wxString pfl = Caption("pfl_mix_val", kGlobal);
  for (Handler handler : handlers) {
    // Deck 2 is one past the last. The middle argument is an effect number for some handlers and a
    // bank button for others, so both 9, the echo, and 1 are tried.
    handler(1, 9, 2);
    handler(1, 1, 2);
  }
  FDeck_ResetPitch(2);
  FDeck_ZaravuzezFXUnloadEffectBank(2, 0);
  EXPECT_EQ(mixer->GetChannelGain(0), gain);
  EXPECT_EQ(decks[0]->GetPitch(), pitch);
  EXPECT_EQ(Caption("pfl_mix_val", kGlobal), pfl);
  EXPECT_EQ(hooks_.PopupMenuCalls().size(), 0u);
  EXPECT_TRUE(hooks_.MessageBoxCalls().empty());

  // Without channels the deck effect and equaliser handlers leave even the labels alone.
  const wxString labels[] = {Caption("deck_eq_low_val", 0), Caption("deck_cutoff", 0),
                             Caption("deck_fx_echo_drywet_val", 0), Caption("mic_eq_low_val", kGlobal),
                             Caption("deck_gain_val", 0)};
  CQZMixerChannel* channels[2] = {MixerChannelDeck[0], MixerChannelDeck[1]};
  CQZMixerChannel* microphone = MixerChannelMicrophone;
  MixerChannelDeck[0] = MixerChannelDeck[1] = MixerChannelMicrophone = nullptr;
  // Each value differs from the present one, so a handler that wrote its label before looking for
  // the channel would leave a changed caption.
  FDeck_EqLow(-120, 0, 0);
  FDeck_Cutoff(-20, 0, 0);
  FDeck_FX(1, 9, 0);
  FDeck_FX_DryWet(800, 9, 0);
  FMic_EqLow(-120, 0, kGlobal);
  FMic_KillLow(1, 0, kGlobal);
  MixerChannelDeck[0] = channels[0];
  MixerChannelDeck[1] = channels[1];
  MixerChannelMicrophone = microphone;
  EXPECT_EQ(MixerChannelDeck[0]->GetEq(1), 0.0f);
  EXPECT_EQ(Caption("deck_eq_low_val", 0), labels[0]);
  EXPECT_EQ(Caption("deck_cutoff", 0), labels[1]);
  EXPECT_EQ(Caption("deck_fx_echo_drywet_val", 0), labels[2]);
  EXPECT_EQ(Button("deck_fx_echo", 0)->GetSwitched(), 0);
  EXPECT_EQ(Caption("mic_eq_low_val", kGlobal), labels[3]);

  // Without a mixer the mixer handlers set nothing (and nothing breaks).
  CQZMixer* savedMixer = mixer;
  mixer = nullptr;
  FGainDeck(50, 0, 0);
  FGainMic(50, 0, kGlobal);
  FGainMaster(50, 0, kGlobal);
  FGainMonitor(-20, 0, kGlobal);
  FCrossFader(127, 0, kGlobal);
  FCFAudioTrack(127, 0, kGlobal);
  FFaderDeck(0, 0, 0);
  FCuePflMixFader(0, 0, kGlobal);
  FCuePgmMixFader(0, 0, kGlobal);
  FPhonesSplitClick(1, 0, kGlobal);
  FSetPhonesSplitPGMAndPflMixPos(1, 0, 0);
  FTalkOver(1, 0, kGlobal);
  FOnAir(1, 0, kGlobal);
  mixer = savedMixer;
  EXPECT_EQ(mixer->GetChannelGain(0), gain);
  // FFaderDeck above asked for 0, so a fader still at 127 shows that the call set nothing; the
  // crossfader check below works the other way round, as 127 was the value asked for.
  EXPECT_EQ(mixer->GetFaderPosition(0), 127);
  EXPECT_NE(mixer->GetCrossfaderPosition(), 127);
  EXPECT_EQ(mixer->GetMonitorSplitMode(), 0);
  EXPECT_EQ(mixer->GetOnAir(), 0);
  EXPECT_EQ(Caption("pfl_mix_val", kGlobal), pfl);
  EXPECT_EQ(Caption("deck_gain_val", 0), labels[4]);
}

// Runs without the fixture, so no program is started and there is no window. The hooks made here
// record any chooser or menu a handler would still open.
TEST(HandlersWithoutMainWindow, WindowHandlersDoNothingWithoutTheWindow) {
  ASSERT_EQ(MainFrame, nullptr);
  kova::test::ScriptedUiHooks hooks;
  // The assignments are copied first, as they are globals that may hold what an earlier test in
  // the process left; the check at the end compares with this copy and not with the defaults.
  const int ids[2][kEffectBankButtons] = {{FDeck_ZaravuzezFX_Id[0][0], FDeck_ZaravuzezFX_Id[0][1],
                                           FDeck_ZaravuzezFX_Id[0][2], FDeck_ZaravuzezFX_Id[0][3]},
                                          {FDeck_ZaravuzezFX_Id[1][0], FDeck_ZaravuzezFX_Id[1][1],
                                           FDeck_ZaravuzezFX_Id[1][2], FDeck_ZaravuzezFX_Id[1][3]}};
  const int channel = add_fx_to_deck;
  FDeck_AddFx(1, 0, 0);
  FMic_AddFx(1, 0, kGlobal);
  FMaster_AddFx(1, 0, kGlobal);
  FDeck_SelectFXtab(1, 0, 0);
  FMic_SelectFXtab(1, 0, kGlobal);
  FRecording(1, 0, kGlobal);
  // Entry 14 would change an assignment and entry 10 would open a file chooser, so the two calls
  // try both ways a choice can act.
  FDeck_ZaravuzezFXChange(14, 0, 0);
  FDeck_ZaravuzezFXChange(10, 1, 1);
  FDeck_ZaravuzezFXOnOff(1, 0, 0);
  FDeck_ZaravuzezFXUnloadEffectBank(0, 0);
  FDeck_Monitor(1, 0, 0);
  FDeck_ResetPitch(0);
  EXPECT_EQ(add_fx_to_deck, channel);
  EXPECT_TRUE(hooks.FileChooserCalls().empty());
  EXPECT_TRUE(hooks.PopupMenuCalls().empty());
  for (int d = 0; d < 2; ++d) {
    for (int b = 0; b < kEffectBankButtons; ++b) EXPECT_EQ(FDeck_ZaravuzezFX_Id[d][b], ids[d][b]);
  }
}

}  // namespace
