// The notice of the entries that wait keeps to the screen however many lines it tells: the box
// the started program shows lies inside the screen's work area with its OK button in sight,
// centred over the main window, as the display server shows them under a window manager; its
// lines scroll inside it down to the last, which then stands at the bottom of the lines with
// the closing text right under it; and Escape, Return and the close box end it, as they end the
// program's other dialogs. On a screen larger and on one smaller than the suite's, each a
// display server of its own.
#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <wx/dialog.h>
#include <wx/display.h>
#include <wx/timer.h>

#include <sstream>
#include <string>
#include <vector>

#include "app/MainFunctions.h"
#include "common/QZLanguages.h"
#include "fixtures/ChildProgramSteps.h"
#include "fixtures/ChildTestCase.h"
#include "fixtures/CloseBoxSteps.h"
#include "fixtures/DialogPlaceSteps.h"
#include "fixtures/InstallationRig.h"
#include "fixtures/MessageListSteps.h"
#include "fixtures/OwnDisplayRig.h"
#include "fixtures/SkinnedWindows.h"
#include "fixtures/StartedProgramFixture.h"
#include "fixtures/StartedProgramSteps.h"
#include "fixtures/TempDir.h"
#include "platform/DisplayModes.h"

// Last: the display server's headers define short names (None, Status) the others use.
#include <X11/Xlib.h>
#include <X11/keysym.h>
#include <gdk/gdkx.h>

namespace {

using kova::test::WriteFileBytes;

const std::string kBankHead =
    "\xEF\xBB\xBF<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\" ?>\n"
    "<sampler version=\"100\">\n";

// A sampler.xml of count entries that have no slot of their own, each told on a line of the
// notice; every fifth names a long path, which wraps in the box.
std::string BankOfEntriesWithNoSlot(int count) {
  std::string bank = kBankHead;
  for (int i = 0; i < count; ++i) {
    const std::string folder =
        i % 5 == 0 ? "/media/usb/a folder with a rather long name of its own/and another one"
                   : "/media/usb";
    bank += "<sample index=\"0\" file=\"" + folder + "/hit " + std::to_string(i + 1) +
            ".wav\" volume=\"100\" />\n";
  }
  return bank + "</sampler>\n";
}

std::string Text(const wxRect& r) {
  return kova::test::Text(r);
}

// Where the display server shows a top-level window of the toolkit's: the child of the root
// that holds it (the window manager's frame around it); empty when it shows none.
wxRect ServerFrame(Display* display, GtkWidget* top) {
  GdkWindow* own = gtk_widget_get_window(top);
  if (!own) return wxRect();
  Window current = gdk_x11_window_get_xid(own);
  const Window root = DefaultRootWindow(display);
  for (;;) {
    Window rootOut = 0, parent = 0;
    Window* children = nullptr;
    unsigned count = 0;
    if (!XQueryTree(display, current, &rootOut, &parent, &children, &count)) return wxRect();
    if (children) XFree(children);
    if (parent == root) break;
    current = parent;
  }
  XWindowAttributes a;
  if (!XGetWindowAttributes(display, current, &a) || a.map_state != IsViewable) return wxRect();
  return wxRect(a.x, a.y, a.width + 2 * a.border_width, a.height + 2 * a.border_width);
}

// Where the display server shows a widget of a top-level window that shows: its place in the
// window, from the server's place of the window.
wxRect ServerRectIn(Display* display, GtkWidget* top, GtkWidget* widget) {
  GdkWindow* own = gtk_widget_get_window(top);
  int inTopX = 0, inTopY = 0;
  if (!own || !gtk_widget_translate_coordinates(widget, top, 0, 0, &inTopX, &inTopY)) {
    return wxRect();
  }
  int x = 0, y = 0;
  Window ignored = 0;
  XTranslateCoordinates(display, gdk_x11_window_get_xid(own), DefaultRootWindow(display), 0, 0, &x,
                        &y, &ignored);
  return wxRect(x + inTopX, y + inTopY, gtk_widget_get_allocated_width(widget),
                gtk_widget_get_allocated_height(widget));
}

// The toolkit's plain message box of that title that shows: how a notice that does not keep
// to the screen shows.
GtkWidget* PlainMessageBoxTitled(const std::string& title) {
  GList* windows = gtk_window_list_toplevels();
  GtkWidget* found = nullptr;
  for (GList* item = windows; item && !found; item = item->next) {
    auto* window = GTK_WINDOW(item->data);
    const gchar* shown = gtk_window_get_title(window);
    if (GTK_IS_MESSAGE_DIALOG(window) && gtk_widget_get_mapped(GTK_WIDGET(window)) && shown &&
        title == shown) {
      found = GTK_WIDGET(window);
    }
  }
  g_list_free(windows);
  return found;
}

enum class Ending { kEscape, kReturn, kCloseBox };

// What the DJ found of the notice while it showed, and how it was ended.
struct NoticeSeen {
  bool shown = false;
  bool aListBox = false;  // the program's box for a list, not a plain message box
  std::string title;
  std::vector<std::string> lines;
  std::string footer;
  wxRect workArea;
  wxRect frame;      // the box in its window manager's frame
  wxRect mainFrame;  // the program's main window in its frame
  wxRect ok;
  wxRect pane;
  bool scrolls = false;
  bool lastLineInView = false;
  // Once the wheel has brought the last line into the box:
  wxRect lastLine;
  wxRect closingText;
  int lineHeight = 0;
  bool askedToEnd = false;
};

// The DJ's hands at the notice while it shows (its loop runs inside the start, so the steps are
// taken from a timer): its place read through the display server, its lines scrolled with the
// mouse wheel down to the last, and the box ended the given way. A plain message box, which
// has no lines to scroll, is read and ended with Escape.
class HandsAtTheNotice {
 public:
  explicit HandsAtTheNotice(Ending ending) : ending_(ending), display_(XOpenDisplay(nullptr)) {
    steps_.Bind(wxEVT_TIMER, [this](wxTimerEvent&) { Step(); });
    steps_.Start(20);
  }
  ~HandsAtTheNotice() {
    steps_.Stop();
    if (display_) XCloseDisplay(display_);
  }
  const NoticeSeen& seen() const { return seen_; }

 private:
  // The last line lies wholly inside the pane's visible part.
  static bool LastLineInView(const kova::test::ShownMessageList& list) {
    if (list.lineTexts.empty()) return false;
    wxWindow* last = list.lineTexts.back();
    const wxPoint at = list.pane->ScreenToClient(last->GetScreenPosition());
    return at.y >= 0 && at.y + last->GetSize().y <= list.pane->GetClientSize().y;
  }

  void Step() {
    if (!display_ || seen_.shown) return;
    const std::string title = GetTextByName("txt_waiting_entries_title").utf8_string();
    const kova::test::ShownMessageList list = kova::test::ShownMessageListBox();
    GtkWidget* top =
        list.box ? static_cast<GtkWidget*>(list.box->GetHandle()) : PlainMessageBoxTitled(title);
    GtkWidget* ok = nullptr;
    if (list.ok) {
      ok = static_cast<GtkWidget*>(list.ok->GetHandle());
    } else if (top) {
      ok = gtk_dialog_get_widget_for_response(GTK_DIALOG(top), GTK_RESPONSE_OK);
    }
    if (!top || !ok || !gtk_widget_get_mapped(top)) return;
    // Once: the steps below run the toolkit while they wait.
    steps_.Stop();
    seen_.shown = true;
    seen_.aListBox = list.box != nullptr;
    seen_.title = gtk_window_get_title(GTK_WINDOW(top));
    if (list.box) {
      seen_.lines = list.lines;
      seen_.footer = list.footer;
      kova::test::ServerPlaceWhenSettled(list.box);
    }
    XSync(display_, False);
    seen_.frame = ServerFrame(display_, top);
    if (MainFrame) {
      seen_.mainFrame = ServerFrame(display_, static_cast<GtkWidget*>(MainFrame->GetHandle()));
    }
    seen_.workArea = kova::test::ServerWorkArea(display_);
    seen_.ok = ServerRectIn(display_, top, ok);
    if (list.box) {
      seen_.pane = ServerRectIn(display_, top, static_cast<GtkWidget*>(list.pane->GetHandle()));
      seen_.scrolls = list.pane->GetVirtualSize().y > list.pane->GetClientSize().y;
      // The wheel turned towards the DJ over the lines until the last shows: the toolkit has
      // scrolled by each turn once it has taken it.
      const wxSize pane = list.pane->GetClientSize();
      for (size_t turns = 0; turns <= list.lines.size() && !LastLineInView(list); ++turns) {
        kova::test::RealWheel(list.pane, pane.x / 2, pane.y / 2, -10);
      }
      seen_.lastLineInView = LastLineInView(list);
      // One turn more, which moves nothing once the lines are at their end.
      kova::test::RealWheel(list.pane, pane.x / 2, pane.y / 2, -10);
      XSync(display_, False);
      seen_.lastLine = ServerRectIn(display_, top,
                                    static_cast<GtkWidget*>(list.lineTexts.back()->GetHandle()));
      if (list.footerText) {
        seen_.closingText =
            ServerRectIn(display_, top, static_cast<GtkWidget*>(list.footerText->GetHandle()));
      }
      seen_.lineHeight = list.pane->GetCharHeight();
    }
    kova::test::CaptureScreenWhenAsked(
        ("waiting-notice-" + std::to_string(seen_.lines.size()) + "-lines-on-" +
         std::to_string(seen_.workArea.width) + "x" + std::to_string(seen_.workArea.height))
            .c_str());
    kova::test::Screen screen;
    const kova::test::ShownDialog dialog{gdk_x11_window_get_xid(gtk_widget_get_window(top)),
                                         seen_.title, seen_.frame};
    if (!list.box || ending_ == Ending::kEscape) {
      seen_.askedToEnd = screen.KeyIntoDialog(XK_Escape, dialog);
    } else if (ending_ == Ending::kReturn) {
      seen_.askedToEnd = screen.KeyIntoDialog(XK_Return, dialog);
    } else {
      seen_.askedToEnd = kova::test::AskToCloseAsItsCloseBoxDoes(list.box);
    }
  }

  Ending ending_;
  Display* display_;
  wxTimer steps_;
  NoticeSeen seen_;
};

class WaitingNoticeScreen
    : public kova::test::StartedProgramFixtureWith<kova::test::ToolkitDialogs> {
 protected:
  void TearDown() override {
    StartedProgramFixtureWith::TearDown();
    ForgetSamplerBanksState();
  }
};

// Run by the case below on a display server of its own, of another size than the suite's.
TEST_F(WaitingNoticeScreen, DISABLED_TheNoticeKeepsToThisScreen) {
  ASSERT_TRUE(RunAWindowManager());
  const wxRect screen = wxDisplay(0u).GetGeometry();
  UseDisplay(kova::platform::DisplayMode{screen.width, screen.height, 24, 60});
  kova::test::WriteAMainListWithASong(env_);
  const struct {
    int entries;
    Ending ending;
    const char* how;
  } runs[] = {
      {45, Ending::kEscape, "Escape"},
      {200, Ending::kReturn, "Return"},
      {200, Ending::kCloseBox, "the close box"},
  };
  for (const auto& run : runs) {
    SCOPED_TRACE(std::to_string(run.entries) + " entries, ended with " + run.how + " on " +
                 std::to_string(screen.width) + "x" + std::to_string(screen.height));
    WriteFileBytes(env_.dataFile("Settings/sampler.xml"), BankOfEntriesWithNoSlot(run.entries));
    NoticeSeen seen;
    {
      HandsAtTheNotice hands(run.ending);
      ASSERT_TRUE(StartTheProgram()) << "the start goes on once the notice has ended";
      seen = hands.seen();
    }
    ASSERT_TRUE(seen.shown);
    EXPECT_EQ(seen.title, GetTextByName("txt_waiting_entries_title").utf8_string());
    EXPECT_TRUE(seen.aListBox) << "a box whose lines scroll";
    if (seen.aListBox) {
      ASSERT_EQ(seen.lines.size(), static_cast<size_t>(run.entries));
      EXPECT_EQ(seen.lines.back().find("'/media/usb/hit " + std::to_string(run.entries) + ".wav'"),
                0u)
          << seen.lines.back();
      EXPECT_EQ(seen.footer,
                (GetTextByName("txt_waiting_entries_how_to_remove") + " " +
                 GetTextByName("txt_waiting_entries_how_to_remove_from_file"))
                    .utf8_string())
          << "entries with no slot of their own are taken out of their file";
    }

    std::ostringstream where;
    where << "work area " << Text(seen.workArea) << ", main window " << Text(seen.mainFrame)
          << ", box " << Text(seen.frame) << ", OK " << Text(seen.ok) << ", lines "
          << Text(seen.pane) << ", last line " << Text(seen.lastLine) << ", closing text "
          << Text(seen.closingText);
    SCOPED_TRACE(where.str());
    EXPECT_FALSE(seen.frame.IsEmpty());
    EXPECT_TRUE(seen.workArea.Contains(seen.frame)) << "the box with its frame";
    EXPECT_TRUE(seen.frame.Contains(seen.ok));
    EXPECT_TRUE(seen.frame.Contains(seen.pane));
    EXPECT_GT(seen.pane.height, 3 * 10) << "the lines have room of their own";
    EXPECT_LT(seen.pane.GetBottom(), seen.ok.y) << "OK under the lines";
    if (run.entries == 200) {
      EXPECT_TRUE(seen.scrolls);
    }
    EXPECT_TRUE(seen.lastLineInView) << "the wheel brings the last line into the box";
    ASSERT_FALSE(seen.mainFrame.IsEmpty());
    EXPECT_TRUE(kova::test::StandsCentredOver(seen.frame, seen.mainFrame, seen.workArea))
        << "centred over the main window";
    if (seen.aListBox) {
      EXPECT_LE(seen.pane.GetBottom() - seen.lastLine.GetBottom(), seen.lineHeight)
          << "scrolled to its end, the last line stands at the bottom of the lines";
      EXPECT_LE(seen.closingText.y - seen.lastLine.GetBottom(), 2 * seen.lineHeight)
          << "no blank band between the last line and the closing text";
    }
    EXPECT_TRUE(seen.askedToEnd);
    EXPECT_EQ(kova::test::ShownMessageListBox().box, nullptr);
    CloseTheProgram();
    ASSERT_EQ(MainFrame, nullptr);
    ForgetSamplerBanksState();
  }
}

TEST_F(WaitingNoticeScreen, KeepsToAScreenLargerAndToOneSmallerThanTheSuites) {
  const struct { int width, height; } screens[] = {{1680, 1050}, {1024, 600}};
  for (const auto& size : screens) {
    SCOPED_TRACE(std::to_string(size.width) + "x" + std::to_string(size.height));
    kova::test::OwnDisplayRig display(size.width, size.height);
    ASSERT_TRUE(display.running());
    const kova::test::ChildTestCaseRun run = kova::test::RunDisabledTestCaseAlone(
        "WaitingNoticeScreen.DISABLED_TheNoticeKeepsToThisScreen", "DISPLAY=" + display.name());
    EXPECT_TRUE(run.ran) << run.output;
    EXPECT_EQ(run.status, 0) << run.output;
  }
}

}  // namespace
