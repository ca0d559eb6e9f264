// The video mixing window: its children and defaults, the fader both ways, moving and the
// full-screen toggle, keys on the output canvas, the cursor rule, closing by the user
// (hidden, renderers and repaints running on), the repaint step's refresh request and the
// start-up counter, and the in-skin preview control.
#include "gui/QZVideoPreviewFrame.h"

#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/button.h>
#include <wx/slider.h>
#include <wx/stattext.h>

#include <thread>

#include "fixtures/SkinnedWindows.h"
#include "fixtures/VideoWindowFixture.h"

namespace {

using kova::test::PumpUntil;

// The suite keeps the name its cases are known by.
using VideoWindowTest = kova::test::VideoWindowFixture;

TEST(VideoWindowAbsent, EveryCallWithoutTheWindowDoesNothing) {
  ASSERT_EQ(MainFrame1, nullptr);
  int x = 0, y = 0, w = 0, h = 0, fs = 7;
  GetVideoWindowPos(x, y, w, h, fs);
  EXPECT_EQ(x, 16);
  EXPECT_EQ(y, 100);
  EXPECT_EQ(w, 400);
  EXPECT_EQ(h, 370);
  EXPECT_EQ(fs, 0);
  const double before = alpha_video_crossfader;
  SetVideoFader(0.9);
  EXPECT_EQ(alpha_video_crossfader, before);
  SetVideoWindowPos(10, 10, 100, 100, 1);
  SetVideoPreviewControl(1, 0, 0, 10, 10, nullptr);
  ShowVideoPreviewControl(1);
  EXPECT_EQ(MainFrame1, nullptr);
}

TEST_F(VideoWindowTest, TheWindowHoldsItsCanvasButtonFaderAndLabel) {
  EXPECT_EQ(MainFrame1, video_);
  EXPECT_EQ(video_->GetClientSize(), wxSize(400, 338));
  QZGLCanvas* canvas = video_->GetOutputCanvas();
  ASSERT_NE(canvas, nullptr);
  EXPECT_EQ(canvas->GetName(), "TestGL");
  EXPECT_EQ(canvas->GetClientSize(), wxSize(400, 300));
  EXPECT_EQ(video_->GetFullScreenButton()->GetId(), 13003);
  EXPECT_EQ(video_->GetFullScreenButton()->GetLabel(), "Full screen");
  EXPECT_EQ(video_->GetFader()->GetId(), 13100);
  EXPECT_EQ(video_->GetFader()->GetValue(), 50);
  EXPECT_EQ(video_->GetFader()->GetMin(), 0);
  EXPECT_EQ(video_->GetFader()->GetMax(), 100);
  EXPECT_EQ(video_->GetFaderLabel()->GetLabel(), "Video X-Fader");
  QZVideoPreviewControl_GL* preview = video_->GetPreviewControl();
  ASSERT_NE(preview, nullptr);
  EXPECT_EQ(preview->GetName(), "QZVideoPreviewControl");
  EXPECT_EQ(preview->GetParent(), main_->window());
  EXPECT_FALSE(preview->IsShown());
  EXPECT_EQ(preview->GetPosition(), wxPoint(412, 66));
  EXPECT_EQ(preview->GetSize(), wxSize(200, 150));

  // The first paint starts the extension loader and makes the renderers of decks A and B;
  // without karaoke tracks the mix is black.
  ASSERT_TRUE(PaintOutput());
  EXPECT_TRUE(canvas->IsInitialised());
  ASSERT_NE(VideoSourceRenderer[0], nullptr);
  ASSERT_NE(VideoSourceRenderer[1], nullptr);
  EXPECT_EQ(VideoSourceRenderer[1]->GetDeckIndex(), 1);
  EXPECT_NE(glGetString(GL_VERSION), nullptr);
  EXPECT_EQ(openGLscreen_w, 400);
  EXPECT_EQ(openGLscreen_h, 300);
  EXPECT_EQ(OutputPixel(200, 150), wxColour(0, 0, 0));
}

TEST_F(VideoWindowTest, TheFaderFollowsTheCrossfaderAndTheSlider) {
  SetVideoFader(0.73);
  EXPECT_EQ(video_->GetFader()->GetValue(), 73);
  EXPECT_DOUBLE_EQ(alpha_video_crossfader, 0.73);
  SetVideoFader(0.0);
  EXPECT_EQ(video_->GetFader()->GetValue(), 0);

  // The user moves the slider: every scroll event of it sets the fader.
  wxSlider* fader = video_->GetFader();
  fader->SetValue(20);
  wxScrollEvent moved(wxEVT_SCROLL_THUMBTRACK, fader->GetId(), 20, wxHORIZONTAL);
  moved.SetEventObject(fader);
  fader->GetEventHandler()->ProcessEvent(moved);
  EXPECT_DOUBLE_EQ(alpha_video_crossfader, 0.2);
  fader->SetValue(100);
  wxScrollEvent released(wxEVT_SCROLL_CHANGED, fader->GetId(), 100, wxHORIZONTAL);
  released.SetEventObject(fader);
  fader->GetEventHandler()->ProcessEvent(released);
  EXPECT_DOUBLE_EQ(alpha_video_crossfader, 1.0);
}

TEST_F(VideoWindowTest, MovingTakesOnlyAPositionOfTwoNonNegativeValues) {
  int x = 0, y = 0, w = 0, h = 0, fs = 0;
  GetVideoWindowPos(x, y, w, h, fs);
  const wxPoint before(x, y);
  const wxSize size(w, h);
  EXPECT_EQ(size, video_->GetSize());
  SetVideoWindowPos(-1, 200, 640, 480, 0);
  GetVideoWindowPos(x, y, w, h, fs);
  EXPECT_EQ(wxPoint(x, y), before);
  EXPECT_EQ(wxSize(w, h), size);
  EXPECT_EQ(fs, 0);

  SetVideoWindowPos(300, 200, 640, 480, 0);
  GetVideoWindowPos(x, y, w, h, fs);
  EXPECT_EQ(wxPoint(x, y), wxPoint(300, 200));
  EXPECT_EQ(wxSize(w, h), size) << "the size arguments are not applied";
}

TEST_F(VideoWindowTest, APlacePastTheScreensEdgeIsTakenInUntilTheWholeWindowShows) {
  // Without a window manager the work area is the whole screen.
  const wxSize screen = wxGetDisplaySize();
  int x = 0, y = 0, w = 0, h = 0, fs = 0;
  GetVideoWindowPos(x, y, w, h, fs);
  const wxSize size(w, h);
  struct Case {
    wxPoint asked, placed;
  };
  const Case cases[] = {
      {wxPoint(2900, 1900), wxPoint(screen.x - size.x, screen.y - size.y)},
      {wxPoint(screen.x - size.x / 2, 40), wxPoint(screen.x - size.x, 40)},
      {wxPoint(60, screen.y - 1), wxPoint(60, screen.y - size.y)},
      {wxPoint(screen.x - size.x, screen.y - size.y), wxPoint(screen.x - size.x, screen.y - size.y)},
  };
  for (const Case& c : cases) {
    SetVideoWindowPos(c.asked.x, c.asked.y, 640, 480, 0);
    GetVideoWindowPos(x, y, w, h, fs);
    EXPECT_EQ(wxPoint(x, y), c.placed) << "asked for " << c.asked.x << "," << c.asked.y;
    EXPECT_EQ(wxSize(w, h), size) << "a window smaller than the screen keeps its size";
  }
}

// The picture and the control row inside the client area, the row's parts side by side.
void ExpectChildrenInside(QZVideoPreviewFrame* video, const wxSize& client) {
  const wxRect area(wxPoint(0, 0), client);
  const wxRect canvas = video->GetOutputCanvas()->GetRect();
  EXPECT_EQ(canvas, wxRect(0, 0, client.x, client.y - 38));
  const wxRect row[] = {video->GetFullScreenButton()->GetRect(), video->GetFader()->GetRect(),
                        video->GetFaderLabel()->GetRect()};
  for (int i = 0; i < 3; ++i) {
    EXPECT_TRUE(area.Contains(row[i])) << i;
    EXPECT_FALSE(row[i].Intersects(canvas)) << i;
    EXPECT_GT(row[i].width, 0) << i;
    if (i > 0) {
      EXPECT_LT(row[i - 1].GetRight(), row[i].x) << i;
    }
  }
  EXPECT_GE(row[0].width, video->GetFullScreenButton()->GetBestSize().x);
  EXPECT_GE(row[2].width, video->GetFaderLabel()->GetBestSize().x);
  // Squeezed below its own height the fader shows neither track nor thumb.
  EXPECT_GE(row[1].height, video->GetFader()->GetBestSize().y);
}

TEST_F(VideoWindowTest, AGivenSizeIsKeptAndTheChildrenFollowIt) {
  ExpectChildrenInside(video_, video_->GetClientSize());
  // Without a window manager the window has no frame: outer and client size are one.
  ASSERT_EQ(video_->GetSize(), video_->GetClientSize());
  int x = 0, y = 0, w = 0, h = 0, fs = 0;
  const wxSize given(380, 200);
  SetVideoWindowSize(given.x, given.y);
  // Reported as given at once, before the toolkit has applied it.
  GetVideoWindowPos(x, y, w, h, fs);
  EXPECT_EQ(wxSize(w, h), given);
  EXPECT_TRUE(PumpUntil([&] { return video_->GetClientSize() == given; }));
  ExpectChildrenInside(video_, given);

  // Leaving full screen puts the picture back above the row of the window's own size.
  video_->ToggleFullScreen();
  PumpUntil([&] { return video_->GetClientSize() != given; });
  video_->ToggleFullScreen();
  PumpUntil([&] { return video_->GetClientSize() == given; });
  ExpectChildrenInside(video_, given);

  // Sizes that would hide a child are raised to the least one; an empty size changes nothing.
  const wxSize least = video_->GetSmallestClientSize();
  EXPECT_LT(least.x, given.x);
  EXPECT_LT(least.y, given.y);
  SetVideoWindowSize(40, 30);
  GetVideoWindowPos(x, y, w, h, fs);
  EXPECT_EQ(wxSize(w, h), least);
  EXPECT_TRUE(PumpUntil([&] { return video_->GetClientSize() == least; }));
  ExpectChildrenInside(video_, least);
  SetVideoWindowSize(0, 300);
  SetVideoWindowSize(300, -1);
  GetVideoWindowPos(x, y, w, h, fs);
  EXPECT_EQ(wxSize(w, h), least);
}

TEST_F(VideoWindowTest, TheFullScreenFlagTogglesAndHidesTheControls) {
  // Without a window manager the geometry is not checked, only the window's own state.
  wxCommandEvent click(wxEVT_BUTTON, QZVideoPreviewFrame::kIdFullScreen);
  click.SetEventObject(video_->GetFullScreenButton());
  video_->GetFullScreenButton()->GetEventHandler()->ProcessEvent(click);
  EXPECT_EQ(video_->IsInFullScreen(), 1);
  EXPECT_FALSE(video_->GetFullScreenButton()->IsShown());
  EXPECT_FALSE(video_->GetFader()->IsShown());
  EXPECT_FALSE(video_->GetFaderLabel()->IsShown());
  EXPECT_TRUE(video_->GetOutputCanvas()->GetCursor().IsOk()) << "blank cursor";
  int x, y, w, h, fs = 0;
  GetVideoWindowPos(x, y, w, h, fs);
  EXPECT_EQ(fs, 1);

  // Escape in full screen leaves it, and the key goes on.
  wxKeyEvent escape(wxEVT_KEY_DOWN);
  escape.m_keyCode = WXK_ESCAPE;
  escape.SetEventObject(video_->GetOutputCanvas());
  EXPECT_FALSE(video_->GetOutputCanvas()->GetEventHandler()->ProcessEvent(escape));
  EXPECT_EQ(video_->IsInFullScreen(), 0);
  EXPECT_TRUE(video_->GetFullScreenButton()->IsShown());
  EXPECT_TRUE(video_->GetFader()->IsShown());
  EXPECT_TRUE(video_->GetFaderLabel()->IsShown());
  EXPECT_EQ(video_->GetOutputCanvas()->GetSize(), wxSize(400, 300));
  EXPECT_FALSE(video_->GetOutputCanvas()->GetCursor().IsOk());

  // A stored full-screen state is applied by the toggle; a double click toggles back.
  SetVideoWindowPos(-1, -1, 0, 0, 1);
  EXPECT_EQ(video_->IsInFullScreen(), 1);
  wxMouseEvent dclick(wxEVT_LEFT_DCLICK);
  video_->GetOutputCanvas()->GetEventHandler()->ProcessEvent(dclick);
  EXPECT_EQ(video_->IsInFullScreen(), 0);
}

TEST_F(VideoWindowTest, KeysOutsideFullScreenPassOn) {
  for (int key : {static_cast<int>(WXK_ESCAPE), static_cast<int>('A')}) {
    wxKeyEvent down(wxEVT_KEY_DOWN);
    down.m_keyCode = key;
    down.SetEventObject(video_->GetOutputCanvas());
    // Skipped: the canvas leaves the key to whoever handles it next.
    EXPECT_FALSE(video_->GetOutputCanvas()->GetEventHandler()->ProcessEvent(down)) << key;
    EXPECT_EQ(video_->IsInFullScreen(), 0) << key;
    wxKeyEvent up(wxEVT_KEY_UP);
    up.m_keyCode = key;
    EXPECT_FALSE(video_->GetOutputCanvas()->GetEventHandler()->ProcessEvent(up)) << key;
  }
}

TEST_F(VideoWindowTest, OnlyACanvasOf800PixelsOrMoreHidesTheCursor) {
  QZGLCanvas* canvas = video_->GetOutputCanvas();
  struct Case {
    int width;
    bool blank;
  };
  for (const Case& c : {Case{799, false}, Case{800, true}, Case{1200, true}}) {
    canvas->SetCursor(wxNullCursor);
    canvas->SetSize(c.width, 300);
    wxSizeEvent resized(wxSize(c.width, 300));
    canvas->GetEventHandler()->ProcessEvent(resized);
    EXPECT_EQ(canvas->GetCursor().IsOk(), c.blank) << c.width;
    canvas->SetCursor(wxNullCursor);
    wxMouseEvent enter(wxEVT_ENTER_WINDOW);
    canvas->GetEventHandler()->ProcessEvent(enter);
    EXPECT_EQ(canvas->GetCursor().IsOk(), c.blank) << c.width;
    wxMouseEvent leave(wxEVT_LEAVE_WINDOW);
    canvas->GetEventHandler()->ProcessEvent(leave);
    EXPECT_FALSE(canvas->GetCursor().IsOk()) << c.width;
  }
}

TEST_F(VideoWindowTest, ClosingHidesTheWindowWhileRenderersAndRepaintsRunOn) {
  int enabled = -1;
  int buttonsShown = -1;
  GetAppServices().setVideoMixingWindowEnabled = [&](int on) { enabled = on; };
  GetAppServices().showEnableVideoButtons = [&](int show) { buttonsShown = show; };
  ASSERT_TRUE(PaintOutput());
  CVideoSourceRenderer* rendererA = VideoSourceRenderer[0];
  ASSERT_NE(rendererA, nullptr);
  SetVideoPreviewControl(1, -1, -1, 0, 0, main_->window());
  ASSERT_TRUE(video_->GetPreviewControl()->IsShown());

  EXPECT_FALSE(video_->Close(false));
  EXPECT_FALSE(video_->IsShown());
  EXPECT_EQ(MainFrame1, video_);
  EXPECT_EQ(enabled, 0);
  EXPECT_EQ(buttonsShown, 1);
  EXPECT_FALSE(video_->GetPreviewControl()->IsShown());
  EXPECT_EQ(VideoSourceRenderer[0], rendererA);

  // The repaint step still counts the start-up counter (from a thread of its own).
  cfg_video_screen_set.store(0);
  std::thread([this] { video_->RepaintStep(); }).join();
  EXPECT_EQ(cfg_video_screen_set.load(), 1);
}

// Without a video source playing the window asks for no drawing and does not wake the main
// thread; once a source plays, every step asks for a refresh.
TEST_F(VideoWindowTest,
       TheRepaintStepQueuesARefreshOnlyWhileASourcePlaysAndCountsOnlyWhileCounting) {
  int requests = 0;
  video_->Bind(
      wxEVT_MENU,
      [&](wxCommandEvent& e) {
        ++requests;
        e.Skip();
      },
      QZVideoPreviewFrame::kIdRefreshRequest);
  ASSERT_EQ(cfg_video_screen_set.load(), -1);
  ASSERT_FALSE(VideoSourcesWantDrawing());
  std::thread([this] { video_->RepaintStep(); }).join();
  wxTheApp->ProcessPendingEvents();
  EXPECT_EQ(requests, 0) << "no source plays";

  kova::test::SolidFrames frames{kova::test::Bgra{10, 20, 30, 255}};
  kova::test::DeckPosition position;
  ASSERT_TRUE(PaintOutput());  // the canvas that owns the renderers is set up
  UseRenderers(&frames, &position, nullptr, nullptr);
  VideoSourceRenderer[0]->StartPlayback();
  ASSERT_TRUE(VideoSourcesWantDrawing());
  std::thread([this] { video_->RepaintStep(); }).join();
  // Nothing was handled on the repaint thread: the request waits for the main thread.
  EXPECT_EQ(requests, 0);
  EXPECT_EQ(cfg_video_screen_set.load(), -1);
  wxTheApp->ProcessPendingEvents();
  EXPECT_EQ(requests, 1);

  cfg_video_screen_set.store(0);
  for (int i = 0; i < 5; ++i) std::thread([this] { video_->RepaintStep(); }).join();
  EXPECT_EQ(cfg_video_screen_set.load(), 5);
  wxTheApp->ProcessPendingEvents();
  EXPECT_EQ(requests, 6);
  cfg_video_screen_set.store(-1);

  VideoSourceRenderer[0]->StopPlayback();
  EXPECT_FALSE(VideoSourcesWantDrawing());
  std::thread([this] { video_->RepaintStep(); }).join();
  wxTheApp->ProcessPendingEvents();
  EXPECT_EQ(requests, 6) << "the source stopped";
  CloseVideoWindow();  // the renderers go before the test's sources
}

TEST_F(VideoWindowTest, ThePreviewControlIsPlacedShownAndHidden) {
  std::vector<int> buttons;
  GetAppServices().showEnableVideoButtons = [&](int show) { buttons.push_back(show); };
  QZVideoPreviewControl_GL* preview = video_->GetPreviewControl();
  SetVideoPreviewControl(1, 30, 40, 160, 120, main_->window());
  EXPECT_TRUE(preview->IsShown());
  EXPECT_EQ(preview->GetPosition(), wxPoint(30, 40));
  EXPECT_EQ(preview->GetSize(), wxSize(160, 120));
  // Negative places and empty sizes leave them as they are.
  SetVideoPreviewControl(1, -1, 50, 0, 90, main_->window());
  EXPECT_EQ(preview->GetPosition(), wxPoint(30, 40));
  EXPECT_EQ(preview->GetSize(), wxSize(160, 120));
  SetVideoPreviewControl(0, 5, 6, 70, 80, main_->window());
  EXPECT_FALSE(preview->IsShown());
  EXPECT_EQ(preview->GetPosition(), wxPoint(5, 6));

  ShowVideoPreviewControl(1);
  EXPECT_TRUE(preview->IsShown());
  ShowVideoPreviewControl(0);
  EXPECT_FALSE(preview->IsShown());
  EXPECT_EQ(buttons, (std::vector<int>{0, 1}));

  // Shown, it draws the output canvas's mix with the shared context.
  ShowVideoPreviewControl(1);
  ASSERT_TRUE(PaintOutput());
  ASSERT_TRUE(PumpUntil([&] { return preview->IsShownOnScreen(); }));
  EXPECT_TRUE(preview->RenderScene(1.0 / 60.0));
  EXPECT_TRUE(preview->IsInitialised());
}

}  // namespace
