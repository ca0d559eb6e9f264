#include "platform/UiHooks.h"

#include <wx/app.h>
#include <wx/dialog.h>
#include <wx/menu.h>
#include <wx/msgdlg.h>
#include <wx/textdlg.h>
#include <wx/window.h>

#include <atomic>
#include <cstdio>

namespace kova::platform {

namespace {

class ToolkitUiHooks : public UiHooks {
 public:
  int ShowMessageBox(const wxString& message, const wxString& caption, long style,
                     wxWindow* parent) override {
    if (!wxTheApp) {
      // No toolkit, no dialog: the message is not lost, and nothing is agreed to.
      std::fprintf(stderr, "%s: %s\n", caption.utf8_str().data(), message.utf8_str().data());
      return CautiousAnswer(style);
    }
    return wxMessageBox(message, caption, style, parent);
  }

  int ShowLabelledMessageBox(const wxString& message, const wxString& caption, long style,
                             wxWindow* parent, const UiButtonLabels& labels) override {
    if (!wxTheApp) return ShowMessageBox(message, caption, style, parent);
    wxMessageDialog dialog(parent, message, caption, style);
    // The native dialog takes its labels through these calls, not through its children.
    if (style & wxYES_NO) {
      if (!labels.yes.empty() && !labels.no.empty()) dialog.SetYesNoLabels(labels.yes, labels.no);
    } else if (style & wxCANCEL) {
      if (!labels.ok.empty() && !labels.cancel.empty())
        dialog.SetOKCancelLabels(labels.ok, labels.cancel);
    } else if (!labels.ok.empty()) {
      dialog.SetOKLabel(labels.ok);
    }
    switch (dialog.ShowModal()) {
      case wxID_OK: return wxOK;
      case wxID_YES: return wxYES;
      case wxID_NO: return wxNO;
      default: return wxCANCEL;
    }
  }

  bool GetTextFromUser(const wxString& message, const wxString& caption,
                       const wxString& defaultValue, wxWindow* parent, int x, int y, bool centre,
                       const UiButtonLabels& labels, wxString& entered) override {
    if (!wxTheApp) return false;
    wxTextEntryDialog dialog(parent, message, caption, defaultValue,
                             wxOK | wxCANCEL | (centre ? wxCENTRE : 0), wxPoint(x, y));
    ApplyButtonLabels(&dialog, labels);
    if (dialog.ShowModal() != wxID_OK) return false;
    entered = dialog.GetValue();
    return true;
  }
};

ToolkitUiHooks& DefaultHooks() {
  static ToolkitUiHooks hooks;
  return hooks;
}

std::atomic<UiHooks*> installed{nullptr};

}  // namespace

void ApplyButtonLabels(wxWindow* window, const UiButtonLabels& labels) {
  if (!window) return;
  const std::pair<int, const wxString*> buttons[] = {
      {wxID_CANCEL, &labels.cancel}, {wxID_OK, &labels.ok},
      {wxID_YES, &labels.yes}, {wxID_NO, &labels.no}};
  for (const auto& [id, label] : buttons) {
    if (label->empty()) continue;
    if (wxWindow* child = window->FindWindow(id)) child->SetLabel(*label);
  }
}

int UiHooks::PopupMenu(wxWindow* window, wxMenu& menu, int x, int y) {
  if (!wxTheApp || !window) return wxID_NONE;
  return window->GetPopupMenuSelectionFromUser(menu, x, y);
}

int CautiousAnswer(long style) {
  if (style & wxCANCEL) return wxCANCEL;
  if (style & wxNO) return wxNO;
  return wxOK;
}

UiHooks& GetUiHooks() {
  UiHooks* hooks = installed.load(std::memory_order_acquire);
  return hooks ? *hooks : DefaultHooks();
}

UiHooks* SetUiHooks(UiHooks* hooks) {
  return installed.exchange(hooks, std::memory_order_acq_rel);
}

int UiMessageBox(const wxString& message, const wxString& caption, long style, wxWindow* parent) {
  return GetUiHooks().ShowMessageBox(message, caption, style, parent);
}

ScriptedUiHooks::ScriptedUiHooks() {
  previous_ = SetUiHooks(this);
}

ScriptedUiHooks::~ScriptedUiHooks() {
  SetUiHooks(previous_);
}

void ScriptedUiHooks::QueueAnswer(int answer) {
  std::lock_guard<std::mutex> guard(lock_);
  answers_.push_back(answer);
}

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
  if (textAnswers_.empty()) return false;
  const auto [ok, text] = textAnswers_.front();
  textAnswers_.pop_front();
  if (ok) entered = text;
  return ok;
}

int ScriptedUiHooks::PopupMenu(wxWindow* window, wxMenu& menu, int x, int y) {
  PopupMenuCall call{window, {}, {}, x, y};
  for (const wxMenuItem* item : menu.GetMenuItems()) {
    if (item->IsSeparator()) continue;
    call.ids.push_back(item->GetId());
    call.labels.push_back(item->GetItemLabelText());
  }
  std::lock_guard<std::mutex> guard(lock_);
  menuCalls_.push_back(call);
  if (menuChoices_.empty()) return wxID_NONE;
  const int id = menuChoices_.front();
  menuChoices_.pop_front();
  return id;
}

size_t ScriptedUiHooks::PendingAnswers() const {
  std::lock_guard<std::mutex> guard(lock_);
  return answers_.size();
}

int ScriptedUiHooks::ShowMessageBox(const wxString& message, const wxString& caption, long style,
                                    wxWindow* parent) {
  std::lock_guard<std::mutex> guard(lock_);
  calls_.push_back(MessageBoxCall{message, caption, style, parent});
  if (answers_.empty()) return CautiousAnswer(style);
  const int answer = answers_.front();
  answers_.pop_front();
  return answer;
}

}  // namespace kova::platform

// ---- Modal dialogs of the program's own ----

namespace kova::platform {

int UiHooks::RunModalDialog(wxDialog* dialog) {
  if (!dialog) return wxID_CANCEL;
  return dialog->ShowModal();
}

void ScriptedUiHooks::QueueDialogAction(std::function<int(wxDialog*)> action) {
  std::lock_guard<std::mutex> guard(lock_);
  dialogActions_.push_back(std::move(action));
}

std::vector<wxDialog*> ScriptedUiHooks::ModalDialogCalls() const {
  std::lock_guard<std::mutex> guard(lock_);
  return dialogCalls_;
}

int ScriptedUiHooks::RunModalDialog(wxDialog* dialog) {
  std::function<int(wxDialog*)> action;
  {
    std::lock_guard<std::mutex> guard(lock_);
    dialogCalls_.push_back(dialog);
    if (dialogActions_.empty()) return wxID_CANCEL;
    action = std::move(dialogActions_.front());
    dialogActions_.pop_front();
  }
  // The action runs unlocked: it may cause message boxes of its own.
  return action(dialog);
}

}  // namespace kova::platform
