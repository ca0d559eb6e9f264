// The application's answers to what the settings reactions need: skin discovery and loading,
// the decks' key lock and the automatic mix. Main thread only, filled once at start-up.
#include <wx/combobox.h>

#include "app/MainFunctions.h"
#include "app/QZHandlers.h"
#include "app/QZSkins.h"
#include "app/SettingsHooks.h"

void InstallSettingsHooks() {
  QZSettingsHooks& hooks = GetSettingsHooks();
  hooks.scanAllSkins = [](wxComboBox* box) { scanAllSkins(box); };
  hooks.getDefaultSkin = getDefaultSkin;
  hooks.loadSkin = loadSkin;
  hooks.setKeyLock = setKeyLock;
  hooks.autoMixNext = [] { FAutoMixNext(0, -1, -1); };
}

const char* FirstEmptySettingsHook() {
  const QZSettingsHooks& hooks = GetSettingsHooks();
  if (!hooks.scanAllSkins) return "QZSettingsHooks::scanAllSkins";
  if (!hooks.getDefaultSkin) return "QZSettingsHooks::getDefaultSkin";
  if (!hooks.loadSkin) return "QZSettingsHooks::loadSkin";
  if (!hooks.setKeyLock) return "QZSettingsHooks::setKeyLock";
  if (!hooks.autoMixNext) return "QZSettingsHooks::autoMixNext";
  return nullptr;
}
