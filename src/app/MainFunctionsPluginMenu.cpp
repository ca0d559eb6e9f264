// The plug-in menu the effect-add buttons pop up, and the dispatcher of the menu commands the
// main window reserves for popup menus built at run time (ids 1500 to 2500).
// Main thread only: fxMenu and add_fx_to_deck are the main thread's.
#include <wx/app.h>
#include <wx/menu.h>

#include "app/MainFunctions.h"
#include "app/MainFunctionsDialogs.h"
#include "app/PluginScan.h"
#include "app/QZHandlers.h"
#include "common/QZLanguages.h"
#include "dsp/CEffect.h"
#include "dsp/QZMixerChannel.h"
#include "gui/QZAppServices.h"
#include "gui/QZGuiCore.h"
#include "gui/QZMustNotWaitForTheUser.h"
#include "platform/UiHooks.h"

wxMenu* fxMenu = nullptr;
int add_fx_to_deck = -1;

namespace {

constexpr int kScanPluginsEntry = 1501;
// Entries from here on name found plug-ins: the VST ones first, then the Audio Units.
constexpr int kFirstPluginEntry = 1550;
constexpr int kLastPluginEntry = 2999;
// The last id the main window hands to the dispatcher: found plug-ins beyond it get no entry.
constexpr int kLastListedEntry = kQZCommandPopupLast;
// Where a plug-in added from the menu opens its editor.
constexpr int kEditorX = 100;
constexpr int kEditorY = 100;

// fxMenu is up: nothing may rebuild it under its popup's loop.
bool pluginsMenuOpen = false;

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
  // The user asked for this plug-in now: its editor opens with it.
  channel->AddExternalEffect(type, index, wxString(), wxString(), -1, 1, 1.0f, 1, kEditorX,
                             kEditorY, nullptr);
}

// A plug-in's name as a menu entry shows it: an ampersand is a letter, not a mnemonic.
wxString EntryText(const wxString& name) {
  wxString text = name;
  text.Replace("&", "&&");
  return text;
}

// The found plug-ins under the scan entry, in the order the dispatcher counts them.
void AppendFoundPlugins(wxMenu& menu) {
  int id = kFirstPluginEntry;
  bool separated = false;
  for (int type : {kEffectTypeVST, kEffectTypeAU}) {
    const int count = GetTotalFoundPlugins(type);
    for (int n = 0; n < count && id <= kLastListedEntry; ++n, ++id) {
      const TExternalEffect* plugin = GetFoundPlugin(n, type);
      if (!plugin) continue;
      if (!separated) menu.AppendSeparator();
      separated = true;
      menu.Append(id, EntryText(plugin->name), wxString());
    }
  }
}

}  // namespace

void UpdatePluginsListMenu() {
  delete fxMenu;
  fxMenu = new wxMenu();
  fxMenu->Append(kScanPluginsEntry, GetTextByName("txt_scan_external_plugins"), wxString());
  AppendFoundPlugins(*fxMenu);
}

void FMenuSelectedApp(int id, int, int) {
  if (id == kScanPluginsEntry) {
    ScanForPlugins();
    return;
  }
  if (id < kFirstPluginEntry || id > kLastPluginEntry) return;
  AddFoundPlugin(id - kFirstPluginEntry);
}

bool PluginsMenuOpen() { return pluginsMenuOpen; }

void PopupPluginsMenu(int channel) {
  QZMainWindow* window = GetAppServices().getApplicationMainWindow();
  // An effect-add pressed while the menu is open (MIDI batches run inside the menu's loop)
  // neither opens a second menu nor takes the open one to its own channel.
  if (!window || !fxMenu || pluginsMenuOpen) return;
  // Pressed while a question is open (the display pass and MIDI batches run inside its loop),
  // or opening after a press that came before it: as a question asked then, it is dismissed
  // at once. No menu stands over the question, and the press is not put off again and again
  // for as long as the question stays open.
  if (CQZMustNotWaitForTheUser::AQuestionIsOpen()) return;
  // Pressed from inside the display pass (a controller's tick) or a MIDI batch: the menu opens
  // after it.
  if (CQZMustNotWaitForTheUser::Active() && wxTheApp) {
    wxTheApp->CallAfter([channel] { PopupPluginsMenu(channel); });
    return;
  }
  add_fx_to_deck = channel;
  pluginsMenuOpen = true;
  const int chosen =
      kova::platform::GetUiHooks().PopupMenu(window, *fxMenu, wxDefaultCoord, wxDefaultCoord);
  pluginsMenuOpen = false;
  if (chosen >= kQZCommandPopupFirst && chosen <= kQZCommandPopupLast) {
    FMenuSelectedApp(chosen, -1, -1);
  }
}
