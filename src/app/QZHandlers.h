// The action handlers the controls are bound to, and the callbacks of other forms that
// start-up installs (drops, the search field, the preview's end, the timer threads).
// Main thread, except the two timer-thread functions, which run on their own threads.
#pragma once

#include <wx/string.h>

class wxArrayString;
class wxKeyEvent;
struct TQZListElement;

#define QZ_HANDLER(name) void name(int value, int tag, int deck);
#define QZ_BUILT_HANDLER(name) QZ_HANDLER(name)
#include "app/QZHandlerNames.inc"
#undef QZ_BUILT_HANDLER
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

// ---- Handlers the built-in controller drivers call (stand-ins until their owners land) ----
// Loads the line at the main cursor of the view chosen by tag onto the deck.
void FDeck_LoadFromCursor(int value, int tag, int deck);
// The headphones' split mode on or off, and the cue mix set to pflPosition.
void FSetPhonesSplitPGMAndPflMixPos(int split, int tag, int pflPosition);
