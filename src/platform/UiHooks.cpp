#include "platform/UiHooks.h"

#include <wx/app.h>
#include <wx/msgdlg.h>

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
};

ToolkitUiHooks& DefaultHooks() {
  static ToolkitUiHooks hooks;
  return hooks;
}

std::atomic<UiHooks*> installed{nullptr};

}  // namespace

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
