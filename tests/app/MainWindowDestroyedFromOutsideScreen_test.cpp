// The main window another program destroys (a window manager that fails, a tool that kills
// windows), in the started program (default skin, its own seams) under openbox on the 1440 x 900
// test display, the DJ's clicks and keys sent through the display server and the destroy from a
// client of the test's own. A box the program waits on (the quit question, About, Add songs)
// stands over the full-screen window made again and takes the DJ's answer.
#include <gtest/gtest.h>
#include <wx/button.h>
#include <wx/dialog.h>
#include <wx/weakref.h>

#include <string>

#include "app/MainFunctions.h"
#include "fixtures/ChildProgramSteps.h"
#include "fixtures/CloseBoxSteps.h"
#include "fixtures/DesktopSteps.h"
#include "fixtures/ModalWindowSteps.h"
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

}  // namespace
