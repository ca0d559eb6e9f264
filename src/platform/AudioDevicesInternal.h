// Pieces the audio device backends share; not for the engine.
#pragma once

#include <memory>
#include <vector>

#include "platform/AudioDevices.h"

namespace kova::platform::audio_internal {

// The buffers of one direction of a running device, allocated once for the
// longest period so that a period never allocates.
class PeriodBuffers {
 public:
  // Main thread, before the device runs. Channel counts beyond the list's
  // capacity are dropped.
  void Allocate(const std::vector<int>& bufferChannels);

  // Device thread: sets every buffer to `frames` (at most
  // kMaxAudioPeriodFrames) and silences it.
  void Prepare(int frames);

  AudioBufferList& List() { return list_; }
  int TotalChannels() const { return totalChannels_; }

 private:
  std::vector<std::unique_ptr<float[]>> storage_;
  AudioBufferList list_;
  int totalChannels_ = 0;
};

// Asks for SCHED_FIFO for the calling thread; false (and nothing changed) when
// the system does not allow it.
bool PromoteCurrentThreadToRealtime();

}  // namespace kova::platform::audio_internal
