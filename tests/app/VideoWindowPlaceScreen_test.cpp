// Where the video mixing window comes up, as a DJ sees it: the started program (default skin,
// its own seams) on a display of each size the skin is drawn for. On a first start the window
// must leave the decks, the track list's always-shown columns (where a track just added is
// found) and the list's scroll bars in view; a place the DJ gave it comes back after a restart.
#include <gtest/gtest.h>

#include <algorithm>
#include <ostream>
#include <string>
#include <vector>

#include "app/MainFunctions.h"
#include "app/QZDefaultSkin.h"
#include "app/QZSkins.h"
#include "common/QZActions.h"
#include "fixtures/SkinnedWindows.h"
#include "fixtures/StartedProgramFixture.h"
#include "fixtures/StartedProgramSteps.h"
#include "fixtures/WxToolkit.h"
#include "gui/QZAbstractList.h"
#include "gui/QZBrowsingSystem.h"
#include "gui/QZGuiCore.h"
#include "gui/QZVideoPreviewFrame.h"
#include "platform/DisplayModes.h"

namespace {

using kova::defaultskin::SkinSize;
using kova::platform::DisplayMode;

using kova::test::Text;

CQZPlaylist* TrackList() {
  return dynamic_cast<CQZPlaylist*>(QZBaseWindow::Controls[kQZControlPlaylist]);
}

// What of the track list must stay in view: the columns a DJ cannot hide, as the list has
// drawn them, and both scroll bars.
std::vector<std::pair<std::string, wxRect>> ListPartsInView(CQZPlaylist* view) {
  const wxRect list = view->GetScreenRect();
  const CQZAbstractList* lines = view->GetCurrentList();
  int end = 0;
  for (int i = 0; lines && i < lines->columnCount && i < kListColumnSlots; ++i) {
    const TListColumn& column = lines->columns[i];
    if (!column.hideable && column.visible) end = std::max(end, column.x + column.width);
  }
  const int bar = view->GetBarSize();
  return {{"the always-shown columns", wxRect(list.x, list.y, end, list.height)},
          {"the vertical scroll bar", wxRect(list.GetRight() + 1 - bar, list.y, bar, list.height)},
          {"the horizontal scroll bar",
           wxRect(list.x, list.GetBottom() + 1 - bar, list.width, bar)}};
}

class VideoWindowPlaceScreen : public kova::test::StartedProgramFixture,
                               public testing::WithParamInterface<SkinSize> {
 protected:
  void SetUpTheProgram() override {
    UseDisplay(DisplayMode{GetParam().width, GetParam().height, 24, 60});
  }
  void Start() {
    kova::test::PrepareApplicationStart();
    ASSERT_TRUE(RunApplicationStart());
    ASSERT_NE(MainFrame, nullptr);
    ASSERT_EQ(currentSkinWidth, GetParam().width);
    ASSERT_EQ(currentSkinHeight, GetParam().height);
    ASSERT_NE(videoGLFrame, nullptr);
    ASSERT_TRUE(kova::test::PumpUntil([] { return MainFrame->IsShownOnScreen(); }));
  }
};

TEST_P(VideoWindowPlaceScreen, AFirstStartOpensItWhereItCoversNoDeckAndNoTrackTitle) {
  Start();
  const wxRect window = kova::test::WaitForVideoWindowPlace();
  SCOPED_TRACE("video window at " + Text(window));
  ASSERT_TRUE(videoGLFrame->IsShownOnScreen()) << "video mixing is on by default";
  EXPECT_GE(window.width, 200);
  EXPECT_GE(window.height, 120);
  EXPECT_TRUE(wxRect(0, 0, GetParam().width, GetParam().height).Contains(window))
      << "on the screen";
  const std::vector<wxRect> decks = kova::test::DeckAreasOnScreen();
  for (int deck = 0; deck < 2; ++deck) {
    ASSERT_FALSE(decks[deck].IsEmpty()) << deck;
    EXPECT_FALSE(window.Intersects(decks[deck])) << "deck " << deck << " at " << Text(decks[deck]);
  }
  CQZPlaylist* list = TrackList();
  ASSERT_NE(list, nullptr);
  ASSERT_TRUE(list->IsShownOnScreen());
  for (const auto& [part, area] : ListPartsInView(list)) {
    ASSERT_FALSE(area.IsEmpty()) << part;
    EXPECT_FALSE(window.Intersects(area)) << part << " at " << Text(area);
  }
}

TEST_P(VideoWindowPlaceScreen, APlaceTheDjGaveItComesBackAfterARestart) {
  Start();
  const wxRect first = kova::test::WaitForVideoWindowPlace();
  // The DJ takes the window elsewhere (without a window manager the test moves it, as the
  // DJ's drag of its title bar would).
  const wxPoint moved(first.x > 200 ? first.x - 150 : first.x + 150, 40);
  videoGLFrame->Move(moved);
  kova::test::PumpUntil([&] { return videoGLFrame->GetPosition() == moved; });
  const wxRect left = videoGLFrame->GetRect();
  CloseTheProgram();

  Start();
  EXPECT_EQ(Text(kova::test::WaitForVideoWindowPlace()), Text(left)) << "after a restart";
  CloseTheProgram();
  Start();
  EXPECT_EQ(Text(kova::test::WaitForVideoWindowPlace()), Text(left)) << "after a second restart";
}

INSTANTIATE_TEST_SUITE_P(Sizes, VideoWindowPlaceScreen,
                         testing::ValuesIn(kova::defaultskin::kSizes),
                         [](const testing::TestParamInfo<SkinSize>& info) {
                           return std::to_string(info.param.width) + "x" +
                                  std::to_string(info.param.height);
                         });

}  // namespace
