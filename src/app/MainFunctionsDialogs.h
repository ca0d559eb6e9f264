// The dialogs of the application core: the event-catching dialog the tag editor runs in and
// the add dialog that brings music into the main playlist view. Main thread only: each
// dialog is created, run modally (through the modal seam) and destroyed by its caller.
#pragma once

#include <wx/dialog.h>

class CQZPlaylist;

// A plain dialog that catches the events of every control inside it and passes the
// standard ones on to the toolkit: OK (wxID_OK) and Cancel (wxID_CANCEL) end its modal
// loop with their ids; its close box and Escape end it as Cancel.
class CCatchEventsDialog : public wxDialog {
 public:
  CCatchEventsDialog(wxWindow* parent, int id, const wxString& title,
                     const wxPoint& position = wxDefaultPosition,
                     const wxSize& size = wxDefaultSize, long style = wxDEFAULT_DIALOG_STYLE,
                     const wxString& name = wxDialogNameStr);
  ~CCatchEventsDialog() override = default;

 private:
  void OnSlider(wxScrollEvent& event);
  void OnButton(wxCommandEvent& event);
  void OnText(wxCommandEvent& event);
  void OnRadioBox(wxCommandEvent& event);
  void OnCheckBox(wxCommandEvent& event);
  void OnClose(wxCloseEvent& event);

  wxDECLARE_EVENT_TABLE();
};

// The add dialog: "Add files", "Add folder" (the default button), "Import iTunes Library"
// and "Add Playlist" each run their action and then close the dialog, which ends its modal
// loop with wxID_CANCEL.
class CEventsAddDialog : public wxDialog {
 public:
  CEventsAddDialog(wxWindow* parent, int id, const wxString& title,
                   const wxPoint& position = wxDefaultPosition,
                   const wxSize& size = wxDefaultSize, long style = wxDEFAULT_DIALOG_STYLE);
  ~CEventsAddDialog() override = default;

 private:
  void OnButtonAddFiles(wxCommandEvent& event);
  void OnButtonAddDir(wxCommandEvent& event);
  void OnButtonAddITunesLibrary(wxCommandEvent& event);
  void OnButtonAddList(wxCommandEvent& event);

  wxDECLARE_EVENT_TABLE();
};

// The import of the host's iTunes library into a playlist view (null: no view), asking
// first when ask is 1: iTunesParseXML unless a test puts a recorder in.
extern void (*iTunesParseXMLHook)(CQZPlaylist* view, int ask);
