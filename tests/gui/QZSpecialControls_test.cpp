// The deck widgets: the ring button's ring, trail and press fade; the jog wheel's angle from
// the play position, its turn from mouse drags (synthesised and real) and its picture with
// and without an alpha plane; the beat lamps.
#include "gui/QZSpecialControls.h"

#include <gtest/gtest.h>
#include <wx/uiaction.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "common/QZPointerList.h"
#include "fixtures/ControlProbes.h"
#include "fixtures/PaintLog.h"
#include "fixtures/ServerInput.h"
#include "fixtures/SkinnedControlFixture.h"
#include "fixtures/SkinnedWindows.h"
#include "fixtures/WxToolkit.h"
#include "gui/QZGuiCore.h"

namespace {

using kova::test::CanvasPixels;
using kova::test::ControlCalls;
using kova::test::ReadCanvas;
using kova::test::SameColour;
using kova::test::ShownSkinnedFrame;
using kova::test::ToColour;
using kova::test::ToolkitReady;
namespace skin = kova::testskin;

// Stands in for a control's left-click callback and writes one line of text into the shared call
// list. A press on deck 1 with tag 7 gives "click 0 t7 d1"; a control whose tag was not set shows
// t-1. Tests compare the whole list, so the order of clicks and unclicks is checked too.
void RecordClick(int value, int tag, int deck) {
  ControlCalls().push_back("click " + std::to_string(value) + " t" + std::to_string(tag) + " d" +
                           std::to_string(deck));
}
void RecordUnClick(int value, int tag, int deck) {
  ControlCalls().push_back("unclick " + std::to_string(value) + " t" + std::to_string(tag) + " d" +
                           std::to_string(deck));
}
// Callbacks are plain functions with no context argument, so the reported moves collect in this
// file-wide list. The fixture empties it before and after each test; a test that checks several
// drags clears it between them.
std::vector<int> g_frames;
void RecordMove(int frames, int, int, int, int, int) {
  g_frames.push_back(frames);
}
// The counts are signed, so the sum is the net turn: a clockwise step and an equal
// counter-clockwise one cancel out.
int SumFrames() {
  int sum = 0;
  for (int f : g_frames) sum += f;
  return sum;
}
using kova::test::Calls;

// Feeds one input event straight to the control, without the window system. Button 1 is left, 3 is
// right and 0 means none. The control's own deck is passed along, so the deck in the recorded
// calls is the one given to its constructor.
void Input(QZCustomControl* c, int kind, int x, int y, int button) {
  c->EmulateAction(kind, 0, x, y, button, -1, 0, -1, -1, -1, L' ', c->GetDeck());
}

CQZParameterList Params(std::initializer_list<std::pair<const char*, std::string>> values) {
  CQZParameterList params;
  for (const auto& [name, value] : values) params.SetStr(name, value.c_str());
  return params;
}
std::string N(int v) {
  return std::to_string(v);
}

// Builds each control on a fresh frame from the base fixture. The helpers allocate with new and
// never delete: the frame's window is the parent and destroys its children.
class SpecialControlsTest : public kova::test::SkinnedControlFixture {
 protected:
  void SetUp() override {
    SkinnedControlFixture::SetUp();
    g_frames.clear();
  }
  void TearDown() override {
    SkinnedControlFixture::TearDown();
    // A test may have switched to the BMP picture.
    QZBaseWindow::loadSkinImage(kova::test::TestSkinFile("png"));
    // Tearing down the frame could still deliver events to the recorders, so the list is emptied
    // last.
    g_frames.clear();
  }

  // The ring button over the button pictures: up, over and "pressed" (the down picture).
  CSpecialWQButton* Ring(int deck = 0) {
    // Placement comes from RefreshCoordinates(); until it has run the button ignores ticks and
    // presses. White cursor and blue trail differ in red and green only, which lets the tests tell
    // the two apart by pixel colour.
    auto* b = new CSpecialWQButton(frame_->window(), 189, deck);
    CQZParameterList params = Params({{"posx", "0"},
                                      {"posy", "0"},
                                      {"width", N(skin::kButtonUp.w)},
                                      {"height", N(skin::kButtonUp.h)},
                                      {"upx", N(skin::kButtonUp.x)},
                                      {"upy", N(skin::kButtonUp.y)},
                                      {"overx", N(skin::kButtonOver.x)},
                                      {"overy", N(skin::kButtonOver.y)},
                                      {"pressedx", N(skin::kButtonDown.x)},
                                      {"pressedy", N(skin::kButtonDown.y)},
                                      {"radius", "12"},
                                      {"cursorsize", "3"},
                                      {"cursorcolor", "#FFFFFF"},
                                      {"trailcursorcolor", "#0000FF"}});
    b->RefreshCoordinates(&params);
    b->OnLeftClick = RecordClick;
    b->OnLeftUnClick = RecordUnClick;
    return b;
  }

  // The wheel over the grid's top left corner, its picture the skin's wheel.
  CSpecialWheel* Wheel() {
    // One "size" gives both sides, so the wheel is square. The "transparentwheel" offsets pick its
    // picture out of whichever skin image is loaded at this moment.
    auto* w = new CSpecialWheel(frame_->window(), 192, 0);
    CQZParameterList params = Params({{"posx", "0"},
                                      {"posy", "0"},
                                      {"size", N(skin::kWheel.w)},
                                      {"upx", "0"},
                                      {"upy", "0"},
                                      {"transparentwheelx", N(skin::kWheel.x)},
                                      {"transparentwheely", N(skin::kWheel.y)}});
    w->RefreshCoordinates(&params);
    w->OnLeftClick = RecordClick;
    w->OnLeftUnClick = RecordUnClick;
    w->OnMove = RecordMove;
    return w;
  }
};

// ---- Ring button ----

TEST_F(SpecialControlsTest, TheRingResetsWhenPlayChangesAndTurnsOneTickEachTick) {
  // One tick is 360 / 64 = 5.625 degrees. The button starts in state 1, so the first
  // UpdatePosition(0) already counts as a change: the angle goes back to 0 and then takes one
  // step.
  CSpecialWQButton* b = Ring();
  EXPECT_EQ(b->GetRingState(), 1);
  b->UpdatePosition(0);  // start-up: the deck is stopped
  EXPECT_DOUBLE_EQ(b->GetRingAngle(), -5.625);
  b->UpdatePosition(0);
  EXPECT_DOUBLE_EQ(b->GetRingAngle(), -11.25);
  // A change of state discards the -11.25 reached so far; the same call then steps once, giving
  // -5.625 rather than 0.
  b->UpdatePosition(1);  // play starts
  EXPECT_DOUBLE_EQ(b->GetRingAngle(), -5.625);
  // Starts at 2 because the call above was tick 1. Tick 64 lands on exactly -360, which is kept:
  // only an angle below -360 is wrapped.
  for (int tick = 2; tick <= 64; ++tick) {
    b->UpdatePosition(1);
    const double expected = -5.625 * tick;
    EXPECT_DOUBLE_EQ(b->GetRingAngle(), expected < -360 ? expected + 360 : expected) << tick;
  }
  b->UpdatePosition(1);  // -365.625 wraps by one turn
  EXPECT_DOUBLE_EQ(b->GetRingAngle(), -5.625);
}

TEST_F(SpecialControlsTest, TheTrailRunsFromTheTrailColourTowardTheCursorColour) {
  CSpecialWQButton* b = Ring();
  // Channel i: trail + (cursor - trail) x (i x 255 / 32) / 254, both divisions truncating.
  for (int i : {0, 1, 16, 31}) {
    // Worked for i = 31: 31 x 255 / 32 = 247, then 255 x 247 / 254 = 247. The last entry therefore
    // stops just short of the cursor's 255. For i = 16 both steps give 127.
    const int f = i * 255 / 32;
    const int toward = 255 * f / 254;
    const wxColour& c = b->GetGradientColour(i);
    EXPECT_EQ(c.Red(), toward) << i;
    EXPECT_EQ(c.Green(), toward) << i;
    // Trail and cursor both have full blue, so this channel has no distance to cover and stays at
    // 255 for every entry.
    EXPECT_EQ(c.Blue(), 255) << i;
  }
}

TEST_F(SpecialControlsTest, AStoppedDeckShowsEveryTickInTheCursorColourAPlayingOneATrail) {
  CSpecialWQButton* b = Ring();
  // The square reaches 14 pixels from the ring's centre at (40, 15): the radius of 12 plus half
  // the cursor size of 3, rounded up. Counting only inside it keeps the button picture around the
  // ring out of the result.
  const wxRect ring(40 - 14, 15 - 14, 28, 28);
  const wxColour trailBlue(0, 0, 255);
  b->UpdatePosition(0);
  CanvasPixels stopped = ReadCanvas(b);
  EXPECT_EQ(kova::test::CountColour(stopped, trailBlue, 40, ring), 0);
  EXPECT_GT(kova::test::CountColour(stopped, *wxWHITE, 40, ring), 20);
  b->UpdatePosition(1);
  CanvasPixels playing = ReadCanvas(b);
  EXPECT_GT(kova::test::CountColour(playing, trailBlue, 40, ring), 5);
  EXPECT_GT(kova::test::CountColour(playing, *wxWHITE, 40, ring), 10);
  // The picture outside the ring is the up picture.
  EXPECT_TRUE(SameColour(playing.At(2, 2), ToColour(skin::kButtonUpColour)));
}

// A turning ring comes back to the same looks: from the second turn on they are copied from
// pictures kept in the first, pixel for pixel what drawing them gave.
TEST_F(SpecialControlsTest, ASecondTurnOfTheRingShowsTheFirstTurnsPixels) {
  CSpecialWQButton* b = Ring();
  const wxRect all(0, 0, skin::kButtonUp.w, skin::kButtonUp.h);
  // State 1 comes first, matching the state the button starts in. The tick before each first turn
  // settles the state, so the reset on a change cannot fall inside the turns that are compared.
  for (int state : {1, 0}) {
    b->UpdatePosition(state);
    std::vector<CanvasPixels> firstTurn;
    for (int tick = 0; tick < kRingTicks; ++tick) {
      b->UpdatePosition(state);
      firstTurn.push_back(ReadCanvas(b));
    }
    const size_t kept = b->KeptPictures();
    // While playing, every tick has a look of its own, so a full turn keeps at least kRingTicks
    // pictures. A stopped ring looks the same at every tick and needs only one.
    EXPECT_GE(kept, static_cast<size_t>(state ? kRingTicks : 1)) << "state " << state;
    for (int tick = 0; tick < kRingTicks; ++tick) {
      // This tick comes exactly kRingTicks steps after the one stored at the same index, so both
      // stand at the same angle.
      b->UpdatePosition(state);
      const CanvasPixels again = ReadCanvas(b);
      int differing = 0;
      for (int y = 0; y < all.height; ++y) {
        // The comparison is evaluated before the addition, so each unequal pixel adds 1.
        for (int x = 0; x < all.width; ++x) differing += again.At(x, y) != firstTurn[tick].At(x, y);
      }
      EXPECT_EQ(differing, 0) << "state " << state << " tick " << tick;
    }
    // An unchanged count shows that the second turn found all its looks among the kept pictures.
    // Pixel equality alone would also hold if every tick were drawn anew.
    EXPECT_EQ(b->KeptPictures(), kept) << "the second turn keeps nothing new";
  }
  // Hovered, the ring is drawn over the over picture, kept as a look of its own.
  Input(b, kQZInputEnter, 5, 5, 0);
  b->UpdatePosition(0);
  EXPECT_TRUE(SameColour(ReadCanvas(b).At(2, 2), ToColour(skin::kButtonOverColour)));
  Input(b, kQZInputLeave, 5, 5, 0);
  b->UpdatePosition(0);
  EXPECT_TRUE(SameColour(ReadCanvas(b).At(2, 2), ToColour(skin::kButtonUpColour)));
}

// The pixel at (2, 2) lies outside the ring, so it shows the button picture alone. The fade
// counter stays at kRingFadeTicks while the button is held and drops by one with each tick after
// the release.
TEST_F(SpecialControlsTest, AReleasedPressFadesBackOverFifteenTicks) {
  CSpecialWQButton* b = Ring();
  const wxColour up = ToColour(skin::kButtonUpColour);
  const wxColour down = ToColour(skin::kButtonDownColour);
  Input(b, kQZInputPress, 40, 15, 1);
  b->UpdatePosition(1);
  EXPECT_EQ(b->GetFadeCounter(), kRingFadeTicks);
  EXPECT_TRUE(SameColour(ReadCanvas(b).At(2, 2), down, 2)) << "pressed: the pressed picture";
  Input(b, kQZInputRelease, 40, 15, 1);
  EXPECT_EQ(ControlCalls(), (Calls{"click 0 t-1 d0", "unclick 0 t-1 d0"}));
  // Hovering during the fade does not show the over picture until the fade ends.
  Input(b, kQZInputEnter, 40, 15, 0);
  // The checks on red need a skin whose up colour has more red than its down colour, by over 40.
  // Changing those skin colours can break this test without any change in the button.
  int previousRed = down.Red();
  for (int tick = 1; tick <= kRingFadeTicks; ++tick) {
    b->UpdatePosition(1);
    const wxColour c = ReadCanvas(b).At(2, 2);
    EXPECT_EQ(b->GetFadeCounter(), kRingFadeTicks - tick);
    if (tick < kRingFadeTicks) {
      // Equal values are allowed because neighbouring steps may round to the same red. The check
      // on the last tick but one makes up for that: a picture that never moved would fail it.
      EXPECT_GE(c.Red(), previousRed) << "tick " << tick << ": fading toward the up picture";
      EXPECT_LT(c.Red(), up.Red()) << "tick " << tick;
      if (tick == kRingFadeTicks - 1) {
        EXPECT_GT(c.Red(), down.Red() + 40);
      }
      previousRed = c.Red();
    } else {
      EXPECT_TRUE(SameColour(c, ToColour(skin::kButtonOverColour))) << "the fade ended";
    }
  }
  // No tick follows before the canvas is read: once the fade is over, leaving is enough to bring
  // the up picture back.
  Input(b, kQZInputLeave, 40, 15, 0);
  EXPECT_TRUE(SameColour(ReadCanvas(b).At(2, 2), up));
}

TEST_F(SpecialControlsTest, RingButtonInputAndCaptureLoss) {
  CSpecialWQButton* b = Ring(1);
  b->SetTag(7);
  Input(b, kQZInputPress, 40, 15, 3);    // the right button does nothing
  Input(b, kQZInputRelease, 40, 15, 1);  // a release without a press neither
  EXPECT_TRUE(ControlCalls().empty());
  Input(b, kQZInputPress, 40, 15, 1);
  EXPECT_TRUE(b->IsPressed());
  EXPECT_TRUE(b->HasCapture());
  // The capture is given up first, so the handler meets the state it would find after the system
  // had taken the mouse away. It must still clear the press and send the unclick, or the click
  // would have no partner.
  b->ReleaseMouse();
  wxMouseCaptureLostEvent lost(b->GetId());
  b->OnMouseCaptureLost(lost);
  EXPECT_FALSE(b->IsPressed());
  EXPECT_EQ(ControlCalls(), (Calls{"click 0 t7 d1", "unclick 0 t7 d1"}));
}

// RefreshCoordinates() is left out on purpose here. Ticks and presses may arrive before a skin is
// applied, and must then pass without a press being registered.
TEST_F(SpecialControlsTest, NothingIsDrawnBeforeASkinPlacesTheControls) {
  auto* b = new CSpecialWQButton(frame_->window(), 189, 0);
  auto* w = new CSpecialWheel(frame_->window(), 192, 0);
  auto* l = new CSpecialBeatPos(frame_->window(), 194, 0);
  b->UpdatePosition(1);
  w->UpdatePosition(1.0, 33);
  l->UpdatePosition(2);
  Input(b, kQZInputPress, 1, 1, 1);
  Input(w, kQZInputPress, 1, 1, 1);
  EXPECT_FALSE(b->IsPlaced());
  EXPECT_FALSE(w->IsPlaced());
  EXPECT_FALSE(b->IsPressed());
  EXPECT_FALSE(w->IsPressed());
  EXPECT_TRUE(ControlCalls().empty());
}

// ---- Jog wheel ----

TEST_F(SpecialControlsTest, TheWheelAngleFollowsThePlayPosition) {
  CSpecialWheel* w = Wheel();
  struct Case {
    double seconds;
    int rpm;
    double angle;
  };
  // The setting 33 means 33 1/3 turns a minute, so a turn takes 1.8 s; at 45 it takes 4/3 s. Thus
  // 0.45 s is a quarter turn, and 2.0 s at 45 is one and a half turns, leaving 180. A full turn
  // reads 360, not 0.
  const Case cases[] = {{0.0, 33, 0},   {0.45, 33, 90}, {0.9, 33, 180}, {1.8, 33, 360},
                        {2.25, 33, 90}, {1.0, 45, 270}, {2.0, 45, 180}};
  for (const Case& k : cases) {
    w->UpdatePosition(k.seconds, k.rpm);
    EXPECT_NEAR(w->GetWheelAngle(), k.angle, 1e-9) << k.seconds << " s at " << k.rpm;
  }
}

TEST_F(SpecialControlsTest, TheWheelPictureTurnsWithTheAngle) {
  CSpecialWheel* w = Wheel();
  const wxColour marker = ToColour(skin::kWheelMarkerColour);
  const int c = skin::kWheel.w / 2;
  w->UpdatePosition(0.0, 33);
  CanvasPixels zero = ReadCanvas(w);
  EXPECT_TRUE(SameColour(zero.At(c, 15), marker, 8)) << "the marker points up";
  // The tolerance works the other way round in a negative check: 40 demands that the pixel be
  // clearly different from the marker, while 8 above demands that it be nearly equal.
  EXPECT_FALSE(SameColour(zero.At(c, skin::kWheel.h - 15), marker, 40));
  w->UpdatePosition(0.9, 33);
  CanvasPixels half = ReadCanvas(w);
  // The picture is 110 pixels wide, so its centre lies between columns 54 and 55. Half a turn
  // takes column 55 to 109 - 55 = 54, hence c - 1.
  EXPECT_TRUE(SameColour(half.At(c - 1, skin::kWheel.h - 15), marker, 8)) << "half a turn: down";
  EXPECT_FALSE(SameColour(half.At(c, 15), marker, 40));
  w->UpdatePosition(0.45, 33);
  CanvasPixels quarter = ReadCanvas(w);
  EXPECT_TRUE(SameColour(quarter.At(skin::kWheel.w - 15, c - 1), marker, 8))
      << "a quarter turn clockwise: right";
  w->UpdatePosition(1.8, 33);
  const CanvasPixels whole = ReadCanvas(w);
  // The loop indexes both pictures by the size of one, so unequal sizes must stop the test here.
  ASSERT_EQ(whole.rgb.size(), zero.rgb.size());
  int largest = 0;
  for (size_t i = 0; i < whole.rgb.size(); ++i) {
    largest = std::max(largest, std::abs(whole.rgb[i] - zero.rgb[i]));
  }
  EXPECT_LE(largest, 2) << "a whole turn shows the picture of 0";
}

TEST_F(SpecialControlsTest, ThePngWheelShowsTheBackgroundInItsCornersABmpWheelIsOpaque) {
  CSpecialWheel* w = Wheel();
  EXPECT_TRUE(w->WheelHasAlpha());
  w->UpdatePosition(0.0, 33);
  EXPECT_TRUE(SameColour(ReadCanvas(w).At(1, 1), ToColour(skin::GridColour(1, 1))));

  // The skin image is shared by all controls, so this switch outlasts the test until TearDown()
  // loads the PNG again. A second wheel is built afterwards to take its picture from the BMP.
  ASSERT_EQ(QZBaseWindow::loadSkinImage(kova::test::TestSkinFile("bmp")), 1);
  CSpecialWheel* opaque = Wheel();
  EXPECT_FALSE(opaque->WheelHasAlpha());
  opaque->UpdatePosition(0.0, 33);
  // The BMP holds black where the PNG is transparent: the corner shows the picture's black.
  const CanvasPixels canvas = ReadCanvas(opaque);
  EXPECT_TRUE(SameColour(canvas.At(1, 1), *wxBLACK));
  // A point 20 pixels below the centre lies on the disc and away from the marker, which points up
  // at angle 0.
  EXPECT_TRUE(SameColour(canvas.At(skin::kWheel.w / 2, skin::kWheel.h / 2 + 20),
                         ToColour(skin::kWheelDiscColour)));
}

TEST_F(SpecialControlsTest, PointAnglesAndFramesOfATurn) {
  CSpecialWheel* w = Wheel();  // 110 x 110, centre (55, 55)
  // Angles run counter-clockwise from the right-hand axis, with up as 90. The axis itself reads
  // 360 instead of 0, so a drag across it sees a jump that has to be unwrapped.
  EXPECT_DOUBLE_EQ(w->AngleOfPoint(105, 55), 360);
  EXPECT_DOUBLE_EQ(w->AngleOfPoint(55, 5), 90);
  EXPECT_DOUBLE_EQ(w->AngleOfPoint(5, 55), 180);
  EXPECT_DOUBLE_EQ(w->AngleOfPoint(55, 105), 270);
  EXPECT_DOUBLE_EQ(w->AngleOfPoint(105, 5), 45);
  // At 44100 frames a second, a turn at 33 1/3 takes 1.8 s or 79380 frames, and a quarter of it
  // 19845. At 45 a turn is 58800 frames and a quarter 14700. The sign of the turn carries over.
  EXPECT_EQ(CSpecialWheel::FramesOfTurn(90, 33), 19845);
  EXPECT_EQ(CSpecialWheel::FramesOfTurn(360, 33), 79380);
  EXPECT_EQ(CSpecialWheel::FramesOfTurn(-90, 33), -19845);
  EXPECT_EQ(CSpecialWheel::FramesOfTurn(90, 45), 14700);
}

// No play position is set, so the wheel turns at its starting speed, which the expected counts
// show to be the 33 setting. Clockwise drags lower the point's angle but report positive frames.
TEST_F(SpecialControlsTest, DraggingTheWheelReportsFramesAndWrapsAtZero) {
  CSpecialWheel* w = Wheel();
  w->SetTag(3);
  // A quarter turn clockwise in three steps: top, upper right, right.
  Input(w, kQZInputMotion, 55, 5, 0);  // not pressed: nothing
  Input(w, kQZInputPress, 55, 5, 1);
  Input(w, kQZInputMotion, 105, 5, 1);
  // The angle goes from 45 to 360 here, a raw difference of 315 degrees that must count as 45
  // clockwise. Each of the two steps is worth 9922.5 frames, so rounding can shift the sum by one.
  Input(w, kQZInputMotion, 105, 55, 1);
  EXPECT_NEAR(SumFrames(), 19845, 1) << "each of the two steps rounds by itself";
  // Two entries for three motions and a press: the motion before the press reports nothing, and
  // the press only fixes the starting angle.
  ASSERT_EQ(g_frames.size(), 2u);
  EXPECT_GT(g_frames[0], 0);
  // Across the 0/360 line: from just above to just below the right-hand axis.
  g_frames.clear();
  Input(w, kQZInputMotion, 105, 50, 1);
  // The angle moves from about 5.71 to 354.29 degrees, which is 11.42 degrees clockwise or about
  // 2518 frames. Without unwrapping it would be most of a turn the other way.
  Input(w, kQZInputMotion, 105, 60, 1);
  ASSERT_EQ(g_frames.size(), 2u);
  EXPECT_LT(std::abs(g_frames[1]), 3000) << "a small step, not almost a turn";
  EXPECT_GT(g_frames[1], 0) << "moving down on the right is clockwise";
  Input(w, kQZInputRelease, 105, 60, 1);
  EXPECT_EQ(ControlCalls(), (Calls{"click 0 t3 d0", "unclick 0 t3 d0"}));
  EXPECT_FALSE(w->HasCapture());
  // Counter-clockwise, the same amount negative.
  g_frames.clear();
  Input(w, kQZInputPress, 105, 55, 1);
  // From 360 to 90 is 270 degrees one way or 90 the other. The shorter way counts, so this single
  // motion gives -19845.
  Input(w, kQZInputMotion, 55, 5, 1);
  Input(w, kQZInputRelease, 55, 5, 1);
  EXPECT_EQ(g_frames, (std::vector<int>{-19845}));
}

TEST_F(SpecialControlsTest, LosingTheCaptureEndsTheTouch) {
  CSpecialWheel* w = Wheel();
  Input(w, kQZInputPress, 55, 5, 1);
  w->ReleaseMouse();
  wxMouseCaptureLostEvent lost(w->GetId());
  w->OnMouseCaptureLost(lost);
  EXPECT_FALSE(w->IsPressed());
  // The motion still names button 1, yet reports nothing: the wheel goes by its own pressed state,
  // which the lost capture has cleared.
  Input(w, kQZInputMotion, 105, 55, 1);
  EXPECT_TRUE(g_frames.empty());
  EXPECT_EQ(ControlCalls(), (Calls{"click 0 t-1 d0", "unclick 0 t-1 d0"}));
}

// ---- Beat lamps ----

class BeatLampsTest : public SpecialControlsTest {
 protected:
  CSpecialBeatPos* Lamps(std::initializer_list<std::pair<const char*, std::string>> extra = {}) {
    auto* l = new CSpecialBeatPos(frame_->window(), 194, 0);
    CQZParameterList params = Params({{"posx", "0"},
                                      {"posy", "0"},
                                      {"width", N(skin::kLampCount * skin::kLampStep)},
                                      {"height", N(skin::kLampsOff.h)},
                                      {"upx", N(skin::kLampsOff.x)},
                                      {"upy", N(skin::kLampsOff.y)},
                                      {"onx", N(skin::kLampsOn.x)},
                                      {"ony", N(skin::kLampsOn.y)},
                                      {"elementwidth", N(skin::kLampStep)}});
    // Applied after the defaults, so a test can replace one of them, such as "elementwidth", as
    // well as add a name that is not set here.
    for (const auto& [name, value] : extra) params.SetStr(name, value.c_str());
    l->RefreshCoordinates(&params);
    return l;
  }
  // Samples one pixel inside each lamp's place and returns the index of the lit one, -1 for none
  // or -2 for several. A lamp that shows neither its on nor its off colour fails the test from
  // within, so every call also checks the unlit lamps.
  static int LitLamp(const CanvasPixels& canvas) {
    int lit = -1;
    for (int i = 0; i < skin::kLampCount; ++i) {
      const wxColour c = canvas.At(i * skin::kLampStep + 5, 5);
      if (SameColour(c, ToColour(skin::LampOnColour(i)))) {
        if (lit >= 0) return -2;  // more than one
        lit = i;
      } else {
        EXPECT_TRUE(SameColour(c, ToColour(skin::LampOffColour(i)))) << "lamp " << i;
      }
    }
    return lit;
  }
};

TEST_F(BeatLampsTest, TheCurrentBeatIsLit) {
  CSpecialBeatPos* l = Lamps();
  EXPECT_EQ(LitLamp(ReadCanvas(l)), -1);
  // The values -1 and 4 lie just outside the lamps and must turn all of them off. The final 2
  // shows that a valid index lights a lamp again afterwards.
  for (int n : {0, 1, 2, 3, -1, 4, 2}) {
    l->UpdatePosition(n);
    EXPECT_EQ(LitLamp(ReadCanvas(l)), n >= 0 && n < skin::kLampCount ? n : -1) << n;
  }
}

TEST_F(BeatLampsTest, TheSameIndexTwiceDrawsOnce) {
  CSpecialBeatPos* l = Lamps();
  l->UpdatePosition(1);
  // Paint over the canvas: only a redraw would bring the lamps back.
  l->GetCanvasDC().SetBrush(*wxWHITE_BRUSH);
  l->GetCanvasDC().SetPen(*wxWHITE_PEN);
  l->GetCanvasDC().DrawRectangle(0, 0, l->GetWidth(), l->GetHeight());
  l->UpdatePosition(1);
  EXPECT_TRUE(SameColour(ReadCanvas(l).At(30, 5), *wxWHITE)) << "not redrawn";
  l->UpdatePosition(2);
  // LitLamp() also checks the unlit lamps, so this proves that a new index redraws the whole strip
  // over the white, not just the lamp that changed.
  EXPECT_EQ(LitLamp(ReadCanvas(l)), 2);
}

TEST_F(BeatLampsTest, LampWidthAndOffsetLimits) {
  // Values out of range are raised to the smallest usable ones: a width of 0 becomes 1 and an
  // offset of -4 becomes 0.
  CSpecialBeatPos* zero = Lamps({{"elementwidth", "0"}, {"firstelementoffset", "-4"}});
  EXPECT_EQ(zero->GetLampWidth(), 1);
  EXPECT_EQ(zero->GetFirstLampOffset(), 0);
  // With an offset the lamps shift right; a lamp that would start at the edge lights nothing.
  CSpecialBeatPos* shifted = Lamps({{"firstelementoffset", "25"}});
  shifted->UpdatePosition(0);
  EXPECT_EQ(LitLamp(ReadCanvas(shifted)), 1);
  // Index 3 starts at three lamp widths plus the offset. With four lamps of 25 pixels that is 75 +
  // 25 = 100, the full width, so nothing of it falls on the canvas.
  shifted->UpdatePosition(3);
  EXPECT_EQ(LitLamp(ReadCanvas(shifted)), -1);
}

TEST_F(BeatLampsTest, PressesOnlyTakeTheCapture) {
  CSpecialBeatPos* l = Lamps();
  l->UpdatePosition(1);
  const CanvasPixels before = ReadCanvas(l);
  Input(l, kQZInputPress, 5, 5, 1);
  EXPECT_TRUE(l->IsPressed());
  EXPECT_TRUE(l->HasCapture());
  Input(l, kQZInputRelease, 5, 5, 1);
  EXPECT_FALSE(l->IsPressed());
  EXPECT_FALSE(l->HasCapture());
  EXPECT_EQ(ReadCanvas(l).rgb, before.rgb);
}

// ---- Real mouse input through the X server ----

class SpecialControlsScreen : public SpecialControlsTest {};

TEST_F(SpecialControlsScreen, AQuarterTurnDraggedWithTheRealMouse) {
  CSpecialWheel* w = Wheel();
  kova::test::WaitForTheNextFrame(w);
  wxUIActionSimulator sim;
  // Each motion reaches the wheel before the next input: the toolkit holds the last motion
  // back until its next frame.
  auto moveTo = [&](int x, int y) {
    // The simulator works in screen coordinates, so the wheel's own point is converted for each
    // move.
    const wxPoint p = w->ClientToScreen(wxPoint(x, y));
    sim.MouseMove(p);
    kova::test::TakeServerInput();
    kova::test::WaitForTheNextFrame(w);
  };
  moveTo(55, 5);
  // The button must not go down until the toolkit finds the wheel under the pointer's position;
  // otherwise the press could reach another window.
  ASSERT_TRUE(kova::test::PumpUntil(
      [&] { return wxFindWindowAtPoint(w->ClientToScreen(wxPoint(55, 5))) == w; }));
  sim.MouseDown();
  // The press has to be handled before the first drag step, since it sets the angle from which
  // that step is measured.
  ASSERT_TRUE(kova::test::PumpUntil([&] { return w->IsPressed() != 0; }));
  // Clockwise through the upper right quarter, point by point on the circle of radius 50.
  for (int step = 1; step <= 6; ++step) {
    // Steps of 15 degrees lead from 90 at the top to 0 at the right. The first is 75 degrees,
    // which rounds to the point (68, 7). The sine is subtracted because y grows downwards.
    const double a = (90 - 15.0 * step) * M_PI / 180;
    moveTo(static_cast<int>(std::lrint(55 + 50 * std::cos(a))),
           static_cast<int>(std::lrint(55 - 50 * std::sin(a))));
  }
  sim.MouseUp();
  ASSERT_TRUE(kova::test::PumpUntil([&] { return w->IsPressed() == 0; }));
  // Every point lies exactly on the circle only at the ends; the steps telescope, each
  // rounding once.
  EXPECT_NEAR(SumFrames(), 19845, static_cast<int>(g_frames.size()));
  // The number of reports is left open, since motions may be merged on their way. The sum stays
  // the same then, while each report must still be clockwise.
  EXPECT_GE(g_frames.size(), 1u);
  for (int f : g_frames) EXPECT_GT(f, 0);

  // Across the 0/360 line with the real mouse: a small step.
  g_frames.clear();
  // Moving while the button is up reports nothing, so the sum covers only the short drag from y 50
  // to y 60.
  moveTo(105, 50);
  sim.MouseDown();
  ASSERT_TRUE(kova::test::PumpUntil([&] { return w->IsPressed() != 0; }));
  moveTo(105, 60);
  sim.MouseUp();
  ASSERT_TRUE(kova::test::PumpUntil([&] { return w->IsPressed() == 0; }));
  ASSERT_FALSE(g_frames.empty());
  EXPECT_GT(SumFrames(), 0);
  EXPECT_LT(SumFrames(), 3000);
}

// The display tick turns the wheels and rings every pass: a wheel whose deck stands and the
// ring of a deck that is not playing (its ticks all alike) repaint nothing.
TEST_F(SpecialControlsTest, AStandingWheelAndAnIdleRingRepaintNothing) {
  CSpecialWheel* w = Wheel();
  // Sets the position before the log is attached, so that the next call brings no change. The
  // later step to 1.1 s turns the wheel by 0.1 / 1.8 of a turn, 20 degrees, and has to paint.
  w->UpdatePosition(1.0, 33);
  kova::test::PaintLog wheelLog(w);
  EXPECT_EQ(wheelLog.PaintsAfter([&] { w->UpdatePosition(1.0, 33); }), 0);
  EXPECT_GT(wheelLog.PaintsAfter([&] { w->UpdatePosition(1.1, 33); }), 0);

  CSpecialWQButton* b = Ring();
  // The ring starts in the playing state, so this first call changes its look and must come before
  // the log. The idle ticks below still move the angle, but with every tick in the cursor colour
  // there is nothing new to show.
  b->UpdatePosition(0);
  kova::test::PaintLog ringLog(b);
  EXPECT_EQ(ringLog.PaintsAfter([&] {
    for (int i = 0; i < 3; ++i) b->UpdatePosition(0);
  }),
            0);
  EXPECT_GT(ringLog.PaintsAfter([&] { b->UpdatePosition(1); }), 0) << "playing starts the trail";
  EXPECT_GT(ringLog.PaintsAfter([&] { b->UpdatePosition(1); }), 0) << "the trail turns";
}

}  // namespace
