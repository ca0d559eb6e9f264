// The program's windows beside the main window follow the screen: the started program (default
// skin, its own wiring) under openbox on a display server whose screen the test turns from
// 1920 x 1080 to 1024 x 768 with RandR, as a laptop's monitor unplugged. The video window the DJ
// dragged towards the bottom right, the quit question the DJ's click on the close box brought and
// an open Setup each come inside the smaller work area whole, their title bars on the screen, and
// the question's buttons answer the DJ's real click; a window that still lies inside stays where
// the DJ put it.
#include <gtest/gtest.h>
#include <gdk/gdkx.h>
#include <gtk/gtk.h>
#include <wx/dialog.h>
#include <wx/display.h>
#include <wx/msgdlg.h>
#include <wx/timer.h>

#include <chrono>
#include <functional>
#include <optional>
#include <string>

#include "app/MainFunctions.h"
#include "app/QZDefaultSkin.h"
#include "app/QZSkins.h"
#include "fixtures/DesktopSteps.h"
#include "fixtures/ScreenSizeRig.h"
#include "fixtures/ScriptedUiHooks.h"
#include "fixtures/SettingsSteps.h"
#include "fixtures/StartedProgramFixture.h"
#include "fixtures/StartedProgramSteps.h"
#include "fixtures/ToolkitWaits.h"
#include "gui/QZGuiCore.h"
#include "gui/QZVideoPreviewFrame.h"
#include "platform/UiHooks.h"

// Last: the display server's headers define short names (None, Status) the others use.
#include <X11/Xlib.h>

namespace {

using kova::test::Text;

const int kPatienceMs =
    static_cast<int>(std::chrono::milliseconds(kova::test::kWaitPatience).count());

// The suite's display server starts at this size: the largest the test makes its screen.
const wxSize kServerScreen(1920, 1080);
const wxSize kSmallScreen(1024, 768);

// The toolkit's shown question box; null when none shows.
GtkWindow* ShownQuestion() {
  GList* windows = gtk_window_list_toplevels();
  GtkWindow* found = nullptr;
  for (GList* item = windows; item && !found; item = item->next) {
    auto* window = GTK_WINDOW(item->data);
    if (GTK_IS_MESSAGE_DIALOG(window) && gtk_widget_get_mapped(GTK_WIDGET(window))) found = window;
  }
  g_list_free(windows);
  return found;
}

// Where the display server shows one of the toolkit's own windows, its window manager's frame
// around it; empty when it shows none.
wxRect ServerPlaceOf(GtkWindow* window) {
  GdkWindow* own = window ? gtk_widget_get_window(GTK_WIDGET(window)) : nullptr;
  if (!own) return wxRect();
  Display* display = GDK_WINDOW_XDISPLAY(own);
  XSync(display, False);
  GdkDisplay* gdkDisplay = gdk_window_get_display(own);
  gdk_x11_display_error_trap_push(gdkDisplay);
  const Window desktop = kova::test::DesktopWindowOf(display, GDK_WINDOW_XID(own));
  XWindowAttributes attributes;
  const bool read = desktop && XGetWindowAttributes(display, desktop, &attributes);
  if (gdk_x11_display_error_trap_pop(gdkDisplay) != 0 || !read ||
      attributes.map_state != IsViewable) {
    return wxRect();
  }
  return wxRect(attributes.x, attributes.y, attributes.width + 2 * attributes.border_width,
                attributes.height + 2 * attributes.border_width);
}

// Every question of the program's is the toolkit's real box, which the DJ's hand answers; the
// other messages and the dialogs are the script's.
class RealQuestions : public kova::test::ScriptedUiHooks {
 public:
  int ShowLabelledMessageBox(const wxString& message, const wxString& caption, long style,
                             wxWindow* parent,
                             const kova::platform::UiButtonLabels& labels) override {
    if (!realQuestions || !(style & wxYES_NO)) {
      return ScriptedUiHooks::ShowLabelledMessageBox(message, caption, style, parent, labels);
    }
    ScriptedUiHooks::ShowMessageBox(message, caption, style, parent);  // recorded
    // The default hooks show the real box: the script steps aside while it runs.
    kova::platform::UiHooks* script = kova::platform::SetUiHooks(nullptr);
    const int answer = kova::platform::GetUiHooks().ShowLabelledMessageBox(message, caption, style,
                                                                           parent, labels);
    kova::platform::SetUiHooks(script);
    return answer;
  }
  // Off for the close: no box stands open with no hand left to answer it.
  bool realQuestions = true;
};

// Steps run once inside the loop of the program's question, as soon as the box shows and has the
// keyboard: the question's loop runs inside the click that brought it, where only a timer's steps
// run.
class WhileTheQuestionShows {
 public:
  explicit WhileTheQuestionShows(std::function<void(GtkWindow*)> steps) : steps_(std::move(steps)) {
    timer_.Bind(wxEVT_TIMER, [this](wxTimerEvent&) { Step(); });
    timer_.Start(20);
  }
  ~WhileTheQuestionShows() { timer_.Stop(); }
  WhileTheQuestionShows(const WhileTheQuestionShows&) = delete;
  WhileTheQuestionShows& operator=(const WhileTheQuestionShows&) = delete;

  bool done() const { return done_; }

 private:
  void Step() {
    if (ran_) return;
    GtkWindow* box = ShownQuestion();
    if (!box || !gtk_window_is_active(box)) return;
    ran_ = true;
    timer_.Stop();
    steps_(box);
    done_ = true;
  }

  std::function<void(GtkWindow*)> steps_;
  bool ran_ = false;
  bool done_ = false;
  wxTimer timer_;
};

class WindowsFollowTheScreenOn1920x1080Screen
    : public kova::test::StartedProgramFixtureWith<RealQuestions> {
 protected:
  void SetUpTheProgram() override {
    ASSERT_EQ(wxDisplay(0u).GetGeometry().GetSize(), kServerScreen)
        << "the suite runs on a display of its own of this size (CTest gives it one)";
    if (!RunAWindowManager()) GTEST_SKIP() << "no window manager (openbox) to run";
    UseTheToolkitsDisplay();
    screen_.emplace(kServerScreen.x, kServerScreen.y);
    ASSERT_TRUE(screen_->Resized());
    ASSERT_TRUE(StartTheProgram());
    WaitUntilTheWindowIsSettled();
    kova::test::WaitForVideoWindowPlace();
    ASSERT_TRUE(videoGLFrame && videoGLFrame->IsShownOnScreen()) << "video mixing is on at first";
  }

  void TearDown() override {
    hooks_.realQuestions = false;
    StartedProgramFixtureWith::TearDown();
    screen_.reset();
  }

  static void WaitUntilTheWindowIsSettled() {
    kova::test::PumpUntil([] { return FRefitMainFrameToSkinPasses <= 0; }, kPatienceMs);
    kova::test::WaitUntilTheMainWindowStaysPut();
    kova::test::ServerPlaceWhenSettled(MainFrame);
  }

  // The DJ drags the video window by its title bar until its frame's corner is at place.
  void DragTheVideoWindowTo(const wxPoint& place) {
    const wxRect before = kova::test::ServerPlaceWhenSettled(videoGLFrame);
    ASSERT_FALSE(before.IsEmpty());
    const wxRect after =
        kova::test::DragByTheTitleBar(videoGLFrame, place - before.GetTopLeft());
    ASSERT_LE(std::abs(after.x - place.x) + std::abs(after.y - place.y), 4)
        << "the window follows the hand to " << place.x << "," << place.y << ", not "
        << Text(after);
  }

  // The screen turns 1024 x 768 under the program, and the program's size rule runs again once
  // the change has settled.
  void ShrinkTheScreen() {
    ASSERT_TRUE(screen_->ChangeTo(kSmallScreen.x, kSmallScreen.y));
    ASSERT_TRUE(kova::test::PumpUntil(
        [] { return kova::test::WorkAreaOnTheServer() == wxRect(wxPoint(), kSmallScreen); },
        kPatienceMs))
        << "the window manager announces the smaller screen's work area, not "
        << Text(kova::test::WorkAreaOnTheServer());
    kova::test::WaitForDisplayPasses(25);
    ASSERT_NE(FScreenResolutionChangedCounter, -1) << "the program noticed the screen's change";
    ASSERT_TRUE(kova::test::PumpUntil([] { return FScreenResolutionChangedCounter == -1; },
                                      kPatienceMs));
    WaitUntilTheWindowIsSettled();
  }

  // The frame read by read lies whole inside the work area once the window manager has moved it.
  static void ExpectWholeInsideTheWorkArea(const std::function<wxRect()>& read, const char* what) {
    const wxRect work = kova::test::WorkAreaOnTheServer();
    kova::test::PumpUntil([&] { return work.Contains(read()); }, kPatienceMs);
    const wxRect frame = read();
    EXPECT_FALSE(frame.IsEmpty()) << what << " shows";
    EXPECT_TRUE(work.Contains(frame))
        << what << " at " << Text(frame) << ", the work area is " << Text(work);
  }

  std::optional<kova::test::ScreenSizeRig> screen_;
};

// The desktop: the video window dragged towards the bottom right of the large screen,
// the quit question showing. After the screen shrinks both lie whole on the smaller screen, and
// the DJ answers the question with a real click on its No: the program runs on.
TEST_F(WindowsFollowTheScreenOn1920x1080Screen, TheVideoWindowAndTheQuestionComeOnTheSmallerScreen) {
  ASSERT_NO_FATAL_FAILURE(DragTheVideoWindowTo(wxPoint(1450, 650)));

  Display* hand = XOpenDisplay(nullptr);
  ASSERT_NE(hand, nullptr);
  bool answered = false;
  WhileTheQuestionShows whileAsked([&](GtkWindow* box) {
    ShrinkTheScreen();
    kova::test::CaptureScreenWhenAsked("windows_follow_the_screen_question");
    ExpectWholeInsideTheWorkArea([box] { return ServerPlaceOf(box); }, "the question");
    ExpectWholeInsideTheWorkArea([] { return kova::test::ServerPlace(videoGLFrame); },
                                 "the video window");
    GtkWidget* no = gtk_dialog_get_widget_for_response(GTK_DIALOG(box), GTK_RESPONSE_NO);
    ASSERT_NE(no, nullptr);
    kova::test::ClickMiddleOf(hand, no);
    answered = true;
  });
  const size_t asked = hooks_.MessageBoxCalls().size();
  ASSERT_NO_FATAL_FAILURE(kova::test::RealClickOnTheCloseBox(MainFrame));
  EXPECT_TRUE(kova::test::PumpUntil([&] { return whileAsked.done() && !ShownQuestion(); },
                                    kPatienceMs))
      << "the question came, and went at the DJ's answer";
  XCloseDisplay(hand);
  EXPECT_TRUE(answered);
  EXPECT_EQ(hooks_.MessageBoxCalls().size(), asked + 1) << "the quit question";
  ASSERT_NE(MainFrame, nullptr) << "No keeps the program running";
  EXPECT_TRUE(MainFrame->IsShownOnScreen());
}

// Setup open over the main window on the large screen: after the screen shrinks it lies whole on
// the smaller one. The video window the DJ put where the smaller screen still holds it stays
// exactly there.
TEST_F(WindowsFollowTheScreenOn1920x1080Screen, SetupComesOnTheSmallerScreenAndTheVideoWindowStays) {
  const wxPoint djs(120, 140);
  ASSERT_NO_FATAL_FAILURE(DragTheVideoWindowTo(djs));
  const wxRect placed = kova::test::ServerPlaceWhenSettled(videoGLFrame);

  bool worked = false;
  ASSERT_TRUE(kova::test::WorkInSettings(hooks_, [&](wxDialog* setup) {
    ShrinkTheScreen();
    kova::test::CaptureScreenWhenAsked("windows_follow_the_screen_setup");
    ExpectWholeInsideTheWorkArea([setup] { return kova::test::ServerPlace(setup); }, "Setup");
    EXPECT_EQ(kova::test::ServerPlaceWhenSettled(videoGLFrame), placed)
        << "the video window stays where the DJ put it";
    worked = true;
  }));
  EXPECT_TRUE(worked);
}

}  // namespace
