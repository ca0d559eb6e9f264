// The one seam every modal interaction of the program goes through: message boxes and
// confirmations (file choosers, popup menus and drag starts join it as they are needed).
// The default shows the real toolkit dialog. Tests install a ScriptedUiHooks, which records
// every call and answers from a script, so no test ever waits for a user.
#pragma once

#include <wx/defs.h>
#include <wx/string.h>

#include <cstddef>
#include <deque>
#include <mutex>
#include <vector>

class wxWindow;

namespace kova::platform {

class UiHooks {
 public:
  virtual ~UiHooks() = default;
  // A modal message box. style holds the toolkit's button and icon bits (wxOK, wxYES_NO,
  // wxCANCEL, wxICON_*); the answer is the button chosen: wxOK, wxYES, wxNO or wxCANCEL.
  // parent may be null.
  virtual int ShowMessageBox(const wxString& message, const wxString& caption, long style,
                             wxWindow* parent) = 0;
};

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

// Test hooks: installed for as long as the object lives (the hooks installed before come
// back when it is destroyed). Each call is recorded; its answer is the next one queued, or
// the cautious answer when the queue is empty. Safe to call from any thread.
class ScriptedUiHooks : public UiHooks {
 public:
  struct MessageBoxCall {
    wxString message;
    wxString caption;
    long style;
    wxWindow* parent;
  };

  ScriptedUiHooks();
  ~ScriptedUiHooks() override;
  ScriptedUiHooks(const ScriptedUiHooks&) = delete;
  ScriptedUiHooks& operator=(const ScriptedUiHooks&) = delete;

  // Queues the answer of a coming call.
  void QueueAnswer(int answer);
  // The calls so far, oldest first.
  std::vector<MessageBoxCall> MessageBoxCalls() const;
  // Queued answers not taken yet.
  size_t PendingAnswers() const;

  int ShowMessageBox(const wxString& message, const wxString& caption, long style,
                     wxWindow* parent) override;

 private:
  mutable std::mutex lock_;
  std::deque<int> answers_;
  std::vector<MessageBoxCall> calls_;
  UiHooks* previous_ = nullptr;
};

}  // namespace kova::platform
