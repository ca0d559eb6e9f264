// The one seam every modal interaction of the program goes through: message boxes,
// confirmations, text entry, popup menus, the program's own modal dialogs, drags, file and
// folder choosers, and raising a dialog left open.
// The default shows the real toolkit dialog. Tests install hooks of their own, which answer
// from a script, so no test ever waits for a user.
#pragma once

#include <wx/defs.h>
#include <wx/gdicmn.h>
#include <wx/string.h>

#include <cstddef>
#include <functional>
#include <utility>
#include <vector>

class wxWindow;
class wxMenu;
class wxDialog;
class wxDataObject;

namespace kova::platform {

// Texts for the standard buttons of a dialog (the user's language); an empty text keeps
// the toolkit's own label.
struct UiButtonLabels {
  wxString ok;
  wxString cancel;
  wxString yes;
  wxString no;
};

// Gives the children of window with the toolkit's standard ids (wxID_CANCEL, wxID_OK,
// wxID_YES, wxID_NO) the non-empty labels.
void ApplyButtonLabels(wxWindow* window, const UiButtonLabels& labels);
// Gives a file or folder chooser's accepting button labels.ok and its cancelling button
// labels.cancel (non-empty ones only), whether the chooser is the toolkit's own or a native
// one whose buttons are no child windows.
void ApplyChooserButtonLabels(wxWindow* chooser, const UiButtonLabels& labels);
// The labels of a chooser's accepting and cancelling buttons as shown (empty when it has
// no such button).
wxString ChooserButtonLabel(wxWindow* chooser, bool accepting);

class UiHooks {
 public:
  virtual ~UiHooks() = default;
  // A modal message box. style holds the toolkit's button and icon bits (wxOK, wxYES_NO,
  // wxCANCEL, wxICON_*); the answer is the button chosen: wxOK, wxYES, wxNO or wxCANCEL.
  // A box whose window another program destroyed answers CautiousAnswer(style). parent may be
  // null.
  virtual int ShowMessageBox(const wxString& message, const wxString& caption, long style,
                             wxWindow* parent) = 0;
  // The same box with the given button labels. Hooks that do not show buttons answer as
  // ShowMessageBox does.
  virtual int ShowLabelledMessageBox(const wxString& message, const wxString& caption,
                                     long style, wxWindow* parent,
                                     const UiButtonLabels& labels) {
    return ShowMessageBox(message, caption, style, parent);
  }
  // A modal message box that tells a list of any length: message above the lines, footer
  // (when not empty) under them, and OK. The real box keeps inside the screen's work area, its
  // lines scrolling in a pane of their own. Hooks that show no such box answer as
  // ShowMessageBox does, with the message, each line and the footer on lines of their own.
  virtual int ShowMessageList(const wxString& message, const std::vector<wxString>& lines,
                              const wxString& footer, const wxString& caption, wxWindow* parent);
  // A modal text entry with OK and Cancel at (x, y) of the screen (wxDefaultCoord: the
  // toolkit's place), centred when centre is set. true and the text when it ends with OK; one
  // whose window another program destroyed ends as cancelled.
  virtual bool GetTextFromUser(const wxString& message, const wxString& caption,
                               const wxString& defaultValue, wxWindow* parent, int x, int y,
                               bool centre, const UiButtonLabels& labels, wxString& entered) {
    return false;
  }
  // Pops menu up over window at (x, y) of its client area (wxDefaultCoord: at the mouse)
  // and answers the id of the chosen entry, or wxID_NONE.
  virtual int PopupMenu(wxWindow* window, wxMenu& menu, int x, int y);

  // ---- Modal dialogs of the program's own (settings dialog, chooser) ----
  // Runs the dialog modally and answers the id that ended it (the toolkit's ShowModal). A
  // dialog whose window is destroyed from outside the program (DestroyedFromOutside) ends as
  // cancelled, once the loops opened above it have ended; one already destroyed does not run.
  virtual int RunModalDialog(wxDialog* dialog);
  // ---- Library: dragging track lines, file and folder choosers ----
  // Runs a drag of data out of source (moves allowed) until it ends; the toolkit's drag
  // result (wxDragResult) of the drop, wxDragNone when nothing took it.
  virtual int DoDragDrop(wxWindow* source, wxDataObject& data);
  // A modal file chooser starting in folder (empty: the toolkit's default), with the
  // toolkit's file dialog style bits (wxFD_OPEN, wxFD_SAVE, wxFD_MULTIPLE,
  // wxFD_OVERWRITE_PROMPT, wxFD_FILE_MUST_EXIST, wxFD_CHANGE_DIR); its accepting and
  // cancelling buttons carry labels.ok and labels.cancel. true and the chosen paths, in the
  // dialog's order, when it ends with OK. A chooser whose window another program destroyed ends
  // as cancelled (the program's modal dialog runner runs it).
  virtual bool ChooseFiles(wxWindow* parent, const wxString& title, const wxString& folder,
                           const wxString& wildcard, long style, const UiButtonLabels& labels,
                           std::vector<wxString>& paths);
  // A modal folder chooser with the same button labels; true and the folder when it ends
  // with OK.
  virtual bool ChooseFolder(wxWindow* parent, const wxString& title,
                            const wxString& defaultPath, const UiButtonLabels& labels,
                            wxString& folder);
  // Brings window above the program's other windows (a dialog left open over a window that
  // was hidden and shown again).
  virtual void RaiseWindow(wxWindow* window);
};

// Whether the top-level window's window on the screen was destroyed from outside the program
// (a window manager that fails, a tool that kills windows): it shows nothing any more and never
// will. A dialog the default runner has run keeps its objects then, its controls among them,
// safe to use and to destroy. Main thread only.
bool DestroyedFromOutside(wxWindow* window);
// From now until the top-level window goes, a destroy of its window on the screen from outside
// the program keeps the window's objects, its controls among them (DestroyedFromOutside answers
// true from then on), and noticed (when given) runs once the toolkit is done with the destroy,
// while the window is still there. A window watched again keeps one watch, with the new answer.
// Main thread only.
void WatchForDestroyFromOutside(wxWindow* window, std::function<void()> noticed);
// Destroys the top-level window (as its Destroy does) once another program destroyed its window
// on the screen, without the toolkit's complaints about the screen's objects that went with it.
// Main thread only.
void LetGoOfWindowDestroyedFromOutside(wxWindow* window);
// Gives the top-level window, whose window on the screen another program destroyed, a new one:
// every part of it shows again as it stood (its full screen too), its objects the same, its
// outer corner at place on the desktop (wxDefaultPosition: where the window manager puts it).
// One that was hidden shows anew at its next show. Nothing for a window still on the screen.
// Main thread only.
void ShowAgainWindowDestroyedFromOutside(wxWindow* window, const wxPoint& place);

// The window a dialog stands over: parent when it names one, else the innermost modal dialog of
// the program's own that shows, else the program's main window. Main thread only.
wxWindow* DialogOwner(wxWindow* parent = nullptr);

// Ends the popup menus and drags that the default hooks run now, as if the user dismissed
// them (a menu answers wxID_NONE, a drag wxDragCancel or wxDragNone); their loops return
// on the main loop's next turns. True when one was running. Main thread only. Modal
// dialogs are not ended here: each runs a loop that only ends from the top (EndModal).
bool EndRunningPopupsAndDrags();

// The answer that agrees to nothing for a box of this style: wxCANCEL when it has a Cancel
// button, else wxNO when it asks yes or no, else wxOK.
int CautiousAnswer(long style);

// The hooks in use: the installed ones, else the default (real dialogs). When the toolkit
// has not been started the default shows nothing: it writes the message to standard error
// and gives the cautious answer.
UiHooks& GetUiHooks();
// Installs hooks (not owned; they must outlive their use); null returns to the default.
// Answers the hooks installed before (null for the default).
UiHooks* SetUiHooks(UiHooks* hooks);

// GetUiHooks().ShowMessageBox.
int UiMessageBox(const wxString& message, const wxString& caption, long style = wxOK | wxCENTRE,
                 wxWindow* parent = nullptr);

}  // namespace kova::platform
