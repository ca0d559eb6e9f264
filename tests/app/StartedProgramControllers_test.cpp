// The started program: the application started as main starts it, with the default skin,
// its own seams and no test doubles, driven as a user drives it: MIDI packets through the
// MIDI service's test backend, controller scripts as real files in the user's Controllers
// folder and the application's resources, audio files in the main list, and mouse events
// on the skin's controls.
#include <gtest/gtest.h>
#include <wx/combobox.h>
#include <wx/filedlg.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "app/MainFunctions.h"
#include "app/QZSkins.h"
#include "app/Tarnvale_wdr.h"
#include "common/QZActions.h"
#include "common/QZLanguages.h"
#include "controllers/ControllerDrivers.h"
#include "controllers/Controllers.h"
#include "controllers/QZMidiQueue.h"
#include "dsp/QZMixer.h"
#include "dsp/QZSamplerPlayer.h"
#include "dsp/QZSoundCore.h"
#include "fixtures/CaptureStdout.h"
#include "fixtures/ScriptedUiHooks.h"
#include "fixtures/ServerInput.h"
#include "fixtures/Signals.h"
#include "fixtures/SkinnedWindows.h"
#include "fixtures/StartedProgramFixture.h"
#include "fixtures/TempDir.h"
#include "gui/QZAbstractList.h"
#include "gui/QZBrowsingSystem.h"
#include "gui/QZButton.h"
#include "gui/QZDropDownList.h"
#include "gui/QZGuiCore.h"
#include "gui/QZListBrowserNavigation.h"
#include "gui/QZPreferencesDialog.h"
#include "gui/QZSamplerGui.h"
#include "gui/QZSlider.h"
#include "gui/QZStaticText.h"
#include "platform/AudioDevicesTest.h"
#include "platform/MidiSystem.h"
#include "platform/UiHooks.h"
#include "soundio/QZAudioMidiUtils.h"
#include "soundio/QZMidi.h"

namespace {

namespace fs = std::filesystem;

// A pad that drives the list commands, the sampler and the crossfader by controller number.
const char* const kPadScript = R"(
function getLanguageVersion() { return 1; }
function getControllerUserFriendlyName() { return "Pad"; }
function getSupportedMidiDeviceNameForInput() { return "Pad"; }
function messageReceived(id, status, channel, number, value) {
  if (number == 1) call("lbMoveCursor", value - 64);
  if (number == 2) call("lbBrowserSelect", 0);
  if (number == 3) call("lbListSelect", 0);
  if (number == 4) call("lbToggleSelect", 0);
  if (number == 5) call("deckLBLoad", value);
  if (number == 6) call("samplerPlay", value);
  if (number == 7) call("setCrossfader", value);
}
)";

class StartedProgramControllersScreen : public kova::test::StartedProgramFixture {
 protected:
  void SetUpTheProgram() override {
    devices_ = kova::test::PrepareApplicationStart(&device_);
    previousMidi_ = kova::platform::SetMidiSystem(&midi_);
  }
  void TearDown() override {
    if (IsSkipped()) return;
    StartedProgramFixtureWith::TearDown();
    kova::platform::SetMidiSystem(previousMidi_);
  }

  // Starts the program; the first start's add dialog is closed.
  std::string Start() {
    hooks_.QueueDialogAction([](wxDialog*) { return 5101; });
    std::string log = kova::test::StdoutOf([&] { started_ = RunApplicationStart(); });
    EXPECT_TRUE(started_);
    EXPECT_NE(MainFrame, nullptr);
    kova::test::WaitForTheNextFrame(MainFrame);
    return log;
  }
  // A file in the user's Controllers folder, written before the program starts.
  void UserScript(const std::string& name, const std::string& text) {
    WriteFile(env_.dataFile("Controllers/" + name), text);
  }
  void ResourceScript(const std::string& name, const std::string& text) {
    WriteFile(env_.appDir() + "/Resources/" + name, text);
  }
  static void WriteFile(const std::string& path, const std::string& text) {
    fs::create_directories(fs::path(path).parent_path());
    std::ofstream(path, std::ios::binary) << text;
  }
  // MIDI input index selected, as the settings dialog does.
  static void SelectMidiInput(int index) {
    setMidiDeviceInputSelected(index, 1);
    ReInitializeMIDI();
  }
  // One packet from MIDI input 0, once the main thread has handled its batch.
  void Midi(std::vector<uint8_t> bytes) {
    ASSERT_TRUE(midi_.Deliver(0, bytes));
    ASSERT_TRUE(kova::test::PumpUntil([] { return !MidiProcessingRequested(); }))
        << "the MIDI batch was never handled";
  }
  // Three tone files in the main list, the main cursor on the first.
  void FillMainList() {
    CQZPlaylist* playlist = MainPlaylistView();
    ASSERT_NE(playlist, nullptr);
    ASSERT_NE(playlist->GetCurrentList(), nullptr);
    for (int i = 0; i < 3; ++i) {
      const std::string path = files_.file("tone" + std::to_string(i) + ".wav");
      ASSERT_TRUE(kova::test::WriteWav(path, kova::test::MakeSine(220.0 * (i + 1), 2.0)));
      playlist->AddFile(wxString::FromUTF8(path.c_str()), 0);
    }
    ASSERT_EQ(playlist->GetCurrentList()->GetCount(), 3);
    playlist->SetMainCursor(0);
  }
  // The file the deck opened, once its load has gone through (empty when it never does).
  static std::string LoadedFile(int deck) {
    std::string name;
    kova::test::PumpUntil(
        [&] {
          if (decks[deck] != nullptr) name = decks[deck]->GetFileName().utf8_str();
          return !name.empty();
        },
        30000);
    return name;
  }
  static int MainCursor() { return MainPlaylistView()->GetCurrentList()->GetMainCursor(); }
  static CQZSlider* Crossfader() {
    return dynamic_cast<CQZSlider*>(GetActionControl(GetActionIndex("crossfader"), -1));
  }

  // A left click of the X server's pointer in the middle of a control: it reaches the
  // control only where nothing covers it, and only once the control has taken its place on
  // the screen (a page just switched to shows its controls in the window's next frame).
  static void ClickOn(wxWindow* control) {
    kova::test::WaitForTheNextFrame(control);
    const wxSize size = control->GetClientSize();
    kova::test::RealClick(control, size.x / 2, size.y / 2);
  }
  // Runs periods of the test device and answers their output (stereo).
  kova::test::Signal Render(int frames) {
    devices_->ClearCapturedOutput(device_);
    devices_->Pump((frames + kPeriod - 1) / kPeriod);
    kova::test::Signal s;
    s.samples = devices_->CapturedOutput(device_);
    return s;
  }
  static constexpr int kPeriod = 512;

  kova::platform::TestAudioDevices* devices_ = nullptr;
  kova::platform::AudioDeviceId device_{};
  kova::platform::FakeMidiSystem midi_;
  kova::platform::MidiSystem* previousMidi_ = nullptr;
  kova::test::TempDir files_;
  bool started_ = false;
};

TEST_F(StartedProgramControllersScreen, ControllerScriptsComeFromTheUsersFolderThenTheResources) {
  UserScript("pad.js", kPadScript);
  UserScript("broken.js", "function getLanguageVersion( { return 1; }\n");
  ResourceScript("shipped.js",
                 "function getLanguageVersion() { return 1; }\n"
                 "function getControllerUserFriendlyName() { return \"Shipped\"; }\n");
  midi_.AddSource("Pad");
  const std::string log = Start();
  EXPECT_NE(log.find("script NOT loaded '" + env_.dataFile("Controllers/broken.js") + "'"),
            std::string::npos)
      << log;
  ASSERT_EQ(totalScripts, 2);
  EXPECT_STREQ(controllerJScripts[0]->friendlyName, "Pad");
  EXPECT_STREQ(controllerJScripts[1]->friendlyName, "Shipped");

  // Selecting the input binds the user's script, which then moves the crossfader.
  SelectMidiInput(0);
  CQZSlider* crossfader = Crossfader();
  ASSERT_NE(crossfader, nullptr);
  Midi({0xB0, 7, 0});
  EXPECT_EQ(crossfader->GetPos(), crossfader->GetMin());
  Midi({0xB0, 7, 127});
  EXPECT_EQ(crossfader->GetPos(), crossfader->GetMax());
}

TEST_F(StartedProgramControllersScreen, ScriptCommandsMoveTheRealListAndBrowserAndLoadTheDeck) {
  UserScript("pad.js", kPadScript);
  midi_.AddSource("Pad");
  Start();
  SelectMidiInput(0);
  FillMainList();
  CQZPlaylist* playlist = MainPlaylistView();
  CQZBrowser* browser = MainBrowserView();
  ASSERT_NE(browser, nullptr);
  const int rows = static_cast<int>(browser->displayed.size());
  ASSERT_GT(rows, 1);

  Midi({0xB0, 1, 66});  // two lines down
  EXPECT_EQ(MainCursor(), 2);
  EXPECT_EQ(playlist->GetActiveBorder(), 1);
  EXPECT_EQ(browser->GetActiveBorder(), 0);
  Midi({0xB0, 1, 0});  // not above the first line
  EXPECT_EQ(MainCursor(), 0);

  Midi({0xB0, 2, 127});
  EXPECT_EQ(currentLBMode, 1);
  EXPECT_EQ(browser->GetActiveBorder(), 1);
  EXPECT_EQ(playlist->GetActiveBorder(), 0);
  for (int i = 0; i < rows; ++i) Midi({0xB0, 1, 63});  // up, not above the first row
  EXPECT_EQ(browser->cursorRow, 0);
  const int lists = browser->DisplayedRowOfNode(browser->listsNode);
  ASSERT_GT(lists, 0);
  for (int i = 0; i < lists; ++i) Midi({0xB0, 1, 65});  // down to the lists node
  EXPECT_EQ(browser->cursorRow, lists);
  Midi({0xB0, 5, 0});  // load in browser mode folds the node and its two lists
  EXPECT_EQ(static_cast<int>(browser->displayed.size()), rows - 2);
  Midi({0xB0, 5, 0});
  EXPECT_EQ(static_cast<int>(browser->displayed.size()), rows);
  EXPECT_EQ(MainCursor(), 0) << "the browser's cursor did not move the list's";

  Midi({0xB0, 4, 127});  // back to list mode
  EXPECT_EQ(currentLBMode, 0);
  EXPECT_EQ(playlist->GetActiveBorder(), 1);
  Midi({0xB0, 1, 65});
  Midi({0xB0, 5, 1});  // load deck B from the list's cursor
  EXPECT_EQ(LoadedFile(1), files_.file("tone1.wav"));
  Midi({0xB0, 3, 127});
  EXPECT_EQ(currentLBMode, 0);
}

TEST_F(StartedProgramControllersScreen, SamplerPlayFromAScriptLightsTheStripsPlaySwitch) {
  UserScript("pad.js", kPadScript);
  midi_.AddSource("Pad");
  Start();
  SelectMidiInput(0);
  CSamplerGui* strip = CSamplerGui::Samplers[2];
  ASSERT_NE(strip, nullptr);
  ASSERT_NE(Sampler[2], nullptr);
  const std::string path = files_.file("sample.wav");
  ASSERT_TRUE(kova::test::WriteWav(path, kova::test::MakeSine(440.0, 1.0)));
  strip->LoadFileAndSetDetails(wxString::FromUTF8(path.c_str()), 100, 0, 0, 0, 1);
  ASSERT_EQ(Sampler[2]->IsLoaded(), 1);
  CQZButton* play = nullptr;
  for (QZCustomControl* control : QZBaseWindow::Controls) {
    auto* button = dynamic_cast<CQZButton*>(control);
    if (button && button->ownerValues[0] == 2 && button->ownerValues[1] == CSamplerGui::kPlay) {
      play = button;
    }
  }
  ASSERT_NE(play, nullptr);
  ASSERT_EQ(play->GetSwitched(), 0);

  Midi({0xB0, 6, 3});
  EXPECT_EQ(Sampler[2]->GetPlaying(), 1);
  EXPECT_EQ(play->GetSwitched(), 1);
  Midi({0xB0, 6, 3});
  EXPECT_EQ(Sampler[2]->GetPlaying(), 0);
  EXPECT_EQ(play->GetSwitched(), 0);
  Midi({0xB0, 6, 4});  // an empty slot: nothing
  EXPECT_EQ(Sampler[3]->GetPlaying(), 0);
}

TEST_F(StartedProgramControllersScreen, AHerculesRmxBrowsesTheRealListAndBrowserAndLoadsADeck) {
  midi_.AddSource("DJ Console Rmx");
  midi_.AddDestination("DJ Console Rmx");
  const std::string log = Start();
  ASSERT_EQ(controllerType.load(), kControllerHerculesRMX) << log;
  FillMainList();
  CQZPlaylist* playlist = MainPlaylistView();
  CQZBrowser* browser = MainBrowserView();
  ASSERT_NE(browser, nullptr);
  const int rows = static_cast<int>(browser->displayed.size());

  Midi({0xB0, 43, 127});  // cursor down
  EXPECT_EQ(MainCursor(), 1);
  EXPECT_EQ(playlist->GetActiveBorder(), 1);
  Midi({0xB0, 43, 0});  // the release does nothing
  EXPECT_EQ(MainCursor(), 1);
  Midi({0xB0, 44, 127});  // browser mode
  EXPECT_EQ(browser->GetActiveBorder(), 1);
  EXPECT_EQ(playlist->GetActiveBorder(), 0);
  for (int i = 0; i < rows; ++i) Midi({0xB0, 42, 127});  // up, not above the first row
  EXPECT_EQ(browser->cursorRow, 0);
  const int lists = browser->DisplayedRowOfNode(browser->listsNode);
  ASSERT_GT(lists, 0);
  for (int i = 0; i < lists; ++i) Midi({0xB0, 43, 127});  // down to the lists node
  EXPECT_EQ(browser->cursorRow, lists);
  Midi({0xB0, 18, 127});  // load in browser mode folds the node and its two lists
  EXPECT_EQ(static_cast<int>(browser->displayed.size()), rows - 2);
  Midi({0xB0, 18, 127});
  EXPECT_EQ(static_cast<int>(browser->displayed.size()), rows);
  Midi({0xB0, 45, 127});  // list mode
  EXPECT_EQ(playlist->GetActiveBorder(), 1);
  EXPECT_EQ(browser->GetActiveBorder(), 0);
  Midi({0xB0, 43, 127});
  Midi({0xB0, 18, 127});  // load deck A from the list's cursor
  EXPECT_EQ(LoadedFile(0), files_.file("tone2.wav"));
}

TEST_F(StartedProgramControllersScreen, TheSkinScriptAnswersTheSkinsOwnIds) {
  // The default skin with a page group and two buttons of its own; a click on the second
  // shows the group's page numbered by the button's id.
  const std::string skin = env_.appDir() + "/Resources/kova_sornet_1440x900.xml";
  std::ifstream in(skin, std::ios::binary);
  std::string xml((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // Inside the main window, the skin's first window.
  const size_t end = xml.find("</window>");
  ASSERT_NE(end, std::string::npos);
  xml.insert(end,
             "<group action=\"_pads\" posx=\"1300\" posy=\"860\" width=\"30\" height=\"30\" "
             "panels=\"3\"/>\n"
             "<button action=\"_first\" posx=\"1340\" posy=\"860\" width=\"20\" height=\"20\"/>\n"
             "<button action=\"_second\" posx=\"1370\" posy=\"860\" width=\"20\" height=\"20\" "
             "onmousedown=\"call('showPanel', getGroupId('_pads'), getControlId('_second') + "
             "getControlId('_none') + 2);\"/>\n");
  WriteFile(skin, xml);
  const std::string log = Start();
  const int group = GetExtraGroupIndex("_pads");
  const int second = GetExtraControlIndex("_second");
  ASSERT_GE(group, 0) << log;
  ASSERT_GE(second, 1);
  QZCustomGroup* pads = QZBaseWindow::extraGroups[group];
  pads->SetCurrentPanel(0);
  QZCustomControl* button = QZBaseWindow::extraControls[second];
  kova::test::SendMouse(button, wxEVT_LEFT_DOWN, 5, 5);
  kova::test::SendMouse(button, wxEVT_LEFT_UP, 5, 5);
  kova::test::PumpUntil([&] { return pads->currentPage == second + 1; });
  EXPECT_EQ(pads->currentPage, second + 1);
}

// The settings dialog and the file choosers of the started program.
class StartedProgramDialogsScreen : public StartedProgramControllersScreen {};

TEST_F(StartedProgramDialogsScreen, ASkinChosenInTheOpenSettingsDialogBringsTheDialogBackOnTop) {
  Start();
  ASSERT_NE(preferencesDialog, nullptr);
  EXPECT_TRUE(hooks_.RaisedWindows().empty()) << "the start-up skin loads with no dialog open";
  int chosen = -1;
  hooks_.QueueDialogAction([&](wxDialog* dialog) {
    dialog->Show();
    auto* skins = wxDynamicCast(dialog->FindWindow(ID_CFG_SKIN), wxComboBox);
    if (!skins || skins->GetCount() < 2) return wxID_CANCEL;
    chosen = skins->GetSelection() == 0 ? 1 : 0;
    skins->SetSelection(chosen);
    wxCommandEvent event(wxEVT_COMBOBOX, ID_CFG_SKIN);
    event.SetEventObject(skins);
    event.SetInt(chosen);
    skins->GetEventHandler()->ProcessEvent(event);
    kova::test::Pump(5);
    dialog->Hide();
    return wxID_OK;
  });
  QZCustomControl* cfg = GetActionControl(GetActionIndex("cfg"), -1);
  ASSERT_NE(cfg, nullptr);
  kova::test::SendMouse(cfg, wxEVT_LEFT_DOWN, 5, 5);
  kova::test::SendMouse(cfg, wxEVT_LEFT_UP, 5, 5);
  kova::test::PumpUntil([&] { return hooks_.ModalDialogCalls().size() >= 2; });
  ASSERT_EQ(hooks_.ModalDialogCalls().size(), 2u) << "the cfg button opened the settings";
  ASSERT_GE(chosen, 0) << "the default skins offer more than one size";
  EXPECT_EQ(getIntPreference("UserInterface", 0), chosen) << "the other skin is loaded";
  EXPECT_EQ(hooks_.RaisedWindows(), std::vector<wxWindow*>{preferencesDialog});
}

TEST_F(StartedProgramDialogsScreen, TheFileChoosersOfTheSkinsButtonsCarryTheLanguagesButtonTexts) {
  Start();
  const std::pair<const char*, long> buttons[] = {
      {"list_load", wxFD_OPEN},
      {"list_saveas", wxFD_SAVE},
      {"recording", wxFD_SAVE},
      {"add_dir", -1},
  };
  const kova::platform::UiButtonLabels expected = LanguageButtonLabels();
  ASSERT_FALSE(expected.ok.empty());
  ASSERT_FALSE(expected.cancel.empty());
  for (const auto& [action, kind] : buttons) {
    const size_t before = hooks_.FileChooserCalls().size();
    QZCustomControl* button = GetActionControl(GetActionIndex(action), -1);
    ASSERT_NE(button, nullptr) << action;
    kova::test::SendMouse(button, wxEVT_LEFT_DOWN, 5, 5);
    kova::test::SendMouse(button, wxEVT_LEFT_UP, 5, 5);
    kova::test::PumpUntil([&] { return hooks_.FileChooserCalls().size() > before; });
    const auto calls = hooks_.FileChooserCalls();
    ASSERT_EQ(calls.size(), before + 1) << action << " opens a chooser";
    const auto& call = calls.back();
    EXPECT_EQ(kind == -1 ? call.style == -1 : (call.style & kind) != 0, true) << action;
    EXPECT_EQ(call.labels.ok, expected.ok) << action;
    EXPECT_EQ(call.labels.cancel, expected.cancel) << action;
  }
}

TEST_F(StartedProgramDialogsScreen, TheSamplerStripsLoadButtonLoadsTheChosenSampleIntoItsSlot) {
  Start();
  // Two samples in two folders of their own.
  const std::string kick = files_.file("hits/kick.wav");
  const std::string snare = files_.file("more/snare.wav");
  fs::create_directories(files_.file("hits"));
  fs::create_directories(files_.file("more"));
  ASSERT_TRUE(kova::test::WriteWav(kick, kova::test::MakeSine(441.0, 2.0)));
  ASSERT_TRUE(kova::test::WriteWav(snare, kova::test::MakeSine(882.0, 2.0)));

  // The Samples page comes up by its button.
  QZCustomControl* samplesPage = GetActionControl(GetActionIndex("fx_samples_sel"), -1);
  ASSERT_NE(samplesPage, nullptr);
  ASSERT_TRUE(samplesPage->IsShownOnScreen()) << "the default skin places the page button";
  ClickOn(samplesPage);
  ASSERT_NE(QZBaseWindow::Groups[0], nullptr);
  EXPECT_EQ(QZBaseWindow::Groups[0]->currentPage, 5);
  ASSERT_EQ(CSamplerGui::TotalSamplers, CSamplerGui::kMaxStrips);
  for (CSamplerGui* strip : CSamplerGui::Samplers) {
    ASSERT_NE(strip, nullptr);
    CQZButton* load = strip->Button(CSamplerGui::kLoad);
    ASSERT_NE(load, nullptr);
    EXPECT_TRUE(load->IsShownOnScreen()) << "strip " << strip->GetSlot() + 1;
    EXPECT_TRUE(kova::test::WhollyInside(load, MainFrame)) << "strip " << strip->GetSlot() + 1;
  }

  // Strip 3 loads the first sample from the Samples folder.
  CSamplerGui* strip = CSamplerGui::Samplers[2];
  hooks_.QueueFileChoice(true, {wxString::FromUTF8(kick.c_str())});
  ClickOn(strip->Button(CSamplerGui::kLoad));
  ASSERT_EQ(hooks_.FileChooserCalls().size(), 1u) << "the load button opens the dialog";
  EXPECT_EQ(strip->Text(CSamplerGui::kName)->GetCaption(), "kick");
  ASSERT_NE(Sampler[2], nullptr);
  EXPECT_EQ(Sampler[2]->IsLoaded(), 1);

  // Its play switch plays it on the slot's mixer channel.
  float left = 0, right = 0;
  mixer->VUGetChannelRms(2 + 3, left, right);
  EXPECT_LT(kova::test::Rms(Render(4 * kPeriod)), 1e-6) << "the slot is silent until played";
  ClickOn(strip->Button(CSamplerGui::kPlay));
  EXPECT_EQ(Sampler[2]->GetPlaying(), 1);
  mixer->VUGetChannelRms(2 + 3, left, right);
  const kova::test::Signal playing = Render(44100 / 2);
  mixer->VUGetChannelRms(2 + 3, left, right);
  EXPECT_GT(left, -20.0f);
  EXPECT_GT(right, -20.0f);
  EXPECT_GT(kova::test::Rms(playing, 0), 0.05);
  EXPECT_NEAR(kova::test::DominantFrequency(playing, 300, 1000), 441.0, 2.0);

  // A second choice, then a cancelled dialog.
  hooks_.QueueFileChoice(true, {wxString::FromUTF8(snare.c_str())});
  ClickOn(strip->Button(CSamplerGui::kLoad));
  EXPECT_EQ(strip->Text(CSamplerGui::kName)->GetCaption(), "snare");
  EXPECT_EQ(Sampler[2]->GetPlaying(), 0);
  EXPECT_EQ(strip->Button(CSamplerGui::kPlay)->GetSwitched(), 0);
  ClickOn(strip->Button(CSamplerGui::kLoad));
  EXPECT_EQ(strip->Text(CSamplerGui::kName)->GetCaption(), "snare");

  // Deck A's first effect-bank list loads a sample into slot 1 by its load-sample entry;
  // its dialog goes on from where the strip's left off.
  auto* bank = dynamic_cast<CQZDropDownList*>(
      GetActionControl(GetActionIndex("zaravuzez_fx_sel_1"), 0));
  ASSERT_NE(bank, nullptr);
  ASSERT_TRUE(bank->IsShownOnScreen());
  ASSERT_TRUE(kova::test::WhollyInside(bank, MainFrame));
  hooks_.QueueMenuChoice(CQZDropDownList::kFirstMenuId + 10);
  hooks_.QueueFileChoice(true, {wxString::FromUTF8(kick.c_str())});
  ClickOn(bank);
  EXPECT_EQ(bank->GetCaption(), "kick");
  ASSERT_NE(Sampler[0], nullptr);
  EXPECT_EQ(Sampler[0]->IsLoaded(), 1);

  const auto calls = hooks_.FileChooserCalls();
  ASSERT_EQ(calls.size(), 4u);
  EXPECT_EQ(calls[0].folder, theSamplesDir);
  EXPECT_EQ(calls[1].folder, wxString::FromUTF8(files_.file("hits").c_str()));
  EXPECT_EQ(calls[2].folder, wxString::FromUTF8(files_.file("more").c_str()));
  EXPECT_EQ(calls[3].folder, wxString::FromUTF8(files_.file("more").c_str()));
  const kova::platform::UiButtonLabels expected = LanguageButtonLabels();
  ASSERT_FALSE(expected.ok.empty());
  for (const auto& call : calls) {
    EXPECT_EQ(call.title, GetTextByName("txt_load_sample_title"));
    EXPECT_EQ(call.parent, MainFrame);
    EXPECT_EQ(call.labels.ok, expected.ok);
    EXPECT_EQ(call.labels.cancel, expected.cancel);
  }
}

}  // namespace
