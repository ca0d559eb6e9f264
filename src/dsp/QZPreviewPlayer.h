// The pre-listening player: plays a track from the library into the headphones without
// a deck. A streaming thread decodes the open file a second at a time through its own
// codec front end into a FIFO of stereo float frames; the mixer takes blocks out of that
// FIFO on the audio thread.
//
// Threads: OpenFileName, SetPosition, Close, SetPlaying and GetCurrentPos run on the main
// thread; GetSamples on the audio thread; StreamingStep on the streaming thread. The audio
// thread takes only the FIFO lock, which the others hold for a few frames' copy at most. Every open, seek and close bumps a generation number
// under that lock, and a decode puts its frames into the FIFO only when the generation
// it started under is still current, so audio decoded for an old position or an old file
// never reaches the output.
#pragma once

#include <wx/string.h>

#include <atomic>

#include "codecs/QZBaseCodec.h"
#include "common/QZSyncObjects.h"
#include "dsp/CAudioSignalSource.h"
#include "dsp/QZEngineFormat.h"

class CMasterCodec;
class CQZTimerThread;
class CStdMemBuffer;

// Called on the main thread (from GetCurrentPos) with the pending events, the player's
// tag and its id.
typedef void (*TPreviewEventCallback)(int events, int tag, int id);

class CQZPreviewPlayer : public CAudioSignalSource {
 public:
  // Bit of the pending events: the file has played to its end.
  static constexpr int kEventEnded = 1;
  // Frames the streaming step decodes at most per call (one second).
  static constexpr int kDecodeFrames = kEngineSecondFrames;
  // Two seconds of stereo float frames.
  static constexpr int kFifoBytes = 705600;
  // The streaming step decodes only while the FIFO holds less than one second.
  static constexpr int kRefillBelowBytes = 352800;
  static constexpr int kStreamingPeriodMs = 300;

  // id: the player index (codec owner 40 + id). playOnOpen: start playing when a file
  // opens. noThread: 0 starts the streaming thread; otherwise the owner calls
  // StreamingStep itself.
  CQZPreviewPlayer(int id, int playOnOpen, int noThread);
  ~CQZPreviewPlayer() override;

  CQZPreviewPlayer(const CQZPreviewPlayer&) = delete;
  CQZPreviewPlayer& operator=(const CQZPreviewPlayer&) = delete;

  // 1 when a file is open, or when path is the file already open: that closes the player
  // (so opening the playing file again stops it). 0 when the file cannot be opened or is
  // empty; the player is then closed.
  int OpenFileName(wxString path);
  void SetPlaying(int on);
  // 0 while no file is open.
  int GetPlaying();
  // Frames at 44100 Hz; 0 while no file is open.
  int GetLength() override;
  // Moves play and decode position to frame (clamped to the file) and drops the queued
  // audio: blocks are silent until the streaming step has decoded from there.
  void SetPosition(int frame);
  void Close();

  // Audio thread: one block from the FIFO, or silence.
  void GetSamples(float* buffer, int frames) override;
  void GetSamplesShort(short* buffer, int frames) override {}
  void BeforeGetSamples(int phase) override {}
  float GetCurrentBPM() override { return 0.0f; }
  // Delivers pending events to the event callback, then returns the play position
  // (0 while closed). Main thread only: the callback may close the player.
  int GetCurrentPos() override;
  // The play position without delivering events (0 while closed).
  int GetCurrentPosNoCallbacks();

  // One step of the streaming thread: while the FIFO holds less than a second and the
  // file is not fully decoded, decodes up to a second from the decode position into it.
  void StreamingStep();

  // Set by the owner before playback; called when playback has ended.
  TPreviewEventCallback eventCallback = nullptr;
  // The open file's name, empty while closed. Main thread only.
  wxString fileName;

 private:
  static void* StreamingThreadFunction(void* player);
  // Drops the queued audio and invalidates any decode in flight. Caller holds fifoLock_.
  void ResetQueueLocked(int frame);

  const int id_;
  const int tag_ = -1;
  const int playOnOpen_;
  CMasterCodec* codec_ = nullptr;
  // The wanted format; Open writes the file's length at 44100 Hz into its last field.
  TDSPAudioFormat format_{};

  std::atomic<int> open_{0};
  std::atomic<int> playing_{0};
  std::atomic<int> length_{0};
  // File position of the next frame handed to the mixer: the seek target (0 after an
  // open) plus the frames handed over since.
  std::atomic<int> playPosition_{0};
  // Frames decoded into the FIFO so far, as a file position.
  std::atomic<int> decodePosition_{0};
  std::atomic<int> pendingEvents_{0};
  // Changed under fifoLock_ by every open, seek and close.
  std::atomic<unsigned> generation_{0};

  float* decodeBuffer_ = nullptr;  // kDecodeFrames stereo frames
  // The FIFO has no lock of its own: fifoLock_ guards it together with the positions it
  // implies, so a seek and a decode's hand-over cannot interleave.
  CStdMemBuffer* fifo_ = nullptr;
  QZAudioThreadLock fifoLock_;
  // Serialises the codec between the main thread (open, close) and the streaming step
  // (reads); never taken on the audio thread. Taken before fifoLock_.
  QZCriticalSection codecLock_;
  CQZTimerThread* streamingThread_ = nullptr;
};
