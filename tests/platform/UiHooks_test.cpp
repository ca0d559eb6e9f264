// The seam of modal interactions: scripted answers in order, recorded calls, the cautious
// answer once the script runs out, and the hooks installed before coming back.
#include "platform/UiHooks.h"

#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/menu.h>

#include <vector>

#include "fixtures/ScriptedUiHooks.h"
#include "fixtures/WxToolkit.h"

namespace {

using kova::platform::CautiousAnswer;
using kova::platform::GetUiHooks;
using kova::platform::UiMessageBox;
using kova::test::ScriptedUiHooks;

// The rows pin an order of precedence: a style with wxCANCEL yields wxCANCEL, otherwise wxYES_NO
// yields wxNO, otherwise wxOK. So wxYES_NO | wxCANCEL gives wxCANCEL, not wxNO, centring and icon
// bits change nothing, and style 0 still gets wxOK.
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
  // Constructing the object is what installs it, so the free function UiMessageBox below reaches
  // it without being handed it.
  EXPECT_EQ(&GetUiHooks(), &hooks);
  hooks.QueueAnswer(wxYES);
  hooks.QueueAnswer(wxCANCEL);
  EXPECT_EQ(hooks.PendingAnswers(), 2u);
  EXPECT_EQ(UiMessageBox("Delete?", "Confirm", wxYES_NO), wxYES);
  // Answers leave the queue in the order they went in: the first box took wxYES, so this one gets
  // wxCANCEL.
  EXPECT_EQ(UiMessageBox("Save?", "Confirm", wxYES_NO | wxCANCEL), wxCANCEL);
  // The script has run out.
  EXPECT_EQ(UiMessageBox("Again?", "Confirm", wxYES_NO), wxNO);
  // No style or parent is passed here; the checks on calls[3] pin the defaults, a style containing
  // wxOK and a null parent.
  EXPECT_EQ(UiMessageBox("Done", "Message"), wxOK);
  EXPECT_EQ(hooks.PendingAnswers(), 0u);

  const auto calls = hooks.MessageBoxCalls();
  // Boxes answered after the script ran out are recorded as well, hence four calls for two queued
  // answers. The size is asserted because the indexing below would otherwise run past the end.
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
    // The block ends the inner object's life before the outer one is checked: its destructor puts
    // the previous hooks back, so nested hooks must go in reverse order of construction.
    ScriptedUiHooks inner;
    EXPECT_EQ(&GetUiHooks(), &inner);
    UiMessageBox("inner", "Message");
    EXPECT_EQ(inner.MessageBoxCalls().size(), 1u);
  }
  EXPECT_EQ(&GetUiHooks(), &outer);
  UiMessageBox("outer", "Message");
  // A count of one shows that the "inner" box was not recorded here too.
  ASSERT_EQ(outer.MessageBoxCalls().size(), 1u);
  EXPECT_EQ(outer.MessageBoxCalls()[0].message, wxString("outer"));
}

TEST(UiHooks, TextEntriesAndLabelledBoxesAreScriptedToo) {
  ScriptedUiHooks hooks;
  kova::platform::UiButtonLabels labels{"Gut", "Nein danke", "", ""};
  // A marker text, so that a cancelled entry which cleared the string or wrote the default "list
  // 1" into it would be noticed.
  wxString entered = "untouched";
  // No answer queued: the entry is cancelled and the text left alone.
  EXPECT_FALSE(GetUiHooks().GetTextFromUser("Name", "List", "list 1", nullptr, 5, 6, true, labels,
                                            entered));
  EXPECT_EQ(entered, wxString("untouched"));
  // The flag becomes the return value and the text goes into the output argument.
  hooks.QueueTextAnswer(true, "Warm-up");
  EXPECT_TRUE(GetUiHooks().GetTextFromUser("Name", "List", "", nullptr, -1, -1, false, labels,
                                           entered));
  EXPECT_EQ(entered, wxString("Warm-up"));
  const auto texts = hooks.TextEntryCalls();
  ASSERT_EQ(texts.size(), 2u);
  EXPECT_EQ(texts[0].defaultValue, wxString("list 1"));
  EXPECT_EQ(texts[0].x, 5);
  EXPECT_TRUE(texts[0].centre);
  EXPECT_EQ(texts[0].labels.cancel, wxString("Nein danke"));

  // A labelled box is answered like any other.
  hooks.QueueAnswer(wxYES);
  EXPECT_EQ(GetUiHooks().ShowLabelledMessageBox("Quit?", "App", wxYES_NO, nullptr, labels), wxYES);
  EXPECT_EQ(hooks.MessageBoxCalls().back().message, wxString("Quit?"));
}

TEST(UiHooks, WithoutTheToolkitTheDefaultShowsNothingAndAgreesToNothing) {
  if (wxTheApp) GTEST_SKIP() << "the toolkit runs: the default would show a real dialog";
  // No scripted hooks live in this test, so the call reaches the default ones. That relies on the
  // earlier tests' hooks having been removed by their destructors.
  EXPECT_EQ(UiMessageBox("Overwrite?", "Confirm", wxYES_NO), wxNO);
  EXPECT_EQ(UiMessageBox("Note", "Message", wxOK), wxOK);
}

// Menus need the toolkit, which the test above must run without: this one comes last.
TEST(UiHooks, PopupMenusAreScripted) {
  KOVA_REQUIRE_DISPLAY();
  ScriptedUiHooks hooks;
  wxMenu menu;
  menu.Append(1501, "Load on deck A");
  menu.AppendSeparator();
  menu.Append(1502, "Load on deck B");
  // With no choice queued the menu counts as dismissed, yet the call is still recorded, which is
  // why two calls are expected below.
  EXPECT_EQ(GetUiHooks().PopupMenu(nullptr, menu, 10, 20), wxID_NONE);
  hooks.QueueMenuChoice(1502);
  EXPECT_EQ(GetUiHooks().PopupMenu(nullptr, menu, -1, -1), 1502);
  const auto menus = hooks.PopupMenuCalls();
  ASSERT_EQ(menus.size(), 2u);
  // The separator adds no entry, so index 1 is the deck B item in both ids and labels.
  EXPECT_EQ(menus[0].ids, (std::vector<int>{1501, 1502}));
  EXPECT_EQ(menus[0].labels[1], wxString("Load on deck B"));
  EXPECT_EQ(menus[0].x, 10);
  EXPECT_EQ(menus[0].y, 20);

}

}  // namespace
