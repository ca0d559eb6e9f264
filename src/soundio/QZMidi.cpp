/*
 * Lists the MIDI service's sources and destinations in two fixed tables and lets inputs and
 * outputs be opened by table index. MIDI_init has to run before an input or output is made,
 * because their constructors look up the service's endpoint in the tables and leave the object
 * closed when there is no entry. Received packets reach CQZMidiIn::OnMidiPacket, which hands them
 * to MIDIReadHandler to be split for the input's callbacks, while outgoing bytes go straight to
 * the service's Send.
 */
#include "soundio/QZMidi.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "common/QZCommonUtils.h"

using kova::platform::GetMidiSystem;

TQZMidiDevice MIDI_IN_DEVICE[MIDI_MAX_DEVICES];
TQZMidiDevice MIDI_OUT_DEVICE[MIDI_MAX_DEVICES];
int MIDI_IN_DEVs = 0;
int MIDI_OUT_DEVs = 0;

namespace {

QZMidiSetupCallback theSetupCallback = nullptr;

char* CopyName(const std::string& name) {
  // The extra byte holds the terminating zero; EmptyTable frees the array with delete[].
  char* copy = new char[name.size() + 1];
  std::memcpy(copy, name.c_str(), name.size() + 1);
  return copy;
}

// Appends at count, so a table not emptied first keeps its old entries; names beyond the table's
// size are left out.
void FillTable(TQZMidiDevice* table, int& count, const std::vector<std::string>& names) {
  for (size_t i = 0; i < names.size() && count < MIDI_MAX_DEVICES; ++i) {
    TQZMidiDevice& entry = table[count++];
    entry.name = CopyName(names[i]);
    entry.endpoint = static_cast<int>(i);
    entry.networkSession = 0;
    entry.selected.store(0, std::memory_order_relaxed);
  }
}

void EmptyTable(TQZMidiDevice* table, int& count) {
  for (int i = 0; i < count; ++i) {
    delete[] table[i].name;
    table[i].name = nullptr;
    table[i].endpoint = -1;
    table[i].selected.store(0, std::memory_order_relaxed);
  }
  count = 0;
}

}  // namespace

int MIDI_init(int createClient, QZMidiSetupCallback setupCallback) {
  auto& midi = GetMidiSystem();
  if (createClient != 0) {
    // Stored before Open, so a notification that arrives during it would find the callback.
    theSetupCallback = setupCallback;
    if (!midi.Open("Tarnvale", "InPort", "OutPort")) {
      printdebugstring("MIDI: no sequencer, no MIDI devices");
      return 1;
    }
  }
  FillTable(MIDI_IN_DEVICE, MIDI_IN_DEVs, midi.SourceNames());
  FillTable(MIDI_OUT_DEVICE, MIDI_OUT_DEVs, midi.DestinationNames());
  return 1;
}

void MIDI_uninit() {
  GetMidiSystem().Close();
  EmptyTable(MIDI_IN_DEVICE, MIDI_IN_DEVs);
  EmptyTable(MIDI_OUT_DEVICE, MIDI_OUT_DEVs);
  theSetupCallback = nullptr;
}

void MIDINotificationHandler(int code, void* context) {
  const char* name = "kMIDIMsg OTHER (unknown)";
  switch (code) {
    case 4: name = "kMIDIMsgSetupChanged"; break;
    case 1: name = "kMIDIMsgObjectAdded"; break;
    case 2: name = "kMIDIMsgObjectRemoved"; break;
    case 8: name = "kMIDIMsgPropertyChanged"; break;
    default: break;
  }
  std::printf("%s\n", name);
  std::fflush(stdout);
  if ((code == 1 || code == 2 || code == 4 || code == 8) && theSetupCallback != nullptr) {
    theSetupCallback(context, code);
  }
}

void MIDIReadHandler(const uint8_t* data, int length, int time, CQZMidiIn* input) {
  if (input == nullptr || data == nullptr || length <= 0) return;
  const int status = data[0] & 0xF0;
  const int channel = data[0] & 0x0F;
  QZMidiShortCallback shortCallback = input->shortCallback;
  if (length <= 3) {
    if (shortCallback == nullptr) return;
    // Data bytes the packet lacks are passed as -1: the two bytes C1 05 give status 0xC0, channel
    // 1, data1 5 and data2 -1.
    shortCallback(input->context, status, channel, length >= 2 ? data[1] : -1,
                  length >= 3 ? data[2] : -1, time);
    return;
  }
  if (status == 0xF0) {
    if (input->sysexCallback != nullptr) input->sysexCallback(input->context, data, length);
    return;
  }
  if (shortCallback == nullptr) return;
  // Seven bytes give two messages, at 0 and 3; at 6 the test 9 <= 7 fails, which keeps data[i + 2]
  // inside the packet.
  for (int i = 0; i + 3 <= length; i += 3) {
    shortCallback(input->context, data[i] & 0xF0, data[i] & 0x0F, data[i + 1], data[i + 2], time);
  }
}

CQZMidiIn::CQZMidiIn(int index, QZMidiShortCallback shortCallback,
                     QZMidiSysExCallback sysexCallback, void* context)
    : index(index),
      open(0),
      context(context),
      shortCallback(shortCallback),
      sysexCallback(sysexCallback),
      endpoint(-1) {
  // An index past the end falls back to the last input: with 3 inputs, 7 becomes 2. With no inputs
  // it becomes -1, and the next test leaves the input closed.
  if (this->index >= MIDI_IN_DEVs) this->index = MIDI_IN_DEVs - 1;
  if (this->index < 0 || this->index >= MIDI_IN_DEVs) return;
  endpoint = MIDI_IN_DEVICE[this->index].endpoint;
  if (endpoint < 0) return;
  if (GetMidiSystem().Connect(endpoint, this)) open = 1;
}

CQZMidiIn::~CQZMidiIn() {
  if (open != 0) GetMidiSystem().Disconnect(endpoint, this);
  open = 0;
}

void CQZMidiIn::OnMidiPacket(const uint8_t* data, size_t length, int timeMs) {
  MIDIReadHandler(data, static_cast<int>(length), timeMs, this);
}

CQZMidiOut::CQZMidiOut(int index) : index(index), open(0), endpoint(-1) {
  // Unlike an input's, an index past the end is not moved to the last device; the output stays
  // closed and its sends do nothing.
  if (index < 0 || index >= MIDI_OUT_DEVs) return;
  endpoint = MIDI_OUT_DEVICE[index].endpoint;
  if (endpoint >= 0) open = 1;
}

CQZMidiOut::~CQZMidiOut() { open = 0; }

void CQZMidiOut::out(uint8_t status, uint8_t data1, uint8_t data2) {
  if (open == 0) return;
  const uint8_t bytes[3] = {status, data1, data2};
  GetMidiSystem().Send(endpoint, bytes, 3);
}

void CQZMidiOut::outlong(const uint8_t* data, unsigned length) {
  if (open == 0 || data == nullptr || length == 0 || length > 256) return;
  GetMidiSystem().Send(endpoint, data, length);
}
