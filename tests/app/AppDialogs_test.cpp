// The application's own dialogs run in real modal loops (through the modal seam): how the
// event-catching dialog ends, what each button of the add dialog does before it closes, the
// plug-in menu and the popup-menu commands, and the dialog handlers without a main window.
#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/dcclient.h>
#include <wx/filedlg.h>
#include <wx/menu.h>
#include <wx/sizer.h>
#include <wx/slider.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/uiaction.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/MainFunctions.h"
#include "app/MainFunctionsDialogs.h"
#include "app/QZHandlers.h"
#include "app/Tarnvale_wdr.h"
#include "common/QZLanguages.h"
#include "common/QZPointerList.h"
#include "dsp/CEffect.h"
#include "dsp/QZMixerChannel.h"
#include "fixtures/HostedEffectRig.h"
#include "fixtures/PlaylistViews.h"
#include "fixtures/RecordingAppServices.h"
#include "fixtures/ScriptedUiHooks.h"
#include "fixtures/Signals.h"
#include "fixtures/SkinnedWindows.h"
#include "fixtures/TempDir.h"
#include "fixtures/WxToolkit.h"
#include "gui/QZAppServices.h"
#include "gui/QZBrowsingSystem.h"
#include "gui/QZGuiCore.h"
#include "gui/QZiTunes.h"
#include "platform/UiHooks.h"

namespace {

using kova::test::ScriptedUiHooks;
using kova::test::ShownSkinnedFrame;

// What a dialog answers when the test's step left it open: the test fails instead of
// waiting for a user.
constexpr int kStillOpen = -7;

// Decodes the bytes as UTF-8 whatever the locale, so paths and texts kept as std::string turn into
// the same wxString on every machine.
wxString W(const std::string& s) { return wxString::FromUTF8(s.c_str()); }

// Queues a real modal run: once the dialog's loop runs, step acts on it; a dialog still
// open after the step is ended with kStillOpen. The id that ended the loop goes to ended.
void QueueModalStep(ScriptedUiHooks& hooks, std::function<void(wxDialog*)> step,
                    std::vector<int>* ended = nullptr) {
  // The action runs later than this call, so step is copied into it. ended is kept as a bare
  // pointer, so the caller's vector must outlive the modal run.
  hooks.QueueDialogAction([step, ended](wxDialog* dialog) {
    // ShowModal blocks, so the step has to be queued before it. The dialog's own loop then picks
    // the step up as a pending event, when the dialog is already modal.
    dialog->CallAfter([dialog, step] {
      step(dialog);
      // A step that closed the dialog has already ended the loop, and EndModal may only be called
      // on a dialog that is still modal.
      if (dialog->IsModal()) dialog->EndModal(kStillOpen);
    });
    const int id = dialog->ShowModal();
    if (ended) ended->push_back(id);
    return id;
  });
}

// Delivers the click synchronously, without pointer or focus: the handlers have run when this
// returns. A missing button fails the test but leaves only this helper, so the caller's next lines
// still run.
void ClickButton(wxWindow* dialog, int id) {
  wxWindow* button = dialog->FindWindow(id);
  ASSERT_NE(button, nullptr) << id;
  wxCommandEvent click(wxEVT_BUTTON, id);
  click.SetEventObject(button);
  // Command events travel from a control up to its parents, so a handler on the button or on the
  // dialog gets the click.
  button->GetEventHandler()->ProcessEvent(click);
}

// Sends the key as the char hook event, which a top-level window sees before any focused control
// does. It goes to the dialog itself, so no control needs the focus.
void PressEscape(wxWindow* dialog) {
  wxKeyEvent key(wxEVT_CHAR_HOOK);
  key.m_keyCode = WXK_ESCAPE;
  key.SetEventObject(dialog);
  dialog->GetEventHandler()->ProcessEvent(key);
}

class DialogsTest : public testing::Test {
 protected:
  void SetUp() override {
    KOVA_REQUIRE_DISPLAY();
    // Dialogs and expectations both take their texts from the loaded language, so it has to be in
    // place before a test builds anything.
    ASSERT_EQ(LoadLanguage(W(KOVA_SOURCE_DIR "/resources/languages/english.xml")), 1);
  }

  ScriptedUiHooks hooks_;
};

// ---- The event-catching dialog ----------------------------------------------------------------

// A dialog as the tag editor fills one: a text field, a slider, a check box and the buttons.
CCatchEventsDialog* MakeCatchDialog(bool withCancel) {
  // The dialog has no parent and lives on the heap; each test that makes one has to end it with
  // Destroy or, when it is not modal, with Close.
  auto* dialog = new CCatchEventsDialog(nullptr, wxID_ANY, "Tags");
  auto* sizer = new wxBoxSizer(wxVERTICAL);
  sizer->Add(new wxTextCtrl(dialog, 200, "old"));
  sizer->Add(new wxSlider(dialog, 201, 10, 0, 100));
  sizer->Add(new wxCheckBox(dialog, 202, "Mark"));
  sizer->Add(new wxButton(dialog, wxID_OK, "OK"));
  if (withCancel) sizer->Add(new wxButton(dialog, wxID_CANCEL, "Cancel"));
  dialog->SetSizerAndFit(sizer);
  dialog->Move(3000, 2000);
  return dialog;
}

TEST_F(DialogsTest, TheEventCatchingDialogEndsWithTheIdOfHowItWasLeft) {
  struct Row {
    const char* how;
    bool withCancel;
    std::function<void(wxDialog*)> step;
    int ended;
  } rows[] = {
      {"close box", true, [](wxDialog* d) { d->Close(); }, wxID_CANCEL},
      {"close box, no Cancel button", false, [](wxDialog* d) { d->Close(); }, wxID_CANCEL},
      {"Escape", true, PressEscape, wxID_CANCEL},
      {"Escape, no Cancel button", false,
       [](wxDialog* d) {
         // Without a Cancel button Escape must leave the dialog running. The step then ends it
         // with wxID_ABORT, an id that Escape would not give, so the row passes only if the dialog
         // was still modal after the key.
         PressEscape(d);
         if (d->IsModal()) d->EndModal(wxID_ABORT);
       },
       wxID_ABORT},
      {"Cancel", true, [](wxDialog* d) { ClickButton(d, wxID_CANCEL); }, wxID_CANCEL},
      {"OK", true, [](wxDialog* d) { ClickButton(d, wxID_OK); }, wxID_OK},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.how);
    CCatchEventsDialog* dialog = MakeCatchDialog(row.withCancel);
    QueueModalStep(hooks_, row.step);
    // A step that fails to end the dialog yields kStillOpen here, which no row expects.
    EXPECT_EQ(kova::platform::GetUiHooks().RunModalDialog(dialog), row.ended);
    dialog->Destroy();
  }
  // Pins the toolkit's numbers behind the two ids, since a dialog result may also be written as a
  // plain number, as in an action that returns 5101 for Cancel.
  EXPECT_EQ(wxID_CANCEL, 5101);
  EXPECT_EQ(wxID_OK, 5100);
}

TEST_F(DialogsTest, ControlsInsideTheEventCatchingDialogChangeOnlyThemselves) {
  CCatchEventsDialog* dialog = MakeCatchDialog(true);
  bool stillRunning = false;
  // Capturing by reference works because RunModalDialog returns only after the step has run, while
  // stillRunning is still in scope.
  QueueModalStep(hooks_, [&](wxDialog* d) {
    static_cast<wxTextCtrl*>(d->FindWindow(200))->SetValue("128.5");  // sends a text event
    auto* slider = static_cast<wxSlider*>(d->FindWindow(201));
    slider->SetValue(70);
    // SetValue on a slider sends no event, so the events of a drag and its end are sent by hand.
    // The same holds for the check box below.
    for (wxEventType type : {wxEVT_SCROLL_THUMBTRACK, wxEVT_SCROLL_CHANGED}) {
      wxScrollEvent scroll(type, 201, 70);
      scroll.SetEventObject(slider);
      slider->GetEventHandler()->ProcessEvent(scroll);
    }
    auto* box = static_cast<wxCheckBox*>(d->FindWindow(202));
    box->SetValue(true);
    wxCommandEvent check(wxEVT_CHECKBOX, 202);
    check.SetEventObject(box);
    check.SetInt(1);
    box->GetEventHandler()->ProcessEvent(check);
    // Read before the OK click: a text, scroll or check event that ended the dialog would show
    // here as false.
    stillRunning = d->IsModal();
    ClickButton(d, wxID_OK);
  });
  EXPECT_EQ(kova::platform::GetUiHooks().RunModalDialog(dialog), wxID_OK);
  EXPECT_TRUE(stillRunning);
  // Ending the modal loop only hides the dialog. Its controls exist until Destroy, so their values
  // can still be read.
  EXPECT_EQ(static_cast<wxTextCtrl*>(dialog->FindWindow(200))->GetValue(), "128.5");
  EXPECT_EQ(static_cast<wxSlider*>(dialog->FindWindow(201))->GetValue(), 70);
  EXPECT_TRUE(static_cast<wxCheckBox*>(dialog->FindWindow(202))->GetValue());
  dialog->Destroy();
}

TEST_F(DialogsTest, ClosingAnEventCatchingDialogThatIsNotModalDestroysIt) {
  CCatchEventsDialog* dialog = MakeCatchDialog(true);
  dialog->Show();
  EXPECT_FALSE(wxTheApp->IsScheduledForDestruction(dialog));
  dialog->Close();
  // Destroying a top-level window only queues it for deletion, so the pointer can still be looked
  // up here. The pump that follows gives the toolkit the idle time to delete it.
  EXPECT_TRUE(wxTheApp->IsScheduledForDestruction(dialog));
  kova::test::Pump(20);
}

// ---- The add dialog ---------------------------------------------------------------------------

TEST_F(DialogsTest, TheAddDialogBuilderPutsTheMessageAboveOneRowOfFourButtons) {
  CEventsAddDialog dialog(nullptr, wxID_ANY, "Add");
  EXPECT_TRUE(dialog.GetWindowStyle() & wxCLOSE_BOX);
  wxSizer* top = AddToListDialogFunc(&dialog, true, true);
  ASSERT_NE(top, nullptr);
  EXPECT_EQ(dialog.GetSizer(), top);
  // Positions and sizes are worked out only by a layout pass; without it the geometry checks below
  // would compare unplaced controls.
  dialog.Layout();
  wxWindow* message = dialog.FindWindow(ID_ADD_MESSAGE);
  ASSERT_NE(message, nullptr);
  EXPECT_EQ(message->GetSize().GetWidth(), 480);
  EXPECT_EQ(message->GetLabel(), "Add files\nThis may take some time");
  // Starts left of any valid position, so a first button at x = 0 passes. Each later button must
  // start beyond the right edge of the one before, which rules out overlap as well as a wrong
  // order.
  int lastRight = -1;
  for (int id : {ID_ADD_FILES, ID_ADD_FOLDER, ID_ADD_ITUNES, ID_ADD_LIST}) {
    SCOPED_TRACE(id);
    auto* button = dynamic_cast<wxButton*>(dialog.FindWindow(id));
    ASSERT_NE(button, nullptr);
    EXPECT_GE(button->GetPosition().y, message->GetRect().GetBottom()) << "below the message";
    EXPECT_GT(button->GetPosition().x, lastRight) << "left to right in this order";
    lastRight = button->GetRect().GetRight();
  }
  EXPECT_EQ(dialog.GetDefaultItem(), dialog.FindWindow(ID_ADD_FOLDER));
}

// One import request as the replaced hook saw it; dialogOpen is sampled during the call, because
// afterwards the dialog is closed in any case.
struct ITunesCall {
  CQZPlaylist* view;
  int ask;
  bool dialogOpen;
};
// Kept outside the fixture because the recording function is a free function with no test object
// to reach. Tests clear it before they count.
std::vector<ITunesCall> g_iTunesCalls;
// Set by the modal step just before it clicks. While it is null, a recorded call counts as made
// with no dialog open.
wxDialog* g_openDialog = nullptr;

void RecordITunesImport(CQZPlaylist* view, int ask) {
  g_iTunesCalls.push_back({view, ask, g_openDialog && g_openDialog->IsModal()});
}

class AddDialogTest : public DialogsTest {
 protected:
  void SetUp() override {
    DialogsTest::SetUp();
    // A skip in the base SetUp returns from that function only, so it has to be asked for again
    // here before any window is made.
    if (IsSkipped()) return;
    frame_ = std::make_unique<ShownSkinnedFrame>();
    view_ = new CQZPlaylist(frame_->window(), kQZControlPlaylist, -1);
    // The add dialog and its import button find the main list through this slot, not through the
    // fixture's pointer.
    QZBaseWindow::Controls[kQZControlPlaylist] = view_;
    kova::test::PlacePlaylist(view_, 10, 10, 300, 200);
    list_ = kova::test::MakeList(0);
    view_->ChangeCurrentList(list_.get(), 0);
    InstallListActions();
    kova::test::InstallAppServicesAround(frame_->window());
    thePlaylistsDir = W(dir_.path() + "/");
    g_iTunesCalls.clear();
    // Puts the recorder in place of the real import, so a click on the iTunes button leaves a
    // record and parses nothing. TearDown puts the real function back.
    iTunesParseXMLHook = RecordITunesImport;
  }
  void TearDown() override {
    iTunesParseXMLHook = iTunesParseXML;
    g_openDialog = nullptr;
    // The view must let go of the list while both exist: the frame goes a few lines below, and
    // list_ only with the fixture. The check covers a skipped SetUp, where no view was made.
    if (view_) view_->ChangeCurrentList(nullptr, 0);
    QZBaseWindow::Controls[kQZControlPlaylist] = nullptr;
    frame_.reset();
    kova::test::InstallRecordingAppServices();
  }

  kova::test::TempDir dir_;
  std::unique_ptr<ShownSkinnedFrame> frame_;
  CQZPlaylist* view_ = nullptr;
  std::unique_ptr<CQZAbstractList> list_;
};

TEST_F(AddDialogTest, EveryButtonRunsItsActionAndThenClosesTheDialog) {
  struct Row {
    int button;
    std::function<void(ScriptedUiHooks&)> check;
  } rows[] = {
      {ID_ADD_FILES,
       [](ScriptedUiHooks& hooks) {
         ASSERT_EQ(hooks.FileChooserCalls().size(), 1u);
         EXPECT_EQ(hooks.FileChooserCalls()[0].title, GetTextByName("txt_addfile_title"));
         EXPECT_TRUE(hooks.FileChooserCalls()[0].style & wxFD_MULTIPLE);
       }},
      {ID_ADD_FOLDER,
       [](ScriptedUiHooks& hooks) {
         ASSERT_EQ(hooks.FileChooserCalls().size(), 1u);
         EXPECT_EQ(hooks.FileChooserCalls()[0].style, -1) << "the folder chooser";
       }},
      {ID_ADD_ITUNES,
       [](ScriptedUiHooks& hooks) {
         EXPECT_TRUE(hooks.FileChooserCalls().empty());
         ASSERT_EQ(g_iTunesCalls.size(), 1u);
         EXPECT_EQ(g_iTunesCalls[0].view,
                   dynamic_cast<CQZPlaylist*>(QZBaseWindow::Controls[kQZControlPlaylist]));
         EXPECT_EQ(g_iTunesCalls[0].ask, 1);
         EXPECT_TRUE(g_iTunesCalls[0].dialogOpen) << "the import runs before the dialog closes";
       }},
      {ID_ADD_LIST,
       [](ScriptedUiHooks& hooks) {
         ASSERT_EQ(hooks.FileChooserCalls().size(), 1u);
         EXPECT_EQ(hooks.FileChooserCalls()[0].title, GetTextByName("txt_load_list_title"));
         EXPECT_EQ(hooks.FileChooserCalls()[0].folder, thePlaylistsDir);
       }},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.button);
    // A fresh set per row hides the fixture's hooks_, so each row's call counts start at zero and
    // a call from one button cannot satisfy the check of the next.
    ScriptedUiHooks hooks;  // the choosers are cancelled: the dialog closes all the same
    g_iTunesCalls.clear();
    std::vector<int> ended;
    QueueModalStep(
        hooks,
        [&](wxDialog* d) {
          // Has to be stored before the click, since the import hook runs inside it and asks this
          // dialog whether it is still modal.
          g_openDialog = d;
          ClickButton(d, row.button);
        },
        &ended);
    FAddDialog(-1, -1, -1);
    ASSERT_EQ(hooks.ModalDialogCalls().size(), 1u);
    // A button that ran its action but left the dialog open would give kStillOpen here instead.
    EXPECT_EQ(ended, std::vector<int>{wxID_CANCEL}) << "closed by the button";
    row.check(hooks);
  }
}

// The message holds the text (wrapped at spaces) and is tall and wide enough for every one
// of its lines, inside the dialog and above the buttons.
void ExpectWholeMessageShown(wxDialog* d, wxString text) {
  auto* message = dynamic_cast<wxStaticText*>(d->FindWindow(ID_ADD_MESSAGE));
  ASSERT_NE(message, nullptr);
  wxString shown = message->GetLabel();
  // Counted before the line breaks are replaced below; n breaks make n + 1 lines.
  const size_t lines = shown.Freq('\n') + 1;
  // Wrapping turns some spaces into line breaks, so breaks become spaces on both sides before
  // comparing. For instance "a b\nc" wrapped to "a\nb\nc" gives "a b c" either way, while a lost
  // or cut word still shows.
  shown.Replace("\n", " ");
  text.Replace("\n", " ");
  EXPECT_EQ(shown, text);
  EXPECT_GE(lines, 3u) << "wrapped to a sensible width";
  wxCoord width = 0;
  wxCoord height = 0;
  wxClientDC dc(message);
  dc.SetFont(message->GetFont());
  // Measures the wrapped label in the control's own font, which gives the room the text really
  // needs; the control's rectangle is then held against it.
  dc.GetMultiLineTextExtent(message->GetLabel(), &width, &height);
  const wxRect rect = message->GetRect();
  EXPECT_GE(rect.width, width);
  EXPECT_GE(rect.height, height) << "every line has room";
  EXPECT_LE(rect.width, 600);
  const wxRect client(d->GetClientSize());
  EXPECT_TRUE(client.Contains(rect)) << "inside the dialog";
  EXPECT_LE(rect.GetBottom(), d->FindWindow(ID_ADD_FILES)->GetPosition().y);
}

TEST_F(AddDialogTest, ItEndsAsCancelWhenClosedAndShowsTheTextsOfTheLanguage) {
  struct Row {
    int tag;
    // Names the text that opens the message: tag 100 selects the first one, while -1 and 0 both
    // select the second. The third text follows in every case.
    const char* opening;
  } rows[] = {{100, "txt_add_dialog_msg1"}, {-1, "txt_add_dialog_msg2"}, {0, "txt_add_dialog_msg2"}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.tag);
    std::vector<int> ended;
    // Queued directly rather than through QueueModalStep, because the texts and the layout are
    // checked on the finished dialog before its loop starts. Only the close is deferred into the
    // loop.
    hooks_.QueueDialogAction([&](wxDialog* d) {
      EXPECT_EQ(d->GetTitle(), GetTextByName("txt_addsongs_title"));
      EXPECT_EQ(d->GetParent(), frame_->window());
      ExpectWholeMessageShown(d, GetTextByName(row.opening) + GetTextByName("txt_add_dialog_msg3"));
      EXPECT_EQ(d->FindWindow(ID_ADD_FILES)->GetLabel(), GetTextByName("txt_add_files"));
      EXPECT_EQ(d->FindWindow(ID_ADD_FOLDER)->GetLabel(), GetTextByName("txt_add_folder"));
      EXPECT_EQ(d->FindWindow(ID_ADD_ITUNES)->GetLabel(), GetTextByName("txt_import_itunes"));
      EXPECT_EQ(d->FindWindow(ID_ADD_LIST)->GetLabel(), GetTextByName("txt_import_list"));
      d->CallAfter([d] {
        d->Close();
        if (d->IsModal()) d->EndModal(kStillOpen);
      });
      ended.push_back(d->ShowModal());
      return ended.back();
    });
    FAddDialog(-1, row.tag, -1);
    EXPECT_EQ(ended, std::vector<int>{wxID_CANCEL});
  }
  // Leaving by the close box must run none of the button actions in any of the three rows.
  EXPECT_TRUE(hooks_.FileChooserCalls().empty());
  EXPECT_TRUE(g_iTunesCalls.empty());
}

TEST_F(AddDialogTest, AddFilesChosenInTheDialogReachTheMainList) {
  const std::string a = dir_.file("a.wav");
  ASSERT_TRUE(kova::test::WriteWav(a, kova::test::MakeSine(440, 0.3)));
  hooks_.QueueFileChoice(true, {W(a)});
  QueueModalStep(hooks_, [](wxDialog* d) { ClickButton(d, ID_ADD_FILES); });
  FAddDialog(-1, -1, -1);
  // The file need not be in the list when the dialog returns. Each try calls the list's timer
  // callback by hand and then looks at the count, so the test waits for the result instead of a
  // fixed time.
  ASSERT_TRUE(kova::test::PumpUntil([&] {
    list_->UpdateTimerCallback();
    return list_->GetCount() == 1;
  }));
}

TEST_F(AddDialogTest, WithoutTheMainViewThereIsNoDialogAndTheImportGetsNoView) {
  QZBaseWindow::Controls[kQZControlPlaylist] = nullptr;
  FAddDialog(-1, 100, -1);
  EXPECT_TRUE(hooks_.ModalDialogCalls().empty());
  // FAddDialog has just refused to open, so the dialog is built by hand to reach its import
  // button. The click still starts the import, with a null view, so an import function has to cope
  // with one.
  auto* dialog = new CEventsAddDialog(frame_->window(), wxID_ANY, "Add");
  AddToListDialogFunc(dialog, true, true);
  ClickButton(dialog, ID_ADD_ITUNES);
  dialog->Destroy();
  ASSERT_EQ(g_iTunesCalls.size(), 1u);
  EXPECT_EQ(g_iTunesCalls[0].view, nullptr);
  EXPECT_EQ(g_iTunesCalls[0].ask, 1);
  QZBaseWindow::Controls[kQZControlPlaylist] = view_;
}

// The add dialog's default button under real keys: Return means "Add folder".
class AddDialogScreen : public AddDialogTest {};

// A real key goes through the dialog's default item, unlike ClickButton, which names its button.
// The chooser style of -1 then tells the folder action from the two that open a file chooser.
TEST_F(AddDialogScreen, ReturnActivatesAddFolder) {
  std::vector<int> ended;
  QueueModalStep(
      hooks_,
      [](wxDialog* d) {
        kova::test::RealMove(d, 5, 5);
        kova::test::RealChar(WXK_RETURN);
      },
      &ended);
  FAddDialog(-1, -1, -1);
  ASSERT_EQ(hooks_.ModalDialogCalls().size(), 1u);
  EXPECT_EQ(ended, std::vector<int>{wxID_CANCEL});
  ASSERT_EQ(hooks_.FileChooserCalls().size(), 1u);
  EXPECT_EQ(hooks_.FileChooserCalls()[0].style, -1) << "the folder chooser ran";
}

// ---- The plug-in menu and the popup-menu commands -----------------------------------------------

class PluginMenuTest : public DialogsTest {
 protected:
  void SetUp() override {
    DialogsTest::SetUp();
    if (IsSkipped()) return;
    ASSERT_TRUE(gain_.ok());
    table_.AddVst(gain_.path(), "Gain");
    // The array order is the channel numbering used throughout: 0 and 1 are the decks, 2 the
    // microphone, 3 the master effects. HostedCounts reports in the same order as add_fx_to_deck
    // counts.
    for (auto*& channel : channels_) channel = new CQZMixerChannel(nullptr, nullptr, 1);
    MixerChannelDeck[0] = channels_[0];
    MixerChannelDeck[1] = channels_[1];
    MixerChannelMicrophone = channels_[2];
    MasterFxChannel = channels_[3];
    // With -1 no channel has asked for an effect, so a chosen plug-in goes nowhere. It is reset on
    // both sides of a test because the variable is global.
    add_fx_to_deck = -1;
  }
  void TearDown() override {
    // The globals are cleared before the channels are deleted, so none of them points at a deleted
    // channel.
    MixerChannelDeck[0] = MixerChannelDeck[1] = nullptr;
    MixerChannelMicrophone = MasterFxChannel = nullptr;
    for (auto*& channel : channels_) {
      delete channel;
      channel = nullptr;
    }
    add_fx_to_deck = -1;
  }
  std::vector<int> HostedCounts() const {
    std::vector<int> counts;
    for (CQZMixerChannel* channel : channels_) {
      // A missing channel counts as -1, which keeps the positions aligned and differs from a
      // channel that hosts nothing.
      counts.push_back(channel ? channel->GetExternalEffects()->GetCount() : -1);
    }
    return counts;
  }

  kova::test::TestFxLibrary gain_{"gain"};
  kova::test::ScopedPluginTable table_;
  CQZMixerChannel* channels_[4] = {};
};

TEST_F(PluginMenuTest, TheMenuHoldsTheScanEntryAndEachFoundPluginOnceHoweverOftenItIsBuilt) {
  UpdatePluginsListMenu();
  UpdatePluginsListMenu();
  ASSERT_NE(fxMenu, nullptr);
  // Scan entry, separator and one plug-in make three. A second build that appended instead of
  // starting over would give more.
  ASSERT_EQ(fxMenu->GetMenuItemCount(), 3u);
  const wxMenuItem* entry = fxMenu->FindItemByPosition(0);
  EXPECT_EQ(entry->GetId(), 1501);
  EXPECT_EQ(entry->GetItemLabelText(), GetTextByName("txt_scan_external_plugins"));
  EXPECT_TRUE(entry->GetHelp().empty());
  EXPECT_EQ(entry->GetKind(), wxITEM_NORMAL);
  EXPECT_TRUE(fxMenu->FindItemByPosition(1)->IsSeparator());
  const wxMenuItem* plugin = fxMenu->FindItemByPosition(2);
  EXPECT_EQ(plugin->GetId(), 1550);
  EXPECT_EQ(plugin->GetItemLabelText(), "Gain");

  ShownSkinnedFrame frame;
  hooks_.QueueMenuChoice(1501);
  PopupPluginsMenu(0);
  ASSERT_EQ(hooks_.PopupMenuCalls().size(), 1u);
  EXPECT_EQ(hooks_.PopupMenuCalls()[0].window, frame.window());
  // The recorded ids leave out the separator, so two remain of the three items.
  EXPECT_EQ(hooks_.PopupMenuCalls()[0].ids, (std::vector<int>{1501, 1550}));
  EXPECT_EQ(HostedCounts(), (std::vector<int>{0, 0, 0, 0})) << "the scan entry changes nothing";
}

TEST_F(PluginMenuTest, TheVstPluginsComeFirstThenTheAudioUnitsAndAnAmpersandStaysALetter) {
  // Added before the second VST on purpose of the check: if the menu followed the order of adding,
  // this unit would get 1551 instead of 1552.
  table_.AddAu(7, "Unit & Co");
  table_.AddVst(gain_.path(), "Second");
  UpdatePluginsListMenu();
  ASSERT_NE(fxMenu, nullptr);
  std::vector<int> ids;
  std::vector<wxString> labels;
  for (const wxMenuItem* item : fxMenu->GetMenuItems()) {
    if (item->IsSeparator()) continue;
    ids.push_back(item->GetId());
    // GetItemLabelText strips single ampersands as shortcut marks, so "Unit & Co" comes back whole
    // only if the menu escaped its ampersand when the item was made.
    labels.push_back(item->GetItemLabelText());
  }
  EXPECT_EQ(ids, (std::vector<int>{1501, 1550, 1551, 1552}));
  EXPECT_EQ(labels, (std::vector<wxString>{GetTextByName("txt_scan_external_plugins"), "Gain",
                                           "Second", "Unit & Co"}));
}

TEST_F(PluginMenuTest, WithoutFoundPluginsTheMenuHoldsOnlyTheScanEntry) {
  // Replaces the fixture's table for this scope, so the Gain plug-in is not found. The separator
  // has to vanish with it, hence a count of one.
  kova::test::ScopedPluginTable empty;
  UpdatePluginsListMenu();
  ASSERT_NE(fxMenu, nullptr);
  ASSERT_EQ(fxMenu->GetMenuItemCount(), 1u);
  EXPECT_EQ(fxMenu->FindItemByPosition(0)->GetId(), 1501);
}

// The channels live through the whole table, so the counts add up: the row for channel 1 gives 0,
// 1, 0, 0 and the one for channel 3 then gives 0, 1, 0, 1. With one plug-in in the table only 1550
// names anything; 1549 and 1551 are the nearest misses, and channels -1 and 4 lie just outside the
// range.
TEST_F(PluginMenuTest, OnlyIdsNamingAFoundPluginAddItToTheChannelThatAsked) {
  struct Row {
    int id;
    int channel;
    std::vector<int> counts;
  } rows[] = {
      {1500, 0, {0, 0, 0, 0}}, {1501, 0, {0, 0, 0, 0}}, {1549, 1, {0, 0, 0, 0}},
      {2500, 0, {0, 0, 0, 0}}, {1551, 0, {0, 0, 0, 0}}, {1550, -1, {0, 0, 0, 0}},
      {1550, 4, {0, 0, 0, 0}}, {1550, 1, {0, 1, 0, 0}}, {1550, 3, {0, 1, 0, 1}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(testing::Message() << row.id << " for " << row.channel);
    add_fx_to_deck = row.channel;
    FMenuSelectedApp(row.id, -1, -1);
    EXPECT_EQ(HostedCounts(), row.counts);
  }
  EXPECT_TRUE(hooks_.MessageBoxCalls().empty());
}

TEST_F(PluginMenuTest, TheMainWindowRoutesPopupCommandsToTheDispatcher) {
  ShownSkinnedFrame frame;
  kova::test::InstallAppServicesAround(frame.window());
  add_fx_to_deck = 2;
  // Only the last id names a plug-in, so the microphone channel ends with exactly one effect if
  // every command reaches the dispatcher once.
  for (int id : {1500, 1501, 2500, 1550}) {
    wxCommandEvent command(wxEVT_MENU, id);
    frame.window()->GetEventHandler()->ProcessEvent(command);
  }
  EXPECT_EQ(HostedCounts(), (std::vector<int>{0, 0, 1, 0}));
  // The services were built around the local frame and this fixture's TearDown does not reset
  // them, so they are replaced before the frame goes out of scope.
  kova::test::InstallRecordingAppServices();
}

// ---- Without a main window ----------------------------------------------------------------------

TEST_F(DialogsTest, WithoutAMainWindowTheDialogHandlersDoNothing) {
  kova::test::InstallRecordingAppServices();
  // The rest of the test means something only without a main window, so one left over from another
  // test stops it here.
  ASSERT_EQ(MainFrame, nullptr);
  for (int tag : {-1, 100}) FAddDialog(0, tag, -1);
  for (int deck : {-1, 0, 1, 2}) FEditSongBPM(0, 0, deck);
  UpdatePluginsListMenu();
  PopupPluginsMenu(0);
  FMenuSelectedApp(1501, -1, -1);
  iTunesParseXMLHook = RecordITunesImport;
  g_iTunesCalls.clear();
  auto* dialog = new CEventsAddDialog(nullptr, wxID_ANY, "Add");
  AddToListDialogFunc(dialog, true, true);
  ClickButton(dialog, ID_ADD_ITUNES);
  // DialogsTest has no TearDown, so the real import is put back by hand right after the click,
  // ahead of the checks.
  iTunesParseXMLHook = iTunesParseXML;
  dialog->Destroy();
  // Unlike the case with a window but no main view, where the import runs with a null view, here
  // it must not be called at all.
  EXPECT_TRUE(g_iTunesCalls.empty()) << "the import needs the main window";
  EXPECT_TRUE(hooks_.ModalDialogCalls().empty());
  EXPECT_TRUE(hooks_.PopupMenuCalls().empty());
  EXPECT_TRUE(hooks_.MessageBoxCalls().empty());
  EXPECT_TRUE(hooks_.FileChooserCalls().empty());
}

}  // namespace
