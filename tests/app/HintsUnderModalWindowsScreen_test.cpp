// A hint gives way to a modal window: the started program with the toolkit's real dialogs under
// openbox, the DJ's pointer and clicks sent through the display server. The hint of "Add a
// folder of songs to the list", left from the click that opened the folder chooser, and a hint
// showing when the quit question comes, go; and while the modal window shows, the toolkit shows
// no hint of the main window's over it however the pointer goes over the main window's
// controls beside it. The video window stands under the modal window too. Once the modal window
// has gone, the controls' hints show again.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "app/MainFunctions.h"
#include "common/QZActions.h"
#include "common/QZLanguages.h"
#include "fixtures/ChildProgramSteps.h"
#include "fixtures/DesktopSteps.h"
#include "fixtures/HintSteps.h"
#include "fixtures/ModalWindowSteps.h"
#include "fixtures/Signals.h"
#include "fixtures/SkinnedWindows.h"
#include "fixtures/StartedProgramFixture.h"
#include "fixtures/StartedProgramSteps.h"
#include "fixtures/TempDir.h"
#include "fixtures/ToolkitWaits.h"
#include "gui/QZCustomControl.h"
#include "gui/QZGuiCore.h"
#include "gui/QZVideoPreviewFrame.h"

// clang-format off
// Last: the X headers' macros would clash with names above.
#include <gtk/gtk.h>
#include <gdk/gdkx.h>
#include <X11/Xlib.h>
// clang-format on

namespace {

std::string HintOf(const char* action) {
  return GetHintName(GetActionIndex(action)).utf8_string();
}

// How many times the toolkit has shown a hint window of the main window's (one standing on the
// main window) since the count began, whatever became of it then.
class HintShowings {
 public:
  HintShowings() {
    id_ = g_signal_add_emission_hook(g_signal_lookup("map", GTK_TYPE_WIDGET), 0, &Count, this,
                                     nullptr);
  }
  ~HintShowings() { g_signal_remove_emission_hook(g_signal_lookup("map", GTK_TYPE_WIDGET), id_); }
  HintShowings(const HintShowings&) = delete;
  HintShowings& operator=(const HintShowings&) = delete;

  int count() const { return count_; }

 private:
  static gboolean Count(GSignalInvocationHint*, guint, const GValue* values, gpointer self) {
    GObject* object = static_cast<GObject*>(g_value_get_object(&values[0]));
    if (GTK_IS_WINDOW(object) &&
        gtk_window_get_type_hint(GTK_WINDOW(object)) == GDK_WINDOW_TYPE_HINT_TOOLTIP &&
        gtk_window_get_transient_for(GTK_WINDOW(object)) ==
            GTK_WINDOW(static_cast<GtkWidget*>(MainFrame->GetHandle()))) {
      ++static_cast<HintShowings*>(self)->count_;
    }
    return TRUE;
  }

  gulong id_ = 0;
  int count_ = 0;
};

class HintsUnderModalWindowsScreen
    : public kova::test::StartedProgramFixtureWith<kova::test::ToolkitDialogs> {
 protected:
  void SetUpTheProgram() override {
    if (!RunAWindowManager()) GTEST_SKIP() << "no window manager (openbox) to run";
    // A run before with a song in the list: the start asks for no songs.
    ASSERT_NE(kova::test::EarlierRunWithASong(dir_, "add_dir", -1), wxDefaultPosition);
    ASSERT_TRUE(StartTheProgram());
    kova::test::WaitForVideoWindowPlace();
    ASSERT_TRUE(videoGLFrame && videoGLFrame->IsShownOnScreen()) << "video mixing is on";
  }

  // Inside the modal window's loop: no hint shows over it as it has come; then the DJ's pointer
  // goes off control and back onto it (beside the modal window), the toolkit shows its hint
  // again, and that hint does not show over it either. The video window stands under it.
  static void ExpectNoHintOver(GtkWidget* modal, QZCustomControl* control, const char* capture) {
    GtkWidget* window = modal;
    EXPECT_EQ(kova::test::HintWindowsShownAbove(window), 0) << "as the modal window came";
    HintShowings showings;
    const wxSize size = control->GetClientSize();
    kova::test::RealMove(control, size.x + 40, size.y / 2);
    kova::test::RealMove(control, size.x / 2, size.y / 2);
    kova::test::RealMove(control, size.x / 2 + 1, size.y / 2);
    ASSERT_TRUE(kova::test::PumpUntil([&] { return showings.count() > 0; }))
        << "the toolkit shows the control's hint again";
    kova::test::TakeServerInput();
    EXPECT_EQ(kova::test::HintWindowsShownAbove(window), 0) << "once the pointer went on";
    EXPECT_TRUE(kova::test::StackedAbove(window, static_cast<GtkWidget*>(videoGLFrame->GetHandle())))
        << "the modal window stands over the video window";
    kova::test::CaptureScreenWhenAsked(capture);
  }

  static void Answer(GtkWidget* dialog, int answer) {
    EXPECT_TRUE(kova::test::ClickTheAnswer(dialog, answer)) << "the button takes the click";
  }

  kova::test::TempDir dir_;
};

TEST_F(HintsUnderModalWindowsScreen, TheHintOfTheClickThatOpenedTheFolderChooserGoes) {
  auto* addFolder = kova::test::Control<QZCustomControl>("add_dir");
  ASSERT_NE(addFolder, nullptr);
  ASSERT_TRUE(kova::test::RestThePointerUntilItsHintShows(addFolder, HintOf("add_dir")));
  ASSERT_EQ(HintOf("add_dir"), "Add a folder of songs to the list");

  kova::test::HandsAtTheNextModalWindow hands([&](GtkWidget* chooser) {
    EXPECT_TRUE(GTK_IS_FILE_CHOOSER(chooser)) << G_OBJECT_TYPE_NAME(chooser);
    ExpectNoHintOver(chooser, addFolder, "folder_chooser_without_hint");
    Answer(chooser, GTK_RESPONSE_CANCEL);
  });
  kova::test::RealClickHere();
  ASSERT_TRUE(kova::test::PumpUntil([&] { return hands.done(); })) << "no folder chooser came";
  EXPECT_FALSE(hands.leftOpen()) << "Cancel ends the chooser";
  ASSERT_TRUE(kova::test::PumpUntil([] { return !kova::test::ShownModalWindow(); }));

  EXPECT_TRUE(kova::test::RestThePointerUntilItsHintShows(addFolder, HintOf("add_dir")))
      << "the hint shows again once the chooser has gone";
}

TEST_F(HintsUnderModalWindowsScreen, AHintShowingWhenTheQuitQuestionComesGoes) {
  auto* load = kova::test::Control<QZCustomControl>("deck_load", 1);
  ASSERT_NE(load, nullptr);
  ASSERT_TRUE(kova::test::RestThePointerUntilItsHintShows(load, HintOf("deck_load")));

  // The DJ closes the main window with the window manager's close box: the program asks.
  ASSERT_NO_FATAL_FAILURE(kova::test::AnswerNoToTheQuitQuestion([&](GtkWidget* question) {
    EXPECT_TRUE(GTK_IS_MESSAGE_DIALOG(question)) << G_OBJECT_TYPE_NAME(question);
    ExpectNoHintOver(question, load, "quit_question_without_hint");
  }));

  EXPECT_TRUE(kova::test::RestThePointerUntilItsHintShows(load, HintOf("deck_load")))
      << "the hint shows again once the question has gone";
}

}  // namespace
