// Start-up's proof that no seam is left empty: the application's own installation fills
// every entry, and a start with one entry empty stops, naming that entry.
#include <gtest/gtest.h>

#include <string>

#include "app/MainFunctions.h"
#include "app/SeamCheck.h"
#include "app/SettingsHooks.h"
#include "controllers/ControllerHooks.h"
#include "dsp/QZMixerChannel.h"
#include "dsp/CEffectEditorDialog.h"
#include "fixtures/EnginelessSampler.h"
#include "fixtures/RecordingAppServices.h"
#include "fixtures/RecordingEffectPanels.h"
#include "gui/CEffectParamsGui.h"
#include "gui/QZAppServices.h"
#include "gui/QZSamplerGui.h"

namespace {

// The controller seam is installed, so the rows after it are the ones these tests read.
class AppSeamCheck : public testing::Test {
 protected:
  // Keeps the hooks it replaces, so that TearDown can hand them back.
  void SetUp() override {
    previous_ = kova::controllers::SetControllerHooks(&GetAppControllerHooks());
  }
  void TearDown() override {
    kova::controllers::SetControllerHooks(previous_);
    ResetSettingsHooks();
    kova::test::InstallRecordingAppServices();
    kova::test::InstallPanellessEffectHooks();
    kova::test::InstallEnginelessSamplerServices();
  }
  kova::controllers::ControllerHooks* previous_ = nullptr;
};

TEST_F(AppSeamCheck, TheApplicationFillsEverySettingsEntry) {
  ResetSettingsHooks();
  // The check reports the first empty entry in a fixed order, and an emptied settings table is
  // named by its first entry.
  EXPECT_STREQ(kova::app::FirstEmptySeamEntry(), "QZSettingsHooks::scanAllSkins");
  InstallSettingsHooks();
  // Null is the answer for a table with no empty entry.
  EXPECT_EQ(FirstEmptySettingsHook(), nullptr);
}

TEST_F(AppSeamCheck, TheApplicationFillsEveryServiceOfTheWindowsAndEachEmptyOneIsNamed) {
  InstallSettingsHooks();
  // Two later seams are emptied together. The services are named first, and once they are filled
  // the effect panels are named, which shows both the order and that no service was left out.
  EffectPanelHooks = TEffectPanelHooks();
  GetAppServices() = QZAppServices();
  EXPECT_STREQ(kova::app::FirstEmptySeamEntry(), "QZAppServices::getApplicationMainWindow");
  InstallAppServices();
  EXPECT_STREQ(kova::app::FirstEmptySeamEntry(), "TEffectPanelHooks::create")
      << "every service is filled; the next seam is the effect panels'";

// Builds the expected name and the code that empties the member from one token, so the two cannot
// drift apart. The lambda captures nothing and therefore converts to the plain function pointer in
// the table.
#define KOVA_ENTRY(entry) \
  {"QZAppServices::" #entry, [](QZAppServices& s) { s.entry = nullptr; }}
  const struct {
    const char* name;
    void (*empty)(QZAppServices&);
  } entries[] = {
      KOVA_ENTRY(getApplicationMainWindow), KOVA_ENTRY(initializeAppControls),
      KOVA_ENTRY(guiIdle), KOVA_ENTRY(about), KOVA_ENTRY(preferences), KOVA_ENTRY(help),
      KOVA_ENTRY(displayTick), KOVA_ENTRY(menuSelected), KOVA_ENTRY(learningModeActivated),
      KOVA_ENTRY(checkIfNoteShouldBeInToggledMode), KOVA_ENTRY(setKbCurrentIndex),
      KOVA_ENTRY(midiProcessRequest), KOVA_ENTRY(getDeckAudioSource),
      KOVA_ENTRY(showEnableVideoButtons), KOVA_ENTRY(setVideoMixingWindowEnabled),
      KOVA_ENTRY(listPreview), KOVA_ENTRY(listSearchStop), KOVA_ENTRY(listClear),
      KOVA_ENTRY(listAddDialog), KOVA_ENTRY(deckLoadFromCursor),
      KOVA_ENTRY(analyzeSongFromCursor), KOVA_ENTRY(analyzeAllSongsFromList),
      KOVA_ENTRY(editFileInfo),
  };
#undef KOVA_ENTRY
  for (const auto& entry : entries) {
    // Refills the table in each round; otherwise the entry emptied in the round before would still
    // be empty and could be named instead. The effect panels stay empty throughout, which does not
    // matter because the services are checked before them.
    InstallAppServices();
    entry.empty(GetAppServices());
    EXPECT_STREQ(kova::app::FirstEmptySeamEntry(), entry.name);
  }
}

TEST_F(AppSeamCheck, EachEmptiedEntryIsNamed) {
  const struct {
    const char* name;
    void (*empty)(QZSettingsHooks&);
  } entries[] = {
      {"QZSettingsHooks::scanAllSkins", [](QZSettingsHooks& h) { h.scanAllSkins = nullptr; }},
      {"QZSettingsHooks::getDefaultSkin", [](QZSettingsHooks& h) { h.getDefaultSkin = nullptr; }},
      {"QZSettingsHooks::loadSkin", [](QZSettingsHooks& h) { h.loadSkin = nullptr; }},
      {"QZSettingsHooks::setKeyLock", [](QZSettingsHooks& h) { h.setKeyLock = nullptr; }},
      {"QZSettingsHooks::autoMixNext", [](QZSettingsHooks& h) { h.autoMixNext = nullptr; }},
  };
  for (const auto& entry : entries) {
    // Undoes the round before, so exactly one settings entry is empty when the check runs. The
    // settings come before the other seams used here, so their state does not change the answer.
    InstallSettingsHooks();
    entry.empty(GetSettingsHooks());
    EXPECT_STREQ(kova::app::FirstEmptySeamEntry(), entry.name);
  }
}

TEST_F(AppSeamCheck, TheEnginesHooksIntoTheInterfaceAreFilledAndEachEmptyOneIsNamed) {
  // Empties these hooks by hand, so finding them filled later is the work of the install call and
  // not a leftover.
  EffectEditorButtonSwitch = nullptr;
  EffectEditorFloat = nullptr;
  SamplerPanelServices() = QZSamplerPanelServices();
  InstallApplicationServices();
  // The panel hooks are compared with the exact functions, the two editor hooks only with null.
  EXPECT_EQ(EffectPanelHooks.create, &CreateEffectPanel);
  EXPECT_EQ(EffectPanelHooks.destroy, &DestroyEffectPanel);
  EXPECT_EQ(EffectPanelHooks.arrange, &ArrangeEffectPanel);
  EXPECT_EQ(EffectPanelHooks.createWaiting, &CreateWaitingEntryPanel);
  EXPECT_EQ(EffectPanelHooks.scroll, &ShowEffectPageScroll);
  EXPECT_NE(EffectEditorButtonSwitch, nullptr);
  EXPECT_NE(EffectEditorFloat, nullptr);
  // Null means that each seam is filled, the controller hooks from SetUp included. The rounds
  // below depend on this starting point.
  EXPECT_EQ(kova::app::FirstEmptySeamEntry(), nullptr);
  const struct {
    const char* name;
    // Takes no argument, unlike the tables above, because these hooks live in several separate
    // globals.
    void (*empty)();
  } hooks[] = {
      {"TEffectPanelHooks::create", [] { EffectPanelHooks.create = nullptr; }},
      {"TEffectPanelHooks::destroy", [] { EffectPanelHooks.destroy = nullptr; }},
      {"TEffectPanelHooks::arrange", [] { EffectPanelHooks.arrange = nullptr; }},
      {"TEffectPanelHooks::createWaiting", [] { EffectPanelHooks.createWaiting = nullptr; }},
      {"TEffectPanelHooks::scroll", [] { EffectPanelHooks.scroll = nullptr; }},
      {"EffectEditorButtonSwitch", [] { EffectEditorButtonSwitch = nullptr; }},
      {"EffectEditorFloat", [] { EffectEditorFloat = nullptr; }},
      {"QZSamplerPanelServices::player", [] { SamplerPanelServices().player = nullptr; }},
      {"QZSamplerPanelServices::mixer", [] { SamplerPanelServices().mixer = nullptr; }},
      {"QZSamplerPanelServices::samplesFolder",
       [] { SamplerPanelServices().samplesFolder = nullptr; }},
      {"QZSamplerPanelServices::slotCleared", [] { SamplerPanelServices().slotCleared = nullptr; }},
  };
  for (const auto& hook : hooks) {
    // Fills all of these hooks again, so that the one emptied next is the only gap.
    InstallApplicationServices();
    hook.empty();
    EXPECT_STREQ(kova::app::FirstEmptySeamEntry(), hook.name);
  }
}

#if defined(KOVA_RT_CHECK)
TEST_F(AppSeamCheck, TheTestBuildStopsAStartWithAnEmptyEntryNamingIt) {
  // In this style the death test starts the program anew and runs this test again in the child
  // process, so the child does not inherit the threads' state from a plain fork.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  InstallSettingsHooks();
  GetSettingsHooks().loadSkin = nullptr;
  // The pattern is searched for in the child's error output, so the message has to name the entry
  // as well as end the process.
  EXPECT_DEATH(kova::app::CheckSeamsFilled(),
               "start-up found the seam entry QZSettingsHooks::loadSkin empty");
}
#endif

}  // namespace
