// A learned key is the DJ's text wherever text is typed: with "k" taught to deck A's play, the
// letters typed through the display server into the tag editor's Title and into the New list
// dialog all land in the text, and deck A goes on as it was. In the main window the key still
// plays and pauses the deck.
#include <gtest/gtest.h>
#include <wx/dialog.h>
#include <wx/textctrl.h>
#include <wx/timer.h>
#include <wx/uiaction.h>

#include <functional>
#include <string>

#include "app/MainFunctions.h"
#include "app/Tarnvale_wdr.h"
#include "common/QZActions.h"
#include "fixtures/ScriptedUiHooks.h"
#include "fixtures/SkinnedWindows.h"
#include "fixtures/StartedProgramFixture.h"
#include "fixtures/TaggedFiles.h"
#include "fixtures/TempDir.h"
#include "gui/QZAbstractList.h"
#include "gui/QZBrowsingSystem.h"
#include "gui/QZGuiCore.h"
#include "platform/UiHooks.h"
#include "tags/QZTags.h"

namespace {

using kova::platform::UiButtonLabels;
using kova::platform::UiHooks;

// Bounds a hang, never a measure of speed.
constexpr int kPatienceMs = 30000;

wxString W(const std::string& s) {
  return wxString::FromUTF8(s.c_str());
}

// Once real() is set, the program's dialogs and text entries are the toolkit's own; every
// other question (and the start's add-songs dialog) is answered by the script.
class RealDialogHooks : public kova::test::ScriptedUiHooks {
 public:
  void real() { real_ = true; }

  int RunModalDialog(wxDialog* dialog) override {
    return real_ ? UiHooks::RunModalDialog(dialog) : ScriptedUiHooks::RunModalDialog(dialog);
  }
  bool GetTextFromUser(const wxString& message, const wxString& caption,
                       const wxString& defaultValue, wxWindow* parent, int x, int y, bool centre,
                       const UiButtonLabels& labels, wxString& entered) override {
    if (!real_) {
      return ScriptedUiHooks::GetTextFromUser(message, caption, defaultValue, parent, x, y, centre,
                                              labels, entered);
    }
    return ToolkitTextFromUser(message, caption, defaultValue, parent, x, y, centre, labels,
                               entered);
  }

 private:
  bool real_ = false;
};

// The modal dialog of the program's that shows now, or null.
wxDialog* ShownModalDialog() {
  for (wxWindow* window : wxTopLevelWindows) {
    auto* dialog = dynamic_cast<wxDialog*>(window);
    if (dialog && dialog->IsModal() && dialog->IsShownOnScreen()) return dialog;
  }
  return nullptr;
}

wxPoint Centre(wxWindow* window) {
  const wxRect rect = window->GetScreenRect();
  return wxPoint(rect.x + rect.width / 2, rect.y + rect.height / 2);
}

void ClickAt(wxWindow* window) {
  wxUIActionSimulator pointer;
  pointer.MouseMove(Centre(window));
  pointer.MouseClick();
}

// Types into a field of the next modal dialog as a user does, from inside the dialog's own
// loop: a click into the field, all its text selected and typed over, and once the last
// letters have arrived (the keys come in order), a click on the dialog's OK button. A dialog
// still open long after is cancelled, so the test goes on and fails on what it finds.
class TypingIntoDialog {
 public:
  TypingIntoDialog(std::function<wxTextCtrl*(wxDialog*)> field, std::string text,
                   std::string lastLetters)
      : field_(std::move(field)), text_(std::move(text)), last_(std::move(lastLetters)) {
    step_.Bind(wxEVT_TIMER, [this](wxTimerEvent&) { Step(); });
    step_.Start(50);
    giveUp_.Bind(wxEVT_TIMER, [](wxTimerEvent&) {
      if (wxDialog* dialog = ShownModalDialog()) dialog->EndModal(wxID_CANCEL);
    });
    giveUp_.StartOnce(kPatienceMs);
  }

  // What the field held when OK was clicked.
  const wxString& typed() const { return typed_; }

 private:
  void Step() {
    wxDialog* dialog = ShownModalDialog();
    wxTextCtrl* field = dialog ? field_(dialog) : nullptr;
    if (!field) return;
    wxUIActionSimulator keys;
    switch (stage_) {
      case 0:
        // The dialog has come up on the screen where the field is.
        if (wxFindWindowAtPoint(Centre(field)) != field) return;
        ClickAt(field);
        stage_ = 1;
        clicks_ = 0;
        break;
      case 1:
        // A click that came before the server showed the dialog is made again.
        if (wxWindow::FindFocus() != field) {
          // Without a window manager nothing brings the dialog to the front for the click:
          // the test does, as a window manager would.
          if (++clicks_ % 20 == 0) {
            dialog->Raise();
            field->SetFocus();
          }
          return;
        }
        keys.Char('a', wxMOD_CONTROL);
        keys.Text(text_.c_str());
        stage_ = 2;
        break;
      case 2:
        if (!field->GetValue().EndsWith(W(last_))) return;
        typed_ = field->GetValue();
        if (wxWindow* ok = dialog->FindWindow(wxID_OK)) ClickAt(ok);
        step_.Stop();
        stage_ = 3;
        break;
      default:
        break;
    }
  }

  std::function<wxTextCtrl*(wxDialog*)> field_;
  std::string text_;
  std::string last_;
  wxTimer step_, giveUp_;
  int stage_ = 0;
  int clicks_ = 0;
  wxString typed_;
};

using kova::test::Control;
using kova::test::DeckAPlays;

class TypingBesideShortcutsScreen : public kova::test::StartedProgramFixtureWith<RealDialogHooks> {
 protected:
  void SetUpTheProgram() override {
    kova::test::StoreKeyKAsDeckAPlay(env_);
    ASSERT_TRUE(StartTheProgram());
    kova::test::WaitUntilTheMainWindowStaysPut();
    ASSERT_TRUE(RunASoundCard());

    // Deck A plays a song; the learned key pressed over the main window pauses and plays it.
    ASSERT_NO_FATAL_FAILURE(kova::test::DropAToneOnDeckAAndPlay(dir_.path(), 30.0));
    kova::test::RealChar('k');
    ASSERT_TRUE(kova::test::PumpUntil([] { return !DeckAPlays(); }, kPatienceMs))
        << "the learned key pauses the deck over the main window";
    kova::test::RealChar('k');
    ASSERT_TRUE(kova::test::PumpUntil(DeckAPlays, kPatienceMs));
  }

  static void ClickButton(const char* action) {
    auto* button = Control<QZCustomControl>(action, -1);
    ASSERT_NE(button, nullptr) << action;
    kova::test::RealClickInTheMiddle(button);
  }

  kova::test::TempDir dir_;
};

TEST_F(TypingBesideShortcutsScreen, TheTagEditorsTitleTakesTheLearnedKeyAsALetter) {
  const std::string path = dir_.file("untitled.mp3");
  ASSERT_TRUE(kova::test::MakeUntaggedAudio(path));
  auto* view = dynamic_cast<CQZPlaylist*>(QZBaseWindow::Controls[kQZControlPlaylist]);
  ASSERT_NE(view, nullptr);
  ASSERT_NE(view->GetCurrentList(), nullptr);
  view->GetCurrentList()->AddFile(W(path), 0);
  view->GetCurrentList()->SetMainCursor(view->GetCurrentList()->GetCount() - 1);

  TypingIntoDialog typing(
      [](wxDialog* dialog) { return dynamic_cast<wxTextCtrl*>(dialog->FindWindow(ID_TAG_TITLE)); },
      "Pink Noise", "Noise");
  hooks_.real();
  ClickButton("list_tag_edit");
  ASSERT_TRUE(kova::test::PumpUntil([] { return ShownModalDialog() == nullptr; }, kPatienceMs));

  EXPECT_EQ(typing.typed(), "Pink Noise") << "what the Title field showed";
  QZTag tag;
  wxString title;
  tag.Open(W(path), 1, 0);
  tag.GetField(kColumnTitle, title);
  tag.Close();
  EXPECT_EQ(title, "Pink Noise") << "the file's tag";
  EXPECT_TRUE(DeckAPlays()) << "deck A plays on";
}

TEST_F(TypingBesideShortcutsScreen, TheNewListNameTakesTheLearnedKeyAsALetter) {
  TypingIntoDialog typing(
      [](wxDialog* dialog) {
        for (wxWindow* child : dialog->GetChildren()) {
          if (auto* text = dynamic_cast<wxTextCtrl*>(child)) return text;
        }
        return static_cast<wxTextCtrl*>(nullptr);
      },
      "kick set", " set");
  hooks_.real();
  ClickButton("list_new");
  ASSERT_TRUE(kova::test::PumpUntil([] { return ShownModalDialog() == nullptr; }, kPatienceMs));

  EXPECT_EQ(typing.typed(), "kick set") << "what the name field showed";
  auto* browser = dynamic_cast<CQZBrowser*>(QZBaseWindow::Controls[kQZControlBrowser]);
  ASSERT_NE(browser, nullptr);
  bool named = false;
  std::string names;
  for (const TBrowserList& slot : browser->lists) {
    if (!slot.list) continue;
    names += " \"" + slot.list->name.utf8_string() + "\"";
    named = named || slot.list->name == "kick set";
  }
  EXPECT_TRUE(named) << "the lists:" << names;
  EXPECT_TRUE(DeckAPlays()) << "deck A plays on";
}

}  // namespace
