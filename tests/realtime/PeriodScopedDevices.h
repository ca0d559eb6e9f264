// The audio backends with their periods counted by the allocation hook.
//
// PeriodScopedDevices: the test backend with every I/O procedure run inside an
// audio-period scope, so the allocation hook counts exactly what the periods do, and a
// count of the periods run so. Main thread only (the test backend pumps periods
// synchronously).
//
// LoopScopedDevices: any other backend (the ALSA one on a PCM that needs no sound card)
// with the whole of its I/O thread's loop counted, not only the procedure: from the end
// of the first period on, the thread stays inside an audio-period scope (its waits and
// transfers, its buffer preparation, the procedure) until the owner asks it to leave.
#pragma once

#include <atomic>
#include <memory>
#include <string>
#include <utility>
#include <vector>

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

// Threads: Start, Stop and LeaveLoopScope on the owner's (main) thread; the procedure on
// the one running device's I/O thread; the counters are atomics read by the owner.
class LoopScopedDevices final : public kova::platform::AudioDevices {
 public:
  explicit LoopScopedDevices(std::unique_ptr<kova::platform::AudioDevices> inner)
      : inner_(std::move(inner)) {}

  // Periods that started inside the scope, and whether the I/O thread has left it.
  std::atomic<long> scopedPeriods{0};
  std::atomic<bool> leftScope{false};
  // The peak level of output channel 0 over the scoped periods.
  std::atomic<float> outputPeak{0.0f};

  // Asks the I/O thread to leave the scope at the start of its next period; true once
  // it has (false when it did not within `seconds`, e.g. a stalled device).
  bool LeaveLoopScope(double seconds);

  const char* BackendName() const override { return inner_->BackendName(); }
  std::vector<kova::platform::AudioDeviceId> DeviceIds() override { return inner_->DeviceIds(); }
  bool IsAlive(kova::platform::AudioDeviceId d) override { return inner_->IsAlive(d); }
  bool GetName(kova::platform::AudioDeviceId d, std::string& s) override {
    return inner_->GetName(d, s);
  }
  bool GetMaker(kova::platform::AudioDeviceId d, std::string& s) override {
    return inner_->GetMaker(d, s);
  }
  bool GetUid(kova::platform::AudioDeviceId d, std::string& s) override {
    return inner_->GetUid(d, s);
  }
  bool GetStreamConfiguration(kova::platform::AudioDeviceId d, bool input,
                              std::vector<int>& channels) override {
    return inner_->GetStreamConfiguration(d, input, channels);
  }
  bool CanSampleFloat(kova::platform::AudioDeviceId d, bool input, double rate) override {
    return inner_->CanSampleFloat(d, input, rate);
  }
  bool GetLatencyFrames(kova::platform::AudioDeviceId d, bool input, uint32_t& f) override {
    return inner_->GetLatencyFrames(d, input, f);
  }
  bool GetBufferFrameSize(kova::platform::AudioDeviceId d, uint32_t& f) override {
    return inner_->GetBufferFrameSize(d, f);
  }
  bool SetBufferFrameSize(kova::platform::AudioDeviceId d, uint32_t f) override {
    return inner_->SetBufferFrameSize(d, f);
  }
  bool GetBufferFrameSizeRange(kova::platform::AudioDeviceId d, double& lo, double& hi) override {
    return inner_->GetBufferFrameSizeRange(d, lo, hi);
  }
  bool GetNominalRate(kova::platform::AudioDeviceId d, bool input, double& rate) override {
    return inner_->GetNominalRate(d, input, rate);
  }
  bool AddRateListener(kova::platform::AudioDeviceId d, kova::platform::AudioRateListener l,
                       void* client) override {
    return inner_->AddRateListener(d, l, client);
  }
  bool RemoveRateListener(kova::platform::AudioDeviceId d, kova::platform::AudioRateListener l,
                          void* client) override {
    return inner_->RemoveRateListener(d, l, client);
  }
  bool Start(kova::platform::AudioDeviceId d, kova::platform::AudioIoProc proc,
             void* client) override;
  bool Stop(kova::platform::AudioDeviceId d) override { return inner_->Stop(d); }
  bool IsRunning(kova::platform::AudioDeviceId d) override { return inner_->IsRunning(d); }
  kova::platform::AggregateStatus CreateAggregate(kova::platform::AudioDeviceId a,
                                                  kova::platform::AudioDeviceId b,
                                                  const std::string& name, const std::string& uid,
                                                  kova::platform::AudioDeviceId& made) override {
    return inner_->CreateAggregate(a, b, name, uid, made);
  }
  bool DestroyAggregate(kova::platform::AudioDeviceId d) override {
    return inner_->DestroyAggregate(d);
  }

 private:
  static int ScopedLoopPeriod(kova::platform::AudioDeviceId device,
                              const kova::platform::AudioIoTime* now,
                              const kova::platform::AudioBufferList* input,
                              const kova::platform::AudioIoTime* inputTime,
                              kova::platform::AudioBufferList* output,
                              const kova::platform::AudioIoTime* outputTime, void* self);

  std::unique_ptr<kova::platform::AudioDevices> inner_;
  kova::platform::AudioIoProc proc_ = nullptr;
  void* client_ = nullptr;
  std::atomic<bool> leaveAsked_{false};
  // The I/O thread's own: the scope it stays in between periods, made and ended on that
  // thread only (a thread that ends inside it takes its mark along; nothing is left to end).
  alignas(AudioPeriodScope) unsigned char loopScopeRoom_[sizeof(AudioPeriodScope)];
  bool inLoopScope_ = false;
};

}  // namespace kova::test
