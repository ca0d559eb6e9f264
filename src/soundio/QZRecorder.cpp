#include "soundio/QZRecorder.h"

#include <wx/string.h>

#include <algorithm>
#include <chrono>
#include <thread>

#include "codecs/QZDecoderAif.h"
#include "codecs/QZDecoderWav.h"
#include "codecs/QZEncoderLame.h"
#include "common/QZCommonUtils.h"
#include "common/QZFileSystem.h"
#include "common/QZMultiTasking.h"
#include "common/QZStdBuffer.h"
#include "common/QZCommonDsp.h"
#include "platform/RealtimeCheck.h"

namespace {

constexpr int kWriterPeriodMs = 250;
constexpr CQZTASKPRIORITY kWriterPriority = 1;

std::atomic<RecorderWriteFailedHook> theWriteFailedHook{nullptr};

short ToShort(float sample) {
  const float s = sample * 30000.0f;
  if (s < -32768.0f) return -32768;
  if (s > 32767.0f) return 32767;
  if (s != s) return 0;  // NaN: silence rather than a full-scale click
  return static_cast<short>(static_cast<int>(s));
}

}  // namespace

void SetRecorderWriteFailedHook(RecorderWriteFailedHook hook) {
  theWriteFailedHook.store(hook);
}

void CQZRecorder::MarkWriteFailed() {
  if (writeFailed.exchange(1)) return;
  if (RecorderWriteFailedHook hook = theWriteFailedHook.load()) hook();
}

CQZRecorder::CQZRecorder(int threadedArg, int monoArg)
    : mono(monoArg), channels(monoArg ? 1 : 2), threaded(threadedArg) {
  conversionBuffer = new short[static_cast<size_t>(channels) * kSecondFrames]();
  readBuffer = new short[static_cast<size_t>(channels) * kSecondFrames]();
  // One writer (the audio thread) and one reader (the writer thread, then Close once
  // that thread has ended): the FIFO needs no lock, so the audio thread never waits
  // for the writer's copy of a second of audio.
  if (threaded) fifo = new CStdMemBuffer(channels * kSecondFrames * 2, 0);
  wavWriter = new CDecoderWAV(kCodecOwnerRecorder);
  aiffWriter = new CDecoderAIF(kCodecOwnerRecorder);
  mp3Writer = new CEncoderLame(kCodecOwnerRecorderMp3);
  mp3Writer->SetBitrate(128);
  mp3Writer->SetIsVBR(1);
}

CQZRecorder::~CQZRecorder() {
  Close();
  delete wavWriter;
  delete aiffWriter;
  delete mp3Writer;
  delete fifo;
  delete[] conversionBuffer;
  delete[] readBuffer;
}

int CQZRecorder::Open(const char* path) {
  if (recording.load() || path == nullptr) return 0;

  int chosen = kKindNone;
  if (FileHasExtension(path, "wav")) {
    chosen = kKindWav;
  } else if (FileHasExtension(path, "aif") || FileHasExtension(path, "aiff")) {
    chosen = kKindAiff;
  } else if (FileHasExtension(path, "ogg")) {
    chosen = kKindOgg;
  } else if (FileHasExtension(path, "mp3") && mp3Writer->IsOk()) {
    chosen = kKindMp3;
  }
  kind = chosen;
  switch (kind) {
    case kKindWav:
      writer = wavWriter;
      break;
    case kKindAiff:
      writer = aiffWriter;
      break;
    case kKindMp3:
      writer = mp3Writer;
      break;
    default:
      writer = nullptr;
      kind = kKindNone;
      return 0;
  }

  format = TDSPAudioFormat{kEngineSampleRate, channels, 16, 16, 0, 0};
  if (threaded) fifo->clear();
  writeFailed.store(0);
  droppedFrames.store(0);
  elapsedFrames.store(0);

  const int opened = writer->Open(wxString::FromUTF8(path), &format, 1);
  if (!opened) {
    writer = nullptr;
    kind = kKindNone;
    return 0;
  }
  recording.store(opened);
  if (threaded) {
    writerThread =
        new CQZTimerThread(&CQZRecorder::WriterStep, this, kWriterPriority, kWriterPeriodMs);
  }
  return opened;
}

void CQZRecorder::Convert(const float* frames, int count) {
  const int samples = count * channels;
  for (int i = 0; i < samples; ++i) conversionBuffer[i] = ToShort(frames[i]);
  if (kind == kKindAiff) {
    ReverseEndianInplace(reinterpret_cast<char*>(conversionBuffer), samples, 16);
  }
}

int CQZRecorder::PutSamples(float* frames, int count) {
  // Queued recording is the audio thread's; direct writing belongs to the caller's thread.
  if (threaded) {
    KOVA_AUDIO_THREAD_CODE();
    return PutSamplesNow(frames, count);
  }
  return PutSamplesNow(frames, count);
}

int CQZRecorder::PutSamplesNow(float* frames, int count) {
  putsInFlight.fetch_add(1);
  int answer = 0;
  if (recording.load() && writer != nullptr && frames != nullptr && count > 0) {
    elapsedFrames.fetch_add(count);
    bool lost = false;
    // The conversion buffer holds one second; a longer block goes in seconds.
    for (int done = 0; done < count;) {
      const int n = std::min(count - done, kSecondFrames);
      Convert(frames + static_cast<size_t>(done) * channels, n);
      const int bytes = n * channels * 2;
      if (threaded) {
        if (!fifo->putBlock(conversionBuffer, bytes)) {
          droppedFrames.fetch_add(n);
          lost = true;
        }
      } else if (writer->PutSamples(reinterpret_cast<char*>(conversionBuffer), n) != n) {
        MarkWriteFailed();
        droppedFrames.fetch_add(n);
        lost = true;
      }
      done += n;
    }
    answer = (lost || writeFailed.load()) ? 0 : count;
  }
  putsInFlight.fetch_sub(1);
  return answer;
}

bool CQZRecorder::WriteQueued() {
  const int frameBytes = channels * 2;
  for (;;) {
    int frames = fifo->getUsed() / frameBytes;
    frames = std::min(frames, kSecondFrames);
    if (frames <= 0) return true;
    if (!fifo->getBlock(readBuffer, frames * frameBytes)) return true;
    if (writer->PutSamples(reinterpret_cast<char*>(readBuffer), frames) != frames) {
      MarkWriteFailed();
      droppedFrames.fetch_add(frames);
      return false;
    }
  }
}

void* CQZRecorder::WriterStep(void* argument) {
  auto* self = static_cast<CQZRecorder*>(argument);
  if (self->recording.load() && self->writer != nullptr && !self->writeFailed.load()) {
    self->WriteQueued();
  }
  return nullptr;
}

int CQZRecorder::GetQueuedBytes() {
  return fifo != nullptr ? fifo->getUsed() : 0;
}

int CQZRecorder::Close() {
  if (!recording.load() || writer == nullptr) return 0;
  if (threaded && writerThread != nullptr) {
    writerThread->WakeUpNow();
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  recording.store(0);
  // A block that saw the recording flag before it was cleared still lands in
  // the FIFO; wait for it so the last write below includes it.
  while (putsInFlight.load() != 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  delete writerThread;
  writerThread = nullptr;
  if (threaded && !writeFailed.load()) {
    WriteQueued();
  } else if (threaded) {
    // The writer already refused; what is still queued is lost too.
    const int queued = fifo->getUsed() / (channels * 2);
    droppedFrames.fetch_add(queued);
    fifo->clear();
  }
  writer->Close();
  const bool complete = droppedFrames.load() == 0 && !writeFailed.load();
  if (!complete) {
    printdebugstring("recorder: %lld frames could not be recorded",
                     static_cast<long long>(droppedFrames.load()));
  }
  writer = nullptr;
  kind = kKindNone;
  writeFailed.store(0);
  return complete ? 1 : 0;
}
