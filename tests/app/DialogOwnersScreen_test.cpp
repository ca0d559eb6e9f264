// Whose child a real dialog is: every message, question and chooser the program shows stands
// over the main window (or over the modal dialog open above it), whatever other window of the
// program has the focus, so it cannot fall behind the full-screen main window.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <wx/dialog.h>
#include <wx/display.h>
#include <wx/filedlg.h>
#include <wx/frame.h>
#include <wx/modalhook.h>
#include <wx/timer.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "app/MainFunctions.h"
#include "common/QZActions.h"
#include "fixtures/ScriptedUiHooks.h"
#include "fixtures/SkinnedWindows.h"
#include "fixtures/StartedProgramFixture.h"
#include "gui/QZGuiCore.h"
#include "platform/UiHooks.h"

namespace {

using kova::platform::GetUiHooks;

constexpr int kGtkResponseCancel = -6;

// The window the toolkit keeps a dialog above (its transient parent).
void* KeptAbove(wxWindow* dialog) {
  using TransientFor = void* (*)(void*);
  static const auto transientFor =
      reinterpret_cast<TransientFor>(dlsym(RTLD_DEFAULT, "gtk_window_get_transient_for"));
  return transientFor && dialog->GetHandle() ? transientFor(dialog->GetHandle()) : nullptr;
}

// What was seen of the innermost dialog while it showed.
struct Seen {
  wxWindow* parent = nullptr;
  void* keptAbove = nullptr;
  bool shown = false;
};

// Watches the modal dialogs that run and, a moment after one has come up, notes its owner
// and cancels it as the user would.
class DialogWatch : public wxModalDialogHook {
 public:
  DialogWatch() { Register(); }
  ~DialogWatch() override { Unregister(); }

  // Runs show, which brings up one modal dialog, and answers what was seen of it.
  Seen Watch(const std::function<void()>& show) {
    Seen seen;
    wxTimer look;
    look.Bind(wxEVT_TIMER, [&](wxTimerEvent&) {
      if (open_.empty()) return;
      wxDialog* dialog = open_.back();
      seen = Seen{dialog->GetParent(), KeptAbove(dialog), true};
      Cancel(dialog);
    });
    look.Start(300);
    show();
    look.Stop();
    return seen;
  }

 protected:
  int Enter(wxDialog* dialog) override {
    open_.push_back(dialog);
    return wxID_NONE;
  }
  void Exit(wxDialog* dialog) override {
    open_.erase(std::remove(open_.begin(), open_.end(), dialog), open_.end());
  }

 private:
  // The toolkit's own message boxes run GTK's dialog loop, which only GTK's answer ends.
  static void Cancel(wxDialog* dialog) {
    using Respond = void (*)(void*, int);
    static const auto respond =
        reinterpret_cast<Respond>(dlsym(RTLD_DEFAULT, "gtk_dialog_response"));
    if (dialog->IsModal()) {
      dialog->EndModal(wxID_CANCEL);
    } else if (respond && dialog->GetHandle()) {
      respond(dialog->GetHandle(), kGtkResponseCancel);
    }
  }

  std::vector<wxDialog*> open_;
};

class DialogOwnersScreen : public kova::test::StartedProgramFixture {
 protected:
  void SetUpTheProgram() override {
    ASSERT_TRUE(StartTheProgram());
    // Another window of the program has the focus, as a plug-in's editor has after its
    // knobs were turned. It stands clear of deck A's controls, which the cases press.
    const wxRect screen = wxDisplay(0u).GetGeometry();
    editor_ = new wxFrame(MainFrame, wxID_ANY, "editor",
                          wxPoint(screen.GetRight() - 400, screen.y + 100), wxSize(300, 200));
    editor_->Show();
    editor_->Raise();
    editor_->SetFocus();
    wxFrame* editor = editor_;
    ASSERT_TRUE(kova::test::PumpUntil([editor] {
      return editor->IsShownOnScreen() && wxGetTopLevelParent(wxWindow::FindFocus()) == editor;
    }, 60000)) << "the other window has the focus";
  }
  void TearDown() override {
    if (editor_) editor_->Destroy();
    StartedProgramFixtureWith::TearDown();
  }

  // The real dialogs of the toolkit while show runs: the script steps aside.
  Seen RealDialog(const std::function<void()>& show) {
    kova::platform::UiHooks* script = kova::platform::SetUiHooks(nullptr);
    const Seen seen = watch_.Watch(show);
    kova::platform::SetUiHooks(script);
    return seen;
  }

  DialogWatch watch_;
  wxFrame* editor_ = nullptr;
};

TEST_F(DialogOwnersScreen, TheKeyShiftWarningStandsOverTheMainWindow) {
  auto* keyUp = GetActionControl(GetActionIndex("deck_key_up"), 0);
  ASSERT_NE(keyUp, nullptr);
  cfg_use_hq_timepitch__warning_displayed = 0;
  const Seen seen = RealDialog([&] {
    kova::test::RealClick(keyUp, keyUp->GetClientSize().x / 2, keyUp->GetClientSize().y / 2);
  });
  ASSERT_TRUE(seen.shown) << "the warning showed";
  EXPECT_EQ(seen.parent, MainFrame);
  EXPECT_EQ(seen.keptAbove, MainFrame->GetHandle());
}

TEST_F(DialogOwnersScreen, EveryDialogOfTheSeamWithoutAnOwnerStandsOverTheMainWindow) {
  using kova::platform::UiButtonLabels;
  struct Case {
    const char* name;
    std::function<void()> show;
  };
  std::vector<wxString> paths;
  wxString text;
  const Case cases[] = {
      {"message box", [] { GetUiHooks().ShowMessageBox("m", "c", wxOK, nullptr); }},
      {"labelled box",
       [] { GetUiHooks().ShowLabelledMessageBox("m", "c", wxYES_NO, nullptr, UiButtonLabels()); }},
      {"text entry",
       [&] {
         GetUiHooks().GetTextFromUser("m", "c", "", nullptr, -1, -1, true, UiButtonLabels(), text);
       }},
      {"file chooser",
       [&] {
         GetUiHooks().ChooseFiles(nullptr, "t", "", "*.*", wxFD_OPEN, UiButtonLabels(), paths);
       }},
      {"folder chooser",
       [&] { GetUiHooks().ChooseFolder(nullptr, "t", "", UiButtonLabels(), text); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Seen seen = RealDialog(c.show);
    ASSERT_TRUE(seen.shown);
    EXPECT_EQ(seen.parent, MainFrame);
    EXPECT_EQ(seen.keptAbove, MainFrame->GetHandle());
  }
}

TEST_F(DialogOwnersScreen, AMessageWhileAModalDialogShowsStandsOverThatDialog) {
  auto* dialog = new wxDialog(MainFrame, wxID_ANY, "settings");
  Seen seen;
  wxTimer message;
  message.Bind(wxEVT_TIMER, [&](wxTimerEvent&) {
    seen = RealDialog([] { GetUiHooks().ShowMessageBox("m", "c", wxOK, nullptr); });
    dialog->EndModal(wxID_CANCEL);
  });
  message.StartOnce(200);
  dialog->ShowModal();
  const void* handle = dialog->GetHandle();
  dialog->Destroy();
  ASSERT_TRUE(seen.shown);
  EXPECT_EQ(seen.parent, dialog);
  EXPECT_EQ(seen.keptAbove, handle);
}

}  // namespace
