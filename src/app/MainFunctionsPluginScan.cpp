// The plug-in menu's scan entry: after the user agrees to the warning, the VST 2 plug-ins in
// the folders Linux hosts search are probed one by one in a child process each, the ones the
// host can take join the found-plug-in list and "fx_scanned.xml", the menu is rebuilt and the
// user is told how many were found.
// Main thread only: the found-plug-in table and fxMenu are the main thread's.
#include <wx/utils.h>

#include <string>

#include "app/MainFunctions.h"
#include "app/PluginScan.h"
#include "common/QZLanguages.h"
#include "dsp/CEffect.h"
#include "dsp/CVSTEffect.h"
#include "gui/QZAppServices.h"
#include "gui/QZGuiCore.h"
#include "platform/UiHooks.h"
#include "platform/VstScan.h"

namespace vst = kova::platform::vst;

namespace {

// A probe that gives no answer in this time is taken for a hanging plug-in. Real plug-ins
// answer well within a second; a slow, loaded machine is given plenty more.
constexpr int kProbeDeadlineMs = 15000;

bool UserAgreesToScan() {
  const wxString warning = GetTextByName("txt_scan_external_plugins_warn_crash") + "\n\n" +
                           GetTextByName("txt_continue_question");
  return showConfirmationDialog(warning, wxString()) != 0;
}

bool Listed(const wxString& file) {
  const int count = GetTotalFoundPlugins(kEffectTypeVST);
  for (int n = 0; n < count; ++n) {
    const TExternalEffect* plugin = GetFoundPlugin(n, kEffectTypeVST);
    if (plugin && plugin->filename == file) return true;
  }
  return false;
}

// The name the menu shows: the plug-in's own when it gave one, else its file's, as the host
// names an effect.
wxString NameOf(const vst::FoundVst& plugin) {
  if (plugin.probed.name.size() >= 2) return wxString::FromUTF8(plugin.probed.name.c_str());
  char name[kEffectTextSize];
  GetVstNameFromFilenameOrBundle(plugin.file.c_str(), name, sizeof(name));
  return wxString::FromUTF8(name);
}

// Adds the plug-ins the host takes that the list does not hold yet; answers how many the
// host takes, listed before or not.
int ListTakenPlugins(const std::vector<vst::FoundVst>& found) {
  int taken = 0;
  for (const vst::FoundVst& plugin : found) {
    if (!vst::HostTakesChannels(plugin.probed.inputs, plugin.probed.outputs)) continue;
    ++taken;
    const wxString file = wxString::FromUTF8(plugin.file.c_str());
    if (!Listed(file)) AddPlugin(kEffectTypeVST, 0, -1, file, NameOf(plugin));
  }
  return taken;
}

void SaveFoundPlugins() {
  const wxString path = theSettingsDir + "fx_scanned.xml";
  if (SavePluginsList(path)) return;
  kova::platform::UiMessageBox(GetTextByName("txt_store_one_not_saved") + "\n" + path, "",
                               wxOK | wxICON_WARNING);
}

}  // namespace

void ScanForPlugins() {
  // Like the other dialogs, the scan's questions stand over the main window.
  if (!GetAppServices().getApplicationMainWindow()) return;
  if (!UserAgreesToScan()) return;
  int taken = 0;
  {
    wxBusyCursor busy;
    const std::string probe = std::string(theAppDir.utf8_str().data()) + "/kova-vst-probe";
    const auto candidates = vst::FindVstCandidates(vst::VstSearchFolders());
    taken = ListTakenPlugins(vst::ProbeVstCandidates(probe, candidates, kProbeDeadlineMs));
  }
  SaveFoundPlugins();
  UpdatePluginsListMenu();
  showMessageDialog(
      GetTextByName("txt_scan_external_plugins_found") + wxString::Format(" %d", taken), "Message");
}
