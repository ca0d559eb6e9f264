// The notice of the entries that wait keeps to the screen however many lines it tells: the box
// the started program shows lies inside the screen's work area with its OK button in sight,
// centred over the main window, as the display server shows them under a window manager; its
// lines scroll inside it down to the last, which then stands at the bottom of the lines with
// the closing text right under it; and Escape, Return and the close box end it, as they end the
// program's other dialogs. On a screen larger and on one smaller than the suite's, each a
// display server of its own.
#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <wx/arrstr.h>
#include <wx/dialog.h>
#include <wx/display.h>
#include <wx/timer.h>

#include <algorithm>
#include <climits>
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

// ---- Names too long for a row ----------------------------------------------------------------

// A file name of 255 bytes, the most a file system takes: unit after unit (a character of one or
// more bytes), filled up with 'x', then end.
std::string NameOf255Bytes(const std::string& unit, const std::string& end) {
  std::string name;
  while (name.size() + unit.size() + end.size() <= 255) name += unit;
  name.append(255 - end.size() - name.size(), 'x');
  return name + end;
}

// A path of `bytes` bytes under head: folders of 255-byte names, one shorter to make the size up,
// and a file of a 255-byte name.
std::string PathOfBytes(const std::string& head, size_t bytes, const std::string& unit,
                        const std::string& end) {
  std::string path = head;
  const std::string folder = "/" + NameOf255Bytes(unit, "");
  while (path.size() + 2 * 256 <= bytes) path += folder;
  if (path.size() + 256 + 1 < bytes) path += "/" + std::string(bytes - path.size() - 256 - 1, 'f');
  path += "/" + NameOf255Bytes(unit, end);
  EXPECT_EQ(path.size(), bytes);
  return path;
}

// An effect of a chain with no name of its own, whose plug-in is at path: the notice calls it by
// its path.
std::string ChainOfAnEffectAt(const std::string& path) {
  return "\xEF\xBB\xBF<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\" ?>\n"
         "<effects version=\"100\">\n<effect id=\"0\" enabled=\"yes\" drywetmix=\"1000\" "
         "editorvisible=\"no\" x=\"0\" y=\"0\" type=\"110\" componentid=\"-1\" filename=\"" +
         path + "\" >\n</effect>\n</effects>\n\n";
}

// One line of the notice as it shows: its text control's rows, and whether each lies whole
// inside what the DJ sees of the lines.
struct ShownLine {
  std::string text;  // the rows joined again
  std::vector<std::string> rows;
  std::vector<int> rowWidths;  // each row measured in the control's font
  int width = 0;               // the control's width as the toolkit gave it
  int left = 0;                // its left edge in the visible part of the lines
  int visibleWidth = 0;        // the width of the visible part of the lines
};

struct LongNamesSeen {
  bool shown = false;
  wxRect workArea;
  wxRect frame;
  wxRect pane;
  std::vector<ShownLine> lines;
  bool askedToEnd = false;
};

// The DJ at the notice while it shows: each line's text control read where the toolkit laid it
// out, then the notice ended with Return.
class EyesOnTheLines {
 public:
  EyesOnTheLines() : display_(XOpenDisplay(nullptr)) {
    steps_.Bind(wxEVT_TIMER, [this](wxTimerEvent&) { Step(); });
    steps_.Start(20);
  }
  ~EyesOnTheLines() {
    steps_.Stop();
    if (display_) XCloseDisplay(display_);
  }
  const LongNamesSeen& seen() const { return seen_; }

 private:
  void Step() {
    if (!display_ || seen_.shown) return;
    const kova::test::ShownMessageList list = kova::test::ShownMessageListBox();
    if (!list.box || !list.ok) return;
    auto* top = static_cast<GtkWidget*>(list.box->GetHandle());
    if (!gtk_widget_get_mapped(top)) return;
    steps_.Stop();
    seen_.shown = true;
    kova::test::ServerPlaceWhenSettled(list.box);
    XSync(display_, False);
    seen_.frame = ServerFrame(display_, top);
    seen_.workArea = kova::test::ServerWorkArea(display_);
    seen_.pane = ServerRectIn(display_, top, static_cast<GtkWidget*>(list.pane->GetHandle()));
    for (size_t i = 0; i < list.lineTexts.size(); ++i) {
      wxWindow* control = list.lineTexts[i];
      ShownLine line;
      line.text = list.lines[i];
      for (const wxString& row : wxSplit(control->GetLabel(), '\n', '\0')) {
        line.rows.push_back(row.utf8_string());
        line.rowWidths.push_back(control->GetTextExtent(row).x);
      }
      line.width = gtk_widget_get_allocated_width(static_cast<GtkWidget*>(control->GetHandle()));
      line.left = list.pane->ScreenToClient(control->GetScreenPosition()).x;
      line.visibleWidth = list.pane->GetClientSize().x;
      seen_.lines.push_back(line);
    }
    kova::test::CaptureScreenWhenAsked(("waiting-notice-long-names-on-" +
                                        std::to_string(seen_.workArea.width) + "x" +
                                        std::to_string(seen_.workArea.height))
                                           .c_str());
    kova::test::Screen screen;
    seen_.askedToEnd = screen.KeyIntoDialog(
        XK_Return, kova::test::ShownDialog{gdk_x11_window_get_xid(gtk_widget_get_window(top)),
                                           list.title, seen_.frame});
  }

  Display* display_;
  wxTimer steps_;
  LongNamesSeen seen_;
};

// A chain's entry and a sampler entry named by paths near the system's limit (folders and files
// of 255-byte names), and paths longer than a chain and a slot can hold: each line of the notice
// shows the start and the end of its path, where the entry is and why it waits, every row of it
// inside what the DJ sees of the lines, and the notice keeps to the screen.
class WaitingNoticeOfLongNames : public WaitingNoticeScreen {
 protected:
  void SeeEveryLineWhole() {
    ASSERT_TRUE(RunAWindowManager());
    const wxRect screen = wxDisplay(0u).GetGeometry();
    UseDisplay(kova::platform::DisplayMode{screen.width, screen.height, 24, 60});
    kova::test::WriteAMainListWithASong(env_);
    struct Entry {
      std::string path;
      std::string whereAndWhy;
    };
    const std::vector<Entry> entries = {
        {PathOfBytes("/media/usb/vst", PATH_MAX - 1, "W\xC3\xA9", "-reverb.so"),
         "' on deck A waits for its plug-in"},
        {PathOfBytes("/media/usb/vst", PATH_MAX + 200, "m", "-delay.so"),
         "' on deck B waits: its plug-in's path is longer than a chain can hold"},
        {PathOfBytes("/media/usb", PATH_MAX - 1, "q", "-kick.wav"),
         "' in the sampler waits for its file"},
        {PathOfBytes("/media/usb", 8300, "\xE2\x82\xAC", "-snare.wav"),
         "' in the sampler waits: its path is longer than the sampler can hold"},
        // Paths short enough to show whole, too long for a row: each breaks after a folder.
        {"/media/usb/Sets/2026/Harbour-Bar/Warm-up/Deep-House/Kicks-and-Claps/Punchy/"
         "Kick-Number-Seven.wav",
         "' in the sampler waits for its file"},
        {"/media/usb/\xC3\x89chantillons/\xC3\x89t\xC3\xA9-2026/Sc\xC3\xA8ne-du-Port/"
         "Batterie/\xC3\x89lectronique/Caisse-Claire-Num\xC3\xA9ro-Sept.wav",
         "' in the sampler waits for its file"},
    };
    WriteFileBytes(env_.dataFile("Settings/fx_decka.tfx"), ChainOfAnEffectAt(entries[0].path));
    WriteFileBytes(env_.dataFile("Settings/fx_deckb.tfx"), ChainOfAnEffectAt(entries[1].path));
    WriteFileBytes(env_.dataFile("Settings/sampler.xml"),
                   kBankHead + "<sample index=\"3\" file=\"" + entries[2].path +
                       "\" volume=\"90\" />\n<sample index=\"4\" file=\"" + entries[3].path +
                       "\" />\n<sample index=\"5\" file=\"" + entries[4].path +
                       "\" />\n<sample index=\"6\" file=\"" + entries[5].path +
                       "\" />\n</sampler>\n");
    LongNamesSeen seen;
    {
      EyesOnTheLines eyes;
      ASSERT_TRUE(StartTheProgram()) << "the start goes on once the notice has ended";
      seen = eyes.seen();
    }
    ASSERT_TRUE(seen.shown) << "a box whose lines show in a pane of their own";
    EXPECT_TRUE(seen.askedToEnd);
    EXPECT_FALSE(seen.frame.IsEmpty());
    EXPECT_TRUE(seen.workArea.Contains(seen.frame))
        << "work area " << Text(seen.workArea) << ", box " << Text(seen.frame);
    EXPECT_TRUE(seen.frame.Contains(seen.pane))
        << "box " << Text(seen.frame) << ", lines " << Text(seen.pane);
    ASSERT_EQ(seen.lines.size(), entries.size());
    for (size_t i = 0; i < entries.size(); ++i) {
      const ShownLine& line = seen.lines[i];
      const std::string& path = entries[i].path;
      SCOPED_TRACE(line.text);
      // Its start, its end, where and why.
      EXPECT_EQ(line.text.rfind("'" + path.substr(0, 20), 0), 0u);
      const std::string end = path.substr(path.size() - 24) + entries[i].whereAndWhy;
      ASSERT_GE(line.text.size(), end.size());
      EXPECT_EQ(line.text.substr(line.text.size() - end.size()), end);
      // Every row in sight: within the control, the control within the visible lines.
      EXPECT_GE(line.left, 0);
      EXPECT_LE(line.left + line.width, line.visibleWidth)
          << "the lines are " << line.visibleWidth << " px wide";
      for (size_t r = 0; r < line.rows.size(); ++r) {
        EXPECT_LE(line.rowWidths[r], line.width) << "row '" << line.rows[r] << "'";
      }
      // A path short enough to show whole shows every character of it, in its order, however
      // its rows break: here at least one breaks after a folder's '/'.
      if (wxString::FromUTF8(path.c_str()).length() <= 120) {
        EXPECT_EQ(line.text, "'" + path + entries[i].whereAndWhy);
        EXPECT_TRUE(std::any_of(line.rows.begin(), line.rows.end() - 1,
                                [](const std::string& row) { return row.back() == '/'; }))
            << "no row breaks after a '/'";
      }
    }
  }
};

class WaitingNoticeOfLongNames1024x600Screen : public WaitingNoticeOfLongNames {};
class WaitingNoticeOfLongNames1440x900Screen : public WaitingNoticeOfLongNames {};

TEST_F(WaitingNoticeOfLongNames1024x600Screen, EachLineShowsWhereAndWhyItsEntryWaits) {
  SeeEveryLineWhole();
}
TEST_F(WaitingNoticeOfLongNames1440x900Screen, EachLineShowsWhereAndWhyItsEntryWaits) {
  SeeEveryLineWhole();
}

}  // namespace
