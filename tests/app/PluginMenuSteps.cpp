/*
 * Steps for tests of the plug-in menu: they write the found plug-in list to disk or clear the one
 * in memory, read a deck's effect chain back, and use two timers to type into or dismiss a popup
 * menu while it blocks its caller.
 */
#include "PluginMenuSteps.h"

#include <gtk/gtk.h>
#include <wx/uiaction.h>

#include <filesystem>
#include <fstream>

#include "app/MainFunctions.h"
#include "common/QZPointerList.h"
#include "dsp/CEffect.h"
#include "dsp/HostedEffectTestUtil.h"
#include "dsp/QZMixerChannel.h"
#include "fixtures/TempDir.h"

namespace kova::test {

void WriteFoundPlugins(const AppTestEnvironment& env, const std::vector<FoundPlugin>& plugins) {
  std::filesystem::create_directories(env.dataFile("Settings"));
  std::ofstream out(env.dataFile("Settings/fx_scanned.xml"));
  out << "<?xml version=\"1.0\" encoding=\"UTF-8\" ?>\n<exteffects>\n";
  for (const FoundPlugin& p : plugins) {
    wxString name = p.name;
    // XML takes no bare ampersand in an attribute: "Q & A" goes out as "Q &amp; A".
    name.Replace("&", "&amp;");
    out << "<exteffect type=\"110\" subType=\"0\" componentId=\"-1\" name=\""
        << name.utf8_str().data() << "\" filename=\"" << TestFxPath(p.variant) << "\" />\n";
  }
  out << "</exteffects>\n";
}

void ForgetFoundPlugins() {
  const TempDir none;
  LoadPluginsList(wxString::FromUTF8(none.file("no plug-ins.xml").c_str()));
}

std::vector<wxString> DeckAChain() {
  std::vector<wxString> names;
  // Without a first channel the chain is null and the result empty, as for an empty chain.
  CQZPointerList* chain = MixerChannelDeck[0] ? MixerChannelDeck[0]->GetExternalEffects() : nullptr;
  for (int i = 0; chain && i < chain->GetCount(); ++i) {
    void* item = nullptr;
    int a = 0, b = 0;
    chain->GetElement(i, item, a, b);
    if (item) names.push_back(static_cast<CEffect*>(item)->name);
  }
  return names;
}

KeysForTheMenu::KeysForTheMenu(std::vector<int> keys, int patienceMs) : keys_(std::move(keys)) {
  type_.Bind(wxEVT_TIMER, [this](wxTimerEvent&) {
    GtkWidget* grab = gtk_grab_get_current();
    // No menu yet: the timer repeats, so the next look comes 50 ms later.
    if (!grab || !GTK_IS_MENU(grab)) return;
    type_.Stop();
    // The display server hands the menu the keys in the order they were typed.
    wxUIActionSimulator simulator;
    for (int key : keys_) simulator.Char(key);
  });
  dismiss_.Bind(wxEVT_TIMER, [](wxTimerEvent&) { kova::platform::EndRunningPopupsAndDrags(); });
  type_.Start(50);
  // Patience counts from construction, not from the menu's appearance, and typing the keys does
  // not stop it.
  dismiss_.StartOnce(patienceMs);
}

}  // namespace kova::test
