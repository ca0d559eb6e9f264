// The start-up check of the seams the application fills: quiet when every entry is there,
// and a stop naming the entry when one is left empty.
#include "app/SeamCheck.h"

#include <gtest/gtest.h>

#include "app/MainFunctions.h"
#include "controllers/ControllerHooks.h"
#include "gui/QZAppServices.h"

namespace {

class SeamCheck : public testing::Test {
 protected:
  void SetUp() override {
    previous_ = kova::controllers::SetControllerHooks(nullptr);
    previousServices_ = GetAppServices();
    InstallApplicationServices();
  }
  // The services a later test's window is made with are those it finds, not the program's.
  void TearDown() override {
    GetAppServices() = previousServices_;
    kova::controllers::SetControllerHooks(previous_);
  }
  kova::controllers::ControllerHooks* previous_ = nullptr;
  QZAppServices previousServices_;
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
