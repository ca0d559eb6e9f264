// What the started window shows once the toolkit has drawn a frame, read back from the display
// server: controls that overlap come out in their stacking order although only the changed ones
// are drawn again, the skin comes back where a refreshed control no longer is, a control made
// where another was taken away is drawn, and a deck's platter stands turned as the deck's
// position says.
#include <wx/brush.h>
#include <wx/dcmemory.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "fixtures/DisplayTickFixture.h"
#include "fixtures/ScreenPixels.h"
#include "fixtures/ServerInput.h"
#include "gui/QZGraphicsSystem.h"
#include "gui/QZSpecialControls.h"
#include "gui/QZVideoPreviewFrame.h"

namespace {

using kova::test::DisplayTickFixture;
using kova::test::Pump;
using kova::test::ScreenPixelsOnceShowing;
using Picture = std::function<bool(const wxImage&)>;

const wxColour kRedColour(220, 30, 30);
const wxColour kBlueColour(30, 60, 220);
const std::string kRed = "#DC1E1E";
const std::string kBlue = "#1E3CDC";

// A control that shows one colour over all of its area.
class SolidControl : public QZCustomControl {
 public:
  SolidControl(wxWindow* parent, const wxRect& area, const wxColour& colour)
      : QZCustomControl(parent, area.GetPosition(), area.GetSize(), 0, -1, 0, wxID_ANY),
        colour_(colour) {
    width_ = area.width;
    height_ = area.height;
    MakeCanvas();
    placed_ = 1;
    UpdateCanvas();
    Show();
  }
  void UpdateCanvas() override {
    GetCanvasDC().SetBackground(wxBrush(colour_));
    GetCanvasDC().Clear();
  }
  // Left out of the skin, as a skin change leaves a control: it paints nothing of its own.
  void Unplace() {
    placed_ = 0;
    Refresh(false);
  }

 private:
  wxColour colour_;
};

class FrameDrawingScreen : public DisplayTickFixture {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(DisplayTickFixture::SetUp());
    // The tests read what the main window shows, which no other window may cover: the video
    // window takes its place in the display passes, then stands beyond the screen's edge.
    ASSERT_TRUE(kova::test::PumpUntil(
        [this] {
          Pass();
          return cfg_video_screen_set.load() == -1;
        },
        30000))
        << "the video window never took its place";
    if (videoGLFrame) videoGLFrame->Move(3000, 2000);
    // The whole window has been drawn once: what the screen shows before a test acts is the
    // window's own picture.
    kova::test::TakeServerInput();
    kova::test::WaitForTheNextFrame(MainFrame);
  }

  // A part of the window, w x h, that only the skin covers.
  static wxRect BareSkin(int w, int h) {
    const wxSize client = MainFrame->GetClientSize();
    for (int y = 0; y + h <= client.y; y += 8) {
      for (int x = 0; x + w <= client.x; x += 8) {
        const wxRect area(x, y, w, h);
        bool bare = true;
        for (const wxWindow* child : MainFrame->GetChildren()) {
          if (child->IsShown() && child->GetRect().Intersects(area)) {
            bare = false;
            break;
          }
        }
        if (bare) return area;
      }
    }
    return wxRect();
  }
  // What the screen shows of a part of the window once it is a picture `expected` accepts, or
  // the last one read when it never comes.
  static wxImage Shown(const wxRect& area, const Picture& expected) {
    return ScreenPixelsOnceShowing(
        wxRect(MainFrame->ClientToScreen(area.GetPosition()), area.GetSize()), expected);
  }
  // The same, read only once the frame asked for has been drawn: for a picture that must come
  // out of that frame as it was before it.
  static wxImage ShownAfterTheFrame(const wxRect& area, const Picture& expected) {
    EXPECT_TRUE(kova::test::WaitForTheFrameAskedFor(MainFrame)) << "no frame was drawn";
    return Shown(area, expected);
  }
  static Picture Anything() {
    return [](const wxImage&) { return true; };
  }
  struct Pixel {
    int x, y;
    std::string colour;
  };
  static Picture Showing(std::vector<Pixel> pixels) {
    return [pixels](const wxImage& image) {
      return std::all_of(pixels.begin(), pixels.end(),
                         [&](const Pixel& p) { return At(image, p.x, p.y) == p.colour; });
    };
  }
  static Picture AllOf(const std::string& colour) {
    return [colour](const wxImage& image) { return AllOf(image, colour); };
  }
  static Picture SameAs(const wxImage& picture) {
    return [picture](const wxImage& image) { return Same(image, picture); };
  }
  static std::string At(const wxImage& image, int x, int y) {
    return Name(wxColour(image.GetRed(x, y), image.GetGreen(x, y), image.GetBlue(x, y)));
  }
  static std::string Name(const wxColour& colour) {
    return colour.GetAsString(wxC2S_HTML_SYNTAX).ToStdString();
  }
  // Every pixel of the image is of the colour.
  static bool AllOf(const wxImage& image, const std::string& colour) {
    for (int y = 0; y < image.GetHeight(); ++y) {
      for (int x = 0; x < image.GetWidth(); ++x) {
        if (At(image, x, y) != colour) return false;
      }
    }
    return image.IsOk();
  }
  static bool Same(const wxImage& a, const wxImage& b) {
    return a.GetSize() == b.GetSize() &&
           std::equal(a.GetData(), a.GetData() + 3 * a.GetWidth() * a.GetHeight(), b.GetData());
  }
  // A red control on a bare part of the skin, and what the screen showed there before it.
  struct RedOnSkin {
    wxRect area;
    wxImage skin;
    SolidControl* control = nullptr;
  };
  static void PutRedOnBareSkin(RedOnSkin& red) {
    red.area = BareSkin(40, 24);
    ASSERT_FALSE(red.area.IsEmpty()) << "no bare skin to draw on";
    red.skin = Shown(red.area, Anything());
    ASSERT_TRUE(red.skin.IsOk());
    red.control = new SolidControl(MainFrame, red.area, kRedColour);
    const wxImage shot = Shown(red.area, Showing({{20, 12, kRed}}));
    ASSERT_EQ(At(shot, 20, 12), kRed);
    ASSERT_FALSE(Same(shot, red.skin));
  }
};

TEST_F(FrameDrawingScreen, OverlappingControlsComeOutInTheirStackingOrder) {
  const wxRect area = BareSkin(80, 24);
  ASSERT_FALSE(area.IsEmpty()) << "no bare skin to draw on";
  // The later control lies above the earlier one where they overlap (columns 30..49).
  auto* below = new SolidControl(MainFrame, wxRect(area.x, area.y, 50, 24), kRedColour);
  auto* above = new SolidControl(MainFrame, wxRect(area.x + 30, area.y, 50, 24), kBlueColour);
  wxImage shot = Shown(area, Showing({{10, 12, kRed}, {40, 12, kBlue}, {70, 12, kBlue}}));
  ASSERT_TRUE(shot.IsOk());
  EXPECT_EQ(At(shot, 10, 12), kRed);
  EXPECT_EQ(At(shot, 40, 12), kBlue);
  EXPECT_EQ(At(shot, 70, 12), kBlue);

  // Only the lower one is drawn again: the upper one still covers the overlap.
  below->Refresh(false);
  shot = ShownAfterTheFrame(area, Showing({{40, 12, kBlue}, {10, 12, kRed}}));
  EXPECT_EQ(At(shot, 40, 12), kBlue);
  EXPECT_EQ(At(shot, 10, 12), kRed);

  // Raised, the other one covers it.
  below->Raise();
  below->Refresh(false);
  shot = Shown(area, Showing({{40, 12, kRed}, {70, 12, kBlue}}));
  EXPECT_EQ(At(shot, 40, 12), kRed);
  EXPECT_EQ(At(shot, 70, 12), kBlue);
  below->Destroy();
  above->Destroy();
  Pump(50);
}

TEST_F(FrameDrawingScreen, TheSkinComesBackWhereARefreshedControlNoLongerIs) {
  RedOnSkin red;
  ASSERT_NO_FATAL_FAILURE(PutRedOnBareSkin(red));
  const wxRect area = red.area;
  const wxImage& skin = red.skin;
  SolidControl* control = red.control;

  // Asked to be drawn again, then hidden before the frame: the frame paints the skin there.
  control->Refresh(false);
  control->Hide();
  EXPECT_TRUE(Same(Shown(area, SameAs(skin)), skin));

  // Asked to be drawn again, then moved away before the frame.
  control->Show();
  ASSERT_EQ(At(Shown(area, Showing({{20, 12, kRed}})), 20, 12), kRed);
  control->Refresh(false);
  control->Move(area.x, area.y + 2 * MainFrame->GetClientSize().y);
  EXPECT_TRUE(Same(Shown(area, SameAs(skin)), skin));
  control->Destroy();
  Pump(50);
}

TEST_F(FrameDrawingScreen, AControlLeftOutOfTheSkinShowsTheSkinBeneathIt) {
  RedOnSkin red;
  ASSERT_NO_FATAL_FAILURE(PutRedOnBareSkin(red));
  // Still shown, the control now paints nothing: the frame that repaints its area paints the
  // skin there.
  red.control->Unplace();
  EXPECT_TRUE(Same(Shown(red.area, SameAs(red.skin)), red.skin));
  red.control->Destroy();
  Pump(50);
}

TEST_F(FrameDrawingScreen, AControlMadeWhereATakenAwayOneStoodIsDrawnInItsPlace) {
  RedOnSkin red;
  ASSERT_NO_FATAL_FAILURE(PutRedOnBareSkin(red));
  // The frames remember which window stood where among the controls; the one taken away must
  // not be taken for the one that follows it there.
  red.control->Destroy();
  EXPECT_TRUE(Same(Shown(red.area, SameAs(red.skin)), red.skin));
  auto* blue = new SolidControl(MainFrame, red.area, kBlueColour);
  EXPECT_TRUE(AllOf(Shown(red.area, AllOf(kBlue)), kBlue));
  blue->Refresh(false);
  EXPECT_TRUE(AllOf(ShownAfterTheFrame(red.area, AllOf(kBlue)), kBlue));
  blue->Destroy();
  EXPECT_TRUE(Same(Shown(red.area, SameAs(red.skin)), red.skin));
}

TEST_F(FrameDrawingScreen, ADecksPlatterStandsTurnedOnTheScreenAsItsPositionSays) {
  auto* wheel = Control<CSpecialWheel>("deck_wheel", 0);
  ASSERT_NE(wheel, nullptr) << "the default skin places a wheel on deck A";
  const wxRect area = wheel->GetRect();
  ASSERT_EQ(area.width, area.height);
  CSoundSource& deck = SwapInDeck(0);
  Load(deck, WriteTone("platter.wav", 5.0, 440.0), "A", "T");
  RunDiskStep(deck);

  // The upright picture is the one the wheel drew, once the screen shows it.
  const int size = area.width;
  const auto drawnByTheWheel = [&](const wxImage& shown) {
    const std::vector<uint8_t> drawn = ReadDCPixels(&wheel->GetCanvasDC(), 0, 0, size, size);
    if (drawn.size() != static_cast<size_t>(3 * size * size)) return false;
    for (size_t i = 0; i < drawn.size(); ++i) {
      if (std::abs(drawn[i] - shown.GetData()[i]) > 3) return false;
    }
    return true;
  };
  // A quarter turn clockwise takes the point (x, y) of the platter to (size - 1 - y, x). Inside
  // the platter's edge the screen shows the upright picture so turned; the marker and the label
  // moved.
  struct Turn {
    int compared = 0, wrong = 0, moved = 0;
  };
  const auto turnOf = [&](const wxImage& upright, const wxImage& quarter) {
    Turn turn;
    const double inside = size / 2.0 - 4;
    for (int y = 0; y < size; ++y) {
      for (int x = 0; x < size; ++x) {
        if (std::hypot(x + 0.5 - size / 2.0, y + 0.5 - size / 2.0) > inside) continue;
        ++turn.compared;
        const int tx = size - 1 - y;
        const int ty = x;
        int largest = 0;
        for (int c = 0; c < 3; ++c) {
          const int a = upright.GetData()[3 * (y * size + x) + c];
          const int b = quarter.GetData()[3 * (ty * size + tx) + c];
          largest = std::max(largest, std::abs(a - b));
        }
        turn.wrong += largest > 3;
        turn.moved += At(upright, x, y) != At(quarter, x, y);
      }
    }
    return turn;
  };

  // At 33 1/3 turns a minute, 0.45 s is a quarter turn.
  const auto shownAt = [&](double seconds, const Picture& expected) {
    deck.SetPosition(44100.0 * seconds);
    RunDiskStep(deck);
    Pass();
    return Shown(area, expected);
  };
  const wxImage upright = shownAt(0.0, drawnByTheWheel);
  ASSERT_TRUE(upright.IsOk());
  const wxImage quarter =
      shownAt(0.45, [&](const wxImage& shown) { return turnOf(upright, shown).wrong == 0; });
  ASSERT_TRUE(quarter.IsOk());
  EXPECT_NEAR(wheel->GetWheelAngle(), 90.0, 1e-6);

  const Turn turn = turnOf(upright, quarter);
  const int compared = turn.compared, wrong = turn.wrong, moved = turn.moved;
  EXPECT_EQ(wrong, 0) << "of " << compared << " pixels of the platter";
  EXPECT_GT(moved, 100) << "the platter did not turn on the screen";
}

}  // namespace
