// Start-up's proof that no seam is left empty: the application's own installation fills
// every entry, and a start with one entry empty stops, naming that entry.
#include <gtest/gtest.h>

#include <string>

#include "app/AppSeamCheck.h"
#include "app/SettingsHooks.h"

namespace {

class AppSeamCheck : public testing::Test {
 protected:
  void TearDown() override { ResetSettingsHooks(); }
};

TEST_F(AppSeamCheck, TheApplicationFillsEverySettingsEntry) {
  ResetSettingsHooks();
  EXPECT_STREQ(FirstEmptyAppSeam(), "QZSettingsHooks::scanAllSkins");
  InstallSettingsHooks();
  EXPECT_EQ(FirstEmptyAppSeam(), nullptr);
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
  CheckAppSeamsFilled();  // all filled: the start goes on
  GetSettingsHooks().loadSkin = nullptr;
  EXPECT_DEATH(CheckAppSeamsFilled(), "seam empty: QZSettingsHooks::loadSkin");
}
#endif

}  // namespace
