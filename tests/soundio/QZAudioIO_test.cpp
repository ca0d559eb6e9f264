// The device layer on the test backend: the device table, the open order with
// buffer-size clamping and the aggregate fall-back, the I/O procedure's input
// and output paths, resampling when the device runs at another rate, and long
// periods handed over in engine-sized slices.
#include "soundio/QZAudioIO.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstring>
#include <string>
#include <vector>

#include "fixtures/AudioDeviceFixture.h"
#include "fixtures/PlayedOutputSteps.h"
#include "platform/RealtimeCheck.h"

using kova::platform::AudioBufferList;
using kova::platform::AudioDeviceId;
using kova::platform::AudioIoTime;
using kova::platform::TestAudioDeviceConfig;
using kova::test::AudioDeviceFixture;

namespace {

// Records every callback; the output callback writes a ramp that counts the
// frames it has rendered so far on every channel (plus 0.001 x channel), so
// captured output shows which rendered frame reached which device frame.
struct CallLog {
  // One entry per callback, kept in call order, so a test can check both the sizes and how input
  // and output calls alternate.
  struct Call {
    bool input;
    int frames;
    int channels;
  };
  std::vector<Call> calls;
  std::vector<float> input;  // every input frame handed over, interleaved
  // Carries the ramp from one callback to the next, across slices and periods alike. Assigning a
  // fresh CallLog starts the ramp at 0 again.
  long rendered = 0;
  bool ramp = true;

  // The device layer takes plain function pointers, so the log travels through the untyped
  // argument. The samples are copied at once, which lets a test compare them after the call has
  // returned.
  static int In(float* frames, int count, int channels, void* arg) {
    KOVA_TEST_DOUBLE_CODE();
    auto* log = static_cast<CallLog*>(arg);
    log->calls.push_back({true, count, channels});
    log->input.insert(log->input.end(), frames, frames + static_cast<size_t>(count) * channels);
    return count;
  }
  // The count moves on after the block is filled, so each sample is the block's starting count
  // plus its own frame index. With 441 frames already rendered, frame 2 of channel 1 gets 443.001.
  static int Out(float* frames, int count, int channels, void* arg) {
    KOVA_TEST_DOUBLE_CODE();
    auto* log = static_cast<CallLog*>(arg);
    log->calls.push_back({false, count, channels});
    for (int f = 0; f < count; ++f) {
      for (int c = 0; c < channels; ++c) {
        frames[f * channels + c] =
            log->ramp ? static_cast<float>(log->rendered + f) + 0.001f * c : 0.25f;
      }
    }
    log->rendered += count;
    return count;
  }
  // Keeps the sizes of one direction in call order. Input sizes count device frames and output
  // sizes count engine frames, so the two lists can differ when the rates do.
  std::vector<int> Frames(bool input) const {
    std::vector<int> out;
    for (const Call& c : calls) {
      if (c.input == input) out.push_back(c.frames);
    }
    return out;
  }
};

// The log is a member and the outputs are locals of the test bodies, so an output stops its device
// before the log it writes to is destroyed.
class DeviceLayer : public AudioDeviceFixture {
 protected:
  AudioDeviceId Add(TestAudioDeviceConfig config) { return devices->AddDevice(config); }

  // Both device arguments are indices into the scanned table, not device ids, so scanAudioDevices
  // has to run first; -1 means no second device. The channel counts start at 99, which no device
  // here has, so a count the constructor left unset would show up in the checks.
  std::unique_ptr<CCAoutput> Open(int device, int second, int frames) {
    unsigned long in = 99, out = 99;
    auto output = std::make_unique<CCAoutput>(device, second, 44100, in, out, &CallLog::In,
                                              &CallLog::Out, frames, &log);
    inChannels = in;
    outChannels = out;
    return output;
  }

  CallLog log;
  unsigned long inChannels = 0, outChannels = 0;
};

TEST_F(DeviceLayer, TableListsOutputDevicesWithTheirDetails) {
  TestAudioDeviceConfig stereo;
  stereo.name = "Desk";
  stereo.maker = "Maker A";
  stereo.floatRates = {44100.0, 48000.0, 96000.0};
  stereo.bufferFramesMinimum = 64;
  stereo.bufferFramesMaximum = 2048;
  stereo.bufferFrames = 256;
  Add(stereo);

  // This device has no outputs and the next one is not alive, so neither gets an entry. The fourth
  // device added therefore lands at index 1.
  TestAudioDeviceConfig inputOnly;
  inputOnly.name = "Microphone only";
  inputOnly.outputBuffers = {};
  Add(inputOnly);

  TestAudioDeviceConfig dead;
  dead.name = "Gone";
  dead.alive = false;
  Add(dead);

  TestAudioDeviceConfig wide;
  wide.name = "Wide";
  wide.outputBuffers = {2, 6};
  wide.inputBuffers = {};
  const AudioDeviceId wideId = Add(wide);

  scanAudioDevices();
  ASSERT_EQ(getAudioDeviceTotal(), 2);
  char name[64];
  ASSERT_EQ(getAudioDeviceNameFromIndex(0, name, sizeof(name)), 1);
  EXPECT_STREQ(name, "Desk");
  EXPECT_STREQ(CA_DEVICE[0].maker, "Maker A");
  EXPECT_EQ(getAudioDeviceOutputChannels(0), 2);
  EXPECT_EQ(getAudioDeviceInputChannels(0), 2);
  // One flag for each entry of kCADeviceRates, in that order. The three ones, at indices 1, 2 and
  // 4, answer to the three rates given in the config.
  const int expected[kCADeviceRateCount] = {0, 1, 1, 0, 1, 0};
  for (int r = 0; r < kCADeviceRateCount; ++r) {
    EXPECT_EQ(CA_DEVICE[0].canSample[r], expected[r]) << kCADeviceRates[r];
  }
  EXPECT_EQ(CA_DEVICE[0].bufferFramesMinimum, 64);
  EXPECT_EQ(CA_DEVICE[0].bufferFramesMaximum, 2048);
  EXPECT_EQ(CA_DEVICE[0].bufferFramesCurrent, 256);

  ASSERT_EQ(getAudioDeviceNameFromIndex(1, name, sizeof(name)), 1);
  EXPECT_STREQ(name, "Wide");
  EXPECT_EQ(CA_DEVICE[1].id, wideId);
  // The channels of all buffers are added up: 2 + 6 = 8.
  EXPECT_EQ(getAudioDeviceOutputChannels(1), 8);
  EXPECT_EQ(getAudioDeviceInputChannels(1), 0);

  // Outside the table.
  std::strcpy(name, "stale");
  // An index past the end returns 0 and also empties the caller's buffer, so a name from an
  // earlier call cannot be mistaken for this one.
  EXPECT_EQ(getAudioDeviceNameFromIndex(2, name, sizeof(name)), 0);
  EXPECT_STREQ(name, "");
  EXPECT_EQ(getAudioDeviceNameFromIndex(-1, name, sizeof(name)), 0);
  EXPECT_EQ(getAudioDeviceNameFromIndex(0, nullptr, 10), 0);
  EXPECT_EQ(getAudioDeviceOutputChannels(5), 0);
  EXPECT_EQ(getAudioDeviceInputChannels(-3), 0);
  std::strcpy(name, "x");
  // The call reports success and still leaves an empty name; the "x" put there before shows that
  // the buffer is really written.
  EXPECT_EQ(getAudioDeviceChannelNameFromIndex(0, 1, 0, name), 1);
  EXPECT_STREQ(name, "");

  freeScanAudioDevices();
  EXPECT_EQ(getAudioDeviceTotal(), 0);
  EXPECT_EQ(CA_DEVICE[0].name, nullptr);
}

TEST_F(DeviceLayer, DeviceNamesAreCopiedWithinTheirSize) {
  TestAudioDeviceConfig config;
  std::string longName;
  for (int i = 0; i < 400; ++i) longName += "\xC3\xA9";  // "é", two bytes each
  config.name = longName;
  config.maker = longName;
  Add(config);
  scanAudioDevices();
  ASSERT_EQ(getAudioDeviceTotal(), 1);
  // The stored copies are cut at a character boundary within their size.
  const size_t stored = std::strlen(CA_DEVICE[0].name);
  EXPECT_LT(stored, static_cast<size_t>(kCADeviceNameSize));
  // Each character takes two bytes, so an odd length would mean that the cut went through the
  // middle of one.
  EXPECT_EQ(stored % 2, 0u);
  EXPECT_EQ(std::string(CA_DEVICE[0].name), longName.substr(0, stored));
  EXPECT_LT(std::strlen(CA_DEVICE[0].maker), static_cast<size_t>(kCADeviceNameSize));

  // A short caller buffer gets whole characters and its terminator, nothing past it.
  char small[8 + 4];
  std::memset(small, 'Z', sizeof(small));
  ASSERT_EQ(getAudioDeviceNameFromIndex(0, small, 8), 1);
  // Eight bytes leave seven beside the terminator. Three characters take six of them and a fourth
  // would need eight, so the copy ends after six bytes.
  EXPECT_EQ(std::string(small), longName.substr(0, 6));
  for (size_t i = 8; i < sizeof(small); ++i) EXPECT_EQ(small[i], 'Z');
}

TEST_F(DeviceLayer, TableKeepsItsLastEntryForAnAggregate) {
  // More devices than the table takes. The scan stops one short, so the slot at index
  // getAudioDeviceTotal() exists even in a full table; that is where the aggregate tests look for
  // their entry.
  for (int i = 0; i < 120; ++i) {
    TestAudioDeviceConfig config;
    config.name = "Device " + std::to_string(i);
    Add(config);
  }
  scanAudioDevices();
  EXPECT_EQ(getAudioDeviceTotal(), kCADeviceTableSize - 1);
  char name[32];
  ASSERT_EQ(getAudioDeviceNameFromIndex(98, name, sizeof(name)), 1);
  EXPECT_STREQ(name, "Device 98");
  EXPECT_EQ(CA_DEVICE[kCADeviceTableSize - 1].name, nullptr);
  // Scanning again starts from an empty table.
  scanAudioDevices();
  EXPECT_EQ(getAudioDeviceTotal(), kCADeviceTableSize - 1);
}

TEST_F(DeviceLayer, RequestedBufferSizeIsClampedIntoTheDeviceRange) {
  TestAudioDeviceConfig config;
  config.bufferFramesMinimum = 64;
  config.bufferFramesMaximum = 1024;
  const AudioDeviceId id = Add(config);
  scanAudioDevices();
  const struct {
    int requested;
    int inForce;
  } cases[] = {{16, 64}, {64, 64}, {300, 300}, {1024, 1024}, {5000, 1024}};
  for (const auto& c : cases) {
    // The output lives for one pass of the loop, so the device is closed again before the next
    // size is requested.
    auto output = Open(0, -1, c.requested);
    EXPECT_EQ(output->GetLatency(), c.inForce) << c.requested;
    EXPECT_EQ(CA_DEVICE[0].bufferFramesCurrent, c.inForce);
    // The assignment replaces the contents and not the object, so the pointer the open device
    // holds as its callback argument stays valid.
    log = CallLog();
    devices->Pump(1);
    EXPECT_EQ(devices->CapturedFrames(id), static_cast<size_t>(c.inForce));
    // Captured frames add up over pumps. Without this the next case would count the frames of this
    // one as well.
    devices->ClearCapturedOutput(id);
  }
}

TEST_F(DeviceLayer, OpensAndStopsTheDevice) {
  TestAudioDeviceConfig config;
  config.outputBuffers = {4};
  config.inputBuffers = {2};
  const AudioDeviceId id = Add(config);
  scanAudioDevices();
  testing::internal::CaptureStdout();
  {
    // The inner scope destroys the output before the captured text is fetched and before the
    // checks that the device has stopped.
    auto output = Open(0, -1, 128);
    EXPECT_TRUE(output->IsPlaying());
    EXPECT_TRUE(devices->IsRunning(id));
    EXPECT_EQ(inChannels, 2u);
    EXPECT_EQ(outChannels, 4u);
    EXPECT_EQ(output->GetDeviceId(), id);
    EXPECT_FALSE(output->UsesAggregate());
  }
  const std::string printed = testing::internal::GetCapturedStdout();
  // 128 frames at 44100 Hz last 2.9 ms, and the message shows the whole milliseconds, 2.
  EXPECT_NE(printed.find("kAudioDevicePropertyBufferFrameSize=128 [2ms]"), std::string::npos);
  EXPECT_NE(printed.find("PLAY STARTED"), std::string::npos);
  EXPECT_FALSE(devices->IsRunning(id));
  EXPECT_EQ(devices->Pump(1), 0);
}

TEST_F(DeviceLayer, ADeviceThatWillNotStartLeavesASilentValidObject) {
  const AudioDeviceId id = Add(TestAudioDeviceConfig());
  scanAudioDevices();
  CallLog other;
  // Takes the device first with a procedure that does nothing, so the start made by the output
  // below is refused.
  ASSERT_TRUE(devices->Start(
      id,
      [](AudioDeviceId, const AudioIoTime*, const AudioBufferList*, const AudioIoTime*,
         AudioBufferList*, const AudioIoTime*, void*) { return 0; },
      &other));
  testing::internal::CaptureStdout();
  auto output = Open(0, -1, 256);
  const std::string printed = testing::internal::GetCapturedStdout();
  EXPECT_NE(printed.find("error -- can't start playing"), std::string::npos);
  EXPECT_FALSE(output->IsPlaying());
  // The pump still runs the other procedure. The empty log shows that the output's own callbacks
  // were never attached to the device.
  devices->Pump(2);
  EXPECT_TRUE(log.calls.empty());
  output.reset();
  EXPECT_TRUE(devices->IsRunning(id));  // someone else's procedure is left alone
  // The output did not stop this procedure when it was destroyed, so the test has to stop what it
  // started.
  devices->Stop(id);
}

TEST_F(DeviceLayer, SingleBuffersGoToTheCallbacksAsTheyAre) {
  TestAudioDeviceConfig config;
  config.outputBuffers = {2};
  config.inputBuffers = {2};
  const AudioDeviceId id = Add(config);
  scanAudioDevices();
  std::vector<float> script;
  // Each of the 128 values is different, so a swapped channel or a shifted frame would break the
  // exact comparison with log.input.
  for (int i = 0; i < 2 * 64; ++i) script.push_back(0.01f * i);
  devices->ScriptInput(id, script);
  auto output = Open(0, -1, 64);
  devices->Pump(1);
  ASSERT_EQ(log.calls.size(), 2u);
  EXPECT_TRUE(log.calls[0].input);  // input before output
  EXPECT_EQ(log.calls[0].frames, 64);
  EXPECT_EQ(log.calls[0].channels, 2);
  EXPECT_EQ(log.input, script);
  EXPECT_FALSE(log.calls[1].input);
  const std::vector<float> captured = devices->CapturedOutput(id);
  ASSERT_EQ(captured.size(), 128u);
  for (int f = 0; f < 64; ++f) {
    EXPECT_FLOAT_EQ(captured[2 * f], static_cast<float>(f));
    EXPECT_FLOAT_EQ(captured[2 * f + 1], f + 0.001f);
  }
}

TEST_F(DeviceLayer, SeveralBuffersAreInterleavedAndSplitInBufferOrder) {
  TestAudioDeviceConfig config;
  // Output channels 0 and 1 go to the first buffer, 2 to the second, 3 and 4 to the third. On the
  // input side channel 0 comes from the first buffer, 1 and 2 from the second. Frame 7 of output
  // channel 3 must therefore come back as 7.003.
  config.outputBuffers = {2, 1, 2};
  config.inputBuffers = {1, 2};
  const AudioDeviceId id = Add(config);
  scanAudioDevices();
  std::vector<float> script;
  for (int f = 0; f < 32; ++f) {
    for (int c = 0; c < 3; ++c) script.push_back(f + 0.1f * c);
  }
  devices->ScriptInput(id, script);
  auto output = Open(0, -1, 32);
  devices->Pump(1);
  ASSERT_EQ(log.calls.size(), 2u);
  EXPECT_EQ(log.calls[0].channels, 3);
  EXPECT_EQ(log.calls[1].channels, 5);
  EXPECT_EQ(log.input, script);
  const std::vector<float> captured = devices->CapturedOutput(id);
  ASSERT_EQ(captured.size(), 32u * 5);
  for (int f = 0; f < 32; ++f) {
    for (int c = 0; c < 5; ++c) EXPECT_FLOAT_EQ(captured[f * 5 + c], f + 0.001f * c);
  }
}

TEST_F(DeviceLayer, OtherDeviceRateRendersEngineFramesAndStretchesThem) {
  TestAudioDeviceConfig config;
  config.nominalRate = 48000.0;
  config.inputBuffers = {};
  const AudioDeviceId id = Add(config);
  scanAudioDevices();
  testing::internal::CaptureStdout();
  auto output = Open(0, -1, 480);
  const std::string printed = testing::internal::GetCapturedStdout();
  // Opening carries on after this message: the device keeps its 48000 Hz and the layer resamples
  // to it.
  EXPECT_NE(printed.find("error -- can't set the samplerate for OUTPUT (is 48000Hz and "
                         "should've been 44100Hz)"),
            std::string::npos);
  EXPECT_DOUBLE_EQ(output->GetOutputRate(), 48000.0);
  devices->Pump(3);
  // 480 x 44100 / 48000 = 441 engine frames a period. Device frame j lies at engine frame
  // j x 441 / 480 on one grid across the periods, interpolated linearly 1.5 frames behind
  // what has been rendered (silence before the first frame).
  EXPECT_EQ(log.Frames(false), (std::vector<int>{441, 441, 441}));
  const std::vector<float> left = kova::test::Channel(devices->CapturedOutput(id), 2, 0);
  ASSERT_EQ(left.size(), 3 * 480u);
  // Device frame 1 lies at 0.919 - 1.5, before the first rendered frame, and is silent; frame 2
  // gives 1.8375 - 1.5 = 0.3375; frame 480, the first of the second period, gives 441 - 1.5 =
  // 439.5. The ramp itself starts at 0, so it joins the silence without a step.
  for (int i = 0; i < 3 * 480; ++i) {
    EXPECT_NEAR(left[i], std::max(0.0, i * 441.0 / 480.0 - 1.5), 1e-3) << i;
  }
}

// A 1 kHz tone rendered at 44100 Hz and played by a 48000 Hz device comes out at
// exactly 1 kHz with nothing at the period rate or its products: the interpolation runs
// on across period edges and the rendered frame counts carry their fraction.
TEST_F(DeviceLayer, AToneAtAnotherDeviceRateIsContinuousAcrossPeriods) {
  // The sine is computed from the running frame number and not from the start of the block, so the
  // source has no break at block edges. A break in the captured output would come from the
  // resampling.
  struct Tone {
    int64_t frame = 0;
    std::vector<int> counts;
    static int Out(float* frames, int count, int channels, void* arg) {
      KOVA_TEST_DOUBLE_CODE();
      auto* self = static_cast<Tone*>(arg);
      for (int f = 0; f < count; ++f) {
        const float v = static_cast<float>(
            0.5 * std::sin(2.0 * kova::test::kPi * 1000.0 * (self->frame + f) / 44100.0));
        for (int c = 0; c < channels; ++c) frames[f * channels + c] = v;
      }
      self->frame += count;
      self->counts.push_back(count);
      return count;
    }
  };
  // Every component here is a whole number of analysis bins (48000 / 92160 Hz), so the
  // Hann window leaks nothing from one to another.
  constexpr int kAnalysed = 92160;
  constexpr double kRate = 48000.0;
  // A bin is 0.5208 Hz wide, so 1000 Hz is bin 1920. The period rate is 187.5 Hz for 256 frames,
  // bin 360, and 46.875 Hz for 1024 frames, bin 90. Another period or analysis length has to keep
  // these whole.
  for (int period : {256, 1024}) {
    SCOPED_TRACE(period);
    TestAudioDeviceConfig config;
    config.nominalRate = kRate;
    config.inputBuffers = {};
    config.bufferFrames = period;
    const AudioDeviceId id = Add(config);
    scanAudioDevices();
    Tone tone;
    unsigned long in = 0, out = 0;
    testing::internal::CaptureStdout();
    auto output = std::make_unique<CCAoutput>(0, -1, 44100, in, out, nullptr,
                                              &Tone::Out, period, &tone);
    testing::internal::GetCapturedStdout();
    ASSERT_EQ(output->GetLatency(), period);
    devices->Pump(8);  // past the silent start
    devices->ClearCapturedOutput(id);
    // Cleared together with the captured output, so the counts and the samples cover the same
    // periods.
    tone.counts.clear();
    const int periods = kAnalysed / period;
    devices->Pump(periods);
    const std::vector<float> left = kova::test::Channel(devices->CapturedOutput(id), 2, 0);
    ASSERT_EQ(left.size(), static_cast<size_t>(kAnalysed));

    // The counts are the nearest whole numbers with the fraction carried on.
    const double perPeriod = period * 44100.0 / kRate;
    // 256 frames need 235.2 engine frames and 1024 need 940.8, which makes 84672 over the whole
    // run in both cases. Rounding each 256-frame period to 235 by itself would fall 72 frames
    // short over 360 periods, far outside the tolerance of one.
    int64_t rendered = 0;
    for (int count : tone.counts) {
      EXPECT_TRUE(count == std::floor(perPeriod) || count == std::ceil(perPeriod)) << count;
      rendered += count;
    }
    EXPECT_NEAR(static_cast<double>(rendered), periods * perPeriod, 1.0);

    // The tone's level where it is strongest (so that a tone off its frequency is still
    // measured whole), expected at 1000 Hz.
    double level = 0.0, strongestHz = 0.0;
    for (double hz = 999.5; hz <= 1000.5; hz += 0.05) {
      const double a = kova::test::WindowedAmplitude(left, hz, kRate);
      if (a > level) level = a, strongestHz = hz;
    }
    EXPECT_NEAR(level, 0.5, 0.005);
    // The tolerance is smaller than the search step of 0.05 Hz, so the peak has to fall on the
    // step at 1000 Hz itself. The phase measurement below gives the finer answer.
    EXPECT_NEAR(strongestHz, 1000.0, 0.01);
    // The tone's frequency from its phase advance between the two halves.
    const std::vector<float> firstHalf(left.begin(), left.begin() + kAnalysed / 2);
    const std::vector<float> secondHalf(left.begin() + kAnalysed / 2, left.end());
    // Each half lasts 0.96 s and holds 960 whole cycles of 1000 Hz, so an exact tone has the same
    // phase in both. The angle is unambiguous within half a turn either way, which covers errors
    // up to about 0.52 Hz.
    const double turn = std::arg(kova::test::WindowedDft(secondHalf, 1000.0, kRate) /
                                 kova::test::WindowedDft(firstHalf, 1000.0, kRate)) /
                        (2 * kova::test::kPi);
    const double offsetHz = turn / (kAnalysed / 2 / kRate);
    EXPECT_NEAR(offsetHz, 0.0, 1e-4);

    // Nothing near the period rate, its multiples, or their sums with the tone. The
    // images that linear interpolation makes of any stream (the tone around multiples of
    // 44100 Hz, folded at 48000 Hz) are not period products even where they coincide.
    auto isImage = [&](double hz) {
      // For m = 1 the images lie at 43100 and 45100 Hz, which fold to 4900 and 2900 Hz.
      // Frequencies within 1 Hz of such an image are left out of the search.
      for (int m = 1; m < 12; ++m) {
        for (double side : {-1000.0, 1000.0}) {
          const double folded = std::fmod(44100.0 * m + side, kRate);
          if (std::fabs(std::min(folded, kRate - folded) - hz) < 1.0) return true;
        }
      }
      return false;
    };
    const double periodHz = kRate / period;
    double worst = 0.0, worstAt = 0.0;
    // Drops frequencies outside the usable band, so the loop below can pass sums and differences
    // without checking their sign.
    auto check = [&](double hz) {
      if (hz <= 0.0 || hz >= kRate / 2 - 100.0 || isImage(hz)) return;
      const double a = kova::test::WindowedAmplitude(left, hz, kRate);
      if (a > worst) worst = a, worstAt = hz;
    };
    // Runs 1000 Hz past half the device rate because the difference k * periodHz - 1000 is still
    // inside the band there. For k = 1 and 256 frames the candidates are 187.5, 1187.5, 812.5 and
    // -812.5 Hz, and the last is dropped.
    for (int k = 1; k * periodHz < kRate / 2 + 1000.0; ++k) {
      check(k * periodHz);
      check(1000.0 + k * periodHz);
      check(1000.0 - k * periodHz);
      check(k * periodHz - 1000.0);
    }
    // The floor of 1e-12 keeps the logarithm finite if nothing at all is found.
    const double worstDb = 20.0 * std::log10(std::max(worst, 1e-12) / level);
    EXPECT_LT(worstDb, -90.0) << "at " << worstAt << " Hz";
    // The output closes its device before the backend is reset, and the table is emptied
    // afterwards, so the next pass finds its new device at index 0.
    output.reset();
    devices->Reset();
    freeScanAudioDevices();
  }
}

TEST_F(DeviceLayer, RateListenerSwitchesBetweenDirectAndResampledOutput) {
  TestAudioDeviceConfig config;
  config.inputBuffers = {};
  const AudioDeviceId id = Add(config);
  scanAudioDevices();
  auto output = Open(0, -1, 512);
  devices->Pump(1);
  devices->InjectRateChange(id, 48000.0);
  EXPECT_DOUBLE_EQ(output->GetOutputRate(), 48000.0);
  EXPECT_DOUBLE_EQ(output->GetInputRate(), 48000.0);
  devices->Pump(1);
  devices->InjectRateChange(id, 96000.0);
  devices->Pump(1);
  devices->InjectRateChange(id, 44100.0);
  devices->Pump(1);
  // 512 x 44100 / 48000 = 470.4; 512 x 44100 / 96000 = 235.2.
  EXPECT_EQ(log.Frames(false), (std::vector<int>{512, 470, 235, 512}));
  // The rate change that follows has no check of its own: a listener still registered would be
  // called for a destroyed object.
  output.reset();
  // The listener is gone with the object.
  devices->InjectRateChange(id, 48000.0);
}

TEST_F(DeviceLayer, LongPeriodsReachTheCallbacksInEngineSlices) {
  TestAudioDeviceConfig config;
  config.nominalRate = 22050.0;
  const AudioDeviceId id = Add(config);
  scanAudioDevices();
  auto output = Open(0, -1, 4096);
  ASSERT_EQ(output->GetLatency(), 4096);
  devices->Pump(1);
  // 4096 device frames need 8192 engine frames: two slices, each input slice
  // just before the output slice it belongs to.
  ASSERT_EQ(log.calls.size(), 4u);
  EXPECT_TRUE(log.calls[0].input);
  EXPECT_FALSE(log.calls[1].input);
  EXPECT_TRUE(log.calls[2].input);
  EXPECT_FALSE(log.calls[3].input);
  // Input is handed over at the device rate, so its two slices share the 4096 device frames, while
  // the output slices count engine frames, twice as many.
  EXPECT_EQ(log.Frames(true), (std::vector<int>{2048, 2048}));
  EXPECT_EQ(log.Frames(false), (std::vector<int>{4096, 4096}));
  // The slices join into one ramp, halved in rate (and 1.5 frames behind).
  const std::vector<float> left = kova::test::Channel(devices->CapturedOutput(id), 2, 0);
  ASSERT_EQ(left.size(), 4096u);
  for (int i = 1; i < 4095; i += 97) EXPECT_NEAR(left[i], i * 2.0 - 1.5, 1e-2) << i;

  // At the engine rate a period of the same length is one slice.
  log = CallLog();
  devices->InjectRateChange(id, 44100.0);
  devices->Pump(1);
  EXPECT_EQ(log.Frames(true), std::vector<int>{4096});
  EXPECT_EQ(log.Frames(false), std::vector<int>{4096});
}

TEST_F(DeviceLayer, PeriodsLongerThanTheOpeningSizeStayInsideTheBuffers) {
  TestAudioDeviceConfig config;
  config.outputBuffers = {1, 1};
  config.inputBuffers = {1, 1};
  const AudioDeviceId id = Add(config);
  scanAudioDevices();
  // Opened with 64 frames, then given the longest period the platform allows, so buffers sized for
  // the opening request would be overrun. The one-channel buffers also take the run through
  // interleaving and splitting.
  auto output = Open(0, -1, 64);
  ASSERT_EQ(output->GetLatency(), 64);
  devices->InjectPeriodChange(id, kova::platform::kMaxAudioPeriodFrames);
  // A rate so low that the rendered frames would pass five times the period.
  devices->InjectRateChange(id, 8000.0);
  devices->Pump(1);
  long total = 0;
  for (int frames : log.Frames(false)) {
    EXPECT_LE(frames, kEngineSliceFrames);
    total += frames;
  }
  // Rendering is held at what the resample buffer takes: five periods.
  EXPECT_EQ(total, 5L * kova::platform::kMaxAudioPeriodFrames);
  EXPECT_EQ(log.Frames(true).size(), 5u);
  const std::vector<float> right = kova::test::Channel(devices->CapturedOutput(id), 2, 1);
  ASSERT_EQ(right.size(), static_cast<size_t>(kova::platform::kMaxAudioPeriodFrames));
  // 44100 / 8000 is 5.5125 engine frames per device frame. With rendering held at five periods the
  // stretch is 5 instead, so device frame 2048 lies near 10240 and not near 11290.
  EXPECT_NEAR(right[2048], 2048 * 5.0, 1.0);
}

TEST_F(DeviceLayer, MissingTimeStampsMeanNothingHappens) {
  Add(TestAudioDeviceConfig());
  scanAudioDevices();
  auto output = Open(0, -1, 64);
  float in[128] = {}, out[128] = {};
  AudioBufferList input, outputList;
  input.count = outputList.count = 1;
  // A buffer is described by its channels, its size in bytes and its data: 128 floats in 2
  // channels make 64 frames.
  input.buffers[0] = {2, sizeof(in), in};
  outputList.buffers[0] = {2, sizeof(out), out};
  AudioIoTime time;
  // The first call lacks the input time and the second the output time. Either one missing skips
  // both callbacks, input as well as output.
  CCAoutput::AudioDevIOProc(1, &time, &input, nullptr, &outputList, &time, output.get());
  CCAoutput::AudioDevIOProc(1, &time, &input, &time, &outputList, nullptr, output.get());
  EXPECT_TRUE(log.calls.empty());
  // A single output buffer without data means no output at all.
  outputList.buffers[0].data = nullptr;
  CCAoutput::AudioDevIOProc(1, &time, &input, &time, &outputList, &time, output.get());
  EXPECT_EQ(log.Frames(false).size(), 0u);
  // The missing output data stops the output callback alone; the input of the same period is still
  // delivered.
  EXPECT_EQ(log.Frames(true), std::vector<int>{64});
}

TEST_F(DeviceLayer, AggregateFallsBackToTheFirstDeviceOnLinux) {
  TestAudioDeviceConfig first;
  first.name = "First";
  first.uid = "uid-1";
  const AudioDeviceId firstId = Add(first);
  TestAudioDeviceConfig second;
  second.name = "Second";
  second.uid = "uid-2";
  Add(second);
  scanAudioDevices();
  testing::internal::CaptureStdout();
  auto output = Open(0, 1, 256);
  const std::string printed = testing::internal::GetCapturedStdout();
  EXPECT_NE(printed.find("error creating aggregate audio device - using only the first initial "
                         "device instead"),
            std::string::npos);
  EXPECT_FALSE(output->UsesAggregate());
  EXPECT_EQ(output->GetDeviceId(), firstId);
  EXPECT_TRUE(devices->IsRunning(firstId));
  EXPECT_EQ(CA_DEVICE[getAudioDeviceTotal()].name, nullptr);
}

TEST_F(DeviceLayer, AggregateWhoseSecondDeviceHasNoUidFallsBack) {
  // With aggregates allowed, the failure has to come from the missing unique id of the second
  // device and not from the platform.
  devices->SetAggregatesSupported(true);
  TestAudioDeviceConfig first;
  first.uid = "uid-1";
  const AudioDeviceId firstId = Add(first);
  Add(TestAudioDeviceConfig());  // no unique id
  scanAudioDevices();
  testing::internal::CaptureStdout();
  auto output = Open(0, 1, 256);
  const std::string printed = testing::internal::GetCapturedStdout();
  EXPECT_NE(printed.find("error CA_CreateAggregateDevice - 4 error geting UID for audio device 2"),
            std::string::npos);
  EXPECT_NE(printed.find("error creating aggregate audio device - using only the first initial "
                         "device instead"),
            std::string::npos);
  EXPECT_EQ(output->GetDeviceId(), firstId);
}

TEST_F(DeviceLayer, AggregateWhereThePlatformBuildsOne) {
  devices->SetAggregatesSupported(true);
  TestAudioDeviceConfig first;
  first.uid = "uid-1";
  first.outputBuffers = {2};
  Add(first);
  TestAudioDeviceConfig second;
  second.uid = "uid-2";
  second.outputBuffers = {4};
  Add(second);
  scanAudioDevices();
  {
    auto output = Open(0, 1, 256);
    ASSERT_TRUE(output->UsesAggregate());
    // The aggregate offers the outputs of both devices together, 2 + 4 = 6.
    EXPECT_EQ(outChannels, 6u);
    // The aggregate's entry sits just behind the counted devices, so getAudioDeviceTotal() is its
    // index and does not include it.
    const TCAdevice& entry = CA_DEVICE[getAudioDeviceTotal()];
    ASSERT_NE(entry.name, nullptr);
    // Searching backwards from position 0 can match only at the start, so this tests the prefix
    // and leaves the rest of the name open.
    EXPECT_EQ(std::string(entry.name).rfind("QZAggregateAudio", 0), 0u);
    EXPECT_EQ(entry.id, output->GetDeviceId());
    devices->Pump(1);
    EXPECT_EQ(log.Frames(false), std::vector<int>{256});
    EXPECT_EQ(log.calls.back().channels, 6);
  }
  // Closing destroys the aggregate and clears its entry.
  EXPECT_EQ(devices->DeviceIds().size(), 2u);
  EXPECT_EQ(CA_DEVICE[getAudioDeviceTotal()].name, nullptr);
}

TEST_F(DeviceLayer, WithoutDevicesNothingIsOpened) {
  scanAudioDevices();
  ASSERT_EQ(getAudioDeviceTotal(), 0);
  // With an empty table no output object is created, and the latency query has to answer 0 without
  // one.
  QZAudioIO io(0, &CallLog::In, &CallLog::Out, 256, &log, nullptr, 0, -1);
  EXPECT_EQ(io.GetOutput(), nullptr);
  EXPECT_EQ(io.getLatency(), 0);
}

TEST_F(DeviceLayer, AudioIOClampsTheDeviceIndexIntoTheTable) {
  TestAudioDeviceConfig a;
  a.name = "A";
  Add(a);
  TestAudioDeviceConfig b;
  b.name = "B";
  b.bufferFrames = 128;
  const AudioDeviceId bId = Add(b);
  scanAudioDevices();
  // Index 7 is past the two entries and becomes 1, the last one, so device B is opened.
  QZAudioIO io(7, &CallLog::In, &CallLog::Out, 128, &log, nullptr, 0, -1);
  ASSERT_NE(io.GetOutput(), nullptr);
  EXPECT_EQ(io.GetFirstDevice(), 1);
  EXPECT_EQ(io.GetOutput()->GetDeviceId(), bId);
  EXPECT_EQ(io.getLatency(), 128);
}

}  // namespace
