// The recorder of the master mix: 44100 Hz 16-bit WAV, AIFF or MP3, chosen by
// the path's ending. The audio thread converts each block to 16 bits; a writer
// thread takes the converted frames from a lock-free FIFO every 250 ms and hands
// them to the file writer, so the audio thread never touches the file.
//
// A recording holds every frame that PutSamples accepted: Close stops the
// writer thread and then writes what is still queued. A block that finds the
// FIFO full, or a writer that refuses a block, is reported: PutSamples answers
// 0, GetDroppedFrames counts what was lost and Close answers 0.
//
// A WAV or AIFF file counts its sound in 32-bit sizes, which a set of 6 h 45 min fills: the
// recording then goes on, frame after frame, in a next file beside the first ("set (2).aif",
// "set (3).aif", named where no file is yet), which GetNextFiles names once it is stopped.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include "codecs/QZBaseCodec.h"
#include "dsp/QZEngineFormat.h"

class CDecoderWAV;
class CPcmFileCodec;
class CDecoderAIF;
class CEncoderLame;
class CStdMemBuffer;
class CQZTimerThread;

// Told when a recording cannot go on (its file writer refuses a block, a full or failing disk;
// or its file is full and no next file can be made: GetWriteFailed tells which), once per
// recording, on the thread that wrote: the writer thread, or PutSamples' caller when not
// threaded. It may only raise a flag. The default does nothing; the application fills it.
using RecorderWriteFailedHook = void (*)();
// Installs the hook for every recorder; null returns to the default.
void SetRecorderWriteFailedHook(RecorderWriteFailedHook hook);

// Threads: Open and Close on the main thread; PutSamples on the audio thread (threaded) or
// the caller's; the writer thread owns the file between them. Flags and counters are atomic.
class CQZRecorder {
 public:
  enum { kKindNone = 0, kKindWav = 1, kKindAiff = 2, kKindMp3 = 3, kKindOgg = 4 };
  // Why a recording could not go on (GetWriteFailed).
  enum { kWriteRefused = 1, kNoNextFile = 2 };

  // threaded: queue blocks for a writer thread (else PutSamples writes at
  // once, on the caller's thread). mono: one channel, else two.
  CQZRecorder(int threaded, int mono);
  ~CQZRecorder();

  CQZRecorder(const CQZRecorder&) = delete;
  CQZRecorder& operator=(const CQZRecorder&) = delete;

  // Main thread. Non-zero when a file was opened; 0 when one is open already,
  // for an unknown ending ("ogg" included, and "mp3" without the encoder
  // library) and when the writer cannot create the file. path is UTF-8.
  int Open(const char* path);
  // Audio thread. `count` frames of `channels` float samples. The count when
  // the block was taken, 0 when nothing is open, when the block was dropped
  // (full FIFO) and once a write has failed.
  int PutSamples(float* frames, int count);
  // Main thread. Finishes the file. 1 when the recording holds every frame
  // given to PutSamples since Open, 0 when frames were lost (or nothing was open).
  int Close();

  int IsRecording() const { return recording.load() != 0; }
  // Frames given to PutSamples since the latest Open while it recorded, dropped ones
  // included: how long the recording has run, in frames at the engine's rate.
  int64_t GetElapsedFrames() const { return elapsedFrames.load(); }
  int GetKind() const { return kind; }
  int GetChannels() const { return channels; }
  // Frames refused since the latest Open: dropped blocks, and blocks the writer
  // refused.
  int64_t GetDroppedFrames() const { return droppedFrames.load(); }
  // 0 while the recording goes on; else why it could not: kWriteRefused (the writer refused a
  // block: the disk is full or failing) or kNoNextFile (the file is full and no next file
  // could be made beside it). Cleared by Close.
  int GetWriteFailed() const { return writeFailed.load(); }
  // Main thread, once Close has returned (until the next Open): the files after the first the
  // recording went on in, in their order, as UTF-8 paths; empty when the first held it all.
  const std::vector<std::string>& GetNextFiles() const { return nextFiles; }
  // Bytes converted and waiting for the writer thread.
  int GetQueuedBytes();

 private:
  static constexpr int kSecondFrames = kEngineSecondFrames;

  int PutSamplesNow(float* frames, int count);
  static void* WriterStep(void* recorder);
  // Hands every whole frame in the FIFO to the writer; false when it refused.
  bool WriteQueued();
  // The writer's thread: hands frames to the writer, going on in the next file where a file
  // is full; false when the recording cannot go on (marked failed).
  bool WriteFrames(char* data, int frames);
  // Closes the full file and opens the next one beside the first; false when none opens.
  bool GoOnInTheNextFile();
  // The writer of a file whose sizes fill up (WAV, AIFF), else null.
  CPcmFileCodec* SizedWriter() const;
  void Convert(const float* frames, int count);
  // Marks the recording failed for why; the first failure of a recording is reported to the
  // hook.
  void MarkWriteFailed(int why);

  int kind = kKindNone;
  CBaseCodec* writer = nullptr;
  CDecoderWAV* wavWriter = nullptr;
  CDecoderAIF* aiffWriter = nullptr;
  CEncoderLame* mp3Writer = nullptr;
  TDSPAudioFormat format = {};
  int mono = 0;
  int channels = 2;
  int threaded = 0;
  std::atomic<int> recording{0};
  std::atomic<int> writeFailed{0};
  short* conversionBuffer = nullptr;
  short* readBuffer = nullptr;
  CStdMemBuffer* fifo = nullptr;
  CQZTimerThread* writerThread = nullptr;

  // Blocks inside PutSamples right now: Close waits for them before it stops
  // the writer, so no accepted block arrives after the last write.
  std::atomic<int> putsInFlight{0};
  // The first file's path (set by Open) and the files after it (the writer's thread adds them
  // while recording; the main thread reads them once Close has stopped that thread).
  std::string firstFile;
  std::vector<std::string> nextFiles;
  std::atomic<int64_t> droppedFrames{0};
  std::atomic<int64_t> elapsedFrames{0};
};
