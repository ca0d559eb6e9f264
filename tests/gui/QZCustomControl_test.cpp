// The control base: canvas, input kinds, shortcut slots, learn mode and its overlay, key
// names, and the drawing helpers.
#include "gui/QZCustomControl.h"

#include <gtest/gtest.h>
#include <wx/dcmemory.h>
#include <wx/uiaction.h>

#include <vector>

#include "common/QZPointerList.h"
#include "fixtures/CaptureStdout.h"
#include "fixtures/SkinnedWindows.h"
#include "fixtures/WxToolkit.h"
#include "fixtures/RecordingAppServices.h"
#include "gui/QZAppServices.h"
#include "gui/QZDragAndDrop.h"
#include "gui/QZGraphicsSystem.h"

namespace {

using kova::test::CanvasPixel;
using kova::test::PumpUntil;
using kova::test::RecordingControl;
using kova::test::SameColour;
using kova::test::SendMouse;
using kova::test::ShownSkinnedFrame;
using kova::test::StdoutOf;
using kova::test::ToColour;
using kova::test::ToolkitReady;
namespace skin = kova::testskin;

// What the controller layer saw of the learning focus.
struct LearnHooks {
  // The lambdas replace entries in the shared services, so the control under test reports here
  // instead of to the recording fixtures. Calls to the first hook are counted, while calls to the
  // second keep their slot numbers in order, so a test can tell one report of slot 0 from two.
  LearnHooks() {
    QZAppServices& s = GetAppServices();
    s.checkIfNoteShouldBeInToggledMode = [this] { ++toggleChecks; };
    s.setKbCurrentIndex = [this](int slot) { kbSlots.push_back(slot); };
  }
  int toggleChecks = 0;
  std::vector<int> kbSlots;
};

// Gives each test a fresh frame with one control of action 80 on deck 0. The control starts
// unplaced, so a test that needs a picture or a real position calls PlaceOnButtonPicture or Place
// first, and one that reads the redrawn overlay calls Repaint.
class ControlTest : public ::testing::Test {
 protected:
  // The display check comes first because the frame and control below it cannot be built without a
  // display.
  void SetUp() override {
    KOVA_REQUIRE_DISPLAY();
    frame_ = std::make_unique<ShownSkinnedFrame>();
    // The parent window owns its children and deletes them with itself, so control_ stays a plain
    // pointer and is not deleted here. It dangles once frame_ is reset.
    control_ = new RecordingControl(frame_->window(), 80, 0);
  }
  // The learning focus and the application services are static state that outlives the frame. Both
  // are put back here, otherwise a test that replaced a service or focused a control would change
  // the result of the next one.
  void TearDown() override {
    frame_.reset();
    QZCustomControl::SetFocusedControlId(-1, -1);
    kova::test::InstallRecordingAppServices();
  }
  // The control on the frame, showing the up picture of the test skin's button.
  void PlaceOnButtonPicture() {
    // The first four arguments are position and size on the frame; the last two say where in the
    // skin picture the control's image starts.
    control_->Place(400, 20, skin::kButtonUp.w, skin::kButtonUp.h, skin::kButtonUp.x,
                    skin::kButtonUp.y);
  }
  // Refresh marks the area as dirty without erasing it, Update paints it straight away, and the
  // short pump lets events that are still queued run before a test reads the canvas.
  void Repaint() {
    control_->Refresh(false);
    control_->Update();
    kova::test::Pump(20);
  }

  // Owning the frame through a pointer lets TearDown destroy it, and the control with it, before
  // the shared state is put back.
  std::unique_ptr<ShownSkinnedFrame> frame_;
  RecordingControl* control_ = nullptr;
};

TEST_F(ControlTest, IsAKindOfSkinnedControl) {
  EXPECT_TRUE(control_->IsKindOf(wxCLASSINFO(QZCustomControl)));
  EXPECT_TRUE(control_->IsKindOf(wxCLASSINFO(wxControl)));
  // The negative case shows that the class information singles out the control's own branch rather
  // than matching any window.
  EXPECT_FALSE(frame_->window()->IsKindOf(wxCLASSINFO(QZCustomControl)));
}

TEST_F(ControlTest, StaysHiddenAndUnplacedUntilASkinPlacesIt) {
  EXPECT_FALSE(control_->IsShown());
  EXPECT_FALSE(control_->IsPlaced());
  // Refreshing must not make an unplaced control appear. The pump gives a delayed show the time to
  // happen before the second check.
  control_->Refresh();
  kova::test::Pump(20);
  EXPECT_FALSE(control_->IsShown());
  ASSERT_NE(control_->GetCanvas(), nullptr);  // 10 x 10 from the constructor
  EXPECT_EQ(control_->GetTag(), -1);
  EXPECT_EQ(control_->mayBeReparented, 1);
  EXPECT_EQ(control_->GetGraphicsMode(), -1);
  control_->RefreshCoordinates(nullptr);  // no element: nothing happens
  EXPECT_FALSE(control_->IsPlaced());
}

TEST_F(ControlTest, SkinElementSizesPlacesAndDrawsTheCanvas) {
  // Unlike Place, this goes through a skin element, which has to supply the size, the position and
  // the picture and also show the control.
  ASSERT_TRUE(kova::test::ApplyTestSkinElement(control_, "deck_play_pause", 0));
  EXPECT_TRUE(control_->IsShown());
  EXPECT_TRUE(control_->IsPlaced());
  EXPECT_EQ(control_->placedInCurrentSkin, 1);
  EXPECT_EQ(control_->GetSize(), wxSize(skin::kButtonUp.w, skin::kButtonUp.h));
  EXPECT_EQ(control_->GetPosition(), wxPoint(400, 20));
  ASSERT_NE(control_->GetCanvas(), nullptr);
  EXPECT_EQ(control_->GetCanvas()->GetSize(), wxSize(skin::kButtonUp.w, skin::kButtonUp.h));
  // Opposite corners are read, the second at width - 1 and height - 1, so a picture drawn one row
  // or column short would be noticed.
  EXPECT_TRUE(SameColour(CanvasPixel(control_, 0, 0), ToColour(skin::kButtonUpColour)));
  EXPECT_TRUE(SameColour(CanvasPixel(control_, skin::kButtonUp.w - 1, skin::kButtonUp.h - 1),
                         ToColour(skin::kButtonUpColour)));
}

// Both limits belong to the accepted range: 1 and 16384 work, 0 and 16385 do not, and each side is
// tested with the other one valid. The same control goes through the cases in turn, so a refused
// size has to drop the canvas that was there, and a good size after a refused one has to bring a
// canvas back.
TEST_F(ControlTest, CanvasSidesOutsideOneTo16384GiveNoCanvas) {
  struct Case {
    int w, h;
    bool ok;
  } cases[] = {{0, 10, false},    {10, 0, false},     {-1, 10, false}, {16385, 1, false},
               {1, 16385, false}, {16384, 1, true},   {1, 1, true}};
  for (const Case& c : cases) {
    const std::string out = StdoutOf([&] { control_->Place(0, 0, c.w, c.h, 0, 0); });
    EXPECT_EQ(control_->GetCanvas() != nullptr, c.ok) << c.w << " x " << c.h;
    // The two sides must agree: the message appears for a refused size and nothing is printed for
    // an accepted one. The text is compared whole, so printing it twice would fail as well.
    EXPECT_EQ(out == "very big error \n\n", !c.ok) << c.w << " x " << c.h << ": " << out;
  }
}

// Counts are clamped instead of refused: keyboard slots to 0..10, so 12 becomes 10 and -3 becomes
// 0, and MIDI slots to 0..1, so 5 becomes 1.
TEST_F(ControlTest, ShortcutSlotsAreBounded) {
  control_->SetTotalShortcutsKB(12);
  EXPECT_EQ(control_->GetTotalShortcutsKB(), 10);
  control_->SetTotalShortcutsKB(-3);
  EXPECT_EQ(control_->GetTotalShortcutsKB(), 0);
  control_->SetTotalShortcutsMIDI(5);
  EXPECT_EQ(control_->GetTotalShortcutsMIDI(), 1);
  control_->SetTotalShortcutsMIDI(-1);
  EXPECT_EQ(control_->GetTotalShortcutsMIDI(), 0);

  // With a count of 2 the usable slots are 0 and 1, which makes slot 2 the first one beyond the
  // count.
  control_->SetTotalShortcutsKB(2);
  control_->SetKBShortcut(1, 'P', 4, L'P');
  control_->SetKBShortcut(2, 'Q', 0, L'Q');   // beyond the count: ignored
  control_->SetKBShortcut(-1, 'R', 0, L'R');  // negative: refused
  // The outputs start with values no slot holds, so a getter that leaves one of them untouched is
  // noticed.
  int code = -1, mods = -1;
  wchar_t ch = L'x';
  control_->GetKBShortcut(1, code, mods, ch);
  EXPECT_EQ(code, 'P');
  EXPECT_EQ(mods, 4);
  EXPECT_EQ(ch, L'P');
  control_->GetKBShortcut(0, code, mods, ch);
  EXPECT_EQ(code, 0);
  EXPECT_EQ(ch, L' ');  // an empty slot holds a space
  ch = L'x';
  // Slots 2 and 9 fit the limit of ten but lie beyond the count of 2; -1 and 10 lie outside the
  // limit itself. In these cases code and modifiers are zeroed but the character is not written,
  // unlike an empty slot within the count, which writes a space.
  for (int slot : {2, 9, -1, 10}) {
    code = mods = -1;
    control_->GetKBShortcut(slot, code, mods, ch);
    EXPECT_EQ(code, 0) << slot;
    EXPECT_EQ(mods, 0) << slot;
    EXPECT_EQ(ch, L'x') << slot;  // left as it was
  }
  // A new count empties the slots it covers.
  control_->SetTotalShortcutsKB(2);
  // Slot 1 held 'P' and the count was already 2, so the slots are emptied even when the new count
  // equals the old one.
  control_->GetKBShortcut(1, code, mods, ch);
  EXPECT_EQ(code, 0);

  // The MIDI slot count is 0 at this point. The getter still answers, and a number of -1 means
  // that no shortcut is set.
  int channel, isNote, number, toggled;
  control_->GetMIDIShortcut(channel, isNote, number, toggled);
  EXPECT_EQ(number, -1);
  control_->SetMIDIShortcut(3, 1, 60, 1);  // stored even without a MIDI slot
  control_->GetMIDIShortcut(channel, isNote, number, toggled);
  EXPECT_EQ(channel, 3);
  EXPECT_EQ(isNote, 1);
  EXPECT_EQ(number, 60);
  EXPECT_EQ(toggled, 1);
}

// A keyboard shortcut reaches the control as an ordinary input record. The slot travels in the key
// field, the pointer fields have no meaning and hold -1, the character is a space and the deck is
// the control's own.
TEST_F(ControlTest, ShortcutRunsAsKindElevenWithTheSlot) {
  control_->RunKBShortcut(1);
  ASSERT_EQ(control_->inputs.size(), 1u);
  const auto& in = control_->inputs[0];
  EXPECT_EQ(in.kind, kQZInputShortcut);
  EXPECT_EQ(in.key, 1);
  EXPECT_EQ(in.x, -1);
  EXPECT_EQ(in.button, -1);
  EXPECT_EQ(in.deck, 0);
  EXPECT_EQ(in.character, L' ');
}

// Each toolkit event has to give exactly one input kind. Buttons are numbered 1 for left, 2 for
// middle and 3 for right, with 0 for events that belong to no button; the position is passed
// through, and the key and MIDI fields hold -1.
TEST_F(ControlTest, SynthesisedMouseInputBecomesKinds) {
  PlaceOnButtonPicture();
  struct Case {
    wxEventType type;
    std::vector<int> kinds;
    int button;
  } cases[] = {
      {wxEVT_LEFT_DOWN, {kQZInputPress}, 1},
      {wxEVT_LEFT_UP, {kQZInputRelease}, 1},
      {wxEVT_MIDDLE_DOWN, {kQZInputPress}, 2},
      {wxEVT_RIGHT_UP, {kQZInputRelease}, 3},
      {wxEVT_LEFT_DCLICK, {kQZInputPress}, 1},  // double clicks not allowed
      {wxEVT_ENTER_WINDOW, {kQZInputEnter}, 0},
      {wxEVT_LEAVE_WINDOW, {kQZInputLeave}, 0},
      {wxEVT_MOTION, {kQZInputMotion}, 0},
  };
  for (const Case& c : cases) {
    // The record is emptied for each case so that the whole list can be compared, which also
    // catches an event reported twice.
    control_->inputs.clear();
    SendMouse(control_, c.type, 7, 9);
    EXPECT_EQ(control_->Kinds(), c.kinds) << c.type;
    // Stops the test here when nothing arrived, because the lines below index the first record.
    ASSERT_FALSE(control_->inputs.empty());
    EXPECT_EQ(control_->inputs[0].button, c.button);
    EXPECT_EQ(control_->inputs[0].x, 7);
    EXPECT_EQ(control_->inputs[0].y, 9);
    EXPECT_EQ(control_->inputs[0].key, -1);
    EXPECT_EQ(control_->inputs[0].m1, -1);
    EXPECT_EQ(control_->inputs[0].deck, 0);
  }
  // Until this call a double click is reported as a plain press, as in the table above. Afterwards
  // it has a kind of its own and still carries the button number.
  control_->SetDoubleClickAllowed(1, 0);
  control_->inputs.clear();
  SendMouse(control_, wxEVT_RIGHT_DCLICK, 1, 1);
  EXPECT_EQ(control_->Kinds(), std::vector<int>{kQZInputDoubleClick});
  EXPECT_EQ(control_->inputs[0].button, 3);
}

TEST_F(ControlTest, WheelGoesThroughTheMainWindowsDispatcher) {
  PlaceOnButtonPicture();
  // The dispatcher finds its target through this shared table, not through the window that
  // received the turn. The control therefore has to be entered under the playlist slot, and the
  // main window told to redirect to that slot.
  QZBaseWindow::Controls[kQZControlPlaylist] = control_;
  frame_->window()->SetWheelEventRedirectToControls(kQZControlPlaylist, 0, 0);
  SendMouse(control_, wxEVT_MOUSEWHEEL, 3, 4, -120);
  ASSERT_EQ(control_->Kinds(), std::vector<int>{kQZInputWheel});
  // The rotation arrives in a2 with its sign kept, so -120 stays -120.
  EXPECT_EQ(control_->inputs[0].a2, -120);
  EXPECT_EQ(control_->inputs[0].modifiers, 0);
  // Only wheel events are taken by the hand-over.
  control_->inputs.clear();
  wxMouseEvent motion(wxEVT_MOTION);
  control_->OnMouseWheelInternal(motion);
  EXPECT_TRUE(control_->inputs.empty());
  // Without a main window the turn goes nowhere.
  GetAppServices().getApplicationMainWindow = [] { return static_cast<QZMainWindow*>(nullptr); };
  // The redirection and the table entry are still in place, so the missing main window is the one
  // thing that stops this turn.
  SendMouse(control_, wxEVT_MOUSEWHEEL, 3, 4, 120);
  EXPECT_TRUE(control_->inputs.empty());
}

// A typed character carries its key code, its wide character and the modifiers. There is no
// pointer position in a key event, so x is -1.
TEST_F(ControlTest, TypedCharactersAreKindNineUnlessShortcutsAreBeingLearned) {
  wxKeyEvent key(wxEVT_CHAR);
  key.m_keyCode = 'g';
  key.m_uniChar = L'g';
  key.m_shiftDown = true;
  key.SetEventObject(control_);
  // ProcessWindowEvent runs the handlers before it returns, so the record can be checked without
  // pumping.
  control_->ProcessWindowEvent(key);
  ASSERT_EQ(control_->Kinds(), std::vector<int>{kQZInputCharacter});
  EXPECT_EQ(control_->inputs[0].key, 'g');
  EXPECT_EQ(control_->inputs[0].character, L'g');
  EXPECT_EQ(control_->inputs[0].modifiers, kQZModShift);
  EXPECT_EQ(control_->inputs[0].x, -1);

  // The control itself is not in learn mode here. The application-wide answer alone is enough to
  // hold the character back, and it is asked for when the event is handled.
  GetAppServices().learningModeActivated = [] { return 1; };
  control_->inputs.clear();
  control_->ProcessWindowEvent(key);
  EXPECT_TRUE(control_->inputs.empty());
}

// Learn mode makes sense only where a shortcut can be stored, so the request is ignored while both
// slot counts are 0. One MIDI slot is enough here and one keyboard slot is enough for deckB below.
TEST_F(ControlTest, LearnModeNeedsAShortcutSlot) {
  control_->SetLearnMode(1);
  EXPECT_EQ(control_->GetLearnMode(), 0);
  control_->SetTotalShortcutsMIDI(1);
  control_->SetLearnMode(1);
  EXPECT_EQ(control_->GetLearnMode(), 1);
  control_->SetLearnMode(0);
  EXPECT_EQ(control_->GetLearnMode(), 0);
  // A control that lost its slots while learning leaves learn mode and the learning focus.
  LearnHooks hooks;
  // A control on the stack is destroyed at the end of the test, before TearDown resets the frame.
  // Its destructor takes it off the parent's list of children, so the frame does not delete it
  // again.
  RecordingControl deckB(frame_->window(), 80, 1);
  deckB.SetTotalShortcutsKB(1);
  deckB.SetLearnMode(1);
  deckB.SetTotalShortcutsKB(0);
  QZCustomControl::SetFocusedControlId(80, 1);
  // Earlier calls may already have reported slots. Clearing them leaves just what the next
  // SetLearnMode reports, which has to be a single return to slot 0.
  hooks.kbSlots.clear();
  // Asking for learn mode with no slots left has to switch it off, not merely refuse to switch it
  // on. The learning focus goes back to -1, -1 because it still named this control, action 80 on
  // deck 1.
  deckB.SetLearnMode(1);
  EXPECT_EQ(deckB.GetLearnMode(), 0);
  int action, deck;
  QZCustomControl::GetFocusedControlId(action, deck);
  EXPECT_EQ(action, -1);
  EXPECT_EQ(deck, -1);
  EXPECT_EQ(hooks.kbSlots, std::vector<int>{0});
}

// The loop sends ten input kinds through EmulateAction, presses and double clicks among them, and
// none may reach the control's handler while it is learning. What a press does instead, giving the
// control the focus, is checked with a real click further down.
TEST_F(ControlTest, LearnModeDropsEverythingButTheFocusingPress) {
  control_->SetTotalShortcutsKB(1);
  control_->SetLearnMode(1);
  for (int kind : {kQZInputRelease, kQZInputEnter, kQZInputLeave, kQZInputMotion, kQZInputWheel,
                   kQZInputCharacter, kQZInputMidi, kQZInputShortcut, kQZInputPress,
                   kQZInputDoubleClick}) {
    control_->EmulateAction(kind, 0, 1, 1, 1, -1, 0, 176, 7, 64, L' ', 0);
  }
  EXPECT_TRUE(control_->inputs.empty());
  control_->SetLearnMode(0);
  // With learn mode off the same entry point passes the values on unchanged, including the
  // negative m3. The deck recorded is the argument 1 and not the control's own deck 0, so a caller
  // of EmulateAction decides the deck.
  control_->EmulateAction(kQZInputMidi, 176, 0, 0, kQZRelativeMidiMarker, -1, 0, 1, 7, -3, L' ',
                          1);
  ASSERT_EQ(control_->inputs.size(), 1u);
  EXPECT_EQ(control_->inputs[0].a2, 176);
  EXPECT_EQ(control_->inputs[0].button, kQZRelativeMidiMarker);
  EXPECT_EQ(control_->inputs[0].m3, -3);
  EXPECT_EQ(control_->inputs[0].deck, 1);
}

// Gaining the focus in learn mode stores the control's action and deck as the shared learning
// target and selects keyboard slot 0. Losing it depends on the deck: the deck 0 control keeps the
// target, while the one on deck -1 gives it up.
TEST_F(ControlTest, FocusInLearnModeMakesTheControlTheLearningTarget) {
  LearnHooks hooks;
  control_->SetTotalShortcutsKB(2);
  control_->SetLearnMode(1);
  wxFocusEvent gain(wxEVT_SET_FOCUS);
  control_->ProcessWindowEvent(gain);
  EXPECT_TRUE(control_->HasControlFocus());
  int action, deck;
  QZCustomControl::GetFocusedControlId(action, deck);
  EXPECT_EQ(action, 80);
  EXPECT_EQ(deck, 0);
  EXPECT_EQ(hooks.toggleChecks, 1);
  // The hooks were installed before learn mode was switched on, so exactly one entry also shows
  // that switching it on reported no slot.
  EXPECT_EQ(hooks.kbSlots, std::vector<int>{0});
  wxFocusEvent lose(wxEVT_KILL_FOCUS);
  control_->ProcessWindowEvent(lose);
  EXPECT_FALSE(control_->HasControlFocus());
  // Deck A's control keeps the learning focus when it loses the keyboard focus.
  QZCustomControl::GetFocusedControlId(action, deck);
  EXPECT_EQ(action, 80);

  // Deck -1 stands for a control that belongs to no deck. Taking the focus replaces the target 80,
  // 0 that was left over from the control before.
  RecordingControl global(frame_->window(), 26, -1);
  global.SetTotalShortcutsKB(1);
  global.SetLearnMode(1);
  global.ProcessWindowEvent(gain);
  QZCustomControl::GetFocusedControlId(action, deck);
  EXPECT_EQ(action, 26);
  EXPECT_EQ(deck, -1);
  global.ProcessWindowEvent(lose);
  QZCustomControl::GetFocusedControlId(action, deck);
  EXPECT_EQ(action, -1);
  EXPECT_EQ(deck, -1);
  // The first gain accounted for one call, so everything since then, two losses and one gain,
  // added just two.
  EXPECT_EQ(hooks.toggleChecks, 3);

  // Outside learn mode focus changes leave the learning focus alone.
  control_->SetLearnMode(0);
  // The pair 5, 1 belongs to neither control in this test, so finding it unchanged means the focus
  // event did not write the target.
  QZCustomControl::SetFocusedControlId(5, 1);
  control_->ProcessWindowEvent(gain);
  QZCustomControl::GetFocusedControlId(action, deck);
  EXPECT_EQ(action, 5);
  EXPECT_EQ(deck, 1);
}

// Rows of the canvas that hold white label background, and the blue frame pixels.
struct OverlayProbe {
  // Scans the canvas once in the constructor. The results are a snapshot, so a test builds a new
  // probe after each Repaint.
  explicit OverlayProbe(QZCustomControl* c) {
    const int w = c->GetWidth();
    const int h = c->GetHeight();
    // Pixels come row by row with three bytes each. On a canvas 200 wide, pixel 5, 1 starts at
    // byte (1 x 200 + 5) x 3 = 615.
    const std::vector<uint8_t> rgb = ReadDCPixels(&c->GetCanvasDC(), 0, 0, w, h);
    auto at = [&](int x, int y) { return wxColour(rgb[(y * w + x) * 3], rgb[(y * w + x) * 3 + 1],
                                                  rgb[(y * w + x) * 3 + 2]); };
    for (int y = 0; y < h; ++y) {
      for (int x = 0; x < w; ++x) {
        const wxColour p = at(x, y);
        if (p == *wxWHITE) whiteRight = std::max(whiteRight, x);
        // Frame pixels are recognised by thresholds, while label background has to be exactly
        // white. Blue is tested against all three channels because white also has a high blue
        // value.
        if (p.Blue() > 200 && p.Red() < 60 && p.Green() < 60) {
          ++blue;
          // Half way down, the top and bottom edges of the frame cannot be mistaken for its sides.
          // Blue in column 1 as well as column 0 means the side is at least two pixels thick.
          if (x == 0 && y == h / 2) frameColumn0 = true;
          if (x == 1 && y == h / 2) frameColumn1 = true;
        }
      }
    }
    frameTop = 0;
    // Counts the blue pixels of the top row. A solid line across the control would give its full
    // width, and a dotted one gives less.
    for (int x = 0; x < w; ++x) {
      const wxColour p = at(x, 0);
      if (p.Blue() > 200 && p.Red() < 60) ++frameTop;
    }
  }
  int whiteRight = -1;  // rightmost white pixel: how far the labels reach
  int blue = 0;
  int frameTop = 0;
  bool frameColumn0 = false;  // blue at the left edge, half way down
  bool frameColumn1 = false;
};

TEST_F(ControlTest, LearnOverlayShowsFrameAndShortcutLabels) {
  // Wider than the button picture needs to be for the other tests: 200 pixels leave room for a
  // MIDI label and a keyboard label side by side.
  control_->Place(400, 20, 200, 30, skin::kButtonUp.x, skin::kButtonUp.y);
  control_->SetTotalShortcutsKB(2);
  control_->SetTotalShortcutsMIDI(1);
  control_->SetLearnMode(1);
  Repaint();
  // Not the target: a dotted frame around the whole control, no labels yet.
  OverlayProbe unfocused(control_);
  EXPECT_GT(unfocused.frameTop, 10);
  EXPECT_LT(unfocused.frameTop, 200);  // dotted: gaps in the line
  EXPECT_EQ(unfocused.whiteRight, -1);
  EXPECT_FALSE(unfocused.frameColumn1);  // one pixel wide

  wxFocusEvent gain(wxEVT_SET_FOCUS);
  control_->ProcessWindowEvent(gain);
  // A note shortcut is labelled "K" followed by its number, here "K7". Both keyboard slots are
  // still empty, so the white area ends where this label does.
  control_->SetMIDIShortcut(0, 1, 7, 0);
  Repaint();
  OverlayProbe midiOnly(control_);
  EXPECT_TRUE(midiOnly.frameColumn0);  // solid, two pixels wide
  EXPECT_TRUE(midiOnly.frameColumn1);
  wxMemoryDC measure;
  // The label widths depend on the fonts of the machine, so they are measured here instead of
  // being written down. The font belongs to the caller and is deleted at the end of the test.
  wxFont* font = GetFontNameAndPointSizeAntiAliased("small", 2, 0, false, 0);
  measure.SetFont(*font);
  const int k7 = measure.GetTextExtent("K7").x;
  EXPECT_GE(midiOnly.whiteRight, k7 - 2);
  EXPECT_LE(midiOnly.whiteRight, k7 + 2);

  // Slot 0 stays empty and takes no room, so the label of slot 1 follows the MIDI label directly.
  // It reads "CMD+A", from the code and not from the small letter stored with it.
  control_->SetKBShortcut(1, 'A', kQZModCommand, L'a');
  Repaint();
  OverlayProbe both(control_);
  // The trailing space is part of the label and adds to its width. If "K7" measured 14 and this
  // text 40, the expected edge would be 14 + 2 + 1 + 40 = 57, with 54 to 59 accepted.
  const int label = measure.GetTextExtent("CMD+A ").x;
  EXPECT_GE(both.whiteRight, k7 + 2 + 1 + label - 3);
  EXPECT_LE(both.whiteRight, k7 + 2 + 1 + label + 2);

  // A controller number reads "C"; no MIDI number and an empty slot draw no label.
  control_->SetMIDIShortcut(0, 0, -1, 0);
  control_->SetKBShortcut(1, 0, 0, L' ');
  Repaint();
  // No white pixel at all also means that the repaint wiped the labels drawn before.
  EXPECT_EQ(OverlayProbe(control_).whiteRight, -1);
  delete font;
}

// Modifier names come first, each followed by a plus sign, with CTRL before SHIFT. Codes 1 to 26
// are named as letters by adding 64, so 1 gives A and 26 gives Z. Letters are shown in capitals,
// outside ASCII too: code 228 reads as a capital A with two dots.
TEST(QZKeyNames, TableWithToolkitCodes) {
  struct Case {
    wchar_t character;
    int code;
    int modifiers;
    const char* name;
  } cases[] = {
      {L'a', 65, kQZModControl | kQZModShift, "CTRL+SHIFT+A"},
      {0, WXK_F1, 8 | 16, "CMD+F1"},
      {0, 0, 0, "NUL"},
      {0, 1, 0, "A"},
      {0, 26, kQZModAlt, "ALT+Z"},
      {0, WXK_BACK, 0, "BACK"},
      {0, WXK_TAB, 0, "TAB"},
      {0, WXK_RETURN, 0, "ENTER"},
      {0, WXK_ESCAPE, 0, "ESC"},
      {0, WXK_SPACE, 0, "SPACE"},
      {0, WXK_DELETE, 0, "DELETE"},
      {0, WXK_SPECIAL1, 0, "SPECIAL01"},
      {0, WXK_SPECIAL2, 0, "SPECIAL02"},
      {0, WXK_SPECIAL20, 0, "SPECIAL20"},
      {0, WXK_START, 0, "START"},
      {0, WXK_HELP, 0, "HELP"},
      {0, WXK_LEFT, 0, "LEFT"},
      {0, WXK_NUMPAD0, 0, "N0"},
      {0, WXK_NUMPAD9, 0, "N9"},
      {0, WXK_MULTIPLY, 0, "NMULTIPLY"},
      {0, WXK_SUBTRACT, 0, "SUBSTRACT"},
      {0, WXK_DIVIDE, 0, "DIVIDE"},
      {0, WXK_F24, 0, "F24"},
      {0, WXK_NUMLOCK, 0, "NUMLOCK"},
      {0, WXK_PAGEDOWN, 0, "PAGEDOWN"},
      {0, WXK_NUMPAD_SPACE, 0, "NSPACE"},
      {0, WXK_NUMPAD_BEGIN, 0, "NBEGIN"},
      {0, WXK_NUMPAD_MULTIPLY, 0, "NMULTIPLY"},
      {0, WXK_NUMPAD_DIVIDE, 0, "NDIVIDE"},
      {0, WXK_WINDOWS_LEFT, 0, "WINLEFT"},
      {0, WXK_WINDOWS_MENU, 0, "WINMENU"},
      {L'\u00e4', 228, kQZModShift, "SHIFT+\u00c4"},
      {L'7', '7', 0, "7"},
      {L'\u00c1', 193, 0, "\u00c1"},  // a Latin-1 letter, not a special key
  };
  for (const Case& c : cases) {
    // Starting from "old" shows that the name replaces what the string held and is not appended to
    // it.
    wxString out = "old";
    EXPECT_EQ(QZCustomControl::GetKeycodeName(c.character, c.code, c.modifiers, out), 1);
    // The expected names are narrow strings, and two of them hold accented letters. Decoding them
    // as UTF-8 keeps the comparison independent of the current locale.
    EXPECT_EQ(out, wxString::FromUTF8(c.name)) << c.code;
  }
}

// The upper flag folds the code but leaves the character alone: 'a' gives code 'A' with character
// 'a'. Control codes turn back into letters, 1 + 64 = 65 being 'A', whatever the flag says, and
// then the character is the capital as well. Without a key code the character supplies the code,
// and a function key has character 0.
TEST(QZKeyDecoding, TableWithToolkitCodes) {
  struct Case {
    int keyCode;
    wchar_t uniChar;
    bool ctrl, alt, shift;
    int upper;
    int code, modifiers;
    wchar_t character;
  } cases[] = {
      {'a', L'a', false, false, false, 1, 'A', 0, L'a'},
      {'a', L'a', false, false, false, 0, 'a', 0, L'a'},
      {'{', L'{', false, false, true, 1, '{', kQZModShift, L'{'},
      {127, 127, false, false, false, 1, 127, 0, 127},
      {1, 1, true, false, false, 0, 'A', kQZModCommand, L'A'},  // Ctrl+A arrives as 1
      {26, 26, true, true, false, 1, 'Z', kQZModCommand | kQZModAlt, L'Z'},
      {WXK_F5, WXK_NONE, false, false, false, 1, WXK_F5, 0, 0},
      {WXK_NONE, L'q', false, false, false, 0, 'q', 0, L'q'},
      {'x', 0x263A, false, false, false, 1, 0x263A, 0, 0x263A},  // characters above 396
      {228, 228, false, false, false, 1, 228, 0, 228},            // not folded above 127
  };
  for (const Case& c : cases) {
    wxKeyEvent event(wxEVT_CHAR);
    event.m_keyCode = c.keyCode;
    event.m_uniChar = c.uniChar;
    event.m_controlDown = c.ctrl;
    event.m_altDown = c.alt;
    event.m_shiftDown = c.shift;
    // None of these starting values is expected in the table, so an output that is left unset
    // fails the row.
    int code = -1, modifiers = -1;
    wchar_t character = L'?';
    QZCustomControl::DecodeKeyEvent(event, code, modifiers, c.upper, character);
    EXPECT_EQ(code, c.code) << c.keyCode;
    EXPECT_EQ(modifiers, c.modifiers) << c.keyCode;
    EXPECT_EQ(character, c.character) << c.keyCode;
  }
}

// A memory DC on a w x h bitmap cleared to one colour.
struct FilledDC {
  // The bitmap is 24 bits deep and so has no alpha channel that could affect the colours read
  // back.
  FilledDC(int w, int h, const wxColour& c) : bitmap(w, h, 24), dc(bitmap) {
    dc.SetBackground(wxBrush(c));
    dc.Clear();
  }
  wxColour At(int x, int y) {
    const std::vector<uint8_t> rgb = ReadDCPixels(&dc, x, y, 1, 1);
    return wxColour(rgb[0], rgb[1], rgb[2]);
  }
  // Must be declared before dc. Members are built in this order and destroyed in reverse, so the
  // bitmap exists when the DC selects it and outlives the DC.
  wxBitmap bitmap;
  wxMemoryDC dc;
};

// With alpha 128 the weight is about one half, so each channel lands midway: red (40 + 240) / 2 =
// 140, green (200 + 0) / 2 = 100, blue (100 + 20) / 2 = 60. An alpha above 255 counts as 255.
TEST(QZDrawing, CopyWithAlphaBlendsByTheAlpha) {
  KOVA_REQUIRE_DISPLAY();
  const wxColour back(40, 200, 100);
  const wxColour source(240, 0, 20);
  struct Case {
    int alpha;
    wxColour expected;
  } cases[] = {
      {0, back},
      {255, source},
      {300, source},
      // a = 128 x 256 / 65535, about one half
      {128, wxColour(140, 100, 60)},
  };
  for (const Case& c : cases) {
    FilledDC dst(30, 20, back);
    FilledDC src(30, 20, source);
    QZCustomControl::CopyWithAlpha(&dst.dc, 5, 5, 10, 8, &src.dc, 0, 0, c.alpha);
    // The copy starts at 5, 5 and is 10 x 8, so it covers columns 5 to 14 and rows 5 to 12. The
    // first two points are its opposite corners, and the next two lie one column and one row
    // beyond it.
    EXPECT_TRUE(SameColour(dst.At(5, 5), c.expected)) << c.alpha;
    EXPECT_TRUE(SameColour(dst.At(14, 12), c.expected)) << c.alpha;
    EXPECT_TRUE(SameColour(dst.At(15, 12), back)) << c.alpha;  // outside the rectangle
    EXPECT_TRUE(SameColour(dst.At(5, 13), back)) << c.alpha;
  }
}

TEST(QZDrawing, CopyWithMaskKeepsTheDestinationWhereTheMaskIsWhite) {
  KOVA_REQUIRE_DISPLAY();
  // Source: picture on the left half (magenta square on black), mask on the right half.
  FilledDC src(20, 10, *wxBLACK);
  // The default pen would outline each rectangle in black. The magenta square would lose its outer
  // ring, and the white mask would get a black edge that lets the picture through.
  src.dc.SetPen(*wxTRANSPARENT_PEN);
  src.dc.SetBrush(wxBrush(wxColour(255, 0, 255)));
  src.dc.DrawRectangle(2, 2, 4, 4);
  src.dc.SetBrush(*wxWHITE_BRUSH);
  src.dc.DrawRectangle(10, 0, 10, 10);
  src.dc.SetBrush(*wxBLACK_BRUSH);
  // The hole in the mask at 12, 2 lies ten columns to the right of the magenta square at 2, 2, the
  // same distance as between the two halves.
  src.dc.DrawRectangle(12, 2, 4, 4);
  const wxColour back(0x30, 0x60, 0x90);
  FilledDC dst(10, 10, back);
  // The last pair, 10, 0, is where the mask starts in the source. Destination pixel 3, 3 is thus
  // decided by mask pixel 13, 3, which is black, and takes its colour from picture pixel 3, 3.
  QZCustomControl::CopyWithMask(&dst.dc, 0, 0, 10, 10, &src.dc, 0, 0, 10, 0);
  EXPECT_EQ(dst.At(0, 0), back);
  EXPECT_EQ(dst.At(9, 9), back);
  EXPECT_EQ(dst.At(3, 3), wxColour(255, 0, 255));
  // The square covers 2 to 5 in both directions, so 5, 5 is its last pixel and 6, 6 the first one
  // outside.
  EXPECT_EQ(dst.At(5, 5), wxColour(255, 0, 255));
  EXPECT_EQ(dst.At(6, 6), back);
}

TEST(QZDrawing, GradientStepsDivideBy254) {
  wxColour out;
  // The last two arguments are the number of steps and the current step. Step 5 of 10 gives 255 x
  // 5 / 10, cut to 127.
  QZCustomControl::GetGradientColor(out, wxColour(0, 0, 0), wxColour(254, 127, 0), 10, 5);
  // f = 127: channels 0 + 254 x 127 / 254 and 127 x 127 / 254
  EXPECT_EQ(out, wxColour(127, 63, 0));
  // Step 0 has to give the first colour exactly, whatever the second one is.
  QZCustomControl::GetGradientColor(out, wxColour(10, 20, 30), wxColour(0, 0, 0), 4, 0);
  EXPECT_EQ(out, wxColour(10, 20, 30));
  QZCustomControl::GetGradientColor(out, wxColour(0, 0, 255), wxColour(255, 255, 0), 1, 1);
  // f = 255: red and green 255 x 255 / 254 = 256, blue 255 - 256 = -1, each kept to its low
  // 8 bits
  EXPECT_EQ(out, wxColour(0, 0, 255));
  // A step count of 0 cannot be divided by. The result is then the first colour, fully opaque.
  QZCustomControl::GetGradientColor(out, wxColour(9, 9, 9), wxColour(200, 200, 200), 0, 3);
  EXPECT_EQ(out, wxColour(9, 9, 9));
  EXPECT_EQ(out.Alpha(), 255);
}

// The drop target is created by the first call that sets callbacks and kept from then on. Later
// calls replace just the callbacks that are not null, so one kind can be set without losing the
// other.
TEST_F(ControlTest, DropCallbacksInstallOneTarget) {
  struct Seen {
    static void Files(const wxArrayString&, void*, int) {}
    static void Element(TQZListElement*, void*, int, int, int, int, void*) {}
  };
  EXPECT_EQ(control_->GetQZDropTarget(), nullptr);
  control_->SetOnDropCallbacks(Seen::Element, nullptr);
  CQZDropTarget* target = control_->GetQZDropTarget();
  ASSERT_NE(target, nullptr);
  EXPECT_EQ(control_->GetDropTarget(), target);
  // The target carries the control as its context, since a plain callback function has no object
  // of its own to work on.
  EXPECT_EQ(target->context, control_);
  EXPECT_EQ(target->id, 0);
  EXPECT_EQ(target->listElementCallback, &Seen::Element);
  EXPECT_EQ(target->fileCallback, nullptr);
  control_->SetOnDropCallbacks(nullptr, Seen::Files);
  EXPECT_EQ(control_->GetQZDropTarget(), target);
  EXPECT_EQ(target->listElementCallback, &Seen::Element);  // null left it
  EXPECT_EQ(target->fileCallback, &Seen::Files);
}

// ---- A control moved to another window ------------------------------------------------

// The running program's idle modes: idle and interface-update events only for the windows that
// ask for them. The previous modes come back afterwards.
class SpecifiedIdleModes {
 public:
  // The modes are global to the toolkit, so the old ones are read in the initialiser list, before
  // the body changes them.
  SpecifiedIdleModes() : idle_(wxIdleEvent::GetMode()), updates_(wxUpdateUIEvent::GetMode()) {
    wxIdleEvent::SetMode(wxIDLE_PROCESS_SPECIFIED);
    wxUpdateUIEvent::SetMode(wxUPDATE_UI_PROCESS_SPECIFIED);
  }
  // Being a destructor, this also runs when a failed ASSERT leaves the test early, so the modes do
  // not carry over into other tests.
  ~SpecifiedIdleModes() {
    wxIdleEvent::SetMode(idle_);
    wxUpdateUIEvent::SetMode(updates_);
  }

 private:
  wxIdleMode idle_;
  wxUpdateUIMode updates_;
};

// Destroy deletes a child window at once, so the tables can be read on the next line without
// pumping. A pointer left in either table would be used by later lookups. After this control_ is
// no longer valid, and the test does not touch it again.
TEST_F(ControlTest, ADestroyedControlLeavesTheTables) {
  QZBaseWindow::Controls[200] = control_;
  QZBaseWindow::extraControls[3] = control_;
  control_->Destroy();
  EXPECT_EQ(QZBaseWindow::Controls[200], nullptr);
  EXPECT_EQ(QZBaseWindow::extraControls[3], nullptr);
}

// ---- Real input ------------------------------------------------------------------------------

class ControlScreen : public ControlTest {};

TEST_F(ControlScreen, ClickAndDoubleClickSequencesByRealClicks) {
  PlaceOnButtonPicture();
  // Real pointer travel also causes enter, leave and motion inputs whose number cannot be
  // foretold. Kinds is given this list to leave them out.
  const std::initializer_list<int> moves = {kQZInputEnter, kQZInputLeave, kQZInputMotion};
  kova::test::RealClick(control_, 10, 10);
  // Real events arrive later through the display server, so the test waits for at least two inputs
  // and then compares the exact list.
  ASSERT_TRUE(PumpUntil([&] { return control_->Kinds(moves).size() >= 2; }));
  EXPECT_EQ(control_->Kinds(moves), (std::vector<int>{kQZInputPress, kQZInputRelease}));
  EXPECT_EQ(control_->inputs.back().x, 10);
  EXPECT_EQ(control_->inputs.back().button, 1);

  control_->inputs.clear();
  // The last argument is the button, 3 being the right one.
  kova::test::RealClick(control_, 12, 10, 3);
  ASSERT_TRUE(PumpUntil([&] { return control_->Kinds(moves).size() >= 2; }));
  EXPECT_EQ(control_->Kinds(moves), (std::vector<int>{kQZInputPress, kQZInputRelease}));
  EXPECT_EQ(control_->inputs.back().button, 3);

  // The toolkit takes the two clicks of a double click as two when the display server is held
  // up between them beyond the double-click time, as a loaded machine may hold it: the user
  // then double-clicks again, and the control's record starts from that double click.
  const auto doubleClick = [&] {
    // Clearing inside the retry loop leaves the inputs of the last attempt alone in the record.
    return PumpUntil([&] {
      control_->inputs.clear();
      return kova::test::RealDoubleClick(control_, 10, 10);
    });
  };
  ASSERT_TRUE(doubleClick());
  ASSERT_TRUE(PumpUntil([&] { return control_->Kinds(moves).size() >= 4; }));
  EXPECT_EQ(control_->Kinds(moves),
            (std::vector<int>{kQZInputPress, kQZInputRelease, kQZInputPress, kQZInputRelease}));

  control_->SetDoubleClickAllowed(1, 0);
  // Not a continuation of the previous double click: the real double-click keeps apart from
  // the last one for as long as the toolkit would count it as the third click of a row.
  ASSERT_TRUE(doubleClick());
  // The second press has become a double click, but its release still comes through, so there are
  // four inputs as before.
  ASSERT_TRUE(PumpUntil([&] { return control_->Kinds(moves).size() >= 4; }));
  EXPECT_EQ(control_->Kinds(moves), (std::vector<int>{kQZInputPress, kQZInputRelease,
                                                       kQZInputDoubleClick, kQZInputRelease}));
}

TEST_F(ControlScreen, InLearnModeARealClickOnlyFocusesTheControl) {
  LearnHooks hooks;
  PlaceOnButtonPicture();
  control_->SetTotalShortcutsKB(1);
  control_->SetLearnMode(1);
  kova::test::RealClick(control_, 10, 10);
  ASSERT_TRUE(PumpUntil([&] { return control_->HasControlFocus() != 0; }));
  EXPECT_TRUE(control_->inputs.empty());
  int action, deck;
  QZCustomControl::GetFocusedControlId(action, deck);
  EXPECT_EQ(action, 80);
  EXPECT_EQ(deck, 0);
  // Asks for at least one call, where the test with a sent focus event asks for exactly one,
  // because here the number of focus events is up to the window system.
  EXPECT_GE(hooks.toggleChecks, 1);
}

TEST_F(ControlScreen, AShownControlMovedToAnotherWindowShowsThere) {
  // Under these modes a window that did not ask for idle events gets none, so the moved control
  // has to appear without their help.
  SpecifiedIdleModes modes;
  PlaceOnButtonPicture();
  auto* page = new QZCustomPanel(frame_->window(), wxPoint(300, 200), wxSize(300, 200), 0, 0);
  // A white page cannot be mistaken for the button colour that is looked for below.
  page->backColour = *wxWHITE;
  page->Show();
  // Parks the pointer far from the control, so that its hovering does not change what is drawn.
  kova::test::RealMove(frame_->window(), 900, 650);
  kova::test::Pump(50);
  control_->Reparent(page);
  control_->Move(10, 10);
  // Kept outside the lambda so that the failure message can show the last colour seen.
  wxColour seen;
  EXPECT_TRUE(PumpUntil([&] {
    // The page lies at 300, 200 and the control at 10, 10 within it, so the control starts at 310,
    // 210 of the frame and this point is five pixels inside.
    seen = kova::test::ImagePixel(kova::test::CaptureClient(frame_->window()), 315, 215);
    return SameColour(seen, ToColour(skin::kButtonUpColour), 2);
  })) << seen.GetAsString(wxC2S_HTML_SYNTAX);
}

// Reads the pixels on the screen, where the earlier tests read the canvas in memory, so it covers
// the painting step between the two. The control lies at 400, 20 and the point checked is five
// pixels inside it.
TEST_F(ControlScreen, ThePaintedControlShowsItsCanvas) {
  PlaceOnButtonPicture();
  kova::test::RealMove(frame_->window(), 900, 650);
  ASSERT_TRUE(PumpUntil([&] {
    const wxImage shot = kova::test::CaptureClient(frame_->window());
    return SameColour(kova::test::ImagePixel(shot, 405, 25), ToColour(skin::kButtonUpColour), 2);
  }));
}

}  // namespace
