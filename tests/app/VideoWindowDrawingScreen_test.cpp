// What the video window and the skin's preview cost while a karaoke song is on deck A: the
// started program (default skin, its own seams) under openbox on the 1440 x 900 test display,
// the DJ's clicks and keys sent through the display server. A paused song's picture does not
// change, and neither canvas draws it again, in a window or in full screen, however many
// periods of the repaint thread go by; a window of another program taken away from over the
// picture, and full screen entered or left, draw it once more. While the song plays, the
// canvases draw no more often than its picture changes: the song's screen drawn anew with the
// same pixels thirty times a second is not a change. And Escape, leaving full screen, reaches
// nothing else: deck A plays on, even with Escape taught to its Cue and held down until the
// display server repeats it.
#include <gtest/gtest.h>
#include <wx/button.h>
#include <wx/display.h>
#include <wx/eventfilter.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <string>

#include "app/MainFunctions.h"
#include "common/QZActions.h"
#include "dsp/QZSoundCore.h"
#include "fixtures/CdgWriter.h"
#include "fixtures/ScreenPixels.h"
#include "fixtures/Signals.h"
#include "fixtures/SkinnedWindows.h"
#include "fixtures/StartedProgramFixture.h"
#include "fixtures/StartedProgramSteps.h"
#include "fixtures/TempDir.h"
#include "fixtures/ToolkitWaits.h"
#include "fixtures/VideoWindowSteps.h"
#include "fixtures/Waits.h"
#include "gui/QZButton.h"
#include "gui/QZCustomControl.h"
#include "gui/QZVideoPreviewFrame.h"

// clang-format off
// Last: the X headers' macros would clash with names above.
#include <gtk/gtk.h>
#include <gdk/gdkx.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
// clang-format on

namespace {

using kova::test::Text;

// The song's picture changes four times a second, and its screen is drawn again with the same
// pixels thirty times a second, as a song's screen is while its words are sung.
constexpr int kChangesPerSecond = 4;
constexpr int kSongSeconds = 60;
// Repaint periods a test lets go by to see that nothing is drawn: about two seconds' worth.
constexpr long kManyPeriods = 60;
// Draws beyond the picture's changes a stretch of play may hold: the first picture of the
// stretch, and one the toolkit asks for.
constexpr long kDrawsBeyondTheChanges = 2;

// A karaoke pair in dir: a minute of tone and a CD+G screen of red and blue in turn, a quarter
// of a second each, drawn again in the same colour every tenth packet. Answers the song's sound
// file, which the deck loads with its pictures beside it.
std::string WriteAChangingKaraokeSong(const kova::test::TempDir& dir) {
  const std::string mp3 = dir.file("Changing.mp3");
  EXPECT_EQ(kova::test::RunTool("ffmpeg -nostdin -v error -y -f lavfi -i "
                                "'sine=frequency=440:sample_rate=44100:duration=" +
                                std::to_string(kSongSeconds) +
                                "' -ac 2 -c:a libmp3lame -b:a 128k '" + mp3 + "'"),
            0);
  const kova::test::Rgb4 palette[8] = {{0, 0, 0},    {15, 0, 0},   {0, 15, 0}, {0, 0, 15},
                                       {15, 15, 15}, {8, 4, 2},    {15, 15, 0}, {0, 15, 15}};
  const int packets = kSongSeconds * kova::test::kCdgPacketsPerSecond;
  const int perChange = kova::test::kCdgPacketsPerSecond / kChangesPerSecond;
  kova::test::CdgWriter cdg(packets);
  cdg.LoadColours(0, false, palette);
  for (int packet = 1; packet < packets; packet += 10) {
    const int change = (packet - 1) / perChange;
    cdg.MemoryPreset(packet, change % 2 == 0 ? 1 : 3);
  }
  dir.write("Changing.cdg", cdg.bytes());
  return mp3;
}

// How often each canvas has drawn, and the refresh requests the main thread has taken.
struct Draws {
  long output = 0;
  long preview = 0;
  long requests = 0;
};

QZVideoPreviewControl_GL* Preview() {
  return videoGLFrame->GetPreviewControl();
}

Draws DrawsNow() {
  return {videoGLFrame->GetOutputCanvas()->FramesDrawn(), Preview()->FramesDrawn(),
          videoGLFrame->RefreshRequestsTaken()};
}

std::string Told(const Draws& d) {
  return "output " + std::to_string(d.output) + ", preview " + std::to_string(d.preview) +
         " over " + std::to_string(d.requests) + " requests";
}

Draws Since(const Draws& before) {
  const Draws now = DrawsNow();
  return {now.output - before.output, now.preview - before.preview,
          now.requests - before.requests};
}

// Waits until the main thread has taken count more of the repaint thread's requests: that many
// periods in which the canvases could have drawn.
bool WaitForRequests(long count) {
  const long until = videoGLFrame->RefreshRequestsTaken() + count;
  return kova::test::PumpUntil([until] { return videoGLFrame->RefreshRequestsTaken() >= until; });
}

// Deck A's place in its song, in seconds.
double DeckASeconds() {
  return decks[0] ? decks[0]->GetCurrentPos() / 44100.0 : 0.0;
}

// The picture of a canvas shows the song: red or blue over most of it (the mix at the fader's
// middle makes either half as bright).
bool ShowsTheSong(const wxImage& image) {
  if (!image.IsOk()) return false;
  const wxColour middle = kova::test::ImagePixel(image, image.GetWidth() / 2, image.GetHeight() / 2);
  const bool red = middle.Red() > 60 && middle.Green() < 30 && middle.Blue() < 30;
  const bool blue = middle.Blue() > 60 && middle.Red() < 30 && middle.Green() < 30;
  return red || blue;
}

bool CanvasShowsTheSong(wxWindow* canvas) {
  const wxRect onScreen(canvas->ClientToScreen(wxPoint(0, 0)), canvas->GetClientSize());
  return ShowsTheSong(kova::test::ScreenPixelsOnceShowing(onScreen, ShowsTheSong));
}

// A window of another program over a part of the screen, for as long as it lives: made on a
// connection of its own, kept where it is put (the window manager does not place it).
class WindowOfAnotherProgram {
 public:
  explicit WindowOfAnotherProgram(const wxRect& over) {
    display_ = XOpenDisplay(nullptr);
    if (!display_) return;
    XSetWindowAttributes attributes{};
    attributes.override_redirect = True;
    attributes.background_pixel = WhitePixel(display_, DefaultScreen(display_));
    window_ = XCreateWindow(display_, DefaultRootWindow(display_), over.x, over.y,
                            static_cast<unsigned>(over.width), static_cast<unsigned>(over.height),
                            0, CopyFromParent, InputOutput, CopyFromParent,
                            CWOverrideRedirect | CWBackPixel, &attributes);
    XMapRaised(display_, window_);
    XSync(display_, False);
  }
  ~WindowOfAnotherProgram() {
    if (!display_) return;
    XDestroyWindow(display_, window_);
    XSync(display_, False);
    XCloseDisplay(display_);
  }
  WindowOfAnotherProgram(const WindowOfAnotherProgram&) = delete;
  WindowOfAnotherProgram& operator=(const WindowOfAnotherProgram&) = delete;

  // The server shows it.
  bool Shown() const {
    if (!display_) return false;
    XWindowAttributes seen{};
    return XGetWindowAttributes(display_, window_, &seen) && seen.map_state == IsViewable;
  }

 private:
  Display* display_ = nullptr;
  Window window_ = 0;
};

// A window of another program comes over the canvas and goes again: the part it covered is
// the canvas's to draw again, and it draws once more.
void UncoverAndExpectADraw(wxWindow* canvas, long (*drawn)()) {
  const long before = drawn();
  {
    WindowOfAnotherProgram over(canvas->GetScreenRect());
    ASSERT_TRUE(kova::test::PumpUntil([&over] { return over.Shown(); }));
    kova::test::TakeServerInput();
  }
  EXPECT_TRUE(kova::test::PumpUntil([&] { return drawn() > before; }))
      << "the canvas draws what was under the other window";
}

// The video window shows its picture over the whole screen.
bool FillsTheScreen() {
  const int index = wxDisplay::GetFromWindow(videoGLFrame);
  const wxRect screen =
      wxDisplay(index == wxNOT_FOUND ? 0u : static_cast<unsigned>(index)).GetGeometry();
  return videoGLFrame->IsInFullScreen() &&
         videoGLFrame->GetOutputCanvas()->GetScreenRect() == screen;
}

bool ShowsInAWindow() {
  return !videoGLFrame->IsInFullScreen() &&
         videoGLFrame->GetFullScreenButton()->IsShownOnScreen();
}

class VideoWindowDrawingScreen : public kova::test::StartedProgramFixture {
 protected:
  void SetUpTheProgram() override {
    if (!RunAWindowManager()) GTEST_SKIP() << "no window manager (openbox) to run";
    BeforeTheStart();
    ASSERT_TRUE(StartTheProgram());
    ASSERT_FALSE(kova::test::TheVideoWindowOfTheStart().IsEmpty());
    ASSERT_TRUE(RunASoundCard());
    ASSERT_NO_FATAL_FAILURE(kova::test::DropOnDeckAAndPlay(WriteAChangingKaraokeSong(dir_)));
    ASSERT_TRUE(kova::test::PumpUntil([] { return Preview()->IsShownOnScreen(); }))
        << "the skin shows its preview while the video window is open";
    ASSERT_TRUE(CanvasShowsTheSong(videoGLFrame->GetOutputCanvas()));
    ASSERT_TRUE(CanvasShowsTheSong(Preview()));
  }
  virtual void BeforeTheStart() {}

  static void PressFullScreen() {
    kova::test::RealClickInTheMiddle(videoGLFrame->GetFullScreenButton());
    ASSERT_TRUE(kova::test::PumpUntil(FillsTheScreen)) << "the Full screen button fills the screen";
  }
  static void PressEscape() {
    kova::test::RealChar(WXK_ESCAPE);
    ASSERT_TRUE(kova::test::PumpUntil(ShowsInAWindow)) << "Escape leaves full screen";
  }
  static void PauseDeckA() {
    auto* play = kova::test::Control<QZCustomControl>("deck_play_pause", 0);
    ASSERT_NE(play, nullptr);
    kova::test::RealClickInTheMiddle(play);
    ASSERT_TRUE(kova::test::PumpUntil([] { return !kova::test::DeckAPlays(); }))
        << "deck A pauses at its play button's click";
  }
  // While nothing changes, many periods go by without a draw of either canvas.
  static void ExpectNoDrawsOverManyPeriods(const char* where) {
    SCOPED_TRACE(where);
    // What was asked for before (the last picture, a size) comes first.
    ASSERT_TRUE(WaitForRequests(3));
    ASSERT_TRUE(kova::test::RunAFrame(videoGLFrame));
    ASSERT_TRUE(kova::test::RunAFrame(MainFrame));
    const Draws before = DrawsNow();
    ASSERT_TRUE(WaitForRequests(kManyPeriods));
    const Draws drawn = Since(before);
    EXPECT_EQ(drawn.output, 0) << Told(drawn);
    EXPECT_EQ(drawn.preview, 0) << Told(drawn);
  }

  kova::test::TempDir dir_;
};

TEST_F(VideoWindowDrawingScreen, APausedSongIsDrawnOnlyWhenUncoveredOrResized) {
  ASSERT_NO_FATAL_FAILURE(PauseDeckA());
  ExpectNoDrawsOverManyPeriods("paused, in a window");

  // Uncovered, each canvas draws its picture again, and then rests.
  UncoverAndExpectADraw(videoGLFrame->GetOutputCanvas(),
                        [] { return videoGLFrame->GetOutputCanvas()->FramesDrawn(); });
  UncoverAndExpectADraw(Preview(), [] { return Preview()->FramesDrawn(); });
  EXPECT_TRUE(CanvasShowsTheSong(videoGLFrame->GetOutputCanvas()));
  EXPECT_TRUE(CanvasShowsTheSong(Preview()));
  ExpectNoDrawsOverManyPeriods("paused, uncovered");

  // Full screen is a new size: the picture is drawn at it, and then rests.
  long before = videoGLFrame->GetOutputCanvas()->FramesDrawn();
  ASSERT_NO_FATAL_FAILURE(PressFullScreen());
  EXPECT_TRUE(kova::test::PumpUntil(
      [before] { return videoGLFrame->GetOutputCanvas()->FramesDrawn() > before; }));
  EXPECT_TRUE(CanvasShowsTheSong(videoGLFrame->GetOutputCanvas()));
  kova::test::CaptureScreenWhenAsked("video_full_screen_paused");
  ExpectNoDrawsOverManyPeriods("paused, full screen");

  // Back in a window: drawn at its size again.
  before = videoGLFrame->GetOutputCanvas()->FramesDrawn();
  ASSERT_NO_FATAL_FAILURE(PressEscape());
  EXPECT_TRUE(kova::test::PumpUntil(
      [before] { return videoGLFrame->GetOutputCanvas()->FramesDrawn() > before; }));
  EXPECT_TRUE(CanvasShowsTheSong(videoGLFrame->GetOutputCanvas()));
  ExpectNoDrawsOverManyPeriods("paused, back in a window");
}

// While the song plays, over about two seconds of it (in a window and in full screen), each
// canvas draws no more often than the song's picture changed between the deck's places at the
// start and at the end.
TEST_F(VideoWindowDrawingScreen, APlayingSongIsDrawnNoMoreOftenThanItsPictureChanges) {
  for (const bool fullScreen : {false, true}) {
    SCOPED_TRACE(fullScreen ? "full screen" : "in a window");
    if (fullScreen) {
      ASSERT_NO_FATAL_FAILURE(PressFullScreen());
    }
    ASSERT_TRUE(WaitForRequests(3));
    const Draws before = DrawsNow();
    const double from = DeckASeconds();
    ASSERT_TRUE(WaitForRequests(kManyPeriods));
    ASSERT_TRUE(kova::test::PumpUntil([from] { return DeckASeconds() >= from + 2.0; }));
    const double to = DeckASeconds();
    const Draws drawn = Since(before);
    ASSERT_TRUE(kova::test::DeckAPlays());
    const long changes = static_cast<long>(std::floor(to * kChangesPerSecond)) -
                         static_cast<long>(std::floor(from * kChangesPerSecond));
    EXPECT_LE(drawn.output, changes + kDrawsBeyondTheChanges)
        << Told(drawn) << ", the picture changed " << changes << " times from " << from
        << " s to " << to << " s";
    EXPECT_GE(drawn.output, 1) << "the picture follows the song";
    if (!fullScreen) {
      EXPECT_LE(drawn.preview, changes + kDrawsBeyondTheChanges)
          << Told(drawn) << ", the picture changed " << changes << " times";
      EXPECT_GE(drawn.preview, 1) << "the preview follows the song";
    }
  }
  EXPECT_TRUE(CanvasShowsTheSong(videoGLFrame->GetOutputCanvas()));
  ASSERT_NO_FATAL_FAILURE(PressEscape());
}

// ---- Escape, leaving full screen, reaches no deck -------------------------------------------

// deck A's Cue button is pressed (lit) or the deck went back to its start.
std::string DeckAState() {
  auto* cue = kova::test::Control<CQZButton>("deck_cue", 0);
  return std::string("deck A ") + (kova::test::DeckAPlays() ? "plays" : "stopped") + " at " +
         std::to_string(DeckASeconds()) + " s, its Cue " +
         (cue && cue->IsPressed() ? "pressed" : "not pressed");
}

// The DJ taught Escape to deck A's Cue (the learn button stores it so): a key the program
// passed on after leaving full screen with it would send deck A back to its cue point.
class EscapeTaughtToCueScreen : public VideoWindowDrawingScreen {
 protected:
  void BeforeTheStart() override {
    std::filesystem::create_directories(env_.dataFile("Settings"));
    std::ofstream(env_.dataFile("Settings/shortcuts_kb.xml"))
        << "<?xml version=\"1.0\" encoding=\"UTF-8\" ?>\n<settings version=\"101\">\n"
        << "<shortcut_kb action=\"deck_cue\" deck=\"0\" keys=\"1\">\n"
        << "\t<key code=\"27\" shift=\"0\" ch=\"27\" />\n</shortcut_kb>\n</settings>\n";
  }
};

// Into full screen and out with Escape, three times over: after each Escape deck A plays on from
// where it was for a good many display passes (seconds of play), its Cue never pressed.
void EnterAndLeaveFullScreenWhilePlaying() {
  auto* cue = kova::test::Control<CQZButton>("deck_cue", 0);
  ASSERT_NE(cue, nullptr);
  for (int round = 1; round <= 3; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    kova::test::RealClickInTheMiddle(videoGLFrame->GetFullScreenButton());
    ASSERT_TRUE(kova::test::PumpUntil(FillsTheScreen));
    kova::test::WaitForDisplayPasses(5);
    const double before = DeckASeconds();
    kova::test::RealChar(WXK_ESCAPE);
    ASSERT_TRUE(kova::test::PumpUntil(ShowsInAWindow)) << "Escape leaves full screen";
    kova::test::WaitForDisplayPasses(60);
    EXPECT_TRUE(kova::test::DeckAPlays()) << DeckAState();
    EXPECT_GT(DeckASeconds(), before + 0.5) << DeckAState();
    EXPECT_FALSE(cue->IsPressed()) << DeckAState();
  }
}

TEST_F(VideoWindowDrawingScreen, EscapeLeavingFullScreenLeavesDeckAPlaying) {
  EnterAndLeaveFullScreenWhilePlaying();
}

TEST_F(EscapeTaughtToCueScreen, EscapeLeavingFullScreenDoesNotCueDeckA) {
  EnterAndLeaveFullScreenWhilePlaying();
  // Out of full screen, Escape is the DJ's Cue: the shortcut works, so the key did reach the
  // table when it had no other use.
  kova::test::RealChar(WXK_ESCAPE);
  EXPECT_TRUE(kova::test::PumpUntil([] { return !kova::test::DeckAPlays(); }))
      << "Escape outside full screen is deck A's Cue: " << DeckAState();
}

// Escape presses that reach the program (a window's first look at a key, before the window
// that has the keyboard gets it): the display server repeats a key held down.
class EscapePresses : public wxEventFilter {
 public:
  EscapePresses() { wxEvtHandler::AddFilter(this); }
  ~EscapePresses() override { wxEvtHandler::RemoveFilter(this); }
  int FilterEvent(wxEvent& event) override {
    if (event.GetEventType() == wxEVT_CHAR_HOOK &&
        static_cast<wxKeyEvent&>(event).GetKeyCode() == WXK_ESCAPE) {
      ++count;
    }
    return Event_Skip;
  }
  int count = 0;
};

// The DJ holds Escape down a moment (or the display server, held up under load, takes the
// release late and repeats the key meanwhile): the press leaves full screen, and its repeats
// are the same press, not the DJ's Cue. Once it is released, the next Escape is the Cue again.
TEST_F(EscapeTaughtToCueScreen, AHeldEscapeLeavesFullScreenAndDoesNotCueDeckA) {
  auto* cue = kova::test::Control<CQZButton>("deck_cue", 0);
  ASSERT_NE(cue, nullptr);
  kova::test::RealClickInTheMiddle(videoGLFrame->GetFullScreenButton());
  ASSERT_TRUE(kova::test::PumpUntil(FillsTheScreen));
  Display* display = XOpenDisplay(nullptr);
  ASSERT_NE(display, nullptr);
  const KeyCode escape = XKeysymToKeycode(display, XK_Escape);
  EscapePresses presses;
  XTestFakeKeyEvent(display, escape, True, CurrentTime);
  XSync(display, False);
  const bool repeated = kova::test::PumpUntil([&presses] { return presses.count >= 4; }, 30000);
  XTestFakeKeyEvent(display, escape, False, CurrentTime);
  XSync(display, False);
  XCloseDisplay(display);
  kova::test::TakeServerInput();
  EXPECT_TRUE(repeated) << presses.count << " presses seen";
  EXPECT_TRUE(kova::test::PumpUntil(ShowsInAWindow)) << "Escape leaves full screen";
  kova::test::WaitForDisplayPasses(30);
  EXPECT_TRUE(kova::test::DeckAPlays()) << DeckAState();
  EXPECT_FALSE(cue->IsPressed()) << DeckAState();

  kova::test::RealChar(WXK_ESCAPE);
  EXPECT_TRUE(kova::test::PumpUntil([] { return !kova::test::DeckAPlays(); }))
      << "Escape, released and pressed again, is deck A's Cue: " << DeckAState();
}

}  // namespace
