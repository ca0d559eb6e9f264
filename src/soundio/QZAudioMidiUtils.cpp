/*
 * Looks up MIDI inputs in the shared MIDI_IN_DEVICE table by name or index, and reads or sets the
 * selected flag kept there; indices outside the table are ignored.
 */
#include "soundio/QZAudioMidiUtils.h"

#include <cstring>

#include "common/QZCommonUtils.h"
#include "soundio/QZMidi.h"

int getMidiDeviceInputTotal() { return MIDI_IN_DEVs; }

int getMidiDeviceIndexFromInputName(const char* name) {
  if (name == nullptr) return -1;
  // When two inputs share a name, the lowest index wins.
  for (int i = 0; i < MIDI_IN_DEVs; ++i) {
    if (MIDI_IN_DEVICE[i].name != nullptr && std::strcmp(MIDI_IN_DEVICE[i].name, name) == 0) {
      return i;
    }
  }
  return -1;
}

int getMidiDeviceInputNameFromIndex(int index, char* buffer, int bufferSize) {
  if (buffer == nullptr || bufferSize <= 0) return 0;
  if (index < 0 || index >= MIDI_IN_DEVs) {
    buffer[0] = 0;
    return 0;
  }
  CopyUtf8Bounded(buffer, static_cast<size_t>(bufferSize), MIDI_IN_DEVICE[index].name);
  return 1;
}

int getMidiDeviceInputSelected(int index) {
  if (index < 0 || index >= MIDI_IN_DEVs) return 0;
  // Relaxed order makes the flag itself atomic but orders no other data around it.
  return MIDI_IN_DEVICE[index].selected.load(std::memory_order_relaxed);
}

void setMidiDeviceInputSelected(int index, int selected) {
  if (index < 0 || index >= MIDI_IN_DEVs) return;
  MIDI_IN_DEVICE[index].selected.store(selected, std::memory_order_relaxed);
}
