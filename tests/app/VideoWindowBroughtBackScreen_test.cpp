// The video window the DJ brings back with the skin's Video button, in the started program
// (default skin, its own seams) under openbox on the 1440 x 900 test display, the DJ's clicks
// and keys sent through the display server. However the window went (minimised or closed, in a
// window or in full screen), it comes back over the program's windows with the keyboard: in full
// screen, the DJ's Escape leaves full screen at once. A window another program destroyed comes
// back as a new one, where it was, that draws its picture and takes the DJ's keys, as often as
// it is destroyed; destroyed while a karaoke song plays, it comes back where the DJ dragged it,
// with the fader where the DJ left it, and draws the song's picture mixed by that fader. However it stood while a modal window of the program's came and went (shown
// under it, closed, destroyed), it floats over the whole program afterwards: a minimise of it
// hides it alone.
#include <gtest/gtest.h>
#include <wx/button.h>
#include <wx/display.h>
#include <wx/slider.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>

#include "app/MainFunctions.h"
#include "common/QZActions.h"
#include "fixtures/CdgWriter.h"
#include "fixtures/ChildProgramSteps.h"
#include "fixtures/CloseBoxSteps.h"
#include "fixtures/DesktopSteps.h"
#include "fixtures/ModalWindowSteps.h"
#include "fixtures/Signals.h"
#include "fixtures/ScreenPixels.h"
#include "fixtures/SkinnedWindows.h"
#include "fixtures/StartedProgramFixture.h"
#include "fixtures/StartedProgramSteps.h"
#include "fixtures/TempDir.h"
#include "fixtures/ToolkitWaits.h"
#include "fixtures/VideoWindowSteps.h"
#include "fixtures/Waits.h"
#include "fixtures/WindowStateSteps.h"
#include "gui/QZCustomControl.h"
#include "gui/QZVideoPreviewFrame.h"
#include "gui/QZVideoSourceRenderer.h"

// clang-format off
// Last: the X headers' macros would clash with names above.
#include <gtk/gtk.h>
#include <gdk/gdkx.h>
#include <X11/Xatom.h>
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
  ASSERT_NO_FATAL_FAILURE(kova::test::DestroyFromOutside(videoGLFrame));
  ASSERT_TRUE(kova::test::PumpUntil([] { return !kova::test::ShownOnTheServer(videoGLFrame); },
                                    kova::test::kAnswerToADestroyMs));
  ASSERT_TRUE(kova::test::PumpUntil([] { return cfg_enable_video_mixing_window == 0; },
                                    kova::test::kAnswerToADestroyMs))
      << "the window went as its close box makes it go";
  auto* button = kova::test::Control<QZCustomControl>("enable_video");
  ASSERT_NE(button, nullptr);
  ASSERT_TRUE(kova::test::PumpUntil([button] { return button->IsShownOnScreen(); },
                                    kova::test::kAnswerToADestroyMs))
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

// The window manager tells the closed window's frame anew (as it does while it takes a window in
// or lets it go) just before another client destroys the window: the toolkit reads the frame of
// a window that went as it hears of the change. The program outlives the display server's error
// about it, and the Video button brings a working window back.
TEST_F(VideoWindowBroughtBackScreen, AWindowDestroyedAsItsFrameIsToldOutlivesTheToolkitsRead) {
  ASSERT_NO_FATAL_FAILURE(kova::test::CloseTheVideoWindowWithItsCloseBox());
  GdkWindow* shown = gtk_widget_get_window(static_cast<GtkWidget*>(videoGLFrame->GetHandle()));
  const Window own = ServerWindowOf(videoGLFrame);
  ASSERT_TRUE(shown && own);
  g_object_ref(shown);
  Display* other = XOpenDisplay(nullptr);
  ASSERT_NE(other, nullptr);
  // The toolkit reads of the change before it reads of the destroy: the server tells it in
  // that order.
  const long extents[4] = {1, 1, 24, 1};
  XChangeProperty(other, own, XInternAtom(other, "_NET_FRAME_EXTENTS", False), XA_CARDINAL, 32,
                  PropModeReplace, reinterpret_cast<const unsigned char*>(extents), 4);
  XDestroyWindow(other, own);
  XSync(other, False);
  XCloseDisplay(other);
  const bool heard = kova::test::PumpUntil([shown] { return gdk_window_is_destroyed(shown) != 0; });
  g_object_unref(shown);
  ASSERT_TRUE(heard) << "the toolkit takes the destroy in";
  ASSERT_NE(MainFrame, nullptr);
  EXPECT_TRUE(kova::test::ShownOnTheServer(MainFrame)) << "the program goes on";

  const wxRect back = kova::test::OpenTheVideoWindowWithTheVideoButton();
  ASSERT_FALSE(back.IsEmpty()) << "the Video button brings a window back";
  EXPECT_EQ(Text(back), Text(place_)) << "where it was";
  EXPECT_TRUE(ShowsInAWindow()) << "its button and fader show";
}

// ---- A karaoke song plays ------------------------------------------------------------------------

// A karaoke pair in dir: a minute of tone and a CD+G screen all red (its colour 1), drawn anew
// ten times a second as a song's words are. Answers the song's sound file, which the deck loads
// with its pictures beside it.
std::string WriteARedKaraokeSong(const kova::test::TempDir& dir) {
  const std::string mp3 = dir.file("Red.mp3");
  EXPECT_EQ(kova::test::RunTool("ffmpeg -nostdin -v error -y -f lavfi -i "
                                "'sine=frequency=440:sample_rate=44100:duration=60' -ac 2 "
                                "-c:a libmp3lame -b:a 128k '" +
                                mp3 + "'"),
            0);
  const kova::test::Rgb4 palette[8] = {{0, 0, 0}, {15, 0, 0}, {0, 15, 0}, {0, 0, 15},
                                       {15, 15, 15}, {8, 4, 2}, {15, 15, 0}, {0, 15, 15}};
  kova::test::CdgWriter cdg(60 * kova::test::kCdgPacketsPerSecond);
  cdg.LoadColours(0, false, palette);
  for (int packet = 1; packet < 60 * kova::test::kCdgPacketsPerSecond; packet += 30) {
    cdg.MemoryPreset(packet, 1);
  }
  dir.write("Red.cdg", cdg.bytes());
  return mp3;
}

// What the video window's picture shows on the screen: how many of its pixels show the song's
// red, of how many, and the red of the one in the middle.
struct PictureShown {
  int lit = 0;
  int pixels = 0;
  int middleRed = 0;
};

PictureShown ReadThePicture(const wxImage& image) {
  PictureShown shown;
  if (!image.IsOk()) return shown;
  shown.pixels = image.GetWidth() * image.GetHeight();
  for (int y = 0; y < image.GetHeight(); ++y) {
    for (int x = 0; x < image.GetWidth(); ++x) {
      const wxColour pixel = kova::test::ImagePixel(image, x, y);
      if (pixel.Red() > 40 && pixel.Green() < 30 && pixel.Blue() < 30) ++shown.lit;
    }
  }
  shown.middleRed =
      kova::test::ImagePixel(image, image.GetWidth() / 2, image.GetHeight() / 2).Red();
  return shown;
}

// The song's red shows over most of the picture, as bright as deck A's weight in the mix of a
// fader at value makes it.
bool ShowsTheSongMixedAt(const PictureShown& shown, int value) {
  const int red = static_cast<int>(std::lrint(255.0 * (1.0 - value / 100.0)));
  return shown.pixels > 0 && shown.lit > shown.pixels / 2 && std::abs(shown.middleRed - red) <= 12;
}

// The picture of the video window once it shows the song mixed at value (bounded wait).
PictureShown ThePictureOnceMixedAt(int value) {
  const wxRect picture = videoGLFrame->GetOutputCanvas()->GetScreenRect();
  return ReadThePicture(kova::test::ScreenPixelsOnceShowing(
      picture, [value](const wxImage& image) { return ShowsTheSongMixedAt(ReadThePicture(image), value); }));
}

std::string Told(const PictureShown& shown) {
  return std::to_string(shown.lit) + " of " + std::to_string(shown.pixels) +
         " pixels lit, the middle one's red " + std::to_string(shown.middleRed);
}

TEST_F(VideoWindowBroughtBackScreen,
       DestroyedWhileASongPlaysItComesBackWhereTheDjPutItWithTheDjsFaderDrawingTheSong) {
  ASSERT_TRUE(RunASoundCard());
  kova::test::TempDir dir;
  const std::string song = WriteARedKaraokeSong(dir);
  ASSERT_NO_FATAL_FAILURE(kova::test::DropOnDeckAAndPlay(song));
  ASSERT_TRUE(ShowsTheSongMixedAt(ThePictureOnceMixedAt(50), 50)) << "the song's picture shows";

  // The DJ moves the video fader towards deck A with a click on its track, then drags the window
  // by its title bar to a place of their own.
  wxSlider* fader = videoGLFrame->GetFader();
  kova::test::RealClick(fader, fader->GetClientSize().x / 5, fader->GetClientSize().y / 2);
  ASSERT_TRUE(kova::test::PumpUntil([fader] { return fader->GetValue() <= 35; }))
      << "the fader follows the click: " << fader->GetValue();
  const int value = fader->GetValue();
  ASSERT_DOUBLE_EQ(alpha_video_crossfader, value / 100.0);
  const PictureShown mixed = ThePictureOnceMixedAt(value);
  ASSERT_TRUE(ShowsTheSongMixedAt(mixed, value)) << "at " << value << ": " << Told(mixed);
  const wxPoint by(place_.x > 500 ? -200 : 200, place_.y > 300 ? -90 : 90);
  const wxRect dragged = kova::test::DragByTheTitleBar(videoGLFrame, by);
  ASSERT_FALSE(dragged.IsEmpty());

  for (int round = 1; round <= 2; ++round) {
    SCOPED_TRACE("destroyed " + std::to_string(round) + " time(s)");
    ASSERT_NO_FATAL_FAILURE(DestroyFromOutside(false));
    ASSERT_TRUE(kova::test::DeckAPlays()) << "the song plays on";
    const wxRect back = kova::test::OpenTheVideoWindowWithTheVideoButton();
    ASSERT_FALSE(back.IsEmpty()) << "the Video button brings a window back";
    EXPECT_EQ(Text(back), Text(dragged)) << "where the DJ put it";
    EXPECT_EQ(videoGLFrame->GetFader()->GetValue(), value) << "the fader where the DJ left it";
    EXPECT_DOUBLE_EQ(alpha_video_crossfader, value / 100.0) << "the mix the fader shows";
    // It draws the song as it goes on, mixed by that fader.
    const PictureShown shown = ThePictureOnceMixedAt(value);
    EXPECT_TRUE(ShowsTheSongMixedAt(shown, value)) << Told(shown);
  }
  kova::test::CaptureScreenWhenAsked("video_window_made_again_over_a_song");
}

// ---- The skin's preview of a karaoke song -------------------------------------------------------

// A karaoke pair in dir whose picture shows where each of its parts lies: red (colour 1) over
// the whole screen, a green band down the left, a blue band along the bottom right of it and a
// white box in the upper right, drawn tile by tile in the song's first second and a half; one
// tile of the box is drawn again ten times a second after that, as a song's words are.
std::string WriteAPatternedKaraokeSong(const kova::test::TempDir& dir) {
  const std::string mp3 = dir.file("Pattern.mp3");
  EXPECT_EQ(kova::test::RunTool("ffmpeg -nostdin -v error -y -f lavfi -i "
                                "'sine=frequency=440:sample_rate=44100:duration=30' -ac 2 "
                                "-c:a libmp3lame -b:a 128k '" +
                                mp3 + "'"),
            0);
  const kova::test::Rgb4 palette[8] = {{0, 0, 0}, {15, 0, 0}, {0, 15, 0}, {0, 0, 15},
                                       {15, 15, 15}, {8, 4, 2}, {15, 15, 0}, {0, 15, 15}};
  const int packets = 30 * kova::test::kCdgPacketsPerSecond;
  kova::test::CdgWriter cdg(packets);
  cdg.LoadColours(0, false, palette);
  cdg.MemoryPreset(1, 1);
  int packet = 2;
  // Tiles are 6 pixels wide and 12 high: 50 columns, 18 rows.
  for (int row = 0; row < 18; ++row) {
    for (int column = 0; column < 50; ++column) {
      int colour = 0;
      if (column < 10) {
        colour = 2;
      } else if (row >= 14) {
        colour = 3;
      } else if (row >= 3 && row < 8 && column >= 30 && column < 40) {
        colour = 4;
      }
      if (colour) cdg.SolidTile(packet++, colour, row, column);
    }
  }
  for (packet = 450; packet < packets; packet += 30) cdg.SolidTile(packet, 4, 5, 35);
  dir.write("Pattern.cdg", cdg.bytes());
  return mp3;
}

// The picture of a canvas, as the display server shows it.
wxImage ShownPicture(wxWindow* canvas, const std::function<bool(const wxImage&)>& shows,
                     int patienceMs = kova::test::kScreenPatienceMs) {
  const wxRect onScreen(canvas->ClientToScreen(wxPoint(0, 0)), canvas->GetClientSize());
  return kova::test::ScreenPixelsOnceShowing(onScreen, shows, patienceMs);
}

// How far apart two colours are: the largest difference of one of their parts.
int Apart(const wxColour& a, const wxColour& b) {
  return std::max({std::abs(a.Red() - b.Red()), std::abs(a.Green() - b.Green()),
                   std::abs(a.Blue() - b.Blue())});
}

// The pattern's four colours show in the canvas's picture, as bright as deck A's weight in the video
// fader's mix makes them: the green band at the left, the blue one at the bottom, the white
// box at the upper right, red between them.
bool ShowsThePattern(const wxImage& image) {
  if (!image.IsOk()) return false;
  // The picture is 4 : 3, as high as the canvas and centred in it.
  const int h = image.GetHeight();
  const int w = std::min(image.GetWidth(), h * 4 / 3), left = (image.GetWidth() - w) / 2;
  const auto at = [&](double x, double y) {
    return kova::test::ImagePixel(image, left + static_cast<int>(x * w), static_cast<int>(y * h));
  };
  const auto lit = [](int r, int g, int b) {
    const double weight = 1.0 - alpha_video_crossfader;
    return wxColour(static_cast<unsigned char>(std::lrint(r * weight)),
                    static_cast<unsigned char>(std::lrint(g * weight)),
                    static_cast<unsigned char>(std::lrint(b * weight)));
  };
  // The band's last row is the last drawn: the whole pattern has come.
  return Apart(at(0.1, 0.5), lit(0, 255, 0)) < 24 && Apart(at(0.6, 0.9), lit(0, 0, 255)) < 24 &&
         Apart(at(0.9, 0.98), lit(0, 0, 255)) < 24 &&
         Apart(at(0.7, 0.3), lit(255, 255, 255)) < 24 &&
         Apart(at(0.4, 0.5), lit(255, 0, 0)) < 24;
}

// The skin's preview shows the same whole mix as the video window: a generated karaoke song
// plays on deck A, and every pixel of the preview is the video window's picture, scaled to
// the preview's height and centred in it, with black beside it; nothing of the picture is cut.
TEST_F(VideoWindowBroughtBackScreen, TheSkinsPreviewShowsTheWholePictureOfTheVideoWindow) {
  ASSERT_TRUE(RunASoundCard());
  kova::test::TempDir dir;
  ASSERT_NO_FATAL_FAILURE(kova::test::DropOnDeckAAndPlay(WriteAPatternedKaraokeSong(dir)));
  wxWindow* preview = videoGLFrame->GetPreviewControl();
  ASSERT_NE(preview, nullptr);
  ASSERT_TRUE(kova::test::PumpUntil([preview] { return preview->IsShownOnScreen(); }))
      << "the skin shows its preview while the video window is open";
  const wxImage output = ShownPicture(videoGLFrame->GetOutputCanvas(), ShowsThePattern);
  ASSERT_TRUE(ShowsThePattern(output)) << "the video window shows the song's picture";
  // The preview draws at the video window's pace: it has drawn the same mix within moments.
  const wxImage shown = ShownPicture(preview, ShowsThePattern, 10000);
  kova::test::CaptureScreenWhenAsked("video_preview_of_a_karaoke_song");
  ASSERT_TRUE(shown.IsOk());

  // Both canvases see one scene with the same vertical field of view: a point of the preview
  // lies in the video window's picture at the same height, and as far from the middle in
  // heights. The picture reaches just past the edges of a 4 : 3 view.
  const int pw = shown.GetWidth(), ph = shown.GetHeight();
  const int ow = output.GetWidth(), oh = output.GetHeight();
  ASSERT_GT(pw, 0);
  ASSERT_GT(ph, 0);
  const double pictureHalfWidth = 0.5 * 4.0 / 3.0 * oh;  // in the video window's pixels
  const double scale = static_cast<double>(oh) / ph;       // video window pixels a preview pixel
  int compared = 0, unlike = 0, beside = 0, unlikeBeside = 0;
  std::string firstUnlike;
  for (int y = 0; y < ph; ++y) {
    for (int x = 0; x < pw; ++x) {
      const double fromMiddle = (x + 0.5 - pw / 2.0) * scale;
      const double ox = ow / 2.0 + fromMiddle, oy = (y + 0.5) * scale;
      const wxColour seen = kova::test::ImagePixel(shown, x, y);
      if (std::fabs(fromMiddle) > pictureHalfWidth + 2 * scale) {
        // Beside the picture: black.
        ++beside;
        if (Apart(seen, *wxBLACK) > 24) ++unlikeBeside;
        continue;
      }
      // Inside the video window's picture and away from an edge of the pattern (where the
      // scaling blends): the same colour.
      const int cx = static_cast<int>(ox), cy = static_cast<int>(oy);
      const int reach = static_cast<int>(std::ceil(2 * scale)) + 1;
      if (cx - reach < 0 || cy - reach < 0 || cx + reach >= ow || cy + reach >= oh) continue;
      const wxColour there = kova::test::ImagePixel(output, cx, cy);
      bool even = true;
      for (int dy = -reach; dy <= reach && even; ++dy) {
        for (int dx = -reach; dx <= reach && even; ++dx) {
          even = Apart(kova::test::ImagePixel(output, cx + dx, cy + dy), there) <= 24;
        }
      }
      if (!even) continue;
      ++compared;
      if (Apart(seen, there) > 24) {
        if (unlike++ == 0) {
          firstUnlike = "(" + std::to_string(x) + ", " + std::to_string(y) + ") shows " +
                        seen.GetAsString(wxC2S_HTML_SYNTAX).ToStdString() +
                        ", the video window " +
                        there.GetAsString(wxC2S_HTML_SYNTAX).ToStdString();
        }
      }
    }
  }
  EXPECT_GT(compared, pw * ph / 3) << "the preview of " << pw << " x " << ph
                                   << " holds the picture";
  EXPECT_LE(unlike, compared / 100) << unlike << " of " << compared
                                    << " pixels unlike the video window's picture, the first "
                                    << firstUnlike;
  EXPECT_LE(unlikeBeside, beside / 100)
      << unlikeBeside << " of " << beside << " pixels beside the picture are not black";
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
