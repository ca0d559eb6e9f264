// The default runner of the program's own modal dialogs when a dialog's window is destroyed by
// another client of the display server (a window manager that fails, a tool that kills
// windows): the dialog's loop ends as cancelled, the program's objects stay safe to use, and a
// dialog whose window went never runs again.
#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/checkbox.h>
#include <wx/dialog.h>
#include <wx/sizer.h>
#include <wx/timer.h>

#include <functional>
#include <memory>

#include "fixtures/ToolkitWaits.h"
#include "fixtures/WxToolkit.h"
#include "platform/DisplayErrors.h"
#include "platform/ToolkitFunctions.h"
#include "platform/UiHooks.h"

// Last: the display server's headers define short names (None, Status) the others use.
#include <X11/Xlib.h>

namespace {

using kova::platform::DestroyedFromOutside;
using kova::platform::GetUiHooks;

// What a run answers when the test had to end a loop that did not end by itself.
constexpr int kLeftRunning = -7;
// Far beyond what a loaded machine needs for the loop to end; bounds a fault, not a speed.
constexpr int kRescueMs = 30000;

// The display server's own id of a top-level window's window; 0 while it has none.
unsigned long ServerWindowOf(wxWindow* window) {
  using WidgetWindowFn = void* (*)(void*);
  using XidFn = unsigned long (*)(void*);
  static const auto widgetWindow =
      kova::platform::ToolkitFunction<WidgetWindowFn>("gtk_widget_get_window");
  static const auto xid = kova::platform::ToolkitFunction<XidFn>("gdk_x11_window_get_xid");
  void* screenWindow = widgetWindow && window->GetHandle() ? widgetWindow(window->GetHandle())
                                                             : nullptr;
  return screenWindow && xid ? xid(screenWindow) : 0;
}

// Another client of the display server destroys the window, as a failing window manager does.
void DestroyFromAnotherClient(unsigned long serverWindow) {
  Display* other = XOpenDisplay(nullptr);
  ASSERT_NE(other, nullptr);
  XDestroyWindow(other, serverWindow);
  XSync(other, False);
  XCloseDisplay(other);
}

// A dialog as the program's settings come: a caption, a system menu, a close box and a control.
wxDialog* MakeDialog(const char* title, wxWindow* parent = nullptr) {
  auto* dialog = new wxDialog(parent, wxID_ANY, title, wxDefaultPosition, wxDefaultSize,
                              wxCAPTION | wxSYSTEM_MENU | wxCLOSE_BOX);
  auto* sizer = new wxBoxSizer(wxVERTICAL);
  sizer->Add(new wxCheckBox(dialog, 7, "Remember History"), 0, wxALL, 20);
  dialog->SetSizerAndFit(sizer);
  return dialog;
}

// Runs step inside the dialog's loop once the dialog shows on the screen; a loop still running
// kRescueMs later is ended with kLeftRunning, so that a fault fails the test instead of hanging
// it.
class InsideTheLoop {
 public:
  InsideTheLoop(wxDialog* dialog, std::function<void()> step) : dialog_(dialog) {
    look_.Bind(wxEVT_TIMER, [this, step](wxTimerEvent&) {
      if (!dialog_->IsShownOnScreen() || !ServerWindowOf(dialog_)) return;
      look_.Stop();
      step();
    });
    look_.Start(20);
    rescue_.Bind(wxEVT_TIMER, [this](wxTimerEvent&) {
      for (wxWindow* window : wxTopLevelWindows) {
        auto* open = dynamic_cast<wxDialog*>(window);
        if (open && open->IsModal()) {
          rescued_ = true;
          open->EndModal(kLeftRunning);
          return;
        }
      }
    });
    rescue_.Start(kRescueMs);
  }
  bool rescued() const { return rescued_; }

 private:
  wxDialog* dialog_;
  wxTimer look_;
  wxTimer rescue_;
  bool rescued_ = false;
};

class DialogDestroyedFromOutsideScreen : public testing::Test {
 protected:
  void SetUp() override {
    KOVA_REQUIRE_DISPLAY();
    // As the program's start does: the toolkit still speaks of a window another client has
    // destroyed until it has read that it went.
    kova::platform::OutliveWindowsDestroyedFromOutside();
    // The toolkit's real dialogs, whatever an earlier test installed.
    before_ = kova::platform::SetUiHooks(nullptr);
  }
  void TearDown() override {
    if (IsSkipped()) return;
    kova::platform::SetUiHooks(before_);
  }

  kova::platform::UiHooks* before_ = nullptr;
};

TEST_F(DialogDestroyedFromOutsideScreen, ItsLoopEndsAsCancelledAndItsObjectsStaySafe) {
  wxDialog* dialog = MakeDialog("Preferences");
  EXPECT_FALSE(DestroyedFromOutside(dialog)) << "a dialog not yet shown";
  unsigned long destroyed = 0;
  InsideTheLoop hands(dialog, [&] {
    EXPECT_FALSE(DestroyedFromOutside(dialog)) << "a dialog that shows";
    destroyed = ServerWindowOf(dialog);
    DestroyFromAnotherClient(destroyed);
  });
  EXPECT_EQ(GetUiHooks().RunModalDialog(dialog), wxID_CANCEL);
  EXPECT_FALSE(hands.rescued()) << "the loop ran on after the dialog's window went";
  ASSERT_NE(destroyed, 0u);
  EXPECT_TRUE(DestroyedFromOutside(dialog));
  EXPECT_FALSE(dialog->IsModal());

  // The control the program holds is still a control it can set and read.
  auto* box = dynamic_cast<wxCheckBox*>(dialog->FindWindow(7));
  ASSERT_NE(box, nullptr);
  box->SetValue(true);
  EXPECT_TRUE(box->GetValue());

  // A dialog whose window went shows nothing: its loop does not run again.
  InsideTheLoop again(dialog, [] {});
  EXPECT_EQ(GetUiHooks().RunModalDialog(dialog), wxID_CANCEL);
  EXPECT_FALSE(again.rescued()) << "a second run of the dialog waited for a window that went";

  dialog->Destroy();
  kova::test::PumpUntil([dialog] { return !wxTopLevelWindows.Find(dialog); });
}

TEST_F(DialogDestroyedFromOutsideScreen, UnderAnotherDialogItEndsOnceTheOneAboveHasEnded) {
  wxDialog* outer = MakeDialog("Preferences");
  wxDialog* inner = MakeDialog("Question", outer);
  int innerEnded = 0;
  bool outerModalWhileInnerRan = false;
  bool innerModalAfterTheDestroy = false;
  std::unique_ptr<InsideTheLoop> innerHands;
  InsideTheLoop outerHands(outer, [&] {
    // The question opens above; the window under it goes while it shows.
    innerHands = std::make_unique<InsideTheLoop>(inner, [&] {
      DestroyFromAnotherClient(ServerWindowOf(outer));
      kova::test::PumpUntil([&] { return DestroyedFromOutside(outer); }, kRescueMs);
      // Turns of the loop above, in which the one below must not be told to end.
      kova::test::Pump(300);
      outerModalWhileInnerRan = outer->IsModal();
      innerModalAfterTheDestroy = inner->IsModal();
      inner->EndModal(wxID_OK);
    });
    innerEnded = GetUiHooks().RunModalDialog(inner);
  });
  EXPECT_EQ(GetUiHooks().RunModalDialog(outer), wxID_CANCEL);
  EXPECT_FALSE(outerHands.rescued()) << "the loop under the question ran on for good";
  EXPECT_EQ(innerEnded, wxID_OK) << "the question above ends as its user ends it";
  EXPECT_TRUE(innerModalAfterTheDestroy);
  EXPECT_TRUE(outerModalWhileInnerRan) << "ended while a loop above it ran";
  EXPECT_TRUE(DestroyedFromOutside(outer));
  EXPECT_FALSE(DestroyedFromOutside(inner));

  inner->Destroy();
  outer->Destroy();
  kova::test::PumpUntil([outer] { return !wxTopLevelWindows.Find(outer); });
}

}  // namespace
