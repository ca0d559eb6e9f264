// The MP3 writer over a run-time loaded LAME: recordings have the length that
// was recorded (the last part of a second included), keep the tone's frequency
// and level, carry one final info frame, and every failure leaves the encoder
// ready for the next recording.
#include "codecs/QZEncoderLame.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "fixtures/Signals.h"
#include "fixtures/TempDir.h"

using kova::test::ReadFileBytes;
using kova::test::RunTool;
using kova::test::Signal;
using kova::test::TempDir;

namespace {

using kova::test::ProbePlayingSeconds;

constexpr double kMp3FrameSeconds = 1152.0 / 44100.0;

std::vector<short> ToShorts(const Signal& s) {
  std::vector<short> out(s.samples.size());
  for (size_t i = 0; i < out.size(); ++i)
    out[i] = static_cast<short>(std::lrint(s.samples[i] * 32767.0));
  return out;
}

// Records `pcm` the way the recorder's writer thread does: a quarter second at a time.
void Record(CEncoderLame& enc, std::vector<short>& pcm, int channels) {
  const int frames = static_cast<int>(pcm.size()) / channels;
  for (int done = 0; done < frames;) {
    const int n = std::min(11025, frames - done);
    ASSERT_EQ(enc.PutSamples(reinterpret_cast<char*>(pcm.data() + done * channels), n), n);
    done += n;
  }
}

int ProbePackets(const TempDir& dir, const std::string& path) {
  const std::string text =
      kova::test::ToolOutput("ffprobe -v error -count_packets -select_streams a:0 -show_entries "
                 "stream=nb_read_packets -of csv=p=0 '" +
                     path + "'");
  return text.empty() ? -1 : std::stoi(text);
}

// The file decoded by ffmpeg at its own rate and channel count.
Signal Decode(const TempDir& dir, const std::string& path, int channels) {
  const std::string raw = dir.file("decoded.raw");
  unlink(raw.c_str());
  EXPECT_EQ(RunTool("ffmpeg -v error -y -i '" + path + "' -f s16le -ac " +
                    std::to_string(channels) + " -ar 44100 '" + raw + "'"),
            0);
  const std::string bytes = ReadFileBytes(raw);
  Signal s{44100, channels, std::vector<float>(bytes.size() / 2)};
  for (size_t i = 0; i < s.samples.size(); ++i) {
    int16_t v;
    std::memcpy(&v, bytes.data() + 2 * i, 2);
    s.samples[i] = v / 32768.0f;
  }
  return s;
}

// The middle of a signal, away from the encoder's fade-in and the end.
Signal Middle(const Signal& s, double from, double to) {
  Signal m{s.sampleRate, s.channels, {}};
  const size_t a = static_cast<size_t>(from * s.sampleRate) * s.channels;
  const size_t b = std::min(s.samples.size(), static_cast<size_t>(to * s.sampleRate) * s.channels);
  if (a < b) m.samples.assign(s.samples.begin() + a, s.samples.begin() + b);
  return m;
}

class LamePlaces : public ::testing::Test {
 protected:
  void TearDown() override { CEncoderLame::ResetLibraryPlaces(); }
};

TEST_F(LamePlaces, DebianLibraryNameIsTried) {
  const std::vector<std::string> places = CEncoderLame::DefaultLibraryPlaces();
  EXPECT_NE(std::find(places.begin(), places.end(), "libmp3lame.so.0"), places.end());
}

// Without the library nothing can be recorded, and saying so is all that happens.
TEST_F(LamePlaces, AbsentLibraryMakesOpenFailCleanly) {
  TempDir dir;
  CEncoderLame::SetLibraryPlacesForTesting({dir.file("no/libmp3lame.so.0")});
  testing::internal::CaptureStdout();
  CEncoderLame enc(101);
  const std::string loading = testing::internal::GetCapturedStdout();
  EXPECT_NE(loading.find("-- qnt: lame: can not load library"), std::string::npos);
  EXPECT_EQ(enc.IsOk(), 0);

  const std::string path = dir.file("x.mp3");
  TDSPAudioFormat fmt = {44100, 2, 16, 16, 0, 0};
  testing::internal::CaptureStdout();
  EXPECT_EQ(enc.Open(wxString::FromUTF8(path), &fmt, 1), 0);
  EXPECT_NE(testing::internal::GetCapturedStdout().find("-- qnt: lame: library not opened/found"),
            std::string::npos);
  EXPECT_NE(access(path.c_str(), F_OK), 0);
  short pcm[4] = {};
  EXPECT_EQ(enc.PutSamples(reinterpret_cast<char*>(pcm), 2), 0);
  EXPECT_EQ(enc.GetSeconds(), 0.0f);
  enc.Close();
}

// A library that is not LAME is given up, and the next place is tried.
TEST_F(LamePlaces, LibraryWithoutTheFunctionsIsPassedOver) {
  CEncoderLame::SetLibraryPlacesForTesting({"libz.so.1"});
  testing::internal::CaptureStdout();
  {
    CEncoderLame enc(101);
    EXPECT_EQ(enc.IsOk(), 0);
  }
  EXPECT_NE(testing::internal::GetCapturedStdout().find(
                "-- qnt: lame: library does not contain standard symbols"),
            std::string::npos);

  CEncoderLame::SetLibraryPlacesForTesting(
      {"libz.so.1", "/nowhere/libmp3lame.so", "libmp3lame.so.0"});
  CEncoderLame enc(101);
  EXPECT_EQ(enc.IsOk(), 1);
}

class LameRecording : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!enc.IsOk()) GTEST_SKIP() << "libmp3lame.so.0 is not installed";
  }
  CEncoderLame enc{101};
  TempDir dir;
};

struct ToneCase {
  int channels;
  int vbr;
};

// 2.5 s of a 1 kHz tone: the file lasts 2.5 s within one MP3 frame (the half
// second still queued at Close is in it) and the tone keeps its frequency and level.
TEST_F(LameRecording, ToneKeepsLengthFrequencyAndLevel) {
  for (ToneCase c : {ToneCase{2, 1}, ToneCase{1, 0}, ToneCase{2, 0}}) {
    SCOPED_TRACE("channels " + std::to_string(c.channels) + " vbr " + std::to_string(c.vbr));
    const std::string path =
        dir.file("tone" + std::to_string(c.channels) + std::to_string(c.vbr) + ".mp3");
    const Signal tone = kova::test::MakeSine(1000, 2.5, 0.5, 44100, c.channels);
    std::vector<short> pcm = ToShorts(tone);
    enc.SetIsVBR(c.vbr);
    enc.SetBitrate(128);
    TDSPAudioFormat fmt = {44100, c.channels, 16, 16, 0, 0};
    ASSERT_EQ(enc.Open(wxString::FromUTF8(path), &fmt, 1), 1);
    Record(enc, pcm, c.channels);
    EXPECT_FLOAT_EQ(enc.GetSeconds(), 2.0f);  // two whole seconds encoded so far
    enc.Close();
    EXPECT_EQ(enc.GetSeconds(), 0.0f);

    EXPECT_NEAR(ProbePlayingSeconds(path), 2.5, kMp3FrameSeconds);
    const Signal decoded = Decode(dir, path, c.channels);
    // With the delay and padding of the info frame ffmpeg plays exactly what was recorded.
    EXPECT_EQ(decoded.frames(), 110250);
    const Signal mid = Middle(decoded, 0.2, 2.3);
    ASSERT_GT(mid.frames(), 44100);
    EXPECT_NEAR(kova::test::DominantFrequency(mid, 900, 1100, 0), 1000, 2);
    EXPECT_NEAR(kova::test::Rms(mid), 0.5 / std::sqrt(2.0), 0.02);
    // The last quarter second is the tone too, not silence.
    const Signal tail = Middle(decoded, 2.3, 2.45);
    EXPECT_NEAR(kova::test::Rms(tail), 0.5 / std::sqrt(2.0), 0.03);
  }
}

// The first frame is LAME's info frame with the final frame count; no second
// copy of it lands at the end.
TEST_F(LameRecording, InfoFrameAtTheStartCarriesTheFinalCount) {
  const std::string path = dir.file("vbr.mp3");
  std::vector<short> pcm = ToShorts(kova::test::MakeNoise(3.3, 0.3, 44100, 2));
  enc.SetIsVBR(1);
  TDSPAudioFormat fmt = {44100, 2, 16, 16, 0, 0};
  ASSERT_EQ(enc.Open(wxString::FromUTF8(path), &fmt, 1), 1);
  Record(enc, pcm, 2);
  enc.Close();

  const std::string file = ReadFileBytes(path);
  ASSERT_GT(file.size(), 200u);
  ASSERT_EQ(static_cast<uint8_t>(file[0]), 0xFF);  // an MPEG frame at offset 0
  // MPEG-1 stereo: 4 header bytes and 32 bytes of side information.
  EXPECT_EQ(file.substr(36, 4), "Xing");
  EXPECT_EQ(file.find("Xing", 40), std::string::npos);
  EXPECT_EQ(file.find("Info"), std::string::npos);
  const uint32_t flags = (static_cast<uint8_t>(file[40]) << 24) |
                         (static_cast<uint8_t>(file[41]) << 16) |
                         (static_cast<uint8_t>(file[42]) << 8) | static_cast<uint8_t>(file[43]);
  ASSERT_TRUE(flags & 1);  // the frame count is present
  const uint32_t frames = (static_cast<uint8_t>(file[44]) << 24) |
                          (static_cast<uint8_t>(file[45]) << 16) |
                          (static_cast<uint8_t>(file[46]) << 8) | static_cast<uint8_t>(file[47]);
  EXPECT_EQ(static_cast<int>(frames), ProbePackets(dir, path));
  EXPECT_NEAR(ProbePlayingSeconds(path), 3.3, kMp3FrameSeconds);
}

TEST_F(LameRecording, RefusalsAndASecondRecording) {
  TDSPAudioFormat fmt = {44100, 2, 16, 16, 0, 0};
  EXPECT_STREQ(enc.GetCodecName(), "lamenc");
  char none[16] = {};
  EXPECT_EQ(enc.GetSamples(none, 4, 0), 0);
  EXPECT_EQ(enc.GetNeedEndianConversion(), 0);
  EXPECT_EQ(enc.PutSamples(none, 4), 0);  // closed

  // Formats the 16-bit queue cannot carry are refused before any file is made.
  const TDSPAudioFormat bad[] = {{44100, 2, 24, 24, 0, 0},
                                 {44100, 2, 8, 8, 0, 0},
                                 {44100, 0, 16, 16, 0, 0},
                                 {44100, 6, 16, 16, 0, 0},
                                 {0, 2, 16, 16, 0, 0}};
  for (TDSPAudioFormat f : bad) {
    const std::string refused = dir.file("refused.mp3");
    EXPECT_EQ(enc.Open(wxString::FromUTF8(refused), &f, 1), 0);
    EXPECT_NE(access(refused.c_str(), F_OK), 0);
  }
  EXPECT_EQ(enc.Open(wxString::FromUTF8(dir.file("r.mp3")), &fmt, 0), 0);  // not for reading
  EXPECT_EQ(enc.Open(wxString::FromUTF8(dir.file("r.mp3")), nullptr, 1), 0);

  const std::string first = dir.file("first.mp3");
  ASSERT_EQ(enc.Open(wxString::FromUTF8(first), &fmt, 1), 1);
  testing::internal::CaptureStdout();
  EXPECT_EQ(enc.Open(wxString::FromUTF8(dir.file("second.mp3")), &fmt, 1), 0);
  EXPECT_NE(testing::internal::GetCapturedStdout().find("lame: already opened"), std::string::npos);
  std::vector<short> one = ToShorts(kova::test::MakeSine(440, 1.0, 0.5));
  Record(enc, one, 2);
  enc.Close();
  enc.Close();  // a second Close does nothing

  // The same encoder records again, with a fresh length.
  const std::string again = dir.file("again.mp3");
  ASSERT_EQ(enc.Open(wxString::FromUTF8(again), &fmt, 1), 1);
  std::vector<short> half = ToShorts(kova::test::MakeSine(440, 0.7, 0.5));
  Record(enc, half, 2);
  enc.Close();
  EXPECT_NEAR(ProbePlayingSeconds(first), 1.0, kMp3FrameSeconds);
  EXPECT_NEAR(ProbePlayingSeconds(again), 0.7, kMp3FrameSeconds);
}

// A block that does not fit the queue is dropped and the result says so.
TEST_F(LameRecording, DroppedBlockIsReported) {
  const std::string path = dir.file("drop.mp3");
  TDSPAudioFormat fmt = {44100, 2, 16, 16, 0, 0};
  ASSERT_EQ(enc.Open(wxString::FromUTF8(path), &fmt, 1), 1);
  std::vector<short> big(2 * 200000);  // 800000 bytes, more than the queue holds
  EXPECT_EQ(enc.PutSamples(reinterpret_cast<char*>(big.data()), 200000), 0);
  std::vector<short> ok = ToShorts(kova::test::MakeSine(440, 1.5, 0.5));
  EXPECT_EQ(enc.PutSamples(reinterpret_cast<char*>(ok.data()), 66150), 66150);
  EXPECT_EQ(enc.PutSamples(reinterpret_cast<char*>(ok.data()), -1), 0);
  enc.Close();
  EXPECT_NEAR(ProbePlayingSeconds(path), 1.5, kMp3FrameSeconds);
}

// Write errors: during a recording PutSamples reports them; at Close the
// encoder still ends closed, so the next recording opens and is complete.
TEST_F(LameRecording, WriteErrorsLeaveTheEncoderReusable) {
  if (access("/dev/full", W_OK) != 0) GTEST_SKIP() << "no /dev/full";
  const std::string full = dir.file("full.mp3");
  ASSERT_EQ(symlink("/dev/full", full.c_str()), 0);
  TDSPAudioFormat fmt = {44100, 2, 16, 16, 0, 0};
  std::vector<short> pcm = ToShorts(kova::test::MakeNoise(3.0, 0.5));

  // Whole seconds are encoded inside PutSamples: their write fails there.
  ASSERT_EQ(enc.Open(wxString::FromUTF8(full), &fmt, 1), 1);
  testing::internal::CaptureStdout();
  int result = 1;
  for (int done = 0; done < 3 * 44100 && result; done += 11025)
    result = enc.PutSamples(reinterpret_cast<char*>(pcm.data() + 2 * done), 11025);
  EXPECT_EQ(result, 0);
  enc.Close();
  EXPECT_NE(testing::internal::GetCapturedStdout().find("lame: output file write error"),
            std::string::npos);
  EXPECT_EQ(enc.GetSeconds(), 0.0f);

  // Less than a second queued: everything is written at Close, and fails there.
  ASSERT_EQ(enc.Open(wxString::FromUTF8(full), &fmt, 1), 1);
  ASSERT_EQ(enc.PutSamples(reinterpret_cast<char*>(pcm.data()), 20000), 20000);
  testing::internal::CaptureStdout();
  enc.Close();
  EXPECT_NE(testing::internal::GetCapturedStdout().find("lame: output file write error"),
            std::string::npos);

  const std::string good = dir.file("good.mp3");
  ASSERT_EQ(enc.Open(wxString::FromUTF8(good), &fmt, 1), 1);
  std::vector<short> tone = ToShorts(kova::test::MakeSine(1000, 1.2, 0.5));
  Record(enc, tone, 2);
  enc.Close();
  EXPECT_NEAR(ProbePlayingSeconds(good), 1.2, kMp3FrameSeconds);
}

}  // namespace
