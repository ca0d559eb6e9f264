// Every handler does nothing until the code that owns its action replaces it here.
#include <wx/arrstr.h>
#include <wx/event.h>

#include "app/QZHandlers.h"

#define QZ_HANDLER(name) \
  void name(int, int, int) {}
#define QZ_BUILT_HANDLER(name)
#include "app/QZHandlerNames.inc"
#undef QZ_BUILT_HANDLER
#undef QZ_HANDLER

// Loading dropped files and lines.
void FMainWindowDropFiles(const wxArrayString&, void*, int) {}

void FDeck_DropFiles(const wxArrayString&, void*, int) {}

void FDeck_DropItem(TQZListElement*, void*, int, int, int, int, void*) {}

// The display tick.
void* afis_thread_function(void*) { return nullptr; }

// The scratch update.
void* scratch_thread_function(void*) { return nullptr; }

// Handlers the built-in controller drivers call.
void FDeck_LoadFromCursor(int, int, int) {}
void FSetPhonesSplitPGMAndPflMixPos(int, int, int) {}
