// Every handler does nothing until the code that owns its action replaces it here.
#include <wx/arrstr.h>
#include <wx/event.h>

#include "app/QZHandlers.h"

#define QZ_HANDLER(name) \
  void name(int, int, int) {}
#include "app/QZHandlerNames.inc"
#undef QZ_HANDLER

void FMainWindowDropFiles(const wxArrayString&, void*, int) {}
void FDeck_DropFiles(const wxArrayString&, void*, int) {}
void FDeck_DropItem(TQZListElement*, void*, int, int, int, int, void*) {}
void FSearchCaptionChange(const wxString&, void*, int) {}
void FSearchCharCallback(wxKeyEvent& event) { event.Skip(); }
void FPreviewEnded(int, int, int) {}
void* afis_thread_function(void*) { return nullptr; }
void* scratch_thread_function(void*) { return nullptr; }
