// The audio hardware as the engine's device layer sees it: a list of devices
// with their properties, one I/O procedure per running device called on that
// device's own thread, a listener on nominal rate changes, and aggregates of two
// devices where the platform can build them.
//
// Samples are 32-bit floats, interleaved within a buffer. A device hands its
// channels over as one or more buffers per direction (its stream
// configuration); the buffers of one period always hold the same frame count.
//
// Listing, property calls, Start and Stop belong to one thread (the main
// thread). The I/O procedure runs on the device's thread; the rate listener may
// run on any thread.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace kova::platform {

using AudioDeviceId = uint32_t;
constexpr AudioDeviceId kNoAudioDevice = 0;

// No backend ever delivers a longer period; callers may size their work
// buffers for it.
constexpr int kMaxAudioPeriodFrames = 4096;

// At most this many buffers per direction in one period.
constexpr int kMaxAudioStreamBuffers = 16;

// One buffer of a period: `channels` interleaved float channels, `byteSize`
// bytes (frames x channels x 4). `data` is null for a buffer that carries
// nothing this period.
struct AudioStreamBuffer {
  int channels = 0;
  uint32_t byteSize = 0;
  float* data = nullptr;
};

struct AudioBufferList {
  int count = 0;
  AudioStreamBuffer buffers[kMaxAudioStreamBuffers];
};

// When a period happens: its first frame counted from the device's start, and
// the monotonic clock in nanoseconds.
struct AudioIoTime {
  double sampleTime = 0;
  uint64_t hostTimeNs = 0;
};

// Called once per period on the device's thread. `input` has no buffers on a
// device without input channels; `output` buffers are to be filled (they hold
// silence on entry). A missing time stamp is a null pointer. The answer is
// ignored.
using AudioIoProc = int (*)(AudioDeviceId device, const AudioIoTime* now,
                            const AudioBufferList* input, const AudioIoTime* inputTime,
                            AudioBufferList* output, const AudioIoTime* outputTime, void* client);

// The nominal rate of one side (input or output) of a device changed to `rate`.
using AudioRateListener = void (*)(AudioDeviceId device, bool input, double rate, void* client);

// Why an aggregate could not be built.
enum class AggregateStatus {
  kOk = 0,
  kUnsupported,   // the platform cannot aggregate devices at all
  kNoFirstUid,    // the first device has no unique id
  kNoSecondUid,   // the second device has no unique id
  kCreateFailed,  // the devices are known but the aggregate was refused
};

class AudioDevices {
 public:
  virtual ~AudioDevices() = default;

  // A short name of the backend: "alsa", "null" or "test".
  virtual const char* BackendName() const = 0;

  // Every device the backend knows, input-only ones included, in a stable order.
  virtual std::vector<AudioDeviceId> DeviceIds() = 0;

  // Property reads answer false (leaving the out-values alone) for an unknown
  // device or a property the device cannot tell.
  virtual bool IsAlive(AudioDeviceId device) = 0;
  virtual bool GetName(AudioDeviceId device, std::string& name) = 0;
  virtual bool GetMaker(AudioDeviceId device, std::string& maker) = 0;
  virtual bool GetUid(AudioDeviceId device, std::string& uid) = 0;

  // The channel count of each buffer the device hands over per period on one
  // side; an empty list for a side the device does not have.
  virtual bool GetStreamConfiguration(AudioDeviceId device, bool input,
                                      std::vector<int>& bufferChannels) = 0;

  // Whether the side accepts 32-bit float linear PCM at `rate`.
  virtual bool CanSampleFloat(AudioDeviceId device, bool input, double rate) = 0;

  virtual bool GetLatencyFrames(AudioDeviceId device, bool input, uint32_t& frames) = 0;

  // The period length in frames: the one in force while running, else the one
  // the next Start asks for. Setting clamps into the range and may be refused
  // while the device runs.
  virtual bool GetBufferFrameSize(AudioDeviceId device, uint32_t& frames) = 0;
  virtual bool SetBufferFrameSize(AudioDeviceId device, uint32_t frames) = 0;
  virtual bool GetBufferFrameSizeRange(AudioDeviceId device, double& minimum, double& maximum) = 0;

  // The rate the side runs at (or will run at when started).
  virtual bool GetNominalRate(AudioDeviceId device, bool input, double& rate) = 0;

  // The listener hears every later change of either side's nominal rate. After
  // RemoveRateListener returns it is not called again.
  virtual bool AddRateListener(AudioDeviceId device, AudioRateListener listener, void* client) = 0;
  virtual bool RemoveRateListener(AudioDeviceId device, AudioRateListener listener,
                                  void* client) = 0;

  // Start runs `proc` once per period until Stop. One procedure per device; a
  // second Start of a running device fails. After Stop returns the procedure
  // is not called again and its buffers may be freed.
  virtual bool Start(AudioDeviceId device, AudioIoProc proc, void* client) = 0;
  virtual bool Stop(AudioDeviceId device) = 0;
  virtual bool IsRunning(AudioDeviceId device) = 0;

  // An aggregate device named `name` whose channels are the first device's
  // followed by the second's, driven by the first device's clock.
  virtual AggregateStatus CreateAggregate(AudioDeviceId first, AudioDeviceId second,
                                          const std::string& name, const std::string& uid,
                                          AudioDeviceId& aggregate) = 0;
  // False for a device that is not an aggregate made here.
  virtual bool DestroyAggregate(AudioDeviceId aggregate) = 0;
};

// The name of the stand-in device listed when the system has no sound hardware.
extern const char kNullOutputDeviceName[];

// The backend the environment asks for: KOVA_AUDIO=test gives the test backend
// (TestAudioDevices, platform/AudioDevicesTest.h); KOVA_AUDIO=null the "Null
// output" device as a deliberate choice (a clock-paced device on any machine);
// otherwise the ALSA devices, or the one "Null output" device standing in for
// missing sound hardware when ALSA lists no device with output.
std::unique_ptr<AudioDevices> CreateAudioDevices();

// The same choice with its inputs given: `selection` stands for KOVA_AUDIO
// (null for unset), and `scanAlsa` false makes ALSA count as listing nothing.
std::unique_ptr<AudioDevices> CreateAudioDevices(const char* selection, bool scanAlsa);

// The backends one by one. noSoundHardware: the device stands in for sound
// hardware the machine lacks (see IsNoSoundHardwareStandIn).
std::unique_ptr<AudioDevices> CreateNullAudioDevices(bool noSoundHardware);

// True when devices is the "Null output" made because ALSA listed no device with
// output: whatever plays there is heard by nobody, and the user is to be told.
bool IsNoSoundHardwareStandIn(AudioDevices& devices);

// The process's devices, made by CreateAudioDevices() on first use.
AudioDevices& SystemAudioDevices();

// Puts `devices` in place of the process's devices and hands the old ones back
// (null when none were made yet). No device of the old set may be running.
std::unique_ptr<AudioDevices> ReplaceSystemAudioDevices(std::unique_ptr<AudioDevices> devices);

}  // namespace kova::platform
