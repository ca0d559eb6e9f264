// The recorder of the master mix: the file type by the path's ending, the
// 16-bit conversion (x 30000, clamped, truncated), AIFF's byte order, and that a
// recording holds every frame it accepted while a full FIFO or a failed write is
// reported, and that a file cut off while it records (a kill, a crash) opens with all but
// its last second.
#include "soundio/QZRecorder.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstring>
#include <limits>
#include <string>
#include <thread>
#include <vector>

#include "codecs/QZDecoderAif.h"
#include "codecs/QZDecoderWav.h"
#include "codecs/QZEncoderLame.h"
#include "codecs/QZPcmFileCodec.h"
#include "common/QZCommonDsp.h"
#include "fixtures/Signals.h"
#include "fixtures/TempDir.h"
#include "fixtures/Waits.h"

using kova::test::ReadFileBytes;
using kova::test::ScopedFileSizeLimit;
using kova::test::TempDir;
using kova::test::WriteFileBytes;

namespace {

// The 16-bit samples of a recording, in host order.
std::vector<int16_t> ReadBack(const std::string& path, bool aiff, int channels = 2) {
  CDecoderWAV wav(0);
  CDecoderAIF aif(0);
  CBaseCodec& reader = aiff ? static_cast<CBaseCodec&>(aif) : wav;
  TDSPAudioFormat format{};
  std::vector<int16_t> samples;
  if (!reader.Open(wxString::FromUTF8(path.c_str()), &format, 0)) {
    ADD_FAILURE() << "cannot read " << path;
    return samples;
  }
  EXPECT_EQ(format.sampleRate, 44100);
  EXPECT_EQ(format.channels, channels);
  EXPECT_EQ(format.bitsPerSample, 16);
  samples.resize(static_cast<size_t>(format.totalFrames) * channels);
  const int got = reader.GetSamples(reinterpret_cast<char*>(samples.data()), format.totalFrames, 0);
  samples.resize(static_cast<size_t>(got) * channels);
  if (reader.GetNeedEndianConversion()) {
    ReverseEndianInplace(reinterpret_cast<char*>(samples.data()), static_cast<int>(samples.size()),
                         16);
  }
  reader.Close();
  return samples;
}

// A stereo ramp of `frames` frames whose 16-bit form identifies each sample.
std::vector<float> Ramp(int frames, int offset = 0) {
  std::vector<float> x(2 * static_cast<size_t>(frames));
  for (int f = 0; f < frames; ++f) {
    const int n = (f + offset) % 30000;
    x[2 * f] = n / 30000.0f + 0.5f / 30000.0f;  // truncates to n
    x[2 * f + 1] = -x[2 * f];
  }
  return x;
}

int16_t RampValue(int frame, int side) {
  const int n = frame % 30000;
  return static_cast<int16_t>(side == 0 ? n : -n);
}

TEST(Recorder, SamplesBecomeSixteenBitsTimesThirtyThousand) {
  TempDir dir;
  CQZRecorder recorder(0, 0);
  const std::string path = dir.file("values.wav");
  ASSERT_NE(recorder.Open(path.c_str()), 0);
  const float nan = std::numeric_limits<float>::quiet_NaN();
  float frames[] = {1.0f, -1.0f,  1.1f,  -1.2f,    0.5f, -0.33333f,
                    0.0f, -1e-5f, 2e-5f, 0.99999f, nan,  1e30f};
  ASSERT_EQ(recorder.PutSamples(frames, 6), 6);
  EXPECT_EQ(recorder.Close(), 1);
  const std::vector<int16_t> expected = {30000, -30000, 32767, -32768, 15000, -9999,
                                         0,     0,      0,     29999,  0,     32767};
  EXPECT_EQ(ReadBack(path, false), expected);
}

TEST(Recorder, FileTypeFollowsTheEndingOfThePath) {
  TempDir dir;
  const struct {
    const char* name;
    int kind;
  } cases[] = {
      {"a.wav", CQZRecorder::kKindWav},   {"b.WAV", CQZRecorder::kKindWav},
      {"c_wav", CQZRecorder::kKindWav},   {"d.aif", CQZRecorder::kKindAiff},
      {"e.AIFF", CQZRecorder::kKindAiff}, {"f.ogg", CQZRecorder::kKindNone},
      {"g.flac", CQZRecorder::kKindNone}, {"h", CQZRecorder::kKindNone},
  };
  for (const auto& c : cases) {
    CQZRecorder recorder(0, 0);
    const std::string path = dir.file(c.name);
    const int opened = recorder.Open(path.c_str());
    EXPECT_EQ(opened != 0, c.kind != CQZRecorder::kKindNone) << c.name;
    EXPECT_EQ(recorder.GetKind(), c.kind) << c.name;
    EXPECT_EQ(access(path.c_str(), F_OK) == 0, opened != 0) << c.name;
    if (!opened) continue;
    std::vector<float> block = Ramp(100, 1000);
    ASSERT_EQ(recorder.PutSamples(block.data(), 100), 100);
    EXPECT_EQ(recorder.Close(), 1);
    EXPECT_EQ(recorder.GetKind(), CQZRecorder::kKindNone);
    const bool aiff = c.kind == CQZRecorder::kKindAiff;
    const std::string bytes = ReadFileBytes(path);
    if (aiff) {
      ASSERT_EQ(bytes.compare(0, 4, "FORM"), 0);
      ASSERT_EQ(bytes.compare(8, 4, "AIFF"), 0);
      // Big-endian in the file: the last frame's left sample 1099 = 0x044B.
      ASSERT_GE(bytes.size(), 4u);
      const size_t last = bytes.size() - 4;
      EXPECT_EQ(static_cast<unsigned char>(bytes[last]), 0x04) << c.name;
      EXPECT_EQ(static_cast<unsigned char>(bytes[last + 1]), 0x4B) << c.name;
    } else {
      ASSERT_EQ(bytes.compare(0, 4, "RIFF"), 0);
      ASSERT_EQ(bytes.compare(8, 4, "WAVE"), 0);
    }
    // ReadBack of "c_wav": the reader wants the letters, which it has.
    const std::vector<int16_t> samples = ReadBack(path, aiff);
    ASSERT_EQ(samples.size(), 200u) << c.name;
    for (int f = 0; f < 100; ++f) {
      ASSERT_EQ(samples[2 * f], RampValue(f + 1000, 0)) << c.name;
      ASSERT_EQ(samples[2 * f + 1], RampValue(f + 1000, 1)) << c.name;
    }
  }
}

TEST(Recorder, Mp3IsRefusedWithoutTheEncoderLibrary) {
  CEncoderLame::SetLibraryPlacesForTesting({"/nonexistent/libmp3lame.so.0"});
  {
    TempDir dir;
    CQZRecorder recorder(1, 0);
    const std::string path = dir.file("mix.mp3");
    EXPECT_EQ(recorder.Open(path.c_str()), 0);
    EXPECT_EQ(recorder.GetKind(), CQZRecorder::kKindNone);
    EXPECT_NE(access(path.c_str(), F_OK), 0);
  }
  CEncoderLame::ResetLibraryPlaces();
}

TEST(Recorder, SecondOpenIsRefusedAndKeepsTheFirstFile) {
  TempDir dir;
  CQZRecorder recorder(1, 0);
  const std::string first = dir.file("first.wav"), second = dir.file("second.wav");
  float sample[2] = {0.1f, -0.1f};
  EXPECT_EQ(recorder.PutSamples(sample, 1), 0);  // nothing open
  EXPECT_EQ(recorder.Close(), 0);
  ASSERT_NE(recorder.Open(first.c_str()), 0);
  EXPECT_EQ(recorder.Open(second.c_str()), 0);
  EXPECT_NE(access(second.c_str(), F_OK), 0);
  std::vector<float> block = Ramp(441);
  ASSERT_EQ(recorder.PutSamples(block.data(), 441), 441);
  EXPECT_EQ(recorder.Close(), 1);
  EXPECT_EQ(ReadBack(first, false).size(), 882u);
  // Closed, the next recording opens.
  ASSERT_NE(recorder.Open(second.c_str()), 0);
  ASSERT_EQ(recorder.PutSamples(block.data(), 100), 100);
  EXPECT_EQ(recorder.Close(), 1);
  EXPECT_EQ(ReadBack(second, false).size(), 200u);
}

TEST(Recorder, ClosingWritesEveryAcceptedFrame) {
  // Blocks given just before Close are still in the FIFO: the writer thread has
  // had no turn yet. They must reach the file.
  for (const char* name : {"tail.wav", "tail.aiff"}) {
    TempDir dir;
    CQZRecorder recorder(1, 0);
    const std::string path = dir.file(name);
    ASSERT_NE(recorder.Open(path.c_str()), 0);
    const int blocks = 9, frames = 4410;  // 0.9 s: the FIFO holds it
    for (int b = 0; b < blocks; ++b) {
      std::vector<float> block = Ramp(frames, b * frames);
      ASSERT_EQ(recorder.PutSamples(block.data(), frames), frames) << b;
    }
    EXPECT_EQ(recorder.Close(), 1);
    EXPECT_EQ(recorder.GetDroppedFrames(), 0);
    const std::vector<int16_t> samples =
        ReadBack(path, std::string(name).find("aiff") != std::string::npos);
    ASSERT_EQ(samples.size(), 2u * blocks * frames) << name;
    for (int f = 0; f < blocks * frames; ++f) {
      ASSERT_EQ(samples[2 * f], RampValue(f, 0)) << name << " " << f;
      ASSERT_EQ(samples[2 * f + 1], RampValue(f, 1)) << name << " " << f;
    }
  }
}

TEST(Recorder, AFullFifoIsReportedAndTheFileHoldsWhatWasAccepted) {
  TempDir dir;
  CQZRecorder recorder(1, 0);
  const std::string path = dir.file("burst.wav");
  ASSERT_NE(recorder.Open(path.c_str()), 0);
  // Three seconds at once: more than the one-second FIFO before the writer's turn.
  const int frames = 4410;
  int accepted = 0, refused = 0;
  std::vector<int> acceptedBlocks;
  for (int b = 0; b < 30; ++b) {
    std::vector<float> block = Ramp(frames, b * frames);
    const int answer = recorder.PutSamples(block.data(), frames);
    if (answer == frames) {
      ++accepted;
      acceptedBlocks.push_back(b);
    } else {
      EXPECT_EQ(answer, 0);
      ++refused;
    }
  }
  EXPECT_GT(refused, 0);
  EXPECT_EQ(recorder.GetDroppedFrames(), static_cast<int64_t>(refused) * frames);
  EXPECT_EQ(recorder.Close(), 0);
  const std::vector<int16_t> samples = ReadBack(path, false);
  ASSERT_EQ(samples.size(), 2u * accepted * frames);
  // The accepted blocks, in order.
  for (size_t i = 0; i < acceptedBlocks.size(); ++i) {
    const int f = acceptedBlocks[i] * frames;
    ASSERT_EQ(samples[2 * i * frames], RampValue(f, 0)) << i;
  }
}

std::atomic<int> writeFailuresTold{0};

// Counts the failures told to the recorder's hook while alive.
struct CountedWriteFailures {
  CountedWriteFailures() {
    SetRecorderWriteFailedHook([] { writeFailuresTold.fetch_add(1); });
  }
  ~CountedWriteFailures() { SetRecorderWriteFailedHook(nullptr); }
};

TEST(Recorder, AFailedWriteIsReported) {
  CountedWriteFailures counted;
  for (int threaded : {0, 1}) {
    SCOPED_TRACE(threaded);
    writeFailuresTold.store(0);
    TempDir dir;
    CQZRecorder recorder(threaded, 0);
    const std::string path = dir.file("full.wav");
    ASSERT_NE(recorder.Open(path.c_str()), 0);
    ScopedFileSizeLimit limit(60000);
    if (!limit.active()) GTEST_SKIP() << "cannot limit the file size";
    std::vector<float> block = Ramp(4410);
    int answers[8];
    for (int b = 0; b < 8; ++b) {
      answers[b] = recorder.PutSamples(block.data(), 4410);
      if (threaded && b == 3) {
        // Let the writer thread hit the limit.
        EXPECT_TRUE(kova::test::PollUntil([&] { return recorder.GetWriteFailed() != 0; }));
        EXPECT_EQ(recorder.GetWriteFailed(), CQZRecorder::kWriteRefused) << "the disk is full";
      }
    }
    EXPECT_EQ(answers[0], 4410);
    EXPECT_EQ(answers[7], 0);  // from the failure on, blocks are refused
    EXPECT_GT(recorder.GetDroppedFrames(), 0);
    EXPECT_EQ(recorder.Close(), 0);
    EXPECT_EQ(writeFailuresTold.load(), 1) << "told once, however many blocks were refused";
    // The next recording starts clean.
    EXPECT_EQ(recorder.GetWriteFailed(), 0);
  }
}

// What a reader finds in a recording's file as the system holds it now, as a kill would leave
// it: its bytes taken aside whole, opened by the program's own reader.
struct CutOffFile {
  bool opens = false;
  int64_t statedFrames = -1;
  int64_t dataFrames = 0;  // the whole frames after the header
  bool rampHolds = false;  // every frame stated is the ramp's
};

CutOffFile CutOffNow(const TempDir& dir, const std::string& path, bool aiff) {
  CutOffFile found;
  const std::string bytes = ReadFileBytes(path);
  const std::string aside = dir.file(aiff ? "cut-off.aif" : "cut-off.wav");
  WriteFileBytes(aside, bytes);
  found.dataFrames = (static_cast<int64_t>(bytes.size()) - (aiff ? 54 : 44)) / 4;
  CDecoderWAV wav(0);
  CDecoderAIF aif(0);
  CBaseCodec& reader = aiff ? static_cast<CBaseCodec&>(aif) : wav;
  TDSPAudioFormat format{};
  if (!reader.Open(wxString::FromUTF8(aside.c_str()), &format, 0)) return found;
  found.opens = format.sampleRate == 44100 && format.channels == 2 && format.bitsPerSample == 16;
  found.statedFrames = format.totalFrames;
  std::vector<int16_t> samples(2 * static_cast<size_t>(format.totalFrames) + 2);
  const int got = reader.GetSamples(reinterpret_cast<char*>(samples.data()), format.totalFrames, 0);
  if (aiff) ReverseEndianInplace(reinterpret_cast<char*>(samples.data()), 2 * got, 16);
  found.rampHolds = got == format.totalFrames;
  for (int f = 0; found.rampHolds && f < got; ++f) {
    found.rampHolds = samples[2 * f] == RampValue(f, 0) && samples[2 * f + 1] == RampValue(f, 1);
  }
  reader.Close();
  return found;
}

// A recording's header states what the file holds while it grows, never more, and never more
// than a second less: a file cut off at any moment opens and plays all but its last second.
// The close then states it exactly. WAV and AIFF written at once, and AIFF (what the DJ's Rec
// records) by the writer thread.
TEST(Recorder, AFileCutOffWhileRecordingOpensWithAllButItsLastSecond) {
  constexpr int kSecond = 44100, kBlock = 4410;
  for (const char* name : {"set.aif", "set.wav"}) {
    for (int threaded : {0, 1}) {
      if (threaded && std::string(name) == "set.wav") continue;
      SCOPED_TRACE(std::string(name) + (threaded ? " threaded" : " at once"));
      const bool aiff = std::string(name) == "set.aif";
      TempDir dir;
      CQZRecorder recorder(threaded, 0);
      const std::string path = dir.file(name);
      ASSERT_NE(recorder.Open(path.c_str()), 0);
      int64_t given = 0;
      int64_t statedBefore = 0;
      for (int b = 0; b < 35; ++b) {
        std::vector<float> block = Ramp(kBlock, b * kBlock);
        ASSERT_EQ(recorder.PutSamples(block.data(), kBlock), kBlock);
        given += kBlock;
        CutOffFile cut;
        // The writer thread takes the block within its quarter of a second.
        const bool caughtUp = kova::test::PollUntil([&] {
          cut = CutOffNow(dir, path, aiff);
          return !threaded || cut.statedFrames > given - kSecond;
        });
        ASSERT_TRUE(cut.opens) << "after " << given << " frames";
        EXPECT_TRUE(caughtUp) << "after " << given << " frames the header states "
                              << cut.statedFrames;
        EXPECT_LE(cut.statedFrames, cut.dataFrames) << "a header never states what is not there";
        EXPECT_GT(cut.statedFrames, given - kSecond) << "after " << given << " frames";
        EXPECT_GE(cut.statedFrames, statedBefore);
        EXPECT_TRUE(cut.rampHolds) << "after " << given << " frames";
        statedBefore = cut.statedFrames;
      }
      EXPECT_EQ(recorder.Close(), 1);
      const CutOffFile closed = CutOffNow(dir, path, aiff);
      EXPECT_TRUE(closed.opens);
      EXPECT_EQ(closed.statedFrames, given) << "the close states every frame";
      EXPECT_EQ(closed.dataFrames, given);
      EXPECT_TRUE(closed.rampHolds);
    }
  }
}

// The seconds an MP3 plays as ffmpeg decodes it.
double Mp3PlayingSeconds(const std::string& path) {
  const std::string pcm = kova::test::ToolOutput("ffmpeg -v quiet -nostdin -i '" + path +
                                                 "' -f s16le -ac 1 -ar 44100 - 2>/dev/null");
  return static_cast<double>(pcm.size()) / 2 / 44100;
}

// An MP3 recording has no sizes to keep: cut off by a kill it opens and plays up to about its
// last second, which the encoder still held, however quiet the set (a second of silence
// encodes to less than a file buffer holds). Killed after one and a half, two and a half and
// three and a half seconds of silence and of a quiet tone.
TEST(Recorder, AnMp3CutOffByAKillOpensAndPlaysUpToItsLastSecond) {
  TempDir dir;
  {
    CQZRecorder probe(0, 0);
    if (!probe.Open(dir.file("probe.mp3").c_str())) GTEST_SKIP() << "no MP3 encoder library";
    probe.Close();
  }
  constexpr int kBlock = 4410;
  for (const float level : {0.0f, 0.01f})
  for (const int blocks : {15, 25, 35}) {
    const double given = blocks * kBlock / 44100.0;
    SCOPED_TRACE(std::to_string(given) + " s recorded of a tone at " + std::to_string(level));
    const std::string path =
        dir.file("set" + std::to_string(blocks) + "-" + std::to_string(level) + ".mp3");
    const pid_t recording = fork();
    ASSERT_GE(recording, 0);
    if (recording == 0) {
      CQZRecorder recorder(0, 0);
      if (!recorder.Open(path.c_str())) _exit(2);
      for (int b = 0; b < blocks; ++b) {
        std::vector<float> block(2 * kBlock);
        for (int f = 0; f < kBlock; ++f) {
          block[2 * f] = block[2 * f + 1] = level * static_cast<float>(std::sin(
                                                        2 * M_PI * 440.0 * (b * kBlock + f) / 44100.0));
        }
        if (recorder.PutSamples(block.data(), kBlock) != kBlock) _exit(3);
      }
      raise(SIGKILL);
      _exit(4);
    }
    int status = 0;
    ASSERT_EQ(waitpid(recording, &status, 0), recording);
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "status " << status;
    // Every whole second given is encoded; the encoder keeps back a few of its frames.
    const double whole = static_cast<double>(blocks / 10);
    const double probed = kova::test::ProbePlayingSeconds(path);
    EXPECT_GT(probed, whole - 0.1) << "ffprobe";
    EXPECT_LE(probed, given) << "ffprobe";
    const double played = Mp3PlayingSeconds(path);
    EXPECT_GT(played, whole - 0.1) << "what ffmpeg plays";
    EXPECT_LE(played, given) << "what ffmpeg plays";
  }
}

// Files count at most a second of sound while alive, so a set crosses the limit in seconds.
struct OneSecondFiles {
  OneSecondFiles() { CPcmFileCodec::SetSizeLimitForTesting(44100 * 4); }
  ~OneSecondFiles() { CPcmFileCodec::SetSizeLimitForTesting(0); }
};

// A set longer than a WAV or AIFF file holds goes on, frame after frame, in the next files
// beside the first, named after it where no file is yet (a file of the DJ's is never written
// over); each states what it holds, and together they hold the set with no frame lost or
// doubled. Written at once and by the writer thread, in blocks that cross a file's end.
TEST(Recorder, ASetLongerThanAFileHoldsGoesOnInTheNextFiles) {
  OneSecondFiles limit;
  CountedWriteFailures counted;
  constexpr int kSecond = 44100, kBlock = 4410 * 3;  // blocks that do not divide a second
  for (const char* name : {"set.wav", "set.aif"}) {
    for (int threaded : {0, 1}) {
      SCOPED_TRACE(std::string(name) + (threaded ? " threaded" : " at once"));
      writeFailuresTold.store(0);
      const bool aiff = std::string(name) == "set.aif";
      const std::string ext = aiff ? ".aif" : ".wav";
      TempDir dir;
      // The DJ's own file where the second part would go.
      WriteFileBytes(dir.file("set (2)" + ext), "the DJ's");
      CQZRecorder recorder(threaded, 0);
      ASSERT_NE(recorder.Open(dir.file(name).c_str()), 0);
      const int total = 3 * kSecond + kSecond / 2;
      for (int given = 0; given < total; given += kBlock) {
        const int n = std::min(kBlock, total - given);
        std::vector<float> block = Ramp(n, given);
        // The queue holds a second: the writer thread takes what is there before it overflows.
        if (threaded && recorder.GetQueuedBytes() + n * 4 > kSecond * 4) {
          ASSERT_TRUE(kova::test::PollUntil([&] { return recorder.GetQueuedBytes() == 0; }));
        }
        ASSERT_EQ(recorder.PutSamples(block.data(), n), n) << "at frame " << given;
      }
      EXPECT_EQ(recorder.GetWriteFailed(), 0);
      EXPECT_EQ(recorder.Close(), 1) << "every frame recorded";
      EXPECT_EQ(writeFailuresTold.load(), 0);
      const std::vector<std::string> expected = {
          dir.file("set (3)" + ext), dir.file("set (4)" + ext), dir.file("set (5)" + ext)};
      EXPECT_EQ(recorder.GetNextFiles(), expected);
      EXPECT_EQ(ReadFileBytes(dir.file("set (2)" + ext)), "the DJ's");
      std::vector<int16_t> all;
      std::vector<std::string> parts = {dir.file(name)};
      parts.insert(parts.end(), expected.begin(), expected.end());
      const size_t sizes[] = {kSecond, kSecond, kSecond, kSecond / 2};
      for (size_t i = 0; i < parts.size(); ++i) {
        const std::vector<int16_t> part = ReadBack(parts[i], aiff);
        EXPECT_EQ(part.size(), 2 * sizes[i]) << parts[i];
        all.insert(all.end(), part.begin(), part.end());
      }
      ASSERT_EQ(all.size(), 2u * total);
      for (int f = 0; f < total; ++f) {
        ASSERT_EQ(all[2 * f], RampValue(f, 0)) << "frame " << f;
        ASSERT_EQ(all[2 * f + 1], RampValue(f, 1)) << "frame " << f;
      }
    }
  }
}

// Where no next file can be made (the folder went away), the recording stops and tells why:
// its file is full, not its disk. The first file states all it took.
TEST(Recorder, AFullFileWithoutANextOneStopsTheRecordingAndSaysWhy) {
  OneSecondFiles limit;
  CountedWriteFailures counted;
  for (int threaded : {0, 1}) {
    SCOPED_TRACE(threaded ? "threaded" : "at once");
    writeFailuresTold.store(0);
    TempDir dir;
    const std::string folder = dir.file("gone");
    ASSERT_EQ(mkdir(folder.c_str(), 0755), 0);
    const std::string first = folder + "/set.aif";
    CQZRecorder recorder(threaded, 0);
    ASSERT_NE(recorder.Open(first.c_str()), 0);
    // Kept aside, so the folder can go while the recorder still writes its first file.
    ASSERT_EQ(link(first.c_str(), dir.file("kept.aif").c_str()), 0);
    ASSERT_EQ(unlink(first.c_str()), 0);
    ASSERT_EQ(rmdir(folder.c_str()), 0);
    std::vector<float> block = Ramp(4410);
    int refused = 0;
    for (int b = 0; b < 15 && refused == 0; ++b) {
      if (recorder.PutSamples(block.data(), 4410) == 0) refused = b;
      if (threaded) {
        kova::test::PollUntil(
            [&] { return recorder.GetQueuedBytes() == 0 || recorder.GetWriteFailed() != 0; });
      }
    }
    EXPECT_TRUE(kova::test::PollUntil([&] { return recorder.GetWriteFailed() != 0; }));
    EXPECT_EQ(recorder.GetWriteFailed(), CQZRecorder::kNoNextFile);
    EXPECT_EQ(recorder.Close(), 0) << "frames were lost";
    EXPECT_EQ(writeFailuresTold.load(), 1);
    EXPECT_TRUE(recorder.GetNextFiles().empty());
    EXPECT_EQ(ReadBack(dir.file("kept.aif"), true).size(), 2u * 44100) << "a whole second";
  }
}

// A file's header as a player reads it against what the file holds: the RIFF or FORM size and
// the sound's size field (and AIFF's frame count) tell one length, the file's own.
struct HeaderAndFile {
  int64_t fileBytes = 0;
  int64_t outerSize = -1;   // RIFF or FORM: the file but its first eight bytes
  int64_t soundBytes = -1;  // WAV's data size; AIFF's SSND size less its two fields
  int64_t statedFrames = -1;
  bool Whole(int headerBytes) const {
    return outerSize == fileBytes - 8 && soundBytes == fileBytes - headerBytes &&
           statedFrames * 4 == soundBytes;
  }
};

HeaderAndFile ReadHeader(const std::string& path, bool aiff) {
  const std::string bytes = ReadFileBytes(path);
  HeaderAndFile found;
  found.fileBytes = static_cast<int64_t>(bytes.size());
  if (bytes.size() < (aiff ? 54u : 44u)) return found;
  auto u32 = [&](size_t at) {
    uint32_t v = 0;
    for (int i = 0; i < 4; ++i) {
      const uint32_t b = static_cast<unsigned char>(bytes[at + i]);
      v |= aiff ? b << (8 * (3 - i)) : b << (8 * i);
    }
    return static_cast<int64_t>(v);
  };
  found.outerSize = u32(4);
  if (aiff) {
    found.statedFrames = u32(22);
    found.soundBytes = u32(42) - 8;
  } else {
    found.soundBytes = u32(40);
    found.statedFrames = found.soundBytes / 4;
  }
  return found;
}

// A folder that keeps smaller files than a WAV or AIFF header counts (here the process's own
// file-size limit, which the system holds to as a FAT stick holds to its 4 GiB - 1 bytes):
// each file ends where the folder still keeps it whole, header included, on a whole frame, its
// header stating all it holds, and the set goes on in the next file with no frame lost or
// doubled. Written at once and by the writer thread, in blocks that cross a file's end.
TEST(Recorder, ASetLongerThanItsFolderKeepsInAFileGoesOnInTheNextWithNoFrameLost) {
  CountedWriteFailures counted;
  constexpr int kSecond = 44100, kBlock = 4410 * 3;
  constexpr int kFileFrames = kSecond + kSecond / 2;  // what a file keeps, and two bytes more
  const int total = 2 * kSecond + kSecond / 2;
  for (const char* name : {"set.wav", "set.aif"}) {
    for (int threaded : {0, 1}) {
      SCOPED_TRACE(std::string(name) + (threaded ? " threaded" : " at once"));
      writeFailuresTold.store(0);
      const bool aiff = std::string(name) == "set.aif";
      const int headerBytes = aiff ? 54 : 44;
      const std::string ext = aiff ? ".aif" : ".wav";
      TempDir dir;
      const unsigned long largestFile = headerBytes + kFileFrames * 4 + 2;
      ScopedFileSizeLimit limit(largestFile);
      if (!limit.active()) GTEST_SKIP() << "cannot limit the file size";
      CQZRecorder recorder(threaded, 0);
      ASSERT_NE(recorder.Open(dir.file(name).c_str()), 0);
      for (int given = 0; given < total; given += kBlock) {
        const int n = std::min(kBlock, total - given);
        std::vector<float> block = Ramp(n, given);
        if (threaded && recorder.GetQueuedBytes() + n * 4 > kSecond * 4) {
          ASSERT_TRUE(kova::test::PollUntil([&] { return recorder.GetQueuedBytes() == 0; }));
        }
        ASSERT_EQ(recorder.PutSamples(block.data(), n), n) << "at frame " << given;
      }
      EXPECT_EQ(recorder.GetWriteFailed(), 0);
      EXPECT_EQ(recorder.Close(), 1) << "every frame recorded";
      EXPECT_EQ(writeFailuresTold.load(), 0);
      const std::vector<std::string> next = {dir.file("set (2)" + ext)};
      EXPECT_EQ(recorder.GetNextFiles(), next);

      const std::string parts[] = {dir.file(name), next[0]};
      const int64_t frames[] = {kFileFrames, total - kFileFrames};
      std::vector<int16_t> all;
      for (int i = 0; i < 2; ++i) {
        SCOPED_TRACE(parts[i]);
        const HeaderAndFile header = ReadHeader(parts[i], aiff);
        EXPECT_TRUE(header.Whole(headerBytes))
            << header.fileBytes << " bytes; the header counts " << header.outerSize << ", "
            << header.soundBytes << " bytes of sound, " << header.statedFrames << " frames";
        EXPECT_EQ(header.statedFrames, frames[i]);
        EXPECT_LE(static_cast<uint64_t>(header.fileBytes), largestFile);
        const std::vector<int16_t> part = ReadBack(parts[i], aiff);
        all.insert(all.end(), part.begin(), part.end());
      }
      ASSERT_EQ(all.size(), 2u * total);
      for (int f = 0; f < total; ++f) {
        ASSERT_EQ(all[2 * f], RampValue(f, 0)) << "frame " << f;
        ASSERT_EQ(all[2 * f + 1], RampValue(f, 1)) << "frame " << f;
      }
    }
  }
}

TEST(Recorder, MonoRecordsOneChannel) {
  TempDir dir;
  CQZRecorder recorder(1, 1);
  EXPECT_EQ(recorder.GetChannels(), 1);
  const std::string path = dir.file("mono.wav");
  ASSERT_NE(recorder.Open(path.c_str()), 0);
  std::vector<float> samples(1000);
  for (int i = 0; i < 1000; ++i) samples[i] = (i + 0.5f) / 30000.0f;
  ASSERT_EQ(recorder.PutSamples(samples.data(), 1000), 1000);
  EXPECT_EQ(recorder.Close(), 1);
  const std::vector<int16_t> back = ReadBack(path, false, 1);
  ASSERT_EQ(back.size(), 1000u);
  for (int i = 0; i < 1000; ++i) ASSERT_EQ(back[i], i);
}

}  // namespace
