// A close asked for by a signal when a store cannot be saved (a full disk, a folder where its
// new file goes): the close answers its own messages as it ends other dialogs, writes every
// other store and ends. The real program runs as a child on a fresh home folder.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <string>

#include "fixtures/ChildProgramFixture.h"
#include "fixtures/ChildProgramRig.h"
#include "fixtures/ChildProgramSteps.h"
#include "fixtures/EarlierRunChildProgramFixture.h"
#include "fixtures/InstallationRig.h"
#include "fixtures/Signals.h"

// Last: the X headers' macros would clash with names above.
#include <X11/keysym.h>

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using kova::test::ChildProgramRig;
using kova::test::PollUntil;
using kova::test::SignalCase;

// The stores of a fresh start's close, the library's file aside.
const char* const kOtherStores[] = {"Settings/preferences.xml",    "Settings/shortcuts_kb.xml",
                                    "Settings/shortcuts_midi.xml", "Settings/fx_scanned.xml",
                                    "Settings/fx_master.tfx",      "Settings/fx_decka.tfx",
                                    "Settings/sampler.xml",        "Database/lists.twx"};

// The store's new file cannot be made: the store is a link into a folder that is gone (a
// synced disk that is not plugged in), so the write fails as on a full disk, whoever runs
// the test.
void MakeUnsavable(const std::string& dataFolder, const std::string& store) {
  fs::create_directories(fs::path(dataFolder + store).parent_path());
  fs::remove(dataFolder + store);
  fs::create_symlink(dataFolder + "gone/" + fs::path(store).filename().string(),
                     dataFolder + store);
}

// The store the program read can no longer be replaced: a folder (not empty, so nothing
// removes it) has taken its place, and the rename of its new version over it fails.
void PutAFolderInThePlaceOf(const std::string& dataFolder, const std::string& store) {
  fs::remove(dataFolder + store);
  fs::create_directories(dataFolder + store + "/in the way");
}

// The program ended by itself, with status 0, and wrote every store but the unsavable ones.
void ExpectEndedWithTheOtherStores(
    ChildProgramRig& program, std::initializer_list<const char*> unsavable,
    ChildProgramRig::CloseTime time = ChildProgramRig::CloseTime::kBoundFromTheSignal) {
  ASSERT_NO_FATAL_FAILURE(kova::test::ExpectEndedByItsOwnClose(program, time));
  for (const char* name : kOtherStores) {
    if (std::find_if(unsavable.begin(), unsavable.end(), [name](const char* other) {
          return std::string(name) == other;
        }) != unsavable.end()) {
      continue;
    }
    EXPECT_TRUE(fs::exists(program.dataFile(name))) << name << "\n" << program.Log();
  }
  for (const char* name : unsavable) {
    EXPECT_FALSE(fs::is_regular_file(program.dataFile(name)))
        << name << ": what stands in its place is left as it is";
  }
  // Nobody could answer the message; the log keeps it.
  EXPECT_NE(program.Log().find("could not be saved"), std::string::npos) << program.Log();
}

class UnsavableLibrarySignalCloseScreen : public kova::test::ChildProgramFixture,
                                          public testing::WithParamInterface<SignalCase> {};

TEST_P(UnsavableLibrarySignalCloseScreen, TheCloseWritesEveryOtherStoreAndEnds) {
  MakeUnsavable(dir_.file("home/Documents/KOVA-SOR/"), "Database/Database.twl");
  ASSERT_NO_FATAL_FAILURE(StartAndSignalDuringStartUp(GetParam()));
  ExpectEndedWithTheOtherStores(*program_, {"Database/Database.twl"},
                                ChildProgramRig::CloseTime::kAfterStartUp);
}

INSTANTIATE_TEST_SUITE_P(Signals, UnsavableLibrarySignalCloseScreen,
                         testing::Values(SignalCase{"Term", SIGTERM, false},
                                         SignalCase{"InterruptAgainWhileClosing", SIGINT, true}),
                         [](const testing::TestParamInfo<SignalCase>& info) {
                           return info.param.name;
                         });

// The user closes the window; the close tells that the library could not be saved, and while
// that message shows the session ends (a signal). The settings, which cannot be saved either,
// do not hold the close up with a message of their own.
class UnsavableStoresWindowCloseScreen : public kova::test::EarlierRunChildProgramFixture {};

TEST_F(UnsavableStoresWindowCloseScreen,
       ASignalDuringTheCloseMessagesEndsTheCloseWithTheOtherStores) {
  ASSERT_NO_FATAL_FAILURE(RunEarlierWithATrack());
  const std::string data = env_.dataFile("");
  kova::test::Screen screen;
  ASSERT_TRUE(screen.ok());
  // The close button asks whether to exit; Return says yes.
  kova::test::ShownDialog question;
  ASSERT_NO_FATAL_FAILURE(StartAndAskToClose(screen, question));
  ChildProgramRig& program = *program_;
  // The start has read every store by now (the question comes from the running program).
  PutAFolderInThePlaceOf(data, "Database/Database.twl");
  PutAFolderInThePlaceOf(data, "Settings/preferences.xml");
  screen.Key(XK_Return, question.window, question.where.GetPosition() + wxPoint(5, 5));
  // Then the close says the library could not be saved.
  wxRect where;
  kova::test::XWindow message = 0;
  ASSERT_TRUE(PollUntil([&] {
    return program.Ended() ||
           (screen.FirstDialogOf(program.pid(), &where, &message) && message != question.window);
  })) << screen.Describe();
  ASSERT_FALSE(program.Ended()) << program.Log();

  program.Signal(SIGTERM);
  ExpectEndedWithTheOtherStores(program, {"Database/Database.twl", "Settings/preferences.xml"});
}

}  // namespace
