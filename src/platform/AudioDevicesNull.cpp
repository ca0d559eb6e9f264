// The stand-in device of a machine without sound hardware: stereo out into
// nothing, stereo in of silence, periods paced by the monotonic clock so that
// everything driven by the audio thread runs at its real speed.
#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "platform/AudioDevices.h"
#include "platform/AudioDevicesInternal.h"
#include "platform/Clock.h"
#include "platform/RealtimeCheck.h"

namespace kova::platform {
namespace {

using audio_internal::PeriodBuffers;

constexpr AudioDeviceId kNullDeviceId = 1;
constexpr double kNullRate = 44100.0;
constexpr int kNullMinimumFrames = 32;
constexpr int kNullDefaultFrames = 512;

// There is one device under one fixed id, and queries naming another id answer false. Start
// launches a thread that stays in Run until Stop joins it, so a joinable thread_ is the running
// state the other methods test. Nothing here guards thread_ or frames_, so control calls must not
// overlap each other.
class NullAudioDevices final : public AudioDevices {
 public:
  explicit NullAudioDevices(bool noSoundHardware) : noSoundHardware_(noSoundHardware) {}
  // Stopping first is necessary because destroying a joinable std::thread ends the process. When
  // nothing runs, Stop merely answers false.
  ~NullAudioDevices() override { Stop(kNullDeviceId); }

  bool StandsInForMissingHardware() const { return noSoundHardware_; }

  const char* BackendName() const override { return "null"; }
  std::vector<AudioDeviceId> DeviceIds() override { return {kNullDeviceId}; }
  bool IsAlive(AudioDeviceId device) override { return device == kNullDeviceId; }

  bool GetName(AudioDeviceId device, std::string& name) override {
    if (device != kNullDeviceId) return false;
    name = kNullOutputDeviceName;
    return true;
  }
  bool GetMaker(AudioDeviceId device, std::string& maker) override {
    if (device != kNullDeviceId) return false;
    maker = "None";
    return true;
  }
  bool GetUid(AudioDeviceId device, std::string& uid) override {
    if (device != kNullDeviceId) return false;
    uid = "null-output";
    return true;
  }
  bool GetStreamConfiguration(AudioDeviceId device, bool input,
                              std::vector<int>& bufferChannels) override {
    if (device != kNullDeviceId) return false;
    bufferChannels = {2};
    return true;
  }
  // The comparison is exact: 44100.0 passes and 48000.0 does not. Input and output answer alike.
  bool CanSampleFloat(AudioDeviceId device, bool input, double rate) override {
    return device == kNullDeviceId && rate == kNullRate;
  }
  bool GetLatencyFrames(AudioDeviceId device, bool input, uint32_t& frames) override {
    if (device != kNullDeviceId) return false;
    frames = 0;
    return true;
  }
  bool GetBufferFrameSize(AudioDeviceId device, uint32_t& frames) override {
    if (device != kNullDeviceId) return false;
    frames = static_cast<uint32_t>(frames_);
    return true;
  }
  // Refused while the thread exists, which lets Run read frames_ without a lock. Otherwise the
  // request is clamped rather than rejected, so asking for 10 gives 32; callers learn the result
  // from GetBufferFrameSize.
  bool SetBufferFrameSize(AudioDeviceId device, uint32_t frames) override {
    if (device != kNullDeviceId || thread_.joinable()) return false;
    frames_ =
        static_cast<int>(std::clamp<uint32_t>(frames, kNullMinimumFrames, kMaxAudioPeriodFrames));
    return true;
  }
  bool GetBufferFrameSizeRange(AudioDeviceId device, double& minimum, double& maximum) override {
    if (device != kNullDeviceId) return false;
    minimum = kNullMinimumFrames;
    maximum = kMaxAudioPeriodFrames;
    return true;
  }
  bool GetNominalRate(AudioDeviceId device, bool input, double& rate) override {
    if (device != kNullDeviceId) return false;
    rate = kNullRate;
    return true;
  }
  // The rate never changes, so listeners are accepted and never called.
  bool AddRateListener(AudioDeviceId device, AudioRateListener listener, void* client) override {
    return device == kNullDeviceId && listener != nullptr;
  }
  bool RemoveRateListener(AudioDeviceId device, AudioRateListener listener, void* client) override {
    return device == kNullDeviceId;
  }

  bool Start(AudioDeviceId device, AudioIoProc proc, void* client) override {
    if (device != kNullDeviceId || proc == nullptr || thread_.joinable()) return false;
    // Everything Run reads is written before the thread is created, so the new thread sees it all
    // without taking a lock.
    input_.Allocate({2});
    output_.Allocate({2});
    proc_ = proc;
    client_ = client;
    stopping_ = false;
    thread_ = std::thread(&NullAudioDevices::Run, this);
    return true;
  }

  // Returns only after a procedure call in progress has finished. The thread joins Run, so the I/O
  // procedure itself must not call this.
  bool Stop(AudioDeviceId device) override {
    if (device != kNullDeviceId || !thread_.joinable()) return false;
    {
      // The flag is set under the mutex so that it cannot slip in between the waiter's check of
      // stopping_ and its sleep; the notification would then be lost until the wait timed out.
      std::lock_guard<std::mutex> lock(wakeMutex_);
      stopping_ = true;
    }
    wake_.notify_all();
    thread_.join();
    // Cleared only after the join, because Run uses both fields without a lock.
    proc_ = nullptr;
    client_ = nullptr;
    return true;
  }

  bool IsRunning(AudioDeviceId device) override {
    return device == kNullDeviceId && thread_.joinable();
  }

  AggregateStatus CreateAggregate(AudioDeviceId, AudioDeviceId, const std::string&,
                                  const std::string&, AudioDeviceId&) override {
    return AggregateStatus::kUnsupported;
  }
  bool DestroyAggregate(AudioDeviceId) override { return false; }

 private:
  // Waits until the monotonic clock reaches `deadline`; false when stopped first.
  bool WaitUntil(uint64_t deadline) {
    std::unique_lock<std::mutex> lock(wakeMutex_);
    // The loop checks the flag and the clock again after each wake, so a spurious or early wake
    // only leads to a shorter second wait.
    for (;;) {
      if (stopping_) return false;
      const uint64_t now = MonotonicTicks();
      if (now >= deadline) return true;
      wake_.wait_for(lock, std::chrono::nanoseconds(deadline - now));
    }
  }

  void Run() {
    audio_internal::PromoteCurrentThreadToRealtime();
    const int frames = frames_;
    // Kept as a double because the period is rarely a whole number of nanoseconds: 512 frames last
    // about 11,609,977.3. Deadlines are computed from the period count, so the rounding does not
    // add up over time.
    const double periodNs = frames * 1e9 / kNullRate;
    uint64_t start = MonotonicTicks();
    long periods = 0;
    double sampleTime = 0;
    for (;;) {
      // A period is handed over once its time has passed, as a device delivers
      // its input.
      const uint64_t deadline = start + static_cast<uint64_t>((periods + 1) * periodNs);
      if (!WaitUntil(deadline)) break;
      input_.Prepare(frames);
      output_.Prepare(frames);
      AudioIoTime now;
      now.sampleTime = sampleTime;
      // Read after the wait, so it is the actual time of the wake-up and may lie later than the
      // deadline. The same stamp serves as the current, input and output time.
      now.hostTimeNs = MonotonicTicks();
      {
        kova::rt::AudioThreadScope audioThread;
        proc_(kNullDeviceId, &now, &input_.List(), &now, &output_.List(), &now, client_);
      }
      ++periods;
      sampleTime += frames;
      // Far behind (a stalled procedure, a suspended machine): carry on from
      // now instead of rushing through the missed periods.
      const uint64_t after = MonotonicTicks();
      // This is the deadline of the period just run, since the count has already been raised.
      const uint64_t due = start + static_cast<uint64_t>(periods * periodNs);
      if (after > due + static_cast<uint64_t>(4 * periodNs)) {
        // Moving start makes the period just run count as due now. With 441 frames (10 ms), if
        // five periods are done at 120 ms instead of 50, start moves by 70 ms and the next
        // deadline is 130 ms. The sample time is left alone, so it stays continuous while the host
        // time jumps.
        start = after - static_cast<uint64_t>(periods * periodNs);
      }
    }
  }

  const bool noSoundHardware_;
  int frames_ = kNullDefaultFrames;
  AudioIoProc proc_ = nullptr;
  void* client_ = nullptr;
  PeriodBuffers input_;
  PeriodBuffers output_;
  std::thread thread_;
  std::mutex wakeMutex_;
  std::condition_variable wake_;
  bool stopping_ = false;
};

}  // namespace

std::unique_ptr<AudioDevices> CreateNullAudioDevices(bool noSoundHardware) {
  return std::make_unique<NullAudioDevices>(noSoundHardware);
}

// The cast gives null for another backend, and a null device created with the flag off answers
// false as well.
bool IsNoSoundHardwareStandIn(AudioDevices& devices) {
  const auto* null = dynamic_cast<const NullAudioDevices*>(&devices);
  return null != nullptr && null->StandsInForMissingHardware();
}

}  // namespace kova::platform
