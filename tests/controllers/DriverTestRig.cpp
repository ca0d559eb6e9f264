/*
 * Runs the built-in drivers between a fake MIDI service and logging controls, so that a test can
 * compare what a driver did as lines of text. SetUp puts the fake service, a test clock and
 * logging hooks in place of the global ones and fills the global control table. Start lists ports
 * and starts the drivers; Inject delivers bytes and runs the processing turn, in which controls
 * and hooks append to one shared log. LogViewChanges adds what moved in the list views, and
 * TakeLog empties the log for the next step. TearDown stops the drivers before it removes what
 * they use.
 */
#include "DriverTestRig.h"

#include <wx/frame.h>

#include <cstdio>

#include "common/QZActions.h"
#include "controllers/ControllerDrivers.h"
#include "controllers/Controllers.h"
#include "controllers/QZMidiQueue.h"
#include "fixtures/SkinnedWindows.h"
#include "fixtures/WxToolkit.h"
#include "gui/QZAbstractList.h"
#include "gui/QZBrowsingSystem.h"
#include "gui/QZCustomControl.h"
#include "gui/QZGuiCore.h"
#include "gui/QZSlider.h"
#include "soundio/QZMidi.h"

namespace kova::test {

namespace {

std::string Hex(int status) {
  char text[8];
  std::snprintf(text, sizeof text, "%02X", status);
  return text;
}

// A play button pressed on deck A of a Mk2 reads deck_play_pause@0 90 c0 n8 v127 s128; a global
// control has deck -1 and reads like crossfader@-1.
std::string InputLine(int actionId, int deck, int status, int source, int button, int channel,
                      int number, int value) {
  std::string line = std::string(GetActionName(actionId)) + "@" + std::to_string(deck) + " " +
                     Hex(status) + " c" + std::to_string(channel) + " n" + std::to_string(number) +
                     " v" + std::to_string(value) + " s" + std::to_string(source);
  if (button == kQZRelativeMidiMarker) line += " rel";
  return line;
}

// A button or waveform display: logs its input.
class LogControl : public QZCustomControl {
 public:
  LogControl(wxWindow* parent, int action, int deck)
      : QZCustomControl(parent, wxPoint(0, 0), wxSize(10, 10), action, deck, 0, -1) {}
  // For MIDI input the general arguments carry other things: a2 the status, x the source, button
  // the relative marker, and m1 to m3 the channel, number and value. Other kinds of input leave no
  // line.
  void ExecuteAction(int kind, int a2, int x, int, int button, int, int, int m1, int m2, int m3,
                     wchar_t, int deck) override {
    if (kind == kQZInputMidi) {
      DriverLog().push_back(InputLine(GetActionId(), deck, a2, x, button, m1, m2, m3));
    }
  }
  void UpdateCanvas() override {}
};

// A slider that logs its input and then moves as a slider does.
class LogSlider : public CQZSlider {
 public:
  LogSlider(wxWindow* parent, int action, int deck) : CQZSlider(parent, action, deck) {}
  void ExecuteAction(int kind, int a2, int x, int y, int button, int key, int modifiers, int m1,
                     int m2, int m3, wchar_t character, int deck) override {
    if (kind == kQZInputMidi) {
      DriverLog().push_back(InputLine(GetActionId(), deck, a2, x, button, m1, m2, m3));
    }
    // Forwarded after logging, so the input line stands before whatever the slider's own handler
    // may log.
    CQZSlider::ExecuteAction(kind, a2, x, y, button, key, modifiers, m1, m2, m3, character, deck);
  }
};

// The buttons and displays the drivers reach, and their sliders with the range of each.
const char* const kInputs[] = {
    "deck_play_pause", "deck_cue", "deck_sync", "deck_search_left", "deck_search_right",
    "deck_loop_1", "deck_loop_2", "deck_loop_4", "deck_loop_8", "deck_cuepos_1",
    "deck_cuepos_2", "deck_cuepos_3", "zaravuzez_fx_on_1", "zaravuzez_fx_on_2",
    "zaravuzez_fx_on_3", "deck_bend_up", "deck_bend_down", "deck_monitor", "deck_key_lock",
    "deck_back_to_top", "deck_kill_high", "deck_kill_mid", "deck_kill_low", "deck_setcue",
    "deck_loop_out", "deck_loop_in_end", "deck_loop_more", "deck_scratch", "deck_analogin",
    "deck_reset_pitch", "autodj_next", "phones_split", "talkover", "onair", "sd_deck"};
struct SliderAction {
  const char* name;
  int min, max;
};
const SliderAction kSliders[] = {
    {"deck_eq_low", 0, 127}, {"deck_eq_mid", 0, 127},   {"deck_eq_high", 0, 127},
    {"deck_volume", 0, 127}, {"deck_gain", 0, 127},     {"crossfader", 0, 127},
    {"cue_pfl_mix", 0, 127}, {"deck_pitch", -1000, 1000}, {"deck_jw", 0, 100}};

// Calls make(action, deck) for the deck controls of decks A and B, or the global one.
template <typename F>
void ForEachDeck(const char* name, F make) {
  const int action = GetActionIndex(name);
  // ASSERT returns from this helper alone, before the table is indexed with an unknown action;
  // MakeControls goes on with the next name.
  ASSERT_NE(action, QZ_ACTION_NONE) << name;
  if (GetActionGlobal(action)) {
    QZBaseWindow::Controls[GetActionControlIndex(action, -1)] = make(action, -1);
    return;
  }
  for (int deck = 0; deck <= 1; ++deck) {
    QZBaseWindow::Controls[GetActionControlIndex(action, deck)] = make(action, deck);
  }
}

}  // namespace

// Controls and hooks share this one log, which is what keeps their order. It outlives a test, so
// SetUp and TearDown both clear it.
Lines& DriverLog() {
  static Lines log;
  return log;
}

void DriverHooks::LearnedMidi(int status, int channel, int data1, int data2, int) {
  DriverLog().push_back("learned " + Hex(status) + " c" + std::to_string(channel) + " n" +
                        std::to_string(data1) + " v" + std::to_string(data2));
}
void DriverHooks::ClearJogBendBlock(int deck) {
  DriverLog().push_back("jogclear@" + std::to_string(deck));
}
void DriverHooks::LoadFromCursor(int deck) { DriverLog().push_back("load@" + std::to_string(deck)); }
void DriverHooks::SetPhonesSplitPGMAndPflMixPos(int split, int tag, int pflPosition) {
  DriverLog().push_back("phones " + std::to_string(split) + " " + std::to_string(tag) + " " +
                        std::to_string(pflPosition));
}

void DriverRig::SetUp() {
  KOVA_REQUIRE_DISPLAY();
  midi_ = std::make_unique<kova::platform::FakeMidiSystem>();
  previousMidi_ = kova::platform::SetMidiSystem(midi_.get());
  previousClock_ = kova::controllers::SetControllerClock(&clock_);
  previousHooks_ = kova::controllers::SetControllerHooks(&hooks_);
  MIDIProcessRequestCallback(nullptr, 0);
  MakeControls();
  DriverLog().clear();
}

void DriverRig::TearDown() {
  // frame_ is still null when SetUp ended early for lack of a display; then nothing was replaced
  // and there is nothing to undo.
  if (frame_ == nullptr) return;
  deinitControllers();
  MIDIProcessRequestCallback(nullptr, 0);
  MIDI_uninit();
  DestroyAndWait(frame_);  // its controls leave the control table
  frame_ = nullptr;
  views_.reset();
  // The globals must point back to the earlier objects before hooks_, clock_ and midi_ are
  // destroyed with the fixture.
  kova::controllers::SetControllerHooks(previousHooks_);
  kova::controllers::SetControllerClock(previousClock_);
  kova::platform::SetMidiSystem(previousMidi_);
  DriverLog().clear();
}

void DriverRig::Reset() {
  deinitControllers();
  MIDIProcessRequestCallback(nullptr, 0);
  MIDI_uninit();
  midi_ = std::make_unique<kova::platform::FakeMidiSystem>();
  // The returned pointer is not stored: previousMidi_ must keep the service from before SetUp,
  // which TearDown puts back.
  kova::platform::SetMidiSystem(midi_.get());
  DriverLog().clear();
}

void DriverRig::MakeControls() {
  frame_ = new wxFrame(nullptr, wxID_ANY, "drivers");
  views_ = std::make_unique<MainListViews>(frame_, 5, 2);
  for (const char* name : kInputs) {
    ForEachDeck(name, [&](int action, int deck) -> QZCustomControl* {
      return new LogControl(frame_, action, deck);
    });
  }
  for (const SliderAction& s : kSliders) {
    ForEachDeck(s.name, [&](int action, int deck) -> QZCustomControl* {
      auto* slider = new LogSlider(frame_, action, deck);
      // The range is set before the position; 0 lies inside each range of the table, and for the
      // pitch it is the middle.
      slider->SetMin(s.min);
      slider->SetMax(s.max);
      slider->SetPos(0, 0);
      return slider;
    });
  }
}

void DriverRig::Start(const std::vector<std::string>& inputs,
                      const std::vector<std::string>& outputs) {
  for (const auto& name : inputs) midi_->AddSource(name);
  for (const auto& name : outputs) midi_->AddDestination(name);
  MIDI_init(1, nullptr);
  initControllers();
  startLights_ = TakeSent();
  // The first call finds shown_ at its impossible start values and logs all four lines. Clearing
  // the log after it leaves shown_ as the baseline, so the first Inject reports real changes
  // alone.
  LogViewChanges();
  DriverLog().clear();
}

void DriverRig::Inject(const Bytes& bytes, int input) {
  midi_->Deliver(input, bytes);
  MIDIProcessRequestCallback(nullptr, 0);
  LogViewChanges();
}

void DriverRig::LogViewChanges() {
  CQZPlaylist* playlist = views_->playlist();
  CQZBrowser* browser = views_->browser();
  if (QZBaseWindow::Controls[kQZControlPlaylist] != playlist ||
      QZBaseWindow::Controls[kQZControlBrowser] != browser) {
    return;  // a test put its own controls there
  }
  CQZAbstractList* shownList = playlist->GetCurrentList();
  ViewState now;
  now.line = shownList != nullptr ? shownList->GetMainCursor() : -1;
  now.row = browser->cursorRow;
  now.rows = views_->Rows();
  // The browser's border counts 2 and the playlist's 1, so 2 and 1 mean one border alone; other
  // sums are logged as borders other.
  now.border = browser->GetActiveBorder() * 2 + playlist->GetActiveBorder();
  // The lines come in this fixed order, whatever the driver moved first, and expected rows must
  // list them the same way.
  if (now.line != shown_.line) DriverLog().push_back("playlist line " + std::to_string(now.line));
  if (now.row != shown_.row) DriverLog().push_back("browser row " + std::to_string(now.row));
  if (now.rows != shown_.rows) DriverLog().push_back("browser rows " + std::to_string(now.rows));
  if (now.border != shown_.border) {
    DriverLog().push_back(now.border == 2 ? "borders browser" : now.border == 1 ? "borders list"
                                                                                : "borders other");
  }
  shown_ = now;
}

Lines DriverRig::TakeLog() {
  Lines log;
  log.swap(DriverLog());
  return log;
}

void DriverRig::Play(const std::vector<Replay>& rows) {
  for (size_t i = 0; i < rows.size(); ++i) {
    Inject(rows[i].in);
    // The whole list is compared, so an extra line fails as well, and an empty row asserts that
    // nothing happened. Rows build on each other, as nothing is reset between them.
    EXPECT_EQ(TakeLog(), rows[i].out) << "row " << i;
  }
}

std::vector<Bytes> DriverRig::TakeSent(int output) {
  if (output >= MIDI_OUT_DEVs) return {};
  std::vector<Bytes> sent = midi_->Sent(output);
  midi_->ClearSent();
  return sent;
}

void DriverRig::AddLoggingControl(int action, int deck) {
  // While such a control stands at a view's entry, LogViewChanges logs nothing.
  QZBaseWindow::Controls[GetActionControlIndex(action, deck)] = new LogControl(frame_, action, deck);
}

CQZSlider* DriverRig::SliderOf(const char* action, int deck) {
  // Null when the entry is empty or holds a control that is no slider.
  return dynamic_cast<CQZSlider*>(
      QZBaseWindow::Controls[GetActionControlIndex(GetActionIndex(action), deck)]);
}

}  // namespace kova::test
