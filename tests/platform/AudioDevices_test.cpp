/*
 * Exercises the audio back ends through their common interface: a scripted one, a null output and
 * ALSA. A test starts a device with a static procedure and a client pointer; the device calls it
 * once per period with buffer lists, and the log behind the pointer records them. The scripted
 * devices run periods inside Pump on the test's own thread, so PeriodLog needs no lock. The null
 * output and ALSA call from a thread of their own, so ThreadedLog uses atomics and a mutex, and
 * such a device must be stopped before its log goes out of scope.
 */
#include "platform/AudioDevices.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/AudioDevicesAlsa.h"
#include "platform/AudioDevicesTest.h"
#include "platform/Clock.h"
#include "platform/RealtimeCheck.h"

using namespace kova::platform;

namespace {

// Four bytes per float sample: 2048 bytes in two channels are 256 frames. A buffer without
// channels gives 0 instead of a division by zero.
int FramesOf(const AudioStreamBuffer& buffer) {
  return buffer.channels > 0 ? static_cast<int>(buffer.byteSize / (buffer.channels * 4u)) : 0;
}

int TotalChannels(const AudioBufferList& list) {
  int total = 0;
  for (int b = 0; b < list.count; ++b) total += list.buffers[b].channels;
  return total;
}

// Records what each period handed over; copies the input, interleaved over all
// input channels, to the output channels of the same number (loopback), or
// writes `marker` + period index when not looping back.
struct PeriodLog {
  bool loopback = false;
  float marker = 0;
  std::vector<int> frames;
  std::vector<double> sampleTimes;
  std::vector<std::vector<float>> inputs;  // interleaved over all input channels

  // Static, so that it can be passed as a plain function pointer; the log itself arrives through
  // `client`.
  static int Proc(AudioDeviceId, const AudioIoTime* now, const AudioBufferList* input,
                  const AudioIoTime* inputTime, AudioBufferList* output,
                  const AudioIoTime* outputTime, void* client) {
    KOVA_TEST_DOUBLE_CODE();
    auto* log = static_cast<PeriodLog*>(client);
    // The frame count comes from the first output buffer, so a device without output is logged
    // with 0 frames and no input samples.
    const int frames = output->count > 0 ? FramesOf(output->buffers[0]) : 0;
    log->frames.push_back(frames);
    log->sampleTimes.push_back(now != nullptr ? now->sampleTime : -1);
    std::vector<float> in;
    for (int f = 0; f < frames; ++f) {
      // Walks the buffers inside the frame loop, so the samples of all buffers lie side by side:
      // with buffers of 1 and 3 channels, every four values make one frame.
      for (int b = 0; b < input->count; ++b) {
        const AudioStreamBuffer& buf = input->buffers[b];
        for (int c = 0; c < buf.channels; ++c) in.push_back(buf.data[f * buf.channels + c]);
      }
    }
    const int inChannels = TotalChannels(*input);
    // Taken after the push above, so the first period counts as 0.
    const int period = static_cast<int>(log->frames.size()) - 1;
    for (int f = 0; f < frames; ++f) {
      int channel = 0;
      for (int b = 0; b < output->count; ++b) {
        AudioStreamBuffer& buf = output->buffers[b];
        for (int c = 0; c < buf.channels; ++c, ++channel) {
          // Encodes where a sample came from: with marker 10, channel 1 of the third period gets
          // 10 + 2 + 0.001 = 12.001.
          float value = log->marker + period + 0.001f * channel;
          if (log->loopback) {
            // Output channels beyond the input's channel count have no partner and get silence.
            value = channel < inChannels ? in[static_cast<size_t>(f * inChannels + channel)] : 0;
          }
          buf.data[f * buf.channels + c] = value;
        }
      }
    }
    // Moved away last, since the loopback above still reads it.
    log->inputs.push_back(std::move(in));
    return 0;
  }
};

class TestBackend : public ::testing::Test {
 protected:
  TestAudioDevices devices;
};

TEST_F(TestBackend, DescribesConfiguredDevices) {
  TestAudioDeviceConfig config;
  config.name = "Desk 8";
  config.maker = "Maker A";
  config.uid = "desk-8";
  // One entry per buffer giving its channels: eight outputs split into two buffers. The empty list
  // below means that the device has no input side.
  config.outputBuffers = {2, 6};
  config.inputBuffers = {};
  config.floatRates = {44100, 96000};
  config.nominalRate = 96000;
  config.bufferFramesMinimum = 64;
  config.bufferFramesMaximum = 2048;
  config.latencyFrames = 17;
  const AudioDeviceId a = devices.AddDevice(config);
  const AudioDeviceId b = devices.AddDevice(TestAudioDeviceConfig());
  ASSERT_NE(a, kNoAudioDevice);
  EXPECT_EQ(devices.DeviceIds(), (std::vector<AudioDeviceId>{a, b}));

  std::string text;
  ASSERT_TRUE(devices.GetName(a, text));
  EXPECT_EQ(text, "Desk 8");
  ASSERT_TRUE(devices.GetMaker(a, text));
  EXPECT_EQ(text, "Maker A");
  ASSERT_TRUE(devices.GetUid(a, text));
  EXPECT_EQ(text, "desk-8");
  EXPECT_FALSE(devices.GetUid(b, text)) << "a device without a uid says so";

  std::vector<int> buffers;
  // The flag picks the side: false asks for the output, true for the input.
  ASSERT_TRUE(devices.GetStreamConfiguration(a, false, buffers));
  EXPECT_EQ(buffers, (std::vector<int>{2, 6}));
  ASSERT_TRUE(devices.GetStreamConfiguration(a, true, buffers));
  EXPECT_TRUE(buffers.empty());

  EXPECT_TRUE(devices.CanSampleFloat(a, false, 96000));
  EXPECT_FALSE(devices.CanSampleFloat(a, false, 48000));
  EXPECT_FALSE(devices.CanSampleFloat(a, true, 44100)) << "no input side";
  double rate = 0, lo = 0, hi = 0;
  ASSERT_TRUE(devices.GetNominalRate(a, false, rate));
  EXPECT_EQ(rate, 96000);
  ASSERT_TRUE(devices.GetBufferFrameSizeRange(a, lo, hi));
  EXPECT_EQ(lo, 64);
  EXPECT_EQ(hi, 2048);
  uint32_t latency = 0;
  ASSERT_TRUE(devices.GetLatencyFrames(a, false, latency));
  EXPECT_EQ(latency, 17u);

  // An unknown device answers nothing and leaves the out-values alone.
  text = "kept";
  EXPECT_FALSE(devices.GetName(999, text));
  EXPECT_EQ(text, "kept");
  EXPECT_FALSE(devices.IsAlive(999));
  // The null client is harmless here because the refused start never calls the procedure, which
  // would dereference it.
  EXPECT_FALSE(devices.Start(999, PeriodLog::Proc, nullptr));
}

TEST_F(TestBackend, BufferFrameSizeIsClampedIntoTheRange) {
  TestAudioDeviceConfig config;
  config.bufferFramesMinimum = 64;
  config.bufferFramesMaximum = 2048;
  const AudioDeviceId id = devices.AddDevice(config);
  // Takes both limits, the values on either side of them and one in the middle.
  const struct {
    uint32_t asked, taken;
  } cases[] = {{1, 64}, {63, 64}, {64, 64}, {300, 300}, {2048, 2048}, {2049, 2048}, {100000, 2048}};
  for (const auto& c : cases) {
    // A size outside the range is still accepted; it is moved to the nearest limit instead of
    // being refused.
    ASSERT_TRUE(devices.SetBufferFrameSize(id, c.asked));
    uint32_t frames = 0;
    ASSERT_TRUE(devices.GetBufferFrameSize(id, frames));
    EXPECT_EQ(frames, c.taken) << "asked " << c.asked;
  }
}

TEST_F(TestBackend, PumpRunsPeriodsOnTheCallingThreadAndCapturesTheOutput) {
  TestAudioDeviceConfig config;
  config.bufferFrames = 256;
  const AudioDeviceId id = devices.AddDevice(config);
  PeriodLog log;
  log.marker = 10;
  ASSERT_TRUE(devices.Start(id, PeriodLog::Proc, &log));
  EXPECT_TRUE(devices.IsRunning(id));
  // The refusal must leave the first start in force, as the periods pumped below show.
  EXPECT_FALSE(devices.Start(id, PeriodLog::Proc, &log)) << "one procedure per device";

  EXPECT_EQ(devices.Pump(3), 3);
  ASSERT_EQ(log.frames, (std::vector<int>{256, 256, 256}));
  EXPECT_EQ(log.sampleTimes, (std::vector<double>{0, 256, 512}));
  EXPECT_EQ(devices.PeriodsRun(id), 3);

  const std::vector<float> out = devices.CapturedOutput(id);
  ASSERT_EQ(out.size(), 3u * 256 * 2);
  ASSERT_EQ(devices.CapturedFrames(id), 3u * 256);
  for (int period = 0; period < 3; ++period) {
    // Checks the first and last frame of each period. Frame 255 of period 1 starts at sample (256
    // + 255) * 2 = 1022.
    for (int f : {0, 255}) {
      const size_t at = static_cast<size_t>((period * 256 + f) * 2);
      EXPECT_FLOAT_EQ(out[at], 10.0f + period);
      EXPECT_FLOAT_EQ(out[at + 1], 10.0f + period + 0.001f);
    }
  }

  devices.ClearCapturedOutput(id);
  EXPECT_EQ(devices.CapturedFrames(id), 0u);
  ASSERT_TRUE(devices.Stop(id));
  EXPECT_FALSE(devices.IsRunning(id));
  EXPECT_EQ(devices.Pump(2), 0) << "a stopped device runs no period";
  EXPECT_EQ(log.frames.size(), 3u);
  // Stopping a device that is not running reports false.
  EXPECT_FALSE(devices.Stop(id));
}

TEST_F(TestBackend, ScriptedInputReachesTheProcedureThenSilence) {
  TestAudioDeviceConfig config;
  // The lower limit is opened so that a period of four frames is within the range.
  config.bufferFramesMinimum = 1;
  config.bufferFrames = 4;
  const AudioDeviceId id = devices.AddDevice(config);
  // Six stereo frames: one and a half periods, in two pieces.
  devices.ScriptInput(id, {1, -1, 2, -2, 3, -3, 4, -4});
  devices.ScriptInput(id, {5, -5, 6, -6});
  // Scripted pieces queue up: 8 + 4 samples in two channels are 6 frames.
  EXPECT_EQ(devices.ScriptedFramesLeft(id), 6u);
  PeriodLog log;
  log.loopback = true;
  ASSERT_TRUE(devices.Start(id, PeriodLog::Proc, &log));
  // Three periods of four frames ask for 12, so the second period runs out of script halfway and
  // is filled up with zeros.
  devices.Pump(3);
  EXPECT_EQ(devices.ScriptedFramesLeft(id), 0u);
  const std::vector<float> expected = {1, -1, 2, -2, 3, -3, 4, -4, 5, -5, 6, -6,
                                       0, 0,  0, 0,  0, 0,  0, 0,  0, 0,  0, 0};
  EXPECT_EQ(devices.CapturedOutput(id), expected) << "the input looped back, then silence";
}

TEST_F(TestBackend, SeveralBuffersAreSplitAndJoinedInBufferOrder) {
  TestAudioDeviceConfig config;
  config.bufferFramesMinimum = 1;
  config.bufferFrames = 2;
  config.inputBuffers = {1, 3};
  config.outputBuffers = {3, 1};
  const AudioDeviceId id = devices.AddDevice(config);
  // Two frames over four input channels.
  devices.ScriptInput(id, {1, 2, 3, 4, 5, 6, 7, 8});
  struct Seen {
    std::vector<float> in0, in1;
    int inCount = 0, outCount = 0;
  } seen;
  // A lambda without captures converts to the plain function pointer Start takes, so the results
  // have to go through `client`.
  auto proc = [](AudioDeviceId, const AudioIoTime*, const AudioBufferList* in, const AudioIoTime*,
                 AudioBufferList* out, const AudioIoTime*, void* client) -> int {
    KOVA_TEST_DOUBLE_CODE();
    auto* s = static_cast<Seen*>(client);
    s->inCount = in->count;
    s->outCount = out->count;
    s->in0.assign(in->buffers[0].data, in->buffers[0].data + 2 * 1);
    s->in1.assign(in->buffers[1].data, in->buffers[1].data + 2 * 3);
    // Samples are interleaved within a buffer: i / 3 is the frame and i % 3 the channel, so frame
    // 1 of this buffer holds 13, 14 and 15.
    for (int i = 0; i < 2 * 3; ++i) out->buffers[0].data[i] = 10.0f + i;
    for (int i = 0; i < 2 * 1; ++i) out->buffers[1].data[i] = 20.0f + i;
    return 0;
  };
  ASSERT_TRUE(devices.Start(id, proc, &seen));
  devices.Pump(1);
  EXPECT_EQ(seen.inCount, 2);
  EXPECT_EQ(seen.outCount, 2);
  // Each scripted frame is dealt out in buffer order: of 1, 2, 3, 4 the first goes to the
  // one-channel buffer and the rest to the other.
  EXPECT_EQ(seen.in0, (std::vector<float>{1, 5}));
  EXPECT_EQ(seen.in1, (std::vector<float>{2, 3, 4, 6, 7, 8}));
  // Frame by frame: the three channels of buffer 0, then buffer 1's one.
  EXPECT_EQ(devices.CapturedOutput(id), (std::vector<float>{10, 11, 12, 20, 13, 14, 15, 21}));
}

// Keeps the calls in the order they arrive, as pairs of the input flag and the new rate.
struct RateEvents {
  std::vector<std::pair<bool, double>> heard;
  static void Listener(AudioDeviceId, bool input, double rate, void* client) {
    static_cast<RateEvents*>(client)->heard.emplace_back(input, rate);
  }
};

TEST_F(TestBackend, RateChangeFiresTheListenerAndChangesTheNominalRate) {
  const AudioDeviceId id = devices.AddDevice(TestAudioDeviceConfig());
  RateEvents events, removed;
  ASSERT_TRUE(devices.AddRateListener(id, RateEvents::Listener, &events));
  // The same function is registered twice with different clients. A listener is identified by both
  // together, so removing this one leaves the first in place.
  ASSERT_TRUE(devices.AddRateListener(id, RateEvents::Listener, &removed));
  ASSERT_TRUE(devices.RemoveRateListener(id, RateEvents::Listener, &removed));
  EXPECT_FALSE(devices.RemoveRateListener(id, RateEvents::Listener, &removed));

  // Without a side given, both sides change, and the listener hears the output first and then the
  // input.
  devices.InjectRateChange(id, 48000.0);
  ASSERT_EQ(events.heard.size(), 2u);
  EXPECT_EQ(events.heard[0], std::make_pair(false, 48000.0));
  EXPECT_EQ(events.heard[1], std::make_pair(true, 48000.0));
  EXPECT_TRUE(removed.heard.empty());
  double rate = 0;
  ASSERT_TRUE(devices.GetNominalRate(id, false, rate));
  EXPECT_EQ(rate, 48000.0);
  ASSERT_TRUE(devices.GetNominalRate(id, true, rate));
  EXPECT_EQ(rate, 48000.0);

  devices.InjectRateChange(id, true, 22050.0);
  ASSERT_EQ(events.heard.size(), 3u);
  EXPECT_EQ(events.heard[2], std::make_pair(true, 22050.0));
  ASSERT_TRUE(devices.GetNominalRate(id, false, rate));
  EXPECT_EQ(rate, 48000.0) << "only the input side changed";
}

TEST_F(TestBackend, PeriodChangeTakesEffectAtTheNextPeriod) {
  TestAudioDeviceConfig config;
  config.bufferFrames = 128;
  config.bufferFramesMaximum = 512;
  const AudioDeviceId id = devices.AddDevice(config);
  PeriodLog log;
  ASSERT_TRUE(devices.Start(id, PeriodLog::Proc, &log));
  devices.Pump(1);
  // An injected period skips the device's own range, here up to 512, and is held just between 1
  // and kMaxAudioPeriodFrames: 1000 stays, 100000 is cut and 0 becomes 1.
  devices.InjectPeriodChange(id, 1000);  // beyond what was asked and the range
  devices.Pump(2);
  devices.InjectPeriodChange(id, 100000);
  devices.Pump(1);
  devices.InjectPeriodChange(id, 0);
  devices.Pump(1);
  EXPECT_EQ(log.frames, (std::vector<int>{128, 1000, 1000, kMaxAudioPeriodFrames, 1}));
  // Each time is the sum of the periods before it: 128, then 128 + 1000 = 1128, then 2128, then
  // 6224 after the 4096-frame one.
  EXPECT_EQ(log.sampleTimes, (std::vector<double>{0, 128, 1128, 2128, 2128 + 4096}));
  uint32_t frames = 0;
  ASSERT_TRUE(devices.GetBufferFrameSize(id, frames));
  EXPECT_EQ(frames, 1u);
  EXPECT_EQ(devices.CapturedFrames(id), 128u + 2000 + 4096 + 1);
}

TEST_F(TestBackend, PumpRunsEveryRunningDevice) {
  TestAudioDeviceConfig config;
  config.bufferFrames = 64;
  const AudioDeviceId a = devices.AddDevice(config);
  config.bufferFrames = 32;
  config.outputBuffers = {4};
  config.inputBuffers = {};
  const AudioDeviceId b = devices.AddDevice(config);
  const AudioDeviceId idle = devices.AddDevice(config);
  PeriodLog logA, logB;
  ASSERT_TRUE(devices.Start(a, PeriodLog::Proc, &logA));
  ASSERT_TRUE(devices.Start(b, PeriodLog::Proc, &logB));
  // The result counts periods over all running devices: five rounds on two devices are 10. The
  // idle one adds nothing.
  EXPECT_EQ(devices.Pump(5), 10);
  EXPECT_EQ(devices.CapturedFrames(a), 5u * 64);
  EXPECT_EQ(devices.CapturedFrames(b), 5u * 32);
  EXPECT_EQ(devices.CapturedOutput(b).size(), 5u * 32 * 4);
  EXPECT_EQ(devices.PeriodsRun(idle), 0);
  EXPECT_TRUE(logB.inputs.back().empty()) << "no input side, no input buffers";
}

TEST_F(TestBackend, DeadDeviceDoesNotStart) {
  TestAudioDeviceConfig config;
  // The device can still be added and gets an id, but Start refuses it.
  config.alive = false;
  const AudioDeviceId id = devices.AddDevice(config);
  EXPECT_FALSE(devices.IsAlive(id));
  PeriodLog log;
  EXPECT_FALSE(devices.Start(id, PeriodLog::Proc, &log));
}

TEST_F(TestBackend, AggregatesAreRefusedUnlessEnabled) {
  TestAudioDeviceConfig config;
  config.uid = "one";
  const AudioDeviceId a = devices.AddDevice(config);
  config.uid = "two";
  config.outputBuffers = {4};
  config.inputBuffers = {1};
  config.floatRates = {48000, 44100};
  const AudioDeviceId b = devices.AddDevice(config);
  config.uid = "";
  const AudioDeviceId noUid = devices.AddDevice(config);

  AudioDeviceId aggregate = kNoAudioDevice;
  // Both devices are valid here, so the refusal comes from the support switch alone, and the
  // out-value stays untouched.
  EXPECT_EQ(devices.CreateAggregate(a, b, "Agg", "agg-1", aggregate),
            AggregateStatus::kUnsupported);
  EXPECT_EQ(aggregate, kNoAudioDevice);

  devices.SetAggregatesSupported(true);
  // The status tells which of the two devices lacks a uid; the next call swaps them to get the
  // other answer.
  EXPECT_EQ(devices.CreateAggregate(a, noUid, "Agg", "agg-1", aggregate),
            AggregateStatus::kNoSecondUid);
  EXPECT_EQ(devices.CreateAggregate(noUid, a, "Agg", "agg-1", aggregate),
            AggregateStatus::kNoFirstUid);
  // Failed attempts leave no device behind in the list.
  EXPECT_EQ(devices.DeviceIds().size(), 3u);

  ASSERT_EQ(devices.CreateAggregate(a, b, "Agg", "agg-1", aggregate), AggregateStatus::kOk);
  EXPECT_EQ(devices.DeviceIds().size(), 4u);
  std::string name;
  ASSERT_TRUE(devices.GetName(aggregate, name));
  EXPECT_EQ(name, "Agg");
  std::vector<int> buffers;
  ASSERT_TRUE(devices.GetStreamConfiguration(aggregate, false, buffers));
  // The buffer lists are joined with the first device's in front: 2 then 4 outputs, and below 2
  // then 1 inputs.
  EXPECT_EQ(buffers, (std::vector<int>{2, 4}));
  ASSERT_TRUE(devices.GetStreamConfiguration(aggregate, true, buffers));
  EXPECT_EQ(buffers, (std::vector<int>{2, 1}));

  PeriodLog log;
  ASSERT_TRUE(devices.Start(aggregate, PeriodLog::Proc, &log));
  devices.Pump(1);
  // 512 frames of 2 + 4 channels in one period.
  EXPECT_EQ(devices.CapturedOutput(aggregate).size(), 512u * 6);

  // Destroying works on aggregates alone. The member devices stay in the list afterwards, in their
  // old order.
  EXPECT_FALSE(devices.DestroyAggregate(a)) << "not an aggregate";
  EXPECT_TRUE(devices.DestroyAggregate(aggregate));
  EXPECT_FALSE(devices.DestroyAggregate(aggregate));
  EXPECT_EQ(devices.DeviceIds(), (std::vector<AudioDeviceId>{a, b, noUid}));
}

TEST(AudioDeviceChoice, EnvironmentSelectsTheBackend) {
  // The name "test" wins whatever the second argument says; with that argument false, an unknown
  // name or none falls back to the null back end.
  EXPECT_STREQ(CreateAudioDevices("test", true)->BackendName(), "test");
  EXPECT_STREQ(CreateAudioDevices("test", false)->BackendName(), "test");
  EXPECT_STREQ(CreateAudioDevices("other", false)->BackendName(), "null");
  EXPECT_STREQ(CreateAudioDevices(nullptr, false)->BackendName(), "null");
}

// With no ALSA device the factory offers exactly the one stand-in device.
TEST(AudioDeviceChoice, NoAlsaDeviceGivesExactlyTheNullOutput) {
  const std::unique_ptr<AudioDevices> devices = CreateAudioDevices(nullptr, false);
  ASSERT_EQ(devices->DeviceIds().size(), 1u);
  const AudioDeviceId id = devices->DeviceIds()[0];
  std::string name;
  ASSERT_TRUE(devices->GetName(id, name));
  EXPECT_EQ(name, kNullOutputDeviceName);
  // Compares with the literal as well, so a changed constant is noticed here.
  EXPECT_EQ(name, "Null output");
  std::vector<int> out, in;
  ASSERT_TRUE(devices->GetStreamConfiguration(id, false, out));
  ASSERT_TRUE(devices->GetStreamConfiguration(id, true, in));
  EXPECT_EQ(out, (std::vector<int>{2}));
  EXPECT_EQ(in, (std::vector<int>{2}));
  double rate = 0;
  ASSERT_TRUE(devices->GetNominalRate(id, false, rate));
  EXPECT_EQ(rate, 44100.0);
  EXPECT_TRUE(devices->CanSampleFloat(id, false, 44100.0));
  AudioDeviceId aggregate = kNoAudioDevice;
  EXPECT_EQ(devices->CreateAggregate(id, id, "Agg", "agg", aggregate),
            AggregateStatus::kUnsupported);
}

// This machine's real list: whatever ALSA offers, or the stand-in alone.
TEST(AudioDeviceChoice, MachineListHasAnOutputDevice) {
  // The list depends on the machine, so the checks are limited to what holds for either back end.
  const std::unique_ptr<AudioDevices> devices = CreateAudioDevices(nullptr, true);
  const std::vector<AudioDeviceId> ids = devices->DeviceIds();
  ASSERT_FALSE(ids.empty());
  // BackendName is compared as a string; a bare == with the literal would compare addresses.
  if (std::string(devices->BackendName()) == "null") {
    ASSERT_EQ(ids.size(), 1u);
    std::string name;
    ASSERT_TRUE(devices->GetName(ids[0], name));
    EXPECT_EQ(name, "Null output");
  } else {
    EXPECT_STREQ(devices->BackendName(), "alsa");
    bool anyOutput = false;
    for (AudioDeviceId id : ids) {
      std::vector<int> buffers;
      ASSERT_TRUE(devices->GetStreamConfiguration(id, false, buffers));
      anyOutput = anyOutput || !buffers.empty();
    }
    EXPECT_TRUE(anyOutput);
  }
}

TEST(AudioDeviceChoice, SystemDevicesCanBeReplaced) {
  auto own = std::make_unique<TestAudioDevices>();
  // Taken before the move, which empties `own`. The pointer stays valid because ownership passes
  // to the system slot and then back into `mine`.
  TestAudioDevices* raw = own.get();
  std::unique_ptr<AudioDevices> before = ReplaceSystemAudioDevices(std::move(own));
  EXPECT_EQ(&SystemAudioDevices(), raw);
  EXPECT_EQ(SystemTestAudioDevices(), raw);
  std::unique_ptr<AudioDevices> mine = ReplaceSystemAudioDevices(CreateNullAudioDevices(true));
  EXPECT_EQ(mine.get(), raw);
  // Null, as the devices now in force are not of the test kind.
  EXPECT_EQ(SystemTestAudioDevices(), nullptr);
  EXPECT_STREQ(SystemAudioDevices().BackendName(), "null");
  // Puts back what was there before, so later tests in this process see the devices they would
  // have seen. The null devices returned here are destroyed at once.
  ReplaceSystemAudioDevices(std::move(before));
}

// Counts periods from the device's thread and keeps what the first ones held.
struct ThreadedLog {
  // Polled by the test's thread while the device's thread writes it.
  std::atomic<int> calls{0};
  std::atomic<uint64_t> firstNs{0};
  std::atomic<uint64_t> nthNs{0};
  // Set it before Start, because the device's thread reads it without a lock. At 0 it matches no
  // call, since they count from 1.
  int countTo = 0;
  // Guards the vectors and inputSilent; a test takes it before reading them.
  std::mutex mutex;
  std::vector<int> frames;  // first few periods
  std::vector<int> inChannels, outChannels;
  std::vector<double> sampleTimes;
  bool inputSilent = true;

  static int Proc(AudioDeviceId, const AudioIoTime* now, const AudioBufferList* input,
                  const AudioIoTime*, AudioBufferList* output, const AudioIoTime*, void* client) {
    KOVA_TEST_DOUBLE_CODE();
    auto* log = static_cast<ThreadedLog*>(client);
    // A load and a later store are enough, as one device thread is the only writer.
    const int n = log->calls.load() + 1;
    const uint64_t t = MonotonicTicks();
    if (n == 1) log->firstNs = t;
    if (n == log->countTo) log->nthNs = t;
    {
      std::lock_guard<std::mutex> lock(log->mutex);
      // Limits the record to eight periods, so a long run does not grow it. The check for silent
      // input covers those same periods.
      if (log->frames.size() < 8) {
        log->frames.push_back(output->count > 0 ? FramesOf(output->buffers[0]) : 0);
        log->inChannels.push_back(TotalChannels(*input));
        log->outChannels.push_back(TotalChannels(*output));
        log->sampleTimes.push_back(now != nullptr ? now->sampleTime : -1);
        for (int b = 0; b < input->count; ++b) {
          const AudioStreamBuffer& buf = input->buffers[b];
          for (uint32_t i = 0; i < buf.byteSize / 4; ++i) {
            if (buf.data[i] != 0.0f) log->inputSilent = false;
          }
        }
      }
    }
    if (output->count > 0) {
      AudioStreamBuffer& out = output->buffers[0];
      for (uint32_t i = 0; i < out.byteSize / 4; ++i) out.data[i] = 0.25f;
    }
    // Stored last: once WaitFor sees n, the time stamp and the record of call n are already
    // written.
    log->calls = n;
    return 0;
  }

  // Polls every 2 ms and gives up with false after `seconds`, so a device that never calls back
  // fails the test instead of hanging it.
  bool WaitFor(int n, double seconds) {
    const double until = MonotonicMilliseconds() + seconds * 1000;
    while (calls.load() < n) {
      if (MonotonicMilliseconds() > until) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
  }
};

TEST(NullOutputDevice, PacesPeriodsInRealTime) {
  const std::unique_ptr<AudioDevices> devices = CreateNullAudioDevices(true);
  const AudioDeviceId id = devices->DeviceIds()[0];
  constexpr int kFrames = 256;
  constexpr int kPeriods = 30;
  ASSERT_TRUE(devices->SetBufferFrameSize(id, kFrames));
  ThreadedLog log;
  log.countTo = kPeriods;
  // Read before Start, so the measured time can be longer than the periods took but not shorter.
  const uint64_t started = MonotonicTicks();
  ASSERT_TRUE(devices->Start(id, ThreadedLog::Proc, &log));
  EXPECT_FALSE(devices->SetBufferFrameSize(id, 1024)) << "no change while running";
  ASSERT_TRUE(log.WaitFor(kPeriods, 20.0));
  const double elapsed = static_cast<double>(log.nthNs.load() - started) * 1e-9;
  // 30 * 256 / 44100 is about 0.174 s. The 30th call comes after 29 periods, and the factor 0.8
  // below leaves room for that.
  const double expected = kPeriods * kFrames / 44100.0;
  EXPECT_GE(elapsed, 0.8 * expected) << "periods must not run faster than real time";

  ASSERT_TRUE(devices->Stop(id));
  const int callsAtStop = log.calls.load();
  // About five periods of 5.8 ms, long enough for a thread that was still running to show up in
  // the count.
  std::this_thread::sleep_for(std::chrono::milliseconds(30));
  EXPECT_EQ(log.calls.load(), callsAtStop) << "no period after Stop";
  EXPECT_FALSE(devices->IsRunning(id));

  std::lock_guard<std::mutex> lock(log.mutex);
  ASSERT_GE(log.frames.size(), 3u);
  for (size_t i = 0; i < log.frames.size(); ++i) {
    EXPECT_EQ(log.frames[i], kFrames);
    EXPECT_EQ(log.inChannels[i], 2);
    EXPECT_EQ(log.outChannels[i], 2);
    // Sample times start at 0 and move on by one period: 0, 256, 512.
    EXPECT_EQ(log.sampleTimes[i], static_cast<double>(i * kFrames));
  }
  EXPECT_TRUE(log.inputSilent);
}

TEST(NullOutputDevice, BufferSizeClampsAndRestarts) {
  const std::unique_ptr<AudioDevices> devices = CreateNullAudioDevices(true);
  const AudioDeviceId id = devices->DeviceIds()[0];
  double lo = 0, hi = 0;
  ASSERT_TRUE(devices->GetBufferFrameSizeRange(id, lo, hi));
  EXPECT_LE(hi, kMaxAudioPeriodFrames);
  EXPECT_LE(lo, hi);
  uint32_t frames = 0;
  ASSERT_TRUE(devices->SetBufferFrameSize(id, 1));
  // Asking for a single frame lands on the lower limit, whatever the device reports for it; the
  // large request lands on the upper one.
  ASSERT_TRUE(devices->GetBufferFrameSize(id, frames));
  EXPECT_EQ(frames, static_cast<uint32_t>(lo));
  ASSERT_TRUE(devices->SetBufferFrameSize(id, 50000));
  ASSERT_TRUE(devices->GetBufferFrameSize(id, frames));
  EXPECT_EQ(frames, static_cast<uint32_t>(kMaxAudioPeriodFrames));

  // Stop and start again with a short period.
  ASSERT_TRUE(devices->SetBufferFrameSize(id, 64));
  for (int round = 0; round < 2; ++round) {
    // A new log per round. Stop must come before the round ends, because the device's thread
    // writes to the log until then.
    ThreadedLog log;
    ASSERT_TRUE(devices->Start(id, ThreadedLog::Proc, &log));
    ASSERT_TRUE(log.WaitFor(2, 10.0));
    ASSERT_TRUE(devices->Stop(id));
    std::lock_guard<std::mutex> lock(log.mutex);
    EXPECT_EQ(log.frames[0], 64);
  }
  EXPECT_FALSE(devices->Stop(id));
}

TEST(AlsaBackend, ListedDevicesAreWithinTheLimits) {
  const std::unique_ptr<AudioDevices> devices = CreateAlsaAudioDevices();
  EXPECT_STREQ(devices->BackendName(), "alsa");
  // On a machine without ALSA devices the list is empty and the loop checks nothing, so the test
  // passes there.
  for (AudioDeviceId id : devices->DeviceIds()) {
    std::vector<int> out, in;
    ASSERT_TRUE(devices->GetStreamConfiguration(id, false, out));
    ASSERT_TRUE(devices->GetStreamConfiguration(id, true, in));
    // A listed device has at least one side that can be opened.
    EXPECT_FALSE(out.empty() && in.empty());
    double lo = 0, hi = 0;
    ASSERT_TRUE(devices->GetBufferFrameSizeRange(id, lo, hi));
    EXPECT_GE(lo, 1);
    EXPECT_LE(lo, hi);
    EXPECT_LE(hi, kMaxAudioPeriodFrames);
    AudioDeviceId aggregate = kNoAudioDevice;
    EXPECT_EQ(devices->CreateAggregate(id, id, "Agg", "agg", aggregate),
              AggregateStatus::kUnsupported);
  }
}

TEST(AlsaBackend, UnknownPcmListsNothing) {
  AlsaAudioOptions options;
  options.probeNamedPcms = true;
  options.pcmNames = {"kova_no_such_pcm"};
  const std::unique_ptr<AudioDevices> devices = CreateAlsaAudioDevices(options);
  EXPECT_TRUE(devices->DeviceIds().empty());
  // Nothing is listed, so id 1 is unknown, and the null client is never handed to the procedure.
  EXPECT_FALSE(devices->Start(1, ThreadedLog::Proc, nullptr));
  AudioDeviceId aggregate = kNoAudioDevice;
  EXPECT_EQ(devices->CreateAggregate(1, 2, "Agg", "agg", aggregate), AggregateStatus::kUnsupported);
}

// ALSA's "null" PCM takes any output and captures silence without hardware, so
// the I/O thread, the stream set-up and the period limit can run here. It
// does not pace, so the thread stays out of real-time scheduling.
TEST(AlsaBackend, NullPcmRunsTheIoThread) {
  AlsaAudioOptions options;
  options.probeNamedPcms = true;
  options.pcmNames = {"null"};
  options.realtime = false;
  const std::unique_ptr<AudioDevices> devices = CreateAlsaAudioDevices(options);
  const std::vector<AudioDeviceId> ids = devices->DeviceIds();
  // Whether this PCM exists depends on the machine's ALSA configuration, so its absence skips the
  // test instead of failing it.
  if (ids.empty()) GTEST_SKIP() << "this ALSA configuration has no \"null\" PCM";
  ASSERT_EQ(ids.size(), 1u);
  const AudioDeviceId id = ids[0];
  std::string name;
  ASSERT_TRUE(devices->GetName(id, name));
  EXPECT_EQ(name, "null");
  std::vector<int> out, in;
  ASSERT_TRUE(devices->GetStreamConfiguration(id, false, out));
  ASSERT_TRUE(devices->GetStreamConfiguration(id, true, in));
  ASSERT_EQ(out, (std::vector<int>{2})) << "a converting PCM opens in stereo";
  ASSERT_EQ(in, (std::vector<int>{2}));
  double rate = 0;
  ASSERT_TRUE(devices->GetNominalRate(id, false, rate));
  EXPECT_EQ(rate, 44100.0);
  EXPECT_TRUE(devices->CanSampleFloat(id, false, 44100.0));

  // Far beyond the limit: the period in force stays within it.
  ASSERT_TRUE(devices->SetBufferFrameSize(id, 100000));
  uint32_t asked = 0;
  ASSERT_TRUE(devices->GetBufferFrameSize(id, asked));
  EXPECT_LE(asked, static_cast<uint32_t>(kMaxAudioPeriodFrames));

  RateEvents rates;
  ASSERT_TRUE(devices->AddRateListener(id, RateEvents::Listener, &rates));
  ThreadedLog log;
  ASSERT_TRUE(devices->Start(id, ThreadedLog::Proc, &log));
  EXPECT_TRUE(devices->IsRunning(id));
  EXPECT_FALSE(devices->Start(id, ThreadedLog::Proc, &log));
  EXPECT_FALSE(devices->SetBufferFrameSize(id, 256)) << "no change while running";
  // The result is kept and checked only after Stop. Asserting here would leave the function on a
  // failure and destroy the log while the I/O thread still writes to it.
  const bool ran = log.WaitFor(5, 20.0);
  ASSERT_TRUE(devices->Stop(id));
  ASSERT_TRUE(ran);
  EXPECT_FALSE(devices->IsRunning(id));
  EXPECT_TRUE(rates.heard.empty()) << "the rate asked for was taken";

  // Read again after the run, as the period the stream settled on may differ from the one asked
  // for. The logged frames and sample times are held against this value.
  uint32_t inForce = 0;
  ASSERT_TRUE(devices->GetBufferFrameSize(id, inForce));
  EXPECT_GE(inForce, 1u);
  EXPECT_LE(inForce, static_cast<uint32_t>(kMaxAudioPeriodFrames));
  std::lock_guard<std::mutex> lock(log.mutex);
  for (size_t i = 0; i < log.frames.size(); ++i) {
    // Every recorded period must have the same length; otherwise the sample times below would not
    // be plain multiples of it.
    EXPECT_EQ(log.frames[i], static_cast<int>(inForce));
    EXPECT_EQ(log.inChannels[i], 2);
    EXPECT_EQ(log.outChannels[i], 2);
    EXPECT_EQ(log.sampleTimes[i], static_cast<double>(i * inForce));
  }
  EXPECT_TRUE(log.inputSilent);

  // It starts again after a stop.
  ThreadedLog again;
  ASSERT_TRUE(devices->Start(id, ThreadedLog::Proc, &again));
  const bool ranAgain = again.WaitFor(2, 20.0);
  // Stops before the result is checked, for the same reason as in the first run.
  ASSERT_TRUE(devices->Stop(id));
  EXPECT_TRUE(ranAgain);
}

}  // namespace
