// A first start as a new user meets it, with the real control set, default skin and settings:
// the main window at the skin's size with every control placed, the stores written only by a
// close, and a second start reading back what the first one changed.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>
#include <wx/app.h>
#include <wx/display.h>

#include <cmath>
#include <filesystem>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "app/MainFunctions.h"
#include "app/MainFunctionsDialogs.h"
#include "app/QZSkins.h"
#include "common/QZActions.h"
#include "dsp/CEffect.h"
#include "dsp/QZMixerChannel.h"
#include "fixtures/CaptureStdout.h"
#include "fixtures/HostedEffectRig.h"
#include "fixtures/SkinnedWindows.h"
#include "fixtures/StartedProgramFixture.h"
#include "fixtures/TaggedFiles.h"
#include "fixtures/TempDir.h"
#include "fixtures/WxToolkit.h"
#include "gui/CEffectParamsGui.h"
#include "gui/QZAbstractList.h"
#include "gui/QZBrowsingSystem.h"
#include "gui/QZButton.h"
#include "gui/QZCustomControl.h"
#include "gui/QZGuiCore.h"
#include "gui/QZPreferences.h"
#include "gui/QZSamplerGui.h"
#include "gui/QZSlider.h"
#include "gui/QZSoundDisplay.h"
#include "gui/QZSpecialControls.h"
#include "gui/QZVideoPreviewFrame.h"
#include "platform/AudioDevicesTest.h"
#include "platform/UiHooks.h"

namespace {

namespace fs = std::filesystem;
using kova::test::ReadFileBytes;

size_t Count(const std::string& text, const std::string& part) {
  size_t n = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

// Started applications show full-size windows: the suite takes the display one test at a time.
class FirstStartScreen : public kova::test::StartedProgramFixture {
 protected:
  void SetUpTheProgram() override { kova::test::PrepareApplicationStart(); }
  void TearDown() override {
    Close();
    kova::test::StartedProgramFixture::TearDown();
    ForgetFoundSkins();
  }
  // A first start shows the add dialog before its window: the start waits for neither.
  bool Start() {
    const bool started = RunApplicationStart();
    kova::test::Pump(20);
    return started;
  }
  // A close as the user asks for it, which the program may refuse.
  void Close() {
    wxWindow* frame = MainFrame;
    if (!frame) return;
    hooks_.QueueAnswer(wxYES);
    frame->Close(false);
    // The toolkit deletes a closed window when it next runs idle.
    kova::test::PumpUntil([frame] { return wxTopLevelWindows.Find(frame) == nullptr; }, 30000);
  }
  std::string SettingsFile() const { return env_.dataFile("Settings/preferences.xml"); }
};

TEST_F(FirstStartScreen, TheMainWindowComesUpInTheDefaultSkinWithEveryControlPlaced) {
  // The main list is empty at a first start: the add dialog asks what to put in it.
  std::vector<bool> addDialogs;
  hooks_.QueueDialogAction([&](wxDialog* dialog) {
    addDialogs.push_back(dynamic_cast<CEventsAddDialog*>(dialog) != nullptr);
    return 5101;
  });
  std::string log;
  log = kova::test::StdoutOf([&] { ASSERT_TRUE(Start()); });
  ASSERT_NE(MainFrame, nullptr);
  EXPECT_TRUE(hooks_.MessageBoxCalls().empty());
  EXPECT_EQ(addDialogs, std::vector<bool>{true}) << "the add dialog and no other";
  EXPECT_EQ(hooks_.ModalDialogCalls().size(), 1u);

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
  const int placed =
      kova::test::ExpectTheDefaultSkinsControlsPlaced([&](int entry, QZCustomControl* control) {
        if (hidden.count(entry)) {
          EXPECT_FALSE(control->IsShown());
        }
      });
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

// The library, the deck widgets, the sampler strips and the video window come up with the
// window and go with its close.
TEST_F(FirstStartScreen, ListsDeckWidgetsSamplerStripsAndTheVideoWindowComeAndGo) {
  ASSERT_TRUE(Start());
  QZCustomGroup* group = QZBaseWindow::Groups[0];
  ASSERT_NE(group, nullptr);
  for (int entry : {kQZControlPlaylist, kQZControlBrowser}) {
    QZCustomControl* control = QZBaseWindow::Controls[entry];
    ASSERT_NE(control, nullptr) << entry;
    EXPECT_EQ(control->GetParent(), group->GetPanel(0)) << entry;
    EXPECT_EQ(control->placedInCurrentSkin, 1) << entry;
  }
  auto* view = dynamic_cast<CQZPlaylist*>(QZBaseWindow::Controls[kQZControlPlaylist]);
  ASSERT_NE(view, nullptr);
  ASSERT_NE(view->GetCurrentList(), nullptr) << "the browser gave the view its list";
  for (int d = 0; d < 2; ++d) {
    SCOPED_TRACE(d);
    for (const char* action : {"sd_deck", "sd_deck_alt", "deck_wheel", "deck_playlive",
                               "deck_beatpos"}) {
      QZCustomControl* control =
          QZBaseWindow::Controls[GetActionControlIndex(GetActionIndex(action), d)];
      ASSERT_NE(control, nullptr) << action;
      EXPECT_EQ(control->placedInCurrentSkin, 1) << action;
      EXPECT_TRUE(control->IsShown()) << action;
    }
  }
  QZCustomControl* flow = QZBaseWindow::Controls[GetActionIndex("flow")];
  ASSERT_NE(flow, nullptr);
  EXPECT_EQ(flow->placedInCurrentSkin, 1);

  // Eight strips on the sampler page, laid out from the skin's templates.
  EXPECT_EQ(CSamplerGui::TotalSamplers, 8);
  for (int slot = 0; slot < 8; ++slot) {
    CSamplerGui* strip = CSamplerGui::Samplers[slot];
    ASSERT_NE(strip, nullptr) << slot;
    EXPECT_EQ(strip->Button(CSamplerGui::kPlay)->GetParent(), group->GetPanel(5)) << slot;
  }
  EXPECT_EQ(CSamplerGui::FButtonTemplateParamList, &buttonTemplateParamList);
  EXPECT_EQ(CSamplerGui::FSliderTemplateParamList, &sliderTemplateParamList);
  EXPECT_EQ(CSamplerGui::FTextareaTemplateParamList, &textareaTemplateParamList);

  // Video mixing is on at a first start: the window is up and the skin's preview shows.
  ASSERT_NE(videoGLFrame, nullptr);
  EXPECT_EQ(MainFrame1, videoGLFrame);
  EXPECT_TRUE(videoGLFrame->IsShown());
  ASSERT_NE(videoGLFrame->GetPreviewControl(), nullptr);
  EXPECT_EQ(videoGLFrame->GetPreviewControl()->GetPosition(),
            wxPoint(videoPreviewScreenX, videoPreviewScreenY));
  EXPECT_TRUE(videoGLFrame->GetPreviewControl()->IsShown());
  // The display tick's placement pass gives the window its place; only a place the DJ gave it
  // is stored by the close.
  ASSERT_TRUE(kova::test::PumpUntil([] { return VideoWindowPlacedThisRun(); }, 30000))
      << "the display tick never placed the video window";
  int x = 0, y = 0, w = 0, h = 0, full = 0;
  GetVideoWindowPos(x, y, w, h, full);
  // The DJ takes the window elsewhere (without a window manager the test moves it, as the DJ's
  // drag of its title bar would).
  videoGLFrame->Move(x > 200 ? x - 150 : x + 150, 40);
  ASSERT_TRUE(kova::test::PumpUntil([] { return videoGLFrame->GetPosition().y == 40; }));
  GetVideoWindowPos(x, y, w, h, full);

  Close();
  EXPECT_EQ(videoGLFrame, nullptr);
  EXPECT_EQ(CSamplerGui::TotalSamplers, 0);
  EXPECT_TRUE(fs::exists(env_.dataFile("Database/lists.twx")));
  // The video window's place was read before it closed.
  const std::string settings = ReadFileBytes(SettingsFile());
  EXPECT_NE(settings.find("VideoX\" value=\"" + std::to_string(x) + "\""), std::string::npos)
      << settings;
  EXPECT_NE(settings.find("VideoW\" value=\"" + std::to_string(w) + "\""), std::string::npos)
      << settings;
  EXPECT_NE(settings.find("VideoEnabled\" value=\"1\""), std::string::npos);
}

// A skin load keeps what lives on the main page group's pages: the effect panels of the
// channels, the sampler strips and the lists. The sanitizers watch every pointer kept to them.
TEST_F(FirstStartScreen, AFolderHoldingANamedPipeWithAMusicNameImportsAndTheCloseEnds) {
  ASSERT_TRUE(Start());
  auto* view = dynamic_cast<CQZPlaylist*>(QZBaseWindow::Controls[kQZControlPlaylist]);
  ASSERT_NE(view, nullptr);
  CQZAbstractList* list = view->GetCurrentList();
  ASSERT_NE(list, nullptr);
  const int before = list->GetCount();
  kova::test::TempDir music;
  ASSERT_TRUE(kova::test::MakeUntaggedAudio(music.file("A - First.wav")));
  const std::string pipe = music.file("M - Stuck.mp3");
  ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
  ASSERT_TRUE(kova::test::MakeUntaggedAudio(music.file("Z - Last.wav")));

  hooks_.QueueFileChoice(true, {wxString::FromUTF8(music.path().c_str())});
  FAddDir(-1, -1, -1);
  const bool imported = kova::test::PumpUntil([&] { return list->GetCount() == before + 2; }, 20000);
  if (!imported) {
    // The worker is stuck in the pipe: a writer lets it go, so the close can end.
    const int writer = open(pipe.c_str(), O_WRONLY | O_NONBLOCK);
    if (writer >= 0) close(writer);
  }
  ASSERT_TRUE(imported) << "the worker got stuck in the named pipe";
  kova::test::PumpUntil([] { return false; }, 300);  // nothing more arrives
  ASSERT_EQ(list->GetCount(), before + 2) << "the pipe is no music file";
  std::vector<std::string> titles;
  for (int i = before; i < list->GetCount(); ++i) {
    titles.push_back(list->GetLineStrings(i)->columns[kColumnTitle].utf8_string());
  }
  EXPECT_EQ(titles, (std::vector<std::string>{"First", "Last"}));
  Close();
  EXPECT_EQ(MainFrame, nullptr);
}

TEST_F(FirstStartScreen, ReloadingTheSkinKeepsThePanelsTheStripsAndTheLists) {
  ASSERT_TRUE(Start());
  kova::test::ScopedPluginTable plugins;
  const std::string through = kova::test::TestFxPath("passthrough");
  plugins.AddVst(through, "Through");
  CEffect* effect = nullptr;
  ASSERT_EQ(MixerChannelDeck[0]->AddExternalEffect(kEffectTypeVST, -1, "Through",
                                                   wxString::FromUTF8(through), -1, 1, 1.0f, 0, 0,
                                                   0, &effect),
            1);
  ASSERT_NE(effect, nullptr);
  ASSERT_NE(effect->paramsGui, nullptr);
  const int dryWet = effect->paramsGui->GetSliderId(127);
  ASSERT_GT(dryWet, 0);
  QZCustomGroup* group = QZBaseWindow::Groups[0];
  QZCustomPanel* deckPage = group->GetPanel(1);
  QZCustomPanel* samplerPage = group->GetPanel(5);
  const wxPoint dryWetAt = QZBaseWindow::Controls[dryWet]->GetPosition();

  for (int load = 0; load < 2; ++load) {
    SCOPED_TRACE(load);
    reloadSkin(0, 0, 0);
    kova::test::Pump(5);
    ASSERT_EQ(group, QZBaseWindow::Groups[0]);
    EXPECT_EQ(group->pageCount, 7);
    EXPECT_EQ(group->GetPanel(1), deckPage);
    EXPECT_EQ(group->GetPanel(5), samplerPage);
    EXPECT_EQ(MixerChannelDeck[0]->GetPanel(), deckPage);
    QZCustomControl* slider = QZBaseWindow::Controls[dryWet];
    ASSERT_NE(slider, nullptr);
    EXPECT_EQ(slider->GetParent(), deckPage);
    EXPECT_EQ(slider->GetPosition(), dryWetAt);
    CQZButton* play = CSamplerGui::Samplers[3]->Button(CSamplerGui::kPlay);
    EXPECT_EQ(play->GetParent(), samplerPage);
    EXPECT_TRUE(play->IsShown());
    EXPECT_EQ(QZBaseWindow::Controls[kQZControlPlaylist]->GetParent(), group->GetPanel(0));
    EXPECT_TRUE(MainFrame->IsShown());
  }
  MixerChannelDeck[0]->RearrangeEffectsGuis();
  Close();
}

}  // namespace
