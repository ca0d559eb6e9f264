#pragma once
// Work that must not stop for the user (the display pass, a MIDI batch) holds a
// CQZMustNotWaitForTheUser while it runs. What such work asks to show that needs no answer
// back (a message with an OK button alone, a popup menu whose choice runs its own command) is
// then shown once the main loop runs again, so an open message or menu holds none of the
// work's next turns.
//
// A question whose answer the work needs at once (a controller script's text entry or file
// chooser) cannot wait for the main loop: it runs its own loop inside the work. As that loop
// begins, every work under way lets go of its turn (its letGo ends the bookkeeping that keeps
// its next turn from being taken), so the next display pass and MIDI batch run inside the
// question's loop while the user answers.
//
// Those passes and batches run the same handlers again (a second press of the button that
// asked, a script's tick asking once more). A question that work running inside an open
// question's loop asks is answered as the user's Cancel at once, without a dialog: the user
// sees one question at a time, and the asker returns instead of waiting under the open one.
// This holds for every modal dialog of the toolkit's (text entries, yes-or-no boxes, file and
// folder choosers, the program's own dialogs); a message that only tells (an OK button alone)
// still shows.
//
// Threads: main thread only.

class CQZMustNotWaitForTheUser {
 public:
  using LetGo = void (*)();
  explicit CQZMustNotWaitForTheUser(LetGo letGo);
  ~CQZMustNotWaitForTheUser();
  CQZMustNotWaitForTheUser(const CQZMustNotWaitForTheUser&) = delete;
  CQZMustNotWaitForTheUser& operator=(const CQZMustNotWaitForTheUser&) = delete;

  static bool Active() { return innermost_ != nullptr; }
  // Each work under way lets go of its turn, once; a modal dialog's start calls it.
  static void QuestionOpens();
  // Whether a modal dialog (a question, or a message that only tells) is open: what runs now
  // runs inside its loop.
  static bool AQuestionIsOpen();
  // Whether a question asked now would stand over an open one: the work under way runs
  // inside an open question's loop.
  static bool AskingWouldStackQuestions() {
    return innermost_ != nullptr && innermost_->questionsOpenAtStart_ > 0;
  }
  // Whether this work let go of its turn: its end then leaves the turn's bookkeeping alone,
  // which belongs to a later turn by now.
  bool LetGoOfItsTurn() const { return letGoDone_; }

 private:
  LetGo letGo_;
  bool letGoDone_ = false;
  // The questions whose loops this work runs inside: they stay open until it has returned.
  int questionsOpenAtStart_;
  CQZMustNotWaitForTheUser* outer_;
  static inline CQZMustNotWaitForTheUser* innermost_ = nullptr;
};
