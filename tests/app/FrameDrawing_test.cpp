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
#include <string>

#include "DisplayTickRig.h"
#include "fixtures/ScreenPixels.h"
#include "gui/QZSpecialControls.h"

namespace {

using kova::test::DisplayTickRig;
using kova::test::Pump;
using kova::test::ScreenPixels;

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

class FrameDrawingScreen : public DisplayTickRig {
 protected:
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
  // What the screen shows of a part of the window, once every frame asked for is drawn.
  static wxImage Shown(const wxRect& area) {
    Pump(150);
    return ScreenPixels(wxRect(MainFrame->ClientToScreen(area.GetPosition()), area.GetSize()));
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
    red.skin = Shown(red.area);
    ASSERT_TRUE(red.skin.IsOk());
    red.control = new SolidControl(MainFrame, red.area, kRedColour);
    const wxImage shot = Shown(red.area);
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
  wxImage shot = Shown(area);
  ASSERT_TRUE(shot.IsOk());
  EXPECT_EQ(At(shot, 10, 12), kRed);
  EXPECT_EQ(At(shot, 40, 12), kBlue);
  EXPECT_EQ(At(shot, 70, 12), kBlue);

  // Only the lower one is drawn again: the upper one still covers the overlap.
  below->Refresh(false);
  shot = Shown(area);
  EXPECT_EQ(At(shot, 40, 12), kBlue);
  EXPECT_EQ(At(shot, 10, 12), kRed);

  // Raised, the other one covers it.
  below->Raise();
  below->Refresh(false);
  shot = Shown(area);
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
  EXPECT_TRUE(Same(Shown(area), skin));

  // Asked to be drawn again, then moved away before the frame.
  control->Show();
  ASSERT_EQ(At(Shown(area), 20, 12), kRed);
  control->Refresh(false);
  control->Move(area.x, area.y + 2 * MainFrame->GetClientSize().y);
  EXPECT_TRUE(Same(Shown(area), skin));
  control->Destroy();
  Pump(50);
}

TEST_F(FrameDrawingScreen, AControlLeftOutOfTheSkinShowsTheSkinBeneathIt) {
  RedOnSkin red;
  ASSERT_NO_FATAL_FAILURE(PutRedOnBareSkin(red));
  // Still shown, the control now paints nothing: the frame that repaints its area paints the
  // skin there.
  red.control->Unplace();
  EXPECT_TRUE(Same(Shown(red.area), red.skin));
  red.control->Destroy();
  Pump(50);
}

TEST_F(FrameDrawingScreen, AControlMadeWhereATakenAwayOneStoodIsDrawnInItsPlace) {
  RedOnSkin red;
  ASSERT_NO_FATAL_FAILURE(PutRedOnBareSkin(red));
  // The frames remember which window stood where among the controls; the one taken away must
  // not be taken for the one that follows it there.
  red.control->Destroy();
  EXPECT_TRUE(Same(Shown(red.area), red.skin));
  auto* blue = new SolidControl(MainFrame, red.area, kBlueColour);
  EXPECT_TRUE(AllOf(Shown(red.area), kBlue));
  blue->Refresh(false);
  EXPECT_TRUE(AllOf(Shown(red.area), kBlue));
  blue->Destroy();
  EXPECT_TRUE(Same(Shown(red.area), red.skin));
}

TEST_F(FrameDrawingScreen, ADecksPlatterStandsTurnedOnTheScreenAsItsPositionSays) {
  auto* wheel = Control<CSpecialWheel>("deck_wheel", 0);
  ASSERT_NE(wheel, nullptr) << "the default skin places a wheel on deck A";
  const wxRect area = wheel->GetRect();
  ASSERT_EQ(area.width, area.height);
  CSoundSource& deck = SwapInDeck(0);
  Load(deck, WriteTone("platter.wav", 5.0, 440.0), "A", "T");
  RunDiskStep(deck);

  // At 33 1/3 turns a minute, 0.45 s is a quarter turn.
  const auto shownAt = [&](double seconds) {
    deck.SetPosition(44100.0 * seconds);
    RunDiskStep(deck);
    Pass();
    return Shown(area);
  };
  const wxImage upright = shownAt(0.0);
  const wxImage quarter = shownAt(0.45);
  ASSERT_TRUE(upright.IsOk() && quarter.IsOk());
  EXPECT_NEAR(wheel->GetWheelAngle(), 90.0, 1e-6);

  // A quarter turn clockwise takes the point (x, y) of the platter to (size - 1 - y, x). Inside
  // the platter's edge the screen shows the upright picture so turned; the marker and the label
  // moved.
  const int size = area.width;
  const double inside = size / 2.0 - 4;
  int compared = 0, wrong = 0, moved = 0;
  for (int y = 0; y < size; ++y) {
    for (int x = 0; x < size; ++x) {
      if (std::hypot(x + 0.5 - size / 2.0, y + 0.5 - size / 2.0) > inside) continue;
      ++compared;
      const int tx = size - 1 - y;
      const int ty = x;
      int largest = 0;
      for (int c = 0; c < 3; ++c) {
        const int a = upright.GetData()[3 * (y * size + x) + c];
        const int b = quarter.GetData()[3 * (ty * size + tx) + c];
        largest = std::max(largest, std::abs(a - b));
      }
      wrong += largest > 3;
      moved += At(upright, x, y) != At(quarter, x, y);
    }
  }
  EXPECT_EQ(wrong, 0) << "of " << compared << " pixels of the platter";
  EXPECT_GT(moved, 100) << "the platter did not turn on the screen";
}

}  // namespace
