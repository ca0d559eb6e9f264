// The video window's place is the DJ's to give: the started program (default skin, its own
// seams) on the 1440 x 900 test display, with a real window manager (openbox), without one, and
// after one quit.
// With video off at start the skin's Video button opens the window where a first start puts
// it, clear of the decks, and that place the program chose is never stored as the DJ's; a
// place the DJ gives by dragging the window's title bar is stored and comes back, and a stored
// place survives starts and closes exactly as it was stored.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "app/MainFunctions.h"
#include "common/QZActions.h"
#include "fixtures/DesktopSteps.h"
#include "fixtures/InstallationRig.h"
#include "fixtures/ServerInput.h"
#include "fixtures/SkinnedWindows.h"
#include "fixtures/StartedProgramFixture.h"
#include "fixtures/StartedProgramSteps.h"
#include "fixtures/WindowManagerRig.h"
#include "fixtures/WxToolkit.h"
#include "gui/QZCustomControl.h"
#include "gui/QZGuiCore.h"
#include "gui/QZVideoPreviewFrame.h"

namespace {

using kova::test::Text;

const char* const kPlaceKeys[] = {"VideoX", "VideoY", "VideoW", "VideoH", "VideoFullScreen"};

// Whether the window's place is what the display server shows, the window manager's frame
// included, within a pixel each way.
bool WithinAPixel(const wxRect& a, const wxRect& b) {
  return std::abs(a.x - b.x) <= 1 && std::abs(a.y - b.y) <= 1 &&
         std::abs(a.width - b.width) <= 1 && std::abs(a.height - b.height) <= 1;
}

// Whether the display server shows window (mapped and viewable).
bool MappedOnTheServer(wxWindow* window) { return !kova::test::ServerPlace(window).IsEmpty(); }

// The desktops the program meets.
enum class Desktop {
  kWindowManager,
  kNone,
  // A window manager framed the program's windows earlier in the process and has quit since:
  // the toolkit keeps the frame it learned then, and turns a window's place on the server into
  // an outer corner that frame's size up and to the left of it.
  kWindowManagerGone,
};

class VideoWindowDjPlaceScreen : public kova::test::StartedProgramFixture,
                                 public testing::WithParamInterface<Desktop> {
 protected:
  void SetUpTheProgram() override {
    if (GetParam() == Desktop::kNone) return;
    if (!RunAWindowManager()) GTEST_SKIP() << "no window manager (openbox) to run";
    if (GetParam() == Desktop::kWindowManagerGone) {
      RunOnceUnderTheWindowManager();
      windowManager_.reset();
    }
  }

  // A run that shows the main window and the video window in the window manager's frames;
  // what it leaves in the user's home goes with it, so the test's own run is a first start.
  void RunOnceUnderTheWindowManager() {
    ASSERT_TRUE(kova::test::StartProgramUntilItsWindowShows());
    ASSERT_NE(videoGLFrame, nullptr);
    kova::test::WaitForVideoWindowPlace();
    ASSERT_TRUE(videoGLFrame->IsShownOnScreen()) << "video mixing is on by default";
    ASSERT_FALSE(kova::test::ServerPlaceWhenSettled(videoGLFrame).IsEmpty());
    Close();
    for (const auto& entry : std::filesystem::directory_iterator(env_.home())) {
      std::filesystem::remove_all(entry.path());
    }
  }
  bool OnADesktop() const { return GetParam() == Desktop::kWindowManager; }

  void Start() {
    ASSERT_TRUE(kova::test::StartProgramUntilItsWindowShows());
    ASSERT_NE(videoGLFrame, nullptr);
    kova::test::WaitUntilTheMainWindowStaysPut();
    kova::test::WaitForVideoWindowPlace();
  }
  void Close() { CloseTheProgram(); }

  // The place keys as the settings file holds them, -12345 for one it does not hold.
  std::vector<int> StoredPlace() const {
    std::vector<int> place;
    for (const char* key : kPlaceKeys) place.push_back(kova::test::StoredSetting(env_, key));
    return place;
  }
};

TEST_P(VideoWindowDjPlaceScreen, TheVideoButtonOpensItClearOfTheDecksAndStoresNoPlaceOfItsOwn) {
  kova::test::WriteStoredSettings(env_, {{"VideoEnabled", 0}});
  Start();
  ASSERT_EQ(cfg_enable_video_mixing_window, 0);
  ASSERT_FALSE(MappedOnTheServer(videoGLFrame)) << "the video window is not on the screen";

  QZCustomControl* button = GetActionControl(GetActionIndex("enable_video"), -1);
  ASSERT_NE(button, nullptr);
  ASSERT_TRUE(button->IsShownOnScreen());
  kova::test::RealClick(button, button->GetClientSize().x / 2, button->GetClientSize().y / 2);
  ASSERT_TRUE(kova::test::PumpUntil([] { return videoGLFrame->IsShownOnScreen(); }))
      << "the Video button opens the video window";

  const wxRect window = kova::test::ServerPlaceWhenSettled(videoGLFrame);
  ASSERT_FALSE(window.IsEmpty()) << "the display server shows the window";
  kova::test::CaptureScreenWhenAsked(OnADesktop() ? "video_opened_on_a_desktop"
                                                  : "video_opened_without_a_window_manager");
  SCOPED_TRACE("video window on the screen at " + Text(window));
  const std::vector<wxRect> decks = kova::test::DeckAreasOnScreen();
  for (int deck = 0; deck < 2; ++deck) {
    ASSERT_FALSE(decks[deck].IsEmpty()) << deck;
    EXPECT_FALSE(window.Intersects(decks[deck]))
        << "over deck " << char('A' + deck) << " at " << Text(decks[deck]);
  }

  Close();
  EXPECT_EQ(kova::test::StoredSetting(env_, "VideoEnabled"), 1) << "the close saved";
  for (const char* key : kPlaceKeys) {
    EXPECT_EQ(kova::test::StoredSetting(env_, key), -12345)
        << key << " is stored, though the DJ gave the window no place";
  }
}

TEST_P(VideoWindowDjPlaceScreen, AFirstStartWithVideoOnStoresNoPlaceOfItsOwn) {
  Start();
  ASSERT_TRUE(videoGLFrame->IsShownOnScreen()) << "video mixing is on by default";
  // Whatever the window manager makes of the program's place has happened by now.
  const wxRect window = kova::test::ServerPlaceWhenSettled(videoGLFrame);
  ASSERT_FALSE(window.IsEmpty());
  Close();
  for (const char* key : kPlaceKeys) {
    EXPECT_EQ(kova::test::StoredSetting(env_, key), -12345)
        << key << " is stored, though the DJ gave the window at " << Text(window) << " no place";
  }
}

TEST_P(VideoWindowDjPlaceScreen, AStoredPlaceComesBackAsStoredOverStartsAndCloses) {
  const std::vector<int> stored = {300, 200, 420, 360, 0};
  kova::test::WriteStoredSettings(env_, {{"VideoX", stored[0]},
                                         {"VideoY", stored[1]},
                                         {"VideoW", stored[2]},
                                         {"VideoH", stored[3]},
                                         {"VideoFullScreen", stored[4]}});
  for (int run = 1; run <= 2; ++run) {
    SCOPED_TRACE("start " + std::to_string(run));
    Start();
    ASSERT_TRUE(videoGLFrame->IsShownOnScreen());
    const wxRect server = kova::test::ServerPlaceWhenSettled(videoGLFrame);
    EXPECT_EQ(server.GetPosition(), wxPoint(stored[0], stored[1]))
        << "where the display server shows it, frame and all: " << Text(server);
    std::vector<int> kept(5);
    GetVideoWindowPos(kept[0], kept[1], kept[2], kept[3], kept[4]);
    EXPECT_EQ(kept, stored) << "the place the program keeps for the window";
    Close();
    EXPECT_EQ(StoredPlace(), stored) << "stored after the close";
  }
}

INSTANTIATE_TEST_SUITE_P(Desktops, VideoWindowDjPlaceScreen,
                         testing::Values(Desktop::kWindowManager, Desktop::kNone,
                                         Desktop::kWindowManagerGone),
                         [](const testing::TestParamInfo<Desktop>& info) {
                           switch (info.param) {
                             case Desktop::kWindowManager:
                               return "WithAWindowManager";
                             case Desktop::kNone:
                               return "WithoutAWindowManager";
                             case Desktop::kWindowManagerGone:
                               break;
                           }
                           return "AfterTheWindowManagerQuit";
                         });

}  // namespace

namespace {

// The DJ's own hand on a desktop: a drag of the window's title bar under openbox.
class VideoWindowDraggedScreen : public kova::test::StartedProgramFixture {
 protected:
  void SetUpTheProgram() override {
    if (!RunAWindowManager()) GTEST_SKIP() << "no window manager (openbox) to run";
  }
  void Start() {
    ASSERT_TRUE(kova::test::StartProgramUntilItsWindowShows());
    ASSERT_NE(videoGLFrame, nullptr);
    kova::test::WaitForVideoWindowPlace();
    ASSERT_TRUE(videoGLFrame->IsShownOnScreen()) << "video mixing is on by default";
  }
};

TEST_F(VideoWindowDraggedScreen, APlaceTheDjDragsItToIsStoredAndComesBack) {
  Start();
  const wxRect before = kova::test::ServerPlaceWhenSettled(videoGLFrame);
  ASSERT_FALSE(before.IsEmpty());
  // The DJ carries the window up and left by its title bar.
  const wxRect dragged = kova::test::DragByTheTitleBar(videoGLFrame, wxPoint(-300, -250));
  ASSERT_FALSE(dragged.IsEmpty());
  SCOPED_TRACE("dragged from " + Text(before) + " to " + Text(dragged));
  ASSERT_TRUE(kova::test::PumpUntil([&] {
    return videoGLFrame->GetPosition() == dragged.GetPosition();
  })) << "the toolkit knows the new place: "
      << Text(videoGLFrame->GetRect());

  // The DJ closes the window and opens it again with the skin's Video button: it comes back
  // where they left it.
  videoGLFrame->Close();
  ASSERT_TRUE(kova::test::PumpUntil([] { return !MappedOnTheServer(videoGLFrame); }));
  QZCustomControl* button = GetActionControl(GetActionIndex("enable_video"), -1);
  ASSERT_NE(button, nullptr);
  ASSERT_TRUE(kova::test::PumpUntil([&] { return button->IsShownOnScreen(); }));
  kova::test::RealClick(button, button->GetClientSize().x / 2, button->GetClientSize().y / 2);
  ASSERT_TRUE(kova::test::PumpUntil([] { return MappedOnTheServer(videoGLFrame); }));
  const wxRect reopened = kova::test::ServerPlaceWhenSettled(videoGLFrame);
  EXPECT_TRUE(WithinAPixel(reopened, dragged)) << "opened again at " << Text(reopened);

  CloseTheProgram();
  EXPECT_EQ(kova::test::StoredSetting(env_, "VideoX"), dragged.x);
  EXPECT_EQ(kova::test::StoredSetting(env_, "VideoY"), dragged.y);
  EXPECT_EQ(kova::test::StoredSetting(env_, "VideoFullScreen"), 0);

  Start();
  const wxRect again = kova::test::ServerPlaceWhenSettled(videoGLFrame);
  EXPECT_TRUE(WithinAPixel(again, dragged)) << "after a restart at " << Text(again);
}

}  // namespace
