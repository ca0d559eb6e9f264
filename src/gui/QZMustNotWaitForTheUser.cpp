#include "gui/QZMustNotWaitForTheUser.h"

#include <wx/dialog.h>
#include <wx/modalhook.h>

namespace {

// Every modal dialog of the toolkit's (text entries, file choosers, message boxes, the
// program's own dialogs) passes here before its loop runs.
class QuestionsOpening : public wxModalDialogHook {
 protected:
  int Enter(wxDialog*) override {
    CQZMustNotWaitForTheUser::QuestionOpens();
    return wxID_NONE;  // the dialog runs as usual
  }
  void Exit(wxDialog*) override {}
};

void WatchQuestionsOpening() {
  static QuestionsOpening* hook = nullptr;
  if (hook) return;
  hook = new QuestionsOpening();  // lives as long as the process: the toolkit keeps it listed
  hook->Register();
}

}  // namespace

CQZMustNotWaitForTheUser::CQZMustNotWaitForTheUser(LetGo letGo)
    : letGo_(letGo), outer_(innermost_) {
  WatchQuestionsOpening();
  innermost_ = this;
}

CQZMustNotWaitForTheUser::~CQZMustNotWaitForTheUser() { innermost_ = outer_; }

void CQZMustNotWaitForTheUser::QuestionOpens() {
  for (CQZMustNotWaitForTheUser* work = innermost_; work; work = work->outer_) {
    if (work->letGoDone_) continue;
    work->letGoDone_ = true;
    if (work->letGo_) work->letGo_();
  }
}
