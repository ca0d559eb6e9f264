// The program's own dialogs as a DJ meets them on a desktop (openbox): the started program with
// the toolkit's real dialogs, opened with the skin's own buttons, the DJ's clicks and keys sent
// through the display server. Escape closes Setup's Preferences and the first start's "Add
// songs" as their close box does; Preferences and About cannot be minimised, which would hide
// the whole program under the modal dialog.
#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <wx/checkbox.h>
#include <wx/dialog.h>
#include <wx/notebook.h>

#include <string>
#include <vector>

#include "app/MainFunctions.h"
#include "app/StartupParts.h"
#include "app/Tarnvale_wdr.h"
#include "common/QZLanguages.h"
#include "fixtures/CloseBoxSteps.h"
#include "fixtures/ChildProgramSteps.h"
#include "fixtures/ModalWindowSteps.h"
#include "fixtures/ServerInput.h"
#include "fixtures/Signals.h"
#include "fixtures/SkinnedWindows.h"
#include "fixtures/StartedProgramFixture.h"
#include "fixtures/TempDir.h"
#include "gui/QZBrowsingSystem.h"
#include "gui/QZCustomControl.h"
#include "gui/QZGuiCore.h"
#include "gui/QZPreferencesDialog.h"

// Last: the display server's headers define short names (None, Status) the others use.
#include <X11/Xatom.h>
#include <X11/Xlib.h>

namespace {

// How long the program may take to answer on a loaded machine; never reached when it works.
constexpr int kPatienceMs = 60000;

// Whether the focus inside the window's top-level window is on the window (or one inside it).
bool FocusIsOn(wxWindow* window) {
  for (wxWindow* focus = wxWindow::FindFocus(); focus; focus = focus->GetParent()) {
    if (focus == window) return true;
  }
  return false;
}

// A point of the page where no control lies and the dialog shows it, in the page's client
// area; wxDefaultPosition when the controls cover it all.
wxPoint EmptyPlaceOf(wxWindow* page) {
  wxWindow* dialog = wxGetTopLevelParent(page);
  const wxRect shown = wxRect(dialog->GetClientSize()).Deflate(8);
  const auto empty = [page, dialog, &shown](const wxPoint& point) {
    if (!shown.Contains(dialog->ScreenToClient(page->ClientToScreen(point)))) return false;
    for (const wxWindow* control : page->GetChildren()) {
      if (control->IsShown() && control->GetRect().Inflate(4).Contains(point)) return false;
    }
    return true;
  };
  const wxSize size = page->GetClientSize();
  for (int y = size.y - 8; y > size.y / 2; y -= 8) {
    for (int x = size.x - 8; x > 8; x -= 8) {
      if (empty(wxPoint(x, y))) return wxPoint(x, y);
    }
  }
  return wxDefaultPosition;
}

// ---- Escape ------------------------------------------------------------------------------------

// Where the DJ clicks in Preferences before pressing Escape.
enum class Focus { kCheckBox, kEmptyPlace };

std::string FocusName(const testing::TestParamInfo<Focus>& info) {
  return info.param == Focus::kCheckBox ? "AfterAClickOnACheckBox" : "AfterAClickOnAnEmptyPlace";
}

class EscapeInPreferencesScreen
    : public kova::test::StartedProgramFixtureWith<kova::test::ToolkitDialogs>,
      public testing::WithParamInterface<Focus> {
 protected:
  void SetUpTheProgram() override {
    if (!RunAWindowManager()) GTEST_SKIP() << "no window manager (openbox) to run";
    // A library with a song, as a DJ's earlier run left it: this start asks for no songs.
    ASSERT_NE(kova::test::EarlierRunWithASong(dir_, "cfg", -1), wxDefaultPosition);
    ASSERT_TRUE(StartTheProgram());
  }

  kova::test::TempDir dir_;
};

TEST_P(EscapeInPreferencesScreen, EscapeClosesThemAsTheirCloseBoxDoesAndTheyAreSaved) {
  const int hintsBefore = kova::test::StoredSetting(env_, "ShowHints");
  ASSERT_NE(hintsBefore, -12345) << "the earlier run stored the hints' setting";
  bool clicked = false;
  bool closedByEscape = false;
  kova::test::HandsAtTheNextDialog hands([&](wxDialog* dialog) {
    auto* notebook = dynamic_cast<wxNotebook*>(dialog->FindWindow(ID_CFG_NOTEBOOK));
    auto* hints = dynamic_cast<wxCheckBox*>(dialog->FindWindow(ID_CFG_SHOW_HINTS));
    ASSERT_NE(notebook, nullptr);
    ASSERT_NE(hints, nullptr);
    if (GetParam() == Focus::kCheckBox) {
      const bool was = hints->GetValue();
      kova::test::RealClickInTheMiddle(hints);
      clicked = kova::test::PumpUntil(
          [&] { return hints->GetValue() != was && FocusIsOn(hints); }, kPatienceMs);
    } else {
      wxWindow* page = notebook->GetPage(0);
      const wxPoint empty = EmptyPlaceOf(page);
      ASSERT_NE(empty, wxDefaultPosition) << "the General page has no empty place";
      ASSERT_EQ(wxFindWindowAtPoint(page->ClientToScreen(empty)), page);
      kova::test::RealClick(page, empty.x, empty.y);
      clicked = kova::test::WindowHasTheKeyboard(dialog->GetHandle());
    }
    closedByEscape = kova::test::EscapeCloses(dialog);
  });
  auto* setup = kova::test::Control<QZCustomControl>("cfg");
  ASSERT_NE(setup, nullptr);
  kova::test::RealClickInTheMiddle(setup);
  ASSERT_TRUE(kova::test::PumpUntil([&] { return hands.done(); }, kPatienceMs))
      << "Setup opened no Preferences";
  ASSERT_TRUE(kova::test::PumpUntil([] { return !preferencesDialog->IsModal(); }, kPatienceMs));
  EXPECT_EQ(hands.dialog(), preferencesDialog);
  EXPECT_TRUE(clicked) << "the click went into the dialog, which kept the keyboard";
  EXPECT_TRUE(closedByEscape) << "Preferences still showed after Escape";
  EXPECT_FALSE(hands.leftOpen());
  // The close box's own step: the settings file is written as the dialog closes.
  const int hintsNow = kova::test::StoredSetting(env_, "ShowHints");
  if (GetParam() == Focus::kCheckBox) {
    EXPECT_EQ(hintsNow, hintsBefore == 0 ? 1 : 0) << "the click's change is in the file";
  } else {
    EXPECT_EQ(hintsNow, hintsBefore);
  }
  int inStore = -1;
  ASSERT_TRUE(preferences->getValue("ShowHints", inStore));
  EXPECT_EQ(inStore, hintsNow);

  // Setup opens them again, and Escape closes them again.
  bool closedAgain = false;
  kova::test::HandsAtTheNextDialog again([&](wxDialog* dialog) { closedAgain = kova::test::EscapeCloses(dialog); });
  kova::test::RealClickInTheMiddle(setup);
  ASSERT_TRUE(kova::test::PumpUntil([&] { return again.done(); }, kPatienceMs));
  EXPECT_TRUE(closedAgain);
}

INSTANTIATE_TEST_SUITE_P(Clicks, EscapeInPreferencesScreen,
                         testing::Values(Focus::kCheckBox, Focus::kEmptyPlace), FocusName);

class EscapeInTheFirstStartsAddDialogScreen
    : public kova::test::StartedProgramFixtureWith<kova::test::ToolkitDialogs> {
 protected:
  void SetUpTheProgram() override {
    if (!RunAWindowManager()) GTEST_SKIP() << "no window manager (openbox) to run";
  }
};

TEST_F(EscapeInTheFirstStartsAddDialogScreen, EscapeClosesItAsItsCloseBoxDoesAndAddsNothing) {
  bool closedByEscape = false;
  wxString title;
  kova::test::HandsAtTheNextDialog hands([&](wxDialog* dialog) {
    title = dialog->GetTitle();
    // The message is an empty place: the click moves the keyboard nowhere.
    wxWindow* message = dialog->FindWindow(ID_ADD_MESSAGE);
    ASSERT_NE(message, nullptr);
    kova::test::RealClickInTheMiddle(message);
    EXPECT_TRUE(kova::test::WindowHasTheKeyboard(dialog->GetHandle()));
    closedByEscape = kova::test::EscapeCloses(dialog);
  });
  // The first start (an empty library) asks for songs in its last steps.
  ASSERT_TRUE(StartTheProgram());
  ASSERT_TRUE(hands.done()) << "the first start asked for no songs";
  EXPECT_EQ(title, GetTextByName("txt_addsongs_title"));
  EXPECT_TRUE(closedByEscape) << "\"Add songs\" still showed after Escape";
  EXPECT_FALSE(hands.leftOpen());
  // Escape is no button: nothing was added, and the start went on to its window.
  EXPECT_TRUE(MainListIsEmpty());
  EXPECT_TRUE(MainFrame->IsShownOnScreen());
}

// ---- No minimise box -----------------------------------------------------------------------

// A window's property of 32-bit items as the display server holds it; empty when it has none.
std::vector<long> Property(Display* display, Window window, const char* name) {
  std::vector<long> items;
  const Atom atom = XInternAtom(display, name, False);
  Atom type = None;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  if (XGetWindowProperty(display, window, atom, 0, 64, False, AnyPropertyType, &type, &format,
                         &count, &after, &data) == Success &&
      data && format == 32) {
    const auto* values = reinterpret_cast<const long*>(data);
    items.assign(values, values + count);
  }
  if (data) XFree(data);
  return items;
}

bool HasAtom(Display* display, const std::vector<long>& atoms, const char* name) {
  const Atom atom = XInternAtom(display, name, False);
  for (long item : atoms) {
    if (static_cast<Atom>(item) == atom) return true;
  }
  return false;
}

// The Motif hints' bits (the window's own word to any window manager).
constexpr long kMotifFunctions = 1L << 0, kMotifDecorations = 1L << 1;
constexpr long kMotifAll = 1L << 0;
constexpr long kMotifFunctionMinimize = 1L << 3, kMotifFunctionMaximize = 1L << 4;
constexpr long kMotifDecorMinimize = 1L << 5, kMotifDecorMaximize = 1L << 6;

// What the program tells the window manager of a dialog, and what a minimise request does.
struct MinimiseSeen {
  bool managed = false;
  std::vector<long> motif;
  std::vector<long> allowed;
  bool iconified = false;  // the window manager carried the request out
  bool shownAgain = false;
  bool mainShownAgain = false;
};

// Inside the dialog's loop: reads what the window manager was told of it, then asks to minimise
// it and waits until the program shows again (both its windows, as the DJ left them).
void MinimiseTheDialog(wxDialog* dialog, MinimiseSeen& seen) {
  Display* display = XOpenDisplay(nullptr);
  ASSERT_NE(display, nullptr);
  const Window window = kova::test::ServerWindowOf(dialog->GetHandle());
  const Window main = kova::test::ServerWindowOf(MainFrame->GetHandle());
  // The window manager has taken the dialog in once it says what the DJ may do with it.
  seen.managed = kova::test::PumpUntil(
      [&] { return !Property(display, window, "_NET_WM_ALLOWED_ACTIONS").empty(); }, kPatienceMs);
  seen.motif = Property(display, window, "_MOTIF_WM_HINTS");
  seen.allowed = Property(display, window, "_NET_WM_ALLOWED_ACTIONS");

  seen.iconified = kova::test::MinimiseAsItsBoxAsks(display, window);
  const auto shown = [&](Window w) { return kova::test::ShownByItsWindowManager(display, w); };
  kova::test::PumpUntil([&] { return shown(window) && shown(main); }, kPatienceMs);
  seen.shownAgain = shown(window);
  seen.mainShownAgain = shown(main);
  // A program left minimised is brought back for the test's own close.
  if (!seen.shownAgain || !seen.mainShownAgain) {
    dialog->Iconize(false);
    MainFrame->Iconize(false);
  }
  XCloseDisplay(display);
}

struct Dialog {
  const char* name;
  const char* button;  // the skin's button that opens it
};

void PrintTo(const Dialog& d, std::ostream* out) { *out << d.name; }

class NoMinimiseBoxScreen
    : public kova::test::StartedProgramFixtureWith<kova::test::ToolkitDialogs>,
      public testing::WithParamInterface<Dialog> {
 protected:
  void SetUpTheProgram() override {
    if (!RunAWindowManager()) GTEST_SKIP() << "no window manager (openbox) to run";
    ASSERT_NE(kova::test::EarlierRunWithASong(dir_, GetParam().button, -1), wxDefaultPosition);
    ASSERT_TRUE(StartTheProgram());
  }

  kova::test::TempDir dir_;
};

TEST_P(NoMinimiseBoxScreen, TheDialogOffersNoMinimiseOrMaximiseAndAMinimiseLeavesTheProgramShown) {
  MinimiseSeen seen;
  kova::test::HandsAtTheNextDialog hands([&](wxDialog* dialog) {
    ASSERT_NO_FATAL_FAILURE(MinimiseTheDialog(dialog, seen));
    EXPECT_TRUE(dialog->IsShown());
  });
  auto* button = kova::test::Control<QZCustomControl>(GetParam().button);
  ASSERT_NE(button, nullptr);
  kova::test::RealClickInTheMiddle(button);
  ASSERT_TRUE(kova::test::PumpUntil([&] { return hands.done(); }, kPatienceMs))
      << "the skin's button opened no dialog";
  kova::test::PumpUntil([&] { return !hands.dialog() || !hands.dialog()->IsModal(); },
                        kPatienceMs);

  ASSERT_TRUE(seen.managed) << "the window manager did not take the dialog in";
  // The dialog's own word: a caption, a system menu and a close box, nothing to minimise or
  // maximise it with.
  ASSERT_GE(seen.motif.size(), 3u);
  ASSERT_TRUE(seen.motif[0] & kMotifFunctions);
  EXPECT_FALSE(seen.motif[1] & (kMotifAll | kMotifFunctionMinimize | kMotifFunctionMaximize));
  ASSERT_TRUE(seen.motif[0] & kMotifDecorations);
  EXPECT_FALSE(seen.motif[2] & (kMotifAll | kMotifDecorMinimize | kMotifDecorMaximize));
  Display* display = XOpenDisplay(nullptr);
  ASSERT_NE(display, nullptr);
  EXPECT_TRUE(HasAtom(display, seen.allowed, "_NET_WM_ACTION_CLOSE"));
  EXPECT_FALSE(HasAtom(display, seen.allowed, "_NET_WM_ACTION_MAXIMIZE_HORZ"));
  EXPECT_FALSE(HasAtom(display, seen.allowed, "_NET_WM_ACTION_MAXIMIZE_VERT"));
  XCloseDisplay(display);
  // The window manager still offers to minimise any dialog: doing so must not hide the program.
  EXPECT_TRUE(seen.iconified) << "the window manager did not carry the minimise out";
  EXPECT_TRUE(seen.shownAgain) << "the dialog stayed minimised";
  EXPECT_TRUE(seen.mainShownAgain) << "the program stayed hidden under its minimised dialog";
}

INSTANTIATE_TEST_SUITE_P(Dialogs, NoMinimiseBoxScreen,
                         testing::Values(Dialog{"Preferences", "cfg"}, Dialog{"About", "about"}),
                         [](const testing::TestParamInfo<Dialog>& info) {
                           return std::string(info.param.name);
                         });

}  // namespace
