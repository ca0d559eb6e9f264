// A minimise of any modal window the started program waits on, asked of the window manager
// (openbox) as a title bar's minimise box asks it: the notice that there is no audio output at
// the start, before the main window shows; the folder chooser of the skin's "add folder"
// button; the question the skin's close button asks. Each comes back at once with the program
// under it, and the DJ answers it as before. The DJ's clicks and keys go through the display
// server.
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <string>

#include "app/MainFunctions.h"
#include "app/StartupParts.h"
#include "common/QZLanguages.h"
#include "fixtures/ChildProgramSteps.h"
#include "fixtures/CloseBoxSteps.h"
#include "fixtures/InstallationRig.h"
#include "fixtures/ModalWindowSteps.h"
#include "fixtures/ServerInput.h"
#include "fixtures/Signals.h"
#include "fixtures/SkinnedWindows.h"
#include "fixtures/StartedProgramFixture.h"
#include "fixtures/StartedProgramSteps.h"
#include "fixtures/TempDir.h"
#include "gui/QZCustomControl.h"
#include "platform/AudioDevices.h"
#include "platform/UiHooks.h"

// Last: the display server's headers define short names (None, Status) the others use.
#include <gdk/gdkx.h>
#include <X11/Xlib.h>

namespace {

// How long the program may take to answer on a loaded machine; never reached when it works.
constexpr int kPatienceMs = 60000;

// What a minimise of a modal window came to.
struct Minimised {
  bool carriedOut = false;  // the window manager minimised the window
  bool shownAgain = false;  // the window shows again
  bool mainShownAgain = false;  // so does the main window, when it showed before
};

// Which window the window manager is asked to minimise while a modal window shows.
enum class Minimise {
  kTheModalWindow,  // its title bar's minimise box
  kTheMainWindow,   // the main window's, as a task bar or a pager asks it
};

// Inside the modal window's loop: asks the window manager to minimise the window (or the main
// window under it), and waits until it shows again, and the main window with it when the main
// window showed before.
Minimised MinimiseAndWaitForIt(GtkWidget* window, Minimise which = Minimise::kTheModalWindow) {
  Minimised seen;
  Display* display = XOpenDisplay(nullptr);
  if (!display) {
    ADD_FAILURE() << "no connection to the display";
    return seen;
  }
  const Window own = kova::test::ServerWindowOf(window);
  const bool mainShown = MainFrame && MainFrame->IsShownOnScreen();
  const Window main = mainShown ? kova::test::ServerWindowOf(MainFrame->GetHandle()) : 0;
  const auto shown = [&](Window w) { return kova::test::ShownByItsWindowManager(display, w); };
  // The window manager has taken the window in.
  kova::test::PumpUntil([&] { return shown(own); }, kPatienceMs);

  const Window asked = which == Minimise::kTheMainWindow ? main : own;
  if (!asked) ADD_FAILURE() << "no main window shows to minimise";
  seen.carriedOut = asked && kova::test::MinimiseAsItsBoxAsks(display, asked);
  kova::test::PumpUntil([&] { return shown(own) && (!main || shown(main)); }, kPatienceMs);
  seen.shownAgain = shown(own);
  seen.mainShownAgain = !main || shown(main);
  // A program left minimised is brought back, so that the test goes on to its end.
  if (!seen.shownAgain) gtk_window_deiconify(GTK_WINDOW(window));
  if (!seen.mainShownAgain) MainFrame->Iconize(false);
  kova::test::PumpUntil([&] { return shown(own); }, kPatienceMs);
  XCloseDisplay(display);
  return seen;
}

// The DJ clicks the button of the toolkit's box (a message box, a chooser) that gives answer
// (GTK_RESPONSE_*), where it shows on the screen; false when the box did not take the answer.
// The box's loop ends only once the steps that run inside it are over.
bool ClickTheBoxButton(GtkWidget* box, int answer) {
  if (!GTK_IS_DIALOG(box)) return false;
  GtkWidget* button = gtk_dialog_get_widget_for_response(GTK_DIALOG(box), answer);
  int x = 0, y = 0, originX = 0, originY = 0;
  if (!button || !gtk_widget_translate_coordinates(button, box, 0, 0, &x, &y)) return false;
  Display* display = XOpenDisplay(nullptr);
  if (!display) return false;
  gdk_window_get_origin(gtk_widget_get_window(box), &originX, &originY);
  const wxPoint middle(originX + x + gtk_widget_get_allocated_width(button) / 2,
                       originY + y + gtk_widget_get_allocated_height(button) / 2);
  // The box shows on top there: the click reaches no other window.
  const Window frame = kova::test::DesktopWindowOf(display, kova::test::ServerWindowOf(box));
  kova::test::PumpUntil([&] {
    const Window root = DefaultRootWindow(display);
    Window top = 0;
    int atX = 0, atY = 0;
    return XTranslateCoordinates(display, root, root, middle.x, middle.y, &atX, &atY, &top) &&
           top == frame;
  }, kPatienceMs);
  XCloseDisplay(display);

  int taken = 0;  // GTK_RESPONSE_NONE
  const gulong watch = g_signal_connect(
      box, "response", G_CALLBACK(+[](GtkDialog*, int response, gpointer given) {
        *static_cast<int*>(given) = response;
      }),
      &taken);
  kova::test::RealMoveTo(middle);
  // The window manager may hold a click a while (to give the box the keyboard first), or take
  // it for itself while it still brings back the windows the box stands over: a click the box
  // did not take is made again, as a hand clicks again.
  kova::test::PumpUntil([&] {
    kova::test::RealClickHere();
    return kova::test::PumpUntil([&] { return taken != 0; }, 5000);
  }, kPatienceMs);
  g_signal_handler_disconnect(box, watch);
  return taken == answer;
}

// The DJ clicks the skin's control of action, whose modal window hands take: false when the
// skin has no such control or no modal window came and ended.
bool ClickTheSkinsControl(const char* action,
                          const kova::test::HandsAtTheNextModalWindow& hands) {
  auto* control = kova::test::Control<QZCustomControl>(action);
  if (!control) {
    ADD_FAILURE() << "the skin has no control of " << action;
    return false;
  }
  kova::test::RealClickInTheMiddle(control);
  return kova::test::PumpUntil([&] { return hands.done(); }, kPatienceMs);
}

// The minimise of the modal window called what was carried out, and the window came back with
// the program under it (when the program's window showed before).
void ExpectItCameBack(const Minimised& seen, const std::string& what) {
  EXPECT_TRUE(seen.carriedOut) << "the window manager did not carry the minimise out";
  EXPECT_TRUE(seen.shownAgain) << "the " << what << " stayed minimised";
  EXPECT_TRUE(seen.mainShownAgain) << "the program stayed hidden under its minimised " << what;
}

// The program of a DJ on a desktop with a window manager, its modal windows the toolkit's own.
class MinimisedOnADesktop
    : public kova::test::StartedProgramFixtureWith<kova::test::ToolkitDialogs> {
 protected:
  void SetUpTheProgram() override {
    if (!RunAWindowManager()) GTEST_SKIP() << "no window manager (openbox) to run";
    // A library with a song, as a DJ's earlier run left it: the start asks for no songs.
    ASSERT_NE(kova::test::EarlierRunWithASong(dir_, "close", -1), wxDefaultPosition);
  }

  kova::test::TempDir dir_;
};

// ---- The notice at the start -------------------------------------------------------------------

class NoAudioNoticeMinimisedScreen : public MinimisedOnADesktop {};

TEST_F(NoAudioNoticeMinimisedScreen, TheNoticeComesBackAndTheStartGoesOnOnceAnswered) {
  kova::test::PrepareApplicationStart();
  // The devices the program makes when ALSA lists none, as on a machine without a sound card.
  kova::platform::ReplaceSystemAudioDevices(kova::platform::CreateAudioDevices(nullptr, false));
  ASSERT_TRUE(kova::platform::IsNoSoundHardwareStandIn(kova::platform::SystemAudioDevices()));

  bool mainShowedUnderIt = true;
  bool othersShowed = true;
  std::string text;
  Minimised seen;
  bool answered = false;
  kova::test::HandsAtTheNextModalWindow hands([&](GtkWidget* box) {
    if (GTK_IS_MESSAGE_DIALOG(box)) {
      gchar* shown = nullptr;
      g_object_get(box, "text", &shown, nullptr);
      text = shown ? shown : "";
      g_free(shown);
    }
    // Nothing of the program's but the notice shows: a minimised notice would leave nothing.
    mainShowedUnderIt = MainFrame && MainFrame->IsShownOnScreen();
    othersShowed = false;
    for (const wxWindow* top : wxTopLevelWindows) othersShowed |= top->IsShownOnScreen();
    seen = MinimiseAndWaitForIt(box);
    // The DJ answers it with its button.
    answered = ClickTheBoxButton(box, GTK_RESPONSE_OK);
  });
  ASSERT_TRUE(RunApplicationStart());
  ASSERT_TRUE(kova::test::PumpUntil([&] { return hands.done(); }, kPatienceMs))
      << "the start showed no notice";
  EXPECT_EQ(text, GetTextByName("txt_no_audio").utf8_string());
  EXPECT_FALSE(mainShowedUnderIt);
  EXPECT_FALSE(othersShowed);
  ExpectItCameBack(seen, "notice");
  EXPECT_TRUE(answered) << "its button did not answer the notice";
  EXPECT_FALSE(hands.leftOpen());
  // The start went on to its window.
  ASSERT_NE(MainFrame, nullptr);
  EXPECT_TRUE(kova::test::PumpUntil([] { return MainFrame->IsShownOnScreen(); }, kPatienceMs));
}

// ---- In the running program --------------------------------------------------------------------

class ModalWindowsMinimisedScreen : public MinimisedOnADesktop {
 protected:
  void SetUpTheProgram() override {
    MinimisedOnADesktop::SetUpTheProgram();
    if (IsSkipped() || HasFatalFailure()) return;
    ASSERT_TRUE(StartTheProgram());
  }
};

TEST_F(ModalWindowsMinimisedScreen, TheFolderChooserAndTheQuitQuestionComeBackWithTheProgram) {
  // The folder chooser of the skin's button; Escape closes it, which adds nothing.
  const bool emptyBefore = MainListIsEmpty();
  Minimised chooser;
  bool chooserClosed = false;
  kova::test::HandsAtTheNextModalWindow chooserHands([&](GtkWidget* window) {
    EXPECT_TRUE(GTK_IS_FILE_CHOOSER(window)) << "the button opened no folder chooser";
    chooser = MinimiseAndWaitForIt(window);
    kova::test::PumpUntil([window] { return kova::test::WindowHasTheKeyboard(window); },
                          kPatienceMs);
    kova::test::RealChar(WXK_ESCAPE);
    // The chooser hides as its loop is told to end.
    chooserClosed =
        kova::test::PumpUntil([window] { return !gtk_widget_get_mapped(window); }, kPatienceMs);
  });
  ASSERT_TRUE(ClickTheSkinsControl("add_dir", chooserHands))
      << "the skin's button opened no chooser";
  ExpectItCameBack(chooser, "chooser");
  EXPECT_TRUE(chooserClosed) << "Escape did not close the chooser";
  EXPECT_FALSE(chooserHands.leftOpen());
  EXPECT_EQ(MainListIsEmpty(), emptyBefore) << "the cancelled chooser added nothing";

  // The question of the skin's close button; No keeps the program running.
  Minimised question;
  bool answered = false;
  kova::test::HandsAtTheNextModalWindow questionHands([&](GtkWidget* box) {
    EXPECT_TRUE(GTK_IS_MESSAGE_DIALOG(box)) << "the close button asked nothing";
    question = MinimiseAndWaitForIt(box);
    answered = ClickTheBoxButton(box, GTK_RESPONSE_NO);
  });
  ASSERT_TRUE(ClickTheSkinsControl("close", questionHands))
      << "the close button asked no question";
  ExpectItCameBack(question, "question");
  EXPECT_TRUE(answered) << "No did not answer the question";
  EXPECT_FALSE(questionHands.leftOpen());
  // No: the program runs on, its window shown.
  ASSERT_NE(MainFrame, nullptr);
  EXPECT_TRUE(kova::test::PumpUntil([] { return MainFrame->IsShownOnScreen(); }, kPatienceMs));
}

// The question of the skin's close button stands over the main window alone: the main window
// minimised under it (a task bar's click) takes the question with it, and both come back at
// once; the DJ answers the question as before.
TEST_F(ModalWindowsMinimisedScreen, AQuestionComesBackWithTheMainWindowMinimisedUnderIt) {
  Minimised question;
  bool overTheMainWindow = false;
  bool answered = false;
  kova::test::HandsAtTheNextModalWindow questionHands([&](GtkWidget* box) {
    EXPECT_TRUE(GTK_IS_MESSAGE_DIALOG(box)) << "the close button asked nothing";
    GtkWindow* over = gtk_window_get_transient_for(GTK_WINDOW(box));
    overTheMainWindow = MainFrame && over && GTK_WIDGET(over) == MainFrame->GetHandle();
    question = MinimiseAndWaitForIt(box, Minimise::kTheMainWindow);
    answered = ClickTheBoxButton(box, GTK_RESPONSE_NO);
  });
  ASSERT_TRUE(ClickTheSkinsControl("close", questionHands))
      << "the close button asked no question";
  EXPECT_TRUE(overTheMainWindow) << "the question stands over the main window";
  ExpectItCameBack(question, "question");
  EXPECT_TRUE(answered) << "No did not answer the question";
  EXPECT_FALSE(questionHands.leftOpen());
  ASSERT_NE(MainFrame, nullptr);
  EXPECT_TRUE(kova::test::PumpUntil([] { return MainFrame->IsShownOnScreen(); }, kPatienceMs));
}

// A message the program shows while About is open (as a notice of a store comes whenever the
// program writes one) stands over About: a minimise of the message takes About and the main
// window with it, and all three come back.
TEST_F(ModalWindowsMinimisedScreen, AMessageOverAnotherDialogComesBackWithThatDialogAndTheProgram) {
  Minimised message;
  bool aboutShownAgain = false;
  bool answered = false;
  kova::test::HandsAtTheNextModalWindow aboutHands([&](GtkWidget* about) {
    kova::test::HandsAtTheNextModalWindow messageHands([&](GtkWidget* box) {
      Display* display = XOpenDisplay(nullptr);
      ASSERT_NE(display, nullptr);
      message = MinimiseAndWaitForIt(box);
      const Window aboutWindow = kova::test::ServerWindowOf(about);
      aboutShownAgain = kova::test::PumpUntil(
          [&] { return kova::test::ShownByItsWindowManager(display, aboutWindow); }, kPatienceMs);
      XCloseDisplay(display);
      answered = ClickTheBoxButton(box, GTK_RESPONSE_OK);
    });
    kova::platform::UiMessageBox("A notice", "Notice", wxOK);
    EXPECT_TRUE(kova::test::PumpUntil([&] { return messageHands.done(); }, kPatienceMs))
        << "no message showed";
    // About is left open: the hands close it as its close box does.
  });
  ASSERT_TRUE(ClickTheSkinsControl("about", aboutHands)) << "the skin's button opened no About";
  ExpectItCameBack(message, "message");
  EXPECT_TRUE(aboutShownAgain) << "About stayed hidden under the message";
  EXPECT_TRUE(answered) << "OK did not answer the message";
}

}  // namespace
