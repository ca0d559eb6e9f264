// A notice of a store kept aside that a signal kept from the DJ (the start was still under way
// when the session ended) is told by the next start, once: the real program as a child keeps
// the damaged chain aside and is closed by the signal; the program started twice more on the
// same home tells the notice at the first of these starts only. The same holds when the
// program is killed (kill -9, a crash, the power gone) while the notice's box shows.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "app/MainFunctions.h"
#include "common/QZLanguages.h"
#include "fixtures/ChildProgramFixture.h"
#include "fixtures/ChildProgramRig.h"
#include "fixtures/ChildProgramSteps.h"
#include "fixtures/InstallationRig.h"
#include "fixtures/ScriptedUiHooks.h"
#include "fixtures/TempDir.h"
#include "fixtures/WxToolkit.h"
#include "platform/DisplayModes.h"

namespace {

namespace fs = std::filesystem;
using kova::test::ChildProgramRig;
using kova::test::PollUntil;
using kova::test::ReadFileBytes;

class UntoldStoreNoticesScreen : public kova::test::ChildProgramFixture {
 protected:
  // A start of the program in the test process on env_'s home and its close; answers the
  // store notices it told (its messages under the notices' title).
  std::vector<wxString> StoreNoticesOfAStartAndAClose() {
    kova::platform::FakeDisplays display(kova::platform::DisplayMode{1440, 900, 24, 60});
    kova::test::ScriptedUiHooks hooks;
    std::vector<wxString> told;
    EXPECT_TRUE(kova::test::StartProgramUntilItsWindowShows());
    const wxString title = GetTextByName("txt_store_notice_title");
    EXPECT_FALSE(title.empty());
    for (const auto& call : hooks.MessageBoxCalls()) {
      if (call.caption == title) told.push_back(call.message);
    }
    kova::test::CloseStartedApplication(hooks);
    return told;
  }

  // The user's installation and home, which every start here uses.
  kova::test::InstallationRig env_;
};

TEST_F(UntoldStoreNoticesScreen, ANoticeASignalKeptFromTheDjIsToldByTheNextStartOnce) {
  const std::string chain = env_.dataFile("Settings/fx_decka.tfx");
  const std::string aside = chain + ".damaged-1";
  fs::create_directories(fs::path(chain).parent_path());
  { std::ofstream(chain) << "<effects version=\"100\"><effect name=\"3 Band EQ\""; }

  // The session ends while the start is under way: it stops at its notice that there is no
  // sound device, before it reads the chains.
  ChildProgramRig& program = StartTheProgram(env_.home());
  ASSERT_TRUE(program.started());
  ASSERT_NO_FATAL_FAILURE(kova::test::EndBySignalOnceTaken(program));
  ASSERT_TRUE(fs::is_regular_file(aside)) << "the start kept the chain aside\n" << program.Log();

  const std::vector<wxString> second = StoreNoticesOfAStartAndAClose();
  ASSERT_EQ(second.size(), 1u) << "the next start tells it";
  EXPECT_NE(second[0].find(wxString::FromUTF8(chain.c_str())), wxNOT_FOUND) << second[0];
  EXPECT_NE(second[0].find(wxString::FromUTF8(aside.c_str())), wxNOT_FOUND) << second[0];
  EXPECT_TRUE(second[0].StartsWith(GetTextByName("txt_store_kept_aside"))) << second[0];

  EXPECT_TRUE(StoreNoticesOfAStartAndAClose().empty()) << "told once";
  EXPECT_EQ(ReadFileBytes(aside), "<effects version=\"100\"><effect name=\"3 Band EQ\"");
  EXPECT_FALSE(fs::exists(chain + ".damaged-2"));
}

TEST_F(UntoldStoreNoticesScreen, ANoticeWhoseBoxAKillEndedIsToldByTheNextStartOnce) {
  LoadLanguage(wxString::FromUTF8(kova::test::InstallationRig::EnglishLanguageFile().c_str()));
  const std::string damagedTitle = GetTextByName("txt_store_notice_title").utf8_string();
  ASSERT_FALSE(damagedTitle.empty());
  const std::string settings = env_.dataFile("Settings/preferences.xml");
  const std::string aside = settings + ".damaged-1";
  const std::string cut = "<preferences version=\"100\">\n<pref name=\"Skin\" val";
  ASSERT_NO_FATAL_FAILURE(kova::test::WriteFileBytes(settings, cut));

  // With the "Null output" device no notice of a missing sound device comes first: the first
  // box of the start is the one that tells the settings were kept aside.
  kova::test::Screen screen;
  ASSERT_TRUE(screen.ok());
  ChildProgramRig& program = StartTheProgram(env_.home(), kova::test::Audio::kNullOutput);
  ASSERT_TRUE(program.started());
  std::vector<kova::test::ShownDialog> shown;
  ASSERT_TRUE(PollUntil([&] {
    if (program.Ended()) return true;
    shown = screen.DialogsOf(program.pid());
    return !shown.empty();
  })) << screen.Describe();
  ASSERT_FALSE(program.Ended()) << program.Log();
  ASSERT_EQ(shown.front().title, damagedTitle) << screen.Describe();
  program.Signal(SIGKILL);
  int status = 0;
  ASSERT_TRUE(program.WaitForEnd(&status));
  ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << program.Log();
  ASSERT_EQ(ReadFileBytes(aside), cut) << "the start kept the settings aside";

  const std::vector<wxString> second = StoreNoticesOfAStartAndAClose();
  ASSERT_EQ(second.size(), 1u) << "the next start tells it";
  EXPECT_TRUE(second[0].StartsWith(GetTextByName("txt_store_kept_aside"))) << second[0];
  EXPECT_NE(second[0].find(wxString::FromUTF8(settings.c_str())), wxNOT_FOUND) << second[0];
  EXPECT_NE(second[0].find(wxString::FromUTF8(aside.c_str())), wxNOT_FOUND) << second[0];

  EXPECT_TRUE(StoreNoticesOfAStartAndAClose().empty()) << "told once";
  EXPECT_EQ(ReadFileBytes(aside), cut);
  EXPECT_FALSE(fs::exists(settings + ".damaged-2"));
}

}  // namespace
