// A store the DJ made read-only (its mode lets nobody write it) is left as it is by the close,
// the same file with the same bytes, and the close names it among the stores it did not save:
// in the started program closed with its own close button through the display server, and in
// the real program as a child closed by a signal.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "app/MainFunctions.h"
#include "common/QZLanguages.h"
#include "fixtures/ChildProgramFixture.h"
#include "fixtures/ChildProgramRig.h"
#include "fixtures/SkinnedWindows.h"
#include "fixtures/StartedProgramFixture.h"
#include "fixtures/TempDir.h"
#include "gui/QZCustomControl.h"

namespace {

namespace fs = std::filesystem;
using kova::test::ChildProgramRig;
using kova::test::PollUntil;
using kova::test::ReadFileBytes;

// The add dialog's "cancel" of a first start.
constexpr int kAddDialogCancel = 5101;

// The DJ's keyboard shortcuts with a line of their own (K plays deck A), protected.
constexpr char kProtectedShortcuts[] =
    "<?xml version=\"1.0\" encoding=\"UTF-8\" ?>\n<settings version=\"101\">\n"
    "<shortcut_kb action=\"deck_play_pause\" deck=\"0\" keys=\"1\">\n"
    "\t<key code=\"75\" shift=\"0\" ch=\"107\" />\n</shortcut_kb>\n</settings>\n";

// The file as it is on the disk: which file it is and what it holds.
struct FileNow {
  ino_t inode = 0;
  mode_t mode = 0;
  std::string bytes;
  bool operator==(const FileNow& other) const {
    return inode == other.inode && mode == other.mode && bytes == other.bytes;
  }
};
void PrintTo(const FileNow& file, std::ostream* out) {
  *out << "inode " << file.inode << ", mode " << std::oct << file.mode << std::dec << ", bytes\n"
       << file.bytes;
}

FileNow Look(const std::string& path) {
  FileNow file;
  struct stat info;
  if (stat(path.c_str(), &info) != 0) return file;
  file.inode = info.st_ino;
  file.mode = info.st_mode & 07777;
  file.bytes = ReadFileBytes(path);
  return file;
}

// Writes the protected shortcuts at path; answers the file as the DJ left it.
FileNow ProtectShortcutsAt(const std::string& path) {
  fs::create_directories(fs::path(path).parent_path());
  std::ofstream(path) << kProtectedShortcuts;
  chmod(path.c_str(), 0444);
  return Look(path);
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
  auto* close = kova::test::Control<QZCustomControl>("close");
  ASSERT_NE(close, nullptr);
  ASSERT_TRUE(close->IsShownOnScreen());
  const size_t before = hooks_.MessageBoxCalls().size();
  hooks_.QueueAnswer(wxYES);
  kova::test::RealClickInTheMiddle(close);
  ASSERT_TRUE(kova::test::PumpUntil([] { return MainFrame == nullptr; }, 60000));

  EXPECT_EQ(Look(shortcuts), protectedFile) << "the same file, as the DJ left it";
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
  EXPECT_EQ(Look(shortcuts), protectedFile) << "the same file, as the DJ left it";
  // Nobody could read the close's message; the log keeps it.
  const std::string log = program.Log();
  const size_t heading = log.find(NotSavedHeading().utf8_string());
  ASSERT_NE(heading, std::string::npos) << log;
  const size_t line = log.find('\n', heading);
  ASSERT_NE(line, std::string::npos) << log;
  EXPECT_EQ(Normal(log.substr(line + 1, log.find('\n', line + 1) - line - 1)), Normal(shortcuts))
      << log;
}

}  // namespace
