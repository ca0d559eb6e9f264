// The start-up seam check on the whole program: the application started as `main` starts it,
// with one entry of its own wiring taken out between the wiring and the check, stops and
// names that entry.
#include <gtest/gtest.h>

#include <cstdlib>

#include "app/MainFunctions.h"
#include "app/SeamCheck.h"
#include "fixtures/InstallationRig.h"
#include "fixtures/ScopedEnv.h"
#include "fixtures/StartedProgramFixture.h"
#include "fixtures/TempDir.h"
#include "gui/QZAppServices.h"

namespace {

#if defined(KOVA_RT_CHECK) && KOVA_RT_CHECK
// The dying child runs the test again from its start, the fixture's environment included, and
// never removes the folders it makes: they go inside this folder, which this process removes.
// A base made before the fixture, so that its environment goes in here too.
class FoldersOfDyingChildren {
 protected:
  kova::test::TempDir childrenFolders_;
  kova::test::ScopedEnv childrenTmp_{"TMPDIR", childrenFolders_.path().c_str()};
};

class StartedProgramSeamsScreen : protected FoldersOfDyingChildren,
                                  public kova::test::StartedProgramFixture {};

TEST_F(StartedProgramSeamsScreen, AStartWithOneServiceLeftEmptyStopsNamingIt) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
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
