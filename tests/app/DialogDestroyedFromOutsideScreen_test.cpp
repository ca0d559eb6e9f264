// A dialog whose window another client destroys (a window manager that fails, a tool that kills
// windows): Setup opens a working Preferences again, and a termination signal still ends the
// program within its close's time, its stores written, whatever state its dialogs are in. The
// real program started as a user starts it, on a desktop with a window manager, the user's
// clicks and the destroy sent through the display server.
#include <glib.h>
#include <gtest/gtest.h>
#include <sys/types.h>
#include <wx/combobox.h>
#include <wx/dialog.h>
#include <wx/timer.h>
#include <wx/weakref.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <functional>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "DefaultSkinLayout.h"
#include "app/CloseOnSignal.h"
#include "app/MainFunctions.h"
#include "app/QZDefaultSkin.h"
#include "app/QZSkins.h"
#include "app/StartupParts.h"
#include "app/Tarnvale_wdr.h"
#include "fixtures/ChildProgramFixture.h"
#include "fixtures/ChildProgramRig.h"
#include "fixtures/ChildProgramSteps.h"
#include "fixtures/CloseBoxSteps.h"
#include "fixtures/DesktopPanel.h"
#include "fixtures/EarlierRunChildProgramFixture.h"
#include "fixtures/InstallationRig.h"
#include "fixtures/ModalWindowSteps.h"
#include "fixtures/MustComeBack.h"
#include "fixtures/ScriptedUiHooks.h"
#include "fixtures/SettingsSteps.h"
#include "fixtures/SkinnedWindows.h"
#include "fixtures/Signals.h"
#include "fixtures/StartedProgramFixture.h"
#include "fixtures/StartedProgramSteps.h"
#include "fixtures/TempDir.h"
#include "fixtures/TerminationSignalSteps.h"
#include "fixtures/ToolkitWaits.h"
#include "fixtures/Waits.h"
#include "gui/QZBrowsingSystem.h"
#include "gui/QZButton.h"
#include "gui/QZCustomControl.h"
#include "gui/QZGuiCore.h"
#include "gui/QZSamplerGui.h"
#include "platform/DisplayErrors.h"

// Last: the display server's headers define short names (None, Status) the others use.
#include <gtk/gtk.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using kova::test::PollUntil;
using kova::test::ChildProgramRig;

// The main window's title.
const char kMainWindowTitle[] = "KOVA Sornet 2";

// A window the window manager manages, as the display server shows it.
struct ManagedWindow {
  Window id = 0;
  std::string name;
  wxRect place;  // of the window's own area, on the screen
};

// A cardinal property of a window; -1 when it has none.
long CardinalProperty(Display* display, Window window, const char* name) {
  const Atom atom = XInternAtom(display, name, False);
  Atom type = None;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  long value = -1;
  if (XGetWindowProperty(display, window, atom, 0, 1, False, XA_CARDINAL, &type, &format, &count,
                         &after, &data) == Success &&
      data && count == 1 && format == 32) {
    value = *reinterpret_cast<long*>(data);
  }
  if (data) XFree(data);
  return value;
}

// The windows of process pid that the window manager manages and that show.
std::vector<ManagedWindow> ShownWindowsOf(Display* display, pid_t pid) {
  std::vector<ManagedWindow> found;
  const Window root = DefaultRootWindow(display);
  const Atom list = XInternAtom(display, "_NET_CLIENT_LIST", False);
  Atom type = None;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  if (XGetWindowProperty(display, root, list, 0, 1024, False, XA_WINDOW, &type, &format, &count,
                         &after, &data) != Success ||
      !data) {
    return found;
  }
  const auto* windows = reinterpret_cast<const Window*>(data);
  for (unsigned long i = 0; i < count; ++i) {
    XWindowAttributes attributes;
    int x = 0, y = 0;
    Window child = 0;
    if (CardinalProperty(display, windows[i], "_NET_WM_PID") != pid ||
        !XGetWindowAttributes(display, windows[i], &attributes) ||
        attributes.map_state != IsViewable ||
        !XTranslateCoordinates(display, windows[i], root, 0, 0, &x, &y, &child)) {
      continue;
    }
    char* name = nullptr;
    XFetchName(display, windows[i], &name);
    found.push_back(
        ManagedWindow{windows[i], name ? name : "", wxRect(x, y, attributes.width, attributes.height)});
    if (name) XFree(name);
  }
  XFree(data);
  return found;
}

// The shown window of that name; an empty one (id 0) when none shows.
ManagedWindow ShownWindow(Display* display, pid_t pid, const std::string& name) {
  for (const ManagedWindow& window : ShownWindowsOf(display, pid)) {
    if (window.name == name) return window;
  }
  return ManagedWindow{};
}

// Whether the program has drawn the window: it then shows more than one colour. A program draws
// a window once it is done showing it.
bool Drawn(Display* display, Window window) {
  XWindowAttributes attributes;
  if (!XGetWindowAttributes(display, window, &attributes)) return false;
  XImage* image = XGetImage(display, window, 0, 0, attributes.width, attributes.height, AllPlanes,
                            ZPixmap);
  if (!image) return false;
  bool mixed = false;
  const unsigned long first = XGetPixel(image, 0, 0);
  for (int y = 0; y < attributes.height && !mixed; y += 2) {
    for (int x = 0; x < attributes.width && !mixed; x += 2) mixed = XGetPixel(image, x, y) != first;
  }
  XDestroyImage(image);
  return mixed;
}

// A picture of what a window shows now; empty when it shows nothing.
std::vector<unsigned long> Picture(Display* display, Window window) {
  std::vector<unsigned long> pixels;
  XWindowAttributes attributes;
  if (!XGetWindowAttributes(display, window, &attributes)) return pixels;
  XImage* image = XGetImage(display, window, 0, 0, attributes.width, attributes.height, AllPlanes,
                            ZPixmap);
  if (!image) return pixels;
  for (int y = 0; y < attributes.height; ++y) {
    for (int x = 0; x < attributes.width; ++x) pixels.push_back(XGetPixel(image, x, y));
  }
  XDestroyImage(image);
  return pixels;
}

// Waits until the program has drawn all it had to draw of a window: what it shows stays the same
// over many reads in a row.
void WaitUntilDrawingIsDone(Display* display, Window window) {
  std::vector<unsigned long> picture;
  int same = 0;
  PollUntil([&] {
    std::vector<unsigned long> now = Picture(display, window);
    same = !now.empty() && now == picture ? same + 1 : 0;
    picture = std::move(now);
    return same >= 20;
  });
}

// The size a shown window of process pid comes to once the toolkit has laid it out: the same
// over many reads in a row (a dialog's late layout can still grow it after it was first drawn).
wxSize SettledSize(Display* display, pid_t pid, const std::string& name) {
  wxSize size;
  int same = 0;
  PollUntil([&] {
    const wxSize now = ShownWindow(display, pid, name).place.GetSize();
    same = now == size ? same + 1 : 0;
    size = now;
    return same >= 40;
  });
  return size;
}

// Where the arrow of Setup's skin list lies in the Preferences window's own area, as the program
// lays the dialog out on a 1440 x 900 screen: learned in a run of the program inside the test
// process, on the home of the user's earlier run (which then shows no add dialog).
// wxDefaultPosition when the run or the list did not come.
wxPoint SkinListArrowInPreferences() {
  kova::platform::FakeDisplays display(kova::platform::DisplayMode{1440, 900, 24, 60});
  kova::test::ScriptedUiHooks hooks;
  if (!kova::test::StartProgramUntilItsWindowShows()) return wxDefaultPosition;
  wxPoint arrow = wxDefaultPosition;
  kova::test::WorkInSettings(hooks, [&](wxDialog* dialog) {
    if (auto* list = dynamic_cast<wxComboBox*>(dialog->FindWindow(ID_CFG_SKIN))) {
      // Where a hand aims at the arrow (as ChooseWithTheMouse does).
      arrow = list->ClientToScreen(wxPoint(list->GetSize().x - 8, list->GetSize().y / 2)) -
              dialog->ClientToScreen(wxPoint(0, 0));
    }
  });
  kova::test::CloseStartedApplication(hooks);
  return arrow;
}

// The index of a size of the default skin in the skin list: the installation's skins are
// listed in the order of their file names.
int ListedIndexOf(const kova::defaultskin::SkinSize& size) {
  std::vector<std::string> names;
  for (const auto& each : kova::defaultskin::kSizes)
    names.push_back(kova::defaultskin::BaseName(each));
  std::sort(names.begin(), names.end());
  return static_cast<int>(std::find(names.begin(), names.end(), kova::defaultskin::BaseName(size)) -
                          names.begin());
}

// What a case does after the Preferences window went, before the signal.
enum class Then {
  kNothing,
  kSetupAgain,  // Setup opens them again; the close box closes them; Setup opens them once more
  // Setup opens them again, where the skin list lists what the first Preferences listed, and the
  // skin chosen there loads
  kSetupAgainAndChooseASkin,
};

struct Case {
  const char* name;
  Then then;
};

void PrintTo(const Case& c, std::ostream* out) { *out << c.name; }

class PreferencesDestroyedFromOutsideScreen : public kova::test::ChildProgramFixture,
                                              public testing::WithParamInterface<Case> {
 protected:
  void TearDown() override {
    if (display_) XCloseDisplay(display_);
    ChildProgramFixture::TearDown();
  }

  // The user presses Setup, where the main window shows it now (a window manager may move the
  // window meanwhile): answers the Preferences window that shows, drawn, other than
  // notThisOne. A click the window took before it was ready is made again after a generous
  // while.
  ManagedWindow PressSetup(const wxPoint& setupInWindow, Window notThisOne = 0) {
    ManagedWindow shown;
    PollUntil(
        [&] {
          const ManagedWindow main = ShownWindow(display_, program_->pid(), kMainWindowTitle);
          const wxPoint setup = main.place.GetPosition() + setupInWindow;
          screen_.Click(setup.x, setup.y);
          return PollUntil(
              [&] {
                shown = ShownWindow(display_, program_->pid(), "Preferences");
                return shown.id != 0 && shown.id != notThisOne && Drawn(display_, shown.id);
              },
              10s);
        },
        60s);
    return shown.id != notThisOne ? shown : ManagedWindow{};
  }

  // The windows no window manager frames (popups) that show on the screen, with their places.
  std::vector<ManagedWindow> ShownPopups() {
    std::vector<ManagedWindow> shown;
    Window root = 0, parent = 0;
    Window* children = nullptr;
    unsigned count = 0;
    if (!XQueryTree(display_, DefaultRootWindow(display_), &root, &parent, &children, &count)) {
      return shown;
    }
    const wxRect screen(0, 0, DisplayWidth(display_, DefaultScreen(display_)),
                        DisplayHeight(display_, DefaultScreen(display_)));
    for (unsigned i = 0; i < count; ++i) {
      XWindowAttributes a;
      if (!XGetWindowAttributes(display_, children[i], &a) || !a.override_redirect ||
          a.map_state != IsViewable) {
        continue;
      }
      const wxRect place(a.x, a.y, a.width, a.height);
      if (screen.Contains(place)) shown.push_back(ManagedWindow{children[i], "", place});
    }
    if (children) XFree(children);
    return shown;
  }

  // The user opens the skin list of the Preferences that show with a click on its arrow, where
  // the window manager has the dialog now: answers the list that opens (a popup that was not
  // there before, below the list's field), settled in its place and size; id 0 when none
  // opened. A click the dialog took before it was ready is made again after a generous while.
  ManagedWindow OpenTheSkinList(const wxPoint& arrowInWindow) {
    std::vector<Window> before;
    for (const ManagedWindow& popup : ShownPopups()) before.push_back(popup.id);
    const auto opened = [&] {
      for (const ManagedWindow& popup : ShownPopups()) {
        if (std::find(before.begin(), before.end(), popup.id) == before.end()) return popup;
      }
      return ManagedWindow{};
    };
    ManagedWindow list;
    PollUntil(
        [&] {
          const wxPoint arrow =
              ShownWindow(display_, program_->pid(), "Preferences").place.GetPosition() +
              arrowInWindow;
          screen_.Click(arrow.x, arrow.y);
          return PollUntil([&] { return (list = opened()).id != 0; }, 10s);
        },
        60s);
    if (!list.id) return list;
    // The toolkit may still move or size the list while it opens.
    int same = 0;
    PollUntil([&] {
      const ManagedWindow now = opened();
      same = now.id == list.id && now.place == list.place ? same + 1 : 0;
      list = now;
      return same >= 40;
    });
    return list;
  }

  // A key typed into the open list, which holds the keyboard while it shows. The pointer stays
  // where it rests (over the list, it would light the item under it instead).
  void KeyIntoTheList(const ManagedWindow& list, KeySym key) {
    Window root = 0, child = 0;
    int x = 0, y = 0, inX = 0, inY = 0;
    unsigned buttons = 0;
    XQueryPointer(display_, DefaultRootWindow(display_), &root, &child, &x, &y, &inX, &inY,
                  &buttons);
    screen_.Key(key, list.id, wxPoint(x, y));
  }

  kova::test::InstallationRig env_;  // the user's earlier run's home, which the child starts on
  kova::test::Screen screen_;
  Display* display_ = XOpenDisplay(nullptr);
};

TEST_P(PreferencesDestroyedFromOutsideScreen, SetupOpensThemAgainAndASignalStillEndsTheProgram) {
  ASSERT_NE(display_, nullptr);
  ASSERT_TRUE(screen_.ok());
  // Before the window manager: the place is the control's in the window's own area, which a
  // window manager's frame would move.
  const std::string track = dir_.file("track.wav");
  ASSERT_TRUE(kova::test::WriteWav(track, kova::test::MakeSine(440.0, 1.0)));
  const wxPoint setupInWindow = kova::test::EarlierRunWithATrack(track, "cfg", -1);
  ASSERT_NE(setupInWindow, wxDefaultPosition);
  const bool chooseASkin = GetParam().then == Then::kSetupAgainAndChooseASkin;
  const wxPoint arrowInPreferences = chooseASkin ? SkinListArrowInPreferences() : wxPoint();
  ASSERT_NE(arrowInPreferences, wxDefaultPosition);
  if (!RunAWindowManager()) GTEST_SKIP() << "no window manager (openbox) to run";
  ChildProgramRig& program = StartTheProgram(env_.home(), kova::test::Audio::kNullOutput);
  ASSERT_TRUE(program.started());

  // The main window shows, and no dialog over it (beside it only the video window).
  ASSERT_TRUE(PollUntil([&] {
    const std::vector<ManagedWindow> shown = ShownWindowsOf(display_, program.pid());
    return program.Ended() ||
           (ShownWindow(display_, program.pid(), kMainWindowTitle).id && shown.size() <= 2);
  })) << program.Log();
  ASSERT_FALSE(program.Ended()) << program.Log();

  const ManagedWindow first = PressSetup(setupInWindow);
  ASSERT_NE(first.id, 0u) << "Setup opened no Preferences\n"
                          << screen_.Describe() << program.Log();
  const wxSize firstSize = SettledSize(display_, program.pid(), "Preferences");
  ManagedWindow firstList;
  if (chooseASkin) {
    // The first Preferences' skin list, opened and closed again with Escape.
    firstList = OpenTheSkinList(arrowInPreferences);
    ASSERT_NE(firstList.id, 0u) << "the skin list opened\n" << screen_.Describe();
    KeyIntoTheList(firstList, XK_Escape);
    ASSERT_TRUE(PollUntil([&] {
      const std::vector<ManagedWindow> shown = ShownPopups();
      return std::none_of(shown.begin(), shown.end(),
                          [&](const ManagedWindow& popup) { return popup.id == firstList.id; });
    })) << "Escape closed the skin list";
    // The outside destroy comes to a dialog at rest, as in the other cases.
    WaitUntilDrawingIsDone(display_, first.id);
  }
  // Another client destroys the dialog's window, as a failing window manager does.
  XDestroyWindow(display_, first.id);
  XSync(display_, False);
  ASSERT_TRUE(PollUntil([&] { return !ShownWindow(display_, program.pid(), "Preferences").id; }));

  if (chooseASkin) {
    const ManagedWindow again = PressSetup(setupInWindow, first.id);
    ASSERT_NE(again.id, 0u) << "Setup opened no Preferences after the first went\n"
                            << screen_.Describe() << program.Log();
    ASSERT_EQ(SettledSize(display_, program.pid(), "Preferences"), firstSize)
        << "the same dialog, all of it, its skin list at the same place";
    const ManagedWindow list = OpenTheSkinList(arrowInPreferences);
    ASSERT_NE(list.id, 0u) << "the skin list of the Preferences made again opened\n"
                           << screen_.Describe();
    EXPECT_EQ(list.place.GetSize(), firstList.place.GetSize())
        << "the list holds as many skins as the first Preferences' list";
    // The skin in use is the default at the screen's size, 1440 x 900, in full screen; the one
    // listed before it is the 1366 x 768 size, which shows in a window.
    ASSERT_EQ(ListedIndexOf(kova::defaultskin::kLaptop),
              ListedIndexOf(kova::defaultskin::kWide) - 1);
    KeyIntoTheList(list, XK_Up);
    KeyIntoTheList(list, XK_Return);
    EXPECT_TRUE(PollUntil([&] {
      return ShownWindow(display_, program.pid(), kMainWindowTitle).place.width == 1366;
    })) << "the skin chosen in the list loads\n"
        << screen_.Describe() << program.Log();
    kova::test::AskTheWindowManager(display_, again.id, "_NET_CLOSE_WINDOW", CurrentTime, 2);
    EXPECT_TRUE(PollUntil([&] { return !ShownWindow(display_, program.pid(), "Preferences").id; }))
        << "the close box left Preferences open";
  }

  if (GetParam().then == Then::kSetupAgain) {
    const ManagedWindow again = PressSetup(setupInWindow, first.id);
    ASSERT_NE(again.id, 0u) << "Setup opened no Preferences after the first went\n"
                            << screen_.Describe() << program.Log();
    EXPECT_EQ(SettledSize(display_, program.pid(), "Preferences"), firstSize)
        << "the same dialog, all of it";
    // A working dialog: its close box closes it, and Setup opens it once more.
    // As its close box does: a user's own request (2) to close it.
    kova::test::AskTheWindowManager(display_, again.id, "_NET_CLOSE_WINDOW", CurrentTime, 2);
    EXPECT_TRUE(PollUntil([&] { return !ShownWindow(display_, program.pid(), "Preferences").id; }))
        << "the close box left Preferences open";
    EXPECT_NE(PressSetup(setupInWindow).id, 0u) << "Setup opened no Preferences a third time";
  }

  const fs::path settings = program.dataFile("Settings/preferences.xml");
  const fs::path lists = program.dataFile("Database/lists.twx");
  ASSERT_TRUE(fs::exists(settings) && fs::exists(lists));
  const auto settingsBefore = fs::last_write_time(settings);
  const auto listsBefore = fs::last_write_time(lists);
  program.Signal(SIGTERM);
  ASSERT_NO_FATAL_FAILURE(kova::test::ExpectEndedByItsOwnClose(
      program, ChildProgramRig::CloseTime::kBoundFromTheSignal));
  EXPECT_GT(fs::last_write_time(settings), settingsBefore) << "the settings were written";
  EXPECT_GT(fs::last_write_time(lists), listsBefore) << "the lists were written";
  EXPECT_EQ(program.Log().find("GTK_IS_DIALOG"), std::string::npos) << program.Log();
  if (chooseASkin) {
    EXPECT_EQ(kova::test::StoredSetting(env_, "UserInterface"),
              ListedIndexOf(kova::defaultskin::kLaptop))
        << "the settings keep the skin chosen";
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, PreferencesDestroyedFromOutsideScreen,
                         testing::Values(Case{"ThenTheSignal", Then::kNothing},
                                         Case{"ThenSetupAgainThenTheSignal", Then::kSetupAgain},
                                         Case{"ThenASkinChosenInSetupAgainThenTheSignal",
                                              Then::kSetupAgainAndChooseASkin}),
                         [](const testing::TestParamInfo<Case>& info) {
                           return std::string(info.param.name);
                         });

// ---- Setup at once after the destroy, inside one started program -----------------------------

// How another client destroys the Preferences window before the DJ presses Setup again.
enum class Destroyed {
  kWhileItShows,     // its window, while the DJ works in it
  kOnceClosed,       // its window, after the DJ closed the dialog (the window hides, it stays)
  kWithItsFrame,     // the window manager's frame around it, while it shows, and so its window
};

struct DestroyCase {
  const char* name;
  Destroyed how;
};

void PrintTo(const DestroyCase& c, std::ostream* out) { *out << c.name; }

// The items of the Preferences' skin list, as the DJ reads them when it opens.
std::vector<std::string> SkinsListed(wxDialog* dialog) {
  std::vector<std::string> items;
  if (auto* list = dynamic_cast<wxComboBox*>(dialog->FindWindow(ID_CFG_SKIN))) {
    for (unsigned i = 0; i < list->GetCount(); ++i) items.push_back(list->GetString(i).utf8_string());
  }
  return items;
}

// The item the skin list shows chosen; -1 without a list or a choice.
int SkinShownChosen(wxDialog* dialog) {
  auto* list = dynamic_cast<wxComboBox*>(dialog->FindWindow(ID_CFG_SKIN));
  return list ? list->GetSelection() : -1;
}

// The started program in this process on a desktop (openbox) over a library an earlier run
// left, the DJ's clicks and the destroy sent through the display server by a client of their
// own. No wait between the destroy and the DJ's next press of Setup: the program hears of the
// destroy just before the click.
class PreferencesDestroyedThenSetupAtOnceScreen
    : public kova::test::StartedProgramFixtureWith<kova::test::ToolkitDialogs>,
      public testing::WithParamInterface<DestroyCase> {
 protected:
  void SetUpTheProgram() override {
    ASSERT_NE(kova::test::EarlierRunWithASong(dir_, "cfg", -1), wxDefaultPosition);
    if (!RunAWindowManager()) GTEST_SKIP() << "no window manager (openbox) to run";
    ASSERT_TRUE(StartTheProgram());
  }
  void TearDown() override {
    if (server_) XCloseDisplay(server_);
    StartedProgramFixtureWith::TearDown();
  }

  // Another client destroys window, and the display server has carried it out.
  void DestroyFromOutside(Window window) {
    ASSERT_NE(window, 0u);
    XDestroyWindow(server_, window);
    XSync(server_, False);
  }
  // What to destroy of the Preferences that show in dialog.
  Window ToDestroy(wxDialog* dialog) {
    const Window own = kova::test::ServerWindowOf(static_cast<GtkWidget*>(dialog->GetHandle()));
    return GetParam().how == Destroyed::kWithItsFrame ? kova::test::DesktopWindowOf(server_, own)
                                                      : own;
  }

  kova::test::TempDir dir_;
  Display* server_ = XOpenDisplay(nullptr);
};

TEST_P(PreferencesDestroyedThenSetupAtOnceScreen, SetupPressedAtOnceListsEverySkinAsBefore) {
  ASSERT_NE(server_, nullptr);
  auto* setup = kova::test::Control<QZCustomControl>("cfg");
  ASSERT_NE(setup, nullptr);
  const bool whileItShows = GetParam().how != Destroyed::kOnceClosed;

  std::vector<std::string> firstListed;
  int firstChosen = -1;
  Window firstWindow = 0;
  wxWeakRef<wxDialog> first;
  kova::test::HandsAtTheNextDialog opened([&](wxDialog* dialog) {
    first = dialog;
    firstListed = SkinsListed(dialog);
    firstChosen = SkinShownChosen(dialog);
    firstWindow = kova::test::ServerWindowOf(static_cast<GtkWidget*>(dialog->GetHandle()));
    if (whileItShows) {
      DestroyFromOutside(ToDestroy(dialog));
    } else {
      EXPECT_TRUE(kova::test::EscapeCloses(dialog));
    }
  });
  kova::test::RealClickInTheMiddle(setup);
  ASSERT_TRUE(kova::test::PumpUntil([&] { return opened.done(); })) << "Setup opened no Preferences";
  ASSERT_EQ(firstListed.size(), std::size(kova::defaultskin::kSizes))
      << "the first Preferences list the installation's skins";
  ASSERT_GE(firstChosen, 0);
  // The dialog's run has ended: the program is the DJ's again.
  ASSERT_TRUE(kova::test::PumpUntil([&] { return !first || !first->IsModal(); }));
  if (!whileItShows) {
    ASSERT_NE(first.get(), nullptr);
    DestroyFromOutside(ToDestroy(first));
  }

  std::vector<std::string> listed;
  int chosen = -1;
  bool shown = false;
  Window window = 0;
  bool closed = false;
  kova::test::HandsAtTheNextDialog again([&](wxDialog* dialog) {
    listed = SkinsListed(dialog);
    chosen = SkinShownChosen(dialog);
    shown = dialog->IsShownOnScreen();
    window = kova::test::ServerWindowOf(static_cast<GtkWidget*>(dialog->GetHandle()));
    closed = kova::test::EscapeCloses(dialog);
  });
  kova::test::RealClickInTheMiddle(setup);
  ASSERT_TRUE(kova::test::PumpUntil([&] { return again.done(); }))
      << "Setup opened no Preferences after the first window went";
  EXPECT_TRUE(shown);
  EXPECT_NE(window, firstWindow) << "a window of its own, the first one is gone";
  EXPECT_EQ(listed, firstListed) << "the skin list lists every skin the first one did";
  EXPECT_EQ(chosen, firstChosen) << "and shows the skin in use chosen";
  EXPECT_TRUE(closed) << "Escape closes the Preferences made again";
  EXPECT_TRUE(MainFrame && MainFrame->IsShownOnScreen());
}

INSTANTIATE_TEST_SUITE_P(
    Ways, PreferencesDestroyedThenSetupAtOnceScreen,
    testing::Values(DestroyCase{"WhileTheyShow", Destroyed::kWhileItShows},
                    DestroyCase{"OnceClosed", Destroyed::kOnceClosed},
                    DestroyCase{"WithTheirWindowManagersFrame", Destroyed::kWithItsFrame}),
    [](const testing::TestParamInfo<DestroyCase>& info) { return std::string(info.param.name); });

// ---- A box, a name entry or a chooser destroyed from outside, inside one started program ------

// How long a window's loop may take to end once another client destroyed the window: the loop
// that never ends fails the test in this time, not in the suite's.
constexpr std::chrono::seconds kLoopEndsAfterTheDestroy{30};

// What the DJ opens with the skin's own controls before another client destroys it.
enum class Opened {
  kSetupsRefusal,    // Setup's box that refuses a skin whose window the work area cannot hold
  kNewListName,      // the name entry of a new playlist
  kAddFolder,        // the folder chooser of "add folder"
  kRecordingSaveAs,  // the chooser Rec asks the recording's file name in
  kSamplerLoad,      // the file chooser of a sampler strip's Load
};

struct OpenedCase {
  const char* name;
  Opened opened;
};

void PrintTo(const OpenedCase& c, std::ostream* out) { *out << c.name; }

// The lists the library's browser holds.
int ListsHeld() {
  auto* browser = dynamic_cast<CQZBrowser*>(QZBaseWindow::Controls[kQZControlBrowser]);
  if (!browser) return -1;
  int held = 0;
  for (const TBrowserList& slot : browser->lists) held += slot.list ? 1 : 0;
  return held;
}

// The started program in this process on a desktop (openbox), its boxes and choosers the
// toolkit's own, over a library an earlier run left; the DJ's clicks and keys and the destroy go
// through the display server, the destroy from a client of its own. The destroyed window's loop
// ends as the window's cancel would end it, the program goes on, the same control opens the same
// window again, and the program's close writes the settings and the lists.
class WindowsAnsweredAsCancelledScreen
    : public kova::test::StartedProgramFixtureWith<kova::test::ToolkitDialogs>,
      public testing::WithParamInterface<OpenedCase> {
 protected:
  void SetUpTheProgram() override {
    ASSERT_NE(kova::test::EarlierRunWithASong(dir_, "cfg", -1), wxDefaultPosition);
    if (!RunAWindowManager()) GTEST_SKIP() << "no window manager (openbox) to run";
    // As the program's start does: the toolkit may still speak of a window that went.
    kova::platform::OutliveWindowsDestroyedFromOutside();
    if (GetParam().opened == Opened::kSetupsRefusal) {
      // A panel leaves no room for a window of 1366 x 768 with its title bar and menu bar.
      panel_.emplace(wxSize(1440, 900),
                     kova::test::PanelPlace{kova::test::ScreenEdge::kBottom, 200});
    }
    ASSERT_TRUE(StartTheProgram());
  }
  void TearDown() override {
    if (server_) XCloseDisplay(server_);
    StartedProgramFixtureWith::TearDown();
  }

  // The next modal window that is such a window: another client destroys it as soon as it
  // shows, and the watch on its loop's end starts. done() once it was destroyed, read when the
  // loop under its own has come back.
  class DestroyedAsItShows {
   public:
    DestroyedAsItShows(WindowsAnsweredAsCancelledScreen& test,
                       const std::function<bool(GtkWidget*)>& such, const std::string& what) {
      look_.Bind(wxEVT_TIMER, [this, &test, such, what](wxTimerEvent&) {
        GtkWidget* window = kova::test::ShownModalWindow();
        if (!window || !such(window)) return;
        look_.Stop();
        XDestroyWindow(test.server_, kova::test::ServerWindowOf(window));
        XSync(test.server_, False);
        test.watch_.emplace("the loop of " + what + " another client destroyed",
                            kLoopEndsAfterTheDestroy);
        done_ = true;
      });
      look_.Start(20);
    }
    bool done() const { return done_; }

   private:
    wxTimer look_;
    bool done_ = false;
  };
  // Hands at the next modal window that is such a window: the DJ closes it with Escape.
  static std::unique_ptr<kova::test::HandsAtTheNextModalWindow> EscapeTheNext(
      const std::function<bool(GtkWidget*)>& such, bool* closed) {
    return std::make_unique<kova::test::HandsAtTheNextModalWindow>(
        such, [closed](GtkWidget* window) {
          kova::test::RealChar(WXK_ESCAPE);
          *closed = kova::test::PumpUntil([window] { return !gtk_widget_get_mapped(window); });
        });
  }
  // The DJ clicks the control, whose modal window the hands take; false when no such window
  // came and ended.
  template <typename Hands>
  bool ClickAndWait(wxWindow* control, const Hands& hands) {
    if (!control) return false;
    kova::test::RealClickInTheMiddle(control);
    const bool ended = kova::test::PumpUntil([&] { return hands.done(); });
    watch_.reset();
    return ended;
  }

  kova::test::TempDir dir_;
  Display* server_ = XOpenDisplay(nullptr);
  std::optional<kova::test::DesktopPanel> panel_;
  std::optional<kova::test::MustComeBack> watch_;
};

bool IsFileChooser(GtkWidget* window) { return GTK_IS_FILE_CHOOSER(window); }
bool IsMessageBox(GtkWidget* window) { return GTK_IS_MESSAGE_DIALOG(window); }
bool IsProgramDialog(GtkWidget* window) { return kova::test::ProgramDialog(window) != nullptr; }

TEST_P(WindowsAnsweredAsCancelledScreen, ItsLoopEndsAsCancelledAndTheProgramClosesWhole) {
  ASSERT_NE(server_, nullptr);
  const fs::path settings = env_.dataFile("Settings/preferences.xml");
  const fs::path lists = env_.dataFile("Database/lists.twx");
  ASSERT_TRUE(fs::exists(settings) && fs::exists(lists));
  const auto settingsBefore = fs::last_write_time(settings);
  const auto listsBefore = fs::last_write_time(lists);
  const int listsHeld = ListsHeld();
  const bool mainListEmpty = MainListIsEmpty();
  bool closedAgain = false;

  switch (GetParam().opened) {
    case Opened::kSetupsRefusal: {
      const int inUse = currentSkinIndex;
      const int refused = kova::test::FoundDefaultSkin(kova::defaultskin::kLaptop.width,
                                                       kova::defaultskin::kLaptop.height);
      ASSERT_GE(refused, 0);
      int shownAfterTheDestroy = -1;
      kova::test::HandsAtTheNextDialog setup([&](wxDialog* dialog) {
        auto* list = dynamic_cast<wxComboBox*>(dialog->FindWindow(ID_CFG_SKIN));
        ASSERT_NE(list, nullptr);
        DestroyedAsItShows box(*this, IsMessageBox, "Setup's refusal");
        kova::test::ChooseWithTheMouse(list, refused);
        ASSERT_TRUE(kova::test::PumpUntil([&] { return box.done(); })) << "Setup refused nothing";
        watch_.reset();
        shownAfterTheDestroy = list->GetSelection();
      });
      auto* cfg = kova::test::Control<QZCustomControl>("cfg");
      ASSERT_NE(cfg, nullptr);
      kova::test::RealClickInTheMiddle(cfg);
      ASSERT_TRUE(kova::test::PumpUntil([&] { return setup.done(); }))
          << "Setup opened no Preferences";
      EXPECT_EQ(shownAfterTheDestroy, inUse) << "the list shows the skin in use again";
      EXPECT_EQ(currentSkinIndex, inUse) << "the skin in use stays";
      break;
    }
    case Opened::kNewListName: {
      auto* control = kova::test::Control<QZCustomControl>("list_new");
      ASSERT_TRUE(ClickAndWait(control, DestroyedAsItShows(*this, IsProgramDialog, "the name entry")))
          << "no name entry came";
      EXPECT_EQ(ListsHeld(), listsHeld) << "the name entry made no list";
      ASSERT_TRUE(ClickAndWait(control, *EscapeTheNext(IsProgramDialog, &closedAgain)))
          << "no name entry came again";
      EXPECT_EQ(ListsHeld(), listsHeld) << "the name entry closed with Escape made no list";
      break;
    }
    case Opened::kAddFolder:
    case Opened::kRecordingSaveAs: {
      const bool folder = GetParam().opened == Opened::kAddFolder;
      auto* control = kova::test::Control<QZCustomControl>(folder ? "add_dir" : "recording");
      ASSERT_TRUE(ClickAndWait(control, DestroyedAsItShows(*this, IsFileChooser, "the chooser")))
          << "no chooser came";
      ASSERT_TRUE(ClickAndWait(control, *EscapeTheNext(IsFileChooser, &closedAgain)))
          << "the first press after the destroy opened no chooser";
      break;
    }
    case Opened::kSamplerLoad: {
      auto* samplerButton = kova::test::Control<QZCustomControl>("fx_samples_sel");
      ASSERT_NE(samplerButton, nullptr);
      ASSERT_TRUE(kova::test::BringUpTheViewOf(samplerButton));
      kova::test::RealClickInTheMiddle(samplerButton);
      ASSERT_TRUE(kova::test::PumpUntil([] { return QZBaseWindow::Groups[0]->currentPage == 5; }))
          << "the sampler page";
      ASSERT_GT(CSamplerGui::TotalSamplers, 0);
      CQZButton* load = CSamplerGui::Samplers[0]->Button(CSamplerGui::kLoad);
      ASSERT_NE(load, nullptr);
      ASSERT_TRUE(kova::test::PumpUntil([&] { return load->IsShownOnScreen(); }));
      kova::test::WaitForTheNextFrame(load);
      ASSERT_TRUE(ClickAndWait(load, DestroyedAsItShows(*this, IsFileChooser, "the chooser")))
          << "no chooser came";
      ASSERT_TRUE(ClickAndWait(load, *EscapeTheNext(IsFileChooser, &closedAgain)))
          << "the first press after the destroy opened no chooser";
      break;
    }
  }
  if (GetParam().opened != Opened::kSetupsRefusal) {
    EXPECT_TRUE(closedAgain) << "the DJ closed the window opened again";
  }
  EXPECT_EQ(MainListIsEmpty(), mainListEmpty) << "nothing was added";
  ASSERT_NE(MainFrame, nullptr);
  EXPECT_TRUE(MainFrame->IsShownOnScreen());

  CloseTheProgram();
  EXPECT_EQ(MainFrame, nullptr) << "the program closed";
  EXPECT_GT(fs::last_write_time(settings), settingsBefore) << "the settings were written";
  EXPECT_GT(fs::last_write_time(lists), listsBefore) << "the lists were written";
}

INSTANTIATE_TEST_SUITE_P(
    Windows, WindowsAnsweredAsCancelledScreen,
    testing::Values(OpenedCase{"SetupsRefusalOfASkin", Opened::kSetupsRefusal},
                    OpenedCase{"TheNewPlaylistsName", Opened::kNewListName},
                    OpenedCase{"AddFoldersChooser", Opened::kAddFolder},
                    OpenedCase{"TheRecordingsSaveAs", Opened::kRecordingSaveAs},
                    OpenedCase{"ASamplerStripsLoad", Opened::kSamplerLoad}),
    [](const testing::TestParamInfo<OpenedCase>& info) { return std::string(info.param.name); });

// ---- The program's boxes destroyed from outside, in the program a DJ starts -------------------

// The program started as a child, as a DJ starts it, on the home an earlier run left; its boxes
// destroyed by a client of the test's own. Without a window manager: nothing of it is needed.
class BoxesDestroyedFromOutsideScreen : public kova::test::EarlierRunChildProgramFixture {
 protected:
  void TearDown() override {
    if (server_) XCloseDisplay(server_);
    EarlierRunChildProgramFixture::TearDown();
  }
  void DestroyFromOutside(Window window) {
    XDestroyWindow(server_, window);
    XSync(server_, False);
  }
  // Once the box went, the program shows no box (none came in its place): false when one does,
  // as soon as it shows, or when the program ended.
  bool NoBoxInItsPlace(ChildProgramRig& program, Window gone) {
    bool another = false;
    PollUntil([&] {
      if (program.Ended()) return true;
      const std::vector<kova::test::ShownDialog> shown = screen_.DialogsOf(program.pid());
      for (const kova::test::ShownDialog& box : shown) another |= box.window != gone;
      return another || shown.empty();
    });
    return !another && !program.Ended();
  }

  kova::test::Screen screen_;
  Display* server_ = XOpenDisplay(nullptr);
};

TEST_F(BoxesDestroyedFromOutsideScreen, TheStartsNoticeAndTheQuitQuestionAreAnsweredAndTheProgramQuitsWhole) {
  ASSERT_NE(server_, nullptr);
  ASSERT_TRUE(screen_.ok());
  ASSERT_NO_FATAL_FAILURE(RunEarlierWithATrack());
  const fs::path settings = env_.dataFile("Settings/preferences.xml");
  const fs::path lists = env_.dataFile("Database/lists.twx");
  const auto settingsBefore = fs::last_write_time(settings);
  const auto listsBefore = fs::last_write_time(lists);
  // No sound device here: the start tells so in its NO AUDIO OUTPUT notice.
  ChildProgramRig& program = StartTheProgram(env_.home());
  ASSERT_TRUE(program.started());
  wxRect where;
  kova::test::XWindow notice = 0;
  ASSERT_TRUE(PollUntil([&] {
    return program.Ended() || screen_.FirstDialogOf(program.pid(), &where, &notice);
  })) << screen_.Describe() << program.Log();
  ASSERT_FALSE(program.Ended()) << program.Log();
  DestroyFromOutside(notice);
  ASSERT_TRUE(NoBoxInItsPlace(program, notice))
      << "after the notice went\n" << screen_.Describe() << program.Log();
  // The start goes on as after the notice's OK.
  kova::test::XWindow mainWindow = 0;
  ASSERT_TRUE(PollUntil([&] {
    return program.Ended() || (mainWindow = screen_.FullScreenWindowOf(program.pid())) != 0;
  })) << screen_.Describe() << program.Log();
  ASSERT_FALSE(program.Ended()) << program.Log();

  // The quit question destroyed counts as its No: the program runs on.
  const kova::test::ShownDialog question =
      kova::test::ClickCloseUntilAsked(screen_, program, mainWindow, closeInWindow_);
  ASSERT_NE(question.window, 0u) << screen_.Describe() << program.Log();
  DestroyFromOutside(question.window);
  ASSERT_TRUE(NoBoxInItsPlace(program, question.window))
      << "after the question went\n" << screen_.Describe() << program.Log();

  // The DJ asks again and says yes with Return: the program quits whole.
  const kova::test::ShownDialog again =
      kova::test::ClickCloseUntilAsked(screen_, program, mainWindow, closeInWindow_);
  ASSERT_NE(again.window, 0u) << "the close button asked no more\n"
                              << screen_.Describe() << program.Log();
  EXPECT_NE(again.window, question.window);
  screen_.Key(XK_Return, again.window, again.where.GetPosition() + wxPoint(5, 5));
  ASSERT_NO_FATAL_FAILURE(kova::test::ExpectEndedByItsOwnClose(
      program, ChildProgramRig::CloseTime::kBoundFromTheSignal, "the program asked to quit"));
  EXPECT_GT(fs::last_write_time(settings), settingsBefore) << "the settings were written";
  EXPECT_GT(fs::last_write_time(lists), listsBefore) << "the lists were written";
}

// ---- A dialog the close cannot end, inside one started program ------------------------------

class DialogTheCloseCannotEndScreen : public kova::test::StartedProgramFixture {
 protected:
  void SetUpTheProgram() override {
    kova::test::PrepareApplicationStart();
    kova::test::ForgetRaisedSignals();
  }
  void TearDown() override {
    if (IsSkipped()) return;
    kova::app::StopClosingOnTerminationSignals();
    StartedProgramFixtureWith::TearDown();
  }
};

// The stuck loop's end: the program's close has run, or the test gives up on it.
struct StuckLoop {
  GMainLoop* loop;
  std::chrono::steady_clock::time_point giveUpAt;
};

gboolean EndStuckLoopOnceClosed(gpointer data) {
  auto* stuck = static_cast<StuckLoop*>(data);
  if (MainFrame && std::chrono::steady_clock::now() < stuck->giveUpAt) return G_SOURCE_CONTINUE;
  g_main_loop_quit(stuck->loop);
  return G_SOURCE_REMOVE;
}

TEST_F(DialogTheCloseCannotEndScreen, TheCloseLetsItGoAndEndsTheProgramInTime) {
  // As the program's start does it.
  kova::app::CloseOnTerminationSignals();
  hooks_.QueueDialogAction([](wxDialog*) { return 5101; });  // the first start's add dialog
  ASSERT_TRUE(RunApplicationStart());
  kova::app::TerminationSignalsStartUpFinished();
  ASSERT_NE(MainFrame, nullptr);
  wxWindow* window = MainFrame;

  // A modal dialog, and above it a loop of the toolkit's that no close can end, as the toolkit's
  // own assertion box runs one. The signal comes inside that loop.
  auto* dialog = new wxDialog(nullptr, wxID_ANY, "Preferences");
  StuckLoop stuck{g_main_loop_new(nullptr, FALSE), std::chrono::steady_clock::now() + 30s};
  bool closedInsideTheStuckLoop = false;
  wxTimer openTheStuckLoop;
  openTheStuckLoop.Bind(wxEVT_TIMER, [&](wxTimerEvent&) {
    kova::test::RaiseSignal(SIGTERM);
    g_timeout_add(20, &EndStuckLoopOnceClosed, &stuck);
    g_main_loop_run(stuck.loop);
    closedInsideTheStuckLoop = MainFrame == nullptr;
  });
  openTheStuckLoop.StartOnce(100);
  dialog->ShowModal();
  g_main_loop_unref(stuck.loop);

  EXPECT_TRUE(closedInsideTheStuckLoop) << "the close waited for a dialog that could not end";
  EXPECT_TRUE(kova::test::PumpUntilClosedAfterTheSignal([window] {
    return wxTopLevelWindows.Find(window) == nullptr;
  })) << "the window did not go within " << kova::test::kCloseAfterASignal.count()
      << " s of the signal";
  EXPECT_EQ(MainFrame, nullptr);
  EXPECT_TRUE(fs::exists(env_.dataFile("Settings/preferences.xml")));
  dialog->Destroy();
}

}  // namespace
