// The start-up check of the seams the application fills: quiet when every entry is there,
// and a stop naming the entry when one is left empty.
#include "app/SeamCheck.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

#include "app/MainFunctions.h"
#include "controllers/ControllerHooks.h"

namespace {

// The application's wiring fills process-wide tables that no test takes back (a skinned
// window made later by another test of this program would take the application's services):
// each check wires the application in a child process of its own.
class SeamCheck : public testing::Test {
 protected:
  void SetUp() override { GTEST_FLAG_SET(death_test_style, "threadsafe"); }
};

TEST_F(SeamCheck, TheApplicationFillsEverySeam) {
  EXPECT_EXIT(
      {
        InstallApplicationServices();
        if (kova::app::FirstEmptySeamEntry() != nullptr) std::_Exit(1);
        kova::app::CheckSeamsFilled();  // returns
        std::_Exit(kova::app::kSeamCheckAtStartup ? 0 : 2);
      },
      testing::ExitedWithCode(0), "")
      << "exit 1: an entry is empty; exit 2: the test build does not check at start-up";
}

TEST_F(SeamCheck, AnEmptyEntryStopsTheStartNamingIt) {
  EXPECT_DEATH(
      {
        InstallApplicationServices();
        kova::controllers::SetControllerHooks(nullptr);
        if (std::strcmp(kova::app::FirstEmptySeamEntry(), "ControllerHooks.installed") != 0) {
          std::_Exit(0);
        }
        kova::app::CheckSeamsFilled();
      },
      "start-up found the seam entry ControllerHooks.installed empty");
}

}  // namespace
