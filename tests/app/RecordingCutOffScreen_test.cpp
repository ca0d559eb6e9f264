// A recording cut off by a kill opens and plays up to its last second: the real program runs as
// a child on a DJ's home (a sound card at a card's pace; auto-mix, left on at the last close,
// puts a song of a tone on deck A), the DJ clicks deck A's Play and the skin's Rec and names the
// recording in the toolkit's own chooser, and the program is killed (SIGKILL) at several
// moments of the recording: soon after its start, right after its header caught up with the
// sound, and midway before the next time it does. The file is read as players read it (ffprobe,
// ffmpeg): its length as stated is the sound it holds but for the last second at most, and the
// sound is the set's. A recording the DJ stops with Rec states its whole length exactly.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <wx/gdicmn.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <string>

#include "app/MainFunctions.h"
#include "app/StartupParts.h"
#include "fixtures/ChildProgramFixture.h"
#include "fixtures/ChildProgramRig.h"
#include "fixtures/ChildProgramSteps.h"
#include "fixtures/EarlierRunChildProgramFixture.h"
#include "fixtures/InstallationRig.h"
#include "fixtures/RecordedAiff.h"
#include "fixtures/ScriptedUiHooks.h"
#include "fixtures/Signals.h"
#include "fixtures/SkinnedWindows.h"
#include "fixtures/StartedProgramSteps.h"
#include "gui/QZAbstractList.h"
#include "gui/QZBrowsingSystem.h"
#include "gui/QZCustomControl.h"
#include "gui/QZPreferences.h"
#include "platform/AudioDevices.h"
#include "platform/DisplayModes.h"

// Last: the X headers' macros would clash with names above.
#include <X11/keysym.h>

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using kova::test::ChildProgramRig;
using kova::test::PollUntil;
using kova::test::RecordedAiff;

constexpr int64_t kSecond = 44100;
constexpr double kTone = 440.0;

enum class End { kKill, kRec };

struct CutCase {
  const char* name;
  End end;
  // The moment, from what the file holds while the recording grows (and whether the set is
  // heard at the end of what its header states): whether to end it now.
  bool (*now)(const RecordedAiff& file, int64_t statedBefore, bool heard);
};

void PrintTo(const CutCase& c, std::ostream* out) {
  *out << c.name;
}

const CutCase kCases[] = {
    // Its first sound is in the file, before the header has counted any.
    {"SoonAfterTheStart", End::kKill,
     [](const RecordedAiff& file, int64_t, bool) { return file.presentFrames > 0; }},
    // The header has just caught up with a recording that holds a second of the set.
    {"RightAfterTheHeaderCaughtUp", End::kKill,
     [](const RecordedAiff& file, int64_t before, bool heard) {
       return heard && file.statedFrames >= kSecond && file.statedFrames != before;
     }},
    // Half a second of sound more than the header counts.
    {"MidwayToTheNextCatchUp", End::kKill,
     [](const RecordedAiff& file, int64_t, bool heard) {
       return heard && file.statedFrames >= kSecond &&
              file.presentFrames - file.statedFrames >= kSecond / 2;
     }},
    // A recording of two seconds the DJ stops with Rec.
    {"StoppedWithRec", End::kRec,
     [](const RecordedAiff& file, int64_t, bool heard) {
       return heard && file.presentFrames >= 2 * kSecond;
     }},
};

// The last half second of what the header states holds the set (the song's tone).
bool SetHeardAtTheEnd(const std::string& path, const RecordedAiff& file) {
  if (file.statedFrames < kSecond / 2) return false;
  return kova::test::Rms(
             kova::test::RecordedSound(path, file.statedFrames - kSecond / 2, kSecond / 2)) > 0.01;
}

// Whether process pid holds the file at path open.
bool HoldsOpen(pid_t pid, const std::string& path) {
  std::error_code error;
  const fs::path file = fs::canonical(path, error);
  for (const auto& fd : fs::directory_iterator("/proc/" + std::to_string(pid) + "/fd", error)) {
    std::error_code unreadable;
    if (fs::read_symlink(fd.path(), unreadable) == file) return true;
  }
  return false;
}

CQZAbstractList* AutoMixList() {
  auto* browser = dynamic_cast<CQZBrowser*>(QZBaseWindow::Controls[kQZControlBrowser]);
  if (!browser || browser->autoMixSlot < 0) return nullptr;
  return browser->lists[browser->autoMixSlot].list;
}

class RecordingCutOffScreen : public kova::test::EarlierRunChildProgramFixture,
                              public testing::WithParamInterface<CutCase> {
 protected:
  // Where the skin puts the middle of the action's control in the main window.
  static wxPoint MiddleInWindow(const char* action, int deck) {
    auto* control = GetActionControl(GetActionIndex(action), deck);
    if (!control) return wxDefaultPosition;
    const wxSize size = control->GetClientSize();
    return control->ClientToScreen(wxPoint(size.x / 2, size.y / 2)) -
           MainFrame->GetScreenPosition();
  }

  // The DJ's last run, in the test process: a song in the library and, on the Auto-Mix list, a
  // minute of a tone; the program closed with auto-mix on, which puts the song on deck A at the
  // next start. Answers where the skin puts Rec in the main window (on the suite's 1440 x 900
  // screen), and notes where it puts deck A's Play.
  wxPoint RunEarlierWithASetOnAutoMix() {
    const std::string song = dir_.file("Tone.wav");
    if (!kova::test::WriteWav(song, kova::test::MakeSine(kTone, 60.0, 0.3))) {
      return wxDefaultPosition;
    }
    kova::platform::FakeDisplays display(kova::platform::DisplayMode{1440, 900, 24, 60});
    kova::test::ScriptedUiHooks hooks;
    if (!kova::test::StartProgramUntilItsWindowShows()) return wxDefaultPosition;
    hooks.QueueFileChoice(true, {wxString::FromUTF8(song.c_str())});
    FAddFiles(-1, -1, -1);
    kova::test::PumpUntil([] { return !MainListIsEmpty(); }, 20000);
    wxPoint rec = wxDefaultPosition;
    if (CQZAbstractList* list = AutoMixList()) {
      TQZListElement line;
      line.columns[kColumnTitle] = "Tone";
      line.columns[kColumnFileName] = wxString::FromUTF8(song.c_str());
      list->AddLine(&line, -1);
      rec = MiddleInWindow("recording", -1);
      playInWindow_ = MiddleInWindow("deck_play_pause", 0);
    }
    kova::test::CloseStartedApplication(hooks);
    // The sound card this start finds is the one the DJ chose.
    QZPreferences stored(env_.dataFile("Settings/preferences.xml").c_str(), nullptr);
    stored.loadAll(nullptr);
    stored.setValue("AudioDevice", kova::platform::kNullOutputDeviceName, 0, 0);
    stored.setValue("AutoMixOn", 1, 0, 0);
    if (stored.saveAll(nullptr) != 1) return wxDefaultPosition;
    return rec;
  }

  // The program started on the last run's home with a sound card, Rec clicked and the
  // recording named `name` in the chooser: the recording's file, once it is there.
  std::string StartAndRecord(kova::test::Screen& screen, const std::string& name) {
    ChildProgramRig& program = StartTheProgram(env_.home(), kova::test::Audio::kNullOutput);
    EXPECT_TRUE(program.started());
    mainWindow_ = kova::test::MainWindowPastTheStartNotices(screen, program);
    EXPECT_NE(mainWindow_, 0u) << "the main window did not come up alone; the program "
                               << (program.Ended()
                                       ? "ended with status " + std::to_string(program.status())
                                       : std::string("runs"))
                               << "\n"
                               << program.Log();
    if (!mainWindow_) return "";
    // Rec asks where to record: the chooser. A click the window took before it was ready is
    // made again.
    kova::test::ShownDialog chooser;
    PollUntil([&] {
      if (program.Ended()) return true;
      ClickRec(screen);
      return PollUntil(
          [&] { return screen.FirstDialogOf(program.pid(), &chooser.where, &chooser.window); }, 5s);
    });
    EXPECT_NE(chooser.window, 0u) << "no chooser came for Rec\n" << screen.Describe();
    if (!chooser.window) return "";
    chooser.title = screen.TitleOf(chooser.window);
    // The name, without the extension the program adds, and Return; the chooser opens in the
    // home folder.
    for (char letter : name)
      screen.KeyIntoDialog(static_cast<kova::test::XKeySym>(letter), chooser);
    // A Return the name field's completion takes for itself leaves the chooser up: the DJ
    // presses it again.
    const std::string file = env_.home() + "/" + name + ".aif";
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
    return file;
  }

  void ClickRec(kova::test::Screen& screen) { Click(screen, recInWindow_); }
  void Click(kova::test::Screen& screen, const wxPoint& inWindow) {
    const wxPoint at = screen.Origin(mainWindow_) + inWindow;
    screen.Click(at.x, at.y);
  }

  wxPoint recInWindow_ = wxDefaultPosition;
  wxPoint playInWindow_ = wxDefaultPosition;
  kova::test::XWindow mainWindow_ = 0;
};

TEST_P(RecordingCutOffScreen, OpensAndPlaysUpToItsLastSecond) {
  const CutCase& c = GetParam();
  recInWindow_ = RunEarlierWithASetOnAutoMix();
  ASSERT_NE(recInWindow_, wxDefaultPosition) << "the last run did not come to its Rec button";
  kova::test::Screen screen;
  ASSERT_TRUE(screen.ok());
  const std::string file = StartAndRecord(screen, "myset");
  ASSERT_FALSE(file.empty());
  ASSERT_TRUE(fs::exists(file));
  ChildProgramRig& program = *program_;

  // The set plays: deck A's Play, once deck A holds the song (pressed again while the
  // recording's last second stays silent).
  Click(screen, playInWindow_);
  auto played = std::chrono::steady_clock::now();
  // The recording grows; the test reads its file as the program writes it and ends the
  // recording at the case's moment. A header that never catches up leaves the wait at its end.
  RecordedAiff grown;
  int64_t statedBefore = 0;
  const bool cameToTheMoment = PollUntil(
      [&] {
        grown = kova::test::ReadRecordedAiff(file);
        if (program.Ended()) return true;
        const int64_t present = grown.presentFrames;
        if (std::chrono::steady_clock::now() - played > 3s && present > kSecond &&
            kova::test::Rms(kova::test::RecordedSound(file, present - kSecond, kSecond)) < 0.01) {
          Click(screen, playInWindow_);
          played = std::chrono::steady_clock::now();
        }
        if (c.now(grown, statedBefore, SetHeardAtTheEnd(file, grown))) return true;
        statedBefore = grown.statedFrames;
        return false;
      },
      60s);
  ASSERT_FALSE(program.Ended()) << program.Log();
  EXPECT_TRUE(cameToTheMoment) << "the file holds " << grown.presentFrames
                               << " frames, its header states " << grown.statedFrames << "\n"
                               << screen.Describe() << "\n"
                               << program.Log();
  if (c.end == End::kKill) {
    program.Signal(SIGKILL);
    int status = 0;
    ASSERT_TRUE(program.WaitForEnd(&status));
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);
  } else {
    ClickRec(screen);
    // The stop finishes the file and closes it: its header then states all it holds. (While
    // it records, the header states all the file holds right after each of its updates too.)
    EXPECT_TRUE(PollUntil(
        [&] {
          if (HoldsOpen(program.pid(), file)) return false;
          grown = kova::test::ReadRecordedAiff(file);
          return grown.Consistent() && grown.statedFrames == grown.presentFrames &&
                 grown.fileBytes == grown.formSize + 8;
        },
        60s))
        << "the stopped recording holds " << grown.presentFrames << " frames, its header states "
        << grown.statedFrames;
  }

  const RecordedAiff cut = kova::test::ReadRecordedAiff(file);
  SCOPED_TRACE("the file holds " + std::to_string(cut.presentFrames) +
               " frames, its header states " + std::to_string(cut.statedFrames));
  ASSERT_TRUE(cut.laidOut);
  EXPECT_TRUE(cut.Consistent()) << "FORM " << cut.formSize << ", SSND " << cut.soundBytes;
  EXPECT_LE(cut.statedFrames, cut.presentFrames) << "the header states sound the file lacks";
  EXPECT_GT(cut.statedFrames, cut.presentFrames - kSecond) << "more than a second is lost";
  if (c.end == End::kRec) {
    EXPECT_EQ(cut.statedFrames, cut.presentFrames);
    EXPECT_EQ(cut.fileBytes, cut.formSize + 8);
    EXPECT_GE(cut.statedFrames, 2 * kSecond);
  }
  // As players find it: it opens, its length is what the header states, all of it plays.
  const double seconds = kova::test::ProbePlayingSeconds(file);
  EXPECT_NEAR(seconds, static_cast<double>(cut.statedFrames) / kSecond, 0.001)
      << "ffprobe: " << seconds << " s";
  EXPECT_EQ(kova::test::DecodedFrames(file), cut.statedFrames) << "what ffmpeg plays";
  // What the header states of the set is the set: its last half second is the song's tone.
  if (cut.statedFrames >= kSecond) {
    const kova::test::Signal last =
        kova::test::RecordedSound(file, cut.statedFrames - kSecond / 2, kSecond / 2);
    EXPECT_TRUE(SetHeardAtTheEnd(file, cut));
    EXPECT_NEAR(kova::test::DominantFrequency(last, 100, 2000), kTone, 2.0);
  }
}

INSTANTIATE_TEST_SUITE_P(Moments, RecordingCutOffScreen, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<CutCase>& info) {
                           return std::string(info.param.name);
                         });

}  // namespace
