// What the started window shows once the toolkit has drawn a frame, read back from the display
// server: controls that overlap come out in their stacking order although only the changed ones
// are drawn again, and the skin comes back where a refreshed control no longer is.
#include <wx/brush.h>
#include <wx/dcmemory.h>

#include <string>

#include "DisplayTickRig.h"
#include "fixtures/ScreenPixels.h"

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

}  // namespace
