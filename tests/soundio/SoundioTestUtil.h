#pragma once
// Shared pieces of the sound-output tests: a fresh test audio backend per test,
// tone sources for the mixer, and level and pitch measurements on captured output.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "codecs/QZDecoderAif.h"
#include "codecs/QZDecoderWav.h"
#include "dsp/CAudioSignalSource.h"
#include "common/QZCommonDsp.h"
#include "platform/AudioDevices.h"
#include "platform/AudioDevicesTest.h"
#include "soundio/QZAudioIO.h"
#include "platform/RealtimeCheck.h"

namespace soundiotest {

constexpr double kPi = 3.14159265358979323846;

// A stereo sine per side with continuous phase across blocks; keeps count of
// the blocks it was asked for.
class ToneSource : public CAudioSignalSource {
 public:
  ToneSource(double leftHz, double rightHz, double amplitude)
      : leftHz_(leftHz), rightHz_(rightHz), amplitude_(amplitude) {}

  void GetSamples(float* buffer, int frames) override {
    KOVA_TEST_DOUBLE_CODE();
    for (int f = 0; f < frames; ++f, ++position_) {
      buffer[2 * f] = Value(leftHz_, position_);
      buffer[2 * f + 1] = Value(rightHz_, position_);
    }
    ++calls;
    totalFrames += frames;
    largestBlock = std::max(largestBlock, frames);
    blocks.push_back(frames);
  }
  float GetCurrentBPM() override { return 0; }
  int GetCurrentPos() override { return static_cast<int>(position_); }

  // The sample this source delivers at `frame` on one side.
  float Value(double hz, int64_t frame) const {
    return static_cast<float>(amplitude_ * std::sin(2.0 * kPi * hz * frame / 44100.0));
  }

  int calls = 0;
  int64_t totalFrames = 0;
  int largestBlock = 0;
  std::vector<int> blocks;

 private:
  double leftHz_, rightHz_, amplitude_;
  int64_t position_ = 0;
};

// One channel of interleaved frames.
inline std::vector<float> Channel(const std::vector<float>& frames, int channels, int channel,
                                  size_t firstFrame = 0) {
  std::vector<float> out;
  for (size_t i = firstFrame * channels + channel; i < frames.size(); i += channels) {
    out.push_back(frames[i]);
  }
  return out;
}

// Peak amplitude of the `hz` component (Hann-windowed DTFT at exactly that
// frequency, so no bin rounding).
inline double ToneAmplitude(const std::vector<float>& x, double hz, double rate) {
  const size_t n = x.size();
  if (n < 2) return 0;
  double re = 0, im = 0, wsum = 0;
  for (size_t i = 0; i < n; ++i) {
    const double w = 0.5 - 0.5 * std::cos(2.0 * kPi * i / (n - 1));
    const double phase = 2.0 * kPi * hz * i / rate;
    re += w * x[i] * std::cos(phase);
    im -= w * x[i] * std::sin(phase);
    wsum += w;
  }
  return 2.0 * std::sqrt(re * re + im * im) / wsum;
}

// The DFT of x at `hz` under a periodic Hann window, by a rotating phasor (one complex
// multiply per sample, so many frequencies can be measured on long signals).
inline std::complex<double> WindowedDft(const std::vector<float>& x, double hz, double rate) {
  const size_t n = x.size();
  const std::complex<double> turn = std::polar(1.0, -2.0 * kPi * hz / rate);
  const std::complex<double> windowTurn = std::polar(1.0, 2.0 * kPi / n);
  std::complex<double> phasor(1.0, 0.0), window(1.0, 0.0), sum(0.0, 0.0);
  for (size_t i = 0; i < n; ++i) {
    sum += (0.5 - 0.5 * window.real()) * static_cast<double>(x[i]) * phasor;
    phasor *= turn;
    window *= windowTurn;
  }
  return sum;
}

// Peak amplitude of the `hz` component under that window (the window's sum is n / 2).
inline double WindowedAmplitude(const std::vector<float>& x, double hz, double rate) {
  return x.empty() ? 0.0 : 4.0 * std::abs(WindowedDft(x, hz, rate)) / x.size();
}

// Frequency of the strongest component in [lo, hi], by a coarse 1 Hz scan
// refined to 0.05 Hz around the best.
inline double StrongestFrequency(const std::vector<float>& x, double rate, double lo, double hi) {
  double best = lo, bestAmp = -1;
  for (double f = lo; f <= hi; f += 1.0) {
    const double a = ToneAmplitude(x, f, rate);
    if (a > bestAmp) bestAmp = a, best = f;
  }
  const double center = best;
  for (double f = center - 1.0; f <= center + 1.0; f += 0.05) {
    const double a = ToneAmplitude(x, f, rate);
    if (a > bestAmp) bestAmp = a, best = f;
  }
  return best;
}

// The fader law: position p of N, 0 silent, N-1 unity, else 1 - 91^((N-1-p)/(N-1)) dB.
inline double FaderFactor(int p, int n) {
  if (p <= 0) return 0.0;
  if (p >= n - 1) return 1.0;
  const double base = std::pow(91.0, 1.0 / (n - 1));
  return std::pow(10.0, (1.0 - std::pow(base, n - 1 - p)) / 20.0);
}

// The crossfader law for side A (sideA true) or B at position p of N with start point s.
inline double CrossfaderFactor(bool sideA, int p, int n, int s) {
  const double c = std::pow(91.0, 1.0 / (n - 1 - s));
  if (sideA) {
    if (p == n - 1) return 0.0;
    const int a = std::max(0, p - s);
    return a == 0 ? 1.0 : std::pow(10.0, (1.0 - std::pow(c, a)) / 20.0);
  }
  if (p == 0) return 0.0;
  const int b = std::max(0, (n - 1 - p) - s);
  return b == 0 ? 1.0 : std::pow(10.0, (1.0 - std::pow(c, b)) / 20.0);
}

// Every test gets its own test backend as the process's devices, and an empty
// device table.
class AudioDeviceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto fresh = std::make_unique<kova::platform::TestAudioDevices>();
    devices = fresh.get();
    kova::platform::ReplaceSystemAudioDevices(std::move(fresh));
    freeScanAudioDevices();
  }
  void TearDown() override {
    freeScanAudioDevices();
    kova::platform::ReplaceSystemAudioDevices(nullptr);
  }

  kova::platform::TestAudioDevices* devices = nullptr;
};

// The 16-bit sample the recorder writes for a float sample.
inline int16_t Expected16(float x) {
  const float s = x * 30000.0f;
  if (s < -32768.0f) return -32768;
  if (s > 32767.0f) return 32767;
  return static_cast<int16_t>(std::trunc(s));
}

// A 16-bit stereo recording read back through our own reader of its kind (WAV when the
// name holds "wav", else AIFF), in host byte order.
inline std::vector<int16_t> ReadRecording(const std::string& path) {
  CDecoderWAV wav(0);
  CDecoderAIF aif(0);
  CBaseCodec& reader = path.find("wav") != std::string::npos ? static_cast<CBaseCodec&>(wav) : aif;
  TDSPAudioFormat format{};
  std::vector<int16_t> samples;
  if (!reader.Open(wxString::FromUTF8(path.c_str()), &format, 0)) return samples;
  EXPECT_EQ(format.sampleRate, 44100);
  EXPECT_EQ(format.channels, 2);
  EXPECT_EQ(format.bitsPerSample, 16);
  samples.resize(static_cast<size_t>(format.totalFrames) * 2);
  const int got = reader.GetSamples(reinterpret_cast<char*>(samples.data()), format.totalFrames, 0);
  samples.resize(static_cast<size_t>(std::max(got, 0)) * 2);
  if (reader.GetNeedEndianConversion()) {
    ReverseEndianInplace(reinterpret_cast<char*>(samples.data()), static_cast<int>(samples.size()),
                         16);
  }
  reader.Close();
  return samples;
}

// Expects the recording at `path` to equal `device` (the float frames the device got)
// sample for sample in the recorder's 16-bit form; returns the recording's peak.
inline int ExpectRecordingEquals(const std::string& path, const std::vector<float>& device) {
  const std::vector<int16_t> recorded = ReadRecording(path);
  EXPECT_EQ(recorded.size(), device.size());
  if (recorded.size() != device.size()) return 0;
  size_t mismatches = 0;
  for (size_t i = 0; i < device.size(); ++i) {
    if (recorded[i] != Expected16(device[i]) && ++mismatches < 5) {
      ADD_FAILURE() << "sample " << i << ": " << recorded[i] << " vs " << device[i];
    }
  }
  EXPECT_EQ(mismatches, 0u);
  int peak = 0;
  for (int16_t v : recorded) peak = std::max(peak, std::abs(static_cast<int>(v)));
  return peak;
}

}  // namespace soundiotest
