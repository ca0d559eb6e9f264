// The start-up check of the seams the application fills: quiet when every entry is there,
// and a stop naming the entry when one is left empty.
#include "app/SeamCheck.h"

#include <gtest/gtest.h>

#include "app/MainFunctions.h"
#include "app/SettingsHooks.h"
#include "controllers/ControllerHooks.h"
#include "fixtures/EnginelessSampler.h"
#include "fixtures/RecordingAppServices.h"
#include "fixtures/RecordingEffectPanels.h"

namespace {

class SeamCheck : public testing::Test {
 protected:
  void SetUp() override {
    previous_ = kova::controllers::SetControllerHooks(nullptr);
    InstallApplicationServices();
  }
  // The application's own services go with the test: a later test of the process builds its
  // windows with the doubles, not with the whole skin's control set.
  void TearDown() override {
    kova::controllers::SetControllerHooks(previous_);
    ResetSettingsHooks();
    kova::test::InstallRecordingAppServices();
    kova::test::InstallPanellessEffectHooks();
    kova::test::InstallEnginelessSamplerServices();
  }
  kova::controllers::ControllerHooks* previous_ = nullptr;
};

TEST_F(SeamCheck, TheApplicationFillsEverySeam) {
  EXPECT_EQ(kova::app::FirstEmptySeamEntry(), nullptr);
  kova::app::CheckSeamsFilled();  // returns
  EXPECT_TRUE(kova::app::kSeamCheckAtStartup) << "the test build checks at start-up";
}

TEST_F(SeamCheck, AnEmptyEntryStopsTheStartNamingIt) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  kova::controllers::SetControllerHooks(nullptr);
  EXPECT_STREQ(kova::app::FirstEmptySeamEntry(), "ControllerHooks.installed");
  EXPECT_DEATH(kova::app::CheckSeamsFilled(),
               "start-up found the seam entry ControllerHooks.installed empty");
}

}  // namespace
