#include "controllers/QZMidiQueue.h"

#include <atomic>
#include <chrono>

#include "common/QZCommonUtils.h"
#include "controllers/ControllerDrivers.h"
#include "controllers/ControllerHooks.h"
#include "controllers/Controllers.h"

CStdMemBuffer theMIDIqueue(32768, 0);

namespace {
constexpr int kRecordBytes = static_cast<int>(sizeof(TQZMidiRecord));
std::atomic<int> moreMidiMessagesAlreadySignaled{0};
// A processing turn asked for and not begun this long after its event was posted is taken for
// lost and asked for again. A turn that was only late is harmless twice: each record is taken
// from the ring once, and a second turn finds nothing or only records queued since.
constexpr int64_t kLostRequestMs = 250;
// When the outstanding turn's event was last posted (MIDI reader and display timer threads).
std::atomic<int64_t> requestPostedMs{0};

int64_t SteadyMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

// Posts a turn for the records in the queue unless one is asked for already.
void AskForATurn() {
  if (moreMidiMessagesAlreadySignaled.exchange(1) != 0) return;
  requestPostedMs.store(SteadyMs());
  if (!kova::controllers::GetControllerHooks().PostMidiProcessRequest()) {
    moreMidiMessagesAlreadySignaled.store(0);
  }
}

void Dispatch(const TQZMidiRecord& r) {
  if (r.controller != 0) {
    CQZHardwareController* controller =
        CQZHardwareController::FindLive(r.controller - 1, r.generation);
    if (controller == nullptr) return;  // the slot is gone or was made anew: stale record
    if (r.source == kMidiSourceIdentityReply) {
      controller->IdentityReplyGuiThread(r.data1);
    } else {
      controller->MIDICallbackGuiThread(r.status, r.channel, r.data1, r.data2, r.time);
    }
    return;
  }
  switch (r.source) {
    case kMidiSourceBehringer: case kMidiSourceHerculesMk: case kMidiSourceHerculesRMX:
    case kMidiSourceMaudio: case kMidiSourceReloop: case kMidiSourceHerculesMP3e2:
      DispatchBuiltInDriverMidi(r.source, r.status, r.channel, r.data1, r.data2, r.time);
      break;
    default:
      kova::controllers::GetControllerHooks().LearnedMidi(r.status, r.channel, r.data1, r.data2,
                                                          r.time);
      break;
  }
}
}  // namespace

int PutMidiData(int slot, uint32_t generation, int source, int status, int channel, int data1,
                int data2, int time) {
  if (theMIDIqueue.getUsed() / kRecordBytes > maxMidiMessages) {
    printdebugstring("error - overload - maxMidiMessages = %d", maxMidiMessages);
    return 0;
  }
  const TQZMidiRecord record{slot >= 0 ? slot + 1 : 0, source, status, channel, data1, data2,
                             time, generation};
  const int queued = theMIDIqueue.putBlock(&record, kRecordBytes);
  // Pairs with the fence of the drain: either the drain's second look sees this record, or
  // this side sees the cleared flag and posts.
  std::atomic_thread_fence(std::memory_order_seq_cst);
  AskForATurn();
  return queued;
}

void RepostLostMidiRequest() {
  if (!moreMidiMessagesAlreadySignaled.load()) return;
  const int64_t now = SteadyMs();
  int64_t posted = requestPostedMs.load();
  if (now - posted < kLostRequestMs) return;
  // The other thread that asks again may have done so just now.
  if (!requestPostedMs.compare_exchange_strong(posted, now)) return;
  kova::controllers::GetControllerHooks().PostMidiProcessRequest();
}

void MIDIProcessRequestCallback(void* /*window*/, int) {
  for (;;) {
    TQZMidiRecord record;
    while (theMIDIqueue.getBlock(&record, kRecordBytes) != 0) Dispatch(record);
    moreMidiMessagesAlreadySignaled.store(0);
    std::atomic_thread_fence(std::memory_order_seq_cst);
    // A record queued after the last take but before the flag was cleared found the flag
    // still set and posted nothing: look once more.
    if (theMIDIqueue.getUsed() < kRecordBytes) return;
  }
}

void LetTheMidiTurnGo() {
  moreMidiMessagesAlreadySignaled.store(0);
  // Pairs with the fence of PutMidiData, as the drain's does.
  std::atomic_thread_fence(std::memory_order_seq_cst);
  if (theMIDIqueue.getUsed() >= kRecordBytes) AskForATurn();
}

bool MidiProcessingRequested() { return moreMidiMessagesAlreadySignaled.load() != 0; }
