// File-open dialogs through the seam: scripted answers in order, recorded requests, and a
// dialog without an answer cancelled.
#include <gtest/gtest.h>
#include <wx/filedlg.h>

#include "platform/UiHooks.h"

namespace {

using kova::platform::GetUiHooks;
using kova::platform::ScriptedUiHooks;

// The calls go through GetUiHooks(), yet the answers and records are those of the local hooks
// object.
TEST(UiHooksFileOpen, ScriptedAnswersAreTakenInOrderAndRecorded) {
  ScriptedUiHooks hooks;
  hooks.QueueFileOpenAnswer(true, "/music/a.wav");
  // Accepted is false, so this path must not be handed out.
  hooks.QueueFileOpenAnswer(false, "/music/ignored.wav");
  wxString path = "untouched";
  EXPECT_TRUE(GetUiHooks().ChooseFileToOpen(nullptr, "Title", "/start/", "Any|*.wav;*.WAV",
                                            wxFD_OPEN | wxFD_FILE_MUST_EXIST, path));
  EXPECT_EQ(path, "/music/a.wav");
  // Reset to a marker, since the first call left its own answer in path.
  path = "untouched";
  EXPECT_FALSE(GetUiHooks().ChooseFileToOpen(nullptr, "Second", "", "Any|*", wxFD_OPEN, path));
  EXPECT_EQ(path, "untouched") << "a cancelled dialog leaves the path alone";
  // Two answers were queued and two calls took them, so the third finds nothing.
  EXPECT_FALSE(GetUiHooks().ChooseFileToOpen(nullptr, "Third", "", "Any|*", wxFD_OPEN, path))
      << "without a queued answer the dialog is cancelled";
  const auto calls = hooks.FileOpenCalls();
  // Refused and unanswered requests count too: 1 accepted, 1 refused and 1 unanswered.
  ASSERT_EQ(calls.size(), 3u);
  EXPECT_EQ(calls[0].title, "Title");
  EXPECT_EQ(calls[0].folder, "/start/");
  EXPECT_EQ(calls[0].wildcard, "Any|*.wav;*.WAV");
  EXPECT_EQ(calls[0].style, wxFD_OPEN | wxFD_FILE_MUST_EXIST);
  EXPECT_EQ(calls[2].title, "Third");
}

}  // namespace
