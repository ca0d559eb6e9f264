#include "controllers/QZMidiQueue.h"

#include <atomic>

#include "common/QZCommonUtils.h"
#include "controllers/ControllerDrivers.h"
#include "controllers/ControllerHooks.h"
#include "controllers/Controllers.h"

CStdMemBuffer theMIDIqueue(32768, 0);

namespace {
constexpr int kRecordBytes = static_cast<int>(sizeof(TQZMidiRecord));
std::atomic<int> moreMidiMessagesAlreadySignaled{0};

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
  if (moreMidiMessagesAlreadySignaled.exchange(1) == 0) {
    if (!kova::controllers::GetControllerHooks().PostMidiProcessRequest()) {
      moreMidiMessagesAlreadySignaled.store(0);
    }
  }
  return queued;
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

bool MidiProcessingRequested() { return moreMidiMessagesAlreadySignaled.load() != 0; }
