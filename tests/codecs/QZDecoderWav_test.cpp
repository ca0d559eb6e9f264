// The WAV reader and writer: files round-trip sample-exact (checked by sox as
// well as by the reader), files made by sox and ffmpeg read as sox reads them,
// and broken headers are refused without touching memory they describe.
#include "codecs/QZDecoderWav.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "fixtures/PcmFiles.h"
#include "fixtures/Signals.h"
#include "fixtures/TempDir.h"

using kova::test::ReadFileBytes;
using kova::test::RunTool;
using kova::test::TempDir;
using kova::test::MakeWithTool;
using kova::test::ReadAll;
using kova::test::SoxFrames;

namespace {

std::string LE16(uint32_t v) {
  return {static_cast<char>(v & 0xff), static_cast<char>(v >> 8)};
}
std::string LE32(uint32_t v) {
  return LE16(v & 0xffff) + LE16(v >> 16);
}
uint32_t ReadLE32(const std::string& s, size_t at) {
  return static_cast<uint8_t>(s[at]) | (static_cast<uint8_t>(s[at + 1]) << 8) |
         (static_cast<uint8_t>(s[at + 2]) << 16) |
         (static_cast<uint32_t>(static_cast<uint8_t>(s[at + 3])) << 24);
}

std::string FmtChunk(int tag, int channels, uint32_t rate, int bits) {
  const int align = (bits + 7) / 8 * channels;
  return "fmt " + LE32(16) + LE16(tag) + LE16(channels) + LE32(rate) + LE32(rate * align) +
         LE16(align) + LE16(bits);
}

// A RIFF file around the given chunks (the RIFF size is not checked by readers).
std::string Riff(const std::string& chunks) {
  return "RIFF" + LE32(static_cast<uint32_t>(4 + chunks.size())) + "WAVE" + chunks;
}

// Deterministic bytes standing for samples: every byte value occurs.
std::string PatternBytes(size_t n) {
  return kova::test::PatternBytes(n, 7);
}

// 32-bit float samples in -1..1 as little-endian bytes.
std::string FloatBytes(size_t samples) {
  std::string s;
  uint32_t seed = 3;
  for (size_t i = 0; i < samples; ++i) {
    seed = seed * 1664525u + 1013904223u;
    const float x = static_cast<float>((seed >> 8) / 8388608.0 - 1.0);
    uint32_t u;
    std::memcpy(&u, &x, 4);
    s += LE32(u);
  }
  return s;
}

// What sox decodes from `path`, as raw little-endian samples of the given kind.
std::string SoxRaw(const TempDir& dir, const std::string& path, const std::string& kind) {
  const std::string out = dir.file("sox-out.raw");
  unlink(out.c_str());
  EXPECT_EQ(RunTool("sox '" + path + "' -t raw -L " + kind + " '" + out + "'"), 0) << path;
  return ReadFileBytes(out);
}

std::string SoxKind(int bits, bool isFloat) {
  if (isFloat) return "-e floating-point -b 32";
  if (bits == 8) return "-e unsigned -b 8";
  return "-e signed -b " + std::to_string(bits);
}

struct WriteCase {
  int channels;
  int bits;
  int rate;
  int frames;
};

class WavWriterRoundTrip : public ::testing::TestWithParam<WriteCase> {};

// Written by the writer in blocks, the file has the header of the table, and
// both our reader and sox give back exactly the bytes written.
TEST_P(WavWriterRoundTrip, ReadsBackSampleExact) {
  const WriteCase c = GetParam();
  TempDir dir;
  const std::string path = dir.file("rec.wav");
  const int bpf = (c.bits / 8) * c.channels;
  const bool isFloat = c.bits == 32;
  const std::string samples = isFloat ? FloatBytes(static_cast<size_t>(c.frames) * c.channels)
                                      : PatternBytes(static_cast<size_t>(c.frames) * bpf);

  CDecoderWAV writer(100);
  TDSPAudioFormat fmt = {c.rate, c.channels, c.bits, c.bits, 0, 0};
  ASSERT_EQ(writer.Open(wxString::FromUTF8(path), &fmt, 1), 1);
  for (int done = 0; done < c.frames;) {
    const int n = std::min(4410, c.frames - done);
    ASSERT_EQ(writer.PutSamples(const_cast<char*>(samples.data()) + done * bpf, n), n);
    done += n;
  }
  EXPECT_FLOAT_EQ(writer.GetSeconds(), static_cast<float>(c.frames) / c.rate);
  writer.Close();
  EXPECT_EQ(writer.GetSeconds(), 0.0f);

  const std::string file = ReadFileBytes(path);
  const uint32_t dataBytes = static_cast<uint32_t>(c.frames) * bpf;
  ASSERT_EQ(file.size(), 44u + dataBytes);
  EXPECT_EQ(file.substr(0, 4), "RIFF");
  EXPECT_EQ(ReadLE32(file, 4), dataBytes + 36);
  EXPECT_EQ(file.substr(8, 8), "WAVEfmt ");
  EXPECT_EQ(file.substr(16, 20), FmtChunk(isFloat ? 3 : 1, c.channels, c.rate, c.bits).substr(4));
  EXPECT_EQ(file.substr(36, 4), "data");
  EXPECT_EQ(ReadLE32(file, 40), dataBytes);

  CDecoderWAV reader(0);
  TDSPAudioFormat got = {};
  ASSERT_EQ(reader.Open(wxString::FromUTF8(path), &got, 0), 1);
  EXPECT_EQ(got.sampleRate, c.rate);
  EXPECT_EQ(got.channels, c.channels);
  EXPECT_EQ(got.bits, c.bits);
  EXPECT_EQ(got.bitsPerSample, c.bits);
  EXPECT_EQ(got.reserved, 0);
  EXPECT_EQ(got.totalFrames, c.frames);
  EXPECT_FLOAT_EQ(reader.GetSeconds(), static_cast<float>(c.frames) / c.rate);
  EXPECT_EQ(ReadAll(reader, bpf) == samples, true);
  reader.Close();

  EXPECT_EQ(SoxFrames(dir, path), c.frames);
  EXPECT_EQ(SoxRaw(dir, path, SoxKind(c.bits, isFloat)) == samples, true);
}

INSTANTIATE_TEST_SUITE_P(
    Formats, WavWriterRoundTrip,
    ::testing::Values(WriteCase{2, 16, 44100, 44100}, WriteCase{1, 16, 22050, 12345},
                      WriteCase{2, 8, 44100, 5000}, WriteCase{1, 8, 11025, 4001},
                      WriteCase{2, 24, 48000, 9000}, WriteCase{2, 32, 44100, 7000}));

// The recorder's case: one second of 44100 stereo 16-bit frames.
TEST(WavWriter, OneSecondRecordingHeaderSizes) {
  TempDir dir;
  const std::string path = dir.file("one.wav");
  std::vector<short> second(2 * 44100, 1234);
  CDecoderWAV writer(100);
  TDSPAudioFormat fmt = {44100, 2, 16, 16, 0, 0};
  ASSERT_EQ(writer.Open(wxString::FromUTF8(path), &fmt, 1), 1);
  ASSERT_EQ(writer.PutSamples(reinterpret_cast<char*>(second.data()), 44100), 44100);
  writer.Close();
  const std::string file = ReadFileBytes(path);
  EXPECT_EQ(ReadLE32(file, 40), 4u * 44100);
  EXPECT_EQ(ReadLE32(file, 4), 4u * 44100 + 36);
}

// sox and ffmpeg write plain 16-byte "fmt " chunks for 8 and 16 bits (ffmpeg
// with a LIST chunk before the data); those read exactly as sox reads them.
TEST(WavReader, ReadsFilesMadeBySoxAndFfmpeg) {
  TempDir dir;
  struct Made {
    std::string name;
    std::string command;
    int bits;
    int channels;
  };
  const std::vector<Made> files = {
      {"sox8m.wav", "sox -n -r 44100 -c 1 -e unsigned -b 8 OUT synth 0.3 sine 440", 8, 1},
      {"sox8s.wav", "sox -n -r 22050 -c 2 -e unsigned -b 8 OUT synth 0.3 sine 440", 8, 2},
      {"sox16m.wav", "sox -n -r 48000 -c 1 -e signed -b 16 OUT synth 0.3 sine 440", 16, 1},
      {"sox16s.wav", "sox -n -r 44100 -c 2 -e signed -b 16 OUT synth 0.3 sine 440 sine 660", 16, 2},
      {"ff8s.wav", "ffmpeg -v error -y -f lavfi -i sine=440:d=0.3 -ac 2 -c:a pcm_u8 OUT", 8, 2},
      {"ff16m.wav", "ffmpeg -v error -y -f lavfi -i sine=440:d=0.3 -ac 1 -c:a pcm_s16le OUT", 16,
       1},
      {"ff16s.wav", "ffmpeg -v error -y -f lavfi -i sine=440:d=0.3 -ac 2 -c:a pcm_s16le OUT", 16,
       2},
  };
  for (const Made& m : files) {
    SCOPED_TRACE(m.name);
    const std::string path = MakeWithTool(dir, m.name, m.command);
    ASSERT_FALSE(path.empty());
    CDecoderWAV reader(0);
    TDSPAudioFormat got = {};
    ASSERT_EQ(reader.Open(wxString::FromUTF8(path), &got, 0), 1);
    EXPECT_EQ(got.channels, m.channels);
    EXPECT_EQ(got.bitsPerSample, m.bits);
    EXPECT_EQ(got.totalFrames, SoxFrames(dir, path));
    const std::string ours = ReadAll(reader, m.bits / 8 * m.channels);
    EXPECT_GT(ours.size(), 0u);
    EXPECT_EQ(ours == SoxRaw(dir, path, SoxKind(m.bits, false)), true);
  }
}

// 24-bit, 32-bit and float files from sox and ffmpeg carry an extensible (40
// byte) or 18-byte "fmt " chunk: this reader refuses them and leaves them to
// the FFmpeg codec the front end tries first.
TEST(WavReader, RefusesExtendedFormatChunksOfTheTools) {
  TempDir dir;
  const std::vector<std::string> commands = {
      "sox -n -r 44100 -c 2 -e signed -b 24 OUT synth 0.1 sine 440",
      "sox -n -r 44100 -c 2 -e signed -b 32 OUT synth 0.1 sine 440",
      "sox -n -r 44100 -c 2 -e floating-point -b 32 OUT synth 0.1 sine 440",
      "ffmpeg -v error -y -f lavfi -i sine=440:d=0.1 -ac 2 -c:a pcm_s24le OUT",
      "ffmpeg -v error -y -f lavfi -i sine=440:d=0.1 -ac 1 -c:a pcm_s32le OUT",
      "ffmpeg -v error -y -f lavfi -i sine=440:d=0.1 -ac 2 -c:a pcm_f32le OUT",
  };
  int i = 0;
  for (const std::string& cmd : commands) {
    SCOPED_TRACE(cmd);
    const std::string path = MakeWithTool(dir, "t" + std::to_string(i++) + ".wav", cmd);
    ASSERT_FALSE(path.empty());
    const std::string file = ReadFileBytes(path);
    ASSERT_NE(ReadLE32(file, 16), 16u);  // the premise: not a plain format chunk
    CDecoderWAV reader(0);
    TDSPAudioFormat got = {};
    EXPECT_EQ(reader.Open(wxString::FromUTF8(path), &got, 0), 0);
  }
}

// Plain-header 24-bit, 32-bit integer and float files read as sox reads them;
// 32-bit integers come out as the floats the format record promises.
TEST(WavReader, ReadsPlain24And32BitFilesAsSoxDoes) {
  TempDir dir;
  using kova::test::WavFormat;
  const kova::test::Signal tone = kova::test::MakeSine(997, 0.2, 0.8, 44100, 2);
  struct Case {
    WavFormat format;
    int bits;
  };
  for (Case c :
       {Case{WavFormat::Pcm24, 24}, Case{WavFormat::Pcm32, 32}, Case{WavFormat::Float32, 32}}) {
    const std::string path =
        dir.file("plain" + std::to_string(static_cast<int>(c.format)) + ".wav");
    ASSERT_TRUE(kova::test::WriteWav(path, tone, c.format));
    CDecoderWAV reader(0);
    TDSPAudioFormat got = {};
    ASSERT_EQ(reader.Open(wxString::FromUTF8(path), &got, 0), 1);
    EXPECT_EQ(got.bitsPerSample, c.bits);
    EXPECT_EQ(got.totalFrames, tone.frames());
    const std::string ours = ReadAll(reader, c.bits / 8 * 2);
    if (c.format == WavFormat::Pcm24) {
      EXPECT_EQ(ours == SoxRaw(dir, path, "-e signed -b 24"), true);
    } else {
      const std::string sox = SoxRaw(dir, path, "-e floating-point -b 32");
      ASSERT_EQ(ours.size(), sox.size());
      std::vector<float> a(ours.size() / 4), b(sox.size() / 4);
      std::memcpy(a.data(), ours.data(), ours.size());
      std::memcpy(b.data(), sox.data(), sox.size());
      for (size_t i = 0; i < a.size(); ++i) ASSERT_NEAR(a[i], b[i], 1e-7) << "sample " << i;
      // The tone itself, not just agreement: peak near 0.8.
      float peak = 0;
      for (float x : a) peak = std::max(peak, std::abs(x));
      EXPECT_NEAR(peak, 0.8, 0.001);
    }
  }
}

// A LIST chunk of odd size before the data is skipped with its pad byte, a
// chunk after the data is never read as sound, and reads start where asked.
TEST(WavReader, ChunkWalkPaddingStartFramesAndDataEnd) {
  TempDir dir;
  const std::string samples = PatternBytes(100 * 4);  // 100 stereo 16-bit frames
  const std::string bytes =
      Riff(FmtChunk(1, 2, 44100, 16) + "LIST" + LE32(5) + "abcde" + '\0' + "data" +
           LE32(static_cast<uint32_t>(samples.size())) + samples + "id3 " + LE32(8) + "TAGTAGTA");
  const std::string path = dir.write("odd.wav", bytes);
  CDecoderWAV reader(0);
  TDSPAudioFormat got = {};
  ASSERT_EQ(reader.Open(wxString::FromUTF8(path), &got, 0), 1);
  EXPECT_EQ(got.totalFrames, 100);

  std::vector<char> buf(300 * 4, 'x');
  // Start frame 10: the bytes at data offset + 40.
  ASSERT_EQ(reader.GetSamples(buf.data(), 5, 10), 5);
  EXPECT_EQ(std::string(buf.data(), 20), samples.substr(40, 20));
  // -1 continues at frame 15.
  ASSERT_EQ(reader.GetSamples(buf.data(), 5, -1), 5);
  EXPECT_EQ(std::string(buf.data(), 20), samples.substr(60, 20));
  // A read across the end gives only the frames of the data chunk.
  ASSERT_EQ(reader.GetSamples(buf.data(), 300, 90), 10);
  EXPECT_EQ(std::string(buf.data(), 40), samples.substr(360, 40));
  EXPECT_EQ(buf[40], 'x');
  EXPECT_EQ(reader.GetSamples(buf.data(), 5, -1), 0);
  EXPECT_EQ(reader.GetSamples(buf.data(), 5, 100), 0);
  EXPECT_EQ(reader.GetSamples(buf.data(), 5, 5000), 0);
  EXPECT_EQ(reader.GetSamples(buf.data(), 5, -2), 0);
  EXPECT_EQ(reader.GetSamples(buf.data(), -5, 0), 0);
  // And back to the start after all that.
  ASSERT_EQ(reader.GetSamples(buf.data(), 100, 0), 100);
  EXPECT_EQ(std::string(buf.data(), 400), samples);
}

struct BrokenCase {
  const char* what;
  std::string bytes;
};

std::vector<BrokenCase> BrokenWavs() {
  const std::string data = "data" + LE32(400) + PatternBytes(400);
  const std::string fmt = FmtChunk(1, 2, 44100, 16);
  std::string fmt18 = "fmt " + LE32(18) + fmt.substr(8) + LE16(0);
  std::string fmt40 = "fmt " + LE32(40) + FmtChunk(0xFFFE, 2, 44100, 24).substr(8) + LE16(22) +
                      LE16(24) + LE32(3) + LE16(1) + std::string(14, '\0');
  return {
      {"empty file", ""},
      {"cut inside the header", Riff(fmt).substr(0, 20)},
      {"header only, no chunk after it", Riff(fmt)},
      {"RIFX byte order", "RIFX" + Riff(fmt + data).substr(4)},
      {"not WAVE", "RIFF" + LE32(100) + "AVI " + fmt + data},
      {"format chunk of 18 bytes", Riff(fmt18 + data)},
      {"extensible format chunk", Riff(fmt40 + data)},
      {"ADPCM format tag", Riff(FmtChunk(2, 2, 44100, 16) + data)},
      {"float with 16 bits", Riff(FmtChunk(3, 2, 44100, 16) + data)},
      {"float with 64 bits", Riff(FmtChunk(3, 2, 44100, 64) + data)},
      {"0 channels", Riff(FmtChunk(1, 0, 44100, 16) + data)},
      {"1000 channels", Riff(FmtChunk(1, 1000, 44100, 16) + data)},
      {"0 bits", Riff(FmtChunk(1, 2, 44100, 0) + data)},
      {"12 bits", Riff(FmtChunk(1, 2, 44100, 12) + data)},
      {"64-bit integers", Riff(FmtChunk(1, 2, 44100, 64) + data)},
      {"rate 0", Riff(FmtChunk(1, 2, 0, 16) + data)},
      {"rate 4 GHz", Riff(FmtChunk(1, 2, 0xFFFFFFF0u, 16) + data)},
      {"no data chunk", Riff(fmt + "LIST" + LE32(4) + "INFO")},
      {"data larger than the file", Riff(fmt + "data" + LE32(0xFFFFFFFFu) + PatternBytes(400))},
      {"data one byte past the end", Riff(fmt + "data" + LE32(401) + PatternBytes(400))},
      {"chunk size running past the end", Riff(fmt + "LIST" + LE32(0xFFFFFFF0u) + data)},
      {"data header cut short", Riff(fmt + "da")},
  };
}

// Every broken header fails cleanly: no open, the caller's record untouched,
// and the codec free to open the next (good) file.
TEST(WavReader, BrokenHeadersAreRefused) {
  TempDir dir;
  const std::string good = dir.write(
      "good.wav", Riff(FmtChunk(1, 2, 44100, 16) + "data" + LE32(400) + PatternBytes(400)));
  CDecoderWAV reader(0);
  std::vector<char> buf(4096);
  for (const BrokenCase& c : BrokenWavs()) {
    SCOPED_TRACE(c.what);
    const std::string path = dir.write("broken.wav", c.bytes);
    TDSPAudioFormat got = {-7, -7, -7, -7, -7, -7};
    EXPECT_EQ(reader.Open(wxString::FromUTF8(path), &got, 0), 0);
    EXPECT_EQ(got.sampleRate, -7);
    EXPECT_EQ(got.totalFrames, -7);
    EXPECT_EQ(reader.GetSamples(buf.data(), 256, 0), 0);
    EXPECT_EQ(reader.GetSeconds(), 0.0f);
    ASSERT_EQ(reader.Open(wxString::FromUTF8(good), &got, 0), 1);
    EXPECT_EQ(got.totalFrames, 100);
    EXPECT_EQ(reader.GetSamples(buf.data(), 256, 0), 100);
    reader.Close();
  }
}

TEST(WavCodec, NamesModesAndRefusedWriterFormats) {
  TempDir dir;
  const std::string samples = PatternBytes(40);
  const std::string bytes = Riff(FmtChunk(1, 2, 44100, 16) + "data" + LE32(40) + samples);
  const std::string upper = dir.write("MIX.WAV", bytes);
  const std::string noDot = dir.write("mixwav", bytes);
  const std::string other = dir.write("mix.mp3", bytes);

  CDecoderWAV codec(0);
  EXPECT_STREQ(codec.GetCodecName(), "wav");
  EXPECT_EQ(codec.GetNeedEndianConversion(), 0);
  TDSPAudioFormat got = {};
  EXPECT_EQ(codec.Open(wxString::FromUTF8(other), &got, 0), 0);
  EXPECT_EQ(codec.Open(wxString::FromUTF8(upper), nullptr, 0), 0);
  ASSERT_EQ(codec.Open(wxString::FromUTF8(upper), &got, 0), 1);
  EXPECT_EQ(codec.Open(wxString::FromUTF8(upper), &got, 0), 0);  // already open
  char buf[64];
  EXPECT_EQ(codec.PutSamples(buf, 1), 0);  // a reader does not write
  codec.Close();
  ASSERT_EQ(codec.Open(wxString::FromUTF8(noDot), &got, 0), 1);
  codec.Close();

  // A writer does not read, and refuses formats it could not describe.
  const std::string out = dir.file("out.wav");
  TDSPAudioFormat fmt = {44100, 2, 16, 16, 0, 0};
  ASSERT_EQ(codec.Open(wxString::FromUTF8(out), &fmt, 1), 1);
  EXPECT_EQ(codec.GetSamples(buf, 4, 0), 0);
  EXPECT_EQ(codec.PutSamples(nullptr, 4), 0);
  EXPECT_EQ(codec.PutSamples(buf, 0), 0);
  codec.Close();
  EXPECT_EQ(codec.PutSamples(buf, 4), 0);  // closed

  const TDSPAudioFormat bad[] = {{44100, 0, 16, 16, 0, 0},
                                 {44100, 2, 12, 12, 0, 0},
                                 {44100, 2, 0, 0, 0, 0},
                                 {0, 2, 16, 16, 0, 0},
                                 {-44100, 2, 16, 16, 0, 0}};
  for (TDSPAudioFormat f : bad) {
    const std::string refused = dir.file("refused.wav");
    EXPECT_EQ(codec.Open(wxString::FromUTF8(refused), &f, 1), 0);
    EXPECT_NE(access(refused.c_str(), F_OK), 0) << "no file is made for a refused format";
  }
}

// A write that fails (a full disk) is reported by PutSamples' count.
TEST(WavWriter, WriteErrorIsReportedByTheCount) {
  if (access("/dev/full", W_OK) != 0) GTEST_SKIP() << "no /dev/full";
  TempDir dir;
  const std::string path = dir.file("full.wav");
  ASSERT_EQ(symlink("/dev/full", path.c_str()), 0);
  CDecoderWAV writer(100);
  TDSPAudioFormat fmt = {44100, 2, 16, 16, 0, 0};
  ASSERT_EQ(writer.Open(wxString::FromUTF8(path), &fmt, 1), 1);
  std::vector<short> block(2 * 44100);
  EXPECT_LT(writer.PutSamples(reinterpret_cast<char*>(block.data()), 44100), 44100);
  writer.Close();
  EXPECT_EQ(writer.GetSeconds(), 0.0f);
}

}  // namespace
