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

// The display tick.
void* afis_thread_function(void*) { return nullptr; }

// The handler the built-in controller drivers call for the headphone buttons.
void FSetPhonesSplitPGMAndPflMixPos(int, int, int) {}
