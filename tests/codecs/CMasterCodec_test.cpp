// The codec front end: music files read as 44100 Hz stereo against ffmpeg's
// own decode, the conversions, the guards, karaoke pairs and archives.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "app/MainFunctions.h"
#include "codecs/QZCodecs.h"
#include "common/QZFileSystem.h"
#include "fixtures/CaptureStdout.h"
#include "fixtures/CodecFiles.h"
#include "fixtures/Signals.h"
#include "fixtures/TempDir.h"

namespace {

namespace fs = std::filesystem;
using kova::test::ChannelOf;
using kova::test::FfmpegDecodeF32;
using kova::test::FfmpegDecodeS16;
using kova::test::kToneAmp;
using kova::test::kToneHz;
using kova::test::MakeToneFile;
using kova::test::DominantFrequency;
using kova::test::Rms;
using kova::test::Signal;
using kova::test::TempDir;

constexpr int kRate = 44100;
constexpr int kBlock = 4410;
constexpr int kMaxFrames = 88200;

wxString W(const std::string& s) {
  return wxString::FromUTF8(s.c_str());
}

TDSPAudioFormat Wanted(int rate = kRate, int channels = 2) {
  return TDSPAudioFormat{rate, channels, 16, 16, 0, 0};
}

using kova::test::StdoutOf;

struct FrontCase {
  const char* name;
  int rate;
  int channels;
  const char* options;
  int frameSize;  // one codec frame at the source rate: the length tolerance
  bool lossy;
};

const FrontCase kCases[] = {
    {"f44s.mp3", 44100, 2, "-c:a libmp3lame -b:a 192k", 1152, true},
    {"f22m.mp3", 22050, 1, "-c:a libmp3lame -b:a 64k", 1152, true},
    {"f48s.ogg", 48000, 2, "-c:a libvorbis -q:a 5", 2048, true},
    {"f44s.flac", 44100, 2, "-c:a flac", 4608, false},
    {"f22s.flac", 22050, 2, "-c:a flac", 4608, false},
    {"f44s.m4a", 44100, 2, "-c:a aac -b:a 160k", 1024, true},
    {"f48m.aac", 48000, 1, "-c:a aac -b:a 96k -f adts", 1024, true},
    {"f44m8.wav", 44100, 1, "-c:a pcm_u8", 1, false},
    {"f22s16.wav", 22050, 2, "-c:a pcm_s16le", 1, false},
    {"f48s24.wav", 48000, 2, "-c:a pcm_s24le", 1, false},
    {"f44m32f.wav", 44100, 1, "-c:a pcm_f32le", 1, false},
    {"f22m16.aiff", 22050, 1, "-c:a pcm_s16be", 1, false},
    {"f48s24.aiff", 48000, 2, "-c:a pcm_s24be", 1, false},
    {"f44s24.aif", 44100, 2, "-c:a pcm_s24be -f aiff", 1, false},
    {"f48_51.flac", 48000, 6, "-c:a flac", 4608, false},
    {"f192s.flac", 192000, 2, "-c:a flac", 4608, false},
    {"f8m.wav", 8000, 1, "-c:a pcm_s16le", 1, false},
    {"f11m.wav", 11025, 1, "-c:a pcm_s16le", 1, false},
};

std::string CaseName(const ::testing::TestParamInfo<FrontCase>& info) {
  std::string n = info.param.name;
  for (char& c : n) {
    if (!isalnum(static_cast<unsigned char>(c))) c = '_';
  }
  return n;
}

// Reads frames [start, start + frames) in blocks of kBlock.
std::vector<float> ReadRange(CMasterCodec& codec, int start, int frames) {
  std::vector<float> out;
  std::vector<float> buf(kBlock * 2);
  for (int pos = start; pos < start + frames; pos += kBlock) {
    std::fill(buf.begin(), buf.end(), 7.0f);
    EXPECT_EQ(codec.GetSamples(buf.data(), kBlock, pos), kBlock) << "read at " << pos;
    out.insert(out.end(), buf.begin(), buf.end());
  }
  out.resize(static_cast<size_t>(frames) * 2);
  return out;
}

float MaxAbsDiff(const float* a, const float* b, size_t n) {
  float worst = 0;
  for (size_t i = 0; i < n; ++i) worst = std::max(worst, std::fabs(a[i] - b[i]));
  return worst;
}

// The shift (of b against a, within +-maxShift frames) at which channel c of
// two stereo buffers differs least, and the RMS difference there: frame i of
// a is compared with frame i + shift of b, for i in [0, frames); b must hold
// maxShift frames before and after that range.
struct Match {
  int shift;
  double rms;
};
Match BestShift(const float* a, const float* b, int c, int frames, int maxShift) {
  Match best = {0, 1e9};
  for (int shift = -maxShift; shift <= maxShift; ++shift) {
    double sum = 0;
    for (int i = 0; i < frames; ++i) {
      const double d = a[i * 2 + c] - b[(i + shift) * 2 + c];
      sum += d * d;
    }
    const double rms = std::sqrt(sum / frames);
    if (rms < best.rms) best = {shift, rms};
  }
  return best;
}

class FrontEndFiles : public ::testing::TestWithParam<FrontCase> {};

TEST_P(FrontEndFiles, ReadsLikeFfmpegAt44100Stereo) {
  const FrontCase& fc = GetParam();
  const std::string path = MakeToneFile(fc.name, fc.rate, fc.channels, 1.5, fc.options);
  ASSERT_FALSE(path.empty());
  const int rightSource = std::min(1, fc.channels - 1);

  CMasterCodec codec(0);
  TDSPAudioFormat wanted = Wanted();
  ASSERT_EQ(codec.Open(W(path), &wanted, 0, kMaxFrames), 1);
  EXPECT_EQ(wanted.sampleRate, kRate);
  EXPECT_EQ(wanted.channels, 2);

  // ffmpeg's own decode at the native channel count, resampled by ffmpeg for
  // sources at other rates.
  const bool native = fc.rate == kRate;
  std::vector<float> ref;
  if (native) {
    for (int16_t v : FfmpegDecodeS16(path)) ref.push_back(v / 32768.0f);
  } else {
    ref = FfmpegDecodeF32(path, "-ar 44100");
  }
  const int refFrames = static_cast<int>(ref.size() / fc.channels);
  ASSERT_GT(refFrames, kRate);
  const int lengthTolerance = fc.frameSize * kRate / fc.rate + 2;
  // A read starts at a whole source frame: up to half a source frame early or late.
  const int jitter = static_cast<int>(std::ceil(0.5 * kRate / fc.rate));
  const double resampleTolerance = 0.02 * std::max(1.0, 22050.0 / fc.rate);
  if (std::string(fc.name).find(".aac") == std::string::npos) {
    // (ADTS streams carry no length; theirs is estimated from the bit rate.)
    EXPECT_NEAR(wanted.totalFrames, refFrames, lengthTolerance);
  }

  const int readFrames = refFrames + 2 * kBlock;
  const std::vector<float> got = ReadRange(codec, 0, readFrames);

  if (native) {
    // The same samples, within the rounding of the 16-bit scale.
    float worst = 0;
    for (int i = 0; i < refFrames; ++i) {
      worst = std::max(worst, std::fabs(got[i * 2] - ref[i * fc.channels]));
      worst = std::max(worst, std::fabs(got[i * 2 + 1] - ref[i * fc.channels + rightSource]));
    }
    EXPECT_LT(worst, 1e-4f);
  } else {
    // Level and frequency kept, and no shift against ffmpeg's resampling. The
    // front end interpolates linearly per read, which a low source rate shows.
    const size_t from = kRate / 10;
    const size_t frames = refFrames - kRate / 5;
    for (int c = 0; c < 2; ++c) {
      const int source = c == 0 ? 0 : rightSource;
      const Signal ours = ChannelOf(got, 2, c, kRate, from, frames);
      const Signal theirs = ChannelOf(ref, fc.channels, source, kRate, from, frames);
      EXPECT_NEAR(Rms(ours), Rms(theirs), 0.02 * Rms(theirs)) << "channel " << c;
      EXPECT_NEAR(Rms(ours), kToneAmp[source] / std::sqrt(2.0), 0.03) << "channel " << c;
      EXPECT_NEAR(DominantFrequency(ours, kToneHz[source] - 30, kToneHz[source] + 30),
                  kToneHz[source], 1.0)
          << "channel " << c;
    }
    std::vector<float> refStereo(static_cast<size_t>(refFrames) * 2);
    for (int i = 0; i < refFrames; ++i) {
      refStereo[i * 2] = ref[i * fc.channels];
      refStereo[i * 2 + 1] = ref[i * fc.channels + rightSource];
    }
    for (int c = 0; c < 2; ++c) {
      const Match m = BestShift(got.data() + from * 2, refStereo.data() + from * 2, c,
                                static_cast<int>(frames) - 10, 4);
      EXPECT_EQ(m.shift, 0) << "channel " << c;
      EXPECT_LT(m.rms, resampleTolerance) << "channel " << c;
    }
  }
  // The decoded audio reaches the end: the last tenth of a second still
  // carries the tone, and past the end of the file there is silence.
  const Signal tail = ChannelOf(got, 2, 0, kRate, refFrames - 4410, 4000);
  EXPECT_GT(Rms(tail), 0.25 * kToneAmp[0]);
  const Signal after = ChannelOf(got, 2, 0, kRate, refFrames + lengthTolerance, kBlock);
  EXPECT_LT(Rms(after), 1e-3);

  // Reads after seeks to explicit start frames match the sequential read.
  const int starts[] = {30000, 1000, refFrames - 9000, 12345, 0};
  std::vector<float> buf(kBlock * 2);
  for (int start : starts) {
    ASSERT_EQ(codec.GetSamples(buf.data(), kBlock, start), kBlock);
    const float* seq = got.data() + static_cast<size_t>(start) * 2;
    if (native) {
      EXPECT_LT(MaxAbsDiff(buf.data(), seq, kBlock * 2), fc.lossy ? 1e-3f : 1e-4f)
          << "read from " << start;
    } else {
      // A read that starts elsewhere interpolates at a different phase.
      const int m = 4;
      const Match match = BestShift(buf.data() + m * 2, seq + m * 2, 0, kBlock - 2 * m, m);
      EXPECT_LE(std::abs(match.shift), jitter) << "read from " << start;
      EXPECT_LT(match.rms, resampleTolerance) << "read from " << start;
    }
  }

  // 16-bit reads: the direct path passes the decoder's samples through, the
  // converting path rounds the float read.
  std::vector<short> shorts(kBlock * 2);
  ASSERT_EQ(codec.GetSamplesShort(shorts.data(), kBlock, 8820), kBlock);
  ASSERT_EQ(codec.GetSamples(buf.data(), kBlock, 8820), kBlock);
  for (int i = 0; i < kBlock * 2; ++i) {
    // (Lossy decoders come back from a seek within a few steps.)
    ASSERT_NEAR(shorts[i], std::lrint(buf[i] * 32767.0f), fc.lossy ? 16 : native ? 1 : 0) << i;
  }
  if (native && fc.channels == 2) {
    const std::vector<int16_t> ref16 = FfmpegDecodeS16(path);
    for (int i = 0; i < kBlock * 2; ++i) ASSERT_EQ(shorts[i], ref16[8820 * 2 + i]) << i;
  }
}

INSTANTIATE_TEST_SUITE_P(Files, FrontEndFiles, ::testing::ValuesIn(kCases), CaseName);

// Reads of the largest size from low-rate mono files, as a sampler slot makes
// them: every buffer holds the read (the sanitizer would see an overflow).
TEST(CMasterCodec, LargestReadsOfLowRateMonoFiles) {
  const struct {
    const char* name;
    int rate;
  } files[] = {{"low8.wav", 8000}, {"low11.wav", 11025}, {"low8.mp3", 8000}};
  for (const auto& f : files) {
    const std::string path = MakeToneFile(
        f.name, f.rate, 1, 2.5,
        std::string(f.name).find(".mp3") != std::string::npos ? "-c:a libmp3lame" : "");
    ASSERT_FALSE(path.empty());
    for (int maxFrames : {44100, 88200}) {
      CMasterCodec codec(kCodecOwnerSampler);
      TDSPAudioFormat wanted = Wanted();
      ASSERT_EQ(codec.Open(W(path), &wanted, 0, maxFrames), 1) << f.name;
      std::vector<short> shorts(static_cast<size_t>(maxFrames) * 2);
      ASSERT_EQ(codec.GetSamplesShort(shorts.data(), maxFrames, 0), maxFrames);
      std::vector<float> floats(static_cast<size_t>(maxFrames) * 2);
      ASSERT_EQ(codec.GetSamples(floats.data(), maxFrames, 0), maxFrames);
      for (int i = 0; i < maxFrames; ++i) {
        ASSERT_EQ(shorts[i * 2], shorts[i * 2 + 1]);
        ASSERT_EQ(floats[i * 2], floats[i * 2 + 1]);
      }
      const Signal left = ChannelOf(floats, 2, 0, kRate, 2205, 44100 - 4410);
      EXPECT_NEAR(DominantFrequency(left, 400, 480), 440, 1.0) << f.name;
      EXPECT_NEAR(Rms(left), 0.5 / std::sqrt(2.0), 0.03) << f.name;
      // One more than promised is refused.
      EXPECT_EQ(codec.GetSamples(floats.data(), maxFrames + 1, 0), 0);
    }
  }
}

TEST(CMasterCodec, MonoSourceFillsBothSides) {
  const std::string path = MakeToneFile("m22.wav", 22050, 1, 1.0, "-c:a pcm_s16le");
  CMasterCodec codec(0);
  TDSPAudioFormat wanted = Wanted();
  ASSERT_EQ(codec.Open(W(path), &wanted, 0, kMaxFrames), 1);
  EXPECT_EQ(wanted.totalFrames, 44100);
  std::vector<float> buf(4410 * 2);
  EXPECT_EQ(codec.GetSamples(buf.data(), 4410, 4410), 4410);
  for (int i = 0; i < 4410; ++i) ASSERT_EQ(buf[i * 2], buf[i * 2 + 1]);
  // Mono wanted from a stereo source keeps the left channel.
  const std::string stereo = MakeToneFile("s44.wav", 44100, 2, 1.0, "-c:a pcm_s16le");
  CMasterCodec mono(0);
  TDSPAudioFormat wantedMono = Wanted(kRate, 1);
  ASSERT_EQ(mono.Open(W(stereo), &wantedMono, 0, kMaxFrames), 1);
  std::vector<float> one(4410);
  ASSERT_EQ(mono.GetSamples(one.data(), 4410, 0), 4410);
  const std::vector<int16_t> ref = FfmpegDecodeS16(stereo);
  for (int i = 0; i < 4410; ++i) ASSERT_NEAR(one[i], ref[i * 2] / 32768.0f, 1e-4f);
}

TEST(CMasterCodec, GuardsAndFailures) {
  const std::string path = MakeToneFile("g44.wav", 44100, 2, 1.0, "-c:a pcm_s16le");
  CMasterCodec codec(0);
  std::vector<float> buf(kMaxFrames * 2, 3.0f);
  std::vector<short> shorts(kMaxFrames * 2, 3);
  // Nothing open yet.
  EXPECT_EQ(codec.GetSamples(buf.data(), 4410, 0), 0);
  EXPECT_EQ(codec.GetSamplesShort(shorts.data(), 4410, 0), 0);
  codec.Close();
  codec.AnnounceSeekToSample(100, 0);

  TDSPAudioFormat wanted = Wanted();
  ASSERT_EQ(codec.Open(W(path), &wanted, 0, kMaxFrames), 1);
  TDSPAudioFormat again = Wanted();
  EXPECT_EQ(codec.Open(W(path), &again, 0, kMaxFrames), 0);
  EXPECT_EQ(again.totalFrames, 0);
  EXPECT_EQ(codec.GetSamples(buf.data(), 255, 0), 0);
  EXPECT_EQ(codec.GetSamples(buf.data(), 4410, -1), 0);
  EXPECT_EQ(codec.GetSamples(nullptr, 4410, 0), 0);
  EXPECT_EQ(codec.GetSamplesShort(shorts.data(), 255, 0), 0);
  EXPECT_EQ(codec.GetSamplesShort(shorts.data(), 4410, -1), 0);
  EXPECT_EQ(buf[0], 3.0f);
  EXPECT_EQ(shorts[0], 3);
  EXPECT_EQ(codec.GetSamples(buf.data(), 256, 0), 256);
  codec.AnnounceSeekToSample(100, 0);
  codec.Close();
  EXPECT_EQ(codec.GetSamples(buf.data(), 4410, 0), 0);
  // A closed front end opens the next file.
  EXPECT_EQ(codec.Open(W(path), &again, 0, kMaxFrames), 1);
}

TEST(CMasterCodec, MissingAndUnreadableFiles) {
  TempDir dir;
  CMasterCodec codec(0);
  TDSPAudioFormat wanted = Wanted();
  // A missing file fails without a message ...
  std::string out = StdoutOf(
      [&] { EXPECT_EQ(codec.Open(W(dir.file("missing.mp3")), &wanted, 0, kMaxFrames), 0); });
  EXPECT_EQ(out.find("no suitable codec found"), std::string::npos);
  // ... unless the name ends with "$": such names go to the codecs as they are.
  out = StdoutOf(
      [&] { EXPECT_EQ(codec.Open(W(dir.file("missing.mp3$")), &wanted, 0, kMaxFrames), 0); });
  EXPECT_NE(out.find("-- qnt: no suitable codec found"), std::string::npos);

  // Garbage and files cut short behind a music extension: no codec takes them.
  const std::string flac = MakeToneFile("cut.flac", 44100, 2, 1.0, "-c:a flac");
  const std::string m4a = MakeToneFile("cut.m4a", 44100, 2, 1.0, "-c:a aac");
  const std::string wav = MakeToneFile("cut.wav", 44100, 2, 1.0, "-c:a pcm_s16le");
  const std::string aif = MakeToneFile("cut.aiff", 44100, 2, 1.0, "-c:a pcm_s16be");
  std::string noise;
  for (int i = 0; i < 40000; ++i) noise += static_cast<char>((i * 2654435761u) >> 24);
  const struct {
    std::string name;
    std::string bytes;
  } bad[] = {
      {"garbage.mp3", noise},
      {"garbage.wav", noise},
      {"garbage.ogg", noise},
      {"empty.flac", ""},
      {"head.flac", kova::test::ReadFileBytes(flac).substr(0, 30)},
      {"head.m4a", kova::test::ReadFileBytes(m4a).substr(0, 200)},
      {"head.wav", kova::test::ReadFileBytes(wav).substr(0, 30)},
      {"head.aiff", kova::test::ReadFileBytes(aif).substr(0, 40)},
      {"riff.wav", "RIFF\x10\0\0\0WAVEfmt " + noise.substr(0, 8)},
      {"tones.xyz", kova::test::ReadFileBytes(wav)},
  };
  for (const auto& b : bad) {
    const std::string p = dir.write(b.name, b.bytes);
    out = StdoutOf([&] { EXPECT_EQ(codec.Open(W(p), &wanted, 0, kMaxFrames), 0) << b.name; });
    EXPECT_NE(out.find("-- qnt: no suitable codec found"), std::string::npos) << b.name;
    std::vector<float> buf(4410 * 2);
    EXPECT_EQ(codec.GetSamples(buf.data(), 4410, 0), 0);
  }

  // Cut in the middle: what is there plays, the rest is silence.
  const std::string full = kova::test::ReadFileBytes(flac);
  const std::string half = dir.write("half.flac", full.substr(0, full.size() / 2));
  ASSERT_EQ(codec.Open(W(half), &wanted, 0, kMaxFrames), 1);
  const std::vector<float> got = ReadRange(codec, 0, 44100 + kBlock);
  EXPECT_GT(Rms(ChannelOf(got, 2, 0, kRate, 0, 8000)), 0.3);
  EXPECT_LT(Rms(ChannelOf(got, 2, 0, kRate, 44100, kBlock)), 1e-3);
  codec.Close();
}

// ".mpe" and ".m3e" names are handed to the codecs with the "wq:/" prefix,
// which the plain-file FFmpeg here does not serve: a real MP3 under such a
// name does not open, while the same file as ".mp3" does.
TEST(CMasterCodec, Mp3ExtensionsOfTheProtocolPrefix) {
  const std::string mp3 = MakeToneFile("proto.mp3", 44100, 2, 0.5, "-c:a libmp3lame");
  TempDir dir;
  const std::string bytes = kova::test::ReadFileBytes(mp3);
  CMasterCodec codec(0);
  TDSPAudioFormat wanted = Wanted();
  for (const char* name : {"song.M3E", "song.mpe"}) {
    EXPECT_EQ(codec.Open(W(dir.write(name, bytes)), &wanted, 0, kMaxFrames), 0) << name;
  }
  EXPECT_EQ(codec.Open(W(dir.write("song.mp3", bytes)), &wanted, 0, kMaxFrames), 1);
}

// Our own WAV and AIFF readers serve files that FFmpeg does not open. A name
// that FFmpeg reads as an address of an unknown protocol ("x:...") is such a
// file: the front end then converts 8, 24 and 32-bit and big-endian samples.
class OwnReaders : public ::testing::Test {
 protected:
  void SetUp() override {
    char* cwd = getcwd(nullptr, 0);
    saved_ = cwd;
    free(cwd);
    ASSERT_EQ(chdir(dir_.path().c_str()), 0);
  }
  void TearDown() override { ASSERT_EQ(chdir(saved_.c_str()), 0); }

  TempDir dir_;
  std::string saved_;
};

TEST_F(OwnReaders, ConvertEverySampleFormat) {
  // A ramp across the whole range, a different one on the right.
  Signal s;
  s.sampleRate = 44100;
  s.channels = 2;
  for (int i = 0; i < 6000; ++i) {
    s.samples.push_back(-1.0f + 2.0f * i / 6000.0f);
    s.samples.push_back(0.7f * std::sin(i * 0.01f));
  }
  // Largest error: half a step of the format (8 bits: a whole step where the
  // ramp's top is clipped; the 16-bit scale 0.000030518 adds a little); 24
  // and 32 bits keep what a 16-bit path would lose.
  const struct {
    const char* name;
    kova::test::WavFormat format;
    float tolerance;
  } wavs[] = {{"x:ramp8.wav", kova::test::WavFormat::Pcm8, 1.0f / 128},
              {"x:ramp16.wav", kova::test::WavFormat::Pcm16, 0.5f / 32768 + 2e-5f},
              {"x:ramp24.wav", kova::test::WavFormat::Pcm24, 0.5f / 8388608 + 1e-7f},
              {"x:ramp32f.wav", kova::test::WavFormat::Float32, 0.0f}};
  for (const auto& w : wavs) {
    ASSERT_TRUE(kova::test::WriteWav(w.name, s, w.format));
    CMasterCodec codec(0);
    TDSPAudioFormat wanted = Wanted();
    ASSERT_EQ(codec.Open(W(w.name), &wanted, 0, kMaxFrames), 1) << w.name;
    EXPECT_EQ(wanted.totalFrames, 6000);
    // Past the end the read says how much was real and the rest is silence.
    std::vector<float> buf(6100 * 2, 9.0f);
    EXPECT_EQ(codec.GetSamples(buf.data(), 6100, 0), 6000) << w.name;
    float worst = 0;
    for (int i = 0; i < 6000 * 2; ++i) worst = std::max(worst, std::fabs(buf[i] - s.samples[i]));
    EXPECT_LE(worst, w.tolerance) << w.name;
    for (int i = 6000 * 2; i < 6100 * 2; ++i) ASSERT_EQ(buf[i], 0.0f) << w.name;
  }
}

TEST_F(OwnReaders, BigEndianAiff) {
  Signal s = kova::test::MakeSine(1000.0, 0.2, 0.6, 48000, 2);
  ASSERT_TRUE(kova::test::WriteWav("src.wav", s, kova::test::WavFormat::Pcm24));
  ASSERT_EQ(kova::test::RunTool("ffmpeg -nostdin -v error -y -i src.wav -c:a pcm_s24be "
                                "-f aiff 'file:x:tone.aiff'"),
            0);
  CMasterCodec codec(0);
  TDSPAudioFormat wanted = Wanted(48000, 2);
  ASSERT_EQ(codec.Open(W("x:tone.aiff"), &wanted, 0, kMaxFrames), 1);
  EXPECT_EQ(wanted.totalFrames, s.frames());
  std::vector<float> buf(s.frames() * 2);
  EXPECT_EQ(codec.GetSamples(buf.data(), s.frames(), 0), s.frames());
  float worst = 0;
  for (size_t i = 0; i < buf.size(); ++i) worst = std::max(worst, std::fabs(buf[i] - s.samples[i]));
  EXPECT_LT(worst, 1e-5f);
  // 16-bit reads round the same floats.
  std::vector<short> shorts(s.frames() * 2);
  EXPECT_EQ(codec.GetSamplesShort(shorts.data(), s.frames(), 0), s.frames());
  for (size_t i = 0; i < buf.size(); ++i) ASSERT_EQ(shorts[i], std::lrint(buf[i] * 32767.0f));
}

TEST_F(OwnReaders, ShortReadsClampBeyondFullScale) {
  Signal s = kova::test::MakeSine(441.0, 0.1, 1.5, 44100, 2);
  ASSERT_TRUE(kova::test::WriteWav("x:loud.wav", s, kova::test::WavFormat::Float32));
  CMasterCodec codec(0);
  TDSPAudioFormat wanted = Wanted();
  ASSERT_EQ(codec.Open(W("x:loud.wav"), &wanted, 0, kMaxFrames), 1);
  std::vector<short> shorts(s.frames() * 2);
  ASSERT_EQ(codec.GetSamplesShort(shorts.data(), s.frames(), 0), s.frames());
  int high = 0, low = 0;
  for (size_t i = 0; i < shorts.size(); ++i) {
    const float v = s.samples[i];
    const long expected = v >= 1.0f ? 32767 : v <= -1.0f ? -32768 : std::lrint(v * 32767.0f);
    ASSERT_NEAR(shorts[i], expected, 1) << i;
    high += shorts[i] == 32767;
    low += shorts[i] == -32768;
  }
  EXPECT_GT(high, 100);
  EXPECT_GT(low, 100);
}

// A karaoke pair: an ".mp3" with a ".cdg" of the same name beside it. Owners
// below the sampler's id open it through the picture decoder, which plays the
// mp3 as the audio; a sampler slot plays the mp3 itself.
TEST(CMasterCodec, KaraokePairPlaysTheMp3) {
  TempDir dir;
  const std::string mp3 = MakeToneFile("pair.mp3", 44100, 2, 1.0, "-c:a libmp3lame");
  const std::string bytes = kova::test::ReadFileBytes(mp3);
  dir.write("Song.mp3", bytes);
  dir.write("Song.cdg", std::string(24 * 300, '\x09'));
  for (int owner : {0, 1, 30, 40, static_cast<int>(kCodecOwnerSampler)}) {
    CMasterCodec codec(owner);
    TDSPAudioFormat wanted = Wanted();
    ASSERT_EQ(codec.Open(W(dir.file("Song.mp3")), &wanted, 0, kMaxFrames), 1) << owner;
    std::vector<float> buf(kBlock * 2);
    ASSERT_EQ(codec.GetSamples(buf.data(), kBlock, 8820), kBlock);
    EXPECT_NEAR(DominantFrequency(ChannelOf(buf, 2, 0, kRate), 400, 480), 440, 2.0) << owner;
  }
  // The picture file itself opens only where there is a picture decoder.
  CMasterCodec deck(0);
  TDSPAudioFormat wanted = Wanted();
  EXPECT_EQ(deck.Open(W(dir.file("Song.cdg")), &wanted, 0, kMaxFrames), 1);
  CMasterCodec slot(kCodecOwnerSampler);
  wanted = Wanted();
  EXPECT_EQ(slot.Open(W(dir.file("Song.cdg")), &wanted, 0, kMaxFrames), 0);
}

class KaraokeArchives : public ::testing::Test {
 protected:
  void SetUp() override {
    saved_ = theStripesDir;
    theStripesDir = W(stripes_.path() + "/");
    // Something of the user's that every extraction must leave alone.
    stripes_.write("other.mp3.tw2", "stripe");
    stripes_.write("Song.mp3", "not ours");
    const std::string mp3 = MakeToneFile("zip.mp3", 44100, 2, 1.0, "-c:a libmp3lame");
    ASSERT_TRUE(kova::test::WriteZip(zip_.file("song.zip"),
                                    {{"karaoke/", ""},
                                     {"karaoke/Song.mp3", kova::test::ReadFileBytes(mp3)},
                                     {"karaoke/Song.cdg", std::string(24 * 300, '\x09')},
                                     {"readme.txt", "hello"}}));
  }
  void TearDown() override { theStripesDir = saved_; }

  std::set<std::string> StripesListing() {
    std::set<std::string> names;
    for (const auto& e : fs::directory_iterator(stripes_.path())) {
      names.insert(e.path().filename().string());
    }
    return names;
  }
  // The folders extraction made in the Stripes folder.
  std::vector<std::string> ExtractFolders() {
    std::vector<std::string> folders;
    for (const auto& e : fs::directory_iterator(stripes_.path())) {
      if (e.is_directory()) folders.push_back(e.path().string());
    }
    return folders;
  }

  TempDir stripes_;
  TempDir zip_;
  wxString saved_;
  const std::set<std::string> userFiles_ = {"other.mp3.tw2", "Song.mp3"};
};

TEST_F(KaraokeArchives, DeckPlaysTheArchiveAndCloseRemovesItsFiles) {
  CMasterCodec a(0);
  CMasterCodec b(1);
  TDSPAudioFormat wa = Wanted();
  TDSPAudioFormat wb = Wanted();
  ASSERT_EQ(a.Open(W(zip_.file("song.zip")), &wa, 0, kMaxFrames), 1);
  ASSERT_EQ(b.Open(W(zip_.file("song.zip")), &wb, 0, kMaxFrames), 1);
  EXPECT_NEAR(wa.totalFrames, 44100, 1152);
  // Each open has a folder of its own holding the pair without its folder.
  const std::vector<std::string> folders = ExtractFolders();
  ASSERT_EQ(folders.size(), 2u);
  for (const std::string& f : folders) {
    std::set<std::string> names;
    for (const auto& e : fs::directory_iterator(f)) names.insert(e.path().filename().string());
    EXPECT_EQ(names, (std::set<std::string>{"Song.mp3", "Song.cdg"}));
  }
  EXPECT_EQ(kova::test::ReadFileBytes(stripes_.file("Song.mp3")), "not ours");

  a.Close();
  // Deck B still plays from its own copy.
  std::vector<float> buf(kBlock * 2);
  ASSERT_EQ(b.GetSamples(buf.data(), kBlock, 13230), kBlock);
  EXPECT_NEAR(DominantFrequency(ChannelOf(buf, 2, 0, kRate), 400, 480), 440, 2.0);
  EXPECT_EQ(ExtractFolders().size(), 1u);
  b.Close();
  EXPECT_EQ(StripesListing(), userFiles_);
}

TEST_F(KaraokeArchives, FailedOpensLeaveNothingBehind) {
  // A sampler slot has no picture decoder: the extracted ".cdg" opens for no codec.
  {
    CMasterCodec slot(kCodecOwnerSampler);
    TDSPAudioFormat wanted = Wanted();
    const std::string out = StdoutOf(
        [&] { EXPECT_EQ(slot.Open(W(zip_.file("song.zip")), &wanted, 0, kMaxFrames), 0); });
    EXPECT_NE(out.find("no suitable codec found"), std::string::npos);
    EXPECT_EQ(StripesListing(), userFiles_);
    slot.Close();
  }
  // An archive that cannot be read, and one without a picture file.
  const std::string broken = zip_.write("broken.zip", std::string(300, 'x'));
  ASSERT_TRUE(kova::test::WriteZip(zip_.file("nocdg.zip"), {{"a.mp3", "abc"}}));
  for (const std::string& z : {broken, zip_.file("nocdg.zip")}) {
    CMasterCodec deck(0);
    TDSPAudioFormat wanted = Wanted();
    EXPECT_EQ(deck.Open(W(z), &wanted, 0, kMaxFrames), 0) << z;
    EXPECT_EQ(StripesListing(), userFiles_) << z;
  }
  // Without a Stripes folder there is nowhere to unpack to.
  theStripesDir = wxString();
  CMasterCodec deck(0);
  TDSPAudioFormat wanted = Wanted();
  EXPECT_EQ(deck.Open(W(zip_.file("song.zip")), &wanted, 0, kMaxFrames), 0);
}

TEST_F(KaraokeArchives, DestructorRemovesTheFilesToo) {
  {
    CMasterCodec deck(0);
    TDSPAudioFormat wanted = Wanted();
    ASSERT_EQ(deck.Open(W(zip_.file("song.zip")), &wanted, 0, kMaxFrames), 1);
    EXPECT_EQ(ExtractFolders().size(), 1u);
  }
  EXPECT_EQ(StripesListing(), userFiles_);
}

// A file whose name holds a byte that is not UTF-8 (a Latin-1 name from an old disk), as the
// folder scan lists it: every reader opens it by its own bytes.
TEST(CMasterCodec, NamesThatAreNotUtf8OpenByTheirBytes) {
  TempDir dir;
  const std::string mp3 = kova::test::ReadFileBytes(
      MakeToneFile("latin1.mp3", 44100, 2, 1.0, "-c:a libmp3lame"));
  const std::string wav =
      kova::test::ReadFileBytes(MakeToneFile("latin1.wav", 44100, 2, 1.0, "-c:a pcm_s16le"));
  const std::string flac =
      kova::test::ReadFileBytes(MakeToneFile("latin1.flac", 44100, 2, 1.0, "-c:a flac"));
  ASSERT_FALSE(mp3.empty());
  dir.write("Caf\xE9.mp3", mp3);                      // the FFmpeg decoder
  dir.write("\xC4rger.wav", wav);                     // the own WAV reader
  dir.write("M\xFCsik/Gr\xFC\xDF.flac", flac);       // in a Latin-1 folder too
  dir.write("Ni\xF1o.mp3", mp3);                      // a karaoke pair: the picture decoder
  dir.write("Ni\xF1o.cdg", std::string(24 * 300, '\x09'));
  for (const char* name : {"Caf\xE9.mp3", "\xC4rger.wav", "M\xFCsik/Gr\xFC\xDF.flac",
                           "Ni\xF1o.mp3"}) {
    const wxString listed = PathFromFileSystemBytes(dir.file(name));
    CMasterCodec codec(0);
    TDSPAudioFormat wanted = Wanted();
    ASSERT_EQ(codec.Open(listed, &wanted, 0, kMaxFrames), 1) << name;
    EXPECT_NEAR(wanted.totalFrames, 44100, 1152) << name;
    std::vector<float> buf(kBlock * 2);
    ASSERT_EQ(codec.GetSamples(buf.data(), kBlock, 8820), kBlock) << name;
    EXPECT_NEAR(DominantFrequency(ChannelOf(buf, 2, 0, kRate), 400, 480), 440, 2.0) << name;
    codec.Close();
  }
  // The same name turned into UTF-8 text names no file.
  CMasterCodec codec(0);
  TDSPAudioFormat wanted = Wanted();
  EXPECT_EQ(codec.Open(W(dir.file("Caf\xC3\xA9.mp3")), &wanted, 0, kMaxFrames), 0);
}

// Archives whose own name, or whose entries' names, are not UTF-8.
TEST_F(KaraokeArchives, NamesThatAreNotUtf8Play) {
  const std::string mp3 = MakeToneFile("zip.mp3", 44100, 2, 1.0, "-c:a libmp3lame");
  const std::string latin1 =
      zip_.write("Ni\xF1o.zip", kova::test::ReadFileBytes(zip_.file("song.zip")));
  ASSERT_TRUE(kova::test::WriteZip(zip_.file("entries.zip"),
                                  {{"Ni\xF1o.mp3", kova::test::ReadFileBytes(mp3)},
                                   {"Ni\xF1o.cdg", std::string(24 * 300, '\x09')}}));
  for (const std::string& archive : {latin1, zip_.file("entries.zip")}) {
    CMasterCodec deck(0);
    TDSPAudioFormat wanted = Wanted();
    ASSERT_EQ(deck.Open(PathFromFileSystemBytes(archive), &wanted, 0, kMaxFrames), 1) << archive;
    EXPECT_NEAR(wanted.totalFrames, 44100, 1152);
    std::vector<float> buf(kBlock * 2);
    ASSERT_EQ(deck.GetSamples(buf.data(), kBlock, 8820), kBlock);
    EXPECT_NEAR(DominantFrequency(ChannelOf(buf, 2, 0, kRate), 400, 480), 440, 2.0);
    deck.Close();
    EXPECT_EQ(StripesListing(), userFiles_);
  }
}

TEST(MainFunctions, StripesFolderComesFromStartUp) {
  const wxString saved = theStripesDir;
  theStripesDir = "/data/KOVA-SOR/Stripes/";
  EXPECT_EQ(GetStripesDir(), "/data/KOVA-SOR/Stripes/");
  theStripesDir = wxString();
  EXPECT_TRUE(GetStripesDir().empty());
  theStripesDir = saved;
}

}  // namespace
