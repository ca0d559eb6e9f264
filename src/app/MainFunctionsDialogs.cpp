// The event-catching dialog, the add dialog and its creator. Main thread only.
#include "app/MainFunctionsDialogs.h"

#include <wx/button.h>
#include <wx/sizer.h>
#include <wx/checkbox.h>
#include <wx/dcclient.h>
#include <wx/radiobox.h>
#include <wx/scrolbar.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include "app/MainFunctions.h"
#include "app/QZHandlers.h"
#include "app/Tarnvale_wdr.h"
#include "common/QZLanguages.h"
#include "gui/QZAppServices.h"
#include "gui/QZBrowsingSystem.h"
#include "gui/QZCloseBoxDialog.h"
#include "gui/QZGuiCore.h"
#include "gui/QZiTunes.h"
#include "platform/DialogPlace.h"
#include "platform/UiHooks.h"

void (*iTunesParseXMLHook)(CQZPlaylist* view, int ask) = iTunesParseXML;

namespace {

// The value with which the list loader appends to the main view's list.
constexpr int kAppendToList = 100;
// The tag of the first-run call that start-up makes when the main list is empty.
constexpr int kFirstRunTag = 100;
// The width the message wraps at when the builder gave it none: about the row of buttons.
constexpr int kMessageWrapWidth = 480;

QZMainWindow* MainWindow() {
  return GetAppServices().getApplicationMainWindow();
}

CQZPlaylist* MainPlaylistView() {
  return MainWindow() ? dynamic_cast<CQZPlaylist*>(QZBaseWindow::Controls[kQZControlPlaylist])
                      : nullptr;
}

void SetControlLabel(wxWindow* dialog, int id, const char* textId) {
  if (wxWindow* control = dialog->FindWindow(id)) control->SetLabel(GetTextByName(textId));
}

// The message wraps at the width the builder gave it, and the layout keeps the size of all
// its lines (the toolkit's own wrapping would leave the label one line short).
void SetAddDialogMessage(wxDialog* dialog, const wxString& text) {
  auto* message = dynamic_cast<wxStaticText*>(dialog->FindWindow(ID_ADD_MESSAGE));
  if (!message) return;
  const int width = message->GetSize().GetWidth();
  message->SetLabel(text);
  message->Wrap(width > 0 ? width : kMessageWrapWidth);
  wxClientDC dc(message);
  dc.SetFont(message->GetFont());
  wxSize best = message->GetBestSize();
  best.IncTo(dc.GetMultiLineTextExtent(message->GetLabel()));
  message->SetMinSize(best);
  message->SetSize(best);
  if (wxSizer* sizer = dialog->GetSizer()) sizer->SetItemMinSize(message, best);
}

}  // namespace

// ---- CCatchEventsDialog -----------------------------------------------------------------------

wxBEGIN_EVENT_TABLE(CCatchEventsDialog, wxDialog)
  EVT_COMMAND_SCROLL(wxID_ANY, CCatchEventsDialog::OnSlider)
  EVT_BUTTON(wxID_ANY, CCatchEventsDialog::OnButton)
  EVT_TEXT(wxID_ANY, CCatchEventsDialog::OnText)
  EVT_RADIOBOX(wxID_ANY, CCatchEventsDialog::OnRadioBox)
  EVT_CHECKBOX(wxID_ANY, CCatchEventsDialog::OnCheckBox)
  EVT_CLOSE(CCatchEventsDialog::OnClose)
wxEND_EVENT_TABLE()

CCatchEventsDialog::CCatchEventsDialog(wxWindow* parent, int id, const wxString& title,
                                       const wxPoint& position, const wxSize& size, long style,
                                       const wxString& name)
    : wxDialog(parent, id, title, position, size, style, name) {
  // The toolkit would click an OK button on close or Escape when the dialog has no Cancel
  // button; closing must never confirm.
  SetEscapeId(wxID_CANCEL);
}

void CCatchEventsDialog::OnSlider(wxScrollEvent& event) { event.Skip(); }

void CCatchEventsDialog::OnButton(wxCommandEvent& event) { event.Skip(); }

void CCatchEventsDialog::OnText(wxCommandEvent&) {}

void CCatchEventsDialog::OnRadioBox(wxCommandEvent&) {}

void CCatchEventsDialog::OnCheckBox(wxCommandEvent&) {}

void CCatchEventsDialog::OnClose(wxCloseEvent& event) {
  if (IsModal()) {
    event.Skip();
    return;
  }
  Destroy();
}

// ---- CEventsAddDialog -------------------------------------------------------------------------

wxBEGIN_EVENT_TABLE(CEventsAddDialog, wxDialog)
  EVT_BUTTON(ID_ADD_FILES, CEventsAddDialog::OnButtonAddFiles)
  EVT_BUTTON(ID_ADD_FOLDER, CEventsAddDialog::OnButtonAddDir)
  EVT_BUTTON(ID_ADD_ITUNES, CEventsAddDialog::OnButtonAddITunesLibrary)
  EVT_BUTTON(ID_ADD_LIST, CEventsAddDialog::OnButtonAddList)
wxEND_EVENT_TABLE()

CEventsAddDialog::CEventsAddDialog(wxWindow* parent, int id, const wxString& title,
                                   const wxPoint& position, const wxSize& size, long style)
    : wxDialog(parent, id, title, position, size, style) {}

void CEventsAddDialog::OnButtonAddFiles(wxCommandEvent&) {
  FAddFiles(-1, -1, -1);
  Close();
}

void CEventsAddDialog::OnButtonAddDir(wxCommandEvent&) {
  FAddDir(-1, -1, -1);
  Close();
}

void CEventsAddDialog::OnButtonAddITunesLibrary(wxCommandEvent&) {
  if (!MainWindow()) return;
  CQZPlaylist* view = MainPlaylistView();
  if (view) view->AllowListRefreshWhileAdding(0);
  if (iTunesParseXMLHook) iTunesParseXMLHook(view, 1);
  Close();
  if (view) view->AllowListRefreshWhileAdding(1);
}

void CEventsAddDialog::OnButtonAddList(wxCommandEvent&) {
  FLoadList(kAppendToList, -1, -1);
  Close();
}

// ---- Handlers ---------------------------------------------------------------------------------

void FAddDialog(int, int tag, int) {
  CQZPlaylist* view = MainPlaylistView();
  if (!view) return;
  CQZAbstractList* list = view->GetCurrentList();
  if (list && list->IsSearching()) FSearchStop(-1, -1, -1);

  CEventsAddDialog* dialog =
      new CEventsAddDialog(MainWindow(), wxID_ANY, GetTextByName("txt_addsongs_title"));
  UseCloseBoxOnly(dialog);
  AddToListDialogFunc(dialog, true, true);
  SetControlLabel(dialog, ID_ADD_FILES, "txt_add_files");
  SetControlLabel(dialog, ID_ADD_FOLDER, "txt_add_folder");
  SetControlLabel(dialog, ID_ADD_ITUNES, "txt_import_itunes");
  SetControlLabel(dialog, ID_ADD_LIST, "txt_import_list");
  const char* opening = tag == kFirstRunTag ? "txt_add_dialog_msg1" : "txt_add_dialog_msg2";
  SetAddDialogMessage(dialog, GetTextByName(opening) + GetTextByName("txt_add_dialog_msg3"));
  kova::platform::FitAndCentreOver(dialog, MainWindow());
  // Return goes to the focused button here, and the first button would take the focus:
  // the default button starts with it, so Return means "Add folder".
  if (wxWindow* folder = dialog->FindWindow(ID_ADD_FOLDER)) folder->SetFocus();
  kova::platform::GetUiHooks().RunModalDialog(dialog);
  dialog->Destroy();
}

// No tempo editing window exists: the tempo's caption and edit button do nothing.
void FEditSongBPM(int, int, int) {}
