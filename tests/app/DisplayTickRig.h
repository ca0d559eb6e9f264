#pragma once
// The started application (default skin, test audio device) with its display timer stopped,
// so that a test runs every display pass itself and knows the tick number of each. Decks A
// and B can be swapped for decks whose disk step the test runs, and tone files written.
#include <gtest/gtest.h>
#include <unistd.h>
#include <wx/string.h>

#include <memory>
#include <string>
#include <vector>

#include "AppTestEnvironment.h"
#include "StartedProgramFixture.h"
#include "app/MainFunctions.h"
#include "app/QZHandlers.h"
#include "app/QZSkins.h"
#include "common/QZActions.h"
#include "common/QZLanguages.h"
#include "common/QZMultiTasking.h"
#include "dsp/QZMixerChannel.h"
#include "dsp/QZSoundCore.h"
#include "dsp/QZTrackLine.h"
#include "fixtures/ScriptedUiHooks.h"
#include "fixtures/Signals.h"
#include "fixtures/SkinnedWindows.h"
#include "fixtures/TempDir.h"
#include "fixtures/WxToolkit.h"
#include "gui/QZButton.h"
#include "gui/QZGuiCore.h"
#include "gui/QZSlider.h"
#include "gui/QZSoundDisplay.h"
#include "gui/QZStaticText.h"
#include "platform/AudioDevicesTest.h"
#include "platform/DisplayModes.h"
#include "platform/UiHooks.h"

namespace kova::test {

class DisplayTickRig : public StartedProgramFixture {
 protected:
  void SetUpTheProgram() override {
    devices_ = kova::test::PrepareApplicationStart();
    ASSERT_TRUE(RunApplicationStart());
    ASSERT_NE(MainFrame, nullptr);
    // The test runs every pass itself: no timer posts passes in between, and the analysis
    // timer does not clear or raise the background message between a pass and its check.
    delete afisThread;
    afisThread = nullptr;
    delete analyzeThread;
    analyzeThread = nullptr;
    Pump(20);
    ResetDisplayTick();
  }

  void TearDown() override {
    for (int entry : placedDisplays_) {
      if (QZCustomControl* control = QZBaseWindow::Controls[entry]) control->Destroy();
      QZBaseWindow::Controls[entry] = nullptr;
    }
    placedDisplays_.clear();
    for (int d = 0; d < 2; ++d) {
      if (!ownDeck_[d]) continue;
      WithScratchTimerPaused([&] { decks[d] = savedDeck_[d]; });
      // The channel takes its own deck back in the next period, before this one goes.
      if (MixerChannelDeck[d]) MixerChannelDeck[d]->ChangeSource(savedDeck_[d]);
      devices_->Pump(1);
      ownDeck_[d].reset();
    }
    StartedProgramFixture::TearDown();
    ResetDisplayTick();
  }

  // One display pass; answers the tick number it ran with.
  int Pass() {
    UpdatingGUICallback(MainFrame);
    return internal_afis_counter;
  }
  // Passes until the next one runs with tick number `tick`, which is then run.
  void PassThroughTick(int tick) {
    while (Pass() != tick) {
    }
  }

  template <typename T>
  static T* Control(const char* action, int deck) {
    const int entry = GetActionControlIndex(GetActionIndex(action), deck);
    return dynamic_cast<T*>(QZBaseWindow::Controls[entry]);
  }
  static wxString Text(const char* action, int deck) {
    CQZStaticText* text = Control<CQZStaticText>(action, deck);
    return text ? text->GetCaption() : wxString("<none>");
  }
  static void SetText(const char* action, int deck, const wxString& text) {
    if (CQZStaticText* label = Control<CQZStaticText>(action, deck)) label->SetCaption(text);
  }
  // The deck's waveform display "sd_deck"; one is made for the test when the control set
  // has none.
  CQZSoundDisplay* SoundDisplay(int deck) {
    const int entry = GetActionControlIndex(GetActionIndex("sd_deck"), deck);
    if (!QZBaseWindow::Controls[entry]) {
      QZBaseWindow::Controls[entry] = new CQZSoundDisplay(MainFrame, GetActionIndex("sd_deck"), deck);
      placedDisplays_.push_back(entry);
    }
    return dynamic_cast<CQZSoundDisplay*>(QZBaseWindow::Controls[entry]);
  }
  static CQZSlider* Crossfader() { return Control<CQZSlider>("crossfader", -1); }
  // A left click on a placed control, as the mouse gives it.
  static void Click(const char* action, int deck) {
    QZCustomControl* control = Control<QZCustomControl>(action, deck);
    ASSERT_NE(control, nullptr) << action;
    control->EmulateAction(kQZInputPress, 0, 3, 3, 1, -1, 0, -1, -1, -1, L' ', deck);
    control->EmulateAction(kQZInputRelease, 0, 3, 3, 1, -1, 0, -1, -1, -1, L' ', deck);
  }

  // Deck d becomes a deck whose disk step the test runs, also in its mixer channel (the
  // engine's deck comes back at the end of the test).
  CSoundSource& SwapInDeck(int d) {
    savedDeck_[d] = decks[d];
    ownDeck_[d] = std::make_unique<CSoundSource>(d, theAppDataDir,
                                                 CSoundSource::DiskStepping::kOwnerCalls);
    WithScratchTimerPaused([&] { decks[d] = ownDeck_[d].get(); });
    if (MixerChannelDeck[d]) MixerChannelDeck[d]->ChangeSource(ownDeck_[d].get());
    return *ownDeck_[d];
  }
  // The started program's scratch timer thread reads decks[] every 25 ms: it is stopped
  // while the test replaces a deck and started again as the program starts it.
  template <typename Swap>
  static void WithScratchTimerPaused(Swap swap) {
    const bool running = scratchThread != nullptr;
    delete scratchThread;
    scratchThread = nullptr;
    swap();
    if (running) scratchThread = new CQZTimerThread(scratch_thread_function, nullptr, 4, 25);
  }
  static void RunDiskStep(CSoundSource& deck) {
    while (!deck.DiskThreadStep()) usleep(500);
  }
  // A stereo sine file of the given length in the test's folder.
  std::string WriteTone(const std::string& name, double seconds, double frequency) {
    const std::string path = tmp_.file(name);
    EXPECT_TRUE(WriteWav(path, MakeSine(frequency, seconds, 0.5)));
    return path;
  }
  // Posts the load with an artist and a title and runs the disk step that opens it.
  static void Load(CSoundSource& deck, const std::string& path, const char* artist,
                   const char* title) {
    TQZListElement line;
    line.columns[kColumnArtist] = artist;
    line.columns[kColumnTitle] = title;
    line.columns[kColumnFileName] = wxString::FromUTF8(path.c_str());
    ASSERT_EQ(deck.OpenFileName(wxString::FromUTF8(path.c_str()), 0, &line, 0), 1);
  }
  // How many message boxes showed the text of textId.
  int MessagesSaying(const char* textId) const {
    int count = 0;
    for (const auto& call : hooks_.MessageBoxCalls())
      count += call.message == GetTextByName(textId);
    return count;
  }
  static void SetSetting(const char* name, int value) {
    ASSERT_NE(preferences, nullptr);
    preferences->setValue(name, value, 0, 0);
  }

  kova::platform::TestAudioDevices* devices_ = nullptr;
  TempDir tmp_;
  std::unique_ptr<CSoundSource> ownDeck_[2];
  CSoundSource* savedDeck_[2] = {nullptr, nullptr};
  std::vector<int> placedDisplays_;
};

}  // namespace kova::test
