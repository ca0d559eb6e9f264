// File choosers through the seam: scripted answers in order, recorded requests, a dialog
// without an answer cancelled, and the toolkit's real choosers carrying the given button
// labels.
#include <gtest/gtest.h>
#include <wx/dirdlg.h>
#include <wx/filedlg.h>

#include <memory>
#include <vector>

#include "fixtures/ScriptedUiHooks.h"
#include "fixtures/WxToolkit.h"
#include "platform/UiHooks.h"

namespace {

using kova::platform::GetUiHooks;
using kova::platform::UiButtonLabels;
using kova::test::ScriptedUiHooks;

// Aggregate order matters: the first label is read back below as ok and the second as cancel. The
// choosers here have no use checked for the last two.
const UiButtonLabels kLabels{"D'accord", "Annuler", "Oui", "Non"};

TEST(UiHooksFileChooser, ScriptedAnswersAreTakenInOrderAndRecorded) {
  ScriptedUiHooks hooks;
  hooks.QueueFileChoice(true, {"/music/a.wav", "/music/b.wav"});
  // The path queued with a refusal must never reach the caller, which the second call below
  // proves.
  hooks.QueueFileChoice(false, {"/music/ignored.wav"});
  std::vector<wxString> paths;
  EXPECT_TRUE(GetUiHooks().ChooseFiles(nullptr, "Title", "/start/", "Any|*.wav;*.WAV",
                                       wxFD_OPEN | wxFD_FILE_MUST_EXIST, kLabels, paths));
  EXPECT_EQ(paths, (std::vector<wxString>{"/music/a.wav", "/music/b.wav"}));
  // A marker value replaces the first result, so a cancelled call that cleared or filled the
  // vector would show.
  paths = {"untouched"};
  EXPECT_FALSE(GetUiHooks().ChooseFiles(nullptr, "Second", "", "Any|*", wxFD_OPEN, {}, paths));
  EXPECT_EQ(paths, std::vector<wxString>{"untouched"}) << "a cancelled dialog leaves the paths alone";
  // Both queued answers are used up by now, so this call finds none and must return false rather
  // than wait for a user.
  EXPECT_FALSE(GetUiHooks().ChooseFiles(nullptr, "Third", "", "Any|*", wxFD_OPEN, {}, paths))
      << "without a queued answer the dialog is cancelled";
  wxString folder = "untouched";
  // Queued only after the third call, which would otherwise have taken it. Folder choosers draw on
  // the same queue as file choosers.
  hooks.QueueFileChoice(true, {"/music"});
  EXPECT_TRUE(GetUiHooks().ChooseFolder(nullptr, "Folder", "/", kLabels, folder));
  EXPECT_EQ(folder, "/music");

  const auto calls = hooks.FileChooserCalls();
  // Requests are recorded whatever their outcome: one accepted, one refused, one without an answer
  // and one for a folder make 4.
  ASSERT_EQ(calls.size(), 4u);
  EXPECT_EQ(calls[0].title, "Title");
  EXPECT_EQ(calls[0].folder, "/start/");
  EXPECT_EQ(calls[0].wildcard, "Any|*.wav;*.WAV");
  EXPECT_EQ(calls[0].style, wxFD_OPEN | wxFD_FILE_MUST_EXIST);
  EXPECT_EQ(calls[0].labels.ok, "D'accord");
  EXPECT_EQ(calls[0].labels.cancel, "Annuler");
  // The second call passed {} for its labels, so they arrive empty.
  EXPECT_TRUE(calls[1].labels.ok.empty());
  EXPECT_EQ(calls[2].title, "Third");
  EXPECT_EQ(calls[3].style, -1) << "a folder chooser is told apart";
  EXPECT_EQ(calls[3].labels.cancel, "Annuler");
}

TEST(UiHooksFileChooser, TheToolkitsChoosersShowTheGivenButtonLabels) {
  KOVA_REQUIRE_DISPLAY();
  struct Case {
    const char* what;
    // A plain function pointer, so the lambdas below cannot capture. Each dialog is built only
    // when its turn in the loop comes, and is destroyed before the next one.
    std::unique_ptr<wxWindow> (*make)();
  } cases[] = {
      {"open", [] { return std::unique_ptr<wxWindow>(new wxFileDialog(nullptr, "Open", "", "",
                                                                       "Any|*", wxFD_OPEN)); }},
      {"save", [] {
         return std::unique_ptr<wxWindow>(new wxFileDialog(
             nullptr, "Save", "", "", "Any|*", wxFD_SAVE | wxFD_OVERWRITE_PROMPT));
       }},
      {"folder", [] { return std::unique_ptr<wxWindow>(new wxDirDialog(nullptr, "Folder")); }},
  };
  for (const Case& c : cases) {
    std::unique_ptr<wxWindow> chooser = c.make();
    // Read before any label is applied, as the baseline for the empty-label check that follows.
    const wxString ownAccept = kova::platform::ChooserButtonLabel(chooser.get(), true);
    ASSERT_FALSE(ownAccept.empty()) << c.what << ": the chooser has an accepting button";
    // Only the cancel label is set here, to show that the two buttons are handled independently.
    kova::platform::ApplyChooserButtonLabels(chooser.get(), {"", "Annuler", "", ""});
    EXPECT_EQ(kova::platform::ChooserButtonLabel(chooser.get(), true), ownAccept)
        << c.what << ": an empty label keeps the toolkit's own";
    EXPECT_EQ(kova::platform::ChooserButtonLabel(chooser.get(), false), "Annuler") << c.what;
    // Applied to the same chooser a second time, so a full set must also work after a partial one.
    kova::platform::ApplyChooserButtonLabels(chooser.get(), kLabels);
    EXPECT_EQ(kova::platform::ChooserButtonLabel(chooser.get(), true), "D'accord") << c.what;
    EXPECT_EQ(kova::platform::ChooserButtonLabel(chooser.get(), false), "Annuler") << c.what;
  }
}

}  // namespace
