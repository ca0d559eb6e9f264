// Start-up's proof that no seam is left empty: the application's own installation fills
// every entry, and a start with one entry empty stops, naming that entry.
#include <gtest/gtest.h>

#include <string>

#include "app/MainFunctions.h"
#include "app/SeamCheck.h"
#include "app/SettingsHooks.h"
#include "controllers/ControllerHooks.h"
#include "dsp/QZMixerChannel.h"
#include "gui/QZAppServices.h"

namespace {

// The controller seam is installed, so the rows after it are the ones these tests read.
class AppSeamCheck : public testing::Test {
 protected:
  void SetUp() override {
    previous_ = kova::controllers::SetControllerHooks(&GetAppControllerHooks());
  }
  void TearDown() override {
    kova::controllers::SetControllerHooks(previous_);
    ResetSettingsHooks();
    ResetAppServices();
    EffectPanelHooks = TEffectPanelHooks();
  }
  kova::controllers::ControllerHooks* previous_ = nullptr;
};

TEST_F(AppSeamCheck, TheApplicationFillsEverySettingsEntry) {
  ResetSettingsHooks();
  EXPECT_STREQ(kova::app::FirstEmptySeamEntry(), "QZSettingsHooks::scanAllSkins");
  InstallSettingsHooks();
  EXPECT_EQ(FirstEmptySettingsHook(), nullptr);
}

TEST_F(AppSeamCheck, TheListActionsOfTheWindowsAndTheEffectPanelsAreCheckedToo) {
  InstallSettingsHooks();
  ResetAppServices();
  EffectPanelHooks = TEffectPanelHooks();
  EXPECT_STREQ(kova::app::FirstEmptySeamEntry(), "QZAppServices::listPreview");
  GetAppServices().listPreview = [](int, int, int) {};
  EXPECT_STREQ(kova::app::FirstEmptySeamEntry(), "QZAppServices::listSearchStop");
  QZAppServices& services = GetAppServices();
  for (auto* entry : {&services.listSearchStop, &services.listClear, &services.listAddDialog,
                      &services.deckLoadFromCursor, &services.analyzeSongFromCursor,
                      &services.analyzeAllSongsFromList, &services.editFileInfo}) {
    *entry = [](int, int, int) {};
  }
  EXPECT_STREQ(kova::app::FirstEmptySeamEntry(), "TEffectPanelHooks::create");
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
    InstallSettingsHooks();
    entry.empty(GetSettingsHooks());
    EXPECT_STREQ(kova::app::FirstEmptySeamEntry(), entry.name);
  }
}

#if defined(KOVA_RT_CHECK)
TEST_F(AppSeamCheck, TheTestBuildStopsAStartWithAnEmptyEntryNamingIt) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  InstallSettingsHooks();
  GetSettingsHooks().loadSkin = nullptr;
  EXPECT_DEATH(kova::app::CheckSeamsFilled(),
               "start-up found the seam entry QZSettingsHooks::loadSkin empty");
}
#endif

}  // namespace
