// The test audio backend with every I/O procedure run inside an audio-period scope, so the
// allocation hook counts exactly what the periods do, and a count of the periods run so.
// Main thread only (the test backend pumps periods synchronously).
#pragma once

#include "platform/AudioDevicesTest.h"
#include "realtime/AllocationHook.h"

namespace kova::test {

class PeriodScopedDevices : public kova::platform::TestAudioDevices {
 public:
  bool Start(kova::platform::AudioDeviceId device, kova::platform::AudioIoProc proc,
             void* client) override {
    proc_ = proc;
    client_ = client;
    return TestAudioDevices::Start(device, &ScopedPeriod, this);
  }

  long scopedPeriods = 0;

 private:
  static int ScopedPeriod(kova::platform::AudioDeviceId device,
                          const kova::platform::AudioIoTime* now,
                          const kova::platform::AudioBufferList* input,
                          const kova::platform::AudioIoTime* inputTime,
                          kova::platform::AudioBufferList* output,
                          const kova::platform::AudioIoTime* outputTime, void* self) {
    auto* devices = static_cast<PeriodScopedDevices*>(self);
    AudioPeriodScope scope;
    ++devices->scopedPeriods;
    return devices->proc_(device, now, input, inputTime, output, outputTime, devices->client_);
  }

  kova::platform::AudioIoProc proc_ = nullptr;
  void* client_ = nullptr;
};

}  // namespace kova::test
