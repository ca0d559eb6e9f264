// The test hooks: every call recorded, every answer taken from a script. Any thread.
#include <wx/dnd.h>
#include <wx/menu.h>

#include <utility>

#include "platform/UiHooks.h"

namespace kova::platform {

ScriptedUiHooks::ScriptedUiHooks() {
  // Kept so that scopes can nest: each instance puts back the hooks it replaced, which works only
  // if instances go in the reverse order of their creation. A null here means the toolkit's
  // default was in use.
  previous_ = SetUiHooks(this);
}

ScriptedUiHooks::~ScriptedUiHooks() {
  SetUiHooks(previous_);
}

void ScriptedUiHooks::QueueAnswer(int answer) {
  std::lock_guard<std::mutex> guard(lock_);
  answers_.push_back(answer);
}

// Answers a copy made under the lock, so a test can walk it while another thread is still
// recording calls.
std::vector<ScriptedUiHooks::MessageBoxCall> ScriptedUiHooks::MessageBoxCalls() const {
  std::lock_guard<std::mutex> guard(lock_);
  return calls_;
}

void ScriptedUiHooks::QueueTextAnswer(bool ok, const wxString& text) {
  std::lock_guard<std::mutex> guard(lock_);
  textAnswers_.emplace_back(ok, text);
}

void ScriptedUiHooks::QueueMenuChoice(int id) {
  std::lock_guard<std::mutex> guard(lock_);
  menuChoices_.push_back(id);
}

std::vector<ScriptedUiHooks::TextEntryCall> ScriptedUiHooks::TextEntryCalls() const {
  std::lock_guard<std::mutex> guard(lock_);
  return textCalls_;
}

std::vector<ScriptedUiHooks::PopupMenuCall> ScriptedUiHooks::PopupMenuCalls() const {
  std::lock_guard<std::mutex> guard(lock_);
  return menuCalls_;
}

bool ScriptedUiHooks::GetTextFromUser(const wxString& message, const wxString& caption,
                                      const wxString& defaultValue, wxWindow* parent, int x,
                                      int y, bool centre, const UiButtonLabels& labels,
                                      wxString& entered) {
  std::lock_guard<std::mutex> guard(lock_);
  textCalls_.push_back(TextEntryCall{message, caption, defaultValue, parent, x, y, centre, labels});
  // The call is recorded before this check, so a prompt nobody scripted still shows up in the
  // record. It ends as cancelled and leaves entered untouched.
  if (textAnswers_.empty()) return false;
  // Binds to a copy of the pair; a reference would dangle after the pop on the next line.
  const auto [ok, text] = textAnswers_.front();
  textAnswers_.pop_front();
  if (ok) entered = text;
  return ok;
}

int ScriptedUiHooks::PopupMenu(wxWindow* window, wxMenu& menu, int x, int y) {
  PopupMenuCall call{window, {}, {}, x, y};
  for (const wxMenuItem* item : menu.GetMenuItems()) {
    // Separators are left out of both lists, so ids[i] and labels[i] describe the same entry.
    // Labels come without mnemonics and accelerators: "&Open\tCtrl+O" is recorded as "Open".
    // Entries inside a submenu are not walked.
    if (item->IsSeparator()) continue;
    call.ids.push_back(item->GetId());
    call.labels.push_back(item->GetItemLabelText());
  }
  std::lock_guard<std::mutex> guard(lock_);
  menuCalls_.push_back(call);
  // Answers as a dismissed menu does. A queued id is returned as it stands, without a check that
  // the menu holds it.
  if (menuChoices_.empty()) return wxID_NONE;
  const int id = menuChoices_.front();
  menuChoices_.pop_front();
  return id;
}

// Counts the unused message box answers alone; text answers, menu choices, dialog actions and file
// choices left over do not show here.
size_t ScriptedUiHooks::PendingAnswers() const {
  std::lock_guard<std::mutex> guard(lock_);
  return answers_.size();
}

int ScriptedUiHooks::ShowMessageBox(const wxString& message, const wxString& caption, long style,
                                    wxWindow* parent) {
  std::lock_guard<std::mutex> guard(lock_);
  calls_.push_back(MessageBoxCall{message, caption, style, parent});
  // With nothing queued the box agrees to nothing: a wxYES_NO | wxCANCEL box answers wxCANCEL, a
  // wxYES_NO box wxNO. A queued answer is not compared with the buttons in style.
  if (answers_.empty()) return CautiousAnswer(style);
  const int answer = answers_.front();
  answers_.pop_front();
  return answer;
}

// ---- Modal dialogs of the program's own ----

void ScriptedUiHooks::QueueDialogAction(std::function<int(wxDialog*)> action) {
  std::lock_guard<std::mutex> guard(lock_);
  dialogActions_.push_back(std::move(action));
}

// The pointers are recorded, not owned: once a dialog has been destroyed its entry is good for
// comparing only.
std::vector<wxDialog*> ScriptedUiHooks::ModalDialogCalls() const {
  std::lock_guard<std::mutex> guard(lock_);
  return dialogCalls_;
}

int ScriptedUiHooks::RunModalDialog(wxDialog* dialog) {
  std::function<int(wxDialog*)> action;
  {
    std::lock_guard<std::mutex> guard(lock_);
    dialogCalls_.push_back(dialog);
    // An unscripted dialog is never shown; it ends at once as cancelled.
    if (dialogActions_.empty()) return wxID_CANCEL;
    // Taken off the queue before it runs, so a dialog opened from inside the action gets the next
    // action rather than this one again.
    action = std::move(dialogActions_.front());
    dialogActions_.pop_front();
  }
  // The action runs unlocked: it may cause message boxes of its own.
  return action(dialog);
}

// ---- Library: drags, file and folder choosers ----

void ScriptedUiHooks::SetDragHandler(std::function<int(wxWindow*, wxDataObject&)> handler) {
  std::lock_guard<std::mutex> guard(lock_);
  // Unlike the queues, one handler serves every drag until it is replaced; an empty one makes
  // drags end with wxDragNone.
  dragHandler_ = std::move(handler);
}

// ChooseFiles and ChooseFolder draw from this one queue, so choices must be queued in the order in
// which the choosers of both kinds open.
void ScriptedUiHooks::QueueFileChoice(bool ok, const std::vector<wxString>& paths) {
  std::lock_guard<std::mutex> guard(lock_);
  fileChoices_.emplace_back(ok, paths);
}

std::vector<ScriptedUiHooks::FileChooserCall> ScriptedUiHooks::FileChooserCalls() const {
  std::lock_guard<std::mutex> guard(lock_);
  return fileCalls_;
}

std::vector<wxWindow*> ScriptedUiHooks::RaisedWindows() const {
  std::lock_guard<std::mutex> guard(lock_);
  return raised_;
}

void ScriptedUiHooks::RaiseWindow(wxWindow* window) {
  std::lock_guard<std::mutex> guard(lock_);
  raised_.push_back(window);
}

int ScriptedUiHooks::DragCount() const {
  std::lock_guard<std::mutex> guard(lock_);
  return dragCount_;
}

int ScriptedUiHooks::DoDragDrop(wxWindow* source, wxDataObject& data) {
  std::function<int(wxWindow*, wxDataObject&)> handler;
  {
    std::lock_guard<std::mutex> guard(lock_);
    ++dragCount_;
    // Copied rather than moved: later drags need it too, and the copy stays alive if the handler
    // itself calls SetDragHandler.
    handler = dragHandler_;
  }
  // The handler runs unlocked: a drop may ask the hooks for a confirmation.
  return handler ? handler(source, data) : wxDragNone;
}

bool ScriptedUiHooks::ChooseFiles(wxWindow* parent, const wxString& title, const wxString& folder,
                                  const wxString& wildcard, long style,
                                  const UiButtonLabels& labels, std::vector<wxString>& paths) {
  std::lock_guard<std::mutex> guard(lock_);
  fileCalls_.push_back(FileChooserCall{title, folder, wildcard, style, parent, labels});
  if (fileChoices_.empty()) return false;
  auto [ok, chosen] = fileChoices_.front();
  fileChoices_.pop_front();
  // An accepted choice with no paths empties paths and still answers true, unlike in ChooseFolder.
  if (ok) paths = chosen;
  return ok;
}

bool ScriptedUiHooks::ChooseFolder(wxWindow* parent, const wxString& title,
                                   const wxString& defaultPath, const UiButtonLabels& labels,
                                   wxString& folder) {
  std::lock_guard<std::mutex> guard(lock_);
  // Both choosers share one record; the style of -1 and the empty wildcard mark a folder chooser.
  fileCalls_.push_back(FileChooserCall{title, defaultPath, wxString(), -1, parent, labels});
  if (fileChoices_.empty()) return false;
  auto [ok, chosen] = fileChoices_.front();
  fileChoices_.pop_front();
  if (ok && !chosen.empty()) folder = chosen.front();
  // An accepted choice without a path counts as cancelled. Of several paths the first is taken:
  // (true, {"/a", "/b"}) gives "/a".
  return ok && !chosen.empty();
}

}  // namespace kova::platform
