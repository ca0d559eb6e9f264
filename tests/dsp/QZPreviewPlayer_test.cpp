// The pre-listening player, pulled block by block as the mixer would, with its streaming
// step driven by the test (no streaming thread) except where the thread itself is tested.
#include "dsp/QZPreviewPlayer.h"

#include <gtest/gtest.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "codecs/QZCodecs.h"
#include "common/QZSyncObjects.h"
#include "fixtures/Signals.h"
#include "fixtures/TempDir.h"

namespace {

// Thread tid of this process sleeps in the wait for the lock: the system call it is in waits
// on the lock's own word, which a POSIX mutex keeps at its start.
bool WaitsForTheLock(pid_t tid, const QZCriticalSection& lock) {
  std::ifstream call("/proc/self/task/" + std::to_string(tid) + "/syscall");
  long number = -1;
  std::string word;
  if (!(call >> number >> word) || number != SYS_futex) return false;
  return std::stoull(word, nullptr, 16) == reinterpret_cast<std::uintptr_t>(&lock);
}

// Waits (up to 30 s) until the thread tid (0 until it has told it) waits for the lock.
bool WaitUntilItWaitsForTheLock(const std::atomic<pid_t>& tid, const QZCriticalSection& lock) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (std::chrono::steady_clock::now() < end) {
    if (tid.load() != 0 && WaitsForTheLock(tid.load(), lock)) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return false;
}

using kova::test::DominantFrequency;
using kova::test::MakeSine;
using kova::test::Rms;
using kova::test::RunTool;
using kova::test::Signal;
using kova::test::TempDir;
using kova::test::WriteWav;

// The codec front end turns 16-bit samples into floats with this factor.
constexpr float kCodecScale = 0.000030518f;
constexpr int kNoThread = 1;

// Every event callback the players of a test made.
struct CallbackLog {
  int calls = 0;
  int events = 0;
  int tag = 0;
  int id = 0;
  CQZPreviewPlayer* closeOnEvent = nullptr;
};
CallbackLog gLog;

void RecordEvent(int events, int tag, int id) {
  ++gLog.calls;
  gLog.events = events;
  gLog.tag = tag;
  gLog.id = id;
  // What the application's end handler does: close the player from inside the callback.
  if (gLog.closeOnEvent) gLog.closeOnEvent->Close();
}

// blocks x frames stereo frames pulled from the player; the buffer starts out full of a
// value the player never writes, so untouched samples show.
std::vector<float> Pull(CQZPreviewPlayer& player, int blocks, int frames) {
  std::vector<float> all;
  std::vector<float> block(2 * static_cast<size_t>(frames));
  for (int b = 0; b < blocks; ++b) {
    std::fill(block.begin(), block.end(), 9.0f);
    player.GetSamples(block.data(), frames);
    all.insert(all.end(), block.begin(), block.end());
  }
  return all;
}

bool AllZero(const std::vector<float>& samples) {
  for (float v : samples) {
    if (v != 0.0f) return false;
  }
  return true;
}

Signal AsSignal(std::vector<float> samples) {
  Signal s;
  s.samples = std::move(samples);
  return s;
}

// A 16-bit stereo file whose every frame names its own position: the left channel holds
// the position modulo 65536, the right channel (position / 65536 + 1) x 1000, so no
// frame is silent.
std::string WritePositionFile(const TempDir& dir, const std::string& name, int frames) {
  Signal s;
  s.samples.resize(2 * static_cast<size_t>(frames));
  for (int f = 0; f < frames; ++f) {
    s.samples[2 * f] = static_cast<float>((f % 65536) - 32768) / 32768.0f;
    s.samples[2 * f + 1] = static_cast<float>((f / 65536 + 1) * 1000) / 32768.0f;
  }
  const std::string path = dir.file(name);
  EXPECT_TRUE(WriteWav(path, s));
  return path;
}

// The position a frame of the position file names, or -1 when it is not such a frame.
int FrameOf(const std::vector<float>& samples, size_t frame) {
  const long lo = lrintf(samples[2 * frame] / kCodecScale);
  const long hi = lrintf(samples[2 * frame + 1] / kCodecScale);
  if (hi < 1000 || hi % 1000 != 0) return -1;
  return static_cast<int>((hi / 1000 - 1) * 65536 + lo + 32768);
}

// Index of the first frame that is not the expected position, or -1 when all are.
long FirstWrongFrame(const std::vector<float>& samples, int firstPosition) {
  const size_t frames = samples.size() / 2;
  for (size_t f = 0; f < frames; ++f) {
    if (FrameOf(samples, f) != firstPosition + static_cast<int>(f)) return static_cast<long>(f);
  }
  return -1;
}

class PreviewPlayerTest : public ::testing::Test {
 protected:
  void SetUp() override { gLog = CallbackLog{}; }
  void TearDown() override { gLog = CallbackLog{}; }

  std::string WriteTone(const std::string& name, double frequency, double seconds, int rate = 44100,
                        int channels = 2) {
    const std::string path = dir_.file(name);
    EXPECT_TRUE(WriteWav(path, MakeSine(frequency, seconds, 0.5, rate, channels)));
    return path;
  }

  std::string WriteMp3Tone(const std::string& name, double frequency, double seconds) {
    const std::string wav = WriteTone(name + ".source.wav", frequency, seconds);
    const std::string mp3 = dir_.file(name);
    EXPECT_EQ(RunTool("ffmpeg -nostdin -v error -y -i '" + wav + "' -c:a libmp3lame -b:a 192k '" +
                      mp3 + "'"),
              0);
    return mp3;
  }

  TempDir dir_;
};

// ---------------------------------------------------------------------------

TEST_F(PreviewPlayerTest, PlaysToneFilesAtTheirFrequencyAndLevel) {
  struct Case {
    const char* what;
    std::string path;
    double frequency;
    int length;
    int lengthTolerance;
    double levelTolerance;
  };
  const Case cases[] = {
      {"16-bit stereo WAV at 44100 Hz", WriteTone("tone.wav", 1000, 3.0), 1000, 132300, 0, 0.01},
      {"mono WAV at 22050 Hz, resampled", WriteTone("mono.wav", 1000, 3.0, 22050, 1), 1000, 132300,
       0, 0.02},
      // The decoder trims the encoder's delay; the frame padding may still show in the
      // length.
      {"MP3", WriteMp3Tone("tone.mp3", 440, 3.0), 440, 132300, 1500, 0.05},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CQZPreviewPlayer player(0, 1, kNoThread);
    player.eventCallback = RecordEvent;
    ASSERT_EQ(player.OpenFileName(wxString::FromUTF8(c.path.c_str())), 1);
    EXPECT_EQ(player.fileName, wxString::FromUTF8(c.path.c_str()));
    EXPECT_EQ(player.GetPlaying(), 1);
    EXPECT_NEAR(player.GetLength(), c.length, c.lengthTolerance);
    EXPECT_EQ(player.GetCurrentBPM(), 0.0f);

    // Nothing is decoded before the streaming step: silence, and the position stays.
    EXPECT_TRUE(AllZero(Pull(player, 4, 512)));
    EXPECT_EQ(player.GetCurrentPos(), 0);

    player.StreamingStep();
    // Skip the first 0.1 s (the MP3 decoder's start), then measure 0.8 s.
    Pull(player, 10, 441);
    const Signal out = AsSignal(Pull(player, 80, 441));
    EXPECT_EQ(player.GetCurrentPos(), 90 * 441);
    for (int channel = 0; channel < 2; ++channel) {
      EXPECT_NEAR(DominantFrequency(out, c.frequency - 100, c.frequency + 100, channel),
                  c.frequency, 1.0);
      EXPECT_NEAR(Rms(out, channel), 0.5 / std::sqrt(2.0), 0.5 / std::sqrt(2.0) * c.levelTolerance);
    }
    EXPECT_EQ(gLog.calls, 0);
  }
}

TEST_F(PreviewPlayerTest, DeliversTheFileSampleForSampleInOrder) {
  const std::string path = WritePositionFile(dir_, "ramp.wav", 132300);
  CQZPreviewPlayer player(0, 1, kNoThread);
  ASSERT_EQ(player.OpenFileName(wxString::FromUTF8(path.c_str())), 1);
  player.StreamingStep();
  // Odd block sizes, so blocks do not line up with the decoder's second.
  EXPECT_EQ(FirstWrongFrame(Pull(player, 30, 1000), 0), -1);
  EXPECT_EQ(player.GetCurrentPos(), 30000);
  // A second step tops the FIFO up behind what is queued, without a gap.
  player.StreamingStep();
  EXPECT_EQ(FirstWrongFrame(Pull(player, 45, 1001), 30000), -1);
  EXPECT_EQ(player.GetCurrentPos(), 30000 + 45 * 1001);
}

TEST_F(PreviewPlayerTest, ASeekIsSilentUntilRefilledThenPlaysFromTheNewPosition) {
  const std::string path = WritePositionFile(dir_, "ramp.wav", 132300);
  struct Case {
    int target;
    int expected;
  };
  const Case cases[] = {
      {100000, 100000},  // forwards, beyond what was decoded
      {1234, 1234},      // backwards
      {5120, 5120},      // to where playback already was
      {-500, 0},         // a negative position starts from the beginning
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.target);
    CQZPreviewPlayer player(0, 1, kNoThread);
    player.eventCallback = RecordEvent;
    ASSERT_EQ(player.OpenFileName(wxString::FromUTF8(path.c_str())), 1);
    player.StreamingStep();
    ASSERT_EQ(FirstWrongFrame(Pull(player, 10, 512), 0), -1);

    player.SetPosition(c.target);
    EXPECT_EQ(player.GetCurrentPos(), c.expected);
    // The queued second from the old position is gone.
    EXPECT_TRUE(AllZero(Pull(player, 5, 512)));
    EXPECT_EQ(player.GetCurrentPos(), c.expected);
    EXPECT_EQ(player.GetPlaying(), 1);

    player.StreamingStep();
    EXPECT_EQ(FirstWrongFrame(Pull(player, 20, 512), c.expected), -1);
    EXPECT_EQ(player.GetCurrentPos(), c.expected + 20 * 512);
    EXPECT_EQ(gLog.calls, 0);
  }
}

TEST_F(PreviewPlayerTest, ASeekDropsTheAudioOfADecodeInFlight) {
  const std::string path = WritePositionFile(dir_, "ramp.wav", 132300);
  CQZPreviewPlayer player(0, 1, kNoThread);
  ASSERT_EQ(player.OpenFileName(wxString::FromUTF8(path.c_str())), 1);
  player.StreamingStep();
  // Below one second queued, so the next step decodes frames 44100 onwards.
  ASSERT_EQ(FirstWrongFrame(Pull(player, 1, 512), 0), -1);

  // Holding the codecs' read lock stops the next step inside its read, after it has
  // taken the decode position; the seek comes while it waits there.
  ReadSession.enterExclusive();
  std::atomic<pid_t> stepThread{0};
  std::thread step([&player, &stepThread] {
    stepThread.store(static_cast<pid_t>(syscall(SYS_gettid)));
    player.StreamingStep();
  });
  const bool stepWaited = WaitUntilItWaitsForTheLock(stepThread, ReadSession);
  player.SetPosition(90000);
  ReadSession.leaveExclusive();
  step.join();
  ASSERT_TRUE(stepWaited) << "the step never came to the read";

  // The frames read for 44100.. must not play; nothing for 90000 is queued yet.
  EXPECT_TRUE(AllZero(Pull(player, 4, 512)));
  EXPECT_EQ(player.GetCurrentPos(), 90000);
  player.StreamingStep();
  EXPECT_EQ(FirstWrongFrame(Pull(player, 10, 512), 90000), -1);
}

TEST_F(PreviewPlayerTest, PauseKeepsThePositionAndTheQueuedAudio) {
  const std::string path = WritePositionFile(dir_, "ramp.wav", 132300);
  CQZPreviewPlayer player(0, 0, kNoThread);  // not playing on open
  ASSERT_EQ(player.OpenFileName(wxString::FromUTF8(path.c_str())), 1);
  EXPECT_EQ(player.GetPlaying(), 0);
  EXPECT_EQ(player.GetLength(), 132300);
  player.StreamingStep();
  EXPECT_TRUE(AllZero(Pull(player, 3, 512)));
  EXPECT_EQ(player.GetCurrentPos(), 0);

  player.SetPlaying(1);
  EXPECT_EQ(FirstWrongFrame(Pull(player, 4, 512), 0), -1);
  player.SetPlaying(0);
  EXPECT_TRUE(AllZero(Pull(player, 3, 512)));
  EXPECT_EQ(player.GetCurrentPos(), 2048);
  player.SetPlaying(1);
  EXPECT_EQ(FirstWrongFrame(Pull(player, 4, 512), 2048), -1);
}

TEST_F(PreviewPlayerTest, OpeningTheOpenFileAgainClosesItAndAnotherFileReplacesIt) {
  const std::string a = WritePositionFile(dir_, "a.wav", 132300);
  const std::string b = WriteTone("B.wav", 1000, 2.0);
  const wxString aName = wxString::FromUTF8(a.c_str());
  const wxString bName = wxString::FromUTF8(b.c_str());
  CQZPreviewPlayer player(0, 1, kNoThread);

  ASSERT_EQ(player.OpenFileName(aName), 1);
  player.StreamingStep();
  ASSERT_EQ(FirstWrongFrame(Pull(player, 2, 512), 0), -1);

  // Same name: the player closes, and the answer is still 1.
  EXPECT_EQ(player.OpenFileName(aName), 1);
  EXPECT_EQ(player.GetPlaying(), 0);
  EXPECT_EQ(player.GetLength(), 0);
  EXPECT_EQ(player.GetCurrentPos(), 0);
  EXPECT_TRUE(player.fileName.empty());
  player.StreamingStep();
  EXPECT_TRUE(AllZero(Pull(player, 2, 512)));

  // Closed, the same name opens again, from the start.
  ASSERT_EQ(player.OpenFileName(aName), 1);
  player.StreamingStep();
  EXPECT_EQ(FirstWrongFrame(Pull(player, 2, 512), 0), -1);

  // Another file replaces it; none of the first file's queued audio plays.
  ASSERT_EQ(player.OpenFileName(bName), 1);
  EXPECT_EQ(player.fileName, bName);
  EXPECT_EQ(player.GetLength(), 88200);
  EXPECT_EQ(player.GetCurrentPos(), 0);
  EXPECT_TRUE(AllZero(Pull(player, 2, 512)));
  player.StreamingStep();
  const Signal out = AsSignal(Pull(player, 40, 441));
  EXPECT_NEAR(DominantFrequency(out, 900, 1100), 1000, 1.0);

  // A name that differs only in case is another (here missing) file: the open one is
  // closed and the open fails.
  const wxString otherCase = wxString::FromUTF8(dir_.file("b.wav").c_str());
  EXPECT_EQ(player.OpenFileName(otherCase), 0);
  EXPECT_EQ(player.GetLength(), 0);
  EXPECT_TRUE(player.fileName.empty());

  player.OpenFileName(aName);
  player.Close();
  EXPECT_EQ(player.GetLength(), 0);
  EXPECT_EQ(player.GetPlaying(), 0);
  player.Close();  // closing twice is harmless
}

TEST_F(PreviewPlayerTest, TheEndIsReportedOnceThroughGetCurrentPos) {
  // 50000 frames in blocks of 4096: twelve whole blocks (49152 frames) play, the last
  // 848 frames do not.
  const std::string path = WritePositionFile(dir_, "short.wav", 50000);
  CQZPreviewPlayer player(3, 1, kNoThread);
  player.eventCallback = RecordEvent;
  ASSERT_EQ(player.OpenFileName(wxString::FromUTF8(path.c_str())), 1);
  ASSERT_EQ(player.GetLength(), 50000);

  std::vector<float> played;
  int silentBlocks = 0;
  for (int round = 0; round < 10 && player.GetPlaying(); ++round) {
    player.StreamingStep();
    for (;;) {
      std::vector<float> block = Pull(player, 1, 4096);
      if (AllZero(block)) {
        ++silentBlocks;
        break;
      }
      played.insert(played.end(), block.begin(), block.end());
    }
  }
  EXPECT_EQ(played.size(), 2u * 49152);
  EXPECT_EQ(FirstWrongFrame(played, 0), -1);
  EXPECT_EQ(player.GetPlaying(), 0);

  // The event waits for GetCurrentPos; the form without callbacks leaves it pending.
  EXPECT_EQ(player.GetCurrentPosNoCallbacks(), 49152);
  EXPECT_EQ(gLog.calls, 0);
  EXPECT_EQ(player.GetCurrentPos(), 49152);
  EXPECT_EQ(gLog.calls, 1);
  EXPECT_EQ(gLog.events, CQZPreviewPlayer::kEventEnded);
  EXPECT_EQ(gLog.tag, -1);
  EXPECT_EQ(gLog.id, 3);
  // Once: neither more silent blocks nor further reads report it again.
  EXPECT_TRUE(AllZero(Pull(player, 3, 4096)));
  EXPECT_EQ(player.GetCurrentPos(), 49152);
  EXPECT_EQ(gLog.calls, 1);
  EXPECT_EQ(player.GetLength(), 50000);
}

TEST_F(PreviewPlayerTest, AnMp3PlaysToItsEndAndTheCallbackMayCloseThePlayer) {
  const std::string path = WriteMp3Tone("end.mp3", 440, 2.0);
  CQZPreviewPlayer player(0, 1, kNoThread);
  player.eventCallback = RecordEvent;
  gLog.closeOnEvent = &player;
  ASSERT_EQ(player.OpenFileName(wxString::FromUTF8(path.c_str())), 1);
  const int length = player.GetLength();
  EXPECT_NEAR(length, 88200, 1500);

  int playedFrames = 0;
  for (int round = 0; round < 20 && player.GetPlaying(); ++round) {
    player.StreamingStep();
    while (!AllZero(Pull(player, 1, 2048))) playedFrames += 2048;
    EXPECT_EQ(gLog.calls, 0);
  }
  EXPECT_EQ(player.GetPlaying(), 0);
  // Whatever the decoder delivered, short of the last partial block.
  EXPECT_NEAR(playedFrames, 88200, 2048 + 1500);
  EXPECT_LE(playedFrames, length);

  // The callback closes the player, so the position read after it is 0.
  EXPECT_EQ(player.GetCurrentPos(), 0);
  EXPECT_EQ(gLog.calls, 1);
  EXPECT_EQ(player.GetLength(), 0);
  EXPECT_TRUE(player.fileName.empty());
}

TEST_F(PreviewPlayerTest, AFileThatCannotBePlayedFailsCleanly) {
  const std::string good = WriteTone("good.wav", 1000, 1.0);
  struct Case {
    const char* what;
    std::string path;
  };
  const Case cases[] = {
      {"missing file", dir_.file("missing.wav")},
      {"missing folder", dir_.file("no/such/folder/x.mp3")},
      {"text named .wav", dir_.write("text.wav", std::string(4000, 'x'))},
      {"text named .mp3", dir_.write("text.mp3", "not audio at all")},
      {"WAV without frames",
       [&] {
         const std::string p = dir_.file("empty.wav");
         EXPECT_TRUE(WriteWav(p, Signal{}));
         return p;
       }()},
      {"a folder", dir_.path()},
      {"empty name", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CQZPreviewPlayer player(0, 1, kNoThread);
    player.eventCallback = RecordEvent;
    // An open file is closed by the failed open.
    ASSERT_EQ(player.OpenFileName(wxString::FromUTF8(good.c_str())), 1);
    player.StreamingStep();

    EXPECT_EQ(player.OpenFileName(wxString::FromUTF8(c.path.c_str())), 0);
    EXPECT_EQ(player.GetPlaying(), 0);
    EXPECT_EQ(player.GetLength(), 0);
    EXPECT_TRUE(player.fileName.empty());
    player.StreamingStep();
    player.SetPosition(1000);
    EXPECT_TRUE(AllZero(Pull(player, 3, 512)));
    EXPECT_EQ(player.GetCurrentPos(), 0);
    EXPECT_EQ(gLog.calls, 0);

    // The player is still usable.
    ASSERT_EQ(player.OpenFileName(wxString::FromUTF8(good.c_str())), 1);
    player.StreamingStep();
    EXPECT_FALSE(AllZero(Pull(player, 1, 512)));
  }
}

TEST_F(PreviewPlayerTest, TheStreamingThreadFillsTheQueueWithoutBeingDriven) {
  const std::string path = WritePositionFile(dir_, "ramp.wav", 132300);
  CQZPreviewPlayer player(0, 1, 0);
  ASSERT_EQ(player.OpenFileName(wxString::FromUTF8(path.c_str())), 1);

  // Collect 1.5 s of audio as it arrives: more than one decode, so the thread has to
  // run at least twice. Blocks are silent while the FIFO is short; they are skipped.
  std::vector<float> played;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (played.size() < 2u * 66150 && std::chrono::steady_clock::now() < deadline) {
    std::vector<float> block = Pull(player, 1, 2205);
    if (AllZero(block)) {
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
      continue;
    }
    played.insert(played.end(), block.begin(), block.end());
  }
  ASSERT_EQ(played.size(), 2u * 66150);
  EXPECT_EQ(FirstWrongFrame(played, 0), -1);
  EXPECT_EQ(player.GetCurrentPos(), 66150);
  // The destructor stops the thread while a file is open.
}

}  // namespace
