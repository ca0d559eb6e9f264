// The test backend (KOVA_AUDIO=test): devices described in code, periods run
// on the caller's thread by Pump, the output of every period kept, the input
// played from a script, and rate and period changes made on demand.
#pragma once

#include <cstddef>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/AudioDevices.h"

namespace kova::platform {

struct TestAudioDeviceConfig {
  std::string name = "Test device";
  std::string maker = "Test maker";
  std::string uid;  // empty: the device has no unique id
  std::vector<int> outputBuffers{2};
  std::vector<int> inputBuffers{2};
  std::vector<double> floatRates{44100.0, 48000.0};  // rates accepted as float PCM
  double nominalRate = 44100.0;                      // both sides
  int bufferFramesMinimum = 32;
  int bufferFramesMaximum = kMaxAudioPeriodFrames;
  int bufferFrames = 512;
  uint32_t latencyFrames = 0;
  bool alive = true;
};

class TestAudioDevices : public AudioDevices {
 public:
  TestAudioDevices();
  ~TestAudioDevices() override;

  // Set-up. AddDevice answers the new device's id. Reset stops and removes
  // every device and forgets the aggregate setting.
  AudioDeviceId AddDevice(const TestAudioDeviceConfig& config);
  void Reset();
  // Off by default, as on Linux; when on, aggregates are built from the two
  // devices' buffers, first device first.
  void SetAggregatesSupported(bool supported);

  // Runs `periods` periods of every running device (period by period, devices
  // in id order) on the calling thread. Answers the number of I/O procedure
  // calls made.
  int Pump(int periods);

  // Every output frame of the device's periods so far, interleaved over all
  // its output channels (buffers in order), at the device's rate.
  std::vector<float> CapturedOutput(AudioDeviceId device) const;
  size_t CapturedFrames(AudioDeviceId device) const;
  void ClearCapturedOutput(AudioDeviceId device);

  // Frames interleaved over all the device's input channels, handed out in
  // order by the coming periods (appended to what is still queued); silence
  // once they are used up.
  void ScriptInput(AudioDeviceId device, const std::vector<float>& frames);
  size_t ScriptedFramesLeft(AudioDeviceId device) const;

  // The device's nominal rate changes on one side, or on both (output side
  // first); each registered listener hears it before this returns.
  void InjectRateChange(AudioDeviceId device, bool input, double rate);
  void InjectRateChange(AudioDeviceId device, double rate);

  // From the next period on, the device delivers `frames` frames per period
  // (1 .. kMaxAudioPeriodFrames, clamped), whatever was asked.
  void InjectPeriodChange(AudioDeviceId device, int frames);

  // How many periods the device has run since it was added.
  long PeriodsRun(AudioDeviceId device) const;

  // AudioDevices
  const char* BackendName() const override { return "test"; }
  std::vector<AudioDeviceId> DeviceIds() override;
  bool IsAlive(AudioDeviceId device) override;
  bool GetName(AudioDeviceId device, std::string& name) override;
  bool GetMaker(AudioDeviceId device, std::string& maker) override;
  bool GetUid(AudioDeviceId device, std::string& uid) override;
  bool GetStreamConfiguration(AudioDeviceId device, bool input,
                              std::vector<int>& bufferChannels) override;
  bool CanSampleFloat(AudioDeviceId device, bool input, double rate) override;
  bool GetLatencyFrames(AudioDeviceId device, bool input, uint32_t& frames) override;
  bool GetBufferFrameSize(AudioDeviceId device, uint32_t& frames) override;
  bool SetBufferFrameSize(AudioDeviceId device, uint32_t frames) override;
  bool GetBufferFrameSizeRange(AudioDeviceId device, double& minimum, double& maximum) override;
  bool GetNominalRate(AudioDeviceId device, bool input, double& rate) override;
  bool AddRateListener(AudioDeviceId device, AudioRateListener listener, void* client) override;
  bool RemoveRateListener(AudioDeviceId device, AudioRateListener listener, void* client) override;
  bool Start(AudioDeviceId device, AudioIoProc proc, void* client) override;
  bool Stop(AudioDeviceId device) override;
  bool IsRunning(AudioDeviceId device) override;
  AggregateStatus CreateAggregate(AudioDeviceId first, AudioDeviceId second,
                                  const std::string& name, const std::string& uid,
                                  AudioDeviceId& aggregate) override;
  bool DestroyAggregate(AudioDeviceId aggregate) override;

 private:
  struct Device;
  Device* Find(AudioDeviceId device) const;

  // Recursive: a procedure or listener called from Pump or InjectRateChange may
  // call back into the backend on the same thread.
  mutable std::recursive_mutex mutex_;
  std::vector<std::unique_ptr<Device>> devices_;
  AudioDeviceId nextId_ = 1;
  bool aggregatesSupported_ = false;
};

// The process's devices when they are the test backend, else null.
TestAudioDevices* SystemTestAudioDevices();

}  // namespace kova::platform
