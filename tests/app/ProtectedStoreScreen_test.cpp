// A store the DJ made read-only (its mode lets nobody write it) is left as it is by the close,
// the same file with the same bytes, and the close names it among the stores it did not save:
// in the started program closed with its own close button through the display server, and in
// the real program as a child closed by a signal. A store its owner closed to the user (mode
// 000 or 200) is no damaged file: it is neither kept aside nor replaced, the run goes on
// without it, and the close names it. The close's boxes that name stores carry the program's
// title, as its other boxes do.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "app/MainFunctions.h"
#include "common/QZLanguages.h"
#include "fixtures/ChildProgramFixture.h"
#include "fixtures/ChildProgramRig.h"
#include "fixtures/ChildProgramSteps.h"
#include "fixtures/EarlierRunChildProgramFixture.h"
#include "fixtures/InstallationRig.h"
#include "fixtures/Signals.h"
#include "fixtures/SkinnedWindows.h"
#include "fixtures/StartedProgramFixture.h"
#include "fixtures/StartedProgramSteps.h"
#include "fixtures/TempDir.h"
#include "dsp/QZSamplerPlayer.h"
#include "gui/QZCustomControl.h"
#include "gui/QZGuiCore.h"

// Last: the X headers' macros would clash with names above.
#include <X11/keysym.h>

namespace {

namespace fs = std::filesystem;
using kova::test::ChildProgramRig;
using kova::test::FileNow;
using kova::test::LookAtFile;
using kova::test::PollUntil;
using kova::test::ReadFileBytes;
using kova::test::WriteFileBytes;

// The add dialog's "cancel" of a first start.
constexpr int kAddDialogCancel = 5101;

// The DJ's keyboard shortcuts with a line of their own (K plays deck A), protected.
constexpr char kProtectedShortcuts[] =
    "<?xml version=\"1.0\" encoding=\"UTF-8\" ?>\n<settings version=\"101\">\n"
    "<shortcut_kb action=\"deck_play_pause\" deck=\"0\" keys=\"1\">\n"
    "\t<key code=\"75\" shift=\"0\" ch=\"107\" />\n</shortcut_kb>\n</settings>\n";

// Writes the protected shortcuts at path; answers the file as the DJ left it.
FileNow ProtectShortcutsAt(const std::string& path) {
  fs::create_directories(fs::path(path).parent_path());
  std::ofstream(path) << kProtectedShortcuts;
  chmod(path.c_str(), 0444);
  return LookAtFile(path);
}

std::string Normal(const std::string& path) {
  return fs::path(path).lexically_normal().string();
}

// The paths a message names, one a line after its heading.
std::vector<std::string> NamedPaths(const wxString& message) {
  std::vector<std::string> paths;
  const std::string text = message.utf8_string();
  for (size_t at = text.find('\n'); at != std::string::npos;) {
    const size_t next = text.find('\n', at + 1);
    paths.push_back(Normal(text.substr(at + 1, next == std::string::npos ? next : next - at - 1)));
    at = next;
  }
  return paths;
}

// The heading of the close's message that names the stores it did not save.
wxString NotSavedHeading() {
  LoadLanguage(wxString::FromUTF8(kova::test::InstallationRig::EnglishLanguageFile().c_str()));
  return GetTextByName("txt_stores_not_saved");
}

class ProtectedStoreWindowCloseScreen : public kova::test::StartedProgramFixture {};

TEST_F(ProtectedStoreWindowCloseScreen, TheCloseLeavesTheFileAsItIsAndNamesIt) {
  const std::string shortcuts = env_.dataFile("Settings/shortcuts_kb.xml");
  const FileNow protectedFile = ProtectShortcutsAt(shortcuts);
  ASSERT_EQ(protectedFile.mode, 0444u);
  hooks_.QueueDialogAction([](wxDialog*) { return kAddDialogCancel; });
  ASSERT_TRUE(StartTheProgram());
  kova::test::WaitUntilTheMainWindowStaysPut();

  // The close button, and yes to the exit question.
  const size_t before = hooks_.MessageBoxCalls().size();
  ASSERT_TRUE(kova::test::CloseWithTheCloseButton(hooks_));

  EXPECT_EQ(LookAtFile(shortcuts), protectedFile) << "the same file, as the DJ left it";
  const wxString heading = GetTextByName("txt_stores_not_saved");
  ASSERT_FALSE(heading.empty());
  std::vector<wxString> naming;
  const auto calls = hooks_.MessageBoxCalls();
  for (size_t i = before; i < calls.size(); ++i) {
    if (calls[i].message.StartsWith(heading)) naming.push_back(calls[i].message);
  }
  ASSERT_EQ(naming.size(), 1u) << "one message names the stores not saved";
  EXPECT_EQ(NamedPaths(naming.front()), std::vector<std::string>{Normal(shortcuts)})
      << naming.front();
  // Every other store was written.
  EXPECT_TRUE(fs::is_regular_file(env_.dataFile("Settings/shortcuts_midi.xml")));
  EXPECT_TRUE(fs::is_regular_file(env_.dataFile("Settings/preferences.xml")));
}

class ProtectedStoreSignalCloseScreen : public kova::test::ChildProgramFixture {};

TEST_F(ProtectedStoreSignalCloseScreen, TheCloseLeavesTheFileAsItIsAndLogsItsName) {
  const std::string shortcuts = dir_.file("home/Documents/KOVA-SOR/Settings/shortcuts_kb.xml");
  const FileNow protectedFile = ProtectShortcutsAt(shortcuts);
  // The start stops at its notice that there is no sound device; the signal comes meanwhile.
  ChildProgramRig& program = StartTheProgram();
  ASSERT_TRUE(program.started());
  ASSERT_NO_FATAL_FAILURE(kova::test::EndBySignalOnceTaken(program));

  EXPECT_TRUE(fs::is_regular_file(program.dataFile("Settings/shortcuts_midi.xml")))
      << "the start read the stores and the close wrote them\n"
      << program.Log();
  EXPECT_EQ(LookAtFile(shortcuts), protectedFile) << "the same file, as the DJ left it";
  // Nobody could read the close's message; the log keeps it.
  const std::string log = program.Log();
  const size_t heading = log.find(NotSavedHeading().utf8_string());
  ASSERT_NE(heading, std::string::npos) << log;
  const size_t line = log.find('\n', heading);
  ASSERT_NE(line, std::string::npos) << log;
  EXPECT_EQ(Normal(log.substr(line + 1, log.find('\n', line + 1) - line - 1)), Normal(shortcuts))
      << log;
}

// ---- Stores closed to the user --------------------------------------------------------------

// The modes the DJ gave the three stores of one run: each store meets each mode in one of the
// runs.
struct ClosedStoresCase {
  const char* name;
  mode_t sampler;
  mode_t shortcuts;
  mode_t preferences;
};
void PrintTo(const ClosedStoresCase& c, std::ostream* out) { *out << c.name; }

bool Readable(mode_t mode) { return (mode & 0400) != 0; }

constexpr char kPreferences[] =
    "<?xml version=\"1.0\" encoding=\"UTF-8\" ?>\n<preferences version=\"100\">\n"
    "</preferences>\n";

std::string BankWith(const std::string& sample) {
  return "<?xml version=\"1.0\" encoding=\"UTF-8\" ?>\n<sampler version=\"100\">\n"
         "<sample index=\"1\" file=\"" +
         sample +
         "\" beats=\"4\" autosync=\"0\" loop=\"1\" pitch=\"0\" volume=\"100\" />\n"
         "</sampler>\n";
}

class ClosedStoresScreen : public kova::test::StartedProgramFixture,
                           public testing::WithParamInterface<ClosedStoresCase> {
 protected:
  void TearDown() override {
    kova::test::StartedProgramFixture::TearDown();
    ForgetSamplerBanksState();
  }
  kova::test::TempDir samples_;
};

// As an ordinary user, whoever runs the test: root's rights to pass over the modes are set
// aside for the program's run.
TEST_P(ClosedStoresScreen, AreLeftAsTheyAreAndNamedByTheClose) {
  const ClosedStoresCase& c = GetParam();
  const std::string sample = samples_.file("kick.wav");
  ASSERT_TRUE(kova::test::WriteWav(sample, kova::test::MakeSine(441, 0.5, 0.3)));
  struct Store {
    std::string path;
    mode_t mode;
    FileNow before;
  };
  std::vector<Store> stores = {
      {env_.dataFile("Settings/sampler.xml"), c.sampler, {}},
      {env_.dataFile("Settings/shortcuts_kb.xml"), c.shortcuts, {}},
      {env_.dataFile("Settings/preferences.xml"), c.preferences, {}},
  };
  ASSERT_NO_FATAL_FAILURE(WriteFileBytes(stores[0].path, BankWith(sample)));
  ASSERT_NO_FATAL_FAILURE(WriteFileBytes(stores[1].path, kProtectedShortcuts));
  ASSERT_NO_FATAL_FAILURE(WriteFileBytes(stores[2].path, kPreferences));
  for (Store& store : stores) {
    ASSERT_EQ(chmod(store.path.c_str(), store.mode), 0);
    store.before = LookAtFile(store.path);
  }

  {
    kova::test::OrdinaryFileRights rights;
    if (!rights.active()) GTEST_SKIP() << "the modes cannot be made to hold here";
    hooks_.QueueDialogAction([](wxDialog*) { return kAddDialogCancel; });
    ASSERT_TRUE(StartTheProgram());
    kova::test::WaitUntilTheMainWindowStaysPut();
    ASSERT_NE(Sampler[0], nullptr);
    EXPECT_EQ(Sampler[0]->IsLoaded(), Readable(c.sampler))
        << "the bank is used when it can be read, and the sampler starts empty when not";

    ASSERT_TRUE(kova::test::CloseWithTheCloseButton(hooks_));
  }

  for (const Store& store : stores) {
    EXPECT_EQ(LookAtFile(store.path), store.before) << store.path << ": as the DJ left it";
    EXPECT_FALSE(fs::exists(store.path + ".damaged-1")) << store.path << " is not damaged";
  }
  const wxString damaged = GetTextByName("txt_store_notice_title");
  const wxString allNotSaved = GetTextByName("txt_stores_not_saved");
  const wxString oneNotSaved = GetTextByName("txt_store_one_not_saved");
  ASSERT_FALSE(damaged.empty());
  std::vector<std::string> named;
  for (const auto& call : hooks_.MessageBoxCalls()) {
    EXPECT_NE(call.caption.utf8_string(), damaged.utf8_string()) << call.message;
    if (!call.message.StartsWith(allNotSaved) && !call.message.StartsWith(oneNotSaved)) continue;
    EXPECT_EQ(call.caption.utf8_string(), std::string(kQZApplicationTitle)) << call.message;
    for (const std::string& path : NamedPaths(call.message)) named.push_back(path);
  }
  std::sort(named.begin(), named.end());
  std::vector<std::string> expected;
  for (const Store& store : stores) expected.push_back(Normal(store.path));
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(named, expected) << "the close names each, once";
}

INSTANTIATE_TEST_SUITE_P(Modes, ClosedStoresScreen,
                         testing::Values(ClosedStoresCase{"A", 0000, 0200, 0444},
                                         ClosedStoresCase{"B", 0200, 0444, 0000},
                                         ClosedStoresCase{"C", 0444, 0000, 0200}),
                         [](const testing::TestParamInfo<ClosedStoresCase>& info) {
                           return info.param.name;
                         });

// ---- The titles of the close's boxes ----------------------------------------------------------

class ProtectedStoresCloseBoxesScreen : public kova::test::EarlierRunChildProgramFixture {};

// The settings and the keyboard shortcuts are read-only: the close tells the settings in a box
// of their own, then names the shortcuts in the box of every store not saved. Both are read as
// the display server shows them, under the title of the program's exit question.
TEST_F(ProtectedStoresCloseBoxesScreen, CarryTheProgramsTitle) {
  ASSERT_NO_FATAL_FAILURE(RunEarlierWithATrack());
  std::vector<std::string> protectedStores = {env_.dataFile("Settings/preferences.xml"),
                                              env_.dataFile("Settings/shortcuts_kb.xml")};
  std::vector<FileNow> before;
  for (const std::string& path : protectedStores) {
    ASSERT_EQ(chmod(path.c_str(), 0444), 0) << path;
    before.push_back(LookAtFile(path));
  }
  kova::test::Screen screen;
  ASSERT_TRUE(screen.ok());
  kova::test::ShownDialog question;
  ASSERT_NO_FATAL_FAILURE(StartAndAskToClose(screen, question));
  ChildProgramRig& program = *program_;
  ASSERT_FALSE(question.title.empty());
  screen.Key(XK_Return, question.window, question.where.GetPosition() + wxPoint(5, 5));

  // Each box of the close read as it shows and answered with Return, as the DJ does; a box
  // that still shows a while after its Return gets another.
  std::vector<std::string> titles;
  kova::test::XWindow last = question.window;
  auto answeredAt = std::chrono::steady_clock::now();
  const bool ended = PollUntil(
      [&] {
        if (program.Ended()) return true;
        const std::vector<kova::test::ShownDialog> shown = screen.DialogsOf(program.pid());
        if (shown.empty()) return false;
        const kova::test::ShownDialog& box = shown.front();
        const auto now = std::chrono::steady_clock::now();
        if (box.window != last) {
          titles.push_back(box.title);
          last = box.window;
        } else if (now - answeredAt < std::chrono::seconds(2)) {
          return false;
        }
        screen.KeyIntoDialog(XK_Return, box);
        answeredAt = now;
        return false;
      },
      kova::test::kChildPatience);
  ASSERT_TRUE(ended) << screen.Describe() << program.Log();
  int status = 0;
  ASSERT_TRUE(program.WaitForEnd(&status));
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << program.Log();

  EXPECT_EQ(titles, std::vector<std::string>(2, question.title))
      << "the settings' box, then the box of every store not saved";
  for (size_t i = 0; i < protectedStores.size(); ++i) {
    EXPECT_EQ(LookAtFile(protectedStores[i]), before[i]) << protectedStores[i];
  }
}

}  // namespace
