#include "app/CloseOnSignal.h"

#include <wx/app.h>
#include <wx/dialog.h>
#include <wx/modalhook.h>
#include <wx/msgdlg.h>
#include <wx/timer.h>

#include <glib-unix.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <memory>
#include <vector>

#include "app/MainFunctions.h"
#include "common/QZStore.h"
#include "gui/QZGuiCore.h"
#include "platform/DisplayErrors.h"
#include "platform/TellingDialog.h"
#include "platform/ToolkitFunctions.h"
#include "platform/UiHooks.h"

namespace kova::app {
namespace {

constexpr int kTerminationSignals[] = {SIGTERM, SIGINT, SIGHUP};

// The signal that came before the main loop's signal sources were there; 0 for none.
volatile sig_atomic_t heldSignal = 0;

extern "C" void HoldSignal(int signal) { heldSignal = signal; }

// How often a close that has to wait (start-up, an open dialog) looks again.
constexpr int kRetryMs = 100;

bool SignalCloseUnderWay();

// What a dialog that a signal's close does not show would have said, for the program's log:
// nobody is there to answer it, and its message (a store that could not be saved) must not
// be lost.
void LogDialogNotShown(wxDialog* dialog) {
  wxString text = dialog->GetTitle();
  if (const auto* box = dynamic_cast<const wxMessageDialogBase*>(dialog)) {
    if (!text.empty()) text += ": ";
    text += box->GetMessage();
    if (!box->GetExtendedMessage().empty()) text += " " + box->GetExtendedMessage();
  } else if (const auto* telling = dynamic_cast<const kova::platform::TellingDialog*>(dialog)) {
    if (!text.empty()) text += ": ";
    text += telling->ToldText();
  }
  std::fprintf(stderr, "%s\n", text.utf8_str().data());
}

// The modal dialogs that run, innermost last, the toolkit's own message boxes and file
// choosers included: the main window must not go while one of them runs its loop above it.
class OpenModalDialogs : public wxModalDialogHook {
 public:
  std::vector<wxDialog*> open;

 protected:
  int Enter(wxDialog* dialog) override {
    // A close a signal asked for answers its own messages and questions as cancelled at
    // once, as it ends the dialogs it found open: one that waited for an answer would hold
    // up the close, and every store after it, for good.
    if (SignalCloseUnderWay()) {
      LogDialogNotShown(dialog);
      return wxID_CANCEL;
    }
    open.push_back(dialog);
    return wxID_NONE;  // the dialog runs as usual
  }
  void Exit(wxDialog* dialog) override {
    const auto it = std::find(open.rbegin(), open.rend(), dialog);
    if (it != open.rend()) open.erase(std::next(it).base());
  }
};

struct SignalClose {
  bool requested = false;
  bool closing = false;
  bool startUpFinished = false;
  bool dialogsLeftToEnd = false;
  bool endProcessAfterTheClose = false;
  OpenModalDialogs modals;
  std::unique_ptr<wxTimer> retry;
  // The innermost open dialog as last asked to end, and how many turns it has been asked. Only
  // compared, never used: it may be gone.
  const wxDialog* asked = nullptr;
  int turnsAsked = 0;
};
SignalClose* state = nullptr;

bool SignalCloseUnderWay() { return state && state->requested && state->closing; }

// GTK's answer "cancel" to a dialog.
constexpr int kGtkResponseCancel = -6;
// The turns a dialog asked to end may take before the close lets it go: its loop returns in
// the turn after it was asked, unless a loop nobody can end runs above it or the dialog can no
// longer be asked (its window destroyed from outside, a second run of the same dialog).
constexpr int kTurnsToEnd = 10;

// Whether the toolkit's object is one of GTK's own dialogs, which GTK's answer ends.
bool IsGtkDialog(void* widget) {
  using TypeFn = unsigned long (*)();
  using IsAFn = int (*)(void*, unsigned long);
  static const auto dialogType = kova::platform::ToolkitFunction<TypeFn>("gtk_dialog_get_type");
  static const auto isA = kova::platform::ToolkitFunction<IsAFn>("g_type_check_instance_is_a");
  return widget && dialogType && isA && isA(widget, dialogType());
}

// The innermost open modal dialog ends as if cancelled. Only that one at a time: a dialog's
// loop can only end once the loops opened above it have ended, so ending an outer one in the
// same turn would leave it running for good. The next turn ends the next one. The toolkit's
// message boxes run GTK's own dialog loop, which only GTK's answer ends; it is looked up in
// the toolkit's libraries, loaded with the program, so no GTK header is needed. A dialog still
// open after kTurnsToEnd turns is let go: the close goes on whatever state the dialog is in
// (the process ends after it all the same).
void CancelInnermostDialog() {
  using Respond = void (*)(void* dialog, int response);
  static const auto respond = kova::platform::ToolkitFunction<Respond>("gtk_dialog_response");
  if (state->modals.open.empty()) return;
  wxDialog* dialog = state->modals.open.back();
  if (dialog != state->asked) {
    state->asked = dialog;
    state->turnsAsked = 0;
  }
  if (++state->turnsAsked > kTurnsToEnd) {
    std::fprintf(stderr, "A dialog did not end for the close: \"%s\"\n",
                 dialog->GetTitle().utf8_str().data());
    state->modals.open.pop_back();
    state->asked = nullptr;
    return;
  }
  if (dialog->IsModal()) {
    dialog->EndModal(wxID_CANCEL);
  } else if (respond && IsGtkDialog(dialog->GetHandle()) &&
             !kova::platform::DestroyedFromOutside(dialog)) {
    respond(dialog->GetHandle(), kGtkResponseCancel);
  }
}

void RetrySoon() {
  if (state->retry && !state->retry->IsRunning()) state->retry->StartOnce(kRetryMs);
}

// The window's own close, asked for by the user or by an earlier signal, runs or has run.
bool WindowCloseUnderWay() {
  return state->startUpFinished && (!MainFrame || MainFrame->CloseBegun());
}

void CloseIfRequested() {
  if (!state || !state->requested) return;
  if (state->closing) {
    // The dialogs open when the window's own close was found under way end one by one.
    if (!state->dialogsLeftToEnd) return;
    CancelInnermostDialog();
    state->dialogsLeftToEnd = !state->modals.open.empty();
    if (state->dialogsLeftToEnd) RetrySoon();
    return;
  }
  if (WindowCloseUnderWay()) {
    // That close ends the program; a question it shows must not hold up a logout.
    state->closing = true;
    state->dialogsLeftToEnd = true;
    CloseIfRequested();
    return;
  }
  // Popup menus and drags run loops of their own that no dialog hook sees: they end here,
  // and the close waits until those loops have returned.
  if (kova::platform::EndRunningPopupsAndDrags() && state->modals.open.empty()) {
    RetrySoon();
    return;
  }
  if (!state->startUpFinished || !state->modals.open.empty()) {
    CancelInnermostDialog();
    RetrySoon();
    return;
  }
  state->closing = true;
  // Forced: a logout does not wait for the exit question.
  MainFrame->Close(true);
  // The close has run to its end: the stores are written and the devices let go.
  if (state->endProcessAfterTheClose && !MainFrame) {
    std::fflush(nullptr);
    std::_Exit(0);
  }
}

// Runs on the main loop, called by the main loop's signal source after the signal came.
gboolean OnTerminationSignal(gpointer) {
  if (state) {
    state->requested = true;
    // Whatever the start or the close would tell about the stores now goes unread: the next
    // start tells it.
    HoldStoreNoticesForTheNextStart(true);
    CloseIfRequested();
  }
  return G_SOURCE_CONTINUE;
}

}  // namespace

void HoldTerminationSignalsUntilTheToolkitRuns() {
  struct sigaction hold = {};
  hold.sa_handler = &HoldSignal;
  sigemptyset(&hold.sa_mask);
  hold.sa_flags = SA_RESTART;  // the toolkit's start-up reads and waits as if nothing came
  // Handlers, not a blocked mask: the processes the toolkit starts meanwhile must not inherit
  // signals they cannot receive.
  for (int signal : kTerminationSignals) sigaction(signal, &hold, nullptr);
}

void CloseOnTerminationSignals() {
  if (state || !wxTheApp) return;
  state = new SignalClose();
  state->modals.Register();
  state->retry = std::make_unique<wxTimer>();
  state->retry->Bind(wxEVT_TIMER, [](wxTimerEvent&) { CloseIfRequested(); });
  // The main loop's own signal sources: signals that come faster than the loop turns are
  // taken together. The toolkit's handling writes a byte per signal to its wake-up pipe and
  // stops at an assertion dialog when a second one is there before the loop has read it.
  for (int signal : kTerminationSignals) {
    g_unix_signal_add(signal, &OnTerminationSignal, nullptr);
  }
  // The sources' handlers have taken the place of the holding one: a signal it noted goes
  // to them now, so it closes once a loop runs and start-up is over.
  if (const int held = heldSignal) raise(held);
}

void EndTheProcessOnceASignalsCloseIsDone() {
  if (state) state->endProcessAfterTheClose = true;
}

void TerminationSignalsStartUpFinished() {
  if (!state) return;
  state->startUpFinished = true;
  CloseIfRequested();
}

void StopClosingOnTerminationSignals() {
  if (!state) return;
  state->retry->Stop();
  state->modals.Unregister();
  HoldStoreNoticesForTheNextStart(false);
  // The toolkit may still call the handler while the process ends: it then finds no state
  // and does nothing, and the signal stays taken.
  delete state;
  state = nullptr;
}

namespace {

// The one close of the display's end: the signals' state marks it as a signal's close (a dialog
// asked for from now on is answered as cancelled), and the notices nobody can read now are
// kept for the next start.
class CloseOnTheDisplaysEnd final : public kova::platform::DisplayGoneClose {
 public:
  void CloseWithoutTheDisplay() override {
    if (state) {
      state->requested = true;
      state->closing = true;
    }
    HoldStoreNoticesForTheNextStart(true);
    CloseApplicationWithoutTheDisplay();
  }
};

}  // namespace

void CloseWhenTheDisplayGoes() {
  static CloseOnTheDisplaysEnd close;
  kova::platform::CloseWhenTheDisplayGoes(close);
}

}  // namespace kova::app
