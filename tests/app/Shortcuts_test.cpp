// Learned MIDI and keyboard shortcuts on real skinned controls: learning, the MIDI map,
// the keyboard dispatch, and the two shortcut files.
#include <gtest/gtest.h>
#include <wx/event.h>
#include <wx/filefn.h>

#include <fstream>
#include <sstream>
#include <string>

#include "controllers/Controllers.h"
#include "controllers/QZMidiQueue.h"
#include "fixtures/CaptureStdout.h"
#include "fixtures/ControlsFixture.h"
#include "fixtures/SkinnedWindows.h"
#include "fixtures/TempDir.h"
#include "fixtures/WxToolkit.h"
#include "gui/QZAppServices.h"
#include "platform/MidiSystem.h"
#include "soundio/QZAudioMidiUtils.h"
#include "soundio/QZMidi.h"

using kova::test::CharEvent;
using kova::test::ControlsFixture;
using kova::test::Events;
using kova::test::StdoutOf;
using Strings = std::vector<std::string>;

namespace {

// The tests teach shortcuts to real controls by sending MIDI messages or typed keys through the
// program's own entry points, then check three places: the control's slots, the global lookup
// tables and the log of clicks. A learn session starts with FLearnKeysMidi(1, ...), is aimed with
// SetFocusedControlId and ends with FLearnKeysMidi(0, ...). The file tests set the slots directly,
// save them, and load them back into emptied slots and tables. The status values below have a zero
// channel nibble because the channel is passed separately: controller on channel 5 is 0xB5 as a
// raw byte.
constexpr int kCC = 0xB0;
constexpr int kOn = 0x90;
constexpr int kOff = 0x80;

// Slot values in the order channel, isNote, number, toggled: {0, 0, 7, 0} is controller 7 on
// channel 0, {2, 1, 50, 1} a toggled note 50 on channel 2. A number of -1 marks an empty slot,
// whatever the other fields hold.
struct MidiShortcut {
  int channel, isNote, number, toggled;
  bool operator==(const MidiShortcut& o) const {
    return channel == o.channel && isNote == o.isNote && number == o.number &&
           toggled == o.toggled;
  }
};
MidiShortcut MidiOf(QZCustomControl* c) {
  MidiShortcut m{};
  c->GetMIDIShortcut(m.channel, m.isNote, m.number, m.toggled);
  return m;
}
// Lets a failed EXPECT_EQ print the four values instead of raw bytes; it is found because it sits
// in the same namespace as the type.
std::ostream& operator<<(std::ostream& os, const MidiShortcut& m) {
  return os << "{" << m.channel << "," << m.isNote << "," << m.number << "," << m.toggled << "}";
}

// Gives one key slot as "code/modifiers/character" so that a single comparison covers all three. A
// shifted B reads "66/4/66"; an empty slot reads "0/0/32", the 32 being a space.
std::string KeyOf(QZCustomControl* c, int slot) {
  int code, modifiers;
  wchar_t ch;
  c->GetKBShortcut(slot, code, modifiers, ch);
  return std::to_string(code) + "/" + std::to_string(modifiers) + "/" +
         std::to_string(static_cast<int>(ch));
}

// Compares action and deck but not the toggled state, which the tests check on their own. Deck -1
// stands for a control that belongs to no deck, such as the crossfader.
bool MapsTo(const TMidiActionEntry& e, int action, int deck) {
  return e.action == action && e.deck == deck;
}

// How many entries of the three tables map to a control (action 1 or more).
int MappedEntries() {
  // The comparison adds 1 for a used entry and 0 for a free one, so a freed entry (action -1) does
  // not count. Tests use the total to catch an entry that landed somewhere they did not look.
  int n = 0;
  for (auto* table : {MIDI_ACTION_KEY, MIDI_ACTION_CC}) {
    for (int i = 0; i < kMidiNumbers; ++i) {
      for (int c = 0; c < kMidiChannels; ++c) n += table[i][c].action >= 1;
    }
  }
  for (int i = 0; i < kKbCodes; ++i) {
    for (int m = 0; m < kKbModifierSets; ++m) n += KB_ACTION_KEY[i][m].action >= 1;
  }
  return n;
}

// Sends a typed key through the keyboard dispatch; true when it was passed on.
bool Type(int kind, wxKeyEvent e) {
  // The event is this function's own copy, so the skipped flag read below comes from this
  // dispatch. False means that the key was consumed. Kind 0 learns and runs shortcuts; kinds 1 and
  // 2 are key down and key up.
  KBCallback(kind, e);
  return e.GetSkipped();
}

using ShortcutLearning = ControlsFixture;

TEST_F(ShortcutLearning, ControllerLearnedOverAnotherFreesTheOld) {
  CQZSlider* volume = Slider("deck_volume", 0);
  // One slot, so the second controller learned has to replace the first.
  volume->SetTotalShortcutsMIDI(1);
  Learn(volume, [] { Midi(kCC, 0, 8, 10); });
  ASSERT_TRUE(MapsTo(MIDI_ACTION_CC[8][0], volume->GetActionId(), 0));
  Learn(volume, [] { Midi(kCC, 0, 7, 10); });
  EXPECT_EQ(MidiOf(volume), (MidiShortcut{0, 0, 7, 0}));
  // The table entry must go along with the slot, otherwise controller 8 would still move the
  // slider.
  EXPECT_EQ(MIDI_ACTION_CC[8][0].action, -1);

  Events().clear();
  Midi(kCC, 0, 8, 127);
  EXPECT_EQ(volume->GetPos(), 0);
  Midi(kCC, 0, 7, 127);
  EXPECT_EQ(volume->GetPos(), 100);
  // Value 0 would pull the slider down from 100 if the channel were ignored.
  Midi(kCC, 1, 7, 0);  // another channel is another message
  EXPECT_EQ(volume->GetPos(), 100);
}

TEST_F(ShortcutLearning, NoteOnAnotherChannelTakesOverAndTheLoserShowsNothing) {
  CQZButton* a = Button("deck_play_pause", 0);
  CQZButton* b = Button("deck_cue", 0);
  a->SetTotalShortcutsMIDI(1);
  b->SetTotalShortcutsMIDI(1);
  // The note-off that follows the note-on makes this a momentary button, so toggled stays 0. A pad
  // that sends no note-off is learned differently, as the tests below show.
  Learn(a, [] { Midi(kOn, 0, 36, 100); Midi(kOff, 0, 36, 0); });
  EXPECT_EQ(MidiOf(a), (MidiShortcut{0, 1, 36, 0}));
  // The same button learns note 36 on channel 1: the channel-0 entry goes.
  Learn(a, [] { Midi(kOn, 1, 36, 100); Midi(kOff, 1, 36, 0); });
  EXPECT_EQ(MIDI_ACTION_KEY[36][0].action, -1);
  EXPECT_TRUE(MapsTo(MIDI_ACTION_KEY[36][1], a->GetActionId(), 0));
  // Another control takes the note: the first shows no MIDI shortcut.
  Learn(b, [] { Midi(kOn, 1, 36, 100); Midi(kOff, 1, 36, 0); });
  // Taking over a message has to empty the loser's slot as well as redirect the table entry, or
  // two controls would show the same shortcut.
  EXPECT_EQ(MidiOf(a).number, -1);
  EXPECT_EQ(MidiOf(b), (MidiShortcut{1, 1, 36, 0}));

  Events().clear();
  Midi(kOn, 1, 36, 90);
  Midi(kOff, 1, 36, 0);
  // Upper case then lower case is the press and release of one click. The digit before the @ is
  // the switch state and the one after it the deck.
  EXPECT_EQ(Events(), (Strings{"L0@0", "l0@0"}));
}

// A pad without note-off can be recognised only by the note-off staying away, so the decision
// waits until the focus leaves the control. The session is driven by hand here, because the table
// has to be looked at before and after that moment.
TEST_F(ShortcutLearning, PadSendingOnlyNoteOnBecomesToggledWhenTheFocusMoves) {
  CQZButton* pad = Button("deck_loop_1", 1, 1);
  CQZButton* other = Button("deck_loop_2", 1);
  pad->SetTotalShortcutsMIDI(1);
  other->SetTotalShortcutsMIDI(1);
  FLearnKeysMidi(1, -1, -1);
  QZCustomControl::SetFocusedControlId(pad->GetActionId(), 1);
  Midi(kOn, 2, 50, 127);
  // Still momentary: with the focus on the pad, a note-off could yet arrive.
  EXPECT_EQ(MIDI_ACTION_KEY[50][2].toggled, 0);
  // Moving the focus ends the wait and settles the note as toggled.
  QZCustomControl::SetFocusedControlId(other->GetActionId(), 1);
  EXPECT_EQ(MIDI_ACTION_KEY[50][2].toggled, 1);
  // The pending mark is cleared, so that the settled note is not judged again.
  EXPECT_EQ(MIDI_ACTION_KEY[50][2].noteOnSeen, 0);
  // The control keeps the toggled state too, so that the file stores it.
  EXPECT_EQ(MidiOf(pad), (MidiShortcut{2, 1, 50, 1}));
  FLearnKeysMidi(0, -1, -1);

  // Every message of the pad is one full click of the switch.
  Events().clear();
  Midi(kOn, 2, 50, 127);
  // One note-on yields both press and release, since no note-off will come to end the press. The
  // first click switches the pad to 1, the second back to 0.
  EXPECT_EQ(Events(), (Strings{"L1@1", "l1@1"}));
  Midi(kOn, 2, 50, 127);
  EXPECT_EQ(Events(), (Strings{"L1@1", "l1@1", "L0@1", "l0@1"}));
  EXPECT_EQ(pad->GetSwitched(), 0);
}

// A note-off with no note-on before it cannot mark the end of a press, so the message counts as a
// full click and is stored as toggled.
TEST_F(ShortcutLearning, NoteOffWithoutOnIsLearnedToggled) {
  CQZButton* b = Button("deck_cue", 0);
  b->SetTotalShortcutsMIDI(1);
  Learn(b, [] { Midi(kOff, 0, 60, 0); });
  EXPECT_EQ(MIDI_ACTION_KEY[60][0].toggled, 1);
  EXPECT_EQ(MidiOf(b), (MidiShortcut{0, 1, 60, 1}));
}

TEST_F(ShortcutLearning, BytesOutsideTheTablesAndOtherMessagesLearnNothing) {
  CQZSlider* s = Slider("deck_volume", 0);
  s->SetTotalShortcutsMIDI(1);
  Learn(s, [] { Midi(kCC, 0, 7, 10); });
  // The cases step just outside the channel range 0 to 15 and the number range 0 to 255, give a
  // negative value, or use program change (0xC0) and pitch bend (0xE0), which are neither notes
  // nor controllers.
  struct Case {
    int status, channel, number, value;
  } cases[] = {
      {kCC, 0, 256, 10}, {kCC, 16, 7, 10}, {kCC, -1, 7, 10}, {kCC, 0, -1, 10},
      {kCC, 0, 9, -1},   {0xC0, 0, 5, -1}, {0xE0, 0, 3, 64}, {kOn, 0, 300, 127},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.status) + " " + std::to_string(c.channel) + " " +
                 std::to_string(c.number) + " " + std::to_string(c.value));
    Learn(s, [&] { Midi(c.status, c.channel, c.number, c.value); });
    // What was learned before stays: only a learned note or controller unlearns it.
    EXPECT_EQ(MidiOf(s), (MidiShortcut{0, 0, 7, 0}));
    EXPECT_TRUE(MapsTo(MIDI_ACTION_CC[7][0], s->GetActionId(), 0));
    // Exactly the entry of controller 7 remains, so no rejected message was filed elsewhere in the
    // tables.
    EXPECT_EQ(MappedEntries(), 1);
  }
}

TEST_F(ShortcutLearning, LearningNeedsAFocusedControlWithAMidiSlot) {
  // No MIDI slot is set up on this button, so even with the learn focus it has nowhere to keep the
  // note.
  CQZButton* noSlot = Button("deck_cue", 0);
  Learn(noSlot, [] { Midi(kOn, 0, 40, 100); });
  FLearnKeysMidi(1, -1, -1);
  Midi(kOn, 0, 41, 100);  // no learn focus at all
  FLearnKeysMidi(0, -1, -1);
  EXPECT_EQ(MappedEntries(), 0);
}

TEST_F(ShortcutLearning, WhileLearningMessagesDriveNothing) {
  CQZSlider* s = Slider("deck_volume", 0);
  s->SetTotalShortcutsMIDI(1);
  Learn(s, [] { Midi(kCC, 0, 7, 10); });
  FLearnKeysMidi(1, -1, -1);
  // With no control in focus the message cannot be learned again, which leaves driving the slider
  // as its one possible effect.
  QZCustomControl::SetFocusedControlId(-1, -1);
  Midi(kCC, 0, 7, 127);
  EXPECT_EQ(s->GetPos(), 0);
  EXPECT_EQ(s->GetLearnMode(), 1);
  FLearnKeysMidi(0, -1, -1);
  // Ending the session has to clear the mode on the controls too; the next message then moves the
  // slider to 100.
  EXPECT_EQ(s->GetLearnMode(), 0);
  Midi(kCC, 0, 7, 127);
  EXPECT_EQ(s->GetPos(), 100);
}

TEST_F(ShortcutLearning, LearnModeNeedsTheMainWindow) {
  CQZSlider* s = Slider("deck_volume", 0);
  s->SetTotalShortcutsMIDI(1);
  auto& services = GetAppServices();
  // Kept so that the real lookup can be put back for the second half. The checks in between are
  // EXPECT, not ASSERT, so a failure there does not skip the restore.
  auto window = services.getApplicationMainWindow;
  services.getApplicationMainWindow = [] { return static_cast<QZMainWindow*>(nullptr); };
  FLearnKeysMidi(1, -1, -1);
  EXPECT_EQ(GetLearningModeActivated(), 0);
  EXPECT_EQ(s->GetLearnMode(), 0);
  services.getApplicationMainWindow = window;
  FLearnKeysMidi(1, -1, -1);
  EXPECT_EQ(GetLearningModeActivated(), 1);
  EXPECT_EQ(s->GetLearnMode(), 1);
}

TEST_F(ShortcutLearning, QueuedMessagesReachTheMapThroughTheEventLoop) {
  CQZSlider* fader = Slider("crossfader", -1, -100, 100);
  fader->SetTotalShortcutsMIDI(1);
  Learn(fader, [] { Midi(kCC, 3, 20, 0); });
  // The queue needs a window to post its processing event to; the test uses the frame's window for
  // this and takes it away again at the end.
  SetMidiProcessWindow(frame_->window());
  // A record of no controller slot, as the MIDI thread queues it; the posted turn runs
  // on the main thread when its event comes round.
  ASSERT_EQ(PutMidiData(-1, 0, 0, kCC, 3, 20, 127, 0), 1);
  EXPECT_TRUE(kova::test::PumpUntil([&] { return fader->GetPos() == 100; }));
  // Waits until no processing turn is outstanding before the window is withdrawn below.
  EXPECT_TRUE(kova::test::PumpUntil([] { return !MidiProcessingRequested(); }));
  SetMidiProcessWindow(nullptr);
}

// ---- Keyboard

using KeyboardShortcuts = ControlsFixture;

// Two slots and three keys: A fills slot 0, B slot 1, and Ctrl+C goes round to slot 0 again, which
// frees the table entry of A.
TEST_F(KeyboardShortcuts, LearnedKeysFillTheSlotsInTurnAndRunTheControl) {
  CQZButton* play = Button("deck_play_pause", 0);
  play->SetTotalShortcutsKB(2);
  Learn(play, [] {
    EXPECT_FALSE(Type(0, CharEvent('a')));
    EXPECT_FALSE(Type(0, CharEvent('b', wxMOD_SHIFT, 'B')));
    EXPECT_FALSE(Type(0, CharEvent('c', wxMOD_CONTROL)));  // overwrites the oldest
  });
  // The code is the upper-case key, 67 for C, while the last number is the typed character, 99 for
  // c. The table is therefore indexed with 'C' even for a lower-case letter.
  EXPECT_EQ(KeyOf(play, 0), "67/24/99");
  EXPECT_EQ(KeyOf(play, 1), "66/4/66");
  EXPECT_EQ(KB_ACTION_KEY['A'][0].action, -1);
  EXPECT_EQ(KB_ACTION_KEY['B'][4].action, play->GetActionId());

  Events().clear();
  // A single typed key gives a whole click, press and release, without waiting for key up.
  EXPECT_FALSE(Type(0, CharEvent('b', wxMOD_SHIFT, 'B')));
  EXPECT_EQ(Events(), (Strings{"L0@0", "l0@0"}));
  // A key of no shortcut, key down and key up pass on.
  EXPECT_TRUE(Type(0, CharEvent('a')));
  EXPECT_TRUE(Type(1, CharEvent('b', wxMOD_SHIFT, 'B')));
  EXPECT_TRUE(Type(2, CharEvent('b', wxMOD_SHIFT, 'B')));
  EXPECT_EQ(Events().size(), 2u);
}

// During learning a key is consumed even when it is refused, so it cannot reach the control or
// window beneath.
TEST_F(KeyboardShortcuts, LearnModeSwallowsKeysItDoesNotLearn) {
  CQZButton* play = Button("deck_play_pause", 0);
  play->SetTotalShortcutsKB(2);
  Learn(play, [] {
    EXPECT_FALSE(Type(0, CharEvent('x', wxMOD_ALT)));  // alt: not learned
    EXPECT_FALSE(Type(0, CharEvent(WXK_TAB)));        // a control code
    EXPECT_FALSE(Type(0, CharEvent(WXK_RETURN)));     // return is learned
  });
  EXPECT_EQ(KeyOf(play, 0), "13/0/13");
  // The second slot is still empty: the refused Alt+X and Tab used up no slot.
  EXPECT_EQ(KeyOf(play, 1), "0/0/32");
  EXPECT_EQ(MappedEntries(), 1);
}

// Both buttons have the same action and differ only by deck, so this also shows that ownership of
// a key goes by action and deck together.
TEST_F(KeyboardShortcuts, KeyTakenByAnotherControlLeavesTheFirst) {
  CQZButton* a = Button("deck_play_pause", 0);
  CQZButton* b = Button("deck_play_pause", 1);
  a->SetTotalShortcutsKB(1);
  b->SetTotalShortcutsKB(1);
  Learn(a, [] { Type(0, CharEvent('q')); });
  Learn(b, [] { Type(0, CharEvent('q')); });
  EXPECT_EQ(KeyOf(a, 0), "0/0/32");
  EXPECT_EQ(KeyOf(b, 0), "81/0/113");
  Events().clear();
  Type(0, CharEvent('q'));
  // Just deck 1 answers; a leftover slot or table entry of deck 0 would add a second click.
  EXPECT_EQ(Events(), (Strings{"L0@1", "l0@1"}));
}

// The table finds the control, but the dispatch also asks the control's own slots. An entry that
// no slot confirms runs nothing and the key passes on.
TEST_F(KeyboardShortcuts, KeyInTheTableButNotInTheSlotsPassesOn) {
  CQZButton* play = Button("deck_play_pause", 0);
  play->SetTotalShortcutsKB(1);
  KB_ACTION_KEY['Z'][0] = {play->GetActionId(), 0};
  EXPECT_TRUE(Type(0, CharEvent('z')));
  EXPECT_TRUE(Events().empty());
}

TEST_F(KeyboardShortcuts, DisabledMainWindowPassesEverythingOn) {
  CQZButton* play = Button("deck_play_pause", 0);
  play->SetTotalShortcutsKB(1);
  Learn(play, [] { Type(0, CharEvent('p')); });
  frame_->window()->Enable(false);
  EXPECT_TRUE(Type(0, CharEvent('p')));
  frame_->window()->Enable(true);
  EXPECT_FALSE(Type(0, CharEvent('p')));
}

TEST_F(KeyboardShortcuts, SearchFieldGetsItsKeysUnlessLearning) {
  CQZButton* play = Button("deck_play_pause", 0);
  play->SetTotalShortcutsKB(1);
  Learn(play, [] { Type(0, CharEvent('s')); });
  auto* field = Recorder(GetActionIndex("et_search"), -1);
  field->Show();
  field->SetFocus();
  // Keyboard focus arrives through the event loop, so it has to be waited for; without it the next
  // check would not exercise the search field.
  if (!kova::test::PumpUntil([&] { return wxWindow::FindFocus() == field; })) {
    KOVA_DISPLAY_UNUSABLE("the display gives no keyboard focus");
  }
  // The key belongs to a learned shortcut, yet it passes on so that the letter can be typed.
  EXPECT_TRUE(Type(0, CharEvent('s')));
  EXPECT_TRUE(Events().empty());
  // While learning, the key is learned whatever has the focus.
  FLearnKeysMidi(1, -1, -1);
  // The learn focus is separate from the keyboard focus, which is still in the search field.
  QZCustomControl::SetFocusedControlId(play->GetActionId(), 0);
  EXPECT_FALSE(Type(0, CharEvent('t')));
  FLearnKeysMidi(0, -1, -1);
  // The only slot now holds T (84, typed as 116), so S was replaced.
  EXPECT_EQ(KeyOf(play, 0), "84/0/116");
}

TEST_F(ShortcutLearning, SlotWithoutAScriptHandsItsMessagesToTheMap) {
  CQZSlider* volume = Slider("deck_volume", 1);
  volume->SetTotalShortcutsMIDI(1);
  Learn(volume, [] { Midi(kCC, 5, 12, 0); });
  kova::platform::FakeMidiSystem midi;
  midi.AddSource("Plain Keys");
  // The fake goes in before MIDI_init so that the devices are looked up there. It lives on this
  // function's stack, so the previous system must be back in place before the function ends.
  auto* previousMidi = kova::platform::SetMidiSystem(&midi);
  MIDI_init(1, nullptr);
  initControllers();
  setMidiDeviceInputSelected(0, 1);
  ReInitializeMIDI();
  ASSERT_NE(CQZHardwareController::Slot(0), nullptr);
  // An index of -1 means that no controller script matched the device, which is the condition for
  // its messages to go to the learned map.
  EXPECT_EQ(CQZHardwareController::Slot(0)->scriptIndex, -1);
  // 0xB5 is a controller message on channel 5, so with number 12 it matches what the slider
  // learned above.
  ASSERT_TRUE(midi.Deliver(0, {0xB5, 12, 127}));
  // Runs the processing turn directly instead of waiting for a posted event.
  MIDIProcessRequestCallback(nullptr, 0);
  EXPECT_EQ(volume->GetPos(), 100);
  setMidiDeviceInputSelected(0, 0);
  deinitControllers();
  MIDIProcessRequestCallback(nullptr, 0);
  MIDI_uninit();
  kova::platform::SetMidiSystem(previousMidi);
}

// ---- Shortcut files

class ShortcutFiles : public ControlsFixture {
 protected:
  void SetUp() override {
    ControlsFixture::SetUp();
    // The base fixture can end without a frame; the controls cannot be built then and the pointers
    // stay null.
    if (!frame_) return;
    playA_ = Button("deck_play_pause", 0);
    playB_ = Button("deck_play_pause", 1);
    fader_ = Slider("crossfader", -1);
    Button("deck_cue", 0);  // no slots: not written
    playA_->SetTotalShortcutsKB(1);
    playA_->SetTotalShortcutsMIDI(1);
    playB_->SetTotalShortcutsKB(1);
    playB_->SetTotalShortcutsMIDI(1);
    fader_->SetTotalShortcutsKB(2);
    fader_->SetTotalShortcutsMIDI(1);
  }
  // Fills the slots without a learn session. The deck 1 button and the fader's second key slot
  // stay empty on purpose, so that the files also have to carry empty slots.
  void Teach() {
    playA_->SetKBShortcut(0, 'P', 0, L'p');
    playA_->SetMIDIShortcut(1, 1, 36, 1);
    fader_->SetKBShortcut(0, WXK_LEFT, 4, 0);
    fader_->SetMIDIShortcut(0, 0, 7, 0);
  }
  void Forget() {
    // The casts give the braced list one common element type, which the loop needs.
    for (QZCustomControl* c : {static_cast<QZCustomControl*>(playA_),
                               static_cast<QZCustomControl*>(playB_),
                               static_cast<QZCustomControl*>(fader_)}) {
      // Setting the same slot count again empties the key slots, while the MIDI slot is emptied by
      // number -1.
      c->SetTotalShortcutsKB(c->GetTotalShortcutsKB());
      c->SetMIDIShortcut(0, 0, -1, 0);
    }
    // The tables are separate from the slots and must be cleared too, or a round trip could pass
    // on entries left from before.
    ResetShortcutTables();
  }
  // Binary mode keeps the byte order mark and line ends as they are. A file that cannot be opened
  // gives an empty string.
  std::string Read(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  void WriteFile(const std::string& path, const std::string& text) {
    // The temporary stream closes at the end of the statement, so the text is in the file before a
    // loader opens it.
    std::ofstream(path, std::ios::binary) << text;
  }

  CQZButton* playA_ = nullptr;
  CQZButton* playB_ = nullptr;
  CQZSlider* fader_ = nullptr;
  kova::test::TempDir dir_;
};

// Starts with the three bytes of the UTF-8 byte order mark, which are part of the expected file.
const char kHeader[] =
    "\xEF\xBB\xBF<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\" ?>\n";

TEST_F(ShortcutFiles, GoldenBytesOfBothFiles) {
  Teach();
  const std::string kb = dir_.file("shortcuts_kb.xml");
  const std::string midi = dir_.file("shortcuts_midi.xml");
  ASSERT_EQ(FSaveShortcuts_KB(kb.c_str()), 1);
  ASSERT_EQ(FSaveShortcuts_MIDI(midi.c_str()), 1);
  // An empty slot is written out as code 0 and character 32, keeping later slots in position. The
  // crossfader has no deck attribute because its deck is -1, and deck_cue is absent because it has
  // no slots.
  EXPECT_EQ(Read(kb), std::string(kHeader) +
                          "<settings version=\"101\">\n"
                          "<shortcut_kb action=\"deck_play_pause\" deck=\"0\" keys=\"1\">\n"
                          "\t<key code=\"80\" shift=\"0\" ch=\"112\" />\n"
                          "</shortcut_kb>\n"
                          "<shortcut_kb action=\"deck_play_pause\" deck=\"1\" keys=\"1\">\n"
                          "\t<key code=\"0\" shift=\"0\" ch=\"32\" />\n"
                          "</shortcut_kb>\n"
                          "<shortcut_kb action=\"crossfader\" keys=\"2\">\n"
                          "\t<key code=\"314\" shift=\"4\" ch=\"0\" />\n"
                          "\t<key code=\"0\" shift=\"0\" ch=\"32\" />\n"
                          "</shortcut_kb>\n"
                          "</settings>\n");
  EXPECT_EQ(Read(midi),
            std::string(kHeader) +
                "<settings version=\"101\">\n"
                "<shortcut_midi action=\"deck_play_pause\" deck=\"0\" keys=\"1\">\n"
                "\t<midi channel=\"1\" iskey=\"1\" keyorcc=\"36\" togglemode=\"1\" />\n"
                "</shortcut_midi>\n"
                "<shortcut_midi action=\"deck_play_pause\" deck=\"1\" keys=\"1\">\n"
                "\t<midi channel=\"0\" iskey=\"0\" keyorcc=\"-1\" togglemode=\"0\" />\n"
                "</shortcut_midi>\n"
                "<shortcut_midi action=\"crossfader\" keys=\"1\">\n"
                "\t<midi channel=\"0\" iskey=\"0\" keyorcc=\"7\" togglemode=\"0\" />\n"
                "</shortcut_midi>\n"
                "</settings>\n");
}

TEST_F(ShortcutFiles, RoundTripGivesTheSameSlotsAndTables) {
  Teach();
  const std::string kb = dir_.file("shortcuts_kb.xml");
  const std::string midi = dir_.file("shortcuts_midi.xml");
  ASSERT_EQ(FSaveShortcuts_KB(kb.c_str()), 1);
  ASSERT_EQ(FSaveShortcuts_MIDI(midi.c_str()), 1);
  // Without this the checks below would pass even if loading did nothing.
  Forget();
  ASSERT_EQ(FLoadShortcuts_KB(kb.c_str()), 1);
  ASSERT_EQ(FLoadShortcuts_MIDI(midi.c_str()), 1);
  EXPECT_EQ(KeyOf(playA_, 0), "80/0/112");
  EXPECT_EQ(KeyOf(playB_, 0), "0/0/32");
  EXPECT_EQ(KeyOf(fader_, 0), "314/4/0");
  EXPECT_EQ(KeyOf(fader_, 1), "0/0/32");
  EXPECT_EQ(MidiOf(playA_), (MidiShortcut{1, 1, 36, 1}));
  EXPECT_EQ(MidiOf(playB_), (MidiShortcut{0, 0, -1, 0}));
  EXPECT_EQ(MidiOf(fader_), (MidiShortcut{0, 0, 7, 0}));
  const int play = playA_->GetActionId();
  const int cross = fader_->GetActionId();
  EXPECT_EQ(KB_ACTION_KEY['P'][0].action, play);
  EXPECT_EQ(KB_ACTION_KEY['P'][0].deck, 0);
  EXPECT_EQ(KB_ACTION_KEY[WXK_LEFT][4].action, cross);
  EXPECT_EQ(KB_ACTION_KEY[WXK_LEFT][4].deck, -1);
  EXPECT_TRUE(MapsTo(MIDI_ACTION_KEY[36][1], play, 0));
  EXPECT_EQ(MIDI_ACTION_KEY[36][1].toggled, 1);
  EXPECT_TRUE(MapsTo(MIDI_ACTION_CC[7][0], cross, -1));
  // Two keys and two MIDI messages; the empty slots in the files create no entries.
  EXPECT_EQ(MappedEntries(), 4);
  // Written again, the files are the same bytes.
  const std::string kb2 = dir_.file("again_kb.xml");
  // Saved under a second name so that both files exist for the comparison.
  ASSERT_EQ(FSaveShortcuts_KB(kb2.c_str()), 1);
  EXPECT_EQ(Read(kb2), Read(kb));

  // And they work: the learned controller moves the fader.
  Midi(kCC, 0, 7, 127);
  EXPECT_EQ(fader_->GetPos(), 100);
}

TEST_F(ShortcutFiles, BadFilesLoadNothing) {
  // The second text holds a valid shortcut under the wrong root element, so it must be refused for
  // its root alone. The third breaks off in the middle of an element.
  struct Case {
    const char* text;
    const char* logged;
  } cases[] = {
      {"this is no XML", "XML not parsed successfully"},
      {"<?xml version=\"1.0\"?>\n<shortcuts version=\"101\"><shortcut_kb action=\"crossfader\">"
       "<key code=\"65\" shift=\"0\" ch=\"97\"/></shortcut_kb></shortcuts>",
       "XML root node is NOT 'settings'"},
      {"<settings><shortcut_kb action=\"crossfader\"><key code=\"65\"", "XML not parsed"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const std::string path = dir_.file("bad.xml");
    WriteFile(path, c.text);
    // Both loaders run within one capture, so the expected text may come from either of them; the
    // return values are checked for each.
    std::string log = StdoutOf([&] {
      EXPECT_EQ(FLoadShortcuts_KB(path.c_str()), 0);
      EXPECT_EQ(FLoadShortcuts_MIDI(path.c_str()), 0);
    });
    EXPECT_NE(log.find(c.logged), std::string::npos) << log;
    EXPECT_EQ(MappedEntries(), 0);
    EXPECT_EQ(KeyOf(fader_, 0), "0/0/32");
  }
  EXPECT_EQ(FLoadShortcuts_KB(dir_.file("missing.xml").c_str()), 0);
}

TEST_F(ShortcutFiles, ValuesOutsideTheTablesAreNotStored) {
  const std::string kb = dir_.file("kb.xml");
  // Refused in turn: decks 2 and -2, an unknown action, and for the crossfader code 9000, modifier
  // set 32, code -4 and a key without a code. The last element is valid, although it lacks the
  // keys attribute and begins with an unknown child.
  WriteFile(kb,
            "<settings version=\"101\">\n"
            "<shortcut_kb action=\"deck_play_pause\" deck=\"2\" keys=\"1\">"
            "<key code=\"70\" shift=\"0\" ch=\"102\"/></shortcut_kb>\n"
            "<shortcut_kb action=\"deck_play_pause\" deck=\"-2\" keys=\"1\">"
            "<key code=\"71\" shift=\"0\" ch=\"103\"/></shortcut_kb>\n"
            "<shortcut_kb action=\"no_such_action\" keys=\"1\">"
            "<key code=\"72\" shift=\"0\" ch=\"104\"/></shortcut_kb>\n"
            "<shortcut_kb action=\"crossfader\" keys=\"2\">"
            "<key code=\"9000\" shift=\"0\" ch=\"1\"/><key code=\"65\" shift=\"32\" ch=\"2\"/>"
            "<key code=\"-4\" shift=\"0\" ch=\"3\"/><key shift=\"0\" ch=\"4\"/></shortcut_kb>\n"
            "<shortcut_kb action=\"crossfader\"><other/><key code=\"66\" shift=\"4\" ch=\"66\"/>"
            "</shortcut_kb>\n"
            "</settings>\n");
  // Loading succeeds as a whole: a bad entry is skipped and does not reject the file.
  ASSERT_EQ(FLoadShortcuts_KB(kb.c_str()), 1);
  EXPECT_EQ(KeyOf(playA_, 0), "0/0/32");
  EXPECT_EQ(KeyOf(playB_, 0), "0/0/32");
  // The unknown child before the key does not count as a slot, so the key lands in slot 0 and not
  // in slot 1.
  EXPECT_EQ(KeyOf(fader_, 0), "66/4/66");  // no deck: the global control; slot 0
  EXPECT_EQ(KeyOf(fader_, 1), "0/0/32");
  EXPECT_EQ(MappedEntries(), 1);
  EXPECT_EQ(KB_ACTION_KEY['B'][4].action, fader_->GetActionId());

  const std::string midi = dir_.file("midi.xml");
  // Refused are channel 16, number 256, an element with missing attributes, deck 7 and number -1.
  // Channel 15 with number 255 in the last element is the highest pair that the table can hold.
  WriteFile(midi,
            "<settings version=\"101\">\n"
            "<shortcut_midi action=\"deck_play_pause\" deck=\"0\" keys=\"1\">"
            "<midi channel=\"16\" iskey=\"1\" keyorcc=\"36\" togglemode=\"0\"/></shortcut_midi>\n"
            "<shortcut_midi action=\"deck_play_pause\" deck=\"1\" keys=\"1\">"
            "<midi channel=\"0\" iskey=\"1\" keyorcc=\"256\" togglemode=\"0\"/></shortcut_midi>\n"
            "<shortcut_midi action=\"deck_play_pause\" deck=\"1\" keys=\"1\">"
            "<midi iskey=\"1\" keyorcc=\"5\"/></shortcut_midi>\n"
            "<shortcut_midi action=\"deck_play_pause\" deck=\"7\" keys=\"1\">"
            "<midi channel=\"0\" iskey=\"1\" keyorcc=\"5\" togglemode=\"0\"/></shortcut_midi>\n"
            "<shortcut_midi action=\"crossfader\" keys=\"1\">"
            "<midi channel=\"0\" iskey=\"0\" keyorcc=\"-1\" togglemode=\"0\"/></shortcut_midi>\n"
            "<shortcut_midi action=\"deck_play_pause\" deck=\"0\" keys=\"1\">"
            "<midi channel=\"15\" iskey=\"0\" keyorcc=\"255\" togglemode=\"1\"/></shortcut_midi>\n"
            "</settings>\n");
  ASSERT_EQ(FLoadShortcuts_MIDI(midi.c_str()), 1);
  EXPECT_EQ(MidiOf(playB_).number, -1);
  EXPECT_EQ(MidiOf(fader_).number, -1);
  EXPECT_EQ(MidiOf(playA_), (MidiShortcut{15, 0, 255, 1}));
  EXPECT_TRUE(MapsTo(MIDI_ACTION_CC[255][15], playA_->GetActionId(), 0));
  // One entry is the key from the first half of the test, the other is controller 255 on channel
  // 15.
  EXPECT_EQ(MappedEntries(), 2);
}

TEST_F(ShortcutFiles, FailedWriteKeepsTheOldFile) {
  Teach();
  EXPECT_EQ(FSaveShortcuts_KB(dir_.file("no/such/folder/kb.xml").c_str()), 0);
  const std::string kb = dir_.file("kb.xml");
  ASSERT_EQ(FSaveShortcuts_KB(kb.c_str()), 1);
  const std::string old = Read(kb);
  // The folder takes no new file: the write fails and the old file stays.
  {
    // The lock lasts for the inner block, so the folder is writable again when the later part of
    // the test creates another file.
    kova::test::UnwritableFolder locked(dir_.path());
    // If the folder could still be written to, the failed save expected next would prove nothing.
    ASSERT_TRUE(locked.active());
    EXPECT_EQ(FSaveShortcuts_KB(kb.c_str()), 0);
  }
  EXPECT_EQ(Read(kb), old);
  // A file there that this run did not read is not written over either.
  const std::string other = dir_.file("other.xml");
  WriteFile(other, "old");
  // The earlier save to kb.xml could go ahead because nothing was there yet; here a file already
  // exists that this run neither read nor wrote.
  EXPECT_EQ(FSaveShortcuts_KB(other.c_str()), 0);
  EXPECT_EQ(Read(other), "old");
}

}  // namespace
