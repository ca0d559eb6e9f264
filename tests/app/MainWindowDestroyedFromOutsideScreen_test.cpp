// The main window another program destroys (a window manager that fails, a tool that kills
// windows), in the started program (default skin, its own seams) under openbox on the 1440 x 900
// test display, the DJ's clicks and keys sent through the display server and the destroy from a
// client of the test's own. A box the program waits on (the quit question, About, Add songs)
// stands over the full-screen window made again and takes the DJ's answer. A window the DJ
// minimised with the skin's minimise while a song plays, destroyed then, waits minimised and comes
// back from the task bar as it was: the full-screen skin filling the screen to its bottom row, or
// the DJ's window at its place, whole; the skin's maximise then works as it always does.
#include <gtest/gtest.h>
#include <wx/button.h>
#include <wx/dialog.h>
#include <wx/image.h>
#include <wx/menu.h>
#include <wx/weakref.h>

#include <algorithm>
#include <string>
#include <vector>

#include "app/MainFunctions.h"
#include "app/QZDefaultSkin.h"
#include "app/QZSkins.h"
#include "fixtures/ChildProgramSteps.h"
#include "fixtures/CloseBoxSteps.h"
#include "fixtures/DesktopSteps.h"
#include "fixtures/ModalWindowSteps.h"
#include "fixtures/ScreenPixels.h"
#include "fixtures/ServerInput.h"
#include "fixtures/SkinnedWindows.h"
#include "fixtures/StartedProgramFixture.h"
#include "fixtures/StartedProgramSteps.h"
#include "fixtures/TempDir.h"
#include "fixtures/ToolkitWaits.h"
#include "fixtures/WindowStateSteps.h"
#include "gui/QZCustomControl.h"

// clang-format off
// Last: the X headers' macros would clash with names above.
#include <gtk/gtk.h>
#include <gdk/gdkx.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
// clang-format on

namespace {

using kova::test::Text;

// Another client destroys the main window's window on the screen; the program gives the window
// a new one, which the display server shows.
void DestroyTheMainWindowAndWaitForItsNewOne(bool shownAgain) {
  ASSERT_NO_FATAL_FAILURE(kova::test::DestroyFromOutside(MainFrame));
  ASSERT_TRUE(kova::test::PumpUntil(
      [] {
        if (!MainFrame || !GTK_IS_WIDGET(MainFrame->GetHandle())) return false;
        GdkWindow* now = gtk_widget_get_window(static_cast<GtkWidget*>(MainFrame->GetHandle()));
        return now && !gdk_window_is_destroyed(now);
      },
      kova::test::kAnswerToADestroyMs))
      << "the main window gets a new window on the screen";
  if (!shownAgain) return;
  ASSERT_TRUE(kova::test::PumpUntil([] { return kova::test::ShownOnTheServer(MainFrame); }))
      << "the main window shows again";
  ASSERT_TRUE(kova::test::WindowManagerCaughtUp());
}

// ---- A box the program waits on ---------------------------------------------------------------

// What the DJ opens over the full-screen main window before another program destroys it.
enum class Box {
  kQuitQuestion,  // the toolkit's question the main window's close box asks
  kAbout,         // the skin's About
  kAddSongs,      // the skin's Add songs
};

struct BoxCase {
  const char* name;
  Box box;
};

void PrintTo(const BoxCase& c, std::ostream* out) { *out << c.name; }

class BoxOverTheMainWindowMadeAgainScreen
    : public kova::test::StartedProgramFixtureWith<kova::test::ToolkitDialogs>,
      public testing::WithParamInterface<BoxCase> {
 protected:
  void SetUpTheProgram() override {
    // A run before with a song in the list: the start asks for no songs.
    ASSERT_NE(kova::test::EarlierRunWithASong(dir_, "add_dir", -1), wxDefaultPosition);
    if (!RunAWindowManager()) GTEST_SKIP() << "no window manager (openbox) to run";
    ASSERT_TRUE(StartTheProgram());
    ASSERT_TRUE(kova::test::PumpUntil([] { return MainFrame->IsFullScreen(); }));
  }

  kova::test::TempDir dir_;
};

TEST_P(BoxOverTheMainWindowMadeAgainScreen, TheBoxStandsOverItAndTakesTheDjsClick) {
  const Box box = GetParam().box;
  // Inside the box's loop, where the program waits on it: the main window goes and comes back,
  // and the DJ's answer reaches the box.
  bool clicked = false;
  const auto destroyThenAnswer = [&](GtkWidget* window) {
    GtkWidget* main = static_cast<GtkWidget*>(MainFrame->GetHandle());
    ASSERT_NO_FATAL_FAILURE(DestroyTheMainWindowAndWaitForItsNewOne(true));
    EXPECT_TRUE(MainFrame->IsFullScreen()) << "the window made again is full screen";
    EXPECT_TRUE(kova::test::PumpUntil([&] { return kova::test::StackedAbove(window, main); }))
        << "the box stands over the window made again";
    switch (box) {
      case Box::kQuitQuestion:
        clicked = kova::test::ClickTheAnswer(window, GTK_RESPONSE_NO);
        break;
      case Box::kAbout: {
        // The skin's About opens as its button goes down, and the button holds the pointer
        // while the box shows, with or without a destroy: the DJ closes it with Escape.
        wxDialog* dialog = kova::test::ProgramDialog(window);
        ASSERT_NE(dialog, nullptr);
        clicked = kova::test::EscapeCloses(dialog);
        break;
      }
      case Box::kAddSongs: {
        // It has its close box only.
        wxDialog* dialog = kova::test::ProgramDialog(window);
        ASSERT_NE(dialog, nullptr);
        ASSERT_NO_FATAL_FAILURE(kova::test::RealClickOnTheCloseBox(dialog));
        clicked = kova::test::PumpUntil([window] { return !gtk_widget_get_mapped(window); });
        break;
      }
    }
  };
  if (box == Box::kQuitQuestion) {
    kova::test::HandsAtTheNextModalWindow hands(destroyThenAnswer);
    ASSERT_TRUE(kova::test::AskToCloseAsItsCloseBoxDoes(MainFrame));
    ASSERT_TRUE(kova::test::PumpUntil([&] { return hands.done(); })) << "no quit question came";
  } else {
    kova::test::HandsAtTheNextModalWindow hands(destroyThenAnswer);
    auto* control = kova::test::Control<QZCustomControl>(box == Box::kAbout ? "about" : "add");
    ASSERT_NE(control, nullptr);
    kova::test::RealClickInTheMiddle(control);
    ASSERT_TRUE(kova::test::PumpUntil([&] { return hands.done(); })) << "no box came";
  }
  EXPECT_TRUE(clicked) << "the box takes the DJ's answer over the window made again";
  ASSERT_TRUE(kova::test::PumpUntil([] { return !kova::test::ShownModalWindow(); }));
  ASSERT_NE(MainFrame, nullptr) << "the program runs on";
  EXPECT_TRUE(kova::test::ShownOnTheServer(MainFrame));
  kova::test::CaptureScreenWhenAsked("box_over_the_main_window_made_again");
}

INSTANTIATE_TEST_SUITE_P(Boxes, BoxOverTheMainWindowMadeAgainScreen,
                         testing::Values(BoxCase{"TheQuitQuestion", Box::kQuitQuestion},
                                         BoxCase{"About", Box::kAbout},
                                         BoxCase{"AddSongs", Box::kAddSongs}),
                         [](const testing::TestParamInfo<BoxCase>& info) {
                           return std::string(info.param.name);
                         });

// ---- A minimised window ---------------------------------------------------------------------

// The same pixels, each of them.
bool SamePicture(const wxImage& a, const wxImage& b) {
  return a.IsOk() && b.IsOk() && a.GetSize() == b.GetSize() &&
         std::equal(a.GetData(), a.GetData() + 3 * a.GetWidth() * a.GetHeight(), b.GetData());
}

// What the display server shows at a place on the screen.
struct Shown {
  const char* what;
  wxRect where;
  wxImage picture;
};

// Once the screen shows each as it was (a bounded wait), each failure naming what differs.
void ExpectShownAsBefore(const std::vector<Shown>& before) {
  for (const Shown& shown : before) {
    const wxImage now = kova::test::ScreenPixelsOnceShowing(
        shown.where, [&shown](const wxImage& read) { return SamePicture(read, shown.picture); });
    EXPECT_TRUE(SamePicture(now, shown.picture))
        << shown.what << " at " << Text(shown.where) << " shows otherwise than before";
  }
}

// The test screen, which the default skin's largest size fills.
const wxSize kScreen(1440, 900);

// The full-screen skin of the test screen (1440 x 900): it starts so, and a maximise of a window
// of a smaller size of it brings it back. The DJ plays a song on deck A.
class MinimisedMainWindowDestroyedScreen : public kova::test::StartedProgramFixture {
 protected:
  void SetUpTheProgram() override {
    if (!RunAWindowManager()) GTEST_SKIP() << "no window manager (openbox) to run";
    ASSERT_TRUE(StartTheProgram());
    ASSERT_TRUE(kova::test::PumpUntil([] { return MainFrame->IsFullScreen(); }));
    ASSERT_EQ(wxSize(currentSkinWidth, currentSkinHeight), kScreen);
    kova::test::WaitUntilTheMainWindowStaysPut();
    ASSERT_TRUE(RunASoundCard());
    ASSERT_NO_FATAL_FAILURE(kova::test::DropAToneOnDeckAAndPlay(songs_.path(), 120));
  }

  // A real click on the skin's own control of that action, once it shows.
  static void PressTheSkins(const char* action) {
    auto* control = kova::test::Control<QZCustomControl>(action);
    ASSERT_NE(control, nullptr) << action;
    ASSERT_TRUE(kova::test::PumpUntil([control] { return control->IsShownOnScreen(); })) << action;
    kova::test::WaitForTheNextFrame(control);
    kova::test::RealClickInTheMiddle(control);
  }

  // The skin's maximise, until the window has left or entered full screen and the window manager
  // has settled it.
  static void PressTheSkinsMaximise() {
    const bool wasFullScreen = MainFrame->IsFullScreen();
    ASSERT_NO_FATAL_FAILURE(PressTheSkins("maximize"));
    ASSERT_TRUE(kova::test::PumpUntil([&] { return MainFrame->IsFullScreen() != wasFullScreen; }))
        << "the skin's maximise " << (wasFullScreen ? "leaves" : "enters") << " full screen";
    kova::test::PumpUntil([] { return FRefitMainFrameToSkinPasses <= 0; });
    kova::test::WaitUntilTheMainWindowStaysPut();
    kova::test::ServerPlaceWhenSettled(MainFrame);
  }

  // Where the full-screen skin shows its first rows (the top bar's Talk over), its Rec row and
  // its bottom rows, as the screen shows them now.
  static std::vector<Shown> FullScreenSkin() {
    std::vector<Shown> shown;
    for (const char* action : {"talkover", "recording"}) {
      auto* control = kova::test::Control<QZCustomControl>(action);
      if (!control) {
        ADD_FAILURE() << "the skin has no " << action;
        continue;
      }
      shown.push_back({action, control->GetScreenRect(), {}});
    }
    shown.push_back({"the bottom rows", wxRect(0, kScreen.y - 10, kScreen.x, 10), {}});
    for (Shown& each : shown) each.picture = kova::test::ScreenPixels(each.where);
    return shown;
  }

  // The skin's full screen: it fills the screen, its picture as before from the top bar to the
  // bottom row.
  static void ExpectTheFullScreenSkin(const std::vector<Shown>& before) {
    EXPECT_TRUE(MainFrame->IsFullScreen());
    EXPECT_EQ(wxSize(currentSkinWidth, currentSkinHeight), kScreen);
    EXPECT_EQ(Text(kova::test::ServerPlace(MainFrame)), Text(wxRect(wxPoint(), kScreen)))
        << "the skin fills the screen";
    ExpectShownAsBefore(before);
  }

  // A window of the skin's largest size that shows whole in one, as the screen shows its menu
  // bar and deck B's Load button now, wherever the window is.
  static std::vector<Shown> WindowOfTheSkin() {
    std::vector<Shown> shown;
    auto* load = kova::test::Control<QZCustomControl>("deck_load", 1);
    if (!load || !MainFrame->menuBar) {
      ADD_FAILURE() << "no Load button of deck B or no menu bar";
      return shown;
    }
    shown.push_back({"the menu bar", MainFrame->menuBar->GetScreenRect(), {}});
    shown.push_back({"deck B's Load", load->GetScreenRect(), {}});
    for (Shown& each : shown) each.picture = kova::test::ScreenPixels(each.where);
    return shown;
  }

  // The window of that size with the menu bar above the skin, inside the work area, showing its
  // menu bar and skin as before (pictures taken where they show now).
  static void ExpectTheWindowOfTheSkin(const std::vector<Shown>& before) {
    ASSERT_FALSE(MainFrame->IsFullScreen());
    EXPECT_EQ(wxSize(currentSkinWidth, currentSkinHeight),
              wxSize(kova::defaultskin::kLaptop.width, kova::defaultskin::kLaptop.height));
    ASSERT_NE(MainFrame->menuBar, nullptr);
    EXPECT_TRUE(MainFrame->menuBar->IsShownOnScreen()) << "the menu bar above the skin";
    const wxRect own = kova::test::ServerPlaceOfItsOwnArea(MainFrame);
    const wxRect work = kova::test::WorkAreaOnTheServer();
    EXPECT_TRUE(work.Contains(own)) << "the menu bar and the skin at " << Text(own)
                                    << " reach past the work area " << Text(work);
    EXPECT_GE(own.height, kova::defaultskin::kLaptop.height + MainFrame->menuBar->GetSize().y);
    std::vector<Shown> now = WindowOfTheSkin();
    ASSERT_EQ(now.size(), before.size());
    for (size_t i = 0; i < now.size(); ++i) now[i].picture = before[i].picture;
    ExpectShownAsBefore(now);
  }

  // The DJ minimises the window with the skin's minimise; another program destroys it then; the
  // program makes it again, minimised as the DJ left it; the DJ brings it back from the task
  // bar, which asks the window manager to activate it.
  static void MinimiseDestroyAndBringBack() {
    ASSERT_NO_FATAL_FAILURE(PressTheSkins("minimize"));
    ASSERT_TRUE(kova::test::PumpUntil([] {
      return kova::test::ManagedStateOf(MainFrame) == IconicState &&
             !kova::test::ShownOnTheServer(MainFrame);
    })) << "the window manager minimises the main window";
    ASSERT_NO_FATAL_FAILURE(DestroyTheMainWindowAndWaitForItsNewOne(false));
    EXPECT_TRUE(kova::test::PumpUntil([] {
      return kova::test::ManagedStateOf(MainFrame) == IconicState;
    })) << "the window made again waits minimised, as the DJ left it";
    ASSERT_TRUE(kova::test::WindowManagerCaughtUp());
    EXPECT_FALSE(kova::test::ShownOnTheServer(MainFrame)) << "it shows before the DJ asks";
    ASSERT_NO_FATAL_FAILURE(kova::test::AskToActivate(MainFrame));
    ASSERT_TRUE(kova::test::PumpUntil([] {
      return kova::test::ShownOnTheServer(MainFrame) && !MainFrame->IsIconized();
    })) << "the task bar brings it back";
    kova::test::PumpUntil([] { return FRefitMainFrameToSkinPasses <= 0; });
    kova::test::WaitUntilTheMainWindowStaysPut();
    EXPECT_TRUE(kova::test::DeckAPlays()) << "the song plays on";
  }

  kova::test::TempDir songs_;
};

TEST_F(MinimisedMainWindowDestroyedScreen, TheFullScreenSkinComesBackWholeAndMaximises) {
  const std::vector<Shown> fullScreen = FullScreenSkin();
  // What the skin's maximise shows of the window it leaves full screen for, and full screen
  // again, before any destroy.
  ASSERT_NO_FATAL_FAILURE(PressTheSkinsMaximise());
  const std::vector<Shown> window = WindowOfTheSkin();
  ASSERT_NO_FATAL_FAILURE(PressTheSkinsMaximise());
  ASSERT_NO_FATAL_FAILURE(ExpectTheFullScreenSkin(fullScreen));

  // Whether the toolkit still owed the window a layout as its clock stopped with the minimise
  // depends on how quickly the window manager answered the minimise: twice makes it near sure.
  for (int round = 1; round <= 2; ++round) {
    SCOPED_TRACE("minimised and destroyed " + std::to_string(round) + " time(s)");
    ASSERT_NO_FATAL_FAILURE(MinimiseDestroyAndBringBack());
    ASSERT_NO_FATAL_FAILURE(ExpectTheFullScreenSkin(fullScreen));
  }
  kova::test::CaptureScreenWhenAsked("minimised_main_window_made_again_full_screen");

  ASSERT_NO_FATAL_FAILURE(PressTheSkinsMaximise());
  kova::test::CaptureScreenWhenAsked("minimised_main_window_made_again_then_maximise");
  ExpectTheWindowOfTheSkin(window);
}

TEST_F(MinimisedMainWindowDestroyedScreen, TheDjsWindowComesBackAtItsPlaceWholeAndMaximises) {
  const std::vector<Shown> fullScreen = FullScreenSkin();
  // The DJ leaves full screen with the skin's maximise and drags the window into the work
  // area's bottom right corner.
  ASSERT_NO_FATAL_FAILURE(PressTheSkinsMaximise());
  const wxRect area = kova::test::WorkAreaOnTheServer();
  const wxRect was = kova::test::ServerPlaceWhenSettled(MainFrame);
  ASSERT_FALSE(kova::test::DragByTheTitleBar(MainFrame, wxPoint(area.GetRight() - was.GetRight(),
                                                                area.GetBottom() - was.GetBottom()))
                   .IsEmpty());
  kova::test::WaitUntilTheMainWindowStaysPut();
  const wxRect place = kova::test::ServerPlaceWhenSettled(MainFrame);
  ASSERT_NE(place.GetPosition(), was.GetPosition()) << "the DJ moved the window";
  const std::vector<Shown> window = WindowOfTheSkin();

  // The second time, the window manager has brought the window back from a minimise before: its
  // frame flying back from the task bar is no place the window stands at.
  for (int round = 1; round <= 2; ++round) {
    SCOPED_TRACE("minimised and destroyed " + std::to_string(round) + " time(s)");
    ASSERT_NO_FATAL_FAILURE(MinimiseDestroyAndBringBack());
    EXPECT_EQ(Text(kova::test::ServerPlaceWhenSettled(MainFrame)), Text(place))
        << "where the DJ left it";
    ASSERT_NO_FATAL_FAILURE(ExpectTheWindowOfTheSkin(window));
  }
  kova::test::CaptureScreenWhenAsked("minimised_main_window_made_again_in_a_window");

  ASSERT_NO_FATAL_FAILURE(PressTheSkinsMaximise());
  kova::test::CaptureScreenWhenAsked("minimised_main_window_made_again_then_full_screen");
  ExpectTheFullScreenSkin(fullScreen);
}

}  // namespace
