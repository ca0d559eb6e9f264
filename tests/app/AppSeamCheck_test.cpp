// Start-up's proof that no seam is left empty: the application's own installation fills
// every entry, and a start with one entry empty stops, naming that entry.
#include <gtest/gtest.h>

#include <string>

#include "app/AppSeamCheck.h"
#include "app/SettingsHooks.h"
#include "dsp/QZMixerChannel.h"
#include "gui/QZAppServices.h"

namespace {

class AppSeamCheck : public testing::Test {
 protected:
  void TearDown() override {
    ResetSettingsHooks();
    ResetAppServices();
    EffectPanelHooks = TEffectPanelHooks();
  }
};

TEST_F(AppSeamCheck, TheApplicationFillsEverySettingsEntry) {
  ResetSettingsHooks();
  EXPECT_STREQ(FirstEmptyAppSeam(), "QZSettingsHooks::scanAllSkins");
  InstallSettingsHooks();
  EXPECT_EQ(FirstEmptySettingsHook(), nullptr);
}

TEST_F(AppSeamCheck, TheListActionsOfTheWindowsAndTheEffectPanelsAreCheckedToo) {
  InstallSettingsHooks();
  ResetAppServices();
  EffectPanelHooks = TEffectPanelHooks();
  EXPECT_STREQ(FirstEmptyAppSeam(), "QZAppServices::listPreview");
  GetAppServices().listPreview = [](int, int, int) {};
  EXPECT_STREQ(FirstEmptyAppSeam(), "QZAppServices::listSearchStop");
  QZAppServices& services = GetAppServices();
  for (auto* entry : {&services.listSearchStop, &services.listClear, &services.listAddDialog,
                      &services.deckLoadFromCursor, &services.analyzeSongFromCursor,
                      &services.analyzeAllSongsFromList, &services.editFileInfo}) {
    *entry = [](int, int, int) {};
  }
  EXPECT_STREQ(FirstEmptyAppSeam(), "TEffectPanelHooks::create");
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
    EXPECT_STREQ(FirstEmptyAppSeam(), entry.name);
  }
}

#if defined(KOVA_RT_CHECK)
TEST_F(AppSeamCheck, TheTestBuildStopsAStartWithAnEmptyEntryNamingIt) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  InstallSettingsHooks();
  GetSettingsHooks().loadSkin = nullptr;
  EXPECT_DEATH(CheckAppSeamsFilled(), "seam empty: QZSettingsHooks::loadSkin");
}
#endif

}  // namespace
