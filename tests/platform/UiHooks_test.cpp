// The seam of modal interactions: scripted answers in order, recorded calls, the cautious
// answer once the script runs out, and the hooks installed before coming back.
#include "platform/UiHooks.h"

#include <gtest/gtest.h>
#include <wx/app.h>

namespace {

using kova::platform::CautiousAnswer;
using kova::platform::GetUiHooks;
using kova::platform::ScriptedUiHooks;
using kova::platform::UiMessageBox;

TEST(UiHooks, TheCautiousAnswerAgreesToNothing) {
  struct Case {
    long style;
    int answer;
  } cases[] = {
      {wxOK, wxOK},
      {wxOK | wxCENTRE | wxICON_INFORMATION, wxOK},
      {wxYES_NO, wxNO},
      {wxYES_NO | wxCANCEL, wxCANCEL},
      {wxOK | wxCANCEL, wxCANCEL},
      {0, wxOK},
  };
  for (const Case& c : cases) EXPECT_EQ(CautiousAnswer(c.style), c.answer) << c.style;
}

TEST(UiHooks, ScriptedHooksRecordEachCallAndAnswerFromTheScript) {
  ScriptedUiHooks hooks;
  EXPECT_EQ(&GetUiHooks(), &hooks);
  hooks.QueueAnswer(wxYES);
  hooks.QueueAnswer(wxCANCEL);
  EXPECT_EQ(hooks.PendingAnswers(), 2u);
  EXPECT_EQ(UiMessageBox("Delete?", "Confirm", wxYES_NO), wxYES);
  EXPECT_EQ(UiMessageBox("Save?", "Confirm", wxYES_NO | wxCANCEL), wxCANCEL);
  // The script has run out.
  EXPECT_EQ(UiMessageBox("Again?", "Confirm", wxYES_NO), wxNO);
  EXPECT_EQ(UiMessageBox("Done", "Message"), wxOK);
  EXPECT_EQ(hooks.PendingAnswers(), 0u);

  const auto calls = hooks.MessageBoxCalls();
  ASSERT_EQ(calls.size(), 4u);
  EXPECT_EQ(calls[0].message, wxString("Delete?"));
  EXPECT_EQ(calls[0].caption, wxString("Confirm"));
  EXPECT_EQ(calls[0].style, static_cast<long>(wxYES_NO));
  EXPECT_EQ(calls[1].message, wxString("Save?"));
  EXPECT_EQ(calls[3].message, wxString("Done"));
  EXPECT_EQ(calls[3].caption, wxString("Message"));
  EXPECT_TRUE(calls[3].style & wxOK);
  EXPECT_EQ(calls[3].parent, nullptr);
}

TEST(UiHooks, InnerHooksGiveWayToTheOuterOnes) {
  ScriptedUiHooks outer;
  {
    ScriptedUiHooks inner;
    EXPECT_EQ(&GetUiHooks(), &inner);
    UiMessageBox("inner", "Message");
    EXPECT_EQ(inner.MessageBoxCalls().size(), 1u);
  }
  EXPECT_EQ(&GetUiHooks(), &outer);
  UiMessageBox("outer", "Message");
  ASSERT_EQ(outer.MessageBoxCalls().size(), 1u);
  EXPECT_EQ(outer.MessageBoxCalls()[0].message, wxString("outer"));
}

TEST(UiHooks, WithoutTheToolkitTheDefaultShowsNothingAndAgreesToNothing) {
  if (wxTheApp) GTEST_SKIP() << "the toolkit runs: the default would show a real dialog";
  EXPECT_EQ(UiMessageBox("Overwrite?", "Confirm", wxYES_NO), wxNO);
  EXPECT_EQ(UiMessageBox("Note", "Message", wxOK), wxOK);
}

}  // namespace
