// File choosers through the seam: scripted answers in order, recorded requests, and a
// dialog without an answer cancelled.
#include <gtest/gtest.h>
#include <wx/filedlg.h>

#include <vector>

#include "platform/UiHooks.h"

namespace {

using kova::platform::GetUiHooks;
using kova::platform::ScriptedUiHooks;

TEST(UiHooksFileChooser, ScriptedAnswersAreTakenInOrderAndRecorded) {
  ScriptedUiHooks hooks;
  hooks.QueueFileChoice(true, {"/music/a.wav", "/music/b.wav"});
  hooks.QueueFileChoice(false, {"/music/ignored.wav"});
  std::vector<wxString> paths;
  EXPECT_TRUE(GetUiHooks().ChooseFiles(nullptr, "Title", "/start/", "Any|*.wav;*.WAV",
                                       wxFD_OPEN | wxFD_FILE_MUST_EXIST, paths));
  EXPECT_EQ(paths, (std::vector<wxString>{"/music/a.wav", "/music/b.wav"}));
  paths = {"untouched"};
  EXPECT_FALSE(GetUiHooks().ChooseFiles(nullptr, "Second", "", "Any|*", wxFD_OPEN, paths));
  EXPECT_EQ(paths, std::vector<wxString>{"untouched"}) << "a cancelled dialog leaves the paths alone";
  EXPECT_FALSE(GetUiHooks().ChooseFiles(nullptr, "Third", "", "Any|*", wxFD_OPEN, paths))
      << "without a queued answer the dialog is cancelled";
  wxString folder = "untouched";
  hooks.QueueFileChoice(true, {"/music"});
  EXPECT_TRUE(GetUiHooks().ChooseFolder(nullptr, "Folder", "/", folder));
  EXPECT_EQ(folder, "/music");

  const auto calls = hooks.FileChooserCalls();
  ASSERT_EQ(calls.size(), 4u);
  EXPECT_EQ(calls[0].title, "Title");
  EXPECT_EQ(calls[0].folder, "/start/");
  EXPECT_EQ(calls[0].wildcard, "Any|*.wav;*.WAV");
  EXPECT_EQ(calls[0].style, wxFD_OPEN | wxFD_FILE_MUST_EXIST);
  EXPECT_EQ(calls[2].title, "Third");
  EXPECT_EQ(calls[3].style, -1) << "a folder chooser is told apart";
}

}  // namespace
