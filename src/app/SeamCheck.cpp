/*
 * Looks for function hooks between the program's layers that nobody has filled, and ends the
 * process with the name of the first one found. Each seam has a checker that returns null when
 * complete or else a printable entry name; a table of these checkers is walked in order. The check
 * only reads the hooks, so the wiring has to be done before it runs. Builds with KOVA_RT_CHECK
 * also keep a list of callbacks that can alter the wiring of one start.
 */
#include "app/SeamCheck.h"

#include <cstdio>
#include <cstdlib>
#include <vector>

#include "app/SettingsHooks.h"
#include "controllers/ControllerHooks.h"
#include "dsp/CEffectEditorDialog.h"
#include "dsp/QZMixerChannel.h"
#include "gui/QZAppServices.h"
#include "gui/QZSamplerGui.h"

namespace kova::app {

namespace {

// The controller layer's hooks are one interface without default bodies: installed means
// every entry is there.
const char* EmptyControllerHooksEntry() {
  return kova::controllers::ControllerHooksInstalled() ? nullptr : "ControllerHooks.installed";
}

const char* FirstEmptyAppService() {
  const QZAppServices& s = GetAppServices();
// Stringizing the member keeps the reported name equal to the one tested. A member added to
// QZAppServices is checked only once it has its own line below.
#define KOVA_CHECK_ENTRY(entry) \
  if (!s.entry) return "QZAppServices::" #entry;
  KOVA_CHECK_ENTRY(getApplicationMainWindow)
  KOVA_CHECK_ENTRY(initializeAppControls)
  KOVA_CHECK_ENTRY(guiIdle)
  KOVA_CHECK_ENTRY(about)
  KOVA_CHECK_ENTRY(preferences)
  KOVA_CHECK_ENTRY(help)
  KOVA_CHECK_ENTRY(displayTick)
  KOVA_CHECK_ENTRY(menuSelected)
  KOVA_CHECK_ENTRY(learningModeActivated)
  KOVA_CHECK_ENTRY(checkIfNoteShouldBeInToggledMode)
  KOVA_CHECK_ENTRY(setKbCurrentIndex)
  KOVA_CHECK_ENTRY(midiProcessRequest)
  KOVA_CHECK_ENTRY(getDeckAudioSource)
  KOVA_CHECK_ENTRY(showEnableVideoButtons)
  KOVA_CHECK_ENTRY(setVideoMixingWindowEnabled)
  KOVA_CHECK_ENTRY(listPreview)
  KOVA_CHECK_ENTRY(listSearchStop)
  KOVA_CHECK_ENTRY(listClear)
  KOVA_CHECK_ENTRY(listAddDialog)
  KOVA_CHECK_ENTRY(deckLoadFromCursor)
  KOVA_CHECK_ENTRY(analyzeSongFromCursor)
  KOVA_CHECK_ENTRY(analyzeAllSongsFromList)
  KOVA_CHECK_ENTRY(editFileInfo)
#undef KOVA_CHECK_ENTRY
  return nullptr;
}

const char* FirstEmptyEffectPanelHook() {
  if (!EffectPanelHooks.create) return "TEffectPanelHooks::create";
  if (!EffectPanelHooks.destroy) return "TEffectPanelHooks::destroy";
  if (!EffectPanelHooks.arrange) return "TEffectPanelHooks::arrange";
  if (!EffectPanelHooks.createWaiting) return "TEffectPanelHooks::createWaiting";
  if (!EffectPanelHooks.scroll) return "TEffectPanelHooks::scroll";
  if (!EffectEditorButtonSwitch) return "EffectEditorButtonSwitch";
  if (!EffectEditorFloat) return "EffectEditorFloat";
  return nullptr;
}

const char* FirstEmptySamplerPanelService() {
  const QZSamplerPanelServices& s = SamplerPanelServices();
  if (!s.player) return "QZSamplerPanelServices::player";
  if (!s.mixer) return "QZSamplerPanelServices::mixer";
  if (!s.samplesFolder) return "QZSamplerPanelServices::samplesFolder";
  if (!s.slotCleared) return "QZSamplerPanelServices::slotCleared";
  return nullptr;
}

// One row per seam.
using FirstEmptyEntry = const char* (*)();
// Row order decides which name is reported when several seams have gaps: with both guiIdle and
// EffectPanelHooks.create empty, the result is "QZAppServices::guiIdle".
const FirstEmptyEntry kSeams[] = {
    EmptyControllerHooksEntry,
    FirstEmptySettingsHook,
    FirstEmptyAppService,
    FirstEmptyEffectPanelHook,
    FirstEmptySamplerPanelService,
};

}  // namespace

const char* FirstEmptySeamEntry() {
  for (FirstEmptyEntry seam : kSeams) {
    if (const char* entry = seam()) return entry;
  }
  return nullptr;
}

void CheckSeamsFilled() {
  const char* entry = FirstEmptySeamEntry();
  if (entry == nullptr) return;
  std::fprintf(stderr, "start-up found the seam entry %s empty\n", entry);
  // Abort skips destructors and atexit handlers, so no shutdown code runs against half-filled
  // hooks.
  std::abort();
}

#if defined(KOVA_RT_CHECK) && KOVA_RT_CHECK
namespace {
// The function-local static is built on first use, so registering from another file's static
// initializer works too.
std::vector<void (*)()>& WiringAmendments() {
  static std::vector<void (*)()> amendments;
  return amendments;
}
}  // namespace

void AmendWiringOfNextStart(void (*amend)()) { WiringAmendments().push_back(amend); }

void RunWiringAmendments() {
  std::vector<void (*)()> amendments;
  // Swapping empties the shared list first: each amendment runs once, and one registered during
  // the loop waits for the next call instead of invalidating the iteration.
  amendments.swap(WiringAmendments());
  for (void (*amend)() : amendments) amend();
}
#endif

}  // namespace kova::app
