// The engine's only contact with the audio hardware: the table of output-capable
// devices, one open device (or an aggregate of two) with its I/O procedure, and
// the 44100 Hz engine rate kept when the device runs at another rate.
//
// The device layer renders at 44100 Hz. When the device's nominal output rate is
// another one, each period renders the nearest number of 44100 Hz frames (the
// fraction left over is carried to the next period) and interpolates them linearly
// at the device's rate on one grid that runs on across periods, so the stream has
// neither a phase jump at period edges nor a speed error; the input is handed on as
// the device delivers it.
//
// A device period may be longer than the engine can render in one go (decks,
// effects and live inputs take at most kEngineSliceFrames frames per call), so
// the I/O procedure hands input and output to the callbacks in slices of at most
// that many frames, input slice k before output slice k.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

#include "dsp/QZEngineFormat.h"
#include "platform/AudioDevices.h"

// The longest block the engine renders in one call: the slice of a device period.
constexpr int kEngineSliceFrames = kEngineMaxBlockFrames;

// Size of the device table; the entry after the last found device holds an open
// aggregate, so at most kCADeviceTableSize - 1 devices are listed.
constexpr int kCADeviceTableSize = 100;
// Device names and makers are kept at most this long (with the terminator), cut
// at a character boundary.
constexpr int kCADeviceNameSize = 256;

// The rates whose float support the table records, in the order of its flags.
constexpr int kCADeviceRateCount = 6;
extern const int kCADeviceRates[kCADeviceRateCount];

struct TCAdevice {
  kova::platform::AudioDeviceId id;
  char* name;   // owned copy
  char* maker;  // owned copy
  int inputChannels;
  int outputChannels;
  int canSample[kCADeviceRateCount];  // 22050, 44100, 48000, 88200, 96000, 192000
  int bufferFramesMinimum;
  int bufferFramesMaximum;
  int bufferFramesCurrent;
};

extern TCAdevice CA_DEVICE[kCADeviceTableSize];
extern int CA_DEVs;

// Device callbacks: interleaved float frames, `count` frames of `channels`
// channels, and the argument given at opening. The answer is not used.
typedef int (*CAIOCallback)(float* frames, int count, int channels, void* argument);

// Fills CA_DEVICE from the process's audio devices (SystemAudioDevices). A
// table already filled is freed first.
void CASearchForDevices();
// Frees the names and makers of the found entries and empties the table.
void CAFreeSearchForDevices();
// Describes device `id` in `entry` (index -1: an aggregate, always alive). 1
// when the device has at least one output channel.
int CA_GetDeviceDetails(kova::platform::AudioDeviceId id, TCAdevice* entry, int index);
// 1 when the side accepts 32-bit float linear PCM at `rate`.
int CA_DeviceCanSample(kova::platform::AudioDeviceId id, int channel, int input, double rate,
                       int channels);
// 0 and the aggregate's id, or the failing status (non-zero).
int CA_CreateAggregateDevice(kova::platform::AudioDeviceId first,
                             kova::platform::AudioDeviceId second,
                             kova::platform::AudioDeviceId& aggregate);
int CA_DestroyAggregateDevice(kova::platform::AudioDeviceId aggregate);

// The device list as the application core uses it (main thread).
void scanAudioDevices();
void freeScanAudioDevices();
int getAudioDeviceTotal();
// Copies the name into buffer (bufferSize bytes, cut at a character boundary);
// 1, or 0 with an empty text for an index outside the table; 0 for a null buffer.
int getAudioDeviceNameFromIndex(int index, char* buffer, size_t bufferSize);
int getAudioDeviceInputChannels(int index);
int getAudioDeviceOutputChannels(int index);
// The device layer names no channels: an empty text and 1 (0 for a null buffer).
int getAudioDeviceChannelNameFromIndex(int device, int channel, int input, char* buffer);

// One open, running device.
class CCAoutput {
 public:
  CCAoutput(int device, int secondDevice, unsigned long rate, unsigned long& inputChannels,
            unsigned long& outputChannels, CAIOCallback inputCallback, CAIOCallback outputCallback,
            int bufferFrames, void* argument);
  ~CCAoutput();

  CCAoutput(const CCAoutput&) = delete;
  CCAoutput& operator=(const CCAoutput&) = delete;

  // The buffer frame size in force.
  int GetLatency();

  // What the device runs at as last heard (listener thread writes, I/O reads).
  double GetOutputRate() const { return outputRate.load(std::memory_order_relaxed); }
  double GetInputRate() const { return inputRate.load(std::memory_order_relaxed); }
  bool UsesAggregate() const { return aggregateInUse != 0; }
  bool IsPlaying() const { return playing; }
  kova::platform::AudioDeviceId GetDeviceId() const { return deviceId; }

  static int AudioDevIOProc(kova::platform::AudioDeviceId device,
                            const kova::platform::AudioIoTime* now,
                            const kova::platform::AudioBufferList* input,
                            const kova::platform::AudioIoTime* inputTime,
                            kova::platform::AudioBufferList* output,
                            const kova::platform::AudioIoTime* outputTime, void* object);
  static void DevicePropertyListener(kova::platform::AudioDeviceId device, bool input, double rate,
                                     void* object);

 private:
  void RunPeriod(const kova::platform::AudioBufferList* input,
                 kova::platform::AudioBufferList* output);
  // Starts the resampled stream afresh for this step and width: silent history, no
  // carried fraction.
  void RestartResampling(double step, int width);
  // Interpolates the period's frames from the resample buffer (history, then the
  // `rendered` new frames) into dest, then keeps the last two frames as the history.
  void ResampleContinuing(int rendered, float* dest, int frames, double carryBefore);

  void* callbackArgument = nullptr;
  float* interleaveBuffer = nullptr;
  float* resampleBuffer = nullptr;
  int aggregateInUse = 0;
  std::atomic<double> outputRate{44100.0};
  std::atomic<double> inputRate{44100.0};
  int engineRate = kEngineSampleRate;
  int inputChannels = 0;
  int outputChannels = 0;
  int bufferFrames = 0;
  CAIOCallback inputCallback = nullptr;
  CAIOCallback outputCallback = nullptr;
  kova::platform::AudioDeviceId deviceId = kova::platform::kNoAudioDevice;

  // Sizes of the two work buffers, fixed at opening.
  int interleaveChannels = 0;  // channels of one interleave frame
  int interleaveFrames = 0;    // frames the interleave buffer holds
  int resampleFrames = 0;      // frames the resample buffer holds (one spare)

  // The resampled stream, owned by the I/O thread: engine frames per device frame (0
  // while there is no stream), the frame width, and the fraction of a frame rendered
  // too few (positive) or too many so far. The first two frames of the resample buffer
  // hold the last two rendered frames of the previous period.
  double resampleStep = 0.0;
  int resampleWidth = 0;
  double resampleCarry = 0.0;
  TCAdevice* entry = nullptr;  // the table entry of the device opened
  bool listening = false;
  bool playing = false;
};

// Owns the one open device of the output router.
class QZAudioIO {
 public:
  // With no devices listed nothing is opened. `device` is clamped into the
  // table; `ignoredPointer` and `ignoredInt` are accepted and not used.
  QZAudioIO(int device, CAIOCallback recorded, CAIOCallback toBePlayed, int bufferFrames,
            void* argument, void* ignoredPointer, int ignoredInt, int secondDevice);
  ~QZAudioIO();

  QZAudioIO(const QZAudioIO&) = delete;
  QZAudioIO& operator=(const QZAudioIO&) = delete;

  int getLatency();
  CCAoutput* GetOutput() { return output; }
  int GetFirstDevice() const { return firstDevice; }

 private:
  CCAoutput* output = nullptr;
  int firstDevice = 0;
  int secondDevice = -1;
};
