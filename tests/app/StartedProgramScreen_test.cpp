// The started program: the application started as `main` starts it (default skin, its own
// seams, no doubles), driven through what a user does: presses, double clicks and keys on
// the placed controls, the settings dialog's controls, real audio files. Only the modal
// questions are answered by scripted hooks, so nothing blocks.
#include <gtest/gtest.h>
#include <wx/checkbox.h>
#include <wx/tooltip.h>

#include <filesystem>
#include <string>
#include <vector>

#include "app/MainFunctions.h"
#include "app/Tarnvale_wdr.h"
#include "common/QZActions.h"
#include "dsp/QZPreviewPlayer.h"
#include "fixtures/ScriptedUiHooks.h"
#include "fixtures/ServerInput.h"
#include "fixtures/Signals.h"
#include "fixtures/SkinnedWindows.h"
#include "fixtures/StartedProgramFixture.h"
#include "fixtures/TempDir.h"
#include "gui/QZAbstractList.h"
#include "gui/QZBrowsingSystem.h"
#include "gui/QZButton.h"
#include "gui/QZDropDownList.h"
#include "gui/QZEditText.h"
#include "gui/QZGuiCore.h"
#include "gui/QZPreferences.h"
#include "gui/QZPreferencesDialog.h"
#include "gui/QZSlider.h"
#include "opengl_directx/QZVideoEffectNames.h"
#include "platform/UiHooks.h"

namespace {


constexpr int kGlobal = -1;
constexpr int kCharacterCtrlF = 6;

wxString W(const std::string& s) { return wxString::FromUTF8(s.c_str()); }

using kova::test::Control;

CQZPlaylist* MainView() { return dynamic_cast<CQZPlaylist*>(QZBaseWindow::Controls[kQZControlPlaylist]); }
CQZBrowser* Browser() { return dynamic_cast<CQZBrowser*>(QZBaseWindow::Controls[kQZControlBrowser]); }

// A left press and release at (x, y) of a control, as the mouse gives them.
void Click(QZCustomControl* control, int x, int y) {
  control->EmulateAction(kQZInputPress, 0, x, y, 1, -1, 0, -1, -1, -1, L' ', control->GetDeck());
  control->EmulateAction(kQZInputRelease, 0, x, y, 1, -1, 0, -1, -1, -1, L' ', control->GetDeck());
}

class StartedProgramScreen : public kova::test::StartedProgramFixture {
 protected:
  void Start() { ASSERT_TRUE(StartTheProgram()); }
  void Stop() { CloseTheProgram(); }

  // The user opens the settings with the skin's settings button and ticks a box there.
  void TickInSettings(int id, bool on) {
    hooks_.QueueDialogAction([id, on](wxDialog* dialog) {
      auto* check = dynamic_cast<wxCheckBox*>(dialog->FindWindow(id));
      EXPECT_NE(check, nullptr) << id;
      if (!check) return wxID_CANCEL;
      check->SetValue(on);
      wxCommandEvent event(wxEVT_CHECKBOX, id);
      event.SetEventObject(check);
      event.SetInt(on ? 1 : 0);
      check->GetEventHandler()->ProcessEvent(event);
      return wxID_OK;
    });
    auto* settings = Control<QZCustomControl>("cfg", kGlobal);
    ASSERT_NE(settings, nullptr);
    Click(settings, 3, 3);
  }

  kova::test::TempDir dir_;
};

// ---- The track list -------------------------------------------------------------------------

TEST_F(StartedProgramScreen, ADoubleClickOnATrackLinePreviewsItsFile) {
  Start();
  CQZPlaylist* view = MainView();
  ASSERT_NE(view, nullptr);
  ASSERT_NE(view->GetCurrentList(), nullptr);
  const std::string first = dir_.file("first.wav");
  const std::string second = dir_.file("second.wav");
  ASSERT_TRUE(kova::test::WriteWav(first, kova::test::MakeSine(440.0, 5.0, 0.3)));
  ASSERT_TRUE(kova::test::WriteWav(second, kova::test::MakeSine(550.0, 5.0, 0.3)));
  view->GetCurrentList()->AddFile(W(first), 0);
  view->GetCurrentList()->AddFile(W(second), 0);
  ASSERT_EQ(view->GetCurrentList()->GetCount(), 2);
  ASSERT_NE(PreviewPlayer, nullptr);
  ASSERT_EQ(PreviewPlayer->GetPlaying(), 0);

  // The second line, clicked once and then double-clicked, as the mouse gives it (a press
  // captures the mouse, which needs the list on the screen).
  ASSERT_TRUE(kova::test::PumpUntil([view] { return view->IsShownOnScreen(); }));
  kova::test::WaitForTheNextFrame(view);
  const int x = 30;
  const int y = view->GetRowsTop() + view->GetRowHeight() + view->GetRowHeight() / 2;
  Click(view, x, y);
  ASSERT_EQ(view->GetCurrentList()->GetMainCursor(), 1);
  view->EmulateAction(kQZInputDoubleClick, 0, x, y, 1, -1, 0, -1, -1, -1, L' ', view->GetDeck());

  EXPECT_EQ(PreviewPlayer->fileName, W(second));
  EXPECT_EQ(PreviewPlayer->GetPlaying(), 1);
  auto* previewButton = Control<CQZButton>("ss_preview", kGlobal);
  ASSERT_NE(previewButton, nullptr);
  EXPECT_EQ(previewButton->GetSwitched(), 1) << "the preview button lights";
}

TEST_F(StartedProgramScreen, TheFindKeysOnTheTrackListGiveTheSearchFieldTheFocus) {
  Start();
  CQZPlaylist* view = MainView();
  auto* field = Control<CQZEditText>("et_search", kGlobal);
  ASSERT_NE(view, nullptr);
  ASSERT_NE(field, nullptr);
  const auto fieldHasFocus = [field] {
    wxWindow* focus = wxWindow::FindFocus();
    return focus && (focus == field || field->IsDescendant(focus));
  };
  const struct {
    const char* name;
    int key;
    int modifiers;
    wchar_t character;
  } keys[] = {{"control-F", kCharacterCtrlF, 0, L'\x06'},
              {"space", ' ', 0, L' '},
              {"command F", 'F', 16, L'F'},
              {"command f", 'f', 16, L'f'}};
  for (const auto& k : keys) {
    SCOPED_TRACE(k.name);
    view->SetFocus();
    if (!kova::test::PumpUntil([&] { return wxWindow::FindFocus() == view; })) {
      GTEST_SKIP() << "the display gives no keyboard focus";
    }
    view->EmulateAction(kQZInputCharacter, 0, 0, 0, 0, k.key, k.modifiers, -1, -1, -1, k.character,
                        view->GetDeck());
    EXPECT_TRUE(kova::test::PumpUntil(fieldHasFocus));
  }
  // Any other key leaves the focus on the list.
  view->SetFocus();
  ASSERT_TRUE(kova::test::PumpUntil([&] { return wxWindow::FindFocus() == view; }));
  view->EmulateAction(kQZInputCharacter, 0, 0, 0, 0, 'x', 0, -1, -1, -1, L'x', view->GetDeck());
  // A focus change the key asked for would have come back from the server by now.
  kova::test::TakeServerInput();
  EXPECT_FALSE(fieldHasFocus());
}

// ---- The video drop-downs -------------------------------------------------------------------

TEST_F(StartedProgramScreen, TheVideoDropDownsOfferTheVideoEffectsAndTransitions) {
  Start();
  std::vector<wxString> effects, transitions;
  char buffer[64];
  for (int i = 0; i < getVideoEffectsTotal(); ++i) effects.push_back(getVideoEffectName(i, buffer));
  for (int i = 0; i < getVideoTransitionsTotal(); ++i)
    transitions.push_back(getVideoTransitionName(i, buffer));
  ASSERT_GT(effects.size(), 1u);
  ASSERT_GT(transitions.size(), 1u);

  const struct {
    const char* action;
    int deck;
    const std::vector<wxString>& names;
  } lists[] = {{"dropdown_video_fx", 0, effects},
               {"dropdown_video_fx", 1, effects},
               {"dropdown_video_transition", kGlobal, transitions}};
  for (const auto& l : lists) {
    SCOPED_TRACE(std::string(l.action) + " " + std::to_string(l.deck));
    auto* list = Control<CQZDropDownList>(l.action, l.deck);
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->GetEntryCount(), static_cast<int>(l.names.size()));
    EXPECT_EQ(list->GetSelected(), 0);
    // The user opens the list and picks the second entry.
    const size_t before = hooks_.PopupMenuCalls().size();
    hooks_.QueueMenuChoice(CQZDropDownList::kFirstMenuId + 1);
    Click(list, 3, 3);
    ASSERT_EQ(hooks_.PopupMenuCalls().size(), before + 1);
    EXPECT_EQ(hooks_.PopupMenuCalls().back().labels, l.names);
    EXPECT_EQ(list->GetSelected(), 1);
    EXPECT_EQ(list->GetCaption(), l.names[1]);
  }
}

// ---- Settings that reach the library and the controls ---------------------------------------

TEST_F(StartedProgramScreen, LibrarySettingsReachTheBrowserAndTheListAtStartAndWhenChanged) {
  kova::test::WriteStoredSettings(
      env_, {{"SearchAllLists", 0}, {"RememberHistory", 0}, {"UserInterfaceFontAdjust", 4}});
  Start();
  ASSERT_NE(Browser(), nullptr);
  ASSERT_NE(MainView(), nullptr);
  EXPECT_EQ(Browser()->searchAll, 0);
  EXPECT_EQ(Browser()->keepHistory, 0);
  EXPECT_EQ(MainView()->fontAdjust, 4);

  TickInSettings(ID_CFG_SEARCH_ALL_LISTS, true);
  EXPECT_EQ(Browser()->searchAll, 1);
  TickInSettings(ID_CFG_REMEMBER_HISTORY, true);
  EXPECT_EQ(Browser()->keepHistory, 1);
  TickInSettings(ID_CFG_SEARCH_ALL_LISTS, false);
  EXPECT_EQ(Browser()->searchAll, 0);

  // The font adjustment survives the restart.
  Stop();
  EXPECT_EQ(kova::test::StoredSetting(env_, "UserInterfaceFontAdjust"), 4);
  Start();
  EXPECT_EQ(MainView()->fontAdjust, 4);
  EXPECT_EQ(Browser()->searchAll, 0);
  EXPECT_EQ(Browser()->keepHistory, 1);
}

TEST_F(StartedProgramScreen, TurningHintsOffClearsEveryControlsHintAndOnPutsThemBack) {
  Start();
  // Controls with a hint from the language file, of several kinds.
  const struct {
    const char* action;
    int deck;
  } controls[] = {{"deck_play_pause", 0}, {"deck_play_pause", 1}, {"deck_volume", 0},
                  {"crossfader", kGlobal}, {"cfg", kGlobal}};
  std::vector<wxString> hints;
  for (const auto& c : controls) {
    auto* control = Control<QZCustomControl>(c.action, c.deck);
    ASSERT_NE(control, nullptr) << c.action;
    hints.push_back(control->GetToolTipText());
    EXPECT_FALSE(hints.back().empty()) << c.action;
  }
  TickInSettings(ID_CFG_SHOW_HINTS, false);
  for (const auto& c : controls) {
    EXPECT_TRUE(Control<QZCustomControl>(c.action, c.deck)->GetToolTipText().empty()) << c.action;
  }
  TickInSettings(ID_CFG_SHOW_HINTS, true);
  for (size_t i = 0; i < std::size(controls); ++i) {
    EXPECT_EQ(Control<QZCustomControl>(controls[i].action, controls[i].deck)->GetToolTipText(),
              hints[i])
        << controls[i].action;
  }
  // Off survives the restart: the next start shows no hints.
  TickInSettings(ID_CFG_SHOW_HINTS, false);
  Stop();
  Start();
  for (const auto& c : controls) {
    EXPECT_TRUE(Control<QZCustomControl>(c.action, c.deck)->GetToolTipText().empty()) << c.action;
  }
}

}  // namespace
