// The skinned button: its input table for push buttons and switches, the switched state
// from outside, the six state pictures, graphics-mode colours and the one- and two-line
// captions, all probed on the canvas by colour.
#include "gui/QZButton.h"

#include <gtest/gtest.h>
#include <wx/uiaction.h>

#include <memory>
#include <string>
#include <vector>

#include "common/QZPointerList.h"
#include "fixtures/CaptureStdout.h"
#include "fixtures/ControlProbes.h"
#include "fixtures/ServerInput.h"
#include "fixtures/SkinnedControlFixture.h"
#include "fixtures/SkinnedWindows.h"
#include "fixtures/WxToolkit.h"
#include "gui/QZAppServices.h"

namespace {

using kova::test::AllColour;
using kova::test::CanvasPixel;
using kova::test::ControlCalls;
using kova::test::FindInk;
using kova::test::InkBox;
using kova::test::PumpUntil;
using kova::test::ReadCanvas;
using kova::test::SameColour;
using kova::test::ShownSkinnedFrame;
using kova::test::ToColour;
using kova::test::ToolkitReady;
namespace skin = kova::testskin;

// The callbacks' letters in the call log: L press, l release, R right press,
// r right release, D double click.
using kova::test::RecordTaggedCall;

// Call this after placing the button, as both helpers of the fixture do: a callback fired while
// the coordinates are read then leaves no entry in the log that the tests compare exactly.
void InstallRecorders(CQZButton* b) {
  b->OnLeftClick = RecordTaggedCall<'L'>;
  b->OnLeftUnClick = RecordTaggedCall<'l'>;
  b->OnRightClick = RecordTaggedCall<'R'>;
  b->OnRightUnClick = RecordTaggedCall<'r'>;
  b->OnDoubleClick = RecordTaggedCall<'D'>;
}

// One input as ExecuteAction receives it.
struct In {
  // One of the kQZInput constants; it decides which of the other fields matter. The defaults suit
  // inputs that carry neither a mouse button nor a MIDI value.
  int kind;
  // Carries the MIDI status byte, such as 0x90 for a note-on, and stays 0 for mouse and shortcut
  // inputs.
  int a2 = 0;
  // The mouse button: 1 is left, 2 middle, 3 right, and 0 stands for inputs without one.
  int button = 0;
  // The MIDI value (velocity or controller position). For other inputs it stays at -1, because 0
  // is a real value: a note-on with velocity 0 counts as a release.
  int m3 = -1;
  // The deck the event names, which may differ from the deck the button was built for.
  int deck = 0;
};
In Press(int button = 1) {
  return In{kQZInputPress, 0, button};
}
In Release(int button = 1) {
  return In{kQZInputRelease, 0, button};
}
In Midi(int status, int value) {
  return In{kQZInputMidi, status, 0, value};
}
In Kind(int kind) {
  return In{kind};
}

// Every input arrives at the fixed point 5, 5. A shortcut also needs a 0 where the other kinds
// pass -1, so tests should go through here rather than call EmulateAction with their own argument
// lists.
void Send(CQZButton* b, const In& in) {
  b->EmulateAction(in.kind, in.a2, 5, 5, in.button, in.kind == kQZInputShortcut ? 0 : -1, 0, -1, -1,
                   in.m3, L' ', in.deck);
}

// Buttons are created as children of the fixture's window and are not deleted by the tests, since
// a wxWidgets parent destroys its children.
class ButtonTest : public kova::test::SkinnedControlFixture {
 protected:
  // A button placed by the test skin: deck 0 is a push button, deck 1 a switch with a
  // caption.
  CQZButton* Placed(int deck) {
    auto* b = new CQZButton(frame_->window(), 10, deck);
    // EXPECT rather than ASSERT, because a fatal assertion returns without a value and so does not
    // compile in a function that returns a pointer. After a failure here the test goes on with an
    // unplaced button.
    EXPECT_TRUE(kova::test::ApplyTestSkinElement(b, "deck_play_pause", deck));
    InstallRecorders(b);
    return b;
  }
  // Adds the given settings to those of the skin's element for that deck and hands the result to
  // RefreshCoordinates, so a test names only what it changes. Anything not listed, such as the
  // caption colours of the switch, still comes from the skin.
  CQZButton* PlacedWith(int deck, std::initializer_list<std::pair<const char*, std::string>> c) {
    auto* b = new CQZButton(frame_->window(), 10, deck);
    CQZParameterList params;
    EXPECT_TRUE(kova::test::TestSkinElementWith("deck_play_pause", deck, c, params));
    b->RefreshCoordinates(&params);
    InstallRecorders(b);
    return b;
  }
  // One pixel near the corner is enough to tell the state pictures apart, and it keeps clear of
  // the caption that a deck 1 button draws over the middle.
  wxColour Corner(CQZButton* b) { return CanvasPixel(b, 1, 1); }
};

// Each case feeds its inputs to a new button and compares the whole call log, so an extra call
// fails just as a missing one does. The cases show that a switch toggles on the press, not on the
// release, and that leaving the button while pressed delivers the release early, so that the later
// real release adds nothing.
TEST_F(ButtonTest, InputTableForPushButtonsAndSwitches) {
  struct Case {
    const char* name;
    bool isSwitch;
    std::vector<In> inputs;
    // Expected log entries: the callback's letter, the switched state at the time of the call,
    // then the deck after the @. "L1@0" is a left press on deck 0 that finds the switch already
    // on, so the state has to change before the callback runs. A controller message logs "L0@0"
    // and "l0@0" even on a switch: it presses and releases without toggling.
    std::vector<std::string> calls;
    // The switched state after the last input; for a push button it stays 0.
    int switched;
  } cases[] = {
      {"push left click", false, {Press(), Release()}, {"L0@0", "l0@0"}, 0},
      {"switch left click", true, {Press(), Release()}, {"L1@0", "l1@0"}, 1},
      {"switch two clicks",
       true,
       {Press(), Release(), Press(), Release()},
       {"L1@0", "l1@0", "L0@0", "l0@0"},
       0},
      {"switch right click", true, {Press(3), Release(3)}, {"R1@0", "r1@0"}, 1},
      {"middle button", true, {Press(2), Release(2)}, {}, 0},
      {"release without press", true, {Release(), Release(3)}, {}, 0},
      {"double click", true, {Kind(kQZInputDoubleClick)}, {"D0@0"}, 0},
      {"note on, note off", true, {Midi(0x90, 100), Midi(0x80, 0)}, {"L1@0", "l1@0"}, 1},
      {"note on, note on with velocity 0",
       true,
       {Midi(0x90, 1), Midi(0x90, 0)},
       {"L1@0", "l1@0"},
       1},
      {"note off alone", true, {Midi(0x80, 0)}, {}, 0},
      {"controller value 0", true, {Midi(0xB0, 0)}, {"L0@0", "l0@0"}, 0},
      {"controller value 127", true, {Midi(0xB0, 127)}, {"L0@0", "l0@0"}, 0},
      {"pitch bend", true, {Midi(0xE0, 64)}, {}, 0},
      {"push shortcut", false, {Kind(kQZInputShortcut)}, {"L0@0", "l0@0"}, 0},
      {"switch shortcut", true, {Kind(kQZInputShortcut)}, {"L1@0", "l1@0"}, 1},
      {"leave while pressed", true, {Press(), Kind(kQZInputLeave), Release()}, {"L1@0", "l1@0"}, 1},
      {"leave while right pressed",
       false,
       {Press(3), Kind(kQZInputLeave), Release(3)},
       {"R0@0", "r0@0"},
       0},
      {"leave without press", true, {Kind(kQZInputEnter), Kind(kQZInputLeave)}, {}, 0},
      {"motion and wheel", true, {Kind(kQZInputMotion), Kind(kQZInputWheel)}, {}, 0},
  };
  for (const Case& c : cases) {
    CQZButton* b = Placed(0);
    // The mode is set explicitly on a deck 0 button, so push and switch cases differ in nothing
    // but the mode, and the expected deck is 0 throughout.
    b->SetSwitchMode(c.isSwitch ? 1 : 0);
    // The log is shared by all buttons, so it has to be emptied before each case or the calls of
    // the previous one would be compared too.
    ControlCalls().clear();
    for (const In& in : c.inputs) Send(b, in);
    EXPECT_EQ(ControlCalls(), c.calls) << c.name;
    EXPECT_EQ(b->GetSwitched(), c.switched) << c.name;
    // Every sequence must end unpressed, also those where the release came from leaving the button
    // or from a MIDI message.
    EXPECT_FALSE(b->IsPressed()) << c.name;
    b->Destroy();
  }
}

// The button is built for deck 0 while the events name deck 1, so "@1" in the log can only come
// from the event. The tag follows as "#7".
TEST_F(ButtonTest, CallbacksCarryTheEventsDeckAndTheTag) {
  CQZButton* b = Placed(0);
  b->SetTag(7);
  Send(b, In{kQZInputPress, 0, 1, -1, 1});
  Send(b, In{kQZInputRelease, 0, 1, -1, 1});
  EXPECT_EQ(ControlCalls(), (std::vector<std::string>{"L0@1#7", "l0@1#7"}));
}

// The character input is checked through standard output because it leaves no other trace: no
// callback runs and the switch does not toggle.
TEST_F(ButtonTest, ACharacterOnlyWritesTheDebugLine) {
  CQZButton* b = Placed(1);
  const std::string out = kova::test::StdoutOf([&] { Send(b, Kind(kQZInputCharacter)); });
  EXPECT_NE(out.find("button mt_CHAR"), std::string::npos) << out;
  EXPECT_TRUE(ControlCalls().empty());
  EXPECT_EQ(b->GetSwitched(), 0);
}

TEST_F(ButtonTest, SwitchedStateFromOutside) {
  // A push button before any skin keeps what it is given.
  auto* unplaced = new CQZButton(frame_->window(), 10, 0);
  InstallRecorders(unplaced);
  // The second argument tells whether to fire the callbacks; with 0 the state changes silently.
  unplaced->SetSwitched(1, 0);
  EXPECT_EQ(unplaced->GetSwitched(), 1);
  EXPECT_TRUE(ControlCalls().empty());

  // A placed push button answers 0 and fires nothing.
  CQZButton* push = Placed(0);
  push->SetSwitched(1, 1);
  EXPECT_EQ(push->GetSwitched(), 0);
  EXPECT_TRUE(ControlCalls().empty());

  // A switch shows the state and, with fire, acts as clicked (on the control's own deck).
  CQZButton* sw = Placed(1);
  sw->SetSwitched(1, 0);
  EXPECT_EQ(sw->GetSwitched(), 1);
  EXPECT_TRUE(ControlCalls().empty());
  EXPECT_TRUE(SameColour(Corner(sw), ToColour(skin::kButtonSelColour)));
  // The switch was on, so this turns it off. Both callbacks see the new state 0, and they report
  // deck 1, the button's own, as no event is there to name one.
  sw->SetSwitched(0, 1);
  EXPECT_EQ(ControlCalls(), (std::vector<std::string>{"L0@1", "l0@1"}));
  EXPECT_TRUE(SameColour(Corner(sw), ToColour(skin::kButtonUpColour)));

  // Switch mode set again clears the state.
  sw->SetSwitched(1, 0);
  sw->SetSwitchMode(1);
  EXPECT_EQ(sw->GetSwitched(), 0);
}

// The steps build on each other: hover, press and switched state carry over from one to the next,
// so they cannot be reordered or run alone. The press in the third step switches on and the press
// in the seventh switches off again, which is why the last leave ends at the plain up picture.
TEST_F(ButtonTest, StatePicturesByProbe) {
  CQZButton* b = Placed(1);
  // The deck 1 element has a caption, and its ink would break the comparison of the whole canvas
  // below.
  b->SetLabel("");
  struct Step {
    const char* name;
    std::vector<In> inputs;
    skin::Rgb colour;
  } steps[] = {
      {"up", {}, skin::kButtonUpColour},
      {"over", {Kind(kQZInputEnter)}, skin::kButtonOverColour},
      {"pressed (now switched on)", {Press()}, skin::kButtonDownSelColour},
      {"released, still over", {Release()}, skin::kButtonOverSelColour},
      {"left: switched on", {Kind(kQZInputLeave)}, skin::kButtonSelColour},
      {"over again", {Kind(kQZInputEnter)}, skin::kButtonOverSelColour},
      {"pressed (now off)", {Press()}, skin::kButtonDownColour},
      {"left while pressed", {Kind(kQZInputLeave)}, skin::kButtonUpColour},
  };
  for (const Step& s : steps) {
    for (const In& in : s.inputs) Send(b, in);
    const kova::test::CanvasPixels canvas = ReadCanvas(b);
    EXPECT_TRUE(AllColour(canvas, ToColour(s.colour), 0)) << s.name;
  }
}

// While blocked, the button stays at the over picture and reports hover 1 whatever the mouse does.
// Unblocking drops the hover as well, so it shows the up picture until the next enter.
TEST_F(ButtonTest, FocusBlockedHoldsTheLitPicture) {
  CQZButton* b = Placed(0);
  b->SetFocusBlocked(1);
  EXPECT_TRUE(SameColour(Corner(b), ToColour(skin::kButtonOverColour)));
  Send(b, Kind(kQZInputEnter));
  Send(b, Kind(kQZInputLeave));
  EXPECT_TRUE(SameColour(Corner(b), ToColour(skin::kButtonOverColour)));
  EXPECT_EQ(b->GetHover(), 1);
  b->SetFocusBlocked(0);
  EXPECT_TRUE(SameColour(Corner(b), ToColour(skin::kButtonUpColour)));
  Send(b, Kind(kQZInputEnter));
  EXPECT_TRUE(SameColour(Corner(b), ToColour(skin::kButtonOverColour)));
}

TEST_F(ButtonTest, AbsentPicturesFallBackInOrder) {
  // Only the up picture: every state shows it.
  {
    auto* b = new CQZButton(frame_->window(), 10, 0);
    CQZParameterList params;
    params.SetInt("posx", 400);
    params.SetInt("posy", 20);
    params.SetInt("width", 40);
    params.SetInt("height", 20);
    // Only the source point of the up picture is given; the over and down pictures have to fall
    // back to it.
    params.SetInt("upx", skin::kButtonUp.x);
    params.SetInt("upy", skin::kButtonUp.y);
    b->RefreshCoordinates(&params);
    for (const In& in : {Kind(kQZInputEnter), Press()}) {
      Send(b, in);
      EXPECT_TRUE(SameColour(Corner(b), ToColour(skin::kButtonUpColour)));
    }
    // Switched on, with no "sel" pictures, it shows the picture under its own position in
    // every state.
    b->SetSwitchMode(1);
    b->SetSwitched(1, 0);
    EXPECT_TRUE(SameColour(Corner(b), ToColour(skin::GridColour(400, 20))));
    // The button is still pressed from the loop above, and each further press toggles without a
    // release between: 1 becomes 0, then 1 again. It ends both switched on and pressed, a state
    // for which no picture was given either.
    Send(b, Press());
    EXPECT_EQ(b->GetSwitched(), 0);
    Send(b, Press());
    EXPECT_EQ(b->GetSwitched(), 1);
    EXPECT_TRUE(b->IsPressed());
    EXPECT_TRUE(SameColour(Corner(b), ToColour(skin::GridColour(400, 20))));
  }
  // Nothing given: the picture under the button's own position.
  {
    auto* b = new CQZButton(frame_->window(), 10, 0);
    CQZParameterList params;
    params.SetInt("posx", 120);
    params.SetInt("posy", 170);
    params.SetInt("width", 20);
    params.SetInt("height", 20);
    b->RefreshCoordinates(&params);
    // With no source point at all, the picture is taken from the skin image at posx, posy, here
    // 120, 170.
    EXPECT_TRUE(SameColour(Corner(b), ToColour(skin::GridColour(120, 170))));
  }
}

TEST_F(ButtonTest, GraphicsModeDrawsTheStateColours) {
  CQZButton* b = PlacedWith(0, {{"graphics_mode", "1"},
                                {"backcolor", "#102030"},
                                {"bordercolor", "#A0A0A0"},
                                {"backcolorover", "#405060"},
                                {"bordercolorover", "#C0C000"},
                                {"backcolordown", "#708090"}});
  // Expects a border exactly one pixel thick with one flat colour inside. The outline strips leave
  // out two pixels at each end: on a canvas 40 wide the top strip is wxRect(2, 0, 36, 1), which
  // covers columns 2 to 37.
  auto check = [&](const char* name, const wxColour& back, const wxColour& border) {
    const kova::test::CanvasPixels canvas = ReadCanvas(b);
    // The outline (its corners are rounded off by the toolkit's joins).
    const int w = canvas.width;
    const int h = canvas.height;
    EXPECT_TRUE(AllColour(canvas, border, 0, wxRect(2, 0, w - 4, 1))) << name;
    EXPECT_TRUE(AllColour(canvas, border, 0, wxRect(0, 2, 1, h - 4))) << name;
    EXPECT_TRUE(AllColour(canvas, border, 0, wxRect(2, h - 1, w - 4, 1))) << name;
    EXPECT_TRUE(AllColour(canvas, border, 0, wxRect(w - 1, 2, 1, h - 4))) << name;
    EXPECT_TRUE(AllColour(canvas, back, 0, wxRect(1, 1, w - 2, h - 2))) << name;
  };
  check("normal", wxColour(0x10, 0x20, 0x30), wxColour(0xA0, 0xA0, 0xA0));
  Send(b, Kind(kQZInputEnter));
  check("over", wxColour(0x40, 0x50, 0x60), wxColour(0xC0, 0xC0, 0x00));
  // An absent colour draws black.
  Send(b, Press());
  // The settings give a down background but no down border, so the border is the absent colour
  // here.
  check("down", wxColour(0x70, 0x80, 0x90), *wxBLACK);
}

// ---- Captions -------------------------------------------------------------------------------

class ButtonCaptionTest : public ButtonTest {
 protected:
  // A push button with a white caption, black when pressed, on the up picture.
  CQZButton* Captioned(const wxString& label, const char* fontName = "arial",
                       const char* fontSize = "1") {
    CQZButton* b = PlacedWith(0, {{"showlabel", "yes"},
                                  {"fontcolor", "#FFFFFF"},
                                  {"fontcolorpressed", "#000000"},
                                  {"fontname", fontName},
                                  {"fontsize", fontSize}});
    b->SetLabel(label);
    return b;
  }
  // The caption's measured size with the button's font.
  static wxSize Measured(CQZButton* b, const wxString& text) {
    int w = 0, h = 0;
    GetTextExtentGDIplusOnWin(&b->GetCanvasDC(), nullptr, nullptr, text, &w, &h);
    return wxSize(w, h);
  }
  // How far a pixel may differ from the caption's colour and still count as ink. The checks that a
  // colour has gone use 10 instead, so blended edge pixels of the new caption are less likely to
  // be taken for the old colour.
  static constexpr int kTolerance = 60;
};

TEST_F(ButtonCaptionTest, OneLineIsCentredAndMovesWhenPressed) {
  CQZButton* b = Captioned("HHH");
  const InkBox normal = FindInk(ReadCanvas(b), *wxWHITE, kTolerance);
  ASSERT_FALSE(normal.empty());
  const int w = skin::kButtonUp.w;
  const int h = skin::kButtonUp.h;
  // Centred: equal margins left and right (the glyphs' side bearings aside), and the text
  // sits about the middle row.
  EXPECT_NEAR(normal.left, w - 1 - normal.right, 3);
  EXPECT_NEAR((normal.top + normal.bottom) / 2.0, (h - 1) / 2.0, 3);

  Send(b, Press());
  const InkBox pressed = FindInk(ReadCanvas(b), *wxBLACK, kTolerance);
  ASSERT_FALSE(pressed.empty());
  // Pressing moves the caption one pixel right and one down. The unchanged width shows that it was
  // shifted, not cut or drawn in another size.
  EXPECT_EQ(pressed.left, normal.left + 1);
  EXPECT_EQ(pressed.top, normal.top + 1);
  EXPECT_EQ(pressed.width(), normal.width());
  EXPECT_TRUE(FindInk(ReadCanvas(b), *wxWHITE, 10).empty());
}

TEST_F(ButtonCaptionTest, AWideLabelTakesTwoLinesSplitAtTheFirstBlank) {
  // Measure where one line of "HHHHHH" puts its ink relative to its drawing point.
  CQZButton* one = Captioned("HHHHHH");
  const wxSize oneSize = Measured(one, "HHHHHH");
  const InkBox oneInk = FindInk(ReadCanvas(one), *wxWHITE, kTolerance);
  ASSERT_FALSE(oneInk.empty());
  const int w = skin::kButtonUp.w;
  const int h = skin::kButtonUp.h;
  // The gap between the top of the measured text box and the first row with ink. A single centred
  // line reveals it, and it then turns the calculated line positions below into the ink rows to
  // expect.
  const int inkDy = oneInk.top - (h - oneSize.y) / 2;
  const int inkDx = oneInk.left - (w - oneSize.x) / 2;

  const wxString label = "HHHHHH HHHHHH HH";
  CQZButton* two = Captioned(label);
  const wxSize whole = Measured(two, label);
  // A label counts as wide when it measures more than the button's width less 6. Without this the
  // test could pass through the one-line layout and prove nothing about two lines.
  ASSERT_GT(whole.x, w - 6);
  const wxSize line = Measured(two, "HHHHHH");
  // Only the first blank splits the label; the second one stays inside the lower line.
  const wxSize rest = Measured(two, "HHHHHH HH");
  const int th = whole.y;
  // Each line is centred in its half of the button, then moved a quarter of the text height
  // towards the middle, plus one pixel. With h = 40 and th = 12, y1 is 4 + 1 + 3 = 8 and y2 is 4 +
  // 20 - 3 + 1 = 22. These are integer divisions, so regrouping the terms can shift a result by a
  // pixel.
  const int y1 = (h / 2 - th) / 2 + 1 + th / 4;
  const int y2 = (h / 2 - th) / 2 + h / 2 - th / 4 + 1;
  const kova::test::CanvasPixels canvas = ReadCanvas(two);
  // The canvas is searched in two parts divided at y2, the lower line's drawing point, so each ink
  // box holds one line only.
  const InkBox top = FindInk(canvas, *wxWHITE, kTolerance, wxRect(0, 0, w, y2));
  const InkBox bottom = FindInk(canvas, *wxWHITE, kTolerance, wxRect(0, y2, w, h - y2));
  ASSERT_FALSE(top.empty());
  ASSERT_FALSE(bottom.empty());
  EXPECT_EQ(top.top, y1 + inkDy);
  // The two-line layout sits one pixel further right than centring as in the one-line layout would
  // put it, hence the + 1.
  EXPECT_EQ(top.left, (w - line.x) / 2 + 1 + inkDx);
  EXPECT_EQ(bottom.top, y2 + inkDy);
  EXPECT_EQ(bottom.left, (w - rest.x) / 2 + 1 + inkDx);

  // The two-line layout does not move when pressed.
  Send(two, Press());
  const InkBox pressedTop = FindInk(ReadCanvas(two), *wxBLACK, kTolerance, wxRect(0, 0, w, y2));
  EXPECT_EQ(pressedTop.top, top.top);
  EXPECT_EQ(pressedTop.left, top.left);
}

TEST_F(ButtonCaptionTest, AWideLabelWithoutBlankIsOneLineAtTheUpperPosition) {
  CQZButton* one = Captioned("HHHHH");
  const InkBox oneInk = FindInk(ReadCanvas(one), *wxWHITE, kTolerance);
  const int h = skin::kButtonUp.h;
  const int inkDy = oneInk.top - (h - Measured(one, "HHHHH").y) / 2;

  const wxString label = "HHHHHHHHHHHHHH";
  CQZButton* b = Captioned(label);
  ASSERT_GT(Measured(b, label).x, skin::kButtonUp.w - 6);
  const int th = Measured(b, label).y;
  const InkBox ink = FindInk(ReadCanvas(b), *wxWHITE, kTolerance);
  ASSERT_FALSE(ink.empty());
  // The same formula as for the upper of two lines: being wide selects the two-line layout even
  // when there is no blank to split at.
  EXPECT_EQ(ink.top, (h / 2 - th) / 2 + 1 + th / 4 + inkDy);
  // The ink ends above the point where a lower line would start, so no second line was drawn.
  EXPECT_LT(ink.bottom, (h / 2 - th) / 2 + h / 2 - th / 4 + 1);
}

TEST_F(ButtonCaptionTest, WithoutFontSizeTheFontIsSmallAtIndexThree) {
  // Returns the raw canvas pixels, so two fonts count as equal only if the captions match in every
  // pixel.
  auto captionPixels = [&](std::initializer_list<std::pair<const char*, std::string>> c) {
    CQZButton* b = PlacedWith(0, c);
    b->SetLabel("HHH");
    return ReadCanvas(b).rgb;
  };
  const auto small = captionPixels(
      {{"showlabel", "yes"}, {"fontcolor", "#FFFFFF"}, {"fontname", "small"}, {"fontsize", "3"}});
  // The test skin's push button names no font size.
  const auto noSize =
      captionPixels({{"showlabel", "yes"}, {"fontcolor", "#FFFFFF"}, {"fontname", "times"}});
  const auto arialSized = captionPixels(
      {{"showlabel", "yes"}, {"fontcolor", "#FFFFFF"}, {"fontname", "arial"}, {"fontsize", "6"}});
  // "times" without a size gives the same pixels as "small" at 3, so the font name is ignored when
  // no size is given.
  EXPECT_EQ(noSize, small);
  // Guards the comparison above: it would mean little if every font setting drew the same caption.
  EXPECT_NE(arialSized, small);
}

TEST_F(ButtonCaptionTest, CaptionColourFollowsSwitchedAndPressed) {
  // The skin's switch: white, black when pressed, blue when switched.
  CQZButton* b = PlacedWith(1, {{"fontname", "arial"}, {"fontsize", "1"}});
  b->SetLabel("HHH");
  EXPECT_FALSE(FindInk(ReadCanvas(b), *wxWHITE, kTolerance).empty());
  b->SetSwitched(1, 0);
  EXPECT_FALSE(FindInk(ReadCanvas(b), wxColour(0, 0, 0xFF), kTolerance).empty());
  // The caption must have changed colour entirely, not been drawn in blue over the white one.
  EXPECT_TRUE(FindInk(ReadCanvas(b), *wxWHITE, 10).empty());
  b->SetSwitched(0, 0);
  Send(b, In{kQZInputMidi, 0x90, 0, 0});  // a note-on of velocity 0 presses nothing
  EXPECT_FALSE(FindInk(ReadCanvas(b), *wxWHITE, kTolerance).empty());
}

// ---- Real input ------------------------------------------------------------------------------

class ButtonScreen : public ButtonTest {};

TEST_F(ButtonScreen, PressMoveOutAndReleaseOutsideReleasesOnceOnTheLeave) {
  CQZButton* b = Placed(0);
  // Moves the real pointer, so the result arrives through the event loop; each step has to be
  // pumped until it shows before the next begins.
  kova::test::RealMove(b, 40, 15);
  ASSERT_TRUE(PumpUntil([&] { return b->GetHover() == 1; }));
  EXPECT_TRUE(SameColour(Corner(b), ToColour(skin::kButtonOverColour)));
  wxUIActionSimulator sim;
  sim.MouseDown();
  ASSERT_TRUE(PumpUntil([&] { return ControlCalls().size() == 1; }));
  EXPECT_TRUE(SameColour(Corner(b), ToColour(skin::kButtonDownColour)));
  // Far below the button, so the toolkit reports a leave while the mouse button is still held.
  // That leave has to deliver the release, the second call in the log.
  kova::test::RealMove(b, 40, 200);
  ASSERT_TRUE(PumpUntil([&] { return ControlCalls().size() == 2; }));
  sim.MouseUp();
  // The release has reached the toolkit: a click it made would have been called by now.
  kova::test::TakeServerInput();
  // Still two entries: the real release outside must not add a second "l".
  EXPECT_EQ(ControlCalls(), (std::vector<std::string>{"L0@0", "l0@0"}));
  EXPECT_TRUE(SameColour(Corner(b), ToColour(skin::kButtonUpColour)));
}

TEST_F(ButtonScreen, TheScreenShowsTheOverPictureUnderTheMouse) {
  CQZButton* b = Placed(0);
  const wxPoint at = b->GetPosition();
  kova::test::RealMove(b, 40, 15);
  // Reads the screen rather than the button's canvas, so it also covers the repaint. The capture
  // is repeated until the paint has arrived, and a colour difference of 2 is allowed.
  ASSERT_TRUE(PumpUntil([&] {
    const wxImage shot = kova::test::CaptureClient(frame_->window());
    return SameColour(kova::test::ImagePixel(shot, at.x + 2, at.y + 2),
                      ToColour(skin::kButtonOverColour), 2);
  }));
  // Moves the pointer to a point of the frame away from the button, so the up picture has to come
  // back on the screen too.
  kova::test::RealMove(frame_->window(), 900, 650);
  ASSERT_TRUE(PumpUntil([&] {
    const wxImage shot = kova::test::CaptureClient(frame_->window());
    return SameColour(kova::test::ImagePixel(shot, at.x + 2, at.y + 2),
                      ToColour(skin::kButtonUpColour), 2);
  }));
}

}  // namespace
