// Start-up connects the parts of the application to each other: the toolkit-free tables
// through which the skin loading, the settings reactions and the skinned windows reach
// services above or beside them. Main thread only, before the main window exists.
#include "app/MainFunctions.h"
#include "app/QZSkins.h"
#include "app/SettingsHooks.h"
#include "gui/CEffectParamsGui.h"
#include "gui/QZAppServices.h"
#include "platform/DisplayModes.h"

namespace {

void DisplayModeOf(wxWindow* window, int& width, int& height) {
  const kova::platform::DisplayMode mode = kova::platform::GetDisplays().CurrentMode(window);
  width = mode.width;
  height = mode.height;
}

}  // namespace

void InstallApplicationServices() {
  InstallControllerServices();
  InstallListActions();
  InstallDialogsBanksAndPluginMenu();
  ConnectSamplerPanelServices();
  InstallDeckHandlers();
  InstallDisplayTick();
  InstallStartupParts();
  QZAppServices& services = GetAppServices();
  services.getApplicationMainWindow = GetApplicationMainWindow;
  services.initializeAppControls = InitializeAppControls;
  services.about = FAboutApp;
  services.help = FHelpApp;
  services.preferences = FCfgApp;

  QZSkinHooks& skin = GetSkinHooks();
  skin.displayMode = DisplayModeOf;
  skin.resourcesFolder = GetResourcesDir;
  skin.skinsFolder = [] { return theSkinsDir; };
  skin.userInterfaceSetting = [] { return getIntPreference("UserInterface", 0); };
  skin.videoMixingEnabled = [] { return cfg_enable_video_mixing_window; };
  skin.maximizeApp = FMaximizeApp;
  // The placed video buttons offer video mixing while it is off.
  skin.showEnableVideoButton = [] { showEnableVideoButton(cfg_enable_video_mixing_window ? 0 : 1); };

  InstallSettingsHooks();
  // The mixer channels' effect panels are the interface's skinned controls.
  InstallEffectParamsGui();
}
