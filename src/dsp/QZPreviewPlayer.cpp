#include "dsp/QZPreviewPlayer.h"

#include <cstdint>
#include <cstring>
#include <mutex>

#include "codecs/QZCodecs.h"
#include "common/QZCommonUtils.h"
#include "common/QZMultiTasking.h"
#include "common/QZStdBuffer.h"
#include "dsp/QZEngineFormat.h"
#include "platform/RealtimeCheck.h"

namespace {

constexpr int kChannels = 2;
constexpr int kBytesPerFrame = kChannels * static_cast<int>(sizeof(float));
// Largest read the codec is prepared for.
constexpr int kCodecMaxFrames = 88200;
constexpr int kUtf8PathSize = 4096;

// The streaming step hands its decoded second to the FIFO in pieces of this many frames,
// taking the FIFO lock for each piece only, so the audio thread never waits for more than
// the copy of one piece.
constexpr int kHandOverFrames = 256;

void Silence(float* buffer, int frames) {
  memset(buffer, 0, sizeof(float) * kChannels * static_cast<size_t>(frames));
}

}  // namespace

CQZPreviewPlayer::CQZPreviewPlayer(int id, int playOnOpen, int noThread)
    : id_(id), playOnOpen_(playOnOpen) {
  codec_ = new CMasterCodec(kCodecOwnerPreview + id);
  format_ = TDSPAudioFormat{kEngineSampleRate, kChannels, 32, 32, 0, 0};
  decodeBuffer_ = new float[static_cast<size_t>(kDecodeFrames) * kChannels]();
  fifo_ = new CStdMemBuffer(kFifoBytes, 0);
  // Last: the thread may run a step as soon as it exists.
  if (noThread == 0) {
    streamingThread_ = new CQZTimerThread(StreamingThreadFunction, this, 1, kStreamingPeriodMs);
  }
}

CQZPreviewPlayer::~CQZPreviewPlayer() {
  // The thread goes first so that no step runs while the rest is torn down.
  delete streamingThread_;
  streamingThread_ = nullptr;
  Close();
  delete codec_;
  delete fifo_;
  delete[] decodeBuffer_;
}

void* CQZPreviewPlayer::StreamingThreadFunction(void* player) {
  static_cast<CQZPreviewPlayer*>(player)->StreamingStep();
  return nullptr;
}

void CQZPreviewPlayer::ResetQueueLocked(int frame) {
  generation_.fetch_add(1, std::memory_order_relaxed);
  fifo_->clear();
  playPosition_.store(frame, std::memory_order_relaxed);
  decodePosition_.store(frame, std::memory_order_relaxed);
}

int CQZPreviewPlayer::OpenFileName(wxString path) {
  if (open_.load(std::memory_order_relaxed)) {
    // wxString equality: same length and the same characters.
    if (path == fileName) {
      Close();
      return 1;
    }
    Close();
  }

  {
    std::lock_guard<QZCriticalSection> codecLock(codecLock_);
    format_ = TDSPAudioFormat{kEngineSampleRate, kChannels, 32, 32, 0, 0};
    if (!codec_->Open(path, &format_, 0, kCodecMaxFrames)) {
      char utf8[kUtf8PathSize];
      wxStringToUTF8Char(path, utf8, sizeof(utf8));
      printdebugstring("CQZPreviewPlayer::OpenFileName -- file not opened '%s', selfId=%d, tag=%d",
                       utf8, id_, tag_);
      return 0;
    }
    if (format_.totalFrames <= 0) {
      codec_->Close();
      pendingEvents_.store(0, std::memory_order_relaxed);
      printdebugstring("CQZPreviewPlayer::OpenFileName -- file size 0");
      return 0;
    }

    std::lock_guard<QZAudioThreadLock> fifoLock(fifoLock_);
    length_.store(format_.totalFrames, std::memory_order_relaxed);
    ResetQueueLocked(0);
    pendingEvents_.store(0, std::memory_order_relaxed);
    open_.store(1, std::memory_order_release);
  }
  fileName = path;
  if (streamingThread_) streamingThread_->WakeUpNow();
  SetPlaying(playOnOpen_);
  return 1;
}

void CQZPreviewPlayer::SetPlaying(int on) {
  playing_.store(on, std::memory_order_relaxed);
}

int CQZPreviewPlayer::GetPlaying() {
  return open_.load(std::memory_order_relaxed) ? playing_.load(std::memory_order_relaxed) : 0;
}

int CQZPreviewPlayer::GetLength() {
  return open_.load(std::memory_order_relaxed) ? length_.load(std::memory_order_relaxed) : 0;
}

void CQZPreviewPlayer::SetPosition(int frame) {
  {
    std::lock_guard<QZAudioThreadLock> fifoLock(fifoLock_);
    if (!open_.load(std::memory_order_relaxed)) return;
    // A slider or a controller may send anything: a negative frame would make the codec
    // refuse every read and end the preview at once.
    const int length = length_.load(std::memory_order_relaxed);
    if (frame < 0) frame = 0;
    if (frame > length) frame = length;
    ResetQueueLocked(frame);
  }
  if (streamingThread_) streamingThread_->WakeUpNow();
}

void CQZPreviewPlayer::Close() {
  std::lock_guard<QZCriticalSection> codecLock(codecLock_);
  if (!open_.load(std::memory_order_relaxed)) return;
  {
    std::lock_guard<QZAudioThreadLock> fifoLock(fifoLock_);
    pendingEvents_.store(0, std::memory_order_relaxed);
    open_.store(0, std::memory_order_relaxed);
    playing_.store(0, std::memory_order_relaxed);
    length_.store(0, std::memory_order_relaxed);
    ResetQueueLocked(0);
  }
  codec_->Close();
  fileName.Clear();
}

void CQZPreviewPlayer::GetSamples(float* buffer, int frames) {
  KOVA_AUDIO_THREAD_CODE();
  if (!buffer || frames <= 0) return;
  const int64_t bytes = static_cast<int64_t>(frames) * kBytesPerFrame;
  bool delivered = false;
  {
    std::lock_guard<QZAudioThreadLock> fifoLock(fifoLock_);
    if (open_.load(std::memory_order_relaxed) && playing_.load(std::memory_order_relaxed)) {
      if (bytes <= fifo_->getUsed() && fifo_->getBlock(buffer, static_cast<int>(bytes))) {
        playPosition_.fetch_add(frames, std::memory_order_relaxed);
        delivered = true;
      } else if (decodePosition_.load(std::memory_order_relaxed) >=
                 length_.load(std::memory_order_relaxed)) {
        // What is left is shorter than a block: it is not played.
        playing_.store(0, std::memory_order_relaxed);
        pendingEvents_.fetch_or(kEventEnded, std::memory_order_relaxed);
      }
      // Otherwise the streaming step has not caught up yet; its next run refills the
      // FIFO. It is not woken from here: that would take the timer's own lock on the
      // audio thread.
    }
  }
  if (!delivered) Silence(buffer, frames);
}

int CQZPreviewPlayer::GetCurrentPos() {
  const int events = pendingEvents_.exchange(0, std::memory_order_relaxed);
  if (events != 0 && eventCallback) eventCallback(events, tag_, id_);
  return GetCurrentPosNoCallbacks();
}

int CQZPreviewPlayer::GetCurrentPosNoCallbacks() {
  return open_.load(std::memory_order_relaxed) ? playPosition_.load(std::memory_order_relaxed) : 0;
}

void CQZPreviewPlayer::StreamingStep() {
  std::lock_guard<QZCriticalSection> codecLock(codecLock_);
  if (!open_.load(std::memory_order_acquire)) return;

  unsigned generation;
  int position;
  int length;
  {
    std::lock_guard<QZAudioThreadLock> fifoLock(fifoLock_);
    generation = generation_.load(std::memory_order_relaxed);
    position = decodePosition_.load(std::memory_order_relaxed);
    length = length_.load(std::memory_order_relaxed);
    if (fifo_->getUsed() >= kRefillBelowBytes || position >= length) return;
  }

  // The decode runs without the FIFO lock, so the audio thread keeps playing meanwhile
  // and a seek on the main thread does not wait for it.
  int got = codec_->GetSamples(decodeBuffer_, kDecodeFrames, position);
  if (got > kDecodeFrames) got = kDecodeFrames;
  // Some codecs count a read past the end of the file as delivered and fill it with
  // silence: only frames below the length are the file's.
  if (got > length - position) got = length - position;

  if (got <= 0) {
    std::lock_guard<QZAudioThreadLock> fifoLock(fifoLock_);
    // A seek (or a new file) since the read began: what was read belongs to the old
    // position and is dropped.
    if (generation == generation_.load(std::memory_order_relaxed)) {
      decodePosition_.store(length, std::memory_order_relaxed);
    }
    return;
  }
  for (int done = 0; done < got;) {
    const int n = got - done < kHandOverFrames ? got - done : kHandOverFrames;
    std::lock_guard<QZAudioThreadLock> fifoLock(fifoLock_);
    if (generation != generation_.load(std::memory_order_relaxed)) return;
    if (!fifo_->putBlock(decodeBuffer_ + static_cast<size_t>(done) * kChannels,
                         n * kBytesPerFrame)) {
      return;
    }
    done += n;
    decodePosition_.store(position + done, std::memory_order_relaxed);
  }
}
