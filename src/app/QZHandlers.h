// The action handlers the controls are bound to, and the callbacks of other forms that
// start-up installs (drops, the search field, the preview's end, the timer threads).
// Main thread, except the two timer-thread functions, which run on their own threads.
#pragma once

#include <wx/string.h>

class wxArrayString;
class wxKeyEvent;
struct TQZListElement;

#define QZ_HANDLER(name) void name(int value, int tag, int deck);
#include "app/QZHandlerNames.inc"
#undef QZ_HANDLER

// Files dropped on the main window, the main playlist or a deck's controls.
void FMainWindowDropFiles(const wxArrayString& files, void* context, int id);
void FDeck_DropFiles(const wxArrayString& files, void* context, int id);
// A track line dropped on a deck's controls.
void FDeck_DropItem(TQZListElement* element, void* context, int id, int x, int y, int markedFlag,
                    void* sourceControl);
// The search field: its text changed; a key typed into it.
void FSearchCaptionChange(const wxString& text, void* context, int deck);
void FSearchCharCallback(wxKeyEvent& event);
// The preview player's events (its end of play).
void FPreviewEnded(int events, int tag, int id);
// The display tick (38 ms) and the scratch update (25 ms) thread bodies.
void* afis_thread_function(void* argument);
void* scratch_thread_function(void* argument);

// ---- Deck transport, loading, scratch, bend and search ----
class CSoundSource;
// Selects cue slot tag (0 .. 11) of the deck and lights its button alone.
void FDeck_CuePoint(int value, int tag, int deck);
// Lights the loop-length buttons (and the effect buttons set to loops) that match the
// deck's running loop.
void UpdateLoopButtonsState(int deck);
// The reaction to the "KeyLockA" .. "KeyLockD" settings.
void setKeyLock(int deck, int on);
// Posts the open request of path (a name ending in "$" passes without a file) with the
// line element (may be null) after the checks and the question, and resets the deck's
// controls.
void FDeck_LoadFile(wxString path, TQZListElement* element, int deck);
void FDeck_LoadFromCursor(int value, int tag, int deck);
void FDeck_Match(int deck, int other);
void FDeck_Sync(int deck, int other);
// The bend buttons' operations on a deck alone.
void FDeck_BendDown_Click(int deck);
void FDeck_BendDown_UnClick(int deck);
void FDeck_BendUp_Click(int deck);
void FDeck_BendUp_UnClick(int deck);
// A controller change on the deck's waveform display: the value, the controller's kind, the
// time, the previous value (-100 for a relative movement), the display's tag and the deck.
void FDeck_MIDI_Scratch(int value, int kind, int time, int previous, int tag, int deck);
// The display tick's shares of these handlers: the hold-to-clear pass of the cue-point and
// saved-loop buttons (every tenth tick), and one step of a held fast search of a deck.
void AdvanceCueAndLoopHoldTimers();
void StepFastSearch(int deck);
// Binds the deck's waveform displays and turntable wheel to the scratch handlers.
void BindScratchSurfaces(int deck);
// The main window's idle hook.
void FGuiIdleApp(int value, int tag, int deck);

// ---- Pitch, key, EQ, gains, effects and mixer: the forms other code calls ----
// The reset of a deck's pitch slider (deck 0 or 1), as the reset button does it.
void FDeck_ResetPitch(int deck);
// The controller drivers' headphone setting: split mode, its button, and the PFL mix
// position (0 deck A .. 127 deck B); tag is not used.
void FSetPhonesSplitPGMAndPflMixPos(int split, int tag, int pflPosition);
