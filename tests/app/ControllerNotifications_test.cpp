// The notification rows, their report to the system and to a controller script, the
// polled refresh from decks, sampler slots and controls, and the engine values.
#include "controllers/QZControllerNotifications.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "controllers/ControllerHooks.h"
#include "controllers/Controllers.h"
#include "controllers/QZMidiQueue.h"
#include "dsp/QZSamplerPlayer.h"
#include "dsp/QZSoundCore.h"
#include "dsp/QZTrackLine.h"
#include "fixtures/ControlsFixture.h"
#include "fixtures/RecordingControllerHooks.h"
#include "fixtures/TempDir.h"
#include "gui/QZVUMeter.h"
#include "platform/MidiSystem.h"
#include "soundio/QZAudioMidiUtils.h"
#include "soundio/QZMidi.h"

using kova::test::ControlsFixture;
using Strings = std::vector<std::string>;

namespace {

// Global because Reaction is handed over as a plain function pointer and can capture nothing.
Strings g_reported;
// Turns one report into one comparable line, such as "play 1 1 0.0 ''". The double is rounded to
// one decimal, and 700 bytes leave room for the 510 bytes of text that a row keeps in the
// long-text test.
void Reaction(const char* name, int deck, int value, double dvalue, const char* text) {
  char line[700];
  std::snprintf(line, sizeof line, "%s %d %d %.1f '%s'", name, deck, value, dvalue, text);
  g_reported.push_back(line);
}
// Runs one report pass and returns only what that pass delivered. Reporting consumes the changes,
// so a second call in a row comes back empty unless a row holds a NaN.
Strings Report() {
  g_reported.clear();
  ReportControllerNotifications(&Reaction);
  return g_reported;
}

// The rows are global and outlive a test, so they are reset on both sides: no test sees changes
// left by another, in this class or elsewhere.
class NotificationRows : public ::testing::Test {
 protected:
  void SetUp() override { ResetControllerNotifications(); }
  void TearDown() override { ResetControllerNotifications(); }
};

TEST_F(NotificationRows, TableLayout) {
  // The names with decks take four neighbouring rows each, one per deck, so a row is four times
  // the name's place plus the deck: cuepos10 on deck 3 is 4 * 18 + 3 = 75. From row 152 on, the
  // eight samplers and five global rows take one row each with deck -1, which ends the table at
  // 165.
  ASSERT_EQ(getCtrlNotifsTotal(), 165);
  const TControllerNotification* rows = getCtrlNotifs();
  struct Expect {
    int row;
    const char* name;
    int deck;
  } expected[] = {{0, "play", 0},       {3, "play", 3},        {4, "cue", 0},
                  {36, "cuepos1", 0},   {75, "cuepos10", 3},   {76, "artist", 0},
                  {148, "micKillHigh", 0}, {151, "micKillHigh", 3}, {152, "sampler1", -1},
                  {159, "sampler8", -1}, {160, "onAir", -1},   {164, "lbMode", -1}};
  for (const Expect& e : expected) {
    EXPECT_STREQ(rows[e.row].name, e.name) << e.row;
    EXPECT_EQ(rows[e.row].deck, e.deck) << e.row;
  }
  for (int i = 0; i < 165; ++i) {
    EXPECT_EQ(rows[i].value, 0);
    EXPECT_EQ(rows[i].dvalue, 0.0);
    EXPECT_STREQ(rows[i].text, "");
  }
}

TEST_F(NotificationRows, EachChangeIsReportedOnceWithItsLastValue) {
  EXPECT_TRUE(Report().empty());
  SetControllerNotification("play", 1, 1, 0.0, nullptr);
  SetControllerNotification("play", 1, 0, 0.0, nullptr);
  SetControllerNotification("play", 1, 1, 0.0, nullptr);
  SetControllerNotification("title", 0, 0, 0.0, "Song");
  SetControllerNotification("sampler3", -1, 1, 1.0, nullptr);
  // The three changes of "play" fold into one line with the last value, 1, because a pass compares
  // each row with what was last reported and keeps no history.
  EXPECT_EQ(Report(), (Strings{"play 1 1 0.0 ''", "title 0 0 0.0 'Song'",
                               "sampler3 -1 1 1.0 ''"}));
  EXPECT_TRUE(Report().empty());
  // Set away and back before the next report: nothing to report.
  SetControllerNotification("play", 1, 0, 0.0, nullptr);
  SetControllerNotification("play", 1, 1, 0.0, nullptr);
  // No text keeps the row's text; the same value with another double is a change.
  SetControllerNotification("title", 0, 0, 0.0, nullptr);
  SetControllerNotification("sampler3", -1, 1, 0.0, nullptr);
  // The title is absent although it was set again: the null text left "Song" in place, so nothing
  // about that row differed.
  EXPECT_EQ(Report(), (Strings{"sampler3 -1 1 0.0 ''"}));
}

TEST_F(NotificationRows, RowsThatDoNotExistAndLongTexts) {
  // Rows are found by name and deck together, so a deck outside 0 to 3, an unknown name or a null
  // name changes nothing and raises no error.
  SetControllerNotification("play", -1, 1, 0.0, nullptr);
  SetControllerNotification("play", 4, 1, 0.0, nullptr);
  SetControllerNotification("nothing", 0, 1, 0.0, nullptr);
  SetControllerNotification(nullptr, 0, 1, 0.0, nullptr);
  // The microphone kills are global controls: deck -1 finds no row.
  SetControllerNotification("micKillLow", -1, 1, 0.0, nullptr);
  EXPECT_TRUE(Report().empty());

  std::string text(600, 'a');
  // The character fills bytes 510 and 511. Keeping 511 bytes would leave only its first half, so
  // the cut moves back to 510 and the stored text stays valid UTF-8.
  text.replace(510, 2, "\xC3\xA9");  // a two-byte character across the 511-byte limit
  SetControllerNotification("artist", 1, 0, 0.0, text.c_str());
  // Row 77 is the first "artist" row, 76, plus deck 1.
  const TControllerNotification& row = getCtrlNotifs()[77];
  ASSERT_STREQ(row.name, "artist");
  EXPECT_EQ(std::strlen(row.text), 510u);
  ASSERT_EQ(Report().size(), 1u);
}

TEST_F(NotificationRows, ANaNIsNeverUnchanged) {
  SetControllerNotification("sampler1", -1, 0, std::numeric_limits<double>::quiet_NaN(), nullptr);
  // A NaN differs even from itself, so comparing it with the value last reported finds a change on
  // every pass.
  EXPECT_EQ(Report().size(), 1u);
  EXPECT_EQ(Report().size(), 1u);
}

// ---- Polled rows, the system's reaction and the engine values on real controls

class PolledNotifications : public ControlsFixture {
 protected:
  void SetUp() override {
    ControlsFixture::SetUp();
    // The base SetUp can return early without a frame, and that return does not leave this
    // function, so it has to be checked here.
    if (!frame_) return;
    deck_ = std::make_unique<CSoundSource>(0, wxString::FromUTF8(dir_.path().c_str()),
                                           CSoundSource::DiskStepping::kOwnerCalls);
    // The global tables hold bare pointers while the fixture owns the objects. Only deck 0 exists,
    // which the tests use for their cases of a missing deck.
    decks[0] = deck_.get();
    // The array counts from 0 and the names from 1, so Sampler[2] is "sampler3".
    sampler_ = std::make_unique<CSamplerPlayer>(2);
    Sampler[2] = sampler_.get();
  }
  // The global pointers are cleared before their objects are destroyed, so nothing can reach a
  // dead deck or sampler through the tables. This also works after an early return from SetUp,
  // when the owners are still empty.
  void TearDown() override {
    decks[0] = nullptr;
    Sampler[2] = nullptr;
    sampler_.reset();
    deck_.reset();
    theControllerIntPreference = previousPreference_;
    ControlsFixture::TearDown();
  }
  kova::test::TempDir dir_;
  std::unique_ptr<CSoundSource> deck_;
  std::unique_ptr<CSamplerPlayer> sampler_;
  // Read when the fixture is constructed, before a test body can replace the function, so TearDown
  // puts back the one found.
  int (*previousPreference_)(const char*, int) = theControllerIntPreference;
};

// Goes through the command by name, as a controller would. The slot counts from 1, and the same
// call starts a stopped sampler and stops a playing one.
void SamplerPlay(int slot) {
  const int args[3] = {slot, -1, -1};
  CallDjCommand("samplerPlay", 1, args);
}

// Finds a row by name and deck. Without a match it returns a static row of zeros, so the reference
// stays valid after the call.
const TControllerNotification& RowOf(const char* name, int deck) {
  for (int i = 0; i < getCtrlNotifsTotal(); ++i) {
    const TControllerNotification& r = getCtrlNotifs()[i];
    if (r.deck == deck && std::strcmp(r.name, name) == 0) return r;
  }
  static TControllerNotification none{};
  return none;
}

// One call of HandleControllerNotifications both polls and reports, so the outcome is read from
// previousValue, which holds what was last reported, and from the hover state the report sets on
// the buttons.
TEST_F(PolledNotifications, PlayReportsAndBlocksThePlayButtonsFocus) {
  CQZButton* play = Button("deck_play_pause", 0);
  CQZButton* cue = Button("deck_cue", 0);
  HandleControllerNotifications();
  // At the start position the cue point (0) is near: "cue" is reported at once.
  EXPECT_EQ(RowOf("cue", 0).previousValue, 1);
  EXPECT_EQ(cue->GetHover(), 1);
  EXPECT_EQ(play->GetHover(), 0);

  // The poll reads this field of the deck, so setting it is enough and no audio has to run.
  deck_->playing = 1;
  HandleControllerNotifications();
  EXPECT_EQ(RowOf("play", 0).previousValue, 1);
  EXPECT_EQ(play->GetHover(), 1);
  deck_->playing = 0;
  HandleControllerNotifications();
  EXPECT_EQ(RowOf("play", 0).previousValue, 0);
  EXPECT_EQ(play->GetHover(), 0);
}

TEST_F(PolledNotifications, SwitchesSlidersSamplerSettingAndListMode) {
  CQZButton* keyLock = Button("deck_key_lock", 0, 1);
  CQZSlider* pitch = Slider("deck_pitch", 0, -800, 800);
  keyLock->SetSwitched(1, 0);
  pitch->SetPos(0, 0);
  // The stub answers 3 for "Random" and the row below becomes 1, so the row carries a flag and not
  // the setting's number. Other names keep their default.
  theControllerIntPreference = [](const char* name, int def) {
    return std::strcmp(name, "Random") == 0 ? 3 : def;
  };
  currentLBMode = 1;
  HandleControllerNotifications();
  EXPECT_EQ(RowOf("keyLock", 0).previousValue, 1);
  EXPECT_EQ(RowOf("pitchIs0", 0).previousValue, 1);
  EXPECT_EQ(RowOf("random", -1).previousValue, 1);
  EXPECT_EQ(RowOf("lbMode", -1).previousValue, 1);
  EXPECT_EQ(RowOf("keyLock", 1).previousValue, 0);  // no deck B

  // Two shorts make one stereo frame: 8820 shorts are opened as 4410 frames.
  std::vector<short> frames(2 * 4410, 1000);
  ASSERT_EQ(sampler_->Open(frames.data(), 4410), 1);
  HandleControllerNotifications();
  // In a sampler's row the value says whether a sample is loaded and the double whether it plays.
  // Stopping it below therefore returns the double to 0.0 while the value stays 1.
  EXPECT_EQ(RowOf("sampler3", -1).previousValue, 1);
  EXPECT_EQ(RowOf("sampler3", -1).previousDvalue, 0.0);
  SamplerPlay(3);
  HandleControllerNotifications();
  EXPECT_EQ(RowOf("sampler3", -1).previousDvalue, 1.0);
  SamplerPlay(3);
  HandleControllerNotifications();
  EXPECT_EQ(RowOf("sampler3", -1).previousValue, 1);
  EXPECT_EQ(RowOf("sampler3", -1).previousDvalue, 0.0);
}

// The types seen in the cases below are 0 for no value, 1 for an integer, 2 for a double and 3 for
// a text.
struct Value {
  int type;
  int value;
  double dvalue;
  std::string text;
};
// The outputs start at -7, which no case expects as a real value, so a result of type 0 with -7
// shows that the query left them untouched. The text is taken over only for type 3.
Value Get(const char* name, int deck) {
  Value v{-1, -7, -7.0, ""};
  char text[1024] = "unchanged";
  GetEngineValue(name, deck, v.value, v.dvalue, text, sizeof text, v.type);
  if (v.type == 3) v.text = text;
  return v;
}

TEST_F(PolledNotifications, EngineValues) {
  CQZButton* onAir = Button("onair", -1, 1);
  CQZButton* brake = Button("deck_brake", 0, 1);
  CQZSlider* echoWet = Slider("deck_fx_echo_drywet", 0);
  // The slider stands at -400 and the deck gets 250 below. The "pitch" case expects 250, which
  // shows that the value comes from the deck and not from its slider.
  Slider("deck_pitch", 0, -800, 800)->SetPos(-400, 0);
  auto* meter = new CQZVUMeter(frame_->window(), GetActionIndex("vm_masterl"), -1);
  QZBaseWindow::Controls[GetActionIndex("vm_masterl")] = meter;
  onAir->SetSwitched(1, 0);
  brake->SetSwitched(1, 0);
  echoWet->SetPos(42, 0);
  deck_->SetPitch(250);
  // The title is filled in and the line marked valid, so the empty text expected at the end comes
  // from the missing track and not from an empty line.
  deck_->listElement.columns[kColumnTitle] = "Cafe";
  deck_->listElementValid = 1;

  struct Case {
    const char* name;
    int deck;
    int type;
    int value;
  } ints[] = {
      {"onAir", -1, 1, 1},      {"onAir", 0, 0, -7},      // a global switch needs deck -1
      {"brake", 0, 1, 1},       {"brake", 1, 0, -7},      // no deck B control
      {"fxEchoDryWet", 0, 1, 42}, {"fxEchoDryWet", 1, 0, -7},
      {"pitch", 0, 1, 250},     {"pitch", 2, 0, -7},      {"pitch", -1, 0, -7},
      {"play", 0, 1, 0},        {"play", 3, 0, -7},       {"onbeat", 5, 1, 0},
      {"lbMode", 0, 1, 0},      {"sampler3loaded", 0, 1, 0}, {"sampler9loaded", 0, 0, -7},
      {"sampler3playing", -1, 1, 0}, {"talkOver", -1, 0, -7}, {"autoDj", 0, 0, -7},
      {"noSuchValue", 0, 0, -7}, {"cuepos11", 0, 0, -7},  {"cuepos10", 0, 1, 0},
  };
  for (const Case& c : ints) {
    SCOPED_TRACE(std::string(c.name) + " " + std::to_string(c.deck));
    const Value v = Get(c.name, c.deck);
    EXPECT_EQ(v.type, c.type);
    EXPECT_EQ(v.value, c.value);
  }
  // Doubles: no tempo yet, no track length; the meter's level in dB; decks that do not
  // exist give nothing.
  EXPECT_EQ(Get("bpm", 0).type, 2);
  EXPECT_EQ(Get("bpm", 0).dvalue, 0.0);
  EXPECT_EQ(Get("bpm", -1).type, 0);
  EXPECT_EQ(Get("bpm", 1).type, 0);
  EXPECT_EQ(Get("timeElapsed", 0).dvalue, 0.0);
  EXPECT_EQ(Get("timeRemain", 0).type, 2);
  EXPECT_EQ(Get("vumeterMasterL", 1).type, 2);
  // The meter is global, yet asking with deck 1 still gives its level.
  EXPECT_EQ(Get("vumeterMasterL", 1).dvalue, meter->GetValueDB());
  EXPECT_EQ(Get("vumeterDeck", 0).type, 0);
  // A track line without a loaded track gives an empty text.
  const Value title = Get("title", 0);
  // Type 3 with an empty text means the deck exists but has no title to give, unlike type 0 for
  // the missing deck below.
  EXPECT_EQ(title.type, 3);
  EXPECT_EQ(title.text, "");
  EXPECT_EQ(Get("title", 1).type, 0);
}

// ---- A bound controller script hears the reports

class ScriptHooks : public kova::test::RecordingControllerHooks {
 public:
  // Forwarded to the application's own hooks, so that a command called by the script moves the
  // real crossfader.
  void CallCommand(const char* name, int argCount, const int* args) override {
    GetAppControllerHooks().CallCommand(name, argCount, args);
  }
  int GetEngineValue(const char* name, int deck, int& value, double& dvalue, char* text,
                     size_t textSize) override {
    return GetAppControllerHooks().GetEngineValue(name, deck, value, dvalue, text, textSize);
  }
  std::vector<std::string> ControllerScriptFolders() override { return {folder}; }
  std::string folder;
};

using ScriptNotifications = ControlsFixture;

// A row change travels through MainNotification into the script's notificationReceived, and the
// script's own call comes back as a command that moves the slider.
TEST_F(ScriptNotifications, ReportsReachABoundScriptWhichDrivesTheSystem) {
  kova::test::TempDir dir;
  dir.write("scripts/pad.js", R"(
function getLanguageVersion() { return 1; }
function getControllerUserFriendlyName() { return "Pad"; }
function getSupportedMidiDeviceNameForInput() { return "Pad"; }
var seen = [];
function notificationReceived(id, name, deck, value, dvalue, text) {
  seen.push([id, name, deck, value, dvalue, text].join(","));
  if (name == "play" && deck == 0) call("setCrossfader", value ? 127 : 0);
}
function getSeen() { return seen.join(";"); }
)");
  CQZSlider* fader = Slider("crossfader", -1);
  kova::platform::FakeMidiSystem midi;
  // The source's name equals what the script returns as its supported input device, which is how
  // slot 0 gets bound to the script.
  midi.AddSource("Pad");
  auto* previousMidi = kova::platform::SetMidiSystem(&midi);
  ScriptHooks hooks;
  hooks.folder = dir.file("scripts");
  // The hooks name the script folder, so they have to be in place before initControllers looks for
  // scripts.
  kova::controllers::SetControllerHooks(&hooks);
  MIDI_init(1, nullptr);
  initControllers();
  setMidiDeviceInputSelected(0, 1);
  ReInitializeMIDI();
  ASSERT_NE(CQZHardwareController::Slot(0), nullptr);
  ASSERT_EQ(CQZHardwareController::Slot(0)->scriptIndex, 0);

  SetControllerNotification("play", 0, 1, 0.0, nullptr);
  SetControllerNotification("title", 1, 0, 0.0, "Caf\xC3\xA9");
  ReportControllerNotifications(&MainNotification);
  // The script sent 127, the top of the command's range, which lands on the slider's 100.
  EXPECT_EQ(fader->GetPos(), 100);
  ReportControllerNotifications(&MainNotification);  // nothing new
  char seen[512];
  getJSFunctionResultAsString(controllerJScripts[0], "getSeen", 0, nullptr, seen, sizeof seen, "");
  // Each entry is id, name, deck, value, double and text, so the empty text of "play" leaves a
  // trailing comma. Two entries show that the second pass sent nothing.
  EXPECT_STREQ(seen, "0,play,0,1,0,;0,title,1,0,0,Caf\xC3\xA9");

  // The input is deselected and MIDI shut down before the earlier system returns, because the fake
  // one is a local object that ends with this test.
  setMidiDeviceInputSelected(0, 0);
  deinitControllers();
  MIDIProcessRequestCallback(nullptr, 0);
  MIDI_uninit();
  kova::platform::SetMidiSystem(previousMidi);
}

}  // namespace
