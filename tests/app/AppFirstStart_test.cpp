// A first start as a new user meets it, with the real control set, default skin and settings:
// the main window at the skin's size with every control placed, the stores written only by a
// close, and a second start reading back what the first one changed.
#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/display.h>

#include <filesystem>
#include <cmath>
#include <memory>
#include <set>
#include <string>

#include "AppTestEnvironment.h"
#include "app/AppStartupSeams.h"
#include "app/MainFunctions.h"
#include "common/QZActions.h"
#include "app/QZSkins.h"
#include "dsp/QZMixerChannel.h"
#include "fixtures/CaptureStdout.h"
#include "fixtures/SkinnedWindows.h"
#include "fixtures/TempDir.h"
#include "fixtures/WxToolkit.h"
#include "gui/QZButton.h"
#include "gui/QZCustomControl.h"
#include "gui/QZGuiCore.h"
#include "gui/QZPreferences.h"
#include "gui/QZSlider.h"
#include "platform/AudioDevicesTest.h"
#include "platform/DisplayModes.h"
#include "platform/UiHooks.h"

namespace {

namespace fs = std::filesystem;
using kova::platform::DisplayMode;
using kova::platform::FakeDisplays;
using kova::test::AppTestEnvironment;
using kova::test::ReadFileBytes;

size_t Count(const std::string& text, const std::string& part) {
  size_t n = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

// Started applications show full-size windows: the suite takes the display one test at a time.
class FirstStartScreen : public testing::Test {
 protected:
  void SetUp() override {
    if (!kova::test::ToolkitReady()) GTEST_SKIP() << "no display";
    kova::app::ResetStartupSeams();
    ForgetFoundSkins();
    auto devices = std::make_unique<kova::platform::TestAudioDevices>();
    devices->AddDevice(kova::platform::TestAudioDeviceConfig());
    kova::platform::ReplaceSystemAudioDevices(std::move(devices));
  }
  void TearDown() override {
    Close();
    ForgetFoundSkins();
    kova::app::ResetStartupSeams();
  }
  bool Start() {
    const bool started = RunApplicationStart();
    kova::test::Pump(20);
    return started;
  }
  void Close() {
    if (!MainFrame) return;
    hooks.QueueAnswer(wxYES);
    MainFrame->Close(false);
    kova::test::Pump(20);
  }
  std::string SettingsFile() const { return env.dataFile("Settings/preferences.xml"); }

  AppTestEnvironment env;
  kova::platform::ScriptedUiHooks hooks;
  FakeDisplays display{DisplayMode{1440, 900, 24, 60}};
};

TEST_F(FirstStartScreen, TheMainWindowComesUpInTheDefaultSkinWithEveryControlPlaced) {
  std::string log;
  log = kova::test::StdoutOf([&] { ASSERT_TRUE(Start()); });
  ASSERT_NE(MainFrame, nullptr);
  EXPECT_TRUE(hooks.MessageBoxCalls().empty());
  EXPECT_TRUE(hooks.ModalDialogCalls().empty());

  EXPECT_TRUE(MainFrame->IsShown());
  EXPECT_EQ(currentSkinWidth, 1440);
  EXPECT_EQ(currentSkinHeight, 900);
  EXPECT_EQ(MainFrame->skinWidth, 1440);
  EXPECT_EQ(MainFrame->skinHeight, 900);
  // The frame's client area takes the skin; the toolkit may round it up by a pixel.
  const wxSize client = MainFrame->GetClientSize();
  EXPECT_GE(client.x, 1440);
  EXPECT_LE(client.x, 1441);
  EXPECT_GE(client.y, 900);
  EXPECT_LE(client.y, 901);

  const std::set<int> hidden = {311, GetActionIndex("button_template"),
                                GetActionIndex("slider_template"),
                                GetActionIndex("textarea_template")};
  int placed = 0;
  for (int entry = 0; entry < kQZMaxControls; ++entry) {
    QZCustomControl* control = QZBaseWindow::Controls[entry];
    if (!control) continue;
    SCOPED_TRACE(std::string(GetActionName(control->GetActionId())) + " entry " +
                 std::to_string(entry));
    EXPECT_EQ(control->placedInCurrentSkin, 1);
    if (hidden.count(entry)) EXPECT_FALSE(control->IsShown());
    ++placed;
  }
  EXPECT_GT(placed, 500);
  for (int action : {191, 193, 368, 369}) {
    EXPECT_EQ(QZBaseWindow::Controls[action], nullptr);
    EXPECT_EQ(Count(log, "global control NOT created - id " + std::to_string(action) + "\n"), 1);
  }

  // Every button a handler switches is a switch button in the skin as well.
  const char* const kToggles[] = {"deck_kill_low", "deck_kill_mid", "deck_kill_high", "deck_reverse",
                                  "deck_brake", "deck_fx_pan", "deck_fx_flanger", "deck_fx_phaser",
                                  "deck_fx_reverb", "deck_fx_echo", "deck_fx_delay",
                                  "deck_fx_beatwaw"};
  for (const char* name : kToggles) {
    for (int d = 0; d < 2; ++d) {
      auto* button = dynamic_cast<CQZButton*>(
          QZBaseWindow::Controls[GetActionControlIndex(GetActionIndex(name), d)]);
      ASSERT_NE(button, nullptr) << name;
      EXPECT_EQ(button->GetSwitchMode(), 1) << name << " deck " << d;
    }
  }
  for (const char* name : {"phones_split", "talkover", "onair", "mic_kill_low", "mic_kill_mid",
                           "mic_kill_high"}) {
    auto* button = dynamic_cast<CQZButton*>(QZBaseWindow::Controls[GetActionIndex(name)]);
    ASSERT_NE(button, nullptr) << name;
    EXPECT_EQ(button->GetSwitchMode(), 1) << name;
  }

  // The deck effect sliders show their channel's values.
  auto* dryWet = dynamic_cast<CQZSlider*>(
      QZBaseWindow::Controls[GetActionControlIndex(GetActionIndex("deck_fx_flanger_drywet"), 1)]);
  ASSERT_NE(dryWet, nullptr);
  EXPECT_EQ(dryWet->GetPos(), static_cast<int>(lrintf(MixerChannelDeck[1]->GetFxDryWet(4) * 1000)));
}

TEST_F(FirstStartScreen, OnlyACloseWritesTheSettingsAndTheNextStartReadsThemBack) {
  ASSERT_TRUE(Start());
  EXPECT_FALSE(fs::exists(SettingsFile())) << "start-up writes no settings";
  preferences->setValue("RememberHistory", 1, 0, 0);
  Close();
  ASSERT_TRUE(fs::exists(SettingsFile()));
  const std::string first = ReadFileBytes(SettingsFile());

  ASSERT_TRUE(Start());
  EXPECT_EQ(getIntPreference("RememberHistory", 0), 1);
  Close();
  EXPECT_EQ(ReadFileBytes(SettingsFile()), first) << "an unchanged run leaves the file as it was";
}

}  // namespace
