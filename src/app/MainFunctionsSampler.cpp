/*
 * Connects the sampler panels to the program's sampler slots, mixer and samples folder through
 * function pointers.
 */
#include "app/MainFunctions.h"
#include "gui/QZSamplerGui.h"

namespace {

CSamplerPlayer* SamplerSlot(int slot) {
  // Slot -1 or kSamplerSlots gives null, not a read outside the array.
  return slot >= 0 && slot < kSamplerSlots ? Sampler[slot] : nullptr;
}
CQZMixer* TheMixer() {
  return mixer;
}
wxString SamplesFolder() {
  return theSamplesDir;
}

}  // namespace

void ConnectSamplerPanelServices() {
  QZSamplerPanelServices& services = SamplerPanelServices();
  services.player = &SamplerSlot;
  // A function, not the pointer's value: a mixer set later is still found.
  services.mixer = &TheMixer;
  services.samplesFolder = &SamplesFolder;
  services.slotCleared = &SamplerSlotCleared;
}
