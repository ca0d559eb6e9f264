// The hints of the started program stay on the screen: on a desktop with a window manager, the
// real pointer rests on a control with a short hint and then on one at the screen's right edge
// with a long one (deck B's load button), and the hint the toolkit shows lies wholly on the
// screen.
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <string>

#include "app/MainFunctions.h"
#include "common/QZActions.h"
#include "common/QZLanguages.h"
#include "fixtures/HintSteps.h"
#include "fixtures/SkinnedWindows.h"
#include "fixtures/StartedProgramFixture.h"
#include "gui/QZCustomControl.h"
#include "gui/QZGuiCore.h"

namespace {

wxRect PlaceOf(GtkWidget* widget) {
  GdkWindow* window = gtk_widget_get_window(widget);
  int x = 0, y = 0;
  gdk_window_get_origin(window, &x, &y);
  return wxRect(x, y, gdk_window_get_width(window), gdk_window_get_height(window));
}

class HintPlaceScreen : public kova::test::StartedProgramFixture {
 protected:
  // Rests the real pointer on the control until its hint shows and keeps one place a while;
  // that place.
  static wxRect HintOf(QZCustomControl* control, const wxString& text) {
    const wxSize size = control->GetClientSize();
    kova::test::RealMove(control, size.x / 2, size.y / 2);
    kova::test::RealMove(control, size.x / 2 + 1, size.y / 2);
    wxRect place, last;
    int unchanged = 0;
    kova::test::PumpUntil(
        [&] {
          GtkWidget* hint = kova::test::ShownHint();
          if (!hint || kova::test::HintText(hint) != std::string(text.utf8_str().data()))
            return false;
          place = PlaceOf(hint);
          unchanged = place == last ? unchanged + 1 : 0;
          last = place;
          return unchanged >= 20;
        },
        30000);
    return place;
  }
};

TEST_F(HintPlaceScreen, AHintAtTheScreensRightEdgeStaysOnTheScreen) {
  if (!RunAWindowManager()) GTEST_SKIP() << "no window manager (openbox) to run";
  ASSERT_TRUE(StartTheProgram());
  kova::test::WaitUntilTheMainWindowStaysPut();
  const wxRect screen(0, 0, 1440, 900);
  for (const char* action : {"deck_unload", "deck_load"}) {
    SCOPED_TRACE(action);
    auto* control = kova::test::Control<QZCustomControl>(action, 1);
    ASSERT_NE(control, nullptr);
    ASSERT_TRUE(control->IsShownOnScreen());
    const wxRect place = HintOf(control, GetHintName(GetActionIndex(action)));
    EXPECT_TRUE(screen.Contains(place)) << "hint at " << place.x << "," << place.y << " "
                                        << place.width << " x " << place.height;
  }
  kova::test::CaptureWindowWhenAsked(MainFrame, "hint_at_right_edge");
}

}  // namespace
