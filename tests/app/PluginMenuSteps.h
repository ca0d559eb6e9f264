#pragma once
// What the started-program tests of the plug-in menu share: the toolkit's own popup menu
// under a script that answers every other question, and the chain a channel holds.
// Main thread of the test.
#include <wx/menu.h>
#include <wx/string.h>
#include <wx/timer.h>
#include <wx/window.h>

#include <string>
#include <vector>

#include "AppTestEnvironment.h"
#include "fixtures/ScriptedUiHooks.h"
#include "platform/UiHooks.h"

namespace kova::test {

// The popup menus are the toolkit's own; every other question is answered by the script.
class RealPopupHooks : public kova::test::ScriptedUiHooks {
 public:
  int PopupMenu(wxWindow* window, wxMenu& menu, int x, int y) override {
    ScriptedUiHooks::PopupMenu(window, menu, x, y);  // recorded
    return UiHooks::PopupMenu(window, menu, x, y);
  }
};

// A plug-in the program is to offer: the name it shows and the test plug-in's variant.
struct FoundPlugin {
  const char* name;
  const char* variant;
};

// The plug-in list the program reads at its start ("fx_scanned.xml" in the Settings folder)
// offering exactly these, in this order.
void WriteFoundPlugins(const AppTestEnvironment& env, const std::vector<FoundPlugin>& plugins);

// The found plug-ins stay with the process: after a test that offered its own, the next start
// in the process must not offer them. Reading a list that is not there leaves none.
void ForgetFoundPlugins();

// The names of the hosted effects in deck A's chain, first to last.
std::vector<wxString> DeckAChain();

// Keys typed into the next popup menu once it is up (it holds the toolkit's grab), as long as
// this lives. Should the menu not take them, it is dismissed after patienceMs, so the test goes
// on and fails on what it finds instead of waiting.
class KeysForTheMenu {
 public:
  KeysForTheMenu(std::vector<int> keys, int patienceMs);

 private:
  std::vector<int> keys_;
  wxTimer type_, dismiss_;
};

}  // namespace kova::test
