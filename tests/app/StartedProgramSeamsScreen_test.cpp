// The start-up seam check on the whole program: the application started as `main` starts it,
// with one entry of its own wiring taken out between the wiring and the check, stops and
// names that entry.
#include <gtest/gtest.h>

#include <cstdlib>

#include "AppTestEnvironment.h"
#include "app/MainFunctions.h"
#include "app/SeamCheck.h"
#include "fixtures/ScopedEnv.h"
#include "fixtures/TempDir.h"
#include "fixtures/WxToolkit.h"
#include "gui/QZAppServices.h"
#include "platform/DisplayModes.h"

namespace {

#if defined(KOVA_RT_CHECK) && KOVA_RT_CHECK
TEST(StartedProgramSeamsScreen, AStartWithOneServiceLeftEmptyStopsNamingIt) {
  KOVA_REQUIRE_DISPLAY();
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // The dying child runs this test again from its start and never removes the folders it
  // makes: they go inside this folder, which this process removes.
  kova::test::TempDir childrenFolders;
  kova::test::ScopedEnv childrenTmp("TMPDIR", childrenFolders.path().c_str());
  kova::test::AppTestEnvironment env;
  kova::platform::FakeDisplays display(kova::platform::DisplayMode{1440, 900, 24, 60});
  kova::test::PrepareApplicationStart();
  // Only the started child process takes the entry out and starts; a start that got past the
  // check ends there, so that it fails at once.
  EXPECT_DEATH(
      {
        kova::app::AmendWiringOfNextStart([] { GetAppServices().displayTick = nullptr; });
        RunApplicationStart();
        std::_Exit(0);
      },
      "start-up found the seam entry QZAppServices::displayTick empty");
}
#endif

}  // namespace
