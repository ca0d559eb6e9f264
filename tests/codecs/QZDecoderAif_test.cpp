// The AIFF reader and writer: files round-trip sample-exact (checked by sox as
// well as by the reader), files made by sox and ffmpeg read as sox reads them,
// the rate and sample-size rules hold, and broken headers are refused cleanly.
#include "codecs/QZDecoderAif.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "common/QZCommonDsp.h"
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

// Keeps only the low 16 bits of v, high byte first, so 1000 becomes 03 E8 and anything above 65535
// loses its upper part.
std::string BE16(uint32_t v) {
  return {static_cast<char>((v >> 8) & 0xff), static_cast<char>(v & 0xff)};
}
std::string BE32(uint32_t v) {
  return BE16(v >> 16) + BE16(v & 0xffff);
}
// Each byte goes through uint8_t first, because a plain char of 0x80 or more may be negative and
// its sign bits would spoil the bytes above it. The top byte is widened to uint32_t so that
// shifting it by 24 cannot overflow a signed int. There is no bounds check: at + 3 must lie inside
// s.
uint32_t ReadBE32(const std::string& s, size_t at) {
  return (static_cast<uint32_t>(static_cast<uint8_t>(s[at])) << 24) |
         (static_cast<uint8_t>(s[at + 1]) << 16) | (static_cast<uint8_t>(s[at + 2]) << 8) |
         static_cast<uint8_t>(s[at + 3]);
}

// The length is passed explicitly because the ten bytes of the 80-bit extended float usually
// contain zeros, which would end a C string early.
std::string Rate80(double rate) {
  unsigned char b[10];
  double_to_ieee_80(rate, b);
  return std::string(reinterpret_cast<char*>(b), 10);
}

// The size 18 counts 2 bytes of channels, 4 of frames, 2 of bits and 10 of rate, so rate80 must be
// exactly ten bytes long. With ID and size field the chunk takes 26 bytes. Taking the rate as raw
// bytes lets a test store values such as NaN.
std::string Comm(int channels, uint32_t frames, int bits, const std::string& rate80) {
  return "COMM" + BE32(18) + BE16(channels) + BE32(frames) + BE16(bits) + rate80;
}
std::string Comm(int channels, uint32_t frames, int bits, double rate) {
  return Comm(channels, frames, bits, Rate80(rate));
}
// The 8 in the size stands for the offset and block size fields. The offset is only recorded, not
// acted on: a caller that passes 4 must put the four bytes to be skipped at the front of samples
// itself.
std::string Ssnd(const std::string& samples, uint32_t offset = 0) {
  return "SSND" + BE32(static_cast<uint32_t>(8 + samples.size())) + BE32(offset) + BE32(0) +
         samples;
}
// The size covers the four type bytes and the chunks, but not "FORM" and the size field itself, so
// it is the file length less 8.
std::string Form(const std::string& chunks, const char* type = "AIFF") {
  return "FORM" + BE32(static_cast<uint32_t>(4 + chunks.size())) + type + chunks;
}

std::string PatternBytes(size_t n) {
  return kova::test::PatternBytes(n, 11);
}

// What sox decodes from `path` as big-endian signed integers of `bits`.
std::string SoxRawBE(const TempDir& dir, const std::string& path, int bits) {
  const std::string out = dir.file("sox-out.raw");
  // The output name is the same on every call, so the old file is removed first; otherwise a
  // failed sox run could pass off the previous result as this one.
  unlink(out.c_str());
  EXPECT_EQ(RunTool("sox '" + path + "' -t raw -B -e signed -b " + std::to_string(bits) + " '" +
                    out + "'"),
            0)
      << path;
  return ReadFileBytes(out);
}

// 32-bit big-endian floats (as the reader delivers 32-bit samples) to values.
std::vector<float> FloatsFromBE(const std::string& s) {
  // Bytes left over after the last whole group of four are ignored.
  std::vector<float> v(s.size() / 4);
  for (size_t i = 0; i < v.size(); ++i) {
    const uint32_t u = ReadBE32(s, i * 4);
    // Copies the bit pattern; a cast from u would convert the integer's value instead.
    std::memcpy(&v[i], &u, 4);
  }
  return v;
}

// One recording to write and read back; frames counts samples per channel, not samples in total.
struct WriteCase {
  int channels;
  int bits;
  int rate;
  int frames;
};

class AifWriterRoundTrip : public ::testing::TestWithParam<WriteCase> {};

// The writer's file has the header of the table; the reader gives back the
// big-endian bytes written (32-bit integers as floats), and sox agrees.
TEST_P(AifWriterRoundTrip, ReadsBackSampleExact) {
  const WriteCase c = GetParam();
  TempDir dir;
  const std::string path = dir.file("rec.aif");
  const int bpf = c.bits / 8 * c.channels;
  const std::string samples = PatternBytes(static_cast<size_t>(c.frames) * bpf);

  CDecoderAIF writer(100);
  // The frame total is left at 0, so the counts checked in the header below have to come from the
  // frames actually put.
  TDSPAudioFormat fmt = {c.rate, c.channels, c.bits, c.bits, 0, 0};
  ASSERT_EQ(writer.Open(wxString::FromUTF8(path), &fmt, 1), 1);
  // Writes in blocks the way a recording arrives, with a short last one where the length asks for
  // it: 12345 frames go out as 4410, 4410 and 3525.
  for (int done = 0; done < c.frames;) {
    const int n = std::min(4410, c.frames - done);
    ASSERT_EQ(writer.PutSamples(const_cast<char*>(samples.data()) + done * bpf, n), n);
    done += n;
  }
  // Has to be asked before Close, after which the codec reports 0 seconds.
  EXPECT_FLOAT_EQ(writer.GetSeconds(), static_cast<float>(c.frames) / c.rate);
  writer.Close();

  const std::string file = ReadFileBytes(path);
  const uint32_t dataBytes = static_cast<uint32_t>(c.frames) * bpf;
  // 54 is 12 bytes of FORM header, 26 of COMM and 16 of SSND header. This is an ASSERT because the
  // reads below index into those bytes.
  ASSERT_EQ(file.size(), 54u + dataBytes);
  EXPECT_EQ(file.substr(0, 4), "FORM");
  // File length less the first 8 bytes: 44100 stereo 16-bit frames are 176400 data bytes, a file
  // of 176454 and a FORM size of 176446.
  EXPECT_EQ(ReadBE32(file, 4), dataBytes + 46);
  EXPECT_EQ(file.substr(8, 46), "AIFF" + Comm(c.channels, c.frames, c.bits, c.rate) + "SSND" +
                                    BE32(dataBytes + 8) + BE32(0) + BE32(0));

  CDecoderAIF reader(0);
  TDSPAudioFormat got = {};
  ASSERT_EQ(reader.Open(wxString::FromUTF8(path), &got, 0), 1);
  EXPECT_EQ(reader.GetNeedEndianConversion(), 1);
  EXPECT_EQ(got.sampleRate, c.rate);
  EXPECT_EQ(got.channels, c.channels);
  EXPECT_EQ(got.bits, c.bits);
  EXPECT_EQ(got.bitsPerSample, c.bits);
  EXPECT_EQ(got.totalFrames, c.frames);
  const std::string ours = ReadAll(reader, bpf);
  // The reader's seconds follow what has been read, so this holds only after ReadAll and before
  // Close.
  EXPECT_FLOAT_EQ(reader.GetSeconds(), static_cast<float>(c.frames) / c.rate);
  reader.Close();
  EXPECT_EQ(SoxFrames(dir, path), c.frames);
  const std::string sox = SoxRawBE(dir, path, c.bits);
  // Comparing to a bool keeps a mismatch from printing both binary strings in full.
  EXPECT_EQ(sox == samples, true);
  if (c.bits != 32) {
    EXPECT_EQ(ours == samples, true);
  } else {
    const std::vector<float> values = FloatsFromBE(ours);
    ASSERT_EQ(values.size(), samples.size() / 4);
    for (size_t i = 0; i < values.size(); ++i) {
      // The signed cast matters for the upper half of the range: 0xC0000000 has to become -0.5,
      // while 0x40000000 becomes 0.5.
      const int32_t v = static_cast<int32_t>(ReadBE32(samples, i * 4));
      ASSERT_FLOAT_EQ(values[i], static_cast<float>(v / 2147483648.0)) << "sample " << i;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Formats, AifWriterRoundTrip,
                         ::testing::Values(WriteCase{2, 16, 44100, 44100},
                                           WriteCase{1, 16, 22050, 12345},
                                           WriteCase{1, 24, 96000, 9001},
                                           WriteCase{2, 24, 48000, 5000},
                                           WriteCase{2, 32, 44100, 3000}));

TEST(AifReader, ReadsFilesMadeBySoxAndFfmpeg) {
  TempDir dir;
  // The command carries the placeholder OUT, which MakeWithTool replaces with the quoted path.
  struct Made {
    std::string name;
    std::string command;
    int bits;
    int channels;
  };
  // sox puts a COMT chunk before COMM; ffmpeg writes COMM then SSND.
  const std::vector<Made> files = {
      {"sox16m.aiff", "sox -n -r 44100 -c 1 -b 16 OUT synth 0.3 sine 440", 16, 1},
      {"sox16s.aif", "sox -n -r 48000 -c 2 -b 16 OUT synth 0.3 sine 440 sine 660", 16, 2},
      {"sox24m.aif", "sox -n -r 22050 -c 1 -b 24 OUT synth 0.3 sine 440", 24, 1},
      {"sox24s.aiff", "sox -n -r 44100 -c 2 -b 24 OUT synth 0.3 sine 440", 24, 2},
      {"ff16m.aiff", "ffmpeg -v error -y -f lavfi -i sine=440:d=0.3 -ac 1 -c:a pcm_s16be OUT", 16,
       1},
      {"ff16s.aif", "ffmpeg -v error -y -f lavfi -i sine=440:d=0.3 -ac 2 -c:a pcm_s16be OUT", 16,
       2},
      {"ff24m.aif", "ffmpeg -v error -y -f lavfi -i sine=440:d=0.3 -ac 1 -c:a pcm_s24be OUT", 24,
       1},
      {"ff24s.aiff", "ffmpeg -v error -y -f lavfi -i sine=440:d=0.3 -ac 2 -c:a pcm_s24be OUT", 24,
       2},
  };
  for (const Made& m : files) {
    SCOPED_TRACE(m.name);
    const std::string path = MakeWithTool(dir, m.name, m.command);
    ASSERT_FALSE(path.empty());
    CDecoderAIF reader(0);
    TDSPAudioFormat got = {};
    ASSERT_EQ(reader.Open(wxString::FromUTF8(path), &got, 0), 1);
    EXPECT_EQ(got.channels, m.channels);
    EXPECT_EQ(got.bitsPerSample, m.bits);
    EXPECT_EQ(got.totalFrames, SoxFrames(dir, path));
    const std::string ours = ReadAll(reader, m.bits / 8 * m.channels);
    // Without this, two empty results would compare equal below and the case would pass without
    // testing a sample.
    EXPECT_GT(ours.size(), 0u);
    EXPECT_EQ(ours == SoxRawBE(dir, path, m.bits), true);
  }
}

// Only 11025..96000 Hz and 16, 24 or 32-bit samples are taken.
TEST(AifReader, RateAndSampleSizeRules) {
  TempDir dir;
  struct Case {
    double rate;
    int bits;
    bool taken;
  };
  // The rate limits are tried on both sides, 11024 against 11025 and 96000 against 96001, with a
  // sample size that is itself accepted.
  const Case cases[] = {{8000, 16, false}, {11024, 16, false}, {11025, 16, true},
                        {96000, 24, true}, {96001, 16, false}, {192000, 24, false},
                        {44100, 8, false}, {44100, 12, false}, {44100, 20, false},
                        {44100, 32, true}, {44100, 0, false},  {22050.7, 16, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.rate) + " Hz " + std::to_string(c.bits) + " bits");
    // Rounds the sample size up to whole bytes, at least one, for 2 channels and 10 frames: 12
    // bits give 40 bytes, 0 bits give 20. The sound data thus fits the frame count, leaving the
    // rate or the sample size as the ground for refusal.
    const int bytes = std::max(1, (c.bits + 7) / 8) * 2 * 10;
    const std::string path =
        dir.write("r.aif", Form(Comm(2, 10, c.bits, c.rate) + Ssnd(PatternBytes(bytes))));
    CDecoderAIF reader(0);
    TDSPAudioFormat got = {};
    EXPECT_EQ(reader.Open(wxString::FromUTF8(path), &got, 0), c.taken ? 1 : 0);
    if (c.taken) {
      EXPECT_EQ(got.sampleRate, static_cast<int>(c.rate));  // truncated
      EXPECT_EQ(got.totalFrames, 10);
    }
  }
}

// The SSND offset field skips alignment bytes; reads start where asked and
// never run into the chunks after the sound data.
TEST(AifReader, SoundOffsetStartFramesAndDataEnd) {
  TempDir dir;
  const std::string samples = PatternBytes(50 * 4);  // 50 stereo 16-bit frames
  // ANNO has an odd size of 3, so a zero pad byte follows that the size does not count; a reader
  // that ignores it looks for COMM one byte early. SSND holds four bytes to skip and then the 200
  // sample bytes, and NAME follows as data that must not be delivered.
  const std::string bytes = Form("ANNO" + BE32(3) + "abc" + '\0' + Comm(2, 50, 16, 44100.0) +
                                 Ssnd("JUNK" + samples, 4) + "NAME" + BE32(4) + "name");
  const std::string path = dir.write("off.aiff", bytes);
  CDecoderAIF reader(0);
  TDSPAudioFormat got = {};
  ASSERT_EQ(reader.Open(wxString::FromUTF8(path), &got, 0), 1);
  EXPECT_EQ(got.totalFrames, 50);
  std::vector<char> buf(100 * 4, 'x');
  // A frame is 4 bytes, so frame 10 starts at byte 40; the read with -1 that follows goes on at
  // frame 14, byte 56.
  ASSERT_EQ(reader.GetSamples(buf.data(), 4, 10), 4);
  EXPECT_EQ(std::string(buf.data(), 16), samples.substr(40, 16));
  ASSERT_EQ(reader.GetSamples(buf.data(), 4, -1), 4);
  EXPECT_EQ(std::string(buf.data(), 16), samples.substr(56, 16));
  // Only frames 45 to 49 are left, so 5 come back instead of 100. The 'x' after them shows that
  // the rest of the buffer stays untouched, with neither silence nor the NAME chunk in it.
  ASSERT_EQ(reader.GetSamples(buf.data(), 100, 45), 5);
  EXPECT_EQ(std::string(buf.data(), 20), samples.substr(180, 20));
  EXPECT_EQ(buf[20], 'x');
  EXPECT_EQ(reader.GetSamples(buf.data(), 4, -1), 0);
  EXPECT_EQ(reader.GetSamples(buf.data(), 4, 999), 0);
  // An explicit start still works after reads that hit the end.
  ASSERT_EQ(reader.GetSamples(buf.data(), 100, 0), 50);
  EXPECT_EQ(std::string(buf.data(), 200), samples);
  // The reader counts what it read for GetSeconds.
  EXPECT_GT(reader.GetSeconds(), 0.0f);
}

// The bytes are a std::string because the files contain zeros; what only labels a failure.
struct BrokenCase {
  const char* what;
  std::string bytes;
};

// Variations on one valid COMM and SSND pair of 100 stereo 16-bit frames, 400 bytes. The size
// 0xFFFFFFF0 is chosen so near the 32-bit limit that a sum can wrap: chunk data starting at byte
// 46 would seem to end at byte 30.
std::vector<BrokenCase> BrokenAiffs() {
  const std::string comm = Comm(2, 100, 16, 44100.0);
  const std::string ssnd = Ssnd(PatternBytes(400));
  std::string nan80(10, '\0');
  // An exponent of all ones with a fraction bit set below the leading mantissa bit is a NaN in the
  // 80-bit format.
  nan80[0] = 0x7f;
  nan80[1] = static_cast<char>(0xff);
  nan80[2] = static_cast<char>(0xc0);
  // A finite number, but far outside the range of int, where a direct conversion is undefined in
  // C++.
  std::string huge80 = Rate80(1e300);
  std::string manyChunks;
  for (int i = 0; i < 101; ++i) manyChunks += "JUNK" + BE32(0);
  return {
      {"empty file", ""},
      {"cut inside the form header", Form(comm + ssnd).substr(0, 10)},
      {"compressed AIFC", Form(comm + ssnd, "AIFC")},
      {"not a FORM", "RIFF" + Form(comm + ssnd).substr(4)},
      {"COMM of 22 bytes", Form("COMM" + BE32(22) + comm.substr(8) + BE32(0) + ssnd)},
      {"COMM cut short by the end of the file", Form(comm.substr(0, 14))},
      {"no COMM before SSND", Form(ssnd + comm)},
      {"0 channels", Form(Comm(0, 100, 16, 44100.0) + ssnd)},
      {"1000 channels", Form(Comm(1000, 100, 16, 44100.0) + ssnd)},
      {"0-bit samples", Form(Comm(2, 100, 0, 44100.0) + ssnd)},
      {"12-bit samples", Form(Comm(2, 100, 12, 44100.0) + ssnd)},
      {"64-bit samples", Form(Comm(2, 100, 64, 44100.0) + ssnd)},
      {"rate 0", Form(Comm(2, 100, 16, std::string(10, '\0')) + ssnd)},
      {"rate not a number", Form(Comm(2, 100, 16, nan80) + ssnd)},
      {"rate 1e300", Form(Comm(2, 100, 16, huge80) + ssnd)},
      {"negative rate", Form(Comm(2, 100, 16, -44100.0) + ssnd)},
      {"no SSND", Form(comm)},
      {"SSND smaller than its fields", Form(comm + "SSND" + BE32(4) + BE32(0))},
      {"SSND larger than the file",
       Form(comm + "SSND" + BE32(0xFFFFFFF0u) + BE32(0) + BE32(0) + PatternBytes(400))},
      {"SSND offset past the chunk", Form(comm + Ssnd(PatternBytes(400), 1000))},
      {"chunk size running past the end", Form(comm + "JUNK" + BE32(0xFFFFFFF0u) + ssnd)},
      {"more than 100 chunks before SSND", Form(comm + manyChunks + ssnd)},
  };
}

TEST(AifReader, BrokenHeadersAreRefused) {
  TempDir dir;
  const std::string good =
      dir.write("good.aif", Form(Comm(2, 100, 16, 44100.0) + Ssnd(PatternBytes(400))));
  // One reader serves all the cases, so each refusal is also checked for leaving it fit to open
  // the good file next.
  CDecoderAIF reader(0);
  std::vector<char> buf(4096);
  for (const BrokenCase& c : BrokenAiffs()) {
    SCOPED_TRACE(c.what);
    const std::string path = dir.write("broken.aif", c.bytes);
    // The -7 marks show whether a refused Open wrote to the caller's format.
    TDSPAudioFormat got = {-7, -7, -7, -7, -7, -7};
    EXPECT_EQ(reader.Open(wxString::FromUTF8(path), &got, 0), 0);
    EXPECT_EQ(got.sampleRate, -7);
    EXPECT_EQ(got.totalFrames, -7);
    EXPECT_EQ(reader.GetSamples(buf.data(), 256, 0), 0);
    ASSERT_EQ(reader.Open(wxString::FromUTF8(good), &got, 0), 1);
    EXPECT_EQ(reader.GetSamples(buf.data(), 256, 0), 100);
    // Needed before the next round: Open also returns 0 on a codec that is already open, so the
    // next broken file would seem refused for the wrong reason.
    reader.Close();
  }
}

TEST(AifCodec, NamesModesAndRefusedWriterFormats) {
  TempDir dir;
  const std::string bytes = Form(Comm(1, 10, 16, 44100.0) + Ssnd(PatternBytes(20)));
  CDecoderAIF codec(0);
  EXPECT_STREQ(codec.GetCodecName(), "aiff");
  TDSPAudioFormat got = {};
  for (const char* name : {"a.aif", "b.AIFF", "c.Aiff"}) {
    SCOPED_TRACE(name);
    ASSERT_EQ(codec.Open(wxString::FromUTF8(dir.write(name, bytes)), &got, 0), 1);
    EXPECT_EQ(codec.Open(wxString::FromUTF8(dir.file(name)), &got, 0), 0);  // already open
    codec.Close();
  }
  // The content is the same valid file as above, which leaves the name as the only reason to
  // refuse; "f.aiff.bak" shows that the ending has to be last.
  for (const char* name : {"d.aifc", "e.wav", "f.aiff.bak"}) {
    SCOPED_TRACE(name);
    EXPECT_EQ(codec.Open(wxString::FromUTF8(dir.write(name, bytes)), &got, 0), 0);
  }

  char buf[64] = {};
  const std::string out = dir.file("out.aif");
  TDSPAudioFormat fmt = {44100, 2, 16, 16, 0, 0};
  ASSERT_EQ(codec.Open(wxString::FromUTF8(out), &fmt, 1), 1);
  // A codec opened for writing delivers no samples, and the failed read must not disturb the write
  // that follows.
  EXPECT_EQ(codec.GetSamples(buf, 4, 0), 0);
  EXPECT_EQ(codec.PutSamples(buf, 4), 4);
  codec.Close();
  EXPECT_EQ(codec.PutSamples(buf, 4), 0);
  EXPECT_EQ(codec.GetSeconds(), 0.0f);

  const TDSPAudioFormat bad[] = {
      {44100, 0, 16, 16, 0, 0}, {44100, 2, 12, 12, 0, 0}, {0, 2, 16, 16, 0, 0}};
  // Copies each format because Open takes a pointer it may write through.
  for (TDSPAudioFormat f : bad) {
    const std::string refused = dir.file("refused.aif");
    EXPECT_EQ(codec.Open(wxString::FromUTF8(refused), &f, 1), 0);
    // The format has to be rejected before the output is created, so that no stray file is left
    // behind.
    EXPECT_NE(access(refused.c_str(), F_OK), 0);
  }
}

TEST(AifWriter, WriteErrorIsReportedByTheCount) {
  // /dev/full is a Linux device on which every write fails as if the disk were full.
  if (access("/dev/full", W_OK) != 0) GTEST_SKIP() << "no /dev/full";
  TempDir dir;
  const std::string path = dir.file("full.aiff");
  // The link gives the device a name ending in .aiff, since the codec goes by the name.
  ASSERT_EQ(symlink("/dev/full", path.c_str()), 0);
  CDecoderAIF writer(100);
  TDSPAudioFormat fmt = {44100, 2, 16, 16, 0, 0};
  ASSERT_EQ(writer.Open(wxString::FromUTF8(path), &fmt, 1), 1);
  // One second of stereo, 176400 bytes: a small block could wait in a buffer and show the error
  // only at Close, too late for the returned count.
  std::vector<short> block(2 * 44100);
  EXPECT_LT(writer.PutSamples(reinterpret_cast<char*>(block.data()), 44100), 44100);
  writer.Close();
}

}  // namespace
