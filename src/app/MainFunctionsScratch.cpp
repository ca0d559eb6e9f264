// The handlers that move a deck's play position by hand: mouse and wheel scratching, the
// controller jog and the skin's jog slider, the jog's scratch mode, the bend buttons, both
// kinds of search buttons, and the scratch timer's body. The player owns the scratch, bend
// and search state; these only translate control events.
//
// Threads: scratch_thread_function runs on the scratch timer thread (the player guards its
// own scratch state); everything else, including the fast-search step the display tick
// runs, is main thread.
#include <wx/gdicmn.h>
#include <wx/utils.h>

#include <algorithm>
#include <cstdlib>

#include "app/DeckControls.h"
#include "app/MainFunctions.h"
#include "app/QZHandlers.h"
#include "dsp/QZEngineFormat.h"
#include "dsp/QZSoundCore.h"
#include "gui/QZCustomControl.h"
#include "gui/QZSoundDisplay.h"
#include "gui/QZSpecialControls.h"

int lastSkinJogWheelPos[2] = {0, 0};
int searchLeftDeck[2] = {-1, -1};
int searchRightDeck[2] = {-1, -1};

namespace {

using kova::app::DeckPlayerOf;

constexpr int kMidiControllerChange = 0xB0;
// The controller kind of a skin jog slider's movement (64 + d, a relative amount).
constexpr int kRelativeAroundMiddle = 2;
constexpr int kJogCentre = 64;
// The slider is a circle of 100 steps: a larger jump than half of it went the short way
// round.
constexpr int kJogCircle = 100;
constexpr int kJogSensitivity = 88;
constexpr int kScratchTimeoutTicks = 7;

wxPoint ToolkitMousePosition() { return wxGetMousePosition(); }
wxPoint (*theMousePositionSource)() = ToolkitMousePosition;

// The screen coordinate a scratch follows: vertical displays follow y.
int ScratchCoordinate(int vertical) {
  const wxPoint mouse = GetMouseScreenPosition();
  return vertical == 1 ? mouse.y : mouse.x;
}

// The jog's controller number on the waveform display.
int JogControllerNumber(int deck) { return deck == 0 ? 19 : 18; }

bool IsScratchingByHand(CSoundSource* d) { return d->scratching.load() != 0; }

}  // namespace

void SetMouseScreenPositionSource(wxPoint (*source)()) {
  theMousePositionSource = source ? source : ToolkitMousePosition;
}
wxPoint GetMouseScreenPosition() { return theMousePositionSource(); }

// ---- Scratching

void FDeck_Scratch_Begin(int value, int, int deck) {
  if (CSoundSource* d = DeckPlayerOf(deck)) d->ScratchMouseBegin(ScratchCoordinate(value), 0);
}
void FDeck_Scratch_Move(int value, int, int deck) {
  if (CSoundSource* d = DeckPlayerOf(deck)) d->ScratchMouseMove(ScratchCoordinate(value));
}
void FDeck_Scratch_End(int, int, int deck) {
  if (CSoundSource* d = DeckPlayerOf(deck)) d->ScratchMouseEnd();
}
void FDeck_Scratch_Begin_Wheel(int, int, int deck) {
  if (CSoundSource* d = DeckPlayerOf(deck)) d->ScratchMouseBegin(-1, 1);
}
void FDeck_Scratch_Move_Wheel(int value, int, int deck) {
  if (CSoundSource* d = DeckPlayerOf(deck)) d->ScratchMouseMove(value);
}
void FDeck_Scratch_End_Wheel(int, int, int deck) {
  if (CSoundSource* d = DeckPlayerOf(deck)) d->ScratchMouseEnd();
}

void FDeck_MIDI_Scratch(int value, int kind, int, int previous, int, int deck) {
  if (CSoundSource* d = DeckPlayerOf(deck)) {
    d->ScratchJogWheelMove(value, previous, kind, 0, kJogSensitivity);
  }
}

void FSkinJogWheelMove1(int value, int, int deck) {
  auto* display = kova::app::NamedControlAs<CQZSoundDisplay>("sd_deck", deck);
  if (!display) return;
  int d = value - lastSkinJogWheelPos[deck];
  if (std::abs(d) > kJogCircle / 2) d += d < 0 ? kJogCircle : -kJogCircle;
  lastSkinJogWheelPos[deck] = value;
  if (d == 0) return;
  display->EmulateAction(kQZInputMidi, kMidiControllerChange, kRelativeAroundMiddle, 0, 0, -1, 0,
                         0, JogControllerNumber(deck), kJogCentre + d, L' ', deck);
}

void FDeck_JogWheel_Scratch_Mode(int, int, int deck) {
  CSoundSource* d = DeckPlayerOf(deck);
  if (!d || !d->playing.load() || IsScratchingByHand(d)) return;
  d->jogScratchMode.store(d->jogScratchMode.load() ? 0 : 1);
}

void FDeck_TuneScratch(int, int, int) {}
void FDeck_PitchButton(int, int, int) {}

// ---- Bends

void FDeck_BendDown_Click(int deck) {
  CSoundSource* d = DeckPlayerOf(deck);
  if (d && !slow_reset_pitch[deck]) d->BendDown_Click();
}
void FDeck_BendUp_Click(int deck) {
  CSoundSource* d = DeckPlayerOf(deck);
  if (d && !slow_reset_pitch[deck]) d->BendUp_Click();
}
void FDeck_BendDown_UnClick(int deck) {
  if (CSoundSource* d = DeckPlayerOf(deck)) d->BendDown_UnClick();
}
void FDeck_BendUp_UnClick(int deck) {
  if (CSoundSource* d = DeckPlayerOf(deck)) d->BendUp_UnClick();
}
void FDeck_BendDown_Click(int, int, int deck) { FDeck_BendDown_Click(deck); }
void FDeck_BendUp_Click(int, int, int deck) { FDeck_BendUp_Click(deck); }
void FDeck_BendDown_UnClick(int, int, int deck) { FDeck_BendDown_UnClick(deck); }
void FDeck_BendUp_UnClick(int, int, int deck) { FDeck_BendUp_UnClick(deck); }

// ---- The player's own search

void FDeck_SearchLeft_Click(int, int, int deck) {
  if (CSoundSource* d = DeckPlayerOf(deck)) d->SearchLeft_Click();
}
void FDeck_SearchLeft_UnClick(int, int, int deck) {
  if (CSoundSource* d = DeckPlayerOf(deck)) d->SearchLeft_UnClick();
}
void FDeck_SearchRight_Click(int, int, int deck) {
  if (CSoundSource* d = DeckPlayerOf(deck)) d->SearchRight_Click();
}
void FDeck_SearchRight_UnClick(int, int, int deck) {
  if (CSoundSource* d = DeckPlayerOf(deck)) d->SearchRight_UnClick();
}

// ---- Fast search: one direction at a time, stepped by the display tick

void FDeck_RevClick(int, int, int deck) {
  if (deck < 0 || deck > 1) return;
  searchLeftDeck[deck] = 0;
  searchRightDeck[deck] = -1;
}
void FDeck_RevUnClick(int, int, int deck) {
  if (deck >= 0 && deck <= 1) searchLeftDeck[deck] = -1;
}
void FDeck_FwdClick(int, int, int deck) {
  if (deck < 0 || deck > 1) return;
  searchLeftDeck[deck] = -1;
  searchRightDeck[deck] = 0;
}
void FDeck_FwdUnClick(int, int, int deck) {
  if (deck >= 0 && deck <= 1) searchRightDeck[deck] = -1;
}

namespace {

// One jump of a held fast search with step count count (grown afterwards): count seconds,
// at least 1 and at most the cap. Once the cap is reached the count stops growing, so a
// search held for hours never overflows it.
double FastSearchJumpAndGrow(int& count) {
  const int seconds = std::clamp(count, 1, kFastSearchMaxSeconds);
  if (count < kFastSearchMaxSeconds) count += std::max(count / 10, 1);
  return static_cast<double>(seconds) * kEngineSampleRate;
}

}  // namespace

void StepFastSearch(int deck) {
  CSoundSource* d = DeckPlayerOf(deck);
  if (!d) return;
  if (searchLeftDeck[deck] >= 0) {
    const double jump = FastSearchJumpAndGrow(searchLeftDeck[deck]);
    d->SetPosition(std::max(d->GetPosition() - jump, 0.0));
  }
  if (searchRightDeck[deck] >= 0) {
    const double jump = FastSearchJumpAndGrow(searchRightDeck[deck]);
    d->SetPosition(std::min(d->GetPosition() + jump, static_cast<double>(d->GetLength())));
  }
  d->BendAndSearch_TimerFunction();
}

// ---- The scratch timer

void* scratch_thread_function(void*) {
  for (int deck = 0; deck < 2; ++deck) {
    if (CSoundSource* d = decks[deck]) d->ScratchTimerUpdate(kScratchTimeoutTicks);
  }
  return nullptr;
}

// ---- The scratch surfaces' bindings

namespace {

void ScratchMoveOnDisplay(int vertical, int, int, int, int tag, int deck) {
  FDeck_Scratch_Move(vertical, tag, deck);
}
void ScratchMoveOnWheel(int frames, int, int, int, int tag, int deck) {
  FDeck_Scratch_Move_Wheel(frames, tag, deck);
}
void JogOnDisplay(int value, int kind, int time, int previous, int tag, int deck) {
  FDeck_MIDI_Scratch(value, kind, time, previous, tag, deck);
}

}  // namespace

void BindScratchSurfaces(int deck) {
  for (const char* name : {"sd_deck", "sd_deck_alt"}) {
    auto* display = kova::app::NamedControlAs<CQZSoundDisplay>(name, deck);
    if (!display) continue;
    display->OnLeftClick = FDeck_Scratch_Begin;
    display->OnLeftUnClick = FDeck_Scratch_End;
    display->OnMove = ScratchMoveOnDisplay;
  }
  if (auto* display = kova::app::NamedControlAs<CQZSoundDisplay>("sd_deck", deck)) {
    display->OnMIDIControl = JogOnDisplay;
    display->OnDisplayFunction = FDeck_DisplayFunction;
  }
  if (auto* wheel = kova::app::NamedControlAs<CSpecialWheel>("deck_wheel", deck)) {
    wheel->OnLeftClick = FDeck_Scratch_Begin_Wheel;
    wheel->OnLeftUnClick = FDeck_Scratch_End_Wheel;
    wheel->OnMove = ScratchMoveOnWheel;
  }
}
