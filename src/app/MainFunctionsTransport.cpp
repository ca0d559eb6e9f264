// The handlers that run a loaded deck: play, cue and the twelve cue points, loops and the
// saved loops, beat and bar skips, key lock, the time mode and a few display handlers of
// the deck area. Main thread only; the deck fields they write are read by the audio thread
// without locks (the player's own rule).
#include <algorithm>
#include <limits>
#include <memory>
#include <new>

#include "app/DeckControls.h"
#include "app/MainFunctions.h"
#include "app/QZHandlers.h"
#include "app/QZSkins.h"
#include "app/StartupParts.h"
#include "common/QZCommonUtils.h"
#include "controllers/QZControllersHercules.h"
#include "dsp/CLiveInputSource.h"
#include "dsp/QZEffectChains.h"
#include "dsp/QZSoundCore.h"
#include "gui/QZBrowsingSystem.h"
#include "gui/QZButton.h"
#include "gui/QZDropDownList.h"
#include "gui/QZSamplerGui.h"
#include "gui/QZSlider.h"
#include "gui/QZSoundDisplay.h"
#include "gui/QZVideoPreviewFrame.h"
#include "gui/QZVideoSourceRenderer.h"

// Turns button, menu and slider actions into calls on one deck's player, which most handlers look
// up through DeckPlayerOf and without which they do nothing. Cue and saved-loop presses act at
// once and set their slot in the two timer tables to 0; a release puts it back to -1, and
// AdvanceCueAndLoopHoldTimers counts the slots still held and clears the cue or loop behind them.
// Handlers that set a loop length end in UpdateLoopButtonsState, so the lit button follows the
// player. Key lock is split: FDeck_KeyLock only writes the preference, setKeyLock changes the
// player.
int cuePointTimer[2][kCuePointButtons] = {{-1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1},
                                          {-1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1}};
// Indexed by deck, then by saved loop; -1 is idle, 0 or more counts the passes since the press.
int loopTimer[2][kSavedLoopButtons] = {{-1, -1, -1, -1, -1}, {-1, -1, -1, -1, -1}};

namespace {

using kova::app::DeckPlayerOf;
using kova::app::NamedControlAs;

// A value that marks emulated input that only selects (never stores or jumps).
constexpr int kSelectOnlyValue = -100;
// Cue positions at or below this many frames count as unset.
constexpr int kUnsetCueFrames = 44;
// A held button clears its slot on the tenth-tick pass after this many.
constexpr int kHoldPasses = 2;
// Equals 64 beats at 64 divisions a beat.
constexpr int kMaxLoopDivisions = 4096;
constexpr int kOneBeatDivisions = 64;
constexpr int kSampleVolume = 102;

// The position in this table is the button's tag, so the order must stay: tag 0 is deck_cuepos_1,
// tags 10 and 11 are the cue-in and cue-out points.
const char* const kCueButtons[kCuePointButtons] = {
    "deck_cuepos_1", "deck_cuepos_2", "deck_cuepos_3", "deck_cuepos_4", "deck_cuepos_5",
    "deck_cuepos_6", "deck_cuepos_7", "deck_cuepos_8", "deck_cuepos_9", "deck_cuepos_10",
    "deck_cue_in",   "deck_cue_out"};

struct LoopLengthButton {
  const char* name;
  int divisions;
};
// Lengths are in 64ths of a beat: 4 is a sixteenth of a beat, 64 one beat, 2048 thirty-two beats.
const LoopLengthButton kLoopLengthButtons[] = {
    {"deck_loop_sixteenth", 4}, {"deck_loop_eighth", 8}, {"deck_loop_quarter", 16},
    {"deck_loop_half", 32},     {"deck_loop_1", 64},     {"deck_loop_2", 128},
    {"deck_loop_4", 256},       {"deck_loop_8", 512},    {"deck_loop_16", 1024},
    {"deck_loop_32", 2048}};

// The effect-button functions that stand for loops of 1, 2, 4 and 8 beats.
constexpr int kFirstLoopFunction = 101;
// Counts both the loop functions (101 to 104) and the effect buttons of a deck that are checked
// for them.
constexpr int kLoopFunctions = 4;

// Guards the timer tables in the release handlers, which do not look up a player.
bool IsDeckIndex(int deck) { return deck >= 0 && deck < 2; }

bool ValidLoopTag(int tag) { return tag >= 1 && tag <= kMaxLoopDivisions; }

// Adds one pass to each held timer; answers the slots whose hold has now lasted long
// enough, each then released (-1).
template <int N, typename Clear>
void AdvanceHold(int (&timers)[N], Clear clear) {
  // A press stores 0, so the passes make it 1, 2 and then 3, and the third one clears the slot.
  // The timer goes to -1 before the call, so one press clears only once however long it is held.
  for (int slot = 0; slot < N; ++slot) {
    if (timers[slot] == -1) continue;
    if (++timers[slot] > kHoldPasses) {
      timers[slot] = -1;
      clear(slot);
    }
  }
}

// Fills frames [loopFrames, total) with further copies of the first loopFrames frames.
void RepeatLoop(short* frames, int loopFrames, int repeats) {
  // Copy 0 is already in place, so repeats of 1 leaves the buffer as it is. The buffer must hold 2
  // * loopFrames * repeats shorts, two for each frame: with 1000 frames, copy 3 starts at short
  // 6000.
  for (int r = 1; r < repeats; ++r) {
    std::copy(frames, frames + 2 * static_cast<size_t>(loopFrames),
              frames + 2 * static_cast<size_t>(loopFrames) * r);
  }
}

}  // namespace

// ---- Handlers that forward to the deck

void FDeck_PlayPause(int, int, int deck) {
  if (CSoundSource* d = DeckPlayerOf(deck)) d->PlayPause(-1);
}
void FDeck_PlayLive(int, int, int deck) {
  if (CSoundSource* d = DeckPlayerOf(deck)) d->PlayPause(-1);
}
void FDeck_SetCue(int, int, int deck) {
  if (CSoundSource* d = DeckPlayerOf(deck)) d->SetCueAtCurrentPos();
}
void FDeck_CueClick(int, int, int deck) {
  if (CSoundSource* d = DeckPlayerOf(deck)) d->CUEClick();
}
void FDeck_CueUnClick(int, int, int deck) {
  if (CSoundSource* d = DeckPlayerOf(deck)) d->CUEUnClick();
}
void FDeck_CuePlay(int, int, int deck) {
  if (CSoundSource* d = DeckPlayerOf(deck)) d->CUEplay();
}
void FDeck_BackToTop(int, int, int deck) {
  if (CSoundSource* d = DeckPlayerOf(deck)) d->BackToTop();
}
void FDeck_ReversePlay(int value, int, int deck) {
  CSoundSource* d = DeckPlayerOf(deck);
  if (!d) return;
  // Zero means forward; a nonzero value of either sign means reverse.
  d->SetDirection(value != 0 ? -1 : 1);
  MainNotification("reverse", deck, value, 0.0, nullptr);
}
void FDeck_Brake(int value, int, int deck) {
  CSoundSource* d = DeckPlayerOf(deck);
  if (!d) return;
  d->SetBrake(value);
  MainNotification("brake", deck, value, 0.0, nullptr);
}
void FDeck_CuePointClear(int, int, int deck) {
  if (CSoundSource* d = DeckPlayerOf(deck)) d->ClearCurrentCue();
}
void FDeck_LoopInEnd(int, int, int deck) {
  if (CSoundSource* d = DeckPlayerOf(deck)) d->DoLoopInEnd();
}
void FDeck_LoopOut(int, int, int deck) {
  if (CSoundSource* d = DeckPlayerOf(deck)) d->ExitLoop(0);
}
void FDeck_LoopReloop(int, int, int deck) {
  if (CSoundSource* d = DeckPlayerOf(deck)) d->ReLoop();
}
void FDeck_LoopOutOrReloop(int, int, int deck) {
  CSoundSource* d = DeckPlayerOf(deck);
  if (!d) return;
  // One button serves both ways: it leaves a running loop, and otherwise asks for the loop again.
  if (d->loopActive.load()) {
    d->ExitLoop(0);
  } else {
    d->ReLoop();
  }
}
void FDeck_LoopLess(int, int, int deck) {
  // The argument is a change of size, not the new size: a loop of 1000 frames passes -500 here,
  // and FDeck_LoopMore passes +1000 to double it.
  if (CSoundSource* d = DeckPlayerOf(deck)) d->ResizeLoop(-(d->GetCurrentLoopSize() / 2));
}
void FDeck_LoopMore(int, int, int deck) {
  if (CSoundSource* d = DeckPlayerOf(deck)) d->ResizeLoop(d->GetCurrentLoopSize());
}
void FDeck_LoopPrev(int, int, int deck) {
  // The step is the loop's own length, so the moved loop lies directly beside the old one.
  if (CSoundSource* d = DeckPlayerOf(deck)) d->MoveLoop(-d->GetCurrentLoopSize());
}
void FDeck_LoopNext(int, int, int deck) {
  if (CSoundSource* d = DeckPlayerOf(deck)) d->MoveLoop(d->GetCurrentLoopSize());
}
void FDeck_SkipBeat_Prev(int, int, int deck) {
  CSoundSource* d = DeckPlayerOf(deck);
  if (d && kova::app::HasMainWindow()) d->SkipBeatPrev();
}
void FDeck_SkipBeat_Next(int, int, int deck) {
  CSoundSource* d = DeckPlayerOf(deck);
  if (d && kova::app::HasMainWindow()) d->SkipBeatNext();
}
void FDeck_SkipBar_Prev(int, int, int deck) {
  CSoundSource* d = DeckPlayerOf(deck);
  if (d && kova::app::HasMainWindow()) d->SkipBarPrev();
}
void FDeck_SkipBar_Next(int, int, int deck) {
  CSoundSource* d = DeckPlayerOf(deck);
  if (d && kova::app::HasMainWindow()) d->SkipBarNext();
}

// ---- Loop lengths, saved loops and cue points

void UpdateLoopButtonsState(int deck) {
  CSoundSource* d = DeckPlayerOf(deck);
  if (!d) return;
  const int divisions = d->GetLoopSizeIn64Divisions();
  // Only an exact match lights a button; a loop of 96 divisions leaves all of these dark.
  for (const LoopLengthButton& button : kLoopLengthButtons) {
    kova::app::ShowButtonSwitched(button.name, deck, divisions == button.divisions ? 1 : 0);
  }
  for (int i = 0; i < kLoopFunctions; ++i) {
    const int function = FDeck_ZaravuzezFX_Id[deck][i];
    const int loop = function - kFirstLoopFunction;
    // An effect button holding another function is left as it is, since its light does not stand
    // for a loop. Function 103 gives loop 2, and 64 << 2 is 256 divisions, a loop of four beats.
    if (loop < 0 || loop >= kLoopFunctions) continue;
    const wxString name = wxString::Format("zaravuzez_fx_on_%d", i + 1);
    kova::app::ShowButtonSwitched(name.utf8_str(), deck,
                                  divisions == (kOneBeatDivisions << loop) ? 1 : 0);
  }
}

// The tag is the loop length in 64ths of a beat, so 32 asks for half a beat; tags outside 1 to
// 4096 are ignored.
void FDeck_LoopHalfBeats(int, int tag, int deck) {
  CSoundSource* d = DeckPlayerOf(deck);
  if (!d || !ValidLoopTag(tag)) return;
  d->DoLoopFixed(tag);
  UpdateLoopButtonsState(deck);
}
// Starts a loop meant to last while the right button is down; FDeck_LoopHalfBeats_RightRelease
// ends it.
void FDeck_LoopHalfBeats_RightPress(int, int tag, int deck) {
  CSoundSource* d = DeckPlayerOf(deck);
  if (!d || !ValidLoopTag(tag)) return;
  d->DoInstantLoopFixed(tag);
  UpdateLoopButtonsState(deck);
}
void FDeck_LoopHalfBeats_RightRelease(int, int tag, int deck) {
  CSoundSource* d = DeckPlayerOf(deck);
  if (!d || !ValidLoopTag(tag)) return;
  d->ExitLoop(1);
  UpdateLoopButtonsState(deck);
}

void FDeck_LoopNo_Press(int, int tag, int deck) {
  CSoundSource* d = DeckPlayerOf(deck);
  if (!d || tag < 0 || tag >= kSavedLoopButtons) return;
  // The slot is saved or recalled at the press, before it is known whether the button will be
  // held; a hold then clears the slot as well.
  d->SaveOrRecallLoopNo(tag);
  loopTimer[deck][tag] = 0;
}
void FDeck_LoopNo_Release(int, int tag, int deck) {
  // Needs no player, so a release still stops the count when the deck has none.
  if (!IsDeckIndex(deck) || tag < 0 || tag >= kSavedLoopButtons) return;
  loopTimer[deck][tag] = -1;
}
void FDeck_LoopNo_RightPress(int, int tag, int deck) {
  if (CSoundSource* d = DeckPlayerOf(deck)) d->ClearLoopNo(tag);
}
// Nothing to end here: the right press clears the loop at once and starts no timer.
void FDeck_LoopNo_RightRelease(int, int, int) {}

void FDeck_CuePoint(int, int tag, int deck) {
  CSoundSource* d = DeckPlayerOf(deck);
  if (!d) return;
  d->SetCurrentCue(tag);
  // Marks the chosen cue's button and unmarks the others, so one at most stands out; buttons that
  // are not found are skipped.
  for (int i = 0; i < kCuePointButtons; ++i) {
    if (auto* button = NamedControlAs<CQZButton>(kCueButtons[i], deck)) {
      button->SetFocusBlocked(i == tag ? 1 : 0);
    }
  }
}

void FDeck_CuePoint_Click(int value, int tag, int deck) {
  CSoundSource* d = DeckPlayerOf(deck);
  if (!d || tag < 0 || tag >= kCuePointButtons) return;
  // Select-only input skips the jump and the storing, but still selects the cue and starts the
  // hold timer below.
  if (value != kSelectOnlyValue) {
    // The cue must be current first, because the calls below take no slot number. A position of 44
    // frames or less stores the present position there; from 45 on the deck plays from the cue.
    d->SetCurrentCue(tag);
    if (d->GetCuePos(-1) > kUnsetCueFrames) {
      d->CUEplay();
    } else {
      d->SetCueAtCurrentPos();
    }
  }
  FDeck_CuePoint(value, tag, deck);
  cuePointTimer[deck][tag] = 0;
}
void FDeck_CuePoint_UnClick(int, int tag, int deck) {
  if (!IsDeckIndex(deck) || tag < 0 || tag >= kCuePointButtons) return;
  cuePointTimer[deck][tag] = -1;
}
void FDeck_CuePoint_RightClick(int value, int tag, int deck) {
  CSoundSource* d = DeckPlayerOf(deck);
  if (!d) return;
  // Selecting comes first, since ClearCurrentCue acts on whichever cue is current.
  FDeck_CuePoint(value, tag, deck);
  d->ClearCurrentCue();
}

// The timers of a deck without a player run out too; they return to -1 and nothing is cleared.
void AdvanceCueAndLoopHoldTimers() {
  for (int deck = 0; deck < 2; ++deck) {
    CSoundSource* d = DeckPlayerOf(deck);
    AdvanceHold(cuePointTimer[deck], [d](int) {
      if (d) d->ClearCurrentCue();
    });
    AdvanceHold(loopTimer[deck], [d](int slot) {
      if (d) d->ClearLoopNo(slot);
    });
  }
}

void FSendLoopToOnChange(int value, int, int deck) {
  if (auto* list = NamedControlAs<CQZDropDownList>("dropdown_send_loop_to", deck)) {
    // Goes back to the first entry whatever happens next, so the list works as a menu and keeps no
    // choice.
    list->SetSelected(0, 0);
  }
  CSoundSource* d = DeckPlayerOf(deck);
  if (!d || value <= 0 || value > CSamplerGui::kMaxStrips) return;
  const int loopFrames = d->GetCurrentLoopSize();
  const int divisions = d->GetLoopSizeIn64Divisions();
  // A loop the deck cannot measure in beats has no beat count to hand on.
  if (loopFrames <= 0 || divisions <= 0) return;
  // A loop under one beat is repeated to fill a beat: 16 divisions give 4 repeats and 1 beat. A
  // longer one is sent once: 256 divisions give 1 repeat and 4 beats.
  const bool shortLoop = divisions < kOneBeatDivisions;
  const int repeats = shortLoop ? kOneBeatDivisions / divisions : 1;
  const int beats = shortLoop ? 1 : divisions / kOneBeatDivisions;
  // Widened before multiplying so the product cannot overflow. The limit is half of the int range
  // because a frame takes two shorts, which keeps the count of shorts within an int too.
  const long long total = static_cast<long long>(repeats) * loopFrames;
  if (total > std::numeric_limits<int>::max() / 2) return;
  const int frames = static_cast<int>(total);
  // A failed allocation gives null instead of throwing, and the send is dropped.
  std::unique_ptr<short[]> buffer(new (std::nothrow) short[2 * static_cast<size_t>(frames)]);
  if (!buffer) return;
  // Reads the loop once into the front of the buffer; RepeatLoop fills the rest from it.
  d->GetAudioDataShort(buffer.get(), d->GetActiveLoopStart(), loopFrames);
  RepeatLoop(buffer.get(), loopFrames, repeats);
  // Values count strips from 1, the table from 0. The buffer is freed when this handler returns,
  // so the strip must not hold on to the pointer.
  if (CSamplerGui* strip = CSamplerGui::Samplers[value - 1]) {
    strip->LoadAudioAndSetDetails(buffer.get(), frames, kSampleVolume, 0, beats, 1, 1);
  }
}

// ---- Key lock, time mode and display handlers

void FDeck_KeyLock(int value, int, int deck) {
  // Takes four decks, not two, because it only picks a preference key and needs no player.
  if (deck < 0 || deck > 3 || !preferences) return;
  preferences->setValue(kKeyLockKeys[deck], value != 0 ? 1 : 0, 0, 0);
}

void setKeyLock(int deck, int on) {
  CSoundSource* d = DeckPlayerOf(deck);
  if (!d || !kova::app::HasMainWindow()) return;
  // The player changes first; the controller's light, the deck's live input and the button then
  // follow it.
  d->SetMasterTempo(on);
  Hercules_SetLedOnOff(0, deck, on);
  if (CLiveInputSource* input = DeckLiveIn[deck]) input->UpdateMasterTempoStateFromOriginalSource();
  kova::app::ShowButtonSwitched("deck_key_lock", deck, on);
}

void FToggleTimeMode(int, int, int) {
  if (!preferences) return;
  // Stores the opposite of the mode now in force; the flag itself is not changed here.
  preferences->setValue("RemainingTime", cfg_elapsed_time_displays_remain ? 0 : 1, 0, 0);
}

void FDeck_DisplayFunction(int value, int, int deck) {
  auto* display = NamedControlAs<CQZSoundDisplay>("sd_deck", deck);
  if (!display) return;
  // A reference, so the assignments below change the display's own zoom. It moves in doublings
  // between 1 and 16: value 2 takes 16 to 8, and 2 to 1, where it stays; value 1 takes 8 to 16,
  // where it stays.
  int& zoom = display->waveformData.zoom;
  if (value == 2) {
    zoom = zoom >= 4 ? zoom / 2 : 1;
  } else if (value == 1) {
    zoom = std::min(zoom * 2, 16);
  }
}

void FSliderPos_SkinChanged(int value, int, int deck) {
  CSoundSource* d = DeckPlayerOf(deck);
  if (!d) return;
  // Here value is the action whose control is wanted, not a slider position.
  auto* slider = dynamic_cast<CQZSlider*>(GetActionControl(value, deck));
  if (!slider) return;
  if (d->GetLength() >= 1) {
    // The stripe data is used only between these two calls; keep them paired, with no return in
    // between.
    d->StartUseDisplayData();
    slider->UpdateAudioDisplayData(d->GetStripeData(), d->GetStripeCount());
    d->StopUseDisplayData();
  } else {
    // With no track length the slider gets null and a count of 0, so it does not keep the stripes
    // of an earlier track.
    slider->UpdateAudioDisplayData(nullptr, 0);
  }
}

void FShuffle(int, int, int) {
  if (auto* view = NamedControlAs<CQZPlaylist>("playlist", -1)) view->Shuffle();
}

void FGuiIdleApp(int, int, int) { MixerEffectsGuiIdleCall(); }

void enableVideoWindow(int, int, int) {
  // Comes first so that the steps below meet the new window. A remake places the preview by the
  // old setting, hidden if video was off, so it is shown again once the setting is on.
  MakeTheVideoWindowAgainIfItWent();
  cfg_enable_video_mixing_window = 1;
  ShowVideoPreviewControl(videoPreviewScreenShow);
  if (MainFrame1) MainFrame1->BringBack();
}

void FVideoFXOnChange(int value, int tag, int deck) {
  printdebugstring("FVideoFXOnChange param=%d, tag=%d, deck=%d", value, tag, deck);
  setVideoEffect(deck, value, 0);
}

// Tag and deck are only logged: there is one transition, while effects are set for each deck.
void FVideoTransitionOnChange(int value, int tag, int deck) {
  printdebugstring("FVideoTransitionOnChange param=%d, tag=%d, deck=%d", value, tag, deck);
  setVideoTransition(value);
}
