// The skinned drop-down list: entries and separators, selection with and without firing,
// choices from the popup menu (through the scripted dialog hooks) and the caption layout.
#include "gui/QZDropDownList.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "common/QZPointerList.h"
#include "fixtures/ControlProbes.h"
#include "fixtures/ScriptedUiHooks.h"
#include "fixtures/SkinnedControlFixture.h"
#include "fixtures/SkinnedWindows.h"
#include "fixtures/WxToolkit.h"
#include "platform/UiHooks.h"

namespace {

using kova::test::ControlCalls;
using kova::test::FindInk;
using kova::test::InkBox;
using kova::test::ReadCanvas;
using kova::test::ShownSkinnedFrame;
using kova::test::ToColour;
using kova::test::ToolkitReady;
namespace skin = kova::testskin;

using kova::test::Calls;
using kova::test::RecordCall;

// Each test builds its lists through List and feeds input through Click. The callbacks write to
// one log read with ControlCalls, where "B2@1" means the before-select callback ran while 2 was
// still selected and "S4@1" that the select callback ran with 4 in place.
class DropDownTest : public kova::test::SkinnedControlFixture {
 protected:
  // The test skin's list with entries "1/4", a separator, "1/2", "1", "2".
  CQZDropDownList* List(std::initializer_list<std::pair<const char*, std::string>> c = {}) {
    // No test deletes the list; it is created on the fixture frame's window.
    auto* list = new CQZDropDownList(frame_->window(), 30, 1);
    CQZParameterList params;
    // EXPECT rather than ASSERT, because a fatal assertion returns without a value and cannot be
    // used in a function that returns a pointer.
    EXPECT_TRUE(kova::test::TestSkinElementWith("dropdown_time", -1, c, params));
    list->RefreshCoordinates(&params);
    // The empty text becomes the separator. It takes index 1, so "1/2", "1" and "2" have the
    // indexes 2, 3 and 4 that the tests rely on.
    for (const char* text : {"1/4", "", "1/2", "1", "2"}) list->AddItem(text);
    list->OnBeforeSelect = RecordCall<'B'>;
    list->OnSelect = RecordCall<'S'>;
    return list;
  }
  // Only the kind of input and the button vary; the point (5, 5) and the other arguments stay
  // fixed, so differing results come from those two alone.
  static void Click(CQZDropDownList* list, int kind, int button = 1) {
    list->EmulateAction(kind, 0, 5, 5, button, -1, 0, -1, -1, -1, L' ', 1);
  }
};

TEST_F(DropDownTest, ASeparatorTakesAnIndexButCannotBeSelected) {
  CQZDropDownList* list = List();
  EXPECT_EQ(list->GetEntryCount(), 5);
  EXPECT_EQ(list->GetSelected(), -1);
  // A second argument of 0 changes the selection silently; with 1, as further down, the callbacks
  // run.
  list->SetSelected(2, 0);
  EXPECT_EQ(list->GetSelected(), 2);
  EXPECT_EQ(list->GetCaption(), "1/2");
  EXPECT_TRUE(ControlCalls().empty());
  // Index 1 is the separator, 5 the first index past the five entries, 7 lies further out and -1
  // means no selection. Firing is requested each time, so a refused index must leave both the
  // selection and the log untouched.
  for (int index : {1, 5, 7, -1}) {
    list->SetSelected(index, 1);
    EXPECT_EQ(list->GetSelected(), 2) << index;
  }
  EXPECT_TRUE(ControlCalls().empty());
  list->SetSelected(4, 1);
  EXPECT_EQ(list->GetCaption(), "2");
  EXPECT_EQ(ControlCalls(), (Calls{"B2@1", "S4@1"}));
}

TEST_F(DropDownTest, ListsOpenOnReleaseAndReChoosingFiresBothCallbacks) {
  kova::test::ScriptedUiHooks hooks;
  CQZDropDownList* list = List();
  Click(list, kQZInputPress);
  Click(list, kQZInputMidi);
  Click(list, kQZInputShortcut);
  EXPECT_TRUE(hooks.PopupMenuCalls().empty());

  // The choice has to be queued before the click, because the scripted menu answers while the
  // release is being handled.
  hooks.QueueMenuChoice(CQZDropDownList::kFirstMenuId + 3);
  Click(list, kQZInputRelease);
  ASSERT_EQ(hooks.PopupMenuCalls().size(), 1u);
  const auto call = hooks.PopupMenuCalls()[0];
  EXPECT_EQ(call.window, list);
  EXPECT_EQ(call.x, 0);
  EXPECT_EQ(call.y, 0);
  EXPECT_EQ(call.labels, (std::vector<wxString>{"1/4", "1/2", "1", "2"}));
  // A menu id is kFirstMenuId plus the entry's index, not its place among the labels. The
  // separator at index 1 therefore leaves a gap at 3001, and 3003 leads back to entry 3, "1".
  EXPECT_EQ(call.ids, (std::vector<int>{3000, 3002, 3003, 3004}));
  EXPECT_EQ(list->GetSelected(), 3);
  EXPECT_EQ(list->GetCaption(), "1");

  hooks.QueueMenuChoice(CQZDropDownList::kFirstMenuId + 3);
  // Button 3 opens the list as well, and choosing the entry that is already selected still logs B3
  // and S3.
  Click(list, kQZInputRelease, 3);
  Click(list, kQZInputRelease);  // nothing chosen
  EXPECT_EQ(ControlCalls(), (Calls{"B-1@1", "S3@1", "B3@1", "S3@1"}));

  // A menu event of the toolkit reaches the same handler.
  wxCommandEvent event(wxEVT_MENU, CQZDropDownList::kFirstMenuId);
  // Id 3000 minus kFirstMenuId gives index 0, without a popup being opened.
  list->GetEventHandler()->ProcessEvent(event);
  EXPECT_EQ(list->GetSelected(), 0);
  EXPECT_EQ(list->GetCaption(), "1/4");
}

TEST_F(DropDownTest, CaptionAlignment) {
  const wxColour white = *wxWHITE;
  CQZDropDownList* left = List({{"fontname", "arial"}, {"fontsize", "1"}});
  left->SetCaption("HHH");
  const InkBox l = FindInk(ReadCanvas(left), white, 60);
  ASSERT_FALSE(l.empty());
  EXPECT_LE(l.left, 2);

  CQZDropDownList* right = List({{"fontname", "arial"}, {"fontsize", "1"}, {"fontalign", "right"}});
  right->SetCaption("HHH");
  const InkBox r = FindInk(ReadCanvas(right), white, 60);
  EXPECT_NEAR(r.right, skin::kDropDownBack.w - 1, 2);  // ends at the right edge
  EXPECT_EQ(r.top, l.top);                             // and starts at the top like left

  CQZDropDownList* centred = List(
      {{"fontname", "arial"}, {"fontsize", "1"}, {"fontalign", "center"}, {"fontoffsetx", "10"}});
  centred->SetCaption("HHH");
  const InkBox c = FindInk(ReadCanvas(centred), white, 60);
  // Pixel columns run from 0 to w - 1, so their middle is (w - 1) / 2; a width of 101 would give
  // 50, and the offset moves it to 60.
  EXPECT_NEAR((c.left + c.right) / 2.0, (skin::kDropDownBack.w - 1) / 2.0 + 10, 2);
  EXPECT_GT(c.top, l.top);

  CQZDropDownList* hidden = List({{"dontshowlabel", "yes"}});
  hidden->SetCaption("HHH");
  EXPECT_TRUE(FindInk(ReadCanvas(hidden), white, 60).empty());
  EXPECT_TRUE(kova::test::AllColour(ReadCanvas(hidden), ToColour(skin::kDropDownBackColour), 0));

  CQZDropDownList* opaque =
      List({{"transparent", "no"}, {"backcolor", "#204060"}, {"bordervisible", "yes"}});
  const kova::test::CanvasPixels canvas = ReadCanvas(opaque);
  // The border occupies row 0, and the fill checked next starts at column 1, row 1.
  EXPECT_TRUE(kova::test::AllColour(canvas, wxColour(0xFF, 0, 0), 0, wxRect(2, 0, 100, 1)));
  EXPECT_TRUE(kova::test::AllColour(canvas, wxColour(0x20, 0x40, 0x60), 0, wxRect(1, 1, 100, 20)));
}

}  // namespace
