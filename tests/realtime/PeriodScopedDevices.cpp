/*
 * Puts a wrapper between a backend and the caller's I/O procedure, so that the backend's thread
 * stays inside an audio-period scope from one period to the next. Start hands the inner backend
 * the wrapper with this object as context. The wrapper forwards to the saved procedure, opens the
 * scope after the first period and ends it once LeaveLoopScope has raised its flag.
 */
#include "realtime/PeriodScopedDevices.h"

#include <chrono>
#include <cmath>
#include <new>
#include <thread>

namespace kova::test {

bool LoopScopedDevices::Start(kova::platform::AudioDeviceId d, kova::platform::AudioIoProc proc,
                              void* client) {
  // Stored before the inner Start, since the I/O thread may run a period before that call returns.
  proc_ = proc;
  client_ = client;
  leaveAsked_.store(false);
  leftScope.store(false);
  scopedPeriods.store(0);
  outputPeak.store(0.0f);
  return inner_->Start(d, &ScopedLoopPeriod, this);
}

bool LoopScopedDevices::LeaveLoopScope(double seconds) {
  leaveAsked_.store(true);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  while (!leftScope.load() && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return leftScope.load();
}

int LoopScopedDevices::ScopedLoopPeriod(kova::platform::AudioDeviceId device,
                                        const kova::platform::AudioIoTime* now,
                                        const kova::platform::AudioBufferList* input,
                                        const kova::platform::AudioIoTime* inputTime,
                                        kova::platform::AudioBufferList* output,
                                        const kova::platform::AudioIoTime* outputTime,
                                        void* context) {
  auto* self = static_cast<LoopScopedDevices*>(context);
  if (self->inLoopScope_ && self->leaveAsked_.load()) {
    // Placement new made the scope, so its destructor has to be called by hand, on the thread that
    // opened it.
    reinterpret_cast<AudioPeriodScope*>(self->loopScopeRoom_)->~AudioPeriodScope();
    self->inLoopScope_ = false;
    self->leftScope.store(true);
  }
  const bool scoped = self->inLoopScope_;
  if (scoped) self->scopedPeriods.fetch_add(1);
  const int answer =
      self->proc_(device, now, input, inputTime, output, outputTime, self->client_);
  if (scoped) {
    if (output != nullptr && output->count > 0 && output->buffers[0].data != nullptr) {
      const kova::platform::AudioStreamBuffer& b = output->buffers[0];
      // For example, 4096 bytes on 2 channels are 4096 / 4 / 2 = 512 frames, with channel 0 at
      // every second sample.
      const size_t frames = b.byteSize / sizeof(float) / static_cast<size_t>(b.channels);
      // A separate load and store are enough because only the I/O thread raises the peak.
      float peak = self->outputPeak.load(std::memory_order_relaxed);
      for (size_t f = 0; f < frames; ++f) peak = std::fmax(peak, std::fabs(b.data[f * b.channels]));
      self->outputPeak.store(peak, std::memory_order_relaxed);
    }
  } else if (!self->leaveAsked_.load() && !self->leftScope.load()) {
    // From the end of the first period on, everything the thread does is counted.
    new (self->loopScopeRoom_) AudioPeriodScope();
    self->inLoopScope_ = true;
  }
  return answer;
}

}  // namespace kova::test
