#include "gui/QZMustNotWaitForTheUser.h"

#include <wx/dialog.h>
#include <wx/modalhook.h>
#include <wx/msgdlg.h>

#include <algorithm>
#include <vector>

namespace {

// A message box with an OK button alone asks nothing: its answer changes nothing for the
// work that raised it.
bool OnlyTells(wxDialog* dialog) {
  const auto* box = dynamic_cast<wxMessageDialogBase*>(dialog);
  return box && !(box->GetMessageDialogStyle() & (wxYES_NO | wxCANCEL));
}

// Every modal dialog of the toolkit's (text entries, file choosers, message boxes, the
// program's own dialogs) passes here before its loop runs, and again once it has ended.
class QuestionsOpening : public wxModalDialogHook {
 public:
  int OpenCount() const { return static_cast<int>(open_.size()); }

 protected:
  int Enter(wxDialog* dialog) override {
    if (CQZMustNotWaitForTheUser::AskingWouldStackQuestions() && !OnlyTells(dialog)) {
      return wxID_CANCEL;  // as if the user cancelled it; Exit is not called for it
    }
    CQZMustNotWaitForTheUser::QuestionOpens();
    open_.push_back(dialog);
    return wxID_NONE;  // the dialog runs as usual
  }
  void Exit(wxDialog* dialog) override {
    // A dialog that was open before this hook was listed ends here unknown.
    const auto entered = std::find(open_.rbegin(), open_.rend(), dialog);
    if (entered != open_.rend()) open_.erase(std::next(entered).base());
  }

 private:
  std::vector<wxDialog*> open_;
};

QuestionsOpening& WatchQuestionsOpening() {
  static QuestionsOpening* hook = nullptr;
  if (!hook) {
    hook = new QuestionsOpening();  // lives as long as the process: the toolkit keeps it listed
    hook->Register();
  }
  return *hook;
}

}  // namespace

CQZMustNotWaitForTheUser::CQZMustNotWaitForTheUser(LetGo letGo)
    : letGo_(letGo), questionsOpenAtStart_(WatchQuestionsOpening().OpenCount()),
      outer_(innermost_) {
  innermost_ = this;
}

CQZMustNotWaitForTheUser::~CQZMustNotWaitForTheUser() { innermost_ = outer_; }

bool CQZMustNotWaitForTheUser::AQuestionIsOpen() { return WatchQuestionsOpening().OpenCount() > 0; }

void CQZMustNotWaitForTheUser::QuestionOpens() {
  for (CQZMustNotWaitForTheUser* work = innermost_; work; work = work->outer_) {
    if (work->letGoDone_) continue;
    work->letGoDone_ = true;
    if (work->letGo_) work->letGo_();
  }
}
