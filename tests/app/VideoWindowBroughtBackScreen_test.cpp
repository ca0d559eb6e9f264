// The video window the DJ brings back with the skin's Video button, in the started program
// (default skin, its own seams) under openbox on the 1440 x 900 test display, the DJ's clicks
// and keys sent through the display server. However the window went (minimised or closed, in a
// window or in full screen), it comes back over the program's windows with the keyboard: in full
// screen, the DJ's Escape leaves full screen at once. A window another program destroyed comes
// back as a new one, where it was, that draws its picture and takes the DJ's keys, as often as
// it is destroyed. However it stood while a modal window of the program's came and went (shown
// under it, closed, destroyed), it floats over the whole program afterwards: a minimise of it
// hides it alone.
#include <gtest/gtest.h>
#include <wx/button.h>
#include <wx/display.h>
#include <wx/slider.h>

#include <string>

#include "app/MainFunctions.h"
#include "common/QZActions.h"
#include "fixtures/ChildProgramSteps.h"
#include "fixtures/CloseBoxSteps.h"
#include "fixtures/DesktopSteps.h"
#include "fixtures/ModalWindowSteps.h"
#include "fixtures/SkinnedWindows.h"
#include "fixtures/StartedProgramFixture.h"
#include "fixtures/StartedProgramSteps.h"
#include "fixtures/TempDir.h"
#include "fixtures/ToolkitWaits.h"
#include "fixtures/VideoWindowSteps.h"
#include "fixtures/WindowStateSteps.h"
#include "gui/QZCustomControl.h"
#include "gui/QZVideoPreviewFrame.h"

// clang-format off
// Last: the X headers' macros would clash with names above.
#include <gtk/gtk.h>
#include <gdk/gdkx.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
// clang-format on

namespace {

using kova::test::Text;

Window ServerWindowOf(wxWindow* window) {
  return kova::test::ServerWindowOf(static_cast<GtkWidget*>(window->GetHandle()));
}

// The window manager has given the video window the keyboard: keys typed go there.
bool VideoWindowHasTheKeyboard() {
  return videoGLFrame &&
         kova::test::WindowHasTheKeyboard(static_cast<GtkWidget*>(videoGLFrame->GetHandle()));
}

// The screen the video window is on, as the toolkit knows it.
wxRect VideoScreen() {
  const int index = wxDisplay::GetFromWindow(videoGLFrame);
  return wxDisplay(index == wxNOT_FOUND ? 0u : static_cast<unsigned>(index)).GetGeometry();
}

// The window shows its picture over the whole screen, and nothing else.
bool FillsTheScreen() {
  return videoGLFrame->IsInFullScreen() &&
         kova::test::ClientAreaOnTheServer(videoGLFrame) == VideoScreen() &&
         videoGLFrame->GetOutputCanvas()->GetScreenRect() == VideoScreen();
}

// The window shows in a window of its own with its button and fader under the picture.
bool ShowsInAWindow() {
  return !videoGLFrame->IsInFullScreen() && kova::test::ShownOnTheServer(videoGLFrame) &&
         videoGLFrame->GetFullScreenButton()->IsShownOnScreen() &&
         videoGLFrame->GetFader()->IsShownOnScreen();
}

// How the DJ makes the window go: the window manager's minimise, asked as its title bar's box
// asks it (and xdotool's windowminimize, which sends the same), or as a pager asks it; or its
// close, asked as the close box and the window menu ask it.
enum class Away { kMinimiseBox, kPager, kClose };

void MakeItGo(Away how) {
  Display* display = XOpenDisplay(nullptr);
  ASSERT_NE(display, nullptr);
  const Window own = ServerWindowOf(videoGLFrame);
  switch (how) {
    case Away::kMinimiseBox:
      kova::test::AskTheWindowManager(display, own, "WM_CHANGE_STATE", IconicState);
      break;
    case Away::kPager:
      kova::test::AskTheWindowManager(
          display, own, "_NET_WM_STATE", 1,
          static_cast<long>(XInternAtom(display, "_NET_WM_STATE_HIDDEN", False)));
      break;
    case Away::kClose:
      ASSERT_TRUE(kova::test::AskToCloseAsItsCloseBoxDoes(videoGLFrame));
      break;
  }
  XCloseDisplay(display);
  ASSERT_TRUE(kova::test::PumpUntil([] { return !kova::test::ShownOnTheServer(videoGLFrame); }))
      << "the video window goes";
  ASSERT_TRUE(kova::test::PumpUntil([] { return cfg_enable_video_mixing_window == 0; }))
      << "the video window goes as its close box makes it go";
}

class VideoWindowBroughtBackScreen : public kova::test::StartedProgramFixture {
 protected:
  void SetUpTheProgram() override {
    if (!RunAWindowManager()) GTEST_SKIP() << "no window manager (openbox) to run";
    ASSERT_TRUE(StartTheProgram());
    place_ = kova::test::TheVideoWindowOfTheStart();
    ASSERT_FALSE(place_.IsEmpty());
  }

  static void PressFullScreen() {
    wxButton* button = videoGLFrame->GetFullScreenButton();
    ASSERT_TRUE(button->IsShownOnScreen());
    kova::test::RealClickInTheMiddle(button);
    ASSERT_TRUE(kova::test::PumpUntil(FillsTheScreen))
        << "the Full screen button fills the screen: the window's client area at "
        << Text(kova::test::ClientAreaOnTheServer(videoGLFrame)) << ", the screen "
        << Text(VideoScreen());
  }

  // The DJ's Escape, typed where the keyboard is, gives the window back at its place with its
  // controls.
  void EscapeLeavesFullScreen() const {
    kova::test::RealChar(WXK_ESCAPE);
    EXPECT_TRUE(kova::test::PumpUntil(ShowsInAWindow)) << "Escape leaves full screen";
    EXPECT_EQ(Text(kova::test::ServerPlaceWhenSettled(videoGLFrame)), Text(place_));
  }

  wxRect place_;
};

struct WayOut {
  const char* name;
  bool fullScreen;  // the window was in full screen when it went
  Away away;
};

void PrintTo(const WayOut& w, std::ostream* out) {
  *out << w.name;
}

class VideoWindowBroughtBackWithTheKeyboardScreen : public VideoWindowBroughtBackScreen,
                                                    public testing::WithParamInterface<WayOut> {};

TEST_P(VideoWindowBroughtBackWithTheKeyboardScreen, TheVideoButtonBringsItBackWithTheKeyboard) {
  if (GetParam().fullScreen) {
    ASSERT_NO_FATAL_FAILURE(PressFullScreen());
  }
  ASSERT_NO_FATAL_FAILURE(MakeItGo(GetParam().away));
  // The main window under it has the keyboard meanwhile.
  ASSERT_TRUE(kova::test::PumpUntil([] {
    return kova::test::WindowHasTheKeyboard(static_cast<GtkWidget*>(MainFrame->GetHandle()));
  })) << "the main window takes the keyboard back";

  ASSERT_FALSE(kova::test::OpenTheVideoWindowWithTheVideoButton().IsEmpty());
  EXPECT_TRUE(kova::test::PumpUntil(VideoWindowHasTheKeyboard))
      << "the window brought back takes the keyboard";
  if (GetParam().fullScreen) {
    EXPECT_TRUE(kova::test::PumpUntil(FillsTheScreen)) << "it comes back in full screen";
    EscapeLeavesFullScreen();
  } else {
    EXPECT_TRUE(kova::test::PumpUntil(ShowsInAWindow));
    EXPECT_EQ(Text(kova::test::ServerPlaceWhenSettled(videoGLFrame)), Text(place_));
  }
}

INSTANTIATE_TEST_SUITE_P(WaysOut, VideoWindowBroughtBackWithTheKeyboardScreen,
                         testing::Values(WayOut{"MinimisedInFullScreen", true, Away::kMinimiseBox},
                                         WayOut{"HiddenByAPagerInFullScreen", true, Away::kPager},
                                         WayOut{"ClosedInFullScreen", true, Away::kClose},
                                         WayOut{"MinimisedInAWindow", false, Away::kMinimiseBox},
                                         WayOut{"ClosedInAWindow", false, Away::kClose}),
                         [](const testing::TestParamInfo<WayOut>& info) {
                           return std::string(info.param.name);
                         });

// Another program destroys the window's window on the screen (a window manager that fails, a
// tool that kills windows), while it shows or after the DJ closed it.
struct Destroy {
  const char* name;
  bool closedFirst;
};

void PrintTo(const Destroy& d, std::ostream* out) {
  *out << d.name;
}

// Another client destroys the window's window, and the program goes on without it: the DJ
// finds the skin's Video button.
void DestroyFromOutside(bool closedFirst) {
  if (closedFirst) {
    ASSERT_NO_FATAL_FAILURE(kova::test::CloseTheVideoWindowWithItsCloseBox());
  }
  Display* display = XOpenDisplay(nullptr);
  ASSERT_NE(display, nullptr);
  XDestroyWindow(display, ServerWindowOf(videoGLFrame));
  XSync(display, False);
  XCloseDisplay(display);
  ASSERT_TRUE(kova::test::PumpUntil([] { return !kova::test::ShownOnTheServer(videoGLFrame); }));
  ASSERT_TRUE(kova::test::PumpUntil([] { return cfg_enable_video_mixing_window == 0; }))
      << "the window went as its close box makes it go";
  auto* button = kova::test::Control<QZCustomControl>("enable_video");
  ASSERT_NE(button, nullptr);
  ASSERT_TRUE(kova::test::PumpUntil([button] { return button->IsShownOnScreen(); }))
      << "the Video button offers the window again";
  ASSERT_NE(MainFrame, nullptr);
  EXPECT_TRUE(kova::test::ShownOnTheServer(MainFrame)) << "the program goes on";
}

class VideoWindowDestroyedFromOutsideScreen : public VideoWindowBroughtBackScreen,
                                              public testing::WithParamInterface<Destroy> {};

TEST_P(VideoWindowDestroyedFromOutsideScreen, TheVideoButtonBringsAWorkingWindowBack) {
  const wxSize client = kova::test::ClientAreaOnTheServer(videoGLFrame).GetSize();
  for (int round = 1; round <= 2; ++round) {
    SCOPED_TRACE("destroyed " + std::to_string(round) + " time(s)");
    ASSERT_NO_FATAL_FAILURE(DestroyFromOutside(GetParam().closedFirst));

    const wxRect back = kova::test::OpenTheVideoWindowWithTheVideoButton();
    ASSERT_FALSE(back.IsEmpty()) << "the Video button brings a window back";
    EXPECT_EQ(Text(back), Text(place_)) << "where it was";
    EXPECT_EQ(kova::test::ClientAreaOnTheServer(videoGLFrame).GetSize(), client)
        << "at the size it had";
    EXPECT_EQ(cfg_enable_video_mixing_window, 1);
    // It draws its picture: the output canvas has drawn with its drawing context, and the
    // screen shows the picture black where nothing plays, the controls under it.
    ASSERT_TRUE(kova::test::PumpUntil([] {
      return videoGLFrame->GetOutputCanvas()->IsInitialised();
    })) << "the picture draws";
    const wxRect picture = videoGLFrame->GetOutputCanvas()->GetScreenRect();
    const wxImage shown = kova::test::ScreenPixelsOnceShowing(picture, [](const wxImage& image) {
      return image.IsOk() &&
             kova::test::SameColour(
                 kova::test::ImagePixel(image, image.GetWidth() / 2, image.GetHeight() / 2),
                 *wxBLACK);
    });
    EXPECT_TRUE(
        shown.IsOk() &&
        kova::test::SameColour(
            kova::test::ImagePixel(shown, shown.GetWidth() / 2, shown.GetHeight() / 2), *wxBLACK))
        << "the picture at " << Text(picture);
    EXPECT_TRUE(ShowsInAWindow()) << "its button and fader show";
    // It takes the DJ's keys: the keyboard, and its full screen's Escape.
    EXPECT_TRUE(kova::test::PumpUntil(VideoWindowHasTheKeyboard));
    ASSERT_NO_FATAL_FAILURE(PressFullScreen());
    EscapeLeavesFullScreen();
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, VideoWindowDestroyedFromOutsideScreen,
                         testing::Values(Destroy{"WhileItShows", false},
                                         Destroy{"AfterItWasClosed", true}),
                         [](const testing::TestParamInfo<Destroy>& info) {
                           return std::string(info.param.name);
                         });

TEST_F(VideoWindowBroughtBackScreen, AProgramWhoseVideoWindowWasDestroyedClosesAsUsual) {
  ASSERT_NO_FATAL_FAILURE(DestroyFromOutside(false));
  CloseTheProgram();
  EXPECT_EQ(MainFrame, nullptr) << "the program closed";
  EXPECT_EQ(kova::test::StoredSetting(env_, "VideoEnabled"), 0)
      << "the settings were written at the close, video mixing off as the window went";
}

// How the window stood while the modal window came and went.
struct AModalWindowMeanwhile {
  const char* name;
  bool closed;     // the DJ closed it with its close box before
  bool destroyed;  // another program destroyed it (while it showed) before
};

void PrintTo(const AModalWindowMeanwhile& m, std::ostream* out) {
  *out << m.name;
}

// The toolkit's own quit question is the modal window: the close box of the main window asks it.
class VideoWindowAfterAModalWindowScreen
    : public kova::test::StartedProgramFixtureWith<kova::test::ToolkitDialogs>,
      public testing::WithParamInterface<AModalWindowMeanwhile> {
 protected:
  void SetUpTheProgram() override {
    if (!RunAWindowManager()) GTEST_SKIP() << "no window manager (openbox) to run";
    // A run before with a song in the list: the start asks for no songs.
    ASSERT_NE(kova::test::EarlierRunWithASong(dir_, "add_dir", -1), wxDefaultPosition);
    ASSERT_TRUE(StartTheProgram());
    place_ = kova::test::TheVideoWindowOfTheStart();
    ASSERT_FALSE(place_.IsEmpty());
  }

  kova::test::TempDir dir_;
  wxRect place_;
};

TEST_P(VideoWindowAfterAModalWindowScreen, ItStillMinimisesAlone) {
  const AModalWindowMeanwhile& meanwhile = GetParam();
  if (meanwhile.destroyed) {
    ASSERT_NO_FATAL_FAILURE(DestroyFromOutside(false));
  } else if (meanwhile.closed) {
    ASSERT_NO_FATAL_FAILURE(kova::test::CloseTheVideoWindowWithItsCloseBox());
  }
  const bool away = meanwhile.closed || meanwhile.destroyed;
  ASSERT_NO_FATAL_FAILURE(kova::test::AnswerNoToTheQuitQuestion([&](GtkWidget* question) {
    if (!away) {
      EXPECT_TRUE(
          kova::test::StackedAbove(question, static_cast<GtkWidget*>(videoGLFrame->GetHandle())))
          << "the modal window stands over the video window";
    }
  }));
  if (away) {
    const wxRect back = kova::test::OpenTheVideoWindowWithTheVideoButton();
    ASSERT_FALSE(back.IsEmpty()) << "the Video button brings the window back";
    EXPECT_EQ(Text(back), Text(place_));
  }
  kova::test::MinimiseTheVideoWindowAlone(kova::test::kMinimiseRequests[0]);
}

INSTANTIATE_TEST_SUITE_P(Meanwhile, VideoWindowAfterAModalWindowScreen,
                         testing::Values(AModalWindowMeanwhile{"ShownUnderIt", false, false},
                                         AModalWindowMeanwhile{"Closed", true, false},
                                         AModalWindowMeanwhile{"DestroyedFromOutside", false,
                                                               true}),
                         [](const testing::TestParamInfo<AModalWindowMeanwhile>& info) {
                           return std::string(info.param.name);
                         });

}  // namespace
