#pragma once
// The hand-over of received MIDI from the MIDI reader thread to the main thread: 32-byte
// records in theMIDIqueue, one posted processing turn per batch, and the drain that gives
// each record to its controller slot, to a built-in driver or to the learned map.
//
// Threads: PutMidiData runs on the MIDI reader thread only (one producer; it allocates
// nothing and takes no lock); MIDIProcessRequestCallback on the main thread only (one
// consumer); RepostLostMidiRequest on the display timer thread. The already-signalled flag
// and the time of the last post are atomic.
#include <cstdint>

#include "common/QZStdBuffer.h"

// One queued message: eight 32-bit words in host order.
struct TQZMidiRecord {
  int32_t controller;  // slot + 1 of the controller that received it, 0 for none
  int32_t source;      // 1 .. 32 a built-in driver, -1 a scripted controller, -2 identity reply
  int32_t status;      // status with the channel bits cleared; identity reply: 0xF0
  int32_t channel;
  int32_t data1;       // identity reply: the matched script's index, -1 for none
  int32_t data2;
  int32_t time;
  uint32_t generation;  // the slot's generation when the record was queued
};
static_assert(sizeof(TQZMidiRecord) == 32, "a MIDI queue record is 32 bytes");

constexpr int maxMidiMessages = 1000;
constexpr int kMidiSourceScripted = -1;
constexpr int kMidiSourceIdentityReply = -2;

extern CStdMemBuffer theMIDIqueue;

// Queues one record (slot -1 for none); 1 when queued, 0 when dropped for overload.
int PutMidiData(int slot, uint32_t generation, int source, int status, int channel, int data1,
                int data2, int time);

// Asks the main thread once more for a processing turn requested and not begun for a while
// (its event was lost on the way). The display timer calls it on each of its wakes: the MIDI
// reader thread, waiting for the next message, cannot.
void RepostLostMidiRequest();

// Drains the queue on the main thread; the arguments are the window and the event's integer.
// Safe to run again from a loop inside a record's handler (a menu it opens): the records
// queued meanwhile are taken there, each once.
void MIDIProcessRequestCallback(void* window, int);

// The running processing turn waits for the user (a question inside a record's handler):
// the next records are posted a turn of their own at once, which the question's loop runs.
// Main thread only, inside MIDIProcessRequestCallback.
void LetTheMidiTurnGo();

// Whether a processing turn has been posted and not yet finished (for tests).
bool MidiProcessingRequested();
