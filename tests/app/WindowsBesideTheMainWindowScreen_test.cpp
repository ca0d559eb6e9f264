// The windows the started program shows beside its main window while the DJ goes on playing (a
// plug-in's editor, the plug-in scan's progress), under openbox on the 1440 x 900 test display
// with the main window full screen, the DJ's clicks sent through the display server. A minimise
// of one of them, asked as its title bar's box, xdotool's windowminimize and a pager ask it,
// hides that window alone: the main window keeps its state and stays on the screen, the decks
// in reach, and the video window stays as it was. The editor goes as its close box makes it
// go and its effect's editor button brings it back; the scan goes on, and choosing the scan
// again brings its window back. A minimise of the main window takes along the ones that show and
// brings them back with it; one the DJ minimised alone stays as the DJ left it, through the main
// window's minimise as through the settings (and the skin changes in them). Those that show stand
// over the main window through the DJ's skin changes in the settings, and the settings stand over
// each of them the DJ clicks while the settings are open. One another program destroyed goes as
// its close box makes it go and comes back whole from the same button: the editor with the
// plug-in's own editor in it, the scan's window with its progress and its Cancel; the toolkit
// finds no dead window of theirs in use up to the close. The main window another program
// destroyed comes back at once, in full screen or where the DJ dragged it, with its skin, the
// song playing on and the floating windows over it.
#include <gtest/gtest.h>
#include <wx/button.h>
#include <wx/dialog.h>
#include <wx/gauge.h>
#include <wx/weakref.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "app/MainFunctions.h"
#include "app/PluginScan.h"
#include "common/QZPointerList.h"
#include "dsp/CEffectEditorDialog.h"
#include "dsp/CVSTEffect.h"
#include "dsp/QZMixerChannel.h"
#include "fixtures/CaptureStdout.h"
#include "fixtures/ChildProgramSteps.h"
#include "fixtures/DesktopSteps.h"
#include "fixtures/HostedEffectRig.h"
#include "fixtures/ModalWindowSteps.h"
#include "fixtures/PluginMenuSteps.h"
#include "fixtures/ScopedEnv.h"
#include "fixtures/ServerInput.h"
#include "fixtures/SettingsSteps.h"
#include "fixtures/SkinnedWindows.h"
#include "fixtures/StartedProgramFixture.h"
#include "fixtures/StartedProgramSteps.h"
#include "fixtures/TempDir.h"
#include "fixtures/ToolkitWaits.h"
#include "fixtures/VideoWindowSteps.h"
#include "fixtures/WindowStateSteps.h"
#include "gui/QZButton.h"
#include "gui/QZCustomControl.h"
#include "gui/QZGuiCore.h"
#include "gui/QZModalWindows.h"
#include "gui/QZVideoPreviewFrame.h"

// clang-format off
// Last: the X headers' macros would clash with names above.
#include <gtk/gtk.h>
#include <gdk/gdkx.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
// clang-format on

namespace {

namespace fs = std::filesystem;
using kova::test::AskToActivate;
using kova::test::AskToMinimise;
using kova::test::DeckAChain;
using kova::test::kMinimiseRequests;
using kova::test::Minimise;
using kova::test::RealPopupHooks;
using kova::test::StateChanges;

// The main window and the video window as they were while a window beside them is minimised:
// neither changed state, both stay on the screen.
class TheProgramStays {
 public:
  TheProgramStays() : main_(MainFrame), video_(videoGLFrame) {}
  void Expect() {
    kova::test::TakeServerInput();
    EXPECT_EQ(main_.Count(), 0) << "the window manager changed the main window's state";
    EXPECT_EQ(kova::test::ManagedStateOf(MainFrame), NormalState);
    EXPECT_TRUE(kova::test::ShownOnTheServer(MainFrame)) << "the main window stays on the screen";
    EXPECT_TRUE(MainFrame->IsFullScreen());
    EXPECT_EQ(video_.Count(), 0) << "the window manager changed the video window's state";
    EXPECT_TRUE(kova::test::ShownOnTheServer(videoGLFrame)) << "the video window stays";
    // The decks are in reach: the main window takes the DJ's click on its controls.
    auto* load = kova::test::Control<QZCustomControl>("deck_load", 0);
    ASSERT_NE(load, nullptr);
    EXPECT_TRUE(load->IsShownOnScreen());
  }

 private:
  StateChanges main_;
  StateChanges video_;
};

// Plug-ins whose probes hang, on VST_PATH while this lives: a scan of them (and its window) is
// held up, each plug-in until its probe's deadline, three minutes for all of them.
class HangingPlugins {
 public:
  HangingPlugins() {
    for (char name = 'a'; name <= 'l'; ++name) {
      fs::copy_file(kova::test::TestFxPath("hanging_entry"),
                    folder_.file(std::string(1, name) + "-hang.so"));
    }
    path_.emplace("VST_PATH", folder_.path().c_str());
  }

 private:
  kova::test::TempDir folder_;
  std::optional<kova::test::ScopedEnv> path_;
};

// "Scan for plug-ins" chosen from deck A's menu, the warning agreed to (through hooks), until
// the scan's window shows.
void ScanFromTheMenu(kova::test::ScriptedUiHooks& hooks) {
  hooks.QueueAnswer(wxYES);
  kova::test::ChooseFromDeckAMenu(
      1, [] { return PluginScanWindow() && kova::test::ShownOnTheServer(PluginScanWindow()); });
  ASSERT_NE(PluginScanWindow(), nullptr) << "no scan window came";
  ASSERT_TRUE(kova::test::PumpUntil([] {
    return kova::test::ShownOnTheServer(PluginScanWindow());
  })) << "the scan's window shows";
}

// The DJ minimises the scan's window alone (the window manager's own request), until the window
// manager has.
void MinimiseTheScanWindowAlone(wxDialog* scan) {
  ASSERT_NO_FATAL_FAILURE(AskToMinimise(scan, kMinimiseRequests[0]));
  ASSERT_TRUE(kova::test::PumpUntil([scan] { return !kova::test::ShownOnTheServer(scan); }))
      << "the window manager minimises the scan's window";
  ASSERT_TRUE(kova::test::PumpUntil(
      [scan] { return kova::test::ManagedStateOf(scan) == IconicState; }));
}

// The scan's window the DJ minimised alone is still minimised once the window manager has
// handled what the program asked of it by now, and its state never changed since states began.
void ExpectStillMinimised(const wxWeakRef<wxDialog>& scan, StateChanges& states) {
  ASSERT_TRUE(scan) << "the scan's window went";
  ASSERT_TRUE(kova::test::WindowManagerCaughtUp()) << "the window manager answers";
  kova::test::TakeServerInput();
  EXPECT_FALSE(kova::test::ShownOnTheServer(scan.get())) << "the scan's window came back";
  EXPECT_EQ(kova::test::ManagedStateOf(scan.get()), IconicState);
  EXPECT_EQ(states.Count(), 0) << "the window manager changed the scan's window's state";
}

// What the toolkit writes when the program uses a window of its that is gone (a widget destroyed
// under it), found in a run's standard error.
void ExpectNoDeadWindowInUse(const std::string& errors) {
  for (const char* sign : {"invalid (NULL) class pointer", "invalid unclassed pointer"}) {
    EXPECT_EQ(errors.find(sign), std::string::npos) << "the toolkit said: " << errors;
  }
}

// ---- A plug-in's editor ----------------------------------------------------------------------

// Add effect: the first plug-in of deck A's menu, whose editor opens with it, once the window
// manager shows the editor.
void AddThePluginWithItsEditor(CVSTEffect*& effect) {
  kova::test::ChooseFromDeckAMenu(2, [] { return !DeckAChain().empty(); });
  ASSERT_EQ(DeckAChain().size(), 1u);
  CQZPointerList* chain = MixerChannelDeck[0]->GetExternalEffects();
  void* item = nullptr;
  int a = 0, b = 0;
  chain->GetElement(0, item, a, b);
  effect = dynamic_cast<CVSTEffect*>(static_cast<CEffect*>(item));
  ASSERT_NE(effect, nullptr);
  wxFrame* editor = effect->GetEditorWindow()->GetHandle();
  ASSERT_NE(editor, nullptr);
  ASSERT_TRUE(kova::test::PumpUntil([editor] { return kova::test::ShownOnTheServer(editor); }))
      << "the editor shows";
}

class PluginEditorMinimiseScreen : public kova::test::StartedProgramFixtureWith<RealPopupHooks> {
 protected:
  void SetUpTheProgram() override {
    if (!RunAWindowManager()) GTEST_SKIP() << "no window manager (openbox) to run";
    fs::create_directories(env_.dataFile("Settings"));
    kova::test::WriteFoundPlugins(env_, {{"Mono In", "in1_out2_editor"}});
    hanging_.emplace();
    ASSERT_TRUE(StartTheProgram());
    ASSERT_TRUE(kova::test::PumpUntil([] { return MainFrame->IsFullScreen(); }));
    kova::test::WaitForVideoWindowPlace();
    ASSERT_TRUE(videoGLFrame && videoGLFrame->IsShownOnScreen()) << "video mixing is on";
    ASSERT_NO_FATAL_FAILURE(AddThePluginWithItsEditor(effect_));
    place_ = kova::test::ServerPlaceWhenSettled(Editor());
  }
  void TearDown() override {
    kova::test::ForgetFoundPlugins();
    StartedProgramFixtureWith::TearDown();
    hanging_.reset();
  }

  wxFrame* Editor() const { return effect_->GetEditorWindow()->GetHandle(); }

  // The effect's editor button in deck A's rack, shown through its tab when the rack is not
  // shown yet.
  static QZCustomControl* EditorButtonShown(CVSTEffect* effect) {
    QZCustomControl* button =
        effect->editorButton > 0 ? QZBaseWindow::Controls[effect->editorButton] : nullptr;
    auto* tab = kova::test::Control<QZCustomControl>("fx_sel", 0);
    if (!button || !tab) return nullptr;
    if (!button->IsShownOnScreen()) kova::test::RealClickInTheMiddle(tab);
    if (!kova::test::PumpUntil([button] { return button->IsShownOnScreen(); })) return nullptr;
    kova::test::WaitForTheNextFrame(MainFrame);
    return button;
  }

  // Every window that floats over the program while the scan runs: the editor, the scan's
  // window and the video window, each with the name a failure gives it.
  struct Floating {
    const char* name;
    wxWeakRef<wxTopLevelWindow> window;
  };
  std::vector<Floating> TheFloatingWindows() const {
    return {{"the editor", Editor()},
            {"the scan's window", PluginScanWindow()},
            {"the video window", videoGLFrame}};
  }

  CVSTEffect* effect_ = nullptr;
  wxRect place_;
  std::optional<HangingPlugins> hanging_;
};

class PluginEditorMinimisedAloneScreen : public PluginEditorMinimiseScreen,
                                         public testing::WithParamInterface<Minimise> {};

TEST_P(PluginEditorMinimisedAloneScreen, ItGoesAloneAndItsEditorButtonBringsItBack) {
  TheProgramStays program;
  ASSERT_NO_FATAL_FAILURE(AskToMinimise(Editor(), GetParam()));
  ASSERT_TRUE(kova::test::PumpUntil([this] { return !kova::test::ShownOnTheServer(Editor()); }))
      << "the window manager minimises the editor";
  EXPECT_TRUE(kova::test::PumpUntil([this] { return !effect_->geteditorvisible(); }))
      << "the editor goes as its close box makes it go";
  program.Expect();
  kova::test::CaptureScreenWhenAsked("plugin_editor_minimised");

  QZCustomControl* button = EditorButtonShown(effect_);
  ASSERT_NE(button, nullptr) << "the effect's editor button shows in deck A's rack";
  kova::test::RealClickInTheMiddle(button);
  ASSERT_TRUE(kova::test::PumpUntil([this] { return kova::test::ShownOnTheServer(Editor()); }))
      << "the editor button brings the editor back";
  // The window manager maps the window it manages again a moment before it marks it normal.
  EXPECT_TRUE(kova::test::PumpUntil(
      [this] { return kova::test::ManagedStateOf(Editor()) == NormalState; }))
      << "the window manager holds the editor for a normal window again";
  EXPECT_EQ(kova::test::Text(kova::test::ServerPlaceWhenSettled(Editor())),
            kova::test::Text(place_));
  EXPECT_TRUE(effect_->geteditorvisible());
  program.Expect();
}

INSTANTIATE_TEST_SUITE_P(Requests, PluginEditorMinimisedAloneScreen,
                         testing::ValuesIn(kMinimiseRequests),
                         [](const testing::TestParamInfo<Minimise>& info) {
                           return std::string(info.param.by);
                         });

TEST_F(PluginEditorMinimiseScreen, AMinimiseOfTheMainWindowTakesTheEditorAlong) {
  ASSERT_NO_FATAL_FAILURE(AskToMinimise(MainFrame, kMinimiseRequests[0]));
  ASSERT_TRUE(kova::test::PumpUntil([] { return !kova::test::ShownOnTheServer(MainFrame); }))
      << "the window manager minimises the main window";
  EXPECT_TRUE(kova::test::PumpUntil([this] { return !kova::test::ShownOnTheServer(Editor()); }))
      << "the editor goes with the main window";

  ASSERT_NO_FATAL_FAILURE(AskToActivate(MainFrame));
  ASSERT_TRUE(kova::test::PumpUntil([] { return kova::test::ShownOnTheServer(MainFrame); }));
  EXPECT_TRUE(kova::test::PumpUntil([this] { return kova::test::ShownOnTheServer(Editor()); }))
      << "the editor comes back with the main window";
  EXPECT_TRUE(effect_->geteditorvisible()) << "the editor is not closed";
  EXPECT_EQ(kova::test::Text(kova::test::ServerPlaceWhenSettled(Editor())),
            kova::test::Text(place_));
}

// One rule for every window that floats over the program, the DJ's minimise as the window
// manager's own: a window that shows goes with the main window's minimise and comes back with it;
// one the DJ minimised alone stays as the DJ left it when the main window comes back. The scan's
// window, minimised alone, stays minimised (it has its task bar entry and the scan's menu entry
// to come back by); the editor and the video window minimised alone stay closed.
TEST_F(PluginEditorMinimiseScreen, AWindowMinimisedAloneStaysSoThroughTheMainWindowsMinimise) {
  ASSERT_NO_FATAL_FAILURE(ScanFromTheMenu(hooks_));
  const wxWeakRef<wxDialog> scan(PluginScanWindow());
  // Each step waits until the program has taken it in, as it has when a hand goes on.
  const auto minimiseAndRestoreTheMainWindow = [this] {
    ASSERT_NO_FATAL_FAILURE(AskToMinimise(MainFrame, kMinimiseRequests[0]));
    ASSERT_TRUE(kova::test::PumpUntil(
        [] { return !kova::test::ShownOnTheServer(MainFrame) && MainFrame->IsIconized(); }))
        << "the window manager minimises the main window";
    EXPECT_TRUE(kova::test::PumpUntil([this] { return !kova::test::ShownOnTheServer(Editor()); }))
        << "the editor goes with the main window";
    EXPECT_TRUE(kova::test::PumpUntil([] { return !kova::test::ShownOnTheServer(videoGLFrame); }))
        << "the video window goes with the main window";
    ASSERT_NO_FATAL_FAILURE(AskToActivate(MainFrame));
    ASSERT_TRUE(kova::test::PumpUntil(
        [] { return kova::test::ShownOnTheServer(MainFrame) && !MainFrame->IsIconized(); }))
        << "the main window comes back";
    EXPECT_TRUE(kova::test::PumpUntil(
        [] { return kova::test::ManagedStateOf(MainFrame) == NormalState; }));
  };

  // The DJ minimises the scan's window alone; the editor and the video window show.
  ASSERT_NO_FATAL_FAILURE(MinimiseTheScanWindowAlone(scan));
  StateChanges scanStates(scan);
  ASSERT_NO_FATAL_FAILURE(minimiseAndRestoreTheMainWindow());
  EXPECT_TRUE(kova::test::PumpUntil([this] { return kova::test::ShownOnTheServer(Editor()); }))
      << "the editor comes back with the main window";
  EXPECT_TRUE(kova::test::PumpUntil([] { return kova::test::ShownOnTheServer(videoGLFrame); }))
      << "the video window comes back with the main window";
  kova::test::TakeServerInput();
  EXPECT_FALSE(kova::test::ShownOnTheServer(scan)) << "the scan's window came back";
  EXPECT_EQ(kova::test::ManagedStateOf(scan), IconicState);
  EXPECT_EQ(scanStates.Count(), 0) << "the window manager changed the scan's window's state";
  kova::test::CaptureScreenWhenAsked("scan_window_minimised_alone_after_the_program");

  // The DJ minimises the editor and the video window alone too: they go as their close boxes
  // make them go, and stay so as the main window goes and comes back.
  ASSERT_NO_FATAL_FAILURE(AskToMinimise(Editor(), kMinimiseRequests[0]));
  ASSERT_TRUE(kova::test::PumpUntil([this] { return !effect_->geteditorvisible(); }));
  ASSERT_NO_FATAL_FAILURE(kova::test::MinimiseTheVideoWindowAlone(kMinimiseRequests[0]));
  ASSERT_NO_FATAL_FAILURE(minimiseAndRestoreTheMainWindow());
  kova::test::TakeServerInput();
  for (const Floating& each : TheFloatingWindows()) {
    ASSERT_TRUE(each.window) << each.name << " went";
    EXPECT_FALSE(kova::test::ShownOnTheServer(each.window.get())) << each.name << " came back";
  }
  EXPECT_FALSE(effect_->geteditorvisible());
  EXPECT_EQ(cfg_enable_video_mixing_window, 0);
  EXPECT_EQ(scanStates.Count(), 0) << "the window manager changed the scan's window's state";

  // The scan's window comes back by the scan's entry.
  kova::test::ChooseFromDeckAMenu(1, [scan] { return kova::test::ShownOnTheServer(scan); });
  EXPECT_TRUE(kova::test::PumpUntil([scan] { return kova::test::ShownOnTheServer(scan); }))
      << "choosing the scan again brings its window back";
}

// The DJ minimises the scan's window alone, then opens the settings by their skin button (a
// modal window: the floating windows float over the main window alone meanwhile, so that it
// stands over them), once only to look and close them, once to change skins to another size and
// back: the scan's window stays minimised throughout, while the settings show and after they
// close, and the window manager never changes its state.
TEST_F(PluginEditorMinimiseScreen, AWindowMinimisedAloneStaysSoUnderTheSettings) {
  ASSERT_NO_FATAL_FAILURE(ScanFromTheMenu(hooks_));
  const wxWeakRef<wxDialog> scan(PluginScanWindow());
  ASSERT_NO_FATAL_FAILURE(MinimiseTheScanWindowAlone(scan));
  StateChanges scanStates(scan);
  const auto expectStillMinimised = [&](const char* when) {
    SCOPED_TRACE(when);
    ExpectStillMinimised(scan, scanStates);
  };
  const auto settingsGone = [] {
    return kova::test::PumpUntil([] { return !AModalWindowShows(); });
  };

  ASSERT_TRUE(kova::test::WorkInSettings(hooks_, [&](wxDialog*) {
    expectStillMinimised("while the settings show");
    kova::test::CaptureScreenWhenAsked("scan_window_minimised_under_the_settings");
  }));
  ASSERT_TRUE(settingsGone()) << "the settings close";
  expectStillMinimised("after the settings closed");

  ASSERT_NO_FATAL_FAILURE(kova::test::ChooseDefaultSkinInSettings(hooks_, 1280, 800));
  ASSERT_TRUE(settingsGone()) << "the settings close";
  expectStillMinimised("after a skin change to 1280 x 800");
  ASSERT_NO_FATAL_FAILURE(kova::test::ChooseDefaultSkinInSettings(hooks_, 1440, 900));
  ASSERT_TRUE(settingsGone()) << "the settings close";
  expectStillMinimised("after a skin change back to 1440 x 900");

  // The scan's window comes back by the scan's entry, over the main window.
  kova::test::ChooseFromDeckAMenu(1, [scan] { return kova::test::ShownOnTheServer(scan); });
  EXPECT_TRUE(kova::test::PumpUntil([scan] {
    return scan && kova::test::ShownOnTheServer(scan) &&
           kova::test::StackedAbove(static_cast<GtkWidget*>(scan->GetHandle()),
                                    static_cast<GtkWidget*>(MainFrame->GetHandle()));
  })) << "choosing the scan again brings its window back over the main window";
}

// The DJ changes skins in the settings while the editor, the scan's window and the video window
// show, to a window of another size and back to the one that fills the screen: each stands over
// the main window once the settings are closed, where the DJ sees it.
TEST_F(PluginEditorMinimiseScreen, TheFloatingWindowsStayOverTheMainWindowThroughSkinChanges) {
  ASSERT_NO_FATAL_FAILURE(ScanFromTheMenu(hooks_));
  struct Size {
    int width;
    int height;
  };
  for (const Size size : {Size{1280, 800}, Size{1440, 900}}) {
    SCOPED_TRACE(std::to_string(size.width) + " x " + std::to_string(size.height));
    ASSERT_NO_FATAL_FAILURE(
        kova::test::ChooseDefaultSkinInSettings(hooks_, size.width, size.height));
    kova::test::TakeServerInput();
    for (const Floating& each : TheFloatingWindows()) {
      ASSERT_TRUE(each.window) << each.name << " went";
      EXPECT_TRUE(kova::test::PumpUntil([&each] {
        return each.window && kova::test::ShownOnTheServer(each.window.get()) &&
               kova::test::StackedAbove(static_cast<GtkWidget*>(each.window->GetHandle()),
                                        static_cast<GtkWidget*>(MainFrame->GetHandle()));
      })) << each.name << " is hidden behind the main window";
    }
    kova::test::CaptureScreenWhenAsked(size.width == 1280 ? "floating_after_1280x800"
                                                          : "floating_after_1440x900");
  }
}

// While the settings are open, the DJ clicks each window that floats over the program where it
// shows (the window manager gives it the keyboard and raises it): the settings, which the program
// waits on, come back over it with the keyboard. The scan's window, which comes up in the middle
// of the screen as the settings do, the DJ has moved aside first.
TEST_F(PluginEditorMinimiseScreen, TheSettingsStayOverAFloatingWindowTheDjClicks) {
  ASSERT_NO_FATAL_FAILURE(ScanFromTheMenu(hooks_));
  const wxRect area = kova::test::WorkAreaOnTheServer();
  const wxRect scan = kova::test::ServerPlaceWhenSettled(PluginScanWindow());
  ASSERT_NO_FATAL_FAILURE(kova::test::DragByTheTitleBar(
      PluginScanWindow(), wxPoint(area.x + 20 - scan.x, area.GetBottom() - 20 - scan.GetBottom())));

  ASSERT_TRUE(kova::test::WorkInSettings(hooks_, [this](wxDialog* settings) {
    auto* settingsWidget = static_cast<GtkWidget*>(settings->GetHandle());
    for (const Floating& each : TheFloatingWindows()) {
      SCOPED_TRACE(each.name);
      ASSERT_TRUE(each.window) << "it went";
      auto* widget = static_cast<GtkWidget*>(each.window->GetHandle());
      ASSERT_TRUE(kova::test::StackedAbove(settingsWidget, widget))
          << "the settings stand over it as they come";
      // The toolkit's own account of the keyboard coming to the window.
      int keyboardCame = 0;
      const gulong watch = g_signal_connect(
          widget, "focus-in-event", G_CALLBACK(+[](GtkWidget*, GdkEvent*, gpointer count) {
            ++*static_cast<int*>(count);
            return FALSE;
          }),
          &keyboardCame);
      const wxPoint shown = kova::test::APointShownOnTop(each.window.get());
      ASSERT_NE(shown, wxDefaultPosition) << "no part of it shows to click";
      kova::test::RealMoveTo(shown);
      kova::test::RealClickHere();
      EXPECT_TRUE(kova::test::PumpUntil([&] { return keyboardCame > 0; }))
          << "the window manager took the click on it";
      EXPECT_TRUE(kova::test::PumpUntil([&] {
        return kova::test::WindowHasTheKeyboard(settingsWidget) &&
               kova::test::StackedAbove(settingsWidget, widget);
      })) << "the settings stay over it with the keyboard";
      g_signal_handler_disconnect(widget, watch);
    }
    kova::test::CaptureScreenWhenAsked("settings_over_the_floating_windows");
  }));
}

// The plug-in holds the window it was handed to draw its editor in: the display server shows it.
bool HoldsTheWindowShown(const kova::test::TestFxLibrary& plugin, CEffectEditorDialog* editor) {
  const uintptr_t own = editor->GetNativeWindowId();
  return own != 0 && static_cast<uintptr_t>(plugin.EditorParent()) == own &&
         kova::test::ShownOnTheServer(editor->GetHandle());
}

TEST_F(PluginEditorMinimiseScreen, OneAnotherProgramDestroyedGoesAndItsEditorButtonBringsItBackWhole) {
  // The plug-in the program loaded, as the test sees it: from now on it tells the window it is
  // handed.
  kova::test::TestFxLibrary plugin("in1_out2_editor");
  ASSERT_TRUE(plugin.ok());
  QZCustomControl* shownButton = EditorButtonShown(effect_);
  ASSERT_NE(shownButton, nullptr) << "the effect's editor button shows in deck A's rack";
  auto* button = dynamic_cast<CQZButton*>(shownButton);
  ASSERT_NE(button, nullptr);
  ASSERT_EQ(button->GetSwitched(), 1) << "lit while the editor shows";

  const std::string errors = kova::test::StderrOf([&] {
    const wxWeakRef<wxFrame> gone(Editor());
    ASSERT_NO_FATAL_FAILURE(kova::test::DestroyFromOutside(Editor()));
    EXPECT_TRUE(kova::test::PumpUntil([this] { return !effect_->geteditorvisible(); }))
        << "the editor goes as its close box makes it go";
    EXPECT_TRUE(kova::test::PumpUntil([button] { return button->GetSwitched() == 0; }))
        << "its editor button goes dark";
    EXPECT_TRUE(kova::test::PumpUntil([&gone] { return !gone; })) << "the window gone is let go";

    // One press of the editor button brings it back at its place, the plug-in's editor in it.
    kova::test::RealClickInTheMiddle(button);
    ASSERT_TRUE(kova::test::PumpUntil([&] {
      return HoldsTheWindowShown(plugin, effect_->GetEditorWindow());
    })) << "the editor comes back with the plug-in's editor in it: the plug-in holds window 0x"
        << std::hex << plugin.EditorParent() << ", the editor is 0x"
        << effect_->GetEditorWindow()->GetNativeWindowId();
    EXPECT_TRUE(effect_->geteditorvisible());
    EXPECT_EQ(button->GetSwitched(), 1) << "its editor button lights again";
    EXPECT_EQ(kova::test::Text(kova::test::ServerPlaceWhenSettled(Editor())),
              kova::test::Text(place_));
    kova::test::CaptureScreenWhenAsked("plugin_editor_made_again");

    // It goes and comes back by the same button as before.
    kova::test::RealClickInTheMiddle(button);
    EXPECT_TRUE(kova::test::PumpUntil([this] { return !kova::test::ShownOnTheServer(Editor()); }));
    EXPECT_EQ(button->GetSwitched(), 0);
    kova::test::RealClickInTheMiddle(button);
    EXPECT_TRUE(kova::test::PumpUntil([&] {
      return HoldsTheWindowShown(plugin, effect_->GetEditorWindow());
    }));
    CloseTheProgram();
    EXPECT_EQ(MainFrame, nullptr) << "the program closed";
  });
  ExpectNoDeadWindowInUse(errors);
  EXPECT_EQ(errors.find("CRITICAL"), std::string::npos) << "the toolkit said: " << errors;
}

// ---- The main window ---------------------------------------------------------------------------

// The same pixels, each of them.
bool SamePicture(const wxImage& a, const wxImage& b) {
  return a.IsOk() && b.IsOk() && a.GetSize() == b.GetSize() &&
         std::equal(a.GetData(), a.GetData() + 3 * a.GetWidth() * a.GetHeight(), b.GetData());
}

// Another client destroys the main window's window on the screen: the program gives the window
// a new one at once.
void DestroyTheMainWindowFromOutside() {
  ASSERT_NO_FATAL_FAILURE(kova::test::DestroyFromOutside(MainFrame));
  ASSERT_TRUE(kova::test::PumpUntil(
      [] {
        if (!MainFrame || !GTK_IS_WIDGET(MainFrame->GetHandle())) return false;
        GdkWindow* now = gtk_widget_get_window(static_cast<GtkWidget*>(MainFrame->GetHandle()));
        return now && !gdk_window_is_destroyed(now);
      },
      kova::test::kAnswerToADestroyMs))
      << "the main window gets a new window on the screen";
}

// The DJ plays a song with the plug-in's editor and the video window open when another program
// destroys the main window's window, twice: the window comes back at its place and state with
// its skin, the song plays on, the floating windows stand over it, its controls take the DJ's
// clicks, and the program closes as usual, its settings saved, with no dead window of its in use.
void ExpectTheMainWindowBackWholeThroughOutsideDestroys(CVSTEffect* effect,
                                                       const std::function<wxFrame*()>& editor,
                                                       QZCustomControl* editorButton) {
  const bool fullScreen = MainFrame->IsFullScreen();
  const wxRect place = kova::test::ServerPlaceWhenSettled(MainFrame);
  // Deck B's Load button, which nothing here touches, as the skin draws it.
  auto* load = kova::test::Control<QZCustomControl>("deck_load", 1);
  ASSERT_NE(load, nullptr);
  const wxImage button = kova::test::ScreenPixels(load->GetScreenRect());
  ASSERT_TRUE(button.IsOk());
  for (int round = 1; round <= 2; ++round) {
    SCOPED_TRACE("destroyed " + std::to_string(round) + " time(s)");
    ASSERT_NO_FATAL_FAILURE(DestroyTheMainWindowFromOutside());
    ASSERT_TRUE(kova::test::PumpUntil([] { return kova::test::ShownOnTheServer(MainFrame); }))
        << "the main window shows again";
    EXPECT_EQ(MainFrame->IsFullScreen(), fullScreen);
    EXPECT_EQ(kova::test::Text(kova::test::ServerPlaceWhenSettled(MainFrame)),
              kova::test::Text(place))
        << "where it was";
    EXPECT_TRUE(SamePicture(kova::test::ScreenPixelsOnceShowing(
                                load->GetScreenRect(),
                                [&button](const wxImage& now) { return SamePicture(now, button); }),
                            button))
        << "the skin draws deck B's Load button as before";
    EXPECT_TRUE(kova::test::DeckAPlays()) << "the song plays on";
    for (wxWindow* floating : {static_cast<wxWindow*>(editor()), static_cast<wxWindow*>(videoGLFrame)}) {
      EXPECT_TRUE(kova::test::PumpUntil([floating] {
        return kova::test::ShownOnTheServer(floating) &&
               kova::test::StackedAbove(static_cast<GtkWidget*>(floating->GetHandle()),
                                        static_cast<GtkWidget*>(MainFrame->GetHandle()));
      })) << floating->GetLabel() << " stands over the main window";
    }
    // Its controls take the DJ's clicks: the editor button closes and opens the editor.
    kova::test::RealClickInTheMiddle(editorButton);
    EXPECT_TRUE(kova::test::PumpUntil([effect] { return !effect->geteditorvisible(); }))
        << "the editor button takes the click";
    kova::test::RealClickInTheMiddle(editorButton);
    EXPECT_TRUE(kova::test::PumpUntil([effect, &editor] {
      return effect->geteditorvisible() && kova::test::ShownOnTheServer(editor());
    })) << "the editor button takes the next click";
  }
  kova::test::CaptureScreenWhenAsked(fullScreen ? "main_window_made_again_full_screen"
                                                : "main_window_made_again_in_a_window");
}

TEST_F(PluginEditorMinimiseScreen, TheMainWindowAnotherProgramDestroyedComesBackWhole) {
  ASSERT_TRUE(RunASoundCard());
  kova::test::TempDir songs;
  ASSERT_NO_FATAL_FAILURE(kova::test::DropAToneOnDeckAAndPlay(songs.path(), 60));
  QZCustomControl* button = EditorButtonShown(effect_);
  ASSERT_NE(button, nullptr) << "the effect's editor button shows in deck A's rack";

  const std::string errors = kova::test::StderrOf([&] {
    ASSERT_TRUE(MainFrame->IsFullScreen());
    ASSERT_NO_FATAL_FAILURE(ExpectTheMainWindowBackWholeThroughOutsideDestroys(
        effect_, [this] { return Editor(); }, button));
    // In a window of its own, where the DJ dragged it.
    ASSERT_NO_FATAL_FAILURE(kova::test::ChooseDefaultSkinInSettings(hooks_, 1280, 800));
    ASSERT_FALSE(MainFrame->IsFullScreen());
    const wxRect area = kova::test::WorkAreaOnTheServer();
    const wxRect was = kova::test::ServerPlaceWhenSettled(MainFrame);
    ASSERT_FALSE(kova::test::DragByTheTitleBar(
                     MainFrame, wxPoint(area.GetRight() - was.GetRight(),
                                        area.GetBottom() - was.GetBottom()))
                     .IsEmpty());
    button = EditorButtonShown(effect_);
    ASSERT_NE(button, nullptr);
    ASSERT_NO_FATAL_FAILURE(ExpectTheMainWindowBackWholeThroughOutsideDestroys(
        effect_, [this] { return Editor(); }, button));
    CloseTheProgram();
    EXPECT_EQ(MainFrame, nullptr) << "the program closed";
  });
  ExpectNoDeadWindowInUse(errors);
  EXPECT_EQ(kova::test::StoredSetting(env_, "VideoEnabled"), 1) << "the settings were saved";
}

// A modal window stands over the editor, and the editor still minimises alone once it went; the
// scan's window the DJ minimised alone stays so under it: the toolkit's own quit question, the
// close box of the main window asking it, and the scan's own question first.
class PluginEditorUnderModalWindowsScreen
    : public kova::test::StartedProgramFixtureWith<kova::test::ToolkitDialogs> {
 protected:
  void SetUpTheProgram() override {
    if (!RunAWindowManager()) GTEST_SKIP() << "no window manager (openbox) to run";
    // A run before with a song in the list: the start asks for no songs.
    ASSERT_NE(kova::test::EarlierRunWithASong(dir_, "add_dir", -1), wxDefaultPosition);
    fs::create_directories(env_.dataFile("Settings"));
    kova::test::WriteFoundPlugins(env_, {{"Mono In", "in1_out2_editor"}});
    hanging_.emplace();
    ASSERT_TRUE(StartTheProgram());
    ASSERT_TRUE(kova::test::PumpUntil([] { return MainFrame->IsFullScreen(); }));
    kova::test::WaitForVideoWindowPlace();
    ASSERT_NO_FATAL_FAILURE(AddThePluginWithItsEditor(effect_));
  }
  void TearDown() override {
    kova::test::ForgetFoundPlugins();
    StartedProgramFixtureWith::TearDown();
    hanging_.reset();
  }

  kova::test::TempDir dir_;
  CVSTEffect* effect_ = nullptr;
  std::optional<HangingPlugins> hanging_;
};

TEST_F(PluginEditorUnderModalWindowsScreen, TheQuitQuestionStandsOverTheEditor) {
  wxFrame* editor = effect_->GetEditorWindow()->GetHandle();
  ASSERT_NO_FATAL_FAILURE(kova::test::AnswerNoToTheQuitQuestion([&](GtkWidget* question) {
    EXPECT_TRUE(kova::test::StackedAbove(question, static_cast<GtkWidget*>(editor->GetHandle())))
        << "the modal window stands over the editor";
  }));

  TheProgramStays program;
  ASSERT_NO_FATAL_FAILURE(AskToMinimise(editor, kMinimiseRequests[0]));
  ASSERT_TRUE(kova::test::PumpUntil([&] { return !kova::test::ShownOnTheServer(editor); }))
      << "the window manager minimises the editor";
  program.Expect();
}

// The DJ minimises the scan's window alone; then the toolkit's quit question comes over the main
// window and the DJ answers No: the scan's window stays minimised while the question shows and
// after it went, and the window manager never changes its state.
TEST_F(PluginEditorUnderModalWindowsScreen, AWindowMinimisedAloneStaysSoUnderTheQuitQuestion) {
  {
    kova::test::HandsAtTheNextModalWindow hands([](GtkWidget* warning) {
      EXPECT_TRUE(kova::test::ClickTheAnswer(warning, GTK_RESPONSE_YES)) << "Yes takes the click";
    });
    kova::test::ChooseFromDeckAMenu(
        1, [] { return PluginScanWindow() && kova::test::ShownOnTheServer(PluginScanWindow()); });
    ASSERT_TRUE(hands.done()) << "the scan asks first";
  }
  const wxWeakRef<wxDialog> scan(PluginScanWindow());
  ASSERT_TRUE(scan && kova::test::ShownOnTheServer(scan)) << "the scan's window shows";
  ASSERT_NO_FATAL_FAILURE(MinimiseTheScanWindowAlone(scan));
  StateChanges scanStates(scan);
  ASSERT_NO_FATAL_FAILURE(kova::test::AnswerNoToTheQuitQuestion([&](GtkWidget*) {
    SCOPED_TRACE("while the question shows");
    ExpectStillMinimised(scan, scanStates);
  }));
  SCOPED_TRACE("after the question went");
  ExpectStillMinimised(scan, scanStates);
}

// ---- The plug-in scan's progress -------------------------------------------------------------

class ScanWindowScreen : public kova::test::StartedProgramFixtureWith<RealPopupHooks> {
 protected:
  void SetUpTheProgram() override {
    if (!RunAWindowManager()) GTEST_SKIP() << "no window manager (openbox) to run";
    hanging_.emplace();
    fs::create_directories(env_.dataFile("Settings"));
    std::ofstream(env_.dataFile("Settings/fx_scanned.xml"))
        << "<?xml version=\"1.0\" encoding=\"UTF-8\" ?>\n<exteffects>\n</exteffects>\n";
    ASSERT_TRUE(StartTheProgram());
    ASSERT_TRUE(kova::test::PumpUntil([] { return MainFrame->IsFullScreen(); }));
    kova::test::WaitForVideoWindowPlace();
    ASSERT_TRUE(videoGLFrame && videoGLFrame->IsShownOnScreen()) << "video mixing is on";
    ASSERT_NO_FATAL_FAILURE(ScanFromTheMenu(hooks_));
  }
  void TearDown() override {
    StartedProgramFixtureWith::TearDown();
    hanging_.reset();
  }

  std::optional<HangingPlugins> hanging_;
};

class ScanWindowMinimiseScreen : public ScanWindowScreen,
                                 public testing::WithParamInterface<Minimise> {};

TEST_P(ScanWindowMinimiseScreen, ItGoesAloneAndTheScanGoesOn) {
  const wxWeakRef<wxDialog> window(PluginScanWindow());
  const auto shown = [&window] { return window && kova::test::ShownOnTheServer(window.get()); };
  const wxRect place = kova::test::ServerPlaceWhenSettled(window.get());
  TheProgramStays program;
  ASSERT_NO_FATAL_FAILURE(AskToMinimise(window.get(), GetParam()));
  ASSERT_TRUE(kova::test::PumpUntil([&] { return !shown(); }))
      << "the window manager minimises the scan's window";
  program.Expect();
  ASSERT_TRUE(window) << "the scan goes on";
  EXPECT_EQ(PluginScanWindow(), window.get());
  kova::test::CaptureScreenWhenAsked("scan_window_minimised");

  // The DJ chooses the scan again: its window comes back, the scan still under way.
  kova::test::ChooseFromDeckAMenu(1, shown);
  EXPECT_TRUE(kova::test::PumpUntil(shown)) << "choosing the scan again brings its window back";
  ASSERT_TRUE(window) << "the scan goes on";
  EXPECT_EQ(PluginScanWindow(), window.get());
  EXPECT_EQ(kova::test::Text(kova::test::ServerPlaceWhenSettled(window.get())),
            kova::test::Text(place));
  program.Expect();
}

INSTANTIATE_TEST_SUITE_P(Requests, ScanWindowMinimiseScreen, testing::ValuesIn(kMinimiseRequests),
                         [](const testing::TestParamInfo<Minimise>& info) {
                           return std::string(info.param.by);
                         });

// The scan's window shows how far the scan is, what it probes and its Cancel button.
bool ShowsTheScanWhole(wxDialog* window) {
  auto* cancel = window ? dynamic_cast<wxButton*>(window->FindWindow(wxID_CANCEL)) : nullptr;
  wxGauge* gauge = nullptr;
  for (wxWindow* child : window ? window->GetChildren() : wxWindowList()) {
    if (!gauge) gauge = dynamic_cast<wxGauge*>(child);
  }
  return cancel && gauge && kova::test::ShownOnTheServer(window) && cancel->IsShownOnScreen() &&
         gauge->IsShownOnScreen() && gauge->GetRange() >= 5;
}

TEST_F(ScanWindowScreen, OneAnotherProgramDestroyedGoesAndChoosingTheScanAgainBringsItBackWhole) {
  const auto shown = [] { return ShowsTheScanWhole(PluginScanWindow()); };
  ASSERT_TRUE(kova::test::PumpUntil(shown)) << "the scan's window shows its progress";
  const size_t questions = hooks_.MessageBoxCalls().size();
  const std::string errors = kova::test::StderrOf([&] {
    const wxWeakRef<wxDialog> gone(PluginScanWindow());
    ASSERT_NO_FATAL_FAILURE(kova::test::DestroyFromOutside(gone.get()));
    EXPECT_TRUE(kova::test::PumpUntil([&gone] { return !gone; })) << "the window gone is let go";
    EXPECT_EQ(PluginScanWindow(), nullptr);

    // The DJ chooses the scan again: the scan still under way, a window comes with its progress
    // and its Cancel, and no new question.
    kova::test::ChooseFromDeckAMenu(1, shown);
    ASSERT_TRUE(kova::test::PumpUntil(shown))
        << "choosing the scan again brings its window back whole";
    EXPECT_EQ(hooks_.MessageBoxCalls().size(), questions) << "the scan goes on, asked nothing";
    kova::test::CaptureScreenWhenAsked("scan_window_made_again");

    // Its Cancel ends the scan.
    auto* cancel = dynamic_cast<wxButton*>(PluginScanWindow()->FindWindow(wxID_CANCEL));
    kova::test::RealClickInTheMiddle(cancel);
    EXPECT_TRUE(kova::test::PumpUntil([] { return PluginScanWindow() == nullptr; }))
        << "its Cancel ends the scan";
    CloseTheProgram();
    EXPECT_EQ(MainFrame, nullptr) << "the program closed";
  });
  ExpectNoDeadWindowInUse(errors);
}

}  // namespace
