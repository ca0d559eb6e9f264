// What the started window costs while it rests: display passes over empty decks repaint
// nothing, a deck that moves repaints its own read-outs, wheel and ring and nothing of the
// other deck, idle and interface-update events reach only the window that asks for them, and
// the toolkit's idle walk passes over the controls that rest.
#include <wx/app.h>
#include <wx/event.h>

#include <gtk/gtk.h>

#include <set>
#include <string>

#include "fixtures/DisplayTickFixture.h"
#include "fixtures/PaintLog.h"
#include "gui/QZPreferencesDialog.h"
#include "gui/QZSpecialControls.h"

namespace {

using kova::test::DisplayTickFixture;
using kova::test::PaintLog;
using kova::test::Pump;

class RestingWindowScreen : public DisplayTickFixture {
 protected:
  // Display passes, each followed by the frame that paints what it changed, as the running
  // program has them.
  void Passes(int n) {
    for (int i = 0; i < n; ++i) {
      Pass();
      ASSERT_TRUE(kova::test::RunAFrame(MainFrame)) << "no frame after pass " << i;
    }
  }
  static wxWindow* Window(const char* action, int deck) {
    return Control<QZCustomControl>(action, deck);
  }
  // The names of the painted windows, for the failure message.
  static std::string Names(const PaintLog& log) {
    std::string names;
    for (wxWindow* w : log.windows()) {
      const auto* control = dynamic_cast<QZCustomControl*>(w);
      const char* action = control ? GetActionName(control->GetActionId()) : nullptr;
      names += action ? std::string(action)
                      : std::string(wxString(w->GetClassInfo()->GetClassName()).utf8_str());
      names += " ";
    }
    return names;
  }
};

TEST_F(RestingWindowScreen, PassesOverEmptyDecksRepaintNothing) {
  // The fresh meters' bars fall away and the peaks they left are held, then fall a pixel at
  // a time; every control shows its resting state.
  for (int i = 0; i < 600; ++i) Pass();
  Passes(10);
  PaintLog log;
  log.Settle();
  Passes(20);
  // The processor meters and the clock show what changes by itself.
  std::set<wxWindow*> painted = log.windows();
  for (const char* changing : {"vm_cpu", "vm_cpu2", "time"}) painted.erase(Window(changing, -1));
  painted.erase(MainFrame);  // its skin is painted again beneath any control that repaints
  EXPECT_TRUE(painted.empty()) << Names(log);
}

TEST_F(RestingWindowScreen, AMovingDeckRepaintsItsOwnReadOutsWheelAndRingOnly) {
  CSoundSource& deck = SwapInDeck(0);
  Load(deck, WriteTone("moving.wav", 10.0, 440.0), "A", "T");
  RunDiskStep(deck);
  Passes(40);
  deck.playing.store(1);
  PaintLog log;
  log.Settle();
  for (int step = 1; step <= 10; ++step) {
    deck.SetPosition(44100.0 * (1.0 + 0.1 * step));
    RunDiskStep(deck);
    Passes(1);
  }
  for (const char* action : {"deck_elapsed", "deck_remained", "deck_wheel", "deck_playlive"}) {
    wxWindow* own = Window(action, 0);
    if (!own) continue;  // not placed by this skin
    EXPECT_EQ(log.windows().count(own), 1u) << action << " of the moving deck";
    EXPECT_EQ(log.windows().count(Window(action, 1)), 0u) << action << " of the standing deck";
  }
  deck.playing.store(0);
}

TEST_F(RestingWindowScreen, IdleAndInterfaceUpdateEventsReachOnlyTheMainWindow) {
  QZCustomControl* control = Control<QZCustomControl>("crossfader", -1);
  ASSERT_NE(control, nullptr);
  int mainIdles = 0, controlIdles = 0, controlUpdates = 0;
  MainFrame->Bind(wxEVT_IDLE, [&](wxIdleEvent& e) {
    ++mainIdles;
    e.Skip();
  });
  control->Bind(wxEVT_IDLE, [&](wxIdleEvent& e) {
    ++controlIdles;
    e.Skip();
  });
  control->Bind(wxEVT_UPDATE_UI, [&](wxUpdateUIEvent& e) {
    ++controlUpdates;
    e.Skip();
  });
  for (int i = 0; i < 5; ++i) {
    wxWakeUpIdle();
    Pump(20);
  }
  EXPECT_GT(mainIdles, 0);
  EXPECT_EQ(controlIdles, 0);
  EXPECT_EQ(controlUpdates, 0);
}

// Counts the toolkit's idle calls on one window.
template <typename Window>
class IdleCounting : public Window {
 public:
  using Window::Window;
  void OnInternalIdle() override {
    ++idleCalls;
    Window::OnInternalIdle();
  }
  int idleCalls = 0;
};

class RestingControlProbe : public IdleCounting<QZCustomControl> {
 public:
  explicit RestingControlProbe(wxWindow* parent)
      : IdleCounting(parent, wxPoint(0, 0), wxSize(8, 8), 0, -1, 0, wxID_ANY) {}
  void UpdateCanvas() override {}
};

void IdleTimes(int n) {
  for (int i = 0; i < n; ++i) {
    wxWakeUpIdle();
    Pump(10);
  }
}

TEST_F(RestingWindowScreen, TheIdleWalkPassesOverRestingControlsAndStillReachesWhatHasWork) {
  auto* control = new RestingControlProbe(MainFrame);
  IdleTimes(5);
  EXPECT_EQ(control->idleCalls, 1) << "a resting control is visited once, then passed over";

  // A control shown and moved to another parent is shown by the toolkit at idle time: the
  // walk reaches it there, and again when it comes back.
  QZCustomPanel* page = QZBaseWindow::Groups[0] ? QZBaseWindow::Groups[0]->GetPanel(0) : nullptr;
  ASSERT_NE(page, nullptr);
  ASSERT_TRUE(page->IsShownOnScreen());
  control->Show();
  control->Reparent(page);
  IdleTimes(5);
  EXPECT_TRUE(gtk_widget_get_visible(control->GetHandle())) << "shown on its new page";
  control->Reparent(MainFrame);
  IdleTimes(5);
  EXPECT_TRUE(gtk_widget_get_visible(control->GetHandle())) << "shown back on the window";
  const int calls = control->idleCalls;
  IdleTimes(5);
  EXPECT_EQ(control->idleCalls, calls);

  // A resting control given a child, and a window of another kind on the main window or on
  // a page, are visited at every idle time of the window.
  int windowIdles = 0;
  MainFrame->Bind(wxEVT_IDLE, [&](wxIdleEvent& e) {
    ++windowIdles;
    e.Skip();
  });
  auto* child = new IdleCounting<wxWindow>(control, wxID_ANY);
  IdleTimes(3);
  EXPECT_GE(windowIdles, 3);
  EXPECT_EQ(child->idleCalls, windowIdles);
  windowIdles = 0;
  auto* onWindow = new IdleCounting<wxWindow>(MainFrame, wxID_ANY);
  auto* onPage = new IdleCounting<wxWindow>(page, wxID_ANY);
  IdleTimes(3);
  EXPECT_GE(windowIdles, 3);
  EXPECT_EQ(onWindow->idleCalls, windowIdles);
  EXPECT_EQ(onPage->idleCalls, windowIdles);
  control->Destroy();
  onWindow->Destroy();
  onPage->Destroy();
}

// A window whose next idle call takes another window away.
class SiblingRemover : public IdleCounting<wxWindow> {
 public:
  using IdleCounting::IdleCounting;
  void OnInternalIdle() override {
    IdleCounting::OnInternalIdle();
    if (sibling) sibling->Destroy();
    sibling = nullptr;
  }
  wxWindow* sibling = nullptr;
};

TEST_F(RestingWindowScreen, AChildTakenAwayDuringTheIdleWalkIsNotVisited) {
  // The walk visits the children in the order they came: the remover before the one it takes.
  auto* remover = new SiblingRemover(MainFrame, wxID_ANY);
  auto* taken = new IdleCounting<wxWindow>(MainFrame, wxID_ANY);
  auto* after = new IdleCounting<wxWindow>(MainFrame, wxID_ANY);
  IdleTimes(2);
  const int before = after->idleCalls;
  remover->sibling = taken;
  IdleTimes(3);
  EXPECT_GT(after->idleCalls, before) << "the next walk goes on with the children left";
  remover->Destroy();
  after->Destroy();
}

TEST_F(RestingWindowScreen, TheHiddenSettingsDialogsControlsWaitForItToShow) {
  ASSERT_NE(preferencesDialog, nullptr);
  ASSERT_FALSE(preferencesDialog->IsShown());
  auto* probe = new IdleCounting<wxWindow>(preferencesDialog, wxID_ANY);
  IdleTimes(3);
  EXPECT_EQ(probe->idleCalls, 0) << "hidden";
  preferencesDialog->Show();
  IdleTimes(3);
  EXPECT_GT(probe->idleCalls, 0) << "shown";
  preferencesDialog->Hide();
  probe->Destroy();
}

// The controls the skin leaves out wait hidden where the toolkit passes over them.
TEST_F(RestingWindowScreen, ControlsTheSkinLeavesOutRestOutOfTheWalk) {
  int resting = 0;
  for (QZCustomControl* control : QZBaseWindow::Controls) {
    if (!control || !control->mayBeReparented) continue;
    SCOPED_TRACE(GetActionName(control->GetActionId()));
    if (control->placedInCurrentSkin) {
      EXPECT_NE(control->GetParent(), MainFrame->RestingControls());
      continue;
    }
    EXPECT_EQ(control->GetParent(), MainFrame->RestingControls());
    EXPECT_FALSE(control->IsShownOnScreen());
    ++resting;
  }
  EXPECT_GT(resting, 0);
  EXPECT_FALSE(MainFrame->RestingControls()->IsShown());
}

}  // namespace
