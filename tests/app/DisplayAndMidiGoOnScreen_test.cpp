// The started program's display and MIDI go on whatever becomes of one of their events: an
// event lost before the window takes it, the plug-in menu open (through a real click, or
// opened by MIDI itself, however long the user takes), a message the display tick raises
// standing open, and a text entry a controller script asks for, from a MIDI message or from
// its tick, which the user takes long to answer, which the script asks for again while it
// shows, and under which the script presses effect-add. The deck's time is read from the
// screen's label, MIDI moves the crossfader through a controller script in the user's folder,
// and the menu, the message and the entry are the toolkit's own.
#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <unistd.h>
#include <wx/eventfilter.h>
#include <wx/modalhook.h>
#include <wx/msgdlg.h>
#include <wx/textctrl.h>
#include <wx/timer.h>
#include <wx/uiaction.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/MainFunctions.h"
#include "common/QZActions.h"
#include "common/QZLanguages.h"
#include "controllers/Controllers.h"
#include "dsp/CEffect.h"
#include "dsp/QZSoundCore.h"
#include "fixtures/PluginMenuSteps.h"
#include "fixtures/Signals.h"
#include "fixtures/SkinnedWindows.h"
#include "fixtures/StartedProgramFixture.h"
#include "fixtures/TempDir.h"
#include "fixtures/Waits.h"
#include "fixtures/WxToolkit.h"
#include "gui/QZBrowsingSystem.h"
#include "gui/QZButton.h"
#include "gui/QZGuiCore.h"
#include "gui/QZSlider.h"
#include "gui/QZStaticText.h"
#include "platform/MidiSystem.h"
#include "platform/UiHooks.h"
#include "soundio/QZAudioMidiUtils.h"
#include "soundio/QZAudioMultiOutput.h"
#include "soundio/QZMidi.h"
#include "soundio/QZRecorder.h"

namespace {

namespace fs = std::filesystem;

// Bounds a hang, never a measure of speed: what goes on does so far within it.
constexpr int kPatienceMs = 30000;

// A pad whose controller 7 moves the crossfader and whose controller 8 is deck A's
// effect-add button; controller 9 has the pad's next tick (a pass of the display tick) press
// the effect-add button. Controller 10 presses the new-list button, which asks for the list's
// name, and once the name is given moves the crossfader to its middle; controller 11 has the
// pad's next tick do so. Controller 12 has the pad's next tick press the effect-add button and
// then move the crossfader to its middle.
const char* const kPadScript = R"(
var addOnTick = 0;
var askOnTick = 0;
var addThenMiddleOnTick = 0;
function newList() {
  call("listNew", -1);
  call("setCrossfader", 64);
}
function getLanguageVersion() { return 1; }
function getControllerUserFriendlyName() { return "Pad"; }
function getSupportedMidiDeviceNameForInput() { return "Pad"; }
function messageReceived(id, status, channel, number, value) {
  if (number == 7) call("setCrossfader", value);
  if (number == 8) call("deckFxAdd", 0);
  if (number == 9) addOnTick = 1;
  if (number == 10) newList();
  if (number == 11) askOnTick = 1;
  if (number == 12) addThenMiddleOnTick = 1;
}
function timerTick(id) {
  if (askOnTick == 1) {
    askOnTick = 0;
    newList();
  }
  if (addOnTick == 1) {
    addOnTick = 0;
    call("deckFxAdd", 0);
  }
  if (addThenMiddleOnTick == 1) {
    addThenMiddleOnTick = 0;
    call("deckFxAdd", 0);
    call("setCrossfader", 64);
  }
}
)";
const std::vector<uint8_t> kCrossfaderToB = {0xB0, 7, 127};
const std::vector<uint8_t> kCrossfaderToA = {0xB0, 7, 0};
const std::vector<uint8_t> kAddEffect = {0xB0, 8, 127};
const std::vector<uint8_t> kAddEffectOnTick = {0xB0, 9, 127};
const std::vector<uint8_t> kNewList = {0xB0, 10, 127};
const std::vector<uint8_t> kNewListOnTick = {0xB0, 11, 127};
const std::vector<uint8_t> kAddEffectThenMiddleOnTick = {0xB0, 12, 127};

using kova::test::Caption;
using kova::test::Control;

CQZSlider* Crossfader() { return Control<CQZSlider>("crossfader", -1); }
bool CrossfaderAtB() { return Crossfader() && Crossfader()->GetPos() == Crossfader()->GetMax(); }
bool CrossfaderAtA() { return Crossfader() && Crossfader()->GetPos() == Crossfader()->GetMin(); }
bool CrossfaderInTheMiddle() { return Crossfader() && !CrossfaderAtA() && !CrossfaderAtB(); }

bool MenuShows() {
  GtkWidget* grab = gtk_grab_get_current();
  return grab && GTK_IS_MENU(grab);
}

void ClickOn(wxWindow* control) {
  kova::test::RealClick(control, control->GetClientSize().x / 2, control->GetClientSize().y / 2);
}

// Drops the next event the main window would take as the command `id` before any handler
// sees it, as an event lost on its way would be.
class LoseOneCommand : public wxEventFilter {
 public:
  explicit LoseOneCommand(int id) : id_(id) { wxEvtHandler::AddFilter(this); }
  ~LoseOneCommand() override { wxEvtHandler::RemoveFilter(this); }
  LoseOneCommand(const LoseOneCommand&) = delete;
  LoseOneCommand& operator=(const LoseOneCommand&) = delete;

  int FilterEvent(wxEvent& event) override {
    if (lost_ || event.GetEventType() != wxEVT_MENU || event.GetId() != id_) return Event_Skip;
    lost_ = true;
    return Event_Ignore;
  }
  bool lost() const { return lost_; }

 private:
  int id_;
  bool lost_ = false;
};

// Steps run one after another while a popup menu holds the toolkit's grab: the menu runs a
// loop of its own, which the test's code does not. Each step is tried every 50 ms until it
// answers true, for kPatienceMs at most; then Escape closes the menu (and a menu that takes no
// keys is dismissed a while later).
class WhileTheMenuShows {
 public:
  explicit WhileTheMenuShows(std::vector<std::function<bool()>> steps)
      : steps_(std::move(steps)) {
    step_.Bind(wxEVT_TIMER, [this](wxTimerEvent&) { Step(); });
    dismiss_.Bind(wxEVT_TIMER, [](wxTimerEvent&) { kova::platform::EndRunningPopupsAndDrags(); });
    step_.Start(50);
  }

  // How many steps were done, and whether all of them were done and the menu left.
  size_t done() const { return next_; }
  bool finished() const { return finished_; }

 private:
  void Step() {
    if (!MenuShows()) return;
    const auto now = std::chrono::steady_clock::now();
    if (next_ == 0 && !started_) {
      started_ = true;
      since_ = now;
    }
    while (next_ < steps_.size() && steps_[next_]()) {
      ++next_;
      since_ = now;
    }
    const bool patienceGone = now - since_ > std::chrono::milliseconds(kPatienceMs);
    if (next_ < steps_.size() && !patienceGone) return;
    step_.Stop();
    finished_ = true;
    wxUIActionSimulator().Char(WXK_ESCAPE);
    dismiss_.StartOnce(kPatienceMs);
  }

  std::vector<std::function<bool()>> steps_;
  size_t next_ = 0;
  bool started_ = false;
  bool finished_ = false;
  std::chrono::steady_clock::time_point since_;
  wxTimer step_, dismiss_;
};

// Message boxes that only tell (an OK button alone) are the toolkit's real modal boxes; every
// question is answered by the script, popup menus are the toolkit's own, and so are text
// entries once realTextEntries is set.
class RealMessageHooks : public kova::test::RealPopupHooks {
 public:
  bool GetTextFromUser(const wxString& message, const wxString& caption,
                       const wxString& defaultValue, wxWindow* parent, int x, int y, bool centre,
                       const kova::platform::UiButtonLabels& labels, wxString& entered) override {
    if (!realTextEntries) {
      return ScriptedUiHooks::GetTextFromUser(message, caption, defaultValue, parent, x, y, centre,
                                              labels, entered);
    }
    return ToolkitTextFromUser(message, caption, defaultValue, parent, x, y, centre, labels,
                               entered);
  }
  bool realTextEntries = false;
  int ShowLabelledMessageBox(const wxString& message, const wxString& caption, long style,
                             wxWindow* parent,
                             const kova::platform::UiButtonLabels& labels) override {
    if (!realBoxes || (style & (wxYES_NO | wxCANCEL))) {
      return ScriptedUiHooks::ShowLabelledMessageBox(message, caption, style, parent, labels);
    }
    ScriptedUiHooks::ShowMessageBox(message, caption, style, parent);  // recorded
    wxMessageDialog box(MainFrame, message, caption, style);
    box.ShowModal();
    return wxOK;
  }
  // Off for the close: no box stands open with no test left to close it.
  bool realBoxes = true;
};

// While a real modal box stands open, watches the deck's time label: once it has moved on
// twice (or the patience is gone) the box is closed as the user would.
class TimeUnderTheBox : public wxModalDialogHook {
 public:
  explicit TimeUnderTheBox(int deck) : deck_(deck) {
    Register();
    look_.Bind(wxEVT_TIMER, [this](wxTimerEvent&) { Look(); });
    look_.Start(50);
  }
  ~TimeUnderTheBox() override {
    look_.Stop();
    Unregister();
  }

  bool boxShown() const { return boxes_ > 0; }
  bool boxClosed() const { return boxes_ > 0 && !inModal_; }
  int changesUnderTheBox() const { return changes_; }

 protected:
  int Enter(wxDialog* dialog) override {
    open_ = dialog;
    inModal_ = true;
    ++boxes_;
    shown_ = Caption("deck_elapsed", deck_);
    since_ = std::chrono::steady_clock::now();
    return wxID_NONE;
  }
  void Exit(wxDialog* dialog) override {
    inModal_ = false;
    if (open_ == dialog) open_ = nullptr;
  }

 private:
  void Look() {
    if (!open_ || !open_->GetHandle()) return;
    const wxString now = Caption("deck_elapsed", deck_);
    if (now != shown_) {
      shown_ = now;
      ++changes_;
    }
    const bool patienceGone =
        std::chrono::steady_clock::now() - since_ > std::chrono::milliseconds(kPatienceMs);
    if (changes_ < 2 && !patienceGone) return;
    wxDialog* box = open_;
    open_ = nullptr;
    gtk_dialog_response(GTK_DIALOG(box->GetHandle()), GTK_RESPONSE_OK);
  }

  int deck_;
  wxDialog* open_ = nullptr;
  bool inModal_ = false;
  int boxes_ = 0;
  int changes_ = 0;
  wxString shown_;
  std::chrono::steady_clock::time_point since_;
  wxTimer look_;
};

// A step that answers true once deck A's time has changed twice since the step first looked.
std::function<bool()> DeckATimeMovesTwice() {
  return [noted = false, changes = 0, shown = wxString()]() mutable {
    const wxString now = Caption("deck_elapsed", 0);
    if (noted && now != shown) ++changes;
    noted = true;
    shown = now;
    return changes >= 2;
  };
}

// The modal dialog of the program's that shows now, or null.
wxDialog* ShownModalDialog() {
  for (wxWindow* window : wxTopLevelWindows) {
    auto* dialog = dynamic_cast<wxDialog*>(window);
    if (dialog && dialog->IsModal() && dialog->IsShownOnScreen()) return dialog;
  }
  return nullptr;
}

wxTextCtrl* TextFieldOf(wxDialog* dialog) {
  for (wxWindow* child : dialog->GetChildren()) {
    if (auto* text = dynamic_cast<wxTextCtrl*>(child)) return text;
  }
  return nullptr;
}

void ClickAtTheCentre(wxWindow* window) {
  const wxRect rect = window->GetScreenRect();
  wxUIActionSimulator pointer;
  pointer.MouseMove(rect.x + rect.width / 2, rect.y + rect.height / 2);
  pointer.MouseClick();
}

// How the user ends a text entry once the text is typed.
enum class Accept { ClickOk, PressReturn };

// Steps run one after another, from inside its own loop, while a text entry stands open;
// each is tried every 50 ms until it answers true, for kPatienceMs at most. Then the user
// answers it: a click into its field, the text typed over what it holds and, once the last
// letter has come, a click on OK or the Return key. An entry whose steps or typing run out of
// patience is cancelled, so that the test fails instead of waiting.
class WhileTheTextEntryShows {
 public:
  WhileTheTextEntryShows(std::vector<std::function<bool()>> steps, std::string answer,
                         Accept accept = Accept::ClickOk)
      : steps_(std::move(steps)), answer_(std::move(answer)), accept_(accept) {
    step_.Bind(wxEVT_TIMER, [this](wxTimerEvent&) { Step(); });
    step_.Start(50);
  }

  size_t done() const { return next_; }
  bool answered() const { return answered_; }
  // Answered, or cancelled once the patience was gone.
  bool finished() const { return finished_; }

 private:
  void Step() {
    wxDialog* dialog = ShownModalDialog();
    wxTextCtrl* field = dialog ? TextFieldOf(dialog) : nullptr;
    if (!field) return;
    const auto now = std::chrono::steady_clock::now();
    if (!started_) {
      started_ = true;
      since_ = now;
    }
    if (now - since_ > std::chrono::milliseconds(kPatienceMs)) {
      step_.Stop();
      finished_ = true;
      dialog->EndModal(wxID_CANCEL);
      return;
    }
    while (next_ < steps_.size() && steps_[next_]()) {
      ++next_;
      since_ = now;
    }
    if (next_ < steps_.size()) return;
    wxUIActionSimulator keys;
    if (wxWindow::FindFocus() != field) {
      // A click that came before the server showed the entry is made again; without a window
      // manager nothing brings the entry to the front for it: the test does, as one would.
      if (++clicks_ % 20 == 0) {
        dialog->Raise();
        field->SetFocus();
      }
      if (clicks_ % 10 == 1) ClickAtTheCentre(field);
      return;
    }
    if (!typing_) {
      typing_ = true;
      keys.Char('a', wxMOD_CONTROL);
      keys.Text(answer_.c_str());
      return;
    }
    if (field->GetValue() != wxString::FromUTF8(answer_.c_str())) return;
    if (accept_ == Accept::PressReturn) {
      keys.Char(WXK_RETURN);
    } else if (wxWindow* ok = dialog->FindWindow(wxID_OK)) {
      ClickAtTheCentre(ok);
    }
    answered_ = finished_ = true;
    step_.Stop();
  }

  std::vector<std::function<bool()>> steps_;
  std::string answer_;
  Accept accept_;
  size_t next_ = 0;
  bool started_ = false;
  bool typing_ = false;
  bool answered_ = false;
  bool finished_ = false;
  int clicks_ = 0;
  std::chrono::steady_clock::time_point since_;
  wxTimer step_;
};

// Counts the program's dialogs as they show, from inside whatever loop runs: the most that
// ever stood at once and how many came in all. A dialog that comes while another shows is
// cancelled at once, so that a program that stacks them fails the test instead of holding it.
class DialogsThatShow {
 public:
  DialogsThatShow() {
    look_.Bind(wxEVT_TIMER, [this](wxTimerEvent&) { Look(); });
    look_.Start(20);
  }

  size_t mostAtOnce() const { return mostAtOnce_; }
  int cameInAll() const { return came_; }

 private:
  void Look() {
    std::vector<wxDialog*> shown;
    for (wxWindow* window : wxTopLevelWindows) {
      auto* dialog = dynamic_cast<wxDialog*>(window);
      if (dialog && dialog->IsShown()) shown.push_back(dialog);
    }
    for (wxDialog* dialog : shown) {
      if (std::find(shown_.begin(), shown_.end(), dialog) == shown_.end()) ++came_;
    }
    shown_ = shown;
    mostAtOnce_ = std::max(mostAtOnce_, shown.size());
    if (shown.size() > 1 && shown.back()->IsModal()) shown.back()->EndModal(wxID_CANCEL);
  }

  std::vector<wxDialog*> shown_;
  size_t mostAtOnce_ = 0;
  int came_ = 0;
  wxTimer look_;
};

// The names of the browser's lists.
std::vector<wxString> ListNames() {
  std::vector<wxString> names;
  if (auto* browser = dynamic_cast<CQZBrowser*>(QZBaseWindow::Controls[kQZControlBrowser])) {
    for (const TBrowserList& slot : browser->lists) {
      if (slot.list) names.push_back(slot.list->name);
    }
  }
  return names;
}

class DisplayAndMidiGoOnScreen : public kova::test::StartedProgramFixtureWith<RealMessageHooks> {
 protected:
  void SetUpTheProgram() override {
    previousMidi_ = kova::platform::SetMidiSystem(&midi_);
    midi_.AddSource("Pad");
    const std::string script = env_.dataFile("Controllers/pad.js");
    fs::create_directories(fs::path(script).parent_path());
    std::ofstream(script, std::ios::binary) << kPadScript;
    kova::test::WriteFoundPlugins(env_, {{"Gain", "gain"}});
    ASSERT_TRUE(StartTheProgram());
    card_ = std::make_unique<kova::test::PacedSoundCard>();
    ASSERT_TRUE(card_->running());
    // The pad's input selected, as the settings dialog does.
    setMidiDeviceInputSelected(0, 1);
    ReInitializeMIDI();
  }
  void TearDown() override {
    if (IsSkipped()) return;
    hooks_.realBoxes = false;
    StartedProgramFixtureWith::TearDown();
    card_.reset();
    kova::platform::SetMidiSystem(previousMidi_);
    kova::test::ForgetFoundPlugins();
  }

  void Midi(const std::vector<uint8_t>& bytes) { ASSERT_TRUE(midi_.Deliver(0, bytes)); }
  // Steps taken while the plug-in menu is open: MIDI moves the crossfader to B, then the pad's
  // effect-add and the crossfader back to A (once it is back, the press was handled);
  // menusWhileOpen takes how many menus had opened by then.
  std::vector<std::function<bool()>> MidiUnderTheMenu(size_t& menusWhileOpen) {
    return {
        [this] {
          Midi(kCrossfaderToB);
          return true;
        },
        CrossfaderAtB,
        [this] {
          Midi(kAddEffect);
          Midi(kCrossfaderToA);
          return true;
        },
        [this, &menusWhileOpen] {
          if (!CrossfaderAtA()) return false;
          menusWhileOpen = hooks_.PopupMenuCalls().size();
          return true;
        },
    };
  }

  // Deck A plays a tone dropped on its drop zone and started with its play button; its time
  // moves on the screen.
  void PlayDeckA() {
    const std::string path = dir_.file("tone.wav");
    ASSERT_TRUE(kova::test::WriteWav(path, kova::test::MakeSine(440.0, 90.0, 0.3)));
    ASSERT_TRUE(kova::test::DropFilesOnDeck(0, {path}));
    ASSERT_TRUE(kova::test::PumpUntil(
        [] { return Caption("deck_songname", 0).Contains("tone"); }, kPatienceMs));
    auto* play = Control<QZCustomControl>("deck_play_pause", 0);
    ASSERT_NE(play, nullptr);
    ClickOn(play);
    ASSERT_TRUE(kova::test::PumpUntil([] { return decks[0]->playing.load() != 0; }, kPatienceMs));
    ASSERT_TRUE(TimeMovesOn(0)) << "the playing deck's time";
  }

  // The deck's elapsed time as the screen's label shows it moves on from what it shows now.
  static bool TimeMovesOn(int deck) {
    const wxString shown = Caption("deck_elapsed", deck);
    return kova::test::PumpUntil([&] { return Caption("deck_elapsed", deck) != shown; },
                                 kPatienceMs);
  }

  // Waits until the menu opened by `open` has been worked through by `steps` and has gone.
  void WithTheMenuOpen(const std::function<void()>& open, WhileTheMenuShows& steps) {
    open();
    ASSERT_TRUE(kova::test::PumpUntil([&] { return steps.finished() && !MenuShows(); },
                                      3 * kPatienceMs));
  }

  kova::platform::FakeMidiSystem midi_;
  kova::platform::MidiSystem* previousMidi_ = nullptr;
  kova::test::TempDir dir_;
  std::unique_ptr<kova::test::PacedSoundCard> card_;
};

TEST_F(DisplayAndMidiGoOnScreen, TheDisplayGoesOnAfterATickIsLost) {
  PlayDeckA();
  {
    LoseOneCommand lose(kQZCommandDisplayTick);
    ASSERT_TRUE(kova::test::PumpUntil([&] { return lose.lost(); }, kPatienceMs));
    EXPECT_TRUE(TimeMovesOn(0)) << "after the lost tick the time stands at "
                                << Caption("deck_elapsed", 0);
  }
  EXPECT_TRUE(TimeMovesOn(0));
}

TEST_F(DisplayAndMidiGoOnScreen, MidiGoesOnAfterABatchIsLost) {
  Midi(kCrossfaderToA);
  ASSERT_TRUE(kova::test::PumpUntil(CrossfaderAtA, kPatienceMs)) << "MIDI moves the crossfader";
  {
    LoseOneCommand lose(kQZCommandMidi);
    Midi(kCrossfaderToB);
    ASSERT_TRUE(kova::test::PumpUntil([&] { return lose.lost(); }, kPatienceMs));
    EXPECT_TRUE(kova::test::PumpUntil(CrossfaderAtB, kPatienceMs))
        << "the message of the lost batch is handled all the same";
  }
  Midi(kCrossfaderToA);
  EXPECT_TRUE(kova::test::PumpUntil(CrossfaderAtA, kPatienceMs)) << "and the next one";
}

TEST_F(DisplayAndMidiGoOnScreen, MidiGoesOnUnderThePluginMenuAndItsAddEffectOpensNoSecondMenu) {
  auto* add = Control<QZCustomControl>("fx_add", 0);
  ASSERT_NE(add, nullptr);
  Midi(kCrossfaderToA);
  ASSERT_TRUE(kova::test::PumpUntil(CrossfaderAtA, kPatienceMs));

  size_t menusWhileOpen = 0;
  WhileTheMenuShows steps(MidiUnderTheMenu(menusWhileOpen));
  WithTheMenuOpen([&] { ClickOn(add); }, steps);
  EXPECT_EQ(steps.done(), 4u) << "MIDI stood still while the menu was open";
  EXPECT_EQ(menusWhileOpen, 1u) << "the pad's effect-add opened a menu over the open one";

  // Whatever MIDI came meanwhile has been handled once the crossfader follows a later message.
  Midi(kCrossfaderToB);
  EXPECT_TRUE(kova::test::PumpUntil(CrossfaderAtB, kPatienceMs));
  EXPECT_EQ(hooks_.PopupMenuCalls().size(), 1u) << "no menu after the first one either";
  EXPECT_TRUE(kova::test::DeckAChain().empty()) << "nothing was chosen";
}

TEST_F(DisplayAndMidiGoOnScreen, MidiGoesOnUnderThePluginMenuItOpenedItself) {
  Midi(kCrossfaderToA);
  ASSERT_TRUE(kova::test::PumpUntil(CrossfaderAtA, kPatienceMs));

  // The user takes longer to choose than a controller script may run (2 s): the script that
  // pressed effect-add must not still be running while the menu is open.
  std::optional<std::chrono::steady_clock::time_point> shown;
  size_t menusWhileOpen = 0;
  std::vector<std::function<bool()>> stepList = MidiUnderTheMenu(menusWhileOpen);
  stepList.insert(stepList.begin(), [&] {
    const auto now = std::chrono::steady_clock::now();
    if (!shown) shown = now;
    return now - *shown > std::chrono::seconds(3);
  });
  WhileTheMenuShows steps(std::move(stepList));
  WithTheMenuOpen([&] { Midi(kAddEffect); }, steps);
  EXPECT_EQ(steps.done(), 5u) << "MIDI stood still while the menu it opened was open";
  EXPECT_EQ(menusWhileOpen, 1u);
  Midi(kCrossfaderToB);
  EXPECT_TRUE(kova::test::PumpUntil(CrossfaderAtB, kPatienceMs)) << "the pad's script was stopped";
  EXPECT_EQ(hooks_.PopupMenuCalls().size(), 1u) << "no menu after the first one either";
}

TEST_F(DisplayAndMidiGoOnScreen, TheDisplayGoesOnUnderThePluginMenuAControllersTickOpened) {
  PlayDeckA();
  WhileTheMenuShows steps({DeckATimeMovesTwice()});
  WithTheMenuOpen([&] { Midi(kAddEffectOnTick); }, steps);
  EXPECT_EQ(steps.done(), 1u) << "the deck's time stood still under the menu";
  EXPECT_EQ(hooks_.PopupMenuCalls().size(), 1u);
  EXPECT_TRUE(TimeMovesOn(0)) << "after the menu";
}

TEST_F(DisplayAndMidiGoOnScreen, TheDisplayGoesOnUnderTheMessageOfARecordingTheDiskRefuses) {
  PlayDeckA();
  auto* rec = Control<CQZButton>("recording", -1);
  ASSERT_NE(rec, nullptr);
  // A disk with no room left: every write of the recording fails.
  const std::string path = dir_.file("full.aif");
  ASSERT_EQ(symlink("/dev/full", path.c_str()), 0);
  hooks_.QueueFileChoice(true, {wxString::FromUTF8(path.c_str())});

  TimeUnderTheBox watch(0);
  ClickOn(rec);
  ASSERT_TRUE(kova::test::PumpUntil([&] { return watch.boxShown(); }, 3 * kPatienceMs))
      << "no message came";
  ASSERT_TRUE(kova::test::PumpUntil([&] { return watch.boxClosed(); }, 2 * kPatienceMs));
  EXPECT_GE(watch.changesUnderTheBox(), 2) << "the deck's time stood still under the message";
  ASSERT_FALSE(hooks_.MessageBoxCalls().empty());
  EXPECT_EQ(hooks_.MessageBoxCalls().back().message,
            GetTextByName("txt_not_enough_disk_space_rec"));
  ASSERT_NE(audioOutput, nullptr);
  EXPECT_EQ(audioOutput->GetRecorder()->IsRecording(), 0) << "the recording was stopped";
  EXPECT_EQ(rec->GetSwitched(), 0);
  EXPECT_TRUE(TimeMovesOn(0)) << "after the message";
}

// Where the pad's script asks for the new list's name, and the name the user gives.
struct Asking {
  const char* from;
  std::vector<uint8_t> midi;
  const char* name;
};

void PrintTo(const Asking& asking, std::ostream* out) { *out << asking.from; }

class TextEntryAScriptAsksForScreen : public DisplayAndMidiGoOnScreen,
                                public testing::WithParamInterface<Asking> {};

TEST_P(TextEntryAScriptAsksForScreen, DisplayAndMidiGoOnUnderItAndTheScriptGetsTheText) {
  PlayDeckA();
  Midi(kCrossfaderToA);
  ASSERT_TRUE(kova::test::PumpUntil(CrossfaderAtA, kPatienceMs));
  hooks_.realTextEntries = true;

  // While the entry shows, the deck's time moves on twice; the user takes longer than a
  // controller script may run (2 s); then a MIDI message moves the crossfader to B.
  std::optional<std::chrono::steady_clock::time_point> movedOn;
  WhileTheTextEntryShows steps(
      {
          DeckATimeMovesTwice(),
          [&] {
            const auto now = std::chrono::steady_clock::now();
            if (!movedOn) movedOn = now;
            return now - *movedOn > std::chrono::seconds(3);
          },
          [this] {
            Midi(kCrossfaderToB);
            return true;
          },
          CrossfaderAtB,
      },
      GetParam().name);
  Midi(GetParam().midi);
  ASSERT_TRUE(kova::test::PumpUntil(
      [&] { return steps.finished() && ShownModalDialog() == nullptr; }, 6 * kPatienceMs));
  EXPECT_EQ(steps.done(), 4u) << "the display or MIDI stood still under the entry";
  ASSERT_TRUE(steps.answered());
  // The script's call has returned with the name taken: it goes on with its next command.
  EXPECT_TRUE(kova::test::PumpUntil(CrossfaderInTheMiddle, kPatienceMs));
  const std::vector<wxString> names = ListNames();
  EXPECT_NE(std::find(names.begin(), names.end(), wxString::FromUTF8(GetParam().name)),
            names.end());
  // The pad's script runs on.
  Midi(kCrossfaderToA);
  EXPECT_TRUE(kova::test::PumpUntil(CrossfaderAtA, kPatienceMs)) << "the pad's script stopped";
  EXPECT_TRUE(TimeMovesOn(0)) << "after the entry";
}

TEST_P(TextEntryAScriptAsksForScreen,
       AskedAgainWhileItShowsItStaysTheOneQuestionAndTheScriptGetsTheTextOnce) {
  PlayDeckA();
  Midi(kCrossfaderToA);
  ASSERT_TRUE(kova::test::PumpUntil(CrossfaderAtA, kPatienceMs));
  hooks_.realTextEntries = true;
  const std::vector<wxString> namesBefore = ListNames();

  // While the entry shows, the same MIDI message asks again and then the pad's tick does: each
  // time the script's call returns at once (the script goes on to put the crossfader in the
  // middle) and the entry that shows is the first one.
  wxDialog* first = nullptr;
  const auto toB = [this] {
    Midi(kCrossfaderToB);
    return true;
  };
  const auto askAgain = [this](const std::vector<uint8_t>& midi) {
    return [this, midi] {
      Midi(midi);
      return true;
    };
  };
  DialogsThatShow dialogs;
  const auto isTheFirst = [&] { return ShownModalDialog() == first; };
  WhileTheTextEntryShows steps({[&] {
                                  first = ShownModalDialog();
                                  return true;
                                },
                                DeckATimeMovesTwice(), toB, CrossfaderAtB,
                                askAgain(kNewList), CrossfaderInTheMiddle, isTheFirst,
                                toB, CrossfaderAtB,
                                askAgain(kNewListOnTick), CrossfaderInTheMiddle, isTheFirst,
                                toB, CrossfaderAtB},
                               GetParam().name, Accept::PressReturn);
  Midi(GetParam().midi);
  ASSERT_TRUE(kova::test::PumpUntil(
      [&] { return steps.finished() && ShownModalDialog() == nullptr; }, 6 * kPatienceMs));
  EXPECT_EQ(steps.done(), 14u) << "the display or MIDI stood still under the entry, or the "
                                  "script's second question did not return";
  EXPECT_EQ(dialogs.mostAtOnce(), 1u) << "a question stood over the open one";
  EXPECT_EQ(dialogs.cameInAll(), 1) << "another question came after the first";
  ASSERT_TRUE(steps.answered());

  // The first call has returned with the name taken, once: one new list, of that name.
  EXPECT_TRUE(kova::test::PumpUntil(CrossfaderInTheMiddle, kPatienceMs));
  std::vector<wxString> added = ListNames();
  for (const wxString& name : namesBefore) {
    const auto kept = std::find(added.begin(), added.end(), name);
    if (kept != added.end()) added.erase(kept);
  }
  EXPECT_EQ(added, std::vector<wxString>{wxString::FromUTF8(GetParam().name)});
  // The pad's script and the display run on.
  Midi(kCrossfaderToA);
  EXPECT_TRUE(kova::test::PumpUntil(CrossfaderAtA, kPatienceMs)) << "the pad's script stopped";
  EXPECT_TRUE(TimeMovesOn(0)) << "after the entry";
  EXPECT_EQ(dialogs.cameInAll(), 1) << "a question asked under the first one came after it";
}

TEST_P(TextEntryAScriptAsksForScreen, AnEffectAddPressedUnderItOpensNoMenuAndHoldsNothing) {
  PlayDeckA();
  Midi(kCrossfaderToA);
  ASSERT_TRUE(kova::test::PumpUntil(CrossfaderAtA, kPatienceMs));
  hooks_.realTextEntries = true;

  // While the entry shows, the pad presses deck A's effect-add from a MIDI message (the
  // crossfader's message after it is handled) and then from its tick (which moves the
  // crossfader to the middle after the press); MIDI and the display go on after each press,
  // and no menu opens.
  bool menuShown = false;
  const auto midi = [this](std::vector<std::vector<uint8_t>> messages) {
    return [this, messages] {
      for (const auto& message : messages) Midi(message);
      return true;
    };
  };
  const auto noMenu = [&] {
    menuShown = menuShown || MenuShows();
    return true;
  };
  DialogsThatShow dialogs;
  WhileTheTextEntryShows steps({midi({kAddEffect, kCrossfaderToB}), CrossfaderAtB,
                                DeckATimeMovesTwice(), noMenu,
                                midi({kAddEffectThenMiddleOnTick}), CrossfaderInTheMiddle,
                                DeckATimeMovesTwice(), noMenu,
                                midi({kCrossfaderToA}), CrossfaderAtA},
                               GetParam().name, Accept::PressReturn);
  Midi(GetParam().midi);
  ASSERT_TRUE(kova::test::PumpUntil(
      [&] { return steps.finished() && ShownModalDialog() == nullptr; }, 6 * kPatienceMs));
  EXPECT_EQ(steps.done(), 10u) << "the display or MIDI stood still after a press";
  ASSERT_TRUE(steps.answered());
  EXPECT_FALSE(menuShown);
  EXPECT_TRUE(kova::test::PumpUntil(CrossfaderInTheMiddle, kPatienceMs))
      << "the script's question did not return";
  EXPECT_TRUE(TimeMovesOn(0)) << "after the entry";
  EXPECT_TRUE(hooks_.PopupMenuCalls().empty()) << "a press made under the entry opened a menu";
  EXPECT_EQ(dialogs.mostAtOnce(), 1u);

  // Once the question is answered, the pad's effect-add opens the menu again.
  WhileTheMenuShows menuSteps({});
  WithTheMenuOpen([&] { Midi(kAddEffect); }, menuSteps);
  EXPECT_EQ(hooks_.PopupMenuCalls().size(), 1u);
}

INSTANTIATE_TEST_SUITE_P(AskedFrom, TextEntryAScriptAsksForScreen,
                         testing::Values(Asking{"AMidiMessage", kNewList, "Friday set"},
                                         Asking{"ThePadsTick", kNewListOnTick, "Saturday set"}),
                         [](const testing::TestParamInfo<Asking>& info) {
                           return std::string(info.param.from);
                         });

}  // namespace

