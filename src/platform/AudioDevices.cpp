/*
 * Chooses the audio device system for the process and supplies helpers for its audio threads.
 * SystemAudioDevices() builds the shared system on first use, from the KOVA_AUDIO setting or a
 * scan of ALSA, and a mutex guards that slot. For period buffers, Allocate() reserves the largest
 * period once, and Prepare() then resets the buffers for each period without allocating.
 */
#include "platform/AudioDevices.h"

#include <pthread.h>
#include <sched.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "platform/AudioDevicesAlsa.h"
#include "platform/AudioDevicesInternal.h"
#include "platform/AudioDevicesTest.h"

namespace kova::platform {

const char kNullOutputDeviceName[] = "Null output";

namespace audio_internal {

// Buffers past kMaxAudioStreamBuffers are dropped and not counted in the total; a negative channel
// count becomes 0. Each buffer is a separate block, so growing storage_ leaves the earlier data
// pointers valid.
void PeriodBuffers::Allocate(const std::vector<int>& bufferChannels) {
  storage_.clear();
  list_ = AudioBufferList{};
  totalChannels_ = 0;
  for (int channels : bufferChannels) {
    if (list_.count == kMaxAudioStreamBuffers) break;
    channels = std::max(channels, 0);
    storage_.emplace_back(new float[static_cast<size_t>(channels) * kMaxAudioPeriodFrames]());
    AudioStreamBuffer& buffer = list_.buffers[list_.count++];
    buffer.channels = channels;
    buffer.byteSize = 0;
    buffer.data = storage_.back().get();
    totalChannels_ += channels;
  }
}

void PeriodBuffers::Prepare(int frames) {
  // The clamp keeps the clearing below inside the allocated block. For 512 frames of 2 channels,
  // 1024 samples or 4096 bytes are cleared.
  frames = std::clamp(frames, 0, kMaxAudioPeriodFrames);
  for (int i = 0; i < list_.count; ++i) {
    AudioStreamBuffer& buffer = list_.buffers[i];
    // The procedure may have cleared a pointer or changed a size; every period
    // starts from the device's own buffers.
    buffer.data = storage_[static_cast<size_t>(i)].get();
    const size_t samples = static_cast<size_t>(frames) * static_cast<size_t>(buffer.channels);
    buffer.byteSize = static_cast<uint32_t>(samples * sizeof(float));
    std::memset(buffer.data, 0, samples * sizeof(float));
  }
}

// False means the system refused, and the thread keeps its previous scheduling.
bool PromoteCurrentThreadToRealtime() {
  sched_param param{};
  const int lowest = sched_get_priority_min(SCHED_FIFO);
  const int highest = sched_get_priority_max(SCHED_FIFO);
  if (lowest < 0 || highest < 0) return false;
  // High enough to stay ahead of ordinary work, below the kernel's own
  // real-time threads.
  param.sched_priority = std::clamp(70, lowest, highest);
  return pthread_setschedparam(pthread_self(), SCHED_FIFO, &param) == 0;
}

}  // namespace audio_internal

std::unique_ptr<AudioDevices> CreateAudioDevices(const char* selection, bool scanAlsa) {
  if (selection != nullptr && std::strcmp(selection, "test") == 0) {
    return std::make_unique<TestAudioDevices>();
  }
  if (selection != nullptr && std::strcmp(selection, "null") == 0) {
    return CreateNullAudioDevices(false);
  }
  // A null or unrecognised selection also arrives here. ALSA is used as soon as one device reports
  // a stream buffer; otherwise the null system takes over.
  if (scanAlsa) {
    std::unique_ptr<AudioDevices> alsa = CreateAlsaAudioDevices();
    for (AudioDeviceId id : alsa->DeviceIds()) {
      std::vector<int> buffers;
      if (alsa->GetStreamConfiguration(id, false, buffers) && !buffers.empty()) return alsa;
    }
  }
  return CreateNullAudioDevices(true);
}

std::unique_ptr<AudioDevices> CreateAudioDevices() {
  return CreateAudioDevices(std::getenv("KOVA_AUDIO"), true);
}

namespace {

std::mutex& SystemDevicesMutex() {
  // Built on first call, so it is ready even for code that runs during static initialisation.
  static std::mutex mutex;
  return mutex;
}

std::unique_ptr<AudioDevices>& SystemDevicesSlot() {
  static std::unique_ptr<AudioDevices> devices;
  return devices;
}

}  // namespace

// Creation happens under the lock, so simultaneous first callers share one system. The reference
// outlives the lock and is valid only while that system exists.
AudioDevices& SystemAudioDevices() {
  std::lock_guard<std::mutex> lock(SystemDevicesMutex());
  std::unique_ptr<AudioDevices>& slot = SystemDevicesSlot();
  if (!slot) slot = CreateAudioDevices();
  return *slot;
}

// The caller receives the old system and must keep it alive while references to it are in use.
// Passing null empties the slot, and the next SystemAudioDevices() call creates a new system.
std::unique_ptr<AudioDevices> ReplaceSystemAudioDevices(std::unique_ptr<AudioDevices> devices) {
  std::lock_guard<std::mutex> lock(SystemDevicesMutex());
  std::unique_ptr<AudioDevices> old = std::move(SystemDevicesSlot());
  SystemDevicesSlot() = std::move(devices);
  return old;
}

// Null unless the current system is the test one; creates the system if there is none yet.
TestAudioDevices* SystemTestAudioDevices() {
  return dynamic_cast<TestAudioDevices*>(&SystemAudioDevices());
}

}  // namespace kova::platform
