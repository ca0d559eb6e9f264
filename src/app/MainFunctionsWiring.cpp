// Start-up connects the parts of the application to each other: the toolkit-free tables
// through which the settings reactions, the skinned windows and the mixer channels reach
// services above them. Main thread only, before the main window exists.
#include "app/MainFunctions.h"
#include "app/SettingsHooks.h"
#include "dsp/QZMixerChannel.h"
#include "gui/CEffectParamsGui.h"

void InstallApplicationServices() {
  InstallAppServices();
  InstallControllerServices();
  InstallListActions();
  ConnectSamplerPanelServices();
  InstallDisplayTick();
  InstallSettingsHooks();
  // The mixer channels' effect panels are the interface's skinned controls.
  EffectPanelHooks.create = CreateEffectPanel;
  EffectPanelHooks.destroy = DestroyEffectPanel;
  EffectPanelHooks.arrange = ArrangeEffectPanel;
  EffectPanelHooks.createWaiting = CreateWaitingEntryPanel;
  EffectPanelHooks.scroll = ShowEffectPageScroll;
  InstallEffectParamsGui();
}
