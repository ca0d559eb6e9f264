#include "PluginMenuSteps.h"

#include <filesystem>
#include <fstream>

#include "app/MainFunctions.h"
#include "common/QZPointerList.h"
#include "dsp/CEffect.h"
#include "dsp/HostedEffectTestUtil.h"
#include "dsp/QZMixerChannel.h"

namespace kova::test {

void WriteFoundPlugins(const AppTestEnvironment& env, const std::vector<FoundPlugin>& plugins) {
  std::filesystem::create_directories(env.dataFile("Settings"));
  std::ofstream out(env.dataFile("Settings/fx_scanned.xml"));
  out << "<?xml version=\"1.0\" encoding=\"UTF-8\" ?>\n<exteffects>\n";
  for (const FoundPlugin& p : plugins) {
    wxString name = p.name;
    name.Replace("&", "&amp;");
    out << "<exteffect type=\"110\" subType=\"0\" componentId=\"-1\" name=\""
        << name.utf8_str().data() << "\" filename=\"" << TestFxPath(p.variant) << "\" />\n";
  }
  out << "</exteffects>\n";
}

std::vector<wxString> DeckAChain() {
  std::vector<wxString> names;
  CQZPointerList* chain = MixerChannelDeck[0] ? MixerChannelDeck[0]->GetExternalEffects() : nullptr;
  for (int i = 0; chain && i < chain->GetCount(); ++i) {
    void* item = nullptr;
    int a = 0, b = 0;
    chain->GetElement(i, item, a, b);
    if (item) names.push_back(static_cast<CEffect*>(item)->name);
  }
  return names;
}

}  // namespace kova::test
