// The FFmpeg reader codec against ffmpeg's own decode of the same files.
#include "codecs/QZDecoderFFMpeg.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "fixtures/CodecFiles.h"

namespace {

using kova::test::FfmpegDecodeS16;
using kova::test::MakeToneFile;

struct FormatCase {
  const char* name;
  int rate;
  int channels;
  const char* options;
  // Frames of one codec frame: the length may differ by that much.
  int frameSize;
  // Largest sample difference allowed after a seek (decoders with overlapping
  // frames come back within rounding only once they have warmed up).
  int seekTolerance;
};

const FormatCase kFormats[] = {
    {"t44s.mp3", 44100, 2, "-c:a libmp3lame -b:a 192k", 1152, 16},
    {"t22m.mp3", 22050, 1, "-c:a libmp3lame -b:a 64k", 1152, 16},
    {"t48s.ogg", 48000, 2, "-c:a libvorbis -q:a 5", 2048, 16},
    {"t44s.flac", 44100, 2, "-c:a flac", 4608, 0},
    {"t44m.flac", 44100, 1, "-c:a flac", 4608, 0},
    {"t44s.m4a", 44100, 2, "-c:a aac -b:a 160k", 1024, 16},
    {"t48m.m4a", 48000, 1, "-c:a aac -b:a 96k", 1024, 16},
    {"t44s8.wav", 44100, 2, "-c:a pcm_u8", 0, 0},
    {"t44s16.wav", 44100, 2, "-c:a pcm_s16le", 0, 0},
    {"t22m16.wav", 22050, 1, "-c:a pcm_s16le", 0, 0},
    {"t48s24.wav", 48000, 2, "-c:a pcm_s24le", 0, 0},
    {"t44s32f.wav", 44100, 2, "-c:a pcm_f32le", 0, 0},
    {"t44s16.aiff", 44100, 2, "-c:a pcm_s16be", 0, 0},
    {"t44m24.aif", 44100, 1, "-c:a pcm_s24be -f aiff", 0, 0},
    {"t48_51.flac", 48000, 6, "-c:a flac", 4608, 0},
    {"t48_51.m4a", 48000, 6, "-c:a aac -b:a 320k", 1024, 16},
    {"t192s.flac", 192000, 2, "-c:a flac", 4608, 0},
    {"t192s.wav", 192000, 2, "-c:a pcm_s16le", 0, 0},
};

class FFmpegFormats : public ::testing::TestWithParam<FormatCase> {};

std::string CaseName(const ::testing::TestParamInfo<FormatCase>& info) {
  std::string n = info.param.name;
  for (char& c : n) {
    if (!isalnum(static_cast<unsigned char>(c))) c = '_';
  }
  return n;
}

int MaxDiff(const int16_t* a, const int16_t* b, size_t n) {
  int worst = 0;
  for (size_t i = 0; i < n; ++i) worst = std::max(worst, std::abs(a[i] - b[i]));
  return worst;
}

TEST_P(FFmpegFormats, DecodesEverySampleFfmpegDecodes) {
  const FormatCase& fc = GetParam();
  const std::string path = MakeToneFile(fc.name, fc.rate, fc.channels, 1.5, fc.options);
  ASSERT_FALSE(path.empty());
  const std::vector<int16_t> ref = FfmpegDecodeS16(path);
  const int refFrames = static_cast<int>(ref.size() / fc.channels);
  ASSERT_GT(refFrames, fc.rate);

  CDecoderFFMpeg dec(0);
  TDSPAudioFormat format = {44100, 2, 0, 0, 0, 0};
  ASSERT_EQ(dec.Open(wxString::FromUTF8(path.c_str()), &format, 0), 1);
  EXPECT_EQ(format.sampleRate, fc.rate);
  EXPECT_EQ(format.channels, fc.channels);
  EXPECT_EQ(format.bits, 16);
  EXPECT_EQ(format.bitsPerSample, 16);
  EXPECT_EQ(format.reserved, 0);
  EXPECT_NEAR(format.totalFrames, refFrames, fc.frameSize + 1);
  EXPECT_NEAR(dec.GetSeconds(), static_cast<double>(format.totalFrames) / fc.rate, 1e-3);

  // Sequential reads, continuing (-1) and explicit, up to past the end.
  const int block = 4096;
  std::vector<int16_t> got;
  std::vector<int16_t> buf(block * fc.channels);
  for (int pos = 0; pos < refFrames + 2 * block; pos += block) {
    std::fill(buf.begin(), buf.end(), int16_t{12345});
    const int start = (pos / block) % 2 ? pos : -1;
    ASSERT_EQ(dec.GetSamples(reinterpret_cast<char*>(buf.data()), block, start), block);
    got.insert(got.end(), buf.begin(), buf.end());
  }
  ASSERT_GE(got.size(), ref.size());
  EXPECT_EQ(MaxDiff(got.data(), ref.data(), ref.size()), 0);
  // Past the end: silence, not what the buffer held.
  for (size_t i = ref.size(); i < got.size(); ++i) {
    ASSERT_EQ(got[i], 0) << "sample " << i;
  }

  // Reads from explicit start frames, in an order that seeks both ways.
  const int starts[] = {2000, refFrames / 2, 300, refFrames - 5000, 44100 % refFrames, 0};
  for (int start : starts) {
    ASSERT_EQ(dec.GetSamples(reinterpret_cast<char*>(buf.data()), 4000, start), 4000);
    const int n = std::min(4000, refFrames - start);
    EXPECT_LE(MaxDiff(buf.data(), ref.data() + static_cast<size_t>(start) * fc.channels,
                      static_cast<size_t>(n) * fc.channels),
              fc.seekTolerance)
        << "read from frame " << start;
  }

  dec.Close();
  EXPECT_EQ(dec.GetSeconds(), 0.0f);
  EXPECT_EQ(dec.GetSamples(reinterpret_cast<char*>(buf.data()), block, 0), 0);
}

INSTANTIATE_TEST_SUITE_P(Files, FFmpegFormats, ::testing::ValuesIn(kFormats), CaseName);

// Reading frames 0..44099 and then from 44100 goes on without seeking; a jump
// elsewhere seeks. Both give what a plain decode gives at those frames.
TEST(FFmpegDecoder, ContinuesAndSeeksOnMp3) {
  const std::string path = MakeToneFile("seek.mp3", 44100, 2, 3.0, "-c:a libmp3lame -b:a 128k");
  ASSERT_FALSE(path.empty());
  const std::vector<int16_t> ref = FfmpegDecodeS16(path);
  CDecoderFFMpeg dec(1);
  TDSPAudioFormat format = {};
  ASSERT_EQ(dec.Open(wxString::FromUTF8(path.c_str()), &format, 0), 1);
  std::vector<int16_t> buf(44100 * 2);
  ASSERT_EQ(dec.GetSamples(reinterpret_cast<char*>(buf.data()), 22050, 0), 22050);
  EXPECT_EQ(MaxDiff(buf.data(), ref.data(), 22050 * 2), 0);
  ASSERT_EQ(dec.GetSamples(reinterpret_cast<char*>(buf.data()), 22050, 22050), 22050);
  EXPECT_EQ(MaxDiff(buf.data(), ref.data() + 22050 * 2, 22050 * 2), 0);
  ASSERT_EQ(dec.GetSamples(reinterpret_cast<char*>(buf.data()), 1000, 88200), 1000);
  EXPECT_LE(MaxDiff(buf.data(), ref.data() + 88200 * 2, 1000 * 2), 2);
  ASSERT_EQ(dec.GetSamples(reinterpret_cast<char*>(buf.data()), 1000, 10), 1000);
  EXPECT_LE(MaxDiff(buf.data(), ref.data() + 10 * 2, 1000 * 2), 2);
  // SkipSamples drops exactly what it is asked to.
  EXPECT_EQ(dec.SkipSamples(990, nullptr, 0), 990);
  ASSERT_EQ(dec.GetSamples(reinterpret_cast<char*>(buf.data()), 1000, -1), 1000);
  EXPECT_LE(MaxDiff(buf.data(), ref.data() + 2000 * 2, 1000 * 2), 2);
}

// Seven seconds of stereo in bursts: a tone with noise for 0.3 s, then 0.4 s of
// silence. An encoder saves bits in the silence and spends them on the burst that follows,
// so the first frames of each burst lean on the frames before them (the MP3 bit
// reservoir).
std::string MakeBurstFile(const std::string& name, const std::string& outputOptions) {
  const std::string path = kova::test::FixtureDir() + "/" + name;
  const std::string cmd =
      "ffmpeg -nostdin -v error -y -f lavfi -i 'aevalsrc="
      "lt(mod(t\\,0.7)\\,0.3)*(0.4*sin(2*PI*220*t)+0.3*(2*random(0)-1))|"
      "lt(mod(t\\,0.7)\\,0.3)*(0.3*sin(2*PI*330*t)+0.3*(2*random(1)-1))"
      ":s=44100:d=7:c=stereo' " +
      outputOptions + " '" + path + "'";
  return kova::test::RunTool(cmd) == 0 ? path : std::string();
}

// A read from any start frame gives what reading on from the start gives, also where
// the frames before the start hold part of the wanted one (the MP3 bit reservoir) or
// overlap it (the transforms of MP3 and AAC).
TEST(FFmpegDecoder, ReadsFromAnyFrameEqualTheSequentialDecode) {
  const struct {
    const char* name;
    const char* options;
  } files[] = {
      {"burst_vbr.mp3", "-c:a libmp3lame -q:a 2"},
      {"burst_cbr.mp3", "-c:a libmp3lame -b:a 128k"},
      // Without noise substitution: its bands are filled from a noise generator that runs
      // through the whole stream, which no decode that skips frames can repeat.
      {"burst.m4a", "-c:a aac -aac_pns 0 -b:a 128k"},
  };
  constexpr int kRead = 4096;
  for (const auto& file : files) {
    SCOPED_TRACE(file.name);
    const std::string path = MakeBurstFile(file.name, file.options);
    ASSERT_FALSE(path.empty());
    CDecoderFFMpeg sequential(0);
    TDSPAudioFormat format = {};
    ASSERT_EQ(sequential.Open(wxString::FromUTF8(path.c_str()), &format, 0), 1);
    const int total = format.totalFrames;
    ASSERT_GT(total, 6 * 44100);
    std::vector<int16_t> all(static_cast<size_t>(total + kRead) * 2);
    for (int at = 0; at < total; at += kRead) {
      ASSERT_EQ(sequential.GetSamples(reinterpret_cast<char*>(all.data() + 2 * at), kRead, -1),
                kRead);
    }

    // One decoder reading from fixed frames, then from each burst's start and a little
    // after it, jumping both ways as cue jumps do.
    CDecoderFFMpeg dec(0);
    ASSERT_EQ(dec.Open(wxString::FromUTF8(path.c_str()), &format, 0), 1);
    std::vector<int> starts = {0,      576,       12345, total / 2, total - kRead - 100,
                               3000,   total / 3, 17,    1152 * 3,  total / 2 + 577};
    for (int burst = 9; burst >= 1; burst -= 2) {
      for (int after : {0, 300, 1500}) starts.push_back(burst * 30870 + after);
    }
    for (int burst = 2; burst <= 8; burst += 2) starts.push_back(burst * 30870 + 700);
    std::vector<int16_t> buf(kRead * 2);
    for (int start : starts) {
      ASSERT_EQ(dec.GetSamples(reinterpret_cast<char*>(buf.data()), kRead, start), kRead);
      double worst = 0;
      int worstAt = -1;
      for (int i = 0; i < 2 * kRead; ++i) {
        const double d = std::fabs(buf[i] - all[2 * static_cast<size_t>(start) + i]) / 32768.0;
        if (d > worst) worst = d, worstAt = i / 2;
      }
      EXPECT_LE(worst, 2e-5) << "read from frame " << start << ", worst at +" << worstAt;
    }
  }
}

TEST(FFmpegDecoder, NameEndings) {
  struct Case {
    const char* name;
    int accepted;
  } cases[] = {{"plateau", 1}, {"song.MP3", 1},  {"a.FlAc", 1}, {"x.m4a", 1}, {"x.mpeg", 1},
               {"x.txt", 0},   {"x.mp3.bak", 0}, {"x.zip", 0},  {"x.cdg", 0}, {"", 0}};
  for (const Case& c : cases) EXPECT_EQ(CDecoderFFMpeg::AcceptsName(c.name), c.accepted) << c.name;

  // A valid WAV under a name the codec does not take is not opened.
  const std::string wav = MakeToneFile("named.wav", 44100, 2, 0.5, "-c:a pcm_s16le");
  const std::string txt = kova::test::FixtureDir() + "/named.txt";
  ASSERT_EQ(std::system(("cp '" + wav + "' '" + txt + "'").c_str()), 0);
  CDecoderFFMpeg dec(0);
  TDSPAudioFormat format = {};
  EXPECT_EQ(dec.Open(wxString::FromUTF8(txt.c_str()), &format, 0), 0);
  EXPECT_EQ(format.sampleRate, 0);
  EXPECT_EQ(dec.Open(wxString::FromUTF8(wav.c_str()), &format, 0), 1);
  // An open decoder takes no second file.
  EXPECT_EQ(dec.Open(wxString::FromUTF8(wav.c_str()), &format, 0), 0);
}

// A stream whose container does not know its duration reports 0 frames and
// still decodes to its end.
TEST(FFmpegDecoder, NoDurationGivesZeroFrames) {
  const std::string path = kova::test::FixtureDir() + "/noduration.mkv";
  char cmd[1024];
  snprintf(cmd, sizeof(cmd),
           "ffmpeg -nostdin -v error -y -f lavfi -i 'aevalsrc=%s:s=44100:d=1:c=stereo' "
           "-c:a flac -f matroska - > '%s'",
           kova::test::ToneExprs(2).c_str(), path.c_str());
  ASSERT_EQ(kova::test::RunTool(cmd), 0);
  const std::vector<int16_t> ref = FfmpegDecodeS16(path);
  ASSERT_EQ(ref.size(), 44100u * 2);

  CDecoderFFMpeg dec(0);
  TDSPAudioFormat format = {};
  ASSERT_EQ(dec.Open(wxString::FromUTF8(path.c_str()), &format, 0), 1);
  EXPECT_EQ(format.totalFrames, 0);
  std::vector<int16_t> buf(50000 * 2);
  ASSERT_EQ(dec.GetSamples(reinterpret_cast<char*>(buf.data()), 50000, 0), 50000);
  EXPECT_EQ(MaxDiff(buf.data(), ref.data(), ref.size()), 0);
}

// Only plain files are opened: names that would make FFmpeg read through
// another protocol are refused, even when that protocol would end at a file.
TEST(FFmpegDecoder, OpensPlainFilesOnly) {
  const std::string wav = MakeToneFile("segment.wav", 44100, 2, 0.5, "-c:a pcm_s16le");
  ASSERT_FALSE(wav.empty());
  const std::string names[] = {"subfile,,start,0,end,0,,:" + wav, "concat:" + wav + "|" + wav,
                               "file:" + wav};
  const int opens[] = {0, 0, 1};
  for (int i = 0; i < 3; ++i) {
    CDecoderFFMpeg dec(0);
    TDSPAudioFormat format = {};
    EXPECT_EQ(dec.Open(wxString::FromUTF8(names[i].c_str()), &format, 0), opens[i]) << names[i];
  }
}

}  // namespace
