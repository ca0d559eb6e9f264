/*
 * Simulates audio devices in memory, with time advancing only when Pump is called. Each device is
 * a record in devices_, looked up by id under one recursive mutex. Start prepares its buffers and
 * stores the I/O procedure; each pumped period then fills the input from the script, calls the
 * procedure and appends its output to the capture. Rate and period changes are injected from
 * outside, and listeners run synchronously on the injecting thread. An aggregate is an ordinary
 * device record whose configuration is merged from two others.
 */
#include "platform/AudioDevicesTest.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "platform/AudioDevicesInternal.h"
#include "platform/Clock.h"
#include "platform/RealtimeCheck.h"

namespace kova::platform {

using audio_internal::PeriodBuffers;
using Lock = std::lock_guard<std::recursive_mutex>;

// The configuration is fixed once the device is added, while the rates and the period length can
// change. Capture, script position, sample time and period count carry over a stop and a restart,
// so a test can read results after stopping.
struct TestAudioDevices::Device {
  AudioDeviceId id = kNoAudioDevice;
  TestAudioDeviceConfig config;
  bool aggregate = false;
  // The two sides start equal and can drift apart when a rate change is injected on one of them.
  double outputRate = 44100.0;
  double inputRate = 44100.0;
  int bufferFrames = 512;  // requested, or in force while running
  std::vector<std::pair<AudioRateListener, void*>> listeners;

  bool running = false;
  AudioIoProc proc = nullptr;
  void* client = nullptr;
  PeriodBuffers input;
  PeriodBuffers output;
  double sampleTime = 0;
  long periods = 0;

  std::vector<float> captured;
  std::vector<float> script;
  // Stays between 0 and script.size(); the samples before it are dropped at the next ScriptInput.
  size_t scriptRead = 0;  // samples of `script` already handed out

  int OutputChannels() const {
    int total = 0;
    for (int c : config.outputBuffers) total += std::max(c, 0);
    return total;
  }
  int InputChannels() const {
    int total = 0;
    for (int c : config.inputBuffers) total += std::max(c, 0);
    return total;
  }
};

namespace {

// Works on its own copy. Buffers past the limit are dropped, and a negative channel count becomes
// 0 while its buffer keeps its place: {2, -1} turns into {2, 0}.
std::vector<int> CappedBuffers(std::vector<int> buffers) {
  if (buffers.size() > static_cast<size_t>(kMaxAudioStreamBuffers)) {
    buffers.resize(kMaxAudioStreamBuffers);
  }
  for (int& channels : buffers) channels = std::max(channels, 0);
  return buffers;
}

}  // namespace

TestAudioDevices::TestAudioDevices() = default;

// Defined here, where Device is a complete type, because the unique_ptrs in devices_ need that to
// delete their devices.
TestAudioDevices::~TestAudioDevices() = default;

// Callers hold mutex_. The pointer stays good while other devices are added, since the vector owns
// each device through a unique_ptr, but not once the device itself is removed.
TestAudioDevices::Device* TestAudioDevices::Find(AudioDeviceId device) const {
  for (const auto& d : devices_) {
    if (d->id == device) return d.get();
  }
  return nullptr;
}

AudioDeviceId TestAudioDevices::AddDevice(const TestAudioDeviceConfig& config) {
  Lock lock(mutex_);
  auto device = std::make_unique<Device>();
  device->id = nextId_++;
  device->config = config;
  device->config.outputBuffers = CappedBuffers(config.outputBuffers);
  device->config.inputBuffers = CappedBuffers(config.inputBuffers);
  // The order matters, as each limit rests on the one before: the minimum is brought into range
  // first, the maximum is raised to at least that minimum, and the period length is fitted between
  // them. A range of 64 to 32 with 512 frames thus becomes 64 to 64 with 64 frames.
  device->config.bufferFramesMinimum =
      std::clamp(config.bufferFramesMinimum, 1, kMaxAudioPeriodFrames);
  device->config.bufferFramesMaximum = std::clamp(
      config.bufferFramesMaximum, device->config.bufferFramesMinimum, kMaxAudioPeriodFrames);
  device->outputRate = config.nominalRate;
  device->inputRate = config.nominalRate;
  device->bufferFrames = std::clamp(config.bufferFrames, device->config.bufferFramesMinimum,
                                    device->config.bufferFramesMaximum);
  devices_.push_back(std::move(device));
  return devices_.back()->id;
}

// nextId_ keeps counting, so an id from before the reset finds nothing instead of naming a newer
// device.
void TestAudioDevices::Reset() {
  Lock lock(mutex_);
  devices_.clear();
  aggregatesSupported_ = false;
}

void TestAudioDevices::SetAggregatesSupported(bool supported) {
  Lock lock(mutex_);
  aggregatesSupported_ = supported;
}

// The lock is held for the whole run: calls from other threads wait until it ends, while
// procedures on this thread can re-enter. Periods follow one another without any pacing, and zero
// or negative counts run nothing.
int TestAudioDevices::Pump(int periods) {
  Lock lock(mutex_);
  int calls = 0;
  // Room for the captured output is made before the periods run, so running
  // them allocates nothing unless a period length changes on the way.
  for (const auto& device : devices_) {
    if (!device->running) continue;
    // The reservation counts samples, not frames: ten stereo periods of 512 frames need room for
    // 10,240 more. A negative period count is raised to 0 before the cast, which would otherwise
    // make it huge.
    device->captured.reserve(device->captured.size() +
                             static_cast<size_t>(std::max(periods, 0)) *
                                 static_cast<size_t>(device->bufferFrames) *
                                 static_cast<size_t>(device->OutputChannels()));
  }
  for (int period = 0; period < periods; ++period) {
    // By index: a procedure may add a device (an aggregate) while we run.
    for (size_t i = 0; i < devices_.size(); ++i) {
      // The reference survives a procedure adding devices, because only the vector's pointers move
      // and not the devices.
      Device& d = *devices_[i];
      if (!d.running || d.proc == nullptr) continue;
      // Fixed for this period. If the procedure changes the period length, the capture below still
      // uses the length the buffers were prepared for, and the new one applies from the next
      // period.
      const int frames = d.bufferFrames;
      d.input.Prepare(frames);
      d.output.Prepare(frames);

      // Scripted input, spread over the input buffers in order.
      const int inChannels = d.input.TotalChannels();
      if (inChannels > 0 && d.scriptRead < d.script.size()) {
        AudioBufferList& in = d.input.List();
        // Only whole frames are taken. With two channels and five samples left, two frames go out
        // and the fifth sample stays queued until more script arrives to complete it.
        for (int f = 0; f < frames && d.scriptRead + inChannels <= d.script.size(); ++f) {
          for (int b = 0; b < in.count; ++b) {
            const int channels = in.buffers[b].channels;
            for (int c = 0; c < channels; ++c) {
              in.buffers[b].data[f * channels + c] = d.script[d.scriptRead++];
            }
          }
        }
      }

      AudioIoTime now;
      // Sample time advances by exactly the frames run, while host time comes from the real clock,
      // so the two do not keep pace when periods are pumped quickly.
      now.sampleTime = d.sampleTime;
      now.hostTimeNs = MonotonicTicks();
      AudioIoTime inputTime = now;
      AudioIoTime outputTime = now;
      {
        // The pumping thread is the audio thread while the period runs.
        kova::rt::AudioThreadScope audioThread;
        d.proc(d.id, &now, &d.input.List(), &inputTime, &d.output.List(), &outputTime, d.client);
      }
      ++calls;

      // The device may have been stopped or removed by the procedure.
      if (i >= devices_.size() || devices_[i].get() != &d) continue;
      // A device that its procedure merely stopped still gets this period captured and counted,
      // which works because Stop leaves the buffers in place.
      const AudioBufferList& out = d.output.List();
      for (int f = 0; f < frames; ++f) {
        for (int b = 0; b < out.count; ++b) {
          const int channels = out.buffers[b].channels;
          const float* data = out.buffers[b].data;
          for (int c = 0; c < channels; ++c) {
            // A buffer without data is recorded as silence, so the interleaving of the other
            // channels stays aligned.
            d.captured.push_back(data != nullptr ? data[f * channels + c] : 0.0f);
          }
        }
      }
      d.sampleTime += frames;
      ++d.periods;
    }
  }
  return calls;
}

std::vector<float> TestAudioDevices::CapturedOutput(AudioDeviceId device) const {
  Lock lock(mutex_);
  const Device* d = Find(device);
  return d != nullptr ? d->captured : std::vector<float>();
}

size_t TestAudioDevices::CapturedFrames(AudioDeviceId device) const {
  Lock lock(mutex_);
  const Device* d = Find(device);
  // A device without output channels is answered before the division, which would otherwise be by
  // zero. The capture is in samples, so 2,048 of them on a stereo device are 1,024 frames.
  if (d == nullptr || d->OutputChannels() == 0) return 0;
  return d->captured.size() / static_cast<size_t>(d->OutputChannels());
}

void TestAudioDevices::ClearCapturedOutput(AudioDeviceId device) {
  Lock lock(mutex_);
  if (Device* d = Find(device)) d->captured.clear();
}

void TestAudioDevices::ScriptInput(AudioDeviceId device, const std::vector<float>& frames) {
  Lock lock(mutex_);
  Device* d = Find(device);
  if (d == nullptr) return;
  // Drops what was already played before appending, so the script does not grow over a long test;
  // the unread rest keeps its place at the front.
  d->script.erase(d->script.begin(),
                  d->script.begin() + static_cast<std::ptrdiff_t>(d->scriptRead));
  d->scriptRead = 0;
  d->script.insert(d->script.end(), frames.begin(), frames.end());
}

size_t TestAudioDevices::ScriptedFramesLeft(AudioDeviceId device) const {
  Lock lock(mutex_);
  const Device* d = Find(device);
  if (d == nullptr || d->InputChannels() == 0) return 0;
  // The division rounds down, so an incomplete last frame is not counted, matching what Pump is
  // able to hand out.
  return (d->script.size() - d->scriptRead) / static_cast<size_t>(d->InputChannels());
}

// The new rate is stored before the listeners run, so one that asks for the nominal rate gets the
// new value. It is not checked against floatRates, which allows a test to move a device to a rate
// it cannot sample as float.
void TestAudioDevices::InjectRateChange(AudioDeviceId device, bool input, double rate) {
  Lock lock(mutex_);
  Device* d = Find(device);
  if (d == nullptr) return;
  (input ? d->inputRate : d->outputRate) = rate;
  // A copy: a listener may remove itself.
  const auto listeners = d->listeners;
  // The device is not touched once the calls begin, so a listener may even remove it. One taken
  // off the list by an earlier listener is still called in this round.
  for (const auto& [listener, client] : listeners) listener(device, input, rate, client);
}

// Each listener hears two changes. Going from 44100 to 48000, the first call finds the output at
// 48000 and the input still at 44100.
void TestAudioDevices::InjectRateChange(AudioDeviceId device, double rate) {
  InjectRateChange(device, false, rate);
  InjectRateChange(device, true, rate);
}

// Clamped to the global limits and not to the device's own range, so a device with a minimum of 32
// can be made to deliver 10 frames, which SetBufferFrameSize would not allow.
void TestAudioDevices::InjectPeriodChange(AudioDeviceId device, int frames) {
  Lock lock(mutex_);
  if (Device* d = Find(device)) d->bufferFrames = std::clamp(frames, 1, kMaxAudioPeriodFrames);
}

long TestAudioDevices::PeriodsRun(AudioDeviceId device) const {
  Lock lock(mutex_);
  const Device* d = Find(device);
  return d != nullptr ? d->periods : 0;
}

std::vector<AudioDeviceId> TestAudioDevices::DeviceIds() {
  Lock lock(mutex_);
  std::vector<AudioDeviceId> ids;
  for (const auto& d : devices_) ids.push_back(d->id);
  return ids;
}

bool TestAudioDevices::IsAlive(AudioDeviceId device) {
  Lock lock(mutex_);
  const Device* d = Find(device);
  return d != nullptr && d->config.alive;
}

bool TestAudioDevices::GetName(AudioDeviceId device, std::string& name) {
  Lock lock(mutex_);
  const Device* d = Find(device);
  if (d == nullptr) return false;
  name = d->config.name;
  return true;
}

bool TestAudioDevices::GetMaker(AudioDeviceId device, std::string& maker) {
  Lock lock(mutex_);
  const Device* d = Find(device);
  if (d == nullptr) return false;
  maker = d->config.maker;
  return true;
}

bool TestAudioDevices::GetUid(AudioDeviceId device, std::string& uid) {
  Lock lock(mutex_);
  const Device* d = Find(device);
  // A device with an empty uid fails here just like an unknown one.
  if (d == nullptr || d->config.uid.empty()) return false;
  uid = d->config.uid;
  return true;
}

bool TestAudioDevices::GetStreamConfiguration(AudioDeviceId device, bool input,
                                              std::vector<int>& bufferChannels) {
  Lock lock(mutex_);
  const Device* d = Find(device);
  if (d == nullptr) return false;
  bufferChannels = input ? d->config.inputBuffers : d->config.outputBuffers;
  return true;
}

bool TestAudioDevices::CanSampleFloat(AudioDeviceId device, bool input, double rate) {
  Lock lock(mutex_);
  const Device* d = Find(device);
  if (d == nullptr) return false;
  // A side without channels supports no rate, whatever the list says. The rates below are compared
  // exactly.
  if ((input ? d->InputChannels() : d->OutputChannels()) == 0) return false;
  const auto& rates = d->config.floatRates;
  return std::find(rates.begin(), rates.end(), rate) != rates.end();
}

bool TestAudioDevices::GetLatencyFrames(AudioDeviceId device, bool input, uint32_t& frames) {
  Lock lock(mutex_);
  const Device* d = Find(device);
  if (d == nullptr) return false;
  frames = d->config.latencyFrames;
  return true;
}

bool TestAudioDevices::GetBufferFrameSize(AudioDeviceId device, uint32_t& frames) {
  Lock lock(mutex_);
  const Device* d = Find(device);
  if (d == nullptr) return false;
  frames = static_cast<uint32_t>(d->bufferFrames);
  return true;
}

// Also accepted while the device runs, taking effect at the next period. Requests outside the
// device's range are clamped and still succeed, so the length in force has to be read back.
bool TestAudioDevices::SetBufferFrameSize(AudioDeviceId device, uint32_t frames) {
  Lock lock(mutex_);
  Device* d = Find(device);
  if (d == nullptr) return false;
  const uint32_t lowest = static_cast<uint32_t>(d->config.bufferFramesMinimum);
  const uint32_t highest = static_cast<uint32_t>(d->config.bufferFramesMaximum);
  d->bufferFrames = static_cast<int>(std::clamp(frames, lowest, highest));
  return true;
}

bool TestAudioDevices::GetBufferFrameSizeRange(AudioDeviceId device, double& minimum,
                                               double& maximum) {
  Lock lock(mutex_);
  const Device* d = Find(device);
  if (d == nullptr) return false;
  minimum = d->config.bufferFramesMinimum;
  maximum = d->config.bufferFramesMaximum;
  return true;
}

bool TestAudioDevices::GetNominalRate(AudioDeviceId device, bool input, double& rate) {
  Lock lock(mutex_);
  const Device* d = Find(device);
  if (d == nullptr) return false;
  rate = input ? d->inputRate : d->outputRate;
  return true;
}

bool TestAudioDevices::AddRateListener(AudioDeviceId device, AudioRateListener listener,
                                       void* client) {
  Lock lock(mutex_);
  Device* d = Find(device);
  if (d == nullptr || listener == nullptr) return false;
  d->listeners.emplace_back(listener, client);
  return true;
}

bool TestAudioDevices::RemoveRateListener(AudioDeviceId device, AudioRateListener listener,
                                          void* client) {
  Lock lock(mutex_);
  Device* d = Find(device);
  if (d == nullptr) return false;
  auto& list = d->listeners;
  // Listener and client must both match, and one call removes one registration: a pair added twice
  // has to be removed twice.
  const auto it = std::find(list.begin(), list.end(), std::make_pair(listener, client));
  if (it == list.end()) return false;
  list.erase(it);
  return true;
}

// Calls nothing by itself; the procedure first runs at the next period Pump reaches. A dead
// device, or one already running, is refused.
bool TestAudioDevices::Start(AudioDeviceId device, AudioIoProc proc, void* client) {
  Lock lock(mutex_);
  Device* d = Find(device);
  if (d == nullptr || proc == nullptr || d->running || !d->config.alive) return false;
  d->input.Allocate(d->config.inputBuffers);
  d->output.Allocate(d->config.outputBuffers);
  d->proc = proc;
  d->client = client;
  d->running = true;
  return true;
}

bool TestAudioDevices::Stop(AudioDeviceId device) {
  Lock lock(mutex_);
  Device* d = Find(device);
  if (d == nullptr || !d->running) return false;
  // The buffers are kept, because Pump still reads the output after a procedure has stopped its
  // own device.
  d->running = false;
  d->proc = nullptr;
  d->client = nullptr;
  return true;
}

bool TestAudioDevices::IsRunning(AudioDeviceId device) {
  Lock lock(mutex_);
  const Device* d = Find(device);
  return d != nullptr && d->running;
}

AggregateStatus TestAudioDevices::CreateAggregate(AudioDeviceId first, AudioDeviceId second,
                                                  const std::string& name, const std::string& uid,
                                                  AudioDeviceId& aggregate) {
  Lock lock(mutex_);
  if (!aggregatesSupported_) return AggregateStatus::kUnsupported;
  const Device* a = Find(first);
  const Device* b = Find(second);
  // An unknown id and a missing uid give the same status, and the first device is checked before
  // the second.
  if (a == nullptr || a->config.uid.empty()) return AggregateStatus::kNoFirstUid;
  if (b == nullptr || b->config.uid.empty()) return AggregateStatus::kNoSecondUid;
  if (!a->config.alive || !b->config.alive || a == b) return AggregateStatus::kCreateFailed;

  TestAudioDeviceConfig config;
  config.name = name;
  config.maker = a->config.maker;
  config.uid = uid;
  config.outputBuffers = a->config.outputBuffers;
  // The second device's channels follow the first's, so with two stereo devices its left channel
  // is the third sample of a captured frame. AddDevice caps the joined list again.
  config.outputBuffers.insert(config.outputBuffers.end(), b->config.outputBuffers.begin(),
                              b->config.outputBuffers.end());
  config.inputBuffers = a->config.inputBuffers;
  config.inputBuffers.insert(config.inputBuffers.end(), b->config.inputBuffers.begin(),
                             b->config.inputBuffers.end());
  // Cleared because a new configuration already lists default rates. Only rates both devices
  // accept are kept: {44100, 48000} and {48000, 96000} leave {48000}.
  config.floatRates.clear();
  for (double rate : a->config.floatRates) {
    const auto& other = b->config.floatRates;
    if (std::find(other.begin(), other.end(), rate) != other.end()) {
      config.floatRates.push_back(rate);
    }
  }
  config.nominalRate = a->outputRate;  // the first device is the clock
  config.bufferFramesMinimum =
      std::max(a->config.bufferFramesMinimum, b->config.bufferFramesMinimum);
  config.bufferFramesMaximum =
      std::min(a->config.bufferFramesMaximum, b->config.bufferFramesMaximum);
  // Ranges that do not overlap leave the minimum above the maximum: 32 to 64 with 128 to 512 gives
  // 128 to 64. The first device's range is then used.
  if (config.bufferFramesMinimum > config.bufferFramesMaximum) {
    config.bufferFramesMinimum = a->config.bufferFramesMinimum;
    config.bufferFramesMaximum = a->config.bufferFramesMaximum;
  }
  config.bufferFrames = a->bufferFrames;
  config.latencyFrames = std::max(a->config.latencyFrames, b->config.latencyFrames);
  aggregate = AddDevice(config);
  // Cannot be null, as the lock has been held since the device was added. The mark is what lets
  // DestroyAggregate remove it.
  Find(aggregate)->aggregate = true;
  return AggregateStatus::kOk;
}

bool TestAudioDevices::DestroyAggregate(AudioDeviceId aggregate) {
  Lock lock(mutex_);
  for (auto it = devices_.begin(); it != devices_.end(); ++it) {
    // Plain devices are left alone even when the id matches. A running aggregate may be destroyed
    // without a Stop, also from its own procedure, since Pump checks for that after the call.
    if ((*it)->id == aggregate && (*it)->aggregate) {
      devices_.erase(it);
      return true;
    }
  }
  return false;
}

}  // namespace kova::platform
