#ifndef QZ_SOUNDIO_QZMIDI_H
#define QZ_SOUNDIO_QZMIDI_H
// MIDI input and output over the platform MIDI service: the client "Tarnvale" with the
// ports "InPort" and "OutPort", the tables of inputs and outputs listed once at start-up,
// inputs that split each received packet into short messages and system-exclusive blocks,
// and outputs that send them.
//
// Threads: the tables are written by MIDI_init on the main thread before any input opens
// and read from both threads afterwards (the selected flags are atomic). Inputs and
// outputs are made, sent to and destroyed on the main thread; the callbacks of an input
// run on the MIDI reader thread.
#include <atomic>
#include <cstdint>

#include "platform/MidiSystem.h"

constexpr int MIDI_MAX_DEVICES = 100;

struct TQZMidiDevice {
  char* name = nullptr;        // owned, UTF-8
  int endpoint = -1;           // the service's index of the source or destination
  int networkSession = 0;      // no network sessions on this system
  std::atomic<int> selected{0};  // inputs: chosen for scripted controllers
};

extern TQZMidiDevice MIDI_IN_DEVICE[MIDI_MAX_DEVICES];
extern TQZMidiDevice MIDI_OUT_DEVICE[MIDI_MAX_DEVICES];
extern int MIDI_IN_DEVs;
extern int MIDI_OUT_DEVs;

// The set-up change callback (codes: 1 added, 2 removed, 4 setup changed, 8 property).
typedef void (*QZMidiSetupCallback)(void* context, int code);

// Creates the client and ports (when createClient is set) and fills the tables, at most
// MIDI_MAX_DEVICES entries each. Without a MIDI service the tables stay empty. Returns 1.
int MIDI_init(int createClient, QZMidiSetupCallback setupCallback);
// Closes the client and empties the tables (shut-down; tests that start over).
void MIDI_uninit();
// The names of the MIDI service's notification codes (see QZMidiSetupCallback); the
// line is printed and the set-up callback called for the first four.
void MIDINotificationHandler(int code, void* context);

typedef void (*QZMidiShortCallback)(void* context, int status, int channel, int data1, int data2,
                                    int time);
typedef void (*QZMidiSysExCallback)(void* context, const uint8_t* data, int length);

class CQZMidiIn;
// Splits one received packet for the input's callbacks: 3, 2 and 1 bytes are one short
// message; a longer packet starting with a system status goes whole to the
// system-exclusive callback; any other packet of 3 bytes or more is read as whole
// three-byte messages (no running status), the remainder dropped. Reader thread.
void MIDIReadHandler(const uint8_t* data, int length, int time, CQZMidiIn* input);

class CQZMidiIn : public kova::platform::MidiPacketSink {
 public:
  CQZMidiIn(int index, QZMidiShortCallback shortCallback, QZMidiSysExCallback sysexCallback,
            void* context);
  ~CQZMidiIn() override;
  CQZMidiIn(const CQZMidiIn&) = delete;
  CQZMidiIn& operator=(const CQZMidiIn&) = delete;

  void OnMidiPacket(const uint8_t* data, size_t length, int timeMs) override;

  int index;
  int open;
  void* context;
  QZMidiShortCallback shortCallback;
  QZMidiSysExCallback sysexCallback;
  int endpoint;
};

class CQZMidiOut {
 public:
  explicit CQZMidiOut(int index);
  ~CQZMidiOut();
  CQZMidiOut(const CQZMidiOut&) = delete;
  CQZMidiOut& operator=(const CQZMidiOut&) = delete;

  void out(uint8_t status, uint8_t data1, uint8_t data2);
  // 1..256 bytes as one packet; other lengths send nothing.
  void outlong(const uint8_t* data, unsigned length);

  int index;
  int open;
  int endpoint;
};

#endif  // QZ_SOUNDIO_QZMIDI_H
