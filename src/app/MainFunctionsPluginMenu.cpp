// The plug-in menu the effect-add buttons pop up, and the dispatcher of the menu commands the
// main window reserves for popup menus built at run time (ids 1500 to 2500).
// Main thread only: fxMenu and add_fx_to_deck are the main thread's.
#include <wx/menu.h>

#include "app/MainFunctions.h"
#include "app/MainFunctionsDialogs.h"
#include "app/QZHandlers.h"
#include "common/QZLanguages.h"
#include "dsp/CEffect.h"
#include "dsp/QZMixerChannel.h"
#include "gui/QZAppServices.h"
#include "gui/QZGuiCore.h"
#include "platform/UiHooks.h"

wxMenu* fxMenu = nullptr;
int add_fx_to_deck = -1;

namespace {

constexpr int kScanPluginsEntry = 1501;
// Entries from here on would name found plug-ins: the VST ones first, then the Audio Units.
constexpr int kFirstPluginEntry = 1550;
constexpr int kLastPluginEntry = 2999;
// Where a plug-in added from the menu would open its editor (it is added with it closed).
constexpr int kEditorX = 100;
constexpr int kEditorY = 100;

// The channel an effect-add button named: decks A and B, the microphone, the master.
CQZMixerChannel* ChannelThatAsked() {
  switch (add_fx_to_deck) {
    case 0:
    case 1:
      return MixerChannelDeck[add_fx_to_deck];
    case 2:
      return MixerChannelMicrophone;
    case 3:
      return MasterFxChannel;
    default:
      return nullptr;
  }
}

void AddFoundPlugin(int entry) {
  CQZMixerChannel* channel = ChannelThatAsked();
  if (!channel) return;
  const int vstCount = GetTotalFoundPlugins(kEffectTypeVST);
  const int type = entry < vstCount ? kEffectTypeVST : kEffectTypeAU;
  const int index = entry < vstCount ? entry : entry - vstCount;
  if (!GetFoundPlugin(index, type)) return;
  channel->AddExternalEffect(type, index, wxString(), wxString(), -1, 1, 1.0f, 0, kEditorX,
                             kEditorY, nullptr);
}

}  // namespace

void UpdatePluginsListMenu() {
  delete fxMenu;
  fxMenu = new wxMenu();
  fxMenu->Append(kScanPluginsEntry, GetTextByName("txt_scan_external_plugins"), wxString());
}

void FMenuSelectedApp(int id, int, int) {
  if (id == kScanPluginsEntry) return;
  if (id < kFirstPluginEntry || id > kLastPluginEntry) return;
  AddFoundPlugin(id - kFirstPluginEntry);
}

void PopupPluginsMenu() {
  QZMainWindow* window = GetAppServices().getApplicationMainWindow();
  if (!window || !fxMenu) return;
  const int chosen =
      kova::platform::GetUiHooks().PopupMenu(window, *fxMenu, wxDefaultCoord, wxDefaultCoord);
  if (chosen >= kQZCommandPopupFirst && chosen <= kQZCommandPopupLast) {
    FMenuSelectedApp(chosen, -1, -1);
  }
}
