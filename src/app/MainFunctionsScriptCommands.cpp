// The command table behind the scripts' "call": most commands emulate MIDI input on the
// skinned control of one action, so the control redraws and its handler runs as for a
// click; a few drive the players, the page groups or the list views directly.
//
// Threads: main thread (the scripts run there).
#include <cstring>

#include "app/MainFunctions.h"
#include "app/QZHandlers.h"
#include "common/QZActions.h"
#include "common/QZCommonUtils.h"
#include "controllers/Controllers.h"
#include "dsp/QZSamplerPlayer.h"
#include "dsp/QZSoundCore.h"
#include "gui/QZAppServices.h"
#include "gui/QZButton.h"
#include "gui/QZCustomControl.h"
#include "gui/QZGuiCore.h"
#include "gui/QZListBrowserNavigation.h"
#include "gui/QZSamplerGui.h"
#include "gui/QZSlider.h"

// Looks a script command up by name, fills in the arguments the script left out and calls the
// row's handler with a value, a tag and a deck. The rows and most handler bodies come from one
// list, QZCallDjTable.inc, which is included twice with different macros: first it yields
// functions, then table rows. Handlers reach the controls through utilFunc_MoveSlider and
// utilFunc_PressButton, or act on a player, group or view themselves. The cursor, select and load
// commands share currentLBMode, where 1 means the browser and anything else the playlist.
int currentLBMode = 0;

namespace {

constexpr int kNoteOff = 0x80;
constexpr int kNoteOn = 0x90;
constexpr int kControllerChange = 0xB0;
constexpr int kActionTalkOver = 69;
constexpr int kActionOnAir = 70;
// Stands in the EmulateAction argument where the skin's jog slider passes its controller kind.
constexpr int kScriptSource = -1;
// The previous-value argument that marks a relative jog movement.
constexpr int kRelativeJog = -100;

bool MainWindowExists() {
  return GetAppServices().getApplicationMainWindow() != nullptr;
}

// The control must not be null: both callers test it first.
void EmulateFromScript(QZCustomControl* control, int status, int value, int deck) {
  control->EmulateAction(kQZInputMidi, status, kScriptSource, 0, 0, -1, -1, -1, -1, value, L' ',
                         deck);
}

int ActionNamed(const char* name) { return GetActionIndex(name); }

// Null for a deck other than 0 and 1, and also when the deck has no player, so each caller tests
// the result.
CSoundSource* DeckPlayer(int deck) {
  return deck == 0 || deck == 1 ? decks[deck] : nullptr;
}

// Both views must be in the window for the list and browser commands.
bool ListAndBrowserShown() { return MainPlaylistView() != nullptr && MainBrowserView() != nullptr; }

// With either view missing the mode stays as it was, so it changes only together with the borders
// that show it.
void SelectListOrBrowser(int browserMode) {
  if (!ListAndBrowserShown()) return;
  currentLBMode = browserMode;
  SetListBrowserBorders(browserMode);
}

QZCustomGroup* NamedGroup(int group) {
  return group >= 0 && group < kQZMaxGroups ? QZBaseWindow::extraGroups[group] : nullptr;
}

// A missing control and one that is not a CQZButton both end in a null cast, and the command then
// does nothing.
void SetSwitchWithHandlers(int action, int value) {
  if (auto* button = dynamic_cast<CQZButton*>(GetActionControl(action, -1))) {
    button->SetSwitched(value, 1);
  }
}

// ---- Commands with their own function

void callDj_lbMoveCursor(int value, int, int) {
  if (!ListAndBrowserShown()) return;
  if (currentLBMode == 1) {
    // The browser gets only a direction: -3 gives 0, while 0 and 3 both give 1. The playlist gets
    // the value unchanged.
    MoveBrowserCursor(value < 0 ? 0 : 1);
  } else {
    MovePlaylistCursor(value);
  }
  SetListBrowserBorders(currentLBMode);
}
void callDj_lbBrowserSelect(int, int, int) { SelectListOrBrowser(1); }
void callDj_lbListSelect(int, int, int) { SelectListOrBrowser(0); }
void callDj_lbToggleSelect(int, int, int) { SelectListOrBrowser(currentLBMode == 1 ? 0 : 1); }
void callDj_setMicTalkOver(int value, int, int) { SetSwitchWithHandlers(kActionTalkOver, value); }
void callDj_setMicOnAir(int value, int, int) { SetSwitchWithHandlers(kActionOnAir, value); }
void callDj_showPanel(int value, int tag, int) {
  // Here value names the group and tag the panel inside it.
  if (QZCustomGroup* group = NamedGroup(value)) group->SetCurrentPanel(tag);
}
void callDj_showPrevPanel(int value, int, int) {
  if (QZCustomGroup* group = NamedGroup(value)) group->SetNextPanel(0);
}
void callDj_showNextPanel(int value, int, int) {
  if (QZCustomGroup* group = NamedGroup(value)) group->SetNextPanel(1);
}
void callDj_samplerPlay(int value, int, int) {
  // Scripts count the slots from 1, the arrays from 0.
  if (value < 1 || value > kSamplerSlots) return;
  CSamplerPlayer* slot = Sampler[value - 1];
  // An empty slot has nothing to play.
  if (slot == nullptr || !slot->IsLoaded()) return;
  // The new state is worked out once, before the strip or the slot changes, so the button and the
  // player get the same one.
  const int playing = slot->GetPlaying() ? 0 : 1;
  // Slots above kMaxStrips have no entry in CSamplerGui::Samplers; they still play, without a
  // button to update.
  if (value <= CSamplerGui::kMaxStrips) {
    if (CSamplerGui* strip = CSamplerGui::Samplers[value - 1]) strip->SetPlayingButtonState(playing);
  }
  slot->SetPlaying(playing);
}
void callDj_sleep(int value, int, int) { kova::controllers::ScriptSleep(value); }

// Differs from callDj_moveDeckJogWheel only in the fourth argument, 1 here and 0 there. The tag
// goes where FDeck_MIDI_Scratch passes its sensitivity.
void callDj_scratchDeckJW(int value, int tag, int deck) {
  if (CSoundSource* d = DeckPlayer(deck)) d->ScratchJogWheelMove(value, kRelativeJog, -1, 1, tag);
}
void callDj_moveDeckJogWheel(int value, int tag, int deck) {
  if (CSoundSource* d = DeckPlayer(deck)) d->ScratchJogWheelMove(value, kRelativeJog, -1, 0, tag);
}
void callDj_holdDeckJogWheel(int value, int, int deck) {
  if (CSoundSource* d = DeckPlayer(deck)) d->ScratchJogWheelHold(value);
}
void callDj_moveDeckPitch(int value, int, int deck) {
  static const int action = ActionNamed("deck_pitch");
  if (auto* pitch = dynamic_cast<CQZSlider*>(GetActionControl(action, deck))) {
    // A step is 5 slider units against the sign of value: from 100, a value of 2 gives 90. Where
    // 400 units stand for 4%, as in updatePitchRangeFromSettings, that is 0.05% a step.
    pitch->SetPos(pitch->GetPos() - 5 * value, 0);
  }
}
void callDj_deckLBLoad(int, int, int deck) {
  if (MainBrowserView() == nullptr) return;
  // In browser mode this opens the node at the cursor and leaves the deck alone.
  if (currentLBMode == 1) {
    ExpandBrowserNodeAtCursor();
  } else {
    FDeck_LoadFromCursor(-1, -1, deck);
  }
}
void callDj_deckLoopNormal64ths(int value, int, int deck) {
  CSoundSource* d = DeckPlayer(deck);
  if (d == nullptr) return;
  // A length below 1 ends the loop. This command passes 0 to ExitLoop, the instant one passes 1.
  if (value < 1) {
    d->ExitLoop(0);
  } else {
    d->DoLoopFixed(value);
  }
}
void callDj_deckLoopInstant64ths(int value, int, int deck) {
  CSoundSource* d = DeckPlayer(deck);
  if (d == nullptr) return;
  if (value < 1) {
    d->ExitLoop(1);
  } else {
    d->DoInstantLoopFixed(value);
  }
}

// ---- Rows that emulate input on the control of an action

#define DJ_GLOBAL_SLIDER(n, a) \
  void callDj_##n(int value, int, int) { \
    static const int action = ActionNamed(a); \
    utilFunc_MoveSlider(action, -1, value); \
  }
// The static keeps the action's index from the first call on, so each generated function looks its
// name up once. Deck -1 asks for a global control.
#define DJ_GLOBAL_BUTTON(n, a) \
  void callDj_##n(int value, int, int) { \
    static const int action = ActionNamed(a); \
    utilFunc_PressButton(action, -1, value); \
  }
#define DJ_DECK_SLIDER(n, a) \
  void callDj_##n(int value, int, int deck) { \
    static const int action = ActionNamed(a); \
    utilFunc_MoveSlider(action, deck, value); \
  }
#define DJ_DECK_BUTTON(n, a) \
  void callDj_##n(int value, int, int deck) { \
    static const int action = ActionNamed(a); \
    utilFunc_PressButton(action, deck, value); \
  }
#define DJ_DECK_BPM(n, a) DJ_DECK_BUTTON(n, a)
// OWN rows generate no body here, because their functions are written out above. Without such a
// function the second expansion does not compile.
#define DJ_GLOBAL_OWN(n)
#define DJ_DECK_OWN(n, minParams, defaultValue)
#include "app/QZCallDjTable.inc"
#undef DJ_GLOBAL_SLIDER
#undef DJ_GLOBAL_BUTTON
#undef DJ_DECK_SLIDER
#undef DJ_DECK_BUTTON
#undef DJ_DECK_BPM
#undef DJ_GLOBAL_OWN
#undef DJ_DECK_OWN

// Global rows: one parameter, code 1. Deck rows: code 3, sliders two parameters.
#define DJ_GLOBAL_SLIDER(n, a) {#n, callDj_##n, 1, 1, 1, -1},
// The row's name becomes the script's name as text and, after callDj_, the function: a row named
// showPanel runs callDj_showPanel.
#define DJ_GLOBAL_BUTTON(n, a) {#n, callDj_##n, 1, 1, 1, -1},
#define DJ_GLOBAL_OWN(n) {#n, callDj_##n, 1, 1, 1, -1},
#define DJ_DECK_SLIDER(n, a) {#n, callDj_##n, 0, 3, 2, -1},
// One parameter, the deck, is enough: the value then defaults to -1, which utilFunc_PressButton
// turns into a full click. A slider has no such default, so its row demands two.
#define DJ_DECK_BUTTON(n, a) {#n, callDj_##n, 0, 3, 1, -1},
#define DJ_DECK_BPM(n, a) {#n, callDj_##n, 0, 3, 1, -1},
#define DJ_DECK_OWN(n, minParams, defaultValue) {#n, callDj_##n, 0, 3, minParams, defaultValue},
const TCallDjFunction callDjFunctions[] = {
#include "app/QZCallDjTable.inc"
};
#undef DJ_GLOBAL_SLIDER
#undef DJ_GLOBAL_BUTTON
#undef DJ_DECK_SLIDER
#undef DJ_DECK_BUTTON
#undef DJ_DECK_BPM
#undef DJ_GLOBAL_OWN
#undef DJ_DECK_OWN

constexpr int kCallDjFunctionsTotal = sizeof callDjFunctions / sizeof callDjFunctions[0];
// Adding or removing a row means changing this number too.
static_assert(kCallDjFunctionsTotal == 214, "the command table has 214 rows");

}  // namespace

const TCallDjFunction* getCallDjFunctions() { return callDjFunctions; }
int getCallDjFunctionsTotal() { return kCallDjFunctionsTotal; }

void utilFunc_MoveSlider(int action, int deck, int value) {
  if (!MainWindowExists()) return;
  if (QZCustomControl* control = GetActionControl(action, deck)) {
    EmulateFromScript(control, kControllerChange, value, deck);
  }
}

void utilFunc_PressButton(int action, int deck, int value) {
  if (!MainWindowExists()) return;
  QZCustomControl* control = GetActionControl(action, deck);
  if (control == nullptr) return;
  // A value other than -1 is sent as a single Note On with no release after it; -1 means press and
  // release.
  if (value != -1) {
    EmulateFromScript(control, kNoteOn, value, deck);
    return;
  }
  EmulateFromScript(control, kNoteOn, 127, deck);
  // The press may have run anything (a skin reload): find the control again.
  if ((control = GetActionControl(action, deck)) != nullptr) {
    EmulateFromScript(control, kNoteOff, 0, deck);
  }
}

// Both branches read args[0] without a further test, so a row's minParams must be at least 1.
void CallDjCommand(const char* name, int argCount, const int* args) {
  if (name == nullptr || argCount < 0) return;
  char buffer[128];
  // Names are cut to fit the buffer, and the cut copy serves for the comparison and the message.
  CopyUtf8Bounded(buffer, sizeof buffer, name);
  const TCallDjFunction* row = nullptr;
  bool named = false;
  for (const TCallDjFunction& r : callDjFunctions) {
    if (std::strcmp(r.name, buffer) != 0) continue;
    named = true;
    // Rows may share a name. The first one in table order whose minimum is met wins, so a row that
    // needs more parameters has to stand before one that needs fewer.
    if (r.minParams <= argCount) {
      row = &r;
      break;
    }
  }
  if (row == nullptr) {
    printdebugstring("js function '%s' (%d params) unknown or bad params\n", buffer,
                     named ? argCount : 0);
    return;
  }
  if (row->global) {
    const int value = args[0];
    // A global command takes value and tag; its deck is -1.
    const int tag = argCount >= 2 ? args[1] : row->defaultValue;
    row->handler(value, tag, -1);
    return;
  }
  const int deckArgument = args[0];
  // For a deck command the deck comes first: arguments 1, 5, 2 mean deck 1, value 5, tag 2. An
  // absent value or tag takes the row's default.
  const int value = argCount >= 2 ? args[1] : row->defaultValue;
  const int tag = argCount >= 3 ? args[2] : row->defaultValue;
  // A deck number other than 0 or 1 falls back to deck 0.
  row->handler(value, tag, deckArgument == 0 || deckArgument == 1 ? deckArgument : 0);
}
