/*
 * Keeps a table of the system's audio devices and runs an opened one, carrying sound between its
 * buffers and the engine's callbacks. A search fills CA_DEVICE and has to come first, since
 * QZAudioIO opens nothing while the table is empty; CCAoutput then keeps a pointer into the table,
 * joins two devices into an aggregate when asked, sizes its buffers and starts the device. From
 * then on the platform calls AudioDevIOProc, and RunPeriod gathers the input, calls the callbacks
 * in slices at the engine's 44100 Hz, resamples the output when the device runs at another rate
 * and splits it among the device's buffers.
 */
#include "soundio/QZAudioIO.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "common/QZCommonUtils.h"
#include "common/QZDspResampling.h"
#include "platform/RealtimeCheck.h"

using kova::platform::AggregateStatus;
using kova::platform::AudioBufferList;
using kova::platform::AudioDeviceId;
using kova::platform::AudioDevices;
using kova::platform::AudioIoTime;
using kova::platform::AudioStreamBuffer;
using kova::platform::kMaxAudioPeriodFrames;
using kova::platform::kNoAudioDevice;
using kova::platform::SystemAudioDevices;

// The position of a rate here is also its position in an entry's canSample.
const int kCADeviceRates[kCADeviceRateCount] = {22050, 44100, 48000, 88200, 96000, 192000};

// Entries below CA_DEVs are the listed devices, without gaps. The one at CA_DEVs is where an open
// aggregate puts its details; it is not counted, so the index functions below do not show it.
TCAdevice CA_DEVICE[kCADeviceTableSize] = {};
int CA_DEVs = 0;

namespace {

// The prefix of an aggregate's unique id; the number drawn for its name follows.
constexpr char kAggregateUidPrefix[] = "org.kova-sornet.aggregate.";

// Rendered frames of one period that lead the next one's in the resample buffer, so
// that interpolation runs on across the period edge.
constexpr int kResampleHistoryFrames = 2;

// A bounded owned copy of a device string.
char* CopyDeviceString(const std::string& text) {
  // The entry owns this array; FreeEntryStrings gives it back with delete[]. The size is fixed, so
  // longer names are cut.
  char* copy = new char[kCADeviceNameSize];
  CopyUtf8Bounded(copy, kCADeviceNameSize, text.c_str());
  return copy;
}

// The pointers are set to null after the delete, so freeing the same entry again does nothing.
void FreeEntryStrings(TCAdevice* entry) {
  delete[] entry->name;
  delete[] entry->maker;
  entry->name = nullptr;
  entry->maker = nullptr;
}

// A sample is a 4-byte float: 4096 bytes of 2 channels are 4096 / 8 = 512 frames. A buffer without
// channels has 0 frames, which also avoids the division by zero.
int FramesOf(const AudioStreamBuffer& buffer) {
  if (buffer.channels <= 0) return 0;
  return static_cast<int>(buffer.byteSize / (static_cast<uint32_t>(buffer.channels) * 4u));
}

int TotalChannels(const AudioBufferList& list) {
  int total = 0;
  for (int b = 0; b < list.count; ++b) total += std::max(list.buffers[b].channels, 0);
  return total;
}

// Copies the channels of every buffer with data into `dst` (`width` channels a
// frame, buffers in order); the channels of buffers without data are zeroed.
void Interleave(const AudioBufferList& list, int frames, float* dst, int width) {
  // first is the channel at which the current buffer begins within a frame. With buffers of 2 and
  // 1 channels and a width of 3, the second buffer's sample of frame f goes to dst[f * 3 + 2].
  int first = 0;
  for (int b = 0; b < list.count; ++b) {
    const AudioStreamBuffer& buffer = list.buffers[b];
    const int channels = std::max(buffer.channels, 0);
    // A buffer shorter than the others is filled up with silence to the full frame count.
    const int available = std::min(frames, FramesOf(buffer));
    for (int f = 0; f < frames; ++f) {
      float* out = dst + static_cast<size_t>(f) * width + first;
      if (buffer.data != nullptr && f < available) {
        std::memcpy(out, buffer.data + static_cast<size_t>(f) * channels,
                    sizeof(float) * static_cast<size_t>(channels));
      } else {
        std::memset(out, 0, sizeof(float) * static_cast<size_t>(channels));
      }
    }
    first += channels;
  }
}

// The reverse of Interleave: buffers without data are skipped.
void Split(const float* src, int width, int frames, AudioBufferList& list) {
  // The channel offset moves on past a skipped buffer too, so the later buffers still get their
  // own channels. Frames beyond a buffer's own length are dropped.
  int first = 0;
  for (int b = 0; b < list.count; ++b) {
    AudioStreamBuffer& buffer = list.buffers[b];
    const int channels = std::max(buffer.channels, 0);
    if (buffer.data != nullptr) {
      const int n = std::min(frames, FramesOf(buffer));
      for (int f = 0; f < n; ++f) {
        std::memcpy(buffer.data + static_cast<size_t>(f) * channels,
                    src + static_cast<size_t>(f) * width + first,
                    sizeof(float) * static_cast<size_t>(channels));
      }
    }
    first += channels;
  }
}

}  // namespace

// ---------------------------------------------------------------------------
// Device table

int CA_DeviceCanSample(AudioDeviceId id, int channel, int input, double rate, int channels) {
  (void)channel;
  (void)channels;  // the platform answers for the side's own channel layout
  return SystemAudioDevices().CanSampleFloat(id, input != 0, rate) ? 1 : 0;
}

// Returns 1 only for a device with at least one output channel. On 0 the entry may already hold
// strings, which the caller has to free. The entry must be zeroed or filled by an earlier call,
// because its old strings are deleted here.
int CA_GetDeviceDetails(AudioDeviceId id, TCAdevice* entry, int index) {
  AudioDevices& devices = SystemAudioDevices();
  // Index -1 stands for an aggregate that was just created, which is not asked whether it is
  // alive.
  if (index != -1 && !devices.IsAlive(id)) {
    printf("\nerror - device[%d] is not alive\n", index);
    return 0;
  }

  FreeEntryStrings(entry);
  std::string name, maker;
  devices.GetName(id, name);
  devices.GetMaker(id, maker);
  entry->id = id;
  entry->name = CopyDeviceString(name);
  entry->maker = CopyDeviceString(maker);

  // Asked for the output side only (input is 0).
  for (int r = 0; r < kCADeviceRateCount; ++r) {
    entry->canSample[r] = CA_DeviceCanSample(id, 0, 0, kCADeviceRates[r], 0);
  }
  printf("\nDevice[%d] %s\n", index, entry->name);

  std::vector<int> outBuffers, inBuffers;
  // A side whose layout cannot be read counts as having no channels, so a failure on the output
  // side makes the whole device unusable here.
  if (!devices.GetStreamConfiguration(id, false, outBuffers)) {
    printf("AudioDeviceGetPropertyInfo -- kAudioDevicePropertyStreamConfiguration OUT error\n");
    outBuffers.clear();
  }
  if (!devices.GetStreamConfiguration(id, true, inBuffers)) {
    printf("AudioDeviceGetPropertyInfo -- kAudioDevicePropertyStreamConfiguration IN error\n");
    inBuffers.clear();
  }

  uint32_t latency = 0;
  devices.GetLatencyFrames(id, false, latency);
  printf("kAudioDevicePropertyLatency=%d\n", static_cast<int>(latency));
  uint32_t frames = 0;
  devices.GetBufferFrameSize(id, frames);
  entry->bufferFramesCurrent = static_cast<int>(frames);
  printf("kAudioDevicePropertyBufferFrameSize=%d\n", entry->bufferFramesCurrent);
  double minimum = 0, maximum = 0;
  devices.GetBufferFrameSizeRange(id, minimum, maximum);
  entry->bufferFramesMinimum = static_cast<int>(minimum);
  entry->bufferFramesMaximum = static_cast<int>(maximum);
  printf("kAudioDevicePropertyBufferFrameSizeRange=[%d..%d]\n", entry->bufferFramesMinimum,
         entry->bufferFramesMaximum);

  // A device may spread its channels over several buffers; the entry holds their sum, which is the
  // width RunPeriod later compares with.
  entry->outputChannels = 0;
  printf("    output stream[%d] has %d buffers\n", 0, static_cast<int>(outBuffers.size()));
  for (size_t b = 0; b < outBuffers.size(); ++b) {
    printf("      buffer[%d] has %d channels\n", static_cast<int>(b), outBuffers[b]);
    entry->outputChannels += std::max(outBuffers[b], 0);
  }
  entry->inputChannels = 0;
  printf("    input stream[%d] has %d buffers\n", 0, static_cast<int>(inBuffers.size()));
  for (size_t b = 0; b < inBuffers.size(); ++b) {
    printf("      buffer[%d] has %d channels\n", static_cast<int>(b), inBuffers[b]);
    entry->inputChannels += std::max(inBuffers[b], 0);
  }
  return entry->outputChannels > 0 ? 1 : 0;
}

void CASearchForDevices() {
  CAFreeSearchForDevices();
  const std::vector<AudioDeviceId> ids = SystemAudioDevices().DeviceIds();
  printf("Found %d devices\n", static_cast<int>(ids.size()));
  for (AudioDeviceId id : ids) {
    // The last entry stays free for an aggregate; further devices are not listed.
    if (CA_DEVs >= kCADeviceTableSize - 1) break;
    // The slot is filled before it is counted. A rejected device leaves CA_DEVs as it was, and the
    // next one uses the same slot.
    TCAdevice* entry = &CA_DEVICE[CA_DEVs];
    if (CA_GetDeviceDetails(id, entry, CA_DEVs) == 1) {
      ++CA_DEVs;
    } else {
      // An input-only or dead device leaves no strings behind for the next one.
      FreeEntryStrings(entry);
      *entry = TCAdevice{};
    }
  }
  printf("--FINISH--\n");
  fflush(stdout);
}

void CAFreeSearchForDevices() {
  // Goes through the whole table, not just the first CA_DEVs entries, since an aggregate's details
  // lie beyond them.
  for (int i = 0; i < kCADeviceTableSize; ++i) {
    FreeEntryStrings(&CA_DEVICE[i]);
    CA_DEVICE[i] = TCAdevice{};
  }
  CA_DEVs = 0;
}

int CA_CreateAggregateDevice(AudioDeviceId first, AudioDeviceId second, AudioDeviceId& aggregate) {
  AudioDevices& devices = SystemAudioDevices();
  // A number from 1 to 512 that goes into both the name and the unique id: 37 gives
  // "QZAggregateAudio37" and an id that ends in "aggregate.37".
  const int k = (rand() % 512) + 1;
  char name[64];
  snprintf(name, sizeof(name), "QZAggregateAudio%d", k);
  const std::string uid = kAggregateUidPrefix + std::to_string(k);
  printf("CA_CreateAggregateDevice - starting id %d\n", k);

  // Both ids are asked for before anything is created, so a device without one is told by its own
  // status and there is nothing to undo.
  std::string firstUid, secondUid;
  if (!devices.GetUid(first, firstUid)) {
    printf("error CA_CreateAggregateDevice - 3 error geting UID for audio device 1\n");
    return static_cast<int>(AggregateStatus::kNoFirstUid);
  }
  if (!devices.GetUid(second, secondUid)) {
    printf("error CA_CreateAggregateDevice - 4 error geting UID for audio device 2\n");
    return static_cast<int>(AggregateStatus::kNoSecondUid);
  }

  AudioDeviceId made = kNoAudioDevice;
  const AggregateStatus status = devices.CreateAggregate(first, second, name, uid, made);
  switch (status) {
    // The caller's aggregate is written only here; on any other status it keeps its value.
    case AggregateStatus::kOk:
      aggregate = made;
      return 0;
    case AggregateStatus::kUnsupported:
      printf("error CA_CreateAggregateDevice - 1 kAudioHardwarePropertyPlugInForBundleID\n");
      break;
    case AggregateStatus::kNoFirstUid:
      printf("error CA_CreateAggregateDevice - 3 error geting UID for audio device 1\n");
      break;
    case AggregateStatus::kNoSecondUid:
      printf("error CA_CreateAggregateDevice - 4 error geting UID for audio device 2\n");
      break;
    case AggregateStatus::kCreateFailed:
      printf("error CA_CreateAggregateDevice - 6 create aggregate AudioDeviceID\n");
      break;
  }
  return static_cast<int>(status);
}

int CA_DestroyAggregateDevice(AudioDeviceId aggregate) {
  if (!SystemAudioDevices().DestroyAggregate(aggregate)) {
    return static_cast<int>(AggregateStatus::kCreateFailed);
  }
  printf("CA_DestroyAggregateDevice - finishing\n");
  return 0;
}

void scanAudioDevices() {
  CASearchForDevices();
}

void freeScanAudioDevices() {
  CAFreeSearchForDevices();
}

int getAudioDeviceTotal() {
  return CA_DEVs;
}

int getAudioDeviceNameFromIndex(int index, char* buffer, size_t bufferSize) {
  if (buffer == nullptr || bufferSize == 0) return 0;
  // A wrong index still leaves an empty string in the buffer, so a caller that ignores the result
  // can print it.
  if (index < 0 || index >= CA_DEVs) {
    buffer[0] = 0;
    return 0;
  }
  CopyUtf8Bounded(buffer, bufferSize, CA_DEVICE[index].name);
  return 1;
}

int getAudioDeviceInputChannels(int index) {
  if (index < 0 || index >= CA_DEVs) return 0;
  return CA_DEVICE[index].inputChannels;
}

int getAudioDeviceOutputChannels(int index) {
  if (index < 0 || index >= CA_DEVs) return 0;
  return CA_DEVICE[index].outputChannels;
}

// Channel names are not looked up: any device and channel gets an empty name and the result 1, and
// the buffer needs room for one character only.
int getAudioDeviceChannelNameFromIndex(int device, int channel, int input, char* buffer) {
  (void)device;
  (void)channel;
  (void)input;
  if (buffer == nullptr) return 0;
  buffer[0] = 0;
  return 1;
}

// ---------------------------------------------------------------------------
// The open device

CCAoutput::CCAoutput(int device, int secondDevice, unsigned long rate,
                     unsigned long& inputChannelsOut, unsigned long& outputChannelsOut,
                     CAIOCallback inputCb, CAIOCallback outputCb, int requestedFrames,
                     void* argument)
    : callbackArgument(argument), inputCallback(inputCb), outputCallback(outputCb) {
  (void)rate;  // the engine always runs at 44100 Hz
  AudioDevices& devices = SystemAudioDevices();
  // Without a listed device both channel counts are reported as 0, and no buffer is made and no
  // device started.
  if (CA_DEVs <= 0) {
    inputChannelsOut = 0;
    outputChannelsOut = 0;
    return;
  }
  device = std::clamp(device, 0, CA_DEVs - 1);
  entry = &CA_DEVICE[device];

  // The second device counts only when it is a listed index other than the clamped first one; -1
  // asks for the first device alone. If the aggregate cannot be made or read, entry still points
  // to the first device and opening goes on with it.
  if (secondDevice >= 0 && secondDevice < CA_DEVs && secondDevice != device) {
    AudioDeviceId aggregate = kNoAudioDevice;
    if (CA_CreateAggregateDevice(CA_DEVICE[device].id, CA_DEVICE[secondDevice].id, aggregate) ==
        0) {
      // The search stops one short of the table's size, so this index lies inside the table even
      // when the list is full.
      TCAdevice* slot = &CA_DEVICE[CA_DEVs];
      if (CA_GetDeviceDetails(aggregate, slot, -1) == 1) {
        entry = slot;
        aggregateInUse = 1;
      } else {
        printf(
            "error getting details from aggregate audio device - using only the first initial "
            "device instead\n");
        // The slot is emptied before the aggregate goes, so no strings or stale id stay behind the
        // listed entries.
        FreeEntryStrings(slot);
        *slot = TCAdevice{};
        CA_DestroyAggregateDevice(aggregate);
      }
    } else {
      printf(
          "error creating aggregate audio device - using only the first initial device "
          "instead\n");
    }
  }

  deviceId = entry->id;
  inputChannels = entry->inputChannels;
  outputChannels = entry->outputChannels;
  inputChannelsOut = static_cast<unsigned long>(inputChannels);
  outputChannelsOut = static_cast<unsigned long>(outputChannels);

  // The order decides which limit wins: the maximum over the minimum, and 1 over both. A request
  // of 64 in a range of 128 to 4096 gives 128; an entry whose range is 0 to 0 gives 1.
  int frames = std::max(requestedFrames, entry->bufferFramesMinimum);
  frames = std::min(frames, entry->bufferFramesMaximum);
  frames = std::max(frames, 1);
  devices.SetBufferFrameSize(deviceId, static_cast<uint32_t>(frames));  // output side
  devices.SetBufferFrameSize(deviceId, static_cast<uint32_t>(frames));  // input side
  // The platform may put another period in force than the one asked for, so it is read back and
  // that value is used from here on.
  uint32_t inForce = static_cast<uint32_t>(frames);
  devices.GetBufferFrameSize(deviceId, inForce);
  entry->bufferFramesCurrent = static_cast<int>(inForce);
  bufferFrames = static_cast<int>(inForce);

  // The platform may deliver any period up to its maximum (a period change while
  // running), so the buffers hold the longest one, whatever is in force now.
  interleaveFrames = std::max(bufferFrames, kMaxAudioPeriodFrames);
  interleaveChannels = std::max(inputChannels, 0) + std::max(outputChannels, 0);
  // One block for both directions: the input region of inputChannels * interleaveFrames samples
  // first, the output region after it. RunPeriod finds the second by the same product.
  interleaveBuffer =
      new float[static_cast<size_t>(std::max(interleaveChannels, 1)) * interleaveFrames]();
  // Five times the period for rates down to 8820 Hz, and one spare frame that
  // the interpolation may read when stretching.
  resampleFrames = 5 * interleaveFrames + 1;
  resampleBuffer = new float[static_cast<size_t>(std::max(outputChannels, 1)) * resampleFrames]();

  printf("kAudioDevicePropertyBufferFrameSize=%d [%dms]\n", bufferFrames,
         static_cast<int>(bufferFrames / (44100 / 1000)));

  // An unreadable rate is taken as the engine's own. Another rate is no reason to stop: it is
  // logged, and for the output RunPeriod resamples.
  double nominal = 44100.0;
  if (!devices.GetNominalRate(deviceId, false, nominal)) nominal = 44100.0;
  outputRate.store(nominal, std::memory_order_relaxed);
  if (static_cast<int>(nominal) != engineRate) {
    printf("error -- can't set the samplerate for OUTPUT (is %dHz and should've been %dHz)\n",
           static_cast<int>(nominal), engineRate);
  }
  nominal = 44100.0;
  if (!devices.GetNominalRate(deviceId, true, nominal)) nominal = 44100.0;
  inputRate.store(nominal, std::memory_order_relaxed);
  if (static_cast<int>(nominal) != engineRate) {
    printf("error -- can't set the samplerate for INPUT (is %dHz and should've been %dHz)\n",
           static_cast<int>(nominal), engineRate);
  }

  // The listener stores into the atomics that RunPeriod loads, so a new output rate takes effect
  // with the next period.
  listening = devices.AddRateListener(deviceId, &CCAoutput::DevicePropertyListener, this);

  // RunPeriod may run from here on, so the buffers, the channel counts and the rates all have to
  // be set above this line.
  playing = devices.Start(deviceId, &CCAoutput::AudioDevIOProc, this);
  if (playing) {
    printf("\n\nPLAY STARTED\n");
  } else {
    printf("error -- can't start playing\n");
  }

  // Asked again now that the device was told to start. RunPeriod uses neither bufferFrames nor the
  // entry, so both can be changed while periods run.
  inForce = static_cast<uint32_t>(bufferFrames);
  if (devices.GetBufferFrameSize(deviceId, inForce)) {
    entry->bufferFramesCurrent = static_cast<int>(inForce);
    bufferFrames = static_cast<int>(inForce);
  }
  printf("kAudioDevicePropertyBufferFrameSize=%d\n", bufferFrames);
  fflush(stdout);
}

CCAoutput::~CCAoutput() {
  AudioDevices& devices = SystemAudioDevices();
  // The device is stopped and the listener removed before the buffers go, because both callbacks
  // hold this object and RunPeriod writes into those buffers.
  if (playing) devices.Stop(deviceId);
  playing = false;
  if (listening) devices.RemoveRateListener(deviceId, &CCAoutput::DevicePropertyListener, this);
  listening = false;
  delete[] interleaveBuffer;
  delete[] resampleBuffer;
  interleaveBuffer = nullptr;
  resampleBuffer = nullptr;
  // Only an aggregate's entry belongs to this object. An ordinary device's entry stays in the
  // table until the next search or free.
  if (aggregateInUse) {
    CA_DestroyAggregateDevice(deviceId);
    FreeEntryStrings(entry);
    *entry = TCAdevice{};
    aggregateInUse = 0;
  }
  fflush(stdout);
}

// The period in frames, not the device latency that CA_GetDeviceDetails prints.
int CCAoutput::GetLatency() {
  return bufferFrames;
}

void CCAoutput::DevicePropertyListener(AudioDeviceId device, bool input, double rate,
                                       void* object) {
  (void)device;
  auto* self = static_cast<CCAoutput*>(object);
  if (self == nullptr) return;
  (input ? self->inputRate : self->outputRate).store(rate, std::memory_order_relaxed);
}

int CCAoutput::AudioDevIOProc(AudioDeviceId device, const AudioIoTime* now,
                              const AudioBufferList* input, const AudioIoTime* inputTime,
                              AudioBufferList* output, const AudioIoTime* outputTime,
                              void* object) {
  KOVA_AUDIO_THREAD_CODE();
  (void)device;
  (void)now;
  // A call without both time stamps or without the object is passed over: neither callback runs
  // and the output buffers are left as they came.
  if (inputTime == nullptr || outputTime == nullptr || object == nullptr) return 0;
  static_cast<CCAoutput*>(object)->RunPeriod(input, output);
  return 0;
}

// Handles one period in five steps: find or gather the input, choose where the output goes, work
// out how many engine frames it needs, call the callbacks slice by slice, then resample and split.
// It uses only the buffers the constructor made, so each width and frame count that goes into them
// is checked against their size first.
void CCAoutput::RunPeriod(const AudioBufferList* input, AudioBufferList* output) {
  float* const inRegion = interleaveBuffer;
  float* const outRegion =
      interleaveBuffer + static_cast<size_t>(std::max(inputChannels, 0)) * interleaveFrames;

  // Input: one buffer goes on as it is, several are interleaved first.
  float* inData = nullptr;
  int inFrames = 0;
  int inWidth = 0;
  if (input != nullptr && input->count > 0 && inputCallback != nullptr) {
    // A single buffer is handed on in place, so its length is not bound by the interleave buffer.
    if (input->count == 1) {
      const AudioStreamBuffer& buffer = input->buffers[0];
      if (buffer.data != nullptr && buffer.channels > 0) {
        inData = buffer.data;
        inWidth = buffer.channels;
        inFrames = FramesOf(buffer);
      }
    } else {
      inWidth = TotalChannels(*input);
      // The region was sized for the channels counted at opening. A wider layout would run over
      // into the output region, so the input of such a period is dropped.
      if (inWidth > 0 && inWidth <= inputChannels) {
        inFrames = std::min(FramesOf(input->buffers[0]), interleaveFrames);
        Interleave(*input, inFrames, inRegion, inWidth);
        inData = inRegion;
      }
    }
  }

  // Output: straight into the single buffer, or through the interleave buffer.
  float* dest = nullptr;
  int outFrames = 0;
  int outWidth = 0;
  const bool split = output != nullptr && output->count > 1;
  if (output != nullptr && output->count > 0 && outputCallback != nullptr) {
    outFrames = FramesOf(output->buffers[0]);
    // A single buffer is written in place. Several go through the output region, and there a
    // layout wider than at opening leaves dest null, so nothing is rendered.
    if (!split) {
      dest = output->buffers[0].data;
      outWidth = output->buffers[0].channels;
    } else {
      outWidth = TotalChannels(*output);
      if (outWidth > 0 && outWidth <= outputChannels) {
        outFrames = std::min(outFrames, interleaveFrames);
        dest = outRegion;
        // What the output callback leaves unwritten plays as silence instead of the previous
        // period's sound.
        std::memset(dest, 0, sizeof(float) * static_cast<size_t>(outFrames) * outWidth);
      }
    }
    if (outWidth <= 0) dest = nullptr;
  }

  // How many engine frames the output needs.
  const double rate = outputRate.load(std::memory_order_relaxed);
  // Compared as whole numbers, so 44100.4 needs no resampling. A rate below 1 is treated as direct
  // too, which keeps it out of the division for step.
  const bool direct = static_cast<int>(rate) == engineRate || !(rate >= 1.0);
  float* render = dest;
  int renderFrames = outFrames;
  bool continuing = false;
  double carryBefore = 0.0;
  if (dest != nullptr && !direct) {
    // The buffer's size in frames of the present width, which may differ from outputChannels: half
    // the width holds twice the frames.
    const int bufferFramesHeld = resampleFrames * std::max(outputChannels, 1) / outWidth;
    // Engine frames for each device frame: 44100 / 48000 = 0.91875, or 0.5 for a device at 88200
    // Hz.
    const double step = double(engineRate) / rate;
    // The history belongs to one rate and width. Either change restarts the stream, and so does a
    // resampleStep of 0, which no real step equals.
    if (step != resampleStep || outWidth != resampleWidth) RestartResampling(step, outWidth);
    carryBefore = resampleCarry;
    // Whole frames are rendered and the rest is carried on, so the rates stay in step over time.
    // For 512 frames at 48000 Hz, 470.4 are wanted: 470 are rendered and 0.4 carried; next 470.8
    // gives 471 and -0.2, then 470.2, 470.6 and 470.0 give 470, 471 and 470. After five periods
    // 2352 frames are rendered, exactly 5 * 470.4.
    const double wanted = outFrames * step + resampleCarry;
    renderFrames = static_cast<int>(std::nearbyint(wanted));
    if (renderFrames + kResampleHistoryFrames <= bufferFramesHeld) {
      continuing = true;
      resampleCarry = wanted - renderFrames;
      // Rendering starts behind the history frames, which ResampleContinuing left at the front of
      // the buffer.
      render = resampleBuffer + static_cast<size_t>(kResampleHistoryFrames) * outWidth;
    } else {
      // More than the buffer holds (a very low rate with a long period): this period is
      // stretched on its own and the stream starts again after it.
      const int capacity = bufferFramesHeld - 1;  // keep the spare frame
      // The carry is left out, as this period is not joined to its neighbours. At least one frame
      // is rendered so that there is something to stretch.
      renderFrames = static_cast<int>(std::nearbyint(outFrames * step));
      renderFrames = std::clamp(renderFrames, 1, std::max(capacity, 1));
      render = resampleBuffer;
      resampleStep = 0.0;
    }
  } else {
    // A direct period breaks the resampled stream. The 0 makes the next resampled one start from
    // silence, not from old history.
    resampleStep = 0.0;
  }
  if (dest == nullptr) renderFrames = 0;

  // Engine slices, input slice k before output slice k.
  const EngineSlices slices(std::max(inData != nullptr ? inFrames : 0, renderFrames),
                            kEngineSliceFrames);
  // Both directions are cut by the same slices object, sized for the longer one, so recorded sound
  // reaches the engine just before the matching output is asked for. A slice without frames on one
  // side makes no call there.
  for (int k = 0; k < slices.Count(); ++k) {
    if (inData != nullptr) {
      const int a = slices.Begin(inFrames, k);
      const int b = slices.Begin(inFrames, k + 1);
      if (b > a) {
        inputCallback(inData + static_cast<size_t>(a) * inWidth, b - a, inWidth, callbackArgument);
      }
    }
    if (render != nullptr) {
      const int a = slices.Begin(renderFrames, k);
      const int b = slices.Begin(renderFrames, k + 1);
      if (b > a) {
        outputCallback(render + static_cast<size_t>(a) * outWidth, b - a, outWidth,
                       callbackArgument);
      }
    }
  }

  // A period without usable output ends here, after its input was delivered.
  if (dest == nullptr) return;
  if (continuing) {
    ResampleContinuing(renderFrames, dest, outFrames, carryBefore);
  } else if (!direct) {
    // The spare frame past the rendered ones reads as silence.
    std::memset(resampleBuffer + static_cast<size_t>(renderFrames) * outWidth, 0,
                sizeof(float) * static_cast<size_t>(outWidth));
    ResampleFloatSamples(resampleBuffer, renderFrames, dest, outFrames, outWidth);
  }
  // Comes last, since only now does dest hold frames at the device's rate.
  if (split) Split(dest, outWidth, outFrames, *output);
}

void CCAoutput::RestartResampling(double step, int width) {
  resampleStep = step;
  resampleWidth = width;
  resampleCarry = 0.0;
  // The first output frames are interpolated from these history frames, so a new stream rises out
  // of silence and not out of leftovers of another width.
  std::memset(resampleBuffer, 0, sizeof(float) * kResampleHistoryFrames * width);
}

void CCAoutput::ResampleContinuing(int rendered, float* dest, int frames, double carryBefore) {
  const int width = resampleWidth;
  const float* src = resampleBuffer;
  // Device frame j lies at this position of the buffer (the history is frames 0 and 1).
  // With the carried fraction in -1/2..1/2 the first lies in 0..1 and the last before
  // frame rendered + 1, so every frame read has been rendered.
  const double first = 0.5 + carryBefore;
  for (int j = 0; j < frames; ++j) {
    const double x = first + j * resampleStep;
    // Frame k + 1 is read as well, and the last rendered one has index rendered + 1. The limit
    // holds k to rendered even if rounding pushes x up to the edge.
    const int k = std::min(static_cast<int>(x), rendered);
    const float t = static_cast<float>(x - k);
    const float* a = src + static_cast<size_t>(k) * width;
    const float* b = a + width;
    float* out = dest + static_cast<size_t>(j) * width;
    for (int c = 0; c < width; ++c) out[c] = a[c] + (b[c] - a[c]) * t;
  }
  // Frames rendered and rendered + 1 become frames 0 and 1: after 470 rendered frames, which lie
  // at 2 to 471, these are 470 and 471. memmove is needed because the two ranges overlap when
  // fewer than two frames were rendered.
  std::memmove(resampleBuffer, resampleBuffer + static_cast<size_t>(rendered) * width,
               sizeof(float) * kResampleHistoryFrames * width);
}

// ---------------------------------------------------------------------------

QZAudioIO::QZAudioIO(int device, CAIOCallback recorded, CAIOCallback toBePlayed, int bufferFrames,
                     void* argument, void* ignoredPointer, int ignoredInt, int second)
    : secondDevice(second) {
  (void)ignoredPointer;
  (void)ignoredInt;
  // With an empty table no output is made, and getLatency then answers 0.
  if (CA_DEVs <= 0) return;
  firstDevice = std::clamp(device, 0, CA_DEVs - 1);
  unsigned long inChannels = 0, outChannels = 0;
  // The second index is passed on unchecked because CCAoutput ignores one that is not listed.
  // Periods may already call the two callbacks before this constructor returns.
  output = new CCAoutput(firstDevice, secondDevice, kEngineSampleRate, inChannels, outChannels,
                         recorded, toBePlayed, bufferFrames, argument);
}

QZAudioIO::~QZAudioIO() {
  // Stops the device through CCAoutput's destructor; the callbacks' argument has to stay valid
  // until then.
  delete output;
  output = nullptr;
}

int QZAudioIO::getLatency() {
  return output != nullptr ? output->GetLatency() : 0;
}
