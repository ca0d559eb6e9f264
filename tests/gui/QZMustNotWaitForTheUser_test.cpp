// A question asked by work that must not wait for the user (a display pass, a MIDI batch)
// while that work runs inside an open question's loop: every kind of modal dialog gives the
// user's Cancel at once, without showing, except a message that only tells. The same question
// shows when no question is open, and when the open question asks it itself (a dialog its own
// button opens). The questions are the toolkit's real dialogs; the test answers those that show.
#include "gui/QZMustNotWaitForTheUser.h"

#include <dlfcn.h>
#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/dialog.h>
#include <wx/dirdlg.h>
#include <wx/filedlg.h>
#include <wx/msgdlg.h>
#include <wx/textdlg.h>
#include <wx/timer.h>

#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <tuple>

#include "fixtures/WxToolkit.h"

namespace {

constexpr int kGtkResponseOk = -5;
// Bounds a hang, never a measure of speed.
constexpr int kPatienceMs = 30000;

struct Kind {
  const char* name;
  std::function<wxDialog*(wxWindow* parent)> make;
  bool onlyTells;
};

const Kind kKinds[] = {
    {"TextEntry",
     [](wxWindow* parent) { return new wxTextEntryDialog(parent, "Name?", "New list", "x"); },
     false},
    {"YesNoBox",
     [](wxWindow* parent) { return new wxMessageDialog(parent, "Sure?", "Delete", wxYES_NO); },
     false},
    {"OkCancelBox",
     [](wxWindow* parent) {
       return new wxMessageDialog(parent, "Go on?", "Clear", wxOK | wxCANCEL);
     },
     false},
    {"FileChooser", [](wxWindow* parent) { return new wxFileDialog(parent, "Open a list"); },
     false},
    {"FolderChooser", [](wxWindow* parent) { return new wxDirDialog(parent, "Add a folder"); },
     false},
    {"ProgramsOwnDialog",
     [](wxWindow* parent) { return new wxDialog(parent, wxID_ANY, "Settings"); }, false},
    {"MessageThatOnlyTells",
     [](wxWindow* parent) { return new wxMessageDialog(parent, "Saved", "Note", wxOK); }, true},
};

enum class AskedBy { WorkInsideTheOpenQuestion, TheOpenQuestionItself, WorkWithNoQuestionOpen };
const char* const kAskedByNames[] = {"ByWorkInsideTheOpenQuestion", "ByTheOpenQuestionItself",
                                     "ByWorkWithNoQuestionOpen"};

void PrintTo(const Kind& kind, std::ostream* out) {
  *out << kind.name;
}
void PrintTo(AskedBy askedBy, std::ostream* out) {
  *out << kAskedByNames[static_cast<int>(askedBy)];
}

int letGos = 0;
void CountLetGo() {
  ++letGos;
}

// Ends the dialog once it shows, with OK, from inside its own loop; a dialog that never shows
// is never touched. The toolkit's own message boxes run GTK's dialog loop, which only GTK's
// answer ends.
class AnswerOkOnceShown {
 public:
  explicit AnswerOkOnceShown(wxDialog* dialog) : dialog_(dialog) {
    look_.Bind(wxEVT_TIMER, [this](wxTimerEvent&) { Look(); });
    look_.Start(20);
  }

 private:
  void Look() {
    if (answered_) return;
    using Respond = void (*)(void*, int);
    static const auto respond =
        reinterpret_cast<Respond>(dlsym(RTLD_DEFAULT, "gtk_dialog_response"));
    if (dialog_->IsModal()) {
      answered_ = true;
      dialog_->EndModal(wxID_OK);
    } else if (dynamic_cast<wxMessageDialogBase*>(dialog_) && dialog_->GetHandle() && respond) {
      answered_ = true;
      respond(dialog_->GetHandle(), kGtkResponseOk);
    }
  }

  wxDialog* dialog_;
  bool answered_ = false;
  wxTimer look_;
};

// What the asker gets back: wxID_OK when the question showed (the test answers OK), wxID_CANCEL
// when it was refused; and how often the asking work let go of its turn.
struct Outcome {
  int answer = wxID_NONE;
  int letGos = 0;
};

class MustNotWaitForTheUser : public testing::TestWithParam<std::tuple<Kind, AskedBy>> {
 protected:
  void SetUp() override { KOVA_REQUIRE_DISPLAY(); }

  static int Ask(const Kind& kind, wxWindow* parent) {
    std::unique_ptr<wxDialog> dialog(kind.make(parent));
    AnswerOkOnceShown answer(dialog.get());
    return dialog->ShowModal();
  }

  // The question asked by a work of its own.
  static Outcome AskFromWork(const Kind& kind, wxWindow* parent) {
    letGos = 0;
    Outcome outcome;
    {
      const CQZMustNotWaitForTheUser work(CountLetGo);
      outcome.answer = Ask(kind, parent);
    }
    outcome.letGos = letGos;
    return outcome;
  }

  // Runs inside from within the loop of an open question that a work asked, as a controller
  // script's first question is; then ends that question. Whether the open question was still
  // open once inside had run goes to stillOpen.
  static void WithAQuestionOpen(const std::function<void(wxDialog& open)>& inside,
                                bool& stillOpen) {
    wxDialog open(nullptr, wxID_ANY, "First question");
    bool ran = false;
    wxTheApp->CallAfter([&] {
      inside(open);
      ran = true;
      stillOpen = open.IsModal();
      open.EndModal(wxID_OK);
    });
    wxTimer patience;
    patience.Bind(wxEVT_TIMER, [&](wxTimerEvent&) {
      if (open.IsModal()) open.EndModal(wxID_ABORT);
    });
    patience.StartOnce(kPatienceMs);
    const CQZMustNotWaitForTheUser asking(nullptr);
    EXPECT_EQ(open.ShowModal(), wxID_OK) << "the first question was ended by the patience";
    EXPECT_TRUE(ran);
  }
};

TEST_P(MustNotWaitForTheUser, AQuestionShowsUnlessWorkInsideAnOpenOneAsksIt) {
  const auto& [kind, askedBy] = GetParam();
  Outcome outcome;
  bool firstStillOpen = false;
  switch (askedBy) {
    case AskedBy::WorkInsideTheOpenQuestion:
      WithAQuestionOpen([&](wxDialog& open) { outcome = AskFromWork(kind, &open); },
                        firstStillOpen);
      EXPECT_TRUE(firstStillOpen) << "the open question lost its dialog";
      if (kind.onlyTells) {
        EXPECT_EQ(outcome.answer, wxID_OK) << "a message that only tells was not shown";
        EXPECT_EQ(outcome.letGos, 1);
      } else {
        EXPECT_EQ(outcome.answer, wxID_CANCEL) << "a question stood over the open one";
        EXPECT_EQ(outcome.letGos, 0) << "a question that never showed let the work's turn go";
      }
      // Once the first question has been answered, the next one asked shows.
      EXPECT_EQ(AskFromWork(kind, nullptr).answer, wxID_OK);
      break;
    case AskedBy::TheOpenQuestionItself:
      WithAQuestionOpen([&](wxDialog& open) { outcome.answer = Ask(kind, &open); }, firstStillOpen);
      EXPECT_EQ(outcome.answer, wxID_OK) << "the open question could not ask one of its own";
      break;
    case AskedBy::WorkWithNoQuestionOpen:
      outcome = AskFromWork(kind, nullptr);
      EXPECT_EQ(outcome.answer, wxID_OK);
      EXPECT_EQ(outcome.letGos, 1) << "the work held its turn under the question";
      break;
  }
}

std::string CaseName(const testing::TestParamInfo<std::tuple<Kind, AskedBy>>& info) {
  return std::string(std::get<0>(info.param).name) + "_" +
         kAskedByNames[static_cast<int>(std::get<1>(info.param))];
}

INSTANTIATE_TEST_SUITE_P(Dialogs, MustNotWaitForTheUser,
                         testing::Combine(testing::ValuesIn(kKinds),
                                          testing::Values(AskedBy::WorkInsideTheOpenQuestion,
                                                          AskedBy::TheOpenQuestionItself,
                                                          AskedBy::WorkWithNoQuestionOpen)),
                         CaseName);

}  // namespace
