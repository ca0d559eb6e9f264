// Stand-ins for what the deck handlers and the plug-in menu own and the pitch, effect and
// mixer handlers use: shared deck state, the controller light hooks, the loop-button display
// and the plug-in menu. Each does the least its owner's version does; this file goes when
// those land. Main thread only.
#include <wx/menu.h>

#include "app/MainFunctions.h"
#include "gui/QZAppServices.h"
#include "gui/QZGuiCore.h"
#include "platform/UiHooks.h"

// Deck handlers.
int slow_reset_pitch[2] = {0, 0};
int FDeck_ZaravuzezFX_Id[2][4] = {{-1, -1, -1, -1}, {-1, -1, -1, -1}};
int automix_is_mixing = 0;

QZDeckLightHooks& GetDeckLightHooks() {
  static QZDeckLightHooks hooks;
  return hooks;
}

void UpdateLoopButtonsState(int) {}

// Plug-in menu.
wxMenu* fxMenu = nullptr;
int add_fx_to_deck = -1;

void PopupPluginsMenu() {
  if (!MainFrame || !fxMenu) return;
  const int id = kova::platform::GetUiHooks().PopupMenu(MainFrame, *fxMenu, wxDefaultCoord, wxDefaultCoord);
  if (id >= kQZCommandPopupFirst && id <= kQZCommandPopupLast) {
    QZAppServices& services = GetAppServices();
    if (services.menuSelected) services.menuSelected(id);
  }
}
