// Every dialog of the program's own stands centred over what it belongs to, its window
// manager's frame counted, when it is the first dialog of its run: the started program on a
// desktop (openbox) opens it as a DJ does (the skin's own buttons clicked, the effect menu's
// scan chosen, a fresh installation's start), and its place and the main window's are read
// from the display server. The toolkit shows a process's first dialog only once the window
// manager has told it how wide a dialog's frame is, and a window shown that way lands where
// the window manager puts it unless the program places it again as it shows. Each dialog is
// therefore opened in a process of its own, on the suite's screen and on smaller and larger ones
// (where the main window shows in a window of its own, its frame around it), down to the
// smallest screen, lower than the smallest skin with its menu bar and title bar, where a dialog
// centred over the main window is kept inside the screen. Setup's Preferences stand later where
// the DJ left them.
#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <wx/button.h>
#include <wx/dialog.h>
#include <wx/display.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>

#include "app/MainFunctions.h"
#include "app/PluginScan.h"
#include "common/QZLanguages.h"
#include "fixtures/ChildProgramSteps.h"
#include "fixtures/ChildTestCase.h"
#include "fixtures/DialogPlaceSteps.h"
#include "fixtures/HostedEffectRig.h"
#include "fixtures/ModalWindowSteps.h"
#include "fixtures/PluginMenuSteps.h"
#include "fixtures/ScopedEnv.h"
#include "fixtures/ServerInput.h"
#include "fixtures/Signals.h"
#include "fixtures/SkinnedWindows.h"
#include "fixtures/StartedProgramFixture.h"
#include "fixtures/StartedProgramSteps.h"
#include "fixtures/TempDir.h"
#include "gui/QZBrowsingSystem.h"
#include "gui/QZCustomControl.h"
#include "gui/QZGuiCore.h"

namespace {

namespace fs = std::filesystem;

using kova::test::StandsCentredOver;

// How long the program may take to answer on a loaded machine; never reached when it works.
constexpr int kPatienceMs = 60000;

// What the display server shows of a dialog and of what it belongs to.
struct PlaceSeen {
  std::string title;
  wxRect frame;  // the dialog in its window manager's frame
  wxRect over;   // the window it belongs to in its frame; the work area for none
  wxRect area;   // the screen's work area
};

// The dialog's place once it has kept it a while, and what it stands over (the work area when
// over is null).
PlaceSeen ReadPlace(wxWindow* dialog, wxWindow* over) {
  PlaceSeen seen;
  seen.title = dialog->GetLabel().utf8_string();
  seen.frame = kova::test::ServerPlaceWhenSettled(dialog);
  seen.area = kova::test::ServerWorkArea();
  seen.over = over ? kova::test::ServerPlace(over) : seen.area;
  // Whole inside the work area, on every screen: its title bar and its buttons within reach.
  EXPECT_TRUE(seen.area.Contains(seen.frame))
      << seen.title << ": " << kova::test::Text(seen.frame) << " in the work area "
      << kova::test::Text(seen.area);
  const wxSize screen = wxDisplay(0u).GetGeometry().GetSize();
  std::string name = seen.title;
  std::replace(name.begin(), name.end(), ' ', '-');
  kova::test::CaptureScreenWhenAsked(("dialog-place-" + name + "-on-" +
                                      std::to_string(screen.x) + "x" + std::to_string(screen.y))
                                         .c_str());
  return seen;
}

// The DJ's pointer pressed at grip, carried by (dx, dy) in steps and let go, until the window
// manager has taken it: a loaded window manager may miss the press, and the DJ drags again.
// Answers the dialog's frame once it has settled after the first drag taken (changed tells
// which), empty when none was.
wxRect DragWithTheWindowManager(wxDialog* dialog, const std::function<wxPoint(const wxRect&)>& grip,
                                int dx, int dy,
                                const std::function<bool(const wxRect&, const wxRect&)>& changed) {
  const wxRect before = kova::test::ServerPlace(dialog);
  const bool taken = kova::test::PumpUntil(
      [&] {
        const wxPoint from = grip(before);
        kova::test::RealMoveTo(from);
        kova::test::RealPress();
        for (int step = 1; step <= 8; ++step) {
          kova::test::RealMoveTo(from + wxPoint(dx * step / 8, dy * step / 8));
        }
        kova::test::RealRelease();
        return kova::test::PumpUntil(
            [&] { return changed(before, kova::test::ServerPlace(dialog)); }, 10000);
      },
      kPatienceMs);
  return taken ? kova::test::ServerPlaceWhenSettled(dialog) : wxRect();
}

// The dialog's title bar dragged by the DJ's pointer by (dx, dy): its place once the window
// manager has moved it there; empty when it did not move.
wxRect DragByTheTitleBar(wxDialog* dialog, int dx, int dy) {
  const wxRect inside = kova::test::ServerPlaceOfItsOwnArea(dialog);
  // The middle of the title bar: between the frame's top and the dialog's own area.
  const auto titleBar = [&inside](const wxRect& frame) {
    return wxPoint(inside.x + inside.width / 2, (frame.y + inside.y) / 2);
  };
  return DragWithTheWindowManager(dialog, titleBar, dx, dy,
                                  [](const wxRect& before, const wxRect& now) {
                                    return now.GetTopLeft() != before.GetTopLeft();
                                  });
}

// The dialog's frame, grabbed by the DJ's pointer at its bottom right corner, pulled by
// (dx, dy): its place once the window manager has resized it, empty when it did not.
wxRect PullTheFramesCorner(wxDialog* dialog, int dx, int dy) {
  const auto corner = [](const wxRect& frame) {
    return wxPoint(frame.GetRight() - 1, frame.GetBottom() - 1);
  };
  return DragWithTheWindowManager(
      dialog, corner, dx, dy,
      [](const wxRect& before, const wxRect& now) { return now.GetSize() != before.GetSize(); });
}

class DialogPlaceScreen : public kova::test::StartedProgramFixtureWith<kova::test::ToolkitDialogs> {
 protected:
  // A window manager on this display, and the program told of the screen's size.
  void OnThisDesktop() {
    ASSERT_TRUE(RunAWindowManager()) << "no window manager (openbox) to run";
    const wxRect screen = wxDisplay(0u).GetGeometry();
    UseDisplay(kova::platform::DisplayMode{screen.width, screen.height, 24, 60});
  }

  // A DJ's earlier run left a library with a song, so this start asks for none; the program
  // started on it under the window manager, answering the skin's button of action (for deck,
  // -1 for a global one).
  QZCustomControl* StartOnAnEarlierLibrary(const char* action, int deck = -1) {
    const std::string song = dir_.file("Earlier song.wav");
    if (!kova::test::WriteWav(song, kova::test::MakeSine(440.0, 1.0, 0.3))) return nullptr;
    // Before the window manager runs: that run's windows tell this process nothing of frames.
    // On this screen: a skin stored for a larger one would be replaced at the start, with a
    // notice before the main window.
    const wxRect screen = wxDisplay(0u).GetGeometry();
    if (kova::test::EarlierRunWithATrack(
            song, action, deck,
            kova::platform::DisplayMode{screen.width, screen.height, 24, 60}) == wxDefaultPosition) {
      return nullptr;
    }
    // A DJ who mixes no video: no video window shows, so the dialog can be the run's first
    // window in a window manager's frame (on the suite's screen the main window fills it with
    // none).
    kova::test::WriteStoredSettings(env_, {{"VideoEnabled", 0}});
    OnThisDesktop();
    if (!StartTheProgram()) return nullptr;
    // The smallest size of the skin shows the library's own buttons on a view of their own.
    auto* control = kova::test::Control<QZCustomControl>(action, deck);
    return kova::test::BringUpTheViewOf(control) ? control : nullptr;
  }

  // The DJ clicks the skin's button; the modal dialog it opens is read once it shows, worked
  // in (then), and closed with Escape. Fails the test when none came or it did not close.
  PlaceSeen OpenAndRead(QZCustomControl* button,
                        const std::function<void(wxDialog*)>& then = {}) {
    PlaceSeen seen;
    bool closed = false;
    kova::test::HandsAtTheNextDialog hands([&](wxDialog* dialog) {
      seen = ReadPlace(dialog, MainFrame);
      if (then) then(dialog);
      closed = kova::test::EscapeCloses(dialog);
    });
    kova::test::RealClickInTheMiddle(button);
    EXPECT_TRUE(kova::test::PumpUntil([&] { return hands.done(); }, kPatienceMs))
        << "the skin's button opened no dialog";
    EXPECT_TRUE(closed) << "Escape left the dialog open";
    return seen;
  }

  kova::test::TempDir dir_;
};

// ---- Each dialog, run alone by the cases at the end ------------------------------------------

TEST_F(DialogPlaceScreen, DISABLED_TheLanguageChooserOfAFreshInstallation) {
  // The installation's languages folder offers a language but holds no default: the start asks.
  fs::remove(env_.appDir() + "/languages/language.xml");
  fs::copy_file(kova::test::InstallationRig::EnglishLanguageFile(),
                env_.appDir() + "/languages/english.xml");
  ASSERT_NO_FATAL_FAILURE(OnThisDesktop());
  PlaceSeen chooser, addSongs;
  bool chosen = false, closed = false;
  // The first start then asks for songs, over its main window.
  std::optional<kova::test::HandsAtTheNextDialog> next;
  kova::test::HandsAtTheNextDialog hands([&](wxDialog* dialog) {
    chooser = ReadPlace(dialog, nullptr);
    wxWindow* ok = dialog->FindWindow(wxID_OK);
    ASSERT_NE(ok, nullptr);
    kova::test::RealClickInTheMiddle(ok);
    chosen = kova::test::PumpUntil([dialog] { return !dialog->IsShown(); }, kPatienceMs);
    next.emplace([&](wxDialog* add) {
      addSongs = ReadPlace(add, MainFrame);
      closed = kova::test::EscapeCloses(add);
    });
  });
  ASSERT_TRUE(StartTheProgram()) << "the start goes on in the chosen language";
  ASSERT_TRUE(hands.done()) << "the start asked for no language";
  EXPECT_TRUE(chosen);
  EXPECT_EQ(chooser.title, "KOVA Sornet 2");
  // No window of the program's shows yet: the chooser stands in the middle of the work area.
  EXPECT_TRUE(StandsCentredOver(chooser.frame, chooser.area, chooser.area));
  EXPECT_TRUE(fs::exists(env_.appDir() + "/Resources/language.xml"));
  ASSERT_TRUE(next && next->done()) << "the first start asked for no songs";
  EXPECT_TRUE(closed);
  EXPECT_EQ(addSongs.title, GetTextByName("txt_addsongs_title").utf8_string());
  EXPECT_TRUE(StandsCentredOver(addSongs.frame, addSongs.over, addSongs.area));
}

TEST_F(DialogPlaceScreen, DISABLED_SetupsPreferencesAndWhereTheDjLeftThem) {
  QZCustomControl* setup = StartOnAnEarlierLibrary("cfg");
  ASSERT_NE(setup, nullptr);
  PlaceSeen first;
  wxRect left;
  bool closed = false;
  kova::test::HandsAtTheNextDialog hands([&](wxDialog* dialog) {
    first = ReadPlace(dialog, MainFrame);
    left = DragByTheTitleBar(dialog, -120, -60);
    closed = kova::test::EscapeCloses(dialog);
  });
  kova::test::RealClickInTheMiddle(setup);
  ASSERT_TRUE(kova::test::PumpUntil([&] { return hands.done(); }, kPatienceMs))
      << "Setup opened no Preferences";
  EXPECT_TRUE(closed);
  EXPECT_EQ(first.title, GetTextByName("txt_preferences").utf8_string());
  EXPECT_TRUE(StandsCentredOver(first.frame, first.over, first.area));

  // Opened again, they stand where the DJ left them. Over a main window in full screen (the
  // smallest screens, where no window shows the skin whole) the window manager keeps them on the
  // screen: as near that place as the screen holds them.
  ASSERT_FALSE(left.IsEmpty()) << "the window manager did not move Preferences";
  wxRect expected = left;
  if (MainFrame->IsFullScreen()) {
    const wxRect screen = wxDisplay(0u).GetGeometry();
    expected.x = std::max(screen.x, std::min(expected.x, screen.GetRight() + 1 - expected.width));
    expected.y = std::max(screen.y, std::min(expected.y, screen.GetBottom() + 1 - expected.height));
  }
  const PlaceSeen again = OpenAndRead(setup);
  EXPECT_EQ(again.frame, expected) << kova::test::Text(again.frame) << " left at "
                                   << kova::test::Text(left);
}

TEST_F(DialogPlaceScreen, DISABLED_About) {
  QZCustomControl* about = StartOnAnEarlierLibrary("about");
  ASSERT_NE(about, nullptr);
  const PlaceSeen seen = OpenAndRead(about);
  EXPECT_EQ(seen.title, GetTextByName("txt_about").utf8_string());
  EXPECT_TRUE(StandsCentredOver(seen.frame, seen.over, seen.area));
}

TEST_F(DialogPlaceScreen, DISABLED_TheTagEditor) {
  QZCustomControl* edit = StartOnAnEarlierLibrary("list_tag_edit");
  ASSERT_NE(edit, nullptr);
  // The DJ clicks the song's line, then the skin's tag button.
  auto* view = dynamic_cast<CQZPlaylist*>(QZBaseWindow::Controls[kQZControlPlaylist]);
  ASSERT_NE(view, nullptr);
  kova::test::RealClick(view, 30, view->GetRowsTop() + view->GetRowHeight() / 2);
  ASSERT_TRUE(kova::test::PumpUntil(
      [view] { return view->GetCurrentList() && view->GetCurrentList()->GetMainCursor() == 0; },
      kPatienceMs));
  const PlaceSeen seen = OpenAndRead(edit);
  EXPECT_EQ(seen.title, GetTextByName("txt_taginfo").utf8_string());
  EXPECT_TRUE(StandsCentredOver(seen.frame, seen.over, seen.area));
}

TEST_F(DialogPlaceScreen, DISABLED_TheNewListsName) {
  QZCustomControl* add = StartOnAnEarlierLibrary("list_new");
  ASSERT_NE(add, nullptr);
  // The DJ can make it larger: it grows from where it stands.
  wxRect resized;
  const PlaceSeen seen =
      OpenAndRead(add, [&](wxDialog* dialog) { resized = PullTheFramesCorner(dialog, 90, 50); });
  EXPECT_EQ(seen.title, GetTextByName("txt_enter_new_playlist_name").utf8_string());
  EXPECT_TRUE(StandsCentredOver(seen.frame, seen.over, seen.area));
  ASSERT_FALSE(resized.IsEmpty()) << "the window manager did not resize the dialog";
  EXPECT_EQ(resized.GetTopLeft(), seen.frame.GetTopLeft())
      << kova::test::Text(resized) << " was " << kova::test::Text(seen.frame);
  EXPECT_GT(resized.width, seen.frame.width);
}

TEST_F(DialogPlaceScreen, DISABLED_ThePluginScansWindow) {
  // A plug-in whose probe hangs keeps the scan, and its window, up until the DJ cancels.
  kova::test::TempDir plugins;
  fs::copy_file(kova::test::TestFxPath("hanging_entry"), plugins.file("hang.so"));
  kova::test::ScopedEnv vstPath("VST_PATH", plugins.path().c_str());
  ASSERT_NE(StartOnAnEarlierLibrary("fx_add", 0), nullptr);
  // The warning agreed to with its Yes button, as the DJ answers it.
  bool agreed = false;
  kova::test::HandsAtTheNextModalWindow warning(
      [&](GtkWidget* box) { agreed = kova::test::ClickTheAnswer(box, GTK_RESPONSE_YES); });
  kova::test::ChooseFromDeckAMenu(1, [] {
    return PluginScanWindow() && PluginScanWindow()->IsShownOnScreen();
  });
  ASSERT_TRUE(agreed) << "the scan asked nothing, or its Yes took no click";
  wxDialog* window = PluginScanWindow();
  ASSERT_NE(window, nullptr) << "no scan window came";
  const PlaceSeen seen = ReadPlace(window, MainFrame);
  EXPECT_EQ(seen.title, GetTextByName("txt_scan_external_plugins").utf8_string());
  EXPECT_TRUE(StandsCentredOver(seen.frame, seen.over, seen.area));
  auto* cancel = dynamic_cast<wxButton*>(window->FindWindow(wxID_CANCEL));
  ASSERT_NE(cancel, nullptr);
  kova::test::RealClickInTheMiddle(cancel);
  EXPECT_TRUE(kova::test::PumpUntil([] { return PluginScanWindow() == nullptr; }, kPatienceMs));
}

// ---- Each dialog as the first of a run of its own ---------------------------------------------

const char* const kFirstDialogs[] = {
    "TheLanguageChooserOfAFreshInstallation",
    "SetupsPreferencesAndWhereTheDjLeftThem",
    "About",
    "TheTagEditor",
    "TheNewListsName",
    "ThePluginScansWindow",
};

void RunAlone(const std::string& dialog) {
  const kova::test::ChildTestCaseRun run =
      kova::test::RunDisabledTestCaseAlone("DialogPlaceScreen.DISABLED_" + dialog);
  EXPECT_TRUE(run.ran) << run.output;
  EXPECT_EQ(run.status, 0) << run.output;
}

std::string DialogName(const testing::TestParamInfo<const char*>& info) { return info.param; }

class FirstDialogOfARunScreen : public testing::TestWithParam<const char*> {};

TEST_P(FirstDialogOfARunScreen, StandsCentredOverWhatItBelongsTo) { RunAlone(GetParam()); }

INSTANTIATE_TEST_SUITE_P(Dialogs, FirstDialogOfARunScreen, testing::ValuesIn(kFirstDialogs),
                         DialogName);

// The same on a screen larger than the skin: the main window does not fill it.
class FirstDialogOfARunOn1680x1050Screen : public testing::TestWithParam<const char*> {};

TEST_P(FirstDialogOfARunOn1680x1050Screen, StandsCentredOverWhatItBelongsTo) {
  RunAlone(GetParam());
}

INSTANTIATE_TEST_SUITE_P(Dialogs, FirstDialogOfARunOn1680x1050Screen,
                         testing::ValuesIn(kFirstDialogs), DialogName);

// The same on a laptop's screen, whose skin shows in a window with the window manager's frame
// around it.
class FirstDialogOfARunOn1366x768Screen : public testing::TestWithParam<const char*> {};

TEST_P(FirstDialogOfARunOn1366x768Screen, StandsCentredOverWhatItBelongsTo) {
  RunAlone(GetParam());
}

INSTANTIATE_TEST_SUITE_P(Dialogs, FirstDialogOfARunOn1366x768Screen,
                         testing::ValuesIn(kFirstDialogs), DialogName);

// The same on a screen much wider than the skin: the main window covers only part of it.
class FirstDialogOfARunOn1920x1080Screen : public testing::TestWithParam<const char*> {};

TEST_P(FirstDialogOfARunOn1920x1080Screen, StandsCentredOverWhatItBelongsTo) {
  RunAlone(GetParam());
}

INSTANTIATE_TEST_SUITE_P(Dialogs, FirstDialogOfARunOn1920x1080Screen,
                         testing::ValuesIn(kFirstDialogs), DialogName);

// The same on a netbook's screen, lower than the smallest skin with its menu bar and the window
// manager's title bar: the main window's foot lies below the screen, and a dialog centred over
// it stands inside the screen. Preferences, as high as the toolkit guesses them before they show
// with their frame, did not fit below the place asked for them: the window manager put them at
// the screen's top.
class FirstDialogOfARunOn1024x600Screen : public testing::TestWithParam<const char*> {};

TEST_P(FirstDialogOfARunOn1024x600Screen, StandsCentredOverWhatItBelongsTo) {
  RunAlone(GetParam());
}

INSTANTIATE_TEST_SUITE_P(Dialogs, FirstDialogOfARunOn1024x600Screen,
                         testing::ValuesIn(kFirstDialogs), DialogName);

// The same on a wider screen as low: the smallest skin in a window that does not fit either.
class FirstDialogOfARunOn1280x600Screen : public testing::TestWithParam<const char*> {};

TEST_P(FirstDialogOfARunOn1280x600Screen, StandsCentredOverWhatItBelongsTo) {
  RunAlone(GetParam());
}

INSTANTIATE_TEST_SUITE_P(Dialogs, FirstDialogOfARunOn1280x600Screen,
                         testing::ValuesIn(kFirstDialogs), DialogName);

// The same on a screen a little higher, where the smallest skin's window fits whole.
class FirstDialogOfARunOn1024x768Screen : public testing::TestWithParam<const char*> {};

TEST_P(FirstDialogOfARunOn1024x768Screen, StandsCentredOverWhatItBelongsTo) {
  RunAlone(GetParam());
}

INSTANTIATE_TEST_SUITE_P(Dialogs, FirstDialogOfARunOn1024x768Screen,
                         testing::ValuesIn(kFirstDialogs), DialogName);

}  // namespace
