// The display connection ending under the program closes it with everything kept: the real
// program runs as a child on a display server of its own, on a DJ's home (a library with a
// track, the "Null output" sound device), and the DJ makes a list with the skin's New list
// button and names it in the toolkit's own entry, presses Rec and names the recording in the
// toolkit's own chooser, and switches the limiter with its skin button. Then the connection
// ends: the display server dies, or another client kills the program's connection as xkill
// does. The program ends by its own close with status 0, the recording's header states the
// whole of what its file holds, and the next start, on another display, finds the list and the
// setting. A store that cannot be written does not hold the end up: one whose file cannot be
// made is named in the program's output, as no box can show, and one whose folder hangs (a FUSE
// mount whose server stopped answering) ends the close within its bound; what the close wrote
// before it is whole either way.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/statfs.h>
#include <sys/wait.h>
#include <unistd.h>
#include <wx/gdicmn.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "app/MainFunctions.h"
#include "app/StartupParts.h"
#include "common/QZActions.h"
#include "fixtures/ChildProgramFixture.h"
#include "fixtures/ChildProgramRig.h"
#include "fixtures/ChildProgramSteps.h"
#include "fixtures/InstallationRig.h"
#include "fixtures/OwnDisplayRig.h"
#include "fixtures/RecordedAiff.h"
#include "fixtures/ScriptedUiHooks.h"
#include "fixtures/Signals.h"
#include "fixtures/StartedProgramSteps.h"
#include "fixtures/ToolkitWaits.h"
#include "gui/QZBrowsingSystem.h"
#include "gui/QZCustomControl.h"
#include "gui/QZGuiCore.h"
#include "gui/QZPreferences.h"
#include "platform/AudioDevices.h"
#include "platform/DisplayModes.h"

// Last: the X headers' macros would clash with names above.
#include <X11/keysym.h>

extern char** environ;

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using kova::test::ChildProgramRig;
using kova::test::PollUntil;
using kova::test::RecordedAiff;
using kova::test::Screen;

constexpr int64_t kSecond = 44100;
// The list the DJ makes in the run the display leaves.
constexpr char kListName[] = "gig";

std::string FileText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The names of the lists the started program's browser holds.
std::vector<std::string> ListNames() {
  std::vector<std::string> names;
  auto* browser = dynamic_cast<CQZBrowser*>(QZBaseWindow::Controls[kQZControlBrowser]);
  if (!browser) return names;
  for (const auto& slot : browser->lists) {
    if (slot.list) names.push_back(std::string(slot.list->name.utf8_str().data()));
  }
  return names;
}

std::string Joined(const std::vector<std::string>& names) {
  std::string text;
  for (const std::string& name : names) text += "'" + name + "' ";
  return text;
}

// Where the skin puts the middle of the action's control in the main window.
wxPoint MiddleInWindow(const char* action) {
  auto* control = GetActionControl(GetActionIndex(action), -1);
  if (!control) return wxDefaultPosition;
  const wxSize size = control->GetClientSize();
  return control->ClientToScreen(wxPoint(size.x / 2, size.y / 2)) - MainFrame->GetScreenPosition();
}

// The folder at target shown again at mountPoint by a FUSE server (bindfs) of the test's own,
// which can be made to stop answering: every call of the folder's then waits, as on a network
// or FUSE mount whose server hangs. Taken down (the server killed, the mount let go) with the
// object.
class HangingFolder {
 public:
  HangingFolder(const std::string& target, const std::string& mountPoint)
      : mountPoint_(mountPoint) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    std::vector<std::string> args = {"bindfs", "-f", target, mountPoint};
    std::vector<char*> argv;
    for (std::string& arg : args) argv.push_back(arg.data());
    argv.push_back(nullptr);
    if (posix_spawnp(&server_, "bindfs", &actions, nullptr, argv.data(), environ) != 0) {
      server_ = -1;
    }
    posix_spawn_file_actions_destroy(&actions);
  }
  ~HangingFolder() {
    if (server_ <= 0) return;
    kill(server_, SIGKILL);
    waitpid(server_, nullptr, 0);
    const std::string command = "fusermount -u -z '" + mountPoint_ + "' 2>/dev/null";
    (void)std::system(command.c_str());
  }
  HangingFolder(const HangingFolder&) = delete;
  HangingFolder& operator=(const HangingFolder&) = delete;

  // The server answers at mountPoint.
  bool WaitUntilMounted() {
    constexpr long kFuseMagic = 0x65735546;
    return server_ > 0 && PollUntil([this] {
             struct statfs info {};
             return statfs(mountPoint_.c_str(), &info) == 0 && info.f_type == kFuseMagic;
           });
  }
  // From now on the server answers nothing.
  void StopAnswering() { kill(server_, SIGSTOP); }

 private:
  std::string mountPoint_;
  pid_t server_ = -1;
};

class DisplayGoneRun : public kova::test::ChildProgramFixture {
 protected:
  // The DJ's last run, in the test process on the suite's 1440 x 900 screen: a track in the
  // library, the program closed, the "Null output" device chosen in the stored settings. Notes
  // where the skin puts New list, Rec and the limiter, and how the limiter stood.
  void RunEarlier() {
    const std::string track = dir_.file("track.wav");
    ASSERT_TRUE(kova::test::WriteWav(track, kova::test::MakeSine(440.0, 2.0, 0.3)));
    {
      kova::platform::FakeDisplays display(kova::platform::DisplayMode{1440, 900, 24, 60});
      kova::test::ScriptedUiHooks hooks;
      ASSERT_TRUE(kova::test::StartProgramUntilItsWindowShows());
      hooks.QueueFileChoice(true, {wxString::FromUTF8(track.c_str())});
      FAddFiles(-1, -1, -1);
      kova::test::PumpUntil([] { return !MainListIsEmpty(); }, 20000);
      listNewInWindow_ = MiddleInWindow("list_new");
      recInWindow_ = MiddleInWindow("recording");
      limiterInWindow_ = MiddleInWindow("limiter");
      if (auto* limiter = GetActionControl(GetActionIndex("limiter"), -1)) {
        limiterSize_ = limiter->GetClientSize();
      }
      kova::test::CloseStartedApplication(hooks);
    }
    ASSERT_NE(listNewInWindow_, wxDefaultPosition);
    ASSERT_NE(recInWindow_, wxDefaultPosition);
    ASSERT_NE(limiterInWindow_, wxDefaultPosition);
    QZPreferences stored(env_.dataFile("Settings/preferences.xml").c_str(), nullptr);
    ASSERT_EQ(stored.loadAll(nullptr), 1);
    stored.setValue("AudioDevice", kova::platform::kNullOutputDeviceName, 0, 0);
    limiterBefore_ = 0;
    stored.getValue("Limiter", limiterBefore_);
    ASSERT_EQ(stored.saveAll(nullptr), 1);
  }

  // The program started as a child on the last run's home, on display, past the notices of its
  // start (there is no sound hardware here).
  void StartOn(Screen& screen, const std::string& display) {
    ChildProgramRig& program = StartTheProgram(env_.home(), kova::test::Audio::kNullOutput, display);
    ASSERT_TRUE(program.started());
    mainWindow_ = kova::test::MainWindowPastTheStartNotices(screen, program);
    ASSERT_NE(mainWindow_, 0u) << "the main window did not come up alone; the program "
                               << (program.Ended()
                                       ? "ended with status " + std::to_string(program.status())
                                       : std::string("runs"))
                               << "\n"
                               << screen.Describe() << "\n"
                               << program.Log();
  }

  // A click at the place in the main window, until a dialog of the program's shows: the dialog.
  kova::test::ShownDialog ClickUntilADialog(Screen& screen, const wxPoint& inWindow) {
    ChildProgramRig& program = *program_;
    kova::test::ShownDialog dialog;
    PollUntil([&] {
      if (program.Ended()) return true;
      Click(screen, inWindow);
      return PollUntil(
          [&] { return screen.FirstDialogOf(program.pid(), &dialog.where, &dialog.window); }, 5s);
    });
    if (dialog.window) dialog.title = screen.TitleOf(dialog.window);
    return dialog;
  }

  // Types text and Return into the dialog, Return again while it still shows (a completion of
  // the field may take the first), until it has gone.
  void Answer(Screen& screen, const kova::test::ShownDialog& dialog, const std::string& text) {
    for (char letter : text) screen.KeyIntoDialog(static_cast<kova::test::XKeySym>(letter), dialog);
    ChildProgramRig& program = *program_;
    EXPECT_TRUE(PollUntil([&] {
      if (program.Ended()) return true;
      wxRect where;
      kova::test::XWindow window = 0;
      if (!screen.FirstDialogOf(program.pid(), &where, &window)) return true;
      screen.KeyIntoDialog(XK_Return, dialog);
      return PollUntil([&] { return !screen.FirstDialogOf(program.pid(), &where, &window); }, 3s);
    })) << screen.Describe();
  }

  // The DJ's session: a list made with New list and named, a recording started with Rec into
  // the home folder (its file, once it holds a second of the set), and, when switchLimiter, the
  // limiter switched with its button, seen switched on the screen.
  std::string MakeAListAndRecord(Screen& screen, bool switchLimiter) {
    ChildProgramRig& program = *program_;
    const kova::test::ShownDialog entry = ClickUntilADialog(screen, listNewInWindow_);
    EXPECT_NE(entry.window, 0u) << "no name entry came for New list\n" << screen.Describe();
    if (!entry.window) return "";
    Answer(screen, entry, kListName);

    const kova::test::ShownDialog chooser = ClickUntilADialog(screen, recInWindow_);
    EXPECT_NE(chooser.window, 0u) << "no chooser came for Rec\n" << screen.Describe();
    if (!chooser.window) return "";
    const std::string file = env_.home() + "/myset.aif";
    for (char letter : std::string("myset")) {
      screen.KeyIntoDialog(static_cast<kova::test::XKeySym>(letter), chooser);
    }
    EXPECT_TRUE(PollUntil(
        [&] {
          if (fs::exists(file) || program.Ended()) return true;
          screen.KeyIntoDialog(XK_Return, chooser);
          return PollUntil([&] { return fs::exists(file); }, 3s);
        },
        60s) &&
                fs::exists(file))
        << "no recording came at " << file << "\n"
        << screen.Describe() << "\n"
        << program.Log();
    // A second of the set is in the file.
    EXPECT_TRUE(PollUntil([&] {
      return program.Ended() || kova::test::ReadRecordedAiff(file).presentFrames >= kSecond;
    }));

    if (switchLimiter) {
      // The click is taken once the button shows it: the setting changed before the end.
      const wxPoint middle = screen.Origin(mainWindow_) + limiterInWindow_;
      const wxRect button(middle.x - limiterSize_.x / 2, middle.y - limiterSize_.y / 2,
                          limiterSize_.x, limiterSize_.y);
      const std::vector<unsigned long> before = screen.Pixels(button);
      EXPECT_FALSE(before.empty());
      Click(screen, limiterInWindow_);
      EXPECT_TRUE(PollUntil([&] { return screen.Pixels(button) != before; }))
          << "the limiter's button did not change";
    }
    EXPECT_FALSE(program.Ended()) << program.Log();
    return file;
  }

  void Click(Screen& screen, const wxPoint& inWindow) {
    const wxPoint at = screen.Origin(mainWindow_) + inWindow;
    screen.Click(at.x, at.y);
  }

  // The recording's file as the close left it: its header states all it holds, and that is the
  // second and more the session recorded.
  static void ExpectWholeRecording(const std::string& file) {
    const RecordedAiff closed = kova::test::ReadRecordedAiff(file);
    SCOPED_TRACE("the file holds " + std::to_string(closed.presentFrames) +
                 " frames, its header states " + std::to_string(closed.statedFrames));
    ASSERT_TRUE(closed.laidOut);
    EXPECT_TRUE(closed.Consistent()) << "FORM " << closed.formSize << ", SSND " << closed.soundBytes;
    EXPECT_EQ(closed.statedFrames, closed.presentFrames);
    EXPECT_EQ(closed.fileBytes, closed.formSize + 8);
    EXPECT_GE(closed.statedFrames, kSecond);
    EXPECT_EQ(kova::test::DecodedFrames(file), closed.statedFrames) << "what ffmpeg plays";
  }

  kova::test::InstallationRig env_;
  wxPoint listNewInWindow_ = wxDefaultPosition;
  wxPoint recInWindow_ = wxDefaultPosition;
  wxPoint limiterInWindow_ = wxDefaultPosition;
  wxSize limiterSize_;
  int limiterBefore_ = 0;
  kova::test::XWindow mainWindow_ = 0;
};

// How the connection ends.
enum class End {
  kServerDies,         // the display server crashes (killed)
  kConnectionKilled,   // another client kills the program's connection (xkill)
};

struct EndCase {
  const char* name;
  End end;
};
void PrintTo(const EndCase& c, std::ostream* out) { *out << c.name; }

class DisplayGoneScreen : public DisplayGoneRun, public testing::WithParamInterface<EndCase> {};

TEST_P(DisplayGoneScreen, EverythingIsKeptAndTheProgramEnds) {
  const EndCase& c = GetParam();
  ASSERT_NO_FATAL_FAILURE(RunEarlier());
  kova::test::OwnDisplayRig display(1440, 900);
  ASSERT_TRUE(display.running());
  std::string recording;
  {
    Screen screen(display.name());
    ASSERT_TRUE(screen.ok());
    ASSERT_NO_FATAL_FAILURE(StartOn(screen, display.name()));
    recording = MakeAListAndRecord(screen, true);
    ASSERT_FALSE(recording.empty());
    ASSERT_FALSE(HasFailure());
    if (c.end == End::kConnectionKilled) screen.KillClientOf(mainWindow_);
    // Nothing of the test's speaks to a server that dies: its own connection goes first.
  }
  if (c.end == End::kServerDies) display.Kill();

  ChildProgramRig& program = *program_;
  ASSERT_NO_FATAL_FAILURE(
      ExpectEndedByItsOwnClose(program, ChildProgramRig::CloseTime::kBoundFromTheSignal));
  ExpectWholeRecording(recording);

  // The next start, on another display (the suite's), finds what the DJ did.
  kova::platform::FakeDisplays next(kova::platform::DisplayMode{1440, 900, 24, 60});
  kova::test::ScriptedUiHooks hooks;
  ASSERT_TRUE(kova::test::StartProgramUntilItsWindowShows());
  const std::vector<std::string> names = ListNames();
  EXPECT_NE(std::find(names.begin(), names.end(), kListName), names.end())
      << "the lists are " << Joined(names);
  EXPECT_EQ(getIntPreference("Limiter", -1), limiterBefore_ != 0 ? 0 : 1);
  kova::test::CloseStartedApplication(hooks);
}

const EndCase kEnds[] = {
    {"ServerDies", End::kServerDies},
    {"ConnectionKilled", End::kConnectionKilled},
};
INSTANTIATE_TEST_SUITE_P(Ends, DisplayGoneScreen, testing::ValuesIn(kEnds),
                         [](const testing::TestParamInfo<EndCase>& info) {
                           return std::string(info.param.name);
                         });

// A store that cannot be written when the display goes.
enum class Unwritable {
  kFolderHangs,   // the Settings folder's FUSE server stopped answering: every call waits
  kFileInTheWay,  // a folder took the place of the settings file the start read: its save fails
};

struct StoreCase {
  const char* name;
  Unwritable how;
};
void PrintTo(const StoreCase& c, std::ostream* out) { *out << c.name; }

// The close writes the recording and the lists whole, and ends: after the store that failed, or,
// when its folder hangs, within its bound instead of waiting for the folder. No box shows.
class UnwritableStoreAtTheDisplaysEndScreen : public DisplayGoneRun,
                                              public testing::WithParamInterface<StoreCase> {};

TEST_P(UnwritableStoreAtTheDisplaysEndScreen, DoesNotHoldTheEndUp) {
  const StoreCase& c = GetParam();
  ASSERT_NO_FATAL_FAILURE(RunEarlier());
  const std::string settings = env_.dataFile("Settings");
  const std::string real = env_.dataFile("Settings.real");
  std::optional<HangingFolder> folder;
  if (c.how == Unwritable::kFolderHangs) {
    fs::rename(settings, real);
    fs::create_directory(settings);
    folder.emplace(real, settings);
    ASSERT_TRUE(folder->WaitUntilMounted()) << "bindfs could not show " << real << " at "
                                            << settings;
  }
  {
    kova::test::OwnDisplayRig display(1440, 900);
    ASSERT_TRUE(display.running());
    std::string recording;
    {
      Screen screen(display.name());
      ASSERT_TRUE(screen.ok());
      ASSERT_NO_FATAL_FAILURE(StartOn(screen, display.name()));
      recording = MakeAListAndRecord(screen, false);
      ASSERT_FALSE(recording.empty());
      ASSERT_FALSE(HasFailure());
    }
    if (c.how == Unwritable::kFolderHangs) {
      folder->StopAnswering();
    } else {
      const std::string file = env_.dataFile("Settings/preferences.xml");
      fs::remove(file);
      fs::create_directories(file + "/in the way");
    }
    display.Kill();

    ChildProgramRig& program = *program_;
    if (c.how == Unwritable::kFolderHangs) {
      // Within the patience a close has, far more than its bound: the folder never answers.
      int status = 0;
      ASSERT_TRUE(program.WaitForEnd(&status)) << "the program did not end\n" << program.Log();
      ASSERT_TRUE(WIFEXITED(status)) << program.Log();
      EXPECT_EQ(WEXITSTATUS(status), 1) << "the close did not stop at the hanging folder\n"
                                        << program.Log();
      EXPECT_NE(program.Log().find("a step of the close took more than"), std::string::npos)
          << program.Log();
    } else {
      ASSERT_NO_FATAL_FAILURE(
          ExpectEndedByItsOwnClose(program, ChildProgramRig::CloseTime::kBoundFromTheSignal));
      // Told where it can be read, as no box can show.
      EXPECT_NE(program.Log().find("preferences.xml"), std::string::npos) << program.Log();
      EXPECT_TRUE(fs::is_directory(env_.dataFile("Settings/preferences.xml/in the way")));
    }
    ExpectWholeRecording(recording);
    const std::string lists = FileText(env_.dataFile("Database/lists.twx"));
    EXPECT_NE(lists.find(std::string("name=\"") + kListName + "\""), std::string::npos) << lists;
  }
  // The folder comes back as it was: the next start finds the list.
  if (folder) {
    folder.reset();
    fs::remove(settings);
    fs::rename(real, settings);
  } else {
    fs::remove_all(env_.dataFile("Settings/preferences.xml"));
  }
  kova::platform::FakeDisplays next(kova::platform::DisplayMode{1440, 900, 24, 60});
  kova::test::ScriptedUiHooks hooks;
  ASSERT_TRUE(kova::test::StartProgramUntilItsWindowShows());
  const std::vector<std::string> names = ListNames();
  EXPECT_NE(std::find(names.begin(), names.end(), kListName), names.end())
      << "the lists are " << Joined(names);
  kova::test::CloseStartedApplication(hooks);
}

const StoreCase kStores[] = {
    {"FolderHangs", Unwritable::kFolderHangs},
    {"FileInTheWay", Unwritable::kFileInTheWay},
};
INSTANTIATE_TEST_SUITE_P(Stores, UnwritableStoreAtTheDisplaysEndScreen, testing::ValuesIn(kStores),
                         [](const testing::TestParamInfo<StoreCase>& info) {
                           return std::string(info.param.name);
                         });

}  // namespace
