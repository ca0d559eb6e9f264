// The settings keys and the settings dialog, driven through the dialog's real controls and
// the store's own file: the engine, the audio device layer (test backend) and the skinned
// controls must follow every change.

#include <gtest/gtest.h>
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/combobox.h>
#include <wx/dialog.h>
#include <wx/listbox.h>
#include <wx/slider.h>
#include <wx/stattext.h>

#include <cmath>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "app/MainFunctions.h"
#include "app/SettingsHooks.h"
#include "app/Tarnvale_wdr.h"
#include "common/QZLanguages.h"
#include "common/QZStore.h"
#include "common/QZXmlUtils.h"
#include "controllers/Controllers.h"
#include "controllers/QZControllerNotifications.h"
#include "dsp/CEffectDynamics.h"
#include "dsp/QZMixer.h"
#include "fixtures/MixerSources.h"
#include "fixtures/ScriptedUiHooks.h"
#include "fixtures/SkinnedWindows.h"
#include "fixtures/TempDir.h"
#include "fixtures/WxToolkit.h"
#include "gui/QZButton.h"
#include "gui/QZGuiCore.h"
#include "gui/QZPreferencesDialog.h"
#include "gui/QZSlider.h"
#include "gui/QZStaticText.h"
#include "platform/AudioDevices.h"
#include "platform/AudioDevicesTest.h"
#include "platform/MidiSystem.h"
#include "platform/UiHooks.h"
#include "soundio/QZAudioIO.h"
#include "soundio/QZAudioMidiUtils.h"
#include "soundio/QZAudioMultiOutput.h"
#include "soundio/QZMidi.h"

namespace {

using kova::platform::TestAudioDeviceConfig;
using kova::platform::TestAudioDevices;
using kova::test::ReadFileBytes;
using kova::test::ScriptedUiHooks;
using kova::test::TempDir;

// The order matches the ids of the dialog's output boxes: entry i belongs to
// ID_CFG_ROUTING_OUT_DECK_A + i. The headphones come last, so a loop that stops at 5 covers the
// outputs that share one default and leaves the headphones out.
const char* const kOutKeys[] = {"RoutingOutDeckA", "RoutingOutDeckB",      "RoutingOutDeckC",
                                "RoutingOutDeckD", "RoutingOutSamplerMic", "RoutingOutHeadphones"};
// Paired the same way with ID_CFG_ROUTING_IN_DECK_A + i. The microphone is entry 4 because its
// default differs from the decks': a loop that stops at 4 checks the decks alone.
const char* const kInKeys[] = {"RoutingInDeckA", "RoutingInDeckB", "RoutingInDeckC",
                               "RoutingInDeckD", "RoutingInMicrophone"};

// What the hooks installed in SetUp have heard, in order of arrival. These outlive a single test,
// so SetUp empties them before the hooks are filled; otherwise the exact comparisons would also
// see the calls of an earlier test.
std::vector<int> g_loadedSkins;
std::vector<std::string> g_keyLocks;
int g_autoMixStarts = 0;

// The value the controllers last heard for the global "autoDj" row; -1 when it has none.
int AutoDjNotification() {
  // The rows of one name can exist per deck as well, so name and deck must both match; deck -1
  // marks the row that belongs to no deck.
  for (int i = 0; i < getCtrlNotifsTotal(); ++i) {
    const TControllerNotification& row = getCtrlNotifs()[i];
    if (std::string(row.name) == "autoDj" && row.deck == -1) return row.value;
  }
  return -1;
}

// Reads an int setting from the live store. A missing store and a missing key both give -12345, a
// value no test expects, so either one shows up as a failed comparison instead of passing for 0.
int Stored(const char* key) {
  int value = -12345;
  if (!preferences || !preferences->getValue(key, value)) return -12345;
  return value;
}

// The marker for a missing key differs from the empty string on purpose: an empty "AudioDevice" is
// a real stored value, and the test without any device expects exactly that.
std::string StoredText(const char* key) {
  char text[kQZPreferenceStringSize];
  if (!preferences || !preferences->getValue(key, text, sizeof(text))) return "<absent>";
  return text;
}

// Finds a control of the settings dialog by id. The result is null when there is no dialog, when
// the id is unknown, and also when the control is of another class than T.
template <typename T>
T* Control(int id) {
  return preferencesDialog ? dynamic_cast<T*>(preferencesDialog->FindWindow(id)) : nullptr;
}

std::string LabelOf(int id) {
  wxStaticText* label = Control<wxStaticText>(id);
  return label ? label->GetLabel().utf8_string() : "<none>";
}

// Events as the toolkit sends them when the user works a control.
void MoveSlider(int id, int value) {
  // Setting a wxSlider's value from code sends no event, so the dialog would not notice the move.
  // The helper therefore sets the value first and then sends the slider's event with the same
  // number, so a handler finds the same value in the control and in the event.
  wxSlider* slider = Control<wxSlider>(id);
  ASSERT_NE(slider, nullptr) << id;
  slider->SetValue(value);
  wxCommandEvent event(wxEVT_SLIDER, id);
  event.SetEventObject(slider);
  event.SetInt(value);
  slider->GetEventHandler()->ProcessEvent(event);
}

void Tick(int id, bool on) {
  wxCheckBox* check = Control<wxCheckBox>(id);
  ASSERT_NE(check, nullptr) << id;
  // As with the slider, SetValue on a check box sends nothing by itself; the event built below is
  // what makes the dialog react.
  check->SetValue(on);
  wxCommandEvent event(wxEVT_CHECKBOX, id);
  event.SetEventObject(check);
  event.SetInt(on ? 1 : 0);
  check->GetEventHandler()->ProcessEvent(event);
}

// Picks an entry by its zero-based place in the list. A failed ASSERT leaves only this helper and
// the test goes on, which is why the message carries the id.
void Choose(int id, int item) {
  wxComboBox* combo = Control<wxComboBox>(id);
  ASSERT_NE(combo, nullptr) << id;
  combo->SetSelection(item);
  wxCommandEvent event(wxEVT_COMBOBOX, id);
  event.SetEventObject(combo);
  event.SetInt(item);
  combo->GetEventHandler()->ProcessEvent(event);
}

// The texts of a combo box from top to bottom. An id that is not a combo box gives an empty list,
// which no caller accepts as a result.
std::vector<std::string> Items(int id) {
  std::vector<std::string> items;
  if (wxComboBox* combo = Control<wxComboBox>(id)) {
    for (unsigned i = 0; i < combo->GetCount(); ++i)
      items.push_back(combo->GetString(i).utf8_string());
  }
  return items;
}

// Describes a test device with one output buffer of the given channel count. The braces make a
// list of one element holding that count, not a list of that many elements; with 0 inputs the
// input list stays empty.
TestAudioDeviceConfig Device(const std::string& name, int outputs, int inputs) {
  TestAudioDeviceConfig config;
  config.name = name;
  config.outputBuffers = {outputs};
  config.inputBuffers = inputs > 0 ? std::vector<int>{inputs} : std::vector<int>{};
  return config;
}

// Gives each test its own folder, mixer, device layer and hooks. A test first sets up the machine
// (Machine), may write a file (StoredFile), then calls Start; controls of the skin that should
// follow the settings are put into their table before Start. Mixer, output, store and dialog are
// globals of the program, so TearDown has to leave them empty for the next test.
class SettingsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    KOVA_REQUIRE_DISPLAY();
    auto own = std::make_unique<TestAudioDevices>();
    // The raw pointer is taken before the move on the next line, since tests still add devices
    // after the layer has taken ownership.
    devices = own.get();
    previousDevices = kova::platform::ReplaceSystemAudioDevices(std::move(own));
    // The tests compare label texts word for word, so the language is fixed to English before the
    // dialog is built.
    ASSERT_EQ(LoadLanguage(wxString::FromUTF8(KOVA_SOURCE_DIR "/resources/languages/english.xml")),
              1);
    g_loadedSkins.clear();
    g_keyLocks.clear();
    ResetControllerNotifications();
    g_autoMixStarts = 0;
    // Entries left by an earlier test are dropped first, then the ones these tests need are
    // filled.
    ResetSettingsHooks();
    QZSettingsHooks& hooks = GetSettingsHooks();
    // Three skins, with item 1 as the default returned by getDefaultSkin. That differs from item
    // 0, so a start that merely took the first skin would be noticed.
    hooks.scanAllSkins = [](wxComboBox* box) {
      if (box)
        box->Append(
            std::vector<wxString>{"First (1440x900)", "Second (1280x800)", "Third (-1x-1)"});
    };
    hooks.getDefaultSkin = [] { return 1; };
    hooks.loadSkin = [](int index) {
      g_loadedSkins.push_back(index);
      return index;
    };
    hooks.autoMixNext = [] { ++g_autoMixStarts; };
    hooks.setKeyLock = [](int deck, int on) {
      g_keyLocks.push_back(std::to_string(deck) + " " + std::to_string(on));
    };
    mixer = new CQZMixer(22050);
    path = dir.file("preferences.xml");
  }

  // Takes things down against the order of their making: first the settings system, whose
  // reactions reach output and mixer, then the output, which was built on the mixer, then the
  // mixer. Some tests have already called destroyPreferencesSystem themselves, so it must bear a
  // second call.
  void TearDown() override {
    destroyPreferencesSystem();
    delete audioOutput;
    audioOutput = nullptr;
    delete mixer;
    mixer = nullptr;
    freeScanAudioDevices();
    // The pointer is still null when SetUp ended before the swap; then nothing was replaced and
    // there is nothing to give back.
    if (devices) kova::platform::ReplaceSystemAudioDevices(std::move(previousDevices));
    ResetSettingsHooks();
  }

  // The devices of the machine, listed as start-up lists them, and the output object.
  void Machine(const std::vector<TestAudioDeviceConfig>& configs) {
    // The order of the configs decides the numbers used later: the first device is index 0 for the
    // output object. The scan comes after the last AddDevice because it makes the list the
    // settings and the output work from.
    for (const auto& config : configs) devices->AddDevice(config);
    scanAudioDevices();
    audioOutput = new QZAudioMultiOutput(mixer, DeckLiveIn, nullptr);
  }

  // Reads the file at path, if there is one, and builds the store and the dialog. The output
  // object must exist by now, because the start opens the device on it.
  void Start() { ASSERT_EQ(createPreferencesSystem(nullptr, path.c_str()), 1); }

  // Ends the run as shut-down does: saves, then takes the settings system down.
  void Stop() {
    // Saving comes first, as the next call takes away the store whose values are to be written.
    savePreferencesAtExit();
    destroyPreferencesSystem();
  }

  // A settings file written by the store itself.
  void StoredFile(const std::vector<std::pair<std::string, int>>& ints,
                  const std::vector<std::pair<std::string, std::string>>& texts = {}) {
    std::remove(path.c_str());  // the file is made anew, not read
    // A second store, separate from the program's global one, writes the file. Keys that are not
    // named stay out of it, so a later Start has to supply their defaults. This must run while the
    // settings system is down, or a later save of the running store would replace the file.
    QZPreferences writer(path.c_str(), nullptr);
    writer.loadAll(nullptr);
    for (const auto& entry : ints) writer.setValue(entry.first.c_str(), entry.second, 0, 0);
    for (const auto& entry : texts)
      writer.setValue(entry.first.c_str(), entry.second.c_str(), 0, 0);
    ASSERT_EQ(writer.saveAll(nullptr), 1);
  }

  TestAudioDevices* devices = nullptr;  // owned by the device layer while the test runs
  // The layer that was in place before SetUp, kept here so that TearDown can put it back.
  std::unique_ptr<kova::platform::AudioDevices> previousDevices;
  TempDir dir;
  std::string path;
  // Stands in for the dialogs and message boxes of the program and records them, so a test can
  // count them and no real box waits for a click.
  ScriptedUiHooks ui;
};

// ---- First start ----

TEST_F(SettingsTest, FirstStartRegistersDefaultsOpensTheDefaultDeviceAndWritesNothing) {
  // With 8 channels the pairs take the values 1 to 4 and the single channels follow from 5. So all
  // outputs but the headphones get 1 (channels 1 + 2), and the headphones get 2, the second pair.
  Machine({Device("Dev8", 8, 8)});
  Start();

  EXPECT_FALSE(std::filesystem::exists(path)) << "start-up writes no settings file";
  EXPECT_EQ(Stored("CrossfaderCurve"), 50);
  EXPECT_EQ(Stored("ALatency"), 27);
  EXPECT_EQ(Stored("AutoMixFadeTime"), 60);
  EXPECT_EQ(StoredText("AudioDevice"), "Dev8");
  EXPECT_EQ(StoredText("AudioDevice2"), "NO AUDIO OUTPUT");
  EXPECT_EQ(StoredText("MidiInput15"), "none");
  EXPECT_EQ(g_loadedSkins, std::vector<int>{1}) << "the default skin, loaded once";
  EXPECT_EQ(Stored("UserInterface"), 1);
  EXPECT_EQ(Control<wxComboBox>(ID_CFG_SKIN)->GetSelection(), 1);

  // The device's channels decide the routings before their own defaults are registered.
  const int outs[] = {1, 1, 1, 1, 1, 2};
  // Each deck has an input pair of its own, 1 to 4, and the microphone gets 5, the first single
  // channel after the four pairs.
  const int ins[] = {1, 2, 3, 4, 5};
  for (int i = 0; i < 6; ++i) {
    EXPECT_EQ(Stored(kOutKeys[i]), outs[i]) << kOutKeys[i];
    EXPECT_EQ(Control<wxComboBox>(ID_CFG_ROUTING_OUT_DECK_A + i)->GetSelection(), outs[i]);
  }
  for (int i = 0; i < 5; ++i) {
    EXPECT_EQ(Stored(kInKeys[i]), ins[i]) << kInKeys[i];
    EXPECT_EQ(Control<wxComboBox>(ID_CFG_ROUTING_IN_DECK_A + i)->GetSelection(), ins[i]);
  }
  EXPECT_EQ(audioOutput->GetFirstDevice(), 0);
  // The headphones sit on pair 2 and the answer is still 1: what counts is that the decks and the
  // sampler share one pair.
  EXPECT_EQ(audioOutput->IsFullyInternal(), 1);
  EXPECT_EQ(mixer->GetCrossfaderCurveStartPoint(), 50);
  EXPECT_EQ(LabelOf(ID_CFG_VERSION), "v2.5.2");
  EXPECT_TRUE(ui.MessageBoxCalls().empty());
}

TEST_F(SettingsTest, DialogPagesHideAndDisableTheirFixedControls) {
  Machine({Device("Dev2", 2, 2)});
  Start();
  for (int id :
       {ID_CFG_KEY_STEPPER_TEXT, ID_CFG_KEY_STEPPER_LABEL, ID_CFG_KEY_STEPPER, ID_CFG_TIMECODE,
        ID_CFG_TIMECODE_LABEL, ID_CFG_MASTER_FX_HINT, ID_CFG_HQ_TIME_STRETCH, ID_CFG_ASIO_PANEL}) {
    EXPECT_FALSE(preferencesDialog->FindWindow(id)->IsShown()) << id;
  }
  // The numbers are ids of the dialog without a name here. The next loop shows that 10008, 10009
  // and 10013, from the same range, stay enabled, so the range cannot be treated as one block.
  for (int id : {10010, 10011, 10012, 10014, 10015, 10016, 10017, 10018, ID_CFG_HQ_TIME_STRETCH}) {
    EXPECT_FALSE(preferencesDialog->FindWindow(id)->IsEnabled()) << id;
  }
  for (int id : {10008, 10009, 10013, ID_CFG_LATENCY}) {
    EXPECT_TRUE(preferencesDialog->FindWindow(id)->IsEnabled()) << id;
  }
  EXPECT_EQ(Items(ID_CFG_TIMECODE).size(), 8u);
  EXPECT_EQ(Items(ID_CFG_TIMECODE).front(), "Tarnvale native");
  // Item 0 of both device lists means no device, so the scanned device with index n stands at item
  // n + 1. Tests that choose or check a device rely on this shift.
  EXPECT_EQ(Items(ID_CFG_AUDIO_DEVICE), (std::vector<std::string>{"NO AUDIO OUTPUT", "Dev2"}));
  EXPECT_EQ(Items(ID_CFG_AUDIO_DEVICE2), (std::vector<std::string>{"NO AUDIO OUTPUT", "Dev2"}));
  EXPECT_EQ(Control<wxComboBox>(ID_CFG_AUDIO_DEVICE2)->GetSelection(), 0);
  EXPECT_EQ(preferencesDialog->GetTitle(), "Preferences");
}

// ---- The engine follows the dialog ----

TEST_F(SettingsTest, CrossfaderCurveSliderReachesMixerLabelsAndSkinControls) {
  // The skin's own slider and label are entered in the control table before Start, so the
  // reactions of the settings find them there. The table entries are plain pointers to controls
  // that live in this frame.
  kova::test::ShownSkinnedFrame frame;
  auto* curve = new CQZSlider(frame.window(), 200, -1);
  curve->SetMin(0);
  curve->SetMax(100);
  auto* caption = new CQZStaticText(frame.window(), 292, -1);
  QZBaseWindow::Controls[200] = curve;
  QZBaseWindow::Controls[292] = caption;
  Machine({Device("Dev2", 2, 2)});
  Start();

  // The values sit on both sides of each border: up to 29 is Soft, 30 to 70 is Normal, from 71 is
  // Hard. The 0 at the end also checks the way back from Hard to Soft at the lowest position.
  const struct {
    int value;
    const char* text;
  } kCases[] = {{29, "Soft"}, {30, "Normal"}, {70, "Normal"}, {71, "Hard"}, {0, "Soft"}};
  for (const auto& c : kCases) {
    MoveSlider(ID_CFG_CF_CURVE, c.value);
    EXPECT_EQ(mixer->GetCrossfaderCurveStartPoint(), c.value);
    EXPECT_EQ(Stored("CrossfaderCurve"), c.value);
    EXPECT_EQ(LabelOf(ID_CFG_CF_CURVE_TEXT), c.text) << c.value;
    EXPECT_EQ(caption->GetCaption().utf8_string(), c.text) << c.value;
    EXPECT_EQ(curve->GetPos(), c.value);
  }
  // The frame goes when this body ends, before TearDown takes the settings system down. The
  // entries are cleared here so that nothing reaches a control that is gone.
  QZBaseWindow::Controls[200] = nullptr;
  QZBaseWindow::Controls[292] = nullptr;
}

TEST_F(SettingsTest, DisableCrossfaderCheckBoxLetsAClosedChannelThrough) {
  // A constant signal makes the result easy to read: the deck gives either 0 with the fader closed
  // or 0.5 when it passes unchanged.
  kova::test::ConstantSource deckA(0.5f, 0.5f);
  ASSERT_EQ(mixer->AddMixerChannel(&deckA), 0);
  mixer->SetFaderPosition(0, 0);
  Machine({Device("Dev2", 2, 2)});
  Start();

  std::vector<float> bus, other, sampler, phones, master;
  const auto render = [&] {
    // The buffers are filled with 9.0 before each run, so a buffer the mixer did not write cannot
    // pass for silence or for 0.5. The pointers below are taken after this, because the first
    // assign allocates the memory.
    for (auto* v : {&bus, &other, &sampler, &phones, &master}) v->assign(2 * 256, 9.0f);
    float(*decks[2])[2] = {reinterpret_cast<float(*)[2]>(bus.data()),
                           reinterpret_cast<float(*)[2]>(other.data())};
    for (int i = 0; i < 2; ++i) {  // the second period is past the level ramp
      mixer->GetOutputSignalForExternalMixer(decks, reinterpret_cast<float(*)[2]>(sampler.data()),
                                             reinterpret_cast<float(*)[2]>(phones.data()),
                                             reinterpret_cast<float(*)[2]>(master.data()), 256);
    }
    // The left sample of the last frame: 256 frames of two samples each, so index 510 of 512. At
    // that point any level ramp is over.
    return bus[2 * 255];
  };
  EXPECT_EQ(render(), 0.0f) << "the closed fader silences the deck";
  Tick(ID_CFG_DISABLE_CROSSFADER, true);
  EXPECT_EQ(Stored("DisableCrossfaderAndVolumes"), 1);
  EXPECT_NEAR(render(), 0.5f, 1e-6);
  Tick(ID_CFG_DISABLE_CROSSFADER, false);
  EXPECT_EQ(render(), 0.0f);
}

TEST_F(SettingsTest, LatencyGivesWholePeriodsAndItsLabel) {
  Machine({Device("Dev2", 2, 2)});
  Start();
  // 27 ms at 44.1 frames a millisecond are 1190.7 frames, cut down to whole periods of 32: 37 x 32
  // = 1184. The label shows the time really used, 1184 / 44.1 = 26.8 ms, not the 27 that was asked
  // for.
  EXPECT_EQ(audioOutput->GetBufferFrames(), 1184);
  EXPECT_EQ(audioOutput->getLatency(), 1184);
  EXPECT_EQ(LabelOf(ID_CFG_LATENCY_TEXT), "26.8 ms");
  EXPECT_EQ(Control<wxSlider>(ID_CFG_LATENCY)->GetValue(), 27);

  MoveSlider(ID_CFG_LATENCY, 50);
  EXPECT_EQ(Stored("ALatency"), 50);
  // The same sum for 50 ms: 2205 frames hold 68 whole periods, which is 2176 frames or 49.3 ms.
  EXPECT_EQ(audioOutput->GetBufferFrames(), 2176);
  EXPECT_EQ(LabelOf(ID_CFG_LATENCY_TEXT), "49.3 ms");
}

TEST_F(SettingsTest, StoredLatencyOutsideTheRangeIsClampedBeforeFrames) {
  // Too small a value ends at one period, 32 frames or 0.7 ms. 500 gives the same as 90: 3969
  // frames hold 124 whole periods, which is 3968. The clamp works on the way to frames only, so
  // the file keeps the number it had.
  const struct {
    int stored;
    int frames;
    const char* label;
  } kCases[] = {
      {0, 32, "0.7 ms"}, {-40, 32, "0.7 ms"}, {500, 3968, "90.0 ms"}, {90, 3968, "90.0 ms"}};
  Machine({Device("Dev2", 2, 2)});
  for (const auto& c : kCases) {
    StoredFile({{"ALatency", c.stored}}, {{"AudioDevice", "Dev2"}});
    Start();
    EXPECT_EQ(audioOutput->GetBufferFrames(), c.frames) << c.stored;
    EXPECT_EQ(LabelOf(ID_CFG_LATENCY_TEXT), c.label) << c.stored;
    EXPECT_EQ(Stored("ALatency"), c.stored) << "the stored value itself is kept";
    // The system must be down before the next round writes its file and starts again; the output
    // object stays the same through all rounds.
    destroyPreferencesSystem();
  }
  EXPECT_EQ(latencyMsToFrames(27), 1184);
}

// ---- Devices and routings ----

// A start on a machine without any sound device stored an empty device.
TEST_F(SettingsTest, AnEmptyStoredDeviceMeansTheDefaultDevice) {
  // Dev8 is listed first and so is the default. The second device is there to tell "the default
  // was taken" apart from "the stored name was found".
  Machine({Device("Dev8", 8, 8), Device("Dev2", 2, 2)});
  StoredFile({}, {{"AudioDevice", ""}});
  Start();
  EXPECT_EQ(StoredText("AudioDevice"), "Dev8");
  EXPECT_EQ(Control<wxComboBox>(ID_CFG_AUDIO_DEVICE)->GetSelection(), 1);
  EXPECT_EQ(audioOutput->GetFirstDevice(), 0);
  destroyPreferencesSystem();

  // A device the user chose stays chosen.
  StoredFile({}, {{"AudioDevice", "Dev2"}});
  Start();
  EXPECT_EQ(StoredText("AudioDevice"), "Dev2");
  EXPECT_EQ(audioOutput->GetFirstDevice(), 1);
}

TEST_F(SettingsTest, StoredRoutingsWinOverTheDeviceDefaults) {
  Machine({Device("Dev8", 8, 8)});
  // The 0 for the microphone means "none" and must count as a stored choice, not as a missing one;
  // the device's own default would be 5. The 9 for deck B is a single channel, beyond the four
  // pairs of an 8-channel device.
  StoredFile({{"RoutingOutDeckA", 3},
              {"RoutingOutHeadphones", 4},
              {"RoutingInDeckB", 9},
              {"RoutingInMicrophone", 0}},
             {{"AudioDevice", "Dev8"}});
  Start();
  EXPECT_EQ(Stored("RoutingOutDeckA"), 3);
  EXPECT_EQ(Stored("RoutingOutDeckB"), 1) << "reset by the device, not stored";
  EXPECT_EQ(Stored("RoutingOutHeadphones"), 4);
  EXPECT_EQ(Stored("RoutingInDeckB"), 9);
  EXPECT_EQ(Stored("RoutingInDeckC"), 3);
  EXPECT_EQ(Stored("RoutingInMicrophone"), 0);
  EXPECT_EQ(Control<wxComboBox>(ID_CFG_ROUTING_OUT_DECK_A)->GetSelection(), 3);
  EXPECT_EQ(audioOutput->IsFullyInternal(), 0) << "deck A left the shared pair";
  EXPECT_EQ(LabelOf(ID_CFG_MASTER_FX_HINT), "Current audio settings: master FX can NOT be used");
}

TEST_F(SettingsTest, ChoosingADeviceResetsTheRoutingsAndListsItsChannels) {
  Machine({Device("Dev8", 8, 8), Device("Dev3", 3, 1)});
  StoredFile({{"RoutingOutDeckA", 3}, {"RoutingInDeckA", 2}}, {{"AudioDevice", "Dev8"}});
  Start();
  ASSERT_EQ(Stored("RoutingOutDeckA"), 3);

  // Item 2 is the second scanned device, because item 0 means no device. The stored routings 3 and
  // 2 must not survive the change, since they were chosen for the channels of Dev8.
  Choose(ID_CFG_AUDIO_DEVICE, 2);
  EXPECT_EQ(StoredText("AudioDevice"), "Dev3");
  EXPECT_EQ(audioOutput->GetFirstDevice(), 1);
  for (int i = 0; i < 5; ++i) EXPECT_EQ(Stored(kOutKeys[i]), 1) << kOutKeys[i];
  EXPECT_EQ(Stored("RoutingOutHeadphones"), 0) << "3 outputs have no second pair";
  // A single input makes no pair, so the decks get none, while the microphone can use that one
  // channel, which is value 1 here as no pairs stand before it.
  for (int i = 0; i < 4; ++i) EXPECT_EQ(Stored(kInKeys[i]), 0) << kInKeys[i];
  EXPECT_EQ(Stored("RoutingInMicrophone"), 1) << "the first single input";

  const std::vector<std::string> outputs{"none", "1 + 2   ", "1 (mono) ", "2 (mono) ", "3 (mono) "};
  for (int id = ID_CFG_ROUTING_OUT_DECK_A; id <= ID_CFG_ROUTING_OUT_HEADPHONES; ++id) {
    EXPECT_EQ(Items(id), outputs) << id;
  }
  EXPECT_EQ(Items(ID_CFG_ROUTING_IN_MICROPHONE), (std::vector<std::string>{"none", "1 (mono) "}));
  // Value 4 is channel 3 alone: the routing lands there.
  int left = 0, right = 0;
  // Counting the list above: 0 is none, 1 the pair, and 2 to 4 the single channels. Value 4 is the
  // third of these, zero-based channel 2, and it serves left and right alike.
  getLeftRightChannelRouting(4, 3, left, right);
  EXPECT_EQ(left, 2);
  EXPECT_EQ(right, 2);
}

TEST_F(SettingsTest, MasterEffectsHintFollowsTheOutputRoutings) {
  Machine({Device("Dev8", 8, 8)});
  Start();
  ASSERT_EQ(audioOutput->IsFullyInternal(), 1);
  ASSERT_EQ(LabelOf(ID_CFG_MASTER_FX_HINT), "Current audio settings: master FX can be used");
  // The sampler-and-microphone box is disabled in the dialog; the key still reacts.
  preferences->setValue("RoutingOutSamplerMic", 2, 0, 0);
  // The change went to the store and not to the control, so this checks the other direction: a key
  // that is set moves its box in the dialog.
  EXPECT_EQ(Control<wxComboBox>(ID_CFG_ROUTING_OUT_SAMPLER_MIC)->GetSelection(), 2);
  EXPECT_EQ(LabelOf(ID_CFG_MASTER_FX_HINT), "Current audio settings: master FX can NOT be used");
  // An input routing has no say in the hint. It stays at "can NOT" until the sampler goes back to
  // the pair the decks use.
  Choose(ID_CFG_ROUTING_IN_DECK_A, 0);
  EXPECT_EQ(LabelOf(ID_CFG_MASTER_FX_HINT), "Current audio settings: master FX can NOT be used");
  Choose(ID_CFG_ROUTING_OUT_DECK_A, 1);
  preferences->setValue("RoutingOutSamplerMic", 1, 0, 0);
  EXPECT_EQ(LabelOf(ID_CFG_MASTER_FX_HINT), "Current audio settings: master FX can be used");
}

TEST_F(SettingsTest, NullOutputRunsWhenAlsaListsNothing) {
  // Swaps the device layer a second time, and the fixture's own layer is held in testDevices
  // meanwhile. Machine is not used because it would add its devices to the fixture's layer, which
  // is not in place now.
  auto testDevices =
      kova::platform::ReplaceSystemAudioDevices(kova::platform::CreateAudioDevices(nullptr, false));
  scanAudioDevices();
  audioOutput = new QZAudioMultiOutput(mixer, DeckLiveIn, nullptr);
  Start();
  EXPECT_EQ(StoredText("AudioDevice"), kova::platform::kNullOutputDeviceName);
  EXPECT_EQ(audioOutput->GetFirstDevice(), 0);
  EXPECT_EQ(audioOutput->GetOutputChannels(), 2);
  EXPECT_TRUE(ui.MessageBoxCalls().empty());
  // Everything built on this layer goes before the layer does, in the order TearDown uses. The
  // null pointer makes the later delete in TearDown harmless, and the fixture's layer is put back
  // last so that TearDown finds it in place.
  destroyPreferencesSystem();
  delete audioOutput;
  audioOutput = nullptr;
  freeScanAudioDevices();
  kova::platform::ReplaceSystemAudioDevices(std::move(testDevices));
}

TEST_F(SettingsTest, WithoutAnyDeviceTheListsHoldOnlyTheirFirstItem) {
  Machine({});
  Start();
  EXPECT_EQ(Items(ID_CFG_AUDIO_DEVICE), std::vector<std::string>{"NO AUDIO OUTPUT"});
  // The loop runs over output and input boxes in one go, which needs their ids to follow each
  // other without a gap from the first output to the microphone.
  for (int id = ID_CFG_ROUTING_OUT_DECK_A; id <= ID_CFG_ROUTING_IN_MICROPHONE; ++id) {
    EXPECT_EQ(Items(id), std::vector<std::string>{"none"}) << id;
  }
  // The key is there and empty, not absent. This is the state the test of the empty stored device
  // starts from.
  EXPECT_EQ(StoredText("AudioDevice"), "");
  EXPECT_EQ(audioOutput->GetFirstDevice(), -1);
  EXPECT_EQ(Stored("RoutingOutDeckA"), 0);
  EXPECT_TRUE(ui.MessageBoxCalls().empty()) << "start-up says it, not the settings";
}

// ---- Keys and their reactions ----

TEST_F(SettingsTest, DeckSlidersAndLabelsFollowPitchRangeAndCutoffMode) {
  kova::test::ShownSkinnedFrame frame;
  CQZSlider* pitch[2];
  CQZSlider* cutoff[2];
  for (int deck = 0; deck < 2; ++deck) {
    pitch[deck] = new CQZSlider(frame.window(), 213, deck);
    cutoff[deck] = new CQZSlider(frame.window(), 219, deck);
    // The table has a block of 373 entries per deck, after one block for controls that belong to
    // no deck. Slider 213 of deck 0 is entry 586, that of deck 1 is entry 959.
    QZBaseWindow::Controls[(deck + 1) * 373 + 213] = pitch[deck];
    QZBaseWindow::Controls[(deck + 1) * 373 + 219] = cutoff[deck];
  }
  Machine({Device("Dev2", 2, 2)});
  Start();
  EXPECT_EQ(pitch[1]->GetMax(), 1600) << "default range 3";
  EXPECT_EQ(LabelOf(ID_CFG_CUTOFF_TEXT), "LowPass && HighPass");
  // The value column is as wide as the widest mode it names, shown whole.
  wxStaticText* mode = Control<wxStaticText>(ID_CFG_CUTOFF_TEXT);
  ASSERT_NE(mode, nullptr);
  // The label text holds "&&" because a single "&" would mark a shortcut letter. On screen it is
  // one "&", so the width is measured with one.
  EXPECT_GE(mode->GetSize().x, mode->GetTextExtent("LowPass & HighPass").x);

  // The slider counts in hundredths of a percent: 400 is 4 % and 5000 is 50 %. The unknown value 7
  // falls back to the range of the default, 1600, and leaves the label empty.
  const struct {
    int value;
    int range;
    const char* label;
  } kPitch[] = {{1, 400, "4%"}, {6, 5000, "50%"}, {7, 1600, ""}};
  for (const auto& c : kPitch) {
    // The dialog's slider stops at 6; a hand-edited file can hold more.
    if (c.value <= 6) {
      MoveSlider(ID_CFG_PITCH_RANGE, c.value);
    } else {
      preferences->setValue("PitchRange", c.value, 0, 0);
    }
    for (CQZSlider* s : pitch) {
      EXPECT_EQ(s->GetMin(), -c.range) << c.value;
      EXPECT_EQ(s->GetMax(), c.range) << c.value;
    }
    EXPECT_EQ(LabelOf(ID_CFG_PITCH_RANGE_TEXT), c.label);
  }
  // Low pass keeps the lower half of the slider's travel, high pass the upper half. The unknown 9
  // gives the whole travel and an empty label.
  const struct {
    int value;
    int minimum, maximum;
    const char* label;
  } kCutoff[] = {{1, -64, 0, "LowPass"}, {3, 0, 63, "HighPass"}, {9, -64, 63, ""}};
  for (const auto& c : kCutoff) {
    // Deck 0's slider is put off its middle before each change, so the check for 0 below shows
    // that a change of mode brings it back. The middle lies inside all three ranges.
    cutoff[0]->SetPos(-20, 0);
    preferences->setValue("CutoffFilter", c.value, 0, 0);
    for (CQZSlider* s : cutoff) {
      EXPECT_EQ(s->GetMin(), c.minimum) << c.value;
      EXPECT_EQ(s->GetMax(), c.maximum) << c.value;
      EXPECT_EQ(s->GetPos(), 0);
    }
    EXPECT_EQ(LabelOf(ID_CFG_CUTOFF_TEXT), c.label);
  }
  for (int deck = 0; deck < 2; ++deck) {
    QZBaseWindow::Controls[(deck + 1) * 373 + 213] = nullptr;
    QZBaseWindow::Controls[(deck + 1) * 373 + 219] = nullptr;
  }
}

TEST_F(SettingsTest, LabelsOfFadeTimeAndKeyStepper) {
  Machine({Device("Dev2", 2, 2)});
  Start();
  // The setting counts tenths of a second: 65 reads as 6.5s. The 100 and the 10 check that the
  // label keeps one decimal for whole seconds.
  const struct {
    int value;
    const char* label;
  } kFade[] = {{65, "6.5s"}, {100, "10.0s"}, {10, "1.0s"}};
  for (const auto& c : kFade) {
    MoveSlider(ID_CFG_FADE_TIME, c.value);
    EXPECT_EQ(LabelOf(ID_CFG_FADE_TIME_TEXT), c.label);
  }
  preferences->setValue("KeyStepperSemitone", 2, 0, 0);
  EXPECT_EQ(LabelOf(ID_CFG_KEY_STEPPER_TEXT), "Half semitone");
  preferences->setValue("KeyStepperSemitone", 8, 0, 0);
  EXPECT_EQ(LabelOf(ID_CFG_KEY_STEPPER_TEXT), "Half semitone") << "other values leave it";
}

TEST_F(SettingsTest, SkinChoiceAutoMixAndFlagsReachTheirServices) {
  Machine({Device("Dev2", 2, 2)});
  Start();
  Choose(ID_CFG_SKIN, 2);
  // The 1 comes from the start, the 2 from the choice; an extra load at either point would
  // lengthen the list.
  EXPECT_EQ(g_loadedSkins, (std::vector<int>{1, 2}));
  EXPECT_EQ(Stored("UserInterface"), 2);

  ASSERT_EQ(AutoDjNotification(), 0);
  preferences->setValue("AutoMixOn", 1, 0, 0);
  EXPECT_EQ(g_autoMixStarts, 1) << "no deck plays";
  EXPECT_EQ(AutoDjNotification(), 1);
  EXPECT_EQ(g_keyLocks, (std::vector<std::string>{"0 1", "1 1", "2 1", "3 1"}))
      << "the key locks' defaults reach the decks";

  preferences->setValue("RemainingTime", 1, 0, 0);
  EXPECT_EQ(cfg_elapsed_time_displays_remain, 1);
  // Read before the key is changed, to show that the 0 further down comes from the change and was
  // not there from the start.
  EXPECT_EQ(cfg_enable_video_mixing_window, 1);
  preferences->setValue("VideoEnabled", 0, 0, 0);
  EXPECT_EQ(cfg_enable_video_mixing_window, 0);

  // A key without a reaction is only stored.
  Tick(ID_CFG_AUTO_GAIN, true);
  EXPECT_EQ(Stored("UseAutoGain"), 1);
}

TEST_F(SettingsTest, MidiSelectionIsReadAtStartAndStoredFromTheList) {
  kova::platform::FakeMidiSystem midi;
  // The fake system has to be in place, with its sources, before MIDI_init. It is a local object,
  // so the earlier system must be put back before this body ends.
  kova::platform::MidiSystem* previousMidi = kova::platform::SetMidiSystem(&midi);
  midi.AddSource("In A");
  midi.AddSource("In B");
  midi.AddSource("In C");
  MIDI_init(1, nullptr);
  Machine({Device("Dev2", 2, 2)});
  // "In B" is the source with index 1. "Gone" names an input the machine does not have; it selects
  // nothing and does not disturb the start.
  StoredFile({}, {{"MidiInput00", "In B"}, {"MidiInput01", "Gone"}});
  Start();

  wxListBox* list = Control<wxListBox>(ID_CFG_MIDI_INPUTS);
  ASSERT_NE(list, nullptr);
  ASSERT_EQ(list->GetCount(), 3u);
  EXPECT_FALSE(list->IsSelected(0));
  EXPECT_TRUE(list->IsSelected(1));
  EXPECT_EQ(getMidiDeviceInputSelected(1), 1);

  // The list takes several selections at once, so choosing 2 keeps 0. As these calls send no
  // event, the dialog learns of the new selection from the event sent afterwards.
  list->SetSelection(0);
  list->Deselect(1);
  list->SetSelection(2);
  wxCommandEvent event(wxEVT_LISTBOX, ID_CFG_MIDI_INPUTS);
  event.SetEventObject(list);
  list->GetEventHandler()->ProcessEvent(event);
  // The names are stored in the order of the list and without gaps: items 0 and 2 go to the keys
  // 00 and 01, and "In C" replaces the old "Gone". The remaining keys up to 15 get "none".
  EXPECT_EQ(StoredText("MidiInput00"), "In A");
  EXPECT_EQ(StoredText("MidiInput01"), "In C");
  for (int k = 2; k < 16; ++k) {
    char key[16];
    snprintf(key, sizeof(key), "MidiInput%02d", k);
    EXPECT_EQ(StoredText(key), "none") << key;
  }
  EXPECT_EQ(midi.Connections(0), 1) << "a controller slot listens to each chosen input";
  EXPECT_EQ(midi.Connections(1), 0);
  EXPECT_EQ(midi.Connections(2), 1);

  // The button beside the device list does nothing.
  wxCommandEvent press(wxEVT_BUTTON, ID_CFG_ASIO_PANEL);
  preferencesDialog->GetEventHandler()->ProcessEvent(press);
  EXPECT_EQ(StoredText("MidiInput00"), "In A");

  // The settings go first, then the controllers that listen to the inputs, then MIDI, and only
  // then the fake system is taken out from under them.
  destroyPreferencesSystem();
  deinitControllers();
  MIDI_uninit();
  kova::platform::SetMidiSystem(previousMidi);
}

TEST_F(SettingsTest, MidiSelectionKeysForManyAndForNoInputs) {
  kova::platform::FakeMidiSystem midi;
  kova::platform::MidiSystem* previousMidi = kova::platform::SetMidiSystem(&midi);
  // 17 inputs are one more than the 16 keys from 00 to 15, so both sides of that border are seen:
  // what happens to key 16 when all are chosen and when none is.
  for (int i = 0; i < 17; ++i) midi.AddSource("In " + std::to_string(i));
  MIDI_init(1, nullptr);
  Machine({Device("Dev2", 2, 2)});
  Start();
  const auto key = [](int k) {
    char text[16];
    snprintf(text, sizeof(text), "MidiInput%02d", k);
    return std::string(text);
  };

  for (int i = 0; i < 17; ++i) setMidiDeviceInputSelected(i, 1);
  saveMidiSelectionToPreferences();
  for (int k = 0; k < 17; ++k) {
    EXPECT_EQ(StoredText(key(k).c_str()), "In " + std::to_string(k)) << "all named, none 'none'";
  }

  // Clearing the selection writes "none" to 00 to 15 only, so key 16 keeps the name from the save
  // before.
  for (int i = 0; i < 17; ++i) setMidiDeviceInputSelected(i, 0);
  saveMidiSelectionToPreferences();
  for (int k = 0; k < 16; ++k) EXPECT_EQ(StoredText(key(k).c_str()), "none");
  EXPECT_EQ(StoredText("MidiInput16"), "In 16") << "only keys 00 to 15 are rewritten";

  destroyPreferencesSystem();
  MIDI_uninit();
  kova::platform::SetMidiSystem(previousMidi);
}

TEST_F(SettingsTest, ShowingTheDialogGoesThroughTheSeamAndCentresOnlyOnce) {
  Machine({Device("Dev2", 2, 2)});
  Start();
  // Each FCfgApp call uses up one queued action, in the order of queuing. The first moves the
  // dialog as a user would, the second checks that the place was kept.
  ui.QueueDialogAction([](wxDialog* dialog) {
    dialog->Move(3, 4);
    return wxID_OK;
  });
  ui.QueueDialogAction([](wxDialog* dialog) {
    EXPECT_EQ(dialog->GetPosition(), wxPoint(3, 4)) << "a later call keeps the user's place";
    // The dialog ends with Cancel after this, and the 0 is still stored: a change takes hold when
    // the control is worked, not when the dialog is closed.
    Tick(ID_CFG_SEARCH_ALL_LISTS, false);
    return wxID_CANCEL;
  });
  FCfgApp(0, 0, 0);
  FCfgApp(0, 0, 0);
  ASSERT_EQ(ui.ModalDialogCalls().size(), 2u);
  EXPECT_EQ(ui.ModalDialogCalls()[0], preferencesDialog);
  EXPECT_EQ(Stored("SearchAllLists"), 0);
}

TEST_F(SettingsTest, SwitchKeysShowOnTheirButtonsAndTheLimiterRuns) {
  kova::test::ShownSkinnedFrame frame;
  CQZButton* buttons[3];
  // These buttons belong to no deck, so their entries are used as table indexes directly, without
  // the block offset of a deck.
  const int kEntries[] = {26, 28, 64};  // random, autodj, limiter
  for (int i = 0; i < 3; ++i) {
    buttons[i] = new CQZButton(frame.window(), kEntries[i], -1);
    buttons[i]->SetSwitchMode(1);
    QZBaseWindow::Controls[kEntries[i]] = buttons[i];
  }
  // The limiter is a local object that the global pointer shows to the settings. It must be set
  // before Start, so that the default reaches it, and cleared before this body ends.
  CEffectDynamics limiter(nullptr, nullptr);
  MasterLimiter = &limiter;
  Machine({Device("Dev2", 2, 2)});
  Start();
  EXPECT_EQ(limiter.running.load(), 0) << "the default is off";

  const char* const kKeys[] = {"Random", "AutoMixOn", "Limiter"};
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(buttons[i]->GetSwitched(), 0) << kKeys[i];
    preferences->setValue(kKeys[i], 1, 0, 0);
    EXPECT_EQ(buttons[i]->GetSwitched(), 1) << kKeys[i];
  }
  EXPECT_EQ(limiter.running.load(), 1);
  preferences->setValue("Limiter", 0, 0, 0);
  EXPECT_EQ(limiter.running.load(), 0);
  EXPECT_EQ(buttons[2]->GetSwitched(), 0);

  MasterLimiter = nullptr;
  for (int entry : kEntries) QZBaseWindow::Controls[entry] = nullptr;
}

// ---- The settings file ----

TEST_F(SettingsTest, AnUnchangedRunLeavesTheFileByteIdenticalAndChangesComeBack) {
  Machine({Device("Dev2", 2, 2)});
  Start();
  Stop();
  // The first run started without a file and wrote all the defaults. The second reads them back
  // and saves again; equal bytes mean that reading and writing lose nothing and add nothing that
  // varies from run to run.
  const std::string first = ReadFileBytes(path);
  ASSERT_FALSE(first.empty()) << "shut-down writes the file";

  Start();
  Stop();
  EXPECT_EQ(ReadFileBytes(path), first);

  Start();
  MoveSlider(ID_CFG_CF_CURVE, 71);
  Stop();
  EXPECT_NE(ReadFileBytes(path), first);
  // A new start reads the 71 from the file, and the mixer has to get it as well, not just the
  // store.
  Start();
  EXPECT_EQ(Stored("CrossfaderCurve"), 71);
  EXPECT_EQ(mixer->GetCrossfaderCurveStartPoint(), 71);
  EXPECT_TRUE(ui.MessageBoxCalls().empty());
}

TEST_F(SettingsTest, UnreadableFilesAreKeptAsideAndDefaultsUsed) {
  // The first file is no XML at all. The second is well-formed and even names the crossfader
  // curve, but it is not accepted either: the 9 must not get through, and the default 50 is used.
  const std::string kFiles[] = {
      "garbage \x01\x02 not xml",
      "<?xml version=\"1.0\"?>\n<settings><pref name=\"CrossfaderCurve\" value=\"9\" "
      "type=\"1\"/></settings>\n",
  };
  Machine({Device("Dev2", 2, 2)});
  for (const std::string& bytes : kFiles) {
    std::filesystem::remove(path);
    // The whole folder is emptied, with the copy kept aside in the round before. Otherwise the
    // name ending in 1 would be taken already when the second file is moved.
    for (const auto& entry : std::filesystem::directory_iterator(dir.path())) {
      std::filesystem::remove(entry.path());
    }
    dir.write("preferences.xml", bytes);
    // A new recorder for each round, so that the count of one message box is right in the second
    // round too.
    ScriptedUiHooks messages;
    Start();
    EXPECT_EQ(Stored("CrossfaderCurve"), 50) << "defaults";
    EXPECT_FALSE(std::filesystem::exists(path));
    EXPECT_EQ(ReadFileBytes(path + ".damaged-1"), bytes) << "the user's bytes are kept";
    EXPECT_EQ(ShowStoreNotices(), 1);
    ASSERT_EQ(messages.MessageBoxCalls().size(), 1u);
    const wxString said = messages.MessageBoxCalls()[0].message;
    EXPECT_TRUE(said.Contains(wxString::FromUTF8(path.c_str()))) << said;
    EXPECT_TRUE(said.Contains(wxString::FromUTF8((path + ".damaged-1").c_str()))) << said;
    Stop();
    EXPECT_EQ(ReadFileBytes(path + ".damaged-1"), bytes);
    // The save at shut-down makes a new file under the usual name, beside the copy and without
    // touching it.
    EXPECT_NE(ReadFileBytes(path).find("CrossfaderCurve"), std::string::npos);
  }
}

TEST_F(SettingsTest, ReadOnlySettingsFolderKeepsTheOldFileAndSaysSo) {
  Machine({Device("Dev2", 2, 2)});
  StoredFile({{"CrossfaderCurve", 40}}, {{"AudioDevice", "Dev2"}});
  const std::string old = ReadFileBytes(path);
  {
    // The folder is closed to writing only inside this block; the guard opens it again at the end.
    // The file is written and its bytes are read before that, while it is still possible.
    kova::test::UnwritableFolder guard(dir.path());
    if (!guard.active()) GTEST_SKIP() << "cannot make a folder unwritable here";
    Start();
    EXPECT_EQ(Stored("CrossfaderCurve"), 40);
    MoveSlider(ID_CFG_CF_CURVE, 80);
    EXPECT_EQ(savePreferencesAtExit(), 0);
  }
  EXPECT_EQ(ReadFileBytes(path), old);
  // Counted before the next save, so the one message belongs to the save that failed.
  ASSERT_EQ(ui.MessageBoxCalls().size(), 1u);
  EXPECT_TRUE(ui.MessageBoxCalls()[0].message.Contains(wxString::FromUTF8(path.c_str())));
  // Once the folder takes files again, the next save writes the change.
  EXPECT_EQ(savePreferencesAtExit(), 1);
  // The quotes are part of the search, so 80 as part of a longer number does not count as a match.
  EXPECT_NE(ReadFileBytes(path).find("\"80\""), std::string::npos);
}

TEST_F(SettingsTest, AnUnreadableFileThatCannotBeMovedIsNeverWrittenOver) {
  Machine({Device("Dev2", 2, 2)});
  const std::string bytes = "<not-settings/>";
  dir.write("preferences.xml", bytes);
  {
    // Start has to run inside the block: the file cannot be moved aside then, and the store must
    // remember this until the save.
    kova::test::UnwritableFolder guard(dir.path());
    if (!guard.active()) GTEST_SKIP() << "cannot make a folder unwritable here";
    Start();
  }
  EXPECT_EQ(Stored("CrossfaderCurve"), 50);
  EXPECT_EQ(savePreferencesAtExit(), 0) << "the folder is writable again, the file still kept";
  EXPECT_EQ(ReadFileBytes(path), bytes);
  EXPECT_EQ(ui.MessageBoxCalls().size(), 1u);
}

// Stands outside the fixture because this dialog needs neither the store nor an audio device, just
// a display.
TEST(ChooserDialog, OneRowWithTheChoiceAndOk) {
  KOVA_REQUIRE_DISPLAY();
  wxDialog dialog(nullptr, wxID_ANY, "Language");
  wxSizer* top = LanguageDialogFunc(&dialog, true, true);
  ASSERT_NE(top, nullptr);
  EXPECT_EQ(dialog.GetSizer(), top);
  wxChoice* choice = dynamic_cast<wxChoice*>(dialog.FindWindow(ID_CHOOSER_CHOICE));
  wxButton* ok = dynamic_cast<wxButton*>(dialog.FindWindow(wxID_OK));
  ASSERT_NE(choice, nullptr);
  ASSERT_NE(ok, nullptr);
  // The dialog comes without any entries in its list.
  EXPECT_EQ(choice->GetCount(), 0u);
  EXPECT_EQ(choice->GetSize().GetWidth(), 200);
  EXPECT_EQ(ok->GetLabel(), "OK");
  // Both sit on one row, the button right of the choice.
  dialog.Layout();
  // The choice is 200 wide, so its last column is x + 199 and the button must begin to the right
  // of it.
  EXPECT_GT(ok->GetPosition().x, choice->GetPosition().x + 199);
  // The middles are compared, not the top edges, because the two controls may differ in height.
  // Halving a height can round by a pixel, so a difference of 1 is allowed.
  EXPECT_LT(std::abs((ok->GetPosition().y + ok->GetSize().y / 2) -
                     (choice->GetPosition().y + choice->GetSize().y / 2)),
            2);
}

}  // namespace
